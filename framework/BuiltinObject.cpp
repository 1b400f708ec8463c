/*
 * Keeps the state that form controls share (placement in twips, font, colours, enabled, visible,
 * tab index) and pushes it to a Qt widget. create() picks the kind by name and the kind's
 * constructor hands its widget to setWidget(), which applies name, font and geometry. After that a
 * property write runs a member table's setter: convert the value, store it in a field, then apply
 * it where the widget is affected. Reads come from the fields, not from the widget, so they work
 * without one. Clicks go the other way, through raiseClick() to the host's event sink.
 */
#include "framework/BuiltinObject.h"

#include "framework/Error.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QtDebug>

#include <cmath>
#include <exception>

namespace fw {

// The host is not owned and is later used without a null check, so it must be valid and outlive
// this object. m_widget stays null until setWidget().
BuiltinObject::BuiltinObject(BuiltinHost* host, const FormItem& item)
    : m_host(host), m_name(item.name), m_twips(item.rect), m_tabIndex(item.tabIndex)
{}

BuiltinObject::~BuiltinObject() = default;

std::unique_ptr<BuiltinObject> BuiltinObject::create(BuiltinHost* host, const FormItem& item, QWidget* parent)
{
    const BuiltinKind* kind = findBuiltinKind(item.kind);
    // A hosted control's kind also ends here, so callers must sort those out before calling.
    if (!kind)
        throw Error(ErrorCode::General, QStringLiteral("%1 is not a built-in control").arg(item.kind));
    return kind->create(host, item, parent);
}

// Runs inside a kind's constructor, where a virtual call such as autoSize() reaches no override of
// a class derived further than the one being constructed.
void BuiltinObject::setWidget(QWidget* widget)
{
    m_widget = widget;
    if (!widget)
        return;
    widget->setObjectName(m_name);
    ambientFontChanged();
    applyGeometry();
}

int BuiltinObject::loadRank(const QString&) const { return 1; }

void BuiltinObject::ambientFontChanged()
{
    if (!m_widget)
        return;
    // An own font wins over the ambient one. The text may now need a different size, hence
    // autoSize() afterwards.
    m_widget->setFont((m_fontSet ? m_font : m_host->ambientFont()).toQFont());
    autoSize();
}

void BuiltinObject::applyVisible()
{
    if (m_widget)
        m_widget->setVisible(m_visible);
}

void BuiltinObject::applyGeometry()
{
    if (m_widget) {
        // The twips stay as set, so Width reads back what was written.
        const QSize shown = m_twips.size().boundedTo(QSize(kMaxControlTwips, kMaxControlTwips));
        m_widget->setGeometry(twipsToPixels(QRect(m_twips.topLeft(), shown)));
    }
    // Comes after setGeometry() so that a kind can correct the size just set. It also runs with no
    // widget, which overrides must allow for.
    autoSize();
}

// Changes only the palette passed in; the caller puts it on the widget. With a back colour set,
// m_widget is dereferenced unchecked, so it must not be null.
void BuiltinObject::applyPalette(QPalette& p, bool backToWindow, QPalette::ColorRole foreRole) const
{
    if (m_backSet) {
        const QColor back = oleToColor(m_back, QApplication::palette());
        // What the widget fills its background with: Window for labels, Button for
        // check and option buttons, Base for text boxes.
        p.setColor(m_widget->backgroundRole(), back);
        if (backToWindow)
            p.setColor(QPalette::Window, back);
    }
    if (m_foreSet && foreRole != QPalette::NoRole) {
        const QColor fore = oleToColor(m_fore, QApplication::palette());
        p.setColor(QPalette::Active, foreRole, fore);
        p.setColor(QPalette::Inactive, foreRole, fore);
    }
}

void BuiltinObject::applyColors()
{
    if (!m_widget)
        return;
    QPalette p = m_widget->palette();
    applyPalette(p, true, QPalette::WindowText);
    m_widget->setPalette(p);
    // Without a back colour of its own the widget does not fill itself, and what its parent
    // painted stays visible.
    m_widget->setAutoFillBackground(m_backSet);
}

void BuiltinObject::raiseClick(bool fromUser)
{
    // A click during loading is dropped, not queued for later.
    if (m_host->isLoading())
        return;
    EventSink* sink = m_host->eventSink();
    if (!sink)
        return;
    QList<Value> args;
    if (!fromUser) {
        sink->handleEvent(this, DispidClick, args);
        return;
    }
    // Called from Qt's signal: nothing may be thrown back into the event loop.
    try {
        sink->handleEvent(this, DispidClick, args);
    } catch (const Error& e) {
        qWarning("Click handler of %s failed: %s", qPrintable(m_name), qPrintable(e.description()));
    } catch (const std::exception& e) {
        qWarning("Click handler of %s failed: %s", qPrintable(m_name), e.what());
    } catch (...) {
        qWarning("Click handler of %s failed", qPrintable(m_name));
    }
}

void BuiltinObject::notSupported(qint32 dispid) const
{
    throw Error(ErrorCode::MemberNotFound,
                QStringLiteral("Object doesn't support this property or method (%1 of %2)").arg(dispid).arg(m_name));
}

void BuiltinObject::invalidValue()
{
    throw Error(ErrorCode::InvalidArgument, QStringLiteral("Invalid property value"));
}

// The limit of 1e9 keeps the rounded result inside an int, and a QRect's right edge too: Left and
// Width both at 1e9 give 1,999,999,999, below 2,147,483,647. Halves round away from zero, so
// 1234.5 becomes 1235 and -2.5 becomes -3. The sign of an extent is tested before rounding, so
// -0.4 is refused.
int BuiltinObject::twipsArgument(const Value& value, bool size)
{
    const double v = value.toDouble();
    if (!std::isfinite(v) || std::fabs(v) > 1e9 || (size && v < 0))
        invalidValue();
    return int(std::lround(v));
}

InterfaceInfo BuiltinObject::interfaceNamed(const char* kind)
{
    InterfaceInfo info;
    info.name = QStringLiteral("_") + QLatin1String(kind);
    info.flags = InterfaceDispatchOnly;
    return info;
}

// ---------------------------------------------------------------------------------------
// Members every built-in shares

namespace {
const QString String = QStringLiteral("String");
const QString Boolean = QStringLiteral("Boolean");
const QString Single = QStringLiteral("Single");
const QString OleColorType = QStringLiteral("OLE_COLOR");
} // namespace

const MemberTable<BuiltinObject>& BuiltinObject::nameMembers()
{
    using O = BuiltinObject;
    // Built once, on the first call, and shared by all objects: the lambdas capture nothing and
    // get their object as an argument.
    static const MemberTable<O> table = [] {
        MemberTable<O> t;
        // Registered with a getter only, as m_name is also the widget's object name and is set at
        // construction.
        t.property(QStringLiteral("Name"), builtin::Name, String, [](const O& o) { return Value(o.m_name); });
        return t;
    }();
    return table;
}

const MemberTable<BuiltinObject>& BuiltinObject::placementMembers()
{
    using O = BuiltinObject;
    static const MemberTable<O> table = [] {
        MemberTable<O> t;
        t.property(
            QStringLiteral("Enabled"), builtin::Enabled, Boolean, [](const O& o) { return Value(o.m_enabled); },
            [](O& o, const Value& v) {
                const bool on = v.toBool();
                o.m_enabled = on;
                QWidget* w = o.m_widget;
                // Without a widget the new state is still stored and reads back.
                if (!w)
                    return;
                // The blocker takes the opposite sense: Enabled = False means blocked = true.
                if (o.blocksInsteadOfDisabling())
                    o.m_host->inputBlocker().setBlocked(w, !on);
                else
                    w->setEnabled(on);
            });
        t.property(
            QStringLiteral("Visible"), builtin::Visible, Boolean, [](const O& o) { return Value(o.m_visible); },
            [](O& o, const Value& v) {
                o.m_visible = v.toBool();
                o.applyVisible();
            });
        t.property(
            QStringLiteral("Left"), builtin::Left, Single, [](const O& o) { return Value(float(o.m_twips.x())); },
            [](O& o, const Value& v) {
                // twipsArgument() throws before m_twips is touched, so a refused value leaves the
                // placement as it was. moveLeft() keeps the width, whereas setLeft() would move
                // only that edge and change the width.
                o.m_twips.moveLeft(twipsArgument(v, false));
                o.applyGeometry();
            });
        t.property(
            QStringLiteral("Top"), builtin::Top, Single, [](const O& o) { return Value(float(o.m_twips.y())); },
            [](O& o, const Value& v) {
                o.m_twips.moveTop(twipsArgument(v, false));
                o.applyGeometry();
            });
        t.property(
            QStringLiteral("Width"), builtin::Width, Single, [](const O& o) { return Value(float(o.m_twips.width())); },
            [](O& o, const Value& v) {
                // setWidth() keeps the left edge and moves the right one. Zero is accepted;
                // negative extents are refused.
                o.m_twips.setWidth(twipsArgument(v, true));
                o.applyGeometry();
            });
        t.property(
            QStringLiteral("Height"), builtin::Height, Single,
            [](const O& o) { return Value(float(o.m_twips.height())); },
            [](O& o, const Value& v) {
                o.m_twips.setHeight(twipsArgument(v, true));
                o.applyGeometry();
            });
        // m_tabIndex is an int taken from the form item, so reading clamps it to 16 bits: 40000
        // reads as 32767. Writing only stores the number and does not touch Qt's tab order.
        t.property(
            QStringLiteral("TabIndex"), builtin::TabIndex, QStringLiteral("Integer"),
            [](const O& o) { return Value(qint16(qBound(-32768, o.m_tabIndex, 32767))); },
            [](O& o, const Value& v) { o.m_tabIndex = v.toInt16(); });
        return t;
    }();
    return table;
}

const MemberTable<BuiltinObject>& BuiltinObject::foreColourMembers()
{
    using O = BuiltinObject;
    static const MemberTable<O> table = [] {
        MemberTable<O> t;
        t.property(
            QStringLiteral("ForeColor"), builtin::ForeColor, OleColorType,
            [](const O& o) { return Value::oleColor(o.m_foreSet ? o.m_fore : o.defaultForeColor()); },
            [](O& o, const Value& v) {
                const quint32 ole = v.toOleColor();
                // m_foreSet is part of the test because writing the default colour for the first
                // time must still count as setting it. Only a repeat of a colour already set skips
                // the palette work.
                if (o.m_foreSet && o.m_fore == ole)
                    return;
                o.m_fore = ole;
                o.m_foreSet = true;
                o.applyColors();
            });
        return t;
    }();
    return table;
}

const MemberTable<BuiltinObject>& BuiltinObject::colourMembers()
{
    using O = BuiltinObject;
    static const MemberTable<O> table = [] {
        MemberTable<O> t;
        t.property(
            QStringLiteral("BackColor"), builtin::BackColor, OleColorType,
            [](const O& o) { return Value::oleColor(o.m_backSet ? o.m_back : o.defaultBackColor()); },
            [](O& o, const Value& v) {
                const quint32 ole = v.toOleColor();
                if (o.m_backSet && o.m_back == ole)
                    return;
                o.m_back = ole;
                o.m_backSet = true;
                o.applyColors();
            });
        // ForeColor has its own table for kinds that offer no BackColor; appending it here puts it
        // after BackColor.
        t.append(foreColourMembers());
        return t;
    }();
    return table;
}

const MemberTable<BuiltinObject>& BuiltinObject::fontMembers()
{
    using O = BuiltinObject;
    static const MemberTable<O> table = [] {
        MemberTable<O> t;
        t.property(
            QStringLiteral("Font"), builtin::Font, QStringLiteral("Font"),
            [](const O& o) { return Value(o.m_fontSet ? o.m_font : o.m_host->ambientFont()); },
            [](O& o, const Value& v) {
                o.m_font = v.toFont();
                o.m_fontSet = true;
                // Reused to apply the own font: with m_fontSet true it picks m_font, and later
                // ambient changes no longer alter the font.
                o.ambientFontChanged();
            });
        return t;
    }();
    return table;
}

} // namespace fw

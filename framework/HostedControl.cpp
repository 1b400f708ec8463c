/*
 * Joins a hosted control to its form. The site answers what the control asks of its host and
 * passes its change notices on to the form, while the object is where callers invoke members. Each
 * invoke is routed by dispatch identifier: the host's own members go through one shared table, the
 * rest to the control. Position and tab index live in the site, but size is read from the control
 * each time.
 */
#include "framework/HostedControl.h"

#include "framework/Error.h"
#include "framework/Form.h"
#include "framework/MemberTable.h"

#include <cmath>

namespace fw {

// ---------------------------------------------------------------------------------------
// HostedSite

HostedSite::HostedSite(Form* form, const bool* loading, const FormItem& item)
    : m_form(form), m_loading(loading), m_name(item.name), m_index(item.index), m_pos(item.rect.topLeft()),
      m_tabIndex(item.tabIndex)
{}

Font HostedSite::ambientFont() const { return m_form->ambientFont(); }

// The flag is read through its pointer on each call, so a change made after the site was built
// takes effect at once.
void HostedSite::propertyChanged(const QString& name)
{
    // A control applying its own bag changes nothing the host does not know already.
    if (!*m_loading)
        emit m_form->controlPropertyChanged(m_name, m_index, name);
}

QRect HostedSite::extenderRect() const
{
    const Control* c = m_control;
    // Without a control the position is kept and the default QSize (-1 by -1) makes the rectangle
    // invalid.
    return QRect(m_pos, c ? QSize(c->twipsWidth(), c->twipsHeight()) : QSize());
}

EventSink* HostedSite::eventSink() const { return m_form->eventSink(); }

// ---------------------------------------------------------------------------------------
// HostedObject: the extender's members

namespace {

// The extender's dispatch identifiers sit in a range no control uses.
enum ExtenderMember : qint32 {
    XName = qint32(0x80010000u),
    XVisible = qint32(0x80010007u),
    XTabIndex = qint32(0x8001000Fu),
    XLeft = qint32(0x80010100u),
    XTop = qint32(0x80010101u),
    XWidth = qint32(0x80010102u),
    XHeight = qint32(0x80010103u),
};

// Compares the upper 16 bits, unsigned because these identifiers are negative as qint32:
// 0x80010103 matches, while -4 (0xFFFFFFFC) goes to the control.
bool isExtenderMember(qint32 dispid) { return (quint32(dispid) & 0xFFFF0000u) == 0x80010000u; }

int twipsArgument(const Value& v, bool size)
{
    const double t = v.toDouble();
    // NaN, infinities and huge values must be refused before the cast to int, which could not hold
    // them. Positions may be negative, sizes may not.
    if (!std::isfinite(t) || std::fabs(t) > 1e9 || (size && (t < 0 || t > kMaxControlTwips)))
        throw Error(ErrorCode::InvalidArgument, QStringLiteral("Invalid property value"));
    return int(std::lround(t));
}

} // namespace

Control& HostedObject::control() const
{
    Control* c = m_control;
    if (!c)
        throw Error(ErrorCode::General, QStringLiteral("The control %1 no longer exists").arg(m_site->m_name));
    return *c;
}

void HostedObject::moveTo(const QPoint& twips)
{
    // Fetched first, so that a missing control throws before the stored position changes.
    Control& c = control();
    // The twips are stored as given; reading them back from pixels would lose the rounding.
    m_site->m_pos = twips;
    c.move(twipsToPixels(twips.x()), twipsToPixels(twips.y()));
}

HostedObject::HostedObject(HostedSite* site, Control* control) : m_site(site), m_control(control)
{
    // This assignment replaces all of m_info, so it comes before the control's identity and
    // members are added.
    m_info = extenderMembers().info();
    const InterfaceInfo& own = control->interfaceInfo();
    m_info.name = own.name;
    m_info.iid = own.iid;
    m_info.flags = own.flags;
    m_info.members += own.members;
}

Value HostedObject::invoke(qint32 dispid, MemberKind kind, QList<Value>& args)
{
    // Checked for every member, so even Name, which needs only the site, throws once the control
    // is gone.
    Control& c = control();
    if (!isExtenderMember(dispid))
        return c.invoke(dispid, kind, args);
    return extenderMembers().invoke(*this, dispid, kind, args);
}

const MemberTable<HostedObject>& HostedObject::extenderMembers()
{
    using O = HostedObject;
    // Built on first use and shared by all objects, so the lambdas capture nothing and receive
    // their object as an argument.
    static const MemberTable<O> table = [] {
        MemberTable<O> t;
        t.property(QStringLiteral("Name"), XName, QStringLiteral("String"),
                   [](const O& o) { return Value(o.m_site->m_name); });
        t.property(
            QStringLiteral("Visible"), XVisible, QStringLiteral("Boolean"),
            [](const O& o) { return Value(!o.control().isHidden()); },
            [](O& o, const Value& v) { o.control().setVisible(v.toBool()); });
        // Reading clamps to 16 bits, so a stored 40000 reads as 32767 and stays 40000 in the site.
        t.property(
            QStringLiteral("TabIndex"), XTabIndex, QStringLiteral("Integer"),
            [](const O& o) { return Value(qint16(qBound(-32768, o.m_site->m_tabIndex, 32767))); },
            [](O& o, const Value& v) { o.m_site->m_tabIndex = v.toInt16(); });
        t.property(
            QStringLiteral("Left"), XLeft, QStringLiteral("Single"),
            [](const O& o) { return Value(float(o.m_site->m_pos.x())); },
            [](O& o, const Value& v) { o.moveTo(QPoint(twipsArgument(v, false), o.m_site->m_pos.y())); });
        t.property(
            QStringLiteral("Top"), XTop, QStringLiteral("Single"),
            [](const O& o) { return Value(float(o.m_site->m_pos.y())); },
            [](O& o, const Value& v) { o.moveTo(QPoint(o.m_site->m_pos.x(), twipsArgument(v, false))); });
        t.property(
            QStringLiteral("Width"), XWidth, QStringLiteral("Single"),
            [](const O& o) { return Value(float(o.control().twipsWidth())); },
            [](O& o, const Value& v) {
                Control& c = o.control();
                c.setTwipsSize(twipsArgument(v, true), c.twipsHeight());
            });
        t.property(
            QStringLiteral("Height"), XHeight, QStringLiteral("Single"),
            [](const O& o) { return Value(float(o.control().twipsHeight())); },
            [](O& o, const Value& v) {
                Control& c = o.control();
                c.setTwipsSize(c.twipsWidth(), twipsArgument(v, true));
            });
        return t;
    }();
    return table;
}

} // namespace fw

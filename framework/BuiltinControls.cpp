/*
 * Builds the Qt widgets behind a form's standard controls and exposes them to automation callers
 * as numbered properties, a method and a click event. A BuiltinObject picks its widget from the
 * form item's kind; invoke then checks each call against a member table cached per kind before get
 * or put touches the object. Position and size are kept in twips, and the widget's pixel geometry
 * is derived from them. Clicks travel the other way, from Qt's signal or from put, through
 * raiseClick to the host's event sink. Frames, picture boxes and progress bars are not disabled
 * but have their input filtered by the host's InputBlocker.
 */
#include "framework/BuiltinControls.h"

#include "framework/Error.h"
#include "framework/Services.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QtDebug>

#include <cmath>
#include <exception>
#include <map>

namespace fw {

// ---------------------------------------------------------------------------------------
// InputBlocker

void InputBlocker::setBlocked(QWidget* root, bool blocked)
{
    if (!root)
        return;
    // The tree is collected afresh on each call, so at unblocking it can hold widgets that were
    // not there when the block began; uncover skips those that have no count.
    QList<QWidget*> tree = root->findChildren<QWidget*>();
    tree.prepend(root);
    if (blocked) {
        // A root counts once however often it is blocked. Without this, setting Enabled to False
        // twice would raise every depth to 2 and a single True would not release the widgets.
        if (m_roots.contains(root))
            return;
        m_roots.insert(root);
        connect(root, &QObject::destroyed, this, &InputBlocker::forget, Qt::UniqueConnection);
        for (QWidget* w : tree)
            cover(w);
        // Keyboard input must not keep reaching a widget inside: move the focus on, as a
        // Tab would, or drop it when nothing else can take it.
        // The window's own focus widget: the window need not be the active one.
        QWidget* focus = root->window()->focusWidget();
        // Runs after the loop above, so every covered widget is already in m_depth and cannot be
        // chosen as the new focus. Setting the policy to NoFocus does not by itself take the focus
        // from a widget that has it, hence the explicit move.
        if (focus && (focus == root || root->isAncestorOf(focus))) {
            for (QWidget* w = focus->nextInFocusChain(); w && w != focus; w = w->nextInFocusChain()) {
                if (w->window() == focus->window() && w->isEnabled() && w->isVisible()
                    && (w->focusPolicy() & Qt::TabFocus) && !m_depth.contains(w)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
            // Still the same focus widget means the walk round the chain found no taker.
            if (root->window()->focusWidget() == focus)
                focus->clearFocus();
        }
    } else {
        if (!m_roots.remove(root))
            return;
        for (QWidget* w : tree)
            uncover(w);
    }
}

// Adds one block to a widget. Blocks nest: with a picture box inside a frame and both blocked, the
// box has depth 2, and releasing the frame leaves it at 1, still covered. Only the step from 0 to
// 1 saves the focus policy and installs the filter; saving again at depth 2 would record NoFocus
// as the policy to restore.
void InputBlocker::cover(QWidget* w)
{
    int& depth = m_depth[w];
    if (depth++ > 0)
        return;
    m_focusPolicy.insert(w, w->focusPolicy());
    w->setFocusPolicy(Qt::NoFocus);
    w->installEventFilter(this);
    // The connection is not removed by uncover, so the unique flag keeps a widget that is blocked
    // again, or that is also a root, from being connected twice.
    connect(w, &QObject::destroyed, this, &InputBlocker::forget, Qt::UniqueConnection);
}

void InputBlocker::uncover(QWidget* w)
{
    const auto it = m_depth.find(w);
    if (it == m_depth.end())
        return;   // added after the block began
    // Another blocked ancestor, or the widget's own block, still holds it.
    if (--*it > 0)
        return;
    m_depth.erase(it);
    w->setFocusPolicy(m_focusPolicy.take(w));
    w->removeEventFilter(this);
}

// Drops a destroyed widget from all three tables, so that a later widget at the same address does
// not inherit its count or policy. When destroyed() arrives the QWidget part is already gone, so
// the pointer serves only as a key.
void InputBlocker::forget(QObject* o)
{
    m_roots.remove(o);
    m_depth.remove(o);
    m_focusPolicy.remove(o);
}

// Returning true stops the event before the widget sees it. Paint, resize, timer and other events
// take the default branch, so a blocked widget keeps drawing itself in its normal, not greyed,
// look.
bool InputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    // Leave events pass, so that a control under the pointer when the block began still
    // drops its hover look.
    default:
        return QObject::eventFilter(watched, event);
    }
}

// ---------------------------------------------------------------------------------------
// ProgressBarWidget

namespace {
[[noreturn]] void invalidValue()
{
    throw Error(ErrorCode::InvalidArgument, QStringLiteral("Invalid property value"));
}
} // namespace

// The Qt bar runs on whole percents from 0 to 100, while the caller's Single range and value live
// in separate fields. Setting 0 here takes the bar out of its reset state, so that updateBar
// compares against a real percentage.
ProgressBarWidget::ProgressBarWidget(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    QProgressBar::setValue(0);
    setTextVisible(false);
}

void ProgressBarWidget::setExactValue(float value)
{
    // Written as a negated test because every comparison with NaN is false; "value < m_min ||
    // value > m_max" would let NaN through. A refused value leaves the old one in place.
    if (!(value >= m_min && value <= m_max))   // also refuses NaN
        invalidValue();
    m_value = value;
    updateBar();
}

void ProgressBarWidget::setExactRange(float min, float max)
{
    // A strict min < max also keeps updateBar from dividing by zero.
    if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
        invalidValue();
    m_min = min;
    m_max = max;
    // The value is pulled into the new range instead of being refused: a value of 50 under a new
    // range of 0 to 20 becomes 20, and the bar shows full.
    m_value = qBound(min, m_value, max);
    updateBar();
}

void ProgressBarWidget::updateBar()
{
    // The subtraction is done in double because the difference of two large floats of opposite
    // sign can overflow a float.
    const double percent = (double(m_value) - m_min) * 100.0 / (double(m_max) - m_min);
    // Rounds down, so the bar does not look finished early: value 2 in a range of 0 to 3 gives
    // 66.67 and shows 66, and 99.9 of 100 shows 99. When the whole percent has not moved, the
    // early return below skips the repaint, which keeps many small steps cheap.
    const int shown = qBound(0, int(std::floor(percent)), 100);
    if (shown == value())
        return;
    // With updates off, QProgressBar's immediate repaint() does nothing, and turning them
    // back on schedules one ordinary paint for the next turn of the event loop.
    setUpdatesEnabled(false);
    QProgressBar::setValue(shown);
    setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------
// PictureBoxWidget

PictureBoxWidget::PictureBoxWidget(QWidget* parent)
    : QFrame(parent)
{
    // Goes through the setter so that the stored style and the Qt frame agree from the start.
    setBorderStyle(1);
}

void PictureBoxWidget::setBackColor(quint32 ole)
{
    if (ole == m_back)
        return;   // the status light is set after every block: no paint when unchanged
    m_back = ole;
    update();
}

void PictureBoxWidget::setPicture(const Picture& picture)
{
    if (picture == m_picture)
        return;
    m_picture = picture;
    update();
}

void PictureBoxWidget::setBorderStyle(int style)
{
    // Any value other than 0 gives the sunken frame; the limit to 0 and 1 is enforced by
    // BuiltinObject::put, not here.
    m_border = style;
    if (style == 0)
        setFrameStyle(QFrame::NoFrame);
    else
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    update();
}

void PictureBoxWidget::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QFrame::paintEvent opens its own, since a
        // widget may have only one active painter at a time.
        QPainter p(this);
        const QRect inside = contentsRect();
        p.fillRect(inside, oleToColor(m_back, palette()));
        if (!m_picture.isNull()) {
            p.setClipRect(inside);
            // The picture is drawn at its own size from the top left corner, not scaled; the clip
            // keeps a larger one off the border.
            p.drawPixmap(inside.topLeft(), m_picture.pixmap(m_picture.size()));
        }
    }
    QFrame::paintEvent(event);
}

void PictureBoxWidget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // The high bit marks a system colour, which paintEvent looks up in the palette each time, so a
    // palette change can alter it. A plain RGB value does not depend on the palette.
    if (event->type() == QEvent::PaletteChange && (m_back & 0x80000000u))
        update();
}

// ---------------------------------------------------------------------------------------
// FrameWidget

void FrameWidget::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void FrameWidget::setCaptionColor(const QColor& color)
{
    m_captionColor = color;
    update();
}

void FrameWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    // Lowers the top line to the middle of the caption: with a font height of 16 the box starts at
    // 8.
    const int top = m_caption.isEmpty() ? 0 : fm.height() / 2;
    const QRect box = rect().adjusted(0, top, -1, -1);
    // Etched: a shadow line with a light line one pixel inside and below it.
    p.setPen(palette().color(QPalette::Mid));
    // drawRect covers one pixel more than the rectangle's width and height. In a widget 100 wide,
    // box is 99 wide, the dark outline takes columns 0 to 98 and the light one 1 to 99, so both
    // stay inside the widget.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(box.adjusted(1, 1, 0, 0));
    if (m_caption.isEmpty())
        return;
    const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
    QRect text = fm.boundingRect(QRect(8, 0, qMax(0, width() - 16), fm.height()), flags, m_caption);
    text.setWidth(qMin(text.width(), width() - 16));
    const QRect behind = text.adjusted(-2, 0, 2, 0);
    // Paints over the part of the top line behind the caption, with two pixels to spare on each
    // side. It must come after the two rectangles and before the text.
    p.fillRect(behind, palette().color(QPalette::Window));
    // An invalid colour means that no caption colour was set, and the text then follows the
    // palette.
    p.setPen(m_captionColor.isValid() ? m_captionColor : palette().color(QPalette::WindowText));
    p.drawText(text, flags, m_caption);
}

// ---------------------------------------------------------------------------------------
// BuiltinObject: members

namespace {

// Apart from MValue these numbers are also the dispatch identifiers callers see, so inserting a
// member in the middle renumbers all that follow. MValue is 11 here but is published as 0; an
// incoming 11 is refused by invoke, because no interface lists it.
enum Member {
    MName = 1, MEnabled, MVisible, MLeft, MTop, MWidth, MHeight, MTabIndex,
    MCaption, MText, MValue, MMin, MMax, MBackColor, MForeColor, MFont,
    MAutoSize, MBackStyle, MAlignment, MWordWrap, MLocked, MMaxLength, MBorderStyle, MPicture,
    MFileName, MFilter, MShowOpen,
};

// Value is the default member, dispatch identifier 0, as everywhere in automation.
qint32 dispidOf(Member m) { return m == MValue ? 0 : qint32(m); }
int memberOf(qint32 dispid) { return dispid == 0 ? MValue : int(dispid); }

// Describes a property as one or two entries under the same identifier, told apart by their kind.
// Leaving out the put entry is what makes a property read-only, since invoke looks up identifier
// and kind together.
void addProperty(InterfaceInfo& info, Member m, const char* name, const char* type, bool writable = true)
{
    MemberInfo get;
    get.name = QString::fromLatin1(name);
    get.dispid = dispidOf(m);
    get.kind = MemberKind::PropertyGet;
    get.type = QString::fromLatin1(type);
    if (m == MValue)
        get.flags = MemberDefault;
    info.members.append(get);
    if (writable) {
        MemberInfo put = get;
        put.kind = MemberKind::PropertyPut;
        put.type.clear();
        put.params = {ParamInfo{QStringLiteral("NewValue"), QString::fromLatin1(type)}};
        info.members.append(put);
    }
}

// Builds the member list of one kind. The list decides what invoke lets through: a member handled
// in get or put but not listed here cannot be reached through invoke.
InterfaceInfo makeInterface(const QString& kind)
{
    InterfaceInfo info;
    info.name = QStringLiteral("_") + kind;
    info.flags = InterfaceDispatchOnly;
    addProperty(info, MName, "Name", "String", false);
    // The parameter does not hide the namespace of the same name, because a name before :: is
    // looked up among namespaces and types only. A CommonDialog has no widget, so it leaves here
    // without the position, size and state properties.
    if (kind == QLatin1String(kind::CommonDialog)) {
        addProperty(info, MFileName, "FileName", "String");
        addProperty(info, MFilter, "Filter", "String");
        MemberInfo show;
        show.name = QStringLiteral("ShowOpen");
        show.dispid = dispidOf(MShowOpen);
        show.kind = MemberKind::Method;
        info.members.append(show);
        return info;
    }
    addProperty(info, MEnabled, "Enabled", "Boolean");
    addProperty(info, MVisible, "Visible", "Boolean");
    addProperty(info, MLeft, "Left", "Single");
    addProperty(info, MTop, "Top", "Single");
    addProperty(info, MWidth, "Width", "Single");
    addProperty(info, MHeight, "Height", "Single");
    addProperty(info, MTabIndex, "TabIndex", "Integer");
    const bool colours = kind != QLatin1String(kind::ProgressBar) && kind != QLatin1String(kind::PushButton)
        && kind != QLatin1String(BuiltinObject::PlaceholderKind);
    if (kind == QLatin1String(kind::Frame) || kind == QLatin1String(kind::Label) || kind == QLatin1String(kind::CheckBox)
        || kind == QLatin1String(kind::OptionButton) || kind == QLatin1String(kind::PushButton))
        addProperty(info, MCaption, "Caption", "String");
    if (kind == QLatin1String(kind::TextBox)) {
        addProperty(info, MText, "Text", "String");
        addProperty(info, MLocked, "Locked", "Boolean");
        addProperty(info, MMaxLength, "MaxLength", "Long");
    }
    if (kind == QLatin1String(kind::CheckBox))
        addProperty(info, MValue, "Value", "Integer");
    if (kind == QLatin1String(kind::OptionButton))
        addProperty(info, MValue, "Value", "Boolean");
    if (kind == QLatin1String(kind::ProgressBar)) {
        addProperty(info, MValue, "Value", "Single");
        addProperty(info, MMin, "Min", "Single");
        addProperty(info, MMax, "Max", "Single");
    }
    if (kind == QLatin1String(kind::Label)) {
        addProperty(info, MAutoSize, "AutoSize", "Boolean");
        addProperty(info, MBackStyle, "BackStyle", "Integer");
        addProperty(info, MAlignment, "Alignment", "Integer");
        addProperty(info, MWordWrap, "WordWrap", "Boolean");
    }
    if (kind == QLatin1String(kind::PictureBox)) {
        addProperty(info, MBorderStyle, "BorderStyle", "Integer");
        addProperty(info, MPicture, "Picture", "Picture");
    }
    if (colours) {
        addProperty(info, MBackColor, "BackColor", "OLE_COLOR");
        addProperty(info, MForeColor, "ForeColor", "OLE_COLOR");
    }
    if (kind != QLatin1String(kind::ProgressBar) && kind != QLatin1String(kind::PictureBox)
        && kind != QLatin1String(BuiltinObject::PlaceholderKind))
        addProperty(info, MFont, "Font", "Font");
    return info;
}

// Builds each kind's interface on first use. Elements of a std::map stay where they are as others
// are added, so the returned reference remains valid, and so do pointers to its members such as
// the one invoke takes.
const InterfaceInfo& interfaceFor(const QString& kind)
{
    static std::map<QString, InterfaceInfo> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache.emplace(kind, makeInterface(kind)).first;
    return it->second;
}

// Input of these kinds is blocked instead of disabled (see InputBlocker).
bool blocksInsteadOfDisabling(const QString& kind)
{
    return kind == QLatin1String(kind::Frame) || kind == QLatin1String(kind::PictureBox)
        || kind == QLatin1String(kind::ProgressBar);
}

bool has(const QString& a, const char* b) { return a == QLatin1String(b); }

} // namespace

// An override replaces the item's kind as it stands; the item's own kind is lowered first because
// has() compares case-sensitively. The widget belongs to its Qt parent, not to this object.
// Nothing here shows it; that is left to applyVisible or a put of Visible.
BuiltinObject::BuiltinObject(BuiltinHost* host, const FormItem& item, QWidget* parent, const QString& kindOverride)
    : m_host(host)
    , m_kind(kindOverride.isEmpty() ? item.kind.toLower() : kindOverride)
    , m_name(item.name)
    , m_twips(item.rect)
    , m_tabIndex(item.tabIndex)
{
    QWidget* w = nullptr;
    if (has(m_kind, kind::Frame)) {
        w = new FrameWidget(parent);
    } else if (has(m_kind, kind::Label)) {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);   // captions and status texts are never markup
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(true);
        w = label;
    } else if (has(m_kind, kind::TextBox)) {
        w = new QLineEdit(parent);
    } else if (has(m_kind, kind::CheckBox)) {
        auto* box = new QCheckBox(parent);
        // clicked is emitted for a user's click but not when setCheckState changes the box, so put
        // raises the event itself and neither path reports twice. The widget is the connection's
        // context, which ends the connection with the widget; this object must live as long as the
        // widget can be clicked.
        QObject::connect(box, &QAbstractButton::clicked, box, [this] { raiseClick(true); });
        w = box;
    } else if (has(m_kind, kind::OptionButton)) {
        auto* option = new QRadioButton(parent);
        QObject::connect(option, &QAbstractButton::clicked, option, [this] { raiseClick(true); });
        w = option;
    } else if (has(m_kind, kind::PushButton)) {
        auto* button = new QPushButton(parent);
        QObject::connect(button, &QAbstractButton::clicked, button, [this] { raiseClick(true); });
        w = button;
    } else if (has(m_kind, kind::PictureBox)) {
        w = new PictureBoxWidget(parent);
    } else if (has(m_kind, kind::ProgressBar)) {
        w = new ProgressBarWidget(parent);
    } else if (has(m_kind, kind::CommonDialog)) {
        // No visible part.
    } else {
        // A control that could not be created: a plain box that says what belongs there.
        auto* box = new QLabel(parent);
        box->setTextFormat(Qt::PlainText);
        box->setFrameStyle(QFrame::Box | QFrame::Plain);
        box->setAlignment(Qt::AlignCenter);
        box->setWordWrap(true);
        box->setText(item.name + u'\n' + item.kind);
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText, Qt::darkGray);
        box->setPalette(p);
        // Replaces the unknown kind, so that interfaceInfo offers only the members common to
        // visible controls, and autoSize leaves this box alone although it is a QLabel too.
        m_kind = QString::fromLatin1(PlaceholderKind);
        w = box;
    }
    m_widget = w;
    if (w) {
        w->setObjectName(item.name);
        ambientFontChanged();
        applyGeometry();
    }
}

BuiltinObject::~BuiltinObject() = default;

const InterfaceInfo& BuiltinObject::interfaceInfo() const
{
    return interfaceFor(m_kind);
}

void BuiltinObject::ambientFontChanged()
{
    if (!m_widget)
        return;
    // A font set on the control itself wins over the host's. The new font changes the text's
    // extent, so an auto-sized label has to be measured again.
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
    // Pixels are derived from m_twips and not read back, so Left and Top return what was stored,
    // free of pixel rounding. Only autoSize writes a size back.
    if (m_widget)
        m_widget->setGeometry(twipsToPixels(m_twips));
    autoSize();
}

void BuiltinObject::autoSize()
{
    auto* label = has(m_kind, kind::Label) ? qobject_cast<QLabel*>(m_widget.data()) : nullptr;
    if (!label || !m_autoSize)
        return;
    // Without word wrap the label takes the size its text asks for. With it the current width
    // stays and only the height follows the text. Because applyGeometry ends here, a Width or
    // Height put on an auto-sized label is overridden at once where the two differ.
    QSize size = label->sizeHint();
    if (m_wordWrap)
        size = QSize(label->width(), label->heightForWidth(label->width()));
    label->resize(size);
    // Stores the measured size, so that Width and Height report what is shown; the position is
    // kept.
    m_twips.setSize(QSize(pixelsToTwips(size.width()), pixelsToTwips(size.height())));
}

void BuiltinObject::applyColors()
{
    // A picture box paints its background from its own colour value, not from the palette.
    if (!m_widget || has(m_kind, kind::PictureBox))
        return;
    const bool text = has(m_kind, kind::TextBox);
    // Starts from the widget's present palette, so that setting one colour keeps the other. System
    // colours are resolved against the application's palette instead, because this one may already
    // hold an earlier override in the very role being looked up.
    QPalette p = m_widget->palette();
    if (m_backSet) {
        const QColor back = oleToColor(m_back, QApplication::palette());
        // What the widget fills its background with: Window for labels, Button for
        // check and option buttons, Base for text boxes.
        p.setColor(m_widget->backgroundRole(), back);
        if (!text)
            p.setColor(QPalette::Window, back);
        if (has(m_kind, kind::PushButton))
            p.setColor(QPalette::Button, back);
    }
    if (auto* frame = dynamic_cast<FrameWidget*>(m_widget.data()); frame && m_foreSet) {
        frame->setCaptionColor(oleToColor(m_fore, QApplication::palette()));
    } else if (m_foreSet) {
        // The disabled look keeps its grey text.
        const QColor fore = oleToColor(m_fore, QApplication::palette());
        const QPalette::ColorRole role = text ? QPalette::Text : QPalette::WindowText;
        p.setColor(QPalette::Active, role, fore);
        p.setColor(QPalette::Inactive, role, fore);
        if (has(m_kind, kind::PushButton)) {
            p.setColor(QPalette::Active, QPalette::ButtonText, fore);
            p.setColor(QPalette::Inactive, QPalette::ButtonText, fore);
        }
    }
    m_widget->setPalette(p);
    // A label is opaque unless BackStyle is 0. Frames, check boxes and option buttons fill their
    // background only once BackColor has been set, and until then the parent shows through. A text
    // box paints its own background.
    if (has(m_kind, kind::Label))
        m_widget->setAutoFillBackground(m_backStyle != 0);
    else if (!text)
        m_widget->setAutoFillBackground(m_backSet);
}

// Reports a click to the host's event sink, but not while the form is loading, so that values put
// by the loader do not run handlers. With fromUser false the call comes from put, and an exception
// in the handler passes on to whoever set the value.
void BuiltinObject::raiseClick(bool fromUser)
{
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
    }
}

Value BuiltinObject::invoke(qint32 dispid, MemberKind kind, QList<Value>& args)
{
    // The lookup needs both identifier and kind, so putting Name, which is listed for reading
    // only, fails here and never reaches put.
    const MemberInfo* info = interfaceInfo().find(dispid, kind);
    if (!info)
        throw Error(ErrorCode::MemberNotFound,
                    QStringLiteral("Object doesn't support this property or method (%1 of %2)").arg(dispid).arg(m_name));
    const int member = memberOf(dispid);
    switch (kind) {
    case MemberKind::PropertyGet:
        return get(member);
    case MemberKind::PropertyPut:
    case MemberKind::PropertyPutRef:
        if (args.isEmpty())
            throw Error(ErrorCode::InvalidArgument, QStringLiteral("Argument not optional"));
        // The new value of a property put is the last argument.
        put(member, args.last());
        return Value();
    case MemberKind::Method:
        if (member == MShowOpen) {
            // Works on a copy that starts with the current file name; FileName changes only when
            // the box is confirmed. Cancelling is reported as an error and leaves it as it was.
            QString name = m_fileName;
            if (!Services::current().openFileBox(m_host->dialogParent(), m_filter, &name))
                throw Error(ErrorCode::Cancelled, QStringLiteral("Cancel was selected."));
            m_fileName = name;
            return Value();
        }
        break;
    }
    throw Error(ErrorCode::MemberNotFound, QStringLiteral("Object doesn't support this property or method"));
}

Value BuiltinObject::get(int member) const
{
    // If the widget is gone or was never created, every cast below yields null, and members that
    // live in the widget end in the MemberNotFound error at the bottom. Members kept in this
    // object still answer.
    QWidget* w = m_widget;
    switch (member) {
    case MName: return Value(m_name);
    // The object's own flags are returned because Qt's isEnabled and isVisible also depend on the
    // parents, and a blocked frame is not disabled in Qt at all.
    case MEnabled: return Value(m_enabled);
    case MVisible: return Value(m_visible);
    case MLeft: return Value(float(m_twips.x()));
    case MTop: return Value(float(m_twips.y()));
    case MWidth: return Value(float(m_twips.width()));
    case MHeight: return Value(float(m_twips.height()));
    // The form's tab index is an int but the property is 16 bits wide: 40000 reads as 32767
    // instead of wrapping to a negative number.
    case MTabIndex: return Value(qint16(qBound(-32768, m_tabIndex, 32767)));
    case MCaption:
        if (auto* f = dynamic_cast<FrameWidget*>(w))
            return Value(f->caption());
        if (auto* l = qobject_cast<QLabel*>(w))
            return Value(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return Value(b->text());
        break;
    case MText:
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return Value(e->text());
        break;
    case MValue:
        if (auto* c = qobject_cast<QCheckBox*>(w))
            return Value(qint16(c->checkState() == Qt::Checked ? 1 : c->checkState() == Qt::PartiallyChecked ? 2 : 0));
        if (auto* r = qobject_cast<QRadioButton*>(w))
            return Value(r->isChecked());
        if (auto* p = dynamic_cast<ProgressBarWidget*>(w))
            return Value(p->exactValue());
        break;
    case MMin:
        if (auto* p = dynamic_cast<ProgressBarWidget*>(w))
            return Value(p->exactMinimum());
        break;
    case MMax:
        if (auto* p = dynamic_cast<ProgressBarWidget*>(w))
            return Value(p->exactMaximum());
        break;
    case MBackColor:
        if (auto* p = dynamic_cast<PictureBoxWidget*>(w))
            return Value::oleColor(p->backColor());
        // Until a colour is set, a system colour stands in as the default, a different one for
        // text boxes.
        return Value::oleColor(m_backSet ? m_back : has(m_kind, kind::TextBox) ? 0x80000005u : 0x8000000Fu);
    case MForeColor:
        return Value::oleColor(m_foreSet ? m_fore : has(m_kind, kind::TextBox) ? 0x80000008u : 0x80000012u);
    case MFont: return Value(m_fontSet ? m_font : m_host->ambientFont());
    case MAutoSize: return Value(m_autoSize);
    case MBackStyle: return Value(qint16(m_backStyle));
    case MAlignment: return Value(qint16(m_alignment));
    case MWordWrap: return Value(m_wordWrap);
    case MLocked:
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return Value(e->isReadOnly());
        break;
    case MMaxLength:
        // 32767 is QLineEdit's default limit and stands for "no limit", which callers see as 0;
        // put makes the reverse change.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return Value(qint32(e->maxLength() == 32767 ? 0 : e->maxLength()));
        break;
    case MBorderStyle:
        if (auto* p = dynamic_cast<PictureBoxWidget*>(w))
            return Value(qint16(p->borderStyle()));
        break;
    case MPicture:
        if (auto* p = dynamic_cast<PictureBoxWidget*>(w))
            return Value(p->picture());
        break;
    case MFileName: return Value(m_fileName);
    case MFilter: return Value(m_filter);
    default: break;
    }
    throw Error(ErrorCode::MemberNotFound, QStringLiteral("Object doesn't support this property or method"));
}

void BuiltinObject::put(int member, const Value& value)
{
    QWidget* w = m_widget;
    // Converts and checks a coordinate before m_twips is touched, so a refused value changes
    // nothing. The limit of 1e9 keeps the result within int, and even left plus width, at most
    // 2e9, fits the edge that QRect stores. Halves round away from zero: 1.5 gives 2 and -1.5
    // gives -2.
    const auto twips = [&](bool size) {
        const double v = value.toDouble();
        if (!std::isfinite(v) || std::fabs(v) > 1e9 || (size && v < 0))
            invalidValue();
        return int(std::lround(v));
    };
    switch (member) {
    case MEnabled: {
        const bool on = value.toBool();
        m_enabled = on;
        if (!w)
            return;
        if (blocksInsteadOfDisabling(m_kind))
            m_host->inputBlocker().setBlocked(w, !on);
        else
            w->setEnabled(on);
        return;
    }
    case MVisible:
        m_visible = value.toBool();
        if (w)
            w->setVisible(m_visible);
        return;
    // moveLeft shifts the whole rectangle; setLeft would hold the right edge and change the width.
    case MLeft: m_twips.moveLeft(twips(false)); applyGeometry(); return;
    case MTop: m_twips.moveTop(twips(false)); applyGeometry(); return;
    case MWidth: m_twips.setWidth(twips(true)); applyGeometry(); return;
    case MHeight: m_twips.setHeight(twips(true)); applyGeometry(); return;
    case MTabIndex: m_tabIndex = value.toInt16(); return;
    case MCaption: {
        const QString text = value.toText();
        if (auto* f = dynamic_cast<FrameWidget*>(w)) {
            f->setCaption(text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // Status labels are set after every block; an unchanged text costs nothing.
            if (l->text() != text) {
                l->setText(text);
                autoSize();
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text() != text)
                b->setText(text);
        }
        return;
    }
    case MText:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString text = value.toText();
            // QLineEdit::setText moves the cursor to the end and drops the selection, so an equal
            // text is not set again.
            if (e->text() != text)
                e->setText(text);
        }
        return;
    case MValue:
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            const qint16 v = value.toInt16();
            if (v < 0 || v > 2)
                invalidValue();
            const Qt::CheckState state = v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
            // The state is changed before the event is raised, so a handler reads the new value. A
            // handler that puts the same value again finds no difference here and does not start
            // another round.
            if (c->checkState() != state) {
                c->setCheckState(state);
                raiseClick(false);   // as a user's click would
            }
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            const bool on = value.toBool();
            if (on && !r->isChecked()) {
                r->setChecked(true);   // clears the other options of its container
                raiseClick(false);
            } else if (!on && r->isChecked()) {
                // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity
                // is lifted for the moment of the change. All options may then be off, and no
                // click is raised.
                r->setAutoExclusive(false);
                r->setChecked(false);
                r->setAutoExclusive(true);
            }
        } else if (auto* p = dynamic_cast<ProgressBarWidget*>(w)) {
            p->setExactValue(value.toSingle());
        }
        return;
    case MMin:
        if (auto* p = dynamic_cast<ProgressBarWidget*>(w))
            p->setExactRange(value.toSingle(), p->exactMaximum());
        return;
    case MMax:
        if (auto* p = dynamic_cast<ProgressBarWidget*>(w))
            p->setExactRange(p->exactMinimum(), value.toSingle());
        return;
    case MBackColor:
        if (auto* p = dynamic_cast<PictureBoxWidget*>(w)) {
            p->setBackColor(value.toOleColor());
            return;
        }
        {
            const quint32 v = value.toOleColor();
            // The flag is tested too, so that a first put takes effect even when it equals the
            // field's initial value.
            if (m_backSet && m_back == v)
                return;
            m_back = v;
            m_backSet = true;
            applyColors();
        }
        return;
    case MForeColor: {
        const quint32 v = value.toOleColor();
        if (m_foreSet && m_fore == v)
            return;
        m_fore = v;
        m_foreSet = true;
        applyColors();
        return;
    }
    case MFont:
        m_font = value.toFont();
        m_fontSet = true;
        ambientFontChanged();
        return;
    case MAutoSize:
        m_autoSize = value.toBool();
        autoSize();
        return;
    case MBackStyle: {
        const qint16 v = value.toInt16();
        if (v != 0 && v != 1)
            invalidValue();
        m_backStyle = v;
        applyColors();
        return;
    }
    case MAlignment: {
        const qint16 v = value.toInt16();
        if (v < 0 || v > 2)
            invalidValue();
        m_alignment = v;
        // Codes are 0 left, 1 right and 2 centred; the text stays at the top in each case.
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setAlignment((v == 1 ? Qt::AlignRight : v == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        return;
    }
    case MWordWrap:
        m_wordWrap = value.toBool();
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setWordWrap(m_wordWrap);
        // Wrapping changes how autoSize measures: turned on, the width stays and the height grows;
        // turned off, the label goes back to one size hint for both.
        autoSize();
        return;
    case MLocked:
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(value.toBool());
        return;
    case MMaxLength:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const qint32 v = value.toInt32();
            if (v < 0)
                invalidValue();
            e->setMaxLength(v == 0 ? 32767 : v);
        }
        return;
    case MBorderStyle:
        if (auto* p = dynamic_cast<PictureBoxWidget*>(w)) {
            const qint16 v = value.toInt16();
            if (v != 0 && v != 1)
                invalidValue();
            p->setBorderStyle(v);
        }
        return;
    case MPicture:
        if (auto* p = dynamic_cast<PictureBoxWidget*>(w))
            p->setPicture(value.toPicture());
        return;
    case MFileName: m_fileName = value.toText(); return;
    case MFilter: m_filter = value.toText(); return;
    default: break;
    }
    throw Error(ErrorCode::MemberNotFound, QStringLiteral("Object doesn't support this property or method"));
}

} // namespace fw

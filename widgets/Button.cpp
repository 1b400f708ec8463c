/*
 * Shows a push button whose face and input come from a hosted control made by name through an
 * object factory, with a plain drawn button as the fallback. Setters keep their value in Private
 * and then pass it to the control by property name; most getters ask the control first and fall
 * back on the kept value. Events travel the other way: PointerWatch notes the pointer position,
 * the control raises an event through its site, and handleEvent() turns it into Qt signals. When
 * no control could be made, the widget's own paint, mouse and key handlers take over, so those
 * handlers first test whether the control exists.
 */
#include "Lumisk/Button.h"

#include "buttonctl/CommandEvents.h"
#include "framework/Control.h"
#include "framework/Dispatch.h"
#include "framework/Error.h"
#include "framework/PropertyBag.h"
#include "framework/Server.h"
#include "framework/Twips.h"
#include "framework/Value.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <exception>

namespace Lumisk {

namespace {

// The control's members, by the names its type information gives them.
const QString kCaption = QStringLiteral("Caption");
// These strings go to the control exactly as written. They are lookup keys and not interface text,
// so translating or respelling one breaks the access by name.
const QString kStyle = QStringLiteral("风格");
const QString kLayout = QStringLiteral("图");
const QString kPicture = QStringLiteral("icon");
const QString kDotFrame = QStringLiteral("虚线框");
const QString kBlueFrame = QStringLiteral("蓝色框");
const QString kEnabled = QStringLiteral("Enabled");
const QString kFont = QStringLiteral("Font");
const QString kForeColor = QStringLiteral("ForeColor");

// An OLE colour with the high bit set refers to a system colour by index and not to an RGB value,
// so it is resolved against a palette when read. It serves as the colour until one is set, and
// again after a reset.
constexpr quint32 kButtonTextColor = 0x80000012u;

namespace event = lumisk::dispid;

// Takes exactly one button bit. A combination such as 3 matches no case and gives NoButton, so
// masks have to go through qtButtons().
Qt::MouseButton qtButton(int winButton)
{
    switch (winButton) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::RightButton;
    case 4:
        return Qt::MiddleButton;
    default:
        return Qt::NoButton;
    }
}

Qt::MouseButtons qtButtons(int winButtons)
{
    // Each known bit is translated on its own: 5 is 1 + 4 and becomes left plus middle. Bits
    // outside 1, 2 and 4 are dropped.
    Qt::MouseButtons out;
    for (int bit : {1, 2, 4}) {
        if (winButtons & bit)
            out |= qtButton(bit);
    }
    return out;
}

Qt::KeyboardModifiers qtModifiers(int winShift)
{
    // Bit 1 is Shift, 2 is Control and 4 is Alt, so 6 gives Control plus Alt. Other bits are
    // ignored.
    Qt::KeyboardModifiers out;
    if (winShift & 1)
        out |= Qt::ShiftModifier;
    if (winShift & 2)
        out |= Qt::ControlModifier;
    if (winShift & 4)
        out |= Qt::AltModifier;
    return out;
}

// Windows virtual-key codes back to Qt's keys: letters and digits are the same
// codes in both; the rest by table. Unknown codes become Qt::Key_unknown.
Qt::Key qtKeyOfVirtualKey(int vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return Qt::Key(vk);
    // Works because both key sets number the function keys without gaps: 0x74 is 4 past 0x70, and
    // Key_F1 + 4 is Key_F5.
    if (vk >= 0x70 && vk <= 0x87) // F1 … F24
        return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    // The pad's digits map to the same keys as the top row, so 0x65 gives Key_5 and a receiver of
    // the signal cannot tell which of the two was pressed.
    if (vk >= 0x60 && vk <= 0x69) // the number pad's digits
        return Qt::Key(Qt::Key_0 + (vk - 0x60));
    static const struct {
        int vk;
        Qt::Key key;
    } kTable[] = {
        {0x08, Qt::Key_Backspace},  {0x09, Qt::Key_Tab},    {0x0D, Qt::Key_Return},   {0x10, Qt::Key_Shift},
        {0x11, Qt::Key_Control},    {0x12, Qt::Key_Alt},    {0x13, Qt::Key_Pause},    {0x14, Qt::Key_CapsLock},
        {0x1B, Qt::Key_Escape},     {0x20, Qt::Key_Space},  {0x21, Qt::Key_PageUp},   {0x22, Qt::Key_PageDown},
        {0x23, Qt::Key_End},        {0x24, Qt::Key_Home},   {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},
        {0x27, Qt::Key_Right},      {0x28, Qt::Key_Down},   {0x2C, Qt::Key_Print},    {0x2D, Qt::Key_Insert},
        {0x2E, Qt::Key_Delete},     {0x5D, Qt::Key_Menu},   {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus},
        {0x6D, Qt::Key_Minus},      {0x6E, Qt::Key_Period}, {0x6F, Qt::Key_Slash},    {0x90, Qt::Key_NumLock},
        {0x91, Qt::Key_ScrollLock},
    };
    for (const auto& e : kTable) {
        if (e.vk == vk)
            return e.key;
    }
    return Qt::Key_unknown;
}

// Sees the pointer events on the control's parts before the control does, so that
// the mouse signals can give positions in the button's own pixels (the control
// reports them relative to the part under the pointer).
class PointerWatch : public QObject {
public:
    PointerWatch(QWidget* button, QObject* parent) : QObject(parent), m_button(button) {}
    QPointF last;

protected:
    // Runs before the watched part handles the event, so the position is already fresh when the
    // control raises its own mouse event from it. Returning false lets the event go on to the
    // control; returning true would swallow it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                const QPointF local = static_cast<QMouseEvent*>(event)->position();
                // Only the part's origin is mapped, and the local position is added afterwards,
                // which keeps its fraction. For a part at (10, 4) in the button, an event at (3.5,
                // 2) gives (13.5, 6). The mapping needs the button to be an ancestor of the part.
                last = QPointF(w->mapTo(m_button, QPoint(0, 0))) + local;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_button;
};

} // namespace

// The button is the control's container: it gives the control its ambient font and
// extender and turns the control's events into signals.
struct Button::Private : fw::ControlSite, fw::EventSink {
    Button* q;
    fw::Control* control = nullptr;
    PointerWatch* watch = nullptr;
    // Stays empty when the control was created. Otherwise create() makes sure it holds a message,
    // which errorString() hands out.
    QString error;

    // What was set, for the fallback face and for the blue-frame choice, whose getter
    // in the control changes the face as it is read.
    QString caption;
    Style style = SkyBlue;
    QPixmap picture;
    PictureLayout layout = NoPicture;
    bool focusFrame = true;
    // create() does not send this to the control, so until setUnfocusedFrame() is called
    // hasUnfocusedFrame() answers with this initial value.
    bool unfocusedFrame = false;
    quint32 foreColor = kButtonTextColor;
    bool down = false; // the plain button's press, without the control

    explicit Private(Button* owner) : q(owner) {}

    fw::Font ambientFont() const override { return fw::Font::fromQFont(q->font()); }
    void propertyChanged(const QString&) override {}
    QString extenderName() const override { return q->objectName(); }
    // The geometry is relative to the button's parent, and the control expects it in twips, so
    // each of the four values is converted.
    QRect extenderRect() const override
    {
        const QRect r = q->geometry();
        return {fw::pixelsToTwips(r.x()), fw::pixelsToTwips(r.y()), fw::pixelsToTwips(r.width()),
                fw::pixelsToTwips(r.height())};
    }
    // The interface asks a const method for a sink that can be changed. The cast is valid because
    // the constructor of Button creates Private as a non-const object.
    fw::EventSink* eventSink() const override { return const_cast<Private*>(this); }
    void handleEvent(fw::Dispatch* source, qint32 dispid, QList<fw::Value>& args) override;

    void create();
    // Sets a member of the control; a failure is only a warning (the value is kept in
    // the button either way).
    void put(const QString& name, const fw::Value& value);
    fw::Value get(const QString& name, const fw::Value& fallback) const;
};

// Makes the control and wires it up in a fixed order: site, properties, event filters, geometry
// and focus. If creation fails, control stays null, and that null is what switches the rest of the
// class to the plain button.
void Button::Private::create()
{
    static QMutex once;
    {
        // Both the lock and the flag are shared by all buttons, so the registration runs once per
        // process. It has to come before createControl(), which relies on the library being known
        // to the factory.
        QMutexLocker lock(&once);
        static bool added = false;
        if (!added) {
            fw::installFontSubstitutions();
            // The control library is installed beside the framework library, which the
            // object factory searches whatever program links this one.
            fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));
            added = true;
        }
    }
    try {
        control = fw::ObjectFactory::createControl(QStringLiteral("Facetra.command"), q);
    } catch (const fw::Error& e) {
        error = e.description();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // Reached by an exception above or by a null result without one; the second case leaves no
    // message, so one is supplied here.
    if (!control) {
        if (error.isEmpty())
            error = QStringLiteral("The class Facetra.command is not available");
        qWarning("Lumisk::Button: %s", qPrintable(error));
        // The plain button handles keys itself and so must be able to take the focus, by Tab as
        // well as by click.
        q->setFocusPolicy(Qt::StrongFocus);
        return;
    }
    control->setParent(q);
    // Set before the properties are loaded, so that the control can ask for the ambient font and
    // the extender while loading. From here on it can also raise events, while watch is still
    // null.
    control->setSite(this);
    // A new button's bag: the defaults, an empty caption and the widget's font.
    fw::PropertyBag bag;
    bag.write(kCaption, fw::Value(QString()));
    bag.write(kFont, fw::Value(ambientFont()));
    // A failed load is not fatal: the control is kept, and isSkinned() still reports true.
    try {
        control->readProperties(bag);
    } catch (const std::exception& e) {
        qWarning("Lumisk::Button: loading the control's properties: %s", e.what());
    }
    watch = new PointerWatch(q, q);
    // Qt delivers a mouse event to the child under the pointer and not to its parent, so the
    // filter goes on the control and on all its descendants. It is installed after loading so that
    // parts made by then are included.
    control->installEventFilter(watch);
    for (QWidget* part : control->findChildren<QWidget*>())
        part->installEventFilter(watch);
    control->setGeometry(q->rect());
    // With the proxy, setFocus() on the button lands on the control. The policy is copied so that
    // Tab and clicks treat the button the way they would treat the control.
    q->setFocusProxy(control);
    q->setFocusPolicy(control->focusPolicy());
    control->show();
}

void Button::Private::put(const QString& name, const fw::Value& value)
{
    if (!control)
        return;
    try {
        control->setPropertyByName(name, value);
    } catch (const fw::Error& e) {
        qWarning("Lumisk::Button: setting %s: %s", qPrintable(name), qPrintable(e.description()));
    } catch (const std::exception& e) {
        qWarning("Lumisk::Button: setting %s: %s", qPrintable(name), e.what());
    }
}

fw::Value Button::Private::get(const QString& name, const fw::Value& fallback) const
{
    // The getters pass their kept value as the fallback, so they give the same kind of answer when
    // the control is absent and when reading the member throws.
    if (!control)
        return fallback;
    try {
        return control->propertyByName(name);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Translates one control event into one or more signals. The dispatch source is not needed, since
// this sink serves a single control. Arguments are read with value(), which gives a default value
// instead of reading past the end of a short list.
void Button::Private::handleEvent(fw::Dispatch*, qint32 dispid, QList<fw::Value>& args)
{
    // A slot may delete the button; nothing is touched after that.
    QPointer<Button> alive(q);
    try {
        switch (dispid) {
        case event::Click:
            emit q->clicked();
            break;
        case event::DblClick:
            emit q->doubleClicked();
            break;
        case event::mouseIsOver:
            emit q->mouseEntered();
            break;
        case event::MouseGoOut:
            emit q->mouseLeft();
            break;
        case event::MouseDown:
        case event::MouseUp:
        case event::MouseMove: {
            const int button = args.value(0).toInt16();
            const Qt::KeyboardModifiers modifiers = qtModifiers(args.value(1).toInt16());
            // The position comes from the watch and not from the event's own arguments. It is the
            // origin if an event arrives before create() has made the watch.
            const QPointF pos = watch ? watch->last : QPointF();
            if (dispid == event::MouseMove) {
                // For a move the argument is a mask of the buttons held, so it goes through
                // qtButtons(); a press or release names a single button.
                emit q->mouseMoved(qtButtons(button), modifiers, pos);
                break;
            }
            if (dispid == event::MouseDown)
                emit q->mousePressed(qtButton(button), modifiers, pos);
            else
                emit q->mouseReleased(qtButton(button), modifiers, pos);
            // The general signal goes out first, then pressed() or released() for the left button
            // only. A slot of the first may have deleted the button, hence the test in between;
            // the plain button's handlers keep the same order.
            if (alive && button == 1) {
                if (dispid == event::MouseDown)
                    emit q->pressed();
                else
                    emit q->released();
            }
            break;
        }
        case event::KeyDown:
        case event::KeyUp: {
            const Qt::Key key = qtKeyOfVirtualKey(args.value(0).toInt16());
            const Qt::KeyboardModifiers modifiers = qtModifiers(args.value(1).toInt16());
            if (dispid == event::KeyDown)
                emit q->keyPressed(key, modifiers);
            else
                emit q->keyReleased(key, modifiers);
            break;
        }
        case event::KeyPress:
            emit q->characterTyped(QChar(char16_t(quint16(args.value(0).toInt16()))));
            break;
        case event::Resize:
            break;
        default:
            break;
        }
    } catch (const fw::Error& e) {
        // An argument of a type the control does not raise: not ours to fix here.
        qWarning("Lumisk::Button: event %d: %s", int(dispid), qPrintable(e.description()));
    }
    // The size hint may have changed with the control, so the layout is asked to look again,
    // provided no slot has deleted the button.
    if (alive && dispid == event::Resize)
        alive->updateGeometry();
}

Button::Button(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    setAttribute(Qt::WA_Hover, false);
    // The button may grow wider than its size hint but not narrower, and its height stays at the
    // hint.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    d->create();
}

Button::Button(const QString& caption, QWidget* parent) : Button(parent) { setCaption(caption); }

Button::~Button()
{
    // The control outlives nothing of ours: it goes first, while its site still exists.
    if (d->control) {
        // Left to QWidget, the child control would be deleted only after d is gone, with a site
        // pointer to freed memory. Detaching it first also keeps it from calling back into Private
        // during its own destruction.
        d->control->setSite(nullptr);
        delete d->control;
        d->control = nullptr;
    }
}

QString Button::caption() const { return d->get(kCaption, d->caption).toText(); }

void Button::setCaption(const QString& caption)
{
    // Kept first, so the value survives a failing put() and is there for the plain face. The
    // caption also feeds sizeHint(), so the layout is told as well.
    d->caption = caption;
    d->put(kCaption, caption);
    updateGeometry();
    update();
}

Button::Style Button::style() const
{
    const qint32 v = d->get(kStyle, qint32(d->style)).toInt32();
    // A number outside the enum's range is not cast; the last style set through this class is
    // returned instead.
    return v >= SkyBlue && v <= Silver ? Style(v) : d->style;
}

void Button::setStyle(Style style)
{
    if (style < SkyBlue || style > Silver)
        return;
    d->style = style;
    d->put(kStyle, qint32(style));
}

QPixmap Button::picture() const
{
    if (!d->control)
        return d->picture;
    const fw::Picture p = d->get(kPicture, fw::Value()).toPicture();
    // With a control present, its picture is the answer, and an empty one gives a null pixmap even
    // if a picture was kept here.
    return p.isNull() ? QPixmap() : p.pixmap(p.size());
}

void Button::setPicture(const QPixmap& picture)
{
    d->picture = picture;
    d->put(kPicture, picture.isNull() ? fw::Picture() : fw::Picture::fromImage(picture.toImage()));
    updateGeometry();
}

bool Button::setPictureFile(const QString& path)
{
    // Loaded before anything is changed, so a file that cannot be read leaves the old picture in
    // place. The control gets the picture as loaded, and the pixmap is kept for the plain button.
    const fw::Picture p = fw::Picture::fromFile(path);
    if (p.isNull())
        return false;
    d->picture = p.pixmap(p.size());
    d->put(kPicture, p);
    updateGeometry();
    return true;
}

Button::PictureLayout Button::pictureLayout() const
{
    const qint32 v = d->get(kLayout, qint32(d->layout)).toInt32();
    return v >= NoPicture && v <= PictureAboveCaption ? PictureLayout(v) : d->layout;
}

void Button::setPictureLayout(PictureLayout layout)
{
    if (layout < NoPicture || layout > PictureAboveCaption)
        return;
    d->layout = layout;
    d->put(kLayout, qint32(layout));
    updateGeometry();
}

// The control's number runs the other way round: 0 means the frame is shown and 1 that it is not.
// Anything other than 1 counts as shown.
bool Button::hasFocusFrame() const { return d->get(kDotFrame, qint32(d->focusFrame ? 0 : 1)).toInt32() != 1; }

void Button::setFocusFrame(bool on)
{
    d->focusFrame = on;
    d->put(kDotFrame, qint32(on ? 0 : 1));
}

// Answered from the kept value on purpose, because asking the control would alter its face.
bool Button::hasUnfocusedFrame() const { return d->unfocusedFrame; }

void Button::setUnfocusedFrame(bool on)
{
    d->unfocusedFrame = on;
    d->put(kBlueFrame, qint32(on ? 1 : 0));
}

QColor Button::foreColor() const
{
    return fw::oleToColor(d->get(kForeColor, fw::Value::oleColor(d->foreColor)).toOleColor(), palette());
}

void Button::setForeColor(const QColor& color)
{
    // An invalid colour means the default, so setForeColor(QColor()) has the same effect as
    // resetForeColor().
    d->foreColor = color.isValid() ? fw::colorToOle(color) : kButtonTextColor;
    d->put(kForeColor, fw::Value::oleColor(d->foreColor));
    update();
}

void Button::resetForeColor()
{
    d->foreColor = kButtonTextColor;
    d->put(kForeColor, fw::Value::oleColor(kButtonTextColor));
    update();
}

bool Button::isSkinned() const { return d->control != nullptr; }

QString Button::errorString() const { return d->error; }

QWidget* Button::control() const { return d->control; }

QSize Button::sizeHint() const
{
    const QFontMetrics fm(font());
    const QString text = caption();
    // An empty caption still counts one line of height, so the button does not shrink when its
    // text is cleared. The mnemonic flag leaves the & marker out of the width.
    QSize content = text.isEmpty() ? QSize(0, fm.height()) : fm.size(Qt::TextShowMnemonic, text);
    const QPixmap pic = picture();
    const QSize own = pic.isNull() ? QSize(0, 0) : pic.deviceIndependentSize().toSize();
    // The 4 is the gap between picture and caption. A 40 x 16 caption with Icon16Left makes 60 x
    // 16, and the margins below turn that into 84 x 28; with Icon32Above it makes 40 x 52, which
    // ends as 75 x 64. A stretched picture adds nothing, as it adapts to the button.
    switch (pictureLayout()) {
    case Icon16Left:
        content = QSize(content.width() + 16 + 4, qMax(content.height(), 16));
        break;
    case Icon32Above:
        content = QSize(qMax(content.width(), 32), content.height() + 32 + 4);
        break;
    case PictureBeforeCaption:
        content = QSize(content.width() + own.width() + 4, qMax(content.height(), own.height()));
        break;
    case PictureAboveCaption:
        content = QSize(qMax(content.width(), own.width()), content.height() + own.height() + 4);
        break;
    case PictureCentered:
        content = content.expandedTo(own);
        break;
    case NoPicture:
    case PictureStretched:
        break;
    }
    // The skin's edges are a few pixels wide; the rest is room around the caption,
    // and a button is never smaller than the classic 75 x 23.
    return QSize(qMax(75, content.width() + 24), qMax(23, content.height() + 12));
}

QSize Button::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // Room for about three letters; with an x 7 pixels wide and a font 16 high this gives 33 x 22.
    // Under the constructor's size policy layouts stop at sizeHint(), so this lower limit matters
    // once a policy that allows shrinking is set.
    return QSize(qMax(16, fm.horizontalAdvance(QLatin1Char('x')) * 3 + 12), qMax(16, fm.height() + 6));
}

void Button::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // isEnabled() is the effective state, so disabling a parent reaches the control too.
        d->put(kEnabled, isEnabled());
        break;
    case QEvent::FontChange:
        d->put(kFont, fw::Value(fw::Font::fromQFont(font())));
        updateGeometry();
        break;
    default:
        break;
    }
}

void Button::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The control is in no layout, so it has to be resized by hand to keep covering the button.
    if (d->control)
        d->control->setGeometry(rect());
}

void Button::paintEvent(QPaintEvent*)
{
    if (d->control)
        return;
    // Without the control library: a plain frame and the caption, so a form still
    // shows what the button is for.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so these are
    // cut by one: on a button 75 wide the right edge falls on column 74, the last one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(fw::oleToColor(d->foreColor, palette()));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, d->caption);
    if (hasFocus())
        p.drawRect(rect().adjusted(3, 3, -4, -4));
}

// The plain button's input; with the control these never arrive here, as the
// control covers the whole button.
void Button::mousePressEvent(QMouseEvent* event)
{
    if (d->control || !isEnabled())
        return QWidget::mousePressEvent(event);
    QPointer<Button> alive(this);
    emit mousePressed(event->button(), event->modifiers(), event->position());
    if (alive && event->button() == Qt::LeftButton) {
        // Remembers that the press began here, so that a release without it emits neither
        // released() nor clicked().
        d->down = true;
        setFocus(Qt::MouseFocusReason);
        emit pressed();
    }
}

void Button::mouseReleaseEvent(QMouseEvent* event)
{
    if (d->control || !isEnabled())
        return QWidget::mouseReleaseEvent(event);
    QPointer<Button> alive(this);
    emit mouseReleased(event->button(), event->modifiers(), event->position());
    if (!alive || event->button() != Qt::LeftButton || !d->down)
        return;
    d->down = false;
    emit released();
    // Releasing outside cancels the click: on a 75 x 23 button a release at (80, 10) emits
    // released() alone.
    if (alive && rect().contains(event->position().toPoint()))
        emit clicked();
}

void Button::keyPressEvent(QKeyEvent* event)
{
    if (d->control || !isEnabled())
        return QWidget::keyPressEvent(event);
    QPointer<Button> alive(this);
    emit keyPressed(Qt::Key(event->key()), event->modifiers());
    if (!alive)
        return;
    // The click comes on the key press, not on its release. Other keys are ignored so that Qt
    // offers them to the parent, for instance for a dialog's Escape.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit clicked();
    else
        event->ignore();
}

} // namespace Lumisk

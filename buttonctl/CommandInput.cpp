// How the command control answers the pointer, the keys and the focus: one state machine
// over pressed (a press in hand), tracking (the pointer seen inside, its move out not yet
// handled) and releaseConsumed (a move out already ended the press the real release
// belongs to), raising the host's events in their order.

#include "buttonctl/command_p.h"

#include "framework/Twips.h"
#include "framework/WinInput.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace lumisk {

namespace {

bool isPressKey(short keyCode) { return keyCode == fw::kVkReturn || keyCode == fw::kVkSpace; }

float twips(double pixels) { return float(pixels * fw::kTwipsPerPixel); }

} // namespace

// ---------------------------------------------------------------------------------------
// Pointer input, from the overlay, the caption label or the control itself

void commandPrivate::inputPress(QMouseEvent* event)
{
    // Its release clicks only when the control has the focus that this press gave it.
    q->catchUpFocus();
    const QPointF at = event->position();
    pointerPress(fw::winButton(event->button()), fw::winShift(event->modifiers()), twips(at.x()), twips(at.y()));
}

void commandPrivate::inputDoubleClick(QMouseEvent* event)
{
    // The second press of a double-click is a press like the first, so two quick clicks
    // are two clicks; hosts that want the double-click get DblClick after its MouseDown.
    // (Some platforms deliver the second press itself as well: then it is not pressed twice.)
    QPointer<command> self(q);
    if (!(event->button() == Qt::LeftButton && pressed))
        inputPress(event);
    if (self)
        fire(dispid::DblClick);
}

void commandPrivate::inputMove(QMouseEvent* event, QWidget* from)
{
    const QPointF at = event->position();
    const QPointF inControl = at + QPointF(from->pos());
    const double X = twips(inControl.x());
    const double Y = twips(inControl.y());
    const bool outside = X < 0 || Y < 0 || X > q->twipsWidth() || Y > q->twipsHeight();
    if (outside) {
        // Only the first move out counts; the rest belong to whatever lies out there.
        if (!tracking)
            return;
        tracking = false;
        pointerOutside(event->buttons() & Qt::LeftButton);
        return;
    }
    tracking = true;
    pointerMove(fw::winButtons(event->buttons()), fw::winShift(event->modifiers()), twips(at.x()), twips(at.y()));
}

void commandPrivate::inputRelease(QMouseEvent* event, QWidget* from)
{
    const short button = fw::winButton(event->button());
    if (button == fw::kLeftButton && releaseConsumed) {
        // The move outside already ended this press (and raised its Click).
        releaseConsumed = false;
        return;
    }
    const QPointF at = event->position();
    const QPointF inControl = at + QPointF(from->pos());
    const double X = twips(inControl.x());
    const double Y = twips(inControl.y());
    if (!tracking && (X < 0 || Y < 0 || X > q->twipsWidth() || Y > q->twipsHeight()))
        return;
    pointerRelease(button, fw::winShift(event->modifiers()), twips(at.x()), twips(at.y()));
}

void commandPrivate::pointerLeft()
{
    if (!tracking)
        return;
    tracking = false;
    // Qt is still walking its list of left widgets when this returns, so a host that
    // deletes the control from MouseGoOut must not be called from here; the steps run
    // one turn later, unless the pointer came back in the meantime.
    QMetaObject::invokeMethod(
        q,
        [this] {
            if (!tracking)
                pointerOutside(QGuiApplication::mouseButtons() & Qt::LeftButton);
        },
        Qt::QueuedConnection);
}

void command::leaveEvent(QEvent* event)
{
    fw::Control::leaveEvent(event);
    d->pointerLeft();
}

void command::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (!isEnabled())
        return;
    d->fire(dispid::DblClick);
}

// ---------------------------------------------------------------------------------------
// The pointer steps

bool commandPrivate::pointerMove(short button, short shift, float x, float y)
{
    if (!mouseOver && !fire(dispid::mouseIsOver))
        return false;
    if (!faceShown(黄色) && !pressed && q->enabledProperty())
        show(黄色);
    if (!fireMouse(dispid::MouseMove, button, shift, x, y))
        return false;
    mouseOver = true;
    return true;
}

void commandPrivate::pointerOutside(bool leftHeld)
{
    mouseOver = false;
    // A leave queued before the control was disabled: the disabled face stays, silent.
    if (!q->isEnabled())
        return;
    if (pressed) {
        releaseConsumed = leftHeld;
        if (!pointerRelease(fw::kLeftButton, 0, 0, 0))
            return;
    }
    const bool enabled = q->enabledProperty();
    if (q->蓝色框() == 仅当获得焦点时才有 && !hasFocus && !faceShown(白色) && enabled)
        show(白色);
    const qint32 blue = q->蓝色框();
    if (!faceShown(蓝色) && (hasFocus || blue == 是的一直有蓝色边框) && enabled)
        show(蓝色);
    fire(dispid::MouseGoOut);
}

bool commandPrivate::pointerPress(short button, short shift, float x, float y)
{
    tracking = true;
    if (button == fw::kLeftButton) {
        releaseConsumed = false;
        if (!pressed) {
            pressed = true;
            setContentShifted(true);
        }
        show(白色);
        setInteriorPressed(true);
    }
    return fireMouse(dispid::MouseDown, button, shift, x, y);
}

bool commandPrivate::pointerRelease(short button, short shift, float x, float y)
{
    if (button == fw::kLeftButton) {
        setInteriorPressed(false);
        if (hasFocus) {
            setDotFrameShown(false);
            if (q->蓝色框() == 仅当获得焦点时才有 && !mouseOver && q->enabledProperty())
                show(白色);
            setInteriorPressed(false);

            // The press ends with its release, before the host hears Click: input that
            // Click's handler pumps (a stop button's loop) is new input. A move out there
            // is no second release, and a press there is a press of its own.
            pressed = false;
            if (!fire(dispid::Click))
                return false;

            // A press made in the handler's loop and still held keeps its look.
            if (!pressed) {
                // The handler may have disabled the control or moved the focus away.
                if (q->enabledProperty()) {
                    if (hasFocus)
                        show(蓝色);
                    else
                        restingFaceRule();
                }
                setContentShifted(false);
                setDotFrameShown(hasFocus && dotFrame != 有焦点时不显示虚线框);
            }
        } else {
            pressed = false;
            setContentShifted(false);
        }
    }
    return fireMouse(dispid::MouseUp, button, shift, x, y);
}

// ---------------------------------------------------------------------------------------
// Focus

void commandPrivate::focusGainedSteps()
{
    setDotFrameShown(dotFrame != 有焦点时不显示虚线框);
    hasFocus = true;
    if (!mouseOver && q->enabledProperty())
        show(蓝色);
}

void commandPrivate::focusLostSteps()
{
    setDotFrameShown(false);
    hasFocus = false;
    if (q->蓝色框() == 仅当获得焦点时才有 && !mouseOver && q->enabledProperty())
        show(白色);
    setInteriorPressed(false);
    pressed = false;
    setContentShifted(false);
}

void command::focusInEvent(QFocusEvent* event)
{
    fw::Control::focusInEvent(event);
    // The container sends no notification for the focus a window hands its first control
    // when it is activated; that is still focus gained for this control.
    if (!d->hasFocus && hasFocus())
        enterFocus();
}

void command::enterFocus() { d->focusGainedSteps(); }

void command::exitFocus()
{
    ++d->focusLosses;
    d->focusLostSteps();
}

void command::lostFocus()
{
    ++d->focusLosses;
    d->focusLostSteps();
}

// ---------------------------------------------------------------------------------------
// Keys

void commandPrivate::keyPress(QKeyEvent* event)
{
    event->accept();
    short keyCode = fw::virtualKey(event);
    if (!fireKey(dispid::KeyDown, keyCode, fw::winShift(event->modifiers())))
        return;
    if (isPressKey(keyCode) && !pressed && q->enabledProperty()) {
        pressed = true;
        show(白色);
        setInteriorPressed(true);
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        short keyAscii = short(text.at(0).unicode());
        if (!fireKey(dispid::KeyPress, keyAscii, 0))
            return; // accepted: Qt must not pass it on through a deleted widget
    }
    // Keys the button does not use go on to its container, as a push button's do (Escape
    // still cancels a dialog); the host has seen them all the same.
    if (!isPressKey(keyCode))
        event->ignore();
}

void commandPrivate::keyRelease(QKeyEvent* event)
{
    event->accept();
    // A held key repeats its press but is released once.
    if (event->isAutoRepeat())
        return;
    short keyCode = fw::virtualKey(event);
    if (!fireKey(dispid::KeyUp, keyCode, fw::winShift(event->modifiers())))
        return;
    if (!isPressKey(keyCode)) {
        event->ignore();
        return;
    }
    if (!pressed)
        return;
    show(蓝色);
    setInteriorPressed(false);
    pressed = false;
    // The face and the frame go as on a focus loss, but the control keeps the real focus:
    // a mouse click in the handler's loop is a click of the focused control.
    const bool focused = hasFocus;
    focusLostSteps();
    hasFocus = focused;
    const int losses = focusLosses;
    if (!fire(dispid::Click))
        return;
    // Unless the handler moved the focus away or disabled the control.
    if (focusLosses == losses && q->enabledProperty())
        focusGainedSteps();
}

void command::keyPressEvent(QKeyEvent* event)
{
    if (!isEnabled())
        return event->ignore();
    d->keyPress(event);
}

void command::keyReleaseEvent(QKeyEvent* event)
{
    if (!isEnabled())
        return event->ignore();
    d->keyRelease(event);
}

} // namespace lumisk

#include "framework/Control.h"

#include "framework/Twips.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

namespace fw {

ControlSite::~ControlSite() = default;

Control::Control(QWidget* parent) : QWidget(parent)
{
    installFontSubstitutions();
    // A window that is not the active one moves its focus without focus events, and the
    // focus it hands out when it turns active arrives as a focus-in of the new widget
    // only: the control told of the focus would never hear that it lost it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (m_focusNotified && now && now != this && !isAncestorOf(now) && now->window() == window()) {
                m_focusNotified = false;
                exitFocus();
                lostFocus();
            }
        });
    }
}

Control::~Control()
{
    // ~QWidget clears the focus and so emits focusChanged once more, when this is no Control any
    // longer: the handler above would call the overrides of a destroyed object.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        disconnect(app, &QApplication::focusChanged, this, nullptr);
}

void Control::setTwipsSize(int width, int height)
{
    width = qMax(0, width);
    height = qMax(0, height);
    // An unchanged size is no resize: a control that re-applies its own minimum from
    // inside resized() must not recurse forever.
    if (width == m_twipsWidth && height == m_twipsHeight)
        return;
    m_twipsWidth = width;
    m_twipsHeight = height;
    {
        const bool outer = m_inSetTwipsSize;
        m_inSetTwipsSize = true;
        resize(twipsToPixels(QSize(width, height)));
        m_inSetTwipsSize = outer;
    }
    resized();
}

void Control::relayout() { resized(); }

Font Control::ambientFont() const { return m_site ? m_site->ambientFont() : Font(); }

void Control::raiseEvent(qint32 dispid, QList<Value>& args)
{
    if (!m_site)
        return;
    if (EventSink* sink = m_site->eventSink())
        sink->handleEvent(this, dispid, args);
}

void Control::raiseEvent(qint32 dispid)
{
    QList<Value> args;
    raiseEvent(dispid, args);
}

void Control::notifyPropertyChanged(const QString& name)
{
    if (m_site)
        m_site->propertyChanged(name);
}

void Control::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_inSetTwipsSize)
        return;
    // A hidden widget gets the resize event of setTwipsSize only when it is shown; the
    // twips are already right then (they may not survive a trip through whole pixels).
    if (event->size() == twipsToPixels(QSize(m_twipsWidth, m_twipsHeight)))
        return;
    m_twipsWidth = pixelsToTwips(event->size().width());
    m_twipsHeight = pixelsToTwips(event->size().height());
    resized();
}

namespace {
// Switching to another window (or a message box) does not move the focus inside the
// form: the control keeps it and expects no focus notifications for that.
bool movesFocusInsideForm(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}
} // namespace

void Control::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Coming back from another window is no focus change inside the form, but the focus a
    // window hands its first control when it is first activated is: notify once, whatever
    // the reason, whenever the control was not told of the focus yet.
    if (!m_focusNotified) {
        m_focusNotified = true;
        enterFocus();
    }
}

void Control::catchUpFocus()
{
    if (m_focusNotified || window()->focusWidget() != this)
        return;
    // Nobody was told that the focus moved here (the window is not the active one, for
    // instance just after a modal dialog closed, with no window manager to hand the
    // activation back): the control of this window that was told of the focus hears here
    // that it lost it, or two controls would show the focus at once.
    QPointer<Control> self(this);
    const QList<Control*> controls = window()->findChildren<Control*>();
    for (const QPointer<Control>& other : QList<QPointer<Control>>(controls.begin(), controls.end())) {
        if (other && other != this && other->m_focusNotified) {
            other->m_focusNotified = false;
            other->exitFocus();
            if (other)
                other->lostFocus();
        }
    }
    if (!self || m_focusNotified || window()->focusWidget() != this)
        return;
    m_focusNotified = true;
    enterFocus();
}

void Control::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_focusNotified && movesFocusInsideForm(event)) {
        m_focusNotified = false;
        exitFocus();
        lostFocus();
    }
}

void Control::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system (a window restored from its icon);
    // the control became visible only with the non-spontaneous one.
    if (!event->spontaneous())
        showNotify();
}

} // namespace fw

#include "buttonctl/InputForwarder.h"

#include "buttonctl/command_p.h"

#include <QMouseEvent>

namespace lumisk::detail {

InputForwarder::InputForwarder(commandPrivate* owner, QObject* parent) : QObject(parent), m_owner(owner) {}

void InputForwarder::watch(QWidget* widget)
{
    widget->setMouseTracking(true);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->installEventFilter(this);
}

bool InputForwarder::eventFilter(QObject* watched, QEvent* event)
{
    auto* from = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Accepted and taken: it must not travel on to the button as input of its own.
        mouse->accept();
        // Qt's own check of a disabled widget comes after its event filters: a disabled
        // control would still be pressed through its overlay and its caption.
        if (!m_owner->q->isEnabled())
            return true;
        // The handlers may delete the button, and this with it: nothing here after them.
        if (event->type() == QEvent::MouseButtonPress)
            m_owner->inputPress(mouse);
        else if (event->type() == QEvent::MouseMove)
            m_owner->inputMove(mouse, from);
        else if (event->type() == QEvent::MouseButtonRelease)
            m_owner->inputRelease(mouse, from);
        else
            m_owner->inputDoubleClick(mouse);
        return true;
    }
    default:
        return false;
    }
}

} // namespace lumisk::detail

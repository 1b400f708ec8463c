#include "framework/InputBlocker.h"

#include <QEvent>
#include <QWidget>

namespace fw {

void InputBlocker::setBlocked(QWidget* root, bool blocked)
{
    if (!root)
        return;
    QList<QWidget*> tree = root->findChildren<QWidget*>();
    tree.prepend(root);
    if (blocked) {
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
        if (focus && (focus == root || root->isAncestorOf(focus))) {
            for (QWidget* w = focus->nextInFocusChain(); w && w != focus; w = w->nextInFocusChain()) {
                if (w->window() == focus->window() && w->isEnabled() && w->isVisible()
                    && (w->focusPolicy() & Qt::TabFocus) && !m_depth.contains(w)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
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

void InputBlocker::cover(QWidget* w)
{
    int& depth = m_depth[w];
    if (depth++ > 0)
        return;
    m_focusPolicy.insert(w, w->focusPolicy());
    w->setFocusPolicy(Qt::NoFocus);
    w->installEventFilter(this);
    connect(w, &QObject::destroyed, this, &InputBlocker::forget, Qt::UniqueConnection);
}

void InputBlocker::uncover(QWidget* w)
{
    const auto it = m_depth.find(w);
    if (it == m_depth.end())
        return; // added after the block began
    if (--*it > 0)
        return;
    m_depth.erase(it);
    w->setFocusPolicy(m_focusPolicy.take(w));
    w->removeEventFilter(this);
}

void InputBlocker::forget(QObject* o)
{
    m_roots.remove(o);
    m_depth.remove(o);
    m_focusPolicy.remove(o);
}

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

} // namespace fw

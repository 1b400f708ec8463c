#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QWidget>

class QWidget;

namespace fw {

// Enabled = False of a frame, a picture box or a progress bar: the widget and everything
// inside it stop taking the mouse, the keyboard and the focus, but nothing is disabled in
// Qt's sense, so nothing turns grey (a disabled Qt parent would grey every label in it).
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QObject* parent = nullptr) : QObject(parent) {}
    void setBlocked(QWidget* root, bool blocked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cover(QWidget* w);
    void uncover(QWidget* w);
    void forget(QObject* o);

    QSet<const QObject*> m_roots;
    QHash<const QObject*, int> m_depth;                   // blocked roots covering the widget
    QHash<const QObject*, Qt::FocusPolicy> m_focusPolicy; // as it was before the first block
};

} // namespace fw

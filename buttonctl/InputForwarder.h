#pragma once

#include <QObject>

class QWidget;

namespace lumisk {

class commandPrivate;

namespace detail {

// The overlay over the face and the caption label above it take the pointer input the
// button reacts to: this hands their presses, moves, releases and double-clicks on to the
// button, which sees nothing else of them.
class InputForwarder : public QObject {
public:
    InputForwarder(commandPrivate* owner, QObject* parent);
    // Tracks the pointer over widget (moves without a button too) and forwards its input.
    void watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    commandPrivate* m_owner;
};

} // namespace detail

} // namespace lumisk

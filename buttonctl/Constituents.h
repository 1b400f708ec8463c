#pragma once

#include "framework/Canvas.h"

#include <QObject>
#include <QWidget>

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

// One line of the dotted focus frame: white, with the dots drawn once per layout.
class FocusLine : public QWidget {
public:
    explicit FocusLine(QWidget* parent);
    fw::Canvas& canvas() { return m_canvas; }
    const fw::Canvas& canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    fw::Canvas m_canvas;
};

} // namespace detail

} // namespace lumisk

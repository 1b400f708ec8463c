#pragma once

#include "framework/Canvas.h"

#include <QWidget>

namespace lumisk::detail {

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

} // namespace lumisk::detail

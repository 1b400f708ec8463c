/*
 * Paints a strip from a canvas that the button's layout code fills with dots.
 */
#include "buttonctl/FocusLine.h"

#include <QPainter>

namespace lumisk::detail {

FocusLine::FocusLine(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt skips clearing the background, so the canvas has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_canvas.setBackColor(Qt::white);
}

void FocusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_canvas.paint(painter);
}

void FocusLine::resizeEvent(QResizeEvent*) { m_canvas.resize(size()); }

} // namespace lumisk::detail

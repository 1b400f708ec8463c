/*
 * Keeps a drawing in an off-screen image that paint() copies to the owner's painter. Drawing calls
 * convert twips to pixels and skip points outside the image. They schedule no repaint, so the
 * owner must do that.
 */
#include "framework/Canvas.h"

#include "framework/Twips.h"

#include <QPainter>

#include <cstdlib>

namespace fw {

void Canvas::resize(const QSize& pixels)
{
    const QSize size = pixels.expandedTo(QSize(0, 0));
    if (size == m_image.size())
        return;
    QImage next(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before the old drawing is copied to the
    // top left.
    next.fill(m_back);
    if (!m_image.isNull() && !next.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, m_image);
    }
    m_image = next;
}

void Canvas::setBackColor(const QColor& color)
{
    m_back = color;
    m_image.fill(m_back);
}

void Canvas::setPixel(int xTwips, int yTwips, const QColor& color)
{
    const int x = twipsToPixels(xTwips);
    const int y = twipsToPixels(yTwips);
    if (m_image.valid(x, y))
        m_image.setPixel(x, y, color.rgb());
}

void Canvas::drawLine(int x1Twips, int y1Twips, int x2Twips, int y2Twips, const QColor& color)
{
    // Pixel by pixel rather than with QPainter, so a line is exactly the pixels it
    // should be (no antialiasing, no pen caps) and its end point stays untouched.
    int x = twipsToPixels(x1Twips);
    int y = twipsToPixels(y1Twips);
    const int x2 = twipsToPixels(x2Twips);
    const int y2 = twipsToPixels(y2Twips);
    const int dx = std::abs(x2 - x);
    const int dy = -std::abs(y2 - y);
    const int sx = x < x2 ? 1 : -1;
    const int sy = y < y2 ? 1 : -1;
    const QRgb rgb = color.rgb();
    // Bresenham's error term decides which axis steps. From pixel (0,0) to (3,1), err starts at 3
    // - 1 = 2 and the loop sets (0,0), (1,0) and (2,1), then stops on reaching (3,1).
    int err = dx + dy;
    while (x != x2 || y != y2) {
        if (m_image.valid(x, y))
            m_image.setPixel(x, y, rgb);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Canvas::paint(QPainter& painter) const { painter.drawImage(0, 0, m_image); }

} // namespace fw

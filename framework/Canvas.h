#pragma once

#include "framework/Export.h"

#include <QColor>
#include <QImage>
#include <QSize>

class QPainter;

namespace fw {

// A persistent drawing surface: what is drawn stays until drawn over, without repaint
// handling by the owner (the owner's paintEvent calls paint()). Coordinates are twips,
// mapped to the nearest pixel.
class FW_EXPORT Canvas {
public:
    // Grows or shrinks the surface to that many pixels, keeping what is drawn; new area
    // takes the background colour.
    void resize(const QSize& pixels);
    QSize size() const { return m_image.size(); }

    // Sets the background colour and clears the surface to it.
    void setBackColor(const QColor& color);
    QColor backColor() const { return m_back; }

    void setPixel(int xTwips, int yTwips, const QColor& color);
    // A line from (x1, y1) towards (x2, y2), its end point not drawn.
    void drawLine(int x1Twips, int y1Twips, int x2Twips, int y2Twips, const QColor& color);

    void paint(QPainter& painter) const;
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
    QColor m_back = Qt::white;
};

} // namespace fw

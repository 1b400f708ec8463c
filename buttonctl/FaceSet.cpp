/*
 * Splits a face into a three-by-three grid of rectangles in twips and draws the shown state's
 * pixmaps into them. layout() sets the rectangles and loadStyle() the pixmaps; painting only reads
 * both. It runs in two passes so that the button's picture can go between interior and frame.
 */
#include "buttonctl/FaceSet.h"

#include <QPainter>

namespace lumisk {

namespace {
constexpr double kEdge = 45; // three pixels: corner size and edge thickness
}

void FaceSet::layout(double W, double H)
{
    auto place = [&](Piece piece, double l, double t, double w, double h) { m_rects[int(piece)] = QRectF(l, t, w, h); };
    place(Piece::TopLeft, 0, 0, kEdge, kEdge);
    // At W = 1200 this edge is 1110 wide and ends at 1155, where the corner starts; a W under 90
    // would make the width negative.
    place(Piece::Up, kEdge, 0, W - 2 * kEdge, kEdge);
    place(Piece::TopRight, W - kEdge, 0, kEdge, kEdge);
    place(Piece::Left, 0, kEdge, kEdge, H - 2 * kEdge);
    place(Piece::Inner, kEdge, kEdge, W - 2 * kEdge, H - 2 * kEdge);
    place(Piece::Right, W - kEdge, kEdge, kEdge, H - 2 * kEdge);
    place(Piece::BottomLeft, 0, H - kEdge, kEdge, kEdge);
    place(Piece::Down, kEdge, H - kEdge, W - 2 * kEdge, kEdge);
    place(Piece::BottomRight, W - kEdge, H - kEdge, kEdge, kEdge);
}

void FaceSet::loadStyle(int style)
{
    if (style < 0 || style >= kStyleCount)
        return;
    const Skin& skin = Skin::instance();
    for (int p = 0; p < kPieceCount; ++p) {
        // This also replaces a pressed interior put in through setPicture().
        for (int state = 0; state < kStateCount; ++state)
            m_pictures[p][state] = skin.piece(style, Piece(p), state);
    }
}

void FaceSet::paintPiece(QPainter& painter, const ToPixels& toPixels, Piece piece) const
{
    // kNone would index before the array, so both callers rule it out first.
    const QPixmap& picture = m_pictures[int(piece)][m_shown];
    if (!picture.isNull())
        painter.drawPixmap(toPixels(m_rects[int(piece)]), picture);
}

void FaceSet::paintInterior(QPainter& painter, const ToPixels& toPixels) const
{
    if (m_shown != kNone)
        paintPiece(painter, toPixels, Piece::Inner);
}

void FaceSet::paintFrame(QPainter& painter, const ToPixels& toPixels) const
{
    if (m_shown == kNone)
        return;
    for (int p = 0; p < kPieceCount; ++p) {
        if (Piece(p) != Piece::Inner)
            paintPiece(painter, toPixels, Piece(p));
    }
}

} // namespace lumisk

#pragma once

#include "buttonctl/Skin.h"

#include <QPixmap>
#include <QRect>
#include <QRectF>

#include <array>
#include <functional>

class QPainter;

namespace lumisk {

// The button's face: nine pieces (four corners at their size, four edges stretched along
// their length, the interior both ways) for each of the three face states. All states
// share one geometry; which state is shown decides what is drawn.
class FaceSet {
public:
    static constexpr int kNone = -1;
    // Maps a rectangle in twips to the pixels it covers.
    using ToPixels = std::function<QRect(const QRectF&)>;

    // The pieces' places on a face of W × H twips.
    void layout(double width, double height);
    QRectF rect(Piece piece) const { return m_rects[int(piece)]; }

    // The state shown (0–2), or kNone; any other value hides every piece.
    int shown() const { return m_shown; }
    void show(int state) { m_shown = (state >= 0 && state < kStateCount) ? state : kNone; }
    bool visible(Piece, int state) const { return state == m_shown; }

    const QPixmap& picture(Piece piece, int state) const { return m_pictures[int(piece)][state]; }
    void setPicture(Piece piece, int state, const QPixmap& picture) { m_pictures[int(piece)][state] = picture; }
    // The pictures of one style for every piece and state; a style outside the three
    // changes nothing.
    void loadStyle(int style);

    // The shown state's interior, then (after whatever lies between) its edges and corners.
    void paintInterior(QPainter& painter, const ToPixels& toPixels) const;
    void paintFrame(QPainter& painter, const ToPixels& toPixels) const;

private:
    void paintPiece(QPainter& painter, const ToPixels& toPixels, Piece piece) const;

    std::array<std::array<QPixmap, kStateCount>, kPieceCount> m_pictures;
    std::array<QRectF, kPieceCount> m_rects; // twips
    int m_shown = kNone;
};

} // namespace lumisk

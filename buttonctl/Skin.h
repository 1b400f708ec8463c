#pragma once

#include "buttonctl/Export.h"

#include <QPixmap>

#include <array>

namespace lumisk {

// The nine pieces a face is built from, in the order the face arrays are walked.
enum class Piece { Up, Down, Right, Left, TopLeft, BottomLeft, TopRight, BottomRight, Inner };
inline constexpr int kPieceCount = 9;
inline constexpr int kStateCount = 3; // blue, yellow, white
inline constexpr int kStyleCount = 3; // sky blue, olive green, silver

// The name each piece carries in the control's interface ("up", "左上角", …).
LUMISK_EXPORT const char* pieceName(Piece piece);

// The skin bitmaps shipped as resources, loaded once per process. Missing resources give
// null pixmaps: a face then simply shows the background.
class LUMISK_EXPORT Skin {
public:
    static const Skin& instance();

    // style 0 sky blue ("c"), 1 olive green ("a"), 2 silver ("b"); state 0 blue, 1 yellow, 2 white.
    const QPixmap& piece(int style, Piece piece, int state) const;
    // The pressed interior of a style.
    const QPixmap& whenDown(int style) const;
    const QPixmap& toolbox() const { return m_toolbox; }

private:
    Skin();
    std::array<std::array<std::array<QPixmap, kStateCount>, kPieceCount>, kStyleCount> m_pieces;
    std::array<QPixmap, kStyleCount> m_whenDown;
    QPixmap m_toolbox;
};

} // namespace lumisk

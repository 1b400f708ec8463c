/*
 * Loads every skin bitmap into tables indexed by style, piece and state when Skin::instance is
 * first called, and afterwards only hands out references to them.
 */
#include "buttonctl/Skin.h"

#include <QString>

namespace lumisk {

namespace {
// Resource files use ASCII names for the corner and interior pieces.
const char* const kFileNames[kPieceCount] = {"up", "down", "right", "left", "tl", "bl", "tr", "br", "inner"};
const char* const kNames[kPieceCount] = {"up", "down", "right", "left", "左上角", "左下角", "右上角", "右下角", "内部"};
const char kPrefixes[kStyleCount] = {'c', 'a', 'b'};

QPixmap load(const QString& file) { return QPixmap(QStringLiteral(":/lumisk/skin/") + file + QStringLiteral(".bmp")); }
} // namespace

const char* pieceName(Piece piece) { return kNames[int(piece)]; }

Skin::Skin()
{
    for (int style = 0; style < kStyleCount; ++style) {
        for (int p = 0; p < kPieceCount; ++p) {
            for (int state = 0; state < kStateCount; ++state) {
                // Style 1, piece Up, state 2 gives "aup2", so load opens ":/lumisk/skin/aup2.bmp".
                m_pieces[style][p][state] = load(
                    QStringLiteral("%1%2%3").arg(QChar(kPrefixes[style])).arg(QLatin1String(kFileNames[p])).arg(state));
            }
        }
        m_whenDown[style] = load(QStringLiteral("whendown%1").arg(style));
    }
    m_toolbox = load(QStringLiteral("toolbox"));
}

const Skin& Skin::instance()
{
    // QPixmap needs a running QGuiApplication, so the first call must come after the application
    // object exists.
    static const Skin skin;
    return skin;
}

// The indexes are not checked: callers must keep style and state within 0 to 2, as the control's
// style setter does before it calls.
const QPixmap& Skin::piece(int style, Piece piece, int state) const { return m_pieces[style][int(piece)][state]; }

const QPixmap& Skin::whenDown(int style) const { return m_whenDown[style]; }

} // namespace lumisk

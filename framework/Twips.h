#pragma once

#include <QRect>
#include <QSize>
#include <cmath>

namespace fw {

// Forms and controls are laid out in twips: 15 twips to one device-independent pixel.
// Qt's high-DPI scaling maps device-independent pixels to the screen, so nothing here
// multiplies by the logical dpi again.
constexpr int kTwipsPerPixel = 15;

// A control keeps a drawing surface of its own size (and Qt's styles cache pixmaps of it):
// a damaged extent must not ask for gigabytes. 4096 pixels each way is more than any screen.
constexpr int kMaxControlTwips = 4096 * kTwipsPerPixel;

inline int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

inline QRect twipsToPixels(const QRect& twips)
{
    return QRect(twipsToPixels(twips.x()), twipsToPixels(twips.y()), twipsToPixels(twips.width()),
                 twipsToPixels(twips.height()));
}
inline QSize twipsToPixels(const QSize& twips)
{
    return QSize(twipsToPixels(twips.width()), twipsToPixels(twips.height()));
}

// Hosts store a control's extent in HIMETRIC (1/100 mm); 1440 twips are 2540 HIMETRIC.
inline int himetricToTwips(double himetric) { return static_cast<int>(std::lround(himetric * 1440.0 / 2540.0)); }
inline int twipsToHimetric(double twips) { return static_cast<int>(std::lround(twips * 2540.0 / 1440.0)); }

} // namespace fw

#pragma once

#include <QLocale>
#include <QString>

namespace copravo {

// The texts and values of the status area, built from the numbers the copy
// job reports. A host calls these only for what it actually shows, so the
// job itself never formats a text. Every function takes the locale whose
// decimal separator it uses; the default is the user's.

// Short form of a byte count: "N bytes" below 1024, otherwise KB, MB, GB, TB,
// PB or EB (steps of 1024) with three significant digits, digits that are not
// shown being discarded: 5000 gives "4.88 KB", 2147483647 "1.99 GB". From 1000 of a
// unit on, the next unit shows it: 1024000 gives "0.97 MB", 1048575 "0.99 MB".
QString ShortByteSize(qint64 n, const QLocale& locale = QLocale());

// Above 1024 the exact count as well: "5000byte(4.88 KB)"; otherwise the
// short form alone.
QString FormatByteSize(qint64 n, const QLocale& locale = QLocale());

// position / length with two decimals and a percent sign: "60.64%".
QString PercentText(qint64 position, qint64 sourceLength, const QLocale& locale = QLocale());

// Value of the progress bar, 0 to 100 (capped at 100).
float ProgressValue(qint64 position, qint64 sourceLength);

// "Total " + size.
QString TotalText(qint64 sourceLength, const QLocale& locale = QLocale());
// "At present completes " + size + "(" + percent + ")".
QString ProgressText(qint64 position, qint64 sourceLength, const QLocale& locale = QLocale());
// "speed:" + size + "/s".
QString SpeedText(qint64 bytesPerSecond, const QLocale& locale = QLocale());
// "Packing blank data:" + size.
QString BlankText(qint64 blankBytes, const QLocale& locale = QLocale());
// "Copy " + size + ",Time " + ms + " Millisecond".
QString EndText(qint64 position, qint64 totalTicks, const QLocale& locale = QLocale());
// "Average Speed: " + size + " bps".
QString AverageSpeedText(qint64 bytesPerSecond, const QLocale& locale = QLocale());
// "System Error:" + description.
QString FailureText(const QString& description);

// Colours of the status light, OLE colours (0x00BBGGRR).
inline constexpr quint32 ReadableLightColour = 0x0000FF00u; // green
inline constexpr quint32 DamagedLightColour = 0x000000FFu;  // red

} // namespace copravo

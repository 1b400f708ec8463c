/*
 * Turns byte counts, positions and times into the texts and the bar value of the status area.
 * ShortByteSize() picks a unit and cuts the digits, FormatByteSize() puts the exact count in
 * front, and the size texts below wrap that result in fixed wording. No state is kept between
 * calls.
 */
#include "StatusText.h"

namespace copravo {

QString ShortByteSize(qint64 n, const QLocale& locale)
{
    // Negative counts end here too, so the shifts below see only values from 1024 up.
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" bytes");

    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    // Moves on while n reaches the next unit: 5000 >> 20 is 0, so it stays at KB. The bound of 5
    // also keeps the shift at 60 or less, within 64 bits.
    while (unit < 5 && (n >> (10 * (unit + 2))) != 0)
        ++unit;
    // A whole part of four digits (1000 to 1023 of a unit) would be a fourth significant digit:
    // such a size moves up a unit and shows as 0.97 to 0.99 of it.
    if (unit < 5 && (quint64(n) >> (10 * (unit + 1))) >= 1000)
        ++unit;
    const int shift = 10 * (unit + 1);
    const quint64 whole = quint64(n) >> shift;
    // Three significant digits; what is not shown is cut off, never rounded
    // up, so a size is never shown larger than it is.
    const int decimals = whole < 10 ? 2 : whole < 100 ? 1 : 0;
    int scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // 5000 gives 500000 >> 10 = 488, split below into 4 and 88. The product needs 128 bits because
    // a count in the EB range times 100 exceeds 64.
    const unsigned __int128 scaled = ((unsigned __int128)quint64(n) * scale) >> shift;
    const quint64 intPart = quint64(scaled / scale);
    QString text = QString::number(intPart);
    if (decimals > 0) {
        const quint64 fracPart = quint64(scaled % scale);
        text += locale.decimalPoint();
        // Zero padding keeps the place value: 1080 bytes give 105, shown as 1.05 and not 1.5.
        text += QStringLiteral("%1").arg(fracPart, decimals, 10, QLatin1Char('0'));
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString FormatByteSize(qint64 n, const QLocale& locale)
{
    const QString s = ShortByteSize(n, locale);
    // Exactly 1024 stays in the short form, "1.00 KB".
    if (n > 1024)
        return QString::number(n) + QStringLiteral("byte(") + s + QLatin1Char(')');
    return s;
}

QString PercentText(qint64 position, qint64 sourceLength, const QLocale& locale)
{
    // A zero length gives 0.00%. Nothing is capped here, unlike in ProgressValue(): position 3 of
    // 2 reads 150.00%.
    const double ratio = sourceLength != 0 ? double(position) / double(sourceLength) : 0.0;
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(ratio * 100.0, 'f', 2) + QLatin1Char('%');
}

float ProgressValue(qint64 position, qint64 sourceLength)
{
    if (sourceLength == 0)
        return 0.0f;
    const double v = double(position) * 100.0 / double(sourceLength);
    return v > 100.0 ? 100.0f : float(v);
}

QString TotalText(qint64 sourceLength, const QLocale& locale)
{
    return QStringLiteral("Total ") + FormatByteSize(sourceLength, locale);
}

QString ProgressText(qint64 position, qint64 sourceLength, const QLocale& locale)
{
    return QStringLiteral("At present completes ") + FormatByteSize(position, locale) + QLatin1Char('(')
           + PercentText(position, sourceLength, locale) + QLatin1Char(')');
}

QString SpeedText(qint64 bytesPerSecond, const QLocale& locale)
{
    return QStringLiteral("speed:") + FormatByteSize(bytesPerSecond, locale) + QStringLiteral("/s");
}

QString BlankText(qint64 blankBytes, const QLocale& locale)
{
    return QStringLiteral("Packing blank data:") + FormatByteSize(blankBytes, locale);
}

QString EndText(qint64 position, qint64 totalTicks, const QLocale& locale)
{
    return QStringLiteral("Copy ") + FormatByteSize(position, locale) + QStringLiteral(",Time ")
           + QString::number(totalTicks) + QStringLiteral(" Millisecond");
}

QString AverageSpeedText(qint64 bytesPerSecond, const QLocale& locale)
{
    return QStringLiteral("Average Speed: ") + FormatByteSize(bytesPerSecond, locale) + QStringLiteral(" bps");
}

QString FailureText(const QString& description) { return QStringLiteral("System Error:") + description; }

} // namespace copravo

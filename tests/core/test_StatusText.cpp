/*
 * Checks the exact characters of the size, percentage, speed and report texts, with the locale
 * passed in wherever a number is formatted. The short size is the building block: the full size
 * puts an exact byte count in front of it, and the total, progress, speed and end lines embed that
 * full size. A change in how digits are cut therefore shows up in several tests at once. Sizes are
 * cut, while percentages are rounded.
 */
#include "StatusText.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

#include <limits>

using namespace copravo;

namespace {

// The C locale fixes the period as decimal separator, whatever locale the run was started in.
const QLocale c = QLocale::c();

TEST(StatusText, ShortByteSizeKeepsThreeDigitsAndCutsTheRest)
{
    struct Case {
        qint64 n;
        const char* text;
    };
    // Digits are cut, never rounded up: 1535 / 1024 is 1.499 and gives 1.49, and 10239 / 1024 is
    // 9.999 and gives 9.99, not 10.0.
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1025, "1.00 KB"},
        {1535, "1.49 KB"},
        {5000, "4.88 KB"},
        {10239, "9.99 KB"},
        {10240, "10.0 KB"},
        {20000, "19.5 KB"},
        {102400, "100 KB"},
        {999, "999 bytes"},
        {1000, "1000 bytes"},
        {2147483647, "1.99 GB"},
        {qint64(1) << 31, "2.00 GB"},
        {std::numeric_limits<qint64>::max(), "7.99 EB"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ShortByteSize(k.n, c), QString::fromLatin1(k.text)) << k.n;
}

// At every unit's edges: 999 of it, 1000 (which moves up), the last byte before the next unit
// and the next unit itself.
TEST(StatusText, ShortByteSizeMovesUpAUnitAtAThousandOfIt)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Stops at PB because each round also reads units[k + 1]. The largest value used, 1024 times
    // 2^50, is 2^60 and still fits qint64.
    for (int k = 0; k < 5; ++k) {
        const qint64 unit = qint64(1) << (10 * (k + 1));
        const QString here = QString::fromLatin1(units[k]);
        const QString next = QString::fromLatin1(units[k + 1]);
        SCOPED_TRACE(here.toStdString());
        EXPECT_EQ(ShortByteSize(1000 * unit - 1, c), "999 " + here);
        // 1000 / 1024 is 0.9765, cut to 0.97, so four digits never stand before a unit from KB up.
        EXPECT_EQ(ShortByteSize(1000 * unit, c), "0.97 " + next);
        EXPECT_EQ(ShortByteSize(1023 * unit + unit / 2, c), "0.99 " + next);
        EXPECT_EQ(ShortByteSize(1024 * unit - 1, c), "0.99 " + next);
        EXPECT_EQ(ShortByteSize(1024 * unit, c), "1.00 " + next);
    }
    EXPECT_EQ(ShortByteSize(1023, c), "1023 bytes");
    EXPECT_EQ(ShortByteSize(1024, c), "1.00 KB");
    EXPECT_EQ(ShortByteSize(1047552, c), "0.99 MB");
    EXPECT_EQ(ShortByteSize(1073741823, c), "0.99 GB");
}

TEST(StatusText, FormatByteSizeAddsTheExactCountAbove1024)
{
    EXPECT_EQ(FormatByteSize(0, c), "0 bytes");
    EXPECT_EQ(FormatByteSize(1024, c), "1.00 KB");
    // One byte past 1024 is enough to bring in the exact count, although the short form still
    // reads 1.00 KB.
    EXPECT_EQ(FormatByteSize(1025, c), "1025byte(1.00 KB)");
    EXPECT_EQ(FormatByteSize(5000, c), "5000byte(4.88 KB)");
    EXPECT_EQ(FormatByteSize(24576, c), "24576byte(24.0 KB)");
    EXPECT_EQ(FormatByteSize(2147483647, c), "2147483647byte(1.99 GB)");
}

TEST(StatusText, DecimalSeparatorIsTheLocalesAndNoGroupingAppears)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ShortByteSize(5000, de), "4,88 KB");
    EXPECT_EQ(ShortByteSize(1023, de), "1023 bytes");
    EXPECT_EQ(PercentText(1, 2, de), "50,00%");
    EXPECT_EQ(FormatByteSize(1048575, de), "1048575byte(0,99 MB)");
}

TEST(StatusText, PercentAndProgressValue)
{
    EXPECT_EQ(PercentText(1, 2, c), "50.00%");
    EXPECT_EQ(PercentText(30000, 30000, c), "100.00%");
    EXPECT_EQ(PercentText(0, 30000, c), "0.00%");
    EXPECT_EQ(PercentText(18192, 30000, c), "60.64%");
    EXPECT_FLOAT_EQ(ProgressValue(18192, 30000), 60.64f);
    EXPECT_FLOAT_EQ(ProgressValue(30000, 30000), 100.0f);
    // A source that grew while it was copied goes past its recorded length.
    EXPECT_FLOAT_EQ(ProgressValue(40000, 30000), 100.0f);
    // The quotient is about 99.99907 percent, which rounds up to 100.00 where a size would be cut.
    // Both operands also lie beyond 32 signed bits.
    EXPECT_EQ(PercentText(qint64(1) << 31, (qint64(1) << 31) + 20000, c), "100.00%");
    EXPECT_EQ(PercentText(qint64(1) << 30, qint64(1) << 31, c), "50.00%");
}

TEST(StatusText, ReportTextsJoinWithoutBlanks)
{
    EXPECT_EQ(TotalText(30000, c), "Total 30000byte(29.2 KB)");
    EXPECT_EQ(ProgressText(18192, 30000, c), "At present completes 18192byte(17.7 KB)(60.64%)");
    // A total of zero gives 0.00% instead of a division by zero.
    EXPECT_EQ(ProgressText(0, 0, c), "At present completes 0 bytes(0.00%)");
    EXPECT_EQ(SpeedText(900, c), "speed:900 bytes/s");
    EXPECT_EQ(SpeedText(131072, c), "speed:131072byte(128 KB)/s");
    EXPECT_EQ(BlankText(8192, c), "Packing blank data:8192byte(8.00 KB)");
    EXPECT_EQ(EndText(20000, 1234, c), "Copy 20000byte(19.5 KB),Time 1234 Millisecond");
    EXPECT_EQ(EndText(0, 0, c), "Copy 0 bytes,Time 0 Millisecond");
    EXPECT_EQ(AverageSpeedText(0, c), "Average Speed: 0 bytes bps");
    EXPECT_EQ(FailureText("Disk full"), "System Error:Disk full");
    EXPECT_EQ(ReadableLightColour, 0x0000FF00u);
    EXPECT_EQ(DamagedLightColour, 0x000000FFu);
}

} // namespace

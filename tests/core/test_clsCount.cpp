/*
 * Drives the byte counter with a hand-set millisecond clock, so each speed can be computed
 * exactly. Clear starts a measurement, Count adds bytes and takes the current tick, NewSpeed tells
 * whether more than a second has gone by, and Speed reads the current sample and opens the next
 * one. TotalSpeed keeps measuring from the start. The last tests push counts, ticks and speeds
 * past 64 bits and expect a Failure.
 */
#include "Failure.h"
#include "clsCount.h"

#include <gtest/gtest.h>

#include <limits>

using copravo::clsCount;
using copravo::Failure;

namespace {

// The lambda holds this, so a Meter has to stay where it was made. now is declared first and is
// therefore already 0 when count is initialised.
struct Meter {
    qint64 now = 0;
    clsCount count{[this] { return now; }};
};

TEST(clsCount, FreshInstanceIsAllZero)
{
    Meter m;
    EXPECT_EQ(m.count.TotalSpeed(), 0);
    EXPECT_EQ(m.count.Speed(), 0);
    EXPECT_FALSE(m.count.NewSpeed());
    EXPECT_EQ(m.count.TotalTickCount(), 0);
    EXPECT_EQ(m.count.CountStart(), 0);
    EXPECT_EQ(m.count.CountEnd(), 0);
}

TEST(clsCount, SpeedIsDueOnlyPastOneSecondAndStartsANewSample)
{
    Meter m;
    m.now = 10000;
    m.count.Clear();
    m.now = 10500;
    m.count.Count(65536);
    EXPECT_FALSE(m.count.NewSpeed());
    m.now = 11002;
    m.count.Count(65536);
    EXPECT_TRUE(m.count.NewSpeed());
    // 131072 bytes over 1002 ms is 130810.38 per second, rounded to 130810.
    const qint64 expected = qint64(std::nearbyint(131072 / 1.002));
    EXPECT_EQ(m.count.Speed(), expected);
    // No block since: the same value, no new computation, nothing due.
    EXPECT_EQ(m.count.Speed(), expected);
    EXPECT_FALSE(m.count.NewSpeed());

    // The next sample covers only what came after the reading.
    m.now = 12002;
    m.count.Count(100);
    EXPECT_FALSE(m.count.NewSpeed()) << "exactly 1000 ms is not past";
    m.now = 12003;
    m.count.Count(1);
    EXPECT_TRUE(m.count.NewSpeed());
    // The sample runs from 11002 to 12003: 101 bytes in 1001 ms is 100.9, rounded to 101. The
    // total still spans 2003 ms from Clear.
    EXPECT_EQ(m.count.Speed(), 101);
    EXPECT_EQ(m.count.TotalTickCount(), 2003);
    EXPECT_EQ(m.count.CountEnd(), 131072 + 101);
}

TEST(clsCount, SpeedsRoundHalfToEven)
{
    struct Case {
        qint64 bytes, ticks, speed;
    };
    // The ties are 2.5 to 2, 3.5 to 4 and 1.5 to 2. The thirds, 333.3 and 666.7, round to the
    // nearest.
    for (const Case c :
         {Case{5, 2000, 2}, Case{7, 2000, 4}, Case{3, 2000, 2}, Case{1, 3, 333}, Case{2, 3, 667}, Case{0, 500, 0}}) {
        Meter m;
        m.count.Clear();
        m.now = c.ticks;
        m.count.Count(c.bytes);
        EXPECT_EQ(m.count.TotalSpeed(), c.speed) << c.bytes << " bytes over " << c.ticks;
        EXPECT_EQ(m.count.Speed(), c.speed) << c.bytes << " bytes over " << c.ticks;
    }
}

TEST(clsCount, NoTimePassedGivesZeroNotADivision)
{
    Meter m;
    m.now = 777;
    m.count.Clear();
    m.count.Count(8192);
    m.count.Count(8192);
    EXPECT_EQ(m.count.TotalSpeed(), 0);
    EXPECT_EQ(m.count.Speed(), 0);
    EXPECT_EQ(m.count.TotalTickCount(), 0);
}

TEST(clsCount, CountWithoutArgumentAddsOneAndCountStartSetsBothEnds)
{
    Meter m;
    m.count.Clear();
    m.count.Count();
    EXPECT_EQ(m.count.CountEnd(), 1);
    m.count.SetCountStart(40);
    EXPECT_EQ(m.count.CountStart(), 40);
    EXPECT_EQ(m.count.CountEnd(), 40);
    m.now = 1000;
    m.count.Count(1000);
    EXPECT_EQ(m.count.TotalSpeed(), 1000);
}

TEST(clsCount, CountsPastTwoGibibytesAndFastSpeedsAreNormal)
{
    Meter m;
    m.count.Clear();
    m.now = 1;
    m.count.Count(qint64(3) << 31);
    m.now = 1002;
    m.count.Count(qint64(3) << 31);
    EXPECT_EQ(m.count.CountEnd(), qint64(3) << 32);
    EXPECT_TRUE(m.count.NewSpeed());
    const qint64 expected = qint64(std::nearbyint(double(qint64(3) << 32) / 1.002));
    EXPECT_EQ(m.count.Speed(), expected);
    EXPECT_EQ(m.count.TotalSpeed(), expected);
}

TEST(clsCount, OverflowFailsAndLeavesTheFieldsAlone)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    Meter m;
    m.now = 5;
    m.count.Clear();
    m.count.Count(max - 10);
    m.now = 9;
    EXPECT_THROW(m.count.Count(11), Failure);
    EXPECT_EQ(m.count.CountEnd(), max - 10);
    // The successful Count was taken at tick 5, the same as Clear. Had the failed one stored its
    // tick 9, this would be 4.
    EXPECT_EQ(m.count.TotalTickCount(), 0) << "the tick of a failed Count is not taken";

    // A tick difference beyond 64 bits (only an injected clock can do that).
    Meter wide;
    // From the minimum to 1 is 2^63 + 1 ticks, more than qint64 holds.
    wide.now = std::numeric_limits<qint64>::min();
    wide.count.Clear();
    wide.now = 1;
    wide.count.Count(1);
    EXPECT_THROW(wide.count.TotalTickCount(), Failure);
    EXPECT_THROW(wide.count.Speed(), Failure);

    // A speed beyond 64 bits (a huge count in one millisecond).
    Meter fast;
    fast.count.Clear();
    fast.now = 1;
    fast.count.Count(max);
    EXPECT_THROW(fast.count.TotalSpeed(), Failure);
    EXPECT_THROW(fast.count.Speed(), Failure);
}

TEST(clsCount, NewSpeedGuardsItsSum)
{
    Meter m;
    // Only 500 ms remain below the maximum, so adding the one-second wait to the start would
    // overflow.
    m.now = std::numeric_limits<qint64>::max() - 500;
    m.count.Clear();
    EXPECT_THROW((void)m.count.NewSpeed(), Failure);
}

} // namespace

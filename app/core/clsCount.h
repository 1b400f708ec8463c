#pragma once

#include <QtGlobal>

#include <functional>

namespace copravo {

// A monotonic millisecond clock. Injectable so that tests can set the exact
// ticks of the edge cases.
using TickClock = std::function<qint64()>;

// Milliseconds of a monotonic clock (never jumps with the wall clock, never
// wraps within a lifetime).
qint64 monotonicTicks();

// Transfer-rate meter: bytes moved, the time they took and the speeds.
// Speeds are bytes per second, measured up to the last reported block; no
// speed reading looks at the clock. Every sum and difference is checked:
// an overflow throws Failure and leaves the field it would have changed as
// it was.
class clsCount {
public:
    explicit clsCount(TickClock clock = monotonicTicks);

    qint64 CountStart() const { return m_startBytes; }
    qint64 CountEnd() const { return m_endBytes; }
    // Average bytes per second since Clear(); 0 when no time has passed.
    qint64 TotalSpeed() const;
    // Milliseconds from Clear() to the last reported block.
    qint64 TotalTickCount() const;

    void Clear();
    void SetCountStart(qint64 lStart);
    // Reports lCount more bytes and takes the time of this report.
    void Count(qint64 lCount = 1);
    // Current bytes per second since the previous reading; starts a new sample.
    qint64 Speed();
    // True once the last report came more than 1000 ms after the last Speed().
    bool NewSpeed() const;

private:
    TickClock m_clock;
    qint64 m_startBytes = 0;
    qint64 m_endBytes = 0;
    qint64 m_sampleBytes = 0;
    qint64 m_lastSpeed = 0;
    qint64 m_startTick = 0;
    qint64 m_lastTick = 0;
    qint64 m_sampleTick = 0;
};

} // namespace copravo

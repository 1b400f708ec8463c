/*
 * Computes transfer speeds from stored byte counts and ticks. Clear() sets the starting point,
 * Count() adds bytes and stamps the time, and the readings work on those fields alone. Clear()
 * also zeroes the byte counts, so SetCountStart() has to come after it. Speed() moves its sample
 * forward; TotalSpeed() changes nothing.
 */
#include "clsCount.h"

#include "Failure.h"

#include <chrono>
#include <cmath>

namespace copravo {

qint64 monotonicTicks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// bytes / (ticks / 1000), rounded to the nearest integer, a tie to the even one.
qint64 bytesPerSecond(qint64 bytes, qint64 ticks)
{
    // A tie: 5 bytes in 2000 ms are 2.5, which gives 2.
    const double speed = std::nearbyint(double(bytes) / (double(ticks) / 1000.0));
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!(speed >= -9223372036854775808.0 && speed < 9223372036854775808.0))
        throw Failure(overflowDescription());
    return qint64(speed);
}

} // namespace

clsCount::clsCount(TickClock clock) : m_clock(std::move(clock)) {}

qint64 clsCount::TotalSpeed() const
{
    if (m_lastTick == m_startTick)
        return 0;
    const qint64 bytes = checkedSub(m_endBytes, m_startBytes);
    const qint64 ticks = checkedSub(m_lastTick, m_startTick);
    return bytesPerSecond(bytes, ticks);
}

qint64 clsCount::TotalTickCount() const { return checkedSub(m_lastTick, m_startTick); }

void clsCount::Clear()
{
    m_startBytes = m_endBytes = m_sampleBytes = m_lastSpeed = 0;
    m_startTick = m_lastTick = m_sampleTick = m_clock();
}

void clsCount::SetCountStart(qint64 lStart) { m_startBytes = m_endBytes = lStart; }

void clsCount::Count(qint64 lCount)
{
    // The sum comes first, so an overflow leaves the last tick unchanged as well.
    m_endBytes = checkedAdd(m_endBytes, lCount);
    m_lastTick = m_clock();
}

qint64 clsCount::Speed()
{
    // No newer tick means a zero interval to divide by, so the previous speed is repeated.
    if (m_sampleTick == m_lastTick)
        return m_lastSpeed;
    const qint64 bytes = checkedSub(m_endBytes, m_sampleBytes);
    const qint64 ticks = checkedSub(m_lastTick, m_sampleTick);
    const qint64 speed = bytesPerSecond(bytes, ticks);
    m_lastSpeed = speed;
    m_sampleTick = m_lastTick;
    m_sampleBytes = m_endBytes;
    return speed;
}

// Exactly 1000 ms is not enough; 1001 is.
bool clsCount::NewSpeed() const { return m_lastTick > checkedAdd(m_sampleTick, 1000); }

} // namespace copravo

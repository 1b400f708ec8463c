#pragma once

#include "clsCount.h"

#include <utility>

namespace copravo {

// Times a host's display turns: due() is true when mustShow is true or when
// `intervalMs` have passed since the last turn it allowed.
class DisplayThrottle {
public:
    explicit DisplayThrottle(qint64 intervalMs = 16, TickClock clock = monotonicTicks)
        : m_interval(intervalMs), m_clock(std::move(clock))
    {}

    bool due(bool mustShow)
    {
        const qint64 now = m_clock();
        if (!mustShow && m_started && now - m_last < m_interval)
            return false;
        m_started = true;
        m_last = now;
        return true;
    }

    // Forget the last turn, e.g. at the start of a new job.
    void reset() { m_started = false; }

private:
    qint64 m_interval;
    TickClock m_clock;
    qint64 m_last = 0;
    bool m_started = false;
};

} // namespace copravo

/*
 * Bounds how long a call may keep failing with EINTR: both loops hand each such failure to an
 * InterruptedCalls, and once it refuses, that EINTR becomes the result.
 */
#include "IoResult.h"

#include <chrono>

namespace copravo {

namespace {

qint64 nowMs()
{
    // Steady, so a change of the system time cannot stretch or cut the retry window.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool InterruptedCalls::retry()
{
    const qint64 now = nowMs();
    // After progressed() the next interruption lands here again, restarting the time window too.
    if (m_count++ == 0)
        m_firstMs = now;
    // The 301st interruption in a row is refused, however quickly it came.
    if (m_count > InterruptedRetries || now - m_firstMs > InterruptedRetryMs)
        return false;
    return !(m_giveUp && m_giveUp());
}

IoResult retryInterrupted(const std::function<IoResult()>& call, const GiveUpCheck& giveUp)
{
    InterruptedCalls interrupted(giveUp);
    for (;;) {
        const IoResult r = call();
        if (r.error != EINTR || !interrupted.retry())
            return r;
    }
}

IoResult writeWhole(const std::function<IoResult(const char*, qint64)>& write, const char* data, qint64 size,
                    const GiveUpCheck& giveUp)
{
    InterruptedCalls interrupted(giveUp);
    qint64 done = 0;
    // A size of 0 succeeds without calling write.
    while (done < size) {
        const IoResult r = write(data + done, size - done);
        if (!r.ok()) {
            if (r.error == EINTR && interrupted.retry())
                continue;
            return {done, r.error};
        }
        if (r.value <= 0)
            return {done, ENOSPC};
        done += r.value;
        interrupted.progressed();
    }
    return {done, 0};
}

} // namespace copravo

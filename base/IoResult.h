#pragma once

#include <QtGlobal>

#include <cerrno>
#include <functional>

namespace copravo {

// Result of one system call: a value (a handle, a count, a length, a
// position) or the system's error number. No exception: the caller decides
// what an error means (a damaged block or a failure).
struct IoResult {
    qint64 value = 0;
    int error = 0; // errno; 0 when the call succeeded

    bool ok() const { return error == 0; }
};

// A system call's return value as an IoResult: negative means errno.
inline IoResult fromCall(qint64 value)
{
    if (value < 0)
        return {0, errno};
    return {value, 0};
}

// Asked after each interrupted call (EINTR), before it is tried again; true
// gives up at once (a stop or a close request). Interrupted calls are retried
// at most InterruptedRetries times in a row, and for at most about a second:
// a medium that answers nothing but EINTR ends the call with that error
// instead of hanging the job.
using GiveUpCheck = std::function<bool()>;
inline constexpr int InterruptedRetries = 300;
inline constexpr qint64 InterruptedRetryMs = 1000;

// Counts the interrupted calls of one operation in a row.
class InterruptedCalls {
public:
    explicit InterruptedCalls(const GiveUpCheck& giveUp) : m_giveUp(giveUp) {}

    // After an EINTR: true when the call may be tried again.
    bool retry();
    // A call moved bytes: the count starts again.
    void progressed() { m_count = 0; }

private:
    const GiveUpCheck& m_giveUp;
    int m_count = 0;
    qint64 m_firstMs = 0;
};

// Any single call (an open, one read of a small file) under those limits:
// repeated while it fails with EINTR.
IoResult retryInterrupted(const std::function<IoResult()>& call, const GiveUpCheck& giveUp = {});

// One whole write through `write`, a single call that may move fewer bytes
// than asked: repeated until every byte is written or an error. value: bytes
// written; a call that writes nothing is reported as ENOSPC (a full disk that
// does not say so would loop forever).
IoResult writeWhole(const std::function<IoResult(const char* data, qint64 size)>& write, const char* data, qint64 size,
                    const GiveUpCheck& giveUp = {});

} // namespace copravo

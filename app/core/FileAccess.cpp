#include "FileAccess.h"

#include <cerrno>

#include <chrono>

namespace copravo {

bool isMediaError(int error)
{
    switch (error) {
    case EIO:
#ifdef ENODATA
    case ENODATA:
#endif
        // How the block layer hands on a sector the drive could not read: a
        // medium error or failed checksum (EILSEQ, EBADMSG), a command that
        // timed out (ETIMEDOUT), a target or transport error (EREMOTEIO).
#ifdef EILSEQ
    case EILSEQ:
#endif
#ifdef EBADMSG
    case EBADMSG:
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT:
#endif
#ifdef EREMOTEIO
    case EREMOTEIO:
#endif
        return true;
    default:
        return false;
    }
}

namespace {

// Counts the interrupted calls of one block in a row.
class InterruptedCalls {
public:
    explicit InterruptedCalls(const GiveUpCheck& giveUp) : m_giveUp(giveUp) {}

    // After an EINTR: true when the call may be tried again.
    bool retry()
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point now = Clock::now();
        if (m_count++ == 0)
            m_first = now;
        if (m_count > InterruptedRetries || now - m_first > std::chrono::milliseconds(InterruptedRetryMs))
            return false;
        return !(m_giveUp && m_giveUp());
    }
    void progressed() { m_count = 0; }

private:
    const GiveUpCheck& m_giveUp;
    int m_count = 0;
    std::chrono::steady_clock::time_point m_first;
};

} // namespace

IoResult retryInterrupted(const std::function<IoResult()>& call, const GiveUpCheck& giveUp)
{
    InterruptedCalls interrupted(giveUp);
    for (;;) {
        const IoResult r = call();
        if (r.error != EINTR || !interrupted.retry())
            return r;
    }
}

IoResult readBlock(FileAccess& files, FileAccess::Handle h, char* buffer, qint64 size, const GiveUpCheck& giveUp)
{
    InterruptedCalls interrupted(giveUp);
    // A short count is normal for FUSE, network filesystems and signals;
    // only the end of the file or an error ends a block early.
    qint64 got = 0;
    while (got < size) {
        const IoResult r = files.Read(h, buffer + got, size - got);
        if (!r.ok()) {
            if (r.error == EINTR && interrupted.retry())
                continue;
            return {got, r.error};
        }
        if (r.value <= 0)
            break;
        got += r.value;
        interrupted.progressed();
    }
    return {got, 0};
}

IoResult writeBlock(FileAccess& files, FileAccess::Handle h, const char* buffer, qint64 size, const GiveUpCheck& giveUp)
{
    InterruptedCalls interrupted(giveUp);
    qint64 done = 0;
    while (done < size) {
        const IoResult r = files.Write(h, buffer + done, size - done);
        if (!r.ok()) {
            if (r.error == EINTR && interrupted.retry())
                continue;
            return {done, r.error};
        }
        if (r.value <= 0)
            return {done, ENOSPC}; // a write that moves nothing would loop forever
        done += r.value;
        interrupted.progressed();
    }
    return {done, 0};
}

} // namespace copravo

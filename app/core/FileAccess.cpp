#include "FileAccess.h"

#include <cerrno>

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
    return writeWhole([&files, h](const char* data, qint64 n) { return files.Write(h, data, n); }, buffer, size,
                      giveUp);
}

} // namespace copravo

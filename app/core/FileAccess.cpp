#include "FileAccess.h"

#include <cerrno>


namespace copravo {

bool isMediaError(int error)
{
#ifdef ENODATA
    if (error == ENODATA)
        return true;
#endif
    return error == EIO;
}

IoResult readBlock(FileAccess &files, FileAccess::Handle h, char *buffer, qint64 size)
{
    // A short count is normal for FUSE, network filesystems and signals;
    // only the end of the file or an error ends a block early.
    qint64 got = 0;
    while (got < size) {
        const IoResult r = files.Read(h, buffer + got, size - got);
        if (!r.ok()) {
            if (r.error == EINTR)
                continue;
            return {got, r.error};
        }
        if (r.value <= 0)
            break;
        got += r.value;
    }
    return {got, 0};
}

IoResult writeBlock(FileAccess &files, FileAccess::Handle h, const char *buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const IoResult r = files.Write(h, buffer + done, size - done);
        if (!r.ok()) {
            if (r.error == EINTR)
                continue;
            return {done, r.error};
        }
        if (r.value <= 0)
            return {done, ENOSPC}; // a write that moves nothing would loop forever
        done += r.value;
    }
    return {done, 0};
}

} // namespace copravo

#pragma once

// Shared by the POSIX implementations of the file access only.

#include "FileAccess.h"

#include <cerrno>

#include <sys/stat.h>

namespace copravo {

// A system call's return value as an IoResult: negative means errno.
inline IoResult fromCall(qint64 value)
{
    if (value < 0)
        return {0, errno};
    return {value, 0};
}

// What the rescue and the copy tell apart among the files a stat() finds.
inline PathKind pathKindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::RegularFile;
    if (S_ISBLK(mode))
        return PathKind::BlockDevice;
    return PathKind::Other;
}

} // namespace copravo

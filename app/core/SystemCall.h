#pragma once

// Shared by the POSIX implementations of the file access only.

#include "FileAccess.h"

#include <cerrno>

namespace copravo {

// A system call's return value as an IoResult: negative means errno.
inline IoResult fromCall(qint64 value)
{
    if (value < 0)
        return {0, errno};
    return {value, 0};
}

} // namespace copravo

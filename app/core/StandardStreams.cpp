/*
 * Plugs closed standard descriptors with /dev/null and matches a file against the output streams
 * by device and inode.
 */
#include "StandardStreams.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo {

bool ensureStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means closed; after any other fcntl error the descriptor is left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one, as those below are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0)
            return false;
        if (opened != fd) {
            // The extra descriptor is closed whether or not dup2 worked, so neither path leaks it.
            const bool moved = ::dup2(opened, fd) == fd;
            ::close(opened);
            if (!moved)
                return false;
        }
    }
    return true;
}

int standardStreamOf(std::uint64_t device, std::uint64_t inode)
{
    // Descriptor 0 is not compared, so returning 0 can only mean no match.
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && std::uint64_t(st.st_dev) == device && std::uint64_t(st.st_ino) == inode)
            return fd;
    }
    return 0;
}

} // namespace copravo

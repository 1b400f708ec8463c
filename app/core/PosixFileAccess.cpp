// The system's own file access on POSIX systems. A Windows build puts its
// own file beside this one (CreateFileW and friends) and changes nothing else.

#include "FileAccess.h"
#include "StandardStreams.h"
#include "SystemCall.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo {

namespace {

class PosixFileAccess final : public FileAccess {
public:
    IoResult Kind(const QByteArray& path, PathKind& kind) override
    {
        struct stat st;
        if (::stat(path.constData(), &st) != 0) {
            if (errno == ENOENT) {
                kind = ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode) ? PathKind::BrokenLink
                                                                                  : PathKind::Missing;
                return {};
            }
            return {0, errno};
        }
        kind = pathKindOf(st.st_mode);
        return {};
    }

    IoResult Identify(Handle h, FileIdentity& identity) override
    {
        struct stat st;
        if (::fstat(h, &st) != 0)
            return {0, errno};
        identity.device = quint64(st.st_dev);
        identity.inode = quint64(st.st_ino);
        identity.kind = pathKindOf(st.st_mode);
        return {};
    }

    IoResult FileLength(const QByteArray& path) override
    {
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            return {0, errno};
        if (S_ISREG(st.st_mode))
            return {qint64(st.st_size), 0};
        if (S_ISDIR(st.st_mode))
            return {0, EISDIR};
        // A device tells its size only when asked where its end is. Non-blocking,
        // so that a pipe cannot hang the probe; it then fails on the seek.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {0, errno};
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const int error = end < 0 ? errno : 0;
        ::close(fd);
        if (error != 0)
            return {0, error};
        return {qint64(end), 0};
    }

    IoResult OpenRead(const QByteArray& path) override
    {
        // O_NONBLOCK only for the open itself: a FIFO would otherwise wait
        // for a writer before the job could see what it is and refuse it.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return {0, errno};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            const int error = errno;
            ::close(fd);
            return {0, error};
        }
        return {fd, 0};
    }

    IoResult Create(const QByteArray& path) override
    {
        // O_EXCL: never cut a file that appeared since it was looked up.
        return fromCall(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    }

    IoResult OpenWrite(const QByteArray& path) override
    {
        return fromCall(::open(path.constData(), O_WRONLY | O_CLOEXEC));
    }

    IoResult SeekStart(Handle h, qint64 offset) override { return fromCall(::lseek(h, off_t(offset), SEEK_SET)); }

    IoResult SeekEnd(Handle h) override { return fromCall(::lseek(h, 0, SEEK_END)); }

    IoResult Read(Handle h, char* buffer, qint64 size) override { return fromCall(::read(h, buffer, size_t(size))); }

    IoResult Write(Handle h, const char* buffer, qint64 size) override
    {
        return fromCall(::write(h, buffer, size_t(size)));
    }

    IoResult WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset) override
    {
        return fromCall(::pwrite(h, buffer, size_t(size), off_t(offset)));
    }

    IoResult Lock(Handle h) override
    {
        // flock belongs to the open file description: a second job in the
        // same process is refused as well, the lock goes with the handle's
        // close, and the rescue's lock on its destination is the same kind
        // (flock and fcntl locks do not see each other on Linux).
        const IoResult r = retryInterrupted([h] { return fromCall(::flock(h, LOCK_EX | LOCK_NB)); });
        return r.ok() ? IoResult{} : r;
    }

    int StandardStream(Handle h) override
    {
        struct stat st;
        if (::fstat(h, &st) != 0)
            return 0;
        return standardStreamOf(quint64(st.st_dev), quint64(st.st_ino));
    }

    IoResult Flush(Handle h) override { return fromCall(::fsync(h)); }

    IoResult Close(Handle h) override
    {
        // Linux releases the descriptor even when close reports EINTR;
        // retrying could close a descriptor opened meanwhile.
        if (::close(h) != 0 && errno != EINTR)
            return {0, errno};
        return {};
    }
};

} // namespace

FileAccess& systemFileAccess()
{
    static PosixFileAccess files;
    return files;
}

} // namespace copravo

// Names and handles: the calls of the plain copy, and the rescue's look-ups
// before it opens anything.

#include "PosixFileAccess.h"
#include "StandardStreams.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace copravo {

namespace {

FileIdentity identityOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), pathKindOf(st.st_mode)};
}

} // namespace

int retryingOpen(const char* path, int flags, mode_t mode)
{
    const IoResult r = retryInterrupted([&] { return fromCall(::open(path, flags, mode)); });
    if (!r.ok())
        errno = r.error;
    return r.ok() ? int(r.value) : -1;
}

IoResult PosixFileAccess::Kind(const QByteArray& path, PathKind& kind)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT) {
            kind =
                ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode) ? PathKind::BrokenLink : PathKind::Missing;
            return {};
        }
        return {0, errno};
    }
    kind = pathKindOf(st.st_mode);
    return {};
}

IoResult PosixFileAccess::IdentifyPath(const QByteArray& path, FileIdentity& identity)
{
    identity = FileIdentity{};
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT) {
            identity.kind = PathKind::Missing;
            return {};
        }
        return {0, errno};
    }
    identity = identityOf(st);
    return {};
}

IoResult PosixFileAccess::FileLength(const QByteArray& path)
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

IoResult PosixFileAccess::SectorSize(const QByteArray& path)
{
    const int fd = retryingOpen(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {0, errno};
    int size = 0;
    const int rc = ::ioctl(fd, BLKSSZGET, &size);
    const int error = rc != 0 ? errno : 0;
    ::close(fd);
    if (error != 0)
        return {0, error};
    return {size, 0};
}

int PosixFileAccess::PathStandardStream(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return 0;
    return standardStreamOf(quint64(st.st_dev), quint64(st.st_ino));
}

IoResult PosixFileAccess::OpenRead(const QByteArray& path)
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

IoResult PosixFileAccess::OpenReadDirect(const QByteArray& path)
{
    return fromCall(retryingOpen(path.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC));
}

IoResult PosixFileAccess::Create(const QByteArray& path)
{
    // O_EXCL: never cut a file that appeared since it was looked up.
    return fromCall(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

IoResult PosixFileAccess::OpenWrite(const QByteArray& path)
{
    return fromCall(::open(path.constData(), O_WRONLY | O_CLOEXEC));
}

IoResult PosixFileAccess::Identify(Handle h, FileIdentity& identity)
{
    struct stat st;
    if (::fstat(h, &st) != 0)
        return {0, errno};
    identity = identityOf(st);
    return {};
}

IoResult PosixFileAccess::SeekStart(Handle h, qint64 offset) { return fromCall(::lseek(h, off_t(offset), SEEK_SET)); }

IoResult PosixFileAccess::SeekEnd(Handle h) { return fromCall(::lseek(h, 0, SEEK_END)); }

IoResult PosixFileAccess::Read(Handle h, char* buffer, qint64 size)
{
    return fromCall(::read(h, buffer, size_t(size)));
}

IoResult PosixFileAccess::Write(Handle h, const char* buffer, qint64 size)
{
    return fromCall(::write(h, buffer, size_t(size)));
}

IoResult PosixFileAccess::WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset)
{
    return fromCall(::pwrite(h, buffer, size_t(size), off_t(offset)));
}

IoResult PosixFileAccess::Lock(Handle h)
{
    // flock belongs to the open file description: a second job in the
    // same process is refused as well, the lock goes with the handle's
    // close, and the rescue's lock on its destination is the same kind
    // (flock and fcntl locks do not see each other on Linux).
    const IoResult r = retryInterrupted([h] { return fromCall(::flock(h, LOCK_EX | LOCK_NB)); });
    return r.ok() ? IoResult{} : r;
}

int PosixFileAccess::StandardStream(Handle h)
{
    struct stat st;
    if (::fstat(h, &st) != 0)
        return 0;
    return standardStreamOf(quint64(st.st_dev), quint64(st.st_ino));
}

IoResult PosixFileAccess::Flush(Handle h) { return fromCall(::fsync(h)); }

IoResult PosixFileAccess::Close(Handle h)
{
    // Linux releases the descriptor even when close reports EINTR;
    // retrying could close a descriptor opened meanwhile.
    if (::close(h) != 0 && errno != EINTR)
        return {0, errno};
    return {};
}

FileAccess& systemFileAccess()
{
    static PosixFileAccess files;
    return files;
}

} // namespace copravo

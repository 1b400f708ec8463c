// Whole files on POSIX systems: the map's reading, its hold across its
// replacements, and the folder and the links it lives by. The replacement's
// own steps are the same as every other atomic writer's (base/AtomicFile.h).

#include "AtomicFile.h"
#include "PosixFileAccess.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace copravo {

namespace {

bool noLocksHere(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF;
}

// The name leads to the file open as `fd`, or to nothing where `fd` is -1.
bool stillHeld(const QByteArray& path, int fd)
{
    struct stat named;
    if (::stat(path.constData(), &named) != 0)
        return fd < 0 && errno == ENOENT;
    struct stat open;
    return fd >= 0 && ::fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

IoResult PosixFileAccess::CheckFolder(const QByteArray& path)
{
    const QByteArray folder = atomicfile::folderOf(path);
    struct stat st;
    if (::stat(folder.constData(), &st) != 0)
        return {0, errno};
    if (!S_ISDIR(st.st_mode))
        return {0, ENOTDIR};
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return {0, errno};
    return {};
}

IoResult PosixFileAccess::ResolveLinks(const QByteArray& path, QByteArray& target)
{
    return atomicfile::resolveLinks(path, target);
}

IoResult PosixFileAccess::ReadFileInPieces(const QByteArray& path, qint64 limit,
                                           const std::function<void(const char*, qint64)>& piece)
{
    const int fd = retryingOpen(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {0, errno};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > limit)
        return {0, EFBIG};
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    qint64 total = 0;
    for (;;) {
        const IoResult r = retryInterrupted([&] { return fromCall(::read(fd, buffer.get(), 1 << 16)); });
        if (!r.ok())
            return {0, r.error};
        const qint64 n = r.value;
        if (n == 0)
            break;
        total += n;
        if (total > limit)
            return {0, EFBIG};
        piece(buffer.get(), n);
    }
    return {total, 0};
}

IoResult PosixFileAccess::ReplaceFileFrom(const QByteArray& path, const ContentWriter& content)
{
    atomicfile::NewVersion file(path);
    content([&file](const QByteArray& piece) { return file.write(piece); });
    file.flush();
    // A held file stays held in its new version: the new one is locked
    // before its name is taken, and only while the name still leads to
    // what this process holds (or, held while missing, to nothing).
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto held = m_held.find(path);
    int keep = -1;
    bool unlockable = false;
    IoResult r{0, file.error()};
    if (r.ok() && held != m_held.end()) {
        if (!stillHeld(path, held->second))
            r = {0, EWOULDBLOCK};
        else if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0) {
            if (noLocksHere(errno))
                unlockable = true; // the next version is kept without a lock
            else
                r = {0, errno};
        } else if ((keep = ::dup(file.handle())) < 0)
            r = {0, errno};
    }
    if (r.ok() && !file.commit())
        r = {0, file.error()};
    if (!r.ok()) {
        if (keep >= 0)
            ::close(keep);
        return r;
    }
    if (held != m_held.end()) {
        if (held->second >= 0)
            ::close(held->second);
        if (unlockable)
            m_held.erase(held);
        else
            held->second = keep;
    }
    return {};
}

IoResult PosixFileAccess::HoldFile(const QByteArray& path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_held.count(path) != 0)
        return {0, EWOULDBLOCK};
    // Another job may replace the file between the open and the lock:
    // then the new version is the one to hold.
    for (int tries = 0; tries < 100; ++tries) {
        // Read and write where allowed: NFS grants an exclusive lock
        // only on a file open for writing.
        int fd = retryingOpen(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
            fd = retryingOpen(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                return {0, errno};
            m_held[path] = -1; // the first ReplaceFileFrom creates it, held
            return {};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (noLocksHere(error))
                return {}; // no locks on this filesystem: as before locks existed
            return {0, error};
        }
        if (stillHeld(path, fd)) {
            m_held[path] = fd;
            return {};
        }
        ::close(fd);
    }
    return {0, EWOULDBLOCK};
}

void PosixFileAccess::ReleaseFile(const QByteArray& path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto held = m_held.find(path);
    if (held == m_held.end())
        return;
    if (held->second >= 0)
        ::close(held->second);
    m_held.erase(held);
}

void PosixFileAccess::RemoveTemporaries(const QByteArray& path) { atomicfile::removeLeftovers(path); }

IoResult PosixFileAccess::RemoveFile(const QByteArray& path, quint64 device, quint64 inode)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return {0, errno};
    if (quint64(st.st_dev) != device || quint64(st.st_ino) != inode)
        return {0, ESTALE}; // the name leads elsewhere now: not ours to remove
    return fromCall(::unlink(path.constData()));
}

} // namespace copravo

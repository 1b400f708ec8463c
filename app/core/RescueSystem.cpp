// The rescue's system calls beyond FileAccess (POSIX).

#include "FileAccess.h"
#include "StandardStreams.h"
#include "SystemCall.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo {

namespace {

// Works on the text alone and never touches the filesystem: "maps/a.map" gives "maps", "a.map"
// gives "." and "/a.map" gives "/", so the result can always be opened as a folder.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

mode_t currentUmask()
{
    // The mask can only be read by setting it, so it is set to 0 and put back at once. The static
    // keeps that brief change of process-wide state to one time; later calls return the remembered
    // value.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// Interrupted calls are retried as FileAccess retries them (FileAccess.h).
int retryingOpen(const char* path, int flags, mode_t mode = 0)
{
    const IoResult r = retryInterrupted([&] { return fromCall(::open(path, flags, mode)); });
    // Callers look at errno after a -1, so the error carried in the result is put back there.
    if (!r.ok())
        errno = r.error;
    return r.ok() ? int(r.value) : -1;
}

IoResult writeAll(int fd, const char* data, qint64 size) { return writeBlock(systemFileAccess(), fd, data, size); }

// Replacing and holding work together here. HoldFile locks a file and records its descriptor in
// m_held; ReplaceFileFrom moves that lock to each new version it renames into place; ReleaseFile
// closes the descriptor and so ends the lock. These three take m_mutex around m_held, while the
// other methods keep no state between calls. Errors come back as errno values in the IoResult.
class PosixRescueSystem final : public RescueSystem {
public:
    IoResult Identify(const QByteArray& path, FileIdentity& identity) override
    {
        identity = FileIdentity{};
        struct stat st;
        // stat follows links, so the identity is that of the file a link leads to.
        if (::stat(path.constData(), &st) != 0) {
            // A missing path is an answer and not a failure: the result is ok and the kind says
            // Missing.
            if (errno == ENOENT) {
                identity.kind = PathKind::Missing;
                return {};
            }
            return {0, errno};
        }
        identity.device = quint64(st.st_dev);
        identity.inode = quint64(st.st_ino);
        identity.kind = pathKindOf(st.st_mode);
        return {};
    }

    IoResult OpenReadDirect(const QByteArray& path) override
    {
        // O_DIRECT goes past the page cache, which ties reads to aligned buffers, offsets and
        // sizes. The descriptor is the result's value and the caller's to close.
        return fromCall(retryingOpen(path.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC));
    }

    IoResult SectorSize(const QByteArray& path) override
    {
        // O_NONBLOCK keeps the open from waiting, as it would on a FIFO without a writer.
        const int fd = retryingOpen(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {0, errno};
        int size = 0;
        const int rc = ::ioctl(fd, BLKSSZGET, &size);
        // Saved before the close, which may overwrite errno.
        const int error = rc != 0 ? errno : 0;
        ::close(fd);
        if (error != 0)
            return {0, error};
        return {size, 0};
    }

    IoResult ReadFileInPieces(const QByteArray& path, qint64 limit,
                              const std::function<void(const char*, qint64)>& piece) override
    {
        const int fd = retryingOpen(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {0, errno};
        // Closes the descriptor on every way out, also when piece throws.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st;
        // Spares reading a file already known to be too large. The size can be 0 for a device or
        // pipe, and a file can grow, so the loop counts as well.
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
            // Checked before the piece is handed on. With a limit of 100000, a first read of 65536
            // bytes is delivered; a second of 65536 makes 131072 and ends in EFBIG, so the caller
            // may already have taken in pieces when an error comes.
            if (total > limit)
                return {0, EFBIG};
            piece(buffer.get(), n);
        }
        return {total, 0};
    }

    IoResult ReadFile(const QByteArray& path, qint64 limit, QByteArray& content) override
    {
        // Empty if the file cannot be opened; after a failure further on it may hold part of the
        // file, so it counts only when the result is ok.
        content.clear();
        const int fd = retryingOpen(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {0, errno};
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > limit) {
            ::close(fd);
            return {0, EFBIG};
        }
        char buffer[65536];
        for (;;) {
            const IoResult r = retryInterrupted([&] { return fromCall(::read(fd, buffer, sizeof buffer)); });
            if (!r.ok()) {
                ::close(fd);
                return {0, r.error};
            }
            const qint64 n = r.value;
            if (n == 0)
                break;
            content.append(buffer, n);
            if (content.size() > limit) {
                ::close(fd);
                return {0, EFBIG};
            }
        }
        ::close(fd);
        return {content.size(), 0};
    }

    IoResult CheckFolder(const QByteArray& path) override
    {
        const QByteArray folder = folderOf(path);
        struct stat st;
        if (::stat(folder.constData(), &st) != 0)
            return {0, errno};
        if (!S_ISDIR(st.st_mode))
            return {0, ENOTDIR};
        // Making or renaming an entry needs both write and search permission on the folder.
        if (::access(folder.constData(), W_OK | X_OK) != 0)
            return {0, errno};
        return {};
    }

    IoResult ReplaceFile(const QByteArray& path, const QByteArray& content) override
    {
        return ReplaceFileFrom(path, [&content](const auto& sink) { sink(content); });
    }

    // The new content is written and synced under a temporary name, then renamed over the old
    // file, so a reader of the path sees either the old version or the new one. A failure up to
    // and including the rename removes the temporary file and leaves the old version in place.
    IoResult ReplaceFileFrom(const QByteArray& path, const ContentWriter& content) override
    {
        const QByteArray folder = folderOf(path);
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
        // Same folder, so the rename cannot cross filesystems; a new file
        // of a name nobody could foresee (O_EXCL), so that no link planted in
        // a shared folder redirects the write.
        QByteArray temp = (slash < 0 ? QByteArray() : path.left(slash + 1)) + '.' + name + ".XXXXXX";
        // Fills in the six X in place, so temp is the real name from here on. The file starts with
        // mode 0600 and then gets 0644 less the umask: 027 gives 0640.
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return {0, errno};
        ::fchmod(fd, 0644 & ~currentUmask());
        // Carries the first failure past the later steps, which run only while it is ok. The
        // sink's false tells the writer to stop.
        IoResult r;
        content([&](const QByteArray& piece) {
            r = writeAll(fd, piece.constData(), piece.size());
            return r.ok();
        });
        // Has to come before the rename, or a crash could leave the name leading to content that
        // never reached the medium.
        if (r.ok() && ::fsync(fd) != 0)
            r = {0, errno};
        // A held file stays held in its new version: the new one is locked
        // before its name is taken, and only while the name still leads to
        // what this process holds (or, held while missing, to nothing).
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto held = m_held.find(path);
        // An flock belongs to the open file and is shared by duplicated descriptors, so the lock
        // taken through fd lives on in this duplicate after fd is closed.
        int keep = -1;
        bool unlockable = false;
        if (r.ok() && held != m_held.end()) {
            if (!stillHeld(path, held->second))
                r = {0, EWOULDBLOCK};
            else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (noLocksHere(errno))
                    unlockable = true; // the next version is kept without a lock
                else
                    r = {0, errno};
            } else if ((keep = ::dup(fd)) < 0)
                r = {0, errno};
        }
        // Some filesystems report a failed write only at close. After EINTR the descriptor is gone
        // on Linux, so that is not counted as a failure.
        if (::close(fd) != 0 && r.ok() && errno != EINTR)
            r = {0, errno};
        if (r.ok() && ::rename(temp.constData(), path.constData()) != 0)
            r = {0, errno};
        // m_held is untouched on this way out: a held path stays held in its old version.
        if (!r.ok()) {
            if (keep >= 0)
                ::close(keep);
            ::unlink(temp.constData());
            return r;
        }
        // The old version's lock is given up only now that the name leads to the new one, which is
        // already locked. A value of -1 has no descriptor to close.
        if (held != m_held.end()) {
            if (held->second >= 0)
                ::close(held->second);
            if (unlockable)
                m_held.erase(held);
            else
                held->second = keep;
        }
        // The rename itself on the medium.
        const int dir = retryingOpen(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The new version is in place by now, so this step does not change the result.
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return {};
    }

    IoResult HoldFile(const QByteArray& path) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // One hold per path: a second one in this process is refused just as one in another
        // process would be.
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
                m_held[path] = -1; // the first ReplaceFile creates it, held
                return {};
            }
            // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting
            // for it.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                // Succeeds without an entry in m_held, so later replacements of this path skip the
                // lock steps.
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

    IoResult ResolveLinks(const QByteArray& path, QByteArray& target) override
    {
        target = path;
        // As many links as the system itself follows in one name.
        for (int depth = 0; depth < 40; ++depth) {
            struct stat st;
            // A link to nothing is followed to its end: the result is ok and target is the missing
            // name, where a file could be created.
            if (::lstat(target.constData(), &st) != 0)
                return errno == ENOENT ? IoResult{} : IoResult{0, errno};
            if (!S_ISLNK(st.st_mode))
                return {};
            // Some filesystems give a link's size as 0, hence the spare 256 bytes. readlink cuts
            // silently, so a result that fills the buffer may be incomplete.
            QByteArray link(qsizetype(std::max<off_t>(st.st_size, 0)) + 256, Qt::Uninitialized);
            const ssize_t n = ::readlink(target.constData(), link.data(), size_t(link.size()));
            if (n < 0)
                return {0, errno};
            if (n >= link.size())
                return {0, ENAMETOOLONG}; // it changed while being read
            link.truncate(n);
            if (link.isEmpty())
                return {0, ENOENT};
            // A relative link is relative to the folder holding it.
            const qsizetype slash = target.lastIndexOf('/');
            // "/maps/a.map" linking to "old/b.map" gives "/maps/old/b.map"; a link starting with
            // "/" replaces the whole path.
            target = link.startsWith('/') || slash < 0 ? link : target.left(slash + 1) + link;
        }
        return {0, ELOOP};
    }

    void RemoveTemporaries(const QByteArray& path) override
    {
        const QByteArray folder = folderOf(path);
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray prefix = '.' + (slash < 0 ? path : path.mid(slash + 1)) + '.';
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            return;
        const QByteArray base = slash < 0 ? QByteArray() : path.left(slash + 1);
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // Exactly ReplaceFile's names: the prefix and mkostemp's six characters.
            if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
                continue;
            bool random = true;
            // The cast matters: isalnum is undefined for negative values, which bytes above 127
            // may have as plain char.
            for (qsizetype i = prefix.size(); i < name.size(); ++i)
                random = random && (std::isalnum(static_cast<unsigned char>(name[i])) != 0);
            struct stat st;
            const QByteArray full = base + name;
            // lstat looks at the entry itself, so links, folders and files of other users stay.
            if (random && ::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::unlink(full.constData());
        }
        ::closedir(dir);
    }

    IoResult RemoveFile(const QByteArray& path, quint64 device, quint64 inode) override
    {
        struct stat st;
        // lstat, as unlink removes the name itself and not what a link leads to; a link therefore
        // does not match its target's identity.
        if (::lstat(path.constData(), &st) != 0)
            return {0, errno};
        if (quint64(st.st_dev) != device || quint64(st.st_ino) != inode)
            return {0, ESTALE}; // the name leads elsewhere now: not ours to remove
        return fromCall(::unlink(path.constData()));
    }

    int StandardStream(const QByteArray& path) override
    {
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            return 0;
        return standardStreamOf(quint64(st.st_dev), quint64(st.st_ino));
    }

    void ReleaseFile(const QByteArray& path) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto held = m_held.find(path);
        if (held == m_held.end())
            return;
        // No other descriptor shares this open file, so closing it ends the lock.
        if (held->second >= 0)
            ::close(held->second);
        m_held.erase(held);
    }

private:
    // Errors taken to mean that locking is not available here. EWOULDBLOCK is not among them: it
    // means that another holder has the lock.
    static bool noLocksHere(int error)
    {
        return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF;
    }

    // The name leads to the file open as `fd`, or to nothing where `fd` is -1.
    static bool stillHeld(const QByteArray& path, int fd)
    {
        struct stat named;
        if (::stat(path.constData(), &named) != 0)
            return fd < 0 && errno == ENOENT;
        struct stat open;
        // Device and inode together name a file, so a replacement under the same name is told
        // apart from the file that is open.
        return fd >= 0 && ::fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    std::mutex m_mutex;
    // Path to the locked descriptor, or -1 while the held file does not exist yet. Keyed by the
    // path's text, so hold, replace and release must spell it alike. Guarded by m_mutex.
    std::map<QByteArray, int> m_held;
};

} // namespace

RescueSystem& systemRescueAccess()
{
    // One instance for the whole process, built on first use, so all callers see the same held
    // files.
    static PosixRescueSystem system;
    return system;
}

} // namespace copravo

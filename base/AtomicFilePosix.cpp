// The steps of an atomic replacement on POSIX systems. A Windows build puts its own file beside
// this one (ReplaceFileW and friends) and changes nothing else.

#include "AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo::atomicfile {

namespace {

qsizetype nameStart(const QByteArray& path) { return path.lastIndexOf('/') + 1; }

// A new version of "folder/name" is "folder/.name." and mkostemp's six characters.
QByteArray temporaryPrefix(const QByteArray& path)
{
    const qsizetype start = nameStart(path);
    return path.left(start) + '.' + path.mid(start) + '.';
}
constexpr qsizetype RandomPart = 6;

mode_t currentUmask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

int openRetrying(const char* path, int flags)
{
    const IoResult r = retryInterrupted([&] { return fromCall(::open(path, flags)); });
    return r.ok() ? int(r.value) : -1;
}

} // namespace

NewVersion::NewVersion(const QByteArray& path)
    : m_path(path), m_temporary(temporaryPrefix(path) + QByteArray(RandomPart, 'X'))
{
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        m_temporary.clear();
        return;
    }
    struct stat old;
    const mode_t mode = ::stat(m_path.constData(), &old) == 0 ? old.st_mode & 07777 : 0666 & ~currentUmask();
    ::fchmod(m_fd, mode);
}

NewVersion::~NewVersion()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

bool NewVersion::fail(int error)
{
    if (m_error == 0)
        m_error = error;
    return false;
}

bool NewVersion::write(QByteArrayView piece)
{
    if (m_error != 0)
        return false;
    const int fd = m_fd;
    const IoResult r =
        writeWhole([fd](const char* data, qint64 size) { return fromCall(::write(fd, data, size_t(size))); },
                   piece.data(), piece.size());
    return r.ok() || fail(r.error);
}

bool NewVersion::flush()
{
    if (m_error != 0)
        return false;
    return ::fsync(m_fd) == 0 || fail(errno);
}

bool NewVersion::commit()
{
    if (m_error != 0)
        return false;
    // Linux releases the descriptor even when close reports EINTR; what close
    // reports otherwise (a network filesystem's late write error) fails the
    // replacement before the old file is touched.
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(m_temporary.constData(), m_path.constData()) != 0)
        return fail(errno);
    m_temporary.clear();
    // The rename itself on the medium.
    const int dir = openRetrying(folderOf(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

IoResult resolveLinks(const QByteArray& path, QByteArray& target)
{
    target = path;
    // As many links as the system itself follows in one name.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(target.constData(), &st) != 0)
            return errno == ENOENT ? IoResult{} : IoResult{0, errno};
        if (!S_ISLNK(st.st_mode))
            return {};
        // No link is longer than a path may be (Linux: 4095 bytes); some filesystems tell a
        // link's length as 0, hence the room beyond it.
        char buffer[PATH_MAX];
        const size_t room = std::min(sizeof buffer, size_t(std::max<off_t>(st.st_size, 0)) + 256);
        const ssize_t n = ::readlink(target.constData(), buffer, room);
        if (n < 0)
            return {0, errno};
        if (size_t(n) >= room)
            return {0, ENAMETOOLONG}; // it changed while being read
        if (n == 0)
            return {0, ENOENT};
        const QByteArray link(buffer, n);
        // A relative link is relative to the folder holding it.
        const qsizetype start = nameStart(target);
        target = link.startsWith('/') || start == 0 ? link : target.left(start) + link;
    }
    return {0, ELOOP};
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

void removeLeftovers(const QByteArray& path)
{
    const QByteArray prefix = temporaryPrefix(path);
    const qsizetype start = nameStart(path);
    const QByteArray namePrefix = prefix.mid(start);
    DIR* dir = ::opendir(folderOf(path).constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() != namePrefix.size() + RandomPart || !name.startsWith(namePrefix))
            continue;
        bool random = true;
        for (qsizetype i = namePrefix.size(); i < name.size(); ++i)
            random = random && (std::isalnum(static_cast<unsigned char>(name[i])) != 0);
        struct stat st;
        const QByteArray full = path.left(start) + name;
        if (random && ::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(full.constData());
    }
    ::closedir(dir);
}

} // namespace copravo::atomicfile

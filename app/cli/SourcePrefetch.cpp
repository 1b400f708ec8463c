#include "SourcePrefetch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo::cli {

namespace {

bool missing(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// A new file can be made beside `path`.
bool folderWritable(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

SourcePrefetch::~SourcePrefetch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SourcePrefetch::open(const EarlyRescue& rescue)
{
    // A resume, a destination of unknown making, or a map that could not be
    // saved: the job decides, and a read now could be one for nothing.
    if (m_fd >= 0 || !missing(rescue.map) || !missing(rescue.destination) || !folderWritable(rescue.map)
        || !folderWritable(rescue.destination))
        return false;
    // Non-blocking for the open alone, as the job opens it: a FIFO must not wait.
    const int fd = ::open(rescue.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    std::int64_t length = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        length = st.st_size;
    } else if (S_ISBLK(st.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
            length = std::int64_t(bytes);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    m_data.reset(static_cast<char*>(std::malloc(size_t(Limit))));
    if (length <= 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 || !m_data) {
        ::close(fd);
        m_data.reset();
        return false;
    }
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_length = length;
    m_reads.reserve(size_t(Limit / Cluster) * 2);
    m_done = false;
    return true;
}

void SourcePrefetch::read()
{
    // The first pass's reads on an untouched map: whole clusters from the
    // start, the rest of a cluster again after a short count, and none after
    // a failure or the end, where the job's own way of reading takes over.
    std::int64_t pos = 0;
    std::int64_t used = 0;
    while (m_fd >= 0 && pos < m_length) {
        const std::int64_t end = std::min((pos / Cluster + 1) * Cluster, m_length);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_taken || m_over || used + (end - pos) > Limit)
                break;
        }
        const ssize_t n = ::read(m_fd, m_data.get() + used, size_t(end - pos));
        const int error = n < 0 ? errno : 0;
        if (error == EINTR)
            break; // the job makes that read again itself
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reads.push_back({pos, end - pos, n < 0 ? 0 : std::int64_t(n), error, used});
        }
        m_changed.notify_all();
        if (n <= 0)
            break;
        used += n;
        pos += n;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

bool SourcePrefetch::madeFrom(std::uint64_t device, std::uint64_t inode) const
{
    return m_fd >= 0 && device == m_device && inode == m_inode;
}

bool SourcePrefetch::take(std::int64_t offset, std::int64_t size, char* buffer, std::int64_t& value, int& error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_taken = true;
    m_changed.wait(lock, [this] { return m_over || m_next < m_reads.size() || m_done; });
    if (m_over || m_next == m_reads.size()) {
        m_over = true;
        return false;
    }
    const Read& r = m_reads[m_next];
    if (r.offset != offset || r.size != size) {
        m_over = true;
        return false;
    }
    std::memcpy(buffer, m_data.get() + r.data, size_t(r.value));
    value = r.value;
    error = r.error;
    ++m_next;
    return true;
}

void SourcePrefetch::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_over = true;
    }
    m_changed.notify_all();
}

} // namespace copravo::cli

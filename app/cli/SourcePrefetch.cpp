#include "SourcePrefetch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copravo::cli {

namespace {

bool missing(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) != 0 && errno == ENOENT;
}

// A new file can be made beside `path`.
bool folderWritable(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return ::access(".", W_OK | X_OK) == 0;
    if (slash == path)
        return ::access("/", W_OK | X_OK) == 0;
    const size_t n = size_t(slash - path);
    char* folder = static_cast<char*>(std::malloc(n + 1));
    if (!folder)
        return false;
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    const bool writable = ::access(folder, W_OK | X_OK) == 0;
    std::free(folder);
    return writable;
}

class Lock {
public:
    explicit Lock(pthread_mutex_t& m) : m_m(m) { pthread_mutex_lock(&m_m); }
    ~Lock() { pthread_mutex_unlock(&m_m); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pthread_mutex_t& m_m;
};

} // namespace

SourcePrefetch::SourcePrefetch()
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_cond_init(&m_changed, nullptr);
}

SourcePrefetch::~SourcePrefetch()
{
    if (m_fd >= 0)
        ::close(m_fd);
    std::free(m_data);
    std::free(m_reads);
    pthread_cond_destroy(&m_changed);
    pthread_mutex_destroy(&m_mutex);
}

bool SourcePrefetch::open(const EarlyRescue& rescue)
{
    // A resume, a destination of unknown making, or a map that could not be
    // saved: the job decides, and a read now could be one for nothing.
    if (m_fd >= 0 || !missing(rescue.map) || !missing(rescue.destination) || !folderWritable(rescue.map)
        || !folderWritable(rescue.destination))
        return false;
    // Non-blocking for the open alone, as the job opens it: a FIFO must not wait.
    const int fd = ::open(rescue.source, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    m_data = static_cast<char*>(std::malloc(size_t(Limit)));
    m_reads = static_cast<Read*>(std::malloc(sizeof(Read) * MaxReads));
    if (length <= 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 || !m_data || !m_reads) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_length = length;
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
        std::int64_t end = (pos / Cluster + 1) * Cluster;
        if (end > m_length)
            end = m_length;
        {
            Lock lock(m_mutex);
            if (m_taken || m_over || used + (end - pos) > Limit || m_count == MaxReads)
                break;
        }
        const ssize_t n = ::read(m_fd, m_data + used, size_t(end - pos));
        const int error = n < 0 ? errno : 0;
        if (error == EINTR)
            break; // the job makes that read again itself
        {
            Lock lock(m_mutex);
            m_reads[m_count++] = {pos, end - pos, n < 0 ? 0 : std::int64_t(n), error, used};
            pthread_cond_broadcast(&m_changed);
        }
        if (n <= 0)
            break;
        used += n;
        pos += n;
    }
    Lock lock(m_mutex);
    m_done = true;
    pthread_cond_broadcast(&m_changed);
}

bool SourcePrefetch::madeFrom(std::uint64_t device, std::uint64_t inode) const
{
    return m_fd >= 0 && device == m_device && inode == m_inode;
}

bool SourcePrefetch::take(std::int64_t offset, std::int64_t size, char* buffer, std::int64_t& value, int& error)
{
    Lock lock(m_mutex);
    m_taken = true;
    while (!m_over && m_next == m_count && !m_done)
        pthread_cond_wait(&m_changed, &m_mutex);
    if (m_over || m_next == m_count) {
        m_over = true;
        return false;
    }
    const Read& r = m_reads[m_next];
    if (r.offset != offset || r.size != size) {
        m_over = true;
        return false;
    }
    std::memcpy(buffer, m_data + r.data, size_t(r.value));
    value = r.value;
    error = r.error;
    ++m_next;
    return true;
}

void SourcePrefetch::stop()
{
    Lock lock(m_mutex);
    m_over = true;
    pthread_cond_broadcast(&m_changed);
}

} // namespace copravo::cli

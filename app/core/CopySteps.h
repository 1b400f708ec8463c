#pragma once

// The steps that every copy job takes with its two files, whichever way it
// then moves the blocks (the plain copy, the map-driven rescue): find the
// source's length, open the source, open or create the destination. Each
// throws Failure with the system's reason; none shows anything.

#include "FileAccess.h"

#include <QByteArray>
#include <QString>

namespace copravo {

inline constexpr qint64 BlockSize = 8192;
inline constexpr unsigned char BlankByte = 0xFF;

// A path as the user wrote it, for messages.
QString pathText(const QByteArray& path);
// The system's text for an errno value.
QString reasonText(int error);
// Throws Failure("<what with %1 = path>: <reason>").
[[noreturn]] void failWithReason(const QString& what, const QByteArray& path, int error);

// One open file of a job, closed when it goes out of scope: no way out of a
// job leaves a descriptor behind.
class JobFile {
public:
    explicit JobFile(FileAccess& files) : m_files(&files) {}
    JobFile(FileAccess& files, FileAccess::Handle handle) : m_files(&files), m_handle(handle) {}
    JobFile(JobFile&& other) noexcept : m_files(other.m_files), m_handle(other.m_handle)
    {
        other.m_handle = FileAccess::NoHandle;
    }
    JobFile& operator=(JobFile&& other) noexcept
    {
        if (this != &other) {
            close();
            m_files = other.m_files;
            m_handle = other.m_handle;
            other.m_handle = FileAccess::NoHandle;
        }
        return *this;
    }
    JobFile(const JobFile&) = delete;
    JobFile& operator=(const JobFile&) = delete;
    ~JobFile() { close(); }

    bool isOpen() const { return m_handle != FileAccess::NoHandle; }
    FileAccess::Handle handle() const { return m_handle; }
    // Closes now; the result tells whether the system kept every byte (a
    // network filesystem or a quota may refuse at close).
    IoResult close()
    {
        if (!isOpen())
            return {};
        const FileAccess::Handle h = m_handle;
        m_handle = FileAccess::NoHandle;
        return m_files->Close(h);
    }

private:
    FileAccess* m_files;
    FileAccess::Handle m_handle = FileAccess::NoHandle;
};

// Only a regular file or a block device is a source: a character device
// (/dev/zero), a FIFO or a socket has no length to copy up to.
bool isSourceKind(PathKind kind);

// The length of the source, taken once before the copy. A path that names
// no file or block device is refused.
qint64 sourceLength(FileAccess& files, const QByteArray& path);

// The source, open for reading at its first byte; refused when what was
// opened is no file or block device.
JobFile openSource(FileAccess& files, const QByteArray& path);

struct Destination {
    JobFile file;
    bool existed = false; // an earlier, partial copy, opened with its content kept
    bool created = false; // made by this job, empty
    qint64 length = 0;    // its length when opened (0 when new)
};

// Whether a source whose size reads 0 has content all the same (the pseudo
// files of /proc and /sys): one byte is read, and the source placed back at
// its first byte.
bool sourceReadsOnAtZero(FileAccess& files, FileAccess::Handle source, const QByteArray& path);

// The destination: created empty when no file of that name exists, or the
// existing regular file opened for writing, content and length untouched.
// Anything that is not a regular file is refused, and so is a destination
// that another job holds (lockDestination) or that is the program's own
// standard output or error.
Destination openDestination(FileAccess& files, const QByteArray& path);

// Takes the destination for this job alone, for as long as its handle is
// open: two jobs into one file would interleave blocks of two sources. A
// filesystem that cannot lock at all does not stop the copy.
void lockDestination(FileAccess& files, FileAccess::Handle destination, const QByteArray& path);

// Refuses a source and destination that are one file by any name: the job
// would write blank data over the very source. Called once both are open,
// before anything is written.
void checkNotSameFile(FileAccess& files, FileAccess::Handle source, FileAccess::Handle destination);

// "The <what> "<path>" is this program's own standard output" (stream 1) or
// "... error" (stream 2): a file that the program's messages also go to.
QString ownStreamDescription(const QByteArray& path, int stream, const QString& what);

// The descriptions of the refusals above, for hosts that explain them.
QString inUseDescription();
QString sameFileDescription();

// Where a copy into a destination of `destinationLength` bytes starts, for a
// start offset in bytes: at the start offset when it lies inside the
// destination, otherwise at the destination's end (a start offset of 0 or
// less means the end). A new destination has length 0 and starts at 0.
qint64 startPosition(qint64 destinationLength, qint64 startOffset);

} // namespace copravo

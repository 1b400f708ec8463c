#pragma once

#include "IoResult.h"

#include <QByteArray>

#include <cerrno>

#include <functional>

namespace copravo {

// What a path names, as far as the copy job cares.
enum class PathKind {
    Missing,     // nothing of that name
    RegularFile, // an ordinary file
    BlockDevice, // a disk, a partition, a loop device
    BrokenLink,  // a symbolic link to nothing
    Other,       // a directory, character device, pipe, socket, ...
};

// Which file an open handle or a name is: two with the same device and inode
// are one file, whatever names led to it (.., links, bind mounts). Looked up
// by name, kind is Missing when there is no such file.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    PathKind kind = PathKind::Other;

    bool exists() const { return kind != PathKind::Missing; }
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// Raw file access: one call to the system per operation, no buffering
// layer, so every read reports exactly what the medium delivered. Paths are
// native bytes, passed through unchanged. A handle that is not open is -1.
//
// Read and Write are single calls and may move fewer bytes than asked;
// repeating them until a block is whole is the caller's business
// (readBlock/writeBlock below), which keeps this interface small enough for
// tests to script every short count and error exactly.
//
// A few calls have defaults (nothing held, no links, nothing to remove) for
// a test's system that does without them.
class FileAccess {
public:
    using Handle = int;
    static constexpr Handle NoHandle = -1;

    virtual ~FileAccess() = default;

    // --- Names

    // Kind of the file a path names (following symbolic links; BrokenLink
    // when the link itself is all there is).
    // error set: the name could not be looked up (e.g. ENOTDIR, EACCES).
    virtual IoResult Kind(const QByteArray& path, PathKind& kind) = 0;
    // The file a name leads to (links followed; Missing, also for a link to
    // nothing): the map is compared with the source and the destination by
    // name, before either is opened.
    virtual IoResult IdentifyPath(const QByteArray& path, FileIdentity& identity) = 0;
    // Length in bytes of the file a path names, found without changing it;
    // for a device, the length found by seeking to its end.
    virtual IoResult FileLength(const QByteArray& path) = 0;
    // The logical sector size of a block device.
    virtual IoResult SectorSize(const QByteArray& path) = 0;
    // The folder of `path` exists and a file can be created there.
    virtual IoResult CheckFolder(const QByteArray& path) = 0;
    // The file a map name leads to: symbolic links followed to their end,
    // a dangling one to the file it names. The map is then replaced there,
    // and the link stays a link.
    virtual IoResult ResolveLinks(const QByteArray& path, QByteArray& target)
    {
        target = path;
        return {};
    }
    // 1 or 2 when the file `path` names is this program's standard output
    // or error, 0 otherwise (also when there is no such file).
    virtual int PathStandardStream(const QByteArray& path)
    {
        (void)path;
        return 0;
    }

    // --- Handles

    // Never waits for a writer (a FIFO opens at once, to be refused).
    virtual IoResult OpenRead(const QByteArray& path) = 0;
    // A source opened for reads past the page cache (O_DIRECT); the handle
    // works with Read, SeekStart and Close.
    virtual IoResult OpenReadDirect(const QByteArray& path) = 0;
    // A new, empty file; fails when the name exists already.
    virtual IoResult Create(const QByteArray& path) = 0;
    // An existing file for writing; its content and length stay.
    virtual IoResult OpenWrite(const QByteArray& path) = 0;
    // Which file an open handle is.
    virtual IoResult Identify(Handle h, FileIdentity& identity) = 0;

    // value: the new offset.
    virtual IoResult SeekStart(Handle h, qint64 offset) = 0;
    virtual IoResult SeekEnd(Handle h) = 0;

    // value: bytes moved by this one call (0 at the end of a file).
    virtual IoResult Read(Handle h, char* buffer, qint64 size) = 0;
    virtual IoResult Write(Handle h, const char* buffer, qint64 size) = 0;
    // A write at `offset` that leaves the handle's offset alone, which one
    // other thread may call while this one reads and writes elsewhere in the
    // file. ENOSYS where the file layer has none: callers then write in turn.
    virtual IoResult WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset)
    {
        (void)h;
        (void)buffer;
        (void)size;
        (void)offset;
        return {0, ENOSYS};
    }

    // An exclusive advisory lock on the whole file, held until the handle is
    // closed; never waits. EWOULDBLOCK: someone else holds one.
    virtual IoResult Lock(Handle h) = 0;

    // 1 or 2 when the handle's file is this program's own standard output
    // or error, 0 otherwise.
    virtual int StandardStream(Handle h)
    {
        (void)h;
        return 0;
    }

    // Puts what was written on the medium.
    virtual IoResult Flush(Handle h) = 0;
    virtual IoResult Close(Handle h) = 0;

    // --- Whole files

    // The whole content of a small file handed to `piece` as it is read, in
    // order, so that a large map is parsed without a copy of its whole text;
    // ENOENT when missing, EFBIG beyond `limit`. What `piece` throws passes.
    virtual IoResult ReadFileInPieces(const QByteArray& path, qint64 limit,
                                      const std::function<void(const char* data, qint64 size)>& piece) = 0;
    // Replaces the file atomically: a temporary file in the same folder,
    // written, flushed to the medium, renamed over the old one, the folder
    // flushed. `content` hands each piece in order to the sink it is given,
    // and stops when the sink says false: a large map is saved without a
    // copy of its whole text.
    using ContentWriter = std::function<void(const std::function<bool(const QByteArray&)>& sink)>;
    virtual IoResult ReplaceFileFrom(const QByteArray& path, const ContentWriter& content) = 0;
    // Claims the file for this process until ReleaseFile, also across
    // ReplaceFileFrom, so that a second job cannot keep the same map for
    // another destination; EWOULDBLOCK when another job holds it.
    virtual IoResult HoldFile(const QByteArray& path)
    {
        (void)path;
        return {};
    }
    virtual void ReleaseFile(const QByteArray& path) { (void)path; }
    // Removes the temporary files ReplaceFileFrom leaves beside `path` when
    // the process dies half-way; called while the file is held.
    virtual void RemoveTemporaries(const QByteArray& path) { (void)path; }
    // Removes the file `path` names when it is still the one of (device,
    // inode); an empty destination this job created and cannot use.
    virtual IoResult RemoveFile(const QByteArray& path, quint64 device, quint64 inode)
    {
        (void)path;
        (void)device;
        (void)inode;
        return {};
    }
};

// Every call handed on to another FileAccess: the base of a layer that
// changes a few calls (the early reads, a test's scripted failures) and
// leaves the rest to the one below.
class ForwardingFileAccess : public FileAccess {
public:
    explicit ForwardingFileAccess(FileAccess& inner) : m_inner(inner) {}

    IoResult Kind(const QByteArray& p, PathKind& k) override { return m_inner.Kind(p, k); }
    IoResult IdentifyPath(const QByteArray& p, FileIdentity& i) override { return m_inner.IdentifyPath(p, i); }
    IoResult FileLength(const QByteArray& p) override { return m_inner.FileLength(p); }
    IoResult SectorSize(const QByteArray& p) override { return m_inner.SectorSize(p); }
    IoResult CheckFolder(const QByteArray& p) override { return m_inner.CheckFolder(p); }
    IoResult ResolveLinks(const QByteArray& p, QByteArray& t) override { return m_inner.ResolveLinks(p, t); }
    int PathStandardStream(const QByteArray& p) override { return m_inner.PathStandardStream(p); }
    IoResult OpenRead(const QByteArray& p) override { return m_inner.OpenRead(p); }
    IoResult OpenReadDirect(const QByteArray& p) override { return m_inner.OpenReadDirect(p); }
    IoResult Create(const QByteArray& p) override { return m_inner.Create(p); }
    IoResult OpenWrite(const QByteArray& p) override { return m_inner.OpenWrite(p); }
    IoResult Identify(Handle h, FileIdentity& i) override { return m_inner.Identify(h, i); }
    IoResult SeekStart(Handle h, qint64 o) override { return m_inner.SeekStart(h, o); }
    IoResult SeekEnd(Handle h) override { return m_inner.SeekEnd(h); }
    IoResult Read(Handle h, char* b, qint64 s) override { return m_inner.Read(h, b, s); }
    IoResult Write(Handle h, const char* b, qint64 s) override { return m_inner.Write(h, b, s); }
    IoResult WriteAt(Handle h, const char* b, qint64 s, qint64 o) override { return m_inner.WriteAt(h, b, s, o); }
    IoResult Lock(Handle h) override { return m_inner.Lock(h); }
    int StandardStream(Handle h) override { return m_inner.StandardStream(h); }
    IoResult Flush(Handle h) override { return m_inner.Flush(h); }
    IoResult Close(Handle h) override { return m_inner.Close(h); }
    IoResult ReadFileInPieces(const QByteArray& p, qint64 l, const std::function<void(const char*, qint64)>& f) override
    {
        return m_inner.ReadFileInPieces(p, l, f);
    }
    IoResult ReplaceFileFrom(const QByteArray& p, const ContentWriter& c) override
    {
        return m_inner.ReplaceFileFrom(p, c);
    }
    IoResult HoldFile(const QByteArray& p) override { return m_inner.HoldFile(p); }
    void ReleaseFile(const QByteArray& p) override { m_inner.ReleaseFile(p); }
    void RemoveTemporaries(const QByteArray& p) override { m_inner.RemoveTemporaries(p); }
    IoResult RemoveFile(const QByteArray& p, quint64 d, quint64 i) override { return m_inner.RemoveFile(p, d, i); }

private:
    FileAccess& m_inner;
};

// The system's own file access (POSIX calls, PosixFileAccess.cpp and
// PosixWholeFiles.cpp).
FileAccess& systemFileAccess();

// Interrupted calls (EINTR) of readBlock and writeBlock are retried as
// IoResult.h says, with `giveUp` asked before each retry.

// One block read: repeats the call until `size` bytes, the end of the file
// or an error. value: the bytes delivered, also when an error stopped it
// (error then set; EINTR when the retries ran out or were given up).
IoResult readBlock(FileAccess& files, FileAccess::Handle h, char* buffer, qint64 size, const GiveUpCheck& giveUp = {});
// One block write: repeats until every byte is written or an error.
// value: bytes written; a call that writes nothing is reported as ENOSPC.
IoResult writeBlock(FileAccess& files, FileAccess::Handle h, const char* buffer, qint64 size,
                    const GiveUpCheck& giveUp = {});
// Errors that mean an unreadable area of the medium (EIO, ENODATA and what
// the block layer reports for a sector it could not get: EILSEQ, EBADMSG,
// ETIMEDOUT, EREMOTEIO). Any other read error is a failure of the copy, not
// a damaged block: ENXIO, ENODEV or ENOMEDIUM say the device is gone, and
// reading on would only fail again.
bool isMediaError(int error);

} // namespace copravo

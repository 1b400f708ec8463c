#pragma once

// The tests' in-memory system, for the plain copy and the rescue alike:
// files whose every call can be scripted (short reads, unreadable byte
// ranges that fail as a prefix or whole, sectors that read after a few
// failures, errors of any call, a full disk), every source read logged,
// every map save recorded together with what the destination held on its
// medium at that moment (its content at the last flush), and a power cut at
// any chosen moment. PassThroughSystem is the system's own, for a test that
// changes a few of its calls.

#include "FileAccess.h"
#include "RescueJob.h"

#include <QByteArray>
#include <QHash>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

namespace copravo {
inline void PrintTo(const MapArea& a, std::ostream* os) { *os << a.pos << "+" << a.size << char(a.status); }
} // namespace copravo

namespace copravo::test {

using Ranges = std::vector<std::pair<qint64, qint64>>;

struct FakeFile {
    QByteArray data;
    QByteArray flushed;                    // what a power cut leaves
    PathKind kind = PathKind::RegularFile; // a folder is Other, as for the system
    Ranges bad;                            // [start, end) byte ranges whose reads fail with readError
    int readError = EIO;
    struct Weak {
        qint64 start, end;
        int failures; // reads of it that fail before it reads
    };
    std::vector<Weak> weak;
    int sectorSize = 512;
    quint64 inode = 0;          // 0: one made from the name
    QByteArray sameAs;          // another path that names this very file
    qint64 chunk = 0;           // > 0: no read call delivers more than this
    qint64 capacity = -1;       // >= 0: writes beyond this byte fail with ENOSPC
    bool writesNothing = false; // write() returns 0 without an error
    int writeErrorAt = -1;      // from this write call (0-based) on, writes fail with writeFailure
    int writeFailure = 0;
    int lengthError = 0;  // FileLength fails
    int openError = 0;    // OpenRead/OpenWrite fail
    int readErrorAt = -1; // from this read call (0-based) on, reads fail with readFailure
    int readFailure = 0;
    int flushError = 0;
    int closeError = 0;
    qint64 claimedLength = -1; // >= 0: FileLength says this, whatever the data holds
};

class FakeSystem final : public FileAccess {
public:
    // How a read that meets damage behaves. Prefix: the system delivers what
    // lies before the damage and fails the next call (FUSE, buffered reads).
    // Whole: the request fails as a whole (a disk read with O_DIRECT).
    enum class Damage { Prefix, Whole } damage = Damage::Prefix;

    struct ReadCall {
        qint64 pos;
        qint64 size;
        qint64 result; // bytes, or -errno
    };
    struct Save {
        QByteArray map;
        QByteArray destinationOnMedium;
    };

    std::map<QByteArray, FakeFile> files;
    std::map<QByteArray, int> kindErrors;   // Kind() fails for these paths
    std::map<QByteArray, int> createErrors; // Create() fails for these paths
    std::map<QByteArray, int> folderErrors; // CheckFolder fails for these map paths
    QByteArray destinationPath;             // whose reads are not logged, whose flushed content a save records
    std::vector<ReadCall> reads;            // reads of every other file
    std::vector<Save> saves;
    int directError = 0;              // OpenReadDirect fails with this
    int lockError = 0;                // Lock fails (EWOULDBLOCK: another job holds it)
    int interruptEvery = 0;           // > 0: every n-th read and write call gives EINTR
    std::function<void()> beforeRead; // e.g. stop the job at the n-th read
    std::function<void()> onFlush;    // e.g. advance a fake clock
    std::function<void()> onSave;
    std::function<int()> saveFault; // a non-zero errno fails that map save
    bool dead = false;              // after a power cut every call fails
    int readCalls = 0;
    int writeCalls = 0;
    int flushes = 0;

    FakeFile& add(const QByteArray& path, const QByteArray& data)
    {
        FakeFile& f = files[path];
        f.data = data;
        f.flushed = data;
        f.inode = ++m_inodes;
        return f;
    }

    // After a power cut: the destination as its medium holds it, the map as
    // last renamed into place, nothing else.
    void powerCut()
    {
        dead = false;
        m_open.clear();
        for (auto& [path, f] : files)
            f.data = f.flushed;
    }

    int openHandles() const { return int(m_open.size()); }
    bool writesAt = true;                // false: no WriteAt, as in a file layer without one
    std::function<void()> beforeWriteAt; // on the writing thread, outside the medium's lock

    // --- Names
    IoResult Kind(const QByteArray& path, PathKind& kind) override
    {
        const Guard guard(m_mutex);
        if (auto e = kindErrors.find(path); e != kindErrors.end())
            return {0, e->second};
        auto f = files.find(path);
        kind = f == files.end() ? PathKind::Missing : f->second.kind;
        return {};
    }
    IoResult IdentifyPath(const QByteArray& path, FileIdentity& identity) override
    {
        const Guard guard(m_mutex);
        identity = files.count(path) ? identityOf(path) : FileIdentity{0, 0, PathKind::Missing};
        return {};
    }
    IoResult FileLength(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        if (f->second.lengthError)
            return {0, f->second.lengthError};
        if (f->second.claimedLength >= 0)
            return {f->second.claimedLength, 0};
        return {f->second.data.size(), 0};
    }
    IoResult SectorSize(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        return {files.at(path).sectorSize, 0};
    }
    IoResult CheckFolder(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        auto e = folderErrors.find(path);
        return {0, e == folderErrors.end() ? 0 : e->second};
    }

    // --- Handles
    IoResult OpenRead(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        return open(path, false);
    }
    IoResult OpenWrite(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        return open(path, false);
    }
    IoResult OpenReadDirect(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        if (directError)
            return {0, directError};
        return open(path, true);
    }
    IoResult Create(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        if (auto e = createErrors.find(path); e != createErrors.end())
            return {0, e->second};
        if (files.count(path))
            return {0, EEXIST};
        add(path, {});
        return open(path, false);
    }
    IoResult Identify(Handle h, FileIdentity& identity) override
    {
        const Guard guard(m_mutex);
        identity = identityOf(m_open.at(h).path);
        return {};
    }
    IoResult SeekStart(Handle h, qint64 offset) override
    {
        const Guard guard(m_mutex);
        if (dead)
            return {0, EIO};
        if (offset < 0)
            return {0, EINVAL};
        m_open.at(h).offset = offset;
        return {offset, 0};
    }
    IoResult SeekEnd(Handle h) override
    {
        const Guard guard(m_mutex);
        Open& o = m_open.at(h);
        o.offset = file(h).data.size();
        return {o.offset, 0};
    }
    IoResult Read(Handle h, char* buffer, qint64 size) override
    {
        const Guard guard(m_mutex);
        const int call = readCalls++;
        Open& o = m_open.at(h);
        FakeFile& f = file(h);
        if (o.path != destinationPath && beforeRead)
            beforeRead();
        if (dead)
            return {0, EIO};
        if (interruptEvery > 0 && call % interruptEvery == interruptEvery - 1)
            return {0, EINTR};
        if (f.readErrorAt >= 0 && call >= f.readErrorAt)
            return {0, f.readFailure};
        if (o.direct
            && (o.offset % f.sectorSize != 0 || size % f.sectorSize != 0
                || reinterpret_cast<std::uintptr_t>(buffer) % f.sectorSize != 0))
            return log(o, size, {0, EINVAL});
        qint64 n = std::min(size, qint64(f.data.size()) - o.offset);
        if (n <= 0)
            return log(o, size, {0, 0});
        if (f.chunk > 0)
            n = std::min(n, f.chunk);
        for (auto [start, end] : f.bad) {
            if (damage == Damage::Whole && start < o.offset + n && end > o.offset)
                return log(o, size, {0, f.readError});
            if (o.offset >= start && o.offset < end)
                return log(o, size, {0, f.readError});
            if (start > o.offset)
                n = std::min(n, start - o.offset);
        }
        for (FakeFile::Weak& w : f.weak) {
            if (w.failures <= 0)
                continue;
            const bool hit = damage == Damage::Whole ? w.start < o.offset + n && w.end > o.offset
                                                     : o.offset >= w.start && o.offset < w.end;
            if (hit) {
                --w.failures;
                return log(o, size, {0, f.readError});
            }
            if (w.start > o.offset)
                n = std::min(n, w.start - o.offset);
        }
        std::memcpy(buffer, f.data.constData() + o.offset, size_t(n));
        const IoResult r = log(o, size, {n, 0});
        o.offset += n;
        return r;
    }
    IoResult Write(Handle h, const char* buffer, qint64 size) override
    {
        const Guard guard(m_mutex);
        const int call = writeCalls++;
        if (dead)
            return {0, EIO};
        if (interruptEvery > 0 && call % interruptEvery == interruptEvery - 1)
            return {0, EINTR};
        FakeFile& f = file(h);
        Open& o = m_open.at(h);
        if (f.writeErrorAt >= 0 && call >= f.writeErrorAt)
            return {0, f.writeFailure};
        if (f.writesNothing) // EDOM after many calls, so that a job that loops on it fails instead of hanging
            return call < 1000 ? IoResult{0, 0} : IoResult{0, EDOM};
        qint64 n = size;
        if (f.capacity >= 0) {
            n = std::min(n, f.capacity - o.offset);
            if (n <= 0)
                return {0, ENOSPC};
        }
        if (o.offset + n > f.data.size())
            f.data.resize(o.offset + n);
        std::memcpy(f.data.data() + o.offset, buffer, size_t(n));
        o.offset += n;
        return {n, 0};
    }
    // From the rescue's blank-data thread: the destination's capacity and a
    // dead medium as for Write, at an offset of its own.
    IoResult WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset) override
    {
        if (beforeWriteAt)
            beforeWriteAt();
        const Guard guard(m_mutex);
        if (!writesAt)
            return {0, ENOSYS};
        if (dead)
            return {0, EIO};
        FakeFile& f = file(h);
        qint64 n = size;
        if (f.capacity >= 0) {
            n = std::min(n, f.capacity - offset);
            if (n <= 0)
                return {0, ENOSPC};
        }
        if (offset + n > f.data.size())
            f.data.resize(offset + n);
        std::memcpy(f.data.data() + offset, buffer, size_t(n));
        return {n, 0};
    }
    IoResult Lock(Handle) override
    {
        const Guard guard(m_mutex);
        return {0, lockError};
    }
    IoResult Flush(Handle h) override
    {
        const Guard guard(m_mutex);
        if (onFlush)
            onFlush();
        ++flushes;
        if (dead)
            return {0, EIO};
        FakeFile& f = file(h);
        if (f.flushError)
            return {0, f.flushError};
        f.flushed = f.data;
        return {};
    }
    IoResult Close(Handle h) override
    {
        const Guard guard(m_mutex);
        const int error = file(h).closeError;
        m_open.erase(h);
        return {0, error};
    }

    // --- Whole files
    IoResult ReadFileInPieces(const QByteArray& path, qint64,
                              const std::function<void(const char*, qint64)>& piece) override
    {
        const Guard guard(m_mutex);
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        piece(f->second.data.constData(), f->second.data.size());
        return {f->second.data.size(), 0};
    }
    IoResult ReplaceFileFrom(const QByteArray& path, const ContentWriter& content) override
    {
        const Guard guard(m_mutex);
        QByteArray whole;
        content([&whole](const QByteArray& piece) {
            whole += piece;
            return true;
        });
        if (dead)
            return {0, EIO};
        if (const int error = saveFault ? saveFault() : 0)
            return {0, error};
        if (!files.count(path))
            add(path, {});
        FakeFile& f = files[path];
        f.data = whole;
        f.flushed = whole; // written, flushed and renamed: on the medium
        auto d = files.find(destinationPath);
        saves.push_back({whole, d == files.end() ? QByteArray() : d->second.flushed});
        if (onSave)
            onSave();
        return {};
    }
    IoResult RemoveFile(const QByteArray& path, quint64 device, quint64 inode) override
    {
        const Guard guard(m_mutex);
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        const FileIdentity now = identityOf(path);
        if (device != now.device || inode != now.inode)
            return {0, ESTALE};
        files.erase(f);
        return {};
    }

private:
    // WriteAt comes from a second thread.
    using Guard = std::lock_guard<std::recursive_mutex>;
    std::recursive_mutex m_mutex;
    struct Open {
        QByteArray path;
        qint64 offset = 0;
        bool direct = false;
    };

    FileIdentity identityOf(const QByteArray& path) const
    {
        const FakeFile& f = files.at(path);
        if (!f.sameAs.isEmpty() && files.count(f.sameAs))
            return {1, identityOf(f.sameAs).inode, f.kind};
        const QByteArray& name = f.sameAs.isEmpty() ? path : f.sameAs;
        // Above the inodes add() hands out, so that one made from a name never meets them.
        return {1, f.inode != 0 && f.sameAs.isEmpty() ? f.inode : quint64(qHash(name)) | (quint64(1) << 63), f.kind};
    }

    IoResult open(const QByteArray& path, bool direct)
    {
        if (dead)
            return {0, EIO};
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        if (f->second.openError)
            return {0, f->second.openError};
        const Handle h = m_next++;
        m_open[h] = Open{path, 0, direct};
        return {h, 0};
    }

    FakeFile& file(Handle h) { return files.at(m_open.at(h).path); }

    IoResult log(const Open& o, qint64 size, IoResult r)
    {
        if (o.path != destinationPath)
            reads.push_back({o.offset, size, r.ok() ? r.value : -r.error});
        return r;
    }

    std::map<Handle, Open> m_open;
    Handle m_next = 3;
    quint64 m_inodes = 0;
};

// The system's own calls, for a test that changes a few of them.
class PassThroughSystem : public ForwardingFileAccess {
public:
    PassThroughSystem() : ForwardingFileAccess(systemFileAccess()) {}
};

} // namespace copravo::test

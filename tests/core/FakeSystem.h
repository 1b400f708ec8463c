#pragma once

// The tests' in-memory systems, one per job:
// - FakeFileAccess, for the plain copy: every system call can be scripted
//   (short reads, unreadable byte ranges, errors of any call, a full disk);
// - ScriptedMedium, for the rescue: files, a source whose chosen byte ranges
//   fail, every read call logged, every map save recorded together with what
//   the destination held on its medium at that moment (its content at the
//   last flush), and a power cut at any chosen read.

#include "FileAccess.h"
#include "RescueJob.h"

#include <QByteArray>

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

struct FakeFile {
    QByteArray data;
    PathKind kind = PathKind::RegularFile;
    // [start, end) byte ranges whose reads fail with readError.
    std::vector<std::pair<qint64, qint64>> bad;
    int readError = EIO;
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
    int lockError = 0;         // Lock fails (EWOULDBLOCK: another job holds it)
    QByteArray sameAs;         // another path that names this very file
    qint64 claimedLength = -1; // >= 0: FileLength says this, whatever the data holds
};

class FakeFileAccess final : public FileAccess {
public:
    std::map<QByteArray, FakeFile> files;
    std::map<QByteArray, int> kindErrors; // Kind() fails for these paths
    std::map<QByteArray, int> createErrors;
    std::function<void()> onFlush; // e.g. advance a fake clock
    int readCalls = 0;
    int writeCalls = 0;
    int interruptEvery = 0; // > 0: every n-th read and write call gives EINTR

    IoResult Kind(const QByteArray& path, PathKind& kind) override
    {
        if (auto e = kindErrors.find(path); e != kindErrors.end())
            return {0, e->second};
        auto f = files.find(path);
        kind = f == files.end() ? PathKind::Missing : f->second.kind;
        return {};
    }

    IoResult Identify(Handle h, FileIdentity& identity) override
    {
        const Open& o = m_open.at(h);
        const FakeFile& f = files.at(o.path);
        const QByteArray& name = f.sameAs.isEmpty() ? o.path : f.sameAs;
        identity.device = 1;
        identity.inode = quint64(qHash(name));
        identity.kind = f.kind;
        return {};
    }

    IoResult Lock(Handle h) override { return {0, file(h).lockError}; }

    IoResult FileLength(const QByteArray& path) override
    {
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        if (f->second.lengthError)
            return {0, f->second.lengthError};
        if (f->second.claimedLength >= 0)
            return {f->second.claimedLength, 0};
        return {f->second.data.size(), 0};
    }

    IoResult OpenRead(const QByteArray& path) override { return open(path); }
    IoResult OpenWrite(const QByteArray& path) override { return open(path); }

    IoResult Create(const QByteArray& path) override
    {
        if (auto e = createErrors.find(path); e != createErrors.end())
            return {0, e->second};
        if (files.count(path))
            return {0, EEXIST};
        files[path] = FakeFile{};
        return open(path);
    }

    IoResult SeekStart(Handle h, qint64 offset) override
    {
        if (offset < 0)
            return {0, EINVAL};
        m_open.at(h).offset = offset;
        return {offset, 0};
    }

    IoResult SeekEnd(Handle h) override
    {
        Open& o = m_open.at(h);
        o.offset = file(h).data.size();
        return {o.offset, 0};
    }

    IoResult Read(Handle h, char* buffer, qint64 size) override
    {
        const int call = readCalls++;
        if (interruptEvery > 0 && call % interruptEvery == interruptEvery - 1)
            return {0, EINTR};
        FakeFile& f = file(h);
        Open& o = m_open.at(h);
        if (f.readErrorAt >= 0 && call >= f.readErrorAt)
            return {0, f.readFailure};
        qint64 n = std::min(size, qint64(f.data.size()) - o.offset);
        if (n <= 0)
            return {0, 0};
        if (f.chunk > 0)
            n = std::min(n, f.chunk);
        for (auto [start, end] : f.bad) {
            if (o.offset >= start && o.offset < end)
                return {0, f.readError};
            if (start > o.offset)
                n = std::min(n, start - o.offset);
        }
        std::memcpy(buffer, f.data.constData() + o.offset, size_t(n));
        o.offset += n;
        return {n, 0};
    }

    IoResult Write(Handle h, const char* buffer, qint64 size) override
    {
        const int call = writeCalls++;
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

    IoResult Flush(Handle h) override
    {
        if (onFlush)
            onFlush();
        ++flushes;
        return {0, file(h).flushError};
    }

    IoResult Close(Handle h) override
    {
        const int error = file(h).closeError;
        m_open.erase(h);
        return {0, error};
    }

    int openHandles() const { return int(m_open.size()); }
    int flushes = 0;

private:
    struct Open {
        QByteArray path;
        qint64 offset = 0;
    };

    IoResult open(const QByteArray& path)
    {
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        if (f->second.openError)
            return {0, f->second.openError};
        const Handle h = m_next++;
        m_open[h] = Open{path, 0};
        return {h, 0};
    }

    FakeFile& file(Handle h) { return files.at(m_open.at(h).path); }

    std::map<Handle, Open> m_open;
    Handle m_next = 3;
};

using Ranges = std::vector<std::pair<qint64, qint64>>;

struct MediumFile {
    QByteArray data;
    QByteArray flushed;                    // what a power cut leaves
    PathKind kind = PathKind::RegularFile; // a folder is Other, as for the system
    Ranges bad;                            // [start, end) ranges whose reads fail with readError
    int readError = EIO;
    int sectorSize = 512;
    quint64 inode = 0;
    qint64 capacity = -1; // >= 0: writes beyond this byte fail with ENOSPC
    qint64 chunk = 0;     // > 0: no read call delivers more (short reads)
    struct Weak {
        qint64 start, end;
        int failures; // reads of it that fail before it reads
    };
    std::vector<Weak> weak;
};

class ScriptedMedium final : public FileAccess, public RescueSystem {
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

    std::map<QByteArray, MediumFile> files;
    std::map<QByteArray, int> folderErrors; // CheckFolder fails for these map paths
    QByteArray destinationPath;             // whose flushed content a save records
    std::vector<ReadCall> reads;            // source reads only
    std::vector<Save> saves;
    int directError = 0; // OpenReadDirect fails with this
    int lockError = 0;
    std::function<void()> beforeRead; // e.g. stop the job at the n-th read
    std::function<void()> onSave;
    std::function<int()> saveFault; // a non-zero errno fails that map save
    bool dead = false;              // after a power cut every call fails

    MediumFile& add(const QByteArray& path, const QByteArray& data)
    {
        MediumFile& f = files[path];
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

    // --- FileAccess
    IoResult Kind(const QByteArray& path, PathKind& kind) override
    {
        const Guard guard(m_mutex);
        auto f = files.find(path);
        kind = f == files.end() ? PathKind::Missing : f->second.kind;
        return {};
    }
    IoResult FileLength(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        return {f->second.data.size(), 0};
    }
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
    IoResult Create(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        if (files.count(path))
            return {0, EEXIST};
        add(path, {});
        return open(path, false);
    }
    IoResult SeekStart(Handle h, qint64 offset) override
    {
        const Guard guard(m_mutex);
        if (dead)
            return {0, EIO};
        m_open.at(h).offset = offset;
        return {offset, 0};
    }
    IoResult SeekEnd(Handle h) override
    {
        const Guard guard(m_mutex);
        Open& o = m_open.at(h);
        o.offset = files.at(o.path).data.size();
        return {o.offset, 0};
    }
    IoResult Read(Handle h, char* buffer, qint64 size) override
    {
        const Guard guard(m_mutex);
        Open& o = m_open.at(h);
        MediumFile& f = files.at(o.path);
        if (o.path != destinationPath && beforeRead)
            beforeRead();
        if (dead)
            return {0, EIO};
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
        for (MediumFile::Weak& w : f.weak) {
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
        if (dead)
            return {0, EIO};
        Open& o = m_open.at(h);
        MediumFile& f = files.at(o.path);
        if (f.capacity >= 0) {
            size = std::min(size, f.capacity - o.offset);
            if (size <= 0)
                return {0, ENOSPC};
        }
        if (o.offset + size > f.data.size())
            f.data.resize(o.offset + size);
        std::memcpy(f.data.data() + o.offset, buffer, size_t(size));
        o.offset += size;
        ++writeCalls;
        return {size, 0};
    }
    // From the rescue's blank-data thread: Write's rules at an offset of its own.
    IoResult WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset) override
    {
        if (beforeWriteAt)
            beforeWriteAt();
        const Guard guard(m_mutex);
        if (!writesAt)
            return {0, ENOSYS};
        Open& o = m_open.at(h);
        const qint64 kept = o.offset;
        o.offset = offset;
        const IoResult r = Write(h, buffer, size);
        o.offset = kept;
        return r;
    }
    IoResult Flush(Handle h) override
    {
        const Guard guard(m_mutex);
        if (dead)
            return {0, EIO};
        MediumFile& f = files.at(m_open.at(h).path);
        f.flushed = f.data;
        return {};
    }
    IoResult Close(Handle h) override
    {
        const Guard guard(m_mutex);
        m_open.erase(h);
        return {};
    }

    IoResult Identify(Handle h, FileIdentity& identity) override
    {
        const Guard guard(m_mutex);
        const MediumFile& f = files.at(m_open.at(h).path);
        identity.device = 1;
        identity.inode = f.inode;
        identity.kind = f.kind;
        return {};
    }

    // --- RescueSystem
    IoResult Identify(const QByteArray& path, FileIdentity& identity) override
    {
        const Guard guard(m_mutex);
        identity = FileIdentity{};
        auto f = files.find(path);
        if (f == files.end()) {
            identity.kind = PathKind::Missing;
            return {};
        }
        identity.kind = f->second.kind;
        identity.device = 1;
        identity.inode = f->second.inode;
        return {};
    }
    IoResult OpenReadDirect(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        if (directError)
            return {0, directError};
        return open(path, true);
    }
    IoResult SectorSize(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        return {files.at(path).sectorSize, 0};
    }
    IoResult Lock(Handle) override
    {
        const Guard guard(m_mutex);
        return {0, lockError};
    }
    IoResult ReadFile(const QByteArray& path, qint64, QByteArray& content) override
    {
        const Guard guard(m_mutex);
        auto f = files.find(path);
        if (f == files.end())
            return {0, ENOENT};
        content = f->second.data;
        return {content.size(), 0};
    }
    IoResult CheckFolder(const QByteArray& path) override
    {
        const Guard guard(m_mutex);
        auto e = folderErrors.find(path);
        return {0, e == folderErrors.end() ? 0 : e->second};
    }
    IoResult ReplaceFile(const QByteArray& path, const QByteArray& content) override
    {
        const Guard guard(m_mutex);
        if (dead)
            return {0, EIO};
        if (const int error = saveFault ? saveFault() : 0)
            return {0, error};
        if (!files.count(path))
            add(path, {});
        MediumFile& f = files[path];
        f.data = content;
        f.flushed = content; // written, flushed and renamed: on the medium
        auto d = files.find(destinationPath);
        saves.push_back({content, d == files.end() ? QByteArray() : d->second.flushed});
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
        if (device != 1 || f->second.inode != inode)
            return {0, ESTALE};
        files.erase(f);
        return {};
    }

    int openHandles() const { return int(m_open.size()); }
    int writeCalls = 0;
    bool writesAt = true;                // false: no WriteAt, as in a file layer without one
    std::function<void()> beforeWriteAt; // on the writing thread, outside the medium's lock

private:
    // WriteAt comes from a second thread.
    using Guard = std::lock_guard<std::recursive_mutex>;
    std::recursive_mutex m_mutex;
    struct Open {
        QByteArray path;
        qint64 offset = 0;
        bool direct = false;
    };

    IoResult open(const QByteArray& path, bool direct)
    {
        if (dead)
            return {0, EIO};
        if (!files.count(path))
            return {0, ENOENT};
        const Handle h = m_next++;
        m_open[h] = Open{path, 0, direct};
        return {h, 0};
    }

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

} // namespace copravo::test

#pragma once

// An in-memory file layer whose every system call can be scripted: short
// reads, unreadable byte ranges, errors of any call, a full disk.

#include "FileAccess.h"

#include <QByteArray>

#include <cerrno>
#include <functional>
#include <map>
#include <vector>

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

} // namespace copravo::test

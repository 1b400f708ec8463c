#pragma once

// The system's file access with the early reads in front: the rescue's
// first reads of its source are answered with what the executable read
// while the program loaded, exactly as the medium answered them then, so
// that the medium sees every read once and in the job's order.

#include "EarlyReads.h"
#include "FileAccess.h"

namespace copravo::cli {

class EarlyReadsFileAccess final : public FileAccess {
public:
    EarlyReadsFileAccess(FileAccess& system, EarlyReads& early) : m_system(system), m_early(early) {}
    ~EarlyReadsFileAccess() override { m_early.stop(); }

    // Every call the system's, but the source's reads while early ones are
    // there, and the calls that move its place.
    IoResult Kind(const QByteArray& path, PathKind& kind) override { return m_system.Kind(path, kind); }
    IoResult IdentifyPath(const QByteArray& path, FileIdentity& identity) override
    {
        return m_system.IdentifyPath(path, identity);
    }
    IoResult FileLength(const QByteArray& path) override { return m_system.FileLength(path); }
    IoResult SectorSize(const QByteArray& path) override { return m_system.SectorSize(path); }
    IoResult CheckFolder(const QByteArray& path) override { return m_system.CheckFolder(path); }
    IoResult ResolveLinks(const QByteArray& path, QByteArray& target) override
    {
        return m_system.ResolveLinks(path, target);
    }
    int PathStandardStream(const QByteArray& path) override { return m_system.PathStandardStream(path); }

    IoResult OpenRead(const QByteArray& path) override;
    IoResult OpenReadDirect(const QByteArray& path) override { return m_system.OpenReadDirect(path); }
    IoResult Create(const QByteArray& path) override { return m_system.Create(path); }
    IoResult OpenWrite(const QByteArray& path) override { return m_system.OpenWrite(path); }
    IoResult Identify(Handle h, FileIdentity& identity) override { return m_system.Identify(h, identity); }
    IoResult SeekStart(Handle h, qint64 offset) override;
    IoResult SeekEnd(Handle h) override;
    IoResult Read(Handle h, char* buffer, qint64 size) override;
    IoResult Write(Handle h, const char* buffer, qint64 size) override { return m_system.Write(h, buffer, size); }
    IoResult WriteAt(Handle h, const char* buffer, qint64 size, qint64 offset) override
    {
        return m_system.WriteAt(h, buffer, size, offset);
    }
    IoResult Lock(Handle h) override { return m_system.Lock(h); }
    int StandardStream(Handle h) override { return m_system.StandardStream(h); }
    IoResult Flush(Handle h) override { return m_system.Flush(h); }
    IoResult Close(Handle h) override;

    IoResult ReadFileInPieces(const QByteArray& path, qint64 limit,
                              const std::function<void(const char* data, qint64 size)>& piece) override
    {
        return m_system.ReadFileInPieces(path, limit, piece);
    }
    IoResult ReplaceFileFrom(const QByteArray& path, const ContentWriter& content) override
    {
        return m_system.ReplaceFileFrom(path, content);
    }
    IoResult HoldFile(const QByteArray& path) override { return m_system.HoldFile(path); }
    void ReleaseFile(const QByteArray& path) override { m_system.ReleaseFile(path); }
    void RemoveTemporaries(const QByteArray& path) override { m_system.RemoveTemporaries(path); }
    IoResult RemoveFile(const QByteArray& path, quint64 device, quint64 inode) override
    {
        return m_system.RemoveFile(path, device, inode);
    }

private:
    void endEarly();

    FileAccess& m_system;
    EarlyReads& m_early;
    bool m_looked = false;      // only the first file opened for reading can be the source
    Handle m_source = NoHandle; // while its reads are answered early
    qint64 m_offset = 0;        // where the job's reads of it stand
    qint64 m_systemOffset = 0;  // where the handle itself stands
};

} // namespace copravo::cli

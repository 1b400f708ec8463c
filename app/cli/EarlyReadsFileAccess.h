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

    IoResult Kind(const QByteArray& path, PathKind& kind) override { return m_system.Kind(path, kind); }
    IoResult Identify(Handle h, FileIdentity& identity) override { return m_system.Identify(h, identity); }
    IoResult FileLength(const QByteArray& path) override { return m_system.FileLength(path); }
    IoResult OpenRead(const QByteArray& path) override;
    IoResult Create(const QByteArray& path) override { return m_system.Create(path); }
    IoResult OpenWrite(const QByteArray& path) override { return m_system.OpenWrite(path); }
    IoResult SeekStart(Handle h, qint64 offset) override;
    IoResult SeekEnd(Handle h) override;
    IoResult Read(Handle h, char* buffer, qint64 size) override;
    IoResult Write(Handle h, const char* buffer, qint64 size) override { return m_system.Write(h, buffer, size); }
    IoResult Lock(Handle h) override { return m_system.Lock(h); }
    int StandardStream(Handle h) override { return m_system.StandardStream(h); }
    IoResult Flush(Handle h) override { return m_system.Flush(h); }
    IoResult Close(Handle h) override;

private:
    void endEarly();

    FileAccess& m_system;
    EarlyReads& m_early;
    bool m_looked = false;          // only the first file opened for reading can be the source
    Handle m_source = NoHandle;     // while its reads are answered early
    qint64 m_offset = 0;            // where the job's reads of it stand
    qint64 m_systemOffset = 0;      // where the handle itself stands
};

} // namespace copravo::cli

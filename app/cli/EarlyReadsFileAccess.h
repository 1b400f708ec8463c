#pragma once

// The system's file access with the early reads in front: the rescue's
// first reads of its source are answered with what the executable read
// while the program loaded, exactly as the medium answered them then, so
// that the medium sees every read once and in the job's order.

#include "EarlyReads.h"
#include "FileAccess.h"

namespace copravo::cli {

class EarlyReadsFileAccess final : public ForwardingFileAccess {
public:
    EarlyReadsFileAccess(FileAccess& system, EarlyReads& early) : ForwardingFileAccess(system), m_early(early) {}
    ~EarlyReadsFileAccess() override { m_early.stop(); }

    // The source's reads while early ones are there, and the calls that
    // move its place; every other call the system's.
    IoResult OpenRead(const QByteArray& path) override;
    IoResult SeekStart(Handle h, qint64 offset) override;
    IoResult SeekEnd(Handle h) override;
    IoResult Read(Handle h, char* buffer, qint64 size) override;
    IoResult Close(Handle h) override;

private:
    void endEarly();

    EarlyReads& m_early;
    bool m_looked = false;      // only the first file opened for reading can be the source
    Handle m_source = NoHandle; // while its reads are answered early
    qint64 m_offset = 0;        // where the job's reads of it stand
    qint64 m_systemOffset = 0;  // where the handle itself stands
};

} // namespace copravo::cli

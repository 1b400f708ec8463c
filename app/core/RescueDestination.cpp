#include "RescueDestination.h"

#include "CopySteps.h"

#include <algorithm>

namespace copravo {

namespace {

constexpr qint64 FillChunk = 1024 * 1024;

const QByteArray& blankChunk()
{
    static const QByteArray blanks(FillChunk, char(BlankByte));
    return blanks;
}

} // namespace

void RescueDestination::start(FileAccess::Handle handle, qint64 length)
{
    m_handle = handle;
    m_length = length;
    m_startLength = length;
    m_offset = -1;
}

void RescueDestination::blank(const RescueMap& map, qint64 pos, qint64 size)
{
    // What the destination held when the run began stays: it may be good
    // data read after the map's last save, before a kill or a power cut,
    // that this read no longer gets. Only bytes never written before are
    // blank data.
    const qint64 end = checkedAdd(pos, size);
    // Bytes this run wrote are data, and rescued, or blank data already:
    // on a damaged disk most failed reads fall on bytes blanked before (a
    // skip's gap, a failed cluster tried again), and writing them again
    // wrote 430 MB over a 256 MiB source of scattered bad sectors.
    pos = std::max({pos, m_startLength, m_length});
    for (qint64 p = pos; p < end;) {
        const MapArea a = map.areaAt(p);
        const qint64 e = std::min(a.end(), end);
        if (a.status != AreaStatus::Rescued) {
            for (qint64 q = p; q < e;) {
                const qint64 n = std::min(FillChunk, e - q);
                writeAt(q, blankChunk().constData(), n);
                q += n;
            }
        }
        p = e;
    }
}

void RescueDestination::extendTo(qint64 end)
{
    // Everything past the destination's end is unrescued: blank data.
    while (m_length < end) {
        const qint64 n = std::min(FillChunk, end - m_length);
        writeAt(m_length, blankChunk().constData(), n);
    }
}

void RescueDestination::writeAt(qint64 pos, const char* data, qint64 size)
{
    if (pos > m_length)
        extendTo(pos);
    IoResult r;
    if (m_offset != pos) {
        r = m_files.SeekStart(m_handle, pos);
        if (!r.ok())
            failWithReason(QStringLiteral("Cannot place the destination \"%1\""), m_path, r.error);
    }
    m_offset = -1; // until the write is known whole
    r = writeBlock(m_files, m_handle, data, size);
    if (!r.ok())
        throw Failure(QStringLiteral("Cannot write the destination \"%1\" at byte %2: %3")
                          .arg(pathText(m_path))
                          .arg(pos + r.value)
                          .arg(reasonText(r.error)));
    m_length = std::max(m_length, pos + size);
    m_offset = pos + size;
}

} // namespace copravo

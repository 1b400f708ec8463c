/*
 * Turns the bytes of an existing copy into a starting map by splitting them into runs of blank and
 * other bytes. Both entry points drive one mapper: feed is called in file order, then finish once
 * to close the last run. A run reaches the map only when it closes, so the map is incomplete until
 * then.
 */
#include "PlainCopyMap.h"

#include "CopySteps.h"

#include <algorithm>

namespace copravo {

namespace {

qint64 alignUp(qint64 value, qint64 unit)
{
    const qint64 rest = value % unit;
    return rest == 0 ? value : checkedAdd(value, unit - rest);
}

// Builds a map from a plain copy's bytes, a piece at a time.
class PlainCopyMapper {
public:
    PlainCopyMapper(qint64 sourceLength, qint64 sectorSize)
        : m_map(sourceLength, AreaStatus::NonTried), m_sector(std::max<qint64>(sectorSize, 1))
    {}

    void feed(const char* data, qint64 size)
    {
        // Bytes beyond the source's length are dropped, so no run reaches past the map's end.
        size = std::min(size, m_map.length() - m_pos);
        for (qint64 i = 0; i < size; ++i) {
            const bool blank = static_cast<unsigned char>(data[i]) == BlankByte;
            if (blank != m_inBlank) {
                // A copy that begins with blank data closes an empty run here, which close
                // ignores.
                close(m_pos + i, false);
                m_inBlank = blank;
                m_runStart = m_pos + i;
            }
        }
        m_pos += std::max<qint64>(size, 0);
    }

    RescueMap finish()
    {
        close(m_pos, true);
        return m_map;
    }

private:
    void close(qint64 end, bool atEnd)
    {
        // With 512-byte sectors, a blank run from 700 to 1600 holds the sector at 1024 and is
        // non-trimmed from 700 on; one ending at 1500 holds none and is rescued, unless it is the
        // last.
        if (m_runStart >= end)
            return;
        // Every blank sector is read again, not only the plain copy's own
        // 8192-byte blocks: whatever wrote blank data there, a second read
        // costs little. A run that holds no whole sector is data.
        const bool failed = m_inBlank && (alignUp(m_runStart, m_sector) + m_sector <= end || atEnd);
        m_map.set(m_runStart, end - m_runStart, failed ? AreaStatus::NonTrimmed : AreaStatus::Rescued);
    }

    RescueMap m_map;
    qint64 m_sector;
    qint64 m_pos = 0;
    // Kept between feeds, so a run split across two buffers is still judged whole.
    qint64 m_runStart = 0;
    bool m_inBlank = false;
};

} // namespace

RescueMap mapFromPlainCopy(const QByteArray& destination, qint64 sourceLength, qint64 sectorSize)
{
    PlainCopyMapper mapper(sourceLength, sectorSize);
    mapper.feed(destination.constData(), destination.size());
    return mapper.finish();
}

RescueMap mapFromPlainCopyFile(FileAccess& files, const QByteArray& path, qint64 copyLength, qint64 sourceLength,
                               qint64 sectorSize, char* buffer, qint64 bufferSize)
{
    PlainCopyMapper mapper(sourceLength, sectorSize);
    const qint64 end = std::min(copyLength, sourceLength);
    IoResult r = files.OpenRead(path);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot open the destination \"%1\""), path, r.error);
    JobFile in(files, FileAccess::Handle(r.value));
    for (qint64 pos = 0; pos < end;) {
        const IoResult got = readBlock(files, in.handle(), buffer, std::min(bufferSize, end - pos));
        if (!got.ok())
            failWithReason(QStringLiteral("Cannot read the destination \"%1\""), path, got.error);
        // The file ended before copyLength: the bytes not fed stay non-tried.
        if (got.value == 0)
            break;
        mapper.feed(buffer, got.value);
        pos += got.value;
    }
    return mapper.finish();
}

} // namespace copravo

/*
 * Answers the reads of one source handle from the early reads until one does not match, then
 * leaves that handle to the system for good. The job's place and the handle's own place are
 * tracked apart, because an early answer moves only the first.
 */
#include "EarlyReadsFileAccess.h"

namespace copravo::cli {

IoResult EarlyReadsFileAccess::OpenRead(const QByteArray& path)
{
    const IoResult r = ForwardingFileAccess::OpenRead(path);
    if (!r.ok() || m_looked)
        return r;
    m_looked = true;
    // The name may lead elsewhere now than when the early reads began.
    FileIdentity identity;
    if (Identify(Handle(r.value), identity).ok() && m_early.madeFrom(identity.device, identity.inode)) {
        m_source = Handle(r.value);
        m_offset = 0;
        m_systemOffset = 0;
    } else {
        m_early.stop();
    }
    return r;
}

IoResult EarlyReadsFileAccess::SeekStart(Handle h, qint64 offset)
{
    const IoResult r = ForwardingFileAccess::SeekStart(h, offset);
    if (h == m_source && r.ok()) {
        m_offset = r.value;
        m_systemOffset = r.value;
    }
    return r;
}

IoResult EarlyReadsFileAccess::SeekEnd(Handle h)
{
    // The end's position is not tracked here, so early answers stop before the move.
    if (h == m_source)
        endEarly();
    return ForwardingFileAccess::SeekEnd(h);
}

IoResult EarlyReadsFileAccess::Read(Handle h, char* buffer, qint64 size)
{
    if (h != m_source)
        return ForwardingFileAccess::Read(h, buffer, size);
    std::int64_t value = 0;
    int error = 0;
    if (m_early.take(m_offset, size, buffer, value, error)) {
        m_offset += value;
        return {value, error};
    }
    // The job's own reads from here on, from where its early ones ended.
    const qint64 at = m_offset;
    // After 65536 bytes answered early the job stands at 65536 but the handle still at 0; without
    // the seek below, the system would deliver the start again.
    const bool placed = at == m_systemOffset;
    endEarly();
    if (!placed) {
        const IoResult r = ForwardingFileAccess::SeekStart(h, at);
        if (!r.ok())
            return r;
    }
    return ForwardingFileAccess::Read(h, buffer, size);
}

IoResult EarlyReadsFileAccess::Close(Handle h)
{
    // Forgotten before closing, so a later file with the same handle value gets no early data.
    if (h == m_source)
        endEarly();
    return ForwardingFileAccess::Close(h);
}

void EarlyReadsFileAccess::endEarly()
{
    m_early.stop();
    m_source = NoHandle;
}

} // namespace copravo::cli

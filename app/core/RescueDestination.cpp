#include "RescueDestination.h"

#include "CopySteps.h"

#include <algorithm>

namespace copravo {

namespace {

constexpr qint64 FillChunk = 1024 * 1024;
// The filler's writes: small enough that a rescued byte seldom waits long
// for the one in hand.
constexpr qint64 FillerChunk = 128 * 1024;
// How far the filler goes past a failed read: a damaged medium's next read
// comes after a skip, and its rescued bytes need the skipped ones blank
// first. On a medium that reads well again this much is written twice.
constexpr qint64 FillLead = 1024 * 1024;
// The blank data this thread writes itself before a filler takes over. A
// medium with a few damaged spots owes a few hundred KiB: handing them to
// a second thread, waking it and waiting for it costs more than writing
// them (measured: 2 % of a first pass over 8 spots with short counts,
// against 8 % gained over 10^5 scattered bad sectors).
constexpr qint64 FillerWorthIt = 4 * 1024 * 1024;

const QByteArray& blankChunk()
{
    static const QByteArray blanks(FillChunk, char(BlankByte));
    return blanks;
}

} // namespace

void RescueDestination::start(FileAccess::Handle handle, qint64 length)
{
    stopFilling();
    m_handle = handle;
    m_length = length;
    m_startLength = length;
    m_offset = -1;
    m_mayFill = false;
    m_blankInTurn = 0;
}

void RescueDestination::allowFilling(qint64 end)
{
    m_mayFill = m_handle != FileAccess::NoHandle;
    m_fillEnd = end;
}

void RescueDestination::startFiller()
{
    m_mayFill = false;
    // A write of nothing: whether the file layer writes at an offset at all.
    if (!m_files.WriteAt(m_handle, blankChunk().constData(), 0, m_length).ok())
        return;
    m_filled.store(m_length);
    m_target = m_length;
    m_fillingTo = -1;
    m_extending = false;
    m_fillStop = false;
    m_fillError = 0;
    m_filler = std::thread([this] { fill(); });
}

void RescueDestination::fill()
{
    std::unique_lock<std::mutex> lock(m_fillLock);
    while (!m_fillStop) {
        const qint64 at = m_filled.load();
        if (m_extending || at >= m_target) {
            m_fillMoved.wait(lock);
            continue;
        }
        const qint64 n = std::min(FillerChunk, m_target - at);
        m_fillingTo = at + n;
        lock.unlock();
        qint64 done = 0;
        int error = 0;
        while (done < n) {
            const IoResult r = retryInterrupted(
                [&] { return m_files.WriteAt(m_handle, blankChunk().constData(), n - done, at + done); },
                [this] { return m_fillStop.load(); });
            if (!r.ok() || r.value <= 0) {
                error = r.ok() ? ENOSPC : r.error; // a write that moves nothing would loop forever
                break;
            }
            done += r.value;
        }
        lock.lock();
        m_filled.store(at + done, std::memory_order_release);
        m_fillingTo = -1;
        m_fillError = error;
        m_fillMoved.notify_all();
        if (error != 0)
            break;
    }
}

void RescueDestination::advance(qint64 end)
{
    // Only this thread changes the target, so it reads it without the lock;
    // below what is written the filler has nothing to do, and waking it for
    // nothing would cost every read of a healthy medium two thread switches.
    end = std::min(end, m_fillEnd);
    if (end <= m_target || end <= m_filled.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_fillLock);
    m_target = end;
    m_fillMoved.notify_all();
}

void RescueDestination::readingAt(qint64 pos)
{
    if (m_mayFill && m_blankInTurn >= FillerWorthIt)
        startFiller();
    if (m_filler.joinable())
        advance(pos);
}

RescueDestination::Extend RescueDestination::awaitFill(qint64 pos, qint64 end)
{
    const qint64 written = m_filled.load(std::memory_order_acquire);
    if (end <= written)
        return Extend::No;
    if (pos <= written && m_target <= written)
        return Extend::Alone;
    m_fillEnd = std::max(m_fillEnd, pos); // what must be written is, past the source's end too
    advance(pos);
    std::unique_lock<std::mutex> lock(m_fillLock);
    // The blank data before `pos` in, and no write of the filler's in hand
    // that reaches into [pos, end).
    m_fillMoved.wait(lock, [&] {
        const qint64 filled = m_filled.load();
        return (filled >= pos && (m_fillingTo < 0 || filled >= end)) || m_fillError != 0;
    });
    const qint64 filled = m_filled.load();
    if (filled >= end)
        return Extend::No;
    if (filled < pos)
        failWrite(filled, m_fillError);
    // The caller writes at the end of what is written: the filler waits.
    m_extending = true;
    return Extend::WhileFillerWaits;
}

void RescueDestination::stopFilling()
{
    if (!m_filler.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_fillLock);
        m_fillStop = true;
        m_fillMoved.notify_all();
    }
    m_filler.join();
    m_length = m_filled.load();
}

void RescueDestination::forget()
{
    stopFilling();
    m_mayFill = false;
    m_handle = FileAccess::NoHandle;
}

void RescueDestination::blank(const RescueMap& map, qint64 pos, qint64 size)
{
    const qint64 end = checkedAdd(pos, size);
    if (m_filler.joinable()) {
        // What lies past the blank data goes in as the filler gets there;
        // what lies before it is written already.
        advance(checkedAdd(end, FillLead));
        return;
    }
    // What the destination held when the run began stays: it may be good
    // data read after the map's last save, before a kill or a power cut,
    // that this read no longer gets. Only bytes never written before are
    // blank data.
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
                blankWritten(n);
                q += n;
            }
        }
        p = e;
    }
}

void RescueDestination::extendTo(qint64 end)
{
    if (m_filler.joinable()) {
        m_fillEnd = std::max(m_fillEnd, end);
        advance(end);
        std::unique_lock<std::mutex> lock(m_fillLock);
        m_fillMoved.wait(lock, [&] { return m_filled.load() >= end || m_fillError != 0; });
        if (m_filled.load() < end)
            failWrite(m_filled.load(), m_fillError);
        return;
    }
    // Everything past the destination's end is unrescued: blank data.
    while (m_length < end) {
        const qint64 n = std::min(FillChunk, end - m_length);
        writeAt(m_length, blankChunk().constData(), n);
        blankWritten(n);
    }
}

void RescueDestination::writeAt(qint64 pos, const char* data, qint64 size)
{
    const qint64 end = checkedAdd(pos, size);
    Extend extend = Extend::No;
    if (m_filler.joinable())
        extend = awaitFill(pos, end);
    else if (pos > m_length)
        extendTo(pos);
    const bool extending = extend == Extend::WhileFillerWaits;
    IoResult r;
    if (m_offset != pos) {
        r = m_files.SeekStart(m_handle, pos);
        if (!r.ok() && extending) {
            std::lock_guard<std::mutex> lock(m_fillLock);
            m_extending = false;
            m_fillMoved.notify_all();
        }
        if (!r.ok())
            failWithReason(QStringLiteral("Cannot place the destination \"%1\""), m_path, r.error);
    }
    m_offset = -1; // until the write is known whole
    r = writeBlock(m_files, m_handle, data, size);
    if (extending) {
        std::lock_guard<std::mutex> lock(m_fillLock);
        m_filled.store(std::max(m_filled.load(), pos + r.value));
        m_extending = false;
        m_fillMoved.notify_all();
    } else if (extend == Extend::Alone) {
        // The filler has nothing to do and gets nothing until this thread
        // gives it more: the file grows from its end without the lock.
        m_filled.store(std::max(m_filled.load(), pos + r.value), std::memory_order_release);
    }
    if (!r.ok())
        failWrite(pos + r.value, r.error);
    m_length = std::max(m_length, end);
    m_offset = end;
}

void RescueDestination::failWrite(qint64 pos, int error) const
{
    throw Failure(QStringLiteral("Cannot write the destination \"%1\" at byte %2: %3")
                      .arg(pathText(m_path))
                      .arg(pos)
                      .arg(reasonText(error)));
}

} // namespace copravo

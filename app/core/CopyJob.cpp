#include "CopyJob.h"

#include "Failure.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace copravo {

qint64 parseStartKilobytes(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double value = t.isEmpty() ? 0.0 : QLocale().toDouble(t, &ok);
    if (!ok && !t.isEmpty())
        value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        throw Failure(QStringLiteral("The start offset \"%1\" is not a number of kilobytes").arg(text));
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    const double whole = std::nearbyint(value);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        throw Failure(overflowDescription());
    return qint64(whole);
}

namespace {

enum class BlockKind {
    Readable,    // whole, or the last part of the source
    SourceEnded, // the end of the file came before the recorded length
    Damaged,     // a read error stopped it short of the recorded length
};

// readBlock repeats a read until the block is whole, so a short block
// without an error is the end of the file, wherever it comes. A medium's
// error counts as damage only inside the recorded length: every byte up to
// it arrived otherwise, and past it (a source that grew) nothing is known
// to be missing.
BlockKind classifyBlock(qint64 position, const IoResult& read, qint64 sourceLength)
{
    if (read.value == BlockSize)
        return BlockKind::Readable;
    const qint64 end = checkedAdd(position, read.value);
    if (read.ok())
        return end < sourceLength ? BlockKind::SourceEnded : BlockKind::Readable;
    return end >= sourceLength ? BlockKind::Readable : BlockKind::Damaged;
}

// One run of the job, from the copy click to its return. Each step throws
// Failure; run() turns every exception into the failure path.
class CopyRun {
public:
    CopyRun(CopyHost& host, FileAccess& files)
        : m_host(host), m_files(files), m_display(host.display()), m_meter(host.rateMeter()), m_source(files),
          m_destination(files)
    {
        // A medium that keeps answering EINTR: the window stays responsive
        // and a stop or close request is honoured between the retries.
        m_giveUp = [this] {
            m_host.messageLoopTurn(false);
            return m_host.StopRequested();
        };
    }

    CopyOutcome run()
    {
        QString failure;
        try {
            openSource();
            openDestination();
            prepare();
            while (copyBlock()) {
            }
            finish();
            return m_out;
        } catch (const Failure& f) {
            failure = f.description();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("An unknown error ended the copy");
        }
        fail(failure);
        return m_out;
    }

private:
    void openSource()
    {
        m_sourcePath = m_host.sourcePath();
        m_out.sourceLength = sourceLength(m_files, m_sourcePath);
        m_display.ShowTotal(m_out.sourceLength);
        m_source = copravo::openSource(m_files, m_sourcePath);
        // A pseudo file (/proc, /sys) tells a size of 0 and has content all
        // the same: it is copied to its real end, as a source that grows.
        if (m_out.sourceLength == 0)
            m_lengthUnknown = sourceReadsOnAtZero(m_files, m_source.handle(), m_sourcePath);
    }

    // Opens or creates the destination and places it where the copy starts.
    void openDestination()
    {
        m_destinationPath = m_host.destinationPath();
        Destination destination = copravo::openDestination(m_files, m_destinationPath);
        m_destination = std::move(destination.file);
        checkNotSameFile(m_files, m_source.handle(), m_destination.handle());
        m_out.destinationExisted = destination.existed;
        m_out.destinationLength = destination.length;
        m_startLength = destination.length;
        if (!destination.existed)
            return;
        const qint64 startOffset = checkedMul(parseStartKilobytes(m_host.startOffsetText()), 1024);
        const qint64 start = startPosition(destination.length, startOffset);
        if (start < destination.length) {
            placeDestination(m_files.SeekStart(m_destination.handle(), start));
            m_position = start;
        } else {
            // The file's end as the system sees it now: source and
            // destination must stay at the same position.
            m_position = placeDestination(m_files.SeekEnd(m_destination.handle()));
        }
    }

    qint64 placeDestination(const IoResult& placed)
    {
        if (!placed.ok())
            failWithReason(QStringLiteral("Cannot place the destination \"%1\""), m_destinationPath, placed.error);
        return placed.value;
    }

    void placeSource(qint64 position)
    {
        const IoResult placed = m_files.SeekStart(m_source.handle(), position);
        if (!placed.ok())
            failWithReason(QStringLiteral("Cannot place the source \"%1\""), m_sourcePath, placed.error);
    }

    void prepare()
    {
        if (m_position >= m_out.sourceLength && !m_lengthUnknown) {
            m_host.SetStopRequested(true); // nothing to copy: the loop ends before its first read
        } else {
            if (m_position > 0)
                placeSource(m_position);
            m_host.SetStopRequested(false);
        }
        m_out.firstPosition = m_position;
        m_out.position = m_position;

        m_meter.Clear();
        m_host.SetCanClose(false);
        m_canCloseCleared = true;
        StartReport start;
        start.sourceLength = m_out.sourceLength;
        start.destinationExisted = m_out.destinationExisted;
        start.destinationLength = m_out.destinationLength;
        start.firstPosition = m_position;
        m_display.ShowStart(start);
        m_display.ClearBlank();
        m_report.sourceLength = m_out.sourceLength;
    }

    // Reads, judges, writes and reports one block; false when the loop ends.
    bool copyBlock()
    {
        if (m_host.StopRequested())
            return false;
        // The system refuses a read whose end lies past the largest offset, so the block
        // that ends there is asked for at its own length.
        const qint64 wanted = std::min<qint64>(BlockSize, std::numeric_limits<qint64>::max() - m_position);
        const IoResult read = readBlock(m_files, m_source.handle(), m_buffer, wanted, m_giveUp);
        if (read.error == EINTR && m_host.StopRequested())
            return false; // stopped while the medium kept interrupting: the block is not in hand
        if (!read.ok() && !isMediaError(read.error))
            throw Failure(QStringLiteral("Cannot read the source \"%1\" at byte %2: %3")
                              .arg(pathText(m_sourcePath))
                              .arg(checkedAdd(m_position, read.value))
                              .arg(reasonText(read.error)));
        qint64 blockLength = read.value;
        qint64 kept = 0;

        const BlockKind kind = classifyBlock(m_position, read, m_out.sourceLength);
        const bool readable = kind != BlockKind::Damaged;
        if (readable) {
            if (kind == BlockKind::SourceEnded)
                m_out.sourceEnd = checkedAdd(m_position, blockLength);
            m_report.mark = BlockMark::Readable;
            m_display.ShowMark(BlockMark::Readable);
        } else {
            if (!m_host.skipDamaged()) {
                m_endedAtDamage = true;
                return false;
            }
            blockLength = bridgeDamagedBlock();
            kept = keepEarlierBytes(blockLength);
            m_out.blankBytes = checkedAdd(m_out.blankBytes, checkedSub(blockLength, kept));
        }

        blockLength = checkedAdd(kept, writeDestination(kept, checkedSub(blockLength, kept)));
        m_position = checkedAdd(m_position, blockLength);
        m_out.position = m_position;
        m_meter.Count(blockLength);
        // A source that grows (or told no size): the total follows it, and
        // the progress never shows more than all of it.
        m_report.sourceLength = std::max(m_report.sourceLength, m_position);

        m_report.position = m_position;
        m_report.blockLength = blockLength;
        m_report.newSpeed = m_meter.NewSpeed();
        if (m_report.newSpeed) {
            m_report.speed = m_meter.Speed();
            m_report.hasSpeed = true;
        }
        m_display.ShowBlock(m_report);

        const bool last = blockLength < BlockSize;
        m_host.messageLoopTurn(last || !readable);
        return !last;
    }

    // Blank data in place of the damaged block; returns its length.
    qint64 bridgeDamagedBlock()
    {
        std::memset(m_buffer, BlankByte, sizeof m_buffer);
        m_out.damagedBlocks = checkedAdd(m_out.damagedBlocks, 1);
        qint64 blockLength = checkedSub(m_out.sourceLength, m_position);
        m_report.blankBytes = checkedMul(m_out.damagedBlocks, BlockSize);
        m_display.ShowBlank(m_report.blankBytes);
        if (blockLength > BlockSize)
            blockLength = BlockSize;
        m_report.mark = BlockMark::Damaged;
        m_display.ShowMark(BlockMark::Damaged);
        // Whatever the failed read left behind, go on at the next block.
        placeSource(checkedAdd(m_position, blockLength));
        return blockLength;
    }

    // Of a damaged block of `length` bytes, the part that lies in what the
    // destination held when the job began: those bytes came from an earlier
    // read that worked and stay; the destination is placed behind them.
    qint64 keepEarlierBytes(qint64 length)
    {
        const qint64 kept = std::clamp<qint64>(m_startLength - m_position, 0, length);
        if (kept > 0)
            placeDestination(m_files.SeekStart(m_destination.handle(), checkedAdd(m_position, kept)));
        const bool wholly = kept == length;
        qint64& count = wholly ? m_out.keptBlocks : m_out.bridgedBlocks;
        QList<qint64>& at = wholly ? m_out.keptAt : m_out.bridgedAt;
        count = checkedAdd(count, 1);
        if (at.size() < CopyOutcome::ListedPositions)
            at.append(m_position);
        return kept;
    }

    // Writes the first `length` bytes of the buffer at the destination's
    // place, `offset` bytes into the block; returns the bytes written.
    qint64 writeDestination(qint64 offset, qint64 length)
    {
        const IoResult written = writeBlock(m_files, m_destination.handle(), m_buffer, length, m_giveUp);
        // Stopped while the destination kept interrupting: what was written
        // stays, and the short block ends the loop as a stop.
        if (written.error == EINTR && m_host.StopRequested())
            return written.value;
        if (!written.ok())
            throw Failure(QStringLiteral("Cannot write the destination \"%1\" at byte %2: %3")
                              .arg(pathText(m_destinationPath))
                              .arg(checkedAdd(checkedAdd(m_position, offset), written.value))
                              .arg(reasonText(written.error)));
        return written.value;
    }

    void finish()
    {
        // The closing line's time and speed mean "on the medium", not "in
        // the page cache".
        const IoResult flushed = m_host.runSlowCall([this] { return m_files.Flush(m_destination.handle()); });
        if (!flushed.ok())
            failWithReason(QStringLiteral("Cannot flush the destination \"%1\" to its medium"), m_destinationPath,
                           flushed.error);
        m_meter.Count(0);
        m_source.close();
        const IoResult closed = m_destination.close();
        if (!closed.ok())
            failWithReason(QStringLiteral("Cannot close the destination \"%1\""), m_destinationPath, closed.error);

        EndReport end;
        end.position = m_position;
        end.sourceLength = std::max(m_out.sourceLength, m_report.sourceLength);
        end.totalTicks = m_meter.TotalTickCount();
        end.totalSpeed = m_meter.TotalSpeed();
        m_host.messageLoopTurn(true);
        m_display.ShowEnd(end);

        if (m_endedAtDamage)
            m_out.result = CopyResult::EndedAtDamage;
        else if (m_position >= m_out.sourceLength || m_out.sourceEnd >= 0)
            m_out.result = m_out.damagedBlocks > 0 ? CopyResult::CompleteWithBlanks : CopyResult::Complete;
        else
            m_out.result = CopyResult::Stopped;

        if (m_host.CanClose()) {
            m_out.closedWindow = true;
            m_host.closeWindow();
        }
        m_host.SetCanClose(true);
    }

    // Host calls may fail here too; nothing escapes into the host's event loop.
    void fail(const QString& description)
    {
        m_out.result = CopyResult::Failed;
        m_out.failure = description;
        // The message is shown even when the turn before it fails.
        try {
            if (m_canCloseCleared)
                m_host.messageLoopTurn(true);
        } catch (...) {
        }
        try {
            m_display.ShowFailure(description);
        } catch (...) {
        }
        m_source.close();
        m_destination.close();
        try {
            // A close asked for during the copy still closes; before the
            // copy began, the window just returns to idle. A close that
            // failed at the job's end is not tried a second time.
            if (m_canCloseCleared && !m_out.closedWindow && m_host.CanClose()) {
                m_out.closedWindow = true;
                m_host.closeWindow();
            }
            m_host.SetCanClose(true);
        } catch (...) {
        }
    }

    CopyHost& m_host;
    FileAccess& m_files;
    CopyDisplay& m_display;
    clsCount& m_meter;
    QByteArray m_sourcePath;
    QByteArray m_destinationPath;
    JobFile m_source;
    JobFile m_destination;
    qint64 m_position = 0;    // of the next block, in source and destination alike
    qint64 m_startLength = 0; // the destination's, when the job opened it
    GiveUpCheck m_giveUp;
    bool m_canCloseCleared = false;
    bool m_endedAtDamage = false;
    bool m_lengthUnknown = false; // a size of 0 and content: copied to its end
    BlockReport m_report;
    CopyOutcome m_out;
    char m_buffer[BlockSize];
};

} // namespace

CopyOutcome runCopyJob(CopyHost& host, FileAccess& files) { return CopyRun(host, files).run(); }

} // namespace copravo

#include "CopyJob.h"

#include "Failure.h"

#include <QFile>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace copravo {

namespace {

QString pathText(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &what, const QByteArray &path, int error)
{
    throw Failure(what.arg(pathText(path)) + QStringLiteral(": ") + reason(error));
}

// Open handles of one job; closed on every way out.
struct Handles {
    FileAccess &files;
    FileAccess::Handle source = FileAccess::NoHandle;
    FileAccess::Handle destination = FileAccess::NoHandle;

    void closeAll()
    {
        if (source != FileAccess::NoHandle)
            files.Close(source);
        source = FileAccess::NoHandle;
        if (destination != FileAccess::NoHandle)
            files.Close(destination);
        destination = FileAccess::NoHandle;
    }
};

} // namespace

qint64 parseStartKilobytes(const QString &text)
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

CopyOutcome CopyFileData(CopyHost &host, FileAccess &files)
{
    CopyOutcome out;
    Handles handles{files};
    bool canCloseCleared = false;
    CopyDisplay &display = host.display();
    clsCount &meter = host.rateMeter();
    QByteArray sourcePath;
    QByteArray destinationPath;

    try {
        sourcePath = host.sourcePath();
        const IoResult length = files.FileLength(sourcePath);
        if (!length.ok())
            fail(QStringLiteral("Cannot read the length of the source \"%1\""), sourcePath, length.error);
        const qint64 sourceLength = length.value;
        out.sourceLength = sourceLength;
        display.ShowTotal(sourceLength);

        const IoResult opened = files.OpenRead(sourcePath);
        if (!opened.ok())
            fail(QStringLiteral("Cannot open the source \"%1\""), sourcePath, opened.error);
        handles.source = FileAccess::Handle(opened.value);

        destinationPath = host.destinationPath();
        PathKind kind = PathKind::Missing;
        const IoResult looked = files.Kind(destinationPath, kind);
        if (!looked.ok())
            fail(QStringLiteral("Cannot look up the destination \"%1\""), destinationPath, looked.error);

        qint64 position = 0;
        if (kind == PathKind::Missing) {
            const IoResult created = files.Create(destinationPath);
            if (!created.ok())
                fail(QStringLiteral("Cannot create the destination \"%1\""), destinationPath, created.error);
            handles.destination = FileAccess::Handle(created.value);
        } else if (kind == PathKind::Other) {
            throw Failure(QStringLiteral("The destination \"%1\" is not a regular file")
                              .arg(pathText(destinationPath)));
        } else {
            const IoResult destLength = files.FileLength(destinationPath);
            if (!destLength.ok())
                fail(QStringLiteral("Cannot read the length of the destination \"%1\""), destinationPath,
                     destLength.error);
            position = destLength.value;
            const qint64 startOffset = checkedMul(parseStartKilobytes(host.startOffsetText()), 1024);
            const IoResult openedDest = files.OpenWrite(destinationPath);
            if (!openedDest.ok())
                fail(QStringLiteral("Cannot open the destination \"%1\""), destinationPath, openedDest.error);
            handles.destination = FileAccess::Handle(openedDest.value);
            if (startOffset > 0 && position > startOffset) {
                const IoResult placed = files.SeekStart(handles.destination, startOffset);
                if (!placed.ok())
                    fail(QStringLiteral("Cannot place the destination \"%1\""), destinationPath, placed.error);
                position = startOffset;
            } else {
                const IoResult placed = files.SeekEnd(handles.destination);
                if (!placed.ok())
                    fail(QStringLiteral("Cannot place the destination \"%1\""), destinationPath, placed.error);
                // The file's end as the system sees it now: source and
                // destination must stay at the same position.
                position = placed.value;
            }
        }

        if (position >= sourceLength) {
            host.SetStopRequested(true);
        } else {
            if (position > 0) {
                const IoResult placed = files.SeekStart(handles.source, position);
                if (!placed.ok())
                    fail(QStringLiteral("Cannot place the source \"%1\""), sourcePath, placed.error);
            }
            host.SetStopRequested(false);
        }
        out.firstPosition = position;

        meter.Clear();
        host.SetCanClose(false);
        canCloseCleared = true;
        qint64 damagedBlocks = 0;
        display.ClearBlank();

        char buffer[BlockSize];
        bool stopped = false;
        bool endedAtDamage = false;
        BlockReport report;
        report.sourceLength = sourceLength;

        for (;;) {
            if (host.StopRequested()) {
                stopped = true;
                break;
            }
            const IoResult read = readBlock(files, handles.source, buffer, BlockSize);
            if (!read.ok() && !isMediaError(read.error))
                throw Failure(QStringLiteral("Cannot read the source \"%1\" at byte %2: %3")
                                  .arg(pathText(sourcePath))
                                  .arg(checkedAdd(position, read.value))
                                  .arg(reason(read.error)));
            qint64 blockLength = read.value;

            // At or past the recorded end (a source that grew) nothing is
            // missing; anywhere else a short block is damage.
            const bool readable = blockLength == BlockSize || position >= sourceLength
                || checkedAdd(position, blockLength) == sourceLength;
            if (readable) {
                report.mark = BlockMark::Readable;
                display.ShowMark(BlockMark::Readable);
            } else {
                if (!host.skipDamaged()) {
                    endedAtDamage = true;
                    break;
                }
                std::memset(buffer, BlankByte, sizeof buffer);
                damagedBlocks = checkedAdd(damagedBlocks, 1);
                blockLength = checkedSub(sourceLength, position);
                report.blankBytes = checkedMul(damagedBlocks, BlockSize);
                display.ShowBlank(report.blankBytes);
                if (blockLength > BlockSize)
                    blockLength = BlockSize;
                report.mark = BlockMark::Damaged;
                display.ShowMark(BlockMark::Damaged);
                // Whatever the failed read left behind, go on at the next block.
                const IoResult placed = files.SeekStart(handles.source, checkedAdd(position, blockLength));
                if (!placed.ok())
                    fail(QStringLiteral("Cannot place the source \"%1\""), sourcePath, placed.error);
            }

            const IoResult written = writeBlock(files, handles.destination, buffer, blockLength);
            if (!written.ok())
                throw Failure(QStringLiteral("Cannot write the destination \"%1\" at byte %2: %3")
                                  .arg(pathText(destinationPath))
                                  .arg(checkedAdd(position, written.value))
                                  .arg(reason(written.error)));
            blockLength = written.value;
            position = checkedAdd(position, blockLength);
            out.position = position;
            out.damagedBlocks = damagedBlocks;
            meter.Count(blockLength);

            report.position = position;
            report.blockLength = blockLength;
            report.newSpeed = meter.NewSpeed();
            if (report.newSpeed) {
                report.speed = meter.Speed();
                report.hasSpeed = true;
            }
            display.ShowBlock(report);

            const bool last = blockLength < BlockSize;
            host.messageLoopTurn(last || !readable);
            if (last)
                break;
        }
        out.position = position;
        out.damagedBlocks = damagedBlocks;

        // The closing line's time and speed mean "on the medium", not "in
        // the page cache".
        const IoResult flushed = files.Flush(handles.destination);
        if (!flushed.ok())
            fail(QStringLiteral("Cannot flush the destination \"%1\" to its medium"), destinationPath,
                 flushed.error);
        meter.Count(0);
        files.Close(handles.source);
        handles.source = FileAccess::NoHandle;
        const IoResult closed = files.Close(handles.destination);
        handles.destination = FileAccess::NoHandle;
        if (!closed.ok())
            fail(QStringLiteral("Cannot close the destination \"%1\""), destinationPath, closed.error);

        EndReport end;
        end.position = position;
        end.sourceLength = sourceLength;
        end.totalTicks = meter.TotalTickCount();
        end.totalSpeed = meter.TotalSpeed();
        host.messageLoopTurn(true);
        display.ShowEnd(end);

        if (endedAtDamage)
            out.result = CopyResult::EndedAtDamage;
        else if (position >= sourceLength)
            out.result = damagedBlocks > 0 ? CopyResult::CompleteWithBlanks : CopyResult::Complete;
        else
            out.result = CopyResult::Stopped;
        (void)stopped;

        if (host.CanClose()) {
            out.closedWindow = true;
            host.closeWindow();
        }
        host.SetCanClose(true);
        return out;
    } catch (const std::exception &e) {
        const auto *failure = dynamic_cast<const Failure *>(&e);
        out.result = CopyResult::Failed;
        out.failure = failure ? failure->description() : QString::fromLocal8Bit(e.what());
    }

    // The failure path. Host calls may fail too; nothing escapes into the
    // host's event loop.
    try {
        if (canCloseCleared)
            host.messageLoopTurn(true);
        display.ShowFailure(out.failure);
    } catch (...) {
    }
    handles.closeAll();
    try {
        // A close asked for during the copy still closes; before the copy
        // began, the window just returns to idle.
        if (canCloseCleared && host.CanClose()) {
            out.closedWindow = true;
            host.closeWindow();
        }
        host.SetCanClose(true);
    } catch (...) {
    }
    return out;
}

} // namespace copravo

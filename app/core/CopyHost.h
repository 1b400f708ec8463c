#pragma once

// The copy job and the program around it (the window, the command line).
//
// The job knows its host only through CopyHost and CopyDisplay. It hands the
// display numbers, never texts: formatting the texts and setting a label
// costs about as much as reading and writing the block, and a repaint ten
// times more. The texts come from StatusText.h, built by the host only for
// what it actually shows.
//
// How a host throttles its display:
//  - The Show... calls are cheap: keep the numbers of the latest report and
//    return. Texts are built and labels set only when the display is due.
//  - messageLoopTurn(mustShow) is the job's one point where the host runs
//    between blocks. Bring the display to the latest report when mustShow is
//    true or when about 100 ms have passed since it was last brought there;
//    otherwise return at once. The window runs the job on a thread of its
//    own: there this call sends the gathered reports, queued, to the
//    window's thread, which never waits for the job and so keeps painting
//    and taking clicks while a read blocks. The command line runs the job on
//    its own thread and writes its line here.
//    A display at every block made a copy 8 to 19 times slower than dd; a
//    throttled one about 1.0 times.
//  - The job passes mustShow = true after a damaged block, after the last
//    block, right before the end report, and before the failure message once
//    the first block has begun, so the final state is always on the screen
//    and a damaged block always shows its red light. A failure while the job
//    prepares takes no turn; bring the display up to date in ShowFailure itself.
//  - ShowFailure() is the one report a person must see; the job goes on to
//    close its files when it returns (the window shows its message box once
//    the job has returned).
//  - StopRequested and CanClose may be set from another thread while the job
//    runs (a stop click, a close request): a host keeps them atomic, and the
//    job honours them when the call in hand returns.
//  - DisplayThrottle (DisplayThrottle.h) does the timing.

#include "DisplayThrottle.h"
#include "FileAccess.h"
#include "clsCount.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace copravo {

enum class BlockMark {
    Readable, // the status light goes green
    Damaged,  // red
};

// After a block was written.
struct BlockReport {
    qint64 position = 0; // absolute position behind the block, in source and destination
    qint64 sourceLength = 0;
    qint64 blockLength = 0; // bytes written for this block
    qint64 blankBytes = 0;  // damaged blocks of this job so far × 8192
    BlockMark mark = BlockMark::Readable;
    // A current speed exists in this job (the speed text shows it); newSpeed:
    // this very block brought it. Before the first, the speed text keeps
    // what it showed.
    bool hasSpeed = false;
    bool newSpeed = false;
    qint64 speed = 0; // bytes per second
};

// Once both files are open and placed, before the first block.
struct StartReport {
    qint64 sourceLength = 0;
    bool destinationExisted = false;
    qint64 destinationLength = 0;
    qint64 firstPosition = 0; // nothing is copied when it is sourceLength or more
};

// After the last block (or none), once the destination is on its medium.
struct EndReport {
    qint64 position = 0; // where the copy ended
    qint64 sourceLength = 0;
    qint64 totalTicks = 0; // milliseconds, flush included
    qint64 totalSpeed = 0; // average bytes per second
};

// The status area. Reports arrive in this order: ShowTotal, ShowStart, ClearBlank, then
// per block [ShowBlank] ShowMark ShowBlock, then ShowEnd; or ShowFailure from
// any point (no ShowEnd then: the display keeps the last block's state).
class CopyDisplay {
public:
    virtual ~CopyDisplay() = default;

    virtual void ShowTotal(qint64 sourceLength) = 0; // TotalText
    // Where the copy starts; the window shows nothing for it.
    virtual void ShowStart(const StartReport&) {}
    virtual void ClearBlank() = 0;                 // blank-data text emptied
    virtual void ShowBlank(qint64 blankBytes) = 0; // BlankText
    virtual void ShowMark(BlockMark mark) = 0;     // status light colour
    // ProgressText, PercentText as the caption, ProgressValue, and SpeedText
    // when report.newSpeed (or hasSpeed, for a host that skipped reports).
    virtual void ShowBlock(const BlockReport& report) = 0;
    // EndText, AverageSpeedText, progress 0.
    virtual void ShowEnd(const EndReport& report) = 0;
    // FailureText(description); returns when the user has seen it.
    virtual void ShowFailure(const QString& description) = 0;
};

// Everything the job takes from the program that runs it.
class CopyHost {
public:
    virtual ~CopyHost() = default;

    // Native path bytes (QFile::encodeName of a window's text; a command
    // line argument as it came).
    virtual QByteArray sourcePath() = 0;
    virtual QByteArray destinationPath() = 0;
    // Kilobytes to restart an existing destination at; 0 or less (the
    // window's "-1") continues at its end. Read only when it exists.
    virtual QString startOffsetText() = 0;
    // Bridge damaged blocks with blank data; asked at every damaged block.
    virtual bool skipDamaged() = 0;

    // Tested before every block; a stop or a close request sets it.
    virtual bool StopRequested() = 0;
    virtual void SetStopRequested(bool value) = 0;
    // Cleared by the job before its first block, set again when it ends; a
    // close request during the copy sets it, and the job then asks for the
    // window's close at its end.
    virtual bool CanClose() = 0;
    virtual void SetCanClose(bool value) = 0;

    virtual clsCount& rateMeter() = 0;
    virtual CopyDisplay& display() = 0;

    // See the top of this file.
    virtual void messageLoopTurn(bool mustShow) = 0;
    // Makes a call that may take long and returns its result: the final
    // flush, which on a slow stick takes a minute. A host that ran the job on
    // its own event loop's thread would make it elsewhere; the window and the
    // command line run the job off any event loop, and this default just
    // makes the call.
    virtual IoResult runSlowCall(const std::function<IoResult()>& call) { return call(); }
    // The close of the window (its closing handler saves the paths and ends
    // the program). Called at most once, at the very end of the job.
    virtual void closeWindow() = 0;
};

} // namespace copravo

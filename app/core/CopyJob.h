#pragma once

#include "CopyHost.h"
#include "CopySteps.h"
#include "FileAccess.h"

#include <QList>

namespace copravo {

// How a job ended.
enum class CopyResult {
    Complete,           // the source copied to its end (or nothing was left to copy)
    CompleteWithBlanks, // copied to its end, damaged blocks bridged with blank data
    EndedAtDamage,      // ended in front of a damaged block (skipping was off)
    Stopped,            // a stop or close request ended it before the end
    Failed,             // a failure; the host has shown its description
};

struct CopyOutcome {
    CopyResult result = CopyResult::Complete;
    qint64 sourceLength = 0;
    bool destinationExisted = false;
    qint64 destinationLength = 0; // when the job opened it
    qint64 firstPosition = 0;     // where this run started
    qint64 position = 0;          // where it ended
    // Where the source ended before its recorded length (it shrank, or its
    // size overstated it); -1 when it did not. The copy is complete there.
    qint64 sourceEnd = -1;
    qint64 damagedBlocks = 0; // met and passed over, whichever way
    // Damaged blocks written as blank data, in part or whole, and those that
    // lay wholly in bytes the destination already held, which were kept.
    qint64 bridgedBlocks = 0;
    qint64 keptBlocks = 0;
    qint64 blankBytes = 0; // bytes written as blank data
    static constexpr int ListedPositions = 10;
    QList<qint64> bridgedAt; // positions of the first ListedPositions of each
    QList<qint64> keptAt;
    QString failure; // description, when Failed
    bool closedWindow = false;
};

// The copy job: copies the host's source to its destination in blocks of
// 8192 bytes, continues an existing destination, bridges or stops at
// damaged blocks, and reports through the host's display. Never throws;
// a failure is shown through CopyDisplay::ShowFailure and returned.
//
// Blank data goes only where the destination held nothing when the job
// began: a block that fails now, over bytes an earlier run saved, keeps
// those bytes (position, reports and the blank-data count are as if it had
// been bridged).
CopyOutcome runCopyJob(CopyHost& host, FileAccess& files = systemFileAccess());

// The start-offset text as a whole number of kilobytes (a fraction rounds
// half to even). Throws Failure when the text is no number.
qint64 parseStartKilobytes(const QString& text);

} // namespace copravo

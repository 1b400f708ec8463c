#pragma once

#include "CopyHost.h"
#include "CopySteps.h"
#include "FileAccess.h"

namespace copravo {

// How a job ended.
enum class CopyResult {
    Complete,            // the source copied to its end (or nothing was left to copy)
    CompleteWithBlanks,  // copied to its end, damaged blocks bridged with blank data
    EndedAtDamage,       // ended in front of a damaged block (skipping was off)
    Stopped,             // a stop or close request ended it before the end
    Failed,              // a failure; the host has shown its description
};

struct CopyOutcome {
    CopyResult result = CopyResult::Complete;
    qint64 sourceLength = 0;
    qint64 firstPosition = 0; // where this run started
    qint64 position = 0;      // where it ended
    qint64 damagedBlocks = 0;
    QString failure;          // description, when Failed
    bool closedWindow = false;
};

// The copy job: copies the host's source to its destination in blocks of
// 8192 bytes, continues an existing destination, bridges or stops at
// damaged blocks, and reports through the host's display. Never throws;
// a failure is shown through CopyDisplay::ShowFailure and returned.
CopyOutcome CopyFileData(CopyHost &host, FileAccess &files = systemFileAccess());

// The start-offset text as a whole number of kilobytes (a fraction rounds
// half to even). Throws Failure when the text is no number.
qint64 parseStartKilobytes(const QString &text);

} // namespace copravo

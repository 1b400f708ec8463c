/*
 * Plays both the window and its display for a copy job. The job asks it for paths, options and the
 * stop and close flags, and each report or turn appends one line to the log in the order of the
 * calls. A test changes the public fields beforehand, or from the turn callback while the job is
 * running, and the job sees the new values the next time it asks.
 */
#pragma once

// A host that records every report and turn of a job as a line of text, so
// a test states the exact sequence it expects.

#include "CopyHost.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace copravo::test {

class RecordingHost final : public CopyHost, public CopyDisplay {
public:
    QByteArray source = "src";
    QByteArray destination = "dst";
    QString startText = QStringLiteral("-1");
    bool skip = true;
    qint64 now = 10000; // the meter's clock
    bool stop = true;   // the window's idle values
    bool canClose = true;
    int closes = 0;
    int turns = 0;
    QStringList log;
    // Runs inside the n-th turn (1-based), like a click handled there.
    std::function<void(RecordingHost&, int turn)> onTurn;

    // The meter reads the field at each call, so a test moves time by changing it and nothing
    // depends on the real clock.
    RecordingHost() : meter([this] { return now; }) {}

    QByteArray sourcePath() override { return source; }
    QByteArray destinationPath() override { return destination; }
    QString startOffsetText() override { return startText; }
    bool skipDamaged() override { return skip; }
    bool StopRequested() override { return stop; }
    void SetStopRequested(bool value) override { stop = value; }
    bool CanClose() override { return canClose; }
    void SetCanClose(bool value) override { canClose = value; }
    clsCount& rateMeter() override { return meter; }
    CopyDisplay& display() override { return *this; }

    // The line is logged before the callback runs, so whatever the callback causes comes after it.
    // An exclamation mark tells a turn that must show.
    void messageLoopTurn(bool mustShow) override
    {
        ++turns;
        log << QStringLiteral("turn%1").arg(mustShow ? "!" : "");
        if (onTurn)
            onTurn(*this, turns);
    }

    void closeWindow() override
    {
        ++closes;
        log << QStringLiteral("close");
    }

    void ShowTotal(qint64 n) override { log << QStringLiteral("total %1").arg(n); }
    void ClearBlank() override { log << QStringLiteral("clearBlank"); }
    void ShowBlank(qint64 n) override { log << QStringLiteral("blank %1").arg(n); }
    void ShowMark(BlockMark m) override
    {
        log << (m == BlockMark::Readable ? QStringLiteral("green") : QStringLiteral("red"));
    }
    // Only position and length go into the log; the other values are checked through the kept copy
    // of the last report.
    void ShowBlock(const BlockReport& r) override
    {
        lastBlock = r;
        log << QStringLiteral("block %1 +%2").arg(r.position).arg(r.blockLength);
    }
    void ShowEnd(const EndReport& r) override
    {
        lastEnd = r;
        log << QStringLiteral("end %1").arg(r.position);
    }
    void ShowFailure(const QString& description) override
    {
        failure = description;
        log << QStringLiteral("failure");
    }

    clsCount meter;
    BlockReport lastBlock;
    EndReport lastEnd;
    QString failure;
};

} // namespace copravo::test

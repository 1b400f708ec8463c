/*
 * Runs the plain copy for the command line. runCopy fills a CopyCliHost from the options and hands
 * it to runCopyJob, which gets its settings, its stop flag and its display from that one object.
 * Block reports are only stored as they arrive; messageLoopTurn prints the latest at a limited
 * rate, and the closing calls print what is still waiting. Afterwards endNotes explains on
 * standard error what the copy left open, and the outcome becomes the exit status.
 */
#include "CopyCli.h"

#include "ClosingNotes.h"
#include "CopyJob.h"
#include "DisplayThrottle.h"
#include "StatusText.h"
#include "TerminalOutput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

#include <unistd.h>

namespace copravo::cli {

namespace {

// The public fields have to be set before the job starts. Standard output carries progress and
// totals, standard error carries notes and failures, and quiet silences all but the failures.
class CopyCliHost final : public CopyHost, public CopyDisplay {
public:
    QByteArray source;
    QByteArray destination;
    QString startKb = QStringLiteral("-1");
    bool skip = true;
    bool quiet = false;

    // m_throttle is chosen by m_terminal, which works because m_terminal is declared, and so
    // initialised, before it. signalled must hold a callable, since StopRequested calls it without
    // a test.
    explicit CopyCliHost(std::function<bool()> signalled)
        : m_signalled(std::move(signalled)), m_terminal(isatty(STDOUT_FILENO) == 1),
          m_throttle(m_terminal ? TerminalRefreshMs : CopyLogRefreshMs)
    {}

    QByteArray sourcePath() override { return source; }
    QByteArray destinationPath() override { return destination; }
    QString startOffsetText() override { return startKb; }
    bool skipDamaged() override { return skip; }

    // A signal counts as a stop whatever the job set while preparing.
    bool StopRequested() override { return m_stop || m_signalled(); }
    void SetStopRequested(bool value) override { m_stop = value; }
    bool CanClose() override { return m_canClose; }
    void SetCanClose(bool value) override { m_canClose = value; }

    clsCount& rateMeter() override { return m_meter; }
    CopyDisplay& display() override { return *this; }

    void messageLoopTurn(bool) override
    {
        // A terminal gets its line at most ten times a second, a log once a
        // second, damaged or not: the end report shows the final state.
        if (m_pending && m_throttle.due(false))
            showProgress();
    }

    void closeWindow() override {}

    void ShowTotal(qint64 sourceLength) override
    {
        if (!quiet) {
            put(stdout, TotalText(sourceLength) + QLatin1Char('\n'));
            std::fflush(stdout);
        }
    }

    void ShowStart(const StartReport& start) override
    {
        // A new destination needs no note. For an existing one, a start at or behind the end of
        // the source means there is nothing to copy.
        if (!start.destinationExisted)
            return;
        if (start.firstPosition >= start.sourceLength)
            note(QStringLiteral("%1 is already as long as the source (%2 bytes); nothing was copied")
                     .arg(pathText(destination))
                     .arg(start.sourceLength));
        else
            note(QStringLiteral("Continuing %1 at byte %2").arg(pathText(destination)).arg(start.firstPosition));
    }

    // What the window's texts do not tell, on standard error; --quiet
    // silences it like standard output.
    void note(const QString& text)
    {
        if (quiet)
            return;
        // Ends the lines being rewritten on the terminal first, so that the note does not land in
        // the middle of them.
        m_lines.end();
        put(stderr, text + QLatin1Char('\n'));
        std::fflush(stderr);
    }

    void ClearBlank() override {}

    // A medium with much damage would print a line per damaged block (a
    // hundred thousand for a dead gigabyte): on a terminal the line is
    // rewritten under the progress line, in a log it comes at most every 5 s
    // and, when it changed since, before the closing lines.
    void ShowBlank(qint64 blankBytes) override
    {
        // The value replaces the former one, so it is a total and not an increment. On a terminal
        // showProgress draws it; in a log, a value the throttle holds back is printed later by
        // catchUp.
        m_blank = blankBytes;
        if (quiet || m_terminal)
            return;
        if (m_blankThrottle.due(false))
            showBlankLine();
    }

    void ShowMark(BlockMark) override {}

    void ShowBlock(const BlockReport& report) override
    {
        // Only the latest report is kept, so blocks that arrive between two refreshes cost no
        // output.
        m_report = report;
        m_pending = true;
        // Set but not cleared here: a new speed must survive when the next report overwrites this
        // one before anything is printed.
        if (report.newSpeed)
            m_speedChanged = true;
    }

    void ShowEnd(const EndReport& report) override
    {
        if (quiet)
            return;
        // The waiting progress has to come out before the rewritten lines are ended, or the last
        // line would show an older position than the end report.
        catchUp();
        m_lines.end();
        put(stdout, EndText(report.position, report.totalTicks) + QLatin1Char('\n'));
        put(stdout, AverageSpeedText(report.totalSpeed) + QLatin1Char('\n'));
        std::fflush(stdout);
    }

    void ShowFailure(const QString& description) override
    {
        // catchUp writes to standard output, so it is skipped when quiet; the failure itself is
        // printed either way.
        if (!quiet) {
            catchUp();
            m_lines.end();
        }
        put(stderr, FailureText(description) + QLatin1Char('\n'));
        std::fflush(stderr);
    }

private:
    // The display's final state before the closing lines or a failure.
    void catchUp()
    {
        // Only a log needs this separate line, and only when the total has changed since it was
        // last printed.
        if (!m_terminal && m_blank != m_blankShown)
            showBlankLine();
        if (m_pending)
            showProgress();
    }

    void showBlankLine()
    {
        put(stdout, BlankText(m_blank) + QLatin1Char('\n'));
        std::fflush(stdout);
        m_blankShown = m_blank;
    }

    void showProgress()
    {
        // Cleared before the test for quiet, so that a quiet run does not come back here until
        // another block arrives.
        m_pending = false;
        if (quiet)
            return;
        const QString progress = ProgressText(m_report.position, m_report.sourceLength);
        if (m_terminal) {
            QString line = progress;
            if (m_report.hasSpeed)
                line += QLatin1Char(' ') + SpeedText(m_report.speed);
            // Terminal lines are redrawn as a group, with the blank total as a second line once
            // there is one.
            QStringList lines = {line};
            if (m_blank > 0)
                lines << BlankText(m_blank);
            m_lines.show(lines);
        } else {
            put(stdout, progress + QLatin1Char('\n'));
            // In a log the speed has a line of its own, printed only when a new one was reported
            // since the last progress line; a terminal repeats it at each refresh.
            if (m_report.hasSpeed && m_speedChanged)
                put(stdout, SpeedText(m_report.speed) + QLatin1Char('\n'));
            m_speedChanged = false;
        }
        std::fflush(stdout);
    }

    std::function<bool()> m_signalled;
    bool m_terminal;
    DisplayThrottle m_throttle;
    // Separate from m_throttle, so that lines about blank data and progress lines do not hold each
    // other back.
    DisplayThrottle m_blankThrottle{BlankLogRefreshMs};
    TerminalLines m_lines;
    qint64 m_blank = 0;
    qint64 m_blankShown = 0;
    clsCount m_meter;
    // StopRequested answers true until the flag is set to false through SetStopRequested.
    bool m_stop = true;
    bool m_canClose = true;
    BlockReport m_report;
    bool m_pending = false;
    bool m_speedChanged = false;
};

// "at byte 8192", "at bytes 0, 8192", "the first ten at bytes ...".
QString positionsText(qint64 count, const QList<qint64>& positions)
{
    QStringList numbers;
    for (qint64 p : positions)
        numbers << QString::number(p);
    const QString list = numbers.join(QStringLiteral(", "));
    if (count == 1)
        return QStringLiteral("at byte ") + list;
    // positions may hold fewer entries than count. With 25 blocks and 10 positions the text is
    // "the first 10 at bytes ...", the number being in digits.
    if (count > positions.size())
        return QStringLiteral("the first %1 at bytes ").arg(positions.size()) + list;
    return QStringLiteral("at bytes ") + list;
}

QString blocksText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 damaged block") : QStringLiteral("%1 damaged blocks").arg(count);
}

// Expects words to be the full original command line. Several notes can follow from one outcome,
// for instance bridged blocks and a stop; all go through host.note and so are silent when quiet. A
// failed copy gets none.
void endNotes(CopyCliHost& host, const CopyOutcome& outcome, const QList<QByteArray>& words)
{
    if (outcome.result == CopyResult::Failed)
        return;
    // A negative sourceEnd means that no early end was met; 0 is a real position.
    if (outcome.sourceEnd >= 0)
        host.note(QStringLiteral("The source ended at byte %1, not at its size %2")
                      .arg(outcome.sourceEnd)
                      .arg(outcome.sourceLength));
    if (outcome.result == CopyResult::EndedAtDamage)
        host.note(QStringLiteral("Ended in front of the damaged block at byte %1: run again to retry it, "
                                 "or without --no-skip to bridge it with blank data")
                      .arg(outcome.position));
    if (outcome.bridgedBlocks > 0)
        host.note(QStringLiteral("%1 bridged with blank data, %2")
                      .arg(blocksText(outcome.bridgedBlocks), positionsText(outcome.bridgedBlocks, outcome.bridgedAt)));
    // Kept blocks are counted apart from bridged ones, because here the destination still holds
    // data from an earlier run.
    if (outcome.keptBlocks > 0)
        host.note(QStringLiteral("%1 could not be read again; %2 keeps the bytes an earlier run saved there, %3")
                      .arg(blocksText(outcome.keptBlocks), pathText(host.destination),
                           positionsText(outcome.keptBlocks, outcome.keptAt)));
    if (outcome.result == CopyResult::Stopped) {
        // --start-kb would restart where it restarted before, not go on
        // from the stop.
        const QString next = commandText(words, {}, {QStringLiteral("--start-kb")});
        // The two commands differ exactly when dropping --start-kb changed something: "copravo-cli
        // --start-kb 8 a b" is offered as "copravo-cli a b" with "to continue", while without that
        // option the note says that the same command continues.
        host.note(stopNote(outcome.position, next, next == commandText(words)));
    }
}

} // namespace

ExitStatus runCopy(const Options& options, const QList<QByteArray>& words, std::function<bool()> signalled)
{
    CopyCliHost host(std::move(signalled));
    host.source = options.settings.source;
    host.destination = options.settings.destination;
    // Whole kilobytes as plain digits read the same in every locale.
    host.startKb = QString::number(options.startKb);
    host.skip = options.skip;
    host.quiet = options.quiet;

    // The job makes its own closing calls on the host before it returns, so the notes of endNotes
    // come after them.
    const CopyOutcome outcome = runCopyJob(host);
    endNotes(host, outcome, words);
    switch (outcome.result) {
    case CopyResult::Complete:
        return ExitStatus::Complete;
    case CopyResult::CompleteWithBlanks:
        return ExitStatus::Blanks;
    case CopyResult::EndedAtDamage:
        return ExitStatus::EndedAtDamage;
    case CopyResult::Stopped:
        return ExitStatus::Stopped;
    // Failed leaves the switch and shares the return below, so a result without a case of its own
    // would also end as a failure.
    case CopyResult::Failed:
        break;
    }
    return ExitStatus::Failure;
}

} // namespace copravo::cli

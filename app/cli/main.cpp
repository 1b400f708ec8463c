// copravo-cli: the copy engine from a terminal, for scripts, servers and
// media that hang a desktop.

#include "CliOptions.h"
#include "ClosingNotes.h"
#include "CopyJob.h"
#include "RescueCli.h"
#include "StandardStreams.h"
#include "StatusText.h"
#include "TerminalOutput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace copravo;
using namespace copravo::cli;

namespace {

enum ExitCode {
    ExitComplete = 0,
    ExitFailure = 1,
    ExitBlanks = 2,
    ExitEndedAtDamage = 3,
    ExitStopped = 4,
};

volatile std::sig_atomic_t signalCount = 0;

extern "C" void onStopSignal(int)
{
    signalCount = signalCount + 1;
    if (signalCount >= 2)
        _exit(ExitStopped); // the writes went straight to the system: nothing is lost
}

void installSignals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal or a dropped ssh connection stops like Ctrl+C, map
    // saved; under nohup, which ignores it on purpose, the run goes on.
    struct sigaction hangUp;
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &sa, nullptr);
    // A reader of our output that goes away (| head) must not kill the copy.
    std::signal(SIGPIPE, SIG_IGN);
}

class CliHost final : public CopyHost, public CopyDisplay {
public:
    QByteArray source;
    QByteArray destination;
    QString startKb = QStringLiteral("-1");
    bool skip = true;
    bool quiet = false;

    CliHost()
        : m_terminal(isatty(STDOUT_FILENO) == 1),
          m_throttle(m_terminal ? 100 : 1000)
    {
    }

    QByteArray sourcePath() override { return source; }
    QByteArray destinationPath() override { return destination; }
    QString startOffsetText() override { return startKb; }
    bool skipDamaged() override { return skip; }

    // A signal counts as a stop whatever the job set while preparing.
    bool StopRequested() override { return m_stop || signalCount > 0; }
    void SetStopRequested(bool value) override { m_stop = value; }
    bool CanClose() override { return m_canClose; }
    void SetCanClose(bool value) override { m_canClose = value; }

    clsCount &rateMeter() override { return m_meter; }
    CopyDisplay &display() override { return *this; }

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

    void ShowStart(const StartReport &start) override
    {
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
    void note(const QString &text)
    {
        if (quiet)
            return;
        if (m_lineOpen) {
            endLine();
            std::fflush(stdout);
        }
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
        m_blank = blankBytes;
        if (quiet || m_terminal)
            return;
        if (m_blankThrottle.due(false))
            showBlankLine();
    }

    void ShowMark(BlockMark) override {}

    void ShowBlock(const BlockReport &report) override
    {
        m_report = report;
        m_pending = true;
        if (report.newSpeed)
            m_speedChanged = true;
    }

    void ShowEnd(const EndReport &report) override
    {
        if (quiet)
            return;
        catchUp();
        endLine();
        put(stdout, EndText(report.position, report.totalTicks) + QLatin1Char('\n'));
        put(stdout, AverageSpeedText(report.totalSpeed) + QLatin1Char('\n'));
        std::fflush(stdout);
    }

    void ShowFailure(const QString &description) override
    {
        if (!quiet) {
            catchUp();
            endLine();
            std::fflush(stdout);
        }
        put(stderr, FailureText(description) + QLatin1Char('\n'));
        std::fflush(stderr);
    }

private:
    // The display's final state before the closing lines or a failure.
    void catchUp()
    {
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
        m_pending = false;
        if (quiet)
            return;
        const QString progress = ProgressText(m_report.position, m_report.sourceLength);
        if (m_terminal) {
            QString line = progress;
            if (m_report.hasSpeed)
                line += QLatin1Char(' ') + SpeedText(m_report.speed);
            QStringList lines = {line};
            if (m_blank > 0)
                lines << BlankText(m_blank);
            rewriteTerminalLines(lines, m_shownLines);
            m_shownLines = int(lines.size());
            m_lineOpen = true;
        } else {
            put(stdout, progress + QLatin1Char('\n'));
            if (m_report.hasSpeed && m_speedChanged)
                put(stdout, SpeedText(m_report.speed) + QLatin1Char('\n'));
            m_speedChanged = false;
        }
        std::fflush(stdout);
    }

    void endLine()
    {
        if (m_lineOpen) {
            put(stdout, QStringLiteral("\n"));
            m_lineOpen = false;
            m_shownLines = 0;
        }
    }

    bool m_terminal;
    DisplayThrottle m_throttle;
    DisplayThrottle m_blankThrottle{5000};
    qint64 m_blank = 0;
    qint64 m_blankShown = 0;
    int m_shownLines = 0;
    clsCount m_meter;
    bool m_stop = true;
    bool m_canClose = true;
    BlockReport m_report;
    bool m_pending = false;
    bool m_speedChanged = false;
    bool m_lineOpen = false;
};

// "at byte 8192", "at bytes 0, 8192", "the first ten at bytes ...".
QString positionsText(qint64 count, const QList<qint64> &positions)
{
    QStringList numbers;
    for (qint64 p : positions)
        numbers << QString::number(p);
    const QString list = numbers.join(QStringLiteral(", "));
    if (count == 1)
        return QStringLiteral("at byte ") + list;
    if (count > positions.size())
        return QStringLiteral("the first %1 at bytes ").arg(positions.size()) + list;
    return QStringLiteral("at bytes ") + list;
}

QString blocksText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 damaged block") : QStringLiteral("%1 damaged blocks").arg(count);
}

void endNotes(CliHost &host, const CopyOutcome &outcome, const QList<QByteArray> &words)
{
    if (outcome.result == CopyResult::Failed)
        return;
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
    if (outcome.keptBlocks > 0)
        host.note(QStringLiteral("%1 could not be read again; %2 keeps the bytes an earlier run saved there, %3")
                      .arg(blocksText(outcome.keptBlocks), pathText(host.destination),
                           positionsText(outcome.keptBlocks, outcome.keptAt)));
    if (outcome.result == CopyResult::Stopped) {
        // --start-kb would restart where it restarted before, not go on
        // from the stop.
        const QString next = cli::commandText(words, {}, {QStringLiteral("--start-kb")});
        host.note(cli::stopNote(outcome.position, next, next == cli::commandText(words)));
    }
}

int usageError(const QString &message)
{
    put(stderr, QStringLiteral("copravo-cli: ") + message + QLatin1Char('\n'));
    std::fputs(usageText, stderr);
    return ExitFailure;
}

// Help and version texts are the whole output: one that did not arrive
// (a full disk, a closed pipe) is a failure, not a success.
int finishText()
{
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return ExitComplete;
    const int error = errno;
    put(stderr, QStringLiteral("copravo-cli: cannot write to standard output: %1\n")
                    .arg(QString::fromLocal8Bit(std::strerror(error))));
    return ExitFailure;
}

} // namespace

int main(int argc, char **argv)
{
    if (!ensureStandardDescriptors())
        return ExitFailure;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.ok())
        return usageError(parsed.error);
    const Options &options = parsed.options;
    switch (options.command) {
    case Command::Help:
        std::fputs(usageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(helpText, stdout);
        return finishText();
    case Command::Version:
        std::printf("copravo-cli %s\n", COPRAVO_VERSION);
        return finishText();
    case Command::Copy:
        break;
    }

    installSignals();
    QList<QByteArray> words;
    for (int i = 0; i < argc; ++i)
        words << QByteArray(argv[i]);
    if (!options.map.isNull()) {
        RescueCliOptions rescue;
        rescue.words = words;
        rescue.quiet = options.quiet;
        rescue.settings.source = options.source;
        rescue.settings.destination = options.destination;
        rescue.settings.map = options.map;
        rescue.settings.scrape = options.scrape;
        rescue.settings.retries = options.retries;
        rescue.settings.sectorSize = options.sectorSize;
        rescue.settings.direct = options.direct;
        rescue.settings.fromCopy = options.fromCopy;
        QStringList words;
        for (int i = 0; i < argc; ++i)
            words << QString::fromLocal8Bit(argv[i]);
        rescue.settings.commandLine = words.join(QLatin1Char(' '));
        return runRescue(rescue, [] { return signalCount > 0; });
    }
    CliHost host;
    host.source = options.source;
    host.destination = options.destination;
    // Whole kilobytes as plain digits read the same in every locale.
    host.startKb = QString::number(options.startKb);
    host.skip = options.skip;
    host.quiet = options.quiet;

    const CopyOutcome outcome = runCopyJob(host);
    endNotes(host, outcome, words);
    switch (outcome.result) {
    case CopyResult::Complete:
        return ExitComplete;
    case CopyResult::CompleteWithBlanks:
        return ExitBlanks;
    case CopyResult::EndedAtDamage:
        return ExitEndedAtDamage;
    case CopyResult::Stopped:
        return ExitStopped;
    case CopyResult::Failed:
        break;
    }
    return ExitFailure;
}

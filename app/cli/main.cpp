// copravo-cli: the copy engine from a terminal, for scripts, servers and
// media that hang a desktop.

#include "CopyJob.h"
#include "StatusText.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

using namespace copravo;

namespace {

enum ExitCode {
    ExitComplete = 0,
    ExitFailure = 1,
    ExitBlanks = 2,
    ExitEndedAtDamage = 3,
    ExitStopped = 4,
};

const char usageText[] =
    "Usage: copravo-cli [--no-skip] [--start-kb N] [--quiet] SOURCE DESTINATION\n"
    "       copravo-cli --help | --version\n";

const char helpText[] =
    "Copies SOURCE to DESTINATION in blocks of 8192 bytes, saving as much of a file\n"
    "on a damaged medium as can be read. An existing DESTINATION is taken as an\n"
    "earlier, partial copy and continued at its end; nothing is ever truncated.\n"
    "\n"
    "Options:\n"
    "  --no-skip      end the copy in front of the first damaged block instead of\n"
    "                 writing it as blank data (8192 bytes of 0xFF); running the\n"
    "                 same command again tries that block again\n"
    "  --start-kb N   with an existing DESTINATION, restart at kilobyte N of both\n"
    "                 files when DESTINATION is longer than that; 0 or less (the\n"
    "                 default, -1) continues at its end\n"
    "  --quiet        print nothing on standard output\n"
    "  --help         show this help\n"
    "  --version      show the version\n"
    "\n"
    "SIGINT (Ctrl+C) or SIGTERM stops after the block in hand; running the same\n"
    "command again resumes. A second signal ends at once; every block written so\n"
    "far stays.\n"
    "\n"
    "Exit status:\n"
    "  0  copied to the end of SOURCE, no damaged block (or nothing left to copy)\n"
    "  1  a failure (the reason follows \"System Error:\" on standard error) or a\n"
    "     usage error\n"
    "  2  copied to the end, damaged blocks bridged with blank data\n"
    "  3  ended in front of a damaged block (--no-skip)\n"
    "  4  stopped by a signal\n";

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
    // A reader of our output that goes away (| head) must not kill the copy.
    std::signal(SIGPIPE, SIG_IGN);
}

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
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

    void ClearBlank() override {}

    void ShowBlank(qint64 blankBytes) override
    {
        if (quiet)
            return;
        endLine();
        put(stdout, BlankText(blankBytes) + QLatin1Char('\n'));
        std::fflush(stdout);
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
        if (m_pending)
            showProgress();
        endLine();
        put(stdout, EndText(report.position, report.totalTicks) + QLatin1Char('\n'));
        put(stdout, AverageSpeedText(report.totalSpeed) + QLatin1Char('\n'));
        std::fflush(stdout);
    }

    void ShowFailure(const QString &description) override
    {
        if (!quiet) {
            if (m_pending)
                showProgress();
            endLine();
            std::fflush(stdout);
        }
        put(stderr, FailureText(description) + QLatin1Char('\n'));
        std::fflush(stderr);
    }

private:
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
            // A line wider than the terminal wraps, and "\r" would then
            // rewrite only its last part.
            struct winsize ws;
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
                line.truncate(ws.ws_col - 1);
            put(stdout, QStringLiteral("\r\x1b[K") + line);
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
        }
    }

    bool m_terminal;
    DisplayThrottle m_throttle;
    clsCount m_meter;
    bool m_stop = true;
    bool m_canClose = true;
    BlockReport m_report;
    bool m_pending = false;
    bool m_speedChanged = false;
    bool m_lineOpen = false;
};

int usageError(const char *message)
{
    if (message)
        std::fprintf(stderr, "copravo-cli: %s\n", message);
    std::fputs(usageText, stderr);
    return ExitFailure;
}

} // namespace

int main(int argc, char **argv)
{
    installSignals();
    CliHost host;
    QByteArray paths[2];
    int pathCount = 0;
    bool optionsDone = false;

    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!optionsDone && arg[0] == '-' && arg[1] == '-') {
            if (std::strcmp(arg, "--") == 0) {
                optionsDone = true;
            } else if (std::strcmp(arg, "--help") == 0) {
                std::fputs(usageText, stdout);
                std::fputs("\n", stdout);
                std::fputs(helpText, stdout);
                return ExitComplete;
            } else if (std::strcmp(arg, "--version") == 0) {
                std::printf("copravo-cli %s\n", COPRAVO_VERSION);
                return ExitComplete;
            } else if (std::strcmp(arg, "--no-skip") == 0) {
                host.skip = false;
            } else if (std::strcmp(arg, "--quiet") == 0) {
                host.quiet = true;
            } else if (std::strcmp(arg, "--start-kb") == 0) {
                if (i + 1 >= argc)
                    return usageError("--start-kb needs a number of kilobytes");
                host.startKb = QString::fromLocal8Bit(argv[++i]);
            } else if (std::strncmp(arg, "--start-kb=", 11) == 0) {
                host.startKb = QString::fromLocal8Bit(arg + 11);
            } else {
                std::fprintf(stderr, "copravo-cli: unknown option %s\n", arg);
                return usageError(nullptr);
            }
            continue;
        }
        if (pathCount == 2)
            return usageError("too many arguments");
        // Paths stay the bytes they came as: a name that is not valid in the
        // locale's encoding must still open.
        paths[pathCount++] = QByteArray(arg);
    }
    if (pathCount != 2)
        return usageError("SOURCE and DESTINATION are needed");

    host.source = paths[0];
    host.destination = paths[1];

    const CopyOutcome outcome = CopyFileData(host);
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

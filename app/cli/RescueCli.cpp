/*
 * Runs one rescue from the command line and turns its outcome into an exit status. RescueFileData
 * does the work and calls back into RescueCliHost for stop requests, notices and progress;
 * afterwards end() writes the closing lines from the outcome. Standard output carries progress and
 * results, standard error the notes and failures.
 */
#include "RescueCli.h"

#include "ClosingNotes.h"
#include "CopyHost.h"
#include "EarlyReadsFileAccess.h"
#include "StatusText.h"
#include "TerminalOutput.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace copravo::cli {

namespace {

class RescueCliHost final : public RescueHost {
public:
    RescueCliHost(bool quiet, std::function<bool()> stop)
        : m_quiet(quiet), m_stop(std::move(stop)), m_terminal(isatty(STDOUT_FILENO) == 1),
          m_throttle(m_terminal ? TerminalRefreshMs : RescueLogRefreshMs)
    {}

    bool stopRequested() override { return m_stop(); }

    void showNotice(const QString& text) override
    {
        if (m_quiet)
            return; // --quiet: no notes, only failures
        // Ends the live display before writing to standard error, since both streams may be the
        // same terminal.
        m_lines.end();
        put(stderr, text + QLatin1Char('\n'));
        std::fflush(stderr);
    }

    void showProgress(const RescueProgress& progress) override
    {
        if (m_quiet || !progress.map)
            return;
        // Done once, at the first progress that has a map; the flag also tells end() that there is
        // a last line to write.
        if (!m_totalShown) {
            put(stdout, TotalText(progress.map->length()) + QLatin1Char('\n'));
            std::fflush(stdout);
            m_totalShown = true;
        }
        // Kept even when the throttle holds the display back, so that end() starts from the newest
        // numbers.
        m_last = progress;
        m_last.map = nullptr; // the job's own map, gone when it returns
        if (!m_throttle.due(false))
            return;
        show(rescueProgressLine(progress, false));
    }

    void end(const RescueOutcome& out, const RescueCliOptions& options)
    {
        if (!m_quiet) {
            // The live line's last word is the map the job ended with, not
            // what it showed up to five seconds before.
            if (m_totalShown) {
                RescueProgress last = m_last;
                // Points into out, which outlives this call; m_last itself keeps its null map.
                last.map = &out.map;
                last.phase = out.map.phase;
                show(rescueProgressLine(last, true));
            }
            m_lines.end();
            // A job that failed before any read has nothing to sum up, so only its failure is
            // printed.
            if (out.result != RescueResult::Failed || out.reads > 0) {
                put(stdout, EndText(out.rescuedThisRun, out.totalTicks) + QLatin1Char('\n'));
                put(stdout, AverageSpeedText(out.totalSpeed) + QLatin1Char('\n'));
                put(stdout, rescueSummary(out.map) + QLatin1Char('\n'));
            }
            std::fflush(stdout);
        }
        if (out.result == RescueResult::Failed) {
            put(stderr, FailureText(out.failure) + QLatin1Char('\n'));
            std::fflush(stderr);
        }
        // With --quiet showNotice drops this note, while the failure above is still printed.
        const QString next = rescueNextStep(out, options.settings, options.words);
        if (!next.isEmpty())
            showNotice(next);
    }

private:
    void show(const QString& line)
    {
        if (m_terminal) {
            // A terminal gets its line redrawn; a file or pipe gets a new line only when the text
            // has changed.
            m_lines.show({line});
        } else if (line != m_lastLine) {
            put(stdout, line + QLatin1Char('\n'));
        }
        m_lastLine = line;
        std::fflush(stdout);
    }

    bool m_quiet;
    std::function<bool()> m_stop;
    // Must stay declared before m_throttle, whose initializer reads it: members are initialized in
    // the order of declaration.
    bool m_terminal;
    DisplayThrottle m_throttle;
    bool m_totalShown = false;
    TerminalLines m_lines;
    RescueProgress m_last;
    QString m_lastLine;
};

} // namespace

ExitStatus runRescue(const RescueCliOptions& options, std::function<bool()> stopRequested)
{
    RescueCliHost host(options.quiet, std::move(stopRequested));
    // Lives until the function returns, and its destructor stops any early reads still left.
    // Without options.early it stays empty and the job uses the system's file access directly.
    std::optional<EarlyReadsFileAccess> early;
    if (options.early)
        early.emplace(systemFileAccess(), *options.early);
    const RescueOutcome out =
        RescueFileData(host, options.settings, early ? static_cast<FileAccess&>(*early) : systemFileAccess());
    host.end(out, options);
    switch (out.result) {
    case RescueResult::Complete:
        return ExitStatus::Complete;
    case RescueResult::Incomplete:
        return ExitStatus::Blanks;
    case RescueResult::Stopped:
        return ExitStatus::Stopped;
    case RescueResult::Failed:
        break;
    }
    return ExitStatus::Failure;
}

} // namespace copravo::cli

#include "RescueCli.h"

#include "ClosingNotes.h"
#include "CopyHost.h"
#include "StatusText.h"
#include "TerminalOutput.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

#include <unistd.h>

namespace copravo {

namespace {

class RescueCliHost final : public RescueHost {
public:
    RescueCliHost(bool quiet, std::function<bool()> stop)
        : m_quiet(quiet), m_stop(std::move(stop)), m_terminal(isatty(STDOUT_FILENO) == 1),
          m_throttle(m_terminal ? 100 : 5000)
    {
    }

    bool stopRequested() override { return m_stop(); }

    void showNotice(const QString &text) override
    {
        if (m_quiet)
            return; // --quiet: no notes, only failures
        endLine();
        put(stderr, text + QLatin1Char('\n'));
        std::fflush(stderr);
    }

    void showProgress(const RescueProgress &progress) override
    {
        if (m_quiet || !progress.map)
            return;
        if (!m_totalShown) {
            put(stdout, TotalText(progress.map->length()) + QLatin1Char('\n'));
            std::fflush(stdout);
            m_totalShown = true;
        }
        m_last = progress;
        m_last.map = nullptr; // the job's own map, gone when it returns
        if (!m_throttle.due(false))
            return;
        show(cli::rescueProgressLine(progress, false));
    }

    void end(const RescueOutcome &out, const RescueCliOptions &options)
    {
        if (!m_quiet) {
            // The live line's last word is the map the job ended with, not
            // what it showed up to five seconds before.
            if (m_totalShown) {
                RescueProgress last = m_last;
                last.map = &out.map;
                last.phase = out.map.phase;
                show(cli::rescueProgressLine(last, true));
            }
            endLine();
            if (out.result != RescueResult::Failed || out.reads > 0) {
                put(stdout, EndText(out.rescuedThisRun, out.totalTicks) + QLatin1Char('\n'));
                put(stdout, AverageSpeedText(out.totalSpeed) + QLatin1Char('\n'));
                put(stdout, cli::rescueSummary(out.map) + QLatin1Char('\n'));
            }
            std::fflush(stdout);
        }
        if (out.result == RescueResult::Failed) {
            put(stderr, FailureText(out.failure) + QLatin1Char('\n'));
            std::fflush(stderr);
        }
        const QString next = cli::rescueNextStep(out, options.settings, options.words);
        if (!next.isEmpty())
            showNotice(next);
    }

private:
    void show(const QString &line)
    {
        if (m_terminal) {
            rewriteTerminalLine(line);
            m_lineOpen = true;
        } else if (line != m_lastLine) {
            put(stdout, line + QLatin1Char('\n'));
        }
        m_lastLine = line;
        std::fflush(stdout);
    }

    void endLine()
    {
        if (m_lineOpen) {
            put(stdout, QStringLiteral("\n"));
            std::fflush(stdout);
            m_lineOpen = false;
        }
    }

    bool m_quiet;
    std::function<bool()> m_stop;
    bool m_terminal;
    DisplayThrottle m_throttle;
    bool m_totalShown = false;
    bool m_lineOpen = false;
    RescueProgress m_last;
    QString m_lastLine;
};

} // namespace

int runRescue(const RescueCliOptions &options, std::function<bool()> stopRequested)
{
    RescueCliHost host(options.quiet, std::move(stopRequested));
    const RescueOutcome out = RescueFileData(host, options.settings);
    host.end(out, options);
    switch (out.result) {
    case RescueResult::Complete:
        return 0;
    case RescueResult::Incomplete:
        return 2;
    case RescueResult::Stopped:
        return 4;
    case RescueResult::Failed:
        break;
    }
    return 1;
}

} // namespace copravo

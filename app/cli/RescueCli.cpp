#include "RescueCli.h"

#include "CopyHost.h"
#include "StatusText.h"
#include "TerminalOutput.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

#include <unistd.h>

namespace copravo {

namespace {

QString passText(const RescueProgress &p)
{
    switch (p.phase) {
    case MapPhase::Copying:
        return QStringLiteral("Pass %1 copying %2").arg(p.pass).arg(p.backwards ? QStringLiteral("backwards")
                                                                               : QStringLiteral("forwards"));
    case MapPhase::Trimming:
        return QStringLiteral("Trimming");
    case MapPhase::Scraping:
        return QStringLiteral("Scraping");
    case MapPhase::Retrying:
        return QStringLiteral("Retry %1").arg(p.pass);
    default:
        return QStringLiteral("Finishing");
    }
}

QString durationText(qint64 ms)
{
    const qint64 s = (ms + 999) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1h%2m").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0'));
    if (s >= 60)
        return QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(s);
}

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
        if (!m_throttle.due(false))
            return;
        show(progress);
    }

    void show(const RescueProgress &p)
    {
        const RescueMap &map = *p.map;
        const qint64 rescued = map.bytes(AreaStatus::Rescued);
        QString line = passText(p) + QStringLiteral(": rescued ") + ShortByteSize(rescued) + QStringLiteral(" (")
            + PercentText(rescued, map.length()) + QStringLiteral("), bad ") + ShortByteSize(map.failedBytes())
            + QStringLiteral(" in %1 areas, non-tried ").arg(map.failedAreas())
            + ShortByteSize(map.bytes(AreaStatus::NonTried));
        if (p.rate >= 0)
            line += QStringLiteral(", ") + ShortByteSize(p.rate) + QStringLiteral("/s");
        if (p.remainingMs >= 0)
            line += QStringLiteral(", ") + durationText(p.remainingMs) + QStringLiteral(" left");
        if (m_terminal) {
            rewriteTerminalLine(line);
            m_lineOpen = true;
        } else {
            put(stdout, line + QLatin1Char('\n'));
        }
        std::fflush(stdout);
    }

    void end(const RescueOutcome &out)
    {
        if (!m_quiet) {
            endLine();
            if (out.result != RescueResult::Failed || out.reads > 0) {
                const RescueMap &map = out.map;
                const qint64 rescued = map.bytes(AreaStatus::Rescued);
                put(stdout, EndText(out.rescuedThisRun, out.totalTicks) + QLatin1Char('\n'));
                put(stdout, AverageSpeedText(out.totalSpeed) + QLatin1Char('\n'));
                put(stdout, QStringLiteral("Rescued %1 of %2 bytes (%3); bad %4 bytes in %5 areas\n")
                                .arg(rescued)
                                .arg(map.length())
                                .arg(map.length() == 0 ? QStringLiteral("100.00%") : PercentText(rescued, map.length()))
                                .arg(map.failedBytes())
                                .arg(map.failedAreas()));
            }
            std::fflush(stdout);
        }
        if (out.result == RescueResult::Failed) {
            put(stderr, FailureText(out.failure) + QLatin1Char('\n'));
            std::fflush(stderr);
        }
    }

private:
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
};

} // namespace

int runRescue(const RescueCliOptions &options, std::function<bool()> stopRequested)
{
    RescueCliHost host(options.quiet, std::move(stopRequested));
    const RescueOutcome out = RescueFileData(host, options.settings);
    host.end(out);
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

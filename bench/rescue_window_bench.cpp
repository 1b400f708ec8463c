// The map-driven rescue through the real window, offscreen: fills the two
// fields, starts the rescue as 复制 does (its map DESTINATION.map) and waits
// for it to return, with the rescue window and its map picture live. Prints
// the milliseconds from the start to the return on standard output; exits
// 0 when every byte was rescued, 2 when some were not, 1 on a failure. Used
// by bench_rescue_vs_ddrescue next to copravo-cli --map.
//
//   copravo-rescue-window-bench [--scrape] SOURCE DESTINATION

#include "RescueWindow.h"
#include "Startup.h"
#include "frmCopy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    bool scrape = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--scrape") == 0) {
        scrape = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: %s [--scrape] SOURCE DESTINATION\n", argv[0]);
        return 1;
    }
    const auto app = copravo::startup::makeApplication(argc, argv);
    copravo::frmCopy window;
    QString error;
    if (!copravo::startup::loadWindow(window, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    window.showCentred();
    window.setText(QStringLiteral("textFrom"), QFile::decodeName(argv[first]));
    window.setText(QStringLiteral("textTo"), QFile::decodeName(argv[first + 1]));

    QElapsedTimer clock;
    clock.start();
    QEventLoop job;
    QObject::connect(&window, &copravo::frmCopy::jobFinished, &job, &QEventLoop::quit);
    window.SetRunning(true);
    window.rescueChoices(scrape, 0);
    window.startRescue(false);
    if (window.jobActive())
        job.exec();
    const qint64 ms = clock.elapsed();

    const copravo::RescueOutcome& out = window.lastRescue();
    if (out.result == copravo::RescueResult::Failed) {
        std::fprintf(stderr, "the rescue failed: %s\n", qPrintable(out.failure));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(ms));
    return out.result == copravo::RescueResult::Complete ? 0 : 2;
}

// Copies one file through the real window: fills the two fields, presses
// copy and waits for the job (on its own thread) to return, with the window on the screen and
// its status display live. Prints the milliseconds from the click to the
// job's return on standard output. Used by window_bench.sh.

#include "Startup.h"
#include "frmCopy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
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
    // Let the window reach the screen before the click, as a person's would:
    // the event loop sleeps between events, so the wait costs no core that
    // the series beside it would miss.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    window.setText(QStringLiteral("textFrom"), QFile::decodeName(argv[1]));
    window.setText(QStringLiteral("textTo"), QFile::decodeName(argv[2]));
    QElapsedTimer clock;
    clock.start();
    QEventLoop job;
    QObject::connect(&window, &copravo::frmCopy::jobFinished, &job, &QEventLoop::quit);
    window.cmdCopy_Click();
    if (window.jobActive())
        job.exec();
    const qint64 ms = clock.elapsed();
    QCoreApplication::processEvents();

    const copravo::CopyOutcome& out = window.lastOutcome();
    if (out.result != copravo::CopyResult::Complete) {
        std::fprintf(stderr, "the copy did not complete: %s\n", qPrintable(out.failure));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(ms));
    return 0;
}

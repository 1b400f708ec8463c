// copravo-cli: the copy engine from a terminal, for scripts, servers and
// media that hang a desktop. The program proper, loaded by its executable
// (launch.cpp) once that has started the rescue's first reads.

#include "CliOptions.h"
#include "CopyCli.h"
#include "ExitStatus.h"
#include "RescueCli.h"
#include "TerminalOutput.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace copravo;
using namespace copravo::cli;

namespace {

volatile std::sig_atomic_t signalCount = 0;

extern "C" void onStopSignal(int)
{
    signalCount = signalCount + 1;
    if (signalCount >= 2)
        _exit(exitCode(ExitStatus::Stopped)); // the writes went straight to the system: nothing is lost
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

ExitStatus usageError(const QString& message)
{
    put(stderr, QStringLiteral("copravo-cli: ") + message + QLatin1Char('\n'));
    std::fputs(usageText, stderr);
    return ExitStatus::Failure;
}

// Help and version texts are the whole output: one that did not arrive
// (a full disk, a closed pipe) is a failure, not a success.
ExitStatus finishText()
{
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return ExitStatus::Complete;
    const int error = errno;
    put(stderr, QStringLiteral("copravo-cli: cannot write to standard output: %1\n")
                    .arg(QString::fromLocal8Bit(std::strerror(error))));
    return ExitStatus::Failure;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int copravoCliMain(int argc, char** argv, EarlyReads* early)
{
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.ok())
        return exitCode(usageError(parsed.error));
    const Options& options = parsed.options;
    switch (options.command) {
    case Command::Help:
        std::fputs(usageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(helpText, stdout);
        return exitCode(finishText());
    case Command::Version:
        std::printf("copravo-cli %s\n", COPRAVO_VERSION);
        return exitCode(finishText());
    case Command::Copy:
        break;
    }

    installSignals();
    QList<QByteArray> words;
    for (int i = 0; i < argc; ++i)
        words << QByteArray(argv[i]);
    if (options.rescue()) {
        RescueCliOptions rescue;
        rescue.words = words;
        rescue.quiet = options.quiet;
        rescue.settings = options.settings;
        rescue.early = early;
        return exitCode(runRescue(rescue, [] { return signalCount > 0; }));
    }
    return exitCode(runCopy(options, words, [] { return signalCount > 0; }));
}

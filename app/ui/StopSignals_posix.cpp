#include "StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace copravo {

namespace {

// A signal handler may do almost nothing; writing the signal's number into a
// pipe is one of the few safe things, and the event loop reads it.
int wakePipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &number, 1);
    errno = saved;
}

bool installHandler(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a read of the medium that the signal interrupts would
    // come back as EINTR; the jobs retry that, but there is no need to make them.
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

} // namespace

bool routeStopSignals(std::function<void(int signal)> onSignal)
{
    if (wakePipe[0] != -1)
        return false;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        unsigned char number = 0;
        while (::read(wakePipe[0], &number, 1) == 1)
            onSignal(number);
    });

    // A signal the starter ignores stays ignored: nohup ignores SIGHUP, and a
    // shell ignores SIGINT for what it started in the background, so that a
    // Ctrl+C meant for something else does not end the window.
    bool routed = installHandler(SIGTERM);
    for (const int signal : {SIGINT, SIGHUP}) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            routed = installHandler(signal) && routed;
    }
    return routed;
}

} // namespace copravo

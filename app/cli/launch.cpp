// copravo-cli's executable. It needs nothing but the C and C++ libraries,
// so it runs at once, while Qt and the program proper (the job library)
// take milliseconds to load: a rescue that starts afresh has the medium
// reading from its start in that time, and the job takes those reads over
// when it asks for them, after it has checked and prepared everything as
// always. Every other command line just loads the program and runs it.

#include "EarlyReads.h"
#include "SourcePrefetch.h"
#include "StandardStreams.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

using namespace copravo;
using namespace copravo::cli;

namespace {

using JobMain = int (*)(int, char**, EarlyReads*);
constexpr int FailureExit = 1;

// Beside this program (the build tree), then in its own folder of the
// library folder seen from this program (an install): by absolute names
// only, never through a search path that may lead to the current folder.
void* loadJob()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return nullptr;
    std::string folder(self, size_t(n));
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& path :
         {folder + COPRAVO_CLI_JOB, folder + COPRAVO_BIN_TO_LIB "/copravo/" COPRAVO_CLI_JOB}) {
        if (::access(path.c_str(), F_OK) == 0)
            return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return nullptr;
}

int runJob(int argc, char** argv, EarlyReads* early)
{
    void* job = loadJob();
    const auto run = job ? reinterpret_cast<JobMain>(dlsym(job, "copravoCliMain")) : nullptr;
    if (!run) {
        const char* reason = dlerror();
        std::fprintf(stderr, "copravo-cli: cannot load the program %s: %s\n", COPRAVO_CLI_JOB,
                     reason ? reason : "not found beside copravo-cli or in its library folder");
        return FailureExit;
    }
    return run(argc, argv, early);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any file is opened: none may become standard output.
    if (!ensureStandardDescriptors())
        return FailureExit;
    SourcePrefetch early;
    const std::optional<EarlyRescue> rescue = scanRescueCommand(argc, argv);
    if (!rescue || !early.open(*rescue))
        return runJob(argc, argv, nullptr);

    // The job on a thread of its own, the reads on this one: a thread just
    // made may wait for a processor while its maker keeps one busy, and the
    // medium must not wait. Signals are the job's (its stop, its second
    // signal): this thread takes none, so that no read here is interrupted.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int status = FailureExit;
    std::thread job;
    try {
        job = std::thread([&] {
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            status = runJob(argc, argv, &early);
            early.stop(); // a job that ended before it read
        });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return runJob(argc, argv, nullptr);
    }
    early.read();
    job.join();
    return status;
}

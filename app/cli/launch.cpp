// copravo-cli's executable. It needs the C library alone, so it runs at
// once, while Qt and the program proper (the job module, with the C++
// library) take milliseconds to load: a rescue that starts afresh has the
// medium reading from its start in that time, and the job takes those reads
// over when it asks for them, after it has checked and prepared everything
// as always. Every other command line just loads the program and runs it.

#include "EarlyReads.h"
#include "SourcePrefetch.h"
#include "StandardStreams.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

using namespace copravo;
using namespace copravo::cli;

// No C++ library here to supply it: EarlyReads' table of virtual calls names it.
extern "C" void __cxa_pure_virtual() { std::abort(); }

namespace {

using JobMain = int (*)(int, char**, EarlyReads*);
constexpr int FailureExit = 1;

// `folder` + `name` into `path` (of `room` bytes), or false.
bool joined(char* path, size_t room, const char* folder, size_t folderLength, const char* name)
{
    const size_t n = std::strlen(name);
    if (folderLength + n + 1 > room)
        return false;
    std::memcpy(path, folder, folderLength);
    std::memcpy(path + folderLength, name, n + 1);
    return true;
}

// Beside this program (the build tree), then in its own folder of the
// library folder seen from this program (an install): by absolute names
// only, never through a search path that may lead to the current folder.
void* loadJob()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return nullptr;
    self[n] = '\0';
    const size_t folder = size_t(std::strrchr(self, '/') - self) + 1;
    char path[4096 + 256];
    const char* const names[] = {COPRAVO_CLI_JOB, COPRAVO_BIN_TO_LIB "/copravo/" COPRAVO_CLI_JOB};
    for (const char* name : names) {
        if (joined(path, sizeof path, self, folder, name) && ::access(path, F_OK) == 0)
            return dlopen(path, RTLD_NOW | RTLD_LOCAL);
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

struct Job {
    int argc;
    char** argv;
    SourcePrefetch* early;
    sigset_t signals; // the program's own
};

void* jobThread(void* arg)
{
    Job& job = *static_cast<Job*>(arg);
    pthread_sigmask(SIG_SETMASK, &job.signals, nullptr);
    const int status = runJob(job.argc, job.argv, job.early);
    // The program ends with its job, also when that ended before it took
    // the early reads over: never after a read the main thread may still
    // wait for, which on a failing disk can take minutes.
    job.early->stop();
    std::exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any file is opened: none may become standard output.
    if (!ensureStandardDescriptors())
        return FailureExit;
    SourcePrefetch early;
    EarlyRescue rescue;
    if (!scanRescueCommand(argc, argv, rescue) || !early.open(rescue))
        return runJob(argc, argv, nullptr);

    // The job on a thread of its own, the reads on this one: a thread just
    // made may wait for a processor while its maker keeps one busy, and the
    // medium must not wait. Signals are the job's (its stop, its second
    // signal): this thread takes none, so that no read here is interrupted.
    Job job{argc, argv, &early, {}};
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &job.signals);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, jobThread, &job) != 0) {
        pthread_sigmask(SIG_SETMASK, &job.signals, nullptr);
        return runJob(argc, argv, nullptr);
    }
    early.read();
    pthread_join(thread, nullptr); // the job ends the program
    return FailureExit;
}

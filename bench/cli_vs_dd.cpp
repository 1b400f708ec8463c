// Times copravo-cli against dd doing the same work (8 KiB calls, one flush at
// the end) on a file in /dev/shm, so that the cost per block shows rather
// than the disk's. Runs alternate, so drift of the machine hits both alike.
// Prints the median wall times, their ratio, and the peak memory of a
// 16 MiB and a 1 GiB copy.
//
//   bench_cli_vs_dd COPRAVO_CLI [--size-mib N] [--runs N] [--dir DIR]

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// status is the exit code, or -1 when a signal ended the program; maxRssKiB is in KiB because
// Linux reports ru_maxrss that way.
struct Result {
    double seconds = 0;
    long maxRssKiB = 0;
    int status = -1;
};

// The clock runs from before the fork until the child is reaped, so process start and exit count
// for both programs alike. wait4() gives the usage of this one child, where getrusage() would give
// the largest of all children so far.
Result timed(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only standard output is discarded; error messages of the program still reach the
        // terminal.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp() fails; 127 is the shell's code for a command not found.
        // _exit() leaves out the stdio flush, which would print the parent's buffered text a
        // second time.
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool makeFile(const std::string& path, long long mib)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> block(1 << 20);
    // The fixed seed gives the same bytes on every run. The top byte is taken because the low bits
    // of such a generator repeat after a short period.
    unsigned x = 12345;
    for (long long m = 0; m < mib; ++m) {
        for (char& c : block) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) {
            ::close(fd);
            return false;
        }
    }
    return ::close(fd) == 0;
}

// Takes a copy, so sorting leaves the caller's order alone. Of four values it averages those at
// index 1 and 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COPRAVO_CLI [--size-mib N] [--runs N] [--dir DIR]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1];
    long long sizeMiB = 1024;
    int runs = 7;
    std::string dir = "/dev/shm";
    // Options are read in pairs, so a last one without a value is ignored, and so is an unknown
    // one together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size-mib"))
            sizeMiB = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
    }

    // The process id keeps two benchmarks running in the same folder from using each other's
    // files.
    const std::string tag = std::to_string(getpid());
    const std::string src = dir + "/copravo-bench-src-" + tag;
    const std::string small = dir + "/copravo-bench-small-" + tag;
    const std::string dst = dir + "/copravo-bench-dst-" + tag;
    if (!makeFile(src, sizeMiB) || !makeFile(small, 16)) {
        std::fprintf(stderr, "cannot write the %lld MiB test file in %s: %s\n", sizeMiB, dir.c_str(),
                     std::strerror(errno));
        ::unlink(src.c_str());
        ::unlink(small.c_str());
        return 1;
    }

    std::vector<double> cliTimes, ddTimes;
    long cliRss = 0;
    // The target is removed before both copies, so each program creates a new file and neither one
    // overwrites what the other left.
    for (int i = 0; i < runs; ++i) {
        ::unlink(dst.c_str());
        const Result c = timed({cli, "--quiet", src, dst});
        ::unlink(dst.c_str());
        const Result d = timed({"dd", "if=" + src, "of=" + dst, "bs=8192", "conv=fsync", "status=none"});
        if (c.status != 0 || d.status != 0) {
            std::fprintf(stderr, "a run failed (copravo-cli %d, dd %d)\n", c.status, d.status);
            return 1;
        }
        cliTimes.push_back(c.seconds);
        ddTimes.push_back(d.seconds);
        cliRss = std::max(cliRss, c.maxRssKiB);
        std::printf("run %d: copravo-cli %.3f s, dd %.3f s\n", i + 1, c.seconds, d.seconds);
    }
    ::unlink(dst.c_str());
    const Result s = timed({cli, "--quiet", small, dst});
    ::unlink(dst.c_str());
    ::unlink(src.c_str());
    ::unlink(small.c_str());

    const double mc = median(cliTimes), md = median(ddTimes);
    std::printf("%lld MiB, %d alternating runs, medians: copravo-cli %.3f s, dd %.3f s\n", sizeMiB, runs, mc, md);
    std::printf("ratio copravo-cli / dd: %.3f (goal 1.05 or less)\n", mc / md);
    // A copy that held the whole file in memory would show a difference near 1008 MiB at the
    // default size (1024 - 16); a fixed buffer keeps it near zero.
    std::printf("peak memory of copravo-cli: %ld KiB copying 16 MiB, %ld KiB copying %lld MiB (difference %ld KiB)\n",
                s.maxRssKiB, cliRss, sizeMiB, cliRss - s.maxRssKiB);
    return 0;
}

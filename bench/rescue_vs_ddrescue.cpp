// copravo-cli --map against GNU ddrescue on the same damaged media: the FUSE
// fixture (tests/fixtures/badfs.c) serves a file whose chosen ranges fail
// after a delay, as a dying disk's do, and logs every read. Per medium and
// mode it prints, for each tool: the bytes lost (not rescued by its map),
// the failed reads, the failed reads made before every good 8 KiB block was
// in, and the wall time. The first pass is compared with `ddrescue -n`,
// --scrape with plain ddrescue.
//
//   bench_rescue_vs_ddrescue COPRAVO_CLI COPRAVO_BADFS [--dir DIR] [--runs N]

#include "RescueMap.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace copravo;

namespace {

using Args = std::vector<std::string>;
using Ranges = std::vector<std::pair<long long, long long>>;

pid_t spawn(const Args &args, bool quiet)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int waitExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

QByteArray readFile(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct Medium {
    std::string name;
    long long length;
    Ranges bad;
    Args options; // for the fixture
};

struct Measure {
    long long lost = -1;
    long long failed = 0;
    long long failedBeforeGood = -1;
    double seconds = 0;
    int status = -1;
};

// Failed reads before every 8 KiB block that holds no damage was delivered.
long long failedBeforeGood(const QByteArray &log, long long length, const Ranges &bad)
{
    const long long blocks = (length + 8191) / 8192;
    std::vector<char> needed(size_t(blocks), 1);
    for (auto [s, e] : bad)
        for (long long b = s / 8192; b * 8192 < e; ++b)
            needed[size_t(b)] = 0;
    std::vector<long long> missing(size_t(blocks), 0);
    long long open = 0;
    for (long long b = 0; b < blocks; ++b)
        if (needed[size_t(b)])
            missing[size_t(b)] = std::min<long long>(8192, length - b * 8192), ++open;
    std::vector<char> got(size_t(length), 0);
    long long failures = 0;
    for (const QByteArray &line : log.split('\n')) {
        if (open == 0)
            return failures;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3)
            continue;
        const long long pos = f[0].toLongLong();
        const long long result = f[2].toLongLong();
        if (result < 0) {
            ++failures;
            continue;
        }
        for (long long p = pos; p < std::min(pos + result, length); ++p) {
            if (got[size_t(p)])
                continue;
            got[size_t(p)] = 1;
            const size_t b = size_t(p / 8192);
            if (needed[b] && --missing[b] == 0)
                --open;
        }
    }
    return open == 0 ? failures : -1;
}

class Mount {
public:
    Mount(const std::string &badfs, const std::string &dir, const std::string &backing, const Medium &m,
          const std::string &log)
        : m_dir(dir)
    {
        ::mkdir(dir.c_str(), 0755);
        Args args = {badfs, "--backing", backing, "--log", log};
        for (auto [s, e] : m.bad)
            args.insert(args.end(), {"--bad", std::to_string(s) + "-" + std::to_string(e)});
        args.insert(args.end(), m.options.begin(), m.options.end());
        args.push_back(dir);
        m_pid = spawn(args, false);
        struct stat st;
        for (int i = 0; i < 100; ++i) {
            if (::stat((dir + "/image").c_str(), &st) == 0) {
                m_ok = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Mount()
    {
        if (m_ok)
            waitExit(spawn({"fusermount3", "-u", m_dir}, true));
        if (m_pid > 0)
            waitExit(m_pid);
    }
    bool ok() const { return m_ok; }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    bool m_ok = false;
};

Measure measure(const Args &command, const std::string &log, const std::string &map, const Medium &m)
{
    // A missing log is empty already.
    if (::truncate(log.c_str(), 0) != 0 && errno != ENOENT)
        std::perror(log.c_str());
    Measure r;
    const auto start = std::chrono::steady_clock::now();
    r.status = waitExit(spawn(command, true));
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QByteArray reads = readFile(log);
    for (const QByteArray &line : reads.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f[2].startsWith('-'))
            ++r.failed;
    }
    r.failedBeforeGood = failedBeforeGood(reads, m.length, m.bad);
    try {
        const RescueMap rm = RescueMap::parse(readFile(map));
        r.lost = rm.length() - rm.bytes(AreaStatus::Rescued);
    } catch (const Failure &) {
    }
    return r;
}

void print(const char *tool, const Measure &r)
{
    std::printf("    %-22s lost %9lld B  failed reads %6lld  before all good data %6lld  %8.2f s%s\n", tool, r.lost,
                r.failed, r.failedBeforeGood, r.seconds,
                r.status == 0 || r.status == 2 ? "" : "  (exit status not 0/2!)");
}

Ranges spots(long long length, int count, long long size, unsigned seed)
{
    std::mt19937 gen(seed);
    Ranges r;
    for (int i = 0; i < count; ++i) {
        const long long slot = length / count;
        const long long s = (i * slot + 65536 + (long long)(gen() % (slot - 2 * 65536 - size))) / 512 * 512;
        r.push_back({s, s + size});
    }
    return r;
}

} // namespace

// The machine's load, printed before and after the series: a series that
// ran beside other work says little about the goals.
void printLoad(const char *when)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("Load average %.2f %.2f %.2f on %ld processors %s\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN), when);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COPRAVO_CLI COPRAVO_BADFS [--dir DIR] [--runs N]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1];
    const std::string badfs = argv[2];
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    int runs = 5;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        std::fprintf(stderr, "/dev/fuse cannot be used here\n");
        return 1;
    }
    if (waitExit(spawn({"ddrescue", "--version"}, true)) != 0) {
        std::fprintf(stderr, "GNU ddrescue is not installed (Debian: gddrescue)\n");
        return 1;
    }
    char pattern[] = "/copravo-rescue-bench.XXXXXX";
    std::string dir = base + pattern;
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const long long length = 64LL << 20;
    const std::string backing = dir + "/backing";
    {
        std::mt19937 gen(1);
        QByteArray data(length, Qt::Uninitialized);
        for (long long i = 0; i < length; ++i)
            data[i] = char(gen() & 0xFF);
        QFile f(QString::fromStdString(backing));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != length)
            return 1;
    }

    const std::string failing = "20"; // ms per failed read: a dying disk's retries, much shortened
    // Scraping reads every damaged sector; at 20 ms each a megabyte would take minutes.
    const std::string scrapeFailing = "1";
    const std::vector<Medium> first = {
        {"16 scattered spots of 4 KiB", length, spots(length, 16, 4096, 2), {"--fail-delay-ms", failing}},
        {"partial reads (3000 bytes a call), 8 spots", length, spots(length, 8, 6144, 3),
         {"--chunk", "3000", "--fail-delay-ms", failing}},
        {"one damaged area of 8 MiB", length, {{20000000, 20000000 + (8 << 20)}}, {"--fail-delay-ms", failing}},
    };
    const std::vector<Medium> scrape = {
        {"16 scattered spots of 4 KiB", length, spots(length, 16, 4096, 2), {"--fail-delay-ms", scrapeFailing}},
        {"partial reads (3000 bytes a call), 8 spots", length, spots(length, 8, 6144, 3),
         {"--chunk", "3000", "--fail-delay-ms", scrapeFailing}},
        {"one damaged area of 1 MiB", length, {{20000000, 20000000 + (1 << 20)}}, {"--fail-delay-ms", scrapeFailing}},
    };
    const std::string log = dir + "/reads";
    const std::string mnt = dir + "/mnt";
    auto run = [&](const Medium &m, bool scraping) {
        Mount mount(badfs, mnt, backing, m, log);
        if (!mount.ok()) {
            std::fprintf(stderr, "cannot mount the fixture\n");
            std::exit(1);
        }
        const std::string image = mnt + "/image";
        for (const char *f : {"/ours.img", "/ours.map", "/dd.img", "/dd.map"})
            ::unlink((dir + f).c_str());
        Args ours = {cli, "--quiet", "--map", dir + "/ours.map", image, dir + "/ours.img"};
        Args theirs = {"ddrescue", "-q", image, dir + "/dd.img", dir + "/dd.map"};
        if (scraping)
            ours.insert(ours.begin() + 2, "--scrape");
        else
            theirs.insert(theirs.begin() + 2, "-n");
        std::printf("  %s (%s)\n", m.name.c_str(),
                    (m.options.size() >= 2 ? "failed read " + m.options.back() + " ms" : std::string()).c_str());
        print(scraping ? "copravo-cli --scrape" : "copravo-cli --map", measure(ours, log, dir + "/ours.map", m));
        print(scraping ? "ddrescue" : "ddrescue -n", measure(theirs, log, dir + "/dd.map", m));
    };

    std::printf("copravo-cli --map against GNU ddrescue, 64 MiB media through FUSE (%s)\n", dir.c_str());
    printLoad("before");
    std::printf("First pass (copravo-cli --map, ddrescue -n):\n");
    for (const Medium &m : first)
        run(m, false);
    std::printf("Scraping (copravo-cli --map --scrape, ddrescue):\n");
    for (const Medium &m : scrape)
        run(m, true);

    // Healthy, every request costing 300 us: only the cost per read shows.
    const Medium healthy = {"healthy, 300 us per read", length, {}, {"--delay-us", "300"}};
    std::printf("Healthy medium, 300 us per read, median of %d runs each:\n", runs);
    std::vector<double> ours, theirs;
    {
        Mount mount(badfs, mnt, backing, healthy, log);
        if (!mount.ok())
            return 1;
        for (int i = 0; i < runs; ++i) {
            for (const char *f : {"/ours.img", "/ours.map", "/dd.img", "/dd.map"})
                ::unlink((dir + f).c_str());
            ours.push_back(measure({cli, "--quiet", "--map", dir + "/ours.map", mnt + "/image", dir + "/ours.img"}, log,
                                   dir + "/ours.map", healthy)
                               .seconds);
            theirs.push_back(
                measure({"ddrescue", "-q", mnt + "/image", dir + "/dd.img", dir + "/dd.map"}, log, dir + "/dd.map", healthy)
                    .seconds);
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double a = ours[ours.size() / 2];
    const double b = theirs[theirs.size() / 2];
    std::printf("    copravo-cli --map %.2f s, ddrescue %.2f s, ratio %.2f\n", a, b, a / b);
    printLoad("after");

    for (const char *f : {"/ours.img", "/ours.map", "/dd.img", "/dd.map", "/reads", "/backing"})
        ::unlink((dir + f).c_str());
    ::rmdir(mnt.c_str());
    ::rmdir(dir.c_str());
    return 0;
}

// copravo-cli --map against GNU ddrescue on the same damaged media: the FUSE
// fixture (tests/fixtures/badfs.c) serves a file whose chosen ranges fail
// after a delay, as a dying disk's do, and logs every read with its time.
// Each scenario runs ddrescue first, then copravo-cli, on fresh copies; per
// tool it prints the wall time, the failed reads, the bytes lost (not
// rescued by its map), the bytes rescued by 10, 50 and 90 % of ddrescue's
// time, and the largest resident memory. The first pass is compared with
// `ddrescue -n`, --scrape with plain ddrescue, --retries N with
// `ddrescue -rN`; the map rows scrape a plain file from a map of many areas,
// where only the cost of the map shows. With --window, the window's rescue
// (its offscreen harness) runs the first-pass and scrape media too and is
// checked against copravo-cli: the same reads, the same destination bytes,
// the same map, and its time beside the command line's.
//
// With --runs N every row is run N times, the two tools in turn, and each
// column shows the median of its N figures (the @% columns of each run taken
// at that run's own ddrescue time): on FUSE one run moves by 10 % and more.
// A row whose first ddrescue run passes a minute is run once.
//
//   bench_rescue_vs_ddrescue COPRAVO_CLI COPRAVO_BADFS [--dir DIR] [--only TEXT] [--window HARNESS] [--runs N]

#include "RescueMap.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace copravo;

namespace {

using Args = std::vector<std::string>;

long long monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

pid_t spawn(const Args& args, bool quiet, const std::string& output = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!output.empty()) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(out, 1);
            dup2(null, 2);
        } else if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

struct Exit {
    int status = -1;
    long maxRssKb = 0;
    bool timedOut = false;
};

// Waits for the child, killing it after `limitS` seconds (0: no limit).
Exit waitExit(pid_t pid, double limitS = 0)
{
    Exit e;
    const long long deadline = limitS > 0 ? monotonicUs() + (long long)(limitS * 1e6) : 0;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t r = wait4(pid, &status, deadline ? WNOHANG : 0, &usage);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return e;
        if (deadline && monotonicUs() > deadline && !e.timedOut) {
            ::kill(pid, SIGKILL);
            e.timedOut = true;
        }
        if (deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    e.maxRssKb = usage.ru_maxrss;
    return e;
}

// The measured commands are started by a small process forked before this
// one holds any log: on Linux a child's peak resident memory counts what its
// parent held when it forked, and a scrape's logs are tens of MiB, which
// showed as the next tool's memory.
class Launcher {
public:
    struct Launched {
        Exit exit;
        long long startUs = 0;
        long long endUs = 0;
    };

    void start()
    {
        int request[2];
        int reply[2];
        if (::pipe(request) != 0 || ::pipe(reply) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        m_pid = fork();
        if (m_pid == 0) {
            ::close(request[1]);
            ::close(reply[0]);
            serve(request[0], reply[1]);
            _exit(0);
        }
        ::close(request[0]);
        ::close(reply[1]);
        m_to = request[1];
        m_from = reply[0];
    }

    ~Launcher()
    {
        if (m_pid <= 0)
            return;
        ::close(m_to);
        ::close(m_from);
        waitExit(m_pid);
    }

    Launched run(const Args& command, const std::string& output, double limitS)
    {
        std::string text;
        auto put = [&text](const std::string& field) {
            const auto n = uint32_t(field.size());
            text.append(reinterpret_cast<const char*>(&n), sizeof n);
            text += field;
        };
        put(std::to_string(limitS));
        put(output);
        for (const std::string& a : command)
            put(a);
        const auto size = uint32_t(text.size());
        Launched r;
        if (!writeAll(m_to, &size, sizeof size) || !writeAll(m_to, text.data(), text.size())
            || !readAll(m_from, &r, sizeof r)) {
            std::fprintf(stderr, "the launcher is gone\n");
            std::exit(1);
        }
        return r;
    }

private:
    // The whole of `size` bytes through one pipe, whatever a call moves.
    template <typename Byte, typename Call>
    static bool moveAll(int fd, Byte* data, size_t size, Call call)
    {
        for (size_t done = 0; done < size;) {
            const ssize_t n = call(fd, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    static bool writeAll(int fd, const void* data, size_t size)
    {
        return moveAll(fd, static_cast<const char*>(data), size, ::write);
    }
    static bool readAll(int fd, void* data, size_t size) { return moveAll(fd, static_cast<char*>(data), size, ::read); }

    static void serve(int from, int to)
    {
        uint32_t size = 0;
        while (readAll(from, &size, sizeof size)) {
            std::string text(size, '\0');
            if (!readAll(from, text.data(), size))
                return;
            std::vector<std::string> fields;
            for (size_t at = 0; at + sizeof(uint32_t) <= text.size();) {
                uint32_t n = 0;
                std::memcpy(&n, text.data() + at, sizeof n);
                at += sizeof n;
                fields.push_back(text.substr(at, n));
                at += n;
            }
            if (fields.size() < 3)
                return;
            const double limitS = std::atof(fields[0].c_str());
            const std::string output = fields[1];
            const Args command(fields.begin() + 2, fields.end());
            Launched r;
            r.startUs = monotonicUs();
            r.exit = waitExit(spawn(command, true, output), limitS);
            r.endUs = monotonicUs();
            if (!writeAll(to, &r, sizeof r))
                return;
        }
    }

    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};

Launcher launcher;

QByteArray readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool copyFile(const std::string& from, const std::string& to)
{
    return waitExit(spawn({"cp", from, to}, true)).status == 0;
}

enum class Mode { FirstPass, Scrape, Retries, MapOnly };

struct Scenario {
    std::string name;
    long long length;
    Mode mode;
    Args fixture; // the fixture's damage and delays
    int retries = 0;
    long long mapAreas = 0; // MapOnly: areas in the map both start from
};

struct Measure {
    double seconds = 0;
    long long failed = 0;
    long long lost = -1;
    long long at[3] = {-1, -1, -1}; // bytes rescued by 10, 50, 90 % of ddrescue's time
    long maxRssKb = 0;
    int status = -1;
    bool timedOut = false;
    long long startUs = 0;
    QByteArray log;
};

class Mount {
public:
    Mount(const std::string& badfs, const std::string& dir, const std::string& backing, const Args& options,
          const std::string& log)
        : m_dir(dir)
    {
        ::mkdir(dir.c_str(), 0755);
        Args args = {badfs, "--backing", backing, "--log", log, "--log-times"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir);
        m_pid = spawn(args, false);
        struct stat st;
        for (int i = 0; i < 200; ++i) {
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

// `timing`: a file where the command prints its own milliseconds (the window's
// harness, whose time runs from the start of the rescue, not of Qt).
Measure measure(const Args& command, const std::string& log, const std::string& map, double limitS,
                const std::string& timing = {})
{
    // A missing log is empty already.
    if (!log.empty() && ::truncate(log.c_str(), 0) != 0 && errno != ENOENT)
        std::perror(log.c_str());
    Measure r;
    const Launcher::Launched launched = launcher.run(command, timing, limitS);
    const Exit& e = launched.exit;
    r.startUs = launched.startUs;
    r.seconds = double(launched.endUs - r.startUs) / 1e6;
    if (!timing.empty())
        r.seconds = readFile(timing).trimmed().toDouble() / 1000.0;
    r.status = e.status;
    r.maxRssKb = e.maxRssKb;
    r.timedOut = e.timedOut;
    if (!log.empty()) {
        r.log = readFile(log);
        for (const QByteArray& line : r.log.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 3 && f[2].startsWith('-'))
                ++r.failed;
        }
    }
    try {
        const RescueMap rm = RescueMap::parse(readFile(map));
        r.lost = rm.length() - rm.bytes(AreaStatus::Rescued);
    } catch (const Failure&) {
    }
    return r;
}

// Bytes delivered by the medium up to each moment (seconds after the start).
void rescuedBy(Measure& m, const double (&moments)[3])
{
    for (int k = 0; k < 3; ++k)
        m.at[k] = 0;
    for (const QByteArray& line : m.log.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 4)
            continue;
        const long long result = f[2].toLongLong();
        const double when = double(f[3].toLongLong() - m.startUs) / 1e6;
        if (result <= 0)
            continue;
        for (int k = 0; k < 3; ++k)
            if (when <= moments[k])
                m.at[k] += result;
    }
}

// A map's areas and position, without the comment lines that name the program.
QByteArray mapBody(const std::string& path)
{
    QByteArray body;
    for (const QByteArray& line : readFile(path).split('\n'))
        if (!line.startsWith('#'))
            body += line + '\n';
    return body;
}

// The fixture's log without the times: which reads, in which order, with what result.
QByteArray readsOf(const QByteArray& log)
{
    QByteArray reads;
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 3)
            reads += f[0] + ' ' + f[1] + ' ' + f[2] + '\n';
    }
    return reads;
}

std::string mib(long long bytes)
{
    if (bytes < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / 1048576.0);
    return text;
}

void printHeader()
{
    std::printf("%-44s %-22s %9s %8s %12s %8s %8s %8s %8s\n", "scenario", "tool", "time s", "failed", "lost B",
                "@10% MiB", "@50% MiB", "@90% MiB", "mem MiB");
}

// Each figure the median of the runs': no one lucky or slow run decides.
Measure medianOf(std::vector<Measure> runs)
{
    auto median = [&runs](auto field) {
        std::vector<decltype(field(runs.front()))> v;
        for (const Measure& m : runs)
            v.push_back(field(m));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Measure m;
    m.seconds = median([](const Measure& r) { return r.seconds; });
    m.failed = median([](const Measure& r) { return r.failed; });
    m.lost = median([](const Measure& r) { return r.lost; });
    for (int k = 0; k < 3; ++k)
        m.at[k] = median([k](const Measure& r) { return r.at[k]; });
    m.maxRssKb = median([](const Measure& r) { return r.maxRssKb; });
    m.status = runs.front().status;
    for (const Measure& r : runs) {
        m.timedOut = m.timedOut || r.timedOut;
        if (r.status != 0 && r.status != 2)
            m.status = r.status;
    }
    m.log = runs.back().log;
    return m;
}

void printRow(const std::string& scenario, const std::string& tool, const Measure& m, bool timed)
{
    char time[32];
    std::snprintf(time, sizeof time, m.timedOut ? ">%.0f" : "%.2f", m.seconds);
    std::printf("%-44s %-22s %9s %8lld %12lld %8s %8s %8s %8.1f%s\n", scenario.c_str(), tool.c_str(), time, m.failed,
                m.lost, timed ? mib(m.at[0]).c_str() : "-", timed ? mib(m.at[1]).c_str() : "-",
                timed ? mib(m.at[2]).c_str() : "-", double(m.maxRssKb) / 1024.0,
                m.timedOut || m.status == 0 || m.status == 2 ? "" : "  (exit status not 0/2!)");
    std::fflush(stdout);
}

// A map of `areas` areas over a file of areas * 512 bytes: non-scraped
// sectors between rescued ones, as scraping a much damaged disk meets them.
QByteArray manyAreasMap(long long areas)
{
    QByteArray text = "# current_pos  current_status  current_pass\n0x00000000     /               1\n"
                      "#      pos        size  status\n";
    char line[64];
    for (long long i = 0; i < areas; ++i) {
        std::snprintf(line, sizeof line, "0x%08llX  0x00000200  %c\n", (unsigned long long)(i * 512),
                      i % 2 == 0 ? '+' : '/');
        text += line;
    }
    return text;
}

bool writeFile(const std::string& path, const QByteArray& data)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool writeRandom(const std::string& path, long long length, unsigned seed)
{
    std::mt19937_64 gen(seed);
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (long long done = 0; done < length;) {
        for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
            const quint64 v = gen();
            std::memcpy(block.data() + i, &v, 8);
        }
        const long long n = std::min<long long>(block.size(), length - done);
        if (f.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

// The damaged stretch [from, from + size) with `islands` islands of good
// data of `island` bytes spread evenly inside it.
Args islandsOf(long long from, long long size, int islands, long long island)
{
    Args args;
    const long long part = size / islands;
    for (int i = 0; i < islands; ++i) {
        const long long s = from + i * part;
        args.insert(args.end(), {"--bad", std::to_string(s) + "-" + std::to_string(s + part - island)});
    }
    return args;
}

Args join(Args a, const Args& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s COPRAVO_CLI COPRAVO_BADFS [--dir DIR] [--only TEXT] [--window HARNESS] [--runs N]\n",
                     argv[0]);
        return 2;
    }
    const std::string cli = argv[1];
    const std::string badfs = argv[2];
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string only;
    std::string window;
    int runs = 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--window") == 0)
            window = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        std::fprintf(stderr, "/dev/fuse cannot be used here\n");
        return 1;
    }
    if (waitExit(spawn({"ddrescue", "--version"}, true)).status != 0) {
        std::fprintf(stderr, "GNU ddrescue is not installed (Debian: gddrescue)\n");
        return 1;
    }
    char pattern[] = "/copravo-rescue-bench.XXXXXX";
    std::string dir = base + pattern;
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }

    const long long MiB = 1 << 20;
    const long long small = 128 * MiB;
    const long long large = 256 * MiB;
    // Milliseconds a failed read costs: a dying disk's retries, much
    // shortened; scraping reads every damaged sector, so it gets less.
    const Args slow = {"--fail-delay-ms", "20"};
    const Args scrapeSlow = {"--fail-delay-ms", "2"};
    const Args mixed = {"--scatter", "24:512:11",  "--scatter", "12:4096:12",
                        "--scatter", "6:65536:13", "--scatter", "2:1048576:14"};
    const Args islands = islandsOf(30 * MiB, 16 * MiB, 8, 256 * 1024);
    const std::vector<Scenario> scenarios = {
        {"mixed damage, first pass", small, Mode::FirstPass, join(mixed, slow)},
        {"mixed damage, scrape", small, Mode::Scrape, join(mixed, scrapeSlow)},
        {"dead band of 8 MiB, first pass", small, Mode::FirstPass,
         join({"--bad", std::to_string(40 * MiB) + "-" + std::to_string(48 * MiB)}, slow)},
        {"dead band of 1 MiB, scrape", small, Mode::Scrape,
         join({"--bad", std::to_string(40 * MiB) + "-" + std::to_string(41 * MiB)}, scrapeSlow)},
        {"islands of good data in 16 MiB, first pass", small, Mode::FirstPass, join(islands, slow)},
        {"10^5 scattered bad sectors, first pass", large, Mode::FirstPass, {"--scatter", "100000:512:21"}},
        {"10^5 scattered bad sectors, scrape", large, Mode::Scrape, {"--scatter", "100000:512:21"}},
        {"slow failures (200 ms), 16 spots, first pass",
         small,
         Mode::FirstPass,
         {"--scatter", "16:4096:31", "--fail-delay-ms", "200"}},
        {"partial reads (3000 B a call), first pass", small, Mode::FirstPass,
         join({"--chunk", "3000", "--scatter", "8:6144:41"}, slow)},
        {"partial reads (3000 B a call), scrape", small, Mode::Scrape,
         join({"--chunk", "3000", "--scatter", "8:6144:41"}, scrapeSlow)},
        {"weak sectors (2nd/3rd try), retries 2", small, Mode::Retries,
         join({"--scatter", "200:512:51:1", "--scatter", "200:512:52:2", "--scatter", "8:4096:53"}, scrapeSlow), 2},
        // Every request costing 300 us: only the cost per read shows.
        {"healthy, 300 us per read, first pass", small, Mode::FirstPass, {"--delay-us", "300"}},
        {"map of 10^4 areas, scrape", 0, Mode::MapOnly, {}, 0, 10000},
        {"map of 10^5 areas, scrape", 0, Mode::MapOnly, {}, 0, 100000},
        {"map of 10^6 areas, scrape", 0, Mode::MapOnly, {}, 0, 1000000},
    };

    const std::string log = dir + "/reads";
    const std::string mnt = dir + "/mnt";
    const std::string backing = dir + "/backing";
    long long backingLength = 0;
    auto files = [&](const char* name) { return dir + "/" + name; };
    auto clean = [&] {
        for (const char* f : {"ours.img", "ours.map", "dd.img", "dd.map", "win.img", "win.img.map"})
            ::unlink(files(f).c_str());
    };
    // The window's harness: no display needed, and a Copy.ini of its own.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", files("config").c_str(), 1);
    // With the environment of the runs, while this process holds none of them.
    launcher.start();

    double load[3] = {0, 0, 0};
    std::printf("copravo-cli --map against GNU ddrescue; media through FUSE in %s\n", dir.c_str());
    if (getloadavg(load, 3) > 0)
        std::printf("Load average at the start %.2f %.2f %.2f on %ld processors\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
    if (runs > 1)
        std::printf("Each row the median of %d runs, the two tools in turn\n", runs);
    printHeader();
    for (const Scenario& s : scenarios) {
        if (!only.empty() && s.name.find(only) == std::string::npos)
            continue;
        clean();
        Args ours = {cli, "--quiet", "--map", files("ours.map")};
        Args theirs = {"ddrescue", "-q"};
        std::string ddTool = "ddrescue";
        std::string ourTool = "copravo-cli --map";
        switch (s.mode) {
        case Mode::FirstPass:
            theirs.push_back("-n");
            ddTool = "ddrescue -n";
            break;
        case Mode::Scrape:
        case Mode::MapOnly:
            ours.push_back("--scrape");
            ourTool = "copravo-cli --scrape";
            break;
        case Mode::Retries:
            ours.insert(ours.end(), {"--scrape", "--retries", std::to_string(s.retries)});
            theirs.push_back("-r" + std::to_string(s.retries));
            ourTool = "copravo-cli --retries " + std::to_string(s.retries);
            ddTool = "ddrescue -r" + std::to_string(s.retries);
            break;
        }
        Measure dd, mine;
        if (s.mode == Mode::MapOnly) {
            const long long length = s.mapAreas * 512;
            const std::string source = files("plain");
            if (!writeRandom(source, length, 7) || !writeFile(files("start.map"), manyAreasMap(s.mapAreas)))
                return 1;
            // Both continue from the same map over a destination that holds
            // what the map calls rescued.
            for (const char* tool : {"dd", "ours"}) {
                if (!copyFile(source, files(tool) + ".img") || !copyFile(files("start.map"), files(tool) + ".map"))
                    return 1;
            }
            theirs.insert(theirs.end(), {source, files("dd.img"), files("dd.map")});
            ours.insert(ours.end(), {source, files("ours.img")});
            std::vector<Measure> dds, mines;
            for (int run = 0; run < runs; ++run) {
                if (run > 0) {
                    if (dds.front().seconds > 60)
                        break;
                    for (const char* tool : {"dd", "ours"}) {
                        if (!copyFile(source, files(tool) + ".img")
                            || !copyFile(files("start.map"), files(tool) + ".map"))
                            return 1;
                    }
                }
                dds.push_back(measure(theirs, "", files("dd.map"), 600));
                mines.push_back(measure(ours, "", files("ours.map"), 600));
            }
            dd = medianOf(dds);
            mine = medianOf(mines);
            ::unlink(source.c_str());
            ::unlink(files("start.map").c_str());
            printRow(s.name, ddTool, dd, false);
            printRow(s.name, ourTool, mine, false);
            continue;
        }
        if (backingLength != s.length) {
            if (!writeRandom(backing, s.length, 1))
                return 1;
            backingLength = s.length;
        }
        const std::string image = mnt + "/image";
        theirs.insert(theirs.end(), {image, files("dd.img"), files("dd.map")});
        ours.insert(ours.end(), {image, files("ours.img")});
        std::vector<Measure> dds, mines;
        for (int run = 0; run < runs && !(run > 0 && dds.front().seconds > 60); ++run) {
            clean();
            // A mount of its own for each tool: weak sectors heal as they are read.
            {
                Mount mount(badfs, mnt, backing, s.fixture, log);
                if (!mount.ok()) {
                    std::fprintf(stderr, "cannot mount the fixture\n");
                    return 1;
                }
                dd = measure(theirs, log, files("dd.map"), 0);
            }
            {
                Mount mount(badfs, mnt, backing, s.fixture, log);
                if (!mount.ok())
                    return 1;
                mine = measure(ours, log, files("ours.map"), 0);
            }
            const double moments[3] = {dd.seconds * 0.1, dd.seconds * 0.5, dd.seconds * 0.9};
            rescuedBy(dd, moments);
            rescuedBy(mine, moments);
            dd.log.clear();
            dds.push_back(dd);
            mines.push_back(mine);
            // The window is compared with the last run, whose files are still there.
            if (run + 1 < runs)
                mine.log.clear();
        }
        dd = medianOf(dds);
        mine = medianOf(mines);
        printRow(s.name, ddTool, dd, true);
        printRow(s.name, ourTool, mine, true);
        if (!window.empty() && (s.mode == Mode::FirstPass || s.mode == Mode::Scrape)) {
            Args args = {window};
            if (s.mode == Mode::Scrape)
                args.push_back("--scrape");
            args.insert(args.end(), {image, files("win.img")});
            Mount mount(badfs, mnt, backing, s.fixture, log);
            if (!mount.ok())
                return 1;
            const Measure win = measure(args, log, files("win.img.map"), 0, files("window-ms"));
            const bool reads = readsOf(mine.log) == readsOf(win.log);
            const bool bytes = readFile(files("ours.img")) == readFile(files("win.img"));
            const bool map = mapBody(files("ours.map")) == mapBody(files("win.img.map"));
            std::printf("%-44s %-22s same reads %s, same bytes %s, same map %s, %.2f s, ratio %.2f%s\n", "",
                        "window (offscreen)", reads ? "yes" : "NO", bytes ? "yes" : "NO", map ? "yes" : "NO",
                        win.seconds, mine.seconds > 0 ? win.seconds / mine.seconds : 0.0,
                        win.status == 0 || win.status == 2 ? "" : "  (exit status not 0/2!)");
            std::fflush(stdout);
        }
        mine.log.clear();
    }

    if (getloadavg(load, 3) > 0)
        std::printf("Load average at the end %.2f %.2f %.2f on %ld processors\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
    clean();
    for (const char* f : {"reads", "backing", "window-ms", "config/Copravo/Copy.ini"})
        ::unlink(files(f).c_str());
    ::rmdir(files("config/Copravo").c_str());
    ::rmdir(files("config").c_str());
    ::rmdir(mnt.c_str());
    ::rmdir(dir.c_str());
    return 0;
}

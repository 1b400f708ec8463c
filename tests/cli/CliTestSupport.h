// What the end-to-end tests of copravo-cli share: running a program with its
// output in files, and mounting the FUSE damaged medium (tests/fixtures/badfs.c).
// The including test defines COPRAVO_BADFS (empty where the fixture was not built).
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace clitest {

using Args = std::vector<std::string>;
using Ranges = std::vector<std::pair<qint64, qint64>>;

// One finished run. The status keeps -1 when no child could be started, a value waitExit() cannot
// produce for a child it has reaped. A run on a terminal leaves err empty, because both streams of
// the program arrive there through the one terminal and land in out.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Paths are bytes here: a test may name a file that is not valid UTF-8.
inline QByteArray fileBytes(const std::string& path)
{
    QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
    // A file that cannot be opened reads as empty, just like one of 0 bytes. Tests that have to
    // tell the two apart ask QFile::exists(); the signal test uses it the other way round and
    // takes a destination not yet made as length 0.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline std::string readAll(const std::string& path) { return fileBytes(path).toStdString(); }

// Replaces the whole content but keeps an existing file, so links to it stay valid. The ASSERT
// macros need a function returning void and leave only this function: after a failed write the
// calling test runs on, with the failure recorded.
inline void writeFile(const std::string& path, const QByteArray& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

// The same length and seed give the same bytes, since the standard fixes the sequence of mt19937.
// A test can therefore call this again for the expected content instead of keeping a copy.
inline QByteArray randomBytes(qint64 n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(gen() & 0xFF);
    return b;
}

// env: "NAME=value" entries set in the child only.
inline pid_t spawn(const Args& args, const std::string& outPath, const std::string& errPath, const Args& env = {})
{
    // Returns at once, while the program is still running, so the caller has to reap the pid with
    // waitExit() or waitpid(). The first argument must be a path: execv() does not search PATH.
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv() keeps the pointer and copies nothing. That is enough here, as the strings stay
        // alive until execv() hands the environment to the new program.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv() failed. _exit() rather than exit() or return, because the
        // child is a copy of the test process: it must neither flush the parent's buffered output
        // again nor carry on with the tests.
        _exit(127);
    }
    return pid;
}

// Blocks until the child has ended. The result is its exit code, or 128 plus the signal that
// killed it, so SIGKILL (9) gives 137. The pid must be a child that has not been reaped yet.
inline int waitExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a program on a new terminal and returns its exit status and all it
// wrote there (the terminal turns "\n" into "\r\n").
inline CliRun runOnTerminal(const Args& args)
{
    CliRun r;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return r;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buf[4096];
    // Read to the end before waiting: a terminal buffers only a little, and a child blocked on a
    // full one would never exit. On Linux the read fails with EIO once the child's side is closed,
    // so an error other than EINTR is the normal end here.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0)
            r.out.append(buf, size_t(n));
    ::close(master);
    r.status = waitExit(pid);
    return r;
}

// What a terminal shows after `out`: the lines of the screen, for the few
// controls the program writes (carriage return, newline, erase to the end
// of the line or the screen, cursor up).
inline std::vector<std::string> screenOf(const std::string& out)
{
    // There is at least one line throughout the replay, and row always names an existing one.
    // Columns count bytes, so a UTF-8 character of two bytes takes two, and long lines do not
    // wrap.
    std::vector<std::string> screen(1);
    size_t row = 0, col = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            // Only the row changes; the column goes back to 0 through the "\r" that the terminal
            // puts in front. After a cursor up, the newline moves onto the line already there
            // instead of adding one.
            if (++row == screen.size())
                screen.emplace_back();
        } else if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            // Reads the optional number between "[" and the final letter: "\x1b[1A" gives n = 1,
            // while "\x1b[K" leaves digits false, which cursor up takes as 1. A sequence cut off
            // by the end of the output ends the replay.
            size_t j = i + 2, n = 0;
            bool digits = false;
            for (; j < out.size() && std::isdigit(static_cast<unsigned char>(out[j])); ++j, digits = true)
                n = n * 10 + size_t(out[j] - '0');
            if (j == out.size())
                break;
            if (out[j] == 'K') {
                // The minimum keeps resize() from lengthening a line that is shorter than the
                // cursor column.
                screen[row].resize(std::min(screen[row].size(), col));
            } else if (out[j] == 'J') {
                screen[row].resize(std::min(screen[row].size(), col));
                screen.resize(row + 1);
            } else if (out[j] == 'A') {
                row -= std::min(row, digits ? n : 1);
            }
            i = j;
        } else {
            std::string& line = screen[row];
            if (line.size() < col)
                line.resize(col, ' ');
            if (col < line.size())
                line[col] = c;
            else
                line.push_back(c);
            ++col;
        }
    }
    // Output that ends in a newline leaves the cursor on a fresh, empty line, which is not
    // counted. Empty output gives no lines at all.
    if (screen.back().empty())
        screen.pop_back();
    return screen;
}

// The fixture's options for byte ranges whose reads fail.
inline Args badRanges(const Ranges& bad)
{
    Args options;
    for (auto [s, e] : bad)
        options.insert(options.end(), {"--bad", std::to_string(s) + "-" + std::to_string(e)});
    return options;
}

// A mounted damaged medium; mounted() is false where FUSE cannot be used.
class BadMedium {
public:
    // Starts the fixture and polls for its image up to 100 times, 50 ms apart, so for about 5
    // seconds. The directory itself proves nothing, as it exists before the mount. The output
    // files lie beside the directory, because the mount would hide files inside it.
    BadMedium(const std::string& dir, const std::string& backing, const Args& options) : m_dir(dir)
    {
        ::mkdir(dir.c_str(), 0755);
        Args args = {COPRAVO_BADFS, "--backing", backing};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir);
        m_pid = spawn(args, dir + ".out", dir + ".err");
        struct stat st;
        for (int i = 0; i < 100; ++i) {
            if (::stat(image().c_str(), &st) == 0) {
                m_mounted = true;
                return;
            }
            int status;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The process has just been reaped. Forgetting its pid keeps the destructor from
                // waiting for it or killing another process that got the same number.
                m_pid = -1;
                m_error = readAll(dir + ".err");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_error = "the filesystem did not appear";
    }

    // The ranges have to become options before the delegation, since the other constructor has
    // already started the fixture when this body runs.
    BadMedium(const std::string& dir, const std::string& backing, const Ranges& bad, Args options)
        : BadMedium(dir, backing, withRanges(bad, std::move(options)))
    {}

    // Unmounts first, so that the fixture can end by itself, and then gives it about 5 seconds
    // before SIGKILL. Each way out reaps the child. This also runs when a test is skipped or left
    // early by an ASSERT.
    ~BadMedium()
    {
        if (m_mounted) {
            if (geteuid() != 0 || ::umount(m_dir.c_str()) != 0)
                waitExit(spawn({"/usr/bin/fusermount3", "-u", m_dir}, m_dir + ".uout", m_dir + ".uerr"));
        }
        if (m_pid > 0) {
            for (int i = 0; i < 100; ++i) {
                int status;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ::kill(m_pid, SIGKILL);
            waitExit(m_pid);
        }
    }

    // A copy would unmount the same directory and reap the same child a second time.
    BadMedium(const BadMedium&) = delete;
    BadMedium& operator=(const BadMedium&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    std::string image() const { return m_dir + "/image"; }

private:
    static Args withRanges(const Ranges& bad, Args options)
    {
        const Args ranges = badRanges(bad);
        options.insert(options.end(), ranges.begin(), ranges.end());
        return options;
    }

    std::string m_dir;
    pid_t m_pid = -1;
    bool m_mounted = false;
    std::string m_error;
};

} // namespace clitest

// Skips the test where the fixture was not built or /dev/fuse is out of reach.
#define REQUIRE_FUSE()                                                                                                 \
    do {                                                                                                               \
        if (std::string(COPRAVO_BADFS).empty())                                                                        \
            GTEST_SKIP() << "the FUSE fixture was not built (libfuse3 missing)";                                       \
        if (::access("/dev/fuse", R_OK | W_OK) != 0)                                                                   \
            GTEST_SKIP() << "/dev/fuse cannot be used here: " << std::strerror(errno);                                 \
    } while (0)

// GTEST_SKIP() returns from the function it stands in, so this belongs in the test body itself; in
// a helper or lambda it would leave only that, and the test would go on without a medium.
#define REQUIRE_MOUNTED(medium)                                                                                        \
    do {                                                                                                               \
        if (!(medium).mounted())                                                                                       \
            GTEST_SKIP() << "cannot mount the FUSE fixture: " << (medium).error();                                     \
    } while (0)

#define REQUIRE_MEDIUM(medium)                                                                                         \
    do {                                                                                                               \
        REQUIRE_FUSE();                                                                                                \
        REQUIRE_MOUNTED(medium);                                                                                       \
    } while (0)

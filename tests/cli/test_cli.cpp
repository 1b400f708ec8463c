// copravo-cli end to end: real files, a real damaged medium (FUSE), a full
// disk, positions past 2 GiB, signals, and a terminal.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace clitest;

// Gives each test its own temporary directory and a way to run the program in it. Tests that must
// act while the program is running call spawn() and waitExit() themselves instead of cli().
class Cli : public ::testing::Test {
protected:
    // Being a member of the fixture, it is removed only after the locals of the test body are
    // gone. A BadMedium declared there has thus been unmounted before its directory is deleted.
    QTemporaryDir tmp;

    std::string path(const char* name) const { return QDir(tmp.path()).filePath(name).toStdString(); }

    // Waits for the end of the program before it reads the two output files. The next call
    // truncates the same files, so the texts of an earlier run survive only in its CliRun.
    CliRun cli(Args args, const Args& env = {})
    {
        args.insert(args.begin(), COPRAVO_CLI);
        CliRun r;
        r.status = waitExit(spawn(args, path("stdout"), path("stderr"), env));
        r.out = readAll(path("stdout"));
        r.err = readAll(path("stderr"));
        return r;
    }
};

// Lines of a non-terminal output.
std::vector<std::string> lines(const std::string& text)
{
    // Text after the last newline is dropped, and empty text gives an empty vector, so front() and
    // back() need output that has at least one full line.
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        result.push_back(text.substr(start, nl - start));
    return result;
}

// rfind() with position 0 can match only at the very start, so the rest of the string is not
// searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(Cli, CopiesAHealthyFileAndResumesNothing)
{
    // Twelve blocks of 8192 bytes and a last one of 1696, so the copy has to handle a short block
    // at the end. The first block alone is 8.19% of the whole.
    const QByteArray data = randomBytes(100000, 1);
    writeFile(path("src"), data);
    CliRun r = cli({path("src"), path("dst")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileBytes(path("dst")), data);
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto l = lines(r.out);
    ASSERT_GE(l.size(), 4u) << r.out;
    EXPECT_EQ(l.front(), "Total 100000byte(97.6 KB)");
    EXPECT_EQ(l[1], "At present completes 8192byte(8.00 KB)(8.19%)") << "the first block is shown";
    EXPECT_EQ(l[l.size() - 3], "At present completes 100000byte(97.6 KB)(100.00%)") << "and the last";
    EXPECT_TRUE(startsWith(l[l.size() - 2], "Copy 100000byte(97.6 KB),Time ")) << l[l.size() - 2];
    EXPECT_TRUE(l[l.size() - 2].find(" Millisecond") != std::string::npos);
    EXPECT_TRUE(startsWith(l.back(), "Average Speed: ")) << l.back();

    // Again: the destination is complete, nothing is copied, still success.
    r = cli({"--start-kb", "-1", path("src"), path("dst")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fileBytes(path("dst")), data);
    // The closing line follows directly on the total, so no progress line was printed for a copy
    // that had nothing to do. The time and the speed vary, hence only the beginning is compared.
    EXPECT_TRUE(startsWith(lines(r.out)[1], "Copy 100000byte(97.6 KB),Time ")) << r.out;
    EXPECT_EQ(r.err, path("dst") + " is already as long as the source (100000 bytes); nothing was copied\n");

    // A partial copy is continued, and standard error says where.
    writeFile(path("dst"), data.left(30000));
    // 30000 is no multiple of the block size: the copy goes on from the exact length of the
    // destination, not from a block boundary.
    r = cli({path("src"), path("dst")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fileBytes(path("dst")), data);
    EXPECT_EQ(r.err, "Continuing " + path("dst") + " at byte 30000\n");

    // A restart inside it overwrites from there; --quiet prints nothing.
    QByteArray spoiled = data;
    // The spoiled bytes lie behind the restart: 40 kilobytes are byte 40960, and the damage begins
    // at 50000. If the option were ignored, the destination would count as complete and keep the
    // ten 'x'.
    spoiled.replace(50000, 10, QByteArray(10, 'x'));
    writeFile(path("dst"), spoiled);
    r = cli({"--quiet", "--start-kb=40", path("src"), path("dst")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(fileBytes(path("dst")), data);
}

TEST_F(Cli, PathBytesPassThroughUnchanged)
{
    // Latin-1 names of an old medium are no valid UTF-8.
    const std::string src = path("caf\xe9-src"), dst = path("caf\xe9-dst");
    writeFile(src, randomBytes(9000, 2));
    const CliRun r = cli({src, dst});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileBytes(dst), randomBytes(9000, 2));
}

TEST_F(Cli, UsageFailuresAndHelp)
{
    writeFile(path("src"), "abc");
    struct Case {
        Args args;
        int status;
        // Compared with a search, since usage text or the system's own message may follow. For the
        // two unknown options the part spans the line break and so also fixes that the usage comes
        // right after the complaint.
        const char* err; // a part of standard error
    };
    const std::vector<Case> cases = {
        {{}, 1, "Usage: copravo-cli"},
        {{path("src")}, 1, "Usage: copravo-cli"},
        {{"--bogus", path("src"), path("dst")}, 1, "copravo-cli: unknown option --bogus\nUsage: copravo-cli"},
        {{"-x", path("src"), path("dst")}, 1, "copravo-cli: unknown option -x\nUsage: copravo-cli"},
        {{"--start-kb"}, 1, "Usage: copravo-cli"},
        {{path("src"), path("dst"), path("third")}, 1, "Usage: copravo-cli"},
        {{path("missing"), path("dst")}, 1, "System Error:"},
        {{path("src"), "/dev/null"}, 1, "System Error:The destination \"/dev/null\" is not a regular file"},
        {{tmp.path().toStdString(), path("dst2")}, 1, "System Error:"},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("dst2")))) << "nothing is created on a failure";

    CliRun r;
    for (const char* help : {"--help", "-h"}) {
        // The unknown option behind it must not turn the request for help into a usage error.
        r = cli({help, "-x"});
        EXPECT_EQ(r.status, 0) << help;
        for (const char* part : {"--no-skip", "--start-kb", "--quiet", "Exit status", "  4  stopped by a signal"})
            EXPECT_NE(r.out.find(part), std::string::npos) << help << ": " << part;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("dst")))) << "an unknown option copies nothing";
    r = cli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(startsWith(r.out, "copravo-cli ")) << r.out;

    // A text that never arrived is no success.
    for (const char* option : {"--help", "--version"}) {
        // Not through cli(), because standard output has to be /dev/full: opening that device
        // works, and each write to it fails with ENOSPC. The program must notice this and exit
        // with 1.
        const int status = waitExit(spawn({COPRAVO_CLI, option}, "/dev/full", path("stderr")));
        EXPECT_EQ(status, 1) << option;
        EXPECT_NE(readAll(path("stderr")).find("No space left on device"), std::string::npos) << option;
    }
}

TEST_F(Cli, ClosedStandardDescriptorsNeverBecomeTheDestination)
{
    // Started with some of 0, 1 and 2 closed, the first files opened would
    // take those numbers, and the notes and progress lines written to
    // "standard output" would land inside the copy.
    const QByteArray data = randomBytes(300000, 12);
    writeFile(path("src"), data);
    const std::vector<std::vector<int>> closedSets = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    // The plain run starts with a partial destination so that it has a "Continuing" note to print,
    // the kind of text that could end up in the copy. The rescue run starts with neither a
    // destination nor a map.
    for (const bool rescue : {false, true}) {
        for (const std::vector<int>& closed : closedSets) {
            SCOPED_TRACE(testing::Message()
                         << (rescue ? "--map" : "plain") << ", closed " << closed.size() << " from " << closed.front());
            ::unlink(path("dst").c_str());
            ::unlink(path("map").c_str());
            if (!rescue)
                writeFile(path("dst"), data.left(100000)); // "Continuing ... at byte 100000"
            Args args = {COPRAVO_CLI};
            if (rescue)
                args.insert(args.end(), {"--map", path("map")});
            args.insert(args.end(), {path("src"), path("dst")});
            // spawn() cannot serve here, as it always leaves 1 and 2 open.
            const pid_t pid = fork();
            if (pid == 0) {
                const int out = ::open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(out, 1);
                dup2(out, 2);
                ::close(out);
                // Has to come after both dup2() calls, which would otherwise open 1 and 2 again.
                // From here on, the lowest free number is what the next open() in the program
                // returns.
                for (int fd : closed)
                    ::close(fd);
                std::vector<char*> argv;
                for (const std::string& a : args)
                    argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                _exit(127);
            }
            EXPECT_EQ(waitExit(pid), 0) << readAll(path("stdout"));
            EXPECT_EQ(fileBytes(path("dst")), data);
            if (rescue) {
                // The map shows one area from 0 over the full length with the status "+": 0x493E0
                // is 300000. A note or progress line written into the map would break this text.
                EXPECT_NE(readAll(path("map")).find("\n0x00000000  0x000493E0  +\n"), std::string::npos)
                    << readAll(path("map"));
            }
        }
    }
}

TEST_F(Cli, APseudoFileIsCopiedToItsEndOrRefusedByTheRescue)
{
    // /proc tells a size of 0 for files that have content.
    CliRun r = cli({"/proc/self/maps", path("maps")});
    EXPECT_EQ(r.status, 0) << r.err;
    const QByteArray maps = fileBytes(path("maps"));
    EXPECT_GT(maps.size(), 100);
    EXPECT_TRUE(maps.endsWith('\n')) << "to its real end";
    // "self" is whichever process reads it, here the program under test, so its own name appears
    // among its mappings. That shows the content is real and not just blank bytes.
    EXPECT_NE(maps.indexOf("copravo-cli"), -1);

    r = cli({"--map", path("m"), "/proc/self/maps", path("mapped")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tells a size of 0 bytes but has content"), std::string::npos) << r.err;
    // The refusal has to come before the destination is created.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("mapped"))));
}

TEST_F(Cli, TheProgramsOwnOutputIsNoDestination)
{
    // Standard output and error go to regular files here; /dev/stdout and
    // /dev/stderr are other names of them.
    writeFile(path("src"), randomBytes(50000, 13));
    struct Case {
        Args args;
        const char* err;
    };
    // cli() sends the two streams to the files "stdout" and "stderr" in the temporary directory.
    // path("stdout") is thus a plain name for the file behind descriptor 1, and a check that knew
    // only the names under /dev would let it pass.
    const std::vector<Case> cases = {
        {{path("src"), "/dev/stdout"}, "The destination \"/dev/stdout\" is this program's own standard output"},
        {{path("src"), "/dev/stderr"}, "The destination \"/dev/stderr\" is this program's own standard error"},
        {{path("src"), path("stdout")}, "is this program's own standard output"},
        {{"--map", path("map"), path("src"), "/dev/stdout"}, "is this program's own standard output"},
        {{"--map", "/dev/stderr", path("src"), path("dst")},
         "The map \"/dev/stderr\" is this program's own standard error"},
        {{"--map", path("stdout"), path("src"), path("dst")}, "is this program's own standard output"},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_NE(r.err.find(std::string("System Error:")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The source has 50000 bytes, so less than 1000 bytes of output cannot hold the copy,
        // while messages still fit.
        EXPECT_LT(r.out.size(), 1000u) << "no data in the program's output";
    }
    // Holds for the mixed cases too: a refused map leaves no destination behind, and a refused
    // destination leaves no map.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("dst"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("map"))));
}

TEST_F(Cli, ASourceAndADestinationThatAreOneFileAreRefused)
{
    const QByteArray data = randomBytes(40000, 10);
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
    writeFile(path("file"), data);
    ASSERT_EQ(::symlink(path("file").c_str(), path("symlink").c_str()), 0);
    ASSERT_EQ(::link(path("file").c_str(), path("hardlink").c_str()), 0);
    // Four names for one file. Resolving paths would settle the first three, but a hard link is a
    // full name of its own, and only the device and inode numbers show that it is the same file.
    for (const std::string& alias : {path("file"), path("sub") + "/../file", path("symlink"), path("hardlink")}) {
        for (const Args& options : {Args{}, Args{"--start-kb", "8"}}) {
            SCOPED_TRACE(alias + (options.empty() ? "" : " --start-kb 8"));
            Args args = options;
            args.push_back(path("file"));
            args.push_back(alias);
            const CliRun r = cli(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("System Error:The source and the destination are the same file"), std::string::npos)
                << r.err;
            // The status alone would not do: opening the destination with truncation before the
            // check would already have emptied the source.
            EXPECT_EQ(fileBytes(path("file")), data);
        }
    }
}

TEST_F(Cli, OnlyFilesAndBlockDevicesAreSources)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    // /dev/zero never ends, and nothing writes to the fifo, so an ordinary blocking open of it for
    // reading would wait forever. The source therefore has to be judged by its type before such an
    // open or any copying.
    for (const std::string& source : {std::string("/dev/zero"), path("fifo"), tmp.path().toStdString()}) {
        SCOPED_TRACE(source);
        const CliRun r = cli({source, path("dst")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("System Error:The source \"" + source + "\" is not a file or a block device"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("dst")))) << "refused before the destination is made";
    }

    // A destination that is a link to nothing says so.
    writeFile(path("src"), "abc");
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    const CliRun r = cli({path("src"), path("dangling")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("System Error:The destination \"" + path("dangling") + "\" is a link to a missing file"),
              std::string::npos)
        << r.err;
    // An open with O_CREAT follows a dangling link and creates its target, so the missing file has
    // to stay missing.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("nowhere"))));
}

TEST_F(Cli, StartKilobytesReadTheSameInEveryLocale)
{
    // A destination of 20 KiB of 'x' over a source of 30 KiB: the bytes
    // kept in front of the new source bytes show where the copy restarted.
    const QByteArray data = randomBytes(30720, 9);
    writeFile(path("src"), data);
    struct Case {
        const char* text;
        qint64 restart; // byte; -1: a usage error
    };
    // Values are rounded to whole kilobytes, halves to the even one: 1.5 and 2.5 both give 2, 3.50
    // gives 4, and 2.5000001 is above the half and gives 3. Zero, anything that rounds to it and
    // negative numbers continue at the end, byte 20480; 19.99 gets there by rounding to 20. The
    // last value times 1024 is 2^63, one more than a qint64 can hold.
    const Case cases[] = {
        {"2", 2048},
        {"+2", 2048},
        {"1.5", 2048},
        {"2.5", 2048},
        {"2.5000001", 3072},
        {"0.49", 20480},
        {"3.50", 4096},
        {"007", 7168},
        {"0", 20480},
        {"-1", 20480},
        {"-2.5", 20480},
        {"19.99", 20480},
        {"1,5", -1},
        {"1,000", -1},
        {"1.000,5", -1},
        {"0x10", -1},
        {"1e1", -1},
        {" 2", -1},
        {"2 ", -1},
        {"1 000", -1},
        {"1'000", -1},
        {"", -1},
        {"-", -1},
        {".5", -1},
        {"5.", -1},
        {"abc", -1},
        {"99999999999999999999", -1},
        {"9007199254740992", -1},
    };
    // German writes the decimal sign as a comma, so a parser that followed the locale would accept
    // "1,5" and misread "1.5". The entry changes the environment of the child only.
    for (const char* locale : {"LC_ALL=C", "LC_ALL=de_DE.UTF-8"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " --start-kb \"" + c.text + "\"");
            const QByteArray old(20480, 'x');
            writeFile(path("dst"), old);
            const CliRun r = cli({"--start-kb", c.text, path("src"), path("dst")}, {locale});
            if (c.restart < 0) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(startsWith(r.err, "copravo-cli: --start-kb needs a number of kilobytes")) << r.err;
                EXPECT_EQ(fileBytes(path("dst")), old) << "nothing is written";
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                // The old 'x' bytes up to the restart, then the source to its end. For 20480 all
                // the old bytes stay and the last 10240 come from the source.
                EXPECT_EQ(fileBytes(path("dst")), old.left(c.restart) + data.mid(c.restart));
            }
        }
    }
    // Read only when the destination exists, but a usage error all the same.
    ::unlink(path("dst").c_str());
    EXPECT_EQ(cli({"--start-kb", "1,5", path("src"), path("dst")}).status, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("dst"))));
    EXPECT_EQ(cli({"--start-kb=abc", path("src"), path("dst")}).status, 1);
}

TEST_F(Cli, ResumesAcrossTwoGibibytes)
{
    const qint64 twoGiB = qint64(1) << 31;
    // The destination ends one block short of 2 GiB. The first block copied therefore ends exactly
    // at 2^31, and the next ones start at positions that no longer fit a signed 32-bit number.
    const qint64 sourceLength = twoGiB + 20000, destinationLength = twoGiB - 8192;
    const QByteArray tail = randomBytes(sourceLength - destinationLength, 3);
    {
        const int fd = ::open(path("big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Writing only the tail leaves a hole in front of it, which reads as zeros and takes
        // hardly any space where the filesystem supports sparse files. The destination gets its
        // length the same way, from ftruncate().
        ASSERT_EQ(::pwrite(fd, tail.constData(), size_t(tail.size()), destinationLength), tail.size());
        ::close(fd);
        ASSERT_EQ(::truncate(path("part").c_str(), 0) == 0 || errno == ENOENT, true);
        const int d = ::open(path("part").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::ftruncate(d, destinationLength), 0);
        ::close(d);
    }
    const CliRun r = cli({path("big"), path("part")});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat(path("part").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, sourceLength);
    QFile part(QString::fromStdString(path("part")));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    // Only the 28192 copied bytes are compared; reading the whole file would take more than 2 GiB
    // of memory.
    ASSERT_TRUE(part.seek(destinationLength));
    EXPECT_EQ(part.readAll(), tail);
    const auto l = lines(r.out);
    EXPECT_EQ(l.front(), "Total 2147503648byte(2.00 GB)");
    // 2^31 + 20000. The progress line checked next stands for the first block, 20000 bytes before
    // the end, and still shows 100.00% because of rounding.
    EXPECT_NE(r.out.find("At present completes 2147483648byte(2.00 GB)(100.00%)"), std::string::npos) << r.out;
    EXPECT_TRUE(startsWith(l[l.size() - 2], "Copy 2147503648byte(2.00 GB),Time ")) << r.out;
}

TEST_F(Cli, FullDiskIsAFailureAndKeepsEveryBlockBeforeIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string small = path("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const QByteArray data = randomBytes(300000, 4);
    writeFile(path("src"), data);
    const CliRun r = cli({path("src"), small + "/dst"});
    // Read before the unmount, as a tmpfs keeps its files in memory and loses them with the mount.
    // The checks follow only when the mount is gone.
    const QByteArray written = fileBytes(small + "/dst");
    ::umount(small.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("System Error:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    // The exact length depends on how much room the small filesystem gives to data. What must hold
    // is that at least four blocks arrived, and that the file is an unbroken beginning of the
    // source.
    EXPECT_GE(written.size(), 8192 * 4);
    EXPECT_LT(written.size(), data.size());
    EXPECT_EQ(written, data.left(written.size()));
    EXPECT_EQ(r.out.find("Copy "), std::string::npos) << "no closing line after a failure";
}

TEST_F(Cli, BlockDeviceAsSource)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    // A device tells its length only by seeking to its end.
    const QByteArray data = randomBytes(1048576 + 3 * 512, 8);
    writeFile(path("disk"), data);
    const int status = waitExit(
        spawn({"/sbin/losetup", "--find", "--show", "--read-only", path("disk")}, path("loop"), path("loop.err")));
    std::string device = readAll(path("loop"));
    // losetup prints the name of the device it chose with a newline, which is not part of the
    // path.
    while (!device.empty() && device.back() == '\n')
        device.pop_back();
    if (status != 0 || device.empty())
        GTEST_SKIP() << "no loop device here: " << readAll(path("loop.err"));
    const CliRun r = cli({device, path("dst")});
    // Detached before the checks, so the device does not stay attached whatever they find.
    waitExit(spawn({"/sbin/losetup", "-d", device}, path("loop"), path("loop.err")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileBytes(path("dst")), data);
    EXPECT_TRUE(startsWith(r.out, "Total 1050112byte(1.00 MB)\n")) << r.out;
}

// What a copy with blank data must produce: every block that touches a bad
// range is 0xFF over its length, every other block is the source's.
QByteArray predicted(const QByteArray& src, const std::vector<std::pair<qint64, qint64>>& bad)
{
    QByteArray out = src;
    // The grid starts at byte 0, and the end of a range is the first byte after it. The range
    // 20000 to 20001 thus blanks 16384 to 24576, and 199000 to 199001 blanks the short last block
    // from 196608 to 200000.
    for (qint64 p = 0; p < src.size(); p += 8192) {
        const qint64 end = std::min<qint64>(p + 8192, src.size());
        for (auto [s, e] : bad)
            if (s < end && e > p)
                out.replace(p, end - p, QByteArray(end - p, char(0xFF)));
    }
    return out;
}

TEST_F(Cli, DamagedMediumThroughTheKernel)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(200000, 5);
    writeFile(path("backing"), data);
    // Block 2 by one byte, blocks 12 to 14, and the short last block after
    // 2392 good bytes. Reads come back in pieces of 3000 bytes, as FUSE and
    // network filesystems may deliver them: that alone is no damage.
    const std::vector<std::pair<qint64, qint64>> bad = {{20000, 20001}, {100000, 120000}, {199000, 199001}};
    struct Case {
        const char* name;
        Args options;
    };
    // Both error numbers must count as damage. Only the first case also delivers short reads, so
    // bridging is tried with and without them.
    for (const Case& c : {Case{"EIO", {"--chunk", "3000"}}, Case{"ENODATA", {"--errno", "61"}}}) {
        SCOPED_TRACE(c.name);
        Args options = c.options;
        for (auto [s, e] : bad) {
            options.push_back("--bad");
            options.push_back(std::to_string(s) + "-" + std::to_string(e));
        }
        // Made inside the loop, so it is unmounted at the end of each round and the next round can
        // use the same directory.
        BadMedium medium(path("mnt"), path("backing"), options);
        REQUIRE_MOUNTED(medium);
        ::unlink(path("dst").c_str());

        // Without skipping: ends in front of block 2, no message.
        CliRun r = cli({"--no-skip", medium.image(), path("dst")});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.err, "Ended in front of the damaged block at byte 16384: run again to retry it, or without "
                         "--no-skip to bridge it with blank data\n");
        // The bad byte is 20000, yet the copy ends at 16384: the good bytes of a damaged block are
        // not written either.
        EXPECT_EQ(fileBytes(path("dst")), data.left(16384));
        EXPECT_NE(r.out.find("Copy 16384byte(16.0 KB),Time "), std::string::npos) << r.out;

        // CliRun again with skipping: resumes at block 2 and bridges all five.
        r = cli({medium.image(), path("dst")});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(fileBytes(path("dst")), predicted(data, bad));
        const auto l = lines(r.out);
        std::vector<std::string> blank;
        for (const std::string& line : l)
            if (startsWith(line, "Packing blank data:"))
                blank.push_back(line);
        // Not one line per damaged block: the first at once, then at most
        // every 5 s (this copy takes less), and the last before the closing lines.
        EXPECT_EQ(blank, (std::vector<std::string>{"Packing blank data:8192byte(8.00 KB)",
                                                   "Packing blank data:40960byte(40.0 KB)"}));
        // The closing line gives the length the destination has now, including the 16384 bytes
        // from the run before.
        EXPECT_TRUE(startsWith(l[l.size() - 2], "Copy 200000byte(195 KB),Time ")) << r.out;
        EXPECT_EQ(r.err,
                  "Continuing " + path("dst")
                      + " at byte 16384\n"
                        "5 damaged blocks bridged with blank data, at bytes 16384, 98304, 106496, 114688, 196608\n");
    }
}

TEST_F(Cli, ARestartOverRescuedBytesKeepsThem)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(300000, 11);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), {"--bad", "200000-220000"});
    REQUIRE_MOUNTED(medium);

    // A whole copy from a healthier day, restarted at 8 KB: the failing
    // range keeps what was saved, and the note says where.
    writeFile(path("dst"), data);
    // The range touches the blocks at 196608, 204800 and 212992. The destination already has bytes
    // for all three, so there is no place left for blank data.
    CliRun r = cli({"--start-kb", "8", medium.image(), path("dst")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(fileBytes(path("dst")), data) << "the file is unchanged";
    EXPECT_NE(r.err.find("3 damaged blocks could not be read again; " + path("dst")
                         + " keeps the bytes an earlier run saved there, at bytes 196608, 204800, 212992\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Packing blank data:24576byte(24.0 KB)"), std::string::npos) << "reports as ever";

    // A partial copy that ends inside the damage: its bytes stay, blank
    // data only past them.
    writeFile(path("dst"), data.left(205000));
    r = cli({"--start-kb", "8", medium.image(), path("dst")});
    EXPECT_EQ(r.status, 2) << r.err;
    QByteArray expected = data;
    // Blank data runs from the old end at 205000 to 221184, where the last damaged block ends;
    // from there the source can be read again.
    expected.replace(205000, 221184 - 205000, QByteArray(221184 - 205000, char(0xFF)));
    EXPECT_EQ(fileBytes(path("dst")), expected);

    // Resumed at its end, nothing old is read again.
    writeFile(path("dst"), data.left(204800));
    r = cli({medium.image(), path("dst")});
    EXPECT_EQ(r.status, 2) << r.err;
    expected = data;
    expected.replace(204800, 16384, QByteArray(16384, char(0xFF)));
    EXPECT_EQ(fileBytes(path("dst")), expected);
    EXPECT_NE(r.err.find("2 damaged blocks bridged with blank data, at bytes 204800, 212992\n"), std::string::npos)
        << r.err;
}

TEST_F(Cli, TheBridgedNoteListsTheFirstTenPositions)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(200000, 16);
    writeFile(path("backing"), data);
    // Blocks 0 to 12, and block 18.
    BadMedium medium(path("mnt"), path("backing"), {"--bad", "0-100000", "--bad", "150000-150001"});
    REQUIRE_MOUNTED(medium);
    const CliRun r = cli({medium.image(), path("dst")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "14 damaged blocks bridged with blank data, the first 10 at bytes 0, 8192, 16384, 24576, "
                     "32768, 40960, 49152, 57344, 65536, 73728\n");
    // A new destination, since the first one is complete by now and would have nothing to bridge.
    EXPECT_TRUE(cli({"--quiet", medium.image(), path("dst2")}).err.empty()) << "--quiet silences the notes";
}

TEST_F(Cli, ASourceThatEndsEarlyIsCopiedToItsEndNotPadded)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(100000, 12);
    writeFile(path("backing"), data);
    // The image still tells a size of 100000 bytes, but reading it ends at 50000. A read that
    // returns nothing is an end and not damage, so no blank data may fill the gap, and the copy
    // counts as a success.
    BadMedium medium(path("mnt"), path("backing"), {"--eof-at", "50000"});
    REQUIRE_MOUNTED(medium);
    const CliRun r = cli({medium.image(), path("dst")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileBytes(path("dst")), data.left(50000));
    EXPECT_EQ(r.err, "The source ended at byte 50000, not at its size 100000\n");
    EXPECT_NE(r.out.find("Copy 50000byte(48.8 KB),Time "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Packing blank data"), std::string::npos) << r.out;
}

TEST_F(Cli, AMediumThatKeepsInterruptingEndsTheCopyOrAStop)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(100000, 13);
    writeFile(path("backing"), data);
    {
        // Error 4 is EINTR, which normally means to try the same read again. Here it never goes
        // away, so the program has to give up at some point, and with status 1: it is not damage
        // to be bridged, which would give 2.
        BadMedium medium(path("mnt"), path("backing"), {"--bad", "16384-16385", "--errno", "4"});
        REQUIRE_MOUNTED(medium);
        const CliRun r = cli({medium.image(), path("dst")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("System Error:Cannot read the source \"" + medium.image()
                             + "\" at byte 16384: Interrupted system call"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(fileBytes(path("dst")), data.left(16384));
    }
    {
        // Slow answers: the retries last about a second, and a signal
        // meanwhile stops the copy as after any block.
        ::unlink(path("dst").c_str());
        BadMedium medium(path("mnt2"), path("backing"), {"--bad", "16384-16385", "--errno", "4", "--delay-ms", "5"});
        REQUIRE_MOUNTED(medium);
        const pid_t pid = spawn({COPRAVO_CLI, medium.image(), path("dst")}, path("stdout"), path("stderr"));
        struct stat st;
        for (int i = 0; i < 300; ++i) {
            // Two whole blocks in the destination mean that the program has reached the block that
            // keeps interrupting, so the signal falls into the retries. The wait is limited to 300
            // rounds of 5 ms.
            if (::stat(path("dst").c_str(), &st) == 0 && st.st_size >= 16384)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGINT);
        EXPECT_EQ(waitExit(pid), 4) << readAll(path("stderr"));
        EXPECT_EQ(fileBytes(path("dst")), data.left(16384));
        // The closing lines are printed for a stop as well.
        EXPECT_TRUE(startsWith(lines(readAll(path("stdout"))).back(), "Average Speed: "));
    }
}

TEST_F(Cli, OneJobPerDestination)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(300000, 14);
    writeFile(path("backing"), data);
    writeFile(path("other"), randomBytes(300000, 15));
    // The delay keeps the first job busy long enough for both attempts of the second one to meet
    // it.
    BadMedium medium(path("mnt"), path("backing"), {"--delay-ms", "20"});
    REQUIRE_MOUNTED(medium);
    // Has output files of its own, because the cli() calls below truncate "stdout" and "stderr"
    // while this job is still running.
    const pid_t first = spawn({COPRAVO_CLI, medium.image(), path("dst")}, path("first.out"), path("first.err"));
    struct stat st;
    for (int i = 0; i < 300; ++i) {
        // A written block proves that the first job has the destination in hand; without this
        // wait, the second job could get there first.
        if (::stat(path("dst").c_str(), &st) == 0 && st.st_size >= 8192)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A second job into the same file, by another name too.
    ASSERT_EQ(::symlink(path("dst").c_str(), path("alias").c_str()), 0);
    // Through the symlink the name differs but the file is the same, so a lock tied to the path
    // would miss it.
    for (const char* name : {"dst", "alias"}) {
        const CliRun r = cli({path("other"), path(name)});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("System Error:The destination is in use by another copy"), std::string::npos) << r.err;
    }
    EXPECT_EQ(waitExit(first), 0) << readAll(path("first.err"));
    EXPECT_EQ(fileBytes(path("dst")), data) << "the second job wrote nothing";
    // Once the first is done, the destination is free again.
    EXPECT_EQ(cli({path("other"), path("dst")}).status, 0);
}

TEST_F(Cli, SignalsStopAfterTheBlockInHandAndTheCopyResumes)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(400000, 6);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), {"--delay-ms", "20"});
    REQUIRE_MOUNTED(medium);

    // Runs the program on what is already in the destination, waits until two more blocks have
    // arrived (200 rounds of 10 ms at most) and sends the signals directly after each other, the
    // first one as chosen and any later one as SIGTERM. Returns the exit status.
    auto startAndSignal = [&](int signalCount, int first = SIGINT) {
        // Signal only once the copy is under way, past what an earlier run left.
        const qint64 before = fileBytes(path("dst")).size();
        const pid_t pid = spawn({COPRAVO_CLI, medium.image(), path("dst")}, path("stdout"), path("stderr"));
        struct stat st;
        for (int i = 0; i < 200; ++i) {
            if (::stat(path("dst").c_str(), &st) == 0 && st.st_size >= before + 16384)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < signalCount; ++i)
            ::kill(pid, i == 0 ? first : SIGTERM);
        return waitExit(pid);
    };

    EXPECT_EQ(startAndSignal(1), 4);
    QByteArray written = fileBytes(path("dst"));
    EXPECT_EQ(written.size() % 8192, 0) << "the block in hand is finished";
    EXPECT_GT(written.size(), 0);
    // Makes sure that the signal came in the middle of the copy; a finished one would prove
    // nothing about stopping.
    EXPECT_LT(written.size(), data.size());
    EXPECT_EQ(written, data.left(written.size()));
    const auto l = lines(readAll(path("stdout")));
    ASSERT_GE(l.size(), 2u);
    EXPECT_TRUE(startsWith(l[l.size() - 2], "Copy ")) << "the end report follows";
    // A stop is said to be one, with the command that goes on from it.
    EXPECT_EQ(readAll(path("stderr")), "Stopped at byte " + std::to_string(written.size())
                                           + "; the same command continues: " COPRAVO_CLI " " + medium.image() + " "
                                           + path("dst") + "\n");

    // A closed terminal (SIGHUP) is a stop as well.
    EXPECT_EQ(startAndSignal(1, SIGHUP), 4);
    written = fileBytes(path("dst"));
    EXPECT_EQ(written, data.left(written.size()));

    // A second signal ends at once; what was written stays.
    EXPECT_EQ(startAndSignal(2), 4);
    written = fileBytes(path("dst"));
    EXPECT_EQ(written, data.left(written.size()));

    const CliRun r = cli({medium.image(), path("dst")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileBytes(path("dst")), data);
}

TEST_F(Cli, TerminalGetsOneLineRewrittenInPlace)
{
    writeFile(path("src"), randomBytes(50000, 7));
    const CliRun r = runOnTerminal({COPRAVO_CLI, path("src"), path("dst")});
    const std::string& out = r.out;
    EXPECT_EQ(r.status, 0);
    // The terminal turns "\n" into "\r\n".
    EXPECT_TRUE(startsWith(out, "Total 50000byte(48.8 KB)\r\n")) << out;
    // Each update goes back to the first column and erases the line before writing, so a shorter
    // text leaves no remains. The newline comes only after the last update, and the closing line
    // then starts on a line of its own.
    EXPECT_NE(out.find("\r\x1b[KAt present completes 50000byte(48.8 KB)(100.00%)\r\nCopy 50000byte(48.8 KB),Time "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" bps\r\n"), std::string::npos) << out;
}

TEST_F(Cli, OnATerminalTheBlankDataLineIsRewrittenUnderTheProgress)
{
    REQUIRE_FUSE();
    const QByteArray data = randomBytes(400000, 9);
    writeFile(path("backing"), data);
    // 23 damaged blocks, apart from each other.
    Ranges bad;
    // Every second block from 2 to 46, one bad byte in each. A good block between them means that
    // progress and blank data take turns and both lines keep changing.
    for (qint64 b = 2; b < 48; b += 2)
        bad.push_back({b * 8192 + 100, b * 8192 + 101});
    // Slow enough for the two lines to be rewritten a few times.
    BadMedium medium(path("mnt"), path("backing"), bad, {"--delay-ms", "8"});
    REQUIRE_MOUNTED(medium);
    const CliRun r = runOnTerminal({COPRAVO_CLI, medium.image(), path("dst")});
    EXPECT_EQ(r.status, 2);
    // Rewriting two lines needs a cursor up by one; without it in the output, the test would not
    // have reached the case it is about.
    EXPECT_NE(r.out.find("\x1b[1A"), std::string::npos) << r.out;
    // Standard error shares the terminal: its note comes last.
    const std::vector<std::string> screen = screenOf(r.out);
    // The raw output holds every rewrite, so the replayed screen is what counts: total, progress,
    // blank data, two closing lines and the note. An ASSERT, because the checks below index these
    // six lines.
    ASSERT_EQ(screen.size(), 6u) << ::testing::PrintToString(screen) << r.out;
    EXPECT_EQ(screen[0], "Total 400000byte(390 KB)");
    EXPECT_TRUE(startsWith(screen[1], "At present completes 400000byte(390 KB)(100.00%)")) << screen[1];
    // 23 blocks of 8192 bytes each, and only the last state of the line is left on the screen.
    EXPECT_EQ(screen[2], "Packing blank data:188416byte(184 KB)");
    EXPECT_TRUE(startsWith(screen[3], "Copy 400000byte(390 KB),Time ")) << screen[3];
    EXPECT_TRUE(startsWith(screen[4], "Average Speed: ")) << screen[4];
    EXPECT_TRUE(startsWith(screen[5], "23 damaged blocks bridged with blank data")) << screen[5];
}

} // namespace

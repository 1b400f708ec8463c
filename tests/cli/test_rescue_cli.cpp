// copravo-cli --map end to end: a damaged medium in the kernel (FUSE), kill -9
// at random moments, and GNU ddrescue continuing our maps and we its.

#include "CliTestSupport.h"
#include "RescueMap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace copravo;

namespace {

using namespace clitest;

std::string tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString(); }

class RescueCli : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    std::string path(const char* name) const { return QDir(tmp.path()).filePath(name).toStdString(); }

    CliRun run(Args args) { return runTool(COPRAVO_CLI, std::move(args)); }

    CliRun runTool(const std::string& program, Args args)
    {
        args.insert(args.begin(), program);
        CliRun r;
        r.status = waitExit(spawn(args, path("stdout"), path("stderr")));
        r.out = fileBytes(path("stdout")).toStdString();
        r.err = fileBytes(path("stderr")).toStdString();
        return r;
    }

    RescueMap map(const char* name) const { return RescueMap::parse(fileBytes(path(name))); }

    // The source where the map says rescued, 0xFF everywhere else.
    static QByteArray expected(const QByteArray& source, const RescueMap& m)
    {
        QByteArray out(m.length(), char(0xFF));
        for (const MapArea& a : m.areas())
            if (a.status == AreaStatus::Rescued)
                out.replace(a.pos, a.size, source.mid(a.pos, a.size));
        return out;
    }

    // After a scrape of sector-aligned damage: exactly the damage is bad.
    static RescueMap scraped(qint64 length, const Ranges& bad)
    {
        RescueMap m(length, AreaStatus::Rescued);
        for (auto [s, e] : bad)
            m.set(s, e - s, AreaStatus::BadSector);
        return m;
    }
};

const Ranges damage = {{300 * 1024, 1324 * 1024}, {2000 * 1024 + 512, 2004 * 1024}, {3 << 20, (3 << 20) + 512}};
constexpr qint64 mediumLength = 4 << 20;

} // namespace

TEST_F(RescueCli, UsageAndBadMapsTouchNothing)
{
    writeFile(path("src"), randomBytes(100000, 1));
    struct Case {
        Args args;
        const char* err;
    };
    const std::vector<Case> usage = {
        {{"--map", path("m"), "--no-skip", path("src"), path("dst")}, "--no-skip cannot be used with --map"},
        {{"--start-kb", "4", "--map", path("m"), path("src"), path("dst")}, "--start-kb cannot be used with --map"},
        {{"--scrape", path("src"), path("dst")}, "--scrape needs --map"},
        {{"--map", path("m"), "--retries", "x", path("src"), path("dst")}, "--retries needs a whole number"},
        {{"--map", path("m"), "--sector-size=1000", path("src"), path("dst")}, "--sector-size must be a power of two"},
        {{"--map", path("m"), path("src")}, "SOURCE and DESTINATION are needed"},
        {{"--map", "--scrape", path("src"), path("dst")}, "--map needs a map file, not the option \"--scrape\""},
    };
    for (const Case& c : usage) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.find(std::string("copravo-cli: ") + c.err), 0u) << r.err;
        EXPECT_NE(r.err.find("\nUsage: copravo-cli"), std::string::npos) << r.err;
    }

    writeFile(path("m"), "# a map\n0 ?\n0 0x1000 +\n0x2000 0x10000 ?\n");
    const std::vector<Case> failures = {
        {{"--map", path("m"), path("src"), path("dst")},
         "cannot be used: line 4: a gap: the area before ends at 4096, this one starts at 8192"},
        {{"--map", path("nofolder/m"), path("src"), path("dst")}, "into its folder: No such file or directory"},
        {{"--map", path("m2"), path("src"), path("src")}, "are the same file"},
        {{"--map", path("src"), path("src"), path("dst")}, "is the source itself"},
    };
    for (const Case& c : failures) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_NE(r.err.find("System Error:"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("dst"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("m2"))));
    EXPECT_EQ(fileBytes(path("m")), "# a map\n0 ?\n0 0x1000 +\n0x2000 0x10000 ?\n");
}

TEST_F(RescueCli, FirstPassThenScrapeThroughTheKernel)
{
    const QByteArray data = randomBytes(mediumLength, 2);
    writeFile(path("backing"), data);
    // Reads come back in pieces of 3000 bytes, as FUSE and network
    // filesystems may deliver them: that alone is no damage.
    BadMedium medium(path("mnt"), path("backing"), damage, {"--chunk", "3000"});
    REQUIRE_MEDIUM(medium);

    CliRun r = run({"--map", path("map"), medium.image(), path("dst")});
    ASSERT_EQ(r.status, 2) << r.err;
    const RescueMap first = map("map");
    EXPECT_EQ(first.phase, MapPhase::Finished);
    EXPECT_EQ(first.bytes(AreaStatus::NonTried), 0);
    EXPECT_EQ(first.bytes(AreaStatus::NonTrimmed), 0);
    // Nothing outside the damage is lost; inside, the edges are bad sectors.
    EXPECT_EQ(first.failedBytes(), 1024 * 1024 + 3584 + 512);
    EXPECT_EQ(fileBytes(path("dst")), expected(data, first));
    EXPECT_NE(r.out.find("Pass 1 copying forwards: rescued "), std::string::npos) << r.out;
    // The inside of the damage is not yet scraped, which is no bad sector;
    // scraping is what is left, and the note says how.
    EXPECT_NE(r.out.find("\nFinished: rescued 2.99 MB (74.90%), failed 1.00 MB in 3 areas, non-tried 0 bytes\nCopy "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Rescued 3141632 of 4194304 bytes (74.90%); bad sectors 2560 bytes in 5 areas; "
                         "not yet scraped 1050112 bytes\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "1050112 bytes not yet scraped; to read them sector by sector: " COPRAVO_CLI " --scrape --map "
                         + path("map") + " " + medium.image() + " " + path("dst") + "\n");
    EXPECT_NE(r.out.find("Average Speed: "), std::string::npos) << r.out;
    if (!tool("ddrescuelog").empty()) {
        const CliRun t = runTool(tool("ddrescuelog"), {"-t", path("map")});
        EXPECT_EQ(t.status, 0) << t.err;
    }

    r = run({"--map", path("map"), "--scrape", "--retries", "1", medium.image(), path("dst")});
    ASSERT_EQ(r.status, 2) << r.err;
    const RescueMap want = scraped(mediumLength, damage);
    EXPECT_EQ(map("map").areas(), want.areas());
    EXPECT_EQ(fileBytes(path("dst")), expected(data, want));
    EXPECT_NE(r.out.find("Rescued 3141632 of 4194304 bytes (74.90%); bad sectors 1052672 bytes in 3 areas\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("1052672 bytes in bad sectors; to try them again later: " COPRAVO_CLI " --retries 1 --map "),
              std::string::npos)
        << r.err;
}

TEST_F(RescueCli, KillNineAnywhereThenTheSameCommandEndsAsOneRun)
{
    const QByteArray data = randomBytes(mediumLength, 3);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), damage, {"--delay-us", "400"});
    REQUIRE_MEDIUM(medium);
    const Args command = {COPRAVO_CLI, "--map", path("map"), "--scrape", medium.image(), path("dst")};

    // Stop signals first, a closed terminal (SIGHUP) among them: the map is
    // saved, exit 4.
    pid_t pid = -1;
    for (int stop : {SIGINT, SIGHUP}) {
        pid = spawn(command, path("out"), path("err"));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::kill(pid, stop);
        EXPECT_EQ(waitExit(pid), 4) << stop << fileBytes(path("err")).toStdString();
        EXPECT_NO_THROW(map("map"));
    }

    // Each run resumes from the map its predecessor saved last (at a pass's
    // end, every 5 s, on a stop), so later rounds die in later passes.
    std::mt19937 gen(4);
    int status = -1;
    int kills = 0;
    for (int round = 0; round < 12 && status != 2; ++round) {
        pid = spawn(command, path("out"), path("err"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + gen() % 400));
        if (::kill(pid, SIGKILL) == 0)
            ++kills;
        status = waitExit(pid);
        ASSERT_TRUE(status == 2 || status == 128 + SIGKILL) << status << fileBytes(path("err")).toStdString();
    }
    if (status != 2)
        status = waitExit(spawn(command, path("out"), path("err")));
    ASSERT_EQ(status, 2) << fileBytes(path("err")).toStdString();
    EXPECT_GT(kills, 3);
    const RescueMap want = scraped(mediumLength, damage);
    EXPECT_EQ(map("map").areas(), want.areas());
    EXPECT_EQ(fileBytes(path("dst")), expected(data, want));
}

// A fresh start has the medium reading while the program still loads (the
// executable's early reads, which the job takes over): the medium must see
// the very reads, in the very order, of a start that cannot read early (a
// map of the untouched medium, the same first pass), with the same result,
// a failed read among the early ones included; and a kill at any moment of
// the start leaves nothing, or a map the same command continues.
TEST_F(RescueCli, AFreshStartReadsTheMediumAsTheJobAndAKillThereLosesNothing)
{
    const QByteArray data = randomBytes(mediumLength, 5);
    writeFile(path("backing"), data);
    const Ranges bad = {{200 * 1024, 204 * 1024}, {1500 * 1024, 1600 * 1024}};
    const Args command = {COPRAVO_CLI, "--map", path("map"), "--quiet", "PLACEHOLDER", path("dst")};
    QByteArray firstReads;
    std::vector<MapArea> firstAreas;
    for (const bool early : {true, false}) {
        ::unlink(path("reads").c_str());
        ::unlink(path("map").c_str());
        ::unlink(path("dst").c_str());
        BadMedium medium(path("mnt"), path("backing"), bad, {"--log", path("reads"), "--delay-us", "200"});
        REQUIRE_MEDIUM(medium);
        if (!early)
            writeFile(path("map"), "0x00000000 ? 1\n0x00000000 0x00400000 ?\n");
        const CliRun r = run({"--map", path("map"), medium.image(), path("dst")});
        ASSERT_EQ(r.status, 2) << r.err;
        const RescueMap m = map("map");
        EXPECT_EQ(fileBytes(path("dst")), expected(data, m));
        const QByteArray reads = fileBytes(path("reads"));
        if (early) {
            // Three clusters, then the fourth up to its damage and the
            // failing rest of it.
            EXPECT_TRUE(reads.startsWith("0 65536 65536\n65536 65536 65536\n131072 65536 65536\n196608 65536 8192\n"
                                         "204800 57344 -5\n"))
                << reads.left(200).toStdString();
            firstReads = reads;
            firstAreas = m.areas().toVector();
        } else {
            EXPECT_EQ(reads.toStdString(), firstReads.toStdString());
            EXPECT_EQ(m.areas().toVector(), firstAreas);
        }
    }

    // Kills from the first millisecond on, while the executable reads early
    // and the job checks, opens and saves its first map.
    ::unlink(path("map").c_str());
    ::unlink(path("dst").c_str());
    BadMedium medium(path("mnt"), path("backing"), bad, {"--delay-ms", "2"});
    REQUIRE_MEDIUM(medium);
    Args slow = command;
    slow[4] = medium.image();
    for (int ms = 0; ms < 12; ++ms) {
        const pid_t pid = spawn(slow, path("out"), path("err"));
        std::this_thread::sleep_for(std::chrono::microseconds(500 + ms * 1000));
        ::kill(pid, SIGKILL);
        const int status = waitExit(pid);
        ASSERT_TRUE(status == 2 || status == 128 + SIGKILL) << status << fileBytes(path("err")).toStdString();
        const bool haveMap = QFile::exists(QString::fromStdString(path("map")));
        if (!haveMap) {
            // Nothing was written, at most the destination made: the next
            // run starts afresh.
            EXPECT_TRUE(fileBytes(path("dst")).isEmpty()) << ms;
            continue;
        }
        // What the map calls rescued is in the destination.
        const RescueMap m = map("map");
        const QByteArray dst = fileBytes(path("dst"));
        for (const MapArea& a : m.areas()) {
            if (a.status == AreaStatus::Rescued) {
                EXPECT_EQ(dst.mid(a.pos, a.size), data.mid(a.pos, a.size)) << ms << " at " << a.pos;
            }
        }
    }
    ASSERT_EQ(waitExit(spawn(slow, path("out"), path("err"))), 2) << fileBytes(path("err")).toStdString();
    const RescueMap m = map("map");
    EXPECT_EQ(m.phase, MapPhase::Finished);
    EXPECT_EQ(fileBytes(path("dst")), expected(data, m));
}

TEST_F(RescueCli, MediumErrorsOfTheBlockLayerAreDamageAGoneDeviceStops)
{
    const qint64 length = 1 << 20;
    const QByteArray data = randomBytes(length, 16);
    writeFile(path("backing"), data);
    // EILSEQ, ETIMEDOUT, EBADMSG and EREMOTEIO, one sector each.
    const Ranges sectors = {{300 * 1024, 300 * 1024 + 512},
                            {600 * 1024, 600 * 1024 + 512},
                            {800 * 1024, 800 * 1024 + 512},
                            {900 * 1024, 900 * 1024 + 512}};
    const int errors[] = {EILSEQ, ETIMEDOUT, EBADMSG, EREMOTEIO};
    Args options;
    for (size_t i = 0; i < sectors.size(); ++i)
        options.insert(options.end(),
                       {"--bad", std::to_string(sectors[i].first) + "-" + std::to_string(sectors[i].second) + ":"
                                     + std::to_string(errors[i])});
    {
        BadMedium medium(path("mnt"), path("backing"), options);
        REQUIRE_MEDIUM(medium);
        CliRun r = run({medium.image(), path("plain")});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("4 damaged blocks bridged with blank data"), std::string::npos) << r.err;
        r = run({"--map", path("map"), "--scrape", medium.image(), path("dst")});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(map("map").areas(), scraped(length, sectors).areas());
        EXPECT_EQ(fileBytes(path("dst")), expected(data, scraped(length, sectors)));
    }

    // ENXIO: the device is gone. Nothing more is tried; the map is saved.
    BadMedium gone(path("mnt2"), path("backing"), {"--bad", "500000-600000:" + std::to_string(ENXIO)});
    REQUIRE_MOUNTED(gone);
    CliRun r = run({gone.image(), path("plain2")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::strerror(ENXIO)), std::string::npos) << r.err;
    EXPECT_EQ(fileBytes(path("plain2")), data.left(fileBytes(path("plain2")).size()));
    r = run({"--map", path("map2"), gone.image(), path("dst2")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::strerror(ENXIO)), std::string::npos) << r.err;
    const RescueMap saved = map("map2");
    EXPECT_GT(saved.bytes(AreaStatus::Rescued), 0);
    EXPECT_EQ(saved.bytes(AreaStatus::BadSector) + saved.bytes(AreaStatus::NonTrimmed), 0);
    const QByteArray dst = fileBytes(path("dst2"));
    for (const MapArea& a : saved.areas()) {
        if (a.status == AreaStatus::Rescued) {
            EXPECT_EQ(dst.mid(a.pos, a.size), data.mid(a.pos, a.size));
        }
    }
}

TEST_F(RescueCli, TheCommandLineCommentStaysOneLineWhateverThePathHolds)
{
    const QByteArray data = randomBytes(20000, 14);
    writeFile(path("src"), data);
    const std::string destination = path("d\nst\x1b[2J\r");
    const CliRun r = run({"--map", path("m"), path("src"), destination});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileBytes(destination), data);
    const QList<QByteArray> lines = fileBytes(path("m")).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("# Command line: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("d\\nst\\x1b[2J\\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("# Start time: ")) << lines[2].toStdString();
    EXPECT_EQ(map("m").bytes(AreaStatus::Rescued), 20000);
    const std::string ddrescuelog = tool("ddrescuelog");
    if (!ddrescuelog.empty()) {
        EXPECT_EQ(runTool(ddrescuelog, {"-t", path("m")}).status, 0);
    }
}

TEST_F(RescueCli, AMapReachedThroughALinkIsWrittenThroughIt)
{
    const QByteArray data = randomBytes(mediumLength, 15);
    writeFile(path("src"), data.left(100000));

    // A dangling link creates the file it names and stays a link.
    ASSERT_EQ(::symlink("made.map", path("dangling.map").c_str()), 0);
    CliRun r = run({"--map", path("dangling.map"), path("src"), path("small")});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat(path("dangling.map").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(map("made.map").bytes(AreaStatus::Rescued), 100000);

    // What a kill in the middle of a save left beside the map goes with the
    // next run of that map; other files of similar names stay.
    writeFile(path(".made.map.Ab12Cd"), "0x0 ?\n");
    writeFile(path(".made.map.Ab12C"), "mine");
    writeFile(path(".other.map.Ab12Cd"), "mine");
    r = run({"--map", path("dangling.map"), path("src"), path("small")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path(".made.map.Ab12Cd"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path(".made.map.Ab12C"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path(".other.map.Ab12Cd"))));

    // Through the kernel: a first run by the real name, a second through a
    // link on a medium that reads again, a third by the real name on a
    // medium that fails again. The real file must have followed the link's
    // run, or the third would read (and lose) what the second rescued.
    REQUIRE_FUSE();
    writeFile(path("backing"), data);
    ASSERT_EQ(::symlink(path("real.map").c_str(), path("link.map").c_str()), 0);
    const struct {
        const char* mount;
        bool damaged;
        const char* map;
        int status;
    } runs[] = {{"mnt1", true, "real.map", 2}, {"mnt2", false, "link.map", 0}, {"mnt3", true, "real.map", 0}};
    for (const auto& step : runs) {
        SCOPED_TRACE(step.map);
        BadMedium medium(path(step.mount), path("backing"), step.damaged ? damage : Ranges{}, {});
        REQUIRE_MOUNTED(medium);
        r = run({"--map", path(step.map), "--scrape", "--retries", "1", medium.image(), path("dst")});
        EXPECT_EQ(r.status, step.status) << r.err;
        ASSERT_EQ(::lstat(path("link.map").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(map("real.map").bytes(AreaStatus::Rescued), mediumLength);
    EXPECT_EQ(fileBytes(path("dst")), data);
}

TEST_F(RescueCli, DdrescueContinuesOursAndWeContinueDdrescues)
{
    const std::string ddrescue = tool("ddrescue");
    if (ddrescue.empty())
        GTEST_SKIP() << "GNU ddrescue is not installed (Debian: gddrescue)";
    const QByteArray data = randomBytes(mediumLength, 5);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), damage, {});
    REQUIRE_MEDIUM(medium);
    const RescueMap want = scraped(mediumLength, damage);

    // Our first pass, then ddrescue scrapes the rest from our map.
    CliRun r = run({"--map", path("ours.map"), medium.image(), path("ours.img")});
    ASSERT_EQ(r.status, 2) << r.err;
    r = runTool(ddrescue, {"-q", medium.image(), path("ours.img"), path("ours.map")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(map("ours.map").areas(), want.areas());
    EXPECT_EQ(fileBytes(path("ours.img")), expected(data, want));

    // ddrescue's first pass leaves holes (zeros) where it has nothing; we
    // scrape the rest from its map, and what its file held in the bad
    // sectors stays there.
    r = runTool(ddrescue, {"-q", "-n", medium.image(), path("theirs.img"), path("theirs.map")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--map", path("theirs.map"), "--scrape", medium.image(), path("theirs.img")});
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(map("theirs.map").areas(), want.areas());
    QByteArray theirs = expected(data, want);
    for (auto [s, e] : damage)
        theirs.replace(s, e - s, QByteArray(e - s, '\0'));
    EXPECT_EQ(fileBytes(path("theirs.img")), theirs);
}

TEST_F(RescueCli, FirstMapOfAPlainCopyReadsOnlyItsBlankData)
{
    const QByteArray data = randomBytes(mediumLength, 6);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), damage, {"--log", path("reads")});
    REQUIRE_MEDIUM(medium);

    CliRun r = run({medium.image(), path("dst")});
    ASSERT_EQ(r.status, 2) << r.err;
    const QByteArray plain = fileBytes(path("dst"));
    writeFile(path("reads"), {});

    // Without its map, a destination of unknown making is not taken as rescued.
    r = run({"--map", path("map"), medium.image(), path("dst")});
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("name the map that belongs to it, or, if it is a plain copy Copravo made, add --from-copy"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fileBytes(path("dst")), plain);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("map"))));
    EXPECT_TRUE(fileBytes(path("reads")).isEmpty());

    r = run({"--map", path("map"), "--from-copy", medium.image(), path("dst")});
    ASSERT_EQ(r.status, 2) << r.err;
    // The 8 KiB blocks the damage touches: 129 for the large area, 1 for each spot.
    EXPECT_NE(r.err.find("Building the map from " + path("dst") + ": 1073152 bytes of blank data will be read again\n"),
              std::string::npos)
        << r.err;
    for (const QByteArray& line : fileBytes(path("reads")).split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(' ');
        const qint64 pos = f[0].toLongLong();
        const qint64 end = pos + f[1].toLongLong();
        bool blank = true;
        for (qint64 p = pos; p < std::min(end, mediumLength) && blank; p += 512)
            blank = plain.mid(p, 512) == QByteArray(std::min<qint64>(512, mediumLength - p), char(0xFF));
        EXPECT_TRUE(blank) << "read of copied bytes: " << line.constData();
    }
    const RescueMap m = map("map");
    EXPECT_EQ(m.failedBytes(), 1024 * 1024 + 3584 + 512);
    EXPECT_EQ(fileBytes(path("dst")), expected(data, m));
}

TEST_F(RescueCli, AKilledRunsBytesSurviveAMediumThatGotWorse)
{
    // kill -9 between two saves of the map: the destination holds more
    // than its map knows. The medium then fails where it read before; the
    // next run must keep those bytes, not put blank data over them.
    const qint64 length = 8 << 20;
    const QByteArray data = randomBytes(length, 18);
    writeFile(path("backing"), data);
    QByteArray held;
    {
        BadMedium medium(path("mnt1"), path("backing"), {"--delay-ms", "20"});
        REQUIRE_MEDIUM(medium);
        const pid_t pid =
            spawn({COPRAVO_CLI, "--map", path("map"), medium.image(), path("dst")}, path("out"), path("err"));
        // Well inside the first pass (2.5 s long), which the map's first
        // save after the start would end: a MiB of good data is in.
        for (int i = 0; i < 500; ++i) {
            if (fileBytes(path("dst")).left(1 << 20) == data.left(1 << 20))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ASSERT_EQ(waitExit(pid), 128 + SIGKILL);
        held = fileBytes(path("dst"));
    }
    // The good data the killed run read, then whatever blank data it wrote
    // ahead (whole 4 KiB blocks: a blank byte may match the data by chance).
    qint64 read = 0;
    while (read < held.size() && held[read] == data[read])
        ++read;
    read -= read % 4096;
    ASSERT_GE(read, 1 << 20);
    ASSERT_LT(map("map").bytes(AreaStatus::Rescued), read) << "the map is behind the destination";
    BadMedium worse(path("mnt2"), path("backing"), {{0, read}}, {});
    REQUIRE_MOUNTED(worse);
    const CliRun r = run({"--map", path("map"), worse.image(), path("dst")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(fileBytes(path("dst")).left(read), data.left(read));
    EXPECT_EQ(fileBytes(path("dst")).mid(read), data.mid(read));
}

TEST_F(RescueCli, DirectReadsOfAFileLoseOnlyTheirOwnSectors)
{
    // Through the kernel, where a read delivers what lies before the
    // damage: each damaged spot costs the rest of its 512-byte sector, not
    // a 4096-byte unit.
    const qint64 length = 1 << 20;
    const QByteArray data = randomBytes(length, 17);
    writeFile(path("backing"), data);
    const Ranges bad = {{300000, 300100}, {600000, 600001}};
    BadMedium medium(path("mnt"), path("backing"), bad, {});
    REQUIRE_MEDIUM(medium);
    const CliRun r = run({"--map", path("map"), "--direct", "--scrape", medium.image(), path("dst")});
    ASSERT_EQ(r.status, 2) << r.err;
    RescueMap want(length, AreaStatus::Rescued);
    for (auto [s, e] : bad)
        want.set(s, (e + 511) / 512 * 512 - s, AreaStatus::BadSector);
    EXPECT_EQ(map("map").areas(), want.areas());
    EXPECT_EQ(fileBytes(path("dst")), expected(data, want));
}

TEST_F(RescueCli, DirectReadsOfADeviceWithLargeSectors)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    // A device of 4096-byte sectors refuses direct reads that are not
    // aligned to them; another tool's map cuts areas anywhere.
    const QByteArray data = randomBytes(1 << 20, 7);
    writeFile(path("disk"), data);
    const CliRun attach = runTool(
        "/sbin/losetup", {"--find", "--show", "--read-only", "--sector-size", "4096", "--direct-io=on", path("disk")});
    std::string device = attach.out;
    while (!device.empty() && device.back() == '\n')
        device.pop_back();
    if (attach.status != 0 || device.empty())
        GTEST_SKIP() << "no loop device here: " << attach.err;
    RescueMap theirs(1 << 20, AreaStatus::Rescued);
    theirs.set(1000, 300000, AreaStatus::NonTried);
    theirs.set(500000, 3, AreaStatus::NonScraped);
    QByteArray dest = data;
    dest.replace(1000, 300000, QByteArray(300000, '\0'));
    dest.replace(500000, 3, QByteArray(3, '\0'));
    // The device's sector size, and a smaller unit of work that direct
    // reads must still round to the device's sectors.
    for (const Args& unit : {Args{}, Args{"--sector-size", "512"}}) {
        writeFile(path("dst"), dest);
        writeFile(path("map"), theirs.toText());
        Args args = {"--map", path("map"), "--direct", "--scrape", device, path("dst")};
        args.insert(args.begin(), unit.begin(), unit.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fileBytes(path("dst")), data);
        EXPECT_EQ(map("map").areas(), RescueMap(1 << 20, AreaStatus::Rescued).areas());
    }
    runTool("/sbin/losetup", {"-d", device});
}

TEST_F(RescueCli, TerminalGetsOneProgressLineRewrittenAtMostTenTimesASecond)
{
    const QByteArray data = randomBytes(mediumLength, 8);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), {{1 << 20, (1 << 20) + 4096}}, {"--delay-us", "8000"});
    REQUIRE_MEDIUM(medium);
    const auto start = std::chrono::steady_clock::now();
    const CliRun r = runOnTerminal({COPRAVO_CLI, "--map", path("map"), medium.image(), path("dst")});
    const std::string& out = r.out;
    EXPECT_EQ(r.status, 2);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The terminal turns "\n" into "\r\n"; the progress line stays one line.
    ASSERT_EQ(out.rfind("Total 4194304byte(4.00 MB)\r\n", 0), 0u) << out;
    const size_t first = out.find("\r\x1b[KPass 1 copying forwards: rescued ");
    const size_t end = out.find("\r\nCopy ");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(out.substr(first, end - first).find('\n'), std::string::npos) << out;
    size_t rewrites = 0;
    for (size_t p = first; (p = out.find("\r\x1b[K", p)) != std::string::npos && p < end; ++p)
        ++rewrites;
    EXPECT_GE(rewrites, 3u) << out;
    EXPECT_LE(rewrites, size_t(ms / 100 + 2)) << out;
    // The live line ends in the state the closing lines describe.
    const std::vector<std::string> screen = screenOf(out);
    ASSERT_GE(screen.size(), 5u) << out;
    EXPECT_EQ(screen[1], "Finished: rescued 3.99 MB (99.90%), failed 4.00 KB in 1 area, non-tried 0 bytes");
    EXPECT_EQ(screen[4], "Rescued 4190208 of 4194304 bytes (99.90%); bad sectors 1024 bytes in 2 areas; "
                         "not yet scraped 3072 bytes");
}

TEST_F(RescueCli, ASignalIsReportedAsAStopWithTheCommandThatContinues)
{
    const QByteArray data = randomBytes(mediumLength, 9);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), {}, {"--delay-ms", "20"});
    REQUIRE_MEDIUM(medium);
    const pid_t pid =
        spawn({COPRAVO_CLI, "--map", path("map"), medium.image(), path("dst")}, path("stdout"), path("stderr"));
    for (int i = 0; i < 500 && fileBytes(path("dst")).size() < 3 * 65536; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    ASSERT_EQ(waitExit(pid), 4);
    const RescueMap saved = map("map");
    const qint64 rescued = saved.bytes(AreaStatus::Rescued);
    EXPECT_GT(rescued, 0);
    EXPECT_LT(rescued, mediumLength);
    EXPECT_EQ(fileBytes(path("stderr")).toStdString(), "Stopped at byte " + std::to_string(saved.currentPos)
                                                           + "; the same command continues: " COPRAVO_CLI " --map "
                                                           + path("map") + " " + medium.image() + " " + path("dst")
                                                           + "\n");
    EXPECT_NE(fileBytes(path("stdout"))
                  .toStdString()
                  .find("; not yet tried " + std::to_string(mediumLength - rescued) + " bytes\n"),
              std::string::npos);
}

TEST_F(RescueCli, OneJobPerMapAlsoForAnotherDestination)
{
    // Two jobs saving one map for two destinations would leave a map that
    // calls bytes rescued which one of them never received.
    const QByteArray data = randomBytes(mediumLength, 5);
    writeFile(path("backing"), data);
    BadMedium medium(path("mnt"), path("backing"), {}, {"--delay-ms", "20"});
    REQUIRE_MEDIUM(medium);
    const pid_t first =
        spawn({COPRAVO_CLI, "--map", path("map"), medium.image(), path("dst")}, path("out1"), path("err1"));
    for (int i = 0; i < 500 && !QFile::exists(QString::fromStdString(path("map"))); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const CliRun second = run({"--map", path("map"), path("backing"), path("other")});
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(second.err, "System Error:The map \"" + path("map") + "\" is in use by another copy\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("other"))));

    ASSERT_EQ(waitExit(first), 0) << fileBytes(path("err1")).toStdString();
    EXPECT_EQ(map("map").bytes(AreaStatus::Rescued), mediumLength);
    EXPECT_EQ(fileBytes(path("dst")), data);
}

// The reads copravo-cli's executable makes while the program loads: which
// command lines get them, and how the job takes them over.

#include "CliOptions.h"
#include "CliTestSupport.h"
#include "EarlyReadsFileAccess.h"
#include "SourcePrefetch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace copravo;
using namespace copravo::cli;
using namespace clitest;

namespace {

// The executable's quick look at a command line and the full parser must
// agree: a line the parser refuses or runs otherwise gets no early reads
// (they would be reads for nothing), and one it takes as a fresh rescue
// names the same files.
TEST(EarlyReads, TheQuickLookAgreesWithTheParser)
{
    const std::vector<std::vector<const char*>> lines = {
        {"--map", "m", "s", "d"},
        {"--map=m", "--scrape", "--retries", "3", "s", "d"},
        {"--quiet", "--sector-size=4096", "--map", "m", "--", "-s", "d"},
        {"s", "--map", "m", "d", "--retries=0"},
        {"--map", "m", "-", "d"},
        {"--map=-x", "s", "d"},
        {"--map", "-x", "s", "d"},
        {"--map", "", "s", "d"},
        {"--map=", "s", "d"},
        {"--map", "m", "--direct", "s", "d"},
        {"--map", "m", "--from-copy", "s", "d"},
        {"--map", "m", "--no-skip", "s", "d"},
        {"--map", "m", "--start-kb", "4", "s", "d"},
        {"--map", "m", "--retries", "x", "s", "d"},
        {"--map", "m", "--retries", "1000001", "s", "d"},
        {"--map", "m", "--sector-size", "1000", "s", "d"},
        {"--map", "m", "--sector-size", "0", "s", "d"},
        {"--map", "m", "--sector-size", "131072", "s", "d"},
        {"--map", "m", "--scrape=1", "s", "d"},
        {"--map", "m", "--unknown", "s", "d"},
        {"--map", "m", "s"},
        {"--map", "m", "s", "d", "e"},
        {"--map", "m", "s", "d", "--help"},
        {"-h", "--map", "m", "s", "d"},
        {"--version"},
        {"s", "d"},
        {"--map"},
        {"--map", "m", "--retries"},
    };
    for (const auto& line : lines) {
        std::vector<const char*> argv = {"copravo-cli"};
        argv.insert(argv.end(), line.begin(), line.end());
        std::string text;
        for (const char* a : line)
            text += std::string(" [") + a + "]";
        const ParsedCommandLine parsed = parseCommandLine(int(argv.size()), argv.data());
        const RescueSettings& s = parsed.options.settings;
        const bool fresh = parsed.ok() && parsed.options.command == Command::Copy && parsed.options.rescue()
                           && !s.direct && !s.fromCopy;
        EarlyRescue early;
        ASSERT_EQ(scanRescueCommand(int(argv.size()), argv.data(), early), fresh) << text;
        if (fresh) {
            EXPECT_EQ(std::string(early.source), s.source.toStdString()) << text;
            EXPECT_EQ(std::string(early.destination), s.destination.toStdString()) << text;
            EXPECT_EQ(std::string(early.map), s.map.toStdString()) << text;
        }
    }
}

class EarlyReadsOfAFile : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::string path(const char* name) const { return QDir(tmp.path()).filePath(name).toStdString(); }
    // The paths, kept for the rescues that point into them.
    struct Paths {
        std::string source, destination, map;
        EarlyRescue rescue() const { return {source.c_str(), destination.c_str(), map.c_str()}; }
    };
    Paths paths(const char* source, const char* destination, const char* map) const
    {
        return {path(source), path(destination), path(map)};
    }
    EarlyRescue rescue() const
    {
        m_fresh = paths("src", "dst", "map");
        return m_fresh.rescue();
    }

private:
    mutable Paths m_fresh;
};

// Only a rescue that starts afresh, and can save its map, reads early.
TEST_F(EarlyReadsOfAFile, NoReadsUnlessTheRescueStartsAfresh)
{
    writeFile(path("src"), randomBytes(100000, 1));
    writeFile(path("empty"), QByteArray());
    ::mkdir(path("folder").c_str(), 0755);
    ::mkfifo(path("fifo").c_str(), 0644);
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    struct Case {
        const char* what;
        Paths paths;
    };
    const std::vector<Case> cases = {
        {"a map to resume", paths("src", "dst", "empty")},
        {"a map that is a dangling link", paths("src", "dst", "dangling")},
        {"a destination already there", paths("src", "empty", "map")},
        {"a map without a folder", paths("src", "dst", "none/map")},
        {"a destination without a folder", paths("src", "none/dst", "map")},
        {"an empty source", paths("empty", "dst", "map")},
        {"a folder as the source", paths("folder", "dst", "map")},
        {"a FIFO as the source", paths("fifo", "dst", "map")},
        {"no source", paths("none", "dst", "map")},
    };
    for (const Case& c : cases) {
        SourcePrefetch early;
        EXPECT_FALSE(early.open(c.paths.rescue())) << c.what;
        early.read(); // returns at once: nothing is open
        char buffer[16];
        std::int64_t value = 0;
        int error = 0;
        EXPECT_FALSE(early.take(0, 16, buffer, value, error)) << c.what;
    }
    SourcePrefetch early;
    EXPECT_TRUE(early.open(rescue()));
}

// The job's reads through the early ones: the same bytes as the file's,
// the early reads handed over while the job asks for them in their order,
// and the job's own reads from exactly where they ended, whatever it asks
// next (the next cluster, a smaller piece, a place elsewhere).
TEST_F(EarlyReadsOfAFile, TheJobReadsTheFileAsItIsAcrossTheHandOver)
{
    constexpr qint64 cluster = SourcePrefetch::Cluster;
    const qint64 length = SourcePrefetch::Limit + 3 * cluster + 1234; // more than is read early
    const QByteArray data = randomBytes(length, 2);
    writeFile(path("src"), data);
    struct Case {
        const char* what;
        qint64 takenClusters; // the job's reads that match the early ones
        qint64 nextSize;      // then one read of this size
        qint64 seekTo;        // at this place (-1: where the last one ended)
    };
    const std::vector<Case> cases = {
        {"all taken, the next cluster read by the job", SourcePrefetch::Limit / cluster, cluster, -1},
        {"a few taken, a smaller request", 3, 4096, -1},
        {"none taken, the job starts elsewhere", 0, cluster, 5 * cluster + 512},
        {"some taken, then a place before them", 4, 512, cluster},
    };
    for (const Case& c : cases) {
        SourcePrefetch early;
        ASSERT_TRUE(early.open(rescue())) << c.what;
        early.read(); // the whole limit, as no job takes over meanwhile
        EarlyReadsFileAccess files(systemFileAccess(), early);
        const IoResult opened = files.OpenRead(QByteArray::fromStdString(path("src")));
        ASSERT_TRUE(opened.ok()) << c.what;
        const FileAccess::Handle h = FileAccess::Handle(opened.value);
        QByteArray got(cluster, '\0');
        qint64 pos = 0;
        for (qint64 k = 0; k < c.takenClusters; ++k, pos += cluster) {
            const IoResult r = files.Read(h, got.data(), cluster);
            ASSERT_TRUE(r.ok() && r.value == cluster) << c.what;
            ASSERT_EQ(got, data.mid(pos, cluster)) << c.what << " at " << pos;
        }
        if (c.seekTo >= 0) {
            ASSERT_TRUE(files.SeekStart(h, c.seekTo).ok());
            pos = c.seekTo;
        }
        const IoResult r = files.Read(h, got.data(), c.nextSize);
        ASSERT_TRUE(r.ok() && r.value == c.nextSize) << c.what;
        EXPECT_EQ(got.left(c.nextSize), data.mid(pos, c.nextSize)) << c.what;
        pos += c.nextSize;
        // And on to the end, the job's own reads only.
        QByteArray rest(length, '\0');
        const IoResult tail = readBlock(files, h, rest.data(), length - pos);
        ASSERT_TRUE(tail.ok()) << c.what;
        EXPECT_EQ(rest.left(tail.value), data.mid(pos)) << c.what;
        files.Close(h);
    }
}

// A file other than the one read early gets none of those reads.
TEST_F(EarlyReadsOfAFile, AnotherFileUnderTheNameGetsNoneOfThem)
{
    writeFile(path("src"), randomBytes(3 * SourcePrefetch::Cluster, 3));
    SourcePrefetch early;
    ASSERT_TRUE(early.open(rescue()));
    early.read();
    // Replaced between the early reads and the job's open.
    const QByteArray other = randomBytes(3 * SourcePrefetch::Cluster, 4);
    ASSERT_EQ(::unlink(path("src").c_str()), 0);
    writeFile(path("src"), other);
    EarlyReadsFileAccess files(systemFileAccess(), early);
    const IoResult opened = files.OpenRead(QByteArray::fromStdString(path("src")));
    ASSERT_TRUE(opened.ok());
    QByteArray got(SourcePrefetch::Cluster, '\0');
    const IoResult r = files.Read(FileAccess::Handle(opened.value), got.data(), got.size());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(got, other.left(got.size()));
    files.Close(FileAccess::Handle(opened.value));
}

} // namespace

/*
 * Runs the copy job against a scripted in-memory system and a recording host, then compares the
 * destination's bytes, the outcome and the logged reports. The Job struct ties these together: a
 * test fills in the files, sets faults or a turn callback, calls run and examines what is left.
 * Turn callbacks let a test act in the middle of a copy, because the first turn follows the first
 * written block. Start positions, number parsing, checked arithmetic and the display throttle are
 * also tested directly, and one test copies real files of the largest length.
 */
#include "CopyJob.h"

#include "Failure.h"
#include "FakeSystem.h"
#include "PrintQt.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace copravo;
using namespace copravo::test;

namespace {

// Values are remainders modulo 251, so they lie between 0 and 250 and never equal the 0xFF of
// blank data; a blanked block cannot pass for a copied one. The term i / 8192 breaks the 251-byte
// period at each block boundary. Another seed shifts every value: byte 0 is 7 for seed 1 and 14
// for seed 2, so old and new bytes can be told apart at the same position.
QByteArray pattern(qint64 n, int seed = 1)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char((i * 131 + seed * 7 + i / 8192) % 251);
    return b;
}

// The expected fill where the source could not be read.
QByteArray blank(qint64 n) { return QByteArray(n, char(0xFF)); }

// One copy with its system, host and result. A test may run it twice: the files, the call counters
// and the host's failure text carry over, while the log starts afresh.
struct Job {
    FakeSystem files;
    RecordingHost host;
    CopyOutcome outcome;

    // Goes straight into the map instead of through add(), so the inode stays 0 and the identity
    // is made from the path. The returned reference stays valid when other files are added,
    // because std::map does not move its elements.
    FakeFile& source(qint64 n)
    {
        files.files["src"].data = pattern(n);
        return files.files["src"];
    }
    FakeFile& destination(const QByteArray& data)
    {
        files.files["dst"].data = data;
        return files.files["dst"];
    }
    // at() throws if the job created no destination, where operator[] would quietly add an empty
    // one.
    const QByteArray& dst() { return files.files.at("dst").data; }
    const QByteArray& src() { return files.files.at("src").data; }
    // The two expectations hold for failures and stops as well as for complete copies, so each
    // test that runs a job here also checks its cleanup.
    CopyOutcome run()
    {
        host.log.clear();
        outcome = runCopyJob(host, files);
        EXPECT_EQ(files.openHandles(), 0) << "every handle is closed";
        EXPECT_TRUE(host.canClose) << "CanClose is set again on every way out";
        return outcome;
    }
};

TEST(CopyJob, WhereTheCopyStarts)
{
    struct Case {
        const char* name;
        bool exists;
        qint64 destLength;
        const char* startText;
        qint64 sourceLength;
        qint64 first;
    };
    // The start text counts in units of 1024 bytes. "4" gives 4096, inside the 10000 bytes held,
    // and is used; "5" gives 5120, beyond a destination of 4000, so the copy continues at 4000.
    // Both 0 and -1 mean the destination's end.
    const Case cases[] = {
        {"new destination", false, 0, "-1", 20000, 0},
        {"new destination ignores a text that is no number", false, 0, "abc", 20000, 0},
        {"continued at its end", true, 10000, "-1", 30000, 10000},
        {"zero continues at its end", true, 10000, "0", 30000, 10000},
        {"restart inside it", true, 10000, "4", 30000, 4096},
        {"a fraction rounds to even (4.5 -> 4)", true, 10000, "4.5", 30000, 4096},
        {"a fraction rounds to even (5.5 -> 6)", true, 10000, " 5.5 ", 30000, 6144},
        {"a start beyond its end continues at its end", true, 4000, "5", 30000, 4000},
        {"a start at its end continues at its end", true, 10240, "10", 30000, 10240},
        {"as long as the source: nothing to copy", true, 30000, "-1", 30000, 30000},
        {"longer than the source keeps its tail", true, 40000, "-1", 30000, 40000},
        {"empty destination", true, 0, "-1", 20000, 0},
        {"empty source", false, 0, "-1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.source(c.sourceLength);
        const QByteArray old = pattern(c.destLength, 2);
        if (c.exists)
            job.destination(old);
        job.host.startText = QString::fromLatin1(c.startText);
        // The text matters only when a destination exists. For a new one -1024 stands in, the same
        // value that "-1" gives, because parsing "abc" here would throw.
        const qint64 startOffset = c.exists ? parseStartKilobytes(job.host.startText) * 1024 : -1024;
        EXPECT_EQ(startPosition(c.exists ? c.destLength : 0, startOffset), c.first);
        job.run();

        ASSERT_EQ(job.outcome.result, CopyResult::Complete) << job.host.failure.toStdString();
        EXPECT_EQ(job.outcome.firstPosition, c.first);
        // A destination longer than the source already lies past the end: with 40000 bytes against
        // 30000, first position and final position are both 40000.
        const qint64 end = std::max(c.first, c.sourceLength);
        EXPECT_EQ(job.outcome.position, end);
        EXPECT_EQ(job.host.lastEnd.position, end);
        // Old bytes before the first position, the source from there, and a
        // longer destination's tail untouched.
        QByteArray expected = old.left(c.first) + job.src().mid(c.first);
        if (old.size() > expected.size())
            expected += old.mid(expected.size());
        EXPECT_EQ(job.dst(), expected);
        if (c.first >= c.sourceLength) {
            // A size of 0 is tried with one byte: a pseudo file tells that too.
            EXPECT_EQ(job.files.readCalls, c.sourceLength == 0 ? 1 : 0) << "nothing is read";
            EXPECT_TRUE(job.host.stop) << "StopRequested is left true";
        }
    }
}

TEST(CopyJob, ExactReportSequenceWithADamagedBlock)
{
    Job job;
    // One unreadable byte inside the second block, 8192 to 16383, is enough to lose that block;
    // the blocks before and after it must arrive intact.
    job.source(20000).bad = {{9000, 9001}};
    job.host.onTurn = [](RecordingHost& h, int) { h.now += 10; };
    job.files.onFlush = [&] { job.host.now += 500; };
    job.run();

    const QStringList expected = {
        "total 20000",       "clearBlank", "green", "block 8192 +8192",  "turn",  "blank 8192", "red",
        "block 16384 +8192", "turn!",      "green", "block 20000 +3616", "turn!", "turn!",      "end 20000",
    };
    // The whole log is compared, so an added, missing or reordered report fails here. For the
    // damaged block the blank total comes before the red mark, and the block report follows both.
    EXPECT_EQ(job.host.log, expected);
    EXPECT_EQ(job.outcome.result, CopyResult::CompleteWithBlanks);
    EXPECT_EQ(job.outcome.damagedBlocks, 1);
    EXPECT_EQ(job.dst(), job.src().left(8192) + blank(8192) + job.src().mid(16384));
    // The flush counts in the closing time: the meter is told after it.
    EXPECT_EQ(job.host.lastEnd.totalTicks, 3 * 10 + 500);
    // 530 ticks are 0.53 seconds, and 20000 / 0.53 is 37735.8, which rounds to 37736.
    EXPECT_EQ(job.host.lastEnd.totalSpeed, qint64(std::nearbyint(20000 / 0.53)));
    EXPECT_EQ(job.files.flushes, 1);
}

TEST(CopyJob, BlocksOfAWholeNumberOfBlocksAndAnEmptySource)
{
    {
        Job job;
        job.source(16384);
        job.run();
        // The third read meets the end with 0 bytes: readable, reported, last.
        EXPECT_EQ(job.host.log.filter("block"),
                  QStringList({"block 8192 +8192", "block 16384 +8192", "block 16384 +0"}));
        EXPECT_EQ(job.dst(), job.src());
    }
    {
        Job job;
        job.source(0);
        job.run();
        // No block is reported for an empty source, so there is neither a green mark nor a block
        // line.
        EXPECT_EQ(job.host.log, QStringList({"total 0", "clearBlank", "turn!", "end 0"}));
        EXPECT_TRUE(job.files.files.count("dst")) << "the destination is created, empty";
        EXPECT_TRUE(job.dst().isEmpty());
    }
}

TEST(CopyJob, ShortReadsAndInterruptedCallsAreNotDamage)
{
    Job job;
    // A block of 8192 bytes now takes at least three reads, of 3000, 3000 and 2192 bytes. Together
    // with an interruption at every fourth call, blocks are cut at changing places, and the job
    // has to go on from the byte it reached.
    job.source(50000).chunk = 3000;
    job.files.interruptEvery = 4;
    job.run();
    EXPECT_EQ(job.outcome.result, CopyResult::Complete);
    EXPECT_EQ(job.host.log.filter("red").size(), 0);
    EXPECT_EQ(job.dst(), job.src());
}

TEST(CopyJob, DamagedBlocksWithSkipping)
{
    struct Case {
        const char* name;
        qint64 length;
        std::vector<std::pair<qint64, qint64>> bad;
        int error;
        QByteArray (*expected)(const QByteArray& src);
        qint64 blankBytes;
    };
    // Damage costs a whole block even if part of it was delivered. The blank total counts 8192 for
    // each damaged block, also for a short last one: the 3000-byte block gets 3000 fill bytes but
    // is reported as 8192, and the three blocks of the last case give 24576 although the third
    // holds only 7232 bytes.
    const Case cases[] = {
        {"one block in the middle",
         30000,
         {{8192, 8193}},
         EIO,
         [](const QByteArray& s) { return s.left(8192) + blank(8192) + s.mid(16384); },
         8192},
        {"5000 of 8192 bytes delivered: the whole block is blank",
         30000,
         {{8192 + 5000, 8192 + 5001}},
         ENODATA,
         [](const QByteArray& s) { return s.left(8192) + blank(8192) + s.mid(16384); },
         8192},
        {"a damaged last block of 3000 bytes",
         19384,
         {{16384, 16385}},
         EIO,
         [](const QByteArray& s) { return s.left(16384) + blank(3000); },
         8192},
        {"three blocks",
         40000,
         {{0, 1}, {16384, 16390}, {32768, 40000}},
         EIO,
         [](const QByteArray& s) {
             return blank(8192) + s.mid(8192, 8192) + blank(8192) + s.mid(24576, 8192) + blank(40000 - 32768);
         },
         24576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        FakeFile& f = job.source(c.length);
        f.bad = c.bad;
        f.readError = c.error;
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::CompleteWithBlanks);
        EXPECT_EQ(job.dst(), c.expected(job.src()));
        // The count in a block report is a running total, so the last report holds the sum for the
        // whole copy.
        EXPECT_EQ(job.host.lastBlock.blankBytes, c.blankBytes);
        EXPECT_EQ(job.host.log.filter("blank").last(), QStringLiteral("blank %1").arg(c.blankBytes));
    }
}

TEST(CopyJob, WhichReadErrorsAreDamageAndWhichEndTheCopy)
{
    // What the block layer reports for a sector it could not get is a
    // damaged block; a device that is gone ends the copy, blocks kept.
    struct Case {
        int error;
        bool damage;
    };
    // The first six errors cost one block and the copy goes on; the last three end it.
    const Case cases[] = {{EIO, true},     {ENODATA, true}, {EILSEQ, true},  {ETIMEDOUT, true}, {EREMOTEIO, true},
                          {EBADMSG, true}, {ENXIO, false},  {ENODEV, false}, {ENOMEDIUM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        Job job;
        FakeFile& f = job.source(40000);
        // The bad byte lies in the third block, so two whole blocks, 16384 bytes, come before it.
        // They must survive in both branches.
        f.bad = {{16384 + 7, 16384 + 8}};
        f.readError = c.error;
        job.run();
        if (c.damage) {
            EXPECT_EQ(job.outcome.result, CopyResult::CompleteWithBlanks);
            EXPECT_EQ(job.dst(), job.src().left(16384) + blank(8192) + job.src().mid(24576));
        } else {
            EXPECT_EQ(job.outcome.result, CopyResult::Failed);
            EXPECT_TRUE(job.outcome.failure.contains(QString::fromLocal8Bit(std::strerror(c.error))))
                << job.outcome.failure.toStdString();
            EXPECT_EQ(job.dst(), job.src().left(16384));
        }
    }
}

TEST(CopyJob, WithoutSkippingTheCopyEndsInFrontOfTheDamageAndResumesThere)
{
    Job job;
    // The damage begins 100 bytes into the block at 81920. Those 100 readable bytes are not
    // written either, so the destination ends on the block's start and the next run can read the
    // block as a whole.
    job.source(100000).bad = {{81920 + 100, 81920 + 200}};
    job.host.skip = false;
    job.run();
    EXPECT_EQ(job.outcome.result, CopyResult::EndedAtDamage);
    EXPECT_EQ(job.dst(), job.src().left(81920));
    EXPECT_EQ(job.host.lastEnd.position, 81920);
    EXPECT_TRUE(job.host.failure.isEmpty());
    EXPECT_EQ(job.host.log.filter("red").size(), 0) << "nothing is reported about the block";
    // "clearBlank" has a capital B and is not matched, so this counts blank totals alone.
    EXPECT_EQ(job.host.log.filter("blank").size(), 0);

    // The medium recovered: a second run reads that block again.
    job.files.files["src"].bad.clear();
    // The start text is still "-1", so the second run continues at the 81920 bytes the first one
    // left.
    job.run();
    EXPECT_EQ(job.outcome.firstPosition, 81920);
    EXPECT_EQ(job.outcome.result, CopyResult::Complete);
    EXPECT_EQ(job.dst(), job.src());
}

TEST(CopyJob, SkipOptionIsAskedAtEveryDamagedBlock)
{
    Job job;
    job.source(40000).bad = {{8192, 8193}, {24576, 24577}};
    // Turn 2 follows the second block, which was damaged and already filled. The third block is
    // copied as usual, and the damage in the fourth, at 24576, meets the changed option and ends
    // the copy there.
    job.host.onTurn = [](RecordingHost& h, int turn) {
        if (turn == 2)
            h.skip = false; // unticked while copying
    };
    job.run();
    EXPECT_EQ(job.outcome.result, CopyResult::EndedAtDamage);
    EXPECT_EQ(job.dst(), job.src().left(8192) + blank(8192) + job.src().mid(16384, 8192));
}

TEST(CopyJob, ASourceThatGrowsIsCopiedToItsNewEnd)
{
    // Past the length taken at the start nothing is missing: a short block
    // there is the new end, also when a read error ends it, never damage.
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, qint64>> bad;
        qint64 copied;
    };
    // In the second case the block at 24576 delivers 1424 bytes before the error at 26000. That
    // lies past the 20000 bytes known at the start, so the copy is complete at 26000.
    const Case cases[] = {
        {"grown by 10000 bytes", {}, 30000},
        {"an unreadable byte in the grown part", {{26000, 26001}}, 26000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.source(20000).bad = c.bad;
        // The other seed makes the bytes after the first block differ from those of the original
        // source, so data read before the change would show in the comparison.
        const QByteArray grown = pattern(30000, 3);
        job.host.onTurn = [&](RecordingHost&, int turn) {
            if (turn == 1)
                job.files.files["src"].data = job.src().left(8192) + grown.mid(8192);
        };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Complete) << job.host.failure.toStdString();
        EXPECT_EQ(job.dst(), job.src().left(c.copied));
        EXPECT_EQ(job.outcome.position, c.copied);
        EXPECT_EQ(job.host.log.filter("red").size(), 0);
        // The total follows the source: never more than 100%.
        EXPECT_EQ(job.host.lastBlock.sourceLength, c.copied);
        EXPECT_EQ(job.host.lastEnd.sourceLength, c.copied);
    }
}

TEST(CopyJob, AFileThatTellsASizeOfZeroIsCopiedToItsRealEnd)
{
    // The pseudo files of /proc and /sys: a size of 0 and content all the
    // same, never an empty copy reported as complete.
    struct Case {
        const char* name;
        qint64 content;
        QByteArray destination; // an earlier run's, or none
    };
    // Only whether the last column is null counts. "held" is not used as content; it asks for a
    // destination with the first 16384 bytes of the source.
    const Case cases[] = {
        {"less than a block", 3000, {}},
        {"several blocks", 30000, {}},
        {"empty indeed", 0, {}},
        {"continued at the destination's end", 30000, "held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        // The length call says 0 while reads still deliver the data, so the job can learn the real
        // end only by reading.
        job.source(c.content).claimedLength = 0;
        if (!c.destination.isNull())
            job.destination(job.src().left(16384));
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Complete) << job.host.failure.toStdString();
        EXPECT_EQ(job.dst(), job.src());
        EXPECT_EQ(job.outcome.position, c.content);
        // With no content no block is reported, and the last block report would still be the
        // default one.
        if (c.content > 0) {
            EXPECT_EQ(job.host.lastBlock.sourceLength, c.content);
        }
    }
}

TEST(CopyJob, BlankDataNeverReplacesBytesTheDestinationHeld)
{
    // Old destination bytes are the source's (an earlier run read them);
    // the medium now fails inside them. Only bytes past the destination's
    // length at the start are bridged; positions and reports stay as for
    // any damaged block.
    struct Case {
        const char* name;
        qint64 destLength;
        const char* startText;
        std::vector<std::pair<qint64, qint64>> bad;
        QByteArray (*expected)(const QByteArray& src);
        qint64 kept, bridged;
    };
    // The text "8" restarts at 8192. In the first case both damaged blocks lie wholly within the
    // 40000 old bytes and are kept. In the second, the block from 8192 to 16384 crosses the old
    // end at 12000: 3808 bytes stay, 4384 become blank, and the block counts as bridged. In the
    // third, the copy starts at 12000 and its first block, up to 20192, is new throughout.
    const Case cases[] = {
        {"restart over a whole copy",
         40000,
         "8",
         {{20000, 20001}, {39000, 39001}},
         [](const QByteArray& s) { return s; },
         2,
         0},
        {"restart over a partial copy, the block across its end",
         12000,
         "8",
         {{9000, 9001}},
         [](const QByteArray& s) { return s.left(12000) + blank(16384 - 12000) + s.mid(16384); },
         0,
         1},
        {"resume: past the old end everything is new",
         12000,
         "-1",
         {{12000, 12001}},
         [](const QByteArray& s) { return s.left(12000) + blank(8192) + s.mid(20192); },
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.source(40000).bad = c.bad;
        job.destination(job.src().left(c.destLength));
        job.host.startText = QString::fromLatin1(c.startText);
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::CompleteWithBlanks);
        EXPECT_EQ(job.dst(), c.expected(job.src()));
        EXPECT_EQ(job.outcome.keptBlocks, c.kept);
        EXPECT_EQ(job.outcome.bridgedBlocks, c.bridged);
        EXPECT_EQ(job.outcome.damagedBlocks, qint64(c.bad.size()));
        // Kept blocks count in the blank total too, so this number does not tell how much fill was
        // written; the kept and bridged counters do.
        EXPECT_EQ(job.host.lastBlock.blankBytes, 8192 * qint64(c.bad.size()));
        EXPECT_EQ(job.host.lastEnd.position, 40000);
    }
    // The report of a kept block is the report of a bridged one.
    Job job;
    job.source(20000).bad = {{9000, 9001}};
    job.destination(job.src());
    // Starting at 4096 moves the block boundaries: the block with byte 9000 runs from 4096 to
    // 12288, and its start is what keptAt records.
    job.host.startText = "4";
    job.run();
    const qsizetype at = job.host.log.indexOf("blank 8192");
    EXPECT_EQ(job.host.log.mid(at, 4), QStringList({"blank 8192", "red", "block 12288 +8192", "turn!"}));
    EXPECT_EQ(job.outcome.keptAt, QList<qint64>({4096}));
}

TEST(CopyJob, ASourceThatEndsBeforeItsLengthIsCopiedToItsEnd)
{
    struct Case {
        const char* name;
        qint64 claimed;  // the length taken at the start
        qint64 shrinkTo; // at the first turn; -1: no change
        qint64 end;
    };
    // The first source claims 30000 bytes and holds 20000. The second is cut to 16384 after the
    // first block, so a later read starts exactly at the end and gets 0 bytes. The third shrinks
    // to 12000 and its second block delivers 3808 bytes.
    const Case cases[] = {
        {"a size that overstates", 30000, -1, 20000},
        {"the end on a block boundary", 30000, 16384, 16384},
        {"a file that shrank during the copy", -1, 12000, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        FakeFile& src = job.source(c.claimed >= 0 ? 20000 : 30000);
        src.claimedLength = c.claimed;
        // Taken before the run, because the callback truncates the fake's own data and the result
        // has to be compared with what was there.
        const QByteArray original = src.data;
        if (c.shrinkTo >= 0)
            job.host.onTurn = [&](RecordingHost&, int turn) {
                if (turn == 1)
                    job.files.files["src"].data.truncate(c.shrinkTo);
            };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Complete) << job.host.failure.toStdString();
        EXPECT_EQ(job.outcome.sourceEnd, c.end);
        EXPECT_EQ(job.dst(), original.left(c.end)) << "no blank data past the end";
        EXPECT_EQ(job.host.lastEnd.position, c.end);
        EXPECT_EQ(job.host.log.filter("red").size(), 0);
    }
}

TEST(CopyJob, InterruptedCallsAreRetriedABoundedTimeAndAStopIsHonoured)
{
    {
        // A medium that answers nothing but EINTR.
        Job job;
        FakeFile& src = job.source(30000);
        // Read call 0 delivers the first block; from call 1 on nothing gets through.
        src.readErrorAt = 1;
        src.readFailure = EINTR;
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Failed);
        EXPECT_TRUE(job.host.failure.contains("at byte 8192: Interrupted system call"))
            << job.host.failure.toStdString();
        // One good read, the first interrupted one, and at most InterruptedRetries more. Without
        // such a bound the job would loop here for good.
        EXPECT_LE(job.files.readCalls, 1 + InterruptedRetries + 1);
        EXPECT_EQ(job.dst(), job.src().left(8192));
    }
    {
        // The stop button, pressed in a turn taken between the retries.
        Job job;
        FakeFile& src = job.source(30000);
        src.readErrorAt = 1;
        src.readFailure = EINTR;
        // Turn 1 follows the first block and turns 2 to 5 follow the four interrupted reads, which
        // gives the five read calls expected below.
        job.host.onTurn = [](RecordingHost& h, int turn) {
            if (turn == 5)
                h.stop = true;
        };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Stopped);
        EXPECT_TRUE(job.host.failure.isEmpty());
        EXPECT_EQ(job.files.readCalls, 1 + 4) << "no retry after the stop";
        EXPECT_EQ(job.host.log.last(), "end 8192");
        EXPECT_EQ(job.dst(), job.src().left(8192));
    }
    {
        // A destination that keeps interrupting: the failure names it; a
        // stop keeps what was written.
        Job job;
        job.source(30000);
        FakeFile& dst = job.destination("");
        // Counts write calls: the first block is written, and every later write is interrupted.
        dst.writeErrorAt = 1;
        dst.writeFailure = EINTR;
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Failed);
        EXPECT_TRUE(job.host.failure.contains("Cannot write the destination \"dst\" at byte 8192: Interrupted"))
            << job.host.failure.toStdString();

        Job stopped;
        stopped.source(30000);
        stopped.destination("").writeErrorAt = 1;
        stopped.files.files["dst"].writeFailure = EINTR;
        // Turn 1 belongs to the first block, so turn 3 falls between retries of the second block's
        // write. The stop ends the copy without a failure.
        stopped.host.onTurn = [](RecordingHost& h, int turn) {
            if (turn == 3)
                h.stop = true;
        };
        stopped.run();
        EXPECT_EQ(stopped.outcome.result, CopyResult::Stopped);
        EXPECT_EQ(stopped.dst(), stopped.src().left(8192));
    }
}

TEST(CopyJob, RefusalsBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        void (*setUp)(Job&);
        const char* description;
    };
    // Each refusal has to come before the first write, since the destination may hold the only
    // copy of earlier data or be the source itself. With sameAs the fake gives both paths one
    // identity although the names differ. The EEXIST case is a race: the lookup finds no
    // destination, yet creating it fails because the name is taken by then.
    const Case cases[] = {
        {"the same file by another name", [](Job& j) { j.destination(j.src()).sameAs = "src"; },
         "The source and the destination are the same file"},
        {"the same file, restarted inside it",
         [](Job& j) {
             j.destination(j.src()).sameAs = "src";
             j.host.startText = "8";
         },
         "The source and the destination are the same file"},
        {"a source that is no file or block device", [](Job& j) { j.files.files["src"].kind = PathKind::Other; },
         "The source \"src\" is not a file or a block device"},
        {"a destination another job holds",
         [](Job& j) {
             j.destination(pattern(100, 5));
             j.files.lockError = EWOULDBLOCK;
         },
         "The destination is in use by another copy"},
        {"a new destination another job took first", [](Job& j) { j.files.createErrors["dst"] = EEXIST; },
         "File exists"},
        {"a destination that is a link to nothing", [](Job& j) { j.files.files["dst"].kind = PathKind::BrokenLink; },
         "The destination \"dst\" is a link to a missing file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.source(30000);
        c.setUp(job);
        // A copy of all files before the run. The loop below compares by path, so a change to the
        // source would be noticed as well as one to the destination.
        const auto before = job.files.files;
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Failed);
        EXPECT_TRUE(job.host.failure.contains(QString::fromLatin1(c.description))) << job.host.failure.toStdString();
        EXPECT_EQ(job.files.writeCalls, 0);
        for (const auto& [path, file] : before)
            EXPECT_EQ(job.files.files.at(path).data, file.data) << path.toStdString();
    }
    // A block device is a source; a filesystem without locks still copies.
    Job job;
    job.source(30000).kind = PathKind::BlockDevice;
    job.destination("");
    job.files.lockError = ENOLCK;
    job.run();
    EXPECT_EQ(job.outcome.result, CopyResult::Complete) << job.host.failure.toStdString();
    EXPECT_EQ(job.dst(), job.src());
}

TEST(CopyJob, StopAndCloseDuringTheCopy)
{
    {
        Job job;
        job.source(100000);
        // The second turn comes after the second block, so exactly 16384 bytes are written. A stop
        // still gets its end report.
        job.host.onTurn = [](RecordingHost& h, int turn) {
            if (turn == 2)
                h.stop = true;
        };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Stopped);
        EXPECT_EQ(job.dst(), job.src().left(16384));
        EXPECT_EQ(job.host.log.last(), "end 16384");
        EXPECT_EQ(job.host.closes, 0);
    }
    {
        Job job;
        job.source(100000);
        job.host.onTurn = [](RecordingHost& h, int turn) {
            if (turn == 1) {
                EXPECT_FALSE(h.canClose) << "cleared while copying";
                // The job cleared this flag when it began, so finding it true again is how it
                // learns of the close request. It finishes its end report first and closes the
                // window last.
                h.canClose = true; // a close request during the copy
                h.stop = true;
            }
        };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Stopped);
        EXPECT_TRUE(job.outcome.closedWindow);
        EXPECT_EQ(job.host.closes, 1);
        EXPECT_EQ(job.host.log.mid(job.host.log.size() - 2), QStringList({"end 8192", "close"}));
        EXPECT_EQ(job.dst(), job.src().left(8192));
    }
    {
        // A stop that comes with the last block does not make it a stopped copy.
        Job job;
        // 8000 bytes fit into a single block, so the stop arrives when nothing is left to copy.
        job.source(8000);
        job.host.onTurn = [](RecordingHost& h, int) { h.stop = true; };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Complete);
    }
}

TEST(CopyJob, Failures)
{
    struct Case {
        const char* name;
        void (*setUp)(Job&);
        const char* description; // a part of it
        qint64 written;          // bytes of the destination afterwards; -1: not created
    };
    // The number in each row shows how far the copy came. A read error from call 2 on leaves two
    // blocks, 16384 bytes. A capacity of 20000 takes 3616 bytes of the third block before the disk
    // is full. The start text 9007199254740992 is 2^53, and times 1024 that is 2^63, one more than
    // a qint64 holds. Flush and close fail only after all 30000 bytes are written.
    const Case cases[] = {
        {"source missing", [](Job& j) { j.files.files.erase("src"); }, "No such file or directory", -1},
        {"empty source path", [](Job& j) { j.host.source = ""; }, "source", -1},
        {"source length unknown", [](Job& j) { j.files.files["src"].lengthError = EISDIR; }, "Is a directory", -1},
        {"source cannot be opened", [](Job& j) { j.files.files["src"].openError = EACCES; }, "Permission denied", -1},
        {"destination lookup fails", [](Job& j) { j.files.kindErrors["dst"] = ENOTDIR; }, "Not a directory", -1},
        {"destination is no regular file", [](Job& j) { j.destination("").kind = PathKind::Other; },
         "not a regular file", 0},
        {"destination cannot be created", [](Job& j) { j.files.createErrors["dst"] = EROFS; }, "Read-only file system",
         -1},
        {"destination cannot be opened", [](Job& j) { j.destination(pattern(100)).openError = EACCES; },
         "Permission denied", 100},
        {"destination length unknown", [](Job& j) { j.destination(pattern(100)).lengthError = EIO; },
         "Input/output error", 100},
        {"start offset is no number",
         [](Job& j) {
             j.destination(pattern(100));
             j.host.startText = "abc";
         },
         "abc", 100},
        {"start offset is empty",
         [](Job& j) {
             j.destination(pattern(100));
             j.host.startText = "";
         },
         "is not a number", 100},
        {"start offset times 1024 overflows",
         [](Job& j) {
             j.destination(pattern(100));
             j.host.startText = "9007199254740992";
         },
         "Overflow", 100},
        {"a read error that is not a medium's",
         [](Job& j) {
             j.files.files["src"].readErrorAt = 2;
             j.files.files["src"].readFailure = ENXIO;
         },
         "No such device or address", 16384},
        {"disk full", [](Job& j) { j.destination("").capacity = 20000; }, "No space left on device", 20000},
        {"a write that moves nothing and reports no error", [](Job& j) { j.destination("").writesNothing = true; },
         "No space left on device", 0},
        {"flush fails",
         [](Job& j) {
             j.files.files["src"].data.resize(30000);
             j.destination("").flushError = EIO;
         },
         "flush", 30000},
        {"close fails",
         [](Job& j) {
             j.files.files["src"].data.resize(30000);
             j.destination("").closeError = EDQUOT;
         },
         "quota", 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.source(100000);
        // Comes after the source is made, so that a case can shorten, break or remove it.
        c.setUp(job);
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Failed);
        EXPECT_TRUE(job.host.failure.contains(QString::fromLatin1(c.description), Qt::CaseInsensitive))
            << job.host.failure.toStdString();
        EXPECT_EQ(job.host.failure, job.outcome.failure);
        EXPECT_EQ(job.host.log.filter("end").size(), 0) << "no end report after a failure";
        EXPECT_EQ(job.host.log.last(), "failure");
        EXPECT_EQ(job.host.closes, 0) << "no close was asked for";
        if (c.written < 0) {
            EXPECT_EQ(job.files.files.count("dst"), 0u) << "nothing is created";
        } else {
            const QByteArray& d = job.dst();
            EXPECT_EQ(d.size(), c.written);
            // Comparing with the source's start makes sense only for a copy that began at 0.
            // Destinations prepared with 100 bytes pass too, because they use the source's own
            // pattern and seed.
            if (job.outcome.firstPosition == 0 && d.size() > 0) {
                EXPECT_EQ(d, job.src().left(d.size())) << "every block before the failure stays";
            }
        }
    }
}

TEST(CopyJob, NothingAHostThrowsEscapesTheJob)
{
    struct Case {
        const char* name;
        void (*thrower)();
        const char* description;
    };
    // Three kinds of exception, each with its own way to a message: the job's own type, a standard
    // exception with its what() text, and a value that carries no text at all.
    const Case cases[] = {
        {"a failure", [] { throw Failure(QStringLiteral("the host failed")); }, "the host failed"},
        {"a standard exception", [] { throw std::runtime_error("host broke"); }, "host broke"},
        {"anything else", [] { throw 42; }, "An unknown error ended the copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.source(30000);
        // Every turn throws, also the one before the failure message.
        job.host.onTurn = [&](RecordingHost&, int) { c.thrower(); };
        job.run();
        EXPECT_EQ(job.outcome.result, CopyResult::Failed);
        EXPECT_EQ(job.host.failure, QString::fromLatin1(c.description)) << "the message is still shown";
        // The first turn comes after the first block is written, so its exception ends the copy at
        // 8192.
        EXPECT_EQ(job.dst(), job.src().left(8192)) << "the block before it stays";
    }
}

TEST(CopyJob, FailureAfterACloseRequestStillCloses)
{
    Job job;
    job.source(100000);
    // Room for three blocks and 5424 bytes of the fourth, so the write error comes well after the
    // close request of turn 1.
    job.destination("").capacity = 30000;
    job.host.onTurn = [](RecordingHost& h, int turn) {
        if (turn == 1)
            h.canClose = true; // close asked for; the job goes on to its next block
    };
    job.run();
    EXPECT_EQ(job.outcome.result, CopyResult::Failed);
    EXPECT_EQ(job.host.closes, 1);
    // The message is shown before the window closes; the other way round the user would not see
    // why the copy ended.
    EXPECT_EQ(job.host.log.mid(job.host.log.size() - 3), QStringList({"turn!", "failure", "close"}));
}

TEST(CopyJob, ParseStartKilobytes)
{
    EXPECT_EQ(parseStartKilobytes("-1"), -1);
    // Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
    EXPECT_EQ(parseStartKilobytes("2.5"), 2);
    EXPECT_EQ(parseStartKilobytes("3.5"), 4);
    EXPECT_EQ(parseStartKilobytes("-2.5"), -2);
    EXPECT_EQ(parseStartKilobytes("+7"), 7);
    EXPECT_EQ(parseStartKilobytes("1e3"), 1000);
    // Empty and blank texts, units, hexadecimal, non-finite values and numbers too large for a
    // qint64 are all refused with a Failure, not read as 0.
    for (const char* bad : {"", " ", "abc", "4k", "nan", "inf", "1e300", "0x10"})
        EXPECT_THROW(parseStartKilobytes(QString::fromLatin1(bad)), Failure) << bad;
}

} // namespace

namespace {

TEST(CopyJob, ByteArithmeticFailsInsteadOfWrapping)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    // The largest value itself is a valid result; only a step past it throws.
    EXPECT_EQ(checkedAdd(max - 1, 1), max);
    EXPECT_THROW(checkedAdd(max, 1), Failure);
    EXPECT_THROW(checkedSub(std::numeric_limits<qint64>::min(), 1), Failure);
    // max / 1024 is 2^53 - 1 after rounding down. One more, times 1024, is 2^63 and just out of
    // range.
    EXPECT_THROW(checkedMul(max / 1024 + 1, 1024), Failure);
    try {
        checkedAdd(max, max);
    } catch (const Failure& f) {
        EXPECT_EQ(f.description(), overflowDescription());
    }
}

// The kernel refuses a read whose end passes 2^63 - 1 (EINVAL), so only a real file shows it:
// a sparse one on tmpfs, which allows that length, resumed one block before its end.
TEST(CopyJob, TheLastBlockOfTheLargestSourceIsReadShort)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const QByteArray dir = "/dev/shm";
    // The process id keeps test runs at the same time apart, and O_EXCL refuses a name that
    // already exists.
    const QByteArray src = dir + "/copravo-largest-" + QByteArray::number(::getpid());
    const QByteArray dst = src + ".copy";
    const int in = ::open(src.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (in < 0)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    const int out = ::open(dst.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
    const QByteArray tail = pattern(8191);
    // The tail is one byte short of a block, so this is 2^63 - 8192. A full block read from here
    // would end at 2^63, one past the limit, and the job must ask for 8191 bytes instead.
    const qint64 lastBlock = max - tail.size();
    // ftruncate sets the lengths without storing data, so only the tail takes up room. The
    // destination's length is the last block's start, which is where the default start text "-1"
    // resumes.
    const bool sparse = out >= 0 && ::ftruncate(in, max) == 0 && ::ftruncate(out, lastBlock) == 0
                        && ::pwrite(in, tail.constData(), size_t(tail.size()), lastBlock) == tail.size();
    ::close(in);
    if (out >= 0)
        ::close(out);
    // Set up before the skip and the assertions below, which return from the test early; the files
    // are removed then too.
    auto cleanup = qScopeGuard([&] {
        ::unlink(src.constData());
        ::unlink(dst.constData());
    });
    if (!sparse)
        GTEST_SKIP() << "/dev/shm holds no file of 2^63 - 1 bytes";

    RecordingHost host;
    host.source = src;
    host.destination = dst;
    const CopyOutcome outcome = runCopyJob(host, systemFileAccess());
    ASSERT_EQ(outcome.result, CopyResult::Complete) << host.log.join(' ').toStdString();
    EXPECT_EQ(outcome.firstPosition, lastBlock);
    EXPECT_EQ(outcome.position, max);
    EXPECT_EQ(outcome.damagedBlocks, 0);
    const int copy = ::open(dst.constData(), O_RDONLY);
    ASSERT_GE(copy, 0);
    QByteArray back(tail.size(), Qt::Uninitialized);
    EXPECT_EQ(::pread(copy, back.data(), size_t(back.size()), lastBlock), tail.size());
    // Seeking to the end returns the length, so this shows that the copy reached the last possible
    // byte.
    EXPECT_EQ(::lseek(copy, 0, SEEK_END), max);
    ::close(copy);
    EXPECT_EQ(back, tail);
}

TEST(DisplayThrottle, TurnsOnTheIntervalOrWhenTheStateMustShow)
{
    qint64 now = 100;
    // An interval of 16 on a clock the test moves by hand.
    DisplayThrottle throttle(16, [&] { return now; });
    EXPECT_TRUE(throttle.due(false)) << "the first report of a job shows";
    now = 115;
    EXPECT_FALSE(throttle.due(false));
    // The forced turn at 115 restarts the interval. At 130 only 15 have passed, so nothing is due;
    // at 131 it is 16, and a turn is.
    EXPECT_TRUE(throttle.due(true));
    now = 130;
    EXPECT_FALSE(throttle.due(false)) << "the interval counts from the last turn taken";
    now = 131;
    EXPECT_TRUE(throttle.due(false));
    // After a reset the next report is due at once, although the clock still stands at 131.
    throttle.reset();
    EXPECT_TRUE(throttle.due(false));
}

} // namespace

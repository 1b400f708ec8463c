// What copravo-cli says at the end of a job for each state a map can end in.

#include "ClosingNotes.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

using namespace copravo;
using namespace copravo::cli;

namespace {

struct Area {
    qint64 pos, size;
    AreaStatus status;
};

// Starts from a map that is rescued from end to end and then marks the listed areas, so a case
// names only what is not rescued. The rescued count in an expected text is the length less the
// sizes of these areas. currentPos matters to the cases that stopped, whose text names it.
RescueMap mapOf(qint64 length, std::initializer_list<Area> areas, qint64 currentPos = 0)
{
    RescueMap m(length, AreaStatus::Rescued);
    for (const Area& a : areas)
        m.set(a.pos, a.size, a.status);
    m.currentPos = currentPos;
    return m;
}

// Each entry is one word of the command line as the program received it, spaces included; nothing
// is split here. Bytes instead of QString, because a path need not be valid UTF-8.
QList<QByteArray> words(std::initializer_list<const char*> list)
{
    QList<QByteArray> out;
    for (const char* w : list)
        out << QByteArray(w);
    return out;
}

// Has neither --scrape nor --retries, so an expected command shows where a new option goes:
// directly behind the program name, in front of the words that were there.
const QList<QByteArray> plainRescue = words({"copravo-cli", "--map", "a.map", "card/image", "a.img"});

} // namespace

TEST(ClosingNotes, EachMapStateSaysWhatIsLeftAndWhatContinues)
{
    using S = AreaStatus;
    struct Case {
        const char* name;
        RescueMap map;
        RescueResult result;
        // Decides whether a failed job gets a command to continue with: the case with 3 reads has
        // one, the case with 0 reads has an empty next step.
        qint64 reads;
        bool scrape;
        int retries;
        QString summary;
        QString next;
    };
    const qint64 L = 1 << 20;
    // The counts can be checked by hand. In the trimmed case 512 + 65536 + 512 = 66560 bytes are
    // missing, and 1048576 - 66560 = 982016 is 93.65%. Percentages are rounded to two places, so
    // the case with a single bad byte shows 100.00% although its map is not complete.
    const std::vector<Case> cases = {
        {"everything rescued", mapOf(L, {}), RescueResult::Complete, 10, false, 0,
         "Rescued 1048576 of 1048576 bytes (100.00%)", ""},
        {"an empty source", RescueMap(0), RescueResult::Complete, 0, false, 0, "Rescued 0 of 0 bytes (100.00%)", ""},
        // Without --scrape the inside of the damage is no bad sector yet.
        {"trimmed, not scraped",
         mapOf(L, {{4096, 512, S::BadSector}, {4608, 65536, S::NonScraped}, {900000, 512, S::BadSector}}),
         RescueResult::Incomplete, 50, false, 0,
         "Rescued 982016 of 1048576 bytes (93.65%); bad sectors 1024 bytes in 2 areas; not yet scraped 65536 bytes",
         "65536 bytes not yet scraped; to read them sector by sector: copravo-cli --scrape --map a.map card/image "
         "a.img"},
        {"scraped: only bad sectors", mapOf(L, {{4096, 512, S::BadSector}}), RescueResult::Incomplete, 50, true, 0,
         "Rescued 1048064 of 1048576 bytes (99.95%); bad sectors 512 bytes in 1 area",
         "512 bytes in bad sectors; to try them again later: copravo-cli --retries 3 --map a.map card/image a.img"},
        {"a single bad byte", mapOf(L, {{7, 1, S::BadSector}}), RescueResult::Incomplete, 50, true, 0,
         "Rescued 1048575 of 1048576 bytes (100.00%); bad sectors 1 byte in 1 area",
         "1 byte in bad sectors; to try them again later: copravo-cli --retries 3 --map a.map card/image a.img"},
        {"stopped while copying", mapOf(L, {{65536, 8192, S::NonTrimmed}, {131072, L - 131072, S::NonTried}}, 131072),
         RescueResult::Stopped, 20, false, 0,
         "Rescued 122880 of 1048576 bytes (11.72%); not yet tried 917504 bytes; not yet trimmed 8192 bytes",
         "Stopped at byte 131072; the same command continues: copravo-cli --map a.map card/image a.img"},
        {"stopped while scraping", mapOf(L, {{4096, 1024, S::BadSector}, {5120, 3072, S::NonScraped}}, 5120),
         RescueResult::Stopped, 20, true, 0,
         "Rescued 1044480 of 1048576 bytes (99.61%); bad sectors 1024 bytes in 1 area; not yet scraped 3072 bytes",
         "Stopped at byte 5120; the same command continues: copravo-cli --map a.map card/image a.img"},
        {"a failure after reads", mapOf(L, {{0, L / 2, S::NonTried}}), RescueResult::Failed, 3, false, 0,
         "Rescued 524288 of 1048576 bytes (50.00%); not yet tried 524288 bytes",
         "Once that is mended, the same command continues: copravo-cli --map a.map card/image a.img"},
        {"a failure before any read", mapOf(L, {{0, L, S::NonTried}}), RescueResult::Failed, 0, false, 0,
         "Rescued 0 of 1048576 bytes (0.00%); not yet tried 1048576 bytes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RescueOutcome out;
        out.result = c.result;
        out.map = c.map;
        out.reads = c.reads;
        RescueSettings settings;
        settings.scrape = c.scrape;
        settings.retries = c.retries;
        // The summary is made from the map alone. The next step also needs the result, the reads,
        // the settings and the words of the command.
        EXPECT_EQ(rescueSummary(c.map), c.summary);
        EXPECT_EQ(rescueNextStep(out, settings, plainRescue), c.next);
    }
}

TEST(ClosingNotes, TheNextCommandKeepsTheWordsAndReplacesOnlyWhatItMust)
{
    // --retries given before: the count stays, in either spelling.
    RescueOutcome out;
    out.result = RescueResult::Incomplete;
    out.map = mapOf(8192, {{0, 512, AreaStatus::BadSector}});
    RescueSettings settings;
    settings.retries = 5;
    // Both old spellings go, "--retries=5" as one word and "--retries 5" as two, and a single
    // "--retries 5" appears behind the program name. The other words keep their order.
    EXPECT_EQ(
        rescueNextStep(out, settings,
                       words({"copravo-cli", "--retries=5", "--map", "m", "--scrape", "--retries", "5", "s", "d"})),
        "512 bytes in bad sectors; to try them again later: copravo-cli --retries 5 --map m --scrape s d");

    // drop names options to leave out together with their values: "--start-kb 8" loses two words,
    // "--start-kb=1.5" one. The remaining words are quoted for a shell, and only where needed: a
    // space, a quote, a "$", a letter outside ASCII or an empty word brings quotes, a plain path
    // does not.
    struct Case {
        QList<QByteArray> words;
        QStringList drop;
        QString command;
    };
    const std::vector<Case> cases = {
        {words({"build/bin/copravo-cli", "--start-kb", "8", "src", "dst"}),
         {"--start-kb"},
         "build/bin/copravo-cli src dst"},
        {words({"copravo-cli", "--start-kb=1.5", "src", "dst"}), {"--start-kb"}, "copravo-cli src dst"},
        // After "--" a word is a path, whatever it looks like.
        {words({"copravo-cli", "--", "--start-kb", "dst"}), {"--start-kb"}, "copravo-cli -- --start-kb dst"},
        {words({"copravo-cli", "my photos/it's.zip", "", "a$b"}), {}, "copravo-cli 'my photos/it'\\''s.zip' '' 'a$b'"},
        {words({"copravo-cli", "фото.zip", "/mnt/card/DCIM/100_0001.JPG"}),
         {},
         "copravo-cli 'фото.zip' /mnt/card/DCIM/100_0001.JPG"},
        // A name from an old medium that is not UTF-8 keeps its bytes.
        {{"copravo-cli", QByteArray("caf\xe9 'x'.txt"), "d"}, {}, "copravo-cli $'caf\\xe9 \\x27x\\x27.txt' d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandText(c.words, {}, c.drop), c.command);
}

TEST(ClosingNotes, TheLiveLineSaysWhatHappensWhenNothingIsRead)
{
    // One of four MiB is not scraped, which the line counts as failed; the other three make
    // 75.00%. All cases share this map, so they differ only in the phase and in what follows the
    // counts.
    const RescueMap map = mapOf(4 << 20, {{1 << 20, 1 << 20, AreaStatus::NonScraped}});
    struct Case {
        const char* name;
        MapPhase phase;
        // -1 stands for no measure yet and leaves its part out of the line. A rate of 0 with
        // failed reads becomes "reads failing" instead of a speed. The time left is in
        // milliseconds: 61000 shows as 1m01s, 7200000 as 2h00m.
        qint64 rate, remainingMs, failedReads;
        // The last line ends after the counts, even though its case passes a rate, a time left and
        // failed reads.
        bool final;
        QString line;
    };
    const QString counts = QStringLiteral(": rescued 3.00 MB (75.00%), failed 1.00 MB in 1 area, non-tried 0 bytes");
    const std::vector<Case> cases = {
        {"reading well", MapPhase::Copying, 5 << 20, 61000, 0, false,
         "Pass 1 copying forwards" + counts + ", 5.00 MB/s, 1m01s left"},
        {"no measure yet", MapPhase::Trimming, -1, -1, 0, false, "Trimming" + counts},
        // A dead area read sector by sector brings no byte for seconds.
        {"scraping a dead area", MapPhase::Scraping, 0, 7200000, 2048, false,
         "Scraping" + counts + ", reads failing (2048 failed), 2h00m left"},
        {"the last line", MapPhase::Finished, 0, 1000, 2048, true, "Finished" + counts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RescueProgress p;
        // The progress holds only a pointer, so the map has to outlive it.
        p.map = &map;
        p.phase = c.phase;
        p.rate = c.rate;
        p.remainingMs = c.remainingMs;
        p.failedReads = c.failedReads;
        EXPECT_EQ(rescueProgressLine(p, c.final), c.line);
    }
}

// The map-driven rescue on a scripted medium: the order of its reads, the
// bytes and map it leaves, stops, power cuts and resumes, and the input it
// refuses before touching anything.

#include "FakeSystem.h"
#include "PrintQt.h"
#include "RescueJob.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace copravo;
using namespace copravo::test;
using Damage = FakeSystem::Damage;

namespace {

QByteArray randomBytes(qint64 n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(gen() & 0xFF);
    return b;
}

qint64 down(qint64 v) { return v - v % 512; }
qint64 up(qint64 v) { return down(v + 511); }

class Host final : public RescueHost {
public:
    std::function<bool()> stop = [] { return false; };
    QStringList notices;
    std::vector<MapPhase> phases; // each pass's phase, in order

    bool stopRequested() override { return stop(); }
    void showNotice(const QString& text) override { notices << text; }
    void showProgress(const RescueProgress& p) override
    {
        if (phases.empty() || phases.back() != p.phase)
            phases.push_back(p.phase);
    }
};

struct Rescue {
    FakeSystem medium;
    QByteArray source;
    RescueSettings settings;
    Host host;
    qint64 now = 0;

    Rescue(qint64 length, const Ranges& bad, Damage damage = Damage::Prefix, unsigned seed = 1)
    {
        source = randomBytes(length, seed);
        medium.add("src", source).bad = bad;
        medium.damage = damage;
        medium.destinationPath = "dst";
        settings.source = "src";
        settings.destination = "dst";
        settings.map = "map";
    }

    RescueOutcome run()
    {
        return RescueFileData(host, settings, medium, [this] { return now; });
    }

    QByteArray destination() const { return medium.files.at("dst").data; }
    RescueMap savedMap() const { return RescueMap::parse(medium.files.at("map").data); }

    // What the destination must hold: the source where rescued, 0xFF elsewhere.
    QByteArray expected(const RescueMap& map) const
    {
        QByteArray out(map.length(), char(0xFF));
        for (const MapArea& a : map.areas())
            if (a.status == AreaStatus::Rescued)
                out.replace(a.pos, a.size, source.mid(a.pos, a.size));
        return out;
    }
};

// The map after --scrape: exact to the sector. A sector that begins before
// the damage keeps what lies before it (the system delivers that much) where
// reads deliver a prefix; a read that fails whole loses the whole sector.
RescueMap scrapedMap(qint64 length, const Ranges& bad, Damage damage)
{
    RescueMap map(length, AreaStatus::Rescued);
    for (auto [s, e] : bad) {
        const qint64 from = damage == Damage::Prefix ? s : down(s);
        map.set(from, std::min(length, up(e)) - from, AreaStatus::BadSector);
    }
    return map;
}

// Failed reads made before every 8 KiB block outside the damage was in.
int failuresBeforeGoodData(const std::vector<FakeSystem::ReadCall>& reads, qint64 length, const Ranges& bad)
{
    std::vector<bool> needed(size_t((length + 8191) / 8192), true);
    for (auto [s, e] : bad)
        for (qint64 b = s / 8192; b * 8192 < e; ++b)
            needed[size_t(b)] = false;
    std::vector<qint64> missing(needed.size(), 0);
    qint64 open = 0;
    for (size_t b = 0; b < needed.size(); ++b)
        if (needed[b])
            missing[b] = std::min<qint64>(8192, length - qint64(b) * 8192), ++open;
    std::vector<bool> got(size_t(length), false);
    int failures = 0;
    for (const auto& r : reads) {
        if (open == 0)
            break;
        if (r.result < 0) {
            ++failures;
            continue;
        }
        for (qint64 p = r.pos; p < r.pos + r.result; ++p) {
            if (got[size_t(p)])
                continue;
            got[size_t(p)] = true;
            const size_t b = size_t(p / 8192);
            if (needed[b] && --missing[b] == 0)
                --open;
        }
    }
    return open == 0 ? failures : -1;
}

int failedReads(const std::vector<FakeSystem::ReadCall>& reads)
{
    int n = 0;
    for (const auto& r : reads)
        n += r.result < 0;
    return n;
}

} // namespace

TEST(RescueJob, LargeAreaGoodDataFirstThenItsEdges)
{
    // 2 MiB of damage in 8 MiB: the plain copy spends 256 failed reads on it.
    const qint64 length = 8 << 20;
    const Ranges bad = {{(3 << 20) + 4096, (5 << 20) + 512 * 7}};
    for (Damage damage : {Damage::Prefix, Damage::Whole}) {
        SCOPED_TRACE(damage == Damage::Prefix ? "prefix" : "whole");
        Rescue r(length, bad, damage);
        const RescueOutcome out = r.run();
        ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
        const auto [s, e] = bad[0];
        RescueMap want(length, AreaStatus::Rescued);
        want.set(s, 512, AreaStatus::BadSector);
        want.set(s + 512, e - s - 1024, AreaStatus::NonScraped);
        want.set(e - 512, 512, AreaStatus::BadSector);
        EXPECT_EQ(out.map.areas(), want.areas());
        EXPECT_EQ(r.savedMap().areas(), want.areas());
        EXPECT_EQ(r.savedMap().phase, MapPhase::Finished);
        EXPECT_EQ(r.destination(), r.expected(want));

        // Crossing the damage costs a handful of reads before all good data
        // is in; then each of its clusters is tried once, as good data may
        // lie inside, and its edges once each.
        const int before = failuresBeforeGoodData(r.medium.reads, length, bad);
        EXPECT_GE(before, 0);
        EXPECT_LE(before, 10);
        EXPECT_LE(failedReads(r.medium.reads), (e - s) / 65536 + 4);
        // Edges against good data are trimmed before the inside is tried.
        EXPECT_EQ(r.host.phases, (std::vector<MapPhase>{MapPhase::Copying, MapPhase::Trimming, MapPhase::Copying,
                                                        MapPhase::Trimming}));
        EXPECT_EQ(r.medium.openHandles(), 0);
    }
}

TEST(RescueJob, ScatteredSpotsCostFewFailedReadsAndScrapeToTheSector)
{
    const qint64 length = 3 << 20;
    Ranges bad;
    std::mt19937 gen(3);
    for (int i = 0; i < 12; ++i) {
        const qint64 s = qint64(i) * (length / 12) + 10000 + qint64(gen() % 150000);
        bad.push_back({s, s + 4096});
    }
    bad.push_back({length - 700, length - 300}); // in the last sector
    for (Damage damage : {Damage::Prefix, Damage::Whole}) {
        SCOPED_TRACE(damage == Damage::Prefix ? "prefix" : "whole");
        Rescue first(length, bad, damage);
        ASSERT_EQ(first.run().result, RescueResult::Incomplete);
        // The first pass: one failed read to meet a spot (two where it
        // crosses into the next cluster) and one for each edge.
        int limit = 0;
        for (auto [s, e] : bad)
            limit += 3 + (s / 65536 != (e - 1) / 65536);
        EXPECT_LE(failedReads(first.medium.reads), limit);
        EXPECT_EQ(first.medium.files.at("dst").data, first.expected(first.savedMap()));

        // --scrape from there: every sector once, nothing else left.
        first.settings.scrape = true;
        first.medium.reads.clear();
        const RescueOutcome out = first.run();
        ASSERT_EQ(out.result, RescueResult::Incomplete);
        const RescueMap want = scrapedMap(length, bad, damage);
        EXPECT_EQ(out.map.areas(), want.areas());
        EXPECT_EQ(first.destination(), first.expected(want));
        for (const auto& read : first.medium.reads)
            EXPECT_LE(read.size, 512) << read.pos;
    }
}

TEST(RescueJob, NoShapeOfDamageCostsMoreFailedReadsThanDdrescue)
{
    // Each shape on 4 MiB, with what GNU ddrescue 1.27 spends on the same
    // medium served by the damaged-medium fixture (reads that deliver what
    // precedes the damage): -n, the bytes -n leaves unrescued, and with
    // scraping.
    struct Shape {
        const char* name;
        Ranges bad;
        int firstPass;
        qint64 firstPassLost;
        int scrape;
    };
    const qint64 length = 4 << 20;
    Ranges stripes;
    for (qint64 i = 0; i < 16; ++i)
        stripes.push_back({1049576 + i * 32768, 1049576 + i * 32768 + 4096});
    // Lone bad sectors about every 2.7 KB, as on a disk whose surface wore
    // evenly: every cluster fails, and most of the good data lies between
    // two bad sectors.
    Ranges lone;
    for (qint64 i = 0;; ++i) {
        const qint64 s = down(i * 2700 + i * 7919 % 1600);
        if (s + 512 > length)
            break;
        lone.push_back({s, s + 512});
    }
    const Shape shapes[] = {
        {"one sector", {{1000448, 1000960}}, 2, 512, 2},
        {"4 KiB across two clusters", {{1046528, 1050624}}, 4, 4096, 10},
        {"64 KiB", {{1099776, 1165312}}, 4, 65536, 130},
        {"a band of 1 MiB", {{2097664, 3146240}}, 19, 1048576, 2065},
        {"16 stripes of 4 KiB", stripes, 24, 295104, 152},
        {"lone sectors every 2.7 KB", lone, 172, 4076544, 1618},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Rescue r(length, shape.bad);
        ASSERT_EQ(r.run().result, RescueResult::Incomplete);
        EXPECT_LE(failedReads(r.medium.reads), shape.firstPass);
        EXPECT_LE(length - r.savedMap().bytes(AreaStatus::Rescued), shape.firstPassLost);
        EXPECT_EQ(r.destination(), r.expected(r.savedMap()));
        r.settings.scrape = true;
        ASSERT_EQ(r.run().result, RescueResult::Incomplete);
        EXPECT_LE(failedReads(r.medium.reads), shape.scrape);
        EXPECT_EQ(r.savedMap().areas(), scrapedMap(length, shape.bad, Damage::Prefix).areas());
    }
}

TEST(RescueJob, AFirstPassReadsOnBehindTheSectorWhereAReadFailed)
{
    // Where nothing reads the inside of the damage later and the medium
    // delivers what lies before its damage, a failed area's first sector is
    // not read again on its own (it would fail again for nothing): the
    // first pass goes on behind it, which on lone bad sectors brings most
    // of the good data between them.
    const qint64 length = 1 << 20;
    Ranges lone;
    for (qint64 s = 700; s + 512 <= length; s += 2700)
        lone.push_back({down(s), down(s) + 512});
    Rescue r(length, lone);
    ASSERT_EQ(r.run().result, RescueResult::Incomplete);
    std::set<qint64> failedAt;
    for (const auto& read : r.medium.reads) {
        if (read.result < 0) {
            EXPECT_TRUE(failedAt.insert(read.pos).second) << "a second failed read at " << read.pos;
        }
    }
    // Each failed read pays for most of a run of good data between two bad
    // sectors (2188 bytes), not for the half of it that a read from
    // anywhere meets on average.
    EXPECT_GT(r.savedMap().bytes(AreaStatus::Rescued), qint64(failedAt.size()) * 1800);
    EXPECT_EQ(r.destination(), r.expected(r.savedMap()));
}

TEST(RescueJob, CopyingBelievesShortCountsEndAtDamageOnceTheMediumShowedIt)
{
    // A short count from a disk is where its damage starts: after a few
    // calls behind one failed there, copying stops at a short count without
    // the failed call (and still makes it now and then). Where the system
    // itself delivers short counts, every one is followed by the next call.
    const qint64 length = 8 << 20;
    Ranges spots;
    for (qint64 s = 100000; s + 4096 < length; s += 150000)
        spots.push_back({s, s + 4096});
    for (const qint64 chunk : {qint64(0), qint64(3000)}) {
        SCOPED_TRACE(testing::Message() << "chunk " << chunk);
        Rescue r(length, spots);
        r.medium.files.at("src").chunk = chunk;
        r.settings.scrape = true;
        ASSERT_EQ(r.run().result, RescueResult::Incomplete);
        EXPECT_EQ(r.savedMap().areas(), scrapedMap(length, spots, Damage::Prefix).areas());
        EXPECT_EQ(r.destination(), r.expected(r.savedMap()));
        int followed = 0;
        int cut = 0;
        const auto& reads = r.medium.reads;
        for (size_t i = 0; i + 1 < reads.size(); ++i) {
            if (reads[i].size < 65536 || reads[i].result <= 0 || reads[i].result >= reads[i].size)
                continue; // copying's cluster reads that came short
            ++(reads[i + 1].pos == reads[i].pos + reads[i].result ? followed : cut);
        }
        if (chunk == 0) {
            EXPECT_LE(followed, 4 + int(spots.size()) / 32 + 1);
            EXPECT_GE(cut, int(spots.size()) - 8);
        } else {
            EXPECT_EQ(cut, 0);
        }
    }
}

TEST(RescueJob, ASectorIsBadOnlyOnceItFailedReadAlone)
{
    // Short reads end every call at an odd place, and weak sectors fail the
    // first read or two that meet them: the edge where a large read failed
    // is read again on its own and rescued, with no retries asked for.
    const qint64 length = 1 << 20;
    for (Damage damage : {Damage::Prefix, Damage::Whole}) {
        SCOPED_TRACE(damage == Damage::Prefix ? "prefix" : "whole");
        Rescue r(length, {{600000, 604096}}, damage);
        FakeFile& src = r.medium.files.at("src");
        src.chunk = 3000;
        src.weak = {{100000, 100512, 1}, {300200, 300712, 1}, {800256, 800768, 1}};
        r.settings.scrape = true;
        ASSERT_EQ(r.run().result, RescueResult::Incomplete);
        RescueMap want(length, AreaStatus::Rescued);
        want.set(damage == Damage::Prefix ? 600000 : down(600000),
                 up(604096) - (damage == Damage::Prefix ? 600000 : down(600000)), AreaStatus::BadSector);
        EXPECT_EQ(r.savedMap().areas(), want.areas());
        EXPECT_EQ(r.destination(), r.expected(want));
    }
}

TEST(RescueJob, HealthyMediumReadsClustersOnce)
{
    Rescue r(1000000, {});
    const RescueOutcome out = r.run();
    EXPECT_EQ(out.result, RescueResult::Complete);
    EXPECT_EQ(r.destination(), r.source);
    EXPECT_EQ(r.medium.reads.size(), size_t((1000000 + 65535) / 65536));
    for (const auto& read : r.medium.reads)
        EXPECT_EQ(read.pos % 65536, 0);
    EXPECT_EQ(out.rescuedThisRun, 1000000);
    // Nothing to do the second time.
    r.medium.reads.clear();
    EXPECT_EQ(r.run().result, RescueResult::Complete);
    EXPECT_TRUE(r.medium.reads.empty());
}

TEST(RescueJob, EverySavedMapIsBackedByTheMediumAndNoOlderThanFiveSeconds)
{
    const Ranges bad = {{200000, 900000}, {1500000, 1504096}};
    Rescue r(2 << 20, bad);
    r.settings.scrape = true;
    r.settings.retries = 1;
    r.medium.beforeRead = [&] { r.now += 400; };
    std::vector<qint64> saveTimes;
    r.medium.onSave = [&] { saveTimes.push_back(r.now); };
    ASSERT_EQ(r.run().result, RescueResult::Incomplete);
    ASSERT_GE(r.medium.saves.size(), 4u);
    EXPECT_EQ(saveTimes.front(), 0); // before the first read
    for (size_t i = 1; i < saveTimes.size(); ++i)
        EXPECT_LE(saveTimes[i] - saveTimes[i - 1], 5000 + 400) << i;
    for (const auto& save : r.medium.saves) {
        const RescueMap map = RescueMap::parse(save.map);
        for (const MapArea& a : map.areas()) {
            if (a.status == AreaStatus::Rescued) {
                ASSERT_EQ(save.destinationOnMedium.mid(a.pos, a.size), r.source.mid(a.pos, a.size));
            }
        }
    }
}

TEST(RescueJob, StopsAndPowerCutsAtAnyReadResumeToOneRunsResult)
{
    const qint64 length = 3 << 20;
    const Ranges bad = {{300000, 1400000}, {2000000, 2004096}, {2500000, 2500100}};
    Rescue whole(length, bad);
    whole.settings.scrape = true;
    whole.settings.retries = 1;
    ASSERT_EQ(whole.run().result, RescueResult::Incomplete);
    const QByteArray reference = whole.destination();
    const auto referenceAreas = whole.savedMap().areas();
    const size_t total = whole.medium.reads.size();

    // Stop points in every pass: copying, trimming, scraping and retrying.
    std::mt19937 gen(5);
    std::vector<size_t> points = {1, 2, 3, 5, 8, 20, 60, total / 2, total - 200, total - 2};
    for (int i = 0; i < 10; ++i)
        points.push_back(1 + gen() % (total - 1));
    std::set<MapPhase> stoppedIn;
    for (size_t point : points) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(testing::Message() << "read " << point
                                            << (mode == 0   ? " stop"
                                                : mode == 1 ? " cut"
                                                            : " kill"));
            Rescue r(length, bad);
            r.settings.scrape = true;
            r.settings.retries = 1;
            if (mode == 0) {
                r.host.stop = [&] { return r.medium.reads.size() >= point; };
                ASSERT_EQ(r.run().result, RescueResult::Stopped);
                stoppedIn.insert(r.host.phases.back());
                // As far as the destination reaches: blank data where not rescued.
                EXPECT_EQ(r.destination(), r.expected(r.savedMap()).left(r.destination().size()));
                r.host.stop = [] { return false; };
            } else {
                // A power cut: the job dies at this read; the medium keeps
                // what was flushed (mode 1) or everything written (mode 2, kill -9).
                r.medium.beforeRead = [&] {
                    if (r.medium.reads.size() >= point)
                        r.medium.dead = true;
                };
                r.run();
                r.medium.beforeRead = nullptr;
                if (mode == 1)
                    r.medium.powerCut();
                else
                    r.medium.dead = false;
            }
            const RescueOutcome out = r.run();
            ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
            EXPECT_EQ(r.destination(), reference);
            EXPECT_EQ(r.savedMap().areas(), referenceAreas);
        }
    }
    EXPECT_EQ(stoppedIn,
              (std::set<MapPhase>{MapPhase::Copying, MapPhase::Trimming, MapPhase::Scraping, MapPhase::Retrying}));
}

TEST(RescueJob, WhichReadErrorsAreBadSectorsAndWhichStopWithTheMapSaved)
{
    struct Case {
        int error;
        bool badSector;
    };
    const Case cases[] = {{EIO, true},     {ENODATA, true}, {EILSEQ, true},  {ETIMEDOUT, true}, {EREMOTEIO, true},
                          {EBADMSG, true}, {ENXIO, false},  {ENODEV, false}, {ENOMEDIUM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        Rescue r(200000, {{100352, 100864}});
        r.medium.files.at("src").readError = c.error;
        r.settings.scrape = true;
        const RescueOutcome out = r.run();
        if (c.badSector) {
            ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
            RescueMap want(200000, AreaStatus::Rescued);
            want.set(100352, 512, AreaStatus::BadSector);
            EXPECT_EQ(r.savedMap().areas(), want.areas());
            EXPECT_EQ(r.destination(), r.expected(want));
            continue;
        }
        // The device is gone: nothing more is tried, what was read is kept
        // and the map says so; the same command goes on once it is back.
        ASSERT_EQ(out.result, RescueResult::Failed);
        EXPECT_TRUE(out.failure.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << out.failure.toStdString();
        EXPECT_EQ(r.medium.reads.back().result, -c.error);
        const RescueMap saved = r.savedMap();
        EXPECT_GT(saved.bytes(AreaStatus::Rescued), 0);
        EXPECT_EQ(r.medium.files.at("dst").flushed.left(r.destination().size()),
                  r.expected(saved).left(r.destination().size()));
        r.medium.files.at("src").bad.clear();
        EXPECT_EQ(r.run().result, RescueResult::Complete);
        EXPECT_EQ(r.destination(), r.source);
    }
}

TEST(RescueJob, AResumeKeepsWhatTheDestinationHeldWhenTheReadNowFails)
{
    // A kill leaves the destination ahead of its map; if the medium got
    // worse meanwhile, the next run cannot read those bytes again and must
    // not put blank data over them.
    struct Case {
        const char* name;
        int retries; // of the run after the kill
        std::function<void(Rescue&)> killed;
    };
    const std::vector<Case> cases = {
        {"killed in the save interval", 1,
         [](Rescue& r) {
             r.medium.beforeRead = [&] {
                 r.now += 1000; // a save every five reads
                 if (r.medium.reads.size() >= 4)
                     r.medium.dead = true;
             };
             r.run();
         }},
        {"killed while a retry's read was not yet in the map", 0,
         [](Rescue& r) {
             // The sector reads on the third try; the map save after it never happens.
             r.medium.files.at("src").bad = {{100352, 100864}};
             r.settings.scrape = true;
             r.settings.retries = 3;
             r.medium.beforeRead = [&] {
                 if (failedReads(r.medium.reads) == 2)
                     r.medium.files.at("src").bad.clear();
             };
             r.medium.saveFault = [&] { return r.medium.files.at("src").bad.empty() ? EIO : 0; };
             EXPECT_EQ(r.run().result, RescueResult::Failed);
         }},
    };
    for (const Case& c : cases) {
        for (const int retries : {0, c.retries}) {
            SCOPED_TRACE(testing::Message() << c.name << ", then retries " << retries);
            Rescue r(400 * 1024, {});
            c.killed(r);
            r.medium.dead = false; // kill -9: the system keeps what was written
            r.medium.beforeRead = nullptr;
            r.medium.saveFault = nullptr;
            // The killed run's good data, then what blank data it wrote ahead.
            const QByteArray held = r.destination();
            qint64 read = 0;
            while (read < held.size() && held[read] == r.source[read])
                ++read;
            ASSERT_LT(r.savedMap().bytes(AreaStatus::Rescued), read) << "the map is behind";
            ASSERT_EQ(held.mid(read), QByteArray(held.size() - read, char(0xFF)));

            r.medium.files.at("src").bad = {{0, 400 * 1024}};
            r.settings.scrape = true;
            r.settings.retries = retries;
            const RescueOutcome out = r.run();
            ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
            EXPECT_EQ(r.destination().left(held.size()), held);
            EXPECT_EQ(r.destination().mid(held.size()), QByteArray(400 * 1024 - held.size(), char(0xFF)));
            EXPECT_EQ(r.destination().left(read), r.source.left(read));
        }
    }
}

TEST(RescueJob, AStoppedRescueGoesOnWhereItsMapSaysAndRetriesCountAcrossRuns)
{
    // However often it is stopped, a rescue makes no more failed reads than
    // one that runs through, plus at most one per stop.
    const qint64 length = 1 << 20;
    const Ranges bad = {{300000, 420000}, {700000, 704096}, {900000, 900100}};
    Rescue whole(length, bad);
    whole.settings.scrape = true;
    whole.settings.retries = 2;
    ASSERT_EQ(whole.run().result, RescueResult::Incomplete);
    const int uninterrupted = failedReads(whole.medium.reads);

    for (const size_t every : {size_t(1), size_t(3), size_t(17)}) {
        SCOPED_TRACE(testing::Message() << "a stop every " << every << " reads");
        Rescue r(length, bad);
        r.settings.scrape = true;
        r.settings.retries = 2;
        size_t next = every;
        r.host.stop = [&] { return r.medium.reads.size() >= next; };
        int stops = 0;
        RescueOutcome out;
        for (out = r.run(); out.result == RescueResult::Stopped && stops < 5000; out = r.run()) {
            ++stops;
            next = r.medium.reads.size() + every;
        }
        ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
        EXPECT_GT(stops, 3);
        EXPECT_LE(failedReads(r.medium.reads), uninterrupted + stops);
        // Nor fewer: every bad sector had both its retries, however the
        // stops fell (a stop at a pass's first read resumes that pass from its start).
        for (const MapArea& a : r.savedMap().areas()) {
            if (a.status != AreaStatus::BadSector)
                continue;
            for (qint64 sector = down(a.pos); sector < a.end(); sector += 512) {
                int tries = 0;
                for (const auto& read : r.medium.reads)
                    tries += read.result < 0 && read.size <= 512 && read.pos >= sector && read.pos < sector + 512;
                EXPECT_GE(tries, 2) << "sector at " << sector;
            }
        }
        EXPECT_EQ(r.savedMap().areas(), whole.savedMap().areas());
        EXPECT_EQ(r.destination(), whole.destination());
    }
}

TEST(RescueJob, AFailedMapSaveLeavesNoFileOfItsOwnAndReportsWhatTheMapKnows)
{
    // Not even the first map could be saved: the destination this run
    // created goes again, and a later run starts as fresh as this one did.
    Rescue first(300000, {});
    first.medium.saveFault = [] { return ENOSPC; };
    RescueOutcome out = first.run();
    ASSERT_EQ(out.result, RescueResult::Failed);
    EXPECT_TRUE(out.failure.startsWith(QStringLiteral("Cannot write the map \"map\": "))) << out.failure.toStdString();
    EXPECT_EQ(first.medium.files.count("dst"), 0u);
    EXPECT_EQ(out.rescuedThisRun, 0);
    first.medium.saveFault = nullptr;
    EXPECT_EQ(first.run().result, RescueResult::Complete);

    // Saves fail later on: what the run reports is what the map on disk
    // says, not what was read since.
    Rescue later(2 << 20, {});
    later.medium.beforeRead = [&] { later.now += 1000; };
    later.medium.saveFault = [&] { return later.medium.saves.size() >= 2 ? EIO : 0; };
    out = later.run();
    ASSERT_EQ(out.result, RescueResult::Failed);
    const RescueMap onDisk = later.savedMap();
    EXPECT_GT(onDisk.bytes(AreaStatus::Rescued), 0);
    EXPECT_LT(onDisk.bytes(AreaStatus::Rescued), later.destination().size());
    EXPECT_EQ(out.map.areas(), onDisk.areas());
    EXPECT_EQ(out.rescuedThisRun, onDisk.bytes(AreaStatus::Rescued));
    EXPECT_EQ(later.medium.files.count("dst"), 1u) << "a destination with content stays";
}

TEST(RescueJob, FullDiskFailsKeepsAnHonestMapAndResumes)
{
    const Ranges bad = {{500000, 600000}};
    Rescue r(1 << 20, bad);
    r.medium.add("dst", {}).capacity = 700000;
    const RescueOutcome out = r.run();
    ASSERT_EQ(out.result, RescueResult::Failed);
    EXPECT_TRUE(out.failure.startsWith(QStringLiteral("Cannot write the destination \"dst\" at byte 700000: ")))
        << out.failure.toStdString();
    // The map saved on the way out calls rescued only what is on the medium.
    const RescueMap saved = r.savedMap();
    EXPECT_GT(saved.bytes(AreaStatus::Rescued), 0);
    for (const MapArea& a : saved.areas()) {
        if (a.status == AreaStatus::Rescued) {
            ASSERT_LE(a.end(), 700000);
            EXPECT_EQ(r.medium.files.at("dst").flushed.mid(a.pos, a.size), r.source.mid(a.pos, a.size));
        }
    }
    // Room again: the same command finishes the job.
    r.medium.files.at("dst").capacity = -1;
    const RescueOutcome again = r.run();
    ASSERT_EQ(again.result, RescueResult::Incomplete) << again.failure.toStdString();
    EXPECT_EQ(again.map.failedBytes(), 600064 - 500000); // to the end of the sector holding 599999
    EXPECT_EQ(r.destination(), r.expected(again.map));
}

TEST(RescueJob, BlankDataWrittenAheadLeavesWhatWritingInTurnLeaves)
{
    // The blank data beyond the destination's end goes in from a second
    // thread where the file layer allows, once a few MiB of it were owed:
    // fast, slower than the reads (the rescue waits for it before it writes
    // a rescued byte past it), or not at all. Whatever the pace, a stop, a
    // kill, a full disk and the resumes after them, before the thread starts
    // and after, leave the bytes and maps that writing in turn does.
    const qint64 length = 10 << 20;
    Ranges bad = {{1500000, 6000000}};
    for (qint64 s = 7 << 20; s < length; s += 70000)
        bad.push_back({s, s + 512});
    struct Pace {
        const char* name;
        bool writesAt;
        int sleepUs; // each blank write of the second thread
    };
    const Pace paces[] = {{"in turn", false, 0}, {"ahead", true, 0}, {"ahead, slowly", true, 3000}};
    QByteArray wantBytes;
    std::vector<MapArea> wantAreas;
    std::vector<qint64> wantReads;
    std::atomic<int> writesAt{0};
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.name);
        auto rescue = [&] {
            auto r = std::make_unique<Rescue>(length, bad);
            r->settings.scrape = true;
            r->medium.writesAt = pace.writesAt;
            r->medium.beforeWriteAt = [&writesAt, us = pace.sleepUs] {
                ++writesAt;
                std::this_thread::sleep_for(std::chrono::microseconds(us));
            };
            return r;
        };
        auto through = rescue();
        writesAt = 0;
        ASSERT_EQ(through->run().result, RescueResult::Incomplete);
        // The one look at whether the file layer writes at an offset, and
        // where it does, the blank data of the dead area and after.
        EXPECT_GE(writesAt, pace.writesAt ? 10 : 1);
        std::vector<qint64> reads;
        for (const auto& read : through->medium.reads)
            reads.push_back(read.pos);
        if (wantBytes.isEmpty()) {
            wantBytes = through->destination();
            wantAreas = through->savedMap().areas();
            wantReads = reads;
        }
        EXPECT_EQ(through->destination(), wantBytes);
        EXPECT_EQ(through->savedMap().areas(), wantAreas);
        EXPECT_EQ(reads, wantReads);

        for (const size_t at : {size_t(2), size_t(30), size_t(400)}) {
            SCOPED_TRACE(testing::Message() << "stop and kill at read " << at);
            auto stopped = rescue();
            stopped->host.stop = [&] { return stopped->medium.reads.size() >= at; };
            ASSERT_EQ(stopped->run().result, RescueResult::Stopped);
            // No hole, and blank data only where the map says not rescued.
            EXPECT_EQ(stopped->destination(),
                      stopped->expected(stopped->savedMap()).left(stopped->destination().size()));
            stopped->host.stop = [] { return false; };
            ASSERT_EQ(stopped->run().result, RescueResult::Incomplete);
            EXPECT_EQ(stopped->destination(), wantBytes);

            auto killed = rescue();
            killed->medium.beforeRead = [&] { killed->medium.dead = killed->medium.reads.size() >= at; };
            EXPECT_EQ(killed->run().result, RescueResult::Failed);
            killed->medium.beforeRead = nullptr;
            killed->medium.dead = false;
            ASSERT_EQ(killed->run().result, RescueResult::Incomplete);
            EXPECT_EQ(killed->destination(), wantBytes);
            EXPECT_EQ(killed->savedMap().areas(), wantAreas);
        }

        // The disk fills past the first blank write: the message says where,
        // and the saved map calls rescued only what is on the medium.
        auto full = rescue();
        full->medium.add("dst", {}).capacity = 3500000;
        const RescueOutcome out = full->run();
        ASSERT_EQ(out.result, RescueResult::Failed);
        EXPECT_TRUE(out.failure.startsWith(QStringLiteral("Cannot write the destination \"dst\" at byte 3500000: ")))
            << out.failure.toStdString();
        for (const MapArea& a : full->savedMap().areas()) {
            if (a.status == AreaStatus::Rescued) {
                ASSERT_EQ(full->medium.files.at("dst").flushed.mid(a.pos, a.size), full->source.mid(a.pos, a.size));
            }
        }
        full->medium.files.at("dst").capacity = -1;
        ASSERT_EQ(full->run().result, RescueResult::Incomplete);
        EXPECT_EQ(full->destination(), wantBytes);
        EXPECT_EQ(full->savedMap().areas(), wantAreas);
    }

    // A few damaged spots owe too little blank data for a second thread.
    Rescue few(length, {{1500000, 1506000}, {3000000, 3100000}});
    few.medium.beforeWriteAt = [&writesAt] { ++writesAt; };
    writesAt = 0;
    ASSERT_EQ(few.run().result, RescueResult::Incomplete);
    EXPECT_EQ(writesAt, 0);
    EXPECT_EQ(few.destination(), few.expected(few.savedMap()));
}

TEST(RescueJob, FirstMapOfAPlainCopyReadsOnlyItsBlankData)
{
    // mapFromPlainCopy: a run of 0xFF that holds a whole sector, or reaches
    // the end, is read again; a shorter one is data; past the end, not tried.
    QByteArray copy = randomBytes(100000, 9).replace(char(0xFF), char(0));
    copy.replace(0, 3, QByteArray(3, char(0xFF)));
    copy.replace(10000, 8192, QByteArray(8192, char(0xFF))); // unaligned, as after a resume
    copy.replace(30000, 1100, QByteArray(1100, char(0xFF))); // holds sector 59 whole
    copy.replace(50000, 600, QByteArray(600, char(0xFF)));   // across a boundary, no whole sector: data
    copy.replace(95000, 5000, QByteArray(5000, char(0xFF))); // reaching the end
    const RescueMap built = mapFromPlainCopy(copy, 120000);
    EXPECT_EQ(built.areas(), (std::vector<MapArea>{{0, 10000, AreaStatus::Rescued},
                                                   {10000, 8192, AreaStatus::NonTrimmed},
                                                   {18192, 30000 - 18192, AreaStatus::Rescued},
                                                   {30000, 1100, AreaStatus::NonTrimmed},
                                                   {31100, 95000 - 31100, AreaStatus::Rescued},
                                                   {95000, 5000, AreaStatus::NonTrimmed},
                                                   {100000, 20000, AreaStatus::NonTried}}));
    EXPECT_TRUE(built.isConsistent());
    // In 4096-byte sectors the 1100 bytes are data.
    EXPECT_EQ(mapFromPlainCopy(copy, 120000, 4096).bytes(AreaStatus::NonTrimmed), 8192 + 5000);

    // Through the job: the window's copy bridged block 3 and stopped at
    // 80 KiB; only the blank block and the rest are read. The blank block
    // is trimmed from its first sector: no read of this run failed there,
    // whatever the damage further on showed.
    Rescue r(160000, {{3 * 8192 + 100, 3 * 8192 + 200}, {28000, 28100}, {100000, 100100}});
    QByteArray plain = r.source.left(80 * 1024);
    plain.replace(3 * 8192, 8192, QByteArray(8192, char(0xFF)));
    r.medium.add("dst", plain);
    r.settings.fromCopy = true;
    const RescueOutcome out = r.run();
    ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
    ASSERT_EQ(r.host.notices.size(), 1);
    EXPECT_EQ(r.host.notices[0],
              QStringLiteral("Building the map from dst: 8192 bytes of blank data will be read again"));
    for (const auto& read : r.medium.reads)
        EXPECT_TRUE((read.pos >= 3 * 8192 && read.pos + read.size <= 4 * 8192) || read.pos >= 80 * 1024) << read.pos;
    EXPECT_EQ(r.destination(), r.expected(out.map));
    // The damaged sectors keep what precedes the damage; between the two in
    // the blank block nothing is read without a scrape.
    EXPECT_EQ(out.map.statusAt(3 * 8192), AreaStatus::Rescued);
    EXPECT_EQ(out.map.bytes(AreaStatus::Rescued),
              160000 - (25088 - (3 * 8192 + 100)) - (27648 - 25088) - (28160 - 28000) - (100352 - 100000));
}

TEST(RescueJob, AnotherToolsMapKeepsRescuedBytesAndWhatTheDestinationHeld)
{
    // ddrescue leaves holes where it has nothing: zeros, which stay as they
    // are (no run knows what a destination's bytes of unknown making are
    // worth). Rescued bytes are never written again, even when they differ
    // from what the source holds now; 0xFF fills only what was never written.
    Rescue r(200000, {{300 * 512, 313 * 512}});
    RescueMap theirs(200000, AreaStatus::Rescued);
    theirs.set(50000, 20000, AreaStatus::NonScraped);
    theirs.set(120000, 80000, AreaStatus::NonTried);
    QByteArray dest = QByteArray(120000, 'R');
    dest.replace(50000, 20000, QByteArray(20000, '\0'));
    r.medium.add("dst", dest);
    r.medium.add("map", theirs.toText());
    const RescueOutcome out = r.run();
    ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
    const QByteArray got = r.destination();
    ASSERT_EQ(got.size(), 200000);
    EXPECT_EQ(got.left(50000), QByteArray(50000, 'R'));
    EXPECT_EQ(got.mid(50000, 20000), QByteArray(20000, '\0'));
    EXPECT_EQ(got.mid(70000, 50000), QByteArray(50000, 'R'));
    EXPECT_EQ(got.mid(120000, 300 * 512 - 120000), r.source.mid(120000, 300 * 512 - 120000));
    EXPECT_EQ(got.mid(300 * 512, 13 * 512), QByteArray(13 * 512, char(0xFF)));
    EXPECT_EQ(got.mid(313 * 512), r.source.mid(313 * 512));
}

TEST(RescueJob, RefusesBadInputBeforeReadingOrWriting)
{
    RescueMap good(100000);
    RescueMap rescued(100000, AreaStatus::Rescued);
    struct Case {
        const char* name;
        std::function<void(Rescue&)> setUp;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"not a map", [](Rescue& r) { r.medium.add("map", "PK\x03\x04 zip data\n"); },
         "The map \"map\" cannot be used: line 1: not a mapfile"},
        {"overlap", [](Rescue& r) { r.medium.add("map", "0 ?\n0 50000 +\n40000 60000 ?\n"); },
         "The map \"map\" cannot be used: line 3: the area at 40000 overlaps"},
        {"other length", [&](Rescue& r) { r.medium.add("map", RescueMap(100001).toText()); },
         "The map \"map\" cannot be used: line 4: it describes 100001 bytes, the source \"src\" has 100000"},
        {"map folder", [](Rescue& r) { r.medium.folderErrors["map"] = EACCES; },
         "Cannot write the map \"map\" into its folder: Permission denied"},
        {"map is the destination",
         [](Rescue& r) {
             r.settings.map = "dst";
             r.medium.add("dst", "x");
         },
         "The map \"dst\" is the destination itself"},
        {"map is the source", [](Rescue& r) { r.settings.map = "src"; }, "The map \"src\" is the source itself"},
        {"destination missing", [&](Rescue& r) { r.medium.add("map", rescued.toText()); },
         "The map \"map\" calls 100000 bytes rescued, but the destination \"dst\" does not exist"},
        {"destination short",
         [&](Rescue& r) {
             r.medium.add("map", rescued.toText());
             r.medium.add("dst", "abc");
         },
         "The destination \"dst\" has 3 bytes, but the map \"map\" calls bytes up to 100000 rescued"},
        {"same file",
         [](Rescue& r) {
             r.settings.destination = "src";
             r.medium.destinationPath = "src";
         },
         "The source and the destination are the same file"},
        {"source a folder", [](Rescue& r) { r.medium.files["src"].kind = PathKind::Other; },
         "The source \"src\" is not a file or a block device"},
        {"destination a device", [](Rescue& r) { r.medium.add("dst", "").kind = PathKind::BlockDevice; },
         "The destination \"dst\" is not a regular file"},
        {"locked", [](Rescue& r) { r.medium.lockError = EWOULDBLOCK; }, "The destination is in use by another copy"},
        {"direct refused",
         [](Rescue& r) {
             r.settings.direct = true;
             r.medium.directError = EINVAL;
         },
         "The system refuses direct reads (O_DIRECT) of the source \"src\": Invalid argument"},
        {"sector size", [](Rescue& r) { r.settings.sectorSize = 3000; }, "The sector size 3000 is not a power of two"},
        {"destination without its map", [](Rescue& r) { r.medium.add("dst", QByteArray(5000, 'x')); },
         "The destination \"dst\" exists, but its map \"map\" does not: name the map that belongs to it, or, "
         "if it is a plain copy Copravo made, add --from-copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rescue r(100000, {});
        c.setUp(r);
        const auto before = r.medium.files;
        const RescueOutcome out = r.run();
        EXPECT_EQ(out.result, RescueResult::Failed);
        EXPECT_TRUE(out.failure.startsWith(QLatin1String(c.failure))) << out.failure.toStdString();
        EXPECT_TRUE(r.medium.reads.empty());
        EXPECT_EQ(r.medium.writeCalls, 0);
        EXPECT_TRUE(r.medium.saves.empty());
        for (const auto& [path, f] : before)
            EXPECT_EQ(r.medium.files.at(path).data, f.data) << path.constData();
        EXPECT_EQ(r.medium.openHandles(), 0);
    }
}

TEST(RescueJob, DirectReadsOfAFileLoseNoMoreThanTheirSectors)
{
    // A file's reads start at the rescue's sector (512, or what the user
    // gives); a filesystem that needs larger units for O_DIRECT gets them
    // once it refuses the smaller ones, and only then is more lost.
    struct Case {
        const char* name;
        int alignment;     // what the system takes
        qint64 sectorSize; // --sector-size, 0 for the default
        qint64 lost;
    };
    const Case cases[] = {
        {"512-byte sectors", 512, 0, 512},
        {"a filesystem that wants 4096", 4096, 0, 4096},
        {"--sector-size 1024", 512, 1024, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rescue r(256 * 1024, {{100 * 1024 + 512, 100 * 1024 + 1024}}, Damage::Whole);
        r.medium.files.at("src").sectorSize = c.alignment;
        r.settings.direct = true;
        r.settings.scrape = true;
        r.settings.sectorSize = c.sectorSize;
        const RescueOutcome out = r.run();
        ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
        EXPECT_EQ(out.map.bytes(AreaStatus::BadSector), c.lost);
        EXPECT_EQ(out.map.bytes(AreaStatus::Rescued), 256 * 1024 - c.lost);
        EXPECT_EQ(r.destination(), r.expected(out.map));
        int refused = 0;
        for (const auto& read : r.medium.reads)
            refused += read.result == -EINVAL;
        EXPECT_LE(refused, 3) << "the unit grows once, not at every read";
    }
}

TEST(RescueJob, DirectReadsStayAlignedOnAMapFromElsewhere)
{
    // Another tool's map may cut areas anywhere; direct reads still ask
    // for whole sectors into an aligned buffer, and only the asked bytes count.
    const qint64 length = 600 * 1024;
    Rescue r(length, {{200 * 1024, 200 * 1024 + 4096}}, Damage::Whole);
    r.medium.files.at("src").sectorSize = 4096;
    r.medium.files.at("src").kind = PathKind::BlockDevice;
    RescueMap theirs(length, AreaStatus::Rescued);
    theirs.set(1000, 300000, AreaStatus::NonTried);
    QByteArray dest = r.source;
    dest.replace(1000, 300000, QByteArray(300000, '\0'));
    r.medium.add("dst", dest);
    r.medium.add("map", theirs.toText());
    r.settings.direct = true;
    r.settings.scrape = true;
    const RescueOutcome out = r.run();
    ASSERT_EQ(out.result, RescueResult::Incomplete) << out.failure.toStdString();
    for (const auto& read : r.medium.reads) {
        EXPECT_NE(read.result, -EINVAL) << read.pos;
        EXPECT_EQ(read.pos % 4096, 0);
    }
    RescueMap want(length, AreaStatus::Rescued);
    want.set(200 * 1024, 4096, AreaStatus::BadSector);
    EXPECT_EQ(out.map.areas(), want.areas());
    EXPECT_EQ(r.destination(), r.expected(want).replace(200 * 1024, 4096, QByteArray(4096, '\0')));
}

// The system's own map writer, under what the scripted medium cannot show: the
// lock of a held map moving to each new version, a write that runs out of room
// leaving the old map and nothing beside it, and the map keeping its mode.
TEST(RescueJob, TheSystemsMapWriterKeepsTheLockTheOldMapAndItsMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray map = QFile::encodeName(dir.filePath("m.map"));
    const auto content = [&map] {
        QFile f(QFile::decodeName(map));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
    };
    const auto lockedByAnother = [&map] {
        const int fd = ::open(map.constData(), O_RDONLY | O_CLOEXEC);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
        return locked;
    };
    const auto write = [](const QByteArray& text) {
        return [text](const auto& sink) { sink(text.left(3)) && sink(text.mid(3)); };
    };
    FileAccess& files = systemFileAccess();

    ASSERT_TRUE(files.HoldFile(map).ok()); // held while missing: the first version is locked
    ASSERT_TRUE(files.ReplaceFileFrom(map, write("0 ?\n")).ok());
    EXPECT_TRUE(lockedByAnother());
    ::chmod(map.constData(), 0600);
    ASSERT_TRUE(files.ReplaceFileFrom(map, write("0 +\n")).ok());
    EXPECT_EQ(content(), "0 +\n");
    EXPECT_TRUE(lockedByAnother()) << "the new version is held as the old one was";
    struct stat st;
    ASSERT_EQ(::stat(map.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The file size limit fails the write as a full disk would (EFBIG instead of ENOSPC).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const IoResult r = files.ReplaceFileFrom(map, write(QByteArray(4096, '#')));
        ::_exit(r.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reports the system's reason";
    EXPECT_EQ(content(), "0 +\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"m.map"}) << "nothing left beside it";
    files.ReleaseFile(map);
    EXPECT_FALSE(lockedByAnother());
}

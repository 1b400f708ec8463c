// The rescue's map as a value: area arithmetic, the mapfile text, and the
// maps that must be refused. ddrescuelog, where installed, reads what we write.

#include "PrintQt.h"
#include "RescueMap.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>

using namespace copravo;

namespace {

QByteArray statusBytes(const RescueMap& map)
{
    QByteArray bytes;
    for (const MapArea& a : map.areas())
        bytes += QByteArray(a.size, char(a.status));
    return bytes;
}

const char statuses[] = {'?', '*', '/', '-', '+'};

} // namespace

TEST(RescueMap, SetSplitsAndMergesLikeAByteModel)
{
    // Random ranges over a small map against one status byte per position:
    // every split, merge and count must agree with the model.
    std::mt19937 gen(7);
    for (int round = 0; round < 20; ++round) {
        const qint64 length = 1 + gen() % 200;
        RescueMap map(length);
        QByteArray model(length, '?');
        for (int step = 0; step < 60; ++step) {
            const qint64 pos = gen() % length;
            const qint64 size = 1 + gen() % (length - pos);
            const char status = statuses[gen() % 5];
            map.set(pos, size, AreaStatus(status));
            model.replace(pos, size, QByteArray(size, status));
            ASSERT_TRUE(map.isConsistent()) << round << ":" << step;
            ASSERT_EQ(statusBytes(map), model) << round << ":" << step;
            ASSERT_EQ(map.bytes(AreaStatus::Rescued), model.count('+'));
            ASSERT_EQ(map.failedBytes(), model.count('*') + model.count('/') + model.count('-'));
        }
    }
}

TEST(RescueMap, LargeMapAgreesWithAByteModelAcrossItsChunks)
{
    // Tens of thousands of areas, so that changes split, join and empty the
    // map's chunks and ranges span several of them; lookups, counts and the
    // text must still agree with one status byte per position.
    std::mt19937 gen(3);
    const qint64 length = 300000;
    RescueMap map(length, AreaStatus::Rescued);
    QByteArray model(length, '+');
    auto apply = [&](qint64 pos, qint64 size, char status) {
        map.set(pos, size, AreaStatus(status));
        model.replace(pos, size, QByteArray(size, status));
    };
    auto check = [&](int step) {
        ASSERT_TRUE(map.isConsistent()) << step;
        ASSERT_EQ(statusBytes(map), model) << step;
        qint64 runs = 0;
        auto failed = [&](qint64 p) { return p >= 0 && QByteArrayView("*/-").contains(model[p]); };
        for (qint64 p = 0; p < length; ++p)
            runs += failed(p) && !failed(p - 1);
        ASSERT_EQ(map.failedAreas(), runs) << step;
        for (int probe = 0; probe < 50; ++probe) {
            const qint64 at = gen() % length;
            const char status = statuses[gen() % 5];
            ASSERT_EQ(char(map.statusAt(at)), model[at]);
            const MapArea here = map.areaAt(at);
            ASSERT_TRUE(here.pos <= at && at < here.end());
            const std::optional<MapArea> next = map.nextArea(AreaStatus(status), at);
            const qsizetype n = model.indexOf(status, at);
            ASSERT_EQ(next.has_value(), n >= 0) << step;
            if (next) {
                ASSERT_EQ(std::max(next->pos, at), n) << step;
            }
            const std::optional<MapArea> previous = map.previousArea(AreaStatus(status), at);
            const qsizetype p = at == 0 ? -1 : model.lastIndexOf(status, at - 1);
            ASSERT_EQ(previous.has_value(), p >= 0) << step;
            if (previous) {
                ASSERT_TRUE(previous->pos <= p && p < previous->end()) << step;
            }
        }
    };
    for (qint64 pos = 0; pos + 3 <= length; pos += 7) // a comb of 40000 areas in the order a pass makes them
        apply(pos, 3, statuses[pos % 4]);
    check(-1);
    for (int step = 0; step < 4000; ++step) {
        const qint64 pos = gen() % length;
        const qint64 most = step % 500 == 0 ? 30000 : 40; // now and then one over many chunks
        apply(pos, 1 + gen() % std::min<qint64>(length - pos, most), statuses[gen() % 5]);
        if (step % 400 == 0)
            check(step);
    }
    check(4000);

    QByteArray pieces;
    int count = 0;
    map.writeText(
        {QStringLiteral("a header")},
        [&](const QByteArray& piece) {
            pieces += piece;
            return ++count > 0;
        },
        4096);
    EXPECT_GT(count, 10);
    EXPECT_EQ(pieces, map.toText({QStringLiteral("a header")}));
    const RescueMap back = RescueMap::parse(pieces);
    EXPECT_EQ(back, map);
    EXPECT_TRUE(back.isConsistent());
    EXPECT_EQ(back.failedAreas(), map.failedAreas());
    // Read in pieces that cut lines anywhere, as a map is read from its file.
    MapParser parser;
    for (qsizetype at = 0; at < pieces.size(); at += 777)
        parser.feed(pieces.constData() + at, std::min<qsizetype>(777, pieces.size() - at));
    EXPECT_EQ(parser.finish(), map);
}

TEST(RescueMap, CountsFailedAreasAsRunsOfNeighbours)
{
    RescueMap map(100, AreaStatus::Rescued);
    map.set(10, 5, AreaStatus::NonTrimmed);
    map.set(15, 5, AreaStatus::BadSector); // touching the one before: one damaged place
    map.set(50, 1, AreaStatus::NonScraped);
    map.set(90, 10, AreaStatus::NonTried); // not tried is not damage
    EXPECT_EQ(map.failedAreas(), 2);
    EXPECT_EQ(map.failedBytes(), 11);
    EXPECT_THROW(map.set(95, 10, AreaStatus::Rescued), Failure);
}

TEST(RescueMap, TextRoundTripsAndReadsDdrescuesOwn)
{
    RescueMap map(0x186A0, AreaStatus::Rescued);
    map.set(0x1000, 0x200, AreaStatus::BadSector);
    map.set(0x1200, 0x4000, AreaStatus::NonScraped);
    map.set(0x10000, 0x8000, AreaStatus::NonTried);
    map.currentPos = 0x10000;
    map.phase = MapPhase::Trimming;
    map.pass = 2;
    const QByteArray text = map.toText({QStringLiteral("Mapfile. Created by a test")});
    EXPECT_TRUE(text.contains("0x00001000  0x00000200  -\n")) << text.constData();
    EXPECT_EQ(RescueMap::parse(text), map);

    // As ddrescue writes it, and older maps without the pass, CRLF line ends,
    // numbers in decimal and octal, areas of equal status one after another.
    const RescueMap theirs = RescueMap::parse("# Mapfile. Created by GNU ddrescue version 1.27\n"
                                              "# current_pos  current_status  current_pass\n"
                                              "0x00010000     ?               1\n"
                                              "#      pos        size  status\n"
                                              "0x00000000  0x00010000  +\n"
                                              "0x00010000  0x00008000  ?\n");
    EXPECT_EQ(theirs.areas(),
              (std::vector<MapArea>{{0, 0x10000, AreaStatus::Rescued}, {0x10000, 0x8000, AreaStatus::NonTried}}));
    const RescueMap old = RescueMap::parse("0 *\r\n0 16 +\r\n16 010 +\r\n24 0x8 -\r\n");
    EXPECT_EQ(old.phase, MapPhase::Trimming);
    EXPECT_EQ(old.pass, 1);
    EXPECT_EQ(old.areas(), (std::vector<MapArea>{{0, 24, AreaStatus::Rescued}, {24, 8, AreaStatus::BadSector}}));

    // An empty source: ddrescue writes one area of no size.
    const RescueMap empty = RescueMap::parse("0x0 + 1\n0x00000000  0x00000000  ?\n");
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(RescueMap::parse(RescueMap().toText()).length(), 0);
    // A length that differs from the source's is reported at the last area,
    // or at the current-position line where there is none.
    EXPECT_EQ(RescueMap::parse("# c\n0 ?\n0 0x10 +\n\n").lastAreaLine(), 3);
    EXPECT_EQ(RescueMap::parse("# c\n0 ? 1\n").lastAreaLine(), 2);
}

TEST(RescueMap, RefusesWhatIsNoUsableMapWithItsLine)
{
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"", 1, "no current-position line"},
        {"# only comments\n\n", 2, "no current-position line"},
        {"\x7f"
         "ELF\x02\x01\x01\n",
         1, "not a mapfile"},
        {"Total 100byte\n", 1, "not a mapfile"},
        {"0 ?\n0x10 0x10 +\n", 2, "the first area starts at 16, not at 0"},
        {"0 ?\n0 0x20 +\n0x10 0x10 -\n", 3, "overlaps the one before"},
        {"0 ?\n0 0x10 +\n0x20 0x10 -\n", 3, "a gap"},
        {"0 ?\n0 0x10 x\n", 2, "unknown area status"},
        {"0 ?\n0 0x10\n", 2, "expected an area"},
        {"0 ?\n0 -16 +\n", 2, "expected an area"},
        {"0 ?\n0 0x10 + extra\n", 2, "expected an area"},
        {"0 Q\n", 1, "not a mapfile"},
        {"0 ? 0\n", 1, "current pass"},
        {"0 ?\n0x7FFFFFFFFFFFFFFF 0x10 +\n", 2, "beyond the largest position"},
        {"0 ?\n0 0x7FFFFFFFFFFFFFFF +\n0x7FFFFFFFFFFFFFFF 1 +\n", 3, "beyond the largest position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool bytewise : {false, true}) {
            try {
                if (bytewise) { // as read from a file, each line cut into pieces
                    MapParser parser;
                    for (const char* p = c.text; *p; ++p)
                        parser.feed(p, 1);
                    parser.finish();
                } else {
                    RescueMap::parse(c.text);
                }
                ADD_FAILURE() << "accepted";
            } catch (const MapFormatError& e) {
                EXPECT_EQ(e.line(), c.line);
                EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.reason().toStdString();
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("line %1: ").arg(c.line)));
            }
        }
    }
}

TEST(RescueMap, DdrescuelogReadsOurMapsAsWeDo)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ddrescuelog"));
    if (tool.isEmpty())
        GTEST_SKIP() << "ddrescuelog is not installed (Debian: gddrescue)";
    QTemporaryDir dir;
    std::mt19937 gen(11);
    for (int round = 0; round < 8; ++round) {
        RescueMap map(1 + gen() % 0x100000, AreaStatus::NonTried);
        for (int step = 0; step < 30; ++step) {
            const qint64 pos = gen() % map.length();
            map.set(pos, 1 + gen() % std::min<qint64>(map.length() - pos, 0x4000), AreaStatus(statuses[gen() % 5]));
        }
        map.currentPos = gen() % map.length();
        map.phase = MapPhase(statuses[gen() % 5]);
        const QString file = dir.filePath(QStringLiteral("map%1").arg(round));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(map.toText({QStringLiteral("Mapfile. Created by a test")}));
        f.close();
        // "Change" ? into ?: ddrescuelog reads the map and writes it back as it understood it.
        QProcess p;
        p.start(tool, {QStringLiteral("-a"), QStringLiteral("?,?"), file});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const RescueMap back = RescueMap::parse(p.readAllStandardOutput());
        EXPECT_EQ(back.areas(), map.areas()) << round;
        EXPECT_EQ(back.currentPos, map.currentPos);
        EXPECT_EQ(back.phase, map.phase);
    }
}

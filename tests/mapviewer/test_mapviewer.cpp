// copravo-map: following a mapfile that other programs rewrite (a rename over
// it, in place, half-written, gone), the window's totals, list and zoom, and
// GNU ddrescue followed live on the FUSE damaged medium.

#include "CliTestSupport.h"
#include "PrintQt.h"

#include "FailedAreaModel.h"
#include "MapFile.h"
#include "MapPicture.h"
#include "MapViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <limits>

using namespace copravo;

namespace {

// Checks that a followed map file, the window over it and its zoomable picture stay right while
// the file changes underneath. The tests write map texts, mostly built by mapText, in place or by
// rename, and turn the event loop with waitFor until the MapFile shows the expected map or
// problem. The window tests put a MapViewer on a MapFile that is declared first and so outlives
// it. The last test leaves the writing to a real ddrescue process.
constexpr qint64 maxLength = std::numeric_limits<qint64>::max();

// The length is the end of the last area, so the list must be in rising order; an empty list gives
// length 0. The position is set before toText, because the text carries it.
QByteArray mapText(const std::vector<MapArea>& areas, qint64 pos = 0)
{
    RescueMap map(areas.empty() ? 0 : areas.back().end());
    for (const MapArea& a : areas)
        map.set(a.pos, a.size, a.status);
    map.currentPos = pos;
    return map.toText({QStringLiteral("Mapfile. Created by a test")});
}

// The maps the tests swap: each differs from the others.
const QByteArray mapA = mapText({{0, 4096, AreaStatus::Rescued}, {4096, 4096, AreaStatus::NonTried}});
// As long as mapA and mapC, 8192 bytes, so swapping one for another does not look like a map that
// shrank.
const QByteArray mapB = mapText({{0, 6144, AreaStatus::Rescued}, {6144, 2048, AreaStatus::BadSector}});
const QByteArray mapC = mapText({{0, 8192, AreaStatus::Rescued}});

// Truncates and refills the same file, so a reader may catch it empty or partly written; the text
// is handed over in full once f closes on return.
void writeInPlace(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
}

// The text is finished under another name in the same folder first, so the rename swaps it in as a
// whole and a reader finds either the old map or the new one.
void writeByRename(const QString& path, const QByteArray& text)
{
    writeInPlace(path + ".new", text);
    ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
}

// Keeps the event loop turning between checks, so signals and timers still arrive; a plain sleep
// would hold them back. Gives false if done has not come true within ms.
bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

class MapFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, which must therefore be declared first.
    QString path = dir.filePath("disk.img.map");
};

} // namespace

TEST_F(MapFileTest, FollowsRenamesOverItAndWritesInPlace)
{
    writeInPlace(path, mapA);
    MapFile file(path);
    ASSERT_TRUE(file.reload());
    EXPECT_EQ(file.map(), RescueMap::parse(mapA));

    // Made after the first reload, so only the three writes below count: mapB, mapC and mapA, once
    // each. A half-written state met on the way must not raise the signal.
    QSignalSpy changes(&file, &MapFile::mapChanged);
    // Twice by rename: the watch must be set again on the new file each time.
    for (const QByteArray& text : {mapB, mapC}) {
        writeByRename(path, text);
        ASSERT_TRUE(waitFor([&] { return file.map() == RescueMap::parse(text); })) << text.constData();
    }
    writeInPlace(path, mapA);
    ASSERT_TRUE(waitFor([&] { return file.map() == RescueMap::parse(mapA); }));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(file.problem().isEmpty());
}

// Whatever goes wrong, the last good map stays, the problem says why, and
// the next good write is taken.
TEST_F(MapFileTest, KeepsTheLastGoodMapThroughABadWrite)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> spoil;
        const char* reason;
    };
    // In "cut after a line" the backward search starts at size - 2, before the closing newline,
    // and so finds the end of the line before the last. The 2048-byte area is lost and a
    // well-formed map of 6144 bytes remains, which only its length gives away.
    const Case cases[] = {
        {"cut inside a line", [](const QString& p) { writeInPlace(p, mapB.left(mapB.size() - 3)); }, "cut short"},
        {"emptied", [](const QString& p) { writeInPlace(p, {}); }, "empty"},
        {"not a map", [](const QString& p) { writeInPlace(p, "0x0 + 1\n0x0 0x2000 x\n"); }, "line 2"},
        {"cut after a line",
         [](const QString& p) { writeInPlace(p, mapB.left(mapB.lastIndexOf('\n', mapB.size() - 2) + 1)); },
         "shorter than before"},
        {"deleted", [](const QString& p) { QFile::remove(p); }, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeInPlace(path, mapA);
        MapFile file(path);
        ASSERT_TRUE(file.reload());
        c.spoil(path);
        // The problem has to show before the good write follows, or a case could pass without the
        // bad state ever having been read.
        ASSERT_TRUE(waitFor([&] { return !file.problem().isEmpty(); }));
        EXPECT_TRUE(file.problem().contains(c.reason)) << file.problem().toStdString();
        EXPECT_TRUE(file.problem().contains("showing the map as read at")) << file.problem().toStdString();
        EXPECT_EQ(file.map(), RescueMap::parse(mapA));
        // In the deleted case this makes a new file at the path, so following must survive the
        // file's absence.
        writeByRename(path, mapC);
        ASSERT_TRUE(waitFor([&] { return file.map() == RescueMap::parse(mapC); }));
        EXPECT_TRUE(file.problem().isEmpty());
    }
}

// Going from 1048576 bytes to 8192 looks like a map cut after a line; what tells them apart is
// that this one stays. The wait is therefore measured in retryMs.
TEST_F(MapFileTest, AShorterMapIsTakenWhenItStaysSo)
{
    writeInPlace(path, mapText({{0, 1 << 20, AreaStatus::Rescued}}));
    MapFile file(path);
    ASSERT_TRUE(file.reload());
    writeByRename(path, mapA); // a rescue of a smaller source started over
    ASSERT_TRUE(waitFor([&] { return file.map() == RescueMap::parse(mapA); }, 3 * MapFile::retryMs));
    EXPECT_TRUE(file.problem().isEmpty());
}

TEST_F(MapFileTest, AMapThatAppearsLaterIsShown)
{
    MapFile file(path);
    // A failed first reload must not end the following: the same object has to notice the file
    // once it appears.
    EXPECT_FALSE(file.reload());
    EXPECT_FALSE(file.hasMap());
    EXPECT_TRUE(file.problem().contains("does not exist"));
    EXPECT_FALSE(file.problem().contains("showing the map")); // there is none to show
    writeByRename(path, mapB);
    ASSERT_TRUE(waitFor([&] { return file.hasMap(); }));
    EXPECT_EQ(file.map(), RescueMap::parse(mapB));
}

TEST_F(MapFileTest, TheWindowShowsTotalsFailedAreasAndProblems)
{
    writeInPlace(path, mapText({{0, 1000, AreaStatus::Rescued},
                                {1000, 24, AreaStatus::BadSector},
                                {1024, 3072, AreaStatus::Rescued},
                                {4096, 512, AreaStatus::NonScraped},
                                {4608, 512, AreaStatus::BadSector},
                                {5120, 3072, AreaStatus::NonTried}},
                               5120));
    MapFile file(path);
    ASSERT_TRUE(file.reload());
    MapViewer viewer(&file);
    viewer.resize(800, 600);
    viewer.show();

    // Rescued is 1000 + 3072 = 4072 of 8192 bytes. The size is cut, not rounded (3.976 gives
    // 3.97), while the share is rounded (49.707 gives 49.71).
    const QStringList totals = viewer.totalsText().split('\n');
    ASSERT_EQ(totals.size(), 5);
    EXPECT_EQ(totals[0], "Rescued\t3.97 KB\t4,072 bytes\t49.71 %\t2 areas");
    EXPECT_EQ(totals[1], "Not yet tried\t3.00 KB\t3,072 bytes\t37.50 %\t1 area");
    EXPECT_EQ(totals[2], "Still to trim\t0 bytes\t0 bytes\t0.00 %\t0 areas");
    EXPECT_EQ(totals[3], "Still to scrape\t512 bytes\t512 bytes\t6.25 %\t1 area");
    EXPECT_EQ(totals[4], "Bad\t536 bytes\t536 bytes\t6.54 %\t2 areas");

    const QAbstractItemModel* list = viewer.failedAreas()->model();
    // The bad area at 4608 directly follows the unscraped one at 4096, yet they stay separate rows
    // because their statuses differ. Positions are in hexadecimal: 1000 is 0x3E8.
    ASSERT_EQ(list->rowCount(), 3);
    auto cell = [&](int row, int column) { return list->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, 0), "0x000003E8");
    EXPECT_EQ(cell(0, 1), "24 bytes");
    EXPECT_EQ(cell(0, 2), "Bad");
    EXPECT_EQ(cell(1, 0), "0x00001000");
    EXPECT_EQ(cell(1, 2), "Still to scrape");
    EXPECT_EQ(cell(2, 0), "0x00001200");
    EXPECT_EQ(viewer.picture()->position(), 5120);

    // isHidden asks only for the banner's own state, while isVisible below also needs the window
    // around it to be shown.
    EXPECT_TRUE(viewer.banner()->isHidden());
    writeInPlace(path, "0x0 + 1\n0x0 0x");
    ASSERT_TRUE(waitFor([&] { return viewer.banner()->isVisible(); }));
    EXPECT_TRUE(viewer.banner()->text().contains("cut short"));
    EXPECT_EQ(list->rowCount(), 3); // the last good map's
    writeByRename(path, mapC);
    ASSERT_TRUE(waitFor([&] { return viewer.banner()->isHidden(); }));
    EXPECT_EQ(list->rowCount(), 0);
}

// Zoom and scroll over sources up to 2^63-1 bytes: the picture always shows
// a contiguous slice, the scroll bar reaches the end, nothing overflows.
TEST_F(MapFileTest, ZoomAndScrollReachEveryByte)
{
    for (qint64 length : {qint64(1) << 20, maxLength}) {
        SCOPED_TRACE(length);
        // The division comes first, then the mask rounds down to a multiple of 512: for 1048576,
        // 349525 becomes 349184.
        const qint64 badPos = length / 3 & ~qint64(511);
        RescueMap map(length, AreaStatus::Rescued);
        map.set(badPos, 512, AreaStatus::BadSector);
        writeInPlace(path, map.toText());
        MapFile file(path);
        ASSERT_TRUE(file.reload());
        MapViewer viewer(&file);
        viewer.resize(800, 600);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        // Held by reference, so the checks below read the cells as they are after each zoom and
        // scroll.
        const MapCells& cells = viewer.picture()->cells();
        const qint64 shown = cells.count();

        // The argument counts doublings: 2 gives a zoom of 2 * 2 = 4, with as many cells as
        // before, each covering less.
        viewer.zoomBy(2);
        EXPECT_EQ(viewer.zoom(), 4);
        EXPECT_EQ(cells.count(), shown);
        QScrollBar* scroll = viewer.scrollBar();
        // At zoom 4 one page is a quarter of the map, which leaves three pages to scroll.
        EXPECT_EQ(scroll->maximum(), 3 * scroll->pageStep());
        scroll->setValue(scroll->maximum());
        EXPECT_EQ(cells.end(cells.count() - 1), length);
        scroll->setValue(0);
        EXPECT_EQ(cells.start(0), 0);

        // Eighty doublings would not fit in 64 bits, so the zoom has to stop at a limit of its
        // own. The end must still be reachable there.
        viewer.zoomBy(80); // as far as it goes
        EXPECT_GT(viewer.zoom(), 4);
        scroll->setValue(scroll->maximum());
        EXPECT_EQ(cells.end(cells.count() - 1), length);

        viewer.showArea({badPos, 512, AreaStatus::BadSector});
        const int bad = cells.cellOf(badPos);
        ASSERT_GE(bad, 0);
        EXPECT_TRUE(cells.bits(bad) & BadBit);
        // Only the 1 MiB map gets here; its 512-byte bad area must then span several cells.
        if (length < (qint64(1) << 40)) { // small enough for cells of a few bytes
            EXPECT_LE(cells.end(bad) - cells.start(bad), 128);
        }

        viewer.showWholeMap();
        EXPECT_EQ(viewer.zoom(), 1);
        EXPECT_EQ(cells.end(cells.count() - 1), length);
    }
}

TEST_F(MapFileTest, CtrlWheelZoomsAtThePointer)
{
    writeInPlace(path, mapText({{0, 1 << 24, AreaStatus::Rescued}}));
    MapFile file(path);
    ASSERT_TRUE(file.reload());
    MapViewer viewer(&file);
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    MapPicture* picture = viewer.picture();
    // The sixth cell of the twenty-first row, away from the edges, so that a zoom about any other
    // point would move its byte to another row.
    const QPoint point = picture->cells().rect(picture->cells().columns() * 20 + 5).center();
    const qint64 before = picture->cells().start(picture->cells().cellAt(point));

    // An angle of 240 is two wheel notches of 120, hence two doublings. The pixel delta is left
    // empty.
    QWheelEvent wheel(point, picture->mapToGlobal(point), {}, QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent returns after the event has been handled, so the zoom can be checked at once.
    QApplication::sendEvent(picture, &wheel);
    EXPECT_EQ(viewer.zoom(), 4);
    // The byte under the pointer stays in the row under the pointer.
    const int under = picture->cells().cellOf(before);
    ASSERT_GE(under, 0);
    EXPECT_EQ(picture->cells().rect(under).top(), picture->cells().rect(picture->cells().cellAt(point)).top());
}

// GNU ddrescue saving its map after every read, on a slow medium with
// damaged places: the viewer sees the rescue grow, never takes a torn map,
// and ends on the map ddrescue left.
TEST(MapFileFollowsDdrescue, OnTheDamagedMedium)
{
    REQUIRE_FUSE();
    if (::access("/usr/bin/ddrescue", X_OK) != 0)
        GTEST_SKIP() << "GNU ddrescue is not installed";
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const qint64 length = 2 << 20;
    clitest::writeFile(root + "/backing", clitest::randomBytes(length, 19));
    // 10 KiB and 100 KiB, both on sector borders; together they make the 110 KiB expected at the
    // end.
    const clitest::Ranges bad = {{300 * 1024, 310 * 1024}, {1500 * 1024, 1600 * 1024}};
    clitest::BadMedium medium(root + "/mnt", root + "/backing", bad, {"--delay-ms", "15"});
    REQUIRE_MOUNTED(medium);

    const QString mapPath = dir.filePath("rescue.map");
    MapFile file(mapPath);
    std::vector<RescueMap> seen;
    // Connected before ddrescue starts, so that its first map is recorded too.
    QObject::connect(&file, &MapFile::mapChanged, [&] { seen.push_back(file.map()); });

    // 64 sectors of 512 bytes make 32 KiB per read, so the 2 MiB take many reads and the map is
    // saved many times.
    const pid_t rescue = clitest::spawn({"/usr/bin/ddrescue", "-q", "-c", "64", "--mapfile-interval=0", medium.image(),
                                         root + "/copy", mapPath.toStdString()},
                                        root + "/ddrescue.out", root + "/ddrescue.err");
    int status = -1;
    // Polls with WNOHANG inside the event loop: a blocking waitpid would stop the viewer from
    // following while ddrescue runs. The status is kept on the one call that reaps the process.
    ASSERT_TRUE(waitFor(
        [&] {
            int s = 0;
            if (waitpid(rescue, &s, WNOHANG) != rescue)
                return false;
            status = s;
            return true;
        },
        120000))
        << "ddrescue did not end";
    ASSERT_TRUE(WIFEXITED(status)) << clitest::readAll(root + "/ddrescue.err");

    // Read straight from the file after ddrescue has ended, as the measure for what the viewer
    // must arrive at.
    const RescueMap last = RescueMap::parse(clitest::fileBytes(mapPath.toStdString()));
    ASSERT_TRUE(waitFor([&] { return file.hasMap() && file.map() == last && file.problem().isEmpty(); }));
    EXPECT_GE(seen.size(), 3u) << "the viewer did not follow the rescue";
    qint64 rescued = 0;
    // A torn map would show up here as a wrong length or as rescued bytes that went down between
    // two maps.
    for (const RescueMap& m : seen) {
        EXPECT_EQ(m.length(), length);
        EXPECT_TRUE(m.isConsistent());
        EXPECT_GE(m.bytes(AreaStatus::Rescued), rescued);
        rescued = m.bytes(AreaStatus::Rescued);
    }
    // Both counts being equal means that nothing is left to trim or scrape: all failed bytes have
    // ended as bad sectors.
    EXPECT_EQ(last.failedBytes(), 110 * 1024);
    EXPECT_EQ(last.bytes(AreaStatus::BadSector), 110 * 1024);
}

int main(int argc, char** argv)
{
    // Widgets and the event loop need the application object, so it is made before the tests and
    // lives until they have all run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

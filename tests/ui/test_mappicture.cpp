// The map picture: which colour each cell gets, where cells start and end at
// the extremes of a source's length, the position mark, the tooltip, and the
// palette under the common forms of colour blindness.

#include "MapPicture.h"

#include <QApplication>
#include <QTest>

#include <array>
#include <cmath>
#include <limits>
#include <random>

using namespace copravo;

namespace {

// The largest length a signed 64-bit offset can hold. With it, one addition past the end or a
// product of position and cell count no longer fits the type.
constexpr qint64 maxLength = std::numeric_limits<qint64>::max();

// A map with one byte per character of `bytes`, in mapfile status characters.
RescueMap byteMap(const QByteArray& bytes)
{
    // The mapfile's status line, which has to come before the area lines. The areas below are
    // written in decimal, as position, size and status.
    QByteArray text = "0x00000000     ?               1\n";
    // Joins equal neighbours into one area: "++-" gives "0 2 +" and "2 1 -". Since i jumps to j,
    // the areas touch without gaps and adjacent ones differ in status.
    for (int i = 0; i < bytes.size();) {
        int j = i;
        while (j < bytes.size() && bytes[j] == bytes[i])
            ++j;
        text += QByteArray::number(i) + ' ' + QByteArray::number(j - i) + ' ' + bytes[i] + '\n';
        i = j;
    }
    return RescueMap::parse(text);
}

// The grid render() draws at a size.
MapCells cellsOf(const RescueMap& map, QSize size)
{
    // The range 0 to -1 takes in the whole map. The bucket count must come from the same size as
    // the image, or the rectangles would point at other pixels than the ones drawn.
    return MapCells(MapSummary(map, 0, -1, MapCells::bucketsFor(size)), size);
}

QColor pixel(const QImage& image, QPoint p) { return QColor(image.pixel(p)); }

// Turns a picture back into status characters by matching each cell's centre pixel exactly. The
// centre is used because the position mark touches only a cell's edge, so marked and unmarked
// cells read alike.
QByteArray cellStatuses(const QImage& image, const MapCells& cells)
{
    // A centre that matches none of the five colours becomes 'x', so background or a blended
    // colour fails the comparison instead of passing for a status.
    QByteArray seen;
    for (int c = 0; c < cells.count(); ++c) {
        const QColor color = pixel(image, cells.rect(c).center());
        char found = 'x';
        for (char s : QByteArray("+?*/-"))
            if (color == MapPicture::colorOf(AreaStatus(s)))
                found = s;
        seen += found;
    }
    return seen;
}

// Machado, Oliveira and Fernandes' full-severity simulation matrices on
// linear RGB, then CIE L*a*b*: what a colour looks like to protan, deutan and
// tritan sight.
std::array<double, 3> seenAs(QColor c, int form)
{
    // Form 0 is the identity, so normal sight takes the same path as the others. The order must
    // match forms[] in coloursApartForColourBlindSight(). Each row adds up to 1, which leaves
    // greys and white unchanged.
    static const double m[4][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
        {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
        {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
    };
    // Undoes the sRGB curve first, because the matrices and the sums below work on linear light: a
    // channel of 0.5 becomes about 0.21.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double in[3] = {linear(c.redF()), linear(c.greenF()), linear(c.blueF())};
    double rgb[3];
    // Clamped because the matrices can leave the range: pure green under form 1 gives red 1.05 and
    // blue -0.05, which become 1 and 0.
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(m[form][i][0] * in[0] + m[form][i][1] * in[1] + m[form][i][2] * in[2], 0.0, 1.0);
    // x and z are divided by the white point, so white gives about 1 for all three, hence
    // lightness 100 and both colour axes near 0.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    // The straight piece replaces the cube root near black, where the root is too steep. The two
    // meet at about 0.207, and t = 0 gives 16/116, so black has lightness 0.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

} // namespace

// Most tests build a map in memory, draw it with render() or by grabbing a widget, and read the
// pixels back through a grid of the same size. Qt Test runs a slot once per row of the slot with
// the same name plus _data, so those pairs must keep matching names and column types.
class TestMapPicture : public QObject {
    Q_OBJECT
private slots:
    void cellColours_data();
    void cellColours();
    void summaryMatchesAreas();
    void extremeLengths_data();
    void extremeLengths();
    void millionAreas();
    void positionMark();
    void widgetShowsWhatRenderDraws();
    void tooltipText();
    void zoomedRange();
    void coloursApartForColourBlindSight();
};

void TestMapPicture::cellColours_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("cells");

    // 64 x 8 pixels hold one row of eight cells.
    QTest::newRow("a byte a cell") << QByteArray("+?*/-+++") << QSize(64, 8) << QByteArray("+?*/-+++");
    QTest::newRow("worst of two bytes") << QByteArray("+-+?*?/*-/++++?+") << QSize(64, 8) << QByteArray("-?*/-++?");
    QTest::newRow("bad before scrape before trim before untried before rescued")
        << QByteArray("-/*?+/*?+*?+?+++") << QSize(16, 16) << QByteArray("-/*?");
    QTest::newRow("fewer bytes than cells: larger cells") << QByteArray("+-?") << QSize(64, 16) << QByteArray("+-?");
    // The bad byte is the first of the second half, at offset 2^19. A boundary wrong by one byte
    // would colour the first cell instead.
    QTest::newRow("one bad byte in a rescued megabyte")
        << (QByteArray(1 << 19, '+') + '-' + QByteArray((1 << 19) - 1, '+')) << QSize(16, 8) << QByteArray("+-");
}

void TestMapPicture::cellColours()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QByteArray, cells);
    const RescueMap map = byteMap(bytes);
    const QImage image = MapPicture::render(map, size);
    const MapCells grid = cellsOf(map, size);
    QCOMPARE(cellStatuses(image, grid), cells);
    QCOMPARE(grid.start(0), 0);
    QCOMPARE(grid.end(grid.count() - 1), bytes.size());
}

// Against a brute-force walk of every slice, for lengths and slice counts
// that do not divide each other.
void TestMapPicture::summaryMatchesAreas()
{
    // The fixed seed lets a failing round be repeated with the same maps.
    std::mt19937 random(19);
    for (int round = 0; round < 40; ++round) {
        const int length = 1 + int(random() % 300);
        QByteArray bytes;
        while (bytes.size() < length)
            bytes += QByteArray(1 + int(random() % 9), "+?*/-"[random() % 5]);
        // Runs are up to nine bytes long, so the last one can overshoot the length.
        bytes.truncate(length);
        const RescueMap map = byteMap(bytes);
        // 1000 exceeds every length here (at most 300), so the summary has to cut fewer slices
        // than asked: a slice without bytes fails below.
        for (qint64 buckets : {qint64(1), qint64(7), qint64(length - 1), qint64(length), qint64(1000)}) {
            const MapSummary summary(map, 0, -1, buckets);
            // The start of the slice after the last one is a valid question and gives the length.
            // The loop relies on it for the last slice's end.
            QCOMPARE(summary.bucketStart(summary.bucketCount()), length);
            for (qint64 b = 0; b < summary.bucketCount(); ++b) {
                std::uint8_t expected = 0;
                for (qint64 p = summary.bucketStart(b); p < summary.bucketStart(b + 1); ++p) {
                    expected |= statusBit(AreaStatus(bytes[int(p)]));
                    QCOMPARE(summary.bucketOf(p), b);
                }
                QVERIFY2(expected != 0, "empty slice");
                QCOMPARE(summary.bits(b), expected);
            }
        }
    }
}

void TestMapPicture::extremeLengths_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("badByte");
    QTest::newRow("one byte") << qint64(1) << qint64(0);
    // Position 2^62 times even a handful of cells overflows 64 bits, so a plain product would put
    // this byte in the wrong cell.
    QTest::newRow("2^63-1 bytes, bad at the middle") << maxLength << (qint64(1) << 62);
    QTest::newRow("2^63-1 bytes, bad last byte") << maxLength << (maxLength - 1);
    QTest::newRow("2^63-1 bytes, bad first byte") << maxLength << qint64(0);
}

void TestMapPicture::extremeLengths()
{
    QFETCH(qint64, length);
    QFETCH(qint64, badByte);
    RescueMap map(length, AreaStatus::Rescued);
    map.set(badByte, 1, AreaStatus::BadSector);

    const QSize size(640, 480);
    const MapCells cells = cellsOf(map, size);
    QVERIFY(cells.count() > 0);
    QCOMPARE(cells.start(0), 0);
    QCOMPARE(cells.end(cells.count() - 1), length);
    // Every cell must own at least one byte, even if the length is 1.
    for (int c = 0; c < cells.count(); ++c)
        QVERIFY(cells.start(c) < cells.end(c));

    const int bad = cells.cellOf(badByte);
    QVERIFY(bad >= 0);
    QVERIFY(cells.start(bad) <= badByte && badByte < cells.end(bad));
    // The position is the last byte, so the mark lies on the last cell, which in two of the rows
    // is also the bad one. Its fill must still be readable.
    const QImage image = MapPicture::render(map, size, length - 1);
    const QByteArray seen = cellStatuses(image, cells);
    // Exactly one bad cell: the byte must neither vanish among the rescued ones nor spill into a
    // neighbour.
    QCOMPARE(seen.count('-'), 1);
    QCOMPARE(seen.indexOf('-'), bad);
    // The height of 480 limits the square, and one pixel is left for the gap.
    if (length == 1)
        QCOMPARE(cells.rect(0).size(), QSize(479, 479)); // one cell as large as fits
}

void TestMapPicture::millionAreas()
{
    // Alternating rescued and bad sectors: every cell holds both.
    QByteArray text = "0x0 + 1\n";
    // The longest line is 16 bytes, as in "511999488 512 -", so the text never has to be
    // reallocated while it grows.
    text.reserve(20 * 1000000);
    for (qint64 i = 0; i < 1000000; ++i)
        text += QByteArray::number(i * 512) + " 512 " + (i % 2 ? '-' : '+') + '\n';
    const RescueMap map = RescueMap::parse(text);
    QCOMPARE(map.areas().size(), size_t(1000000));

    const QSize size(800, 600);
    const MapCells cells = cellsOf(map, size);
    // Cells are 8 pixels apart. 512,000,000 bytes over 7500 cells is about 68,267 each, some 133
    // sectors, so both statuses fall in every cell.
    QCOMPARE(cells.count(), 100 * 75);
    for (int c = 0; c < cells.count(); ++c)
        QCOMPARE(cells.bits(c), std::uint8_t(RescuedBit | BadBit));
    QCOMPARE(cellStatuses(MapPicture::render(map, size), cells), QByteArray(cells.count(), '-'));
}

void TestMapPicture::positionMark()
{
    const RescueMap map = byteMap("++++----");
    MapPicture picture;
    picture.resize(64, 8);
    picture.setMap(map);
    const QColor background = picture.palette().window().color();
    // Eight bytes in eight cells, so a cell's index is also its byte's position. A failed QCOMPARE
    // returns from the lambda only, and the later checks still run.
    auto check = [&](int markedCell) {
        const QImage image = picture.grab().toImage();
        for (int c = 0; c < 8; ++c) {
            const QRect r = picture.cells().rect(c);
            const QColor fill = MapPicture::colorOf(map.statusAt(c));
            QCOMPARE(pixel(image, r.center()), fill);
            // The mark is white from the cell's own corner and black one pixel outside it, in the
            // gap.
            if (c == markedCell) {
                QCOMPARE(pixel(image, r.topLeft()), QColor(Qt::white));
                QCOMPARE(pixel(image, r.bottomRight() + QPoint(1, 1)), QColor(Qt::black));
            } else {
                QCOMPARE(pixel(image, r.topLeft()), fill);
                // With the mark on 2, the gaps after cells 1 and 3 are skipped. With no mark the
                // value is -1, which skips cell 0 only.
                if (std::abs(c - markedCell) > 1) // the gap between two cells is both's
                    QCOMPARE(pixel(image, r.topRight() + QPoint(1, 0)), background);
            }
        }
    };
    check(-1);
    picture.setPosition(2);
    check(2);
    picture.setPosition(5); // the old mark leaves nothing behind
    check(5);
    picture.setPosition(8); // the end of the source: no cell
    check(-1);
    QCOMPARE(MapPicture::render(map, QSize(64, 8), 3).pixel(picture.cells().rect(3).topLeft()),
             QColor(Qt::white).rgb());
}

void TestMapPicture::widgetShowsWhatRenderDraws()
{
    const RescueMap map = byteMap(QByteArray(3000, '+') + QByteArray(2000, '?') + QByteArray(500, '-'));
    MapPicture picture;
    picture.resize(300, 200);
    picture.setMap(map);
    const QImage shown = picture.grab().toImage();
    const QImage rendered = MapPicture::render(map, QSize(300, 200));
    const MapCells& cells = picture.cells();
    QCOMPARE(cellStatuses(shown, cells), cellStatuses(rendered, cells));

    // A new map replaces the picture whole; a resize lays the same one out anew.
    picture.setMap(byteMap(QByteArray(5500, '+')));
    // Both maps have 5500 bytes, so the number of cells is the same before and after the change.
    QCOMPARE(cellStatuses(picture.grab().toImage(), picture.cells()), QByteArray(cells.count(), '+'));
    picture.resize(100, 50);
    // The widget is never shown, so its resize event stays pending until grab() delivers it. The
    // cells must be read after that.
    picture.grab();
    // Only whole cells count: 100 / 8 gives 12 and 50 / 8 gives 6.
    QCOMPARE(picture.cells().count(), 12 * 6);
    QCOMPARE(picture.cells().end(picture.cells().count() - 1), 5500);
}

void TestMapPicture::tooltipText()
{
    MapPicture picture;
    picture.resize(32, 8); // four cells of four bytes
    picture.setMap(byteMap("++++++-+????????"));
    QCOMPARE(picture.cells().cellAt(QPoint(12, 3)), 1);
    QCOMPARE(picture.cells().cellAt(QPoint(40, 3)), -1);
    // Cell 1 holds "++-+". Its end is 8, exclusive, but the text names the last byte, 7.
    const QString text = picture.cellText(1);
    QVERIFY2(text.startsWith("Bytes 4 to 7 (0x4 to 0x7), 4 bytes\n"), qPrintable(text));
    QVERIFY2(text.endsWith("\nRescued, Bad"), qPrintable(text));
    QVERIFY(picture.cellText(3).endsWith("\nNot yet tried"));
    // Index 4 is one past the last cell and gives empty text.
    QVERIFY(picture.cellText(4).isEmpty());
}

void TestMapPicture::zoomedRange()
{
    const RescueMap map = byteMap(QByteArray(1000, '+') + "-" + QByteArray(999, '+'));
    MapPicture picture;
    picture.resize(64, 8);
    // The end is exclusive: 996 to 1004 is eight bytes, one per cell, and the bad byte 1000 falls
    // in cell 4. Positions stay offsets in the source, not in the range.
    picture.setMap(map, 996, 1004);
    QCOMPARE(picture.cells().start(0), 996);
    QCOMPARE(picture.cells().end(7), 1004);
    QCOMPARE(cellStatuses(picture.grab().toImage(), picture.cells()), QByteArray("++++-+++"));
    picture.setPosition(1001);
    QCOMPARE(picture.cells().cellOf(1001), 5);
    picture.setMap(map, 1500, 5000); // clipped to the map's end
    QCOMPARE(picture.cells().end(picture.cells().count() - 1), 2000);
}

void TestMapPicture::coloursApartForColourBlindSight()
{
    const AreaStatus all[] = {AreaStatus::Rescued, AreaStatus::NonTried, AreaStatus::NonTrimmed, AreaStatus::NonScraped,
                              AreaStatus::BadSector};
    const char* forms[] = {"normal", "protan", "deutan", "tritan"};
    for (int form = 0; form < 4; ++form) {
        for (AreaStatus a : all) {
            for (AreaStatus b : all) {
                // Skips a status against itself and mirrored pairs, leaving 10 pairs for each
                // form.
                if (a >= b)
                    continue;
                const auto la = seenAs(MapPicture::colorOf(a), form);
                const auto lb = seenAs(MapPicture::colorOf(b), form);
                // The straight-line distance in L*a*b*, where equal steps look roughly equally
                // different, so one limit serves all pairs.
                const double distance = std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
                QVERIFY2(distance >= 15, qPrintable(QStringLiteral("%1 and %2 look alike to %3 sight (%4)")
                                                        .arg(MapPicture::nameOf(a), MapPicture::nameOf(b))
                                                        .arg(forms[form])
                                                        .arg(distance)));
            }
        }
    }
}

// Creates the QApplication that the widgets need. The include after it brings in the moc output,
// needed because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestMapPicture)
#include "test_mappicture.moc"

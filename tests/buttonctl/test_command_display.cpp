// The command control on a real X display (run under tests/with-xvfb.sh): what a screen
// grab shows of the three skins, and real pointer clicks through the X server, where a
// pointer grab would show its harm and the offscreen platform cannot.

#include "TestSite.h"

#include "buttonctl/CommandTypes.h"
#include "buttonctl/command.h"
#include "buttonctl/command_p.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

using lumisk::command;

namespace {

// Masks off the alpha byte and pads to six digits, so 0xFF003C74 becomes "003C74" and a failed
// comparison prints two readable colours.
QString hexOf(QRgb c) { return QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

// Blocks until the tool exits. A tool that cannot start or crashes gives a negative code, so it
// counts as false just like a non-zero exit.
bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

// Moves the real pointer to a widget's point and waits until Qt has seen it.
bool pointerTo(QWidget* w, QPoint p)
{
    // xdotool works in screen coordinates, hence the mapping; the window must already be shown at
    // its final place.
    const QPoint g = w->mapToGlobal(p);
    if (!xdotool({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}))
        return false;
    // The motion comes back through the X server after xdotool has exited. qWait keeps the event
    // loop running meanwhile, but true only means that xdotool succeeded, so callers still poll
    // for the effect.
    QTest::qWait(100);
    return true;
}

// Clicks wherever the pointer stands, so pointerTo() has to come first.
bool clickReal()
{
    const bool ok = xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(100);
    return ok;
}

QString artifactFolder()
{
    // build/bin/… → build/test-artifacts, kept after the run for a person to look at.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
    // Must precede canonicalPath(), which returns an empty string for a folder that does not
    // exist.
    QDir().mkpath(dir);
    return QDir(dir).canonicalPath();
}

} // namespace

class TestCommandDisplay : public QObject {
    Q_OBJECT

private slots:
    // A skip here skips every test of the class, not just this function.
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X display (run through tests/with-xvfb.sh)");
    }

    void threeSkinsSideBySide();
    void disabledByOwnClick_doesNotBlockAnotherControl();
    void hoverPressTabSpace_showTheFaces();
};

void TestCommandDisplay::threeSkinsSideBySide()
{
    // One row per skin: resting white, hovered yellow, focused blue with the frame,
    // pressed, disabled.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Lumisk skins"));
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(12);
    const char* const styles[] = {"天蓝色", "橄榄绿", "银色"};
    const char* const faces[] = {"白色", "黄色", "蓝色", "按下", "禁用"};
    std::vector<command*> cells;
    for (int style = 0; style < 3; ++style) {
        grid->addWidget(new QLabel(QString::fromUtf8(styles[style])), style, 0);
        for (int face = 0; face < 5; ++face) {
            auto* c = new command;
            c->setTwipsSize(1500, 450);
            // 1500 x 450 twips are 100 x 30 pixels at 15 twips each. The minimum keeps the grid
            // from squeezing a cell below that, as the pixel checks count on fixed points.
            c->setMinimumSize(c->size());
            c->setCaption(QString::fromUtf8(faces[face]));
            c->set风格(style);
            grid->addWidget(c, style, face + 1);
            // Stored row by row: style 1, face 2 is cells[1 * 5 + 2], that is cells[7].
            cells.push_back(c);
        }
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int style = 0; style < 3; ++style) {
        command* const* row = &cells[style * 5];
        // Face numbers as shownFace() reports them: 0 blue, 1 yellow, 2 white.
        qint32 yellow = 1, blue = 0;
        row[1]->changeit(yellow);
        // Called directly because only one widget can hold the real focus, while all three rows
        // must show the focused look at once.
        row[2]->enterFocus();
        row[2]->changeit(blue);
        // Left without a release so that the grab catches the pressed look; the loop at the end of
        // the test releases it.
        QTest::mousePress(probe(*row[3]).overlay(), Qt::LeftButton, {}, QPoint(50, 5));
        row[4]->setEnabledProperty(false);
    }
    // Gives the repaints time to reach the X server before the grab.
    QTest::qWait(300);

    // What the X server shows, not what Qt would render.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    const QString file = artifactFolder() + QStringLiteral("/lumisk-skins.png");
    QVERIFY(shot.save(file));
    qInfo("screenshot: %s", qPrintable(file));

    // The grab is in device pixels: at a ratio of 2, window point (90, 12) is read at (180, 24).
    auto pixel = [&](command* c, QPoint p) {
        const QPoint at = c->mapTo(&window, p) * shot.devicePixelRatio();
        return hexOf(shot.pixel(at));
    };
    // Top edge rows from the outside in, per skin and face (blue, yellow, white).
    const quint32 topEdge[3][3] = {
        {0x255783, 0x003C74, 0x003C74}, {0x376206, 0x376206, 0x376206}, {0x003C74, 0x376206, 0x003C74}};
    for (int style = 0; style < 3; ++style) {
        command* const* row = &cells[style * 5];
        // Splits 0xRRGGBB into channels, 0x255783 giving 37, 87, 131. The columns run blue,
        // yellow, white, so white is index 2.
        const QRgb white =
            qRgb((topEdge[style][2] >> 16) & 255, (topEdge[style][2] >> 8) & 255, topEdge[style][2] & 255);
        const QRgb yellow =
            qRgb((topEdge[style][1] >> 16) & 255, (topEdge[style][1] >> 8) & 255, topEdge[style][1] & 255);
        const QRgb blue =
            qRgb((topEdge[style][0] >> 16) & 255, (topEdge[style][0] >> 8) & 255, topEdge[style][0] & 255);
        QCOMPARE(pixel(row[0], QPoint(50, 0)), hexOf(white));
        QCOMPARE(pixel(row[1], QPoint(50, 0)), hexOf(yellow));
        QCOMPARE(pixel(row[2], QPoint(50, 0)), hexOf(blue));
        // A disabled control looks the same in all three skins, so its edge and interior colours
        // are not taken from the table.
        QCOMPARE(pixel(row[4], QPoint(50, 0)), hexOf(qRgb(201, 199, 186)));
        QCOMPARE(pixel(row[4], QPoint(4, 4)), hexOf(qRgb(245, 244, 234)));
    }
    for (command* c : cells)
        QTest::mouseRelease(probe(*c).overlay(), Qt::LeftButton, {}, QPoint(50, 5));
}

void TestCommandDisplay::disabledByOwnClick_doesNotBlockAnotherControl()
{
    QWidget window;
    window.resize(400, 150);
    TestSite siteA, siteB;
    auto* a = new command(&window);
    auto* b = new command(&window);
    a->setSite(&siteA);
    b->setSite(&siteB);
    a->move(20, 20);
    b->move(20, 80);
    a->setCaption(QStringLiteral("复制"));
    b->setCaption(QStringLiteral("停止"));
    // Click is raised before MouseUp, so the control is disabled while its own release is still
    // being handled.
    siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == lumisk::dispid::Click)
            a->setEnabledProperty(false);
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTest::qWait(200);
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");

    QVERIFY(pointerTo(a, QPoint(60, 10)));
    QVERIFY(clickReal());
    QTRY_VERIFY(siteA.names().contains(QStringLiteral("Click")));
    QVERIFY(!a->enabledProperty());
    QCOMPARE(probe(*a).shownFace(), -1);

    // The very next click, on the other button, reaches it.
    QVERIFY(pointerTo(b, QPoint(60, 10)));
    QVERIFY(clickReal());
    QTRY_VERIFY(siteB.names().contains(QStringLiteral("Click")));
    // Starts at MouseDown because the number of hover events before it depends on how the real
    // pointer travelled.
    QCOMPARE(siteB.names().mid(siteB.names().indexOf(QStringLiteral("MouseDown(1,0)"))),
             (QStringList{"MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
    // A second Click here would mean that the first button had also received the click meant for
    // the other.
    QCOMPARE(siteA.names().count(QStringLiteral("Click")), 1);
}

void TestCommandDisplay::hoverPressTabSpace_showTheFaces()
{
    QWidget window;
    window.resize(400, 150);
    TestSite siteA;
    auto* a = new command(&window);
    auto* b = new command(&window);
    a->setSite(&siteA);
    a->move(20, 20);
    b->move(20, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTest::qWait(200);
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");

    QVERIFY(pointerTo(a, QPoint(60, 10)));
    QTRY_COMPARE(probe(*a).shownFace(), 1); // hover: yellow
    // Button down and up are sent separately so the pressed state can be examined in between.
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QTRY_VERIFY(probe(*a).pressed()); // pressed look
    // The pressed look shares number 2 with the resting white face, so only pressed() tells them
    // apart.
    QCOMPARE(probe(*a).shownFace(), 2);
    QVERIFY(probe(*a).contentShifted());
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_VERIFY(siteA.names().contains(QStringLiteral("Click")));
    // Blue although the pointer is still over the control: the next move would turn it yellow
    // again.
    QCOMPARE(probe(*a).shownFace(), 0); // released: blue with the frame
    QVERIFY(probe(*a).focusFrameVisible());
    QVERIFY(pointerTo(&window, QPoint(390, 140)));
    // The hover has to end before the focus checks, or yellow could hide the resting face.
    QTRY_VERIFY(siteA.names().contains(QStringLiteral("MouseGoOut")));

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    QTRY_VERIFY(b->hasFocus());
    QCOMPARE(probe(*a).shownFace(), 2); // focus gone: white
    QCOMPARE(probe(*b).shownFace(), 0);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")}));
    QTRY_VERIFY(a->hasFocus());
    // Drops the earlier mouse Click, which would otherwise satisfy the wait below before Space has
    // arrived.
    siteA.clear();
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    QTRY_VERIFY(siteA.names().contains(QStringLiteral("Click")));
    // With a key, Click follows KeyUp, whereas with the mouse it precedes MouseUp.
    QCOMPARE(siteA.names(), (QStringList{"KeyDown(32)", "KeyPress(32)", "KeyUp(32)", "Click"}));
    QCOMPARE(probe(*a).shownFace(), 0);
}

QTEST_MAIN(TestCommandDisplay)
#include "test_command_display.moc"

// How the command control answers the pointer, the keys and the focus: the events its
// host receives, in order, and the face, dotted frame and content offset after each step.

#include "TestSite.h"

#include "buttonctl/CommandTypes.h"
#include "buttonctl/command.h"
#include "buttonctl/command_p.h"
#include "framework/Error.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using lumisk::command;

namespace {

// Two buttons on one window, so the focus has somewhere to go.
struct Form {
    QWidget window;
    TestSite siteA;
    TestSite siteB;
    command* a = nullptr;
    command* b = nullptr;

    Form()
    {
        window.resize(400, 120);
        a = new command(&window);
        a->setSite(&siteA);
        a->move(10, 10);
        b = new command(&window);
        b->setSite(&siteB);
        b->move(10, 60);
        for (command* c : {a, b}) {
            c->setTwipsSize(2355, 405);
            c->setCaption(QStringLiteral("复制"));
        }
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Nothing has the focus until a test gives it.
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        // Every test starts with the pointer away from both buttons (Qt drops a move to
        // where the pointer already is).
        QTest::mouseMove(window.windowHandle(), QPoint(395, 115));
        siteA.clear();
        siteB.clear();
    }
};

// The state a person sees: face (B blue, Y yellow, W white, - none; P when the white face
// carries the pressed interior), dotted frame and content offset.
QString look(const command& c)
{
    QString face = QStringLiteral("-");
    switch (probe(c).shownFace()) {
    case 0:
        face = QStringLiteral("B");
        break;
    case 1:
        face = QStringLiteral("Y");
        break;
    case 2:
        face = probe(c).piecePicture(lumisk::Piece::Inner, 2).toImage() == probe(c).blackPicture().toImage()
                   ? QStringLiteral("W")
                   : QStringLiteral("P");
        break;
    }
    return face + (probe(c).focusFrameVisible() ? QStringLiteral(" frame") : QString())
           + (probe(c).contentShifted() ? QStringLiteral(" shifted") : QString());
}

QPoint inside(int dx = 0) { return QPoint(40 + dx, 5); }
QPoint outsideOf(const command& c) { return QPoint(c.width() + 30, c.height() + 30); }

// Pointer input goes through the window, as a person's would: to the child under the
// pointer, with Qt's implicit grab while a button is held.
QWindow* windowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint at(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }
void move(QWidget* w, QPoint p)
{
    QTest::mouseMove(windowOf(w), at(w, p));
    QCoreApplication::processEvents(); // what a leave leaves for the next turn
}
void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    QTest::mousePress(windowOf(w), b, m, at(w, p));
}
void release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    QTest::mouseRelease(windowOf(w), b, m, at(w, p));
}
void click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseClick(windowOf(w), b, {}, at(w, p));
}

void sendKey(QWidget* w, QEvent::Type type, int key, const QString& text, bool autoRepeat = false)
{
    QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestCommandInput : public QObject {
    Q_OBJECT

private slots:
    void mouseClick_unfocused();
    void clickWhileWindowInactive_clicksAndMovesTheFocus();
    void blueFrame_restsBlueAfterFocusLeft();
    void dotFrameChoice_neverShowsFrame();
    void leavingWithButtonHeld_clicksOnce();
    void space_pressesAndClicks();
    void keyDownHandler_canCancelThePress();
    void heldSpace_repeatsButClicksOnce();
    void otherKeys_reachTheContainer();
    void keyCodes_followWindows_data();
    void keyCodes_followWindows();
    void clickHandler_disablingTheControl();
    void disabled_raisesNothing_data();
    void disabled_raisesNothing();
    void clickHandler_movingTheFocus();
    void clickHandler_pumpingInput_data();
    void clickHandler_pumpingInput();
    void modalDialogFromClick_leavesOneFocusFrame();
    void releaseWhileUnfocused_endsThePress();
    void throwingHandler_isContained();
    void handlers_deletingTheControl_data();
    void handlers_deletingTheControl();
    void pressOnCaption_clicksWithLabelCoordinates();
    void keyboardFocus_bluesAndFrames();
    void contentOffset_neverStaysOrDrifts();
    void doubleClick_isTwoClicksAndADblClick();
    void otherButtons_raiseNoClick();
    void mouseArguments_inTwipsAndWindowsCodes();
};

void TestCommandInput::mouseClick_unfocused()
{
    Form f;
    command& c = *f.a;
    QCOMPARE(look(c), QStringLiteral("W"));

    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList events;
        const char* look;
    };
    const Step steps[] = {
        {"move in", [&] { move(&c, inside()); }, {"mouseIsOver", "MouseMove"}, "Y"},
        {"move", [&] { move(&c, inside(5)); }, {"MouseMove"}, "Y"},
        {"press", [&] { press(&c, inside(5)); }, {"MouseDown(1,0)"}, "P frame shifted"},
        {"release", [&] { release(&c, inside(5)); }, {"Click", "MouseUp(1,0)"}, "B frame"},
        {"move again", [&] { move(&c, inside(10)); }, {"MouseMove"}, "Y frame"},
        {"leave", [&] { move(&c, outsideOf(c)); }, {"MouseGoOut"}, "B frame"},
    };
    for (const Step& s : steps) {
        f.siteA.clear();
        s.act();
        QVERIFY2(f.siteA.names() == s.events,
                 qPrintable(QStringLiteral("%1: %2").arg(s.what, f.siteA.names().join(u' '))));
        QCOMPARE(look(c), QString::fromLatin1(s.look));
    }
    QVERIFY(c.hasFocus());
    QVERIFY(!probe(c).mouseOver());
}

// A press on a window that is not the active one (behind a closed dialog, on an X server
// without a window manager) moves Qt's focus without focus events, and the window turns
// active only later, if at all: the press still clicks, and the button that had the focus
// lets go of it.
void TestCommandInput::clickWhileWindowInactive_clicksAndMovesTheFocus()
{
    Form f;
    command& c = *f.a;
    f.b->setFocus(Qt::TabFocusReason);
    QCOMPARE(look(*f.b), QStringLiteral("B frame"));

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!f.window.isActiveWindow());

    move(&c, inside());
    press(&c, inside());
    release(&c, inside());
    QCOMPARE(f.siteA.names(), (QStringList{"mouseIsOver", "MouseMove", "MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
    QCOMPARE(look(c), QStringLiteral("B frame"));

    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QVERIFY(c.hasFocus());
    QCOMPARE(look(c), QStringLiteral("B frame"));
    QCOMPARE(look(*f.b), QStringLiteral("W"));
    // Focus gained is not told twice: one click, one frame, nothing stale.
    f.siteA.clear();
    click(&c, inside());
    QCOMPARE(f.siteA.names(), (QStringList{"MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
}

void TestCommandInput::blueFrame_restsBlueAfterFocusLeft()
{
    Form f;
    command& c = *f.a;
    c.set蓝色框(1);
    c.setFocus(Qt::TabFocusReason);
    QCOMPARE(look(c), QStringLiteral("B frame"));
    f.b->setFocus(Qt::TabFocusReason);
    QCOMPARE(look(c), QStringLiteral("B"));
    QCOMPARE(look(*f.b), QStringLiteral("B frame"));
    move(&c, inside());
    QCOMPARE(look(c), QStringLiteral("Y"));
    move(&c, outsideOf(c));
    QCOMPARE(look(c), QStringLiteral("B"));
    QCOMPARE(f.siteA.names(), (QStringList{"mouseIsOver", "MouseMove", "MouseGoOut"}));
}

void TestCommandInput::dotFrameChoice_neverShowsFrame()
{
    Form f;
    command& c = *f.a;
    c.set虚线框(1);
    c.setFocus(Qt::TabFocusReason);
    QCOMPARE(look(c), QStringLiteral("B"));
    move(&c, inside());
    click(&c, inside());
    QCOMPARE(look(c), QStringLiteral("B"));
    sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    // Reading 蓝色框 in the focus-loss steps rests the face white, pointer or not.
    QCOMPARE(look(c), QStringLiteral("W"));
    QVERIFY(!probe(c).focusFrameVisible());
}

void TestCommandInput::leavingWithButtonHeld_clicksOnce()
{
    Form f;
    command& c = *f.a;
    QList<QList<fw::Value>> ups;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>& args) {
        if (id == lumisk::dispid::MouseUp)
            ups << args;
    };
    move(&c, inside());
    press(&c, inside());
    QCOMPARE(look(c), QStringLiteral("P frame shifted"));
    f.siteA.clear();
    move(&c, outsideOf(c));
    QCOMPARE(f.siteA.names(), (QStringList{"Click", "MouseUp(1,0)", "MouseGoOut"}));
    QCOMPARE(ups.last(),
             (QList<fw::Value>{fw::Value(qint16(1)), fw::Value(qint16(0)), fw::Value(0.0f), fw::Value(0.0f)}));
    QCOMPARE(look(c), QStringLiteral("B frame"));
    // Further moves out there and the real release belong to nobody.
    f.siteA.clear();
    move(&c, outsideOf(c) + QPoint(5, 5));
    move(&c, inside(3));
    QCOMPARE(f.siteA.names(), (QStringList{"mouseIsOver", "MouseMove"}));
    release(&c, inside(3));
    QCOMPARE(f.siteA.names(), (QStringList{"mouseIsOver", "MouseMove"}));
    QCOMPARE(look(c), QStringLiteral("Y frame"));
}

void TestCommandInput::space_pressesAndClicks()
{
    Form f;
    command& c = *f.a;
    c.setFocus(Qt::TabFocusReason);
    QString lookInClick;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == lumisk::dispid::Click)
            lookInClick = look(c);
    };
    struct Step {
        QEvent::Type type;
        const char* events;
        const char* look;
    };
    const Step steps[] = {
        {QEvent::KeyPress, "KeyDown(32) KeyPress(32)", "P frame"},
        {QEvent::KeyRelease, "KeyUp(32) Click", "B frame"},
    };
    for (const Step& s : steps) {
        f.siteA.clear();
        sendKey(&c, s.type, Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(f.siteA.names().join(u' '), QString::fromLatin1(s.events));
        QCOMPARE(look(c), QString::fromLatin1(s.look));
    }
    QCOMPARE(lookInClick, QStringLiteral("W"));
    // Enter, main or keypad, presses too; the content never moves for a key.
    f.siteA.clear();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&c, &down);
    QCOMPARE(look(c), QStringLiteral("P frame"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&c, &up);
    QCOMPARE(f.siteA.names().join(u' '), QStringLiteral("KeyDown(13) KeyPress(13) KeyUp(13) Click"));
}

void TestCommandInput::keyDownHandler_canCancelThePress()
{
    Form f;
    command& c = *f.a;
    c.setFocus(Qt::TabFocusReason);
    f.siteA.handler = [&](qint32 id, QList<fw::Value>& args) {
        if (id == lumisk::dispid::KeyDown)
            args[0] = fw::Value(qint16(0));
    };
    sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    QCOMPARE(look(c), QStringLiteral("B frame"));
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    QCOMPARE(f.siteA.names().join(u' '), QStringLiteral("KeyDown(32) KeyPress(32) KeyUp(32)"));

    // And the other way round: a handler that turns a letter into Enter presses.
    f.siteA.clear();
    f.siteA.handler = [&](qint32 id, QList<fw::Value>& args) {
        if (id == lumisk::dispid::KeyDown || id == lumisk::dispid::KeyUp)
            args[0] = fw::Value(qint16(13));
    };
    sendKey(&c, QEvent::KeyPress, Qt::Key_Q, QStringLiteral("q"));
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Q, QStringLiteral("q"));
    QCOMPARE(f.siteA.names().join(u' '), QStringLiteral("KeyDown(81) KeyPress(113) KeyUp(81) Click"));
}

void TestCommandInput::heldSpace_repeatsButClicksOnce()
{
    Form f;
    command& c = *f.a;
    c.setFocus(Qt::TabFocusReason);
    sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    for (int i = 0; i < 3; ++i) {
        sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "), true);
        sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "), true);
    }
    QCOMPARE(look(c), QStringLiteral("P frame"));
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    QCOMPARE(f.siteA.names().count(QStringLiteral("Click")), 1);
    QCOMPARE(f.siteA.names().count(QStringLiteral("KeyUp(32)")), 1);
    QCOMPARE(f.siteA.names().count(QStringLiteral("KeyDown(32)")), 4);
}

void TestCommandInput::otherKeys_reachTheContainer()
{
    QDialog dialog;
    TestSite site;
    auto* c = new command(&dialog);
    c->setSite(&site);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    c->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c, Qt::Key_Space);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(c, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible()); // the dialog's own Escape still works
    QCOMPARE(site.names().join(u' '),
             QStringLiteral("KeyDown(32) KeyPress(32) KeyUp(32) Click KeyDown(27) KeyPress(27) KeyUp(27)"));
}

void TestCommandInput::keyCodes_followWindows_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("shift");
    QTest::newRow("A") << int(Qt::Key_A) << 0 << 65 << 0;
    QTest::newRow("shift Z") << int(Qt::Key_Z) << int(Qt::ShiftModifier) << 90 << 1;
    QTest::newRow("ctrl 5") << int(Qt::Key_5) << int(Qt::ControlModifier) << 53 << 2;
    QTest::newRow("alt F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << 115 << 4;
    QTest::newRow("keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 103 << 0;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << 27 << 0;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << 37 << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier | Qt::ControlModifier) << 46 << 3;
}

void TestCommandInput::keyCodes_followWindows()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, keyCode);
    QFETCH(int, shift);
    Form f;
    command& c = *f.a;
    short gotCode = -1;
    short gotShift = -1;
    connect(&c, &command::KeyDown, this, [&](short& code, short& sh) {
        gotCode = code;
        gotShift = sh;
    });
    QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(&c, &e);
    QCOMPARE(int(gotCode), keyCode);
    QCOMPARE(int(gotShift), shift);
    QCOMPARE(f.siteA.events.first().args, (QList<fw::Value>{fw::Value(qint16(keyCode)), fw::Value(qint16(shift))}));
}

void TestCommandInput::clickHandler_disablingTheControl()
{
    Form f;
    command& c = *f.a;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == lumisk::dispid::Click)
            c.setEnabledProperty(false);
    };
    move(&c, inside());
    click(&c, inside());
    QCOMPARE(f.siteA.names(), (QStringList{"mouseIsOver", "MouseMove", "MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
    QCOMPARE(look(c), QStringLiteral("-"));
    QVERIFY(!probe(c).pressed());
    QCOMPARE(c.grab().toImage().pixelColor(70, 0), QColor(201, 199, 186));
    // The same with the keyboard: no blue face and no frame come back after Click.
    c.setEnabledProperty(true);
    c.setFocus(Qt::TabFocusReason);
    sendKey(&c, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"));
    QCOMPARE(look(c), QStringLiteral("-"));
    QVERIFY(!c.enabledProperty());
}

void TestCommandInput::disabled_raisesNothing_data()
{
    QTest::addColumn<bool>("inClick");
    QTest::addColumn<QString>("input");
    for (bool inClick : {false, true}) {
        for (const char* input : {"press", "release", "move", "key", "caption"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(inClick ? "in Click" : "before", input)))
                << inClick << QString::fromLatin1(input);
    }
}

// Whatever reaches the overlay, the caption label or the control itself.
void TestCommandInput::disabled_raisesNothing()
{
    QFETCH(bool, inClick);
    QFETCH(QString, input);
    Form f;
    command& c = *f.a;
    if (inClick) {
        f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
            if (id == lumisk::dispid::Click)
                c.setEnabledProperty(false);
        };
        move(&c, inside());
        click(&c, inside());
        QVERIFY(!c.enabledProperty());
        f.siteA.handler = nullptr;
    } else {
        c.setEnabledProperty(false);
    }
    f.siteA.clear();

    QWidget* label = probe(c).captionLabel();
    if (input == QLatin1String("press")) {
        move(&c, inside());
        press(&c, inside());
    } else if (input == QLatin1String("release")) {
        move(&c, inside(3));
        press(&c, inside(3));
        release(&c, inside(3));
    } else if (input == QLatin1String("move")) {
        move(&c, inside(7));
        move(&c, inside(9));
        move(&c, outsideOf(c));
    } else if (input == QLatin1String("key")) {
        c.setFocus(Qt::TabFocusReason);
        sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
        sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    } else {
        move(label, QPoint(2, 2));
        click(label, QPoint(2, 2));
        QTest::mouseDClick(windowOf(label), Qt::LeftButton, {}, at(label, QPoint(2, 2)));
    }
    QCOMPARE(f.siteA.names(), QStringList{});
    QCOMPARE(look(c), QStringLiteral("-"));
    QCOMPARE(c.grab().toImage().pixelColor(70, 0), QColor(201, 199, 186));
    QVERIFY(!probe(c).pressed());

    // A press held over the disabled control leaves nothing behind for its enabling.
    c.setEnabledProperty(true);
    QVERIFY(!probe(c).pressed());
    QVERIFY(!probe(c).contentShifted());
    release(&c, inside(3));
    QVERIFY(!f.siteA.names().contains(QStringLiteral("Click")));
}

void TestCommandInput::clickHandler_movingTheFocus()
{
    Form f;
    command& c = *f.a;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == lumisk::dispid::Click)
            f.b->setFocus(Qt::OtherFocusReason);
    };
    move(&c, inside());
    click(&c, inside());
    // Neither the blue face nor the frame of a focused control stays on an unfocused one.
    QCOMPARE(look(c), QStringLiteral("W"));
    QCOMPARE(look(*f.b), QStringLiteral("B frame"));
    c.setFocus(Qt::TabFocusReason);
    sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    QVERIFY(!probe(c).hasFocusFlag());
    QVERIFY(!probe(c).focusFrameVisible());
}

// A handler that runs an event loop (a start button whose job runs inside Click) gets the
// input of that loop: a second click of the same control is a Click of its own, a move out
// is no second release, and the state is whole again when both handlers have returned.
void TestCommandInput::clickHandler_pumpingInput_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("events");
    QTest::newRow("click in click") << "click"
                                    << "click"
                                    << "MouseDown(1,0) Click MouseMove MouseDown(1,0) Click MouseUp(1,0) MouseUp(1,0)";
    QTest::newRow("space in space")
        << "space"
        << "space"
        << "KeyDown(32) KeyPress(32) KeyUp(32) Click KeyDown(32) KeyPress(32) KeyUp(32) Click";
    QTest::newRow("click in space")
        << "space"
        << "click"
        << "KeyDown(32) KeyPress(32) KeyUp(32) Click MouseMove MouseDown(1,0) Click MouseUp(1,0)";
    QTest::newRow("space in click") << "click"
                                    << "space"
                                    << "MouseDown(1,0) Click KeyDown(32) KeyPress(32) KeyUp(32) Click MouseUp(1,0)";
    QTest::newRow("move out in click") << "click"
                                       << "leave"
                                       << "MouseDown(1,0) Click MouseGoOut MouseUp(1,0)";
}

void TestCommandInput::clickHandler_pumpingInput()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, events);
    Form f;
    command& c = *f.a;
    const QRectF home = probe(c).captionLayoutRect();
    // The second click well away from the first, or it would be a double-click.
    auto act = [&](const QString& what, int dx) {
        if (what == QLatin1String("click")) {
            press(&c, inside(dx));
            release(&c, inside(dx));
        } else if (what == QLatin1String("space")) {
            sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
            sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
        } else {
            move(&c, outsideOf(c));
        }
    };
    int clicks = 0;
    bool secondDone = false;
    QString lookOfSecondPress;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == lumisk::dispid::MouseDown && clicks == 1)
            lookOfSecondPress = look(c);
        if (id != lumisk::dispid::Click || ++clicks > 1)
            return;
        QTimer::singleShot(0, &c, [&] {
            act(second, 40);
            secondDone = true;
        });
        QDeadlineTimer deadline(5000);
        while (!secondDone && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    c.setFocus(Qt::TabFocusReason);
    move(&c, inside());
    f.siteA.clear();
    act(first, 0);
    QVERIFY(secondDone);
    QCOMPARE(f.siteA.names().join(u' '), events);
    if (first == QLatin1String("click") && second == QLatin1String("click"))
        QCOMPARE(lookOfSecondPress, QStringLiteral("P shifted"));
    QVERIFY(!probe(c).pressed());
    QCOMPARE(probe(c).captionRect(), home);
    // Focused, at rest: a face without the pressed interior, the frame, no offset.
    QVERIFY2(QRegularExpression(QStringLiteral("^[BYW] frame$")).match(look(c)).hasMatch(), qPrintable(look(c)));
    // And the next click is an ordinary one.
    f.siteA.handler = nullptr;
    f.siteA.clear();
    move(&c, inside(2));
    click(&c, inside(2));
    QCOMPARE(f.siteA.names().mid(f.siteA.names().indexOf(QStringLiteral("MouseDown(1,0)"))),
             (QStringList{"MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
    QCOMPARE(look(c), QStringLiteral("B frame"));
}

// A picker: Click opens a modal dialog. Once it has closed, no window may be active again
// (no window manager hands the activation back), and the focus then moves without focus
// events; still only one control shows the focus at a time.
void TestCommandInput::modalDialogFromClick_leavesOneFocusFrame()
{
    Form f;
    auto picker = [&](qint32 id, QList<fw::Value>&) {
        if (id != lumisk::dispid::Click)
            return;
        QDialog dialog(&f.window);
        dialog.setModal(true);
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();
    };
    f.siteA.handler = picker;
    f.siteB.handler = picker;
    auto frames = [&] {
        return QStringLiteral("%1%2")
            .arg(probe(*f.a).focusFrameVisible() ? "a" : "")
            .arg(probe(*f.b).focusFrameVisible() ? "b" : "");
    };
    for (command* c : {f.a, f.b, f.a}) {
        move(c, inside());
        click(c, inside());
        QCOMPARE(frames(), c == f.a ? QStringLiteral("a") : QStringLiteral("b"));
        QCOMPARE(look(*c), QStringLiteral("B frame"));
    }
    QCOMPARE(f.siteA.names().count(QStringLiteral("Click")), 2);
    QCOMPARE(f.siteB.names().count(QStringLiteral("Click")), 1);
    QCOMPARE(look(*f.b), QStringLiteral("W"));
}

// A release the control takes while it has no focus (a host that gives it none) clicks
// nothing, but it does end the press: the next press moves the content again.
void TestCommandInput::releaseWhileUnfocused_endsThePress()
{
    Form f;
    command& c = *f.a;
    c.setFocusPolicy(Qt::NoFocus);
    move(&c, inside());
    for (int i = 0; i < 2; ++i) {
        press(&c, inside());
        QVERIFY2(probe(c).contentShifted(), i ? "second press" : "first press");
        release(&c, inside());
        QVERIFY(!probe(c).pressed());
        QVERIFY(!probe(c).contentShifted());
    }
    QVERIFY(!f.siteA.names().contains(QStringLiteral("Click")));
}

void TestCommandInput::throwingHandler_isContained()
{
    Form f;
    command& c = *f.a;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>& args) {
        if (id == lumisk::dispid::KeyDown)
            args[0] = fw::Value("not a key code");
        if (id == lumisk::dispid::Click)
            throw fw::Error(fw::ErrorCode::General, QStringLiteral("host failure"));
    };
    move(&c, inside());
    click(&c, inside());
    QCOMPARE(f.siteA.names().mid(2), (QStringList{"MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
    QCOMPARE(look(c), QStringLiteral("B frame"));
    // A KeyCode the handler made unreadable counts as no key: Space does not press.
    sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    QVERIFY(!probe(c).pressed());
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
}

void TestCommandInput::handlers_deletingTheControl_data()
{
    QTest::addColumn<int>("event");
    QTest::newRow("MouseDown") << lumisk::dispid::MouseDown;
    QTest::newRow("Click") << lumisk::dispid::Click;
    QTest::newRow("MouseUp") << lumisk::dispid::MouseUp;
    QTest::newRow("mouseIsOver") << lumisk::dispid::mouseIsOver;
    QTest::newRow("MouseMove") << lumisk::dispid::MouseMove;
    QTest::newRow("MouseGoOut") << lumisk::dispid::MouseGoOut;
    QTest::newRow("KeyDown") << lumisk::dispid::KeyDown;
    QTest::newRow("KeyUp") << lumisk::dispid::KeyUp;
}

void TestCommandInput::handlers_deletingTheControl()
{
    QFETCH(int, event);
    Form f;
    QPointer<command> c = f.a;
    c->setFocus(Qt::TabFocusReason);
    f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == event && c)
            delete c.data();
    };
    const QPoint in = c->mapTo(&f.window, inside());
    QWidget* window = &f.window;
    const QPoint out(300, 110);
    // Driven through the window, as a person would: the control may vanish at any step.
    move(&f.window, in);
    if (c)
        press(&f.window, in);
    if (c)
        release(&f.window, in);
    if (c)
        move(&f.window, out);
    if (c)
        sendKey(c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    if (c)
        sendKey(c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    QVERIFY(c.isNull());
    move(window, in); // the window lives on
}

void TestCommandInput::pressOnCaption_clicksWithLabelCoordinates()
{
    Form f;
    command& c = *f.a;
    QLabel* label = probe(c).captionLabel();
    QList<fw::Value> down;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>& args) {
        if (id == lumisk::dispid::MouseDown)
            down = args;
    };
    const QPoint onText = label->geometry().center();
    const QPoint inLabel = onText - label->pos();
    move(&c, onText);
    press(&c, onText);
    QCOMPARE(down.value(2).toSingle(), float(inLabel.x() * 15));
    QCOMPARE(down.value(3).toSingle(), float(inLabel.y() * 15));
    release(&c, onText);
    QCOMPARE(f.siteA.names(), (QStringList{"mouseIsOver", "MouseMove", "MouseDown(1,0)", "Click", "MouseUp(1,0)"}));
    QCOMPARE(look(c), QStringLiteral("B frame"));
}

void TestCommandInput::keyboardFocus_bluesAndFrames()
{
    Form f;
    f.a->setFocus(Qt::TabFocusReason);
    QCOMPARE(look(*f.a), QStringLiteral("B frame"));
    QTest::keyClick(&f.window, Qt::Key_Tab);
    QVERIFY(f.b->hasFocus());
    QCOMPARE(look(*f.a), QStringLiteral("W"));
    QCOMPARE(look(*f.b), QStringLiteral("B frame"));
    QVERIFY(f.siteA.names().isEmpty()); // focus changes raise nothing

    // Enabled again while it has the focus (a window's idle switch run twice), the focused
    // control stays blue; the unfocused one rests white.
    for (command* c : {f.a, f.b})
        c->setEnabledProperty(true);
    QCOMPARE(look(*f.b), QStringLiteral("B frame"));
    QCOMPARE(look(*f.a), QStringLiteral("W"));
}

void TestCommandInput::contentOffset_neverStaysOrDrifts()
{
    Form f;
    command& c = *f.a;
    const QRectF home = probe(c).captionLayoutRect();
    // Focus lost in the middle of a mouse press.
    move(&c, inside());
    press(&c, inside());
    QCOMPARE(probe(c).captionRect(), home.translated(20, 20));
    // A relayout during the press keeps the offset.
    c.setCaption(QStringLiteral("复制"));
    QCOMPARE(probe(c).captionRect(), home.translated(20, 20));
    f.b->setFocus(Qt::TabFocusReason);
    QCOMPARE(probe(c).captionRect(), home);
    release(&c, inside());
    QCOMPARE(probe(c).captionRect(), home);

    // Space held, then a mouse press and release.
    c.setFocus(Qt::TabFocusReason);
    sendKey(&c, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    click(&c, inside());
    sendKey(&c, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    QCOMPARE(probe(c).captionRect(), home);
    QCOMPARE(probe(c).captionLabel()->pos(), QPoint(int(std::lround(home.x() / 15)), int(std::lround(home.y() / 15))));

    // Disabled from MouseDown: the release never comes, the content goes back anyway.
    f.siteA.handler = [&](qint32 id, QList<fw::Value>&) {
        if (id == lumisk::dispid::MouseDown)
            c.setEnabledProperty(false);
    };
    press(&c, inside());
    release(&c, inside());
    QCOMPARE(probe(c).captionRect(), home);
    QCOMPARE(look(c), QStringLiteral("-"));
}

void TestCommandInput::doubleClick_isTwoClicksAndADblClick()
{
    Form f;
    command& c = *f.a;
    move(&c, inside());
    f.siteA.clear();
    QTest::mouseDClick(windowOf(&c), Qt::LeftButton, {}, at(&c, inside()));
    QStringList names = f.siteA.names();
    QCOMPARE(names.count(QStringLiteral("Click")), 2);
    QCOMPARE(names.count(QStringLiteral("DblClick")), 1);
    QCOMPARE(names.count(QStringLiteral("MouseDown(1,0)")), 2);
    QCOMPARE(names.count(QStringLiteral("MouseUp(1,0)")), 2);
    QCOMPARE(names.last(), QStringLiteral("MouseUp(1,0)"));
    QCOMPARE(look(c), QStringLiteral("B frame"));
}

void TestCommandInput::otherButtons_raiseNoClick()
{
    Form f;
    command& c = *f.a;
    c.setFocus(Qt::TabFocusReason);
    move(&c, inside());
    f.siteA.clear();
    click(&c, inside(), Qt::RightButton);
    click(&c, inside(), Qt::MiddleButton);
    QCOMPARE(f.siteA.names(), (QStringList{"MouseDown(2,0)", "MouseUp(2,0)", "MouseDown(4,0)", "MouseUp(4,0)"}));
    QCOMPARE(look(c), QStringLiteral("Y frame"));
}

void TestCommandInput::mouseArguments_inTwipsAndWindowsCodes()
{
    Form f;
    command& c = *f.a;
    QList<fw::Value> moved;
    f.siteA.handler = [&](qint32 id, QList<fw::Value>& args) {
        if (id == lumisk::dispid::MouseMove)
            moved = args;
    };
    // Over the overlay, away from the caption: the control's own coordinates.
    move(&c, QPoint(3, 2));
    QCOMPARE(moved, (QList<fw::Value>{fw::Value(qint16(0)), fw::Value(qint16(0)), fw::Value(45.0f), fw::Value(30.0f)}));
    press(&c, QPoint(3, 2), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(f.siteA.names().last(), QStringLiteral("MouseDown(1,5)"));
    move(&c, QPoint(4, 2));
    QCOMPARE(moved.value(0), fw::Value(qint16(1))); // the buttons held
    release(&c, QPoint(4, 2), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(f.siteA.names().last(), QStringLiteral("MouseUp(1,2)"));
}

QTEST_MAIN(TestCommandInput)
#include "test_command_input.moc"

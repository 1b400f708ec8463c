// Lumisk::Button as a Qt program uses it (run under tests/with-xvfb.sh): what its
// Q_PROPERTYs set is what the hosted control holds, and real input through the X
// server comes out as Qt signals.

#include "Lumisk/Button.h"

#include "framework/Dispatch.h"
#include "framework/Value.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using Lumisk::Button;

namespace {

fw::Dispatch* controlOf(Button& b) { return dynamic_cast<fw::Dispatch*>(b.control()); }

fw::Value controlProperty(Button& b, const char* name) { return controlOf(b)->propertyByName(QString::fromUtf8(name)); }

bool xdotool(const QStringList& args)
{
    const bool ok = QProcess::execute(QStringLiteral("xdotool"), args) == 0;
    QTest::qWait(100);
    return ok;
}

bool pointerTo(QWidget* w, QPoint p)
{
    const QPoint g = w->mapToGlobal(p);
    return xdotool({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
}

QPixmap square(int size, QColor colour)
{
    QPixmap p(size, size);
    p.fill(colour);
    return p;
}

} // namespace

class TestLumiskButton : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void properties_areTheControls_data();
    void properties_areTheControls();
    void controlChanges_showInTheProperties();
    void pictureAndFont_reachTheControl();
    void sizeHint_followsCaptionAndLayout();
    void realInput_firesSignals();
    void slotDeletingTheButton_isSafe();
    void withoutTheControlLibrary_aPlainButton();
};

void TestLumiskButton::initTestCase()
{
    if (qEnvironmentVariableIsSet("LUMISK_TEST_ALONE"))
        return;
    Button probe;
    QVERIFY2(probe.isSkinned(), qPrintable(probe.errorString()));
}

// Each row: the Q_PROPERTY as Designer or a program writes it, and what the control's
// own member then holds.
void TestLumiskButton::properties_areTheControls_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("held"); // the control's value as text

    QTest::newRow("caption") << QByteArray("caption") << QVariant(QStringLiteral("复制")) << "Caption"
                             << "复制";
    QTest::newRow("style silver") << QByteArray("style") << QVariant::fromValue(Button::Silver) << "风格"
                                  << "2";
    QTest::newRow("style olive by name") << QByteArray("style") << QVariant(QStringLiteral("OliveGreen")) << "风格"
                                         << "1";
    QTest::newRow("layout 32 above") << QByteArray("pictureLayout") << QVariant::fromValue(Button::Icon32Above) << "图"
                                     << "2";
    QTest::newRow("layout before caption")
        << QByteArray("pictureLayout") << QVariant::fromValue(Button::PictureBeforeCaption) << "图"
        << "5";
    QTest::newRow("no focus frame") << QByteArray("focusFrame") << QVariant(false) << "虚线框"
                                    << "1";
    QTest::newRow("focus frame") << QByteArray("focusFrame") << QVariant(true) << "虚线框"
                                 << "0";
    QTest::newRow("unfocused frame") << QByteArray("unfocusedFrame") << QVariant(true) << "蓝色框"
                                     << "1";
    QTest::newRow("fore colour") << QByteArray("foreColor") << QVariant(QColor(161, 161, 146)) << "ForeColor"
                                 << "&H0092A1A1&";
    QTest::newRow("disabled") << QByteArray("enabled") << QVariant(false) << "Enabled"
                              << "False";
}

void TestLumiskButton::properties_areTheControls()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, member);
    QFETCH(QString, held);

    Button b;
    QVERIFY(b.setProperty(property.constData(), value));
    QCOMPARE(controlOf(b)->propertyByName(member).toText(), held);
    // …and reading the property gives back what was written.
    QVariant back = b.property(property.constData());
    if (value.typeId() == QMetaType::QString && back.metaType().flags().testFlag(QMetaType::IsEnumeration)) {
        const QMetaProperty p = b.metaObject()->property(b.metaObject()->indexOfProperty(property.constData()));
        QCOMPARE(QString::fromLatin1(p.enumerator().valueToKey(back.toInt())), value.toString());
    } else if (back.metaType().flags().testFlag(QMetaType::IsEnumeration)) {
        QCOMPARE(back.toInt(), value.toInt());
    } else {
        QCOMPARE(back, value);
    }
}

void TestLumiskButton::controlChanges_showInTheProperties()
{
    Button b;
    // 风格 set on the control itself (a host reaching its members) is what style says.
    controlOf(b)->setPropertyByName(QStringLiteral("风格"), fw::Value(qint32(1)));
    QCOMPARE(b.style(), Button::OliveGreen);
    controlOf(b)->setPropertyByName(QStringLiteral("Caption"), fw::Value(QStringLiteral("停止")));
    QCOMPARE(b.caption(), QStringLiteral("停止"));
    // A value outside the three skins is refused by the widget and changes nothing.
    b.setStyle(Button::Style(7));
    QCOMPARE(controlProperty(b, "风格").toInt32(), 1);
    // The colour is the palette's button text until one is set, and again after a reset.
    QCOMPARE(b.foreColor(), b.palette().color(QPalette::ButtonText));
    b.setForeColor(Qt::red);
    b.resetForeColor();
    QCOMPARE(controlProperty(b, "ForeColor").toOleColor(), 0x80000012u);
    // Enabled again after disabled: the control follows both ways.
    b.setEnabled(false);
    b.setEnabled(true);
    QCOMPARE(controlProperty(b, "Enabled").toBool(), true);
}

void TestLumiskButton::pictureAndFont_reachTheControl()
{
    Button b;
    b.setPicture(square(16, Qt::red));
    const fw::Picture held = controlProperty(b, "icon").toPicture();
    QCOMPARE(held.size(), QSize(16, 16));
    QCOMPARE(b.picture().toImage().pixelColor(8, 8), QColor(Qt::red));
    b.setPicture(QPixmap());
    QVERIFY(controlProperty(b, "icon").toPicture().isNull());
    // A multi-size icon keeps its sizes: the 16 pixel layout draws the 16 pixel image.
    QVERIFY(b.setPictureFile(QStringLiteral(COPRAVO_SOURCE_DIR "/app/ui/icons/copy.ico")));
    QCOMPARE(controlProperty(b, "icon").toPicture().format(), QByteArray("ico"));
    QVERIFY(!b.setPictureFile(QStringLiteral("/nonexistent.png")));
    QCOMPARE(controlProperty(b, "icon").toPicture().format(), QByteArray("ico"));

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(12);
    f.setBold(true);
    f.setItalic(true);
    b.setFont(f);
    const fw::Font font = controlProperty(b, "Font").toFont();
    QCOMPARE(font.name, QStringLiteral("DejaVu Sans"));
    QCOMPARE(font.size, 12.0f);
    QVERIFY(font.bold());
    QVERIFY(font.italic);
}

void TestLumiskButton::sizeHint_followsCaptionAndLayout()
{
    Button b(QStringLiteral("OK"));
    QCOMPARE(b.sizeHint().expandedTo(QSize(75, 23)), b.sizeHint());
    const QSize plain = b.sizeHint();
    b.setCaption(QStringLiteral("A caption a good deal longer than OK"));
    QVERIFY(b.sizeHint().width() > plain.width());
    b.setPictureLayout(Button::Icon32Above);
    QVERIFY(b.sizeHint().height() >= plain.height() + 32);

    // In a layout it gets what it hints, and the control fills it.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* c = new Button(QStringLiteral("复制"));
    row->addWidget(c);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(c->size(), c->sizeHint());
    QCOMPARE(c->control()->geometry(), c->rect());
}

void TestLumiskButton::realInput_firesSignals()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    QWidget window;
    window.resize(300, 120);
    auto* b = new Button(QStringLiteral("复制"), &window);
    b->setGeometry(20, 20, 150, 30);
    QSignalSpy clicked(b, &Button::clicked);
    QSignalSpy pressed(b, &Button::pressed);
    QSignalSpy released(b, &Button::released);
    QSignalSpy mousePressed(b, &Button::mousePressed);
    QSignalSpy entered(b, &Button::mouseEntered);
    QSignalSpy left(b, &Button::mouseLeft);
    QSignalSpy keyPressed(b, &Button::keyPressed);
    QSignalSpy typed(b, &Button::characterTyped);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTest::qWait(200);

    QVERIFY(pointerTo(b, QPoint(40, 12)));
    QTRY_COMPARE(entered.count(), 1);
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(released.count(), 1);
    QCOMPARE(mousePressed.count(), 1);
    QCOMPARE(mousePressed.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    QCOMPARE(mousePressed.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::NoModifier);
    QCOMPARE(mousePressed.at(0).at(2).toPointF().toPoint(), QPoint(40, 12));
    QTRY_VERIFY(b->hasFocus());

    // The keys: Space clicks, a letter arrives as its key and its character.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    QTRY_COMPARE(clicked.count(), 2);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+a")}));
    QTRY_VERIFY(!typed.isEmpty());
    QCOMPARE(typed.last().at(0).value<QChar>(), QChar(u'A'));
    bool sawA = false;
    for (const QList<QVariant>& args : keyPressed) {
        if (args.at(0).value<Qt::Key>() == Qt::Key_A)
            sawA = args.at(1).value<Qt::KeyboardModifiers>().testFlag(Qt::ShiftModifier);
    }
    QVERIFY(sawA);
    QCOMPARE(keyPressed.first().at(0).value<Qt::Key>(), Qt::Key_Space);

    QVERIFY(pointerTo(&window, QPoint(290, 110)));
    QTRY_COMPARE(left.count(), 1);

    // Disabled, a real click over the caption raises nothing at all.
    b->setEnabled(false);
    for (QSignalSpy* spy : {&clicked, &pressed, &released, &mousePressed, &entered, &left})
        spy->clear();
    QVERIFY(pointerTo(b, QPoint(40, 12)));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QVERIFY(pointerTo(&window, QPoint(290, 110)));
    QTest::qWait(300);
    for (QSignalSpy* spy : {&clicked, &pressed, &released, &mousePressed, &entered, &left})
        QCOMPARE(spy->count(), 0);
}

void TestLumiskButton::slotDeletingTheButton_isSafe()
{
    // A program that closes a dialog from its button's click deletes the button inside
    // the signal; the press and release that are still running must not touch it.
    QWidget window;
    window.resize(200, 80);
    QPointer<Button> b = new Button(QStringLiteral("Close"), &window);
    b->setGeometry(10, 10, 120, 30);
    QSignalSpy released(b.data(), &Button::released);
    connect(b.data(), &Button::clicked, &window, [&] { delete b.data(); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The control's input comes through the face above it, as a pointer's would.
    QWidget* face = window.childAt(b->geometry().topLeft() + QPoint(30, 12));
    QVERIFY(face);
    const QPoint at = face->mapFrom(&window, b->geometry().topLeft() + QPoint(30, 12));
    QTest::mousePress(face, Qt::LeftButton, {}, at);
    QTest::mouseRelease(face, Qt::LeftButton, {}, at);
    QTRY_VERIFY(b.isNull());
}

// A program whose copy of the control library is missing still gets buttons that
// work: plain ones, with the reason on record. Run in a copy of this test beside
// its two libraries only, where no control library can be found.
void TestLumiskButton::withoutTheControlLibrary_aPlainButton()
{
    if (!qEnvironmentVariableIsSet("LUMISK_TEST_ALONE")) {
        QTemporaryDir alone;
        QVERIFY(alone.isValid());
        const QString bin = QCoreApplication::applicationDirPath();
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        for (const QString& file :
             {self, QStringLiteral("libLumiskWidgets.so.1"), QStringLiteral("libcopravo-framework.so.1")})
            QVERIFY2(QFile::copy(QFileInfo(bin + QLatin1Char('/') + file).canonicalFilePath(), alone.filePath(file)),
                     qPrintable(file));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMISK_TEST_ALONE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(alone.filePath(self), {QStringLiteral("withoutTheControlLibrary_aPlainButton")});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
        return;
    }

    QWidget window;
    auto* b = new Button(QStringLiteral("Copy"), &window);
    b->setGeometry(10, 10, 120, 30);
    QVERIFY(!b->isSkinned());
    QVERIFY(!b->control());
    QVERIFY2(b->errorString().contains(QStringLiteral("Facetra.command")), qPrintable(b->errorString()));
    // The properties keep what they were given.
    b->setStyle(Button::Silver);
    b->setFocusFrame(false);
    QCOMPARE(b->style(), Button::Silver);
    QVERIFY(!b->hasFocusFrame());
    QCOMPARE(b->caption(), QStringLiteral("Copy"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy clicked(b, &Button::clicked);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 12));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Space);
    QCOMPARE(clicked.count(), 2);
    // Pressed inside, let go outside: no click, as with any push button.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 12));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(300, 12));
    QCOMPARE(clicked.count(), 2);
    // Its caption is drawn.
    const QImage face = b->grab().toImage();
    QSet<QRgb> colours;
    for (int x = 10; x < face.width() - 10; ++x)
        colours.insert(face.pixel(x, face.height() / 2));
    QVERIFY(colours.size() > 1);
}

QTEST_MAIN(TestLumiskButton)
#include "test_button.moc"

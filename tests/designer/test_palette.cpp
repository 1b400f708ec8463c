// The control palette through a real pointer: xdotool moves and clicks the X server's own
// pointer, so the designer sees what a person's mouse would send. Runs under Xvfb.
#include "designer/DesignSurface.h"
#include "designer/DesignerWindow.h"
#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/Services.h"

#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Keeps messages in a list and answers the other requests with false, so no modal box can take the
// pointer or the keyboard away from the window under test.
class RecordingServices : public fw::Services {
public:
    void messageBox(QWidget*, const QString& text, fw::MessageIcon, const QString&) override { messages << text; }
    bool openFileBox(QWidget*, const QString&, QString*) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
    QStringList messages;
};

// Runs xdotool with these arguments, then lets the designer handle what it sent.
bool xdotool(const QStringList& args)
{
    // Waits for xdotool to finish. A program that cannot start or that crashes gives a negative
    // code, so comparing with 0 covers those cases too.
    const int rc = QProcess::execute(QStringLiteral("xdotool"), args);
    // The events arrive through the X server after xdotool has ended, and qWait() runs the event
    // loop so that they are handled before the caller checks anything.
    QTest::qWait(150);
    return rc == 0;
}

// Returns the start of an xdotool command line. Callers append a click or a button press, which
// xdotool then carries out in the same run, after the move.
QStringList at(const QPoint& global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

} // namespace

class TestPalette : public QObject {
    Q_OBJECT

private slots:
    void placesMovesNothingElseAndDeletes()
    {
        // The pointer has to be the X server's, so any other platform plugin, or none named, skips
        // the test.
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
            QSKIP("needs a real X server (tests/with-xvfb.sh)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        RecordingServices services;
        fw::Services::setCurrent(&services);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("frmEmpty.frm"));
        // The comment line and the uneven spacing are there to be preserved: the save at the end
        // must begin with exactly these bytes.
        const QByteArray original = "CopravoForm 1\n# a form to place controls on\nbegin form frmEmpty\n"
                                    "    ClientWidth     Long    6000\n    ClientHeight    Long    3000\nend\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(original);
        }
        designer::DesignerWindow window;
        QVERIFY(window.openForm(path));
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Delete and ctrl+s are sent as real keys later, and they go to whichever window has the
        // focus.
        window.activateWindow();
        QTest::qWait(200);

        // One entry per class, with its toolbox bitmap and its name.
        QListWidget* palette = window.palette();
        QCOMPARE(palette->count(), 1);
        QListWidgetItem* entry = palette->item(0);
        QCOMPARE(entry->text(), QStringLiteral("command"));
        QVERIFY(!entry->icon().isNull());

        designer::DesignSurface* surface = window.surface();
        const auto onSurface = [&](int x, int y) { return surface->mapToGlobal(QPoint(x, y)); };
        // Draws one control as a person would: click the palette entry, press at one corner, drag
        // through the middle, release at the other. The button stays down between separate xdotool
        // runs.
        const auto place = [&](const QRect& r) {
            const QPoint entryAt = palette->viewport()->mapToGlobal(palette->visualItemRect(entry).center());
            QVERIFY(xdotool(at(entryAt) << QStringLiteral("click") << QStringLiteral("1")));
            QVERIFY(surface->isPlacing());
            QVERIFY(xdotool(at(onSurface(r.left(), r.top())) << QStringLiteral("mousedown") << QStringLiteral("1")));
            QVERIFY(xdotool(at(onSurface(r.center().x(), r.center().y()))));
            // QRect::right() is x + width - 1, so it is not used here. For QRect(20, 30, 100, 40)
            // the release is at (120, 70), which gives the full 100 by 40.
            QVERIFY(xdotool(at(onSurface(r.x() + r.width(), r.y() + r.height()))
                            << QStringLiteral("mouseup") << QStringLiteral("1")));
            QVERIFY(!surface->isPlacing());
        };
        place(QRect(20, 30, 100, 40));
        place(QRect(150, 30, 80, 60));

        fw::Form* form = surface->form();
        QCOMPARE(form->items().size(), 2);
        QCOMPARE(form->items()[0].name, QStringLiteral("command1"));
        QCOMPARE(form->items()[1].name, QStringLiteral("command2"));
        fw::Control* second = form->control(QStringLiteral("command2"));
        QVERIFY(second);
        QCOMPARE(second->geometry(), QRect(150, 30, 80, 60));
        // 80 pixels at 15 twips each.
        QCOMPARE(second->twipsWidth(), 1200);
        // The control just drawn is selected, and the first one no longer is.
        QCOMPARE(surface->selection(), QList<int>({1}));
        QVERIFY(window.isModified());

        // Click the first to select it, Delete removes it; the second keeps its name.
        QVERIFY(xdotool(at(onSurface(60, 50)) << QStringLiteral("click") << QStringLiteral("1")));
        QCOMPARE(surface->selection(), QList<int>({0}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
        // Asked for again after the deletion instead of relying on the earlier pointer.
        form = surface->form();
        QCOMPARE(form->items().size(), 1);
        QCOMPARE(form->items()[0].name, QStringLiteral("command2"));

        // Save writes it after what was there, with its defaults.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QVERIFY(!window.isModified());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // The new block is appended, so everything that was in the file, comment included, still
        // stands in front of it.
        QVERIFY2(saved.startsWith(original), saved.constData());
        const fw::FormData data = fw::FormFile::parse(saved, dir.path());
        QCOMPARE(data.items.size(), 1);
        QCOMPARE(data.items[0].name, QStringLiteral("command2"));
        QCOMPARE(data.items[0].kind, QStringLiteral("Facetra.command"));
        // The pixel rectangle (150, 30, 80, 60) times 15.
        QCOMPARE(data.items[0].rect, QRect(2250, 450, 1200, 900));
        QVERIFY(services.messages.isEmpty());
        // The recorder is local to this function, so it must not stay installed once the function
        // ends.
        fw::Services::setCurrent(nullptr);
    }
};

QTEST_MAIN(TestPalette)
#include "test_palette.moc"

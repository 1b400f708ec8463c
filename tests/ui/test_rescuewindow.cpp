// The thorough rescue from the window: the question after a plain copy that wrote blank
// data, the rescue window, stop and continue, the end text, and maps that cannot be used,
// with the desktop's dialogs replaced and a private config folder for every test.

#include "frmCopy.h"

#include "FakeSystem.h"
#include "MapPicture.h"
#include "RescueMap.h"
#include "RescueWindow.h"
#include "StatusText.h"

#include "framework/Server.h"
#include "framework/Services.h"

#include <Lumisk/Button.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace copravo;
using copravo::test::PassThroughSystem;

namespace {

class FakeServices : public fw::Services {
public:
    QStringList messages;
    QStringList questions;
    bool answer = true;

    void messageBox(QWidget*, const QString& text, fw::MessageIcon, const QString&) override { messages.append(text); }
    bool questionBox(QWidget*, const QString& text, const QString& title) override
    {
        questions.append(title + ": " + text);
        return answer;
    }
    bool openFileBox(QWidget*, const QString&, QString*) override { return false; }
    bool openUrl(const QUrl&) override { return true; }
};

QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 13 + i / 4096) & 0xFF);
    return data;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

// A map's areas and current position, without the comment lines that name the program.
QByteArray mapBody(const QString& path)
{
    QByteArray body;
    for (const QByteArray& line : readFile(path).split('\n'))
        if (!line.startsWith('#'))
            body += line + '\n';
    return body;
}

// The FUSE damaged medium of the tests, mounted for the life of the object.
class Medium {
public:
    QString image;
    QString log;
    QString skipReason;

    Medium(const QString& folder, const QByteArray& data, const QStringList& options) : m_mount(folder + "/medium")
    {
        const QString badfs = QStringLiteral(COPRAVO_BADFS);
        if (badfs.isEmpty()) {
            skipReason = "the FUSE fixture was not built (libfuse3 missing)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason = "/dev/fuse cannot be used here";
            return;
        }
        writeFile(folder + "/backing.bin", data);
        QDir().mkpath(m_mount);
        log = folder + "/reads.log";
        m_fs.start(badfs,
                   QStringList{"--backing", folder + "/backing.bin", "--log", log} + options + QStringList{m_mount});
        m_fs.waitForStarted();
        image = m_mount + "/image";
        for (int i = 0; i < 100 && !QFileInfo::exists(image) && m_fs.state() == QProcess::Running; ++i)
            QTest::qWait(50);
        if (!QFileInfo::exists(image))
            skipReason = "cannot mount the FUSE fixture: " + QString::fromLocal8Bit(m_fs.readAllStandardError());
    }
    ~Medium()
    {
        if (m_fs.state() == QProcess::NotRunning)
            return;
        QProcess::execute("fusermount3", {"-u", m_mount});
        if (!m_fs.waitForFinished(5000)) {
            m_fs.kill();
            m_fs.waitForFinished();
        }
    }

private:
    QString m_mount;
    QProcess m_fs;
};

// The system's calls, with the map's folder refusing new files as a read-only folder does
// (the tests may run as root, for whom a folder's mode refuses nothing).
class ReadOnlyMapFolder : public PassThroughSystem {
public:
    IoResult CheckFolder(const QByteArray&) override { return {0, EACCES}; }
    IoResult ReplaceFileFrom(const QByteArray&, const ContentWriter&) override { return {0, EACCES}; }
};

} // namespace

class TestRescueWindow : public QObject {
    Q_OBJECT

    FakeServices services;
    std::optional<QTemporaryDir> config;
    std::optional<QTemporaryDir> files;
    std::unique_ptr<frmCopy> window;

    QString file(const QString& name) const { return files->filePath(name); }

    void start(const QString& source, const QString& destination)
    {
        window = std::make_unique<frmCopy>();
        window->loadForm();
        window->setText("textFrom", source);
        window->setText("textTo", destination);
    }
    bool finished()
    {
        return QTest::qWaitFor([&] { return !window->jobActive(); }, 60000);
    }
    void copy()
    {
        window->cmdCopy_Click();
        QVERIFY(finished());
    }
    QString line(const QString& role) const
    {
        QLabel* l = window->rescueWindow() ? window->rescueWindow()->label(role) : nullptr;
        return l ? l->text() : QString("(none)");
    }
    static int run(const QStringList& args, QString* out = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(COPRAVO_CLI), args);
        p.waitForFinished(60000);
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        fw::installFontSubstitutions();
        fw::ObjectFactory::addServerLibrary("Lumisk");
        fw::Services::setCurrent(&services);
    }
    void cleanupTestCase() { fw::Services::setCurrent(nullptr); }
    void init()
    {
        services = FakeServices();
        config.emplace();
        files.emplace();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    }
    void cleanup() { window.reset(); }

    // A plain copy of the FUSE medium bridges two damaged places; Yes to the question runs the
    // rescue with scraping, in its own window, modal while it runs. It reads, writes and saves
    // exactly what copravo-cli --map does after the same plain copy, and ddrescuelog reads
    // the map it leaves.
    void rescueAfterAPlainCopyMatchesTheCommandLine()
    {
        const QByteArray data = pattern(256 * 1024 + 300);
        Medium medium(files->path(), data, {"--bad", "70000-70600", "--bad", "200000-200001"});
        if (!medium.skipReason.isEmpty())
            QSKIP(qPrintable(medium.skipReason));
        const QString dest = file("w.bin");
        start(medium.image, dest);
        bool modalWhileRunning = false;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            if (RescueWindow* r = window->rescueWindow(); r && r->isVisible() && r->running())
                modalWhileRunning = r->windowModality() == Qt::WindowModal && r->stopButton()->isEnabled();
        });
        copy();
        QCOMPARE(services.questions.size(), 1);
        QVERIFY2(services.questions[0].startsWith("Copravo: ") && services.questions[0].contains(" 16384 bytes "),
                 qPrintable(services.questions[0]));
        QVERIFY2(services.messages.isEmpty(), qPrintable(services.messages.join('\n')));
        QVERIFY(modalWhileRunning);
        RescueWindow* rescue = window->rescueWindow();
        QVERIFY(rescue && rescue->isVisible() && !rescue->running());
        QCOMPARE(rescue->windowModality(), Qt::NonModal);
        QCOMPARE(window->lastRescue().result, RescueResult::Incomplete);
        QVERIFY(enabled("cmdCopy"));
        QCOMPARE(window->windowTitle(), QString("Copravo V1.0"));

        // Only the sectors that fail in the kernel are left, and said to be bad.
        const RescueMap map = RescueMap::parse(readFile(dest + ".map"));
        const qint64 bad = map.bytes(AreaStatus::BadSector);
        QVERIFY2(bad >= 601 && bad <= 3 * 512, qPrintable(QString::number(bad)));
        QCOMPARE(map.bytes(AreaStatus::Rescued), data.size() - bad);
        QCOMPARE(line("end"), RescueWindow::endText(window->lastRescue()));
        QVERIFY2(line("end").startsWith(QString("%1 bytes").arg(bad)) && !line("end").contains("复制"),
                 qPrintable(line("end")));
        QCOMPARE(line("bad"), QString("%1 bytes (%2) in 2 areas").arg(bad).arg(ShortByteSize(bad)));
        QByteArray expected = data;
        for (const MapArea& a : map.areas())
            if (a.status != AreaStatus::Rescued)
                expected.replace(a.pos, a.size, QByteArray(a.size, char(0xFF)));
        QCOMPARE(readFile(dest), expected);
        const QByteArray windowReads = readFile(medium.log);

        // The same from a terminal, on a fresh copy.
        const QString cliDest = file("c.bin");
        QCOMPARE(run({medium.image, cliDest}), 2); // blank data written
        QString out;
        run({"--help"}, &out);
        QStringList args{"--map", cliDest + ".map", "--scrape"};
        // Where the option is not known, every existing destination counts as a plain copy.
        if (out.contains("--from-copy"))
            args << "--from-copy";
        QCOMPARE(run(args + QStringList{medium.image, cliDest}, &out), 2);
        QCOMPARE(readFile(cliDest), readFile(dest));
        QCOMPARE(mapBody(cliDest + ".map"), mapBody(dest + ".map"));
        QCOMPARE(readFile(medium.log).mid(windowReads.size()), windowReads);

        QProcess ddrescuelog;
        ddrescuelog.start("ddrescuelog", {"-l-", dest + ".map"});
        if (ddrescuelog.waitForStarted()) {
            QVERIFY(ddrescuelog.waitForFinished());
            QCOMPARE(ddrescuelog.exitCode(), 0);
            // The bad sectors' numbers, 512 bytes each.
            QCOMPARE(ddrescuelog.readAllStandardOutput().trimmed().split('\n').size(), 3);
        }
    }

    // A stop in the rescue window saves the map; 复制 then says it continues that rescue and
    // finishes it; closing the window while it runs is a stop too.
    void stopAndContinue()
    {
        const QByteArray data = pattern(64 * 1024);
        Medium medium(files->path(), data, {"--bad", "20000-40000", "--fail-delay-ms", "150"});
        if (!medium.skipReason.isEmpty())
            QSKIP(qPrintable(medium.skipReason));
        const QString dest = file("d.bin");
        start(medium.image, dest);
        bool stopped = false;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            RescueWindow* r = window->rescueWindow();
            if (!stopped && r && r->isVisible() && r->running()) {
                stopped = true;
                clickOn(r->stopButton());
                QVERIFY(!r->stopButton()->isEnabled());
                QCOMPARE(line("notice"), RescueWindow::stoppingText());
            }
        });
        copy();
        QVERIFY(stopped);
        QCOMPARE(window->lastRescue().result, RescueResult::Stopped);
        QVERIFY2(line("end").startsWith("Stopped; the map is saved.") && line("end").contains("Press 复制 again"),
                 qPrintable(line("end")));
        const RescueMap saved = RescueMap::parse(readFile(dest + ".map"));
        QCOMPARE(saved, window->lastRescue().map);

        // 复制 continues it, with whatever the choices say now, modal again while it runs.
        window->rescueWindow()->setChoices(true, 0);
        services.questions.clear();
        bool modalAgain = false;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            RescueWindow* r = window->rescueWindow();
            if (r->running() && r->isVisible())
                modalAgain = r->windowModality() == Qt::WindowModal;
        });
        copy();
        QVERIFY(modalAgain);
        QVERIFY(services.questions.isEmpty());
        QVERIFY2(line("heading").startsWith("Continuing the rescue recorded in " + dest + ".map"),
                 qPrintable(line("heading")));
        QCOMPARE(window->lastRescue().result, RescueResult::Incomplete);
        const RescueMap done = RescueMap::parse(readFile(dest + ".map"));
        QCOMPARE(done.bytes(AreaStatus::NonTried) + done.bytes(AreaStatus::NonTrimmed)
                     + done.bytes(AreaStatus::NonScraped),
                 qint64(0));

        // A close of the rescue window while it runs stops it and then closes the window.
        QFile::remove(dest + ".map");
        QFile::remove(dest);
        bool closed = false;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            RescueWindow* r = window->rescueWindow();
            if (!closed && r && r->isVisible() && r->running()) {
                closed = true;
                QVERIFY(!r->close());
            }
        });
        services.questions.clear();
        copy();
        QVERIFY(closed);
        QCOMPARE(services.questions.size(), 1);
        QCOMPARE(window->lastRescue().result, RescueResult::Stopped);
        QVERIFY(!window->rescueWindow()->isVisible());
        QVERIFY(QFile::exists(dest + ".map"));
    }

    // A close of the main window during the rescue is deferred: the rescue stops, saves its map,
    // and then the window saves the paths and the program ends.
    void closeTheMainWindowDuringARescue()
    {
        const QByteArray data = pattern(64 * 1024);
        Medium medium(files->path(), data, {"--bad", "20000-40000", "--fail-delay-ms", "150"});
        if (!medium.skipReason.isEmpty())
            QSKIP(qPrintable(medium.skipReason));
        const QString dest = file("d.bin");
        start(medium.image, dest);
        QSignalSpy ended(window.get(), &frmCopy::ended);
        bool deferred = false;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            RescueWindow* r = window->rescueWindow();
            if (!deferred && r && r->isVisible() && r->running())
                deferred = !window->close() && ended.isEmpty();
        });
        copy();
        QVERIFY(deferred);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(window->lastRescue().result, RescueResult::Stopped);
        QCOMPARE(RescueMap::parse(readFile(dest + ".map")), window->lastRescue().map);
        QVERIFY(readFile(config->filePath("Copravo/Copy.ini")).contains("To=" + QFile::encodeName(dest)));
    }

    // Answering No leaves the plain copy as it is: no map, no rescue window.
    void noToTheQuestion()
    {
        const QByteArray data = pattern(40000);
        Medium medium(files->path(), data, {"--bad", "9000-9001"});
        if (!medium.skipReason.isEmpty())
            QSKIP(qPrintable(medium.skipReason));
        services.answer = false;
        start(medium.image, file("n.bin"));
        copy();
        QCOMPARE(services.questions.size(), 1);
        QVERIFY(!QFile::exists(file("n.bin.map")));
        QVERIFY(!window->rescueWindow() || !window->rescueWindow()->isVisible());
        QCOMPARE(readFile(file("n.bin")).size(), data.size());
    }

    // A map that cannot be used gets the command line's message in the usual box, and
    // nothing is written: not the destination, not the map.
    void aMapThatCannotBeUsed_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("destinationExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("another length") << QByteArray("0 ?\n0 0x1000 +\n") << true
                                        << "it describes 4096 bytes, the source";
        QTest::newRow("torn") << QByteArray("0 ?\n0 0x2000 +\n0x2000 0x") << true << "cannot be used: line 3";
        QTest::newRow("destination vanished")
            << QByteArray("0x4000 ?\n0 0x4000 +\n0x4000 0x5c40 ?\n") << false << "does not exist";
    }
    void aMapThatCannotBeUsed()
    {
        QFETCH(QByteArray, map);
        QFETCH(bool, destinationExists);
        QFETCH(QString, message);
        const QByteArray data = pattern(0x9c40);
        QVERIFY(writeFile(file("s.bin"), data));
        const QString dest = file("d.bin");
        const QByteArray earlier(0x4000, 'e');
        if (destinationExists)
            QVERIFY(writeFile(dest, earlier));
        QVERIFY(writeFile(dest + ".map", map));
        start(file("s.bin"), dest);
        copy();
        QCOMPARE(services.messages.size(), 1);
        QVERIFY2(services.messages[0].startsWith("System Error:The map \"" + dest + ".map\"")
                     && services.messages[0].contains(message),
                 qPrintable(services.messages[0]));
        QCOMPARE(readFile(dest + ".map"), map);
        QCOMPARE(readFile(dest), destinationExists ? earlier : QByteArray("(no file)"));
        QVERIFY(!window->rescueWindow() || !window->rescueWindow()->isVisible());
        QVERIFY(enabled("cmdCopy"));
        QCOMPARE(window->windowTitle(), QString("Copravo V1.0"));
    }

    // Yes to the question with the destination in a read-only folder: the command line's message,
    // no map, and the plain copy's bytes as they were.
    void aMapInAReadOnlyFolder()
    {
        const QByteArray data = pattern(40000);
        Medium medium(files->path(), data, {"--bad", "9000-9001"});
        if (!medium.skipReason.isEmpty())
            QSKIP(qPrintable(medium.skipReason));
        ReadOnlyMapFolder readOnly;
        const QString dest = file("r.bin");
        start(medium.image, dest);
        window->setFileAccess(&readOnly);
        copy();
        QCOMPARE(services.questions.size(), 1);
        QCOMPARE(services.messages,
                 QStringList{"System Error:Cannot write the map \"" + dest
                             + ".map\" into its folder: " + QString::fromLocal8Bit(strerror(EACCES))});
        QVERIFY(!QFile::exists(dest + ".map"));
        QByteArray plain = data;
        plain.replace(8192, 8192, QByteArray(8192, char(0xFF)));
        QCOMPARE(readFile(dest), plain);
        QVERIFY(!window->rescueWindow()->isVisible());
        QVERIFY(enabled("cmdCopy"));
    }

    // What is left, in words, for each state a map can end in.
    void endTexts_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QString>("text");
        QTest::newRow("all rescued") << int(RescueResult::Complete) << QByteArray("0 +\n0 0x400 +\n")
                                     << "Nothing is left: every byte of the source is rescued.";
        QTest::newRow("bad only") << int(RescueResult::Incomplete) << QByteArray("0 +\n0 0x200 +\n0x200 0x200 -\n")
                                  << "512 bytes (512 bytes) are bad (unreadable sector by sector).";
        QTest::newRow("scraping left")
            << int(RescueResult::Incomplete) << QByteArray("0 +\n0 0x200 +\n0x200 0x200 /\n")
            << "Left to read: 512 bytes (512 bytes) still to scrape. Press 复制 again to continue (with scraping "
               "ticked).";
        QTest::newRow("stopped early")
            << int(RescueResult::Stopped) << QByteArray("0x400 ?\n0 0x400 +\n0x400 0x200 -\n0x600 0x200 ?\n")
            << "Stopped; the map is saved. 512 bytes (512 bytes) are bad (unreadable sector by sector). Left to "
               "read: 512 bytes (512 bytes) not yet tried. Press 复制 again to continue.";
    }
    void endTexts()
    {
        QFETCH(int, result);
        QFETCH(QByteArray, map);
        QFETCH(QString, text);
        RescueOutcome out;
        out.result = RescueResult(result);
        out.map = RescueMap::parse(map);
        QCOMPARE(RescueWindow::endText(out), text);
    }

private:
    // Where a person's click lands: the deepest widget under the button's centre.
    static void clickOn(QWidget* button)
    {
        const QPoint centre(button->width() / 2, button->height() / 2);
        QWidget* target = button->childAt(centre);
        if (!target)
            target = button;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(button, centre));
    }
    bool enabled(const QString& control) const
    {
        fw::Dispatch* object = window->object(control);
        return object && object->propertyByName("Enabled").toBool();
    }
};

QTEST_MAIN(TestRescueWindow)
#include "test_rescuewindow.moc"

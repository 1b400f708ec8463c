// The window as a person uses it: start-up, the pickers, copy, stop, close,
// help, with the desktop's dialogs replaced and a private config folder for
// every test.

#include "frmCopy.h"

#include "FakeSystem.h"
#include "FileAccess.h"
#include "StatusText.h"

#include "framework/Form.h"
#include "framework/Server.h"
#include "framework/Services.h"
#include "framework/Value.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QFontMetricsF>
#include <QLabel>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <unistd.h>

using namespace copravo;
using copravo::test::PassThroughSystem;

namespace {

struct Message {
    QString text;
    fw::MessageIcon icon;
    QString title;
};

// Records what the window asks of the desktop and answers the file boxes
// from a script (nullopt: the user cancels).
class FakeServices : public fw::Services {
public:
    QList<Message> messages;
    QList<std::optional<QString>> answers;
    QStringList filters;
    QStringList proposed;
    QList<QUrl> urls;
    bool urlOpens = true;  // false: the desktop has nothing that opens an address
    QStringList questions; // answered No: the rescue has tests of its own

    bool questionBox(QWidget*, const QString& text, const QString& title) override
    {
        questions.append(title + ": " + text);
        return false;
    }

    void messageBox(QWidget*, const QString& text, fw::MessageIcon icon, const QString& title) override
    {
        messages.append({text, icon, title});
    }
    bool openFileBox(QWidget*, const QString& filter, QString* fileName) override
    {
        filters.append(filter);
        proposed.append(*fileName);
        const std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        if (!answer)
            return false;
        *fileName = *answer;
        return true;
    }
    bool openUrl(const QUrl& url) override
    {
        urls.append(url);
        return urlOpens;
    }
};

// The system's file calls, with reads of the source failing with EIO inside
// [badBegin, badEnd), as a damaged medium does.
class DamagedSource : public PassThroughSystem {
public:
    qint64 badBegin = -1;
    qint64 badEnd = -1;
    bool failFlush = false;
    int flushMs = 0; // how long the flush takes
    // When the flush began and ended, on `clock` (set by the flush's thread).
    const QElapsedTimer* clock = nullptr;
    std::atomic<qint64> flushBegan{-1}, flushEnded{-1};
    Handle source = NoHandle;
    // Called on the job's thread before each read of the source, with its position.
    std::function<void(qint64)> beforeRead;

    IoResult OpenRead(const QByteArray& p) override
    {
        IoResult r = PassThroughSystem::OpenRead(p);
        if (r.ok())
            source = Handle(r.value);
        return r;
    }
    IoResult Read(Handle h, char* buffer, qint64 size) override
    {
        if (h == source && beforeRead)
            beforeRead(::lseek(h, 0, SEEK_CUR));
        if (h == source && badBegin >= 0) {
            const qint64 at = ::lseek(h, 0, SEEK_CUR);
            if (at >= badBegin && at < badEnd)
                return {0, EIO};
            if (at < badBegin && at + size > badBegin)
                size = badBegin - at;
        }
        return PassThroughSystem::Read(h, buffer, size);
    }
    IoResult Flush(Handle h) override
    {
        if (clock)
            flushBegan = clock->elapsed();
        if (flushMs > 0)
            QThread::msleep(ulong(flushMs));
        if (clock)
            flushEnded = clock->elapsed();
        return failFlush ? IoResult{0, EIO} : PassThroughSystem::Flush(h);
    }
    IoResult Close(Handle h) override
    {
        if (h == source)
            source = NoHandle;
        return PassThroughSystem::Close(h);
    }
};

QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 8192) & 0xFF);
    return data;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// By the path's bytes, for names that are not valid UTF-8 (no QString holds them).
bool writeRaw(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readRaw(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "(no file)";
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// The system's file calls with a clock that moves on by a fixed step at every read, so a copy
// takes a known time whatever the machine.
class SteppingClockFiles : public PassThroughSystem {
public:
    explicit SteppingClockFiles(qint64 stepMs) : step(stepMs) {}
    qint64 now = 0;
    qint64 step;

    TickClock clock()
    {
        return [this] { return now; };
    }
    IoResult Read(Handle h, char* buffer, qint64 size) override
    {
        now += step;
        return PassThroughSystem::Read(h, buffer, size);
    }
};

// Every control of the window but the common dialog.
const QStringList AllControls = {
    "cmdFrom",   "cmdTo",    "cmdCopy", "cmdStop",  "command2", "Frame1",    "chkFillData",
    "TextStart", "Label3",   "Frame2",  "Label1",   "textFrom", "Label2",    "textTo",
    "Frame3",    "lblTotal", "lblInfo", "lblSpeed", "lblBlank", "picStatus", "myProc",
};
const QStringList Labels = {"Label3", "Label1", "Label2", "lblTotal", "lblInfo", "lblSpeed", "lblBlank"};

// Whether the event loop kept turning from `begin` to `end` (times of its turns, in ms): a turn
// every few milliseconds, so no pause reaches 50 ms. A loaded machine may deschedule the test now
// and then; that is allowed as long as such pauses stay short and rare (under 250 ms each, a
// tenth of the wait together). A loop that waits on the job shows one pause as long as the wait.
QString notTurning(const QList<qint64>& turns, qint64 begin, qint64 end)
{
    qint64 previous = begin, longest = 0, paused = 0;
    for (const qint64 t : turns) {
        if (t <= begin)
            continue;
        const qint64 gap = t - previous;
        longest = std::max(longest, gap);
        if (gap > 50)
            paused += gap;
        previous = t;
        if (t >= end)
            break;
    }
    if (previous < end)
        return QStringLiteral("no turn after the wait");
    if (longest >= 250 || paused * 10 > end - begin)
        return QStringLiteral("%1 ms without a turn, %2 ms in pauses over 50 ms").arg(longest).arg(paused);
    return {};
}

} // namespace

class TestFrmCopy : public QObject {
    Q_OBJECT

    FakeServices services;
    std::optional<QTemporaryDir> config;
    std::optional<QTemporaryDir> files;
    std::unique_ptr<frmCopy> window;

    QString iniPath() const { return config->filePath("Copravo/Copy.ini"); }
    QString file(const QString& name) const { return files->filePath(name); }

    fw::Value prop(const QString& control, const QString& name) const
    {
        fw::Dispatch* object = window->object(control);
        return object ? object->propertyByName(name) : fw::Value();
    }
    bool enabled(const QString& control) const { return prop(control, "Enabled").toBool(); }
    quint32 light() const { return prop("picStatus", "BackColor").toOleColor(); }

    void start()
    {
        window = std::make_unique<frmCopy>();
        window->loadForm();
    }

    // The job runs on its own thread: wait for it to return.
    bool finished()
    {
        return QTest::qWaitFor([&] { return !window->jobActive(); }, 30000);
    }
    void copy()
    {
        window->cmdCopy_Click();
        QVERIFY(finished());
    }

    void checkIdle()
    {
        for (const QString& name : AllControls)
            QVERIFY2(enabled(name) == (name != "cmdStop"), qPrintable(name));
        QVERIFY(window->stopRequestedFlag());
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

    void firstStartWithoutSettings()
    {
        start();
        QVERIFY(window->warnings().isEmpty());
        QCOMPARE(window->windowTitle(), QString("Copravo V1.0"));
        QCOMPARE(window->size(), QSize(405, 337));
        const QList<QSize> iconSizes = window->windowIcon().availableSizes();
        for (int side : {16, 24, 32, 48, 64, 72})
            QVERIFY2(iconSizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(window->text("textFrom"), QString());
        QCOMPARE(window->text("textTo"), QString());
        QCOMPARE(prop("chkFillData", "Value").toInt32(), 1);
        QCOMPARE(window->text("TextStart"), QString("-1"));
        QVERIFY(!prop("TextStart", "Visible").toBool());
        QVERIFY(!prop("Label3", "Visible").toBool());
        QVERIFY(window->canCloseFlag());
        checkIdle();
        // Every button is a skinned control from the library, not a stand-in.
        for (const QString& name : QStringList{"cmdFrom", "cmdTo", "cmdCopy", "cmdStop", "command2"}) {
            QVERIFY2(window->control(name), qPrintable(name));
            QCOMPARE(prop(name, "风格").toInt32(), 2);
            QCOMPARE(prop(name, "图").toInt32(), 2);
        }
        QCOMPARE(prop("cmdCopy", "Caption").toText(), QString("复制"));
        QCOMPARE(window->text("lblTotal"), QString("总计"));
        QVERIFY(!QFile::exists(iniPath()));
    }

    // The form file alone sizes the window.
    void theFormFileSizesTheWindow()
    {
        QFile original(frmCopy::formFilePath());
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray text = original.readAll();
        QVERIFY(text.contains("ClientWidth      Long     6075"));
        text.replace("ClientWidth      Long     6075", "ClientWidth      Long     9000");
        text.replace("ClientHeight     Long     5055", "ClientHeight     Long     6000");
        text.replace("file \"icons/", "file \":/frmCopy/icons/");
        writeFile(file("wide.frm"), text);
        window = std::make_unique<frmCopy>();
        window->loadForm(file("wide.frm"));
        QCOMPARE(window->size(), QSize(600, 400));
    }

    void startFillsRememberedPaths()
    {
        QDir().mkpath(config->filePath("Copravo"));
        writeFile(iniPath(), "[Copy]\nFrom=/media/card/DCIM/a b.jpg\nTo=/home/me/rescued 照片.jpg\n");
        start();
        QCOMPARE(window->text("textFrom"), QString("/media/card/DCIM/a b.jpg"));
        QCOMPARE(window->text("textTo"), QString("/home/me/rescued 照片.jpg"));
    }

    // Both paths are asked for before anything runs.
    void copyNeedsBothPaths_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("message");
        QTest::newRow("source given") << "/some/file.bin"
                                      << ""
                                      << "请先输入需要拷贝的文件信息";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "请先输入需要拷贝的文件信息";
        QTest::newRow("destination given") << ""
                                           << "/some/copy.bin"
                                           << "请先选择源文件";
    }
    void copyNeedsBothPaths()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, message);
        start();
        window->setText("textFrom", source);
        window->setText("textTo", destination);
        window->cmdCopy_Click();
        QCOMPARE(services.messages.size(), 1);
        QCOMPARE(services.messages[0].text, message);
        QCOMPARE(services.messages[0].icon, fw::MessageIcon::None);
        QCOMPARE(services.messages[0].title, QString("Copravo"));
        QCOMPARE(window->text("lblTotal"), QString("总计")); // no job ran
        QVERIFY(destination.isEmpty() || !QFile::exists(destination));
        checkIdle();
    }

    // A source that cannot be read fails before the copy has begun: the window returns to
    // idle, stays open, and shows none of the previous copy's figures.
    void failureBeforeTheCopyReturnsToIdle()
    {
        writeFile(file("good.bin"), pattern(3 * 8192));
        start();
        QSignalSpy ended(window.get(), &frmCopy::ended);
        window->setText("textFrom", file("good.bin"));
        window->setText("textTo", file("good copy.bin"));
        copy();
        QVERIFY(services.messages.isEmpty());
        QVERIFY(window->text("lblInfo").startsWith("Copy "));

        window->setText("textFrom", file("missing.bin"));
        window->setText("textTo", file("out.bin"));
        copy();
        QCOMPARE(services.messages.size(), 1);
        QVERIFY(services.messages[0].text.startsWith("System Error:"));
        QVERIFY(services.messages[0].text.size() > QString("System Error:").size());
        QCOMPARE(services.messages[0].icon, fw::MessageIcon::Critical);
        QCOMPARE(services.messages[0].title, QString("Copravo"));
        QVERIFY(!QFile::exists(file("out.bin")));
        const QStringList idleTexts = {"总计", "状态", "速度", "受损数据"};
        const QStringList labels = {"lblTotal", "lblInfo", "lblSpeed", "lblBlank"};
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(window->text(labels[i]), idleTexts[i]);
        QCOMPARE(prop("myProc", "Value").toSingle(), 0.0f);
        QCOMPARE(ended.size(), 0);
        QVERIFY(!window->hasEnded());
        QVERIFY(window->canCloseFlag());
        checkIdle();
    }

    void destinationPickerNeedsASource()
    {
        start();
        window->setText("textTo", "/x/y");
        window->cmdTo_Click();
        QCOMPARE(services.messages.size(), 1);
        QCOMPARE(services.messages[0].text, QString("请先选择源文件"));
        QCOMPARE(services.messages[0].icon, fw::MessageIcon::None);
        QVERIFY(services.filters.isEmpty());
        QCOMPARE(window->text("textTo"), QString("/x/y"));
    }

    void destinationPickerFilter_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("filter");
        QTest::newRow("extension") << "/data/file.bin"
                                   << "文件类型*.bin|*.bin";
        QTest::newRow("dot in a folder") << "/ver1.2/file.bin"
                                         << "文件类型*.2/file.bin|*.2/file.bin";
        QTest::newRow("no dot") << "/data/file"
                                << "文件类型*|*";
        QTest::newRow("windows path") << "C:\\data\\file.bin"
                                      << "文件类型*.bin|*.bin";
    }
    void destinationPickerFilter()
    {
        QFETCH(QString, source);
        QFETCH(QString, filter);
        start();
        window->setText("textFrom", source);
        window->setText("textTo", "/old/dest.bin");
        services.answers = {QString("/new/dest 新.bin")};
        window->cmdTo_Click();
        QCOMPARE(services.filters, QStringList{filter});
        QCOMPARE(services.proposed, QStringList{"/old/dest.bin"});
        QCOMPARE(window->text("textTo"), QString("/new/dest 新.bin"));
        QVERIFY(services.messages.isEmpty());
    }

    // The source picker proposes the source, keeps whatever filter the
    // destination picker set last, and a cancel changes no field.
    void pickersKeepFilterAndCancel()
    {
        start();
        window->setText("textFrom", "/a/b.txt");
        window->setText("textTo", "/a/c.txt");
        services.answers = {std::nullopt, std::nullopt, QString("/z/new.iso"), std::nullopt};
        window->cmdFrom_Click();
        QCOMPARE(services.filters.last(), QString());
        QCOMPARE(services.proposed.last(), QString("/a/b.txt"));
        QCOMPARE(window->text("textFrom"), QString("/a/b.txt"));
        window->cmdTo_Click();
        QCOMPARE(window->text("textTo"), QString("/a/c.txt"));
        window->cmdFrom_Click();
        QCOMPARE(services.filters.last(), QString("文件类型*.txt|*.txt"));
        QCOMPARE(window->text("textFrom"), QString("/z/new.iso"));
        window->cmdFrom_Click();
        QCOMPARE(services.filters.last(), QString("文件类型*.txt|*.txt"));
        QCOMPARE(services.proposed.last(), QString("/z/new.iso"));
        QCOMPARE(window->text("textFrom"), QString("/z/new.iso"));
        QVERIFY(services.messages.isEmpty());
    }

    void runningAndIdleControls()
    {
        start();
        window->SetRunning(true);
        for (const QString& name : AllControls) {
            const bool expected = name == "cmdStop" || Labels.contains(name);
            QVERIFY2(enabled(name) == expected, qPrintable(name));
        }
        QVERIFY(!window->stopRequestedFlag());
        // The status texts sit inside a blocked frame and must not grey, nor
        // may the light and the progress bar.
        for (const QString& name : QStringList{"lblTotal", "lblInfo", "lblSpeed", "lblBlank", "picStatus", "myProc"}) {
            const fw::Form::Item* item = window->item(name);
            QVERIFY(item && item->widget);
            QVERIFY2(item->widget->isEnabled(), qPrintable(name));
        }
        window->SetRunning(false);
        checkIdle();
    }

    // A running copy has 停止 as its focus, so Enter or Space stops it; the end gives the
    // focus back, and the blue face is only ever on the button that has it.
    void theFocusGoesToStopAndBack()
    {
        start();
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        fw::Control* copy = window->control("cmdCopy");
        fw::Control* stop = window->control("cmdStop");
        QVERIFY(copy && stop);
        copy->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), copy);

        auto blue = [](fw::Control* c) { return c->grab().toImage().pixelColor(c->width() / 2, 1); };
        const QColor idleEdge = blue(stop);
        window->SetRunning(true);
        QCOMPARE(QApplication::focusWidget(), stop);
        const QColor focusedEdge = blue(stop);
        QVERIFY(focusedEdge != idleEdge);

        for (int key : {Qt::Key_Space, Qt::Key_Return}) {
            window->SetRunning(true);
            QCOMPARE(QApplication::focusWidget(), stop);
            const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
            QTest::sendKeyEvent(QTest::Press, stop, Qt::Key(key), text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, stop, Qt::Key(key), text, Qt::NoModifier);
            checkIdle();
            QCOMPARE(QApplication::focusWidget(), copy);
            QCOMPARE(blue(copy), focusedEdge);
            QVERIFY(blue(stop) != focusedEdge);
        }
    }

    // A real file through the window, then a resume of a partial copy.
    void copyAndResumeARealFile()
    {
        const QByteArray data = pattern(5 * 8192 + 1234);
        writeFile(file("source.bin"), data);
        start();
        window->setText("textFrom", file("source.bin"));
        window->setText("textTo", file("copy.bin"));
        copy();
        QVERIFY(services.messages.isEmpty());
        QCOMPARE(readFile(file("copy.bin")), data);
        QCOMPARE(window->text("lblTotal"), TotalText(data.size()));
        QVERIFY(window->text("lblInfo").startsWith("Copy " + FormatByteSize(data.size()) + ",Time "));
        QVERIFY(window->text("lblInfo").endsWith(" Millisecond"));
        QVERIFY(window->text("lblSpeed").startsWith("Average Speed: "));
        QCOMPARE(window->text("lblBlank"), QString());
        QCOMPARE(window->windowTitle(), QString("Copravo V1.0"));
        QCOMPARE(prop("Frame3", "Caption").toText(), QString("复制信息"));
        QCOMPARE(prop("myProc", "Value").toSingle(), 0.0f);
        QCOMPARE(light(), ReadableLightColour);
        checkIdle();

        writeFile(file("partial.bin"), data.left(2 * 8192 + 100));
        window->setText("textTo", file("partial.bin"));
        copy();
        QVERIFY(services.messages.isEmpty());
        QCOMPARE(readFile(file("partial.bin")), data);
    }

    // What the first display of a resumed copy shows: 30,000 bytes continued
    // from byte 10,000.
    void statusAfterTheFirstBlock()
    {
        const QByteArray data = pattern(30000);
        writeFile(file("s.bin"), data);
        writeFile(file("d.bin"), data.left(10000));
        start();
        window->setText("textFrom", file("s.bin"));
        window->setText("textTo", file("d.bin"));
        QString info, title;
        float progress = -1;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            if (info.isEmpty() && window->text("lblInfo") != "状态") {
                info = window->text("lblInfo");
                title = window->windowTitle();
                progress = prop("myProc", "Value").toSingle();
            }
        });
        copy();
        QCOMPARE(info, ProgressText(18192, 30000));
        QCOMPARE(info, "At present completes " + FormatByteSize(18192) + "(" + PercentText(18192, 30000) + ")");
        QCOMPARE(title, PercentText(18192, 30000));
        QCOMPARE(progress, 60.64f);
        QCOMPARE(readFile(file("d.bin")), data);
    }

    // The display is brought up to date when it is due, not after every block:
    // with the clock standing still, a 20-block copy shows its total once the
    // files are open, then its first block, its damaged one and its last.
    void displayOnlyWhenDue()
    {
        const QByteArray data = pattern(20 * 8192 + 10);
        writeFile(file("s.bin"), data);
        DamagedSource damaged;
        damaged.badBegin = 7 * 8192 + 5;
        damaged.badEnd = damaged.badBegin + 1;
        start();
        window->setFileAccess(&damaged);
        window->setDisplayClock([] { return qint64(1000); });
        window->setText("textFrom", file("s.bin"));
        window->setText("textTo", file("d.bin"));
        QStringList shown;
        QList<quint32> lights;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            shown.append(window->text("lblInfo"));
            lights.append(light());
        });
        copy();
        QCOMPARE(shown, (QStringList{"状态", ProgressText(8192, data.size()), ProgressText(8 * 8192, data.size()),
                                     ProgressText(data.size(), data.size())}));
        QCOMPARE(lights[2], DamagedLightColour);
        QCOMPARE(light(), ReadableLightColour);
        QCOMPARE(readFile(file("d.bin")).size(), data.size());
    }

    void damagedBlock_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<qint64>("badBegin");
        QTest::newRow("bridged last block") << true << qint64(2 * 8192 + 100);
        QTest::newRow("bridged middle block") << true << qint64(8192 + 10);
        QTest::newRow("ends in front") << false << qint64(8192 + 10);
    }
    void damagedBlock()
    {
        QFETCH(bool, skip);
        QFETCH(qint64, badBegin);
        const QByteArray data = pattern(2 * 8192 + 5000);
        writeFile(file("worn.bin"), data);
        DamagedSource damaged;
        damaged.badBegin = badBegin;
        damaged.badEnd = badBegin + 1;
        start();
        window->setFileAccess(&damaged);
        window->setText("textFrom", file("worn.bin"));
        window->setText("textTo", file("saved.bin"));
        if (!skip)
            window->object("chkFillData")->setPropertyByName("Value", 0);
        copy();
        QVERIFY(services.messages.isEmpty());

        const qint64 blockStart = badBegin / 8192 * 8192;
        const QByteArray saved = readFile(file("saved.bin"));
        if (skip) {
            QByteArray expected = data;
            const qint64 blankLength = qMin<qint64>(8192, data.size() - blockStart);
            expected.replace(blockStart, blankLength, QByteArray(blankLength, char(0xFF)));
            QCOMPARE(saved, expected);
            QCOMPARE(window->text("lblBlank"), BlankText(8192));
            // The offer of a thorough rescue names the bytes that are blank.
            QCOMPARE(services.questions, QStringList{"Copravo: " + frmCopy::rescueQuestion(blankLength)});
            QVERIFY(!QFile::exists(file("saved.bin.map")));
            const bool lastBlock = blockStart + 8192 >= data.size();
            QCOMPARE(light(), lastBlock ? DamagedLightColour : ReadableLightColour);
        } else {
            QCOMPARE(saved, data.left(blockStart));
            QVERIFY(services.questions.isEmpty());
            QCOMPARE(window->text("lblBlank"), QString());
            QCOMPARE(light(), ReadableLightColour);
            QVERIFY(window->text("lblInfo").startsWith("Copy " + FormatByteSize(blockStart) + ",Time "));
        }
        checkIdle();
    }

    // A read that blocks for 2 s (a dying medium) does not stall the window: the event loop
    // keeps turning, a stop click greys 停止 at once and the status frame says the copy is
    // stopping; the job ends when that read returns, with the block in hand written. The frame
    // then says where the copy stopped, the title is the program's again, a copy click before
    // the stopped job has returned is ignored, and copying again resumes.
    void aBlockingReadAndAStop()
    {
        const QByteArray data = pattern(10 * 8192);
        writeFile(file("big.bin"), data);
        DamagedSource slow;
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> readBegan{-1}, readEnded{-1};
        slow.beforeRead = [&](qint64 at) {
            if (at != 8192 || readBegan >= 0)
                return;
            readBegan = clock.elapsed();
            QThread::msleep(2000);
            readEnded = clock.elapsed();
        };
        start();
        window->setFileAccess(&slow);
        window->setText("textFrom", file("big.bin"));
        window->setText("textTo", file("part.bin"));
        QList<qint64> turns;
        bool greyAtOnce = false, idleAtOnce = false, stillOneJob = false;
        QString captionWhileStopping;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            turns.append(clock.elapsed());
            if (readBegan >= 0 && clock.elapsed() - readBegan >= 300 && captionWhileStopping.isEmpty()) {
                window->cmdStop_Click();
                greyAtOnce = !enabled("cmdStop") && window->stopRequestedFlag();
                idleAtOnce = enabled("cmdCopy");
                captionWhileStopping = prop("Frame3", "Caption").toText();
                window->cmdCopy_Click();
                stillOneJob = window->jobActive();
            }
        });
        ticker.start();
        copy();
        ticker.stop();
        QVERIFY(greyAtOnce);
        QVERIFY(idleAtOnce);
        QVERIFY(stillOneJob);
        QCOMPARE(captionWhileStopping, frmCopy::stoppingCaption());
        QVERIFY(readEnded - readBegan >= 2000);
        const QString stalled = notTurning(turns, readBegan, readEnded);
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));

        QVERIFY(services.messages.isEmpty());
        QCOMPARE(readFile(file("part.bin")), data.left(2 * 8192));
        QCOMPARE(window->lastOutcome().result, CopyResult::Stopped);
        QVERIFY(window->text("lblInfo").startsWith("Copy " + FormatByteSize(2 * 8192) + ",Time "));
        QCOMPARE(prop("Frame3", "Caption").toText(), frmCopy::stoppedCaption(2 * 8192));
        QCOMPARE(window->windowTitle(), QString("Copravo V1.0"));
        checkIdle();

        copy();
        QCOMPARE(readFile(file("part.bin")), data);
        QCOMPARE(prop("Frame3", "Caption").toText(), QString("复制信息"));
    }

    // A close during a copy is deferred: the copy stops when the read in hand returns, then the
    // window saves both paths and the program ends.
    void closeDuringACopy()
    {
        const QByteArray data = pattern(10 * 8192);
        writeFile(file("big.bin"), data);
        DamagedSource slow;
        std::atomic<bool> reading{false};
        slow.beforeRead = [&](qint64 at) {
            if (at == 8192) {
                reading = true;
                QThread::msleep(300);
            }
        };
        start();
        window->setFileAccess(&slow);
        QSignalSpy ended(window.get(), &frmCopy::ended);
        window->setText("textFrom", file("big.bin"));
        window->setText("textTo", file("part.bin"));
        window->cmdCopy_Click();
        QVERIFY(QTest::qWaitFor([&] { return reading.load(); }, 10000));
        QVERIFY(!window->close());
        QVERIFY(!enabled("cmdCopy") && enabled("cmdStop") && ended.isEmpty());
        QVERIFY(finished());
        QCOMPARE(ended.size(), 1);
        QVERIFY(window->hasEnded());
        QCOMPARE(readFile(file("part.bin")), data.left(2 * 8192));
        QCOMPARE(readFile(iniPath()), "[Copy]\nFrom=" + QFile::encodeName(file("big.bin"))
                                          + "\nTo=" + QFile::encodeName(file("part.bin")) + "\n");
    }

    // A failure after a close request still closes: the person asked for it.
    void failureAfterACloseRequestCloses()
    {
        const QByteArray data = pattern(10 * 8192);
        writeFile(file("big.bin"), data);
        DamagedSource failing;
        failing.failFlush = true;
        failing.flushMs = 300;
        QElapsedTimer clock;
        clock.start();
        failing.clock = &clock;
        start();
        window->setFileAccess(&failing);
        QSignalSpy ended(window.get(), &frmCopy::ended);
        window->setText("textFrom", file("big.bin"));
        window->setText("textTo", file("part.bin"));
        window->cmdCopy_Click();
        QVERIFY(QTest::qWaitFor([&] { return failing.flushBegan >= 0; }, 10000));
        window->close();
        QVERIFY(finished());
        QCOMPARE(services.messages.size(), 1);
        QVERIFY(services.messages[0].text.startsWith("System Error:"));
        QCOMPARE(services.messages[0].icon, fw::MessageIcon::Critical);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(readFile(file("part.bin")), data);
        QVERIFY(readFile(iniPath()).contains("To=" + QFile::encodeName(file("part.bin"))));
    }

    void closeWhileIdleSavesFromThenTo()
    {
        start();
        QSignalSpy ended(window.get(), &frmCopy::ended);
        window->setText("textFrom", "/media/stick/视频.mp4");
        window->setText("textTo", "/home/me/video.mp4");
        QVERIFY(window->close());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(readFile(iniPath()), QString("[Copy]\nFrom=/media/stick/视频.mp4\nTo=/home/me/video.mp4\n").toUtf8());

        // The next start finds them again.
        window.reset();
        start();
        QCOMPARE(window->text("textFrom"), QString("/media/stick/视频.mp4"));
        QCOMPARE(window->text("textTo"), QString("/home/me/video.mp4"));
    }

    void helpPageAddress()
    {
        start();
        window->command2_Click();
        QCOMPARE(services.urls.size(), 1);
        QVERIFY(services.messages.isEmpty());
        QVERIFY(services.urls[0].isLocalFile());
        QVERIFY2(QFile::exists(services.urls[0].toLocalFile()), qPrintable(services.urls[0].toString()));
        QVERIFY(services.urls[0].toLocalFile().endsWith("share/copravo/help/index.html"));

        // Read when pressed, from the settings; never written.
        QDir().mkpath(config->filePath("Copravo"));
        const QByteArray ini = "[Copy]\nFrom=/a\nTo=/b\nHelp=https://help.example.org/copravo\n";
        writeFile(iniPath(), ini);
        window->command2_Click();
        QCOMPARE(services.urls.last(), QUrl("https://help.example.org/copravo"));
        writeFile(iniPath(), "[Copy]\nHelp=/usr/share/doc/copravo/index.html\n");
        window->command2_Click();
        QCOMPARE(services.urls.last(), QUrl::fromLocalFile("/usr/share/doc/copravo/index.html"));
        window->setText("textFrom", "/a");
        window->setText("textTo", "/b");
        window->close();
        QCOMPARE(readFile(iniPath()), QByteArray("[Copy]\nHelp=/usr/share/doc/copravo/index.html\nFrom=/a\nTo=/b\n"));
    }

    // A real damaged medium: a FUSE file whose last block fails in the
    // kernel. The window bridges it with blank data and the light stays red.
    void damagedMediumThroughFuse()
    {
        const QString badfs = QStringLiteral(COPRAVO_BADFS);
        if (badfs.isEmpty())
            QSKIP("the FUSE fixture was not built (libfuse3 missing)");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            QSKIP("/dev/fuse cannot be used here");
        const QByteArray data = pattern(3 * 8192 + 700);
        writeFile(file("backing.bin"), data);
        const QString mount = file("medium");
        QDir().mkpath(mount);
        QProcess fs;
        fs.start(badfs, {"--backing", file("backing.bin"), "--bad", "24600-24601", mount});
        QVERIFY(fs.waitForStarted());
        const QString image = mount + "/image";
        for (int i = 0; i < 100 && !QFileInfo::exists(image) && fs.state() == QProcess::Running; ++i)
            QTest::qWait(50);
        if (!QFileInfo::exists(image)) {
            fs.kill();
            fs.waitForFinished();
            QSKIP(qPrintable("cannot mount the FUSE fixture: " + QString::fromLocal8Bit(fs.readAllStandardError())));
        }
        auto unmount = qScopeGuard([&] {
            QProcess::execute("fusermount3", {"-u", mount});
            if (!fs.waitForFinished(5000)) {
                fs.kill();
                fs.waitForFinished();
            }
        });

        start();
        window->setText("textFrom", image);
        window->setText("textTo", file("rescued.bin"));
        copy();
        QVERIFY2(services.messages.isEmpty(), services.messages.isEmpty() ? "" : qPrintable(services.messages[0].text));
        QByteArray expected = data;
        expected.replace(3 * 8192, 700, QByteArray(700, char(0xFF)));
        QCOMPARE(readFile(file("rescued.bin")), expected);
        QCOMPARE(window->text("lblBlank"), BlankText(8192));
        QCOMPARE(light(), DamagedLightColour);
        QCOMPARE(window->lastOutcome().result, CopyResult::CompleteWithBlanks);
    }

    // The status texts change at most every 100 ms: 31 blocks read 20 ms apart show a new
    // progress line after the first block, every 100 ms and after the last.
    void displayEvery100Ms()
    {
        const QByteArray data = pattern(30 * 8192 + 100);
        writeFile(file("s.bin"), data);
        SteppingClockFiles files(20);
        start();
        window->setFileAccess(&files);
        window->setDisplayClock(files.clock());
        window->setText("textFrom", file("s.bin"));
        window->setText("textTo", file("d.bin"));
        QStringList shown;
        connect(window.get(), &frmCopy::reportsShown, this, [&] {
            const QString info = window->text("lblInfo");
            if (shown.isEmpty() || shown.last() != info)
                shown.append(info);
        });
        copy();
        QStringList expected{"状态"};
        for (const qint64 blocks : {1, 6, 11, 16, 21, 26})
            expected.append(ProgressText(blocks * 8192, data.size()));
        expected.append(ProgressText(data.size(), data.size()));
        QCOMPARE(shown, expected);
        QCOMPARE(readFile(file("d.bin")), data);
    }

    // A flush of two seconds (a slow stick) does not freeze the window, nor does the window look
    // finished meanwhile: the controls stay as while copying, the caption keeps its percentage,
    // a stop click changes nothing of the flush, a close request is deferred, and the closing
    // lines follow the flush before the window closes itself.
    void theFinalFlushKeepsTheWindowTurning()
    {
        const QByteArray data = pattern(3 * 8192 + 10);
        writeFile(file("s.bin"), data);
        DamagedSource slow;
        slow.flushMs = 2000;
        start();
        window->setFileAccess(&slow);
        QSignalSpy ended(window.get(), &frmCopy::ended);
        window->setText("textFrom", file("s.bin"));
        window->setText("textTo", file("d.bin"));
        QElapsedTimer clock;
        clock.start();
        slow.clock = &clock;
        QList<qint64> turns;
        bool closedAtOnce = true, runningDuringFlush = false;
        QString titleDuringFlush;
        QString infoAtTheEnd;
        QTimer counter;
        counter.setInterval(0);
        connect(&counter, &QTimer::timeout, this, [&] {
            turns.append(clock.elapsed());
            if (slow.flushBegan < 0 || clock.elapsed() - slow.flushBegan < 200)
                return;
            if (titleDuringFlush.isEmpty()) {
                titleDuringFlush = window->windowTitle();
                runningDuringFlush = !enabled("cmdCopy") && !enabled("textTo") && enabled("cmdStop");
                window->cmdStop_Click();
            } else if (closedAtOnce && clock.elapsed() - slow.flushBegan >= 400) {
                closedAtOnce = window->close();
            }
        });
        connect(window.get(), &frmCopy::ended, this, [&] { infoAtTheEnd = window->text("lblInfo"); });
        counter.start();
        copy();
        counter.stop();
        QVERIFY(runningDuringFlush);
        QCOMPARE(titleDuringFlush, PercentText(1, 1));
        QVERIFY(slow.flushBegan >= 0 && slow.flushEnded - slow.flushBegan >= 2000);
        const QString stalled = notTurning(turns, slow.flushBegan, slow.flushEnded);
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        QVERIFY(!closedAtOnce);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(window->lastOutcome().result, CopyResult::Complete);
        QVERIFY2(infoAtTheEnd.startsWith("Copy " + FormatByteSize(data.size()) + ",Time "), qPrintable(infoAtTheEnd));
        QCOMPARE(readFile(file("d.bin")), data);
        QVERIFY(readFile(iniPath()).contains("To=" + QFile::encodeName(file("d.bin"))));
    }

    // Every status text of a copy of up to 16 TiB lasting up to a day shows whole, measured with
    // each label's own font; texts of ordinary size keep the form's font.
    void statusTextsOfA16TiBCopyShowWhole()
    {
        start();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const qint64 tib16 = qint64(16) << 40;
        const qint64 day = 24 * 3600 * 1000;
        StatusPanel& display = window->statusPanel();
        const fw::Form::Item* frame = window->item("Frame3");
        QVERIFY(frame && frame->widget);
        const auto check = [&](const QString& label, const QString& text) {
            const fw::Form::Item* item = window->item(label);
            QVERIFY(item && item->widget);
            auto* l = qobject_cast<QLabel*>(item->widget.data());
            QVERIFY(l);
            QCOMPARE(l->text(), text);
            const qreal width = QFontMetricsF(l->font()).horizontalAdvance(text);
            QVERIFY2(width <= l->contentsRect().width(),
                     qPrintable(QString("%1: %2 px in %3").arg(text).arg(width).arg(l->contentsRect().width())));
            QVERIFY2(l->geometry().right() < frame->widget->width(), qPrintable(label));
        };
        const qint64 base = window->object("lblTotal")->propertyByName("Font").toFont().size * 100;

        display.ShowTotal(tib16);
        display.ShowBlank(tib16);
        BlockReport block;
        block.position = tib16 - 1;
        block.sourceLength = tib16;
        block.hasSpeed = block.newSpeed = true;
        block.speed = tib16;
        display.ShowBlock(block);
        display.apply();
        check("lblTotal", TotalText(tib16));
        check("lblBlank", BlankText(tib16));
        check("lblInfo", ProgressText(tib16 - 1, tib16));
        check("lblSpeed", SpeedText(tib16));
        EndReport end{tib16, tib16, day, tib16};
        display.ShowEnd(end);
        check("lblInfo", EndText(tib16, day));
        check("lblSpeed", AverageSpeedText(tib16));
        const auto size = [&](const char* label) {
            return qint64(window->object(label)->propertyByName("Font").toFont().size * 100);
        };
        QCOMPARE(size("lblInfo"), base);

        // Beyond any real copy a text is shown whole in a smaller size, and the next text that
        // fits has the form's size again.
        const qint64 most = std::numeric_limits<qint64>::max();
        display.ShowEnd(EndReport{most, most, most, most});
        check("lblInfo", EndText(most, most));
        QVERIFY(size("lblInfo") < base);
        display.ShowTotal(5000);
        block.position = 5000;
        block.sourceLength = 5000;
        display.ShowBlock(block);
        display.apply();
        check("lblTotal", TotalText(5000));
        check("lblInfo", ProgressText(5000, 5000));
        QCOMPARE(size("lblTotal"), base);
        QCOMPARE(size("lblInfo"), base);
    }

    // Paths from Copy.ini are used whole and as the file holds their bytes: a destination past
    // 1 KiB and names that are not UTF-8 open the very files named there, and a close that
    // changed nothing leaves the file byte for byte as it was (quotes and blanks included).
    void pathsFromCopyIniAreUsedAndKeptAsWritten()
    {
        const QByteArray data = pattern(3 * 8192 + 77);
        QString deep = files->path();
        for (int i = 0; i < 5; ++i)
            deep += '/' + QString(200, QChar('a' + i));
        QVERIFY(QDir().mkpath(deep));
        const QByteArray longDest = QFile::encodeName(deep + "/rescued.bin");
        QVERIFY(longDest.size() > 1024);
        const QByteArray latinSource = QFile::encodeName(files->path()) + "/caf\xe9 \x80.bin";
        const QByteArray latinDest = QFile::encodeName(files->path()) + "/gerettet \xfc.bin";
        QVERIFY(writeRaw(latinSource, data));

        struct Case {
            QByteArray from, to, destination;
        };
        const Case cases[] = {
            {latinSource, "  \"" + longDest + "\"  ", longDest},
            {latinSource, latinDest, latinDest},
        };
        for (const Case& c : cases) {
            QDir().mkpath(config->filePath("Copravo"));
            const QByteArray ini = "; mine\n[Copy]\n  From = " + c.from + "  \nTo=" + c.to + "\n";
            writeFile(iniPath(), ini);
            start();
            copy();
            QVERIFY2(services.messages.isEmpty(),
                     services.messages.isEmpty() ? "" : qPrintable(services.messages[0].text));
            QCOMPARE(readRaw(c.destination), data);
            QVERIFY(window->close());
            QCOMPARE(readFile(iniPath()), ini);
        }

        // A field the user changed is the text it shows.
        writeFile(iniPath(), "[Copy]\nFrom=" + latinSource + "\nTo=" + latinDest + "\n");
        start();
        window->setText("textTo", file("typed.bin"));
        QFile::remove(QFile::decodeName(latinDest));
        copy();
        QCOMPARE(readFile(file("typed.bin")), data);
        QVERIFY(window->close());
        QCOMPARE(readFile(iniPath()),
                 "[Copy]\nFrom=" + latinSource + "\nTo=" + QFile::encodeName(file("typed.bin")) + "\n");
        // QTemporaryDir cannot remove what it cannot name.
        ::unlink(latinSource.constData());
        ::unlink(latinDest.constData());
    }

    // Help= is opened and shown as the user wrote it: blanks in an address, a Windows path.
    void helpAddressesAsWritten_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("blank in an address")
            << "https://example.com/help page.html" << QUrl("https://example.com/help%20page.html");
        QTest::newRow("Windows path") << "C:\\Program Files\\Copravo\\help.html"
                                      << QUrl::fromLocalFile("C:/Program Files/Copravo/help.html");
        QTest::newRow("file with a blank")
            << "/usr/share/doc/a b.html" << QUrl::fromLocalFile("/usr/share/doc/a b.html");
        QTest::newRow("file address") << "file:///usr/share/doc/x.html" << QUrl("file:///usr/share/doc/x.html");
    }
    void helpAddressesAsWritten()
    {
        QFETCH(QString, written);
        QFETCH(QUrl, opened);
        QDir().mkpath(config->filePath("Copravo"));
        writeFile(iniPath(), "[Copy]\nHelp=" + written.toUtf8() + "\n");
        start();
        services.urlOpens = false;
        window->command2_Click();
        QCOMPARE(services.urls.size(), 1);
        QCOMPARE(services.urls[0], opened);
        QVERIFY(!services.urls[0].toString().contains("%5C"));
        QVERIFY(!services.urls[0].toString().contains("file:http"));
        QCOMPARE(services.messages.size(), 1);
        QVERIFY2(services.messages[0].text.endsWith("\n\n" + written), qPrintable(services.messages[0].text));
    }

    // A path longer than a line edit's usual limit goes through open and close whole.
    void longPathsRoundTripWhole()
    {
        const QByteArray from = "/media/" + QByteArray(40000, 'f') + ".bin";
        const QByteArray ini = "[Copy]\nFrom=" + from + "\nTo=/home/me/x.bin\n";
        QDir().mkpath(config->filePath("Copravo"));
        writeFile(iniPath(), ini);
        start();
        QCOMPARE(window->text("textFrom").size(), from.size());
        QVERIFY(window->close());
        QCOMPARE(readFile(iniPath()), ini);
        // Typed or pasted: the same.
        start();
        window->setText("textFrom", QString(50000, QChar(u'路')));
        QCOMPARE(window->text("textFrom").size(), 50000);
    }

    // With nothing on the desktop to open an address, the help button says which address to
    // open by hand.
    void helpWithNothingToOpenItNamesTheAddress()
    {
        start();
        services.urlOpens = false;
        window->command2_Click();
        QCOMPARE(services.urls.size(), 1);
        QCOMPARE(services.messages.size(), 1);
        QVERIFY2(services.messages[0].text.endsWith("\n\n" + services.urls[0].toLocalFile()),
                 qPrintable(services.messages[0].text));
        QCOMPARE(services.messages[0].title, QString("Copravo"));

        QDir().mkpath(config->filePath("Copravo"));
        writeFile(iniPath(), "[Copy]\nHelp=https://help.example.org/copravo?page=1\n");
        window->command2_Click();
        QCOMPARE(services.messages.size(), 2);
        QVERIFY(services.messages[1].text.contains("https://help.example.org/copravo?page=1"));
    }

    // No display to show the window on, named or not there: a clear message that points to
    // copravo-cli and exit status 1, not Qt's abort.
    void noDisplayEndsWithAMessage_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("none named") << QString();
        QTest::newRow("named but not there") << ":9763";
    }
    void noDisplayEndsWithAMessage()
    {
        QFETCH(QString, display);
        if (QFileInfo::exists("/tmp/.X11-unix/X9763"))
            QSKIP("display :9763 exists here");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(COPRAVO_PROGRAM), {});
        QVERIFY(program.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(err.contains("no display could be opened") && err.contains("copravo-cli"), qPrintable(err));
    }

    // The buttons reach the window through their own Click events.
    void aRealClickOnTheCopyButton()
    {
        start();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        fw::Control* copy = window->control("cmdCopy");
        QVERIFY(copy);
        // Where a person's click lands: the deepest widget under the point.
        const QPoint centre(copy->width() / 2, copy->height() / 2);
        QWidget* target = copy->childAt(centre);
        if (!target)
            target = copy;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(copy, centre));
        QCOMPARE(services.messages.size(), 1);
        QCOMPARE(services.messages[0].text, QString("请先输入需要拷贝的文件信息"));
    }
};

QTEST_MAIN(TestFrmCopy)
#include "test_frmcopy.moc"

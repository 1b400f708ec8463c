/*
 * Exercises the desktop's message boxes, file dialogs and address opening through
 * Services::current(), and the swapping of that object for a fake. A modal call blocks until its
 * dialog closes, so the dialog tests first arm whenShown with a callback and then make the call.
 * The callback checks the dialog from inside its event loop and closes it, which lets the call
 * return. The last test puts a shell script named xdg-open first in PATH and compares openUrl's
 * answer with what the script did.
 */
#include "framework/Services.h"

#include "qt_print.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Runs inspect on the modal dialog that the next call opens, from inside its event loop.
template <typename Dialog>
void whenShown(std::function<void(Dialog*)> inspect)
{
    // The dialog does not exist yet when this runs, so a timer polls for it. The lambda holds
    // copies of timer and inspect because whenShown has returned by the time it fires.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        // The cast gives null while no modal widget is up or when it is of another type, and the
        // timer then tries again 5 ms later.
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            // Deleting the timer at once would destroy the lambda that is running, together with
            // the inspect it is about to call.
            timer->deleteLater();
            inspect(d);
        }
    });
    timer->start();
}

} // namespace

TEST(DesktopServices, MessageBoxHasOkOnlyTheIconAndTheTitle)
{
    // The checks sit in the callback, so without this flag a box that never appeared would pass.
    bool seen = false;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Copravo"));
        EXPECT_EQ(box->text(), QStringLiteral("System Error:<b>not markup</b>"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        // The click ends the box's event loop; without it messageBox would not return.
        box->button(QMessageBox::Ok)->click();
    });
    Services::current().messageBox(nullptr, QStringLiteral("System Error:<b>not markup</b>"), MessageIcon::Critical,
                                   QStringLiteral("Copravo"));
    EXPECT_TRUE(seen);

    whenShown<QMessageBox>([&](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        box->accept();
    });
    Services::current().messageBox(nullptr, QStringLiteral("Copy done"), MessageIcon::None, QStringLiteral("Copravo"));
}

TEST(DesktopServices, FileBoxAcceptsANewNameAndCancelChangesNothing)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("box"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = folder + QStringLiteral("/old.img");
    // Opening for writing creates the file that the first and third cases need, and the temporary
    // closes it again.
    QFile(existing).open(QIODevice::WriteOnly);

    // Cancelled: false, and the proposed name stays.
    QString name = existing;
    whenShown<QFileDialog>([&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->fileMode(), QFileDialog::AnyFile);
        // In the filter passed below, semicolons between patterns become spaces and *.* becomes a
        // plain *.
        EXPECT_EQ(dlg->nameFilters(), (QStringList{QStringLiteral("Images (*.img *.iso)"), QStringLiteral("All (*)")}));
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(folder).canonicalPath());
        EXPECT_EQ(dlg->findChild<QLineEdit*>()->text(), QStringLiteral("old.img"));
        dlg->reject();
    });
    EXPECT_FALSE(Services::current().openFileBox(nullptr, QStringLiteral("Images|*.img;*.iso|All|*.*"), &name));
    EXPECT_EQ(name, existing);

    // A destination that does not exist yet is taken as typed, with no question asked.
    name = folder + QStringLiteral("/new copy.img");
    whenShown<QFileDialog>([&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit*>()->text(), QStringLiteral("new copy.img"));
        // QFileDialog hides accept() as protected. Through the base class it can be called, and
        // the virtual call still runs the file dialog's own version.
        static_cast<QDialog*>(dlg)->accept(); // as the Open button does
    });
    EXPECT_TRUE(Services::current().openFileBox(nullptr, QString(), &name));
    EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("new copy.img"));
    EXPECT_EQ(QFileInfo(name).dir().canonicalPath(), QDir(folder).canonicalPath());
    // The box only hands back a name; it must not create the file.
    EXPECT_FALSE(QFileInfo::exists(name));

    // An existing file is chosen without an overwrite prompt.
    whenShown<QFileDialog>([&](QFileDialog* dlg) {
        dlg->selectFile(existing);
        static_cast<QDialog*>(dlg)->accept(); // as the Open button does
    });
    EXPECT_TRUE(Services::current().openFileBox(nullptr, QString(), &name));
    EXPECT_EQ(QFileInfo(name).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
}

TEST(DesktopServices, ReplacementAndRestore)
{
    struct Fake : Services {
        QStringList messages;
        void messageBox(QWidget*, const QString& text, MessageIcon, const QString&) override { messages << text; }
        bool openFileBox(QWidget*, const QString&, QString*) override { return false; }
        bool openUrl(const QUrl&) override { return true; }
    } fake;
    Services& desktop = Services::current();
    Services::setCurrent(&fake);
    Services::current().messageBox(nullptr, QStringLiteral("hello"), MessageIcon::None, QString());
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("hello")});
    // Null brings back the same desktop object as before. It must come before fake goes out of
    // scope, or current() would refer to a dead object.
    Services::setCurrent(nullptr);
    EXPECT_EQ(&Services::current(), &desktop);
}

// xdg-open is found on every Debian desktop, also where no program opens the address: its exit
// status is then the only sign, and the caller must see it to name the address to the user.
TEST(DesktopServices, OpenUrlReportsWhatTheOpenerReports)
{
    const QString bin = QDir::currentPath() + QStringLiteral("/opener-bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QByteArray oldPath = qgetenv("PATH");
    // The script's folder comes first so that it is found before an installed xdg-open. The old
    // folders stay because the script itself needs sleep.
    qputenv("PATH", bin.toLocal8Bit() + ':' + oldPath);
    // The space and the apostrophe would split or break the address if it went through a shell
    // command unescaped.
    const QUrl url(QStringLiteral("file:///usr/share/doc/it's here.html"));
    struct Case {
        const char* opener;
        bool opened;
    };
    const Case cases[] = {
        {"exit 3", false},                                                   // no program for the address
        {"exit 4", false},                                                   // the program failed
        {"printf '%s' \"$1\" > opened; exit 0", true},                       // opened, and it got the address
        {"printf '%s' \"$1\" > opened; exec sleep 5 >/dev/null 2>&1", true}, // a browser that stays open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        // A file left by the case before would make this one pass without the script having run.
        QFile::remove(QStringLiteral("opened"));
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QByteArray("#!/bin/sh\n") + c.opener + '\n');
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(Services::current().openUrl(url), c.opened);
        if (c.opened) {
            // The script writes to a relative path, so this also relies on the opener starting in
            // the test's own working folder.
            QFile opened(QStringLiteral("opened"));
            ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
            EXPECT_EQ(QUrl(QString::fromUtf8(opened.readAll())), url);
        }
    }
    qputenv("PATH", oldPath);
}

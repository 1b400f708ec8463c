// lumisk-designer end to end: open a form, select in design mode, change a style on the
// property page, save, and find the new style when the form is read again.
#include "buttonctl/Guids.h"
#include "designer/DesignSurface.h"
#include "designer/DesignerWindow.h"
#include "designer/PropertyDialog.h"
#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/PropertyPage.h"
#include "framework/Server.h"
#include "framework/Services.h"

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the dialogs a person would have to answer. A message box is turned into an entry
// in a list and both other requests report false, so a test never waits on a user and can look
// afterwards at what the designer would have said.
class RecordingServices : public fw::Services {
public:
    void messageBox(QWidget*, const QString& text, fw::MessageIcon, const QString&) override { messages << text; }
    bool openFileBox(QWidget*, const QString&, QString*) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
    QStringList messages;
};

// Counts events without looking at them. Set on a form in design mode, it shows whether a click
// got through to a live button, since the tests expect the count to stay 0.
class CountingSink : public fw::EventSink {
public:
    void handleEvent(fw::Dispatch*, qint32, QList<fw::Value>&) override { ++events; }
    int events = 0;
};

// Builds a button as a form file would describe it, with the rectangle in twips. At the 15 twips
// to a pixel these tests work with, a width of 1815 is 121 pixels. 风格 is left out on purpose for
// readers of the first test: a button built here starts with the style the control takes when none
// is given, which that test expects to be 0.
fw::FormItem command(const QString& name, const QRect& rect, const QString& caption)
{
    fw::FormItem item;
    item.name = name;
    item.kind = QString::fromLatin1(lumisk::kProgIdCommand);
    item.clsid = lumisk::kClsidCommand;
    item.rect = rect;
    item.properties.write(QStringLiteral("_extentx"), fw::Value(qint32(3201)));
    item.properties.write(QStringLiteral("_extenty"), fw::Value(qint32(661)));
    item.properties.write(QStringLiteral("蓝色框"), fw::Value(qint32(0)));
    item.properties.write(QStringLiteral("虚线框"), fw::Value(qint32(0)));
    item.properties.write(QStringLiteral("Caption"), fw::Value(caption));
    item.properties.write(QStringLiteral("图"), fw::Value(qint32(0)));
    return item;
}

// Gives the position of the first item with this name, or -1 when there is none. The surface's
// itemRect(), select() and selection() work with the same positions, which is why tests look them
// up by name rather than assume an order.
int indexOf(const fw::Form* form, const QString& name)
{
    for (int i = 0; i < form->items().size(); ++i) {
        if (form->items().at(i).name == name)
            return i;
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots as test functions, except init() and cleanup(), which it calls
// around each one, and the slot ending in _data, which supplies rows to its namesake. Tests share
// m_services and nothing else, so each builds its own window and files.
class TestDesigner : public QObject {
    Q_OBJECT

private slots:
    // The recorder is installed again for each test, but its messages are not cleared here. A test
    // that provokes a message has to clear the list itself, or later checks on it will count the
    // leftover.
    void init() { fw::Services::setCurrent(&m_services); }
    void cleanup() { fw::Services::setCurrent(nullptr); }

    void styleChangedOnThePageSurvivesSaving()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("frmTest.frm"));

        // The form is written through FormFile instead of by hand, so this test depends on the
        // format only through a save and load pair. The client area of 4500 by 1800 twips is 300
        // by 120 pixels, enough to hold both rows of items.
        fw::FormData data;
        data.name = QStringLiteral("frmTest");
        data.properties.write(QStringLiteral("Caption"), fw::Value(QStringLiteral("Test")));
        data.properties.write(QStringLiteral("ClientWidth"), fw::Value(qint32(4500)));
        data.properties.write(QStringLiteral("ClientHeight"), fw::Value(qint32(1800)));
        data.items << command(QStringLiteral("cmdOne"), QRect(120, 120, 1815, 375), QStringLiteral("一"))
                   << command(QStringLiteral("cmdTwo"), QRect(2280, 120, 1815, 375), QStringLiteral("二"));
        // An item of another kind beside the buttons, with a caption that is not ASCII, so that
        // the save has something to carry through that the property page never touches.
        fw::FormItem label;
        label.name = QStringLiteral("Label1");
        label.kind = QString::fromLatin1(fw::kind::Label);
        label.rect = QRect(120, 1200, 1815, 255);
        label.properties.write(QStringLiteral("Caption"), fw::Value(QStringLiteral("标签")));
        data.items << label;
        fw::FormFile::save(path, data);

        designer::DesignerWindow window;
        QVERIFY(window.openForm(path));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        designer::DesignSurface* surface = window.surface();
        fw::Form* form = surface->form();
        QVERIFY(form);
        // The baseline for the later check: opening must leave the form unmodified, or
        // isModified() after the dialog would prove nothing.
        QVERIFY(!window.isModified());
        CountingSink sink;
        form->setEventSink(&sink);

        // Design mode: clicks select, and no control sees them.
        auto* overlay = surface->findChild<QWidget*>(QStringLiteral("selectionOverlay"));
        QVERIFY(overlay);
        const int one = indexOf(form, QStringLiteral("cmdOne"));
        const int two = indexOf(form, QStringLiteral("cmdTwo"));
        // The centre of itemRect() is handed to the overlay as a position of its own, so the
        // overlay and the item rectangles have to share one origin.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, surface->itemRect(one).center());
        // Control adds to the selection where a plain click would replace it. The comparison below
        // is of ordered lists, so cmdOne has to come first, in the order of the clicks.
        QTest::mouseClick(overlay, Qt::LeftButton, Qt::ControlModifier, surface->itemRect(two).center());
        QCOMPARE(surface->selection(), QList<int>({one, two}));
        QCOMPARE(sink.events, 0);

        // The window may return null after reporting why, hence the recorded messages as the
        // failure text. The dialog is shown with show() and not exec(), which would block here
        // before the test could click anything. The test deletes it when done.
        designer::PropertyDialog* dialog = window.createPropertyDialog();
        QVERIFY2(dialog, qPrintable(m_services.messages.join('\n')));
        dialog->show();
        // Two buttons are selected but they are of the same class, so one page serves both.
        QCOMPARE(dialog->pages().size(), 1);
        fw::PropertyPage* page = dialog->pages().first();
        // The page names its radio buttons ty_ followed by the style number, so ty_1 is the choice
        // that sets 风格 to 1.
        auto* olive = page->findChild<QRadioButton*>(QStringLiteral("ty_1"));
        QVERIFY(olive);
        QTest::mouseClick(olive, Qt::LeftButton, {}, olive->rect().center());
        // Read before Ok is pressed: the page changes the live control as soon as the choice is
        // clicked, and Ok then only has to keep it.
        QCOMPARE(form->control(QStringLiteral("cmdOne"))->propertyByName(QStringLiteral("风格")).toInt32(), 1);
        dialog->buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        delete dialog;

        QVERIFY(window.isModified());
        QVERIFY(window.saveForm(path));
        QVERIFY(!window.isModified());
        QVERIFY(m_services.messages.isEmpty());

        // Loaded into a separate form straight from the file, so the values below come from what
        // was written and not from anything the window still holds.
        fw::Form reopened;
        reopened.load(fw::FormFile::load(path));
        QCOMPARE(reopened.control(QStringLiteral("cmdOne"))->propertyByName(QStringLiteral("风格")).toInt32(), 1);
        // cmdTwo was selected along with cmdOne, yet its style is expected to stay 0: the choice
        // on the page reaches cmdOne alone.
        QCOMPARE(reopened.control(QStringLiteral("cmdTwo"))->propertyByName(QStringLiteral("风格")).toInt32(), 0);
        QCOMPARE(reopened.object(QStringLiteral("Label1"))->propertyByName(QStringLiteral("Caption")).toText(),
                 QStringLiteral("标签"));
    }

    // The window's own form: every button comes up live, and looking at a button's page
    // and cancelling changes nothing that saving would write.
    void opensTheWindowsForm()
    {
        // The macro has to be a string literal, because it is joined to the path by the compiler.
        const QString path = QStringLiteral(COPRAVO_SOURCE_DIR "/app/ui/frmCopy.frm");
        if (!QFileInfo::exists(path))
            QSKIP("app/ui/frmCopy.frm is not there");
        designer::DesignerWindow window;
        QVERIFY(window.openForm(path));
        fw::Form* form = window.surface()->form();
        QVERIFY2(form->warnings().isEmpty(), qPrintable(form->warnings().join('\n')));
        int buttons = 0;
        // An item without a live control has a null pointer here and adds 0, so labels and the
        // like do not count. A button that failed to come up would leave the sum below 5.
        for (const fw::Form::Item& item : form->items())
            buttons += item.control != nullptr;
        QCOMPARE(buttons, 5);

        const int copy = indexOf(form, QStringLiteral("cmdCopy"));
        QVERIFY(copy >= 0);
        window.surface()->select(copy, false);
        designer::PropertyDialog* dialog = window.createPropertyDialog();
        QVERIFY2(dialog, qPrintable(m_services.messages.join('\n')));
        // The current style picks the radio button to look for, so the test holds whatever style
        // the form gives cmdCopy: with style 1 it expects ty_1 to be the checked one.
        const qint32 style = form->control(QStringLiteral("cmdCopy"))->propertyByName(QStringLiteral("风格")).toInt32();
        auto* option = dialog->pages().first()->findChild<QRadioButton*>(QStringLiteral("ty_%1").arg(style));
        QVERIFY(option && option->isChecked());
        // Filling the page from the control must not count as an edit, and Cancel must leave
        // nothing behind, so the modified flag has to be false still.
        dialog->buttons()->button(QDialogButtonBox::Cancel)->click();
        delete dialog;
        QVERIFY(!window.isModified());
    }

    // Saving changes only what changed: one button's style in the window's form is one
    // line of difference, every other byte stays, and saving again changes nothing.
    void savingChangesOnlyWhatChanged()
    {
        const QDir ui(QStringLiteral(COPRAVO_SOURCE_DIR "/app/ui"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The form is saved over itself below, so it is worked on as a copy, with its icons in the
        // same place relative to it. The folder comes first because QFile::copy does not create
        // one.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("icons")));
        for (const QString& icon : QDir(ui.filePath(QStringLiteral("icons"))).entryList(QDir::Files))
            QVERIFY(QFile::copy(ui.filePath(QStringLiteral("icons/") + icon),
                                dir.filePath(QStringLiteral("icons/") + icon)));
        const QString path = dir.filePath(QStringLiteral("frmCopy.frm"));
        QVERIFY(QFile::copy(ui.filePath(QStringLiteral("frmCopy.frm")), path));
        // QVERIFY cannot be used in here, since it returns without a value on failure. A file that
        // does not open gives an empty array instead.
        const auto read = [](const QString& p) {
            QFile f(p);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = read(path);

        designer::DesignerWindow window;
        QVERIFY(window.openForm(path));
        // Saved before any edit, to show that the writer reproduces the file byte for byte.
        // Without this step, a difference found later could not be put down to the style.
        QVERIFY(window.saveForm(path));
        QCOMPARE(read(path), before); // nothing changed, nothing written differently

        fw::Control* stop = window.surface()->form()->control(QStringLiteral("cmdStop"));
        QVERIFY(stop);
        const qint32 style = stop->propertyByName(QStringLiteral("风格")).toInt32();
        // Picks a value sure to differ from the current one: 1 becomes 0, and anything else, 0 or
        // 3 say, becomes 1. It is set on the control directly, so the window has to notice a
        // change that did not come through its dialog.
        stop->setPropertyByName(QStringLiteral("风格"), fw::Value(qint32(style == 1 ? 0 : 1)));
        QVERIFY(window.isModified());
        QVERIFY(window.saveForm(path));
        const QByteArray after = read(path);
        // Splitting at the line feed leaves a carriage return, if there is one, at the end of its
        // line, so a changed line ending would also show up as a difference.
        const QList<QByteArray> a = before.split('\n');
        const QList<QByteArray> b = after.split('\n');
        // Equal counts rule out added or dropped lines, and they also keep b[i] in range in the
        // loop, which runs over a.
        QCOMPARE(b.size(), a.size());
        QStringList changed;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                changed << QString::fromUtf8(a[i] + " → " + b[i]);
        }
        QCOMPARE(changed.size(), 1);
        QVERIFY2(changed[0].contains(QStringLiteral("风格")), qPrintable(changed[0]));
        QVERIFY(window.saveForm(path));
        QCOMPARE(read(path), after);
        QVERIFY(!window.isModified());
    }

    // Whatever the designer opens it saves unchanged when nothing was changed, and what it
    // writes it reads back: lines it could not read, values clamped on loading, a command
    // block without the lines the control would write, a caption that is not UTF-8.
    void plainSaveKeepsEveryForm_data()
    {
        // A row gives the lines that go inside the command block and the line ending for the whole
        // file. The test function runs once for each row.
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("eol");
        QTest::newRow("minimal") << QByteArray("    @rect 120 120 975 855\n    caption String \"go\"\n")
                                 << QByteArray("\n");
        // The largest 32-bit value as width and height, so arithmetic that converts or adds to it
        // can overflow if done in int.
        QTest::newRow("huge rect") << QByteArray("    @rect 0 0 2147483647 2147483647\n") << QByteArray("\n");
        // The position is the lowest 32-bit value, and the width and height are negative.
        QTest::newRow("rect past int") << QByteArray("    @rect -2147483648 -2147483648 -5 -5\n") << QByteArray("\n");
        // Twenty digits do not fit in 64 bits either, so the first number cannot be read as an
        // integer at all, while the other three can.
        QTest::newRow("rect not a number") << QByteArray("    @rect 99999999999999999999 1 1 1\n") << QByteArray("\n");
        QTest::newRow("GBK caption, CRLF")
            << QByteArray("    @rect 120 120 975 855\n    Caption String \"\xb8\xb4\xd6\xc6\"\n") << QByteArray("\r\n");
    }
    void plainSaveKeepsEveryForm()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, eol);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.frm"));
        QByteArray text =
            "CopravoForm 1\nbegin form frmOdd\n    ClientWidth Long 6000\n    ClientHeight Long 3000\nend\n"
            "begin Facetra.command cmdOdd\n    @class "
            + lumisk::kClsidCommand.toString(QUuid::WithBraces).toLatin1() + "\n" + block + "end\n";
        // Done last, so the ending applies to the fixed lines and to the row's block alike. Rows
        // are therefore written with a plain line feed.
        text.replace("\n", eol);
        const auto write = [&](const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        const auto read = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        write(text);

        // Kept outside the windows' scopes, because the two later openings must give the same
        // caption. Rows without a caption line compare whatever the control reports by default.
        QString caption;
        {
            designer::DesignerWindow window;
            QVERIFY(window.openForm(path));
            // Values adjusted while loading must not count as edits, and the title must not show
            // its star, although the live control may differ from the text in the file.
            QVERIFY(!window.isModified());
            QVERIFY(!window.windowTitle().contains(u'*'));
            caption = window.surface()
                          ->form()
                          ->control(QStringLiteral("cmdOdd"))
                          ->propertyByName(QStringLiteral("Caption"))
                          .toText();
            QVERIFY(window.saveForm(path));
            QCOMPARE(read(), text);
        }
        {
            // Reopened it is the same form; moved, its rectangle is written as a rectangle.
            designer::DesignerWindow window;
            QVERIFY(window.openForm(path));
            fw::Dispatch* odd = window.surface()->form()->object(QStringLiteral("cmdOdd"));
            QCOMPARE(odd->propertyByName(QStringLiteral("Caption")).toText(), caption);
            // A real edit to the position, after which the original @rect text can no longer be
            // written back as it stood.
            odd->setPropertyByName(QStringLiteral("Left"), fw::Value(qint32(300)));
            QVERIFY(window.isModified());
            QVERIFY(window.saveForm(path));
        }
        const QByteArray moved = read();
        // The format writes @rect without quotes, as the rows do. A quoted one would be an old
        // unreadable line carried along beside the new rectangle.
        QVERIFY2(!moved.contains("\"@rect\""), moved.constData());
        QStringList warnings;
        const fw::FormData reread = fw::FormFile::parse(moved, dir.path(), &warnings);
        QVERIFY2(!warnings.join('\n').contains(QStringLiteral("unknown type")), qPrintable(warnings.join('\n')));
        QCOMPARE(reread.items.size(), 1);
        // 300 is expected in every row, including those whose original rectangle could not be used
        // as given.
        QCOMPARE(reread.items[0].rect.x(), 300);
        {
            designer::DesignerWindow window;
            QVERIFY(window.openForm(path));
            QCOMPARE(window.surface()
                         ->form()
                         ->object(QStringLiteral("cmdOdd"))
                         ->propertyByName(QStringLiteral("Caption"))
                         .toText(),
                     caption);
            // The file the designer wrote itself now gets the same treatment as the odd original:
            // opened and saved untouched, it must not change by a byte.
            QVERIFY(window.saveForm(path));
            QCOMPARE(read(), moved);
        }
    }

    // A control drawn inside a frame belongs to the frame, placed where it was drawn.
    void placingInsideAFrame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("frmFrame.frm"));
        fw::FormData data;
        data.name = QStringLiteral("frmFrame");
        data.properties.write(QStringLiteral("ClientWidth"), fw::Value(qint32(6000)));
        data.properties.write(QStringLiteral("ClientHeight"), fw::Value(qint32(3000)));
        fw::FormItem frame;
        frame.name = QStringLiteral("Frame1");
        frame.kind = QString::fromLatin1(fw::kind::Frame);
        // In pixels the frame starts at (100, 50) and is 200 by 100.
        frame.rect = QRect(1500, 750, 3000, 1500);
        // A label that covers the frame's lower half: a drag may start on it.
        fw::FormItem label;
        label.name = QStringLiteral("Label1");
        label.kind = QString::fromLatin1(fw::kind::Label);
        label.container = frame.name;
        // Relative to the frame, not the form: 750 twips down is 50 pixels, so on the surface the
        // label covers y from 100 to 149.
        label.rect = QRect(0, 750, 3000, 750);
        label.properties.write(QStringLiteral("Caption"), fw::Value(QStringLiteral("over the frame")));
        data.items << frame << label;
        fw::FormFile::save(path, data);

        designer::DesignerWindow window;
        QVERIFY(window.openForm(path));
        designer::DesignSurface* surface = window.surface();
        const QList<fw::CoClassInfo> classes = fw::ObjectFactory::controlClasses();
        QVERIFY(!classes.isEmpty());
        // On the frame's background, on the label inside it, outside it.
        for (const QPoint& at : {QPoint(120, 60), QPoint(110, 110), QPoint(10, 10)}) {
            // Placing mode covers a single control, so it is entered again for each of the three.
            // placeControl() takes surface pixels and gives a negative number when nothing was
            // placed.
            surface->beginPlacing(classes.first());
            QVERIFY(surface->placeControl(QRect(at, QSize(60, 30))) >= 0);
        }
        const fw::FormData saved = surface->form()->snapshot();
        QCOMPARE(saved.items.size(), 5);
        QCOMPARE(saved.items[2].name, QStringLiteral("command1"));
        QCOMPARE(saved.items[2].container, QStringLiteral("Frame1"));
        // Drawn at (120, 60), which is (20, 10) from the frame's corner; times 15 that is (300,
        // 150), and 60 by 30 pixels become 900 by 450.
        QCOMPARE(saved.items[2].rect, QRect(300, 150, 900, 450));
        QCOMPARE(saved.items[3].name, QStringLiteral("command2"));
        QCOMPARE(saved.items[3].container, QStringLiteral("Frame1"));
        // Drawn at (110, 110), on the label. The label cannot hold a control, so the frame behind
        // it is the container: (10, 60) from its corner gives (150, 900).
        QCOMPARE(saved.items[3].rect, QRect(150, 900, 900, 450));
        // Drawn at (10, 10), left of and above the frame, so it has no container and its position
        // is measured from the form.
        QCOMPARE(saved.items[4].container, QString());
        QCOMPARE(saved.items[4].rect, QRect(150, 150, 900, 450));
        // The live widget has to sit inside the frame's widget too, or its position relative to
        // the frame would put it elsewhere on screen than where it was drawn.
        QCOMPARE(surface->form()->control(QStringLiteral("command1"))->parentWidget(),
                 surface->form()->item(QStringLiteral("Frame1"))->widget.data());
        // Each shows its name; saved, it says so and nothing else of its own.
        for (const QString& name : {QStringLiteral("command1"), QStringLiteral("command2"), QStringLiteral("command3")})
            QCOMPARE(surface->form()->control(name)->propertyByName(QStringLiteral("Caption")).toText(), name);
        QCOMPARE(saved.items[4].properties.read(QStringLiteral("Caption")).toText(), QStringLiteral("command3"));
        // A property still at its default is left out of the snapshot, unlike the caption, which
        // was set to the control's name.
        QVERIFY(!saved.items[4].properties.contains(QStringLiteral("蓝色框")));
    }

    // Started with nothing to open: a new form to draw on, saved where the user says, then
    // among the recent files; the File menu has the usual keys.
    void newFormToDrawOnAndTheFileMenu()
    {
        QTemporaryDir dir;
        designer::DesignerWindow window;
        // Before any form, the palette says why nothing can be placed.
        window.palette()->setCurrentRow(0);
        // The signal is emitted by hand because the window is never shown here and there is no
        // real click to deliver.
        emit window.palette()->itemClicked(window.palette()->item(0));
        QVERIFY(!window.surface()->isPlacing());
        auto* status = window.statusBar()->findChild<QLabel*>();
        QVERIFY(status && status->text().contains(QStringLiteral("File ▸ New")));

        window.newForm();
        QVERIFY(window.surface()->form());
        QVERIFY(!window.isModified());
        // No path yet: a new form belongs to no file until it is saved under one.
        QVERIFY(window.formPath().isEmpty());
        emit window.palette()->itemClicked(window.palette()->item(0));
        QVERIFY(window.surface()->isPlacing());
        QVERIFY(window.surface()->placeControl(QRect(20, 20, 90, 30)) >= 0);
        QVERIFY(window.isModified());
        QVERIFY(window.windowTitle().contains(QStringLiteral("Untitled*")));
        const QString path = dir.filePath(QStringLiteral("drawn.frm"));
        // The path is passed in directly, since the recorder answers every file box with false, as
        // if nothing had been chosen.
        QVERIFY(window.saveForm(path));
        QStringList warnings;
        const fw::FormData saved = fw::FormFile::load(path, &warnings);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QCOMPARE(saved.items.size(), 1);
        QCOMPARE(saved.items[0].properties.read(QStringLiteral("Caption")).toText(), QStringLiteral("command1"));
        // value(0) gives an empty string when the list is empty, so a missing entry fails the
        // comparison instead of stopping the program. The list holds absolute paths.
        QCOMPARE(window.recentFiles().value(0), QFileInfo(path).absoluteFilePath());

        // Maps the File menu's entries to their shortcuts. The ampersand that marks a mnemonic is
        // removed, so "&New" is found as "New".
        QMap<QString, QKeySequence> keys;
        for (QAction* action : window.menuBar()->actions().first()->menu()->actions())
            keys.insert(action->text().remove(u'&'), action->shortcut());
        // value() returns an empty key sequence for a name that is not there, so this catches a
        // missing entry as well as one without a shortcut.
        for (const QString& name : {QStringLiteral("New"), QStringLiteral("Open…"), QStringLiteral("Save"),
                                    QStringLiteral("Save As…"), QStringLiteral("Quit")})
            QVERIFY2(!keys.value(name).isEmpty(), qPrintable(name));
        QVERIFY(keys.contains(QStringLiteral("Open Recent")));
    }

    // The example installed with the designer opens whole, and at the window's own size the
    // status line's hint shows whole.
    void exampleAndHintAtTheDefaultSize()
    {
        designer::DesignerWindow window;
        const QString example = designer::DesignerWindow::exampleFormPath();
        QVERIFY2(!example.isEmpty(), "share/lumisk-designer/examples/frmCopy.frm beside bin/");
        QVERIFY(window.openForm(example));
        QVERIFY2(window.formWarnings().isEmpty(), qPrintable(window.formWarnings().join('\n')));
        window.resize(window.sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* status = window.statusBar()->findChild<QLabel*>();
        QVERIFY(status);
        // Compares the width of the text in the label's own font with the room inside the label.
        // On failure both numbers are printed, which tells how much is missing.
        QVERIFY2(status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 of %2 pixels")
                                .arg(status->fontMetrics().horizontalAdvance(status->text()))
                                .arg(status->contentsRect().width())));
    }

    // What a form holds that cannot be read is listed in the window, each with its line.
    void warningsShowInTheWindow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged.frm"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("CopravoForm 1\nbegin form frmBad\n    ClientWidth Long 3000\nend\n"
                    "begin label Label1\n    Caption Strin \"typo\"\nend\n"
                    "begin Facetra.nothing cmdGone\n    @rect 0 0 900 300\nend\n");
        }
        designer::DesignerWindow window;
        QVERIFY(window.openForm(path));
        const QStringList warnings = window.formWarnings();
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings[0].startsWith(QStringLiteral("line 6: ")), qPrintable(warnings[0]));
        QVERIFY2(warnings[1].startsWith(QStringLiteral("line 8: cmdGone: ")), qPrintable(warnings[1]));
        auto* list = window.findChild<QListWidget*>(QStringLiteral("warnings"));
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), warnings[1]);
        // isHidden() asks about the dock itself. isVisible() would be false in any case, because
        // the window is not shown.
        QVERIFY(!window.findChild<QDockWidget*>(QStringLiteral("warningsDock"))->isHidden());
        // A new form has nothing unreadable in it, so the warnings of the previous one must not
        // stay on display.
        window.newForm();
        QVERIFY(window.findChild<QDockWidget*>(QStringLiteral("warningsDock"))->isHidden());
    }

    void unreadableFileIsAMessage()
    {
        designer::DesignerWindow window;
        QVERIFY(!window.openForm(QStringLiteral("/nonexistent/form.frm")));
        // Exactly one message, which also relies on earlier tests having left the shared list
        // empty.
        QCOMPARE(m_services.messages.size(), 1);
        QVERIFY(!window.surface()->form());
        // The recorder outlives this test, so the expected message is taken out before another
        // test looks at the list.
        m_services.messages.clear();
    }

private:
    RecordingServices m_services;
};

QTEST_MAIN(TestDesigner)
#include "test_designer.moc"

/*
 * Loads form descriptions from text into a real Form and checks the widgets, the scripting objects
 * and the saved data that come out. The FormTest fixture parses one sample form for each test and
 * connects a RecordingSink, through which events of built-in and hosted controls arrive; the
 * hosted ones come from the FwFormServer library, which must be registered before a form is
 * loaded. Tests reach an item in two ways: as a Qt widget, to see pixels and focus, and as a
 * Dispatch object, to use properties by name. The last two tests build their own data, to try
 * damaged and very deeply nested forms.
 */
#include "framework/Error.h"
#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/Server.h"
#include "framework/Services.h"
#include "framework/Twips.h"
#include "qt_print.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

using namespace fw;

namespace {

// A small form like the program's own: a hosted control on the form and one in a frame,
// labels in frames, every built-in kind, a control whose server is missing, and one whose
// bag load fails.
const char* const kForm = R"(CopravoForm 1
begin form frmTest
    Caption         String  "Test V1.0"
    BackColor       Color   &H00E0E0E0&
    ClientWidth     Long    6075
    ClientHeight    Long    5055
end
begin FwForm.fake cmdGo
    @rect           120 120 975 855
    @tab            1
    _extentx        Long    1720
    _extenty        Long    1508
    Caption         String  "开始"
end
begin frame Frame1
    @rect           120 1080 5775 1800
    @tab            4
    Caption         String  "设置"
    BackColor       Color   &H00E0E0E0&
end
begin checkbox chkOption
    @container      Frame1
    @rect           240 240 5175 345
    @tab            3
    Caption         String  "自动越过受损的数据块"
    Value           Integer 1
    BackColor       Color   &H00E0E0E0&
end
begin label lblInfo
    @container      Frame1
    @rect           240 720 5070 180
    @tab            7
    Caption         String  "状态"
    BackStyle       Integer 0
end
begin label lblOpaque
    @container      Frame1
    @rect           240 960 540 180
    @tab            8
    Caption         String  "源文件"
    AutoSize        Boolean True
    BackColor       Color   &H00E0E0E0&
end
begin FwForm.fake cmdInside
    @container      Frame1
    @rect           3000 1200 975 500
    @tab            6
end
begin textbox textFrom
    @rect           120 3000 4020 375
    @tab            2
    Text            String  "/media/disk/file.bin"
end
begin textbox TextStart
    @rect           120 3400 1410 300
    @tab            5
    Text            String  "-1"
    Visible         Boolean False
end
begin optionbutton optA
    @rect           4200 3000 1000 300
    @tab            9
    Caption         String  "A"
    Value           Boolean True
end
begin optionbutton optB
    @rect           4200 3300 1000 300
    @tab            10
    Caption         String  "B"
end
begin pushbutton cmdPlain
    @rect           4200 3700 1000 400
    @tab            11
    Caption         String  "Plain"
end
begin picturebox picStatus
    @rect           240 4300 180 225
    @tab            14
    BackColor       Color   &H80000005&
    ForeColor       Color   &H80000008&
end
begin progressbar myProc
    @rect           480 4300 5025 360
    @tab            15
    Max             Single  100
    Value           Single  0
end
begin Missing.control cmdMissing
    @rect           5000 120 975 855
    @tab            12
    _extentx        Long    1720
    _extenty        Long    1508
    Caption         String  "kept as it was"
end
begin FwForm.throws cmdThrows
    @rect           5000 1000 300 300
    @tab            13
end
begin commondialog dlgFile
end
)";

class RecordingSink : public EventSink {
public:
    void handleEvent(Dispatch* source, qint32 dispid, QList<Value>& args) override
    {
        // Keeps only the source and the dispid; the argument values are not recorded.
        events.append({source, dispid});
        // Turns the 5 that FakeControl sends with event 7 into 50, which its Fire method then
        // returns.
        if (dispid == 7 && !args.isEmpty())
            args[0] = Value(qint16(args[0].toInt16() * 10)); // by reference: the control sees it
    }
    QList<std::pair<Dispatch*, qint32>> events;
};

class FakeServices : public Services {
public:
    void messageBox(QWidget*, const QString&, MessageIcon, const QString&) override {}
    // Notes the filter and the proposed name before it decides. A null answer plays the user
    // cancelling and leaves the caller's name as it was; an empty but non-null one would count as
    // a choice.
    bool openFileBox(QWidget*, const QString& filter, QString* fileName) override
    {
        seenFilter = filter;
        seenName = *fileName;
        if (answer.isNull())
            return false;
        *fileName = answer;
        return true;
    }
    bool openUrl(const QUrl&) override { return false; }
    QString answer;
    QString seenFilter;
    QString seenName;
};

class FormTest : public ::testing::Test {
protected:
    // Runs once before the first test, because loading the sample form needs the FwForm classes to
    // be found.
    static void SetUpTestSuite() { ObjectFactory::addServerLibrary(QStringLiteral("FwFormServer")); }

    void SetUp() override
    {
        QStringList parseWarnings;
        data = FormFile::parse(kForm, QString(), &parseWarnings);
        // The sample text must parse without a warning, otherwise later failures would blame the
        // form for a fault in the text. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(parseWarnings.isEmpty()) << parseWarnings.join('\n').toStdString();
        form = std::make_unique<Form>();
        // Connected before load(), so an event raised while loading would be recorded too.
        form->setEventSink(&sink);
        form->load(data);
    }

    template <typename W>
    W* widget(const char* name)
    {
        // A missing item is reported here; an item whose widget is of another class gives null
        // without a report. Callers that dereference the result rely on the name and the type both
        // fitting the sample form.
        const Form::Item* it = form->item(QString::fromLatin1(name));
        EXPECT_TRUE(it) << name;
        return it ? qobject_cast<W*>(it->widget.data()) : nullptr;
    }

    void showForm()
    {
        form->show();
        // Focus, grabbed images and paint counts are meaningful only once the window is really on
        // screen, so the helper waits for that and then handles the events still queued.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents();
    }

    FormData data;
    // Declared before the form and so destroyed after it: the form holds a pointer to this sink
    // until its own end.
    RecordingSink sink;
    std::unique_ptr<Form> form;
};

// Counts the paint events that reach w itself, not its children, while action runs. Paints that
// are merely scheduled are missed unless action also processes events. Each call installs a filter
// of its own, so calls can be nested over the same widget.
int countPaints(QWidget* w, const std::function<void()>& action)
{
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            // Returning false lets the event go on to the widget, which paints as usual.
            return false;
        }
    } counter;
    w->installEventFilter(&counter);
    action();
    w->removeEventFilter(&counter);
    return counter.paints;
}

} // namespace

TEST_F(FormTest, BuildsEveryItemInItsContainerAtItsPlace)
{
    EXPECT_EQ(form->windowTitle(), "Test V1.0");
    // The client size is given in twips: 6075 / 15 = 405 and 5055 / 15 = 337.
    EXPECT_EQ(form->size(), QSize(405, 337));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));

    ASSERT_EQ(form->items().size(), data.items.size());
    for (int i = 0; i < data.items.size(); ++i)
        EXPECT_EQ(form->items()[i].name, data.items[i].name); // the form's control order
    EXPECT_EQ(form->item("LBLINFO"), form->item("lblInfo"));
    EXPECT_EQ(form->item("lblInfo")->kind, "label");
    EXPECT_EQ(form->item("cmdGo")->kind, "FwForm.fake");
    EXPECT_EQ(form->item("nothing"), nullptr);

    auto* frame = widget<QWidget>("Frame1");
    ASSERT_TRUE(frame);
    EXPECT_EQ(form->object("Frame1")->propertyByName("Caption").toText(), "设置");
    // At 15 twips to the pixel, 120, 1080, 5775 and 1800 become 8, 72, 385 and 120.
    EXPECT_EQ(frame->geometry(), QRect(8, 72, 385, 120));
    auto* check = widget<QCheckBox>("chkOption");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->parentWidget(), frame);
    // Relative to the frame, not the form: 240 twips are 16 pixels from the frame's own corner.
    EXPECT_EQ(check->geometry(), QRect(16, 16, 345, 23));
    EXPECT_EQ(check->checkState(), Qt::Checked);
    auto* info = widget<QLabel>("lblInfo");
    EXPECT_EQ(info->parentWidget(), frame);
    // BackStyle 0 makes the label transparent; lblOpaque gives no BackStyle and is filled.
    EXPECT_FALSE(info->autoFillBackground());
    auto* opaque = widget<QLabel>("lblOpaque");
    EXPECT_TRUE(opaque->autoFillBackground());
    EXPECT_EQ(opaque->size(), opaque->sizeHint()); // AutoSize
    EXPECT_TRUE(widget<QLineEdit>("TextStart")->isHidden());
    EXPECT_EQ(widget<QLineEdit>("textFrom")->text(), "/media/disk/file.bin");
    EXPECT_TRUE(widget<QRadioButton>("optA")->isChecked());
    // A dialog has nothing to show on the form, so the item has an object but no widget.
    EXPECT_EQ(form->item("dlgFile")->widget, nullptr);
    EXPECT_TRUE(form->object("dlgFile"));

    // Hosted: created through the server, sized from the extent before its bag is read,
    // sited, and shown; the one inside the frame is the frame's child.
    Control* go = form->control("cmdGo");
    ASSERT_TRUE(go);
    // The extent is in hundredths of a millimetre: 1720 * 1440 / 2540 gives 975 twips, and 1508
    // gives 855.
    EXPECT_EQ(go->twipsWidth(), 975);
    EXPECT_EQ(go->twipsHeight(), 855);
    EXPECT_EQ(go->size(), QSize(65, 57));
    EXPECT_EQ(go->pos(), QPoint(8, 8));
    EXPECT_EQ(form->control("cmdInside")->parentWidget(), frame);
    EXPECT_EQ(form->control("cmdInside")->twipsHeight(), 500); // no extent: the rectangle
    EXPECT_EQ(go->propertyByName("Caption").toText(), "开始");
    EXPECT_EQ(go->propertyByName("SiteRect").toText(), "cmdGo:120,120,975,855");
    EXPECT_EQ(go->propertyByName("AmbientFontName").toText(), "MS Sans Serif");
    // Sized, loaded, resized again (the layout follows what the bag set), then shown.
    EXPECT_EQ(go->propertyByName("Log").toText(), "resize 975x855;read 975x855;resize 975x855");
    showForm();
    // "show" is added only when the form appears; loading alone must not report it.
    EXPECT_EQ(go->propertyByName("Log").toText(), "resize 975x855;read 975x855;resize 975x855;show");

    // The missing server and the failing bag are warnings, not failures.
    const QString warnings = form->warnings().join('\n');
    EXPECT_TRUE(warnings.contains("cmdMissing")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("cmdThrows")) << warnings.toStdString();
    EXPECT_EQ(form->control("cmdMissing"), nullptr);
    // A placeholder widget takes the place of the control whose server is missing, while control()
    // gives null for it.
    ASSERT_TRUE(form->item("cmdMissing")->widget);
    // The control whose bag failed was already created, so it stays on the form and is shown.
    EXPECT_TRUE(form->control("cmdThrows"));
    EXPECT_TRUE(form->control("cmdThrows")->isVisible());

    // Tab order follows the tab indexes; the focus starts on the lowest one.
    EXPECT_EQ(form->focusWidget(), go);
    QStringList chain;
    // The focus chain is a ring that also holds labels, frames and hidden widgets, hence the
    // filter. Should fewer than eight widgets qualify, the walk comes round to the first ones
    // again and the comparison fails instead of the loop running on.
    for (QWidget* w = go; chain.size() < 8; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus && !w->isHidden() && w->isEnabled() && form->isAncestorOf(w))
            chain << w->objectName();
    }
    // Tab indexes 1, 2, 3, 6, 9, 10, 11 and 13. Index 5 is TextStart, which is hidden, and 12 is
    // the placeholder, which takes no tab focus.
    EXPECT_EQ(chain,
              QStringList({"cmdGo", "textFrom", "chkOption", "cmdInside", "optA", "optB", "cmdPlain", "cmdThrows"}));

    // Loaded again while on screen (a designer reopening): everything shows but the hidden.
    form->load(data);
    QApplication::processEvents();
    EXPECT_TRUE(widget<QLabel>("lblInfo")->isVisible());
    EXPECT_TRUE(form->control("cmdInside")->isVisible());
    EXPECT_FALSE(widget<QLineEdit>("TextStart")->isVisible());
    EXPECT_EQ(form->control("cmdGo")->propertyByName("Log").toText(),
              "resize 975x855;read 975x855;resize 975x855;show");
}

TEST_F(FormTest, EnabledByNameOverEveryItemAndFramesStayUngreyed)
{
    showForm();
    auto* frame = widget<QWidget>("Frame1");
    // Taken before anything is disabled, for the pixel comparisons at the end.
    const QImage frameBefore = frame->grab().toImage();
    const QImage barBefore = widget<QProgressBar>("myProc")->grab().toImage();

    QStringList failed;
    for (const Form::Item& it : form->items()) {
        try {
            it.object->setPropertyByName("Enabled", Value(false));
            // Labels are switched back on at once, so the frame's picture can match the earlier
            // one.
            if (it.kind == "label")
                it.object->setPropertyByName("Enabled", Value(true));
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::MemberNotFound);
            failed << it.name;
        }
    }
    // The placeholder of the missing control takes Enabled too; only the dialog has none.
    EXPECT_EQ(failed, QStringList({"dlgFile"}));
    for (const Form::Item& it : form->items()) {
        // The dialog has no Enabled and would throw on the read. For the rest, a value that still
        // reads True is accepted only from a label.
        if (it.object->hasMember("Enabled")) {
            EXPECT_FALSE(it.object->propertyByName("Enabled").toBool() && it.kind != "label") << it.name.toStdString();
        }
    }
    EXPECT_FALSE(widget<QLineEdit>("textFrom")->isEnabled());
    EXPECT_FALSE(widget<QCheckBox>("chkOption")->isEnabled());
    EXPECT_FALSE(form->control("cmdGo")->isEnabled());

    // Frames, picture boxes and progress bars are not disabled in Qt's sense: nothing in
    // them turns grey, the labels least of all.
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(widget<QLabel>("lblInfo")->isEnabled());
    EXPECT_TRUE(widget<QProgressBar>("myProc")->isEnabled());
    // Only the check box and the control inside changed their look (each is disabled on
    // its own); enable them again and the frame paints exactly as before.
    widget<QCheckBox>("chkOption")->setEnabled(true);
    form->control("cmdInside")->setEnabled(true);
    QApplication::processEvents();
    EXPECT_EQ(frame->grab().toImage(), frameBefore);
    EXPECT_EQ(widget<QProgressBar>("myProc")->grab().toImage(), barBefore);
}

TEST_F(FormTest, ADisabledFrameBlocksTheInputOfWhatIsInside)
{
    showForm();
    auto* check = widget<QCheckBox>("chkOption");
    Control* inside = form->control("cmdInside");
    // Remembered because disabling the frame takes the policy away, and enabling it must bring
    // back this very one.
    const Qt::FocusPolicy insidePolicy = inside->focusPolicy();
    check->setFocus();
    ASSERT_EQ(form->focusWidget(), check);

    form->object("Frame1")->setPropertyByName("Enabled", Value(false));
    // The box still counts as enabled for Qt, so it is not greyed; what it loses is its focus
    // policy and its input.
    EXPECT_TRUE(check->isEnabled());
    EXPECT_NE(form->focusWidget(), check); // the focus moved on
    EXPECT_EQ(check->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(inside->focusPolicy(), Qt::NoFocus);
    const QPoint box(8, check->height() / 2); // on the box itself, where a click counts
    // Click and key are sent straight to the check box, so taking away the focus would not be
    // enough: the events themselves have to be stopped. The box was loaded as checked and must
    // stay so.
    QTest::mouseClick(check, Qt::LeftButton, {}, box);
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_EQ(check->checkState(), Qt::Checked);
    // This also shows that loading the box with Value 1 raised no Click.
    EXPECT_TRUE(sink.events.isEmpty());

    form->object("Frame1")->setPropertyByName("Enabled", Value(true));
    EXPECT_EQ(inside->focusPolicy(), insidePolicy);
    EXPECT_EQ(check->focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(check, Qt::LeftButton, {}, box);
    EXPECT_EQ(check->checkState(), Qt::Unchecked);
    // The blocked click is not delivered late: just the one made after enabling arrives.
    ASSERT_EQ(sink.events.size(), 1);
    EXPECT_EQ(sink.events[0].first, form->object("chkOption"));
    EXPECT_EQ(sink.events[0].second, -600); // Click
}

TEST_F(FormTest, ProgressBarKeepsItsExactValueAndPaintsOnlyWhenTheBarMoves)
{
    Dispatch* bar = form->object("myProc");
    auto* widgetBar = widget<QProgressBar>("myProc");
    bar->setPropertyByName("Value", Value(60.64f));
    // The property keeps the exact Single, while the Qt bar holds whole numbers and gets 60.
    EXPECT_EQ(bar->propertyByName("Value").toSingle(), 60.64f);
    EXPECT_EQ(bar->propertyByName("Value").type(), VarType::Single);
    EXPECT_EQ(widgetBar->value(), 60);
    // Above Max, below Min, and not a number. The last compares false with both limits, so a plain
    // pair of range tests would let it through. A refused value leaves the old one in place.
    for (const Value& bad : {Value(100.5f), Value(-1.0f), Value(std::numeric_limits<float>::quiet_NaN())}) {
        EXPECT_THROW(bar->setPropertyByName("Value", bad), Error);
        EXPECT_EQ(bar->propertyByName("Value").toSingle(), 60.64f);
    }
    EXPECT_THROW(bar->setPropertyByName("Max", Value(0.0f)), Error); // Min ≥ Max

    showForm();
    // Updates within the same percent paint nothing; several steps between two turns of the
    // event loop paint once, in the turn, never inside the setter.
    EXPECT_EQ(countPaints(widgetBar,
                          [&] {
                              // All these values still show as 60 on the bar. The event loop runs
                              // inside the counted action, so an update that was only scheduled
                              // would be counted as well.
                              for (float v = 60.65f; v < 60.99f; v += 0.01f)
                                  bar->setPropertyByName("Value", Value(v));
                              QApplication::processEvents();
                          }),
              0);
    int inSetter = -1;
    // Two counters watch the same bar. The inner one covers just the setters and must stay at 0;
    // the outer one also covers the event loop and must end at 1, though 19 values from 61 to 70
    // were set.
    const int total = countPaints(widgetBar, [&] {
        inSetter = countPaints(widgetBar, [&] {
            for (float v = 61; v <= 70; v += 0.5f)
                bar->setPropertyByName("Value", Value(v));
        });
        QApplication::processEvents();
    });
    EXPECT_EQ(inSetter, 0);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(widgetBar->value(), 70);

    // The status light repaints only when its colour changes.
    Dispatch* light = form->object("picStatus");
    // Makes the light green and lets that paint happen first, so the ten assignments that follow
    // change nothing.
    light->setPropertyByName("BackColor", Value::oleColor(0x0000FF00));
    QApplication::processEvents();
    EXPECT_EQ(countPaints(widget<QWidget>("picStatus"),
                          [&] {
                              for (int i = 0; i < 10; ++i)
                                  light->setPropertyByName("BackColor", Value::oleColor(0x0000FF00));
                              QApplication::processEvents();
                          }),
              0);
    EXPECT_EQ(light->propertyByName("BackColor").toOleColor(), 0x0000FF00u);
    const QImage lit = widget<QWidget>("picStatus")->grab().toImage();
    // The centre is sampled to stay clear of any border.
    EXPECT_EQ(lit.pixelColor(lit.width() / 2, lit.height() / 2), QColor(0, 255, 0));
}

TEST_F(FormTest, CommonDialogThroughTheServicesAndBuiltinMembers)
{
    FakeServices services;
    // The services object is a local of this test, so the current one is set back to null once the
    // dialog checks are done.
    Services::setCurrent(&services);
    Dispatch* dialog = form->object("dlgFile");
    dialog->setPropertyByName("FileName", Value("/media/old.bin"));
    dialog->setPropertyByName("Filter", Value("文件类型*.bin|*.bin"));
    try {
        // The answer is still null, so the box is cancelled. That comes back as an error, not as
        // an empty name, and FileName keeps its old value.
        dialog->callByName("ShowOpen");
        ADD_FAILURE() << "a cancelled box must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Cancelled);
    }
    EXPECT_EQ(services.seenFilter, "文件类型*.bin|*.bin");
    EXPECT_EQ(services.seenName, "/media/old.bin");
    EXPECT_EQ(dialog->propertyByName("FileName").toText(), "/media/old.bin");
    services.answer = "/home/me/new name.bin";
    dialog->callByName("ShowOpen");
    EXPECT_EQ(dialog->propertyByName("FileName").toText(), "/home/me/new name.bin");
    Services::setCurrent(nullptr);

    // A few members of the other kinds, and their failures.
    Dispatch* text = form->object("textFrom");
    text->setPropertyByName("Text", Value("<b>not markup</b>"));
    EXPECT_EQ(widget<QLineEdit>("textFrom")->text(), "<b>not markup</b>");
    Dispatch* label = form->object("lblInfo");
    label->setPropertyByName("Caption", Value("At present completes 17.7 KB(60.64%)"));
    EXPECT_EQ(widget<QLabel>("lblInfo")->text(), "At present completes 17.7 KB(60.64%)");
    label->setPropertyByName("Left", Value(480));
    // 480 twips are 32 pixels; the property itself still reads in twips.
    EXPECT_EQ(widget<QLabel>("lblInfo")->x(), 32);
    EXPECT_EQ(label->propertyByName("Left").toInt32(), 480);
    EXPECT_EQ(label->propertyByName("Name").toText(), "lblInfo");
    // Name can be read but not assigned. The three lines after it try an unknown member, a check
    // box value outside its range and a negative width.
    EXPECT_THROW(label->setPropertyByName("Name", Value("other")), Error);
    EXPECT_THROW(label->propertyByName("NoSuchThing"), Error);
    EXPECT_THROW(form->object("chkOption")->setPropertyByName("Value", Value(qint16(3))), Error);
    EXPECT_THROW(text->setPropertyByName("Width", Value(-15)), Error);
    // A frame's ForeColor is its caption's; the labels inside keep their own.
    const QColor labelText = widget<QLabel>("lblInfo")->palette().color(QPalette::WindowText);
    form->object("Frame1")->setPropertyByName("ForeColor", Value::oleColor(0x000000FF));
    EXPECT_EQ(widget<QLabel>("lblInfo")->palette().color(QPalette::WindowText), labelText);

    // Option buttons selected in code raise Click and clear the others of their container.
    sink.events.clear();
    form->object("optB")->setPropertyByName("Value", Value(true));
    EXPECT_FALSE(widget<QRadioButton>("optA")->isChecked());
    ASSERT_EQ(sink.events.size(), 1);
    EXPECT_EQ(sink.events[0].first, form->object("optB"));
    QTest::mouseClick(widget<QPushButton>("cmdPlain"), Qt::LeftButton);
    ASSERT_EQ(sink.events.size(), 2);
    EXPECT_EQ(sink.events[1].first, form->object("cmdPlain"));
}

// Whatever a Click handler throws stays out of Qt's signal (a throw through it ends the
// program); a change in code hands the failure to the code that made it.
TEST_F(FormTest, ClickHandlerFailuresNeverCrossTheEventLoop)
{
    struct ThrowingSink : EventSink {
        int thrown = 0;
        void handleEvent(Dispatch*, qint32, QList<Value>&) override
        {
            // Cycles through three kinds of failure: the framework's Error, a standard exception
            // and a plain int. Three clicks use up one round, so the fourth call, made by the
            // assignment in code, throws an Error again.
            switch (thrown++ % 3) {
            case 0:
                throw Error(ErrorCode::General, QStringLiteral("framework failure"));
            case 1:
                throw std::runtime_error("standard failure");
            default:
                throw 42; // neither
            }
        }
    } throwing;
    form->setEventSink(&throwing);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(widget<QPushButton>("cmdPlain"), Qt::LeftButton);
    // Proves that the handler really ran for each click and that its exceptions were stopped on
    // the way out, since mouseClick() returned normally.
    EXPECT_EQ(throwing.thrown, 3);
    EXPECT_THROW(form->object("optB")->setPropertyByName("Value", Value(true)), Error);
    // The selection stands although its handler failed.
    EXPECT_TRUE(widget<QRadioButton>("optB")->isChecked());
    // The throwing sink ends with this test body, before the form does, so the form is given the
    // fixture's sink again.
    form->setEventSink(&sink);
}

TEST_F(FormTest, HostedControlsReachTheSinkAndTheFormsSignal)
{
    Control* go = form->control("cmdGo");
    Dispatch* byName = form->object("cmdGo");
    // Its events: source is the control, by-reference arguments come back changed.
    EXPECT_EQ(byName->callByName("Fire").toInt16(), 50);
    ASSERT_EQ(sink.events.size(), 1);
    EXPECT_EQ(sink.events[0].first, static_cast<Dispatch*>(go));
    // itemOf() accepts both the control itself, as it appears in events, and the object the form
    // gives out for scripting.
    EXPECT_EQ(form->itemOf(sink.events[0].first), form->item("cmdGo"));
    EXPECT_EQ(form->itemOf(byName), form->item("cmdGo"));

    QSignalSpy changed(form.get(), &Form::controlPropertyChanged);
    byName->setPropertyByName("Caption", Value("停止"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toString(), "cmdGo");
    EXPECT_EQ(changed[0][1].toInt(), -1);
    EXPECT_EQ(changed[0][2].toString(), "Caption");

    // The extender adds position and size in twips; the rest is the control's own.
    byName->setPropertyByName("Width", Value(1500));
    // 1500 twips are 100 pixels, and the 300 for Left are 20. The site's rectangle follows both
    // changes, while top and height stay at 120 and 855.
    EXPECT_EQ(go->twipsWidth(), 1500);
    EXPECT_EQ(go->width(), 100);
    byName->setPropertyByName("Left", Value(300));
    EXPECT_EQ(go->x(), 20);
    EXPECT_EQ(byName->propertyByName("Left").toInt32(), 300);
    EXPECT_EQ(go->propertyByName("SiteRect").toText(), "cmdGo:300,120,1500,855");
    EXPECT_EQ(byName->propertyByName("Name").toText(), "cmdGo");
    EXPECT_EQ(byName->propertyByName("Caption").toText(), "停止");
}

TEST_F(FormTest, SaveAsksEachControlForAFreshBagAndKeepsTheRest)
{
    // Three changes with different fates: the control's own caption and the height are saved, the
    // label's caption is not.
    form->object("cmdGo")->setPropertyByName("Caption", Value("复制"));
    form->object("cmdGo")->setPropertyByName("Height", Value(600));
    form->object("lblInfo")->setPropertyByName("Caption", Value("changed at run time"));
    const FormData saved = form->snapshot();

    ASSERT_EQ(saved.items.size(), data.items.size());
    const FormItem& go = saved.items[0];
    ASSERT_EQ(go.name, "cmdGo");
    // Two extents and the caption. The width was not touched, so its extent is still 1720; the
    // height extent follows the new 600 twips.
    ASSERT_EQ(go.properties.size(), 3);
    EXPECT_EQ(go.properties.entries()[0].key, "_extentx");
    EXPECT_EQ(go.properties.entries()[0].value.toInt32(), 1720);
    EXPECT_EQ(go.properties.entries()[1].key, "_extenty");
    EXPECT_EQ(go.properties.entries()[1].value.toInt32(), twipsToHimetric(600));
    EXPECT_EQ(go.properties.read("Caption").toText(), "复制");
    // What the control writes the same as right after loading stays as the file had it:
    // here not at all.
    EXPECT_FALSE(go.properties.contains("Written"));
    EXPECT_EQ(go.rect, QRect(120, 120, 975, 600));
    // Built-ins and the control that could not be created: as they were loaded.
    for (int i = 1; i < saved.items.size(); ++i) {
        const FormItem& item = saved.items[i];
        // Hosted controls write bags of their own and may differ from the file. All other items
        // must match value by value, which includes lblInfo with its caption from before the run.
        if (item.kind.startsWith("FwForm."))
            continue;
        EXPECT_EQ(item.properties.size(), data.items[i].properties.size()) << item.name.toStdString();
        for (int k = 0; k < item.properties.size(); ++k)
            EXPECT_TRUE(item.properties.entries()[k].value == data.items[i].properties.entries()[k].value);
    }

    // Through the file and back into a new form.
    QStringList warnings;
    const FormData reread = FormFile::parse(FormFile::serialize(saved, QString()), QString(), &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    Form again;
    again.load(reread);
    EXPECT_EQ(again.control("cmdGo")->propertyByName("Caption").toText(), "复制");
    EXPECT_EQ(again.control("cmdGo")->twipsHeight(), 600);
    EXPECT_EQ(again.snapshot().items[0].properties.read("_extenty").toInt32(), twipsToHimetric(600));
    // Item 13 is cmdMissing: its properties survive two forms although its server was never found.
    EXPECT_EQ(again.snapshot().items.at(13).properties.read("Caption").toText(), "kept as it was");
}

TEST(FormLoad, DamagedFormDataIsWarnedAboutAndTheRestBuilds)
{
    // This test does not use the fixture, so it registers the server library itself and can run
    // alone.
    ObjectFactory::addServerLibrary(QStringLiteral("FwFormServer"));
    const FormData data = FormFile::parse(R"(CopravoForm 1
begin form frmBad
    Caption         String  "still here"
    Nonsense        Long    1
end
begin label lblLost
    @container      NoSuchFrame
    Caption         String  "on the form"
end
begin frame A
    @container      B
end
begin frame B
    @container      A
end
begin label lblInLabel
    @container      lblLost
end
begin checkbox chk
    Value           Integer 7
    Caption         String  "rest applies"
    Wobble          Boolean True
end
begin progressbar bar
    Value           Single  50
    Max             Single  40
end
begin FwForm.fake huge
    _extentx        Long    2000000000
    _extenty        Long    -5
end
begin picturebox picHuge
    @rect           2147483647 0 2147483647 2147483647
end
)",
                                          QString());
    // The text above is well formed; what is wrong is its meaning: unknown properties, a container
    // that does not exist, two frames inside each other, a label as container, and values out of
    // range. Those come to light in load(), which warns and goes on.
    Form form;
    form.load(data);
    EXPECT_EQ(form.windowTitle(), "still here");
    const QString warnings = form.warnings().join('\n');
    // Each fragment belongs to a different fault. The progress bar's Value of 50 is refused
    // because Max is 40.
    for (const char* name : {"Nonsense", "lblLost", "contain each other", "lblInLabel", "chk: Value", "Wobble",
                             "bar: Value", "huge: a size"})
        EXPECT_TRUE(warnings.contains(QString::fromUtf8(name))) << name << "\n" << warnings.toStdString();
    // With its container unknown, the label is put on the form itself.
    EXPECT_EQ(form.item("lblLost")->widget->parentWidget(), &form);
    EXPECT_EQ(qobject_cast<QCheckBox*>(form.item("chk")->widget.data())->text(), "rest applies");
    // No item is dropped for its faults; all eight blocks of the text are there.
    EXPECT_EQ(form.items().size(), 8);
    // The width is cut to 4096 pixels and the negative height is raised to 0.
    EXPECT_EQ(form.control("huge")->size(), QSize(4096, 0));
    // A built-in's widget is no larger than a hosted control's may be; its twips stay.
    EXPECT_EQ(form.item("picHuge")->widget->size(), QSize(4096, 4096));
    // Twips have a bound of their own: the 2147483647 of the file reads back as 1000000000, far
    // more than 4096 pixels would give.
    EXPECT_EQ(form.object("picHuge")->propertyByName("Width").toInt32(), 1000000000);
}

// Containers nested thousands deep, in either order of the blocks and of either kind: no
// stack runs out, and no widget gets more ancestors than the limit (Qt's work for each
// widget grows with them, so 6,000 frames took seconds to show).
TEST(FormLoad, ContainersNestBoundedlyDeepWhateverTheOrder)
{
    for (const char* kind : {"frame", "picturebox"}) {
        for (const bool innerFirst : {true, false}) {
            SCOPED_TRACE(std::string(kind) + (innerFirst ? " inner first" : " outer first"));
            FormData deep;
            for (int i = 0; i < 3000; ++i) {
                FormItem box;
                box.kind = kind;
                box.name = QStringLiteral("f%1").arg(i);
                // Here f0 lies in f1 and so on up to f2999, which names f3000, a box that is not
                // in the data. In the other order f0 has no container and each later box lies in
                // the one before.
                if (innerFirst)
                    box.container = QStringLiteral("f%1").arg(i + 1); // each inside the next
                else if (i > 0)
                    box.container = QStringLiteral("f%1").arg(i - 1); // each inside the one before
                box.rect = QRect(15, 15, 300, 300);
                deep.items.append(box);
            }
            Form form;
            form.load(deep);
            // Boxes beyond the limit are still built; they only end up less deep than the data
            // asks.
            EXPECT_EQ(form.items().size(), 3000);
            EXPECT_TRUE(form.warnings().join('\n').contains("nest too deep"));
            int deepest = 0;
            for (const Form::Item& it : form.items()) {
                // The count includes the widget itself and stops at the form, so a box directly on
                // the form counts as 1.
                int ancestors = 0;
                for (QWidget* w = it.widget; w && w != &form; w = w->parentWidget())
                    ++ancestors;
                deepest = std::max(deepest, ancestors);
            }
            // The lower bound rules out a loader that keeps the limit by putting nearly everything
            // flat on the form.
            EXPECT_GT(deepest, 32);
            EXPECT_LE(deepest, 65);
        }
    }
}

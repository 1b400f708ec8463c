// The style property page, driven through a test site the way a designer drives it.
#include "buttonctl/Guids.h"
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/PropertyPage.h"
#include "framework/Server.h"
#include "framework/Twips.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The same three strings serve as dictionary keys in FakeControl, as lookup names for real
// controls and, spelled out again, in the expected write lists, so changing one means changing
// those lists too.
const QString kStyle = QStringLiteral("风格");
const QString kDotted = QStringLiteral("虚线框");
const QString kBlue = QStringLiteral("蓝色框");

// An object with the page's three properties (or some of them) that records every write.
class FakeControl : public fw::Dispatch {
public:
    // Builds the member table and the stored values from one list. Dispids count from 1 in list
    // order, so the pairs for 虚线框, 蓝色框 and 风格 become 1, 2 and 3. A shorter list gives an object
    // that lacks a property, which failuresReachTheSite relies on.
    explicit FakeControl(QList<QPair<QString, fw::Value>> props)
    {
        m_info.name = QStringLiteral("_fake");
        qint32 dispid = 1;
        for (const auto& [name, value] : props) {
            // The read and the write entry share one dispid, as in a COM dispatch interface;
            // invoke tells them apart by kind alone.
            for (fw::MemberKind kind : {fw::MemberKind::PropertyGet, fw::MemberKind::PropertyPut}) {
                fw::MemberInfo m;
                m.name = name;
                m.dispid = dispid;
                m.kind = kind;
                m.type = QStringLiteral("Long");
                m_info.members.append(m);
            }
            m_names.insert(dispid, name);
            m_values.insert(name, value);
            ++dispid;
        }
    }
    // The argument order is dotted, blue, style. All three are qint32, so a swapped pair compiles
    // without a warning and only shows up as a wrong selection.
    FakeControl(qint32 dotted, qint32 blue, qint32 style)
        : FakeControl({{kDotted, fw::Value(dotted)}, {kBlue, fw::Value(blue)}, {kStyle, fw::Value(style)}})
    {}

    const fw::InterfaceInfo& interfaceInfo() const override { return m_info; }
    // Looks the dispid up first and throws before it touches any value. Any kind other than
    // PropertyGet is then handled as a write.
    fw::Value invoke(qint32 dispid, fw::MemberKind kind, QList<fw::Value>& args) override
    {
        // An unknown dispid yields an empty string here, which is what the next check turns into
        // MemberNotFound.
        const QString name = m_names.value(dispid);
        if (name.isEmpty())
            throw fw::Error(fw::ErrorCode::MemberNotFound, QStringLiteral("no member %1").arg(dispid));
        if (kind == fw::MemberKind::PropertyGet)
            return m_values.value(name);
        // QList::value gives a default value when args is empty, so a write without an argument
        // stores that instead of reading past the end.
        m_values[name] = args.value(0);
        // Writing 1 to 虚线框 logs "虚线框=1". The line is added even when the value does not change,
        // which lets the tests see the page writing back what it has just read.
        writes.append(QStringLiteral("%1=%2").arg(name, args.value(0).toText()));
        return {};
    }

    // Reads the store directly, so a check neither goes through invoke nor depends on the dispids.
    qint32 value(const QString& name) const { return m_values.value(name).toInt32(); }

    // Writes in the order they arrived. The constructor fills the store without logging, so a new
    // object starts with an empty list; tests clear it to look at one step at a time.
    QStringList writes;

private:
    fw::InterfaceInfo m_info;
    QHash<qint32, QString> m_names;
    QHash<QString, fw::Value> m_values;
};

// Plays the host of the page. A test changes the selection by assigning objects and then calls
// selectionChanged itself, because nothing here notifies the page.
class TestSite : public fw::PropertyPageSite {
public:
    QList<fw::Dispatch*> selectedObjects() const override { return objects; }
    // Counts calls whatever the flag says. The tests expect the count to stay 0, since the page
    // writes to the control directly instead of announcing a pending change.
    void setChanged(bool) override { ++changedCalls; }
    void pageFailed(const fw::Error& error) override { failures.append(error.description()); }

    // Borrowed pointers, in selection order; the test owns the objects. Order matters because only
    // the first one is meant to be changed.
    QList<fw::Dispatch*> objects;
    int changedCalls = 0;
    QStringList failures;
};

// The page is created without a parent widget, so this delete is the one that frees it.
struct PageDeleter {
    void operator()(fw::PropertyPage* page) const { delete page; }
};
using PagePtr = std::unique_ptr<fw::PropertyPage, PageDeleter>;

// Returns null if the factory gives no page, so callers check the result before using it. The site
// is only borrowed and is therefore declared before the page in the tests, which makes it outlive
// the page. No selection is read here: the page is still in its initial state.
PagePtr createPage(TestSite* site)
{
    PagePtr page(fw::ObjectFactory::createPropertyPage(lumisk::kClsidPage, nullptr));
    if (page)
        page->setSite(site);
    return page;
}

// Searches the whole tree below the page, so options inside the frames are found too. The result
// is null when the name is absent or the widget is not a T.
template <class T>
T* child(QWidget* page, const QString& name)
{
    return page->findChild<T*>(name);
}

// The names of the checked options, in the order ty, r1, r2.
QStringList checkedOptions(QWidget* page)
{
    // The fixed name order makes the result comparable as a list, whatever order the widgets were
    // created or clicked in. An option that does not exist is skipped and so looks the same as an
    // unchecked one.
    QStringList names;
    for (const char* name : {"ty_0", "ty_1", "ty_2", "r1_0", "r1_1", "r2_0", "r2_1"}) {
        auto* option = child<QRadioButton>(page, QLatin1String(name));
        if (option && option->isChecked())
            names << QLatin1String(name);
    }
    return names;
}

// On the circle of an option (its caption may be shorter than the button), in the
// middle of anything else; to whatever lies there, as a real click would (a sample button
// takes its input through the parts it is made of).
void click(QWidget* widget)
{
    // On a null widget this records the failure and returns from click only; the calling test goes
    // on to its next statement.
    QVERIFY(widget);
    // An option of 1815 by 255 twips is 121 by 17 pixels, which gives the point (8, 8). Its centre
    // would be near x = 60, which can lie to the right of a short caption, where a radio button
    // does not react.
    QPoint at = qobject_cast<QRadioButton*>(widget) ? QPoint(widget->height() / 2, widget->height() / 2)
                                                    : widget->rect().center();
    QWidget* target = widget;
    // The event is sent straight to the chosen widget, so the point has to be converted to the
    // inner widget's own coordinates before the target is switched.
    if (QWidget* inner = widget->childAt(at)) {
        at = inner->mapFrom(widget, at);
        target = inner;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

// The samples are real buttons: they click only once they have the focus, which needs an
// active window.
bool showActive(QWidget* page)
{
    page->show();
    page->activateWindow();
    // activateWindow only asks the window system; activation arrives through the event loop, which
    // this call runs. It returns false on timeout, so callers verify it before clicking a sample.
    return QTest::qWaitForWindowActive(page);
}

} // namespace

class TestPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and makes the library known to the factory; createPage and
    // createControl depend on it.
    void initTestCase() { fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk")); }

    // One row per widget. The container is the parent's object name, empty for the page itself,
    // and the rectangle is in twips relative to that container, not to the page.
    void layoutFollowsTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");

        // At 15 twips to the pixel this frame is 145 by 129 pixels.
        QTest::newRow("Frame1") << "Frame1"
                                << "" << QRect(0, 0, 2175, 1935) << "焦点";
        QTest::newRow("r1_0") << "r1_0"
                              << "Frame1" << QRect(240, 600, 1815, 255) << "按下后有虚线边框";
        QTest::newRow("r1_1") << "r1_1"
                              << "Frame1" << QRect(240, 1320, 1815, 255) << "按下后无虚线边框";
        QTest::newRow("Frame2") << "Frame2"
                                << "" << QRect(0, 2160, 2175, 1935) << "失去焦点";
        QTest::newRow("r2_0") << "r2_0"
                              << "Frame2" << QRect(240, 480, 1575, 255) << "白色";
        QTest::newRow("r2_1") << "r2_1"
                              << "Frame2" << QRect(240, 1080, 1575, 255) << "蓝色";
        QTest::newRow("Frame3") << "Frame3"
                                << "" << QRect(2280, 0, 2535, 1815) << "风格";
        // The style options have no caption; the sample beside each shows what it stands for. The
        // option ends at 495 twips and the sample starts at 480, so they overlap by one pixel,
        // well away from the point that click uses.
        QTest::newRow("ty_0") << "ty_0"
                              << "Frame3" << QRect(240, 360, 255, 255) << "";
        QTest::newRow("ty_1") << "ty_1"
                              << "Frame3" << QRect(240, 840, 255, 255) << "";
        QTest::newRow("ty_2") << "ty_2"
                              << "Frame3" << QRect(240, 1320, 255, 255) << "";
        QTest::newRow("command_0") << "command_0"
                                   << "Frame3" << QRect(480, 240, 1815, 375) << "天蓝色";
        QTest::newRow("command_1") << "command_1"
                                   << "Frame3" << QRect(480, 720, 1815, 375) << "橄榄绿";
        QTest::newRow("command_2") << "command_2"
                                   << "Frame3" << QRect(480, 1200, 1815, 375) << "银色";
        QTest::newRow("Command1") << "Command1"
                                  << "" << QRect(2280, 2040, 2655, 255) << "恢复默认值";
        // The text column is not compared for this row, because a plain text edit matches none of
        // the three casts in the test. pageAndSamplesAsCreated looks at its content instead.
        QTest::newRow("Text1") << "Text1"
                               << "" << QRect(2400, 2280, 2655, 1815) << "";
    }

    void layoutFollowsTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, container);
        QFETCH(QRect, twips);
        QFETCH(QString, text);

        TestSite site;
        PagePtr page = createPage(&site);
        QVERIFY(page);
        auto* widget = child<QWidget>(page.get(), name);
        QVERIFY2(widget, qPrintable(name));
        // geometry() is relative to the parent widget, which is why the table can hold container
        // coordinates. The parent is then checked separately, as equal numbers in another frame
        // would pass here.
        QCOMPARE(widget->geometry(), fw::twipsToPixels(twips));
        QWidget* parent = widget->parentWidget();
        QCOMPARE(parent == page.get() ? QString() : parent->objectName(), container);

        // Each kind of widget keeps its text elsewhere: a frame in its title, radio and push
        // buttons in text(), a sample in its Caption property.
        if (auto* frame = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(frame->title(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* sample = qobject_cast<fw::Control*>(widget))
            QCOMPARE(sample->propertyByName(QStringLiteral("Caption")).toText(), text);
    }

    void pageAndSamplesAsCreated()
    {
        TestSite site;
        PagePtr page = createPage(&site);
        QVERIFY(page);
        QCOMPARE(page->caption(), QStringLiteral("Lumisk new 1.0"));
        // 5130 / 15 = 342 and 4155 / 15 = 277, the pixel size expected on the next line.
        QCOMPARE(page->twipsSize(), QSize(5130, 4155));
        QCOMPARE(page->size(), QSize(342, 277));
        // No style option is checked until a control has been read, while the other two groups
        // start on their first option.
        QCOMPARE(checkedOptions(page.get()), QStringList({"r1_0", "r2_0"}));

        auto* help = child<QPlainTextEdit>(page.get(), QStringLiteral("Text1"));
        QVERIFY(help);
        QVERIFY(help->isReadOnly());
        // A line break shows that the text kept its separate lines on the way into the widget.
        QVERIFY(help->toPlainText().contains(QLatin1Char('\n')));

        // The page's Chinese texts need a face that has them, whatever "宋体" maps to here.
        const QString family = QFontInfo(page->font()).family();
        QVERIFY2(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family), qPrintable(family));

        // The number in a sample's name is also its style value, so command_2 must have style 2;
        // the other properties are the same for the three samples.
        for (int i = 0; i < 3; ++i) {
            auto* sample = child<fw::Control>(page.get(), QStringLiteral("command_%1").arg(i));
            QVERIFY(sample);
            QCOMPARE(sample->propertyByName(kStyle).toInt32(), i);
            QCOMPARE(sample->propertyByName(QStringLiteral("图")).toInt32(), 0);
            QCOMPARE(sample->propertyByName(kDotted).toInt32(), 0);
            QCOMPARE(sample->propertyByName(kBlue).toInt32(), 0);
            const fw::Font font = sample->propertyByName(QStringLiteral("Font")).toFont();
            QCOMPARE(font.name, QStringLiteral("宋体"));
            QCOMPARE(font.size, 9.0f);
            QCOMPARE(font.charset, 134);
        }
        // Building the page and setting up its samples must not look like an edit to the host.
        QCOMPARE(site.changedCalls, 0);
    }

    // Opening the page selects the control's options and writes the same values back;
    // a value no option stands for selects none in its group, is not written, and the
    // apply step leaves it alone.
    void selectionAndApply_data()
    {
        // The first three columns are the control's values, then come the options expected to be
        // checked, the writes on selection and the writes on apply.
        QTest::addColumn<int>("dotted");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("selectionWrites");
        QTest::addColumn<QStringList>("applyWrites");

        // The writes come in the order dotted, blue, style, while the checked names start with the
        // style group.
        QTest::newRow("1 1 1") << 1 << 1 << 1 << QStringList{"ty_1", "r1_1", "r2_1"}
                               << QStringList{"虚线框=1", "蓝色框=1", "风格=1"}
                               << QStringList{"虚线框=1", "蓝色框=1", "风格=1"};
        QTest::newRow("0 0 2") << 0 << 0 << 2 << QStringList{"ty_2", "r1_0", "r2_0"}
                               << QStringList{"虚线框=0", "蓝色框=0", "风格=2"}
                               << QStringList{"虚线框=0", "蓝色框=0", "风格=2"};
        // 7 matches none of ty_0 to ty_2, so no ty name is listed and 风格 is absent from both write
        // lists. The other two groups carry on as usual.
        QTest::newRow("style 7") << 0 << 1 << 7 << QStringList{"r1_0", "r2_1"} << QStringList{"虚线框=0", "蓝色框=1"}
                                 << QStringList{"虚线框=0", "蓝色框=1"};
        QTest::newRow("style -1") << 1 << 0 << -1 << QStringList{"r1_1", "r2_0"} << QStringList{"虚线框=1", "蓝色框=0"}
                                  << QStringList{"虚线框=1", "蓝色框=0"};
        // The same rule for the dotted group, which has options for 0 and 1 only.
        QTest::newRow("dotted 5") << 5 << 0 << 0 << QStringList{"ty_0", "r2_0"} << QStringList{"蓝色框=0", "风格=0"}
                                  << QStringList{"蓝色框=0", "风格=0"};
        // Two groups without a match at once: only 虚线框 is written.
        QTest::newRow("blue 2, style 3") << 1 << 2 << 3 << QStringList{"r1_1"} << QStringList{"虚线框=1"}
                                         << QStringList{"虚线框=1"};
    }

    void selectionAndApply()
    {
        QFETCH(int, dotted);
        QFETCH(int, blue);
        QFETCH(int, style);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, selectionWrites);
        QFETCH(QStringList, applyWrites);

        // The page first shows another control, so every group has a selection to lose.
        FakeControl before(1, 1, 1);
        FakeControl control(dotted, blue, style);
        TestSite site;
        PagePtr page = createPage(&site);
        QVERIFY(page);
        // This leaves ty_1, r1_1 and r2_1 checked. In the "style 7" row a ty_1 that survived the
        // second selection would show up in the checked list.
        site.objects = {&before};
        page->selectionChanged();
        site.objects = {&control};
        page->selectionChanged();

        QCOMPARE(checkedOptions(page.get()), checked);
        QCOMPARE(control.writes, selectionWrites);

        // Drops the writes made on selection, so the next comparison sees those of applyChanges
        // alone.
        control.writes.clear();
        page->applyChanges();
        QCOMPARE(control.writes, applyWrites);

        // Holds for values without an option too: a style of 7 is still 7 after selection and
        // apply.
        QCOMPARE(control.value(kDotted), dotted);
        QCOMPARE(control.value(kBlue), blue);
        QCOMPARE(control.value(kStyle), style);
        QCOMPARE(site.changedCalls, 0);
        QVERIFY(site.failures.isEmpty());
    }

    // Each click changes the control at once; OK afterwards writes the same values.
    void clicksWriteAtOnce()
    {
        FakeControl control(0, 0, 0);
        TestSite site;
        site.objects = {&control};
        PagePtr page = createPage(&site);
        QVERIFY(page);
        page->show();
        page->selectionChanged();
        // Selecting the control has already written its three zeros back; they must not be counted
        // as clicks.
        control.writes.clear();

        click(child<QRadioButton>(page.get(), QStringLiteral("r1_1")));
        QCOMPARE(control.value(kDotted), 1);
        click(child<QRadioButton>(page.get(), QStringLiteral("r2_1")));
        QCOMPARE(control.value(kBlue), 1);
        click(child<QRadioButton>(page.get(), QStringLiteral("ty_2")));
        QCOMPARE(control.value(kStyle), 2);
        // Exactly one write per click, in click order. Changing an option also unchecks its
        // neighbour, and that must not cause a write of its own.
        QCOMPARE(control.writes, QStringList({"虚线框=1", "蓝色框=1", "风格=2"}));
        QCOMPARE(checkedOptions(page.get()), QStringList({"ty_2", "r1_1", "r2_1"}));

        page->applyChanges(); // OK
        QCOMPARE(control.value(kDotted), 1);
        QCOMPARE(control.value(kBlue), 1);
        QCOMPARE(control.value(kStyle), 2);
        QCOMPARE(site.changedCalls, 0);
    }

    void restoreDefaultsKeepsStyle()
    {
        FakeControl control(1, 1, 2);
        TestSite site;
        site.objects = {&control};
        PagePtr page = createPage(&site);
        QVERIFY(page);
        page->show();
        page->selectionChanged();
        control.writes.clear();

        // All values start away from their defaults except that style 2 has to survive, so a reset
        // that did nothing or reset too much would be noticed.
        click(child<QPushButton>(page.get(), QStringLiteral("Command1")));
        QCOMPARE(checkedOptions(page.get()), QStringList({"ty_2", "r1_0", "r2_0"}));
        // One click gives two writes, and 风格 is not even rewritten with its old value.
        QCOMPARE(control.writes, QStringList({"虚线框=0", "蓝色框=0"}));
        QCOMPARE(control.value(kStyle), 2);
    }

    // A click on a sample selects its style and sets it on the control before any OK;
    // the samples keep their own styles.
    void sampleSelectsItsStyle()
    {
        FakeControl control(0, 0, 0);
        TestSite site;
        site.objects = {&control};
        PagePtr page = createPage(&site);
        QVERIFY(page);
        // Must come before the click on the sample, which would otherwise be ignored.
        QVERIFY(showActive(page.get()));
        page->selectionChanged();
        control.writes.clear();

        auto* olive = child<fw::Control>(page.get(), QStringLiteral("command_1"));
        QVERIFY(olive);
        click(olive);
        QCOMPARE(checkedOptions(page.get()), QStringList({"ty_1", "r1_0", "r2_0"}));
        // A single write, although the click both checks ty_1 and sets the style: the two effects
        // must not each write.
        QCOMPARE(control.writes, QStringList({"风格=1"}));
        for (int i = 0; i < 3; ++i) {
            auto* sample = child<fw::Control>(page.get(), QStringLiteral("command_%1").arg(i));
            QCOMPARE(sample->propertyByName(kStyle).toInt32(), i);
        }
        QVERIFY(site.failures.isEmpty());
    }

    // Real controls from the library: with two selected, only the first one changes.
    void onlyTheFirstSelectedChanges()
    {
        // Declared before the controls so that it is destroyed after them. Each control leaves its
        // parent when deleted, so the host does not delete it again.
        QWidget host;
        std::unique_ptr<fw::Control> first(fw::ObjectFactory::createControl(QStringLiteral("Facetra.command"), &host));
        std::unique_ptr<fw::Control> second(fw::ObjectFactory::createControl(QStringLiteral("Facetra.command"), &host));
        QVERIFY(first && second);
        // Three values that differ from the untouched second control's zeros, so the options show
        // which of the two was read.
        first->setPropertyByName(kStyle, fw::Value(qint32(1)));
        first->setPropertyByName(kDotted, fw::Value(qint32(1)));
        first->setPropertyByName(kBlue, fw::Value(qint32(1)));

        TestSite site;
        site.objects = {first.get(), second.get()};
        PagePtr page = createPage(&site);
        QVERIFY(page);
        page->show();
        page->selectionChanged();
        QCOMPARE(checkedOptions(page.get()), QStringList({"ty_1", "r1_1", "r2_1"}));
        QCOMPARE(first->propertyByName(kStyle).toInt32(), 1);

        // Covers the three ways of writing: an option, the defaults button and apply. The first
        // control should go from 1, 1, 1 to style 2 with dotted and blue at 0.
        click(child<QRadioButton>(page.get(), QStringLiteral("ty_2")));
        click(child<QPushButton>(page.get(), QStringLiteral("Command1")));
        page->applyChanges();

        QCOMPARE(first->propertyByName(kStyle).toInt32(), 2);
        QCOMPARE(first->propertyByName(kDotted).toInt32(), 0);
        QCOMPARE(first->propertyByName(kBlue).toInt32(), 0);
        QCOMPARE(second->propertyByName(kStyle).toInt32(), 0);
        QCOMPARE(second->propertyByName(kDotted).toInt32(), 0);
        QCOMPARE(second->propertyByName(kBlue).toInt32(), 0);
        QVERIFY(site.failures.isEmpty());
    }

    // Failures go to the host as fw::Error: thrown from the site's own calls, handed to
    // pageFailed from a click. The page's options stay as they were.
    void failuresReachTheSite()
    {
        TestSite site;
        PagePtr page = createPage(&site);
        QVERIFY(page);
        QVERIFY(showActive(page.get()));

        // No selection.
        QVERIFY_THROWS_EXCEPTION(fw::Error, page->selectionChanged());
        // Called directly by the host, so the error can travel up as an exception. A click arrives
        // through Qt's event handling, which exceptions must not cross, hence pageFailed for the
        // clicks below.
        QVERIFY_THROWS_EXCEPTION(fw::Error, page->applyChanges());
        click(child<QRadioButton>(page.get(), QStringLiteral("ty_1")));
        click(child<QPushButton>(page.get(), QStringLiteral("Command1")));
        click(child<fw::Control>(page.get(), QStringLiteral("command_2")));
        // One failure per click. The two calls that threw are not reported a second time, or there
        // would be 5.
        QCOMPARE(site.failures.size(), 3);

        // A control without 风格: nothing is written, the options keep their state.
        FakeControl partial({{kDotted, fw::Value(qint32(1))}, {kBlue, fw::Value(qint32(1))}});
        site.objects = {&partial};
        // Taken after the failed clicks, so the later comparison does not assume what state they
        // left.
        const QStringList before = checkedOptions(page.get());
        // A try block rather than the macro, because the code and the description are checked as
        // well.
        try {
            page->selectionChanged();
            QFAIL("a missing property must fail");
        } catch (const fw::Error& error) {
            QCOMPARE(error.code(), fw::ErrorCode::MemberNotFound);
            // FakeControl's own message holds just a dispid, so finding the property name here
            // shows that the error comes from looking up the name.
            QVERIFY2(error.description().contains(kStyle), qPrintable(error.description()));
        }
        // 虚线框 and 蓝色框 are present and valid, so an empty log means the page reads the three
        // properties before it writes the first.
        QVERIFY(partial.writes.isEmpty());
        QCOMPARE(checkedOptions(page.get()), before);

        // A value that is no number.
        FakeControl wrongType({{kDotted, fw::Value(qint32(0))},
                               {kBlue, fw::Value(qint32(0))},
                               {kStyle, fw::Value(QStringLiteral("abc"))}});
        site.objects = {&wrongType};
        // Again only the last property is bad: "abc" does not convert to a number, and the two
        // good zeros before it must not be written.
        try {
            page->selectionChanged();
            QFAIL("a style that is no number must fail");
        } catch (const fw::Error& error) {
            QCOMPARE(error.code(), fw::ErrorCode::TypeMismatch);
        }
        QVERIFY(wrongType.writes.isEmpty());
    }

    void clickWithoutSiteDoesNotCrash()
    {
        // Bypasses createPage, which would set a site.
        PagePtr page(fw::ObjectFactory::createPropertyPage(lumisk::kClsidPage, nullptr));
        QVERIFY(page);
        page->show();
        click(child<QRadioButton>(page.get(), QStringLiteral("ty_0")));
        click(child<QPushButton>(page.get(), QStringLiteral("Command1")));
        // The option still reacts to the mouse even though there is no control to write to.
        QVERIFY(child<QRadioButton>(page.get(), QStringLiteral("ty_0"))->isChecked());
    }
};

QTEST_MAIN(TestPage)
#include "test_page.moc"

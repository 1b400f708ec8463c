/*
 * Builds the page's options and three live sample buttons, and carries each choice to the selected
 * control by property name. Clicks on an option, a sample or the restore button run inside
 * userStep, which reports failures, while selectionChanged and applyChanges let errors through to
 * their caller. Reading a control, restoring and clicking a sample meet in selectOption, which
 * checks the button and then has optionClicked write the value; a click on an option reaches
 * optionClicked directly. Button ids equal the property values, so the same number serves as group
 * id, row and saved value.
 */
#include "buttonctl/Page.h"

#include "buttonctl/CommandTypes.h"
#include "buttonctl/Guids.h"
#include "framework/Control.h"
#include "framework/Error.h"
#include "framework/PropertyBag.h"
#include "framework/Server.h"
#include "framework/Twips.h"
#include "framework/Value.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtDebug>

// The library's own entry point: the samples are made by the same factory any host
// uses, so they are counted as live objects of the server like every other instance.
extern "C" Q_DECL_EXPORT qint32 DllGetClassObject(const QUuid* clsid, const QUuid* iid, void** factory);

namespace lumisk {

namespace {

// These must match the names in the control's member table character for character, since the
// properties are looked up by them. createSample spells the same names again as keys of the saved
// bag.
const QString kStyle = QStringLiteral("风格");
const QString kDotted = QStringLiteral("虚线框");
const QString kBlue = QStringLiteral("蓝色框");

// Indexed by style value, so the order must follow the style numbers 0, 1, 2. The narrow strings
// are UTF-8 and need fromUtf8 wherever they are used.
const char* const kSampleCaptions[3] = {"天蓝色", "橄榄绿", "银色"};

fw::Font sampleFont()
{
    fw::Font font;
    font.name = QStringLiteral("宋体");
    font.size = 9.0f;
    font.charset = 134;
    return font;
}

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(fw::twipsToPixels(QRect(left, top, width, height)));
}

// The last sentence tells the user that a click acts at once and that Cancel does not undo it.
// That holds because optionClicked writes to the control without waiting for applyChanges; change
// the two together.
QString helpText()
{
    return QStringLiteral("点圆点或样例按钮换皮肤。\n"
                          "焦点：按下后是否显示虚线框。\n"
                          "失去焦点：白色，或一直蓝色（适用于默认按钮）。\n"
                          "点击立即生效，取消不会撤销。");
}

} // namespace

// Hosts one sample button on the page: the page's font as ambient font, and its Click
// selects the style of the same row.
class SampleSite : public fw::ControlSite, public fw::EventSink {
public:
    // rect is in twips, relative to the frame that contains the sample, and is handed back
    // unchanged as the extender's rectangle.
    SampleSite(Page* page, int index, QRect rect) : m_page(page), m_index(index), m_rect(rect) {}

    fw::Font ambientFont() const override { return sampleFont(); }
    void propertyChanged(const QString&) override {}
    QString extenderName() const override { return QStringLiteral("command"); }
    QRect extenderRect() const override { return m_rect; }
    // The interface asks for a mutable sink from a const method, hence the cast; the site is its
    // own sink.
    fw::EventSink* eventSink() const override { return const_cast<SampleSite*>(this); }

    void handleEvent(fw::Dispatch*, qint32 id, QList<fw::Value>&) override
    {
        // Every event of the sample arrives here, mouse moves included, and all but Click are
        // dropped.
        if (id != dispid::Click || !m_page)
            return;
        // The step captures copies of the page and the index, not the site, so it does not depend
        // on the site's members while it runs.
        const int index = m_index;
        Page* page = m_page;
        page->userStep([page, index] { page->sampleClicked(index); });
    }

private:
    QPointer<Page> m_page;
    int m_index;
    QRect m_rect;
};

Page::Page(QWidget* parent) : fw::PropertyPage(parent)
{
    fw::installFontSubstitutions();
    setFont(sampleFont().toQFont());
    // caption and twipsSize are virtual, but during construction the calls reach Page's own
    // versions, even if a derived class overrides them.
    setWindowTitle(caption());
    setFixedSize(fw::twipsToPixels(twipsSize()));
    buildLayout();
}

Page::~Page()
{
    // The samples may still talk to their sites while they are torn down.
    for (fw::Control*& sample : m_samples) {
        // The samples are children of Frame3; deleting them here takes them out of it before the
        // base destructor deletes the remaining children. A sample that could not be created is
        // null, which delete accepts.
        delete sample;
        sample = nullptr;
    }
    // Sites are not QObjects and have no parent, so nothing else frees them. One exists for each
    // row even where its sample failed.
    for (SampleSite*& site : m_sampleSites) {
        delete site;
        site = nullptr;
    }
}

QString Page::caption() const { return QStringLiteral("Lumisk new 1.0"); }

// Children sit at absolute positions and the size is fixed, so this must enclose them all: the
// help text reaches 2400 + 2655 = 5055 across and 2280 + 1815 = 4095 down.
QSize Page::twipsSize() const { return QSize(5130, 4155); }

void Page::buildLayout()
{
    auto frame = [this](const char* name, const QString& title, int l, int t, int w, int h) {
        auto* box = new QGroupBox(title, this);
        box->setObjectName(QLatin1String(name));
        place(box, l, t, w, h);
        return box;
    };
    // Creates a radio button and registers it under index. That id is what idClicked reports, what
    // checkedId returns and what selectOption looks up with a property value.
    auto option = [this](QWidget* container, const QString& name, const QString& text, Group group, int index, int l,
                         int t, int w, int h) {
        auto* button = new QRadioButton(text, container);
        button->setObjectName(name);
        place(button, l, t, w, h);
        m_groups[group]->addButton(button, index);
        return button;
    };

    // The groups must exist before the first call of option, which adds its button to one of them.
    for (QButtonGroup*& group : m_groups) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
    }

    QGroupBox* frame1 = frame("Frame1", QStringLiteral("焦点"), 0, 0, 2175, 1935);
    m_r1[0] =
        option(frame1, QStringLiteral("r1_0"), QStringLiteral("按下后有虚线边框"), DottedGroup, 0, 240, 600, 1815, 255);
    m_r1[1] = option(frame1, QStringLiteral("r1_1"), QStringLiteral("按下后无虚线边框"), DottedGroup, 1, 240, 1320,
                     1815, 255);

    QGroupBox* frame2 = frame("Frame2", QStringLiteral("失去焦点"), 0, 2160, 2175, 1935);
    m_r2[0] = option(frame2, QStringLiteral("r2_0"), QStringLiteral("白色"), BlueGroup, 0, 240, 480, 1575, 255);
    m_r2[1] = option(frame2, QStringLiteral("r2_1"), QStringLiteral("蓝色"), BlueGroup, 1, 240, 1080, 1575, 255);

    QGroupBox* frame3 = frame("Frame3", QStringLiteral("风格"), 2280, 0, 2535, 1815);
    // Rows are 480 twips apart: for i = 2 the circle's top is 360 + 960 = 1320 and its sample's
    // top, set in createSample, is 240 + 960 = 1200. A new row spacing has to be changed in both
    // places.
    for (int i = 0; i < 3; ++i) {
        // Only the circle shows; the sample beside it names the style, and screen
        // readers get the same name.
        m_ty[i] =
            option(frame3, QStringLiteral("ty_%1").arg(i), QString(), StyleGroup, i, 240, 360 + 480 * i, 255, 255);
        m_ty[i]->setAccessibleName(QString::fromUtf8(kSampleCaptions[i]));
        m_ty[i]->setToolTip(QString::fromUtf8(kSampleCaptions[i]));
        createSample(i, frame3);
    }

    m_restore = new QPushButton(QStringLiteral("恢复默认值"), this);
    m_restore->setObjectName(QStringLiteral("Command1"));
    // Enter in the host's dialog means OK, never "restore".
    m_restore->setAutoDefault(false);
    place(m_restore, 2280, 2040, 2655, 255);

    m_help = new QPlainTextEdit(this);
    m_help->setObjectName(QStringLiteral("Text1"));
    m_help->setReadOnly(true);
    m_help->setTabChangesFocus(true);
    m_help->setPlainText(helpText());
    place(m_help, 2400, 2280, 2655, 1815);

    // At creation the focus defaults are selected and no style is.
    m_r1[0]->setChecked(true);
    m_r2[0]->setChecked(true);

    // idClicked answers clicks, not setChecked, so the defaults selected above write nothing to a
    // control. group is captured by value because each connection outlives its turn of the loop.
    for (int g = 0; g < GroupCount; ++g) {
        const Group group = Group(g);
        connect(m_groups[g], &QButtonGroup::idClicked, this,
                [this, group](int id) { userStep([this, group, id] { optionClicked(group, id); }); });
    }
    connect(m_restore, &QPushButton::clicked, this, [this] { userStep([this] { restoreDefaults(); }); });
}

// Leaves m_samples[index] null when no sample can be made; the circle of that row still works
// without it.
void Page::createSample(int index, QWidget* container)
{
    const QRect rect(480, 240 + 480 * index, 1815, 375);
    m_sampleSites[index] = new SampleSite(this, index, rect);

    void* raw = nullptr;
    const QUuid clsid = kClsidCommand;
    const QUuid iid = fw::iidClassFactory();
    const qint32 hr = DllGetClassObject(&clsid, &iid, &raw);
    fw::Control* sample = nullptr;
    if (hr == fw::hr::Ok && raw) {
        auto* factory = static_cast<fw::ClassFactory*>(raw);
        try {
            sample = qobject_cast<fw::Control*>(factory->createInstance(container));
        } catch (const fw::Error& error) {
            qWarning("Lumisk page: the sample button cannot be created: %s", error.what());
        }
        // The factory is needed for one object only and is released whether creation succeeded or
        // raised an fw::Error.
        factory->release();
    }
    if (!sample) {
        // The page still edits the control without its samples.
        qWarning("Lumisk page: no sample button for style %d", index);
        return;
    }

    sample->setObjectName(QStringLiteral("command_%1").arg(index));
    // The site is set before loading, because readProperties asks for the ambient font and may
    // raise events.
    sample->setSite(m_sampleSites[index]);
    sample->move(fw::twipsToPixels(rect.topLeft().x()), fw::twipsToPixels(rect.topLeft().y()));
    sample->setTwipsSize(rect.width(), rect.height());

    // Loaded the way a form loads a control, from its saved bag.
    fw::PropertyBag bag;
    // The order of these writes does not matter, as readProperties follows its own sequence. Keys
    // left out with a default there, such as Enabled, take that default.
    bag.write(QStringLiteral("蓝色框"), fw::Value(qint32(0)));
    bag.write(QStringLiteral("虚线框"), fw::Value(qint32(0)));
    bag.write(QStringLiteral("Caption"), fw::Value(QString::fromUtf8(kSampleCaptions[index])));
    bag.write(QStringLiteral("风格"), fw::Value(qint32(index)));
    bag.write(QStringLiteral("图"), fw::Value(qint32(0)));
    bag.write(QStringLiteral("Font"), fw::Value(sampleFont()));
    sample->readProperties(bag);
    sample->show();
    m_samples[index] = sample;
}

void Page::selectionChanged()
{
    // A missing property or wrong type throws during the reads, before any option has changed.
    fw::Dispatch* target = firstSelected();
    // All three are read before any option is selected: each selection writes back.
    const qint32 dotted = target->propertyByName(kDotted).toInt32();
    const qint32 blue = target->propertyByName(kBlue).toInt32();
    const qint32 style = target->propertyByName(kStyle).toInt32();
    // A control holding 1, 0 and 2 ends with r1_1, r2_0 and ty_2 checked, and the same three
    // values are written back to it.
    selectOption(DottedGroup, dotted);
    selectOption(BlueGroup, blue);
    selectOption(StyleGroup, style);
}

void Page::applyChanges()
{
    fw::Dispatch* target = firstSelected();
    // A group left without a selection (the control held a value no option stands
    // for) keeps the control's value.
    if (selectedOption(DottedGroup) >= 0)
        target->setPropertyByName(kDotted, fw::Value(qint32(m_r1[0]->isChecked() ? 0 : 1)));
    // Without this check a cleared group would write 1, because the expression below takes "first
    // option not checked" to mean the second.
    if (selectedOption(BlueGroup) >= 0)
        target->setPropertyByName(kBlue, fw::Value(qint32(m_r2[0]->isChecked() ? 0 : 1)));
    // With no style checked, as on a fresh page, the loop writes nothing and the control keeps its
    // style.
    for (int i = 0; i < 3; ++i) {
        if (m_ty[i]->isChecked()) {
            target->setPropertyByName(kStyle, fw::Value(qint32(i)));
            break;
        }
    }
}

void Page::selectOption(Group group, int index)
{
    QAbstractButton* button = m_groups[group]->button(index);
    if (!button) {
        // A style of 7, for example, has no button: the group is cleared and the control keeps its
        // 7.
        clearGroup(group);
        return;
    }
    // setChecked does not raise idClicked, so the write has to be requested explicitly afterwards.
    // The order matters: optionClicked looks at which button is checked.
    button->setChecked(true);
    optionClicked(group, index);
}

void Page::clearGroup(Group group)
{
    // An exclusive group cannot show "none selected"; it may for this moment.
    QButtonGroup* buttons = m_groups[group];
    buttons->setExclusive(false);
    for (QAbstractButton* button : buttons->buttons())
        button->setChecked(false);
    buttons->setExclusive(true);
}

int Page::selectedOption(Group group) const { return m_groups[group]->checkedId(); }

void Page::optionClicked(Group group, int index)
{
    fw::Dispatch* target = firstSelected();
    switch (group) {
    case StyleGroup:
        target->setPropertyByName(kStyle, fw::Value(qint32(index)));
        break;
    case DottedGroup:
        // Reads the buttons, not index; both callers arrive with the chosen button already
        // checked, so the result is the same 0 or 1.
        target->setPropertyByName(kDotted, fw::Value(qint32(m_r1[0]->isChecked() ? 0 : 1)));
        break;
    case BlueGroup:
        target->setPropertyByName(kBlue, fw::Value(qint32(m_r2[0]->isChecked() ? 0 : 1)));
        break;
    // Only the size of the group arrays, listed so that the switch names every enumerator.
    case GroupCount:
        break;
    }
}

void Page::restoreDefaults()
{
    // The style is left as it is; only the two focus options go back to 0, and each is written to
    // the control at once.
    selectOption(DottedGroup, 0);
    selectOption(BlueGroup, 0);
}

void Page::sampleClicked(int index) { selectOption(StyleGroup, index); }

// An fw::Error reaches the site with its own code, any other std::exception wrapped as a General
// error. Without a site the message goes to the log.
void Page::userStep(const std::function<void()>& step)
{
    try {
        step();
        return;
    } catch (const fw::Error& error) {
        if (fw::PropertyPageSite* s = site()) {
            s->pageFailed(error);
            return;
        }
        qWarning("Lumisk page: %s", error.what());
    } catch (const std::exception& error) {
        const fw::Error wrapped(fw::ErrorCode::General, QString::fromLocal8Bit(error.what()));
        if (fw::PropertyPageSite* s = site()) {
            s->pageFailed(wrapped);
            return;
        }
        qWarning("Lumisk page: %s", error.what());
    }
}

QWidget* createPage(QWidget* parent) { return new Page(parent); }

} // namespace lumisk

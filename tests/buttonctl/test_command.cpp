// The command control's model: its type information, persistence, skin faces, layout
// and the disabled face, checked on the pixels it paints.

#include "TestSite.h"

#include "buttonctl/CommandTypes.h"
#include "buttonctl/Guids.h"
#include "buttonctl/Skin.h"
#include "buttonctl/TypeLibrary.h"
#include "buttonctl/command.h"
#include "buttonctl/command_p.h"
#include "framework/Error.h"
#include "framework/PropertyBag.h"
#include "framework/Twips.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <memory>

using lumisk::command;
using lumisk::Piece;

namespace {

// Takes 0xRRGGBB, the reverse byte order of an OLE colour, and returns an opaque QRgb: 0x255783
// becomes red 0x25, green 0x57, blue 0x83.
QRgb rgb(quint32 hex) { return qRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF); }

// Masks off the alpha byte, so colours from images with and without alpha compare equal, and pads
// to six digits: 0x003C74 reads "003C74". A failed comparison then prints a legible colour.
QString hexOf(QRgb c) { return QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

// A picture of the given size in pixels, one colour.
fw::Picture solidPicture(int w, int h, QColor color = Qt::red)
{
    // RGB32 has no alpha channel, so the picture is opaque and its pixels can be compared directly
    // with the colour given.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return fw::Picture::fromImage(image);
}

// A shown control on a host window, with a recording site.
struct Hosted {
    // The window is the control's Qt parent and deletes it, so the control pointer is only
    // borrowed and must not be deleted by a test.
    QWidget window;
    TestSite site;
    command* control = nullptr;

    // Sizes are in twips, 15 to a pixel in these tests: the default 2355 × 405 is a control of 157
    // × 27 pixels, on which the literal pixel positions below rely.
    explicit Hosted(int w = 2355, int h = 405)
    {
        window.resize(400, 200);
        control = new command(&window);
        control->setSite(&site);
        control->setTwipsSize(w, h);
        window.show();
        // Siting, sizing and showing may already have logged something. Clearing last lets each
        // test count only what it causes itself.
        site.clear();
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a control build their own, so none depends on what
// another left behind. Internals such as pieces, labels and layout rectangles are reached through
// probe().
class TestCommand : public QObject {
    Q_OBJECT

private slots:
    void typeLibrary_enumerations();
    void typeLibrary_members();
    void typeLibrary_events_and_classes();

    void byDispatch_readsAndWritesEveryProperty();
    void setters_notifyExceptCaption();
    void setters_keepOutOfRangeValues();

    void save_writesFifteenKeysInOrder_omittingDefaults();
    void save_load_roundTrip();
    void load_lowerCaseKeys_likeTheWindowsForm();
    void load_badOrMissingKeys_skipOnlyThatStep();
    void load_foreColorComesAfterEnabled_data();
    void load_foreColorComesAfterEnabled();
    void show_appliesRestingFace_savesNormalInterior();

    void faces_paintEachStyleAndState_data();
    void faces_paintEachStyleAndState();
    void changeit_and_styleChange_outOfRange();
    void skin_shipsEveryPicture();
    void styleChange_refreshesSavedInterior();
    void restingFaceRule_onReadingBlueFrame();

    void layout_piecesAndFocusLines();
    void layout_minimumSize_raisesResizeTwice();
    void layout_pictureLayouts_data();
    void layout_pictureLayouts();
    void layout_centredPicture_growsControl();
    void layout_unknownLayout_placesNothing();
    void focusFrame_dots();

    void disabledFace_pixels();
    void disabledFace_redrawnAfterResize();
    void enabledFace_coversDisabledDrawing();
};

// ---------------------------------------------------------------------------------------

void TestCommand::typeLibrary_enumerations()
{
    const fw::TypeLibInfo& lib = lumisk::typeLibrary();
    QCOMPARE(lib.name, QStringLiteral("Facetra"));
    QCOMPARE(lib.libid, lumisk::kLibId);
    QCOMPARE(lib.majorVersion, 1);
    QCOMPARE(lib.minorVersion, 0);
    QCOMPARE(lib.lcid, 0x409u);

    // Joins an enumeration's constants as name=value in declaration order. A missing enumeration
    // gives an empty string, so the comparison fails with readable text instead of following a
    // null pointer. Order counts: two of the lists below are deliberately not in numeric order.
    auto constants = [&](const char* name) {
        const fw::EnumInfo* e = lib.findEnum(QString::fromUtf8(name));
        QStringList out;
        if (e) {
            for (const auto& c : e->constants)
                out << QStringLiteral("%1=%2").arg(c.name).arg(c.value);
        }
        return out.join(u',');
    };
    QCOMPARE(constants("风格type"), QStringLiteral("天蓝色=0,橄榄绿=1,银色=2"));
    QCOMPARE(constants("虚线框type"), QStringLiteral("有焦点时显示虚线框=0,有焦点时不显示虚线框=1"));
    QCOMPARE(constants("蓝色框type"), QStringLiteral("是的一直有蓝色边框=1,仅当获得焦点时才有=0"));
    QCOMPARE(constants("状态"), QStringLiteral("蓝色=0,黄色=1,白色=2"));
    QCOMPARE(constants("图标type"),
             QStringLiteral("⊙0×0没有图标=0,⊙无大小限制图片位于字前=5,⊙无大小限制图片位于字上面=6,"
                            "⊙32×32图标居上=2,⊙16×16图标居左=1,⊙图片居中=3,⊙图片平铺=4"));
    // The C++ constants agree with the data.
    QCOMPARE(int(lumisk::银色), 2);
    QCOMPARE(int(lumisk::是的一直有蓝色边框), 1);
    QCOMPARE(int(lumisk::无大小限制图片位于字上面), 6);
}

// Flattens the interface into one line per member, so that names, kinds, ids and order are all
// checked by a single list comparison.
void TestCommand::typeLibrary_members()
{
    const fw::InterfaceInfo& i = lumisk::commandInterface();
    QCOMPARE(i.name, QStringLiteral("_command"));
    QCOMPARE(i.iid, lumisk::kIidCommand);
    QCOMPARE(i.flags, quint32(fw::InterfaceDual | fw::InterfaceHidden));

    QStringList order;
    for (const fw::MemberInfo& m : i.members) {
        // Whatever is not one of the three property kinds is labelled "call".
        const char* kind = m.kind == fw::MemberKind::PropertyGet      ? "get"
                           : m.kind == fw::MemberKind::PropertyPut    ? "put"
                           : m.kind == fw::MemberKind::PropertyPutRef ? "ref"
                                                                      : "call";
        // The id is printed as eight hexadecimal digits, which keeps the property range 6803xxxx
        // and the method range 6003xxxx easy to tell apart in the list.
        order << QStringLiteral("%1 %2 %3").arg(m.name, QLatin1String(kind)).arg(m.dispid, 8, 16, QLatin1Char('0'));
    }
    // The order is part of the check. Property ids run down from 6803000e to 68030000, Font and
    // icon have a "ref" where the others have a "put", and Enabled alone lists its put before its
    // get.
    const QStringList expected{"Font get 6803000e",
                               "Font ref 6803000e",
                               "icon get 6803000d",
                               "icon ref 6803000d",
                               "图 get 6803000c",
                               "图 put 6803000c",
                               "风格 get 6803000b",
                               "风格 put 6803000b",
                               "虚线框 get 6803000a",
                               "虚线框 put 6803000a",
                               "Enabled put 68030009",
                               "Enabled get 68030009",
                               "蓝色框 get 68030008",
                               "蓝色框 put 68030008",
                               "Caption get 68030007",
                               "Caption put 68030007",
                               "FontBold get 68030006",
                               "FontBold put 68030006",
                               "FontItalic get 68030005",
                               "FontItalic put 68030005",
                               "FontName get 68030004",
                               "FontName put 68030004",
                               "FontSize get 68030003",
                               "FontSize put 68030003",
                               "FontStrikethru get 68030002",
                               "FontStrikethru put 68030002",
                               "FontUnderline get 68030001",
                               "FontUnderline put 68030001",
                               "ForeColor get 68030000",
                               "ForeColor put 68030000",
                               "changeit call 60030021",
                               "change风格 call 60030024",
                               "处理图标 call 60030025"};
    QCOMPARE(order, expected);

    for (const fw::MemberInfo& m : i.members) {
        // Matches FontBold, FontName and the like, but neither Font itself nor ForeColor.
        // Comparing the flag for equality checks both directions: these members must be hidden
        // from browsing and the rest must not be.
        const bool fontAttribute = m.name.startsWith(QLatin1String("Font")) && m.name != QLatin1String("Font");
        QCOMPARE(bool(m.flags & fw::MemberNonBrowsable), fontAttribute);
    }
    QCOMPARE(i.find(QStringLiteral("虚线框"), fw::MemberKind::PropertyGet)->description,
             QStringLiteral("一般windows里面在点击按钮时都有虚线框，如果嫌它不好看，可以去掉。"));
    QCOMPARE(i.find(QStringLiteral("蓝色框"), fw::MemberKind::PropertyPut)->description,
             QStringLiteral("一直有蓝色边框的，适用于 默认 的按钮，即按下 回车 即确定 的按钮"));
    const fw::MemberInfo* changeit = i.find(QStringLiteral("changeit"), fw::MemberKind::Method);
    QCOMPARE(changeit->params.size(), 1);
    QCOMPARE(changeit->params[0].name, QStringLiteral("num"));
    QCOMPARE(changeit->params[0].type, QStringLiteral("状态"));
    // By reference, which is why the tests pass changeit a named qint32 and not a literal.
    QVERIFY(changeit->params[0].byRef);
}

// Checks the event interface as text, then that the two classes refer to the right interfaces by
// id.
void TestCommand::typeLibrary_events_and_classes()
{
    const fw::InterfaceInfo& e = lumisk::commandEvents();
    QCOMPARE(e.iid, lumisk::kIidCommandEvents);
    QCOMPARE(e.flags, quint32(fw::InterfaceDispatchOnly | fw::InterfaceHidden | fw::InterfaceSource));
    QStringList events;
    for (const auto& m : e.members) {
        QStringList params;
        for (const auto& p : m.params) {
            // Each event parameter has to be by reference, so that a handler can write back to it.
            QVERIFY(p.byRef);
            params << p.name + u' ' + p.type;
        }
        events << QStringLiteral("%1 %2(%3)").arg(m.dispid).arg(m.name, params.join(u','));
    }
    QCOMPARE(events, (QStringList{"1 Click()", "2 MouseGoOut()", "3 mouseIsOver()",
                                  "4 MouseDown(Button Integer,Shift Integer,X Single,Y Single)",
                                  "5 MouseUp(Button Integer,Shift Integer,X Single,Y Single)",
                                  "6 MouseMove(Button Integer,Shift Integer,X Single,Y Single)", "7 DblClick()",
                                  "8 KeyDown(KeyCode Integer,Shift Integer)", "9 KeyPress(KeyAscii Integer)",
                                  "10 KeyUp(KeyCode Integer,Shift Integer)", "11 Resize()"}));
    // Click is known to be the first member from the comparison just above.
    QVERIFY(e.members[0].flags & fw::MemberDefault);

    const fw::TypeLibInfo& lib = lumisk::typeLibrary();
    // The library calls itself "Facetra", so this spelling also checks that the lookup ignores
    // letter case.
    const fw::CoClassInfo* cls = lib.findClass(QStringLiteral("facetra.COMMAND"));
    QVERIFY(cls);
    QCOMPARE(cls->clsid, lumisk::kClsidCommand);
    QCOMPARE(cls->defaultInterface, lumisk::kIidCommand);
    QCOMPARE(cls->eventInterface, lumisk::kIidCommandEvents);
    QVERIFY(cls->isControl);
    const fw::CoClassInfo* page = lib.findClass(lumisk::kClsidPage);
    QVERIFY(page);
    QCOMPARE(page->defaultInterface, lumisk::kIidPage);
    QVERIFY(!page->isControl);
    // Every identifier is its own.
    const QList<QUuid> ids{lumisk::kLibId,     lumisk::kClsidCommand, lumisk::kIidCommand, lumisk::kIidCommandEvents,
                           lumisk::kClsidPage, lumisk::kIidPage};
    // A set drops duplicates, so six entries remain only if all six ids differ. Two types sharing
    // an id could otherwise pass the comparisons above.
    QCOMPARE(QSet<QUuid>(ids.begin(), ids.end()).size(), 6);
}

// ---------------------------------------------------------------------------------------

void TestCommand::byDispatch_readsAndWritesEveryProperty()
{
    Hosted h;
    command& c = *h.control;
    const fw::Picture picture = solidPicture(16, 16);
    // Name, size and charset all differ from the defaults, so a field lost on the way through the
    // dispatch layer shows up when the whole font is compared.
    fw::Font font;
    font.name = QStringLiteral("宋体");
    font.size = 9;
    font.charset = 134;

    struct Case {
        const char* name;
        fw::Value value;
    };
    // The order matters. Font replaces the whole font and so has to precede the single font
    // attributes, and Enabled has to precede ForeColor because switching it sets the text colour
    // too.
    const Case cases[] = {
        {"Font", fw::Value(font)},          {"icon", fw::Value(picture)},
        {"图", fw::Value(qint32(2))},       {"风格", fw::Value(qint32(1))},
        {"虚线框", fw::Value(qint32(1))},   {"Enabled", fw::Value(false)},
        {"Caption", fw::Value("复制")},     {"FontBold", fw::Value(true)},
        {"FontItalic", fw::Value(true)},    {"FontName", fw::Value("MS Sans Serif")},
        {"FontSize", fw::Value(12.0f)},     {"FontStrikethru", fw::Value(true)},
        {"FontUnderline", fw::Value(true)}, {"ForeColor", fw::Value::oleColor(fw::rgbToOle(1, 2, 3))},
        {"蓝色框", fw::Value(qint32(1))},
    };
    for (const Case& test : cases) {
        const QString name = QString::fromUtf8(test.name);
        c.setPropertyByName(name, test.value);
        // Written under the declared name but read in lower case, which checks that lookup by name
        // ignores case. Numbers compare by value across types, so a property may return another
        // numeric type than the one written.
        QCOMPARE(c.propertyByName(name.toLower()), test.value);
    }
    // Shows that the by-name writes reached the label widget and not just stored fields.
    QCOMPARE(probe(c).captionLabel()->text(), QStringLiteral("复制"));
    QVERIFY(probe(c).captionLabel()->font().bold());

    // callByName takes the arguments as a modifiable list because a by-reference parameter may be
    // written back into it.
    QList<fw::Value> args{fw::Value(qint32(1))};
    c.callByName(QStringLiteral("changeit"), args);
    // The table has left the control disabled, so this also shows that changeit switches faces
    // without looking at the enabled state.
    QCOMPARE(probe(c).shownFace(), 1);
    // An unknown name, text that is no number, an empty font name and a zero size all have to
    // surface as fw::Error.
    QVERIFY_THROWS_EXCEPTION(fw::Error, c.propertyByName(QStringLiteral("NoSuchThing")));
    QVERIFY_THROWS_EXCEPTION(fw::Error, c.setPropertyByName(QStringLiteral("图"), fw::Value("not a number")));
    QVERIFY_THROWS_EXCEPTION(fw::Error, c.setPropertyByName(QStringLiteral("FontName"), fw::Value("")));
    QVERIFY_THROWS_EXCEPTION(fw::Error, c.setPropertyByName(QStringLiteral("FontSize"), fw::Value(0.0f)));
    // The rejected writes leave the values set by the table in place.
    QCOMPARE(c.fontName(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(c.fontSize(), 12.0f);
}

// Writing a property notifies the host under that property's own name, even when the value is
// unchanged. Caption is the one exception and stays silent.
void TestCommand::setters_notifyExceptCaption()
{
    Hosted h;
    command& c = *h.control;
    const QStringList names{"Font",           "icon",          "图",       "风格",       "虚线框",   "Enabled",
                            "蓝色框",         "Caption",       "FontBold", "FontItalic", "FontName", "FontSize",
                            "FontStrikethru", "FontUnderline", "ForeColor"};
    for (const QString& name : names) {
        // Each property is written back with its current value, so the notification can't be
        // explained by a change.
        const fw::Value now = c.propertyByName(name);
        // Cleared between the read and the write, so that only the write is judged; the list must
        // then hold exactly one name, without a second entry such as Font for FontBold.
        h.site.changed.clear();
        c.setPropertyByName(name, now);
        if (name == QLatin1String("Caption"))
            QVERIFY2(h.site.changed.isEmpty(), qPrintable(h.site.changed.join(u',')));
        else
            QCOMPARE(h.site.changed, QStringList{name});
    }
}

// Setters store what they are given without clamping; an unknown number simply has no pictures or
// behaviour attached to it.
void TestCommand::setters_keepOutOfRangeValues()
{
    Hosted h;
    command& c = *h.control;
    // Starts from style 1 and not the default 0, so that falling back to the default pictures for
    // style 7 would be noticed.
    c.set风格(1);
    const QPixmap olive = probe(c).piecePicture(Piece::Up, 0);
    c.set风格(7);
    QCOMPARE(c.风格(), 7);
    QCOMPARE(probe(c).piecePicture(Piece::Up, 0).toImage(), olive.toImage()); // no pictures loaded
    c.set图(9);
    QCOMPARE(c.图(), 9);
    c.set虚线框(-3);
    QCOMPARE(c.虚线框(), -3);
    c.set蓝色框(5);
    QCOMPARE(c.蓝色框(), 5);
}

// ---------------------------------------------------------------------------------------

void TestCommand::save_writesFifteenKeysInOrder_omittingDefaults()
{
    Hosted h;
    command& c = *h.control;
    c.setCaption(QStringLiteral("复制"));
    // First pass: only the caption has been set, so the bag shows which keys are stored regardless
    // of defaults.
    fw::PropertyBag bag;
    c.writeProperties(bag);
    QStringList keys;
    for (const auto& e : bag.entries())
        keys << e.key;
    // At every default, only the always-stored keys and the font's name and size remain.
    QCOMPARE(keys, (QStringList{"蓝色框", "虚线框", "Caption", "图", "FontName", "FontSize"}));

    // Disabling also changes the text colour, which is how ForeColor gets into the second key list
    // without ever being set here.
    c.setEnabledProperty(false);
    c.set风格(2);
    c.setIcon(solidPicture(32, 32));
    // Works on a copy and changes the face only, keeping the other attributes; this moves the font
    // off its default so that the Font key is written.
    fw::Font other = c.captionFont();
    other.name = QStringLiteral("宋体");
    c.setCaptionFont(other);
    c.setFontBold(true);
    c.setFontItalic(true);
    c.setFontStrikethru(true);
    c.setFontUnderline(true);
    // Without this, keys from the first save would still be in the bag and the order could no
    // longer be attributed to the second one.
    bag.clear();
    c.writeProperties(bag);
    keys.clear();
    for (const auto& e : bag.entries())
        keys << e.key;
    QCOMPARE(keys, (QStringList{"蓝色框", "虚线框", "Caption", "Enabled", "风格", "图", "icon", "Font", "FontBold",
                                "FontItalic", "FontName", "FontSize", "FontStrikethru", "FontUnderline", "ForeColor"}));
    QCOMPARE(bag.read(QStringLiteral("Enabled")), fw::Value(false));
    // The grey applied by disabling, saved as a plain RGB value and not as a system colour.
    QCOMPARE(bag.read(QStringLiteral("ForeColor")).toOleColor(), fw::rgbToOle(161, 161, 146));
}

// Saves one control, loads a second from the bag, saves that and compares the two bags entry by
// entry.
void TestCommand::save_load_roundTrip()
{
    Hosted a;
    command& c = *a.control;
    c.set蓝色框(1);
    c.set虚线框(1);
    c.setCaption(QStringLiteral("停止"));
    c.set风格(1);
    c.set图(2);
    c.setIcon(solidPicture(32, 32, Qt::blue));
    c.setFontItalic(true);
    c.setFontSize(10.5f);
    c.setForeColor(fw::rgbToOle(10, 20, 30));
    fw::PropertyBag bag;
    c.writeProperties(bag);

    // A separate control that has never had these values, so anything it saves must have come from
    // the bag.
    Hosted b;
    b.control->readProperties(bag);
    fw::PropertyBag again;
    b.control->writeProperties(again);
    // Comparing sizes first also keeps the index in range for both bags in the loop below.
    QCOMPARE(again.size(), bag.size());
    for (int i = 0; i < bag.size(); ++i) {
        QCOMPARE(again.entries()[i].key, bag.entries()[i].key);
        QCOMPARE(again.entries()[i].value, bag.entries()[i].value);
    }
    // Direct checks on the loaded control, because equal bags alone don't show that the values
    // took effect.
    QCOMPARE(b.control->风格(), 1);
    QCOMPARE(b.control->caption(), QStringLiteral("停止"));
    QVERIFY(probe(*b.control).pictureVisible());
}

// Loads a bag with mixed-case keys and without Enabled, ForeColor and the font style keys; reading
// must ignore case and use defaults for the absent ones.
void TestCommand::load_lowerCaseKeys_likeTheWindowsForm()
{
    // What the program's form holds for each of its buttons.
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::green);
    fw::PropertyBag bag;
    fw::Font font;
    font.name = QStringLiteral("MS Sans Serif");
    font.size = 8.25f;
    bag.write(QStringLiteral("蓝色框"), fw::Value(qint32(0)));
    bag.write(QStringLiteral("虚线框"), fw::Value(qint32(0)));
    bag.write(QStringLiteral("caption"), fw::Value("复制"));
    bag.write(QStringLiteral("风格"), fw::Value(qint32(2)));
    bag.write(QStringLiteral("图"), fw::Value(qint32(2)));
    bag.write(QStringLiteral("icon"), fw::Value(fw::Picture::fromImage(image)));
    bag.write(QStringLiteral("font"), fw::Value(font));
    bag.write(QStringLiteral("fontname"), fw::Value("MS Sans Serif"));
    bag.write(QStringLiteral("fontsize"), fw::Value(8.25f));

    // There are 2540 himetric units and 1440 twips to an inch: 1720 × 1440 / 2540 = 975.1 and 1508
    // × 1440 / 2540 = 854.9, which round to 975 and 855.
    Hosted h(fw::himetricToTwips(1720), fw::himetricToTwips(1508));
    QCOMPARE(h.control->twipsWidth(), 975);
    QCOMPARE(h.control->twipsHeight(), 855);
    h.control->readProperties(bag);
    command& c = *h.control;
    QCOMPARE(c.caption(), QStringLiteral("复制"));
    QCOMPARE(c.风格(), 2);
    QCOMPARE(c.图(), 2);
    QVERIFY(c.enabledProperty());
    QCOMPARE(c.fontSize(), 8.25f);
    // Layout 2 always reserves 480 × 480 twips, which is 32 × 32 pixels.
    QCOMPARE(probe(c).pictureLayoutRect().size(), QSizeF(480, 480));
    // Works out at 247.5. The layout is kept in fractional twips and rounded to pixels only for
    // the widgets, so an integer division here would fail.
    QCOMPARE(probe(c).pictureLayoutRect().left(), (975 - 480) / 2.0);
    QCOMPARE(probe(c).piecePicture(Piece::Up, 2).toImage(), lumisk::Skin::instance().piece(2, Piece::Up, 2).toImage());
}

// Each property is loaded as a step of its own: a value that can't be converted or a key that is
// absent affects that property alone, and the later ones are still read.
void TestCommand::load_badOrMissingKeys_skipOnlyThatStep()
{
    Hosted h;
    command& c = *h.control;
    // Non-default starting values make "left alone" and "reset to default" distinguishable in the
    // checks below.
    c.set风格(2);
    c.setCaption(QStringLiteral("before"));
    c.set图(3);
    fw::PropertyBag bag;
    bag.write(QStringLiteral("蓝色框"), fw::Value("blue")); // not a number: skipped
    bag.write(QStringLiteral("虚线框"), fw::Value(qint32(1)));
    bag.write(QStringLiteral("图"), fw::Value(70000.5));                             // a double: rounds to 70000, kept
    bag.write(QStringLiteral("FontSize"), fw::Value("huge"));                        // skipped, size stays
    bag.write(QStringLiteral("ForeColor"), fw::Value(QDateTime::currentDateTime())); // skipped
    // Taken before the load, as the fallback size comes from the font in force and isn't a
    // constant.
    const float sizeBefore = c.fontSize();
    c.readProperties(bag);
    QCOMPARE(c.蓝色框(), 0);
    QCOMPARE(c.虚线框(), 1);
    QCOMPARE(c.caption(), QStringLiteral("before")); // absent key without default: unchanged
    QCOMPARE(c.风格(), 0);                           // absent with default 0: sky blue
    QVERIFY(c.enabledProperty());                    // absent with default true
    QCOMPARE(c.fontSize(), sizeBefore);
    // The default text colour, stored as a system colour index and not as RGB, so it follows the
    // palette.
    QCOMPARE(c.foreColor(), 0x80000012u);
    // A tie goes to the even neighbour, hence 70000 and not 70001. The value is also beyond 16
    // bits, so it must be read as a 32-bit number.
    QCOMPARE(c.图(), 70000);
    QVERIFY(!c.fontBold());

    // An empty bag keeps the caption and takes the ambient font; FontName "" and
    // FontSize 0 are rejected, so the ambient font's name and size stay.
    h.site.font.name = QStringLiteral("宋体");
    h.site.font.size = 9;
    // A second load into the same control, now with nothing in the bag.
    c.readProperties(fw::PropertyBag());
    QCOMPARE(c.fontName(), QStringLiteral("宋体"));
    QCOMPARE(c.fontSize(), 9.0f);
    QCOMPARE(c.caption(), QStringLiteral("before"));
}

// Only the enabled row can catch a wrong order: enabling sets the text colour to 0x80000012, which
// would replace the loaded grey. In the disabled row the loaded colour equals the disabled grey
// either way.
void TestCommand::load_foreColorComesAfterEnabled_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("disabled") << false;
    QTest::newRow("enabled") << true;
}

// Setting Enabled also sets a text colour, so the saved ForeColor has to be applied after it or it
// would be lost on loading.
void TestCommand::load_foreColorComesAfterEnabled()
{
    QFETCH(bool, enabled);
    fw::PropertyBag bag;
    bag.write(QStringLiteral("Caption"), fw::Value("x"));
    bag.write(QStringLiteral("Enabled"), fw::Value(enabled));
    bag.write(QStringLiteral("ForeColor"), fw::Value::oleColor(fw::rgbToOle(161, 161, 146)));
    Hosted h;
    h.control->readProperties(bag);
    QCOMPARE(h.control->enabledProperty(), enabled);
    QCOMPARE(probe(*h.control).captionLabel()->palette().color(QPalette::WindowText), QColor(161, 161, 146));
    // Face 2 is the resting face of an enabled control without focus; -1 means that no face shows,
    // as on a disabled control.
    QCOMPARE(probe(*h.control).shownFace(), enabled ? 2 : -1);
}

// The resting face is applied, and the normal interior remembered, when the control is first shown
// and not when it is constructed.
void TestCommand::show_appliesRestingFace_savesNormalInterior()
{
    // Built by hand because Hosted shows its window at once, and the state before showing is what
    // matters here.
    QWidget window;
    auto* c = new command(&window);
    QCOMPARE(probe(*c).shownFace(), -1); // nothing shows before the first Show
    // Set while still hidden, so the interior remembered at show time must be the one of style 1.
    c->set风格(1);
    window.show();
    QCOMPARE(probe(*c).shownFace(), 2);
    // blackPicture holds the interior that a release puts back after a press has replaced it.
    QCOMPARE(probe(*c).blackPicture().toImage(), lumisk::Skin::instance().piece(1, Piece::Inner, 2).toImage());

    // A fresh instance, never loaded: its first press and release keep a normal interior.
    QWidget other;
    auto* fresh = new command(&other);
    other.show();
    // Mouse input goes to the overlay, which covers the whole control and takes the clicks in its
    // place.
    QTest::mousePress(probe(*fresh).overlay(), Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseRelease(probe(*fresh).overlay(), Qt::LeftButton, {}, QPoint(50, 10));
    // Had nothing been remembered at show time, the release would have put an empty picture here.
    QCOMPARE(probe(*fresh).piecePicture(Piece::Inner, 2).toImage(),
             lumisk::Skin::instance().piece(0, Piece::Inner, 2).toImage());
}

// ---------------------------------------------------------------------------------------

void TestCommand::faces_paintEachStyleAndState_data()
{
    // Outermost row of the top and bottom edges, outer column of the left edge, top row of
    // the interior.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("state");
    QTest::addColumn<quint32>("top");
    QTest::addColumn<quint32>("bottom");
    QTest::addColumn<quint32>("left");
    QTest::addColumn<quint32>("interior");
    // The u suffixes are needed: a test row checks each value's type against its column, and a
    // plain int doesn't match quint32.
    QTest::newRow("sky blue, blue") << 0 << 0 << 0x255783u << 0x003C74u << 0x003C74u << 0xFCFCFBu;
    QTest::newRow("sky blue, yellow") << 0 << 1 << 0x003C74u << 0x003C74u << 0x003C74u << 0xFCFCFBu;
    QTest::newRow("sky blue, white") << 0 << 2 << 0x003C74u << 0x003C74u << 0x003C74u << 0xFCFCFBu;
    QTest::newRow("olive, blue") << 1 << 0 << 0x376206u << 0x376206u << 0x376206u << 0xFAF9E9u;
    QTest::newRow("olive, yellow") << 1 << 1 << 0x376206u << 0x376206u << 0x376206u << 0xF7F4E3u;
    QTest::newRow("olive, white") << 1 << 2 << 0x376206u << 0x376206u << 0x376206u << 0xFCFCFBu;
    QTest::newRow("silver, blue") << 2 << 0 << 0x003C74u << 0x003C74u << 0x003C74u << 0xFDFDFDu;
    // The only row besides the first whose top edge differs from its bottom edge.
    QTest::newRow("silver, yellow") << 2 << 1 << 0x376206u << 0x003C74u << 0x003C74u << 0xFDFDFDu;
    QTest::newRow("silver, white") << 2 << 2 << 0x003C74u << 0x003C74u << 0x003C74u << 0xFDFDFDu;
}

// Paints one style in one state and samples single pixels: middle of each edge, all four sides,
// two corners in full and both ends of the interior.
void TestCommand::faces_paintEachStyleAndState()
{
    QFETCH(int, style);
    QFETCH(int, state);
    QFETCH(quint32, top);
    QFETCH(quint32, bottom);
    QFETCH(quint32, left);
    QFETCH(quint32, interior);

    Hosted h;
    command& c = *h.control;
    // No text, so that the caption can't cover a sampled pixel.
    c.setCaption(QString());
    c.set风格(style);
    // changeit takes its argument by reference and needs a variable to bind to.
    qint32 num = state;
    c.changeit(num);
    const QImage img = c.grab().toImage();
    // 2355 / 15 = 157 and 405 / 15 = 27.
    QCOMPARE(img.size(), QSize(157, 27));
    const lumisk::Skin& skin = lumisk::Skin::instance();

    // Column 78 is the middle of 157, well away from the corners; row 26 is the last one.
    QCOMPARE(hexOf(img.pixel(78, 0)), hexOf(rgb(top)));
    QCOMPARE(hexOf(img.pixel(78, 26)), hexOf(rgb(bottom)));
    QCOMPARE(hexOf(img.pixel(0, 13)), hexOf(rgb(left)));
    // The border is 3 pixels thick, so row 3 is the first of the interior and column 4 lies one
    // pixel inside it.
    QCOMPARE(hexOf(img.pixel(4, 3)), hexOf(rgb(interior)));
    // The corners are the 3 × 3 bitmaps themselves, unscaled.
    const QImage tl = skin.piece(style, Piece::TopLeft, state).toImage();
    const QImage br = skin.piece(style, Piece::BottomRight, state).toImage();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(hexOf(img.pixel(x, y)), hexOf(tl.pixel(x, y)));
            // The bottom right corner starts at 157 - 3 = 154 across and 27 - 3 = 24 down.
            QCOMPARE(hexOf(img.pixel(154 + x, 24 + y)), hexOf(br.pixel(x, y)));
        }
    }
    // The right edge's outer column is the left edge's colour; the interior's last row
    // comes from its strip.
    QCOMPARE(hexOf(img.pixel(156, 13)), hexOf(rgb(left)));
    const QImage inner = skin.piece(style, Piece::Inner, state).toImage();
    // Row 23 is the last before the bottom edge. The strip is stretched over the interior, so its
    // last row has to land there.
    QCOMPARE(hexOf(img.pixel(80, 23)), hexOf(inner.pixel(0, inner.height() - 1)));

    // A press puts the style's pressed interior into the white face.
    if (state == 2) {
        // The press gives the control the focus; its dotted frame would lie over the probe.
        c.set虚线框(1);
        QTest::mousePress(probe(c).overlay(), Qt::LeftButton, {}, QPoint(100, 10));
        const QImage pressed = c.grab().toImage();
        const QImage down = skin.whenDown(style).toImage();
        // The sampled point lies on row 3, where the focus frame's upper line would run if it were
        // not switched off.
        QCOMPARE(hexOf(pressed.pixel(4, 3)), hexOf(down.pixel(0, 0)));
        QTest::mouseRelease(probe(c).overlay(), Qt::LeftButton, {}, QPoint(100, 10));
    }
}

// Numbers outside 0 to 2 are accepted quietly: changeit then shows no face at all, and change风格
// leaves the pictures as they are.
void TestCommand::changeit_and_styleChange_outOfRange()
{
    Hosted h;
    command& c = *h.control;
    qint32 five = 5;
    c.changeit(five);
    // The argument is by reference but comes back unaltered.
    QCOMPARE(five, 5);
    // Walks each piece in all three states, since one piece left visible would be enough to show a
    // broken face.
    for (int p = 0; p < lumisk::kPieceCount; ++p) {
        for (int s = 0; s < 3; ++s)
            QVERIFY(!probe(c).pieceVisible(Piece(p), s));
    }
    const QImage before = probe(c).piecePicture(Piece::Inner, 1).toImage();
    // 3 is the first number past the last style, the boundary case.
    qint32 three = 3;
    c.change风格(three);
    QCOMPARE(probe(c).piecePicture(Piece::Inner, 1).toImage(), before);
    // change风格 swaps pictures but never which face shows.
    qint32 yellow = 1;
    // Shows face 1 again after everything was hidden, so that the check below can tell whether the
    // style change disturbed it.
    c.changeit(yellow);
    qint32 silver = 2;
    c.change风格(silver);
    QCOMPARE(probe(c).shownFace(), 1);
    QCOMPARE(probe(c).piecePicture(Piece::TopLeft, 1).toImage(),
             lumisk::Skin::instance().piece(2, Piece::TopLeft, 1).toImage());
}

// Asks for every combination of style, piece and state, so a picture missing from the resources is
// reported by piece name instead of appearing as a gap on screen.
void TestCommand::skin_shipsEveryPicture()
{
    const lumisk::Skin& skin = lumisk::Skin::instance();
    for (int style = 0; style < 3; ++style) {
        for (int p = 0; p < lumisk::kPieceCount; ++p) {
            for (int state = 0; state < 3; ++state)
                QVERIFY2(!skin.piece(style, Piece(p), state).isNull(), lumisk::pieceName(Piece(p)));
        }
        QVERIFY(!skin.whenDown(style).isNull());
    }
    QCOMPARE(skin.piece(0, Piece::TopLeft, 0).size(), QSize(3, 3));
    // The pressed interior is a small picture of its own, one for each style and not one for each
    // state.
    QCOMPARE(skin.whenDown(0).size(), QSize(27, 29));
    QCOMPARE(skin.toolbox().size(), QSize(16, 15));
}

// The interior remembered for a release has to follow a style change; otherwise the first click
// would bring back the old style's colours.
void TestCommand::styleChange_refreshesSavedInterior()
{
    Hosted h;
    command& c = *h.control;
    c.enterFocus();
    c.set风格(1);
    // A press and release restores the new style's interior, not the one saved at Show.
    QTest::mousePress(probe(c).overlay(), Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseRelease(probe(c).overlay(), Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(probe(c).piecePicture(Piece::Inner, 2).toImage(),
             lumisk::Skin::instance().piece(1, Piece::Inner, 2).toImage());
    // A style without pictures leaves the interior and presses do nothing to it.
    c.set风格(9);
    // Style 9 has no pictures, so this is still the interior of style 1 and the press must not
    // replace it.
    const QImage normal = probe(c).piecePicture(Piece::Inner, 2).toImage();
    QTest::mousePress(probe(c).overlay(), Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(probe(c).piecePicture(Piece::Inner, 2).toImage(), normal);
    // Ends the press, so that no button is left held for the tests that follow.
    QTest::mouseRelease(probe(c).overlay(), Qt::LeftButton, {}, QPoint(50, 10));
}

// Reading 蓝色框 has a side effect: 0 shows face 2 and 1 shows face 0. The order of reads and probes
// is therefore part of this test, and probing the face before a read gives a different answer than
// after it.
void TestCommand::restingFaceRule_onReadingBlueFrame()
{
    Hosted h;
    command& c = *h.control;
    c.enterFocus();
    // Taking the focus shows face 0, which makes the switch to 2 by the following read visible.
    QCOMPARE(probe(c).shownFace(), 0);
    QCOMPARE(c.蓝色框(), 0); // reading applies the rule: white, whatever the focus
    QCOMPARE(probe(c).shownFace(), 2);
    c.set蓝色框(1);
    QCOMPARE(probe(c).shownFace(), 2); // setting alone changes nothing
    QCOMPARE(c.蓝色框(), 1);
    QCOMPARE(probe(c).shownFace(), 0);
    c.set蓝色框(2);
    qint32 yellow = 1;
    // Face 1 is one the rule never picks, so it stays only if the read really does nothing.
    c.changeit(yellow);
    QCOMPARE(c.蓝色框(), 2);
    QCOMPARE(probe(c).shownFace(), 1); // any other value: no rule
    c.set蓝色框(0);
    c.setEnabledProperty(false);
    QCOMPARE(c.蓝色框(), 0);
    // Showing a face here would cover the disabled drawing.
    QCOMPARE(probe(c).shownFace(), -1); // never on a disabled control
}

// ---------------------------------------------------------------------------------------

void TestCommand::layout_piecesAndFocusLines()
{
    Hosted h;
    command& c = *h.control;
    // Corners are 45 twips, or 3 pixels, square. The rest follows by subtraction: the interior is
    // 2355 - 90 = 2265 wide and 405 - 90 = 315 high. The state index varies from line to line
    // because the three faces share one geometry.
    QCOMPARE(probe(c).pieceRect(Piece::TopLeft, 0), QRectF(0, 0, 45, 45));
    QCOMPARE(probe(c).pieceRect(Piece::TopRight, 1), QRectF(2310, 0, 45, 45));
    QCOMPARE(probe(c).pieceRect(Piece::BottomLeft, 2), QRectF(0, 360, 45, 45));
    QCOMPARE(probe(c).pieceRect(Piece::BottomRight, 0), QRectF(2310, 360, 45, 45));
    QCOMPARE(probe(c).pieceRect(Piece::Inner, 2), QRectF(45, 45, 2265, 315));
    QCOMPARE(probe(c).pieceRect(Piece::Up, 2), QRectF(45, 0, 2265, 45));
    QCOMPARE(probe(c).pieceRect(Piece::Right, 2), QRectF(2310, 45, 45, 315));
    QCOMPARE(probe(c).overlay()->geometry(), QRect(0, 0, 157, 27));
    // lleft x = 45, Lright x = 2295, Lup y = 45, Ldown y = 345, in pixels.
    QCOMPARE(probe(c).focusLine(0)->geometry(), QRect(3, 3, 1, 21));
    // 2295 / 15 = 153. The lines include both end pixels, so rows 3 to 23 make a height of 21 and
    // columns 3 to 153 a width of 151.
    QCOMPARE(probe(c).focusLine(1)->geometry(), QRect(153, 3, 1, 21));
    QCOMPARE(probe(c).focusLine(2)->geometry(), QRect(3, 3, 151, 1));
    QCOMPARE(probe(c).focusLine(3)->geometry(), QRect(3, 23, 151, 1));
    QCOMPARE(probe(c).focusLine(0)->objectName(), QStringLiteral("lleft"));
    QCOMPARE(probe(c).overlay()->objectName(), QStringLiteral("表皮"));

    // Stacking, top first: focus lines, caption, overlay.
    const QObjectList& kids = c.children();
    // Qt paints siblings in the order of the child list, so a higher index lies nearer the viewer.
    auto at = [&](QObject* o) { return kids.indexOf(o); };
    QVERIFY(at(probe(c).overlay()) < at(probe(c).captionLabel()));
    QVERIFY(at(probe(c).captionLabel()) < at(probe(c).focusLine(0)));
}

// A size below 135 twips is raised to 135 by a resize made from within the resize, so the host
// hears of two.
void TestCommand::layout_minimumSize_raisesResizeTwice()
{
    Hosted h;
    command& c = *h.control;
    int resizes = 0;
    // Counts the Qt signal as well as the site's events, because a host can listen through either
    // and both must agree.
    connect(&c, &command::Resize, this, [&] { ++resizes; });
    c.setTwipsSize(100, 405);
    QCOMPARE(c.twipsWidth(), 135);
    // 135 twips are 9 pixels: two corners of 45 and an interior of 45 between them.
    QCOMPARE(resizes, 2);
    QCOMPARE(h.site.events.size(), 2);
    QCOMPARE(h.site.events[0].dispid, lumisk::dispid::Resize);
    QCOMPARE(probe(c).pieceRect(Piece::Inner, 0), QRectF(45, 45, 45, 315));
    // The same limit for the height, this time with the width exactly at its minimum.
    c.setTwipsSize(135, 20);
    QCOMPARE(c.twipsHeight(), 135);
    QCOMPARE(c.width(), 9);
    QCOMPARE(c.height(), 9);
}

void TestCommand::layout_pictureLayouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("caption");
    // Mixes Latin and Chinese text, so wrapping is exercised with both kinds of line break.
    const QString longText = QStringLiteral("a caption long enough to need several lines on this face, 当然");
    // Seven layouts with two captions each make fourteen rows.
    for (int layout = 0; layout <= 6; ++layout) {
        QTest::addRow("%d one line", layout) << layout << QStringLiteral("复制");
        QTest::addRow("%d wrapped", layout) << layout << longText;
    }
}

// Recomputes each layout's positions from the control's size and the measured text, then compares
// them with what the control worked out. Text measurements are taken from the control because they
// depend on the installed fonts.
void TestCommand::layout_pictureLayouts()
{
    QFETCH(int, layout);
    QFETCH(QString, caption);
    // 120 × 100 pixels, with room for the small picture in each layout.
    Hosted h(1800, 1500);
    command& c = *h.control;
    c.setIcon(solidPicture(20, 10)); // 300 × 150 twips
    c.setCaption(caption);
    // Drops the events caused by the picture and the caption, so only those of set图 remain.
    h.site.clear();
    c.set图(layout);
    // names() leaves out Resize, so an empty list means that nothing else was raised; the raw list
    // must still end with a Resize.
    QCOMPARE(h.site.names(), QStringList());
    QVERIFY(!h.site.events.isEmpty() && h.site.events.last().dispid == lumisk::dispid::Resize);

    // Read after the layout has run, since a layout may enlarge the control.
    const double W = c.twipsWidth();
    const double H = c.twipsHeight();
    const QRectF text = probe(c).captionLayoutRect();
    const QRectF pic = probe(c).pictureLayoutRect();
    const double tw = text.width();
    const double th = text.height();
    // These two put the picture beside the text, which is then as wide as it needs and never
    // wraps. The others wrap within the width less 60 twips on either side.
    const bool singleLine = layout == 1 || layout == 5;
    QCOMPARE(probe(c).captionWordWrap(), !singleLine);
    if (!singleLine)
        QCOMPARE(tw, W - 120);
    // Font metrics are in pixels; 15 converts them to twips.
    const int lineHeight = QFontMetrics(probe(c).captionLabel()->font()).height() * 15;
    // The length tells the two captions apart: the short one has 2 characters and fits on one line
    // even where wrapping is on.
    if (singleLine || caption.size() < 5)
        QCOMPARE(th, double(lineHeight));
    else
        QVERIFY(th > lineHeight);

    QRectF expectPic;
    QPointF expectText;
    switch (layout) {
    case 0:
        // The position is copied from the result because it doesn't matter for a hidden picture;
        // only the size of one pixel, 15 twips, is checked.
        expectPic = QRectF(pic.topLeft(), QSizeF(15, 15));
        expectText = QPointF((W - tw) / 2, (H - th) / 2);
        break;
    case 1:
        // Centring counts picture and text but not the 15 twips between them. With W = 1800 and tw
        // = 600 the picture starts at (1800 - 840) / 2 = 480 and the text at 480 + 255 = 735.
        expectPic = QRectF((W - (240 + tw)) / 2, (H - 240) / 2, 240, 240);
        expectText = QPointF(expectPic.left() + 255, (H - th) / 2);
        break;
    case 2:
        // Picture and text are centred as one stack without a gap. With H = 1500 and th = 240 the
        // picture starts at 390 and the text at 870.
        expectPic = QRectF((W - 480) / 2, (H - th - 480) / 2, 480, 480);
        expectText = QPointF((W - tw) / 2, expectPic.top() + 480);
        break;
    case 3:
        // The picture keeps its natural size and is centred independently of the text, which lies
        // over it.
        expectPic = QRectF((W - 300) / 2, (H - 150) / 2, 300, 150);
        expectText = QPointF((W - tw) / 2, (H - th) / 2);
        break;
    case 4:
        // Fills the control up to a margin of 60 on each side: 1680 × 1380 on a control of 1800 ×
        // 1500.
        expectPic = QRectF(60, 60, W - 120, H - 120);
        expectText = QPointF((W - tw) / 2, (H - th) / 2);
        break;
    case 5:
        // As layout 1, but with the natural width of 300, so the text starts 300 + 15 = 315 to the
        // right.
        expectPic = QRectF((W - (300 + tw)) / 2, (H - 150) / 2, 300, 150);
        expectText = QPointF(expectPic.left() + 315, (H - th) / 2);
        break;
    case 6:
        // As layout 2, but with the natural height of 150 in place of 480.
        expectPic = QRectF((W - 300) / 2, (H - th - 150) / 2, 300, 150);
        expectText = QPointF((W - tw) / 2, expectPic.top() + 150);
        break;
    }
    QCOMPARE(pic, expectPic);
    QCOMPARE(text.topLeft(), expectText);
    QCOMPARE(probe(c).pictureVisible(), layout != 0);
    // The label widget sits where the twips say, to the nearest pixel.
    QCOMPARE(probe(c).captionLabel()->geometry().topLeft(),
             QPoint(int(std::lround(expectText.x() / 15)), int(std::lround(expectText.y() / 15))));
}

// Layout 3 enlarges a control that is too low for its picture, whereas layout 2 leaves the height
// alone and lets the picture overhang.
void TestCommand::layout_centredPicture_growsControl()
{
    Hosted h;
    command& c = *h.control;
    c.setIcon(solidPicture(40, 40)); // 600 × 600 twips
    h.site.clear();
    c.set图(3);
    // The picture's 600 plus the margin of 60 above and below; the width of 2355 is ample and
    // stays.
    QCOMPARE(c.twipsHeight(), 720);
    QCOMPARE(probe(c).pictureLayoutRect(), QRectF((2355 - 600) / 2.0, 60, 600, 600));
    QCOMPARE(h.site.events.size(), 2); // the run that grew the control, then the one that asked

    // Layout 2 on a 405-high control: the 32 × 32 picture starts above the top and is clipped.
    Hosted low;
    low.control->setIcon(solidPicture(32, 32, Qt::blue));
    low.control->setCaption(QStringLiteral("x"));
    low.control->set图(2);
    const double th = probe(*low.control).captionLayoutRect().height();
    // 405 - 480 is already negative, so the top lies above the control whatever the height of the
    // text.
    QCOMPARE(probe(*low.control).pictureLayoutRect().top(), (405 - th - 480) / 2);
    QVERIFY(probe(*low.control).pictureLayoutRect().top() < 0);
    const QImage img = low.control->grab().toImage();
    // Column 78 is 1170 twips, inside the picture's span from 937.5 to 1417.5, and row 5 is below
    // the 3-pixel edge.
    QCOMPARE(img.pixelColor(78, 5), QColor(Qt::blue));  // the picture shows in the interior
    QVERIFY(img.pixelColor(78, 0) != QColor(Qt::blue)); // under the top edge it does not
}

// An unknown layout still resets the picture to its one-pixel size but moves nothing and leaves
// visibility as it was.
void TestCommand::layout_unknownLayout_placesNothing()
{
    Hosted h;
    command& c = *h.control;
    c.setIcon(solidPicture(16, 16));
    // A known layout first, so that there are definite positions to be left alone.
    c.set图(2);
    const QRectF caption = probe(c).captionLayoutRect();
    c.set图(8);
    QCOMPARE(probe(c).pictureLayoutRect().size(), QSizeF(15, 15));
    QCOMPARE(probe(c).captionLayoutRect().topLeft(), caption.topLeft());
    QVERIFY(probe(c).pictureVisible());
}

// The frame is four one-pixel lines that alternate between the text colour and white, starting
// dark at the upper or left end.
void TestCommand::focusFrame_dots()
{
    Hosted h;
    command& c = *h.control;
    // Text crossing the lines would spoil the samples.
    c.setCaption(QString());
    QVERIFY(!probe(c).focusFrameVisible());
    c.enterFocus();
    QVERIFY(probe(c).focusFrameVisible());
    const QImage img = c.grab().toImage();
    // Looked up through the palette and not written as black, so the test holds under any desktop
    // theme.
    const QRgb dark = fw::oleToColor(0x80000008u).rgb();
    const QRgb white = qRgb(255, 255, 255);
    // Along Lup (y = 3 px, from x = 3): dark, white, dark, …; along lleft likewise downwards.
    for (int i = 0; i < 20; ++i) {
        // Twenty steps stay within the 21 pixels of the upright lines, so one loop serves all
        // four. Opposite lines are an even 20 and 150 pixels apart, so the pattern also agrees
        // where they cross.
        QCOMPARE(hexOf(img.pixel(3 + i, 3)), hexOf(i % 2 == 0 ? dark : white));
        QCOMPARE(hexOf(img.pixel(3 + i, 23)), hexOf(i % 2 == 0 ? dark : white));
        QCOMPARE(hexOf(img.pixel(3, 3 + i)), hexOf(i % 2 == 0 ? dark : white));
        QCOMPARE(hexOf(img.pixel(153, 3 + i)), hexOf(i % 2 == 0 ? dark : white));
    }
    c.set虚线框(1);
    // Leaves and takes the focus again, so that the new setting is applied on entry.
    c.exitFocus();
    c.enterFocus();
    QVERIFY(!probe(c).focusFrameVisible());
}

// ---------------------------------------------------------------------------------------

void TestCommand::disabledFace_pixels()
{
    Hosted h;
    command& c = *h.control;
    c.setCaption(QString());
    c.setEnabledProperty(false);
    // The text colour changes as well, but the host is told of Enabled only.
    QCOMPARE(h.site.changed, QStringList{"Enabled"});
    // With the faces hidden, the drawing underneath is what the grab shows.
    QCOMPARE(probe(c).shownFace(), -1);
    QCOMPARE(c.foreColor(), fw::rgbToOle(161, 161, 146));
    const QImage img = c.grab().toImage();
    // Takes twips so that the coordinates below match the layout's units; 2340 becomes column 156,
    // the last one.
    auto at = [&](int xTwips, int yTwips) { return hexOf(img.pixel(xTwips / 15, yTwips / 15)); };
    const QString line = hexOf(qRgb(201, 199, 186));
    const int W = 2355, H = 405;
    // Border lines at y = 0 and 390, x = 0 and 2340, away from the corner pixels.
    for (int x = 45 + 15; x < W - 45; x += 15) {
        // The last row starts at 405 - 15 = 390 and the last column at 2355 - 15 = 2340. The loops
        // begin and end clear of the corners, whose pixels have colours of their own.
        QCOMPARE(at(x, 0), line);
        QCOMPARE(at(x, 390), line);
    }
    for (int y = 45 + 15; y < H - 45; y += 15) {
        QCOMPARE(at(0, y), line);
        QCOMPARE(at(2340, y), line);
    }
    // The plain fill, sampled at pixel (10, 10).
    QCOMPARE(at(150, 150), hexOf(qRgb(245, 244, 234)));
    struct Dot {
        int x, y;
        QRgb color;
    };
    // Six pixels for each corner, mirrored: the point (15, 30) at the top left has its counterpart
    // at (W - 30, H - 45) at the bottom right. Together they soften the corner into a rounded one.
    const Dot dots[] = {
        {0, 0, qRgb(236, 233, 216)},           {W - 15, H - 15, qRgb(236, 233, 216)},
        {0, H - 15, qRgb(236, 233, 216)},      {W - 15, 0, qRgb(236, 233, 216)},
        {0, 15, qRgb(216, 213, 199)},          {15, 0, qRgb(216, 213, 199)},
        {15, 30, qRgb(234, 233, 222)},         {30, 15, qRgb(234, 233, 222)},
        {15, 15, qRgb(216, 214, 202)},         {0, H - 30, qRgb(216, 213, 199)},
        {15, H - 15, qRgb(216, 213, 199)},     {15, H - 45, qRgb(234, 233, 222)},
        {30, H - 30, qRgb(234, 233, 222)},     {15, H - 30, qRgb(216, 214, 202)},
        {W - 15, 15, qRgb(216, 213, 199)},     {W - 30, 0, qRgb(216, 213, 199)},
        {W - 30, 30, qRgb(234, 233, 222)},     {W - 45, 15, qRgb(234, 233, 222)},
        {W - 30, 15, qRgb(216, 214, 202)},     {W - 15, H - 30, qRgb(216, 213, 199)},
        {W - 30, H - 15, qRgb(216, 213, 199)}, {W - 30, H - 45, qRgb(234, 233, 222)},
        {W - 45, H - 30, qRgb(234, 233, 222)}, {W - 30, H - 30, qRgb(216, 214, 202)},
    };
    for (const Dot& d : dots)
        QCOMPARE(at(d.x, d.y), hexOf(d.color));

    // The caption is grey even though Qt would grey a disabled label its own way.
    c.setCaption(QStringLiteral("停止"));
    // Asks for the Disabled group explicitly, because that is the one Qt paints a disabled label
    // with.
    QCOMPARE(probe(c).captionLabel()->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(161, 161, 146));
}

// The disabled drawing depends on the size, so growing the control must redraw it and not leave
// the old border behind.
void TestCommand::disabledFace_redrawnAfterResize()
{
    Hosted h;
    command& c = *h.control;
    c.setCaption(QString());
    c.setEnabledProperty(false);
    c.setTwipsSize(3000, 600);
    const QImage img = c.grab().toImage();
    // 3000 / 15 = 200 and 600 / 15 = 40, so the last column is 199 and the last row 39.
    QCOMPARE(img.size(), QSize(200, 40));
    QCOMPARE(hexOf(img.pixel(199, 20)), hexOf(qRgb(201, 199, 186)));
    QCOMPARE(hexOf(img.pixel(100, 39)), hexOf(qRgb(201, 199, 186)));
    QCOMPARE(hexOf(img.pixel(199, 39)), hexOf(qRgb(236, 233, 216)));
    QCOMPARE(hexOf(img.pixel(156, 20)), hexOf(qRgb(245, 244, 234))); // the old right line is gone
}

// Enabling again brings back the text colour and a resting face, which must hide the disabled
// drawing completely.
void TestCommand::enabledFace_coversDisabledDrawing()
{
    Hosted h;
    command& c = *h.control;
    c.setEnabledProperty(false);
    // Drops the notification from disabling, so that the one from enabling is counted by itself.
    h.site.clear();
    c.setEnabledProperty(true);
    QCOMPARE(h.site.changed, QStringList{"Enabled"});
    // Back to the system colour index, not to an RGB copy of it.
    QCOMPARE(c.foreColor(), 0x80000012u);
    QCOMPARE(probe(c).shownFace(), 2);
    const QImage img = c.grab().toImage();
    // The disabled border would read C9C7BA at this point.
    QCOMPARE(hexOf(img.pixel(78, 0)), hexOf(rgb(0x003C74)));
    // Setting this alone changes no face; going through disabled and back does, and with the value
    // 1 the resting face is 0 even without the focus.
    c.set蓝色框(1);
    c.setEnabledProperty(false);
    c.setEnabledProperty(true);
    QCOMPARE(probe(c).shownFace(), 0);
}

// Supplies main() with the application object that widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCommand)
#include "test_command.moc"

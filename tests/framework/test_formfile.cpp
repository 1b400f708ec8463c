/*
 * Checks that forms written as text by FormFile read back equal, and that text it cannot read is
 * kept rather than lost. The helpers at the top build pictures, files and one sample form, and
 * compare values so strictly that a changed type or a lost minus sign fails. The sample form feeds
 * both the round trip test and the cut-at-every-byte loop. The tests then move from whole forms to
 * damaged text, picture references, files on disk and finally saving in place. Each test builds
 * its own data, and those that need a disk use a temporary folder, so they can run in any order.
 */
#include "framework/Error.h"
#include "framework/FormFile.h"
#include "framework/Twips.h"
#include "qt_print.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace fw;

namespace {

// The one odd pixel in the corner keeps the picture from being a single flat colour, so a picture
// that comes back flipped or merely filled would not compare equal.
QImage testImage(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    return image;
}

// The writer fills the byte array through the buffer, so the bytes are complete once write
// returns. A failed write is reported but does not stop the caller, which then goes on with
// whatever bytes were produced.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// Missing parent folders are made first because opening a file for writing does not create them.
// The function returns void since ASSERT_TRUE needs that, and a failed open leaves only this
// helper, not the calling test. The bytes reach the disk when the file object is destroyed on
// return.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Values that survive a round trip must come back with the same type and the same value
// (NaN compared as NaN).
void expectSame(const Value& expected, const Value& actual, const QString& key)
{
    SCOPED_TRACE(key.toStdString());
    // The type is checked before anything else because the branches below read both values as the
    // expected type. An Integer 3 that came back as a Long 3 fails here, although the numbers are
    // equal.
    ASSERT_EQ(int(expected.type()), int(actual.type()));
    // NaN never equals itself, so the general comparison at the end would reject a correct round
    // trip.
    if (expected.type() == VarType::Single && std::isnan(expected.toSingle())) {
        EXPECT_TRUE(std::isnan(actual.toSingle()));
        return;
    }
    // The sign bit is compared apart because -0 == 0 is true in floating point, and the equality
    // check below could not tell them apart.
    if (expected.type() == VarType::Single || expected.type() == VarType::Double) {
        // Bit-exact, so -0 stays -0.
        EXPECT_EQ(std::signbit(expected.toDouble()), std::signbit(actual.toDouble()));
    }
    // QDateTime equality compares the moment in time, so a local time and a UTC time for the same
    // moment are equal. The second check catches a date that kept its moment but lost its kind.
    if (expected.type() == VarType::DateTime) {
        EXPECT_EQ(expected.toDateTime(), actual.toDateTime());
        EXPECT_EQ(expected.toDateTime().timeSpec(), actual.toDateTime().timeSpec());
        return;
    }
    EXPECT_TRUE(expected == actual) << expected.debugString().toStdString() << " vs "
                                    << actual.debugString().toStdString();
}

// Bags are compared by position, so a changed order of keys fails as well as a changed value. The
// sizes are asserted first, which keeps the index valid in both bags. A fatal failure inside
// expectSame ends only that call, and the remaining entries are still compared.
void expectSameBag(const PropertyBag& expected, const PropertyBag& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected.entries()[i].key, actual.entries()[i].key);
        expectSame(expected.entries()[i].value, actual.entries()[i].value, expected.entries()[i].key);
    }
}

// Callers depend on the order of the items: the button with the pictures is item 0, and the label
// comes after it. The cut-short loop removes the pictures from item 0 and searches the text for
// the label by name.
FormData everyTypeForm()
{
    FormData form;
    form.name = QStringLiteral("frmCopy");
    form.properties.write("Caption", Value("Copravo V1.0"));
    form.properties.write("BackColor", Value::oleColor(0x00E0E0E0));
    form.properties.write("ClientWidth", Value(qint32(6075)));

    FormItem button;
    button.name = QStringLiteral("cmdFrom");
    button.kind = QStringLiteral("Facetra.command");
    button.clsid = QUuid::fromString(QStringLiteral("{0b6c1f43-52d6-4b8e-9a55-3c1d2e7f9a01}"));
    button.rect = QRect(120, 120, 975, 855);
    button.tabIndex = 2;
    PropertyBag& bag = button.properties;
    // The extents match the rectangle above in another unit: 975 twips * 2540 / 1440 = 1719.8,
    // rounded to 1720, and 855 twips give 1508.
    bag.write("_extentx", Value(qint32(1720)));
    bag.write("_extenty", Value(qint32(1508)));
    bag.write("蓝色框", Value(qint32(0)));
    bag.write("caption", Value("源文件"));
    // A value with no type of its own still has to keep its key, so the entry must be written and
    // not skipped.
    bag.write("empty", Value());
    bag.write("yes", Value(true));
    bag.write("no", Value(false));
    // The casts choose the type that is stored. Without them the literals would be plain ints, and
    // the 16-bit limits would not be tested as 16-bit values.
    bag.write("int16lo", Value(qint16(-32768)));
    bag.write("int16hi", Value(qint16(32767)));
    bag.write("int32lo", Value(qint32(std::numeric_limits<qint32>::min())));
    bag.write("int32hi", Value(qint32(std::numeric_limits<qint32>::max())));
    bag.write("fontsize", Value(8.25f));
    // Neither 60.64 nor most short decimals have an exact binary form, so the writer needs enough
    // digits for the reader to arrive at the same float.
    bag.write("progress", Value(60.64f));
    // This is the smallest positive float, far below the normal range. A writer with a fixed
    // number of decimals would turn it into zero.
    bag.write("tiny", Value(std::numeric_limits<float>::denorm_min()));
    bag.write("negzero", Value(-0.0f));
    bag.write("inf", Value(-std::numeric_limits<float>::infinity()));
    bag.write("nan", Value(std::numeric_limits<float>::quiet_NaN()));
    // Without the f suffix this is a Double. Writing it with float precision would read back as a
    // different number.
    bag.write("tenth", Value(0.1));
    bag.write("huge", Value(1.7976931348623157e308));
    // The last argument is milliseconds, so the time is 11:02:39.005 and a writer that stops at
    // whole seconds fails. No time zone is given, which makes it local time, unlike the next
    // entry.
    bag.write("local", Value(QDateTime(QDate(2026, 12, 18), QTime(11, 2, 39, 5))));
    bag.write("utc", Value(QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5), Qt::UTC)));
    // An invalid date is still of the date type and must come back as one, not as an empty value
    // or a lost line.
    bag.write("nodate", Value(QDateTime()));
    bag.write("systemcolour", Value::oleColor(0x80000012));
    bag.write("colour", Value::oleColor(0x000000FF));
    // Every field is set away from a plain font, so that an attribute dropped in writing shows up.
    // The default font further down covers the case with nothing set.
    Font font;
    font.name = QStringLiteral("宋体");
    font.size = 9.0f;
    font.weight = 700;
    font.charset = 134;
    font.italic = font.underline = font.strikethrough = true;
    bag.write("font", Value(font));
    bag.write("plainfont", Value(Font()));
    bag.write("nopicture", Value(Picture()));
    bag.write("png", Value(Picture::fromData(encode(testImage(8, qRgb(200, 10, 10)), "png"))));
    QImage big = testImage(32, qRgb(0, 0, 255));
    bag.write("ico", Value(Picture::fromData(encode(big, "ico"))));
    form.items.append(button);

    // Texts that a naive writer would break: blanks, quotes, escapes, line breaks, control
    // characters, a lone surrogate, a key with a blank and keys that look like syntax.
    FormItem label;
    label.name = QStringLiteral("Label3");
    label.kind = QString::fromLatin1(kind::Label);
    label.container = QStringLiteral("Frame1");
    label.index = 4;
    label.rect = QRect(240, 840, 3150, 180);
    label.tabIndex = 7;
    label.properties.write("Caption", Value("From                  KB Start Copy"));
    label.properties.write("quotes", Value("a \"quoted\" \\ back\\slash\ttab"));
    label.properties.write("lines", Value("one\ntwo\r\nthree\n"));
    // The length is passed because the text holds a NUL in the middle. Without the 20, fromUtf16
    // would stop there and keep only the first nine characters, so the characters after it would
    // go untested.
    label.properties.write("control", Value(QString::fromUtf16(u"bell\u0007 nul\u0000 del\u007f bom\ufeff", 20)));
    // Half a surrogate pair has no valid UTF-8 form, so converting the text directly would replace
    // it. The emoji after it is a complete pair and must stay whole.
    label.properties.write("surrogate", Value(QString(QChar(0xD800)) + "x" + QString::fromUtf8("😀")));
    label.properties.write("blank", Value(""));
    label.properties.write("two words", Value("key with a blank"));
    label.properties.write("end", Value("a key called end"));
    label.properties.write("@rect", Value("a key called @rect"));
    label.properties.write("#hash", Value("a key that starts a comment"));
    form.items.append(label);

    FormItem dialog;
    dialog.name = QStringLiteral("dlgFile");
    dialog.kind = QString::fromLatin1(kind::CommonDialog);
    // Width and height of zero are accepted and must survive, whereas a negative size counts as
    // damage in the test further down.
    dialog.rect = QRect(5400, 120, 0, 0);
    form.items.append(dialog);
    return form;
}

} // namespace

TEST(FormFile, EveryValueTypeAndItemFieldSurvivesARoundTrip)
{
    const FormData form = everyTypeForm();
    // The comparison runs on the parsed form first and on the bytes afterwards. Equal bytes alone
    // would not reveal a value that was already lost in the first write.
    const QByteArray text = FormFile::serialize(form, QString());
    QStringList warnings;
    const FormData back = FormFile::parse(text, QString(), &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString() << "\n" << text.toStdString();

    EXPECT_EQ(back.name, form.name);
    expectSameBag(form.properties, back.properties);
    ASSERT_EQ(back.items.size(), form.items.size());
    for (int i = 0; i < form.items.size(); ++i) {
        const FormItem& a = form.items[i];
        const FormItem& b = back.items[i];
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.clsid, b.clsid);
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.container, b.container);
        EXPECT_EQ(a.rect, b.rect);
        EXPECT_EQ(a.tabIndex, b.tabIndex);
        expectSameBag(a.properties, b.properties);
        EXPECT_TRUE(b.unknownLines.isEmpty()) << b.unknownLines.join('\n').toStdString();
    }
    // A second pass writes the same bytes: nothing drifts from save to save.
    EXPECT_EQ(FormFile::serialize(back, QString()), text);
    // The file stays readable text: Chinese as it is, no raw control characters.
    EXPECT_TRUE(text.contains("caption         String  \"源文件\"")) << text.toStdString();
    // The cast matters where char is signed: the bytes of the Chinese text are 0x80 and above and
    // would count as negative. A tab or carriage return fails this check too, so both must be
    // written as escapes inside quoted text.
    for (char c : text)
        EXPECT_TRUE(c == '\n' || uchar(c) >= 0x20) << int(c);
}

// The bag is filled with the caption first and the extents last, in the wrong order and with mixed
// case. After a save the extents lead, whatever the case of their keys, and the key keeps the
// spelling it was written with.
TEST(FormFile, ExtentComesFirstInAHostedControlsBag)
{
    FormData form;
    FormItem item;
    item.name = QStringLiteral("cmdCopy");
    item.kind = QStringLiteral("Facetra.command");
    item.properties.write("caption", Value("复制"));
    item.properties.write("_EXTENTY", Value(qint32(1508)));
    item.properties.write("_extentx", Value(qint32(twipsToHimetric(975))));
    form.items.append(item);
    const FormData back = FormFile::parse(FormFile::serialize(form, QString()), QString());
    const auto& entries = back.items.at(0).properties.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].key, "_extentx");
    EXPECT_EQ(entries[1].key, "_EXTENTY");
    EXPECT_EQ(entries[0].value.toInt32(), 1720);
    // Both conversions round, yet the pair returns to the start: 1720 * 1440 / 2540 = 975.1, which
    // gives 975 again. If it did not, a control would creep in size with each save and load.
    EXPECT_EQ(himetricToTwips(entries[0].value.toInt32()), 975);
    EXPECT_EQ(himetricToTwips(entries[1].value.toInt32()), 855);
    EXPECT_EQ(twipsToHimetric(855), 1508);
}

// The text mixes readable lines with a type, an attribute and a value the reader does not know.
// The readable ones land in the bag, the others are held as raw text with their block.
TEST(FormFile, LinesItDoesNotUnderstandAreWrittenBackInTheirBlock)
{
    const QByteArray text = "CopravoForm 1\n"
                            "# the main window\n"
                            "begin form frmCopy\n"
                            "    Caption String \"Copravo V1.0\"\n"
                            "    Palette Currency 12.5\n"
                            "end\n"
                            "begin Facetra.command cmdCopy\n"
                            "    @rect 2040 120 975 855\n"
                            "    @locked True\n"
                            "    caption String \"复制\"\n"
                            "    # a note about this button\n"
                            "    future Matrix 1 0 0 1\n"
                            "    fontsize Single lots\n"
                            "end\n";
    QStringList warnings;
    const FormData form = FormFile::parse(text, QString(), &warnings);
    EXPECT_EQ(form.properties.read("Caption").toText(), "Copravo V1.0");
    ASSERT_EQ(form.items.size(), 1);
    const FormItem& item = form.items[0];
    EXPECT_EQ(item.properties.read("caption").toText(), "复制");
    // A value that cannot be read leaves the key out altogether. It is not stored as zero or as
    // text, so the control would keep its own font size.
    EXPECT_FALSE(item.properties.contains("fontsize"));
    EXPECT_EQ(item.rect, QRect(2040, 120, 975, 855));
    // The kept lines include their leading blanks and stand in file order, comments among them, so
    // they can be written back as they were.
    EXPECT_EQ(item.unknownLines, QStringList({"    @locked True", "    # a note about this button",
                                              "    future Matrix 1 0 0 1", "    fontsize Single lots"}));
    // Unknown type, attribute and value are noted with their line numbers; comments are not.
    EXPECT_EQ(warnings.size(), 4) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.join('\n').contains("line 5:"));
    EXPECT_TRUE(warnings.join('\n').contains("line 13:"));

    const QString out = QString::fromUtf8(FormFile::serialize(form, QString()));
    // The first end line closes the form block, so a kept line found before it was written inside
    // the form. The check against 0 is needed as well, since indexOf gives -1 for a missing line
    // and that would pass the comparison with formEnd.
    const qsizetype formEnd = out.indexOf("\nend\n");
    EXPECT_GT(out.indexOf("    Palette Currency 12.5\n"), 0);
    EXPECT_LT(out.indexOf("    Palette Currency 12.5\n"), formEnd);
    EXPECT_EQ(form.headerLines, QStringList({"# the main window"}));
    EXPECT_TRUE(out.startsWith("CopravoForm 1\n# the main window\nbegin form frmCopy\n")) << out.toStdString();
    const qsizetype itemStart = out.indexOf("begin Facetra.command cmdCopy");
    for (const QString& line : item.unknownLines)
        EXPECT_GT(out.indexOf(line + "\n"), itemStart) << line.toStdString();
    // Reading the written file again keeps the same lines, once each.
    const FormData again = FormFile::parse(out.toUtf8(), QString());
    EXPECT_EQ(again.items.at(0).unknownLines, item.unknownLines);
    EXPECT_EQ(again.unknownLines, form.unknownLines);
    EXPECT_EQ(again.headerLines, form.headerLines);
}

// Damaged files: each is read without a crash, with a warning, and the good lines around
// the damage are still read.
TEST(FormFile, DamagedInputIsSkippedWithAWarning)
{
    QTemporaryDir dir;
    // These entries exist on disk but cannot be read as pictures, unlike the missing file in the
    // cases below, so they test the step after the path has been found.
    writeFile(dir.filePath("garbage.png"), "this is not a picture");
    QDir(dir.path()).mkdir("folder.png");

    QByteArray garbage;
    // The bytes come from a formula so that each run sees the same garbage. As 7919 is odd, every
    // stretch of 256 bytes holds each byte value once, including NUL, quotes and line feeds.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) & 0xff));

    struct Case {
        const char* name;
        QByteArray damage;
    };
    // Cases with a bad value use the key x, so one check after parsing covers them all. The
    // numbers sit just outside the range where that matters: a Long ends at 2147483647, and the
    // case uses 2147483648. The NUL case is joined from pieces because a plain literal would end
    // at the NUL.
    const Case cases[] = {
        {"binary garbage", garbage},
        {"NUL in a line", QByteArray("    x String \"a") + '\0' + "b\"\n"},
        {"invalid UTF-8", "    x String \"\xff\xfe\"\n"},
        {"unterminated text", "    x String \"never closed\n"},
        {"escape at the end", "    x String \"abc\\"},
        {"bad escape", "    x String \"\\q\"\n"},
        {"short \\u escape", "    x String \"\\u12\"\n"},
        {"unknown type", "    x Currency 12\n"},
        {"missing type", "    x\n"},
        {"missing value", "    x Long\n"},
        {"two values", "    x Long 1 2\n"},
        {"Integer out of range", "    x Integer 40000\n"},
        {"Long out of range", "    x Long 2147483648\n"},
        {"not a number", "    x Single 1,5\n"},
        {"not a Boolean", "    x Boolean maybe\n"},
        {"not a date", "    x Date yesterday\n"},
        {"not a colour", "    x Color &HXYZ&\n"},
        {"font cut short", "    x Font \"MS Sans Serif\" 8.25\n"},
        {"font size zero", "    x Font \"MS Sans Serif\" 0 400 0\n"},
        {"unknown font attribute", "    x Font \"MS Sans Serif\" 8.25 400 0 blinking\n"},
        {"picture kind unknown", "    x Picture inline abc\n"},
        {"bad base64", "    x Picture base64 png ***\n"},
        {"base64 that is no picture", "    x Picture base64 png aGVsbG8=\n"},
        {"missing picture file", "    x Picture file \"nothere.png\"\n"},
        {"picture file is garbage", "    x Picture file \"garbage.png\"\n"},
        {"picture is a folder", "    x Picture file \"folder.png\"\n"},
        {"picture is a device", "    x Picture file \"/dev/zero\"\n"},
        {"bad @rect", "    @rect 1 2 three\n"},
        {"negative size", "    @rect 1 2 -3 4\n"},
        {"bad @class", "    @class not-a-guid\n"},
        {"begin without name or kind", "begin\n"},
        {"end twice", "end\nend\n"},
        {"truncated inside a block", "begin label Cut\n    Caption String \"half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage lands inside the open label, between a good line and more good lines. The
        // line feed after it ends a line that was cut off, so a missing quote cannot swallow what
        // follows. Some cases close the label early or open another block in it, and the text box
        // must still be found.
        const QByteArray text = QByteArray("CopravoForm 1\nbegin form F\n    Caption String \"before\"\nend\n"
                                           "begin label L\n    Caption String \"kept\"\n")
                                + c.damage
                                + "\n    Tail Long 7\nend\nbegin textbox T\n    Text String \"after\"\nend\n";
        QStringList warnings;
        const FormData form = FormFile::parse(text, dir.path(), &warnings);
        EXPECT_FALSE(warnings.isEmpty());
        EXPECT_EQ(form.properties.read("Caption").toText(), "before");
        // The text box is looked for at the end and not at a fixed index, because damage that
        // contains a begin line may add items of its own.
        const auto* last = form.items.isEmpty() ? nullptr : &form.items.last();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->name, "T");
        EXPECT_EQ(last->properties.read("Text").toText(), "after");
        // What was damaged is not in any bag, and saving writes every line back.
        for (const FormItem& item : form.items)
            EXPECT_FALSE(item.properties.contains("x"));
        // Saving and reading once more must give the same number of controls, so a kept line may
        // not turn into a block or break one when it is written back.
        const FormData again = FormFile::parse(FormFile::serialize(form, dir.path()), dir.path());
        EXPECT_EQ(again.items.size(), form.items.size());
    }

    // A file cut short at any byte: what came before the cut is read. (Without the
    // pictures: a cut image makes libpng print to stderr, and cut values are covered above.)
    FormData small = everyTypeForm();
    small.items[0].properties.remove("png");
    small.items[0].properties.remove("ico");
    const QByteArray whole = FormFile::serialize(small, QString());
    const qsizetype labelAt = whole.indexOf("begin label Label3\n");
    // Each length from nothing to one byte short of the whole is tried, which cuts inside keys,
    // quotes, escapes and multi-byte characters in turn.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const FormData form = FormFile::parse(whole.first(n), QString());
        // The begin line of the label is 19 bytes with its line feed. Past labelAt + 20 it has
        // been read in full, so the button and the label both count, even though the label has no
        // end line yet.
        if (n > labelAt + 20) {
            EXPECT_GE(form.items.size(), 2) << n;
        }
    }

    // A block with thousands of properties is damage: the bag stops growing, the rest is
    // kept as lines.
    QByteArray crowded = "CopravoForm 1\nbegin label L\n";
    for (int i = 0; i < 5000; ++i)
        crowded += "    p" + QByteArray::number(i) + " Long " + QByteArray::number(i) + "\n";
    crowded += "end\n";
    QStringList crowdedWarnings;
    const FormData full = FormFile::parse(crowded, QString(), &crowdedWarnings);
    ASSERT_EQ(full.items.size(), 1);
    // The two counts must add up to 5000: a line beyond the limit moves to the kept lines and none
    // is dropped. The next check proves that there is a limit below 5000.
    EXPECT_EQ(full.items[0].properties.size() + full.items[0].unknownLines.size(), 5000);
    EXPECT_LT(full.items[0].properties.size(), 5000);
    EXPECT_FALSE(crowdedWarnings.isEmpty());

    // A rectangle near the int range is clamped, so its edges still fit one.
    QStringList rectWarnings;
    const FormData huge = FormFile::parse("CopravoForm 1\nbegin label L\n"
                                          "    @rect 2147483647 -2147483648 2147483647 2147483000\nend\n",
                                          QString(), &rectWarnings);
    ASSERT_EQ(huge.items.size(), 1);
    // Position and size are each held to a thousand million either way. The right edge is then
    // 1000000000 + 1000000000 - 1 = 1999999999, which is below the int limit of 2147483647.
    // Unclamped, the same sum would overflow.
    EXPECT_EQ(huge.items[0].rect, QRect(1000000000, -1000000000, 1000000000, 1000000000));
    EXPECT_GT(huge.items[0].rect.right(), huge.items[0].rect.left());
    EXPECT_TRUE(rectWarnings.join('\n').contains("@rect")) << rectWarnings.join('\n').toStdString();

    // Wholly foreign input still gives an (empty) form and says why.
    for (const QByteArray& text : {QByteArray(), garbage, QByteArray("\xEF\xBB\xBF"), QByteArray(100000, '\n')}) {
        QStringList warnings;
        const FormData form = FormFile::parse(text, QString(), &warnings);
        EXPECT_TRUE(form.items.isEmpty() || !warnings.isEmpty());
        EXPECT_FALSE(warnings.isEmpty());
        // The garbage has many bad lines, but the list of warnings has to stay short, so a large
        // foreign file cannot fill memory with messages.
        EXPECT_LE(warnings.size(), 201);
    }
}

// The same icon file is used three times, by the form and twice by the control. That lets the test
// change one use and see that the others are left as references.
TEST(FormFile, PicturesBesideTheFormStayReferencesAndChangedOnesAreEmbedded)
{
    QTemporaryDir dir;
    const QByteArray ico = encode(testImage(32, qRgb(0, 128, 0)), "ico");
    writeFile(dir.filePath("icons/copy.ico"), ico);
    // The form lies in its own folder beside the icons, so its paths work only if they are
    // resolved from the folder of the form and not from the current directory.
    const QString formPath = dir.filePath("forms/main.frm");
    writeFile(formPath, "CopravoForm 1\n"
                        "begin form frmCopy\n"
                        "    Icon Picture file \"../icons/copy.ico\"\n"
                        "end\n"
                        "begin Facetra.command cmdCopy\n"
                        "    icon Picture file \"../icons/copy.ico\"\n"
                        "    other Picture file \"../icons/copy.ico\"\n"
                        "end\n");
    QStringList warnings;
    FormData form = FormFile::load(formPath, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    const Picture icon = form.items.at(0).properties.read("icon").toPicture();
    ASSERT_FALSE(icon.isNull());
    // The picture holds the bytes of the file as they were, not a new encoding of the image.
    // Embedding or comparing it later therefore loses nothing.
    EXPECT_EQ(icon.data(), ico);
    EXPECT_EQ(form.properties.read("Icon").toPicture(), icon);

    // The control changed one picture: that one is embedded, the other stays a reference,
    // written relative to wherever the form is saved now.
    const Picture changed = Picture::fromData(encode(testImage(16, qRgb(255, 0, 0)), "png"));
    form.items[0].properties.write("other", Value(changed));
    // The new place is two folders deep, so the reference has to change from ../icons to
    // ../../icons. Copying the old path unchanged would point to a folder that does not exist.
    const QString movedPath = dir.filePath("elsewhere/deeper/copy.frm");
    // The folder must exist before the save, because save reports a file error for a missing
    // folder instead of creating it.
    QDir().mkpath(QFileInfo(movedPath).absolutePath());
    FormFile::save(movedPath, form);
    QFile saved(movedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains("icon            Picture file \"../../icons/copy.ico\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("Picture base64 png ")) << text.toStdString();

    const FormData back = FormFile::load(movedPath, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(back.items.at(0).properties.read("icon").toPicture().data(), ico);
    EXPECT_EQ(back.items.at(0).properties.read("other").toPicture(), changed);
    EXPECT_EQ(back.properties.read("Icon").toPicture().data(), ico);

    // A missing picture file keeps its reference line, so restoring the file restores it.
    QFile::remove(dir.filePath("icons/copy.ico"));
    // The key disappears from the bag, but its line stays with the control as text. A save in this
    // state would therefore still carry the path.
    const FormData lost = FormFile::load(movedPath, &warnings);
    EXPECT_FALSE(lost.items.at(0).properties.contains("icon"));
    EXPECT_TRUE(lost.items.at(0).unknownLines.join('\n').contains("../../icons/copy.ico"));
}

TEST(FormFile, LoadAndSaveFailuresAreFileErrors)
{
    QTemporaryDir dir;
    // Returns true only if the call threw an Error, whose code and text are checked on the way. A
    // call that ends normally gives false, and an exception of another type passes through and
    // fails the test.
    const auto fileError = [](auto&& call) {
        try {
            call();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::FileError);
            EXPECT_FALSE(e.description().isEmpty());
            return true;
        }
        return false;
    };
    EXPECT_TRUE(fileError([&] { FormFile::load(dir.filePath("none.frm")); }));
    EXPECT_TRUE(fileError([&] { FormFile::load(dir.path()); }));
    // This device never reaches an end, so load has to refuse it before reading everything.
    // Otherwise the test would hang rather than fail.
    EXPECT_TRUE(fileError([&] { FormFile::load("/dev/zero"); }));
    EXPECT_TRUE(fileError([&] { FormFile::save(dir.filePath("no/such/folder/x.frm"), FormData()); }));

    // Saving over a pipe would replace it with a plain file: refused, the pipe stays.
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Merely opening a pipe for writing would also block until someone reads from it, so the
    // refusal has to come before the open. The stat below confirms that the path is still a pipe.
    EXPECT_TRUE(fileError([&] { FormFile::save(fifo, FormData()); }));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A good save replaces the file whole.
    const QString path = dir.filePath("form.frm");
    // The old content is much longer than the new form. If the save only wrote over its beginning,
    // the remaining x characters would be read as bad lines and give warnings.
    writeFile(path, QByteArray(10000, 'x'));
    FormData form;
    form.name = "frmSmall";
    FormFile::save(path, form);
    QStringList warnings;
    EXPECT_EQ(FormFile::load(path, &warnings).name, "frmSmall");
    EXPECT_TRUE(warnings.isEmpty());
    // The pipe made above does not count here, since QDir::Files lists plain files only. The
    // single entry is the saved form.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
}

// Saving in place changes only what changed.
TEST(FormFile, SavingInPlaceKeepsEveryByteThatDidNotChange)
{
    // The sample is uneven on purpose: Windows line ends, differing indents, trailing blanks,
    // bytes that are not UTF-8 and comments outside the blocks. Any of these would change if the
    // file were written from the parsed data alone.
    const QByteArray text =
        "CopravoForm 1\r\n# made by hand\r\nbegin form F\r\n    Caption String \"F\"\r\nend\r\n"
        "begin label   L1\r\n  @rect 1 2 3 4\r\n  caption   String   \"one\"   \r\n"
        "  odd line \xff\xfe kept\r\n  Wobble Long 1\r\nend\r\n"
        "# between blocks\r\n"
        "begin Some.control C\r\n    _extentx Long 100\r\n    Style  Long  2\r\n    Size Single 1.5\r\nend\r\n"
        "begin label L2\r\n    Caption String \"two\"\r\nend\r\n";
    const FormData read = FormFile::parse(text, QString());
    ASSERT_EQ(read.items.size(), 3);
    EXPECT_EQ(FormFile::serializeInPlace(read, QString()), text);

    // Each edit starts from a fresh copy of the parsed form, so the cases do not affect each
    // other. The copy carries the source text along, which is what the in-place writer works from.
    const auto edited = [&](const std::function<void(FormData&)>& change) {
        FormData data = read;
        change(data);
        const QByteArray once = FormFile::serializeInPlace(data, QString());
        // What was written reads back as the data, and writing it again changes nothing.
        const FormData again = FormFile::parse(once, QString());
        EXPECT_EQ(FormFile::serializeInPlace(again, QString()), once);
        return once;
    };
    // Gives the expected file as the original with one passage exchanged. QByteArray::replace
    // changes every match, so the passage must occur once in the sample. In the first case the
    // value is written under STYLE, yet the line keeps the spelling Style and only its 2 becomes
    // 0.
    const auto replaced = [&](const char* from, const char* to) {
        QByteArray expected = text;
        expected.replace(from, to);
        return expected;
    };

    // A changed value: that line alone, its spacing kept.
    EXPECT_EQ(edited([](FormData& d) { d.items[1].properties.write("STYLE", Value(qint32(0))); }),
              replaced("    Style  Long  2\r\n", "    Style  Long  0\r\n"));
    // Another type of value keeps the key's spacing.
    EXPECT_EQ(edited([](FormData& d) { d.items[1].properties.write("Size", Value(qint16(3))); }),
              replaced("    Size Single 1.5\r\n", "    Size Integer 3\r\n"));
    EXPECT_EQ(edited([](FormData& d) { d.items[0].rect = QRect(10, 20, 30, 40); }),
              replaced("  @rect 1 2 3 4\r\n", "  @rect 10 20 30 40\r\n"));
    // A value written as the control's default keeps a line that holds it, and a line that
    // held another value now says the default.
    EXPECT_EQ(edited([](FormData& d) {
                  // The property is removed first so that the write starts without the value that
                  // was read. The line in the file already says 2, the same as the default, so
                  // nothing needs to change.
                  d.items[1].properties.remove("Style");
                  d.items[1].properties.write("Style", Value(qint32(2)), Value(qint32(2)));
              }),
              text);
    // Here the default is 0 while the file says 2. Leaving the old line would bring back 2 at the
    // next load, so it is rewritten although the value is a default.
    EXPECT_EQ(edited([](FormData& d) {
                  d.items[1].properties.remove("Style");
                  d.items[1].properties.write("Style", Value(qint32(0)), Value(qint32(0)));
              }),
              replaced("    Style  Long  2\r\n", "    Style  Long  0\r\n"));
    // A new property goes before its block's end; a new control at the end of the file.
    const QByteArray added = edited([](FormData& d) {
        // New lines have no spacing to copy, so they use the writer's own columns, but they still
        // take the line ends of the file. The new label sets neither index nor container, and its
        // block shows only the rectangle.
        d.items[2].properties.write("Tag", Value(QStringLiteral("新")));
        FormItem item;
        item.kind = "label";
        item.name = "L3";
        item.rect = QRect(5, 6, 7, 8);
        d.items.append(item);
    });
    EXPECT_EQ(added, replaced("    Caption String \"two\"\r\nend\r\n",
                              "    Caption String \"two\"\r\n    Tag             String  \"新\"\r\nend\r\n")
                         + "begin label L3\r\n    @rect           5 6 7 8\r\nend\r\n");
    // A removed control leaves nothing behind; the lines around it stay.
    EXPECT_EQ(
        edited([](FormData& d) { d.items.removeAt(1); }),
        replaced(
            "begin Some.control C\r\n    _extentx Long 100\r\n    Style  Long  2\r\n    Size Single 1.5\r\nend\r\n",
            ""));

    // A renamed control is written anew where it stood.
    EXPECT_EQ(edited([](FormData& d) { d.items[2].name = "L9"; }),
              replaced("begin label L2\r\n    Caption String \"two\"\r\nend\r\n",
                       "begin label L9\r\n    Caption         String  \"two\"\r\nend\r\n"));

    // A form not read from a file is written whole.
    FormData fresh = read;
    // The source text is what marks a form as read from a file. With it cleared there is nothing
    // to preserve, and both writers must give the same bytes.
    fresh.sourceText.clear();
    EXPECT_EQ(FormFile::serializeInPlace(fresh, QString()), FormFile::serialize(fresh, QString()));
}

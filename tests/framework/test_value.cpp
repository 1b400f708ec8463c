/*
 * Checks the framework's value types, mostly with tables of inputs and expected results:
 * conversions and equality of Value, then colours, fonts, pictures, the property bag, twips and
 * file-box filters. In the conversion tests ok and fails build the expected side of a row, and
 * check runs the conversion and compares either the result or the code of the Error it throws. The
 * later tests call the types directly and lean on the same rules, such as the property bag
 * dropping a value that equals its default.
 */
#include "framework/Error.h"
#include "framework/PropertyBag.h"
#include "framework/Services.h"
#include "framework/Twips.h"
#include "framework/Value.h"

#include <QBuffer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include "qt_print.h"
#include <functional>

#include <gtest/gtest.h>
#include <optional>

using namespace fw;

namespace {

// What a conversion gives: a value, or the error code it fails with.
template <typename T>
struct Expect {
    // Empty means that the conversion must throw, and only then is error looked at.
    std::optional<T> value;
    ErrorCode error = ErrorCode::General;
};
template <typename T>
Expect<T> ok(T v)
{
    // The code is a filler here, since check ignores it while value is set.
    return {v, ErrorCode::General};
}
template <typename T>
Expect<T> fails(ErrorCode c)
{
    return {std::nullopt, c};
}

// Callers spell out T, as in check<qint16>, because it cannot be deduced from a lambda passed as a
// std::function.
template <typename T>
void check(const Value& v, const std::function<T(const Value&)>& convert, const Expect<T>& e)
{
    // Rows of a table fail at the same line, so the trace names the value that was being
    // converted.
    SCOPED_TRACE(v.debugString().toStdString());
    if (e.value) {
        // An Error thrown here is not caught: the test framework reports it and ends the test, so
        // the rows after it do not run.
        EXPECT_EQ(convert(v), *e.value);
    } else {
        try {
            convert(v);
            // Reached only when convert returned although the row expects an error.
            ADD_FAILURE() << "no error";
        } catch (const Error& err) {
            EXPECT_EQ(err.code(), e.error) << err.what();
            EXPECT_FALSE(err.description().isEmpty());
        }
    }
}

} // namespace

TEST(Value, ToInt16)
{
    const auto conv = [](const Value& v) { return v.toInt16(); };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 32767.5 would give 32768, one
    // past the type's limit. A NaN is an overflow, but the text "inf" is no number at all and so a
    // type mismatch. Text may have spaces around it and may be hexadecimal: &H1F is 16 + 15 = 31.
    // A comma is not taken as a decimal sign.
    const std::vector<std::pair<Value, Expect<qint16>>> table = {
        {Value(), ok<qint16>(0)},
        {Value(true), ok<qint16>(-1)},
        {Value(false), ok<qint16>(0)},
        {Value(qint32(32767)), ok<qint16>(32767)},
        {Value(qint32(-32768)), ok<qint16>(-32768)},
        {Value(qint32(32768)), fails<qint16>(ErrorCode::Overflow)},
        {Value(2.5), ok<qint16>(2)}, // half to even
        {Value(3.5), ok<qint16>(4)},
        {Value(-2.5f), ok<qint16>(-2)},
        {Value(32767.5), fails<qint16>(ErrorCode::Overflow)},
        {Value(std::nan("")), fails<qint16>(ErrorCode::Overflow)},
        {Value(" 12 "), ok<qint16>(12)},
        {Value("1.5"), ok<qint16>(2)},
        {Value("1,5"), fails<qint16>(ErrorCode::TypeMismatch)},
        {Value(""), fails<qint16>(ErrorCode::TypeMismatch)},
        {Value("abc"), fails<qint16>(ErrorCode::TypeMismatch)},
        {Value("inf"), fails<qint16>(ErrorCode::TypeMismatch)},
        {Value("&H1F"), ok<qint16>(31)},
        {Value(Font()), fails<qint16>(ErrorCode::TypeMismatch)},
        {Value(Picture()), fails<qint16>(ErrorCode::TypeMismatch)},
    };
    for (const auto& [v, e] : table)
        check<qint16>(v, conv, e);
}

TEST(Value, ToInt32AndColour)
{
    const auto toLong = [](const Value& v) { return v.toInt32(); };
    const auto toColour = [](const Value& v) { return v.toOleColor(); };
    // The range ends at 2147483647, so 2147483648.0 overflows while its negative still fits.
    // Colours and hexadecimal text keep their 32 bits instead: 0x80000012 is 2147483666 unsigned
    // and comes out as -2147483630. The lowest value is written as a subtraction because the
    // literal 2147483648 does not fit an int.
    const std::vector<std::pair<Value, Expect<qint32>>> longs = {
        {Value(qint16(-5)), ok<qint32>(-5)},
        {Value(2147483647.0), ok<qint32>(2147483647)},
        {Value(2147483648.0), fails<qint32>(ErrorCode::Overflow)},
        {Value(-2147483648.0), ok<qint32>(-2147483647 - 1)},
        {Value::oleColor(0x80000012u), ok<qint32>(qint32(0x80000012u))},
        {Value("&H80000012&"), ok<qint32>(qint32(0x80000012u))},
        {Value("True"), fails<qint32>(ErrorCode::TypeMismatch)}, // only Boolean takes "True"
    };
    for (const auto& [v, e] : longs)
        check<qint32>(v, toLong, e);

    // A colour is a 32-bit pattern, so both readings of the top bit are accepted: -2147483630 +
    // 4294967296 = 2147483666, which is 0x80000012. A short -1 is sign-extended to 0xFFFFFFFF. The
    // first number too large is 4294967296, which needs a 33rd bit.
    const std::vector<std::pair<Value, Expect<quint32>>> colours = {
        {Value::oleColor(0x80000012u), ok<quint32>(0x80000012u)},
        {Value(qint32(-2147483630)), ok<quint32>(0x80000012u)}, // the Long form of a system colour
        {Value(qint32(0x929291)), ok<quint32>(0x929291u)},
        {Value(qint16(-1)), ok<quint32>(0xFFFFFFFFu)},
        {Value(2147483666.0), ok<quint32>(0x80000012u)}, // the unsigned form
        {Value(4294967296.0), fails<quint32>(ErrorCode::Overflow)},
        {Value("9605778"), ok<quint32>(9605778u)},
        {Value("&H80000012&"), ok<quint32>(0x80000012u)},
        {Value("red"), fails<quint32>(ErrorCode::TypeMismatch)},
        {Value(Font()), fails<quint32>(ErrorCode::TypeMismatch)},
    };
    for (const auto& [v, e] : colours)
        check<quint32>(v, toColour, e);
}

TEST(Value, ToBoolSingleText)
{
    const auto toBool = [](const Value& v) { return v.toBool(); };
    // The words True and False match in any case and with spaces around them. Other text has to be
    // a number, which is why "-1" works and "yes" does not. A number is true when it is not zero,
    // so 2 counts as true and not just -1.
    const std::vector<std::pair<Value, Expect<bool>>> bools = {
        {Value(), ok(false)},
        {Value("True"), ok(true)},
        {Value("fALSE"), ok(false)},
        {Value(" true "), ok(true)},
        {Value("-1"), ok(true)},
        {Value("0"), ok(false)},
        {Value("yes"), fails<bool>(ErrorCode::TypeMismatch)},
        {Value(qint32(2)), ok(true)},
        {Value(0.0), ok(false)},
        {Value(Font()), fails<bool>(ErrorCode::TypeMismatch)},
    };
    for (const auto& [v, e] : bools)
        check<bool>(v, toBool, e);

    const auto toSingle = [](const Value& v) { return v.toSingle(); };
    // 1e300 fits a double but lies far beyond the largest float, about 3.4e38, and must fail
    // rather than become infinity.
    const std::vector<std::pair<Value, Expect<float>>> singles = {
        {Value("8.25"), ok(8.25f)},
        {Value(qint16(9)), ok(9.0f)},
        {Value(true), ok(-1.0f)},
        {Value(1e300), fails<float>(ErrorCode::Overflow)},
        {Value("8,25"), fails<float>(ErrorCode::TypeMismatch)},
    };
    for (const auto& [v, e] : singles)
        check<float>(v, toSingle, e);

    const auto toText = [](const Value& v) { return v.toText(); };
    // A colour is written in the &H…& form that toInt32 and toOleColor accept in the test above. A
    // font gives its face name, whereas a picture has no text form and fails.
    const std::vector<std::pair<Value, Expect<QString>>> texts = {
        {Value(), ok(QString())},
        {Value(true), ok(QStringLiteral("True"))},
        {Value(false), ok(QStringLiteral("False"))},
        {Value(qint16(-7)), ok(QStringLiteral("-7"))},
        {Value(8.25f), ok(QStringLiteral("8.25"))},
        {Value(0.1f), ok(QStringLiteral("0.1"))}, // the float's shortest form, not 0.100000001…
        {Value(0.1), ok(QStringLiteral("0.1"))},
        {Value::oleColor(0x80000012u), ok(QStringLiteral("&H80000012&"))},
        {Value(Font()), ok(QStringLiteral("MS Sans Serif"))},
        {Value(Picture()), fails<QString>(ErrorCode::TypeMismatch)},
    };
    for (const auto& [v, e] : texts)
        check<QString>(v, toText, e);
}

TEST(Value, TextRoundTripsThroughTheNumberTypes)
{
    // The comparison is exact on purpose: toText has to write enough digits to give the same float
    // back. 1e-7 and 3.4e38 cover very small and very large exponents.
    for (float f : {8.25f, 0.1f, 1e-7f, 3.4e38f, -123.456f}) {
        const Value text(Value(f).toText());
        EXPECT_EQ(text.toSingle(), f) << text.toText().toStdString();
    }
    // One third needs up to 17 significant digits to come back unchanged, and -2.5e-300 would turn
    // into zero if either step went through a float.
    for (double d : {0.1, 1.0 / 3.0, -2.5e-300}) {
        EXPECT_EQ(Value(Value(d).toText()).toDouble(), d);
    }
}

TEST(Value, ObjectsAndPictures)
{
    // An empty value and a null object both mean "no picture" and give a null Picture instead of
    // an error.
    EXPECT_TRUE(Value().toPicture().isNull());
    EXPECT_TRUE(Value(static_cast<Dispatch*>(nullptr)).toPicture().isNull());
    EXPECT_EQ(Value().toObject(), nullptr);
    EXPECT_THROW(Value("x").toObject(), Error);
    EXPECT_THROW(Value(qint32(1)).toFont(), Error);
    EXPECT_THROW(Value().toFont(), Error); // an absent font is no font: the caller keeps its own
}

TEST(Value, EqualityAcrossNumberTypes)
{
    // Numbers compare by value whatever their type, and True counts as -1. Empty and text stay
    // apart from numbers, so 0 equals neither Value() nor "0".
    EXPECT_EQ(Value(qint32(0)), Value(qint16(0)));
    EXPECT_EQ(Value(true), Value(qint32(-1)));
    EXPECT_EQ(Value(8.25f), Value(8.25));
    EXPECT_EQ(Value::oleColor(0x80000012u), Value(qint32(0x80000012u)));
    EXPECT_NE(Value(qint32(0)), Value());
    EXPECT_NE(Value(qint32(0)), Value("0"));
    EXPECT_NE(Value("abc"), Value("ABC"));
    EXPECT_EQ(Value(QString()), Value(""));
    // 0.1f widened to double is about 0.1000000015, not 0.1. The pair 8.25f and 8.25 above is
    // equal because 8.25 is exact in both types.
    EXPECT_NE(Value(0.1f), Value(0.1));
    Font bold;
    bold.setBold(true);
    EXPECT_NE(Value(Font()), Value(bold));
    EXPECT_EQ(Value(Font()), Value(Font()));
}

TEST(OleColour, PlainAndSystemColours)
{
    // Each role gets a colour of its own, so an index that is looked up in the wrong role shows.
    QPalette pal;
    pal.setColor(QPalette::Base, QColor(1, 2, 3));
    pal.setColor(QPalette::Text, QColor(4, 5, 6));
    pal.setColor(QPalette::ButtonText, QColor(7, 8, 9));
    pal.setColor(QPalette::Button, QColor(10, 11, 12));
    // With the top bit set, the low byte picks a palette role: 5 is Base, 8 Text, 18 ButtonText
    // and 15 Button.
    EXPECT_EQ(oleToColor(0x80000005u, pal), QColor(1, 2, 3));
    EXPECT_EQ(oleToColor(0x80000008u, pal), QColor(4, 5, 6));
    EXPECT_EQ(oleToColor(0x80000012u, pal), QColor(7, 8, 9));
    EXPECT_EQ(oleToColor(0x8000000Fu, pal), QColor(10, 11, 12));
    // An index without a role gives an invalid colour, which callers can tell from a real black.
    EXPECT_FALSE(oleToColor(0x800000FFu, pal).isValid());
    EXPECT_EQ(oleToColor(rgbToOle(161, 161, 146), pal), QColor(161, 161, 146));
    // Red is in the lowest byte and blue in the third: 161 is 0xA1 and 146 is 0x92, hence
    // 0x92A1A1.
    EXPECT_EQ(rgbToOle(161, 161, 146), 0x92A1A1u);
    EXPECT_EQ(colorToOle(QColor(161, 161, 146)), 0x92A1A1u);
    // Without a palette argument the application's own palette is used.
    EXPECT_EQ(oleToColor(0x80000012u), QGuiApplication::palette().color(QPalette::ButtonText));
}

TEST(FontValue, QFontRoundTripAndSubstitution)
{
    Font f;
    f.size = 8.25f;
    f.setBold(true);
    f.italic = true;
    f.underline = true;
    const QFont q = f.toQFont();
    EXPECT_EQ(q.family(), QStringLiteral("MS Sans Serif")); // the saved name stays
    EXPECT_DOUBLE_EQ(q.pointSizeF(), 8.25);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.italic());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.strikeOut());
    EXPECT_EQ(Font::fromQFont(q), f);

    // The faces a saved form names resolve to installed ones.
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("MS Sans Serif")).isEmpty());
    const QStringList cjk = QFont::substitutes(QStringLiteral("宋体"));
    ASSERT_FALSE(cjk.isEmpty());
    Font song;
    song.name = QStringLiteral("宋体");
    song.charset = 134;
    // QFont::family returns the name that was asked for, while QFontInfo tells which face is
    // really used. That face has to be the first substitute, so the list must start with an
    // installed one.
    EXPECT_EQ(QFontInfo(song.toQFont()).family().toLower(), cjk.first().toLower());

    Font noSize;
    noSize.size = 0; // an absent "FontSize": no size at all, QFont keeps a usable one
    EXPECT_GT(noSize.toQFont().pointSizeF(), 0);
}

TEST(PictureValue, IconWithSeveralSizes)
{
    // An icon holding 16×16 and 32×32 images, like the buttons' pictures.
    QByteArray ico;
    {
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        // One colour per image, so a single pixel later shows which image a pixmap was made from.
        QImage small(16, 16, QImage::Format_ARGB32);
        small.fill(Qt::red);
        QImage large(32, 32, QImage::Format_ARGB32);
        large.fill(Qt::blue);
        // Qt's ICO writer stores one image; build the two-image file by hand.
        auto png = [](const QImage& image) {
            QByteArray b;
            QBuffer pb(&b);
            pb.open(QIODevice::WriteOnly);
            image.save(&pb, "PNG");
            return b;
        };
        const QByteArray p16 = png(small), p32 = png(large);
        // Numbers in an ICO file are stored with the low byte first, so 32 is written as the bytes
        // 32 and 0.
        auto le16 = [](QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
        auto le32 = [&](QByteArray& b, int v) {
            le16(b, v & 0xFFFF);
            le16(b, (v >> 16) & 0xFFFF);
        };
        QByteArray h;
        le16(h, 0);
        le16(h, 1);
        le16(h, 2);
        // The image data starts after the 6-byte header and two 16-byte directory entries, at 6 +
        // 32 = 38.
        int offset = 6 + 2 * 16;
        // The entries must come in the same order as the images are joined below, since each
        // offset is the sum of the lengths before it: 38 for the small image, 38 plus its length
        // for the large one.
        for (const auto& [size, data] : {std::pair{16, p16}, std::pair{32, p32}}) {
            h.append(char(size)).append(char(size)).append(char(0)).append(char(0));
            le16(h, 1);
            le16(h, 32);
            le32(h, int(data.size()));
            le32(h, offset);
            offset += int(data.size());
        }
        ico = h + p16 + p32;
    }
    const Picture pic = Picture::fromData(ico);
    ASSERT_FALSE(pic.isNull());
    EXPECT_EQ(pic.format(), QByteArray("ico"));
    // The picture as a whole reports the size of its largest image.
    EXPECT_EQ(pic.size(), QSize(32, 32));
    EXPECT_EQ(pic.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(pic.pixmap(QSize(32, 32)).toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(pic.pixmap(QSize(24, 24)).toImage().pixelColor(12, 12), QColor(Qt::blue)); // shrunk, not enlarged
    EXPECT_EQ(pic.icon().availableSizes().size(), 2);
    // The original bytes are kept, so saving a picture does not encode it again.
    EXPECT_EQ(pic.data(), ico);
    EXPECT_EQ(pic, Picture::fromData(ico));
    EXPECT_NE(pic, Picture());

    EXPECT_TRUE(Picture::fromData("not an image").isNull());
    // Twenty bytes hold the header and only 14 of the first entry's 16 bytes. Damaged input gives
    // a null picture, not an exception.
    EXPECT_TRUE(Picture::fromData(ico.left(20)).isNull());
    EXPECT_TRUE(Picture::fromFile(QStringLiteral("/nonexistent/x.png")).isNull());
    EXPECT_EQ(Picture(), Picture::fromData(QByteArray()));
}

TEST(PropertyBag, CaseInsensitiveKeysDefaultsAndOrder)
{
    PropertyBag bag;
    bag.write(QStringLiteral("Caption"), Value("Copy"));
    bag.write(QStringLiteral("风格"), Value(qint32(2)), Value(qint32(0)));
    bag.write(QStringLiteral("Enabled"), Value(true), Value(true)); // equals its default: not stored
    bag.write(QStringLiteral("FontSize"), Value(8.25f), Value(0.0f));
    // Caption was written without a default, the second key and FontSize differ from theirs, and
    // Enabled was left out.
    EXPECT_EQ(bag.size(), 3);
    EXPECT_FALSE(bag.contains(QStringLiteral("enabled")));
    EXPECT_EQ(bag.read(QStringLiteral("caption")).toText(), QStringLiteral("Copy"));
    EXPECT_EQ(bag.read(QStringLiteral("FONTSIZE")).toSingle(), 8.25f);
    // A value that was not stored comes back only if the reader passes the same default as the
    // writer did.
    EXPECT_EQ(bag.read(QStringLiteral("Enabled"), Value(true)).toBool(), true);
    EXPECT_TRUE(bag.read(QStringLiteral("icon")).isEmpty());

    // A rewrite keeps the key's place; a change back to the default drops the old entry.
    bag.write(QStringLiteral("CAPTION"), Value("Stop"));
    // The short 0 equals the long default 0 because Value compares numbers across types, so the
    // entry goes.
    bag.write(QStringLiteral("风格"), Value(qint16(0)), Value(qint32(0)));
    ASSERT_EQ(bag.size(), 2);
    // Lowered before comparing, so the test does not fix whether "Caption" or "CAPTION" is the
    // spelling that stays.
    EXPECT_EQ(bag.entries()[0].key.toLower(), QStringLiteral("caption"));
    EXPECT_EQ(bag.entries()[0].value.toText(), QStringLiteral("Stop"));
    // FontSize moves up from index 2 to 1 to close the gap.
    EXPECT_EQ(bag.entries()[1].key, QStringLiteral("FontSize"));
    EXPECT_TRUE(bag.remove(QStringLiteral("fontsize")));
    EXPECT_FALSE(bag.remove(QStringLiteral("fontsize")));
}

TEST(Twips, Conversions)
{
    // A pixel is 15 twips and the result is rounded: 2355 / 15 = 157, 7 / 15 = 0.47 gives 0 and 8
    // / 15 = 0.53 gives 1.
    EXPECT_EQ(twipsToPixels(2355), 157);
    EXPECT_EQ(twipsToPixels(7), 0);
    EXPECT_EQ(twipsToPixels(8), 1);
    // An inch is 2540 himetric units or 1440 twips: 1720 × 1440 / 2540 = 975.1, and 975 goes back
    // to 1719.8, so rounding returns 1720. Cutting off the fraction would lose a unit on the way
    // back.
    EXPECT_EQ(himetricToTwips(1720), 975);
    EXPECT_EQ(himetricToTwips(1508), 855);
    EXPECT_EQ(twipsToHimetric(975), 1720);
    EXPECT_EQ(twipsToHimetric(855), 1508);
}

TEST(Services, FileBoxFilterInQtForm)
{
    EXPECT_EQ(qtNameFilters(QString()), QStringList());
    EXPECT_EQ(qtNameFilters(QStringLiteral("All files|*.*")), QStringList{QStringLiteral("All files (*)")});
    EXPECT_EQ(qtNameFilters(QStringLiteral("Images|*.bmp;*.png|Text|*.txt")),
              (QStringList{QStringLiteral("Images (*.bmp *.png)"), QStringLiteral("Text (*.txt)")}));
    // A label with no pattern after it matches all files.
    EXPECT_EQ(qtNameFilters(QStringLiteral("所有文件")), QStringList{QStringLiteral("所有文件 (*)")});
}

#include "framework/Value.h"

#include "framework/Dispatch.h"
#include "framework/Error.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <charconv>
#include <cmath>
#include <limits>

namespace fw {

// ---------------------------------------------------------------- Font

QFont Font::toQFont() const
{
    // Comes first so that a face such as "MS Sans Serif" already has its substitutes when Qt
    // resolves the font.
    installFontSubstitutions();
    QFont f(name);
    // A size of 0 (an absent "FontSize") or less is no size at all; QFont would warn
    // and keep its own, so leave its default alone.
    if (size > 0 && std::isfinite(size))
        f.setPointSizeF(size);
    // QFont takes weights from 1 to 1000, so a stored 0 becomes 1. The charset has no place in a
    // QFont and is dropped, which is why fromQFont() has it passed in.
    f.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikethrough);
    return f;
}

// A QFont is sized in points or in pixels, and the unused one reads as -1. Pixels count 96 to the
// inch: 16 become 16 * 72 / 96 = 12 points. With neither set, the size stays that of a new Font.
Font Font::fromQFont(const QFont& font, int charset)
{
    Font f;
    f.name = font.family();
    if (font.pointSizeF() > 0)
        f.size = static_cast<float>(font.pointSizeF());
    else if (font.pixelSize() > 0)
        f.size = static_cast<float>(font.pixelSize() * 72.0 / 96.0);
    f.weight = static_cast<int>(font.weight());
    f.charset = charset;
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikethrough = font.strikeOut();
    return f;
}

void installFontSubstitutions()
{
    // The font database needs a GUI application; without one, try again on the next call.
    static bool done = false;
    if (done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    done = true;

    const QStringList families = QFontDatabase::families();
    auto installed = [&](const QString& family) {
        return !family.isEmpty() && families.contains(family, Qt::CaseInsensitive);
    };
    // Keeps the candidates' order, which is the order of preference, and drops repeats: a system
    // font that is also DejaVu Sans appears once, in front.
    auto pick = [&](const QStringList& candidates) {
        QStringList out;
        for (const QString& c : candidates) {
            if (installed(c) && !out.contains(c, Qt::CaseInsensitive))
                out << c;
        }
        return out;
    };

    const QStringList cjk =
        pick({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
              QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")});
    QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QStringList sans =
        pick({system, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")});
    if (sans.isEmpty())
        sans << QStringLiteral("Sans Serif");

    // Western faces fall back to the CJK face too, so a Chinese caption in a form that
    // still names "MS Sans Serif" renders instead of showing boxes.
    const QStringList western = sans + cjk;
    for (const char* face : {"MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"}) {
        // insertSubstitutions() appends to whatever list the face already has, so the old one is
        // removed first; otherwise earlier substitutes would keep precedence.
        QFont::removeSubstitutions(QString::fromUtf8(face));
        QFont::insertSubstitutions(QString::fromUtf8(face), western);
    }
    const QStringList chinese = cjk + sans;
    for (const char* face : {"宋体", "SimSun", "新宋体", "NSimSun"}) {
        QFont::removeSubstitutions(QString::fromUtf8(face));
        QFont::insertSubstitutions(QString::fromUtf8(face), chinese);
    }
}

// ---------------------------------------------------------------- Picture

struct Picture::Data : QSharedData {
    QByteArray bytes;
    QByteArray format;
    QList<QImage> images; // every image an icon holds, or the one image
};

// Defined here because copying and destroying the shared pointer needs the complete Data type.
Picture::Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;
Picture::~Picture() = default;

// Decodes the images at once but also keeps the encoded bytes, so data() returns the input
// unchanged. Empty or undecodable input gives a null Picture, not an error.
Picture Picture::fromData(const QByteArray& encoded)
{
    Picture p;
    if (encoded.isEmpty())
        return p;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return p;
    // Asked before reading, because QImageReader can report an empty format once the image has
    // been read.
    const QByteArray format = reader.format();
    QList<QImage> images;
    // The count is 0 for formats that cannot tell, so the loop runs at least once. A count of 0 or
    // 1 stops after the first image, and 3 reads indexes 0 to 2. A failure part-way keeps the
    // images already read.
    const int count = reader.imageCount();
    for (int i = 0; i < qMax(1, count); ++i) {
        QImage image;
        if (!reader.read(&image) || image.isNull())
            break;
        images << image;
        if (i + 1 >= count || !reader.jumpToNextImage())
            break;
    }
    if (images.isEmpty())
        return p;
    p.d = new Data;
    p.d->bytes = encoded;
    p.d->format = format.toLower();
    p.d->images = images;
    return p;
}

Picture Picture::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Picture();
    return fromData(file.readAll());
}

// The PNG bytes give data() and operator== something to work on; the image itself is kept as
// passed. A failed encoding gives a null Picture, so images are never held without bytes.
Picture Picture::fromImage(const QImage& image)
{
    Picture p;
    if (image.isNull())
        return p;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return p;
    p.d = new Data;
    p.d->bytes = bytes;
    p.d->format = "png";
    p.d->images = {image};
    return p;
}

bool Picture::isNull() const { return !d || d->images.isEmpty(); }

QSize Picture::size() const
{
    QSize best;
    if (!d)
        return best;
    for (const QImage& image : d->images) {
        // Multiplied in 64 bits because an area such as 65536 by 65536 does not fit an int.
        if (qint64(image.width()) * image.height() > qint64(best.width()) * best.height())
            best = image.size();
    }
    return best;
}

QPixmap Picture::pixmap(const QSize& pixels) const
{
    if (isNull() || pixels.isEmpty())
        return QPixmap();
    // The smallest image that covers the size needs no enlarging; without one, the largest.
    const QImage* chosen = nullptr;
    // With images of 16, 32 and 48 pixels, a request for 24 takes the 32 and shrinks it. For 64
    // none is large enough, and the second loop takes the 48.
    for (const QImage& image : d->images) {
        const bool covers = image.width() >= pixels.width() && image.height() >= pixels.height();
        if (!covers)
            continue;
        if (!chosen || qint64(image.width()) * image.height() < qint64(chosen->width()) * chosen->height())
            chosen = &image;
    }
    if (!chosen) {
        for (const QImage& image : d->images) {
            if (!chosen || qint64(image.width()) * image.height() > qint64(chosen->width()) * chosen->height())
                chosen = &image;
        }
    }
    // chosen is set by now: isNull() ruled out an empty list, and the second loop accepts at least
    // the first image. Scaling ignores the aspect ratio, so the pixmap has exactly the requested
    // size.
    QImage image = *chosen;
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

QIcon Picture::icon() const
{
    QIcon icon;
    if (isNull())
        return icon;
    for (const QImage& image : d->images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QByteArray Picture::data() const { return d ? d->bytes : QByteArray(); }

QByteArray Picture::format() const { return d ? d->format : QByteArray(); }

// Compares the encoded bytes, not the pixels: one drawing stored as PNG and as BMP is unequal. Two
// null pictures are equal, and the pointer test spares copies the byte comparison.
bool Picture::operator==(const Picture& other) const
{
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    return d == other.d || d->bytes == other.d->bytes;
}

// ---------------------------------------------------------------- OLE colours

QColor oleToColor(quint32 ole, const QPalette& palette)
{
    // With the top bit clear, red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    // Bits 24 to 30 are ignored here, but a system colour must have them clear.
    if (!(ole & 0x80000000u))
        return QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));

    using P = QPalette;
    struct Sys {
        P::ColorGroup group;
        P::ColorRole role;
    };
    // Indexes of the system colours (COLOR_SCROLLBAR … COLOR_MENUBAR).
    static const Sys table[] = {
        {P::Active, P::Button},          // 0 scroll bar
        {P::Active, P::Window},          // 1 desktop
        {P::Active, P::Highlight},       // 2 active caption
        {P::Inactive, P::Mid},           // 3 inactive caption
        {P::Active, P::Window},          // 4 menu
        {P::Active, P::Base},            // 5 window background
        {P::Active, P::WindowText},      // 6 window frame
        {P::Active, P::WindowText},      // 7 menu text
        {P::Active, P::Text},            // 8 window text
        {P::Active, P::HighlightedText}, // 9 caption text
        {P::Active, P::Button},          // 10 inactive border
        {P::Active, P::Button},          // 11 active border
        {P::Active, P::Dark},            // 12 application workspace
        {P::Active, P::Highlight},       // 13 highlight
        {P::Active, P::HighlightedText}, // 14 highlighted text
        {P::Active, P::Button},          // 15 button face
        {P::Active, P::Dark},            // 16 button shadow
        {P::Disabled, P::Text},          // 17 grey text
        {P::Active, P::ButtonText},      // 18 button text
        {P::Inactive, P::WindowText},    // 19 inactive caption text
        {P::Active, P::Light},           // 20 button highlight
        {P::Active, P::Shadow},          // 21 3-D dark shadow
        {P::Active, P::Midlight},        // 22 3-D light
        {P::Active, P::ToolTipText},     // 23 tooltip text
        {P::Active, P::ToolTipBase},     // 24 tooltip background
        {P::Active, P::Window},          // 25 (unused)
        {P::Active, P::Link},            // 26 hot-tracked item
        {P::Active, P::Highlight},       // 27 active caption gradient
        {P::Inactive, P::Mid},           // 28 inactive caption gradient
        {P::Active, P::Highlight},       // 29 menu highlight
        {P::Active, P::Window},          // 30 menu bar
    };
    // 0x80000005 has index 5 and gives the palette's Base colour. The table ends at index 30, so
    // 0x8000001F is refused, and 0x81000005 is refused for its extra bit.
    const quint32 index = ole & 0x00FFFFFFu;
    if ((ole & 0x7F000000u) != 0 || index >= std::size(table))
        return QColor(); // not a system colour: an invalid colour, as the platform refuses it
    return palette.color(table[index].group, table[index].role);
}

QColor oleToColor(quint32 ole)
{
    // Without a GUI application a default QPalette supplies the system colours; plain colours come
    // out the same either way.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return oleToColor(ole, QGuiApplication::palette());
    return oleToColor(ole, QPalette());
}

quint32 colorToOle(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return rgbToOle(rgb.red(), rgb.green(), rgb.blue());
}

// ---------------------------------------------------------------- Value

namespace {

[[noreturn]] void mismatch(const Value& v, const char* to)
{
    throw Error(ErrorCode::TypeMismatch,
                QStringLiteral("Type mismatch: %1 cannot be converted to %2").arg(v.typeName(), QLatin1String(to)));
}

[[noreturn]] void overflow(const char* to)
{
    throw Error(ErrorCode::Overflow, QStringLiteral("Overflow: the value does not fit %1").arg(QLatin1String(to)));
}

// "&H1F", "&H80000012&": how such values are written in forms and property browsers.
bool parseHex(const QString& t, double* out)
{
    // Expects trimmed text. "&H" alone fails here and "&H&" fails below, once its trailing & is
    // cut. On false, textToNumber() goes on to try decimal.
    if (t.size() < 3 || t[0] != u'&' || (t[1] != u'H' && t[1] != u'h'))
        return false;
    QStringView digits = QStringView(t).mid(2);
    if (digits.endsWith(u'&'))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    bool ok = false;
    const quint32 v = digits.toUInt(&ok, 16);
    if (!ok)
        return false;
    *out = double(qint32(v)); // a Long: &H80000012& is negative
    return true;
}

// The number a text reads as (C locale), or a type mismatch.
double textToNumber(const Value& v, const QString& text, const char* to)
{
    const QString t = text.trimmed();
    double d = 0;
    if (parseHex(t, &d))
        return d;
    bool ok = false;
    d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        mismatch(v, to);
    return d;
}

// Round half to even, then range-check.
template <typename Int>
Int toIntegral(double d, const char* to)
{
    // NaN would slip through the range test below, since both comparisons are false for it, and
    // the cast would then be undefined.
    if (!std::isfinite(d))
        overflow(to);
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. Rounding precedes the range test:
    // for qint16, 32767.4 passes as 32767, while 32767.5 becomes 32768 and overflows.
    const double r = std::nearbyint(d);
    if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max()))
        overflow(to);
    return static_cast<Int>(r);
}

// Writes the fewest digits that read back as the same F, independent of locale. A float must
// arrive as a float: 0.1f gives "0.1", but widened to double it would give "0.10000000149011612".
template <typename F>
QString shortest(F value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

} // namespace

bool Value::isNumeric() const
{
    switch (type()) {
    case VarType::Boolean:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Single:
    case VarType::Double:
    case VarType::OleColor:
        return true;
    default:
        return false;
    }
}

// The names are Basic's, not C++'s: a 16-bit value is an Integer and a 32-bit one a Long.
QString Value::typeName() const
{
    switch (type()) {
    case VarType::Empty:
        return QStringLiteral("Empty");
    case VarType::Boolean:
        return QStringLiteral("Boolean");
    case VarType::Int16:
        return QStringLiteral("Integer");
    case VarType::Int32:
        return QStringLiteral("Long");
    case VarType::Single:
        return QStringLiteral("Single");
    case VarType::Double:
        return QStringLiteral("Double");
    case VarType::Text:
        return QStringLiteral("String");
    case VarType::DateTime:
        return QStringLiteral("Date");
    case VarType::OleColor:
        return QStringLiteral("OLE_COLOR");
    case VarType::Font:
        return QStringLiteral("Font");
    case VarType::Picture:
        return QStringLiteral("Picture");
    case VarType::Object:
        return QStringLiteral("Object");
    }
    return QString();
}

double Value::toDouble() const
{
    switch (type()) {
    case VarType::Empty:
        return 0;
    case VarType::Boolean:
        // True is -1, so the integer methods give -1 for it too, and toOleColor() gives
        // 0xFFFFFFFF.
        return std::get<bool>(m_v) ? -1 : 0;
    case VarType::Int16:
        return std::get<qint16>(m_v);
    case VarType::Int32:
        return std::get<qint32>(m_v);
    case VarType::Single:
        return std::get<float>(m_v);
    case VarType::Double:
        return std::get<double>(m_v);
    case VarType::Text:
        return textToNumber(*this, std::get<QString>(m_v), "Double");
    case VarType::OleColor:
        // Unsigned here: 0x80000012 gives 2147483666, while toInt32() gives -2147483630 for the
        // same bits. That is why the integer methods treat colours before falling back on this
        // one.
        return double(std::get<OleColor>(m_v).value);
    default:
        mismatch(*this, "Double");
    }
}

bool Value::toBool() const
{
    switch (type()) {
    case VarType::Boolean:
        return std::get<bool>(m_v);
    case VarType::Text: {
        // The words come first because textToNumber() knows only numbers. "-1" and "&H1" are then
        // true, "0" is false, and "yes" is a mismatch.
        const QString t = std::get<QString>(m_v).trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        return textToNumber(*this, t, "Boolean") != 0;
    }
    case VarType::Empty:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Single:
    case VarType::Double:
    case VarType::OleColor:
        return toDouble() != 0;
    default:
        mismatch(*this, "Boolean");
    }
}

qint16 Value::toInt16() const
{
    switch (type()) {
    case VarType::Int16:
        return std::get<qint16>(m_v);
    case VarType::OleColor:
        return toIntegral<qint16>(double(qint32(std::get<OleColor>(m_v).value)), "Integer");
    default:
        return toIntegral<qint16>(toDouble(), "Integer");
    }
}

qint32 Value::toInt32() const
{
    switch (type()) {
    case VarType::Int32:
        return std::get<qint32>(m_v);
    // A colour is a Long: the system colours are its negative values.
    case VarType::OleColor:
        return qint32(std::get<OleColor>(m_v).value);
    default:
        return toIntegral<qint32>(toDouble(), "Long");
    }
}

float Value::toSingle() const
{
    if (type() == VarType::Single)
        return std::get<float>(m_v);
    const double d = toDouble();
    // Guards the magnitude only: 1e39 overflows, while 0.1 is simply rounded to the nearest float.
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        overflow("Single");
    return static_cast<float>(d);
}

QString Value::toText() const
{
    switch (type()) {
    case VarType::Empty:
        return QString();
    case VarType::Boolean:
        return std::get<bool>(m_v) ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Int16:
        return QString::number(std::get<qint16>(m_v));
    case VarType::Int32:
        return QString::number(std::get<qint32>(m_v));
    case VarType::Single:
        return shortest(std::get<float>(m_v));
    case VarType::Double:
        return shortest(std::get<double>(m_v));
    case VarType::Text:
        return std::get<QString>(m_v);
    case VarType::DateTime:
        return std::get<QDateTime>(m_v).toString(Qt::ISODateWithMs);
    case VarType::OleColor:
        // Padded to eight digits, so 0xFF becomes "&H000000FF&". parseHex() reads this form, and
        // toOleColor() restores the same bits, for system colours by way of a negative number.
        return QStringLiteral("&H%1&").arg(std::get<OleColor>(m_v).value, 8, 16, QLatin1Char('0')).toUpper();
    case VarType::Font:
        return std::get<Font>(m_v).name; // a font's default member is its name
    default:
        mismatch(*this, "String");
    }
}

QDateTime Value::toDateTime() const
{
    switch (type()) {
    case VarType::Empty:
        return QDateTime();
    case VarType::DateTime:
        return std::get<QDateTime>(m_v);
    case VarType::Text: {
        const QString t = std::get<QString>(m_v).trimmed();
        // Tries the form toText() writes, then ISO without milliseconds. Unreadable text throws,
        // whereas Empty gives an invalid QDateTime.
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid())
            mismatch(*this, "Date");
        return dt;
    }
    default:
        mismatch(*this, "Date");
    }
}

quint32 Value::toOleColor() const
{
    switch (type()) {
    case VarType::OleColor:
        return std::get<OleColor>(m_v).value;
    case VarType::Int16:
        // Widened with its sign first, so -1 becomes 0xFFFFFFFF and not 0x0000FFFF.
        return quint32(qint32(std::get<qint16>(m_v)));
    case VarType::Int32:
        return quint32(std::get<qint32>(m_v));
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Single:
    case VarType::Double:
    case VarType::Text: {
        // Either reading of the 32 bits: signed as a Long holds it, or unsigned as written.
        const double d = toDouble();
        if (!std::isfinite(d))
            overflow("OLE_COLOR");
        const double r = std::nearbyint(d);
        if (r < -2147483648.0 || r > 4294967295.0)
            overflow("OLE_COLOR");
        // A negative double goes through qint32 because casting it straight to unsigned is
        // undefined. -2147483630 and 2147483666 both end as 0x80000012.
        return r < 0 ? quint32(qint32(r)) : quint32(r);
    }
    default:
        mismatch(*this, "OLE_COLOR");
    }
}

Font Value::toFont() const
{
    // Empty throws here, while toPicture() and toObject() turn it into a null result.
    if (type() == VarType::Font)
        return std::get<Font>(m_v);
    mismatch(*this, "Font");
}

Picture Value::toPicture() const
{
    switch (type()) {
    case VarType::Picture:
        return std::get<Picture>(m_v);
    case VarType::Empty:
        return Picture();
    case VarType::Object:
        if (!std::get<Dispatch*>(m_v))
            return Picture(); // Nothing
        [[fallthrough]];
    default:
        mismatch(*this, "Picture");
    }
}

// Hands out the stored pointer without adding a reference. Empty and a null object both give
// nullptr, so callers must test it.
Dispatch* Value::toObject() const
{
    switch (type()) {
    case VarType::Object:
        return std::get<Dispatch*>(m_v);
    case VarType::Empty:
        return nullptr;
    default:
        mismatch(*this, "Object");
    }
}

bool Value::operator==(const Value& other) const
{
    if (isNumeric() && other.isNumeric()) {
        // A colour's 32 bits equal a Long holding them, whichever sign the Long has.
        if (type() == VarType::OleColor || other.type() == VarType::OleColor) {
            const bool integral = [](const Value& a, const Value& b) {
                auto isInt = [](VarType t) {
                    return t == VarType::OleColor || t == VarType::Int16 || t == VarType::Int32
                           || t == VarType::Boolean;
                };
                return isInt(a.type()) && isInt(b.type());
            }(*this, other);
            if (integral)
                return toOleColor() == other.toOleColor();
        }
        // Exact, with no tolerance: a Single 0.1 differs from a Double 0.1, as widening keeps the
        // float's rounding error. Long 1 differs from True, which is -1.
        return toDouble() == other.toDouble();
    }
    // No conversion is tried from here on, so the text "5" is not equal to the Long 5. Objects
    // compare by address.
    if (type() != other.type())
        return false;
    return m_v == other.m_v;
}

// Pictures and objects are handled apart because toText() throws for them, and fonts because it
// gives only their name. Results look like Long(5), Picture(png 16x16) or Font(Arial 8.25 w700 cs0
// i).
QString Value::debugString() const
{
    QString text;
    switch (type()) {
    case VarType::Picture: {
        const Picture p = std::get<Picture>(m_v);
        text = p.isNull() ? QStringLiteral("none")
                          : QStringLiteral("%1 %2x%3")
                                .arg(QString::fromLatin1(p.format()))
                                .arg(p.size().width())
                                .arg(p.size().height());
        break;
    }
    case VarType::Object:
        text = QStringLiteral("0x%1").arg(quintptr(std::get<Dispatch*>(m_v)), 0, 16);
        break;
    case VarType::Font: {
        const Font& f = std::get<Font>(m_v);
        text = QStringLiteral("%1 %2 w%3 cs%4%5%6%7")
                   .arg(f.name, shortest(f.size))
                   .arg(f.weight)
                   .arg(f.charset)
                   .arg(f.italic ? " i" : "", f.underline ? " u" : "", f.strikethrough ? " s" : "");
        break;
    }
    default:
        text = toText();
    }
    return QStringLiteral("%1(%2)").arg(typeName(), text);
}

} // namespace fw

/*
 * Turns the text of a form into a FormData and back. Reading goes line by line through Reader:
 * tokenize splits a line, the codec table converts its value, and what cannot be understood is
 * kept as text with a warning. Each accepted line is also recorded with its byte range and the
 * text the writer would give it. Writing either builds the whole text afresh from the data or
 * patches the bytes that were read, replacing just the lines whose writer text differs. Both ways
 * use the same codecs and the same line order, so these have to change together.
 */
#include "framework/FormFile.h"

#include "framework/Error.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace fw {

namespace {

// First word of the header line. The reader matches it without regard to case and warns when no
// line carries it, but still reads the rest.
constexpr const char* kMagic = "CopravoForm";
// Written into each fresh header. A higher number in a file draws a warning and reading goes on.
constexpr int kVersion = 1;
// A form file is a few kilobytes; the limits keep a wrong path (a device, a disk image)
// from being read into memory whole.
constexpr qint64 kMaxFormFileSize = 64 * 1024 * 1024;
// Compared with the size the file system reports, before the picture file is read.
constexpr qint64 kMaxPictureFileSize = 16 * 1024 * 1024;
// Warnings past this number are counted but not stored: 250 problems give 200 lines and one last
// line saying that 50 more followed.
constexpr int kMaxWarnings = 200;
// A control has a few dozen properties; a block with thousands is damage, and reading
// more into one bag would only slow the reader down.
constexpr int kMaxPropertiesPerBlock = 4096;
// A left edge of 1000000000 plus a width of 1000000000 is 2000000000, still below the int limit of
// 2147483647.
constexpr int kMaxRectTwips = 1000000000;
// Columns given to the key after the four blanks of indentation. A longer key is followed by a
// single blank.
constexpr int kKeyColumn = 16;
// The longest type names have seven letters, so even they are followed by a blank; rewrittenLine
// looks for that blank to find where the type ends.
constexpr int kTypeColumn = 8;

// ---------------------------------------------------------------------------------------
// Tokens

struct Token {
    // The content with its escapes undone and without the enclosing quotes.
    QString text;
    // Tells the keyword end from a property that is called "end": is() refuses quoted tokens.
    bool quoted = false;
};

// Only these two separate tokens. Other Unicode spaces stay part of a bare token when read, though
// word() quotes a key that holds one.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Splits a line into bare and quoted tokens. Returns an error text, or an empty string.
QString tokenize(QStringView line, QList<Token>* out)
{
    // On an error the tokens found so far stay in out, so a caller has to look at the returned
    // text before using them.
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            return {};
        Token t;
        if (line[i] == u'"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                // The index moves on before the character is looked at, so after the loop it
                // stands just past the closing quote.
                const QChar c = line[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c != u'\\') {
                    t.text += c;
                    continue;
                }
                // The backslash was the last character of the line, so there is nothing left for
                // it to escape.
                if (i >= n)
                    return QStringLiteral("a text ends inside an escape");
                const QChar e = line[i++];
                switch (e.unicode()) {
                case '"':
                    t.text += u'"';
                    break;
                case '\\':
                    t.text += u'\\';
                    break;
                case 'n':
                    t.text += u'\n';
                    break;
                case 'r':
                    t.text += u'\r';
                    break;
                case 't':
                    t.text += u'\t';
                    break;
                // Exactly four digits give one UTF-16 unit, so a character outside the basic plane
                // takes two escapes in a row.
                case 'u': {
                    if (i + 4 > n)
                        return QStringLiteral("a \\u escape is cut short");
                    bool ok = false;
                    const uint code = line.mid(i, 4).toUInt(&ok, 16);
                    if (!ok)
                        return QStringLiteral("a \\u escape is not hexadecimal");
                    t.text += QChar(char16_t(code));
                    i += 4;
                    break;
                }
                default:
                    return QStringLiteral("unknown escape \\%1").arg(e);
                }
            }
            if (!closed)
                return QStringLiteral("a text has no closing quote");
            // Something like "a"b is refused instead of being read as two tokens, since a quote
            // inside the text was probably left without its backslash.
            if (i < n && !isBlank(line[i]))
                return QStringLiteral("a closing quote is followed by more text");
        } else {
            // A bare token runs to the next blank, and quotes, backslashes and # inside it are
            // ordinary characters: ab"c is one token of four characters.
            const qsizetype start = i;
            while (i < n && !isBlank(line[i]))
                ++i;
            t.text = line.mid(start, i - start).toString();
        }
        // An empty pair of quotes also gives a token, so an empty text counts as one value and not
        // as a missing one.
        out->append(t);
    }
}

// The inverse of tokenize: each escape written here is one that it reads. Line breaks have to be
// escaped because the reader cuts the text into lines before it looks at quotes.
QString quoted(const QString& s)
{
    QString r;
    // Enough for a text without escapes and its two quotes; a text with escapes makes the string
    // grow.
    r.reserve(s.size() + 2);
    r += u'"';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        switch (c.unicode()) {
        case '"':
            r += QLatin1String("\\\"");
            continue;
        case '\\':
            r += QLatin1String("\\\\");
            continue;
        case '\n':
            r += QLatin1String("\\n");
            continue;
        case '\r':
            r += QLatin1String("\\r");
            continue;
        case '\t':
            r += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // Control characters include NUL, which has to be escaped here because read() sets aside a
        // line with a raw NUL as binary data.
        bool escape = c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0xfeff || c.unicode() == 0x2028
                      || c.unicode() == 0x2029;
        // A lone surrogate has no UTF-8 form: without the escape it would be lost.
        if (c.isHighSurrogate()) {
            // A complete surrogate pair is copied as it is, and the index steps over its second
            // half so that the loop does not take that half for a lone one.
            if (i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                r += c;
                r += s[++i];
                continue;
            }
            escape = true;
        } else if (c.isLowSurrogate()) {
            escape = true;
        }
        if (escape)
            r += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            r += c;
    }
    r += u'"';
    return r;
}

// A key or a name, bare when it cannot be taken for anything else.
QString word(const QString& s)
{
    // Unquoted, an empty word would vanish and shift the tokens after it, # would start a comment,
    // @ would make the key an attribute, and begin or end would open or close a block.
    if (s.isEmpty() || s.startsWith(u'#') || s.startsWith(u'@')
        || s.compare(QLatin1String("begin"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
        return quoted(s);
    // Blanks would split the word and a leading quote would open a text. Surrogates go to quoted()
    // as well, which keeps pairs and escapes lone halves.
    for (const QChar c : s) {
        if (c.unicode() <= 0x20 || c == u'"' || c == u'\\' || c.unicode() == 0x7f || c.isSurrogate()
            || c.unicode() == 0xfeff || c.isSpace())
            return quoted(s);
    }
    return s;
}

// Columns a text takes in a fixed-width editor: East Asian wide characters take two, so
// that Chinese keys line up with the others.
int displayWidth(const QString& s)
{
    // The width decides only how many blanks follow a word, so it affects how the columns line up
    // and not how a line is read.
    int width = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char32_t c = s[i].unicode();
        // A surrogate pair is one character on screen: two columns for two units.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
            width += 2;
            continue;
        }
        const bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3)
                          || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f)
                          || (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6);
        width += wide ? 2 : 1;
    }
    return width;
}

// At least one blank follows, since it is also what separates the tokens. With column 16, a text
// of width 10 gets six blanks, and one of width 16 or more gets one.
QString padded(const QString& s, int column)
{
    const int width = displayWidth(s);
    return width < column ? s + QString(column - width, u' ') : s + u' ';
}

// Keywords match without regard to case and only when bare, so a quoted "none" is an ordinary
// text.
bool is(const Token& t, const char* keyword)
{
    return !t.quoted && t.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------
// Numbers

template <typename F>
QString floatText(F v)
{
    // Without a precision, to_chars writes the shortest text that reads back as the same value of
    // type F, whatever the locale. The type matters: a float 0.1 gives 0.1, while the same value
    // widened to double would give a long tail of digits. The longest double takes 24 characters,
    // well within the buffer.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Reads the whole text or nothing, whatever the locale. Infinity and NaN are accepted, so a caller
// that cannot use them has to test for them, as parseFont does.
template <typename F>
std::optional<F> parseFloat(const QString& s)
{
    const QByteArray a = s.toLatin1();
    // Characters outside Latin-1 turn into question marks here, which from_chars then refuses.
    if (a.isEmpty() || a.size() != s.size())
        return std::nullopt;
    const char* b = a.constData();
    const char* e = b + a.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over.
    if (*b == '+')
        ++b;
    F v{};
    const auto r = std::from_chars(b, e, v);
    // A value outside the range of F ends here too, as does text left over after the number, such
    // as 1.5x.
    if (r.ec != std::errc() || r.ptr != e)
        return std::nullopt;
    return v;
}

// Both bounds are inclusive. An empty text, text after the digits and a number beyond 64 bits all
// fail before the bounds are looked at.
std::optional<qint64> parseInteger(const QString& s, qint64 lo, qint64 hi)
{
    bool ok = false;
    const qint64 v = s.toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Takes &H with one to eight hexadecimal digits and an optional closing &, or a plain decimal
// number from 0 to 4294967295: &HFF&, &hff and 255 are the same colour.
std::optional<quint32> parseColor(const QString& s)
{
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        QStringView hex = QStringView(s).mid(2);
        if (hex.endsWith(u'&'))
            hex.chop(1);
        // Eight digits are exactly 32 bits; the length is checked first, so the cast to quint32
        // below loses nothing.
        if (hex.isEmpty() || hex.size() > 8)
            return std::nullopt;
        bool ok = false;
        const uint v = hex.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return quint32(v);
    }
    if (const auto v = parseInteger(s, 0, 0xffffffffLL))
        return quint32(*v);
    return std::nullopt;
}

// Writes all eight digits, so 255 becomes &H000000FF&, which parseColor reads back as 255.
QString colorText(quint32 v)
{
    return QStringLiteral("&H%1&").arg(QString::number(v, 16).toUpper(), 8, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------
// Values

struct Parsed {
    // Set by a codec only when it succeeds, so the error text has to be checked first.
    Value value;
    QString pictureFile; // absolute path, when the picture came from a file
};

// A relative path counts from the form's folder, or from the current directory when no folder is
// given. With the folder /a/b, ../p.png becomes /a/p.png.
QString resolvePath(const QString& path, const QString& baseDir)
{
    if (QDir::isAbsolutePath(path) || baseDir.isEmpty())
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return QDir::cleanPath(QDir(baseDir).absoluteFilePath(path));
}

// What the codecs need besides the value: the form's folder, for picture files.
struct CodecContext {
    // Used only when a picture is written, to find the file it came from. All three members are
    // references, so a context must not outlive the call it is built for.
    const QString& key;
    const QList<PictureFile>& files; // writing: the pictures read from files
    const QString& baseDir;
};

// One stored type: its name in the type column, how its value tokens read (an error text
// on failure) and how a value of it is written in the value column.
struct Codec {
    // Matched without regard to case when read, and written as spelled in the table.
    const char* name;
    // valueText picks the codec by this, so a value has to be stored under the same type that its
    // codec produces when reading.
    VarType type;
    QString (*parse)(const QList<Token>& v, const CodecContext& c, Parsed* out);
    // Null for a type that is complete without a value; valueText then writes the name alone.
    QString (*text)(const Value& value, const CodecContext& c);
};

// "" when v holds exactly one value, else why not.
QString one(const QList<Token>& v)
{
    if (v.isEmpty())
        return QStringLiteral("the value is missing");
    if (v.size() > 1)
        return QStringLiteral("more than one value");
    return {};
}

// The range is checked on 64 bits before the value is narrowed to Int, so 40000 given as an
// Integer is refused and does not wrap to a negative number.
template <typename Int, qint64 Lo, qint64 Hi>
QString parseIntegral(const QList<Token>& v, const char* what, Parsed* out)
{
    if (QString e = one(v); !e.isEmpty())
        return e;
    const auto n = parseInteger(v[0].text, Lo, Hi);
    if (!n)
        return QStringLiteral("\"%1\" is not a %2").arg(v[0].text, QLatin1String(what));
    out->value = Value(Int(*n));
    return {};
}

// F also sets the range: 1e39 is refused for a Single and accepted for a Double.
template <typename F>
QString parseFloating(const QList<Token>& v, const char* what, Parsed* out)
{
    if (QString e = one(v); !e.isEmpty())
        return e;
    const auto f = parseFloat<F>(v[0].text);
    if (!f)
        return QStringLiteral("\"%1\" is not a %2").arg(v[0].text, QLatin1String(what));
    out->value = Value(*f);
    return {};
}

// Reads one of three forms: none, file with a path, or base64 with a format word and the data. The
// leading word must be bare. A failure leaves out untouched, and the caller keeps the line as
// text.
QString parsePicture(const QList<Token>& v, const CodecContext& c, Parsed* out)
{
    if (v.isEmpty())
        return QStringLiteral("the value is missing");
    if (is(v[0], "none")) {
        if (v.size() != 1)
            return QStringLiteral("more than one value");
        out->value = Value(Picture());
        return {};
    }
    if (is(v[0], "file")) {
        if (v.size() != 2)
            return QStringLiteral("a picture file needs exactly one path");
        if (v[1].text.isEmpty())
            return QStringLiteral("the picture path is empty");
        const QString path = resolvePath(v[1].text, c.baseDir);
        // The causes are tested one by one so that each gets its own message; a failed read gives
        // no more than a null picture.
        const QFileInfo fi(path);
        if (!fi.exists())
            return QStringLiteral("the picture file \"%1\" does not exist").arg(path);
        if (!fi.isFile())
            return QStringLiteral("the picture \"%1\" is not a regular file").arg(path);
        if (fi.size() > kMaxPictureFileSize)
            return QStringLiteral("the picture file \"%1\" is too large").arg(path);
        const Picture pic = Picture::fromFile(path);
        if (pic.isNull())
            return QStringLiteral("the picture file \"%1\" cannot be read as a picture").arg(path);
        out->value = Value(pic);
        // Remembered so that saving can name the file again instead of embedding its contents in
        // the form.
        out->pictureFile = path;
        return {};
    }
    // The format word has to be there but is not looked at: the picture is made from the bytes
    // alone.
    if (is(v[0], "base64")) {
        if (v.size() != 3)
            return QStringLiteral("an embedded picture needs a format and its data");
        // Decoding stops at the first bad character. The lenient mode would skip it and hand on a
        // damaged picture.
        const auto decoded =
            QByteArray::fromBase64Encoding(v[2].text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty() || v[2].text.toLatin1().size() != v[2].text.size())
            return QStringLiteral("the embedded picture is not valid base64");
        const Picture pic = Picture::fromData(decoded.decoded);
        if (pic.isNull())
            return QStringLiteral("the embedded picture cannot be decoded");
        out->value = Value(pic);
        return {};
    }
    return QStringLiteral("a picture is none, file or base64, not \"%1\"").arg(v[0].text);
}

// Writes what parsePicture reads. A file is named only while the picture recorded for the key
// still equals the value; once another picture has been set, the new one is embedded.
QString pictureText(const Value& value, const CodecContext& c)
{
    const Picture pic = value.toPicture();
    if (pic.isNull())
        return QStringLiteral("none");
    for (const PictureFile& f : c.files) {
        if (f.key.compare(c.key, Qt::CaseInsensitive) == 0 && f.picture == pic && !f.path.isEmpty()) {
            // Written relative to the form's folder, so a form and its pictures can be moved
            // together.
            const QString path = c.baseDir.isEmpty() ? f.path : QDir(c.baseDir).relativeFilePath(f.path);
            return QStringLiteral("file ") + quoted(path);
        }
    }
    // A picture that reports no format still needs a word here, because the reader expects exactly
    // three tokens.
    QByteArray format = pic.format().toLower();
    if (format.isEmpty())
        format = "data";
    return QStringLiteral("base64 ") + QString::fromLatin1(format) + u' ' + QString::fromLatin1(pic.data().toBase64());
}

// Four fixed tokens come first, then attributes in whatever order: "Sans" 9.75 700 0 italic is a
// bold italic font of size 9.75 with character set 0.
QString parseFont(const QList<Token>& v, const CodecContext&, Parsed* out)
{
    if (v.size() < 4)
        return QStringLiteral("a font needs a name, a size, a weight and a character set");
    Font f;
    f.name = v[0].text;
    const auto size = parseFloat<float>(v[1].text);
    // The test for a finite number is needed because parseFloat accepts inf, which is also greater
    // than zero.
    if (!size || !std::isfinite(*size) || *size <= 0)
        return QStringLiteral("\"%1\" is not a font size").arg(v[1].text);
    f.size = *size;
    const auto weight = parseInteger(v[2].text, 1, 1000);
    if (!weight)
        return QStringLiteral("\"%1\" is not a font weight").arg(v[2].text);
    f.weight = int(*weight);
    const auto charset = parseInteger(v[3].text, 0, 255);
    if (!charset)
        return QStringLiteral("\"%1\" is not a character set").arg(v[3].text);
    f.charset = int(*charset);
    // A repeated attribute just sets its flag again. An unknown one fails the whole line, so that
    // it is kept as text and its meaning is not lost.
    for (qsizetype i = 4; i < v.size(); ++i) {
        if (is(v[i], "italic"))
            f.italic = true;
        else if (is(v[i], "underline"))
            f.underline = true;
        else if (is(v[i], "strikethrough"))
            f.strikethrough = true;
        else
            return QStringLiteral("unknown font attribute \"%1\"").arg(v[i].text);
    }
    out->value = Value(f);
    return {};
}

// Writes the tokens in the order parseFont expects and adds an attribute only when its flag is
// set.
QString fontText(const Value& value, const CodecContext&)
{
    const Font f = value.toFont();
    QString s = quoted(f.name) + u' ' + floatText(f.size) + u' ' + QString::number(f.weight) + u' '
                + QString::number(f.charset);
    if (f.italic)
        s += QLatin1String(" italic");
    if (f.underline)
        s += QLatin1String(" underline");
    if (f.strikethrough)
        s += QLatin1String(" strikethrough");
    return s;
}

// In the order of VarType; a live object has no stored form.
const Codec kCodecs[] = {
    {"Empty", VarType::Empty,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) -> QString {
         // The type is the whole value here, so text after it is an error and not something to
         // drop in silence.
         if (!v.isEmpty())
             return QStringLiteral("an Empty value takes no text");
         out->value = Value();
         return {};
     },
     nullptr},
    {"Boolean", VarType::Boolean,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) -> QString {
         if (QString e = one(v); !e.isEmpty())
             return e;
         // The numbers -1 and 0 are read as well as the words, but 1 is not. The writer uses only
         // the words.
         const QString& s = v[0].text;
         if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("-1"))
             out->value = Value(true);
         else if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
             out->value = Value(false);
         else
             return QStringLiteral("\"%1\" is not True or False").arg(s);
         return {};
     },
     [](const Value& value, const CodecContext&) {
         return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
     }},
    {"Integer", VarType::Int16,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) {
         return parseIntegral<qint16, -32768, 32767>(v, "16-bit integer", out);
     },
     [](const Value& value, const CodecContext&) { return QString::number(value.toInt16()); }},
    {"Long", VarType::Int32,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) {
         return parseIntegral<qint32, -2147483648LL, 2147483647LL>(v, "32-bit integer", out);
     },
     [](const Value& value, const CodecContext&) { return QString::number(value.toInt32()); }},
    {"Single", VarType::Single,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) {
         return parseFloating<float>(v, "single-precision number", out);
     },
     [](const Value& value, const CodecContext&) { return floatText(value.toSingle()); }},
    {"Double", VarType::Double,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) {
         return parseFloating<double>(v, "double-precision number", out);
     },
     [](const Value& value, const CodecContext&) { return floatText(value.toDouble()); }},
    {"String", VarType::Text,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) -> QString {
         if (QString e = one(v); !e.isEmpty())
             return e;
         // A single bare word is accepted as a text; one with blanks in it needs quotes, or it
         // counts as more than one value.
         out->value = Value(v[0].text);
         return {};
     },
     [](const Value& value, const CodecContext&) { return quoted(value.toText()); }},
    {"Date", VarType::DateTime,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) -> QString {
         if (QString e = one(v); !e.isEmpty())
             return e;
         // Stands for a date value that holds no valid date, which keeps it a Date and distinct
         // from Empty.
         if (is(v[0], "null")) {
             out->value = Value(QDateTime());
             return {};
         }
         const QDateTime dt = QDateTime::fromString(v[0].text, Qt::ISODateWithMs);
         if (!dt.isValid())
             return QStringLiteral("\"%1\" is not a date").arg(v[0].text);
         out->value = Value(dt);
         return {};
     },
     [](const Value& value, const CodecContext&) {
         const QDateTime dt = value.toDateTime();
         return dt.isValid() ? dt.toString(Qt::ISODateWithMs) : QStringLiteral("null");
     }},
    {"Color", VarType::OleColor,
     [](const QList<Token>& v, const CodecContext&, Parsed* out) -> QString {
         if (QString e = one(v); !e.isEmpty())
             return e;
         const auto c = parseColor(v[0].text);
         if (!c)
             return QStringLiteral("\"%1\" is not a colour").arg(v[0].text);
         // Made as a colour and not as a plain number, so that the value is written with the Color
         // type again.
         out->value = Value::oleColor(*c);
         return {};
     },
     [](const Value& value, const CodecContext&) { return colorText(value.toOleColor()); }},
    {"Font", VarType::Font, parseFont, fontText},
    {"Picture", VarType::Picture, parsePicture, pictureText},
};

// Null for an unknown type word, which parseValue reports as an error so that the line is kept.
const Codec* codecNamed(const QString& type)
{
    for (const Codec& c : kCodecs) {
        if (type.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Null for a type without an entry in the table, such as a live object.
const Codec* codecOf(VarType type)
{
    for (const Codec& c : kCodecs) {
        if (c.type == type)
            return &c;
    }
    return nullptr;
}

// Converts the value tokens of one property line; returns an error text on failure.
QString parseValue(const QString& type, const QList<Token>& v, const QString& baseDir, Parsed* out)
{
    const Codec* codec = codecNamed(type);
    if (!codec)
        return QStringLiteral("unknown type \"%1\"").arg(type);
    // Reading needs only the folder; the empty key and list give the references in the context
    // something to refer to.
    const QString key;
    const QList<PictureFile> files;
    return codec->parse(v, CodecContext{key, files, baseDir}, out);
}

// The type and value columns of a property line; nullopt for a value that cannot be stored.
std::optional<QString> valueText(const QString& key, const Value& value, const QList<PictureFile>& files,
                                 const QString& baseDir)
{
    // The number 5 held as a Long becomes the word Long, four blanks and 5. Saving in place
    // compares such texts to find what changed, so equal values have to give equal text.
    const Codec* codec = codecOf(value.type());
    if (!codec)
        return std::nullopt;
    const QString name = QString::fromLatin1(codec->name);
    if (!codec->text)
        return name; // Empty: the type alone
    return padded(name, kTypeColumn) + codec->text(value, CodecContext{key, files, baseDir});
}

// The value of an attribute line as the writer writes it; "" when the item has none.
QString attributeText(const FormItem& item, const QString& attr)
{
    // A null identifier means the item has no class, and no line is written for it.
    if (attr == QLatin1String("class"))
        return item.clsid.isNull() ? QString() : item.clsid.toString(QUuid::WithBraces);
    // Negative means no index. Zero is an index like the others and is written.
    if (attr == QLatin1String("index"))
        return item.index >= 0 ? QString::number(item.index) : QString();
    if (attr == QLatin1String("container"))
        return item.container.isEmpty() ? QString() : word(item.container);
    if (attr == QLatin1String("rect")) {
        // QRect() lies at 0,0 with no size, so that rectangle writes no line, while 100 200 0 0
        // does.
        if (item.rect == QRect()) // a control of no size still has its place
            return {};
        return QStringLiteral("%1 %2 %3 %4")
            .arg(item.rect.x())
            .arg(item.rect.y())
            .arg(item.rect.width())
            .arg(item.rect.height());
    }
    if (attr == QLatin1String("tab"))
        return item.tabIndex >= 0 ? QString::number(item.tabIndex) : QString();
    return {};
}

// ---------------------------------------------------------------------------------------
// Reading

class Reader {
public:
    // A Reader serves one text: its flags and the form it fills are not reset between calls. The
    // warnings list may be null.
    Reader(const QString& baseDir, QStringList* warnings) : m_baseDir(baseDir), m_warnings(warnings) {}

    FormData read(const QByteArray& text);

private:
    // Counts even when there is no list or the list is full, so that the total reported at the end
    // is right.
    void warn(int line, const QString& what)
    {
        ++m_warningCount;
        if (!m_warnings)
            return;
        if (m_warningCount <= kMaxWarnings)
            m_warnings->append(QStringLiteral("line %1: %2").arg(line).arg(what));
    }

    // The lines of the block being read go here.
    QStringList& unknownTarget()
    {
        // The open control comes first, then the open form block, then the top level.
        return m_item ? m_item->unknownLines : m_inForm ? m_form.unknownLines : topLevelTarget();
    }
    // Comments above the first block stay above it; stray lines further down are kept
    // with the form.
    QStringList& topLevelTarget() { return m_sawBlock ? m_form.unknownLines : m_form.headerLines; }
    // Ends the block being read; endLine is its "end" line (-1: none), end the first byte
    // after it.
    void closeItem(qsizetype endLine, qsizetype end)
    {
        // With no block open this is null and nothing is recorded, so read() can call here at the
        // end of the text whatever the state.
        SourceBlock* block = m_item ? &m_item->source : m_inForm ? &m_form.source : nullptr;
        if (block) {
            block->endLine = endLine;
            block->end = end;
        }
        if (m_item) {
            // Controls only; the form's own block is left out. Blocks are added as they close, so
            // the list is in the order of the text, which serializeInPlace relies on when it
            // copies the bytes between them.
            m_form.sourceBlocks.append({m_item->source.begin, end});
            // The item is copied, so its end positions have to be filled in before this step.
            m_form.items.append(*m_item);
            m_item.reset();
        }
        m_inForm = false;
    }
    void recordLine(const QString& key, const QString& text)
    {
        // Called only for lines that were accepted inside a block. The text is what the writer
        // would write, not what stood in the file.
        SourceBlock& block = m_item ? m_item->source : m_form.source;
        block.lines.append(SourceLine{key, m_lineBegin, m_lineEnd, text});
    }
    void handleLine(int number, const QString& line);
    void handleBegin(int number, const QString& line, const QList<Token>& tokens);
    void handleAttribute(int number, const QString& line, const QList<Token>& tokens);
    void handleProperty(int number, const QString& line, const QList<Token>& tokens);

    QString m_baseDir;
    QStringList* m_warnings;
    int m_warningCount = 0;
    FormData m_form;
    // Holds a value while a control's block is open. It and m_inForm are not set together, because
    // handleBegin closes an open block before it starts another.
    std::optional<FormItem> m_item;
    bool m_inForm = false;
    // Keeps the name from the first form block when a second one is merged into it.
    bool m_sawForm = false;
    // The header word counts once; a second such line is handled like other text.
    bool m_sawHeader = false;
    // From the first begin line on, stray lines go to the form's unknown lines and no longer to
    // the header lines.
    bool m_sawBlock = false;
    // Line number of the latest begin line, for the message about a missing end.
    int m_blockStart = 0;
    qsizetype m_lineBegin = 0; // the line being read, in the source bytes
    qsizetype m_lineEnd = 0;   // without its line break
    // The first byte after the line break, where a block ends once its end line has been read.
    qsizetype m_nextLine = 0;
};

FormData Reader::read(const QByteArray& text)
{
    QByteArrayView rest(text);
    // Only the view moves past the byte order mark. Offsets still count from the start of the
    // text, so they fit the copy kept in sourceText.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    int number = 0;
    m_form.sourceText = text;
    while (!rest.isEmpty()) {
        ++number;
        // For ab, a line feed and cd, the first line begins at 0, ends at 2 and is followed by 3;
        // the second begins at 3 and ends at 5, and with no break after it the next position is 5
        // too.
        qsizetype nl = rest.indexOf('\n');
        QByteArrayView raw = nl < 0 ? rest : rest.first(nl);
        m_lineBegin = raw.data() - text.constData();
        m_nextLine = m_lineBegin + (nl < 0 ? raw.size() : nl + 1);
        rest = nl < 0 ? QByteArrayView() : rest.sliced(nl + 1);
        // Done after the next position has been worked out, since that has to count the carriage
        // return. The end of the line leaves it out, so a rewritten line keeps its own break.
        if (raw.endsWith('\r'))
            raw.chop(1);
        m_lineEnd = m_lineBegin + raw.size();
        // A new decoder for each line, so that a broken sequence in one line cannot spoil the
        // next.
        QStringDecoder decode(QStringDecoder::Utf8);
        QString line = decode(raw);
        if (decode.hasError()) {
            // Guessing another encoding would put wrong text into a property.
            warn(number, QStringLiteral("not valid UTF-8; the line is kept as it is"));
            unknownTarget().append(line);
            continue;
        }
        if (line.contains(QChar(0))) {
            // NUL never belongs in a form file: this is garbage, kept only so that saving
            // does not silently drop it.
            warn(number, QStringLiteral("binary data, kept as it is"));
            unknownTarget().append(line);
            continue;
        }
        handleLine(number, line);
    }
    if (m_item || m_inForm)
        warn(number, QStringLiteral("the file ends inside the block begun on line %1").arg(m_blockStart));
    // A block still open at the end is closed here, or its control would be lost. The -1 records
    // that it has no end line.
    closeItem(-1, text.size());
    if (!m_sawHeader)
        warn(1, QStringLiteral("this is not a form file (no \"%1\" header)").arg(QLatin1String(kMagic)));
    // Added straight to the list, because warn() would count it and then leave it out as over the
    // limit.
    if (m_warningCount > kMaxWarnings && m_warnings)
        m_warnings->append(QStringLiteral("… and %1 more warnings").arg(m_warningCount - kMaxWarnings));
    return m_form;
}

void Reader::handleLine(int number, const QString& line)
{
    // Used only for the two tests below; the kept text is the line with its indentation. Blank
    // lines are not stored in the form, so only saving in place retains them.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    // Tested before the line is split, so a comment may hold unbalanced quotes.
    if (trimmed.startsWith(u'#')) {
        unknownTarget().append(line);
        return;
    }
    QList<Token> tokens;
    const QString error = tokenize(line, &tokens);
    if (!error.isEmpty()) {
        warn(number, error + QStringLiteral("; the line is kept as it is"));
        unknownTarget().append(line);
        return;
    }
    // The first token exists, since the line was found not to be blank.
    if (!m_sawHeader && is(tokens[0], kMagic)) {
        m_sawHeader = true;
        // Extra words after the number count as a missing version, and reading goes on all the
        // same.
        const auto version = tokens.size() == 2 ? parseInteger(tokens[1].text, 0, 1 << 30) : std::nullopt;
        if (!version)
            warn(number, QStringLiteral("the header has no version number"));
        else if (*version > kVersion)
            warn(number,
                 QStringLiteral("written by a newer version (%1) of the format; reading what is known").arg(*version));
        return;
    }
    if (is(tokens[0], "begin")) {
        handleBegin(number, line, tokens);
        return;
    }
    if (is(tokens[0], "end")) {
        // A stray end is only reported. Kept as text, it would be written inside the form's block
        // and close it too early.
        if (!m_item && !m_inForm) {
            warn(number, QStringLiteral("\"end\" without \"begin\""));
            return;
        }
        if (tokens.size() > 1)
            warn(number, QStringLiteral("text after \"end\" ignored"));
        // The block reaches past the line break of its end line, so dropping the block leaves no
        // blank line behind.
        closeItem(m_lineBegin, m_nextLine);
        return;
    }
    // Header, begin and end have been dealt with by now, so what is left has a meaning only inside
    // a block.
    if (!m_item && !m_inForm) {
        warn(number, QStringLiteral("a line outside any block; kept as it is"));
        topLevelTarget().append(line);
        return;
    }
    // A quoted key that starts with @ is a property; word() puts the quotes there when such a key
    // is written.
    if (!tokens[0].quoted && tokens[0].text.startsWith(u'@')) {
        handleAttribute(number, line, tokens);
        return;
    }
    handleProperty(number, line, tokens);
}

void Reader::handleBegin(int number, const QString& line, const QList<Token>& tokens)
{
    // The open block ends where this line begins. That holds even when this line turns out to be
    // malformed, so the lines after it do not slip into the earlier control.
    if (m_item || m_inForm) {
        warn(number, QStringLiteral("the block begun on line %1 has no \"end\"").arg(m_blockStart));
        closeItem(-1, m_lineBegin);
    }
    // No block is opened, so the lines that follow are kept one by one as lines outside any block.
    if (tokens.size() < 2 || tokens.size() > 3) {
        warn(number, QStringLiteral("\"begin\" takes a kind and a name; the line is kept as it is"));
        topLevelTarget().append(line);
        return;
    }
    m_blockStart = number;
    m_sawBlock = true;
    const QString name = tokens.size() == 3 ? tokens[2].text : QString();
    // Only the bare word opens the form block; a control whose kind happens to be called form has
    // it in quotes.
    if (is(tokens[1], "form")) {
        if (m_sawForm)
            warn(number, QStringLiteral("a second form block; its properties are merged into the first"));
        else
            m_form.name = name;
        m_sawForm = true;
        m_inForm = true;
        // A second form block leaves the start of the first in place.
        if (m_form.source.begin < 0)
            m_form.source.begin = m_lineBegin;
        return;
    }
    if (tokens[1].text.isEmpty()) {
        warn(number, QStringLiteral("a control without a kind; the line is kept as it is"));
        m_form.unknownLines.append(line);
        return;
    }
    if (name.isEmpty())
        warn(number, QStringLiteral("a control without a name"));
    FormItem item;
    item.kind = tokens[1].text;
    // Built-in kinds get one spelling, so Label and label are the same afterwards. Other kinds
    // stay as they were written.
    if (isBuiltinKind(item.kind))
        item.kind = item.kind.toLower();
    item.name = name;
    item.source.begin = m_lineBegin;
    // Copied after the change to lower case. Saving in place compares these with the item's kind
    // and name, and a copy of the original spelling would make an untouched control look changed.
    item.source.kind = item.kind;
    item.source.name = item.name;
    m_item = item;
}

void Reader::handleAttribute(int number, const QString& line, const QList<Token>& tokens)
{
    if (!m_item) {
        warn(number, QStringLiteral("\"%1\" belongs to a control, not to the form; kept as it is").arg(tokens[0].text));
        m_form.unknownLines.append(line);
        return;
    }
    // Without the @ and in lower case, the form in which attributeText knows the names.
    const QString attr = tokens[0].text.mid(1).toLower();
    const QList<Token> args = tokens.mid(1);
    QString error;
    // Puts the reason into error itself when it fails, so the callers below only skip their
    // assignment.
    const auto integers = [&](int count, QList<int>* out) {
        if (args.size() != count) {
            error = QStringLiteral("@%1 takes %2 number(s)").arg(attr).arg(count);
            return false;
        }
        for (const Token& a : args) {
            const auto n = parseInteger(a.text, -2147483648LL, 2147483647LL);
            if (!n) {
                error = QStringLiteral("\"%1\" is not a whole number").arg(a.text);
                return false;
            }
            out->append(int(*n));
        }
        return true;
    };
    QList<int> n;
    if (attr == QLatin1String("class")) {
        // fromString gives a null identifier for text it cannot read, so one test covers bad text
        // and an identifier of zeros.
        const QUuid id = args.size() == 1 ? QUuid::fromString(args[0].text) : QUuid();
        if (id.isNull())
            error = QStringLiteral("@class takes one class identifier");
        else
            m_item->clsid = id;
    } else if (attr == QLatin1String("index")) {
        if (integers(1, &n))
            m_item->index = n[0];
    } else if (attr == QLatin1String("container")) {
        if (args.size() != 1)
            error = QStringLiteral("@container takes one name");
        else
            m_item->container = args[0].text;
    } else if (attr == QLatin1String("rect")) {
        if (integers(4, &n)) {
            // A negative size is an error and leaves the rectangle as it was, while values that
            // are merely too large are limited below: 2000000000 becomes 1000000000.
            if (n[2] < 0 || n[3] < 0) {
                error = QStringLiteral("a negative width or height");
            } else {
                // Within these a rectangle's right and bottom edges still fit an int.
                bool clamped = false;
                for (int& v : n) {
                    const int bounded = qBound(-kMaxRectTwips, v, kMaxRectTwips);
                    clamped = clamped || bounded != v;
                    v = bounded;
                }
                if (clamped)
                    warn(number, QStringLiteral("@rect values are limited to ±%1 twips").arg(kMaxRectTwips));
                m_item->rect = QRect(n[0], n[1], n[2], n[3]);
            }
        }
    } else if (attr == QLatin1String("tab")) {
        if (integers(1, &n))
            m_item->tabIndex = n[0];
    } else {
        error = QStringLiteral("unknown attribute \"%1\"").arg(tokens[0].text);
    }
    // The item's fields are unchanged at this point. The line is not recorded either, so saving in
    // place copies it as it stood.
    if (!error.isEmpty()) {
        warn(number, error + QStringLiteral("; the line is kept as it is"));
        m_item->unknownLines.append(line);
        return;
    }
    // Taken from the item after the assignment, so the text reflects limits and a normalised
    // spelling, just as the writer will produce them.
    recordLine(u'@' + attr, attributeText(*m_item, attr));
}

void Reader::handleProperty(int number, const QString& line, const QList<Token>& tokens)
{
    PropertyBag& bag = m_item ? m_item->properties : m_form.properties;
    QList<PictureFile>& files = m_item ? m_item->pictureFiles : m_form.pictureFiles;
    QString error;
    Parsed parsed;
    // The name and the type are checked before the value is converted, so that the message names
    // the first thing wrong.
    if (tokens.size() < 2)
        error = QStringLiteral("the property \"%1\" has no type").arg(tokens[0].text);
    else if (tokens[0].text.isEmpty())
        error = QStringLiteral("a property without a name");
    else if (tokens[1].quoted)
        error = QStringLiteral("a type is a word, not a quoted text");
    else
        error = parseValue(tokens[1].text, tokens.mid(2), m_baseDir, &parsed);
    if (!error.isEmpty()) {
        warn(number, error + QStringLiteral("; the line is kept as it is"));
        unknownTarget().append(line);
        return;
    }
    const QString& key = tokens[0].text;
    // Past the limit the line is kept as text, so saving still writes it.
    if (bag.size() >= kMaxPropertiesPerBlock) {
        warn(number, QStringLiteral("more than %1 properties in one block; the line is kept as it is")
                         .arg(kMaxPropertiesPerBlock));
        unknownTarget().append(line);
        return;
    }
    bag.write(key, parsed.value);
    // Forgets the file of an earlier line with the same key, or a picture replaced by an embedded
    // one would still be tied to the old path. Going backwards keeps the remaining positions right
    // while entries are removed.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        if (files[i].key.compare(key, Qt::CaseInsensitive) == 0)
            files.removeAt(i);
    }
    if (!parsed.pictureFile.isEmpty())
        files.append(PictureFile{key, parsed.pictureFile, parsed.value.toPicture()});
    // Comes after the file list is updated, because the text of a picture depends on that list:
    // recorded too early, it would show embedded data instead of the file.
    recordLine(key, valueText(key, parsed.value, files, m_baseDir).value_or(QString()));
}

// ---------------------------------------------------------------------------------------
// Writing

void writeProperty(QString& out, const QString& key, const Value& value, const QList<PictureFile>& files,
                   const QString& baseDir)
{
    const auto text = valueText(key, value, files, baseDir);
    // A value without a stored form, such as a live object, leaves no line.
    if (!text)
        return;
    out += QStringLiteral("    ") + padded(word(key), kKeyColumn) + *text + u'\n';
}

void writeBag(QString& out, const PropertyBag& bag, const QList<PictureFile>& files, const QString& baseDir,
              bool extentFirst)
{
    static const QString extent[] = {QStringLiteral("_extentx"), QStringLiteral("_extenty")};
    // The extents are written by a pass of their own, x before y, and the loop below skips them. A
    // bag holding Caption, _ExtentY and _ExtentX gives _ExtentX, _ExtentY and Caption. itemLines
    // has to keep the same order.
    if (extentFirst) {
        for (const QString& k : extent) {
            if (bag.contains(k)) {
                for (const auto& e : bag.entries()) {
                    if (e.key.compare(k, Qt::CaseInsensitive) == 0)
                        writeProperty(out, e.key, e.value, files, baseDir);
                }
            }
        }
    }
    for (const auto& e : bag.entries()) {
        if (extentFirst
            && (e.key.compare(extent[0], Qt::CaseInsensitive) == 0
                || e.key.compare(extent[1], Qt::CaseInsensitive) == 0))
            continue;
        writeProperty(out, e.key, e.value, files, baseDir);
    }
}

void writeAttribute(QString& out, const char* name, const QString& value)
{
    // The name goes out without word(), which would quote the @ and turn the attribute into a
    // property.
    out += QStringLiteral("    ") + padded(QLatin1String(name), kKeyColumn) + value + u'\n';
}

// The order in which attributes are written. A name that attributeText does not know gives an
// empty text and so no line.
const char* const kAttributes[] = {"class", "index", "container", "rect", "tab"};

// The lines of an item's block, "begin" to "end", as the writer writes them.
QString itemBody(const FormItem& item, const QString& baseDir)
{
    QString out;
    QString kindText = item.kind;
    // Quotes keep a control of this kind from being read back as the form's own block, and keep an
    // empty kind from vanishing.
    if (kindText.isEmpty() || is(Token{kindText, false}, "form"))
        kindText = quoted(kindText);
    else
        kindText = word(kindText);
    out += QStringLiteral("begin ") + kindText + u' ' + word(item.name) + u'\n';
    // An empty text means the item has no such attribute, and the line is left out.
    for (const char* attr : kAttributes) {
        const QString text = attributeText(item, QLatin1String(attr));
        if (!text.isEmpty())
            writeAttribute(out, (QByteArray("@") + attr).constData(), text);
    }
    writeBag(out, item.properties, item.pictureFiles, baseDir, !isBuiltinKind(item.kind));
    // Kept lines go last inside the block; where they stood between the properties is not
    // remembered.
    for (const QString& line : item.unknownLines)
        out += line + u'\n';
    out += QStringLiteral("end\n");
    return out;
}

// One line the writer would write, split into key and value so that editedBlock can match it with
// a line of the source.
struct ItemLine {
    QString first;  // the key, "@rect" for an attribute
    QString second; // its value as the writer writes it
    bool attribute = false;
};

// An attribute's name is a bare word; a property's key is quoted where it could be taken
// for one.
QString lineStart(const ItemLine& line)
{
    return QStringLiteral("    ") + padded(line.attribute ? line.first : word(line.first), kKeyColumn);
}

// The key and value of each line the writer writes for an item, in its order.
QList<ItemLine> itemLines(const FormItem& item, const QString& baseDir)
{
    // Has to give the same lines in the same order as itemBody, apart from the unknown lines,
    // which editedBlock copies from the source bytes.
    QList<ItemLine> out;
    for (const char* attr : kAttributes) {
        const QString text = attributeText(item, QLatin1String(attr));
        if (!text.isEmpty())
            out.append({u'@' + QLatin1String(attr), text, true});
    }
    // writeBag's order: a hosted control's extent first.
    const auto add = [&](const PropertyBag::Entry& e) {
        if (const auto text = valueText(e.key, e.value, item.pictureFiles, baseDir))
            out.append({e.key, *text, false});
    };
    // Built-in kinds keep the order of their bag.
    const bool extentFirst = !isBuiltinKind(item.kind);
    const auto isExtent = [](const QString& k) {
        return k.compare(QLatin1String("_extentx"), Qt::CaseInsensitive) == 0
               || k.compare(QLatin1String("_extenty"), Qt::CaseInsensitive) == 0;
    };
    if (extentFirst) {
        for (const char* k : {"_extentx", "_extenty"}) {
            for (const auto& e : item.properties.entries()) {
                if (e.key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                    add(e);
            }
        }
    }
    for (const auto& e : item.properties.entries()) {
        if (!(extentFirst && isExtent(e.key)))
            add(e);
    }
    return out;
}

// A line of the source with a new value: its indentation, key and spacing as they were,
// and the type's spacing too when the type stays.
QByteArray rewrittenLine(QByteArrayView raw, const QString& key, const QString& text)
{
    // A line with the key Value, two blanks, Long, three blanks and 5 becomes the same line with 7
    // at the end when the new text is Long 7. If the type changes to String, all from the type on
    // is replaced.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    qsizetype i = 0;
    while (i < raw.size() && blank(raw[i]))
        ++i;
    // A quoted key may hold blanks, so its end cannot be found by looking for one; the line is
    // laid out anew.
    if (i >= raw.size() || raw[i] == '"')
        return (lineStart(ItemLine{key, text, false}) + text).toUtf8();
    while (i < raw.size() && !blank(raw[i]))
        ++i;
    while (i < raw.size() && blank(raw[i]))
        ++i;
    const qsizetype typeBegin = i;
    // An attribute has no type column, so everything after its name is the value.
    if (key.startsWith(u'@'))
        return raw.first(typeBegin).toByteArray() + text.toUtf8();
    while (i < raw.size() && !blank(raw[i]))
        ++i;
    const QByteArrayView oldType = raw.sliced(typeBegin, i - typeBegin);
    while (i < raw.size() && blank(raw[i]))
        ++i;
    const qsizetype valueBegin = i;
    // Without a blank the new text is a type alone, as for Empty, and it replaces both the old
    // type and the old value.
    const qsizetype typeEnd = text.indexOf(u' ');
    const QString newType = typeEnd < 0 ? text : text.left(typeEnd);
    // Also needs an old value set apart from its type, or there is no spacing to keep. Trimming
    // removes the padding of the type column only, since the blanks of a text lie inside its
    // quotes.
    if (typeEnd > 0 && valueBegin > typeBegin + oldType.size() && valueBegin < raw.size()
        && QString::fromUtf8(oldType).compare(newType, Qt::CaseInsensitive) == 0)
        return raw.first(valueBegin).toByteArray() + text.mid(typeEnd).trimmed().toUtf8();
    return raw.first(typeBegin).toByteArray() + text.toUtf8();
}

// An item's block read from src, with what changed changed in place.
QByteArray editedBlock(const QByteArray& src, const FormItem& item, const QString& baseDir, const QByteArray& eol)
{
    // The offsets refer to src, so it must be the very text the item was read from.
    const SourceBlock& b = item.source;
    const QList<ItemLine> wanted = itemLines(item, baseDir);
    QList<bool> written(wanted.size(), false);
    QByteArray out;
    // Everything before the cursor has been copied or dropped. The bytes between recorded lines
    // hold the begin line, comments, blank lines and lines that were not understood, and they go
    // out unchanged.
    qsizetype cursor = b.begin;
    for (const SourceLine& line : b.lines) {
        out += src.mid(cursor, line.begin - cursor);
        cursor = line.end;
        const QByteArrayView raw = QByteArrayView(src).sliced(line.begin, line.end - line.begin);
        qsizetype found = -1;
        for (qsizetype i = 0; i < wanted.size() && found < 0; ++i) {
            // A wanted line is used once, so a key that stands twice in the block does not get the
            // same value written into both lines.
            if (!written[i] && wanted[i].first.compare(line.key, Qt::CaseInsensitive) == 0)
                found = i;
        }
        QString text;
        if (found >= 0) {
            written[found] = true;
            text = wanted[found].second;
        } else if (const Value* def = item.properties.defaultWritten(line.key)) {
            // The control wrote nothing because the value is its default: the line says so
            // already, or now says the default.
            text = valueText(line.key, *def, item.pictureFiles, baseDir).value_or(line.text);
        } else if (line.key.startsWith(u'@')) {
            // An attribute the item no longer has: the line and its break go.
            if (cursor < src.size() && src[cursor] == '\r')
                ++cursor;
            if (cursor < src.size() && src[cursor] == '\n')
                ++cursor;
            continue;
        } else {
            text = line.text; // a key the control no longer writes stays as it was
        }
        // Equal texts mean an unchanged value, and the line keeps its bytes: a hand-typed boolean
        // true stays in lower case, although the writer would put Boolean True.
        out += text == line.text ? raw.toByteArray() : rewrittenLine(raw, line.key, text);
    }
    // New lines go above the end line, or to the end of the block when it has none.
    const qsizetype insertAt = b.endLine >= 0 ? b.endLine : b.end;
    out += src.mid(cursor, insertAt - cursor);
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (written[i])
            continue;
        // The last line of a file may lack its break; without this the new line would run on from
        // it.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += eol;
        out += (lineStart(wanted[i]) + wanted[i].second).toUtf8() + eol;
    }
    out += src.mid(insertAt, b.end - insertAt);
    return out;
}

} // namespace

// Ignores case, so it can be asked before a kind has been brought to lower case. The answer also
// decides whether a control's extents are written first.
bool isBuiltinKind(const QString& k)
{
    static const char* const kinds[] = {kind::Frame,      kind::Label,        kind::TextBox,
                                        kind::CheckBox,   kind::OptionButton, kind::PushButton,
                                        kind::PictureBox, kind::ProgressBar,  kind::CommonDialog};
    for (const char* b : kinds) {
        if (k.compare(QLatin1String(b), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Damage in the text ends up in the warnings and not in an error. The folder is needed only for
// pictures given by a relative path.
FormData FormFile::parse(const QByteArray& text, const QString& baseDir, QStringList* warnings)
{
    return Reader(baseDir, warnings).read(text);
}

// Gives the writer's own layout: line feeds only, the current version number and no blank lines.
// Comments from inside a block move to the end of that block.
QByteArray FormFile::serialize(const FormData& form, const QString& baseDir)
{
    QString out;
    out += QStringLiteral("%1 %2\n").arg(QLatin1String(kMagic)).arg(kVersion);
    for (const QString& line : form.headerLines)
        out += line + u'\n';
    out += QStringLiteral("begin form ") + word(form.name) + u'\n';
    writeBag(out, form.properties, form.pictureFiles, baseDir, false);
    for (const QString& line : form.unknownLines)
        out += line + u'\n';
    out += QStringLiteral("end\n");

    for (const FormItem& item : form.items) {
        out += itemBody(item, baseDir);
    }
    return out.toUtf8();
}

QByteArray FormFile::serializeInPlace(const FormData& form, const QString& baseDir)
{
    const QByteArray& src = form.sourceText;
    // A form built in memory has no source to patch.
    if (src.isEmpty())
        return serialize(form, baseDir);
    // The form's own block is written in place only as it was read.
    QList<QPair<QString, QString>> own;
    // Built in the order of the bag and compared as a list, so a changed value, an added or
    // removed property, another order or another spelling of a key each lead to a fresh text.
    for (const auto& e : form.properties.entries()) {
        if (const auto text = valueText(e.key, e.value, form.pictureFiles, baseDir))
            own.append({e.key, *text});
    }
    QList<QPair<QString, QString>> read;
    for (const SourceLine& line : form.source.lines)
        read.append({line.key, line.text});
    if (own != read)
        return serialize(form, baseDir);

    // One such break anywhere decides for the new lines; copied lines keep the breaks they have.
    const QByteArray eol = src.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray out;
    // Bytes outside the control blocks, among them the header, the form's own block and comments
    // between blocks, are copied as they stand.
    qsizetype cursor = 0;
    for (const auto& [begin, end] : form.sourceBlocks) {
        out += src.mid(cursor, begin - cursor);
        cursor = end;
        for (const FormItem& item : form.items) {
            // The start offset identifies the block an item came from, so an item still finds its
            // place after the list has been reordered; the order in the file stays as it was.
            if (item.source.begin != begin)
                continue;
            // A control renamed or of another kind begins anew, where it stood.
            if (item.source.name != item.name || item.source.kind != item.kind) {
                QByteArray block = itemBody(item, baseDir).toUtf8();
                // itemBody writes line feeds only, so its text is converted to match the rest of
                // the file.
                if (eol != "\n")
                    block.replace("\n", eol);
                out += block;
            } else {
                out += editedBlock(src, item, baseDir, eol);
            }
            break;
        }
        // An item no longer in the form leaves no trace.
    }
    out += src.mid(cursor);
    for (const FormItem& item : form.items) {
        // A start of zero or more means the item was read and has been dealt with above. The
        // others are new and go to the end in the order of the list.
        if (item.source.begin >= 0)
            continue;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += eol;
        QByteArray block = itemBody(item, baseDir).toUtf8();
        if (eol != "\n")
            block.replace("\n", eol);
        out += block;
    }
    return out;
}

FormData FormFile::load(const QString& path, QStringList* warnings)
{
    // Throws an Error for a file that cannot be read at all; problems inside the text only add to
    // the warnings.
    const QFileInfo fi(path);
    if (!fi.exists())
        throw Error(ErrorCode::FileError, QStringLiteral("The form file \"%1\" does not exist.").arg(path));
    if (!fi.isFile())
        throw Error(ErrorCode::FileError, QStringLiteral("\"%1\" is not a regular file.").arg(path));
    if (fi.size() > kMaxFormFileSize)
        throw Error(ErrorCode::FileError, QStringLiteral("\"%1\" is too large to be a form file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::FileError,
                    QStringLiteral("The form file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    // Asks for one byte more than the limit, so that a file which grew, or whose reported size was
    // too small, is still noticed below instead of being cut off in silence.
    const QByteArray text = file.read(kMaxFormFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error(ErrorCode::FileError,
                    QStringLiteral("The form file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    if (text.size() > kMaxFormFileSize)
        throw Error(ErrorCode::FileError, QStringLiteral("\"%1\" is too large to be a form file.").arg(path));
    // The folder of the file itself, so relative picture paths do not depend on the current
    // directory.
    return parse(text, fi.absolutePath(), warnings);
}

void FormFile::save(const QString& path, const FormData& form)
{
    // Uses the folder of the target, so a form saved elsewhere gets picture paths that are
    // relative to its new place.
    writeFile(path, serialize(form, QFileInfo(path).absolutePath()));
}

void FormFile::saveInPlace(const QString& path, const FormData& form)
{
    // Patches the text held in the form, not the file now on disk, so edits made to that file
    // since it was loaded are replaced.
    writeFile(path, serializeInPlace(form, QFileInfo(path).absolutePath()));
}

void FormFile::writeFile(const QString& path, const QByteArray& text)
{
    const QFileInfo fi(path);
    // Renaming over a device or a pipe would replace it with a plain file.
    if (fi.exists() && !fi.isFile())
        throw Error(ErrorCode::FileError, QStringLiteral("\"%1\" is not a regular file.").arg(path));
    // The result tests as false on failure and carries the reason, which is passed on as an Error
    // like the failures of load().
    if (const auto written = copravo::atomicfile::replace(path, text); !written)
        throw Error(ErrorCode::FileError,
                    QStringLiteral("The form file \"%1\" cannot be written: %2").arg(path, written.error));
}

} // namespace fw

/*
 * Turns raw stored bytes into text, numbers, dates and booleans, and turns a QVariant back into
 * the text to store. The number and date readers try more than one notation in a fixed order, and
 * the first that fits decides the meaning. readBoolean builds on readNumber, and storedText passes
 * strings through readDateTime so that dates end up in one form. Writing uses the system locale's
 * decimal sign, which readNumber tries first, so both directions depend on the same locale. No
 * state is kept between calls.
 */
#include "IniValueText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <limits>

namespace copravo::inivalue {

namespace {

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

// The stored numbers carry no group separators: "1,234" would be two numbers to a reader in
// another locale, and a separator never helps a number read back.
QLocale numberLocale()
{
    QLocale l = QLocale::system();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// End of the number at the start of s (after blanks): sign, digits, a period and digits, an
// exponent; 0 when s does not start with a number.
qsizetype leadingNumberEnd(QStringView s)
{
    // An exponent counts only when a digit follows it: "1.5d3" is taken whole (5), while "12e"
    // ends after the 12 (2). The caller decides whether text left over is acceptable.
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && isSpaceOrTab(s[i]))
        ++i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        if (j < n && s[j] >= u'0' && s[j] <= u'9') {
            while (j < n && s[j] >= u'0' && s[j] <= u'9')
                ++j;
            i = j;
        }
    }
    return i;
}

// Qt reads a two-digit year as 19yy; people mean the nearest century, as the system's date
// conversion does (1930 to 2029).
QDate windowedYear(QDate d, const QString& format)
{
    // With a two-digit format "25" arrives as 1925 and becomes 2025, while "30" stays 1930. A
    // format with yyyy is left alone, so a year written out as 1925 is kept.
    if (d.isValid() && format.contains(u"yy") && !format.contains(u"yyyy") && d.year() < 1930)
        return d.addYears(100);
    return d;
}

QDateTime onDay(QDate d, QTime t)
{
    const QDateTime dt(d, t);
    return dt.isValid() ? dt : QDateTime();
}

} // namespace

QString valueText(QByteArrayView raw)
{
    // The value ends at its first NUL byte, if it has one; what follows is dropped before
    // decoding.
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw = raw.first(nul);
    return QString::fromUtf8(raw);
}

QString trimSpaces(const QString& s)
{
    // Strips spaces only, so tabs and line breaks survive, unlike with QString::trimmed. Text of
    // nothing but spaces gives an empty string.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.sliced(b, e - b);
}

qint32 leadingInteger(QByteArrayView s)
{
    // Reads digits up to the first other character, so "12abc" gives 12 and text without leading
    // digits gives 0. Out-of-range values clamp instead of wrapping.
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    qint64 v = 0;
    // One above the largest qint32, because the negative range reaches one further: "-2147483648"
    // must come through exact. The positive return cuts the extra one off again.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > limit)
            v = limit; // keeps on reading the digits, but stays in range
    }
    if (negative)
        return qint32(-v);
    return qint32(std::min<qint64>(v, std::numeric_limits<qint32>::max()));
}

Number readNumber(const QString& s)
{
    // The system locale goes first, so where a period groups digits "1.234" is 1234. Only text it
    // rejects is tried in the period notation below.
    bool ok = false;
    const double v = QLocale::system().toDouble(s, &ok);
    if (ok)
        return std::isfinite(v) ? Number{Number::Finite, v} : Number{};
    // A failed conversion that still returns infinity means the number was too large, as with
    // "1e400"; the sign is not kept.
    if (std::isinf(v))
        return {Number::Overflow, 0};

    const qsizetype end = leadingNumberEnd(s);
    if (end == 0)
        return {};
    qsizetype rest = end;
    while (rest < s.size() && isSpaceOrTab(s[rest]))
        ++rest;
    // Only blanks may follow the number: "12 " passes, "12 km" is no number.
    if (rest != s.size())
        return {};
    QString number = s.first(end).trimmed();
    // QLocale knows only e as the exponent letter, so "1d3" becomes "1e3" and reads as 1000.
    number.replace(u'd', u'e').replace(u'D', u'e');
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double w = c.toDouble(number, &ok);
    if (ok && std::isfinite(w))
        return {Number::Finite, w};
    if (std::isinf(w))
        return {Number::Overflow, 0};
    return {};
}

std::optional<QDateTime> readDateTime(const QString& s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;

    // The form dateTimeText writes is tried first, so stored dates read back the same in any
    // locale.
    QDateTime dt = QDateTime::fromString(t, u"yyyy-MM-dd HH:mm:ss");
    if (dt.isValid())
        return dt;
    for (const auto* format : {u"yyyy/M/d", u"yyyy-M-d"}) {
        const QDate d = QDate::fromString(t, QString::fromUtf16(format));
        if (d.isValid() && (dt = onDay(d, QTime(0, 0))).isValid())
            return dt;
    }
    for (const auto* format : {u"h:mm", u"h:mm:ss"}) {
        const QTime time = QTime::fromString(t, QString::fromUtf16(format));
        // A time without a date is placed on 1899-12-30, the same day storedText gives a QTime.
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }

    const QLocale locale = QLocale::system();
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString dtFormat = locale.dateTimeFormat(type);
        dt = locale.toDateTime(t, dtFormat);
        if (dt.isValid()) {
            dt = onDay(windowedYear(dt.date(), dtFormat), dt.time());
            if (dt.isValid())
                return dt;
        }
        const QString dFormat = locale.dateFormat(type);
        const QDate d = windowedYear(locale.toDate(t, dFormat), dFormat);
        if (d.isValid() && (dt = onDay(d, QTime(0, 0))).isValid())
            return dt;
    }
    return std::nullopt;
}

std::optional<bool> readBoolean(const QString& s)
{
    if (s.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    const Number n = readNumber(s);
    if (n.kind == Number::None)
        return std::nullopt;
    // The kind is tested first because an overflowed number carries the value 0, which would
    // otherwise read as false.
    return n.kind == Number::Overflow || n.value != 0;
}

// Converts to local time and drops zone and milliseconds; readDateTime takes the text as local
// time again.
QString dateTimeText(const QDateTime& dt) { return dt.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"); }

QString numberText(double d, const QLocale& locale)
{
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // The exponent form would not do: the integer reader takes "1e+01" for 1.
    return plain.toString(d, 'f', QLocale::FloatingPointShortest);
}

QString numberText(float f, const QLocale& locale)
{
    // NaN equals nothing, itself included, so the search below could not match it.
    if (!std::isfinite(f))
        return numberText(double(f), locale);
    // The fewest significant digits that read back as the same float (0.1f is "0.1", not
    // "0.100000001"); a decimal of nine digits or fewer comes back unchanged through the double
    // nearest to it, which is then written in positional form.
    const QLocale c = QLocale::c();
    for (int precision = 1; precision <= 9; ++precision) {
        const double shortDecimal = c.toDouble(c.toString(double(f), 'g', precision));
        if (float(shortDecimal) == f)
            return numberText(shortDecimal, locale);
    }
    return numberText(double(f), locale);
}

std::optional<QString> storedText(const QVariant& v)
{
    const QLocale locale = numberLocale();
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return dateTimeText(dt);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return std::nullopt;
        return d.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return std::nullopt;
        return QStringLiteral("1899-12-30 ") + t.toString(u"HH:mm:ss");
    }
    case QMetaType::QString:
    case QMetaType::QChar: {
        const QString s = v.toString();
        // A string that reads as a date is rewritten: "2024/1/5" is stored as "2024-01-05
        // 00:00:00", and "7:30" as "1899-12-30 07:30:00". Other strings keep their blanks.
        if (const auto dt = readDateTime(s))
            return dateTimeText(*dt);
        return s;
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return locale.toString(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Unsigned types take their own path because values above 9223372036854775807 do not fit a
        // signed 64-bit integer.
        return locale.toString(v.toULongLong());
    case QMetaType::Float:
        return numberText(v.toFloat(), locale);
    case QMetaType::Double:
        return numberText(v.toDouble(), locale);
    default:
        if (v.canConvert<QString>())
            return v.toString().trimmed();
        return std::nullopt;
    }
}

} // namespace copravo::inivalue

#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

// How the settings store turns stored text into numbers, dates and yes/no values and back. All
// locale rules are QLocale::system()'s.
namespace copravo::inivalue {

// The text of a stored value, whole: up to its first NUL (no NUL is ever written).
QString valueText(QByteArrayView raw);

// Takes spaces (not tabs) off both ends.
QString trimSpaces(const QString& s);

// The platform's integer reader: blanks, an optional sign, the leading digits; 0 when there are
// none, the nearest 32-bit value when there are too many.
qint32 leadingInteger(QByteArrayView s);

struct Number {
    enum Kind { None, Finite, Overflow } kind = None;
    double value = 0;
};

// Whether the text reads as a number, and which. Text that is wholly a number under the user's
// locale is read with the locale's rules ("1,5" is 1.5 where the comma is the decimal separator);
// otherwise the leading-number rule reads it, with the period as the only decimal separator, as
// long as the whole text is that number ("1.5" written elsewhere still reads as 1.5). Infinity
// and NaN are no numbers; a number too large for a double is an Overflow.
Number readNumber(const QString& s);

// Whether the text reads as a date or a time. Dates count in the user's locale's short and long
// date and date-time forms (two-digit years between 1930 and 2029) and as yyyy/M/d, yyyy-M-d and
// yyyy-MM-dd hh:mm:ss; times as h:mm and h:mm:ss, which come on 1899-12-30.
std::optional<QDateTime> readDateTime(const QString& s);

// "True"/"False" in any letter case, or a number (0 is false); nullopt for any other text.
std::optional<bool> readBoolean(const QString& s);

// The stored form of a date-time: "yyyy-mm-dd hh:mm:ss", local time.
QString dateTimeText(const QDateTime& dt);

// The text the store writes for a value; nullopt for a kind that has no text form. Numbers are
// written in plain positional form ("10", "20000000", "0.0001", never "1e+01"), the shortest that
// reads back as the same number, with the user's locale's decimal separator and no grouping.
std::optional<QString> storedText(const QVariant& v);

// The plain positional text of a number as storedText writes it (a float gives the shortest text
// that reads back as that float).
QString numberText(double d, const QLocale& locale);
QString numberText(float f, const QLocale& locale);

} // namespace copravo::inivalue

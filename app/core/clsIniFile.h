#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace copravo {

// Named values in an INI settings file (the window keeps its last paths in "Copy.ini").
//
// There is no cache and no open handle: every read reads the file and every write rewrites it, so
// a change made by another program is seen at the next read. A bare file name lives in the user's
// configuration folder (QStandardPaths::GenericConfigLocation + "/Copravo", so
// ~/.config/Copravo/Copy.ini, $XDG_CONFIG_HOME respected; the folder is made by the first write);
// a name with a folder is used as given. The file is UTF-8 text; see IniText.h for its layout.
//
// Writes show nothing: a write that cannot be made (unwritable folder or file, a line break in the
// key or value, a file that is not a regular file) leaves the file as it was and returns false.
// A write replaces the file atomically, so a crash or a full disk never leaves half a file; where
// the folder is read-only but the file is writable, the file is rewritten in place, and a rewrite
// that fails part-way puts the old content back. A value that already reads back equal is not
// written at all: the file stays byte for byte as it was, quotes and blanks included.
//
// Values are read and written whole, however long (the file itself is not read beyond 64 MiB).
//
// The three fields are plain data for any caller; a new store has them all empty.
class clsIniFile {
public:
    clsIniFile();

    QString IniFileName;
    QString CurrentSection;
    QString CurrentData;

    // The value up to a NUL, with the blanks around it taken off (a value in quotes keeps those
    // inside them). An absent key gives sDefault with its spaces taken off both ends; an empty
    // result gives sDefault untouched.
    QString GetIniStr(const QString& sSection, const QString& sKey, const QString& sDefault = QString()) const;
    // An optional sign and the leading digits of the value ("12abc" is 12, "abc" 0, too many digits
    // the nearest 32-bit value); lDefault when the key is absent or empty.
    qint32 GetIniNum(const QString& sSection, const QString& sKey, qint32 lDefault = -9999) const;
    // "True"/"False" in any letter case, or a number (0 is false). Other text throws Failure
    // "Type mismatch"; an absent or empty key gives bolDefault.
    bool GetIniBoolean(const QString& strSection, const QString& strKey, bool bolDefault = false) const;
    // The value is written as UTF-8; blanks at either end or enclosing quotes put it in double
    // quotes, so it reads back as written. True when the file holds the value afterwards.
    bool WriteIniStr(const QString& sSection, const QString& sKey, const QString& sValue);
    // The value's bytes as the file holds them (no text conversion: a path from an old medium that
    // is not valid UTF-8 keeps its bytes), up to a NUL; nullopt when the key is absent.
    std::optional<QByteArray> GetIniBytes(const QString& sSection, const QString& sKey) const;
    bool WriteIniBytes(const QString& sSection, const QString& sKey, QByteArrayView value);
    void Reset();

    // The short forms below always use CurrentSection.

    // The stored text decides the kind: empty text (QString), a number (double), a date-time
    // (QDateTime, local time; a time of day alone comes on 1899-12-30), a yes/no value (bool, from
    // "true"/"false" in any case), or the text itself.
    QVariant IniValue(const QString& strKey) const;
    // Dates and times, and text that reads as one, are stored as "yyyy-mm-dd hh:mm:ss"; other text
    // unchanged; numbers in the user's locale, in a form that reads back as the same number; yes/no
    // as "True"/"False".
    void setIniValue(const QString& strKey, const QVariant& vData);
    QString IniString(const QString& strKey) const;
    void setIniString(const QString& strKey, const QString& strData);
    // The value as a number under the user's locale, sngDefault when it is none; a number beyond
    // single precision throws Failure "Overflow".
    float IniNumber(const QString& strKey, float sngDefault = 0) const;
    // As GetIniBoolean, but text that is no yes/no value gives bolDefault.
    bool IniBoolean(const QString& strKey, bool bolDefault = false) const;

    // Where IniFileName resolves to; empty when it names no file.
    QString filePath() const;
};

} // namespace copravo

#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace copravo {

// Named values in an INI settings file (the window keeps its last paths in "Copy.ini").
//
// There is no cache and no open handle: every read reads the file and every write rewrites it, so
// a change made by another program is seen at the next read. A bare file name lives in the user's
// configuration folder (QStandardPaths::GenericConfigLocation + "/Copravo", so
// ~/.config/Copravo/Copy.ini, $XDG_CONFIG_HOME respected; the folder is made by the first write);
// a name with a folder is used as given. The file is UTF-8 text; see IniText.h for its layout.
//
// Writes are silent: a write that cannot be made (unwritable folder or file, a line break in the
// key or value, a file that is not a regular file) leaves the file as it was and reports nothing.
// A write replaces the file atomically, so a crash or a full disk never leaves half a file.
//
// The three fields are plain data for any caller; a new store has them all empty.
class clsIniFile {
public:
    clsIniFile();

    QString IniFileName;
    QString CurrentSection;
    QString CurrentData;

    // The value as a 1024-byte buffer would hold it: cut to 1023 bytes of UTF-8 without splitting a
    // character, blanks taken off both ends. An absent key gives sDefault the same way (so a default
    // with blanks around it comes back trimmed); an empty result gives sDefault untouched.
    QString GetIniStr(const QString &sSection, const QString &sKey,
                      const QString &sDefault = QString()) const;
    // An optional sign and the leading digits of the value ("12abc" is 12, "abc" 0, too many digits
    // the nearest 32-bit value); lDefault when the key is absent or empty.
    qint32 GetIniNum(const QString &sSection, const QString &sKey, qint32 lDefault = -9999) const;
    // "True"/"False" in any letter case, or a number (0 is false). Other text throws Failure
    // "Type mismatch"; an absent or empty key gives bolDefault.
    bool GetIniBoolean(const QString &strSection, const QString &strKey,
                       bool bolDefault = false) const;
    void WriteIniStr(const QString &sSection, const QString &sKey, const QString &sValue);
    void Reset();

    // The short forms below always use CurrentSection.

    // The stored text decides the kind: empty text (QString), a number (double), a date-time
    // (QDateTime, local time; a time of day alone comes on 1899-12-30), a yes/no value (bool, from
    // "true"/"false" in any case), or the text itself.
    QVariant IniValue(const QString &strKey) const;
    // Dates and times, and text that reads as one, are stored as "yyyy-mm-dd hh:mm:ss"; other text
    // unchanged; numbers in the user's locale, in a form that reads back as the same number; yes/no
    // as "True"/"False".
    void setIniValue(const QString &strKey, const QVariant &vData);
    QString IniString(const QString &strKey) const;
    void setIniString(const QString &strKey, const QString &strData);
    // The value as a number under the user's locale, sngDefault when it is none; a number beyond
    // single precision throws Failure "Overflow".
    float IniNumber(const QString &strKey, float sngDefault = 0) const;
    // As GetIniBoolean, but text that is no yes/no value gives bolDefault.
    bool IniBoolean(const QString &strKey, bool bolDefault = false) const;

    // Where IniFileName resolves to; empty when it names no file.
    QString filePath() const;
};

} // namespace copravo

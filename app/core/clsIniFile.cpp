#include "clsIniFile.h"

#include "AtomicFile.h"
#include "Failure.h"
#include "IniText.h"
#include "IniValueText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

namespace copravo {

namespace {

// Far beyond any settings file, and small enough that a wrong IniFileName (a disk image, a log)
// costs neither the memory nor the time of reading it at every call.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

const QString kFolderName = QStringLiteral("Copravo");

bool isBareName(const QString& name)
{
#ifdef Q_OS_WIN
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':');
#else
    return !name.contains(u'/');
#endif
}

QString configFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    return base + u'/' + kFolderName;
}

enum class FileState { Missing, Read, Refused };

// Missing is only an absent file: one that exists but cannot be read must not be taken for an
// empty one, or the next write would replace it with a file holding that single key.
FileState readFile(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return FileState::Missing; // a dangling link too: the write creates its target
    // A pipe or a device would block or never end; a folder is no settings file.
    if (!info.isFile())
        return FileState::Refused;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileState::Refused;
    bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileBytes) {
        bytes.clear();
        return FileState::Refused;
    }
    return FileState::Read;
}

std::optional<QByteArray> readValue(const QString& path, const QString& section, const QString& key)
{
    if (path.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    if (readFile(path, bytes) != FileState::Read)
        return std::nullopt;
    return initext::findValue(bytes, section, key);
}

[[noreturn]] void typeMismatch() { throw Failure(QStringLiteral("Type mismatch")); }

[[noreturn]] void overflow() { throw Failure(QStringLiteral("Overflow")); }

} // namespace

clsIniFile::clsIniFile() { Reset(); }

QString clsIniFile::filePath() const
{
    if (IniFileName.isEmpty())
        return {};
    if (!isBareName(IniFileName))
        return IniFileName;
    const QString folder = configFolder();
    if (folder.isEmpty())
        return {};
    return folder + u'/' + IniFileName;
}

QString clsIniFile::GetIniStr(const QString& sSection, const QString& sKey, const QString& sDefault) const
{
    // The reader has taken the blanks off a bare value already; a quoted one keeps what is inside
    // its quotes, so "/x/ name " comes back as it was written.
    const auto raw = readValue(filePath(), sSection, sKey);
    const QString text = raw ? inivalue::valueText(*raw) : inivalue::trimSpaces(sDefault);
    return text.isEmpty() ? sDefault : text;
}

qint32 clsIniFile::GetIniNum(const QString& sSection, const QString& sKey, qint32 lDefault) const
{
    const auto raw = readValue(filePath(), sSection, sKey);
    if (!raw)
        return lDefault;
    QByteArrayView value = *raw;
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value = value.first(nul);
    if (value.isEmpty())
        return lDefault;
    return inivalue::leadingInteger(value);
}

bool clsIniFile::GetIniBoolean(const QString& strSection, const QString& strKey, bool bolDefault) const
{
    const QString text = GetIniStr(strSection, strKey, bolDefault ? QStringLiteral("True") : QStringLiteral("False"));
    const auto value = inivalue::readBoolean(text);
    if (!value)
        typeMismatch();
    return *value;
}

bool clsIniFile::WriteIniStr(const QString& sSection, const QString& sKey, const QString& sValue)
{
    if (sValue.contains(u'\0'))
        return false;
    return WriteIniBytes(sSection, sKey, sValue.toUtf8());
}

std::optional<QByteArray> clsIniFile::GetIniBytes(const QString& sSection, const QString& sKey) const
{
    auto raw = readValue(filePath(), sSection, sKey);
    if (raw) {
        if (const qsizetype nul = raw->indexOf('\0'); nul >= 0)
            raw->truncate(nul);
    }
    return raw;
}

bool clsIniFile::WriteIniBytes(const QString& sSection, const QString& sKey, QByteArrayView value)
{
    const QString path = filePath();
    if (path.isEmpty())
        return false;
    QByteArray old;
    const FileState state = readFile(path, old);
    if (state == FileState::Refused)
        return false;
    const auto updated = initext::withValue(old, sSection, sKey, value);
    if (!updated)
        return false;
    if (state == FileState::Read && *updated == old)
        return true;
    if (isBareName(IniFileName) && !QDir().mkpath(QFileInfo(path).path()))
        return false;
    return bool(atomicfile::replaceOrRewrite(path, old, *updated));
}

void clsIniFile::Reset()
{
    IniFileName.clear();
    CurrentSection.clear();
    CurrentData.clear();
}

QVariant clsIniFile::IniValue(const QString& strKey) const
{
    const QString s = GetIniStr(CurrentSection, strKey, QString());
    if (s.isEmpty())
        return QVariant(QStringLiteral(""));
    if (const auto n = inivalue::readNumber(s); n.kind == inivalue::Number::Finite)
        return QVariant(n.value);
    if (const auto dt = inivalue::readDateTime(s))
        return QVariant(*dt);
    const QString upper = s.toUpper();
    if (upper == u"TRUE" || upper == u"FALSE")
        return QVariant(upper == u"TRUE");
    return QVariant(s);
}

void clsIniFile::setIniValue(const QString& strKey, const QVariant& vData)
{
    if (const auto text = inivalue::storedText(vData))
        WriteIniStr(CurrentSection, strKey, *text);
}

QString clsIniFile::IniString(const QString& strKey) const { return GetIniStr(CurrentSection, strKey, QString()); }

void clsIniFile::setIniString(const QString& strKey, const QString& strData)
{
    WriteIniStr(CurrentSection, strKey, strData);
}

float clsIniFile::IniNumber(const QString& strKey, float sngDefault) const
{
    const inivalue::Number n = inivalue::readNumber(GetIniStr(CurrentSection, strKey, QString()));
    if (n.kind == inivalue::Number::None)
        return sngDefault;
    if (n.kind == inivalue::Number::Overflow)
        overflow();
    const float f = float(n.value);
    if (std::isinf(f))
        overflow();
    return f;
}

bool clsIniFile::IniBoolean(const QString& strKey, bool bolDefault) const
{
    return inivalue::readBoolean(GetIniStr(CurrentSection, strKey, QString())).value_or(bolDefault);
}

} // namespace copravo

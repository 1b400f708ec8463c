#include "framework/Registry.h"

#include "framework/Server.h"

#include "AtomicFile.h"
#include "IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace fw {

// The registry is a small INI file of our own, one section per entry:
//
//   [CLSID {…}]        ProgID, Name, Library
//   [ProgID Facetra.command]   CLSID
//   [TypeLib {…}]      Name, Version, Library
//
// It is edited line by line, so every line that registering did not write (other classes,
// comments, hand edits) survives, and unregistering gives back the file as it was before.

namespace {

using copravo::initext::KeyValues;

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithBraces).toUpper(); }

// The file as read, edited as text: IniText changes the lines of one section and keeps every
// other byte of the file.
class RegistryFile {
public:
    // False when an existing file cannot be read: writing it would lose its entries.
    bool load()
    {
        m_path = Registry::filePath();
        m_text.clear();
        QFile file(m_path);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        m_loaded = m_text;
        return true;
    }

    bool save() const
    {
        if (m_text == m_loaded && QFileInfo::exists(m_path))
            return true;
        if (m_text.isEmpty()) {
            // Unregistering the last entry leaves no empty file behind.
            return !QFileInfo::exists(m_path) || QFile::remove(m_path);
        }
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
            return false;
        return bool(copravo::atomicfile::replaceOrRewrite(m_path, m_loaded, m_text));
    }

    QString value(const QString& section, const QString& key) const
    {
        const auto found = copravo::initext::findValue(m_text, section, key);
        return found ? QString::fromUtf8(*found) : QString();
    }

    // Replaces the section's lines, or appends it.
    bool setSection(const QString& section, const copravo::initext::KeyValues& values)
    {
        const auto text = copravo::initext::withSection(m_text, section, values);
        if (!text)
            return false;
        m_text = *text;
        return true;
    }

    // Removes the section and the blank line that setSection() put in front of it.
    bool removeSection(const QString& section)
    {
        const auto text = copravo::initext::withoutSection(m_text, section);
        if (!text)
            return false;
        m_text = *text;
        return true;
    }

    QStringList sections() const { return copravo::initext::sectionNames(m_text); }

private:
    QString m_path;
    QByteArray m_text;
    QByteArray m_loaded;
};

QString clsidSection(const QUuid& clsid) { return QStringLiteral("CLSID ") + uuidText(clsid); }
QString progIdSection(const QString& progId) { return QStringLiteral("ProgID ") + progId; }
QString typeLibSection(const QUuid& libid) { return QStringLiteral("TypeLib ") + uuidText(libid); }

// A value on one line, or a section name: nothing that would split or end the entry.
bool storable(const QString& text) { return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')); }
bool usableName(const QString& text)
{
    return storable(text) && !text.contains(QLatin1Char('[')) && !text.contains(QLatin1Char(']'))
           && text.trimmed() == text;
}

} // namespace

QString Registry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Facetra/classes.ini");
}

bool Registry::registerClass(const QUuid& clsid, const QString& progId, const QString& name, const QString& libraryPath)
{
    if (clsid.isNull() || !QDir::isAbsolutePath(libraryPath) || !storable(name) || !storable(libraryPath)
        || (!progId.isEmpty() && !usableName(progId)))
        return false;
    RegistryFile file;
    if (!file.load())
        return false;
    // A class registered again under a new programmatic identifier loses the old one.
    const QString oldProgId = file.value(clsidSection(clsid), QStringLiteral("ProgID"));
    if (!oldProgId.isEmpty() && oldProgId.compare(progId, Qt::CaseInsensitive) != 0
        && QUuid::fromString(file.value(progIdSection(oldProgId), QStringLiteral("CLSID"))) == clsid)
        file.removeSection(progIdSection(oldProgId));
    KeyValues values;
    if (!progId.isEmpty())
        values.append({QStringLiteral("ProgID"), progId});
    values.append({QStringLiteral("Name"), name});
    values.append({QStringLiteral("Library"), libraryPath});
    if (!file.setSection(clsidSection(clsid), values)
        || (!progId.isEmpty() && !file.setSection(progIdSection(progId), {{QStringLiteral("CLSID"), uuidText(clsid)}})))
        return false;
    return file.save();
}

bool Registry::unregisterClass(const QUuid& clsid)
{
    RegistryFile file;
    if (!file.load())
        return false;
    const QString progId = file.value(clsidSection(clsid), QStringLiteral("ProgID"));
    bool changed = file.removeSection(clsidSection(clsid));
    // The identifier goes only while it still names this class: another class may have
    // taken it over since.
    if (!progId.isEmpty() && QUuid::fromString(file.value(progIdSection(progId), QStringLiteral("CLSID"))) == clsid)
        changed = file.removeSection(progIdSection(progId)) || changed;
    return !changed || file.save();
}

bool Registry::registerTypeLibrary(const QUuid& libid, const QString& name, const QString& version,
                                   const QString& libraryPath)
{
    if (libid.isNull() || !QDir::isAbsolutePath(libraryPath) || !storable(name) || !storable(version)
        || !storable(libraryPath))
        return false;
    RegistryFile file;
    if (!file.load())
        return false;
    if (!file.setSection(typeLibSection(libid), {{QStringLiteral("Name"), name},
                                                 {QStringLiteral("Version"), version},
                                                 {QStringLiteral("Library"), libraryPath}}))
        return false;
    return file.save();
}

bool Registry::unregisterTypeLibrary(const QUuid& libid)
{
    RegistryFile file;
    if (!file.load())
        return false;
    return !file.removeSection(typeLibSection(libid)) || file.save();
}

QString Registry::libraryFor(const QUuid& clsid)
{
    RegistryFile file;
    if (clsid.isNull() || !file.load())
        return QString();
    return file.value(clsidSection(clsid), QStringLiteral("Library"));
}

QUuid Registry::classIdFor(const QString& progId)
{
    RegistryFile file;
    if (progId.isEmpty() || !usableName(progId) || !file.load())
        return QUuid();
    return QUuid::fromString(file.value(progIdSection(progId), QStringLiteral("CLSID")));
}

} // namespace fw

namespace fw {

QList<QUuid> Registry::classIds()
{
    RegistryFile file;
    QList<QUuid> out;
    if (!file.load())
        return out;
    const QString prefix = QStringLiteral("CLSID ");
    for (const QString& section : file.sections()) {
        if (!section.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QUuid id = QUuid::fromString(QStringView(section).mid(prefix.size()).trimmed());
        if (!id.isNull() && !out.contains(id))
            out << id;
    }
    return out;
}

} // namespace fw

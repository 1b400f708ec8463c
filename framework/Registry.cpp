#include "framework/Registry.h"

#include "framework/Server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSaveFile>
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

using KeyValues = QList<QPair<QString, QString>>;

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces).toUpper();
}

class RegistryFile {
public:
    // False when an existing file cannot be read: writing it would lose its entries.
    bool load()
    {
        m_path = Registry::filePath();
        m_lines.clear();
        QFile file(m_path);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray all = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        if (all.endsWith('\n'))
            all.chop(1);
        if (!all.isEmpty()) {
            for (QByteArray& line : all.split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                m_lines << line;
            }
        }
        return true;
    }

    bool save() const
    {
        if (m_lines.isEmpty()) {
            // Unregistering the last entry leaves no empty file behind.
            return !QFileInfo::exists(m_path) || QFile::remove(m_path);
        }
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
            return false;
        QByteArray text;
        for (const QByteArray& line : m_lines)
            text += line + '\n';
        // Unbuffered, so a short write (a full disk) shows in write()'s count: with a buffer,
        // Qt 6.4's commit() takes a partial flush for success and puts half a file in place.
        QSaveFile file(m_path);
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        if (file.write(text) != text.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }

    QString value(const QString& section, const QString& key) const
    {
        const auto [begin, end] = find(section);
        for (qsizetype i = begin + 1; begin >= 0 && i < end; ++i) {
            const QString line = QString::fromUtf8(m_lines[i]);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
        return QString();
    }

    // Replaces the section's lines, or appends it.
    void setSection(const QString& section, const KeyValues& values)
    {
        QList<QByteArray> body;
        for (const auto& [k, v] : values)
            body << (k + QLatin1Char('=') + v).toUtf8();
        const auto [begin, end] = find(section);
        if (begin >= 0) {
            qsizetype bodyEnd = end;
            while (bodyEnd > begin + 1 && m_lines[bodyEnd - 1].trimmed().isEmpty())
                --bodyEnd;   // the blank lines before the next section stay
            m_lines.remove(begin + 1, bodyEnd - begin - 1);
            for (qsizetype i = 0; i < body.size(); ++i)
                m_lines.insert(begin + 1 + i, body[i]);
            return;
        }
        if (!m_lines.isEmpty())
            m_lines << QByteArray();
        m_lines << (QLatin1Char('[') + section + QLatin1Char(']')).toUtf8();
        m_lines << body;
    }

    // Removes the section and the blank line that setSection() put in front of it.
    bool removeSection(const QString& section)
    {
        const auto [begin, end] = find(section);
        if (begin < 0)
            return false;
        qsizetype from = begin;
        if (end == m_lines.size()) {
            while (from > 0 && m_lines[from - 1].trimmed().isEmpty())
                --from;
        }
        m_lines.remove(from, end - from);
        return true;
    }

    QStringList sections() const
    {
        QStringList out;
        for (const QByteArray& line : m_lines) {
            const QString name = sectionName(line);
            if (!name.isNull())
                out << name;
        }
        return out;
    }

private:
    static QString sectionName(const QByteArray& raw)
    {
        const QByteArray t = raw.trimmed();
        if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
            return QString();
        return QString::fromUtf8(t.mid(1, t.size() - 2)).trimmed();
    }

    // [header, end of its lines), or (-1, -1).
    QPair<qsizetype, qsizetype> find(const QString& section) const
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QString name = sectionName(m_lines[i]);
            if (name.isNull() || name.compare(section, Qt::CaseInsensitive) != 0)
                continue;
            qsizetype end = i + 1;
            while (end < m_lines.size() && sectionName(m_lines[end]).isNull())
                ++end;
            return {i, end};
        }
        return {-1, -1};
    }

    QString m_path;
    QList<QByteArray> m_lines;
};

QString clsidSection(const QUuid& clsid) { return QStringLiteral("CLSID ") + uuidText(clsid); }
QString progIdSection(const QString& progId) { return QStringLiteral("ProgID ") + progId; }
QString typeLibSection(const QUuid& libid) { return QStringLiteral("TypeLib ") + uuidText(libid); }

// A value on one line, or a section name: nothing that would split or end the entry.
bool storable(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}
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

bool Registry::registerClass(const QUuid& clsid, const QString& progId, const QString& name,
                             const QString& libraryPath)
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
    file.setSection(clsidSection(clsid), values);
    if (!progId.isEmpty())
        file.setSection(progIdSection(progId), {{QStringLiteral("CLSID"), uuidText(clsid)}});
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
    if (!progId.isEmpty()
        && QUuid::fromString(file.value(progIdSection(progId), QStringLiteral("CLSID"))) == clsid)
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
    file.setSection(typeLibSection(libid), {{QStringLiteral("Name"), name},
                                            {QStringLiteral("Version"), version},
                                            {QStringLiteral("Library"), libraryPath}});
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

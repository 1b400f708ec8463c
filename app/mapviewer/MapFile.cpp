#include "MapFile.h"

#include "StatusText.h"

#include <QFile>
#include <QFileInfo>

namespace copravo {

MapFile::MapFile(const QString& path, QObject* parent) : QObject(parent), m_path(path)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    // A writer sends a burst of changes: read a moment after the first.
    connect(&m_settle, &QTimer::timeout, this, [this] { reload(); });
    m_retry.setInterval(retryMs);
    // Events can be missed (the folder itself renamed, a writer on another
    // machine): while something is wrong, look again now and then.
    connect(&m_retry, &QTimer::timeout, this, [this] { reload(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &MapFile::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &MapFile::changed);
    watch();
}

void MapFile::changed()
{
    // Not restarted by further changes: a rescue that saves its map after
    // every read would otherwise never be read while it runs.
    if (!m_settle.isActive())
        m_settle.start();
}

void MapFile::watch()
{
    // A file renamed over the map is a new file: the watch on the old one
    // ends with it, so it is set again after every change. The folder's
    // watch sees the map appear again after it vanished.
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    if (!m_watcher.files().contains(m_path) && info.exists())
        m_watcher.addPath(m_path);
}

bool MapFile::reload()
{
    watch();
    const QString since =
        m_hasMap ? tr("showing the map as read at %1").arg(QLocale().toString(m_readAt.time(), QLocale::LongFormat))
                 : QString();
    auto fail = [&](const QString& what) {
        setProblem(since.isEmpty() ? what : tr("%1; %2.").arg(what, since));
        return false;
    };

    QFile file(m_path);
    const QFileInfo info(m_path);
    if (!info.exists())
        return fail(tr("The map file %1 does not exist").arg(m_path));
    // A device or a pipe would be read without end, and hang the window.
    if (!info.isFile())
        return fail(tr("%1 is not a map file: it is not a regular file").arg(m_path));
    if (info.size() > maxBytes)
        return fail(tr("%1 is not a map file: it is larger than %2").arg(m_path, ShortByteSize(maxBytes)));
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("The map file %1 cannot be read: %2").arg(m_path, file.errorString()));
    const QByteArray text = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(tr("The map file %1 cannot be read: %2").arg(m_path, file.errorString()));
    file.close();

    if (m_hasMap && text == m_text) {
        setProblem(QString());
        return true;
    }
    // Every writer ends each line; a map cut short is one being written.
    const QString incomplete = tr("The map file %1 is incomplete or being written (%2)");
    if (text.size() > maxBytes)
        return fail(tr("%1 is not a map file: it is larger than %2").arg(m_path, ShortByteSize(maxBytes)));
    if (text.isEmpty())
        return fail(incomplete.arg(m_path, tr("it is empty")));
    if (!text.endsWith('\n'))
        return fail(incomplete.arg(m_path, tr("its last line is cut short")));
    RescueMap map;
    try {
        map = RescueMap::parse(text);
    } catch (const Failure& e) {
        return fail(incomplete.arg(m_path, e.description()));
    }
    // A map cut at the end of a line reads as a whole one, only shorter. A
    // map really replaced by a shorter one reads the same a moment later.
    if (m_hasMap && map.length() < m_map.length() && text != m_shorter) {
        m_shorter = text;
        return fail(incomplete.arg(m_path, tr("it is shorter than before")));
    }
    m_shorter.clear();
    m_map = std::move(map);
    m_text = text;
    m_hasMap = true;
    m_readAt = QDateTime::currentDateTime();
    setProblem(QString());
    emit mapChanged();
    return true;
}

void MapFile::setProblem(const QString& problem)
{
    if (problem.isEmpty())
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

} // namespace copravo

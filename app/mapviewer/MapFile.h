#pragma once

#include "RescueMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace copravo {

// A mapfile followed while another program rewrites it: in place (GNU
// ddrescue) or by renaming a new file over it (copravo). What it read last
// stays the map until a read gives a whole map again, so a picture never
// shows a half-written or vanished file.
class MapFile : public QObject {
    Q_OBJECT
public:
    explicit MapFile(const QString& path, QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    // Reads the file now; true when the map is the file's current content.
    bool reload();

    bool hasMap() const { return m_hasMap; }
    const RescueMap& map() const { return m_map; }
    QDateTime readAt() const { return m_readAt; }
    // Why the map is not (or no longer) what the file holds; empty when it is.
    const QString& problem() const { return m_problem; }

    // Time from a change to the read that follows it, and the interval of
    // the reads that look again after a problem, in milliseconds.
    static constexpr int settleMs = 100;
    static constexpr int retryMs = 1000;
    // Thirty million areas and more: no rescue's map, and more than a
    // window should hold in memory.
    static constexpr qint64 maxBytes = qint64(1) << 30;

signals:
    void mapChanged();
    void problemChanged();

private:
    void watch();
    void setProblem(const QString& problem);
    void changed();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_retry;
    RescueMap m_map;
    bool m_hasMap = false;
    QByteArray m_text;    // the text of m_map, to skip reads that change nothing
    QByteArray m_shorter; // a shorter map read once: taken when it reads the same again
    QDateTime m_readAt;
    QString m_problem;
};

} // namespace copravo

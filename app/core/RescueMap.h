#pragma once

#include "Failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace copravo {

// What is known of one area of the source. The characters are those of GNU
// ddrescue's mapfile, so that its tools and ours read each other's maps.
enum class AreaStatus : char {
    NonTried = '?',   // never read
    NonTrimmed = '*', // a read failed somewhere in it; its edges are not yet found
    NonScraped = '/', // the inside of a failed area, edges trimmed
    BadSector = '-',  // sectors that failed when read one by one
    Rescued = '+',    // in the destination, on its medium
};

// Where a rescue was when its map was written (the map's current status).
enum class MapPhase : char {
    Copying = '?',
    Trimming = '*',
    Scraping = '/',
    Retrying = '-',
    Filling = 'F',
    Generating = 'G',
    Finished = '+',
};

struct MapArea {
    qint64 pos = 0;
    qint64 size = 0;
    AreaStatus status = AreaStatus::NonTried;

    qint64 end() const { return pos + size; }
    bool operator==(const MapArea &) const = default;
};

// A map text that cannot be used: which line, and why.
class MapFormatError : public Failure {
public:
    MapFormatError(int line, const QString &reason)
        : Failure(QStringLiteral("line %1: %2").arg(line).arg(reason)), m_line(line), m_reason(reason) {}

    int line() const { return m_line; }
    const QString &reason() const { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

// The map of a rescue: the source's bytes [0, length) as a gapless sequence
// of areas, neighbours always of different status, plus the position and
// phase the rescue had reached. A value type: the job, the tests and the
// parser share it without any file behind it.
class RescueMap {
public:
    RescueMap() = default;
    // One area of `status` over the whole length (none for length 0).
    explicit RescueMap(qint64 length, AreaStatus status = AreaStatus::NonTried);

    qint64 length() const { return m_areas.empty() ? 0 : m_areas.back().end(); }
    const std::vector<MapArea> &areas() const { return m_areas; }

    // Gives [pos, pos + size) the status, splitting the areas it cuts and
    // merging it with equal neighbours. The range must lie inside the map.
    void set(qint64 pos, qint64 size, AreaStatus status);

    // Index of the area holding byte pos (which must lie inside the map).
    int indexAt(qint64 pos) const;
    AreaStatus statusAt(qint64 pos) const { return m_areas[size_t(indexAt(pos))].status; }

    qint64 bytes(AreaStatus status) const { return m_bytes[slot(status)]; }
    // Bytes that were read and failed: non-trimmed, non-scraped and bad sectors.
    qint64 failedBytes() const;
    // Runs of neighbouring failed areas: the damaged places a person would count.
    qint64 failedAreas() const;

    qint64 currentPos = 0;
    MapPhase phase = MapPhase::Copying;
    int pass = 1;

    // The text of a mapfile: `header` as comment lines, then the
    // current-position line and one line per area.
    QByteArray toText(const QStringList &header = {}) const;

    // Reads a mapfile. Throws MapFormatError with the line and the reason
    // for anything that is not one: no current-position line, an unknown
    // status, areas that overlap, leave a gap or do not start at 0.
    static RescueMap parse(const QByteArray &text);
    // Line of the last area read by parse() (0 when built otherwise), so
    // that a map of the wrong length can be pointed at.
    int lastAreaLine() const { return m_lastAreaLine; }

    // The areas are gapless, start at 0, have a size and differ from their
    // neighbours. Every change keeps this; tests assert it.
    bool isConsistent() const;

    bool operator==(const RescueMap &other) const
    {
        return m_areas == other.m_areas && currentPos == other.currentPos && phase == other.phase
            && pass == other.pass;
    }

private:
    static int slot(AreaStatus status);
    void recount();

    std::vector<MapArea> m_areas;
    qint64 m_bytes[5] = {0, 0, 0, 0, 0}; // kept up to date by set(): progress asks after every read
    int m_lastAreaLine = 0;
};

bool isAreaStatus(char c);
bool isFailedStatus(AreaStatus status);

} // namespace copravo

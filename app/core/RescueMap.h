#pragma once

#include "Failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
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
    bool operator==(const MapArea&) const = default;
};

// A map text that cannot be used: which line, and why.
class MapFormatError : public Failure {
public:
    MapFormatError(int line, const QString& reason)
        : Failure(QStringLiteral("line %1: %2").arg(line).arg(reason)), m_line(line), m_reason(reason)
    {}

    int line() const { return m_line; }
    const QString& reason() const { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

// The map of a rescue: the source's bytes [0, length) as a gapless sequence
// of areas, neighbours always of different status, plus the position and
// phase the rescue had reached. A value type: the job, the tests and the
// parser share it without any file behind it.
//
// A failing disk gives maps of hundreds of thousands of areas and the rescue
// changes one after every read, so the areas live in short sorted runs
// (chunks) of where each starts and its status: finding and changing an
// area costs a search over the chunks and a move inside one, never a pass
// over the whole map. An area takes 9 bytes; a chunk holds room for 1026
// and is kept at least a quarter full (half after it splits, whole when read).
class RescueMap {
    struct __attribute__((packed)) Entry {
        qint64 pos;
        AreaStatus status;
    };
    using Chunk = std::vector<Entry>;

public:
    // The areas in order, as values: `for (const MapArea &a : map.areas())`.
    class Areas {
    public:
        class const_iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = MapArea;
            using difference_type = std::ptrdiff_t;
            using pointer = const MapArea*;
            using reference = MapArea;

            const_iterator() = default;
            MapArea operator*() const { return m_map->areaAtCursor(m_chunk, m_index); }
            struct Arrow {
                MapArea area;
                const MapArea* operator->() const { return &area; }
            };
            Arrow operator->() const { return {**this}; }
            const_iterator& operator++()
            {
                if (++m_index == m_map->m_chunks[m_chunk].size())
                    ++m_chunk, m_index = 0;
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const const_iterator& o) const { return m_chunk == o.m_chunk && m_index == o.m_index; }

        private:
            friend class Areas;
            const_iterator(const RescueMap* map, size_t chunk, size_t index)
                : m_map(map), m_chunk(chunk), m_index(index)
            {}
            const RescueMap* m_map = nullptr;
            size_t m_chunk = 0;
            size_t m_index = 0;
        };
        using iterator = const_iterator;
        using value_type = MapArea;

        const_iterator begin() const { return {m_map, 0, 0}; }
        const_iterator end() const { return {m_map, m_map->m_chunks.size(), 0}; }
        // At the area holding byte pos (end() past the map), found by a search.
        const_iterator from(qint64 pos) const
        {
            if (pos >= m_map->m_length)
                return end();
            const Cursor c = m_map->locate(std::max<qint64>(pos, 0));
            return {m_map, c.chunk, c.index};
        }
        size_t size() const { return m_map->m_count; }
        bool empty() const { return m_map->m_count == 0; }
        MapArea front() const { return *begin(); }
        MapArea back() const
        {
            return m_map->areaAtCursor(m_map->m_chunks.size() - 1, m_map->m_chunks.back().size() - 1);
        }
        std::vector<MapArea> toVector() const { return {begin(), end()}; }

        bool operator==(const Areas& o) const { return size() == o.size() && std::equal(begin(), end(), o.begin()); }
        bool operator==(const std::vector<MapArea>& v) const
        {
            return size() == v.size() && std::equal(begin(), end(), v.begin());
        }

    private:
        friend class RescueMap;
        explicit Areas(const RescueMap* map) : m_map(map) {}
        const RescueMap* m_map;
    };

    RescueMap() = default;
    // One area of `status` over the whole length (none for length 0).
    explicit RescueMap(qint64 length, AreaStatus status = AreaStatus::NonTried);

    qint64 length() const { return m_length; }
    Areas areas() const& { return Areas(this); }
    // Of a map about to go (a function's result): a copy that outlives it.
    std::vector<MapArea> areas() const&& { return Areas(this).toVector(); }

    // Gives [pos, pos + size) the status, splitting the areas it cuts and
    // merging it with equal neighbours. The range must lie inside the map.
    void set(qint64 pos, qint64 size, AreaStatus status);

    // The area holding byte pos (which must lie inside the map).
    MapArea areaAt(qint64 pos) const;
    AreaStatus statusAt(qint64 pos) const;
    // The first area of `status` that holds `from` or lies after it.
    std::optional<MapArea> nextArea(AreaStatus status, qint64 from) const;
    // The last area of `status` that starts before `before`.
    std::optional<MapArea> previousArea(AreaStatus status, qint64 before) const;

    qint64 bytes(AreaStatus status) const { return m_bytes[slot(status)]; }
    // Bytes that were read and failed: non-trimmed, non-scraped and bad sectors.
    qint64 failedBytes() const;
    // Areas of `status`, by a walk over the map: for closing lines and a
    // throttled display, not for every read.
    qint64 areaCount(AreaStatus status) const;
    // Runs of neighbouring failed areas: the damaged places a person would count.
    qint64 failedAreas() const { return m_failedRuns; }

    qint64 currentPos = 0;
    MapPhase phase = MapPhase::Copying;
    int pass = 1;

    // The text of a mapfile: `header` as comment lines, then the
    // current-position line and one line per area.
    QByteArray toText(const QStringList& header = {}) const;
    // The comment lines a saved map starts with, as ddrescue writes them:
    // the writer, the command line, the run's start and the time now, and
    // what the phase and pass are doing.
    QStringList headerLines(const QString& commandLine, const QString& startTime) const;
    // The same text in pieces of about `piece` bytes, each handed to `sink`
    // (false stops): a large map is saved without a copy of its whole text.
    void writeText(const QStringList& header, const std::function<bool(const QByteArray&)>& sink,
                   qsizetype piece = 1 << 16) const;

    // Reads a mapfile. Throws MapFormatError with the line and the reason
    // for anything that is not one: no current-position line, an unknown
    // status, areas that overlap, leave a gap or do not start at 0.
    static RescueMap parse(const QByteArray& text);
    // Line of the last area read by parse() (0 when built otherwise), so
    // that a map of the wrong length can be pointed at.
    int lastAreaLine() const { return m_lastAreaLine; }

    // The areas are gapless, start at 0, have a size and differ from their
    // neighbours, and the counts agree with them. Every change keeps this;
    // tests assert it.
    bool isConsistent() const;

    friend class MapParser;

    bool operator==(const RescueMap& other) const
    {
        return m_length == other.m_length && areas() == other.areas() && currentPos == other.currentPos
               && phase == other.phase && pass == other.pass;
    }

private:
    struct Cursor {
        size_t chunk = 0;
        size_t index = 0;
    };

    static int slot(AreaStatus status);
    MapArea areaAtCursor(size_t chunk, size_t index) const;
    Cursor locate(qint64 pos) const;    // the entry of the area holding pos
    Cursor firstFrom(qint64 pos) const; // the first entry starting at or after pos
    qint64 endAt(size_t chunk, size_t index) const;
    void replaceEntries(Cursor from, Cursor to, const Entry* entries, int count);
    void balance(size_t chunk);
    void append(qint64 pos, AreaStatus status); // for building in order
    static Chunk newChunk();

    std::vector<Chunk> m_chunks;
    qint64 m_length = 0;
    size_t m_count = 0;
    qint64 m_bytes[5] = {0, 0, 0, 0, 0}; // kept up to date by set(): progress asks after every read
    qint64 m_failedRuns = 0;
    int m_lastAreaLine = 0;
};

// Reads a mapfile piece by piece, as parse() reads it whole: a large map is
// read without a copy of its whole text. Throws MapFormatError as parse().
class MapParser {
public:
    void feed(const char* data, qsizetype size);
    RescueMap finish();

private:
    void line(std::string_view text);

    RescueMap m_map;
    QByteArray m_partial; // a line cut by the end of a piece
    bool m_haveCurrent = false;
    bool m_prevFailed = false;
    qint64 m_expected = 0;
    int m_lineNumber = 0;
    int m_lastLine = 0;
};

bool isAreaStatus(char c);
bool isFailedStatus(AreaStatus status);

} // namespace copravo

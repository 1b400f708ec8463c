#pragma once

#include "RescueMap.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace copravo {

// One bit per status, so that a slice of the source can say every status it
// holds in one byte; a higher bit is a worse status.
enum StatusBit : std::uint8_t {
    RescuedBit = 1,
    NonTriedBit = 2,
    NonTrimmedBit = 4,
    NonScrapedBit = 8,
    BadBit = 16,
};

std::uint8_t statusBit(AreaStatus status);
// The worst status among the bits (Rescued for none).
AreaStatus worstStatus(std::uint8_t bits);

// What a map picture keeps of a map: the range [first, end) of the source cut
// into equal slices ("buckets", at most maxBuckets, one byte each at the
// least), each with the bits of the statuses in it. Built in one walk over
// the areas, so a picture can be laid out anew at any size without the map.
// Slice boundaries are computed in 128 bits: a source of 2^63-1 bytes cut in a
// million slices overflows 64.
class MapSummary {
public:
    static constexpr qint64 maxBuckets = qint64(1) << 20;

    MapSummary() = default;
    // The whole map, or the part of it in [first, end) (clipped to the map).
    explicit MapSummary(const RescueMap& map, qint64 first = 0, qint64 end = -1, qint64 buckets = maxBuckets);

    qint64 first() const { return m_first; }
    qint64 end() const { return m_first + m_length; }
    qint64 bucketCount() const { return qint64(m_bits.size()); }
    std::uint8_t bits(qint64 bucket) const { return m_bits[size_t(bucket)]; }
    // First byte of a bucket; bucketStart(bucketCount()) is end().
    qint64 bucketStart(qint64 bucket) const;
    // The bucket holding byte pos, which lies in [first(), end()).
    qint64 bucketOf(qint64 pos) const;

private:
    qint64 m_first = 0;
    qint64 m_length = 0;
    std::vector<std::uint8_t> m_bits;
};

// A summary laid out as a grid of square cells in reading order, each a run
// of neighbouring buckets. Cells are as large as fit when the summary has
// fewer buckets than a grid of the smallest cells would show.
class MapCells {
public:
    static constexpr int minPitch = 8; // cell plus its gap, in pixels

    MapCells() = default;
    MapCells(const MapSummary& summary, QSize size);

    // Slices enough for a picture of this size and for one a few times
    // larger: a live rescue hands over a new map several times a second, and
    // a million slices would cost it milliseconds each time for nothing.
    static qint64 bucketsFor(QSize size);

    int count() const { return int(m_bits.size()); }
    int columns() const { return m_columns; }
    int pitch() const { return m_pitch; }
    int gap() const { return m_gap; }
    QRect rect(int cell) const;
    std::uint8_t bits(int cell) const { return m_bits[size_t(cell)]; }
    qint64 start(int cell) const { return m_starts[size_t(cell)]; }
    qint64 end(int cell) const { return m_starts[size_t(cell) + 1]; }
    // The cell at a point of the picture, or -1.
    int cellAt(QPoint point) const;
    // The cell holding byte pos, or -1 where no cell does.
    int cellOf(qint64 pos) const;

private:
    int m_columns = 0;
    int m_pitch = minPitch;
    int m_gap = 1;
    std::vector<std::uint8_t> m_bits;
    std::vector<qint64> m_starts; // count() + 1 boundaries
};

} // namespace copravo

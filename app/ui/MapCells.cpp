/*
 * Reduces a rescue map to a row of nearly equal byte slices and lays them out as a grid of square
 * cells, with lookups from byte or pixel to cell. Data flows one way: areas set status bits in
 * buckets, then runs of buckets are OR-ed into cells. Bits are added and not replaced, so a tiny
 * bad area still shows in a cell that is mostly rescued.
 */
#include "MapCells.h"

#include <algorithm>

namespace copravo {

namespace {

using Wide = __int128;

// floor(k * length / count): no 64-bit product survives 2^63-1 bytes.
qint64 sliceStart(qint64 k, qint64 length, qint64 count) { return qint64(Wide(k) * length / count); }

} // namespace

std::uint8_t statusBit(AreaStatus status)
{
    switch (status) {
    case AreaStatus::Rescued:
        return RescuedBit;
    case AreaStatus::NonTried:
        return NonTriedBit;
    case AreaStatus::NonTrimmed:
        return NonTrimmedBit;
    case AreaStatus::NonScraped:
        return NonScrapedBit;
    case AreaStatus::BadSector:
        return BadBit;
    }
    return NonTriedBit;
}

AreaStatus worstStatus(std::uint8_t bits)
{
    if (bits & BadBit)
        return AreaStatus::BadSector;
    if (bits & NonScrapedBit)
        return AreaStatus::NonScraped;
    if (bits & NonTrimmedBit)
        return AreaStatus::NonTrimmed;
    if (bits & NonTriedBit)
        return AreaStatus::NonTried;
    return AreaStatus::Rescued;
}

MapSummary::MapSummary(const RescueMap& map, qint64 first, qint64 end, qint64 buckets)
{
    const qint64 length = map.length();
    first = std::clamp<qint64>(first, 0, length);
    // A negative end means the map's end; an end before first gives an empty range, which leaves
    // no buckets at all.
    end = end < 0 ? length : std::clamp<qint64>(end, first, length);
    m_first = first;
    m_length = end - first;
    if (m_length == 0)
        return;
    // No more buckets than bytes, so that no bucket is empty.
    m_bits.assign(size_t(std::clamp<qint64>(buckets, 1, m_length)), 0);

    const auto areas = map.areas();
    // The first area reaching into the range; areas are sorted and gapless.
    auto it = areas.from(first);
    for (; it != areas.end() && it->pos < end; ++it) {
        const qint64 from = bucketOf(std::max(it->pos, first));
        // end() is exclusive; without the - 1 an area ending on a bucket boundary would mark the
        // next bucket too.
        const qint64 to = bucketOf(std::min(it->end(), end) - 1);
        const std::uint8_t bit = statusBit(it->status);
        // Neighbouring areas share at most one bucket, so the walk stays
        // linear in areas plus buckets.
        for (qint64 b = from; b <= to; ++b)
            m_bits[size_t(b)] |= bit;
    }
}

qint64 MapSummary::bucketStart(qint64 bucket) const { return m_first + sliceStart(bucket, m_length, bucketCount()); }

qint64 MapSummary::bucketOf(qint64 pos) const
{
    // The last k with floor(k * length / count) <= offset.
    const Wide offset = pos - m_first;
    // The floored start is <= offset exactly when k * length < (offset + 1) * count, hence the - 1
    // before dividing. With 10 bytes in 4 buckets the starts are 0, 2, 5, 7: offset 4 gives 19 /
    // 10 = 1, offset 5 gives 23 / 10 = 2.
    return qint64(((offset + 1) * bucketCount() - 1) / m_length);
}

MapCells::MapCells(const MapSummary& summary, QSize size)
{
    const qint64 buckets = summary.bucketCount();
    const int width = size.width();
    const int height = size.height();
    if (buckets == 0 || width <= 0 || height <= 0)
        return;

    // The largest pitch that still shows every bucket, but never smaller than
    // the smallest cell a pointer can aim at (then cells hold several buckets).
    int pitch = std::max(1, std::min({minPitch, width, height}));
    auto capacity = [&](int p) { return qint64(width / p) * qint64(height / p); };
    // Capacity never grows with the pitch, so the first failure ends the search. For 100 buckets
    // in 160 x 80 pixels, pitch 10 offers 16 * 8 = 128 cells and pitch 11 only 14 * 7 = 98, so 10
    // is kept.
    while (pitch < std::min(width, height) && capacity(pitch + 1) >= buckets)
        ++pitch;
    m_pitch = pitch;
    m_gap = pitch >= 4 ? 1 : 0;
    m_columns = std::max(1, width / pitch);
    const qint64 cells = std::min(buckets, capacity(pitch));

    m_bits.assign(size_t(cells), 0);
    m_starts.resize(size_t(cells) + 1);
    qint64 bucket = 0;
    for (qint64 c = 0; c < cells; ++c) {
        const qint64 last = sliceStart(c + 1, buckets, cells);
        m_starts[size_t(c)] = summary.bucketStart(bucket);
        std::uint8_t bits = 0;
        for (; bucket < last; ++bucket)
            bits |= summary.bits(bucket);
        m_bits[size_t(c)] = bits;
    }
    m_starts[size_t(cells)] = summary.end();
}

qint64 MapCells::bucketsFor(QSize size)
{
    // 480 x 240 pixels make 60 * 30 = 1800 smallest cells; 16 times that is 28800, which the lower
    // limit raises to 65536.
    const qint64 cells = qint64(std::max(0, size.width()) / minPitch) * (std::max(0, size.height()) / minPitch);
    return std::clamp<qint64>(16 * cells, qint64(1) << 16, MapSummary::maxBuckets);
}

QRect MapCells::rect(int cell) const
{
    const int column = cell % m_columns;
    const int row = cell / m_columns;
    return QRect(column * m_pitch, row * m_pitch, m_pitch - m_gap, m_pitch - m_gap);
}

int MapCells::cellAt(QPoint point) const
{
    if (m_columns == 0 || point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / m_pitch;
    if (column >= m_columns)
        return -1;
    const qint64 cell = qint64(point.y() / m_pitch) * m_columns + column;
    return cell < count() ? int(cell) : -1;
}

int MapCells::cellOf(qint64 pos) const
{
    if (m_bits.empty() || pos < m_starts.front() || pos >= m_starts.back())
        return -1;
    // Finds the first start beyond pos; the cell before it holds pos. Starts strictly increase,
    // since each cell has at least one bucket.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    return int(it - m_starts.begin()) - 1;
}

} // namespace copravo

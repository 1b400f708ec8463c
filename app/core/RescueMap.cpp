/*
 * Keeps the status of a byte range as a sorted list of areas and translates it to and from the
 * text of a mapfile. An entry holds just a start and a status; its end is the start of the next
 * entry or the map's length, so neighbouring entries always need different statuses. The list is
 * cut into chunks, which keeps a change in the middle cheap. set() repaints a range and adjusts
 * the byte totals and the count of failed runs by the difference, while isConsistent() recomputes
 * them all from the entries. MapParser takes text in pieces of any size, cuts it into lines and
 * fills a map area by area, and writeText() hands the text out in pieces.
 */
#include "RescueMap.h"

#include <QDateTime>

#include <charconv>
#include <cstring>
#include <string_view>

#include <algorithm>
#include <cstdio>

namespace copravo {

bool isAreaStatus(char c) { return c == '?' || c == '*' || c == '/' || c == '-' || c == '+'; }

// A byte not yet tried does not count as failed. Neighbouring areas with different failed statuses
// form one failed run, so '*' followed directly by '-' counts once.
bool isFailedStatus(AreaStatus status)
{
    return status == AreaStatus::NonTrimmed || status == AreaStatus::NonScraped || status == AreaStatus::BadSector;
}

namespace {

// A text for one comment line of the map: a path may hold a newline or any
// other control character, which would end the comment and leave the rest
// as a line that neither we nor ddrescuelog can read. Every other character
// stays as the user typed it.
QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The value tested is one UTF-16 unit. Both halves of a surrogate pair fall through to the
        // last branch and are copied in order, so characters beyond the basic plane survive. An
        // escape character (0x1B) becomes \x1b and U+2028 becomes \x2028. Backslashes are not
        // doubled, so the result is for reading and cannot be turned back reliably.
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(uint(u), u > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

namespace {

bool isPhase(char c) { return isAreaStatus(c) || c == 'F' || c == 'G'; }

} // namespace

namespace {

// Entries per chunk: large enough that the search over the chunks stays
// short and their bookkeeping small, small enough that a move inside one
// costs little next to a read.
constexpr size_t MaxChunk = 1024;
// A split leaves halves of at least 512 entries, well above this limit of 256, so a chunk that was
// just split is not joined again at the next small change.
constexpr size_t MinChunk = MaxChunk / 4;

} // namespace

RescueMap::Chunk RescueMap::newChunk()
{
    Chunk chunk;
    chunk.reserve(MaxChunk + 2); // one change adds two entries at most before the chunk splits
    return chunk;
}

// A length of 0 gives a map with no chunks at all; otherwise one entry at 0 covers everything.
RescueMap::RescueMap(qint64 length, AreaStatus status)
{
    if (length < 0)
        throw Failure(overflowDescription());
    m_length = length;
    if (length > 0) {
        append(0, status);
        m_bytes[slot(status)] = length;
        m_failedRuns = isFailedStatus(status) ? 1 : 0;
    }
}

// Adds at the end only: pos must lie beyond the last entry's start and the status must differ from
// the last one. The length, byte totals and failed runs are left to the caller.
void RescueMap::append(qint64 pos, AreaStatus status)
{
    if (m_chunks.empty() || m_chunks.back().size() >= MaxChunk)
        m_chunks.push_back(newChunk());
    m_chunks.back().push_back({pos, status});
    ++m_count;
}

// The next entry may be the first of the following chunk, which is why no chunk may stay empty.
qint64 RescueMap::endAt(size_t chunk, size_t index) const
{
    if (index + 1 < m_chunks[chunk].size())
        return m_chunks[chunk][index + 1].pos;
    if (chunk + 1 < m_chunks.size())
        return m_chunks[chunk + 1].front().pos;
    return m_length;
}

MapArea RescueMap::areaAtCursor(size_t chunk, size_t index) const
{
    const Entry& e = m_chunks[chunk][index];
    return {e.pos, endAt(chunk, index) - e.pos, e.status};
}

// Needs a pos inside the map. As the first entry starts at 0, neither search can return its
// beginning, so stepping back by one is valid. With entries at 0, 100 and 300, position 100 finds
// 300 as the first later start and steps back to the entry at 100.
RescueMap::Cursor RescueMap::locate(qint64 pos) const
{
    Q_ASSERT(pos >= 0 && pos < m_length);
    // The last chunk, then the last entry, that starts at or before pos.
    const auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), pos,
                                        [](qint64 p, const Chunk& c) { return p < c.front().pos; });
    const Chunk& c = *(chunk - 1);
    const auto entry = std::upper_bound(c.begin(), c.end(), pos, [](qint64 p, const Entry& e) { return p < e.pos; });
    return {size_t(chunk - m_chunks.begin()) - 1, size_t(entry - c.begin()) - 1};
}

// Finds the first entry that starts at or after pos. With entries at 0, 100 and 300, position 100
// gives the entry at 100 and 150 gives the one at 300. Past the last start the cursor is {number
// of chunks, 0}, which replaceEntries() turns into an insertion at the end.
RescueMap::Cursor RescueMap::firstFrom(qint64 pos) const
{
    if (pos <= 0)
        return {0, 0};
    if (pos >= m_length)
        return {m_chunks.size(), 0};
    Cursor c = locate(pos);
    if (m_chunks[c.chunk][c.index].pos == pos)
        return c;
    if (++c.index == m_chunks[c.chunk].size())
        ++c.chunk, c.index = 0;
    return c;
}

// Returns the whole area holding pos, so the result may begin before pos.
MapArea RescueMap::areaAt(qint64 pos) const
{
    if (pos < 0 || pos >= m_length)
        throw Failure(QStringLiteral("Byte %1 lies outside the map").arg(pos));
    const Cursor c = locate(pos);
    return areaAtCursor(c.chunk, c.index);
}

AreaStatus RescueMap::statusAt(qint64 pos) const
{
    if (pos < 0 || pos >= m_length)
        throw Failure(QStringLiteral("Byte %1 lies outside the map").arg(pos));
    const Cursor c = locate(pos);
    return m_chunks[c.chunk][c.index].status;
}

// The area that holds `from` counts too and is returned whole: with an area from 100 to 300, a
// search from 200 returns it with position 100. A caller that wants only the part after `from`
// must cut it. The scan is linear in the entries passed over.
std::optional<MapArea> RescueMap::nextArea(AreaStatus status, qint64 from) const
{
    if (from >= m_length)
        return std::nullopt;
    Cursor c = locate(std::max<qint64>(from, 0));
    for (; c.chunk < m_chunks.size(); ++c.chunk, c.index = 0) {
        const Chunk& chunk = m_chunks[c.chunk];
        for (; c.index < chunk.size(); ++c.index)
            if (chunk[c.index].status == status)
                return areaAtCursor(c.chunk, c.index);
    }
    return std::nullopt;
}

// `before` is exclusive: the search starts with the area holding byte before - 1. That area is
// returned whole and may reach beyond `before`.
std::optional<MapArea> RescueMap::previousArea(AreaStatus status, qint64 before) const
{
    if (before <= 0 || m_length == 0)
        return std::nullopt;
    const Cursor c = locate(std::min(before, m_length) - 1);
    // The index is unsigned, so it is tested before it is decremented; the first chunk visited is
    // c.chunk. Only that chunk starts at c.index, the earlier ones at their last entry.
    for (size_t k = c.chunk + 1; k-- > 0;) {
        const Chunk& chunk = m_chunks[k];
        for (size_t i = k == c.chunk ? c.index + 1 : chunk.size(); i-- > 0;)
            if (chunk[i].status == status)
                return areaAtCursor(k, i);
    }
    return std::nullopt;
}

// Gives [pos, pos + size) one status. The range is checked before anything changes, then the
// covered areas are tallied, then their entries are replaced. On an untried map of 1000 bytes,
// set(200, 300, Rescued) takes 300 from the untried bytes, adds 300 to the rescued ones and leaves
// entries at 0, 200 and 500.
void RescueMap::set(qint64 pos, qint64 size, AreaStatus status)
{
    if (size <= 0)
        return;
    const qint64 end = checkedAdd(pos, size);
    if (pos < 0 || end > m_length)
        throw Failure(QStringLiteral("Map area %1+%2 lies outside the map").arg(pos).arg(size));

    const Cursor first = locate(pos);
    const bool hasBefore = pos > 0;
    AreaStatus before = status;
    if (hasBefore) {
        const Entry& e = m_chunks[first.chunk][first.index];
        // The status of byte pos - 1. If the entry found starts exactly at pos, the one before it
        // is needed, perhaps the last of the previous chunk; it exists because pos > 0 and the
        // first entry starts at 0.
        before = e.pos < pos       ? e.status
                 : first.index > 0 ? m_chunks[first.chunk][first.index - 1].status
                                   : m_chunks[first.chunk - 1].back().status;
    }

    // The counts: what the covered areas held goes, and a run of failed
    // areas begins wherever a failed byte follows one that is not.
    qint64 runs = 0;
    // The old run starts in the range are subtracted first, the new ones added afterwards. With
    // '+' to 100, '*' to 200, '-' to 300 and '+' to 400, painting 100 to 300 as rescued subtracts
    // one run at '*' and nothing at '-', and all four areas merge. Rescuing the middle of a single
    // failed area subtracts nothing and adds one, as the area falls into two runs.
    bool prevFailed = hasBefore && isFailedStatus(before);
    Cursor c = first;
    AreaStatus lastStatus = status;
    qint64 lastEnd = 0;
    for (;;) {
        const Entry& e = m_chunks[c.chunk][c.index];
        lastEnd = endAt(c.chunk, c.index);
        // Only the overlap is taken off, since the first and last areas may stick out of the
        // range. Bytes that already have the new status are taken off as well and come back when
        // the full size is added below.
        m_bytes[slot(e.status)] -= std::min(lastEnd, end) - std::max(e.pos, pos);
        const bool failed = isFailedStatus(e.status);
        if (failed && !prevFailed)
            --runs;
        prevFailed = failed;
        lastStatus = e.status;
        if (lastEnd >= end)
            break;
        if (++c.index == m_chunks[c.chunk].size())
            ++c.chunk, c.index = 0;
    }
    // c holds the area with the last byte; the first entry after the range
    // is the next one, or the one after it where the next starts at `end`.
    if (++c.index == m_chunks[c.chunk].size())
        ++c.chunk, c.index = 0;
    const bool hasAfter = end < m_length;
    AreaStatus after = status;
    if (hasAfter) {
        // If the range ends inside an area, that area's tail needs an entry of its own at `end`.
        // Otherwise the next area starts right at `end`, and the cursor moves past its entry too,
        // so that it is either written again or merged.
        if (lastEnd > end) {
            after = lastStatus;
        } else {
            after = m_chunks[c.chunk][c.index].status;
            if (++c.index == m_chunks[c.chunk].size())
                ++c.chunk, c.index = 0;
        }
        // The area after the range may have begun a run under the old statuses. It is taken off
        // here and judged again below against the new status.
        if (isFailedStatus(after) && !prevFailed)
            --runs;
    }
    const bool failed = isFailedStatus(status);
    if (failed && !(hasBefore && isFailedStatus(before)))
        ++runs;
    if (hasAfter && isFailedStatus(after) && !failed)
        ++runs;
    m_failedRuns += runs;
    m_bytes[slot(status)] += size;

    // Every entry starting in [pos, end] goes; the range's own and the one
    // of what follows come in unless they merge with their neighbour.
    Entry entries[2];
    int count = 0;
    // With the same status before the range no entry is needed: the earlier area simply grows, as
    // its end is implied. The same goes for what follows, so the range adds zero, one or two
    // entries.
    if (!hasBefore || before != status)
        entries[count++] = {pos, status};
    if (hasAfter && after != status)
        entries[count++] = {end, after};
    replaceEntries(firstFrom(pos), c, entries, count);
}

// Replaces the entries in [from, to) by `count` new ones and keeps m_count right. The byte totals
// and failed runs are the caller's concern.
void RescueMap::replaceEntries(Cursor from, Cursor to, const Entry* entries, int count)
{
    // A cursor past the last entry inserts at the end of the last chunk.
    for (Cursor* c : {&from, &to})
        if (c->chunk == m_chunks.size())
            *c = {m_chunks.size() - 1, m_chunks.back().size()};
    if (from.chunk == to.chunk) {
        Chunk& chunk = m_chunks[from.chunk];
        // Overwriting what fits and then erasing or inserting only the difference moves the rest
        // of the chunk at most once. Replacing one entry by two overwrites one and inserts one;
        // replacing three by none just erases three.
        const size_t removed = to.index - from.index;
        const size_t kept = std::min(removed, size_t(count));
        std::copy(entries, entries + kept, chunk.begin() + qsizetype(from.index));
        if (removed > kept)
            chunk.erase(chunk.begin() + qsizetype(from.index + kept), chunk.begin() + qsizetype(to.index));
        else
            chunk.insert(chunk.begin() + qsizetype(to.index), entries + kept, entries + count);
        m_count = m_count - removed + size_t(count);
        balance(from.chunk);
        return;
    }
    // The range spans chunks: what goes is the end of the first, all of those between and the
    // beginning of the last. From index 990 in a chunk of 1000, over a chunk of 700, to index 5
    // makes 10 + 700 + 5 = 715.
    size_t removed = m_chunks[from.chunk].size() - from.index + to.index;
    for (size_t k = from.chunk + 1; k < to.chunk; ++k)
        removed += m_chunks[k].size();
    Chunk& head = m_chunks[from.chunk];
    head.erase(head.begin() + qsizetype(from.index), head.end());
    head.insert(head.end(), entries, entries + count);
    Chunk& tail = m_chunks[to.chunk];
    tail.erase(tail.begin(), tail.begin() + qsizetype(to.index));
    // Both ends are edited before this, because erasing the chunks between shifts the last one to
    // from.chunk + 1.
    m_chunks.erase(m_chunks.begin() + qsizetype(from.chunk + 1), m_chunks.begin() + qsizetype(to.chunk));
    m_count = m_count - removed + size_t(count);
    // The later chunk goes first: whether it is dropped, split or joined, the earlier one keeps
    // its index. In the other order, dropping or joining the first chunk would shift the second.
    balance(from.chunk + 1);
    balance(from.chunk);
}

// Restores the chunk sizes after a change at k: an empty chunk is dropped, one over MaxChunk is
// split (1025 becomes 512 and 513) and one under MinChunk joins a neighbour if both fit in
// MaxChunk. A small chunk between full neighbours stays as it is. k may lie past the end, for
// example when an earlier call removed a chunk.
void RescueMap::balance(size_t k)
{
    if (k >= m_chunks.size())
        return;
    Chunk& chunk = m_chunks[k];
    if (chunk.empty()) {
        m_chunks.erase(m_chunks.begin() + qsizetype(k));
    } else if (chunk.size() > MaxChunk) {
        Chunk upper = newChunk();
        upper.assign(chunk.begin() + qsizetype(chunk.size() / 2), chunk.end());
        chunk.resize(chunk.size() / 2);
        m_chunks.insert(m_chunks.begin() + qsizetype(k + 1), std::move(upper));
    } else if (chunk.size() < MinChunk) {
        // Small chunks join a neighbour, so that the chunks stay few.
        if (k + 1 < m_chunks.size() && chunk.size() + m_chunks[k + 1].size() <= MaxChunk) {
            chunk.insert(chunk.end(), m_chunks[k + 1].begin(), m_chunks[k + 1].end());
            m_chunks.erase(m_chunks.begin() + qsizetype(k + 1));
        } else if (k > 0 && m_chunks[k - 1].size() + chunk.size() <= MaxChunk) {
            m_chunks[k - 1].insert(m_chunks[k - 1].end(), chunk.begin(), chunk.end());
            m_chunks.erase(m_chunks.begin() + qsizetype(k));
        }
    }
}

// The index into m_bytes, used the same way for the totals isConsistent() recomputes. A value
// outside the enumeration would land in the rescued slot, so a status from outside must pass
// isAreaStatus() first.
int RescueMap::slot(AreaStatus status)
{
    switch (status) {
    case AreaStatus::NonTried:
        return 0;
    case AreaStatus::NonTrimmed:
        return 1;
    case AreaStatus::NonScraped:
        return 2;
    case AreaStatus::BadSector:
        return 3;
    case AreaStatus::Rescued:
        break;
    }
    return 4;
}

// These three must stay the ones isFailedStatus() names, or the failed bytes and the failed runs
// would disagree.
qint64 RescueMap::failedBytes() const
{
    return bytes(AreaStatus::NonTrimmed) + bytes(AreaStatus::NonScraped) + bytes(AreaStatus::BadSector);
}

// Walks the whole map, unlike the byte totals, which are kept up to date; costly to call after
// each read on a large map.
qint64 RescueMap::areaCount(AreaStatus status) const
{
    qint64 n = 0;
    for (const MapArea& a : areas())
        if (a.status == status)
            ++n;
    return n;
}

// Checks the entries and the running counts against each other: areas without gap or overlap from
// 0 to the length, no equal neighbours, and the same totals, runs and entry count as set() and the
// parser arrived at.
bool RescueMap::isConsistent() const
{
    qint64 expected = 0;
    qint64 bytes[5] = {0, 0, 0, 0, 0};
    qint64 runs = 0;
    size_t count = 0;
    bool prevFailed = false;
    // Comes before the walk over the areas, because finding an area's end reads the front entry of
    // the next chunk.
    for (const Chunk& chunk : m_chunks)
        if (chunk.empty())
            return false;
    std::optional<AreaStatus> previous;
    for (const MapArea& a : areas()) {
        if (a.pos != expected || a.size <= 0 || !isAreaStatus(char(a.status)))
            return false;
        // An empty optional equals no status, so the first area passes.
        if (previous == a.status)
            return false;
        previous = a.status;
        bytes[slot(a.status)] += a.size;
        const bool failed = isFailedStatus(a.status);
        runs += failed && !prevFailed;
        prevFailed = failed;
        expected = a.end();
        ++count;
    }
    return expected == m_length && count == m_count && runs == m_failedRuns && std::equal(bytes, bytes + 5, m_bytes);
}

// Hands the text to the sink in pieces that end at a line's end. The size is tested only after an
// area line is added, so a piece may exceed `piece` by part of a line, and the first also carries
// the whole header. When the sink returns false, it is not called again; the result for the last
// piece is ignored, so the sink must remember its own failure.
void RescueMap::writeText(const QStringList& header, const std::function<bool(const QByteArray&)>& sink,
                          qsizetype piece) const
{
    QByteArray text;
    text.reserve(piece + 128);
    for (const QString& line : header)
        text += "# " + line.toUtf8() + '\n';
    // Eight digits are the minimum width, not the limit: with two 16-digit numbers an area line
    // takes 42 characters, which still fits.
    char line[96];
    text += "# current_pos  current_status  current_pass\n";
    std::snprintf(line, sizeof line, "0x%08llX     %c               %d\n", (unsigned long long)currentPos, char(phase),
                  pass);
    text += line;
    text += "#      pos        size  status\n";
    if (m_count == 0)
        text += "0x00000000  0x00000000  ?\n"; // as ddrescue writes an empty source's map
    for (const MapArea& a : areas()) {
        const int n = std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", (unsigned long long)a.pos,
                                    (unsigned long long)a.size, char(a.status));
        text.append(line, n);
        if (text.size() >= piece) {
            if (!sink(text))
                return;
            text.resize(0); // keeps the allocation for the next piece
        }
    }
    if (!text.isEmpty())
        sink(text);
}

// All of this becomes comment lines, which the parser skips. The phase and pass a later run reads
// back come from the current-position line that writeText() adds.
QStringList RescueMap::headerLines(const QString& commandLine, const QString& startTime) const
{
    QStringList lines = {
        QStringLiteral("Mapfile. Created by copravo-cli"),
        QStringLiteral("Command line: %1").arg(oneLine(commandLine)),
        QStringLiteral("Start time:   %1").arg(startTime),
        QStringLiteral("Current time: %1")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
    };
    switch (phase) {
    case MapPhase::Copying:
        lines << QStringLiteral("Copying non-tried blocks... Pass %1 (%2)")
                     .arg(pass)
                     .arg(pass == 2 ? QStringLiteral("backwards") : QStringLiteral("forwards"));
        break;
    case MapPhase::Trimming:
        lines << QStringLiteral("Trimming failed blocks...");
        break;
    case MapPhase::Scraping:
        lines << QStringLiteral("Scraping failed blocks...");
        break;
    case MapPhase::Retrying:
        lines << QStringLiteral("Retrying bad sectors... Retry %1").arg(pass);
        break;
    case MapPhase::Finished:
        lines << QStringLiteral("Finished");
        break;
    // A phase without a text of its own adds no line; the parser accepts more phase characters
    // than are described here.
    default:
        break;
    }
    return lines;
}

QByteArray RescueMap::toText(const QStringList& header) const
{
    QByteArray text;
    // An area line with eight-digit numbers is 10 + 2 + 10 + 2 + 1 + 1 = 26 characters. Positions
    // from 4 GiB on need more digits, and the text then simply grows.
    text.reserve(qsizetype(200 + 26 * m_count));
    writeText(header, [&text](const QByteArray& piece) {
        text += piece;
        return true;
    });
    return text;
}

namespace {

// The carriage return is included, so a map with CRLF line ends parses as well. The newline is
// missing because feed() has already cut the lines there.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A number as ddrescue reads it: 0x hexadecimal, a leading 0 octal, else decimal.
bool parseNumber(std::string_view token, qint64& value)
{
    // Asking for a leading digit turns away signs and words. "0x10" gives 16, "010" gives 8, "10"
    // gives 10, and a lone "0" stays decimal.
    if (token.empty() || !(token[0] >= '0' && token[0] <= '9'))
        return false;
    int base = 10;
    if (token.size() > 1 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        base = 16, token.remove_prefix(2);
    else if (token.size() > 1 && token[0] == '0')
        base = 8, token.remove_prefix(1);
    // Only the prefix "0x" was there, without a digit.
    if (token.empty())
        return false;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
    // The whole token must be used, so "12k" and the octal-looking "08" fail, as does a number too
    // large for qint64. The sign test catches "0x-5", where the minus hides behind the prefix.
    return error == std::errc() && end == token.data() + token.size() && value >= 0;
}

QString shown(std::string_view text, size_t limit)
{
    return QString::fromLatin1(text.data(), qsizetype(std::min(text.size(), limit)));
}

} // namespace

RescueMap RescueMap::parse(const QByteArray& text)
{
    MapParser parser;
    parser.feed(text.constData(), text.size());
    return parser.finish();
}

// A piece may end anywhere, even inside a number. Complete lines are parsed in place; an
// unfinished one waits in m_partial until its newline arrives. "0x0 0x2" followed by "00 +\n" is
// parsed as the single line "0x0 0x200 +".
void MapParser::feed(const char* data, qsizetype size)
{
    qsizetype at = 0;
    if (!m_partial.isEmpty()) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', size_t(size)));
        if (!nl) {
            m_partial.append(data, size);
            return;
        }
        m_partial.append(data, qsizetype(nl - data));
        line(std::string_view(m_partial.constData(), size_t(m_partial.size())));
        m_partial.clear();
        at = qsizetype(nl - data) + 1;
    }
    while (at < size) {
        const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at)));
        if (!nl) {
            m_partial.append(data + at, size - at); // the rest of this line comes with the next piece
            return;
        }
        line(std::string_view(data + at, size_t(nl - (data + at))));
        at = qsizetype(nl - data) + 1;
    }
}

RescueMap MapParser::finish()
{
    if (!m_partial.isEmpty()) {
        line(std::string_view(m_partial.constData(), size_t(m_partial.size())));
        m_partial.clear();
    }
    if (!m_haveCurrent)
        throw MapFormatError(std::max(m_lineNumber, 1), QStringLiteral("not a mapfile: no current-position line"));
    m_map.m_lastAreaLine = m_lastLine;
    return std::move(m_map);
}

// The first line that is neither blank nor a comment must be the current position; each later one
// is an area. Skipped lines are counted too, so that an error names the line an editor shows.
void MapParser::line(std::string_view line)
{
    RescueMap& map = m_map;
    const int lineNumber = ++m_lineNumber;
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
        return;
    if (line.find('\0') != std::string_view::npos)
        throw MapFormatError(lineNumber, QStringLiteral("not a mapfile (binary data)"));
    std::string_view tokens[4];
    int count = 0;
    for (size_t i = 0; i < line.size() && count < 4;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const size_t from = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > from)
            tokens[count++] = line.substr(from, i - from);
    }
    if (count == 4) // a fourth token: too many whatever follows
        ++count;
    if (!m_haveCurrent) {
        qint64 pos = 0;
        if (count < 2 || count > 3 || !parseNumber(tokens[0], pos) || tokens[1].size() != 1 || !isPhase(tokens[1][0]))
            throw MapFormatError(lineNumber, QStringLiteral("not a mapfile: expected the current "
                                                            "position and status, found \"%1\"")
                                                 .arg(shown(line, 60)));
        map.currentPos = pos;
        map.phase = MapPhase(tokens[1][0]);
        // The pass may be left out; the map then keeps the value it was created with.
        if (count == 3) {
            int pass = 0;
            const auto [end, error] = std::from_chars(tokens[2].data(), tokens[2].data() + tokens[2].size(), pass, 10);
            if (error != std::errc() || end != tokens[2].data() + tokens[2].size() || pass < 1)
                throw MapFormatError(lineNumber, QStringLiteral("the current pass \"%1\" is not a "
                                                                "positive number")
                                                     .arg(shown(tokens[2], 20)));
            map.pass = pass;
        }
        m_haveCurrent = true;
        m_lastLine = lineNumber; // where a map without areas is found short
        return;
    }
    qint64 pos = 0;
    qint64 size = 0;
    if (count != 3 || !parseNumber(tokens[0], pos) || !parseNumber(tokens[1], size))
        throw MapFormatError(lineNumber, QStringLiteral("expected an area \"position size status\", "
                                                        "found \"%1\"")
                                             .arg(shown(line, 60)));
    if (tokens[2].size() != 1 || !isAreaStatus(tokens[2][0]))
        throw MapFormatError(lineNumber, QStringLiteral("unknown area status \"%1\"").arg(shown(tokens[2], 20)));
    qint64 end;
    if (__builtin_add_overflow(pos, size, &end))
        throw MapFormatError(lineNumber, QStringLiteral("the area ends beyond the largest position"));
    // Areas must follow each other without a break, since a map stores no sizes and could not
    // represent a hole. After an area ending at 65536, a start at 65000 is reported as an overlap
    // and one at 70000 as a gap.
    if (pos != m_expected) {
        if (map.m_count == 0)
            throw MapFormatError(lineNumber, QStringLiteral("the first area starts at %1, not at 0").arg(pos));
        if (pos < m_expected)
            throw MapFormatError(lineNumber, QStringLiteral("the area at %1 overlaps the one before, "
                                                            "which ends at %2")
                                                 .arg(pos)
                                                 .arg(m_expected));
        throw MapFormatError(lineNumber, QStringLiteral("a gap: the area before ends at %1, this one "
                                                        "starts at %2")
                                             .arg(m_expected)
                                             .arg(pos));
    }
    const auto status = AreaStatus(tokens[2][0]);
    m_lastLine = lineNumber;
    if (size == 0)
        return; // ddrescue writes one for an empty source
    // Equal neighbours are one area, as ddrescue merges them too.
    if (map.m_count == 0 || map.m_chunks.back().back().status != status) {
        // Only a change of status opens an entry. The lines "0 512 +" and "512 512 +" give one
        // entry at 0, and the second shows only in the byte total and the length of 1024.
        map.append(pos, status);
        const bool failed = isFailedStatus(status);
        map.m_failedRuns += failed && !m_prevFailed;
        m_prevFailed = failed;
    }
    map.m_bytes[RescueMap::slot(status)] += size;
    m_expected = end;
    // Set after each area, merged ones included, because the last entry's end is taken from the
    // length.
    map.m_length = end;
}

} // namespace copravo

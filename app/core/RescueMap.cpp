#include "RescueMap.h"

#include <QList>

#include <algorithm>
#include <cstdio>

namespace copravo {

bool isAreaStatus(char c)
{
    return c == '?' || c == '*' || c == '/' || c == '-' || c == '+';
}

bool isFailedStatus(AreaStatus status)
{
    return status == AreaStatus::NonTrimmed || status == AreaStatus::NonScraped
        || status == AreaStatus::BadSector;
}

namespace {

bool isPhase(char c)
{
    return isAreaStatus(c) || c == 'F' || c == 'G';
}

} // namespace

RescueMap::RescueMap(qint64 length, AreaStatus status)
{
    if (length < 0)
        throw Failure(overflowDescription());
    if (length > 0)
        m_areas.push_back({0, length, status});
    recount();
}

int RescueMap::indexAt(qint64 pos) const
{
    // The last area that starts at or before pos.
    auto it = std::upper_bound(m_areas.begin(), m_areas.end(), pos,
                               [](qint64 p, const MapArea &a) { return p < a.pos; });
    Q_ASSERT(it != m_areas.begin());
    return int(it - m_areas.begin()) - 1;
}

void RescueMap::set(qint64 pos, qint64 size, AreaStatus status)
{
    if (size <= 0)
        return;
    const qint64 end = checkedAdd(pos, size);
    if (pos < 0 || end > length())
        throw Failure(QStringLiteral("Map area %1+%2 lies outside the map").arg(pos).arg(size));

    const int first = indexAt(pos);
    const int last = indexAt(end - 1);
    const MapArea head = m_areas[size_t(first)];
    const MapArea tail = m_areas[size_t(last)];
    for (int i = first; i <= last; ++i) {
        const MapArea &a = m_areas[size_t(i)];
        m_bytes[slot(a.status)] -= std::min(a.end(), end) - std::max(a.pos, pos);
    }
    m_bytes[slot(status)] += size;

    std::vector<MapArea> replacement;
    replacement.reserve(3);
    if (head.pos < pos)
        replacement.push_back({head.pos, pos - head.pos, head.status});
    replacement.push_back({pos, size, status});
    if (tail.end() > end)
        replacement.push_back({end, tail.end() - end, tail.status});

    // Merge equal neighbours, including the areas around the replaced range.
    int from = first;
    int to = last + 1;
    if (from > 0)
        --from, replacement.insert(replacement.begin(), m_areas[size_t(from)]);
    if (to < int(m_areas.size()))
        replacement.push_back(m_areas[size_t(to)]), ++to;
    std::vector<MapArea> merged;
    merged.reserve(replacement.size());
    for (const MapArea &a : replacement) {
        if (!merged.empty() && merged.back().status == a.status)
            merged.back().size += a.size;
        else
            merged.push_back(a);
    }
    m_areas.erase(m_areas.begin() + from, m_areas.begin() + to);
    m_areas.insert(m_areas.begin() + from, merged.begin(), merged.end());
}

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

void RescueMap::recount()
{
    for (qint64 &b : m_bytes)
        b = 0;
    for (const MapArea &a : m_areas)
        m_bytes[slot(a.status)] += a.size;
}

qint64 RescueMap::failedBytes() const
{
    return bytes(AreaStatus::NonTrimmed) + bytes(AreaStatus::NonScraped) + bytes(AreaStatus::BadSector);
}

qint64 RescueMap::failedAreas() const
{
    qint64 runs = 0;
    bool inRun = false;
    for (const MapArea &a : m_areas) {
        const bool failed = isFailedStatus(a.status);
        if (failed && !inRun)
            ++runs;
        inRun = failed;
    }
    return runs;
}

bool RescueMap::isConsistent() const
{
    qint64 expected = 0;
    for (size_t i = 0; i < m_areas.size(); ++i) {
        const MapArea &a = m_areas[i];
        if (a.pos != expected || a.size <= 0 || !isAreaStatus(char(a.status)))
            return false;
        if (i > 0 && m_areas[i - 1].status == a.status)
            return false;
        expected = a.end();
    }
    return true;
}

QByteArray RescueMap::toText(const QStringList &header) const
{
    QByteArray text;
    text.reserve(qsizetype(200 + 36 * m_areas.size()));
    for (const QString &line : header)
        text += "# " + line.toUtf8() + '\n';
    char line[96];
    text += "# current_pos  current_status  current_pass\n";
    std::snprintf(line, sizeof line, "0x%08llX     %c               %d\n", (unsigned long long)currentPos,
                  char(phase), pass);
    text += line;
    text += "#      pos        size  status\n";
    if (m_areas.empty())
        text += "0x00000000  0x00000000  ?\n"; // as ddrescue writes an empty source's map
    for (const MapArea &a : m_areas) {
        std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", (unsigned long long)a.pos,
                      (unsigned long long)a.size, char(a.status));
        text += line;
    }
    return text;
}

namespace {

// A number as ddrescue reads it: 0x hexadecimal, a leading 0 octal, else decimal.
bool parseNumber(const QByteArray &token, qint64 &value)
{
    bool ok = false;
    if (token.isEmpty() || !(token[0] >= '0' && token[0] <= '9'))
        return false;
    value = token.toLongLong(&ok, 0);
    return ok && value >= 0;
}

} // namespace

RescueMap RescueMap::parse(const QByteArray &text)
{
    RescueMap map;
    bool haveCurrent = false;
    qint64 expected = 0;
    int lineNumber = 0;
    int lastLine = 0;
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    for (qsizetype i = 0; i < lines.size(); ++i) {
        lineNumber = int(i) + 1;
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.contains('\0'))
            throw MapFormatError(lineNumber, QStringLiteral("not a mapfile (binary data)"));
        const QList<QByteArray> tokens = line.simplified().split(' ');
        if (!haveCurrent) {
            qint64 pos = 0;
            if (tokens.size() < 2 || tokens.size() > 3 || !parseNumber(tokens[0], pos) || tokens[1].size() != 1
                || !isPhase(tokens[1][0]))
                throw MapFormatError(lineNumber, QStringLiteral("not a mapfile: expected the current "
                                                                "position and status, found \"%1\"")
                                                     .arg(QString::fromLatin1(line.left(60))));
            map.currentPos = pos;
            map.phase = MapPhase(tokens[1][0]);
            if (tokens.size() == 3) {
                bool ok = false;
                const int pass = tokens[2].toInt(&ok, 10);
                if (!ok || pass < 1)
                    throw MapFormatError(lineNumber, QStringLiteral("the current pass \"%1\" is not a "
                                                                    "positive number")
                                                         .arg(QString::fromLatin1(tokens[2].left(20))));
                map.pass = pass;
            }
            haveCurrent = true;
            lastLine = lineNumber; // where a map without areas is found short
            continue;
        }
        qint64 pos = 0;
        qint64 size = 0;
        if (tokens.size() != 3 || !parseNumber(tokens[0], pos) || !parseNumber(tokens[1], size))
            throw MapFormatError(lineNumber, QStringLiteral("expected an area \"position size status\", "
                                                            "found \"%1\"")
                                                 .arg(QString::fromLatin1(line.left(60))));
        if (tokens[2].size() != 1 || !isAreaStatus(tokens[2][0]))
            throw MapFormatError(lineNumber, QStringLiteral("unknown area status \"%1\"")
                                                 .arg(QString::fromLatin1(tokens[2].left(20))));
        qint64 end;
        if (__builtin_add_overflow(pos, size, &end))
            throw MapFormatError(lineNumber, QStringLiteral("the area ends beyond the largest position"));
        if (pos != expected) {
            if (map.m_areas.empty())
                throw MapFormatError(lineNumber, QStringLiteral("the first area starts at %1, not at 0")
                                                     .arg(pos));
            if (pos < expected)
                throw MapFormatError(lineNumber, QStringLiteral("the area at %1 overlaps the one before, "
                                                                "which ends at %2")
                                                     .arg(pos)
                                                     .arg(expected));
            throw MapFormatError(lineNumber, QStringLiteral("a gap: the area before ends at %1, this one "
                                                            "starts at %2")
                                                 .arg(expected)
                                                 .arg(pos));
        }
        const auto status = AreaStatus(tokens[2][0]);
        lastLine = lineNumber;
        if (size == 0)
            continue; // ddrescue writes one for an empty source
        if (!map.m_areas.empty() && map.m_areas.back().status == status)
            map.m_areas.back().size += size; // ddrescue merges these too; keep the invariant
        else
            map.m_areas.push_back({pos, size, status});
        expected = end;
    }
    if (!haveCurrent)
        throw MapFormatError(std::max<int>(int(lines.size()), 1), QStringLiteral("not a mapfile: no current-position line"));
    map.m_lastAreaLine = lastLine;
    map.recount();
    return map;
}

} // namespace copravo

// Random map files against the map reader.
//
// Beyond "does not crash": a text is either refused with a MapFormatError or read as a map whose
// areas cover [0, length) without a gap, each with a size and a status unlike its neighbours', and
// whose counts add up. The text such a map writes reads back as the same map, so that a map the
// rescue saved is always one it can continue from.

#include "RescueMap.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace copravo;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& text)
{
    std::fprintf(stderr, "invariant broken: %s\nmap: %s\n", what, text.toPercentEncoding().constData());
    std::abort();
}

const AreaStatus kStatuses[] = {AreaStatus::NonTried, AreaStatus::NonTrimmed, AreaStatus::NonScraped,
                                AreaStatus::BadSector, AreaStatus::Rescued};

void checkShape(const RescueMap& map, const QByteArray& text)
{
    qint64 expected = 0;
    bool first = true;
    AreaStatus previous = AreaStatus::NonTried;
    qint64 failed = 0;
    for (const MapArea& a : map.areas()) {
        if (a.pos != expected)
            fail("the areas leave a gap or overlap", text);
        if (a.size <= 0)
            fail("an area without a size", text);
        if (!first && a.status == previous)
            fail("two neighbours of the same status", text);
        if (map.statusAt(a.pos) != a.status || map.statusAt(a.pos + a.size - 1) != a.status)
            fail("statusAt disagrees with the areas", text);
        if (isFailedStatus(a.status))
            failed += a.size;
        expected = a.pos + a.size;
        previous = a.status;
        first = false;
    }
    if (map.length() != expected)
        fail("the length is not the end of the last area", text);
    qint64 total = 0;
    for (AreaStatus s : kStatuses)
        total += map.bytes(s);
    if (total != map.length())
        fail("the counts do not add up to the length", text);
    if (map.failedBytes() != failed)
        fail("the failed bytes are not those of the failed areas", text);
    if (map.failedAreas() < 0 || map.failedAreas() > qint64(map.areas().size()))
        fail("more damaged places than areas", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    RescueMap map;
    try {
        map = RescueMap::parse(text);
    } catch (const MapFormatError&) {
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("refused with something other than a MapFormatError", text);
    }
    checkShape(map, text);

    const QByteArray written = map.toText();
    RescueMap back;
    try {
        back = RescueMap::parse(written);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("a written map does not read back", written);
    }
    if (back.toText() != written || back.currentPos != map.currentPos || back.phase != map.phase
        || back.pass != map.pass || back.length() != map.length() || back.areas().size() != map.areas().size())
        fail("a written map reads back as another map", text);
    return 0;
}

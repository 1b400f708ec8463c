#include "RescueJob.h"

#include "CopySteps.h"
#include "PlainCopyMap.h"
#include "RescueDestination.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace copravo {

namespace {

constexpr qint64 SaveIntervalMs = 5000;      // the map is never older than this much work...
constexpr qint64 SaveCostShare = 20;         // ...unless saving it took more than a twentieth of that
constexpr qint64 MaxRequest = 1024 * 1024;   // largest single read (when probing a failed stretch)
constexpr qint64 MapSizeLimit = 512LL << 20; // a larger "map" is some other file given by mistake
constexpr qint64 ShortCountsToLearn = 4;     // short counts that ended at damage before the next one is believed
constexpr qint64 ShortCountCheck = 32;       // every so many, the call after a short count is made all the same
constexpr qint64 LoneSectorsToLearn = 4;     // good sectors behind bad ones before trimming reads on in one call

qint64 alignDown(qint64 value, qint64 unit) { return value - value % unit; }

qint64 alignUp(qint64 value, qint64 unit)
{
    const qint64 rest = value % unit;
    return rest == 0 ? value : checkedAdd(value, unit - rest);
}

struct AlignedFree {
    void operator()(char* p) const { std::free(p); }
};

class Rescue {
public:
    Rescue(RescueHost& host, const RescueSettings& settings, FileAccess& files, TickClock clock)
        : m_host(host), m_settings(settings), m_files(files), m_clock(std::move(clock))
    {}

    ~Rescue() { closeAll(); }

    RescueOutcome run();

private:
    struct Read {
        qint64 good = 0; // bytes delivered from the start of the request
        bool failed = false;
    };

    // Every doubt about the paths and the map is settled before anything
    // is read or written.
    struct Paths {
        FileIdentity source;
        FileIdentity destination;
        FileIdentity map; // its links resolved (m_mapPath)
    };
    void prepare();
    Paths checkPaths();
    void chooseSectorSize(const FileIdentity& source);
    // True when the map exists and was read.
    bool holdAndLoadMap(const Paths& paths);
    void openFiles();
    // A new map, or the one read checked against the destination.
    void settleMap(bool haveMap);
    // The passes in their order; a resume starts at the map's.
    enum class Stage { CopyFirst, CopyBack, TrimFirst, CopyThird, TrimLast, Scrape, Retry };
    static Stage resumeStage(const RescueMap& map);

    void copyForwards(int pass, qint64 from, bool skipping);
    void copyBackwards(int pass, qint64 from);
    void trim(bool last);
    void scrape();
    void retry(int pass, qint64 from);
    void finish();

    // `once`: a single call, whose short count is no failure: the rest stays as it was.
    Read readAt(qint64 pos, qint64 size, bool once = false);
    // [from, from + size) of the source into the buffer, from where its
    // handle stands. `once`: a single call. Copying takes a short count
    // before the end for the start of the damage, without the call after it
    // that would fail there, once the medium has shown that it is (`cut`).
    IoResult readSource(qint64 size, bool once, bool& cut);
    bool shortCountsMeanDamage() const
    {
        return !m_shortCountsOfTheSystem && m_shortCountsBeforeDamage >= ShortCountsToLearn;
    }
    void store(qint64 pos, qint64 size); // the buffer's bytes as rescued
    void mark(qint64 pos, qint64 size, AreaStatus status);
    void afterRead(qint64 pos);
    void saveMap();
    // `from`: where the pass starts, the map's current position until its first read.
    void beginPass(MapPhase phase, int pass, bool backwards, qint64 from);
    // What every pass does around its reads; `body` says false when a stop
    // ended it.
    void runPass(bool hasWork, MapPhase phase, int pass, bool backwards, qint64 from,
                 const std::function<bool()>& body);
    // [start, end) one sector at a time, forwards or from its end back;
    // `untilFailure` ends it at the first failed sector. `reached`: where it
    // got to. False when a stop ended it.
    bool readSectors(qint64 start, qint64 end, bool backwards, bool untilFailure, qint64& reached);
    void readBehind(qint64 start, qint64 end);
    bool stopping();
    // Trimming reads behind the first sector of a failed area instead of
    // that sector again: nothing reads the area's inside later in this run,
    // and the medium delivers what lies before its damage.
    bool probesBehindEdges() const
    {
        return !m_settings.scrape && m_settings.retries == 0 && m_failuresAfterData > m_failuresWhole;
    }
    void closeAll();
    void removeCreatedDestination();
    QString mapInUse() const;

    RescueHost& m_host;
    const RescueSettings& m_settings;
    FileAccess& m_files;
    TickClock m_clock;

    RescueMap m_map;
    qint64 m_length = 0;
    qint64 m_sector = 512;
    qint64 m_directAlign = 512; // the unit of a direct read's position and size
    qint64 m_directAlignLimit = 4096;
    qint64 m_cluster = RescueCluster;
    qint64 m_maxSkip = RescueCluster;
    JobFile m_sourceFile{m_files};
    JobFile m_destinationFile{m_files};
    FileAccess::Handle m_source = FileAccess::NoHandle; // their handles, for brevity
    FileAccess::Handle m_destination = FileAccess::NoHandle;
    RescueDestination m_out{m_files, m_settings.destination};
    // Where the source's handle stands (-1 unknown): a sequential run needs
    // no seeks, which on a healthy medium cost a measurable part of the time.
    qint64 m_sourceOffset = 0;
    std::unique_ptr<char, AlignedFree> m_buffer;
    qint64 m_bufferSize = 0;
    QString m_startTime;
    qint64 m_startTick = 0;
    qint64 m_lastSave = 0;
    qint64 m_saveInterval = SaveIntervalMs;
    bool m_stopped = false;
    bool m_holdingMap = false;
    bool m_createdDestination = false;
    QByteArray m_mapPath;      // the map's file, its links resolved once at the start
    bool m_haveSaved = false;  // a map of this run is on disk
    bool m_saveFailed = false; // the last attempt did not replace it
    qint64 m_startRescued = 0;

    RescueProgress m_progress;
    qint64 m_passStartTick = 0;
    qint64 m_passStartRemaining = 0;
    qint64 m_rateTick = 0;
    qint64 m_rateBytes = 0;
    qint64 m_readBytes = 0;
    qint64 m_rescuedThisRun = 0;
    qint64 m_failuresAfterData = 0; // failed copying reads that delivered data first
    qint64 m_failuresWhole = 0;     // and those that delivered nothing
    // Trimming's reads behind a failed area's first sector (trim()).
    qint64 m_loneSectors = 0; // read alone, and good: the bad sector before was alone
    qint64 m_probes = 0;      // read on to the area's end in one call
    qint64 m_probesFailed = 0;
    // Where this run's copying reads failed, and reads behind a failed area's
    // first sector came short: an area's start is where damage began only if
    // a read of this run stopped there (not, say, a plain copy's blank block).
    std::vector<qint64> m_stoppedAt;
    // Copying's short counts before the end (readSource).
    qint64 m_shortCountsBeforeDamage = 0;  // the call after it failed
    bool m_shortCountsOfTheSystem = false; // the call after one delivered
    qint64 m_shortCountsTaken = 0;
};

RescueOutcome Rescue::run()
{
    RescueOutcome out;
    m_startTick = m_clock();
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool mapTrusted = false; // the map in memory may be written over the one on disk
    try {
        prepare();
        mapTrusted = true;
        m_startRescued = m_map.bytes(AreaStatus::Rescued);
        // Where the map says the rescue was: a resume goes on from there and
        // repeats no pass, so that a stopped rescue costs the medium no more
        // failed reads than one that ran through (retries count across runs).
        const Stage from = resumeStage(m_map);
        const qint64 at = std::clamp<qint64>(m_map.currentPos, 0, m_length);
        const int retryPass = from == Stage::Retry ? std::max(m_map.pass, 1) : 1;
        saveMap(); // before the first read: a resume always finds a map
        // After that save: a destination this run created stays empty until
        // a map stands for it.
        m_out.allowFilling(m_length);
        m_progress.map = &m_map;
        m_host.showProgress(m_progress);

        if (from <= Stage::CopyFirst)
            copyForwards(1, from == Stage::CopyFirst ? at : 0, true);
        if (!m_stopped && from <= Stage::CopyBack)
            copyBackwards(2, from == Stage::CopyBack ? at : m_length);
        if (!m_stopped && from <= Stage::TrimFirst)
            trim(false);
        // These go by the map's statuses alone and cost nothing where their
        // work is done, so a map from elsewhere never leaves bytes untried.
        if (!m_stopped)
            copyForwards(3, from == Stage::CopyThird ? at : 0, false);
        if (!m_stopped)
            trim(true);
        if (!m_stopped && m_settings.scrape)
            scrape();
        for (int pass = retryPass; !m_stopped && pass <= m_settings.retries; ++pass)
            retry(pass, from == Stage::Retry && pass == retryPass ? at : 0);
        if (!m_stopped)
            finish();
        saveMap();
        out.result = m_stopped                                      ? RescueResult::Stopped
                     : m_map.bytes(AreaStatus::Rescued) == m_length ? RescueResult::Complete
                                                                    : RescueResult::Incomplete;
    } catch (const std::exception& e) {
        const auto* failure = dynamic_cast<const Failure*>(&e);
        out.result = RescueResult::Failed;
        out.failure = failure ? failure->description() : QString::fromLocal8Bit(e.what());
        // Keep what this run found, as long as the destination is on its
        // medium: a map must never call bytes rescued that a power cut loses.
        if (mapTrusted) {
            try {
                saveMap();
            } catch (...) {
            }
        }
        if (!m_haveSaved)
            removeCreatedDestination();
    }
    closeAll();
    // What the map on disk says, which is what the next run will know: after
    // a failed save the bytes read since the last one do not count. Read
    // back only then, so that a large map is never held twice.
    if (m_saveFailed && m_haveSaved) {
        try {
            MapParser parser;
            if (m_files
                    .ReadFileInPieces(m_mapPath, MapSizeLimit,
                                      [&parser](const char* data, qint64 size) { parser.feed(data, size); })
                    .ok()) {
                RescueMap onDisk = parser.finish();
                if (onDisk.length() == m_map.length())
                    m_map = std::move(onDisk);
            }
        } catch (...) {
        }
    }
    out.map = std::move(m_map);
    out.rescuedThisRun = m_haveSaved ? std::max<qint64>(0, out.map.bytes(AreaStatus::Rescued) - m_startRescued) : 0;
    out.totalTicks = std::max<qint64>(0, m_clock() - m_startTick);
    out.totalSpeed = out.totalTicks > 0 ? qint64(double(out.rescuedThisRun) * 1000.0 / double(out.totalTicks)) : 0;
    out.reads = m_progress.reads;
    out.failedReads = m_progress.failedReads;
    return out;
}

void Rescue::prepare()
{
    const Paths paths = checkPaths();
    chooseSectorSize(paths.source);
    const bool haveMap = holdAndLoadMap(paths);
    openFiles();
    settleMap(haveMap);
}

Rescue::Paths Rescue::checkPaths()
{
    const RescueSettings& s = m_settings;
    Paths paths;
    IoResult r = m_files.IdentifyPath(s.source, paths.source);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot look up the source \"%1\""), s.source, r.error);
    m_length = sourceLength(m_files, s.source); // refuses what is no file or block device

    r = m_files.IdentifyPath(s.destination, paths.destination);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot look up the destination \"%1\""), s.destination, r.error);
    auto same = [](const FileIdentity& a, const FileIdentity& b) { return a.exists() && b.exists() && a.sameFile(b); };

    // The map, under the name its links lead to.
    r = m_files.ResolveLinks(s.map, m_mapPath);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot look up the map \"%1\""), s.map, r.error);
    r = m_files.IdentifyPath(m_mapPath, paths.map);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot look up the map \"%1\""), s.map, r.error);
    if (same(paths.map, paths.source) || same(paths.map, paths.destination))
        throw Failure(QStringLiteral("The map \"%1\" is the %2 itself")
                          .arg(pathText(s.map), same(paths.map, paths.source) ? QStringLiteral("source")
                                                                              : QStringLiteral("destination")));
    if (const int stream = paths.map.exists() ? m_files.PathStandardStream(m_mapPath) : 0)
        throw Failure(ownStreamDescription(s.map, stream, QStringLiteral("map")));
    if (paths.map.exists() && paths.map.kind != PathKind::RegularFile)
        throw Failure(QStringLiteral("The map \"%1\" is not a regular file").arg(pathText(s.map)));
    r = m_files.CheckFolder(m_mapPath);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot write the map \"%1\" into its folder"), s.map, r.error);
    return paths;
}

void Rescue::chooseSectorSize(const FileIdentity& source)
{
    const RescueSettings& s = m_settings;
    IoResult r;
    if (s.sectorSize > 0) {
        m_sector = s.sectorSize;
    } else if (source.kind == PathKind::BlockDevice) {
        r = m_files.SectorSize(s.source);
        if (!r.ok())
            failWithReason(QStringLiteral("Cannot read the sector size of the source \"%1\""), s.source, r.error);
        m_sector = r.value;
    }
    if (m_sector <= 0 || (m_sector & (m_sector - 1)) != 0 || m_sector > RescueCluster)
        throw Failure(
            QStringLiteral("The sector size %1 is not a power of two up to %2").arg(m_sector).arg(RescueCluster));
    if (s.direct) {
        // Direct reads must be aligned to the device's own sectors whatever
        // unit the rescue works in. A file's device is not known here: its
        // reads start at the rescue's sector, so that a bad 512-byte sector
        // costs 512 bytes, and grow (readAt) only where the system refuses
        // that, up to 4096, which satisfies every common device.
        m_directAlign = m_sector;
        m_directAlignLimit = std::max<qint64>(m_sector, 4096);
        if (source.kind == PathKind::BlockDevice) {
            r = m_files.SectorSize(s.source);
            if (r.ok() && r.value > 0)
                m_directAlign = std::max(m_sector, r.value);
        }
        m_directAlign = std::min(m_directAlign, RescueCluster);
        m_directAlignLimit = std::clamp(m_directAlignLimit, m_directAlign, RescueCluster);
    }
    // Far enough to cross a large damaged area in a few reads, near enough
    // that the way back over the skipped bytes stays short.
    m_maxSkip = std::clamp<qint64>(alignDown(m_length / 64, m_cluster), 16 * m_cluster, qint64(1) << 30);
}

bool Rescue::holdAndLoadMap(const Paths& paths)
{
    const RescueSettings& s = m_settings;
    IoResult r = m_files.HoldFile(m_mapPath);
    if (!r.ok()) {
        if (r.error == EWOULDBLOCK)
            throw Failure(mapInUse());
        failWithReason(QStringLiteral("Cannot open the map \"%1\""), s.map, r.error);
    }
    m_holdingMap = true;
    // What a save cut short by a kill left beside the map; no other job
    // saves this map while we hold it.
    m_files.RemoveTemporaries(m_mapPath);
    if (paths.map.exists()) {
        try {
            MapParser parser;
            r = m_files.ReadFileInPieces(m_mapPath, MapSizeLimit,
                                         [&parser](const char* data, qint64 size) { parser.feed(data, size); });
            if (!r.ok())
                failWithReason(QStringLiteral("Cannot read the map \"%1\""), s.map, r.error);
            m_map = parser.finish();
        } catch (const MapFormatError& e) {
            throw Failure(QStringLiteral("The map \"%1\" cannot be used: %2").arg(pathText(s.map), e.description()));
        }
        if (m_map.length() != m_length)
            throw Failure(QStringLiteral("The map \"%1\" cannot be used: line %2: it describes %3 bytes, the "
                                         "source \"%4\" has %5")
                              .arg(pathText(s.map))
                              .arg(m_map.lastAreaLine())
                              .arg(m_map.length())
                              .arg(pathText(s.source))
                              .arg(m_length));
        if (!paths.destination.exists() && m_map.bytes(AreaStatus::Rescued) > 0)
            throw Failure(QStringLiteral("The map \"%1\" calls %2 bytes rescued, but the destination \"%3\" "
                                         "does not exist")
                              .arg(pathText(s.map))
                              .arg(m_map.bytes(AreaStatus::Rescued))
                              .arg(pathText(s.destination)));
    }
    return paths.map.exists();
}

void Rescue::openFiles()
{
    const RescueSettings& s = m_settings;
    IoResult r;
    if (s.direct) {
        r = m_files.OpenReadDirect(s.source);
        if (!r.ok()) {
            if (r.error == EINVAL || r.error == EOPNOTSUPP)
                failWithReason(QStringLiteral("The system refuses direct reads (O_DIRECT) of the source \"%1\""),
                               s.source, r.error);
            failWithReason(QStringLiteral("Cannot open the source \"%1\""), s.source, r.error);
        }
        m_sourceFile = JobFile(m_files, FileAccess::Handle(r.value));
        FileIdentity opened;
        r = m_files.Identify(m_sourceFile.handle(), opened);
        if (!r.ok())
            failWithReason(QStringLiteral("Cannot look up the source \"%1\""), s.source, r.error);
        if (!isSourceKind(opened.kind))
            throw Failure(QStringLiteral("The source \"%1\" is not a file or a block device").arg(pathText(s.source)));
    } else {
        m_sourceFile = openSource(m_files, s.source);
    }
    m_source = m_sourceFile.handle();
    // A map needs the source's length: a pseudo file that tells 0 and has
    // content would be "rescued" as nothing.
    if (m_length == 0 && sourceReadsOnAtZero(m_files, m_source, s.source))
        throw Failure(QStringLiteral("The source \"%1\" tells a size of 0 bytes but has content (a pseudo file, as "
                                     "in /proc): a rescue needs its length; copy it without a map")
                          .arg(pathText(s.source)));
    m_sourceOffset = 0;

    // Room for the largest request and, for direct reads, the sectors
    // around it that an unaligned request is widened to.
    m_bufferSize = MaxRequest + 2 * std::max<qint64>(m_directAlignLimit, 4096);
    void* memory = nullptr;
    if (posix_memalign(&memory, size_t(std::max<qint64>(m_directAlignLimit, 4096)), size_t(m_bufferSize)) != 0)
        throw Failure(QStringLiteral("Out of memory for the read buffer"));
    m_buffer.reset(static_cast<char*>(memory));

    // Created when missing, refused when it is no regular file, locked for
    // this job alone; then the source and it must be two files.
    Destination opened = copravo::openDestination(m_files, s.destination);
    m_destinationFile = std::move(opened.file);
    m_destination = m_destinationFile.handle();
    m_out.start(m_destination, opened.length);
    m_createdDestination = opened.created;
    checkNotSameFile(m_files, m_source, m_destination);
}

void Rescue::settleMap(bool haveMap)
{
    const RescueSettings& s = m_settings;
    // Bytes of unknown making are never taken as rescued: a mistyped map
    // name, another tool's output without its map, a pre-sized file.
    if (!haveMap && m_out.length() > 0 && !s.fromCopy)
        throw Failure(QStringLiteral("The destination \"%1\" exists, but its map \"%2\" does not: name the map "
                                     "that belongs to it, or, if it is a plain copy Copravo made, add --from-copy "
                                     "to build the map from its blank data")
                          .arg(pathText(s.destination), pathText(s.map)));

    if (!haveMap) {
        if (m_out.length() > 0) {
            // A plain copy's blank blocks are read again; what it copied stays.
            m_map = mapFromPlainCopyFile(m_files, s.destination, m_out.length(), m_length, m_sector, m_buffer.get(),
                                         m_bufferSize);
            m_host.showNotice(QStringLiteral("Building the map from %1: %2 bytes of blank data will be read again")
                                  .arg(pathText(s.destination))
                                  .arg(m_map.bytes(AreaStatus::NonTrimmed)));
        } else {
            m_map = RescueMap(m_length);
        }
        m_map.phase = MapPhase::Copying;
        m_map.pass = 1;
        m_map.currentPos = 0;
    } else {
        qint64 rescuedEnd = 0;
        for (const MapArea& a : m_map.areas())
            if (a.status == AreaStatus::Rescued)
                rescuedEnd = a.end();
        if (m_out.length() < rescuedEnd)
            throw Failure(QStringLiteral("The destination \"%1\" has %2 bytes, but the map \"%3\" calls bytes "
                                         "up to %4 rescued")
                              .arg(pathText(s.destination))
                              .arg(m_out.length())
                              .arg(pathText(s.map))
                              .arg(rescuedEnd));
    }
}

Rescue::Stage Rescue::resumeStage(const RescueMap& map)
{
    switch (map.phase) {
    case MapPhase::Copying:
        return map.pass <= 1 ? Stage::CopyFirst : map.pass == 2 ? Stage::CopyBack : Stage::CopyThird;
    case MapPhase::Trimming:
        return map.pass <= 1 ? Stage::TrimFirst : Stage::TrimLast;
    case MapPhase::Scraping:
        return Stage::Scrape;
    case MapPhase::Retrying:
        return Stage::Retry;
    default:
        // A finished rescue (or ddrescue's fill and generate modes): the
        // command asks for the whole rescue again, from its start.
        return Stage::CopyFirst;
    }
}

bool Rescue::stopping()
{
    if (!m_stopped && m_host.stopRequested())
        m_stopped = true;
    return m_stopped;
}

void Rescue::beginPass(MapPhase phase, int pass, bool backwards, qint64 from)
{
    // A stop before the pass's first read must resume it at its start, not
    // at where the pass before it ended.
    m_map.phase = phase;
    m_map.pass = pass;
    m_map.currentPos = from;
    m_progress.phase = phase;
    m_progress.pass = pass;
    m_progress.backwards = backwards;
    m_passStartTick = m_clock();
    m_passStartRemaining = -1;
    m_progress.map = &m_map;
    m_host.showProgress(m_progress);
}

void Rescue::runPass(bool hasWork, MapPhase phase, int pass, bool backwards, qint64 from,
                     const std::function<bool()>& body)
{
    // A pass with nothing to do leaves the map's phase and position alone.
    if (!hasWork)
        return;
    beginPass(phase, pass, backwards, from);
    // A stopped pass is saved by run(), once, with the position it reached.
    if (body())
        saveMap();
}

bool Rescue::readSectors(qint64 start, qint64 end, bool backwards, bool untilFailure, qint64& reached)
{
    // A sector that fails when read on its own is bad.
    qint64 from = start;
    qint64 to = end;
    while (from < to) {
        if (stopping()) {
            reached = backwards ? to : from;
            return false;
        }
        const qint64 s = backwards ? std::max(from, alignDown(to - 1, m_sector)) : from;
        const qint64 e = backwards ? to : std::min(to, alignDown(from, m_sector) + m_sector);
        const Read r = readAt(s, e - s);
        if (r.failed)
            mark(s + r.good, e - s - r.good, AreaStatus::BadSector);
        if (backwards)
            to = s;
        else
            from = e;
        afterRead(backwards ? to : from);
        if (r.failed && untilFailure)
            break;
    }
    reached = backwards ? to : from;
    return true;
}

// Good data first: clusters while the medium reads well; after a failed read
// the next ones are small (the damage may end soon), and when reads keep
// failing the cursor skips ahead, further each time, leaving the skipped
// bytes non-tried for the passes that come back to them.
void Rescue::copyForwards(int pass, qint64 from, bool skipping)
{
    runPass(m_map.bytes(AreaStatus::NonTried) > 0, MapPhase::Copying, pass, false, from, [&] {
        qint64 pos = from;
        qint64 request = m_cluster;
        int failures = 0;
        qint64 skip = 0;
        bool wrapped = false;
        for (;;) {
            const std::optional<MapArea> next = m_map.nextArea(AreaStatus::NonTried, pos);
            if (!next || (wrapped && next->pos >= from)) {
                // A pass that tries every byte and was resumed in the middle
                // comes round to what lies before its resume point.
                if (skipping || wrapped || from == 0)
                    break;
                wrapped = true;
                pos = 0;
                continue;
            }
            const MapArea area = *next;
            pos = std::max(pos, area.pos);
            if (stopping())
                return false;
            const qint64 end = std::min(area.end(), std::min(alignDown(pos, request) + request, pos + MaxRequest));
            const qint64 size = end - pos;
            const Read r = readAt(pos, size);
            if (!r.failed) {
                failures = 0;
                skip = 0;
                request = std::min(m_cluster, request * 2);
                pos = end;
                afterRead(pos);
                continue;
            }
            // A failure right behind good data is the first of its kind; one
            // after another failure means the damage goes on.
            failures = r.good > 0 ? 1 : failures + 1;
            if (skipping) {
                // Past the damage at once: a whole cluster clears a spot that
                // crosses into the next one without a second failed read there,
                // and damage that goes on is crossed with ever longer skips. The
                // reads stay whole aligned clusters, so that no cluster of the
                // damage is split into two reads that both fail.
                request = m_cluster;
                skip = failures == 1 ? m_cluster : std::min(skip * 2, m_maxSkip);
                pos = std::min(area.end(), std::max(end, alignDown(checkedAdd(end, skip), m_cluster)));
            } else {
                // Every cluster of what is left is tried once, as good data may
                // lie anywhere inside the damage; a failure costs one read.
                request = m_cluster;
                pos = end;
            }
            afterRead(pos);
        }
        return true;
    });
}

// Back over what the first pass skipped, from the far end of every skipped
// stretch that borders good data: the good data behind a damaged area comes
// in before the inside of the damage is tried. The first failure ends the
// way back; what is left lies inside the damage and waits for pass 3.
void Rescue::copyBackwards(int pass, qint64 from)
{
    runPass(m_map.bytes(AreaStatus::NonTried) > 0, MapPhase::Copying, pass, true, from, [&] {
        qint64 pos = from; // everything at and after it is done
        for (;;) {
            const std::optional<MapArea> previous = m_map.previousArea(AreaStatus::NonTried, pos);
            if (!previous)
                break;
            const MapArea area = *previous;
            pos = area.pos;
            const bool farEndGood = area.end() == m_length || m_map.statusAt(area.end()) == AreaStatus::Rescued;
            if (!farEndGood)
                continue;
            qint64 request = m_cluster;
            for (qint64 end = area.end(); end > area.pos;) {
                if (stopping())
                    return false;
                const qint64 start = std::max(area.pos, alignDown(end - 1, request));
                const Read r = readAt(start, end - start);
                afterRead(start);
                if (r.failed)
                    break;
                end = start;
                request = std::min(m_cluster, request * 2);
            }
        }
        return true;
    });
}

// The edges of every failed area that borders good data, sector by sector:
// from its far end back until a sector fails, then from its start on until
// one fails. An edge against other failed bytes is no edge of the damage and
// costs no read; one against bytes not yet tried waits for the last round.
// What lies between stays for scraping. The sector where a large read failed
// is read again on its own like any other: a weak sector often reads on the
// second try, and only a read of the sector alone calls it bad.
void Rescue::trim(bool last)
{
    runPass(m_map.bytes(AreaStatus::NonTrimmed) > 0, MapPhase::Trimming, last ? 2 : 1, false, 0, [&] {
        // What this pass adds goes after the sorted part and counts from the next.
        std::sort(m_stoppedAt.begin(), m_stoppedAt.end());
        const auto stoppedEnd = m_stoppedAt.size();
        qint64 pos = 0;
        for (;;) {
            const std::optional<MapArea> next = m_map.nextArea(AreaStatus::NonTrimmed, pos);
            if (!next)
                break;
            const MapArea area = *next;
            pos = area.end();
            const AreaStatus none = AreaStatus::Rescued; // the map's ends count as good data
            const AreaStatus before = area.pos > 0 ? m_map.statusAt(area.pos - 1) : none;
            const AreaStatus after = area.end() < m_length ? m_map.statusAt(area.end()) : none;
            qint64 end = area.end();
            qint64 start = area.pos;
            if (after == AreaStatus::Rescued && !readSectors(start, end, true, true, end))
                return false;
            const bool waiting = before == AreaStatus::NonTried || after == AreaStatus::NonTried;
            const qint64 behind = alignDown(start, m_sector) + m_sector; // the sector after the first
            if (before == AreaStatus::Rescued && end > behind && probesBehindEdges()
                && std::binary_search(m_stoppedAt.begin(), m_stoppedAt.begin() + qsizetype(stoppedEnd), start)) {
                if (stopping())
                    return false;
                readBehind(start, end);
                for (qint64 p = behind; p < end;) {
                    const std::optional<MapArea> left = m_map.nextArea(AreaStatus::NonTrimmed, p);
                    if (!left || left->pos >= end)
                        break;
                    p = std::min(left->end(), end);
                    if (last || !waiting)
                        mark(left->pos, p - left->pos, AreaStatus::NonScraped);
                }
                continue;
            }
            if (before == AreaStatus::Rescued && !readSectors(start, end, false, true, start))
                return false;
            if (end > start && (last || !waiting))
                mark(start, end - start, AreaStatus::NonScraped);
        }
        return true;
    });
}

// The read that found the failed area [start, end) failed at its first
// sector, after good data: on a medium that delivers what lies before its
// damage, the damage starts there, and that sector read again alone fails
// again for nothing. The sector after it is read instead: alone, until lone
// bad sectors are what this damage has shown (a sector is called bad only
// once a read of it alone failed), and then as one call to the area's end,
// which brings the good data up to the next bad sector for no failed read at
// all. The first sector is left unscraped: trimming does not read it again.
void Rescue::readBehind(qint64 start, qint64 end)
{
    const qint64 behind = alignDown(start, m_sector) + m_sector;
    const bool learned = m_loneSectors >= LoneSectorsToLearn && m_probesFailed * 4 <= m_probes;
    qint64 from = behind;
    if (!learned) {
        const qint64 e = std::min(behind + m_sector, end);
        const Read r = readAt(behind, e - behind);
        afterRead(e);
        if (r.failed)
            mark(behind + r.good, e - behind - r.good, AreaStatus::BadSector);
        else
            ++m_loneSectors;
        from = r.failed ? end : e;
    }
    if (from < end) {
        // One request at most: the buffer holds no more, and what lies past
        // it stays for scraping like the rest of the area's inside.
        const Read r = readAt(from, std::min(end - from, MaxRequest), true);
        afterRead(from);
        if (learned) {
            ++m_probes;
            m_probesFailed += r.failed;
        }
    }
    mark(start, behind - start, AreaStatus::NonScraped);
}

// Every remaining sector once.
void Rescue::scrape()
{
    runPass(m_map.bytes(AreaStatus::NonScraped) > 0, MapPhase::Scraping, 1, false, 0, [&] {
        qint64 pos = 0;
        for (;;) {
            const std::optional<MapArea> next = m_map.nextArea(AreaStatus::NonScraped, pos);
            if (!next)
                break;
            if (!readSectors(next->pos, next->end(), false, false, pos))
                return false;
        }
        return true;
    });
}

// The bad sectors once more, each on its own.
void Rescue::retry(int pass, qint64 from)
{
    runPass(m_map.nextArea(AreaStatus::BadSector, from).has_value(), MapPhase::Retrying, pass, false, from, [&] {
        // Each bad sector is read once in this pass (those before `from` were,
        // in the run that stopped there); one that fails again stays.
        for (qint64 next = from;;) {
            const std::optional<MapArea> found = m_map.nextArea(AreaStatus::BadSector, next);
            if (!found)
                break;
            next = found->end();
            qint64 reached = 0;
            if (!readSectors(std::max(found->pos, from), found->end(), false, false, reached))
                return false;
        }
        return true;
    });
}

void Rescue::finish()
{
    m_out.extendTo(m_length);
    m_map.phase = MapPhase::Finished;
    m_map.pass = 1;
}

IoResult Rescue::readSource(qint64 size, bool once, bool& cut)
{
    const GiveUpCheck giveUp = [this] { return m_host.stopRequested(); };
    auto call = [&](qint64 done) {
        return retryInterrupted([&] { return m_files.Read(m_source, m_buffer.get() + done, size - done); }, giveUp);
    };
    if (once)
        return call(0);
    if (m_progress.phase != MapPhase::Copying)
        return readBlock(m_files, m_source, m_buffer.get(), size, giveUp);
    qint64 done = 0;
    bool shortCount = false;
    for (;;) {
        const IoResult r = call(done);
        if (!r.ok()) {
            m_shortCountsBeforeDamage += shortCount;
            return {done, r.error};
        }
        if (r.value <= 0)
            return {done, 0};
        // The call after a short count delivered: short counts are how this
        // system reads, not where its damage starts.
        m_shortCountsOfTheSystem |= shortCount;
        done += r.value;
        if (done >= size)
            return {done, 0};
        if (!shortCount) {
            shortCount = true;
            // Now and then the call after it is made all the same, which
            // notices a system that begins to deliver short counts.
            if (shortCountsMeanDamage() && ++m_shortCountsTaken % ShortCountCheck != 0) {
                cut = true;
                return {done, 0};
            }
        }
    }
}

Rescue::Read Rescue::readAt(qint64 pos, qint64 size, bool once)
{
    Read result;
    qint64 from = pos;
    qint64 to = checkedAdd(pos, size);
    IoResult r;
    bool cut = false;
    m_out.readingAt(pos);
    for (;;) {
        if (m_settings.direct) {
            // Direct reads move whole sectors into an aligned buffer.
            from = alignDown(pos, m_directAlign);
            to = alignUp(checkedAdd(pos, size), m_directAlign);
        }
        if (m_sourceOffset != from) {
            r = m_files.SeekStart(m_source, from);
            if (!r.ok())
                failWithReason(QStringLiteral("Cannot place the source \"%1\""), m_settings.source, r.error);
        }
        r = readSource(to - from, once, cut);
        // After a failed read the system's offset is anybody's guess.
        m_sourceOffset = r.ok() ? from + r.value : -1;
        // A file's filesystem may want larger units than the rescue's
        // sectors: the unit grows until the system takes it, and every
        // later read keeps it.
        if (!(m_settings.direct && r.error == EINVAL && m_directAlign < m_directAlignLimit))
            break;
        m_directAlign *= 2;
    }
    if (r.error == EINTR && m_host.stopRequested()) {
        // A stop while the system kept interrupting the read: what came
        // is kept, the rest stays as the map says, and the job stops.
        m_stopped = true;
        r.error = 0;
        result.good = std::clamp<qint64>(r.value - (pos - from), 0, size);
        if (result.good > 0) {
            if (pos > from)
                std::memmove(m_buffer.get(), m_buffer.get() + (pos - from), size_t(result.good));
            store(pos, result.good);
        }
        return result;
    }
    ++m_progress.reads;
    if (!r.ok() && r.error == EINVAL && m_settings.direct)
        failWithReason(QStringLiteral("The system refuses direct reads (O_DIRECT) of the source \"%1\""),
                       m_settings.source, r.error);
    if (!r.ok() && !isMediaError(r.error))
        throw Failure(QStringLiteral("Cannot read the source \"%1\" at byte %2: %3")
                          .arg(pathText(m_settings.source))
                          .arg(from + r.value)
                          .arg(reasonText(r.error)));
    const qint64 offset = pos - from;
    result.good = std::clamp<qint64>(r.value - offset, 0, size);
    // An end of file before the length is no data either: the source shrank
    // or overstated its size. Those bytes are left as failed, not invented.
    result.failed = once ? !r.ok() : result.good < size;
    if (cut)
        ++m_failuresAfterData;
    if (!r.ok()) {
        ++m_progress.failedReads;
        // Whether this medium delivers what lies before its damage: then a
        // read fails at the damaged sector itself, after the good ones.
        if (m_progress.phase == MapPhase::Copying)
            ++(result.good > 0 ? m_failuresAfterData : m_failuresWhole);
    }
    if (result.good > 0) {
        if (offset > 0)
            std::memmove(m_buffer.get(), m_buffer.get() + offset, size_t(result.good));
        store(pos, result.good);
    }
    // Where this run's reads stopped at damage: the edges trimming may
    // read behind (readBehind).
    if ((result.failed && m_progress.phase == MapPhase::Copying) || (once && r.ok() && result.good < size))
        m_stoppedAt.push_back(pos + result.good);
    if (result.failed) {
        const qint64 failedPos = once ? pos : pos + result.good;
        const qint64 failedSize = once ? size : size - result.good;
        // A failed read in copying leaves its area to trimming; in the later
        // phases the sector is bad (the caller decides which).
        if (m_map.statusAt(failedPos) == AreaStatus::NonTried)
            mark(failedPos, failedSize, AreaStatus::NonTrimmed);
        m_out.blank(m_map, failedPos, failedSize);
    }
    return result;
}

void Rescue::store(qint64 pos, qint64 size)
{
    // Only bytes not yet rescued are written: a retry of a sector that was
    // rescued meanwhile (it cannot be, but a map from elsewhere may overlap
    // our requests) never rewrites it.
    const char* data = m_buffer.get();
    for (qint64 p = pos; p < pos + size;) {
        const MapArea a = m_map.areaAt(p);
        const qint64 e = std::min(a.end(), pos + size);
        if (a.status != AreaStatus::Rescued) {
            m_out.writeAt(p, data + (p - pos), e - p);
            m_rescuedThisRun += e - p;
        }
        p = e;
    }
    mark(pos, size, AreaStatus::Rescued);
    m_readBytes += size;
}

void Rescue::mark(qint64 pos, qint64 size, AreaStatus status) { m_map.set(pos, size, status); }

void Rescue::afterRead(qint64 pos)
{
    m_map.currentPos = pos;
    const qint64 now = m_clock();
    m_progress.map = &m_map;
    m_progress.position = pos;
    if (m_rateTick == 0 || now - m_rateTick >= 1000) {
        if (m_rateTick != 0 && now > m_rateTick)
            m_progress.rate = qint64(double(m_readBytes - m_rateBytes) * 1000.0 / double(now - m_rateTick));
        m_rateTick = now;
        m_rateBytes = m_readBytes;
    }
    // Time left: what this pass still has, at the pace it has kept.
    qint64 remaining = 0;
    switch (m_progress.phase) {
    case MapPhase::Copying:
        remaining = m_map.bytes(AreaStatus::NonTried);
        break;
    case MapPhase::Trimming:
        remaining = m_map.bytes(AreaStatus::NonTrimmed);
        break;
    case MapPhase::Scraping:
        remaining = m_map.bytes(AreaStatus::NonScraped);
        break;
    default:
        remaining = -1;
        break;
    }
    if (m_passStartRemaining < 0)
        m_passStartRemaining = remaining;
    const qint64 done = m_passStartRemaining - remaining;
    const qint64 spent = now - m_passStartTick;
    m_progress.remainingMs =
        remaining >= 0 && done > 0 && spent > 0 ? qint64(double(remaining) * double(spent) / double(done)) : -1;
    m_host.showProgress(m_progress);
    if (now - m_lastSave >= m_saveInterval)
        saveMap();
}

void Rescue::saveMap()
{
    const qint64 started = m_clock();
    m_saveFailed = true; // until the new map is in place
    // The destination first: the map may call bytes rescued only once they
    // are on the medium.
    IoResult r = m_files.Flush(m_destination);
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot flush the destination \"%1\" to its medium"), m_settings.destination,
                       r.error);
    const QStringList lines = m_map.headerLines(m_settings.commandLine, m_startTime);
    r = m_files.ReplaceFileFrom(m_mapPath, [this, &lines](const auto& sink) { m_map.writeText(lines, sink); });
    if (!r.ok() && r.error == EWOULDBLOCK)
        throw Failure(mapInUse());
    if (!r.ok())
        failWithReason(QStringLiteral("Cannot write the map \"%1\""), m_settings.map, r.error);
    m_lastSave = m_clock();
    // A map of a million areas takes a while to write and flush: saving it
    // every few seconds would cost more than the reads it protects.
    m_saveInterval = std::max(SaveIntervalMs, SaveCostShare * (m_lastSave - started));
    m_haveSaved = true;
    m_saveFailed = false;
}

// A destination this run created and never wrote, when not even the first
// map could be saved: no file is left behind that a later run would take
// for a copy of unknown making.
void Rescue::removeCreatedDestination()
{
    if (!m_createdDestination || m_out.length() != 0 || !m_destinationFile.isOpen())
        return;
    FileIdentity identity;
    if (!m_files.Identify(m_destination, identity).ok())
        return;
    m_out.forget();
    m_destinationFile.close();
    m_destination = FileAccess::NoHandle;
    m_files.RemoveFile(m_settings.destination, identity.device, identity.inode);
}

void Rescue::closeAll()
{
    m_out.forget(); // its filler writes through the destination's handle
    m_sourceFile.close();
    m_destinationFile.close();
    m_source = FileAccess::NoHandle;
    m_destination = FileAccess::NoHandle;
    if (m_holdingMap)
        m_files.ReleaseFile(m_mapPath);
    m_holdingMap = false;
}

QString Rescue::mapInUse() const
{
    return QStringLiteral("The map \"%1\" is in use by another copy").arg(pathText(m_settings.map));
}

} // namespace

RescueOutcome RescueFileData(RescueHost& host, const RescueSettings& settings, FileAccess& files, TickClock clock)
{
    Rescue rescue(host, settings, files, std::move(clock));
    return rescue.run();
}

} // namespace copravo

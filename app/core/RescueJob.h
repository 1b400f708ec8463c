#pragma once

// The map-driven rescue: the thorough pass after the window's plain copy.
//
// The source is read in the order that saves the most in the least time on
// a dying medium: first everything that reads well (64 KiB clusters, moving
// on past a failed read at once and skipping further and further while
// reads keep failing, then coming back to what was skipped from its far
// end), then the edges of every failed area sector by sector (trimming),
// then, when asked, every remaining sector once (scraping) and the bad
// sectors again (retries). What the damage has shown so far decides a few
// reads: once short counts have ended at damage, copying stops at one
// without the failed call behind it; and when nothing reads the inside of
// the damage later in the run, trimming reads behind the sector where a
// read failed instead of that sector again, which on lone bad sectors
// brings the good data between them. The map says what is known of every
// byte; it is kept in GNU ddrescue's mapfile format, so either tool
// continues the other's rescue.
//
// The destination holds the source's bytes where the map says rescued and
// 0xFF where nothing was ever written, as the window's blank data. A byte
// the map calls rescued is never written again, and no byte the destination
// held when the run began is replaced by blank data: after a kill or a power
// cut it may hold good bytes read after the map's last save. The map on disk never runs ahead of the
// destination: the destination is flushed before every map that is written.

#include "PlainCopyMap.h"
#include "RescueMap.h"

#include "FileAccess.h"
#include "clsCount.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace copravo {

inline constexpr qint64 RescueCluster = 65536;

struct RescueSettings {
    QByteArray source;
    QByteArray destination;
    QByteArray map;
    bool scrape = false;
    int retries = 0;
    qint64 sectorSize = 0; // 0: the device's logical sector size, 512 for a file
    bool direct = false;   // read the source with O_DIRECT
    // The destination is a plain copy Copravo made: build the first map from
    // it. Without it, an existing destination without its map is refused:
    // whatever made it, its bytes would be taken as rescued.
    bool fromCopy = false;
    QString commandLine; // written into the map's header
};

// A snapshot after a read, handed to the host, which throttles what it shows.
struct RescueProgress {
    const RescueMap* map = nullptr; // the current map
    MapPhase phase = MapPhase::Copying;
    int pass = 1;
    bool backwards = false;
    qint64 position = 0;
    qint64 rate = -1;        // bytes per second read lately; -1 before a measure
    qint64 remainingMs = -1; // estimate for the current pass; -1 unknown
    qint64 reads = 0;
    qint64 failedReads = 0;
};

class RescueHost {
public:
    virtual ~RescueHost() = default;
    // Tested before every read.
    virtual bool stopRequested() = 0;
    // A message for the person running it (standard error).
    virtual void showNotice(const QString& text) = 0;
    // After every read and at every pass's start; cheap, the host throttles.
    virtual void showProgress(const RescueProgress& progress) = 0;
};

enum class RescueResult {
    Complete,   // every byte rescued
    Incomplete, // all passes done, some bytes not rescued
    Stopped,    // a stop request ended it; the map is saved
    Failed,     // the failure text says why
};

struct RescueOutcome {
    RescueResult result = RescueResult::Failed;
    QString failure;
    // The map on disk, which is what the next run will know: after a failed
    // save, what was read since does not count.
    RescueMap map;
    qint64 rescuedThisRun = 0;
    qint64 totalTicks = 0;
    qint64 totalSpeed = 0; // rescued bytes per second of this run
    qint64 reads = 0;
    qint64 failedReads = 0;
};

// Runs the rescue; never throws.
RescueOutcome RescueFileData(RescueHost& host, const RescueSettings& settings, FileAccess& files = systemFileAccess(),
                             TickClock clock = monotonicTicks);

} // namespace copravo

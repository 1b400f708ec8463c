#pragma once

// The rescue's writes to its destination: the rescued bytes where the map
// says so, blank data (BlankByte) where nothing was ever written, and the
// destination extended with blank data up to whatever is written past its end.
//
// On a much damaged medium the blank data is most of what is written (260 MB
// of 256 MiB of scattered bad sectors), so where the file layer can write at
// an offset from a second thread, and once the run has owed a few MiB of
// blank data (fewer are cheaper to write in turn), it goes in there while the
// rescue reads on: the stretches its skips pass over and the bytes its failed
// reads leave, as far as it has come, and never ahead of it, so that a healthy
// medium's bytes are written once. The file still grows in order, with no
// hole: a rescued byte past the blank data waits until the blank data before
// it is in, and the blank data never goes over a byte written before it. A
// kill at any moment leaves what a run that wrote everything itself would.

#include "FileAccess.h"
#include "RescueMap.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace copravo {

class RescueDestination {
public:
    RescueDestination(FileAccess& files, const QByteArray& path) : m_files(files), m_path(path) {}
    ~RescueDestination() { stopFilling(); }
    RescueDestination(const RescueDestination&) = delete;
    RescueDestination& operator=(const RescueDestination&) = delete;

    // The destination as opened, `length` bytes long; what it holds now is
    // never replaced by blank data.
    void start(FileAccess::Handle handle, qint64 length);
    // From here on, blank data up to `end` (the source's length) may go in
    // from a thread of its own, where the file layer allows, once this run
    // has owed enough of it to make the thread worth its cost (see
    // readingAt); until then each write puts in what lies before it.
    void allowFilling(qint64 end);
    // The rescue reads at `pos` next: the blank data before it may go in
    // while the read waits for the medium. Also where the filler starts:
    // between two reads nothing is being written.
    void readingAt(qint64 pos);
    // Before the handle is closed elsewhere: nothing is written any more.
    void forget();

    void writeAt(qint64 pos, const char* data, qint64 size);
    // Blank data over the bytes of [pos, pos + size) that neither the map
    // calls rescued nor the destination held or got from this run.
    void blank(const RescueMap& map, qint64 pos, qint64 size);
    void extendTo(qint64 end);

    FileAccess::Handle handle() const { return m_handle; }
    qint64 length() const { return m_filler.joinable() ? m_filled.load() : m_length; }

private:
    void startFiller();
    void blankWritten(qint64 size) { m_blankInTurn += size; }
    // The filler may go on to `end`.
    void advance(qint64 end);
    // How a write of [pos, end) goes on: below what is written, or as the
    // file's new end, with the filler idle or waiting for it.
    enum class Extend { No, Alone, WhileFillerWaits };
    // Blank data up to `pos` and nothing of the filler's in [pos, end).
    Extend awaitFill(qint64 pos, qint64 end);
    void fill();
    void stopFilling();
    [[noreturn]] void failWrite(qint64 pos, int error) const;

    FileAccess& m_files;
    const QByteArray& m_path;
    FileAccess::Handle m_handle = FileAccess::NoHandle;
    qint64 m_length = 0;      // what is written, or, while filling, what the filler will have written
    qint64 m_startLength = 0; // when this run opened it
    // Where the handle stands (-1 unknown): a sequential run needs no
    // seeks, which on a healthy medium cost a measurable part of the time.
    qint64 m_offset = -1;
    bool m_mayFill = false;
    qint64 m_blankInTurn = 0; // blank data this thread wrote itself

    // The filler writes blank data from m_filled on, in order, up to
    // m_target; everything before m_filled is written. The rescue's own
    // write at m_filled extends the file while the filler waits.
    std::thread m_filler;
    std::mutex m_fillLock;
    std::condition_variable m_fillMoved; // either side's progress
    std::atomic<qint64> m_filled{0};
    qint64 m_target = 0;
    qint64 m_fillEnd = 0;     // no blank data beyond, unless a write needs it (this thread's alone)
    qint64 m_fillingTo = -1;  // the end of the filler's write in hand; -1 none
    bool m_extending = false; // the rescue writes at m_filled
    std::atomic<bool> m_fillStop{false};
    int m_fillError = 0; // what stopped the filler short, at m_filled
};

} // namespace copravo

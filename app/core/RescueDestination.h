#pragma once

// The rescue's writes to its destination: the rescued bytes where the map
// says so, blank data (BlankByte) where nothing was ever written, and the
// destination extended with blank data up to whatever is written past its end.

#include "FileAccess.h"
#include "RescueMap.h"

#include <QByteArray>

namespace copravo {

class RescueDestination {
public:
    RescueDestination(FileAccess& files, const QByteArray& path) : m_files(files), m_path(path) {}

    // The destination as opened, `length` bytes long; what it holds now is
    // never replaced by blank data.
    void start(FileAccess::Handle handle, qint64 length);
    // Closed elsewhere: nothing is written any more.
    void forget() { m_handle = FileAccess::NoHandle; }

    void writeAt(qint64 pos, const char* data, qint64 size);
    // Blank data over the bytes of [pos, pos + size) that neither the map
    // calls rescued nor the destination held or got from this run.
    void blank(const RescueMap& map, qint64 pos, qint64 size);
    void extendTo(qint64 end);

    FileAccess::Handle handle() const { return m_handle; }
    qint64 length() const { return m_length; }

private:
    FileAccess& m_files;
    const QByteArray& m_path;
    FileAccess::Handle m_handle = FileAccess::NoHandle;
    qint64 m_length = 0;
    qint64 m_startLength = 0; // when this run opened it
    // Where the handle stands (-1 unknown): a sequential run needs no
    // seeks, which on a healthy medium cost a measurable part of the time.
    qint64 m_offset = -1;
};

} // namespace copravo

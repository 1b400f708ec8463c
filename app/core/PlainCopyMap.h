#pragma once

// The first map of a destination a plain copy made: every run of blank
// data (BlankByte) that holds a whole sector or reaches the destination's
// end (the plain copy's blank blocks, wherever they start) is non-trimmed,
// the rest rescued, anything past the destination's end non-tried.

#include "FileAccess.h"
#include "RescueMap.h"

#include <QByteArray>

namespace copravo {

RescueMap mapFromPlainCopy(const QByteArray& destination, qint64 sourceLength, qint64 sectorSize = 512);

// The same, read from the file `path` up to `copyLength` bytes through
// `buffer` (`bufferSize` bytes at least); a read error fails the job.
RescueMap mapFromPlainCopyFile(FileAccess& files, const QByteArray& path, qint64 copyLength, qint64 sourceLength,
                               qint64 sectorSize, char* buffer, qint64 bufferSize);

} // namespace copravo

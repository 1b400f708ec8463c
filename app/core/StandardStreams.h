#pragma once

// The program's own standard descriptors, from a file job's point of view.

#include <cstdint>

namespace copravo {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first thing in main(): a program started with `>&-` would otherwise get
// its first file as descriptor 1 and write its own messages into it. False
// when even /dev/null cannot be opened (the caller exits).
bool ensureStandardDescriptors();

// 1 or 2 when the file of (device, inode) is the program's standard output
// or error, 0 otherwise: writing a copy into it would mix the program's
// lines into the data.
int standardStreamOf(std::uint64_t device, std::uint64_t inode);

} // namespace copravo

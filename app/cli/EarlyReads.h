#pragma once

// The first reads of a rescue that starts afresh, made while the program's
// libraries are still loading, and handed to the rescue when it asks for
// them. Apart from Qt, and from the C++ library too, on purpose: copravo-cli's
// own executable reads the medium before it loads the rest of the program
// (launch.cpp), and each library it needs would delay that first read.

#include <cstdint>

namespace copravo::cli {

// What the job's side sees of those reads.
class EarlyReads {
public:
    // Whether the reads were made from this file.
    virtual bool madeFrom(std::uint64_t device, std::uint64_t inode) const = 0;
    // The next read made, when it was one of `size` bytes at `offset`: its
    // bytes into `buffer`, its count or error as the system gave them. Waits
    // while that read is with the medium. False when the next read made is
    // another one, or there is none: from then on every read is the caller's.
    virtual bool take(std::int64_t offset, std::int64_t size, char* buffer, std::int64_t& value, int& error) = 0;
    // No more reads; those made and not taken are dropped.
    virtual void stop() = 0;

protected:
    ~EarlyReads() = default; // owned by the executable, never deleted through this
};

// A rescue as its command line names it (pointers into argv), seen without
// the program's libraries.
struct EarlyRescue {
    const char* source = nullptr;
    const char* destination = nullptr;
    const char* map = nullptr;
};
// True, with the paths, only for a command line the full parser takes as a
// rescue whose first pass reads the source from its start in whole clusters
// (no --direct, no --from-copy).
bool scanRescueCommand(int argc, const char* const* argv, EarlyRescue& rescue);

} // namespace copravo::cli

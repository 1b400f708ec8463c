#pragma once

// copravo-cli's exit statuses, one list for the plain copy and the rescue:
// scripts test these numbers, so they never change meaning.

namespace copravo::cli {

enum class ExitStatus : int {
    Complete = 0,      // every byte copied or rescued
    Failure = 1,       // a usage error or a failed job
    Blanks = 2,        // done, with blank data or areas not rescued
    EndedAtDamage = 3, // --no-skip stopped in front of a damaged block
    Stopped = 4,       // Ctrl+C, SIGTERM or a hang-up
};

constexpr int exitCode(ExitStatus status) { return static_cast<int>(status); }

} // namespace copravo::cli

#pragma once

#include "EarlyReads.h"
#include "ExitStatus.h"
#include "RescueJob.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace copravo::cli {

struct RescueCliOptions {
    RescueSettings settings;
    bool quiet = false;
    QList<QByteArray> words;     // the command line, the program first: the command that continues
    EarlyReads* early = nullptr; // the source's first reads, made while the program loaded
};

// Runs the map-driven rescue with a progress line on standard output:
// Complete every byte rescued, Blanks some area not rescued, Stopped, or
// Failure.
ExitStatus runRescue(const RescueCliOptions& options, std::function<bool()> stopRequested);

} // namespace copravo::cli

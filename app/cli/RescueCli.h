#pragma once

#include "RescueJob.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace copravo {

struct RescueCliOptions {
    RescueSettings settings;
    bool quiet = false;
    QList<QByteArray> words; // the command line, the program first: the command that continues
};

// Runs the map-driven rescue with a progress line on standard output and
// returns the exit status: 0 every byte rescued, 2 some area not rescued,
// 4 stopped, 1 a failure.
int runRescue(const RescueCliOptions &options, std::function<bool()> stopRequested);

} // namespace copravo

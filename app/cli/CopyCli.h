#pragma once

#include "CliOptions.h"
#include "ExitStatus.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace copravo::cli {

// Runs the plain copy with its progress on standard output and its notes on
// standard error. `words` is the command line, the program first: the
// command that continues a stopped copy. `signalled` says a stop signal came.
ExitStatus runCopy(const Options& options, const QList<QByteArray>& words, std::function<bool()> signalled);

} // namespace copravo::cli

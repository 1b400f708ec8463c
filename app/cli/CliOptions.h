#pragma once

// copravo-cli's command line, parsed apart from running it so that every
// job of the command line reads the same options the same way, and tests
// can read a command line without starting a copy.

#include "RescueJob.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>

namespace copravo::cli {

enum class Command {
    Copy,
    Help,
    Version,
};

struct Options {
    Command command = Command::Copy;
    bool skip = true;    // bridge damaged blocks (--no-skip turns it off)
    bool quiet = false;  // nothing on standard output, no notes on standard error
    qint64 startKb = -1; // --start-kb; 0 or less continues an existing destination at its end
    // The paths (native bytes, as they came) for either job, and with --map
    // everything the rescue reads.
    RescueSettings settings;

    // A map set (not null) means the rescue, not the plain copy.
    bool rescue() const { return !settings.map.isNull(); }
};

struct ParsedCommandLine {
    Options options;
    // Empty when the command line is usable; otherwise what is wrong with
    // it, for "copravo-cli: <error>" above the usage text.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

// A number of kilobytes as a command line writes it, the same on every
// machine whatever its locale: digits with an optional sign and an optional
// fraction after a period; a fraction rounds to the nearest whole number, a
// tie to the even one. No blanks, group separators, commas, exponents or
// other bases. Empty when the text is none of that, or too large to be a
// byte position.
std::optional<qint64> parseKilobytes(std::string_view text);

extern const char usageText[];
extern const char helpText[];

} // namespace copravo::cli

#include "CliOptions.h"

#include <cstring>
#include <limits>

namespace copravo::cli {

const char usageText[] =
    "Usage: copravo-cli [--no-skip] [--start-kb N] [--quiet] SOURCE DESTINATION\n"
    "       copravo-cli -h | --help | --version\n";

const char helpText[] =
    "Copies SOURCE to DESTINATION in blocks of 8192 bytes, saving as much of a file\n"
    "on a damaged medium as can be read. An existing DESTINATION is taken as an\n"
    "earlier, partial copy and continued at its end; nothing is ever truncated.\n"
    "SOURCE is a file or a block device; SOURCE and DESTINATION must be two files.\n"
    "\n"
    "Options:\n"
    "  --no-skip      end the copy in front of the first damaged block instead of\n"
    "                 writing it as blank data (8192 bytes of 0xFF); running the\n"
    "                 same command again tries that block again\n"
    "  --start-kb N   with an existing DESTINATION, restart at kilobyte N of both\n"
    "                 files when DESTINATION is longer than that; 0 or less (the\n"
    "                 default, -1) continues at its end. N is written with a\n"
    "                 period for a fraction (1.5) on every machine\n"
    "  --quiet        print nothing on standard output and no notes on standard\n"
    "                 error (failures are always printed)\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n"
    "  --             every argument after it is a path\n"
    "\n"
    "Bytes that DESTINATION already holds are never replaced by blank data: a\n"
    "block that cannot be read now keeps what an earlier run saved there.\n"
    "\n"
    "SIGINT (Ctrl+C) or SIGTERM stops after the block in hand; running the same\n"
    "command again resumes. A second signal ends at once; every block written so\n"
    "far stays.\n"
    "\n"
    "Exit status (of this run; an earlier run may have bridged blocks too):\n"
    "  0  copied to the end of SOURCE, no damaged block (or nothing left to copy)\n"
    "  1  a failure (the reason follows \"System Error:\" on standard error) or a\n"
    "     usage error\n"
    "  2  copied to the end, damaged blocks met in this run\n"
    "  3  ended in front of a damaged block (--no-skip)\n"
    "  4  stopped by a signal\n";

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<qint64> parseKilobytes(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Whole kilobytes whose bytes still fit a position.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1024;
    qint64 whole = 0;
    const size_t digitsStart = i;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        whole = whole * 10 + (text[i] - '0');
        if (whole > limit)
            return std::nullopt;
    }
    if (i == digitsStart)
        return std::nullopt;

    // The fraction, compared with one half digit by digit: exact, unlike a
    // double, for any number of digits.
    enum { Below, Half, Above } fraction = Below;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t fractionStart = i;
        bool restNonZero = false;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (i > fractionStart && text[i] != '0')
                restNonZero = true;
        }
        if (i == fractionStart)
            return std::nullopt;
        const char first = text[fractionStart];
        if (first > '5' || (first == '5' && restNonZero))
            fraction = Above;
        else if (first == '5')
            fraction = Half;
    }
    if (i != text.size())
        return std::nullopt;

    if (fraction == Above || (fraction == Half && whole % 2 == 1))
        ++whole;
    if (whole > limit)
        return std::nullopt;
    return negative ? -whole : whole;
}

ParsedCommandLine parseCommandLine(int argc, const char *const *argv)
{
    ParsedCommandLine parsed;
    Options &o = parsed.options;
    const auto usage = [&](const QString &error) {
        parsed.error = error;
        return parsed;
    };
    const auto startKb = [&](const char *value) {
        const std::optional<qint64> kb = parseKilobytes(value);
        if (!kb)
            return false;
        o.startKb = *kb;
        return true;
    };
    const auto badStart = [&](const char *value) {
        return usage(QStringLiteral("--start-kb needs a number of kilobytes such as 8 or 1.5, not \"%1\"")
                         .arg(QString::fromLocal8Bit(value)));
    };

    int paths = 0;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // A lone "-" is a file of that name; "--" ends the options.
        if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                optionsDone = true;
            } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                o.command = Command::Help;
                return parsed;
            } else if (std::strcmp(arg, "--version") == 0) {
                o.command = Command::Version;
                return parsed;
            } else if (std::strcmp(arg, "--no-skip") == 0) {
                o.skip = false;
            } else if (std::strcmp(arg, "--quiet") == 0) {
                o.quiet = true;
            } else if (std::strcmp(arg, "--start-kb") == 0) {
                if (i + 1 >= argc)
                    return usage(QStringLiteral("--start-kb needs a number of kilobytes"));
                ++i;
                if (!startKb(argv[i]))
                    return badStart(argv[i]);
            } else if (std::strncmp(arg, "--start-kb=", 11) == 0) {
                if (!startKb(arg + 11))
                    return badStart(arg + 11);
            } else {
                return usage(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(arg)));
            }
            continue;
        }
        if (paths == 2)
            return usage(QStringLiteral("too many arguments"));
        // Paths stay the bytes they came as: a name that is not valid in the
        // locale's encoding must still open.
        (paths++ == 0 ? o.source : o.destination) = QByteArray(arg);
    }
    if (paths != 2)
        return usage(QStringLiteral("SOURCE and DESTINATION are needed"));
    return parsed;
}

} // namespace copravo::cli

/*
 * Turns the words of a command line into an Options, or into the text of the first thing found
 * wrong. parseCommandLine leaves the splitting of argv to walkCommandLine, looks each option up in
 * optionRules by name, and lets the rule's function write its value into the Options. What depends
 * on the whole line, such as options of two modes together or the number of paths, is judged after
 * the walk, because options and paths may come in mixed order. The walk stops at the first error,
 * and also at a request for help or the version.
 */
#include "CliOptions.h"
#include "OptionWords.h"

#include <QStringList>

#include <limits>
#include <string_view>

namespace copravo::cli {

// Plain text, tied to the option table by nothing: the static_assert below checks that an option
// has a rule, not that it is named here or in helpText.
const char usageText[] = "Usage: copravo-cli [--no-skip] [--start-kb N] [--quiet] SOURCE DESTINATION\n"
                         "       copravo-cli --map MAPFILE [--from-copy] [--scrape] [--retries N]\n"
                         "                   [--sector-size N] [--direct] [--quiet] SOURCE DESTINATION\n"
                         "       copravo-cli -h | --help | --version\n";

// Limits are spelled out in this text, such as 65536 for --sector-size, so a change of the range
// in OptionWords.h has to be made here as well.
const char helpText[] = "Copies SOURCE to DESTINATION in blocks of 8192 bytes, saving as much of a file\n"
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
                        "Rescue driven by a map, the thorough pass after a plain copy:\n"
                        "  --map MAPFILE  keep the state of the rescue in MAPFILE, in GNU ddrescue's\n"
                        "                 mapfile format (created when missing, replaced atomically\n"
                        "                 as the rescue goes on). Good data is read first, then the\n"
                        "                 edges of every damaged area sector by sector; a byte the\n"
                        "                 map does not call rescued keeps what DESTINATION held, or\n"
                        "                 is 0xFF where it held nothing. Running the same command\n"
                        "                 again continues where it stopped. An existing DESTINATION\n"
                        "                 without its MAPFILE is refused: its bytes would be taken\n"
                        "                 as rescued whatever made them\n"
                        "  --from-copy    DESTINATION is a plain copy copravo-cli or Copravo made:\n"
                        "                 build the missing MAPFILE from it, so that only its blank\n"
                        "                 data (every sector of 0xFF) is read again\n"
                        "  --scrape       also read every remaining sector of the damaged areas once\n"
                        "  --retries N    then read the bad sectors again, up to N more passes\n"
                        "  --sector-size N  bytes per sector, a power of two up to 65536 (default:\n"
                        "                 the device's logical sector size, 512 for a file)\n"
                        "  --direct       read SOURCE with O_DIRECT, so that the kernel's read-ahead\n"
                        "                 does not hammer the area around a failing sector\n"
                        "  (--no-skip and --start-kb belong to the plain copy and are refused with --map)\n"
                        "\n"
                        "Bytes that DESTINATION already holds are never replaced by blank data: a\n"
                        "block that cannot be read now keeps what an earlier run saved there (with\n"
                        "--map too, where 0xFF fills only what was never written).\n"
                        "\n"
                        "SIGINT (Ctrl+C), SIGTERM or SIGHUP (a closed terminal) stops after the block\n"
                        "in hand and says so on standard error, with the command that resumes (the\n"
                        "same one). A second signal ends at once; every block written so far stays.\n"
                        "\n"
                        "Exit status (of this run; an earlier run may have bridged blocks too):\n"
                        "  0  copied to the end of SOURCE, no damaged block (or nothing left to copy)\n"
                        "  1  a failure (the reason follows \"System Error:\" on standard error) or a\n"
                        "     usage error\n"
                        "  2  copied to the end, damaged blocks met in this run\n"
                        "  3  ended in front of a damaged block (--no-skip)\n"
                        "  4  stopped by a signal\n"
                        "With --map: 0 every byte rescued, 2 some area not rescued, 4 stopped by a\n"
                        "signal (the map is saved first), 1 a failure or usage error.\n";

namespace {

// Takes ASCII digits alone, whatever the locale, and a negative char is simply no digit, where
// std::isdigit would have undefined behaviour.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Reads sign, whole digits and fraction in one pass with i, and refuses the text when i does not
// end up at its end. The sign is put on last, so rounding works on the magnitude and is the same
// on both sides of zero: "1.5" gives 2, "-1.5" gives -2, and "2.5" gives 2.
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
        // Tested after each digit, so whole is at most limit, 9007199254740991, before the next
        // multiplication; ten times that plus nine still fits 64 bits, and a text of any length
        // cannot overflow.
        if (whole > limit)
            return std::nullopt;
    }
    // An empty text, a sign alone and ".5" end here: at least one digit must stand before the
    // period.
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
            // The first digit is judged on its own below; the others matter only for telling
            // exactly one half from more. "1.50" stays Half, while "1.5001" has a non-zero rest
            // and becomes Above.
            if (i > fractionStart && text[i] != '0')
                restNonZero = true;
        }
        // A period needs a digit after it, so "8." is refused; this also keeps the read of
        // text[fractionStart] inside the text.
        if (i == fractionStart)
            return std::nullopt;
        const char first = text[fractionStart];
        if (first > '5' || (first == '5' && restNonZero))
            fraction = Above;
        else if (first == '5')
            fraction = Half;
    }
    // Whatever stopped the digits is still there: "1,5" stops at the comma, "1e3" at the e and
    // "0x10" at the x.
    if (i != text.size())
        return std::nullopt;

    // A tie moves only an odd number up: 1.5 becomes 2, 2.5 stays 2, and 0.5 becomes 0.
    if (fraction == Above || (fraction == Half && whole % 2 == 1))
        ++whole;
    // Rounding up can step over the limit that the loop kept: 9007199254740991.5 is a tie on an
    // odd number and would become 9007199254740992.
    if (whole > limit)
        return std::nullopt;
    return negative ? -whole : whole;
}

namespace {

// A value is an error text or nothing: what the option did with its value.
using Apply = std::optional<QString> (*)(Options&, const OptionWord&, const char* value, bool attached);

// What an option of optionWords does.
struct OptionRule {
    // Matched by its text with OptionWord::name, so both tables must spell it alike.
    const char* name;
    // Null for flags, where it is never read. An option that takes a value must have a text here,
    // because a null one would become an empty error, which ok() takes for success.
    const char* missing; // the error when the value is not there
    // For a flag the value passed is null; for an option with takesValue the walk guarantees one,
    // though it may be an empty string.
    Apply apply;
};

// A whole number in [min, max] for an option.
std::optional<QString> wholeNumber(const OptionWord& word, const char* text, qint64& value)
{
    bool ok = false;
    value = QByteArray(text).toLongLong(&ok, 10);
    // The test of the first character refuses a sign, which toLongLong would accept, as in "+5";
    // an empty text fails too. The user's text is put into the message last, so that a "%1" typed
    // by the user is not taken for a place to fill.
    if (!ok || !isDigit(text[0]) || value < word.min || value > word.max)
        return QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
            .arg(QLatin1String(word.name))
            .arg(word.min)
            .arg(word.max)
            .arg(QString::fromLocal8Bit(text));
    return std::nullopt;
}

// The functions capture nothing and so become plain pointers, which lets the table be constexpr,
// as the static_assert below needs. Lookup is by name, so the order of the entries is free.
constexpr OptionRule optionRules[] = {
    {"--help", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         // Anything but Copy here makes parseCommandLine end the walk, so of --help and --version
         // the first one on the line counts.
         o.command = Command::Help;
         return std::nullopt;
     }},
    {"--version", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         o.command = Command::Version;
         return std::nullopt;
     }},
    {"--quiet", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         o.quiet = true;
         return std::nullopt;
     }},
    {"--no-skip", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         o.skip = false;
         return std::nullopt;
     }},
    {"--start-kb", "--start-kb needs a number of kilobytes",
     [](Options& o, const OptionWord&, const char* value, bool) -> std::optional<QString> {
         // The table gives this option no range (its max is 0), so parseKilobytes alone decides
         // what is valid; negative numbers pass.
         const std::optional<qint64> kb = parseKilobytes(value);
         if (!kb)
             return QStringLiteral("--start-kb needs a number of kilobytes such as 8 or 1.5, not \"%1\"")
                 .arg(QString::fromLocal8Bit(value));
         o.startKb = *kb;
         return std::nullopt;
     }},
    {"--map", "--map needs a map file",
     [](Options& o, const OptionWord&, const char* value, bool attached) -> std::optional<QString> {
         // Both "--map=" and an empty next word come here. They must be refused, because a
         // QByteArray made from "" is empty but not null, and rescue() would then be true without
         // a file name.
         if (!*value)
             return QStringLiteral("--map needs a map file");
         // "--map --scrape SRC DST": the map's name was forgotten, and the
         // option would become a file of that name.
         if (!attached && value[0] == '-' && value[1] != '\0')
             return QStringLiteral("--map needs a map file, not the option \"%1\" (write --map=%1 "
                                   "for a file of that name)")
                 .arg(QString::fromLocal8Bit(value));
         // From here on rescue() is true. A lone "-" also gets this far, as the name of a file.
         o.settings.map = QByteArray(value);
         return std::nullopt;
     }},
    {"--scrape", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         o.settings.scrape = true;
         return std::nullopt;
     }},
    {"--from-copy", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         o.settings.fromCopy = true;
         return std::nullopt;
     }},
    {"--direct", nullptr,
     [](Options& o, const OptionWord&, const char*, bool) -> std::optional<QString> {
         o.settings.direct = true;
         return std::nullopt;
     }},
    {"--retries", "--retries needs a number",
     [](Options& o, const OptionWord& word, const char* value, bool) -> std::optional<QString> {
         // A local number, so that a refused value never reaches the settings.
         qint64 n = 0;
         if (auto error = wholeNumber(word, value, n))
             return error;
         // The cast loses nothing: the range in the table ends at 1000000.
         o.settings.retries = int(n);
         return std::nullopt;
     }},
    {"--sector-size", "--sector-size needs a number",
     [](Options& o, const OptionWord& word, const char* value, bool) -> std::optional<QString> {
         qint64 n = 0;
         if (auto error = wholeNumber(word, value, n))
             return error;
         // A power of two has a single bit set, which n - 1 clears: 512 & 511 is 0, but 768 & 767
         // is 512. Zero would pass this test too; the table's minimum of 1 has already kept it
         // out.
         if (word.powerOfTwo && (n & (n - 1)) != 0)
             return QStringLiteral("--sector-size must be a power of two, not %1").arg(n);
         o.settings.sectorSize = n;
         return std::nullopt;
     }},
};

// Compares the characters, not the pointers, and is constexpr so that the check below can run
// while compiling. Null means that no rule has this name.
constexpr const OptionRule* findRule(const char* name)
{
    for (const OptionRule& rule : optionRules)
        if (std::string_view(rule.name) == name)
            return &rule;
    return nullptr;
}

// Looks in one direction only: a rule whose name is missing from optionWords is not noticed and is
// simply never reached.
constexpr bool everyWordHasARule()
{
    for (const OptionWord& word : optionWords)
        if (!findRule(word.name))
            return false;
    return true;
}
static_assert(everyWordHasARule(), "an option in OptionWords.h without a rule here");

// Needs no test for null as long as the word comes from optionWords, which the assertion above has
// checked entry by entry.
const OptionRule& ruleOf(const OptionWord& word) { return *findRule(word.name); }

} // namespace

// When the result carries an error, its options hold only what was read up to that point, so
// callers have to ask ok() before using them.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
{
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    // Every error leaves through here. The text must not be empty, since an empty error means a
    // usable command line.
    const auto usage = [&](const QString& error) {
        parsed.error = error;
        return parsed;
    };

    // Only remembered during the walk, because --map may still follow; the names are string
    // literals and outlive the words they came from.
    const char* plainOnly = nullptr;  // the last option of the plain copy alone
    const char* rescueOnly = nullptr; // the last option of the map-driven rescue alone
    int paths = 0;
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // Joined without quoting, so a path with a blank in it looks like two words: this is a record
    // of the line, not a command to run again.
    o.settings.commandLine = words.join(QLatin1Char(' '));
    // Set by both callbacks below, because the walk reports only that it was stopped, not why.
    std::optional<QString> error;
    const CommandLineEnd end = walkCommandLine(
        argc, argv,
        [&](const OptionWord& word, const char* value, bool attached) {
            const OptionRule& rule = ruleOf(word);
            error = rule.apply(o, word, value, attached);
            // Help and version are the whole run, whatever follows.
            if (error || o.command != Command::Copy)
                return false;
            // Reached only by an option that was accepted. With several of one mode, the last one
            // is named in the error.
            if (word.mode == OptionMode::PlainOnly)
                plainOnly = rule.name;
            else if (word.mode == OptionMode::RescueOnly)
                rescueOnly = rule.name;
            return true;
        },
        [&](const char* arg) {
            // A third path stops the walk at once, so paths never goes above 2.
            if (paths == 2) {
                error = QStringLiteral("too many arguments");
                return false;
            }
            // Paths stay the bytes they came as: a name that is not valid in
            // the locale's encoding must still open.
            (paths++ == 0 ? o.settings.source : o.settings.destination) = QByteArray(arg);
            return true;
        });
    switch (end.how) {
    case CommandLineEnd::UnknownOption:
        // The word is shown whole. A flag with a value, such as "--quiet=1", also ends here, since
        // findOptionWord accepts "=" only for options that take one.
        return usage(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(end.arg)));
    case CommandLineEnd::MissingValue:
        return usage(QString::fromLatin1(ruleOf(*end.option).missing));
    case CommandLineEnd::Stopped:
        // Without an error the stop was for help or the version, and returning now skips the
        // checks below, so "--help" needs no paths.
        return error ? usage(*error) : parsed;
    case CommandLineEnd::Done:
        break;
    }
    // For example, "--scrape SRC DST" gives "--scrape needs --map".
    if (!o.rescue() && rescueOnly)
        return usage(QStringLiteral("%1 needs --map").arg(QLatin1String(rescueOnly)));
    if (o.rescue() && plainOnly)
        return usage(QStringLiteral("%1 cannot be used with --map").arg(QLatin1String(plainOnly)));
    // Can only mean too few here. Coming last, it lets a clash of options be reported before a
    // missing path.
    if (paths != 2)
        return usage(QStringLiteral("SOURCE and DESTINATION are needed"));
    return parsed;
}

} // namespace copravo::cli

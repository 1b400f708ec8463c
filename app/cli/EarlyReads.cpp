/*
 * Decides from argv alone, without Qt, whether a command line is a rescue whose first reads can be
 * made ahead. scanRescueCommand uses the same walk and option table as the full parser, and turns
 * down each option that ends, redirects or invalidates such a rescue. It reports no reason, only
 * false.
 */
#include "EarlyReads.h"
#include "OptionWords.h"

#include <cstring>

namespace copravo::cli {

namespace {

// Help and version end the run; --from-copy and --direct read otherwise
// than the first pass from byte 0; the plain copy's options are no rescue.
bool keepsEarlyReads(const OptionWord& w)
{
    if (w.mode == OptionMode::PlainOnly)
        return false;
    static const char* const others[] = {"--help", "--version", "--from-copy", "--direct"};
    for (const char* name : others)
        if (std::strcmp(w.name, name) == 0)
            return false;
    return true;
}

bool number(const OptionWord& w, const char* text)
{
    if (!*text)
        return false;
    long long n = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        n = n * 10 + (*text - '0');
        // Tested after each digit, so n is at most max before the next multiplication and cannot
        // overflow.
        if (n > w.max)
            return false;
    }
    return n >= w.min && (!w.powerOfTwo || (n & (n - 1)) == 0);
}

} // namespace

bool scanRescueCommand(int argc, const char* const* argv, EarlyRescue& rescue)
{
    // Filled apart from the caller's rescue, which stays untouched unless the whole line passes.
    EarlyRescue r;
    bool haveMap = false;
    int paths = 0;
    const CommandLineEnd end = walkCommandLine(
        argc, argv,
        [&](const OptionWord& w, const char* value, bool attached) {
            // In the table only options that take a value have a max above 0, so number never gets
            // null.
            if (!keepsEarlyReads(w) || (w.max > 0 && !number(w, value)))
                return false;
            if (std::strcmp(w.name, "--map") == 0) {
                if (!*value || (!attached && value[0] == '-' && value[1] != '\0'))
                    return false;
                r.map = value;
                haveMap = true;
            }
            return true;
        },
        [&](const char* arg) {
            if (paths == 2)
                return false;
            (paths++ == 0 ? r.source : r.destination) = arg;
            return true;
        });
    if (end.how != CommandLineEnd::Done || !haveMap || paths != 2)
        return false;
    rescue = r;
    return true;
}

} // namespace copravo::cli

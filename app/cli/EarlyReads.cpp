#include "EarlyReads.h"

#include <cstring>

namespace copravo::cli {

namespace {

struct Word {
    const char* name;
    bool takesValue;
    bool rescueAllowed; // false: help, version, or the plain copy's own
    long long min = 0;  // a whole number from min to max, when max > 0
    long long max = 0;
    bool powerOfTwo = false;
};

// The options of parseCommandLine as far as the shape of the line goes;
// tests/cli holds the two to the same reading of every line.
const Word words[] = {
    {"--help", false, false},
    {"-h", false, false},
    {"--version", false, false},
    {"--no-skip", false, false},
    {"--start-kb", true, false},
    {"--quiet", false, true},
    {"--map", true, true},
    {"--scrape", false, true},
    {"--retries", true, true, 0, 1000000},
    {"--sector-size", true, true, 1, 65536, true},
    {"--from-copy", false, false},
    {"--direct", false, false},
};

const Word* find(const char* arg, const char** attached)
{
    *attached = nullptr;
    for (const Word& w : words) {
        const size_t n = std::strlen(w.name);
        if (std::strncmp(arg, w.name, n) != 0)
            continue;
        if (arg[n] == '\0')
            return &w;
        if (arg[n] == '=' && w.takesValue && w.name[1] == '-') {
            *attached = arg + n + 1;
            return &w;
        }
    }
    return nullptr;
}

bool number(const Word& w, const char* text)
{
    if (!*text)
        return false;
    long long n = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        n = n * 10 + (*text - '0');
        if (n > w.max)
            return false;
    }
    return n >= w.min && (!w.powerOfTwo || (n & (n - 1)) == 0);
}

} // namespace

bool scanRescueCommand(int argc, const char* const* argv, EarlyRescue& rescue)
{
    EarlyRescue r;
    bool haveMap = false;
    int paths = 0;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                optionsDone = true;
                continue;
            }
            const char* attached = nullptr;
            const Word* w = find(arg, &attached);
            if (!w || !w->rescueAllowed)
                return false;
            const char* value = attached;
            if (w->takesValue && !value) {
                if (i + 1 >= argc)
                    return false;
                value = argv[++i];
            }
            if (w->max > 0 && !number(*w, value))
                return false;
            if (std::strcmp(w->name, "--map") == 0) {
                if (!*value || (!attached && value[0] == '-' && value[1] != '\0'))
                    return false;
                r.map = value;
                haveMap = true;
            }
            continue;
        }
        if (paths == 2)
            return false;
        (paths++ == 0 ? r.source : r.destination) = arg;
    }
    if (!haveMap || paths != 2)
        return false;
    rescue = r;
    return true;
}

} // namespace copravo::cli

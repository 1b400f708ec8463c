#pragma once

// copravo-cli's options as words on a command line: which there are, which
// take a value, which mode they belong to and the range of a number. Free of
// Qt, so that the executable reads a line with the same table the program's
// parser uses (CliOptions.cpp adds what each option does).

#include <cstring>

namespace copravo::cli {

enum class OptionMode {
    Any,
    PlainOnly,  // the plain copy's alone
    RescueOnly, // the map-driven rescue's alone
};

struct OptionWord {
    const char* name;
    const char* alias; // a short form, or null
    bool takesValue;   // --name VALUE or --name=VALUE; a flag is its name alone
    OptionMode mode;
    long long min = 0; // a whole number from min to max, when max > 0
    long long max = 0;
    bool powerOfTwo = false;
};

inline constexpr OptionWord optionWords[] = {
    {"--help", "-h", false, OptionMode::Any},
    {"--version", nullptr, false, OptionMode::Any},
    {"--quiet", nullptr, false, OptionMode::Any},
    {"--no-skip", nullptr, false, OptionMode::PlainOnly},
    {"--start-kb", nullptr, true, OptionMode::PlainOnly},
    {"--map", nullptr, true, OptionMode::Any},
    {"--scrape", nullptr, false, OptionMode::RescueOnly},
    {"--from-copy", nullptr, false, OptionMode::RescueOnly},
    {"--direct", nullptr, false, OptionMode::RescueOnly},
    {"--retries", nullptr, true, OptionMode::RescueOnly, 0, 1000000},
    {"--sector-size", nullptr, true, OptionMode::RescueOnly, 1, 65536, true},
};

// The option `arg` names and where its attached value starts
// ("--name=VALUE"), or null.
inline const OptionWord* findOptionWord(const char* arg, const char** attached)
{
    *attached = nullptr;
    for (const OptionWord& w : optionWords) {
        if (w.alias && std::strcmp(arg, w.alias) == 0)
            return &w;
        const size_t n = std::strlen(w.name);
        if (std::strncmp(arg, w.name, n) != 0)
            continue;
        if (arg[n] == '\0')
            return &w;
        if (arg[n] == '=' && w.takesValue) {
            *attached = arg + n + 1;
            return &w;
        }
    }
    return nullptr;
}

} // namespace copravo::cli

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

// Where a walk over a command line ended, and on which word.
struct CommandLineEnd {
    enum { Done, Stopped, UnknownOption, MissingValue } how = Done;
    const char* arg = nullptr;          // the word it ended on
    const OptionWord* option = nullptr; // its option, if known
};

// A command line's words in turn, as copravo-cli reads them: a lone "-" is
// a file of that name, "--" ends the options, and an option's value is the
// next word or attached to it ("--name=VALUE"). `option(word, value,
// attached)` and `path(arg)` return false to stop the walk there.
template <typename Option, typename Path>
CommandLineEnd walkCommandLine(int argc, const char* const* argv, Option option, Path path)
{
    CommandLineEnd end;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        end.arg = arg;
        if (optionsDone || arg[0] != '-' || arg[1] == '\0') {
            if (!path(arg)) {
                end.how = CommandLineEnd::Stopped;
                return end;
            }
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsDone = true;
            continue;
        }
        const char* attached = nullptr;
        end.option = findOptionWord(arg, &attached);
        if (!end.option) {
            end.how = CommandLineEnd::UnknownOption;
            return end;
        }
        const char* value = attached;
        if (end.option->takesValue && !value) {
            if (i + 1 >= argc) {
                end.how = CommandLineEnd::MissingValue;
                return end;
            }
            value = argv[++i];
        }
        if (!option(*end.option, value, attached != nullptr)) {
            end.how = CommandLineEnd::Stopped;
            return end;
        }
        end.option = nullptr;
    }
    end.how = CommandLineEnd::Done;
    return end;
}

} // namespace copravo::cli

// Drives a fuzz target without libFuzzer (a g++ build): replays the seed files, then a bounded
// number of seeded random mutations of them, so that every build runs the same checks.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Feeds a fuzz target's entry point first with each seed read from the files and folders on the
// command line, then with edited copies of randomly picked seeds. main gathers the seeds, mutate
// edits a copy and run hands the bytes over. One generator with a fixed start value drives both
// the picks and the edits, so the sequence depends on the seeds and their order, and only the time
// limit changes how far it gets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const QByteArray& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

// Pieces of both formats fuzzed here, the settings file and the map.
const char* const kTokens[] = {"[",
                               "]",
                               "=",
                               "\n",
                               "\r",
                               "\r\n",
                               "\"",
                               "'",
                               ";",
                               "#",
                               " ",
                               "\t",
                               "\0",
                               "\xEF\xBB\xBF",
                               "[Copy]",
                               "From",
                               "To",
                               "\xc3",
                               "\xff",
                               "0x",
                               "0",
                               "7",
                               "0x7FFFFFFFFFFFFFFF",
                               "9223372036854775807",
                               "-1",
                               "+",
                               "-",
                               "*",
                               "/",
                               "?",
                               "F",
                               "G",
                               "  0x00000200  ",
                               "\n0x0 0x0 ?"};

// Applies one to eight edits, each to the result of the one before; s is taken by value, so the
// seed stays unchanged for later picks.
QByteArray mutate(QByteArray s, std::mt19937& rng)
{
    std::uniform_int_distribution<int> op(0, 4);
    const int steps = 1 + int(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        // The position may equal the size, so that an insertion can also append.
        const qsizetype at = s.isEmpty() ? 0 : qsizetype(rng() % size_t(s.size() + 1));
        switch (op(rng)) {
        case 0: // flip a byte
            // The position can be one past the last byte, and the remainder wraps it: with 5
            // bytes, 5 % 5 is 0.
            if (!s.isEmpty())
                s[at % s.size()] = char(rng());
            break;
        case 1: { // insert a token of the format
            const char* t = kTokens[rng() % (sizeof kTokens / sizeof *kTokens)];
            // strlen gives 0 for the NUL token, so its length is set to 1 and a real zero byte
            // goes in.
            s.insert(at, QByteArray(t, *t ? qsizetype(strlen(t)) : 1));
            break;
        }
        case 2: // cut a piece
            s.remove(at, qsizetype(rng() % 16));
            break;
        case 3: // duplicate a piece
            // mid stops at the end of the text. With "abcd", position 1 and length 2, "bc" goes in
            // at 1 and gives "abcbcd".
            s.insert(at, s.mid(at, qsizetype(rng() % 32)));
            break;
        default: // random bytes
            for (int n = int(rng() % 8); n > 0; --n)
                s.insert(at, char(rng()));
            break;
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<QByteArray> seeds;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo arg(QString::fromLocal8Bit(argv[i]));
        const QFileInfoList files =
            arg.isDir() ? QDir(arg.filePath()).entryInfoList(QDir::Files, QDir::Name) : QFileInfoList{arg};
        for (const QFileInfo& f : files) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                seeds.push_back(file.readAll());
        }
    }
    // There must be at least one entry, or the remainder by seeds.size() below would divide by
    // zero.
    if (seeds.empty())
        seeds.push_back("\0\0\0[Copy]\nFrom=/a\n");
    for (const QByteArray& s : seeds)
        run(s);

    // Bounded by count and by time, whichever comes first.
    std::mt19937 rng(20061);
    QElapsedTimer clock;
    // Started after the seeds have run, so the three seconds count for mutations only; the time is
    // read between runs and cannot cut one short.
    clock.start();
    int runs = 0;
    for (; runs < 200000 && clock.elapsed() < 3000; ++runs)
        run(mutate(seeds[rng() % seeds.size()], rng));
    std::printf("%zu seeds and %d mutations: no invariant broken\n", seeds.size(), runs);
    return 0;
}

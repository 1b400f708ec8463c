// Times reading a form file and building its form for forms of growing size: one command
// whose caption is 0.5 to 8 MiB, one form of 250 to 4000 labels, and lumisk-designer's
// whole open (file, form, saved-state text, title) of the caption forms. Linear loading keeps the time per MiB (per control) flat as the size doubles;
// the last column is each size's time over the smallest one's, scaled to its size.
//
//   bench_form_loading [--runs N]     (QT_QPA_PLATFORM=offscreen by default)

#include "designer/DesignerWindow.h"
#include "framework/Form.h"
#include "framework/FormFile.h"
#include "framework/Server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Printed before and after the series, so a reader can tell whether other work on the machine
// disturbed the times. Nothing is printed unless all three averages are available.
void printLoad(const char* when)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

const QByteArray kCommandClass = "{57255C93-66A7-4F05-B8ED-0747EEE7AED8}";

QByteArray captionForm(qsizetype captionBytes)
{
    QByteArray caption;
    caption.reserve(captionBytes);
    const QByteArray word = "复制 copy "; // Chinese and ASCII, as real captions mix them
    // Whole words are added, so the text is never cut inside a UTF-8 character. The word has 12
    // bytes, so 0.5 MiB (524288 bytes) takes 43691 words and ends 4 bytes over.
    while (caption.size() < captionBytes)
        caption += word;
    return "CopravoForm 1\nbegin form frmBig\n    ClientWidth Long 6000\n    ClientHeight Long 4000\nend\n"
           "begin Facetra.command cmdBig\n    @class "
           + kCommandClass
           + "\n    @rect 120 120 2400 600\n"
             "    caption String \""
           + caption + "\"\nend\n";
}

// The labels form a grid of 50 to a row, and steps of 1200 by 300 keep labels of 1100 by 250
// apart. Label 125 stands at 30000, 600. Even 4000 labels, 80 rows, stay inside the 60000 by 60000
// form.
QByteArray labelsForm(int labels)
{
    QByteArray text =
        "CopravoForm 1\nbegin form frmMany\n    ClientWidth Long 60000\n    ClientHeight Long 60000\nend\n";
    for (int i = 0; i < labels; ++i) {
        text += "begin label Label" + QByteArray::number(i) + "\n    @rect " + QByteArray::number((i % 50) * 1200) + ' '
                + QByteArray::number((i / 50) * 300) + " 1100 250\n    Caption String \"label " + QByteArray::number(i)
                + "\"\nend\n";
    }
    return text;
}

// Parsing, building the form and loading it are timed together. The time is taken before warnings
// are joined and printed, so these do not count. With an even number of runs the result is the
// upper of the two middle times.
double secondsToLoad(const QByteArray& text, int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        QStringList warnings;
        const fw::FormData data = fw::FormFile::parse(text, QString(), &warnings);
        fw::Form form;
        form.load(data);
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (!warnings.isEmpty() || !form.warnings().isEmpty())
            std::fprintf(stderr, "warnings: %s\n", qPrintable((warnings + form.warnings()).join(u'\n')));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The file is written once, outside the timing, and every run opens it in a new window that is
// built before the clock starts. Returns -1 when the file cannot be written or opened, and
// series() prints that as it is, so a negative time marks a failure.
double secondsToOpenInTheDesigner(const QByteArray& text, int runs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.frm"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return -1;
    // Closing writes out what QFile still buffers; the window reads the file by its path and needs
    // it complete.
    file.close();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        designer::DesignerWindow window;
        QElapsedTimer clock;
        clock.start();
        if (!window.openForm(path))
            return -1;
        QCoreApplication::processEvents(); // the queued title update
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// make() builds the text before measure() is called, so that work is not timed. If 0.5 MiB takes
// 0.01 s and 8 MiB takes 0.16 s, both cost 0.02 s per MiB and the ratio is 1.00; with quadratic
// loading the last row would show 16.
template <typename Make>
void series(const char* title, const char* unit, const std::vector<double>& sizes, Make make, int runs,
            double (*measure)(const QByteArray&, int) = secondsToLoad)
{
    std::printf("%s\n%12s %12s %14s %8s\n", title, unit, "median s", "s per unit", "ratio");
    double first = 0;
    for (double size : sizes) {
        const double s = measure(make(size), runs);
        const double perUnit = s / size;
        if (first == 0)
            first = perUnit;
        std::printf("%12g %12.4f %14.6f %8.2f\n", size, s, perUnit, perUnit / first);
        // Shows each row as soon as it is measured, even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    double only = 0; // --caption-mib N: that one form, for a profiler
    // The inner ++i steps over an option's value. At least one run is kept, as the median
    // functions index into the list of times.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--caption-mib") == 0)
            only = std::atof(argv[++i]);
    }
    // Has to come before QApplication, whose constructor picks the platform. A value the user has
    // set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fw::ObjectFactory::addServerLibrary(QStringLiteral("Lumisk"));
    // atof() gives 0 for text that is not a number, and the full series then runs.
    if (only > 0) {
        std::printf("%.4f s\n", secondsToLoad(captionForm(qsizetype(only * 1024 * 1024)), runs));
        return 0;
    }
    printLoad("before");
    std::printf("median of %d runs; a ratio near 1.00 at every size is linear loading\n\n", runs);
    series(
        "one command, its caption of N MiB", "MiB", {0.5, 1, 2, 4, 8},
        [](double mib) { return captionForm(qsizetype(mib * 1024 * 1024)); }, runs);
    std::printf("\n");
    series(
        "N labels", "labels", {250, 500, 1000, 2000, 4000}, [](double n) { return labelsForm(int(n)); }, runs);
    std::printf("\n");
    // Uses the same forms as the first series, so the difference between the two tables is what
    // the designer adds to plain loading, reading the file included.
    series(
        "lumisk-designer opening the form of a caption of N MiB", "MiB", {0.5, 1, 2, 4, 8},
        [](double mib) { return captionForm(qsizetype(mib * 1024 * 1024)); }, runs, secondsToOpenInTheDesigner);
    std::printf("\n");
    printLoad("after");
    return 0;
}

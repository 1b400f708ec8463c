// copravo-map: the picture of a rescue's mapfile (copravo's or GNU
// ddrescue's), followed while the rescue rewrites it, or written to a PNG
// file for a report.

#include "AtomicFile.h"
#include "MapFile.h"
#include "MapPicture.h"
#include "MapViewer.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace copravo;

namespace {

// Closing the file dialog without a choice also counts as ExitOk. ExitFailure is for a map,
// picture or display that fails, ExitUsage for arguments that make no sense.
enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

const char usage[] = "Usage: copravo-map [MAPFILE]\n"
                     "       copravo-map --png OUT [--size WxH] MAPFILE\n"
                     "       copravo-map -h | --help | --version\n";

const char help[] = "Shows the mapfile of a rescue (copravo-cli's, the window's or GNU ddrescue's)\n"
                    "as a picture of the source, with its totals and its failed areas, and follows\n"
                    "the file while a rescue rewrites it. Without MAPFILE, a dialog asks for one.\n"
                    "\n"
                    "Options:\n"
                    "  --png OUT      write the picture to the PNG file OUT and end, without a window\n"
                    "  --size WxH     the picture's size in pixels for --png (default 800x400)\n"
                    "  -h, --help     show this help\n"
                    "  --version      show the version\n";

// The text goes out as it is and not as a format, so a percent sign in a file name does no harm.
void print(std::FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

// Hands back the exit code, so that main() can report an error and end in one return statement.
int usageError(const QString& message)
{
    print(stderr, QStringLiteral("copravo-map: %1\n").arg(message));
    std::fputs(usage, stderr);
    return ExitUsage;
}

std::optional<QSize> parseSize(const char* text)
{
    // 800x400 gives two parts. A lone 800, 1x2x3 or 800X400 gives another number of them and is
    // refused, while x400 fails below because its first part is no number.
    const QList<QByteArray> parts = QByteArray(text).split('x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    // Large enough for a poster, small enough for memory (4 bytes a pixel).
    if (!okW || !okH || w < 1 || h < 1 || w > 16384 || h > 16384)
        return std::nullopt;
    return QSize(w, h);
}

void noDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // When both variables are set, the message names DISPLAY.
    const QByteArray which = !display.isEmpty()   ? "DISPLAY=" + display
                             : !wayland.isEmpty() ? "WAYLAND_DISPLAY=" + wayland
                                                  : QByteArray("DISPLAY is not set");
    std::fprintf(stderr,
                 "copravo-map: no display could be opened (%s).\n"
                 "Run it inside a desktop session, or write the picture to a file with --png OUT.\n",
                 which.constData());
    // openingHandler() leaves by std::_Exit(), which need not write out what a stream still holds.
    std::fflush(stderr);
}

// The handler that was in place before openingHandler(), which passes other messages on to it.
// main() sets it when it installs openingHandler() and puts it back afterwards.
QtMessageHandler previousHandler = nullptr;

// Qt answers a display it cannot reach with a fatal message and abort(): a
// core dump and a list of plugins help nobody.
void openingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        noDisplay();
        // Returning would let Qt abort the process. _Exit() also skips destructors and exit
        // handlers, which would run while the application object is only half built.
        std::_Exit(ExitFailure);
    }
    // Drops the plugin messages, as noDisplay() says what the user needs. Fatal ones of this
    // category were already caught above.
    if (context.category && qstrcmp(context.category, "qt.qpa.plugin") == 0)
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

int writePng(const QString& mapPath, const QString& out, QSize size)
{
    // Read once, by the direct call: the timers of MapFile need an event loop, and none is run for
    // --png.
    MapFile file(mapPath);
    if (!file.reload()) {
        print(stderr, QStringLiteral("copravo-map: %1\n").arg(file.problem()));
        return ExitFailure;
    }
    const QImage image = MapPicture::render(file.map(), size, file.map().currentPos);
    // Written whole or not at all: a report never gets half a picture.
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is first made in memory, so an encoding error is found before the file at out is
    // touched.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        print(stderr, QStringLiteral("copravo-map: cannot write %1: the picture cannot be made\n").arg(out));
        return ExitFailure;
    }
    if (const auto written = atomicfile::replace(out, png); !written) {
        print(stderr, QStringLiteral("copravo-map: cannot write %1: %2\n").arg(out, written.error));
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

// Reads the arguments, then takes one of two ways: --png draws into a file and ends, anything else
// opens the window. Usage errors are reported before an application object is made, so they need
// no display.
int main(int argc, char** argv)
{
    QByteArray mapArg, pngArg;
    const char* sizeArg = nullptr;
    bool pngGiven = false, options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // After -- every argument is a name, so a map called -x.map can be opened.
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
            std::fputs(usage, stdout);
            std::fputs("\n", stdout);
            std::fputs(help, stdout);
            return ExitOk;
        } else if (options && std::strcmp(arg, "--version") == 0) {
            std::printf("copravo-map %s\n", COPRAVO_VERSION);
            return ExitOk;
        } else if (options && (std::strcmp(arg, "--png") == 0 || std::strcmp(arg, "--size") == 0)) {
            if (i + 1 >= argc)
                return usageError(QStringLiteral("%1 needs a value").arg(QString::fromLatin1(arg)));
            // Only --png and --size reach this line, and their third character tells them apart.
            if (arg[2] == 'p') {
                pngArg = argv[++i];
                pngGiven = true;
            } else {
                sizeArg = argv[++i];
            }
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            return usageError(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(arg)));
        } else if (mapArg.isNull()) {
            mapArg = arg;
        } else {
            return usageError(QStringLiteral("one map at a time"));
        }
    }
    // Null means that no map was named, empty that an empty name was given. The latter is an
    // error, and so is --png without a map; with no arguments at all the dialog below asks for
    // one.
    if (mapArg.isEmpty() && (pngGiven || !mapArg.isNull()))
        return usageError(QStringLiteral("no map file given"));
    std::optional<QSize> size = QSize(800, 400);
    if (sizeArg) {
        if (!pngGiven)
            return usageError(QStringLiteral("--size is the size of the --png picture"));
        size = parseSize(sizeArg);
        if (!size)
            return usageError(QStringLiteral("--size takes WIDTHxHEIGHT in pixels, 1 to 16384 each, not %1")
                                  .arg(QString::fromLocal8Bit(sizeArg)));
    }
    // Names from an old medium need not be valid UTF-8: keep their bytes.
    QString mapPath = QFile::decodeName(mapArg);

    if (pngGiven) {
        if (pngArg.isEmpty())
            return usageError(QStringLiteral("--png needs a file name"));
        // No display is needed to draw a picture into a file.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt picks its platform while this object is made, so the variable has to be set before
        // it.
        QGuiApplication app(argc, argv);
        return writePng(mapPath, QFile::decodeName(pngArg), *size);
    }

    // With none of the three set there is nothing to connect to. A platform named in
    // QT_QPA_PLATFORM may work without a display, so then Qt is left to try.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        noDisplay();
        return ExitFailure;
    }
    // Installed only while the application object is made, when the display is opened. Later
    // messages, fatal ones included, go to the previous handler again.
    previousHandler = qInstallMessageHandler(openingHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("copravo-map"));
    QApplication::setDesktopFileName(QStringLiteral("copravo-map"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("copravo")));
    if (mapPath.isEmpty()) {
        // Started from the desktop's menu: ask which map to show.
        mapPath = QFileDialog::getOpenFileName(nullptr, QApplication::translate("main", "Open a rescue map"), QString(),
                                               QApplication::translate("main", "Map files (*.map);;All files (*)"));
        if (mapPath.isEmpty())
            return ExitOk;
    }
    // Made before the viewer and so destroyed after it, since the viewer keeps a pointer to it.
    MapFile file(mapPath);
    // The result is not needed here: on failure the viewer shows the problem in its banner, and
    // the retry timer reads again once the event loop runs.
    file.reload();
    MapViewer viewer(&file);
    viewer.show();
    return app.exec();
}

// copravo-map on maps of millions of areas: opening one (read, parse, totals,
// list, first picture), scrolling and zooming a zoomed picture, and taking a
// rewritten map, with GNU ddrescuelog's totals of the same file as the
// reference. Prints milliseconds; run with QT_QPA_PLATFORM=offscreen or under
// Xvfb.
//
//   copravo-map-bench [AREAS...]     (default: 1000000 3000000)

#include "MapFile.h"
#include "MapPicture.h"
#include "MapViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace copravo;

namespace {

// A rescue's map after a pass over a disk with scattered damage: areas of
// every status in sizes from a sector to a few MiB.
QByteArray bigMap(qint64 areas)
{
    std::mt19937_64 random(23);
    const char statuses[] = "+-+/+*+?";
    QByteArray text = "# Mapfile. Created by copravo-map-bench\n0x00000000     ?               1\n";
    text.reserve(areas * 34);
    qint64 pos = 0;
    char previous = 0;
    for (qint64 i = 0; i < areas; ++i) {
        char status = statuses[random() % 8];
        if (status == previous)
            status = status == '+' ? '-' : '+';
        const qint64 size = 512 * qint64(1 + random() % 8192);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", (unsigned long long)pos,
                                    (unsigned long long)size, status);
        text.append(line, n);
        pos += size;
        previous = status;
    }
    return text;
}

struct Spread {
    double mean = 0, worst = 0;
};

template <typename Step>
Spread timeSteps(int count, Step step)
{
    Spread s;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        s.mean += ms / count;
        s.worst = std::max(s.worst, ms);
    }
    return s;
}

double ddrescuelogMs(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("ddrescuelog"), {QStringLiteral("-t"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toLongLong());
    if (sizes.empty())
        sizes = {1000000, 3000000};
    QTemporaryDir dir;
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));

    {
        // What a live rescue window pays per report: a new map of a 64 GiB
        // source with a few thousand areas, on a picture of its usual size.
        RescueMap map(qint64(64) << 30, AreaStatus::NonTried);
        for (qint64 i = 0; i < 2000; ++i)
            map.set(i * (qint64(32) << 20), qint64(1) << 20, i % 3 ? AreaStatus::Rescued : AreaStatus::BadSector);
        MapPicture picture;
        picture.resize(480, 240);
        picture.show();
        const Spread live = timeSteps(100, [&](int i) {
            picture.setMap(map);
            picture.setPosition(i * (qint64(512) << 20));
            picture.repaint();
        });
        std::printf("\nlive picture 480x240, a map of %lld areas: %.2f ms an update on average, %.2f at worst\n",
                    (long long)map.areas().size(), live.mean, live.worst);
    }

    for (qint64 areas : sizes) {
        const QString path = dir.filePath(QStringLiteral("bench.map"));
        const QByteArray text = bigMap(areas);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                return 1;
        }
        std::printf("\n%lld areas, map file %.1f MB\n", (long long)areas, text.size() / 1e6);

        const double reference = ddrescuelogMs(path);
        QElapsedTimer t;
        t.start();
        MapFile file(path);
        if (!file.reload()) {
            std::fprintf(stderr, "%s\n", qPrintable(file.problem()));
            return 1;
        }
        const double readMs = double(t.nsecsElapsed()) / 1e6;
        MapViewer viewer(&file);
        viewer.resize(1280, 900);
        viewer.show();
        viewer.picture()->repaint();
        QCoreApplication::processEvents();
        const double openMs = double(t.nsecsElapsed()) / 1e6;
        std::printf("  open (read and parse %.0f ms, then window, totals, list, picture): %.0f ms"
                    " (goal < 1000)\n",
                    readMs, openMs);
        if (reference >= 0)
            std::printf("  ddrescuelog -t on the same file: %.0f ms, ratio %.2f\n", reference, openMs / reference);

        QScrollBar* scroll = viewer.scrollBar();
        viewer.zoomBy(6);
        const Spread scrolling = timeSteps(200, [&](int i) {
            scroll->setValue((i * 7919) % (scroll->maximum() + 1));
            viewer.picture()->repaint();
        });
        std::printf("  scroll at zoom %lldx: %.1f ms a step on average, %.1f at worst (a frame is 16.7)\n",
                    (long long)viewer.zoom(), scrolling.mean, scrolling.worst);
        viewer.showWholeMap();
        const Spread zooming = timeSteps(40, [&](int i) {
            viewer.zoomBy(i % 8 < 4 ? 1 : -1, QPoint(300, 200));
            viewer.picture()->repaint();
        });
        std::printf("  zoom a step in or out: %.1f ms on average, %.1f at worst\n", zooming.mean, zooming.worst);
        const Spread resizing = timeSteps(20, [&](int i) {
            viewer.resize(1280 - 20 * (i % 2), 900);
            QCoreApplication::processEvents();
            viewer.picture()->repaint();
        });
        std::printf("  resize the window: %.1f ms on average, %.1f at worst\n", resizing.mean, resizing.worst);

        // A rescue rewrites the map: the time from the read to the new picture.
        QByteArray changed = text;
        changed.replace(changed.indexOf("  ?\n"), 4, "  +\n");
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(changed) != changed.size())
                return 1;
        }
        t.restart();
        file.reload();
        viewer.picture()->repaint();
        QCoreApplication::processEvents();
        std::printf("  a rewritten map read and shown: %.0f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    return 0;
}

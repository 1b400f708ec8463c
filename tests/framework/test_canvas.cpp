#include "framework/Canvas.h"

#include <QPainter>
#include <QWidget>

#include "qt_print.h"

#include <gtest/gtest.h>

using namespace fw;

namespace {
QColor at(const Canvas& c, int x, int y) { return c.image().pixelColor(x, y); }
} // namespace

TEST(Canvas, LinesLeaveTheirEndPointAndPixelsRoundToNearest)
{
    Canvas c;
    c.resize(QSize(20, 10));
    c.setBackColor(Qt::white);
    // 15 twips to the pixel: (30, 15) → (2, 1), to (150, 15) → (10, 1), end excluded.
    c.drawLine(30, 15, 150, 15, Qt::black);
    EXPECT_EQ(at(c, 1, 1), QColor(Qt::white));
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(at(c, x, 1), QColor(Qt::black)) << x;
    EXPECT_EQ(at(c, 10, 1), QColor(Qt::white));

    // Vertical, drawn upwards.
    c.drawLine(60, 120, 60, 30, Qt::red);
    EXPECT_EQ(at(c, 4, 8), QColor(Qt::red));
    EXPECT_EQ(at(c, 4, 3), QColor(Qt::red));
    EXPECT_EQ(at(c, 4, 2), QColor(Qt::white));

    // A line of length zero draws nothing; 7 twips round down, 8 up.
    c.drawLine(0, 0, 0, 0, Qt::blue);
    EXPECT_EQ(at(c, 0, 0), QColor(Qt::white));
    c.setPixel(7, 8, Qt::green);
    EXPECT_EQ(at(c, 0, 1), QColor(Qt::green));

    // Outside the surface nothing happens (and nothing crashes).
    c.setPixel(-15, 0, Qt::green);
    c.setPixel(15 * 400, 0, Qt::green);
    c.drawLine(-1500, -1500, 1500, 1500, Qt::blue);
    EXPECT_EQ(at(c, 5, 5), QColor(Qt::blue));
}

TEST(Canvas, KeepsWhatIsDrawnAcrossResizeAndClearsOnBackColour)
{
    Canvas c;
    c.setBackColor(QColor(1, 2, 3));
    c.resize(QSize(4, 4));
    c.setPixel(15, 15, Qt::red);
    c.resize(QSize(8, 3));
    EXPECT_EQ(at(c, 1, 1), QColor(Qt::red));
    EXPECT_EQ(at(c, 7, 2), QColor(1, 2, 3));
    c.setBackColor(Qt::yellow);
    EXPECT_EQ(at(c, 1, 1), QColor(Qt::yellow));
    c.resize(QSize(0, 0));
    EXPECT_TRUE(c.image().isNull());
    c.setPixel(0, 0, Qt::red); // no surface: nothing to do
}

TEST(Canvas, PaintShowsTheSurface)
{
    // What a widget grab shows is what was drawn, without the owner repainting anything.
    struct Owner : QWidget {
        Canvas canvas;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            canvas.paint(p);
        }
    } w;
    w.resize(10, 10);
    w.canvas.resize(QSize(10, 10));
    w.canvas.setBackColor(Qt::white);
    w.canvas.drawLine(0, 75, 150, 75, QColor(0, 0, 128));
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 5), QColor(0, 0, 128));
    EXPECT_EQ(shot.pixelColor(3, 4), QColor(Qt::white));
}

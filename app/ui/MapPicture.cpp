/*
 * Draws the grid of map cells into an off-screen image, so that a paint event only copies pixels.
 * New maps, summaries and sizes all go through relayout, which rebuilds cells and image from the
 * stored summary; a moved position repaints just two cells where cells have a gap. The drawing
 * functions are static and take the cells as an argument, so render makes a picture without a
 * widget.
 */
#include "MapPicture.h"

#include "StatusText.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QToolTip>

namespace copravo {

namespace {

constexpr AreaStatus legendOrder[] = {
    AreaStatus::Rescued, AreaStatus::NonTried, AreaStatus::NonTrimmed, AreaStatus::NonScraped, AreaStatus::BadSector,
};

} // namespace

MapPicture::MapPicture(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background under this attribute, so the image must cover the whole
    // widget; relayout fills it with the window colour before drawing cells.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void MapPicture::setMap(const RescueMap& map) { setMap(map, 0, -1); }

void MapPicture::setMap(const RescueMap& map, qint64 first, qint64 end)
{
    // The slice count follows the size at this moment; a later resize lays out these same slices
    // again.
    m_summary = MapSummary(map, first, end, MapCells::bucketsFor(size()));
    relayout();
}

void MapPicture::setSummary(const MapSummary& summary)
{
    m_summary = summary;
    relayout();
}

void MapPicture::setPosition(qint64 position)
{
    if (position == m_position)
        return;
    // Looked up before m_position changes. Without cells both lookups give -1, so no painter is
    // opened on an image that does not exist yet.
    const int before = m_cells.cellOf(m_position);
    m_position = position;
    const int after = m_cells.cellOf(m_position);
    if (before == after)
        return;
    if (m_cells.gap() == 0) {
        // The mark covers the neighbours where cells touch: draw all anew.
        relayout();
        return;
    }
    // A live rescue moves the mark several times a second: only the two
    // cells are drawn again.
    QPainter painter(&m_image);
    // The old cell goes first: its cleared border takes in the gap around it, and in the other
    // order it would wipe part of the new mark when the two cells are neighbours.
    for (int cell : {before, after}) {
        if (cell < 0)
            continue;
        const QRect r = m_cells.rect(cell).adjusted(-1, -1, 1, 1);
        painter.fillRect(r, palette().window());
        paintCell(painter, m_cells, cell, cell == after);
        update(r);
    }
}

QColor MapPicture::colorOf(AreaStatus status)
{
    // From Okabe and Ito's set: every pair stays apart in hue or lightness
    // for protan, deutan and tritan sight; unread is neutral grey.
    switch (status) {
    case AreaStatus::Rescued:
        return QColor(0x00, 0x72, 0xB2); // blue
    case AreaStatus::NonTried:
        return QColor(0xC8, 0xC8, 0xC8); // light grey
    case AreaStatus::NonTrimmed:
        return QColor(0xF0, 0xE4, 0x42); // yellow
    case AreaStatus::NonScraped:
        return QColor(0xCC, 0x79, 0xA7); // reddish purple
    case AreaStatus::BadSector:
        return QColor(0xD5, 0x5E, 0x00); // vermillion
    }
    return Qt::black;
}

QString MapPicture::nameOf(AreaStatus status)
{
    switch (status) {
    case AreaStatus::Rescued:
        return tr("Rescued");
    case AreaStatus::NonTried:
        return tr("Not yet tried");
    case AreaStatus::NonTrimmed:
        return tr("Still to trim");
    case AreaStatus::NonScraped:
        return tr("Still to scrape");
    case AreaStatus::BadSector:
        return tr("Bad");
    }
    return QString();
}

QString MapPicture::cellText(int cell) const
{
    if (cell < 0 || cell >= m_cells.count())
        return QString();
    const qint64 start = m_cells.start(cell);
    // The text shows the last byte, not the exclusive end: a cell from 512 to 1024 reads as bytes
    // 512 to 1023, 0x200 to 0x3FF.
    const qint64 end = m_cells.end(cell);
    QStringList names;
    for (AreaStatus status : legendOrder)
        if (m_cells.bits(cell) & statusBit(status))
            names << nameOf(status);
    // Positions in hexadecimal too, as mapfiles write them.
    return tr("Bytes %1 to %2 (0x%3 to 0x%4), %5\n%6")
        .arg(start)
        .arg(end - 1)
        .arg(QString::number(start, 16).toUpper(), QString::number(end - 1, 16).toUpper())
        .arg(ShortByteSize(end - start))
        .arg(names.join(QStringLiteral(", ")));
}

QImage MapPicture::render(const RescueMap& map, QSize size, qint64 position)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const MapCells cells(MapSummary(map, 0, -1, MapCells::bucketsFor(size)), size);
    QPainter painter(&image);
    // The default position -1 lies before the first cell, so cellOf returns -1 and no mark is
    // drawn.
    paintCells(painter, cells, cells.cellOf(position));
    return image;
}

QSize MapPicture::sizeHint() const { return QSize(480, 240); }

QSize MapPicture::minimumSizeHint() const { return QSize(8 * MapCells::minPitch, 4 * MapCells::minPitch); }

bool MapPicture::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = m_cells.cellAt(help->pos());
        if (cell < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Given the cell's rectangle, the tip goes away once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), cellText(cell), this, m_cells.rect(cell));
        }
        return true;
    }
    return QWidget::event(event);
}

void MapPicture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), m_image);
}

void MapPicture::resizeEvent(QResizeEvent*) { relayout(); }

void MapPicture::relayout()
{
    m_cells = MapCells(m_summary, size());
    // At the screen's own resolution: cells stay sharp on a high-density screen.
    const qreal ratio = devicePixelRatioF();
    // Sized in physical pixels, 720 x 360 for a 480 x 240 widget at ratio 1.5. With the ratio set
    // on the image, the painter takes the logical coordinates that MapCells uses.
    m_image = QImage(size() * ratio, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(palette().window().color());
    QPainter painter(&m_image);
    paintCells(painter, m_cells, m_cells.cellOf(m_position));
    update();
}

void MapPicture::paintCells(QPainter& painter, const MapCells& cells, int marked)
{
    // Five status bits make 32 combinations, so the worst status is worked out once per
    // combination and not once per cell.
    QColor colors[32];
    for (int bits = 0; bits < 32; ++bits)
        colors[bits] = colorOf(worstStatus(std::uint8_t(bits)));
    for (int cell = 0; cell < cells.count(); ++cell)
        painter.fillRect(cells.rect(cell), colors[cells.bits(cell) & 31]);
    // Marked last, since the outline reaches outside the cell, where neighbours without a gap
    // would paint over it.
    if (marked >= 0)
        paintCell(painter, cells, marked, true);
}

void MapPicture::paintCell(QPainter& painter, const MapCells& cells, int cell, bool marked)
{
    const QRect r = cells.rect(cell);
    painter.fillRect(r, colorOf(worstStatus(cells.bits(cell))));
    if (!marked)
        return;
    // Black in the gap around white inside reads on every status colour.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0));
    // drawRect with a pen covers one pixel more than the rectangle's width and height, so this
    // outline runs just outside the cell on all four sides.
    painter.drawRect(r.adjusted(-1, -1, 0, 0));
    // In a cell of 2 pixels the white outline would hide the status colour completely.
    if (r.width() > 2) {
        painter.setPen(QPen(Qt::white, 0));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

MapLegend::MapLegend(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (AreaStatus status : legendOrder) {
        QPixmap swatch(12, 12);
        swatch.fill(MapPicture::colorOf(status));
        auto* box = new QLabel(this);
        box->setPixmap(swatch);
        auto* name = new QLabel(MapPicture::nameOf(status), this);
        layout->addWidget(box);
        layout->addWidget(name);
        layout->addSpacing(8);
    }
    layout->addStretch(1);
}

} // namespace copravo

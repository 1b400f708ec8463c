/*
 * Builds the map window and keeps it in step with a MapFile, whose two signals drive mapChanged()
 * and problemChanged(). Zooming, scrolling and resizing meet in updateView(): callers set m_zoom
 * and m_topRow, even out of range, and updateView() clamps them, sets the scroll bar and gives the
 * picture the slice of bytes they select. The slice last shown is kept in m_shownFirst and
 * m_shownEnd, so a call that changes nothing costs no walk over the areas. A new map must reset
 * both before it calls updateView().
 */
#include "MapViewer.h"

#include "FailedAreaModel.h"
#include "MapPicture.h"
#include "StatusText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace copravo {

namespace {

using Wide = __int128;

// The row order of the totals. totalsText() writes its lines in this order and mapChanged()
// colours them by the same index, and both count to five, so a status added here needs those loops
// changed too.
constexpr AreaStatus statusOrder[] = {
    AreaStatus::Rescued, AreaStatus::NonTried, AreaStatus::NonTrimmed, AreaStatus::NonScraped, AreaStatus::BadSector,
};

// A scroll bar counts in int: the zoomed grid never has more rows.
constexpr qint64 maxRows = qint64(1) << 30;

QString phaseName(MapPhase phase)
{
    switch (phase) {
    case MapPhase::Copying:
        return MapViewer::tr("copying");
    case MapPhase::Trimming:
        return MapViewer::tr("trimming");
    case MapPhase::Scraping:
        return MapViewer::tr("scraping");
    case MapPhase::Retrying:
        return MapViewer::tr("retrying");
    case MapPhase::Filling:
        return MapViewer::tr("filling");
    case MapPhase::Generating:
        return MapViewer::tr("generating");
    case MapPhase::Finished:
        return MapViewer::tr("finished");
    }
    return QString();
}

QString areaCount(qint64 n)
{
    return n == 1 ? MapViewer::tr("1 area") : MapViewer::tr("%1 areas").arg(QLocale().toString(n));
}

QString placeCount(qint64 n)
{
    return n == 1 ? MapViewer::tr("1 damaged place") : MapViewer::tr("%1 damaged places").arg(QLocale().toString(n));
}

QString exactBytes(qint64 n) { return MapViewer::tr("%1 bytes").arg(QLocale().toString(n)); }

} // namespace

MapViewer::MapViewer(MapFile* file, QWidget* parent) : QWidget(parent), m_file(file), m_model(new FailedAreaModel(this))
{
    setWindowTitle(tr("%1 - Copravo map").arg(QFileInfo(file->path()).fileName()));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("copravo")));

    m_banner = new QLabel(this);
    // It quotes the path, which may hold anything that looks like markup.
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without this the label would not paint the Window colour set below.
    m_banner->setAutoFillBackground(true);
    QPalette warning = m_banner->palette();
    warning.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC2));
    // The text colour is set along with the background, since a dark desktop theme would otherwise
    // put light text on light yellow.
    warning.setColor(QPalette::WindowText, Qt::black);
    m_banner->setPalette(warning);
    m_banner->setMargin(6);
    m_banner->hide();

    m_heading = new QLabel(this);
    m_heading->setWordWrap(true);
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_picture = new MapPicture(this);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Resize and wheel events of the picture are handled in eventFilter() of this window.
    m_picture->installEventFilter(this);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    // Moves by the user and setValue() from the wheel arrive here. updateView() sets the bar with
    // its signals blocked, so it does not call itself through this slot.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != m_topRow) {
            m_topRow = value;
            updateView();
        }
    });

    auto* zoomOut = new QToolButton(this);
    zoomOut->setText(tr("Zoom out"));
    zoomOut->setToolTip(tr("Zoom out (-)"));
    connect(zoomOut, &QToolButton::clicked, this, [this] { zoomBy(-1); });
    auto* zoomIn = new QToolButton(this);
    zoomIn->setText(tr("Zoom in"));
    zoomIn->setToolTip(tr("Zoom in (+, or Ctrl and the wheel over the picture)"));
    connect(zoomIn, &QToolButton::clicked, this, [this] { zoomBy(1); });
    auto* whole = new QToolButton(this);
    whole->setText(tr("Whole map"));
    whole->setToolTip(tr("Whole map (0)"));
    connect(whole, &QToolButton::clicked, this, &MapViewer::showWholeMap);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setTextFormat(Qt::PlainText);
    // Its text changes with every zoom step; the window must not jump with it.
    m_zoomLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // On many keyboards plus is the shifted = key, so the bare key zooms in as well.
    for (const char* key : {"+", "="})
        connect(new QShortcut(QKeySequence(QString::fromLatin1(key)), this), &QShortcut::activated, this,
                [this] { zoomBy(1); });
    connect(new QShortcut(QKeySequence(QStringLiteral("-")), this), &QShortcut::activated, this,
            [this] { zoomBy(-1); });
    connect(new QShortcut(QKeySequence(QStringLiteral("0")), this), &QShortcut::activated, this,
            &MapViewer::showWholeMap);

    m_totals = new QLabel(this);
    m_totals->setTextFormat(Qt::RichText);
    m_totals->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_failedTitle = new QLabel(this);
    m_failedTitle->setTextFormat(Qt::PlainText);
    m_failedView = new QTableView(this);
    m_failedView->setModel(m_model);
    m_failedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_failedView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_failedView->verticalHeader()->hide();
    // Fixed heights spare the view from measuring rows by their contents.
    m_failedView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_failedView->horizontalHeader()->setStretchLastSection(true);
    m_failedView->setWordWrap(false);
    // Widths from the longest texts, never from the rows: there may be millions.
    const QFontMetrics metrics = m_failedView->fontMetrics();
    m_failedView->setColumnWidth(FailedAreaModel::PositionColumn,
                                 metrics.horizontalAdvance(QStringLiteral("0x0000000000000000")) + 16);
    m_failedView->setColumnWidth(FailedAreaModel::SizeColumn,
                                 metrics.horizontalAdvance(QStringLiteral("999.99 MB")) + 24);
    m_failedView->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    m_failedView->setToolTip(tr("Double-click an area to show it in the picture"));
    // The signal comes from the Enter key too, not only from the mouse.
    connect(m_failedView, &QTableView::activated, this,
            [this](const QModelIndex& index) { showArea(m_model->area(index.row())); });

    // Layout: what is wrong, what the map is, the picture, then the numbers.
    auto* pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(0, 0, 0, 0);
    pictureRow->addWidget(m_picture, 1);
    pictureRow->addWidget(m_scroll);
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_zoomLabel, 1);
    tools->addWidget(zoomOut);
    tools->addWidget(zoomIn);
    tools->addWidget(whole);
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addLayout(pictureRow, 1);
    topLayout->addWidget(new MapLegend(this));
    topLayout->addLayout(tools);

    auto* failed = new QWidget(this);
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    failedLayout->addWidget(m_failedTitle);
    failedLayout->addWidget(m_failedView, 1);
    auto* bottom = new QSplitter(Qt::Horizontal, this);
    bottom->addWidget(m_totals);
    bottom->addWidget(failed);
    bottom->setStretchFactor(1, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_banner);
    layout->addWidget(m_heading);
    layout->addWidget(split, 1);
    resize(820, 640);

    // Connected only now, when every widget the two slots write to exists. A reload() made before
    // this window was built has already sent its signals, so the state it left is fetched by the
    // direct calls below.
    connect(file, &MapFile::mapChanged, this, &MapViewer::mapChanged);
    connect(file, &MapFile::problemChanged, this, &MapViewer::problemChanged);
    if (file->hasMap())
        mapChanged();
    // Called even when there is no problem, because it also writes the heading for a file that has
    // no map yet.
    problemChanged();
}

// Gives one line for each entry of statusOrder, with name, short size, exact bytes, percentage and
// area count parted by tabs. mapChanged() splits the text again at these tabs and line ends, so a
// cell must contain neither. Without a map the text is empty.
QString MapViewer::totalsText() const
{
    if (!m_file->hasMap())
        return QString();
    const RescueMap& map = m_file->map();
    qint64 areas[5] = {0, 0, 0, 0, 0};
    for (const MapArea& a : map.areas())
        for (int i = 0; i < 5; ++i)
            if (a.status == statusOrder[i])
                ++areas[i];
    QStringList lines;
    for (int i = 0; i < 5; ++i) {
        const qint64 bytes = map.bytes(statusOrder[i]);
        // An empty map would divide by zero, so its shares are 0. Otherwise 50 bytes of 200 give
        // 25.00.
        const double percent = map.length() > 0 ? 100.0 * double(bytes) / double(map.length()) : 0;
        lines << QStringList{MapPicture::nameOf(statusOrder[i]), ShortByteSize(bytes), exactBytes(bytes),
                             tr("%1 %").arg(QLocale().toString(percent, 'f', 2)), areaCount(areas[i])}
                     .join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void MapViewer::mapChanged()
{
    const RescueMap& map = m_file->map();
    // The heading begins with a tag and is shown as rich text, so the path is escaped: a file
    // named a<b>.map appears under that very name.
    m_heading->setText(
        tr("<b>%1</b>: %2 (%3), %4, pass %5, at %6. Read at %7.")
            .arg(m_file->path().toHtmlEscaped(), ShortByteSize(map.length()), exactBytes(map.length()),
                 phaseName(map.phase))
            .arg(map.pass)
            .arg(hexPosition(map.currentPos), QLocale().toString(m_file->readAt().time(), QLocale::LongFormat)));

    QString html = QStringLiteral("<table cellspacing=\"4\">");
    const QStringList lines = totalsText().split(QLatin1Char('\n'));
    for (int i = 0; i < 5; ++i) {
        // value() gives an empty string for a line that is not there, where an index out of range
        // would be an error.
        const QStringList cells = lines.value(i).split(QLatin1Char('\t'));
        html +=
            QStringLiteral("<tr><td style=\"color:%1\">&#9632;</td>").arg(MapPicture::colorOf(statusOrder[i]).name());
        for (int c = 0; c < cells.size(); ++c)
            html += QStringLiteral("<td%1>%2</td>")
                        .arg(c == 0 ? QString() : QStringLiteral(" align=\"right\""), cells[c].toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    m_totals->setText(html);

    // The list keeps its place while the map grows under a running rescue.
    const int scrolled = m_failedView->verticalScrollBar()->value();
    // The reset may send the view back to its top, which is why the scroll value is read before it
    // and set again after it.
    m_model->setMap(map);
    m_failedView->verticalScrollBar()->setValue(scrolled);
    m_whole = MapSummary(map);
    // A rewritten map often has the same length, so zoom and row would select the same bytes as
    // before and updateView() would keep the old picture. No real slice begins at -1, so this
    // forces a new one.
    m_shownFirst = m_shownEnd = -1;
    m_failedTitle->setText(
        tr("Failed areas: %1 in %2, %3 in all")
            .arg(areaCount(m_model->rowCount()), placeCount(map.failedAreas()), ShortByteSize(map.failedBytes())));
    updateView();
}

void MapViewer::problemChanged()
{
    const QString& problem = m_file->problem();
    m_banner->setText(problem);
    m_banner->setVisible(!problem.isEmpty());
    // With a map loaded the heading stays as it is and goes on describing the last good map, while
    // the banner says what is wrong.
    if (!m_file->hasMap())
        m_heading->setText(tr("<b>%1</b>: no map yet.").arg(m_file->path().toHtmlEscaped()));
}

// At least one column and one row, even for a picture smaller than a cell: other methods divide by
// these numbers. With a pitch of 8, a picture of 804 by 400 pixels would give 100 columns and 50
// rows.
QSize MapViewer::gridSize() const
{
    return QSize(std::max(1, m_picture->width() / MapCells::minPitch),
                 std::max(1, m_picture->height() / MapCells::minPitch));
}

qint64 MapViewer::maxZoom() const
{
    // Down to one byte a cell, and rows a scroll bar can count.
    const qint64 length = m_file->hasMap() ? m_file->map().length() : 0;
    const QSize grid = gridSize();
    qint64 zoom = 1;
    // Doubles as long as the next step still leaves a byte for each cell and no more than maxRows
    // rows. A grid of 100 by 50 has 5000 cells; for 40000 bytes the zoom goes 1, 2, 4, 8 and stops
    // there, as 16 would need 80000 cells. An empty map stays at 1.
    while (Wide(zoom) * 2 * grid.width() * grid.height() <= length && zoom * 2 * grid.height() <= maxRows)
        zoom *= 2;
    return zoom;
}

qint64 MapViewer::totalRows() const { return m_zoom * gridSize().height(); }

// The row of the zoomed grid that holds a byte, counted from the top of the whole map. It uses the
// current m_zoom, so callers set that first. The grid of 100 by 50 at zoom 2 has 10000 cells; in a
// map of 40000 bytes, byte 20000 is in cell 5000 and so in row 50.
qint64 MapViewer::rowOf(qint64 pos) const
{
    const qint64 length = m_file->map().length();
    if (length <= 0)
        return 0;
    // A position times a cell count can exceed 64 bits on a large source, hence the wide type
    // until after the division.
    const Wide cells = Wide(totalRows()) * gridSize().width();
    return qint64(Wide(pos) * cells / length / gridSize().width());
}

void MapViewer::zoomBy(int steps, QPoint anchor)
{
    if (!m_file->hasMap())
        return;
    // The byte to hold still is looked up before m_zoom changes, since the picture's cells still
    // show the old zoom. It is the start of the cell at the anchor or, without a cell there, of
    // one near the middle of the picture.
    const QSize grid = gridSize();
    int screenRow = grid.height() / 2;
    qint64 pos = -1;
    const int cell = anchor.x() >= 0 ? m_picture->cells().cellAt(anchor) : -1;
    if (cell >= 0) {
        pos = m_picture->cells().start(cell);
        screenRow = anchor.y() / MapCells::minPitch;
    } else if (m_picture->cells().count() > 0) {
        // A short map can have fewer cells than the grid has places, so the middle is limited to
        // the last cell.
        const int middle = std::min(m_picture->cells().count() - 1, grid.width() * screenRow);
        pos = m_picture->cells().start(middle);
    }
    const qint64 top = maxZoom();
    qint64 zoom = m_zoom;
    for (; steps > 0 && zoom < top; --steps)
        zoom *= 2;
    for (; steps < 0 && zoom > 1; ++steps)
        zoom /= 2;
    m_zoom = zoom;
    // If the byte now lies in row 50 and was seen 10 rows below the top, row 40 becomes the top
    // and the byte stays where it was. Near the ends of the map this can fall outside the grid,
    // and updateView() pulls it back.
    m_topRow = pos >= 0 ? rowOf(pos) - screenRow : 0;
    updateView();
}

void MapViewer::showWholeMap()
{
    m_zoom = 1;
    m_topRow = 0;
    updateView();
}

void MapViewer::showArea(const MapArea& area)
{
    if (!m_file->hasMap() || area.size <= 0)
        return;
    // The smallest zoom at which a cell holds at most a quarter of the area.
    const QSize grid = gridSize();
    const qint64 length = m_file->map().length();
    const qint64 top = maxZoom();
    qint64 zoom = 1;
    // For 40000000 bytes on 5000 cells and an area of 4000 bytes, the limit is 1001 bytes a cell:
    // zoom 4 gives 2000, zoom 8 gives 1000, so it stops at 8 and the area spans about four cells.
    // The added 1 makes the limit one byte for areas of under four bytes.
    while (zoom < top && Wide(length) > Wide(zoom) * grid.width() * grid.height() * (area.size / 4 + 1))
        zoom *= 2;
    m_zoom = zoom;
    // Puts the start of the area half a picture below the top, so that what lies before it is seen
    // as well.
    m_topRow = rowOf(area.pos) - grid.height() / 2;
    updateView();
}

void MapViewer::updateView()
{
    if (!m_file->hasMap())
        return;
    const RescueMap& map = m_file->map();
    const QSize grid = gridSize();
    // A smaller map or another picture size can lower the highest zoom. This comes before
    // totalRows(), which multiplies by m_zoom; as the zoom is at least 1, the rows never number
    // fewer than the grid's height and the limit for m_topRow is not negative.
    m_zoom = std::clamp<qint64>(m_zoom, 1, maxZoom());
    const qint64 rows = totalRows();
    m_topRow = std::clamp<qint64>(m_topRow, 0, rows - grid.height());

    {
        // A narrower range can move the bar's value by itself; its signal would then overwrite
        // m_topRow and enter this method again halfway through.
        const QSignalBlocker quiet(m_scroll);
        m_scroll->setRange(0, int(rows - grid.height()));
        m_scroll->setPageStep(grid.height());
        m_scroll->setSingleStep(1);
        m_scroll->setValue(int(m_topRow));
    }
    qint64 first = 0;
    qint64 end = map.length();
    if (m_zoom > 1) {
        const Wide cells = Wide(rows) * grid.width();
        // At zoom 2 the grid of 100 by 50 has 100 rows and 10000 cells. With 40000 bytes and top
        // row 40, the slice runs from 16000 to 36000, half of the map. Here end still holds the
        // map's length, so first must be worked out before end is overwritten.
        first = qint64(Wide(m_topRow) * grid.width() * end / cells);
        end = qint64(Wide(m_topRow + grid.height()) * grid.width() * end / cells);
    }
    // The picture lays a summary out anew at its own size; only another
    // slice of the map needs a walk over the areas.
    if (first != m_shownFirst || end != m_shownEnd) {
        // At zoom 1 the slice is the whole map, and its summary was already made in mapChanged().
        if (m_zoom == 1)
            m_picture->setSummary(m_whole);
        else
            m_picture->setMap(map, first, end);
        m_shownFirst = first;
        m_shownEnd = end;
    }
    m_picture->setPosition(map.currentPos);
    updateZoomLabel();
}

void MapViewer::updateZoomLabel()
{
    const MapCells& cells = m_picture->cells();
    // The first cell stands for all of them in the label. A picture with no cells yet leaves the
    // size blank.
    const QString cell = cells.count() > 0 ? ShortByteSize(cells.end(0) - cells.start(0)) : QString();
    m_zoomLabel->setText(m_zoom == 1 ? tr("One cell: %1").arg(cell)
                                     : tr("Zoom %1x, one cell: %2").arg(m_zoom).arg(cell));
}

bool MapViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture) {
        if (event->type() == QEvent::Resize) {
            // The widget already has its new width and height when this event arrives, so
            // gridSize() is right, though the cells are still laid out for the old size. The event
            // is then passed on to the picture.
            updateView();
            // The picture lays itself out after this filter.
            QMetaObject::invokeMethod(this, &MapViewer::updateZoomLabel, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // A usual wheel notch is 120 units, so 240 gives 2 and -120 gives -1; positive means
            // away from the user.
            const int notches = wheel->angleDelta().y() / 120;
            if (notches == 0)
                return true;
            // With Ctrl the wheel zooms about the byte under the pointer. Otherwise each notch
            // moves three rows, upwards for a positive count, and the scroll bar's own signal
            // updates the view.
            if (wheel->modifiers() & Qt::ControlModifier)
                zoomBy(notches, wheel->position().toPoint());
            else
                m_scroll->setValue(m_scroll->value() - 3 * notches);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace copravo

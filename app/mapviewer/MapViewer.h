#pragma once

#include "MapCells.h"
#include "MapFile.h"

#include <QWidget>

class QLabel;
class QScrollBar;
class QTableView;
class QToolButton;

namespace copravo {

class FailedAreaModel;
class MapPicture;

// copravo-map's window: the picture of a followed mapfile, zoomed and
// scrolled as a tall grid of cells, its totals per status and its failed
// areas; a problem with the file shows above the last good picture.
class MapViewer : public QWidget {
    Q_OBJECT
public:
    explicit MapViewer(MapFile* file, QWidget* parent = nullptr);

    MapPicture* picture() const { return m_picture; }
    QScrollBar* scrollBar() const { return m_scroll; }
    QTableView* failedAreas() const { return m_failedView; }
    QLabel* banner() const { return m_banner; }
    QString totalsText() const;

    qint64 zoom() const { return m_zoom; }
    // Zooms by a power of two (negative: out), keeping the byte at the
    // picture's point where it is.
    void zoomBy(int steps, QPoint anchor = QPoint(-1, -1));
    void showWholeMap();
    // Zooms and scrolls so that the area fills several cells.
    void showArea(const MapArea& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mapChanged();
    void problemChanged();
    void updateView();
    void updateZoomLabel();
    // The picture's grid without zoom: columns and rows of the smallest cells.
    QSize gridSize() const;
    qint64 totalRows() const;
    qint64 rowOf(qint64 pos) const;
    qint64 maxZoom() const;

    MapFile* m_file;
    FailedAreaModel* m_model;
    MapPicture* m_picture;
    QScrollBar* m_scroll;
    QLabel* m_banner;
    QLabel* m_heading;
    QLabel* m_totals;
    QLabel* m_zoomLabel;
    QLabel* m_failedTitle;
    QTableView* m_failedView;
    qint64 m_zoom = 1;
    qint64 m_topRow = 0;
    // The whole map's summary, made once a map: zooming out and resizing the
    // whole map's picture never walk millions of areas again.
    MapSummary m_whole;
    qint64 m_shownFirst = -1;
    qint64 m_shownEnd = -1;
};

} // namespace copravo

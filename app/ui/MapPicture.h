#pragma once

#include "MapCells.h"
#include "RescueMap.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

namespace copravo {

// The source as a grid of cells, each a slice of it coloured by the worst
// status in it, with the current position marked. It keeps a summary of the
// map, never the areas: a live rescue hands it a new map several times a
// second, and a map of millions of areas is summarised in one walk.
class MapPicture : public QWidget {
    Q_OBJECT
public:
    explicit MapPicture(QWidget* parent = nullptr);

    void setMap(const RescueMap& map);
    // Shows only the bytes [first, end) of the map (zoomed in); end -1 is the
    // map's end.
    void setMap(const RescueMap& map, qint64 first, qint64 end);
    // A summary made before: a viewer going back to a view it has shown.
    void setSummary(const MapSummary& summary);
    void setPosition(qint64 position); // -1: no mark

    qint64 position() const { return m_position; }
    const MapCells& cells() const { return m_cells; }
    // The tooltip of a cell: its byte range and the statuses in it.
    QString cellText(int cell) const;

    static QColor colorOf(AreaStatus status);
    static QString nameOf(AreaStatus status);
    // The picture of a map at a size, without a window.
    static QImage render(const RescueMap& map, QSize size, qint64 position = -1);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    static void paintCells(QPainter& painter, const MapCells& cells, int marked);
    static void paintCell(QPainter& painter, const MapCells& cells, int cell, bool marked);

    MapSummary m_summary;
    MapCells m_cells;
    qint64 m_position = -1;
    QImage m_image; // the cells as last drawn; a paint only copies it
};

// Which colour is which status, in the picture's own colours and words.
class MapLegend : public QWidget {
    Q_OBJECT
public:
    explicit MapLegend(QWidget* parent = nullptr);
};

} // namespace copravo

#pragma once

#include "RescueMap.h"

#include <QAbstractTableModel>

#include <vector>

namespace copravo {

QString hexPosition(qint64 pos);

// The areas of a map whose reads failed (still to trim, to scrape, or bad),
// as rows of position, size and status: a view asks only for the rows it
// shows, so a map of millions of bad areas lists at once.
class FailedAreaModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PositionColumn, SizeColumn, StatusColumn, ColumnCount };

    explicit FailedAreaModel(QObject* parent = nullptr);

    void setMap(const RescueMap& map);
    const MapArea& area(int row) const { return m_areas[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<MapArea> m_areas;
};

} // namespace copravo

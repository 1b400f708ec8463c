/*
 * Turns a map into a table of its failed areas, one row for each, for a Qt view. setMap() copies
 * those areas into m_areas inside a model reset, and the view then asks rowCount(), columnCount(),
 * headerData() and data() for what it draws. Cell text is made on each request, so only the areas
 * themselves are stored.
 */
#include "FailedAreaModel.h"

#include "MapPicture.h"
#include "StatusText.h"

#include <limits>

namespace copravo {

// Position 4608 is 1200 in base 16 and gives 0x00001200; a position of more than eight digits
// keeps them all.
QString hexPosition(qint64 pos)
{
    // As mapfiles write positions: upper-case digits, eight at the least.
    return QStringLiteral("0x") + QString::number(pos, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

FailedAreaModel::FailedAreaModel(QObject* parent) : QAbstractTableModel(parent) {}

void FailedAreaModel::setMap(const RescueMap& map)
{
    // Views must learn of the change before m_areas is touched, so all the work stands between the
    // begin and the end of the reset.
    beginResetModel();
    m_areas.clear();
    for (const MapArea& a : map.areas())
        if (isFailedStatus(a.status))
            m_areas.push_back(a);
    // A view counts rows in int; a longer list is shown up to there.
    if (m_areas.size() > size_t(std::numeric_limits<int>::max()))
        m_areas.resize(size_t(std::numeric_limits<int>::max()));
    endResetModel();
}

int FailedAreaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_areas.size()); }

int FailedAreaModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FailedAreaModel::data(const QModelIndex& index, int role) const
{
    // An index kept from a longer map can point past the end of a newer one; it gets an empty
    // value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MapArea& a = m_areas[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case PositionColumn:
            return hexPosition(a.pos);
        case SizeColumn:
            return ShortByteSize(a.size);
        case StatusColumn:
            return MapPicture::nameOf(a.status);
        }
    } else if (role == Qt::ToolTipRole && index.column() == SizeColumn) {
        return tr("%1 bytes").arg(QLocale().toString(a.size));
    } else if (role == Qt::DecorationRole && index.column() == StatusColumn) {
        return MapPicture::colorOf(a.status);
    } else if (role == Qt::TextAlignmentRole && index.column() != StatusColumn) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant FailedAreaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PositionColumn:
        return tr("Position");
    case SizeColumn:
        return tr("Size");
    case StatusColumn:
        return tr("Status");
    }
    return {};
}

} // namespace copravo

/*
 * Keeps a bounded, filtered run of log entries and serves it to a table view. Append() filters a
 * batch, drops the oldest rows to make room and adds the rest, telling the view of each change
 * before and after it. The address filter acts only on entries as they arrive, while the hex
 * switch only changes how the data column is drawn.
 */
#include "ui/TrafficModel.h"

#include "link/TrafficText.h"
#include "ui/Wording.h"

#include <QBrush>
#include <QColor>

namespace ui {

using ds_link::TTrafficDirection;
using ds_link::TTrafficEntry;

TTrafficModel::TTrafficModel(std::size_t capacity, QObject* parent) : QAbstractTableModel(parent), capacity_(capacity)
{}

// Requests and answers carry the address in their second and third characters.
bool TTrafficModel::Passes(const TTrafficEntry& entry) const
{
    // Skips the first character and compares the next ones: "#0ALR" becomes "0ALR" and passes
    // address "0A". The min() keeps sliced() in range for an empty entry, which then fails a
    // two-digit filter.
    return !address_ ||
           QByteArrayView(entry.bytes).sliced(std::min<qsizetype>(1, entry.bytes.size())).startsWith(*address_);
}

void TTrafficModel::Append(const std::vector<TTrafficEntry>& entries)
{
    std::vector<const TTrafficEntry*> passing;
    for (const TTrafficEntry& entry : entries)
        if (Passes(entry))
            passing.push_back(&entry);
    // Keeps the newest capacity_ entries of the batch, so that the subtraction below cannot wrap
    // around.
    if (passing.size() > capacity_)
        passing.erase(passing.begin(), passing.end() - std::ptrdiff_t(capacity_));
    if (passing.empty())
        return;
    const std::size_t room = capacity_ - passing.size();
    if (rows_.size() > room) {
        // With capacity 100, 95 rows and 10 new entries, room is 90: rows 0 to 4 go, and the new
        // ones become rows 90 to 99.
        beginRemoveRows({}, 0, int(rows_.size() - room) - 1);
        rows_.erase(rows_.begin(), rows_.end() - std::ptrdiff_t(room));
        endRemoveRows();
    }
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + passing.size()) - 1);
    for (const TTrafficEntry* entry : passing)
        rows_.push_back(*entry);
    endInsertRows();
}

void TTrafficModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Rows already held are not filtered again; the caller clears the model and appends the log anew.
void TTrafficModel::SetAddress(const std::optional<QByteArray>& address) { address_ = address; }

void TTrafficModel::SetHex(bool hex)
{
    hex_ = hex;
    // An empty table has no last row to name. The tooltip is hex in either mode, so only the
    // display role changes.
    if (!rows_.empty())
        emit dataChanged(index(0, Data), index(int(rows_.size()) - 1, Data), {Qt::DisplayRole});
}

int TTrafficModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TTrafficModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TTrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const TTrafficEntry& entry = rows_[std::size_t(index.row())];
    if (role == Qt::ForegroundRole && entry.direction == TTrafficDirection::Echo)
        return QBrush(QColor(0x80, 0x80, 0x80));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case SinceOpen:
        return ds_link::SinceOpenText(entry.sinceOpenUs);
    case WallClock:
        // The tooltip keeps the 11 leading characters that the cell leaves out.
        return role == Qt::ToolTipRole ? ds_link::WallClockText(entry.wallUs)
                                       : ds_link::WallClockText(entry.wallUs).sliced(11);  // the time of day
    case Direction:
        return ds_link::DirectionText(entry, TrafficWords());
    case Speed:
        return entry.baud;
    case Data:
        if (role == Qt::ToolTipRole)
            return ds_link::HexText(entry.bytes);
        return hex_ ? ds_link::HexText(entry.bytes) : ds_link::VisibleText(entry.bytes);
    default:
        return {};
    }
}

QVariant TTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case SinceOpen:
        return tr("От открытия, с");
    case WallClock:
        return tr("Время");
    case Direction:
        return tr("Направление");
    case Speed:
        return tr("Скорость");
    case Data:
        return tr("Данные");
    default:
        return {};
    }
}

}  // namespace ui

#pragma once
// The traffic log as a table for the window: the entries taken from the log so far (at
// most its capacity), filtered by address, with the data as text or as hex.

#include "link/Traffic.h"

#include <QAbstractTableModel>
#include <QByteArray>

#include <deque>
#include <optional>
#include <vector>

namespace ui {

class TTrafficModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { SinceOpen, WallClock, Direction, Speed, Data, ColumnCount };

    explicit TTrafficModel(std::size_t capacity, QObject* parent = nullptr);

    // Appends the entries that pass the filter, dropping the oldest rows beyond the capacity.
    void Append(const std::vector<ds_link::TTrafficEntry>& entries);
    void Clear();
    // Only the entries of this address (two hexadecimal digits) from now on; none: all.
    void SetAddress(const std::optional<QByteArray>& address);
    void SetHex(bool hex);
    bool Passes(const ds_link::TTrafficEntry& entry) const;
    const std::deque<ds_link::TTrafficEntry>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::size_t capacity_;
    std::deque<ds_link::TTrafficEntry> rows_;
    std::optional<QByteArray> address_;
    bool hex_ = false;
};

}  // namespace ui

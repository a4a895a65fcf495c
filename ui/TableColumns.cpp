/*
 * Sizes table columns in pixels from font metrics and style margins, so the widths follow the
 * current font and scale. FitColumns sets each width outright from the header and a sample text,
 * while WidenToContents only grows columns to the items held. Where both are used, FitColumns goes
 * first, since it may narrow a column the other had widened.
 */
#include "ui/TableColumns.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace ui {

namespace {

// The room a cell's text takes: the text and the item's margins on both sides.
int CellWidth(const QTableView& table, const QString& text)
{
    // The style's focus margin plus one is what Qt's item delegate leaves beside the text. With a
    // style margin of 2, a text of 50 pixels takes 50 + 2 * 3 + 2 = 58.
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    return table.fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
}

int HeaderWidth(const QTableView& table, int column)
{
    const QHeaderView& header = *table.horizontalHeader();
    const QString text = table.model() ? table.model()->headerData(column, Qt::Horizontal).toString() : QString();
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    return header.fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
}

void Widen(QTableView& table, int column, int width)
{
    if (width > table.columnWidth(column))
        table.setColumnWidth(column, width);
}

}  // namespace

void FitColumns(QTableView& table, const QStringList& widest)
{
    const int columns = table.model() ? table.model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        table.setColumnWidth(column, std::max(HeaderWidth(table, column),
                                              column < widest.size() ? CellWidth(table, widest[column]) : 0));
}

void WidenToContents(QTableWidget& table)
{
    for (int column = 0; column < table.columnCount(); ++column) {
        // Cells without an item are skipped, so a column with no items stays at 0 here and keeps
        // its width.
        int width = 0;
        for (int row = 0; row < table.rowCount(); ++row)
            if (const QTableWidgetItem* item = table.item(row, column))
                width = std::max(width, CellWidth(table, item->text()));
        Widen(table, column, width);
    }
}

}  // namespace ui

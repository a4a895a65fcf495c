#pragma once
// A table's columns wide enough for their headers and for the texts they hold, in either
// language and at any scale.

#include <QStringList>

class QTableView;
class QTableWidget;

namespace ui {

// Each column as wide as the wider of its header and `widest[column]`, a text as wide as
// the widest it is to show (none for a column that shows nothing wider than its header).
void FitColumns(QTableView& table, const QStringList& widest);
// Each column at least as wide as every text it holds now; no column is narrowed, so that
// a table that outgrows its room scrolls sideways rather than cut a value short.
void WidenToContents(QTableWidget& table);

}  // namespace ui

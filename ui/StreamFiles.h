#pragma once
// The files the stream page writes beside its recording: where the user saves one (a save
// dialog in the folder last used for its kind, a name with the time in it), and the
// chart's picture.

#include "platform/Files.h"

#include <QString>

#include <optional>

class QWidget;

namespace ui {

class TChart;
class TRecentFolders;

enum class TStreamFile { Recording, Image };

// The file the user chooses for `kind`, asked over `parent`; empty when cancelled. Its
// folder is remembered in `folders`.
QString AskForStreamFile(QWidget* parent, TRecentFolders& folders, TStreamFile kind);

// The chart as PNG at `scale` times its size on screen, saved whole; the failure, none
// when saved.
std::optional<platform::TFileFailure> SaveChartImage(TChart& chart, const QString& path, int scale);

}  // namespace ui

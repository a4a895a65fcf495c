#pragma once
// The files of the stream page: where the user saves a recording or the chart's picture (a
// save dialog in the folder last used for its kind, a name with the time in it), the
// recording to open, and the picture itself.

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

// The recording the user chooses to open, asked over `parent` in the folder of the
// recordings; empty when cancelled.
QString AskForRecordingToOpen(QWidget* parent, TRecentFolders& folders);

// The chart as PNG at `scale` times its size on screen, saved whole; the failure, none
// when saved.
std::optional<platform::TFileFailure> SaveChartImage(TChart& chart, const QString& path, int scale);

}  // namespace ui

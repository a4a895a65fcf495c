#pragma once
// The tools of a live chart, shared by the pages that show one: pause and resume (a button
// and the menu's items), the way back to the live view, and the chart's picture saved as
// PNG. Window's thread only.

#include "platform/Files.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;

namespace ui {

class TChart;
class TPanelHost;

class TChartTools final : public QObject {
    Q_OBJECT

public:
    // The chart and the button, placed by the page, outlive the tools.
    TChartTools(TChart& chart, QPushButton& pauseButton, TPanelHost& host, QObject* parent);

    void TogglePause();
    // The chart as PNG at `scale` times its size on screen, saved whole; the failure, none
    // when saved.
    std::optional<platform::TFileFailure> SaveImage(const QString& path, int scale);

    // Asks for the file of the picture; empty when the user cancels. A save dialog in the
    // folder last used for pictures unless replaced.
    std::function<QString()> ChooseImageFile;

    // The menu's items: pause or continue, and back to the live view; the pictures.
    void AddViewActions(QMenu& menu);
    void AddImageActions(QMenu& menu);

private:
    void ShowPauseButton();
    void SaveImageClicked(int scale);

    TChart& chart_;
    QPushButton& pauseButton_;
    TPanelHost& host_;
};

}  // namespace ui

/*
 * Ties a chart to a pause button, menu items and the saving of its picture. A click or a menu item
 * changes only the chart; the button's text follows when the chart signals ViewChanged, so the
 * paused state is kept in the chart alone. Saving asks ChooseImageFile for a path and shows a
 * failure through the host.
 */
#include "ui/ChartTools.h"

#include "ui/Chart.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"
#include "ui/StreamFiles.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

namespace ui {

namespace {

// The texts of the stream page's panel, where these tools began.
QString PanelText(const char* text) { return QCoreApplication::translate("ui::TStreamPanel", text); }

// Only marked for translation here; PanelText translates them at each use, in the language in
// force at that time.
const char* const kPause = QT_TRANSLATE_NOOP("ui::TStreamPanel", "Пауза");
const char* const kContinue = QT_TRANSLATE_NOOP("ui::TStreamPanel", "Продолжить");

}  // namespace

TChartTools::TChartTools(TChart& chart, QPushButton& pauseButton, TPanelHost& host, QObject* parent)
    : QObject(parent), chart_(chart), pauseButton_(pauseButton), host_(host)
{
    connect(&pauseButton_, &QPushButton::clicked, this, &TChartTools::TogglePause);
    connect(&chart_, &TChart::ViewChanged, this, &TChartTools::ShowPauseButton);
    ChooseImageFile = [this] { return AskForStreamFile(chart_.window(), host_.Folders(), TStreamFile::Image); };
    // No ViewChanged has come yet, so the first text is set by hand.
    ShowPauseButton();
}

void TChartTools::TogglePause()
{
    if (chart_.Paused())
        chart_.Resume();
    else
        chart_.Pause();
}

void TChartTools::ShowPauseButton() { pauseButton_.setText(PanelText(chart_.Paused() ? kContinue : kPause)); }

std::optional<platform::TFileFailure> TChartTools::SaveImage(const QString& path, int scale)
{
    return SaveChartImage(chart_, path, scale);
}

void TChartTools::SaveImageClicked(int scale)
{
    const QString path = ChooseImageFile();
    if (path.isEmpty())
        return;
    if (const auto failure = SaveImage(path, scale))
        host_.ShowError(WriteFailureText(*failure));
}

void TChartTools::AddViewActions(QMenu& menu)
{
    // The text is chosen once, as the item is added: a menu kept through a pause would still show
    // the old word.
    menu.addAction(PanelText(chart_.Paused() ? kContinue : kPause), this, &TChartTools::TogglePause);
    menu.addAction(PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Вернуться к живому графику")), &chart_,
                   &TChart::ResetView);
}

void TChartTools::AddImageActions(QMenu& menu)
{
    menu.addAction(PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Сохранить изображение…")), this,
                   [this] { SaveImageClicked(1); });
    menu.addAction(PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Сохранить изображение (2x)…")), this,
                   [this] { SaveImageClicked(2); });
}

}  // namespace ui

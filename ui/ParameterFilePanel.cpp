/*
 * Puts three buttons on the parameter page and runs the save, load and compare actions behind
 * them. Each action gets its path from ChooseFile and goes through the TParametersView interface
 * for the page's values, so it does not touch the page's edits itself. Register values are the
 * common form: saving turns the page into registers, loading turns registers back into a page. The
 * file last loaded is kept in loaded_, so that a later save can carry over the sensor recorded in
 * it. Failures leave an action as exceptions with the user's text, except a rejected field and a
 * busy program, which are told directly.
 */
#include "ui/ParameterFilePanel.h"

#include "operations/Failure.h"
#include "operations/Operations.h"
#include "operations/SensorListing.h"
#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "ui/ComparisonDialog.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"
#include "ui/RecentFolders.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>

#include <stdexcept>

namespace ui {

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::SensorInfoOf;
using operations::TOperation;
using operations::TParameterPage;
using operations::TSensorInfo;
using protocol::TDevicePtr;

namespace {

// Under the right-hand column, level with the last row of the left one (ComboBoxEx6).
constexpr int kTop = 368;
// One left edge for each column: 413 + 140 ends at 553 and the next button starts at 565, a gap of
// 12. A change of kWidth has to move these too.
constexpr int kLefts[] = {413, 565, 717};
constexpr int kWidth = 140;
constexpr int kHeight = 25;

// The same key reads the starting folder and remembers the new one in AskForFile.
const QString kFolderKind = QStringLiteral("parameters");
// Only marked for translation here; tr() in AskForFile looks it up, so the context named here has
// to stay that of the class.
const char* const kFilter = QT_TRANSLATE_NOOP("ui::TParameterFilePanel", "Файлы параметров (*.json);;Все файлы (*)");

// The page becomes the button's parent and deletes it. The column indexes kLefts unchecked, so it
// must be 0 to 2.
QPushButton* MakeButton(QWidget* page, const char* name, const QString& text, int column)
{
    auto* button = new QPushButton(text, page);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(kLefts[column], kTop, kWidth, kHeight);
    return button;
}

// Turns a file error into an exception that carries the text for the user; other exceptions pass
// through unchanged.
paramfile::TParameterFile LoadFile(const QString& path)
{
    try {
        return paramfile::Load(path);
    } catch (const operations::json::EFileError& failure) {
        throw std::runtime_error(FileErrorText(failure.Error()).toStdString());
    }
}

}  // namespace

TParameterFilePanel::TParameterFilePanel(QWidget& page, operations::TParametersView& parameters, TPanelHost& host,
                                         const TParameterWords& words, std::function<void(const QString&)> showStatus)
    : QObject(&page),
      SaveButton(MakeButton(&page, "SaveParametersButton", TParameterFilePanel::tr("Сохранить в файл…"), 0)),
      LoadButton(MakeButton(&page, "LoadParametersButton", TParameterFilePanel::tr("Загрузить из файла…"), 1)),
      CompareButton(MakeButton(&page, "CompareParametersButton", TParameterFilePanel::tr("Сравнить с файлом…"), 2)),
      page_(page), parameters_(parameters), host_(host), words_(words), showStatus_(std::move(showStatus))
{
    // Set as a member and called through it by each action, so a replacement put in later takes
    // effect at the next click.
    ChooseFile = [this](TChoice choice) { return AskForFile(choice); };
    const std::pair<QPushButton*, void (TParameterFilePanel::*)()> buttons[] = {
        {SaveButton, &TParameterFilePanel::SaveToFile},
        {LoadButton, &TParameterFilePanel::LoadFromFile},
        {CompareButton, &TParameterFilePanel::CompareWithFile},
    };
    // The copy in "action = action" is needed: the array is local and is gone by the time a button
    // is clicked. The actions report failure by throwing, hence the run inside Guarded.
    for (const auto& [button, action] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, action = action] { Guarded(host_, [&] { (this->*action)(); }); });
}

QString TParameterFilePanel::AskForFile(TChoice choice)
{
    QFileDialog dialog(page_.window(),
                       choice == TChoice::Save ? TParameterFilePanel::tr("Сохранить параметры в файл")
                       : choice == TChoice::Load ? TParameterFilePanel::tr("Загрузить параметры из файла")
                                                 : TParameterFilePanel::tr("Сравнить параметры датчика с файлом"),
                       host_.Folders().Folder(kFolderKind), tr(kFilter));
    dialog.setAcceptMode(choice == TChoice::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet; loading and comparing need one that does.
    dialog.setFileMode(choice == TChoice::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets this one: "probe" becomes "probe.json".
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Reached only after a file was accepted, so a cancelled dialog leaves the remembered folder
    // alone.
    host_.Folders().Remember(kFolderKind, dialog.selectedFiles().constFirst());
    return dialog.selectedFiles().constFirst();
}

TDevicePtr TParameterFilePanel::SelectedDevice() const
{
    try {
        // Null also while the host has no operations; a caller that gets a device therefore knows
        // that Operations() was there.
        return host_.Operations() ? host_.Operations()->SensorNamed(host_.SelectedSensor()) : nullptr;
    } catch (const platform::EConvertError&) {
        return nullptr;  // the selector names no sensor
    }
}

paramfile::TSensorOrigin TParameterFilePanel::OriginOf(const TParameterPage& page) const
{
    // Compares the registers the page was last shown with, which typing in the edits does not
    // change. Once a page with other registers is shown, the selected sensor counts again.
    if (loaded_ && page.Registers == loaded_->parameters)
        return loaded_->sensor;
    // No sensor selected: the page stands for none.
    const TDevicePtr device = SelectedDevice();
    return paramfile::OriginOf(device ? SensorInfoOf(*device) : TSensorInfo{});
}

void TParameterFilePanel::SaveToFile()
{
    // Taken once, before the dialog opens, so the values checked are the values written.
    const TParameterPage page = parameters_.ParameterPage();
    const QChar separator = platform::DecimalSeparator();
    // A page that could not be written could not be loaded either.
    if (const auto error = regmap::CheckParameterPage(page, separator)) {
        parameters_.ParameterRejected(*error);
        return;
    }
    // Asked after the check: a page with a bad field never gets as far as a file dialog.
    const QString path = ChooseFile(TChoice::Save);
    if (path.isEmpty())
        return;
    // The registers are built from the fields as they stand now; the ones the page was shown with
    // go along beside them.
    const paramfile::TParameterFile file{OriginOf(page), regmap::RegistersFromPage(page, separator), page.Registers};
    try {
        paramfile::Save(path, file);
    } catch (const operations::json::EFileError& failure) {
        throw std::runtime_error(FileErrorText(failure.Error()).toStdString());
    }
}

void TParameterFilePanel::LoadFromFile()
{
    const QString path = ChooseFile(TChoice::Load);
    if (path.isEmpty())
        return;
    // Throws before the page is touched, so a file that cannot be read changes neither the page
    // nor loaded_.
    const paramfile::TParameterFile file = LoadFile(path);
    parameters_.ShowParameterPage(regmap::PageFromRegisters(file.parameters, platform::DecimalSeparator()));
    // Set last, so loaded_ names only a file whose values have been handed to the page.
    loaded_ = file;
}

void TParameterFilePanel::CompareWithFile()
{
    // Tested before the selection, so that a user who has not searched yet is told to search, not
    // that a sensor is missing.
    if (!host_.HasSensors())
        throw std::runtime_error(
            QCoreApplication::translate("Errors", "Сначала найдите датчик: сравнение читает его параметры")
                .toStdString());
    if (!SelectedDevice())
        throw operations::ESensorNotFound();
    const QString path = ChooseFile(TChoice::Compare);
    if (path.isEmpty())
        return;
    // A read refused for a stream or a polled bus is told by the window; one refused for
    // another operation here.
    if (!host_.Operations()->CanStart()) {
        showStatus_(tr("Идёт другая операция: дождитесь её конца"));
        return;
    }
    // Shown once the sensor is read.
    auto* dialog = new TComparisonDialog(*page_.window(), host_, parameters_, words_, LoadFile(path), path);
    // True leaves the dialog alive after this method returns. On false nothing else here would
    // remove it, so it is deleted at once. A bad file throws from LoadFile above, before the
    // dialog is constructed.
    if (!dialog->ReadSensor())
        delete dialog;
}

}  // namespace ui

/*
 * Compares a parameter file with the registers of the selected sensor, shows the result as a table
 * and writes the differing registers to the sensor. ReadSensor launches a read whose completion,
 * SensorRead, fills sensor_ and has ShowComparison rebuild the table; the first successful read
 * also shows the dialog. WriteDifferences launches a write, and its completion starts ReadSensor
 * again, so the table then tells what the sensor holds and not what was sent. Each launch is
 * bracketed by SetRunning and by TellHere and StopTelling, which have to be undone both in the
 * completion and when the launch is refused.
 */
#include "ui/ComparisonDialog.h"

#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "protocol/Device.h"
#include "ui/AddressClashText.h"
#include "ui/PanelHost.h"
#include "ui/ParameterWords.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ui {

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TOperation;
using operations::TWriteScope;
using protocol::DisplayAddress;
using protocol::TDevicePtr;

namespace {

// The order is shared by the header labels in the constructor and by the cells array in
// ShowComparison, which is indexed with these values; a new column has to go into all three.
enum TColumn { Sign, Parameter, InFile, InSensor };

// A differing row: a soft red behind dark text, whatever the style's colours.
const QColor kDifferingBack(255, 222, 222);
const QColor kDifferingText(90, 0, 0);

// FitRows keeps the width and changes only the height, because the wrapped texts get their row
// heights from the width.
constexpr int kWidth = 820;

QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}  // namespace

TComparisonDialog::TComparisonDialog(QWidget& window, TPanelHost& host, operations::TParametersView& parameters,
                                     const TParameterWords& words, paramfile::TParameterFile file, QString path)
    : QDialog(&window), Table(new QTableWidget(0, 4, this)),
      OnlyDifferencesBox(MakeBox(this, "OnlyDifferencesBox", tr("только отличия"))),
      WithAddressBox(MakeBox(this, "WithAddressBox", tr("с сетевым адресом"))),
      WithSpeedBox(MakeBox(this, "WithSpeedBox", tr("со скоростью UART"))),
      WriteButton(new QPushButton(tr("Записать отличия"), this)), host_(host), parameters_(parameters), words_(words),
      file_(std::move(file)), path_(std::move(path)), sensorLabel_(new QLabel(this)), status_(new QLabel(this))
{
    // The dialog has to be created on the heap, since closing it deletes it. That is also why the
    // completions below hold it through a QPointer.
    setWindowTitle(tr("Сравнение с файлом"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    // The path argument was moved from in the initializer list, so the label reads the member
    // path_.
    auto* fileLabel = new QLabel(tr("Файл: %1").arg(QDir::toNativeSeparators(path_)), this);
    fileLabel->setWordWrap(true);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Table->setObjectName(QStringLiteral("ComparisonTable"));
    Table->setHorizontalHeaderLabels({QString(), tr("Параметр"), tr("В файле"), tr("В датчике")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    Table->setWordWrap(true);
    QHeaderView* header = Table->horizontalHeader();
    header->setSectionResizeMode(Sign, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Parameter, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(InFile, QHeaderView::Stretch);
    header->setSectionResizeMode(InSensor, QHeaderView::Stretch);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    WithAddressBox->setToolTip(tr("Сетевой адрес сравнивается и записывается, только когда отмечено"));
    WithSpeedBox->setToolTip(tr("Скорость UART сравнивается и записывается, только когда отмечено"));
    WriteButton->setObjectName(QStringLiteral("WriteDifferencesButton"));
    status_->setObjectName(QStringLiteral("ComparisonStatus"));
    sensorLabel_->setObjectName(QStringLiteral("Sensor"));
    status_->setWordWrap(true);
    auto* close = new QPushButton(tr("Закрыть"), this);
    // Enter closes; writing to the sensor takes a click of its own.
    WriteButton->setAutoDefault(false);
    close->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addWidget(sensorLabel_);
    auto* ticks = new QHBoxLayout;
    for (QCheckBox* box : {OnlyDifferencesBox, WithAddressBox, WithSpeedBox})
        ticks->addWidget(box);
    ticks->addStretch();
    layout->addLayout(ticks);
    layout->addWidget(Table, 1);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(WriteButton);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(kWidth, 560);

    // A tick compares again with the registers already in sensor_; nothing is sent to the sensor.
    // The note on the last write is dropped, so from then on the status line tells only the count.
    for (QCheckBox* box : {OnlyDifferencesBox, WithAddressBox, WithSpeedBox})
        connect(box, &QCheckBox::toggled, this, [this] {
            note_.clear();
            ShowComparison();
        });
    connect(WriteButton, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { WriteDifferences(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool TComparisonDialog::ReadSensor()
{
    // The sensor as the launch takes it: after a write of the address, the selector has
    // followed it.
    const QString sensor = host_.SelectedSensor();
    // The dialog can be closed, and so deleted, while the read is under way; self is then null and
    // the completion touches nothing. The sensor's name is captured by value, so the completion
    // looks up the sensor that was selected at the launch even if the selection has changed since.
    QPointer<TComparisonDialog> self(this);
    SetRunning(true);
    TellHere();
    const bool started = host_.Operations()->Launch(TOperation::ReadParameters, [self, sensor](bool timedOut) {
        if (!self)
            return;
        self->StopTelling();
        Guarded(self->host_, [&] { self->SensorRead(timedOut, sensor); });
    });
    // Nothing runs after a refused launch, so the state set above is undone here. The register
    // count of a preceding write is dropped too, or a later read would report it as its own.
    if (!started) {
        StopTelling();
        SetRunning(false);
        written_.reset();
        status_->setText(
            tr("Чтение не запущено: дождитесь конца операции, остановите поток результатов или обзор шины"));
    }
    return started;
}

// Ends every read that ReadSensor started. On failure sensor_ and comparison_ stay as they were,
// so the table and its status line remain about the last good read; on success both are replaced.
void TComparisonDialog::SensorRead(bool timedOut, const QString& sensor)
{
    // Has to come before ShowComparison, which leaves the write button disabled while running_ is
    // set.
    SetRunning(false);
    // The read took the sensor's registers into its record; a read that found no sensor
    // compares nothing.
    // A read that ended at an unanswered request took nothing: the table keeps what it had.
    const bool unanswered = host_.Operations()->LastUnanswered();
    const TDevicePtr device = timedOut || unanswered ? nullptr : host_.Operations()->SensorNamed(sensor);
    // Taken and cleared in one step, whatever the read brought, so the count is told once and a
    // later plain read does not repeat it.
    const std::optional<std::size_t> written = std::exchange(written_, std::nullopt);
    if (!device) {
        // A dialog that was never shown has no close to delete it, so it goes here. deleteLater is
        // used because this method of the dialog is still on the stack.
        if (!isVisible()) {
            deleteLater();
            return;
        }
        note_.clear();
        const QString unread = written ? tr("Записано регистров: %1, но датчик не прочитан заново: в таблице "
                                            "прежние значения")
                                             .arg(*written)
                                       : tr("Датчик не прочитан: в таблице прежние значения");
        // Why, as the window's box would have told it.
        status_->setText(failure_.isEmpty() ? unread : unread + QStringLiteral(". ") + failure_);
        return;
    }
    if (written)
        note_ = tr("Записано регистров: %1, датчик прочитан заново.").arg(*written);
    sensor_ = regmap::RegistersOf(*device);
    sensorLabel_->setText(tr("Датчик: %1").arg(DisplayAddress(sensor.toInt())));
    ShowComparison();
    // A reread after a write leaves the size and place the user gave the dialog; fitting belongs
    // to the first showing.
    if (isVisible())
        return;
    // Shown before fitting, because the viewport's height and the row heights are settled only
    // once the dialog has been laid out.
    show();
    FitRows();
}

void TComparisonDialog::FitRows()
{
    // As tall as the rows need at the dialog's width, the address and the speed ticked as
    // well, within the screen; then over the middle of the window again.
    Table->resizeRowsToContents();
    int rows = 0;
    for (int i = 0; i < Table->rowCount(); ++i)
        rows += Table->rowHeight(i);
    // Rows that the two ticks would add are counted at the height of the first row. With 20 rows
    // of 30 pixels in the table and 22 in the full comparison, rows becomes 600 + 2 * 30 = 660.
    if (Table->rowCount() > 0)
        rows += Table->rowHeight(0) *
                int(paramfile::Compare(file_.parameters, *sensor_, {}).rows.size() - comparison_->rows.size());
    // The dialog's height without the viewport is what the other widgets take: at 560 high with a
    // viewport of 300 and 660 pixels of rows, 560 - 300 + 660 = 920. The screen then caps it at
    // nine tenths of its free height, and the minimum size hint outranks that cap.
    int height = this->height() - Table->viewport()->height() + rows;
    if (const QScreen* shown = screen())
        height = std::min(height, shown->availableGeometry().height() * 9 / 10);
    resize(width(), std::max(height, minimumSizeHint().height()));
    move(parentWidget()->geometry().center() - rect().center());
}

// Rebuilds the table, the status line and the write button from file_, sensor_ and the ticks. Does
// nothing before the first successful read, so comparison_ is set only when sensor_ is.
void TComparisonDialog::ShowComparison()
{
    if (!sensor_)
        return;
    const TWriteScope scope{WithAddressBox->isChecked(), WithSpeedBox->isChecked(), std::nullopt};
    comparison_ = paramfile::Compare(file_.parameters, *sensor_, scope);
    Table->setRowCount(0);
    for (const paramfile::TComparedRow& compared : comparison_->rows) {
        // The filter leaves rows out of the table alone; comparison_ keeps them, so the count
        // below and what gets written do not depend on it.
        if (OnlyDifferencesBox->isChecked() && !compared.differs)
            continue;
        const regmap::TParameter& row = *compared.parameter;
        // The row number comes from the table and not from the position in the comparison, because
        // filtered rows leave no gap.
        const int index = Table->rowCount();
        Table->insertRow(index);
        const QString cells[] = {compared.differs ? QStringLiteral("≠") : QStringLiteral("="),
                                 words_.ParameterCaption(row), words_.ParameterValue(row, comparison_->file),
                                 words_.ParameterValue(row, comparison_->sensor)};
        for (int column = Sign; column <= InSensor; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The caption is worded for the reader, so each cell also carries the parameter's own
            // name, by which a row can be identified.
            item->setData(Qt::UserRole, QString::fromLatin1(row.name));
            if (column == Sign)
                item->setTextAlignment(Qt::AlignCenter);
            if (compared.differs) {
                if (column == Sign) {
                    QFont bold = item->font();
                    bold.setBold(true);
                    item->setFont(bold);
                }
                item->setBackground(kDifferingBack);
                item->setForeground(kDifferingText);
                item->setToolTip(tr("В датчике не так, как в файле"));
            }
            Table->setItem(index, column, item);
        }
    }
    Table->setCurrentItem(nullptr);
    // This counts parameters, while note_ speaks of registers, so the two numbers in one line
    // measure different things.
    const std::size_t differing = comparison_->Differences().size();
    const QString count =
        differing == 0 ? tr("Параметры датчика совпадают с файлом") : tr("Отличающихся параметров: %1").arg(differing);
    status_->setText(note_.isEmpty() ? count : note_ + QLatin1Char(' ') + count);
    // The filter box stays usable during an exchange and leads here, so running_ has to be checked
    // or a click on it would enable writing halfway through.
    WriteButton->setEnabled(!running_ && differing > 0);
}

void TComparisonDialog::WriteDifferences()
{
    // The button is disabled in both cases, but the method is public and can be called without it.
    // A set comparison_ also guarantees that sensor_ can be dereferenced below.
    if (running_ || !comparison_)
        return;
    // Compared first without a register list, with the ticks deciding whether address and speed
    // take part; the differing registers then narrow the same scope for the write.
    TWriteScope scope{WithAddressBox->isChecked(), WithSpeedBox->isChecked(), std::nullopt};
    const paramfile::TComparison comparison = paramfile::Compare(file_.parameters, *sensor_, scope);
    scope.registers = comparison.DifferingRegisters();
    if (scope.registers->empty())
        return;
    if (!host_.HasSensors())
        throw std::runtime_error(
            QCoreApplication::translate("Errors", "Сначала найдите датчик: сравнение читает его параметры")
                .toStdString());
    // The page as the sensor will be: the write's checks and its following of the address
    // and the speed take it from there.
    const operations::TParameterPage page =
        regmap::PageFromRegisters(comparison.Merged(), platform::DecimalSeparator());
    // Refused here, in the dialog's own words, before the page changes or anything is sent.
    if (regmap::Sends(scope, regmap::kAddressRegister))
        if (const auto clash = host_.Operations()->AddressClash(page.NetworkAddress)) {
            status_->setText(AddressClashText(*clash));
            return;
        }
    // From here the window's page holds the merged values, so the checks that can refuse the write
    // in the dialog come before it.
    parameters_.ShowParameterPage(page);
    // Counted now, because scope is local and gone by the time the completion runs.
    const std::size_t written = scope.registers->size();
    QPointer<TComparisonDialog> self(this);
    SetRunning(true);
    TellHere();
    const bool started = host_.Operations()->WriteParameters(scope, [self, written](bool timedOut) {
        if (!self)
            return;
        // Both are undone before ReadSensor, which sets them again for its own launch.
        self->StopTelling();
        self->SetRunning(false);
        // No read follows a timeout, so written_ stays empty and the table keeps the values from
        // before the write.
        if (timedOut) {
            self->status_->setText(tr("Запись не завершена: датчик не ответил"));
            return;
        }
        self->written_ = written;  // told with the outcome of the read that follows
        Guarded(self->host_, [&] { self->ReadSensor(); });
    });
    if (!started) {
        StopTelling();
        SetRunning(false);
        status_->setText(
            tr("Запись не запущена: дождитесь конца операции, остановите поток результатов или обзор шины"));
    }
}

// The filter box is left out because it changes only the view, while the other two would change
// the scope of an exchange under way. The status text is set only at the start; whoever ends the
// run writes the outcome.
void TComparisonDialog::SetRunning(bool running)
{
    running_ = running;
    WriteButton->setEnabled(!running && comparison_ && !comparison_->Differences().empty());
    for (QCheckBox* box : {WithAddressBox, WithSpeedBox})
        box->setEnabled(!running);
    if (running)
        status_->setText(tr("Обмен с датчиком…"));
}

// Called before each launch, with failure_ emptied so that an old reason is not joined to a new
// failure. Returning false while the dialog is hidden leaves the text to the window; true means
// the dialog has taken it. StopTelling does not clear failure_, and SensorRead relies on that,
// since it reads it afterwards.
void TComparisonDialog::TellHere()
{
    failure_.clear();
    host_.TellOperationsTo(this, [this](const QString& text) {
        if (!isVisible())
            return false;
        failure_ = text;
        return true;
    });
}

void TComparisonDialog::StopTelling() { host_.TellOperationsTo(nullptr, {}); }

}  // namespace ui

/*
 * Polls several sensors on one bus and shows them as a table of figures and a chart with a line
 * per sensor. The sensors come from a search or a plan file into targets_, and Start copies them
 * to polled_, so a new list can arrive while a poll runs. Readings go into an inbox under a mutex,
 * and a timer has TakeIn move them to the chart and, less often, bring the figures into the table.
 * Stop just asks for the end; Ended, called back by the operations, completes it.
 */
#include "ui/BusPage.h"

#include "operations/BusPlan.h"
#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "protocol/Device.h"
#include "protocol/ReplyDecoder.h"
#include "ui/Chart.h"
#include "ui/ChartTools.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"
#include "ui/RecentFolders.h"
#include "ui/Wording.h"
#include "ui_BusPage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <array>

namespace ui {

namespace busplan = operations::busplan;

using operations::TBusFigures;
using operations::TBusReading;
using operations::TBusSensorState;
using operations::TBusTarget;
using operations::TSensorInfo;
using protocol::DisplayAddress;
using protocol::kOutOfRange;
using protocol::SampleDecimals;

namespace {

// The header labels and the widths in the constructor follow this order, and Columns is their
// count, so a new column has to be added in all three places.
enum TColumn { Address, Label, Latest, Minimum, Maximum, Mean, PollsPerSecond, ReplyTime, Errors, Columns };

// The sensors' colours on the chart, in the order of the table.
const std::array<QColor, 10> kColors = {QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c),
                                        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                                        QColor(0x17, 0xbe, 0xcf)};

QString SensorName(const TBusTarget& target)
{
    const QString address = DisplayAddress(target.address);
    return target.label.isEmpty() ? address : address + u' ' + target.label;
}

// No value gives a blank cell. The number of decimals follows from the sensor's range.
QString Millimetres(const std::optional<double>& value, double range)
{
    return value ? platform::FloatToStrFixed(*value, 10, SampleDecimals(range), platform::DecimalSeparator())
                 : QString();
}

}  // namespace

TBusPage::TBusPage(TPanelHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    // The form object lives just for the constructor, so the widgets needed later are kept as
    // pointers. The page is their parent and deletes them.
    Ui::TBusPage form;
    form.setupUi(this);
    startButton_ = form.StartBusButton;
    stopButton_ = form.StopBusButton;
    planButton_ = form.BusPlanButton;
    pauseButton_ = form.BusPauseButton;
    status_ = form.BusStatus;
    table_ = form.BusTable;
    chart_ = form.BusChart;

    table_->setColumnCount(Columns);
    table_->setHorizontalHeaderLabels({tr("Адрес"), tr("Метка"), tr("Последнее, мм"), tr("Мин., мм"), tr("Макс., мм"),
                                       tr("Среднее, мм"), tr("Опросов/с"), tr("Ответ, мс"), tr("Ошибок")});
    table_->horizontalHeaderItem(ReplyTime)->setToolTip(tr("Время ответа датчика: от запроса до ответа"));
    table_->horizontalHeaderItem(Errors)->setToolTip(
        tr("Ошибки по видам: без ответа + поздние ответы + искажённые ответы"));
    const std::array<int, Columns> widths{80, 120, 100, 80, 80, 90, 70, 70, 60};
    for (int column = 0; column < Columns; ++column)
        table_->setColumnWidth(column, widths[std::size_t(column)]);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(15);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);

    chart_->SetTime(TChartTime::Seconds);
    chart_->setFocusPolicy(Qt::ClickFocus);
    chart_->SetLineReadoutText([this](const TLineSeries& line, const TChartPoint& point) {
        const std::vector<TLineSeries*>& lines = chart_->Lines();
        const auto index = std::size_t(std::find(lines.begin(), lines.end(), &line) - lines.begin());
        const TBusTarget* target = index >= 1 && index <= polled_.size() ? &polled_[index - 1] : nullptr;
        const QChar separator = platform::DecimalSeparator();
        return QStringLiteral("%1   %2   %3")
            .arg(target ? SensorName(*target) : QString(), TChart::SecondsText(point.x),
                 SampleText(target ? target->range : 0, point.outOfRange ? kOutOfRange : 0, point.y, separator));
    });
    tools_ = new TChartTools(*chart_, *pauseButton_, host_, this);
    connect(chart_, &TChart::ContextMenuRequested, this, &TBusPage::ShowMenu);

    connect(startButton_, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { Start(); }); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { Stop(); }); });
    connect(planButton_, &QPushButton::clicked, this, [this] {
        Guarded(host_, [this] {
            if (const QString path = ChoosePlanFile(); !path.isEmpty())
                ShowPlan(path);
        });
    });
    // A replaceable function, so the button's path to ShowPlan does not depend on the dialog. An
    // empty path means that the user cancelled; the folder is then not remembered and no plan is
    // loaded.
    ChoosePlanFile = [this] {
        const QString path = QFileDialog::getOpenFileName(window(), tr("План шины"), host_.Folders().Folder("plans"),
                                                          tr("План шины (*.json);;Все файлы (*)"));
        if (!path.isEmpty())
            host_.Folders().Remember("plans", path);
        return path;
    };

    frame_.setInterval(kFrame);
    connect(&frame_, &QTimer::timeout, this, [this] { TakeIn(); });
}

TBusPage::~TBusPage() = default;

// A sensor that was not identified gets 0 for its range and near limit, whatever the search left
// in those fields.
void TBusPage::ShowSearchResult(const std::vector<TSensorInfo>& sensors)
{
    std::vector<TBusTarget> targets;
    for (const TSensorInfo& sensor : sensors)
        targets.push_back({sensor.address, QString(), sensor.baud, sensor.identified ? sensor.range : 0,
                           sensor.identified ? sensor.nearLimit : 0});
    ShowTargets(std::move(targets), tr("Датчики последнего поиска: %1").arg(sensors.size()));
    fromSearch_ = true;
}

void TBusPage::ForgetSearch()
{
    // A list loaded from a plan does not depend on the search and stays.
    if (fromSearch_)
        ShowTargets({}, tr("Выполните поиск датчиков или загрузите план шины"));
}

bool TBusPage::ShowPlan(const QString& path)
{
    // Loading comes before any change to the page, so a file that cannot be read leaves the former
    // list in place. A plan knows no ranges; they stay 0 until the readings bring them in TakeIn.
    busplan::TBusPlan plan;
    try {
        plan = busplan::Load(path);
    } catch (const operations::json::EFileError& failure) {
        host_.ShowError(FileErrorText(failure.Error()));
        return false;
    }
    std::vector<TBusTarget> targets;
    for (const busplan::TPosition& position : plan.positions)
        targets.push_back({position.address, position.label, plan.baud, 0, 0});
    ShowTargets(std::move(targets),
                tr("План шины %1: позиций %2").arg(QFileInfo(path).fileName()).arg(plan.positions.size()));
    fromSearch_ = false;
    return true;
}

void TBusPage::ShowTargets(std::vector<TBusTarget> targets, const QString& status)
{
    targets_ = std::move(targets);
    // During a poll the rows belong to the sensors being polled, so the new list is stored and the
    // table is left alone.
    if (!polling_) {
        table_->clearContents();
        table_->setRowCount(int(targets_.size()));
        for (int row = 0; row < int(targets_.size()); ++row) {
            SetCell(row, Address, DisplayAddress(targets_[std::size_t(row)].address));
            SetCell(row, Label, targets_[std::size_t(row)].label);
        }
    }
    SetStatus(status);
}

void TBusPage::Start()
{
    operations::TOperations* operations = host_.Operations();
    if (polling_ || !operations)
        return;
    if (targets_.empty()) {
        SetStatus(tr("Нет датчиков: выполните поиск или загрузите план шины"));
        return;
    }
    if (operations->Streaming()) {
        SetStatus(tr("Идёт поток результатов: сначала остановите поток"));
        return;
    }
    {
        // Emptied before the poll is started, because reports may come in as soon as it runs. The
        // marks need one entry per sensor, or BusSilentStretch would ignore the report.
        std::lock_guard lock(inboxMutex_);
        inbox_.clear();
        breakNext_.assign(targets_.size(), false);
    }
    // On refusal polling_ is still false and the timer has not started, so the page stays as it
    // was apart from the status.
    if (!operations->StartBusPoll(targets_, {}, *this, [this](bool) { Ended(); })) {
        SetStatus(tr("Идёт другая операция: дождитесь её конца"));
        return;
    }
    polled_ = targets_;
    polling_ = true;
    ShowTargets(targets_, tr("Идёт обзор шины"));
    chart_->RemoveLines();
    // The lines are added in the order of polled_, which is what lets TakeIn find a line by the
    // sensor's index. With ten colours the eleventh sensor gets the first one again.
    for (std::size_t i = 0; i < polled_.size(); ++i)
        chart_->AddLine(SensorName(polled_[i]), kColors[i % kColors.size()], kPointsPerSensor);
    chart_->ResetView();
    // An invalid clock makes the first TakeIn show the figures without waiting for their interval.
    sinceFigures_.invalidate();
    frame_.start(kFrame);
}

// polling_ stays set until Ended is called, so Start does nothing while the poll is still winding
// down.
void TBusPage::Stop()
{
    if (!polling_)
        return;
    host_.Operations()->StopBusPoll();
    SetStatus(tr("Останавливаем обзор…"));
}

void TBusPage::Ended()
{
    // Takes in the readings left since the last frame and shows the final figures regardless of
    // their interval.
    TakeIn(true);
    polling_ = false;
    frame_.stop();
    SetStatus(tr("Обзор остановлен"));
}

// Touches no widget: the reading is put into the inbox, and TakeIn does the drawing. The silence
// mark is used up by the first reading after it, so the next one continues the line.
void TBusPage::BusReading(const TBusReading& reading)
{
    std::lock_guard lock(inboxMutex_);
    const auto sensor = std::size_t(reading.sensor);
    const bool afterSilence = sensor < breakNext_.size() && breakNext_[sensor];
    if (afterSilence)
        breakNext_[sensor] = false;
    inbox_.push_back({reading, afterSilence});
}

// The first reading after a silent stretch starts a new piece of the sensor's line.
void TBusPage::BusSilentStretch(int sensor, double, double)
{
    std::lock_guard lock(inboxMutex_);
    // Several silent stretches before a reading still make one break.
    if (sensor >= 0 && std::size_t(sensor) < breakNext_.size())
        breakNext_[std::size_t(sensor)] = true;
}

void TBusPage::BusSensorState(int, TBusSensorState) {}  // the figures hold it

// What came since the last frame onto the chart, and the figures into the table.
void TBusPage::TakeIn(bool figures)
{
    {
        // The swap keeps the lock short, and the drawing runs without it. taken_ is emptied at the
        // end of its use, so the inbox gets an empty buffer back.
        std::lock_guard lock(inboxMutex_);
        taken_.swap(inbox_);
    }
    const std::vector<TLineSeries*>& lines = chart_->Lines();
    for (const auto& [reading, afterSilence] : taken_) {
        const std::size_t line = std::size_t(reading.sensor) + 1;  // after the chart's own series
        // An out-of-range reading has no distance; it goes in as 0 with its mark, so the chart can
        // tell it from a real zero.
        if (line < lines.size())
            lines[line]->AddXY(reading.seconds, reading.mm.value_or(0), reading.OutOfRange(), afterSilence);
        if (std::size_t(reading.sensor) < polled_.size())
            polled_[std::size_t(reading.sensor)].range = reading.range;
    }
    taken_.clear();
    // The interval is set just when it differs, because setting it on a running timer starts its
    // wait anew.
    if (const std::chrono::milliseconds interval = TakeInInterval();
        frame_.isActive() && frame_.intervalAsDuration() != interval)
        frame_.setInterval(interval);
    if (!figures && sinceFigures_.isValid() && sinceFigures_.elapsed() < kFiguresInterval.count())
        return;
    sinceFigures_.start();
    if (const operations::TOperations* operations = host_.Operations())
        ShowFigures(operations->BusFigures());
}

// Waits about as long as one pixel column of the chart stands for, since drawing more often would
// show nothing new. With 60 s across 600 pixels that is 1000 * 60 / 600 = 100 ms, then held
// between kFrame and kLongestFrame. A paused chart, no width or an empty time span gives kFrame.
std::chrono::milliseconds TBusPage::TakeInInterval() const
{
    const TChartSpan shown = chart_->ShownTime();
    const int columns = chart_->width();  // a little more than the plot's: never too long
    if (chart_->Paused() || columns < 1 || !(shown.high > shown.low))
        return kFrame;
    const auto column = std::chrono::milliseconds(qint64(1000 * (shown.high - shown.low) / columns));
    return std::clamp(column, kFrame, kLongestFrame);
}

void TBusPage::ShowFigures(const std::vector<TBusFigures>& figures)
{
    const QChar separator = platform::DecimalSeparator();
    // The three counts can differ, so the smallest one sets the end.
    for (int row = 0; row < int(std::min(figures.size(), polled_.size())) && row < table_->rowCount(); ++row) {
        const TBusFigures& f = figures[std::size_t(row)];
        const double range = polled_[std::size_t(row)].range;
        QString latest;
        // Silence goes before the latest reading, so an old value does not pass for a current one.
        // A latest reading without a distance is shown as out of range.
        if (f.state == TBusSensorState::Silent)
            latest = tr("не отвечает");
        else if (f.latest)
            latest = f.latest->mm ? Millimetres(f.latest->mm, range) : SampleText(range, kOutOfRange, 0, separator);
        SetCell(row, Latest, latest);
        SetCell(row, Minimum, Millimetres(f.minimum, range));
        SetCell(row, Maximum, Millimetres(f.maximum, range));
        SetCell(row, Mean, Millimetres(f.mean, range));
        // Blank until there is a reading, where a 0 would look like a measured rate.
        SetCell(row, PollsPerSecond, f.readings ? platform::FloatToStrFixed(f.pollsPerSecond, 10, 1, separator) : "");
        // A slow sensor shows its reply time; "не отвечает" only once it missed several polls.
        SetCell(row, ReplyTime, f.replyMs ? platform::FloatToStrFixed(*f.replyMs, 10, 1, separator) : QString());
        // The sum comes first, then its parts: three time-outs, two late answers and one malformed
        // give "6 = 3+2+1".
        SetCell(
            row, Errors,
            f.Errors() == 0
                ? QStringLiteral("0")
                : QStringLiteral("%1 = %2+%3+%4").arg(f.Errors()).arg(f.timeOuts).arg(f.lateAnswers).arg(f.malformed));
    }
}

void TBusPage::SetCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = table_->item(row, column);
    // A cell has no item until its first text, and again after clearContents. Later calls write
    // just a changed text, which spares the table needless repaints.
    if (!item) {
        item = new QTableWidgetItem(text);
        if (column != Label)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, column, item);
    } else if (item->text() != text) {
        item->setText(text);
    }
}

void TBusPage::SetStatus(const QString& text) { status_->setText(text); }

void TBusPage::ShowMenu(const QPoint& globalPosition)
{
    QMenu menu(window());
    tools_->AddViewActions(menu);
    menu.addSeparator();
    tools_->AddImageActions(menu);
    menu.exec(globalPosition);
}

}  // namespace ui

#include "ui/MainWindow.h"

#include "link/PortNames.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"
#include "operations/SensorListing.h"
#include "platform/NumberText.h"
#include "platform/WakeUp.h"
#include "ui/LineTools.h"
#include "ui/ParameterFilePanel.h"
#include "ui/TChart.h"
#include "ui/TLabeledEdit.h"
#include "ui/TRadioGroup.h"
#include "ui/TStreamPanel.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace ui {

namespace regmap = operations::regmap;

using operations::TDistanceOrigin;
using operations::TFieldError;
using operations::TOperation;
using operations::TParameterPage;
using operations::TParametersStatus;
using operations::TRefusal;
using operations::TResultKind;
using operations::TSampleBatch;
using operations::TSearchOutcome;
using operations::TSensorInfo;
using operations::TStreamStatus;
using protocol::kChartWindow;
using protocol::kOutOfRange;
using protocol::ResultText;
using protocol::TSample;

namespace {

const char* const kTimeoutText = QT_TRANSLATE_NOOP("ui::TMainWindow", "Превышен интервал ожидания ответа от датчика");
const char* const kStreamRunningText =
    QT_TRANSLATE_NOOP("ui::TMainWindow", "Идёт поток результатов: сначала остановите поток");
const char* const kNoSensorText =
    QT_TRANSLATE_NOOP("ui::TMainWindow", "Датчик не выбран: найдите датчики на странице «Найти датчик»");

// What the selector's tooltip tells of a sensor.
QString SensorTip(const TSensorInfo& sensor)
{
    const QString rate = TMainWindow::tr("%1 бод").arg(sensor.baud);
    if (!sensor.identified)
        return rate;
    return TMainWindow::tr("%1, серийный номер %2, %3").arg(sensor.model.trimmed()).arg(sensor.serialNumber).arg(rate);
}

// The status texts of the parameter page (Label2) and of the stream page (Label9).
constexpr std::pair<TParametersStatus, const char*> kParametersCaptions[] = {
    {TParametersStatus::Reading, QT_TRANSLATE_NOOP("ui::TMainWindow", "Чтение...")},
    {TParametersStatus::ReadDone, QT_TRANSLATE_NOOP("ui::TMainWindow", "Чтение параметров завершено")},
    {TParametersStatus::DefaultsRestored, QT_TRANSLATE_NOOP("ui::TMainWindow", "Параметры по умолчанию установлены")},
    {TParametersStatus::Writing, QT_TRANSLATE_NOOP("ui::TMainWindow", "Запись...")},
    {TParametersStatus::Written, QT_TRANSLATE_NOOP("ui::TMainWindow", "Параметры записаны")},
    {TParametersStatus::SavedToFlash, QT_TRANSLATE_NOOP("ui::TMainWindow", "Параметры записанны в FLASH")},
};
constexpr std::pair<TStreamStatus, const char*> kStreamCaptions[] = {
    {TStreamStatus::SettingUp, QT_TRANSLATE_NOOP("ui::TMainWindow", "Запускаем поток...")},
    {TStreamStatus::Starting, QT_TRANSLATE_NOOP("ui::TMainWindow", "Запускаем поток")},
    {TStreamStatus::Started, QT_TRANSLATE_NOOP("ui::TMainWindow", "Поток запущен")},
    {TStreamStatus::Stopping, QT_TRANSLATE_NOOP("ui::TMainWindow", "Останавливаем поток")},
    {TStreamStatus::Stopped, QT_TRANSLATE_NOOP("ui::TMainWindow", "Поток остановлен")},
};

template <typename Status, std::size_t N>
QString CaptionOf(const std::pair<Status, const char*> (&captions)[N], Status status)
{
    for (const auto& [key, caption] : captions)
        if (key == status)
            return TMainWindow::tr(caption);
    return {};
}

QString FailureText(const std::exception& failure) { return QString::fromUtf8(failure.what()); }

}  // namespace

TMainWindow::TMainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    ui.setupUi(this);
    TranslateRadioItems();
    setFixedSize(879, 486);

    using P = TParameterPage;
    pageTexts_ = {{&P::NetworkAddress, ui.LabeledEdit1},     {&P::MeasurePeriod, ui.LabeledEdit2},
                  {&P::OutputPeriodFactor, ui.LabeledEdit7}, {&P::MaxNoResultTime, ui.LabeledEdit8},
                  {&P::LaserBrightness, ui.LabeledEdit13},   {&P::AnalogLowLimit, ui.LabeledEdit3},
                  {&P::AnalogHighLimit, ui.LabeledEdit4},    {&P::Output1FirstEdge, ui.LabeledEdit5},
                  {&P::Output1SecondEdge, ui.LabeledEdit6},  {&P::Output2FirstEdge, ui.LabeledEdit9},
                  {&P::Output2SecondEdge, ui.LabeledEdit10}};
    pageLists_ = {{&P::PowerUpState, ui.ComboBoxEx1},
                  {&P::AnalogOutputEnabled, ui.ComboBoxEx2},
                  {&P::UartSpeedCode, ui.ComboBoxEx4},
                  {&P::AveragingCount, ui.ComboBoxEx6},
                  {&P::BackgroundSuppression, ui.ComboBoxEx7}};

    connect(ui.ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        {
            std::lock_guard lock(selectedMutex_);
            selectedText_ = text;
        }
        platform::WakeWaiters();
    });
    WireHandlers();
    // T = n * t follows the two edits as they are typed.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(ui.LabeledEdit2), static_cast<QLineEdit*>(ui.LabeledEdit7)})
        connect(edit, &QLineEdit::textEdited, this, [this] { ShowOutputPeriod(); });
    settings_ = new TSettingsPanel(*this);
    new TParameterFilePanel(*this);
    streamPanel_ = new TStreamPanel(*this);

    FormCreate();
    lineTools_ = new TLineTools(*this);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainWindow::~TMainWindow() = default;

// The radio groups get their items untranslated, before the tab order is set, so that
// their buttons keep their place in it; their texts are translated here.
void TMainWindow::TranslateRadioItems()
{
    [[maybe_unused]] static const char* const texts[] = {
        QT_TR_NOOP("дискр выход выкл"), QT_TR_NOOP("дискр выход вкл - нач знач  - 0"),
        QT_TR_NOOP("дискр выход вкл - нач знач - 1"), QT_TR_NOOP("От начала диапазона"), QT_TR_NOOP("От датчика")};
    for (TRadioGroup* group : {ui.RadioGroup1, ui.RadioGroup2, ui.RadioGroup3}) {
        QStringList items = group->Items();
        for (QString& item : items)
            item = tr(item.toUtf8().constData());
        group->SetItems(items);
    }
}

void TMainWindow::FormCreate() { ListPorts(); }

void TMainWindow::ListPorts()
{
    for (const serial::TListedPort& port : serial::ListedPorts()) {
        ui.ComboBox2->addItem(port.name);
        ui.ComboBox2->setItemData(ui.ComboBox2->count() - 1, port.devicePath, Qt::ToolTipRole);
    }
    ui.ComboBox2->setCurrentIndex(ui.ComboBox2->count() > 0 ? 0 : -1);
}

void TMainWindow::WireHandlers()
{
    const std::pair<QPushButton*, void (TMainWindow::*)(QObject*)> buttons[] = {
        {ui.Button1, &TMainWindow::ReadParametersClicked}, {ui.Button2, &TMainWindow::PowerOffClicked},
        {ui.Button3, &TMainWindow::PowerOnClicked},        {ui.Button4, &TMainWindow::WriteParametersClicked},
        {ui.Button5, &TMainWindow::SearchClicked},         {ui.Button6, &TMainWindow::StartStreamClicked},
        {ui.Button7, &TMainWindow::StopStreamClicked},     {ui.Button8, &TMainWindow::RestoreDefaultsClicked},
        {ui.Button9, &TMainWindow::LatchClicked},          {ui.Button10, &TMainWindow::ReadLatchedClicked},
        {ui.Button11, &TMainWindow::ReadLastClicked},      {ui.Button15, &TMainWindow::SaveToFlashClicked},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, button = button, handler = handler] { Guarded([&] { (this->*handler)(button); }); });
}

void TMainWindow::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowError(FailureText(failure));
    } catch (...) {
        ShowError(tr("Неизвестная ошибка"));
    }
}

void TMainWindow::ShowError(const QString& text)
{
    if (errorBox_)
        return;
    // Not waited for: the handler that failed ends, and the window goes on handling the
    // line under the box.
    // The texts the logic reports or throws are translated here, in the context "Errors".
    const QString shown = QCoreApplication::translate("Errors", text.toUtf8().constData());
    errorBox_ = new QMessageBox(QMessageBox::Critical, windowTitle(), shown, QMessageBox::Ok, this);
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->setModal(true);
    errorBox_->show();
}

bool TMainWindow::HasSensors() const { return ui.ComboBox1->count() > 0; }

void TMainWindow::LaunchIfSensors(TOperation operation)
{
    if (HasSensors())
        operations_->Launch(operation);
    else
        SetCaption(StatusLabelOf(operation), tr(kNoSensorText));
}

void TMainWindow::PowerOnClicked(QObject*) { LaunchIfSensors(TOperation::PowerOn); }
void TMainWindow::PowerOffClicked(QObject*) { LaunchIfSensors(TOperation::PowerOff); }
void TMainWindow::ReadParametersClicked(QObject*) { LaunchIfSensors(TOperation::ReadParameters); }
void TMainWindow::WriteParametersClicked(QObject*) { LaunchIfSensors(TOperation::WriteParameters); }
void TMainWindow::RestoreDefaultsClicked(QObject*) { LaunchIfSensors(TOperation::RestoreDefaults); }
void TMainWindow::SaveToFlashClicked(QObject*) { operations_->Launch(TOperation::SaveToFlash); }
void TMainWindow::StopStreamClicked(QObject*) { LaunchIfSensors(TOperation::StopStream); }
void TMainWindow::LatchClicked(QObject*) { LaunchIfSensors(TOperation::LatchResult); }
void TMainWindow::ReadLatchedClicked(QObject*) { LaunchIfSensors(TOperation::ReadLatched); }
void TMainWindow::ReadLastClicked(QObject*) { LaunchIfSensors(TOperation::ReadLast); }

void TMainWindow::StartStreamClicked(QObject*)
{
    if (HasSensors())
        operations_->StartStream();
    else
        SetCaption(ui.Label9, tr(kNoSensorText));
}

void TMainWindow::SearchClicked(QObject*)
{
    operations_->StartSearch(ui.Edit1->text(), ui.Edit2->text(), ui.ComboBox2->currentText());
}

void TMainWindow::ShowTimeoutMessage()
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), tr(kTimeoutText), QMessageBox::Ok, this);
    box.exec();
}

void TMainWindow::ResetStatusCaptions()
{
    const std::pair<QLabel*, const char*> captions[] = {
        {ui.Label1, QT_TR_NOOP("Вкл/Выкл")},         {ui.Label20, QT_TR_NOOP("Выбрать действие")},
        {ui.Label2, QT_TR_NOOP("Выбрать действие")}, {ui.Label9, QT_TR_NOOP("Выберите действие")},
        {ui.Label6, QT_TR_NOOP("Выбрать действие")},
    };
    for (const auto& [label, caption] : captions)
        SetCaption(label, tr(caption));
}

void TMainWindow::Beep(QObject*) { QApplication::beep(); }

void TMainWindow::ListIdentification(const std::vector<TSensorInfo>& sensors)
{
    const QChar separator = platform::DecimalSeparator();
    for (const TSensorInfo& sensor : sensors)
        for (const QString& line : ListingLines(sensor, separator))
            ui.Memo1->appendPlainText(line);
}

void TMainWindow::ForgetSensors()
{
    ui.ComboBox1->clear();
    ui.ComboBox1->setEditText(QString());
    ui.ProgressBar1->setValue(0);
    ui.Memo1->setPlainText(tr("Список датчиков устарел: выполните поиск заново"));
}

void TMainWindow::SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    if (label != ui.Label2)  // the page's status line keeps its designed size
        label->adjustSize();
}

void TMainWindow::Log(const QString& line)
{
    SetCaption(ui.Label6, line);
    ui.Memo3->appendPlainText(line);
}

// --- TSensorListView ----------------------------------------------------------------

QString TMainWindow::SelectedSensor() const
{
    std::lock_guard lock(selectedMutex_);
    return selectedText_;
}

void TMainWindow::SearchStarted()
{
    ui.ProgressBar1->setValue(0);
    ui.ComboBox1->clear();
    ui.ComboBox1->setEditText(QString());
    SetCaption(ui.Label20, tr("Поиск..."));
    ui.Memo1->clear();
}

// A range of 0..0 would turn the bar into a busy indicator; with nothing to scan it
// shows empty instead.
void TMainWindow::SetSearchProgressMaximum(int maximum) { ui.ProgressBar1->setMaximum(std::max(maximum, 1)); }

void TMainWindow::StepSearchProgress()
{
    ui.ProgressBar1->setValue(std::min(ui.ProgressBar1->value() + 1, ui.ProgressBar1->maximum()));
}

// ComboBox1 keeps its items sorted as texts.
void TMainWindow::AddSensorItem(const QString& address)
{
    QComboBox* box = ui.ComboBox1;
    int position = 0;
    while (position < box->count() && QString::compare(box->itemText(position), address) <= 0)
        ++position;
    const QString text = box->currentText();
    box->insertItem(position, address);
    box->setEditText(text);
}

void TMainWindow::SensorsFound(const QStringList& addresses)
{
    for (const QString& address : addresses)
        AddSensorItem(address);
    ui.ComboBox1->setCurrentIndex(0);
}

void TMainWindow::SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& sensors)
{
    for (const TSensorInfo& sensor : sensors) {
        const int item = ui.ComboBox1->findText(QString::number(sensor.address));
        if (item >= 0)
            ui.ComboBox1->setItemData(item, SensorTip(sensor), Qt::ToolTipRole);
    }
    SetCaption(ui.Label20, tr("Поиск Завершен"));
    switch (outcome) {
    case TSearchOutcome::NothingFound:
        ui.Memo1->appendPlainText(tr("не найден"));
        return;
    case TSearchOutcome::IdentificationTimedOut: {
        ui.Memo1->appendPlainText(tr("ошибка поиска"));
        std::vector<TSensorInfo> answered;
        std::copy_if(sensors.begin(), sensors.end(), std::back_inserter(answered),
                     [](const TSensorInfo& sensor) { return sensor.identified; });
        ListIdentification(answered);
        return;
    }
    case TSearchOutcome::Identified:
        ListIdentification(sensors);
        return;
    case TSearchOutcome::Found:  // the window's searches identify
        return;
    }
}

void TMainWindow::SensorReaddressed(const QString& from, const QString& to)
{
    QList<std::pair<QString, QVariant>> items;  // text and tooltip
    for (int i = 0; i < ui.ComboBox1->count(); ++i) {
        const QString text = ui.ComboBox1->itemText(i);
        items.append({text == from ? to : text, ui.ComboBox1->itemData(i, Qt::ToolTipRole)});
    }
    ui.ComboBox1->clear();
    for (const auto& [text, tip] : items) {
        AddSensorItem(text);
        ui.ComboBox1->setItemData(ui.ComboBox1->findText(text), tip, Qt::ToolTipRole);
    }
    ui.ComboBox1->setEditText(to);
}

// --- TParametersView ----------------------------------------------------------------

void TMainWindow::ShowParametersStatus(TParametersStatus status)
{
    SetCaption(ui.Label2, CaptionOf(kParametersCaptions, status));
}

void TMainWindow::ShowParameterPage(const TParameterPage& page)
{
    for (const TPageText& text : pageTexts_)
        text.edit->setText(page.*text.field);
    SetCaption(ui.Label18, page.OutputPeriod);
    for (const TPageList& list : pageLists_)
        if (page.*list.field >= 0)
            list.box->setCurrentIndex(page.*list.field);
    ui.RadioGroup1->SetItemIndex(page.DiscreteOutputMode.first);
    ui.RadioGroup2->SetItemIndex(page.DiscreteOutputMode.second);
    pageRegisters_ = page.Registers;
}

void TMainWindow::ShowOutputPeriod()
{
    SetCaption(ui.Label18,
               regmap::OutputPeriodOfPage(ParameterPage(), platform::DecimalSeparator()).value_or(QString()));
}

TParameterPage TMainWindow::ParameterPage() const
{
    TParameterPage page;
    for (const TPageText& text : pageTexts_)
        page.*text.field = text.edit->text();
    page.OutputPeriod = ui.Label18->text();
    for (const TPageList& list : pageLists_)
        page.*list.field = list.box->currentIndex();
    page.DiscreteOutputMode = {ui.RadioGroup1->ItemIndex(), ui.RadioGroup2->ItemIndex()};
    page.Registers = pageRegisters_;
    return page;
}

void TMainWindow::ParameterRejected(const TFieldError& error)
{
    QString caption = QString::fromUtf8(error.row->name);
    for (const TPageText& text : pageTexts_)
        if (text.field == error.row->text)
            if (auto* labeled = qobject_cast<TLabeledEdit*>(text.edit))
                caption = labeled->Caption().trimmed();
    const bool period = error.row->write == regmap::TWriteRule::PeriodValue;
    ShowError(tr("%1: допустимы значения от %2 до %3%4")
                  .arg(caption)
                  .arg(error.row->minimum)
                  .arg(error.row->maximum)
                  .arg(period ? tr(" мс") : QString()));
}

// --- TResultView --------------------------------------------------------------------

void TMainWindow::PowerSwitched(bool on) { SetCaption(ui.Label1, on ? tr("Вкл") : tr("Выкл")); }

void TMainWindow::ResultLatched() { Log(tr("Результат защелкнут")); }

void TMainWindow::ResultRead(TResultKind kind, double millimetres)
{
    const QString value = ResultText(millimetres, platform::DecimalSeparator());
    if (kind == TResultKind::Latched) {
        SetCaption(ui.Label7, value);
        Log(tr("Результат прочитан из защелки"));
    } else {
        SetCaption(ui.Label8, value);
        Log(tr("Последний Результат прочитан"));
    }
}

// --- TStreamView --------------------------------------------------------------------

void TMainWindow::ShowStreamStatus(TStreamStatus status)
{
    SetCaption(ui.Label9, CaptionOf(kStreamCaptions, status));
    streamPanel_->StatusShown(status);
}

TDistanceOrigin TMainWindow::DistanceOrigin() const
{
    switch (ui.RadioGroup3->ItemIndex()) {
    case 0:
        return TDistanceOrigin::RangeStart;
    case 1:
        return TDistanceOrigin::Sensor;
    default:
        return TDistanceOrigin::None;
    }
}

void TMainWindow::FixAxis() { ui.Chart1->LeftAxis().SetAutomatic(false); }

void TMainWindow::SetAxisLimits(double minimum, double maximum)
{
    // The chart refuses a maximum below its minimum; the maximum is set first.
    TChartAxis& axis = ui.Chart1->LeftAxis();
    try {
        axis.SetMaximum(maximum);
    } catch (const EChartError&) {
        // The new maximum lies below the minimum of an earlier set-up (a sensor whose
        // range is shorter than its near limit, shown from the sensor before): lowering
        // the minimum first lets the axis take both. Limits that cross each other
        // still fail below.
        axis.SetMinimum(minimum);
        axis.SetMaximum(maximum);
        return;
    }
    axis.SetMinimum(minimum);
}

void TMainWindow::ClearSamples()
{
    ui.Chart1->Series1().Clear();
    ui.Label25->clear();
    streamPanel_->StreamStarted();
}

void TMainWindow::AddSamples(const TSampleBatch& batch)
{
    TLineSeries& series = ui.Chart1->Series1();
    for (const TSample& sample : batch.samples) {
        if (sample.number > kChartWindow)
            series.Delete(0);
        series.AddXY(sample.number, sample.value, sample.raw == kOutOfRange);
    }
    streamPanel_->SamplesAdded(batch);  // Label5 among them
}

void TMainWindow::StreamFrameFailed(const QString& message, int failures)
{
    SetCaption(ui.Label25, tr("Ошибочных кадров: %1").arg(failures));
    // One box a stream: a stream of bad frames must leave Stop and closing reachable.
    if (failures == 1)
        ShowError(message);
}

// --- TOperationView -----------------------------------------------------------------

void TMainWindow::OperationTimedOut()
{
    ShowTimeoutMessage();
    ResetStatusCaptions();
}

QLabel* TMainWindow::StatusLabelOf(TOperation operation) const
{
    using O = TOperation;
    switch (operation) {
    case O::ReadParameters:
    case O::WriteParameters:
    case O::RestoreDefaults:
    case O::SaveToFlash:
        return ui.Label2;
    case O::LatchResult:
    case O::ReadLatched:
    case O::ReadLast:
        return ui.Label6;
    case O::StartStream:
    case O::StopStream:
        return ui.Label9;
    case O::PowerOn:
    case O::PowerOff:
    case O::ScanPass:
    case O::Identify:
        return ui.Label20;
    }
    return ui.Label20;
}

void TMainWindow::OperationRefused(TOperation operation, TRefusal)
{
    SetCaption(StatusLabelOf(operation), tr(kStreamRunningText));
}

void TMainWindow::OperationFailed(const QString& message) { ShowError(message); }

}  // namespace ui

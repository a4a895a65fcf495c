#include "ui/MainWindow.h"

#include "link/PortNames.h"
#include "operations/Operations.h"
#include "operations/ParameterFile.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "ui/BusPage.h"
#include "ui/Chart.h"
#include "ui/CommissioningDialog.h"
#include "ui/LabeledEdit.h"
#include "ui/LineTools.h"
#include "ui/ParameterFilePanel.h"
#include "ui/RadioGroup.h"
#include "ui/StreamPanel.h"
#include "ui/TrafficPage.h"
#include "ui/WindowSettings.h"
#include "ui/Wording.h"
#include "ui_MainWindow.h"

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

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TDistanceOrigin;
using operations::TFieldError;
using operations::TOperation;
using operations::TParameterPage;
using operations::TParametersStatus;
using operations::TReadRequest;
using operations::TRefusal;
using operations::TResultKind;
using operations::TSampleBatch;
using operations::TSearchOutcome;
using operations::TSearchScope;
using operations::TSensorInfo;
using operations::TStreamStatus;
using operations::TUnanswered;
using protocol::DisplayAddress;
using protocol::kChartWindow;
using protocol::kLastAddress;
using protocol::kOutOfRange;
using protocol::TResult;
using protocol::TSample;

namespace {

const char* const kTimeoutText = QT_TRANSLATE_NOOP("ui::TMainWindow", "Превышен интервал ожидания ответа от датчика");
const char* const kStreamRunningText =
    QT_TRANSLATE_NOOP("ui::TMainWindow", "Идёт поток результатов: сначала остановите поток");
const char* const kBusPolledText = QT_TRANSLATE_NOOP("ui::TMainWindow", "Идёт обзор шины: сначала остановите обзор");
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

// The status texts of the parameter page and of the stream page.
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

}  // namespace

TMainWindow::TMainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    Ui::TMainWindow form;
    form.setupUi(this);
    BindControls(form);
    TranslateRadioItems();
    AlignCaptions(form);
    setFixedSize(879, 486);

    using P = TParameterPage;
    pageTexts_ = {{&P::NetworkAddress, networkAddress_},         {&P::MeasurePeriod, measurePeriod_},
                  {&P::OutputPeriodFactor, outputPeriodFactor_}, {&P::MaxNoResultTime, maxNoResultTime_},
                  {&P::LaserBrightness, laserBrightness_},       {&P::AnalogLowLimit, analogLowLimit_},
                  {&P::AnalogHighLimit, analogHighLimit_},       {&P::Output1FirstEdge, output1FirstEdge_},
                  {&P::Output1SecondEdge, output1SecondEdge_},   {&P::Output2FirstEdge, output2FirstEdge_},
                  {&P::Output2SecondEdge, output2SecondEdge_}};
    pageLists_ = {{&P::PowerUpState, powerUpState_, powerUpStateCaption_},
                  {&P::AnalogOutputEnabled, analogOutputEnabled_, analogOutputCaption_},
                  {&P::UartSpeedCode, uartSpeed_, uartSpeedCaption_},
                  {&P::AveragingCount, averagingCount_, averagingCaption_},
                  {&P::BackgroundSuppression, backgroundSuppression_, backgroundCaption_}};

    WireHandlers();
    // T = n * t follows the two edits as they are typed.
    for (QLineEdit* edit : {measurePeriod_, outputPeriodFactor_})
        connect(edit, &QLineEdit::textEdited, this, [this] { ShowOutputPeriod(); });
    settings_ = new TSettingsPanel(*this, *portSelector_, *this);
    new TParameterFilePanel(*parametersPage_, *this, *this, *this);
    streamPanel_ = new TStreamPanel(*streamPage_, *streamChart_, *currentResult_, *this);
    streamPanel_->OnTimeChosen = [this](TChartTime time) { settings_->StreamTimeChosen(time == TChartTime::Seconds); };

    ListPorts();
    lineTools_ = new TLineTools(*this, *this, *pages_, *portSelector_);
    busPage_ = new TBusPage(*this);
    pages_->addTab(busPage_, busPage_->windowTitle());
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainWindow::~TMainWindow() = default;

// Each control the code works on, by what it shows; the form object goes after this.
void TMainWindow::BindControls(const Ui::TMainWindow& form)
{
    portSelector_ = form.ComboBox2;
    sensorSelector_ = form.ComboBox1;
    pages_ = form.PageControl1;
    searchPage_ = form.TabSheet1;
    powerOnButton_ = form.Button3;
    powerOffButton_ = form.Button2;
    powerStatus_ = form.Label1;
    searchStatus_ = form.Label20;
    searchNote_ = form.SearchNote;
    searchButton_ = form.Button5;
    searchProgress_ = form.ProgressBar1;
    sensorListing_ = form.Memo1;
    scanDelay_ = form.Edit1;
    scanLastAddress_ = form.Edit2;
    parametersPage_ = form.TabSheet5;
    readParametersButton_ = form.Button1;
    writeParametersButton_ = form.Button4;
    restoreDefaultsButton_ = form.Button8;
    saveToFlashButton_ = form.Button15;
    parametersStatus_ = form.Label2;
    networkAddress_ = form.LabeledEdit1;
    powerUpState_ = form.ComboBoxEx1;
    powerUpStateCaption_ = form.Label10;
    analogOutputEnabled_ = form.ComboBoxEx2;
    analogOutputCaption_ = form.Label11;
    uartSpeed_ = form.ComboBoxEx4;
    uartSpeedCaption_ = form.Label13;
    measurePeriod_ = form.LabeledEdit2;
    outputPeriodFactor_ = form.LabeledEdit7;
    outputPeriod_ = form.Label18;
    maxNoResultTime_ = form.LabeledEdit8;
    averagingCount_ = form.ComboBoxEx6;
    averagingCaption_ = form.Label15;
    backgroundSuppression_ = form.ComboBoxEx7;
    backgroundCaption_ = form.Label16;
    laserBrightness_ = form.LabeledEdit13;
    analogLowLimit_ = form.LabeledEdit3;
    analogHighLimit_ = form.LabeledEdit4;
    output1FirstEdge_ = form.LabeledEdit5;
    output1SecondEdge_ = form.LabeledEdit6;
    output2FirstEdge_ = form.LabeledEdit9;
    output2SecondEdge_ = form.LabeledEdit10;
    discreteOutputsCaption_ = form.Label19;
    output1Mode_ = form.RadioGroup1;
    output2Mode_ = form.RadioGroup2;
    streamPage_ = form.TabSheet2;
    startStreamButton_ = form.Button6;
    stopStreamButton_ = form.Button7;
    streamStatus_ = form.Label9;
    badFrames_ = form.Label25;
    currentResult_ = form.Label5;
    streamChart_ = form.Chart1;
    distanceOrigin_ = form.RadioGroup3;
    latchStatus_ = form.Label6;
    latchButton_ = form.Button9;
    readLatchedButton_ = form.Button10;
    readLastButton_ = form.Button11;
    latchedResult_ = form.Label7;
    lastResult_ = form.Label8;
    resultLog_ = form.Memo3;
}

void TMainWindow::AddCommissioning(ds_link::TPort& link, protocol::TRunState& state)
{
    TCommissioningDialog::AddButtons(*searchPage_, *this, *portSelector_, link, state, *operations_);
}

void TMainWindow::RestoreSettings(const TWindowSettings& settings)
{
    // The settings panel only sets values; the upper limit, the stream chart's axis and
    // looking for the sensor are the window's. The first start keeps the form's upper limit.
    if (settings.scanLastAddress > 0)
        scanLastAddress_->setText(QString::number(settings.scanLastAddress));
    streamPanel_->SetTime(settings.streamSeconds ? TChartTime::Seconds : TChartTime::SampleNumber);
    if (!settings_->Restore(settings) || settings.sensorAddress == 0 || !operations_)
        return;
    operations::TSearchPlan plan;
    plan.rates = {settings.sensorBaud};
    plan.firstAddress = settings.sensorAddress;
    plan.stopAtFirstAnswer = true;
    operations_->StartSearch(scanDelay_->text(), QString::number(settings.sensorAddress), portSelector_->currentText(),
                             plan);
}

// The radio groups get their items untranslated, before the tab order is set, so that
// their buttons keep their place in it; their texts are translated here.
void TMainWindow::TranslateRadioItems()
{
    [[maybe_unused]] static const char* const texts[] = {
        QT_TR_NOOP("дискр выход выкл"), QT_TR_NOOP("дискр выход вкл - нач знач  - 0"),
        QT_TR_NOOP("дискр выход вкл - нач знач - 1"), QT_TR_NOOP("От начала диапазона"), QT_TR_NOOP("От датчика")};
    for (TRadioGroup* group : {output1Mode_, output2Mode_, distanceOrigin_}) {
        QStringList items = group->Items();
        for (QString& item : items)
            item = tr(item.toUtf8().constData());
        group->SetItems(items);
    }
}

// The design places each caption for its Russian text. In another language a caption of
// another length would leave a ragged edge: it ends just before what it names instead, as
// the edits' captions do.
void TMainWindow::AlignCaptions(const Ui::TMainWindow& form)
{
    if (InstalledLanguage() == kRussian)
        return;
    const std::pair<QLabel*, const QWidget*> captions[] = {
        {form.Label24, form.ComboBox2},   {form.Label3, form.ComboBox1},    {form.Label10, form.ComboBoxEx1},
        {form.Label11, form.ComboBoxEx2}, {form.Label13, form.ComboBoxEx4}, {form.Label15, form.ComboBoxEx6},
        {form.Label16, form.ComboBoxEx7}, {form.Label17, form.Label18},     {form.Label4, form.Label5},
    };
    for (const auto& [caption, named] : captions) {
        caption->adjustSize();
        caption->move(named->x() - TLabeledEdit::kCaptionGap - caption->width(), caption->y());
    }
}

void TMainWindow::ListPorts()
{
    for (const ds_link::TListedPort& port : ds_link::ListedPorts()) {
        portSelector_->addItem(port.name);
        portSelector_->setItemData(portSelector_->count() - 1, port.devicePath, Qt::ToolTipRole);
    }
    portSelector_->setCurrentIndex(portSelector_->count() > 0 ? 0 : -1);
}

void TMainWindow::WireHandlers()
{
    const std::pair<QPushButton*, void (TMainWindow::*)()> buttons[] = {
        {readParametersButton_, &TMainWindow::ReadParametersClicked},
        {powerOffButton_, &TMainWindow::PowerOffClicked},
        {powerOnButton_, &TMainWindow::PowerOnClicked},
        {writeParametersButton_, &TMainWindow::WriteParametersClicked},
        {searchButton_, &TMainWindow::SearchClicked},
        {startStreamButton_, &TMainWindow::StartStreamClicked},
        {stopStreamButton_, &TMainWindow::StopStreamClicked},
        {restoreDefaultsButton_, &TMainWindow::RestoreDefaultsClicked},
        {latchButton_, &TMainWindow::LatchClicked},
        {readLatchedButton_, &TMainWindow::ReadLatchedClicked},
        {readLastButton_, &TMainWindow::ReadLastClicked},
        {saveToFlashButton_, &TMainWindow::SaveToFlashClicked},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { Guarded(*this, [&] { (this->*handler)(); }); });
}

void TMainWindow::ShowError(const QString& text)
{
    if (errorBox_)
        return;
    // Not waited for: the handler that failed ends, and the window goes on handling the
    // line under the box.
    errorBox_ = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->setModal(true);
    errorBox_->show();
}

bool TMainWindow::HasSensors() const { return sensorSelector_->count() > 0; }

void TMainWindow::LaunchIfSensors(TOperation operation)
{
    if (HasSensors())
        operations_->Launch(operation);
    else
        SetCaption(StatusLabelOf(operation), tr(kNoSensorText));
}

void TMainWindow::PowerOnClicked() { LaunchIfSensors(TOperation::PowerOn); }
void TMainWindow::PowerOffClicked() { LaunchIfSensors(TOperation::PowerOff); }
void TMainWindow::ReadParametersClicked() { LaunchIfSensors(TOperation::ReadParameters); }
void TMainWindow::WriteParametersClicked() { LaunchIfSensors(TOperation::WriteParameters); }
void TMainWindow::RestoreDefaultsClicked() { LaunchIfSensors(TOperation::RestoreDefaults); }
void TMainWindow::SaveToFlashClicked() { operations_->Launch(TOperation::SaveToFlash); }
void TMainWindow::StopStreamClicked() { LaunchIfSensors(TOperation::StopStream); }
void TMainWindow::LatchClicked() { LaunchIfSensors(TOperation::LatchResult); }
void TMainWindow::ReadLatchedClicked() { LaunchIfSensors(TOperation::ReadLatched); }
void TMainWindow::ReadLastClicked() { LaunchIfSensors(TOperation::ReadLast); }

void TMainWindow::StartStreamClicked()
{
    if (HasSensors())
        operations_->StartStream();
    else
        SetCaption(streamStatus_, tr(kNoSensorText));
}

void TMainWindow::SearchClicked()
{
    if (operations_->StartSearch(scanDelay_->text(), scanLastAddress_->text(), portSelector_->currentText()))
        settings_->SearchUsed(platform::StrToInt(scanLastAddress_->text()));
}

void TMainWindow::ShowTimeoutMessage()
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), tr(kTimeoutText), QMessageBox::Ok, this);
    box.exec();
}

void TMainWindow::ResetStatusCaptions()
{
    const std::pair<QLabel*, const char*> captions[] = {
        {powerStatus_, QT_TR_NOOP("Вкл/Выкл")},
        {searchStatus_, QT_TR_NOOP("Выбрать действие")},
        {parametersStatus_, QT_TR_NOOP("Выбрать действие")},
        {streamStatus_, QT_TR_NOOP("Выберите действие")},
        {latchStatus_, QT_TR_NOOP("Выбрать действие")},
    };
    for (const auto& [label, caption] : captions)
        SetCaption(label, tr(caption));
}

void TMainWindow::ListIdentification(const std::vector<TSensorInfo>& sensors)
{
    const QChar separator = platform::DecimalSeparator();
    for (const TSensorInfo& sensor : sensors)
        for (const QString& line : ListingLines(sensor, separator))
            sensorListing_->appendPlainText(line);
}

void TMainWindow::ForgetSensors()
{
    found_.clear();
    sensorSelector_->clear();
    sensorSelector_->setEditText(QString());
    searchProgress_->setValue(0);
    sensorListing_->setPlainText(tr("Список датчиков устарел: выполните поиск заново"));
    busPage_->ForgetSearch();
}

void TMainWindow::SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    if (label != parametersStatus_)  // the page's status line keeps its designed size
        label->adjustSize();
}

void TMainWindow::Log(const QString& line)
{
    SetCaption(latchStatus_, line);
    resultLog_->appendPlainText(line);
}

// --- TSensorListView ----------------------------------------------------------------

QString TMainWindow::SelectedSensor() const { return sensorSelector_->currentText(); }

void TMainWindow::SearchStarted(const TSearchScope& scope)
{
    searchScope_ = scope;
    found_.clear();
    searchNote_->setText(scope.oneRateOnly
                             ? tr("Поиск только при %1 бод: порт tcp:// не меняет скорость линии; для поиска на всех "
                                  "скоростях используйте rfc2217://")
                                   .arg(scope.rates.front())
                             : QString());
    searchProgress_->setValue(0);
    sensorSelector_->clear();
    sensorSelector_->setEditText(QString());
    SetCaption(searchStatus_, tr("Поиск..."));
    sensorListing_->clear();
}

// A range of 0..0 would turn the bar into a busy indicator; with nothing to scan it
// shows empty instead.
void TMainWindow::SetSearchProgressMaximum(int maximum) { searchProgress_->setMaximum(std::max(maximum, 1)); }

void TMainWindow::StepSearchProgress()
{
    searchProgress_->setValue(std::min(searchProgress_->value() + 1, searchProgress_->maximum()));
}

// The selector keeps its items sorted as texts.
void TMainWindow::AddSensorItem(const QString& address)
{
    QComboBox* box = sensorSelector_;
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
    sensorSelector_->setCurrentIndex(0);
}

void TMainWindow::SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& sensors)
{
    found_ = sensors;
    for (const TSensorInfo& sensor : sensors) {
        const int item = sensorSelector_->findText(QString::number(sensor.address));
        if (item >= 0)
            sensorSelector_->setItemData(item, SensorTip(sensor), Qt::ToolTipRole);
    }
    SetCaption(searchStatus_, tr("Поиск Завершен"));
    busPage_->ShowSearchResult(sensors);
    switch (outcome) {
    case TSearchOutcome::NothingFound: {
        sensorListing_->appendPlainText(tr("не найден"));
        // Where it looked, so that a sensor above the upper limit is not taken for a dead line.
        QStringList rates;
        for (const std::int32_t rate : searchScope_.rates)
            rates << QString::number(rate);
        const TSearchScope& scope = searchScope_;
        QString note =
            scope.firstAddress == scope.lastAddress
                ? tr("Не найдено на адресе %1 при %2 бод").arg(scope.firstAddress).arg(rates.join(QStringLiteral(", ")))
                : tr("Не найдено на адресах %1–%2 при %3 бод")
                      .arg(scope.firstAddress)
                      .arg(scope.lastAddress)
                      .arg(rates.join(QStringLiteral(", ")));
        if (scope.firstAddress == 1 && scope.lastAddress < kLastAddress)
            note += tr("; датчик с адресом выше %1 найдётся с большей верхней границей поиска").arg(scope.lastAddress);
        searchNote_->setText(note);
        return;
    }
    case TSearchOutcome::IdentificationTimedOut: {
        sensorListing_->appendPlainText(tr("ошибка поиска"));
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
    for (TSensorInfo& sensor : found_)
        if (QString::number(sensor.address) == from)
            sensor.address = to.toInt();
    QList<std::pair<QString, QVariant>> items;  // text and tooltip
    for (int i = 0; i < sensorSelector_->count(); ++i) {
        const QString text = sensorSelector_->itemText(i);
        items.append({text == from ? to : text, sensorSelector_->itemData(i, Qt::ToolTipRole)});
    }
    sensorSelector_->clear();
    for (const auto& [text, tip] : items) {
        AddSensorItem(text);
        sensorSelector_->setItemData(sensorSelector_->findText(text), tip, Qt::ToolTipRole);
    }
    sensorSelector_->setEditText(to);
}

// --- TParametersView ----------------------------------------------------------------

void TMainWindow::ShowParametersStatus(TParametersStatus status)
{
    SetCaption(parametersStatus_, CaptionOf(kParametersCaptions, status));
}

void TMainWindow::ShowParameterPage(const TParameterPage& page)
{
    for (const TPageText& text : pageTexts_)
        text.edit->setText(page.*text.field);
    SetCaption(outputPeriod_, page.OutputPeriod);
    for (const TPageList& list : pageLists_)
        if (page.*list.field >= 0)
            list.box->setCurrentIndex(page.*list.field);
    output1Mode_->SetItemIndex(page.DiscreteOutputMode.first);
    output2Mode_->SetItemIndex(page.DiscreteOutputMode.second);
    pageRegisters_ = page.Registers;
}

void TMainWindow::ShowOutputPeriod()
{
    SetCaption(outputPeriod_,
               regmap::OutputPeriodOfPage(ParameterPage(), platform::DecimalSeparator()).value_or(QString()));
}

TParameterPage TMainWindow::ParameterPage() const
{
    TParameterPage page;
    for (const TPageText& text : pageTexts_)
        page.*text.field = text.edit->text();
    page.OutputPeriod = outputPeriod_->text();
    for (const TPageList& list : pageLists_)
        page.*list.field = list.box->currentIndex();
    page.DiscreteOutputMode = {output1Mode_->ItemIndex(), output2Mode_->ItemIndex()};
    page.Registers = pageRegisters_;
    return page;
}

void TMainWindow::ParameterRejected(const TFieldError& error)
{
    const QString caption = ParameterCaption(*error.row);
    const bool period = error.row->write == regmap::TWriteRule::PeriodValue;
    ShowError(tr("%1: допустимы значения от %2 до %3%4")
                  .arg(caption)
                  .arg(error.row->minimum)
                  .arg(error.row->maximum)
                  .arg(period ? tr(" мс") : QString()));
}

// --- TParameterWords ----------------------------------------------------------------

QString TMainWindow::ParameterCaption(const regmap::TParameter& row) const
{
    for (const TPageText& text : pageTexts_)
        if (text.field == row.text)
            return text.edit->Caption().trimmed();
    for (const TPageList& list : pageLists_)
        if (list.field == row.item)
            return list.caption->text().trimmed();
    if (row.read == regmap::TReadRule::DiscreteOutputTable)
        return discreteOutputsCaption_->text().trimmed();
    return QString::fromUtf8(row.name);
}

QString TMainWindow::ParameterValue(const regmap::TParameter& row, const regmap::TRegisters& registers) const
{
    const QChar separator = platform::DecimalSeparator();
    if (!paramfile::CarriesExactly(row, registers))
        return tr("код %1").arg(platform::IntToHex(regmap::RegisterByte(registers, row.low), 2));
    if (row.text)
        return paramfile::ValueText(row, registers, separator) +
               (paramfile::InMilliseconds(row) ? tr(" мс") : QString());
    const TParameterPage page = regmap::PageFromRegisters(registers, separator);
    const auto item = [](const QStringList& items, int index) {
        return index >= 0 && index < items.size() ? items[index] : QStringLiteral("—");
    };
    for (const TPageList& list : pageLists_)
        if (list.field == row.item) {
            QStringList items;
            for (int i = 0; i < list.box->count(); ++i)
                items << list.box->itemText(i);
            return item(items, page.*list.field);
        }
    if (row.read == regmap::TReadRule::DiscreteOutputTable)
        return tr("%1: %2\n%3: %4")
            .arg(output1Mode_->title(), item(output1Mode_->Items(), page.DiscreteOutputMode.first),
                 output2Mode_->title(), item(output2Mode_->Items(), page.DiscreteOutputMode.second));
    return {};
}

// --- TResultView --------------------------------------------------------------------

void TMainWindow::PowerSwitched(bool on) { SetCaption(powerStatus_, on ? tr("Вкл") : tr("Выкл")); }

void TMainWindow::ResultLatched() { Log(tr("Результат защелкнут")); }

void TMainWindow::ResultRead(TResultKind kind, const TResult& result)
{
    const QString value = ResultText(result, platform::DecimalSeparator());
    if (kind == TResultKind::Latched) {
        SetCaption(latchedResult_, value);
        Log(tr("Результат прочитан из защелки"));
    } else {
        SetCaption(lastResult_, value);
        Log(tr("Последний Результат прочитан"));
    }
}

// --- TStreamView --------------------------------------------------------------------

void TMainWindow::ShowStreamStatus(TStreamStatus status)
{
    SetCaption(streamStatus_, CaptionOf(kStreamCaptions, status));
    streamPanel_->StatusShown(status);
}

TDistanceOrigin TMainWindow::DistanceOrigin() const
{
    switch (distanceOrigin_->ItemIndex()) {
    case 0:
        return TDistanceOrigin::RangeStart;
    case 1:
        return TDistanceOrigin::Sensor;
    default:
        return TDistanceOrigin::None;
    }
}

void TMainWindow::FixAxis() { streamChart_->LeftAxis().SetAutomatic(false); }

void TMainWindow::SetAxisLimits(double minimum, double maximum)
{
    // The chart refuses a maximum below its minimum; the maximum is set first.
    TChartAxis& axis = streamChart_->LeftAxis();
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
    streamChart_->Series().Clear();
    badFrames_->clear();
    streamPanel_->StreamStarted();
}

void TMainWindow::AddSamples(const TSampleBatch& batch)
{
    TLineSeries& series = streamChart_->Series();
    const bool seconds = streamChart_->Time() == TChartTime::Seconds;
    for (const TSample& sample : batch.samples) {
        if (sample.number > kChartWindow)
            series.Delete(0);
        series.AddXY(seconds ? batch.streamSeconds : sample.number, sample.value, sample.raw == kOutOfRange);
    }
    streamPanel_->SamplesAdded(batch);  // the current result among them
}

void TMainWindow::StreamFrameFailed(const operations::TFailure& failure, int failures)
{
    SetCaption(badFrames_, tr("Ошибочных кадров: %1").arg(failures));
    // One box a stream: a stream of bad frames must leave Stop and closing reachable.
    if (failures == 1)
        ShowError(FailureText(failure));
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
        return parametersStatus_;
    case O::LatchResult:
    case O::ReadLatched:
    case O::ReadLast:
        return latchStatus_;
    case O::StartStream:
    case O::StopStream:
        return streamStatus_;
    case O::PowerOn:
    case O::PowerOff:
    case O::ScanPass:
    case O::Identify:
    case O::TypedRequest:  // the traffic page tells its own
        return searchStatus_;
    }
    return searchStatus_;
}

void TMainWindow::OperationRefused(TOperation operation, TRefusal refusal)
{
    const QString text = tr(refusal == TRefusal::BusPolled ? kBusPolledText : kStreamRunningText);
    if (operation == TOperation::TypedRequest)
        lineTools_->Page().ShowRequestOutcome(text);
    else
        SetCaption(StatusLabelOf(operation), text);
}

void TMainWindow::OperationFailed(const operations::TFailure& failure) { ShowError(FailureText(failure)); }

void TMainWindow::RequestUnanswered(const TUnanswered& unanswered)
{
    QString what;
    switch (unanswered.request) {
    case TReadRequest::Register:
        what = tr("чтение регистра %1").arg(platform::IntToHex(unanswered.registerNumber, 2));
        break;
    case TReadRequest::Identification:
        what = tr("запрос идентификации");
        break;
    case TReadRequest::LatchedResult:
        what = tr("чтение результата из защелки");
        break;
    case TReadRequest::LastResult:
        what = tr("чтение последнего результата");
        break;
    case TReadRequest::Defaults:
        what = tr("восстановление параметров по умолчанию");
        break;
    }
    ShowError(tr("Нет ответа датчика %1 на %2: дважды пришёл не тот ответ. Ничего не принято.")
                  .arg(DisplayAddress(unanswered.address), what));
    ResetStatusCaptions();
}

}  // namespace ui

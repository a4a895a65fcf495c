#include "ui/MainWindow.h"

#include "link/PortNames.h"
#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "ui/AddressClashText.h"
#include "ui/BusPage.h"
#include "ui/CommissioningDialog.h"
#include "ui/LabeledEdit.h"
#include "ui/LatchPanel.h"
#include "ui/LineTools.h"
#include "ui/ParameterPanel.h"
#include "ui/PortBox.h"
#include "ui/RadioGroup.h"
#include "ui/SearchPanel.h"
#include "ui/StreamPage.h"
#include "ui/StreamPanel.h"
#include "ui/TrafficPage.h"
#include "ui/WindowSettings.h"
#include "ui/Wording.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace ui {

using operations::TOperation;
using operations::TReadRequest;
using operations::TRefusal;
using operations::TUnanswered;
using protocol::DisplayAddress;

namespace {

const char* const kTimeoutText = QT_TRANSLATE_NOOP("ui::TMainWindow", "Превышен интервал ожидания ответа от датчика");
const char* const kStreamRunningText =
    QT_TRANSLATE_NOOP("ui::TMainWindow", "Идёт поток результатов: сначала остановите поток");
const char* const kBusPolledText = QT_TRANSLATE_NOOP("ui::TMainWindow", "Идёт обзор шины: сначала остановите обзор");
const QString kGroupBoxSheet = QStringLiteral("font-family: \"DejaVu Sans\"; font-size: 9px;");

}  // namespace

TMainWindow::TMainWindow(TPortListing listing, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    // The program's font, for the window, its dialogs and tool tips; set before the
    // controls are made so that each has it from the start (a style sheet would restyle
    // every control, a cost at each start).
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    QApplication::setFont(font);
    setFont(font);  // the window was made with the font before
    Ui::TMainWindow form;
    form.setupUi(this);
    portSelector_ = form.ComboBox2;
    pages_ = form.PageControl1;
    searchPage_ = form.TabSheet1;
    TranslateRadioItems(form);
    AlignCaptions(form);
    setFixedSize(879, 486);

    // Made in this order: the widgets each adds keep their place in the tab chain.
    settings_ = new TSettingsPanel(*this, *portSelector_, *this);
    BindPanels(form);
    if (listing == TPortListing::AtOnce) {
        portSelector_->setCurrentIndex(ListPorts() > 0 ? 0 : -1);
        portsListed_ = true;
    }
    lineTools_ = new TLineTools(*this, *this, *pages_, *portSelector_);
    // Listed later, the ports go ahead of the network ports: none is the choice until then.
    // A window never painted (started minimised) lists them after the box's interval.
    if (!portsListed_) {
        portSelector_->setCurrentIndex(-1);
        QTimer::singleShot(TPortBox::kFollowInterval, this, &TMainWindow::ListPortsNow);
    }
    busPage_ = new TBusPage(*this);
    pages_->addTab(busPage_, busPage_->windowTitle());
    search_ =
        new TSearchPanel(*searchPage_,
                         {*portSelector_, *form.ComboBox1, *form.Button3, *form.Button2, *form.Label20,
                          *form.SearchNote, *form.Button5, *form.ProgressBar1, *form.Memo1, *form.Edit1, *form.Edit2},
                         *this, *settings_, *busPage_);
    // The group boxes' titles keep the place they have under a style sheet.
    for (QGroupBox* group : findChildren<QGroupBox*>())
        group->setStyleSheet(kGroupBoxSheet);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainWindow::~TMainWindow() = default;

// The panels of the parameter, stream and latch pages, each handed its controls.
void TMainWindow::BindPanels(const Ui::TMainWindow& form)
{
    parameters_ = new TParameterPanel(
        *form.TabSheet5,
        {*form.Button1,       *form.Button4,       *form.Button8,      *form.Button15,     *form.Label2,
         *form.LabeledEdit1,  *form.ComboBoxEx1,   *form.Label10,      *form.ComboBoxEx2,  *form.Label11,
         *form.ComboBoxEx4,   *form.Label13,       *form.LabeledEdit2, *form.LabeledEdit7, *form.Label18,
         *form.LabeledEdit8,  *form.ComboBoxEx6,   *form.Label15,      *form.ComboBoxEx7,  *form.Label16,
         *form.LabeledEdit13, *form.LabeledEdit3,  *form.LabeledEdit4, *form.LabeledEdit5, *form.LabeledEdit6,
         *form.LabeledEdit9,  *form.LabeledEdit10, *form.Label19,      *form.RadioGroup1,  *form.RadioGroup2},
        *this);
    stream_ = new TStreamPage(
        *form.TabSheet2,
        {*form.Button6, *form.Button7, *form.Label9, *form.Label25, *form.Label5, *form.Chart1, *form.RadioGroup3},
        *this);
    stream_->Tools().OnTimeChosen = [this](TChartTime time) {
        settings_->StreamTimeChosen(time == TChartTime::Seconds);
    };
    latch_ = new TLatchPanel(*form.TabSheet3,
                             {*form.Label1, *form.Label6, *form.Button9, *form.Button10, *form.Button11, *form.Label7,
                              *form.Label8, *form.Memo3},
                             *this);
}

operations::TViews TMainWindow::Views() { return {*search_, *parameters_, *latch_, *stream_, *this}; }

void TMainWindow::AddCommissioning(ds_link::TPort& link, protocol::TRunState& state)
{
    TCommissioningDialog::AddButtons(*searchPage_, *this, *portSelector_, link, state, *operations_);
}

void TMainWindow::RestoreSettings(const TWindowSettings& settings)
{
    // The settings panel only sets values; the upper limit, the stream chart's axis and
    // looking for the sensor are the window's. The first start keeps the form's upper limit.
    if (settings.scanLastAddress > 0)
        search_->SetLastAddress(settings.scanLastAddress);
    stream_->Tools().SetTime(settings.streamSeconds ? TChartTime::Seconds : TChartTime::SampleNumber);
    settings_->Restore(settings);
    const TRemembered remembered{settings.port, settings.sensorAddress, settings.sensorBaud};
    if (ChooseRemembered(remembered) || portsListed_)
        return;
    // Until the ports are listed the box shows the remembered port, and an operation
    // started meanwhile opens it.
    remembered_ = remembered;
    portSelector_->setEditText(remembered.port);
    if (operations_)
        operations_->ChoosePort(remembered.port);
}

bool TMainWindow::ChooseRemembered(const TRemembered& remembered)
{
    const int port = portSelector_->findText(remembered.port);
    if (port < 0)
        return false;
    portSelector_->setCurrentIndex(port);
    if (remembered.sensorAddress != 0 && operations_)
        search_->SearchFor(remembered.sensorAddress, remembered.sensorBaud);
    return true;
}

// The radio groups get their items untranslated, before the tab order is set, so that
// their buttons keep their place in it; their texts are translated here.
void TMainWindow::TranslateRadioItems(const Ui::TMainWindow& form)
{
    [[maybe_unused]] static const char* const texts[] = {
        QT_TR_NOOP("дискр выход выкл"), QT_TR_NOOP("дискр выход вкл - нач знач  - 0"),
        QT_TR_NOOP("дискр выход вкл - нач знач - 1"), QT_TR_NOOP("От начала диапазона"), QT_TR_NOOP("От датчика")};
    for (TRadioGroup* group : {form.RadioGroup1, form.RadioGroup2, form.RadioGroup3}) {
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

int TMainWindow::ListPorts()
{
    // The port an operation opened before the listing is not probed (the link may hold it
    // open): the box keeps it.
    const QString open = operationsStarted_ ? portSelector_->currentText() : QString();
    int listed = 0;
    for (const ds_link::TListedPort& port : ds_link::ListedPorts(open)) {
        if (portSelector_->findText(port.name) < 0) {  // the box may have found it since
            portSelector_->insertItem(listed, port.name);
            portSelector_->setItemData(listed, port.devicePath, Qt::ToolTipRole);
        }
        listed = portSelector_->findText(port.name) + 1;
    }
    return listed;
}

void TMainWindow::ListPortsNow()
{
    if (portsListed_)
        return;
    ListPorts();
    portsListed_ = true;
    const std::optional<TRemembered> remembered = std::exchange(remembered_, std::nullopt);
    // Else as when listed at once: the first port, a serial one before a network one (the
    // last item is the entry), or none.
    if (!(remembered && ChooseRemembered(*remembered)) && portSelector_->currentIndex() < 0) {
        portSelector_->setCurrentIndex(portSelector_->count() > 1 ? 0 : -1);
        if (portSelector_->currentIndex() < 0)
            portSelector_->setEditText(QString());
    }
    emit PortsFound();
}

void TMainWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Queued, the listing runs once this frame is drawn.
    if (!portsListed_ && !std::exchange(listingQueued_, true))
        QMetaObject::invokeMethod(this, &TMainWindow::ListPortsNow, Qt::QueuedConnection);
}

void TMainWindow::ShowError(const QString& text)
{
    if (!errorBox_) {
        OpenErrorBox(text);
        return;
    }
    // Shown once the box open now is closed; a text already open or waiting is not kept twice.
    if (text != errorBox_->text() && !waitingErrors_.contains(text) && waitingErrors_.size() < kWaitingErrors)
        waitingErrors_.append(text);
}

void TMainWindow::OpenErrorBox(const QString& text)
{
    // Not waited for: the handler that failed ends, and the window goes on handling the
    // line under the box.
    errorBox_ = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->setModal(true);
    connect(errorBox_, &QMessageBox::finished, this, [this] {
        errorBox_.clear();  // it deletes itself
        if (isVisible() && !waitingErrors_.isEmpty())
            OpenErrorBox(waitingErrors_.takeFirst());
    });
    errorBox_->show();
}

QString TMainWindow::SelectedSensor() const { return search_->SelectedSensor(); }

bool TMainWindow::HasSensors() const { return search_->HasSensors(); }

void TMainWindow::ForgetSensors() { search_->Forget(); }

std::vector<operations::TSensorInfo> TMainWindow::FoundSensors() const { return search_->Found(); }

void TMainWindow::TellOperationsTo(QObject* receiver, std::function<bool(const QString& text)> tell)
{
    operationReceiver_ = receiver;
    tellOperation_ = receiver ? std::move(tell) : nullptr;
}

bool TMainWindow::ToldByPanel(const QString& text) const
{
    return operationReceiver_ && tellOperation_ && tellOperation_(text);
}

void TMainWindow::ShowTimeoutMessage()
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), tr(kTimeoutText), QMessageBox::Ok, this);
    box.exec();
}

void TMainWindow::ResetStatusCaptions()
{
    latch_->ResetStatus();  // and the power state's
    search_->ResetStatus();
    parameters_->ResetStatus();
    stream_->ResetStatus();
}

// --- TOperationView -----------------------------------------------------------------

void TMainWindow::OperationTimedOut()
{
    if (!ToldByPanel(tr(kTimeoutText)))
        ShowTimeoutMessage();
    ResetStatusCaptions();
}

void TMainWindow::ShowStatus(TOperation operation, const QString& text)
{
    using O = TOperation;
    switch (operation) {
    case O::ReadParameters:
    case O::WriteParameters:
    case O::RestoreDefaults:
    case O::SaveToFlash:
        parameters_->ShowStatus(text);
        return;
    case O::LatchResult:
    case O::ReadLatched:
    case O::ReadLast:
        latch_->ShowStatus(text);
        return;
    case O::StartStream:
    case O::StopStream:
        stream_->ShowStatus(text);
        return;
    case O::PowerOn:
    case O::PowerOff:
    case O::ScanPass:
    case O::Identify:
    case O::TypedRequest:  // the traffic page tells its own
        break;
    }
    search_->ShowStatus(text);
}

void TMainWindow::OperationRefused(TOperation operation, TRefusal refusal)
{
    const QString text = tr(refusal == TRefusal::BusPolled ? kBusPolledText : kStreamRunningText);
    if (operation == TOperation::TypedRequest)
        lineTools_->Page().ShowRequestOutcome(text);
    else
        ShowStatus(operation, text);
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
    const QString text = tr("Нет ответа датчика %1 на %2: дважды пришёл не тот ответ. Ничего не принято.")
                             .arg(DisplayAddress(unanswered.address), what);
    if (!ToldByPanel(text))
        ShowError(text);
    ResetStatusCaptions();
}

void TMainWindow::AddressTaken(const operations::TAddressClash& clash) { ShowError(AddressClashText(clash)); }

// The port box keeps the port of what runs.
void TMainWindow::OperationsRunning(bool running)
{
    portSelector_->setEnabled(!running);
    operationsStarted_ = operationsStarted_ || running;
}

}  // namespace ui

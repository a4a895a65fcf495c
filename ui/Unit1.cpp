/*
 * Runs the main window: a button click starts a numbered operation on a supervisor thread, and the
 * completion handler decides what follows. OperationBusy lets one operation in at a time;
 * LaunchThread sets it, and the completion path clears it. A search is a chain of such operations,
 * one pass per line rate, with an identification at the end when sensors were found. The
 * operations reach the window and the link through the hooks set in the constructor and withdrawn
 * in the destructor, and they address controls by object name.
 */
#include "ui/Unit1.h"

#include "app/SharedState.h"
#include "app/TMasterThreadUnit.h"
#include "link/PortNames.h"
#include "link/PortSettings.h"
#include "link/ReceiveRouting.h"
#include "link/TCommPortDriver.h"
#include "operations/LinkAccess.h"
#include "operations/OperationTable.h"
#include "operations/StreamAxis.h"
#include "platform/NumberText.h"
#include "platform/Synchronize.h"
#include "platform/TThread.h"
#include "platform/WakeUp.h"
#include "platform/WireText.h"
#include "protocol/DeviceUnit.h"
#include "protocol/WireProtocol.h"
#include "ui/TChart.h"
#include "ui/TRadioGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kPortNumbers = 32;
const QString kTimeoutText = QStringLiteral("Превышен интервал ожидания ответа от датчика");

// One link of the search's chain of rates: a pass at baud is followed by a pass at next.
struct TSearchStep {
    std::int32_t baud;
    std::int32_t next;  // 0 after the last pass
};
// The chain runs 115200, 9600, 19200, 38400, 57600. Button5Click must start it at the first row,
// since a start further down would skip the rates above it. Each non-zero next needs a row of its
// own, or SearchPassEnded finds no step and stops before it lists the sensors.
constexpr TSearchStep kRateCycle[] = {{115200, 9600}, {9600, 19200}, {19200, 38400}, {38400, 57600}, {57600, 0}};

// The status captions a time-out puts back, in this order.
struct TResetCaption {
    const char* control;
    const char* caption;
};
constexpr TResetCaption kResetCaptions[] = {
    {"Label1", "Вкл/Выкл"},          {"Label20", "Выбрать действие"}, {"Label2", "Выбрать действие"},
    {"Label9", "Выберите действие"}, {"Label6", "Выбрать действие"},
};

// The two known exception types are tried first because they carry their text in Message(); for
// others what() is read as UTF-8.
QString ErrorText(const std::exception& failure)
{
    if (const auto* convert = dynamic_cast<const platform::EConvertError*>(&failure))
        return convert->Message();
    if (const auto* chart = dynamic_cast<const EChartError*>(&failure))
        return chart->Message();
    return QString::fromUtf8(failure.what());
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    ui.setupUi(this);
    setFixedSize(879, 486);
    // Control() looks names up in this index, which is filled once. A widget created or renamed
    // later is not found by name, and unnamed widgets are left out.
    for (QWidget* child : findChildren<QWidget*>())
        if (!child->objectName().isEmpty())
            controls_.insert(child->objectName().toUtf8(), child);

    CommPortDriver1 = new TCommPortDriver(this);
    CommPortDriver1->SetComPort(pnCOM1);
    CommPortDriver1->SetComPortSpeed(br57600);
    // Deliveries pass through the guarded handler, so a failure while routing them ends in the
    // error box and does not travel back into the driver.
    CommPortDriver1->OnReceiveData = [this](TCommPortDriver* sender, const char* data, int size) {
        CommPortDriver1ReceiveData(sender, data, size);
    };

    // Keeps selectedText_ equal to the sensor box, so that other threads can read the selection
    // without touching the widget. The inner block frees the mutex before the waiters are woken;
    // otherwise a woken thread could block at once on the lock in SelectedSensorText.
    connect(ui.ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        {
            std::lock_guard lock(selectedMutex_);
            selectedText_ = text;
        }
        platform::WakeWaiters();
    });
    WireHandlers();

    // These hooks hold raw pointers to the window and its driver, so they must not outlive either;
    // the destructor takes them back.
    SetWindow(this);
    TCommPortDriver* link = CommPortDriver1;
    SetSendText([link](const QByteArray& text) { link->SendText(text); });
    SetLinkAccess({[this](std::int32_t baud) { SetComPortSpeed(baud); }, [link] { link->OpenLink(); },
                   [link] { link->CloseLink(); }});

    FormCreate();
    // Centres the window on the area left free by task bars. On a free area of 1920 by 1080 at the
    // origin the centres are (959, 539) and (439, 242), so the window goes to (520, 297).
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The hooks go first, so that an operation still running no longer gets this window or its link
// from them. Only then are the supervisors dealt with.
TForm1::~TForm1()
{
    SetLinkAccess({});
    SetSendText(nullptr);
    SetWindow(nullptr);
    // Deleting the object of a running thread would pull its state from under it, so such a
    // supervisor is released and never deleted. The finished ones are deleted by the clear()
    // below.
    for (auto& supervisor : supervisors_)
        if (!supervisor->Finished())
            (void)supervisor.release();  // still running at the end of the run: left to the process
    supervisors_.clear();
}

// Puts the shared state in its idle form, with no devices, an open gate and nothing running,
// before the port list is filled.
void TForm1::FormCreate()
{
    ReplyTimeout = kReplyTimeout;
    ClearDevices();
    OpenGate();
    OperationBusy = false;
    FindCom();
}

// Lists the ports that have a device path and answer the probe. An item's index is not its port
// number: if only ports 1 and 4 pass, index 1 is COM4. The path is only a tooltip; Button5Click
// hands the item's text to ChooseComPort.
void TForm1::FindCom()
{
    for (int n = 1; n <= kPortNumbers; ++n) {
        const QString device = serial::DevicePathForPort(n);
        if (device.isEmpty() || !serial::ProbePort(device))
            continue;
        ui.ComboBox2->addItem(QStringLiteral("COM%1").arg(n));
        ui.ComboBox2->setItemData(ui.ComboBox2->count() - 1, device, Qt::ToolTipRole);
    }
    ui.ComboBox2->setCurrentIndex(ui.ComboBox2->count() > 0 ? 0 : -1);
}

void TForm1::WireHandlers()
{
    const std::pair<QPushButton*, void (TForm1::*)(QObject*)> buttons[] = {
        {ui.Button1, &TForm1::Button1Click},   {ui.Button2, &TForm1::Button2Click},
        {ui.Button3, &TForm1::Button3Click},   {ui.Button4, &TForm1::Button4Click},
        {ui.Button5, &TForm1::Button5Click},   {ui.Button6, &TForm1::Button6Click},
        {ui.Button7, &TForm1::Button7Click},   {ui.Button8, &TForm1::Button8Click},
        {ui.Button9, &TForm1::Button9Click},   {ui.Button10, &TForm1::Button10Click},
        {ui.Button11, &TForm1::Button11Click}, {ui.Button15, &TForm1::Button15Click},
    };
    // The captures copy the button and the method pointer, because the table is local and gone by
    // the time of a click.
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, button = button, handler = handler] { Guarded([&] { (this->*handler)(button); }); });
}

// Qt does not support exceptions that leave a slot and unwind through its event loop, so code
// called from Qt or the driver is run in here.
void TForm1::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowError(ErrorText(failure));
    } catch (...) {
        ShowError(QStringLiteral("Неизвестная ошибка"));
    }
}

void TForm1::ShowError(const QString& text)
{
    // The message box runs its own event loop, so deliveries can go on failing while it is open.
    // Those failures are dropped, not queued; otherwise boxes would pile up.
    if (errorBoxOpen_)
        return;
    errorBoxOpen_ = true;
    QMessageBox::critical(this, windowTitle(), text);
    errorBoxOpen_ = false;
}

// Judges by the entries of the sensor box, not by the device list.
bool TForm1::HasSensors() const { return ui.ComboBox1->count() > 0; }

void TForm1::LaunchIfSensors(std::uint8_t code)
{
    if (HasSensors())
        LaunchThread(code);
}

void TForm1::Button3Click(QObject*) { LaunchIfSensors(1); }
void TForm1::Button2Click(QObject*) { LaunchIfSensors(2); }
void TForm1::Button1Click(QObject*) { LaunchIfSensors(3); }
void TForm1::Button4Click(QObject*) { LaunchIfSensors(4); }
void TForm1::Button8Click(QObject*) { LaunchIfSensors(5); }
// Unlike its neighbours, this handler starts its operation without asking for an entry in the
// sensor box.
void TForm1::Button15Click(QObject*) { LaunchThread(6); }
void TForm1::Button7Click(QObject*) { LaunchIfSensors(8); }
void TForm1::Button9Click(QObject*) { LaunchIfSensors(9); }
void TForm1::Button10Click(QObject*) { LaunchIfSensors(10); }
void TForm1::Button11Click(QObject*) { LaunchIfSensors(11); }

void TForm1::Button6Click(QObject*)
{
    if (!HasSensors())
        return;
    SetUpStreamAxis(*this);
    LaunchThread(7);
}

void TForm1::Button5Click(QObject*)
{
    // Preparing a search under a running operation would empty what it uses.
    if (OperationBusy)
        return;
    // Both fields are converted before anything is emptied. If a conversion throws, Guarded
    // reports it and the earlier results stay on the window.
    ScanDelay = platform::StrToInt(ui.Edit1->text());
    ScanLastAddress = platform::StrToInt(ui.Edit2->text());
    ui.ProgressBar1->setValue(0);
    ui.ComboBox1->clear();
    ui.ComboBox1->setEditText(QString());
    SetText("Label20", QStringLiteral("Поиск..."));
    SearchMode = true;
    ClearDevices();
    ui.Memo1->clear();
    serial::ChooseComPort(*CommPortDriver1, ui.ComboBox2->currentText());
    // Names the first row of kRateCycle; SearchPassEnded uses this value to find which pass has
    // just ended.
    SearchBaud = 115200;
    LaunchThread(kScanPass);
}

void TForm1::CommPortDriver1ReceiveData(QObject*, const char* dataPtr, int dataSize)
{
    // fromRawData copies nothing, so text is good only as long as the driver's buffer is. Code
    // that keeps the bytes after this call needs a deep copy.
    const QByteArray text = QByteArray::fromRawData(dataPtr, dataSize);
    Guarded([&] { RouteDelivery(text); });
}

// A request made during a running operation is dropped, not queued. Whoever chains operations must
// therefore clear OperationBusy before calling this.
void TForm1::LaunchThread(std::uint8_t code)
{
    if (OperationBusy)
        return;
    OperationBusy = true;
    // Finished supervisors stay in the list until the next launch clears them out; without this
    // step the list would grow by one with every operation.
    std::erase_if(supervisors_, [](const auto& supervisor) { return supervisor->Finished(); });
    auto supervisor = std::make_unique<TMasterThread>(code);
    // Set before Start(), so that even an operation that ends at once finds its completion
    // handler.
    supervisor->OnTerminate = [this](platform::TThread* sender) {
        Guarded([&] { LaunchTreadOnTerminate(static_cast<TMasterThread*>(sender)); });
    };
    try {
        supervisor->Start();
    } catch (...) {
        OperationBusy = false;  // no thread could be had: nothing runs
        throw;
    }
    supervisors_.push_back(std::move(supervisor));
}

void TForm1::ShowTimeoutMessage()
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), kTimeoutText, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::LaunchTreadOnTerminate(TMasterThread* sender)
{
    // exec() returns only when the user closes the box, and OperationBusy is still set meanwhile,
    // so no button can start an operation behind it.
    if (sender->TimedOut) {
        ShowTimeoutMessage();
        ResetFormElements();
    }
    if (sender->OperationCode == kScanPass) {
        // On true the next step already owns OperationBusy and the gate. Going on to the lines
        // below would clear the flag under it and let a second operation in.
        if (SearchPassEnded())
            return;  // the next step of the search runs
    } else if (sender->OperationCode == kIdentification) {
        // Comes after ResetFormElements on purpose: after a time-out that call has put Label20
        // back to its idle caption, and the search's own result must replace it.
        SetText("Label20", QStringLiteral("Поиск Завершен"));
        if (sender->TimedOut)
            AppendLine("Memo1", QStringLiteral("ошибка поиска"));
        else
            AddIDInfo();
    }
    OperationBusy = false;
    OpenGate();
}

// The rate cycle of the search; true when it launched the next step.
bool TForm1::SearchPassEnded()
{
    // A pass given up on leaves the link as it was; its guarded steps no longer touch it.
    CommPortDriver1->CloseLink();
    // With SearchBaud at 115200 the first row matches and the next pass takes 9600. At 57600 next
    // is 0, and the code falls through to the results.
    const auto step = std::find_if(std::begin(kRateCycle), std::end(kRateCycle),
                                   [](const TSearchStep& s) { return s.baud == SearchBaud; });
    if (step == std::end(kRateCycle))
        return false;
    if (step->next != 0) {
        SearchBaud = step->next;
        // LaunchThread returns at once while this flag is set, so the chain would stop here
        // without the reset. The identification below needs it for the same reason.
        OperationBusy = false;
        LaunchThread(kScanPass);
        return true;
    }
    SearchMode = false;
    const int count = DeviceCount();
    if (count > 0) {
        for (int i = 0; i < count; ++i)
            AddItem("ComboBox1", QString::number(MyHex(DeviceAt(i)->Address)));
        ui.ComboBox1->setCurrentIndex(0);
        // The link was closed at the top, so it is set to the first device's rate and opened again
        // before the identification starts.
        SetComPortSpeed(DeviceAt(0)->Baud);
        CommPortDriver1->OpenLink();
        OperationBusy = false;
        LaunchThread(kIdentification);
        return true;
    }
    // Nothing was found: the false returned here sends the caller on to its common ending, which
    // opens the gate.
    SetText("Label20", QStringLiteral("Поиск Завершен"));
    OperationBusy = false;
    AppendLine("Memo1", QStringLiteral("не найден"));
    return false;
}

void TForm1::ResetFormElements()
{
    for (const TResetCaption& reset : kResetCaptions)
        SetText(reset.control, QString::fromUtf8(reset.caption));
}

void TForm1::ThickMeterTreadOnTerminate(QObject*) { QApplication::beep(); }

void TForm1::SetComPortSpeed(std::int32_t baud) { serial::SetComPortSpeed(*CommPortDriver1, baud); }

void TForm1::AddIDInfo()
{
    // Read once, so that all numbers of one listing use the same separator.
    const QChar separator = platform::DecimalSeparator();
    const int count = DeviceCount();
    for (int i = 0; i < count; ++i) {
        const TDevicePtr device = DeviceAt(i);
        AppendLine("Memo1", QStringLiteral("Адрес: ") + QString::number(MyHex(device->Address)));
        AppendLine("Memo1", QStringLiteral("Скорость: ") + QString::number(device->Baud) + QStringLiteral("  бод"));
        AppendLine("Memo1", QStringLiteral("Модель: ") + platform::DecodeWireText(device->Model));
        AppendLine("Memo1", QStringLiteral("Ближняя граница: ") +
                                platform::FloatToStrFixed(device->NearLimit, 10, 3, separator));
        AppendLine("Memo1",
                   QStringLiteral("Диапазон измерений: ") + platform::FloatToStrFixed(device->Range, 10, 3, separator));
        AppendLine("Memo1", QStringLiteral("Серийный номер: ") + QString::number(device->SerialNumber));
    }
}

// Shutdown is announced before the wait, so that it is already in force while TerminateAll counts
// down the limit. The device list is emptied even when the limit runs out; the result only tells
// the caller whether threads remain.
bool TForm1::EndRun(std::chrono::milliseconds limit)
{
    platform::BeginShutdown();
    const bool ended = platform::TThread::TerminateAll(limit);
    ClearDevices();
    return ended;
}

// --- TWindowAccess ----------------------------------------------------------------

QWidget* TForm1::Control(const char* name) const { return controls_.value(QByteArray(name)); }

void TForm1::SetText(const char* control, const QString& text)
{
    // An unknown name gives null, and qobject_cast of null is null again, so the call then does
    // nothing. The other accessors by name rest on the same rule.
    QWidget* widget = Control(control);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        // Labels grow or shrink with their text, except Label2, which keeps the size given in the
        // form.
        if (label != ui.Label2)
            label->adjustSize();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setEditText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        memo->setPlainText(text);
    }
}

// An empty result can mean an empty control, an unknown name or a kind of widget not handled here;
// the caller cannot tell them apart.
QString TForm1::Text(const char* control) const
{
    QWidget* widget = Control(control);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        return memo->toPlainText();
    return {};
}

// A combo box without a selection also gives -1, just like an unknown name.
int TForm1::ItemIndex(const char* control) const
{
    QWidget* widget = Control(control);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentIndex();
    if (auto* group = qobject_cast<TRadioGroup*>(widget))
        return group->ItemIndex();
    return -1;
}

void TForm1::SetItemIndex(const char* control, int index)
{
    QWidget* widget = Control(control);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setCurrentIndex(index);
    else if (auto* group = qobject_cast<TRadioGroup*>(widget))
        group->SetItemIndex(index);
}

QStringList TForm1::Items(const char* control) const
{
    QWidget* widget = Control(control);
    QStringList items;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    if (auto* group = qobject_cast<TRadioGroup*>(widget))
        items = group->Items();
    return items;
}

void TForm1::AddItem(const char* control, const QString& item)
{
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    if (!combo)
        return;
    int position = combo->count();
    // The order is that of text, not of numbers: adding 100 to a box with 12 and 5 gives 100, 12,
    // 5. An equal text goes behind the one already there, so duplicates are kept.
    if (combo == ui.ComboBox1) {  // kept sorted as texts
        position = 0;
        while (position < combo->count() && QString::compare(combo->itemText(position), item) <= 0)
            ++position;
    }
    // Inserting into an empty combo box makes the new item current and overwrites the edit field,
    // so the typed text is saved here and put back afterwards.
    const QString text = combo->currentText();
    combo->insertItem(position, item);
    if (combo->isEditable())
        combo->setEditText(text);
}

void TForm1::SetItems(const char* control, const QStringList& items)
{
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    if (!combo)
        return;
    const QString text = combo->currentText();
    combo->clear();
    // Goes through AddItem, so ComboBox1 ends up sorted whatever order the list has.
    for (const QString& item : items)
        AddItem(control, item);
    if (combo->isEditable())
        combo->setEditText(text);
}

void TForm1::AppendLine(const char* control, const QString& line)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Control(control)))
        memo->appendPlainText(line);
}

void TForm1::ClearLines(const char* control)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Control(control)))
        memo->clear();
}

// A range of 0..0 would turn the bar into a busy indicator; with nothing to scan it
// shows empty instead.
void TForm1::SetProgressMax(int maximum) { ui.ProgressBar1->setMaximum(std::max(maximum, 1)); }
// QProgressBar ignores a value outside its range, so the maximum has to be set before the
// position.
void TForm1::SetProgressPosition(int position) { ui.ProgressBar1->setValue(position); }
void TForm1::StepProgress()
{
    // Steps beyond the maximum leave the bar full.
    ui.ProgressBar1->setValue(std::min(ui.ProgressBar1->value() + 1, ui.ProgressBar1->maximum()));
}

void TForm1::ClearSeries() { ui.Chart1->Series1().Clear(); }
void TForm1::AddPoint(double x, double y) { ui.Chart1->Series1().AddXY(x, y); }
// Takes index 0 for the oldest point, which holds while points are added in order.
void TForm1::DeleteOldestPoint() { ui.Chart1->Series1().Delete(0); }
void TForm1::SetLeftAxisAutomatic(bool automatic) { ui.Chart1->LeftAxis().SetAutomatic(automatic); }
void TForm1::SetLeftAxisMaximum(double maximum) { ui.Chart1->LeftAxis().SetMaximum(maximum); }
void TForm1::SetLeftAxisMinimum(double minimum) { ui.Chart1->LeftAxis().SetMinimum(minimum); }

// Reads the guarded copy and not the combo box, because Qt widgets may be used only on the GUI
// thread.
QString TForm1::SelectedSensorText() const
{
    std::lock_guard lock(selectedMutex_);
    return selectedText_;
}

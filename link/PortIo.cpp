#include "link/PortIo.h"

#include "link/DeadlineTimer.h"
#include "link/NetworkDeviceModule.h"
#include "link/PortNames.h"

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace ds_link {

namespace {

// How often a send on a link whose network server vanished tries to reach it again: a
// server that does not answer holds each try up to its connection limit. A local device
// costs a look at its path and is tried at every send.
constexpr std::chrono::milliseconds kReopenInterval{2000};

TDeliveryRule::TTime Now() { return std::chrono::steady_clock::now().time_since_epoch(); }

// A pseudo-terminal's number is given to the next program that asks for one.
bool ReopensByPath(const QString& path) { return !path.startsWith(u"/dev/pts/"); }

}  // namespace

TPortIo::TPortIo(TDeliver deliver, TNotify notify) : deliver_(std::move(deliver)), notify_(std::move(notify)) {}

TPortIo::~TPortIo() = default;

void TPortIo::Start()
{
#ifdef Q_OS_LINUX
    // The gap of the delivery rule is a fraction of a millisecond: the timer must not be
    // let slip by the default 50 us of slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    serialDevice_ = std::make_unique<TSerialDevice>(Events(), this);
    timer_ = new TDeadlineTimer([this] { OnDeadline(); }, this);
    ConfigureRule();
}

void TPortIo::Shutdown()
{
    Close();
    delete timer_;
    timer_ = nullptr;
    device_ = nullptr;
    serialDevice_.reset();
    networkDevice_.reset();
}

void TPortIo::ChangeSettings(const std::function<void(TCommPortSettings&)>& edit, TSettingGroup group)
{
    if (group == TSettingGroup::Port && IsOpen())
        return;
    edit(settings_);
    switch (group) {
    case TSettingGroup::Line:
        rule_.SetBaud(BaudRateOf(settings_.speed));
        if (IsOpen()) {
            device_->ApplyLine(settings_);
            DiscardBuffers();
            // Nothing received before the change reaches the owner after it.
            generation_.fetch_add(1, std::memory_order_acq_rel);
        }
        break;
    case TSettingGroup::Receive:
        ConfigureRule();
        ArmDeadline();
        break;
    case TSettingGroup::Port:
    case TSettingGroup::Stored:
        break;
    }
}

QString TPortIo::ChosenDevice() const
{
    return settings_.portDevice.isEmpty() ? DevicePathForPort(settings_.comPort) : settings_.portDevice;
}

bool TPortIo::Open()
{
    if (IsOpen())
        return true;
    return OpenDevice(ChosenDevice());
}

bool TPortIo::OpenDevice(const QString& name)
{
    openFailure_ = TOpenFailure::Missing;
    if (!DeviceExists(name))
        return false;
    device_ = IsNetworkPort(name) ? NetworkDevice() : serialDevice_.get();
    if (!device_) {
        openFailure_ = TOpenFailure::NoNetworkSupport;
        return false;
    }
    ConfigureRule();
    if (!device_->Open(name, settings_)) {
        openFailure_ = device_->OpenFailure();
        return false;
    }
    openFailure_ = TOpenFailure::None;
    openShown_.store(true, std::memory_order_release);
    devicePath_ = name;
    DiscardBuffers();
    if (lost_) {
        lost_ = false;
        notify_(TPort::TLineEvent::Reopened, name);
    }
    return true;
}

TDeviceEvents TPortIo::Events()
{
    return {[this] { OnReadyRead(); }, [this] { DeviceLost(); }};
}

TByteDevice* TPortIo::NetworkDevice()
{
    if (!networkDevice_) {
        QString failure;
        networkDevice_ = LoadNetworkDevice(Events(), this, failure);
        if (!networkDevice_)
            qWarning("network ports: %s", qPrintable(failure));
    }
    return networkDevice_.get();
}

// The device that vanished, if it is back (by its path, or by its serial number).
bool TPortIo::ReopenLost()
{
    if (IsNetworkPort(lostPath_)) {
        if (sinceReopenTried_.isValid() && sinceReopenTried_.elapsed() < kReopenInterval.count())
            return false;
        sinceReopenTried_.start();
    }
    QString name = lostPath_;
    if (!DeviceExists(name) || !ReopensByPath(name))
        name = PathOfUsbSerialNumber(lostSerialNumber_);
    return !name.isEmpty() && OpenDevice(name);
}

void TPortIo::Close()
{
    if (!IsOpen())
        return;
    timer_->Stop();
    // What arrived while open is handed over, not lost.
    QList<QByteArray> rest = rule_.Feed(device_->ReadAll(), Now());
    if (QByteArray tail = rule_.TakeAll(); !tail.isEmpty())
        rest.append(tail);
    device_->Close();
    openShown_.store(false, std::memory_order_release);
    readPaused_.store(false);
    HandOver(rest);
}

void TPortIo::DeviceLost()
{
    if (!IsOpen())
        return;
    lostPath_ = devicePath_;
    lostSerialNumber_ = IsNetworkPort(devicePath_) ? QString() : UsbSerialNumber(devicePath_);
    Close();
    lost_ = true;
    sinceReopenTried_.invalidate();
    notify_(TPort::TLineEvent::Lost, lostPath_);
}

bool TPortIo::IsOpen() const { return device_ && device_->IsOpen(); }

bool TPortIo::Send(const QByteArray& text)
{
    if (!IsOpen() && !(lost_ && ReopenLost()))
        return false;
    if (text.isEmpty())
        return true;
    requestsSent_.fetch_add(1);
    ResumeReading();
    return device_->Write(text);
}

std::optional<bool> TPortIo::SendHere(const QByteArray& text)
{
    if (text.isEmpty() || !serialDevice_)
        return std::nullopt;
    // Counted first: the answer may be read before the write returns. Its answer is read as
    // it arrives: reading paused for a batch starts again (the I/O thread, seeing the count
    // after it paused, starts it again by itself).
    requestsSent_.fetch_add(1);
    if (readPaused_.load())
        QMetaObject::invokeMethod(
            this, [this] { ResumeReading(); }, Qt::QueuedConnection);
    const std::optional<bool> written = serialDevice_->WriteHere(text);
    if (!written)
        requestsSent_.fetch_sub(1);
    return written;
}

QString TPortIo::DevicePath() const { return IsOpen() ? devicePath_ : QString(); }

void TPortIo::TakeReceived()
{
    if (!IsOpen())
        return;
    if (const QByteArray bytes = device_->ReadReceived(); !bytes.isEmpty())
        Take(bytes);
}

void TPortIo::OnReadyRead()
{
    const QByteArray bytes = device_->ReadAll();
    if (bytes.isEmpty())
        return;
    Take(bytes);
}

void TPortIo::Take(const QByteArray& bytes)
{
    rule_.ExpectAnswers(requestsSent_.exchange(0));
    HandOver(rule_.Feed(bytes, Now()));
    FollowBatching();
    ArmDeadline();
}

void TPortIo::FollowBatching()
{
    if (!IsOpen())
        return;
    if (!rule_.Batching() || requestsSent_.load() > 0) {
        ResumeReading();
        return;
    }
    if (readPaused_.load())
        return;
    readPaused_.store(device_->PauseReading(true));
    // A request counted meanwhile may have missed the pause: its answer is read at once.
    if (requestsSent_.load() > 0)
        ResumeReading();
}

void TPortIo::ResumeReading()
{
    if (!readPaused_.exchange(false))
        return;
    if (IsOpen())
        device_->PauseReading(false);
    ArmDeadline();
}

void TPortIo::OnDeadline()
{
    if (!IsOpen())
        return;
    if (readPaused_.load()) {
        Take(device_->ReadAll());
        return;
    }
    // Bytes the system already holds join before any cut (a timer that fires late must not
    // cut a frame that has in fact gone on arriving): their read notification, next in
    // the loop, feeds them and works out what is due.
    if (device_->HoldsInput()) {
        timer_->StartAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        return;
    }
    HandOver(rule_.Poll(Now()));
    ArmDeadline();
}

void TPortIo::ConfigureRule()
{
    rule_.SetBaud(BaudRateOf(settings_.speed));
    // A reply without its carriage return yet is held for the rest that the device may
    // still be carrying.
    const auto transit = device_ ? device_->Transit() : std::chrono::milliseconds{};
    rule_.SetCap(std::chrono::milliseconds(settings_.pollingDelayMs) + transit);
    rule_.SetMaxSize(settings_.inBufSize);
}

// Drops what waits in the device's buffers and the rule's.
void TPortIo::DiscardBuffers()
{
    device_->Discard();
    rule_.Clear();
    requestsSent_.store(0);
    ResumeReading();
    timer_->Stop();
}

void TPortIo::HandOver(const QList<QByteArray>& deliveries)
{
    const quint64 generation = Generation();
    for (const QByteArray& delivery : deliveries)
        deliver_(delivery, generation);
}

void TPortIo::ArmDeadline()
{
    if (!timer_)
        return;
    auto deadline = rule_.NextDeadline();
    // While paused, the bytes are taken a batch after the last read at the latest.
    if (deadline && readPaused_.load())
        deadline = std::min(*deadline, Now() + std::chrono::nanoseconds(TDeliveryRule::kBurstBatch));
    if (deadline)
        timer_->StartAt(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(*deadline)));
    else
        timer_->Stop();
}

}  // namespace ds_link

#include "link/LinkIo.h"

#include "link/DeadlineTimer.h"
#include "link/PortNames.h"

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#endif

namespace serial {

namespace {

// Read errors in a row, with no byte between them, after which a device that still seems
// to be there is taken for gone all the same.
constexpr int kReadErrorsToGiveUp = 3;

TDeliveryRule::TTime Now() { return std::chrono::steady_clock::now().time_since_epoch(); }

#ifdef Q_OS_LINUX
// Asks the UART driver to hand received bytes over at once (a USB adapter otherwise waits
// up to 16 ms). Best effort: a port that refuses (a pseudo-terminal) works as it is.
void RequestLowLatency(int fd)
{
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY))
        return;
    info.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &info);
}
#endif

QSerialPort::DataBits QtDataBits(TComPortDataBits bits)
{
    switch (bits) {
    case db5BITS:
        return QSerialPort::Data5;
    case db6BITS:
        return QSerialPort::Data6;
    case db7BITS:
        return QSerialPort::Data7;
    case db8BITS:
        break;
    }
    return QSerialPort::Data8;
}

QSerialPort::StopBits QtStopBits(TComPortStopBits bits)
{
    switch (bits) {
    case sb1HALFBITS:
        return QSerialPort::OneAndHalfStop;
    case sb2BITS:
        return QSerialPort::TwoStop;
    case sb1BITS:
        break;
    }
    return QSerialPort::OneStop;
}

QSerialPort::Parity QtParity(TComPortParity parity)
{
    switch (parity) {
    case ptODD:
        return QSerialPort::OddParity;
    case ptEVEN:
        return QSerialPort::EvenParity;
    case ptMARK:
        return QSerialPort::MarkParity;
    case ptSPACE:
        return QSerialPort::SpaceParity;
    case ptNONE:
        break;
    }
    return QSerialPort::NoParity;
}

// Qt knows one kind of flow control at a time; hardware handshaking wins.
QSerialPort::FlowControl QtFlowControl(const TCommPortSettings& s)
{
    if (s.hwHandshaking == hhRTSCTS)
        return QSerialPort::HardwareControl;
    if (s.swHandshaking == shXONXOFF)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

}  // namespace

TPortErrorAction ActionForPortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    // The device is gone or unreadable; Qt would report it again on every turn of the loop.
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        return TPortErrorAction::CloseLink;
    // Opening failures are told by OpenLink's result, write failures by SendText's;
    // DTR/RTS/low latency refused by a pseudo-terminal and the like are best effort.
    case QSerialPort::NoError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
    case QSerialPort::WriteError:
    case QSerialPort::UnsupportedOperationError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnknownError:
        break;
    }
    return TPortErrorAction::Ignore;
}

TLinkIo::TLinkIo(TDeliver deliver) : deliver_(std::move(deliver)) {}

TLinkIo::~TLinkIo() = default;

void TLinkIo::Start()
{
    port_ = new QSerialPort(this);
    connect(port_, &QSerialPort::readyRead, this, &TLinkIo::OnReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &TLinkIo::OnPortError);
    timer_ = new TDeadlineTimer([this] { OnDeadline(); }, this);
    ConfigureRule();
}

void TLinkIo::Shutdown()
{
    Close();
    delete timer_;
    timer_ = nullptr;
    delete port_;
    port_ = nullptr;
}

void TLinkIo::ChangeSettings(const std::function<void(TCommPortSettings&)>& edit, TSettingGroup group)
{
    if (group == TSettingGroup::Port && IsOpen())
        return;
    edit(settings_);
    switch (group) {
    case TSettingGroup::Line:
        if (IsOpen()) {
            ConfigureLine();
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

bool TLinkIo::Open()
{
    if (IsOpen())
        return true;
    const QString path = settings_.portDevice.isEmpty() ? DevicePathForPort(settings_.comPort) : settings_.portDevice;
    if (!DeviceExists(path))
        return false;
    port_->setPortName(path);
    devicePath_ = path;
    if (!OpenPort())
        return false;
    closePending_ = false;
    DiscardBuffers();
    return true;
}

bool TLinkIo::OpenPort()
{
    ConfigureLine();  // taken by open()
    port_->clearError();
    if (!port_->open(QIODevice::ReadWrite)) {
        port_->clearError();
        return false;
    }
#ifdef Q_OS_LINUX
    RequestLowLatency(int(port_->handle()));
#endif
    SetControlLines();
    port_->clearError();
    return true;
}

void TLinkIo::Close()
{
    if (!IsOpen())
        return;
    timer_->Stop();
    // What arrived while open is handed over, not lost.
    QList<QByteArray> rest = rule_.Feed(port_->readAll(), Now());
    if (QByteArray tail = rule_.TakeAll(); !tail.isEmpty())
        rest.append(tail);
    port_->close();
    port_->clearError();
    HandOver(rest);
}

bool TLinkIo::IsOpen() const { return port_ && port_->isOpen(); }

bool TLinkIo::Send(const QByteArray& text)
{
    if (!IsOpen())
        return false;
    if (text.isEmpty())
        return true;
    if (port_->write(text) != text.size())
        return false;
    port_->flush();  // one write to the system, now rather than at the next turn of the loop
    return port_->bytesToWrite() == 0;
}

QString TLinkIo::DevicePath() const { return IsOpen() ? devicePath_ : QString(); }

void TLinkIo::OnReadyRead()
{
    const QByteArray bytes = port_->readAll();
    if (bytes.isEmpty())
        return;
    readErrorsWithoutData_ = 0;
    HandOver(rule_.Feed(bytes, Now()));
    ArmDeadline();
}

void TLinkIo::OnDeadline()
{
    if (!IsOpen())
        return;
    // Bytes the system already holds join before any cut (a timer that fires late must not
    // cut a frame that has in fact gone on arriving): their read notification, next in
    // the loop, feeds them and works out what is due.
    if (SystemHoldsInput()) {
        timer_->StartAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        return;
    }
    HandOver(rule_.Poll(Now()));
    ArmDeadline();
}

bool TLinkIo::SystemHoldsInput() const
{
#ifdef Q_OS_LINUX
    int waiting = 0;
    return ::ioctl(int(port_->handle()), FIONREAD, &waiting) == 0 && waiting > 0;
#else
    return false;
#endif
}

void TLinkIo::OnPortError(QSerialPort::SerialPortError error)
{
    if (ActionForPortError(error) != TPortErrorAction::CloseLink || closePending_ || !IsOpen())
        return;
    // Handled on the next turn of the loop, outside the port's own notification.
    closePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (!closePending_)
                return;
            closePending_ = false;
            if (DeviceGone() || ++readErrorsWithoutData_ >= kReadErrorsToGiveUp)
                Close();
            else
                RecoverFromReadError(error);
        },
        Qt::QueuedConnection);
}

// Whether the open device has gone (unplugged, or the far end of a pseudo-terminal
// closed). A read can also fail while the device is there: discarding the buffers while
// bytes arrive leaves a pending read notification with nothing to read.
bool TLinkIo::DeviceGone() const
{
    if (!DeviceExists(devicePath_))
        return true;
#ifdef Q_OS_LINUX
    pollfd device{int(port_->handle()), POLLIN, 0};
    return ::poll(&device, 1, 0) < 0 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

// Keeps a port whose device is still there. After a resource error Qt has stopped
// watching it for input, so it is opened again with the same settings.
void TLinkIo::RecoverFromReadError(QSerialPort::SerialPortError error)
{
    port_->clearError();
    if (error != QSerialPort::ResourceError)
        return;
    port_->close();
    if (OpenPort())
        return;
    timer_->Stop();
    const QByteArray rest = rule_.TakeAll();
    if (!rest.isEmpty())
        HandOver({rest});
}

void TLinkIo::ConfigureLine()
{
    port_->setBaudRate(BaudRateOf(settings_.speed));
    port_->setDataBits(QtDataBits(settings_.dataBits));
    port_->setParity(QtParity(settings_.parity));
    port_->setStopBits(QtStopBits(settings_.stopBits));
    port_->setFlowControl(QtFlowControl(settings_));
    rule_.SetBaud(BaudRateOf(settings_.speed));
}

// Best effort: a pseudo-terminal has no modem lines.
void TLinkIo::SetControlLines()
{
    port_->setDataTerminalReady(settings_.enableDtrOnOpen);
    if (port_->flowControl() != QSerialPort::HardwareControl)
        port_->setRequestToSend(false);
}

void TLinkIo::ConfigureRule()
{
    rule_.SetBaud(BaudRateOf(settings_.speed));
    rule_.SetCap(std::chrono::milliseconds(settings_.pollingDelayMs));
    rule_.SetMaxSize(settings_.inBufSize);
}

// Drops what waits in the system's buffers, the port's and the rule's. A read that fails
// after a discard (its notification came with nothing left to read) is no sign of a
// device gone, so the count of such errors starts again.
void TLinkIo::DiscardBuffers()
{
    readErrorsWithoutData_ = 0;
    port_->clear(QSerialPort::AllDirections);
    port_->readAll();
    port_->clearError();
    rule_.Clear();
    timer_->Stop();
}

void TLinkIo::HandOver(const QList<QByteArray>& deliveries)
{
    const quint64 generation = Generation();
    for (const QByteArray& delivery : deliveries)
        deliver_(delivery, generation);
}

void TLinkIo::ArmDeadline()
{
    if (!timer_)
        return;
    if (const auto deadline = rule_.NextDeadline())
        timer_->StartAt(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(*deadline)));
    else
        timer_->Stop();
}

}  // namespace serial

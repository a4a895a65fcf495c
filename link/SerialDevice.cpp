#include "link/SerialDevice.h"

#include "link/PortNames.h"

#include <QFileInfo>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

namespace ds_link {

namespace {

// Read errors in a row, with no byte between them, after which a device that still seems
// to be there is taken for gone all the same.
constexpr int kReadErrorsToGiveUp = 3;
// How long a write waits for room in a full output buffer (flow control held it up).
constexpr int kWriteRoomLimitMs = 100;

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

TSerialDevice::TSerialDevice(TDeviceEvents events, QObject* parent)
    : QObject(parent), events_(std::move(events)), port_(this)
{
    connect(&port_, &QSerialPort::readyRead, this, [this] { events_.readyRead(); });
    connect(&port_, &QSerialPort::errorOccurred, this, &TSerialDevice::OnPortError);
}

bool TSerialDevice::Open(const QString& name, const TCommPortSettings& settings)
{
    if (IsOpen())
        return true;
    if (!DeviceExists(name))
        return false;
    port_.setPortName(name);
    path_ = name;
    settings_ = settings;
    errorPending_ = false;
    return OpenPort(settings);
}

bool TSerialDevice::OpenPort(const TCommPortSettings& settings)
{
    readPaused_ = false;
    ApplyLine(settings);  // taken by open()
    port_.clearError();
    if (!port_.open(QIODevice::ReadWrite)) {
        switch (port_.error()) {
        case QSerialPort::DeviceNotFoundError:
            openFailure_ = TOpenFailure::Missing;
            break;
        case QSerialPort::PermissionError:
            // Refused by its rights, or held by another program (an exclusive lock).
            openFailure_ = QFileInfo(path_).isWritable() ? TOpenFailure::InUse : TOpenFailure::Denied;
            break;
        default:
            openFailure_ = TOpenFailure::Other;
            break;
        }
        port_.clearError();
        return false;
    }
    openFailure_ = TOpenFailure::None;
#ifdef Q_OS_LINUX
    RequestLowLatency(int(port_.handle()));
#endif
    SetControlLines(settings);
    port_.clearError();
    ShareHandle(true);
    return true;
}

void TSerialDevice::Close()
{
    if (!IsOpen())
        return;
    PauseReading(false);
    ShareHandle(false);
    port_.close();
    port_.clearError();
}

// Writers on other threads see the descriptor only while it is the open port's.
void TSerialDevice::ShareHandle(bool open)
{
    std::lock_guard lock(handleMutex_);
#ifdef Q_OS_UNIX
    sharedHandle_ = open ? int(port_.handle()) : -1;
#else
    (void)open;
#endif
}

std::optional<bool> TSerialDevice::WriteHere(const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    std::lock_guard lock(handleMutex_);
    if (sharedHandle_ < 0)
        return std::nullopt;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(sharedHandle_, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd room{sharedHandle_, POLLOUT, 0};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && ::poll(&room, 1, kWriteRoomLimitMs) > 0)
            continue;
        return false;
    }
    return true;
#else
    (void)bytes;
    return std::nullopt;
#endif
}

void TSerialDevice::ApplyLine(const TCommPortSettings& s)
{
    settings_ = s;
    port_.setBaudRate(BaudRateOf(s.speed));
    port_.setDataBits(QtDataBits(s.dataBits));
    port_.setParity(QtParity(s.parity));
    port_.setStopBits(QtStopBits(s.stopBits));
    port_.setFlowControl(QtFlowControl(s));
}

// Best effort: a pseudo-terminal has no modem lines.
void TSerialDevice::SetControlLines(const TCommPortSettings& settings)
{
    port_.setDataTerminalReady(settings.enableDtrOnOpen);
    if (port_.flowControl() != QSerialPort::HardwareControl)
        port_.setRequestToSend(false);
}

// A read that fails after a discard (its notification came with nothing left to read) is
// no sign of a device gone, so the count of such errors starts again.
void TSerialDevice::Discard()
{
    readErrorsWithoutData_ = 0;
    port_.clear(QSerialPort::AllDirections);
    port_.readAll();
    port_.clearError();
}

QByteArray TSerialDevice::ReadAll()
{
    QByteArray bytes = port_.readAll();
#ifdef Q_OS_UNIX
    // With the notifications stopped the port's buffer is not filled: read the descriptor.
    // An error or the end of the input restarts them, and the port finds out what it is.
    while (readPaused_) {
        char chunk[4096];
        const ssize_t n = ::read(int(port_.handle()), chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            PauseReading(false);
        break;
    }
    if (readPaused_)
        PauseReading(true);  // reading the port's buffer turned them on again
#endif
    if (!bytes.isEmpty())
        readErrorsWithoutData_ = 0;
    return bytes;
}

QByteArray TSerialDevice::ReadReceived()
{
    // With the notifications stopped ReadAll reads the descriptor to its end; stopping them
    // also drops a notification already due, which would find nothing left to read.
    if (readPaused_ || !PauseReading(true))
        return ReadAll();
    QByteArray bytes = ReadAll();
    PauseReading(false);
    return bytes;
}

// The read notifier that QSerialPort keeps as its child.
QSocketNotifier* TSerialDevice::ReadNotifier() const
{
    for (QSocketNotifier* notifier : port_.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (notifier->type() == QSocketNotifier::Read)
            return notifier;
    return nullptr;
}

bool TSerialDevice::PauseReading(bool paused)
{
#ifdef Q_OS_UNIX
    QSocketNotifier* notifier = IsOpen() ? ReadNotifier() : nullptr;
    readPaused_ = paused && notifier;
    if (notifier)
        notifier->setEnabled(!readPaused_);
#else
    (void)paused;
#endif
    return readPaused_;
}

bool TSerialDevice::Write(const QByteArray& bytes)
{
    if (port_.write(bytes) != bytes.size())
        return false;
    port_.flush();  // one write to the system, now rather than at the next turn of the loop
    return port_.bytesToWrite() == 0;
}

bool TSerialDevice::HoldsInput() const
{
#ifdef Q_OS_LINUX
    int waiting = 0;
    return ::ioctl(int(port_.handle()), FIONREAD, &waiting) == 0 && waiting > 0;
#else
    return false;
#endif
}

void TSerialDevice::OnPortError(QSerialPort::SerialPortError error)
{
    if (ActionForPortError(error) != TPortErrorAction::CloseLink || errorPending_ || !IsOpen())
        return;
    // Handled on the next turn of the loop, outside the port's own notification.
    errorPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (!errorPending_)
                return;
            errorPending_ = false;
            if (DeviceGone() || ++readErrorsWithoutData_ >= kReadErrorsToGiveUp)
                Lose();
            else
                RecoverFromReadError(error);
        },
        Qt::QueuedConnection);
}

// Whether the open device has gone (unplugged, or the far end of a pseudo-terminal
// closed). A read can also fail while the device is there: discarding the buffers while
// bytes arrive leaves a pending read notification with nothing to read.
bool TSerialDevice::DeviceGone() const
{
    if (!DeviceExists(path_))
        return true;
#ifdef Q_OS_LINUX
    pollfd device{int(port_.handle()), POLLIN, 0};
    return ::poll(&device, 1, 0) < 0 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

// Keeps a port whose device is still there. After a resource error Qt has stopped
// watching it for input, so it is opened again with the same settings.
void TSerialDevice::RecoverFromReadError(QSerialPort::SerialPortError error)
{
    port_.clearError();
    if (error != QSerialPort::ResourceError)
        return;
    ShareHandle(false);
    port_.close();
    if (!OpenPort(settings_))
        Lose();
}

// The link reads what is left and closes the device.
void TSerialDevice::Lose() { events_.lost(); }

}  // namespace ds_link

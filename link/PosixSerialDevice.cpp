#include "link/PosixSerialDevice.h"

#include "link/PortClaim.h"
#include "link/PortNames.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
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

// The termios speed of a rate; B0 for one the system has no constant for.
speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

tcflag_t SizeOf(TComPortDataBits bits)
{
    switch (bits) {
    case db5BITS:
        return CS5;
    case db6BITS:
        return CS6;
    case db7BITS:
        return CS7;
    case db8BITS:
        break;
    }
    return CS8;
}

// Raw bytes in and out, with the settings' framing and flow control. A speed without a
// system constant leaves the speed as it is.
void ApplyTermios(int fd, const TCommPortSettings& s)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;
#endif
    t.c_cflag |= SizeOf(s.dataBits);
    if (s.stopBits != sb1BITS)
        t.c_cflag |= CSTOPB;  // one and a half is two on a UART of this kind
    switch (s.parity) {
    case ptODD:
        t.c_cflag |= PARENB | PARODD;
        break;
    case ptEVEN:
        t.c_cflag |= PARENB;
        break;
#ifdef CMSPAR
    case ptMARK:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case ptSPACE:
        t.c_cflag |= PARENB | CMSPAR;
        break;
#else
    case ptMARK:
    case ptSPACE:
#endif
    case ptNONE:
        break;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.hwHandshaking == hhRTSCTS)
        t.c_cflag |= CRTSCTS;
    else if (s.swHandshaking == shXONXOFF)
        t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (const speed_t speed = SpeedOf(BaudRateOf(s.speed)); speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    ::tcsetattr(fd, TCSANOW, &t);
}

void SetModemLine(int fd, int line, bool on) { ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line); }

}  // namespace

bool WriteAllTo(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd room{fd, POLLOUT, 0};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && ::poll(&room, 1, kWriteRoomLimitMs) > 0)
            continue;
        return false;
    }
    return true;
}

TPosixSerialDevice::TPosixSerialDevice(TDeviceEvents events, QObject* parent)
    : QObject(parent), events_(std::move(events))
{}

TPosixSerialDevice::~TPosixSerialDevice() { CloseDescriptor(); }

bool TPosixSerialDevice::Open(const QString& name, const TCommPortSettings& settings)
{
    if (IsOpen())
        return true;
    if (!DeviceExists(name))
        return false;
    path_ = name;
    failurePending_ = false;
    readErrorsWithoutData_ = 0;
    return OpenDescriptor(settings);
}

bool TPosixSerialDevice::OpenDescriptor(const TCommPortSettings& settings)
{
    settings_ = settings;
    const int fd = ClaimPort(path_, openFailure_);
    if (fd < 0)
        return false;
    ApplyTermios(fd, settings);
    ::tcflush(fd, TCIOFLUSH);
#ifdef Q_OS_LINUX
    RequestLowLatency(fd);
#endif
    fd_ = fd;
    SetControlLines(settings);
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { events_.readyRead(); });
    openFailure_ = TOpenFailure::None;
    std::lock_guard lock(handleMutex_);
    sharedHandle_ = fd_;
    return true;
}

void TPosixSerialDevice::Close() { CloseDescriptor(); }

void TPosixSerialDevice::CloseDescriptor()
{
    if (fd_ < 0)
        return;
    {
        std::lock_guard lock(handleMutex_);
        sharedHandle_ = -1;
    }
    delete notifier_;
    notifier_ = nullptr;
    ReleasePort(fd_);
    fd_ = -1;
}

// Best effort: a pseudo-terminal has no modem lines.
void TPosixSerialDevice::SetControlLines(const TCommPortSettings& settings)
{
    SetModemLine(fd_, TIOCM_DTR, settings.enableDtrOnOpen);
    if (settings.hwHandshaking != hhRTSCTS)
        SetModemLine(fd_, TIOCM_RTS, false);
}

void TPosixSerialDevice::ApplyLine(const TCommPortSettings& settings)
{
    settings_ = settings;
    if (IsOpen())
        ApplyTermios(fd_, settings);
}

// A read that fails after a discard (its notification came with nothing left to read) is
// no sign of a device gone, so the count of such errors starts again.
void TPosixSerialDevice::Discard()
{
    readErrorsWithoutData_ = 0;
    if (!IsOpen())
        return;
    ::tcflush(fd_, TCIOFLUSH);
    char chunk[4096];
    while (::read(fd_, chunk, sizeof chunk) > 0) {}
}

QByteArray TPosixSerialDevice::ReadAll()
{
    QByteArray bytes;
    while (IsOpen()) {
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, n);
            if (std::size_t(n) < sizeof chunk)
                break;  // all there was: no read more to find nothing
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            ReadFailed();
        break;
    }
    if (!bytes.isEmpty())
        readErrorsWithoutData_ = 0;
    return bytes;
}

void TPosixSerialDevice::ReadFailed()
{
    if (failurePending_)
        return;
    // Told on the next turn of the loop, outside the read; the notifier rests meanwhile,
    // so that a device gone does not wake the loop on every turn.
    failurePending_ = true;
    if (notifier_)
        notifier_->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!failurePending_)
                return;
            failurePending_ = false;
            if (DeviceGone() || ++readErrorsWithoutData_ >= kReadErrorsToGiveUp) {
                events_.lost();
                return;
            }
            if (notifier_)
                notifier_->setEnabled(true);
        },
        Qt::QueuedConnection);
}

// Whether the open device has gone (unplugged, or the far end of a pseudo-terminal closed).
bool TPosixSerialDevice::DeviceGone() const
{
    if (!IsOpen() || !DeviceExists(path_))
        return true;
    pollfd device{fd_, POLLIN, 0};
    return ::poll(&device, 1, 0) < 0 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TPosixSerialDevice::PauseReading(bool paused)
{
    if (!notifier_)
        return false;
    notifier_->setEnabled(!paused);
    return paused;
}

bool TPosixSerialDevice::Write(const QByteArray& bytes)
{
    const std::optional<bool> written = WriteHere(bytes);
    return written.value_or(false);
}

std::optional<bool> TPosixSerialDevice::WriteHere(const QByteArray& bytes)
{
    std::lock_guard lock(handleMutex_);
    if (sharedHandle_ < 0)
        return std::nullopt;
    return WriteAllTo(sharedHandle_, bytes);
}

bool TPosixSerialDevice::HoldsInput() const
{
    int waiting = 0;
    return IsOpen() && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace ds_link

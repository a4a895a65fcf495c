#include "link/NetworkDevice.h"

#include <QElapsedTimer>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace ds_link {

TNetworkDevice::TNetworkDevice(TDeviceEvents events, QObject* parent)
    : QObject(parent), events_(std::move(events)), socket_(this)
{
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        if (open_)
            events_.readyRead();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, &TNetworkDevice::Lose);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TNetworkDevice::Lose);
}

bool TNetworkDevice::Open(const QString& name, const TCommPortSettings& settings)
{
    if (open_)
        return true;
    openFailure_ = TOpenFailure::Other;
    const auto address = ParseNetworkPort(name);
    if (!address)
        return false;
    telnet_ = address->kind == TNetworkKind::Rfc2217;
    comPort_ = TTelnetComPort();
    early_.clear();
    losing_ = false;
    socket_.connectToHost(address->host, address->port);
    if (!socket_.waitForConnected(int(kNetworkConnectLimit.count()))) {
        switch (socket_.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            openFailure_ = TOpenFailure::Refused;
            break;
        case QAbstractSocket::HostNotFoundError:
            openFailure_ = TOpenFailure::HostNotFound;
            break;
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            openFailure_ = TOpenFailure::Unreachable;
            break;
        default:
            break;
        }
        socket_.abort();
        return false;
    }
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);  // a request goes out at once
    if (telnet_ && !Negotiate()) {
        socket_.abort();
        return false;
    }
    open_ = true;
    openFailure_ = TOpenFailure::None;
    ApplyLine(settings);
    if (telnet_)
        SendRaw(comPort_.ControlLines(settings.enableDtrOnOpen, false));
    return true;
}

// Offers the COM port option and waits, a limited time, for the server's answer; the
// settings only reach a server that has agreed.
bool TNetworkDevice::Negotiate()
{
    if (!SendRaw(comPort_.Greeting()))
        return false;
    ReceiveUntil([this] { return comPort_.Agreed() || comPort_.Refused(); });
    return socket_.state() == QAbstractSocket::ConnectedState;
}

// Takes what the server sends, a limited time, until `done`; its data is kept for the
// link and its negotiation answered.
void TNetworkDevice::ReceiveUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = kNetworkNegotiationLimit.count() - clock.elapsed();
        if (left <= 0 || !socket_.waitForReadyRead(int(left)))
            return;
        QByteArray answer;
        early_ += comPort_.Receive(socket_.readAll(), answer);
        if (!answer.isEmpty() && !SendRaw(answer))
            return;
    }
}

void TNetworkDevice::Close()
{
    open_ = false;
    socket_.abort();
    early_.clear();
}

bool TNetworkDevice::IsOpen() const { return open_; }

// The server may set its port after it has passed on data that came after the command,
// so requests wait, a limited time, for its answer that the new speed is set.
void TNetworkDevice::ApplyLine(const TCommPortSettings& settings)
{
    if (!open_ || !telnet_ || !comPort_.Agreed())
        return;
    const int answers = comPort_.SpeedAnswers();
    if (SendRaw(comPort_.LineSettings(settings)))
        ReceiveUntil([&] { return comPort_.SpeedAnswers() != answers; });
}

void TNetworkDevice::Discard()
{
    ReadAll();  // the server's answers among the bytes still count
    early_.clear();
    if (open_ && telnet_)
        SendRaw(comPort_.Purge());
}

QByteArray TNetworkDevice::ReadAll()
{
    QByteArray bytes = std::exchange(early_, {});
    if (!telnet_)
        return bytes + socket_.readAll();
    QByteArray answer;
    bytes += comPort_.Receive(socket_.readAll(), answer);
    if (!answer.isEmpty())
        SendRaw(answer);
    return bytes;
}

QByteArray TNetworkDevice::ReadReceived()
{
#ifdef Q_OS_UNIX
    // The socket takes in what the system holds only when there is some: a wait that ends
    // empty would count as the socket's error.
    pollfd socket{int(socket_.socketDescriptor()), POLLIN, 0};
    if (open_ && socket.fd >= 0 && ::poll(&socket, 1, 0) > 0)
        socket_.waitForReadyRead(0);  // its read notification runs now, here
#endif
    return ReadAll();
}

bool TNetworkDevice::Write(const QByteArray& bytes)
{
    return open_ && SendRaw(telnet_ ? TTelnetComPort::Escape(bytes) : bytes);
}

bool TNetworkDevice::SendRaw(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (socket_.write(bytes) != bytes.size())
        return false;
    socket_.flush();
    return true;
}

bool TNetworkDevice::HoldsInput() const { return !early_.isEmpty() || socket_.bytesAvailable() > 0; }

// The connection broke: reported once, on the next turn of the loop (outside the
// socket's own notification).
void TNetworkDevice::Lose()
{
    if (!open_ || losing_)
        return;
    losing_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (open_ && losing_)
                events_.lost();
        },
        Qt::QueuedConnection);
}

}  // namespace ds_link

// The module's one entry: a new device, owned by the caller.
extern "C" Q_DECL_EXPORT ds_link::TByteDevice* ds_create_network_device(const ds_link::TDeviceEvents* events,
                                                                        QObject* parent)
{
    return new ds_link::TNetworkDevice(*events, parent);
}

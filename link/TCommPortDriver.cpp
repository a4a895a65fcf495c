/*
 * Each public call is carried to a TLinkIo object that lives on a thread of its own, and the
 * caller is blocked until the result is back. Settings pass through the Read and Change templates,
 * the other calls through OnIoThread directly; SendText alone first tries to write on the calling
 * thread. Received bytes and line events travel the other way, as queued calls that need a running
 * event loop on the owner's thread. The constructor starts the thread before the first blocking
 * call, and the destructor shuts the link down while that thread can still answer.
 */
#include "link/TCommPortDriver.h"

#include "link/LinkIo.h"

#include <QThread>

#include <type_traits>

namespace serial {

using serial::TCommPortSettings;
using serial::TLinkIo;

using TGroup = serial::TSettingGroup;

// Runs f on the I/O thread and waits for its result.
template <class F>
auto TCommPortDriver::OnIoThread(F&& f) const
{
    using TResult = std::invoke_result_t<F&>;
    // A blocking queued call to the thread it is made from would deadlock, so code already on the
    // I/O thread runs f directly.
    if (QThread::currentThread() == ioThread_)
        return f();
    if constexpr (std::is_void_v<TResult>) {
        QMetaObject::invokeMethod(
            io_, [&f] { f(); }, Qt::BlockingQueuedConnection);
    } else {
        // TResult has to be default-constructible and assignable. The lambda may hold f and result
        // by reference because this stack frame stays blocked until the call has run.
        TResult result{};
        QMetaObject::invokeMethod(
            io_, [&f, &result] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

TCommPortDriver::TCommPortDriver(QObject* parent) : QObject(parent), ioThread_(new QThread), io_(nullptr)
{
    // Deliveries go to this object's thread as queued calls; when this object dies first,
    // Qt drops the calls still waiting.
    io_ = new TLinkIo(
        [this](const QByteArray& data, quint64 generation) {
            // The lambda holds its own QByteArray, so the bytes outlive the callback's argument.
            // The generation travels with them for Deliver to compare when the call finally runs.
            QMetaObject::invokeMethod(
                this, [this, data, generation] { Deliver(data, generation); }, Qt::QueuedConnection);
        },
        [this](TLinkPort::TLineEvent event, const QString& device) {
            QMetaObject::invokeMethod(
                this,
                [this, event, device] {
                    // Tested when the queued call runs, not when it is posted, so a handler set or
                    // removed in between counts.
                    if (OnLineEvent)
                        OnLineEvent(event, device);
                },
                Qt::QueuedConnection);
        });
    ioThread_->setObjectName(QStringLiteral("serial link"));
    // Moved while the thread is not yet running; from here on, calls posted to io_ run on
    // ioThread_.
    io_->moveToThread(ioThread_);
    ioThread_->start();
    // Start has to run on the I/O thread, and waiting for it means that the link is set up before
    // the constructor returns.
    OnIoThread([this] { io_->Start(); });
}

// Must not run on the I/O thread, since a thread cannot wait for its own end. The order matters:
// Shutdown needs the event loop, so it comes before quit(), and io_ is deleted only after wait()
// has shown that no event of its thread can still be using it.
TCommPortDriver::~TCommPortDriver()
{
    OnIoThread([this] { io_->Shutdown(); });
    ioThread_->quit();
    ioThread_->wait();
    delete io_;
    delete ioThread_;
}

// Copies a single field on the I/O thread, so the read cannot overlap a change made there. Two
// reads in a row are separate trips, and another thread may change the settings between them.
template <class T>
T TCommPortDriver::Read(T TCommPortSettings::*field) const
{
    return OnIoThread([this, field] { return io_->Settings().*field; });
}

// T is deduced from both the field and the value, so the two types must match exactly. The group
// goes along to tell ChangeSettings what kind of setting has changed.
template <class T>
void TCommPortDriver::Change(T TCommPortSettings::*field, T value, TGroup group)
{
    OnIoThread(
        [this, field, value, group] { io_->ChangeSettings([&](TCommPortSettings& s) { s.*field = value; }, group); });
}

void TCommPortDriver::SetComPort(TComPortNumber port)
{
    // Both fields change in one trip: a device left in portDevice would be opened instead of the
    // new port, and two trips would let another thread open the link between them.
    OnIoThread([this, port] {
        io_->ChangeSettings(
            [port](TCommPortSettings& s) {
                s.comPort = port;
                s.portDevice.clear();
            },
            TGroup::Port);
    });
}

TComPortNumber TCommPortDriver::ComPort() const { return Read(&TCommPortSettings::comPort); }

void TCommPortDriver::SetPortDevice(const QString& device)
{
    // comPort is left as it is, so that an empty device falls back to it.
    Change(&TCommPortSettings::portDevice, device, TGroup::Port);
}

QString TCommPortDriver::PortDevice() const { return Read(&TCommPortSettings::portDevice); }

void TCommPortDriver::SetComPortSpeed(TComPortBaudRate speed)
{
    Change(&TCommPortSettings::speed, speed, TGroup::Line);
}

TComPortBaudRate TCommPortDriver::ComPortSpeed() const { return Read(&TCommPortSettings::speed); }

void TCommPortDriver::SetComPortDataBits(TComPortDataBits bits)
{
    Change(&TCommPortSettings::dataBits, bits, TGroup::Line);
}

TComPortDataBits TCommPortDriver::ComPortDataBits() const { return Read(&TCommPortSettings::dataBits); }

void TCommPortDriver::SetComPortStopBits(TComPortStopBits bits)
{
    Change(&TCommPortSettings::stopBits, bits, TGroup::Line);
}

TComPortStopBits TCommPortDriver::ComPortStopBits() const { return Read(&TCommPortSettings::stopBits); }

void TCommPortDriver::SetComPortParity(TComPortParity parity)
{
    Change(&TCommPortSettings::parity, parity, TGroup::Line);
}

TComPortParity TCommPortDriver::ComPortParity() const { return Read(&TCommPortSettings::parity); }

void TCommPortDriver::SetComPortHwHandshaking(TComPortHwHandshaking handshaking)
{
    Change(&TCommPortSettings::hwHandshaking, handshaking, TGroup::Line);
}

TComPortHwHandshaking TCommPortDriver::ComPortHwHandshaking() const { return Read(&TCommPortSettings::hwHandshaking); }

void TCommPortDriver::SetComPortSwHandshaking(TComPortSwHandshaking handshaking)
{
    Change(&TCommPortSettings::swHandshaking, handshaking, TGroup::Line);
}

TComPortSwHandshaking TCommPortDriver::ComPortSwHandshaking() const { return Read(&TCommPortSettings::swHandshaking); }

void TCommPortDriver::SetComPortInBufSize(int bytes)
{
    // A delivery holds at least one byte, so 0 or -5 is stored as 1, and the getter returns that
    // 1.
    Change(&TCommPortSettings::inBufSize, qMax(1, bytes), TGroup::Receive);
}

int TCommPortDriver::ComPortInBufSize() const { return Read(&TCommPortSettings::inBufSize); }

void TCommPortDriver::SetComPortOutBufSize(int bytes)
{
    Change(&TCommPortSettings::outBufSize, qMax(1, bytes), TGroup::Stored);
}

int TCommPortDriver::ComPortOutBufSize() const { return Read(&TCommPortSettings::outBufSize); }

void TCommPortDriver::SetComPortPollingDelay(int ms)
{
    Change(&TCommPortSettings::pollingDelayMs, qMax(1, ms), TGroup::Receive);
}

int TCommPortDriver::ComPortPollingDelay() const { return Read(&TCommPortSettings::pollingDelayMs); }

void TCommPortDriver::SetEnableDTROnOpen(bool enable)
{
    Change(&TCommPortSettings::enableDtrOnOpen, enable, TGroup::Stored);
}

bool TCommPortDriver::EnableDTROnOpen() const { return Read(&TCommPortSettings::enableDtrOnOpen); }

void TCommPortDriver::SetOutputTimeout(int ms) { Change(&TCommPortSettings::outputTimeoutMs, ms, TGroup::Stored); }

int TCommPortDriver::OutputTimeout() const { return Read(&TCommPortSettings::outputTimeoutMs); }

bool TCommPortDriver::OpenLink()
{
    return OnIoThread([this] { return io_->Open(); });
}

TOpenFailure TCommPortDriver::OpenFailure() const
{
    // A separate trip from OpenLink: if another thread tries to open in between, the reason
    // belongs to that later attempt.
    return OnIoThread([this] { return io_->OpenFailure(); });
}

void TCommPortDriver::CloseLink()
{
    // Deliveries queued before the closing can still reach OnReceiveData after this returns.
    OnIoThread([this] { io_->Close(); });
}

bool TCommPortDriver::Connected() const
{
    return OnIoThread([this] { return io_->IsOpen(); });
}

bool TCommPortDriver::SendText(const QByteArray& text)
{
    // A local port takes the write on the caller's thread: a request goes out without
    // waiting for the I/O thread to wake.
    if (const std::optional<bool> written = io_->SendHere(text))
        return *written;
    // Reached only when SendHere gave an empty optional, meaning it did not take the write. A
    // false is returned as it is: part of the text may already be out, and sending it again would
    // repeat those bytes on the line.
    return OnIoThread([this, &text] { return io_->Send(text); });
}

QString TCommPortDriver::DevicePath() const
{
    return OnIoThread([this] { return io_->DevicePath(); });
}

// On the owner's thread.
void TCommPortDriver::Deliver(const QByteArray& data, quint64 generation)
{
    // Drops bytes queued under an earlier generation: data stamped 4 is discarded once io_ is at
    // 5. The generation is read here directly, without a trip to the I/O thread.
    if (generation != io_->Generation() || data.isEmpty() || !OnReceiveData)
        return;
    // The pointer is valid only during the call; a handler that needs the bytes later must copy
    // them.
    OnReceiveData(this, data.constData(), int(data.size()));
}

}  // namespace serial

/*
 * Callers on other threads reach the port through OnIoThread, which runs a function on the thread
 * of io_ and blocks until it is done. Setters edit the settings there and then refresh the copy in
 * settings_, which the getters read under settingsMutex_ without changing threads. Deliveries and
 * line events come back as queued calls to this object's thread, or deliveries run directly on the
 * I/O thread when deliverOnIo_ is set. The I/O thread must be running before the first OnIoThread
 * call and until the last.
 */
#include "link/PortDriver.h"

#include "link/ComPortTypes.h"
#include "link/PortIo.h"

#include <QThread>

#include <type_traits>

namespace ds_link {

using ds_link::TCommPortSettings;
using ds_link::TPortIo;

using TGroup = ds_link::TSettingGroup;

// Runs f on the I/O thread and waits for its result.
template <class F>
auto TPortDriver::OnIoThread(F&& f) const
{
    using TResult = std::invoke_result_t<F&>;
    // A blocking queued call to the current thread would deadlock, so a receiver already running
    // on the I/O thread gets a plain call.
    if (QThread::currentThread() == ioThread_)
        return f();
    if constexpr (std::is_void_v<TResult>) {
        QMetaObject::invokeMethod(
            io_, [&f] { f(); }, Qt::BlockingQueuedConnection);
    } else {
        // Capturing f and result by reference works because the caller stays blocked until the
        // lambda has run. The result type must be default-constructible.
        TResult result{};
        QMetaObject::invokeMethod(
            io_, [&f, &result] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

TPortDriver::TPortDriver(QObject* parent)
    : QObject(parent), ioThread_(new QThread), io_(nullptr), settings_(std::make_unique<TCommPortSettings>())
{
    // Deliveries go to this object's thread as queued calls; when this object dies first,
    // Qt drops the calls still waiting.
    io_ = new TPortIo(
        [this](const QByteArray& data, quint64 generation) {
            if (deliverOnIo_.load())
                return Deliver(data, generation);
            // The lambda holds its own QByteArray, so the bytes outlive this callback until the
            // queued call runs.
            QMetaObject::invokeMethod(
                this, [this, data, generation] { Deliver(data, generation); }, Qt::QueuedConnection);
        },
        [this](TPort::TLineEvent event, const QString& device) {
            QMetaObject::invokeMethod(
                this,
                [this, event, device] {
                    if (OnLineEvent)
                        OnLineEvent(event, device);
                },
                Qt::QueuedConnection);
        });
    ioThread_->setObjectName(QStringLiteral("serial link"));
    // Qt moves no object that has a parent, so io_ is made without one and the destructor deletes
    // it by hand.
    io_->moveToThread(ioThread_);
    ioThread_->start();
    OnIoThread([this] {
        io_->Start();
        KeepSettings();
    });
}

TPortDriver::~TPortDriver()
{
    // Shutdown needs the event loop still running: after quit() this blocking call would never
    // return. io_ is deleted only after wait(), when its thread has ended.
    OnIoThread([this] { io_->Shutdown(); });
    ioThread_->quit();
    ioThread_->wait();
    delete io_;
    delete ioThread_;
}

void TPortDriver::KeepSettings()
{
    // The lock covers only the copy; io_->Settings() needs none here, on the thread that edits it.
    std::lock_guard lock(settingsMutex_);
    *settings_ = io_->Settings();
}

template <class T>
T TPortDriver::Read(T TCommPortSettings::*field) const
{
    std::lock_guard lock(settingsMutex_);
    return (*settings_).*field;
}

template <class T>
void TPortDriver::Change(T TCommPortSettings::*field, T value, TGroup group)
{
    // The copy is refreshed even if the edit was refused: with the link open, SetPortDevice
    // changes nothing and PortDevice() goes on returning the old device.
    OnIoThread([this, field, value, group] {
        io_->ChangeSettings([&](TCommPortSettings& s) { s.*field = value; }, group);
        KeepSettings();
    });
}

void TPortDriver::SetComPort(TComPortNumber port)
{
    OnIoThread([this, port] {
        io_->ChangeSettings(
            [port](TCommPortSettings& s) {
                // Both fields change in one edit because a non-empty portDevice wins over comPort
                // when the device is chosen; left in place, it would hide the new number.
                s.comPort = port;
                s.portDevice.clear();
            },
            TGroup::Port);
        KeepSettings();
    });
}

TComPortNumber TPortDriver::ComPort() const { return Read(&TCommPortSettings::comPort); }

void TPortDriver::SetPortDevice(const QString& device) { Change(&TCommPortSettings::portDevice, device, TGroup::Port); }

QString TPortDriver::PortDevice() const { return Read(&TCommPortSettings::portDevice); }

void TPortDriver::SetComPortSpeed(TComPortBaudRate speed) { Change(&TCommPortSettings::speed, speed, TGroup::Line); }

TComPortBaudRate TPortDriver::ComPortSpeed() const { return Read(&TCommPortSettings::speed); }

void TPortDriver::SetComPortDataBits(TComPortDataBits bits)
{
    Change(&TCommPortSettings::dataBits, bits, TGroup::Line);
}

TComPortDataBits TPortDriver::ComPortDataBits() const { return Read(&TCommPortSettings::dataBits); }

void TPortDriver::SetComPortStopBits(TComPortStopBits bits)
{
    Change(&TCommPortSettings::stopBits, bits, TGroup::Line);
}

TComPortStopBits TPortDriver::ComPortStopBits() const { return Read(&TCommPortSettings::stopBits); }

void TPortDriver::SetComPortParity(TComPortParity parity) { Change(&TCommPortSettings::parity, parity, TGroup::Line); }

TComPortParity TPortDriver::ComPortParity() const { return Read(&TCommPortSettings::parity); }

void TPortDriver::SetComPortHwHandshaking(TComPortHwHandshaking handshaking)
{
    Change(&TCommPortSettings::hwHandshaking, handshaking, TGroup::Line);
}

TComPortHwHandshaking TPortDriver::ComPortHwHandshaking() const { return Read(&TCommPortSettings::hwHandshaking); }

void TPortDriver::SetComPortSwHandshaking(TComPortSwHandshaking handshaking)
{
    Change(&TCommPortSettings::swHandshaking, handshaking, TGroup::Line);
}

TComPortSwHandshaking TPortDriver::ComPortSwHandshaking() const { return Read(&TCommPortSettings::swHandshaking); }

void TPortDriver::SetComPortInBufSize(int bytes)
{
    // Zero or a negative size becomes 1, and the getter then returns 1 too.
    Change(&TCommPortSettings::inBufSize, qMax(1, bytes), TGroup::Receive);
}

int TPortDriver::ComPortInBufSize() const { return Read(&TCommPortSettings::inBufSize); }

void TPortDriver::SetComPortOutBufSize(int bytes)
{
    Change(&TCommPortSettings::outBufSize, qMax(1, bytes), TGroup::Stored);
}

int TPortDriver::ComPortOutBufSize() const { return Read(&TCommPortSettings::outBufSize); }

void TPortDriver::SetComPortPollingDelay(int ms)
{
    Change(&TCommPortSettings::pollingDelayMs, qMax(1, ms), TGroup::Receive);
}

int TPortDriver::ComPortPollingDelay() const { return Read(&TCommPortSettings::pollingDelayMs); }

void TPortDriver::SetEnableDTROnOpen(bool enable)
{
    Change(&TCommPortSettings::enableDtrOnOpen, enable, TGroup::Stored);
}

bool TPortDriver::EnableDTROnOpen() const { return Read(&TCommPortSettings::enableDtrOnOpen); }

void TPortDriver::SetOutputTimeout(int ms) { Change(&TCommPortSettings::outputTimeoutMs, ms, TGroup::Stored); }

int TPortDriver::OutputTimeout() const { return Read(&TCommPortSettings::outputTimeoutMs); }

bool TPortDriver::OpenLink()
{
    // Open already: nothing to do, without waiting for the I/O thread to say so.
    if (io_->OpenShown())
        return true;
    // Open() checks again on the I/O thread, so when two threads both saw the link closed, the
    // second finds it open and returns true.
    return OnIoThread([this] { return io_->Open(); });
}

TOpenFailure TPortDriver::OpenFailure() const
{
    // A reopening attempted by Send() also sets this reason, not just OpenLink().
    return OnIoThread([this] { return io_->OpenFailure(); });
}

void TPortDriver::CloseLink()
{
    OnIoThread([this] { io_->Close(); });
}

bool TPortDriver::Connected() const
{
    return OnIoThread([this] { return io_->IsOpen(); });
}

bool TPortDriver::SendText(const QByteArray& text)
{
    // A local port takes the write on the caller's thread: a request goes out without
    // waiting for the I/O thread to wake.
    if (const std::optional<bool> written = io_->SendHere(text))
        return *written;
    // Reached only when SendHere gave no answer, as for empty text; a false from it is final.
    // Send() can also reopen a vanished device, which must happen on the I/O thread.
    return OnIoThread([this, &text] { return io_->Send(text); });
}

void TPortDriver::TakeReceived()
{
    OnIoThread([this] { io_->TakeReceived(); });
}

QString TPortDriver::DevicePath() const
{
    return OnIoThread([this] { return io_->DevicePath(); });
}

// On the owner's thread, or on the I/O thread when asked to.
void TPortDriver::Deliver(const QByteArray& data, quint64 generation)
{
    // A delivery queued under generation 4 is dropped here if a line change has since raised it to
    // 5. Closing does not raise it, so bytes received before that still arrive.
    if (generation != io_->Generation() || data.isEmpty() || !OnReceiveData)
        return;
    // The pointer is into data's buffer, so a receiver must copy what it keeps after returning.
    OnReceiveData(this, data.constData(), int(data.size()));
}

}  // namespace ds_link

#pragma once
// TPortDriver: the serial link to the sensors, on Qt Serial Port.
//
// The port lives on an I/O thread of the link's own. Every public member is safe to call
// from any thread: it runs on the I/O thread and waits for it to finish (from the I/O
// thread itself it runs at once); the settings read back come from a copy, without waiting. Received bytes are cut into
// deliveries by the delivery rule (link/DeliveryRule.h) and handed to OnReceiveData as queued calls on the thread that
// owns this object (the thread that created it: the window's).
//
// The settings take the values the tool uses by default: pnCOM1, br57600, 8 data bits,
// no parity, 1 stop bit, no handshaking, buffers of 2048, polling delay 40 ms, DTR on
// while open, output time-out 5000 ms (kept only; sending does not wait).

#include "link/ComPortTypes.h"
#include "link/Port.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace ds_link {

class TPortIo;
struct TCommPortSettings;
enum class TSettingGroup;

class TPortDriver : public QObject {
public:
    explicit TPortDriver(QObject* parent = nullptr);
    ~TPortDriver() override;

    TPortDriver(const TPortDriver&) = delete;
    TPortDriver& operator=(const TPortDriver&) = delete;

    // Taken at the next opening; a change while the link is open is ignored.
    void SetComPort(TComPortNumber port);  // also forgets a device named directly
    TComPortNumber ComPort() const;
    // A device path (or, on Windows, a port name) opened instead of ComPort's device; empty:
    // ComPort's. Taken at the next opening like ComPort.
    void SetPortDevice(const QString& device);
    QString PortDevice() const;

    // Line settings. A change while open is applied at once, without closing the port, and
    // discards both buffers: nothing received before it is delivered after it.
    void SetComPortSpeed(TComPortBaudRate speed);
    TComPortBaudRate ComPortSpeed() const;
    void SetComPortDataBits(TComPortDataBits bits);
    TComPortDataBits ComPortDataBits() const;
    void SetComPortStopBits(TComPortStopBits bits);
    TComPortStopBits ComPortStopBits() const;
    void SetComPortParity(TComPortParity parity);
    TComPortParity ComPortParity() const;
    void SetComPortHwHandshaking(TComPortHwHandshaking handshaking);
    TComPortHwHandshaking ComPortHwHandshaking() const;
    void SetComPortSwHandshaking(TComPortSwHandshaking handshaking);
    TComPortSwHandshaking ComPortSwHandshaking() const;

    // The largest delivery, in bytes.
    void SetComPortInBufSize(int bytes);
    int ComPortInBufSize() const;
    void SetComPortOutBufSize(int bytes);  // kept only
    int ComPortOutBufSize() const;
    // The cap of a delivery in milliseconds: how long it waits after its first byte for its
    // carriage return (link/DeliveryRule.h).
    void SetComPortPollingDelay(int ms);
    int ComPortPollingDelay() const;
    void SetEnableDTROnOpen(bool enable);  // taken at the next opening
    bool EnableDTROnOpen() const;
    void SetOutputTimeout(int ms);  // kept only
    int OutputTimeout() const;

    // Does nothing when open (and discards nothing). Otherwise opens the device of ComPort
    // (link/PortNames.h) exclusively for reading and writing, only if it exists, applies the
    // line settings, sets DTR and clears RTS where the port has them, discards both buffers
    // and starts receiving. Returns whether the link is open; a failure reports nothing.
    // A network port is reached over TCP (link/NetworkDevice.h).
    bool OpenLink();
    // Why the last OpenLink() left the link closed.
    TOpenFailure OpenFailure() const;
    // Closes the port if open; bytes received until then are still delivered.
    void CloseLink();
    bool Connected() const;
    // Writes all of `text` in one write; true if all bytes went to the system. False, and
    // nothing else, on a closed link; a link whose device vanished first opens it again
    // if it is back.
    bool SendText(const QByteArray& text);
    // Reads what the device has received by now, also what the system holds that the I/O
    // thread has not read yet, and hands over the deliveries due: queued for the owner's
    // thread (or run, on the I/O thread) before it returns.
    void TakeReceived();
    // The device in use; empty while closed.
    QString DevicePath() const;

    // The receive event: runs on the owner's thread, one delivery after the other, each of
    // 1 to ComPortInBufSize bytes. Set it on the owner's thread.
    std::function<void(TPortDriver* sender, const char* data, int size)> OnReceiveData;
    // Runs OnReceiveData on the I/O thread instead, at once: one thread's wake-up less a
    // delivery, for a receiver that any thread may call. Set it before OnReceiveData.
    void DeliverOnIoThread(bool on) { deliverOnIo_.store(on); }
    // The open device vanished, or was opened again after that (link/PortIo.h); on the
    // owner's thread. Set it there.
    std::function<void(TPort::TLineEvent event, const QString& device)> OnLineEvent;

private:
    template <class F>
    auto OnIoThread(F&& f) const;
    template <class T>
    T Read(T ds_link::TCommPortSettings::*field) const;
    template <class T>
    void Change(T ds_link::TCommPortSettings::*field, T value, ds_link::TSettingGroup group);
    void Deliver(const QByteArray& data, quint64 generation);
    // On the I/O thread, after each change: the copy the settings are read from.
    void KeepSettings();

    QThread* ioThread_;
    ds_link::TPortIo* io_;
    mutable std::mutex settingsMutex_;
    std::unique_ptr<ds_link::TCommPortSettings> settings_;  // guarded by settingsMutex_
    std::atomic<bool> deliverOnIo_{false};
};

}  // namespace ds_link

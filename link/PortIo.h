#pragma once
// The I/O-thread side of TPortDriver: the device (a local serial port or a network
// serial server), the delivery rule and its deadline timer. Created on the window's thread
// and moved to the link's I/O thread; from then on every member runs on the I/O thread,
// except Generation(), which any thread may read.
//
// A device that vanishes while open (a USB adapter pulled out, a server gone) closes the
// link and is reported once; the next send opens it again when a device of the same name
// is back: the same path, or for a USB adapter with a serial number, that number at
// whatever path. A pseudo-terminal is not opened again by its path, which the system may
// have given to another program meanwhile.

#include "link/ComPortTypes.h"
#include "link/DeliveryRule.h"
#include "link/Port.h"
#include "link/SerialDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ds_link {

class TDeadlineTimer;

// What a setting change takes effect on.
enum class TSettingGroup {
    Port,     // the device: taken at the next opening, a change while open is ignored
    Line,     // speed, framing, handshaking: applied at once when open, discarding both buffers
    Receive,  // polling delay and input buffer size: the delivery rule, at once
    Stored,   // kept only
};

class TPortIo : public QObject {
public:
    // Hands a delivery over; called on the I/O thread. `generation` tells deliveries made
    // before a discard from those after it.
    using TDeliver = std::function<void(const QByteArray& data, quint64 generation)>;
    // Tells what happened to the device on its own; called on the I/O thread.
    using TNotify = std::function<void(TPort::TLineEvent event, const QString& device)>;

    TPortIo(TDeliver deliver, TNotify notify);
    ~TPortIo() override;

    void Start();     // makes the devices and the timer; first call on the I/O thread
    void Shutdown();  // closes the link and frees them; last call on the I/O thread

    const TCommPortSettings& Settings() const { return settings_; }
    void ChangeSettings(const std::function<void(TCommPortSettings&)>& edit, TSettingGroup group);

    bool Open();
    TOpenFailure OpenFailure() const { return openFailure_; }
    void Close();
    bool IsOpen() const;
    // IsOpen() as the I/O thread last left it, for any thread.
    bool OpenShown() const { return openShown_.load(std::memory_order_acquire); }
    // On a link whose device vanished, first opens it again if it is back.
    bool Send(const QByteArray& text);
    // Any thread: the write on the calling thread where the open device allows it; none
    // when it must be Send() on the I/O thread.
    std::optional<bool> SendHere(const QByteArray& text);
    QString DevicePath() const;  // of the open device; empty when closed
    // Takes in what the device has received by now and hands over what is due.
    void TakeReceived();

    quint64 Generation() const { return generation_.load(std::memory_order_acquire); }

private:
    TDeviceEvents Events();
    // Made at the first network port (the module is loaded then); null when it cannot be.
    TByteDevice* NetworkDevice();
    QString ChosenDevice() const;
    bool OpenDevice(const QString& name);
    bool ReopenLost();
    void DeviceLost();
    void OnReadyRead();
    void OnDeadline();
    void Take(const QByteArray& bytes);
    // While a stream that no request awaits is held, the device's read notifications stop
    // and the deadline takes the bytes in a batch; a request going out restarts them.
    void FollowBatching();
    void ResumeReading();
    void ConfigureRule();
    void DiscardBuffers();
    void HandOver(const QList<QByteArray>& deliveries);
    void ArmDeadline();

    TDeliver deliver_;
    TNotify notify_;
    TCommPortSettings settings_;
    std::unique_ptr<TByteDevice> serialDevice_;
    std::unique_ptr<TByteDevice> networkDevice_;
    TByteDevice* device_ = nullptr;  // the one in use, open or last opened
    TDeadlineTimer* timer_ = nullptr;
    TDeliveryRule rule_;
    QString devicePath_;
    TOpenFailure openFailure_ = TOpenFailure::None;
    // The device vanished while open, and what to find it again by.
    bool lost_ = false;
    QString lostPath_;
    QString lostSerialNumber_;
    QElapsedTimer sinceReopenTried_;
    std::atomic<quint64> generation_{0};
    // Requests sent since the rule last took them in: each awaits an answer.
    std::atomic<int> requestsSent_{0};
    std::atomic<bool> readPaused_{false};
    std::atomic<bool> openShown_{false};
};

}  // namespace ds_link

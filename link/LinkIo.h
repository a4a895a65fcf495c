#pragma once
// The I/O-thread side of TCommPortDriver: the port, the delivery rule and its deadline
// timer. Created on the window's thread and moved to the link's I/O thread; from then on
// every member runs on the I/O thread, except Generation(), which any thread may read.

#include "link/ComPortTypes.h"
#include "link/DeliveryRule.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <functional>

namespace serial {

class TDeadlineTimer;

// What the link does about an error of its port; the one place where port errors are mapped.
enum class TPortErrorAction { Ignore, CloseLink };
TPortErrorAction ActionForPortError(QSerialPort::SerialPortError error);

struct TCommPortSettings {
    TComPortNumber comPort = pnCOM1;
    QString portDevice;  // when set, the device opened instead of comPort's
    TComPortBaudRate speed = br57600;
    TComPortDataBits dataBits = db8BITS;
    TComPortStopBits stopBits = sb1BITS;
    TComPortParity parity = ptNONE;
    TComPortHwHandshaking hwHandshaking = hhNONE;
    TComPortSwHandshaking swHandshaking = shNONE;
    int inBufSize = 2048;
    int outBufSize = 2048;
    int pollingDelayMs = 40;
    bool enableDtrOnOpen = true;
    int outputTimeoutMs = 5000;
};

// What a setting change takes effect on.
enum class TSettingGroup {
    Port,     // the device: taken at the next opening, a change while open is ignored
    Line,     // speed, framing, handshaking: applied at once when open, discarding both buffers
    Receive,  // polling delay and input buffer size: the delivery rule, at once
    Stored,   // kept only
};

class TLinkIo : public QObject {
public:
    // Hands a delivery over; called on the I/O thread. `generation` tells deliveries made
    // before a discard from those after it.
    using TDeliver = std::function<void(const QByteArray& data, quint64 generation)>;

    explicit TLinkIo(TDeliver deliver);
    ~TLinkIo() override;

    void Start();     // makes the port and the timer; first call on the I/O thread
    void Shutdown();  // closes the link and frees them; last call on the I/O thread

    const TCommPortSettings& Settings() const { return settings_; }
    void ChangeSettings(const std::function<void(TCommPortSettings&)>& edit, TSettingGroup group);

    bool Open();
    void Close();
    bool IsOpen() const;
    bool Send(const QByteArray& text);
    QString DevicePath() const;  // of the open device; empty when closed

    quint64 Generation() const { return generation_.load(std::memory_order_acquire); }

private:
    void OnReadyRead();
    void OnDeadline();
    void OnPortError(QSerialPort::SerialPortError error);
    bool SystemHoldsInput() const;
    bool DeviceGone() const;
    bool OpenPort();
    void RecoverFromReadError(QSerialPort::SerialPortError error);
    void ConfigureLine();
    void SetControlLines();
    void ConfigureRule();
    void DiscardBuffers();
    void HandOver(const QList<QByteArray>& deliveries);
    void ArmDeadline();

    TDeliver deliver_;
    TCommPortSettings settings_;
    QSerialPort* port_ = nullptr;
    TDeadlineTimer* timer_ = nullptr;
    TDeliveryRule rule_;
    QString devicePath_;
    bool closePending_ = false;
    int readErrorsWithoutData_ = 0;
    std::atomic<quint64> generation_{0};
};

}  // namespace serial

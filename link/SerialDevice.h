#pragma once
// A local serial port (a tty, a USB adapter, a pseudo-terminal; COMn on Windows) on
// QSerialPort.

#include "link/ByteDevice.h"

#include <QObject>
#include <QSerialPort>

#include <mutex>

class QSocketNotifier;

namespace ds_link {

// What the link does about an error of its port; the one place where port errors are mapped.
enum class TPortErrorAction { Ignore, CloseLink };
TPortErrorAction ActionForPortError(QSerialPort::SerialPortError error);

class TSerialDevice final : public QObject, public TByteDevice {
public:
    TSerialDevice(TDeviceEvents events, QObject* parent);

    bool Open(const QString& name, const TCommPortSettings& settings) override;
    TOpenFailure OpenFailure() const override { return openFailure_; }
    void Close() override;
    bool IsOpen() const override { return port_.isOpen(); }
    void ApplyLine(const TCommPortSettings& settings) override;
    void Discard() override;
    QByteArray ReadAll() override;
    QByteArray ReadReceived() override;
    bool Write(const QByteArray& bytes) override;
    bool HoldsInput() const override;
    bool PauseReading(bool paused) override;
    std::optional<bool> WriteHere(const QByteArray& bytes) override;

private:
    void ShareHandle(bool open);
    bool OpenPort(const TCommPortSettings& settings);
    void SetControlLines(const TCommPortSettings& settings);
    void OnPortError(QSerialPort::SerialPortError error);
    bool DeviceGone() const;
    void RecoverFromReadError(QSerialPort::SerialPortError error);
    void Lose();
    QSocketNotifier* ReadNotifier() const;

    TDeviceEvents events_;
    QSerialPort port_;
    QString path_;
    TOpenFailure openFailure_ = TOpenFailure::None;
    TCommPortSettings settings_;  // as the port was opened with, for opening it again
    bool errorPending_ = false;
    int readErrorsWithoutData_ = 0;
    bool readPaused_ = false;
    std::mutex handleMutex_;  // held by a write on another thread, and while the port opens or closes
    int sharedHandle_ = -1;   // the open port's descriptor for WriteHere; -1 when closed
};

}  // namespace ds_link

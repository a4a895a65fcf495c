#pragma once
// A local serial port on Unix (a tty, a USB adapter, a pseudo-terminal) on its descriptor
// and termios, claimed exclusively as link/PortClaim.h says: no lock file is written.

#include "link/ByteDevice.h"

#include <QObject>

#include <mutex>

class QSocketNotifier;

namespace ds_link {

// Writes all of `bytes` to a non-blocking descriptor, waiting a little for room when its
// buffer is full (flow control held it up); false when they could not all go.
bool WriteAllTo(int fd, const QByteArray& bytes);

class TPosixSerialDevice final : public QObject, public TByteDevice {
public:
    TPosixSerialDevice(TDeviceEvents events, QObject* parent);
    ~TPosixSerialDevice() override;

    bool Open(const QString& name, const TCommPortSettings& settings) override;
    TOpenFailure OpenFailure() const override { return openFailure_; }
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    void ApplyLine(const TCommPortSettings& settings) override;
    void Discard() override;
    QByteArray ReadAll() override;
    bool Write(const QByteArray& bytes) override;
    bool HoldsInput() const override;
    bool PauseReading(bool paused) override;
    std::optional<bool> WriteHere(const QByteArray& bytes) override;

private:
    bool OpenDescriptor(const TCommPortSettings& settings);
    void CloseDescriptor();
    void SetControlLines(const TCommPortSettings& settings);
    // A read failed or found the end: handled on the next turn of the loop.
    void ReadFailed();
    bool DeviceGone() const;

    TDeviceEvents events_;
    QString path_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    TOpenFailure openFailure_ = TOpenFailure::None;
    TCommPortSettings settings_;  // as the port was opened with, for opening it again
    bool failurePending_ = false;
    int readErrorsWithoutData_ = 0;
    std::mutex handleMutex_;  // held by a write on another thread, and while the port opens or closes
    int sharedHandle_ = -1;   // the open port's descriptor for WriteHere; -1 when closed
};

}  // namespace ds_link

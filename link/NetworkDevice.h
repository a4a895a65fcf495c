#pragma once
// A network serial server: raw TCP ("tcp://HOST:PORT") or Telnet with COM port control
// ("rfc2217://HOST:PORT", link/Rfc2217.h), so that speed changes and buffer discards
// reach the remote port. Modem lines are asked for and never waited on: a server in front
// of a pseudo-terminal cannot set them and may never answer.
// It is built into a module of its own, loaded when the first network port is opened
// (link/NetworkDeviceModule.h): Qt Network, with the libraries it brings, would otherwise
// be loaded at every start of the programs.

#include "link/ByteDevice.h"
#include "link/NetworkPortName.h"
#include "link/Rfc2217.h"

#include <QObject>
#include <QTcpSocket>

#include <functional>

namespace ds_link {

class TNetworkDevice final : public QObject, public TByteDevice {
public:
    TNetworkDevice(TDeviceEvents events, QObject* parent);

    bool Open(const QString& name, const TCommPortSettings& settings) override;
    TOpenFailure OpenFailure() const override { return openFailure_; }
    void Close() override;
    bool IsOpen() const override;
    void ApplyLine(const TCommPortSettings& settings) override;
    void Discard() override;
    QByteArray ReadAll() override;
    QByteArray ReadReceived() override;
    bool Write(const QByteArray& bytes) override;
    bool HoldsInput() const override;
    std::chrono::milliseconds Transit() const override { return kNetworkRoundTrip; }

private:
    bool Negotiate();
    void ReceiveUntil(const std::function<bool()>& done);
    bool SendRaw(const QByteArray& bytes);
    void Lose();

    TDeviceEvents events_;
    QTcpSocket socket_;
    bool telnet_ = false;
    TOpenFailure openFailure_ = TOpenFailure::None;
    bool open_ = false;
    bool losing_ = false;
    TTelnetComPort comPort_;
    QByteArray early_;  // data that came while the link waited for the server
};

}  // namespace ds_link

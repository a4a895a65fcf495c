/*
 * Lets code that knows only TLinkPort work a TCommPortDriver; the settings stay in the driver, and
 * this class adds no state of its own.
 */
#pragma once
// The line on the serial link TCommPortDriver.

#include "link/LinkPort.h"

namespace serial {

class TCommPortDriver;

class TCommPortLink final : public TLinkPort {
public:
    explicit TCommPortLink(TCommPortDriver& driver) : driver_(driver) {}

    bool Open() override;
    TOpenFailure OpenFailure() const override;
    void Close() override;
    void SetSpeed(std::int32_t baud) override;
    std::int32_t Speed() const override;
    void ChoosePort(const QString& name) override;
    bool Send(const QByteArray& text) override;
    void SetReceiver(TReceiver receiver) override;
    void SetLineListener(TLineListener listener) override;
    std::chrono::milliseconds ExtraLatency() const override;
    bool CanChangeSpeed() const override;

private:
    // Not owned: the driver has to outlive the link, so an owner of both declares the driver
    // first.
    TCommPortDriver& driver_;
};

}  // namespace serial

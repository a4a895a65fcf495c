/*
 * Lets code written against TPort use a TPortDriver, which a forward declaration is enough for
 * here because only a reference is stored.
 */
#pragma once
// The line on the serial link TPortDriver.

#include "link/Port.h"

namespace ds_link {

class TPortDriver;

class TDriverPort final : public TPort {
public:
    explicit TDriverPort(TPortDriver& driver) : driver_(driver) {}

    bool Open() override;
    TOpenFailure OpenFailure() const override;
    void Close() override;
    void SetSpeed(std::int32_t baud) override;
    std::int32_t Speed() const override;
    void ChoosePort(const QString& name) override;
    bool Send(const QByteArray& text) override;
    void SetReceiver(TReceiver receiver) override;
    void DeliverOnLinkThread(bool on) override;
    void SetLineListener(TLineListener listener) override;
    std::chrono::milliseconds ExtraLatency() const override;
    bool CanChangeSpeed() const override;
    void TakeReceived() override;

private:
    // Not owned: the driver must outlive this object. Settings such as the speed and the port live
    // there, not in a copy here.
    TPortDriver& driver_;
};

}  // namespace ds_link

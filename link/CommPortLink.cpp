/*
 * Carries out the link interface on a TCommPortDriver, turning the driver's speed setting into
 * bits a second and its raw receive buffer into a QByteArray.
 */
#include "link/CommPortLink.h"

#include "link/PortNames.h"
#include "link/PortSettings.h"
#include "link/TCommPortDriver.h"

namespace serial {

bool TCommPortLink::Open() { return driver_.OpenLink(); }

TOpenFailure TCommPortLink::OpenFailure() const { return driver_.OpenFailure(); }

void TCommPortLink::Close() { driver_.CloseLink(); }

void TCommPortLink::SetSpeed(std::int32_t baud) { serial::SetComPortSpeed(driver_, baud); }

std::int32_t TCommPortLink::Speed() const { return BaudRateOf(driver_.ComPortSpeed()); }

void TCommPortLink::ChoosePort(const QString& name) { serial::ChooseComPort(driver_, name); }

std::chrono::milliseconds TCommPortLink::ExtraLatency() const
{
    return serial::IsNetworkPort(driver_.DevicePath()) ? kNetworkRoundTrip : std::chrono::milliseconds{};
}

bool TCommPortLink::CanChangeSpeed() const
{
    // A device named directly goes before the numbered port. A name that does not parse as a
    // network port counts as able to change speed; only raw TCP is refused.
    const QString named = driver_.PortDevice();
    const auto network = ParseNetworkPort(named.isEmpty() ? DevicePathForPort(driver_.ComPort()) : named);
    return !network || network->kind != TNetworkKind::RawTcp;
}

bool TCommPortLink::Send(const QByteArray& text) { return driver_.SendText(text); }

void TCommPortLink::SetReceiver(TReceiver receiver)
{
    // An empty receiver must not be wrapped: calling it at the next delivery would throw
    // std::bad_function_call.
    if (!receiver) {
        driver_.OnReceiveData = nullptr;
        return;
    }
    driver_.OnReceiveData = [receiver = std::move(receiver)](TCommPortDriver*, const char* data, int size) {
        // The array refers to the driver's bytes without copying them, so a receiver that keeps
        // them past the call needs a deep copy.
        receiver(QByteArray::fromRawData(data, size));
    };
}

void TCommPortLink::SetLineListener(TLineListener listener) { driver_.OnLineEvent = std::move(listener); }

}  // namespace serial

/*
 * Carries out the calls of TPort on a TPortDriver. Most are passed straight on; choosing a port,
 * the extra latency and the question whether the speed can change also depend on whether the port
 * is a local or a network one.
 */
#include "link/DriverPort.h"

#include "link/PortDriver.h"
#include "link/PortNames.h"
#include "link/PortSettings.h"

namespace ds_link {

bool TDriverPort::Open() { return driver_.OpenLink(); }

TOpenFailure TDriverPort::OpenFailure() const { return driver_.OpenFailure(); }

void TDriverPort::Close() { driver_.CloseLink(); }

void TDriverPort::SetSpeed(std::int32_t baud) { ds_link::SetComPortSpeed(driver_, baud); }

std::int32_t TDriverPort::Speed() const { return BaudRateOf(driver_.ComPortSpeed()); }

void TDriverPort::ChoosePort(const QString& name)
{
    // A name that is neither a known port nor a network port changes nothing, and an open link
    // stays open.
    const auto port = PortForName(name);
    if (!port && !IsNetworkPort(name))
        return;
    // The link takes a port at its opening: another port than the open one closes it first.
    // Closed, it needs no device yet (nor the port table, made at its first use).
    const QString open = driver_.DevicePath();
    if (!open.isEmpty() && open != (port ? DevicePathForPort(*port) : name))
        driver_.CloseLink();
    ds_link::ChooseComPort(driver_, name);
}

std::chrono::milliseconds TDriverPort::ExtraLatency() const
{
    return ds_link::IsNetworkPort(driver_.DevicePath()) ? kNetworkRoundTrip : std::chrono::milliseconds{};
}

bool TDriverPort::CanChangeSpeed() const
{
    const QString named = driver_.PortDevice();
    // A device named directly goes before the numbered port, as it does at opening. A name that
    // does not parse as a network port is local and can change speed.
    const auto network = ParseNetworkPort(named.isEmpty() ? DevicePathForPort(driver_.ComPort()) : named);
    return !network || network->kind != TNetworkKind::RawTcp;
}

void TDriverPort::TakeReceived() { driver_.TakeReceived(); }

bool TDriverPort::Send(const QByteArray& text) { return driver_.SendText(text); }

void TDriverPort::SetReceiver(TReceiver receiver)
{
    // Wrapped in the lambda below, an empty receiver would look set to the driver and throw when
    // called.
    if (!receiver) {
        driver_.OnReceiveData = nullptr;
        return;
    }
    driver_.OnReceiveData = [receiver = std::move(receiver)](TPortDriver*, const char* data, int size) {
        // The bytes are not copied: they are valid only during the call, and a receiver that keeps
        // them must make a deep copy.
        receiver(QByteArray::fromRawData(data, size));
    };
}

void TDriverPort::DeliverOnLinkThread(bool on) { driver_.DeliverOnIoThread(on); }

void TDriverPort::SetLineListener(TLineListener listener) { driver_.OnLineEvent = std::move(listener); }

}  // namespace ds_link

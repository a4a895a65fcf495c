/*
 * Builds a sensor's request texts and offers them to the line's gate through SendCommand; only
 * StopStream writes to the port directly.
 */
#include "protocol/Device.h"

#include "link/Port.h"
#include "protocol/RequestGate.h"

#include <thread>

namespace protocol {

using ds_link::TPort;

TDevice::TDevice(const QByteArray& address) : address(address) {}

bool TDevice::SendCommand(TRequestGate& gate, TPort& link, QByteArrayView command)
{
    // Cleared before sending, so that the key of an earlier answer can't pass for this request's.
    answered.store(0);
    // Address "0A" with command "ON" gives "#0AON\r".
    request = "#" + address;
    request.append(command).append('\r');
    return gate.Send(link, request);
}

bool TDevice::PowerOn(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "ON"); }
bool TDevice::PowerOff(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "OF"); }
bool TDevice::RequestID(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "ID"); }
bool TDevice::ReadLatched(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "FR"); }
bool TDevice::ReadLast(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "LR"); }
bool TDevice::LatchResult(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "FX"); }
bool TDevice::SetDefaults(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "DF"); }
bool TDevice::SaveToFlash(TRequestGate& gate, TPort& link) { return SendCommand(gate, link, "FL"); }

bool TDevice::StartStream(TRequestGate& gate, TPort& link)
{
    // Set before the request goes out: resetting afterwards could wipe the counts of frames that
    // had already arrived.
    streaming.store(true);
    sampleCount.store(0);
    frameErrors.store(0);
    return SendCommand(gate, link, "ST");
}

bool TDevice::StopStream(TPort& link)
{
    // Bypasses SendCommand, so `answered` keeps its value.
    request = "#" + address + "SB\r";
    link.Send(request);
    // Streaming stays set during the pause, so that frames still on their way find it true.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    streaming.store(false);
    return true;
}

bool TDevice::ReadRegister(TRequestGate& gate, TPort& link, std::uint8_t number)
{
    return SendCommand(gate, link, "R" + RegisterText(number));
}

bool TDevice::WriteRegister(TRequestGate& gate, TPort& link, const QByteArray& registerText,
                            const QByteArray& valueText)
{
    // Both texts go in unchanged: "06" and "64" make "W0664".
    return SendCommand(gate, link, "W" + registerText + valueText);
}

bool TDevice::SendTyped(TRequestGate& gate, TPort& link, const QByteArray& command)
{
    return SendCommand(gate, link, command);
}

}  // namespace protocol

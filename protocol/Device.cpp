#include "protocol/Device.h"

#include "link/Port.h"
#include "platform/NumberText.h"
#include "protocol/RequestGate.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace protocol {

using ds_link::TPort;

const std::array<std::uint8_t, 28> kRegisterNumbers = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                                       0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x13, 0x14, 0x15,
                                                       0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D};

namespace {

// Slot of each register number 0x00..0x1D: index into the wide (>= 0) or narrow
// (encoded as -2 - index) slots; -1 for a number that is no register.
constexpr std::array<int, 0x1E> kSlot = {-1,                      // 00
                                         0,   1,   2,   3,   4,   // 01..05 wide
                                         -2,  -3,                 // 06, 07 narrow 0, 1
                                         5,                       // 08 wide
                                         -4,  -5,                 // 09, 0A narrow 2, 3
                                         6,   7,   8,   9,   10,  // 0B..0F wide
                                         -1,                      // 10
                                         -6,  -7,  -8,  -9,  -10, -11, -12,
                                         -13, -14, -15, -16, -17, -18};  // 11..1D narrow 4..16

int SlotOf(std::uint8_t number) { return number < kSlot.size() ? kSlot[number] : -1; }

std::mutex registryMutex;
std::vector<TDevicePtr> registry;  // guarded by registryMutex

}  // namespace

TDevice::TDevice(const QByteArray& address) : Address(address) {}

bool TDevice::IsRegister(std::uint8_t number) { return SlotOf(number) != -1; }

std::uint16_t TDevice::Register(std::uint8_t number) const
{
    const int slot = SlotOf(number);
    if (slot >= 0)
        return WideRegisters[slot];
    if (slot <= -2)
        return NarrowRegisters[-2 - slot];
    return 0;
}

void TDevice::SetRegister(std::uint8_t number, std::uint16_t value)
{
    const int slot = SlotOf(number);
    if (slot >= 0)
        WideRegisters[slot] = value;
    else if (slot <= -2)
        NarrowRegisters[-2 - slot] = static_cast<std::uint8_t>(value);
}

std::uint16_t TDevice::HexByte(QByteArrayView text) { return static_cast<std::uint16_t>(HexPairValue(text)); }

char TDevice::RegisterDigit(std::uint8_t n) { return n < 10 ? char('0' + n) : n < 16 ? char('A' + n - 10) : '0'; }

bool TDevice::SendCommand(TPort& link, const char* command)
{
    Answered.store(0);
    Request = "#" + Address + command + "\r";
    return SendRequest(link, Request);
}

bool TDevice::PowerOn(TPort& link) { return SendCommand(link, "ON"); }
bool TDevice::PowerOff(TPort& link) { return SendCommand(link, "OF"); }
bool TDevice::RequestID(TPort& link) { return SendCommand(link, "ID"); }
bool TDevice::ReadLatched(TPort& link) { return SendCommand(link, "FR"); }
bool TDevice::ReadLast(TPort& link) { return SendCommand(link, "LR"); }
bool TDevice::LatchResult(TPort& link) { return SendCommand(link, "FX"); }
bool TDevice::SetDefaults(TPort& link) { return SendCommand(link, "DF"); }
bool TDevice::SaveToFlash(TPort& link) { return SendCommand(link, "FL"); }

bool TDevice::StartStream(TPort& link)
{
    Streaming.store(true);
    SampleCount.store(0);
    FrameErrors.store(0);
    return SendCommand(link, "ST");
}

bool TDevice::StopStream(TPort& link)
{
    Request = "#" + Address + "SB\r";
    link.Send(Request);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Streaming.store(false);
    return true;
}

bool TDevice::ReadRegister(TPort& link, std::uint8_t number)
{
    const char command[] = {'R', RegisterDigit(number >> 4), RegisterDigit(number & 0x0F), '\0'};
    return SendCommand(link, command);
}

bool TDevice::WriteRegister(TPort& link, const QByteArray& registerText, const QByteArray& valueText)
{
    Answered.store(0);
    Request = "#" + Address + "W" + registerText + valueText + "\r";
    return SendRequest(link, Request);
}

bool TDevice::SendTyped(TPort& link, const QByteArray& command)
{
    Answered.store(0);
    Request = "#" + Address + command + "\r";
    return SendRequest(link, Request, true);
}

bool TDevice::IsReplyReady() { return protocol::IsReplyReady(); }

std::uint8_t DeviceCount()
{
    std::lock_guard lock(registryMutex);
    return static_cast<std::uint8_t>(registry.size());
}

TDevicePtr DeviceAt(int index)
{
    std::lock_guard lock(registryMutex);
    if (index < 0 || index >= static_cast<int>(registry.size()))
        return nullptr;
    return registry[index];
}

TDevicePtr AppendDevice(const QByteArray& address)
{
    std::lock_guard lock(registryMutex);
    if (registry.size() >= kMaxDevices)
        return nullptr;
    registry.push_back(std::make_shared<TDevice>(address));
    return registry.back();
}

void ClearDevices()
{
    std::lock_guard lock(registryMutex);
    registry.clear();
}

TDevicePtr FindDeviceByAddress(QByteArrayView address)
{
    std::lock_guard lock(registryMutex);
    for (const auto& device : registry)
        if (QByteArrayView(device->Address) == address)
            return device;
    return nullptr;
}

bool AnyDeviceStreaming()
{
    std::lock_guard lock(registryMutex);
    return std::any_of(registry.begin(), registry.end(), [](const TDevicePtr& d) { return d->Streaming.load(); });
}

TDevicePtr DeviceNamedBy(const QString& text)
{
    const std::int32_t number = platform::StrToInt(text);
    char digits[12];
    const auto value = static_cast<std::uint32_t>(number);
    const int length = std::snprintf(digits, sizeof digits, "%02X", value);
    return FindDeviceByAddress(QByteArrayView(digits, length));
}

}  // namespace protocol

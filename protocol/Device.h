#pragma once
// The record of one found sensor and the registry of found sensors.

#include "protocol/WireProtocol.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ds_link {
class TPort;
}  // namespace ds_link

namespace protocol {

class TDevice;
using TDevicePtr = std::shared_ptr<TDevice>;

class TDevice {
public:
    explicit TDevice(const QByteArray& address);

    // Register slots by register number (01..0F, 11..1D); other numbers read 0 and
    // ignore writes. A wide slot keeps 16 bits, a narrow one 8.
    std::uint16_t Register(std::uint8_t number) const;
    void SetRegister(std::uint8_t number, std::uint16_t value);
    static bool IsRegister(std::uint8_t number);

    // Two hexadecimal characters to a byte (see HexPairValue).
    static std::uint16_t HexByte(QByteArrayView text);
    // 0..15 to one register digit; anything else to "0".
    static char RegisterDigit(std::uint8_t n);

    // Request operations: each builds its text into Request and offers it to the gate
    // of `link`; true when it went out.
    bool PowerOn(ds_link::TPort& link);
    bool PowerOff(ds_link::TPort& link);
    bool RequestID(ds_link::TPort& link);
    bool StartStream(ds_link::TPort& link);  // Streaming set, SampleCount and FrameErrors zeroed first
    bool StopStream(ds_link::TPort& link);   // past the gate; pauses 100 ms; always true
    bool ReadLatched(ds_link::TPort& link);
    bool ReadLast(ds_link::TPort& link);
    bool LatchResult(ds_link::TPort& link);
    bool SetDefaults(ds_link::TPort& link);
    bool SaveToFlash(ds_link::TPort& link);
    bool ReadRegister(ds_link::TPort& link, std::uint8_t number);
    bool WriteRegister(ds_link::TPort& link, const QByteArray& registerText, const QByteArray& valueText);
    // A command as the user typed it ("LR", "R06", "W0664"), unchecked, through the gate;
    // it may well go unanswered (protocol/RequestGate.h).
    bool SendTyped(ds_link::TPort& link, const QByteArray& command);
    static bool IsReplyReady();

    // Fields, in their declared order.
    std::array<std::uint16_t, 11> WideRegisters{};  // 01 02 03 04 05 08 0B 0C 0D 0E 0F
    std::uint16_t LatchRaw = 0;
    std::uint16_t LastRaw = 0;
    std::array<std::uint8_t, 17> NarrowRegisters{};  // 06 07 09 0A 11..1D
    QByteArray Model;
    double NearLimit = 0;
    double Range = 0;
    std::int32_t SerialNumber = 0;
    std::int32_t Baud = 0;
    QByteArray Address;
    QByteArray Request;
    std::atomic<bool> Streaming{false};
    std::atomic<std::int32_t> SampleCount{0};
    double LastValue = 0;
    double LatchValue = 0;
    // Stream frames that did not decode since the last StartStream.
    std::atomic<std::int32_t> FrameErrors{0};
    // Scan answers recorded for it, and how many in a row came garbled as two overlapping
    // answers garble them (a clean one sets it back to 0); written by the receive routing.
    std::atomic<std::int32_t> ScanAnswers{0};
    std::atomic<std::int32_t> GarbledScanAnswers{0};
    // Garbled on both asks: probably two sensors at its address.
    bool Overlapping() const { return GarbledScanAnswers.load() >= 2; }
    // The request that the latest reply decoded for it answered (a key of
    // protocol/WireProtocol.h, 0 for none): set by the decoder before it opens the gate,
    // cleared when a request is offered. A worker that reads takes a value only from its
    // own request's answer.
    std::atomic<TRequestKey> Answered{0};
    // Its identification request was answered twice by a reply that did not decode, or by
    // another reply in its place: a garbled answer, not a sensor.
    std::atomic<bool> GarbledIdentification{false};

private:
    bool SendCommand(ds_link::TPort& link, const char* command);
};

// The 28 registers that exist, in number order.
extern const std::array<std::uint8_t, 28> kRegisterNumbers;

// The registry. Records are shared so that a worker still holding one after the
// registry was emptied never sees it freed under its hands.
inline constexpr int kMaxDevices = 255;
std::uint8_t DeviceCount();
TDevicePtr DeviceAt(int index);
// Appends a new record; null (and nothing made) when the registry already holds 255.
TDevicePtr AppendDevice(const QByteArray& address);
void ClearDevices();
// First record whose Address equals `address` exactly.
TDevicePtr FindDeviceByAddress(QByteArrayView address);
// Whether the result stream of some record is on.
bool AnyDeviceStreaming();

// The record named by a decimal text (as ComboBox1 shows it), or null. A text that is
// not an integer throws platform::EConvertError.
TDevicePtr DeviceNamedBy(const QString& text);

}  // namespace protocol

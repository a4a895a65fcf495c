#pragma once
// The record of one found sensor.

#include "protocol/WireProtocol.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ds_link {
class TPort;
}  // namespace ds_link

namespace protocol {

class TRequestGate;
class TDevice;
using TDevicePtr = std::shared_ptr<TDevice>;

class TDevice {
public:
    explicit TDevice(const QByteArray& address);

    // Request operations: each builds its text into Request and offers it to `gate`, the
    // gate of `link`; true when it went out.
    bool PowerOn(TRequestGate& gate, ds_link::TPort& link);
    bool PowerOff(TRequestGate& gate, ds_link::TPort& link);
    bool RequestID(TRequestGate& gate, ds_link::TPort& link);
    // Sets streaming and zeroes sampleCount and frameErrors first.
    bool StartStream(TRequestGate& gate, ds_link::TPort& link);
    bool StopStream(ds_link::TPort& link);  // past the gate; pauses 100 ms; always true
    bool ReadLatched(TRequestGate& gate, ds_link::TPort& link);
    bool ReadLast(TRequestGate& gate, ds_link::TPort& link);
    bool LatchResult(TRequestGate& gate, ds_link::TPort& link);
    bool SetDefaults(TRequestGate& gate, ds_link::TPort& link);
    bool SaveToFlash(TRequestGate& gate, ds_link::TPort& link);
    bool ReadRegister(TRequestGate& gate, ds_link::TPort& link, std::uint8_t number);
    bool WriteRegister(TRequestGate& gate, ds_link::TPort& link, const QByteArray& registerText,
                       const QByteArray& valueText);
    // A command as the user typed it ("LR", "R06", "W0664"), unchecked, through the gate.
    bool SendTyped(TRequestGate& gate, ds_link::TPort& link, const QByteArray& command);

    // The register bytes as the sensor last answered them, by register number.
    TRegisterBytes registers{};
    std::uint16_t latchRaw = 0;
    std::uint16_t lastRaw = 0;
    QByteArray model;
    double nearLimit = 0;
    double range = 0;
    std::int32_t serialNumber = 0;
    std::int32_t baud = 0;
    QByteArray address;
    QByteArray request;
    std::atomic<bool> streaming{false};
    std::atomic<std::int32_t> sampleCount{0};
    double lastValue = 0;
    double latchValue = 0;
    // Stream frames that did not decode since the last StartStream.
    std::atomic<std::int32_t> frameErrors{0};
    // Scan answers recorded for it, and how many in a row came garbled as two overlapping
    // answers garble them (a clean one sets it back to 0); written by the receive routing.
    std::atomic<std::int32_t> scanAnswers{0};
    std::atomic<std::int32_t> garbledScanAnswers{0};
    // Garbled on both asks: probably two sensors at its address.
    bool Overlapping() const { return garbledScanAnswers.load() >= 2; }
    // The request that the latest reply decoded for it answered (a key of
    // protocol/WireProtocol.h, 0 for none): set by the decoder before it opens the gate,
    // cleared when a request is offered. A worker that reads takes a value only from its
    // own request's answer.
    std::atomic<TRequestKey> answered{0};
    // Its identification request was answered twice by a reply that did not decode, or by
    // another reply in its place: a garbled answer, not a sensor.
    std::atomic<bool> garbledIdentification{false};

private:
    bool SendCommand(TRequestGate& gate, ds_link::TPort& link, QByteArrayView command);
};

}  // namespace protocol

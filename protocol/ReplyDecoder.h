#pragma once
// Takes one received text apart for one sensor record: stores what it carries in the
// record, says what it carried (for the views to show) and opens the request gate. Runs
// on the window's thread.

#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "protocol/RequestGate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace protocol {

// One stream frame as the chart takes it.
struct TSample {
    std::int32_t number;  // sampleCount as this frame raised it
    std::int32_t raw;
    double value;  // mm, from the distance origin in force
};

// The chart keeps the newest this many samples: a sample numbered above it drops the oldest.
inline constexpr std::int32_t kChartWindow = 500;
// The raw value of a sensor whose target is out of range.
inline constexpr std::int32_t kOutOfRange = 65535;
// The raw value at the end of the measuring range.
inline constexpr std::int32_t kFullScaleRaw = 50000;

// A latched or last result as read: the raw value and the millimetres it stands for. The
// out-of-range code stands for no distance at all.
struct TResult {
    std::int32_t raw = 0;
    double millimetres = 0;
    bool OutOfRange() const { return raw == kOutOfRange; }
};

// What one received text carried.
struct TReplyContent {
    std::optional<bool> power;  // the reply to "ON" (true) or "OF" (false)
    bool defaultsRestored = false;
    bool latched = false;
    std::optional<TResult> latchedValue;
    std::optional<TResult> lastValue;
    std::vector<TSample> samples;  // in the order of the frames

    void Clear();
};

// Decodes `text` for `device` into `content` (cleared first), then opens `gate`. Stream
// samples count from the sensor (nearLimit added) when `fromSensor`. Throws
// platform::EConvertError when a number field or a stream frame does not convert;
// `content` then holds what came before it and the gate stays as it was.
void DecodeReply(TRequestGate& gate, TDevice& device, const QByteArray& text, bool fromSensor, TReplyContent& content);
// The same, leaving the request gate alone: for whoever matches answers to its requests
// itself (the bus poller).
void DecodeAnswer(TDevice& device, const QByteArray& text, bool fromSensor, TReplyContent& content);

// Number of 7-character frames, each counted from the first "!" left in the text.
int CountFrames(QByteArrayView text);

// A stream frame whose five characters are not an integer, or no frame where one was due.
class EBadFrame : public platform::EConvertError {
public:
    explicit EBadFrame(const QString& text) : EConvertError(TNumber::Integer, text) {}
};

// Reads the frame at the first "!" of `text` at or after `from`; `from` moves past it.
// Throws EBadFrame when its five characters are not an integer or no frame is left.
std::int32_t TakeFrame(QByteArrayView text, qsizetype& from);

// Raw result to millimetres.
double ScaleRaw(double raw, double range);

// The wire's real numbers: "." or "," as the separator, whatever the regional setting.
double WireStrToFloat(QByteArrayView text);

// A stream sample's value in mm: counted from the start of the range, or from the
// sensor (nearLimit added) when `fromSensor`.
double SampleValue(const TDevice& device, std::int32_t raw, bool fromSensor);
// The decimals a sample's value is shown with: two, three or four by the sensor's range.
int SampleDecimals(double range);

}  // namespace protocol

#pragma once
// Takes one received text apart for one sensor record, shows what it carries in the
// window and opens the request gate. Runs on the window's thread.

#include "protocol/DeviceUnit.h"

#include <QByteArray>
#include <QByteArrayView>

// Throws platform::EConvertError when a number field or a stream frame does not
// convert; the gate then stays as it was.
void DecodeReply(TDevice& device, const QByteArray& text);

// Number of 7-character frames, each counted from the first "!" left in the text.
int CountFrames(QByteArrayView text);

// Reads the frame at the first "!" of `text` at or after `from`; `from` moves past it.
// Throws "Ошибка обработки" when its five characters are not an integer or no frame
// is left.
std::int32_t TakeFrame(QByteArrayView text, qsizetype& from);

// Raw result to millimetres.
double ScaleRaw(double raw, double range);

// The wire's real numbers: "." or "," as the separator, whatever the regional setting.
double WireStrToFloat(QByteArrayView text);

// A stream sample's value in mm: counted from the start of the range, or from the
// sensor (NearLimit added) when `fromSensor`.
double SampleValue(const TDevice& device, std::int32_t raw, bool fromSensor);
// The text Label5 shows for a sample: "Вне диапазона" for 65535, else the value with
// two, three or four decimals by the sensor's range, and " мм".
QString SampleText(const TDevice& device, std::int32_t raw, double value, QChar separator);

#include "protocol/ReplyDecoder.h"

#include "app/SharedState.h"
#include "platform/NumberText.h"
#include "protocol/WindowAccess.h"

#include <algorithm>
#include <initializer_list>

using platform::EConvertError;

namespace {

constexpr std::int32_t kOutOfRange = 65535;
constexpr int kFrameLength = 7;
constexpr qsizetype kChartWindow = 500;

// The 1-based copy of `length` characters at `position`, shortened at the end of the text.
QByteArrayView Copy(QByteArrayView text, qsizetype position, qsizetype length)
{
    const qsizetype start = position - 1;
    if (start >= text.size())
        return {};
    return text.sliced(start, std::min(length, text.size() - start));
}

// Whether `view` equals the concatenation of `parts`, without building it.
bool Equals(QByteArrayView view, std::initializer_list<QByteArrayView> parts)
{
    qsizetype at = 0;
    for (QByteArrayView part : parts) {
        if (at + part.size() > view.size() || view.sliced(at, part.size()) != part)
            return false;
        at += part.size();
    }
    return at == view.size();
}

QChar Separator()
{
    static const QChar separator = platform::DecimalSeparator();
    return separator;
}

void Show(const char* control, const QString& text)
{
    if (TWindowAccess* window = Window())
        window->SetText(control, text);
}

void Log(const QString& text)
{
    if (TWindowAccess* window = Window()) {
        window->SetText("Label6", text);
        window->AppendLine("Memo3", text);
    }
}

std::int32_t ToInt(QByteArrayView field) { return platform::StrToInt(field.toByteArray()); }

// Checks 5 and 6: a result reply.
bool DecodeResult(TDevice& device, QByteArrayView text, const char* command, std::uint16_t& raw, double& value,
                  const char* label, const QString& status)
{
    if (!Equals(Copy(text, 1, 5), {"!", device.Address, command}))
        return false;
    const std::int32_t number = ToInt(Copy(text, 6, 5));
    raw = static_cast<std::uint16_t>(number);
    value = ScaleRaw(raw, device.Range);
    Show(label, platform::FloatToStrGeneral(value, Separator()) + QStringLiteral(" мм"));
    Log(status);
    return true;
}

void DecodeIdentification(TDevice& device, QByteArrayView text)
{
    device.Model = Copy(text, 4, 10).toByteArray();
    device.NearLimit = WireStrToFloat(Copy(text, 15, 6));
    device.Range = WireStrToFloat(Copy(text, 22, 7));
    device.SerialNumber = ToInt(Copy(text, 32, 7));
}

// Checks 8 and 9: a register reply, or the write echo of register 01.
void DecodeRegister(TDevice& device, QByteArrayView text)
{
    const QByteArrayView head = Copy(text, 1, 6);
    const QByteArrayView address(device.Address);
    for (std::uint8_t number : kRegisterNumbers) {
        const char digits[] = {TDevice::RegisterDigit(number >> 4), TDevice::RegisterDigit(number & 0x0F)};
        if (Equals(head, {"!", address, "R", QByteArrayView(digits, 2)}))
            device.SetRegister(number, TDevice::HexByte(Copy(text, 7, 2)));
    }
    if (Equals(head, {"!", address, "W01"}))
        device.SetRegister(0x01, TDevice::HexByte(Copy(text, 7, 2)));
}

// `count` is the sample's number, SampleCount as this frame raised it.
void PlotSample(TWindowAccess* window, std::int32_t count, double value)
{
    if (!window)
        return;
    if (count > kChartWindow)
        window->DeleteOldestPoint();
    window->AddPoint(count, value);
}

// Check 10: every complete frame of the text, one after the other.
void DecodeStream(TDevice& device, QByteArrayView text)
{
    const qsizetype first = text.indexOf('!');
    if (first > 0)
        text = text.sliced(first);
    const int frames = CountFrames(text);
    text = text.first(std::min<qsizetype>(text.size(), qsizetype(frames) * kFrameLength));

    TWindowAccess* window = Window();
    const bool fromSensor = window && window->ItemIndex("RadioGroup3") != 0;
    bool shown = true;
    std::int32_t lastRaw = 0;
    double lastValue = 0;
    auto showLast = [&] {
        if (!shown && window)
            window->SetText("Label5", SampleText(device, lastRaw, lastValue, Separator()));
        shown = true;
    };
    qsizetype from = 0;
    try {
        for (int i = 0; i < frames; ++i) {
            const std::int32_t count = device.SampleCount.fetch_add(1) + 1;
            lastRaw = TakeFrame(text, from);
            lastValue = SampleValue(device, lastRaw, fromSensor);
            PlotSample(window, count, lastValue);
            shown = false;
        }
    } catch (...) {
        showLast();
        throw;
    }
    showLast();
}

}  // namespace

double ScaleRaw(double raw, double range) { return raw * range / 50000.0; }

double WireStrToFloat(QByteArrayView text)
{
    const QString field = QString::fromLatin1(text);
    return platform::StrToFloat(field, field.contains(QLatin1Char(',')) ? QChar(',') : QChar('.'));
}

int CountFrames(QByteArrayView text)
{
    // The text as it shrinks: the characters before `from` that remain hold no "!".
    qsizetype length = text.size();
    qsizetype from = 0;
    int count = 0;
    while (length > kFrameLength - 1) {
        const qsizetype mark = text.indexOf('!', from);
        if (mark < 0)
            break;
        const qsizetype removed = std::min<qsizetype>(kFrameLength, text.size() - mark);
        length -= removed;
        from = mark + removed;
        ++count;
    }
    return count;
}

std::int32_t TakeFrame(QByteArrayView text, qsizetype& from)
{
    const qsizetype mark = text.indexOf('!', from);
    std::int32_t raw = 0;
    const QByteArrayView digits = Copy(text, mark + 2, 5);
    if (mark < 0 || !platform::TryStrToInt(digits.data(), digits.size(), raw))
        throw EConvertError(QStringLiteral("Ошибка обработки"));
    from = std::min<qsizetype>(text.size(), mark + kFrameLength);
    return raw;
}

double SampleValue(const TDevice& device, std::int32_t raw, bool fromSensor)
{
    double value = ScaleRaw(raw, device.Range);
    if (fromSensor)
        value += device.NearLimit;
    return value;
}

QString SampleText(const TDevice& device, std::int32_t raw, double value, QChar separator)
{
    if (raw == kOutOfRange)
        return QStringLiteral("Вне диапазона");
    const int decimals = device.Range >= 100 ? 2 : device.Range >= 10 ? 3 : 4;
    return platform::FloatToStrFixed(value, 10, decimals, separator) + QStringLiteral(" мм");
}

void DecodeReply(TDevice& device, const QByteArray& received)
{
    const QByteArrayView text(received);
    const QByteArrayView address(device.Address);

    if (Equals(text, {"!", address, "ON", "\r"}))
        Show("Label1", QStringLiteral("Вкл"));
    if (Equals(text, {"!", address, "OF", "\r"}))
        Show("Label1", QStringLiteral("Выкл"));
    if (Equals(text, {"!", address, "DF", "\r"}))
        Show("Label2", QStringLiteral("Параметры по умолчанию установлены"));
    if (Equals(text, {"!", address, "FX", "\r"}))
        Log(QStringLiteral("Результат защелкнут"));
    DecodeResult(device, text, "FR", device.LatchRaw, device.LatchValue, "Label7",
                 QStringLiteral("Результат прочитан из защелки"));
    DecodeResult(device, text, "LR", device.LastRaw, device.LastValue, "Label8",
                 QStringLiteral("Последний Результат прочитан"));
    if (Equals(Copy(text, 1, 3), {"%", address}))
        DecodeIdentification(device, text);
    DecodeRegister(device, text);
    if (device.Streaming.load())
        DecodeStream(device, text);
    OpenGate();
}

#include "protocol/ReceiveRouting.h"

#include "platform/NumberText.h"
#include "protocol/RequestGate.h"
#include "protocol/SharedState.h"
#include "protocol/WireProtocol.h"

namespace protocol {

namespace {

// Characters 2 and 3 of a text, shortened at its end.
QByteArrayView AddressOf(QByteArrayView text)
{
    if (text.size() <= 1)
        return {};
    return text.sliced(1, std::min<qsizetype>(2, text.size() - 1));
}

// Past the answers from `address` that start at `from`.
qsizetype SkipSameAddress(QByteArrayView text, qsizetype from, QByteArrayView address)
{
    while (from < text.size() && AnswerAddress(text.sliced(from)) == address) {
        const qsizetype next = text.indexOf('!', from + 1);
        from = next < 0 ? text.size() : next;
    }
    return from;
}

// The record of an address at this pass's rate, if the pass has one.
TDevicePtr AtThisRate(QByteArrayView address)
{
    for (int i = 0; i < DeviceCount(); ++i)
        if (TDevicePtr device = DeviceAt(i); device && device->Address == address && device->Baud == SearchBaud)
            return device;
    return nullptr;
}

// Whether the pass asks the address.
bool Asked(QByteArrayView address)
{
    const int number = HexPairValue(address);
    return number >= ScanFirstAddress && number <= ScanLastAddress;
}

// Every answer of the delivery is looked at: the text is cut before each "!", so that two
// sensors answering within one delivery are both found. A piece is a sensor's answer only
// when it is the well-formed answer to an address the pass asks; noise, an echoed request,
// another reply or a lone "!" is no sensor. An answer garbled as two overlapping ones garble
// it makes one record for the overlapping rest. An address makes one record a rate: its
// further answers count on it (the second ask of a garbled one tells clean from two
// sensors). The registry refuses records beyond its 255.
void RecordScanAnswers(QByteArrayView text)
{
    qsizetype start = 0;
    do {
        qsizetype next = text.indexOf('!', start + 1);
        if (next < 0)
            next = text.size();
        const QByteArrayView piece = text.sliced(start, next - start);
        const QByteArrayView address = AnswerAddress(piece);
        const bool garbled = !address.isEmpty() && OverlappedScanAnswer(piece, text.sliced(next));
        if (!address.isEmpty() && Asked(address) && (garbled || IsScanAnswer(piece, address))) {
            TDevicePtr device = AtThisRate(address);
            const bool first = !device;
            if (first && (device = AppendDevice(address.toByteArray())))
                device->Baud = SearchBaud;
            if (device) {
                if (first || device->GarbledScanAnswers.load() == 1)
                    device->GarbledScanAnswers.store(garbled ? device->GarbledScanAnswers.load() + 1 : 0);
                device->ScanAnswers.fetch_add(1);
            }
        }
        if (garbled) {
            start = SkipSameAddress(text, next, address);
            continue;
        }
        start = next;
    } while (start < text.size());
    OpenGate();
}

TDevicePtr SelectedDevice(const QString& selected)
{
    try {
        return DeviceNamedBy(selected);
    } catch (const platform::EConvertError&) {
        return nullptr;
    }
}

}  // namespace

TRouted RouteDelivery(const QByteArray& text, const QString& selected, bool fromSensor, TReplyContent& content)
{
    content.Clear();
    if (SearchMode) {
        RecordScanAnswers(text);
        return {};
    }
    const TDevicePtr device = SelectedDevice(selected);
    if (!device)
        return {};
    // The gate opens once per delivery: the decoder opens it as its last step, and only
    // where it did not get there does the routing. Opening it a second time after the
    // decoder could let a waiting worker, which may already have sent its next request,
    // take that request's reply for granted.
    if (device->Streaming.load()) {
        try {
            DecodeReply(*device, text, fromSensor, content);
        } catch (const platform::EConvertError&) {
            return {device, std::current_exception()};
        }
        return {device, nullptr};
    }
    if (const TDevicePtr addressed = FindDeviceByAddress(AddressOf(text))) {
        try {
            DecodeReply(*addressed, text, fromSensor, content);
            return {addressed, nullptr};
        } catch (const platform::EConvertError&) {
            // A reply that does not decode is dropped without a message; what came
            // before the failure is still shown.
            OpenGate();
            return {addressed, nullptr};
        }
    }
    OpenGate();
    return {};
}

}  // namespace protocol

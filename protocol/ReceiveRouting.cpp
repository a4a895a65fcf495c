#include "protocol/ReceiveRouting.h"

#include "platform/NumberText.h"
#include "protocol/RunState.h"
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
TDevicePtr AtThisRate(const TRunState& state, QByteArrayView address)
{
    for (int i = 0; i < state.registry.Count(); ++i)
        if (TDevicePtr device = state.registry.At(i);
            device && device->address == address && device->baud == state.searchBaud)
            return device;
    return nullptr;
}

// Whether the pass asks the address.
bool Asked(const TRunState& state, QByteArrayView address)
{
    const int number = HexPairValue(address);
    return number >= state.scan.firstAddress && number <= state.scan.lastAddress;
}

// Every answer of the delivery is looked at: the text is cut before each "!", so that two
// sensors answering within one delivery are both found. A piece is a sensor's answer only
// when it is the well-formed answer to an address the pass asks; noise, an echoed request,
// another reply or a lone "!" is no sensor. An answer garbled as two overlapping ones garble
// it makes one record for the overlapping rest. An address makes one record a rate: its
// further answers count on it (the second ask of a garbled one tells clean from two
// sensors). The registry refuses records beyond its 255.
void RecordScanAnswers(TRunState& state, QByteArrayView text)
{
    qsizetype start = 0;
    do {
        qsizetype next = text.indexOf('!', start + 1);
        if (next < 0)
            next = text.size();
        const QByteArrayView piece = text.sliced(start, next - start);
        const QByteArrayView address = AnswerAddress(piece);
        const bool garbled = !address.isEmpty() && OverlappedScanAnswer(piece, text.sliced(next));
        if (!address.isEmpty() && Asked(state, address) && (garbled || IsScanAnswer(piece, address))) {
            TDevicePtr device = AtThisRate(state, address);
            const bool first = !device;
            if (first && (device = state.registry.Append(address.toByteArray())))
                device->baud = state.searchBaud;
            if (device) {
                if (first || device->garbledScanAnswers.load() == 1)
                    device->garbledScanAnswers.store(garbled ? device->garbledScanAnswers.load() + 1 : 0);
                device->scanAnswers.fetch_add(1);
            }
        }
        if (garbled) {
            start = SkipSameAddress(text, next, address);
            continue;
        }
        start = next;
    } while (start < text.size());
    state.gate.Open();
}

TDevicePtr SelectedDevice(const TRegistry& registry, const QString& selected)
{
    try {
        return registry.NamedBy(selected);
    } catch (const platform::EConvertError&) {
        return nullptr;
    }
}

}  // namespace

TRouted RouteDelivery(TRunState& state, const QByteArray& text, const QString& selected, bool fromSensor,
                      TReplyContent& content)
{
    content.Clear();
    if (state.searchMode) {
        RecordScanAnswers(state, text);
        return {};
    }
    const TDevicePtr device = SelectedDevice(state.registry, selected);
    if (!device)
        return {};
    // The gate opens once per delivery: the decoder opens it as its last step, and only
    // where it did not get there does the routing. Opening it a second time after the
    // decoder could let a waiting worker, which may already have sent its next request,
    // take that request's reply for granted.
    if (device->streaming.load()) {
        try {
            DecodeReply(state.gate, *device, text, fromSensor, content);
        } catch (const platform::EConvertError&) {
            return {device, std::current_exception()};
        }
        return {device, nullptr};
    }
    if (const TDevicePtr addressed = state.registry.FindByAddress(AddressOf(text))) {
        try {
            DecodeReply(state.gate, *addressed, text, fromSensor, content);
            return {addressed, nullptr};
        } catch (const platform::EConvertError&) {
            // A reply that does not decode is dropped without a message; what came
            // before the failure is still shown.
            state.gate.Open();
            return {addressed, nullptr};
        }
    }
    state.gate.Open();
    return {};
}

}  // namespace protocol

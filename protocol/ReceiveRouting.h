#pragma once
// Routing of one delivery of received bytes: in search mode each answer becomes a new
// sensor record; otherwise the text goes to the decoder of the right sensor and the
// request gate opens again. Runs on the window's thread.

#include "protocol/Device.h"
#include "protocol/ReplyDecoder.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace protocol {

class TRunState;

struct TRouted {
    // The record the text went to (also when its decoding failed); null when none took it.
    TDevicePtr device;
    // Why the selected sensor's stream data did not decode (the conversion's exception);
    // the gate then stays as it was. Other failures are dropped without a word.
    std::exception_ptr streamFailure;
};

// The delivery on the line of `state`. `selected` is the text of the sensor selector;
// `fromSensor` the distance origin of stream samples. What the text carried goes into
// `content`.
TRouted RouteDelivery(TRunState& state, const QByteArray& text, const QString& selected, bool fromSensor,
                      TReplyContent& content);

}  // namespace protocol

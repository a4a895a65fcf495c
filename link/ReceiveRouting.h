#pragma once
// Routing of one delivery of received bytes: in search mode each answer becomes a new
// sensor record; otherwise the text goes to the decoder of the right sensor and the
// request gate opens again. Runs on the window's thread.

#include <QByteArray>

// A decoding failure of stream data is thrown to the caller (the general error report).
void RouteDelivery(const QByteArray& text);

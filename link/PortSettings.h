#pragma once
// Turning the window's baud rates and port names into the link's settings.

#include "link/ComPortTypes.h"

#include <QString>

#include <optional>

namespace ds_link {

class TPortDriver;

// The sensor's rates (link/BaudRates.h) -> br9600 ... br115200; none for any other rate.
std::optional<TComPortBaudRate> SpeedForBaud(int baud);
// "COM1" ... "COM4", exactly and with case -> pnCOM1 ... pnCOM4; none for any other text.
std::optional<TComPortNumber> PortForName(const QString& text);

// Sets the link's speed from a baud rate; any other rate leaves it unchanged.
void SetComPortSpeed(TPortDriver& link, int baud);
// The port choice of the search: "COM1" to "COM4", or a network port by its address
// (link/PortNames.h); any other text leaves the choice unchanged.
void ChooseComPort(TPortDriver& link, const QString& text);

}  // namespace ds_link

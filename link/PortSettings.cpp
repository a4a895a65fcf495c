/*
 * Looks up the link setting for a baud rate or a port's text and hands it to the link only when
 * one is found. After a failed lookup the setters make no call, so the link keeps its choice.
 */
#include "link/PortSettings.h"

#include "link/PortDriver.h"
#include "link/PortNames.h"

#include <array>
#include <utility>

namespace ds_link {

std::optional<TComPortBaudRate> SpeedForBaud(int baud)
{
    if (const auto speed = UartSpeedOfRate(baud))
        return speed->setting;
    return std::nullopt;
}

std::optional<TComPortNumber> PortForName(const QString& text)
{
    static constexpr std::array<std::pair<const char16_t*, TComPortNumber>, 4> kPorts{{
        {u"COM1", pnCOM1},
        {u"COM2", pnCOM2},
        {u"COM3", pnCOM3},
        {u"COM4", pnCOM4},
    }};
    for (const auto& [name, port] : kPorts)
        if (text == QStringView(name))
            return port;
    return std::nullopt;
}

void SetComPortSpeed(TPortDriver& link, int baud)
{
    if (const auto speed = SpeedForBaud(baud))
        link.SetComPortSpeed(*speed);
}

void ChooseComPort(TPortDriver& link, const QString& text)
{
    // "COM5" or "com1" misses the exact table and goes on to the network test.
    if (const auto port = PortForName(text))
        link.SetComPort(*port);
    else if (IsNetworkPort(text))
        link.SetPortDevice(text);
}

}  // namespace ds_link

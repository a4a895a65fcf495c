#include "link/PortSettings.h"

#include "link/PortDriver.h"
#include "link/PortNames.h"

#include <algorithm>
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
    if (!text.startsWith(u"COM"))
        return std::nullopt;
    const QStringView digits = QStringView(text).mid(3);
    if (digits.isEmpty() || digits.front() == u'0' ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int number = digits.toInt();
    if (number < 1 || number > kListedPortNumbers)
        return std::nullopt;
    return static_cast<TComPortNumber>(number);
}

void SetComPortSpeed(TPortDriver& link, int baud)
{
    if (const auto speed = SpeedForBaud(baud))
        link.SetComPortSpeed(*speed);
}

void ChooseComPort(TPortDriver& link, const QString& text)
{
    if (const auto port = PortForName(text))
        link.SetComPort(*port);
    else if (IsNetworkPort(text))
        link.SetPortDevice(text);
}

}  // namespace ds_link

#pragma once
// The line speeds: every setting of the link, and among them the sensor's UART speeds with
// their code in register 05 and their place in a search. Every list of speeds (the link's
// settings, the register map's speed row, the search order, the window's speed box) is made
// from this one table.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ds_link {

enum TComPortBaudRate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200
};

struct TBaudRate {
    TComPortBaudRate setting;
    std::int32_t rate;  // bits a second
    int sensorCode;     // register 05's value for this speed; 0 when the sensor has no such speed
    int searchPass;     // a search tries the sensor's speeds in this order, 0 first; -1 for no speed of the sensor
};

// In the order of the settings; the sensor's codes rise with the rate.
inline constexpr TBaudRate kBaudRates[] = {
    {br110, 110, 0, -1},      {br300, 300, 0, -1},    {br600, 600, 0, -1},     {br1200, 1200, 0, -1},
    {br2400, 2400, 0, -1},    {br4800, 4800, 0, -1},  {br9600, 9600, 1, 1},    {br14400, 14400, 0, -1},
    {br19200, 19200, 2, 2},   {br38400, 38400, 3, 3}, {br56000, 56000, 0, -1}, {br57600, 57600, 4, 4},
    {br115200, 115200, 5, 0},
};

// Bits a second of a speed setting (br9600 -> 9600); 0 for none.
constexpr std::int32_t BaudRateOf(TComPortBaudRate setting)
{
    for (const TBaudRate& row : kBaudRates)
        if (row.setting == setting)
            return row.rate;
    return 0;
}

inline constexpr int kUartSpeedCount = int(std::count_if(std::begin(kBaudRates), std::end(kBaudRates),
                                                         [](const TBaudRate& row) { return row.sensorCode != 0; }));

// The sensor's speeds in the order of their codes: item i has code i + 1.
constexpr std::array<TBaudRate, kUartSpeedCount> UartSpeeds()
{
    std::array<TBaudRate, kUartSpeedCount> speeds{};
    int item = 0;
    for (const TBaudRate& row : kBaudRates)
        if (row.sensorCode != 0)
            speeds[item++] = row;
    return speeds;
}

// The sensor's speed of this rate; none for a rate the sensor has not.
constexpr std::optional<TBaudRate> UartSpeedOfRate(std::int32_t rate)
{
    for (const TBaudRate& row : UartSpeeds())
        if (row.rate == rate)
            return row;
    return std::nullopt;
}

// The sensor's rates in the order a search tries them.
inline std::vector<std::int32_t> UartSearchOrder()
{
    std::vector<std::int32_t> rates(kUartSpeedCount);
    for (const TBaudRate& row : UartSpeeds())
        rates[row.searchPass] = row.rate;
    return rates;
}

// The speed a search tries first: the sensors' usual one, taken where none is named.
constexpr std::int32_t FirstSearchRate()
{
    for (const TBaudRate& row : kBaudRates)
        if (row.searchPass == 0)
            return row.rate;
    return 0;
}
inline constexpr std::int32_t kUsualUartRate = FirstSearchRate();

namespace detail {
constexpr bool CodesAreItems()
{
    const auto speeds = UartSpeeds();
    for (int item = 0; item < kUartSpeedCount; ++item)
        if (speeds[item].sensorCode != item + 1 || speeds[item].searchPass < 0 ||
            speeds[item].searchPass >= kUartSpeedCount)
            return false;
    return true;
}
}  // namespace detail
static_assert(detail::CodesAreItems(), "the sensor's codes are 1, 2, ... in table order, each with its search pass");

}  // namespace ds_link

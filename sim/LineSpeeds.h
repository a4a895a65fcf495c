#pragma once
// The termios speeds the simulator's pseudo-terminal reports, and the rates they stand for.
// The simulator knows the tool only by the wire format and shares no code with it: it
// keeps this table of its own rather than the tool's link/BaudRates.h. Header only, so
// that the simulator's test clients use the same table without the simulator's library.

#include <array>
#include <utility>

#include <termios.h>

namespace sim {

inline constexpr std::array<std::pair<speed_t, int>, 18> kLineSpeeds{{
    {B50, 50},
    {B75, 75},
    {B110, 110},
    {B134, 134},
    {B150, 150},
    {B200, 200},
    {B300, 300},
    {B600, 600},
    {B1200, 1200},
    {B1800, 1800},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
}};

// Bits a second of a termios speed; 0 for one not in the table.
inline int BaudOfLineSpeed(speed_t speed)
{
    for (const auto& [code, baud] : kLineSpeeds)
        if (code == speed)
            return baud;
    return 0;
}

// The termios speed of a rate; B0 for one not in the table.
inline speed_t LineSpeedOfBaud(int baud)
{
    for (const auto& [code, rate] : kLineSpeeds)
        if (rate == baud)
            return code;
    return B0;
}

}  // namespace sim

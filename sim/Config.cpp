#include "sim/Config.h"

#include <array>

namespace sim {

namespace {
// The sensor's UART speeds by their code in register 05 (code 1 first). The simulator
// knows the tool only by the wire format and shares no code with it: its own table.
constexpr std::array<int, 5> kBauds{9600, 19200, 38400, 57600, 115200};
}  // namespace

int BaudFromCode(int code) { return code >= 1 && code <= 5 ? kBauds[code - 1] : 0; }

int CodeFromBaud(int baud)
{
    for (std::size_t i = 0; i < kBauds.size(); ++i) {
        if (kBauds[i] == baud)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

}  // namespace sim

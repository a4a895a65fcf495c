#pragma once
// What workers do with the serial link besides sending requests: the window connects
// these to its link when it is created and clears them when it goes.

#include <cstdint>
#include <functional>

struct TLinkAccess {
    std::function<void(std::int32_t baud)> SetComPortSpeed;
    std::function<void()> OpenLink;
    std::function<void()> CloseLink;
};

void SetLinkAccess(TLinkAccess access);
void LinkSetSpeed(std::int32_t baud);
void LinkOpen();
void LinkClose();

/*
 * Keeps the link functions the window has set and lets workers call them from their own threads,
 * each call working on a copy taken under the mutex.
 */
#include "operations/LinkAccess.h"

#include <mutex>

namespace {
std::mutex accessMutex;
TLinkAccess link;  // guarded by accessMutex

template <typename Call>
void WithLink(Call call)
{
    TLinkAccess copy;
    {
        std::lock_guard lock(accessMutex);
        copy = link;
    }
    // Runs after the lock is released, so a slow link call does not hold up SetLinkAccess.
    call(copy);
}
}  // namespace

void SetLinkAccess(TLinkAccess access)
{
    std::lock_guard lock(accessMutex);
    link = std::move(access);
}

void LinkSetSpeed(std::int32_t baud)
{
    WithLink([baud](const TLinkAccess& l) {
        if (l.SetComPortSpeed)
            l.SetComPortSpeed(baud);
    });
}

void LinkOpen()
{
    WithLink([](const TLinkAccess& l) {
        if (l.OpenLink)
            l.OpenLink();
    });
}

void LinkClose()
{
    WithLink([](const TLinkAccess& l) {
        if (l.CloseLink)
            l.CloseLink();
    });
}

#pragma once
// What a server on its own thread needs of the system's sockets: waiting on many of them
// at once for input, woken from another thread, and taking in connections and bytes
// without ever blocking. Sockets are plain ints, as libmodbus hands them out.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Waits on sockets for input; Wake() ends a wait from any thread.
class TSocketWaiter {
public:
    TSocketWaiter();
    ~TSocketWaiter();
    TSocketWaiter(const TSocketWaiter&) = delete;
    TSocketWaiter& operator=(const TSocketWaiter&) = delete;

    // Any thread: the wait under way, or the next one, returns at once.
    void Wake();
    // Until one of `sockets` has input (or its peer closed it, or it failed), Wake() was
    // called or `limit` passed; `ready[i]` then says whether `sockets[i]` has something.
    void Wait(const std::vector<int>& sockets, std::chrono::milliseconds limit, std::vector<char>& ready);

private:
    int wake_[2] = {-1, -1};          // a pipe: Wake() writes, Wait() watches (POSIX)
    std::atomic<bool> woken_{false};  // Windows: looked at between short waits
};

// A listening socket made non-blocking, so that accepting never waits.
bool MakeNonBlocking(int socket);
// A connection waiting on `listening`, non-blocking; none when none waits.
std::optional<int> AcceptConnection(int listening);
// What a connection has, at most `size` bytes: their count; 0 when it has nothing now;
// none when its peer closed it or it failed.
std::optional<std::size_t> ReceiveAvailable(int socket, std::uint8_t* into, std::size_t size);
void CloseSocket(int socket);
// The port a socket is bound to; 0 when it cannot be told.
int BoundPort(int socket);

}  // namespace platform

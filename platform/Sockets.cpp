#include "platform/Sockets.h"

#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#ifdef Q_OS_WIN
// Without a descriptor to wake it, a wait on Windows looks at the clock this often.
constexpr std::chrono::milliseconds kWakeCheck{20};
#endif

// Answers go out at once, not held for more of them.
void SendAtOnce(int socket)
{
    int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

#ifdef Q_OS_WIN

TSocketWaiter::TSocketWaiter() = default;
TSocketWaiter::~TSocketWaiter() = default;

void TSocketWaiter::Wake() { woken_.store(true); }

void TSocketWaiter::Wait(const std::vector<int>& sockets, std::chrono::milliseconds limit, std::vector<char>& ready)
{
    std::vector<WSAPOLLFD> polled(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i)
        polled[i] = {SOCKET(sockets[i]), POLLRDNORM, 0};
    ready.assign(sockets.size(), 0);
    if (woken_.exchange(false))
        return;
    const int count = ::WSAPoll(polled.data(), ULONG(polled.size()), int(std::min(limit, kWakeCheck).count()));
    for (std::size_t i = 0; count > 0 && i < sockets.size(); ++i)
        ready[i] = polled[i].revents != 0;
}

bool MakeNonBlocking(int socket)
{
    u_long on = 1;
    return ::ioctlsocket(SOCKET(socket), FIONBIO, &on) == 0;
}

std::optional<int> AcceptConnection(int listening)
{
    const SOCKET accepted = ::accept(SOCKET(listening), nullptr, nullptr);
    if (accepted == INVALID_SOCKET)
        return std::nullopt;
    MakeNonBlocking(int(accepted));
    SendAtOnce(int(accepted));
    return int(accepted);
}

std::optional<std::size_t> ReceiveAvailable(int socket, std::uint8_t* into, std::size_t size)
{
    const int got = ::recv(SOCKET(socket), reinterpret_cast<char*>(into), int(size), 0);
    if (got > 0)
        return std::size_t(got);
    if (got < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    return std::nullopt;
}

void CloseSocket(int socket) { ::closesocket(SOCKET(socket)); }

#else

TSocketWaiter::TSocketWaiter()
{
    if (::pipe(wake_) == 0) {
        ::fcntl(wake_[0], F_SETFL, O_NONBLOCK);
        ::fcntl(wake_[1], F_SETFL, O_NONBLOCK);
    }
}

TSocketWaiter::~TSocketWaiter()
{
    for (const int end : wake_)
        if (end >= 0)
            ::close(end);
}

void TSocketWaiter::Wake()
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
}

void TSocketWaiter::Wait(const std::vector<int>& sockets, std::chrono::milliseconds limit, std::vector<char>& ready)
{
    std::vector<pollfd> polled(sockets.size() + 1);
    for (std::size_t i = 0; i < sockets.size(); ++i)
        polled[i] = {sockets[i], POLLIN, 0};
    polled.back() = {wake_[0], POLLIN, 0};
    ready.assign(sockets.size(), 0);
    const int count = ::poll(polled.data(), nfds_t(polled.size()), int(std::max<std::int64_t>(0, limit.count())));
    if (count <= 0)
        return;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        ready[i] = polled[i].revents != 0;
    if (polled.back().revents != 0) {
        char bytes[16];
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {}
    }
}

bool MakeNonBlocking(int socket)
{
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::optional<int> AcceptConnection(int listening)
{
    for (;;) {
        const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            SendAtOnce(accepted);
            return accepted;
        }
        if (errno != EINTR && errno != ECONNABORTED)
            return std::nullopt;
    }
}

std::optional<std::size_t> ReceiveAvailable(int socket, std::uint8_t* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::recv(socket, into, size, 0);
        if (got > 0)
            return std::size_t(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return std::nullopt;
    }
}

void CloseSocket(int socket) { ::close(socket); }

#endif

int BoundPort(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

}  // namespace platform

#pragma once
// Clients of a Modbus TCP server for the tests: libmodbus's own client, and a raw socket
// that sends bytes as they are (malformed ones too) and sees what comes back.

#include <QByteArray>

#include <modbus.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// libmodbus's client, on 127.0.0.1.
class TLibmodbusClient {
public:
    TLibmodbusClient(int port, int unit)
    {
        context_ = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(context_, unit);
        modbus_set_response_timeout(context_, 10, 0);  // a guard only
        connected_ = modbus_connect(context_) == 0;
    }
    ~TLibmodbusClient()
    {
        modbus_close(context_);
        modbus_free(context_);
    }
    TLibmodbusClient(const TLibmodbusClient&) = delete;
    TLibmodbusClient& operator=(const TLibmodbusClient&) = delete;

    bool Connected() const { return connected_; }
    // The registers read with function 04 (or 03), or none (errno then says why).
    std::optional<std::vector<std::uint16_t>> Read(int address, int count, bool holding = false)
    {
        std::vector<std::uint16_t> registers(static_cast<std::size_t>(count));
        const int got = holding ? modbus_read_registers(context_, address, count, registers.data())
                                : modbus_read_input_registers(context_, address, count, registers.data());
        if (got != count)
            return std::nullopt;
        return registers;
    }
    modbus_t* Context() { return context_; }

private:
    modbus_t* context_ = nullptr;
    bool connected_ = false;
};

// A plain TCP connection to 127.0.0.1.
class TRawConnection {
public:
    explicit TRawConnection(int port)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TRawConnection() { ::close(socket_); }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const QByteArray& bytes)
    {
        return ::send(socket_, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // The next `count` bytes, waiting at most `limit`; fewer when the peer closed.
    QByteArray Receive(std::size_t count, std::chrono::milliseconds limit)
    {
        QByteArray got;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::size_t(got.size()) < count && !closed_) {
            if (!WaitReadable(until))
                break;
            char bytes[512];
            const ssize_t n = ::recv(socket_, bytes, std::min(sizeof bytes, count - std::size_t(got.size())), 0);
            if (n <= 0)
                closed_ = true;
            else
                got.append(bytes, n);
        }
        return got;
    }
    // Whether the server closed the connection within `limit` (what it sent meanwhile dropped).
    bool ClosedByPeer(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!closed_ && WaitReadable(until)) {
            char bytes[512];
            if (::recv(socket_, bytes, sizeof bytes, 0) <= 0)
                closed_ = true;
        }
        return closed_;
    }

private:
    bool WaitReadable(std::chrono::steady_clock::time_point until)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd polled{socket_, POLLIN, 0};
        return ::poll(&polled, 1, int(left.count())) > 0;
    }

    int socket_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

// A Modbus TCP request: the header with `transaction`, the unit and the PDU.
inline QByteArray ModbusFrame(std::uint16_t transaction, std::uint8_t unit, const QByteArray& pdu)
{
    QByteArray frame;
    const auto length = std::uint16_t(pdu.size() + 1);
    frame.append(char(transaction >> 8)).append(char(transaction & 0xFF));
    frame.append('\0').append('\0');
    frame.append(char(length >> 8)).append(char(length & 0xFF));
    frame.append(char(unit));
    return frame + pdu;
}

// The PDU of a function with a 16-bit address and a 16-bit count or value.
inline QByteArray ModbusPdu(std::uint8_t function, std::uint16_t address, std::uint16_t count)
{
    QByteArray pdu;
    pdu.append(char(function));
    pdu.append(char(address >> 8)).append(char(address & 0xFF));
    pdu.append(char(count >> 8)).append(char(count & 0xFF));
    return pdu;
}

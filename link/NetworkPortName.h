#pragma once
// The name of a network serial server: "tcp://HOST:PORT" (raw TCP) or
// "rfc2217://HOST:PORT" (Telnet with COM port control).

#include <QString>

#include <chrono>
#include <optional>

namespace ds_link {

enum class TNetworkKind { RawTcp, Rfc2217 };
struct TNetworkPort {
    TNetworkKind kind;
    QString host;
    quint16 port;
};

inline const QString kTcpScheme = QStringLiteral("tcp://");
inline const QString kRfc2217Scheme = QStringLiteral("rfc2217://");

// How long opening a network port waits for the connection, and for the server's answer
// to the COM port option.
inline constexpr std::chrono::milliseconds kNetworkConnectLimit{2000};
inline constexpr std::chrono::milliseconds kNetworkNegotiationLimit{1000};
// How much later than on a local line an answer may come through a network server.
inline constexpr std::chrono::milliseconds kNetworkRoundTrip{300};

// Whether the name begins as a network port does ("tcp://", "rfc2217://").
bool IsNetworkPort(const QString& name);
// The parts of a network port's name; none unless it is one, with a host and a port
// 1..65535 and nothing else (an IPv6 host in brackets).
std::optional<TNetworkPort> ParseNetworkPort(const QString& name);

}  // namespace ds_link

/*
 * Recognises network port names by their case-sensitive scheme prefix, then has QUrl split and
 * check the rest.
 */
#include "link/NetworkPortName.h"

#include <QUrl>

namespace ds_link {

bool IsNetworkPort(const QString& name) { return name.startsWith(kTcpScheme) || name.startsWith(kRfc2217Scheme); }

std::optional<TNetworkPort> ParseNetworkPort(const QString& name)
{
    if (!IsNetworkPort(name))
        return std::nullopt;
    const QUrl url(name, QUrl::StrictMode);
    const int port = url.port();
    if (!url.isValid() || url.host().isEmpty() || port < 1 || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    const TNetworkKind kind = name.startsWith(kTcpScheme) ? TNetworkKind::RawTcp : TNetworkKind::Rfc2217;
    // The cast loses nothing: QUrl makes a port above 65535 invalid.
    return TNetworkPort{kind, url.host(), quint16(port)};
}

}  // namespace ds_link

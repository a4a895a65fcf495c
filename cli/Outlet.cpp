#include "cli/Outlet.h"

#include "cli/CliOptions.h"
#include "cli/ModbusOutlet.h"

#include <QUrl>

namespace cli {

const std::vector<TOutletKind>& OutletKinds()
{
    static const std::vector<TOutletKind> kinds = {ModbusOutletKind()};
    return kinds;
}

std::unique_ptr<TOutlet> MakeOutlet(const QString& url, const TOutletOptions& options)
{
    const QString scheme = QUrl(url).scheme();
    for (const TOutletKind& kind : OutletKinds())
        if (kind.schemes.contains(scheme))
            return kind.make(url, options);
    throw ECliError(kBadUsage, QStringLiteral("'%1' names no outlet the monitor has").arg(url));
}

}  // namespace cli

// The table of cli/Outlet.h: every kind of outlet the tool has. A unit of its own, so that
// each kind's unit may include Outlet.h without a circle.

#include "cli/CliError.h"
#include "cli/ModbusOutlet.h"
#include "cli/Outlet.h"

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

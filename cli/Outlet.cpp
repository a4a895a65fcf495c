/*
 * Picks the outlet for a URL by its scheme, which QUrl gives in lower case: the first kind listing
 * it makes the outlet, and without a match the error names every known scheme.
 */
#include "cli/Outlet.h"

#include "cli/CliError.h"

#include <QUrl>

namespace cli {

std::unique_ptr<TOutlet> MakeOutlet(const QString& url, const TOutletOptions& options)
{
    const QString scheme = QUrl(url).scheme();
    for (const TOutletKind& kind : OutletKinds())
        if (kind.schemes.contains(scheme))
            return kind.make(url, options);
    QStringList schemes;
    for (const TOutletKind& kind : OutletKinds())
        for (const QString& known : kind.schemes)
            schemes << known + QStringLiteral("://");
    Usage(QStringLiteral("'%1' is no outlet's address (%2)").arg(url, schemes.join(QStringLiteral(", "))));
}

}  // namespace cli

/*
 * Tests the URL's shape before its scheme, so an https URL without a host is refused.
 */
#include "web_address.h"

bool IsWebAddress(const QUrl &url, bool httpsOnly)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (!httpsOnly && scheme == QLatin1String("http"));
}

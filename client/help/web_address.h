/*
 * The check every link and download address of the help, about, privacy
 * and upgrade dialogs passes before it reaches the desktop opener.
 */
#ifndef WEB_ADDRESS_H
#define WEB_ADDRESS_H

#include <QUrl>

#include "nuvi_base.h"

// Whether url is an absolute web address with a host: scheme https, or http
// as well unless httpsOnly. Empty, relative, option-like ("-x"), file:,
// javascript: and every other scheme are not.
NUVI_API bool IsWebAddress(const QUrl &url, bool httpsOnly);

#endif /* WEB_ADDRESS_H */

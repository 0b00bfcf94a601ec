/*
 * The facade's event records, as the graphical program's notification
 * interface passes them on.
 */
#ifndef SHARE_EVENT_TYPES_H
#define SHARE_EVENT_TYPES_H

#include "share_app_types.h"

#endif /* SHARE_EVENT_TYPES_H */

/*
 * What the device-monitor task's files share: their trace and log forms.
 */
#ifndef AUDS_DEV_MONITOR_INTERNAL_H
#define AUDS_DEV_MONITOR_INTERNAL_H

#include "aud_log.h"

/* Trace and log macros that expand in place, so file and line are those of the calling site, not
   of this header. MONIT_NULL_TRACE only reports: the caller must still leave by itself. */
#define MONIT_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
#define MONIT_NULL_TRACE(function, name)                                                                              \
    MONIT_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", (function), (name))
#define MONIT_LOG(...) AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define MONIT_LOG_ERR(...) AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)

#endif /* AUDS_DEV_MONITOR_INTERNAL_H */

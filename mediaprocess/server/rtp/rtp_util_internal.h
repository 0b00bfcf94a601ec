/*
 * Shared by the RTP utility sources only: their log line. The lines go to
 * the log client's storm-suppressed record under the module name
 * "RtpUtility", so a repeated failure (no random number) cannot flood it.
 */
#ifndef RTP_UTIL_INTERNAL_H
#define RTP_UTIL_INTERNAL_H

#include "om_log_client.h"

#define RTP_UTIL_MODULE "RtpUtility"
#define RTP_UTIL_LOG_TYPE 3u
#define RTP_UTIL_LOG_ERR 1u
#define RTP_UTIL_LOG_INFO 3u

#define RTP_UTIL_LOG(level, fmt, ...)                                                                                  \
    NuviOmLogStormLogRecord((u8)(level), RTP_UTIL_LOG_TYPE, RTP_UTIL_MODULE, (u8)(sizeof(RTP_UTIL_MODULE) - 1),        \
                            __LINE__, fmt, ##__VA_ARGS__)

#endif /* RTP_UTIL_INTERNAL_H */

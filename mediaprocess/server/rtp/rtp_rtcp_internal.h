/*
 * Shared by the RTCP instance's sources: traces and the locked record.
 */
#ifndef RTP_RTCP_INTERNAL_H
#define RTP_RTCP_INTERNAL_H

#include "rtp_rtcp.h"

#define RTCP_TRACE_MODULE 2u
#define RTCP_LEVEL_ERROR 0u
#define RTCP_LEVEL_WARN 1u
#define RTCP_LEVEL_INFO 2u
#define RTCP_LEVEL_FUNC 3u

#define RTCP_TRACE_AT(func, level, fmt, ...)                                                                           \
    RtpDbgTrace(RTCP_TRACE_MODULE, (level), "[%s][%d] " fmt, (func), __LINE__, ##__VA_ARGS__)
#define RTCP_TRACE(level, fmt, ...) RTCP_TRACE_AT(__func__, level, fmt, ##__VA_ARGS__)

/* The record of a valid RTCP handle with its lock held in *lock, or none
 * (traced with func). */
RtcpInstance *RtcpLockInstance(u32 h, const char *func, OsMutex **lock);
/* The SSRC of an RTP instance, 0 for a refused handle. */
u32 RtcpRtpSsrc(u32 rtp);

#endif /* RTP_RTCP_INTERNAL_H */

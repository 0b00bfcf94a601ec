/*
 * The video link library's trace and log records. Traces go to the output
 * the engine registered for a channel (0, 1 or 2) when the link trace level
 * allows; records go to the main private video log under the source file's
 * name. Error records are also traced at any level above 0, info at 3 and
 * above.
 */
#ifndef NUVI_VIDEO_VLINK_TRACE_H
#define NUVI_VIDEO_VLINK_TRACE_H

#include "jvqv_trace.h"
#include "nuvi_base.h"

/* Trace channels of OS_VLink_Debug_TraceRegister. */
#define VLINK_TRACE_CHANNEL_SSH 0u
#define VLINK_TRACE_CHANNEL_LOG 1u
#define VLINK_TRACE_CHANNEL_DEBUG 2u
#define VLINK_TRACE_CHANNELS 3u
#define VLINK_TRACE_LEVEL_MAX 4u

/* 0 with levels 0 to 4, else -1 and the level stays. */
int OS_VLink_Debug_SetTraceLevel(u8 level);
/* 0 with type 0, 1 or 2 and a function, else -1. Types 0 and 1 take
 * void (*)(const char *, ...), type 2 void (*)(u32 level, const char *, ...). */
int OS_VLink_Debug_TraceRegister(u32 type, void *function);
u8 OsvVlinkTraceLevel(void);
void OSV_VLink_TracePrintf(u32 channel, u32 level, const char *format, const char *function, u32 line, ...)
    __attribute__((format(printf, 3, 6)));

#define VLINK_TRACE(level, ...) \
    OSV_VLink_TracePrintf(VLINK_TRACE_CHANNEL_SSH, (level), __VA_ARGS__)

/* An error record, traced when the link trace level is not 0. */
#define VLINK_ERR(fmt, ...)                                                                          \
    do {                                                                                             \
        JVQV_LOG(JVQV_LOG_ERROR, fmt, ##__VA_ARGS__);                                                \
        if (OsvVlinkTraceLevel() != 0) {                                                             \
            VLINK_TRACE(JVQV_TRACE_ERROR, fmt, __func__, (u32)__LINE__, ##__VA_ARGS__);              \
        }                                                                                            \
    } while (0)
#define VLINK_WARN(fmt, ...)                                                                         \
    do {                                                                                             \
        JVQV_LOG(JVQV_LOG_WARNING, fmt, ##__VA_ARGS__);                                              \
        if (OsvVlinkTraceLevel() >= JVQV_TRACE_WARNING) {                                            \
            VLINK_TRACE(JVQV_TRACE_WARNING, fmt, __func__, (u32)__LINE__, ##__VA_ARGS__);            \
        }                                                                                            \
    } while (0)
#define VLINK_INFO(fmt, ...)                                                                         \
    do {                                                                                             \
        JVQV_LOG(JVQV_LOG_INFO, fmt, ##__VA_ARGS__);                                                 \
        if (OsvVlinkTraceLevel() >= JVQV_TRACE_INFO) {                                               \
            VLINK_TRACE(JVQV_TRACE_INFO, fmt, __func__, (u32)__LINE__, ##__VA_ARGS__);               \
        }                                                                                            \
    } while (0)
/* A trace only, at info level. */
#define VLINK_INFO_TRACE(fmt, ...)                                                                   \
    do {                                                                                             \
        if (OsvVlinkTraceLevel() >= JVQV_TRACE_INFO) {                                               \
            VLINK_TRACE(JVQV_TRACE_INFO, fmt, __func__, (u32)__LINE__, ##__VA_ARGS__);               \
        }                                                                                            \
    } while (0)
#define VLINK_WARN_TRACE(fmt, ...)                                                                   \
    do {                                                                                             \
        if (OsvVlinkTraceLevel() >= JVQV_TRACE_WARNING) {                                            \
            VLINK_TRACE(JVQV_TRACE_WARNING, fmt, __func__, (u32)__LINE__, ##__VA_ARGS__);            \
        }                                                                                            \
    } while (0)

#endif /* NUVI_VIDEO_VLINK_TRACE_H */

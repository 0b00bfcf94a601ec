/*
 * The video OS layer's own debug log: a ring of 10,000 lines, written by
 * every configuration step and read back by the "osv" debug commands.
 */
#ifndef OS_VID_DEBUG_H
#define OS_VID_DEBUG_H

#include "nuvi_base.h"

#define OSV_LOG_NUM 10000u
#define OSV_LOG_FUNC_LEN 64u
#define OSV_LOG_TEXT_LEN 256u

typedef struct {
    u16 year;
    u8 month;
    u8 day;
    u8 hour;
    u8 minute;
    u8 second;
    u16 millisecond;
    u32 line;
    char function[OSV_LOG_FUNC_LEN];
    char text[OSV_LOG_TEXT_LEN];
} OsvLogRecord;

extern "C" {
NUVI_API void OSV_InitialLogRecord(void);
NUVI_API void OSV_DebugLog(const char *function, u32 line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
NUVI_API u32 OSV_GetLogCnt(void);
NUVI_API u32 OSV_IsLogFull(void);
NUVI_API u32 OSV_GetInitFlag(void);
NUVI_API const OsvLogRecord *OSV_GetVidLogPTR(void);
/* The newest count records (all when count is 0 or above the total), newest
 * first, copied under the ring's lock into out (OSV_LOG_NUM slots); the
 * number copied. total gets the number held. */
NUVI_API u32 OSV_CopyNewestLogs(u32 count, OsvLogRecord *out, u32 *total);

}

#define OSV_DEBUG_LOG(...) OSV_DebugLog(__func__, (u32)__LINE__, __VA_ARGS__)

#endif /* OS_VID_DEBUG_H */

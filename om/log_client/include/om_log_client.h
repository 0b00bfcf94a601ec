/*
 * Log client of the OM services: record functions that hand each record to
 * every registered log backend. Until a backend is registered every record is
 * dropped with a console line.
 */
#ifndef OM_LOG_CLIENT_H
#define OM_LOG_CLIENT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Levels of log records. */
#define NUVI_OM_LOG_LEVEL_CRITICAL 0
#define NUVI_OM_LOG_LEVEL_ERROR 1
#define NUVI_OM_LOG_LEVEL_WARNING 2
#define NUVI_OM_LOG_LEVEL_INFO 3
#define NUVI_OM_LOG_LEVEL_DEBUG 4

/* Record types; 256 and above are named-log ids. */
#define NUVI_OM_LOG_TYPE_OPERATION 0
#define NUVI_OM_LOG_TYPE_SYSTEM 1
#define NUVI_OM_LOG_TYPE_DEBUG 3

NUVI_API void NuviOmLogGeneralLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line,
                                        const char *format, ...) __attribute__((format(printf, 6, 7)));
NUVI_API void NuviOmLogStormLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line,
                                      const char *format, ...) __attribute__((format(printf, 6, 7)));
NUVI_API void NuviOmLogModuleLogRecord(u8 level, u16 logId, const char *file, u8 fileLength, u32 line,
                                       const char *format, ...) __attribute__((format(printf, 6, 7)));

NUVI_EXTERN_C_END

#endif /* OM_LOG_CLIENT_H */

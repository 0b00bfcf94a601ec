/* The projection client's log: one named log, "DataProjectionClient.log". */
#ifndef PC_LOG_H
#define PC_LOG_H

#include "nuvi_base.h"
#include "om_log_client.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_LOG_CRIT 0u
#define PC_LOG_ERR 1u
#define PC_LOG_WARN 2u
#define PC_LOG_INFO 3u
#define PC_LOG_DEBUG 4u

#define PC_LOG_MODULE_NAME "DpClient"
#define PC_LOG_FILE_NAME "DataProjectionClient.log"
#define PC_LOG_ENV_PATH "ENV_PONTIVAR_LOG_PATH_NAME"

/* 0, or 1 when the named log cannot be created. */
NUVI_API u32 ProjectionClientLogInit(void);
/* Levels above 4 are dropped; the text is cut at 1023 characters. */
NUVI_API void ProjectionClientLogPrint(u32 level, const char *sourceFile, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* 18 for a level above 4, else 0. */
NUVI_API u32 ProjectionClientSetLogParam(const NuviLogInfo *info);

/* The named-log request that the next log creation makes. */
NUVI_API const PlogNamedLogConfig *ProjectionClientGetLogConfig(void);

NUVI_EXTERN_C_END

#define PC_LOG(level, ...) ProjectionClientLogPrint((level), __FILE__, __LINE__, __VA_ARGS__)

#endif /* PC_LOG_H */

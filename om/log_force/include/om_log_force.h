/*
 * Forced log properties: one process-wide record (level and log directory)
 * that the application sets once before the services start. The log server
 * takes its log root from it, the log client its initial levels.
 */
#ifndef OM_LOG_FORCE_H
#define OM_LOG_FORCE_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_OM_LOG_FORCE_DIR_LEN 256u
#define NUVI_OM_LOG_FORCE_DEFAULT_LEVEL 4u

typedef struct {
    u32 logLevel;
    u32 reserved1;
    u32 reserved2;
    char logDir[NUVI_OM_LOG_FORCE_DIR_LEN];
} NuviOmLogForceProperties;
NUVI_STATIC_ASSERT(sizeof(NuviOmLogForceProperties) == 268, "NuviOmLogForceProperties is 268 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviOmLogForceProperties, logDir) == 12, "logDir at 12");

NUVI_API extern NuviOmLogForceProperties g_config;
NUVI_API extern u8 g_isInitConfig;

/* Sets the record once; 0, or 1 on any refusal (the library then stays unset). */
NUVI_API u32 NuviOmLogForceSetProperties(const NuviOmLogForceProperties *properties);
/* 0 with the record copied out, 1 while unset, 2 for a null pointer. */
NUVI_API u32 NuviOmLogForceGetProperties(NuviOmLogForceProperties *properties);

NUVI_EXTERN_C_END

#endif /* OM_LOG_FORCE_H */

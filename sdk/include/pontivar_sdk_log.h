/*
 * The facade's own log module "PontivarSdk" with the file "PontivarSdk.log",
 * written through the OM log client. One copy per process: it lives in
 * libpontivar_sdk_inner, the lowest library of the facade, and
 * libpontivar_wrapper links it, so every caller shares one module id.
 */
#ifndef PONTIVAR_SDK_LOG_H
#define PONTIVAR_SDK_LOG_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Levels the facade uses. */
#define PONTIVAR_SDK_LOG_ERROR 1u
#define PONTIVAR_SDK_LOG_INFO 3u
#define PONTIVAR_SDK_LOG_DEBUG 4u

#define PONTIVAR_SDK_LOG_MODULE_NAME "PontivarSdk"
#define PONTIVAR_SDK_LOG_FILE_NAME "PontivarSdk.log"
#define PONTIVAR_SDK_LOG_MAX_RECORD 512u
#define PONTIVAR_SDK_LOG_FILE_NUM 2u
#define PONTIVAR_SDK_LOG_FILE_SIZE 5242880u
/* Formatted text buffer, terminating zero included. */
#define PONTIVAR_SDK_LOG_TEXT_SIZE 1024u

/* Initialises the log client and creates the module log; failures are printed to stdout. */
NUVI_API void PontivarLogStart(void);
/* Writes one line; file is reduced to the part after its last '/'. */
NUVI_API void PontivarDebugPrintf(unsigned level, char *file, unsigned line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* Closes the log client. */
NUVI_API void PontivarLogStop(void);
/* Kept for callers of the interface; does nothing. */
NUVI_API void SetCurrentWorkDirectory(void);

/* Module id the log service assigned; 0 until PontivarLogStart succeeded. */
NUVI_API unsigned short PontivarLogModuleId(void);

NUVI_EXTERN_C_END

#define PONTIVAR_SDK_LOG(level, ...) PontivarDebugPrintf((level), (char *)__FILE__, __LINE__, __VA_ARGS__)

#endif /* PONTIVAR_SDK_LOG_H */

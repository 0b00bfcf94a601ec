/*
 * What both audio HAL libraries and the engine's HAL callbacks share: the
 * result codes and the shape of the log callback the engine registers.
 */
#ifndef AUD_HAL_COMMON_H
#define AUD_HAL_COMMON_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Results of the HAL entry points and of the engine's HAL callbacks. */
#define AUD_HAL_OK 0xF100u            /* success */
#define AUD_HAL_ERR_NO_HANDLER 0xF101u /* the command's slot has no handler, or disabled */
#define AUD_HAL_ERR_NOTHING 0xF102u   /* nothing to process */
#define AUD_HAL_ERR_NULL 0xF103u      /* a required pointer is null */
#define AUD_HAL_ERR_BAD_CMD 0xF104u   /* command in no slot, or a value out of range */
#define AUD_HAL_ERR_FAILED 0xF105u    /* the operation failed */
#define AUD_HAL_ERR_NO_DATA 0xF106u   /* no data */

/* Log callback of the engine: (level, source file, line, format, arguments). */
typedef void (*AudHalLogFunc)(u32 level, const char *file, u32 line, const char *format, ...);

/* Debug output of the engine: (request word a, request word b, text, length). */
typedef u32 (*AudHalDebugSendFunc)(u32 requestA, u32 requestB, const char *text, u32 length);

/* A callback the library registers but never calls. */
typedef void (*AudHalUnusedFunc)(void);

NUVI_EXTERN_C_END

#endif /* AUD_HAL_COMMON_H */

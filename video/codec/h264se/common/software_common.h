/*
 * The memory and log callbacks that both plug-ins hand to the codec
 * libraries: monitored allocations of the OS layer and log lines mapped onto
 * the log client and the video trace. Exported by their plain names.
 */
#ifndef SOFTWARE_COMMON_H
#define SOFTWARE_COMMON_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

NUVI_API void *SoftwareMalloc(i32 size);
NUVI_API i32 SoftwareFree(void *address);
NUVI_API void *SoftwareCodecMalloc(u32 channel, u32 size);
NUVI_API i32 SoftwareCodecFree(u32 channel, void *address);
NUVI_API void SoftwareCodecLog(u32 channel, u32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
NUVI_API void SoftwareH265CodecLog(u32 channel, u32 level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

NUVI_EXTERN_C_END

/* The libraries' callback types take a void free and a signed level. */
void SoftwareCodecFreeFxn(u32 channel, void *address);
void SoftwareCodecLogFxn(u32 channel, i32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void SoftwareH265CodecLogFxn(u32 channel, i32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));

#endif /* SOFTWARE_COMMON_H */

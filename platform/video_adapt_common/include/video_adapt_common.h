/*
 * Platform tests of the video adaptation library: which processor and
 * operating-system variant the program runs on.
 */
#ifndef VIDEO_ADAPT_COMMON_H
#define VIDEO_ADAPT_COMMON_H

#include <stdbool.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

NUVI_API bool IsTargetCpu(const char *cpu);
NUVI_API bool IsTargetOs(const char *os);
NUVI_API bool IsTalpoUOS(void);
NUVI_API bool IsTalpoKOS(void);

NUVI_EXTERN_C_END

#endif /* VIDEO_ADAPT_COMMON_H */

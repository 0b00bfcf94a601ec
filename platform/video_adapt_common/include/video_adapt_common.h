/*
 * The video adaptation library: platform tests, the handles of the codec
 * libraries (each opened once, by absolute path from the install's library
 * folder), per-stream counters and the video link's time stamp. The graphic
 * buffer class is in osv_graphic_buffer.h.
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

/* The screen path's picture rate: the processors that pace the screen
 * capture by the asked rate keep it; every other one takes a picture each
 * 50 ms, so a higher asked rate gets 20. A rate of 0 stays 0. */
#define NUVI_SCREEN_FIXED_FPS 20u
NUVI_API bool ScreenCapturePaced(void);
NUVI_API u32 ScreenCaptureFps(u32 asked);

/* File names of the codec libraries, in the library folder. */
#define NUVI_H264_SW_ENC_LIB "libJVQ_Video_H264E.so"
#define NUVI_H264_SW_DEC_LIB "libJVQ_Video_H264D.so"
#define NUVI_H265_SW_DEC_LIB "libIQZ265D.so"

/* The library handle, or null when it does not open (the reason is logged once). */
NUVI_API void *GetH264SwEncHandle(void);
NUVI_API void *GetH264SwDecHandle(void);
NUVI_API void *GetH265SwDecHandle(void);

/* Per-stream input and output counters. */
typedef void (*StreamQiPrintFn)(const char *name, u32 id, u64 in, u64 out);
NUVI_API void *StreamQiCreate(StreamQiPrintFn print, u32 id, const char *name, u32 type);
NUVI_API void StreamQiIn(void *qi);
NUVI_API void StreamQiOut(void *qi);
/* Prints through the record's print function, then frees it; 0, or -1 for null. */
NUVI_API i32 StreamQiDelete(void *qi);
/* 0 and the counts, or -1 for null arguments. */
NUVI_API i32 StreamQiGet(const void *qi, u64 *in, u64 *out);
/* The default print function: one trace line. */
NUVI_API void StreamQiPrint(const char *name, u32 id, u64 in, u64 out);

/* Monotonic time stamps in nanoseconds, microseconds and milliseconds. */
NUVI_API u64 OsVLinkGetTimestampNs(void);
NUVI_API u64 OsVLinkGetTimestampUs(void);
NUVI_API u64 OsVLinkGetTimestampMs(void);

NUVI_EXTERN_C_END

#endif /* VIDEO_ADAPT_COMMON_H */

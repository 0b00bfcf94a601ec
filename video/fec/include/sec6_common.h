/*
 * Small functions shared by the Sec6 sender and receiver and the EC codec:
 * the Sec6 trace, the EC trace level, big-endian byte helpers, the circular
 * sequence difference and inspection of H.264/H.265 RTP packets. Both ends
 * of a Sec6 link compute the same values with these.
 */
#ifndef SEC6_COMMON_H
#define SEC6_COMMON_H

#include "nuvi_base.h"
#include "jvqv_trace.h"

NUVI_EXTERN_C_BEGIN

typedef void (*Sec6TraceFn)(const char *format, ...);

/* SEI payload types of Sec6 check packets. */
#define SEC6_H264_CHECK_SEI_PT 175u
#define SEC6_H265_CHECK_SEI_PT 176u

NUVI_API int SEC6_GetDebugLevel(void);
/* A level of 5 or more is stored as 1; returns the stored level. */
NUVI_API int SEC6_SetDebugLevel(int level);
NUVI_API Sec6TraceFn SEC6_GetTrace(void);
/* 1 for null (nothing stored), else 0. */
NUVI_API u32 SEC6_SetTrace(Sec6TraceFn fn);

NUVI_API void AssignUWord32ToBuffer(u8 *buf, u32 value);
NUVI_API void AssignUWord16ToBuffer(u16 *buf, u16 value);
NUVI_API u32 BufferToUWord32(const u8 *buf);
NUVI_API i32 GetSec6DifSN(u16 a, u16 b);

/* Header length without CSRCs (12, or with the extension 16 + 4 x its
 * length); 0 when the packet is null or too short for the extension header. */
NUVI_API u32 SEC6_GetRtpHeadLen(const u8 *rtp, u32 len);
NUVI_API u32 SEC6_GetH264NalType(const u8 *rtp, u32 len);
NUVI_API u32 SEC6_GetH265NalType(const u8 *rtp, u32 len);
NUVI_API u32 SEC6_GetH264SeiPt(const u8 *rtp, u32 len);
NUVI_API u32 SEC6_GetH265SeiPt(const u8 *rtp, u32 len);
/* 1 for an IDR slice or a parameter set, else 0; a null packet gives 1. The
 * length bounds every read: a packet too short for its NAL header gives 0. */
NUVI_API u32 Sec6Judge264IdrFrame(const u8 *rtp, u32 len, u32 csrcBytes, u32 chanNo);
NUVI_API u32 Sec6Judge265IdrFrame(const u8 *rtp, u32 len, u32 csrcBytes, u32 chanNo);

/* One Sec6 trace line: prefix, message, "\r\n" through the installed
 * function when the level allows (always for an unconditional error). */
NUVI_API void SEC6_TraceLine(int minLevel, const char *prefix, const char *func, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

NUVI_EXTERN_C_END

#define SEC6_PREFIX_ERROR "[%s] Error: <SEC6><%s><%u>: "
#define SEC6_PREFIX_WARNING "[%s] Warning: <SEC6><%s><%u>: "
#define SEC6_PREFIX_INFO "[%s] Info: <SEC6><%s><%u>: "
#define SEC6_PREFIX_DEBUG "[%s] Debug: <SEC6><%s><%u>: "
/* minLevel 0 prints whenever a trace function is installed. */
#define SEC6_ERROR_ALWAYS(...) SEC6_TraceLine(0, SEC6_PREFIX_ERROR, __func__, (u32)__LINE__, __VA_ARGS__)
#define SEC6_ERROR(...) SEC6_TraceLine(1, SEC6_PREFIX_ERROR, __func__, (u32)__LINE__, __VA_ARGS__)
#define SEC6_WARNING(...) SEC6_TraceLine(2, SEC6_PREFIX_WARNING, __func__, (u32)__LINE__, __VA_ARGS__)
#define SEC6_INFO(...) SEC6_TraceLine(3, SEC6_PREFIX_INFO, __func__, (u32)__LINE__, __VA_ARGS__)
#define SEC6_DEBUG(...) SEC6_TraceLine(4, SEC6_PREFIX_DEBUG, __func__, (u32)__LINE__, __VA_ARGS__)

#endif

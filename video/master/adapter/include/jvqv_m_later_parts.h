/*
 * Seams of the codec control adapter to work that lands later: main
 * control's decoder branch. Every call is recorded
 * (name and arguments); it answers the result a test set for its name, and
 * 1 (failure) until then, so no caller takes unfinished work for done.
 * Removed, with jvqv_m_later_parts.cpp, as those parts land.
 */
#ifndef JVQV_M_LATER_PARTS_H
#define JVQV_M_LATER_PARTS_H

#include "jvqv_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct {
    char name[48];
    u64 arg[4];
} JvqvLaterCall;

/* The result the named call answers from now on. */
NUVI_API void JvqvLaterSetResult(const char *name, u32 result);
/* The result the named call answers for one first argument only (a per-stream failure). */
NUVI_API void JvqvLaterSetResultFor(const char *name, u64 arg0, u32 result);
/* Forgets every recorded call and every result. */
NUVI_API void JvqvLaterReset(void);
/* Recorded calls of that name, oldest first, copied into out (at most max); the number recorded. */
NUVI_API u32 JvqvLaterCalls(const char *name, JvqvLaterCall *out, u32 max);

/* Main control's encoder frame rate (jvqv_mc_enc_rate.cpp). */
NUVI_API u32 JVQV_McModifyFrameRate(u32 encStmNo, u32 frameRate, u32 isConfig);
/* seam: JVQV_GetZirAuxTransCounts (the zir-auxiliary transport counters: frames from the queue, sent to the
 * encoder; both 0 until that transport keeps them) */
NUVI_API void JVQV_GetZirAuxTransCounts(u64 *fromQueue, u64 *toEncOk);
/* seam: JVQV_GetSecSmallLostEnableAddr (null until main control keeps the flag's word) */
NUVI_API u32 *JVQV_GetSecSmallLostEnableAddr(void);
/* Main control: bit rate x (100 - percentage) / 100; a percentage above 80 leaves the bit rate (jvqv_mc_enc_rate.cpp). */
NUVI_API u32 JVQV_GetEncBRByReduceRate(u32 bitRate, u32 percentage);

NUVI_EXTERN_C_END

#endif /* JVQV_M_LATER_PARTS_H */

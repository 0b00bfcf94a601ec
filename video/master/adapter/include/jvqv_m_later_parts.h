/*
 * What the codec control adapter reads of work no part does yet: the
 * zir-auxiliary transport's counters and main control's small-loss FEC
 * flag. Each answers "nothing there" and records nothing.
 */
#ifndef JVQV_M_LATER_PARTS_H
#define JVQV_M_LATER_PARTS_H

#include "jvqv_base.h"

NUVI_EXTERN_C_BEGIN

/* Main control's encoder frame rate (jvqv_mc_enc_rate.cpp). */
NUVI_API u32 JVQV_McModifyFrameRate(u32 encStmNo, u32 frameRate, u32 isConfig);
/* The zir-auxiliary transport counters: frames from the queue, sent to the
 * encoder; both 0 until that transport keeps them. */
NUVI_API void JVQV_GetZirAuxTransCounts(u64 *fromQueue, u64 *toEncOk);
/* Null until main control keeps the flag's word. */
NUVI_API u32 *JVQV_GetSecSmallLostEnableAddr(void);
/* Main control: bit rate x (100 - percentage) / 100; a percentage above 80 leaves the bit rate (jvqv_mc_enc_rate.cpp). */
NUVI_API u32 JVQV_GetEncBRByReduceRate(u32 bitRate, u32 percentage);

NUVI_EXTERN_C_END

#endif /* JVQV_M_LATER_PARTS_H */

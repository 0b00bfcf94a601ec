/*
 * Loss levels and FEC switching of the send channels (jvqv_secctrl_lost.cpp).
 */
#ifndef JVQV_SECCTRL_LOST_H
#define JVQV_SECCTRL_LOST_H

#include "jvqv_secctrl_enc.h"
#include "jvqv_secctrl_internal.h"
#include "vid_ec.h"

NUVI_EXTERN_C_BEGIN

/* Thresholds of the SEC 3 level: rate and lost-in-a-row bounds (low, high, super). */
typedef struct {
    u32 udwRate;
    u32 udwLowRate;
    u32 udwHighRate;
    u32 udwSuperRate;
    u32 udwCount;
    u32 udwLowCount;
    u32 udwHighCount;
    u32 udwSuperCount;
} JvqvSecLostThreshold;
NUVI_STATIC_ASSERT(sizeof(JvqvSecLostThreshold) == 8 * 4, "eight words");

/* Results 0 or 1; the level functions give 0..7, 8 on error. */
NUVI_API u32 JVQVStmSecSetLostRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost, tagEcEncStatus *s);
NUVI_API u32 JVQVStmSecGetCurLostLevel(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost);
NUVI_API u32 JVQVStmSecGetCurLostLevelWithLoss(JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecLostThreshold *w);
NUVI_API u32 JvqvStmSec6GetLostLevel(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost);
/* 1: change to *chosen now; 0: keep the level. */
NUVI_API u32 JVQVStmJudgeChangeLostLevel(JVQV_STMPROC_SEND_CHN_S *chn, u32 *chosen, u32 pre, u32 cur, u32 q);
/* Counts one evaluation at level (8 clears all counts). */
NUVI_API void JVQVStmSecAddLevelRateCnt(JVQV_STMPROC_SEND_CHN_S *chn, u32 level);
NUVI_API u32 JVQVStmSecCloseSecByLstRate(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncStatus *s);
NUVI_API void JVQVStmSecCloseSecPreproccess(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmIsSecClosed(u32 openFlag, u32 encSwitch, u32 level);

NUVI_EXTERN_C_END

#endif /* JVQV_SECCTRL_LOST_H */

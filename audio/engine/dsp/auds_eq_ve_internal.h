/*
 * The EQ handle of auds_eq_ve.cpp, seen by its tests.
 */
#ifndef AUDS_EQ_VE_INTERNAL_H
#define AUDS_EQ_VE_INTERNAL_H

#include "auds_eq_ve.h"
#include "eq.h"

#define AUD_EQ_BLOCK_SAMPLES 480u   /* one kernel block, 10 ms */
#define AUD_EQ_BUF_SAMPLES 1536u    /* input and output buffer each */

/* One allocation per EQ, zeroed at creation. */
struct AudEqHandle {
    EqState eqState;
    u64 initResult;                       /* the kernel's init token */
    i16 baseGain[EQ_BAND_NUM];
    u32 inCount;                          /* samples waiting in inBuf */
    u32 outCount;                         /* samples waiting in outBuf */
    i16 inBuf[AUD_EQ_BUF_SAMPLES];
    i16 outBuf[AUD_EQ_BUF_SAMPLES];
};

#endif /* AUDS_EQ_VE_INTERNAL_H */

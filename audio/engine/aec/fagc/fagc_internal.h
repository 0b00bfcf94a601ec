/*
 * What the fast AGC's files share: the channel state, the fixed-point
 * helpers and the per-block steps.
 */
#ifndef FAGC_INTERNAL_H
#define FAGC_INTERNAL_H

#include "fagc.h"

NUVI_EXTERN_C_BEGIN

#define FAGC_BLOCK_SAMPLES 480u /* 10 ms at 48 kHz */
#define FAGC_BAND_SAMPLES 160u  /* one band of a block */
#define FAGC_FIFO_SAMPLES 768u
#define FAGC_TABLE_LEN 32u
#define FAGC_GENERATOR_LEN 128u
#define FAGC_SPLIT_STATE_BYTES 192u
#define FAGC_SUBBLOCKS 10u    /* 1 ms sub-blocks of a block */
#define FAGC_SUBBLOCK_LOW 16u /* low-band samples of a sub-block */

typedef struct FagcVad {
    i32 downState[8];
    i16 hpState;
    i16 counter;
    i16 logRatio;
    i16 meanLongTerm;
    i32 varianceLongTerm;
    i16 stdLongTerm;
    i16 meanShortTerm;
    i32 varianceShortTerm;
    i16 stdShortTerm;
} FagcVad;

struct FagcChannel {
    i32 slowLevel;
    i32 fastLevel;
    i32 gain; /* Q16 */
    i32 gainTable[FAGC_TABLE_LEN];
    i16 gateState;
    FagcVad vad;
    i16 targetLevel;
    i16 tableGain;
    u8 limiterEnable;
    i16 inCount;
    i16 outCount;
    u8 silence;
    u8 crossFadePending;
    i16 inFifo[FAGC_FIFO_SAMPLES];
    i16 outFifo[FAGC_FIFO_SAMPLES];
    float splitIn[FAGC_BLOCK_SAMPLES];
    float splitOut[FAGC_BLOCK_SAMPLES];
    i16 bands[FAGC_BLOCK_SAMPLES];
    alignas(8) u8 splitState[FAGC_SPLIT_STATE_BYTES];
};

extern const u16 g_fagcGenerator[FAGC_GENERATOR_LEN];

/* fagc_math.cpp */
i32 FAGCDivW32W16(i32 a, i16 b);
i16 FAGCDivW32W16ResW16(i32 a, i16 b);
/* 0 for x <= 0. */
i32 FAGCSqrt(i32 x);
i32 FAGCSqrtLocal(i32 a);
void FAGCDownsampleBy2(const i16 *in, u32 len, i16 *out, i32 state[8]);
void FAGCCalcTable(i32 table[FAGC_TABLE_LEN], i16 target, i16 tableGain, u8 limiter);

/* fagc.cpp */
void FAGCInitProc(struct FagcChannel *chn, i16 target, i16 compress, u8 limiter);
/* The detector on 160 low-band samples; the new log ratio. */
i16 ProcessVad(FagcVad *vad, const i16 *low, u8 *silence);
/* The gain of one block from its low band, applied to the 480 samples. */
void CalcAndApplyGain(struct FagcChannel *chn, i16 *low, i16 *block);
void FAGCProcGain(struct FagcChannel *chn, const i16 *in, i16 *out);

NUVI_EXTERN_C_END

#endif /* FAGC_INTERNAL_H */

/*
 * The time-domain tools of the jitter buffer: WSOLA time-scale
 * modification of one 20-ms step (JVQ_JbWsola_Process), its best-match
 * search, cross-fade and energy VAD, and the time-domain concealment TPLC,
 * a small FIFO of recent audio that one jitter-buffer instance keeps.
 */
#ifndef JVQ_TPLC_H
#define JVQ_TPLC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define TPLC_MODE_GOOD 1
#define TPLC_MODE_ERASED 3
#define JVQ_TPLC_VERSION_TEXT "JVQ TPLC version 1.0.0"
/* The sample area and the cross-fade area hold what the highest accepted
 * rate (48000 Hz) needs: 32.5 ms of history, the 35-ms depth and the
 * growth of one step, and a 5-ms fade. */
#define TPLC_SAMPLE_AREA 5403
#define TPLC_FADE_AREA 240

typedef struct {
    u16 usPitch;
    i16 sGain;            /* Q15 */
    u32 ulSynSteps;       /* synthesis steps in the current loss burst */
    i16 asFade[TPLC_FADE_AREA];
    u8 ucEraseCnt;
    i16 CurrentBufLen;
    i16 BufDep;
    i16 *psWrite;         /* end of the buffered audio */
    i16 *psRead;          /* start of the buffered audio */
    i32 lRate;
    u16 usVadState;
    i16 asSamples[TPLC_SAMPLE_AREA];
} TplcState;

/* 0; -1 null input or output; -2 input not 40 ms; -3 shift; -4 the search
 * does not fit; -5 rate. */
NUVI_API i32 JVQ_JbWsola_Process(const i16 *input, i16 *output, i16 inputLen, u16 *outputLen, i16 shift, i32 rate,
                                 u16 *vadState);
/* The lag 0..range at which the template fits candidates best. */
NUVI_API i16 TPLC_FindBestMatch(const i16 *tmpl, const i16 *candidates, i16 length, i16 range, i32 *bestCorr);
NUVI_API void TPLC_CrossFade(const i16 *fadeIn, const i16 *fadeOut, i16 *output, i16 length);
/* 1 speech, 0 silence. */
u16 AUD_VAD(const i16 *samples, u32 count, u16 *state);
/* 0; -1 null; -6 rate outside 8000..48000. */
NUVI_API i32 TPLC_Initial(TplcState *state, i32 rate);
/* 0; -1 null; -2 good frame not 10 or 20 ms; -3 mode; -4 smooth flag. */
NUVI_API i32 TPLC_process(TplcState *state, const i16 *input, i16 *output, i16 frameLen, i16 *outputLen, i32 mode,
                          u16 smooth);
/* 0; -5 above 35 ms. */
NUVI_API i32 TPLC_DepthSet(TplcState *state, i16 depth);
NUVI_API i32 TPLC_DepthRead(const TplcState *state, u16 *depth);
NUVI_API i32 TPLC_BufLenRead(const TplcState *state, u16 *length);
i32 JVQ_TPLC_GetVersion(char *buffer);

NUVI_EXTERN_C_END

#endif /* JVQ_TPLC_H */

/*
 * The frequency splitter: one FIR filter divides a frame of 16-bit audio
 * into a low band (the filter output) and the complementary high band (the
 * input delayed by half the filter length, minus the low band). The
 * playback task registers the engine's memory and trace functions once and
 * creates one splitter per path; the filter's delay line and the delay
 * buffer carry history across frames. One task uses a splitter at a time.
 */
#ifndef ACM_FREQSPLIT_H
#define ACM_FREQSPLIT_H

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* Results. */
#define FREQ_SPLIT_OK 0u
#define FREQ_SPLIT_ERR_PARAM 0xff000000u     /* bad parameter */
#define FREQ_SPLIT_ERR_FRAME_LEN 0xff000001u /* bad frame length or write offset */
#define FREQ_SPLIT_ERR_REG 0xff000002u       /* trace or registration refused */

/* The frame lengths a split takes, and the longest. */
#define FREQ_SPLIT_FRAME_LEN_8MS 384u
#define FREQ_SPLIT_FRAME_LEN_10MS 480u
#define FREQ_SPLIT_MAX_FRAME_LEN 480u
/* The largest delay (half the taps) a split takes. */
#define FREQ_SPLIT_MAX_WRITE_OFFSET 600u

/* The FIR filter: y[n] = sum over j < N/2 of A[j] x[n-j] + B[j] x[n-C-j],
 * C = N - N/2, over one delay line mirrored so the window never wraps. */
typedef struct {
    float *pfDelayLine;   /* 2N + 1 samples */
    u32 ulDelayIndex;     /* 1..N, starts at N */
    u32 ulReserved;
    const float *pfCoefA; /* N/2 coefficients, the caller's */
    const float *pfCoefB; /* N/2 coefficients, the caller's */
    const float *pfIn;    /* this call's frame */
    float *pfOut;
    u32 ulTaps;           /* N */
    u32 ulHalfTapsLess1;  /* N/2 - 1 */
    u32 ulQuarterTaps;    /* N/4 */
    u32 ulFrameLen;       /* this call's length */
} FIR_FILTER_S;

typedef struct {
    const float *pfCoefA;
    const float *pfCoefB;
    u32 ulMaxFrameLen;
} FREQ_SPLIT_PARAM_S;

typedef struct {
    FIR_FILTER_S *pstFirFilter;
    u8 aucReserved[24];
    float *pswDelayBufe;   /* the delayed input: N + maximum frame length samples */
    u32 ulWriteOffset;     /* N/2 */
    u32 ulMaxFrameLen;
} FREQ_SPLIT_STATE_S;

/* Registers the memory and trace functions, each required; only once.
 * FREQ_SPLIT_ERR_REG when refused. */
NUVI_API u32 FreqSplitRegMemFunc(AcmMallocFn mallocCallback, AcmFreeFn freeCallback, AcmTraceFn debugCallback);
/* Switches trace level 0..2 on (non-zero) or off; FREQ_SPLIT_ERR_REG above 2. */
NUVI_API u32 FreqSplitSetDebugCmd(u32 type, u32 on);
/* A filter of N (at least 1) taps over the caller's coefficient halves,
 * which must outlive it; null on failure. */
NUVI_API FIR_FILTER_S *CreateFIRFilter(const float *coefA, const float *coefB, u32 N);
NUVI_API u32 DeleteFIRFilter(FIR_FILTER_S *filter);
/* Filters length samples of in into out (both length long). */
u32 FIRFilter(FIR_FILTER_S *filter, const float *in, float *out, u32 length);
/* A splitter of N taps; null on failure, nothing left allocated. */
NUVI_API FREQ_SPLIT_STATE_S *FreqSplitCreate(const FREQ_SPLIT_PARAM_S *parameters, u32 N);
NUVI_API u32 DeleteFreqSplit(FREQ_SPLIT_STATE_S *state);
/* Splits one frame of 384 or 480 samples (at most the splitter's maximum)
 * into low and high; each buffer holds length samples. */
NUVI_API u32 FreqSplitApply(FREQ_SPLIT_STATE_S *state, const i16 *in, i16 *low, i16 *high, u32 length);

/* Through the registered functions; null, or nothing, without them. */
NUVI_API void *Split_Malloc(u32 length);
NUVI_API void Split_Free(void *pointer);
/* One trace line "[level][file:line]<ACM_SPLIT>text" when the level is on. */
NUVI_API void AcmSplitTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* ACM_FREQSPLIT_H */

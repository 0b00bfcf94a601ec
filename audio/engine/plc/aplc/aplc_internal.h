/*
 * The APLC instance and the time-domain core that every mode shares.
 */
#ifndef APLC_INTERNAL_H
#define APLC_INTERNAL_H

#include "aplc.h"

#define APLC_DEC_LEN 280
#define APLC_CORR_LEN 51

typedef struct {
    u16 uwMaxPitch;
    u16 uwMinPitch;
    u16 uwPrevRange;
    u16 uwCurrRange;
    u16 uwSamplesPerMs;
    u16 uwDecim;
} APLC_EPP;

typedef struct {
    u16 uwGain;
    u16 auwDec[3];
    u16 auwEnd[3];
} APLC_MUTING;

struct AplcObj;
typedef u32 (*APLC_APPLY_FN)(struct AplcObj *obj, u32 flag, const void *input, u16 inputLen, i16 *output,
                             u16 *outputLen);

typedef struct {
    const void *implementationId;
    APLC_APPLY_FN apply;
    APLC_G722_SYNTH_FN g722Synth;
    APLC_G722_LOST_FN g722Lost;
} APLC_IAPLC;

typedef struct AplcObj {
    const APLC_IAPLC *fxns;
    u32 udwRate;          /* core rate */
    u16 uwFrameLen;       /* core frame */
    u16 uwSubFrames;
    u16 uwCallSamples;
    u16 uwOutDelay;
    u32 emMode;
    u32 emAllocMode;
    i16 swPitch;
    i16 swCurrPitch;
    u32 udwClass;
    i16 swPhase;
    u16 uwLostCount;
    i16 *pHist;
    u32 udwHistLen;
    i16 *pDec;            /* APLC_DEC_LEN */
    i16 *pPitchBuf;       /* maximum pitch */
    i64 *pCorr;           /* APLC_CORR_LEN */
    const APLC_EPP *pEpp;
    APLC_MUTING stMute;
    i16 *pSynth;
    u32 udwSynthLen;
    i16 *pFrame;
    u32 udwFrameBufLen;
    u32 udwPrevGood;
    u32 udwFrameHist;
    const void *pCodecTable;
    void *pTransform;
    void *apvG722[3];     /* decoder state, band synthesis, lost-frame update */
    i16 *pHbHist;
    u32 udwHbHistLen;
    i16 *pHbPitchBuf;
    i16 *pHbSynth;
    i16 swHbPhase;
    u16 uwHbLostCount;
    APLC_MUTING stHbMute;
    i16 swDcPrevIn;
    i16 swDcPrevOut;
    u32 udwValidTag;
    u32 udwApplyCount;
    void *pWork;
    void *pTransformWork;
} AplcObj;

/* The layout of one mode's buffers in the working memory (in samples, the
 * correlation array apart). */
typedef struct {
    u32 hist;
    u32 pitch;
    u32 synth;
    u32 frame;
    u32 hbHist;           /* G.722 upper band */
    u32 bytes;
} APLC_LAYOUT;

u32 APlc_Layout(u32 mode, u16 frameLen, u32 rate, APLC_LAYOUT *layout, u32 *transformBytes);
const APLC_EPP *APlc_EppRow(u32 rate);

/* Core tools, on explicit buffers so every mode can use them. */
void APlc_DoCrossFading(const i16 *fadeOut, const i16 *fadeIn, i16 *out, u32 n);
void APlc_SynLostSig(const i16 *pitchBuf, i16 pitch, i16 *phase, i16 *out, u32 n);
void APlc_ResetMuting(APLC_MUTING *mute, u32 signalClass, u16 decim);
void APlc_MutingSignal(APLC_MUTING *mute, i16 *samples, u32 n, u32 position);
i16 APlc_DoEstiPrevPitch(const i16 *histEnd, i16 *dec, i64 *corr, const APLC_EPP *epp);
i16 APlc_DoEstiCurrPitch(const i16 *frame, u32 frameLen, i16 pitch, const APLC_EPP *epp);
u32 APlc_GetSignalClass(const i16 *dec, i16 pitch, u16 decim);
/* The shift d within +-range whose b[d..d + n) best matches a[0..n): the
 * highest correlation over the root of b's window energy, the first on ties. */
i32 APlc_BestShift(const i16 *a, const i16 *b, u32 n, i32 range);

/* One band's buffers: history, pitch buffer, synthesis area (3F + 2 ms),
 * phase and fade. */
typedef struct {
    i16 *hist;
    u32 histLen;
    i16 *pitchBuf;
    i16 *synth;
    i16 *phase;
    APLC_MUTING *mute;
} APLC_BAND;

void APlc_BandAppend(const APLC_BAND *band, u32 n, const i16 *samples);
/* The start of a loss: smooth the last period's end into the one before and
 * take it as the pitch buffer. */
void APlc_BandStartLoss(const APLC_BAND *band, i16 pitch);
/* f concealed samples into band->synth, faded from position on. */
void APlc_BandConceal(const APLC_BAND *band, i16 pitch, u32 f, u32 position);
/* The first good frame after a loss (fb, f samples): blend the concealment
 * into it and make the last concealed frame of the history lead into it.
 * With estimate the current pitch is found from fb, else *currPitch used. */
void APlc_BandRecover(const APLC_BAND *band, i16 *fb, u32 f, i16 pitch, u32 signalClass, i16 *currPitch,
                      bool estimate, u32 position, const APLC_EPP *epp);
/* The core's own band through one call of the PCM steps, the frame or the
 * concealment appended to its history (nothing handed out). */
void APlc_CoreBandStep(AplcObj *obj, u32 flag, const i16 *input);

u32 APlc_QZ_apply_pcm(AplcObj *obj, u32 flag, const void *input, u16 inputLen, i16 *output, u16 *outputLen);
u32 APlc_QZ_apply_g722(AplcObj *obj, u32 flag, const i16 *lowBand, const i16 *highBand, u16 frame, i16 *output,
                       u16 *outputLen);
/* The transform-codec modes (2 to 5). Transform memory: a queue of
 * APLC_TX_QUEUE_FRAMES x N 32-bit values, then (modes 2 and 5) the built-in
 * half sine window of N values. */
#define APLC_TX_QUEUE_FRAMES 8u
u32 APlc_QZ_apply_imdct(AplcObj *obj, u32 flag, const void *input, u16 inputLen, i16 *output, u16 *outputLen);
/* x / 16384, rounded away from zero, saturated to 16 bits. */
i16 APLC_DownPrecision32Bit2Bit16(i32 x);
/* n output samples from n + d input samples: the ends kept, linear
 * interpolation between. */
void APLC_Resample(const i16 *in, i16 *out, u16 n, i16 d);
/* The first half of a sine window of 2N samples in Q15. */
void APlc_BuildSineWindow(i16 *w, u32 n);

/* The upper band's DC removal, in place, carrying its state. */
void APlc_RemoveDC_G722_HB(AplcObj *obj, i16 *x, u32 n);

#endif /* APLC_INTERNAL_H */

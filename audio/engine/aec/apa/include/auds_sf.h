/*
 * The frequency-shift and echo test: the commands of the control messages
 * and the per-frame hooks of the capture-frame handler over its record
 * (auds_sf_data.h); the test's detection runs on the thread "sfthread".
 */
#ifndef AUDS_SF_H
#define AUDS_SF_H

#include "auds_sf_data.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* 0, or -1 after "create fsShif fail[%d]", "create sem fail" or
 * "create thread fail". */
i32 InitSfData(void);
/* Ends "sfthread" (it runs the detection once more, which stops) and waits
 * for it; the shifters go, and a recording buffer is freed. */
void DeInifSfData(void);
void StartSf(void);
void StopSf(const char *reason);
void SetSfEnable(u32 enable, u32 publish);
void SetSfDiffFreq(i32 milliHz);
void SetSfRefLoss(void);
/* 1 when the 3A channel processes the frame as usual, 0 while a test owns it. */
u32 SfProcess(float *frame, u32 micTracks, u32 refTracks);
u32 SfDealOutData(const i16 *out, u32 samples, u32 tracks);
const char *GetSFTypeName(u32 state);
u32 GetSnrPercent(float *a, float *b, float *c);

NUVI_EXTERN_C_END

#endif /* AUDS_SF_H */

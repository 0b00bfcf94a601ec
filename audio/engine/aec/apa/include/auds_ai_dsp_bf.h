/*
 * Capture beamforming on a DSP through the XPU task: the entry points the
 * capture initialisation registers (init gives the handle, null when no
 * semaphore can be made) and one frame's request, drive and wait. Runs on
 * the capture task; the DSP work runs on AUDXPU.
 */
#ifndef AUDS_AI_DSP_BF_H
#define AUDS_AI_DSP_BF_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

void *BfDspInit(void);
void BfDspDel(void *handle);
/* 0 when the request is posted to Q_XPU_DSP_IN_DATA, else 1. */
u32 BfDspProc(void *handle, void *request, void *output);

/* 1 without posting when the beam switch (beamOn) is off; else the post's result. */
u32 AudAIPostDspBfRequest(u32 beamOn);
void AudAIDriveXpu(void);
/* A failed request (nonzero) clears the beams without waiting. */
void AudAIWaitDspBfResult(u32 requestResult);
/* One frame on the DSP with the beam switch's state; the caller runs the
 * post-processing after it. */
void AudAIProBeamformDsp(u32 beamOn);
/* 1 when the DSP supports beamforming and the XPU task runs on this cpu. */
u32 AudAIBfDspPathReady(void);
/* Times each wait into the record's 100 time records (debug switch). */
void AudAISetBfDspTimeRecord(u32 on);
u32 AudAIGetBfDspRequests(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AI_DSP_BF_H */

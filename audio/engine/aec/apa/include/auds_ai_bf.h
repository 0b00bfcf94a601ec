/*
 * The capture task's side of beamforming: the kernel's set-up at the
 * capture initialisation, the per-frame beams (CPU kernel or the
 * alternative beamforming library), their 16-bit copies, gains, enables
 * and meters, the beams' place in the 3A input frame, and the MIC1
 * high-pass meter; the auxiliary APA of the SHARE input. Runs on the
 * capture task.
 */
#ifndef AUDS_AI_BF_H
#define AUDS_AI_BF_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_BF_ALG_ALT_LIB 100u
#define AUD_BF_ALT_DELAY_BLOCKS 4u

/* 0, the configuration's error, or 1 when the kernel cannot be set up. */
u32 AudInitBeamForm(void);
void AudAIProBeamform(void);
/* Beam outputs into slots 0..B-1 and references into 19..19+B-1 of a 3A
 * input frame (60 slots of 384 i32). */
void AudAIFillBeamForm(i32 *slots);
void AudSetBeamSwitch(u32 v);
u32 AudGetBeamSwitch(void);
void AudSetBeamNeedRefData(u32 v);
u32 AudGetBeamNeedRefData(void);
void AudSetSendBeamOutToAo(u32 v);
u32 AudGetSendBeamOutToAo(void);
void AudAIProBeamformCpu(void);
void AudBFProcess(u32 micCount, u32 beamCount);
void AudAiBfPostProcess(void);
/* y_new = x * 0.9983 + y * 0.9967, output y_new - y (16-bit, truncated);
 * state: y, then the previous y. */
void AudMicIIRFilter(float *state, const i16 *input, i16 *output, u32 count);
void AudMicVolumeCalc(void);

/* Auxiliary APA over the SHARE input: its configuration at the capture
 * initialisation, and one frame (aux enable and auxapaenable both set). */
#define AUD_AI_AUX_CARRY 3072u
#define AUD_AI_AUX_MODE 14u
void AudAIAuxApaInit(void);
void AudAIProAuxApa(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AI_BF_H */

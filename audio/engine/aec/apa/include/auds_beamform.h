/*
 * Beamforming of the capture task's microphones through the DSA kernel:
 * the kernel's set-up from the engine's "beamform" configuration, one 8 ms
 * block of beams and references, and the per-beam gain, enable and meter of
 * the capture record. Runs on the capture task.
 */
#ifndef AUDS_BEAMFORM_H
#define AUDS_BEAMFORM_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_BF_MAX_MICS 24u
#define AUD_BF_MAX_BEAMS 6u
#define AUD_BF_SAMPLES 384u
#define AUD_BF_MODE_NO_DSA 100u
#define AUD_BF_TIME_RECORDS 100u

typedef void *(*AudBfDspInitFn)(void);
typedef void (*AudBfDspDelFn)(void *handle);
typedef u32 (*AudBfDspProcFn)(void *handle, void *request, void *output);

typedef struct AudBeamformInfo {
    u32 frameCnt;
    u32 dsaEnable;
    void *dsaHandle;
    void *dsaMem;
    float in[AUD_BF_MAX_MICS][AUD_BF_SAMPLES];
    float beamOut[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    float refOut[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    u32 micNum;
    u32 beamNum;
    u32 mode;
    u32 qmfReq;
    u32 qmfApplied;
    u32 fenceSwitch;
    u32 initialised;
    u32 enable[2];
    AudBfDspInitFn dspInit;
    AudBfDspDelFn dspDel;
    AudBfDspProcFn dspProc;
    void *dspHandle;
    u32 dspSupport;
    u32 timeRecord[AUD_BF_TIME_RECORDS];
} AudBeamformInfo;

extern AudBeamformInfo g_beamformInfo;

/* 0, or 1 when the kernel cannot be set up; mode 100 needs no kernel. */
u32 AudBeamformInit(void *handle, u32 useDsp);
/* 0, or 1 with a null entry. */
u32 AudBfRegDspCallback(AudBfDspInitFn init, AudBfDspDelFn del, AudBfDspProcFn proc);
/* One block: 384 samples only (else 0xef001, outputs untouched); 0xef001
 * for a missing channel pointer, 0xef003 for a kernel failure. */
u32 AudProDsaBeamform(i32 *const micIn[], i32 *const beamOut[], i32 *const refOut[], u32 samples);
/* The capture record's beam outputs: the inputs' digital gain, zero for a
 * disabled input, the level meters. */
void AudsBeamOutGainInput(void);
void AudsBeamEnableInput(void);
void AudBeamformVolumeCalc(void);

NUVI_EXTERN_C_END

#endif /* AUDS_BEAMFORM_H */

/*
 * Algorithm families this build does not carry: the playback watermark,
 * the beamformer's DSA, sound localisation, the voice-quality (MOS)
 * estimator and the voice fence's acoustic baffle. Each keeps its
 * interface so that the calling tasks build and run unchanged; no function
 * reads its arguments, and each returns its fixed result: the create, init
 * and check calls report failure (AUD_ABSENT_FAIL), the watermark and MOS
 * calls report success and write nothing.
 */
#ifndef AUD_ABSENT_ALGO_H
#define AUD_ABSENT_ALGO_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_ABSENT_FAIL 0xFFFFFFFFu
#define AUD_ABSENT_SDLOCN_CTRL_FAIL 0xEF000000u
#define AUD_ABSENT_SDLOCN_VERSION "NULL"

/* ---- watermark of the playback path ---- */
/* One playback frame: the left and right planes of samples each. */
void AudAoWaterMarkProcess(i16 *left, i16 *right, u32 samples);
u32 AudAoResolveWaterMarkInfo(void);
u32 AudInitWaterMark(void);
void AudWaterMarkDel(void);
void AudSetWaterMarkDelta(void);
void AudSetWaterMarkXZ(void);
void AudSetWaterMarkTpl(void);
void AudSetWaterMarkA(void);

/* ---- DSA of the beamformer ---- */
#define ZORIZA_DSA_VERSION_LEN 220
typedef struct ZorizaDsaVersion {
    u8 bytes[ZORIZA_DSA_VERSION_LEN];
} ZorizaDsaVersion;
NUVI_STATIC_ASSERT(sizeof(ZorizaDsaVersion) == 220, "the DSA version record is 220 bytes");

u32 ZORIZA_DSA_Create(void *params);
u32 ZORIZA_DSA_Check(void *handle);
u32 ZORIZA_DSA_Size(void *params);
ZorizaDsaVersion ZORIZA_DSA_Version(void); /* all zero */
u32 ZORIZA_DSA_Init(void);
u32 ZORIZA_DSA_Process(void *handle, void *in, void *out, u32 length, u32 flags);
u32 ZORIZA_DSA_SwitchMode(void *handle, u32 mode, u32 beam, u32 flags);
u32 ZORIZA_DSA_SwitchQMF(void *handle);
u32 ZORIZA_DSA_SetParams(void *handle, void *params);
u32 ZORIZA_DSA_GetParams(void *handle, void *params);
u32 ZORIZA_DSA_SetFenceSwitch(void *handle, u32 on);
u32 ZORIZA_DSA_Delete(void *handle);
u32 ZORIZA_DSA_GetVersion(void *version);

/* ---- sound localisation ---- */
typedef u32 (*SdlocnXpuCallBack)(u32 kind, void *in, void *out, u32 length, i64 extra);
u32 ZORIZA_Sd_Locn_Check(void *params);
u32 ZORIZA_Sd_Locn_Size(void);
/* *version = "NULL" when version is non-null; 0. */
u32 ZORIZA_Sd_Locn_Version(const char **version);
u32 ZORIZA_Sd_Locn_Init_API(void *params);
u32 ZORIZA_Sd_locn_Process_API(void);
u32 ZORIZA_Sd_Locn_Control(void *params);
u32 ZORIZA_Sd_Locn_SetNewDelayTable(void *table);
u32 ZORIZA_Sd_Locn_SetParams(void *handle, void *params);
u32 ZORIZA_Sd_Locn_GetParams(void *handle, void *params);
u32 ZORIZA_Sd_Locn_ControlDspStatus(void *status);
u32 SdlocnRegXpuCallBack(SdlocnXpuCallBack callback);
u32 ZORIZA_Sd_locn_Process_API_16MS(void);
u32 ZORIZA_Sd_Locn_SetNewDelayTableEx(void *table);

/* ---- voice-quality (MOS) estimator ---- */
u32 MosInit(const char *fftModel, const char *sigModel, const char *bakModel, void **model);
void MosDel(void *model);
u32 MosCalculateSig(void *model, float *score);
u32 MosCalculateBak(void *model, float *score);
u32 MosCalculateFFT(void *model, const float *samples, u32 count);

/* ---- acoustic baffle of the voice fence ---- */
/* in: len float samples; out: three bands; state: the caller's filter state. */
void AbThreeBandAnalysisCC(const float *in, float *out, float *state, u32 len);
/* bands: three bands of len / 3 floats; out: len float samples. */
void AB_ThreeBandSynthesis(const float *bands, float *out, u32 len);
u32 InitResource(void);
u32 AccousticBaffleInitResTwoCall(void **handle);
u32 AbDestroyResource(void);
u32 AbDestroy(void);
/* The fence's block step: the band and fourth-block inputs, output F (1536
 * i16), A, a 6144-byte work area, a flag, B, C and the grade. */
u32 AbProcessAbResTwoCall(void *handle, const float *bands, const float *fourth, i16 *outF, i16 *outA, void *work,
                          u32 flag, i16 *outB, i16 *outC, u32 grade);
u32 AbSetModelPath(void);

NUVI_EXTERN_C_END

#endif /* AUD_ABSENT_ALGO_H */

/*
 * Stand-in for the engine parts that are not built yet: the device tasks
 * and ultrasound, the codec path, the processing tasks, the FMQ and XPU
 * tasks and the board support of the device monitor library. Each task
 * entry waits for AUDCTRL, sets its
 * initialised and loop flags and runs its message loop; each handler
 * traces "not built" for every message it takes. The functions the control
 * tasks call answer as a part that has nothing to offer: nothing found,
 * nothing done, a failure code. The voice-activity detector does a plain
 * form of its work; the voice-quality model does nothing in this system
 * and says so. This file goes as each part lands.
 */
#ifndef AUD_STANDIN_H
#define AUD_STANDIN_H

#include "aud_codec_seam.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- task entries and handlers of the engine's task table ---- */
#define AUD_STANDIN_TASK(prefix)                                                                                      \
    void *prefix##TaskEntry(void *arg);                                                                               \
    u32 prefix##MsgHandler(TagMsgBlock *block);
AUD_STANDIN_TASK(AudAI)
AUD_STANDIN_TASK(AudAO)
AUD_STANDIN_TASK(AudDec)
AUD_STANDIN_TASK(AudAM)
AUD_STANDIN_TASK(AudSwh)
AUD_STANDIN_TASK(AudSdlocn)
AUD_STANDIN_TASK(AudMonitor)
AUD_STANDIN_TASK(AudUltraSound)
#undef AUD_STANDIN_TASK
/* The echo-cancellation task's row names its entry and handler so. */
void *AudApaTaskEntry(void *arg);
u32 AudAPAMsgHandler(TagMsgBlock *block);

/* ---- device tasks ---- */
/* The Android upstream input port of auxiliary stream port 0 to 7; 97 above. */
u32 AudGetAndroidPortFromStreamPort(u32 auxPort);
/* 0xEF002: there is no capture task to switch. */
u32 AudAndroidOutSwitchAuxToRemote(u32 androidPort, u32 on);
/* The node-queue id of capture input 0 to 96; AUD_STANDIN_NO_QUEUE (362, no
 * queue) for every index. */
#define AUD_STANDIN_NO_QUEUE 362u
u32 AudsGetAIInputQueId(u32 index);
/* Traces "not built". */
void AudMic_HandleAudmCmdMsg(const AudioMsg *msg);
/* The playback task's prompt-tone playing flag; the stand-in reports nothing. */
void AudAoSetCompoundPlayStatus(u32 playing);
/* The microphone-array task: there are no arrays. The key-control status
 * stays 1 (array inputs on), a key and an enable change only trace "not
 * built". Weak: the task's own definitions take their place, and a test
 * may give its own. */
u32 AudMicGetMaKeyCtrlStatus(void);
void AudMicHandleKey(u32 micId, u32 keyEvent);
void AudMicSetMicEnable(u32 micId, u32 enable);
/* The capture HAL's command entry (AIAdaptCMDControl) as the capture task
 * binds it; 0xF100 is success. */
typedef u32 (*AudAiHalCmdFn)(u32 command, void *argument);
/* What the master reads of the capture task's record. */
typedef struct {
    u32 micMute;
    u32 micArrLink;
    AudAiHalCmdFn halCmd; /* null while no HAL command entry is bound */
} AudAiProInfo;
/* The stand-in's record: all zero, no command entry bound. Weak, as the
 * microphone-array calls above. */
AudAiProInfo *AudAIGetAIProInfoPtr(void);

/* The calls of the codec path and the resampler: aud_codec_seam.h. */

/* ---- sound localisation ---- */
/* The last angle the localisation task reported; 0 while the task is not
 * built. Read and written with __atomic builtins. */
extern u16 g_sdlocnAngle;

/* ---- processing ---- */
/* Answers the synchronous request without data; 1. */
u32 AudAMGetAudioCapRsp(TagMsgBlock *request);
void AudSaveFirParams(void);

/* The voice-activity detector for 256-sample frames at 16 kHz. The stand-in
 * measures the frame's level: probability rms / (rms + 300), so a frame
 * louder than 700 rms counts as speech. VadInit: 0 with *handle set, else
 * non-zero with *handle null. VadInterface: 0 with *probability in [0, 1],
 * non-zero for a null pointer or a frame size other than VAD_FRAME_LEN. */
#define VAD_FRAME_LEN 256u
u32 VadInit(void **handle);
u32 VadInterface(const i16 *samples, u32 frameSize, void *vad, float *probability);

/* The voice-quality model: every step does nothing and returns 0; MosInit
 * gives a null model, the scores are left as the caller set them. */
u32 MosInit(const char *fftModel, const char *sigModel, const char *bakModel, void **model);
u32 MosCalculateFFT(void *model, const float *samples, u32 count);
u32 MosCalculateSig(void *model, float *score);
u32 MosCalculateBak(void *model, float *score);
void MosDel(void *model);

/* ---- playback task: the outputs of the output matrix (0 to 77) ---- */
/* One fetch of an output's next period: {buffer, bytes per channel,
 * sample-rate index, bytes per sample}. */
struct AudAoDataReq {
    void *buffer;
    u32 bytes;
    u32 rateIndex;
    u32 bytesPerSample;
};
#define AUD_AO_GET_OK 0xF100u
#define AUD_AO_GET_NO_DATA 0xF106u
/* There is no playback task: no output has data (AUD_AO_GET_NO_DATA). */
u32 AudAoGetQueData(u32 outputEquip, struct AudAoDataReq *request, u32 itemParam);
/* Nothing to reset or mark: each traces "not built". */
void AudResetAoDevSrcInfo(u32 output);
u32 AudSetOutputUsed(u32 output, u32 used);
u32 AudSetOutputEnable(u32 output, u32 enable);
/* ---- board support of the device monitor library ---- */
/* Whether the board has a side USB-C audio port: 0, none here. */
u32 AudioBspCheckSideTypecSupport(void);

NUVI_EXTERN_C_END

#endif /* AUD_STANDIN_H */

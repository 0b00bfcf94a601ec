/*
 * Stand-in for the engine parts that are not built yet: the device tasks
 * and ultrasound, the codec path, the processing tasks, the device tables
 * and the FMQ and XPU tasks. Each task entry waits for AUDCTRL, sets its
 * initialised and loop flags and runs its message loop; each handler
 * traces "not built" for every message it takes. The functions the control
 * tasks call answer as a part that has nothing to offer: nothing found,
 * nothing done, a failure code. The sample-rate converter and the
 * voice-activity detector do a plain form of their work; the voice-quality
 * model does nothing in this system and says so. This file goes as each
 * part lands.
 */
#ifndef AUD_STANDIN_H
#define AUD_STANDIN_H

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
AUD_STANDIN_TASK(AudXpu)
AUD_STANDIN_TASK(AudMonitor)
AUD_STANDIN_TASK(AudFmqDown)
AUD_STANDIN_TASK(AudFmqUp)
AUD_STANDIN_TASK(AudFmqSubmix)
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

/* The switch and site calls of the codec path: aud_codec_seam.h. */

/* ---- codec path: the sample-rate converter ----
 * The stand-in converts only down by a whole ratio (48 kHz to 16 kHz: 3),
 * averaging each group of input samples; its state lives in the caller's
 * working memory, so SRC_Delete frees nothing. */
#define SRC_WORK_MEM_SIZE 7544u
#define SRC_OK 0u
#define SRC_ERR_PARAM 1u   /* null pointer, record or working memory too small */
#define SRC_ERR_RATE 2u    /* rate index or channel count not supported */
#define SRC_ERR_OUTPUT 3u  /* the output buffer cannot take the block */
/* Rate indices: 0 8000, 1 16000, 2 22050, 3 32000, 4 44100, 5 48000, 6 96000, 7 192000 Hz. */
#define SRC_RATE_INDEX_16K 1u
#define SRC_RATE_INDEX_48K 5u
/* The converter's function table; opaque to its callers. */
typedef struct SrcFxns SrcFxns;
extern const SrcFxns g_SrcFxns;
typedef struct {
    u32 size;         /* sizeof(SrcCreateParam) */
    void *workMem;    /* working memory of workMemSize bytes, 8-byte aligned, kept by the caller */
    u32 workMemSize;  /* at least SRC_WORK_MEM_SIZE */
    u32 channels;     /* 1 */
    u32 inRateIndex;
    u32 outRateIndex;
} SrcCreateParam;
typedef struct {
    const i16 *samples;
    u32 count;
    u32 rateIndex; /* must be the converter's input rate */
} SrcInput;
typedef struct {
    i16 *samples;
    u32 capacity; /* samples the buffer holds */
    u32 count;    /* set by SRC_Process */
} SrcOutput;
/* The converter in param's working memory; null with *status set on failure. */
void *SRC_Create(const SrcFxns *fxns, const SrcCreateParam *param, u32 *status);
/* SRC_OK, or SRC_ERR_PARAM for a null handle. */
u32 SRC_Delete(void *handle);
/* Converts one block; SRC_OK with out->count set, else an SRC_ERR code and
 * out->count 0. */
u32 SRC_Process(void *handle, const SrcInput *in, SrcOutput *out);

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
/* ---- device tables ---- */
/* The input capability record of a port (u32 kind, u32 port id, ...); null. */
const void *AudioGetInCapacityByInPort(u32 inPort);
/* The plug state of an output port; nothing to update. */
void AudioUpdateOutPortPlug(u32 port, u32 plugged);

NUVI_EXTERN_C_END

#endif /* AUD_STANDIN_H */

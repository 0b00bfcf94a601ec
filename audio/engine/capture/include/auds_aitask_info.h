/*
 * The capture task AUDAI (task 4): the HAL-in frames of every input become
 * 384-sample 48 kHz work frames in the input's capture queue; once per
 * MSG_AI_WRITE the task takes one work frame of every live input, applies
 * gains and mute, meters every channel and posts the frames to their
 * consumers (playback matrix, capture mixer, 3A, localisation, ultrasound).
 *
 * The task owns the record g_stAIProInfo, the input map g_aiInputMapInfo and
 * the channel index table m_audInputDevToIndex (auds_aitask_state.h, where
 * the tasks that read them without the task find them).
 */
#ifndef AUDS_AITASK_H
#define AUDS_AITASK_H

#include "aud_hal_ai.h"
#include "aud_msg.h"
#include "auds_aitask_state.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* The HAL frame, argument of AIAdaptPutFrame: AudAiPutFrameInfo of
 * aud_hal_ai.h, its planes AUD_AI_HAL_PLANE_STRIDE samples apart. */

/* ---- the task (rows of the engine's task table) ---- */
NUVI_API void *AudAITaskEntry(void *arg);
/* 0, the parse error, or 1 for a null message. */
NUVI_API u32 AudAIMsgHandler(TagMsgBlock *block);
/* The control-message table's dispatch (the control messages' file). */
NUVI_API u32 AudAIProCtrlTaskMsg(AudioMsg *msg);

/* ---- HAL-in callbacks ---- */
/* AUD_AI_HAL_OK accepted; _FAIL capture switch off; _NULL null; _RANGE
 * parameters out of range or the post failed; _FAILED a copy or the
 * resampling failed. */
NUVI_API u32 AIAdaptPutFrame(const AudAiPutFrameInfo *frame);
/* Sends MSG_AI_WRITE to the capture task; 0. */
NUVI_API u32 AIAdaptDriveAI(void);
/* Type 0 capture, 1 to-mix, 2 to-playback switch; 1 for an id above 96. */
NUVI_API u32 AIAdaptAIMapConctrl(u32 inputId, u32 type, i32 value);
NUVI_API void AudsHalAILog(u32 level, const char *file, u32 line, const char *format, ...);
NUVI_API void AudProcInputPortChangesEvent(u32 inputId, u32 event, u32 insert);
NUVI_API void AudInputPortNotifyEvent(u32 inputId, u32 kind, u32 value);
NUVI_API void AudNotifyUsbMicInsert(u32 inputId, u32 insert);
NUVI_API void AudSetUsbMicCardId(u32 inputId, u32 cardId);
NUVI_API void AudClearInputPortQueNode(u32 queue);

/* ---- the work format ---- */
NUVI_API u32 AudAIGetWorkSampleNum(void);
NUVI_API u32 AudAIGetWorkSampleRate(void);
NUVI_API u32 AudAIGetWorkFramelen(void);
NUVI_API void AudAIInitMicSendQue(i32 value);

/* ---- frame path ---- */
/* 0, 0xEF000 null data or ids, 0xEF001 queue above 361 or more than 3
 * channels, 0xEF008 no node or the post failed. */
NUVI_API u32 AudAISendData(u32 dstQueue, const i16 *data, u32 chnNum, const u32 *inputIds, u32 samples);
/* 0, AUD_AI_ERR_PARAM, _NO_NODE, _COPY, _POST. */
NUVI_API u32 AudAIPostDataToQue(const i16 *data, u32 queue, u32 chnNum, u32 sampleRate, u32 bytesPerSample);
NUVI_API u32 AudAIProAIData(void);
NUVI_API u32 AudAIInit(void);
NUVI_API u32 AudAIInitHalAdapt(void);
NUVI_API void AudAICaptureAIData(void);
NUVI_API void AudCapAIBeamform(void);
/* Beamforming at initialisation, per frame, and the beams into the 3A
 * input frame (slots 0..5 and 19..24); no-ops unless the 3A family's
 * beamforming is linked. */
u32 AudInitBeamForm(void);
void AudAIProBeamform(void);
void AudAIFillBeamForm(i32 *slots);
/* The auxiliary APA's configuration and its frame step; no-ops likewise. */
void AudAIAuxApaInit(void);
void AudAIProAuxApa(void);
NUVI_API void AudCapBeamForm(void);
NUVI_API u32 AudAoProMatrixOutData(void);

/* ---- gains, meters, level report ---- */
NUVI_API void AudAIProInputGainAndEnable(void);
NUVI_API void AudAIInputVolume(void);
NUVI_API void AudSetInPortGain(u32 channelIndex, i32 dB);
NUVI_API i32 AudGetMaxMicDisplayVal(void);
NUVI_API i32 AudGetMaxMicDbuVal(void);
NUVI_API u32 AudAiReportSysDevInfo(void);
NUVI_API void AudsWriteOutPortVolInfo(void);

/* ---- capture jitter buffers, codec-CPU exchange ---- */
NUVI_API i32 AudAiAcmInitAjb(AudAiAjbInfo *ajbInfo);
NUVI_API void AudAiDelAjb(AudAiAjbInfo *ajbInfo);
NUVI_API i32 AudAiReInit(AudAiAjbInfo *ajbInfo);
NUVI_API void AudAiAjbProDataIn(AudAiAjbInfo *ajbInfo, const void *data, u32 length);
NUVI_API void AudAiAjbProDataOut(AudAiAjbInfo *ajbInfo, void *out, u32 length);
NUVI_API u32 AudAiGetAjbDecodeCnt(const AudAiAjbInfo *ajbInfo);
NUVI_API void AudAiProcQueToAjb(u32 queue, AudAiAjbInfo *ajbInfo);
NUVI_API void AudAiDataFromQueToAjb(void);
NUVI_API void AudAiClearAjbInfo(void);
NUVI_API void AudRemoveInputAjb(u32 queue);
NUVI_API void AudAIGetSoftInData(void);
NUVI_API void AudSendDataToCodec3ACpu(void);
NUVI_API void AudAIDel(void);
/* The MSG_SEND_TOCODECCPU_AI_DATA handler. */
NUVI_API u32 AudAIRcvDataMsg(AudioMsg *msg);
#define AUD_AI_CODEC_FRAME_SIZE 1544u
#define AUD_AI_CODEC_FRAME_MARK 0xA1A2A3A4u

/* ---- the capture road's rest (auds_aitask_rest.cpp) ---- */
/* The HAL-in's AiAdaptSetCapRest. */
typedef u32 (*AudAiSetCapRestFn)(u32 rest);
/* The encoding sites in use (the encode task's count). */
typedef u32 (*AudAiEncSitesInUseFn)(void);
void AudAiSetEncSitesInUseQuery(AudAiEncSitesInUseFn fn);
/* Told 1 before the capture streams pause and 0 after they run again. */
typedef void (*AudAiRestNoteFn)(u32 resting);
void AudAiSetRestNote(AudAiRestNoteFn note);
/* Starts a resting capture road again (any thread; nothing when it runs):
 * called by whoever starts something that takes the capture. */
void AudAiWakeCapture(void);
/* Non-zero while the capture road rests. */
u32 AudAiCaptureResting(void);

/* What the capture task reads of the auto-mixer and the 3A task for the
 * auto-mic meter: the mixer's output level and dBu, and whether the 3A
 * processing works. The entry hands them over before the tasks start; for
 * none handed over, or a null member, the capture reads the level 0,
 * -61 dBu and the 3A as not working. */
typedef struct {
    u32 (*mixOutVol)(void);
    i32 (*mixOutDbu)(void);
    u32 (*apaWorkStatus)(void);
} AudAiNeighbours;
void AudAiSetNeighbours(const AudAiNeighbours *neighbours);

NUVI_EXTERN_C_END

#endif /* AUDS_AITASK_H */

/*
 * The engine's audio capability record, kept by the auto-mixer: eleven
 * switches of the voice features this terminal offers and which of them are
 * on. The configured record is built once from the engine XML; the current
 * one starts as its copy and changes through MSG_SET_AUDIO_CAP and the
 * fence-limit update of the 3A task. Written on AUDAM and AUDMAEC, read by
 * the master control: every slot is read and written with __atomic builtins.
 */
#ifndef AUD_AUDIO_CAP_H
#define AUD_AUDIO_CAP_H

#include "aud_msg_head.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define AUD_CAP_SLOTS 11u
#define AUD_CAP_SDLOCN 0u
#define AUD_CAP_FENCE 1u
#define AUD_CAP_AI_RES 6u
#define AUD_CAP_AI_DENOISE 7u
#define AUD_CAP_AI_DEREVERB 8u
#define AUD_CAP_WATERMARK 9u
#define AUD_CAP_MCSE 10u

typedef struct AudAudioCap {
    u32 slot[AUD_CAP_SLOTS];
} AudAudioCap;
NUVI_STATIC_ASSERT(sizeof(AudAudioCap) == 44, "the audio capability record is 44 bytes");

/* Builds the configured record and copies it into the current one. */
void AudAMInitAudioCap(void);
/* The current record. */
AudAudioCap *AudAMGetAudioCap(void);
/* The configured record. */
const AudAudioCap *AudAMGetCfgAudioCap(void);
/* MSG_SET_AUDIO_CAP: sdwParam1 slot, sdwParam2 on or off. */
void AudAMSetAudioCap(const AudioMsg *msg);
/* MSG_AUDIO_CAP with the 44 bytes of record to the master control; 0, or
 * the send's error (0xEF000 for a null record). */
u32 AudAudioCapReport(const AudAudioCap *record);
/* Slot 1 of the current record set to the fence capability limit, then
 * the record reported. */
u32 AudAudioCapReportCurrent(void);
/* Answers the master control's synchronous request with the 44 bytes;
 * the response's result, or 1. */
u32 AudAMGetAudioCapRsp(struct TagMsgBlock *osMsg);
/* The Android task's fence queries (MSG_GET_FENCE_VAD, MSG_GET_FENCE_CAP);
 * each answers synchronously with 4 bytes. */
void AudAMProAndroidMsg(struct TagMsgBlock *osMsg);
u32 AudAMAndGetFencdVad(struct TagMsgBlock *osMsg);
u32 AudAMAndGetFencdCap(struct TagMsgBlock *osMsg);

NUVI_EXTERN_C_END

#endif /* AUD_AUDIO_CAP_H */

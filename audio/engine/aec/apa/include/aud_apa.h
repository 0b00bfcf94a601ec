/*
 * The echo-cancellation task AUDMAEC (task 7): its entry, handler and
 * control table. Its APA information record, written by the task and read
 * without a lock by the other audio tasks, is in aud_apa_data.h.
 */
#ifndef AUD_APA_H
#define AUD_APA_H

#include "aud_apa_data.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define AUD_APA_SAMPLE_NUM 384u
#define AUD_APA_USB_MIC_FIRST 24u
#define AUD_APA_RESTART_FRAMES 8u
#define AUD_APA_CTRL_ROWS 57u
#define AUD_APA_EQ_BANDS 8u

#define NOISE_NORMAL 0u
#define NOISE_HIGHER 1u
#define WORK_MODE_BUTT 3u
#define AUDIO_E_MIC_TYPE_ARRAY 0u
#define AUDIO_E_MIC_TYPE_XLR 1u

/* The three header words of the last accepted message. */
typedef struct AudApaNewestMsg {
    u32 taskAndId; /* source task in the high half, message id in the low */
    u64 param1;
    u64 param2;
} AudApaNewestMsg;

extern AudApaNewestMsg g_stNewestAPAMsg;

u32 AudApaGetWorkMode(void);
/* The echo canceller's enable word, AECEnable. */
u32 AudApaGetAecEnable(void);
u32 AudApaGetWorkSampleRate(void);
/* Always 384, also after the frame length changed (callers rely on it);
 * the frame handler uses the record's samples per frame. */
u32 AudAPAGetWorkSampleNum(void);

void *AudApaTaskEntry(void *arg);
u32 AudAPAMsgHandler(struct TagMsgBlock *block);
u32 AudApaInit(void);
u32 AudApaActiveChn(void *channel, u32 active);
void AudApaUpdateParam(void);
void AudApaResetMaec(AudioMsg *msg);
u32 AudApaClearEchoBuffer(AudioMsg *msg);
void AudMotorRunCallback(u32 a, u32 b, const u32 *event);
u32 AudApaXpuProc(u32 kind, void *input, void *output, u32 length, i64 extra);
void AudAPADriveXpu(void);

/* ---- control messages ---- */
typedef void (*AudApaMsgFn)(AudioMsg *msg);
typedef struct AudApaMsgRow {
    u32 msgId;
    AudApaMsgFn handler;
} AudApaMsgRow;
extern const AudApaMsgRow g_audApaMsgPro[AUD_APA_CTRL_ROWS];
/* The band frequencies and gains of the input equaliser. */
extern const u32 g_apaInputEqFreq[AUD_APA_EQ_BANDS];
extern float g_apaInputEqGain[AUD_APA_EQ_BANDS];

void AudApaProCtrlTaskMsg(AudioMsg *msg);
/* 0, or 1 when the level is above 3 (refused). */
u32 AudApaUpdateLevel(u32 level);
NUVI_API void AudApaTTSSwitchProc(AudioMsg *msg);

NUVI_EXTERN_C_END

#endif /* AUD_APA_H */

/*
 * The auto-mixer task AUDAM (task 8): once per MSG_AM_PRO_DATA_TIMER it
 * takes the processed microphone frame of Q_APA_OUT_F, applies AGC, mute
 * and voice enhancement, adds the line-in frames, meters the result, posts
 * it to the capture mixer's microphone queue and runs the capture mixer,
 * whose out-ports feed the encode sites. Its control messages set its
 * modes and are passed on to the encode sites. The record is written by
 * AUDAM only; other tasks read single words of it.
 * The VE switch, gain and instances stay in the adapter's record
 * (AudGetAmVeInfoPtr).
 */
#ifndef AUDS_AUTOMIXERTASK_H
#define AUDS_AUTOMIXERTASK_H

#include "auds_volumecalc.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define AUD_AM_BUF_SAMPLES 1440u
#define AUD_AM_STEREO_SAMPLES 384u
#define AUD_AM_TERMINAL_MAX 24u
#define AUD_AM_MIC_BUF_LISTS 18u
#define AUD_AM_MIC_BUF_ENTRIES 30u
#define AUD_AM_CTRL_ROWS 26u

#define MONO_WORK_MODE 0u
#define STEREO_WORK_MODE 1u
#define TREBLE_WORK_MODE 2u

typedef struct {
    u32 TerminalID;
    u32 AMWorkMode;
    u32 EffectMicType;
    u32 LoopType;
    u32 MicAutoSwitch;
    u32 AgcEnable;
    u32 micMute;
    u32 androidRecord;
    u32 opsInsert;
    u8 isEncoding;
    u32 LineInJoinMix;
    u32 RCAInJoinMix;
    u32 bHasPSTN;
    u32 ulMicArrayNum;
    u8 lineIn3AMode;
    u8 lineInType;
    u32 micaLinkStatus[3];
    i16 amOutBuf[AUD_AM_BUF_SAMPLES];
    u32 ulAMProCnt;
    void *vadSrcHandle;
    AudVolInfo amVolume;
    u32 bChannelLeft;
    u32 CurChannelCnt;
    u32 uacOutInsert;
    u32 uacOutLeftEnable;
    u32 uacOutRightEnable;
    u32 opsPermSwitch;
    u32 uacOutSampleRate;
    u32 uacOutSampleNum;
    u32 uacOutChnNum;
    i32 uacGainLevel;
    i32 omUacGainVal;
    u32 uacOutChannelFail;
    u32 enSampleRate;
    u32 enFrameLen;
    u32 ulSampleNum;
    u32 videoMirrorMode;
} AudAutoMixerInfo;

/* Words other tasks read go through __atomic loads and stores. */
extern AudAutoMixerInfo g_stAutoMixerInfo;

void *AudAMTaskEntry(void *arg);
u32 AudAMMsgHandler(struct TagMsgBlock *osMsg);
/* 0, or 0xEF001 when a step failed. */
u32 AudAMInit(void);
void AudAMDel(void);

u32 AudAMGetWorkSampleRate(void);
u32 AudAMGetWorkSampleNum(void);
/* The level of the processed microphone frame (sign-extended) and its dBu. */
u32 AudGetMicSwitchOutVol(void);
i32 AudGetMicSwitchOutdbuVol(void);
/* 384 mono samples to queue: 0, 0xEF000, 0xEF004, 0xEF00D, 0xEF005. */
u32 AudAmMicDataPostQue(const i16 *data, u32 sampleNum, u32 queue);

/* One frame, as on MSG_AM_PRO_DATA_TIMER. */
void AudAMProData(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AUTOMIXERTASK_H */

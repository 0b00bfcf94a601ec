/*
 * The auto-mixer's words other units read without the task: its record
 * (the microphone mute, the work mode, the processed microphone frame's
 * level), the work rate and samples, the level getters
 * (auds_am_data.cpp). The task AUDAM (auds_automixertask.h) writes the
 * record; other tasks read single words of it.
 */
#ifndef AUDS_AM_DATA_H
#define AUDS_AM_DATA_H

#include "auds_volumecalc.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_AM_BUF_SAMPLES 1440u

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

u32 AudAMGetWorkSampleRate(void);
u32 AudAMGetWorkSampleNum(void);
/* The level of the processed microphone frame (sign-extended) and its dBu. */
u32 AudGetMicSwitchOutVol(void);
i32 AudGetMicSwitchOutdbuVol(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AM_DATA_H */

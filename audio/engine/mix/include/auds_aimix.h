/*
 * The capture mixer: every captured and processed input (in-port, 64) is
 * mixed into every output that needs a mix (out-port, 48): the encode
 * sites (STREAM1..STREAM30 = ports 25..54 = sites 0..29), the playback
 * matrix's local input, the Android record queue and the local loop queue.
 * Ports and map come from the engine XML; the auto-mixer task AUDAM runs
 * one pass per frame. Map bytes may be written from other tasks (one
 * store each, read once per pass); everything else is AUDAM's.
 */
#ifndef AUDS_AIMIX_H
#define AUDS_AIMIX_H

#include "auds_volumecalc.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_AIMIX_IN_PORT_NUM 64u
#define AUD_AIMIX_OUT_PORT_NUM 48u
#define AUD_AIMIX_NAME_LEN 64u
#define AUD_AIMIX_NAME_COPY 62u
#define AUD_AIMIX_MAX_CHN 3u
#define AUD_AIMIX_BUF_SAMPLES 1440u
#define AUD_AIMIX_ENV_FRAMES 62u
#define AUD_AIMIX_SILENCE_FRAMES 500u
#define AUD_AIMIX_SILENCE_QUEUE_NODES 4u
#define AUD_AIMIX_FAIL 0xFFFFFFFFu

/* In-port ids used by name. */
#define AUDIO_INPORT_AUTO_MIC_ID 31u
#define AUDIO_INPORT_TRS1_ID 32u
#define AUDIO_INPORT_RCA_ID 35u
#define AUDIO_INPORT_DEC01_ID 67u
/* Out-port ids used by name. */
#define AUDIO_OUTPORT_MAIN 0u
#define AUDIO_OUTPORT_ANDROID 19u
#define AUDIO_OUTPORT_LOCAL_ALL 20u
#define AUDIO_OUTPORT_STREAM1 25u
#define AUDIO_OUTPORT_STREAM12 36u
#define AUDIO_OUTPORT_STREAM30 54u

/* In-port data types. */
#define AUD_E_MIC_DATA 0u
#define AUD_E_LINEIN_DATA 1u

/* One channel slot of an in-port's envelope state. */
typedef struct {
    u32 envelope;
    u8 selected;
} AudAIMixEnvSlot;

typedef struct {
    u32 frameCnt;
    AudAIMixEnvSlot slot[AUD_AIMIX_MAX_CHN];
} AudAIMixEnvState;

struct AudAIMixInPortInfo;
/* In-port functions: take one frame of a queue / give it back. */
typedef u32 (*AudAIMixGetDataFn)(u32 queue, u32 *chnNum, i16 **data, u32 *sampleNum);
typedef u32 (*AudAIMixReturnDataFn)(u32 queue, u32 chnNum, i16 *data, u32 sampleNum);

typedef struct AudAIMixInPortInfo {
    u8 use;
    u16 excludeGroup;
    u32 portId;
    u32 queueId;
    char name[AUD_AIMIX_NAME_LEN];
    AudAIMixEnvState env;
    u32 dataType;
    AudAIMixGetDataFn pfnGetData;
    AudAIMixReturnDataFn pfnReturnData;
    u32 getFailCnt;
    u32 getSucCnt;
    struct AudAIMixInPortInfo *self;
} AudAIMixInPortInfo;

/* What an out-port function gets of the mix. */
typedef struct {
    i16 *plane[AUD_AIMIX_MAX_CHN]; /* left, centre, right */
    u32 sampleRate;                /* rate index */
    u32 sampleNum;                 /* per channel */
    u32 chnNum;
} AudAIMixOutCtx;

typedef u32 (*AudAIMixOutDataFn)(const AudAIMixOutCtx *ctx, i16 *mix, i16 *exclude, u32 portId);

typedef struct {
    u8 active; /* written by AUDAM only */
    u32 portId;
    char name[AUD_AIMIX_NAME_LEN];
    AudVolInfo vol[AUD_AIMIX_MAX_CHN];
    u16 silenceCnt;
    u8 stream;
    AudAIMixOutDataFn pfnOutData;
    u8 map[AUD_AIMIX_IN_PORT_NUM]; /* one byte per in-port list index; any task writes, __atomic */
} AudAIMixOutPortInfo;

/* Delay counts (16 ms units) of the mixer's input kinds, in this order. */
#define AUD_AIMIX_DELAY_KINDS 10u /* MIC, PSTN, RCA, TRS01, TRS02, TRS03, HDMI, DVI, DP, SDI */

typedef struct {
    u32 outChnNum;
    u32 curInChnNum;
    u32 delayNum[AUD_AIMIX_DELAY_KINDS]; /* none is delayed yet: all 0 */
    i16 mixBuf[AUD_AIMIX_BUF_SAMPLES];
    i16 excludeBuf[AUD_AIMIX_BUF_SAMPLES];
    u32 inPortNum;
    u32 outPortNum;
    i16 *inData[AUD_AIMIX_IN_PORT_NUM];
    u32 inSampleNum[AUD_AIMIX_IN_PORT_NUM];
    u32 inChnNum[AUD_AIMIX_IN_PORT_NUM];
    u32 taken[AUD_AIMIX_IN_PORT_NUM];
} AudAIMixInfo;

/* One mix request. */
typedef struct {
    u32 dataType;
    const i16 *srcBuf;
    i16 *dstLData;
    i16 *dstCData;
    i16 *dstRData;
    u32 sampleNum;
} AudAIMixData;

typedef void (*AudAIMixTrackFn)(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
/* [destination channels - 1][source channels - 1]. */
extern const AudAIMixTrackFn g_aiMixTrackMap[AUD_AIMIX_MAX_CHN][AUD_AIMIX_MAX_CHN];

extern AudAIMixInPortInfo g_astAIMixInPortInfo[AUD_AIMIX_IN_PORT_NUM];
extern AudAIMixOutPortInfo g_astAIMixOutPortInfo[AUD_AIMIX_OUT_PORT_NUM];
extern AudAIMixInfo g_stAIMixInfo;

u32 AudAIMixInit(void);
/* One pass: 0, or 1 when the last mixed port failed. */
u32 AudAIMixProcess(void);
/* 0, or 0xEF000 above 3 channels. */
u32 AudAIMixSetWorkChnNum(u32 chn);
/* The microphone frame's channel count of this pass (MAIN's count). */
void AudAIMixSetCurInChnNum(u32 chn);
/* 0, or 0xFFFFFFFF when a port is not configured. */
u32 AudAIMixSetMixMap(u32 inPortId, u32 outPortId, u32 connect);
u32 AudAIMixProLoopLineInMode(u32 flag);
u32 AudAIMixConnectLoopPort(u32 on);
u32 AudAIMixInportsInfoHandle(AudAIMixInPortInfo **records, u32 *count);
u32 AudAIMixOutportsInfoHandle(AudAIMixOutPortInfo **records, u32 *count);
/* List index, or 64 / 48 when not configured. */
u32 AudAIMixGetInPortListIdx(u32 portId);
u32 AudAIMixGetOutPortListIdx(u32 portId);
void AudAIMixResetInPort(u32 index);
u32 AudAMGetOutPortChnNum(u32 outPort);
u32 AudAIMixCalcEnvelop(u32 *envelope, const i16 *samples, u32 n);

void AudAIMixTrack1To1(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack2To1(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack3To1(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack1To2(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack2To2(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack3To2(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack1To3(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack2To3(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);
void AudAIMixTrack3To3(AudAIMixInPortInfo *portInfoPtr, const AudAIMixData *mixData);

/* In-port functions: 0, 0xEF000 missing argument / no data, 0xEF008 no node
 * or the return failed. */
u32 AudAMAIMixGetData(u32 queue, u32 *penChnNum, i16 **ppwInData, u32 *pulInDataLen);
u32 AudAMAIMixReturnData(u32 queue, u32 chnNum, i16 *data, u32 sampleNum);

/* Out-port functions; 1 for a missing argument or no target. */
u32 AudAMProAIMixEncOutData(const AudAIMixOutCtx *ctx, i16 *mix, i16 *exclude, u32 portId);
u32 AudAMProAIMixQueOutData(const AudAIMixOutCtx *ctx, i16 *mix, i16 *exclude, u32 portId);
u32 AudAMAiMixOutDataCheck(u32 chn, u32 rate, const i16 *mix, const i16 *exclude, u32 n);
u32 AudPostDataToQue(u32 chn, u32 rate, u32 sampleNum, const i16 *data, u32 pool, u32 queue);
/* The queue of MAIN, ANDROID and LOCAL_ALL; AUD_QUE_NUM for any other. */
u32 AudAMGetQueIdByPortId(u32 portId);

NUVI_EXTERN_C_END

#endif /* AUDS_AIMIX_H */

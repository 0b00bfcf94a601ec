// Provisional: the fields of the encode site record this unit reads, until
// the encode sites' own header is merged. Goes with that merge.
#ifndef AUDS_ENC_SITE_H
#define AUDS_ENC_SITE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct AudEncSiteInfo {
    u32 InUse;
    u32 SiteIndex;
    u32 EncProtocol;
    u32 EncSampleRate;
    u32 EncRate;
    u32 EncChnNum;
    u8 inLoop;
    u32 loopDstChannel;
    i32 SendVolRing[11];
    u32 SendVolIdx;
    u32 bUseFecEnc;
    u32 bEnableFec;
    u32 FecVer;
    u32 PTVal;
    u16 RtpSeq;
    u32 NeedSend2833Pkt;
    u32 TimeStampOffset;
    u32 TimeStamp;
    void *zovEveHandle;
    u32 ZovEVEEnable;
    u32 volumeEnable;
    u32 doaEnable;
    void *fecEncHandle;
    void *encHandle;
    u8 fecCopy[1932];
    u32 MinTick;
    u32 SndRtpSucTimes;
    u32 SndRtpFailTimes;
    u32 SndFecSucTimes;
    u32 SndFecFailTimes;
    u32 ulDropPktNum;
    u32 ulTimeStampExt;
    u16 uwRtpSeqExt;
    u32 inputGain;
    u32 inputMute;
    u8 sendDataMask;
    u8 sendVolMask;
} AudEncSiteInfo;

AudEncSiteInfo *AudEncGetSiteInfo(u32 siteIndex);

NUVI_EXTERN_C_END

#endif

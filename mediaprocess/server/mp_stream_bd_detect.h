/*
 * The bandwidth detection record of a stream user and its media band
 * entries: what the detection cycle, the loss and delay estimators and the
 * decrease, increase and split of the bandwidth (mp_stream_split.cpp) keep
 * between periods. The record needs no lock of its own: every entry point
 * runs under the stream lock, taken through the user. Rates are bit/s unless
 * a name says kbit/s.
 */
#ifndef MP_STREAM_BD_DETECT_H
#define MP_STREAM_BD_DETECT_H

#include "mp_stream_internal.h"

NUVI_EXTERN_C_BEGIN

#define STRM_BD_RECV_HISTORY_NUM 12u
#define STRM_BD_MEDIA_MAIN 1u          /* index of apstVideoSess; also the media of a request */
#define STRM_BD_MEDIA_AUX 2u
#define STRM_BD_VIDEO_SESS_NUM 3u      /* index 0 is never set */

/* NetStatus values (also LostStatus and DelayStatus). */
#define STRM_NET_HOLD 0u
#define STRM_NET_GOOD 1u
#define STRM_NET_DROP_TO_CEILING 90u

/* Socket mode of a tunnelled firewall traversal. */
#define STRM_SOCK_MODE_STG 2u

/* One media of the call: audio, main video or aux video. */
typedef struct {
    u32 bandwidth;                /* configured */
    u32 curBandwidth;             /* flow-controlled share (video) */
    u32 avgRtt;                   /* ms */
    u32 ulTMMBRResendNum;
    u8 bIsRecvWaitingTMMBN;
    u8 useExtDelay;
    StrmChannel *channel;         /* the receive channel it stands for; null when absent */
    StrmSession *session;
} StrmStrgyMediaBand;

typedef struct {
    StrmUser *owner;
    u32 ulUserId;
    StrmStrgyMediaBand *apstVideoSess[STRM_BD_VIDEO_SESS_NUM];
    StrmStrgyMediaBand *audio;
    StrmStrgyMediaBand bands[STRM_BD_VIDEO_SESS_NUM]; /* audio, main, aux */
    u32 mainRecvPkts;
    u32 auxRecvPkts;
    u32 mainRecvBytes;
    u32 auxRecvBytes;
    u32 mainLostPkts;
    u32 auxLostPkts;
    u32 ulCallBandWidth;          /* kbit/s */

    /* receive history */
    i32 maxAudioDelay;
    u32 ulCeilingBand;
    u32 ulCurrentTopBand;
    i32 ceilingState;             /* -1 below, 0 within, 1 above the ceiling band */
    u32 noPacketPeriods;
    u32 RecvBytes[STRM_BD_RECV_HISTORY_NUM]; /* index 0 newest */
    i32 RecvChRatio;
    u32 ATELostRate;              /* per mille */

    /* status */
    u32 NetStatus;
    u32 LastStatus;
    u32 netType;
    u32 LostStatus;
    u32 DelayStatus;
    u32 DelayUsed;
    u32 NetGoodCnt;
    u8 useDelay;
    u8 useLoss;
    i32 BandState;                /* 0 hold, 1 up, -1 down */
    u32 TimerCount;

    /* bandwidth state */
    u32 udwCurBandWidth;
    u32 udwIncBandWidth;
    u32 udwDecBandWidth;
    u32 udwTopBandWidth;          /* 0: none */
    u32 maxRecvBytes;             /* largest bytes of one period since the last change */
    u32 HaveFlowCtrl;
    u32 ZeroLostRateNum;
    u32 bIsAccurateUp;
    u32 AccurateUpCnt;
    u32 ulRiseRatio;
    u32 ContinuousRiseCnt;
    u32 ulLastBandBeforeRise;
    u32 LastRiseGear;             /* 0..2 */
    u32 bInCeiling;
    u8 lastDropDueToRise;
    u32 lastChangeWasRise;
    u32 RisePeriodCnt;
    u32 DropRatio;
    u32 notifiedMain;             /* latest requests */
    u32 notifiedAux;

    u32 AntiPktLoss;
    u8 svcMode;
    u8 longTermLossy;
} StrmStrgyBdDetect;

/* Asks the remote sender of media (STRM_BD_MEDIA_MAIN or _AUX) for rate
 * kbit/s (event 3 on the entry's session), when automatic bandwidth is on. */
void RTP_SendFQZAutoBandWidth(StrmStrgyBdDetect *bd, u32 rate, u32 media);

/* mp_stream_split.cpp */
NUVI_API extern u32 g_rtpZovEveRiseTable[3][2];
void RTP_UpdateCeilingState(StrmStrgyBdDetect *bd);
void RTP_UpdateDropRatio(StrmStrgyBdDetect *bd);
void RTP_ReduceBandWitdhByDropRatio(StrmStrgyBdDetect *bd);
void RTP_AjustBandWidthNetBad(StrmStrgyBdDetect *bd);
void RTP_GetRiseRatioAccordingToPast(StrmStrgyBdDetect *bd);
void RTP_caculateRiseRatioByCurBandWidth(StrmStrgyBdDetect *bd);
void RTP_CaculateMaxRiseBandWidth(StrmStrgyBdDetect *bd);
/* True when the rise to udwIncBandWidth may happen now; h is the count of
 * refusals after which the top band is discarded. */
bool RTP_ProcessBandwitdhChange(StrmStrgyBdDetect *bd, u32 h);
void RTP_AjustBandWidthNetGood(StrmStrgyBdDetect *bd);
void RTP_GetChannelToAdjust(StrmStrgyBdDetect *bd);
void RTP_CalcMonoBandWidth(StrmStrgyBdDetect *bd);
void RTP_CalcBiBandWidth(StrmStrgyBdDetect *bd);
void RTP_ReCalcBandWidth(StrmStrgyBdDetect *bd, u32 mainTarget, u32 auxTarget);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_BD_DETECT_H */

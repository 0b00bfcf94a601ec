/*
 * Bandwidth detection of a stream user: the record that the user keeps while
 * detection is on, its per-period input, the one-second cycle that grades
 * loss (mp_stream_bd_loss.cpp) and delay (mp_stream_bd_delay.cpp) into a
 * network status, and the bit-rate request that the drop, rise and split
 * rules use. Internal to the stream layer.
 *
 * Every entry point runs under the stream lock taken through the user; the
 * record has no lock of its own. Rates are bit/s unless a name says kbit/s;
 * loss rates are per mille.
 */
#ifndef MP_STREAM_BD_H
#define MP_STREAM_BD_H

#include "mp_hid_layer.h"
#include "mp_stream_internal.h"

NUVI_EXTERN_C_BEGIN

#define STRM_BD_HISTORY_NUM 12u /* periods of receive bytes and loss rates */
#define STRM_BD_LONGTERM_NUM 8u
#define STRM_BD_DELAY_NUM 24u
#define STRM_BD_EXTREME_NUM 4u /* largest and smallest R of a window */
#define STRM_BD_WINDOW_MAX_PACKETS 199u
#define STRM_BD_WINDOW_MAX_MS 2000
#define STRM_BD_VIDEO_SESS_NUM 3u /* entries of apstVideoSess; 0 never set */
#define STRM_BD_MEDIA_MAIN 1u
#define STRM_BD_MEDIA_AUX 2u

/* Socket modes (the local and the remote one). */
#define STRM_SOCK_MODE_STG 2u

/* NetStatus, LostStatus and DelayStatus. */
#define STRM_NET_HOLD 0u
#define STRM_NET_GOOD 1u
#define STRM_NET_DROP_15 15u
#define STRM_NET_DROP_20 20u
#define STRM_NET_DROP_25 25u
#define STRM_NET_DROP_CEILING 90u
#define STRM_NET_DROP_MIN 5u /* a status of at least this asks for a drop */

/* Net type. */
#define STRM_NET_TYPE_DELAY 0u
#define STRM_NET_TYPE_LOST 1u
#define STRM_NET_TYPE_ABNORMAL 2u

/* Band state. */
#define STRM_BAND_HOLD 0
#define STRM_BAND_UP 1
#define STRM_BAND_DOWN (-1)

#define STRM_BD_RISE_PERIODS 5u /* good periods per rise period count */
#define STRM_BD_RISE_PERIODS_STG 7u

typedef struct {
    u32 configured; /* ulVidBandWidth, ulAuxVidBandWidth, ulAudBandWidth */
    u32 current;    /* flow-controlled share */
    u32 avgRtt;     /* ms, video entries */
    u32 ulTMMBRResendNum;
    u8 bIsRecvWaitingTMMBN;
    u8 useExtDelay;       /* delays come from the send-time extension */
    StrmChannel *channel; /* the receive channel the entry stands for */
    StrmSession *session;
} StrmStrgyMediaBand;

/* One period's input, built by the user's detection timer. */
typedef struct {
    u32 callKbps;
    u32 audioKbps;
    u32 mainKbps;
    u32 mainPackets;
    u32 mainBytes;
    u32 mainLost;
    u32 auxKbps;
    u32 auxPackets;
    u32 auxBytes;
    u32 auxLost;
    u32 mainRtt; /* ms */
    u8 mainRecvExt;
} StrmStrgyBdInput;

struct StrmStrgyBdDetect {
    StrmUser *owner;
    u32 ulUserId;
    StrmStrgyMediaBand *apstVideoSess[STRM_BD_VIDEO_SESS_NUM]; /* 1 main, 2 aux */
    StrmStrgyMediaBand *audio;
    StrmStrgyMediaBand bands[3]; /* audio, main, aux */
    u32 mainPackets;
    u32 auxPackets;
    u32 mainBytes;
    u32 auxBytes;
    u32 mainLost;
    u32 auxLost;
    u32 ulCallBandWidth; /* kbit/s */

    /* receive history */
    i32 maxAudTotalDelay;
    u32 ulCeilingBand;
    u32 ulCurrentTopBand;
    i32 ceilingState; /* -1 below, 0 within, 1 above */
    u32 noPacketPeriods;
    u32 RecvBytes[STRM_BD_HISTORY_NUM]; /* index 0 newest */
    i32 RecvChRatio;

    /* loss */
    i32 LostRate[STRM_BD_HISTORY_NUM];
    u32 lostExceed[STRM_BD_HISTORY_NUM];
    i32 LostRateExceedFormer;
    i32 LostRateLong;
    i32 vidLostRateLongtermArray[STRM_BD_LONGTERM_NUM];
    u32 FormerAvg;
    i32 LongtermExceedFormer;
    u8 longTermLossy;
    i32 ATELostRate;

    /* delay and jitter */
    i32 Delay[STRM_BD_DELAY_NUM];
    i32 Jitter[STRM_BD_DELAY_NUM];
    i32 FixedDelay;
    i32 FixedJitter;
    i32 AudTotalDelay;
    i32 AudCurJitter;
    u8 bIsNetDelayUpdate;
    u8 bIsNetDelayAbnormal;
    u32 winStartMs;
    u32 winEndMs; /* time of the latest window end */
    u32 winPackets;
    u32 Count; /* packets ever seen */
    i32 R;
    i32 winSum;
    i32 MaxJ;
    i32 MinJ;
    i32 top[STRM_BD_EXTREME_NUM];    /* descending */
    i32 bottom[STRM_BD_EXTREME_NUM]; /* ascending */
    i32 CurD;
    i32 CurJ;
    i32 AveJ;
    u32 jbLastUnits; /* last applied length, 10 ms units */
    u32 jbLargest;
    u32 jbBigCount; /* lengths of 300 ms or more */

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
    i32 BandState;
    u32 TimerCount;

    /* bandwidth state, moved by the drop, rise and split rules */
    u32 udwCurBandWidth;
    u32 udwIncBandWidth;
    u32 udwDecBandWidth;
    u32 udwTopBandWidth;
    u32 maxRecvBytes; /* largest bytes of one period since the last change */
    u32 HaveFlowCtrl;
    u32 ZeroLostRateNum;
    u8 bIsAccurateUp;
    u32 AccurateUpCnt;
    u32 ulRiseRatio;
    u32 ContinuousRiseCnt;
    u32 ulLastBandBeforeRise;
    u32 LastRiseGear;
    u8 bInCeiling;
    u8 lastDropDueToRise;
    u32 lastChangeWasRise;
    u32 RisePeriodCnt;
    u32 DropRatio;
    u32 notifiedMain;
    u32 notifiedAux;

    /* settings */
    u32 AntiPktLoss; /* 0..3 */
    u8 svcMode;
};

/* mp_stream_bd_detect.cpp */
/* Allocates a zeroed record into *place; *place is unchanged when memory
 * runs out. */
void StrmStrgyAllocBdDetect(StrmUser *user, StrmStrgyBdDetect **place);
void StrmStrgyFreeBdDetect(StrmStrgyBdDetect **place);
void StrmStrgyBdDetectAdjust(StrmStrgyBdDetect *bd, const StrmStrgyBdInput *input);
u32 StrmStrgyEffectiveRate(const StrmStrgyBdDetect *bd);
/* True when the local or the remote socket mode is STG. */
bool StrmStrgyStgMode(void);
void RTP_AdjustBandWidthDueToLostAndDelay(StrmStrgyBdDetect *bd);
void RTP_AnalyzeNetStatus(StrmStrgyBdDetect *bd);
void RTP_UpdateRecvBytesHistory(StrmStrgyBdDetect *bd, u32 bytes);
void RTP_EstimateNetStatus(StrmStrgyBdDetect *bd);
/* Requests rateKbps of the remote sender of media (1 main, 2 aux). */
void RTP_SendFQZAutoBandWidth(StrmStrgyBdDetect *bd, u32 rateKbps, u32 media);

/* mp_stream_bd_loss.cpp */
void RTP_AnalyzeVideoLostRateInfo(StrmStrgyBdDetect *bd);
i32 RTP_CalcCriticalIncrement(u32 formerAvg, u32 antiLoss, u32 bandwidth);
void RTP_EstimateNetAccordingToLost(StrmStrgyBdDetect *bd);

/* mp_stream_bd_delay.cpp */
u32 StrmStrgySetExternalDelayAndJitter(StrmStrgyBdDetect *bd, i32 total, i32 fixedDelay, i32 fixedJitter,
                                       i32 curJitter);
i32 StrmStrgyBdDetectDelayUpdate(StrmStrgyBdDetect *bd, i32 delay, u32 nowMs);
void RTP_EstimateNetAccordingToDelay(StrmStrgyBdDetect *bd);
void RTP_SetVideoJitterBufferLengthNoSem(StrmStrgyBdDetect *bd, i32 jitter, bool audioMarker);

/* The drop, rise and ceiling rules (built with the bandwidth split). */
void RTP_UpdateCeilingState(StrmStrgyBdDetect *bd);
void RTP_AjustBandWidthNetGood(StrmStrgyBdDetect *bd);
void RTP_AjustBandWidthNetBad(StrmStrgyBdDetect *bd);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_BD_H */

/*
 * Send-rate strategy of the stream layer: rate modes, the user rate limit
 * and the paced send tick (mp_stream_pace.cpp), the transmit-queue control
 * of send channels (mp_stream_txq.cpp) and the decrease, increase and split
 * of a detection record's bandwidth (mp_stream_split.cpp), and the line
 * retransmission control with its FEC loss report (mp_stream_retrans.cpp).
 * Everything runs under the stream lock.
 */
#ifndef MP_STREAM_STRGY_H
#define MP_STREAM_STRGY_H

#include "mp_stream_internal.h"

NUVI_EXTERN_C_BEGIN

/* Rate modes of g_RateCtrlMode. */
#define STRM_RATE_MODE_LOOSE 0u
#define STRM_RATE_MODE_PRECISE 1u
#define STRM_RATE_MODE_STRICT 2u
#define STRM_RATE_MODE_NOLIMIT 3u
#define STRM_RATE_MODE_NUM 4u

/* The four pacing counters of StrmUser.pacing, in millibits and microseconds. */
#define STRM_PACE_CARRY 0u
#define STRM_PACE_BURST_TIME 1u
#define STRM_PACE_BURST_AMOUNT 2u
#define STRM_PACE_BURST_COUNT 3u
#define STRM_PACE_BURST_SECOND_US 1000000
#define STRM_PACE_MILLIBITS_PER_KBIT_SEC 1000000 /* R kbit/s sends R x 10^6 millibits a second */

/* Send gates of the queue send. */
#define STRM_SEND_GATE_TICK_US 9001u
#define STRM_SEND_GATE_PERIOD_US 10000u

/* Transmit-queue control. */
#define STRM_TXQ_STEP 2
#define STRM_TXQ_PERIOD_SEC 1u

NUVI_API extern u32 g_RateCtrlMode;

/* The burst rate of a wiredless user's video and aux ports: the channel's
 * rate times STRM_WIREDLESS_BURST_FACTOR, so that a 2 ms tick may carry
 * 50 ms of the channel (a picture at 20 a second) and the port's rate debt
 * may reach about 100 ms of it (two ticks of burst) before the port waits,
 * at most STRM_WIREDLESS_BURST_MAX_KBPS, with which the limiter's 32-bit
 * burst product over one 2 ms tick (2^32 millibits) does not wrap. */
#define STRM_WIREDLESS_BURST_FACTOR 25u
#define STRM_WIREDLESS_BURST_MAX_KBPS 2147483u

/* mp_stream_pace.cpp */
/* Stores a mode below STRM_RATE_MODE_NUM (0); ignores others (1). */
u32 StrmSetStrgyRateMode(u32 mode);
/* rate (kbit/s) through the per-second or the per-10 ms factor of the
 * current mode; the rate itself where the mode has no row. */
u32 StrmStrgyMultiplierRate(u32 rate);
u32 StrmStrgyMultiplierRatePer10Ms(u32 rate);
/* 1 when no user has userId; otherwise 0, with the maximum stored unless it
 * is set and bandwidth is 0. */
u32 StreamSetMaxUserBandwidth(u32 userId, u32 bandwidth);
/* Raises the user's maximum bandwidth, never lowers it. */
void StrmUpdateMaxUserBandwidth(StrmUser *user, u32 bandwidth);
/* Advances every transport of the stack by elapsedUs. */
void StrmTransportTicks(u32 elapsedUs);
/* Sends everything queued on the user's transports. */
void StrmUserSendNoLimit(StrmUser *user);
/* One tick of a wiredless user after elapsedUs: RTCP and audio go out
 * without limit, each video and aux RTP port within the bit rate its
 * channel set (a port without one sends everything). */
void StrmUserSendWiredless(StrmUser *user, u32 elapsedUs);
/* Gives the send RTP instance rtp of a channel its bit rate (kbit/s). A
 * wiredless user's video and aux ports may also burst (above), so that a
 * picture leaves in one tick while the port's rate debt holds the channel's
 * rate over time. */
u32 StrmSetChannelRtpBandwidth(u32 rtp, const StrmUser *user, u32 strmNo, u32 bitrate);
/* One paced tick of the user after elapsedUs. */
void StrmUserSendPaced(StrmUser *user, u32 elapsedUs);
/* What the send loop runs per user in use after StrmTransportTicks: a
 * wiredless user's ports hold their channels' bit rates, any other user is
 * paced. */
void StrmUserSendTick(StrmUser *user, u32 elapsedUs);
/* 1 when the send stream's queue may be read now, 0 otherwise. */
u32 StrmStreamQueueReadable(u32 strmNo);
u32 StrmStreamSendDue(u32 strmNo, u32 elapsedUs);

/* mp_stream_txq.cpp */
void StrmStrgyInitTxQCtrl(StrmStrgyTxQCtrl *ctrl, StrmChannel *channel, u32 periodSec);
void StrmStrgyDeinitTxQCtrl(StrmStrgyTxQCtrl *ctrl);
/* The once-a-period tick; arg is the record. */
void StrgyTxQCtrlTimer(u64 arg, void *data, u32 len);
/* The enable and disable operations' entries for a send channel. */
void StrmStrgyInitTxQueueCtrl(StrmChannel *channel);
void StrmStrgyReleaseTxQueueCtrl(StrmChannel *channel);
/* Adds one sample: -1 while fewer than three are kept, else 1 when rising,
 * 0 when falling. */
i32 StrgyTxQTrend(StrmStrgyTxQCtrl *ctrl, u32 sample);
void StrgyTxQStepLevel(StrmStrgyTxQCtrl *ctrl, i32 step);

/* mp_stream_retrans.cpp */
#define STRGY_RETRANS_PERIOD_MS 1000u
#define STRGY_RETRANS_CHANNEL_MAX STRM_CHANNEL_NUM /* entries of one decision */

/* One send channel in a decision. */
typedef struct {
    u64 rtp;    /* RTP instance handle */
    u8 arq;     /* the session's ARQ switch while its NACK switch is off */
    float loss; /* window maximum of the channel's media, percent */
    u32 strmNo;
    u32 bandwidth;  /* kbit/s */
    u32 retransNum; /* copies sent per lost packet */
    float maxRetransNum;
    u32 retransRtt; /* retransmission rounds */
    u32 maxRetranRtt;
} StrgyRetransChannel;

typedef struct {
    StrgyRetransChannel channel;
    float lostRate;   /* residual loss, percent */
    u32 constLostNum; /* longest run of consecutive losses this second */
} StrgyFecLostEntry;

/* The latest decision of any user, at most 34 of its channels; written, and
 * copied for the print, under the stream lock. */
typedef struct {
    float vidLost;
    float auxLost;
    StrgyFecLostEntry entries[STRGY_RETRANS_CHANNEL_MAX];
    u32 txnum;
} StrgyFecLostRecord;

extern StrgyFecLostRecord g_strgyFecLostRecord;

/* Clears the record, stores the owner and starts the once-a-second decision. */
void StrmStrgyInitLineRetransCtrl(StrmStrgyLineRetransCtrl *ctrl, StrmUser *user);
/* Stops the decision and clears the record. */
void StrmStrgyDeinitLineRetransCtrl(StrmStrgyLineRetransCtrl *ctrl);
/* One decision for the record's user; nothing without an owner or when the
 * user cannot be locked. */
void StrgyRetransAdjust(StrmStrgyLineRetransCtrl *ctrl);
/* The level given by the client (0, 1, 2) as the strategy's level (1, 2,
 * 3); 0 (off) for any other. */
u32 StrgyAntiLossLevel(u32 level);
/* What an entry costs with its copies and rounds at its loss, kbit/s. */
u32 StrgyRetransCost(const StrgyRetransChannel *entry);
/* Orders entries by bandwidth, ascending. */
int StrgyCmpChannelRate(const StrgyRetransChannel *a, const StrgyRetransChannel *b);
/* The detection record's SVC flag; 0 for none. */
u8 StrmStrgyIsSvcMode(const StrmStrgyBdDetect *bd);
/* StreamStrgySetAutoDownAntiLossAlg, StreamStrgyEnableSvcMode and
 * StrgyPrintFecLostRecord are declared in mp_server_calls.h. */

NUVI_EXTERN_C_END

#endif /* MP_STREAM_STRGY_H */

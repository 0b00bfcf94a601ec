/*
 * Records and internal functions of the stream layer, shared by its files and
 * by nobody else.
 *
 * Locking: one recursive mutex, the stream lock, guards every user, session
 * and channel, the stream map, the queue tables and the crypto table. Each
 * record keeps a pointer to it; operations nest user, then session, then
 * channel. The message-block pool has a mutex of its own, always taken
 * last.
 */
#ifndef MP_STREAM_INTERNAL_H
#define MP_STREAM_INTERNAL_H

#include "mp_stream.h"
#include <stdbool.h>

#include "os_lock.h"
#include "rtp_layer.h"

NUVI_EXTERN_C_BEGIN

#define STRM_MAP_SIZE (STRM_SESSION_NUM * STRM_DIR_NUM * STRM_SLOT_NUM)
#define STRM_LOG_SLOT_NUM 10u
#define STRM_DEFAULT_CLOCK_RATE 90000u
#define STRM_DEFAULT_JITTER_LEN 60u
#define STRM_USER_LOG_PERIOD_MS 1000u
#define STRM_STREAM_LOG_PERIOD_MS 1000u
#define STRM_NW_STATIC_PERIOD_MS 1000u
#define STRM_CHANNEL_LOG_PERIOD_MS 60000u
#define STRM_TICK_PERIOD_MS 10u
#define STRM_SCREEN_CONF_SEND_MAX 4u /* conf send channels below which the screen user sends */
#define STRM_CHANNEL_KIND_HID 1u

/* Product types (the stack's product setting). */
#define STRM_PRODUCT_DEFAULT 0u
#define STRM_PRODUCT_PROJECTION 1u
#define STRM_PRODUCT_CONF 2u

typedef struct {
    i32 latency; /* latest one-way sample, ms */
    i32 maxAbs;
    i32 minAbs;
    u32 jitter; /* smoothed, ms */
    u32 senderTs;
    u32 localMs;
    u32 ssrc;
} StrmLatencyRecord;

typedef struct {
    float recvLoss;
    float sendLoss;
    u32 recvKbps;
    u32 activeRecvChannels;
} StrmLossLog;

typedef struct {
    u32 queueId;
    u32 strmNo;
    u32 dropFlag;
    u32 lastSeq;
    u8 serverTransfer;
} StrmQueueEntry;

typedef struct {
    u32 queueId;
    u32 strmNo;
} StrmAppCtrlQueue;

typedef struct {
    u64 handle;
    u32 refs;
} StrmTransRef;

typedef struct {
    u32 kind;
    RtpNwAddr addr;
    u64 rtcp;
    u32 refs;
} StrmRtcpItem;

typedef struct StrmUser StrmUser;
typedef struct StrmSession StrmSession;
typedef struct StrmChannel StrmChannel;
typedef struct StrmStrgyBdDetect StrmStrgyBdDetect;

#define STRM_RETRANS_WINDOW_NUM 15u

/* Line retransmission control of one user (mp_stream_retrans.cpp): the
 * loss windows of the once-a-second decision. Guarded by the stream lock. */
typedef struct {
    StrmUser *owner; /* null while inactive */
    StrmTimerHandle timer;
    float videoLoss[STRM_RETRANS_WINDOW_NUM]; /* send loss of the video session, percent */
    float auxLoss[STRM_RETRANS_WINDOW_NUM];   /* likewise of the aux session */
    u32 count;                                /* samples taken; the next goes to count mod 15 */
    u32 sendAntiLoss;                         /* 0 off, 1..3 */
} StrmStrgyLineRetransCtrl;

#define STRM_TXQ_LEVEL_NUM 80
#define STRM_TXQ_HISTORY_NUM 8
#define STRM_TXQ_SAMPLE_NUM 3

/* Transmit-queue control of one send channel (mp_stream_txq.cpp); all zero
 * while inactive, guarded by the channel's lock. */
typedef struct {
    StrmChannel *channel; /* null while inactive */
    StrmTimerHandle timer;
    u32 *marks; /* [STRM_TXQ_LEVEL_NUM]; level i marked when marks[i] == i */
    i32 levelCount;
    u32 history[STRM_TXQ_HISTORY_NUM];
    i32 historyCount;
    u32 samples[STRM_TXQ_SAMPLE_NUM];
    i32 sampleCount;
    u32 level; /* reduction in percent, 0..79 */
} StrmStrgyTxQCtrl;

typedef u32 (*StrmAppRecoveryFn)(u64 rtp, void *buffer);
typedef void (*StrmRecvNotifyFn)(u32 strmNo, void *buffer);
typedef u32 (*StrmRecvFn)(u32 strmNo, void **buffers, u32 count);

struct StrmChannel {
    u32 strmNo; /* STRM_INVALID_STRM_NO when free */
    u32 enabled;
    u64 rtp;
    u64 rtcp;
    u64 rtpTrans;
    u64 rtcpTrans;
    u8 payload;
    u8 lastNotifiedPayload;
    u32 lastRecvCheckMs;
    u32 lastPayloadNotifyMs;
    u8 dtmfPayload;
    u32 bandwidth;
    u32 clockRate;
    u32 jitterLen;
    u32 ssrc;
    u8 ssrcFlag;
    u64 multiId;
    u32 multiLen;
    u32 kind;
    StrmAppRecoveryFn appRecovery;
    StrmRecvNotifyFn recvNotify;
    StrmRecvFn recvFn;
    StrmStrgyTxQCtrl txQueue;
    u32 sendGateUs; /* send-gate accumulator of the queue send, us */
    OsMutex *lock;
    StrmSession *owner; /* null when free */
    StrmTimerHandle logTimer;
    u8 ownLatency;
    StrmLatencyRecord latency;
    RtpNwAddr remoteRtp;
    RtpNwAddr remoteRtcp;
    u64 rtpCrypto;
    u64 rtcpCrypto;
    u32 codecQueueId;
    u32 lastReadSeq;
    u8 recvRecovery; /* receive recovery switch */
    u8 autoRemote;   /* remote RTCP address follows the peer */
    u32 duplicate;
};

typedef struct {
    u32 ssrc; /* 0: nothing recorded */
    u32 highestTs;
    u32 highestSeq;
    RtpNwAddr remoteRtp;
} StrmLatestRtpInfo;

struct StrmSession {
    u32 mediaType;
    u32 random;
    u32 bandwidth;
    RtpNwAddr localRtp;
    RtpNwAddr remoteRtp;
    RtpNwAddr localRtcp;
    RtpNwAddr remoteRtcp;
    u32 remoteSockMode;
    u32 localSockMode;
    u64 rtcpMultiId[STRM_DIR_NUM];
    u32 rtcpMultiLen[STRM_DIR_NUM];
    RtpNwAddr h460Remote;
    u32 h460Payload;
    u32 h460Seq;
    u32 h460MultiId;
    u32 snpPeriodMs;
    StreamEncryptParam crypto[STRM_DIR_NUM];
    u32 restrictSsrc1[STRM_DIR_NUM];
    u32 restrictSsrc2[STRM_DIR_NUM];
    u8 mkiSet;
    u32 mkiLen;
    u8 mki[32];
    u8 arq;
    u32 retransParam;
    u8 nack;
    u32 sendTimeExt[STRM_DIR_NUM];
    u32 sendExtSeq; /* send-time extension counter */
    u64 notifyValue;
    StreamNotifyCallback notify;
    StrmLatencyRecord latency;
    u64 srtp[STRM_DIR_NUM];
    u64 srtcp[STRM_DIR_NUM];
    StrmTransRef rtpTrans[STRM_CHANNEL_NUM];
    StrmTransRef rtcpTrans[STRM_CHANNEL_NUM];
    u32 auxRtpIn;
    u32 auxRtcpIn;
    u32 auxRtpOut;
    u32 auxRtcpOut;
    StrmTimerHandle transLogTimer;
    StrmTimerHandle snpTimer;
    StrmTimerHandle nwStaticTimer;
    StrmTimerHandle h460Timer;
    StrmRtcpItem rtcpItems[STRM_CHANNEL_NUM];
    StrmChannel channels[STRM_CHANNEL_NUM];
    StrmLatestRtpInfo latestRtp;
    StrmUser *owner; /* null when free */
    OsMutex *lock;
};

struct StrmUser {
    u8 id; /* 1..6, fixed at start-up */
    u8 inUse;
    u32 userType; /* STRM_INVALID_USER_TYPE after cleaning */
    u32 maxBandwidth;
    u32 maxBandwidthPerSec;
    u32 maxBandwidthPer10Ms;
    StrmLossLog lossLog[STRM_SESSION_NUM][STRM_LOG_SLOT_NUM];
    u32 logSeconds;
    u32 enabledByDir[STRM_DIR_NUM];
    i64 pacing[4]; /* STRM_PACE_*: carry, burst time, burst amount, burst count */
    StrmStrgyLineRetransCtrl lineRetrans;
    StrmSession sessions[STRM_SESSION_NUM];
    StrmTimerHandle bandDetectTimer;
    StrmStrgyBdDetect *bandDetect;
    u8 bandDetectEnabled;
    StrmTimerHandle logTimer;
    StrmQueueEntry queues[STRM_QUEUE_NUM];
    StrmAppCtrlQueue appCtrlQueues[2][STRM_QUEUE_NUM];
    u32 queueNum;
    u32 lastSendPassUs; /* elapsed time of the latest paced tick */
    OsMutex *lock;
};

typedef struct {
    u32 running;
    u32 pollTimeoutUs;
    u64 threadId;
} StrmRecvThreadManager;

typedef struct {
    u64 rtp;
    u64 session;
    u64 channel;
} StrmCryptoEntry;

typedef struct {
    u32 refs;
    u32 queueId;
} StrmPeerQueue;

typedef void (*StrmDbgTraceFn)(const char *format, ...);

typedef struct {
    u32 localSockMode;
    u32 remoteSockMode;
    u32 qos[STRM_SESSION_NUM];
    u32 h460Mode;
    u8 autoBandwidth;
    u8 earlySnp;
    u8 traceSwitch[5]; /* 0..3 gate the trace levels 0..3 */
    StrmDbgTraceFn dbgTrace;
} StrmSocketConfig;

typedef struct StrmMsgPool StrmMsgPool;

typedef struct {
    StrmUser *pstUserArray;
    u32 streamLogCalls;
    u32 *g_logPrintTh[STRM_USER_NUM];
    StrmRecvThreadManager *g_receiveThreadManager;
    u8 recvSendRunning;
    StrmSocketConfig sockCfg;
    u32 startValue; /* 10000 at start-up */
    void *tunnelUser;
    OsMutex lock; /* the stream lock */
    StrmMsgPool *pStrmMsg;
    u64 ssrcChangeMs[STRM_SESSION_NUM];
    u32 transLogRuns;
    StrmCryptoEntry *g_encryptionSession;
    StreamNotifyCallback serverCallback; /* non-null: the stream task runs */
    StrmTimerHandle tickTimer;
    StrmTimerHandle streamLogTimer;
    u32 screenSendActive;
    u32 asyncFailures;
    u64 lastScreenSendUs;
    u64 lastTickUs;
    StrmChannel *map[STRM_MAP_SIZE];
} StrmGlobal;

extern StrmGlobal g_strm;

/* mp_stream_model.cpp */
StrmUser *StrmCheckUserById(u32 userId);
StrmUser *StrmCheckUserByStrmId(u32 userType);
StrmChannel *StrmCheckChannelByStrmNo(u32 strmNo);
StrmChannel *StrmGetChannel(StrmSession *session, u32 dir);
StrmChannel *StrmChannelIterator(StrmSession *session, u32 dir, StrmChannel *channel);
StrmChannel *StrmGetActiveChannel(StrmSession *session, u32 dir);
u32 StrmActiveChannel(StrmSession *session, u32 dir);
StrmChannel *StrmGetChannelByHandle(StrmSession *session, u64 rtp);
bool StrmLockUser(StrmUser *user);
void StrmUnlockUser(StrmUser *user);
bool StrmLockSession(StrmSession *session);
void StrmUnlockSession(StrmSession *session);
bool StrmLockChannel(StrmChannel *channel);
void StrmUnlockChannel(StrmChannel *channel);
bool StrmStrmNoValid(u32 strmNo);
u32 StrmMapIndex(u32 strmNo);
StrmChannel *StrmAllocChannel(StrmSession *session, u32 strmNo);
void StrmSetQueue(StrmUser *user, u32 queueId, u32 strmNo, u8 serverTransfer);
void StrmDelQueue(StrmUser *user, u32 strmNo);
u32 StrmGetQueueId(StrmUser *user, u32 strmNo);
bool IsPeerQueue(u32 queueId);
u32 StrmPeerQueueRefs(u32 queueId);
void StrmUpdateScreenSendActive(void);

/* mp_stream_lifecycle.cpp */
void StrmCleanChannel(StrmChannel *channel);
void StrmCleanSession(StrmSession *session);
void StrmCleanUser(StrmUser *user);
u32 StrmAllocSession(StrmUser *user, u32 mediaType);

/* mp_stream_crypto.cpp */
/* The crypto lookup table, by the low byte of an RTP or RTCP instance
 * handle; the hooks read it without the stream lock. */
void strmSetCryptoChannelSession(u64 instance, StrmSession *session, StrmChannel *channel);
/* The session or channel of instance, null when the entry holds another one. */
StrmSession *strmGetCryptoChannelSession(const StrmCryptoEntry *table, u32 instance);
StrmChannel *strmGetCryptoChannel(const StrmCryptoEntry *table, u32 instance);
/* Writes the MKI into each of the record's keys (at most 4). */
void StrmSrtpSetMki(SrtpSecureCrypto *record, const u8 *mki, u32 len);
/* Protect hooks of the transports (TransCryptoFunc); ctx is the lookup table. */
void StrmRtcpEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status);
void StrmAudioEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status);
void StrmVideoEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status);
void StrmZirEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status);
/* Protects or opens in into out with the channel's zir-cipher session (a
 * copy without one); the result in *status (TRANS_CRYPTO_*). */
void strmEncryptRtpWithChannel(StrmChannel *channel, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status);
/* The asynchronous form of the session hook; nothing installs it. */
void StrmVideoHardEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out,
                                volatile u32 *status);

/* mp_stream_task.cpp */
typedef struct {
    StrmAsyncFn function;
    u64 argument;
    u8 data[STRM_MSG_DATA_LEN];
    u32 length;
    u32 id;
    u8 taken;       /* guarded by the pool mutex */
    u32 generation; /* guarded by the pool mutex; grows at every take */
} StrmMsgBlk;

struct StrmMsgPool {
    u32 tail;
    u32 head;
    u32 free;
    u32 misses;
    u32 ring[STRM_MSG_BLK_NUM];
    StrmMsgBlk blocks[STRM_MSG_BLK_NUM];
    OsMutex mutex;
};

void StrmMsgInit(StrmMsgPool **pool);
StrmMsgBlk *StrmGetFreeMsgBlk(void);
void StrmFreeMsgBlk(u32 blockId);
StrmMsgBlk *StrmGetMsgBlk(u32 blockId);
u32 StrmMsgPoolFree(void);

/* What the feedback and logs call of the addressing and the data path
 * (mp_stream_sockcfg.cpp, mp_stream_procs.cpp). */
void StreamConfigAutoBandwith(u8 on);
u32 StrmGetSessionAvgRtt(StrmSession *session);
void StrmPrintBufferRecord(StrmSession *session);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_INTERNAL_H */

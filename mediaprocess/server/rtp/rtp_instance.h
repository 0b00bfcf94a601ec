/*
 * The RTP stack's instance table: 255 preallocated slots shared by RTP
 * instances, RTCP instances and transports, each named by a 32-bit handle
 * (slot, kind, direction and a random tag). Every operation that takes a
 * handle finds its slot through RtpComLockCtx, which takes the slot's lock and
 * checks the handle again under it, so a stale handle of a reused slot is
 * refused. Lock order: a slot lock, then the table lock; never the reverse.
 */
#ifndef RTP_INSTANCE_H
#define RTP_INSTANCE_H

#include <atomic>

#include "nuvi_base.h"
#include "os_lock.h"
#include "rtp_util.h"

NUVI_EXTERN_C_BEGIN

#define RTP_CTX_NUM 255u /* slots; 255 is never a slot index */

#define RTP_KIND_COMMON 0u
#define RTP_KIND_RTP 1u
#define RTP_KIND_RTCP 2u
#define RTP_KIND_TRANSPORT 3u
#define RTP_KIND_NUM 4u

#define RTP_DIR_UNKNOWN 0u
#define RTP_DIR_SEND 1u
#define RTP_DIR_RECV 2u
#define RTP_DIR_SENDRECV 3u
#define RTP_DIR_NUM 4u

#define RTP_HANDLE_SLOT(h) ((u32)(h)&0xFFu)
#define RTP_HANDLE_KIND(h) (((u32)(h) >> 8) & 0xFu)
#define RTP_HANDLE_DIR(h) (((u32)(h) >> 12) & 0xFu)
#define RTP_HANDLE_MAKE(slot, kind, dir, tag)                                                                          \
    ((u32)(slot) | ((u32)(kind) << 8) | ((u32)(dir) << 12) | (((u32)(tag)&0xFFFFu) << 16))

#define RTP_CREATE_PT 0xFFu
#define RTP_CREATE_CLOCK_RATE 90000u
#define RTP_CREATE_MAX_RETRANS 1u
#define RTP_QUEUE_AVG_WINDOW 5000
#define RTP_HISTORY_SECONDS 6u
#define RTP_RETRANS_ROUNDS 9u
#define RTP_STATISTIC_RECORDS 5u

/* One slot of g_astRtpCtx. handle and lock are read before the slot lock is
 * held, so they are atomic; the rest is guarded by the slot lock, and the
 * reference count by the table lock. */
typedef struct RtpComCtx {
    std::atomic<u64> handle; /* 0: free; written under the table lock */
    void *instance;          /* the kind's record, owned by the slot */
    u32 instanceSize;
    void *owner;  /* handed back to the callbacks */
    u32 refCount; /* guarded by the table lock */
    u32 streamNo;
    u32 queueId;
    u8 extendCheck;
    std::atomic<OsMutex *> lock; /* given by the creator; RtpComSetSync replaces it */
} RtpComCtx;

/* A buffer list; buffers are linked through their node { next, prev, head }. */
typedef struct RtpBufList {
    void *next;
    void *prev;
    struct RtpBufList *self;
    u32 count;
} RtpBufList;

typedef struct RtpJitterBuffer RtpJitterBuffer;

/* Callbacks of an RTP instance; buffers are RTP_BUFFER records. The stream
 * notify gets event 1 for a packet handed to the transport, 2 for one
 * received; the send-time callback gives a packet's send time; the receive
 * recovery writes up to size sequence numbers to ask for and gives their
 * number (0xFFFFFFFF: the stack chooses). */
typedef void (*RtpStreamNotifyFunc)(void *owner, u32 handle, u32 event, void *buffer);
typedef u32 (*RtpPktSendTimeFunc)(void *buffer);
typedef u32 (*RtpRecvRecoveryFunc)(void *owner, u32 handle, void *first, u32 *list, u32 size);

typedef struct {
    u32 packets;
    u32 octets;
    u32 bytes;
    u32 lost;
    u32 secondBytes;
} RtpSecondCounts;

typedef struct {
    u32 returned;
    u32 returnedBytes;
    u32 returnedBytes2;
    u32 timedOut;
    u32 late;
} RtpSecondReturns;

typedef struct {
    u32 longestLossRun;
    RtpSecondCounts counts;
    RtpSecondReturns returns;
    u32 expected;
    u32 returnedByRound[RTP_RETRANS_ROUNDS];
} RtpSecondHistory;

typedef struct {
    u32 words[7]; /* a sender report without its first word */
} RtpSrCopy;

typedef struct {
    u8 data[64];
} RtpStatisticRecord;

/* The record of an RTP instance (kind 1); zero-filled at creation. */
typedef struct RtpInstance {
    RtpComCtx *slot;
    u32 ulSsrc;
    u8 fixedSsrc;
    u8 payloadType;
    u32 clockRate;
    /* network counters */
    u32 nwPackets;
    u32 nwOctets; /* sent: payload octets, as the sender report counts; received: bytes */
    u32 nwBytes;
    u32 nwLost;
    u32 nwReturned;
    u32 nwReturnedBytes;
    u32 nwReturnedBytes2;
    u32 nwTimedOut;
    /* application counters */
    u32 appPackets;
    u32 appBytes;
    u32 appBytes2;
    u32 appMissing;
    /* current second */
    u32 curUsec;
    RtpSecondCounts cur;
    u32 lastSecondBytes;
    RtpSecondReturns curReturns;
    u32 curBaseIdx;
    u32 curReturnedByRound[RTP_RETRANS_ROUNDS];
    u32 curLongestLossRun;
    RtpSecondHistory history[RTP_HISTORY_SECONDS];
    u32 secondCounter;
    u32 recvCalls;
    u32 transportCalls;
    u32 verifyErrors;
    u32 ssrcChanges;
    u32 ssrcChangesSeen;
    u32 ptChanges;
    u32 appTimestamp;
    u32 appSsrc;
    u32 appSeqIdx;
    RtpSrCopy srCopy;
    u32 srTimeMs;
    RtpReportBlock lastBlock;
    u32 highestIdx;
    u32 firstIdx;
    u32 jumpNext;   /* receive: the number that confirms a held sequence jump */
    u8 jumpPending; /* receive: a jump was held and jumpNext is waited for */
    u64 firstPacketUsec;
    u32 timestamp;
    u8 hold;
    char lastPacketTime[16];
    u64 lastPacketTimeMs; /* wall-clock ms that lastPacketTime was written in */
    RtpBufList retransList;
    RtpBufList recoveryList;
    RtpBufList queueList;
    RtpBufList directList;
    RtpUtilAvg *queueAvg;
    RtpJitterBuffer *sendJitter;
    u32 maxRetrans;
    RtpJitterBuffer *recvJitter;
    u32 cacheMode;
    u32 recoveryTimerUsec;
    u32 recoveryDelayMs;
    u32 nwJitterMs;
    RtpStreamNotifyFunc streamNotify;
    RtpPktSendTimeFunc pktSendTime;
    RtpRecvRecoveryFunc recvRecovery;
    u32 running;
    u64 transport;
    u64 rtcp;
    u32 delaySeq;
    u32 delayInMs;
    u32 delayOutMs;
    u32 ulCycleUsec;
    u64 lastPacketUsec;
    RtpStatisticRecord statistics[RTP_STATISTIC_RECORDS];
} RtpInstance;

extern RtpComCtx g_astRtpCtx[RTP_CTX_NUM];

/* Printable names of kinds, directions and trace levels. */
const char *RtpKindName(u32 kind);
const char *RtpDirName(u32 dir);
const char *RtpLevelName(u32 level);

u32 RtpInit(void);
void RtpDeInit(void);
/* Writes the new handle to *handle; 1 when no slot was free or init failed. */
u32 RtpCreateInstance(void *owner, OsMutex *lock, u32 kind, u32 dir, u32 *handle, u32 streamNo);
RtpComCtx *RtpComAssignCtx(void *owner, u32 kind, u32 dir, OsMutex *lock);
/* The handle again with one more reference, 0 when it is invalid. */
u32 RtpCopyInstance(u32 handle);
/* Drops one reference and writes 0 to *handle; an invalid handle stays. */
u32 RtpDestoryInstance(u32 *handle);
void RtpComFreeCtx(RtpComCtx *slot);
u32 RtpComSetSync(u32 handle, OsMutex *lock);
u32 RtpConfigTransport(u32 rtp, u32 transport);
u32 RtpConfigTransportMultiplex(u32 rtp, u64 value, u32 length);
u32 RtpSetRtcpHandle(u32 rtp, u32 rtcp);
u32 RtpInstanceInit(RtpComCtx *slot, u32 dir);
void RtpInstanceDeInit(RtpComCtx *slot);

/* The lock of the table's assignment and reference counts. */
OsMutex *RtpComTableLock(void);

/* The slot of a valid handle with its lock held, or none (logged with the
 * caller's name unless func is none). RtpComUnlockCtx releases it. */
RtpComCtx *RtpComLockCtx(u32 handle, const char *func);
void RtpComUnlockCtx(RtpComCtx *slot, OsMutex *lock);
/* The same for an RTP instance: kind 1, the record's size and pointer; *lock
 * receives the lock to release. */
RtpInstance *RtpLockInstance(u32 handle, const char *func, const char *text, OsMutex **lock);
/* The same for a receive instance, when ok: none otherwise, logged with the
 * caller's name as "Invaild context " or "Invaild rtp instance". */
RtpInstance *RtpLockRecvInstance(u32 handle, u32 ok, const char *func, OsMutex **lock);

/* ---- of later parts of the stack (weak stand-ins in standin_rtp_stack.cpp) ---- */
typedef u32 (*RtpRecvHandler)(u32 rtp, void *buffer);
typedef u32 (*RtpSendHandler)(u32 rtp, void *buffer);
typedef void (*RtpTickHandler)(u32 rtp, u32 elapsed);
void RtpRecordInstance(RtpComCtx *slot);
void RtpFreeJitterBuffer(RtpJitterBuffer **buffer);

NUVI_EXTERN_C_END

#endif /* RTP_INSTANCE_H */

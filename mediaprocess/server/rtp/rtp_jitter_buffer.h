/*
 * Sequence buffers of an RTP instance: the receive jitter buffer and the
 * send buffer kept for retransmission. Packets are ordered by their 32-bit
 * sequence index in a data list, missing indexes get recovery nodes in a
 * recovery list, a status array finds any held index in constant time and
 * a ring of rounds measures how long packets have been held.
 */
#ifndef RTP_JITTER_BUFFER_H
#define RTP_JITTER_BUFFER_H

#include "nuvi_base.h"
#include "rtp_buffer.h"

NUVI_EXTERN_C_BEGIN

/* The RTP view of the buffer record: the sequence index is the word at
 * offset 24 of the header. */
static inline u32 RtpJbBufSeqIdx(const RTP_BUFFER *buf)
{
    return buf->memSize;
}
static inline void RtpJbBufSetSeqIdx(RTP_BUFFER *buf, u32 idx)
{
    buf->memSize = idx;
}

/* An instance list: a node whose head points to itself, and its count. */
typedef struct {
    OsShmBuffNode node;
    u64 count;
} RtpBufferList;
/* An empty list. */
void RtpBufferListInit(RtpBufferList *list);
/* Puts buf at the end of list / takes it out of list, and counts. */
void RtpBufferListAppend(RtpBufferList *list, RTP_BUFFER *buf);
void RtpBufferListUnlink(RtpBufferList *list, RTP_BUFFER *buf);

struct RtpInstance;
typedef struct RtpJitterBuffer RtpJitterBuffer;

typedef void (*RtpJbSeqLostFunc)(struct RtpInstance *owner, RtpJitterBuffer *jb, u32 first, u32 count);
typedef void (*RtpJbPacketFunc)(struct RtpInstance *owner, RtpJitterBuffer *jb, RTP_BUFFER *buf);

/* A handler row, in column order. */
typedef struct {
    RtpJbSeqLostFunc seqLost;
    RtpJbPacketFunc disOrder;
    RtpJbPacketFunc conflict;
    RtpJbPacketFunc newData;
    RtpJbPacketFunc outOfOrder;
} RtpJbHandlers;

#define RTP_JB_STATUS_NUM 4000u
#define RTP_JB_ROUND_NUM 5000u
#define RTP_JB_NONE 0xFFFFFFFFu
#define RTP_JB_RECV_RESERVE 128u
#define RTP_JB_MARKER_SHIFT 28
#define RTP_JB_POOL_MASK 0x0FFFFFFFu

typedef struct {
    u32 seqIdx;
    u32 duration; /* microseconds since the previous round */
    u32 packets;
} RtpJbRound;

/* The data area of a recovery node begins with this; the packet data
 * start after the head room is only 4-byte aligned. */
typedef struct __attribute__((packed)) {
    u32 requestCount;
    u32 stamp;
    RTP_BUFFER *data; /* the packet that arrived for the index */
} RtpJbRecoverInfo;

struct RtpJitterBuffer {
    u32 interval; /* ms */
    struct RtpInstance *owner;
    RtpJbHandlers handlers;
    u32 discardPackets;
    u32 discardBytes;
    u32 markerCount[3]; /* markers 1, 2, 3 */
    u32 readPos;        /* RTP_JB_NONE: nothing read */
    u32 reserve;
    u32 ringHead;
    u32 ringTail;
    u32 roundsKept;
    u32 keptDuration; /* us */
    RtpJbRound ring[RTP_JB_ROUND_NUM];
    u32 roundPackets;
    u32 totalPackets;
    u32 totalDuration;
    u32 windowAvg; /* us per packet as of the newest round with packets */
    u32 appHead;
    u32 appPackets;
    u32 appDuration;
    u32 appLimit; /* us */
    RtpBufferList *dataList;
    RtpBufferList *recoverList;
    u32 status[RTP_JB_STATUS_NUM];
};

u32 RtpCreateJitterBuffer(struct RtpInstance *owner, RtpBufferList *dataList, RtpBufferList *recoverList,
                          const RtpJbHandlers *handlers, u32 reserve, RtpJitterBuffer **out);
void RtpFreeJitterBuffer(RtpJitterBuffer **jb);

void RtpSetJbInterval(RtpJitterBuffer *jb, u32 interval);
u32 RtpJbLength(const RtpJitterBuffer *jb);
u32 RtpDataNumInJb(const RtpJitterBuffer *jb);
/* Index of the oldest / newest kept round; RTP_JB_NONE when none is kept. */
u32 RtpMinSeqInJb(const RtpJitterBuffer *jb);
u32 RtpMaxSeqInJb(const RtpJitterBuffer *jb);
u32 RtpPktAvgDelay(const RtpJitterBuffer *jb);
u32 RtpUserPktAvgDelay(const RtpJitterBuffer *jb);
void RtpSetUserPktDelayCalcInterval(RtpJitterBuffer *jb, u32 limit);

/* 0 stored, 1 refused (the caller keeps the packet). */
u32 RtpAddData2SeqBuff(RtpJitterBuffer *jb, RTP_BUFFER *buf);
u32 RtpAddData2SeqBuffWithoutCallback(RtpJitterBuffer *jb, RTP_BUFFER *buf);
/* The new recovery node, or null. */
RTP_BUFFER *RtpAddRecover2SeqBuff(RtpJitterBuffer *jb, u32 idx, u32 stamp);

RTP_BUFFER *RtpReadNextData(RtpJitterBuffer *jb, u32 peek);
RTP_BUFFER *RtpGetReadPointer(RtpJitterBuffer *jb);
RTP_BUFFER *RtpGetDataHeader(RtpJitterBuffer *jb);
RTP_BUFFER *RtpPeekDataSeqBuff(RtpJitterBuffer *jb, u32 idx);
RTP_BUFFER *RtpPeekRecvrySeqBuff(RtpJitterBuffer *jb, u32 idx);
RTP_BUFFER *RtpPeekNextRecvery(RtpJitterBuffer *jb, RTP_BUFFER *buf);
RTP_BUFFER *RtpGetDataSeqBuff(RtpJitterBuffer *jb, u32 idx);
RTP_BUFFER *RtpGetBufferBySeqNum(RtpJitterBuffer *jb, u32 idx);
static inline RtpJbRecoverInfo *RtpJbRecoverOf(RTP_BUFFER *node)
{
    return (RtpJbRecoverInfo *)(void *)node->pData;
}

void RtpSetSeqBuffMarker(RtpJitterBuffer *jb, u32 idx, u32 marker);

/* Closes a round of the elapsed microseconds: 1 when the kept window changed. */
u32 RtpUpdateRound(RtpJitterBuffer *jb, u32 duration);
void RtpFlushJitterBuffer(RtpJitterBuffer *jb, u32 elapsed);
void RtpDiscardJitterBuffer(RtpJitterBuffer *jb, u32 first, u32 last);
/* Frees everything; unread packets go to keep when it is given. */
void RtpResetJitterBuffer(RtpJitterBuffer *jb, RtpBufferList *keep);
void RtpClearBuffList(RtpBufferList *list);
void RtpFreeSpecifcIdx(RtpJitterBuffer *jb, RTP_BUFFER *buf);
void RtpFreeSpecifcByIdx(RtpJitterBuffer *jb, u32 idx);

NUVI_EXTERN_C_END

#endif /* RTP_JITTER_BUFFER_H */

/*
 * The fixed jitter buffer: up to 85 received RTP packets kept in a list
 * sorted by sequence number (16-bit, wrapping; a distance above 60000 is a
 * wrap). It starts playing once more than the jitter number of packets is
 * queued, then hands out one packet per request in sequence order, reports
 * each missing sequence number once as lost, and corrects its fill level
 * when it stays outside the jitter number +-1 for 200 requests.
 *
 * Packets are copied into the buffer's own 2048-byte nodes: take a free
 * node (AudioJitBufGetEmptyBuffer), fill its data area and length, sort it
 * in (AudioJitBufSortPacket; a refused node goes back to the free list).
 * No allocation after creation, no locks: one task uses a buffer.
 */
#ifndef ACM_FJB_H
#define ACM_FJB_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Results (the creation and free-node codes go through the error output). */
#define AUDIOJITBUF_OK 0x7FFF0000u
#define AUDIOJITBUF_ERR_NULL_HANDLE 0x7FFF0001u
#define AUDIOJITBUF_ERR_INVALID_HANDLE 0x7FFF0002u /* also a failed reset */
#define AUDIOJITBUF_ERR_NULL_PARAM 0x7FFF0003u
#define AUDIOJITBUF_ERR_PARAM_RANGE 0x7FFF0004u
#define AUDIOJITBUF_ERR_NULL_STATUS 0x7FFF0005u
#define AUDIOJITBUF_ERR_CMD 0x7FFF0006u
#define AUDIOJITBUF_ERR_ALLOC 0x7FFF0007u
#define AUDIOJITBUF_ERR_NULL_NODE 0x7FFF0008u
#define AUDIOJITBUF_ERR_PT 0x7FFF000Au         /* payload type not the buffer's */
#define AUDIOJITBUF_ERR_NOT_FILLED 0x7FFF000Bu /* still filling */
#define AUDIOJITBUF_ERR_WITHHELD 0x7FFF000Cu   /* level adjustment: no packet this time */
#define AUDIOJITBUF_ERR_EMPTY_SORTLINK 0x7FFF000Du
#define AUDIOJITBUF_ERR_LOST 0x7FFF000Eu    /* the next sequence number is missing */
#define AUDIOJITBUF_ERR_DISCARD 0x7FFF000Fu /* duplicate, out of window, or not an RTP packet */
#define AUDIOJITBUF_ERR_NO_FREE_NODE 0x7FFF0010u
#define AUDIOJITBUF_ERR_NODE_NO_DATA 0x7FFF0012u
/* A reset that found a node without its data area. */
#define AUDIOJITBUF_ERR_RESET 0xFFFFFFFFu

/* Nodes, the bytes of each node's data area (the most one packet may have;
 * AudioJitBufGetPacket's output must hold this many), and the most packets
 * the sort list may be asked to hold. */
#define AUDIOJITBUF_NODES 85u
#define AUDIOJITBUF_NODE_BYTES 2048u
#define AUDIOJITBUF_MAX_SORT 85u
/* The shortest packet sorted in: the RTP fixed header. */
#define AUDIOJITBUF_RTP_HEAD_BYTES 12u

/* AudioJitBufControl commands. */
#define AUDIOJITBUF_CMD_SET_PT 0u
#define AUDIOJITBUF_CMD_SET_MAX_SORT 1u
#define AUDIOJITBUF_CMD_SET_JITTER 2u
#define AUDIOJITBUF_CMD_RESET 3u

/* A packet node: its data area, the packet's length, the next node. */
typedef struct RtpDataNode {
    u8 *pData;
    u32 udwDataLen;
    struct RtpDataNode *pNext;
} RtpDataNode;

/* Creation parameters (pstParams). */
typedef struct {
    u32 udwPayloadType;
    u32 udwMaxCanSortPackets; /* at most AUDIOJITBUF_MAX_SORT */
    u32 udwJitterNum;         /* 1..udwMaxCanSortPackets */
} AudioJitBufParams;

/* AudioJitBufControl's parameters. */
typedef struct {
    u32 udwPayloadType;
    u32 udwMaxCanSort;
    u32 udwJitterNum;
    u32 udwStartDepth;
    u32 udwMaxDynJitNum;
    u32 udwDynJitFactor;
    u32 udwSampleNumms;
} AudioJitBufCtrlParams;

/* AudioJitBufGetStatus: 31 words. */
typedef struct {
    u32 udwPtVal;
    u32 udwMaxSort;
    u32 udwJitNum;
    u32 udwInSortLink;
    u32 udwEnable;
    u32 udwTotalRcv;
    u32 udwDropPacket;
    u32 udwEmptyBuf;
    u32 udwLostPkt;
    u32 udwReserved9;
    u32 udwSendPkt;
    u32 udwConFailTime;
    u32 udwSyncCount;
    u32 udwReserved13;
    u32 udwReserved14;
    u32 udwAdjDropPkt;
    u32 udwAdjWaitPkt;
    u32 udwJustJoin;
    u32 udwNeedPkt;
    u32 udwNextPktSeq;
    u32 udwReserved20;
    u32 udwJitBufEnableCnt;
    u32 udwDynJitTime;
    u32 udwMaxDynJitNum;
    u32 udwCurCntTime;
    u32 udwAdjTime;
    u32 udwSampleNumms;
    u32 udwTimeStampDif;
    u32 udwMinJitValue;
    u32 udwMaxJitValue;
    u32 udwCurJitValue;
} AudioJitBufStatus;
NUVI_STATIC_ASSERT(sizeof(AudioJitBufStatus) == 31 * sizeof(u32), "AudioJitBufStatus is 31 words");

/* The sort-list entry's head, count and receive statistics. */
typedef struct {
    RtpDataNode *pHead;
    u16 udwCurrDataNumInBuff;
    u16 uwLastSeq;
    u32 udwHighestSeq;
    u32 udwRcvPackets;
    u32 udwLastTimeStamp;
} AudioJitBufRcvEntry;

typedef struct AudioJitBuf AudioJitBuf;

/* Null on failure; *error AUDIOJITBUF_OK or the reason. */
NUVI_API AudioJitBuf *AudioJitBufCreat(const AudioJitBufParams *pstParams, u32 *error);
NUVI_API u32 AudioJitBufDelete(AudioJitBuf *handle);
NUVI_API u32 AudioJitBufReset(AudioJitBuf *handle);
NUVI_API u32 AudioJitBufControl(AudioJitBuf *handle, u32 command, const AudioJitBufCtrlParams *pstParams);
NUVI_API u32 AudioJitBufGetStatus(AudioJitBuf *handle, AudioJitBufStatus *status);
/* A free node (null with *error set: AUDIOJITBUF_ERR_NO_FREE_NODE when the
 * buffer is full). */
NUVI_API RtpDataNode *AudioJitBufGetEmptyBuffer(AudioJitBuf *handle, u32 *error);
NUVI_API u32 AudioJitBufReturnEmptyBuffer(AudioJitBuf *handle, RtpDataNode *node);
/* Sorts a filled node in: 0, or the node is back in the free list and the
 * code says why. */
NUVI_API u32 AudioJitBufSortPacket(AudioJitBuf *handle, RtpDataNode *node);
/* Copies the next packet into out (AUDIOJITBUF_NODE_BYTES) and its length
 * into *length: 0, or AUDIOJITBUF_ERR_LOST for a missing one (conceal one
 * frame), or another code when there is none. */
NUVI_API u32 AudioJitBufGetPacket(AudioJitBuf *handle, u8 *out, u32 *length);
/* Flushes the sort list while filling. */
NUVI_API u32 AudioJitBufSeqJumpProcess(AudioJitBuf *handle);
NUVI_API void AudioJitBufZeroRcvEntry(AudioJitBufRcvEntry *entry);

NUVI_EXTERN_C_END

#endif /* ACM_FJB_H */

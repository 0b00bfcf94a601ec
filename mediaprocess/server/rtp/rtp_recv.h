/*
 * The receive side of an RTP instance: the receive handler that checks and
 * files every packet a transport hands in, the handler rows of the sequence
 * buffers, the reads of the stream layer, the cache operations on an
 * instance handle, the reception statistics and network information, and
 * the test loss that marks packets on the send side.
 *
 * Every operation that takes a handle runs under the slot lock; the lock is
 * re-entrant (a marker packet and an SSRC change take it again).
 */
#ifndef RTP_RECV_H
#define RTP_RECV_H

#include <stddef.h>

#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"
#include "rtp_shared.h"
#include "rtp_transport.h"

NUVI_EXTERN_C_BEGIN

/* Cache modes of an instance. */
#define RTP_CACHE_NULL 0u
#define RTP_CACHE_ARQ 1u
#define RTP_CACHE_NACK 2u
#define RTP_CACHE_SORT 3u
#define RTP_CACHE_ONLY 4u

/* Modes of RtpRecvBuffer. */
#define RTP_RECV_DELAYED 0u  /* only once the jitter window has passed over it */
#define RTP_RECV_IN_ORDER 1u /* the next index, or across a gap once it is settled */
#define RTP_RECV_PEEKED 2u   /* the next packet at once, marked peeked */
#define RTP_RECV_PEEK 3u     /* the next packet without reading it */

/* The stream-notify event of a received packet. */
#define RTP_NOTIFY_RECV 2u

#define RTP_SEND_JB_INTERVAL 2000u /* ms, the send buffer's interval */
#define RTP_CROSS_THRESHOLD 130u

/* Bits of the buffer header word that the stack uses. */

/* ---- the receive path ---- */
/* Verdicts of the header checks of a received packet. */
#define RTP_RECV_CHECK_OK 0u
#define RTP_RECV_CHECK_SHORT 1u     /* 12 bytes or fewer, or not version 2 */
#define RTP_RECV_CHECK_EXTENSION 2u /* a checked extension too long or past the end */
#define RTP_RECV_CHECK_MALFORMED 3u /* CSRC list, extension or padding past the payload */
/* The checks of len bytes at pkt; with extendCheck a header extension
 * (behind the CSRC list) must end before the packet does and hold at most
 * three words. *words receives that extension's length field (0 when the
 * packet is too short to hold it). */
u32 RtpRecvCheckPacket(const u8 *pkt, u32 len, u8 extendCheck, u32 *words);

/* 0 when the packet was taken (stored, or ignored as a skip or duplicate),
 * 1 when it was refused. record is a TransRecvRecord; the buffer stays the
 * caller's, the source address is carried along unread. */
u32 RtpRecvData(u32 rtp, void *record);
/* 0 with a buffer in *out (a new reference, except in mode RTP_RECV_PEEK),
 * 1 when none is due. */
u32 RtpRecvBuffer(u32 rtp, RTP_BUFFER **out, u32 mode);
typedef u32 (*RtpRecvVisitor)(RTP_BUFFER *buf, void *arg);
u32 RtpGetRecvBuffer(u32 rtp, RtpRecvVisitor visit, void *arg);
u32 RtpGetLatestRecvBuffer(u32 rtp, RTP_BUFFER **out);
void RtpDiscardRecvBuffer(u32 rtp, u32 first, u32 last);
u32 RtpInsertBuffer(u32 rtp, RTP_BUFFER *buf);
RTP_BUFFER *RtpPeekDataBySeqNum(u32 rtp, u16 seq);
u32 RtpIsStreamCrossed(u32 rtp, u32 threshold, u32 *kind, u32 *count);
u32 RtpResetStatistics(u32 rtp);
void RtpRestSession(RtpInstance *inst);

/* The handler rows, copied into a sequence buffer when it is created. */
extern const RtpJbHandlers g_rtpRecoveryRow;
extern const RtpJbHandlers g_rtpNetworkRow;
extern const RtpJbHandlers g_rtpRetransRow;

/* ---- cache operations on an instance ---- */
u32 RtpConfigCache(u32 rtp, u32 mode);
u32 RtpUpdateJitterBuffer(u32 rtp, u32 interval);
u32 RtpSinglePacketDelay(u32 rtp, u32 *avg1, u32 *avg2);
/* cache mode, network jitter, interval, packets held, highest index, lowest
 * index, discarded packets, discarded bytes */
#define RTP_CACHE_INFO_WORDS 8u
u32 RtpGetCacheInfo(u32 rtp, u32 *out);
/* Frees every buffer of an instance list and leaves it empty. */
void RtpFreeBufferList(RtpBufList *list);
/* An instance list as the sequence buffers see it (the same layout). */
static inline RtpBufferList *RtpInstList(RtpBufList *list)
{
    return (RtpBufferList *)(void *)list;
}

/* ---- statistics and network information ---- */
typedef struct {
    u32 kind;
    u32 direction;
    u32 payloadType;
    float networkLoss;
    float residualLoss;
    float requestRatio;
    float recoveryByRtt[RTP_RETRANS_ROUNDS];
    u32 secondCounter;
    u32 packets;
    u32 bytes;
    u32 octets;
    u32 lost;
    u32 expected;
    u32 returned;
    u32 returnedBytes;
    u32 timedOut;
    u32 secondBytes;
} RtpNetworkInfo;
NUVI_STATIC_ASSERT(sizeof(RtpNetworkInfo) == 100, "RtpNetworkInfo is 25 words");

typedef struct {
    u32 verifyErrors;
    u32 ssrcChanges;
    u32 ssrcChangesSeen;
    u32 ptChanges;
} RtpErrorInfo;

typedef struct {
    u32 now;
    u32 max;
    u32 min;
} RtpQPktInfo;

#define RTP_PERIODS_TOTAL 0xFFFFFFFFu
#define RTP_PERIODS_HISTORY 255u
#define RTP_LOSS_RESIDUAL 0u
#define RTP_LOSS_NETWORK 1u

void RtpCalcNetworkStatic(RtpInstance *inst, u32 elapsed);
float RtpNetworkLoss(RtpInstance *inst, u32 mode, u32 periods);
u32 RtpGetNetworkInfo(u32 rtp, RtpNetworkInfo *out, u32 periods);
float RtpRecoveryRatio(RtpInstance *inst);
float RtpRecoveryBytesRatio(RtpInstance *inst);
float RtpRecoveryRatioByRtt(RtpInstance *inst, u32 k);
u32 RtpLiRecvSR(u32 rtp, u32 rtcp, const RtcpSR *sr);
u32 RtpLiRecvSrcList(u32 rtp, const RtpReportBlock *block);
u32 RtpGetErrorInfo(u32 rtp, RtpErrorInfo *out);
u32 RtpGetQPktInfo(u32 rtp, RtpQPktInfo *out);
u32 RtpDataQueWidth(RtpInstance *inst);
u32 RtpDataQueMin(RtpInstance *inst);
u32 RtpDataQueMax(RtpInstance *inst);
u32 RtpUpdateStatisticRecord(u32 rtp);

/* ---- test loss (one setting each for the whole stack) ---- */
u32 RtpConfigTestLostRate(u32 rate);
u32 RtpConfigTestContinuousLostRate(u32 rate);

NUVI_EXTERN_C_END

#endif /* RTP_RECV_H */

/*
 * The send side of an RTP instance and its stream identity: the setters and
 * getters the stream layer uses, the packet queue that RtpSendBuffer fills
 * and RtpSendData empties for the transport, the sender part of an RTCP
 * sender report, and retransmission: answering NACK and ARQ requests from
 * the send buffer, the request list the receive side builds, and the
 * consecutive-loss counts both sides exchange.
 */
#ifndef RTP_SEND_H
#define RTP_SEND_H

#include "nuvi_base.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"
#include "rtp_shared.h"

NUVI_EXTERN_C_BEGIN

/* Send flags of RtpSendBuffer: set = the instance writes that header field. */
#define RTP_SEND_FLAG_PT 1u
#define RTP_SEND_FLAG_SEQ 2u
#define RTP_SEND_FLAG_TS 4u
#define RTP_SEND_FLAG_SSRC 8u

#define RTP_SEND_QUEUE_MAX 4000u    /* queued packets above this refuse more */
#define RTP_SEND_DELAY_SAMPLE 9527u /* sampled sequence numbers are multiples of it */
#define RTP_NOTIFY_SENT 1u
#define RTP_NOTIFY_RECEIVED 2u
#define RTP_MAX_RETRANS_LIMIT 10u
#define RTP_RECOVERY_CB_ENTRIES 512u
#define RTP_RECOVERY_STACK_CHOOSES 0xFFFFFFFFu
#define RTP_NTP_UNIX_OFFSET 2208988800u /* seconds from 1900 to 1970 */
#define RTP_CACHE_ARQ 1u                /* cache modes that request retransmissions */
#define RTP_CACHE_NACK 2u

/* The send byte (offset 22) and flag byte (offset 23) of a buffer. */

/* The sender part of a sender report. */
typedef struct {
    u32 ssrc;
    u32 ntpSec;
    u32 ntpFrac;
    u32 rtpTs;
    u32 packets;
    u32 octets;
} RtpSendReport;
NUVI_STATIC_ASSERT(sizeof(RtpSendReport) == 24, "RtpSendReport is 24 bytes");

/* A request list: count, then { PID, BLP } entries as in a generic NACK. */
#define RTP_RECOVERY_LIST_MAX 256u
typedef struct {
    u32 pid;
    u32 blp;
} RtpRecoveryEntry;
typedef struct {
    u32 count;
    RtpRecoveryEntry entries[RTP_RECOVERY_LIST_MAX];
} RtpRecoveryList;
NUVI_STATIC_ASSERT(sizeof(RtpRecoveryList) == 4 + 8 * RTP_RECOVERY_LIST_MAX, "count and entries, no padding");

/* The consecutive-loss record of a "CTLN" report. */
typedef RtcpCtlnItem RtpContinueLost;

/* ---- identity and configuration ---- */
u32 RtpSetSsrcValue(u32 rtp, u32 ssrc, u8 fixed);
u32 RtpSetPayload(u32 rtp, u8 pt);
u32 RtpSetClockRate(u32 rtp, u32 hz);
u32 RtpSetBandwidth(u32 rtp, u32 rate);
u32 RtpSetBurstyBandwidth(u32 rtp, u32 burst);
u32 RtpSetOriginalTimeStamp(u32 rtp, u32 ts);
u32 RtpSetOriginalSeqNum(u32 rtp, u32 seq);
u32 RtpResetSeqNum(u32 rtp);
u32 RtpSetExtendBEDE(u32 handle, u8 value);
u32 RtpSetQueueId(u32 handle, u32 queueId);
u32 RtpSetStreamNotify(u32 rtp, RtpStreamNotifyFunc func);
u32 RtpSetPktSndTmCallback(u32 rtp, RtpPktSendTimeFunc func);
u32 RtpSetCreateRecvRecovery(u32 rtp, RtpRecvRecoveryFunc func);
u32 RtpSetRecoverDelayLevel(u32 rtp, u32 ms);
u32 RtpSetMaxRetransNum(u32 rtp, u32 n);
u32 RtpUpdateNwJitter(u32 rtp, u32 ms);
u32 RtpSetIsRunning(u32 rtp, u32 value);
u32 RtpGetIsRunning(u32 rtp);
u32 RtpGetSSRC(u32 rtp);
u32 RtpGetMaxSeq(u32 rtp);
u32 RtpGetMaxTs(u32 rtp);
u32 RtpFillSendReport(u32 rtp, RtpSendReport *out);

/* ---- packets ---- */
/* Puts buf at the end of one of the instance's send lists and counts it. */
void RtpSendListAppend(RtpBufList *list, RTP_BUFFER *buf);
/* 0: the instance owns the buffer; 1: it stays the caller's. */
u32 RtpSendBuffer(u32 rtp, RTP_BUFFER *buf, u32 flags);
/* out (an RTP_BUFFER **) receives a reference for the transport; 1 when nothing is queued. */
u32 RtpSendData(u32 rtp, void *out);
/* The send-delay sample: a sampled sequence number passing for the first
 * time stores its entering time, passing again its leaving time. */
void RtpSendBufferUpdateDelayCaculate(RtpInstance *inst, const RTP_BUFFER *buf);

/* ---- retransmission ---- */
/* Also called by the debug commands (mp_server_calls.h); 0. */
u32 RtpConfigMaxResendRate(u32 rate);
u32 RtpGetMaxResendRate(void);
/* 0 added, 1 refused (the list is full). */
u32 RtpAddReoveryInfo(RtpRecoveryList *list, u32 idx);
float RtpRecvrReqRatio(RtpInstance *inst);
void RtpRecoverRetransmit(RtpInstance *inst, u32 idx);
/* Retransmits the index of seq and those of the other set bits of mask. */
void RtpArqRetransmit(RtpInstance *inst, u16 seq, u32 mask);
void RtpLiRecvRtpFb(u32 rtp, u32 rtcp, u32 fmt, u32 count, const RtcpNackItem *items);
u32 RtpLiRecvArqRequest(u32 rtp, u32 rtcp, u16 seq, u32 mask);
void RtpRecvContinueLostNum(u32 rtp, u32 count);
u32 RtpFillContinueLostNum(u32 rtp, RtpContinueLost *out);
u32 RtpGetRecoverInfo(u32 rtp, u32 *out, u32 periods);

/* ---- the tick and the receive side's requests ---- */
/* The tick handler registered with the transport; elapsed in microseconds. */
void RtpTickTask(u32 rtp, u32 elapsed);
void RtpRecoveryRequest(RtpInstance *inst);
/* ms until the next request; for an instance with a receive buffer. */
u32 RtpRecoveryReqDelay(RtpInstance *inst);
void RtpUpdateRecoverDelayAndCreateList(RtpInstance *inst, RtpRecoveryList *list);
void RtpSetRecoverNodeStatus(RtpInstance *inst, RTP_BUFFER *node, u32 mark);
void RtpUpdateContinueLostNum(RtpInstance *inst);

NUVI_EXTERN_C_END

#endif /* RTP_SEND_H */

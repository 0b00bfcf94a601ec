/*
 * RTCP instances of the RTP stack: one serves the send and receive RTP
 * instances of a session, composes RTCP compounds (reports, feedback,
 * application packets) into pool buffers for its transport to pull, sends
 * the stack's own ARQ packets at once, and walks received compounds,
 * handing reports and feedback to the attached RTP instances and to the
 * stream layer's callbacks.
 */
#ifndef RTP_RTCP_H
#define RTP_RTCP_H

#include "mediaprocess_msg.h"
#include "nuvi_base.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"
#include "rtp_shared.h"
#include "rtp_transport.h"
#include "rtp_util.h"

NUVI_EXTERN_C_BEGIN

#define RTCP_TABLE_NUM 255u
#define RTCP_RTT_DEFAULT 60u
#define RTCP_RTT_LIMIT 3000u
#define RTCP_TMMB_EXPONENT 10u
#define RTCP_TMMB_OVERHEAD 28u
#define RTCP_PSFB_PLI 1u
#define RTCP_PSFB_FIR 4u
#define RTCP_NOTIFY_SENT 1u /* the transport took a queued packet */
#define RTCP_NOTIFY_APP 2u  /* an application packet arrived */

typedef void (*RtcpStreamNotifyFunc)(void *owner, u32 rtcp, u32 event, RTP_BUFFER *buf);
typedef struct RtcpRateItem RtcpRateItem;
typedef void (*RtcpTmmbNotifyFunc)(void *owner, const RtcpRateItem *items, u32 count);
typedef void (*RtcpSndLostNotifyFunc)(void *owner, u32 rtp, u32 lossPerMille);
typedef void (*RtcpFirNotifyFunc)(void *owner, u32 rtp);

typedef struct {
    u64 rtp;
    u32 recvIframeCnt;
    u32 recvZoveveCnt;
    u32 recvCtlnCnt;
} RtcpSendEntry;

typedef struct {
    u64 rtp;
    u32 reqIframeCnt;
    u32 reqZoveveCnt;
    u32 reqCtlnCnt;
} RtcpRecvEntry;

/* The record of an RTCP instance (kind 2); zero-filled at creation. */
typedef struct {
    RtpComCtx *slot;
    u32 EncryptError;
    u32 antiLoss;
    RtpBufferList sendQueue;
    u8 firSeq;
    u32 sendPkgCnt;
    u32 RTT;
    RtcpSR storedSr;
    u32 storedSrMs; /* 0: none stored */
    RtcpStreamNotifyFunc streamNotify;
    RtcpTmmbNotifyFunc tmmbrNotify;
    RtcpTmmbNotifyFunc tmmbnNotify;
    RtcpSndLostNotifyFunc sndLostNotify;
    RtcpFirNotifyFunc firNotify;
    u8 sendNum;
    RtcpSendEntry sendTbl[RTCP_TABLE_NUM];
    u8 recvNum;
    RtcpRecvEntry recvTbl[RTCP_TABLE_NUM];
    u8 reportIdx;
    u32 recvPkgCnt;
    u64 transport;
    u32 badPkgCnt; /* compounds whose walk stopped at a bad length */
    u32 ownSsrc;   /* reporter SSRC while no send instance reports; 0 until drawn */
} RtcpInstance;

/* A rate item handed to the TMMBR and TMMBN callbacks. */
struct RtcpRateItem {
    u64 rtp; /* the matched instance, 0 for none */
    u32 kbps;
    RtpNwAddr source;
};
NUVI_STATIC_ASSERT(sizeof(RtcpRateItem) == 40, "a rate item is 40 bytes");

/* A recovery request list: a count and that many { first sequence, BLP }. */
typedef struct {
    u32 seq;
    u32 blp;
} RtcpReqEntry;
typedef struct {
    u32 count;
    RtcpReqEntry entries[];
} RtcpReqList;

/* ---- instance ---- */
u32 RtcpInstanceInit(RtpComCtx *slot, u32 dir);
void RtcpInstanceDeInit(RtpComCtx *slot);
u32 RtcpSetStreamNotify(u32 h, RtcpStreamNotifyFunc fn);
u32 RtcpSetTmmbrNotify(u32 h, RtcpTmmbNotifyFunc fn);
u32 RtcpSetTmmbnNotify(u32 h, RtcpTmmbNotifyFunc fn);
u32 RtcpSetSndLostNotify(u32 h, RtcpSndLostNotifyFunc fn);
u32 RtcpSetFirNotify(u32 h, RtcpFirNotifyFunc fn);
u32 RtcpConfigTransport(u32 h, u32 transport);
u32 RtcpConfigTransportMultiplex(u32 h, u32 which, u64 value, u32 len);
void RtcpSetAntiLoss(u32 h, u32 mode);
u32 RtcpTtl(u32 h);
u32 RtcpAttachRtpChannel(u32 rtcp, u32 rtp);
u32 RtcpDettachRtpChannel(u32 rtcp, u32 rtp);
u32 RtcpGetRtpIndex(const RtcpInstance *rec, u32 rtp);
u32 RtcpGetRtpBySsrc(const RtcpInstance *rec, u32 dir, u32 ssrc);
void RtcpIFrameCount(RtcpInstance *rec, u32 rtp);
void RtcpZoveveCount(RtcpInstance *rec, u32 rtp);
void RtcpCtlnCount(RtcpInstance *rec, u32 rtp);

/* ---- sending ---- */
u32 RtcpSendRtpFB(u32 h, u32 rtp, u32 fmt, u32 rate);
u32 RtcpSendCompFeekBack(u32 h, u32 fmt, const StreamFlowItem *flows, u32 n);
u32 RtcpSendPSFB(u32 h, u32 rtp, u32 type);
u32 RtcpSendApplicationSpecPkt(u32 h, u32 rtp, const u8 *data, u32 len);
u32 RtcpNetworkFeedback(u32 h);
u32 RtcpNackReqRecovery(u32 h, u32 rtp, const RtcpReqList *req);
u32 RtcpArqReqRecovery(u32 h, const RtcpReqList *req);
u32 RtcpArqReqTTL(u32 h);
/* Send callback of the transport: the oldest queued buffer, 0; 1 when none. */
u32 RtcpSendData(u32 h, void *out);
u32 RtcpGetNetWorkInfo(u32 h, u32 *out);
u32 RtcpInsPrint(RtpComCtx *slot, char *text, u32 size);
u32 RtcpStreamLogPrint(u32 h, char *text, u32 size);

/* ---- receiving ---- */
/* Receive callback of the transport; rec is a TransRecvRecord. */
u32 RtcpRecvData(u32 h, void *rec);
void RtcpHandleSR(RtcpInstance *rtcp, const u8 *pkt, u32 len);
void RtcpHandleRR(RtcpInstance *rtcp, const u8 *pkt, u32 len);
void RtcpHandleRtpFb(RtcpInstance *rtcp, const u8 *pkt, u32 len, const TransAddr *source, u8 shared, u32 *notMine);
void RtcpHandlePsFb(RtcpInstance *rtcp, const u8 *pkt, u32 len);
void RtcpHandleAppDefine(RtcpInstance *rtcp, const u8 *pkt, u32 len);
void RtcpHandleContinueLostNum(RtcpInstance *rtcp, const u8 *pkt, u32 len);
void RtcpHandleArq(RtcpInstance *rtcp, const u8 *pkt, u32 len);

NUVI_EXTERN_C_END

#endif /* RTP_RTCP_H */

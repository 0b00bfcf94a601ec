/*
 * Weak stand-ins of the RTP stack's parts for the programs that leave some
 * of the stack out (the tests that give a part's answers themselves, the
 * fuzz targets): each part a program leaves out answers as if it had
 * nothing (no record, no buffer, nothing to send). A program that links the
 * real part gets the real definition.
 */
#include "rtp_buffer.h"
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 RtpSetIsRunning(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSetOriginalTimeStamp(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSetOriginalSeqNum(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpGetSSRC(u32)
{
    return 0;
}

NUVI_WEAK u32 RtpGetMaxSeq(u32)
{
    return 0;
}

NUVI_WEAK u32 RtpGetMaxTs(u32)
{
    return 0;
}

NUVI_WEAK u32 RtpResetStatistics(u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpResetSeqNum(u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtcpAttachRtpChannel(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportUserControl(u32, u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportInit(void)
{
    return MP_RESULT_OK;  // without the transport layer: nothing to start
}

NUVI_WEAK u32 TransportAttach(u32, u32, RtpRecvHandler, RtpSendHandler, RtpTickHandler)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportDettach(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportConfigMulitplex(u32, u32, u32, u64, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtcpDettachRtpChannel(u32, u32)
{
    return MP_RESULT_FAIL;
}

/* Without the RTCP and transport records, creating either kind fails. */
NUVI_WEAK u32 RtcpInstanceInit(RtpComCtx *, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtcpInstanceDeInit(RtpComCtx *)
{
}

NUVI_WEAK u32 TransInstanceInit(RtpComCtx *, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void TransInstanceDeInit(RtpComCtx *)
{
}

/* Without the jitter buffer none is created, so there is none to free. */
NUVI_WEAK void RtpFreeJitterBuffer(RtpJitterBuffer **)
{
}

/* Without the receive path nothing fills an instance's lists: they are empty. */
NUVI_WEAK void RtpFreeBufferList(RtpBufList *)
{
}

NUVI_WEAK u32 RtpRecvData(u32, void *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSendData(u32, void *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpTickTask(u32, u32)
{
}

/* RTCP instance and transport prints: without them, nothing to show. */
NUVI_WEAK u32 RtcpInsPrint(RtpComCtx *, char *, u32)
{
    return 0;
}

NUVI_WEAK u32 TransInsPrint(RtpComCtx *, char *, u32)
{
    return 0;
}

/* RTCP instance: the round-trip time of an invalid handle. */
NUVI_WEAK u32 RtcpTtl(u32)
{
    return 60;
}

/* Reception statistics and retransmission: without them, nothing is counted. */
NUVI_WEAK float RtpNetworkLoss(RtpInstance *, u32, u32)
{
    return 0;
}

NUVI_WEAK float RtpRecoveryRatio(RtpInstance *)
{
    return 0;
}

NUVI_WEAK float RtpRecoveryBytesRatio(RtpInstance *)
{
    return 0;
}

NUVI_WEAK float RtpRecoveryRatioByRtt(RtpInstance *, u32)
{
    return 0;
}

NUVI_WEAK float RtpRecvrReqRatio(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpDataQueWidth(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpDataQueMin(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpDataQueMax(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpRecoveryReqDelay(RtpInstance *)
{
    return 0;
}

/* Reception statistics: no information (their record type is their own). */
NUVI_WEAK u32 RtpGetNetworkInfo(u32, RtpNetworkInfo *, u32)
{
    return 0;
}

NUVI_WEAK u32 RtpApiRemoveBufferPool(void)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpRecordInstance(RtpComCtx *)
{
}

/* debug trace: without the trace, every switch is off */
NUVI_WEAK void RtpDbgTrace(u32, u32, const char *, ...)
{
}

/* buffer pool: without the pool, no buffer can be shared */
NUVI_WEAK RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *)
{
    return nullptr;
}

/* reception statistics and test loss: no test loss is configured */
NUVI_WEAK void RtpTestLost(RTP_BUFFER *buf)
{
    buf->rsv1 = static_cast<u8>(buf->rsv1 & ~RTP_BUFFER_TEST_DROP);
}

NUVI_WEAK void RtpUpdateNetworkStatistics(RtpInstance *, u32, u32)
{
}

/* transport instance */
NUVI_WEAK u32 TransportSetBitrate(u32, u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportSetBursty(u32, u32, u32)
{
    return MP_RESULT_FAIL;
}

/* RTCP instance: without one, the round-trip time of an idle session */
NUVI_WEAK u32 RtcpTtlForRetrans(u32)
{
    return 60;
}

NUVI_WEAK u32 RtcpNackReqRecovery(u32, u32, const RtcpReqList *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtcpArqReqRecovery(u32, const RtcpReqList *)
{
    return MP_RESULT_FAIL;
}

/* reception statistics: without them, nothing is counted per second */
NUVI_WEAK void RtpCalcNetworkStatic(RtpInstance *, u32)
{
}

/* retransmission: the rounds allowed by product type; nothing is requested */
NUVI_WEAK u32 RtpGetMaxAllowRtt(void)
{
    return RtpUtilGetProduct() == 1 ? 9u : 4u;
}

/* send path: the sender part of an SR from the instance's record */
NUVI_WEAK u32 RtpFillSendReport(u32 rtp, RtpSendReport *out)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr || out == nullptr) {
        if (inst != nullptr) {
            (void)OsMutexUnLock(lock);
        }
        return MP_RESULT_FAIL;
    }
    out->ssrc = inst->ulSsrc;
    (void)RtpUtilGetNTPTime(&out->ntpSec, &out->ntpFrac);
    out->rtpTs = 0;
    out->packets = inst->nwPackets;
    out->octets = inst->nwOctets;
    (void)OsMutexUnLock(lock);
    return MP_RESULT_OK;
}

/* receive path and statistics: without them, no reception is kept */
NUVI_WEAK u32 RtpFillSource(u32, RtpReportBlock *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpLiRecvSR(u32, u32, const RtcpSR *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpLiRecvSrcList(u32, const RtpReportBlock *)
{
    return MP_RESULT_FAIL;
}

/* retransmission: without it, nothing is kept to resend */
NUVI_WEAK void RtpLiRecvRtpFb(u32, u32, u32, u32, const RtcpNackItem *)
{
}

NUVI_WEAK u32 RtpLiRecvArqRequest(u32, u32, u16, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpRecvContinueLostNum(u32, u32)
{
}

NUVI_WEAK u32 RtpFillContinueLostNum(u32, RtcpCtlnItem *)
{
    return MP_RESULT_FAIL;
}

/* transport: without it, no transport records */
NUVI_WEAK u32 IsTransportExist(u32, u32)
{
    return 0;
}

NUVI_WEAK u32 TransportSendRaw(u32, const void *, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK i32 RtpBufferSeek(RTP_BUFFER *, i32)
{
    return 0;
}

NUVI_WEAK void RtpBufferRewind(RTP_BUFFER *)
{
}

/* ---- instance prints, RTCP instance ---- */
NUVI_WEAK u32 RtpStreamLogPrint(u32, char *, u32)
{
    return 0;
}

NUVI_WEAK u32 RtcpStreamLogPrint(u32, char *, u32)
{
    return 0;
}

/* ---- the RTP buffer pool: without it, no buffer is ever taken ---- */
NUVI_WEAK RTP_BUFFER *RtpAllocBufferType(void)
{
    return nullptr;
}

NUVI_WEAK void RtpFreeBuffer(RTP_BUFFER *)
{
}

/* ---- settings the debug shell changes ---- */
NUVI_WEAK u32 RtpUpdateJitterBuffer(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpConfigTestLostRate(u32)
{
    return MP_RESULT_OK;
}

NUVI_WEAK u32 RtpConfigTestContinuousLostRate(u32)
{
    return MP_RESULT_OK;
}

NUVI_WEAK u32 RtpConfigMaxResendRate(u32)
{
    return MP_RESULT_OK;
}

NUVI_WEAK u32 TransportPrintNwInstance(char *, u32)
{
    return 1;
}

/*
 * jvqv_stmproc_func_recv: the entry of every received RTP packet (0x6014 on
 * VSPR). It checks the packet and finds its receive channel, puts it back in
 * number order through the channel's receive window
 * (jvqv_stmproc_recv_order.cpp), keeps the channel's sequence count, lets the
 * I-frame watch (jvqv_stmproc_dec_rules.cpp) see it, and sends it through the
 * channel's FEC decoder or straight to the discard rules and the unpacker of
 * its protocol. Whoever ends a packet's life returns its buffer to the RTP
 * pool, once.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

constexpr u32 kMinMsgLen = 25;
constexpr u32 kMaxMsgLen = 2048;
constexpr u32 kDbgFlagRecode = 3;
constexpr u32 kTestValueSeqTrace = 10;

u16 SeqOf(const u8 *pkt)
{
    return static_cast<u16>((pkt[2] << 8) | pkt[3]);
}

u32 CsrcOf(const u8 *pkt)
{
    return 4u * (pkt[0] & 0x0Fu);
}

void ReturnPacket(const JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(pkt, len, JVQV_STMPROC_BUF_RECV_RTP);
    }
}

void ReturnMsgBuf(const JVQV_STMPROC_MSG_S *msg)
{
    JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufId);
}

// The packet's first payload unit is an SEI.
bool IsSei(const JVQV_STMPROC_RECV_CHN_S *chn, const u8 *pkt, u32 len)
{
    const u32 at = 12 + CsrcOf(pkt);
    if (at >= len) {
        return false;
    }
    return chn->stDecConfig.udwDecProto == RFC3984_PROTO_H265 ? ((pkt[at] >> 1) & 0x3Fu) == 39
                                                              : (pkt[at] & 0x1Fu) == 6;
}

}  // namespace

extern "C" {

// Packets and frames count into the same ring of half-second slots.
u32 JVQVStmProcRecvRecodePktNum(JVQV_STMPROC_RECV_CHN_S *chn)
{
    return JVQVStmProcRecvRecodeFrmNum(chn);
}

u32 JVQVStmProcReceiveDecStmCheck(JVQV_STMPROC_RECV_CHN_S **chnOut, u32 *decNoOut, JVQV_STMPROC_MSG_S *msg,
                                  u32 *len)
{
    const u32 total = *len;
    if (total < kMinMsgLen || total > kMaxMsgLen) {
        ReturnMsgBuf(msg);
        JVQV_LOG(JVQV_LOG_ERROR, "rtp length %d error!\n", total);
        return JVQV_ERR;
    }
    const u8 *pkt = reinterpret_cast<const u8 *>(msg->ulParam1);
    const u32 rtpLen = total - JVQV_STMPROC_TRAILER_LEN;
    u32 decNo = 0;
    std::memcpy(&decNo, pkt + rtpLen, sizeof(decNo));
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(decNo);
    if (chn == nullptr) {
        ReturnMsgBuf(msg);
        JVQV_LOG(JVQV_LOG_ERROR, "fail to get recv channel mgnt! udwDecNo %d. \n", decNo);
        return JVQV_ERR;
    }
    if (chn->stChnPublic.udwChnIsActive != 1) {
        ReturnMsgBuf(msg);
        JVQV_LOG(JVQV_LOG_ERROR, "recv channel mgnt is Non-OK! udwDecNo %d. \n", decNo);
        return JVQV_ERR;
    }
    // A packet whose CSRC list reaches its end carries no payload: every later step would read past it.
    if (12 + CsrcOf(pkt) >= rtpLen) {
        JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
        ReturnMsgBuf(msg);
        JVQV_LOG(JVQV_LOG_ERROR, "rtp length %d error!\n", total);
        return JVQV_ERR;
    }
    const u32 *flags = JVQV_GetDbgFlage();
    if (flags != nullptr && flags[kDbgFlagRecode] != 0) {
        (void)JVQVStmProcRecvRecodePktNum(chn);
    }
    *chnOut = chn;
    *decNoOut = decNo;
    *len = rtpLen;
    return JVQV_OK;
}

u32 JVQVStmProcReceiveDecStmCapSend(JVQV_STMPROC_RECV_CHN_S *chn, u32 decNo, u32 len, u8 *pkt, u32 csrcLen)
{
    (void)csrcLen;
    if (chn == nullptr || pkt == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    if (IsSei(chn, pkt, len)) {
        __atomic_fetch_add(&chn->SecCtrlDecMng.udwSecSeiBytes, len, __ATOMIC_RELAXED);
    }
    const u32 ret = JVQVStmSecRtpDecProcess(chn, pkt, len);
    if (ret != 0) {
        JVQVStmDecReqIFrameProc(chn, 1);
        JVQV_LOG(JVQV_LOG_WARNING, "stmproc dec[%u] ret[%d] REQUEST_I_FRAME", decNo, ret);
    }
    return ret;
}

u32 JVQVStmProcReceiveDecStmSendRtp(JVQV_STMPROC_RECV_CHN_S *chn, JVQV_STMPROC_MSG_S *msg, u32 decNo, u8 *pkt,
                                    u32 len)
{
    if (chn == nullptr || msg == nullptr || msg->ulParam1 == 0 || pkt == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    const u32 chnIdx = chn->stChnPublic.udwChnID - JVQV_STMPROC_RECV_CHN_BASE;
    (void)JVQVStmProcStmCaptureDecAfterSec(JVQV_STMPROC_CAP_DEC_AFTER_SEC, chnIdx, pkt, len);
    if (JVQVStmDecDiscardStep(chn, pkt, len) != 0) {
        ReturnPacket(chn, pkt, len);
        return JVQV_OK;
    }
    (void)JVQVStmProcStmCaptureDecAfterDiscard(JVQV_STMPROC_CAP_DEC_AFTER_DISCARD, chnIdx, pkt, len);
    const u32 proto = chn->stDecConfig.udwDecProto;
    u32 ret = JVQV_ERR;
    switch (proto) {
    case RFC3984_PROTO_H264:
    case RFC3984_PROTO_H265: {
        Rfc3984Handle *h = chn->pRfc3984Handle;
        if (h == nullptr || h->pIntfc == nullptr || h->pIntfc->Process == nullptr) {
            ReturnMsgBuf(msg);
            JVQV_LOG(JVQV_LOG_ERROR, "Chn%u Dec %u handle is NULL!!\n", chn->stChnPublic.udwChnID, decNo);
            return JVQV_ERR;
        }
        ret = h->pIntfc->Process(h, pkt, static_cast<i32>(len), 0, 0, 0);
        break;
    }
    case JVQV_STMPROC_PROTO_H263:
        ret = JVQVStmProcProcessH263Rtp(chn, pkt, len);
        break;
    case JVQV_STMPROC_PROTO_RTV:
        ret = JVQVStmProcProcessRTVRtp(chn, pkt, len);
        JVQV_LOG(JVQV_LOG_ERROR, "RTV ulret=[0x%x]\n", ret);
        break;
    default:
        ReturnPacket(chn, pkt, len);
        break;
    }
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to unpacking a rtp packet! udwDecNo %u, udwDecProto %u, ulRet 0x%08x \n",
                 decNo, proto, ret);
    }
    return ret;
}

}  // extern "C"

namespace {

/* Steps 5 on of one packet, in number order from the receive window: the
 * channel's sequence count, the Sec6 start, the I-frame watch, then the FEC
 * branch or the direct one. */
u32 ReceiveInOrder(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    const u32 decNo = chn->stChnPublic.udwChnCdcNo;
    const u32 proto = chn->stDecConfig.udwDecProto;
    JVQV_STMPROC_RECV_RUN_INFO_S &run = chn->stRunInfo;
    const u16 seq = SeqOf(pkt);
    // In number order here: the gap before the packet is what was lost. The debug printout reads the count
    // on another task.
    if (run.udwChnPreRtpSeqNum != JVQV_INVALID_U32) {
        __atomic_store_n(&run.udwChnLostPktNum, run.udwChnLostPktNum + (seq - run.udwChnPreRtpSeqNum + 65535u) % 65536u,
                         __ATOMIC_RELAXED);
    }
    if (JVQV_CodecGetTestValue(kTestValueSeqTrace) == 1) {
        JVQV_SP_TRACE(JVQV_TRACE_ERROR, "DecNo[%u] pre[%u] cur[%u] lost[%u]", decNo, run.udwChnPreRtpSeqNum, seq,
                      run.udwChnLostPktNum);
    }
    run.udwChnPreRtpSeqNum = seq;
    if (__atomic_load_n(&chn->stDecConfig.udwSecCap, __ATOMIC_RELAXED) == 5 && chn->stDecConfig.bSec6FirstSeqSet == 0) {
        run.udwChnPreRtpSeqNum = seq;
        JVQVStmSec6SetFirstRtpSeqNum(chn->stChnPublic.udwChnID, seq);
        chn->stDecConfig.bSec6FirstSeqSet = 1;
    }
    if (proto == RFC3984_PROTO_H265) {
        JVQVStmH265CheckAndReportIFrame(chn, pkt, len);
        JVQVStmDecReqIFrameProc(chn, 0);
    } else if (proto == RFC3984_PROTO_H264) {
        JVQVStmH264CheckAndReportIFrame(chn, pkt, len);
        JVQVStmDecReqIFrameProc(chn, 0);
    }
    // The FEC control changes the mode and the decoder while this task runs.
    if (__atomic_load_n(&chn->stDecConfig.udwSecCap, __ATOMIC_RELAXED) != 0 &&
        __atomic_load_n(&chn->SecCtrlDecMng.pSecDecHandle, __ATOMIC_ACQUIRE) != nullptr) {
        return JVQVStmProcReceiveDecStmCapSend(chn, decNo, len, pkt, CsrcOf(pkt));
    }
    // The packet's own message, as the direct branch gives its buffer back through it.
    JVQV_STMPROC_MSG_S msg{};
    msg.udwSenderTaskId = TASKIDX_SWHV;
    msg.udwReceiverTaskId = TASKIDX_VSPR;
    msg.usMsgID = JVQV_STMPROC_MSG_RECV_RTP;
    msg.udwBufId = JVQV_STMPROC_BUF_RECV_RTP;
    msg.udwHasBuf = 1;
    msg.ulParam1 = reinterpret_cast<u64>(pkt);
    msg.ulParam2 = len + JVQV_STMPROC_TRAILER_LEN;
    return JVQVStmProcReceiveDecStmSendRtp(chn, &msg, decNo, pkt, len);
}

}  // namespace

extern "C" {

u32 JVQVStmProcReceiveWindowDue(u32 decNo, u32 gapNo)
{
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(decNo);
    if (chn == nullptr) {
        return JVQV_OK;  // the channel went meanwhile, and its window with it
    }
    return JVQVStmProcOrderDue(chn, gapNo, ReceiveInOrder);
}

u32 JVQVStmProcReceiveDecStm(JVQV_STMPROC_MSG_S *msg)
{
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "input args invalid!.\n");
        return JVQV_ERR;
    }
    JVQVStmProcStat(STMPROC_RECV_RTP_PACK);
    JVQV_STMPROC_RECV_CHN_S *chn = nullptr;
    u32 decNo = 0;
    u32 len = msg->ulParam2;
    if (JVQVStmProcReceiveDecStmCheck(&chn, &decNo, msg, &len) != 0) {
        return JVQV_ERR;
    }
    u8 *pkt = reinterpret_cast<u8 *>(msg->ulParam1);
    (void)JVQVStmProcStmCaptureDecBeforeSec(JVQV_STMPROC_CAP_DEC_BEFORE_SEC,
                                            chn->stChnPublic.udwChnID - JVQV_STMPROC_RECV_CHN_BASE, pkt, len);
    const u32 proto = chn->stDecConfig.udwDecProto;
    if (proto == RFC3984_PROTO_H264 && chn->stRunInfo.udwLyncUC264 == 1) {
        return JVQVStmProcUnPackUC264Stm(chn, pkt, len);
    }
    return JVQVStmProcOrderTake(chn, pkt, len, ReceiveInOrder);
}

}  // extern "C"

/*
 * jvqv_stmproc_func_send: the last step of the send path. A finished RTP
 * packet of a send channel goes through the channel's FEC encoder, or gets
 * its 12-byte trailer and goes to the local stream task VLCM.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

extern "C" void JVQV_TestDotAdd(u32 counter);

u32 g_udwStmProcLongRtpDrop = 0;

namespace {

constexpr u32 kLongPktDot = 150;
constexpr u32 kRtpHead = 12;
constexpr u32 kH263Pt = 34;
constexpr u32 kH263MaxPayload = 2023;

void PutBe(u8 *p, u32 v, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        p[i] = static_cast<u8>(v >> (8u * (n - 1u - i)));
    }
}

void PutLe32(u8 *p, u32 v)
{
    std::memcpy(p, &v, sizeof(v));  // records are little-endian
}

}  // namespace

extern "C" u32 RFC3984SendChnSendFullRTPBuf(u32 chn, u8 *buf, i32 len)
{
    JVQV_STMPROC_SEND_CHN_S *rec = JVQVStmProcGetOneSendChnMgntByIdx(chn);
    if (rec == nullptr) {
        JVQV_ERR_TRACE("udwChanlNO %d err cannot get a send chn mgnt!\n", chn);
        return JVQV_ERR;
    }
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    if (len <= 0) {
        JVQV_ERR_TRACE("Send udwChanlNO %d send a rtp packet, but length %d error!\n", chn, len);
        if (rec->pfnRtnBuf != nullptr) {
            rec->pfnRtnBuf(buf, JVQV_STMPROC_RTP_BUF_LEN, JVQV_STMPROC_BUF_SEND_RTP);
        }
        return JVQV_ERR;
    }
    if (len > static_cast<i32>(JVQV_STMPROC_RTP_BUF_LEN) - 1) {
        JVQV_TestDotAdd(kLongPktDot);
    }
    (void)JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_ENC_BEFORE_SEC, chn, buf, static_cast<u32>(len));
    JVQVStmProcStat(STMPROC_SEND_FULL_RTP);
    // The FEC control changes the mode and the encoder meanwhile; the FEC path takes the buffer either way.
    const u32 secCap = __atomic_load_n(&rec->stEncConfig.udwSecCap, __ATOMIC_ACQUIRE);
    if (secCap >= 1 && __atomic_load_n(&rec->SecCtrlEncMng.pSecEncHandle, __ATOMIC_ACQUIRE) != nullptr) {
        const u32 ret = secCap == 5 ? JVQVStmSec6RtpEncProcess(rec, buf, static_cast<u32>(len))
                                    : JVQVStmSecRtpEncProcess(rec, buf, static_cast<u32>(len));
        if (ret != 0) {
            JVQV_ERR_TRACE("udwChanlNO %d sec enc a rtp packet fail!\n", chn);
        }
        return ret;
    }
    (void)JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_ENC_AFTER_SEC, chn, buf, static_cast<u32>(len));
    // The trailer is written in place; a packet that leaves no room for it is dropped.
    if (static_cast<u32>(len) + JVQV_STMPROC_TRAILER_LEN > JVQV_STMPROC_RTP_BUF_LEN) {
        g_udwStmProcLongRtpDrop++;
        JVQV_ERR_TRACE("udwChanlNO %d rtp packet of %d bytes leaves no room for its trailer, dropped (%u)!\n", chn, len,
                       g_udwStmProcLongRtpDrop);
        rec->pfnRtnBuf(buf, static_cast<u32>(len), JVQV_STMPROC_BUF_SEND_RTP);
        return JVQV_ERR;
    }
    PutLe32(buf + len, rec->stChnPublic.udwChnCdcNo);
    PutLe32(buf + len + 4, 0);
    PutLe32(buf + len + 8, JVQV_STMPROC_TRAILER_END);
    JVQV_STMPROC_MSG_S msg{};
    msg.udwBufId = JVQV_STMPROC_BUF_SEND_RTP;
    msg.udwHasBuf = 1;
    msg.usMsgID = JVQV_STMPROC_MSG_SEND_RTP;
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    msg.ulParam2 = static_cast<u32>(len) + JVQV_STMPROC_TRAILER_LEN;
    if (JVQVStmProcChnSendMsgToAPP(&msg, 1, nullptr, 0) != 0) {
        JVQV_ERR_TRACE("udwChanlNO %d send a rtp packet, but fail to send rtp to app!\n", chn);
        rec->pfnRtnBuf(buf, static_cast<u32>(len), JVQV_STMPROC_BUF_SEND_RTP);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

extern "C" u32 JVQVStmH263PackSend(void *ctx, u8 *data, i32 len, u32 marker)
{
    auto *rec = static_cast<JVQV_STMPROC_SEND_CHN_S *>(ctx);
    if (rec == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstSendChn is NULL!\n");
        JVQV_DEBUG_LOG("pstSendChn is NULL!\n");
        return JVQV_ERR;
    }
    if (data == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "ChanlNO[%u] pucDataBuf is NULL!\n", rec->stChnPublic.udwChnID);
        return JVQV_ERR;
    }
    if (len < 1 || len > static_cast<i32>(kH263MaxPayload)) {
        JVQV_LOG(JVQV_LOG_ERROR, "Send udwChanlNO %d send a rtp packet, but length[%u] error!\n",
                 rec->stChnPublic.udwChnID, static_cast<u32>(len));
        return JVQV_ERR;
    }
    // A whole packet buffer, so that the trailer finds room behind the packet.
    u32 want = JVQV_STMPROC_RTP_BUF_LEN;
    u8 *buf = rec->pfnGetBuf == nullptr ? nullptr : static_cast<u8 *>(rec->pfnGetBuf(&want, JVQV_STMPROC_BUF_SEND_RTP));
    if (buf == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "ChanlNO[%u] get QSEE buffer failed!\n", rec->stChnPublic.udwChnID);
        return JVQV_ERR;
    }
    // A pool type without a heap of its own has the size asked for.
    const u32 heapSize = JVQVStmProcAdaptGetHeapSize(JVQV_STMPROC_BUF_SEND_RTP);
    const u32 heap = heapSize != 0 ? heapSize : JVQV_STMPROC_RTP_BUF_LEN;
    if (heap < static_cast<u32>(len) + kRtpHead) {
        JVQV_LOG(JVQV_LOG_ERROR, "memcpy_sp fail! heapSize[%u]\n", heap);
        rec->pfnRtnBuf(buf, heap, JVQV_STMPROC_BUF_SEND_RTP);
        return JVQV_ERR;
    }
    JVQV_STMPROC_ENC_RAW_INFO_S &raw = rec->stRawStmInfo;
    raw.SeqNum = (raw.SeqNum + 1u) % 65536u;
    buf[0] = 0x80;
    buf[1] = static_cast<u8>((marker != 0 ? 0x80u : 0u) | kH263Pt);
    PutBe(buf + 2, raw.SeqNum, 2);
    PutBe(buf + 4, raw.CurFrmTimeStamp, 4);
    PutBe(buf + 8, rec->udwSsrc, 4);
    std::memcpy(buf + kRtpHead, data, static_cast<size_t>(len));
    return RFC3984SendChnSendFullRTPBuf(rec->stChnPublic.udwChnID, buf, len + static_cast<i32>(kRtpHead));
}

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
    JVQVStmProcStat(STMPROC_SEND_FULL_RTP);
    if (rec->stEncConfig.udwSecCap >= 1 && rec->SecCtrlEncMng.pSecEncHandle != nullptr) {
        const u32 ret = rec->stEncConfig.udwSecCap == 5 ? JVQVStmSec6RtpEncProcess(rec, buf, static_cast<u32>(len))
                                                        : JVQVStmSecRtpEncProcess(rec, buf, static_cast<u32>(len));
        if (ret == 1) {
            JVQV_ERR_TRACE("udwChanlNO %d sec enc a rtp packet fail!\n", chn);
            rec->pfnRtnBuf(buf, static_cast<u32>(len), JVQV_STMPROC_BUF_SEND_RTP);
            return JVQV_ERR;
        }
        return ret;
    }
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

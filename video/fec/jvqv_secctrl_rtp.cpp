/*
 * jvqv_secctrl_rtp: every RTP packet of a send channel with an EC mode on
 * its way through the channel's EC encoder or Sec6 sender, with the encode
 * statistics. The usability test and the codec call sit in one hold of
 * g_stVidSecSem, so a deletion on the control task never frees an encoder
 * between them. The buffer is the callee's: every path sends it on, hands
 * it to the coder or gives it back, except a coder refusal outside the
 * "not taken" codes.
 */
#include "jvqv_secctrl_enc_internal.h"

using secctrl::SecSemGuard;

namespace {

constexpr u32 kTraceTime = 8;
// Both ends belong to the range: for a coder result from 0x81000000 through 0x8100000F,
// JVQVStmSecRtpEncProcess sends the packet itself; for other errors it leaves the buffer alone.
constexpr u32 kNotTakenFirst = 0x81000000u;
constexpr u32 kNotTakenLast = 0x8100000Fu;

u32 ChnNo(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return chn->stChnPublic.udwChnID;
}

/* The argument and length checks of both send paths; false when the packet is done with. */
bool PacketOk(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return false;
    }
    if (buf == nullptr) {
        JVQV_SECCTRL_LOG("chn: %d pDataBuf is Null!\n", static_cast<int>(ChnNo(chn)));
        return false;
    }
    // Both bounds are accepted lengths. A packet outside them goes back through pfnRtnBuf right
    // here, so a caller that gets false just returns and must not touch buf again.
    if (len < JVQV_SEC_SEND_MIN_LEN || len > JVQV_SEC_SEND_MAX_LEN) {
        JVQV_SECCTRL_LOG("chn: %d udwDataLen %d is out of range!\n", static_cast<int>(ChnNo(chn)),
                         static_cast<int>(len));
        if (chn->pfnRtnBuf != nullptr) {
            chn->pfnRtnBuf(buf, len, JVQV_STMPROC_BUF_SEND_RTP);
        }
        return false;
    }
    return true;
}

/* Held under g_stVidSecSem: the statistics are cleared there by a deletion. */
void TimingUpdate(JVQV_STMPROC_SEC_ENC_MNG_S &m, u32 dt)
{
    m.SecProcessCnt++;
    m.SecTotilTime += dt;
    // The counter was just raised, so the zero test matters only when it has wrapped around;
    // without it that packet would divide by zero.
    m.SecMeanTime = m.SecProcessCnt == 0 ? 0 : m.SecTotilTime / m.SecProcessCnt;
    m.SecCurTime = dt;
    if (dt > JVQV_SEC_OVER_TIME_MS) {
        m.secOverTimeCnt++;
    }
    if (dt > m.SecMaxTime) {
        m.SecMaxTime = dt;
    }
    if (dt < m.SecMinTime) {
        m.SecMinTime = dt;
    }
}

/* The unprotected send of a packet on a channel whose encoder is not usable. */
void SendUnprotected(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len)
{
    // On 0 the packet has gone out and buf is no longer ours. Only the failing branch may call
    // pfnRtnBuf, or the buffer would be both sent and returned.
    if (secctrl::SendWithTrailer(chn, buf, len) == 0) {
        JVQV_SECCTRL_LOG("error! udwChanlNO %d send a rtp packet, InitFlage %u.\n", static_cast<int>(ChnNo(chn)),
                         secctrl::LoadInit(chn));
        return;
    }
    JVQV_SECCTRL_LOG("udwChanlNO %d send a rtp packet, but fail to send rtp to app!\n", static_cast<int>(ChnNo(chn)));
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(buf, len, JVQV_STMPROC_BUF_SEND_RTP);
    }
}

}  // namespace

extern "C" {

// JVQV_ERR does not mean that the packet is lost: with an unusable encoder or a "not taken" code
// it is still sent unencoded, so a caller must not send it again on that result.
u32 JVQVStmSecRtpEncProcess(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len)
{
    if (!PacketOk(chn, buf, len)) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    bool usable = false;
    u32 rc = 0;
    {
        SecSemGuard g;
        auto *h = static_cast<tagEcEncHandle *>(secctrl::LoadHandle(chn));
        // The channel's one handle slot holds either an EC encoder or a Sec6 sender. The kind has
        // to be tested before pFxns is used, or a sender object would be read as a tagEcEncHandle.
        usable = h != nullptr && secctrl::LoadInit(chn) == 1 && !secctrl::IsSec6Sender(h);
        if (usable) {
            JVQVStmProcStat(STMPROC_SEC_ENC_PROC);
            const u32 t0 = JVQVStmProcAdaptGetMsTime();
            rc = h->pFxns->EcEncProcess(h, buf, static_cast<i32>(len), SEC6_FRM_REF_DEFAULT);
            m.SecGetBufCnt++;
            const u32 dt = secctrl::ElapsedMs(t0, JVQVStmProcAdaptGetMsTime());
            // dt is in milliseconds and the trace prints microseconds: 3 appears as 3000.
            JVQV_SP_TRACE(kTraceTime, "TIME3! udwChanlNO %d Time %llu.\n", static_cast<int>(ChnNo(chn)),
                          static_cast<unsigned long long>(dt) * 1000u);
            if (rc == 0) {
                tagEcEncStatus st{};
                const u32 sr = h->pFxns->EcEncControl(h, VID_ECENC_GET_STATUS, &st);
                if (sr != 0) {
                    // The coder has already accepted the packet, so a failed status query still
                    // returns success; only this packet's redundancy and timing figures are
                    // skipped.
                    JVQV_SECCTRL_LOG("VidSecEncTndInfo: err ECENC_GET_STATUS=%d!", static_cast<int>(sr));
                    return JVQV_OK;
                }
                const i32 d = st.sdwPrePktsDByts;
                const i32 c = st.sdwPrePktsCByts;
                if (d + c == 0) {
                    m.SecRedPercent = 0;
                } else {
                    // Share of the c bytes in the total: d = 800 and c = 200 give 20, and a
                    // 1000-byte packet then adds 200 to SecRedBytes. The counts are signed, so a
                    // negative result is stored as 0.
                    const i32 pct = c * 100 / (d + c);
                    m.SecRedPercent = pct < 0 ? 0u : static_cast<u32>(pct);
                    m.SecRedBytes += static_cast<u64>(len) * m.SecRedPercent / 100u;
                }
                TimingUpdate(m, dt);
            }
        }
    }
    // The guard's block has ended. usable and rc carry the outcome out of it, so the sends below
    // run without holding g_stVidSecSem.
    if (!usable) {
        SendUnprotected(chn, buf, len);
        return JVQV_ERR;
    }
    if (rc == 0) {
        return JVQV_OK;
    }
    if (rc >= kNotTakenFirst && rc <= kNotTakenLast) {
        if (JVQVStmEncSendFullRtpBuf(ChnNo(chn), buf, len) != 0) {
            JVQV_SECCTRL_LOG("JVQVStmEncSendFullRtpBuf error!\n");
        }
        JVQV_SECCTRL_LOG("EcEncProcess error, free buf!\n");
    }
    JVQV_SECCTRL_LOG("EcEncProcess error, return: 0x%x!\n", rc);
    return JVQV_ERR;
}

// Takes no lock itself: JVQVStmSec6RtpEncProcess calls it inside its hold of g_stVidSecSem, and a
// new caller needs the same hold.
void JVQVStmStatisticSec6Time(JVQV_STMPROC_SEND_CHN_S *chn, u32 len, const TagJvqvSec6EncStatusParam *status, u32 dt)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return;
    }
    if (status == nullptr) {
        JVQV_SECCTRL_LOG("sec6StatusParam is Null!\n");
        return;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    const u32 d = status->prePktsDByts;
    const u32 c = status->prePktsCByts;
    if (d + c == 0) {
        m.SecRedPercent = 0;
    } else {
        // Widening before the multiplication keeps c * 100 from wrapping, which in 32 bits would
        // start at c = 42949673. With d = 1500 and c = 500 the share is 25, and a len of 1200 adds
        // 300 bytes.
        m.SecRedPercent = static_cast<u32>(static_cast<u64>(c) * 100u / (static_cast<u64>(d) + c));
        m.SecRedBytes += static_cast<u64>(len) * m.SecRedPercent / 100u;
    }
    TimingUpdate(m, dt);
}

void JVQVStmSec6ErrSendRtp(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len)
{
    if (chn == nullptr || buf == nullptr) {
        return;
    }
    SendUnprotected(chn, buf, len);
}

u32 JVQVStmSec6RtpEncProcess(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf, u32 len)
{
    if (!PacketOk(chn, buf, len)) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    TagJvqvSec6EncStatusParam st{};
    bool usable = false;
    u32 rc = 0;
    {
        SecSemGuard g;
        auto *sender = static_cast<JvqvSec6EncAdapt *>(secctrl::LoadHandle(chn));
        usable = sender != nullptr && secctrl::LoadInit(chn) == 1 && secctrl::IsSec6Sender(sender);
        if (usable) {
            JVQVStmProcStat(STMPROC_SEC_ENC_PROC);
            const u32 t0 = JVQVStmProcAdaptGetMsTime();
            rc = sender->DoSec6Enc(buf, static_cast<int>(len), SEC6_FRM_REF_DEFAULT);
            m.SecGetBufCnt++;
            const u32 dt = secctrl::ElapsedMs(t0, JVQVStmProcAdaptGetMsTime());
            JVQV_SP_TRACE(kTraceTime, "TIME6! udwChanlNO %d Time %llu.\n", static_cast<int>(ChnNo(chn)),
                          static_cast<unsigned long long>(dt) * 1000u);
            if (rc == 0) {
                sender->GetSec6Status(&st);
                JVQVStmStatisticSec6Time(chn, len, &st, dt);
            }
        }
    }
    if (!usable) {
        JVQVStmSec6ErrSendRtp(chn, buf, len);
        return JVQV_ERR;
    }
    if (rc != 0) {
        JVQV_SECCTRL_LOG("DoSec6Enc error, return: 0x%x!\n", rc);
    }
    // The sender's own code reaches the caller unchanged, whereas JVQVStmSecRtpEncProcess turns
    // coder errors into JVQV_ERR.
    return rc;
}

}  // extern "C"

/*
 * jvqv_secctrl_buf: the RTP buffer functions that the EC codec and the Sec6
 * coders call back into stream processing, and the memory records of an EC
 * codec instance. Callback channel numbers 0..11 are send channels, 12 and
 * up receive channels. A send-side failure always gives the buffer back.
 */
#include <cstdlib>
#include <cstring>

#include "jvqv_codec_dec.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_secctrl_dec.h"

u32 g_udwSecLongRtpDrop = 0;

namespace {

constexpr u32 kSendBufType = JVQV_STMPROC_BUF_SEND_RTP;
constexpr u32 kRecvBufType = JVQV_STMPROC_BUF_RECV_RTP;
constexpr u32 kRtpHeadLen = 12;
constexpr u32 kDotFecFail = 154;  // a FEC failure recorded for the current frame
constexpr u16 kStatusEcTypeStnd = H264_EC_TYPE_STND + 1;

bool IsPowerOfTwo(u32 v)
{
    return v != 0 && (v & (v - 1u)) == 0;
}

void PutLe32(u8 *p, u32 v)
{
    std::memcpy(p, &v, sizeof(v));
}

/* The FEC-failure bookkeeping of one receive channel. Read and written inside
 * a call of the channel's decoder, under the semaphore of the kind it holds;
 * a new decoder starts its count again (JVQVSecResetFailCount). */
struct FailBook {
    u32 lastCount;  // the decoder's failure count at the last look
    u32 lastTs;     // frame time stamp of the last recorded failure
    u32 counter;    // slot of that failure in the decoder's ring
};
FailBook g_failBook[JVQV_STMPROC_RECV_CHN_NUM];

u32 RecvIndex(u32 chnNo)
{
    return chnNo >= JVQV_SEC_RECV_CHN_BASE ? chnNo - JVQV_SEC_RECV_CHN_BASE : 0;
}

void GiveBackSend(JVQV_STMPROC_SEND_CHN_S *chn, u8 *buf)
{
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(buf, JVQV_STMPROC_RTP_BUF_LEN, kSendBufType);
    }
}

}  // namespace

namespace secctrl {

u32 SendWithTrailer(JVQV_STMPROC_SEND_CHN_S *chn, u8 *packet, u32 len)
{
    // The trailer goes behind the packet in its own buffer: a longer packet would write past it.
    if (len > JVQV_SEC_SEND_MAX_LEN) {
        __atomic_add_fetch(&g_udwSecLongRtpDrop, 1u, __ATOMIC_RELAXED);
        JVQV_SECFUN_LOG("udwChanlNO %d rtp packet of %u bytes leaves no room for its trailer!\n",
                        static_cast<int>(chn->stChnPublic.udwChnID), len);
        return JVQV_ERR;
    }
    (void)JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_ENC_AFTER_SEC, chn->stChnPublic.udwChnID, packet, len);
    PutLe32(packet + len, chn->stEncConfig.udwEncNo);
    PutLe32(packet + len + 4, 0);
    PutLe32(packet + len + 8, JVQV_STMPROC_TRAILER_END);
    JVQV_STMPROC_MSG_S msg{};
    msg.udwBufId = kSendBufType;
    msg.udwHasBuf = 1;
    msg.usMsgID = JVQV_STMPROC_MSG_SEND_RTP;
    msg.ulParam1 = reinterpret_cast<u64>(packet);
    msg.ulParam2 = len + JVQV_STMPROC_TRAILER_LEN;
    return JVQVStmProcChnSendMsgToAPP(&msg, 1, nullptr, 0);
}

}  // namespace secctrl

extern "C" {

u32 JVQVStmSecMallocSechandle(TagVidEcMemRec *records, u32 count, u32 maxCount)
{
    if (count > maxCount) {
        return JVQV_ERR;
    }
    if (count < 1) {
        return JVQV_OK;
    }
    if (records == nullptr) {
        return JVQV_ERR;
    }
    for (u32 i = 0; i < count; ++i) {
        records[i].pBaseAddr = nullptr;
        records[i].pAlignAddr = nullptr;
    }
    for (u32 i = 0; i < count; ++i) {
        TagVidEcMemRec &r = records[i];
        // A mask built from anything but a power of two would not align the base.
        void *block = IsPowerOfTwo(r.udwAlignment) ? std::calloc(1, static_cast<size_t>(r.udwSize) + r.udwAlignment)
                                                  : nullptr;
        if (block == nullptr) {
            JVQV_SECFUN_LOG("memory record %u of %u bytes, alignment %u: no block!\n", i, r.udwSize, r.udwAlignment);
            (void)JVQVStmSecFreeSecHandle(records, i);
            return JVQV_ERR;
        }
        const uintptr_t a = r.udwAlignment;
        r.pBaseAddr = block;
        r.pAlignAddr = reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(block) + a) & ~(a - 1u));
    }
    return JVQV_OK;
}

u32 JVQVStmSecFreeSecHandle(TagVidEcMemRec *records, u32 count)
{
    if (records == nullptr) {
        return JVQV_ERR;
    }
    for (u32 i = 0; i < count; ++i) {
        if (records[i].pBaseAddr != nullptr) {
            std::free(records[i].pBaseAddr);
            records[i].pBaseAddr = nullptr;
            records[i].pAlignAddr = nullptr;
        }
    }
    return JVQV_OK;
}

u32 JVQVSecEncGetFreeRtpBuf(u32 chnNo, u8 **buf, u32 *len)
{
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    *buf = nullptr;
    if (chnNo > secctrl::kMaxSendChn) {
        JVQV_SECFUN_LOG("udwChanlNO %d, is out of range[0~11].\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgntByIdx(chnNo);
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("pstSendChn is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    if (chn->pfnGetBuf == nullptr) {
        JVQV_SECFUN_LOG("pGetBufFunc is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    u32 want = len != nullptr ? *len : JVQV_STMPROC_RTP_BUF_LEN;
    auto *b = static_cast<u8 *>(chn->pfnGetBuf(&want, kSendBufType));
    if (b == nullptr) {
        JVQV_SECFUN_LOG("a send channel get a free rtp buf fail! udwChanlNO %d udwStmType %d.\n",
                        static_cast<int>(chnNo), static_cast<int>(chn->stEncConfig.udwStmType));
        return JVQV_ERR;
    }
    if (len != nullptr) {
        *len = want;
    }
    *buf = b;
    chn->SecCtrlEncMng.SecGetBufCnt++;
    return JVQV_OK;
}

u32 JVQVStmEncSendFullRtpBuf(u32 chnNo, u8 *packet, u32 len)
{
    JVQV_STMPROC_SEND_CHN_S *chn = chnNo > secctrl::kMaxSendChn ? nullptr : JVQVStmProcGetOneSendChnMgntByIdx(chnNo);
    if (packet == nullptr) {
        JVQV_SECFUN_LOG("pRtpData pstSendChn is Null, udwChanlNO(%d)!\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    if (chn == nullptr) {
        // No channel to give the buffer back through: the pool takes it directly.
        JVQV_SECFUN_LOG("udwChanlNO %d, udwChnIdx %d, pstSendChn is Null!\n", static_cast<int>(chnNo),
                        static_cast<int>(chnNo));
        JVQVStmProcAdaptRtnBuf(packet, JVQV_STMPROC_RTP_BUF_LEN, kSendBufType);
        return JVQV_ERR;
    }
    chn->SecCtrlEncMng.SecSndBufCnt++;
    if (len <= kRtpHeadLen) {
        JVQVStmProcStat(STMPROC_SEC_ENC_RETBUF);
        GiveBackSend(chn, packet);
        return JVQV_OK;
    }
    if (len > JVQV_SEC_SEND_MAX_LEN) {
        (void)secctrl::SendWithTrailer(chn, packet, len);  // counts and logs the refusal
        GiveBackSend(chn, packet);
        return JVQV_ERR;
    }
    JVQVSecCycleHisAdd(chn, static_cast<i64>(len) * 8);
    JVQVStmProcStat(STMPROC_SEC_ENC_PACK);
    const u32 ret = secctrl::SendWithTrailer(chn, packet, len);
    if (ret != 0) {
        JVQV_SECFUN_LOG("JVQVStmProcChnSendMsgToAPP error! udwChanlNO %d , udwRet %d!\n", static_cast<int>(chnNo),
                        static_cast<int>(ret));
        GiveBackSend(chn, packet);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVSecDecGetFreeRtpBuf(u32 chnNo, u8 **buf, u32 *len)
{
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    *buf = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgntByIdx(RecvIndex(chnNo));
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("pstRecvChn is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    if (chn->pfnGetBuf == nullptr) {
        JVQV_SECFUN_LOG("pstRecvChn->pGetBufFunc is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    if (len == nullptr) {
        return JVQV_ERR;
    }
    auto *b = static_cast<u8 *>(chn->pfnGetBuf(len, kRecvBufType));
    if (b == nullptr) {
        JVQV_SECFUN_LOG("a recv channle get a free rtp buf fail! sdwLength %d, udwChanlNO %d.\n",
                        static_cast<int>(*len), static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    *buf = b;
    chn->SecCtrlDecMng.SecGetBufCnt++;
    return JVQV_OK;
}

u32 JVQVStmDecRtnfreeRtpBuf(u32 chnNo, u8 *buf, u32 len)
{
    (void)len;
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgntByIdx(RecvIndex(chnNo));
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("udwChanlNO %d , pstRecvChn is Null!\n", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    const u32 size = JVQVStmProcAdaptGetHeapSize(kRecvBufType);
    if (size == 0 || buf == nullptr || chn->pfnRtnBuf == nullptr) {
        return JVQV_ERR;
    }
    chn->pfnRtnBuf(buf, size, kRecvBufType);
    __atomic_fetch_add(&chn->SecCtrlDecMng.SecSndBufCnt, 1u, __ATOMIC_RELAXED);  // read by VSPC
    return JVQV_OK;
}

u32 JvqvSecGetSecFailInfo(JVQV_STMPROC_RECV_CHN_S *chn, u32 chnNo)
{
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("pstRecvChn is NULL, chanl(%d)!", static_cast<int>(chnNo));
        return 0;
    }
    // Runs inside a call of the decoder the channel holds, under its kind's semaphore, so the
    // kind cannot change here. The kind, not the EC mode, says what the handle is: the mode is
    // set before the control task replaces a decoder of the other kind.
    u32 count = 0;
    if (JVQVSecDecKind(chn) != JVQV_SEC_DEC_KIND_SEC6) {
        auto *h = static_cast<tagEcDecHandle *>(JVQVSecDecHandle(chn));
        if (h == nullptr) {
            JVQV_SECFUN_LOG("ecDecHandle is NULL, chanl(%d)!", static_cast<int>(chnNo));
            return 1;
        }
        if (h->pFxns == nullptr) {
            JVQV_SECFUN_LOG("ecDecHandle->pFxns is NULL");
            return 1;
        }
        if (h->pFxns->EcDecControl == nullptr) {
            JVQV_SECFUN_LOG("ecDecHandle->pFxns->EcDecControl is NULL");
            return 1;
        }
        tagEcDecStatus st{};
        const u32 rc = h->pFxns->EcDecControl(h, ECDEC_GET_STATUS, &st);
        if (rc != 0) {
            JVQV_SECFUN_LOG("VidSecDecTndInfo: err ECDEC_GET_STATUS=%d!\r\n", static_cast<int>(rc));
        }
        // The status reports each EC type one above its H264_EC_TYPE_ value (4 is STND, 5 RS).
        count = st.uwEcType == kStatusEcTypeStnd ? st.udwStndRecFail : st.udwRSRecoverFail;
    } else {
        auto *r = static_cast<JvqvSec6DecAdapt *>(JVQVSecDecHandle(chn));
        if (r == nullptr) {
            JVQV_SECFUN_LOG("sec6DecHandle NULL, chanl(%d)!", static_cast<int>(chnNo));
            return 1;
        }
        TagJvqvSec6StatusInfo info{};
        r->Sec6DecGetStatus(&info);
        count = info.recoverFail;
    }
    FailBook &b = g_failBook[RecvIndex(chnNo) % JVQV_STMPROC_RECV_CHN_NUM];
    const u32 last = __atomic_load_n(&b.lastCount, __ATOMIC_RELAXED);
    __atomic_store_n(&b.lastCount, count, __ATOMIC_RELAXED);
    // A count below the last one was started again (a protocol change clears the Sec6 count):
    // the difference would wrap into billions of failures that never happened.
    return count >= last ? count - last : count;
}

void JVQVSecResetFailCount(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    const u32 idx = RecvIndex(chn->stChnPublic.udwChnID) % JVQV_STMPROC_RECV_CHN_NUM;
    __atomic_store_n(&g_failBook[idx].lastCount, 0u, __ATOMIC_RELAXED);
}

void JVQVSecKeepEcDecErr(JVQV_STMPROC_RECV_CHN_S *chn)
{
    const u32 dec = chn->stDecConfig.udwDecNo;
    if (dec >= JVQV_CODEC_DEC_NUM || dec >= JVQV_STMPROC_DEC_NO_NUM) {
        return;
    }
    FailBook &b = g_failBook[RecvIndex(chn->stChnPublic.udwChnID) % JVQV_STMPROC_RECV_CHN_NUM];
    const u32 ts = chn->stRawStmInfo.udwCurFrmTimeStamp;
    // One record per frame: a second failure of the frame last recorded is kept only when its
    // stamp has left the ring meanwhile (the codec marks a stamp it has dropped the frame of).
    if (ts == __atomic_load_n(&b.lastTs, __ATOMIC_RELAXED) && JVQVSecGetEcDecErrTampArrayState(chn) == 1) {
        return;
    }
    JVQV_TestDotAdd(kDotFecFail);
    __atomic_store_n(&b.lastTs, ts, __ATOMIC_RELAXED);
    __atomic_store_n(&g_ulJvqvRecvFullIFrame[dec], 0u, __ATOMIC_RELAXED);
    const u32 slot = (__atomic_load_n(&b.counter, __ATOMIC_RELAXED) + 1u) % JVQV_CODEC_EC_ERR_RING;
    __atomic_store_n(&b.counter, slot, __ATOMIC_RELAXED);
    __atomic_store_n(&g_ulJvqvEcDecErr[dec][slot], ts, __ATOMIC_RELAXED);
}

u32 JVQVSecGetEcDecErrTampArrayState(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        return 0;
    }
    const u32 dec = chn->stDecConfig.udwDecNo;
    if (dec >= JVQV_CODEC_DEC_NUM) {
        return 0;
    }
    const u32 ts = chn->stRawStmInfo.udwCurFrmTimeStamp;
    for (u32 i = 0; i < JVQV_CODEC_EC_ERR_RING; ++i) {
        if (__atomic_load_n(&g_ulJvqvEcDecErr[dec][i], __ATOMIC_RELAXED) == ts) {
            return 1;
        }
    }
    return 0;
}

}  // extern "C"

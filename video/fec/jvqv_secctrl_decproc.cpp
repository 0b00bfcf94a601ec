/*
 * jvqv_secctrl_decproc: every received video RTP packet of a receive channel
 * on its way to depacketisation, on the stream-processing receive task:
 * through the channel's EC decoder or Sec6 receiver when it has a usable one,
 * else straight to the unpacker of its protocol. The packet buffer is this
 * file's from the call on: it is handed on or given back (type 2) on every
 * path.
 *
 * Whether the decoder is usable is decided under the semaphore that its
 * deletion takes (jvqv_secctrl_dec.cpp), in the same hold as the call.
 */
#include "jvqv_secctrl_dec.h"

namespace {

constexpr u32 kMinRtpLen = 13;
constexpr u32 kMaxRtpLen = 2048;
constexpr u32 kOverTimeMs = 10;
constexpr u32 kDecNotTakenFirst = 0x82000000u;
constexpr u32 kDecNotTakenLast = 0x8200000Fu;
constexpr u32 kStatSec123Dec = 17;
constexpr u32 kStatDecSndFull = 18;

void GiveBack(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(buf, len, JVQV_STMPROC_BUF_RECV_RTP);
    }
}

u32 Elapsed(u32 t0, u32 t1)
{
    return t1 >= t0 ? t1 - t0 : t1 - 1 - t0;
}

/* The decode statistics of one codec call of dt milliseconds. */
void CountDecode(JVQV_STMPROC_SEC_DEC_MNG_S &m, u32 dt)
{
    // The times are read by the decoder status report on another task.
    m.SecRTPCnt++;
    m.SecTotilTime += dt;
    __atomic_store_n(&m.SecMeanTime, m.SecRTPCnt == 0 ? 0 : m.SecTotilTime / m.SecRTPCnt, __ATOMIC_RELAXED);
    __atomic_store_n(&m.SecCurTime, dt, __ATOMIC_RELAXED);
    if (dt > kOverTimeMs) {
        m.SecOverTimeCnt++;
    }
    if (dt > __atomic_load_n(&m.SecMaxTime, __ATOMIC_RELAXED)) {
        __atomic_store_n(&m.SecMaxTime, dt, __ATOMIC_RELAXED);
    }
    if (dt < __atomic_load_n(&m.SecMinTime, __ATOMIC_RELAXED)) {
        __atomic_store_n(&m.SecMinTime, dt, __ATOMIC_RELAXED);
    }
}

u32 UnpackWithoutFec(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    const u32 no = chn->stChnPublic.udwChnID;
    (void)JVQVStmProcAdaptStmCapture(static_cast<u16>(JVQV_STMPROC_CAP_DEC_AFTER_SEC), no - JVQV_STMPROC_RECV_CHN_BASE,
                                     buf, len);
    const u32 ret = JVQVStmProcProcessRtp(chn, buf, len);
    if (ret != 0) {
        JVQV_SECCTRL_LOG("fail to unpacking a rtp packet! udwDecNo %d, udwDecProto %d, ulRet 0x%08x \n",
                         static_cast<int>(no), static_cast<int>(chn->stDecConfig.udwDecProto), ret);
    }
    JVQV_SECCTRL_LOG("InitFlage %u! udwDecNo %d, udwDecProto %d, ulRet 0x%08x \n", JVQVSecDecInitFlg(chn),
                     static_cast<int>(no), static_cast<int>(chn->stDecConfig.udwDecProto), ret);
    return ret;
}

}  // namespace

extern "C" {

u32 JVQVStmDecSndFullRtpBuf(u32 chnNo, u8 *rtp, u32 len, u32 flag)
{
    (void)flag;
    JVQVStmProcStat(kStatDecSndFull);
    if (rtp == nullptr) {
        JVQV_SECCTRL_LOG("send data address is NULL, chanl(%d)!", static_cast<int>(chnNo));
        return JVQV_ERR;
    }
    const u32 idx = chnNo > JVQV_STMPROC_RECV_CHN_BASE ? chnNo - JVQV_STMPROC_RECV_CHN_BASE : 0;
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgntByIdx(idx);
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is NULL, chanl(%d, %d)!", static_cast<int>(chnNo), static_cast<int>(idx));
        // The decoder let go of it: back to its pool rather than lost.
        JVQVStmProcAdaptRtnBuf(rtp, JVQV_STMPROC_RTP_BUF_LEN, JVQV_STMPROC_BUF_RECV_RTP);
        return JVQV_ERR;
    }
    // Failures the decoder could not repair since its last hand-on mark the current frame, once
    // the channel's packets pass the discard check.
    const u32 failures = JvqvSecGetSecFailInfo(chn, chnNo);
    (void)JVQVStmProcAdaptStmCapture(static_cast<u16>(JVQV_STMPROC_CAP_DEC_AFTER_SEC), idx, rtp, len);
    if (JVQVStmDecDiscardStep(chn, rtp, len, failures != 0 ? JVQVSecKeepEcDecErr : nullptr,
                              JVQV_STMPROC_DOT_DISCARD_FEC) != 0) {
        GiveBack(chn, rtp, len);
        return JVQV_OK;
    }
    (void)JVQVStmProcAdaptStmCapture(static_cast<u16>(JVQV_STMPROC_CAP_DEC_AFTER_DISCARD), idx, rtp, len);
    const u32 proto = chn->stDecConfig.udwDecProto;
    if (proto != RFC3984_PROTO_H264 && proto != RFC3984_PROTO_H265 && proto != JVQV_STMPROC_PROTO_H263) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "Abnormal Proto\n");
        GiveBack(chn, rtp, len);
        return JVQV_ERR;
    }
    const u32 ret = JVQVStmProcProcessRtp(chn, rtp, len);
    if (ret != 0) {
        JVQV_SECCTRL_LOG("RTP Process error! udwDecProto(%u), sdwLength(%d), sdwRet(0x%08x).\n", proto,
                         static_cast<int>(len), ret);
        return ret;
    }
    // Read by the control task's trace.
    __atomic_fetch_add(&chn->SecCtrlDecMng.SecSndBufCnt, 1u, __ATOMIC_RELAXED);
    return JVQV_OK;
}

JvqvSec6DecAdapt *JVQVStmProcGetOneSec6DecChn(u32 idx)
{
    return idx < SEC6_DEC_CHANNELS && idx < JVQV_STMPROC_RECV_CHN_NUM ? &g_sec6decoders[idx] : nullptr;
}

u32 JVQVStmProcProcessRtp(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcRecvChn is Null!\n");
        return JVQV_ERR;
    }
    switch (chn->stDecConfig.udwDecProto) {
    case RFC3984_PROTO_H264:
    case RFC3984_PROTO_H265: {
        Rfc3984Handle *h = chn->pRfc3984Handle;
        if (h == nullptr || h->pIntfc == nullptr || h->pIntfc->Process == nullptr) {
            GiveBack(chn, buf, len);
            return JVQV_ERR;
        }
        return h->pIntfc->Process(h, buf, static_cast<i32>(len), 0, 0, 0);
    }
    case JVQV_STMPROC_PROTO_H263:
        return JVQVStmProcProcessH263Rtp(chn, buf, len);
    case JVQV_STMPROC_PROTO_RTV:
        return JVQVStmProcProcessRTVRtp(chn, buf, len);
    default:
        // No unpacker takes it: back to its pool rather than lost.
        GiveBack(chn, buf, len);
        return JVQV_ERR;
    }
}

u32 JVQVStmSecRtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    if (chn == nullptr || buf == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcRecvChn or pRtpData is Null!\n");
        return JVQV_ERR;
    }
    if (len < kMinRtpLen || len > kMaxRtpLen) {
        JVQV_SECCTRL_LOG("chn: %d dataLen %d is out of range!\n", static_cast<int>(chn->stChnPublic.udwChnID),
                         static_cast<int>(len));
        GiveBack(chn, buf, len);
        return JVQV_ERR;
    }
    switch (JVQVSecDecKind(chn)) {
    case JVQV_SEC_DEC_KIND_EC:
        return JVQVStmSec123RtpDecProcess(chn, buf, len);
    case JVQV_SEC_DEC_KIND_SEC6:
        return JVQVStmSec6RtpDecProcess(chn, buf, len);
    default:
        return UnpackWithoutFec(chn, buf, len);
    }
}

u32 JVQVStmSec123RtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    const u32 t0 = JVQVStmProcAdaptGetMsTime();
    u32 ret;
    {
        secctrl::SecSemGuard g;
        auto *h = static_cast<tagEcDecHandle *>(JVQVSecDecHandle(chn));
        if (JVQVSecDecKind(chn) != JVQV_SEC_DEC_KIND_EC || h == nullptr || JVQVSecDecInitFlg(chn) != 1) {
            h = nullptr;
        }
        if (h == nullptr) {
            ret = kDecNotTakenLast + 1;  // deleted meanwhile: unpack below, outside the hold
        } else {
            ret = h->pFxns->EcDecProcess(h, buf, len);
            JVQVStmProcStat(kStatSec123Dec);
            CountDecode(chn->SecCtrlDecMng, Elapsed(t0, JVQVStmProcAdaptGetMsTime()));
        }
    }
    if (ret == kDecNotTakenLast + 1) {
        return UnpackWithoutFec(chn, buf, len);
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("EcDecProcess error, return: 0x%x!\n", ret);
        if (ret >= kDecNotTakenFirst && ret <= kDecNotTakenLast) {
            JVQV_SECCTRL_LOG("EcDecProcess error! free buf, chanId(%u), dataLen(%u)!\n", chn->stChnPublic.udwChnID,
                             len);
            GiveBack(chn, buf, len);
        }
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmSec6RtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    const u32 proto = chn->stDecConfig.udwDecProto;
    if (proto != RFC3984_PROTO_H264 && proto != RFC3984_PROTO_H265) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "chan %d protocol %d, is not support SEC6.0!\n",
                      static_cast<int>(chn->stChnPublic.udwChnID), static_cast<int>(proto));
        GiveBack(chn, buf, len);
        return JVQV_OK;
    }
    const u32 t0 = JVQVStmProcAdaptGetMsTime();
    u32 ret;
    bool gone = false;
    {
        Sec6DecSemGuard g;
        auto *o = static_cast<JvqvSec6DecAdapt *>(JVQVSecDecHandle(chn));
        if (JVQVSecDecKind(chn) != JVQV_SEC_DEC_KIND_SEC6 || o == nullptr || JVQVSecDecInitFlg(chn) != 1) {
            gone = true;
            ret = JVQV_ERR;
        } else {
            ret = o->Sec6RtpPackRecover(buf, len);
            CountDecode(chn->SecCtrlDecMng, Elapsed(t0, JVQVStmProcAdaptGetMsTime()));
        }
    }
    if (gone) {
        return UnpackWithoutFec(chn, buf, len);
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("Sec6RtpPackRecover FAIL, return: %d!\n", static_cast<int>(ret));
        GiveBack(chn, buf, len);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // extern "C"

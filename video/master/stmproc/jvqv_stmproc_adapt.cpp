/*
 * jvqv_stmproc_adapt: stream processing's side of the engine base: counters,
 * settings, buffers, semaphores, time, messages out, and the channel-numbered
 * RTP buffer functions that the payload module and the FEC call.
 */
#include <atomic>
#include <cstring>

#include "jvqv_stmproc_internal.h"
#include "os_time.h"

u32 g_udwStmProcDebugStat[STMPROC_STAT_NUM] = {};
u32 g_ulJvqvRecvFullIFrame[JVQV_STMPROC_DEC_NO_NUM] = {};
u32 g_ulJvqvDisOneStream = 0;
u32 g_udwSpTraceLevel = 0;
u32 g_udwDbgFlage[4] = {0, 0, 1, 0};
namespace {
// Set by VCTL from the codec capability file while stream processing's tasks start and read it.
std::atomic<u32> g_defaultMaxNaluLen{ JVQV_INVALID_U32 };
// Set by a test while VSPR reads it.
std::atomic<u32 (*)(void)> g_msClock{ nullptr };
}  // namespace

extern "C" {

void JVQVStmProcStat(u32 counter)
{
    if (counter >= STMPROC_STAT_NUM) {
        return;
    }
    if (++g_udwStmProcDebugStat[counter] == 0) {
        JVQV_INFO_TRACE("Num = %u", counter);
    }
}

u32 JVQV_GetSpTraceLevel(void)
{
    return g_udwSpTraceLevel;
}

u32 *JVQV_GetDbgFlage(void)
{
    return g_udwDbgFlage;
}

void SetMaxNaluLenFromXml(u32 len)
{
    // Readers take this value; the send-channel table copies it at VSPC's start, on VSPC's own thread.
    g_defaultMaxNaluLen.store(len, std::memory_order_relaxed);
}

u32 GetMaxNaluLenFromXml(void)
{
    const u32 len = g_defaultMaxNaluLen.load(std::memory_order_relaxed);
    return len == JVQV_INVALID_U32 ? JVQV_STMPROC_DEFAULT_NALU_LEN : len;
}

void *JVQVStmProcAdaptGetBuf(u32 *len, u32 bufType)
{
    if (len == nullptr) {
        return nullptr;
    }
    void *buf = JVQV_GetBuffer_FuncLine(bufType, *len, __func__, static_cast<u32>(__LINE__));
    if (buf == nullptr) {
        JVQV_ERR_TRACE("fail to get a buf from queue: udwBufID %d, BufLength %d.\n", bufType, *len);
    }
    return buf;
}

void JVQVStmProcAdaptRtnBuf(void *buf, u32 len, u32 bufType)
{
    (void)JVQV_ReturnBuffer_FuncLine(buf, len, bufType, __func__, static_cast<u32>(__LINE__));
}

u32 JVQVStmProcAdaptSmCreate(OsSem *sem, int shared, u32 value)
{
    return JvqvSemCreate(sem, shared, value) == 0 ? JVQV_OK : JVQV_ERR;
}

void JVQVStmProcAdaptSmP(OsSem *sem, u32 waitOption)
{
    (void)waitOption;
    JVQV_sm_p(sem);
}

void JVQVStmProcAdaptSmV(OsSem *sem)
{
    JVQV_sm_v(sem);
}

u32 JVQVStmProcAdaptGetMsTime(void)
{
    u32 (*clock)(void) = g_msClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : OsGetSysRunTime();
}

void JVQVStmProcAdaptSetMsClock(u32 (*clock)(void))
{
    g_msClock.store(clock, std::memory_order_release);
}

u32 JVQVStmProcAdaptGetTime(void)
{
    return JVQV_CLK_getltime();
}

u32 JVQVStmProcAdaptGetHeapSize(u32 bufType)
{
    return JVQV_GetHeapSizeByBuffType(bufType);
}

void JVQVStmProcAdaptMsg(const JVQV_S_MESSAGE *in, JVQV_STMPROC_MSG_S *out)
{
    if (in == nullptr || out == nullptr) {
        JVQV_ERR_TRACE("pInMsg is nullptr!\n");
        return;
    }
    out->udwSenderTaskId = in->ulSenderPid;
    out->usMsgID = in->usMsgID;
    out->usSubMsgID = in->usSubMsgID;
    out->ulParam1 = in->ulParam1;
    out->ulParam2 = in->ulParam2;
    out->udwHasBuf = (in->ulParam1 != 0 && in->ulParam2 != 0 && JVQV_HasTwoShortParam(in) == 0) ? 1u : 0u;
}

u32 JVQVStmProcAdaptParseMsg(const TagMsgBlock *block, JVQV_STMPROC_MSG_S *out)
{
    *out = JVQV_STMPROC_MSG_S{};
    JVQV_S_MESSAGE msg{};
    if (block == nullptr || ParseSimpleMsg(block, &msg) != 0) {
        return JVQV_OK;
    }
    JVQVStmProcAdaptMsg(&msg, out);
    std::memcpy(&out->udwBufId, reinterpret_cast<const u8 *>(block) + JVQV_STMPROC_BLOCK_BUF_TYPE_AT, sizeof(u32));
    return JVQV_OK;
}

u32 JVQVStmProcAdaptSendMsg(const JVQV_STMPROC_MSG_S *rec, u32 recvCpuId, const void *payload, u32 len)
{
    if (rec == nullptr) {
        JVQV_ERR_TRACE("pSendMsg is nullptr!\n");
        return JVQV_ERR;
    }
    if (recvCpuId > JVQV_STMPROC_MAX_CPU) {
        JVQV_ERR_TRACE("CpuId[%u] is illegal.\n", recvCpuId);
        return JVQV_ERR;
    }
    TagJvqvSmsg msg{};
    msg.kind = rec->udwHasBuf;
    msg.routeWord = rec->udwBufId;
    msg.usMsgID = rec->usMsgID;
    msg.usSubMsgID = rec->usSubMsgID;
    msg.ulParam1 = rec->ulParam1;
    msg.ulParam2 = rec->ulParam2;
    void *copy = nullptr;
    if (payload != nullptr) {
        u32 want = len;
        copy = JVQVStmProcAdaptGetBuf(&want, rec->udwBufId);
        if (copy == nullptr) {
            JVQV_ERR_TRACE("fail to get a free buf for msg: MsgID %d, BufID %d, BufSize %d.\n", rec->usMsgID,
                           rec->udwBufId, len);
            return JVQV_ERR;
        }
        std::memcpy(copy, payload, len);  // the pool gave a buffer of at least len bytes
        msg.ulParam1 = reinterpret_cast<u64>(copy);
        msg.ulParam2 = len;
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "VSPC Send Real Encoder MSg, msgid=%d, sendCpu=%d, recvCpu=%d, recvpid=%d",
               rec->usMsgID, JVQV_GetLocalCpuId(), recvCpuId, rec->udwReceiverTaskId);
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), rec->udwSenderTaskId, recvCpuId, rec->udwReceiverTaskId, &msg);
    if (ret != 0) {
        JVQV_ERR_TRACE("fail to send a msg: ret %d, MsgID %d, BufID %d, BufSize %d, MsgType %d.", ret, rec->usMsgID,
                       rec->udwBufId, static_cast<u32>(msg.ulParam2), rec->udwHasBuf);
        if (copy != nullptr) {
            JVQVStmProcAdaptRtnBuf(copy, len, rec->udwBufId);
        }
    }
    return ret;
}

u32 JVQVStmProcChnSendMsgToAPP(JVQV_STMPROC_MSG_S *rec, u32 toVlcm, const void *payload, u32 len)
{
    if (rec == nullptr) {
        JVQV_ERR_TRACE("pMessage is NULL! \n");
        return JVQV_ERR;
    }
    u32 cpu;
    if (toVlcm == 1) {
        rec->udwSenderTaskId = TASKIDX_VSPS;
        rec->udwReceiverTaskId = TASKIDX_VLCM;
        cpu = JVQV_GetMasterCpuId();
    } else {
        rec->udwSenderTaskId = TASKIDX_VSPC;
        rec->udwReceiverTaskId = TASKIDX_VCTL;
        cpu = JVQV_GetLocalCpuId();
    }
    const u32 ret = JVQVStmProcAdaptSendMsg(rec, cpu, payload, len);
    if (ret != 0) {
        JVQV_ERR_TRACE("fail to send msg to slave ctrl!\n");
    }
    return ret;
}

/* ---- stream capture points ---- */

namespace {

u32 CapturePoint(JVQV_S_STM_CAP_POINT *point, u32 sender, u16 port, u32 chnNo, u8 *buf, u32 len)
{
    if (__atomic_load_n(&point->udwState, __ATOMIC_RELAXED) == 0) {
        return JVQV_OK;
    }
    const u32 ret = JVQV_CpyStm2StmCaptureTask(sender, static_cast<u16>(port + chnNo), buf, len);
    JVQV_StmCapCount(point, ret);
    return ret;
}

}  // namespace

u32 JVQVStmProcStmCaptureEncBeforeSec(u16 port, u32 chnNo, u8 *buf, u32 len)
{
    return CapturePoint(&g_stStmCapPoint.stEncBeforeSec, TASKIDX_VSPS, port, chnNo, buf, len);
}

u32 JVQVStmProcStmCaptureEncAfterSec(u16 port, u32 chnNo, u8 *buf, u32 len)
{
    return CapturePoint(&g_stStmCapPoint.stEncAfterSec, TASKIDX_VSPS, port, chnNo, buf, len);
}

u32 JVQVStmProcStmCaptureDecBeforeSec(u16 port, u32 chnNo, u8 *buf, u32 len)
{
    return CapturePoint(&g_stStmCapPoint.stDecBeforeSec, TASKIDX_VSPR, port, chnNo, buf, len);
}

u32 JVQVStmProcStmCaptureDecAfterSec(u16 port, u32 chnNo, u8 *buf, u32 len)
{
    return CapturePoint(&g_stStmCapPoint.stDecAfterSec, TASKIDX_VSPR, port, chnNo, buf, len);
}

u32 JVQVStmProcStmCaptureDecAfterDiscard(u16 port, u32 chnNo, u8 *buf, u32 len)
{
    return CapturePoint(&g_stStmCapPoint.stDecAfterDiscard, TASKIDX_VSPR, port, chnNo, buf, len);
}

u32 JVQVStmProcAdaptStmCapture(u16 port, u32 chnNo, u8 *buf, u32 len)
{
    if (buf == nullptr || len == 0) {
        JVQV_ERR_TRACE("error! usPCPort(%u), udwChNo(%u), ulStmBufferLen(%u)!", port, chnNo, len);
        return JVQV_ERR;
    }
    typedef u32 (*CaptureFn)(u16, u32, u8 *, u32);
    static const struct {
        u16 port;
        CaptureFn fn;
    } kPoints[] = {
        {JVQV_STMPROC_CAP_ENC_BEFORE_SEC, JVQVStmProcStmCaptureEncBeforeSec},
        {JVQV_STMPROC_CAP_ENC_AFTER_SEC, JVQVStmProcStmCaptureEncAfterSec},
        {JVQV_STMPROC_CAP_DEC_BEFORE_SEC, JVQVStmProcStmCaptureDecBeforeSec},
        {JVQV_STMPROC_CAP_DEC_AFTER_SEC, JVQVStmProcStmCaptureDecAfterSec},
        {JVQV_STMPROC_CAP_DEC_AFTER_DISCARD, JVQVStmProcStmCaptureDecAfterDiscard},
    };
    for (const auto &p : kPoints) {
        if (p.port == port) {
            return p.fn(port, chnNo, buf, len);
        }
    }
    JVQV_ERR_TRACE("usPCPort %d error!\n", port);
    return JVQV_ERR;
}

/* ---- RTP buffer functions ---- */

u32 RFC3984GetFreeRTPBuf(u32 chn, u8 **buf, i32 *len)
{
    if (buf == nullptr || len == nullptr) {
        return JVQV_ERR;
    }
    *buf = nullptr;
    if (chn > JVQV_STMPROC_CHN_MAX) {
        JVQV_ERR_TRACE("udwChanlNO %d error!\n", chn);
        return JVQV_ERR;
    }
    u32 want = *len > 0 ? static_cast<u32>(*len) : 0u;
    if (chn < JVQV_STMPROC_SEND_CHN_NUM) {
        JVQV_STMPROC_SEND_CHN_S *rec = JVQVStmProcGetOneSendChnMgntByIdx(chn);
        if (rec == nullptr || rec->pfnGetBuf == nullptr) {
            JVQV_ERR_TRACE("a send channle get a send chan magnt idx! udwChanlNO %d.\n", chn);
            return JVQV_ERR;
        }
        *buf = static_cast<u8 *>(rec->pfnGetBuf(&want, JVQV_STMPROC_BUF_SEND_RTP));
        if (*buf == nullptr) {
            JVQV_ERR_TRACE("a send channel get a free rtp buf fail! udwChanlNO %d.\n", chn);
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    const u32 idx = chn - JVQV_STMPROC_RECV_CHN_BASE;
    JVQV_STMPROC_RECV_CHN_S *rec = JVQVStmProcGetOneRecvChnMgntByIdx(idx);
    if (rec == nullptr || rec->pfnGetBuf == nullptr) {
        JVQV_ERR_TRACE("a recv channle get a send chan magnt idx! udwChanlNO %d.\n", idx);
        return JVQV_ERR;
    }
    *buf = static_cast<u8 *>(rec->pfnGetBuf(&want, JVQV_STMPROC_BUF_RECV_RTP));
    if (*buf == nullptr) {
        JVQV_ERR_TRACE("a recv channle get a free rtp buf fail! udwChanlNO %d.\n", chn);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 RFC3984RtnFreeRTPBuf(u32 chn, u8 *buf, i32 len)
{
    if (chn > JVQV_STMPROC_CHN_MAX) {
        JVQV_ERR_TRACE("udwChanlNO %d error! len: %d, buf may be lost!\n", chn, len);
        return JVQV_ERR;
    }
    if (chn < JVQV_STMPROC_SEND_CHN_NUM) {
        return JVQV_OK;  // the encoded frame goes back at VSPS after packing
    }
    JVQV_STMPROC_RECV_CHN_S *rec = JVQVStmProcGetOneRecvChnMgntByIdx(chn - JVQV_STMPROC_RECV_CHN_BASE);
    if (rec != nullptr && rec->pfnRtnBuf != nullptr) {
        rec->pfnRtnBuf(buf, len <= 0 ? JVQV_STMPROC_RTP_BUF_LEN : static_cast<u32>(len), JVQV_STMPROC_BUF_RECV_RTP);
    }
    return JVQV_OK;
}

u32 RFC3984SendFullRTPBuf(u32 chn, u8 *buf, i32 len)
{
    if (chn > JVQV_STMPROC_CHN_MAX) {
        JVQV_ERR_TRACE("udwChanlNO %d error!\n", chn);
        return JVQV_ERR;
    }
    if (chn < JVQV_STMPROC_SEND_CHN_NUM) {
        JVQV_TRACE(JVQV_TRACE_DEBUG, "--------Regiter RFC3984 Send Pake sdwLength=%d--------", len);
        const u32 ret = RFC3984SendChnSendFullRTPBuf(chn, buf, len);
        if (ret != 0) {
            JVQV_ERR_TRACE(" RFC3984SendChnSendFullRTPBuf error!\n");
        }
        return ret;
    }
    JVQVStmProcStat(STMPROC_UNPACK_TO_RAWSTM);
    const u32 idx = chn - JVQV_STMPROC_RECV_CHN_BASE;
    JVQV_STMPROC_RECV_CHN_S *rec = JVQVStmProcGetOneRecvChnMgntByIdx(idx);
    if (rec == nullptr) {
        JVQV_ERR_TRACE("udwChanlNO %d err cannot get a recv chn mgnt!\n", idx);
        return JVQV_ERR;
    }
    const bool h265 = rec->stDecConfig.udwDecProto == RFC3984_PROTO_H265;
    if (buf == nullptr) {
        const u32 ret = h265 ? JVQVStmProcUnpackH265Rtp2RawStm(rec, nullptr, 0)
                             : JVQVStmProcUnpackH264Rtp2RawStm(rec, nullptr, 0);
        if (ret != 0) {
            JVQV_ERR_TRACE("udwChanlNO %d JVQVStmProcUnpackH264Rtp2RawStm error!\n", chn);
        }
        return ret;
    }
    if (len <= 0) {
        JVQV_ERR_TRACE("Recv udwChanlNO %d send a rtp packet, but length %d error!\n", chn, len);
        if (g_ulJvqvDisOneStream == 1 && JVQVStmProcUnpackH264Rtp2RawStm(rec, buf, 0) != 0) {
            JVQV_ERR_TRACE(" JVQVStmProcUnpackH264Rtp2RawStm error!\n");
        }
        if (rec->pfnRtnBuf != nullptr) {
            rec->pfnRtnBuf(buf, JVQV_STMPROC_RTP_BUF_LEN, JVQV_STMPROC_BUF_RECV_RTP);
        }
        return JVQV_ERR;
    }
    const u32 ret = h265 ? JVQVStmProcUnpackH265Rtp2RawStm(rec, buf, static_cast<u32>(len))
                         : JVQVStmProcUnpackH264Rtp2RawStm(rec, buf, static_cast<u32>(len));
    if (ret != 0) {
        JVQV_ERR_TRACE("udwChanlNO %d send a rtp packet, but fail to unpack to raw stm!\n", chn);
    }
    return ret;
}

}  // extern "C"

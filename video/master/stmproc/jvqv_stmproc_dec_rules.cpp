/*
 * jvqv_stmproc_dec_rules: what a receive channel does with an H.264 or H.265
 * packet after a sequence gap (keep or drop by kind, with frozen output only
 * a sequence parameter set ends the gap), the I-frame requests (at most one
 * per 500 ms, repeated until an I frame is reported), the I-frame reports (at
 * most one per 3 s) and the H.264 profile record. All of it runs on VSPR,
 * from the receive path (jvqv_stmproc_func_recv.cpp) or the FEC packet sink.
 * Every read of a packet stays inside it: a byte past the end reads as 0.
 */
#include "jvqv_ctrl_records.h"
#include "jvqv_stmproc_internal.h"

u32 g_ulJvqvDecodeFrameMode = 1;

namespace {

constexpr u32 kReqGapMs = 500;
constexpr u32 kReportGapMs = 3000;
constexpr u32 kBaselineProfile = 66;
constexpr u32 kFuPredLogEvery = 100;
constexpr u32 kThinEvery = 1000;

// Log thinning, VSPR only.
u32 g_h264FuPredCnt = 0;
u32 g_h265FuPredCnt = 0;
u32 g_h264FuIdrCnt[JVQV_STMPROC_DEC_NO_NUM] = {};

// One received packet: bytes past the end read as 0.
struct Pkt {
    const u8 *p;
    u32 len;
    u8 At(u32 i) const { return i < len ? p[i] : 0; }
    u32 Csrc() const { return 4u * (At(0) & 0x0Fu); }
    u32 Payload() const { return 12u + Csrc(); }
    u16 Seq() const { return static_cast<u16>((At(2) << 8) | At(3)); }
    bool HasPayloadByte(u32 i) const { return Payload() + i < len; }
    // first_mb_in_slice (ue(v)) of the 32 bits from byte i; all zero bits read 0.
    u32 Ue(u32 i) const
    {
        u64 w = 0;
        for (u32 b = 0; b < 8; ++b) {
            w = (w << 8) | At(i + b);
        }
        const u32 top = static_cast<u32>(w >> 32);
        if (top == 0) {
            return 0;
        }
        u32 k = 0;
        while ((top & m_udwSPLeftBitTable[k]) == 0) {
            ++k;
        }
        const u32 rest = static_cast<u32>((w >> (63 - 2 * k)) & m_udwSPRightMaskTable[k]);
        return (m_udwSPRightMaskTable[k] + rest);
    }
};

struct Desc {
    u32 csrcLen;
    u32 outerType;
};

u32 DecNo(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return chn->stDecConfig.udwDecNo;
}

u32 OutputMode(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return chn->stDecConfig.udwOutputMode;
}

u32 Keep(JVQV_STMPROC_RECV_CHN_S *chn, u16 seq)
{
    chn->usPreSeqNum = seq;
    return 0;
}

u32 Drop(JVQV_STMPROC_RECV_CHN_S *chn)
{
    chn->udwDiscardNum++;
    return 1;
}

// "Unless mode 2": kept instead when the output is not frozen and mode 2 holds.
bool ModeTwoKeeps(u32 freeze)
{
    return freeze != 1 && g_ulJvqvDecodeFrameMode == 2;
}

void Request(JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQVStmDecReqIFrameProc(chn, 1);
}

u32 PFrame(JVQV_STMPROC_RECV_CHN_S *chn, u32 freeze, u32 outer, u32 type, u16 seq, u32 firstMb)
{
    static const char kLine[] =
        "OutputMode[%u] bFreeze[%u] FrameMode[%u] pre[%u] cur[%u] Nalu[%u] ExtType[%u] FirstMb[%u] DecNo[%u]\n";
    if (freeze == 1) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, kLine, OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, chn->usPreSeqNum,
                      seq, outer, type, firstMb, DecNo(chn));
        return Drop(chn);
    }
    JVQV_LOG(JVQV_LOG_ERROR, kLine, OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, chn->usPreSeqNum, seq, outer,
             type, firstMb, DecNo(chn));
    if (g_ulJvqvDecodeFrameMode != 0) {
        return Keep(chn, seq);
    }
    return firstMb != 0 ? Drop(chn) : Keep(chn, seq);
}

void LogReq(const JVQV_STMPROC_RECV_CHN_S *chn, u16 seq, u32 type)
{
    JVQV_LOG(JVQV_LOG_WARNING, "stmproc dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME", DecNo(chn), seq, type);
}

u32 ParamSet(JVQV_STMPROC_RECV_CHN_S *chn, u32 freeze, u16 seq)
{
    Request(chn);
    JVQV_LOG(JVQV_LOG_WARNING, "stmproc dec[%u] seq[%u] REQUEST_I_FRAME", DecNo(chn), seq);
    if (ModeTwoKeeps(freeze)) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                      "Receive a SPS/PPS NAL! OutputMode[%u] bFreeze[%u] FrameMode[%u] DecNo[%u] Seq[%u]\n",
                      OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, DecNo(chn), seq);
        return Keep(chn, seq);
    }
    JVQV_LOG(JVQV_LOG_ERROR, "Receive a PPS NAL! OutputMode[%u] bFreeze[%u] FrameMode[%u] DecNo[%u] Seq[%u]\n",
             OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, DecNo(chn), seq);
    return Drop(chn);
}

u32 Idr(JVQV_STMPROC_RECV_CHN_S *chn, const Pkt &pkt, u32 freeze, u16 seq, const Desc &d, u32 hdrLen)
{
    Request(chn);
    JVQV_LOG(JVQV_LOG_WARNING, "stmproc dec[%u] seq[%u] REQUEST_I_FRAME", DecNo(chn), seq);
    const u32 firstMb = pkt.Ue(12 + d.csrcLen + hdrLen);
    JVQV_LOG(JVQV_LOG_ERROR, "OutputMode[%u] bFreeze[%u] FrameMode[%u] Seq[%u] NaluType[%u] FirstMb[%u] DecNo[%u]\n",
             OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, seq, d.outerType, firstMb, DecNo(chn));
    return ModeTwoKeeps(freeze) ? Keep(chn, seq) : Drop(chn);
}

u32 Stap(JVQV_STMPROC_RECV_CHN_S *chn, const Pkt &pkt, u32 freeze, u16 seq, const Desc &d, bool h265)
{
    const u32 at = 12 + d.csrcLen;
    const u32 t = h265 ? (pkt.At(at + 4) >> 1) & 0x3Fu : pkt.At(at + 3) & 0x1Fu;
    const u32 firstMb = pkt.Ue(h265 ? at + 6 : at + 4);
    if (t == 32 || t == 7) {
        return Keep(chn, seq);
    }
    Request(chn);
    LogReq(chn, seq, t);
    if (t == 33 || t == 34 || t == 8 || (t >= 19 && t <= 21) || t == 5) {
        return ModeTwoKeeps(freeze) ? Keep(chn, seq) : Drop(chn);
    }
    if (t == 39) {
        return Drop(chn);
    }
    return PFrame(chn, freeze, d.outerType, t, seq, firstMb);
}

u32 OtherFragment(JVQV_STMPROC_RECV_CHN_S *chn, u32 freeze, u16 seq, const Desc &d, u32 fuType, u32 firstMb,
                  u32 &counter)
{
    Request(chn);
    if (counter % kFuPredLogEvery == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "stmproc dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME cnt[%u]", DecNo(chn), seq,
                 fuType, counter);
    }
    JVQV_SP_TRACE(JVQV_TRACE_WARNING, "stmproc dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME cnt[%u]", DecNo(chn), seq,
                  fuType, counter);
    counter++;
    return PFrame(chn, freeze, d.outerType, fuType, seq, firstMb);
}

u32 H264FuA(JVQV_STMPROC_RECV_CHN_S *chn, const Pkt &pkt, u32 freeze, u16 seq, const Desc &d)
{
    static const char kLine[] =
        "OutputMode[%u] bFreeze[%u] FrameMode[%u] Seq[%u] NaluType[%u] FuType[%u] FirstMb[%u] DecNo[%u]\n";
    const u32 at = 12 + d.csrcLen;
    const u32 fuType = pkt.At(at + 1) & 0x1Fu;
    const u32 firstMb = pkt.Ue(at + 2);
    if (fuType == 7) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a SPS NAL! OutputMode[%u] bFreeze[%u] FrameMode[%u] DecNo[%u] Seq[%u]\n",
                      OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, DecNo(chn), seq);
        return Keep(chn, seq);
    }
    if (fuType != 5 && fuType != 8) {
        return OtherFragment(chn, freeze, seq, d, fuType, firstMb, g_h264FuPredCnt);
    }
    Request(chn);
    const u32 dec = DecNo(chn);
    if (dec < JVQV_STMPROC_DEC_NO_NUM && g_h264FuIdrCnt[dec]++ % kThinEvery == 0) {
        LogReq(chn, seq, fuType);
    }
    JVQV_LOG(JVQV_LOG_WARNING, "Discard FuA Idr Pkt dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME", dec, seq, fuType);
    if (ModeTwoKeeps(freeze)) {
        JVQV_LOG(JVQV_LOG_ERROR, kLine, OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, seq, d.outerType, fuType,
                 firstMb, dec);
        return Keep(chn, seq);
    }
    const u32 ret = Drop(chn);
    if ((chn->udwDiscardNum - 1) % kThinEvery == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, kLine, OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, seq, d.outerType, fuType,
                 firstMb, dec);
    }
    return ret;
}

u32 H265Fu(JVQV_STMPROC_RECV_CHN_S *chn, const Pkt &pkt, u32 freeze, u16 seq, const Desc &d)
{
    static const char kLine[] =
        "OutputMode[%u] bFreeze[%u] FrameMode[%u] Seq[%u] NaluType[%u] FuType[%u] FirstMb[%u] DecNo[%u]";
    const u32 at = 12 + d.csrcLen;
    const u32 fuType = pkt.At(at + 2) & 0x3Fu;
    const u32 firstMb = pkt.Ue(at + 3);
    if (fuType == 32) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a VPS NAL! OutputMode[%u] bFreeze[%u] FrameMode[%u] DecNo[%u] Seq[%u]\n",
                      OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, DecNo(chn), seq);
        return Keep(chn, seq);
    }
    if (!((fuType >= 19 && fuType <= 21) || fuType == 33 || fuType == 34)) {
        return OtherFragment(chn, freeze, seq, d, fuType, firstMb, g_h265FuPredCnt);
    }
    Request(chn);
    LogReq(chn, seq, fuType);
    JVQV_LOG(JVQV_LOG_ERROR, kLine, OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, seq, d.outerType, fuType,
             firstMb, DecNo(chn));
    return ModeTwoKeeps(freeze) ? Keep(chn, seq) : Drop(chn);
}

u32 SendToVspr(const JVQV_STMPROC_RECV_CHN_S *chn, u16 id, u32 param2)
{
    JVQV_STMPROC_MSG_S msg{};
    msg.udwSenderTaskId = TASKIDX_VSPR;
    msg.udwReceiverTaskId = TASKIDX_VSPR;
    msg.udwBufId = JVQV_STMPROC_BUF_NONE;
    msg.usMsgID = id;
    msg.ulParam1 = DecNo(chn);
    msg.ulParam2 = param2;
    return JVQVStmProcAdaptSendMsg(&msg, JVQV_GetLocalCpuId(), nullptr, 0);
}

// An SPS or VPS ends the wait for an I frame even when the report is held back.
void SeqParamSetSeen(JVQV_STMPROC_RECV_CHN_S *chn)
{
    chn->IFrameNum++;
    JVQVStmDecReportIFrameToApp(chn);
    chn->bNeedReqIFrame = 0;
}

}  // namespace

extern "C" {

u32 JVQVStmIsDecOutputModeFreeze(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("recvChn is null.\n");
        return 0;
    }
    const u32 mode = OutputMode(chn);
    if (mode == 1) {
        return 1;
    }
    if (mode != 0) {
        return 0;
    }
    const u32 cap = __atomic_load_n(&chn->stDecConfig.udwSecCap, __ATOMIC_RELAXED);
    return (cap >= 3 && cap <= 5) || chn->stDecConfig.udwStmType == 2 ? 1u : 0u;
}

u32 JVQVStmIsH264BP(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("recvChn is null.\n");
        return 0;
    }
    return chn->stDecConfig.udwDecProto == RFC3984_PROTO_H264 && chn->profileIdc == kBaselineProfile ? 1u : 0u;
}

u32 JVQVStmIsNeedCheckDiscard(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("recvChn is null.\n");
        return 0;
    }
    const u32 proto = chn->stDecConfig.udwDecProto;
    if (proto != RFC3984_PROTO_H264 && proto != RFC3984_PROTO_H265) {
        return 0;
    }
    const u32 full = JVQV_GetCodecRecvFullIFrameFlag(DecNo(chn));
    if (chn->stDecConfig.bIsSvc == 0 && full == 1) {
        return 1;
    }
    if (JVQVStmIsDecOutputModeFreeze(chn) == 0) {
        return 0;
    }
    if (full == 0) {
        return 1;
    }
    if (JVQV_GetLocalCpuId() != 4) {
        return 0;
    }
    return JVQVStmIsH264BP(chn);
}

u32 JVQVStmIsNeedReqIFrame(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("recvChn is null.\n");
        return 0;
    }
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 svc = chn->stDecConfig.bIsSvc;
    const u32 full = JVQV_GetCodecRecvFullIFrameFlag(DecNo(chn));
    u32 need = 1;
    if (svc != 0 && full != 0) {
        need = cpu == 4 && JVQVStmIsH264BP(chn) != 0 ? 1u : 0u;
    }
    JVQV_LOG(JVQV_LOG_ERROR, "localCpuID[%u] DecNo[%u] IsSvc[%u] isCodecFullIFrame[%u] isNeedReq[%u]\n", cpu,
             DecNo(chn), svc, full, need);
    return need;
}

void JVQVStmDecReqIFrameProc(JVQV_STMPROC_RECV_CHN_S *chn, u32 force)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("recvChn is null.\n");
        return;
    }
    const u32 now = JVQVStmProcAdaptGetMsTime();
    if (now - chn->udwLastIReqTimeMs < kReqGapMs) {
        if (force == 1) {
            chn->bNeedReqIFrame = 1;
        }
        return;
    }
    if ((force != 1 && chn->bNeedReqIFrame != 1) || JVQVStmIsNeedReqIFrame(chn) != 1) {
        return;
    }
    if (SendToVspr(chn, VID_SUB_DEC_REQ_IFRAME, 0) != 0) {
        return;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Request I frame, last time [%u], new time [%u], discard num[%u].\n",
                  chn->udwLastIReqTimeMs, now, chn->udwDiscardNum);
    chn->udwLastIReqTimeMs = now;
    (void)JVQV_GetSysTimeEx(&chn->stLastIReqTime2);
    chn->bNeedReqIFrame = 1;
}

void JVQVStmDecReportIFrameToApp(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("recvChn is null.\n");
        return;
    }
    const u32 now = JVQVStmProcAdaptGetMsTime();
    if (now - chn->udwLastIReportTimeMs < kReportGapMs) {
        return;
    }
    if (SendToVspr(chn, JVQV_STMPROC_MSG_DEC_RECV_IFRAME, JVQV_GetLocalCpuId()) != 0) {
        return;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive I frame, Report to APP. last time [%u], new time [%u].\n",
                  chn->udwLastIReportTimeMs, now);
    chn->udwLastIReportTimeMs = now;
    (void)JVQV_GetSysTimeEx(&chn->stLastRecvIFrameTime);
    chn->bIFrameReported = 1;
    chn->bNeedReqIFrame = 0;
}

void JVQVStmH264CheckAndReportIFrame(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len)
{
    if (chn == nullptr || buf == nullptr) {
        return;
    }
    const Pkt pkt{buf, len};
    const u32 at = pkt.Payload();
    if (!pkt.HasPayloadByte(0)) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "pucDataLen is invalid!");
        return;
    }
    const u16 seq = pkt.Seq();
    const u32 type = pkt.At(at) & 0x1Fu;
    switch (type) {
    case 7:
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a SPS NAL! CurSequence[%u] DecNo[%u]\n", seq, DecNo(chn));
        SeqParamSetSeen(chn);
        break;
    case 8:
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a PPS NAL! CurSequence[%u] DecNo[%u]\n", seq, DecNo(chn));
        JVQVStmDecReportIFrameToApp(chn);
        break;
    case 5:
        JVQVStmDecReportIFrameToApp(chn);
        break;
    case 28:
        if (!pkt.HasPayloadByte(1)) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "pucDataLen is invalid!");
        } else if ((pkt.At(at + 1) & 0x1Fu) == 5) {
            JVQVStmDecReportIFrameToApp(chn);
        }
        break;
    case 24: {
        if (!pkt.HasPayloadByte(3)) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "pucDataLen is invalid!");
            break;
        }
        const u32 first = pkt.At(at + 3) & 0x1Fu;
        if (first == 7 || first == 8) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "CurSequence[%u] NaluType[%u] NaluTypeA[%u]! DecNo[%u]\n", seq, type,
                          first, DecNo(chn));
        }
        if (first == 7) {
            SeqParamSetSeen(chn);
        } else if (first == 8) {
            JVQVStmDecReportIFrameToApp(chn);
        }
        break;
    }
    default:
        break;
    }
}

void JVQVStmH265CheckAndReportIFrame(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len)
{
    if (chn == nullptr || buf == nullptr) {
        return;
    }
    const Pkt pkt{buf, len};
    const u32 at = pkt.Payload();
    // Packets too short for the bytes looked at are no I-frame parts.
    if (!pkt.HasPayloadByte(0)) {
        return;
    }
    const u16 seq = pkt.Seq();
    const u32 type = (pkt.At(at) >> 1) & 0x3Fu;
    if (type == 32) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a VPS NAL! CurSequence[%u] DecNo[%u]\n", seq, DecNo(chn));
        SeqParamSetSeen(chn);
    } else if (type == 33) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a SPS NAL! CurSequence[%u] DecNo[%u]\n", seq, DecNo(chn));
        JVQVStmDecReportIFrameToApp(chn);
    } else if (type == 34) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a PPS NAL! CurSequence[%u] DecNo[%u]\n", seq, DecNo(chn));
        JVQVStmDecReportIFrameToApp(chn);
    } else if (type >= 19 && type <= 21) {
        JVQVStmDecReportIFrameToApp(chn);
    } else if (type == 49 && pkt.HasPayloadByte(2)) {
        const u32 fu = pkt.At(at + 2) & 0x3Fu;
        if (fu >= 19 && fu <= 21) {
            JVQVStmDecReportIFrameToApp(chn);
        }
    } else if (type == 48 && pkt.HasPayloadByte(4)) {
        const u32 first = (pkt.At(at + 4) >> 1) & 0x3Fu;
        if (first >= 32 && first <= 34) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "CurSequence[%u] NaluType[%u] NaluTypeA[%u]! DecNo[%u]\n", seq, type,
                          first, DecNo(chn));
        }
        if (first == 32) {
            SeqParamSetSeen(chn);
        } else if (first == 33 || first == 34) {
            JVQVStmDecReportIFrameToApp(chn);
        }
    }
}

void JVQVStmSetH264ProfileIdc(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len)
{
    if (chn == nullptr || buf == nullptr || chn->stDecConfig.udwDecProto != RFC3984_PROTO_H264) {
        return;
    }
    const Pkt pkt{buf, len};
    if (!pkt.HasPayloadByte(0)) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "stmLen is invalid!");
        return;
    }
    const u32 at = pkt.Payload();
    const u32 type = pkt.At(at) & 0x1Fu;
    if (type == 7) {
        if (!pkt.HasPayloadByte(1)) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "stmLen is invalid!");
            return;
        }
        chn->profileIdc = pkt.At(at + 1);
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive a SPS NAL! CurSequence[%u] DecNo[%u] SetH264ProfileIdc[%u]\n",
                      pkt.Seq(), DecNo(chn), chn->profileIdc);
    } else if (type == 24 && pkt.HasPayloadByte(3) && (pkt.At(at + 3) & 0x1Fu) == 7) {
        if (!pkt.HasPayloadByte(4)) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "stmLen is invalid!");
            return;
        }
        chn->profileIdc = pkt.At(at + 4);
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "CurSequence[%u] NaluType[%u] NaluTypeA[%u]! DecNo[%u] SetH264ProfileIdc[%u]",
                      pkt.Seq(), type, 7u, DecNo(chn), chn->profileIdc);
    }
}

u32 JVQVStmH264DecCheckDiscardPackage(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 freeze, u32 len)
{
    const Pkt pkt{buf, len};
    if (!pkt.HasPayloadByte(0)) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "sdwLength is invalid!");
        return 0;
    }
    const u16 seq = pkt.Seq();
    const Desc d{pkt.Csrc(), pkt.At(pkt.Payload()) & 0x1Fu};
    if (seq == static_cast<u16>(chn->usPreSeqNum + 1) || d.outerType == 7) {
        return Keep(chn, seq);
    }
    switch (d.outerType) {
    case 8:
        return ParamSet(chn, freeze, seq);
    case 28:
        return H264FuA(chn, pkt, freeze, seq, d);
    case 5:
        return Idr(chn, pkt, freeze, seq, d, 1);
    case 24:
        return Stap(chn, pkt, freeze, seq, d, false);
    case 1:
        Request(chn);
        LogReq(chn, seq, d.outerType);
        return PFrame(chn, freeze, d.outerType, d.outerType, seq, pkt.Ue(pkt.Payload() + 1));
    default:
        Request(chn);
        LogReq(chn, seq, d.outerType);
        return Drop(chn);
    }
}

u32 JVQVStmH265DecCheckDiscardPackage(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 freeze, u32 len)
{
    const Pkt pkt{buf, len};
    if (!pkt.HasPayloadByte(0)) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "sdwLength is invalid!");
        return 0;
    }
    const u16 seq = pkt.Seq();
    const Desc d{pkt.Csrc(), (pkt.At(pkt.Payload()) >> 1) & 0x3Fu};
    const u32 t = d.outerType;
    if (seq == static_cast<u16>(chn->usPreSeqNum + 1) || t == 32) {
        return Keep(chn, seq);
    }
    if (t == 33 || t == 34) {
        return ParamSet(chn, freeze, seq);
    }
    if (t == 49) {
        return H265Fu(chn, pkt, freeze, seq, d);
    }
    if (t >= 19 && t <= 21) {
        return Idr(chn, pkt, freeze, seq, d, 2);
    }
    if (t == 48) {
        return Stap(chn, pkt, freeze, seq, d, true);
    }
    Request(chn);
    LogReq(chn, seq, t);
    if (t == 39) {
        JVQV_LOG(JVQV_LOG_ERROR, "OutputMode[%u] bFreeze[%u] FrMode[%u] Seq[%u] NaluType[%u] FirstMb[%u] DecNo[%u]",
                 OutputMode(chn), freeze, g_ulJvqvDecodeFrameMode, seq, t, 0u, DecNo(chn));
        return Drop(chn);
    }
    return PFrame(chn, freeze, t, t, seq, pkt.Ue(pkt.Payload() + 2));
}

u32 JVQVStmDecCheckDiscardPackage(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len)
{
    if (buf == nullptr) {
        JVQV_ERR_TRACE("pucRtpData is null.\n");
        return 0;
    }
    if (chn == nullptr) {
        JVQV_ERR_TRACE("pstRecvChn is null.\n");
        return 0;
    }
    const u32 freeze = JVQVStmIsDecOutputModeFreeze(chn);
    switch (chn->stDecConfig.udwDecProto) {
    case RFC3984_PROTO_H265:
        return JVQVStmH265DecCheckDiscardPackage(chn, buf, freeze, len);
    case RFC3984_PROTO_H264:
        return JVQVStmH264DecCheckDiscardPackage(chn, buf, freeze, len);
    default:
        return 0;
    }
}

// The discard step of the direct branch and of the FEC packet sink: 1 when the packet was dropped (its
// buffer is then the caller's to return), 0 when it goes on.
u32 JVQVStmDecDiscardStep(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len, void (*onCheck)(JVQV_STMPROC_RECV_CHN_S *),
                           u32 dotCheck)
{
    const Pkt pkt{buf, len};
    JVQVStmSetH264ProfileIdc(chn, buf, len);
    if (JVQVStmIsNeedCheckDiscard(chn) != 1) {
        chn->usPreSeqNum = pkt.Seq();
        return 0;
    }
    if (onCheck != nullptr) {
        onCheck(chn);
    }
    JVQV_TestDotAdd(dotCheck);
    if (JVQVStmDecCheckDiscardPackage(chn, buf, len) != 1) {
        return 0;
    }
    JVQV_TestDotAdd(dotCheck + 1);
    JVQV_LOG(JVQV_LOG_ERROR, "OutputMode[%u] PreSequenceNum[%u] curSeqNum[%u] DecNo[%u]\n", OutputMode(chn),
             chn->usPreSeqNum, pkt.Seq(), DecNo(chn));
    const u32 dec = DecNo(chn);
    if (dec < JVQV_STMPROC_DEC_NO_NUM) {
        g_ulJvqvRecvFullIFrame[dec] = 0;
    }
    Rfc3984Handle *h = chn->pRfc3984Handle;
    if (h != nullptr && h->pIntfc != nullptr && h->pIntfc->Process != nullptr) {
        const u32 ret = h->pIntfc->Process(h, nullptr, 0, 0, 0, 0);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "RTP Process error! udwDecProto(%u), ulRet(%u).\n", chn->stDecConfig.udwDecProto,
                     ret);
        }
    }
    return 1;
}

}  // extern "C"

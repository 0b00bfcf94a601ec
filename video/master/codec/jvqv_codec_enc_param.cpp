/*
 * Encoder parameter changes on VCODEC: frame rate, bit rate, I-frame
 * interval and requests, the FEC rate pair, the start flag and the
 * auxiliary delay; the I-frame limiter that turns requests into forced IDR
 * frames no closer together than the rate-control monitor allows; and the
 * plug-in's request for a software encoder.
 *
 * The limiter's distance counts from the last I frame the output path
 * (jvqv_codec_enc_stream_ctrl.cpp) handed to stream processing. A request
 * it accepts marks its own time too, so that further requests wait while
 * the forced I frame is still on its way through the plug-in.
 */
#include <cstring>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_enc_internal.h"
#include "jvqv_codec_rate.h"

using namespace jvqvenc;

namespace {

/* Written on VCODEC, the codec timer and the plug-in's output thread:
 * relaxed atomic accesses only. */
u32 g_lastIFrameTime[JVQV_CODEC_ENC_NUM];
constexpr u32 kClockHalf = 0x80000000u; /* ms: a time this far ahead of another lies behind it */
u32 g_pendingIFrameReq[JVQV_CODEC_ENC_NUM];
u32 g_isAuxDelay = 0;

/* The ready record of an acknowledgement payload with its semaphore. */
struct Target {
    u32 idx = JVQV_CODEC_ENC_NUM;
    JVQV_CODEC_ENC_INFO_S *enc = nullptr;
    OsSem *sem = nullptr;
};

Target Find(u32 encNo)
{
    Target t;
    t.idx = JVQV_CodecGetReadyEncIdxByEncNo(encNo);
    if (t.idx < JVQV_CODEC_ENC_NUM) {
        t.enc = JVQV_CodecGetEncMgntByIdx(t.idx);
        t.sem = JVQV_CodecGetEncSemByIdx(t.idx);
    }
    return t;
}

void SetBitRateFields(JVQV_CODEC_ENC_INFO_S *enc, u32 b)
{
    enc->stProcCfgInfo.udwEncBitRate = b;
    enc->stProcCfgInfo.udwCurBitRate = b;
    enc->encParams.encParam.publicParam.bitRate = b / 1000u;
    enc->encParams.encParam.publicParam.maxBitRate = MaxBitRate(b);
}

u32 SetFrameRate(const JVQV_ENC_ACK_PARAMS_S *ack)
{
    const Target t = Find(ack->udwEncNo);
    if (t.idx >= JVQV_CODEC_ENC_NUM) {
        ENC_LIMIT_REPORT("encIdx", t.idx);
        return JVQV_ERR;
    }
    if (t.sem == nullptr) {
        ENC_NULL_REPORT("encSem");
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = t.enc;
    const u32 f = ack->udwFrameRate;
    JVQV_sm_p(t.sem);
    const u32 old = enc->stProcCfgInfo.udwEncFrmRate;
    ENC_INFO_TRACE("Encoder[%d] modify encfr, oldfr(%d), newfr(%d).", static_cast<int>(t.idx), static_cast<int>(old),
                   static_cast<int>(f));
    enc->stProcCfgInfo.udwEncFrmRate = f;
    enc->encParams.encParam.publicParam.frameRate = f;
    if (Ld(enc->bIsActive) == 1) {
        const u32 r = JVQV_CodeczOrizaEncParamUpdate(t.idx);
        if (r != 0) {
            ENC_ERR_REPORT("Enc[%u] update, frmRate[%u] err[0x%08x]", t.idx, f, r);
            enc->stProcCfgInfo.udwEncFrmRate = old;
            enc->encParams.encParam.publicParam.frameRate = old;
            JVQV_sm_v(t.sem);
            return static_cast<i32>(r) > 0 ? r : JVQV_OK;
        }
        ENC_INFO_TRACE("Encoder update, EncIdx[%u] frmRate[%u] success", t.idx, f);
    }
    if (f != 0) {
        St(enc->ulTimeStapDiff, JVQV_CODEC_TIMESTAMP_CLOCK / f);
    }
    JVQV_sm_v(t.sem);
    return JVQV_OK;
}

u32 SetBitRate(const JVQV_ENC_ACK_PARAMS_S *ack)
{
    if (ack->udwBitRate == 0) {
        ENC_ERR_REPORT("%s is 0!", "encBitRate");
        return JVQV_ERR;
    }
    const Target t = Find(ack->udwEncNo);
    if (t.idx >= JVQV_CODEC_ENC_NUM) {
        ENC_LIMIT_REPORT("encIdx", t.idx);
        return JVQV_ERR;
    }
    if (t.sem == nullptr) {
        ENC_NULL_REPORT("encSem");
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = t.enc;
    JVQV_sm_p(t.sem);
    const u32 old = enc->stProcCfgInfo.udwEncBitRate;
    ENC_INFO_TRACE("Encoder[%u] modify BT, oldBt(%u), newBt(%u).", t.idx, old, ack->udwBitRate);
    u32 b = JVQV_CodecGetRealBitrateByTotalBitrate(enc->stProcCfgInfo.FlowCtrlMode, enc->stProcCfgInfo.udwCallBitRate,
                                                   ack->udwBitRate);
    if (b < JVQV_CODEC_MIN_BIT_RATE) {
        ENC_ERR_REPORT("BR[%u] less than [%u], reset", b, JVQV_CODEC_MIN_BIT_RATE);
        b = JVQV_CODEC_MIN_BIT_RATE;
    }
    SetBitRateFields(enc, b);
    u32 ret = JVQV_OK;
    if (Ld(enc->bIsActive) == 1) {
        const NuviVideoCodecPublicParam &pub = enc->encParams.encParam.publicParam;
        const u32 r = JVQV_CodeczOrizaEncParamUpdate(t.idx);
        if (r != 0) {
            ENC_ERR_REPORT("Encode update EncIdx[%u] bitRate[%u] maxBitRate[%u] err[0x%08x]", t.idx, pub.bitRate,
                           pub.maxBitRate, r);
            SetBitRateFields(enc, old);
            ret = r;
        } else {
            ENC_INFO_TRACE("Encode update EncIdx[%u] bitRate[%u] maxBitRate[%u] success", t.idx, pub.bitRate,
                           pub.maxBitRate);
        }
    }
    JVQV_sm_v(t.sem);
    return ret;
}

using AckHandler = u32 (*)(const JVQV_ENC_ACK_PARAMS_S *);

/* A wrapper of an acknowledgement-payload handler: trace, record, handle,
 * log a failure, give the payload back. */
u32 Wrap(JVQV_S_MESSAGE *msg, const char *name, bool record, AckHandler handler, const char *failText)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    NuviVideoMsgTrace(JVQV_TRACE_INFO, JVQV_TRACE_INFO, name, msg);
    if (record) {
        JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    }
    const auto *ack = static_cast<const JVQV_ENC_ACK_PARAMS_S *>(PayloadOf(msg, sizeof(JVQV_ENC_ACK_PARAMS_S)));
    const u32 ret = ack != nullptr ? handler(ack) : JVQV_ERR;
    if (ret != 0) {
        JVQV_DEBUG_LOG(failText, ret);
        JVQV_LOG(JVQV_LOG_ERROR, failText, ret);
    }
    ReturnPayload(msg);
    return ret;
}

u32 SetIFrameInterval(const JVQV_ENC_ACK_PARAMS_S *ack)
{
    const Target t = Find(ack->udwEncNo);
    if (t.idx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_REPORT("Get Enc[%u] Chn Error!", ack->udwEncNo);
        return JVQV_ERR;
    }
    if (t.sem == nullptr) {
        ENC_NULL_REPORT("pstEncSem");
        return JVQV_ERR;
    }
    JVQV_sm_p(t.sem);
    ENC_INFO_TRACE("Encoder[%d] modify IFIterval, OldIFIterval(%d), NewIFIterval(%d).", static_cast<int>(t.idx),
                   static_cast<int>(t.enc->stProcCfgInfo.udwIFrameInterval),
                   static_cast<int>(ack->udwIFrameInterval));
    t.enc->stProcCfgInfo.udwIFrameInterval = ack->udwIFrameInterval;
    JVQV_sm_v(t.sem);
    return JVQV_OK;
}

u32 FastUpdate(const JVQV_ENC_ACK_PARAMS_S *ack)
{
    const Target t = Find(ack->udwEncNo);
    if (t.idx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_REPORT("Get Enc[%u] Chn Error !", ack->udwEncNo);
        return JVQV_ERR;
    }
    if (t.sem == nullptr) {
        ENC_NULL_REPORT("pstEncSem");
        return JVQV_ERR;
    }
    JVQV_sm_p(t.sem);
    if (Ld(t.enc->bIsActive) == 1) {
        ENC_INFO_TRACE("Encoder[%d] Recv I Frame Req.", static_cast<int>(t.idx));
        (void)Add(t.enc->stStat.ulIFrameReqNum, 1u);
        JVQV_CodecFastUpdateRsp(t.idx, 1);
        NuviVideoJudgeEncLocationAndUpdate(t.enc->udwEncLocation, t.idx);
    }
    JVQV_sm_v(t.sem);
    return JVQV_OK;
}

u32 SetSecEncParam(const JVQV_ENC_ACK_PARAMS_S *ack)
{
    if (ack->udwFrameRate == JVQV_INVALID_U32 || ack->udwBitRate == JVQV_INVALID_U32) {
        ENC_INFO_TRACE("Set encIdx(%d), udwBitRate(%u), EncFrmRate(%u).\n", static_cast<int>(ack->udwEncNo),
                       ack->udwBitRate, ack->udwFrameRate);
        return JVQV_OK;
    }
    JVQV_TestDotAdd(17);
    const u32 rb = SetBitRate(ack);
    if (rb != 0) {
        ENC_ERR_REPORT("Set udwBitRate failed, Ret[%#x].", rb);
    }
    JVQV_TestDotAdd(18);
    const u32 rf = SetFrameRate(ack);
    if (rf != 0) {
        ENC_ERR_REPORT("Set EncFrmRate failed, Ret[%#x].\n", rf);
    }
    JVQV_TestDotAdd(19);
    ENC_INFO_TRACE("Set encIdx(%d), udwBitRate(%u), EncFrmRate(%u).\n", static_cast<int>(ack->udwEncNo),
                   ack->udwBitRate, ack->udwFrameRate);
    return rb != 0 || rf != 0 ? JVQV_ERR : JVQV_OK;
}

u32 DealEncStartFlag(const JVQV_S_MESSAGE *msg)
{
    const u32 idx = JVQV_CodecGetReadyEncIdxByEncNo(msg->usSubMsgID);
    if (idx >= JVQV_CODEC_ENC_NUM) {
        ENC_LIMIT_REPORT("encIdx", idx);
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    if (sem == nullptr) {
        ENC_NULL_REPORT("encSem");
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(idx);
    NuviVideoCodecPublicParam &pub = enc->encParams.encParam.publicParam;
    JVQV_sm_p(sem);
    pub.runFlag = static_cast<u32>(msg->ulParam1);
    ENC_INFO_TRACE("EncIdx[%d] set state[%d]", static_cast<int>(idx), static_cast<int>(pub.runFlag));
    if (Ld(enc->bIsActive) == 1) {
        const u32 r = JVQV_CodeczOrizaEncParamUpdate(idx);
        if (r != 0) {
            ENC_ERR_REPORT("EncIdx[%u] set state[%u] err[0x%08x]", idx, pub.runFlag, r);
            pub.runFlag = 0;
        }
    }
    JVQV_sm_v(sem);
    return JVQV_OK;
}

}  // namespace

namespace jvqvenc {

void NoteIFrameSent(u32 encIdx)
{
    if (encIdx < JVQV_CODEC_ENC_NUM) {
        St(g_lastIFrameTime[encIdx], JvqvCodecEncNow());
    }
}

}  // namespace jvqvenc

extern "C" {

u32 JVQV_CodecGetIsAuxDelay(void) { return Ld(g_isAuxDelay); }
void JVQV_CodecSetIsAuxDelay(u32 flag) { St(g_isAuxDelay, flag); }

void JVQV_CodecFastUpdateRsp(u32 encIdx, u32 isRequest)
{
    if (encIdx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "encIdx", encIdx, "(12)");
        return;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(encIdx);
    const u32 now = JvqvCodecEncNow();
    const u32 last = Ld(g_lastIFrameTime[encIdx]);
    // The poll and the output run on threads of their own: a clock read
    // from before an I frame that was put out meanwhile is no time passed,
    // not a wrap of the clock.
    const u32 ahead = last - now;
    const u32 elapsed = ahead != 0 && ahead < kClockHalf ? 0u : Elapsed(now, last);
    const u32 idrNum = Ld(enc->stStat.ulIDRRealNum);
    if (elapsed < Ld(enc->stRc.ulIFrameDisMs)) {
        if (isRequest == 1) {
            ENC_INFO_TRACE("Distence[%u] of EncIdx[%u] is shorter than [%d]ms ulIDRRealNum[%u].", elapsed, encIdx,
                           static_cast<int>(Ld(enc->stRc.ulIFrameDisMs)), idrNum);
            St(g_pendingIFrameReq[encIdx], 1u);
        }
        return;
    }
    if (isRequest != 1 && Ld(g_pendingIFrameReq[encIdx]) == 0) {
        return;
    }
    if (idrNum != 0) {
        St(g_lastIFrameTime[encIdx], now);  // until the forced I frame is out and marks its own time
    }
    St(enc->encParams.encParam.publicParam.forceIdr, 1u);
    ENC_INFO_TRACE("EncIdx[%u] encoder I frame at Time[%u] ulIDRRealNum[%u].", encIdx, now, idrNum);
    St(g_pendingIFrameReq[encIdx], 0u);
}

void NuviVideoJudgeEncLocationAndUpdate(u32 location, u32 encIdx)
{
    if (location != 1) {
        return;
    }
    if (JVQV_CodeczOrizaEncParamUpdate(encIdx) != 0) {
        ENC_ERR_TRACE("Videoproxy update enc param fail encIdx[%d]!", static_cast<int>(encIdx));
    }
}

void JVQV_CodecRecreateSWEnc(u32 encStreamNo)
{
    TagJvqvSmsg m{};
    m.usMsgID = VIDEO_RECREATE_SWENC_STM;
    m.ulParam1 = encStreamNo;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, &m) != JVQV_OK) {
        ENC_ERR_REPORT("recreate sw encoder [%u]r eport fail!", encStreamNo);
        return;
    }
    JVQV_LOG(JVQV_LOG_INFO, "recreate sw encoder send msg end, encStrNo[%u]", encStreamNo);
}

u32 JVQV_CodecDealSetFrameRateMsg(JVQV_S_MESSAGE *msg)
{
    return Wrap(msg, "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE", true, SetFrameRate,
                "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE FAIL!ret[0x%08x]");
}

u32 JVQV_CodecDealSetBitRateMsg(JVQV_S_MESSAGE *msg)
{
    return Wrap(msg, "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE", true, SetBitRate,
                "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE FAIL!ret[0x%08x]");
}

u32 JVQV_CodecDealFastUpdateMsg(JVQV_S_MESSAGE *msg)
{
    return Wrap(msg, "MSG_APP_STMPROC_M3_IFRAME_REQ", false, FastUpdate,
                "MSG_APP_STMPROC_M3_IFRAME_REQ FAIL!ulRet[0x%08x]");
}

u32 JVQV_CodecDealSetIFrameIntervalMsg(JVQV_S_MESSAGE *msg)
{
    return Wrap(msg, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL", true, SetIFrameInterval,
                "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL FAIL!ulRet[0x%08x]");
}

u32 JVQV_CodecDealSetSecEncMsg(JVQV_S_MESSAGE *msg)
{
    return Wrap(msg, "MSG_STMPROC_M3_SET_SEC_ENC_PARAMS", true, SetSecEncParam,
                "MSG_STMPROC_M3_SET_SEC_ENC_PARAMS FAIL!ulRet[0x%08x]");
}

u32 JVQV_CodecSetEncStartFlagMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "pstUserMsg");
        return JVQV_ERR;
    }
    NuviVideoMsgTrace(JVQV_TRACE_INFO, JVQV_TRACE_INFO, "MSG_APP_STMPROC_SET_ENC_START_FLAG", msg);
    JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    const u32 ret = DealEncStartFlag(msg);
    if (ret != 0) {
        JVQV_DEBUG_LOG("MSG_APP_STMPROC_SET_ENC_START_FLAG FAIL!ret[0x%08x]", ret);
        JVQV_LOG(JVQV_LOG_ERROR, "MSG_APP_STMPROC_SET_ENC_START_FLAG FAIL!ret[0x%08x]", ret);
    }
    return ret;
}

u32 JVQV_CodecDealSetIsAuxDelayMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    NuviVideoMsgTrace(JVQV_TRACE_INFO, JVQV_TRACE_INFO, "MSG_APP_STMPROC_SET_IS_AUX_DELAY", msg);
    JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    ENC_INFO_TRACE("set isAuxDelay from %u to %u\n", JVQV_CodecGetIsAuxDelay(), static_cast<u32>(msg->usSubMsgID));
    JVQV_CodecSetIsAuxDelay(msg->usSubMsgID);
    return JVQV_OK;
}

}  // extern "C"

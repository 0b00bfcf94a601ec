/*
 * Encoder timers and reports: the 100 ms work of every active encoder (its
 * rate-control monitor, the I-frame limiter poll and, from its own 20th
 * tick, the 2-second state report to VSPC), the 1000 ms hook, and the
 * macroblock budget that main control learns at every create and delete.
 * The counts and reports of the 100 ms work run without the record
 * semaphores, beside the picture task and the plug-in's output thread: the
 * shared fields go through the relaxed accesses of jvqv_codec_enc_internal.h.
 * Its monitor step, limiter poll and push take the record's semaphore, as
 * the picture path does: a request the poll serves during an encode would
 * otherwise be cleared unseen by that encode's reset of the force-IDR word.
 */
#include <cstring>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc_internal.h"
#include "jvqv_codec_rate.h"
#include "video_codec_open_dynamic.h"

using namespace jvqvenc;

namespace {

u32 g_lastReportTime[JVQV_CODEC_ENC_NUM];
constexpr u32 kReportTicks = 20;
constexpr u32 kPrintTicks = 1200;
constexpr u32 kReportMinMs = 2000;

bool Budgeted(u32 codecType) { return codecType == 2 || codecType == 4; }

void CalcEncInputImgFR(JVQV_CODEC_ENC_INFO_S *enc)
{
    St(enc->stStat.ulVPFramerate, Ld(enc->stStat.ulVPInFrm) / 2u);
    St(enc->stStat.ulVPInFrm, 0u);
}

void PrintEncInfo(u32 idx, const JVQV_CODEC_ENC_INFO_S *enc)
{
    if (Ld(enc->bIsActive) != 1) {
        return;
    }
    const JVQV_CODEC_ENC_STAT_S &s = enc->stStat;
    JVQV_LOG(JVQV_LOG_INFO,
             "EncoderInfo: IDX[%u] ENC[%u] Discard[%u] OK[%u] ERR[%u] Skip[%u] Send[%u] IDR[%u] IReq[%u] ISuc[%u] "
             "IReal[%u] Pnum[%u] ImgNum[%u] ImgFR[%u] EncFR[%u] EncBT[%u] FQ[%u]",
             idx, enc->udwEncNo, Ld(s.ulDiscardNum), Ld(s.ulEncOkCount), Ld(s.ulEncErrCount), Ld(s.ulSkipNum),
             Ld(s.ulEncSendStmOut), Ld(s.ulIDRRealNum), Ld(s.ulIFrameReqNum), Ld(s.ulIFrameSucNum),
             Ld(s.ulIFrameRealNum), Ld(s.ulPFrameNum), Ld(s.ulImgNum), Ld(s.ulVPFramerate), Ld(s.ulEncFrameRate),
             Ld(s.ulRealBitRate), Ld(s.ulEncTime));
}

}  // namespace

extern "C" {

void JVQV_CodecEncRCStateMonitor(JVQV_CODEC_ENC_INFO_S *enc)
{
    if (enc == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "pstEncInfo");
        return;
    }
    JVQV_CODEC_RC_MONITOR_S &rc = enc->stRc;
    St(rc.slBitsPeriod, 3);
    const u32 times = Ld(rc.ulRcPrcTimes);
    St(rc.ulRcPrcTimes, times == 0xFFFFFFFFu ? 3u : times + 1);
    const i32 frames = Add(rc.slPeriodFrameNum, 1);
    i32 fr = static_cast<i32>(enc->stProcCfgInfo.udwEncFrmRate);
    if (fr == 0) {
        fr = 1;
    }
    St(rc.slEncTargetFR, fr);
    const i32 target = Ld(rc.slEncTargetBitR);
    const i32 budget = (target / fr) * Ld(rc.AttenuationCoeff) / 100;
    St(rc.slFrameBudget, budget);
    (void)Add(rc.slHisRealBuff, -budget);
    (void)Add(rc.slHisRefBuff, -budget);
    (void)Add(rc.slPeriodHisBuff, -budget);
    if (frames >= 3 * fr) {
        const i32 b3 = target * 3;
        const i32 period = Ld(rc.slPeriodHisBuff);
        const float last = b3 > 0 ? static_cast<float>(period) / static_cast<float>(b3) : 0.0f;
        St(rc.fLastOverRatio, last);
        if (last > Ld(rc.fMaxOverRatio)) {
            St(rc.fMaxOverRatio, last);
        }
        const u32 over = JVQV_CodecGetOverBitsTypeByCallBitRate(enc->stProcCfgInfo.udwCallBitRate, last);
        St(rc.ulOverBitsFlag, over);
        St(rc.slCurOverTimes, over != 0 ? Ld(rc.slCurOverTimes) + 1 : 0);
        St(rc.ulIFrameDisMs, JVQV_CodecEncIFrameDistanceByFrameRate(static_cast<u32>(fr), over));
        St(rc.slPeriodFrameNum, 0);
        const u32 ratio = JVQV_CodecGetOutRatioByEncBitRate(static_cast<u32>(target));
        St(rc.ulRcOutRatio, ratio);
        const i32 allowance = static_cast<i32>(ratio) * b3 / 100;
        if (Ld(rc.slPeriodHisBuff) > allowance) {
            (void)Add(rc.slPeriodHisBuff, -allowance);
        }
    }
    if (Ld(rc.slHisRealBuff) < 0) {
        St(rc.slHisRealBuff, 0);
    }
    if (Ld(rc.slPeriodHisBuff) < 0) {
        St(rc.slPeriodHisBuff, 0);
    }
}

void JVQV_CodecReportEncFrmRate(u32 encIdx)
{
    if (encIdx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "encIdx", encIdx, "(12)");
        return;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(encIdx);
    const u32 now = JvqvCodecEncNow();
    const u32 elapsed = Elapsed(now, Ld(g_lastReportTime[encIdx]));
    if (elapsed < kReportMinMs) {
        return;
    }
    St(g_lastReportTime[encIdx], now);
    JVQV_CODEC_ENC_STAT_S &s = enc->stStat;
    const u32 bits = __atomic_exchange_n(&s.ulBitsInWindow, 0u, __ATOMIC_RELAXED);
    const u32 frames = __atomic_exchange_n(&s.ulFrmInWindow, 0u, __ATOMIC_RELAXED);
    const u32 realBitRate = static_cast<u32>(static_cast<double>(bits) * 1000.0 / elapsed + 0.5);
    const u32 frameRate = static_cast<u32>(static_cast<double>(frames) * 1000.0 / elapsed + 0.5);
    St(s.ulRealBitRate, realBitRate);
    St(s.ulEncFrameRate, frameRate);
    void *buf = JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, JVQV_CODEC_ENC_STATE_REPORT_LEN);
    if (buf == nullptr) {
        ENC_ERR_TRACE("Fail to Get QMSG Buffer!");
        return;
    }
    /* Zeroed first: the words the report does not list carry no pool bytes. */
    JVQV_ENC_STATE_REPORT_S rep;
    std::memset(&rep, 0, sizeof(rep));
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    const NuviVideoCodecPublicParam &pub = enc->encParams.encParam.publicParam;
    u32 *w = rep.audwWord;
    w[0] = enc->udwEncNo;
    w[1] = cfg.udwEncProto;
    w[2] = cfg.udwEncFormat;
    w[3] = cfg.udwViFramRate;
    w[4] = cfg.udwRefFrameNum;
    w[5] = cfg.udwEncFrmRate;
    w[6] = cfg.udwEncBitRate;
    w[7] = frameRate == 0 && frames != 0 ? pub.frameRate : frameRate;
    w[8] = realBitRate == 0 && frames != 0 ? pub.bitRate * 1000u : realBitRate;
    w[9] = pub.width;
    w[10] = pub.height;
    w[11] = Ld(s.ulEncOkCount);
    w[12] = cfg.udwLostRate;
    w[14] = Ld(s.ulIFrameReqNum);
    w[15] = Ld(s.ulIFrameRealNum);
    w[16] = cfg.udwSecEnable;
    w[19] = Ld(s.ulEncSendStmOut);
    w[30] = Ld(s.ulLastStmWord);
    std::memcpy(buf, &rep, sizeof(rep));
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_BUF_MSG;
    m.usMsgID = VIDEO_SUB_REPORT_ENC_STATE_ID;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = JVQV_CODEC_ENC_STATE_REPORT_LEN;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPC, &m) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, JVQV_CODEC_ENC_STATE_REPORT_LEN, JVQV_CODEC_BUF_MSG);
        ENC_ERR_TRACE("Faild to Send Report EncIdx[%u] State Msg!", encIdx);
    }
}

u32 VJQV_CodecDealEnc100MsTimer(JVQV_S_MESSAGE *)
{
    for (u32 idx = 0; idx < JVQV_CODEC_ENC_NUM; idx++) {
        JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(idx);
        if (Ld(enc->bIsActive) != 1) {
            continue;
        }
        const u32 t = Add(enc->stStat.ulTimerCnt, 1u);
        if (t % kReportTicks == 0) {
            JVQV_CodecReportEncFrmRate(idx);
            CalcEncInputImgFR(enc);
            ENC_DEBUG_TRACE("Report encoder status --2s");
        }
        if (t % kPrintTicks == 0) {
            PrintEncInfo(idx, enc);
        }
        OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
        if (sem == nullptr) {
            ENC_ERR_TRACE("%s is NULL!", "pstEncSem");
            continue;
        }
        JVQV_sm_p(sem);
        if (Ld(enc->bIsActive) == 1) {
            JVQV_CodecEncRCStateMonitor(enc);
            JVQV_CodecFastUpdateRsp(enc->ulEncIdx, 0);
            if (Ld(enc->encParams.encParam.publicParam.forceIdr) == 1) {
                NuviVideoJudgeEncLocationAndUpdate(enc->udwEncLocation, enc->ulEncIdx);
            }
        }
        JVQV_sm_v(sem);
    }
    return JVQV_OK;
}

void JVQV_CodecReportZirEncState(void)
{
    JVQV_CODEC_DEC_INFO_S *zir = nullptr;
    for (u32 idx = 0; idx < JVQV_CODEC_DEC_NUM && zir == nullptr; idx++) {
        JVQV_CODEC_DEC_INFO_S *dec = JVQV_CodecGetDecMgntByIdx(idx);
        if (dec != nullptr && Ld(dec->stProcCfgInfo.udwStmType) == 2u) {
            zir = dec;
        }
    }
    if (zir == nullptr) {
        return;
    }
    void *buf = JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, JVQV_CODEC_ZIR_STATE_REPORT_LEN);
    if (buf == nullptr) {
        ENC_ERR_TRACE("Fail to Get QMSG Buffer!");
        return;
    }
    JVQV_ZIR_ENC_STATE_REPORT_S rep;
    std::memset(&rep, 0, sizeof(rep));
    rep.audwWord[1] = Ld(zir->stStat.ulWidth);
    rep.audwWord[2] = Ld(zir->stStat.ulHeight);
    rep.audwWord[3] = Ld(zir->stStat.ulNormalINum);
    std::memcpy(buf, &rep, sizeof(rep));
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_BUF_MSG;
    m.usMsgID = VID_SUB_REPORT_ZIR_ENC_STATE;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = JVQV_CODEC_ZIR_STATE_REPORT_LEN;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPC, &m) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, JVQV_CODEC_ZIR_STATE_REPORT_LEN, JVQV_CODEC_BUF_MSG);
        ENC_ERR_TRACE("Faild to Send Zir Report State Msg!");
    }
}

u32 VJQV_CodecDealZirEnc100MsTimer(JVQV_S_MESSAGE *)
{
    // Runs on VCODEC only.
    static u32 ticks = 0;
    if (++ticks % kReportTicks == 0) {
        JVQV_CodecReportZirEncState();
    }
    return JVQV_OK;
}

u32 VJQV_CodecDealEnc1000MsTimer(JVQV_S_MESSAGE *)
{
    for (u32 idx = 0; idx < JVQV_CODEC_ENC_NUM; idx++) {
        OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
        if (sem == nullptr) {
            ENC_ERR_TRACE("%s is NULL!", "pstEncSem");
            return JVQV_ERR;
        }
        JVQV_sm_p(sem);
        (void)JVQV_CodeczOrizaEncTickOneSecond(idx);
        JVQV_sm_v(sem);
    }
    return JVQV_OK;
}

u32 JVQV_ComputeEncCapability(void)
{
    u32 sum = 0;
    for (u32 idx = 0; idx < JVQV_CODEC_ENC_NUM; idx++) {
        const JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(idx);
        const NuviVideoCodecEncParam &p = enc->encParams.encParam;
        if (Ld(enc->bIsActive) == 1 && Budgeted(p.codecType)) {
            sum += p.publicParam.width * p.publicParam.height * p.publicParam.frameRate / 256u;
        }
    }
    return sum;
}

void VJQV_ComputeExceedMacroblockPerSec(const NuviVideoCodecEncParam *encParam)
{
    if (encParam == nullptr || !Budgeted(encParam->codecType)) {
        return;
    }
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "dlhandle");
        return;
    }
    VideoCodecDynamicFun fun;
    if (loader->UseEncDynamicFunction(encParam->codecType, &fun) != 0) {
        ENC_ERR_TRACE("%s is Invalid!", "ret");
        return;
    }
    if (fun.getAbility == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "dyFun.getAbility");
        return;
    }
    NuviVideoCodecAbility ability;
    std::memset(&ability, 0, sizeof(ability));
    if (fun.getAbility(&ability) != 0) {
        ENC_ERR_REPORT("Get enc capability failed codecType");
        return;
    }
    const i32 excess = static_cast<i32>(JVQV_ComputeEncCapability() - ability.blocksPs);
    if (encParam->encCallback.reportExMacblockPerSec != nullptr) {
        encParam->encCallback.reportExMacblockPerSec(encParam->channelId, excess);
    }
}

void JVQV_ReportExMacblockPerSec(u32, i32 excess)
{
    TagJvqvSmsg m{};
    m.usMsgID = JVQV_MSG_ENC_RSRC_INSUFFICIENT;
    m.ulParam1 = static_cast<u64>(static_cast<i64>(excess));
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, &m) != JVQV_OK) {
        ENC_ERR_REPORT("enc Resource Insufficient [%d]report fail!", static_cast<int>(excess));
        return;
    }
    JVQV_LOG(JVQV_LOG_INFO, "report enc Resource Insufficient send msg end, excMacroblock[%d]",
             static_cast<int>(excess));
}

}  // extern "C"

/*
 * The send side's rates: the target bit rate with its reduction and floor,
 * the zir-auxiliary bit rate from the SEC control, the remote loss rate, the
 * encoder frame rate and the engine-wide frame-rate adapt mode. Every result
 * goes to stream processing's control task on the encoder's CPU.
 */
#include <cstring>

#include "jvqv_codec_format.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_enc_policy.h"
#include "jvqv_m_later_parts.h"
#include "mc_internal.h"

namespace {

constexpr u32 kEncStmFirst = 96;
constexpr u32 kEncStmLast = 107;
constexpr u32 kEncPortLast = 11;
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u32 kMaxReduceRate = 80;
constexpr u32 kMainStmMinBitRate = 30000;
constexpr u32 kBitsPerKbit = 1000;
constexpr u32 kFrAuto = 255;
constexpr u32 kFrMaxCfg = 60;
constexpr u32 kFmtTableLast = 144;
constexpr u32 kFmt4Cif = 20;
constexpr u32 kProtoH263 = 1;
constexpr u32 kStmTypeMain = 0;
constexpr u32 kLostRateScale = 100;
constexpr u32 kCpuListLen = 16;
constexpr u32 kStatLostRateWord = 11;  // the statistics' float loss rate, percent

constexpr u32 kBrNullMsg = 0x70000721;
constexpr u32 kBrBadStm = 0x70000722;
constexpr u32 kBrNotEnabled = 0x70000723;
constexpr u32 kBrNoStmInfo = 0x70000724;
constexpr u32 kBrNoPortInfo = 0x70000726;
constexpr u32 kBrNoCpu = 0x70000727;
constexpr u32 kBrNoBuffer = 0x70000729;
constexpr u32 kBrSendFail = 0x7000072A;

constexpr u32 kFrBadRate = 0x70000741;
constexpr u32 kFrBadStm = 0x70000742;
constexpr u32 kFrNotEnabled = 0x70000743;
constexpr u32 kFrNoPortInfo = 0x70000746;
constexpr u32 kFrNoBuffer = 0x70000748;
constexpr u32 kFrSendFail = 0x70000749;
constexpr u32 kFrBrSendFail = 0x7000074A;
constexpr u32 kFrNoCpu = 0x7000074B;

bool IsEncStm(u32 stmNo) { return stmNo >= kEncStmFirst && stmNo <= kEncStmLast; }
u32 MinU32(u32 a, u32 b) { return a < b ? a : b; }

void TraceMsg(const JVQV_S_MESSAGE *head)
{
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      JVQV_GetMsgNameByMsgId(head->usMsgID), head);
}

enum class CmdResult { Sent, NoBuffer, SendFailed };

// A 108-byte command to VSPC on cpuId: word 0 the encoder port, the others as given.
CmdResult SendVspcCmd(u16 msgId, u32 cpuId, u32 encPortNo, u32 wordA, u32 valueA, u32 wordB, u32 valueB)
{
    bool noBuffer = false;
    const u32 ret = McSendVspcCommand(cpuId, msgId,
                                      [=](u32 *words) {
                                          words[0] = encPortNo;
                                          words[wordA] = valueA;
                                          if (wordB != 0) {
                                              words[wordB] = valueB;
                                          }
                                      },
                                      &noBuffer);
    if (noBuffer) {
        MC_NULL_TRACE("pCmBuffer");
        return CmdResult::NoBuffer;
    }
    return ret == JVQV_OK ? CmdResult::Sent : CmdResult::SendFailed;
}

constexpr u32 kWordFrameRate = 2;
constexpr u32 kWordBitRate = 3;
constexpr u32 kWordLostRate = 10;
constexpr u32 kWordConstLost = 11;

CmdResult SendBandRate(u32 cpuId, u32 encPortNo, u32 bitRate)
{
    return SendVspcCmd(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, cpuId, encPortNo, kWordBitRate, bitRate, 0, 0);
}

// Both record pointers of an enabled send stream, or the failing code.
u32 EnabledEncStm(u32 stmNo, VIDEO_S_STM_ENC_INFO **stm)
{
    if (!IsEncStm(stmNo)) {
        MC_ERR_TRACE("invalid %s: %u.", "ulEncStmNo", stmNo);
        return kBrBadStm;
    }
    if (JVQV_Stm_IsEnabled(stmNo) != 1) {
        MC_ERR_TRACE("EncStm[%u] is not enabled.", stmNo);
        MC_LOG_ERR("EncStm[%u] is not enabled.", stmNo);
        return kBrNotEnabled;
    }
    *stm = JVQV_StmEnc_GetStmInfoPtr(stmNo);
    if (*stm == nullptr) {
        MC_NULL_TRACE("pstStmEncInfo");
        return kBrNoStmInfo;
    }
    return 0;
}

}  // namespace

u32 JVQV_GetEncBRByReduceRate(u32 bitRate, u32 reduceRate)
{
    u32 result = bitRate;
    if (reduceRate <= kMaxReduceRate) {
        result = bitRate * (100 - reduceRate) / 100;
    } else {
        MC_ERR_TRACE("ulReduceRate[%u] is invalid.", reduceRate);
    }
    MC_INFO_TRACE("BitRate[%u] ReduceRate[%u] -> EncBR[%u].", bitRate, reduceRate, result);
    return result;
}

u32 JVQV_McDealSetEncBitRate(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return kBrNullMsg;
    }
    const u32 stmNo = msg->usSubMsgID;
    const u32 bitRate = static_cast<u32>(msg->ulParam1);
    VIDEO_S_STM_ENC_INFO *stm = nullptr;
    const u32 ret = EnabledEncStm(stmNo, &stm);
    if (ret != 0) {
        return ret;
    }
    const u32 port = JVQV_StmEnc_GetPortNo(stmNo);
    if (port == JVQV_ENC_PORT_BUTT) {
        stm->udwBR = bitRate;
        stm->udwEncBR = JVQV_GetEncBRByReduceRate(bitRate, stm->udwReduceRate);
        return 0;
    }
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(port);
    if (p == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        return kBrNoPortInfo;
    }
    const u32 cpuId = p->udwEncCpuId;
    if (cpuId == kNoCpu) {
        MC_ERR_TRACE("EncPort[%u] has no CPU.", port);
        return kBrNoCpu;
    }
    stm->udwBR = bitRate;
    stm->udwEncBR = JVQV_GetEncBRByReduceRate(bitRate, stm->udwReduceRate);
    p->ulBitRate = stm->udwEncBR * kBitsPerKbit;
    if (p->ulBitRate < kMainStmMinBitRate && p->ulStreamType == kStmTypeMain) {
        p->ulBitRate = kMainStmMinBitRate;
    }
    switch (SendBandRate(cpuId, port, p->ulBitRate)) {
    case CmdResult::NoBuffer:
        return kBrNoBuffer;
    case CmdResult::SendFailed:
        MC_ERR_TRACE("MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE Failed.EncNo[%u]", port);
        return kBrSendFail;
    case CmdResult::Sent:
        break;
    }
    MC_INFO_TRACE("StmNo: %d, EncBitRate: %d udwEncBR: %d.", static_cast<int>(stmNo), static_cast<int>(p->ulBitRate),
                  static_cast<int>(stm->udwEncBR));
    return 0;
}

void JVQV_McDealSetEncBitRateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(msg);
    JVQV_McRecordMsg(msg);
    const u32 ret = JVQV_McDealSetEncBitRate(msg);
    if (ret != 0) {
        JVQV_DEBUG_LOG("VIDEO_SET_ENC_BITRATE FAIL!ulRet[0x%08x]", ret);
        MC_LOG_ERR("VIDEO_SET_ENC_BITRATE FAIL!ulRet[0x%08x]", ret);
    }
}

u32 JVQV_McDealSecSetZirAuxEncBitRate(u32 encPortNo, u32 bitRate)
{
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        JVQV_DEBUG_LOG("Enc[%u] get port info failed", encPortNo);
        MC_ERR_TRACE("Enc[%u] get port info failed", encPortNo);
        return 1;
    }
    p->ulCurBitRate = bitRate;
    // The client's zir-auxiliary bit-rate event, carrying the new rate in kbit/s.
    const u32 kbps = bitRate / kBitsPerKbit;
    (void)VideoSendNotifyMsg(VIDEO_NOTIFY_ZIR_AUX_BITRATE, 0, 0, &kbps, sizeof(kbps));
    return 0;
}

void JVQV_McDealSecSetZirAuxEncBitRateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(msg);
    JVQV_McRecordMsg(msg);
    const u32 encPortNo = msg->usSubMsgID;
    const u32 frameRate = static_cast<u32>(msg->ulParam1);
    const u32 bitRate = static_cast<u32>(msg->ulParam2);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JVQV_McDealSecSetZirAuxEncBitRate(encPortNo, bitRate);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (ret != 0) {
        MC_LOG_ERR("Enc[%u] JVQV_McDealSecSetZirAuxEncParams failed, Fr[%u] Br[%u].", encPortNo, frameRate, bitRate);
        return;
    }
    MC_INFO_TRACE("Enc[%u] JVQV_McDealSecSetZirAuxEncParams, Fr[%u] Br[%u].", encPortNo, frameRate, bitRate);
}

void JVQV_McDealLostRate(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 stmNo = msg->usSubMsgID;
    const u32 lostRate = static_cast<u32>(msg->ulParam1);
    const u32 constLostNum = static_cast<u32>(msg->ulParam2);
    VIDEO_S_STM_ENC_INFO *stm = nullptr;
    if (EnabledEncStm(stmNo, &stm) != 0) {
        return;
    }
    const float percent = static_cast<float>(lostRate) / static_cast<float>(kLostRateScale);
    std::memcpy(&stm->statistics[kStatLostRateWord], &percent, sizeof(percent));
    JVQV_StmEnc_SaveLostRate(stmNo, lostRate);
    const u32 port = JVQV_StmEnc_GetPortNo(stmNo);
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(port);
    if (p == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        return;
    }
    if (JVQV_Enc_IsReady(port) != 1) {
        MC_ERR_TRACE("EncPortNo(%u) is not ready.", port);
        return;
    }
    if (stm->udwEncCpuId == kNoCpu) {
        MC_ERR_TRACE("EncStm[%u] has no CPU.", stmNo);
        return;
    }
    p->LostRate = lostRate;
    const CmdResult sent = SendVspcCmd(MSG_APP_STMPROC_REMOTE_LOST_RATE, stm->udwEncCpuId, port, kWordLostRate, lostRate,
                                       kWordConstLost, constLostNum);
    if (sent == CmdResult::SendFailed) {
        MC_ERR_TRACE("MSG_APP_STMPROC_REMOTE_LOST_RATE Failed.EncNo[%u]", port);
    }
}

void JVQV_McDealLostRateMsg(const JVQV_S_MESSAGE *msg) { JVQV_McDealLostRate(msg); }

u32 JVQV_McSetUICfgFr(u32 inFrameRate)
{
    if (inFrameRate <= kFrMaxCfg) {
        return inFrameRate;
    }
    MC_INFO_TRACE("InFramerate %u means AUTO.", inFrameRate);
    return kFrAuto;
}

u32 JVQV_AdjFrByEncChnParam(u32 encPortNo, u32 chnFmt, u32 chnFr)
{
    if (chnFmt > kFmtTableLast || chnFr > kFrMaxCfg || encPortNo > kEncPortLast) {
        MC_ERR_TRACE("invalid ulChnFmt %u, ulChnFr %u or EncPort %u.", chnFmt, chnFr, encPortNo);
        return 0;
    }
    const VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        return 0;
    }
    const u32 chnW = JVQV_CodecGetWidthByFormatTable(chnFmt);
    const u32 chnH = JVQV_CodecGetHeightByFormatTable(chnFmt);
    u32 encW = p->ulCustWidth;
    u32 encH = p->ulCustHeight;
    if (p->ulFormat <= kFmtTableLast) {
        encW = JVQV_CodecGetWidthByFormatTable(p->ulFormat);
        encH = JVQV_CodecGetHeightByFormatTable(p->ulFormat);
    }
    if (encW == 0 || encH == 0) {
        MC_ERR_TRACE("invalid ulEncW %u or ulEncH %u.", encW, encH);
        return 0;
    }
    const u32 r = chnW * chnH * chnFr / (encW * encH);
    if (r >= 60) {
        return 60;
    }
    return r > 30 ? 30 : r;
}

u32 JVQV_GetFrByCfgFrameRate(const VIDEO_S_STM_ENC_INFO *stm, const VIDEO_S_ENC_PORT_INFO *port, u32 encPortNo,
                             const VIDEO_S_STM_ENC_CFG *cfg)
{
    if (stm == nullptr || port == nullptr || cfg == nullptr) {
        MC_NULL_TRACE("pstStmEncInfo, pstEncPortInfo or pstStmEncCfg");
        return 0;
    }
    const u32 uiCfg = cfg->ulUICfgFrameRate;
    if (uiCfg > kFrAuto) {
        MC_ERR_TRACE("invalid %s: %u.", "ulUICfgFrameRate", uiCfg);
        return 0;
    }
    u32 cust = stm->udwFR;
    if (stm->udwFormat != port->ulFormat) {
        cust = JVQV_AdjFrByEncChnParam(encPortNo, stm->udwFormat, stm->udwFR);
        // 0: an exception row keeps the scaled rate.
        if (JVQV_GetFlagAdjCustFR(stm->udwFormat, stm->udwFR, port->ulFormat, cust) != 0) {
            cust = MinU32(cust, stm->udwFR);
        }
    }
    if (stm->udwStreamType == kStmTypeMain) {
        if (stm->udwProto == kProtoH263 && port->ulFormat == kFmt4Cif) {
            cust = MinU32(cust, 25);
            MC_INFO_TRACE("H263 4CIF, adjust CustFr = %u.", cust);
        }
        cust = MinU32(cust, uiCfg);
    } else {
        const u32 base = cfg->ulUICfgFRFlag == 1 ? port->CfgFrameRate : cust;
        cust = JVQV_EncAdjustAuxTarFr(MinU32(base, uiCfg), port->ViFrameRate);
    }
    MC_INFO_TRACE("ulUICfgFrameRate = %u, Result CustFr: %u.", uiCfg, cust);
    return cust;
}

u32 JVQV_McModifyFrameRate(u32 encStmNo, u32 inFrameRate, u32 isConfig)
{
    if (inFrameRate == 0) {
        MC_ERR_TRACE("%s is Invalid!", "ulInFrameRate");
        return kFrBadRate;
    }
    VIDEO_S_STM_ENC_CFG *cfg = IsEncStm(encStmNo) ? JVQV_StmEnc_GetStmCfgInfoPtr(encStmNo) : nullptr;
    VIDEO_S_STM_ENC_INFO *stm = IsEncStm(encStmNo) ? JVQV_StmEnc_GetStmInfoPtr(encStmNo) : nullptr;
    if (cfg == nullptr || stm == nullptr) {
        MC_ERR_TRACE("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return kFrBadStm;
    }
    if (JVQV_Stm_IsEnabled(encStmNo) != 1) {
        MC_ERR_TRACE("EncStm[%u] is not enabled.", encStmNo);
        return kFrNotEnabled;
    }
    if (isConfig == 1) {
        cfg->ulUICfgFrameRate = JVQV_McSetUICfgFr(inFrameRate);
        cfg->ulUICfgFRFlag = 1;
    } else {
        stm->udwFR = inFrameRate;
        cfg->ulUICfgFRFlag = 0;
    }
    const u32 port = JVQV_StmEnc_GetPortNo(encStmNo);
    if (JVQV_Enc_IsReady(port) != 1) {
        MC_INFO_TRACE("EncPort(%u) is not ready.", port);
        return 0;
    }
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(port);
    if (p == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        return kFrNoPortInfo;
    }
    u32 cust = JVQV_GetFrByCfgFrameRate(stm, p, port, cfg);
    if (p->ViFrameRate == 50 && cust == 30) {
        cust = 25;
    }
    cust = MinU32(cust, p->ViFrameRate);
    if (cust == 0) {
        cust = 1;
    }
    const u32 target = p->tarVideo.ulFrameRate;
    if (target != 0 && target < cust) {
        cust = target;
    }
    p->CfgFrameRate = cust;
    if (stm->udwEncCpuId == kNoCpu) {
        MC_ERR_TRACE("EncStm[%u] has no CPU.", encStmNo);
        return kFrNoCpu;
    }
    switch (SendVspcCmd(MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, stm->udwEncCpuId, port, kWordFrameRate, cust, 0, 0)) {
    case CmdResult::NoBuffer:
        return kFrNoBuffer;
    case CmdResult::SendFailed:
        MC_ERR_TRACE("MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE Failed.EncNo[%u]", port);
        return kFrSendFail;
    case CmdResult::Sent:
        break;
    }
    if (p->SecEnable == 1) {
        switch (SendBandRate(stm->udwEncCpuId, port, p->ulBitRate)) {
        case CmdResult::NoBuffer:
            return kFrNoBuffer;
        case CmdResult::SendFailed:
            MC_ERR_TRACE("MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE Failed.EncNo[%u]", port);
            return kFrBrSendFail;
        case CmdResult::Sent:
            break;
        }
    }
    return 0;
}

u32 JVQV_McDealSetEncFrameRate(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return kFrBadRate;
    }
    const u32 stmNo = msg->usSubMsgID;
    if (!IsEncStm(stmNo)) {
        MC_ERR_TRACE("invalid %s: %u.", "ulEncStmNo", stmNo);
        return kFrBadStm;
    }
    const u32 fr = static_cast<u32>(msg->ulParam1);
    const u32 ret = JVQV_McModifyFrameRate(stmNo, fr, static_cast<u32>(msg->ulParam2));
    if (ret != 0) {
        MC_ERR_TRACE("Set Enc FrameRate Fail!ulEncStmNo[%u] ulFR[%u] ulRet[%u]", stmNo, fr, ret);
    }
    return ret;
}

void JVQV_McDealSetEncFrameRateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(msg);
    JVQV_McRecordMsg(msg);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JVQV_McDealSetEncFrameRate(msg);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (ret != 0) {
        JVQV_DEBUG_LOG("VIDEO_SET_IMAGE_QUALITY FAIL!ulRet[0x%08x]", ret);
        MC_LOG_ERR("VIDEO_SET_IMAGE_QUALITY FAIL!ulRet[0x%08x]", ret);
    }
}

void JVQV_McSetSubSysCpuFrAdaptMode(u32 cpuId, u32 mode)
{
    if (McSendPlain(JVQV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, MSG_APP_STMPROC_SET_FR_ADAPT_MODE, static_cast<u16>(mode),
                    0) != JVQV_OK) {
        JVQV_DEBUG_LOG("SEND MSG_APP_STMPROC_SET_FR_ADAPT_MODE to CPU[%u] FAIL! FrAdaptMode[%u]", cpuId, mode);
        MC_LOG_ERR("SEND MSG_APP_STMPROC_SET_FR_ADAPT_MODE to CPU[%u] FAIL! FrAdaptMode[%u]", cpuId, mode);
    }
}

void JVQV_McSetFrAdaptMode(void)
{
    const u32 mode = JVQV_GetFrAdaptMode();
    if (mode >= 2) {
        MC_LOG_ERR("Error! FQZ Set Fr adapt to %u", mode);
        return;
    }
    u32 cpus[kCpuListLen] = {};
    const u32 n = JVQV_GetSlaveCtrlCpuList(cpus, kCpuListLen);
    if (n == 0 || n >= kCpuListLen) {
        MC_ERR_TRACE("invalid udwSlaveCpuNum[%u].", n);
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        JVQV_McSetSubSysCpuFrAdaptMode(cpus[i], mode);
    }
}

void JVQV_McDealSetFrAdaptModeMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(msg);
    JVQV_McRecordMsg(msg);
    const u32 mode = msg->usSubMsgID;
    if (mode > 1) {
        MC_LOG_ERR("Error! FQZ Set Fr adapt to %u", mode);
        return;
    }
    JVQV_SetFrAdaptMode(mode);
    JVQV_McSetFrAdaptMode();
    MC_INFO_TRACE("Set g_jvqvFrAdaptMode to %u.", mode);
}

/*
 * The encoder branch's reports and small switches: encoder state reports
 * stored for the statistics queries, applied rates, overload and resource
 * notices, creation and deletion results; the encoder start flag, the
 * engine-wide auxiliary-stream delay flag, the stop-local-loop notice and
 * the fast-update request. All of it runs on the VCTL thread.
 */
#include <algorithm>
#include <atomic>
#include <cstring>

#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "mc_internal.h"

namespace {

constexpr u32 kMaxEncPort = 11;
constexpr u32 kStateReportLen = 128;
constexpr u32 kZirReportLen = 64;
constexpr u32 kParamsLen = 16;
constexpr u32 kOverloadLen = 8;
constexpr u32 kAckLen = 80;  // words 0..19
constexpr u32 kMaxRealFr = 255;
constexpr u32 kSendStmBase = 96;
constexpr u32 kSendStmLast = 107;
constexpr u32 kNoStream = 255;
constexpr u32 kCpuListLen = 16;
constexpr u32 kEvEncRsrcInsufficient = 1;
constexpr u32 kEvEncStatus = 2;
constexpr u16 kMsgSpSetEncStartFlag = 0x601C;
constexpr u16 kMsgSpSetIsAuxDelay = 0x6012;

// Statistics words of the send-stream record (JVQ_V_ENC_STATISTICS).
constexpr u32 kStatWidth = 1;
constexpr u32 kStatHeight = 2;
constexpr u32 kStatRealFr = 3;
constexpr u32 kStatRealBr = 4;
constexpr u32 kStatColorGamut = 14;

std::atomic<u32> g_isAuxDelay{0};

u8 *BufferOf(const JVQV_S_MESSAGE *head)
{
    return reinterpret_cast<u8 *>(static_cast<uintptr_t>(head->ulParam1));
}

void GiveBack(const JVQV_S_MESSAGE *head, const char *name)
{
    if (head->ulParam1 == 0) {
        MC_ERR_TRACE("%s is NULL!", name);
        return;
    }
    (void)JVQV_ReturnBuffer(BufferOf(head), head->ulParam2, JVQV_BUFFER_MSG);
}

// The buffer of a report, or null when it is missing or shorter than its record.
const u8 *ReportOf(const JVQV_S_MESSAGE *head, u32 need)
{
    if (head->ulParam1 == 0) {
        MC_ERR_TRACE("%s is NULL!", "pucBuf");
        return nullptr;
    }
    if (head->ulParam2 < need) {
        MC_ERR_TRACE("report 0x%04x too short: %u < %u", static_cast<u32>(head->usMsgID), head->ulParam2, need);
        MC_LOG_ERR("report 0x%04x too short: %u < %u", static_cast<u32>(head->usMsgID), head->ulParam2, need);
        return nullptr;
    }
    return BufferOf(head);
}

// The ready port record of a report's port, or null.
VIDEO_S_ENC_PORT_INFO *ReadyPort(u32 port)
{
    if (port > kMaxEncPort) {
        MC_ERR_TRACE("invalid %s: %u.", "encPortNo", port);
        return nullptr;
    }
    VIDEO_S_ENC_PORT_INFO *info = JVQV_Enc_GetPortInfoPtr(port);
    if (info == nullptr) {
        MC_ERR_TRACE("%s is NULL!", "pstEncPortInfo");
        MC_LOG_ERR("%s is NULL!", "pstEncPortInfo");
        return nullptr;
    }
    if (JVQV_Enc_IsReady(port) != 1) {
        MC_ERR_TRACE("encoder(%u) is not ready.", port);
        return nullptr;
    }
    return info;
}

// The send-stream record of a port's stream, or null.
VIDEO_S_STM_ENC_INFO *StreamOfPort(u32 port)
{
    const u32 stm = JVQV_Enc_GetStmNoByPortNo(port);
    if (stm == kNoStream) {
        MC_ERR_TRACE("encoder(%u) has no stream.", port);
        return nullptr;
    }
    VIDEO_S_STM_ENC_INFO *info = JVQV_StmEnc_GetStmInfoPtr(stm);
    if (info == nullptr) {
        MC_ERR_TRACE("%s is NULL!", "pstStmEncInfo");
        MC_LOG_ERR("%s is NULL!", "pstStmEncInfo");
    }
    return info;
}

void SetDelays(JVQV_ENC_QUALITY_COUNTERS &q, const McRecord &r, u32 firstWord)
{
    q.MaxDelay = r.U32(firstWord * 4);
    q.MinDelay = r.U32((firstWord + 1) * 4);
    q.MeanDelay = r.U32((firstWord + 2) * 4);
    q.CurrentDelay = r.U32((firstWord + 3) * 4);
}

void SetRedRate(JVQV_ENC_QUALITY_COUNTERS &q, u32 rate)
{
    q.KeyRedRate = rate;
    q.RefRedRate = rate;
    q.NoRefRedRate = rate;
}

bool SendToVspc(u32 cpu, u16 id, u16 sub, u64 param1)
{
    return McSendPlain(JVQV_GetLocalCpuId(), cpu, TASKIDX_VSPC, id, sub, param1) == JVQV_OK;
}

void DealAck(const JVQV_S_MESSAGE *head, const char *name, const char *failText)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    JVQV_McRecordMsg(head);
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO), name, head);
    const u8 *buf = ReportOf(head, kAckLen);
    if (buf != nullptr) {
        const McRecord r(buf);
        const u32 port = r.U32(0);
        const u32 result = r.U32(19 * 4);
        if (result != 0) {
            JVQV_DEBUG_LOG(failText, port, result);
            MC_ERR_TRACE(failText, port, result);
            MC_LOG_ERR(failText, port, result);
        } else {
            MC_INFO_TRACE("%s EncPort[%u] ok", name, port);
        }
    }
    GiveBack(head, "pucBuf");
}

}  // namespace

extern "C" {

u32 JvqvReportHeightFix(u32 size)
{
    switch (size) {
        case 368: return 360;
        case 544: return 540;
        case 192: return 180;
        default: return size;
    }
}

u32 JVQV_McDealEncReportState(const JVQV_S_MESSAGE *msg)
{
    const u8 *buf = ReportOf(msg, kStateReportLen);
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    const McRecord r(buf);
    const u32 port = r.U32(0);
    VIDEO_S_ENC_PORT_INFO *portInfo = ReadyPort(port);
    if (portInfo == nullptr) {
        return JVQV_ERR;
    }
    const u32 realFr = std::min(r.U32(7 * 4), kMaxRealFr);
    portInfo->EncFrameRate = realFr;
    portInfo->ulCurBitRate = r.U32(8 * 4);
    portInfo->colorGamut = r.U32(30 * 4);
    VIDEO_S_STM_ENC_INFO *stm = StreamOfPort(port);
    if (stm == nullptr) {
        return JVQV_ERR;
    }
    stm->statistics[kStatRealFr] = realFr;
    stm->statistics[kStatRealBr] = r.U32(8 * 4);
    stm->statistics[kStatColorGamut] = r.U32(30 * 4);
    stm->statistics[kStatWidth] = JvqvReportHeightFix(r.U32(9 * 4));
    stm->statistics[kStatHeight] = JvqvReportHeightFix(r.U32(10 * 4));
    JVQV_ENC_QUALITY_COUNTERS &q = stm->stQuality;
    SetRedRate(q, r.U32(28 * 4));
    q.MaxBitRate = r.U32(17 * 4);
    q.MinBitRate = r.U32(18 * 4);
    q.EncCurBitRate = r.U32(6 * 4);
    q.SendFirReq = r.U32(14 * 4);
    q.SndFirFrmKey = r.U32(15 * 4);
    q.SndFirFrmCnt = r.U32(15 * 4);
    SetDelays(q, r, 20);
    q.EncFrmCnts = r.U32(11 * 4);
    q.SendFrmCnts = r.U32(19 * 4);
    q.EncBytesOut = r.U64(24 * 4);
    q.RedBytesOut = r.U64(26 * 4);
    q.ChannelEncodeOverTimeCnt = r.U32(29 * 4);
    return JVQV_OK;
}

u32 JVQV_McDealZirEncReportState(const JVQV_S_MESSAGE *msg)
{
    const u8 *buf = ReportOf(msg, kZirReportLen);
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    const McRecord r(buf);
    const u32 port = r.U32(0);
    const VIDEO_S_ENC_PORT_INFO *portInfo = ReadyPort(port);
    if (portInfo == nullptr) {
        return JVQV_ERR;
    }
    VIDEO_S_STM_ENC_INFO *stm = StreamOfPort(port);
    if (stm == nullptr) {
        return JVQV_ERR;
    }
    stm->statistics[kStatWidth] = r.U32(1 * 4);
    stm->statistics[kStatHeight] = r.U32(2 * 4);
    JVQV_ENC_QUALITY_COUNTERS &q = stm->stQuality;
    SetRedRate(q, r.U32(14 * 4));
    q.MaxBitRate = portInfo->ulHighestBitRate;
    q.MinBitRate = portInfo->ulLowestBitRate;
    q.EncCurBitRate = portInfo->ulBitRate;
    SetDelays(q, r, 6);
    q.EncFrmCnts = r.U32(5 * 4);
    u64 fromQueue = 0;
    u64 toEncOk = 0;
    JVQV_GetZirAuxTransCounts(&fromQueue, &toEncOk);
    q.SendFrmCnts = fromQueue;
    q.SndFirFrmCnt = static_cast<u32>(toEncOk);
    q.EncBytesOut = r.U64(10 * 4);
    q.RedBytesOut = r.U64(12 * 4);
    return JVQV_OK;
}

bool JVQV_McDealEncUpdateParams(const JVQV_S_MESSAGE *msg)
{
    const u8 *buf = ReportOf(msg, kParamsLen);
    if (buf == nullptr) {
        return true;
    }
    const McRecord r(buf);
    const u32 port = r.U32(0);
    if (port > kMaxEncPort) {
        MC_ERR_TRACE("invalid %s: %u.", "encPortNo", port);
        return true;
    }
    VIDEO_S_ENC_PORT_INFO *info = JVQV_Enc_GetPortInfoPtr(port);
    if (info == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        MC_LOG_ERR("%s is NULL!", "pstEncPortInfo");
        return true;
    }
    MC_INFO_TRACE("ulEncNo[%u], ulCfgFrameRate[%u], udwEncFrmRate[%u], udwBitRate[%u]", port, info->CfgFrameRate,
                  r.U32(2 * 4), r.U32(3 * 4));
    info->EncFrameRate = r.U32(2 * 4);
    info->ulCurBitRate = r.U32(3 * 4);
    return false;
}

u32 JvqvNotifyEncOverloadStatus(u32 encPortNo, u32 status)
{
    if (encPortNo > kMaxEncPort) {
        MC_ERR_TRACE("invalid %s: %u.", "encPortNo", encPortNo);
        return kMaxEncPort;
    }
    const u32 data[2] = { encPortNo + kSendStmBase, status };
    return VideoSendNotifyMsg(kEvEncStatus, 0, 0, data, sizeof(data));
}

bool JVQV_McDealEncOverloadStautsReport(const u8 *record)
{
    u32 rec[2] = { 0, 0 };
    std::memcpy(rec, record, kOverloadLen);
    if (JvqvNotifyEncOverloadStatus(rec[0], rec[1]) != 0) {
        MC_LOG_ERR("JVQV_McDealEncOverloadStautsReport faild");
        return true;
    }
    return false;
}

void JVQV_McDealEncReportStateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    MC_INFO_TRACE("VCTRL save encoder status");
    const u32 ret = JVQV_McDealEncReportState(msg);
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("VID_SUB_REPORT_ENC_STATE FAIL!ulRet[0x%08x]", ret);
    }
    GiveBack(msg, "pucBuf");
}

void JVQV_McDealZirEncReportStateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 ret = JVQV_McDealZirEncReportState(msg);
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("VID_SUB_REPORT_ZIR_ENC_STATE FAIL!ulRet[0x%08x]", ret);
    }
    GiveBack(msg, "pucBuf");
}

void JVQV_McDealEncUpdateParamsMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    if (JVQV_McDealEncUpdateParams(msg)) {
        MC_ERR_TRACE("VID_SUB_UPDATE_ENC_PARAMS FAIL!ulRet[0x%08x]", 1u);
        MC_LOG_ERR("VID_SUB_UPDATE_ENC_PARAMS FAIL!ulRet[0x%08x]", 1u);
        JVQV_DEBUG_LOG("VID_SUB_UPDATE_ENC_PARAMS FAIL!ulRet[0x%08x]", 1u);
    }
    GiveBack(msg, "pucBuf");
}

void JVQV_McDealEncOverloadStautsReportMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u8 *buf = ReportOf(msg, kOverloadLen);
    if (buf != nullptr && JVQV_McDealEncOverloadStautsReport(buf)) {
        MC_ERR_TRACE("ENC_OVERLOAD_STATUS_REPORT FAIL!ulRet[0x%08x]", 1u);
    }
    GiveBack(msg, "pucBuf");
}

void JVQV_EncRsrcInsufficient(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 excess = static_cast<u32>(msg->ulParam1);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    (void)VideoSendNotifyMsg(kEvEncRsrcInsufficient, excess, 0, nullptr, 0);
    MC_LOG_INFO("The number of macroblocks per second exceeded is [%u]", excess);
    JVQV_sm_v(&m_stJvqvMcConfSem);
}

void JVQV_McDealEncCreateResultMsg(const JVQV_S_MESSAGE *msg)
{
    DealAck(msg, "VID_SUB_CRE_ENC_ACK", "Failed to Create EncPort[%u]!ulResult[%u]");
}

void JVQV_McDealEncDeleteResultMsg(const JVQV_S_MESSAGE *msg)
{
    DealAck(msg, "VID_SUB_DEL_ENC_ACK", "Failed to Delete EncPort[%u]!ulResult[%u]");
}

u32 JvqvMcSetEncStartFlag(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return 0x70000841;
    }
    const u32 stm = msg->usSubMsgID;
    const u32 flag = static_cast<u32>(msg->ulParam1);
    if (stm < kSendStmBase || stm > kSendStmLast) {
        MC_ERR_TRACE("invalid %s: %u.", "encStmNo", stm);
        return JVQV_ERR;
    }
    if (JVQV_Stm_IsEnabled(stm) == 0) {
        MC_ERR_TRACE("EncStm[%u] is not enable!", stm);
        MC_LOG_ERR("EncStm[%u] is not enable!", stm);
        return JVQV_ERR;
    }
    const u32 port = JVQV_StmEnc_GetPortNo(stm);
    if (port > kMaxEncPort) {
        MC_ERR_TRACE("EncStm[%u] encNO[%u] exceed limit!", stm, port);
        MC_LOG_ERR("EncStm[%u] encNO[%u] exceed limit!", stm, port);
        return JVQV_ERR;
    }
    const VIDEO_S_ENC_PORT_INFO *info = JVQV_Enc_GetPortInfoPtr(port);
    if (info == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        return JVQV_ERR;
    }
    MC_LOG_INFO("set start encoder encStmNo[%u] start enable[%u]", stm, flag);
    const u32 cpu = info->udwEncCpuId;
    if (!SendToVspc(cpu, kMsgSpSetEncStartFlag, static_cast<u16>(port), flag)) {
        MC_ERR_TRACE("MSG_APP_STMPROC_SET_ENC_START_FLAG Failed.encPortNo[%u] encStrmNo[%u] encStartFlag[%u] "
                     "ReceiverCpuId[%u]", port, stm, flag, cpu);
        MC_LOG_ERR("MSG_APP_STMPROC_SET_ENC_START_FLAG Failed.encPortNo[%u] encStrmNo[%u] encStartFlag[%u] "
                   "ReceiverCpuId[%u]", port, stm, flag, cpu);
        return JVQV_ERR;
    }
    MC_INFO_TRACE("EncPortNo[%u] encStreamNo[%u] ReceiverCpuId[%u] encStartFlag[%u]", port, stm, cpu, flag);
    return JVQV_OK;
}

void JvqvMcDealSetEncStartFlag(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      "VIDEO_SET_ENC_START_FLAG", msg);
    JVQV_McRecordMsg(msg);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JvqvMcSetEncStartFlag(msg);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("VIDEO_SET_ENC_START_FLAG FAIL!ret[0x%08x]", ret);
        MC_LOG_ERR("VIDEO_SET_ENC_START_FLAG FAIL!ret[0x%08x]", ret);
    }
}

u32 JVQV_GetIsAuxDelay(void) { return g_isAuxDelay.load(); }
void JVQV_SetIsAuxDelay(u32 value) { g_isAuxDelay.store(value); }

void JVQV_McSetSubSysCpuIsAuxDelay(u32 cpuId, u32 isAuxDelay)
{
    if (!SendToVspc(cpuId, kMsgSpSetIsAuxDelay, static_cast<u16>(isAuxDelay), 0)) {
        JVQV_DEBUG_LOG("SEND MSG_APP_STMPROC_SET_IS_AUX_DELAY to CPU[%u] FAIL! isAuxDelay[%u]", cpuId, isAuxDelay);
        MC_LOG_ERR("SEND MSG_APP_STMPROC_SET_IS_AUX_DELAY to CPU[%u] FAIL! isAuxDelay[%u]", cpuId, isAuxDelay);
    }
}

void JVQV_McSetIsAuxDelay(u32 value)
{
    if (value == JVQV_GetIsAuxDelay()) {
        MC_INFO_TRACE("isAuxDelay[%u] is not changed.", value);
        return;
    }
    u32 cpus[kCpuListLen] = {};
    const u32 n = JVQV_GetSlaveCtrlCpuList(cpus, kCpuListLen);
    if (n < 1 || n >= kCpuListLen) {
        JVQV_DEBUG_LOG("invalid slaveCpuNum[%u].", n);
        MC_ERR_TRACE("invalid slaveCpuNum[%u].", n);
        MC_LOG_ERR("invalid slaveCpuNum[%u].", n);
        return;
    }
    JVQV_SetIsAuxDelay(value);
    MC_LOG_INFO("Set isAuxDelay to %u", value);
    for (u32 i = 0; i < n; i++) {
        JVQV_McSetSubSysCpuIsAuxDelay(cpus[i], value);
    }
}

void JVQV_McDealSetIsAuxDelayMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    JVQV_McRecordMsg(msg);
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      "VIDEO_SET_IS_AUX_DELAY", msg);
    MC_INFO_TRACE("Set isAuxDelay to %u.", static_cast<u32>(msg->usSubMsgID));
    JVQV_McSetIsAuxDelay(msg->usSubMsgID);
}

u32 JVQV_McDealStoplocLoopInConf(void)
{
    JVQV_McTestDotAdd(24);
    (void)VideoSendNotifyMsg(VIDEO_NOTIFY_STOP_LOCAL_LOOP_IN_CONF, 0, 0, nullptr, 0);
    JVQV_DEBUG_LOG("send msg stop local loop in conf to mc.");
    MC_INFO_TRACE("send msg stop local loop in conf to mc.");
    MC_LOG_ERR("send msg stop local loop in conf to mc.");
    JVQV_McTestDotAdd(25);
    return JVQV_OK;
}

void JVQV_McDealSetFastUpdateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO),
                      "VIDEO_FASTUPDATE", msg);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = JVQV_McDealFastUpdate(msg);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("VIDEO_FASTUPDATE FAIL!ulRet[0x%08x]", ret);
    }
}

}  // extern "C"

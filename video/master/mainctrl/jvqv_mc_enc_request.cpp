/*
 * Key-frame commands and protection settings of the send streams: VCTL asks
 * the stream-processing control task (VSPC) on an encoder's CPU for a key
 * frame or a new SEC capability, sets the capability of the stream's two
 * switch channels, and hands the engine-wide SEC and MTU settings on to
 * every CPU. All of it runs on the VCTL thread.
 */
#include <atomic>

#include "jvqv_m_adapter.h"
#include "mc_internal.h"
#include "swhv.h"

namespace {

constexpr u16 kMsgIFrameReq = 0x6007;      // MSG_APP_STMPROC_M3_IFRAME_REQ
constexpr u16 kMsgSetEncSecCap = 0x6015;   // MSG_APP_STMPROC_SET_ENC_SEC_CAP
constexpr u16 kMsgSetSecHpMode = 0x6019;   // MSG_APP_STMPROC_SET_SEC_HP_MODE
constexpr u16 kMsgSetSecCloseTime = 0x601a;  // MSG_APP_STMPROC_SET_SEC_CLOSE_TIME
constexpr u16 kMsgUvcSetMtu = 0x205a;      // VIDEO_UVC_SET_MTU
constexpr u32 kCmdSecCapWord = 9;
constexpr u32 kEncStmFirst = 96;
constexpr u32 kEncStmNum = 12;
constexpr u32 kEncPortNum = 12;
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u32 kIFrameWindowMs = 1500;
constexpr u32 kReqForced = 1;  // request kind: key frame forced on a send stream
constexpr u32 kCpuListMax = 16;

std::atomic<JvqvMcClock> g_clock{ nullptr };

u32 Now()
{
    const JvqvMcClock clock = g_clock.load();
    return clock != nullptr ? clock() : JVQV_CLK_getltime();
}

// VCTL's tables: the last key-frame request of each send stream, and per
// encoder port the last command sent and a request kept for later.
u32 g_stmLastIFrmReq[kEncStmNum] = {};
u32 g_portLastIFrmReq[kEncPortNum] = {};
u32 g_portIFrmPending[kEncPortNum] = {};

bool IsEncStm(u32 stmNo)
{
    return stmNo >= kEncStmFirst && stmNo < kEncStmFirst + kEncStmNum;
}

// Calls send for each chip CPU when their count is 1..15.
template <typename Send>
void ForEachChipCpu(Send send)
{
    u32 cpus[kCpuListMax] = {};
    const u32 n = JVQV_GetSlaveCtrlCpuList(cpus, kCpuListMax);
    if (n == 0 || n >= kCpuListMax) {
        MC_LOG_ERR("invalid udwSlaveCpuNum[%u].", n);
        return;
    }
    for (u32 i = 0; i < n; i++) {
        send(cpus[i]);
    }
}

void TraceMsg(const JVQV_S_MESSAGE *head, const char *name)
{
    JVQV_McRecordMsg(head);
    NuviVideoMsgTrace(1, 3, name, head);
}

}  // namespace

void JvqvMcSetClock(JvqvMcClock clock)
{
    g_clock.store(clock);
}

u32 McNow(void)
{
    return Now();
}

/* ---- key frames ---- */

u32 JVQV_DealSetIFrame(u32 encStmNo, u32 bForce)
{
    if (!IsEncStm(encStmNo) || JVQV_Stm_IsEnabled(encStmNo) == 0) {
        MC_ERR_TRACE("EncStmNo[%u] is invalid or not enabled.", encStmNo);
        return 1;
    }
    VIDEO_S_STM_ENC_INFO *info = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (info == nullptr) {
        MC_ERR_TRACE("Get Enc Stm Info Fail!");
        MC_LOG_ERR("Get Enc Stm Info Fail!");
        return 1;
    }
    const u32 port = JVQV_StmEnc_GetPortNo(encStmNo);
    if (port >= kEncPortNum) {
        MC_ERR_TRACE("EncStmNo[%u] EncPort[%u] is invalid.", encStmNo, port);
        return 1;
    }
    const u32 now = Now();
    u32 &last = g_stmLastIFrmReq[encStmNo - kEncStmFirst];
    MC_INFO_TRACE("ulDiffTime = [%d]ms.", static_cast<int>(now - last));
    if (bForce == 0) {
        return 0;
    }
    last = now;
    (void)JVQV_StmEnc_IncIFrmUpdateNum(encStmNo);
    if (JVQV_StmEnc_IsRemLoop(encStmNo) != 0) {
        const u32 decStm = JVQV_GetLocLoopDecStream(encStmNo, 0);
        if (decStm == VIDEO_STREAM_NO_BUTT) {
            MC_ERR_TRACE("EncStmNo[%u] has no looped receive stream.", encStmNo);
            return 1;
        }
        MC_INFO_TRACE("in rem loop, request remote I frame.");
        if (JVQV_ReqIFrame(decStm) != 0) {
            MC_ERR_TRACE("Failed to request remote I frame!");
            return 1;
        }
        return 0;
    }
    if (info->udwEncCpuId == kNoCpu) {
        MC_ERR_TRACE("EncStmNo[%u] has no encoder CPU.", encStmNo);
        return 1;
    }
    bool noBuffer = false;
    const u32 ret = McSendVspcCommand(info->udwEncCpuId, kMsgIFrameReq, [port](u32 *w) { w[0] = port; }, &noBuffer);
    if (noBuffer) {
        MC_NULL_TRACE("pCmBuffer");
        MC_LOG_ERR("%s is NULL!", "pCmBuffer");
        return 1;
    }
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("MSG_APP_STMPROC_M3_IFRAME_REQ Failed.EncNo[%u]", port);
        return 0x70000748;
    }
    JVQV_Enc_RecordIFrmReq(port, kReqForced);
    MC_INFO_TRACE("MSG_APP_STMPROC_M3_IFRAME_REQ Success!EncNo[%u]", port);
    return 0;
}

u32 JVQV_McDealFastUpdate(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        MC_LOG_ERR("%s is NULL!", "pstMsg");
        return 1;
    }
    const u32 ret = JVQV_DealSetIFrame(msg->usSubMsgID, 1);
    if (ret != 0) {
        MC_ERR_TRACE("EncStmNo[%u] Set IFrame Fail!ulRet[%#x]", msg->usSubMsgID, ret);
        return 1;
    }
    return 0;
}

u32 JVQV_McEncUpdateIFrm(u32 encPortNo, u32 reserved, u32 bNewRequest)
{
    (void)reserved;
    VIDEO_S_ENC_PORT_INFO *port = encPortNo < kEncPortNum ? JVQV_Enc_GetPortInfoPtr(encPortNo) : nullptr;
    if (port == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        MC_LOG_ERR("%s is NULL!", "pstEncPortInfo");
        return 1;
    }
    const u32 now = Now();
    if (now - g_portLastIFrmReq[encPortNo] < kIFrameWindowMs) {
        MC_INFO_TRACE("the distance of two requests is shorter than 1.5s.");
        if (bNewRequest == 1) {
            g_portIFrmPending[encPortNo] = 1;
            MC_INFO_TRACE("record the request of encoder %d.", static_cast<int>(encPortNo));
        }
        return 0;
    }
    if (bNewRequest != 1 && g_portIFrmPending[encPortNo] == 0) {
        return 0;
    }
    g_portLastIFrmReq[encPortNo] = now;
    g_portIFrmPending[encPortNo] = 0;
    if (port->udwEncCpuId == kNoCpu) {
        MC_ERR_TRACE("%s is invalid!", "ulReceiverCpuId");
        return 1;
    }
    bool noBuffer = false;
    const u32 ret = McSendVspcCommand(port->udwEncCpuId, kMsgIFrameReq, [encPortNo](u32 *w) { w[0] = encPortNo; },
                                    &noBuffer);
    if (noBuffer) {
        MC_ERR_TRACE("failed to get CMD buff.");
        return 1;
    }
    if (ret != JVQV_OK) {
        MC_LOG_ERR("Send MSG_APP_STMPROC_M3_IFRAME_REQ Fail!");
        return ret;
    }
    port->ForceKeyFrameNum++;
    MC_INFO_TRACE("successed to send msg MSG_APP_STMPROC_M3_IFRAME_REQ to VSCTL.");
    return 0;
}

/* ---- protection ---- */

u32 JVQV_McConfDoModifyEncSecCap(u32 stmNo, u8 isLocOrRem, u8 coderId, u8 value)
{
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VCTL;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = SWITCH_MSG_MODIFY_ENC_SEC_CAP;
    rec.usSubMsgID = static_cast<u16>(stmNo);
    rec.ulParam1 = static_cast<u64>(isLocOrRem) | static_cast<u64>(coderId) << 8 | static_cast<u64>(value) << 16;
    rec.ulParam2 = 0;
    rec.routeWord = JVQV_ROUTE_PLAIN;
    return JVQV_SendMessage(&rec) == JVQV_OK ? 0 : 1;
}

u32 JVQV_McConfSetAnitLostPack(u32 encStmNo, u32 encPortNo, u32 secCap)
{
    (void)encPortNo;
    if (encStmNo >= VIDEO_STREAM_NO_BUTT || !IsEncStm(encStmNo) || JVQV_StmEnc_GetStmNoPtr(encStmNo) == nullptr) {
        MC_ERR_TRACE("EncStmNo[%u] is not a send stream.", encStmNo);
        return 1;
    }
    const u8 sides[] = { 1, 0 };  // the network-side channel first, then the local one
    for (u8 side : sides) {
        if (JVQV_McConfDoModifyEncSecCap(encStmNo, side, 0, static_cast<u8>(secCap)) != 0) {
            MC_LOG_ERR("Do modify enc sec cap Fail!ulEncStmNo[%u] isLocOrRem[%u] ucCoderId[%u] ulEncSecCap[%u]",
                       encStmNo, static_cast<u32>(side), 0u, secCap);
            return 1;
        }
    }
    return 0;
}

u32 JVQV_McSetEncTNDCap(u32 encStmNo, u32 antiPktLoss)
{
    if (JVQV_Stm_IsEnabled(encStmNo) == 0) {
        MC_ERR_TRACE("EncStm[%u] is not enabled.", encStmNo);
        return 0x70000753;
    }
    VIDEO_S_STM_ENC_INFO *info = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (info == nullptr) {
        MC_NULL_TRACE("pstEncStmInfo");
        return 0x70000754;
    }
    const u32 portNo = JVQV_StmEnc_GetPortNo(encStmNo);
    if (portNo >= kEncPortNum || JVQV_Enc_IsReady(portNo) == 0) {
        info->stEncParams.AntiPktLoss = antiPktLoss;
        info->udwTNDCap = 1;
        MC_INFO_TRACE("EncStmNo[%u] Set Enc TND Cap!AntiPktLoss[%u] EncSecCap[%u]", encStmNo, antiPktLoss,
                      info->udwSecCap);
        return 0;
    }
    const u32 secCap = JVQV_Stm_SecCapAdapt(antiPktLoss);
    VIDEO_S_ENC_PORT_INFO *port = JVQV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        MC_NULL_TRACE("pstEncPortInfo");
        return 0x70000756;
    }
    const u32 swRet = JVQV_McConfSetAnitLostPack(encStmNo, portNo, secCap);
    info->udwTNDCap = 0;
    if (swRet != 0) {
        return 0x70000755;
    }
    info->udwSecCap = secCap;
    port->SecCap = secCap;
    if (port->udwEncCpuId == kNoCpu) {
        MC_ERR_TRACE("%s is invalid!", "ulReceiverCpuId");
        return 0x7000072b;
    }
    bool noBuffer = false;
    const u32 ret = McSendVspcCommand(port->udwEncCpuId, kMsgSetEncSecCap,
                                    [portNo, secCap](u32 *w) {
                                        w[0] = portNo;
                                        w[kCmdSecCapWord] = secCap;
                                    },
                                    &noBuffer);
    if (noBuffer) {
        MC_NULL_TRACE("pCmBuffer");
        return 0x70000728;
    }
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("MSG_APP_STMPROC_SET_ENC_SEC_CAP Failed.EncNo[%u]", portNo);
        return 0x70000729;
    }
    MC_INFO_TRACE("EncStmNo: %d, EncSecCap: %d.", static_cast<int>(encStmNo), static_cast<int>(secCap));
    return 0;
}

u32 JVQV_McDealSetEncTNDCap(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return 0x70000751;
    }
    const u32 stmNo = msg->usSubMsgID;
    if (!IsEncStm(stmNo)) {
        MC_ERR_TRACE("EncStmNo[%u] is not a send stream.", stmNo);
        return 0x70000752;
    }
    const u32 antiPktLoss = static_cast<u32>(msg->ulParam1);
    if (JVQV_McSetEncTNDCap(stmNo, antiPktLoss) != 0) {
        MC_LOG_ERR("JVQV_McDealSetEncTNDCap Failed.EncStmNo[%u] AntiPktLoss[%u]", stmNo, antiPktLoss);
    }
    return 0;
}

void JVQV_McDealSetEncTNDCapMsg(const JVQV_S_MESSAGE *head)
{
    if (head != nullptr) {
        TraceMsg(head, "VIDEO_TND_CAPACITY_OC");
    }
    const u32 ret = JVQV_McDealSetEncTNDCap(head);
    if (ret != 0) {
        MC_LOG_ERR("VIDEO_TND_CAPACITY_OC FAIL!ulRet[0x%08x]", ret);
    }
}

/* ---- engine-wide transport settings ---- */

void JVQV_McSetSubSysCpuSecCloseTime(u32 cpuId, u16 closeTime)
{
    const u32 ret = McSendPlain(JVQV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, kMsgSetSecCloseTime, closeTime, 0);
    if (ret != JVQV_OK) {
        MC_LOG_ERR("SEND MSG_APP_STMPROC_SET_SEC_CLOSE_TIME to CPU(%u) FAIL!lRet[0x%08x] ulSecCloseTime[%u]", cpuId,
                   ret, static_cast<u32>(closeTime));
    }
}

void JVQV_McSetSubSysCpuSecHP10PerFlag(u32 cpuId, u32 flag)
{
    const u32 ret = McSendPlain(JVQV_GetLocalCpuId(), cpuId, TASKIDX_VSPC, kMsgSetSecHpMode, static_cast<u16>(flag), 0);
    if (ret != JVQV_OK) {
        MC_LOG_ERR("SEND MSG_APP_STMPROC_SET_SEC_HP_MODE to CPU(%u) FAIL!lRet[0x%08x] ulSecSmallLostEnable[%u]", cpuId,
                   ret, flag);
    }
}

void JVQV_McSetSubSysCpuMaxNaluSize(u32 cpuId, u32 size)
{
    const u32 ret = McSendPlain(JVQV_GetMasterCpuId(), cpuId, TASKIDX_VCODEC, kMsgUvcSetMtu, static_cast<u16>(size), 0);
    if (ret != JVQV_OK) {
        MC_LOG_ERR("SEND VIDEO_UVC_SET_MTU [%u] to CPU(%u) Failed!", size, cpuId);
    }
}

void JVQV_McDealSetRtpFlowCtrlModeMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(head, "VIDEO_SET_RTP_FLOWCTRL_MODE");
    if (head->usSubMsgID > 2) {
        MC_LOG_ERR("RtpFlowCtrlMode[%u] is invalid.", static_cast<u32>(head->usSubMsgID));
        return;
    }
    JVQV_SetRtpMode(head->usSubMsgID);
    MC_INFO_TRACE("Set g_ulJvqvRtpMode to %u.", JVQV_GetRtpMode());
}

void JVQV_McDealSetSecCloseTimeMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(head, "VIDEO_ENABLE_SEC_CLOSE_TIME");
    JVQV_SetSecCloseTime(head->usSubMsgID);
    const u16 closeTime = JVQV_GetSecCloseTime();
    if (closeTime == 0) {
        MC_LOG_ERR("SecCloseTime[%u] is invalid.", 0u);
        return;
    }
    ForEachChipCpu([closeTime](u32 cpu) { JVQV_McSetSubSysCpuSecCloseTime(cpu, closeTime); });
}

void JVQV_McDealEnableSecHP10PerMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    if (head->usSubMsgID >= 2) {
        MC_ERR_TRACE("%s (%u) is not a boolean!", "pstUserMsg->uwSubMsgID", static_cast<u32>(head->usSubMsgID));
        return;
    }
    TraceMsg(head, "VIDEO_ENABLE_SEC_HP_10PER");
    JVQV_SetSecSmallLostEnable(head->usSubMsgID);
    const u32 flag = JVQV_GetSecSmallLostEnable();
    ForEachChipCpu([flag](u32 cpu) { JVQV_McSetSubSysCpuSecHP10PerFlag(cpu, flag); });
}

u32 JVQV_McDealSetMaxNaluSize(u32 size)
{
    MC_INFO_TRACE("set maxPktLen[%d]", static_cast<int>(size));
    MC_LOG_INFO("Set g_ulJvqvMTU to %u.", static_cast<u32>(JVQV_GetMTU()));
    JVQV_McSetSubSysCpuMaxNaluSize(NuviVideoGetSlaveCpuId(), size);
    return 0;
}

void JVQV_McDealSetMaxNaluSizeMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    TraceMsg(head, "VIDEO_SET_MTU_SIZE");
    const u32 size = static_cast<u32>(head->ulParam1);
    MC_INFO_TRACE("Set MTU to %u.", size);
    (void)JVQV_McDealSetMaxNaluSize(size);
}

/*
 * The VIO task: its thread entry, its start-up (logic control, the event
 * callback, the input and output engines, the 100 ms logic tick) and its
 * message handler, which records each message and dispatches it through the
 * 47-row table. Every handler runs on this one thread in queue order.
 * Messages whose record travels by address, whose handler waits on a
 * semaphore, or which are passed on to main control are taken from the
 * engine's own tasks only.
 */
#include <cstdint>

#include "os_msg.h"
#include "vio_debug_cmd.h"
#include "os_thread.h"
#include "vio_internal.h"
#include "vio_logic.h"
#include "jvqv_task_shell.h"

namespace {

constexpr u32 kSlowHandlerMs = 500;
constexpr u32 kLogicTimerTicks = 10;  // 100 ms in units of 10 ms

const VioMsgRow g_astVioMsgHandler[VIO_MSG_HANDLER_ROWS] = {
    { VIO_E_MSG_OPEN_VI_PORT, VIO_m_OpenViPort },
    { VIO_E_MSG_CLOSE_VI_PORT, VIO_m_CloseViPort },
    { VIO_E_MSG_OPEN_DEC_PORT, VIO_m_OpenDecPort },
    { VIO_E_MSG_CLOSE_DEC_PORT, VIO_m_CloseDecPort },
    { VIO_E_MSG_PAUSE_DEC_PORT, VIO_m_PauseDecPort },
    { VIO_E_MSG_SET_VI_PARAM, VIO_m_SetViParam },
    { VIO_E_MSG_SET_VO_PARAM, VIO_m_SetVoParam },
    { VIO_E_MSG_SET_VO_SRC, VIO_m_SetVoSrc },
    { VIO_E_MSG_SET_CAPTURE_CONNECT, VIO_m_SetCaptureConnect },
    { VIO_E_MSG_SET_CAPTURE_DISCONNECT, VIO_m_SetCaptureDisconnect },
    { VIO_E_MSG_SET_ENC_START, VIO_m_SetEncStart },
    { VIO_E_MSG_SET_MOUSE_STATE, VIOSetMouseState },
    { VIO_E_MSG_SET_STM_IN, VIO_m_SetStmIn },
    { VIO_E_MSG_SET_ENC_FORMAT, VIO_m_SetEncFormatRecord },
    { VIO_E_MSG_DEC_REPORT_FORMAT, VIO_m_DecReportFormat },
    { VIO_E_MSG_DEC_REPORT_FRAME, VIO_m_DecReportFrame },
    { VIO_E_MSG_DEC_REPORT_MOVE_STATE, VIOMDecReportMoveState },
    { VIO_E_MSG_SET_LOGIC_TIMEOUT, VIO_m_DealLogicTimeout },
    { VIO_E_MSG_DISCONNECT_ENC_ENGING, VIO_m_DisconnectEncEngine },
    { VIO_E_MSG_ENC_IS_UPDATED, VIO_m_DealEncIsUpdate },
    { VIO_E_MSG_SET_UVC_INIT, VioMSetUvcInit },
    { VIO_E_MSG_OPEN_UVC_PORT, VioMOpenUvcPort },
    { VIO_E_MSG_SET_UVC_PARAM, VioMSetParamForUVC },
    { VIO_E_MSG_SET_UVC_PARAM_EX, VioMSetExParamForUVC },
    { VIO_E_MSG_START_UVC_STM, VioMStartUVCStm },
    { VIO_E_MSG_STOP_UVC_STREAM, VioMStopUVCStm },
    { VIO_E_MSG_CLOSE_UVC_PORT, VioMCloseUVCPort },
    { VIO_E_MSG_UVC_REQUST_I_FRAME, VioMUvcReqIFrame },
    { VIO_E_MSG_SET_DYNAMICWP_STM, VIO_m_SetDynamicWallpapersStm },
    { VIO_E_MSG_UPDATE_MOUSE_INFO, VIOLogicCtrlUpdateMouseInfo },
    { VIO_E_MSG_SET_SHARE_SCREEN_INFO, VIOSetShareScreenInfo },
    { VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE, VIOLocalMouseShowEnable },
    { VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT, VIOLocalMouseSetIndependent },
    { VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, VIOLocalMouseSetParam },
    { VIO_E_MSG_LOCAL_MOUSE_ATTACH, VIOLocalMouseAttach },
    { VIO_E_MSG_LOCAL_MOUSE_START, VIOLocalMouseStart },
    { VIO_E_MSG_LOCAL_MOUSE_STOP, VIOLocalMouseStop },
    { VIO_E_MSG_REMOTE_MOUSE_CONNECT, VIORemoteMouseConnect },
    { VIO_E_MSG_REMOTE_MOUSE_DISCONNECT, VIORemoteMouseDisconnectFromVi },
    { VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, VIOSetLocalMouseQueHandle },
    { VIO_E_MSG_EXECUTE_LOGIC, VIO_m_ExecuteLogic },
    { VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, VioMainDeleteMouseQueHandle },
    { VIO_E_MSG_NORTH_ENC_PARAM, VioMainRecordEncParam },
    { VIO_E_MSG_SET_LOCAL_LOOP_ENABLE, VioDealStartLocalLoopMsg },
    { VIO_E_MSG_DELETE_ENCODER, VioDealDeleteEncoderMsg },
    { VIO_E_MSG_SET_PRIVIEW_LIMIT, VioDealSetPriviewLimitFlagMsg },
    { VIO_E_MSG_VLINK_FRESH_CHECK, VIO_m_DealVlinkFreshCheck },
};

VioMsgFunc FindHandler(u16 msgId)
{
    for (const VioMsgRow &row : g_astVioMsgHandler) {
        if (row.msgId == msgId) {
            return row.handler;
        }
    }
    return nullptr;
}

void VioAnnounce()
{
    VIO_INFO_TRACE("----------VIO_m_TaskMain Start------------\n");
}

// Without main control's queues the task's requests have nowhere to go:
// it does not start, as main control's own task does not.
bool VioNoMainControl(const char *)
{
    VIO_ANY_TRACE("JVQVScIsInit is error");
    VIO_LOG_ERR("JVQVScIsInit is error");
    return false;
}

bool VioStart()
{
    if (VIO_Init() != VIO_OK) {
        VIO_ANY_TRACE("----------VIO logic init fail----------");
        return false;
    }
    if (VIO_m_Init() != VIO_OK) {
        VIO_ANY_TRACE("VIO init fail.");
        VIO_DebugLog("VIO_m_TaskMain", __LINE__, "ERROR: VIO init fail.");
        VIO_LOG_ERR("VIO init fail.");
        VIO_LOG_ERR("VIO init fail");
        return false;
    }
    VIO_INFO_TRACE("----------VIO Init OK------------\n");
    return true;
}

void VioEnd(u32 loopResult)
{
    if (loopResult != 0) {
        VIO_INFO_TRACE("VIO task loop ended, ret = %u.", loopResult);
    }
    VIO_ANY_TRACE("Notify exit VIO task! ulRet = %u.", 0u);
}

}  // namespace

extern "C" {

const VioMsgRow *VioMsgHandlerTable(void)
{
    return g_astVioMsgHandler;
}

u32 VIO_m_StartupLogicSetTimer(void)
{
    // Armed once: the first tick that finds no work stops it.
    if (!VIO_LogicCtrlKickTimer()) {
        VIO_ANY_TRACE("Startup Logic set timer fail! reason=%d.", static_cast<int>(JVQV_ERR));
        VIO_DBG_ERR("Startup Logic set timer fail! reason=%d.", static_cast<int>(JVQV_ERR));
        return VIO_ERR;
    }
    const u64 timerId = VIO_LogicCtrlTimerId();
    VIO_INFO_TRACE("Startup record start timer! (Time=%d ms, ID=%d)", static_cast<int>(kLogicTimerTicks),
                   static_cast<int>(timerId));
    VIO_DebugLog(__func__, __LINE__, "INFO: Startup record start timer! (Time=%d ms, ID=%d)",
                 static_cast<int>(kLogicTimerTicks), static_cast<int>(timerId));
    return VIO_OK;
}

u32 VIO_m_Init(void)
{
    VIO_LOG_INFO("VIO INIT START");
    VIO_ANY_TRACE("VIO main init");
    if (VioSeamsInUse()->adapter.setMsgCallbackByVio(VIO_JVQV_CallBack) != JVQV_OK) {
        VIO_ANY_TRACE("JVQ set callback fail.");
        VIO_DebugLog(__func__, __LINE__, "ERROR: JVQ set callback fail.");
        VIO_LOG_ERR("JVQ set callback fail.");
        VIO_LOG_ERR("VIO init JVQ set callback fail");
        return VIO_ERR;
    }
    if (VIO_InEngCtrlInit() != VIO_OK) {
        VIO_ANY_TRACE("Input engine init fail.");
        VIO_DebugLog(__func__, __LINE__, "ERROR: Input engine init fail.");
        VIO_LOG_ERR("Input engine init fail.");
        VIO_LOG_ERR("VIO init Input engine init fail");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("----------After VIO_InEngCtrlInit------------\n");
    if (VIO_OutEngCtrlInit() != VIO_OK) {
        VIO_ANY_TRACE("Output engine init fail.");
        VIO_DebugLog(__func__, __LINE__, "ERROR: Output engine init fail.");
        VIO_LOG_ERR("Output engine init fail.");
        VIO_LOG_ERR("VIO init Output engine init fail");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("----------After VIO_OutEngCtrlInit------------\n");
    if (VIO_m_StartupLogicSetTimer() != VIO_OK) {
        VIO_ANY_TRACE("Startup timer fail.");
        VIO_LOG_ERR("VIO init Startup timer fail");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("----------After VIO_m_StartupLogicSetTimer------------\n");
    return VIO_OK;
}

void *VIO_m_TaskMain(void *)
{
    static const JvqvTaskRow kRow = { .task = "VIO", .thread = "VIO_TASK", .announce = VioAnnounce,
                                      .beginLabel = "VIO_Beg", .endLabel = "VOI_End", .waitForMain = true,
                                      .notReady = VioNoMainControl, .init = VioStart, .afterLoop = VioEnd };
    return JvqvRunTask(kRow);
}

u32 VIO_MsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    if (block->msgId == BSP_MSC_FREE_ASHMEM_MSG) {
        VIO_INFO_TRACE("recv_msg msgId=%d dataLen=%d", static_cast<int>(block->msgId),
                       static_cast<int>(block->dataLen));
        return NuviVideoFreeOsShmInfo(block);
    }
    const u32 start = VioSeamsInUse()->clock.clockMs();
    JVQV_S_MESSAGE msg{};
    if (ParseSimpleMsg(block, &msg) != JVQV_OK) {
        VIO_ERR_TRACE("failed to parse or adapt message.");
        return JVQV_ERR;
    }
    // Every message of VIO is the engine's own tasks' (most carry a record by address, change the logic
    // tables or wait on their semaphores), and another service of the program may send the same ids.
    // Refused before anything reads parameter 1: the message record copies the payload of some ids too.
    if (JvqvFromEngineTask(block) == 0) {
        VIO_LOG_WARN("msg[%#x] from task [%.16s] of [%.16s] refused: not an engine task",
                     static_cast<unsigned>(msg.usMsgID), block->sendTaskName, block->sendProcName);
        return JVQV_ERR;
    }
    VIO_RecordMsg(&msg);
    VioMsgFunc handler = FindHandler(msg.usMsgID);
    if (handler != nullptr) {
        // The debug dumps copy the tables under the same lock.
        std::lock_guard<std::mutex> lock(VioStateCopyLock());
        handler(msg.usSubMsgID, msg.ulParam1, msg.ulParam2);
    }
    const u32 cost = VioSeamsInUse()->clock.clockMs() - start;
    if (cost > kSlowHandlerMs) {
        JVQV_DebugLog(__func__, __LINE__, "deal msg %u cost too much time[%u]", static_cast<unsigned>(msg.usMsgID),
                      cost);
        VIO_LOG_WARN("deal msg %u cost too much time[%u]", static_cast<unsigned>(msg.usMsgID), cost);
    }
    if (handler == nullptr) {
        VIO_DBG_ERR("Recv Msg ERR! TaskID = %u,MsgID = %u.", msg.ulSenderPid, static_cast<unsigned>(msg.usMsgID));
    }
    return JVQV_OK;
}

}  // extern "C"

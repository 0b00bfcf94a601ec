/*
 * Handlers of the VIO task for ports, connections, encoder events and the
 * logic run: each turns its message into logic-control calls, reports a
 * failure and releases the payload, also after a failure. A failed request
 * of the share's road (open, parameters, connect, disconnect, stream input)
 * goes back to main control as a failure report.
 */
#include "os_sem.h"
#include "vio_logic.h"

namespace {

// 0 stands for "no identifier seen yet".
u16 s_uwVlinkFreshLastId = 0;   // VIO task only
// Counts messages whose identifier differs from the remembered one since the last refresh.
u32 s_udwVlinkFreshCount = 0;   // VIO task only

void FreeHeapRecord(u64 p1)
{
    VIO_McMntMemFreeMem(__func__, __LINE__, VioPayload(p1));
}

// Brackets the two encoder events together with McConfPost. It is taken before the engine
// semaphore and s_encMutex, which the called functions take inside, and no path may return between
// wait and post.
void McConfWait()
{
    VioSemWaitTraced(&m_stJvqvMcConfSem);
}

void McConfPost()
{
    VioSemPostTraced(&m_stJvqvMcConfSem);
}

// The connect record of a message, or null after the trace.
const VIO_S_CONNECT *ConnectRecord(u64 p1, u32 p2)
{
    const VIO_S_CONNECT *rec = static_cast<const VIO_S_CONNECT *>(VioPayload(p1));
    if (rec == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return nullptr;
    }
    // The length must match exactly, since the operations read the record as a whole
    // VIO_S_CONNECT. A refused record still belongs to the caller, which has to release it.
    if (p2 != sizeof(VIO_S_CONNECT)) {
        VIO_ERR_TRACE("connect record length[%u] is invalid.", p2);
        return nullptr;
    }
    return rec;
}

using ConnectOp = u32 (*)(const VIO_S_CONNECT *);

// Adapts the two-argument call to ConnectOp, with 0 as the fixed second argument.
u32 Connect(const VIO_S_CONNECT *rec)
{
    return VIO_LogicCtrlSetCaptureConnect(rec, 0);
}

// Runs op on the record, reports a failure with the record's stream, then
// releases the record (a type-1 buffer or a heap record).
void ConnectRequest(u16 msgId, u64 p1, u32 p2, ConnectOp op, const char *failText, bool buffer)
{
    const VIO_S_CONNECT *rec = ConnectRecord(p1, p2);
    // Preset to failure, so a missing or wrongly sized record is reported as well, under
    // VIO_STREAM_NO_BUTT because no stream could be read.
    u32 r = VIO_ERR;
    u32 stream = VIO_STREAM_NO_BUTT;
    if (rec != nullptr) {
        // Copied out before the release, as the failure report below runs when the record is
        // already gone.
        stream = rec->hEncHandle;
        r = op(rec);
        if (r != VIO_OK) {
            VIO_ERR_TRACE("%s", failText);
        }
    }
    // Tests p1 and not rec: a record refused for its length gives a null rec but still has to be
    // released.
    if (p1 != 0) {
        // The flag must fit the way the sender obtained the record, because a pool buffer and a
        // heap record go back by different calls.
        if (buffer) {
            (void)JVQV_ReturnBuffer(VioPayload(p1), sizeof(VIO_S_CONNECT), JVQV_BUFFER_MSG);
        } else {
            FreeHeapRecord(p1);
        }
    }
    if (r != VIO_OK) {
        VioReportRequestFailed(msgId, stream, r);
    }
}

// Passes a request on to the VCTL task of the same CPU. A failed send is logged and not returned,
// so callers cannot react to it.
void SendToVctl(u16 msgId, u16 sub, u64 p1, const char *failText, u32 encStm)
{
    TagJvqvSmsg rec{};
    rec.routeWord = VIO_SERVICE_WORD;
    rec.usMsgID = msgId;
    rec.usSubMsgID = sub;
    rec.ulParam1 = p1;
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, &rec);
    if (ret == JVQV_OK) {
        return;
    }
    // Here failText is a whole sentence. In the other branch it is a beginning that ends in an
    // open bracket: with stream 7 the line reads "...ulEncStmNo[7][" followed by the error text
    // and a closing bracket.
    if (msgId == VIDEO_START_LOCAL_LOOP) {
        JVQV_DebugLog(__func__, __LINE__, "%s", failText);
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s", failText);
        VIO_LOG_ERR("%s", failText);
    } else {
        VIO_ERR_TRACE("%s%u][%s]", failText, encStm, JVQV_ErrPrint(ret));
        VIO_LOG_ERR("%s%u][%s]", failText, encStm, JVQV_ErrPrint(ret));
    }
}

}  // namespace

// ---- ports ----

void VIO_m_OpenViPort(u16 sub, u64, u32)
{
    VIO_INFO_TRACE("----------VIO_m_OpenViPort udwViPort:%u------------\n", static_cast<unsigned>(sub));
    // The sub-message id is the port number, and it also names the port in the failure report.
    const u32 r = VIO_LogicCtrlOpenViPort(sub);
    if (r != VIO_OK) {
        VIO_ERR_TRACE("Open Vi Port Fail. [viport:%d]", static_cast<int>(sub));
        VioReportRequestFailed(VIO_E_MSG_OPEN_VI_PORT, sub, r);
    }
}

void VIO_m_CloseViPort(u16 sub, u64, u32)
{
    // The port is closed even if clearing its parameters failed. Both failures are logged without
    // a report to main control.
    if (VIO_LogicCtrlClearViParam(sub) != VIO_OK) {
        VIO_ERR_TRACE("Clear Vi param failed!");
    }
    if (VIO_LogicCtrlCloseViPort(sub) != VIO_OK) {
        VIO_ERR_TRACE("Close Vi[%u] failed.", static_cast<unsigned>(sub));
    }
}

void VIO_m_SetViParam(u16 sub, u64 p1, u32 p2)
{
    VIO_S_INPUT_SET *rec = static_cast<VIO_S_INPUT_SET *>(VioPayload(p1));
    // Nothing was delivered, so this path reports and leaves without a release.
    if (rec == nullptr) {
        VIO_NULL_TRACE("pstParam");
        VioReportRequestFailed(VIO_E_MSG_SET_VI_PARAM, sub, VIO_ERR);
        return;
    }
    u32 r = VIO_ERR;
    if (p2 != sizeof(VIO_S_INPUT_SET)) {
        VIO_ERR_TRACE("input set length[%u] is invalid.", p2);
    } else {
        r = VIO_LogicCtrlSetViParam(sub, rec);
        if (r != VIO_OK) {
            VIO_DBG_ERR("Set vi[%u] param ex fail.", static_cast<unsigned>(sub));
        }
    }
    // Reached for a wrong length, a failed and a successful setting alike, so the record is freed
    // once on each path. The report afterwards uses only sub and r.
    FreeHeapRecord(p1);
    if (r != VIO_OK) {
        VioReportRequestFailed(VIO_E_MSG_SET_VI_PARAM, sub, r);
    }
}

void VIO_m_SetEncStart(u16, u64 p1, u32)
{
    // p1 is the stream number itself and not an address, so there is nothing to release.
    const u32 encStrmNo = static_cast<u32>(p1);
    const u32 r = VIO_LogicCtrlSetEncStart(encStrmNo);
    if (r != VIO_OK) {
        VIO_DBG_ERR("Set enc start fail.");
        VioReportRequestFailed(VIO_E_MSG_SET_ENC_START, encStrmNo, r);
    }
}

// ---- connections ----

void VIO_m_SetCaptureConnect(u16, u64 p1, u32 p2)
{
    // This record is a message buffer, while disconnect and stream input below bring heap records;
    // hence the differing last argument.
    ConnectRequest(VIO_E_MSG_SET_CAPTURE_CONNECT, p1, p2, Connect, "Set capture connect fail.", true);
}

void VIO_m_SetCaptureDisconnect(u16, u64 p1, u32 p2)
{
    ConnectRequest(VIO_E_MSG_SET_CAPTURE_DISCONNECT, p1, p2, VIO_LogicCtrlSetCaptureDisconnect,
                   "Set capture disconnect fail.", false);
}

void VIO_m_SetStmIn(u16, u64 p1, u32 p2)
{
    ConnectRequest(VIO_E_MSG_SET_STM_IN, p1, p2, VIO_LogicCtrlSetStmIn, "Set capture connect fail.", false);
}

// ---- encoder events ----

void VIO_m_DisconnectEncEngine(u16, u64 p1, u32)
{
    VIO_TestDotAdd(55);
    McConfWait();
    // p1 is passed on as the encoder handle and is not released here. A re-creation that was
    // waiting for this deletion also runs inside the semaphore.
    const u32 r = VIO_LogicCtrlDisconnectEncEngine(p1);
    McConfPost();
    VIO_TestDotAdd(56);
    if (r != VIO_OK) {
        VIO_DBG_ERR("VIO_LogicCtrlDisconnectEncEngine failed(sdwRet = %u).", r);
    }
}

void VIO_m_DealEncIsUpdate(u16, u64 p1, u32)
{
    VIO_TestDotAdd(90);
    McConfWait();
    // May apply a waiting format before it returns, so the semaphore can be held for a whole
    // format change.
    const u32 r = VIO_LogicCtrlDealEncIsUpdate(p1);
    McConfPost();
    VIO_TestDotAdd(91);
    if (r != VIO_OK) {
        VIO_DBG_ERR("VIO_LogicCtrlDealEncIsUpdate failed(sdwRet = %u).", r);
    }
}

// Logs the message and frees its record; no format is applied on this road.
void VIO_m_SetEncFormatRecord(u16 sub, u64 p1, u32 p2)
{
    if (p1 == 0) {
        VIO_NULL_TRACE("sdwParam1");
        return;
    }
    VIO_INFO_TRACE("set enc format uwSubMsgId:%u sdwParam1:0x%016llx sdwParam2:%u ", static_cast<unsigned>(sub),
                   static_cast<unsigned long long>(p1), p2);
    VIO_LOG_INFO("set enc format subMsgId:%u Param2:%u", static_cast<unsigned>(sub), p2);
    FreeHeapRecord(p1);
}

void VioMainRecordEncParam(u16, u64 p1, u32)
{
    // The buffer goes back unread, with the fixed length VIO_NORTH_ENC_PARAM_LEN instead of the
    // message's own length word.
    if (p1 != 0) {
        (void)JVQV_ReturnBuffer(VioPayload(p1), VIO_NORTH_ENC_PARAM_LEN, JVQV_BUFFER_MSG);
    }
}

// ---- requests passed back to main control ----

void VioDealStartLocalLoopMsg(u16 sub, u64 p1, u32)
{
    VIO_INFO_TRACE("vio passby start locat loop enc[%d] dec[%d]", static_cast<int>(sub), static_cast<int>(p1));
    VIO_LOG_INFO("vio passby start locat loop enc[%d] dec[%d]", static_cast<int>(sub), static_cast<int>(p1));
    // sub carries the encoder and p1 the decoder. The final 0 is unused, since this message's
    // failure text names no stream.
    SendToVctl(VIDEO_START_LOCAL_LOOP, sub, p1, "Send VIDEO_START_LOCAL_LOOP Fail!", 0);
}

void VioDealDeleteEncoderMsg(u16, u64 p1, u32)
{
    VIO_INFO_TRACE("vio passby delete encoder[%d] msg", static_cast<int>(p1));
    // p1 travels on in full; the narrowed copy only serves the failure text.
    SendToVctl(VIDEO_DEL_ENC_STM, 0, p1, "Send VIDEO_DEL_ENC_STM Fail!ulEncStmNo[", static_cast<u32>(p1));
}

// ---- the logic run ----

void VIO_m_DealLogicTimeout(u16, u64, u32)
{
    VIO_LogicCtrlSetTimeoutCount();
    VIO_LogicCtrlDealIFrameReqMsg();
    VIO_TestDotAdd(68);
    VioLogicCtrlSetLogicEnableDo();
    VIO_TestDotAdd(69);
    VIO_LogicCtrlTimerIdle();
}

void VIO_m_ExecuteLogic(u16, u64, u32)
{
    (void)VIO_LogicCtrlExecute();
}

void VIO_m_DealVlinkFreshCheck(u16 sub, u64, u32)
{
    VIO_TestDotAdd(77);
    // A repeated identifier changes nothing and does not set the count back either.
    if (sub == s_uwVlinkFreshLastId) {
        return;
    }
    // The first non-zero identifier is just remembered; there is nothing to compare it with yet.
    if (s_uwVlinkFreshLastId == 0) {
        s_uwVlinkFreshLastId = sub;
        return;
    }
    // The remembered identifier stays until the third difference. With 5 remembered, messages 6, 7
    // and 8 raise the count to 1, 2 and 3; at 8 the refresh runs, 8 is remembered and the count
    // restarts at 0.
    if (++s_udwVlinkFreshCount >= 3) {
        VIO_TestDotAdd(78);
        VioLogicCtrlFreshVideoLinke();
        s_uwVlinkFreshLastId = sub;
        s_udwVlinkFreshCount = 0;
    }
}

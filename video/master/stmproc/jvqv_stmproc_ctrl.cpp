/*
 * jvqv_stmproc_ctrl: the three tasks of stream processing. VSPC runs the
 * channel control messages through one table, VSPS packs encoded frames and
 * passes packets to VLCM, VSPR takes received packets and I-frame messages.
 * Lock order: a channel lock (send or receive) before any FEC lock.
 */
#include <cstdio>
#include <cstring>

#include "jvqv_stmproc_internal.h"
#include "jvqv_task_shell.h"

// Turns message blocks into work for three tasks. Each handler parses its block into a local
// message, stamps its own task id on it, takes a channel lock where the table row or case asks for
// one, and settles who returns the payload buffer. Control messages are matched to a row that
// names lock and handler, and a one second timer message is posted to the same task. VSPC's
// start-up builds the channel tables and locks that the other two tasks also depend on.
OsSem g_stmProcStmSem;     // receive channels
OsSem g_stmProcEncStmSem;  // send channels
OsSem g_stVidSecSem;
OsSem g_stVidSec6DecSem;
u64 m_JvqvStmprocTmrID = 0;
// Reset with a relaxed atomic store, which orders no other data: use it as a plain flag, not as a
// signal that something else is ready.
u32 g_udwSecHpMode = 0;
u16 g_udwSecCloseTime = 60;

namespace {

// 100 ticks of 10 ms make 1000 ms, the period of the one second message.
constexpr u32 kTimerTicks = 100;  // of 10 ms
constexpr u32 kThinEvery = 1000;

u32 g_vspsRtpNum = 0;     // the send task only
u32 g_vspsFailNum = 0;    // the send task only

typedef u32 (*Operation)(JVQV_STMPROC_MSG_S *msg);
enum Lock { NONE, ENC, DEC };

// One control message: its id, the lock held while op runs, the handler, and the text logged when
// op returns nonzero. RunRow passes the result and then the message id to the log, so a text may
// name the result alone, as surplus arguments are ignored.
struct CtrlRow {
    u16 id;
    Lock lock;
    Operation op;
    const char *failure;
};

// Adapts the two-argument delete to the one-argument signature of the table.
u32 DeleteEncForward(JVQV_STMPROC_MSG_S *msg)
{
    return JVQVStmProcDeleteEnc(msg, 1);
}

u32 OneSecond(JVQV_STMPROC_MSG_S *)
{
    return JVQVStmProcUpdateSecState();
}

// Readdresses a copy, so that the caller's message keeps its own ids and, if the send fails, still
// describes the payload that JVQVStmProcCtrlMsgDeal returns. No extra data is attached: the
// payload travels as the pointer in ulParam1.
u32 ForwardToCodec(JVQV_STMPROC_MSG_S *msg)
{
    JVQV_STMPROC_MSG_S out = *msg;
    out.udwSenderTaskId = TASKIDX_VSPC;
    out.udwReceiverTaskId = TASKIDX_VCODEC;
    const u32 ret = JVQVStmProcAdaptSendMsg(&out, JVQV_GetLocalCpuId(), nullptr, 0);
    if (ret != 0) {
        JVQV_ERR_TRACE("send MSG_APP_STMPROC_SET_WALLPAPER_STM fail! ulReceiverPid(%u), recvCpuID(%u)!",
                       TASKIDX_VCODEC, JVQV_GetLocalCpuId());
    }
    return ret;
}

u32 Wallpaper(JVQV_STMPROC_MSG_S *msg)
{
    // The two rows that use ForwardToCodec directly send straight away; this one insists on a
    // payload first.
    if (msg->ulParam1 == 0) {
        JVQV_ERR_TRACE("msg->ulparam1 is Null!\n");
        return JVQV_ERR;
    }
    JvqvStmprocRecordMsg(msg);
    JVQV_INFO_TRACE("Receive MSG_APP_STMPROC_SET_WALLPAPER_STM Msg");
    return ForwardToCodec(msg);
}

// Ids must be unique, since the search stops at the first match; the order of rows is otherwise
// free. An ENC or DEC handler is entered with that lock held. A handler that returns 0 must have
// settled the payload, and one that returns nonzero must have left it to JVQVStmProcCtrlMsgDeal.
const CtrlRow g_stmProcCtrlMsgTab[] = {
    {0x6000, ENC, JVQVStmProcCreateEnc, "create enc failed! udwRet = %d.\n"},
    {0x6001, DEC, JVQVStmProcCreateDec, "create dec failed! udwRet = %d.\n"},
    {0x6002, ENC, DeleteEncForward, "delete enc failed! udwRet = %d.\n"},
    {0x6003, DEC, JVQVStmProcDeleteDec, "delete dec failed! udwRet = %d.\n"},
    {0x6004, DEC, JVQVStmProcPauseDec, "pause dec failed! udwRet = %d.\n"},
    {0x6005, NONE, JVQVStmProcSetEncFrameRate, "fail to set enc frame rate! udwRet = %d, MsgID %d.\n"},
    {0x6006, NONE, JVQVStmProcSetEncBitRate, "fail to set enc bit rate! udwRet = %d.\n"},
    {0x6007, NONE, JVQVStmProcReqEncIFrame, "fail to requesting enc iframe! udwRet = %d.\n"},
    {0x6008, NONE, JVQVStmProcSetEncIFrameInterval, "fail to set enc iframe interval! udwRet = %d.\n"},
    {0x6009, DEC, JVQVStmProcFreezeDec, "fail to freeze dec! udwRet = %d.\n"},
    {0x6015, NONE, JVQVStmProcSetEncSecCap, "fail to set sec cap! udwRet = %d.\n"},
    {0x6016, DEC, JVQVStmProcSetDecSecCap, "fail to set sec cap! udwRet = %d.\n"},
    {0x6017, NONE, JVQVStmProcSetRemoteLostRate, "fail to set remote lost rate! udwRet = %d.\n"},
    {0x6018, NONE, JVQVStmProcSetLocalLostRate, "fail to set local lost rate! udwRet = %d.\n"},
    {0x6019, NONE, JVQVStmProcSetSecHpMode, "fail to set rtp header cc val! udwRet = %d.\n"},
    {0x601a, NONE, JVQVStmProcSetSecCloseTime, "fail to set SEC Close Time! udwRet = %d.\n"},
    {0x200e, NONE, JVQVStmProcReportDecFormat, "fail to process msg of reporting dec format! udwRet = %d.\n"},
    // The encoder reports read what VSPS's packer counts in the send channel.
    {0x2015, ENC, JVQVStmProcReportEncStatue, "fail to process msg of reporting enc statue msg! udwRet = %d.\n"},
    {0x2016, NONE, JVQVStmProcReportDecStatue, "fail to process msg of reporting dec statue msg! udwRet = %d.\n"},
    {0x201a, ENC, JVQVStmProcReportZirEncStatue, "fail to process msg of reporting zir enc statue msg! udwRet = %d.\n"},
    {0x600a, ENC, JVQVStmProcUpdateEnc, "update enc failed! udwRet = %d.\n"},
    {0x600b, DEC, JVQVStmProcUpdateDec, "Update dec failed! udwRet = %d.\n"},
    {0x6022, NONE, OneSecond, "fail to update sec state! udwRet = %d.\n"},
    {0x6011, NONE, JVQVStmProcSetDecNeedReport, "set dec need report flag failed! udwRet = %d.\n"},
    {0x600c, DEC, JVQVStmProcSetDecOutputMode, "fail to set dec output mode! udwRet = %d.\n"},
    {0x601b, NONE, JVQVStmProcSetFrAdaptMode, "fail to set stm fr adapt mode! udwRet = %d.\n"},
    {0x601c, NONE, JVQVStmProcSetEncStartFlag, "fail to set data aux enc start ! ret = %d.\n"},
    {0x600d, NONE, Wallpaper, "fail to Set Wallpaper, msgId %d"},
    {0x600e, NONE, ForwardToCodec, "send create wallpaper msg fail! ulReceiverPid(%u),recvCpuID(%u)!\n"},
    {0x600f, NONE, ForwardToCodec, "send delete wallpaper msg fail! ulReceiverPid(%u),recvCpuID(%u)!\n"},
    {0x6012, NONE, JVQVStmProcSetIsAuxDelay, "fail to set Is Aux Delay! ret = %d.\n"},
    {0x6013, NONE, JVQVStmProcSetDecDiscardFrameMode, "fail to set dec discard frame mode! ret = %d.\n"},
};
// Stops the build when a row is added or dropped without changing the count here as well.
static_assert(sizeof(g_stmProcCtrlMsgTab) / sizeof(g_stmProcCtrlMsgTab[0]) == 32, "32 control rows");

OsSem *LockOf(Lock lock)
{
    return lock == ENC ? &g_stmProcEncStmSem : (lock == DEC ? &g_stmProcStmSem : nullptr);
}

// Takes the row's lock, runs its handler, releases the lock and then reports, so that the report
// does not lengthen the time VSPS or VSPR waits for the channels.
u32 RunRow(const CtrlRow &row, JVQV_STMPROC_MSG_S *msg)
{
    OsSem *sem = LockOf(row.lock);
    if (row.id == 0x6000) {
        JVQV_INFO_TRACE("VSPC REcv Create Enc MSG successful");
    }
    // The two console lines stand outside the lock: a first line with no second means the delete
    // is still waiting for the lock or still in its handler.
    const bool deleteDec = row.id == MSG_APP_STMPROC_M3_DELETE_DEC;
    if (deleteDec) {
        std::printf("----------------before JVQVStmProcCtrlDeleteDec-------------------\n");
    }
    if (sem != nullptr) {
        JVQVStmProcAdaptSmP(sem, 0);
    }
    const u32 ret = row.op(msg);
    if (sem != nullptr) {
        JVQVStmProcAdaptSmV(sem);
    }
    if (deleteDec) {
        std::printf("----------------after JVQVStmProcCtrlDeleteDec ret=%u-------------------\n", ret);
    }
    if (ret != 0 && row.id == MSG_APP_STMPROC_REMOTE_LOST_RATE) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, row.failure, ret);  // a frequent message: traced only
    } else if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, row.failure, ret, msg->usMsgID);
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "receive msg 0x%x.\n", row.id);
    return ret;
}

u32 Parse(TagMsgBlock *block, JVQV_STMPROC_MSG_S *msg, u32 self)
{
    (void)JVQVStmProcAdaptParseMsg(block, msg);
    msg->udwReceiverTaskId = self;
    return JVQV_OK;
}

void ControlEnter()
{
    JVQV_LOG(JVQV_LOG_INFO, "VSPC task Enter");
}

bool ControlInit()
{
    (void)JVQVStmProcInit();
    return true;
}

}  // namespace

extern "C" {

// The tick is posted to VSPC as a message, so the per-second work runs in turn with the control
// messages instead of beside them.
u32 JVQVStmProcCtrlCreateTimer(void)
{
    JVQV_S_MESSAGE tick{};
    tick.ulSenderPid = TASKIDX_VSPC;
    tick.usMsgID = MSG_STMPROC_ONE_SECOND_TIMER;
    const u32 ret = JVQV_SetTimer(kTimerTicks, TASKIDX_VSPC, 1, &tick, &m_JvqvStmprocTmrID);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Err[%d] to create SEND_STMMSG_P10MS timer.", ret);
        JVQV_DEBUG_LOG("Err[%d] to create SEND_STMMSG_P10MS timer.", ret);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// A failed semaphore or message record is logged and the rest goes on; a failed timer is the one
// case that returns an error. Running this again wipes both channel tables with whatever they
// hold.
u32 JVQVStmProcInit(void)
{
    __atomic_store_n(&g_udwSecHpMode, 0u, __ATOMIC_RELAXED);
    // Has to precede the registration below, because it zeroes the function pointers in each
    // record.
    JVQVStmProcInitChnTables();
    JVQVStmProcRegFunx(JVQVStmProcAdaptGetBuf, JVQVStmProcAdaptRtnBuf);
    struct {
        OsSem *sem;
        const char *text;
    } sems[] = {{&g_stmProcStmSem, "Creat Sem &m_stVidRmStmSem Error!"},
                {&g_stmProcEncStmSem, "Creat Sem &g_stmProcEncStmSem Error!"},
                {&g_stVidSecSem, "Creat Sem &g_stVidSecSem Error!"},
                {&g_stVidSec6DecSem, "Creat Sem &g_stVidSec6DecSem, Error!"}};
    for (const auto &s : sems) {
        if (JVQVStmProcAdaptSmCreate(s.sem, 0, 1) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "%s", s.text);
        }
    }
    if (JvqvStmprocInitMsgRecord() != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Init msg record failed!");
    }
    if (JVQVStmProcCtrlCreateTimer() != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Init 1s timer failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Runs the matching row and, if it failed, returns the payload. Handlers therefore return or pass
// it on themselves on success and must leave it alone on failure, or it would go back twice. The
// message is recorded before it is handled, so one that hangs is in the record.
u32 JVQVStmProcCtrlMsgDeal(JVQV_STMPROC_MSG_S *msg)
{
    msg->udwReceiverTaskId = TASKIDX_VSPC;
    JvqvStmprocRecordMsg(msg);
    // Starts as an error so that an id without a row also reaches the payload return below: with
    // udwHasBuf 1 and ulParam1 set, its buffer goes back like that of a failed handler.
    u32 ret = JVQV_ERR;
    bool found = false;
    for (const CtrlRow &row : g_stmProcCtrlMsgTab) {
        if (row.id == msg->usMsgID) {
            found = true;
            ret = RunRow(row, msg);
            break;
        }
    }
    if (!found) {
        JVQV_LOG(JVQV_LOG_ERROR, "Recv Msg ERR! TaskID = %u,MsgID = %u.", msg->udwSenderTaskId, msg->usMsgID);
    }
    if (ret != 0 && msg->ulParam1 != 0 && msg->usMsgID != MSG_STMPROC_ONE_SECOND_TIMER && msg->udwHasBuf == 1) {
        JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufId);
    }
    return ret;
}

// Answers JVQV_OK even when the row's handler failed, as the failure has been logged and the
// payload settled by then. A null block alone gives an error.
u32 JVQVStmProcCtrlMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_MSG_S msg;
    (void)Parse(block, &msg, TASKIDX_VSPC);
    // The time measured includes the wait for the channel lock, so a slow report may be due to
    // another task holding it.
    const u32 begin = JVQVStmProcAdaptGetTime();
    (void)JVQVStmProcCtrlMsgDeal(&msg);
    JvqvReportSlowDeal("", msg.usMsgID, JVQVStmProcAdaptGetTime() - begin, JVQV_DEALMSG_MAXTIME);
    return JVQV_OK;
}

// Settles the payload differently for each id: an encoded frame goes back here whatever the
// result, a packet goes back when it could not be passed on, and the buffer of an unknown id goes
// back if udwHasBuf is 1.
u32 JVQVStmProcStmSendMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_MSG_S msg;
    (void)Parse(block, &msg, TASKIDX_VSPS);
    if (msg.ulParam1 == 0) {
        JVQV_ERR_TRACE("msg.ulParam1 == NULL! TaskID = %d, MsgID = %d.\n", msg.udwSenderTaskId, msg.usMsgID);
        return JVQV_ERR;
    }
    bool known = true;
    u32 ret = JVQV_OK;
    if (msg.usMsgID == JVQV_STMPROC_MSG_ENC_RAW) {
        msg.udwBufId = JVQV_STMPROC_BUF_ENC_FRAME;
        msg.udwHasBuf = 1;
        // VSPC creates and deletes send channels under this lock, so the channel cannot vanish
        // while the frame is packed.
        JVQVStmProcAdaptSmP(&g_stmProcEncStmSem, 0);
        ret = JVQVStmProcReceiveEncRawStm(&msg);
        JVQVStmProcAdaptSmV(&g_stmProcEncStmSem);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to process enc raw stm! udwRet = %d.\n", ret);
        }
        // Done outside the lock and on success too, so JVQVStmProcReceiveEncRawStm must neither
        // return nor keep the frame.
        JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg.ulParam1), msg.ulParam2, JVQV_STMPROC_BUF_ENC_FRAME);
    } else if (msg.usMsgID == JVQV_STMPROC_MSG_SEND_RTP) {
        msg.udwBufId = JVQV_STMPROC_BUF_SEND_RTP;
        msg.udwHasBuf = 1;
        ret = JVQVStmProcChnSendMsgToAPP(&msg, 1, nullptr, 0);
        if (ret == 0) {
            // After a successful send the packet belongs to the receiver and must not be returned
            // here.
            g_vspsRtpNum++;
        } else {
            JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg.ulParam1), msg.ulParam2, JVQV_STMPROC_BUF_SEND_RTP);
            JVQV_ERR_TRACE("Recv M3 RTP! but fail to send stm to app udwRtpNum %d!\n", g_vspsRtpNum);
        }
    } else {
        known = false;
        // Nobody else holds the payload of an id this task does not know.
        if (msg.udwHasBuf == 1) {
            JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg.ulParam1), msg.ulParam2, msg.udwBufId);
        }
    }
    if (!known || ret != 0) {
        // Counts up to 1000 and then starts over: at 999 the test 999 > 999 fails, at 1000 it
        // holds, one trace is written and the counter drops to 0. Known and unknown ids share the
        // counter, so the trace names just the message that came 1000th.
        if (++g_vspsFailNum > kThinEvery - 1) {
            if (known) {
                JVQV_ERR_TRACE("Process failed! MsgID = %u.", msg.usMsgID);
            } else {
                JVQV_ERR_TRACE("Recv msg ERR! TaskID = %u,MsgID = %u.", msg.udwSenderTaskId, msg.usMsgID);
            }
            g_vspsFailNum -= kThinEvery;
        }
    }
    return JVQV_OK;
}

// Each known case takes the receive lock around the one call that does the work, because VSPC
// creates and deletes receive channels under it. The handler answers JVQV_OK even when that call
// failed; a null block alone gives an error.
u32 JVQVStmProcStmRecvMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_MSG_S msg;
    (void)Parse(block, &msg, TASKIDX_VSPR);
    u32 ret = JVQV_OK;
    switch (msg.usMsgID) {
    case JVQV_STMPROC_MSG_RECV_RTP:
        msg.udwBufId = JVQV_STMPROC_BUF_RECV_RTP;
        msg.udwHasBuf = 1;
        if (msg.ulParam1 == 0) {
            JVQV_ERR_TRACE("fail to process dec stm! pstMsg->ulParam1 is null.\n");
            ret = JVQV_ERR;
            break;
        }
        JVQVStmProcAdaptSmP(&g_stmProcStmSem, 0);
        // No buffer return follows, on failure either, so the packet is the callee's to settle.
        ret = JVQVStmProcReceiveDecStm(&msg);
        JVQVStmProcAdaptSmV(&g_stmProcStmSem);
        if (ret != 0) {
            JVQV_ERR_TRACE("fail to process dec stm! udwRet = %d.\n", ret);
        }
        break;
    case VID_SUB_DEC_REQ_IFRAME:
        // Under the receive channels' lock, as the packet path: the control task may be releasing the channel.
        JVQVStmProcAdaptSmP(&g_stmProcStmSem, 0);
        ret = JVQVStmProcTransReqIFrame(&msg);
        JVQVStmProcAdaptSmV(&g_stmProcStmSem);
        JVQV_LOG(ret != 0 ? JVQV_LOG_ERROR : JVQV_LOG_INFO,
                 ret != 0 ? "stmproc_ctrl REQUEST_I_FRAME fail" : "stmproc_ctrl REQUEST_I_FRAME success");
        break;
    // Here ulParam1 and ulParam2 are plain values, not a buffer and its size, so nothing is
    // returned; ulParam1 is cut to 32 bits.
    case MSG_STMPROC_RECV_WINDOW_DUE:
        JVQVStmProcAdaptSmP(&g_stmProcStmSem, 0);
        ret = JVQVStmProcReceiveWindowDue(static_cast<u32>(msg.ulParam1), msg.ulParam2);
        JVQVStmProcAdaptSmV(&g_stmProcStmSem);
        break;
    case JVQV_STMPROC_MSG_DEC_RECV_IFRAME:
        JVQVStmProcAdaptSmP(&g_stmProcStmSem, 0);
        ret = JVQVStmProcTransDecReportRecvIFrame(&msg);
        JVQVStmProcAdaptSmV(&g_stmProcStmSem);
        if (ret != 0) {
            JVQV_ERR_TRACE("fail to trans msg of receive I Frame! udwRet = %d.\n", ret);
        }
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "receive msg of report dec receive I Frame.\n");
        break;
    default:
        JVQV_ERR_TRACE("Recv Msg ERR! TaskID = %d, MsgID = %d.\n", TASKIDX_VSPR, msg.usMsgID);
        // Nobody else holds the payload of an id this task does not know.
        if (msg.udwHasBuf == 1 && msg.ulParam1 != 0) {
            JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg.ulParam1), msg.ulParam2, msg.udwBufId);
        }
        return JVQV_OK;
    }
    if (ret != 0) {
        JVQV_ERR_TRACE("Process failed! MsgID = %u.", msg.usMsgID);
    }
    return JVQV_OK;
}

// This row alone has enter and init steps; its init builds the tables and locks for all three
// tasks.
void *JVQVStmProcCtrlTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VSPC", .thread = "VSPC_TASK", .beginLabel = "VSPC_Beg",
                                      .endLabel = "VSPC_End", .startText = "###############VSPC task Enter",
                                      .enter = ControlEnter, .waitForMain = true, .init = ControlInit,
                                      .loopFailText = "init VSPC", .loopFailLevel = JVQV_TRACE_ERROR,
                                      .endText = "VSPC Task exit" };
    return JvqvRunTask(kRow);
}

// No init in this row: the receive lock used by VSPR's handler exists once VSPC's ControlInit has
// run.
void *JVQVStmProcStmRecvTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VSPR", .thread = "VSPR_TASK", .beginLabel = "VSPR_Beg",
                                      .endLabel = "VSPR_End", .startText = "#####JVQV_VSPRTask enter========",
                                      .waitForMain = true, .loopFailText = "init VSPR",
                                      .loopFailLevel = JVQV_TRACE_ERROR, .endText = "VSPR Task exit" };
    return JvqvRunTask(kRow);
}

void *JVQVStmProcStmSendTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VSPS", .thread = "VSPS_TASK", .beginLabel = "VSPS_Beg",
                                      .endLabel = "VSPS_End", .startText = "#####JVQV_VSPSTask enter========",
                                      .waitForMain = true, .loopFailText = "init VSPS",
                                      .loopFailLevel = JVQV_TRACE_ERROR, .endText = "VSPS Task exit" };
    return JvqvRunTask(kRow);
}

}  // extern "C"

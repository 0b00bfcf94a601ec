/*
 * The localisation task's entry, message handler and control messages
 * (auds_sd_locn.h).
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "aud_absent_algo.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_sd_locn.h"
#include "os_msg.h"
#include "os_thread.h"

// A macro rather than a function, so that __FILE__ and __LINE__ expand at the place that traces.
#define SL_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kTaskId = AUD_TASK_AUDSL;

AudSdLocnProInfo &Sl()
{
    return g_stSdLocnProInfo;
}

// Relaxed atomic read: the word comes back whole even if another thread writes it meanwhile, but
// it gives no ordering against other fields. Code that needs two fields to agree can't rely on it.
template <typename T>
T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

// Counterpart of Load. The value is cast to the word's own type first, so a wider argument is
// narrowed here without notice; callers check the range beforehand where it matters.
template <typename T, typename V>
void Store(T &word, V value)
{
    __atomic_store_n(&word, static_cast<T>(value), __ATOMIC_RELAXED);
}

// Declared apart from its body so that the printf attribute can be attached; the compiler then
// checks each call's arguments against its format.
void Info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Info(const char *format, ...)
{
    // Longer text is cut to 255 characters plus the terminator by vsnprintf.
    char text[256];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // The finished text goes through "%s" so that a percent sign in it isn't read as a format
    // again. File and line logged are those of this helper, not of the caller.
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "%s", text);
}

// Pushes the parameter table to the kernel; true on success.
bool PushParams()
{
    AudSdLocnProInfo &sl = Sl();
    // The inited test comes first, so the kernel channel isn't used before initialisation. A
    // caller sees "not initialised" and "kernel refused" as the same false, and rolls its change
    // back in both cases.
    return Load(sl.inited) != 0 && ZORIZA_Sd_Locn_SetParams(sl.kernelChan, &sl.params) == 0;
}

u32 AudSdlocnProTerminalType(AudioMsg *msg)
{
    const u64 type = msg->sdwParam1;
    // Checked at 64 bits, before the cast to u32, so high bits can't be dropped to make a bad
    // value look valid.
    if (type > AUD_SDLOCN_TERMINAL_MAX) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Terminal Type <%#x>", __func__, static_cast<u32>(type));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    Sl().terminalType = static_cast<u32>(type);
    // The type is stored before this, so AudSdLocnInit runs with the new value already in place. A
    // failed init is traced only; the message still returns 0.
    if (AudmGetSdlocnEnable() != 0) {
        const u32 ret = AudSdLocnInit();
        if (ret != 0) {
            SL_TRACE(AUD_TRACE_ERROR, "[%s]Aud SdLocn Init Failed! <%#x>", __func__, ret);
        }
    }
    Info("Set enTerminalID[0x%x]", static_cast<u32>(type));
    return 0;
}

// Acknowledges the quit to the control task first, then clears the loop flag and ends the message
// loop. A failed acknowledgement is traced but doesn't hold up the exit. Once the loop returns,
// AudSdlocnTaskEntry carries on with the deinitialisation.
u32 AudSdlocnProQuitMsg(AudioMsg *msg)
{
    (void)msg;
    SL_TRACE(AUD_TRACE_INFO, "[%s]Sdlocn Task Rcv Quit Msg!", __func__);
    AudioMsg ack = {};
    ack.msgId = MSG_QUIT_ACK;
    ack.sdwParam1 = kTaskId;
    if (AudsTransferMsg(kTaskId, AUD_TASK_AUDCTRL, &ack, 0) != 0) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Sdlocn Snd Quit Ack To S_CTRL Failed.", __func__);
    }
    AudsSetTaskLoopRun(kTaskId, 0);
    Info("Sdlocn TASK QUIT");
    (void)AudQuitTaskMsgLoop(kTaskId);
    return 0;
}

u32 AudSdlocnRestMaecProc(AudioMsg *msg)
{
    (void)msg;
    AudSdLocnProInfo &sl = Sl();
    sl.aecBlocks = 0;
    return 0;
}

// Payload layout: the micCheck array first, then a u32 count directly behind it. Both are edited
// in place in the shared table and then pushed as a whole.
u32 AudSdlocnProMicCheckMsg(AudioMsg *msg)
{
    const auto *d = static_cast<const u8 *>(AudioMsgGetData(msg, 28));
    if (d == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]set sdlocn params fail.", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudSdLocnProInfo &sl = Sl();
    // Full copy of the table, so that a failed push can restore it and the local values don't
    // drift from what the kernel last accepted.
    const SdLocnParams old = sl.params;
    memcpy(sl.params.micCheck, d, sizeof(sl.params.micCheck));
    memcpy(&sl.params.micCheckCount, d + sizeof(sl.params.micCheck), sizeof(u32));
    if (!PushParams()) {
        sl.params = old;
        SL_TRACE(AUD_TRACE_ERROR, "[%s]set sdlocn params fail.", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    Info("set sdlocn params success");
    return 0;
}

u32 AudSdlocnSetPhaseMsg(AudioMsg *msg)
{
    const auto *d = static_cast<const float *>(AudioMsgGetData(msg, 8));
    AudSdLocnProInfo &sl = Sl();
    const SdLocnParams old = sl.params;
    if (d != nullptr) {
        memcpy(sl.params.phase, d, sizeof(sl.params.phase));
    }
    // A missing payload and a failed push share one exit. With no payload nothing was changed, so
    // restoring the copy has no effect, and the short-circuit skips the push.
    if (d == nullptr || !PushParams()) {
        sl.params = old;
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Set Phase Check Param Failed.", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    Info("Set Phase Check Param Success");
    return 0;
}

u32 AudSdlocnProAngleRangeMsg(AudioMsg *msg)
{
    const u64 lo = msg->sdwParam1;
    const u64 hi = msg->sdwParam2;
    // Both ends must lie in 0 to 180 and the range can't be empty: 0/180 passes, 90/90 and 120/60
    // are refused. The values are unsigned, so a negative number sent by mistake appears as a huge
    // one and fails the upper limit.
    if (lo > 180 || hi > 180 || lo >= hi) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]invalid angle range Min[%llu]/Max[%llu]", __func__,
                 static_cast<unsigned long long>(lo), static_cast<unsigned long long>(hi));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudSdLocnProInfo &sl = Sl();
    const SdLocnParams old = sl.params;
    sl.params.angleMin = static_cast<i32>(lo);
    sl.params.angleMax = static_cast<i32>(hi);
    if (!PushParams()) {
        sl.params = old;
        return AUD_ENG_ERR_STEP_3;
    }
    Info("set Lev Min[%d]/Max[%d] Value success", static_cast<int>(lo), static_cast<int>(hi));
    return 0;
}

// Only raises a request flag; no check runs in this handler. The board check handler clears the
// same flag.
u32 AudSdlocnProConsyMsg(AudioMsg *msg)
{
    (void)msg;
    Store(Sl().startCheck, 1);
    Info("Start Mic Consistency, iStartCheck[0x%x].", Load(Sl().startCheck));
    return 0;
}

u32 AudSdlocnProPhaseCheckMsg(AudioMsg *msg)
{
    (void)msg;
    Store(Sl().phaseTestStart, 1);
    Info("Start Phase Check, iPhaseTestStart[0x%x].", Load(Sl().phaseTestStart));
    return 0;
}

u32 AudSdlocnProLSpkCheckMsg(AudioMsg *msg)
{
    (void)msg;
    g_stBarSpkCheck.leftStart = 1;
    Info("Start Bar Left Spk Check Success.");
    return 0;
}

u32 AudSdlocnProRSpkCheckMsg(AudioMsg *msg)
{
    (void)msg;
    g_stBarSpkCheck.rightStart = 1;
    Info("Start Bar Right Spk Check Success.");
    return 0;
}

// Accepted with no action. Its table row keeps the message from being traced as unsupported.
u32 AudSdlocnProSpkPositiveMsg(AudioMsg *msg)
{
    (void)msg;
    return 0;
}

u32 AudSdlocnProBackTalkMsg(AudioMsg *msg)
{
    Store(Sl().backTalkMode, static_cast<u32>(msg->sdwParam1));
    Info("Switch Talk Mode[%d]", static_cast<int>(Load(Sl().backTalkMode)));
    return 0;
}

u32 AudSdlocnProSwitchTrackMsg(AudioMsg *msg)
{
    Store(Sl().trackSwitch, static_cast<u32>(msg->sdwParam1));
    Info("Switch[%d] Track Success.", static_cast<int>(Load(Sl().trackSwitch)));
    return 0;
}

// Keeps the values in two places, the speaker check state and the parameter table. There is no
// PushParams call here, so this handler itself sends nothing to the kernel.
u32 AudSdlocnSetSpkParamMsg(AudioMsg *msg)
{
    const auto *d = static_cast<const float *>(AudioMsgGetData(msg, 12));
    if (d == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "spkParam");
        return AUD_ENG_ERR_NULL_PTR;
    }
    memcpy(g_stBarSpkCheck.param, d, sizeof(g_stBarSpkCheck.param));
    memcpy(Sl().params.spk, d, sizeof(Sl().params.spk));
    Info("Set Spk Check Param Success");
    return 0;
}

u32 AudSdlocnProBoardMicCheckMsg(AudioMsg *msg)
{
    (void)msg;
    AudSdLocnProInfo &sl = Sl();
    // The old fault result and any consistency request are cleared before the board check flag is
    // raised, so the new check doesn't start from leftover state.
    sl.micFault = 0;
    Store(sl.startCheck, 0);
    Store(sl.startCheckMicBoard, 1);
    Info("Start Mic Board Check, lStartCheckMicBoard[0x%x].", Load(sl.startCheckMicBoard));
    return 0;
}

// Both bounds are included. NaN fails both comparisons and so counts as out of range.
bool InRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

// Declared early because the control table below names it, while its body follows the table.
u32 AudSdlocnSetConfigParaMsg(AudioMsg *msg);

u32 AudSdlocnProMaLinkStatusMsg(AudioMsg *msg)
{
    const auto *d = static_cast<const u16 *>(AudioMsgGetData(msg, 8));
    if (d == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "linkStatus");
        return AUD_ENG_ERR_NULL_PTR;
    }
    Store(Sl().maLinked, d[0] != 0 ? 1u : 0u);
    return 0;
}

u32 AudSdlocnProMicInputSwitchMsg(AudioMsg *msg)
{
    const u64 input = msg->sdwParam1;
    // The input is used as an index into micInput, so it must be checked before the store. Any
    // nonzero second parameter is stored as 1.
    if (input >= AUD_SDLOCN_MIC_INPUTS) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]invalid mic input[%llu]", __func__, static_cast<unsigned long long>(input));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudSdLocnProInfo &sl = Sl();
    Store(sl.micInput[input], msg->sdwParam2 != 0 ? 1u : 0u);
    SL_TRACE(AUD_TRACE_INFO, "[%s]AudSdlocnProMicInputSwitchMsg LOCAL mic [%d] m1:[%d] m2:[%d] m3:[%d] m4:[%d]",
             __func__, static_cast<int>(input), static_cast<int>(Load(sl.micInput[0])),
             static_cast<int>(Load(sl.micInput[1])), static_cast<int>(Load(sl.micInput[2])),
             static_cast<int>(Load(sl.micInput[3])));
    return 0;
}

u32 AudSdlocnProSdLocnSwitchMsg(AudioMsg *msg)
{
    const u64 on = msg->sdwParam1;
    if (on > 1) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]invalid switch[%llu]", __func__, static_cast<unsigned long long>(on));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudSdLocnProInfo &sl = Sl();
    // Skips the work only if both switches already hold the value. With sdLocnSwitch at 1 and
    // maecSwitch at 0, a request for 1 still writes both and brings them back into step.
    if (Load(sl.sdLocnSwitch) == on && Load(sl.maecSwitch) == on) {
        return 0;
    }
    Store(sl.sdLocnSwitch, static_cast<u32>(on));
    Store(sl.maecSwitch, static_cast<u32>(on));
    Info("AudSdlocnProSdLocnSwitchMsg success: bSdLocnSwitch [%d] bMaecSwitch [%d]",
         static_cast<int>(Load(sl.sdLocnSwitch)), static_cast<int>(Load(sl.maecSwitch)));
    return 0;
}

// One control message: the id to match and the handler that serves it.
struct CtrlRow {
    u16 msgId;
    u32 (*handler)(AudioMsg *msg);
};

// Searched from the top and the first match wins, so an id listed twice would never reach its
// second row. A new row also needs AUD_SDLOCN_CTRL_ROWS raised, or the assertion below stops the
// build.
const CtrlRow g_sdlocnCtrlMsgProc[] = {
    {MSG_TERMINAL_TYPE, AudSdlocnProTerminalType},
    {MSG_QUIT, AudSdlocnProQuitMsg},
    {MSG_RESET_MAEC_BUF, AudSdlocnRestMaecProc},
    {MSG_SET_MIC_CHECK, AudSdlocnProMicCheckMsg},
    {MSG_SET_PHASE_PARAM, AudSdlocnSetPhaseMsg},
    {MSG_SET_ANGLE_RANGE, AudSdlocnProAngleRangeMsg},
    {MSG_START_CONSISTENCY, AudSdlocnProConsyMsg},
    {MSG_START_PHASE_CHECK, AudSdlocnProPhaseCheckMsg},
    {MSG_START_L_SPK_CHECK, AudSdlocnProLSpkCheckMsg},
    {MSG_START_R_SPK_CHECK, AudSdlocnProRSpkCheckMsg},
    {MSG_SPK_POSITIVE, AudSdlocnProSpkPositiveMsg},
    {MSG_SWITCH_BACK_TALK, AudSdlocnProBackTalkMsg},
    {MSG_SWITCH_TRACK, AudSdlocnProSwitchTrackMsg},
    {MSG_SET_SPK_PARAM, AudSdlocnSetSpkParamMsg},
    {MSG_CHECK_BOARD_MIC, AudSdlocnProBoardMicCheckMsg},
    {MSG_CONFIG_PARAM, AudSdlocnSetConfigParaMsg},
    {MSG_MA_LINK_STATUS, AudSdlocnProMaLinkStatusMsg},
    {MSG_INPUT_SWITCH, AudSdlocnProMicInputSwitchMsg},
    {MSG_SWITCH_SDLOCN, AudSdlocnProSdLocnSwitchMsg},
};
static_assert(sizeof(g_sdlocnCtrlMsgProc) / sizeof(g_sdlocnCtrlMsgProc[0]) == AUD_SDLOCN_CTRL_ROWS,
              "the control table has 19 rows");

// The configuration block: six words, validated, over the default table.
u32 AudSdlocnSetConfigParaMsg(AudioMsg *msg)
{
    const auto *d = static_cast<const u8 *>(AudioMsgGetData(msg, 24));
    if (d == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "configParam");
        return AUD_ENG_ERR_NULL_PTR;
    }
    float ratio = 0.0f, limit = 0.0f, delta = 0.0f, reserved = 0.0f, ratio2 = 0.0f;
    u32 frames = 0;
    // The words are copied out with memcpy because the payload is a byte pointer with no promise
    // of float alignment.
    memcpy(&ratio, d, 4);
    memcpy(&frames, d + 4, 4);
    memcpy(&limit, d + 8, 4);
    memcpy(&delta, d + 12, 4);
    memcpy(&reserved, d + 16, 4);
    memcpy(&ratio2, d + 20, 4);
    // Frames must be 5 to 30, so 4 is refused and 5 accepted. The limits are written as !(x <=
    // max) instead of x > max because NaN makes every comparison false; this form refuses it.
    if (!InRange(ratio, 0.001f, 1.001f) || frames < 5 || frames > 30 || !(limit <= 30.0f) || !(delta <= 5.0f) ||
        !InRange(ratio2, 0.001f, 1.001f)) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]invalid config param", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    SdLocnParams *table = AudSdlocnDefaultParams();
    // One copy fills six consecutive 4-byte fields starting at cfgRatio, so their order in
    // SdLocnParams must match the payload. It runs only after all checks, so a refused block
    // leaves the table untouched.
    memcpy(&table->cfgRatio, d, 24);
    return 0;
}

}  // namespace

extern "C" {

// Returns the handler's own result, or AUD_ENG_ERR_STEP_2 if no row has the id.
u32 AudSdlocnProCtrlMsg(AudioMsg *msg)
{
    for (const CtrlRow &row : g_sdlocnCtrlMsgProc) {
        if (row.msgId == msg->msgId) {
            return row.handler(msg);
        }
    }
    SL_TRACE(AUD_TRACE_ERROR, "[%s]UnSupport Msg, Sdlocn Pro Failed! MsgID[0x%x]", __func__,
             static_cast<u32>(msg->msgId));
    return AUD_ENG_ERR_STEP_2;
}

// Entry for every queued block: it is parsed into a local message, recorded, then routed by the
// task id it carries. Only a null block or a parse failure gives a nonzero return; control handler
// errors are dropped here, having no effect on the result.
u32 AudSdlocnMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        SL_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != 0) {
        return ret;
    }
    AudsRecMsg(kTaskId, &msg);
    switch (msg.taskId) {
        case AUD_TASK_AUDCTRL:
        case AUD_TASK_MSC:
            (void)AudSdlocnProCtrlMsg(&msg);
            return 0;
        case AUD_TASK_AUDTIMER:
            // The timer message drives the data processing, so it runs on the same path as the
            // control messages, one message at a time.
            if (msg.msgId == MSG_SDLOCN_WRITE) {
                AudSdlocnProData();
                return 0;
            }
            break;
        case AUD_TASK_AUDMONIT:
            if (msg.msgId == MSG_BSP_TEMP) {
                AudSdLocnProInfo &sl = Sl();
                // Goes through i64 so that a temperature below zero keeps its sign:
                // 0xFFFFFFFFFFFFFFFB is stored as -5.
                Store(sl.temperature, static_cast<i32>(static_cast<i64>(msg.sdwParam1)));
                // A separate load and store, not one atomic increment, so the count is exact only
                // while a single thread writes it.
                Store(sl.tempMsgCnt, Load(sl.tempMsgCnt) + 1);
                return 0;
            }
            break;
        default:
            break;
    }
    SL_TRACE(AUD_TRACE_ERROR, "[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId,
             static_cast<u32>(msg.msgId));
    return 0;
}

// Thread body: waits for the control task, initialises, serves messages until the loop ends, then
// deinitialises. Both exits go through AudSdLocnDeInit, so that function must cope with an init
// that failed.
void *AudSdlocnTaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(kTaskId);
    AudWaitForCtrlTskInitOk(name);
    const u32 ret = AudSdlocnTaskInit();
    if (ret != 0) {
        // traced until the engine ends, which then joins the task
        do {
            SL_TRACE(AUD_TRACE_ERROR, "[%s]Aud SDLOCN Init Failed! ret[%x]", __func__, ret);
        } while (AudsCtrlWaitEnding(AUDS_HALT_TRACE_MS) == 0);
        AudSdLocnDeInit();
        return nullptr;
    }
    (void)OsPthreadSetName(name);
    SL_TRACE(AUD_TRACE_INFO, "[%s]AudMaecTaskEntry Start OK!", __func__);
    (void)AudTaskSetSchedMask(kTaskId);
    // Reported only after AudSdlocnTaskInit has succeeded; the failure path above never sets it.
    AudsSetTaskInitOk(kTaskId, 1);
    AudsSetTaskLoopRun(kTaskId, 1);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "SDLOCN ENTER MSG HANDEL LOOP.");
    (void)OsMsgTaskRoutineByName(name);
    // The quit handler already clears this flag; clearing it again covers a loop that returned for
    // some other reason.
    AudsSetTaskLoopRun(kTaskId, 0);
    AudSdLocnDeInit();
    return nullptr;
}

}  // extern "C"

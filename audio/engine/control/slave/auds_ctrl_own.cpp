/*
 * The messages the slave control task handles itself: the cpu-wide
 * settings (terminal type, drive mode, sample rate and frame length, sleep),
 * the cpu configuration from the master, the quit of all tasks, the node
 * queue resets, the stream port routing and the cloud-conference auxiliary
 * sharing.
 */
#include <cstring>
#include <initializer_list>

#include "aud_common.h"
#include "aud_dev_table.h"
#include "aud_log.h"
#include "auds_aitask_state.h"
#include "auds_android_port.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "auds_ctrl_internal.h"
#include "auds_queue.h"
#include "os_thread.h"

#define SLAVE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

namespace {

const u32 kAI = AUD_TASK_AUDAI;
const u32 kAO = AUD_TASK_AUDAO;
const u32 kAM = AUD_TASK_AUDAM;
const u32 kDEC = AUD_TASK_AUDDEC;

/* Ports of a stream connect: kind in the top byte, number in the low 16 bits. */
constexpr u32 kPortKindDevice = 0xAAu;
constexpr u32 kPortKindStream = 0xBBu;
constexpr u32 kPortLoopMax = 30u; /* numbers 1 to 29 loop */

// Example: 0xAA000005 gives kind 0xAA, and PortNumber gives 5. Bits 16 to 23 enter neither result.
// The plain values 0 and 1 have kind 0 and are treated separately by the callers.
u32 PortKind(u32 port)
{
    return port >> 24;
}

u32 PortNumber(u32 port)
{
    return port & 0xFFFFu;
}

/* Auxiliary sharing (cloud conference); AUDCTRL thread only. */
constexpr u32 kAuxPortNone = 8u;
constexpr u32 kInputDevNone = 16u;
constexpr u32 kOutputDevAndroid = 7u;
constexpr u32 kOutputDevNone = 13u;
constexpr u32 kAndroidPortNone = 61u;
// Indexed by the auxiliary port, 0 to 7, so the index must be below kAuxPortNone. Port 0 maps to
// 16, which equals kInputDevNone: after a connect of port 0 a disconnect finds no last input
// device and returns early.
const u32 kAuxInputDev[kAuxPortNone] = {16, 12, 1, 3, 6, 10, 0, 1};
// The port of the latest connect. A disconnect carries no port of its own, so
// AudCtrlUpdateAuxSharing takes it from here.
u32 g_auxPort = kAuxPortNone;
u32 g_lastInputDev = kInputDevNone;
// Kept apart from g_auxPort so that AudCtrlProTriggerAux can repeat the update with the port last
// requested, even if that update failed.
u32 g_upstreamPort = kAuxPortNone;

constexpr u32 kSleepWaitMs = 100u;
constexpr u32 kUacGainSteps = 25u;
// The step that means no change. Steps 0 to 24 therefore cover gains from -12 to +12.
constexpr u32 kUacGainZero = 12u;
constexpr u32 kAiInputNum = 97u;

// The list's storage lasts until the call statement ends, which is enough because
// AudCtrlForwardEach reads it before returning and keeps no pointer to it.
void Forward(std::initializer_list<u32> dsts, AudioMsg *msg, u32 onCodecCpu = 0)
{
    AudCtrlForwardEach(dsts.begin(), static_cast<u32>(dsts.size()), msg, AUDS_DATA_NONE, onCodecCpu);
}

// The output rule of a stream connect.
void ForwardByOutput(u32 out, AudioMsg *msg)
{
    // Ports 0, 1 and the stream kind reach AO only with number 0 or from 30 upwards. So 0 and
    // 0xBB00001E (number 30) are forwarded, while 1 and 0xBB000005 send nothing. Any other kind
    // falls through to AO below.
    if (out == 0 || out == 1 || PortKind(out) == kPortKindStream) {
        const u32 number = PortNumber(out);
        if (number == 0 || number >= kPortLoopMax) {
            Forward({kAO}, msg);
        }
        return;
    }
    Forward({kAO}, msg);
}

// Replaces the original message by MSG_STREAM_LOOP, with sub message 1 for connect and 0 for
// disconnect, and tells both ends of the loop. DEC is told even if the send to AM failed; failures
// are only logged.
void SendStreamLoop(u32 in, u32 out, const AudioMsg *msg)
{
    const u32 connect = msg->msgId == MSG_DEV_STREAM_CONNECT ? 1u : 0u;
    AudioMsg loop = {};
    loop.msgId = MSG_STREAM_LOOP;
    loop.uwSubMsgID = static_cast<u16>(connect);
    loop.sdwParam1 = in;
    loop.sdwParam2 = out;
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "recv stream port connect[%u] msg[%u], inPortId[0x%x], outPortId[0x%x]",
                 connect, msg->msgId, in, out);
    u32 ret = AudCtrlForward(kAM, &loop, AUDS_DATA_NONE, 0);
    if (ret != AUD_ENG_OK) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "send connect[%u] loop stream source[port:0x%x] failed, ret:0x%x",
                 connect, in, ret);
    }
    ret = AudCtrlForward(kDEC, &loop, AUDS_DATA_NONE, 0);
    if (ret != AUD_ENG_OK) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "send connect[%u] loop stream dest[port:0x%x] failed, ret:0x%x",
                 connect, out, ret);
    }
}

}  // namespace

extern "C" {

u32 AudCtrlProTerminalType(AudioMsg *msg)
{
    // Compared in 64 bits before the cast, so an oversized value cannot wrap into the valid range.
    // A refused type changes nothing and is not forwarded.
    if (msg->sdwParam1 > AUDS_TERMINAL_TYPE_MAX) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Terminal Type <%#x>", __func__, static_cast<u32>(msg->sdwParam1));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudsCtrlStore(&g_stCtrlTaskInfo.terminalType, static_cast<u32>(msg->sdwParam1));
    Forward({AUD_TASK_AUDMAEC, kAI, kAM, kAO, AUD_TASK_AUDSL, AUD_TASK_AUDMONIT}, msg);
    // Setting the type also returns the rate and frame length to the defaults, so a different rate
    // has to be requested after the terminal type, not before it.
    return AudsCtrlSetSampleRateAndFrameLen(AUDS_DEFAULT_RATE_INDEX, AUDS_DEFAULT_FRAME_INDEX);
}

u32 AudCtrlProDriveMode(AudioMsg *msg)
{
    if (AudsCtrlLoad(&g_stCtrlTaskInfo.terminalType) != AUDS_TERMINAL_TYPE_NONE) {
        return 0;  // fixed once the terminal type is known
    }
    const u32 mode = static_cast<u32>(msg->sdwParam1);
    // Stored as received; the trace names 0 as PACKAGE_DRIVE and any other value as
    // DISTRIBUTION_DRIVE.
    AudsCtrlStore(&g_stCtrlTaskInfo.driveMode, mode);
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]drive mode %s", __func__,
                mode == AUDS_DRIVE_PACKAGE ? "PACKAGE_DRIVE" : "DISTRIBUTION_DRIVE");
    return 0;
}

u32 AudCtrlProSampleRate(AudioMsg *msg)
{
    const u64 rate = msg->sdwParam1;
    const u64 frame = msg->sdwParam2;
    // Accepts rate index 1 or 5 and frame index 0 to 2. The test uses the full 64 bits, so
    // 0x100000005 is refused instead of passing as 5.
    if ((rate != 1 && rate != AUDS_DEFAULT_RATE_INDEX) || frame >= AUDS_FRAME_LEN_NUM) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudsCtrlTaskInfo *info = &g_stCtrlTaskInfo;
    AudsCtrlStore(&info->sampleRateIndex, static_cast<u32>(rate));
    AudsCtrlStore(&info->frameLenIndex, static_cast<u32>(frame));
    // Derived from the two indexes, so it must be stored again whenever one of them changes. The
    // default pair, 48 kHz and 8 ms, corresponds to 48 * 8 = 384 samples. The workers are told
    // once all three words are in place.
    AudsCtrlStore(&info->samplesPerFrame, AudsCalSampleNum(static_cast<u32>(rate), static_cast<u32>(frame)));
    Forward({kAM, kAI, AUD_TASK_AUDMAEC, kAO, kDEC}, msg);
    return 0;
}

u32 AudCtrlProCpuConfig(AudioMsg *msg)
{
    const void *data = AudioMsgGetData(msg, sizeof(AudmCpuResRecord));
    if (data == nullptr) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "cpuInfoPtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudmCpuResRecord record;
    // Works on a copy, so isMaster can be set without altering the message's data, and the data
    // needs no particular alignment.
    memcpy(&record, data, sizeof(record));
    const u32 localCpu = AudsGetLocalCpuID();
    // A record meant for another cpu is refused before anything is sent, and the master gets no
    // MSG_SLAVE_CFG_OK for it.
    if (record.cpuId != localCpu) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]CPUID[0x%x] not match, localCpuId[%#x]", __func__, record.cpuId, localCpu);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Worked out here by comparing the cpu ids, overwriting whatever the sender put into the
    // record.
    record.isMaster = AudsGetMasterCpuID() == localCpu ? 1u : 0u;
    AudioMsg info = {};
    info.msgId = MSG_SLAVE_CPU_INFO;
    info.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(&record));
    info.sdwParam2 = sizeof(record);
    if (AudsTransferMsg(AUD_TASK_AUDCTRL, kAI, &info, 1) != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Send AUD_E_MSG_SLAVE_CPU_INFO Msg To AI Failed", __func__);
    }
    // Address and size are set again because the first send had a writable pointer to info and may
    // have changed them.
    info.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(&record));
    info.sdwParam2 = sizeof(record);
    if (AudsTransferMsg(AUD_TASK_AUDCTRL, kAO, &info, 1) != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Send AUD_E_MSG_SLAVE_CPU_INFO Msg To AO Failed", __func__);
    }
    // This repeats until the send succeeds or the engine ends, so the AUDCTRL thread handles no
    // other message meanwhile.
    AudCtrlReportToMaster(MSG_SLAVE_CFG_OK);
    return 0;
}

u32 AudCtrlProTerminalSleep(AudioMsg *msg)
{
    AudsCtrlTaskInfo *info = &g_stCtrlTaskInfo;
    const u32 state = static_cast<u32>(msg->sdwParam1);
    // A repeated request ends here, which spares the tasks a second notice and the thread another
    // wait.
    if (state == AudsCtrlLoad(&info->sleepState)) {
        return 0;
    }
    AudioMsg sleep = {};
    sleep.msgId = MSG_MA_SET_SLEEP;
    // 1 only when going to sleep with super resolution off: state 1 with superResolution 1 gives
    // 0, and state 0 gives 0 in any case.
    sleep.sdwParam1 = (state != 0 && AudsCtrlLoad(&info->superResolution) == 0) ? 1u : 0u;
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "Send MA_SET_SLEEP Msg TO AI, sleepState[%d]",
                 static_cast<int>(sleep.sdwParam1));
    (void)AudCtrlForward(kAI, &sleep, AUDS_DATA_NONE, 0);
    (void)OsSleepMs(kSleepWaitMs);
    // The local AI was told first and given kSleepWaitMs before the codec cpu's tasks get the
    // original message. The AUDCTRL thread is blocked for that time.
    Forward({kAI, kAO}, msg, 1);
    // Stored last, so readers see the new state once the sends have been made.
    AudsCtrlStore(&info->sleepState, state);
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]Send TERMINAL_SLEEP Msg TO AI & AO.", __func__);
    return 0;
}

u32 AudCtrlProQuit(AudioMsg *msg)
{
    Forward({kAI, kAO, AUD_TASK_AUDMAEC, kDEC, kAM, AUD_TASK_AUDSL}, msg);
    AudioMsg ack = {};
    ack.msgId = MSG_QUIT_ACK;
    ack.sdwParam1 = AUD_TASK_AUDCTRL;
    // The control task acknowledges through its own queue, so its answer is counted by
    // AudCtrlProQuitAck like that of any worker, after the messages already waiting.
    u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &ack, 0);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Auds Snd Quit Ack To S_CTRL Failed.", __func__);
    }
    return ret;
}

u32 AudCtrlCountQuitAck(u32 taskId)
{
    if (taskId >= AUD_TASK_BUTT) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Invalid TaskId[%d], Pro Quit Ack Failed.", __func__, static_cast<int>(taskId));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudsTaskStateInfo *state = &g_stTaskStateInfo;
    // A flag per task rather than a counter, so a task that acknowledges twice is counted once.
    AudsCtrlStore(&state->quitAck[taskId], 1);
    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
        // Tasks that are absent or not initialised are not waited for. With three running tasks
        // the first two acknowledgements return 0 here and the third gets past the loop.
        if (AudsCtrlLoad(&state->present[id]) != 0 && AudsCtrlLoad(&state->initOk[id]) != 0 &&
            AudsCtrlLoad(&state->quitAck[id]) == 0) {
            return 0;
        }
    }
    // Clears the flags for the next quit; without this a later round would count old
    // acknowledgements as new ones.
    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
        if (AudsCtrlLoad(&state->initOk[id]) != 0) {
            AudsCtrlStore(&state->quitAck[id], 0);
        }
    }
    return 1;
}

u32 AudCtrlProQuitAck(AudioMsg *msg)
{
    const u64 taskId = msg->sdwParam1;
    // Ids out of range are mapped to AUD_TASK_BUTT, which the count refuses. A bare cast would
    // turn 0x100000003 into task 3.
    u32 done = AudCtrlCountQuitAck(taskId < AUD_TASK_BUTT ? static_cast<u32>(taskId) : static_cast<u32>(AUD_TASK_BUTT));
    if (done != 1) {
        return done;
    }
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "All Task Quit");
    // The loop flag is cleared only after the quit notice succeeded; otherwise the task keeps
    // running although every acknowledgement is in.
    if (AudProcQuitNoticeMsgDestroy() == AUD_ENG_OK) {
        AudsSetTaskLoopRun(AUD_TASK_AUDCTRL, 0);
    }
    return 0;
}

u32 AudCtrlProQueScan(AudioMsg *msg)
{
    (void)msg;
    AudQueScan();
    return 0;
}

u32 AudCtrlProResetRef(AudioMsg *msg)
{
    (void)msg;
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "audio rcv msg Reset Ref Que.");
    AcmQueHander *handle = AudsQueHandlePtr();
    for (u32 i = 0; i < kAiInputNum; ++i) {
        const u32 queId = AudsGetAIInputQueId(i);
        // An input whose queue id is not below AUD_QUE_NUM has no queue to clear and is passed
        // over.
        if (queId < AUD_QUE_NUM) {
            (void)AcmClearQueNodeEx(handle, queId, __FILE__, __LINE__);
        }
    }
    static const u32 kQueues[] = {Q_MIC_MAEC_IN_F,     Q_REF_DATA_3A_F,     Q_REF_DATA_AUX_F,      Q_HDMI1_AO_MATRIX_F,
                                  Q_HDMI2_AO_MATRIX_F, Q_UAC_AO_MATRIX_F,   Q_TYPEC_AO_MATRIX_F,   Q_TYPEC3_AO_MATRIX_F,
                                  Q_OPS_AO_MATRIX_F,   Q_LOCALIN_TO_AO_MATRIX_F, Q_ANDROID_1_AO_MATRIX_F};
    for (u32 queId : kQueues) {
        (void)AcmClearQueNodeEx(handle, queId, __FILE__, __LINE__);
    }
    // Sent after the queues have been cleared, so MAEC and SL are asked to reset their buffers
    // once the old nodes have been removed from the queues.
    AudioMsg reset = {};
    reset.msgId = MSG_RESET_MAEC_BUF;
    Forward({AUD_TASK_AUDMAEC, AUD_TASK_AUDSL}, &reset);
    return 0;
}

u32 AudCtrlPro3AWorkMode(AudioMsg *msg)
{
    const AudCpuXmlInfo *cpu = AudioIsTaskLoad();
    // Without a MAEC task on this cpu, or without load information, AI, AM and AO are told
    // directly; otherwise MAEC alone gets the message.
    if (cpu == nullptr || cpu->maec == 0) {
        Forward({kAI, kAM, kAO}, msg);
    } else {
        Forward({AUD_TASK_AUDMAEC}, msg);
    }
    return 0;
}

u32 AudCtrlProUacGain(AudioMsg *msg)
{
    const u64 step = msg->sdwParam1;
    if (step >= kUacGainSteps) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudioMsg gain = {};
    gain.msgId = MSG_SET_UAC_GAIN;
    // The subtraction is signed, then stored in an unsigned field: step 0 becomes -12, held as
    // 0xFFFFFFFFFFFFFFF4, step 12 becomes 0 and step 24 becomes 12. Receivers must read it as
    // signed; sdwParam2 keeps the raw step.
    gain.sdwParam1 = static_cast<u64>(static_cast<i64>(step) - static_cast<i64>(kUacGainZero));
    gain.sdwParam2 = step;
    Forward({kAO, kAM}, &gain);
    return 0;
}

// The input port chooses the branch and the output port refines it. The order of the tests
// matters, since later ones rely on the kinds already handled. Connect and disconnect take the
// same path, so both reach the same tasks.
u32 AudCtrlProDevStream(AudioMsg *msg)
{
    const u32 in = static_cast<u32>(msg->sdwParam1);
    const u32 out = static_cast<u32>(msg->sdwParam2);
    const u32 inKind = PortKind(in);
    const u32 inNumber = PortNumber(in);
    if (inKind == kPortKindDevice) {
        // Device numbers 0 to 29 concern DEC alone, and the output port is not looked at; from 30
        // upwards AI is the source.
        if (inNumber < kPortLoopMax) {
            Forward({kDEC}, msg);
        } else {
            Forward({kAI}, msg);
            ForwardByOutput(out, msg);
        }
        return 0;
    }
    if (in > 1 && inKind != kPortKindStream) {
        Forward({kAI}, msg);
        ForwardByOutput(out, msg);
        return 0;
    }
    // From here on the input is 0, 1 or of the stream kind; number 0 covers both plain 0 and
    // 0xBB000000.
    if (inNumber == 0) {
        Forward({kDEC}, msg);
        return 0;
    }
    // Input 0xBB000003 with output 0xAA000004 is a loop between AM and DEC. With output 0xAA000000
    // or 0xAA00001E the number lies outside 1 to 29, and AI and AO get the original message.
    if (inNumber < kPortLoopMax && PortKind(out) == kPortKindDevice) {
        const u32 outNumber = PortNumber(out);
        if (outNumber >= 1 && outNumber < kPortLoopMax) {
            SendStreamLoop(in, out, msg);
        } else {
            Forward({kAI, kAO}, msg);
        }
        return 0;
    }
    Forward({kAI}, msg);
    ForwardByOutput(out, msg);
    return 0;
}

// A port below 8 connects, anything else disconnects. The remembered port and input device link
// the two: a connect stores them, a disconnect uses them up.
u32 AudCtrlUpdateAuxSharing(u32 auxPort)
{
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "Android UpStream auxPortId:%d", static_cast<int>(auxPort));
    u32 inputDev = kInputDevNone;
    u32 androidPort = 0;
    if (auxPort >= kAuxPortNone) {
        // Nothing was shared, so there is nothing to undo; this counts as success and no report is
        // sent.
        if (g_lastInputDev == kInputDevNone) {
            SLAVE_TRACE(AUD_TRACE_WARNING, "[%s]no aux sharing for cloud conf, invalid last inputDev:%u[%s]", __func__,
                        g_lastInputDev, AudsGetInputDevEnumName(g_lastInputDev));
            return 0;
        }
        inputDev = g_lastInputDev;
        // Must be read before the reset below, since the Android port to report is looked up from
        // it.
        const u32 previous = g_auxPort;
        g_lastInputDev = kInputDevNone;
        g_auxPort = kAuxPortNone;
        androidPort = AudGetAndroidPortFromStreamPort(previous);
    } else {
        inputDev = kAuxInputDev[auxPort];
        g_lastInputDev = inputDev;
        g_auxPort = auxPort;
        androidPort = AudGetAndroidPortFromStreamPort(auxPort);
    }
    u32 portId = 0;
    if (androidPort != kAndroidPortNone) {
        // Held until the block ends. capacity is used only inside it, and the port id is copied
        // out. If there is no Android port, the block is skipped and port id 0 is reported.
        AudmDevCapGuard guard;
        const AudInDeviceCap *capacity = AudioGetInCapacityByInPort(androidPort);
        if (capacity == nullptr) {
            return 1;
        }
        portId = capacity->caps.portId;
    }
    const u32 connect = auxPort < kAuxPortNone ? 1u : 0u;
    const u32 outputDev = connect != 0 ? kOutputDevAndroid : kOutputDevNone;
    // The order is input device, port id, output device; the message carries the array's address
    // and its size of 12 bytes.
    u32 report[3] = {inputDev, portId, outputDev};
    AudioMsg msg = {};
    msg.msgId = MSG_CLOUD_CONFERENCE_AUX_SWITCH;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(report));
    msg.sdwParam2 = sizeof(report);
    const u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
             "send cloud conf aux[%u] connect[%u] msg for event report ret : %d, inputDev:%u[%s], outputDev:%u[%s]",
             auxPort, connect, static_cast<int>(ret), inputDev, AudsGetInputDevEnumName(inputDev), outputDev,
             AudsGetOutputDevEnumName(outputDev));
    // Port 0 also switches the Android output. A failure there is logged but leaves the return
    // value as the report's result.
    if (auxPort == 0) {
        const u32 reset = AudAndroidOutSwitchAuxToRemote(androidPort, 0);
        AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
                 reset == 0 ? "Reset AndroidUpstreamPort ok, AudioInPort:%d" : "Reset AndroidUpstreamPort fail, AudioInPort:%d",
                 static_cast<int>(androidPort));
    }
    return ret;
}

u32 AudCtrlProUpstreamPort(AudioMsg *msg)
{
    // Any value from 8 upwards is folded into kAuxPortNone before the cast, so large values mean
    // disconnect and cannot wrap to a valid port.
    g_upstreamPort = msg->sdwParam1 < kAuxPortNone ? static_cast<u32>(msg->sdwParam1) : kAuxPortNone;
    u32 ret = AudCtrlUpdateAuxSharing(g_upstreamPort);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "update aux[auxPort:0x%x] sharing for cloud conf, msg[0x%x]",
                 g_upstreamPort, msg->msgId);
    }
    return ret;
}

u32 AudCtrlProTriggerAux(AudioMsg *msg)
{
    // Repeats the update with the remembered port. Before any upstream port message that is
    // kAuxPortNone, which takes the disconnect path and returns 0 if nothing was shared.
    u32 ret = AudCtrlUpdateAuxSharing(g_upstreamPort);
    if (ret != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__,
                 "trigger by decoder create, update aux[auxPort:0x%x] sharing for cloud conf, msg[0x%x]", g_upstreamPort,
                 msg->msgId);
    }
    return ret;
}

}  // extern "C"

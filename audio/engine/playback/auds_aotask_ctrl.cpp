/*
 * The playback task's dispatchers: control messages from AUDCTRL through
 * the fixed table g_audMsgPro (searched in order, first match), the decode
 * task's four messages, the data messages of the playback side and the
 * capture task's (none). Also the life-cycle handlers: terminal type,
 * quit, sleep, terminal shut-down, CPU information and work format, and
 * the HAL-out command call the handlers share. Task thread only; failures
 * are logged and never answered, the quit acknowledgement is the only
 * answer any handler sends.
 */
#include <string.h>

#include "aud_common.h"
#include "aud_tone.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_msg_internal.h"
#include "auds_ctrl.h"

namespace {

constexpr u32 kFrameMs8 = 8;
constexpr u32 kFrameMs10 = 10;
// Applied to the rate code, this ignores bit 2 and demands that the rest equal 1, so just 1 and 5
// pass: 5 & ~4 is 1, while 3 & ~4 stays 3.
constexpr u64 kRateTestMask = ~static_cast<u64>(4);
constexpr u64 kRateTestValue = 1;
constexpr u64 kFrameCodeMax = 2;
constexpr u32 kCpuInfoLen = sizeof(AudAoCpuCfg);
constexpr u32 kCpuCfgCodec = 3;
constexpr u32 kCpuCfgApa = 4;
constexpr u32 kCpuCfgSixth = 5;
constexpr u32 kInnerSpkPort = 14; /* AUDIO_OUTPORT_INNER_SPK */
constexpr u32 kShutDownOutports[] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R};

using AoHandler = void (*)(const AudioMsg *msg);

// The handler is called without a null test, so each row needs a real function. If an id stood in
// two rows, the later one would never run.
struct AoMsgRow {
    u32 msgId;
    AoHandler handler;
};

// Adapter: the table needs a void handler, so the result of AudAoProFlashData is dropped here.
void ProFlashData(const AudioMsg *msg)
{
    (void)AudAoProFlashData(msg);
}

/* The control table: 62 rows, searched in order. */
const AoMsgRow g_audMsgPro[] = {
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudsAOSetSampleRateAndFrameLen},
    {MSG_TERMINAL_TYPE, AudAoProTerminalType},
    {MSG_QUIT, AudAOProQuitMsg},
    {MSG_3A_WORK_MODE, AudAoSetWorkMode},
    {MSG_EQ_SET, AudAoEQSet},
    {MSG_LOCAL_SPK_QUIET, AudAoSetLocalSpkQuiet},
    {MSG_OUTPUT_SWITCH, AudAoSetAudioOutSwitch},
    {MSG_LINEIN_LOCAL_OUT, AudAoSetLineInToMainOut},
    {MSG_LINE_OUT_INSERT, AudAoProLineOutInsert},
    {MSG_AUDIO_MAP, AudAoSetAudioMap},
    {MSG_AIO_MAP, AudAoProcAioMap},
    {MSG_FLASH_DATA, ProFlashData},
    {MSG_SET_LOOP, AudAoProLoopMsg},
    {MSG_COMPOUND_GAIN, AudAoSetCompoundGain},
    {MSG_PLAY_COMPOUND, AudAoPlayCompound},
    {MSG_SET_EFF_SPK, AudAoSetEffectSpk},
    {MSG_SET_EFFECT_MIC, AudAoSetEffMicType},
    {MSG_SET_SR_ENABLE, AudAoSetSrEnable},
    {MSG_SYNC_VIDEO_DELAY, AudAoSetVASync},
    {MSG_ENCODE_STATUS, AudAoSetEncodStatus},
    {MSG_ENFORCE_INNER_SPK, AudAoProcEnforceSPK},
    {MSG_MAEC_DELTA, AudAoProcMAECDeltaT},
    {MSG_CAP_HDMI_CHECKDATA, AudAoSetIncreasingSeqEnable},
    {MSG_GAIN_LEVEL_STEP, AudAoSetGainLevelStep},
    {MSG_GAIN_STEP_BELOW_ZERO, AudAoSetGainLevelStepBelowZero},
    {MSG_ENABLE_AO_SPLIT, AudAoSetSpkSplitMode},
    {MSG_TERM_SHUT_DOWN, AudAoSetTermShutDown},
    {MSG_OUTPUT_MODE, AudAoSelectMainPlayDevMode},
    {MSG_SET_SPEAKER_VOLUME_SCALE, AudAoSetSpkVolumeScale},
    {MSG_SYS_SET_SPEAKER_VOLUME, AudAoSetSpeakerVolumn},
    {MSG_SYS_SET_SPEAKER_MUTE, AudAoSetSpeakerMute},
    {MSG_SYS_SET_OUTPUT_DEVICES, AudAoSetEnumOutPutDev},
    {MSG_SET_OUTPUT_GAIN, AudAoSetAudioOutGain},
    {MSG_SET_OUT_HEIGHTEN, AudAoSetOutputHeighten},
    {MSG_SYS_DRIVE_REPORT_AO, AudAOReportSysDevInfo},
    {MSG_SLAVE_CPU_INFO, AudAOProCpuInfo},
    {MSG_MONIT_EVENT_DATA, AudAOProcMonitEventMsg},
    {MSG_TERMINAL_SLEEP, AudAOProcTerminalSleepMsg},
    {MSG_OPS_PERM_SWITCH, AudAOProcEnableUvacMsg},
    {MSG_OPS_INSERT, AudAOProcOpsPlugStatus},
    {MSG_RESET_IIS, AudAOProcResetI2sMsg},
    {MSG_ANDROID_RECORDING, AudAOProcAndroidRecordMsg},
    {MSG_UAC_STREAM_STATE, AudAoRcvUacOutStreamState},
    {MSG_LINEIN_MODE, AudAoProLineInMode},
    {MSG_DEV_STREAM_CONNECT, AudSetDevStreamAoConnect},
    {MSG_DEV_STREAM_DISCONNECT, AudSetDevStreamAoDisconnect},
    {MSG_SET_INSTTALL_ATION, AudSetInstallAtion},
    {MSG_OUT_DEVICE_SWITCH, AudAoProcOutDeviceSwitch},
    {MSG_SET_UAC_GAIN, AudAoSetAudioUvacOutGain},
    {MSG_SET_STREAM_DELAY, AudAoProcEncVaSync},
    {MSG_SET_WATER_MARK_ENABLE, AudAoSetWaterMarkEnable},
    {MSG_SET_WATER_MARK_INFO, AudAoSetWaterMarkInfo},
    {MSG_SET_CONF_STATUS, AudAoSetConfStatus},
    {MSG_SET_DOVI_CAST_STATUS, AudAoSetDoviCastStatus},
    {MSG_DOVI_WIRE_STATUS, AudAoSetWireDoviStatus},
    {MSG_SET_LOW_FREQ_MODE, AudAoProLowFreqModeMsg},
    {MSG_SET_LINEIN_TYPE, AudAoSetLineType},
    {MSG_SET_DRIVE_VQE, AudAoSetDriveVQE},
    {OUT_EFFECT_MODE, AudAoSetSpkEffectMode},
    {MSG_SET_LINEOUT_MODE, AudAoSetLineOutMode},
    {MSG_SET_OUTPUT_MODE, AudAoSetOutPutMode},
    {MSG_SCO_SAMPLE_SWITCH, AudAoSetAdaptScoSample},
};
// Adding or removing a row means changing this number as well, which makes an accidental loss of a
// row a build error.
static_assert(sizeof(g_audMsgPro) / sizeof(g_audMsgPro[0]) == 62, "the control table has 62 rows");

}  // namespace

/* ---- shared calls (auds_aotask_msg_internal.h) ---- */

AudAoCmdControlFn AoHalCmdFn(void)
{
    return g_aoInfo.halAdaptFunc.cmdControlFunc;
}

// Without a HAL function this returns AUD_AO_HAL_NULL instead of crashing, so callers that compare
// with AUD_AO_HAL_OK treat a missing HAL like a failed command.
u32 AoHalCmd(u32 command, void *argument)
{
    AudAoCmdControlFn fn = AoHalCmdFn();
    return fn != nullptr ? fn(command, argument) : AUD_AO_HAL_NULL;
}

u32 AoHalCmdU32(u32 command, u32 value)
{
    // The HAL gets the address of this function's own parameter. It is valid only until the call
    // returns, so the command must not keep the pointer.
    return AoHalCmd(command, &value);
}

void *AoMatrix(void)
{
    // The pointer can be null, so callers have to test it, and should load it once and work with
    // that copy.
    return AoLoad(g_aoInfo.acmMatrixPtr);
}

extern "C" {

/* ---- dispatchers ---- */

void AudAoProCtrlMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AO_NULL(__func__, "msg");
        return;
    }
    for (const AoMsgRow &row : g_audMsgPro) {
        if (row.msgId == msg->msgId) {
            // The message is passed on as it is; checking parameters and payload is left to the
            // handler.
            row.handler(msg);
            return;
        }
    }
    AO_ERR("[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", __func__, static_cast<u32>(msg->msgId));
}

void AudAoProDECTaskMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AO_NULL(__func__, "pstMsg");
        return;
    }
    // The handlers differ in what they need: deleting a decoder site takes just the first
    // parameter, and the write-position reset takes nothing from the message.
    switch (msg->msgId) {
    case MSG_DEL_DECODER:
        AudAoProDelDecSite(AoP1(msg));
        break;
    case MSG_AO_READ:
        AudAoProTimerMsg(msg);
        break;
    case MSG_SET_AJB_ENABLE:
        AudAoSetAjbEnable(msg);
        break;
    case MSG_MSC_RESET_WRT_POS:
        AudAoResetRCVWritePos();
        break;
    default:
        AO_ERR("[%s]UnSupport Msg, AO Pro Failed! MsgID[0x%x]", __func__, static_cast<u32>(msg->msgId));
        break;
    }
}

void AudAoProAoTaskMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AO_NULL(__func__, "pstMsg");
        return;
    }
    switch (msg->msgId) {
    case MSG_SLOT_DATA:
        AudAoRcvOutDataMsg(msg);
        break;
    case MSG_SOFT_UP_DATA:
        AudAoRcvSoftDataMsg(msg);
        break;
    default:
        AO_ERR("[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", __func__, static_cast<u32>(msg->msgId));
        break;
    }
}

void AudAoProAITaskMsg(const AudioMsg *msg)
{
    (void)msg;
}

/* ---- life cycle ---- */

void AudAoProTerminalType(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // Tested first, so without a HAL the gain reset and the port notification at the end do not
    // happen either.
    if (AoHalCmdFn() == nullptr) {
        AO_NULL(__func__, "g_aoInfo.halAdaptFunc.cmdControlFunc");
        return;
    }
    AO_LOG(AUD_LOG_INFO, "AO Task Rcv Pro Terminal Type Msg! \r\n");
    // Three words of the stored CPU configuration plus the OPS flag, in the order the HAL command
    // receives them. The configuration must therefore be filled in before this message arrives.
    u32 cpuInfo[4] = {g_stAOCpuCfg.word[kCpuCfgCodec], g_stAOCpuCfg.word[kCpuCfgApa], g_stAOCpuCfg.word[kCpuCfgSixth],
                      AudsIsOpsOnCpu()};
    // A failure here is only logged; the terminal type is still sent and the gains are still
    // reset.
    if (AoHalCmd(AO_HAL_CMD_SET_CPU_INFO, cpuInfo) != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_INIT Failed!", __func__);
    }
    const char *root = AudmGetCustConfigRootPath();
    // The HAL call takes a plain void pointer, so the const is cast away; the path must still be
    // treated as read-only.
    if (AoHalCmd(AO_HAL_CMD_TERMINAL_TYPE, const_cast<char *>(root)) != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_TERMINAL_TYPE Failed!", __func__);
    }
    // The gain level and the digital gain are reset together so that both stand for 0 dB.
    g_aoInfo.aoCountInfo.lRCVGainLevel = 0;
    g_aoInfo.aoCountInfo.rcvDigitGain = AudioGetGainValQ13(0.0f);
    AudOutputPortEventNotification(kInnerSpkPort, 0, 1);
}

// Acknowledges the quit to the control task and then ends this task's loop. The message itself is
// not read.
void AudAOProQuitMsg(const AudioMsg *msg)
{
    (void)msg;
    AO_INFO("[%s]AO Task Rcv Quit Msg!", __func__);
    AudioMsg ack = {};
    ack.msgId = MSG_QUIT_ACK;
    // Tells the receiver which task is quitting.
    ack.sdwParam1 = AUD_TASK_AUDAO;
    if (AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &ack, 0) != 0) {
        AO_ERR("[%s]AO Snd Quit Ack To S_CTRL Failed.", __func__);
    }
    // Done even if the acknowledgement could not be sent, so a failed send does not keep the task
    // running.
    AudsSetTaskLoopRun(AUD_TASK_AUDAO, 0);
    AO_LOG(AUD_LOG_INFO, "AO TASK QUIT");
}

void AudAOProcTerminalSleepMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "msgPtr");
    const u32 status = AoP1(msg);
    // The wake-up flag is the inverse of the sleep status: status 0 stores wake 1 and sleep 0, any
    // other status stores wake 0 and the status itself. Both are set before the HAL call and stay
    // set if it fails.
    AoStore(g_aoInfo.aostatusCtrlInfo.wakeUpStatus, status == 0 ? 1u : 0u);
    AoStore(g_aoInfo.aostatusCtrlInfo.sleepStatus, status);
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_SLEEP_STATE, status);
    if (ret == AUD_AO_HAL_OK) {
        AO_LOG(AUD_LOG_INFO, "AudAOProcTerminalSleepMsg SUCCED! status:[%d]", static_cast<int>(status));
    } else {
        AO_LOG(AUD_LOG_ERROR, "AudAOProcTerminalSleepMsg Failed! ret:[%d]", static_cast<int>(ret));
    }
}

// Tells the HAL, mutes the compound input on the main outputs and then silences the ultrasound
// beacon. A failed step is logged and the following ones still run.
void AudAoSetTermShutDown(const AudioMsg *msg)
{
    (void)msg;
    const u32 hal = AoHalCmdU32(AO_HAL_CMD_TERM_SHUT_DOWN, 1);
    if (hal != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_TERM_SHUT_DOWN CMD Failed[%x]", __func__, hal);
    }
    const u32 compound[] = {AUD_INPUT_E_COMPOUND};
    for (u32 outport : kShutDownOutports) {
        const u32 ret = AudAoMuteMatrixOutport(outport, compound, 1);
        if (ret == 0) {
            AO_INFO("mute outport[%u] ok", outport);
        } else {
            AO_ERR("mute outport[%u] failed, ret[%x]", outport, ret);
        }
    }
    AudAoUltraInfo &ultra = g_aoInfo.ultraInfo;
    // The beacon buffer and its two flags change as one step under this lock, so whoever sends
    // under the same lock does not see a half-cleared buffer.
    AudUltraSendBufLock();
    // The pointer is tested under the lock too, just before it is written. With ultrasound
    // disabled or the speaker quiet, buffer and flags are left alone.
    if (AudsAoGetUltraSoundEnable() != 0 && AoLoad(g_aoInfo.aostatusCtrlInfo.bSpkQuiet) == 0 &&
        ultra.beaconBuf != nullptr) {
        memset(ultra.beaconBuf, 0, AUD_ULTRA_BUF_BYTES);
        AoStore(ultra.projectionEnable, static_cast<u8>(0));
        // Marks the zeroed buffer as new content, after it has been written.
        AoStore(ultra.beaconUpdated, static_cast<u8>(1));
    }
    AudUltraSendBufUnlock();
}

void AudAOProCpuInfo(const AudioMsg *msg)
{
    // The payload is requested with the full size of AudAoCpuCfg; a null result ends the handler
    // with the configuration unchanged.
    const auto *info = static_cast<const AudAoCpuCfg *>(AudioMsgGetData(msg, kCpuInfoLen));
    if (info == nullptr) {
        AO_NULL(__func__, "cpuInfoPtr");
        return;
    }
    // AudAOCpuResCfg gets a pointer to a local copy, so the message payload stays as it was
    // whatever happens to the copy.
    AudAoCpuCfg copy = *info;
    const u32 ret = AudAOCpuResCfg(&copy);
    if (ret != 0) {
        AO_ERR("[%s]AudsAIResCfg Failed! lRet<%#x>", __func__, ret);
    }
}

// Takes a rate code and a frame-length code, derives the sample count, and passes the new format
// to the work format, the HAL and the matrix in that order. Codes out of range are dropped without
// a log.
void AudsAOSetSampleRateAndFrameLen(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    auto *m = static_cast<ACM_S_MATRIX *>(AoMatrix());
    // Checked before anything is stored, so that the work format cannot change while the matrix is
    // missing.
    if (m == nullptr) {
        AO_NULL(__func__, "pstMatrix");
        return;
    }
    /* A frame-length code is 0..2; a negative one would leave no samples. */
    if ((msg->sdwParam1 & kRateTestMask) != kRateTestValue || msg->sdwParam2 > kFrameCodeMax) {
        return;
    }
    // Narrowed to 32 bits only after the test on the full values. Otherwise 0x100000001 would be
    // cut to 1 and pass as a valid code.
    const u32 rate = AoP1(msg);
    const u32 code = AoP2(msg);
    const u32 samples = AudsCalSampleNum(rate, code);
    AudAOSetWorkFrameLen(code);
    AudAOSetWorkSampleRate(rate);
    AudAOSetWorkSampleNum(samples);
    // The work format is already set at this point, as the sample-rate command hands the HAL a
    // pointer into it. Without a HAL both commands are skipped and the matrix is still updated.
    // Frame code 0 is sent as 8 ms, codes 1 and 2 as 10 ms.
    if (AoHalCmdFn() != nullptr) {
        (void)AoHalCmdU32(AO_HAL_CMD_FRAME_LEN, code == 0 ? kFrameMs8 : kFrameMs10);
        (void)AoHalCmd(AO_HAL_CMD_SAMPLE_RATE, &g_aoInfo.workFormat.sampleRate);
    }
    AoStore(m->enSampleRate, rate);  // the matrix page reads both words
    // Despite its name this field receives the number of samples, not the frame-length code.
    AoStore(m->ulFrameLen, samples);
}

}  // extern "C"

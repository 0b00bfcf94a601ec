/*
 * The master's message handling: the handler of "AUDMCTRL", the
 * synchronous table, the dispatch by sender and by message-id range, and
 * every family handler with the sends it makes (to every cpu, the codec
 * cpu or the local cpu). The engine-wide words the queries read live here.
 *
 * Everything runs on the AUDMCTRL thread, one message at a time.
 */
#include <cstdint>
#include <cstring>

#include "aud_xml_cfg.h"
#include "audm_ctrl_internal.h"
#include "audm_site.h"
#include "os_msg.h"

namespace {

// Guarded by the AUDMCTRL thread.
u32 g_waveOutMute = 0;
// Written through AudmSetRingStatus when a compound-play report arrives, read by the diagnosis
// query.
u32 g_ringStatus = 0;
// The input and output sides are kept apart so that unplugging one does not hide the other;
// AudmCtrlSendWireDoviStatus combines them.
u8 g_doviWireIn = 0;
u8 g_doviWireOut = 0;

// Device messages for every cpu. A device message that is not listed and has no case of its own in
// AudmCtrlProDevicesMsg goes to the codec cpu alone, so a new id that other cpus need must be
// added here, and the count below with it.
const u32 g_AudmNeedBroadcastMsgs[] = {
    MSG_INPUT_GAIN,          MSG_INPUT_SWITCH,        MSG_INPUT_INSERT,      MSG_LOCAL_MIC_MUTE,
    MSG_MOTOR_STATUS,        MSG_LINEIN_MODE,         MSG_VOL_INFO_SWITCH,   MSG_MA_SET_SLEEP,
    MSG_SYNC_MIC_KEY_CTRL,   MSG_INPUT_CHANNEL_GAIN,  MSG_OUTPUT_CHANNEL_GAIN, MSG_CHANNEL_MUTE,
    MSG_SET_UAC_GAIN,        MSG_OPS_PERM_SWITCH,     MSG_SET_USB_MIC_STATUS, MSG_OUTPUT_INSERT,
    MSG_LOCAL_SPK_QUIET,     MSG_OUTPUT_SWITCH,       MSG_OPS_INSERT,        MSG_SET_ULTRA_PROJECTION_INFO,
    MSG_SET_ULTRASOUND_SEND, MSG_SET_ULTRASOUND_FIND, MST_SET_ULTRASOUND_DETECT, MSG_SET_AUX_RESULT,
    MSG_SET_CONTEXT,         MSG_SET_AIO_CALLBACK,    MSG_SOFTMIC_GAIN,      MSG_SOFTMIC_GAIN_ENABLE,
};
static_assert(sizeof(g_AudmNeedBroadcastMsgs) / sizeof(g_AudmNeedBroadcastMsgs[0]) == 28,
              "28 device messages go to every cpu");

// Indexed by the scale of MSG_COMPOUND_GAIN, 0 to 3; AudmProCompoundGainMsg checks the range
// before using it.
const i32 kCompoundGain[AUDM_COMPOUND_SCALE_NUM] = {-32, -12, -9, -6};

// A data message goes out only with data the message system delivered to
// this handler; parameters that merely name an address are refused.
bool HasDeliveredData(const AudioMsg *msg)
{
    // A length of 0 counts as no data, and one above 32 bits is refused before the cast could
    // shorten it to a plausible value.
    if (msg->sdwParam2 == 0 || msg->sdwParam2 > UINT32_MAX) {
        return false;
    }
    return AudioMsgGetData(msg, static_cast<u32>(msg->sdwParam2)) != nullptr;
}

// Logs and returns an error without sending; the callers pass their __func__, so the trace shows
// which path was refused.
u32 RefuseFakeData(const char *function, const AudioMsg *msg)
{
    AUDM_ERR("[%s]Msg[%u] has no data of its own, not sent", function, static_cast<u32>(msg->msgId));
    return AUD_ENG_ERR_NULL_HANDLE;
}

// Sends the parameters as plain words. The copy is needed because the broadcast takes a pointer it
// may write through, while msg is const.
u32 SimpleBroadcast(const AudioMsg *msg)
{
    AudioMsg copy = *msg;
    return AudmMscBroadcastSimpMsg(&copy, AUD_TASK_AUDCTRL);
}

// Synchronous table rows: the handler sends exactly one response.
using SynHandler = u32 (*)(TagMsgBlock *block, const AudioMsg *msg);

// The answer is the result of the transfer, so the requester learns whether the message was handed
// on to AUD_TASK_AUDCTRL.
u32 SynForwardToLocal(TagMsgBlock *block, const AudioMsg *msg)
{
    AudioMsg copy = *msg;
    u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &copy, 0);
    return OsMsgSynSendResp(block, &ret, sizeof(ret));
}

u32 SynInputDevStatus(TagMsgBlock *block, const AudioMsg *)
{
    return AudSendInputDevStatusRsp(block);
}

u32 SynOutputDevStatus(TagMsgBlock *block, const AudioMsg *)
{
    return AudSendOutputDevStatusRsp(block);
}

u32 SynDeviceCaps(TagMsgBlock *block, const AudioMsg *)
{
    return AudSendDevicesCapListRsp(block);
}

u32 SynInspect(TagMsgBlock *block, const AudioMsg *)
{
    return AudHandleInspectStatusMsg(block);
}

u32 SynCodecCap(TagMsgBlock *block, const AudioMsg *)
{
    return AudmGetCodecCapRsp(block);
}

u32 SynVolumeRange(TagMsgBlock *block, const AudioMsg *)
{
    return AudmGetSysVolumeRange(block);
}

// The auto-mixer keeps the capability record; a program that links the
// master without the auto-mixer answers the request empty.
extern "C" u32 AudAMGetAudioCapRsp(TagMsgBlock *osMsg) __attribute__((weak));

u32 SynAudioCap(TagMsgBlock *block, const AudioMsg *)
{
    // A weak function that no linked object defines has a null address, so this test has to come
    // before the call. The empty answer keeps the requester from waiting.
    if (AudAMGetAudioCapRsp == nullptr) {
        (void)OsMsgSynSendResp(block, nullptr, 0);
        return 1;
    }
    return AudAMGetAudioCapRsp(block);
}

u32 SynWaveOutMute(TagMsgBlock *block, const AudioMsg *)
{
    u32 mute = g_waveOutMute;
    return OsMsgSynSendResp(block, &mute, sizeof(mute));
}

u32 SynDiagStatus(TagMsgBlock *block, const AudioMsg *)
{
    // The order is part of the answer: ring status first, loop status second.
    const u32 status[2] = {g_ringStatus, AudioGetLoopStatus()};
    AUDM_LOG("[%s]ringStatus = [%u], loopStatus[%u]\n", __func__, status[0], status[1]);
    return OsMsgSynSendResp(block, status, sizeof(status));
}

u32 SynNaeStream(TagMsgBlock *block, const AudioMsg *)
{
    return NAEStreamMsgPro(block);
}

struct SynRow {
    u32 msgId;
    SynHandler handler;
};

// Searched by the id in the message block. A handler added here must send one response on each of
// its paths, because AudmCtrlProSynMsg adds none after a match.
const SynRow kSynTable[] = {
    {MSG_GET_INPUT_DEV_STATUS, SynInputDevStatus},
    {MSG_GET_OUTPUT_DEV_STATUS, SynOutputDevStatus},
    {MSG_SYS_GET_DEVICE_CAPS, SynDeviceCaps},
    {MSG_DEV_STREAM_CONNECT, SynForwardToLocal},
    {MSG_DEV_STREAM_DISCONNECT, SynForwardToLocal},
    {MSG_GET_DEV_STATUS, SynInspect},
    {MSG_GET_CODEC_CAPABILITY, SynCodecCap},
    {MSG_SYS_GET_VOLUME_RANGE, SynVolumeRange},
    {MSG_GET_AUDIO_CAP, SynAudioCap},
    {MSG_GET_WAVEOUT_MUTE, SynWaveOutMute},
    {MSG_DIAG_GET_STATUS_INFO, SynDiagStatus},
    {MSG_NAE_STREAM, SynNaeStream},
};

// Slave report table: searched in order; an id not in it is dropped.
using SlaveHandler = void (*)(const AudioMsg *msg);
struct SlaveRow {
    u32 msgId;
    SlaveHandler handler;
};

constexpr u32 kProjectionCodeReport = 18;

const SlaveRow g_audmProSlaveMsgHandle[] = {
    {MSG_HEART_BEAT_TO_MASTER, AudmCtrlProSlaveHeartbeat},
    {MSG_MA_KEY_SWITCH, AudmCtrlProMAKeyMsg},
    {MSG_DECODE_ERR, AudmCtrlProDecErrMsg},
    {MSG_ENCODE_BANDWIDTH, AudmCtrlProBandWidthMsg},
    {MSG_SLAVE_LOG, AudmCtrlProSlaveLogMsg},
    {AUDM_MSG_MA_LINK_STATUS, AudmCtrlProMaLinkMsg},
    {MSG_MA_ENABLE_STATUS, AudmCtrlProMaEnableMsg},
    {MSG_SLAVE_INIT_OK, AudmCtrlProSlaveInitOk},
    {AUDM_MSG_MSC_DELAY_TEST, AudmCtrlProMSCDelayTestMsg},
    {MSG_SLAVE_CFG_OK, AudmCtrlProSlaveCfgOk},
    {MSG_ANGLE_RESULT, AudmCtrlProAngleResultMsg},
    {MSG_MIC_ARRAY_ACK, AudmCtrlProcMicHandleSlaveMsg},
    {MSG_PLAY_PCM_END_NOTIFY, AudmCtrlProcPlayPcmEndNotify},
    {MSG_PLAY_COMPOUND_NOTIFY, AudmCtrlProcPlayCompoundNotify},
    {MSG_SLAVE_DEV_TERMINATE_OK, AudmCtrlProSlaveDevTerminateOK},
    {MSG_SYS_GET_AI_DEV_INFO, AudmCtrlProAIDevInfo},
    {MSG_SYS_INPUT_DEV_EVENT, AudmCtrlProInputDeviceEvent},
    {MSG_SYS_OUTPUT_DEV_EVENT, AudmCtrlProOutputDeviceEvent},
    {MSG_SYS_IN_DEV_GAIN_CHANGE, AudmCtrlProSysDeviceNotifyEvent},
    {MSG_SYS_OUT_DEV_GAIN_CHANGE, AudmCtrlProSysDeviceNotifyEvent},
    {MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE, AudmCtrlProSysDeviceNotifyEvent},
    {MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE, AudmCtrlProSysDeviceNotifyEvent},
    {MSG_SYS_DEV_LITS_CHANGE, AudmCtrlProSysDeviceListChange},
    {MSG_SYS_GET_AO_DEV_INFO, AudmCtrlProAoDevInfo},
    {MSG_CLOUD_CONFERENCE_AUX_SWITCH, AudmCtrlProcCloudConfAuxSwitch},
    {AUDM_E_MSG_LOCAL_VAD, AudmCtrlProcMuteVoiceResult},
    {MSG_FENCE_VAD, AudmCtrlProcFenceVadResult},
    {MSG_AUDIO_CAP, AudmCtrlProcAudioCapResult},
    {MSG_IS_HOWL, AudmCtrlProcHowlDectResult},
    {kProjectionCodeReport, AudmCtrlProProjectionCodeFind},
};
static_assert(sizeof(g_audmProSlaveMsgHandle) / sizeof(g_audmProSlaveMsgHandle[0]) == 30, "30 slave reports");

// Range dispatch rows: [first, last] -> family handler.
using FamilyHandler = u32 (*)(const AudioMsg *msg);
// Both ends belong to the range; a single id is written as first equal to last.
struct RangeRow {
    u32 first;
    u32 last;
    FamilyHandler handler;
};

u32 TimerFamily(const AudioMsg *msg)
{
    return AudmCtrlProTimerMsg(msg);
}

// The first matching row wins, so an overlapping row must stand before the wider one it is meant
// to override. Id 2450 lies in 2001 to 2499 and goes to AudmCtrlProEffectMsg, while 2500 falls
// between two numeric ranges.
const RangeRow kRangeTable[] = {
    {1001, 1199, AudmCtrlProSysMsg},
    {MSG_GET_DEBUG_INFO, MSG_GET_DEBUG_INFO, AudmCtrlProSysMsg},
    {1202, 1499, AudmCtrlProDevicesMsg},
    {1502, 1799, AudmCtrlProConfMsg},
    {1802, 1999, AudmCtrlProConfChannelMsg},
    {2001, 2499, AudmCtrlProEffectMsg},
    {2501, 2599, AudmCtrlProAIMsg},
    {2601, 2699, AudmCtrlProSdlocnMsg},
    {3501, 3599, AudmCtrlProVolumeContrlMsg},
    {AUDM_MSG_HEART_BEAT_TIMER, AUDM_MSG_HEART_BEAT_TIMER, TimerFamily},
};

// The capture pre-processing hook: nothing to do in this system.
u32 AudioAIPreProMsg(const AudioMsg *msg, u32 *terminated)
{
    (void)msg;
    (void)terminated;
    return 0;
}

// These ids skip the data check of AudmBroadcastMsg and go out as plain words. The last test is a
// range, so an id numbered between its two ends is included without being named.
bool IsAlwaysSimpleSysMsg(u32 msgId)
{
    return msgId == MSG_TERMINAL_SLEEP || msgId == MSG_SET_INPUT_GAIN || msgId == MSG_SET_OUTPUT_GAIN ||
           (msgId >= MSG_SYS_SET_MIC_VOLUME && msgId <= MSG_SYS_SET_OUTPUT_DEVICES);
}

}  // namespace

// AudCheckDataMsg decides by id whether the parameters describe a buffer. Such a message is sent
// only if its data was really delivered with it; otherwise the error of RefuseFakeData is
// returned.
u32 AudmBroadcastMsg(const AudioMsg *msg)
{
    if (AudCheckDataMsg(msg->msgId) == 0) {
        return SimpleBroadcast(msg);
    }
    if (!HasDeliveredData(msg)) {
        return RefuseFakeData(__func__, msg);
    }
    return AudmMscBroadcastDataMsg(msg);
}

u32 AudmSendToCodecCpu(const AudioMsg *msg)
{
    AudioMsg copy = *msg;
    if (AudCheckDataMsg(msg->msgId) == 0) {
        return AudmMscSendSimpMsgToCodecCpu(&copy);
    }
    if (!HasDeliveredData(msg)) {
        return RefuseFakeData(__func__, msg);
    }
    return AudmMscTransferDataMsg2CodecCpu(&copy);
}

u32 AudmSendToLocalCpu(const AudioMsg *msg)
{
    AudioMsg copy = *msg;
    u32 withData = AudCheckDataMsg(msg->msgId);
    // A message with data is checked first; the same flag then tells AudmTransferMsg whether to
    // carry data along.
    if (withData != 0 && !HasDeliveredData(msg)) {
        return RefuseFakeData(__func__, msg);
    }
    return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &copy, withData);
}

u32 AudmGetWaveOutMute(void)
{
    return g_waveOutMute;
}

void AudmSetRingStatus(u32 status)
{
    g_ringStatus = status;
}

u32 AudmGetRingStatus(void)
{
    return g_ringStatus;
}

u32 AudmGetLoopStatus(void)
{
    return AudioGetLoopStatus();
}

// Reached for synchronous requests whoever sent them: the id alone picks the handler, and the
// sender's task plays no part.
u32 AudmCtrlProSynMsg(TagMsgBlock *block, const AudioMsg *msg)
{
    for (const SynRow &row : kSynTable) {
        if (row.msgId == block->msgId) {
            return row.handler(block, msg);
        }
    }
    AUDM_ERR("[%s]AudmCtrl Rcv invalid synmsg[%u].", __func__, block->msgId);
    // The caller waits for an answer: give it an empty one at once.
    (void)OsMsgSynSendResp(block, nullptr, 0);
    // Returned after the empty answer has gone out, so the caller must not respond again.
    return AUDM_SYN_INVALID;
}

// Finds the family by id range and returns its result; a non-zero result is also logged here, so
// callers may drop it. An id outside the table returns 1.
u32 AudmCtrlProAudmMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    const u32 id = msg->msgId;
    for (const RangeRow &row : kRangeTable) {
        if (id >= row.first && id <= row.last) {
            u32 ret = row.handler(msg);
            if (ret != AUD_ENG_OK) {
                AUDM_ERR("[%s]Msg[%d] Send Failed,  ret = %d", __func__, static_cast<int>(id), static_cast<int>(ret));
            }
            return ret;
        }
    }
    AUDM_ERR("[%s]Unsupport Msg,  ID[%d]  ", __func__, static_cast<int>(id));
    AUDM_ERR("[%s]Msg[%d] Send Failed,  ret = %d", __func__, static_cast<int>(id), 1);
    return 1;
}

u32 AudmCtrlProApiMsg(const AudioMsg *msg)
{
    return AudmCtrlProAudmMsg(msg);
}

// Expects a non-null msg; AudmCtrlMsgHandler passes its own local one.
void AudmCtrlProSlaveMsg(const AudioMsg *msg)
{
    for (const SlaveRow &row : g_audmProSlaveMsgHandle) {
        if (row.msgId == msg->msgId) {
            row.handler(msg);
            return;
        }
    }
}

void AudmCtrlProAudSwhMsg(const AudioMsg *msg)
{
    AUDM_WARN("[%s][AudmCtrlProSlaveMsg] UnSupport Msg, MsgID[%d], SendTaskId[%d]", __func__,
              static_cast<int>(msg->msgId), static_cast<int>(msg->taskId));
}

// Reached directly for messages sent by AUD_TASK_AUDTIMER, and through TimerFamily when the
// heartbeat id comes from another sender. On the direct way other ids end in the error below.
u32 AudmCtrlProTimerMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    if (msg->msgId == AUDM_MSG_HEART_BEAT_TIMER) {
        AudmCtrlProHeartBeatMsg();
        return AUD_ENG_OK;
    }
    AUDM_ERR("[%s]AudmCtrl Rcv invalid timer msg[%u].", __func__, static_cast<u32>(msg->msgId));
    return 1;
}

u32 AudmCtrlProQuitMsg(const AudioMsg *msg)
{
    // The quit message goes out before this task's own loop is told to end. A failed broadcast is
    // logged but does not keep the master from quitting.
    if (SimpleBroadcast(msg) != AUD_ENG_OK) {
        AUDM_ERR("[%s]Msc Broadcast SimpMsg fail.", __func__);
    }
    // the loop ends once this handler returns
    (void)AudQuitTaskMsgLoop(AUD_TASK_AUDMCTRL);
    return AUD_ENG_OK;
}

// The special cases must be tested before the general broadcast at the end: quit also stops this
// task, flash data is loaded by the master, and the simple ids must not meet the data check.
u32 AudmCtrlProSysMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    if (msg->msgId == MSG_QUIT) {
        return AudmCtrlProQuitMsg(msg);
    }
    if (msg->msgId == MSG_FLASH_DATA) {
        u32 ret = AudmLoadFlash(msg);
        if (ret != AUD_ENG_OK) {
            AUDM_ERR("[%s]Audm LoadFlash Failed ! ret[0x%x]", __func__, ret);
        }
        return ret;
    }
    if (IsAlwaysSimpleSysMsg(msg->msgId)) {
        u32 ret = SimpleBroadcast(msg);
        if (ret != AUD_ENG_OK) {
            AUDM_ERR("[%s]Audm Transfermsg Failed ! ret[0x%x]", __func__, ret);
        }
        return ret;
    }
    return AudmBroadcastMsg(msg);
}

u32 AudmCtrlProConfMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    return AudmSendToCodecCpu(msg);
}

// Returns 1 for an id in the broadcast list, else 0.
u32 AudmMsgNeedBroadcast(u32 msgId)
{
    for (u32 id : g_AudmNeedBroadcastMsgs) {
        if (id == msgId) {
            return 1;
        }
    }
    return 0;
}

u32 AudmTransDevicesMsgToAudCtrl(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    return AudmMsgNeedBroadcast(msg->msgId) != 0 ? AudmBroadcastMsg(msg) : AudmSendToCodecCpu(msg);
}

u32 AudmCtrlProDevicesMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    switch (msg->msgId) {
        case MSG_MIC_ARRAY_MODE:
            return AudmCtrlSetMicArrayMode(msg);
        case MSG_COMPOUND_GAIN:
            return AudmProCompoundGainMsg(msg);
        // Both ids are accepted and reported as done without being sent to a cpu.
        case MSG_SET_OUTPUT_DEVICES:
        case MSG_SET_INPUT_DEVICES:
            return AUD_ENG_OK;
        // The result of the notification is dropped, so a port without a record does not show up
        // as a failed send in AudmCtrlProAudmMsg.
        case MSG_SYNC_MAIN_OUTPUT_INFO:
            (void)AudmCtrlNotifyMainOutputCaps(static_cast<u32>(msg->sdwParam1));
            return AUD_ENG_OK;
        case MSG_SCO_PAUSE:
            (void)AudmCtrlNotifyScoPause(static_cast<u32>(msg->sdwParam1));
            return AUD_ENG_OK;
        // The master handles the mute itself first and then passes the message on. Its id is in
        // the broadcast list, so it reaches every cpu.
        case MSG_LOCAL_MIC_MUTE:
            AudmCtrlProLocalMicMuteMsg(msg);
            return AudmTransDevicesMsgToAudCtrl(msg);
        default:
            return AudmTransDevicesMsgToAudCtrl(msg);
    }
}

u32 AudmCtrlProEffectMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    return AudmBroadcastMsg(msg);
}

u32 AudmCtrlProAIMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    u32 terminated = 0;
    // The hook returns 0 and leaves terminated at 0. Both values are only logged, and the message
    // is broadcast whatever they are.
    u32 ret = AudioAIPreProMsg(msg, &terminated);
    AUDM_LOG("ai pre process ret: %d, terminated: %d, msg: %d", static_cast<int>(ret), static_cast<int>(terminated),
             static_cast<int>(msg->msgId));
    return AudmBroadcastMsg(msg);
}

u32 AudmCtrlProSdlocnMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    // This family goes to the local cpu alone, neither broadcast nor sent to the codec cpu.
    return AudmSendToLocalCpu(msg);
}

u32 AudmCtrlProVolumeContrlMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    const u32 id = msg->msgId;
    // Three ids concern every cpu and are broadcast below; the rest of the volume family goes to
    // the codec cpu.
    if (id != MSG_SET_MIC_VOLUME_SCALE && id != MSG_SET_SPEAKER_VOLUME_SCALE && id != MSG_SET_WAVEOUT_MUTE) {
        return AudmSendToCodecCpu(msg);
    }
    if (id == MSG_SET_WAVEOUT_MUTE) {
        AUDM_LOG("[%s] AudmCtrlProVolumeContrlMsg got msgptr of waveout", __func__);
        AUDM_LOG("[%s]audm set g_audioDevInfo.waveOutMute [%d]", __func__, static_cast<int>(msg->sdwParam1));
        // Stored before the broadcast and kept if that fails, so MSG_GET_WAVEOUT_MUTE answers with
        // the value last requested.
        g_waveOutMute = static_cast<u32>(msg->sdwParam1);
    }
    u32 ret = SimpleBroadcast(msg);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Audm Transfermsg Failed ! ret[0x%x]", __func__, ret);
    }
    return ret;
}

// Replaces the scale by a flag and a gain, then broadcasts them. Scale 0 sends parameter 1 as 1
// and parameter 2 as -32; scale 2 sends 0 and -9.
u32 AudmProCompoundGainMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return 1;
    }
    // Read as signed, so a negative scale sent in the 64-bit word is caught by the range check
    // below and cannot index the table.
    const i64 scale = static_cast<i64>(msg->sdwParam1);
    AUDM_LOG("[%s]param 1 [%d] param 2 [%d]", __func__, static_cast<int>(scale), static_cast<int>(msg->sdwParam2));
    if (scale < 0 || scale >= static_cast<i64>(AUDM_COMPOUND_SCALE_NUM)) {
        AUDM_ERR("[%s]Audm Pro Compound Gain Msg param invalid scaleVal[%d]", __func__, static_cast<int>(scale));
        return 1;
    }
    AudioMsg gain = *msg;
    gain.sdwParam1 = scale == 0 ? 1u : 0u;
    // Widened as signed before it becomes unsigned, so -32 travels as 0xFFFFFFFFFFFFFFE0 and a
    // receiver that casts back gets -32 again.
    gain.sdwParam2 = static_cast<u64>(static_cast<i64>(kCompoundGain[scale]));
    return AudmMscBroadcastSimpMsg(&gain, AUD_TASK_AUDCTRL);
}

// Stores one side and sends the combined status. If input and output are both connected and the
// input is pulled, the status stays 1; it falls to 0 when the second side goes too. A value of
// which other than AUDM_DOVI_INPUT counts as output.
u32 AudmCtrlSendWireDoviStatus(u32 which, u8 connected)
{
    if (which == AUDM_DOVI_INPUT) {
        g_doviWireIn = connected;
    } else {
        g_doviWireOut = connected;
    }
    AudioMsg status = {AUD_TASK_AUDMCTRL, MSG_DOVI_WIRE_STATUS, 0, (g_doviWireIn != 0 || g_doviWireOut != 0) ? 1u : 0u,
                       0};
    // Addressed to the master's own task, so the status is handled as a separate message and not
    // inside this call.
    u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &status, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Set Dovi Wire Status Failed, lRet[0x%x]", __func__, ret);
    }
    return ret;
}

// Entry point for each message of the task: parse, record, then dispatch. Asynchronous messages
// return 0 whatever their handler reported; a synchronous one returns its handler's result.
extern "C" u32 AudmCtrlMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        AUDM_NULL_TRACE("osMsg");
        return 1;
    }
    AudioMsg msg = {};
    u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != AUD_ENG_OK) {
        // A refused sender gets a log line of its own. The %.16s limits stop the printing after 16
        // characters if a name has no terminator.
        if (ret == AUD_MSG_ERR_SENDER) {
            AUDM_ERR("[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]", __func__,
                     block->uid, block->msgId, block->sendProcName, block->sendTaskName);
        }
        // A synchronous requester waits for a response, so it gets an empty one even when its
        // message was refused or unreadable.
        if (block->kind == OS_MSG_KIND_SYN_REQ) {
            (void)OsMsgSynSendResp(block, nullptr, 0);
        }
        return 0;
    }
    // Recorded before the dispatch, so a message whose handler fails is in the ring too; messages
    // refused above are not.
    AudmCtrlRecMsg(AUD_TASK_AUDMCTRL, &msg);
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        return AudmCtrlProSynMsg(block, &msg);
    }
    // The sender chooses the path, so one id can mean different things: from AUD_TASK_AUDCTRL it
    // is looked up in the slave report table, from AUD_TASK_CLIENT in the range table.
    switch (msg.taskId) {
        case AUD_TASK_CLIENT:
        case AUD_TASK_AUDMCTRL:
        case AUD_TASK_CFG:
            (void)AudmCtrlProAudmMsg(&msg);
            break;
        case AUD_TASK_API:
            (void)AudmCtrlProApiMsg(&msg);
            break;
        case AUD_TASK_AUDCTRL:
        case AUD_TASK_MSC:
            AudmCtrlProSlaveMsg(&msg);
            break;
        case AUD_TASK_AUDTIMER:
            (void)AudmCtrlProTimerMsg(&msg);
            break;
        case AUD_TASK_AUDSWH:
            AudmCtrlProAudSwhMsg(&msg);
            break;
        // Messages from other senders are dropped without a log line; the message ring is where
        // they can still be seen.
        default:
            break;
    }
    return 0;
}

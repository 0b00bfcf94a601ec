/*
 * Output devices and routing of the playback task: the output type and the
 * main play device mode, the line out and line in, the output device
 * switches, the wiring of a device stream's channels in the output matrix,
 * the device monitor's events on the playback side, the system settings
 * passed to the HAL-out library and the output level report to the master
 * control task. Each handler records its value in g_aoInfo and, where
 * stated, tells the HAL-out library or the audio server. Task thread only;
 * device records are read under the device capability lock.
 */
#include <stdint.h>
#include <string.h>

#include "acm_queue.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_monitor_event.h"
#include "aud_log.h"
#include "auds_aotask_msg_internal.h"
#include "auds_queue.h"
#include "nae_ctrl.h"

namespace {

// Highest main play device mode accepted. kModeTable is sized from it, so raising it needs a new
// row too: a missing row would be zero-filled and read as type 0 with line-out mode 0.
constexpr u32 kModeMax = 8;
constexpr u32 kTypeMax = 5;
// Type 5 passes the kTypeMax check and reaches the HAL, but it has no row in kModeTable and no
// entry in AudAoGetOldOutPutMode, and AudmCtrlProOutpuModeEvent does not send its event.
constexpr u32 kTypeBt = 5;
constexpr u32 kLineOutModeMax = 3;
constexpr u32 kLineOutKeep = 4;
// One above kModeMax, so it cannot be mistaken for a mode that kModeTable knows.
constexpr u32 kNoMode = 9;
constexpr u32 kEventOutputMode = 12;
constexpr u32 kSubTypeOutputMode = 20;
// Record layout: the type at byte 0, a constant 1 at byte 8, the name from byte 14 and the flag
// right behind the name field, at 14 + 512 = 526. Bytes that are not written stay zero.
constexpr u32 kModeEventLen = 528;
constexpr u32 kModeNameOffset = 14;
constexpr u32 kModeNameMax = 512;
constexpr u32 kModeFlagOffset = 526;
constexpr u32 kCfgEventType = 1;
constexpr u32 kCfgEventSub = 2;
// The four levels of 4 bytes fill only the first 16 bytes of the report; the rest is sent as
// zeros.
constexpr u32 kDevReportLen = 336;
constexpr u32 kDevReportLevels = 4;
constexpr u32 kMonitEventLen = sizeof(AudioMonitorDeviceEvent);
constexpr u32 kMonitSampleChange = 1;
constexpr u32 kMonitConnectChange = 0;
constexpr u32 kPortTypeShare = 20;
constexpr u32 kDirectOut = 2;
constexpr u32 kDirectOutAlt = 4;
constexpr u32 kPortAutoMic = 31;       /* AUDIO_INPORT_AUTO_MIC */
constexpr u32 kMainOutDevice = 0;
constexpr u32 kOpsOutput = AUD_OUTPUT_E_OPS_L;

/* Main play device mode -> {output type, line-out mode (4 keeps it)}. */
struct ModeRow {
    u32 type;
    u32 lineOut;
};
// Indexed directly by mode, so every index must be checked against kModeMax first. Mode 6 gives
// type 1 with line-out mode 1, mode 8 gives type 3 with line-out mode 3. Rows 0 to 4 hold five
// different types, and AudAoGetOldOutPutMode is the inverse of just those rows.
constexpr ModeRow kModeTable[kModeMax + 1] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {2, 4}, {1, 2}, {1, 1}, {1, 3}, {3, 3}};

/* The device queues AudAoResetOutputList empties, in order. */
constexpr u32 kResetQueues[] = {Q_AO_OUT_RCA1_L_F,   Q_AO_OUT_RCA1_R_F,     Q_AO_OUT_RCA2_L_F,
                                Q_AO_OUT_RCA2_R_F,   Q_AO_OUT_TRS1_L_F,     Q_AO_OUT_TRS1_R_F,
                                Q_AO_OUT_HDMI1_L_F,  Q_AO_OUT_HDMI1_R_F,    Q_AO_OUT_SPK_L_LOW_F,
                                Q_AO_OUT_SPK_L_HIGH_F, Q_AO_OUT_SPK_R_LOW_F, Q_AO_OUT_SPK_R_HIGH_F,
                                Q_AO_OUT_MAINOUT_L_F, Q_AO_OUT_MAINOUT_C_F, Q_AO_OUT_MAINOUT_R_F,
                                Q_AO_OUT_USB_SPK_L_F, Q_AO_OUT_USB_SPK_R_F};

/* The auto microphone's out-ports and the summary last sent to the 3A task. */
u8 g_autoMicOutMap[AUD_AO_OUTPORT_TYPE_NUM];
// Starts at 0, which matches the empty map, so the first connected port counts as a change.
u8 g_autoMicLastSummary;

AudAoStatusCtrlInfo &St()
{
    return g_aoInfo.aostatusCtrlInfo;
}

// Turns an output type back into a mode: type 3 gives mode 2, and kModeTable[2] leads back to type
// 3. Types of 5 and above give kNoMode. Keep kReverse in step with the first five rows of
// kModeTable.
u32 AudAoGetOldOutPutMode(u32 type)
{
    static constexpr u32 kReverse[] = {0, 1, 4, 2, 3};
    return type < sizeof(kReverse) / sizeof(kReverse[0]) ? kReverse[type] : kNoMode;
}

u32 AnyAutoMicOut()
{
    for (u8 v : g_autoMicOutMap) {
        if (v != 0) {
            return 1;
        }
    }
    return 0;
}

// Limits a reported channel count to the size of the sub array, so the loops and fixed indexes in
// AudProcDevStreamAoConnect stay inside it.
u32 SubCount(u32 count)
{
    return count < AUD_DEV_SUB_NUM ? count : AUD_DEV_SUB_NUM;
}

void Map(const AudInDeviceCap &in, u32 k, const AudOutDeviceCap &out, u32 j, u32 connect)
{
    (void)AudAoSetMapByInPortID(in.sub[k].equipId, out.sub[j].equipId, connect);
}

/* Sends MSG_SET_LOOP to AUDCTRL for the auto microphone on the main output;
 * true when it went out. */
bool SetLocalLoopByStream(u32 connect)
{
    AudioMsg msg = {};
    msg.msgId = MSG_SET_LOOP;
    msg.sdwParam1 = connect;
    // A false return makes AudProcDevStreamAoConnect go on and wire the stream through the matrix
    // instead.
    if (AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 0) != 0) {
        return false;
    }
    AO_INFO("AO set local loop ....");
    return true;
}

// The entry is written before the summary is taken, so the message already reflects this change.
// Connecting port A and then port B gives summary 1 both times; it falls back to 0 only when both
// are disconnected. The caller must have checked outPort against AUD_AO_OUTPORT_TYPE_NUM.
void UpdateAutoMicOutMap(u32 outPort, u32 connect)
{
    g_autoMicOutMap[outPort] = static_cast<u8>(connect & 1u);
    const u32 summary = AnyAutoMicOut();
    AudioMsg msg = {};
    msg.msgId = MSG_AUTO_MIC_OUT_STATE;
    msg.sdwParam1 = summary;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDMAEC, &msg, 0);
    AO_INFO("Auto Mic out change. update aec status. map:%u, ret = 0x%x.", connect, ret);
    // The state message goes out on each call, but the local-in queue is emptied only when the
    // summary flips between 0 and 1. Adding a second port therefore does not drop frames the first
    // one is still using.
    if (summary != g_autoMicLastSummary) {
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_LOCALIN_TO_AO_MATRIX_F, __FILE__, __LINE__);
    }
    g_autoMicLastSummary = static_cast<u8>(summary);
}

}  // namespace

extern "C" {

/* ---- operations ---- */

u32 AudAoSetOutPutModeToHal(u32 type)
{
    // The check comes before the store, so outputType never holds a value above kTypeMax through
    // this path.
    if (type > kTypeMax) {
        AO_DBG(AO_DBG_ERROR, "Unsupported output mode[%d].", static_cast<int>(type));
        return 1;
    }
    St().outputType = type;
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_OUTPUT_TYPE, type);
    AO_LOG(AUD_LOG_INFO, "AO Task Rcv Ctrl Msg!set output mode[%d] ret[%d]", static_cast<int>(type),
           static_cast<int>(ret));
    return ret;
}

u32 AudAoSetLineOutModeToHal(u32 mode)
{
    if (mode > kLineOutModeMax) {
        AO_DBG(AO_DBG_ERROR, "Unsupported lineout mode[%d].", static_cast<int>(mode));
        return 1;
    }
    // The stored mode is also what AudAoSelectMainPlayDevMode compares with to decide whether the
    // line out has to change at all.
    St().lineOutMode = mode;
    AO_LOG(AUD_LOG_INFO, "AO Task Rcv Ctrl Msg!set lineout type[%d] ", static_cast<int>(mode));
    return AoHalCmdU32(AO_HAL_CMD_LINE_OUT_MODE, mode);
}

// Builds the fixed-size record in a zeroed stack buffer and hands it to AudmCtrlNotifyEvent. A
// type without a usable name is still announced, with an empty name field.
void AudmCtrlProOutpuModeEvent(u32 type)
{
    if (type > kTypeMax) {
        AO_ERR("mode invail mode[%d].", static_cast<int>(type));
        return;
    }
    u8 record[kModeEventLen] = {};
    const u32 one = 1;
    memcpy(&record[0], &type, sizeof(type));
    memcpy(&record[8], &one, sizeof(one));
    const char *name = AudGetAudsOutPutStr(type);
    const size_t len = name != nullptr ? strlen(name) : 0;
    // An overlong name is left out, not cut. With at most 511 characters copied, the zeroed buffer
    // always leaves a terminator inside the 512-byte field.
    if (name == nullptr || len >= kModeNameMax) {
        AO_ERR("[%s]get outputmode name fail, strcpy_s ret[%d]", __func__, -1);
    } else {
        memcpy(&record[kModeNameOffset], name, len);
    }
    record[kModeFlagOffset] = 1;
    AO_LOG(AUD_LOG_INFO, "Output mode change [%d]", static_cast<int>(type));
    // For this type the record is built and logged but not sent.
    if (type != kTypeBt) {
        AudmCtrlNotifyEvent(kSubTypeOutputMode, record, static_cast<i32>(kModeEventLen));
    }
}

// Packs a setting into one 64-bit event argument: the translated message id in the low half, the
// value in the high half. Id 7 with value 2 becomes 0x0000000200000007.
void AudAoSendCfgToAudioServer(u32 msgId, u32 value)
{
    const u32 naeId = AudEngMsg2NaeMsg(msgId);
    // The value is widened before the shift, because shifting a 32-bit integer by 32 is undefined.
    NAEEvent event = {kCfgEventType, kCfgEventSub, static_cast<u64>(naeId) | (static_cast<u64>(value) << 32),
                      nullptr, 0};
    NAEOnEvent(&event);
    AO_LOG(AUD_LOG_INFO, "Ao SendCfg To AudioServer MsgId[%d] value[%d]", static_cast<int>(msgId),
           static_cast<int>(value));
}

// One queue that fails to clear does not stop the others. The result is that of the last entry in
// kResetQueues.
u32 AudAoResetOutputList(void)
{
    u32 ret = 0;
    for (u32 q : kResetQueues) {
        ret = AcmClearQueNodeEx(AudsQueHandlePtr(), q, __FILE__, __LINE__);
    }
    return ret;
}

// Forwards a monitor event to the HAL unchanged, provided its direction is one of the two output
// values and a HAL command function is set. The caller must pass a pointer to a whole
// AudioMonitorDeviceEvent, as no length is given.
void AudsAoCmdMonitEvent(const void *info)
{
    if (info == nullptr) {
        AO_NULL(__func__, "devInfo");
        return;
    }
    AudioMonitorDeviceEvent copy;
    // Copying to a local makes the field reads independent of how the source is aligned.
    memcpy(&copy, info, sizeof(copy));
    if (copy.direct != kDirectOut && copy.direct != kDirectOutAlt) {
        return;
    }
    if (AoHalCmdFn() != nullptr) {
        (void)AoHalCmd(AO_HAL_CMD_MONITOR_EVENT, &copy);
    }
}

// Pairs the channels of two devices and sets or clears each pair in the output matrix. The pairing
// depends only on the two channel counts, so a disconnect clears the pairs its connect made as
// long as those counts stay the same.
u32 AudProcDevStreamAoConnect(u32 inDevice, u32 outDevice, u32 connect)
{
    const char *func = "AudProcDevStreamAoConnect";
    // Taken before the lookups and held until return, because in and out point to records that are
    // read right down to the last log line.
    AudmDevCapGuard guard;
    const AudInDeviceCap *in = AudioGetDeviceInPort(inDevice);
    if (in == nullptr) {
        AO_NULL(func, "inPortCap");
        return AUD_AO_ERR_NULL;
    }
    const AudOutDeviceCap *out = AudioGetDeviceOutPort(outDevice);
    if (out == nullptr) {
        AO_NULL(func, "outPortCap");
        return AUD_AO_ERR_NULL;
    }
    AO_INFO("AO Stream(%s -> %s) connect:%u.", in->caps.devName, out->caps.devName, connect);
    const u32 i = SubCount(in->caps.subCount);
    const u32 o = SubCount(out->caps.subCount);
    if (i == 0 || o == 0) {
        AO_DBG(AO_DBG_ERROR, "AO set devStream connect map[%u], [0x%x] -> [0x%x]! not subdev!", connect, inDevice,
               outDevice);
        return AUD_AO_ERR_PARAM;
    }
    // The message is sent only if both port tests hold. Once it is out, the loop replaces the
    // matrix wiring, so neither the map nor the auto microphone state is touched. If sending
    // fails, the normal path below takes over.
    if (in->adaptId == kPortAutoMic && outDevice == kMainOutDevice && SetLocalLoopByStream(connect)) {
        return 0;
    }
    // The range test protects the index into g_autoMicOutMap; a port beyond it is still wired
    // below.
    if (in->adaptId == kPortAutoMic && out->adaptId < AUD_AO_OUTPORT_TYPE_NUM) {
        UpdateAutoMicOutMap(out->adaptId, connect);
    }
    // A single output channel receives every input channel. One input and one output also end
    // here, as a single pair.
    if (o == 1) {
        for (u32 k = 0; k < i; k++) {
            Map(*in, k, *out, 0, connect);
        }
    } else if (i == 1) {
        // A single input channel is copied to every output channel.
        for (u32 j = 0; j < o; j++) {
            Map(*in, 0, *out, j, connect);
        }
    } else if (o == 2 && i == 2) {
        Map(*in, 0, *out, 0, connect);
        Map(*in, 1, *out, 1, connect);
    } else if (o == 2 && i == 3) {
        // Three inputs on two outputs: the outer channels 0 and 2 go to outputs 0 and 1, and the
        // middle input stays unconnected.
        Map(*in, 0, *out, 0, connect);
        Map(*in, 2, *out, 1, connect);
    } else if (o == 3 && i == 2) {
        // Two inputs on three outputs: they take the outer outputs 0 and 2, and the middle output
        // gets nothing.
        Map(*in, 0, *out, 0, connect);
        Map(*in, 1, *out, 2, connect);
    } else if (o == 3 && i >= 3) {
        // With three outputs, only the first three input channels are wired, one to one; further
        // inputs are left out.
        Map(*in, 0, *out, 0, connect);
        Map(*in, 1, *out, 1, connect);
        Map(*in, 2, *out, 2, connect);
    } else {
        // Reached by the remaining pairings, such as two outputs with more than three inputs. No
        // channel is mapped for them.
        AO_DBG(AO_DBG_ERROR, "AO Stream(%s -> %s) connect:%u. no support!", in->caps.devName, out->caps.devName,
               connect);
    }
    return 0;
}

/* ---- handlers ---- */

void AudAoSelectMainPlayDevMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 mode = AoP1(msg);
    // Compares the whole 64-bit parameter, not the shortened copy: 0x100000001 would otherwise
    // pass as mode 1. This check is also what keeps the kModeTable index in range.
    if (msg->sdwParam1 > kModeMax) {
        AO_DBG(AO_DBG_ERROR, "Unsupported output device or mode[%d].", static_cast<int>(mode));
        return;
    }
    AO_INFO("[%s]AO Task Rcv Ctrl Msg! MsgID[0x%x]", __func__, static_cast<u32>(msg->msgId));
    AoStore(St().outputMode, mode);  // the inspection reads it from the master control task
    AO_LOG(AUD_LOG_INFO, "AO Task Rcv Ctrl Msg!Select main play device[%d] ", static_cast<int>(mode));
    const u32 hal = AoHalCmdU32(AO_HAL_CMD_MAIN_PLAY_DEVMODE, mode);
    if (hal != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE CMD Failed[%x]", __func__, hal);
    }
    // Not const, because its address is passed to AudmCtrlNotifyNAEEvent below.
    u32 type = kModeTable[mode].type;
    const u32 lineOut = kModeTable[mode].lineOut;
    (void)AudAoSetOutPutModeToHal(type);
    AudmCtrlProOutpuModeEvent(type);
    AudmCtrlNotifyNAEEvent(kEventOutputMode, &type, sizeof(type));
    // Skips rows that keep the line out and modes already in force. Mode 6 asks for line-out mode
    // 1, so with 1 already stored neither the HAL nor the audio server hears of it.
    if (lineOut != kLineOutKeep && lineOut != St().lineOutMode) {
        (void)AudAoSetLineOutModeToHal(lineOut);
        AudAoSendCfgToAudioServer(MSG_LINEIN_MODE, lineOut);
    }
}

// Sets the output by type instead of by mode, the reverse direction of AudAoSelectMainPlayDevMode,
// and leaves the line out alone. If the HAL step fails, neither the audio server nor the event
// receivers are told.
void AudAoSetOutPutMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // A parameter wider than 32 bits is pinned to the maximum so that the range check rejects it;
    // cutting it would turn 0x100000002 into the valid type 2.
    const u32 type = msg->sdwParam1 > UINT32_MAX ? UINT32_MAX : AoP1(msg);
    const u32 mode = AudAoGetOldOutPutMode(type);
    AoStore(St().outputMode, mode);
    const u32 ret = AudAoSetOutPutModeToHal(type);
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_OUTPUT_TYPE CMD Failed[%x]", __func__, ret);
        return;
    }
    // Type 5 gets this far without a matching mode, so the server message is left out for it.
    if (mode != kNoMode) {
        AudAoSendCfgToAudioServer(MSG_OUTPUT_MODE, mode);
    }
    AudmCtrlProOutpuModeEvent(type);
}

void AudAoSetLineOutMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // Pinned to the maximum like the output type, so an oversized parameter fails the range check
    // instead of wrapping into a valid mode.
    const u32 ret = AudAoSetLineOutModeToHal(msg->sdwParam1 > UINT32_MAX ? UINT32_MAX : AoP1(msg));
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_LINEOUT_MODE CMD Failed[%x]", __func__, ret);
    }
}

void AudAoProLineOutInsert(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 inserted = AoP1(msg);
    AO_INFO("[%s]Line Out Insert[%d]", __func__, static_cast<int>(inserted));
    St().lineOutInsert = inserted;
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_LINE_OUT_INSERT, inserted);
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_LINEOUT_INSERT CMD Failed[%x]", __func__, ret);
    }
}

// Only records the mode; neither the HAL nor the matrix is informed here.
void AudAoProLineInMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    St().lineInMode = AoP1(msg);
    AO_LOG(AUD_LOG_INFO, "AO Set LineIn Mode Success! bLineInMode<%u>", St().lineInMode);
}

// Any nonzero parameter counts as type 1. The type decides whether the RCA and TRS1 inputs are
// routed to the aux output.
void AudAoSetLineType(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 type = msg->sdwParam1 != 0 ? 1u : 0u;
    St().lineInType = static_cast<u8>(type);
    AO_INFO("[%s]set line in type<%u>", __func__, type);
    // The connect flag is the inverse of the type: type 0 gives 1 and connects the four paths
    // below, type 1 gives 0 and disconnects them.
    const u32 e = 1u - type;
    (void)AudAoSetMapByInPortID(AUD_INPUT_E_RCA_L, AUD_OUTPUT_E_AUXOUT_L, e);
    (void)AudAoSetMapByInPortID(AUD_INPUT_E_RCA_R, AUD_OUTPUT_E_AUXOUT_R, e);
    (void)AudAoSetMapByInPortID(AUD_INPUT_E_TRS1_L, AUD_OUTPUT_E_AUXOUT_L, e);
    (void)AudAoSetMapByInPortID(AUD_INPUT_E_TRS1_R, AUD_OUTPUT_E_AUXOUT_R, e);
}

// Calls a dedicated function pointer of the HAL library rather than a command code, so the pointer
// has to be tested here.
void AudAoSetAdaptScoSample(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoSetScoSampleFn fn = g_aoInfo.halAdaptFunc.setScoSampleFunc;
    if (fn == nullptr) {
        AO_NULL(__func__, "g_aoInfo.halAdaptFunc.setScoSampleFunc");
        return;
    }
    (void)fn(AoP1(msg));
    AO_LOG(AUD_LOG_INFO, "Ao Set AdaptSco Sample<%d> success!", static_cast<int>(AoP1(msg)));
}

// Empties the device queues before the HAL gets the reset command, so frames queued earlier are
// dropped rather than carried past it.
void AudAOProcResetI2sMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AO_LOG(AUD_LOG_INFO, "Ao rcv reset ao iis msg.");
    (void)AudAoResetOutputList();
    (void)AoHalCmdU32(AO_HAL_CMD_RESET_IIS, AoP1(msg));
}

// This handler and the next two hand the parameter to the HAL as it came: no range is checked and
// nothing is kept in g_aoInfo.
void AudAoSetSpeakerVolumn(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    (void)AoHalCmdU32(AO_HAL_CMD_SYS_SPK_VOLUME, AoP1(msg));
}

void AudAoSetSpeakerMute(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    (void)AoHalCmdU32(AO_HAL_CMD_SYS_SPK_MUTE, AoP1(msg));
}

void AudAoSetEnumOutPutDev(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    (void)AoHalCmdU32(AO_HAL_CMD_SYS_OUTPUT_DEVICES, AoP1(msg));
}

// Takes nothing from the request, so its content does not matter.
void AudAOReportSysDevInfo(const AudioMsg *msg)
{
    (void)msg;
    u8 report[kDevReportLen] = {};
    for (u32 i = 0; i < kDevReportLevels; i++) {
        // Loaded atomically, so a level that changes at this moment is read either old or new,
        // never half of each.
        const i32 level = __atomic_load_n(&g_aoInfo.outVolInfo[i].volLevel, __ATOMIC_ACQUIRE);
        memcpy(&report[i * sizeof(i32)], &level, sizeof(level));
    }
    AudioMsg out = {};
    out.msgId = MSG_SYS_GET_AO_DEV_INFO;
    // The message carries the address of a stack buffer, which is valid only until this function
    // returns.
    out.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(report));
    out.sdwParam2 = kDevReportLen;
    const u32 ret = AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &out, 1);
    if (ret != 0) {
        AO_ERR("[%s]Ao Send Dev Info MSG Failed! ret[0x%x]", __func__, ret);
    }
}

// The switch is stored per adaptId, not per device id, so two devices with the same adaptId share
// one switch.
void AudAoProcOutDeviceSwitch(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 on = msg->sdwParam2 != 0 ? 1u : 0u;
    AudmDevCapGuard guard;
    // A device id wider than 32 bits is treated as unknown instead of being cut to some other
    // device's id.
    const AudOutDeviceCap *cap = msg->sdwParam1 <= UINT32_MAX ? AudioGetDeviceOutPort(AoP1(msg)) : nullptr;
    if (cap == nullptr) {
        AO_NULL(__func__, "outPortCap");
        return;
    }
    AO_LOG(AUD_LOG_INFO, "operate deivce out[%s] switch [%u]!", cap->caps.devName, on);
    if (cap->adaptId < AUD_AO_OUTPORT_TYPE_NUM) {
        g_aoInfo.outDeviceSwitch[cap->adaptId] = static_cast<u8>(on);
    }
}

// Connect and disconnect run through the same function and differ only in the last argument, so
// both use the same channel pairing.
void AudSetDevStreamAoConnect(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    (void)AudProcDevStreamAoConnect(AoP1(msg), AoP2(msg), 1);
}

void AudSetDevStreamAoDisconnect(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    (void)AudProcDevStreamAoConnect(AoP1(msg), AoP2(msg), 0);
}

// Without a HAL command function the event is dropped as a whole, the aux reference included. The
// payload is copied to a local before its fields are read.
void AudAOProcMonitEventMsg(const AudioMsg *msg)
{
    if (AoHalCmdFn() == nullptr) {
        AO_NULL(__func__, "g_aoInfo.halAdaptFunc.cmdControlFunc");
        return;
    }
    const void *data = AudioMsgGetData(msg, kMonitEventLen);
    if (data == nullptr) {
        AO_NULL(__func__, "rcvData");
        return;
    }
    AudioMonitorDeviceEvent ev;
    memcpy(&ev, data, sizeof(ev));
    // Tested before the direction filter, so a sample change on the share port updates the aux
    // reference whatever its direction.
    if (ev.eventType == kMonitSampleChange && ev.portType == kPortTypeShare) {
        AO_INFO("kit aux enable[%u]", static_cast<u32>(ev.insert));
        AoStore(g_aoInfo.auxRefEnable, ev.insert);
    }
    if (ev.direct != kDirectOut && ev.direct != kDirectOutAlt) {
        return;
    }
    AO_INFO("AoProcMonitEventMsg eventType[%u], portType[%u], cardId[%d], deviceId[%d], insert[%d]", ev.eventType,
            ev.portType, static_cast<int>(ev.cardId), static_cast<int>(ev.deviceId), static_cast<int>(ev.insert));
    // Insertion is handled before the format, so a newly connected port is already known when its
    // rate and channel count are processed below.
    if (ev.eventType == kMonitConnectChange) {
        AudOutputPortInsertEventPro(ev.portType, ev.insert);
    }
    // Runs for connect events as well as sample changes; the low 16 bits of rate and channel count
    // are used.
    AudOutputPortRateChangePro(ev.portType, ev.pcm.rate & 0xFFFFu, ev.pcm.channels & 0xFFFFu);
}

// The flag is set to 1 on every message, also for state 0, so it records that a state has arrived,
// not that a stream is running. The state itself drives both the used and the enable setting of
// the output.
void AudAoRcvUacOutStreamState(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoUacInfo &uac = g_aoInfo.uacInfo;
    const u32 state = AoP1(msg);
    uac.uacOutStreamFlag = 1;
    (void)AudSetOutputUsed(kOpsOutput, state);
    (void)AudSetOutputEnable(kOpsOutput, state);
    // Compared before the store below, which would otherwise overwrite the old value that the log
    // needs.
    if (state != uac.OPSUacOutStreamState) {
        AO_LOG(AUD_LOG_INFO, "Ao Rcv stream state, Status[%u -> %u]", uac.OPSUacOutStreamState, state);
    }
    uac.OPSUacOutStreamState = state;
}

// Logged before the store, so the line shows both the old and the new value.
void AudAOProcEnableUvacMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoUacInfo &uac = g_aoInfo.uacInfo;
    const u32 v = AoP1(msg);
    AO_INFO("[%s]Ao opsPermSwitch Status Changed, Old Mode[%d]->New Mode[%d]", __func__,
            static_cast<int>(uac.opsPermSwitch), static_cast<int>(v));
    uac.opsPermSwitch = v;
}

void AudAOProcOpsPlugStatus(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    g_aoInfo.uacInfo.opsPlugState = AoP1(msg);
    AO_INFO("%s opsPlugState status:[%d]", __func__, static_cast<int>(g_aoInfo.uacInfo.opsPlugState));
}

void AudAOProcAndroidRecordMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    St().AndroidRecordstatus = AoP1(msg);
    AO_INFO("[%s]Ao Set Android Recording, Status[%d]", __func__, static_cast<int>(St().AndroidRecordstatus));
    AO_DBG(AO_DBG_INFO, "Ao Set Android Recording, Status[%d]", static_cast<int>(St().AndroidRecordstatus));
}

void AudAoProcEnforceSPK(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 flag = AoP1(msg);
    AO_INFO("[%s]AudAoProcEnforceSPK bEnforceFlag[%x]", __func__, flag);
    // A repeated flag ends here, so the HAL is called only when the value differs from the stored
    // one.
    if (flag == St().EnableInnerSpk) {
        AO_ERR("[%s]The inner spk enforeced flag is not changed, bEnforceFlag[%x]", __func__, flag);
        return;
    }
    St().EnableInnerSpk = flag;
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_INNER_SPK_ENABLE, flag);
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_ENABLE_INNERSPK CMD Failed[%x]", __func__, ret);
    }
}

}  // extern "C"

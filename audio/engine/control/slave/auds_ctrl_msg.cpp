/*
 * Message handling of the slave control task: the handler the message loop
 * calls, the table by source task, the ids routed to one worker task ahead
 * of everything else, and the table by message id whose rows forward to the
 * worker tasks or name a handler of auds_ctrl_own.cpp.
 */
#include <atomic>
#include <cstring>

#include "aud_log.h"
#include "auds_mic_array.h"
#include "auds_ctrl_internal.h"

// Stays a macro so that __FILE__ and __LINE__ expand where the trace is written; as a function it
// would report its own position for all callers.
#define SLAVE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

namespace {

// Null until AudsCtrlSetFirSave installs a function. The release store there pairs with the
// acquire load in ProSaveFir, so whatever the installing thread wrote beforehand is visible when
// AUDCTRL calls the function.
std::atomic<AudsCtrlFirSaveFn> g_firSave{nullptr};

using AudCtrlMsgFn = u32 (*)(AudioMsg *msg);

/* ---- the forwards a table row describes ---- */
constexpr u32 kMaxDst = 4;
// The first count entries of dst are used, in order. Unlisted slots are filled with zero, so count
// has to equal the number of tasks listed: one too few drops the last task, one too many addresses
// task 0. A route with more than kMaxDst tasks needs that constant raised first.
struct AudCtrlRoute {
    u32 dst[kMaxDst];
    u32 count;
    u32 dataMode;   // AudsDataMode
    u32 onCodecCpu; // to the tasks of the codec cpu
};

// A table row: a forward (fn null) or a handler of its own.
struct AudCtrlMsgRow {
    // AudCtrlProAPIMsg stops at the first row with a matching id, so a second row for the same id
    // would have no effect.
    u32 msgId;
    AudCtrlMsgFn fn;
    // Must be set whenever fn is null, because AudCtrlProAPIMsg then dereferences it without a
    // test. With fn set it is not read and stays null.
    const AudCtrlRoute *route;
};

// Picks the handler by the sending task. A message from a task without a row is still recorded by
// AudCtrlMsgHandler, but nothing acts on it.
struct AudCtrlTaskMsgRow {
    u32 srcTask;
    AudCtrlMsgFn fn;
};

// Names just an id and a task; the data mode and the cpu are the same for all routed ids and are
// set in AudCtrlProAPIMsg.
struct AudCtrlRoutedRow {
    u32 msgId;
    u32 dst;
};

const u32 kAO = AUD_TASK_AUDAO;
const u32 kAI = AUD_TASK_AUDAI;
const u32 kMAEC = AUD_TASK_AUDMAEC;
const u32 kAM = AUD_TASK_AUDAM;
const u32 kDEC = AUD_TASK_AUDDEC;
const u32 kSL = AUD_TASK_AUDSL;
const u32 kMONIT = AUD_TASK_AUDMONIT;
const u32 kULTRA = AUD_TASK_AUDULTRASOUND;
const u32 kDBG = AUD_TASK_AUDDBG;

// With AUDS_DATA_NONE both parameters travel as plain numbers and no data is attached. A message
// whose parameters describe a data block needs one of the other modes.
const AudCtrlRoute kToAO = {{kAO}, 1, AUDS_DATA_NONE, 0};
const AudCtrlRoute kToAI = {{kAI}, 1, AUDS_DATA_NONE, 0};
const AudCtrlRoute kToMAEC = {{kMAEC}, 1, AUDS_DATA_NONE, 0};
// The API mode decides per message id through AudIsApiDataMsg, so one route can serve ids that
// carry data as well as ids that don't.
const AudCtrlRoute kToAMApi = {{kAM}, 1, AUDS_DATA_API, 0};
const AudCtrlRoute kToDECApi = {{kDEC}, 1, AUDS_DATA_API, 0};
const AudCtrlRoute kToMONITApi = {{kMONIT}, 1, AUDS_DATA_API, 0};
const AudCtrlRoute kToULTRA = {{kULTRA}, 1, AUDS_DATA_ENGINE, 0};
// Two destinations mean two independent sends, DEC first and AO second; a failure of the first
// does not hold back the second.
const AudCtrlRoute kToDECAO = {{kDEC, kAO}, 2, AUDS_DATA_ENGINE, 0};
// The last field is 1 here, so the message goes to the AI and AO tasks of the cpu that
// AudsGetCodecCpuID names, not necessarily to those of the local one.
const AudCtrlRoute kCodecAIAO = {{kAI, kAO}, 2, AUDS_DATA_NONE, 1};
const AudCtrlRoute kCodecAIAOMAECAM = {{kAI, kAO, kMAEC, kAM}, 4, AUDS_DATA_NONE, 1};
const AudCtrlRoute kCodecAIAOMONIT = {{kAI, kAO, kMONIT}, 3, AUDS_DATA_NONE, 1};
const AudCtrlRoute kAMMAECAO = {{kAM, kMAEC, kAO}, 3, AUDS_DATA_NONE, 0};
// The same three tasks as kAMMAECAO but with AO ahead of MAEC. The sends follow the list, so
// merging the two routes would change the order for one of their messages.
const AudCtrlRoute kAMAOMAEC = {{kAM, kAO, kMAEC}, 3, AUDS_DATA_NONE, 0};
const AudCtrlRoute kAOMAEC = {{kAO, kMAEC}, 2, AUDS_DATA_NONE, 0};
const AudCtrlRoute kMAECAO = {{kMAEC, kAO}, 2, AUDS_DATA_NONE, 0};
const AudCtrlRoute kAOMAECAI = {{kAO, kMAEC, kAI}, 3, AUDS_DATA_NONE, 0};
const AudCtrlRoute kAIAMMAEC = {{kAI, kAM, kMAEC}, 3, AUDS_DATA_NONE, 0};
const AudCtrlRoute kAMDEC = {{kAM, kDEC}, 2, AUDS_DATA_NONE, 0};
const AudCtrlRoute kAOAM = {{kAO, kAM}, 2, AUDS_DATA_NONE, 0};
const AudCtrlRoute kAIMONIT = {{kAI, kMONIT}, 2, AUDS_DATA_NONE, 0};
// The data is asked for without consulting the id. AudCtrlForward still drops to a plain message
// when the message system holds no data for it.
const AudCtrlRoute kMALink = {{kAM, kSL, kMAEC, kAI}, 4, AUDS_DATA_ALWAYS, 0};
const AudCtrlRoute kToAIData = {{kAI}, 1, AUDS_DATA_ALWAYS, 0};
const AudCtrlRoute kToDBGData = {{kDBG}, 1, AUDS_DATA_ALWAYS, 0};
// Not named by a table row; ProEffectMic uses it directly after its trace.
const AudCtrlRoute kMAECAIAMAO = {{kMAEC, kAI, kAM, kAO}, 4, AUDS_DATA_NONE, 0};

// The engine interface's messages that carry data.
// Routed to one task ahead of the table, whatever row it has for them.
const AudCtrlRoutedRow kRouted[] = {
    {MSG_FLASH_DATA, kAO}, {MSG_OUTPUT_GAIN, kAO}, {MSG_OUTPUT_SWITCH, kAO}, {MSG_LOCAL_SPK_QUIET, kAO},
    {MSG_AUDIO_MAP, kAO}, {MSG_COMPOUND_GAIN, kAO}, {MSG_LINEOUT_MODE, kAO}, {MSG_GAIN_LEVEL_STEP, kAO},
    {MSG_GAIN_STEP_BELOW_ZERO, kAO}, {MSG_ENABLE_AO_SPLIT, kAO}, {MSG_ENABLE_SELECT_SPK, kAO},
    {MSG_TERM_SHUT_DOWN, kAO}, {MSG_EQ_SET, kAO}, {MSG_SET_SPEAKER_VOLUME_SCALE, kAO},

    {MSG_INPUT_GAIN, kAI}, {MSG_INPUT_SWITCH, kAI}, {MSG_INPUT_INSERT, kAI}, {MSG_AIO_MAP, kAI},
    {MSG_VOL_INFO_SWITCH, kAI}, {MSG_MA_SET_SLEEP, kAI}, {MSG_SYNC_MIC_KEY_CTRL, kAI}, {MSG_INPUT_KEY_SWITCH, kAI},
    {MSG_SOFTMIC_GAIN, kAI}, {MSG_SOFTMIC_GAIN_ENABLE, kAI}, {MSG_LINEIN_TO_REMOTE, kAI}, {MSG_SR_SWITCH, kAI},
    {MSG_SET_MIC_VOLUME_SCALE, kAI},

    {MSG_MOTOR_STATUS, kMAEC}, {MSG_LEAK_THD, kMAEC}, {MSG_SET_LEAK_LEVEL, kMAEC}, {MSG_SET_MAEC_NLP_THRD, kMAEC},
    {MSG_SET_MAEC_BLOCK, kMAEC}, {MSG_SET_MAEC_RES_FACTOR, kMAEC}, {MSG_SET_MAEC_RES_MAKERATE, kMAEC},
    {MSG_SET_MAEC_RES1_UPFACT, kMAEC}, {MSG_SET_MAEC_RES2_UPFACT, kMAEC}, {MSG_SET_MAEC_MDF_UPDATE_THRD, kMAEC},
    {MSG_SET_MAEC_SIN_LOW_THRD, kMAEC}, {MSG_SWITCH_MAEC_ANS_DYN, kMAEC}, {MSG_NOISE_MODE, kMAEC},
    {MSG_MIC_RUN_MUTE, kMAEC}, {MSG_SET_DEREVERB_PARAM, kMAEC}, {MSG_DNN_DEREVERB_SET, kMAEC},
    {MSG_DNN_DEREVERB_SET2, kMAEC}, {MSG_SET_FREQ_SHIFT_ENABLE, kMAEC}, {MSG_SET_FREQ_SHIFT, kMAEC},
    {MSG_SET_32MS_ENABLE, kMAEC}, {MSG_SET_AECKL_ENABLE, kMAEC}, {MSG_RESET_MAEC, kMAEC},
    {MSG_UPDATE_MAEC_SR, kMAEC},

    {MSG_RTCP_STREAM, kAM}, {MSG_INPUT_CHANNEL_GAIN, kAM}, {MSG_CHANNEL_MUTE, kAM}, {MSG_ADD_ENCODER, kAM},
    {MSG_DEL_ENCODER, kAM}, {MSG_AUTH_DTMF_NO, kAM}, {MSG_CHAN_MIC_MUTE, kAM}, {MSG_ENC_HOLD, kAM},
    {MSG_OUT_STREAM_START, kAM}, {MSG_REMOTE_PKT_LOSS, kAM}, {MSG_AGC_SET, kAM}, {MSG_AI_DELAY, kAM},
    {MSG_ENC_PACK_TIMELEN, kAM}, {MSG_FEC_ENC_CTRL, kAM},

    {MSG_OUTPUT_CHANNEL_GAIN, kDEC}, {MSG_ADD_DECODER, kDEC}, {MSG_DEL_DECODER, kDEC}, {MSG_CHAN_SPK_QUIET, kDEC},
    {MSG_RTP_DATA, kDEC}, {MSG_JITT_CTRL, kDEC}, {MSG_ADD_CODEC_CAP, kDEC}, {MSG_DEL_CODEC_CAP, kDEC},
    {MSG_DEC_HOLD, kDEC}, {MSG_IN_STREAM_START, kDEC}, {MSG_PLC_TEST, kDEC}, {MSG_FEC_DEC_CTRL, kDEC},

    {MSG_SET_MIC_CHECK, kSL}, {MSG_SET_ANGLE_RANGE, kSL}, {MSG_START_CONSISTENCY, kSL}, {MSG_CHECK_BOARD_MIC, kSL},
    {MSG_SET_PHASE_PARAM, kSL}, {MSG_START_PHASE_CHECK, kSL}, {MSG_START_L_SPK_CHECK, kSL},
    {MSG_START_R_SPK_CHECK, kSL}, {MSG_SPK_POSITIVE, kSL}, {MSG_SWITCH_BACK_TALK, kSL}, {MSG_SET_SPK_PARAM, kSL},
    {MSG_SWITCH_TRACK, kSL}, {MSG_CONFIG_PARAM, kSL}, {MSG_ENABLE_SDLOCN, kSL},
};
// Both ends belong to the range, so a difference of 12 means 13 consecutive ids. The build stops
// here if the enumeration shifts one end against the other.
static_assert(MSG_CONFIG_PARAM - MSG_SET_MIC_CHECK == 12, "the localisation range is 2602 to 2614");
// Adding or removing a routed id requires changing this number too, which catches a row lost by
// accident.
static_assert(sizeof(kRouted) / sizeof(kRouted[0]) == 90, "90 routed ids");

// The tag is the fixed text "AudCtrlForward" rather than __func__, so failures of a forward and of
// ProMonitEvent's broadcast read the same in the trace.
void TraceSendFailure(u32 msgId, u32 dst, u32 ret)
{
    SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]msg[0x%x] to task[0x%x] Failed, ret[0x%x]", "AudCtrlForward", msgId, dst, ret);
}

/* ---- handlers of single rows ---- */

u32 ProDeviceSwitch(AudioMsg *msg)
{
    // Serves both switch messages. The input switch goes to AI and the output switch to AO, and
    // MONIT is told in both cases.
    const u32 dsts[] = {msg->msgId == MSG_IN_DEVICE_SWITCH ? kAI : kAO, kMONIT};
    AudCtrlForwardEach(dsts, 2, msg, AUDS_DATA_NONE, 0);
    return 0;
}

u32 ProAndroidState(AudioMsg *msg)
{
    // AM has to stay last: the count below cuts the list after three entries for
    // MSG_ANDROID_PLAYING, which reaches MAEC, AI and AO, while MSG_ANDROID_RECORDING uses all
    // four.
    const u32 dsts[] = {kMAEC, kAI, kAO, kAM};
    AudCtrlForwardEach(dsts, msg->msgId == MSG_ANDROID_RECORDING ? 4u : 3u, msg, AUDS_DATA_NONE, 0);
    return 0;
}

u32 ProAecSet(AudioMsg *msg)
{
    // Stored before the forward, so the record already holds the new switch by the time MAEC can
    // receive the message.
    AudsCtrlStore(&g_stCtrlTaskInfo.aecSwitch, static_cast<u32>(msg->sdwParam1));
    AudCtrlForwardEach(&kMAEC, 1, msg, AUDS_DATA_NONE, 0);
    return 0;
}

// A plain forward that has its own handler just to trace the microphone type; a table row alone
// would send without the trace.
u32 ProEffectMic(AudioMsg *msg)
{
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]AudCtrl rcv mic type %d", __func__, static_cast<int>(msg->sdwParam1));
    AudCtrlForwardEach(kMAECAIAMAO.dst, kMAECAIAMAO.count, msg, AUDS_DATA_NONE, 0);
    return 0;
}

// sdwParam2 is the data size in 64 bits. It is compared with UINT32_MAX before the cast, because
// 0x100000010 would otherwise shrink to 16 and could match a different block. When the size or the
// data does not fit, the event still goes out, without data.
u32 ProMonitEvent(AudioMsg *msg)
{
    // The data travels to every cpu; only data the message system delivered.
    const u32 withData = msg->sdwParam2 <= UINT32_MAX &&
                         AudioMsgGetData(msg, static_cast<u32>(msg->sdwParam2)) != nullptr;
    const u32 dsts[] = {kAI, kAO, kAM, kMONIT};
    for (u32 dst : dsts) {
        // The send takes a writable pointer, so each destination gets a fresh copy and no send can
        // affect the next one or the id used in the trace.
        AudioMsg copy = *msg;
        u32 ret = AudsMscBroadcastMsg(AUD_TASK_AUDCTRL, dst, &copy, withData);
        if (ret != AUD_ENG_OK) {
            TraceSendFailure(msg->msgId, dst, ret);
        }
    }
    return 0;
}

u32 ProMicArrayCmd(AudioMsg *msg)
{
    AudMic_HandleAudmCmdMsg(msg);
    return 0;
}

// Returns the send's result, unlike most handlers here. AudCtrlMsgHandler discards it, so the log
// line, written for success and failure alike, is where the outcome shows.
u32 ProAndroidDecodeSource(AudioMsg *msg)
{
    u32 ret = AudCtrlForward(kAI, msg, AUDS_DATA_NONE, 0);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
             ret == AUD_ENG_OK ? "forward android mixer inport msg[%d] ok, ret:0x%x"
                               : "forward android mixer inport msg[%d] failed, ret:0x%x",
             static_cast<int>(msg->msgId), ret);
    return ret;
}

u32 ProWaterMarkEnable(AudioMsg *msg)
{
    AudCtrlForwardEach(&kAO, 1, msg, AUDS_DATA_NONE, 0);
    return 0;
}

u32 ProSaveFir(AudioMsg *msg)
{
    (void)msg;
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // AudsCtrlSetFirSave runs in between.
    const AudsCtrlFirSaveFn save = g_firSave.load(std::memory_order_acquire);
    if (save != nullptr) {
        save();
    } else {
        // Not treated as an error: the request is answered with 0 when no save function has been
        // installed.
        SLAVE_TRACE(AUD_TRACE_WARNING, "[%s]no echo canceller in this program", "AudSaveFirParams");
    }
    return 0;
}

/* ---- the table by message id ---- */
const AudCtrlMsgRow g_audCtrlMsgPro[] = {
    {OUT_EFFECT_MODE, nullptr, &kToAO},
    {MSG_PLAY_PCM, nullptr, &kToAO},
    {MSG_STOP_PLAY_PCM, nullptr, &kToAO},
    {MSG_OUTPUT_INSERT, nullptr, &kToAO},
    {MSG_LINE_OUT_INSERT, nullptr, &kToAO},
    {MSG_SYS_SET_SPEAKER_VOLUME, nullptr, &kToAO},
    {MSG_SYS_SET_SPEAKER_MUTE, nullptr, &kToAO},
    {MSG_SYS_SET_OUTPUT_DEVICES, nullptr, &kToAO},
    {MSG_SET_OUTPUT_GAIN, nullptr, &kToAO},
    {MSG_OUTPUT_MODE, nullptr, &kToAO},
    {MSG_SET_LINEOUT_MODE, nullptr, &kToAO},
    {AUD_MSG_UNNAMED_2048, nullptr, &kToAO},
    {AUD_MSG_UNNAMED_2049, nullptr, &kToAO},
    {AUD_MSG_UNNAMED_2051, nullptr, &kToAO},
    {MSG_DOVI_WIRE_STATUS, nullptr, &kToAO},
    {MSG_SET_INSTTALL_ATION, nullptr, &kToAO},
    {MSG_SET_STREAM_DELAY, nullptr, &kToAO},
    {MSG_SET_OUT_HEIGHTEN, nullptr, &kToAO},

    {MSG_LINE_IN_INSERT, nullptr, &kToAI},
    {MSG_TARVO_GAIN_CHANGE, nullptr, &kToAI},
    {MSG_SET_INPUT_GAIN, nullptr, &kToAI},
    {MSG_SYS_SET_MIC_VOLUME, nullptr, &kToAI},
    {MSG_SYS_SET_MIC_MUTE, nullptr, &kToAI},
    {MSG_MIC_ARRAY_MODE, nullptr, &kToAI},
    {MSG_SET_WAVEOUT_MUTE, nullptr, &kToAI},
    {MSG_DEBUG_INPUT_SWITCH, nullptr, &kToAI},

    {MSG_ANS_SET, nullptr, &kToMAEC},
    {MSG_BURST_DENOISE_LEVEL, nullptr, &kToMAEC},
    {MSG_DNN_RES_SET, nullptr, &kToMAEC},
    {MSG_SET_USB_MIC_STATUS, nullptr, &kToMAEC},
    {MSG_SET_USB_MIC_CARD_ID, nullptr, &kToMAEC},
    {MSG_SET_USB_SPK, nullptr, &kToMAEC},
    {MSG_SET_USB_SPK_CARD_ID, nullptr, &kToMAEC},
    {MSG_START_SF, nullptr, &kToMAEC},
    {MSG_STOP_SF, nullptr, &kToMAEC},
    {MSG_MUSIC_MODE, nullptr, &kToMAEC},
    {MSG_DNN_DENOISE_SWITCH, nullptr, &kToMAEC},
    {MSG_HOWL_DECT_SET, nullptr, &kToMAEC},
    {MSG_SET_INPUT_EQ_PARAM, nullptr, &kToMAEC},

    {MSG_AM_VE_SET, nullptr, &kToAMApi},
    {MSG_ENC_SITE_STREAM_INFO, nullptr, &kToAMApi},
    {AUD_E_MSG_SET_LOCAL_VAD_SWITCH, nullptr, &kToAMApi},
    {MSG_SET_AUDIO_CAP, nullptr, &kToAMApi},
    {MSG_SET_ENC_SEND_GAIN, nullptr, &kToAMApi},
    {MSG_VOLUME_ENABLE, nullptr, &kToAMApi},
    {MSG_DOA_ENABLE, nullptr, &kToAMApi},
    {MSG_VIDEO_MIRROR_MODE, nullptr, &kToAMApi},
    {MSG_SET_SDLOCN_ANGLE, nullptr, &kToAMApi},
    {MSG_SET_ZOVEVE_MIN_RATE, nullptr, &kToAMApi},

    {MSG_SET_MIC_MUTE, nullptr, &kToDECApi},
    {MSG_DEC_SITE_STREAM_INFO, nullptr, &kToDECApi},
    {MSG_RESET_DECFEC_PT, nullptr, &kToDECApi},

    {MSG_ACTIVATE_DEVICE, nullptr, &kToMONITApi},
    {MSG_SET_OUT_DEVICE_MUTE, nullptr, &kToMONITApi},
    {MSG_SET_IN_DEVICE_GAIN, nullptr, &kToMONITApi},
    {MSG_SET_OUT_DEVICE_GAIN, nullptr, &kToMONITApi},
    {MSG_CANON_POWER, nullptr, &kToMONITApi},
    {MSG_SET_AUX_RESULT, nullptr, &kToMONITApi},
    {MSG_SET_CONTEXT, nullptr, &kToMONITApi},
    {MSG_SET_AIO_CALLBACK, nullptr, &kToMONITApi},
    {MSG_SET_HDMI_FORCE_OUT, nullptr, &kToMONITApi},

    {MSG_SET_ULTRA_PROJECTION_INFO, nullptr, &kToULTRA},
    {MSG_SET_ULTRASOUND_SEND, nullptr, &kToULTRA},
    {MSG_SET_ULTRASOUND_FIND, nullptr, &kToULTRA},
    {MSG_GET_ULTRAPROJECTION_DETECT_CODE, nullptr, &kToULTRA},
    {MSG_GET_HIGH_FRE_EXIST, nullptr, &kToULTRA},

    {MSG_SYNC_VIDEO_DELAY, nullptr, &kToDECAO},
    {MSG_SET_WATER_MARK_INFO, nullptr, &kToDECAO},

    {MSG_CAP_HDMI_CHECKDATA, nullptr, &kCodecAIAO},
    {MSG_LINEIN_LOCAL_OUT, nullptr, &kCodecAIAO},
    {MSG_PLAY_COMPOUND, nullptr, &kCodecAIAO},
    {MSG_RESET_IIS, nullptr, &kCodecAIAO},
    {MSG_OPS_INSERT, nullptr, &kCodecAIAOMAECAM},
    {MSG_SET_LINEIN_TYPE, nullptr, &kCodecAIAOMAECAM},
    {MSG_LINEIN_MODE, nullptr, &kCodecAIAOMAECAM},
    {MSG_SCO_SAMPLE_SWITCH, nullptr, &kCodecAIAOMONIT},

    {MSG_ENCODE_STATUS, nullptr, &kAMMAECAO},
    {MSG_SET_LOOP, nullptr, &kAMAOMAEC},
    {MSG_ENFORCE_INNER_SPK, nullptr, &kAOMAEC},
    {MSG_SET_EFF_SPK, nullptr, &kMAECAO},
    {MSG_SET_OUTPUT_MODE, nullptr, &kAOMAECAI},
    {MSG_AI_SET_INPUT_DEV, nullptr, &kAIAMMAEC},
    {MSG_LOCAL_MIC_MUTE, nullptr, &kAIAMMAEC},
    {MSG_FEC_SWITCH, nullptr, &kAMDEC},
    {MSG_OPS_PERM_SWITCH, nullptr, &kAOAM},
    {MSG_IN_DEVICE_MUTE, nullptr, &kAIMONIT},
    {MSG_IN_DEVICE_SWITCH, ProDeviceSwitch, nullptr},
    {MSG_OUT_DEVICE_SWITCH, ProDeviceSwitch, nullptr},
    {MSG_ANDROID_PLAYING, ProAndroidState, nullptr},
    {MSG_ANDROID_RECORDING, ProAndroidState, nullptr},
    {MSG_MA_LINK_STATUS, nullptr, &kMALink},
    {MSG_MA_REPORT_VERSION, nullptr, &kToAIData},
    {MSG_GET_DEBUG_INFO, nullptr, &kToDBGData},
    {MSG_SWITCH_FENCE, nullptr, &kToMAEC},
    {MSG_SET_FENCE_GRADE, nullptr, &kToMAEC},
    {MSG_AEC_SET, ProAecSet, nullptr},
    {MSG_SET_EFFECT_MIC, ProEffectMic, nullptr},
    {MSG_MONIT_EVENT_DATA, ProMonitEvent, nullptr},
    {MSG_MONIT_EVENT_CTRL, ProMonitEvent, nullptr},
    {MSG_MIC_ARRAY_POST_CMD, ProMicArrayCmd, nullptr},

    {MSG_TERMINAL_TYPE, AudCtrlProTerminalType, nullptr},
    {MSG_TASK_DRIVE_MODE, AudCtrlProDriveMode, nullptr},
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudCtrlProSampleRate, nullptr},
    {MSG_CPU_CONFIG, AudCtrlProCpuConfig, nullptr},
    {MSG_TERMINAL_SLEEP, AudCtrlProTerminalSleep, nullptr},
    {MSG_QUIT, AudCtrlProQuit, nullptr},
    {MSG_QUIT_ACK, AudCtrlProQuitAck, nullptr},
    {MSG_QUE_SCAN, AudCtrlProQueScan, nullptr},
    {MSG_RESET_REF, AudCtrlProResetRef, nullptr},
    {MSG_3A_WORK_MODE, AudCtrlPro3AWorkMode, nullptr},
    {MSG_SET_UAC_GAIN, AudCtrlProUacGain, nullptr},
    {MSG_DEV_STREAM_CONNECT, AudCtrlProDevStream, nullptr},
    {MSG_DEV_STREAM_DISCONNECT, AudCtrlProDevStream, nullptr},
    {MSG_ANDROD_UPSTREAM_PORT, AudCtrlProUpstreamPort, nullptr},

    {MSG_HEART_BEAT_TO_SLAVE, AudCtrlProMasterHeartbeat, nullptr},
    {MSG_MSC_DELAY_TEST_ENABLE, AudCtrlEnableDelayTest, nullptr},
    {MSG_MSC_DELAY_TEST, AudCtrlProDelayTest, nullptr},
    {MSG_RESET_MSG_REC, AudCtrlResetMsgRec, nullptr},
};

/* ---- the table by source task ---- */
const AudCtrlTaskMsgRow g_audCtrlTaskMsgPro[] = {
    {AUD_TASK_AUDTIMER, AudCtrlProTimerMsg},
    {AUD_TASK_AUDMCTRL, AudCtrlProAPIMsg},
    {AUD_TASK_AUDCTRL, AudCtrlProAPIMsg},
    {AUD_TASK_API, AudCtrlProAPIMsg},
    {AUD_TASK_MSC, AudCtrlProAPIMsg},
    {AUD_TASK_AUDMAEC, AudCtrlProcInternalMsg},
    {AUD_TASK_AUDDEC, AudCtrlProcInternalMsg},
    {AUD_TASK_AUDAM, AudCtrlProcInternalMsg},
    {AUD_TASK_AUDAI, AudCtrlProcInternalMsg},
    {AUD_TASK_AUDAO, AudCtrlProcInternalMsg},
    {AUD_TASK_AUDSL, AudCtrlProcInternalMsg},
};
// A new source task needs a row above and a new count here; without the row its messages are
// recorded and then ignored.
static_assert(sizeof(g_audCtrlTaskMsgPro) / sizeof(g_audCtrlTaskMsgPro[0]) == 11, "11 source tasks");

}  // namespace

// Passing null removes the function again, after which ProSaveFir only traces a warning. A later
// call replaces an earlier one.
void AudsCtrlSetFirSave(AudsCtrlFirSaveFn save)
{
    g_firSave.store(save, std::memory_order_release);
}

extern "C" {

// Searches the list from the front. AUD_TASK_BUTT is the answer for "not routed", so no row may
// use it as a destination.
u32 AudCtrlRoutedDst(u32 msgId)
{
    for (const AudCtrlRoutedRow &row : kRouted) {
        if (row.msgId == msgId) {
            return row.dst;
        }
    }
    return AUD_TASK_BUTT;
}

u32 AudCtrlForward(u32 dst, AudioMsg *msg, u32 dataMode, u32 onCodecCpu)
{
    // Stays 0 for AUDS_DATA_NONE and for any mode the switch does not know, so an unexpected mode
    // sends a plain message.
    u32 withData = 0;
    switch (dataMode) {
        case AUDS_DATA_ENGINE:
            // The engine mode asks by id, which lets the routed list mix messages with and without
            // data under one mode.
            withData = AudCheckDataMsg(msg->msgId);
            break;
        case AUDS_DATA_API:
            withData = AudIsApiDataMsg(msg->msgId);
            break;
        case AUDS_DATA_ALWAYS:
            withData = 1;
            break;
        default:
            break;
    }
    // Only data that the message system delivered travels on; a message of
    // a data id that came without data goes on as a plain message.
    if (withData != 0 &&
        (msg->sdwParam2 > UINT32_MAX || AudioMsgGetData(msg, static_cast<u32>(msg->sdwParam2)) == nullptr)) {
        // The message is downgraded, not dropped: clearing the flag keeps the send from treating
        // the parameters as a data block that does not exist.
        SLAVE_TRACE(AUD_TRACE_WARNING, "[%s]msg[0x%x] came without its data", __func__, msg->msgId);
        withData = 0;
    }
    // Sending a copy leaves msg unchanged, which AudCtrlForwardEach relies on when it passes the
    // same message to the next task.
    AudioMsg copy = *msg;
    // Both branches name AUDCTRL as the sender, so the receiving task sees this task as the source
    // and not the one the message first came from.
    return onCodecCpu != 0 ? AudsTransferMsg2DstCpu(AudsGetCodecCpuID(), AUD_TASK_AUDCTRL, dst, &copy, withData)
                           : AudsTransferMsg(AUD_TASK_AUDCTRL, dst, &copy, withData);
}

// Returns nothing, so a caller cannot tell that a send failed; a handler that must know calls
// AudCtrlForward itself. A count of 0 sends nothing.
void AudCtrlForwardEach(const u32 *dsts, u32 count, AudioMsg *msg, u32 dataMode, u32 onCodecCpu)
{
    for (u32 i = 0; i < count; ++i) {
        u32 ret = AudCtrlForward(dsts[i], msg, dataMode, onCodecCpu);
        if (ret != AUD_ENG_OK) {
            TraceSendFailure(msg->msgId, dsts[i], ret);
        }
    }
}

// Looks in the routed list first and in the table by id second, so a table row for a routed id
// would never be reached. A row's handler decides the result; a forward yields 0 even if sends
// failed.
u32 AudCtrlProAPIMsg(AudioMsg *msg)
{
    const u32 routed = AudCtrlRoutedDst(msg->msgId);
    if (routed != AUD_TASK_BUTT) {
        // The address of the single id serves as a list of length one. Routed messages stay on the
        // local cpu, and AudCheckDataMsg decides whether data goes along.
        AudCtrlForwardEach(&routed, 1, msg, AUDS_DATA_ENGINE, 0);
        return 0;
    }
    for (const AudCtrlMsgRow &row : g_audCtrlMsgPro) {
        if (row.msgId != msg->msgId) {
            continue;
        }
        // A handler takes precedence over a route, so a row that set both would not forward by
        // itself.
        if (row.fn != nullptr) {
            return row.fn(msg);
        }
        AudCtrlForwardEach(row.route->dst, row.route->count, msg, row.route->dataMode, row.route->onCodecCpu);
        return 0;
    }
    // An id found in neither place is ignored without a trace, in contrast to
    // AudCtrlProcInternalMsg, which warns.
    return 0;
}

// Handles what the worker tasks send. Neither the routed list nor the table by id is consulted, so
// a worker sending MSG_AEC_SET, for instance, ends in the warning below. A message that workers
// may send needs a case here.
u32 AudCtrlProcInternalMsg(AudioMsg *msg)
{
    switch (msg->msgId) {
        case MSG_QUIT_ACK:
            // MSG_QUIT_ACK also has a row in the table by id: the control task acknowledges to
            // itself with source AUDCTRL, and that message arrives through AudCtrlProAPIMsg.
            return AudCtrlProQuitAck(msg);
        case MSG_ANDROID_OUT_DECODE_SOURCE:
            return ProAndroidDecodeSource(msg);
        case MSG_TRIGGER_CLOUD_CONF_AUX_EVENT:
            return AudCtrlProTriggerAux(msg);
        case MSG_SET_WATER_MARK_ENABLE:
            return ProWaterMarkEnable(msg);
        case SAVE_FIR_PARAM:
            return ProSaveFir(msg);
        default:
            SLAVE_TRACE(AUD_TRACE_WARNING, "[%s]UnSupport Msg. MsgID<%u> TaskID<%u>", __func__, msg->msgId,
                        msg->taskId);
            return 0;
    }
}

// The result tells whether the block could be read, not whether the message was handled: 1 for a
// null block, the parser's error for a refused one, otherwise 0.
u32 AudCtrlMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    AudioMsg msg = {};
    u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != AUD_ENG_OK) {
        return ret;  // the sender check traced it; the message is dropped
    }
    // Filled in before the dispatch, so while a handler runs, or blocks, these fields name the
    // message it is working on.
    AudsLastMsg *last = &g_stCtrlTaskInfo.lastMsg;
    last->srcTask = msg.taskId;
    last->msgId = msg.msgId;
    last->subMsg = msg.uwSubMsgID;
    // The parameters are unsigned in the message and kept signed here, so a negative value packed
    // into 64 bits reads back as negative.
    last->param1 = static_cast<i64>(msg.sdwParam1);
    last->param2 = static_cast<i64>(msg.sdwParam2);
    // Also ahead of the dispatch, so messages from tasks without a row are recorded as well.
    AudsRecMsg(AUD_TASK_AUDCTRL, &msg);
    // At most one handler runs per message, and its result is dropped; handlers must trace or log
    // their own failures.
    for (const AudCtrlTaskMsgRow &row : g_audCtrlTaskMsgPro) {
        if (row.srcTask == msg.taskId) {
            (void)row.fn(&msg);
            break;
        }
    }
    return 0;
}

}  // extern "C"

/*
 * The capture task's control messages: each message that reaches AUDAI from
 * MCMSG, AUDCTRL, AUDAI, MSC or AUDULTRASOUND is looked up in
 * g_aiCtrlMsgMap in table order and handed to its handler, on the capture
 * task thread. Handlers change the task record and the input map, forward
 * commands to the HAL-in library and raise engine events; failures are
 * traced and never answered. Parameters and data come from other tasks:
 * ids and indexes are range-checked before any table index, data lengths
 * before any read. The capture mixer is reached through what the auto-mixer
 * task registers at its start; before that, a call to it is traced and dropped.
 */
#include <atomic>
#include "auds_aitask_msg.h"

#include <stdio.h>
#include <string.h>

#include "acm_queue.h"
#include "aud_common.h"
#include "aud_dev_table.h"
#include "aud_log.h"
#include "aud_monitor_event.h"
#include "aud_msg.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_android.h"
#include "auds_ctrl.h"
#include "auds_mic_array.h"
#include "auds_queue.h"

namespace {

// These are macros, not functions, so that __FILE__ and __LINE__ expand at the call and the trace
// points to the place that failed.
#define AI_ERR(...) AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define AI_WARN(...) AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, __VA_ARGS__)
#define AI_INFO(...) AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)
// __func__ names the enclosing function, so a helper that reports for its caller uses AI_ERR and
// passes the name itself, as KeepParam1 does.
#define AI_NULL(name) AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))
// Returns from the enclosing function, so it fits only functions that return u32, and it must
// stand before the first use of the message. The do/while makes it one statement, so it can follow
// an if without braces.
#define AI_NEED_MSG(msg)        \
    do {                        \
        if ((msg) == nullptr) { \
            AI_NULL("msgPtr");  \
            return AUD_ENG_ERR_NULL_PTR; \
        }                       \
    } while (0)

/* HAL-in commands. */
constexpr u32 kHalOk = AUD_AI_HAL_OK;
// The type behind HalCmd's void pointer depends on the command: five u32 words for the CPU info,
// four u16 for the array link, one u32 for sleep state, line-in mode and IIS reset.
constexpr u32 kCmdSetCpuInfo = 2;
// Takes the configuration root path as a string, not the terminal type number.
constexpr u32 kCmdSetTermType = 3;
constexpr u32 kCmdSleepState = 5;
constexpr u32 kCmdMicCtrlInit = 10;
constexpr u32 kCmdSyncMicStatus = 12;
constexpr u32 kCmdMicArrayLink = 14;
constexpr u32 kCmdMonitorEvent = 29;
constexpr u32 kCmdLineInMode = 33;
constexpr u32 kCmdResetIis = 34;

// An exclusive bound: types 0 to 24 are accepted.
constexpr u32 kTerminalTypeNum = 25;
constexpr i64 kInputGainMin = -12;
constexpr i64 kInputGainMax = 12;
constexpr i64 kSoftMicGainMin = 0;
constexpr i64 kSoftMicGainMax = 15;
// This limit and the effect-microphone and output-mode limits are inclusive: the handlers refuse
// only what is greater, so work modes 0, 1 and 2 pass.
constexpr u32 kWorkModeMax = 2;
constexpr u32 kEffectMicMax = 1;
constexpr u32 kOutputModeMax = 5;
constexpr u32 kOutputModeSco = 5;
constexpr u32 kChnSco = 62;
constexpr u32 kChnHdmi1L = 50;
constexpr u32 kChnHdmi1R = 51;
constexpr u32 kMicArrayNum = 3;
// Channels of one array lie side by side: channel k of array a is AUD_AI_CHN_MICARR_FIRST + 3 * a
// + k, so array 1 starts at offset 3 and array 2 at offset 6.
constexpr u32 kMicArrayChn = 3;
// Only arrays 0 and 1 get a version text and a version event, while link state and gains cover
// kMicArrayNum arrays.
constexpr u32 kVersionNum = 2;
constexpr u32 kVersionLen = 64;
// Compared with the first version byte: 24 and below reads as "Zelt", 25 and above as "Druvan".
// The Druvan gain handler refuses data below this limit.
constexpr u32 kZeltVersionLimit = 25;
constexpr i32 kMicArrayDftAdapGain = 6; /* m_lMicArrayDftAdapGain */
// Layout of the gain message: bytes 0 to 5 are gain codes, 6 to 9 the version, 10 the array id.
constexpr u32 kDruvanDataLen = 11;
// The gain code that means 0 dB. With a step of 0.5, code 221 gives +3.0 and code 201 gives -7.0.
constexpr u32 kDruvanGainZero = 215;
constexpr float kDruvanGainStep = 0.5f;
constexpr u32 kMaVersionHead = 24;
constexpr u32 kMaVersionLenAt = 16;
constexpr u32 kMaVersionDataLen = 4;
// Word 0 becomes cpuId, and words 3 to 5 are passed on to the HAL-in library when the terminal
// type is set.
constexpr u32 kSlaveCpuInfoWords = 6;
constexpr u32 kMonitEventLen = sizeof(AudioMonitorDeviceEvent);
// Together with kPortStreamLast this is the inclusive range of input port ids that
// DevStreamConnect acts on; a connect message for another id is accepted and ignored.
constexpr u32 kPortStreamFirst = 0xAA0003E8u;
// Encode site k is mixed on capture-mixer out-port k + 25 (STREAM(k + 1)).
constexpr u32 kEncodeOutPortBase = 25;
constexpr u32 kPortStreamLast = 0xBAFFFFFFu;
constexpr u32 kPortOutTop = 0xBBu;
constexpr u32 kPortOutLast = 0xBB0003E7u;
constexpr u32 kOutDevAndroid = 7;

/* Engine events of type 2. */
constexpr u32 kEventType = 2;
constexpr u32 kEventMicState = 1536;
constexpr u32 kEventMaVersion = 1537;
constexpr u32 kEventMaLink = 1538;

/* MSG_MA_ENABLE_STATUS to the master control task. */
constexpr u16 kMsgMaEnableStatus = MSG_MA_ENABLE_STATUS;

/* State of this file, capture task thread only. */
u32 g_slaveCpuInfo[kSlaveCpuInfoWords];
// Link state of array 0 as last reported, held as 0 or 1. It starts at 0, so a first link message
// that says "not linked" raises no link event.
u8 g_lastMa1Link = 0;
u8 g_lastUacStreamState = 0;

// The one task record, shared with other threads. Words that they read while the task runs are
// written with atomic stores, so keep that form when adding a writer.
AudAIProInfo &Ai()
{
    return g_stAIProInfo;
}

/* The input map's switch words are read by the HAL threads. */
void MapStore(u32 &word, u32 value)
{
    // Release order means that a thread which reads the word with an acquire load also sees what
    // the task wrote before it.
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

/* GainVal = Q13(truncate(UserGain + AdaptGain + DftGain)). The sum is held
 * where the Q13 value fits in 32 bits: a gain from a message is not bounded
 * otherwise (MSG_SET_INPUT_GAIN). */
constexpr double kGainSumMaxDb = 108.0; /* 10^(108/20) x 8192 < 2^31 */
// At -200 dB the factor is 10^-10, far below one Q13 step, so a lower bound loses nothing audible.
// At the upper end 108 dB gives about 2.06e9, which still fits, while 109 dB would give about
// 2.31e9 and pass 2^31.
constexpr double kGainSumMinDb = -200.0;

// GainVal is derived, so call this after a change to UserGain, AdaptGain or DftGain, or the old
// gain stays in force. chn is used as an index unchecked: callers pass a checked or a fixed
// channel.
void RecalcGain(u32 chn)
{
    AudAIInPortInfo &p = Ai().inPort[chn];
    // A double holds a 32-bit gain exactly, and the addition cannot wrap as integer arithmetic
    // could.
    double sum = static_cast<double>(p.UserGain) + static_cast<double>(p.AdaptGain) + static_cast<double>(p.DftGain);
    sum = sum > kGainSumMaxDb ? kGainSumMaxDb : (sum < kGainSumMinDb ? kGainSumMinDb : sum);
    // The clamp has to come first, because converting a double outside the i32 range is undefined.
    // The conversion cuts towards zero: 3 + 0.5 + 0 becomes 3, and -2.5 becomes -2.
    p.GainVal = AudioGetGainValQ13(static_cast<float>(static_cast<i32>(sum)));
}

// Gains travel in unsigned 64-bit parameters, with negative ones sign-extended: 0xFFFFFFFFFFFFFFFB
// reads as -5. Without this step a negative gain would compare as a huge positive one and be
// clamped to the maximum.
i64 Signed(u64 value)
{
    return static_cast<i64>(value);
}

// Works on 64 bits so that callers can clamp before they narrow to i32; the later cast then cannot
// change the value. It needs lo <= hi.
i64 Clamp(i64 v, i64 lo, i64 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The gate to the HAL-in library for the command handlers. An unset function pointer yields
// AUD_AI_HAL_NULL, which callers treat like a refused command because they compare with kHalOk
// only.
u32 HalCmd(u32 command, void *argument)
{
    AudAiHalCmdFn fn = Ai().aiAdaptCMDControlFunc;
    if (fn == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", "AudAIHalCmd", "pstAIProInfo->aiAdaptCMDControlFunc");
        return AUD_AI_HAL_NULL;
    }
    // The argument often points to a local variable of the handler, so it is valid only until that
    // handler returns.
    return fn(command, argument);
}

// Packs both numbers into one 64-bit word, code in the low half and parameter in the high half:
// code 1538 with parameter 1 gives 0x100000602. The data is handed over by pointer and not copied
// here.
void RaiseEvent(u32 code, u32 parameter, void *data, i32 length)
{
    NAEEvent event = {kEventType, 0, static_cast<u64>(code) | (static_cast<u64>(parameter) << 32), data, length};
    NAEOnEvent(&event);
}

// Null until the mixer registers. Users load the pointer once into a local, so the value they test
// is the value they call, even if a registration happens in between.
std::atomic<AudAiMixMapCtrlFn> g_mixMapCtrl{nullptr};
std::atomic<AudAiMixLineInModeFn> g_lineInMode{nullptr};

// Only a warning, since the callers carry on: the switch words in the input map are written
// whether or not the mixer could be told.
void MixerNotStarted(const char *function)
{
    AI_WARN("[%s]capture mixer not started, call dropped", function);
}

/* The capture channel of a device port, or AUD_AI_CHN_NONE (traced). */
u32 ChannelOf(u64 devicePort)
{
    // The full 64-bit value is tested before it is narrowed; otherwise 0x100000005 would be taken
    // for port 5.
    const u32 chn = devicePort <= UINT32_MAX ? AudioGetDeviceInputEquip(static_cast<u32>(devicePort)) : AUD_AI_CHN_NONE;
    // The result indexes inPort in the callers, so anything past the last channel becomes
    // AUD_AI_CHN_NONE, the one value they test for.
    if (chn > AUD_AI_CHN_INDEX_MAX) {
        AI_ERR("[%s]Set Audio In Enable. [%d]-> input_equip not found", "AudAISetAudioIn",
               static_cast<int>(devicePort));
        return AUD_AI_CHN_NONE;
    }
    return chn;
}

/* ---- line-in routing ---- */

void ApplyLineInRouting()
{
    // A non-zero lineInType closes both line-in routes. The requested words bLineInToRemote and
    // bLineInToLocalOut are only read here, so setting the type back to 0 brings the earlier
    // routing back.
    AudAIProInfo &ai = Ai();
    const u32 toRemote = ai.lineInType != 0 ? 0u : ai.bLineInToRemote;
    MapStore(g_aiInputMapInfo[AUDIO_INPORT_RCA].toMixSwitch, toRemote);
    MapStore(g_aiInputMapInfo[AUDIO_INPORT_TRS1].toMixSwitch, toRemote);
    // The map receives the requested word as it came, the mixer a plain 0 or 1: a word of 2 is
    // stored as 2 and passed on as 1.
    const AudAiMixLineInModeFn lineInMode = g_lineInMode.load(std::memory_order_acquire);
    if (lineInMode == nullptr) {
        MixerNotStarted("AudAIMixProLoopLineInMode");
    } else {
        (void)lineInMode(toRemote != 0 ? 1u : 0u);
    }
    // The local route does not involve the mixer, so it is applied even when no mixer is
    // registered.
    const u32 toLocal = ai.lineInType != 0 ? 0u : ai.bLineInToLocalOut;
    MapStore(g_aiInputMapInfo[AUDIO_INPORT_RCA].toAoSwitch, toLocal);
    MapStore(g_aiInputMapInfo[AUDIO_INPORT_TRS1].toAoSwitch, toLocal);
}

/* ---- one-word handlers ---- */

// The handlers that keep sdwParam1 in one word of the task's record; a null
// message is refused with func's line.
u32 KeepParam1(const AudioMsg *msg, const char *func, u32 *word)
{
    // The handler passes its own name so that the trace shows which message was empty, not this
    // helper.
    if (msg == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", func, "msgPtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    __atomic_store_n(word, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);  // the debug pages read it
    return AUD_ENG_OK;
}

// A line-in routing word kept, and the routing applied.
u32 SetLineInRoute(const AudioMsg *msg, const char *func, u32 *word)
{
    // The word has to be in the record before the routing is applied, because ApplyLineInRouting
    // reads it from there.
    const u32 ret = KeepParam1(msg, func, word);
    if (ret == AUD_ENG_OK) {
        ApplyLineInRouting();
    }
    return ret;
}

/* ---- microphone-array version strings ---- */

void UpdateMAVersion(u32 i, bool valid)
{
    char *text = Ai().micArrVerStr[i];
    // An array that is not usable gets 64 zero bytes, that is an empty text, so a version from an
    // earlier connection is not shown.
    if (!valid) {
        memset(text, 0, kVersionLen);
        return;
    }
    const u8 *b = Ai().micArrVer[i];
    // Two hex digits and the terminator. The digits of the last version byte are split into the
    // last two parts of the release number.
    char hex[3];
    (void)snprintf(hex, sizeof(hex), "%02x", b[3]);
    // The date bytes are printed in hex: {0x18, 0x05, 0x12, 0x3a} gives "Zelt V100R001 Release
    // 1.1.3.a 2018.05.12", as 0x18 is 24 and below the limit; 0x19 in front would give "Druvan"
    // and 2019.
    const int n = snprintf(text, kVersionLen, "%s V100R001 Release 1.1.%c.%c 20%02x.%02x.%02x",
                           b[0] < kZeltVersionLimit ? "Zelt" : "Druvan", hex[0], hex[1], b[0], b[1], b[2]);
    // snprintf returns the length it wanted, so a result of 64 or more means that the text was
    // cut. A cut text is dropped entirely.
    if (n < 0 || static_cast<u32>(n) >= kVersionLen) {
        AI_ERR("[%s]Secure Function Check Failed  !. \r\n", __func__);
        memset(text, 0, kVersionLen);
        return;
    }
    AI_INFO("[%s]UpdateMAVersion version:%s", __func__, text);
}

// Raises one event for each of the two arrays, also when the text is empty; the length is then 0
// and tells the receiver that there is no version.
void RaiseVersionEvents()
{
    for (u32 i = 0; i < kVersionNum; i++) {
        // The event points into the task record itself, which UpdateMAVersion rewrites on a later
        // link or enable message.
        char *text = Ai().micArrVerStr[i];
        RaiseEvent(kEventMaVersion, i, text, static_cast<i32>(strnlen(text, kVersionLen)));
    }
}

// The array's first channel stands for the whole array, as it does in AudAISetAudioInSwitch: for
// array 1 that is AUD_AI_CHN_MICARR_FIRST + 3.
bool ArrayUsable(u32 array)
{
    return Ai().bMicArrLink[array] != 0 && Ai().inPort[AUD_AI_CHN_MICARR_FIRST + kMicArrayChn * array].bEnable != 0;
}

/* ---- handlers ---- */

u32 AudAISetAudioInGain(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 chn = ChannelOf(msg->sdwParam1);
    if (chn == AUD_AI_CHN_NONE) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // A request outside the range is held at its edge and not refused: 20 becomes 12, and -30
    // becomes -12.
    const i32 gain = static_cast<i32>(Clamp(Signed(msg->sdwParam2), kInputGainMin, kInputGainMax));
    AI_INFO("Set Audio In Gain, AudioIn[0x%x] GainLevel[%ddB]", chn, gain);
    Ai().inPort[chn].UserGain = gain;
    RecalcGain(chn);
    return AUD_ENG_OK;
}

// Call it after bEnable has been stored: ArrayUsable reads that word when the version texts are
// rebuilt. It raises no version event; AudAIProMALink does that.
void AudsProcMaEnableStatus(u32 array, u32 enable)
{
    u32 data[2] = {array, enable};
    // The payload goes by address in the first parameter with its size of 8 bytes in the second.
    AudioMsg msg = {AUD_TASK_AUDCTRL, kMsgMaEnableStatus, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(data)),
                    sizeof(data)};
    const u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
    if (ret != AUD_ENG_OK) {
        AI_ERR("[%s]Send MicArray Enable Info Failed!, ret[0x%x]", __func__, ret);
        // When the control task could not be told, the version texts stay as they were.
        return;
    }
    for (u32 i = 0; i < kVersionNum; i++) {
        UpdateMAVersion(i, ArrayUsable(i));
    }
}

u32 AudAISetAudioInSwitch(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 chn = ChannelOf(msg->sdwParam1);
    if (chn == AUD_AI_CHN_NONE) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 supported = 0;
    char name[AUD_DEV_NAME_LEN] = {0};
    bool found = false;
    {
        // The capability record is read only while the guard lives. What is needed later is copied
        // out, so tracing and message sending happen with the guard released.
        AudmDevCapGuard guard;
        const AudInDeviceCap *cap = AudioGetInCapacityByEquip(chn);
        if (cap != nullptr) {
            found = true;
            supported = cap->caps.enableCtrl;
            // Copies one byte less than the buffer, which was zeroed before, so the name stays
            // terminated even if the source fills its field.
            memcpy(name, cap->caps.devName, sizeof(name) - 1);
        }
    }
    if (!found) {
        AI_ERR("Capacity not found, equipid: %u", chn);
        return AUD_ENG_ERR_STEP_2;
    }
    // The device must declare that it can be switched; without that, bEnable is left alone.
    if (supported == 0) {
        AI_ERR("equip capacity not support, equipid: %u, protName:%s", chn, name);
        return AUD_ENG_ERR_STEP_2;
    }
    const u32 enable = static_cast<u32>(msg->sdwParam2);
    AI_INFO("Set Audio In Enable, AudioIn[0x%x] Enable[%d]", chn, static_cast<int>(enable));
    Ai().inPort[chn].bEnable = enable;
    // Only the first channel of an array reports to the control task: AUD_AI_CHN_MICARR_FIRST + 3
    // reports array 1, while the two channels after it change just their own bEnable.
    for (u32 a = 0; a < kMicArrayNum; a++) {
        if (chn == AUD_AI_CHN_MICARR_FIRST + kMicArrayChn * a) {
            AudsProcMaEnableStatus(a, enable);
        }
    }
    return AUD_ENG_OK;
}

// The debug variant writes bEnable without asking the capability table and without reporting a
// microphone array or rebuilding its version text.
u32 AudAISetDbInputSwitch(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 chn = ChannelOf(msg->sdwParam1);
    if (chn == AUD_AI_CHN_NONE) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AI_INFO("Set Audio In Enable, AudioIn[0x%x] Enable[%d]", chn, static_cast<int>(msg->sdwParam2));
    Ai().inPort[chn].bEnable = static_cast<u32>(msg->sdwParam2);
    return AUD_ENG_OK;
}

u32 AudAISetAudioInKeySwitch(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // This message carries an input id, not a device port, so it is range-checked directly and
    // does not go through ChannelOf. The check runs on all 64 bits, before the narrowing.
    if (msg->sdwParam1 > AUD_AI_INPUT_ID_MAX) {
        AI_ERR("[%s]Set InKey Switch. [%d]-> equip not found", __func__, static_cast<int>(msg->sdwParam1));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 input = static_cast<u32>(msg->sdwParam1);
    AI_INFO("Set InKey Switch. AudioIn[0x%x] keyEnable[%d]", input, static_cast<int>(msg->sdwParam2));
    Ai().bKey[input] = msg->sdwParam2 != 0 ? 1 : 0;
    return AUD_ENG_OK;
}

u32 AudAIProLineToRemote(AudioMsg *msg)
{
    return SetLineInRoute(msg, __func__, &Ai().bLineInToRemote);
}

u32 AudAIProLineToLocal(AudioMsg *msg)
{
    return SetLineInRoute(msg, __func__, &Ai().bLineInToLocalOut);
}

u32 AudAIProQuitMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    AI_INFO("[%s]AI Task Rcv Quit Msg!", __func__);
    AudioMsg ack = {AUD_TASK_AUDAI, MSG_QUIT_ACK, 0, AUD_TASK_AUDAI, 0};
    // The acknowledgement goes out before the loop flag is cleared. If sending fails the task
    // still quits.
    if (AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, &ack, 0) != AUD_ENG_OK) {
        AI_ERR("[%s]AI Snd Quit Ack To S_CTRL Failed.", __func__);
    }
    // Only clears the run flag; the handler then returns normally to the dispatcher.
    AudsSetTaskLoopRun(AUD_TASK_AUDAI, 0);
    return AUD_ENG_OK;
}

u32 AudsAISetSampleRateAndFrameLen(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u64 rate = msg->sdwParam1;
    const u64 code = msg->sdwParam2;
    // Accepts two rate indexes and frame codes 0 to 2. A bad value in either parameter leaves the
    // three words of the record untouched.
    if ((rate != 1 && rate != AUD_AI_WORK_RATE_INDEX) || code >= 3) {
        AI_ERR("[%s]Auds AiTask Get Sample Num Failed!", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The HAL-in thread reads these words while the task sets them.
    __atomic_store_n(&Ai().workRateIndex, static_cast<u32>(rate), __ATOMIC_RELAXED);
    __atomic_store_n(&Ai().workFrameCode, static_cast<u32>(code), __ATOMIC_RELAXED);
    // The sample count follows from the rate and the frame code, so code that changes one of those
    // must recompute it.
    __atomic_store_n(&Ai().workSamples, AudsCalSampleNum(static_cast<u32>(rate), static_cast<u32>(code)),
                     __ATOMIC_RELAXED);
    return AUD_ENG_OK;
}

u32 AudAISetVolInfoSwitch(AudioMsg *msg)
{
    const u32 ret = KeepParam1(msg, __func__, &Ai().bVolInfoSwitch);
    if (ret == AUD_ENG_OK) {
        AI_INFO("[%s]Set Set VolInfo Switch Success! bVolInfoSwitch[%d]", __func__,
                static_cast<int>(Ai().bVolInfoSwitch));
    }
    return ret;
}

u32 AudAIProSyncMicStatusMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // Zero in the first parameter is refused here, before the library sees the message.
    if (msg->sdwParam1 == 0) {
        AI_NULL("pstMsg->sdwParam1");
        return AUD_ENG_ERR_NULL_PTR;
    }
    // The library gets the message itself and not only its payload, so it can read both
    // parameters.
    if (HalCmd(kCmdSyncMicStatus, msg) != kHalOk) {
        AI_ERR("[%s]Audio Mic Sync Mic Status Failed!", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    return AUD_ENG_OK;
}

u32 AudAISetLocalMicMute(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    AI_INFO("[%s]AI Task Rcv Set Local Mic Mute Msg!", __func__);
    __atomic_store_n(&Ai().bMicMute, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);
    AI_INFO("Set Local Mic MUTE Success! bMicMute[%d]", static_cast<int>(Ai().bMicMute));
    // The event reports the microphone as on or off, the reverse of mute: bMicMute 0 sends
    // parameter 1, and a non-zero mute sends 0.
    RaiseEvent(kEventMicState, Ai().bMicMute == 0 ? 1u : 0u, nullptr, 0);
    return AUD_ENG_OK;
}

u32 AudAISetWorkMode(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    AI_INFO("[%s]AI Task Rcv Set work mode Msg!", __func__);
    if (msg->sdwParam1 > kWorkModeMax) {
        AI_ERR("Invalid Work Mode, Set AI Work Mode Failed! workMode[%d]", static_cast<int>(msg->sdwParam1));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    __atomic_store_n(&Ai().enAIWorkMode, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);
    AI_INFO("Set AI work mode Success! enAIWorkMode[%d]", static_cast<int>(Ai().enAIWorkMode));
    return AUD_ENG_OK;
}

// Sets the user gain of array 0's three channels from the stored level. With micArrLevel 4, effect
// type 0 gives 10 and type 1 gives 4. It replaces a gain that AudAISetAudioInGain gave these
// channels.
void AudAISetMicInGain()
{
    i32 level = static_cast<i32>(Ai().micArrLevel);
    if (Ai().enEffectMicType == 0) {
        level += kMicArrayDftAdapGain;
    }
    for (u32 k = 0; k < kMicArrayChn; k++) {
        Ai().inPort[AUD_AI_CHN_MICARR_FIRST + k].UserGain = level;
        RecalcGain(AUD_AI_CHN_MICARR_FIRST + k);
    }
    AI_INFO("[%s]Set Mic Array In Gain Success! ulCurMicArr[0]Level:[%d]", __func__, static_cast<int>(level));
}

u32 AudAISetEffectMicType(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    if (msg->sdwParam1 > kEffectMicMax) {
        AI_ERR("[%s]invalid enEffectMicType[%#x], AudAI set enEffectMicType failed", __func__,
               static_cast<u32>(msg->sdwParam1));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Stored before the gain is recomputed, since AudAISetMicInGain picks the extra 6 dB from this
    // word.
    __atomic_store_n(&Ai().enEffectMicType, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);
    AudAISetMicInGain();
    return AUD_ENG_OK;
}

u32 AudAIProMALink(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // The payload is four u16: one general link word, then one word for each array, hence the
    // index a + 1 below.
    const void *data = AudioMsgGetData(msg, 4 * sizeof(u16));
    if (data == nullptr) {
        AI_NULL("maLinkStatus");
        return AUD_ENG_ERR_NULL_PTR;
    }
    u16 link[4];
    // Copied into a local array, so the payload's alignment does not matter and the library gets a
    // buffer of its own.
    memcpy(link, data, sizeof(link));
    AudAIProInfo &ai = Ai();
    ai.micArrLink = link[0];
    for (u32 a = 0; a < kMicArrayNum; a++) {
        ai.bMicArrLink[a] = link[a + 1];
    }
    AI_INFO("AIMaLink  abMicArrLink[0] = %u, abMicArrLink[1] = %u, abMicArrLink[2] = %u", ai.bMicArrLink[0],
            ai.bMicArrLink[1], ai.bMicArrLink[2]);
    // Without this, the last measured level of array 0 would remain in the record after it is
    // unplugged.
    if (ai.bMicArrLink[0] == 0) {
        for (u32 k = 0; k < kMicArrayChn; k++) {
            ai.inPort[AUD_AI_CHN_MICARR_FIRST + k].DBu = 0;
        }
    }
    // A refusal by the library is only traced; the switches below still follow the reported link
    // state.
    if (HalCmd(kCmdMicArrayLink, link) != kHalOk) {
        AI_WARN("[%s]AIAdapt CMD Control Failed, cmd: micArrayLink", __func__);
    }
    // Each array drives three inputs and three channels with the same 0 or 1. For array 2 the
    // inputs are AUDIO_INPORT_MICARR1_1 + 6 to + 8.
    for (u32 a = 0; a < kMicArrayNum; a++) {
        const u32 l = ai.bMicArrLink[a] != 0 ? 1u : 0u;
        for (u32 k = 0; k < kMicArrayChn; k++) {
            const u32 input = AUDIO_INPORT_MICARR1_1 + kMicArrayChn * a + k;
            MapStore(g_aiInputMapInfo[input].capSwitch, l);
            MapStore(g_aiInputMapInfo[input].toAoSwitch, l);
            ai.inPort[AUD_AI_CHN_MICARR_FIRST + kMicArrayChn * a + k].bInsert = l;
        }
    }
    // Must follow the update of bMicArrLink, which ArrayUsable reads, and must precede
    // RaiseVersionEvents, which sends these texts.
    for (u32 i = 0; i < kVersionNum; i++) {
        UpdateMAVersion(i, ArrayUsable(i));
    }
    const u8 link1 = ai.bMicArrLink[0] != 0 ? 1 : 0;
    // The link event is raised on a change only and for array 0 only: reports 0, 1, 1, 0 raise two
    // events, with parameters 1 and 0. The version events below are raised for each link message.
    if (link1 != g_lastMa1Link) {
        g_lastMa1Link = link1;
        RaiseEvent(kEventMaLink, link1, nullptr, 0);
    }
    RaiseVersionEvents();
    return AUD_ENG_OK;
}

u32 AudAIProMAVersion(AudioMsg *msg)
{
    if (msg == nullptr) {
        AI_NULL("msg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    /* {u32 array id, ..., u32 data length at 16, data from 24}: at least the
     * head and the four version bytes must have arrived. */
    const u64 length = msg->sdwParam2;
    // The shortest record is 24 + 4 = 28 bytes. The upper limit keeps the cast to u32 from
    // shortening a larger length into one that looks valid.
    const u8 *record = length >= kMaVersionHead + kMaVersionDataLen && length <= UINT32_MAX
                           ? static_cast<const u8 *>(AudioMsgGetData(msg, static_cast<u32>(length)))
                           : nullptr;
    if (record == nullptr) {
        AI_NULL("pstSrcTrsCmd");
        return AUD_ENG_ERR_NULL_PTR;
    }
    u32 micId = 0;
    u32 dataLen = 0;
    // The fields are copied byte by byte because the record is raw message data with no promised
    // alignment.
    memcpy(&micId, record, sizeof(micId));
    memcpy(&dataLen, record + kMaVersionLenAt, sizeof(dataLen));
    if (micId >= kMicArrayNum) {
        AI_ERR("[%s]AudAIProMAVersion enMicId error, enMicId[%d]", __func__, static_cast<int>(micId));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The length must be exactly four, so the copy below neither reads past the checked bytes nor
    // leaves part of an older version.
    if (dataLen != kMaVersionDataLen) {
        AI_ERR("[%s]AudAIProMAVersion ulDataLen error, ulDataLen[%d]", __func__, static_cast<int>(dataLen));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Stores the raw bytes only. The readable text is rebuilt on the next link message or array
    // enable message.
    memcpy(Ai().micArrVer[micId], record + kMaVersionHead, kMaVersionDataLen);
    return AUD_ENG_OK;
}

u32 AudAiProcMaSetSleep(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 sleep = static_cast<u32>(msg->sdwParam1);
    AI_INFO("[%s]AudAiProcMaSetSleep: bSleep[%u].", __func__, sleep);
    const u32 ret = AudMicSetSleep(sleep);
    if (ret != 0) {
        AI_ERR("[%s]AudMicSetSleep Failed, lRet:[%d] bSleep:[%u]", __func__, static_cast<int>(ret), sleep);
    }
    // Passes on the code of AudMicSetSleep unchanged, not one of the AUD_ENG values used by the
    // other handlers.
    return ret;
}

u32 AudAIProAioMap(AudioMsg *msg)
{
    (void)msg;
    // The message is accepted without effect; having a handler keeps the dispatcher from reporting
    // it as unsupported.
    return AUD_ENG_OK;
}

u32 AudAIProTerminalType(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    AI_INFO("AI Task Rcv Pro Terminal Type Msg!");
    if (msg->sdwParam1 >= kTerminalTypeNum) {
        AI_ERR("[%s]Invalid Terminal Type <%#x>", __func__, static_cast<u32>(msg->sdwParam1));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudAIProInfo &ai = Ai();
    // Stored before the library is called, so the new type stays in the record even if a later
    // step returns an error.
    ai.terminalType = static_cast<u32>(msg->sdwParam1);
    // HalCmd would notice this too, but testing here gives the caller a null-pointer code and
    // skips the remaining steps.
    if (ai.aiAdaptCMDControlFunc == nullptr) {
        AI_NULL("pstAIProInfo->aiAdaptCMDControlFunc");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const AudsOpsUacInfo *uac = AudGetsOpsUacInfo();
    // The first three words come from MSG_SLAVE_CPU_INFO, so that message should arrive first;
    // until then they are 0.
    u32 cpuInfo[5] = {g_slaveCpuInfo[3], g_slaveCpuInfo[4], g_slaveCpuInfo[5], AudsIsOpsOnCpu(),
                      uac != nullptr ? uac->uacDriver : 0u};
    // A failure here is traced and the setup goes on, whereas a failed terminal type command ends
    // it.
    if (HalCmd(kCmdSetCpuInfo, cpuInfo) != kHalOk) {
        AI_ERR("[%s]AIADAPT_E_CMD_SET_CPU_INFO failed!!!", __func__);
    }
    // The cast is needed only because HalCmd takes a non-const pointer for its various arguments.
    u32 ret = HalCmd(kCmdSetTermType, const_cast<char *>(AudmGetCustConfigRootPath()));
    if (ret != kHalOk) {
        AI_ERR("[%s]AIAdapt CMD Control Failed ret[%x]", __func__, ret);
        return AUD_ENG_ERR_STEP_3;
    }
    AudInputPortNotifyEvent(AUDIO_INPORT_MIC1, 0, 1);
    // Microphone control is set up only if both CPU info words are non-zero. Otherwise the step is
    // skipped and the handler still reports success.
    if (g_slaveCpuInfo[3] != 0 && g_slaveCpuInfo[4] != 0) {
        ret = HalCmd(kCmdMicCtrlInit, AudGetMicCtrlPtr());
        if (ret != kHalOk) {
            AI_ERR("[%s]AIAdapt Mic Control  Init Failed ret[%x]", __func__, ret);
            return AUD_ENG_ERR_STEP_3;
        }
        (void)AudMic_AdaptTermInit();
    }
    AI_INFO("[%s]Set Pro Terminal Type Success! terminalId[%#x]", __func__, ai.terminalType);
    return AUD_ENG_OK;
}

u32 AudAIProEncHold(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // Holding the encoder closes the TRS1 route to the mixer, and releasing it writes 1. The same
    // word is written by ApplyLineInRouting, so the later of the two messages decides. The RCA
    // input is not touched.
    if (msg->sdwParam2 != 0) {
        MapStore(g_aiInputMapInfo[AUDIO_INPORT_TRS1].toMixSwitch, 0);
    } else {
        MapStore(g_aiInputMapInfo[AUDIO_INPORT_TRS1].toMixSwitch, 1);
        AI_INFO("[%s]ai rcv enc hold msg, holdEnc[%d]", __func__, 0);
    }
    return AUD_ENG_OK;
}

u32 AudAIProLineInMode(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    __atomic_store_n(&Ai().bLineIn3A, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);
    AI_INFO("Set LineIn Mode<%u>", Ai().bLineIn3A);
    // A local copy, so that the library receives no pointer into the shared record.
    u32 mode = Ai().bLineIn3A;
    if (HalCmd(kCmdLineInMode, &mode) != kHalOk) {
        AI_WARN("[%s]AIAdapt CMD Control Failed, cmd: lineInMode", __func__);
    }
    return AUD_ENG_OK;
}

u32 AudAISetAIInputDev(AudioMsg *msg)
{
    const u32 ret = KeepParam1(msg, __func__, &Ai().enAIInputDev);
    if (ret == AUD_ENG_OK) {
        AI_INFO("[%s]AudAISetAIInputDev enAIInputDev:%d", __func__, static_cast<int>(Ai().enAIInputDev));
    }
    return ret;
}

u32 AudAICapHDMICheckData(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // One flag serves the left and right channel of the first HDMI input.
    Ai().inPort[kChnHdmi1L].hdmiCheck = static_cast<u32>(msg->sdwParam1);
    Ai().inPort[kChnHdmi1R].hdmiCheck = static_cast<u32>(msg->sdwParam1);
    return AUD_ENG_OK;
}

u32 AudAIProPlayCompoundMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    __atomic_store_n(&Ai().bIsFirstPlay, 1u, __ATOMIC_RELAXED);
    return AUD_ENG_OK;
}

u32 AudAIProRcvMicDruvanGainAndVersion(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // A missing payload and a wrong length are kept apart: the first returns a null-pointer code,
    // the second a bad-value code.
    if (msg->sdwParam1 == 0) {
        AI_NULL("micDruvanGainAndVersion");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u8 *data = msg->sdwParam2 == kDruvanDataLen
                         ? static_cast<const u8 *>(AudioMsgGetData(msg, kDruvanDataLen))
                         : nullptr;
    if (data == nullptr) {
        AI_ERR("[%s]receive gain and version is not equal:%d", __func__, static_cast<int>(msg->sdwParam2));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The array id is the last byte. It and the version are checked before a gain is written, so a
    // refused message changes nothing.
    const u32 id = data[10];
    if (id >= kMicArrayNum) {
        AI_ERR("[%s]micid of micDruvan is too long:%d", __func__, static_cast<int>(id));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AI_INFO("[%s]micid of micDruvan :%d", __func__, static_cast<int>(id));
    float gains[6];
    for (u32 k = 0; k < 6; k++) {
        // Turns a code into dB: 215 gives 0, 217 gives +1.0, and the extremes 0 and 255 give
        // -107.5 and +20.
        gains[k] = (static_cast<float>(data[k]) - static_cast<float>(kDruvanGainZero)) * kDruvanGainStep;
        AI_INFO("[%s]ulI:%d of micDruvan :%f", __func__, static_cast<int>(k), static_cast<double>(gains[k]));
    }
    AI_INFO("[%s]aucVersion[0]:%2x", __func__, data[6]);
    if (data[6] < kZeltVersionLimit) {
        char version[16];
        (void)snprintf(version, sizeof(version), "%02x%02x%02x%02x", data[6], data[7], data[8], data[9]);
        AI_ERR("[%s]version :%s is error", __func__, version);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    for (u32 k = 0; k < kMicArrayChn; k++) {
        // Array id 1 covers offsets 3 to 5 from the first array channel; with id at most 2 the
        // highest offset is 8.
        const u32 chn = AUD_AI_CHN_MICARR_FIRST + kMicArrayChn * id + k;
        // Channel k uses the gain at index 2 * k, so codes 0, 2 and 4 are applied and the other
        // three are only traced.
        Ai().inPort[chn].AdaptGain = gains[2 * k];
        RecalcGain(chn);
        AI_INFO("[%s]ucInputIndex:%d lgain of micDruvan :%d,fDftAdaptGainLevel:%f", __func__, static_cast<int>(chn),
                static_cast<int>(Ai().inPort[chn].GainVal), static_cast<double>(gains[2 * k]));
    }
    return AUD_ENG_OK;
}

u32 AudAIProLineInInsertMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // Kept in the record first; a failed send below does not take it back.
    __atomic_store_n(&Ai().bLineInsert, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);
    // The same message id is sent on to the AUDAM task with the unshortened parameter.
    AudioMsg out = {AUD_TASK_AUDAI, MSG_LINE_IN_INSERT, 0, msg->sdwParam1, 0};
    if (AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDAM, &out, 0) != AUD_ENG_OK) {
        AI_ERR("[%s]Send Msg To Del Site Fail", __func__);
        return AUD_ENG_ERR_SEND;
    }
    AI_INFO("[%s]Send Msg To Del Site Success", __func__);
    return AUD_ENG_OK;
}

u32 AudAIProMicArrayMsg(AudioMsg *msg)
{
    return KeepParam1(msg, __func__, &Ai().micArrMode);
}

u32 AudAIProSetInputGainMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    AI_INFO("[%s]got set input gain:[%d],[%d]", __func__, static_cast<int>(msg->sdwParam1),
            static_cast<int>(msg->sdwParam2));
    // The first parameter is already a channel index, unlike in AudAISetAudioInGain, where it is a
    // device port.
    if (msg->sdwParam1 > AUD_AI_CHN_INDEX_MAX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 chn = static_cast<u32>(msg->sdwParam1);
    // Takes the low 32 bits as a signed gain, so 0xFFFFFFFB and its sign-extended form both give
    // -5. The gain is not clamped here; the limits in RecalcGain bound the sum.
    Ai().inPort[chn].UserGain = static_cast<i32>(Signed(msg->sdwParam2));
    RecalcGain(chn);
    AI_INFO("[%s]calced input gain:[%d],[%d]", __func__, static_cast<int>(Ai().inPort[chn].GainVal),
            static_cast<int>(Ai().inPort[chn].UserGain));
    return AUD_ENG_OK;
}

u32 AudAIProDriveReportAIMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    if (AudAiReportSysDevInfo() != 0) {
        AI_ERR("[%s]AiReportSysDevInfo failed", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    return AUD_ENG_OK;
}

u32 AudAIProRcvData(AudioMsg *msg)
{
    return AudAIRcvDataMsg(msg);
}

u32 AudAIProCpuInfo(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // All six words must be present; a shorter payload leaves the earlier CPU info in place.
    const void *data = AudioMsgGetData(msg, sizeof(g_slaveCpuInfo));
    if (data == nullptr) {
        AI_NULL("cpuInfoPtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    memcpy(g_slaveCpuInfo, data, sizeof(g_slaveCpuInfo));
    Ai().cpuId = g_slaveCpuInfo[0];
    // Overwrites the received word, so it has to come after the copy.
    g_slaveCpuInfo[2] = 1;
    AI_INFO("[%s]Cpu<%#x> Cfg OK! ", __func__, Ai().cpuId);
    return AUD_ENG_OK;
}

void AudAIProUacInInsert(u32 insert)
{
    AudAIProInfo &ai = Ai();
    if (insert == 1) {
        // The data count restarts only when the device goes from closed to open; a repeated insert
        // message keeps the running count.
        if (ai.OpenUacInDevFlag == 0) {
            __atomic_store_n(&ai.ulUacInGetDataCount, 0u, __ATOMIC_RELAXED);
        }
        ai.OpenUacInDevFlag = 1;
    } else if (insert == 0) {
        // Removal also empties the UAC queue in the statement below, so that frames of the old
        // connection are not left for the next one.
        ai.OpenUacInDevFlag = 0;
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_AI_UAC_F, __FILE__, __LINE__);
    } else {
        ai.OpenUacInDevFlag = insert;
    }
    ai.inPort[AUD_AI_CHN_UAC_L].bInsert = insert;
    ai.inPort[AUD_AI_CHN_UAC_R].bInsert = insert;
    AI_INFO("Set Input EquipMent Insert Success! bInsert<%u>", insert);
}

void AudAIProUacInCfg(u32 rateIndex, u32 channels)
{
    AudAIProInfo &ai = Ai();
    ai.OpenUacInDevFlag = 1;
    ai.UACInSampleRate = rateIndex;
    // The work rate uses frame code 0 and other rates use frame code 1 for the sample count, so
    // the count must be recomputed whenever the rate changes.
    if (rateIndex == AUD_AI_WORK_RATE_INDEX) {
        AI_INFO("48K Sample Rate Not Need SRC!");
        ai.UACInSampleNum = AudsCalSampleNum(rateIndex, 0);
    } else {
        ai.UACInSampleNum = AudsCalSampleNum(rateIndex, 1);
    }
    ai.uacThirdParam = channels;
}

/* The device monitor's port types and their capture inputs. */
struct MonitPort {
    u32 portType;
    u32 input;
};
constexpr u32 kPortAiUac = 8;
constexpr u32 kPortAudioShare = 20;
// Port types not listed here are ignored on a connect change. Type 8 is listed but handled on its
// own, because it has insert state to keep.
constexpr MonitPort kMonitPorts[] = {
    {1, AUDIO_INPORT_TRS1},     {2, AUDIO_INPORT_HDMI1},   {3, AUDIO_INPORT_HDMI2},
    {4, AUDIO_INPORT_HDMI3},    {5, AUDIO_INPORT_HDMI4},   {6, AUDIO_INPORT_OPS},
    {7, AUDIO_INPORT_TYPE_C},   {14, AUDIO_INPORT_TYPEC3}, {kPortAiUac, AUDIO_INPORT_UAC},
    {18, AUDIO_INPORT_TYPEC2},
};

u32 AudAIProcMonitEventMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // Fetched with the full structure size, so a shorter payload is refused before the copy.
    const void *data = AudioMsgGetData(msg, kMonitEventLen);
    if (data == nullptr) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Received NULL rcvData in AudAIProcMonitEventMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudioMonitorDeviceEvent event;
    memcpy(&event, data, sizeof(event));
    // Events with another valid value are dropped silently and count as handled.
    if (event.valid != 1 && event.valid != 3) {
        return AUD_ENG_OK;
    }
    AI_INFO("AiProcMonitEventMsg eventType[%u], portType[%u], cardId[%d], deviceId[%d], insert[%d]", event.eventType,
            event.portType, static_cast<int>(event.cardId), static_cast<int>(event.deviceId),
            static_cast<int>(event.insert));
    if (event.eventType == AUD_MONIT_EVENT_CONNECT_CHANGE) {
        for (const MonitPort &row : kMonitPorts) {
            if (row.portType != event.portType) {
                continue;
            }
            // A UAC device opens or closes its capture and output switches with the insert state;
            // the other ports only have their queues emptied.
            if (row.portType == kPortAiUac) {
                AudAIProUacInInsert(event.insert);
                MapStore(g_aiInputMapInfo[AUDIO_INPORT_UAC].capSwitch, event.insert);
                MapStore(g_aiInputMapInfo[AUDIO_INPORT_UAC].toAoSwitch, event.insert);
                return AUD_ENG_OK;
            }
            // Runs on plugging and unplugging alike, so old frames do not cross a change of
            // device. Type 2, for example, clears the three queues of AUDIO_INPORT_HDMI1. The
            // jitter buffer is found by the capture queue.
            const AudAIInputMapInfo &map = g_aiInputMapInfo[row.input];
            AudClearInputPortQueNode(map.capQue);
            AudClearInputPortQueNode(map.mixQue);
            AudClearInputPortQueNode(map.aoQue);
            AudRemoveInputAjb(map.capQue);
            return AUD_ENG_OK;
        }
        return AUD_ENG_OK;
    }
    // Reached for event types other than a connect change; from here the port type alone decides.
    if (event.portType == kPortAudioShare) {
        AI_INFO("aux enable[%u]", static_cast<u32>(event.insert));
        Ai().aux.auxEnable = event.insert;
    } else if (event.portType == kPortAiUac) {
        // The event gives the rate in Hz while the record keeps an index. Only the low 16 bits of
        // the channel word are passed on.
        AudAIProUacInCfg(AudioGetIdxBySampleRate(event.pcm.rate), event.pcm.channels & 0xFFFFu);
    }
    return AUD_ENG_OK;
}

u32 AudAIProcTerminalSleepMsg(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    __atomic_store_n(&Ai().sleepStatus, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELAXED);
    u32 sleep = Ai().sleepStatus;
    // A failure is traced only: the record keeps the new sleep state and the message counts as
    // handled.
    const u32 ret = HalCmd(kCmdSleepState, &sleep);
    if (ret != kHalOk) {
        AI_ERR("[%s]AIAdapt CMD Control Failed, cmd: AudAIProcTerminalSleepMsg ret[%x]", __func__, ret);
    }
    return AUD_ENG_OK;
}

u32 AudAIProcOpsPlugStatus(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 state = static_cast<u32>(msg->sdwParam1);
    Ai().opsPlug = state;
    MapStore(g_aiInputMapInfo[AUDIO_INPORT_OPS].capSwitch, state);
    AI_INFO("[%s]ai rcv ops plug status msg, state[%d]", __func__, static_cast<int>(state));
    // Sent after the switch is stored, so whoever reacts to the notice finds the new state in the
    // map.
    AudInputPortNotifyEvent(AUDIO_INPORT_OPS, 0, state);
    return AUD_ENG_OK;
}

u32 AudAIProcResetI2s(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // The reference reset is posted to the control task before the library is told to reset; its
    // send result is not used.
    AudioMsg ref = {AUD_TASK_AUDCTRL, MSG_RESET_REF, 0, 0, 0};
    (void)AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &ref, 0);
    u32 word = static_cast<u32>(msg->sdwParam1);
    if (HalCmd(kCmdResetIis, &word) != kHalOk) {
        AI_WARN("[%s]AIAdapt CMD Control Failed, cmd: resetIis", __func__);
    }
    return AUD_ENG_OK;
}

u32 AudAiProcUpStreamPort(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    __atomic_store_n(&Ai().upStreamPort, static_cast<u32>(msg->sdwParam1), __ATOMIC_RELEASE);
    return AUD_ENG_OK;
}

u32 AudAiProPrimHalPlayStatus(AudioMsg *msg)
{
    return KeepParam1(msg, __func__, &Ai().primHalPlayStatue);
}

u32 AudAiProPrimHalRecordStatus(AudioMsg *msg)
{
    return KeepParam1(msg, __func__, &Ai().primHalRecordStatue);
}

u32 AudAiProUacInStreamStatus(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 state = static_cast<u32>(msg->sdwParam1);
    Ai().OpsUacInStreamState = state;
    // A change restarts the fill count of the soft jitter buffer. Repeating the same 0 or 1 leaves
    // the count running.
    if (state != g_lastUacStreamState) {
        Ai().ajb[AUD_AI_AJB_SOFT].fillsSinceInit = 0;
        AI_INFO("Ai Rcv stream state, Status[%d]", static_cast<int>(state));
    }
    g_lastUacStreamState = state != 0 ? 1 : 0;
    return AUD_ENG_OK;
}

u32 DevStreamConnect(AudioMsg *msg, u32 connect)
{
    AI_NEED_MSG(msg);
    // Port ids are 32-bit words; the senders' 64-bit parameters carry them
    // sign-extended.
    const u32 inPortId = static_cast<u32>(msg->sdwParam1);
    const u32 dst = static_cast<u32>(msg->sdwParam2);
    // Ids outside the stream range are not an error, so the sender gets success and nothing
    // changes.
    if (inPortId < kPortStreamFirst || inPortId > kPortStreamLast) {
        return AUD_ENG_OK;
    }
    u32 input = 0;
    char name[AUD_DEV_NAME_LEN] = {0};
    {
        // The guard covers only this lookup. It is released before the mixer or Android calls, and
        // also by the early return.
        AudmDevCapGuard guard;
        const AudInDeviceCap *cap = AudioGetDeviceInPort(inPortId);
        if (cap == nullptr) {
            AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "get inport[0x%x] caps failed", inPortId);
            return AUD_ENG_ERR_STEP_2;
        }
        input = cap->adaptId;
        memcpy(name, cap->caps.devName, sizeof(name) - 1);
    }
    // input indexes g_aiInputMapInfo below, so an id beyond the map ends here.
    if (input > AUD_AI_INPUT_ID_MAX) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "get inport[0x%x] caps failed", inPortId);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The low half of the destination is the encode site number.
    const u32 k = dst & 0xFFFFu;
    // Destination 0xBB000003 gives k = 3 and mixer out-port 28. Destination 0 has k = 0 and fails
    // this test; it reaches the mixer only for the auto microphone, on out-port 25.
    const bool toEncoder = (dst == 0 || dst == 1 || (dst >> 24) == kPortOutTop) && k >= 1 && k <= 29;
    if (toEncoder || (dst == 0 && input == AUDIO_INPORT_AUTO_MIC)) {
        const AudAiMixMapCtrlFn mixMap = g_mixMapCtrl.load(std::memory_order_acquire);
        if (mixMap == nullptr) {
            MixerNotStarted("AudAIMixSetMixMap");
        } else {
            (void)mixMap(input, k + kEncodeOutPortBase, connect);
        }
        // Written even if no mixer is registered, so the map holds the requested state.
        MapStore(g_aiInputMapInfo[input].toMixSwitch, connect);
        AI_INFO("AI set name[%s] to AM. enable[%d]", name, static_cast<int>(connect));
        return AUD_ENG_OK;
    }
    u32 outType = 0;
    {
        AudmDevCapGuard guard;
        const AudOutDeviceCap *out = AudioGetDeviceOutPort(dst);
        if (out == nullptr) {
            AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "get outport[0x%x] caps failed", dst);
            return AUD_ENG_ERR_STEP_2;
        }
        outType = out->caps.dev;
    }
    // Android output has its own switch per input, and its result code is returned unchanged.
    if (outType == kOutDevAndroid) {
        const u32 ret = AudAndroidOutSwitchAuxToRemote(input, connect);
        if (ret == AUD_ENG_OK) {
            AI_INFO("set input[%u %s] connect[%u] to android out success", input, name, connect);
        } else {
            AI_ERR("set input[%u %s] connect[%u] to android out failed, ret:0x%x", input, name, connect, ret);
        }
        return ret;
    }
    // Here the destination is local output. Connecting and disconnecting both only empty the
    // capture queue, so playback does not start with old frames. An id such as 0xBB000020, with k
    // = 32 and not above kPortOutLast, falls through to the error.
    if (dst == 0 || dst > kPortOutLast) {
        AudClearInputPortQueNode(g_aiInputMapInfo[input].capQue);
        AI_INFO("AI set name[%s] to AO. enable[%u]", name, connect);
        return AUD_ENG_OK;
    }
    AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "unsupported dst port[0x%x]", dst);
    return AUD_ENG_ERR_BAD_VALUE;
}

u32 AudAiProcDevStreamConnect(AudioMsg *msg)
{
    return DevStreamConnect(msg, 1);
}

u32 AudAiProcDevStreamDisconnect(AudioMsg *msg)
{
    return DevStreamConnect(msg, 0);
}

u32 AudAiProAndroidOutDecodeSource(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    const u32 enable = msg->sdwParam2 != 0 ? 1u : 0u;
    // A value beyond 32 bits becomes UINT32_MAX; cutting it off could turn it into the number of
    // another port.
    const u32 queue = msg->sdwParam1 <= UINT32_MAX ? static_cast<u32>(msg->sdwParam1) : UINT32_MAX;
    u32 ret = AudAndroidOutSwitchInport(queue, enable);
    if (ret == AUD_ENG_OK) {
        AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "swtich[%u] android mixer inport[0x%x] success", enable, queue);
    } else {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "swtich[%u] android mixer inport[0x%x] failed, ret:0x%x",
                     enable, queue, ret);
    }
    // Done whatever the first switch returned. The handler's result is that of this second call; a
    // failure of the first one is only traced.
    ret = AudAndroidOutSwitchAuxToRemote(AUD_ANDROID_PROJECTION_INPUT, enable);
    if (ret == AUD_ENG_OK) {
        AI_INFO("set input[%u projection] connect[%u] to android out success", AUD_ANDROID_PROJECTION_INPUT, enable);
    } else {
        AI_ERR("set input[%u projection] connect[%u] to android out failed, ret:0x%x", AUD_ANDROID_PROJECTION_INPUT,
               enable, ret);
    }
    return ret;
}

/* The input id of a device port record, or AUDIO_INPORT_BUTT (traced). */
u32 InputOfPort(u64 portId, char *name, size_t nameLen)
{
    // Held until return, so the name is copied while the record is still guarded. On failure the
    // name buffer is left unwritten, and callers return before using it.
    AudmDevCapGuard guard;
    const AudInDeviceCap *cap = portId <= UINT32_MAX ? AudioGetDeviceInPort(static_cast<u32>(portId)) : nullptr;
    if (cap == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", "AudAiProcInDevice", "inPortCap");
        return AUDIO_INPORT_BUTT;
    }
    (void)snprintf(name, nameLen, "%s", cap->caps.devName);
    return cap->adaptId;
}

u32 AudAiProcInDeviceSwitch(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    char name[AUD_DEV_NAME_LEN];
    const u32 input = InputOfPort(msg->sdwParam1, name, sizeof(name));
    if (input == AUDIO_INPORT_BUTT) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u8 on = msg->sdwParam2 != 0 ? 1 : 0;
    AI_INFO("operate deivce in[%s] switch [%u]!", name, static_cast<u32>(on));
    // An input without a slot in the table is skipped and still reported as handled.
    if (input < AUD_AI_INPUT_NUM) {
        Ai().devSwitch[input] = on;
    }
    return AUD_ENG_OK;
}

u32 AudAiProcInDeviceMute(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    char name[AUD_DEV_NAME_LEN];
    const u32 input = InputOfPort(msg->sdwParam1, name, sizeof(name));
    if (input == AUDIO_INPORT_BUTT) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u8 on = msg->sdwParam2 != 0 ? 1 : 0;
    AI_INFO("operate deivce in[%s] mute [%u]!", name, static_cast<u32>(on));
    // For these two inputs the request is traced but not stored, and the handler still returns
    // success.
    if (input < AUD_AI_INPUT_NUM && input != AUDIO_INPORT_TYPEC2 && input != AUDIO_INPORT_SHARE) {
        Ai().devMute[input] = on;
    }
    return AUD_ENG_OK;
}

u32 AudAiSetLineInType(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // Must come before the routing is applied, because ApplyLineInRouting decides by this word.
    __atomic_store_n(&Ai().lineInType, static_cast<u8>(msg->sdwParam1 != 0 ? 1 : 0), __ATOMIC_RELAXED);
    ApplyLineInRouting();
    AI_INFO("Set line in type ismic[%u]", static_cast<u32>(Ai().lineInType));
    // Taken only after the routing, so the mixer is not called with the guard held. It then lasts
    // to the end of the function.
    AudmDevCapGuard guard;
    // Walks the ids from TRS1 up to and including RCA, so it depends on their order in the
    // enumeration. Ports without a capability record are skipped.
    for (u32 port = AUDIO_INPORT_TRS1; port <= AUDIO_INPORT_RCA; port++) {
        AudInDeviceCap *cap = AudioGetInCapacityByInPort(port);
        if (cap != nullptr) {
            cap->caps.micInput = Ai().lineInType;
        }
    }
    return AUD_ENG_OK;
}

u32 AudAiSetOutPutMode(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    if (msg->sdwParam1 > kOutputModeMax) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Ai set OutPutMode[%d] fail", static_cast<int>(msg->sdwParam1));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Mode 5 opens the SCO input; modes 0 to 4 close it.
    const u32 on = msg->sdwParam1 == kOutputModeSco ? 1u : 0u;
    Ai().inPort[kChnSco].bInsert = on;
    MapStore(g_aiInputMapInfo[AUDIO_INPORT_SCO].capSwitch, on);
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "Ai set OutPutMode[%d] ok", static_cast<int>(msg->sdwParam1));
    return AUD_ENG_OK;
}

u32 AudAISetSoftMicGain(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // The soft microphone can only be raised: -3 becomes 0 and 20 becomes 15.
    const i32 gain = static_cast<i32>(Clamp(Signed(msg->sdwParam1), kSoftMicGainMin, kSoftMicGainMax));
    AI_INFO("Set SoftMic Gain, AudioIn[0x%x] GainLevel[%ddB]", AUD_AI_CHN_SOFT_MIC, gain);
    Ai().inPort[AUD_AI_CHN_SOFT_MIC].UserGain = gain;
    RecalcGain(AUD_AI_CHN_SOFT_MIC);
    return AUD_ENG_OK;
}

u32 AudAiSetAdaptScoSample(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    // The SCO rate has its own entry point in the library, so it does not go through HalCmd and
    // needs its own null test.
    AudAiHalScoFn fn = Ai().aiAdaptSetScoSamplePtr;
    if (fn == nullptr) {
        AI_NULL("pstAIProInfo->aiAdaptSetScoSamplePtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 value = static_cast<u32>(msg->sdwParam1);
    const u32 ret = fn(value);
    if (ret == kHalOk) {
        AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "Ai Set Adapt ScoSample[%d] ok", static_cast<int>(value));
        return AUD_ENG_OK;
    }
    AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "Ai Set Adapt ScoSample[%d] fail, ret[%d]", static_cast<int>(value),
                 static_cast<int>(ret));
    // The library's own code appears only in the trace; the caller sees the general step code.
    return AUD_ENG_ERR_STEP_3;
}

u32 AudAISetSoftMicGainEnable(AudioMsg *msg)
{
    AI_NEED_MSG(msg);
    AI_INFO("Set SoftMic Gain enable, AudioIn[0x%x] bGainEnable[%d]", AUD_AI_CHN_SOFT_MIC,
            static_cast<int>(msg->sdwParam1));
    // Only stores the flag. GainVal is not recomputed, so the gain set by AudAISetSoftMicGain is
    // kept.
    Ai().inPort[AUD_AI_CHN_SOFT_MIC].gainEnable = static_cast<u32>(msg->sdwParam1);
    return AUD_ENG_OK;
}

}  // namespace

// If an id stood here twice, the first row would win. A null handler marks a message that is known
// but needs no work. Keep the row count equal to AUD_AI_CTRL_MSG_NUM: the language fills unused
// rows with zeros, and these would quietly accept id 0.
const AudAiCtrlMsgEntry g_aiCtrlMsgMap[AUD_AI_CTRL_MSG_NUM] = {
    {MSG_INPUT_GAIN, AudAISetAudioInGain},
    {MSG_INPUT_SWITCH, AudAISetAudioInSwitch},
    {MSG_DEBUG_INPUT_SWITCH, AudAISetDbInputSwitch},
    {MSG_INPUT_KEY_SWITCH, AudAISetAudioInKeySwitch},
    {MSG_LINEIN_TO_REMOTE, AudAIProLineToRemote},
    {MSG_AIO_TASK_TIME, nullptr},
    {MSG_QUIT, AudAIProQuitMsg},
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudsAISetSampleRateAndFrameLen},
    {MSG_VOL_INFO_SWITCH, AudAISetVolInfoSwitch},
    {MSG_SYNC_STATUS_TO_MASTER, AudAIProSyncMicStatusMsg},
    {MSG_LOCAL_MIC_MUTE, AudAISetLocalMicMute},
    {MSG_3A_WORK_MODE, AudAISetWorkMode},
    {MSG_SET_EFFECT_MIC, AudAISetEffectMicType},
    {MSG_MA_LINK_STATUS, AudAIProMALink},
    {MSG_MA_REPORT_VERSION, AudAIProMAVersion},
    {MSG_MA_SET_SLEEP, AudAiProcMaSetSleep},
    {MSG_AIO_MAP, AudAIProAioMap},
    {MSG_TERMINAL_TYPE, AudAIProTerminalType},
    {MSG_SYNC_MIC_KEY_CTRL, nullptr},
    {MSG_LINEIN_LOCAL_OUT, AudAIProLineToLocal},
    {MSG_ENC_HOLD, AudAIProEncHold},
    {MSG_LINEIN_MODE, AudAIProLineInMode},
    {MSG_INPUT_INSERT, nullptr},
    {MSG_AI_SET_INPUT_DEV, AudAISetAIInputDev},
    {MSG_CAP_HDMI_CHECKDATA, AudAICapHDMICheckData},
    {MSG_PLAY_COMPOUND, AudAIProPlayCompoundMsg},
    {MSG_TARVO_GAIN_CHANGE, AudAIProRcvMicDruvanGainAndVersion},
    {MSG_LINE_IN_INSERT, AudAIProLineInInsertMsg},
    {MSG_MIC_ARRAY_MODE, AudAIProMicArrayMsg},
    {MSG_SET_WAVEOUT_MUTE, nullptr},
    {MSG_SET_INPUT_GAIN, AudAIProSetInputGainMsg},
    {MSG_SYS_DRIVE_REPORT_AI, AudAIProDriveReportAIMsg},
    {MSG_SEND_TOCODECCPU_AI_DATA, AudAIProRcvData},
    {MSG_SLAVE_CPU_INFO, AudAIProCpuInfo},
    {MSG_MONIT_EVENT_DATA, AudAIProcMonitEventMsg},
    {MSG_TERMINAL_SLEEP, AudAIProcTerminalSleepMsg},
    {MSG_OPS_INSERT, AudAIProcOpsPlugStatus},
    {MSG_RESET_IIS, AudAIProcResetI2s},
    {MSG_ANDROD_UPSTREAM_PORT, AudAiProcUpStreamPort},
    {MSG_ANDROID_PLAYING, AudAiProPrimHalPlayStatus},
    {MSG_ANDROID_RECORDING, AudAiProPrimHalRecordStatus},
    {MSG_UAC_STREAM_STATE, AudAiProUacInStreamStatus},
    {MSG_DEV_STREAM_CONNECT, AudAiProcDevStreamConnect},
    {MSG_DEV_STREAM_DISCONNECT, AudAiProcDevStreamDisconnect},
    {MSG_ANDROID_OUT_DECODE_SOURCE, AudAiProAndroidOutDecodeSource},
    {MSG_IN_DEVICE_SWITCH, AudAiProcInDeviceSwitch},
    {MSG_IN_DEVICE_MUTE, AudAiProcInDeviceMute},
    {MSG_SET_LINEIN_TYPE, AudAiSetLineInType},
    {MSG_SET_OUTPUT_MODE, AudAiSetOutPutMode},
    {MSG_SOFTMIC_GAIN, AudAISetSoftMicGain},
    {MSG_SCO_SAMPLE_SWITCH, AudAiSetAdaptScoSample},
    {MSG_SOFTMIC_GAIN_ENABLE, AudAISetSoftMicGainEnable},
};

extern "C" {

// Returns the handler's result to the caller. An id with a null handler counts as success, while
// an id not in the table is traced and returns AUD_ENG_ERR_STEP_2.
u32 AudAIProCtrlTaskMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "msgPtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    for (const AudAiCtrlMsgEntry &row : g_aiCtrlMsgMap) {
        if (row.msgId == msg->msgId) {
            return row.handler != nullptr ? row.handler(msg) : AUD_ENG_OK;
        }
    }
    AI_ERR("[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", __func__, static_cast<u32>(msg->msgId));
    return AUD_ENG_ERR_STEP_2;
}

// Hands the event to the library directly on the calling thread, without a message to the capture
// task. No length is passed, so devInfo must point to a complete AudioMonitorDeviceEvent.
void AudsAiCmdMonitEvent(const void *devInfo)
{
    if (devInfo == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "devInfo");
        return;
    }
    AudioMonitorDeviceEvent event;
    // The library works on this copy, which lives until the call returns.
    memcpy(&event, devInfo, sizeof(event));
    if (event.valid != 1 && event.valid != 3) {
        return;
    }
    // Loaded once with acquire order, as the caller may be on another thread than the one that
    // sets it; the test and the call then use the same pointer.
    AudAiHalCmdFn fn = __atomic_load_n(&g_stAIProInfo.aiAdaptCMDControlFunc, __ATOMIC_ACQUIRE);
    if (fn == nullptr) {
        AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "aiAdaptCMDControlFunc");
        return;
    }
    (void)fn(kCmdMonitorEvent, &event);
}

void AudsResetIisEvent(void)
{
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "audio ai rcv Reset iis event.");
    // Posts the request to the control task with parameter 1; nothing is reset in this call.
    // AudAIProcResetI2s does the work once the message reaches the capture task.
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_RESET_IIS, 0, 1, 0};
    (void)AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 0);
}

u32 AudAIGetLineInToRemote(void)
{
    const AudAIProInfo &ai = g_stAIProInfo;
    // A non-zero bLineIn3A overrides the remote routing word: with both words set to 1 the answer
    // is 0.
    if (ai.bLineIn3A != 0) {
        return 0;
    }
    return ai.bLineInToRemote != 0 ? 1u : 0u;
}

void AudAiRegMixMapCtrl(AudAiMixMapCtrlFn ctrl)
{
    // Pairs with the acquire load in DevStreamConnect. Registering null makes later calls be
    // dropped again.
    g_mixMapCtrl.store(ctrl, std::memory_order_release);
}

void AudAiRegMixLineInMode(AudAiMixLineInModeFn ctrl)
{
    // Pairs with the acquire load in ApplyLineInRouting. Registration does not call the function;
    // the mixer hears of the line-in mode the next time the routing is applied.
    g_lineInMode.store(ctrl, std::memory_order_release);
}

}  // extern "C"

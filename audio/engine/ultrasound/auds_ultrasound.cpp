/*
 * The ultrasound task "AUDULTRASOUND" (auds_ultrasound.h): the handler
 * table, the send side (a code into the beacon the playback task plays),
 * the find side (the window fed from Q_AI_TO_ULTRA_MIC_F, ticks every 4608
 * samples, the decode pacing and the reports) and the high-frequency check.
 * The beacon codec is auds_ultra_codec.cpp. Everything below runs on the
 * task's thread except the device-monitor hooks at the end, which run on
 * the device-monitor task's thread and touch only shared bytes.
 */
#include "auds_ultrasound.h"

#include <string.h>

#include <vector>

#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_volumecalc.h"
#include "nae_interface.h"
#include "os_msg.h"
#include "os_thread.h"

#define ULTRA_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define ULTRA_LOG(...) AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kTaskId = AUD_TASK_AUDULTRASOUND;
// The pacing values count ticks of 4608 samples, 96 ms at 48 kHz. So 50 ticks are 4.8 s and 100
// ticks 9.6 s, the 5s and 10s of the log texts.
constexpr i16 kTimerPeriod = 100;
constexpr i16 kSlowPollAfter = 24;
constexpr i16 kSlowPollEvery = 5;
constexpr i16 kHoldOffTicks = 5;
constexpr u16 kLossTicks = 100;
constexpr i16 kDetectGiveUpTick = 50;
// Leaves out 100 samples at each end of the 40940, since 100 + 40740 = 40840. The high-pass starts
// from rest, so its first outputs still hold the settling.
constexpr u32 kHighFreSkip = 100;
constexpr u32 kHighFreCount = 40740;

AudUltraFindInfo g_find;
// Scratch of the high-frequency check: the filtered window.
i16 g_highFreBuf[AUD_ULTRA_BEACON_LEN];

AudAIUltraFlags &Flags()
{
    return g_stAIProInfo.ultra;
}

u8 Load8(const u8 &v)
{
    // Pairs with the release in Store8: a thread that sees a flag this way also sees what was
    // written before it was set.
    return __atomic_load_n(&v, __ATOMIC_ACQUIRE);
}

void Store8(u8 &v, u8 value)
{
    __atomic_store_n(&v, value, __ATOMIC_RELEASE);
}

i16 LoadDecodedOnce()
{
    return __atomic_load_n(&g_find.decodedOnce, __ATOMIC_ACQUIRE);
}

void StoreDecodedOnce(i16 value)
{
    __atomic_store_n(&g_find.decodedOnce, value, __ATOMIC_RELEASE);
}

bool Bool(u64 parameter)
{
    // Tests all 64 bits, so 0x100 counts as on where a cast to u8 would give 0.
    return parameter != 0;
}

// ---- reports ----

void RaiseEvent(u32 type, const char *data, i32 length)
{
    NAEEvent event = {};
    event.type = type;
    event.subType = 0;
    event.value = 0;
    event.data = const_cast<char *>(data);
    event.dataLen = length;
    NAEOnEvent(&event);
}

void SendCodeToMaster()
{
    AudioMsg msg = {};
    msg.msgId = AUD_ULTRA_MSG_CODE_FIND;
    // The message carries the address of foundCode, not its characters. After a loss the same
    // message goes out with an empty code.
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(g_find.foundCode);
    msg.sdwParam2 = AUD_ULTRA_CODE_SIZE;
    const u32 ret = AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 1);
    if (ret != 0) {
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]send projection code to master failed, ret[0x%x]", __func__, ret);
    }
}

// MSG_ACTIVATE_DEVICE for the ultrasound microphone to the device-monitor task.
u32 ActivateMic(u32 on)
{
    u32 deviceId = 0;
    bool found = false;
    {
        // The guard covers only the lookup: portId is copied out and the guard released before the
        // message is sent. found keeps a port id of 0 apart from a missing entry.
        AudmDevCapGuard guard;
        const AudInDeviceCap *cap = AudioGetInCapacityByEquip(AUD_ULTRA_MIC_EQUIP);
        if (cap != nullptr) {
            deviceId = cap->caps.portId;
            found = true;
        }
    }
    if (!found) {
        return AUD_ENG_ERR_STEP_2;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_ACTIVATE_DEVICE;
    msg.sdwParam1 = deviceId;
    msg.sdwParam2 = on;
    return AudsTransferMsg(kTaskId, AUD_TASK_AUDMONIT, &msg, 0);
}

// ---- send side ----

void FreeSendBuffers(AudAoUltraInfo *info)
{
    // The pointers are swapped for null under the lock and freed after it, so a reader holding the
    // lock finds either a live buffer or null, and the lock is not held during the frees.
    AudUltraSendBufLock();
    i16 *beacon = __atomic_exchange_n(&info->beaconBuf, nullptr, __ATOMIC_ACQ_REL);
    i16 *play = __atomic_exchange_n(&info->playBuf, nullptr, __ATOMIC_ACQ_REL);
    AudUltraSendBufUnlock();
    if (beacon != nullptr) {
        AudFreeEx(beacon, __FILE__, __LINE__);
    }
    if (play != nullptr) {
        AudFreeEx(play, __FILE__, __LINE__);
    }
}

// Both buffers, or none (the beacon then stays off).
bool AudUltraSoundEncodeInit(AudAoUltraInfo *info)
{
    // Repeated calls keep an existing pair. If only one buffer is there, it is released and both
    // are allocated anew.
    if (__atomic_load_n(&info->beaconBuf, __ATOMIC_ACQUIRE) != nullptr &&
        __atomic_load_n(&info->playBuf, __ATOMIC_ACQUIRE) != nullptr) {
        return true;
    }
    FreeSendBuffers(info);
    auto *beacon = static_cast<i16 *>(AudMallocEx(AUD_ULTRA_BUF_BYTES, __FILE__, __LINE__));
    auto *play = static_cast<i16 *>(AudMallocEx(AUD_ULTRA_BUF_BYTES, __FILE__, __LINE__));
    if (beacon == nullptr || play == nullptr) {
        if (beacon != nullptr) {
            AudFreeEx(beacon, __FILE__, __LINE__);
        }
        if (play != nullptr) {
            AudFreeEx(play, __FILE__, __LINE__);
        }
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]malloc ultra sound buffer failed", __func__);
        return false;
    }
    memset(beacon, 0, AUD_ULTRA_BUF_BYTES);
    memset(play, 0, AUD_ULTRA_BUF_BYTES);
    // Both buffers are already zeroed when they are published, so a player that finds them before
    // the first beacon is copied in reads silence.
    AudUltraSendBufLock();
    info->beaconLen = static_cast<i32>(AUD_ULTRA_BEACON_LEN);
    __atomic_store_n(&info->playBuf, play, __ATOMIC_RELEASE);
    __atomic_store_n(&info->beaconBuf, beacon, __ATOMIC_RELEASE);
    AudUltraSendBufUnlock();
    init_UltraSound();
    return true;
}

// Silence in beaconBuf; the player takes it when a beacon was being sent.
void StopBeacon(AudAoUltraInfo *info)
{
    // The speaker thread reads the beacon under the send buffers' lock.
    AudUltraSendBufLock();
    i16 *beacon = __atomic_load_n(&info->beaconBuf, __ATOMIC_ACQUIRE);
    if (beacon != nullptr) {
        memset(beacon, 0, AUD_ULTRA_BUF_BYTES);
    }
    AudUltraSendBufUnlock();
    // Must be tested before the flag is cleared below, or the player would not be told to fetch
    // the silence.
    if (Load8(info->projectionEnable) != 0) {
        Store8(info->beaconUpdated, 1);
    }
    Store8(info->projectionEnable, 0);
}

void AudsGenerateUltra(const AudioMsg *msg)
{
    const auto *d = static_cast<const u8 *>(AudioMsgGetData(msg, AUD_ULTRA_PROJECTION_INFO_LEN));
    if (d == nullptr) {
        return;
    }
    AudAoUltraInfo *info = AudAOGetUltraSoundInfo();
    if (info == nullptr) {
        return;
    }
    const u8 enable = d[0];
    if (enable == 0) {
        StopBeacon(info);
        return;
    }
    // The code and its NUL within the 9 bytes from offset 1.
    const void *nul = memchr(d + 1, '\0', AUD_ULTRA_CODE_SIZE);
    if (nul == nullptr) {
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]projection code not terminated", __func__);
        return;
    }
    if (!AudUltraSoundEncodeInit(info)) {
        Store8(info->projectionEnable, 0);
        return;
    }
    // Set before the beacon is made, so that StopBeacon, when generateUltra fails, finds the flag
    // on and announces the silence through beaconUpdated.
    Store8(info->projectionEnable, enable);
    char code[AUD_ULTRA_CODE_SIZE] = {};
    // Copies up to the NUL only, and the rest of code stays zero, so sendCode gets no stray bytes.
    // For 8 characters the NUL is code[8].
    memcpy(code, d + 1, static_cast<size_t>(static_cast<const u8 *>(nul) - (d + 1)));
    memcpy(info->sendCode, code, sizeof(code));
    // Made aside, then copied in under the send buffers' lock: the speaker
    // thread reads the published beacon meanwhile.
    std::vector<i16> made(AUD_ULTRA_BUF_BYTES / sizeof(i16), 0);
    if (generateUltra(info->sendCode, AUD_ULTRA_CODE_SIZE, made.data(), AUD_ULTRA_BEACON_LEN) != 0) {
        // A code the beacon cannot carry: send silence rather than the last beacon.
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]generate ultra sound failed, code[%s]", __func__, info->sendCode);
        StopBeacon(info);
        return;
    }
    AudUltraSendBufLock();
    i16 *beacon = __atomic_load_n(&info->beaconBuf, __ATOMIC_ACQUIRE);
    if (beacon != nullptr) {
        memcpy(beacon, made.data(), AUD_ULTRA_BUF_BYTES);
    }
    AudUltraSendBufUnlock();
    // Raised once the copy is complete and before the wake, so the woken player finds both the
    // flag and the new samples.
    Store8(info->beaconUpdated, 1);
    AudAoWakePlay();
    ULTRA_LOG("AO Set ultra sound data success!");
}

void AudsUltraSetSendConfig(const AudioMsg *msg)
{
    AudAoUltraInfo *info = AudAOGetUltraSoundInfo();
    if (info == nullptr) {
        return;
    }
    Store8(info->config, Bool(msg->sdwParam1) ? 1 : 0);
    ULTRA_LOG("Set ultra send config Success! config[%u]", static_cast<u32>(Load8(info->config)));
}

void AudsUltraSetFindConfig(const AudioMsg *msg)
{
    Store8(g_find.config, Bool(msg->sdwParam1) ? 1 : 0);
    ULTRA_LOG("Set ultra find config Success! config[%u]", static_cast<u32>(Load8(g_find.config)));
}

// ---- find side ----

bool AudUltraSoundDecodeInit()
{
    // decodeInit is set last, so after a failed allocation the next call tries again. A window
    // that already exists is kept.
    if (g_find.decodeInit != 0) {
        return true;
    }
    if (g_find.window == nullptr) {
        g_find.window = static_cast<i16 *>(AudMallocEx(AUD_ULTRA_BUF_BYTES, __FILE__, __LINE__));
        if (g_find.window == nullptr) {
            ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]malloc ultra sound window failed", __func__);
            return false;
        }
        memset(g_find.window, 0, AUD_ULTRA_BUF_BYTES);
    }
    g_find.headLen = AUD_ULTRA_HEAD_LEN;
    g_find.windowLen = AUD_ULTRA_BEACON_LEN;
    init_UltraSound();
    generateHead();
    g_find.decodeInit = 1;
    return true;
}

void RestartWindow()
{
    // The old samples stay in the buffer and are overwritten from the start; firstFill makes the
    // next Tick trim the refilled window.
    g_find.firstFill = 1;
    g_find.fillCount = 0;
}

bool TimerControl()
{
    g_find.timer = static_cast<i16>((g_find.timer + 1) % kTimerPeriod);
    if (LoadDecodedOnce() == 0) {
        // While slowPoll is 0 every tick decodes, up to and including the one where timer first
        // exceeds 24. After that only a timer divisible by 5 does.
        if (g_find.slowPoll == 0) {
            if (g_find.timer > kSlowPollAfter) {
                g_find.slowPoll = 1;
            }
            return true;
        }
        return g_find.timer % kSlowPollEvery == 0;
    }
    // Counts each tick since the last success, also those skipped by holdOff. With holdOff at 5,
    // five ticks pass without a decode and the sixth tries again.
    g_find.failCount = static_cast<u16>(g_find.failCount + 1);
    if (g_find.holdOff > 0) {
        g_find.holdOff = static_cast<i16>(g_find.holdOff - 1);
        return false;
    }
    return g_find.holdOff == 0;
}

void AudsUltraProcess()
{
    const int r = ultraProcess(g_find.window, static_cast<int>(AUD_ULTRA_BEACON_LEN), g_find.foundCode,
                               static_cast<int>(AUD_ULTRA_CODE_SIZE));
    AudAIUltraFlags &flags = Flags();
    if (r == 0) {
        if (LoadDecodedOnce() == 0) {
            StoreDecodedOnce(1);
            ULTRA_LOG("First ultra sound decoding success");
        }
        g_find.failCount = 0;
        g_find.holdOff = kHoldOffTicks;
        if (memcmp(g_find.foundCode, g_find.lastCode, AUD_ULTRA_CODE_SIZE) != 0) {
            memcpy(g_find.lastCode, g_find.foundCode, AUD_ULTRA_CODE_SIZE);
            ULTRA_LOG("ultra sound projection code change");
        }
        // Sent for each successful decode, not only for a changed code; the comparison above
        // decides just the log line and lastCode.
        SendCodeToMaster();
        if (Load8(flags.projectionDetect) != 0) {
            // The length includes the NUL, so it is 9 for 8 characters; a failed search reports 1,
            // the NUL alone. Clearing projectionDetect afterwards gives one answer per request.
            RaiseEvent(AUD_ULTRA_EVENT_DETECT, g_find.foundCode, static_cast<i32>(strlen(g_find.foundCode) + 1));
            Store8(flags.projectionDetect, 0);
            ULTRA_LOG("ultra sound inspect success, ultraInfo->timer:%d", static_cast<int>(g_find.timer));
        }
        return;
    }
    // Results 1 and -1 both end here. A result of -1 leaves the buffer untouched, so without this
    // the reports below would carry the previous code.
    g_find.foundCode[0] = '\0';
    // Reached only on a tick that decodes. As 50 is divisible by 5, the slow pacing does not skip
    // this tick.
    if (Load8(flags.projectionDetect) != 0 && g_find.timer == kDetectGiveUpTick) {
        RaiseEvent(AUD_ULTRA_EVENT_DETECT, g_find.foundCode, 1);
        Store8(flags.projectionDetect, 0);
        ULTRA_LOG("ultra sound detect failed for 5s!");
        return;
    }
    // The counter restarts while decodedOnce stays set, so as long as nothing is found the empty
    // code goes out again every 100 ticks.
    if (LoadDecodedOnce() != 0 && g_find.failCount == kLossTicks) {
        g_find.failCount = 0;
        g_find.lastCode[0] = '\0';
        ULTRA_LOG("ultra sound data decoding fails for 10s!");
        SendCodeToMaster();
    }
}

void AudsDealHighFreData()
{
    AudAIUltraFlags &flags = Flags();
    // Clearing the flag first makes the check run once per request. The microphone is switched off
    // only when beacon finding is not using it.
    Store8(flags.highFreqCheck, 0);
    if (Load8(flags.detectEnable) == 0) {
        const u32 ret = ActivateMic(0);
        if (ret != 0) {
            ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]send active msg failed,ret[0x%x]", "AudsDealHighFreData", ret);
        }
    }
    // Filtered into a separate buffer, because Tick still has to decode the unfiltered window
    // after this check.
    AudIIRFilter(g_find.window, g_highFreBuf, static_cast<int>(AUD_ULTRA_BEACON_LEN));
    AudVolInfo vol = {};
    vol.frames = 1;
    (void)AudVolumeCalc(&vol, g_highFreBuf + kHighFreSkip, kHighFreCount);
    ULTRA_LOG("high fre dbfs: %f, rmsValue:%f", static_cast<double>(vol.volDb), static_cast<double>(vol.rms[0]));
    // The level alone is not enough: unless a beacon was decoded since decodedOnce was last reset,
    // the report is Warning.
    const bool normal = vol.volDb >= AUD_ULTRA_HIGH_FRE_MIN_DB && LoadDecodedOnce() != 0;
    if (normal) {
        // The lengths count the NUL: 6 + 1 here and 7 + 1 for Warning.
        RaiseEvent(AUD_ULTRA_EVENT_HIGH_FRE, "Normal", 7);
    } else {
        RaiseEvent(AUD_ULTRA_EVENT_HIGH_FRE, "Warning", 8);
    }
}

void Tick()
{
    if (g_find.firstFill != 0) {
        ULTRA_LOG("ultraInfo first decoding");
        // The first fill can overshoot. At 41000 samples drop is 60, and the newest 40940 move to
        // the front.
        const i32 drop = g_find.fillCount - static_cast<i32>(AUD_ULTRA_BEACON_LEN);
        memmove(g_find.window, g_find.window + drop, AUD_ULTRA_BEACON_LEN * sizeof(i16));
        g_find.fillCount = static_cast<i32>(AUD_ULTRA_BEACON_LEN);
        g_find.firstFill = 0;
    }
    if (TimerControl()) {
        AudsUltraProcess();
    }
    // Slides the window by one tick: of 40940 samples 36332 remain, so the next tick is due after
    // 4608 new ones.
    memmove(g_find.window, g_find.window + AUD_ULTRA_TICK_SAMPLES,
            (AUD_ULTRA_BEACON_LEN - AUD_ULTRA_TICK_SAMPLES) * sizeof(i16));
    g_find.fillCount -= static_cast<i32>(AUD_ULTRA_TICK_SAMPLES);
}

// Appends one node's frame; false when the node holds no usable frame.
bool AppendNode(const AcmStQueHeader *node)
{
    // The stride is compared first because the unsigned subtraction would wrap for a node smaller
    // than its header.
    const u32 capacity = node->stride > ACM_QUE_HEADER_SIZE ? (node->stride - ACM_QUE_HEADER_SIZE) / sizeof(i16) : 0;
    u32 samples = node->samplesPerChannel;
    if (samples > AUD_ULTRA_FRAME_SAMPLES) {
        samples = AUD_ULTRA_FRAME_SAMPLES;
    }
    if (samples > capacity) {
        samples = capacity;
    }
    if (samples == 0) {
        return false;
    }
    const auto *data = reinterpret_cast<const i16 *>(reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE);
    // The caller runs a tick as soon as the fill reaches the beacon length, so an append can pass
    // that length by less than one frame. The buffer needs room for this.
    memcpy(g_find.window + g_find.fillCount, data, samples * sizeof(i16));
    g_find.fillCount += static_cast<i32>(samples);
    return true;
}

void AudsDealWithUltraData()
{
    AcmQueHander *que = AudsQueHandlePtr();
    // Drains the queue until it is empty or reports an error. Each node taken is handed back, even
    // one without usable samples.
    for (;;) {
        u32 err = 0;
        const u32 waiting = AcmQueGetQNodeNum(que, Q_AI_TO_ULTRA_MIC_F, &err);
        if (err != 0 || waiting == 0) {
            return;
        }
        AcmStQueHeader *node = AcmQueGetEx(que, Q_AI_TO_ULTRA_MIC_F, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return;
        }
        if (AppendNode(node) && g_find.fillCount >= static_cast<i32>(AUD_ULTRA_BEACON_LEN)) {
            // Comes before Tick, which shifts the oldest samples out of the window.
            if (Load8(Flags().highFreqCheck) != 0) {
                AudsDealHighFreData();
            }
            Tick();
        }
        (void)AcmQueReturnEx(que, node, __FILE__, __LINE__);
    }
}

void AudsUltraDetect(const AudioMsg *msg)
{
    (void)msg;
    if (!AudUltraSoundDecodeInit()) {
        return;
    }
    // The exchange consumes a restart request exactly once, and only after the init succeeded, so
    // a failed init leaves it pending.
    if (__atomic_exchange_n(&g_find.restartPending, static_cast<u8>(0), __ATOMIC_ACQ_REL) != 0) {
        RestartWindow();
        g_find.timer = 0;
    }
    const AudAIUltraFlags &flags = Flags();
    // With all three flags off, the frames are left in the queue.
    if (Load8(flags.detectEnable) != 0 || Load8(flags.projectionDetect) != 0 || Load8(flags.highFreqCheck) != 0) {
        AudsDealWithUltraData();
    }
}

void AudsGetProjectionDetectResult(const AudioMsg *msg)
{
    (void)msg;
    // The answer comes later as an event from AudsUltraProcess. Clearing decodedOnce puts
    // TimerControl back to its search pacing, free of any hold-off, and resetting timer makes the
    // give-up at tick 50 count from this request.
    RestartWindow();
    StoreDecodedOnce(0);
    g_find.timer = 0;
    Store8(Flags().projectionDetect, 1);
    AudAiWakeCapture();
    // On failure only the log line is skipped; the request stays set and AudsUltraDetect tries the
    // init again.
    if (!AudUltraSoundDecodeInit()) {
        return;
    }
    ULTRA_LOG("Audio get detect result success");
}

void AudsGetHighFreExist(const AudioMsg *msg)
{
    (void)msg;
    Store8(Flags().highFreqCheck, 1);
    AudAiWakeCapture();
    // The check waits for the emptied window to fill again, 40940 samples or about 0.85 s of
    // sound.
    RestartWindow();
    const u32 ret = ActivateMic(1);
    if (ret != 0) {
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]send active msg failed,ret[0x%x]", "AudsGetHighFreExist", ret);
    }
    ULTRA_LOG("Audio start detect high fre");
}

struct Row {
    u16 msgId;
    u32 sender;
    void (*handler)(const AudioMsg *msg);
};

const Row g_ultraMsgTable[] = {
    {MSG_SET_ULTRA_PROJECTION_INFO, AUD_TASK_AUDCTRL, AudsGenerateUltra},
    {MSG_SET_ULTRASOUND_SEND, AUD_TASK_AUDCTRL, AudsUltraSetSendConfig},
    {MSG_SET_ULTRASOUND_FIND, AUD_TASK_AUDCTRL, AudsUltraSetFindConfig},
    {MST_SET_ULTRASOUND_DETECT, AUD_TASK_AUDAI, AudsUltraDetect},
    {MSG_GET_ULTRAPROJECTION_DETECT_CODE, AUD_TASK_AUDCTRL, AudsGetProjectionDetectResult},
    {MSG_GET_HIGH_FRE_EXIST, AUD_TASK_AUDCTRL, AudsGetHighFreExist},
};

}  // namespace

extern "C" {

AudUltraFindInfo *AudsGetUltraFindInfo(void)
{
    // Hands out the live state, not a copy, so reads through it can see values change between two
    // accesses.
    return &g_find;
}

const AudAoUltraInfo *AudsGetUltraSendInfo(void)
{
    return AudAOGetUltraSoundInfo();
}

void *AudUltraSoundTaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(kTaskId);
    ULTRA_TRACE(AUD_TRACE_INFO, "[%s]UltraSoundTaskEntry Start OK!", __func__);
    AudWaitForCtrlTskInitOk(name);
    (void)OsPthreadSetName(name);
    AudsSetTaskInitOk(kTaskId, 1);
    AudsSetTaskLoopRun(kTaskId, 1);
    ULTRA_LOG("UltraSound ENTER MSG HANDEL LOOP.");
    const u32 ret = OsMsgTaskRoutineByName(name);
    if (ret != 0) {
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]OsMsgTask UltraSound RoutineByName Failed !! ret = 0x%x", __func__, ret);
    }
    // The message loop has ended here, so no handler of this task still uses the buffers that
    // AudUltraSoundDel frees.
    AudsSetTaskLoopRun(kTaskId, 0);
    AudUltraSoundDel();
    return nullptr;
}

u32 AudUltraSoundMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(osMsg, &msg);
    if (ret != 0) {
        ULTRA_TRACE(AUD_TRACE_ERROR, "[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]",
                    __func__, osMsg->uid, osMsg->msgId, osMsg->sendProcName, osMsg->sendTaskName);
        return ret;
    }
    if (msg.taskId != AUD_TASK_AUDCTRL && msg.taskId != AUD_TASK_AUDAI) {
        ULTRA_TRACE(AUD_TRACE_WARNING, "[%s]Unsupport Msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId,
                    static_cast<u32>(msg.msgId));
        return 0;
    }
    for (const Row &row : g_ultraMsgTable) {
        // Id and sender must both match. A known id from the other accepted sender runs no handler
        // and still returns 0.
        if (row.msgId == msg.msgId && row.sender == msg.taskId) {
            row.handler(&msg);
            break;
        }
    }
    return 0;
}

void AudUltraSoundDel(void)
{
    AudAoUltraInfo *info = AudAOGetUltraSoundInfo();
    if (info != nullptr) {
        Store8(info->projectionEnable, 0);
        FreeSendBuffers(info);
    }
    if (g_find.window != nullptr) {
        AudFreeEx(g_find.window, __FILE__, __LINE__);
        g_find.window = nullptr;
    }
    // Cleared together with the window, so a later detect message allocates and prepares it again
    // instead of using a null pointer.
    g_find.decodeInit = 0;
}

void AudsUltraFindRestart(void)
{
    // Only leaves a request, since the window is worked on by the task's thread; AudsUltraDetect
    // carries it out.
    __atomic_store_n(&g_find.restartPending, static_cast<u8>(1), __ATOMIC_RELEASE);
}

void AudsUltraFindSetActive(u8 on)
{
    // Reset before detectEnable changes, so a task that sees finding switched on also sees the
    // search starting afresh.
    StoreDecodedOnce(0);
    Store8(Flags().detectEnable, on != 0 ? 1 : 0);
    AudAiWakeCapture();
}

void AudsUltraFindSetHighFreqCheck(u8 on)
{
    Store8(Flags().highFreqCheck, on != 0 ? 1 : 0);
    AudAiWakeCapture();
}

u8 AudsUltraFindMicWanted(void)
{
    // projectionDetect is not counted: a single detection does not by itself ask for the
    // microphone.
    return Load8(Flags().detectEnable) != 0 || Load8(Flags().highFreqCheck) != 0 ? 1 : 0;
}

}  // extern "C"

/*
 * The message side of the microphone-array control: acknowledgements to
 * the adapter and the master control task, key presses with their
 * debounce, the link status of the array, LEDs, sleep and the enable of
 * each microphone.
 */
#include <stddef.h>
#include <string.h>

#include "aud_dev_table.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "auds_aitask_state.h"
#include "auds_mic_array_internal.h"

namespace {

// Carries key and link states of the array microphones from the capture stream to the adapter, the
// LEDs and the master control task. A changed key bit or a lost link becomes an acknowledgement
// record in AudMicRefreshStatus; AudMicHandleAck passes it to the adapter, lets AudMicAckDriver
// act on it and sends it on to AUDCTRL. LED values come from LedFor, which weighs sleep state,
// microphone enable and key state, so those must be stored before an LED is refreshed. Most state
// is atomic, the link table has its own mutex, and the key debounce uses plain variables.
constexpr u32 kAdaptOk = AUD_AI_HAL_OK;
constexpr u32 kCmdRefreshStatus = 11;
constexpr u32 kCmdMicAck = 13;
constexpr u32 kCmdMicIsLink = 16;
constexpr u32 kCmdMicCtrl = 21;
constexpr u32 kCmdTimeCount = 25;
constexpr u32 kMicArrayPort = 36; /* the input-port event of the microphone array */
/* The data length of each command's acknowledgement, as the adapter keeps it. */
constexpr u32 kCmdDataLen[AUD_MIC_CMD_BUTT] = {4, 4, 52, 2, 4, 4, 4, 6};

/* Command 21 of the adapter: a command record with its data. */
struct MicCtrlArg {
    u8 *data;
    u32 dataLen;
    u32 result; /* out: 0 or the adapter's error */
    u32 micId;
    u32 cmdId;
    u32 cmdType;
};
// With 8-byte pointers the fields fall at 0, 8, 12 and 16. A 4-byte pointer would move result to
// 8, and the build stops here.
static_assert(offsetof(MicCtrlArg, result) == 12 && offsetof(MicCtrlArg, micId) == 16, "command 21 record");

/* MSG_MA_LINK_STATUS data. */
struct MaLinkStatus {
    u16 arrayNum;
    u16 link[AUDIO_E_MIC_ARRAY_ID_BUTT];
};
static_assert(sizeof(MaLinkStatus) == 8, "link status is 8 bytes");

// One key state shared by all microphones: AudMicHandleKey toggles it and the LEDs show it.
std::atomic<u32> g_bMAKeyCtrlStatus{1};
std::atomic<u32> g_bAudMicEquiptestSwitch{0};
std::atomic<u32> g_micEnable[AUDIO_E_MIC_ARRAY_ID_BUTT] = {{1}, {1}, {1}};
// Moves from awake to asleep, then through waking back to awake; a sleep request during waking
// goes straight back to asleep.
std::atomic<u32> g_enAudMicStatus{AUD_MIC_STATUS_AWAKE};
// AudMicWakeStep calls left until awake; it has a meaning only while the status is waking.
std::atomic<u32> g_wakeCnt{0};
// The last value the adapter accepted for each microphone; a failed set leaves the former value.
std::atomic<u32> g_led[AUDIO_E_MIC_ARRAY_ID_BUTT] = {{0}, {0}, {0}};
/* The LED counters, in the order of AudMicLedRec. */
std::atomic<u32> g_ledRec[AUD_MIC_LED_REC_WORDS];

// Relaxed order is enough because no other data is published through these counts. The word is not
// range-checked, so callers pass one of the AUD_MIC_LED_REC_ indexes, all below 16.
void LedCount(u32 word)
{
    g_ledRec[word].fetch_add(1, std::memory_order_relaxed);
}

// Stays locked through the message and port update in UpdateLinkStatus. std::mutex is not
// recursive, so a thread that holds it must not enter UpdateLinkStatus or AudMicSetMicEnable
// again.
std::mutex g_micLinkLock;
u32 g_linkState[AUDIO_E_MIC_ARRAY_ID_BUTT]; /* guarded by g_micLinkLock */
// The count last reported, of microphones both linked and enabled, not of the linked ones alone.
u32 g_linkNum;                              /* guarded by g_micLinkLock */

/* Key state and debounce: capture thread. */
u32 g_lastKey[AUDIO_E_MIC_ARRAY_ID_BUTT];
// Needed beside g_lastKeyTime because 0 is also a valid time and cannot stand for "no press yet".
bool g_firstKeySeen = false;
u32 g_lastKeyTime = 0;

// The first match wins: asleep gives 15 whatever the key, waking or a disabled microphone gives 4,
// and only then does the key choose 1 or 2. The caller checks micId, which indexes g_micEnable.
u32 LedFor(u32 micId, u32 keyStatus)
{
    const u32 status = g_enAudMicStatus.load();
    if (status == AUD_MIC_STATUS_ASLEEP) {
        return AUD_MIC_LED_OFF;
    }
    if (status == AUD_MIC_STATUS_WAKING || g_micEnable[micId].load() == 0) {
        return AUD_MIC_LED_WALKING;
    }
    return keyStatus != 0 ? AUD_MIC_LED_KEY_ON : AUD_MIC_LED_KEY_OFF;
}

/* Records a microphone's link state and reports a new count of linked and
 * enabled microphones. */
void UpdateLinkStatus(u32 micId, u32 link)
{
    std::lock_guard<std::mutex> lock(g_micLinkLock);
    // An unchanged link skips the log but not the recount below, since AudMicSetMicEnable comes
    // here with the stored link after changing the enable.
    if (g_linkState[micId] != link) {
        AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "AUDIO DEVICE [HD-AI] %s, device id: %u.",
                     link != 0 ? "plug in" : "pull out", micId);
        g_linkState[micId] = link;
    }
    MaLinkStatus status = {};
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        // A disabled microphone is reported as unlinked. With links 1, 1, 0 and microphone 1
        // disabled, link becomes 1, 0, 0 and arrayNum 1.
        status.link[m] = static_cast<u16>(g_linkState[m] != 0 && g_micEnable[m].load() != 0 ? 1 : 0);
        status.arrayNum = static_cast<u16>(status.arrayNum + status.link[m]);
    }
    // Repeated acknowledgements of the same state end here, without a message or a port update.
    if (status.arrayNum == g_linkNum) {
        return;
    }
    g_linkNum = status.arrayNum;
    AudioMsg msg = {AUD_TASK_AUDCTRL, AUDM_MSG_MA_LINK_STATUS, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(&status)),
                    sizeof(status)};
    if (AudsSendDataMsgToAudmCtrl(&msg) != AUD_ENG_OK) {
        MIC_ERR("Send Msg [AUD_E_MSG_MA_LINK_STATUS] failed");
    }
    /* the input-port event of the array: its plug state */
    AudioUpdateInPortPlug(kMicArrayPort, status.arrayNum != 0 ? 1u : 0u);
    MIC_INFO("UpdateLinkStatus MicArrNum[%u], micId = %u, switch = %u, auwLink = %u", g_linkNum, micId,
             g_micEnable[micId].load(), link);
}

/* The debounce of key presses: the first is always taken, later ones only
 * AUD_MIC_KEY_MIN_INTERVAL time units after the last one taken. */
bool IsEnableKey()
{
    // If the time cannot be read, now is 0; with a nonzero last time the press then takes the
    // overturn branch and is accepted.
    u32 now = 0;
    if (AudMicAdaptCmd(kCmdTimeCount, &now) != kAdaptOk) {
        now = 0;
    }
    if (!g_firstKeySeen) {
        g_firstKeySeen = true;
        g_lastKeyTime = now;
        return true;
    }
    // The distance to a time that ran backwards tells nothing, so the press is taken and the
    // interval starts again from the new time.
    if (now < g_lastKeyTime) {
        MIC_WARN("That can be so cute ! A overturn occurred !! \r\n");
        g_lastKeyTime = now;
        return true;
    }
    const u32 interval = now - g_lastKeyTime;
    // With the last press taken at 1000, one at 1030 is refused and one at 1040 is taken. The
    // refused press leaves g_lastKeyTime at 1000, so bouncing does not lengthen the wait.
    const bool enable = interval >= AUD_MIC_KEY_MIN_INTERVAL;
    MIC_INFO("AudMicKey: IsEnableKey: Interval[%u], bEnable[%d]. ", interval, enable ? 1 : 0);
    if (enable) {
        g_lastKeyTime = now;
    }
    return enable;
}

/* The link state of a microphone from its link acknowledgement. */
void AudMicHandleMaLink(u32 micId, u32 link)
{
    LedCount(link != 0 ? AUD_MIC_LED_REC_RCV_LINK : AUD_MIC_LED_REC_RCV_UNLINK);
    // AudMicSetLed also counts its own result, so one link record raises both a general and a
    // link-specific LED counter. A failed LED does not stop the link update.
    const u32 set = AudMicSetLed(micId, LedFor(micId, g_bMAKeyCtrlStatus.load()));
    LedCount(set == AUD_MIC_OK ? AUD_MIC_LED_REC_LINK_SET_OK : AUD_MIC_LED_REC_LINK_SET_FAILED);
    // AudMicLinkLost has already cleared the queue on its path; this covers unlink records that
    // arrive in another way.
    if (link == 0) {
        AudMicClearCmdQue(micId);
    }
    UpdateLinkStatus(micId, link);
}

}  // namespace

// Ids from AUD_MIC_CMD_BUTT up give 0, which keeps the table index in range. The LED entry, 2, and
// the sleep entry, 4, match the data arrays sent by AudMicSetLed and AudMicNotifyDevSleep.
u32 AudMicCmdDataLen(u32 cmdId)
{
    return cmdId < AUD_MIC_CMD_BUTT ? kCmdDataLen[cmdId] : 0u;
}

// Resets LED values, key baselines and link table only. Enables, sleep status, key state, debounce
// and LED counters keep their values.
void AudMicMsgProInit(void)
{
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        g_led[m].store(0);
        g_lastKey[m] = 0;
    }
    std::lock_guard<std::mutex> lock(g_micLinkLock);
    memset(g_linkState, 0, sizeof(g_linkState));
    g_linkNum = 0;
}

// Adapter failures are logged and the remaining steps still run; the result tells only whether the
// message to AUDCTRL was sent. The record is read at once, so ack must not be null.
u32 AudMicHandleAck(const AudMicTrsCmd *ack)
{
    AudMicLogTrsCmd(1, ack);
    // The adapter takes a writable pointer while ack is const. The same copy serves both adapter
    // commands, so what the first writes into it reaches the second, while the driver step and the
    // message use the untouched record.
    AudMicTrsCmd copy = *ack;
    u32 ret = AudMicAdaptCmd(kCmdRefreshStatus, &copy);
    if (ret != kAdaptOk) {
        MIC_WARN("AudMicHandleAck: refresh status failed. MicId[%u], CmdId[%u], ret[%#x]", ack->micId, ack->cmdId,
                 ret);
    }
    (void)AudMicAckDriver(ack);
    ret = AudMicAdaptCmd(kCmdMicAck, &copy);
    if (ret != kAdaptOk) {
        MIC_WARN("AudMicHandleAck: ack callback failed. MicId[%u], CmdId[%u], ret[%#x]", ack->micId, ack->cmdId, ret);
    }
    // Only the used part is announced: a key record has 4 data bytes, so 4 + 24 = 28 of the 384
    // bytes.
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_MIC_ARRAY_ACK, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(ack)),
                    ack->dataLen + AUD_MIC_TRS_HEAD_LEN};
    if (AudsSendDataMsgToAudmCtrl(&msg) != AUD_ENG_OK) {
        MIC_ERR("MicRcvCmd: Send cmd to ctrltask failed.");
        return AUD_MIC_ERR_ROUTE;
    }
    return AUD_MIC_OK;
}

// Builds the record a microphone's answer would have, so local detections take the same path as
// real acknowledgements. Only the low 8 bits of value survive: 256 would arrive as 0.
u32 AudMicRefreshStatus(u32 micId, u32 cmdId, u32 value)
{
    AudMicTrsCmd ack = {};
    ack.micId = micId;
    ack.cmdId = cmdId;
    ack.cmdType = AUD_MIC_CMD_TYPE_QUERY;
    ack.dataLen = AudMicCmdDataLen(cmdId);
    ack.data[0] = static_cast<u8>(value);
    return AudMicHandleAck(&ack);
}

// Reports changes of the key bit, not its level, so a held key gives one event. The caller
// guarantees a valid micId and a full capture buffer.
void AudMicCheckKey(u32 micId, const u8 *micData)
{
    AudMicCtrlInfo &c = g_micState.ctrl[micId];
    const u8 *bit = g_stAudMicTermAdptCtrl.keyBit;
    // Byte index, shift and mask in turn: a byte of 0x04 with shift 2 and mask 1 gives key 1. The
    // 8-bit mask keeps the key within the one byte AudMicRefreshStatus passes on.
    const u32 key = (micData[AudMicUpByteOffset(micId, 0, bit[0])] >> bit[1]) & bit[2];
    // The first sample is only a baseline. AudMicLinkLost clears the flag, so a microphone plugged
    // in again does not report a press just because its bit differs from the old one.
    if (c.bKeyStatusInit == 0) {
        c.bKeyStatusInit = 1;
        g_lastKey[micId] = key;
        return;
    }
    if (key == g_lastKey[micId]) {
        return;
    }
    MIC_INFO("ucKeySwitch[0x%x], aucCurKeyStatus[0x%x %x %x %x ], aucLastKeyStatus[0x%x %x %x %x] ", micId,
             micId == 0 ? key : g_lastKey[0], micId == 1 ? key : g_lastKey[1], micId == 2 ? key : g_lastKey[2], 0u,
             g_lastKey[0], g_lastKey[1], g_lastKey[2], 0u);
    // Stored before the debounce, so a refused press is not tried again on the next frame; its
    // release is still seen as a change and reported.
    g_lastKey[micId] = key;
    // Releases skip IsEnableKey and so neither wait for the interval nor restart it.
    if (key != 0 && !IsEnableKey()) {
        MIC_WARN("Rcv Key down, while jitter-enable, don't process this event.");
        g_micState.dbg[micId].keyJitter++;
        return;
    }
    (void)AudMicRefreshStatus(micId, AUD_MIC_CMD_KEY, key);
}

void AudMicWakeStep(void)
{
    if (g_enAudMicStatus.load() != AUD_MIC_STATUS_WAKING) {
        return;
    }
    const u32 left = g_wakeCnt.load();
    // From 600, calls 1 to 599 count down to 1 and call 600 finishes the waking.
    if (left > 1) {
        g_wakeCnt.store(left - 1);
        return;
    }
    g_wakeCnt.store(0);
    // Must precede the LED loop: LedFor reads this status and would otherwise give the waking
    // value again.
    g_enAudMicStatus.store(AUD_MIC_STATUS_AWAKE);
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        if (MicLoad(g_micState.ctrl[m].bLinked) != 0) {
            (void)AudMicSetMicLed(m, g_bMAKeyCtrlStatus.load());
        }
    }
}

// Clears the queue and sync state first, then reports link 0 through AudMicRefreshStatus, which
// ends in UpdateLinkStatus, and last notifies AUDCTRL.
void AudMicLinkLost(u32 micId)
{
    AudMicCtrlInfo &c = g_micState.ctrl[micId];
    AudMicClearCmdQue(micId);
    (void)AudMicSetAckCheck(micId, 0);
    // From here AudMicWakeStep passes over this microphone's LED.
    MicStore(c.bLinked, 0);
    MicStore(c.bResend, 0);
    MicStore(c.bRcvSyncOk, 0);
    MicStore(c.bSendSyncOk, 0);
    MicStore(c.bNeedSendSync, 0);
    c.syncedFrameCnt = 0;
    c.syncAckCnt = 0;
    c.notSyncCnt = 0;
    c.bKeyStatusInit = 0;
    (void)AcmBuf_Clear(&g_micState.ring[micId]);
    g_micState.dbg[micId].linkDown++;
    (void)AudMicRefreshStatus(micId, AUD_MIC_CMD_LINK, 0);
    AudioMsg msg = {AUD_TASK_AUDAI, MSG_ZELT_INSERT, 0, 0, 0};
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, &msg, 0);
    if (ret != AUD_ENG_OK) {
        MIC_ERR("AudMicNtfZeltInsert failed. lRet[%#x].", ret);
    }
}

extern "C" {

// Acts on key and link records only. Other ids get an error code, which AudMicHandleAck ignores,
// so such records still reach the adapter and AUDCTRL.
u32 AudMicAckDriver(const AudMicTrsCmd *ack)
{
    if (ack == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "ack");
        return AUD_MIC_ERR_NULL;
    }
    if (ack->micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        MIC_ERR("[%s]invalid MicId,enMicId=%u", __func__, ack->micId);
        return AUD_MIC_ERR_MIC_ID;
    }
    const u32 micId = ack->micId;
    // A record without data counts as state 0, that is a key release or an unlink.
    const u32 state = ack->dataLen != 0 ? ack->data[0] : 0u;
    if (ack->cmdId == AUD_MIC_CMD_KEY) {
        if (state != 0) {
            g_micState.dbg[micId].keyPress++;
        } else {
            g_micState.dbg[micId].keyRelease++;
        }
        LedCount(state != 0 ? AUD_MIC_LED_REC_RCV_KEY_ON : AUD_MIC_LED_REC_RCV_KEY_OFF);
        MIC_INFO("MicId[%u] rcv ack . key state[%d].", micId, static_cast<int>(state));
        // Only presses go to the master, and only when awake with the equipment test switch at 0.
        // Releases are just counted, and a failed send shows in the LED counters, not in the
        // return value.
        if (state != 0 && g_bAudMicEquiptestSwitch.load() == 0 &&
            g_enAudMicStatus.load() == AUD_MIC_STATUS_AWAKE) {
            AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_MA_KEY_SWITCH, 0, 1, micId};
            LedCount(AudsSendSimpleMsgToAudmCtrl(&msg) == 0 ? AUD_MIC_LED_REC_KEY_TO_MASTER_OK
                                                            : AUD_MIC_LED_REC_KEY_TO_MASTER_FAILED);
        }
        return AUD_MIC_OK;
    }
    if (ack->cmdId == AUD_MIC_CMD_LINK) {
        AudMicHandleMaLink(micId, state != 0 ? 1u : 0u);
        return AUD_MIC_OK;
    }
    MIC_INFO("AudsHandleMicAck MicId[%u] rcv invalid CmdId[%d]. ", micId, static_cast<int>(ack->cmdId));
    return AUD_MIC_ERR_CMD_ID;
}

// Writes the LED without asking whether the microphone is linked; AudMicSetMicLed adds that
// question.
u32 AudMicSetLed(u32 micId, u32 value)
{
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        MIC_ERR("[%s]invalid MicId,enMicId=%u", __func__, micId);
        return AUD_MIC_ERR_MIC_ID;
    }
    u8 data[2] = {static_cast<u8>(value), 0};
    MicCtrlArg arg = {data, sizeof(data), 0, micId, AUD_MIC_CMD_LED, AUD_MIC_CMD_TYPE_SET};
    const u32 ret = AudMicAdaptCmd(kCmdMicCtrl, &arg);
    LedCount(ret == kAdaptOk && arg.result == 0 ? AUD_MIC_LED_REC_SET_OK : AUD_MIC_LED_REC_SET_FAILED);
    // Two failures are possible: the command itself, or an error the adapter left in result. The
    // log prefers the command's code.
    if (ret != kAdaptOk || arg.result != 0) {
        MIC_WARN("AUDIO_MicCtrl: set led failed. MicId[%u], Cmd[%#x], errCode[%#x] .", micId, value,
                 ret != kAdaptOk ? ret : arg.result);
        return AUD_MIC_ERR_ADAPTER;
    }
    g_led[micId].store(value);
    MIC_INFO("[%s]AUDIO_MicCtrl: set led ok. MicId[%u], Cmd[%u].", __func__, micId, value);
    return AUD_MIC_OK;
}

u32 AudMicSetMicLed(u32 micId, u32 keyStatus)
{
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        MIC_ERR("[%s]invalid MicId,enMicId=%u", __func__, micId);
        return AUD_MIC_ERR_MIC_ID;
    }
    // A local copy, because the adapter command takes a writable pointer.
    u32 id = micId;
    if (AudMicAdaptCmd(kCmdMicIsLink, &id) != kAdaptOk) {
        return AUD_MIC_ERR_LINK;
    }
    return AudMicSetLed(micId, LedFor(micId, keyStatus));
}

// Event 0 toggles the shared key state whatever micId is; any other event needs a valid, enabled
// microphone. LEDs are refreshed even when nothing toggled.
void AudMicHandleKey(u32 micId, u32 keyEvent)
{
    // The range test must stand before the g_micEnable access, which it protects by short-circuit.
    const bool press = keyEvent != 0 && micId < AUDIO_E_MIC_ARRAY_ID_BUTT && g_micEnable[micId].load() != 0;
    if (keyEvent == 0 || press) {
        g_bMAKeyCtrlStatus.store(g_bMAKeyCtrlStatus.load() != 0 ? 0u : 1u);
    }
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        (void)AudMicSetMicLed(m, g_bMAKeyCtrlStatus.load());
    }
}

// Only real transitions act: sleeping twice, waking while awake or waking, and values other than 0
// and 1 return AUD_MIC_OK unchanged.
u32 AudMicSetSleep(u32 bSleep)
{
    MIC_INFO("AudMicSetSleep: bSleep[%d]. ", static_cast<int>(bSleep));
    const u32 status = g_enAudMicStatus.load();
    u32 led = 0;
    if (bSleep == 1 && status != AUD_MIC_STATUS_ASLEEP) {
        MIC_INFO("g_enAudMicStatus[%d], so goto sleep. ", static_cast<int>(status));
        g_enAudMicStatus.store(AUD_MIC_STATUS_ASLEEP);
        g_wakeCnt.store(0);
        led = AUD_MIC_LED_OFF;
    } else if (bSleep == 0 && status == AUD_MIC_STATUS_ASLEEP) {
        MIC_INFO("g_enAudMicStatus[%d], so start waking up. ", static_cast<int>(status));
        // The count goes in before the status. In the other order AudMicWakeStep could see waking
        // with a count of 0 and end it at once.
        g_wakeCnt.store(AUD_MIC_WAKE_FRAMES);
        g_enAudMicStatus.store(AUD_MIC_STATUS_WAKING);
        led = AUD_MIC_LED_WALKING;
    } else {
        return AUD_MIC_OK;
    }
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        (void)AudMicSetLed(m, led);
    }
    return AUD_MIC_OK;
}

// Tells one microphone to sleep or wake; g_enAudMicStatus and the LEDs stay as they are, unlike in
// AudMicSetSleep.
u32 AudMicNotifyDevSleep(u32 micId, u32 bSleep)
{
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        MIC_ERR("[%s]invalid MicId,enMicId=%u", __func__, micId);
        return AUD_MIC_ERR_MIC_ID;
    }
    u8 data[4] = {static_cast<u8>(bSleep != 0 ? 1 : 0), 0, 0, 0};
    MicCtrlArg arg = {data, sizeof(data), 0, micId, AUD_MIC_CMD_SLEEP, AUD_MIC_CMD_TYPE_SET};
    const u32 ret = AudMicAdaptCmd(kCmdMicCtrl, &arg);
    if (ret != kAdaptOk || arg.result != 0) {
        MIC_WARN("AUDIO_MicCtrl: set Sleep failed. MicId[%u], bSleep[%d], errCode[%#x] .", micId,
                 static_cast<int>(bSleep), ret != kAdaptOk ? ret : arg.result);
        return AUD_MIC_ERR_ADAPTER;
    }
    MIC_INFO("AUDIO_MicCtrl: set Sleep ok. MicId[%u], bSleep[%d].", micId, static_cast<int>(bSleep));
    return AUD_MIC_OK;
}

void AudMicSetMicEnable(u32 micId, u32 enable)
{
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        MIC_ERR("[%s]invalid MicId,enMicId=%u", __func__, micId);
        return;
    }
    // Stored first because both LedFor and UpdateLinkStatus read it.
    g_micEnable[micId].store(enable != 0 ? 1u : 0u);
    (void)AudMicSetLed(micId, LedFor(micId, g_bMAKeyCtrlStatus.load()));
    u32 link = 0;
    {
        // The inner scope releases the lock before UpdateLinkStatus takes it; holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> lock(g_micLinkLock);
        link = g_linkState[micId];
    }
    // The link is unchanged, but the count may move: disabling one of two linked microphones
    // reports 1 instead of 2.
    UpdateLinkStatus(micId, link);
}

// Does not touch the LEDs; they follow at the next refresh.
void AudMicSetMaKeyCtrlStatus(u32 on)
{
    MIC_INFO("[%s]Mic_SetMaKeyCtrlStatus: bSwitch[%d]. ", __func__, static_cast<int>(on));
    g_bMAKeyCtrlStatus.store(on != 0 ? 1u : 0u);
}

u32 AudMicGetMaKeyCtrlStatus(void)
{
    return g_bMAKeyCtrlStatus.load();
}

// The next press is accepted whatever its time.
u32 AudMicKeyJitterInit(void)
{
    g_firstKeySeen = false;
    g_lastKeyTime = 0;
    return AUD_MIC_OK;
}

u32 AudMicGetLed(u32 micId)
{
    return micId < AUDIO_E_MIC_ARRAY_ID_BUTT ? g_led[micId].load() : 0u;
}

u32 AudMicGetLedRec(void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (size < sizeof(AudMicLedRec)) {
        return AUD_MIC_ERR_NO_DATA;
    }
    // Atomics are loaded one by one into plain words, so counters may advance between loads and
    // the copy is not one instant's picture. memcpy then puts no alignment demand on out.
    u32 words[AUD_MIC_LED_REC_WORDS];
    for (u32 i = 0; i < AUD_MIC_LED_REC_WORDS; i++) {
        words[i] = g_ledRec[i].load(std::memory_order_relaxed);
    }
    memcpy(out, words, sizeof(words));
    return AUD_MIC_OK;
}

u32 AudMicGetEquiptestSwitch(void)
{
    return g_bAudMicEquiptestSwitch.load();
}

u32 AudMicGetStatus(void)
{
    return g_enAudMicStatus.load();
}

}  // extern "C"

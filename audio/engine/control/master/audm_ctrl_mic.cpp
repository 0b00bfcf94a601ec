/*
 * The master's side of the external microphone arrays: what a mute key
 * press means for the whole system (the array inputs, the local
 * microphones, a prompt tone, the server), the key-control type, the link,
 * enable, version and acknowledgement reports of the microphone-array task,
 * its equipment test, and the log summary of the localisation angles.
 *
 * The microphone-array control is reached through its calls
 * (auds_mic_array.h), the capture task through its record
 * (auds_aitask_state.h). Everything runs on the AUDMCTRL thread.
 */
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "aud_common.h"
#include "auds_aitask_state.h"
#include "auds_mic_array.h"
#include "audm_ctrl_internal.h"
#include "os_msg.h"

namespace {

// The nine array inputs "AUDIO_INPORT_MICARR1_1" to "AUDIO_INPORT_MICARR3_3".
constexpr u32 kMicArrayInputFirst = 36;
constexpr u32 kMicArrayInputLast = 44;
constexpr u32 kMicArrayNum = 3;
constexpr u32 kKeyCtrlArrayOnly = 0;
constexpr u32 kKeyCtrlAllInputs = 1;
constexpr u32 kKeyEventPress = 1;
// Prompt tone of a key mute, played once (play type 0).
constexpr u32 kMuteToneId = 8;
constexpr u32 kMuteTonePlayType = 0;
// Engine event type 2: a request to the server, {engine-API id, parameter}
// in the value; the engine-API id of MSG_LOCAL_MIC_MUTE.
constexpr u32 kEventTypeServerRequest = 2;
constexpr u32 kNaeIdLocalMicMute = 1505;
// Type-7 event id of a localisation result.
constexpr u32 EVENT_SDLOCN_ANGLE = 6;

// Report data.
struct MaLinkStatus {
    u16 arrayNum;
    u16 link[kMicArrayNum];
};
static_assert(sizeof(MaLinkStatus) == 8, "the link report is 8 bytes");
struct MaEnableStatus {
    u32 micId;
    u32 enable;
};
static_assert(sizeof(MaEnableStatus) == 8, "the enable report is 8 bytes");
// The microphone command record of an acknowledgement; command data from byte 24.
constexpr u32 kMicCmdRecordLen = 384;
constexpr u32 kMicCmdDataOffset = 24;
enum MicCmd : u32 {
    kMicCmdVersion = 0,
    kMicCmdFpgaReg = 1,
    kMicCmdFlash = 2,
    kMicCmdMute = 4,
    kMicCmdWord = 5,
};

// Localisation results: every 31st angle is kept, 90 of them are summarised.
constexpr u32 kAngleResultLen = 208;
constexpr u32 kAngleSkip = 30;
constexpr u32 kAngleHistoryNum = 90;
constexpr u32 kAngleTextLen = 6072;

// Capture HAL commands and its request of a microphone control.
constexpr u32 kHalOk = 0xF100;
constexpr u32 kHalCmdMicIsLink = 16;
constexpr u32 kHalCmdMicCtrl = 21;
constexpr u32 kHalCmdGetMicGain = 24;
constexpr u32 kMicCtrlDataLen = 128;
constexpr u32 kMicCtrlCmdVersion = 0;
constexpr u32 kMicCtrlCmdGain = 7;
constexpr u32 kMicGainFloatNum = 6;
struct HalMicCtrlRequest {
    u8 *data;
    u32 capacity;
    u32 status; /* 0 success, written by the HAL */
    u32 micId;
    u32 command;
    u32 reserved;
};
static_assert(offsetof(HalMicCtrlRequest, capacity) == 8 && offsetof(HalMicCtrlRequest, status) == 12 &&
                  offsetof(HalMicCtrlRequest, micId) == 16,
              "the microphone control request as the capture HAL reads it");
struct HalMicGainRequest {
    const u8 *flash;
    float *gain;
    u32 count;
};
static_assert(offsetof(HalMicGainRequest, gain) == 8 && offsetof(HalMicGainRequest, count) == 16,
              "the gain request as the capture HAL reads it");
// The gain change broadcast: {gain[6]; version[4]; 0}.
constexpr u32 kTarvoGainChangeLen = 11;

// Guarded by the AUDMCTRL thread.
// Written by the master control task, read by the debug commands' threads.
std::atomic<u32> g_audMicArraySwitch{1};
std::atomic<u32> g_enMACtlType{kKeyCtrlArrayOnly};
u32 g_bAudmMicArrLink[kMicArrayNum] = {0, 0, 0};
u32 g_localMuteRequest = 0;
struct AngleHistory {
    u32 counter;
    float angle[kAngleHistoryNum];
    u32 num;
};
AngleHistory g_angleHistory = {};
AudmTarvoTestInfo g_tarvo = {};

void SetTarvoText(const char *text)
{
    (void)snprintf(g_tarvo.text, sizeof(g_tarvo.text), "%s", text);
}

AudAiHalCmdFn HalCmd()
{
    const AudAIProInfo *info = AudAIGetAIProInfoPtr();
    return info != nullptr ? info->aiAdaptCMDControlFunc : nullptr;
}

bool MicLinked(AudAiHalCmdFn cmd, u32 micId)
{
    return cmd(kHalCmdMicIsLink, &micId) == kHalOk;
}

// Command 21 with a zeroed buffer; the answer's first length bytes into out.
bool AskMicCtrl(AudAiHalCmdFn cmd, u32 micId, u32 command, u8 *out, u32 length, u32 *status)
{
    u8 buffer[kMicCtrlDataLen] = {0};
    HalMicCtrlRequest request = {buffer, kMicCtrlDataLen, 0, micId, command, 0};
    const u32 ret = cmd(kHalCmdMicCtrl, &request);
    *status = request.status;
    if (ret != kHalOk || request.status != 0) {
        return false;
    }
    memcpy(out, buffer, length);
    return true;
}

void NotifyServerRequest(u32 naeId, u32 parameter)
{
    NAEEvent event = {kEventTypeServerRequest, 0, (static_cast<u64>(parameter) << 32) | naeId, nullptr, 0};
    NAEOnEvent(&event);
}

// Broadcasts the delivered data of msg under another id to every cpu.
void BroadcastDataAs(const char *function, const AudioMsg *msg, u16 msgId)
{
    AudioMsg copy = *msg;
    copy.msgId = msgId;
    const u32 ret = AudmMscBroadcastDataMsg(&copy);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Broadcast Msc Msg Failed! ret[0x%x]", function, ret);
    }
}

void OperationLog(u32 arraySwitch)
{
    if (g_enMACtlType == kKeyCtrlArrayOnly) {
        AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "AUDIO DEVICE mic array switch %s!",
                     arraySwitch != 0 ? "on" : "off");
    } else if (g_enMACtlType == kKeyCtrlAllInputs) {
        AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "AUDIO DEVICE All audio in switch %s!",
                     arraySwitch != 0 ? "on" : "off");
    }
}

void KeyPress(u32 keyEvent, u32 micId)
{
    AudMicHandleKey(micId, keyEvent);
    g_audMicArraySwitch = AudMicGetMaKeyCtrlStatus();
    AUDM_LOG("[%s][MA KEY CTRL] AudmCtrlProMAKeyMsg event msg heandle MACtlType[%d]", "AudmCtrlProMAKeyMsg",
             static_cast<int>(g_audMicArraySwitch.load()));
    OperationLog(g_audMicArraySwitch);
    AudmCtrlProMAKeySwitchEvent(g_audMicArraySwitch);
    if (keyEvent == kKeyEventPress) {
        AudmMkCtrlLocalMicMute(g_audMicArraySwitch == 0 ? 1u : 0u);
    }
}

// The history as runs of equal angles; false when the buffer cannot be had.
bool SummariseAngles()
{
    AudStrBuff *text = AudStrBuffCreate(kAngleTextLen);
    if (text == nullptr) {
        AUDM_LOG("AudmCtrlProAngleResultMsg AudStrBuffCreate infoPtr failed.");
        return false;
    }
    u32 i = 0;
    while (i < g_angleHistory.num) {
        const float a = g_angleHistory.angle[i];
        u32 run = 1;
        while (i + run < g_angleHistory.num && g_angleHistory.angle[i + run] == a) {
            run++;
        }
        const double value = static_cast<double>(a);
        if (run == 1) {
            AudStrBuffAppend(text, "%.f,", value);
        } else if (a > 0.0f) {
            AudStrBuffAppend(text, "%.1f*%d,", value, static_cast<int>(run));
        } else {
            AudStrBuffAppend(text, "%.f*%d,", value, static_cast<int>(run));
        }
        i += run;
    }
    AUDM_LOG("SDLOCN NotifyEvent, %s", AudStrBufStr(text));
    AudStrBuffDestroy(text);
    g_angleHistory.num = 0;
    memset(g_angleHistory.angle, 0, sizeof(g_angleHistory.angle));
    return true;
}

}  // namespace

extern "C" {

u32 AudGetMaKeyCtrlType(void)
{
    return g_enMACtlType;
}

u32 AudmGetMicArraySwitch(void)
{
    return g_audMicArraySwitch;
}

const u32 *AudmGetMicArrayLink(void)
{
    return g_bAudmMicArrLink;
}

AudmTarvoTestInfo *AudmGetTarvoTestInfo(void)
{
    return &g_tarvo;
}

void AudmCtrlProMAKeyMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    KeyPress(static_cast<u32>(msg->sdwParam1), static_cast<u32>(msg->sdwParam2));
}

void AudmCtrlProMAKeySwitchEvent(u32 arraySwitch)
{
    for (u32 input = kMicArrayInputFirst; input <= kMicArrayInputLast; input++) {
        AudioMsg msg = {AUD_TASK_CFG, MSG_INPUT_KEY_SWITCH, 0, input, arraySwitch};
        const u32 ret = AudmTransferMsg(AUD_TASK_CFG, AUD_TASK_AUDCTRL, &msg, 0);
        AUDM_LOG("[%s][MA KEY CTRL] set arrayMic[%d] switch [%d],ret[0x%x]", __func__, static_cast<int>(input),
                 static_cast<int>(arraySwitch), ret);
    }
}

void AudmMkCtrlLocalMicMute(u32 mute)
{
    if (g_enMACtlType != kKeyCtrlAllInputs) {
        return;
    }
    AudioMsg muteMsg = {AUD_TASK_AUDMCTRL, MSG_LOCAL_MIC_MUTE, 0, mute, 0};
    u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &muteMsg, 0);
    AUDM_LOG("[%s][MA KEY CTRL] Send LOCAL_MIC_MUTE [%d] Msg, lRet[0x%x]", __func__, static_cast<int>(mute), ret);
    AudioMsg tone = {AUD_TASK_AUDMCTRL, MSG_PLAY_COMPOUND, 0, kMuteToneId, kMuteTonePlayType};
    ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &tone, 0);
    AUDM_LOG("[MA KEY CTRL] - play compound[%u], type[%u]", kMuteToneId, kMuteTonePlayType);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]play compound[%u] failed, ret[0x%x]", __func__, kMuteToneId, ret);
    }
    NotifyServerRequest(kNaeIdLocalMicMute, mute);
}

u32 AudmCtrlSetMicArrayMode(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return AUDM_ERR_GENERIC;
    }
    g_enMACtlType = static_cast<u32>(msg->sdwParam1);
    AUDM_LOG("Set MicArray Mode setMic Array mode[%d]", static_cast<int>(g_enMACtlType.load()));
    AudmMkCtrlLocalMicMute(g_audMicArraySwitch == 0 ? 1u : 0u);
    const u32 ret = AudmSendToLocalCpu(msg);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]send MicArray Mode Failed, lRet[0x%x]", __func__, ret);
        return AUDM_ERR_GENERIC;
    }
    return AUD_ENG_OK;
}

void AudmCtrlProLocalMicMuteMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    g_localMuteRequest = static_cast<u32>(msg->sdwParam1);
    // Muted while the inputs are on, or the reverse: the key toggles the
    // status so that the key LEDs follow the mute.
    if (msg->sdwParam1 == AudMicGetMaKeyCtrlStatus()) {
        KeyPress(0, 0);
    }
}

void AudmCtrlProMaLinkMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    const void *data = AudioMsgGetData(msg, sizeof(MaLinkStatus));
    if (data == nullptr) {
        AUDM_NULL_TRACE("maLinkStatus");
        return;
    }
    MaLinkStatus status;
    memcpy(&status, data, sizeof(status));
    for (u32 i = 0; i < kMicArrayNum; i++) {
        g_bAudmMicArrLink[i] = status.link[i];
    }
    AUDM_LOG("ArrNum = %u, MicArrLink Arr01 = %u, Arr02 = %u, Arr03 = %u", static_cast<u32>(status.arrayNum),
             g_bAudmMicArrLink[0], g_bAudmMicArrLink[1], g_bAudmMicArrLink[2]);
    BroadcastDataAs(__func__, msg, MSG_MA_LINK_STATUS);
}

void AudmCtrlProMaEnableMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    const void *data = AudioMsgGetData(msg, sizeof(MaEnableStatus));
    if (data == nullptr) {
        AUDM_NULL_TRACE("micEnable");
        return;
    }
    MaEnableStatus status;
    memcpy(&status, data, sizeof(status));
    AudMicSetMicEnable(status.micId, status.enable != 0 ? 1u : 0u);
}

void AudmCtrlProMaVersionMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    const bool hasData = msg->sdwParam2 != 0 && msg->sdwParam2 <= UINT32_MAX &&
                         AudioMsgGetData(msg, static_cast<u32>(msg->sdwParam2)) != nullptr;
    if (!hasData) {
        AUDM_NULL_TRACE("maVersion");
        return;
    }
    BroadcastDataAs(__func__, msg, MSG_MA_REPORT_VERSION);
}

void AudmCtrlProcMicHandleSlaveMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    const u8 *record = static_cast<const u8 *>(AudioMsgGetData(msg, kMicCmdRecordLen));
    if (record == nullptr) {
        AUDM_NULL_TRACE("micCmd");
        return;
    }
    u32 micId = 0;
    u32 command = 0;
    u32 word6 = 0;
    memcpy(&micId, record, sizeof(micId));
    memcpy(&command, record + 4, sizeof(command));
    memcpy(&word6, record + kMicCmdDataOffset, sizeof(word6));
    const u8 *commandData = record + kMicCmdDataOffset;
    switch (command) {
        case kMicCmdVersion:
            AudmCtrlProMaVersionMsg(msg);
            (void)snprintf(g_tarvo.text, sizeof(g_tarvo.text), "%u", word6);
            break;
        case kMicCmdFpgaReg:
            if (micId != 0) {
                AUDM_ERR("[%s]AUDIO_E_MIC_CMD_FPGA_REG return. enMicId[%u]", __func__, micId);
                break;
            }
            memcpy(g_tarvo.fpgaReg, commandData, sizeof(g_tarvo.fpgaReg));
            break;
        case kMicCmdFlash:
            if (micId != 0) {
                AUDM_ERR("[%s]AUDIO_E_MIC_CMD_FLASH return. enMicId[%u]", __func__, micId);
                break;
            }
            if (AudmCtrlProcTarvoEquipFlashAction(commandData) != 0) {
                AUDM_ERR("[%s]Get float mic gain fail.", __func__);
            }
            break;
        case kMicCmdMute:
            if (g_tarvo.watchMute != 0 && micId == 0) {
                SetTarvoText("Mute\r\n");
            }
            break;
        case kMicCmdWord:
            g_tarvo.word6 = word6;
            break;
        default:
            AUDM_ERR("[%s]Current mic cmd is not support \n", __func__);
            break;
    }
}

u32 AudmGetTarvoVersion(u32 micId, u8 *version, u32 length)
{
    if (version == nullptr) {
        AUDM_NULL_TRACE("pstVersion");
        return 1;
    }
    if (length > AUDM_TARVO_VERSION_LEN) {
        AUDM_ERR("[%s]ucVersionLen is too long", __func__);
        return 1;
    }
    const AudAiHalCmdFn cmd = HalCmd();
    if (cmd == nullptr || !MicLinked(cmd, micId)) {
        AUDM_ERR("[%s]TARVO is not linked", __func__);
        return 1;
    }
    u32 status = 0;
    if (!AskMicCtrl(cmd, 0, kMicCtrlCmdVersion, version, length, &status)) {
        AUDM_ERR("[%s]Get tarvo Version is failed, %d", __func__, static_cast<int>(status));
        return 1;
    }
    return 0;
}

u32 AudmGetTarvoGain(u32 micId, u8 *gain, u32 length)
{
    if (gain == nullptr) {
        AUDM_NULL_TRACE("pTarvoGain");
        return 1;
    }
    if (length > AUDM_TARVO_GAIN_LEN) {
        AUDM_ERR("[%s]ucTarvoGainLen is too long ucTarvoGainLen[%d]", __func__, static_cast<int>(length));
        return 1;
    }
    const AudAiHalCmdFn cmd = HalCmd();
    if (cmd == nullptr || !MicLinked(cmd, micId)) {
        AUDM_ERR("[%s]TARVO enMicId :%d is not linked", __func__, static_cast<int>(micId));
        return 1;
    }
    u32 status = 0;
    if (!AskMicCtrl(cmd, micId, kMicCtrlCmdGain, gain, length, &status)) {
        AUDM_ERR("[%s]Get tarvo gain is failed", __func__);
        return 1;
    }
    return 0;
}

u32 AudmCtrlProcTarvoEquipFlashAction(const u8 *request)
{
    if (request == nullptr) {
        AUDM_NULL_TRACE("request");
        return 1;
    }
    memcpy(g_tarvo.request, request, sizeof(g_tarvo.request));
    const AudAiHalCmdFn cmd = HalCmd();
    float gain[kMicGainFloatNum] = {0};
    HalMicGainRequest ask = {g_tarvo.request, gain, kMicGainFloatNum};
    if (cmd == nullptr || cmd(kHalCmdGetMicGain, &ask) != kHalOk) {
        AUDM_ERR("[%s]Get float mic gain fail.", __func__);
        SetTarvoText("Get Tarvo Gain fail\r\n");
        return 1;
    }
    (void)AudmCtrlProcSetTarvoStatus(g_tarvo.request);
    if (g_tarvo.pendingGain != 0) {
        (void)AudmCtrlProcTarvoGainSet(g_tarvo.request);
    }
    return 0;
}

u32 AudmCtrlProcSetTarvoStatus(const u8 *request)
{
    if (request == nullptr) {
        AUDM_NULL_TRACE("request");
        return 1;
    }
    g_tarvo.pendingBarcode = 0;
    g_tarvo.pendingSerial = 0;
    return 0;
}

u32 AudmCtrlProcTarvoGainSet(const u8 *request)
{
    if (request == nullptr) {
        AUDM_NULL_TRACE("request");
        return 1;
    }
    g_tarvo.pendingGain = 0;
    u8 change[kTarvoGainChangeLen] = {0};
    if (AudmGetTarvoGain(0, change, AUDM_TARVO_GAIN_LEN) != 0 ||
        AudmGetTarvoVersion(0, change + AUDM_TARVO_GAIN_LEN, AUDM_TARVO_VERSION_LEN) != 0) {
        return 1;
    }
    AudioMsg msg = {AUD_TASK_AUDMCTRL, MSG_TARVO_GAIN_CHANGE, 0, reinterpret_cast<uintptr_t>(change), sizeof(change)};
    const u32 ret = AudmMscBroadcastDataMsg(&msg);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Broadcast Msc Msg Failed! ret[0x%x]", __func__, ret);
        return 1;
    }
    return 0;
}

void AudmCtrlProAngleResultMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    const void *result = AudioMsgGetData(msg, kAngleResultLen);
    if (result == nullptr) {
        AUDM_NULL_TRACE("angleResult");
        return;
    }
    float angle = 0.0f;
    memcpy(&angle, result, sizeof(angle));
    if (++g_angleHistory.counter > kAngleSkip) {
        g_angleHistory.counter = 0;
        if (g_angleHistory.num < kAngleHistoryNum) {
            g_angleHistory.angle[g_angleHistory.num++] = angle;
        }
    }
    if (g_angleHistory.num >= kAngleHistoryNum && !SummariseAngles()) {
        return;
    }
    AudmCtrlNotifyEvent(EVENT_SDLOCN_ANGLE, result, static_cast<i32>(kAngleResultLen));
}

}  // extern "C"

// The control messages of AUDMAEC: the table from message id to handler
// and the handlers, which set the APA information record, the status
// record of the 3A library (pushed with ApaPreControl when the 3A channel
// exists), the fence words of the channel record and the frequency-shift
// test. Every outcome is a log line; no handler answers its sender.
#include "aud_apa.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "apa_lib.h"
#include "aud_apa_chn.h"
#include "auds_sf.h"
#include "aud_dev_cfg.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"

namespace {

constexpr u32 kLeakLevelMax = 3;
constexpr u32 kLeakThdMax = 100;
constexpr i64 kEqGainMax = 6;
constexpr u32 kMaLinkBytes = 8;
constexpr u32 kMotorBytes = 24;
constexpr u32 kMotorZoom = 2;
constexpr u32 kOutputModeMax = 5;
constexpr u32 kOutputModeSco = 5;

#define APA_LOG(...) AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define APA_ERR(...) AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define APA_TRACE(...) AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define APA_CHECK(msg, what)                                                                                           \
    do {                                                                                                               \
        if ((msg) == nullptr) {                                                                                        \
            APA_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, what);                                       \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

AudApaInfo &Info()
{
    return *AudsGetApaInfo();
}

ApaStatusInfo &Status()
{
    return *AudsGetApaStatus();
}

void *Handle()
{
    return AudsGetApaChnManage()->apaHandle;
}

template <typename T> void Set(T &word, T value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}

template <typename T> T Get(const T &word)
{
    T v;
    __atomic_load(&word, &v, __ATOMIC_RELAXED);
    return v;
}

u8 Flag(const AudioMsg *msg)
{
    return msg->sdwParam1 != 0 ? 1 : 0;
}

u32 Low32(u64 v)
{
    return static_cast<u32>(v & 0xFFFFFFFFu);
}

void Control(u32 command, void *record)
{
    void *handle = Handle();
    if (handle != nullptr) {
        (void)ApaPreControl(handle, command, record);
    }
}

u32 SendWorkMode(u32 mode)
{
    AudioMsg msg = {};
    msg.msgId = MSG_3A_WORK_MODE;
    msg.sdwParam1 = mode;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Set 3A Work Mode Failed, ret[0x%x]", __func__,
                            ret);
    }
    return ret;
}

bool AnyUsbMic()
{
    for (u32 i = 0; i < AUD_APA_USB_MIC_NUM; i++) {
        if (Get(Info().usbMicLink[i]) != 0) {
            return true;
        }
    }
    return false;
}

// ---- simple setters ----

#define APA_FLAG_SETTER(fn, field, text)                                                                               \
    void fn(AudioMsg *msg)                                                                                             \
    {                                                                                                                  \
        APA_CHECK(msg, "msgPtr");                                                                                      \
        Set(Info().field, Flag(msg));                                                                                  \
        APA_LOG(text, static_cast<u32>(Info().field));                                                                 \
    }

APA_FLAG_SETTER(AudApaSetAecEnable, AECEnable, "Set MAEC Enable Success! bEnableMaec[%u]")
APA_FLAG_SETTER(AudApaSetAecklEnable, AECKLEnable, "Set AEC kalman Enable Success! bAECKLEnable[%u]")
APA_FLAG_SETTER(AudApaSet32msEnable, used32ms, "Set 32MS Enable Success! bUsed32Ms[%u]")
APA_FLAG_SETTER(AudApaSetLoop, inLoop, "Maec Set Loop[%u]")
APA_FLAG_SETTER(AudApaSetOpsInsertStatus, opsInsertStatus, "Maec Set ops Insert Status, opsInsertStatus[%d]")
APA_FLAG_SETTER(AudApaSetUsbSpkStatus, usbSpkEnable, "Maec Set Usb Spk Status, usbSpkEnable[%d]")

void AudApaProMicRunMute(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().MicRunMute, Flag(msg));
    Set(Info().ProRunMuteCnt, Get(Info().ProRunMuteCnt) + 1);
    APA_LOG("Set Mic Run Mute[%d]", static_cast<u32>(Info().MicRunMute));
}

#define APA_WORD_SETTER(fn, field, type, text)                                                                         \
    void fn(AudioMsg *msg)                                                                                             \
    {                                                                                                                  \
        APA_CHECK(msg, "msgPtr");                                                                                      \
        Set(Info().field, static_cast<type>(msg->sdwParam1));                                                          \
        APA_LOG(text, static_cast<int>(Info().field));                                                                 \
    }

APA_WORD_SETTER(AudApaSetUsbSpkCardId, usbSpkCardId, u32, "Maec Set Usb Spk CardId, usbSpkCardId[%d]")
APA_WORD_SETTER(AudApaSetMaecNlpThrd, lNlpThrd, i32, "Set Nlp Thrd[%d]")
APA_WORD_SETTER(AudApaSetMaecSinLowThrd, ulSinLowThrd, u32, "Set Sin Low Thrd[%d]")

void AudApaSetUsbMicCardId(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u64 id = msg->sdwParam1;
    if (id < AUD_APA_USB_MIC_FIRST || id >= AUD_APA_USB_MIC_FIRST + AUD_APA_USB_MIC_NUM) {
        return;
    }
    Set(Info().usbMicCardId[id - AUD_APA_USB_MIC_FIRST], Low32(msg->sdwParam2));
    APA_LOG("Maec Set Usb Mic CardId, usb Mic id[%d] ,usbMicCardId[%d]", static_cast<int>(id),
            static_cast<int>(Low32(msg->sdwParam2)));
}

void AudApaSetMaecBlock(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ulBlockMode[0], Low32(msg->sdwParam1));
    Set(Info().ulBlockMode[1], Low32(msg->sdwParam2));
    APA_LOG("Set Block, MDF[%d] RES[%d]", static_cast<int>(Info().ulBlockMode[0]),
            static_cast<int>(Info().ulBlockMode[1]));
}

void AudApaSetMaecResFactor(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ulResFactor, Low32(msg->sdwParam1));
    APA_LOG("Set Res Factor[%f]", static_cast<double>(Info().ulResFactor) / 10.0);
}

void AudApaSetMaecResMakeRate(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ulMakeRateThrd, Low32(msg->sdwParam1));
    APA_LOG("Set Make Rate Thrd[%f]", static_cast<double>(Info().ulMakeRateThrd) / 100.0);
}

void AudApaSetMaecRes1UpFact(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ulRes1Thrd, Low32(msg->sdwParam1));
    APA_LOG("Set Res1 Thrd[%f]", static_cast<double>(Info().ulRes1Thrd));
}

void AudApaSetMaecRes2UpFact(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ulRes2Thrd, Low32(msg->sdwParam1));
    APA_LOG("Set Res2 Thrd[%f]", static_cast<double>(Info().ulRes2Thrd));
}

// The type selects nothing: the second threshold takes the type word.
void AudApaSetMaecMdfUpdateThrd(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ulMdfUpdatThrd[1], Low32(msg->sdwParam1));
    APA_LOG("Set Mdf Updata Thrd, type[%d] thrd[%d]", static_cast<int>(Low32(msg->sdwParam1)),
            static_cast<int>(Low32(msg->sdwParam2)));
}

void AudApaProAvgGain(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().agcAvgGain, Low32(msg->sdwParam1));
    Set(AudsGetApaChnManage()->agcAvgGain, Low32(msg->sdwParam1));
}

void AudApaProFenceGrade(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    if (msg->sdwParam1 != 1 && msg->sdwParam1 != 2) {
        return;
    }
    Set(AudsGetApaChnManage()->fenceGrade, Low32(msg->sdwParam1));
    APA_LOG("Set ProFenceGrade [%d]", static_cast<int>(msg->sdwParam1));
}

void AudApaJustJoinMeet(AudioMsg *msg)
{
    AudApaProJustJoinMeet(msg);
}

// ---- setters that report "not changed" ----

void AudApaProInnerSpk(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]AudAoProcEnforceSPK bEnforceFlag[%x]", __func__,
                        Low32(msg->sdwParam1));
    if (Get(Info().bInerSpk) == Flag(msg)) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__,
                            "[%s]The inner spk enforeced flag is not changed, bEnforceFlag[%x]", __func__,
                            Low32(msg->sdwParam1));
        return;
    }
    Set(Info().bInerSpk, Flag(msg));
    APA_LOG("Inner Spk Enbale[%d]", static_cast<int>(Info().bInerSpk));
}

void AudApaProDelayEstimtor(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    if (Get(Info().bEnableDelayEstimtor) == Flag(msg)) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]bEnableDelayEstimtor[%x] is not changed", __func__,
                            static_cast<u32>(Flag(msg)));
        return;
    }
    Set(Info().bEnableDelayEstimtor, Flag(msg));
    APA_LOG("Switch Delay Estimtor[%d]", static_cast<int>(Info().bEnableDelayEstimtor));
}

// ---- setters that push the parameters ----

void AudApaSetAnsEnable(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ANSEnable, Flag(msg));
    APA_LOG("Set ANS Enable[%d]!", static_cast<int>(Info().ANSEnable));
    AudApaUpdateParam();
}

void AudApaProMusicMode(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().MusicMode, Flag(msg));
    APA_LOG("APA Set Music Mode Success! bMusicMode[%u]", static_cast<u32>(Info().MusicMode));
    AudApaUpdateParam();
}

void AudApaSetDnnResEnable(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    if (Get(Info().bSupportDnn) == 0) {
        APA_ERR("Set DnnRes fail, bSupportDnn[%d]!", static_cast<int>(Info().bSupportDnn));
        return;
    }
    Set(Info().DnnResEnable, Flag(msg));
    APA_LOG("Set DnnRes Sucess, bDnnRes[%d]!", static_cast<int>(Info().DnnResEnable));
    AudApaUpdateParam();
}

void AudApaDnnDenoiseSwitch(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    if (Get(Info().bSupportDnn) == 0) {
        APA_ERR("Set DnnDenoise fail, bSupportDnn[%d]!", static_cast<int>(Info().bSupportDnn));
        return;
    }
    Set(Info().aidnsEnable, Flag(msg));
    AudApaUpdateParam();
}

void AudApaSetDnnDereverbEnable(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().aidrbEnable, Flag(msg));
    APA_LOG("Apa Set DnnDereverbEnable [%d]", static_cast<int>(Info().aidrbEnable));
    AudApaUpdateParam();
}

void AudApaSetDnnDereverbParam(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudApaInfo &info = Info();
    const u32 level = Low32(msg->sdwParam1);
    Set(info.aidrbEnable, static_cast<u8>(1));
    Set(info.rt60Enable, static_cast<u8>(0));
    Set(info.drbLevel, level);
    switch (level) {
        case 4:
            Set(info.aidrbEnable, static_cast<u8>(0));
            break;
        case 1:
            Set(info.drbStrength, 0.4f);
            break;
        case 2:
            Set(info.drbStrength, 0.25f);
            break;
        case 3:
            Set(info.drbStrength, 0.1f);
            break;
        case 0:
            Set(info.rt60Enable, static_cast<u8>(1));
            break;
        default:
            break;
    }
    APA_LOG("Set DereverParam enable[%u] dereverbLevel[%d]", static_cast<u32>(info.aidrbEnable),
            static_cast<int>(level));
    AudApaUpdateParam();
}

void AudApaSetHowlDectEnable(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudApaHowlInfo cleared = {};
    cleared.HowldtEnable = Flag(msg);
    Info().howl = cleared;
    APA_LOG("Set Howl Dect Enable[%d]", static_cast<int>(cleared.HowldtEnable));
    AudApaUpdateParam();
}

// ---- setters with a side effect when a state ends ----

#define APA_END_SETTER(fn, field, text)                                                                                \
    void fn(AudioMsg *msg)                                                                                             \
    {                                                                                                                  \
        APA_CHECK(msg, "msgPtr");                                                                                      \
        if (Flag(msg) == 0 && Get(Info().field) == 1) {                                                                \
            AudUpdateFirTag();                                                                                         \
        }                                                                                                              \
        Set(Info().field, Flag(msg));                                                                                  \
        text;                                                                                                          \
    }

APA_END_SETTER(AudApaSetEncodeStatus, isEncoding,
               APA_LOG("maec update encoding status, isEncoding[%u]", static_cast<u32>(Info().isEncoding)))
APA_END_SETTER(AudApaUacOutStreamState, uacOutStreamState,
               APA_LOG("Maec Uac Out Stream State, Status[%d]", static_cast<int>(Info().uacOutStreamState)))
APA_END_SETTER(AudApaSetAndroidRecording, androidRecordStatus,
               APA_LOG("Maec Set Android Recording, androidRecordStatus[%d]",
                       static_cast<int>(Info().androidRecordStatus)))
APA_END_SETTER(AudApaAutoMicOutStatus, autoMicUsed, (void)0)

// ---- messages with their own logic ----

void AudsApaSetParam(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u64 rate = msg->sdwParam1;
    const u64 frame = msg->sdwParam2;
    if ((rate != 1 && rate != 5) || frame > 2) {
        return;
    }
    AudApaInfo &info = Info();
    Set(info.enWorkSampleRate, static_cast<u32>(rate));
    Set(info.enFrameLen, static_cast<u32>(frame));
    Set(info.MaecWorkSR, static_cast<u32>(rate));
    Set(info.ulSampleNum, AudsCalSampleNum(static_cast<u32>(rate), static_cast<u32>(frame)));
}

void AudApaProSampleRate(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u32 rate = Low32(msg->sdwParam1);
    if (rate == 5) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Sample Rate[%u], Set Maec Sample Failed!",
                            __func__, rate);
        return;
    }
    if (rate == Get(Info().MaecWorkSR)) {
        return;
    }
    Set(Info().MaecWorkSR, rate);
    APA_LOG("Set Maec Sample Rate[%u]", rate);
}

void AudApaSetWorkMode(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudApaInfo &info = Info();
    u32 mode = Low32(msg->sdwParam1);
    if (msg->sdwParam1 > 2) {
        APA_ERR("Invalid Work Mode, Set Work Mode Failed! enWorkMode[0x%x]", Low32(msg->sdwParam1));
        return;
    }
    if (mode == 1 && (Get(info.MicArrNum) >= 2 || AnyUsbMic())) {
        mode = 0;
    }
    if (mode == Get(info.WorkMode)) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]3A Work Mode[%d] Has Set, No Need Set Again!",
                            __func__, static_cast<int>(mode));
        return;
    }
    if (msg->sdwParam2 != 0) {
        Set(info.workModeHint, Low32(msg->sdwParam2));
    }
    Set(info.ul8MSEchoBlockLeftNum, 0u);
    for (u32 dst : {AUD_TASK_AUDAI, AUD_TASK_AUDAM, AUD_TASK_AUDAO}) {
        AudioMsg fwd = *msg;
        (void)AudsTransferMsg(AUD_TASK_AUDCTRL, dst, &fwd, 0);
    }
    Set(info.WorkMode, mode);
    APA_LOG("Set APA Work Mode Success!!! enAIWorkMode[0x%x]", mode);
}

void AudApaResetMaecBuf(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u32 mode = Get(Info().WorkMode);
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]Maec Reset Buf, Mode[0x%x]", __func__, mode);
    if (mode > 1) {
        return;
    }
    Set(Info().EchoLeftSampleNum, 0u);
    Set(Info().ul8MSEchoBlockLeftNum, 0u);
    (void)AudApaActiveChn(AudsGetApaChnManage(), 0);
    (void)AudApaActiveChn(AudsGetApaChnManage(), 1);
    APA_LOG("AudApaResetMaecBuf[%u]", mode);
}

void AudApaProMALinkStatus(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u16 *data = static_cast<const u16 *>(AudioMsgGetData(msg, kMaLinkBytes));
    if (data == nullptr) {
        APA_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "maLinkStatus");
        return;
    }
    AudApaInfo &info = Info();
    Set(info.MicArrNum, static_cast<u32>(data[0]));
    for (u32 i = 0; i < AUD_APA_MIC_ARR_NUM; i++) {
        const u8 link = data[1 + i] != 0 ? 1 : 0;
        if (Get(info.MicArrLink[i]) == 0 && link != 0) {
            Set(info.micArrRestart[i], AUD_APA_RESTART_FRAMES);
        }
        Set(info.MicArrLink[i], link);
    }
    if (data[0] >= 2) {
        (void)SendWorkMode(0);
    } else if (Get(info.workModeHint) == 2 && Get(info.WorkMode) == 0) {
        (void)SendWorkMode(1);
    }
    APA_LOG("AEC Pro MA Link, Num[%u] [%u, %u, %u]", static_cast<u32>(data[0]), static_cast<u32>(data[1]),
            static_cast<u32>(data[2]), static_cast<u32>(data[3]));
}

void AudApaSetUsbMicStatus(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u64 id = msg->sdwParam1;
    if (id < AUD_APA_USB_MIC_FIRST || id >= AUD_APA_USB_MIC_FIRST + AUD_APA_USB_MIC_NUM) {
        return;
    }
    const u32 slot = static_cast<u32>(id - AUD_APA_USB_MIC_FIRST);
    const u8 enable = msg->sdwParam2 != 0 ? 1 : 0;
    if (enable != 0 && SendWorkMode(0) != 0) {
        APA_ERR("Maec Usb Mic Status Change, usb id [%d] Set 3A Work fail!!!", static_cast<int>(slot));
    }
    AudApaInfo &info = Info();
    Set(info.usbMicLink[slot], enable);
    u32 count = 0;
    for (u32 i = 0; i < AUD_APA_USB_MIC_NUM; i++) {
        count += Get(info.usbMicLink[i]) != 0 ? 1 : 0;
    }
    Set(info.usbMicNum, count);
    APA_LOG("Maec Set Usb Mic Status, usb Mic id[%d] ,enableUsbMic[%d] usbMicNum[%d]", static_cast<int>(id),
            static_cast<int>(enable), static_cast<int>(count));
}

void AudApaProLocalMicMute(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudApaInfo &info = Info();
    if (Flag(msg) == 0 && Get(info.LocalMicMute) != 0) {
        for (u32 i = 0; i < AUD_APA_MIC_ARR_NUM; i++) {
            Set(info.micArrRestart[i], AUD_APA_RESTART_FRAMES);
        }
    }
    Set(info.LocalMicMute, Flag(msg));
    Set(info.howl.HowlNotified, static_cast<u8>(0));
    APA_LOG("MAEC Set Local Mic Mute Success! bLocalMicMute[%u]", static_cast<u32>(info.LocalMicMute));
}

void AudApaSetLineInType(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudApaInfo &info = Info();
    Set(info.lineInType, Flag(msg));
    Set(info.LineIn3A, static_cast<u8>(info.lineInType & info.lineInMode));
    APA_LOG("AEC LineIn Type[%d], LineIn 3A[%d] Sucess!", static_cast<int>(info.lineInType),
            static_cast<int>(info.LineIn3A));
}

void AudApaSetLineInMode(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    AudApaInfo &info = Info();
    Set(info.lineInMode, Flag(msg));
    Set(info.LineIn3A, static_cast<u8>(info.lineInMode & info.lineInType));
    APA_LOG("AEC LineIn Mode [%d], LineIn 3A[%d]Sucess!", static_cast<int>(info.lineInMode),
            static_cast<int>(info.LineIn3A));
}

void AudApaSetAnsNoiseMode(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    if (Handle() == nullptr) {
        return;
    }
    Status().noiseMode = Low32(msg->sdwParam1) != 0 ? 1 : 0;
    Control(APA_CMD_NOISE_MODE, &Status());
}

void AudApaSwitchAnsDyn(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().bDynGainSwitch, Flag(msg));
    if (Handle() == nullptr) {
        return;
    }
    Status().dynGain = Info().bDynGainSwitch;
    Control(APA_CMD_DYN_GAIN, &Status());
    APA_LOG("Switch Dyn Gain[%d]", static_cast<int>(Info().bDynGainSwitch));
}

void AudApaSetInputEqParam(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u64 index = msg->sdwParam1;
    const i64 gain = static_cast<i64>(msg->sdwParam2);
    if (index >= AUD_APA_EQ_BANDS) {
        APA_ERR("Set InputEq index fail, index = %d", static_cast<int>(index));
        return;
    }
    if (gain < -kEqGainMax || gain > kEqGainMax) {
        APA_ERR("Set InputEq gain fail, gain = %d", static_cast<int>(gain));
        return;
    }
    g_apaInputEqGain[index] = static_cast<float>(gain);
    Status().eqBandNum = AUD_APA_EQ_BANDS;
    Status().eqFreq = g_apaInputEqFreq;
    Status().eqGain = g_apaInputEqGain;
    if (Handle() != nullptr) {
        Control(APA_CMD_SET_PARAMS, &Status());
        APA_LOG("Set InputEq gain success, index = %d, gain = %d", static_cast<int>(index), static_cast<int>(gain));
    }
}

void AudApaSetAllParam(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    if (Handle() == nullptr) {
        return;
    }
    Control(APA_CMD_SET_PARAMS, &Status());
    APA_TRACE("[%s]Set AllParam Success!", __func__);
    APA_LOG("Set AllParam Success!");
}

void AudApaSetOutPutMode(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u64 mode = msg->sdwParam1;
    if (mode > kOutputModeMax) {
        APA_ERR("Apa set OutPutMode[%d] fail", static_cast<int>(mode));
        return;
    }
    Set(Info().bScoEnable, static_cast<u8>(mode == kOutputModeSco ? 1 : 0));
    APA_LOG("Apa set OutPutMode[%d]", static_cast<int>(mode));
}

void AudApaProMotorStatus(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u32 *data = static_cast<const u32 *>(AudioMsgGetData(msg, kMotorBytes));
    if (data == nullptr) {
        APA_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "motorStatus");
        return;
    }
    ApaStatusInfo &st = Status();
    st.motorState = data[0];
    st.motorValue1 = data[1];
    st.motorValue2 = data[2];
    if (data[0] == kMotorZoom) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]Apa ZOOM Motor Status [%d] [%d] [%d]", __func__,
                            static_cast<int>(data[0]), static_cast<int>(data[1]), static_cast<int>(data[2]));
        return;
    }
    st.motorResult = 0;
    st.motorUpdate = 1;
    (void)ApaPreControl(Handle(), APA_CMD_MOTOR, &st);
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]Apa Set Motor Status [%d] [%d] [%d]", __func__,
                        static_cast<int>(data[0]), static_cast<int>(data[1]), static_cast<int>(data[2]));
}

void AudApaSetLeakThd(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const u32 thd = Low32(msg->sdwParam1);
    if (thd > kLeakThdMax) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]LeakThd param error,ulLeakThd[%u]", __func__,
                            thd);
    }
    const u32 level = Get(Info().ulLeakLevel);
    u32 effective = thd;
    u32 smooth = 97;
    if (level == 1) {
        smooth = 95;
    } else if (level == 2) {
        effective = thd - 13;
        smooth = 95;
    } else {
        effective = thd - 23;
    }
    if (effective > kLeakThdMax) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Leak Thd!", __func__);
    } else {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]SetLeakThd[%u]", __func__, effective);
    }
    if (smooth < 91 || smooth > 99) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Leak Smooth: %u", __func__, smooth);
    } else {
        APA_LOG("Set Leak Smth[%u]", smooth);
    }
    Set(Info().ulLeakThd, thd);
    APA_LOG("Set Leak Thd[%d]", static_cast<int>(thd));
}

void AudApaSetLeakLevel(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    (void)AudApaUpdateLevel(Low32(msg->sdwParam1));
}

void AudApaProSwitchFence(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    const AudFenceCfg *fence = AudmGetFenceCfg();
    if (msg->sdwParam1 > 1 || fence == nullptr || fence->enable == 0) {
        return;
    }
    AudApaChnManage &chn = *AudsGetApaChnManage();
    Set(chn.fenceProCount, 0u);
    Set(chn.fenceSwitch, Low32(msg->sdwParam1));
    APA_LOG("Set ProSwitchFence [%d]", static_cast<int>(msg->sdwParam1));
}

void AudApaStartSf(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    StartSf();
}

void AudApaStopSf(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    StopSf(nullptr);
}

void AudApaSetFreqShiftEnable(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    SetSfEnable(msg->sdwParam1 != 0 ? 1 : 0, 0);
}

void AudApaSetFreqShift(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    SetSfDiffFreq(static_cast<i32>(Low32(msg->sdwParam1)));
}

void AudApaResetMaecMsg(AudioMsg *msg)
{
    AudApaResetMaec(msg);
}

void AudApaClearEchoBufferMsg(AudioMsg *msg)
{
    (void)AudApaClearEchoBuffer(msg);
}

}  // namespace

extern "C" {

const u32 g_apaInputEqFreq[AUD_APA_EQ_BANDS] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
float g_apaInputEqGain[AUD_APA_EQ_BANDS];

// Declared with its 57 rows: a missing or extra row does not compile.
const AudApaMsgRow g_audApaMsgPro[] = {
    {MSG_AEC_SET, AudApaSetAecEnable},
    {MSG_SET_AECKL_ENABLE, AudApaSetAecklEnable},
    {MSG_SET_32MS_ENABLE, AudApaSet32msEnable},
    {MSG_SET_LOOP, AudApaSetLoop},
    {MSG_OPS_INSERT, AudApaSetOpsInsertStatus},
    {MSG_SET_USB_SPK, AudApaSetUsbSpkStatus},
    {MSG_SET_USB_SPK_CARD_ID, AudApaSetUsbSpkCardId},
    {MSG_SET_USB_MIC_CARD_ID, AudApaSetUsbMicCardId},
    {MSG_MIC_RUN_MUTE, AudApaProMicRunMute},
    {MSG_SET_MAEC_NLP_THRD, AudApaSetMaecNlpThrd},
    {MSG_SET_MAEC_SIN_LOW_THRD, AudApaSetMaecSinLowThrd},
    {MSG_SET_MAEC_BLOCK, AudApaSetMaecBlock},
    {MSG_SET_MAEC_RES_FACTOR, AudApaSetMaecResFactor},
    {MSG_SET_MAEC_RES_MAKERATE, AudApaSetMaecResMakeRate},
    {MSG_SET_MAEC_RES1_UPFACT, AudApaSetMaecRes1UpFact},
    {MSG_SET_MAEC_RES2_UPFACT, AudApaSetMaecRes2UpFact},
    {MSG_SET_MAEC_MDF_UPDATE_THRD, AudApaSetMaecMdfUpdateThrd},
    {MSG_AGC_AVGGAIN, AudApaProAvgGain},
    {MSG_SET_FENCE_GRADE, AudApaProFenceGrade},
    {MSG_JUST_JOIN_MEETING, AudApaJustJoinMeet},
    {MSG_ENFORCE_INNER_SPK, AudApaProInnerSpk},
    {MSG_DELAY_ESTIMATE, AudApaProDelayEstimtor},
    {MSG_ANS_SET, AudApaSetAnsEnable},
    {MSG_MUSIC_MODE, AudApaProMusicMode},
    {MSG_DNN_RES_SET, AudApaSetDnnResEnable},
    {MSG_BURST_DENOISE_LEVEL, AudApaDnnDenoiseSwitch},
    {MSG_DNN_DEREVERB_SET, AudApaSetDnnDereverbEnable},
    {MSG_SET_DEREVERB_PARAM, AudApaSetDnnDereverbParam},
    {MSG_HOWL_DECT_SET, AudApaSetHowlDectEnable},
    {MSG_ENCODE_STATUS, AudApaSetEncodeStatus},
    {MSG_UAC_STREAM_STATE, AudApaUacOutStreamState},
    {MSG_ANDROID_RECORDING, AudApaSetAndroidRecording},
    {MSG_AUTO_MIC_OUT_STATE, AudApaAutoMicOutStatus},
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudsApaSetParam},
    {MSG_UPDATE_MAEC_SR, AudApaProSampleRate},
    {MSG_3A_WORK_MODE, AudApaSetWorkMode},
    {MSG_RESET_MAEC_BUF, AudApaResetMaecBuf},
    {MSG_MA_LINK_STATUS, AudApaProMALinkStatus},
    {MSG_SET_USB_MIC_STATUS, AudApaSetUsbMicStatus},
    {MSG_LOCAL_MIC_MUTE, AudApaProLocalMicMute},
    {MSG_SET_LINEIN_TYPE, AudApaSetLineInType},
    {MSG_LINEIN_MODE, AudApaSetLineInMode},
    {MSG_NOISE_MODE, AudApaSetAnsNoiseMode},
    {MSG_SWITCH_MAEC_ANS_DYN, AudApaSwitchAnsDyn},
    {MSG_SET_INPUT_EQ_PARAM, AudApaSetInputEqParam},
    {MSG_DNN_DEREVERB_SET2, AudApaSetAllParam},
    {MSG_RESET_MAEC, AudApaResetMaecMsg},
    {MSG_CLEAR_MAEC_BUFFER, AudApaClearEchoBufferMsg},
    {MSG_SET_OUTPUT_MODE, AudApaSetOutPutMode},
    {MSG_MOTOR_STATUS, AudApaProMotorStatus},
    {MSG_LEAK_THD, AudApaSetLeakThd},
    {MSG_SET_LEAK_LEVEL, AudApaSetLeakLevel},
    {MSG_SWITCH_FENCE, AudApaProSwitchFence},
    {MSG_START_SF, AudApaStartSf},
    {MSG_STOP_SF, AudApaStopSf},
    {MSG_SET_FREQ_SHIFT_ENABLE, AudApaSetFreqShiftEnable},
    {MSG_SET_FREQ_SHIFT, AudApaSetFreqShift},
};

void AudApaProCtrlTaskMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        APA_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pstMsg");
        return;
    }
    for (const AudApaMsgRow &row : g_audApaMsgPro) {
        if (row.msgId == msg->msgId) {
            row.handler(msg);
            return;
        }
    }
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]UnSupport Msg, Maec Pro Failed! MsgID[0x%x]",
                        __func__, static_cast<u32>(msg->msgId));
}

u32 AudApaUpdateLevel(u32 level)
{
    if (level > kLeakLevelMax) {
        APA_ERR("Set Leak Level param error, level[%u]", level);
        return 1;
    }
    ApaStatusInfo &st = Status();
    st.leakSwitch = level == 2 || level == 3 ? 1 : 0;
    st.classicRes = level == 2 ? 1 : 0;
    st.resUpdate = 1;
    st.aires = level != 2 ? 1 : 0;
    if (Handle() != nullptr) {
        Control(APA_CMD_LEAK_LEVEL, &st);
        Control(APA_CMD_LEAK_LEVEL_UPDATE, &st);
        Control(APA_CMD_LEAK_APPLY, &st);
    }
    Set(Info().ulLeakLevel, level);
    APA_LOG("Set Leak Level[%d]", static_cast<int>(level));
    APA_TRACE("[%s]Set Leak Level[%d]", __func__, static_cast<int>(level));
    return 0;
}

void AudApaTTSSwitchProc(AudioMsg *msg)
{
    APA_CHECK(msg, "msgPtr");
    Set(Info().ttsEnable, Flag(msg));
    APA_LOG("AEC TTS Enable [%d] Sucess!", static_cast<int>(Info().ttsEnable));
}

void AudApaResetMaec(AudioMsg *msg)
{
    (void)msg;
    Control(APA_CMD_RESET, &Status());
}

void AudApaUpdateParam(void)
{
    const AudApaInfo &info = Info();
    ApaStatusInfo &st = Status();
    st.classicRes = info.DnnResEnable != 0 ? 0 : 1;
    st.aires = info.DnnResEnable;
    st.musicMode = info.MusicMode;
    st.ans = info.ANSEnable;
    st.kalman = info.AECKLEnable;
    st.howl = info.howl.HowldtEnable;
    st.used32ms = info.used32ms;
    st.aidrb = info.aidrbEnable;
    st.rt60 = info.rt60Enable;
    st.drbStrength = info.drbStrength;
    st.aidns = info.aidnsEnable;
    st.dnsRate = 0.0f;
    const AudDnnCfg *dnn = AudmGetDnnCfgInfo();
    if (st.aidns == 0 && dnn != nullptr && dnn->dnsOffRate != 1000) {
        st.aidns = 1;
        st.dnsRate = static_cast<float>(dnn->dnsOffRate) / 1000.0f;
        const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
        for (u32 i = 0; cfg != nullptr && cfg->items != nullptr && i < cfg->itemCount; i++) {
            if (cfg->items[i].echoId >= 10 && cfg->items[i].echoId <= 18) {
                st.aidns = 0;
                break;
            }
        }
    }
    if (AudsGetApaChnManage()->mcseOn != 0) {
        st.ans = 0;
        st.aidns = 0;
        st.aidrb = 0;
    }
    if (Handle() != nullptr) {
        APA_LOG("APA_CMD_SET_PARAMS aires[%d] aidns[%d]", static_cast<int>(st.aires), static_cast<int>(st.aidns));
        Control(APA_CMD_SET_PARAMS, &st);
    }
    u8 buffer[APA_PARAM_BUF_BYTES] = {};
    (void)ApaPreControl(Handle(), APA_CMD_PARAM_BUF, buffer);
    APA_LOG("Set aires[%d] aidns[%d]", static_cast<int>(st.aires), static_cast<int>(st.aidns));
}

}  // extern "C"

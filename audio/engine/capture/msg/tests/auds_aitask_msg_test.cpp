// The capture task's control messages through the real AUDAI handler on a
// real task loop in a forked "AUDIO_MAIN": messages go through the OS
// message system from the sending task, and a plain message from AUDTIMER
// (a task the handler does not take messages from) is the fence: its
// "error msg" line says that everything sent before it was handled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_aitask.h"
#include "auds_aitask_msg.h"
#include "auds_queue.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

constexpr u32 kSubMicArray = 7; // device sub-number of channel 40 (microphone array 1)
constexpr u32 kSubLine = 8;     // device sub-number of channel 5
constexpr u32 kSharePort = 0xAA000200u;
constexpr u32 kTypeCPort = 0xAA000201u;

std::unique_ptr<AudInDeviceCap> InputRecord(u32 input, u32 portId)
{
    auto rec = std::make_unique<AudInDeviceCap>();
    memset(rec.get(), 0, sizeof(AudInDeviceCap));
    rec->adaptId = input;
    rec->caps.portId = portId;
    snprintf(rec->caps.devName, sizeof(rec->caps.devName), "in%u", input);
    rec->caps.enableCtrl = 1;
    return rec;
}

// The node queues, the device records, the capture record initialised and
// AUDAI's handler on its own loop.
class AiTask {
public:
    AiTask()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        auto line = InputRecord(AUDIO_INPORT_MIC1, 0xAA000100u);
        line->caps.subCount = 2;
        line->sub[0] = {kSubMicArray, 40, {0}};
        line->sub[1] = {kSubLine, 5, {0}};
        EXPECT_NE(0u, AudmAddInDeviceCapacity(line.get()));
        EXPECT_NE(0u, AudmAddInDeviceCapacity(InputRecord(AUDIO_INPORT_SHARE, kSharePort).get()));
        EXPECT_NE(0u, AudmAddInDeviceCapacity(InputRecord(AUDIO_INPORT_TYPE_C, kTypeCPort).get()));
        EXPECT_EQ(0u, AudAIInit());
        log_ = std::make_unique<LogRecorder>();
        EXPECT_EQ(0u, OsMsgRegTask("AUDAI", 0, AudAIMsgHandler));
        thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDAI"); });
    }
    ~AiTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
        thread_.join();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    AiTask(const AiTask &) = delete;
    AiTask &operator=(const AiTask &) = delete;

    LogRecorder &Log() { return *log_; }

    // Sends msg from src (with its data when withData), then the fence, and
    // waits until AUDAI has handled both.
    void Send(u32 src, AudioMsg msg, u32 withData = 0)
    {
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, src, AUD_TASK_AUDAI, &msg, withData));
        AudioMsg fence = Plain(audmsgtest::kSentinelId);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDAI, &fence, 0));
        fences_++;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return log_->Matching(kFence).size() >= fences_; }));
    }
    void Ctrl(u16 msgId, u64 p1, u64 p2 = 0) { Send(AUD_TASK_AUDCTRL, Plain(msgId, p1, p2)); }
    void Data(u16 msgId, const std::string &data) { Send(AUD_TASK_AUDCTRL, WithData(msgId, data), 1); }

    static constexpr const char *kFence = "[AudAIMsgHandler]error msg. udwTaskID[11] uwMsgID[3700].";

private:
    std::unique_ptr<LogRecorder> log_;
    std::thread thread_;
    size_t fences_ = 0;
};

i32 Q13(i32 dB)
{
    return AudioGetGainValQ13(static_cast<float>(dB));
}

u64 Neg(i64 v)
{
    return static_cast<u64>(v);
}

AudAIInPortInfo &Chn(u32 chn)
{
    return g_stAIProInfo.inPort[chn];
}

// MSG_INPUT_GAIN: the gain is clamped to -12..12 dB and GainVal follows
// with the channel's fixed offset; an unknown device changes nothing.
TEST(CaptureCtrlMsgTest, InputGainIsClampedToTwelveDb)
{
    InEngineProcess([] {
        AiTask ai;
        struct Case {
            u32 sub;
            u32 chn;
            u64 gain;
            i32 user;
            i32 dft;
        };
        const Case cases[] = {
            {kSubLine, 5, 20, 12, 0},         {kSubLine, 5, Neg(-30), -12, 0}, {kSubLine, 5, 7, 7, 0},
            {kSubMicArray, 40, 20, 12, 6},    {kSubMicArray, 40, Neg(-30), -12, 6},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.chn);
            ai.Ctrl(MSG_INPUT_GAIN, c.sub, c.gain);
            EXPECT_EQ(c.user, Chn(c.chn).UserGain);
            EXPECT_EQ(Q13(c.user + c.dft), Chn(c.chn).GainVal);
        }
        ai.Ctrl(MSG_INPUT_GAIN, 9, 3);
        EXPECT_EQ(1u, ai.Log().Matching("[AudAISetAudioIn]Set Audio In Enable. [9]-> input_equip not found").size());
        ai.Ctrl(MSG_INPUT_GAIN, Neg(-1), 3);
        EXPECT_EQ(7, Chn(5).UserGain);
    });
}

// Only MCMSG, AUDCTRL, AUDAI, MSC and AUDULTRASOUND reach the table; a
// message from another task is logged and ignored.
TEST(CaptureCtrlMsgTest, MessageFromAnotherTaskIsLoggedAndIgnored)
{
    InEngineProcess([] {
        AiTask ai;
        ai.Send(AUD_TASK_AUDAO, Plain(MSG_INPUT_GAIN, kSubLine, 9));
        EXPECT_EQ(1u, ai.Log().Matching("[AudAIMsgHandler]error msg. udwTaskID[5] uwMsgID[1202].").size());
        EXPECT_EQ(0, Chn(5).UserGain);
        const u32 senders[] = {AUD_TASK_MCMSG, AUD_TASK_AUDAI, AUD_TASK_MSC, AUD_TASK_AUDULTRASOUND};
        i32 gain = 1;
        for (u32 src : senders) {
            ai.Send(src, Plain(MSG_INPUT_GAIN, kSubLine, static_cast<u64>(gain)));
            EXPECT_EQ(gain, Chn(5).UserGain) << src;
            gain++;
        }
        ai.Ctrl(4000, 0);
        EXPECT_EQ(1u, ai.Log().Matching("[AudAIProCtrlTaskMsg]UnSupport Msg, Enc Pro Failed! MsgID[0xfa0]").size());
    });
}

// The setters whose parameters are ranges: clamps, refusals and switches.
TEST(CaptureCtrlMsgTest, RangesOfTheSetters)
{
    InEngineProcess([] {
        AiTask ai;
        ai.Ctrl(MSG_SOFTMIC_GAIN, 20);
        EXPECT_EQ(15, Chn(AUD_AI_CHN_SOFT_MIC).UserGain);
        ai.Ctrl(MSG_SOFTMIC_GAIN, Neg(-3));
        EXPECT_EQ(0, Chn(AUD_AI_CHN_SOFT_MIC).UserGain);
        EXPECT_EQ(Q13(0), Chn(AUD_AI_CHN_SOFT_MIC).GainVal);

        struct Mode {
            u64 mode;
            u32 sco;
        };
        const Mode modes[] = {{5, 1}, {4, 0}, {5, 1}, {6, 1}};
        for (const Mode &m : modes) {
            ai.Ctrl(MSG_SET_OUTPUT_MODE, m.mode);
            EXPECT_EQ(m.sco, g_aiInputMapInfo[AUDIO_INPORT_SCO].capSwitch) << m.mode;
            EXPECT_EQ(m.sco, Chn(62).bInsert) << m.mode;
        }

        ai.Ctrl(MSG_SET_SAMPLERATE_AND_FRAMELEN, 3, 0);
        EXPECT_EQ(1u, ai.Log().Matching("[AudsAISetSampleRateAndFrameLen]Auds AiTask Get Sample Num Failed!").size());
        EXPECT_EQ(AUD_AI_WORK_SAMPLES, g_stAIProInfo.workSamples);
        ai.Ctrl(MSG_SET_SAMPLERATE_AND_FRAMELEN, 1, 1);
        EXPECT_EQ(160u, g_stAIProInfo.workSamples);

        ai.Ctrl(MSG_3A_WORK_MODE, 3);
        EXPECT_EQ(1u, ai.Log().Matching("Invalid Work Mode, Set AI Work Mode Failed! workMode[3]").size());
        ai.Ctrl(MSG_INPUT_KEY_SWITCH, 97, 1);
        EXPECT_EQ(1u, ai.Log().Matching("[AudAISetAudioInKeySwitch]Set InKey Switch. [97]-> equip not found").size());
        ai.Ctrl(MSG_SET_INPUT_GAIN, 158, 5);
        ai.Ctrl(MSG_SET_INPUT_GAIN, 157, 5);
        EXPECT_EQ(5, Chn(157).UserGain);
    });
}

// Line-in routing: with the line inputs carrying microphones, TRS1 and RCA
// stay off the mix and the local output whatever the switches say.
TEST(CaptureCtrlMsgTest, LineInTypeKeepsLineInputsOffTheMix)
{
    InEngineProcess([] {
        AiTask ai;
        ai.Ctrl(MSG_LINEIN_TO_REMOTE, 1);
        ai.Ctrl(MSG_LINEIN_LOCAL_OUT, 1);
        EXPECT_EQ(1u, g_aiInputMapInfo[AUDIO_INPORT_TRS1].toMixSwitch);
        EXPECT_EQ(1u, g_aiInputMapInfo[AUDIO_INPORT_RCA].toAoSwitch);
        EXPECT_EQ(1u, AudAIGetLineInToRemote());
        ai.Ctrl(MSG_SET_LINEIN_TYPE, 1);
        ai.Ctrl(MSG_LINEIN_TO_REMOTE, 1);
        EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_TRS1].toMixSwitch);
        EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_RCA].toMixSwitch);
        EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_TRS1].toAoSwitch);
        ai.Ctrl(MSG_LINEIN_MODE, 1);
        EXPECT_EQ(0u, AudAIGetLineInToRemote()) << "the line input goes to the 3A";
    });
}

// Device mute and switch by port record; SHARE and TYPEC2 keep no mute.
TEST(CaptureCtrlMsgTest, DeviceMuteAndSwitchByPort)
{
    InEngineProcess([] {
        AiTask ai;
        ai.Ctrl(MSG_IN_DEVICE_MUTE, kSharePort, 1);
        EXPECT_EQ(0u, g_stAIProInfo.devMute[AUDIO_INPORT_SHARE]);
        ai.Ctrl(MSG_IN_DEVICE_MUTE, kTypeCPort, 1);
        EXPECT_EQ(1u, g_stAIProInfo.devMute[AUDIO_INPORT_TYPE_C]);
        ai.Ctrl(MSG_IN_DEVICE_SWITCH, kTypeCPort, 7);
        EXPECT_EQ(1u, g_stAIProInfo.devSwitch[AUDIO_INPORT_TYPE_C]);
        ai.Ctrl(MSG_IN_DEVICE_MUTE, 0xAA0009FFu, 1);
        EXPECT_EQ(1u, ai.Log().Matching("Check pointer Failed ! inPortCap is NULL ~!").size());
    });
}

// The microphone-array messages carry data: its length is checked before a
// byte is read.
TEST(CaptureCtrlMsgTest, MicArrayDataIsLengthChecked)
{
    InEngineProcess([] {
        AiTask ai;
        // gain codes 215, x, 217, x, 219, x; version 24 or 25; array 1
        std::string druvan = {char(215), 0, char(217), 0, char(219), 0, 24, 1, 2, 3, 1};
        ai.Data(MSG_TARVO_GAIN_CHANGE, druvan);
        EXPECT_EQ(1u, ai.Log().Matching("[AudAIProRcvMicDruvanGainAndVersion]version :18010203 is error").size());
        EXPECT_EQ(0.0f, Chn(43).AdaptGain);
        druvan[6] = 25;
        ai.Data(MSG_TARVO_GAIN_CHANGE, druvan);
        for (u32 k = 0; k < 3; k++) {
            EXPECT_EQ(static_cast<float>(k), Chn(43 + k).AdaptGain) << k;
            EXPECT_EQ(Q13(static_cast<i32>(k) + 6), Chn(43 + k).GainVal) << k;
        }
        ai.Data(MSG_TARVO_GAIN_CHANGE, druvan.substr(0, 10));
        EXPECT_EQ(1u, ai.Log().Matching("receive gain and version is not equal:10").size());
        druvan[10] = 3;
        ai.Data(MSG_TARVO_GAIN_CHANGE, druvan);
        EXPECT_EQ(1u, ai.Log().Matching("micid of micDruvan is too long:3").size());

        const u16 link[4] = {0, 1, 0, 1};
        ai.Data(MSG_MA_LINK_STATUS, std::string(reinterpret_cast<const char *>(link), 6));
        EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_MICARR1_1].capSwitch) << "a short link record is refused";
        ai.Data(MSG_MA_LINK_STATUS, std::string(reinterpret_cast<const char *>(link), sizeof(link)));
        for (u32 input = AUDIO_INPORT_MICARR1_1; input <= AUDIO_INPORT_MICARR3_3; input++) {
            const u32 linked = (input - AUDIO_INPORT_MICARR1_1) / 3 != 1 ? 1u : 0u;
            EXPECT_EQ(linked, g_aiInputMapInfo[input].capSwitch) << input;
            EXPECT_EQ(linked, g_aiInputMapInfo[input].toAoSwitch) << input;
        }
        EXPECT_EQ(1u, Chn(40).bInsert);
        EXPECT_EQ(0u, Chn(43).bInsert);

        std::string version(28, '\0');
        const u32 micId = 1, len = 4;
        memcpy(&version[0], &micId, 4);
        memcpy(&version[16], &len, 4);
        version[24] = 0x19;
        version[25] = 0x20;
        version[26] = 0x07;
        version[27] = 0x3a;
        ai.Data(MSG_MA_REPORT_VERSION, version);
        EXPECT_EQ(0x19u, g_stAIProInfo.micArrVer[1][0]);
        EXPECT_EQ(0x3au, g_stAIProInfo.micArrVer[1][3]);
        const u32 badLen = 60;
        memcpy(&version[16], &badLen, 4);
        version[24] = 0x55;
        ai.Data(MSG_MA_REPORT_VERSION, version);
        EXPECT_EQ(1u, ai.Log().Matching("AudAIProMAVersion ulDataLen error, ulDataLen[60]").size());
        EXPECT_EQ(0x19u, g_stAIProInfo.micArrVer[1][0]);
        ai.Data(MSG_MA_REPORT_VERSION, version.substr(0, 20));
        EXPECT_EQ(0x19u, g_stAIProInfo.micArrVer[1][0]) << "a record shorter than its head";
    });
}

}  // namespace

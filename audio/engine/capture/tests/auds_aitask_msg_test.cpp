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
#include <mutex>
#include <thread>
#include <vector>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_monitor_event.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_aitask_msg.h"
#include "auds_android.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

constexpr u32 kSubMicArray = 7; // device sub-number of channel 40 (microphone array 1)
constexpr u32 kSubLine = 8;     // device sub-number of channel 5
constexpr u32 kSharePort = 0xAA000400u;
constexpr u32 kTypeCPort = 0xAA000401u; // stream connections take ports from 0xAA0003E8
constexpr u32 kAndroidOutPort = 0xBB000300u;
constexpr u32 kAndroidOutDev = 7;

// The engine events raised while a case runs.
std::mutex g_eventLock;
std::vector<NAEEvent> g_events;
void RecordEvent(const NAEEvent *event, void * /*context*/)
{
    std::lock_guard<std::mutex> lock(g_eventLock);
    g_events.push_back(*event);
}
std::vector<NAEEvent> Events()
{
    std::lock_guard<std::mutex> lock(g_eventLock);
    return g_events;
}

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
        auto out = std::make_unique<AudOutDeviceCap>();
        memset(out.get(), 0, sizeof(AudOutDeviceCap));
        out->caps.portId = kAndroidOutPort;
        out->caps.dev = kAndroidOutDev;
        EXPECT_NE(0u, AudmAddOutDeviceCapacity(out.get()));
        (void)NAESubscribe(RecordEvent, nullptr);
        EXPECT_EQ(0u, AudAIInit());
        log_ = std::make_unique<LogRecorder>();
        ctrl_ = std::make_unique<audmsgtest::EngineTask>("AUDCTRL");
        EXPECT_EQ(0u, OsMsgRegTask("AUDAI", 0, AudAIMsgHandler));
        thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDAI"); });
    }
    ~AiTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
        thread_.join();
        ctrl_.reset();
        (void)NAESubscribe(nullptr, nullptr);
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    AiTask(const AiTask &) = delete;
    AiTask &operator=(const AiTask &) = delete;

    LogRecorder &Log() { return *log_; }
    audmsgtest::EngineTask &CtrlTask() { return *ctrl_; }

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
    std::unique_ptr<audmsgtest::EngineTask> ctrl_;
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
        EXPECT_EQ(Q13(5), Chn(157).GainVal);
        ai.Ctrl(MSG_SET_INPUT_GAIN, 157, 500);
        EXPECT_EQ(500, Chn(157).UserGain) << "taken as it came";
        EXPECT_EQ(Q13(108), Chn(157).GainVal) << "the linear gain stays within 32 bits";

        ai.Ctrl(MSG_TERMINAL_TYPE, 25);
        EXPECT_EQ(1u, ai.Log().Matching("[AudAIProTerminalType]Invalid Terminal Type <0x19>").size());
        ai.Ctrl(MSG_TERMINAL_TYPE, 3);
        EXPECT_EQ(3u, g_stAIProInfo.terminalType);
        EXPECT_EQ(1u, ai.Log().Matching("Check pointer Failed ! pstAIProInfo->aiAdaptCMDControlFunc is NULL ~!").size())
            << "no input HAL bound";
    });
}

std::vector<u32> g_lineInModes;
u32 RecordLineInMode(u32 flag)
{
    g_lineInModes.push_back(flag);
    return 0;
}

// Line-in routing: with the line inputs carrying microphones, TRS1 and RCA
// stay off the mix and the local output whatever the switches say; the
// capture mixer is told the loop line-in mode each time, once it has
// registered (before that the call is traced and dropped).
TEST(CaptureCtrlMsgTest, LineInTypeKeepsLineInputsOffTheMix)
{
    InEngineProcess([] {
        AiTask ai;
        ai.Ctrl(MSG_LINEIN_TO_REMOTE, 1);
        EXPECT_EQ(1u, ai.Log().Matching("[AudAIMixProLoopLineInMode]capture mixer not started, call dropped").size());
        g_lineInModes.clear();
        AudAiRegMixLineInMode(RecordLineInMode);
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
        ASSERT_FALSE(g_lineInModes.empty());
        EXPECT_EQ(1u, g_lineInModes.front());
        EXPECT_EQ(0u, g_lineInModes.back()) << "off under the line-in type";
        AudAiRegMixLineInMode(nullptr);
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

// MSG_QUIT is acknowledged to AUDCTRL with the task id and clears the
// loop flag; the local microphone mute raises the microphone-state event;
// MSG_RESET_IIS asks AUDCTRL to reset the reference, and the HAL-in
// library's reset event becomes MSG_RESET_IIS to AUDCTRL.
TEST(CaptureCtrlMsgTest, QuitMuteAndResetReachTheirPeers)
{
    InEngineProcess([] {
        AiTask ai;
        AudsSetTaskLoopRun(AUD_TASK_AUDAI, 1);
        ai.Ctrl(MSG_QUIT, 0);
        EXPECT_EQ(0u, AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAI]);
        ai.Ctrl(MSG_LOCAL_MIC_MUTE, 1);
        ai.Ctrl(MSG_LOCAL_MIC_MUTE, 0);
        EXPECT_EQ(0u, g_stAIProInfo.bMicMute);
        ai.Ctrl(MSG_RESET_IIS, 1);
        AudsResetIisEvent();
        std::vector<audmsgtest::Got> got = ai.CtrlTask().Drain();
        ASSERT_EQ(3u, got.size());
        EXPECT_EQ(MSG_QUIT_ACK, got[0].msg.msgId);
        EXPECT_EQ(static_cast<u64>(AUD_TASK_AUDAI), got[0].msg.sdwParam1);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDAI), got[0].msg.taskId);
        EXPECT_EQ(MSG_RESET_REF, got[1].msg.msgId);
        EXPECT_EQ(MSG_RESET_IIS, got[2].msg.msgId);
        EXPECT_EQ(1u, got[2].msg.sdwParam1);
        const std::vector<NAEEvent> events = Events();
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(2u, events[0].type);
        EXPECT_EQ(1536u | (0ull << 32), events[0].value) << "muted: parameter 0";
        EXPECT_EQ(1536u | (1ull << 32), events[1].value) << "not muted: parameter 1";
    });
}

// The device monitor's event: only whole 2640-byte events in state 1 or 3
// count; a UAC connection switches the UAC input and its channels.
TEST(CaptureCtrlMsgTest, MonitorEventsAreWholeAndInState)
{
    InEngineProcess([] {
        AiTask ai;
        AudioMonitorDeviceEvent event{};
        event.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
        event.portType = 8; // AI_UAC
        event.valid = 1;
        event.insert = 1;
        const std::string whole(reinterpret_cast<const char *>(&event), sizeof(event));
        ai.Data(MSG_MONIT_EVENT_DATA, whole.substr(0, sizeof(event) - 1));
        EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_UAC].capSwitch) << "a short event is refused";
        event.valid = 2;
        ai.Data(MSG_MONIT_EVENT_DATA, std::string(reinterpret_cast<const char *>(&event), sizeof(event)));
        EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_UAC].capSwitch) << "state 2 is not handled";
        ai.Data(MSG_MONIT_EVENT_DATA, whole);
        EXPECT_EQ(1u, g_aiInputMapInfo[AUDIO_INPORT_UAC].capSwitch);
        EXPECT_EQ(1u, g_aiInputMapInfo[AUDIO_INPORT_UAC].toAoSwitch);
        EXPECT_EQ(1u, Chn(AUD_AI_CHN_UAC_L).bInsert);
        EXPECT_EQ(1u, Chn(AUD_AI_CHN_UAC_R).bInsert);
        EXPECT_EQ(1u, g_stAIProInfo.OpenUacInDevFlag);
        event.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
        event.valid = 3;
        event.pcm.rate = 16000;
        event.pcm.channels = 2;
        ai.Data(MSG_MONIT_EVENT_DATA, std::string(reinterpret_cast<const char *>(&event), sizeof(event)));
        EXPECT_EQ(1u, g_stAIProInfo.UACInSampleRate);
        EXPECT_EQ(160u, g_stAIProInfo.UACInSampleNum) << "10 ms at 16 kHz";
        EXPECT_EQ(2u, g_stAIProInfo.uacThirdParam);
    });
}

// The projection source and the stream connection to the Android output
// select the upstream port of the input.
TEST(CaptureCtrlMsgTest, AndroidOutputSelectsTheUpstreamPort)
{
    InEngineProcess([] {
        AiTask ai;
        ai.Ctrl(MSG_ANDROID_OUT_DECODE_SOURCE, Q_MIC_ARRAY1_CMD_F, 1);
        u32 list[AUD_ANDROID_INPORT_MAX] = {};
        ASSERT_EQ(1u, AudAndroidGetInports(list, AUD_ANDROID_INPORT_MAX));
        EXPECT_EQ(static_cast<u32>(Q_MIC_ARRAY1_CMD_F), list[0]);
        EXPECT_EQ(1u, g_stAIProInfo.upStreamPort);
        ai.Ctrl(MSG_DEV_STREAM_CONNECT, kTypeCPort, kAndroidOutPort);
        EXPECT_EQ(3u, g_stAIProInfo.upStreamPort);
        ai.Ctrl(MSG_DEV_STREAM_DISCONNECT, kTypeCPort, kAndroidOutPort);
        EXPECT_EQ(AUD_ANDROID_PORT_NONE, g_stAIProInfo.upStreamPort);
        ai.Ctrl(MSG_DEV_STREAM_CONNECT, kTypeCPort, 0xBB000301u);
        EXPECT_EQ(1u, ai.Log().Matching("get outport[0xbb000301] caps failed").size());
    });
}

// The capture mixer's map control as the auto-mixer task registers it.
struct MapCall {
    u32 in, out, connect;
};
std::vector<MapCall> g_mapCalls;
u32 RecordMapCall(u32 in, u32 out, u32 connect)
{
    g_mapCalls.push_back({in, out, connect});
    return 0;
}

// A stream connect of an input to encode site k maps the input onto the
// capture mixer's out-port k + 25 and switches its mixer feed, whether the
// ports come as 32-bit words or sign-extended to 64 bits, as the master's
// messages carry them; a disconnect undoes both.
TEST(CaptureCtrlMsgTest, AStreamConnectToASiteMapsTheInputOntoItsMixerPort)
{
    InEngineProcess([] {
        AiTask ai;
        AudAiRegMixMapCtrl(RecordMapCall);
        const auto wide = [](u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); };
        struct Case {
            const char *name;
            u64 input, site;
        };
        const Case cases[] = {
            {"32-bit ports", kTypeCPort, 0xBB000001u},
            {"sign-extended ports", wide(kTypeCPort), wide(0xBB000001u)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            g_mapCalls.clear();
            ai.Ctrl(MSG_DEV_STREAM_CONNECT, c.input, c.site);
            ai.Ctrl(MSG_DEV_STREAM_DISCONNECT, c.input, c.site);
            ASSERT_EQ(2u, g_mapCalls.size());
            EXPECT_EQ(static_cast<u32>(AUDIO_INPORT_TYPE_C), g_mapCalls[0].in);
            EXPECT_EQ(26u, g_mapCalls[0].out) << "site 1 is mixed on STREAM2";
            EXPECT_EQ(1u, g_mapCalls[0].connect);
            EXPECT_EQ(0u, g_mapCalls[1].connect);
            EXPECT_EQ(0u, g_aiInputMapInfo[AUDIO_INPORT_TYPE_C].toMixSwitch);
        }
        AudAiRegMixMapCtrl(nullptr);
    });
}

}  // namespace

// The control task against the configuration server and the engine stand-in:
// settings of client messages are stored (read back with the sqlite3 tool)
// and forwarded with their engine ids; synchronous senders always get an
// answer at once.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aud_config.h"
#include "aud_engine_bridge_internal.h"
#include "aud_server_fixture.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_om_config.h"
#include "nuvi_testing_sched.h"
#include "nuvi_testing_services.h"
#include "os_log.h"

namespace {

using audtest::ConnectAndWait;
using audtest::SendToCtrl;
using nuvi::testing::AudioEngineStandin;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="AUDIO.INPUT_GAIN" count="8" range="[0,100]" group="audio"><val>1</val></cfg>
  <cfg name="AUDIO.INPUT_ENABLE" count="8" range="[0,1]" group="audio"><val>1</val></cfg>
  <cfg name="AUDIO.MUTE" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.COMPOUND_GAIN" range="[0,100]" group="audio"><val>3</val></cfg>
</ConfigTable>
)xml";

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

class AudControlTask : public ::testing::Test {
protected:
    TempDir tmp;

    // Services, configuration client "Audio", the stand-in and the tasks, in a child.
    template <typename F> void InChild(F body)
    {
        ExpectChildPasses([&] {
            AudioEngineStandin engine(nuvi::testing::AudioEngineStandinPath());
            StartServices(engine);
            ASSERT_EQ(0u, NuviOmConfigInit(0, AUD_SERVER_PROC_NAME, "Audio"));
            audtest::ServerTasks tasks;
            body(engine);
        });
    }
    // The services, and the stand-in engine held not ready: each check waits
    // waitMs for a readiness that does not come.
    void HoldEngine(AudioEngineStandin &engine, u32 waitMs)
    {
        StartServices(engine);
        engine.SetNotReady(NAE_STANDIN_NEVER_READY);
        engine.SetNotReadyWait(waitMs);
    }
    // The server's task main on a thread that runs to the child's end, and
    // its control task taking messages.
    static void RunServer()
    {
        std::thread([] { (void)NuviAudioTaskMain(nullptr); }).detach();
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return SendToCtrl(AUD_TASK_AUDIORECOVERY, MSG_SLAVE_SSH_RECOVERY, 0, 0) == 0; }));
    }
    void StartServices(AudioEngineStandin &engine)
    {
        nuvi::testing::StageConfigFiles(tmp, kDefaults);
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        ASSERT_TRUE(engine.ok()) << engine.error();
        engine.Reset();
    }
    // True once the sqlite3 tool reads value for name from the store (the
    // server writes its store after a change, on its own thread).
    bool Stored(const std::string &name, const std::string &value)
    {
        std::string last;
        bool ok = nuvi::testing::WaitFor([&] { return (last = StoredNow(name)) == value; });
        EXPECT_TRUE(ok) << name << " reads " << last;
        return ok;
    }
    void ServerStarts(bool dropRight);
    std::string StoredNow(const std::string &name)
    {
        const std::string copy = tmp.file("peek.db");
        nuvi::testing::WriteFile(copy, nuvi::testing::ReadFile(tmp.file("store") + "/data/db/config_bak.db"));
        std::string out;
        bool ok = nuvi::testing::RunProgram(
            { "sqlite3", copy, "SELECT value FROM Tblconfig WHERE name='" + name + "';" }, &out);
        return ok ? Trim(out) : "<none>";
    }
};

bool HasLine(const AudioEngineStandin &engine, const std::string &line)
{
    for (u32 i = 0; i < engine.CallCount(); i++) {
        if (engine.Line(i) == line) {
            return true;
        }
    }
    return false;
}

// One synchronous request from the API side; the reply's payload, or
// "<failed 0x..>" when the send failed.
std::string Request(u32 msgId, u64 p1, u64 p2)
{
    AudioMsg msg{};
    msg.taskId = AUD_TASK_API;
    msg.msgId = static_cast<u16>(msgId);
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    TagMsgBlock *reply = nullptr;
    u32 ret = AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDIOCTRL, &msg, &reply, 0);
    if (ret != 0 || reply == nullptr) {
        return "<failed " + std::to_string(ret) + ">";
    }
    std::string data(static_cast<const char *>(reply->data), reply->dataLen);
    (void)OsMsgSynRespFree(reply);
    return data;
}

std::string Word(u32 value) { return std::string(reinterpret_cast<const char *>(&value), sizeof(value)); }

TEST_F(AudControlTask, ClientSettingIsStoredAndForwardedWithItsEngineId)
{
    InChild([this](AudioEngineStandin &engine) {
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_INPUT_GAIN, 3, 5));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_INPUT_SWITCH, 1, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_LOCAL_MIC_MUTE, 2, 0));      // no switch value: not stored
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AIANDROID, MSG_COMPOUND_GAIN, 9, 0));  // stored, not forwarded
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_CFG, MSG_INPUT_GAIN, 4, 6));          // ignored
        (void)ConnectAndWait();
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1501 subCmd=0 arg1=3 arg2=5 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1502 subCmd=0 arg1=1 arg2=0 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1505 subCmd=0 arg1=2 arg2=0 extLen=0"));
        EXPECT_EQ(3u, engine.CountOf("NAEControl"));
        u32 value = 0;
        ASSERT_EQ(0u, ConfigGetInt("AUDIO.INPUT_GAIN.3", &value, 0));
        EXPECT_EQ(5u, value);
        EXPECT_TRUE(Stored("AUDIO.INPUT_GAIN.3", "5"));
        EXPECT_TRUE(Stored("AUDIO.INPUT_ENABLE.1", "0"));
        EXPECT_TRUE(Stored("AUDIO.MUTE", "0"));
        EXPECT_TRUE(Stored("AUDIO.COMPOUND_GAIN", "9"));
        EXPECT_TRUE(Stored("AUDIO.INPUT_GAIN.4", "1"));
    });
}

TEST_F(AudControlTask, SingleKeysReadAndWrite)
{
    InChild([](AudioEngineStandin &) {
        u32 msgId = 0;
        u32 type = 0;
        EXPECT_EQ(0, AudioGetCfgMsgid("AUDIO.OUTPUT_GAIN", &msgId, &type));
        EXPECT_EQ(9u, msgId);
        EXPECT_EQ(AUD_CFG_TYPE_MULTI, type);
        EXPECT_EQ(0, AudioGetCfgMsgid("AUDIO.JITVAL", &msgId, &type));  // an inactive row
        EXPECT_EQ(0u, msgId);
        EXPECT_EQ(1, AudioGetCfgMsgid("AUDIO.NOPE", &msgId, &type));
        EXPECT_EQ(-1, AudioGetCfgMsgid(nullptr, &msgId, &type));
        EXPECT_TRUE(AudioIsConfigMsg(MSG_INPUT_GAIN));
        EXPECT_FALSE(AudioIsConfigMsg(0));  // the inactive rows carry id 0
        EXPECT_FALSE(AudioIsConfigMsg(MSG_CREATE_SEND_CHANNEL));

        // ConfigGetInt on the stored value and on the default
        ASSERT_EQ(0u, AudioConfigSaveValue("AUDIO.COMPOUND_GAIN", -1, 0));
        u32 value = 99;
        EXPECT_EQ(0u, ConfigGetInt("AUDIO.COMPOUND_GAIN", &value, 0));
        EXPECT_EQ(0u, value);
        EXPECT_EQ(0u, ConfigGetInt("AUDIO.COMPOUND_GAIN", &value, 1));
        EXPECT_EQ(3u, value);
        EXPECT_NE(0u, ConfigGetInt("AUDIO.ABSENT", &value, 0));
        EXPECT_EQ(1u, ConfigGetInt(nullptr, &value, 0));

        // microphone mute: 82 is the main switch, lower types an input instance
        EXPECT_EQ(0u, NuviOmConfigSetAudioMicMute(82, 1));
        EXPECT_EQ(0u, ConfigGetInt("AUDIO.MUTE", &value, 0));
        EXPECT_EQ(1u, value);
        EXPECT_EQ(0u, NuviOmConfigSetAudioMicMute(2, 0));
        EXPECT_EQ(0u, ConfigGetInt("AUDIO.INPUT_ENABLE.2", &value, 0));
        EXPECT_EQ(0u, value);
        EXPECT_EQ(1u, NuviOmConfigSetAudioMicMute(83, 0));
        EXPECT_EQ(1u, NuviOmConfigSetAudioMicMute(1, 2));
    });
}

TEST_F(AudControlTask, ConfigTextWithoutLeadingDigitIsRefused)
{
    ExpectChildPasses([this] {
        nuvi::testing::StageConfigFiles(tmp, R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="AUDIO.TEXT_A" group="audio"><val>x7</val></cfg>
  <cfg name="AUDIO.TEXT_B" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.TEXT_C" group="audio"><val>-3</val></cfg>
  <cfg name="AUDIO.OUTPUT_GAIN" count="40" range="[0,100]" group="audio"><val>16</val></cfg>
</ConfigTable>
)xml");
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        ASSERT_EQ(0u, NuviOmConfigInit(0, AUD_SERVER_PROC_NAME, "Audio"));
        u32 value = 99;
        EXPECT_EQ(1u, ConfigGetInt("AUDIO.TEXT_A", &value, 0));
        EXPECT_EQ(99u, value);
        EXPECT_EQ(0u, ConfigGetInt("AUDIO.TEXT_B", &value, 0));
        EXPECT_EQ(0u, value);
        EXPECT_EQ(0u, ConfigGetInt("AUDIO.TEXT_C", &value, 0));
        EXPECT_EQ(static_cast<u32>(-3), value);
        // the main output gain is 0 to 15
        u8 gain = 0;
        EXPECT_EQ(1u, NuviOmConfigGetAudioOutputMainGain(&gain));
        ASSERT_EQ(0u, AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", 37, 15));
        EXPECT_EQ(0u, NuviOmConfigGetAudioOutputMainGain(&gain));
        EXPECT_EQ(15u, gain);
        EXPECT_EQ(1u, NuviOmConfigGetAudioOutputMainGain(nullptr));
    });
}

// A change record as the configuration client hands it over.
struct Change {
    std::vector<NuviOmConfigValWithIndex> values;
    NuviOmConfigCollection entry{};
    NuviOmConfigCollections all{};
    Change(const char *key, std::vector<std::pair<u32, const char *>> vals)
    {
        for (const auto &v : vals) {
            NuviOmConfigValWithIndex val{};
            (void)NuviOmConfigcopyStr2Val(&val.value, v.second);
            val.index = v.first;
            values.push_back(val);
        }
        (void)strcpy_s(entry.name, sizeof(entry.name), key);
        entry.length = static_cast<u8>(std::strlen(key));
        entry.valueCount = static_cast<u8>(values.size());
        entry.values = values.data();
        all.count = 1;
        all.entries = &entry;
    }
};

TEST_F(AudControlTask, ChangesGoToTheEngine)
{
    InChild([](AudioEngineStandin &engine) {
        Change gain("AUDIO.OUTPUT_GAIN", { { 37, "9" } });
        AudioOnConfigUpdate(0x10000, 0, 0, &gain.all);
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1503 subCmd=0 arg1=37 arg2=9 extLen=0"));
        EXPECT_EQ(9u, AudGetMainOutVolume(0));

        const u32 before = engine.CountOf("NAEControl");
        Change mute("AUDIO.MUTE", { { NUVI_OM_CONFIG_NO_INDEX, "2" } });  // not a switch value
        AudioOnConfigUpdate(0x10000, 0, 0, &mute.all);
        Change unknown("AUDIO.NOPE", { { NUVI_OM_CONFIG_NO_INDEX, "1" } });
        AudioOnConfigUpdate(0x10000, 0, 0, &unknown.all);
        AudioOnConfigUpdate(0x10001, 0, 0, &gain.all);  // not a change notification
        AudioOnConfigUpdate(0x10000, 0, 0, nullptr);
        EXPECT_EQ(before, engine.CountOf("NAEControl"));

        Change quiet("AUDIO.QUIET", { { NUVI_OM_CONFIG_NO_INDEX, "1" } });
        AudioOnConfigUpdate(0x10000, 0, 0, &quiet.all);
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1506 subCmd=0 arg1=1 arg2=0 extLen=0"));
    });
}

TEST_F(AudControlTask, ReplayStopsAtTheFirstKeyWhileTheEngineIsNotReady)
{
    InChild([](AudioEngineStandin &engine) {
        engine.SetNotReady(NAE_STANDIN_NEVER_READY);
        EXPECT_EQ(NAE_ERR_NOT_READY, AudioApplyLastConfig());
        ASSERT_EQ(1u, engine.CountOf("NAEControl"));
        EXPECT_EQ("NAEControl cmd=1501 subCmd=0 arg1=0 arg2=1 extLen=0", engine.Line(0));
        engine.SetNotReady(0);
        EXPECT_EQ(0u, AudioApplyLastConfig());
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1501 subCmd=0 arg1=7 arg2=1 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1505 subCmd=0 arg1=0 arg2=0 extLen=0"));
    });
}

TEST_F(AudControlTask, WaitingSendersAreAlwaysAnswered)
{
    InChild([](AudioEngineStandin &engine) {
        // an answered id: the engine's completion data
        engine.SetAnswer(2022, 7, 0, "caps", 4);
        EXPECT_EQ("caps", Request(MSG_GET_CODEC_CAPABILITY, 0, 0));
        // ... or its value when it has no data
        engine.SetAnswer(1526, 0x1234, 0, nullptr, 0);
        EXPECT_EQ(Word(0x1234), Request(MSG_GET_OUTPUT_DEV_STATUS, 1, 0));
        // an id the engine does not answer: a failure status at once, not the
        // sender's time-out; the request still reached the engine
        EXPECT_EQ(Word(AUD_ERR_UNKNOWN_CMD), Request(MSG_INPUT_GAIN, 2, 4));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1501 subCmd=0 arg1=2 arg2=4 extLen=0"));
        // an engine that refuses: its status
        engine.SetNotReady(NAE_STANDIN_NEVER_READY);
        EXPECT_EQ(Word(NAE_ERR_NOT_READY), Request(MSG_INPUT_GAIN, 2, 4));
    });
}

// The operations a host calls from its own thread reach the engine and the
// layers through the control task.
TEST_F(AudControlTask, HostSettingsAndTheVolumeEventGoThroughTheControlTask)
{
    InChild([](AudioEngineStandin &engine) {
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        ASSERT_EQ(0u, audtest::Subscribe(session, EVENT_OUT_GAIN_CHANGE, 1));
        EXPECT_EQ(0u, AudSetQuenrodVolume(12));
        EXPECT_EQ(0u, AudSetQuenrodMute(1));
        EXPECT_EQ(1u, AudReportBtActive(0, 2));  // no output-mode records here
        AudReportVolumeEvent();
        audtest::LayerGot event{};
        ASSERT_TRUE(audtest::LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_EVENT, 1, &event));
        EXPECT_EQ(static_cast<u32>(EVENT_OUT_GAIN_CHANGE), event.head.uwSubMsgID);
        EXPECT_EQ(std::string(4, '\0'), event.data);  // the main output's port id
        (void)ConnectAndWait();
        EXPECT_EQ(1u, audtest::LayerInbox::Get().Count(AUD_LYAER_E_MSG_EVENT));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1503 subCmd=0 arg1=37 arg2=12 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1506 subCmd=0 arg1=1 arg2=0 extLen=0"));
    });
}

// Scheduling policy of this process's thread named name; -1 when none is.
int PolicyOfThread(const std::string &name)
{
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        if (Trim(nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm")) != name) {
            continue;
        }
        sched_param param{};
        int policy = -1;
        (void)param;
        std::string stat = nuvi::testing::ReadFile("/proc/self/task/" + tid + "/stat");
        size_t pos = stat.rfind(')');
        std::istringstream rest(stat.substr(pos + 2));
        std::string field;
        // fields after the command: state is field 3, policy is field 41
        for (int i = 3; i <= 41 && rest >> field; i++) {
            if (i == 41) {
                policy = std::stoi(field);
            }
        }
        return policy;
    }
    return -1;
}

TEST_F(AudControlTask, EngineEventsAndTheMainOutputRecord)
{
    InChild([](AudioEngineStandin &engine) {
        ASSERT_EQ(0, NAESubscribe(AudioOnNAEEvent, nullptr));
        // before the engine reported the main output: forwarded, then the engine is asked for it
        // (the sender is answered at the forward, before the engine is asked:
        // a connect shows the control task done with the request)
        EXPECT_EQ(Word(0), Request(MSG_SYS_GET_DEVICE_CAPS, 5, 0));
        (void)ConnectAndWait();
        ASSERT_GE(engine.CallCount(), 2u);
        EXPECT_EQ("NAEControl cmd=1527 subCmd=0 arg1=5 arg2=0 extLen=0", engine.Line(engine.CallCount() - 2));
        EXPECT_EQ("NAEControl cmd=1557 subCmd=0 arg1=0 arg2=0 extLen=0", engine.Line(engine.CallCount() - 1));

        std::string caps(17052, '\0');
        caps.replace(8, 7, "Speaker");
        std::string other = caps;
        other[4] = 3;  // another port: not the main output
        ASSERT_EQ(0, engine.Raise(NAE_EVENT_DEVICE_CAPABILITY, 0, 0, other.data(), static_cast<i32>(other.size())));
        // (each raised with a byte of data: the stand-in's raise wants some)
        ASSERT_EQ(0, engine.Raise(16, 0, 0, "x", 1));  // beyond the event types
        ASSERT_EQ(0, engine.Raise(2, 0, (u64{1} << 32) | 1505u, "x", 1));  // microphone muted by the engine
        const char key[] = "AUDIO.COMPOUND_GAIN";
        ASSERT_EQ(0, engine.Raise(8, 0, 7, key, sizeof(key)));
        (void)ConnectAndWait();
        const u32 calls = engine.CountOf("NAEControl");
        EXPECT_EQ(Word(0), Request(MSG_SYS_GET_DEVICE_CAPS, 5, 0));  // still forwarded
        (void)ConnectAndWait();
        EXPECT_EQ(calls + 2, engine.CountOf("NAEControl"));

        ASSERT_EQ(0, engine.Raise(NAE_EVENT_DEVICE_CAPABILITY, 0, 0, caps.data(), static_cast<i32>(caps.size())));
        (void)ConnectAndWait();
        EXPECT_EQ(caps, Request(MSG_SYS_GET_DEVICE_CAPS, 5, 0));
        EXPECT_EQ(calls + 2, engine.CountOf("NAEControl"));
        EXPECT_EQ(Word(0), Request(MSG_SYS_GET_DEVICE_CAPS, 1, 0));  // other queries go to the engine
        EXPECT_EQ(calls + 3, engine.CountOf("NAEControl"));

        u32 value = 0;
        ASSERT_EQ(0u, ConfigGetInt("AUDIO.MUTE", &value, 0));
        EXPECT_EQ(1u, value);
        ASSERT_EQ(0u, ConfigGetInt("AUDIO.COMPOUND_GAIN", &value, 0));
        EXPECT_EQ(7u, value);
    });
}

// An internal message names addresses of the server's own process (an
// engine event's copy is freed after its handling): one from another
// process, even of the same user, is dropped unread.
TEST_F(AudControlTask, InternalMessagesFromAnotherProcessAreDropped)
{
    InChild([](AudioEngineStandin &) {
        static char notOnTheHeap[16] = "not freed";
        struct {
            u32 type;
            u32 subType;
            u64 value;
            void *data;
            i32 dataLen;
        } event = {2, 0, (u64{1} << 32) | 1505u, notOnTheHeap, sizeof(notOnTheHeap)};
        AudioMsg msg{};
        msg.taskId = AUD_TASK_AUDIOCTRL;
        msg.msgId = MSG_NAE_EVENT;
        msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(&event));
        msg.sdwParam2 = sizeof(event);
        TagMsgBlock block{};
        ASSERT_EQ(0u, AudioSerMsgToOsMsg(&msg, &block, 1));
        block.uid = static_cast<u32>(OsGetUId());
        block.pid = static_cast<u32>(OsGetPId()) + 1;
        EXPECT_EQ(0u, AudioCtrlMsgHandler(&block));
        EXPECT_STREQ("not freed", notOnTheHeap);
    });
}

TEST_F(AudControlTask, RequestsTheServerKeepsOrDropsItself)
{
    InChild([](AudioEngineStandin &engine) {
        EXPECT_EQ(Word(0), Request(MSG_DEL_SEND_CODEC, 0xBB000001, 0));
        EXPECT_EQ(Word(0), Request(MSG_DEL_RCV_CODEC, 0xAA000001, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_BT_ENABLE, 1, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_GET_OUTPUT_MODE_NUM, 0, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_GET_OUTPUT_MODE_LIST, 0, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_OUTPUT_MODE, 6, 0));  // out of range
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_OUTPUT_MODE, 5, 1));  // wireless: kept here only
        (void)ConnectAndWait();
        EXPECT_EQ(0u, engine.CountOf("NAEControl"));

        // another output mode goes to the engine, which then gets the main volume again
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_OUT_DEVICE_GAIN, 0, 11));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_OUTPUT_MODE, 2, 0));
        (void)ConnectAndWait();
        ASSERT_EQ(3u, engine.CountOf("NAEControl"));
        EXPECT_EQ("NAEControl cmd=1548 subCmd=0 arg1=0 arg2=11 extLen=0", engine.Line(0));
        EXPECT_EQ("NAEControl cmd=1553 subCmd=0 arg1=2 arg2=0 extLen=0", engine.Line(1));
        EXPECT_EQ("NAEControl cmd=1503 subCmd=0 arg1=37 arg2=11 extLen=0", engine.Line(2));

        // the projection code: from the data's second byte, at most 9 characters
        const char info[] = "\x01" "12345678901";
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_ULTRA_PROJECTION_INFO, 0, 0, info, sizeof(info)));
        (void)ConnectAndWait();
        EXPECT_STREQ("123456789", AudioGetProjectionCode());
        EXPECT_EQ("NAEControl cmd=2536 subCmd=0 arg1=0 arg2=0 extLen=13", engine.Line(3));
        const char shortInfo[] = "\x01" "42";
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_ULTRA_PROJECTION_INFO, 0, 0, shortInfo, sizeof(shortInfo)));
        (void)ConnectAndWait();
        EXPECT_STREQ("42", AudioGetProjectionCode());
    });
}

TEST_F(AudControlTask, ChannelReportsAndEngineSettings)
{
    InChild([](AudioEngineStandin &engine) {
        ASSERT_EQ(0, NAESubscribe(AudioOnNAEEvent, nullptr));
        auto report = [](size_t len, u32 port, u32 protocol) {
            std::string r(len, '\0');
            std::memcpy(&r[4], &port, 4);
            std::memcpy(&r[12], &protocol, 4);
            return r;
        };
        const std::string enc = report(48, 0xBB000003, 15);
        const std::string dec = report(56, 0xAA000007, 13);
        const std::string cases[][2] = {
            { "5", report(47, 0xBB000004, 1) },  // short
            { "5", report(48, 0xBB000000, 1) },  // slot 0
            { "6", report(56, 0xAA00001E, 1) },  // slot 30
            { "5", enc },
            { "6", dec },
        };
        for (const auto &c : cases) {
            ASSERT_EQ(0, engine.Raise(static_cast<u32>(std::stoul(c[0])), 0, 0, c[1].data(),
                                      static_cast<i32>(c[1].size())));
        }
        // the engine changed a setting: stored as a setting message of task 16
        ASSERT_EQ(0, engine.Raise(1, 2, (u64{42} << 32) | 1507u, "x", 1));
        (void)ConnectAndWait();
        (void)ConnectAndWait();  // the setting message is posted while the first is handled
        AudEncReportInfo e = AudioGetEncReportInfo(3);
        EXPECT_EQ(enc, std::string(reinterpret_cast<const char *>(&e), sizeof(e)));
        AudDecReportInfo d = AudioGetDecReportInfo(7);
        EXPECT_EQ(dec, std::string(reinterpret_cast<const char *>(&d), sizeof(d)));
        for (u32 slot : { 0u, 4u, 29u, 30u, 1000u }) {
            AudEncReportInfo none = AudioGetEncReportInfo(slot);
            EXPECT_EQ(std::string(48, '\0'), std::string(reinterpret_cast<const char *>(&none), 48)) << slot;
        }
        AudioSetCodecReportInfo(0xAA000009, 0, 9, 21);
        AudioSetCodecReportInfo(0xAA000000, 0, 0, 21);  // refused
        d = AudioGetDecReportInfo(9);
        EXPECT_EQ(report(56, 0xAA000009, 21), std::string(reinterpret_cast<const char *>(&d), 56));
        const AudDecReportInfo zero = AudioGetDecReportInfo(0);
        EXPECT_EQ(std::string(56, '\0'), std::string(reinterpret_cast<const char *>(&zero), 56));
        u32 value = 0;
        ASSERT_EQ(0u, ConfigGetInt("AUDIO.COMPOUND_GAIN", &value, 0));
        EXPECT_EQ(42u, value);
        EXPECT_EQ(0u, engine.CountOf("NAEControl"));
    });
}

// "AUDIOCTRL" asks for real-time priority 50: it gets it where the process
// may have it; without that right it runs at normal priority, the refusal
// logged once, and the server starts either way.
TEST_F(AudControlTask, ServerStartsWithOrWithoutRealTimeRightsAndSetsTheEngineUp)
{
    for (bool dropRight : { true, false }) {
        SCOPED_TRACE(dropRight ? "without the right" : "as the process is");
        ServerStarts(dropRight);
    }
}

void AudControlTask::ServerStarts(bool dropRight)
{
    ExpectChildPasses([this, dropRight] {
        if (dropRight) {
            ASSERT_TRUE(nuvi::testing::DropRealTimeRight());
        }
        const bool realTime = nuvi::testing::HasRealTimeRight(AUD_CTRL_PRIORITY);
        (void)std::remove(tmp.file("os_log").c_str());  // the previous case's
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        AudioEngineStandin engine(nuvi::testing::AudioEngineStandinPath());
        StartServices(engine);
        u32 count = 0;
        const OsTaskInfo *table = AudioServerTaskTable(&count);
        ASSERT_EQ(2u, count);
        EXPECT_STREQ("AUDIOCTRL", table[0].name);
        EXPECT_EQ(50u, table[0].priority);
        EXPECT_EQ(2048u, table[0].depth);
        EXPECT_STREQ("AUDIORECOVERY", table[1].name);
        EXPECT_EQ(0u, table[1].priority);
        EXPECT_EQ(512u, table[1].depth);

        nuvi::testing::TaskLoop layer("AUDLAYER", &audtest::LayerInbox::Handler);
        // "AUDIOCTRL" takes messages once registered (a no-effect internal message)
        ASSERT_NO_FATAL_FAILURE(RunServer());
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        EXPECT_EQ(1u, session);
        // initialised once the engine setup has run, on its own thread
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return AudGetServerInitStatus() == 1u; }));
        EXPECT_EQ(realTime ? SCHED_FIFO : SCHED_OTHER, PolicyOfThread("AUDIOCTRL"));
        // the task takes messages before its thread has renamed itself
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return PolicyOfThread("AUDIORECOVERY") != -1; }));
        EXPECT_EQ(SCHED_OTHER, PolicyOfThread("AUDIORECOVERY"));
        const std::string refusal = "task AUDIOCTRL: no right to real-time priority 50, runs at normal priority";
        if (!realTime) {
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [&] { return nuvi::testing::ReadFile(tmp.file("os_log")).find(refusal) != std::string::npos; }));
        }
        EXPECT_EQ(realTime ? 0u : 1u, nuvi::testing::Count(nuvi::testing::ReadFile(tmp.file("os_log")), refusal));
        // every message the control task took is in its recorder
        std::string recorded(64 * 1024, '\0');
        recorded.resize(AudioGetRecvMsgInfo(0, &recorded[0], static_cast<u32>(recorded.size())));
        EXPECT_NE(std::string::npos, recorded.find("MSG_LAYER_CONNECT")) << recorded;

        // the engine was waited for, fed the stored settings and its codecs
        // reset, on the setup's own thread
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] { return HasLine(engine, "NAEControl cmd=2014 subCmd=0 arg1=0 arg2=0 extLen=0"); }));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1003 subCmd=0 arg1=0 arg2=0 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1501 subCmd=0 arg1=3 arg2=1 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1505 subCmd=0 arg1=0 arg2=0 extLen=0"));

        // an engine client event reaches the layer that subscribed to it
        ASSERT_EQ(0u, audtest::Subscribe(session, EVENT_OUTPUT_STATUS, 1));
        (void)ConnectAndWait();
        ASSERT_EQ(0, engine.Raise(NAE_EVENT_CLIENT, EVENT_OUTPUT_STATUS, 0, "out", 4));
        audtest::LayerGot event{};
        ASSERT_TRUE(audtest::LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_EVENT, 1, &event));
        EXPECT_EQ(static_cast<u32>(EVENT_OUTPUT_STATUS), event.head.uwSubMsgID);
        EXPECT_EQ(std::string("out", 4), event.data);
        // heartbeats follow from the server's own timer
        audtest::LayerGot beat{};
        ASSERT_TRUE(audtest::LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_HEARTBEAT, 1, &beat));
        EXPECT_EQ(session, beat.head.sdwParam1);
    });
}

// A layer that subscribes to the server's start while the engine is not yet
// ready hears of it once, after the engine's setup has run (subscribed to
// its events), never before: a layer told earlier would ask the engine for
// its devices in vain. A layer subscribing later is answered at once.
TEST_F(AudControlTask, TheServerStartReachesItsLayersOnlyOnceTheEngineIsSetUp)
{
    ExpectChildPasses([this] {
        AudioEngineStandin engine(nuvi::testing::AudioEngineStandinPath());
        ASSERT_NO_FATAL_FAILURE(HoldEngine(engine, 50));
        nuvi::testing::TaskLoop layer("AUDLAYER", &audtest::LayerInbox::Handler);
        ASSERT_NO_FATAL_FAILURE(RunServer());
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        ASSERT_EQ(0u, audtest::Subscribe(session, EVENT_AUD_SER_START, 1));
        // the subscription is handled before the next connect's answer
        (void)ConnectAndWait();
        audtest::LayerInbox &inbox = audtest::LayerInbox::Get();
        EXPECT_EQ(0u, inbox.Count(AUD_LYAER_E_MSG_EVENT));
        EXPECT_EQ(0u, AudGetServerInitStatus());
        EXPECT_EQ(0u, engine.CountOf("NAESubscribe"));

        engine.SetNotReady(0);
        audtest::LayerGot started{};
        ASSERT_TRUE(inbox.WaitFor(AUD_LYAER_E_MSG_EVENT, &started));
        EXPECT_EQ(static_cast<u32>(EVENT_AUD_SER_START), started.head.uwSubMsgID);
        EXPECT_EQ(std::string("AUDIO START OK.", 16), started.data);
        EXPECT_EQ(1u, engine.CountOf("NAESubscribe"));
        EXPECT_EQ(1u, AudGetServerInitStatus());

        // subscribed again now: answered at once, and only that once
        const size_t before = inbox.Size();
        ASSERT_EQ(0u, audtest::Subscribe(session, EVENT_AUD_SER_START, 1));
        ASSERT_TRUE(inbox.WaitFor(AUD_LYAER_E_MSG_EVENT, &started, before));
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] { return HasLine(engine, "NAEControl cmd=2014 subCmd=0 arg1=0 arg2=0 extLen=0"); }));
        (void)ConnectAndWait();
        EXPECT_EQ(2u, inbox.Count(AUD_LYAER_E_MSG_EVENT));
    });
}

// The bound within which a client request must be answered: well under the
// 2 s the held engine takes per request, so an answer that waited for the
// engine misses it, and wide enough for a loaded or sanitised build.
constexpr std::chrono::milliseconds kAnswerBound{1000};

// Runs one request on a thread of its own; false when it is not over
// within the bound (the request is then left to finish on its own).
bool AnsweredInTime(const std::function<bool()> &request, std::vector<std::future<bool>> *late)
{
    std::future<bool> pending = std::async(std::launch::async, request);
    if (pending.wait_for(kAnswerBound) != std::future_status::ready) {
        late->push_back(std::move(pending));
        return false;
    }
    return pending.get();
}

// An engine that stays not ready and holds each control request a while
// before it says so, as the engine does (about 1.1 s; 2 s here, so that the
// first setup attempt's 20 readiness requests outlast the 30 s): the control
// task answers every client at once all the while, keeps the layer's
// heartbeats coming, and the engine is set up as soon as it is ready.
TEST_F(AudControlTask, AnEngineHeldNotReadyKeepsNoClientWaitingAndIsSetUpOnceReady)
{
    ExpectChildPasses([this] {
        AudioEngineStandin engine(nuvi::testing::AudioEngineStandinPath());
        ASSERT_NO_FATAL_FAILURE(HoldEngine(engine, 2000));
        nuvi::testing::TaskLoop layer("AUDLAYER", &audtest::LayerInbox::Handler);
        ASSERT_NO_FATAL_FAILURE(RunServer());
        // the task's start-up is over once it answers
        ASSERT_EQ(1u, static_cast<u32>(ConnectAndWait().head.sdwParam1));

        struct Case {
            const char *what;
            std::function<bool()> request;
        };
        const std::string defaultDecParam = [] {
            u32 words[11] = {0, 0, 129, 7};
            return std::string(reinterpret_cast<const char *>(words), sizeof(words));
        }();
        const Case cases[] = {
            {"a query the engine answers", [] { return Request(MSG_SYS_GET_DEVICE_CAPS, 0, 0).size() == 4; }},
            {"a query the server answers",
             [&] { return Request(MSG_GET_DEC_PARAM, 0x12345678, 0) == defaultDecParam; }},
            {"a setting, then a query behind it",
             [] {
                 return SendToCtrl(AUD_TASK_API, MSG_INPUT_GAIN, 3, 7) == 0 &&
                        Request(MSG_GET_ENC_CODEC, 0x12345678, 0) == std::string(20, '\0');
             }},
            {"a layer connect", [] { return ConnectAndWait().head.msgId == AUD_LYAER_E_MSG_CONNECT_ACK; }},
        };
        // rounds paced by the server's own heartbeats to the layer, for 30 s
        std::vector<std::future<bool>> late;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        size_t rounds = 0;
        while (std::chrono::steady_clock::now() < end) {
            for (const Case &c : cases) {
                ASSERT_TRUE(AnsweredInTime(c.request, &late)) << c.what << ", round " << rounds;
            }
            audtest::LayerGot beat{};
            ASSERT_TRUE(audtest::LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_HEARTBEAT, ++rounds, &beat));
        }
        EXPECT_EQ(0u, engine.CountOf("NAESubscribe"));  // still waiting for readiness

        // ready: the setup goes on at once, and requests reach the engine
        engine.SetNotReady(0);
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] { return HasLine(engine, "NAEControl cmd=2014 subCmd=0 arg1=0 arg2=0 extLen=0"); }));
        EXPECT_EQ(1u, engine.CountOf("NAESubscribe"));
        EXPECT_EQ(1u, engine.CountOf("NAESetLogger"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1501 subCmd=0 arg1=3 arg2=7 extLen=0"));
        const u32 before = engine.CountOf("NAEControl");
        for (const Case &c : cases) {
            EXPECT_TRUE(AnsweredInTime(c.request, &late)) << c.what << ", once ready";
        }
        EXPECT_LT(before, engine.CountOf("NAEControl"));
    });
}

}  // namespace

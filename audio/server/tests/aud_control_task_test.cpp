// The control task against the configuration server and the engine stand-in:
// settings of client messages are stored (read back with the sqlite3 tool)
// and forwarded with their engine ids; synchronous senders always get an
// answer at once.
#include <gtest/gtest.h>

#include <sched.h>

#include <sstream>
#include <string>
#include <thread>

#include "aud_config.h"
#include "aud_server_fixture.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_om_config.h"
#include "nuvi_testing_services.h"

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
            AudioEngineStandin engine(nuvi::testing::BuildLibDir() + "/" AUD_ENGINE_LIBRARY);
            StartServices(engine);
            ASSERT_EQ(0u, NuviOmConfigInit(0, AUD_SERVER_PROC_NAME, "Audio"));
            audtest::ServerTasks tasks;
            body(engine);
        });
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

TEST_F(AudControlTask, ServerStartsWithoutRealTimeRightsAndSetsTheEngineUp)
{
    ExpectChildPasses([this] {
        AudioEngineStandin engine(nuvi::testing::BuildLibDir() + "/" AUD_ENGINE_LIBRARY);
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
        std::thread([] { (void)NuviAudioTaskMain(nullptr); }).detach();  // runs to the child's end
        // "AUDIOCTRL" takes messages once registered (a no-effect internal message)
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return SendToCtrl(AUD_TASK_AUDIORECOVERY, MSG_SLAVE_SSH_RECOVERY, 0, 0) == 0; }));
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        EXPECT_EQ(1u, session);
        EXPECT_EQ(1u, AudGetServerInitStatus());
        EXPECT_EQ(SCHED_OTHER, PolicyOfThread("AUDIOCTRL"));

        // the engine was waited for, fed the stored settings and its codecs reset
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1003 subCmd=0 arg1=0 arg2=0 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1501 subCmd=0 arg1=3 arg2=1 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=1505 subCmd=0 arg1=0 arg2=0 extLen=0"));
        EXPECT_TRUE(HasLine(engine, "NAEControl cmd=2014 subCmd=0 arg1=0 arg2=0 extLen=0"));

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

}  // namespace

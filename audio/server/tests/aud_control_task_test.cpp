// The control task against the configuration server and the engine stand-in:
// settings of client messages are stored (read back with the sqlite3 tool)
// and forwarded with their engine ids; synchronous senders always get an
// answer at once.
#include <gtest/gtest.h>

#include <string>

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
            nuvi::testing::StageConfigFiles(tmp, kDefaults);
            std::string error;
            ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, nullptr, &error)) << error;
            ASSERT_TRUE(nuvi::testing::StartLogServer());
            ASSERT_TRUE(nuvi::testing::StartConfigServer());
            ASSERT_EQ(0u, NuviOmConfigInit(0, AUD_SERVER_PROC_NAME, "Audio"));
            AudioEngineStandin engine(nuvi::testing::BuildLibDir() + "/" AUD_ENGINE_LIBRARY);
            ASSERT_TRUE(engine.ok()) << engine.error();
            engine.Reset();
            audtest::ServerTasks tasks;
            body(engine);
        });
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

}  // namespace

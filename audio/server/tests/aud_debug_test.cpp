// Audio server debug commands: tables handed to the ssh client, forwarding to
// the engine stand-in beside the library, and the server's own commands.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_debug.h"
#include "aud_engine_bridge.h"
#include "aud_test_ssh.h"
#include "aud_trace.h"
#include "audio_msg.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "os_msg.h"

namespace {

using nuvi::testing::AudioEngineStandin;
using nuvi::testing::BuildLibDir;

std::string StandinPath() { return BuildLibDir() + "/" AUD_ENGINE_LIBRARY; }

struct CtrlInbox {
    std::mutex mutex;
    std::vector<AudioMsg> got;
    static CtrlInbox &Get()
    {
        static CtrlInbox inbox;
        return inbox;
    }
    static u32 Handler(TagMsgBlock *block)
    {
        AudioMsg head{};
        (void)AudSerParseOsMsgBlock(block, &head);
        std::lock_guard<std::mutex> lock(Get().mutex);
        Get().got.push_back(head);
        return 0;
    }
    std::vector<AudioMsg> Got()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }
};

// Argument vectors from words.
struct Args {
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    explicit Args(std::vector<std::string> w) : words(std::move(w))
    {
        for (std::string &s : words) {
            ptrs.push_back(&s[0]);
        }
    }
    u32 argc() const { return static_cast<u32>(ptrs.size()); }
    char **argv() { return ptrs.empty() ? nullptr : ptrs.data(); }
};

std::string SentText()
{
    std::string all;
    for (const aud_test::SshSent &s : aud_test::SshTexts()) {
        all += s.text;
    }
    return all;
}

class AudDebug : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0u, OsMsgInit(AUD_SERVER_PROC_NAME));
    }
    void SetUp() override
    {
        ASSERT_TRUE(engine_.ok()) << engine_.error();
        engine_.Reset();
        ASSERT_EQ(0, AudioSetupEngine());
        engine_.Reset();
        aud_test::SshClear();
        for (u32 k = 0; k < AUDIO_TRACE_KINDS; k++) {
            AudioSetTraceOn(k, k == AUDIO_TRACE_HIDL ? 1 : 0);
        }
    }
    std::vector<std::string> EngineLines()
    {
        std::vector<std::string> lines;
        for (u32 i = 0; i < engine_.CallCount(); i++) {
            lines.push_back(engine_.Line(i));
        }
        return lines;
    }

    AudioEngineStandin engine_{StandinPath()};
};

TEST_F(AudDebug, TablesAreRegisteredWithTheirRecords)
{
    EXPECT_EQ(0u, AudioOmSshInit());
    EXPECT_EQ("AUDIOCTRL", aud_test::SshInitName());
    EXPECT_EQ(0u, AudioRegisterCommands());
    struct Want {
        const char *module;
        const char *help;
        u32 count;
    } const want[] = {
        {"AudSer", "AudSer help", 7}, {"AudHAI", "input help", 5}, {"AudHAO", "output help", 4},
        {"Audm", "master help", 13},  {"Audio", "audio help", 76}, {"AudMic", "mic help", 8},
    };
    std::vector<aud_test::SshRegistration> regs = aud_test::SshRegistrations();
    ASSERT_EQ(sizeof(want) / sizeof(want[0]), regs.size());
    for (size_t i = 0; i < regs.size(); i++) {
        SCOPED_TRACE(want[i].module);
        EXPECT_EQ(want[i].module, regs[i].module);
        EXPECT_EQ("nuvi_audio", regs[i].service);
        EXPECT_EQ(want[i].help, regs[i].help);
        EXPECT_EQ(want[i].count, regs[i].count);
        EXPECT_EQ(1u, regs[i].flag);
        const AudDbgCmd *table = static_cast<const AudDbgCmd *>(regs[i].table);
        ASSERT_NE(nullptr, table);
        for (u32 c = 0; c < regs[i].count; c++) {
            EXPECT_EQ(3u, table[c].flag);
            EXPECT_NE(nullptr, table[c].handler);
            EXPECT_NE('\0', table[c].name[0]);
            ASSERT_NE(nullptr, table[c].usage);
            EXPECT_EQ(0, strncmp(table[c].usage, "example:", 8)) << table[c].name;
        }
    }
    const AudDbgCmd *audio = static_cast<const AudDbgCmd *>(regs[4].table);
    EXPECT_STREQ("GetCtrlTaskInfo", audio[0].name);
    EXPECT_STREQ("SetTrace", audio[49].name);
    EXPECT_STREQ("open or close trace", audio[49].help);
    EXPECT_STREQ("SetHdmiForceOut", audio[75].name);
    EXPECT_STREQ("Audm", GetTypeOfSsh(0));
    EXPECT_STREQ("AudHAO", GetTypeOfSsh(4));
    EXPECT_EQ(nullptr, GetTypeOfSsh(5));
    EXPECT_STREQ("SetTrace", GetNameOfFunc(0, AudmDbgSetTrace));
    EXPECT_EQ(nullptr, GetNameOfFunc(1, AudmDbgSetTrace));
    EXPECT_EQ(0u, AudioOmSshUnInit());
}

TEST_F(AudDebug, EngineCommandsAreForwardedByModuleAndName)
{
    u32 count = 0;
    const AudDbgCmd *hai = AudioDebugInputGetCommands(&count);
    const AudDbgCmd *audio = AudioDebugSlaveGetCommands(nullptr);
    const AudDbgCmd *mic = AudioDebugMicGetCommands(nullptr);
    const AudDbgCmd *audm = AudioDebugMasterGetCommands(nullptr);
    struct Case {
        AudDbgHandler handler;
        std::vector<std::string> args;
        const char *line;
    } const cases[] = {
        {hai[0].handler, {}, "NAEDebug module=1 cmd=GetVersion argc=0"},
        {audio[2].handler, {"a", "b"}, "NAEDebug module=6 cmd=GetQueInfo argc=2 a b"},
        {mic[1].handler, {"2"}, "NAEDebug module=7 cmd=GetAckCtrl argc=1 2"},
        {audm[8].handler, {}, "NAEDebug module=5 cmd=GetSwhInfo argc=0"},
        {AudioDebugOutputGetCommands(nullptr)[3].handler, {}, "NAEDebug module=2 cmd=GetPcmCallTime argc=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        engine_.Reset();
        aud_test::SshClear();
        Args a(c.args);
        EXPECT_EQ(0u, c.handler(a.argc(), a.argv(), 7, 9));
        EXPECT_EQ(std::vector<std::string>{c.line}, EngineLines());
        std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(7u, sent[0].session);
        EXPECT_EQ(9u, sent[0].channel);
        EXPECT_EQ("ok", sent[0].text);
    }
    engine_.SetResult("NAEDebug", -1);
    EXPECT_EQ(static_cast<u32>(-1), hai[0].handler(0, nullptr, 1, 1));
}

TEST_F(AudDebug, ForwardersInNoTableReturnFailureWithoutTheEngine)
{
    EXPECT_EQ(static_cast<u32>(-1), AudhaiDbgShowSlotData(0, nullptr, 1, 1));
    EXPECT_TRUE(EngineLines().empty());
    EXPECT_TRUE(aud_test::SshTexts().empty());
}

TEST_F(AudDebug, LongRepliesGoOutInPiecesOf3000)
{
    std::string text;
    for (int i = 0; i < 7000; i++) {
        text += static_cast<char>('a' + i % 26);
    }
    engine_.SetDebugOutput(text.c_str());
    const AudDbgCmd *hai = AudioDebugInputGetCommands(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, hai[0].handler(0, nullptr, 3, 4));
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(3000u, sent[0].text.size());
    EXPECT_EQ(3000u, sent[1].text.size());
    EXPECT_EQ(1000u, sent[2].text.size());
    EXPECT_EQ(text, sent[0].text + sent[1].text + sent[2].text);
    EXPECT_NE(std::string::npos, out.find(text));

    aud_test::SshClear();
    AudioSendTextToSSH(1, 1, nullptr, 5);
    AudioSendTextToSSH(1, 1, "x", 0);
    OnNAEDebugRespond(nullptr, 0, nullptr);
    EXPECT_TRUE(aud_test::SshTexts().empty());
}

TEST_F(AudDebug, SetTraceSwitchesTheServerTraceThenForwards)
{
    Args on3({"3", "on"});
    EXPECT_EQ(0u, AudmDbgSetTrace(on3.argc(), on3.argv(), 1, 1));
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(1, AudioGetTraceOn(k)) << k;
    }
    Args off3({"3", "off"});
    EXPECT_EQ(0u, AudmDbgSetTrace(off3.argc(), off3.argv(), 1, 1));
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(1, AudioGetTraceOn(k)) << k;
    }
    // The audio-proxy trace of the engine is switched with it.
    EXPECT_EQ((std::vector<std::string>{"NAEControl cmd=3502 subCmd=0 arg1=3 arg2=1 extLen=0",
                                        "NAEDebug module=5 cmd=SetTrace argc=2 3 on",
                                        "NAEControl cmd=3502 subCmd=0 arg1=3 arg2=0 extLen=0",
                                        "NAEDebug module=5 cmd=SetTrace argc=2 3 off"}),
              EngineLines());

    // Audio SetTrace: type, mode, on|off; mode 3 is levels 0..2.
    Args audioOff({"0", "3", "off"});
    EXPECT_EQ(0u, AudDbgSetTrace(audioOff.argc(), audioOff.argv(), 1, 1));
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(0, AudioGetTraceOn(k)) << k;
    }
    Args audioOn({"1", "1", "on"});
    EXPECT_EQ(0u, AudDbgSetTrace(audioOn.argc(), audioOn.argv(), 1, 1));
    EXPECT_EQ(1, AudioGetTraceOn(1));
    EXPECT_EQ(0, AudioGetTraceOn(0));

    engine_.Reset();
    aud_test::SshClear();
    const std::vector<std::vector<std::string>> badAudm = {{}, {"4", "on"}, {"1", "yes"}, {"x", "on"}, {"1"}};
    for (const std::vector<std::string> &words : badAudm) {
        Args a(words);
        EXPECT_EQ(1u, AudmDbgSetTrace(a.argc(), a.argv(), 1, 1));
    }
    Args badAudio({"3", "on"});
    EXPECT_EQ(1u, AudDbgSetTrace(badAudio.argc(), badAudio.argv(), 1, 1));
    EXPECT_TRUE(EngineLines().empty());
    EXPECT_EQ(6u, aud_test::SshTexts().size());
    EXPECT_EQ("Invalid param", aud_test::SshTexts()[0].text);
}

TEST_F(AudDebug, TraceMsgRecListsSwitchesAndClearsTheServerRecord)
{
    ASSERT_EQ(0u, AudioRecvMsgRecordInit());
    AudioRecvMsgRecordReset();
    for (u16 id = 1; id <= 3; id++) {
        AudioMsg m{};
        m.taskId = AUD_TASK_API;
        m.msgId = static_cast<u16>(6 + id);
        ASSERT_EQ(0, AudioRecvMsgRecordAdd(AUD_TASK_AUDIOCTRL, &m));
    }
    struct Case {
        std::vector<std::string> args;
        u32 ret;
        const char *reply; // null: no reply at all
    } const refused[] = {
        {{"2", "1"}, static_cast<u32>(-1), nullptr}, {{"0", "2001"}, static_cast<u32>(-1), nullptr},
        {{"0", "0"}, static_cast<u32>(-1), nullptr}, {{"1"}, static_cast<u32>(-1), nullptr},
        {{"1", "2"}, static_cast<u32>(-1), nullptr}, {{"3"}, static_cast<u32>(-1), nullptr},
        {{}, static_cast<u32>(-1), nullptr},
    };
    for (const Case &c : refused) {
        aud_test::SshClear();
        Args a(c.args);
        EXPECT_EQ(c.ret, AudSerDbgTraceMsgRec(a.argc(), a.argv(), 1, 1));
        EXPECT_TRUE(aud_test::SshTexts().empty());
    }

    aud_test::SshClear();
    Args all({"0"});
    EXPECT_EQ(0u, AudSerDbgTraceMsgRec(all.argc(), all.argv(), 1, 1));
    std::string text = SentText();
    EXPECT_NE(std::string::npos, text.find("MSG_INPUT_GAIN")) << text;
    EXPECT_NE(std::string::npos, text.find("MSG_INPUT_SWITCH")) << text;
    EXPECT_NE(std::string::npos, text.find("MSG_OUTPUT_GAIN")) << text;
    EXPECT_NE(std::string::npos, text.find("TraceMsgRec success\n"));

    aud_test::SshClear();
    Args one({"0", "1"});
    EXPECT_EQ(0u, AudSerDbgTraceMsgRec(one.argc(), one.argv(), 1, 1));
    text = SentText();
    EXPECT_NE(std::string::npos, text.find("MSG_OUTPUT_GAIN"));
    EXPECT_EQ(std::string::npos, text.find("MSG_INPUT_GAIN"));

    aud_test::SshClear();
    Args reset({"2"});
    EXPECT_EQ(0u, AudSerDbgTraceMsgRec(reset.argc(), reset.argv(), 1, 1));
    EXPECT_EQ("msg record reset\nTraceMsgRec success\n", SentText());
    Args off({"1", "0"});
    aud_test::SshClear();
    EXPECT_EQ(0u, AudSerDbgTraceMsgRec(off.argc(), off.argv(), 1, 1));
    EXPECT_EQ("msg record switch\nTraceMsgRec success\n", SentText());
    AudioMsg m{};
    m.msgId = 9;
    AudioRecvMsgRecordAdd(AUD_TASK_AUDIOCTRL, &m);
    aud_test::SshClear();
    EXPECT_EQ(0u, AudSerDbgTraceMsgRec(all.argc(), all.argv(), 1, 1));
    EXPECT_EQ("TraceMsgRec success\n", SentText());
    AudioRecvMsgRecordSwitch(1);
    AudioRecvMsgRecordDestroy();
}

TEST_F(AudDebug, SetEncStreamGainSendsTheSendChannelHandle)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", CtrlInbox::Handler);
    Args a({"3", "50"});
    EXPECT_EQ(0u, AudSerDbgSetEncStreamGain(a.argc(), a.argv(), 1, 1));
    ASSERT_TRUE(nuvi::testing::WaitFor([] { return !CtrlInbox::Get().Got().empty(); }));
    AudioMsg m = CtrlInbox::Get().Got()[0];
    EXPECT_EQ(MSG_SET_ENC_SEND_GAIN, m.msgId);
    EXPECT_EQ(static_cast<u32>(AUD_TASK_API), m.taskId);
    EXPECT_EQ(0xBB000003u, m.sdwParam1);
    EXPECT_EQ(50u, m.sdwParam2);
    EXPECT_EQ("Succeed To Set Enc Gain Val<50>.", SentText());

    const std::vector<std::vector<std::string>> bad = {{"30", "1"}, {"1", "101"}, {"1"}, {"-1", "2"}, {"1", "2x"}};
    for (const std::vector<std::string> &words : bad) {
        aud_test::SshClear();
        Args b(words);
        EXPECT_EQ(static_cast<u32>(-1), AudSerDbgSetEncStreamGain(b.argc(), b.argv(), 1, 1));
        EXPECT_EQ("invalid param", SentText());
    }
    Args mode({"2", "5"});
    aud_test::SshClear();
    EXPECT_EQ(0u, AudSerDbgSetoutPutMode(mode.argc(), mode.argv(), 1, 1));
    ASSERT_TRUE(nuvi::testing::WaitFor([] { return CtrlInbox::Get().Got().size() == 2; }));
    m = CtrlInbox::Get().Got()[1];
    EXPECT_EQ(MSG_SET_OUTPUT_MODE, m.msgId);
    EXPECT_EQ(2u, m.sdwParam1);
    EXPECT_EQ(5u, m.sdwParam2);
    EXPECT_EQ("Succeed To Set outPut Mode<2> portid[5].\r\n", SentText());
    EXPECT_EQ(1u + 1u, CtrlInbox::Get().Got().size());
}

TEST_F(AudDebug, MemMonitorChecksItsArgumentsAndRepliesToItsSession)
{
    struct Case {
        std::vector<std::string> args;
        bool replies;
    } const cases[] = {
        {{"0"}, true}, {{"3", "aud_x.cpp"}, true}, {{"3"}, true},
        {{"1", "f"}, false}, {{"4"}, false}, {{}, false}, {{"x"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("none") : c.args[0]);
        aud_test::SshClear();
        Args a(c.args);
        EXPECT_EQ(static_cast<u32>(-1), AudSerDbgMemMonitor(a.argc(), a.argv(), 5, 6));
        std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
        if (c.replies) {
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ("display memory info err.\r\n", sent[0].text);
            EXPECT_EQ(5u, sent[0].session);
            EXPECT_EQ(6u, sent[0].channel);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

}  // namespace

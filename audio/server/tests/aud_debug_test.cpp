// Audio server debug commands: tables handed to the ssh client, forwarding to
// the engine stand-in beside the library, and the server's own commands.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "aud_config.h"
#include "aud_debug.h"
#include "aud_engine_bridge.h"
#include "aud_layer_mgr.h"
#include "aud_server_main.h"
#include "aud_stream_task.h"
#include "aud_test_ssh.h"
#include "aud_trace.h"
#include "audio_msg.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_testing.h"
#include "nuvi_om_config.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"
#include "os_mem.h"
#include "os_msg.h"

namespace {

using nuvi::testing::AudioEngineStandin;
using nuvi::testing::AudioEngineStandinPath;

std::string StandinPath() { return AudioEngineStandinPath(); }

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
        // The memory monitor only starts before the process's first allocation.
        ASSERT_EQ(0, OsMemInitMemMange());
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

// Refused arguments of every server command: the reply (null: none), -1,
// and nothing reaches the engine.
TEST_F(AudDebug, ServerCommandsRefuseBadArgumentsAndChangeNothing)
{
    AudDbgHandler hdmi = AudioDebugSlaveGetCommands(nullptr)[75].handler;
    struct Case {
        AudDbgHandler handler;
        std::vector<std::string> args;
        const char *reply;
    } const cases[] = {
        {AudSerDbgGetLayerInfo, {"1"}, "invalid param\r\n"},
        {AudSerDbgGetStreamTaskInfo, {"udp", "codec", "in", "1"}, nullptr},
        {AudSerDbgGetStreamTaskInfo, {"rtp", "codec", "in"}, nullptr},
        {AudSerDbgGetStreamTaskInfo, {"rtp", "codec", "in", "1x"}, nullptr},
        {AudSerDbgGetStreamTaskInfo, {"rtp", "codec", "in", "1", "2"}, nullptr},
        {AudSerDbgSetOutputVol, {}, "invalid param"},
        {AudSerDbgSetOutputVol, {"16"}, "invalid param"},
        {AudSerDbgSetOutputVol, {"-1"}, "invalid param"},
        {AudSerDbgSetOutputVol, {"3", "4"}, "invalid param"},
        {AudSerDbgGetoutPutMode, {"0"}, "invalid param"},
        {hdmi, {"2"}, "invalid param"},
        {hdmi, {"01"}, "invalid param"},
        {hdmi, {}, "invalid param"},
        {hdmi, {"1", "0"}, "invalid param"},
        {AudSerDbgMemMonitor, {}, nullptr},
        {AudSerDbgMemMonitor, {"4"}, nullptr},
        {AudSerDbgMemMonitor, {"x"}, nullptr},
        {AudSerDbgMemMonitor, {"1", "f"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args[0]);
        engine_.Reset();
        aud_test::SshClear();
        Args a(c.args);
        EXPECT_EQ(static_cast<u32>(-1), c.handler(a.argc(), a.argv(), 5, 6));
        EXPECT_EQ(c.reply != nullptr ? c.reply : "", SentText());
        EXPECT_TRUE(EngineLines().empty());
    }
}

// Each block of the layer display, split where a record starts.
std::vector<std::string> LayerBlocks(const std::string &text)
{
    std::vector<std::string> blocks;
    const std::string mark = "------clinetId: ";
    for (size_t at = text.find(mark); at != std::string::npos;) {
        size_t next = text.find(mark, at + 1);
        blocks.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return blocks;
}

// A layer message handled as the control task takes it: through the block
// and its parse.
void LayerMsg(u32 msgId, const void *data, u32 len)
{
    AudioMsg m{};
    m.taskId = AUD_TASK_AUDLAYER;
    m.msgId = static_cast<u16>(msgId);
    m.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(data));
    m.sdwParam2 = len;
    TagMsgBlock block{};
    ASSERT_EQ(0u, AudioSerMsgToOsMsg(&m, &block, 1));
    block.uid = static_cast<u32>(OsGetUId());
    AudioMsg parsed{};
    ASSERT_EQ(0u, AudSerParseOsMsg(&block, &parsed));
    AudmCtrlProLayerMsg(&parsed);
}

TEST_F(AudDebug, GetLayerInfoListsEveryRecordOfTheGrownTable)
{
    ASSERT_EQ(0u, AudmCtrlInitLayerEventManage());
    auto layerMsg = LayerMsg;
    for (const char *name : {"LayerOne", "LayerTwo", "LayerThree", "LayerFour"}) {
        AudLayerConnectData req{};
        snprintf(req.procName, sizeof(req.procName), "%s", name);
        layerMsg(MSG_LAYER_CONNECT, &req, sizeof(req));
    }
    const AudLayerSubscribeData sub = {2, EVENT_AUD_SER_START, 1};
    layerMsg(MSG_LAYER_SUBSCRIBE_EVENT, &sub, sizeof(sub));
    ASSERT_EQ(6u, AudmGetEventManage()->layerCnt);

    EXPECT_EQ(0u, AudSerDbgGetLayerInfo(0, nullptr, 5, 6));
    std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
    ASSERT_FALSE(sent.empty());
    std::string all;  // six records are more than one text of 6072 bytes holds
    for (const aud_test::SshSent &piece : sent) {
        EXPECT_EQ(5u, piece.session);
        EXPECT_EQ(6u, piece.channel);
        all += piece.text;
    }
    EXPECT_EQ(0u, all.find("layerCnt: 6 \nhistoryConnectCnt: 4 \n")) << all;
    std::vector<std::string> blocks = LayerBlocks(all);
    ASSERT_EQ(6u, blocks.size());
    EXPECT_EQ(0u, blocks[1].find("------clinetId: 2--------------\n  inUse: 0x1 \n  layerCpuId: 0x0 \n"
                                 "  layerCpuId: LayerTwo \n  index: 2 \n  rcvHeartbeatCnt: 0 \n"))
        << blocks[1];
    EXPECT_NE(std::string::npos, blocks[1].find("  timeoutThrd: 10 \n  -- event register info --\n"));
    char line[128];
    snprintf(line, sizeof(line), "  [%-2d] %-25s :%d  :%u\n", 5, g_audEventNameList[5], 1, 0u);
    EXPECT_NE(std::string::npos, blocks[1].find(line)) << blocks[1];
    snprintf(line, sizeof(line), "  [%-2d] %-25s :%d  :%u\n", 5, g_audEventNameList[5], 0, 0u);
    EXPECT_NE(std::string::npos, blocks[0].find(line)) << blocks[0];
    EXPECT_EQ(0u, blocks[5].find("------clinetId: 0--------------\n  inUse: 0x0 \n"));
    for (const std::string &b : blocks) {
        EXPECT_EQ(static_cast<size_t>(EVENT_AUD_BUTT), nuvi::testing::Count(b, "  ["));
    }
}

// The ssh thread shows the table while the control task connects layers and
// grows it (freeing the array it had): the command reads a copy taken under
// the table's lock (ThreadSanitizer reports the unlocked read).
TEST_F(AudDebug, GetLayerInfoWhileLayersConnect)
{
    ASSERT_EQ(0u, AudmCtrlInitLayerEventManage());
    const u32 layers = 30;
    std::atomic<u32> connected{0};
    std::atomic<bool> done{false};
    std::thread ssh([&] {
        for (u32 shown = 0; !done.load() && shown < layers;) {
            if (shown < connected.load()) {
                EXPECT_EQ(0u, AudSerDbgGetLayerInfo(0, nullptr, 5, 6));
                shown++;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (u32 i = 0; i < layers; i++) {
        AudLayerConnectData req{};
        snprintf(req.procName, sizeof(req.procName), "Layer%u", i);
        LayerMsg(MSG_LAYER_CONNECT, &req, sizeof(req));
        connected.store(i + 1);
    }
    done.store(true);
    ssh.join();
    aud_test::SshClear();
    EXPECT_EQ(0u, AudSerDbgGetLayerInfo(0, nullptr, 5, 6));
    std::string all;
    for (const aud_test::SshSent &piece : aud_test::SshTexts()) {
        all += piece.text;
    }
    EXPECT_EQ(0u, all.find("layerCnt: 30 \nhistoryConnectCnt: 30 \n")) << all.substr(0, 200);
    EXPECT_EQ(layers, LayerBlocks(all).size());
}

// The ssh thread shows the stream table and a task with its report while the
// control task creates, sets up and deletes channels and stores reports: the
// texts read under the record and report locks (ThreadSanitizer reports the
// unlocked reads).
TEST_F(AudDebug, GetStreamTaskInfoWhileChannelsChange)
{
    const u32 rounds = 20;
    std::atomic<u32> changed{0};
    std::atomic<bool> done{false};
    std::thread ssh([&] {
        Args detail({"rtp", "codec", "in", "1"});
        for (u32 shown = 0; !done.load() && shown < rounds;) {
            if (shown < changed.load()) {
                EXPECT_EQ(0u, AudSerDbgGetStreamTaskInfo(0, nullptr, 5, 6));
                EXPECT_EQ(0u, AudSerDbgGetStreamTaskInfo(detail.argc(), detail.argv(), 5, 6));
                shown++;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (u32 i = 0; i < rounds; i++) {
        const u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
        ASSERT_EQ(AUD_PORT_IN_BASE + 1, port);
        AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, port);
        ASSERT_NE(nullptr, task);
        EXPECT_EQ(0u, AudioSetEncStreamGain(task, i));
        AudioSetCodecReportInfo(port, AUD_PORT_DIRECT_IN, 1, i);
        changed.store(i + 1);
        EXPECT_EQ(0u, AudioStreamDelete(task));
    }
    done.store(true);
    ssh.join();
    AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_IN, 1, 0);
}

TEST_F(AudDebug, GetStreamTaskInfoShowsTheUseTableOrOneTaskWithItsSlotReport)
{
    const u32 port = AudioStreamCreate(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN);
    ASSERT_EQ(AUD_PORT_IN_BASE + 1, port);
    AudioSetCodecReportInfo(port, AUD_PORT_DIRECT_IN, 1, AUD_PROTOCOL_G7221_C32);
    AudioSetCodecReportInfo(0xBB000001u, AUD_PORT_DIRECT_OUT, 1, AUD_PROTOCOL_G722_56K);

    EXPECT_EQ(0u, AudSerDbgGetStreamTaskInfo(0, nullptr, 5, 6));
    std::string text = SentText();
    EXPECT_EQ(0u, text.find("[rtp]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[rtcp]\n"));
    char row[128];
    snprintf(row, sizeof(row), "%-10s %-8u %-6s %-6u %-6s %-6u\n", "conf", 1u, "in", 1u, "out", 0u);
    EXPECT_NE(std::string::npos, text.find(row)) << text;

    struct Case {
        std::vector<std::string> args;
        const char *name;    // null: no task text
        const char *report;  // null: no report
        std::vector<std::string> lines;
    } const cases[] = {
        {{"rtp", "codec", "in", "1"}, "name:conf_in_rtp", "\n---------- site[1] Dec Report Info ----------\n",
         {"portId                        : 0xaa000001    \n", "protocol                      : 15          \n",
          "curJitt                       : 0           \n"}},
        {{"rtcp", "codec", "out", "1"}, "name:conf_out_rtcp", "\n---------- site[1] Enc Report Info ----------\n",
         {"portId                        : 0xbb000001    \n", "protocol                      : 3           \n",
          "sendMeanSpeechLevel           : 0           \n"}},
        {{"rtp", "assistant", "out", "0"}, "name:ai_out_rtp", "\n---------- site[0] Enc Report Info ----------\n",
         {"portId                        : 0x0           \n"}},
        {{"rtp", "other", "in", "1"}, nullptr, "\n---------- site[1] Dec Report Info ----------\n", {}},
        {{"rtp", "codec", "both", "1"}, nullptr, nullptr, {}},
        {{"rtp", "codec", "in", "30"}, nullptr, "\n---------- site[30] Dec Report Info ----------\n",
         {"portId                        : 0x0           \n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3]);
        aud_test::SshClear();
        Args a(c.args);
        EXPECT_EQ(0u, AudSerDbgGetStreamTaskInfo(a.argc(), a.argv(), 5, 6));
        text = SentText();
        EXPECT_EQ(c.name != nullptr, text.find(c.name != nullptr ? c.name : "name:") != std::string::npos) << text;
        size_t at = c.report != nullptr ? text.find(c.report) : std::string::npos;
        EXPECT_EQ(c.report != nullptr, at != std::string::npos) << text;
        EXPECT_EQ(std::string::npos, text.find("Report Info", at == std::string::npos ? 0 : at + strlen(c.report)));
        for (const std::string &l : c.lines) {
            EXPECT_NE(std::string::npos, text.find(l, at)) << l << text;
        }
    }
    AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_IN, 1, 0);
    AudioSetCodecReportInfo(0, AUD_PORT_DIRECT_OUT, 1, 0);
    EXPECT_EQ(0u, AudioStreamDelete(AudioGetStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, port)));
    EXPECT_EQ(0u, AudioStreamDelete(AudioGetRtcpStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, port)));
}

TEST_F(AudDebug, GetoutPutModeWritesTheEmptyHistoryAndTheOutputState)
{
    AudSetMainOutVolume(0, 9);
    AudSetMainOutVolume(1, 4);
    AudSetMainOutMute(1);
    AudSetAudioSystemMode(2);
    EXPECT_EQ(0u, AudSerDbgGetoutPutMode(0, nullptr, 5, 6));
    std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("Index DevId   Name                      Status          SysTime\r\n", sent[0].text);
    EXPECT_EQ("MainOutVolume:9  MainOutMute:1  AndroidVolume:4 SystemMode:2:\r\n\r\n"
              "id portId active a2dpCap scoCap connect outputModeName\r\n",
              sent[1].text);
    AudSetMainOutVolume(0, 0);
    AudSetMainOutVolume(1, 0);
    AudSetMainOutMute(0);
    AudSetAudioSystemMode(0);
}

const char kSettingDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="AUDIO.OUTPUT_GAIN" count="38" range="[0,15]" group="audio"><val>5</val></cfg>
  <cfg name="AUDIO.QUIET" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.HDMI_FORCE_OUT" range="[0,1]" group="audio"><val>0</val></cfg>
</ConfigTable>
)xml";

// The log and configuration services and the configuration client "Audio", in a child.
template <typename F> void WithSettings(F body)
{
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        nuvi::testing::StageConfigFiles(tmp, kSettingDefaults);
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        ASSERT_EQ(0u, NuviOmConfigInit(0, AUD_SERVER_PROC_NAME, "Audio"));
        body();
    });
}

u32 Setting(const char *key)
{
    u32 value = 0xFFFFFFFFu;
    EXPECT_EQ(0u, ConfigGetInt(key, &value, 0)) << key;
    return value;
}

std::string ControlLine(u32 msgId, int arg1, int arg2)
{
    return "NAEControl cmd=" + std::to_string(AudSerMsg2NAEMsg(msgId)) + " subCmd=0 arg1=" + std::to_string(arg1) +
           " arg2=" + std::to_string(arg2) + " extLen=0";
}

TEST_F(AudDebug, SetOutputVolSendsStoresAndMirrorsTheMainOutput)
{
    WithSettings([this] {
        struct Case {
            const char *vol;
            u32 failingMsg;  // the engine refuses this setting; 0 none
            u32 ret;
            const char *reply;
            std::vector<std::string> engine;
            u32 gain;
            u32 quiet;
        } const cases[] = {
            {"5", 0, 0, "Set output value not changed!", {}, 5, 0},
            {"9", 0, 0, "Audser set output vol from [5] to [9] success!",
             {ControlLine(MSG_OUTPUT_GAIN, 37, 9), ControlLine(MSG_LOCAL_SPK_QUIET, 0, 0)}, 9, 0},
            {"0", 0, 0, "Audser set output vol from [9] to [0] success!",
             {ControlLine(MSG_OUTPUT_GAIN, 37, 0), ControlLine(MSG_LOCAL_SPK_QUIET, 1, 0)}, 0, 1},
            {"12", MSG_OUTPUT_GAIN, static_cast<u32>(-1), "Transfer output gain failed",
             {ControlLine(MSG_OUTPUT_GAIN, 37, 12)}, 0, 1},
            {"7", MSG_LOCAL_SPK_QUIET, static_cast<u32>(-1), "Transfer output quiet failed",
             {ControlLine(MSG_OUTPUT_GAIN, 37, 7), ControlLine(MSG_LOCAL_SPK_QUIET, 0, 0)}, 7, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.vol);
            engine_.Reset();
            if (c.failingMsg != 0) {
                engine_.SetAnswer(AudSerMsg2NAEMsg(c.failingMsg), 0, 1, nullptr, 0);
            }
            aud_test::SshClear();
            Args a({c.vol});
            EXPECT_EQ(c.ret, AudSerDbgSetOutputVol(a.argc(), a.argv(), 5, 6));
            EXPECT_EQ(c.reply, SentText());
            EXPECT_EQ(c.engine, EngineLines());
            EXPECT_EQ(c.gain, Setting("AUDIO.OUTPUT_GAIN.37"));
            EXPECT_EQ(c.quiet, Setting("AUDIO.QUIET"));
            if (!c.engine.empty()) {
                EXPECT_EQ(c.gain, AudGetMainOutVolume(0));
            }
        }
        engine_.Reset();
    });
}

TEST_F(AudDebug, SetHdmiForceOutStoresThenSendsTheSetting)
{
    WithSettings([this] {
        const AudDbgCmd &entry = AudioDebugSlaveGetCommands(nullptr)[75];
        ASSERT_STREQ("SetHdmiForceOut", entry.name);
        AudDbgHandler hdmi = entry.handler;
        struct Case {
            const char *value;
            bool engineRefuses;
            const char *reply;
        } const cases[] = {
            {"1", false, "set hdmi-out force [0->1] success."},
            {"1", false, "set hdmi-out force [1->1] success."},
            {"0", true, "Transfer hdmi-out force msg failed!"},  // stored all the same
            {"1", false, "set hdmi-out force [0->1] success."},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.reply);
            engine_.Reset();
            if (c.engineRefuses) {
                engine_.SetAnswer(AudSerMsg2NAEMsg(MSG_SET_HDMI_FORCE_OUT), 0, 1, nullptr, 0);
            }
            aud_test::SshClear();
            Args a({c.value});
            EXPECT_EQ(0u, hdmi(a.argc(), a.argv(), 5, 6));
            EXPECT_EQ(c.reply, SentText());
            EXPECT_EQ(std::vector<std::string>{ControlLine(MSG_SET_HDMI_FORCE_OUT, atoi(c.value), 0)}, EngineLines());
            EXPECT_EQ(static_cast<u32>(atoi(c.value)), Setting("AUDIO.HDMI_FORCE_OUT"));
        }
        engine_.Reset();
    });
}

// Memory reports go to the session of the command through the remembered
// words; a report that fails answers "display memory info err.".
TEST_F(AudDebug, MemMonitorWritesTheReportsOfTheMemoryMonitor)
{
    nuvi::testing::TempDir tmp;
    setenv("NUVI_DATA_ROOT", tmp.path().c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        const char *contains;
    } const cases[] = {
        {{"0"}, nullptr}, {{"1"}, "nuvi_memory"}, {{"2"}, nullptr}, {{"3"}, nullptr}, {{"3", "aud_"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        aud_test::SshClear();
        Args a(c.args);
        EXPECT_EQ(0u, AudSerDbgMemMonitor(a.argc(), a.argv(), 5, 6));
        std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
        ASSERT_FALSE(sent.empty());
        for (const aud_test::SshSent &piece : sent) {
            EXPECT_EQ(5u, piece.session);
            EXPECT_EQ(6u, piece.channel);
        }
        std::string text = SentText();
        EXPECT_EQ(std::string::npos, text.find("display memory info err.")) << text;
        if (c.contains != nullptr) {
            EXPECT_NE(std::string::npos, text.find(c.contains)) << text;
        }
    }
    // The dump file cannot be made under a plain file: the use report fails.
    nuvi::testing::WriteFile(tmp.file("plain"), "x");
    setenv("NUVI_DATA_ROOT", tmp.file("plain").c_str(), 1);
    aud_test::SshClear();
    Args use({"1"});
    EXPECT_EQ(static_cast<u32>(-1), AudSerDbgMemMonitor(use.argc(), use.argv(), 7, 8));
    std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("display memory info err.\r\n", sent.back().text);
    EXPECT_EQ(7u, sent.back().session);
    EXPECT_EQ(8u, sent.back().channel);
    unsetenv("NUVI_DATA_ROOT");
}

}  // namespace

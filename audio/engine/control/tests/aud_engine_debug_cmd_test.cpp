// The engine's debug commands on a running engine: the library opened from
// the build's library folder, started on a configuration root of the test's
// own, its commands run through NAEDebug as the audio server forwards them.
// Every case runs in a child of its own: the engine starts once per process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_test_support.h"
#include "aud_server_main.h"
#include "nae_interface.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

using enginetest::Engine;
using enginetest::EngineBoot;
using enginetest::Seen;

const char kNotFound[] = "This command was not found or not implemented.\r\n";

// The pieces one request handed its output callback.
struct Answer {
    std::vector<std::string> pieces;
    std::string Text() const
    {
        std::string all;
        for (const std::string &p : pieces) {
            all += p;
        }
        return all;
    }
    static void Take(const char *text, u32 flag, void *context)
    {
        EXPECT_EQ(1u, flag);
        static_cast<Answer *>(context)->pieces.emplace_back(text);
    }
};

// Runs module/name with args; the result and what was answered.
i32 RunCmd(Engine &engine, u32 module, const char *name, std::vector<std::string> args, Answer *answer)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    NAEDebugInfo info = {};
    info.moduleType = module;
    info.cmdName = name;
    info.argc = static_cast<u32>(argv.size());
    info.argv = argv.empty() ? nullptr : argv.data();
    info.output = &Answer::Take;
    info.context = answer;
    return engine.debug(&info);
}

struct Module {
    u32 index;
    std::vector<const char *> names;
};

// The registered tables in table order.
const std::vector<Module> &Modules()
{
    static const std::vector<Module> modules = {
        {1, {"GetVersion", "GetHalAIInfo", "GetIISInfo", "GetPcmDevInfo", "GetPcmCallTime"}},
        {2, {"GetVersion", "GetHalAOInfo", "GetPcmDevInfo", "GetPcmCallTime"}},
        {5, {"GetCpuCfgTable", "GetHeartBeatInfo", "GetSysCfgInfo", "GetXmlCfgInfo", "TraceMsgRec", "ResetMsgRec",
             "SetTrace", "GetDecCodecCapInfo", "GetSwhInfo", "GetDynLibMgrInfo", "TraceAndroidMsgRec",
             "ResetAndroidMsgRec", "LogcatPrimaryHalInfo"}},
        {6, {"GetCtrlTaskInfo",  "SetLineOutInsert", "GetQueInfo", "GetEtyQueNodeInfo", "ClearQue",
             "GetMicArraySwitchInfo", "ver", "SetSleep", "ResetIis", "SetTrace", "TraceMsgRec", "ResetMsgRec",
             "SetLineInLocalOut", "SetUacGainLevel", "SelectMainPlayDevice", "MemMonitor", "SetAEC",
             "ShowAppCallTime", "SetAudioMap", "SetAioMap", "SetSdLocnSwitch"}},
        {7, {"SetTrace", "CheckUpChannel"}},
    };
    return modules;
}

class EngineDebug : public EngineBoot {
protected:
    // In the child: a running, ready engine.
    void Start(Engine *engine)
    {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Boot(engine);
        ASSERT_TRUE(WaitFor([&] { return Ready(*engine); }));
    }
};

TEST_F(EngineDebug, RunningEngineAnswersTheInspectionCommands)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        struct Case {
            u32 module;
            const char *name;
            std::vector<std::string> args;
            i32 result;
            size_t pieces;             // 0: any number
            std::vector<std::string> holds;  // texts the answer holds
        };
        const std::vector<Case> cases = {
            {5, "GetCpuCfgTable", {}, 0, 1, {"totalCpuNum: 1 \n", "startOKCpuNum: 1 \n", "readyCpuNum: 1 \n",
                                            "  isStartOK: 1 \n", "  isReady: 1 \n"}},
            {5, "GetCpuCfgTable", {"x"}, -1, 1, {"invalid param\r\n"}},
            {5, "GetHeartBeatInfo", {}, 0, 1, {"enalbe: ", "slaveNum: "}},
            {5, "GetSysCfgInfo", {}, 0, 1, {"terminalId: ", "localCpuId: 0x1 \n"}},
            {5, "SetTrace", {"4", "on"}, -1, 1, {" "}},
            {5, "SetTrace", {"1", "maybe"}, -1, 1, {"Error Parameter. on/off?\r\n"}},
            {5, "SetTrace", {"3", "ON"}, 0, 1, {"SetTrace: 3 succeed.\r\n"}},
            {5, "TraceMsgRec", {"1001"}, -1, 0, {}},
            {5, "TraceMsgRec", {"0"}, -1, 0, {}},
            {5, "TraceMsgRec", {"5"}, 0, 0, {"Index", "TraceMsgRec ok\r\n"}},
            {5, "ResetMsgRec", {}, 0, 1, {"reset msg\r\n"}},
            {5, "GetDynLibMgrInfo", {}, 0, 1, {"MrgLibNum  :"}},
            {5, "GetSwhInfo", {}, 0, 1, {"Direct ", "notCompleted\n"}},
            {5, "GetSwhInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {5, "LogcatPrimaryHalInfo", {}, 0, 1, {"logcatprimaryhalinfo finish\r\n"}},
            {5, "GetXmlCfgInfo", {}, 0, 2, {"terminalType: ", "----CODEC----------------\n", "G711:[", "  cpuId: 0x",
                                            "SDLOCN CONFIG", "  sdlocnSelectMic:", "  dnnDereverb: "}},
            {5, "GetXmlCfgInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {5, "GetDecCodecCapInfo", {}, 0, 1, {"************DecCodecCap Info************\r\n", "zovEVEEnable\r\n"}},
            {1, "GetVersion", {}, 0, 0, {}},
            {2, "GetVersion", {}, 0, 0, {}},
            {1, "getversion", {}, 0, 1, {kNotFound}},
            {3, "GetVersion", {}, 0, 1, {kNotFound}},
            {6, "GetQueInfo", {}, 0, 37, {"-----------QueNum<362>-----------\r\n"}},
            {6, "GetQueInfo", {"361"}, 0, 1, {"QueNum<362>"}},
            {6, "GetQueInfo", {"362"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetEtyQueNodeInfo", {"351"}, -1, 1, {"Wrong QueID.\r\n"}},
            {6, "GetEtyQueNodeInfo", {"352"}, 0, 0, {"OVER", "NodeID"}},
            {6, "ClearQue", {"352"}, -1, 1, {"Wrong Comand.\r\n"}},
            {6, "ClearQue", {"0"}, 0, 1, {"Claer Queue successfully."}},
            {6, "SetTrace", {"9", "0", "off"}, -1, 1, {"SetTrace succeed.\r\n"}},
            {6, "SetTrace", {"10", "0", "off"}, -1, 1, {"Invalid Parameter\r\n"}},
            {6, "SetTrace", {"3", "2", "ON"}, 0, 1, {"SetTrace succeed.\r\n"}},
            {6, "SetSleep", {"2"}, -1, 1, {"Invalid param.\r\n"}},
            {6, "ResetIis", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "TraceMsgRec", {"1", "0"}, 0, 2, {"TraceMsgRec success\r\n"}},
            {6, "GetCtrlTaskInfo", {}, 0, 5, {"Base Info", "AUDCTRL", "AI Task Cnt       :[", "AO Task Cnt",
                                              "AM Task Cnt       :[", "Task Info Print End"}},
            {6, "SetAudioMap", {}, 0, 1, {">> <AudioIn>---", "   67 : inStream0   ", "   96 : inStream29  \r\n",
                                          ">> <Output>---", "   25 : outStream0  ", "   54 : outStream29 \r\n"}},
            {6, "SetAudioMap", {"1", "70", "30"}, 0, 1, {"Send Set Compound Map Msg successfully.\r\n"}},
            {6, "SetAudioMap", {"0", "96", "54"}, 0, 1, {"Send Set Compound Map Msg successfully.\r\n"}},
            {6, "SetAudioMap", {"1", "97", "30"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAudioMap", {"1", "70", "55"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAudioMap", {"1", "70"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAioMap", {}, 0, 1, {">> <AudioInput>---", ">> <AudioOutput>---"}},
            {6, "SetAioMap", {"1"}, 0, 1, {" send resetMap Msg successfully.\n"}},
            {6, "SetAioMap", {"0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAioMap", {"1", "158", "0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAioMap", {"1", "157", "77"}, -1, 1, {"input or output invalid param\r\n"}},
            {6, "SetSdLocnSwitch", {"1"}, 0, 1, {"dspSuport: 1\r\n"}},
            {6, "SetSdLocnSwitch", {"0"}, 0, 1, {"dspSuport: 0\r\n"}},
            {6, "SetSdLocnSwitch", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetMicArraySwitchInfo", {}, 0, 1, {"apa_switch_out_vol  :("}},
            {6, "SetUacGainLevel", {"25"}, -1, 1, {"Invaild parameter.\r\n"}},
            {6, "ShowAppCallTime", {}, 0, 1, {":::: app   play status info \r\n", "callTime Interval"}},
            {6, "ShowAppCallTime", {"1"}, -1, 1, {"invalid param\r\n"}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.module) + " " + c.name + " " + std::to_string(c.args.size()));
            Answer answer;
            EXPECT_EQ(c.result, RunCmd(engine, c.module, c.name, c.args, &answer));
            if (c.pieces != 0) {
                EXPECT_EQ(c.pieces, answer.pieces.size());
            }
            if (c.holds.empty() && c.pieces == 0 && c.result != 0) {
                EXPECT_TRUE(answer.pieces.empty());
            }
            for (const std::string &part : c.holds) {
                EXPECT_NE(std::string::npos, answer.Text().find(part)) << answer.Text();
            }
        }
        // The two HAL versions differ; the version page is built once.
        Answer in;
        Answer out;
        ASSERT_EQ(0, RunCmd(engine, 1, "GetVersion", {}, &in));
        ASSERT_EQ(0, RunCmd(engine, 2, "GetVersion", {}, &out));
        EXPECT_FALSE(in.Text().empty());
        EXPECT_FALSE(out.Text().empty());
        EXPECT_NE(in.Text(), out.Text());
        Answer first;
        Answer second;
        ASSERT_EQ(0, RunCmd(engine, 6, "ver", {}, &first));
        ASSERT_EQ(0, RunCmd(engine, 6, "ver", {}, &second));
        EXPECT_EQ(0u, first.Text().find("[Audio]\t2.1.1.001\r\n"));
        EXPECT_EQ(first.Text(), second.Text());
        // All queue rows, ten to a piece.
        Answer queues;
        ASSERT_EQ(0, RunCmd(engine, 6, "GetQueInfo", {}, &queues));
        size_t rows = 0;
        for (const std::string &piece : queues.pieces) {
            size_t at = 0;
            while ((at = piece.find("\r\n", at)) != std::string::npos) {
                rows++;
                at += 2;
            }
        }
        // each piece has its column line; the last adds the two closing lines
        EXPECT_EQ(362u + 37u + 2u, rows);
        // TraceMsgRec with a bad count logs its failure.
        EXPECT_GE(Seen::Get().LinesWith("SSH COMMAND  failed: audm TraceMsgRec 1001"), 1u);
    });
}

// Every listed command with no argument, a word, a negative number, eleven
// arguments and one over-long argument: an answer and a result, never a crash.
TEST_F(EngineDebug, EveryCommandSurvivesBadArguments)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        const std::vector<std::vector<std::string>> argSets = {
            {}, {"x"}, {"-1"}, std::vector<std::string>(11, "1"), {std::string(300, '7')},
            {std::string(300, '7'), "on"}};
        for (const Module &m : Modules()) {
            for (const char *name : m.names) {
                // MemMonitor displays the whole heap: its error forms only.
                for (const auto &args : argSets) {
                    if (std::string(name) == "MemMonitor" && args.empty()) {
                        continue;
                    }
                    SCOPED_TRACE(std::to_string(m.index) + " " + name + " argc " + std::to_string(args.size()));
                    Answer answer;
                    const i32 result = RunCmd(engine, m.index, name, args, &answer);
                    // The HAL pages may be empty where no PCM device runs.
                    if (result == 0 && m.index != 1 && m.index != 2) {
                        EXPECT_FALSE(answer.pieces.empty());
                    }
                    for (const std::string &piece : answer.pieces) {
                        EXPECT_EQ(std::string::npos, piece.find(std::string(40, '7')));
                    }
                }
            }
        }
        // The state is whole afterwards: the queue page still answers.
        Answer queues;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetQueInfo", {"0"}, &queues));
    });
}

// Two sessions at once each get only their own texts.
TEST_F(EngineDebug, ConcurrentSessionsGetOnlyTheirOwnTexts)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        std::atomic<int> foreign{0};
        std::atomic<int> failed{0};
        auto session = [&](u32 module, const char *name, const char *mine, const char *theirs) {
            for (int i = 0; i < 200; i++) {
                Answer answer;
                if (RunCmd(engine, module, name, {}, &answer) != 0) {
                    failed++;
                }
                const std::string text = answer.Text();
                if (text.find(mine) == std::string::npos || text.find(theirs) != std::string::npos) {
                    foreign++;
                }
            }
        };
        std::thread a(session, 5u, "GetHeartBeatInfo", "sendHeartBeats", "Aud Ctrl Task Info");
        std::thread b(session, 6u, "GetCtrlTaskInfo", "Aud Ctrl Task Info", "sendHeartBeats");
        a.join();
        b.join();
        EXPECT_EQ(0, foreign.load());
        EXPECT_EQ(0, failed.load());
    });
}

}  // namespace

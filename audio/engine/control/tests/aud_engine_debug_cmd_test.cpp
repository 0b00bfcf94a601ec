// The engine's debug commands on a running engine: the library opened from
// the build's library folder, started on a configuration root of the test's
// own, its commands run through NAEDebug as the audio server forwards them.
// Every case runs in a child of its own: the engine starts once per process.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_server_main.h"
#include "nae_interface.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const char kEngineFile[] = "audio/nuviui_audiocfg.xml";

// What the engine handed its logger and its event callback.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<NAEEvent> events;

    static Seen &Get()
    {
        static Seen seen;
        return seen;
    }
    static void OnLog(const char *kind, i32 level, const char *text, void *context)
    {
        (void)kind;
        (void)level;
        (void)context;
        std::lock_guard<std::mutex> hold(Get().mutex);
        Get().lines.emplace_back(text);
    }
    static void OnEvent(const NAEEvent *event, void *context)
    {
        (void)context;
        std::lock_guard<std::mutex> hold(Get().mutex);
        NAEEvent copy = *event;
        copy.data = nullptr;
        Get().events.push_back(copy);
    }
    size_t LinesWith(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const std::string &line : lines) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    size_t LinesWithBoth(const std::string &part, const std::string &other)
    {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const std::string &line : lines) {
            n += line.find(part) != std::string::npos && line.find(other) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // Index of the first line holding part, or -1.
    long FirstWith(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].find(part) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    size_t EventsOf(u32 type, u32 subType)
    {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const NAEEvent &event : events) {
            n += event.type == type && event.subType == subType ? 1 : 0;
        }
        return n;
    }
};

// The engine library's exported functions, resolved by name.
struct Engine {
    void *handle = nullptr;
    u32 (*init)(void) = nullptr;
    i32 (*subscribe)(NAEEventFn, void *) = nullptr;
    i32 (*setLogger)(NAELogFn, void *) = nullptr;
    u32 (*control)(NAEControlInfo *) = nullptr;
    i32 (*debug)(NAEDebugInfo *) = nullptr;
    u32 (*del)(void) = nullptr;

    // path: the library by absolute path, taken before the test changes folder.
    bool Open(const std::string &path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << dlerror();
            return false;
        }
        init = Sym<u32 (*)(void)>("NuviAudioInit");
        subscribe = Sym<i32 (*)(NAEEventFn, void *)>("NAESubscribe");
        setLogger = Sym<i32 (*)(NAELogFn, void *)>("NAESetLogger");
        control = Sym<u32 (*)(NAEControlInfo *)>("NAEControl");
        debug = Sym<i32 (*)(NAEDebugInfo *)>("NAEDebug");
        del = Sym<u32 (*)(void)>("AudioDel");
        return init && subscribe && setLogger && control && debug && del;
    }
    template <typename F> F Sym(const char *name) { return reinterpret_cast<F>(dlsym(handle, name)); }
};

std::string AbsoluteEnginePath()
{
    char resolved[PATH_MAX];
    const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_audio_engine.so";
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

class EngineBoot : public ::testing::Test {
protected:
    TempDir tmp;
    const std::string enginePath_ = AbsoluteEnginePath();

    // The shipped engine file, with each (from, to) text replaced.
    std::string EngineFile(const std::vector<std::pair<std::string, std::string>> &edits = {})
    {
        std::string text = nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(kEngineFile));
        for (const auto &edit : edits) {
            const size_t at = text.find(edit.first);
            EXPECT_NE(std::string::npos, at) << edit.first;
            if (at != std::string::npos) {
                text.replace(at, edit.first.size(), edit.second);
            }
        }
        return text;
    }

    // In the child: the roots, the services and the engine file under cfg/.
    void Prepare(const std::string &engineFile, nuvi::testing::ServiceRoots *roots)
    {
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, roots, &error)) << error;
        ASSERT_EQ(0, mkdir((roots->cfg + "audio").c_str(), 0700));
        nuvi::testing::WriteFile(roots->cfg + kEngineFile, engineFile);
    }

    // In the child: the engine opened, the logger and the event callback
    // registered before it starts, as a host that wants every line does.
    void Boot(Engine *engine, u32 expectInit = 0)
    {
        ASSERT_TRUE(engine->Open(enginePath_));
        ASSERT_EQ(0, engine->setLogger(&Seen::OnLog, nullptr));
        ASSERT_EQ(0, engine->subscribe(&Seen::OnEvent, nullptr));
        ASSERT_EQ(expectInit, engine->init());
    }
    static bool Ready(Engine &engine)
    {
        NAEControlInfo info = {};
        info.cmd = 1003;  // the readiness check
        return engine.control(&info) == 0;
    }
};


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
             "ShowAppCallTime"}},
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
            {5, "GetXmlCfgInfo", {}, 0, 1, {kNotFound}},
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
            {6, "GetCtrlTaskInfo", {}, 0, 4, {"Base Info", "AUDCTRL", "Task Info Print End"}},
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

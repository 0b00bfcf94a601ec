// The audio engine library as the audio server drives it: opened from the
// build's library folder by absolute path, its entry started on a
// configuration root of the test's own, then reached only through its
// exported functions; and the real audio server booting it through its task
// main. Every case runs in a child of its own: the engine starts once per
// process.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_server_main.h"
#include "aud_trace.h"
#include "audio_msg.h"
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

// The control request's completion: every call, in order.
struct Done {
    u32 value;
    u32 result;
    std::string data;
};
std::vector<Done> &Completions()
{
    static std::vector<Done> done;
    return done;
}
void OnDone(void *context, u32 value, u32 result, const void *data, i32 len)
{
    (void)context;
    Completions().push_back({value, result, data != nullptr && len > 0
                                                ? std::string(static_cast<const char *>(data), static_cast<size_t>(len))
                                                : std::string()});
}

// Debug output of one NAEDebug call.
std::string &DebugText()
{
    static std::string text;
    return text;
}
void OnDebugOutput(const char *text, u32 flag, void *context)
{
    (void)flag;
    (void)context;
    DebugText() += text;
}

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

// The handshake between master and slave, then one ready event, then the
// terminal type the master posts itself reaches the slave.
TEST_F(EngineBoot, TheHandshakeEndsInOneReadyEventAndTheEngineAnswers)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Engine engine;
        Boot(&engine);
        ASSERT_TRUE(WaitFor([] { return Seen::Get().EventsOf(7, 5) == 1; }));
        ASSERT_TRUE(WaitFor([&] { return Ready(engine); }));
        Seen &seen = Seen::Get();
        const long initOk = seen.FirstWith("cpuID[0x1] Init Ok!!!");
        const long config = seen.FirstWith("Start to Cfg Auds CPU");
        const long cfgOk = seen.FirstWith("cpuID[1] Cfg Ok!!!");
        EXPECT_GE(initOk, 0);
        EXPECT_GT(config, initOk);
        EXPECT_GT(cfgOk, config);
        EXPECT_EQ(1u, seen.LinesWith("NuviAudioInit leave 0"));
        EXPECT_EQ(0u, seen.LinesWith("load adapt module failed"));
        // the codec libraries the shipped file enables load from the engine's
        // folder; the codecs without a library stay off and are not tried
        EXPECT_EQ(0u, seen.LinesWithBoth("Audm Load ", "Failed[")) << "codec library lines";
        for (const char *codec : {"[G711]", "[G722]", "[OPUS]", "[G729]"}) {
            EXPECT_EQ(1u, seen.LinesWithBoth("registered as ", codec)) << codec;
        }
        EXPECT_TRUE(WaitFor([] { return Seen::Get().LinesWith("AudmCtrlHandleTerminalType return: 0") == 1; }));
        EXPECT_EQ(1u, seen.EventsOf(7, 5));
    });
}

// Requests the engine takes once ready, each by what it leaves behind.
TEST_F(EngineBoot, ControlAndDebugRequestsOnceReady)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Engine engine;
        Boot(&engine);
        ASSERT_TRUE(WaitFor([&] { return Ready(engine); }));
        Seen &seen = Seen::Get();

        // an id without a row passes unmapped: the master names it
        NAEControlInfo info = {};
        info.cmd = 9999;
        info.done = OnDone;
        EXPECT_EQ(0u, engine.control(&info));
        EXPECT_EQ(9999u, info.respMsgId);
        ASSERT_EQ(1u, Completions().size());
        EXPECT_TRUE(WaitFor([&] { return seen.LinesWith("Unsupport Msg,  ID[9999]") == 1; }));

        // eleven key/value pairs: the first ten are handled
        std::string pairs;
        for (int i = 0; i < 11; i++) {
            pairs += "vendor.example-audio-ext-music-mode=" + std::to_string(i % 2) + ";";
        }
        const size_t before = seen.LinesWith("Auds Transfer Msg2DstCpu uwMsgID[");
        info = {};
        info.cmd = 2507;
        info.subCmd = 0xFF97;
        info.extArgs = &pairs[0];
        info.extLen = static_cast<i32>(pairs.size());
        info.done = OnDone;
        EXPECT_EQ(0u, engine.control(&info));
        EXPECT_EQ(10u, seen.LinesWith("Auds Transfer Msg2DstCpu uwMsgID[") - before);
        EXPECT_EQ(2u, Completions().size());

        // a debug module without commands
        NAEDebugInfo debug = {};
        debug.moduleType = 3;
        debug.cmdName = "GetVersion";
        debug.output = OnDebugOutput;
        EXPECT_EQ(0, engine.debug(&debug));
        EXPECT_EQ("This command was not found or not implemented.\r\n", DebugText());
        debug.moduleType = 8;
        EXPECT_EQ(-22, engine.debug(&debug));
    });
}

// A local cpu that no cpu record names starts nothing.
TEST_F(EngineBoot, ALocalCpuInNoRecordStartsNothing)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile({{"<localcpu>0x1</localcpu>", "<localcpu>0x7</localcpu>"}}), &roots);
        Engine engine;
        Boot(&engine, 1);
        EXPECT_EQ(1u, Seen::Get().LinesWith("get xml Cpu Info Failed. local[0x7]"));
        EXPECT_EQ(0u, Seen::Get().LinesWith("Create Auds Que Success!"));
        EXPECT_FALSE(Ready(engine));
    });
}

// The real audio server opens the engine from its own folder and sets it
// up: "Audio.log" says the engine is ready and was found the first time.
TEST_F(EngineBoot, TheAudioServerSetsTheEngineUp)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        std::thread([] { (void)NuviAudioTaskMain(nullptr); }).detach();  // runs to the child's end
        std::string log;
        ASSERT_TRUE(WaitFor(
            [&] {
                return nuvi::testing::LogTextOnceWritten(roots.logs, AudioGetLogId(), "Audio.log", &log) &&
                       log.find("engine service ready") != std::string::npos;
            },
            std::chrono::seconds(30)))
            << log;
        EXPECT_EQ(0u, Count(log, "load lib ")) << log;
        EXPECT_EQ(1u, Count(log, "engine library loaded: ")) << log;
        EXPECT_EQ(1u, Count(log, "/lib/libnuvi_audio_engine.so")) << log;
        EXPECT_EQ(1u, Count(log, "NuviAudioInit leave 0")) << log;
        EXPECT_EQ(1u, Count(log, "setup nae succes")) << log;
    });
}

}  // namespace

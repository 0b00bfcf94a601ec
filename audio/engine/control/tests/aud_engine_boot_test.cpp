// The audio engine library as the audio server drives it: opened from the
// build's library folder by absolute path, its entry started on a
// configuration root of the test's own, then reached only through its
// exported functions; and the real audio server booting it through its task
// main. Every case runs in a child of its own: the engine starts once per
// process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_test_support.h"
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

using enginetest::Engine;
using enginetest::EngineBoot;
using enginetest::Seen;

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
        std::string log;
        ASSERT_NO_FATAL_FAILURE(StartAudioServer(roots, &log));
        EXPECT_EQ(0u, Count(log, "load lib ")) << log;
        EXPECT_EQ(1u, Count(log, "engine library loaded: ")) << log;
        EXPECT_EQ(1u, Count(log, "/lib/libnuvi_audio_engine.so")) << log;
        EXPECT_EQ(1u, Count(log, "NuviAudioInit leave 0")) << log;
        EXPECT_EQ(1u, Count(log, "setup nae succes")) << log;
    });
}

}  // namespace

// The families other engine code and the debug commands reach by name are
// exported; the engine's inner steps are not.
TEST(EngineExports, TheNamedFamiliesAndNothingInner)
{
    void *handle = dlopen(enginetest::AbsoluteEnginePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const struct {
        const char *name;
        bool exported;
    } cases[] = {
        {"APLC_Create", true},         {"APLC_Apply", true},          {"TPLC_Initial", true},
        {"TPLC_FindBestMatch", true},  {"JVQ_JbWsola_Process", true}, {"AudApaTTSSwitchProc", true},
        {"JVQ_JB_Create", true},       {"NAEDebug", true},            {"JVQ_TPLC_GetVersion", false},
        {"AudApaActiveChn", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.exported, dlsym(handle, c.name) != nullptr) << c.name;
    }
    dlclose(handle);
}

// Audio engine bridge and engine setup against the engine stand-in beside
// the library, copies of the library without it or with a partial engine,
// and the retry message to a stand-in control task.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_bridge.h"
#include "aud_test_ssh.h"
#include "aud_trace.h"
#include "audio_msg.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::AudioEngineStandin;
using nuvi::testing::AudioEngineStandinPath;
using nuvi::testing::BuildLibDir;
using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

std::string StandinPath() { return AudioEngineStandinPath(); }

// Trace lines that contain needle.
size_t TraceCount(const std::string &needle)
{
    size_t n = 0;
    for (const std::string &line : aud_test::TraceLines()) {
        n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Index of the first trace line containing needle, or -1.
long TraceIndex(const std::string &needle)
{
    std::vector<std::string> lines = aud_test::TraceLines();
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].find(needle) != std::string::npos) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool HasControl(const AudioEngineStandin &engine, const std::string &line)
{
    for (u32 i = 0; i < engine.CallCount(); i++) {
        if (engine.Line(i) == line) {
            return true;
        }
    }
    return false;
}

void AllTracesOn(u8 on)
{
    for (u32 k = 0; k < AUDIO_TRACE_KINDS; k++) {
        AudioSetTraceOn(k, on);
    }
}

class EngineBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.ok()) << engine_.error();
        engine_.Reset();
        AllTracesOn(1);
        aud_test::SshClear();
    }
    void TearDown() override
    {
        engine_.Reset();
        AllTracesOn(0);
        AudioSetTraceOn(AUDIO_TRACE_HIDL, 1);
    }

    AudioEngineStandin engine_{StandinPath()};
};

struct Done {
    u32 calls = 0;
    u32 value = 0;
    u32 result = 0;
    std::string data;
};

void OnDone(void *context, u32 value, u32 result, const void *data, i32 len)
{
    Done *d = static_cast<Done *>(context);
    d->calls++;
    d->value = value;
    d->result = result;
    d->data = data != nullptr ? std::string(static_cast<const char *>(data), len) : std::string();
}

TEST_F(EngineBridge, ForwardsEveryCallToTheEngineBesideTheLibrary)
{
    engine_.SetResult("NuviAudioInit", 5);
    EXPECT_EQ(5, NuviAudioInit());

    engine_.SetAnswer(1501, 3, 0, "reply", 5);
    Done done;
    NAEControlInfo info = {};
    info.cmd = 1501;
    info.arg1 = 3;
    info.arg2 = 5;
    info.context = &done;
    info.done = OnDone;
    EXPECT_EQ(0u, NAEControl(&info));
    EXPECT_EQ(1u, done.calls);
    EXPECT_EQ("reply", done.data);
    EXPECT_EQ(3u, done.value);

    NAEStreamAttr attr = {};
    attr.type = NAE_STREAM_RTP;
    attr.protocol = 15;
    void *stream = NAEStreamOpen(&attr);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(4, NAEStreamWrite(stream, "pkt1", 4));
    char buf[16];
    EXPECT_EQ(4, NAEStreamRead(stream, buf, sizeof(buf)));
    EXPECT_EQ("pkt1", std::string(buf, 4));
    EXPECT_EQ(0, NAEStreamRead(stream, buf, sizeof(buf)));
    (void)NAEStreamClose(stream);

    static std::atomic<u32> events{0};
    events = 0;
    ASSERT_EQ(0, NAESubscribe([](const NAEEvent *event, void *) { events += event->type; }, nullptr));
    ASSERT_EQ(0, engine_.Raise(6, 0, 0, nullptr, 0));
    EXPECT_EQ(6u, events.load());

    std::string out;
    NAEDebugInfo debug = {NAE_DEBUG_MODULE_MIC, 0, "list", 0, nullptr, &out,
                          [](const char *text, u32, void *context) { *static_cast<std::string *>(context) += text; }};
    EXPECT_EQ(0, NAEDebug(&debug));
    EXPECT_EQ("ok", out);

    ASSERT_EQ(0, NAESetLogger([](const char *, i32, const char *, void *) {}, nullptr));

    std::vector<std::string> want = {"NuviAudioInit",
                                     "NAEControl cmd=1501 subCmd=0 arg1=3 arg2=5 extLen=0",
                                     "NAEStreamOpen type=1 direction=0 track=0 protocol=15 slot=0",
                                     "NAEStreamClose stream",
                                     "NAESubscribe callback",
                                     "NAEDebug module=7 cmd=list argc=0",
                                     "NAESetLogger callback"};
    ASSERT_EQ(want.size(), engine_.CallCount());
    for (u32 i = 0; i < want.size(); i++) {
        EXPECT_EQ(want[i], engine_.Line(i));
    }
    EXPECT_EQ(0u, TraceCount("load lib"));
}

// ---- copies of the library in a folder of their own ----

template <typename F>
void Bind(void *handle, const char *name, F &fn)
{
    fn = reinterpret_cast<F>(dlsym(handle, name));
    ASSERT_NE(nullptr, reinterpret_cast<void *>(fn)) << name;
}

// The nine bridge functions of a copy of libnuvi_audio.so; copies stay loaded.
struct CopiedBridge {
    TempDir dir;
    decltype(&NuviAudioInit) init = nullptr;
    decltype(&NAEStreamOpen) open = nullptr;
    decltype(&NAEStreamClose) close = nullptr;
    decltype(&NAEStreamWrite) write = nullptr;
    decltype(&NAEStreamRead) read = nullptr;
    decltype(&NAESubscribe) subscribe = nullptr;
    decltype(&NAESetLogger) setLogger = nullptr;
    decltype(&NAEControl) control = nullptr;
    decltype(&NAEDebug) debug = nullptr;
    decltype(&AudioSetupEngine) setup = nullptr;

    // engine: the engine library to put beside the copy, empty for none.
    void Load(const std::string &engine)
    {
        namespace fs = std::filesystem;
        fs::copy_file(BuildLibDir() + "/libnuvi_audio.so", dir.file("libnuvi_audio.so"));
        if (!engine.empty()) {
            fs::copy_file(engine, dir.file(AUD_ENGINE_LIBRARY));
        }
        void *lib = dlopen(dir.file("libnuvi_audio.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, lib) << dlerror();
        // The bridge's symbols are the server's own (AUD_SERVER_SYMBOL).
        Bind(lib, "AudSerNuviAudioInit", init);
        Bind(lib, "AudSerNAEStreamOpen", open);
        Bind(lib, "AudSerNAEStreamClose", close);
        Bind(lib, "AudSerNAEStreamWrite", write);
        Bind(lib, "AudSerNAEStreamRead", read);
        Bind(lib, "AudSerNAESubscribe", subscribe);
        Bind(lib, "AudSerNAESetLogger", setLogger);
        Bind(lib, "AudSerNAEControl", control);
        Bind(lib, "AudSerNAEDebug", debug);
        Bind(lib, "AudioSetupEngine", setup);
        ASSERT_NE(reinterpret_cast<void *>(control), reinterpret_cast<void *>(&NAEControl));
    }
};

// The stand-in is loaded in this process under the engine's file name, so a
// load by bare name would find it; the copy looks only in its own folder.
// Without the library every call fails at once (NAEControl with the "no
// audio engine" status); the library is looked for again only by a setup
// attempt, which logs its absence once.
TEST_F(EngineBridge, WithoutTheLibraryBesideItEveryCallFailsAtOnce)
{
    CopiedBridge copy;
    ASSERT_NO_FATAL_FAILURE(copy.Load(""));
    int token = 0;
    NAEStreamAttr attr = {};
    NAEControlInfo info = {};
    NAEDebugInfo debug = {};
    char buf[8];
    EXPECT_EQ(-1, copy.init());
    EXPECT_EQ(nullptr, copy.open(&attr));
    EXPECT_EQ(&token, copy.close(&token));
    EXPECT_EQ(-1, copy.write(&token, "x", 1));
    EXPECT_EQ(-1, copy.read(&token, buf, sizeof(buf)));
    EXPECT_EQ(-1, copy.subscribe([](const NAEEvent *, void *) {}, nullptr));
    EXPECT_EQ(-1, copy.setLogger([](const char *, i32, const char *, void *) {}, nullptr));
    EXPECT_EQ(AUD_ERR_NO_ENGINE, copy.control(&info));
    EXPECT_EQ(-1, copy.debug(&debug));
    EXPECT_EQ(0u, engine_.CallCount());
    EXPECT_EQ(0u, TraceCount("load lib"));

    for (int attempt = 0; attempt < 3; attempt++) {
        EXPECT_EQ(-1, copy.setup());
    }
    EXPECT_EQ(1u, TraceCount("load lib " AUD_ENGINE_LIBRARY ", err:")) << TraceIndex("load lib");
    EXPECT_EQ(0u, TraceCount("setup nuvi audio engine start"));
    EXPECT_EQ(AUD_ERR_NO_ENGINE, copy.control(&info));

    // an engine installed later is found by the next setup attempt
    std::filesystem::copy_file(StandinPath(), copy.dir.file(AUD_ENGINE_LIBRARY));
    (void)copy.setup();
    info.cmd = 1003;
    EXPECT_EQ(0u, copy.control(&info));
    EXPECT_EQ(1u, TraceCount("load lib"));
}

TEST_F(EngineBridge, AMissingEntryGivesItsFailureResultAndTheOthersForward)
{
    CopiedBridge copy;
    ASSERT_NO_FATAL_FAILURE(copy.Load(AUD_ENGINE_PARTIAL_DIR "/" AUD_ENGINE_LIBRARY));
    int token = 0;
    NAEStreamAttr attr = {};
    NAEControlInfo info = {};
    info.cmd = 1003;
    NAEDebugInfo debug = {};
    char buf[8];
    EXPECT_EQ(7, copy.init());
    EXPECT_EQ(1004u, copy.control(&info));
    EXPECT_EQ(nullptr, copy.open(&attr));
    EXPECT_EQ(&token, copy.close(&token));
    EXPECT_EQ(-1, copy.write(&token, "x", 1));
    EXPECT_EQ(-1, copy.read(&token, buf, sizeof(buf)));
    EXPECT_EQ(-1, copy.subscribe([](const NAEEvent *, void *) {}, nullptr));
    EXPECT_EQ(-1, copy.setLogger([](const char *, i32, const char *, void *) {}, nullptr));
    EXPECT_EQ(-1, copy.debug(&debug));
    EXPECT_EQ(0u, TraceCount("load lib"));  // opened once, missing entries are not retried
    EXPECT_EQ(0u, engine_.CallCount());
}

// ---- engine setup ----

TEST_F(EngineBridge, SetupWaitsForReadinessThenSubscribesRegistersTheLogSinkAndReplays)
{
    engine_.SetNotReady(2);
    EXPECT_EQ(0, AudioSetupEngine());

    std::vector<std::string> want = {"NAEControl cmd=1003 subCmd=0 arg1=0 arg2=0 extLen=0",
                                     "NAEControl cmd=1003 subCmd=0 arg1=0 arg2=0 extLen=0",
                                     "NAEControl cmd=1003 subCmd=0 arg1=0 arg2=0 extLen=0", "NAESubscribe callback",
                                     "NAESetLogger callback"};
    ASSERT_LE(want.size(), engine_.CallCount());
    for (u32 i = 0; i < want.size(); i++) {
        EXPECT_EQ(want[i], engine_.Line(i));
    }
    const char *order[] = {"setup nuvi audio engine start",
                           "waiting engine service ready, waitSeconds:0",
                           "waiting engine service ready, waitSeconds:1",
                           "engine service ready, waitSeconds:2",
                           "NAESubscribe ret: 0",
                           "NAESetLogger ret: 0",
                           "Audio Apply Last om config finished. ret: 0"};
    long last = -1;
    for (const char *text : order) {
        long at = TraceIndex(text);
        EXPECT_GT(at, last) << text;
        last = at;
    }
    EXPECT_EQ(2u, TraceCount("waiting engine service ready"));

    // the registered sink is the server's
    aud_test::SshClear();
    ASSERT_EQ(0, engine_.Log(NAE_LOG_KIND_DEBUG_TRACE, 2, "from the engine"));
    EXPECT_EQ(1u, TraceCount("[WARN][:0][Audio]#NAE_DEBUG_TRACE# from the engine"));
}

std::atomic<u32> g_setupsOver{0};
void CountSetupOver() { g_setupsOver++; }

// The setup waits on a thread of its own; meanwhile a control request is
// answered not ready at once, completion included, without reaching the
// engine (which would hold it until ready); once ready, requests go through.
TEST_F(EngineBridge, WhileTheSetupWaitsForReadinessControlIsAnsweredNotReadyAtOnce)
{
    engine_.SetNotReady(NAE_STANDIN_NEVER_READY);
    engine_.SetNotReadyWait(3600 * 1000);  // a readiness request waits until released
    const u32 over = g_setupsOver.load();
    ASSERT_EQ(0u, AudioStartEngineSetup(CountSetupOver));
    ASSERT_TRUE(WaitFor([this] { return engine_.CountOf("NAEControl") == 1; }));
    EXPECT_EQ(1u, AudioStartEngineSetup(CountSetupOver));  // one attempt at a time

    Done d;
    NAEControlInfo info = {};
    info.cmd = 1501;
    info.context = &d;
    info.done = OnDone;
    EXPECT_EQ(NAE_ERR_NOT_READY, NAEControl(&info));
    EXPECT_EQ(1u, d.calls);
    EXPECT_EQ(NAE_ERR_NOT_READY, d.result);
    EXPECT_EQ(1501u, d.value);
    EXPECT_EQ(NAE_ERR_NOT_READY, info.result);
    EXPECT_EQ(1u, engine_.CountOf("NAEControl"));  // the readiness request only

    engine_.SetNotReady(0);
    ASSERT_TRUE(WaitFor([over] { return g_setupsOver.load() == over + 1; }));
    EXPECT_EQ(1u, engine_.CountOf("NAESubscribe"));
    EXPECT_EQ(1u, TraceCount("engine service ready, waitSeconds:0"));
    Done after;
    info.context = &after;
    EXPECT_EQ(0u, NAEControl(&info));
    EXPECT_EQ(1u, after.calls);
    EXPECT_TRUE(HasControl(engine_, "NAEControl cmd=1501 subCmd=0 arg1=0 arg2=0 extLen=0"));
}

TEST_F(EngineBridge, SetupLogsAnUnexpectedReadinessResultAndKeepsWaiting)
{
    engine_.SetAnswer(1003, 0, 0x77, nullptr, 0);
    std::thread setup([] { EXPECT_EQ(0, AudioSetupEngine()); });
    ASSERT_TRUE(WaitFor([this] { return engine_.CountOf("NAEControl") >= 1; }));
    engine_.SetAnswer(1003, 0, 0, nullptr, 0);
    setup.join();
    u32 controls = engine_.CountOf("NAEControl");
    ASSERT_GE(controls, 2u);
    EXPECT_EQ(controls - 1, TraceCount("waiting engine service ready error[0x77], waitSeconds:"));
    EXPECT_EQ(1u, TraceCount("waiting engine service ready error[0x77], waitSeconds:0"));
    EXPECT_EQ(1u, TraceCount("engine service ready, waitSeconds:" + std::to_string(controls - 1)));
}

TEST_F(EngineBridge, SetupFailsWhenSubscriptionOrLogSinkIsRefused)
{
    struct Case {
        const char *function;
        const char *line;
    };
    const Case cases[] = {{"NAESubscribe", "NAESubscribe ret: -1"}, {"NAESetLogger", "NAESetLogger ret: -1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        engine_.Reset();
        aud_test::SshClear();
        engine_.SetResult(c.function, -1);
        EXPECT_EQ(-1, AudioSetupEngine());
        EXPECT_EQ(1u, TraceCount(c.line));
        // the other steps still run
        EXPECT_EQ(1u, engine_.CountOf("NAESubscribe"));
        EXPECT_EQ(1u, engine_.CountOf("NAESetLogger"));
        EXPECT_EQ(1u, TraceCount("Audio Apply Last om config finished."));
    }
}

TEST_F(EngineBridge, EngineLogsGoByKindAndLevel)
{
    struct Case {
        const char *kind;
        i32 level;
        std::vector<std::string> traces;  // exactly these lines
    };
    const Case cases[] = {
        // the audio log only (its own trace line), at debug level
        {NAE_LOG_KIND_DEBUG_LOG, 4, {"[INFO][A:1][Audio]text"}},
        {NAE_LOG_KIND_DEBUG_LOG, 0, {"[ERROR][A:1][Audio]text"}},
        {NAE_LOG_KIND_OPER_LOG, 1, {"[ERROR][:0][Audio]#NAE_OPER_LOG# text"}},
        {NAE_LOG_KIND_OPER_LOG, 3, {"[INFO][:0][Audio]#NAE_OPER_LOG# text"}},
        {NAE_LOG_KIND_DEBUG_TRACE, 2, {"[WARN][:0][Audio]#NAE_DEBUG_TRACE# text"}},
        {"OTHER", 4, {"[INFO][:0][Audio]#OTHER# text"}},
        {"OTHER", 7, {"[INFO][:0][Audio]#OTHER# text"}},
        {"OTHER", -1, {"[INFO][:0][Audio]#OTHER# text"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.level));
        aud_test::SshClear();
        AudioOnNAELog(c.kind, c.level, "text");
        EXPECT_EQ(c.traces, aud_test::TraceLines());
    }
}

// In children: the log server for "Audio.log", the message system as
// "AUDIO_MAIN" with a stand-in "AUDIOCTRL" that records what it takes.
struct Services {
    TempDir tmp;

    void Start()
    {
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, AudioLogInit());
    }
    std::string LogText()
    {
        std::string text;
        EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), AudioGetLogId(), "Audio.log", &text));
        return text;
    }
};

std::mutex g_takenMutex;
std::vector<AudioMsg> g_taken;

u32 RecordTaken(TagMsgBlock *block)
{
    AudioMsg msg = {};
    if (AudSerParseOsMsg(block, &msg) == 0) {
        std::lock_guard<std::mutex> lock(g_takenMutex);
        g_taken.push_back(msg);
    }
    return 0;
}

size_t TakenOf(u16 msgId)
{
    std::lock_guard<std::mutex> lock(g_takenMutex);
    return static_cast<size_t>(std::count_if(g_taken.begin(), g_taken.end(),
                                             [msgId](const AudioMsg &msg) { return msg.msgId == msgId; }));
}

// The test plays the control task: it drives the heartbeat ticks and runs
// the setup again when the retry message has been taken.
TEST_F(EngineBridge, AFailedSetupIsRetriedAfterWaitsThatDoubleUpToTheCap)
{
    ExpectChildPasses([this] {
        Services s;
        ASSERT_NO_FATAL_FAILURE(s.Start());
        nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordTaken);
        aud_test::SshClear();
        engine_.SetResult("NAESubscribe", -1);
        AudioSetupEngineWithRetry();
        EXPECT_EQ(1u, TraceCount("set nae failed, go to retry"));
        EXPECT_EQ(0u, TraceCount("setup nae succes"));

        // one tick, then a marker behind it: what the tick posted is taken
        // before the marker; the retry messages taken so far
        size_t markers = 0;
        auto tick = [&markers] {
            AudEngineRetryTick();
            AudioMsg marker = {};
            marker.msgId = MSG_SLAVE_SSH_RECOVERY;
            EXPECT_EQ(0u, AudioSerTransferMsg(AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, &marker, 0));
            ++markers;
            EXPECT_TRUE(WaitFor([&markers] { return TakenOf(MSG_SLAVE_SSH_RECOVERY) == markers; }));
            return TakenOf(MSG_RETRY_SETUP_ENGINE);
        };
        // ten retries, each posted once its wait is over
        std::vector<u32> waits;
        u32 ticks = 0;
        while (waits.size() < 10 && ticks <= AUD_ENGINE_RETRY_MAX_TICKS) {
            ticks++;
            if (tick() > waits.size()) {
                waits.push_back(ticks);
                ticks = 0;
                AudioSetupEngineWithRetry();  // the retry message's handling
            }
        }
        EXPECT_EQ((std::vector<u32>{1, 2, 4, 8, 16, 32, 64, 64, 64, 64}), waits);
        {
            std::lock_guard<std::mutex> lock(g_takenMutex);
            for (const AudioMsg &msg : g_taken) {
                EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDIOCTRL), msg.taskId);
            }
        }
        // the tenth post since start is traced as an error, once
        EXPECT_EQ(1u, TraceCount("AudRetrySetupEngine send msg:"));
        long tenth = TraceIndex("[AudEngineRetryTick] AudRetrySetupEngine send msg:165, try: 10");
        ASSERT_GE(tenth, 0);
        EXPECT_EQ(0u, aud_test::TraceLines()[tenth].rfind("[ERROR]", 0));

        // a setup that succeeds schedules nothing, marks the streams for
        // reopening, and the next failure waits one tick again
        engine_.Reset();
        aud_test::SshClear();
        AudioSetupEngineWithRetry();
        EXPECT_LT(TraceIndex("setup nae succes"), TraceIndex("engine died"));
        EXPECT_GE(TraceIndex("setup nae succes"), 0);
        for (u32 i = 0; i < 2 * AUD_ENGINE_RETRY_MAX_TICKS; i++) {
            EXPECT_EQ(10u, tick());
        }
        engine_.SetResult("NAESubscribe", -1);
        AudioSetupEngineWithRetry();
        EXPECT_EQ(11u, tick());

        std::string log = s.LogText();
        EXPECT_EQ(12u, Count(log, "set nae failed, go to retry")) << log;
        EXPECT_EQ(1u, Count(log, "setup nae succes")) << log;
    });
}

TEST_F(EngineBridge, AnEngineDebugLogGoesOnlyToTheAudioLog)
{
    ExpectChildPasses([] {
        Services s;
        ASSERT_NO_FATAL_FAILURE(s.Start());
        AudioOnNAELog(NAE_LOG_KIND_DEBUG_LOG, 4, "engine debug line");
        AudioOnNAELog(NAE_LOG_KIND_DEBUG_TRACE, 4, "engine trace line");
        std::string log = s.LogText();
        EXPECT_EQ(1u, Count(log, "engine debug line")) << log;
        EXPECT_EQ(0u, Count(log, "engine trace line")) << log;
    });
}

}  // namespace

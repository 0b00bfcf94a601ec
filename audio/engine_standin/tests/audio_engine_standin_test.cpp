// Audio engine stand-in: recorded calls, control answers and readiness,
// stream loopback, events and the log sink, reached as the bridge reaches it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_audio_engine_standin.h"
#include "nuvi_testing.h"

namespace {

using nuvi::testing::AudioEngineStandin;
using nuvi::testing::AudioEngineStandinPath;

// What a completion delivered. calls tells a completion that ran once from one that ran twice or
// not at all.
struct Done {
    u32 calls = 0;
    u32 value = 0;
    u32 result = 0;
    std::string data;
};

// The completion behind every request made through Control. The bytes are copied because they are
// valid only during the call; null data becomes an empty string.
void OnDone(void *context, u32 value, u32 result, const void *data, i32 len)
{
    Done *d = static_cast<Done *>(context);
    d->calls++;
    d->value = value;
    d->result = result;
    d->data = data != nullptr ? std::string(static_cast<const char *>(data), len) : std::string();
}

class EngineStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.ok()) << engine_.error();
        // Opening a path that is already loaded gives the same instance and adds a reference,
        // which TearDown gives back.
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << dlerror();
        Bind("NuviAudioInit", init_);
        Bind("NAEStreamOpen", open_);
        Bind("NAEStreamClose", close_);
        Bind("NAEStreamWrite", write_);
        Bind("NAEStreamRead", read_);
        Bind("NAESubscribe", subscribe_);
        Bind("NAESetLogger", setLogger_);
        Bind("NAEControl", control_);
        Bind("NAEDebug", debug_);
        // The library and its state stay loaded for the whole process, so calls, answers and
        // streams of the previous test have to be cleared here.
        engine_.Reset();
    }
    void TearDown() override
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    template <typename F>
    void Bind(const char *name, F &fn)
    {
        fn = reinterpret_cast<F>(dlsym(handle_, name));
        ASSERT_NE(nullptr, reinterpret_cast<void *>(fn)) << name;
    }
    // Makes one request with the fixed arguments 7 and -2, which the answers by argument rely on,
    // and checks on each call that info carries the command and the same result as the return
    // value.
    u32 Control(u32 cmd, Done *done, void *ext = nullptr, i32 extLen = 0)
    {
        NAEControlInfo info = {};
        info.cmd = cmd;
        info.arg1 = 7;
        info.arg2 = -2;
        info.extArgs = ext;
        info.extLen = extLen;
        info.context = done;
        info.done = OnDone;
        u32 ret = control_(&info);
        EXPECT_EQ(cmd, info.respMsgId);
        EXPECT_EQ(ret, info.result);
        return ret;
    }

    // Must stay declared before engine_, whose initialiser reads it; members are initialised in
    // order of declaration.
    std::string path_ = AudioEngineStandinPath();
    AudioEngineStandin engine_{path_};
    void *handle_ = nullptr;
    decltype(&NuviAudioInit) init_ = nullptr;
    decltype(&NAEStreamOpen) open_ = nullptr;
    decltype(&NAEStreamClose) close_ = nullptr;
    decltype(&NAEStreamWrite) write_ = nullptr;
    decltype(&NAEStreamRead) read_ = nullptr;
    decltype(&NAESubscribe) subscribe_ = nullptr;
    decltype(&NAESetLogger) setLogger_ = nullptr;
    decltype(&NAEControl) control_ = nullptr;
    decltype(&NAEDebug) debug_ = nullptr;
};

TEST_F(EngineStandin, ControlAnswersFromItsTableAndRecordsEveryCall)
{
    const char reply[] = "abcd";
    // Length 4 leaves out the terminating zero of reply.
    engine_.SetAnswer(1501, 9, 0, reply, 4);
    engine_.SetAnswer(1502, 0, 0x55, nullptr, 0);
    char ext[3] = {1, 2, 3};
    Done a, b, c;
    EXPECT_EQ(0u, Control(1501, &a, ext, 3));
    EXPECT_EQ(0x55u, Control(1502, &b));
    // No answer is set for 1003, so it gets the default of result 0 and no data.
    EXPECT_EQ(0u, Control(1003, &c));
    EXPECT_EQ(1u, a.calls);
    EXPECT_EQ(9u, a.value);
    EXPECT_EQ("abcd", a.data);
    EXPECT_EQ(0x55u, b.result);
    EXPECT_EQ("", c.data);
    EXPECT_EQ(0, init_());
    // Three requests and the init call, so the init line has index 3.
    ASSERT_EQ(4u, engine_.CallCount());
    EXPECT_EQ("NAEControl cmd=1501 subCmd=0 arg1=7 arg2=-2 extLen=3", engine_.Line(0));
    EXPECT_EQ("NuviAudioInit", engine_.Line(3));
    EXPECT_EQ(3u, engine_.CountOf("NAEControl"));
    char got[8] = {};
    EXPECT_EQ(3, engine_.ControlExt(0, got, sizeof(got)));
    EXPECT_EQ(0, memcmp(ext, got, 3));
    // The second request had no extArgs, yet it has an entry of length 0; -1 is kept for an index
    // past the end.
    EXPECT_EQ(0, engine_.ControlExt(1, got, sizeof(got)));
    // Only the three requests have extArgs entries, the init call has none, so index 3 is past the
    // end.
    EXPECT_EQ(-1, engine_.ControlExt(3, got, sizeof(got)));
}

TEST_F(EngineStandin, AnswersByArgumentsComeBeforeTheAnswerOfTheCommand)
{
    engine_.SetAnswer(1501, 1, 0, "cmd", 3);
    Done plain;
    EXPECT_EQ(0u, Control(1501, &plain));
    EXPECT_EQ("cmd", plain.data);
    // Control sends arg1 7, so this entry must not match; were arg1 ignored, "other" would come
    // back.
    engine_.SetArgAnswer(1501, 8, NAE_STANDIN_ANY_ARG, 2, 0, "other", 5);  // another arg1
    engine_.SetArgAnswer(1501, 7, NAE_STANDIN_ANY_ARG, 3, 0, "any", 3);
    Done any;
    EXPECT_EQ(0u, Control(1501, &any));
    EXPECT_EQ("any", any.data);
    EXPECT_EQ(3u, any.value);
    // Both the any-arg2 entry and this one now match 7 and -2; the exact one has to win, with its
    // own result 0x21.
    engine_.SetArgAnswer(1501, 7, -2, 4, 0x21, "exact", 5);
    Done exact;
    EXPECT_EQ(0x21u, Control(1501, &exact));
    EXPECT_EQ("exact", exact.data);
    // Clears both tables, so the same request falls back to the default.
    engine_.Reset();
    Done reset;
    EXPECT_EQ(0u, Control(1501, &reset));
    EXPECT_EQ("", reset.data);
}

TEST_F(EngineStandin, NotReadyCompletesAndReturnsTheNotReadyCode)
{
    // The count covers requests of any command: 1003 and 1501 use it up, and the third request is
    // answered.
    engine_.SetNotReady(2);
    Done d;
    EXPECT_EQ(NAE_ERR_NOT_READY, Control(1003, &d));
    EXPECT_EQ(NAE_ERR_NOT_READY, d.result);
    EXPECT_EQ(NAE_ERR_NOT_READY, Control(1501, &d));
    EXPECT_EQ(0u, Control(1003, &d));
    // Refused requests completed as well: two refusals and one answer.
    EXPECT_EQ(3u, d.calls);

    // Five refusals in a row show that this value is not counted down.
    engine_.SetNotReady(NAE_STANDIN_NEVER_READY);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(NAE_ERR_NOT_READY, Control(1003, &d));
    }
    NAEControlInfo bare = {};  // no completion
    // done stays null, so the refusal arrives through the return value alone.
    bare.cmd = 1003;
    EXPECT_EQ(NAE_ERR_NOT_READY, control_(&bare));
    EXPECT_EQ(static_cast<u32>(-1), control_(nullptr));
}

// A request held waiting for readiness goes on as soon as the engine is
// ready; one still waiting when the wait changes is refused at once.
TEST_F(EngineStandin, NotReadyRequestWaitsForReadinessAndGoesOnOnceReady)
{
    engine_.SetNotReady(NAE_STANDIN_NEVER_READY);
    // An hour, so that only a release, not the timeout, can end the wait within a test run.
    engine_.SetNotReadyWait(3600 * 1000);
    struct Case {
        const char *what;
        std::function<void()> release;
        u32 result;
    };
    // Both cases end the same wait but differ in what the request then finds: notReady at 0 gives
    // the default answer, while a changed wait time leaves it not ready and so refused.
    const Case cases[] = {
        {"made ready", [this] { engine_.SetNotReady(0); }, 0u},
        {"wait cut short", [this] { engine_.SetNotReadyWait(0); }, NAE_ERR_NOT_READY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, since the release before has changed one of the two values.
        engine_.SetNotReady(NAE_STANDIN_NEVER_READY);
        engine_.SetNotReadyWait(3600 * 1000);
        // The record is not reset between the cases, so the new request is recognised by the count
        // going up by one.
        const u32 calls = engine_.CountOf("NAEControl");
        Done d;
        // Runs on its own thread, because the call does not return until it is released.
        std::future<u32> held = std::async(std::launch::async, [this, &d] { return Control(1003, &d); });
        // The request is recorded and starts its wait under one hold of the lock, and CountOf
        // needs that lock. Once the count has risen, the request is therefore already waiting, and
        // the release cannot come too early.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return engine_.CountOf("NAEControl") == calls + 1; }));
        // A zero wait only asks whether the result is there; timeout means the request is still
        // held.
        EXPECT_EQ(std::future_status::timeout, held.wait_for(std::chrono::milliseconds(0)));
        c.release();
        // get() joins the result with this thread, so d may be read afterwards without a lock.
        EXPECT_EQ(c.result, held.get());
        EXPECT_EQ(c.result, d.result);
        EXPECT_EQ(1u, d.calls);
    }
}

TEST_F(EngineStandin, StreamsLoopWrittenPacketsBackInOrder)
{
    NAEStreamAttr attr = {};
    attr.type = NAE_STREAM_RTP;
    attr.direction = NAE_STREAM_SEND;
    attr.protocol = 15;
    attr.streamIndex = 4;
    void *s = open_(&attr);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("NAEStreamOpen type=1 direction=1 track=0 protocol=15 slot=4", engine_.Line(0));

    char buf[16];
    EXPECT_EQ(0, read_(s, buf, sizeof(buf)));  // nothing ready
    for (u32 i = 0; i < 3; i++) {
        std::string p = "packet" + std::to_string(i);
        EXPECT_EQ(static_cast<i32>(p.size()), write_(s, p.data(), static_cast<u32>(p.size())));
    }
    // Although this is a send stream, no stream reader is registered after the reset, so the
    // packet is queued behind the three written ones.
    ASSERT_EQ(0, engine_.Push(s, "pushed", 6));
    // "packet0" has 7 bytes and does not fit in 4. The loop below has to see it first, which
    // proves that the refused read did not consume it.
    EXPECT_EQ(-1, read_(s, buf, 4));  // too small: kept
    for (const char *want : {"packet0", "packet1", "packet2", "pushed"}) {
        i32 n = read_(s, buf, sizeof(buf));
        ASSERT_GT(n, 0);
        EXPECT_EQ(want, std::string(buf, n));
    }
    EXPECT_EQ(0, read_(s, buf, sizeof(buf)));
    // Reading did not take anything from the written packets, and the pushed one is not among
    // them.
    EXPECT_EQ(3u, engine_.WrittenCount(s));
    EXPECT_EQ(7, engine_.Written(s, 2, buf, sizeof(buf)));
    EXPECT_EQ("packet2", std::string(buf, 7));

    NAEStreamAttr seen = {};
    void *h = nullptr;
    int open = 0;
    ASSERT_EQ(1u, engine_.StreamCount());
    ASSERT_EQ(1, engine_.StreamAt(0, &h, &seen, &open));
    EXPECT_EQ(s, h);
    EXPECT_EQ(15u, seen.protocol);
    EXPECT_EQ(1, open);

    close_(s);
    // A closed stream stays in the list under its old index, only no longer open.
    ASSERT_EQ(1, engine_.StreamAt(0, &h, &seen, &open));
    EXPECT_EQ(0, open);
    EXPECT_EQ(-1, write_(s, "x", 1));
    EXPECT_EQ(-1, read_(s, buf, sizeof(buf)));
    EXPECT_EQ(-1, engine_.Push(s, "x", 1));
    // An address that was never handed out as a handle; it is only compared, so the write fails
    // with -1.
    int unknown = 0;
    EXPECT_EQ(-1, write_(&unknown, "x", 1));

    // Makes the next open fail although its attributes are valid.
    engine_.SetResult("NAEStreamOpen", -1);
    EXPECT_EQ(nullptr, open_(&attr));
    EXPECT_EQ(nullptr, open_(nullptr));
}

// What the subscriber saw. It is filled on the engine thread and read by the test without a lock,
// which works because Raise joins that thread before it returns.
struct Seen {
    std::thread::id thread;
    NAEEvent event = {};
    std::string data;
    void *context = nullptr;
};

TEST_F(EngineStandin, EventsReachTheSubscriberOnAnEngineThread)
{
    Seen seen;
    EXPECT_EQ(-1, engine_.Raise(7, 3, 1, nullptr, 0));  // no subscriber yet
    // Captures nothing, so it converts to the plain function pointer the subscription takes; the
    // Seen object comes in through context.
    auto onEvent = [](const NAEEvent *event, void *context) {
        Seen *s = static_cast<Seen *>(context);
        s->thread = std::this_thread::get_id();
        s->event = *event;
        s->data.assign(static_cast<const char *>(event->data), event->dataLen);
        s->context = context;
    };
    ASSERT_EQ(0, subscribe_(onEvent, &seen));
    // The value needs more than 32 bits: cut to a u32 it would arrive as 1.
    ASSERT_EQ(0, engine_.Raise(6, 2, 0x100000001ull, "0123456789", 10));
    EXPECT_NE(std::this_thread::get_id(), seen.thread);
    EXPECT_EQ(6u, seen.event.type);
    EXPECT_EQ(2u, seen.event.subType);
    EXPECT_EQ(0x100000001ull, seen.event.value);
    EXPECT_EQ("0123456789", seen.data);
    EXPECT_EQ(&seen, seen.context);

    // With a failing result the null callback is not registered, so the next event still reaches
    // the first subscriber.
    engine_.SetResult("NAESubscribe", -1);
    EXPECT_EQ(-1, subscribe_(nullptr, nullptr));
    EXPECT_EQ(0, engine_.Raise(1, 0, 0, nullptr, 0));  // the first one stays
    EXPECT_EQ(1u, seen.event.type);
    // An event raised without data carries a null pointer, not the address of an empty buffer.
    EXPECT_EQ(nullptr, seen.event.data);
}

TEST_F(EngineStandin, LogSinkAndDebugCommands)
{
    struct Sink {
        std::string line;
    } sink;
    // Without a sink the call reports -1; after the reset none is registered.
    EXPECT_EQ(-1, engine_.Log("NAE_DEBUG_LOG", 1, "x"));
    ASSERT_EQ(0, setLogger_(
                     [](const char *kind, i32 level, const char *text, void *context) {
                         static_cast<Sink *>(context)->line =
                             std::string(kind) + "/" + std::to_string(level) + "/" + text;
                     },
                     &sink));
    ASSERT_EQ(0, engine_.Log("NAE_OPER_LOG", 4, "hello"));
    EXPECT_EQ("NAE_OPER_LOG/4/hello", sink.line);

    std::string out;
    char a0[] = "one", a1[] = "two";
    char *argv[] = {a0, a1};
    // The output callback appends to out, so a second call of it would show up as doubled text.
    NAEDebugInfo info = {NAE_DEBUG_MODULE_MASTER, 0, "show", 2, argv, &out,
                         [](const char *text, u32, void *context) { *static_cast<std::string *>(context) += text; }};
    engine_.SetDebugOutput("result text");
    EXPECT_EQ(0, debug_(&info));
    EXPECT_EQ("result text", out);
    // The arguments follow the fixed part of the line, each after one space.
    EXPECT_EQ("NAEDebug module=5 cmd=show argc=2 one two", engine_.Line(engine_.CallCount() - 1));
    engine_.SetResult("NAEDebug", -1);
    // The set result reaches the caller of a valid request; the null one below is refused with -1
    // whatever result is set.
    EXPECT_EQ(-1, debug_(&info));
    EXPECT_EQ(-1, debug_(nullptr));
}

}  // namespace

// The FMQ tasks and the DSP task AUDXPU over the real message system and
// the real node queues: every case runs in a forked child that is
// "AUDIO_MAIN", with the task under test registered and its entry on a
// thread of its own. AUDCTRL is not run; the case sets its initialised
// flag so the entries go on. The DSP library is the test library of
// build/test_modules/aud_dsp, which the XPU task opens from that folder.
#include <dlfcn.h>
#include <unistd.h>
#include <pthread.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_test_dsp.h"
#include "aud_fmq.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nae_ctrl.h"
#include "os_msg.h"
#include "os_sem.h"

namespace {

using TaskEntryFn = void *(*)(void *);

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;

const char kDspDir[] = AUD_TEST_DSP_DIR;
const char kDspFile[] = AUD_TEST_DSP_FILE;
const char kDspPath[] = AUD_TEST_DSP_DIR "/" AUD_TEST_DSP_FILE;

// Waits (bounded) until pred holds, checking every millisecond.
bool WaitUntil(const std::function<bool()> &pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitLine(LogRecorder &log, const std::string &fragment)
{
    return WaitUntil([&] { return !log.Matching(fragment).empty(); });
}

// One engine task of the table: registered with its handler, its entry on
// a thread; unregistered (which ends its loop) and joined at the end.
class Task {
public:
    Task(u32 taskId, OsMsgHandler handler, TaskEntryFn entry) : taskId_(taskId), name_(AudGetTaskName(taskId))
    {
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        EXPECT_EQ(0u, OsMsgRegTask(name_, AUD_TASK_QUEUE_DEPTH, handler));
        ended_ = done_.get_future();
        thread_ = std::thread([this, entry] {
            (void)entry(nullptr);
            done_.set_value();
        });
        EXPECT_TRUE(
            WaitUntil([this] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[taskId_], __ATOMIC_ACQUIRE) != 0; }));
    }
    ~Task() { Stop(); }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    void Stop()
    {
        if (!thread_.joinable()) {
            return;
        }
        (void)OsMsgUnregTask(nullptr, 0, name_);
        EXPECT_EQ(std::future_status::ready, ended_.wait_for(std::chrono::seconds(10)));
        thread_.join();
    }

private:
    const u32 taskId_;
    const char *name_;
    std::promise<void> done_;
    std::future<void> ended_;
    std::thread thread_;
};

u32 Send(u32 src, u32 dst, u16 msgId, u64 p2 = 0)
{
    AudioMsg msg = Plain(msgId, 0, p2);
    return AudioAsynTransferMasterMsg(0, src, dst, &msg, 0);
}

std::string ThreadName()
{
    char name[16] = {0};
    (void)pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// ---- the FMQ tasks ----

// What the host's callbacks saw, one entry per call.
struct Call {
    bool write;
    u32 type;
    u32 streamIndex;
    const void *data;
    u32 length;
    void *context;
    std::string thread;
};

std::mutex g_callsMutex;
std::condition_variable g_callsChanged;
std::vector<Call> g_calls;  // guarded by g_callsMutex

void Keep(const Call &call)
{
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        g_calls.push_back(call);
    }
    g_callsChanged.notify_all();
}

void OnWrite(void *context)
{
    Keep(Call{true, 0, 0, nullptr, 0, context, ThreadName()});
}

i32 OnRead(void *context, u32 type, u32 streamIndex, const void *data, u32 length)
{
    Keep(Call{false, type, streamIndex, data, length, context, ThreadName()});
    return 0;
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    return g_calls;
}

bool WaitCalls(size_t count)
{
    std::unique_lock<std::mutex> lock(g_callsMutex);
    return g_callsChanged.wait_for(lock, std::chrono::seconds(10), [&] { return g_calls.size() >= count; });
}

struct FmqCase {
    u32 taskId;
    OsMsgHandler handler;
    TaskEntryFn entry;
    u32 sender;
    u16 msgId;
    bool write;
    u32 type;
    const char *loopLine;
};

const FmqCase kFmqCases[] = {
    {AUD_TASK_AUDFMQDOWN, AudFmqDownMsgHandler, AudFmqDownTaskEntry, AUD_TASK_AUDAI, AUD_MSG_FMQ_DOWN, true, 0,
     "FMQREAD ENTER MSG HANDEL LOOP."},
    {AUD_TASK_AUDFMQUP, AudFmqUpMsgHandler, AudFmqUpTaskEntry, AUD_TASK_AUDAI, AUD_MSG_FMQ_UP, false,
     AUD_FMQ_STREAM_ANDROID, "FMQWRITE ENTER MSG HANDEL LOOP."},
    {AUD_TASK_AUDFMQSUBMIX, AudFmqSubmixMsgHandler, AudFmqSubmixTaskEntry, AUD_TASK_AUDAO, AUD_MSG_FMQ_SUBMIX, false,
     AUD_FMQ_STREAM_SUBMIX, "FMQSUBMIX ENTER MSG HANDEL LOOP."},
};

TEST(FmqTaskTest, EachTaskCallsItsStreamCallbackOnItsOwnThread)
{
    for (const FmqCase &c : kFmqCases) {
        SCOPED_TRACE(AudGetTaskName(c.taskId));
        InEngineProcess([&] {
            LogRecorder log;
            int context = 0;
            ASSERT_EQ(0, NAESetStreamWriteCallback(OnWrite, &context));
            ASSERT_EQ(0, NAESetStreamReadCallback(OnRead, &context));
            Task task(c.taskId, c.handler, c.entry);
            // The loop line follows the loop-run flag the start waits on.
            EXPECT_TRUE(WaitUntil([&] { return !log.Matching(c.loopLine).empty(); }));
            EXPECT_EQ(1u, log.Matching(c.loopLine).size());
            EXPECT_EQ(1u, __atomic_load_n(&AudsGetTaskInfo()->initOk[c.taskId], __ATOMIC_ACQUIRE));

            // Other ids first: each task acts on its one id only.
            for (const FmqCase &other : kFmqCases) {
                if (other.msgId != c.msgId) {
                    ASSERT_EQ(0u, Send(c.sender, c.taskId, other.msgId));
                }
            }
            ASSERT_EQ(0u, Send(c.sender, c.taskId, c.msgId));
            ASSERT_EQ(0u, Send(c.sender, c.taskId, c.msgId));
            ASSERT_TRUE(WaitCalls(2));
            task.Stop();
            const std::vector<Call> calls = Calls();
            ASSERT_EQ(2u, calls.size());
            for (const Call &call : calls) {
                EXPECT_EQ(c.write, call.write);
                EXPECT_EQ(c.type, call.type);
                EXPECT_EQ(0u, call.streamIndex);
                EXPECT_EQ(nullptr, call.data);
                EXPECT_EQ(0u, call.length);
                EXPECT_EQ(&context, call.context);
                EXPECT_EQ(AudGetTaskName(c.taskId), call.thread);
            }
        });
    }
}

// A block as the message system hands it to a handler.
TagMsgBlock BlockOf(u32 src, u16 msgId)
{
    AudioMsg msg = Plain(msgId);
    msg.taskId = src;
    TagMsgBlock block = {};
    AudioMsgToOsMsg(&msg, &block, 0);
    block.uid = static_cast<u32>(getuid());
    return block;
}

TEST(FmqTaskTest, HandlersRefuseNullBlocksAndCallNothingWithoutCallback)
{
    for (const FmqCase &c : kFmqCases) {
        SCOPED_TRACE(AudGetTaskName(c.taskId));
        InEngineProcess([&] {
            LogRecorder log;
            EXPECT_EQ(1u, c.handler(nullptr));
            EXPECT_EQ(1u, log.Matching("Check pointer Failed ! osMsg is NULL ~!").size());

            // Before any callback is registered the message does nothing.
            TagMsgBlock block = BlockOf(c.sender, c.msgId);
            EXPECT_EQ(0u, c.handler(&block));
            EXPECT_TRUE(Calls().empty());

            ASSERT_EQ(0, NAESetStreamWriteCallback(OnWrite, nullptr));
            ASSERT_EQ(0, NAESetStreamReadCallback(OnRead, nullptr));
            block = BlockOf(c.sender, c.msgId);
            EXPECT_EQ(0u, c.handler(&block));
            ASSERT_EQ(1u, Calls().size());
            EXPECT_EQ(c.write, Calls()[0].write);

            // A block of another uid is refused and logged.
            block = BlockOf(c.sender, c.msgId);
            block.uid += 1;
            EXPECT_NE(0u, c.handler(&block));
            EXPECT_EQ(1u, Calls().size());
            EXPECT_EQ(1u, log.Matching("MsgHandler]Permission deny!").size());
        });
    }
}

// ---- the XPU task ----

struct DspItem {
    std::string libfile;
    std::string entry;
};

// The engine configuration of a case: the microphone words and the items.
void Configure(const std::vector<DspItem> &items, u32 count)
{
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    xml->micnum = 6;
    xml->beamout = 2;
    xml->sdmode = 1;
    AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
    *dsp = AudDspCapacityInfo{};
    dsp->num = count;
    for (size_t i = 0; i < items.size() && i < AUD_XML_DSP_ITEM_NUM; i++) {
        strncpy(dsp->item[i].libfile, items[i].libfile.c_str(), AUD_XML_NAME_LEN - 1);
        strncpy(dsp->item[i].entry, items[i].entry.c_str(), AUD_XML_NAME_LEN - 1);
    }
}

// The test library, held open by the case so its state outlives the task.
class TestDsp {
public:
    TestDsp() : handle_(dlopen(kDspPath, RTLD_NOW))
    {
        EXPECT_NE(nullptr, handle_) << dlerror();
        auto get =
            reinterpret_cast<AudTestDspGetStateFn>(handle_ != nullptr ? dlsym(handle_, "AudTestDspGetState") : nullptr);
        state_ = get != nullptr ? get() : nullptr;
        EXPECT_NE(nullptr, state_);
    }
    ~TestDsp()
    {
        if (handle_ != nullptr) {
            (void)dlclose(handle_);
        }
    }
    TestDsp(const TestDsp &) = delete;
    TestDsp &operator=(const TestDsp &) = delete;
    AudTestDspState *operator->() { return state_; }

private:
    void *handle_;
    AudTestDspState *state_ = nullptr;
};

// One requester: its semaphore, descriptor and output.
struct Requester {
    OsSem sem;
    AudDspDescriptor descriptor = {};
    u8 output[16];

    explicit Requester(u64 length = sizeof(output), bool nullOutput = false)
    {
        EXPECT_EQ(0, OsSemInit(&sem, 0, 0));
        memset(output, 0x11, sizeof(output));
        descriptor.word[0] = 0x1234;
        descriptor.word[AUD_DSP_DESC_OUT_LEN] = length;
        descriptor.word[AUD_DSP_DESC_OUT_ADDR] = nullOutput ? 0 : reinterpret_cast<uintptr_t>(output);
    }
    ~Requester() { (void)OsSemDestroy(&sem); }
    Requester(const Requester &) = delete;
    Requester &operator=(const Requester &) = delete;

    bool Released() { return OsSemWaitTimeOut(&sem, 10000) == 0; }
    bool AlreadyReleased() { return OsSemTryWait(&sem) == 0; }
    bool OutputIs(u8 value) const
    {
        for (u8 b : output) {
            if (b != value) {
                return false;
            }
        }
        return true;
    }
};

// Posts one request node to Q_XPU_DSP_IN_DATA, as a requesting task does.
void Post(void *waiter, AudDspDescriptor *descriptor)
{
    AcmQueHander *que = AudsQueHandlePtr();
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(que, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node);
    const AudDspRequest request = {waiter, descriptor};
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, &request, sizeof(request));
    ASSERT_EQ(0u, AcmQuePostEx(que, node, Q_XPU_DSP_IN_DATA));
}

void Post(Requester &r)
{
    Post(&r.sem, &r.descriptor);
}

// The child's node queues, with room for more than 20 waiting requests.
void InXpuProcess(const std::function<void(LogRecorder &)> &fn)
{
    InEngineProcess([&] {
        LogRecorder log;
        ASSERT_NE(AUDS_QUE_BAD_ID, AudsSetQueNodeNum(Q_XPU_DSP_IN_DATA, 32));
        ASSERT_EQ(0u, AudsInitSysQue());
        ASSERT_EQ(0u, AudCtrlSetLibraryFolder(kDspDir));
        fn(log);
        (void)AudsUnInitSysQue();
    });
}

u32 PoolNodesWaiting()
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_XPU_DSP_IN_DATA, &err);
}

TEST(XpuTaskTest, LoadsEveryConfiguredDspWithTheCreateParametersAndUnloadsWhenItsLoopEnds)
{
    InXpuProcess([](LogRecorder &log) {
        TestDsp dsp;
        Configure({{kDspFile, "AudTestDspEntry"}, {kDspFile, "AudTestDspEntry"}}, 2);
        Task task(AUD_TASK_AUDXPU, AudXpuMsgHandler, AudXpuTaskEntry);
        EXPECT_EQ(1u, log.Matching("Dsp idx [0] init done.").size());
        EXPECT_EQ(1u, log.Matching("Dsp idx [1] init done.").size());
        EXPECT_EQ(1u, log.Matching("Aud XPU ENTER MSG HANDEL LOOP.").size());
        EXPECT_TRUE(log.Matching("Aud XPU Init Failed!").empty());
        EXPECT_EQ(2u, dsp->entryCalls);
        EXPECT_EQ(2u, dsp->createCalls);
        const u32 expected[AUD_DSP_CREATE_PARAM_NUM] = {6, 2, 6, 90, 48, 224, 1};
        EXPECT_EQ(0, memcmp(expected, dsp->createParam.word, sizeof(expected)));
        // The engine's slave log was in the slot before the entry ran.
        EXPECT_EQ(reinterpret_cast<void *>(&AudsDebugLogVoid), reinterpret_cast<void *>(dsp->log));
        EXPECT_EQ(1u, log.Matching("test dsp create 1").size());
        EXPECT_EQ(2u, AudsGetXpuInfo()->dspNum);

        task.Stop();
        EXPECT_EQ(2u, dsp->destroyCalls);
        EXPECT_EQ(0u, dsp->destroyArg);
        EXPECT_EQ(nullptr, AudsGetXpuInfo()->handle[0]);
        EXPECT_EQ(nullptr, AudsGetXpuInfo()->handle[1]);
    });
}

// What the process hook saw of the semaphores at the moment of the call.
struct HookSeen {
    std::vector<Requester *> requesters;
    bool called = false;
    bool lastAlreadyReleased = false;
    size_t othersAlreadyReleased = 0;
};

void SeeSemaphores(AudDspDescriptor *const * /*table*/, u32 /*count*/, void *context)
{
    auto *seen = static_cast<HookSeen *>(context);
    seen->called = true;
    seen->lastAlreadyReleased = seen->requesters.back()->AlreadyReleased();
    for (size_t i = 0; i + 1 < seen->requesters.size(); i++) {
        seen->othersAlreadyReleased += seen->requesters[i]->AlreadyReleased() ? 1 : 0;
    }
}

TEST(XpuTaskTest, TwentyOneRequestsTheLastReleasedAtOnceTheTwentyProcessedInOneCall)
{
    InXpuProcess([](LogRecorder &log) {
        TestDsp dsp;
        Configure({{kDspFile, "AudTestDspEntry"}}, 1);
        Task task(AUD_TASK_AUDXPU, AudXpuMsgHandler, AudXpuTaskEntry);
        std::vector<std::unique_ptr<Requester>> requesters;
        HookSeen seen;
        for (u32 i = 0; i < AUD_DSP_REQ_MAX + 1; i++) {
            requesters.push_back(std::make_unique<Requester>());
            requesters.back()->descriptor.word[1] = i;
            seen.requesters.push_back(requesters.back().get());
            Post(*requesters.back());
        }
        dsp->hookContext = &seen;
        dsp->hook = SeeSemaphores;
        dsp->processResult = 7;
        ASSERT_EQ(0u, Send(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, AUD_MSG_XPU_DRIVE, 77));
        for (u32 i = 0; i < AUD_DSP_REQ_MAX; i++) {
            ASSERT_TRUE(requesters[i]->Released()) << i;
        }
        EXPECT_TRUE(seen.called);
        EXPECT_TRUE(seen.lastAlreadyReleased);
        EXPECT_EQ(0u, seen.othersAlreadyReleased);
        EXPECT_EQ(1u, dsp->processCalls);
        ASSERT_EQ(AUD_DSP_REQ_MAX, dsp->lastCount);
        for (u32 i = 0; i < AUD_DSP_REQ_MAX; i++) {
            EXPECT_EQ(&requesters[i]->descriptor, dsp->lastTable[i]) << i;
            EXPECT_TRUE(requesters[i]->OutputIs(AUD_TEST_DSP_FILL)) << i;
        }
        EXPECT_TRUE(requesters[AUD_DSP_REQ_MAX]->OutputIs(0x11));
        EXPECT_EQ(1u, log.Matching("[TakeRequests]Too much requests for DSP!").size());  // the trace
        EXPECT_EQ(2u, log.Matching("Too much requests for DSP!").size());                // and the log
        EXPECT_TRUE(WaitLine(log, "dsp proc error 7"));
        EXPECT_EQ(77u, AudsGetXpuInfo()->lastParam2);
        EXPECT_EQ(0u, PoolNodesWaiting());
        dsp->hook = nullptr;
    });
}

TEST(XpuTaskTest, OnlyTheDriveMessageOfTheCaptureOrLocalisationTaskProcesses)
{
    InXpuProcess([](LogRecorder &log) {
        TestDsp dsp;
        Configure({{kDspFile, "AudTestDspEntry"}}, 1);
        Task task(AUD_TASK_AUDXPU, AudXpuMsgHandler, AudXpuTaskEntry);
        Requester r;
        Post(r);

        ASSERT_EQ(0u, Send(AUD_TASK_AUDAM, AUD_TASK_AUDXPU, AUD_MSG_XPU_DRIVE, 5));
        EXPECT_TRUE(WaitLine(log, "Unsupported msg. udwTaskID[8] uwMsgID[1269]."));
        ASSERT_EQ(0u, Send(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, AUD_MSG_FMQ_UP, 6));
        EXPECT_TRUE(WaitLine(log, "Unsupported Msg, MsgID[0x606]"));
        EXPECT_FALSE(r.AlreadyReleased());
        EXPECT_EQ(0u, dsp->processCalls);
        EXPECT_EQ(1u, PoolNodesWaiting());
        EXPECT_EQ(6u, AudsGetXpuInfo()->lastParam2);

        ASSERT_EQ(0u, Send(AUD_TASK_AUDSL, AUD_TASK_AUDXPU, AUD_MSG_XPU_DRIVE, 9));
        ASSERT_TRUE(r.Released());
        EXPECT_EQ(1u, dsp->processCalls);
        EXPECT_TRUE(r.OutputIs(AUD_TEST_DSP_FILL));
    });
}

struct LoadCase {
    const char *what;
    std::vector<DspItem> items;
    u32 count;
    const char *line;
    u32 entryCalls;
    u32 destroyCalls;
    bool notAName;
};

TEST(XpuTaskTest, WithoutAUsableDspEveryRequestIsZeroFilledAndReleased)
{
    const std::string file = kDspFile;
    const std::string outside = std::string("../aud_dsp/") + kDspFile;
    const LoadCase cases[] = {
        {"three items",
         {{file, "AudTestDspEntry"}, {file, "AudTestDspEntry"}},
         3,
         "Dsp num [3] larger than max 2.",
         0,
         0,
         false},
        {"no such file",
         {{"libnuvi_no_dsp.so", "AudTestDspEntry"}},
         1,
         "Dsp idx [0] load dyn library failed.",
         0,
         0,
         false},
        {"a path out of the folder",
         {{outside, "AudTestDspEntry"}},
         1,
         "Dsp idx [0] load dyn library failed.",
         0,
         0,
         true},
        {"no such entry", {{file, "AudTestDspNoEntry"}}, 1, "Dsp idx [0] failed to find entry func.", 0, 0, false},
        {"a function left unset",
         {{file, "AudTestDspEntryNoControl"}},
         1,
         "Dsp idx [0] failed to run Entry func.",
         1,
         0,
         false},
        {"create fails",
         {{file, "AudTestDspEntryCreateFails"}},
         1,
         "Dsp idx [0] failed to run create func.",
         1,
         1,
         false},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        InXpuProcess([&](LogRecorder &log) {
            TestDsp dsp;
            Configure(c.items, c.count);
            Task task(AUD_TASK_AUDXPU, AudXpuMsgHandler, AudXpuTaskEntry);
            EXPECT_EQ(1u, log.Matching(c.line).size());
            EXPECT_EQ(c.notAName ? 1u : 0u, log.Matching("is not a file name").size());
            EXPECT_EQ(1u, log.Matching("Aud XPU Init Failed! ret[1]").size());
            EXPECT_EQ(c.entryCalls, dsp->entryCalls);
            EXPECT_EQ(c.destroyCalls, dsp->destroyCalls);
            EXPECT_EQ(nullptr, AudsGetXpuInfo()->handle[0]);

            Requester r;
            Post(r);
            ASSERT_EQ(0u, Send(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, AUD_MSG_XPU_DRIVE));
            ASSERT_TRUE(r.Released());
            EXPECT_TRUE(r.OutputIs(0));
            EXPECT_EQ(0u, dsp->processCalls);
            task.Stop();
            EXPECT_EQ(c.destroyCalls, dsp->destroyCalls);
        });
    }
}

TEST(XpuTaskTest, ZeroFillChecksEachDescriptorAndReleasesEveryRequester)
{
    InXpuProcess([](LogRecorder &log) {
        Configure({}, 0);
        Task task(AUD_TASK_AUDXPU, AudXpuMsgHandler, AudXpuTaskEntry);
        EXPECT_TRUE(log.Matching("Aud XPU Init Failed!").empty());
        Requester nullOutput(16, true);
        Requester empty(0);
        Requester tooLong(u64{1} << 40);
        Requester plain;
        OsSem noDescriptor;
        ASSERT_EQ(0, OsSemInit(&noDescriptor, 0, 0));
        Post(nullOutput);
        Post(empty);
        Post(tooLong);
        Post(&noDescriptor, nullptr);
        Post(nullptr, &plain.descriptor);  // nobody waits: processed, nothing posted
        Post(plain);
        ASSERT_EQ(0u, Send(AUD_TASK_AUDAI, AUD_TASK_AUDXPU, AUD_MSG_XPU_DRIVE));
        EXPECT_TRUE(nullOutput.Released());
        EXPECT_TRUE(empty.Released());
        EXPECT_TRUE(tooLong.Released());
        EXPECT_EQ(0, OsSemWaitTimeOut(&noDescriptor, 10000));
        EXPECT_TRUE(plain.Released());
        EXPECT_TRUE(plain.OutputIs(0));
        EXPECT_TRUE(empty.OutputIs(0x11));
        EXPECT_TRUE(tooLong.OutputIs(0x11));
        EXPECT_EQ(2u, log.Matching("memset_s failed.").size());
        EXPECT_EQ(1u, log.Matching("descriptor is NULL").size());
        EXPECT_EQ(0u, PoolNodesWaiting());
        (void)OsSemDestroy(&noDescriptor);
    });
}

TEST(XpuTaskTest, HandlerRefusesANullBlock)
{
    InEngineProcess([] {
        LogRecorder log;
        EXPECT_EQ(1u, AudXpuMsgHandler(nullptr));
        EXPECT_EQ(1u, log.Matching("Check pointer Failed ! osMsg is NULL ~!").size());
    });
}

}  // namespace

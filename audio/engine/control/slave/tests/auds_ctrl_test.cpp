// Long file: every case shares the forked engine child and its recording tasks.
// The slave control task AUDCTRL as the engine runs it: every case is a
// forked child that is the logical process "AUDIO_MAIN", reads an engine
// file of its own configuration root, runs the real task entry on a thread
// with the real handler registered, and has recording engine tasks in place
// of the master and the worker tasks. The HAL libraries are the shells of
// build/lib.
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "audm_codec_double.h"
#include "audm_ctrl.h"
#include "auds_ctrl.h"
#include "auds_ctrl_internal.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_timer.h"

namespace {

using audmsgtest::Cpus;
using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

// The one cpu of every case. The same id stands in the engine file as localcpu, mastercpu,
// codeccpu and the id of cpu0, and the route is built from it as well, so a change here needs the
// matching change in EngineFile.
constexpr u32 kCpu = 0x1;
// Every wait for another thread ends after this time, so a message that never comes fails its case
// instead of hanging the run. It is an upper limit only; a wait that succeeds returns as soon as
// its condition holds.
constexpr auto kBound = std::chrono::seconds(10);
// AUDMONIT and AUDULTRASOUND get a recorder although they are not among kPresentWorkers: AUDCTRL
// still routes messages to them, and the routing cases have to see those arrive.
const char *const kWorkers[] = {"AUDAI", "AUDAO", "AUDDEC", "AUDMAEC", "AUDAM", "AUDSL", "AUDMONIT", "AUDULTRASOUND"};
// The tasks the engine file below puts on the cpu; each sets its own flag.
const u32 kPresentWorkers[] = {AUD_TASK_AUDAI, AUD_TASK_AUDAO, AUD_TASK_AUDDEC,
                               AUD_TASK_AUDMAEC, AUD_TASK_AUDAM, AUD_TASK_AUDSL};
// Fences are MSG_ENC_HOLD messages with a sub message from 0xFE00 up. A case may send MSG_ENC_HOLD
// itself with a lower sub message, as the routing rows do with 0, and that one is not filtered out
// as test traffic.
constexpr u16 kFenceSub = 0xFE00;

// Only the maec switch varies: 0 describes a cpu without the echo canceller, which changes where
// AUDCTRL sends MSG_3A_WORK_MODE. The monitor and ultraSound switches are 1, yet the start-up case
// expects both of these tasks to be absent on the cpu.
std::string EngineFile(int maec = 1)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<audiocfg>\n"
           "<device><terminaltype>0</terminaltype><localcpu>0x1</localcpu><mastercpu>0x1</mastercpu>"
           "<codeccpu>0x1</codeccpu><cpu>1</cpu><slavenum>1</slavenum></device>\n"
           "<cpu0 id=\"0x1\"><ai>1</ai><ao>1</ao><xpu>0</xpu><dec>1</dec><am>1</am><maec>" +
           std::to_string(maec) +
           "</maec><sdlocn>1</sdlocn><monitor>1</monitor><ultraSound>1</ultraSound><masterctrl>1</masterctrl>"
           "<slavectrl>1</slavectrl><codec>1</codec><preproc>1</preproc></cpu0>\n</audiocfg>\n";
}

// Gives the HAL folder as an absolute path, because AudCtrlSetLibraryFolder refuses a relative
// one. Where the path does not resolve it is handed on unchanged, so the failure shows at the
// folder check or at the load and not here.
std::string RealPath(const std::string &path)
{
    char real[PATH_MAX] = {0};
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// Waits, bounded, until pred holds.
bool WaitUntil(const std::function<bool()> &pred)
{
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the deadline in each round, so one that becomes true during the last sleep
    // still counts as reached.
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What one task received: id, sub message and parameters (or data).
struct Seen {
    u32 src;
    u16 msgId;
    u16 sub;
    u64 p1;
    u64 p2;
    // Kept apart from the data itself because an empty string could mean either a message without
    // data or one whose data is empty.
    bool hasData;
    std::string data;
};

// Tells the messages the test itself causes from those a case checks. Taken drops them, so an
// empty result means that nothing but sentinels and fences arrived.
bool IsTestTraffic(const Got &got)
{
    return got.msg.msgId == audmsgtest::kSentinelId ||
           (got.msg.msgId == MSG_ENC_HOLD && got.msg.uwSubMsgID >= kFenceSub);
}

// The engine of one child: AUDCTRL's thread, the recorders and the logger.
class Engine {
public:
    struct Options {
        bool workers = true;    // register the worker recorders
        bool halFolder = true;  // the HAL shells are where AUDCTRL looks
        EngineTask::React react = nullptr;
        EngineTask::React masterReact = nullptr;  // on AUDMCTRL's thread
    };

    // The order matters: the configuration is read and the route set first, then the logger and
    // the recorders exist, and AUDCTRL's thread starts last, so its earliest traces and messages
    // already have a receiver. The checks are EXPECT because a constructor cannot use the ASSERT
    // macros, which return from the function.
    Engine(const std::string &root, const std::string &emptyFolder, Options options) : options_(std::move(options))
    {
        EXPECT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
        EXPECT_EQ(AUD_XML_OK, AudmReadXml());
        Cpus cpus;
        cpus.local = cpus.master = cpus.codec = kCpu;
        // All task lists name the one cpu, so whatever is sent to a task stays inside this process
        // and ends at a recorder.
        for (auto &list : cpus.lists) {
            list = {kCpu};
        }
        audmsgtest::SetRoute(cpus);
        log_ = std::make_unique<LogRecorder>();
        tasks_["AUDMCTRL"] = std::make_unique<EngineTask>("AUDMCTRL", 0, true, options_.masterReact);
        if (options_.workers) {
            for (const char *name : kWorkers) {
                tasks_[name] = std::make_unique<EngineTask>(name, 0, true, options_.react);
            }
        }
        // Without the HAL folder AUDCTRL is pointed at an empty directory that does exist, so it
        // is the opening of the library that fails and not the setting of the folder.
        const std::string folder = options_.halFolder ? RealPath(nuvi::testing::BuildLibDir()) : emptyFolder;
        EXPECT_EQ(0u, AudCtrlSetLibraryFolder(folder.c_str()));
        EXPECT_EQ(0u, OsMsgRegTask("AUDCTRL", 0, AudCtrlMsgHandler));
        // A std::thread cannot be joined with a time limit. The future becomes ready when the
        // entry has returned, so the waits are made on it and the join afterwards returns almost
        // at once.
        ended_ = ended_promise_.get_future();
        ctrl_ = std::thread([this] {
            (void)AudCtrlTaskEntry(nullptr);
            ended_promise_.set_value();
        });
    }

    // Unregistering AUDCTRL ends its message loop and so its entry. The recorders go only after
    // the join, because until then AUDCTRL may still send to them and its thread uses members of
    // this object.
    ~Engine()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
        if (ended_.wait_for(kBound) != std::future_status::ready) {
            ADD_FAILURE() << "AUDCTRL did not end";
            _exit(1);  // its thread cannot be joined; the child ends here
        }
        ctrl_.join();
        tasks_.clear();
    }

    // Waiting does not use up the future, so this may be called several times; a case can wait
    // here and the destructor waits again on the same result.
    bool WaitEnded() { return ended_.wait_for(kBound) == std::future_status::ready; }

    // Ends AUDCTRL's loop as the end of its task does; true once its entry returned.
    bool End()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
        return WaitEnded();
    }

    // Waits as the worker tasks do, bounded.
    static bool WaitCtrlReady()
    {
        // The promise is shared with a detached thread. If the wait times out this function
        // returns while that thread still holds the promise, and one on the stack would be gone by
        // then.
        auto ready = std::make_shared<std::promise<void>>();
        std::future<void> done = ready->get_future();
        std::thread([ready] {
            AudWaitForCtrlTskInitOk("TESTWORKER");
            ready->set_value();
        }).detach();
        return done.wait_for(kBound) == std::future_status::ready;
    }

    // Start-up up to the report to the master: the workers set their flags.
    void Ready()
    {
        // An ASSERT leaves only this function, not the case that called it, so WithEngine asks for
        // a fatal failure afterwards before it runs the case body.
        ASSERT_TRUE(WaitCtrlReady());
        for (u32 id : kPresentWorkers) {
            AudsSetTaskInitOk(id, 1);
        }
        // Taking the report here also moves the master's read position past it, so the first Taken
        // or TakeAll of a case does not see the start-up again. Exactly one message means the
        // master heard nothing else before.
        const std::vector<Seen> init = TakeUntil("AUDMCTRL", MSG_SLAVE_INIT_OK);
        ASSERT_EQ(1u, init.size());
        EXPECT_EQ(kCpu, init[0].p1);
        EXPECT_EQ(1u, init[0].p2);
    }

    // Throws for a name that has no recorder. With the workers option off only AUDMCTRL has one,
    // so Fence and TakeAll, which need AUDAM, cannot be used in such a case.
    EngineTask &Task(const std::string &name) { return *tasks_.at(name); }
    LogRecorder &Log() { return *log_; }

    // A zero result means that the message is queued, not that AUDCTRL has handled it. A case that
    // reads state or recorders afterwards first needs a fence or a wait for a message.
    void Send(u16 msgId, u64 p1 = 0, u64 p2 = 0, u32 src = AUD_TASK_AUDMCTRL, u16 sub = 0)
    {
        AudioMsg msg = Plain(msgId, p1, p2, sub);
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(kCpu, src, AUD_TASK_AUDCTRL, &msg, 0));
    }

    // The last argument of the transfer is 1 here and 0 in Send: it marks the message as carrying
    // data. Without it the two parameters are plain numbers to the receiver.
    void SendData(u16 msgId, const std::string &data, u32 src = AUD_TASK_AUDMCTRL)
    {
        AudioMsg msg = WithData(msgId, data);
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(kCpu, src, AUD_TASK_AUDCTRL, &msg, 1));
    }

    // Returns once AUDCTRL has handled everything sent to it before: a
    // routed message that it hands to AUDAM comes last.
    void Fence()
    {
        // The recorder keeps old messages, so a fence must be recognisable among earlier ones. The
        // counter gives 256 different numbers in a row: 0 becomes 0xFE00, 1 becomes 0xFE01 and 255
        // becomes 0xFEFF, all inside the range that IsTestTraffic filters.
        const u16 sub = static_cast<u16>(kFenceSub + (fence_++ % 0x100));
        Send(MSG_ENC_HOLD, 0, 0, AUD_TASK_AUDMCTRL, sub);
        EngineTask &am = Task("AUDAM");
        for (;;) {
            const std::vector<Got> all = am.All();
            for (const Got &got : all) {
                if (got.msg.msgId == MSG_ENC_HOLD && got.msg.uwSubMsgID == sub) {
                    return;
                }
            }
            // Waits for one message more than the snapshot just searched. A message that arrives
            // between the snapshot and this call already satisfies the count, so it cannot be
            // missed.
            if (!am.WaitCount(all.size() + 1)) {
                FAIL() << "fence " << sub << " did not arrive";
            }
        }
    }

    // What task received since the last call (test traffic left out).
    std::vector<Seen> Taken(const std::string &name)
    {
        EngineTask &task = Task(name);
        (void)task.Drain();
        const std::vector<Got> all = task.All();
        std::vector<Seen> seen;
        // A name used for the first time starts at 0. The position counts the raw messages of the
        // recorder, test traffic included, and not the filtered ones that are returned.
        size_t &from = taken_[name];
        for (size_t i = from; i < all.size(); ++i) {
            const Got &got = all[i];
            if (!IsTestTraffic(got)) {
                seen.push_back(Seen{got.msg.taskId, got.msg.msgId, got.msg.uwSubMsgID, got.msg.sdwParam1,
                                    got.msg.sdwParam2, got.hasData, got.data});
            }
        }
        // Set to the size of the snapshot and not to the present size of the recorder: a message
        // that arrived since the snapshot then belongs to the next call instead of being lost.
        from = all.size();
        return seen;
    }

    // Waits until task has received msgId count times since the last
    // Taken; what it received since then.
    std::vector<Seen> TakeUntil(const std::string &name, u16 msgId, size_t count = 1)
    {
        EngineTask &task = Task(name);
        for (;;) {
            const std::vector<Got> all = task.All();
            size_t found = 0;
            // Only counts; the read position moves when Taken is called. On a time-out it
            // therefore stays where it was, and a later call still returns what had arrived.
            for (size_t i = taken_[name]; i < all.size(); ++i) {
                found += all[i].msg.msgId == msgId ? 1 : 0;
            }
            if (found >= count) {
                // Returns everything since the last call, which may include other ids and more
                // than count messages of this one. Cases that need an exact number check the size
                // of the result.
                return Taken(name);
            }
            if (!task.WaitCount(all.size() + 1)) {
                ADD_FAILURE() << name << " did not get " << msgId;
                return {};
            }
        }
    }

    // After a fence: every task's new messages, by task name.
    std::map<std::string, std::vector<Seen>> TakeAll()
    {
        // AUDCTRL handles its messages in order, so once the fence has reached AUDAM everything
        // sent before has been dispatched. A message that AUDCTRL posts to itself while handling
        // those is queued behind the fence and needs a second one.
        Fence();
        std::map<std::string, std::vector<Seen>> all;
        for (auto &entry : tasks_) {
            std::vector<Seen> seen = Taken(entry.first);
            // Tasks without messages are left out, so an empty map means that nobody got anything
            // and its size is the number of tasks reached. Indexing the result with a missing name
            // adds an empty entry, so such a size check must not follow one.
            if (!seen.empty()) {
                all[entry.first] = seen;
            }
        }
        return all;
    }

private:
    Options options_;
    std::unique_ptr<LogRecorder> log_;
    std::map<std::string, std::unique_ptr<EngineTask>> tasks_;
    std::map<std::string, size_t> taken_;
    std::promise<void> ended_promise_;
    std::future<void> ended_;
    std::thread ctrl_;
    u32 fence_ = 0;
};

// The parent writes the engine file into a directory of its own for each case, and the child
// started by WithEngine reads it. A case that needs another configuration has to write it before
// WithEngine, because the Engine constructor parses the file.
class SlaveCtrlTest : public ::testing::Test {
protected:
    void SetUp() override { WriteEngineFile(EngineFile()); }

    void WriteEngineFile(const std::string &content)
    {
        mkdir((root_.path() + "/audio").c_str(), 0700);
        nuvi::testing::WriteFile(root_.path() + "/" AUD_XML_FILE_NAME, content);
    }

    // Runs fn in a child with AUDCTRL started (and, by default, ready).
    void WithEngine(const std::function<void(Engine &)> &fn, Engine::Options options = {}, bool ready = true)
    {
        // The engine keeps its state once per process, so each case gets a fresh child. The Engine
        // is built inside it because a fork carries over only the calling thread; AUDCTRL and the
        // recorders would be missing in a child forked later.
        InEngineProcess([&] {
            Engine engine(root_.path(), empty_.path(), options);
            if (ready) {
                engine.Ready();
                // Ready may have stopped at a failed ASSERT. The case body must not run then,
                // since it would wait on an engine that never finished its start and bury the
                // first failure under later ones.
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
            fn(engine);
        });
    }

    nuvi::testing::TempDir root_;
    nuvi::testing::TempDir empty_;
};

// Yields one entry per message, so a task that got the id twice appears twice. The order is that
// of the map, alphabetical by task name, and says nothing about the order of the sends; expected
// lists are written alphabetically for this reason.
std::vector<std::string> Names(const std::map<std::string, std::vector<Seen>> &all, u16 msgId)
{
    std::vector<std::string> names;
    for (const auto &entry : all) {
        for (const Seen &seen : entry.second) {
            if (seen.msgId == msgId) {
                names.push_back(entry.first);
            }
        }
    }
    return names;
}

// ---- start-up ----

TEST_F(SlaveCtrlTest, StartUpMakesQueuesOpensHalsWaitsForPresentTasksAndReports)
{
    WithEngine(
        [](Engine &engine) {
            ASSERT_TRUE(Engine::WaitCtrlReady());
            EXPECT_NE(nullptr, AudsQueHandlePtr());
            AudAdaptLoadInfo hal = {nullptr, nullptr};
            ASSERT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&hal));
            EXPECT_NE(nullptr, hal.aiLibHandle);
            EXPECT_NE(nullptr, hal.aoLibHandle);
            // The count belongs to the process and the case has its own child, so 1 means that
            // this one start asked for the codec libraries exactly once.
            EXPECT_EQ(1, AudmLoadDynLibCodecCalls());

            const AudsTaskStateInfo *state = AudsGetTaskInfo();
            for (u32 id : {AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, AUD_TASK_AUDAO, AUD_TASK_AUDDEC, AUD_TASK_AUDMAEC,
                           AUD_TASK_AUDAM, AUD_TASK_AUDSL}) {
                EXPECT_EQ(1u, AudsCtrlLoad(&state->present[id])) << id;
            }
            // These tasks must not be marked present: the report to the master waits for the
            // present ones, and AUDCTRL would wait for flags that no one sets here.
            for (u32 id : {AUD_TASK_AUDXPU, AUD_TASK_AUDMONIT, AUD_TASK_AUDULTRASOUND, AUD_TASK_AUDSWH}) {
                EXPECT_EQ(0u, AudsCtrlLoad(&state->present[id])) << id;
            }
            EXPECT_EQ(1u, AudsCtrlLoad(&state->loopRun[AUD_TASK_AUDCTRL]));

            const AudsCtrlTaskInfo *info = AudsGetCtrlTaskInfo();
            EXPECT_EQ(AUDS_TERMINAL_TYPE_NONE, AudsCtrlLoad(&info->terminalType));
            EXPECT_EQ(5u, AudsCtrlLoad(&info->sampleRateIndex));
            // The defaults are rate index 5, 48000 Hz, and frame length index 0, 8 ms, which gives
            // 48000 * 8 / 1000 = 384 samples.
            EXPECT_EQ(384u, AudsCtrlLoad(&info->samplesPerFrame));
            EXPECT_EQ(1u, AudsCtrlLoad(&info->aecSwitch));
            EXPECT_EQ(0u, AudGetTaskDriveMode());
            EXPECT_EQ(kCpu, AudsGetLocalCpuID());
            EXPECT_EQ(kCpu, AudsGetMasterCpuID());
            EXPECT_EQ(kCpu, AudsGetCodecCpuID());
            EXPECT_EQ(1u, AudIsCodecCpu());
            EXPECT_EQ(1u, AudIs3ACpu());
            EXPECT_STREQ("AUDIO_MAIN", AudGetsOpsUacInfo()->uacSendName);
            EXPECT_STREQ("AUDIO_MAIN", AudGetsOpsUacInfo()->uacRcvName);

            // The report waits for every present task; all but the last set
            // their flags, and the master has heard nothing yet.
            for (size_t i = 0; i + 1 < sizeof(kPresentWorkers) / sizeof(kPresentWorkers[0]); ++i) {
                // The loop stops one short of the end of kPresentWorkers. That last entry is
                // AUDSL, whose flag is set separately below; a change in the order of the array
                // has to be followed there.
                AudsSetTaskInitOk(kPresentWorkers[i], 1);
            }
            EXPECT_TRUE(engine.Taken("AUDMCTRL").empty());
            AudsSetTaskInitOk(AUD_TASK_AUDSL, 1);
            const std::vector<Seen> master = engine.TakeUntil("AUDMCTRL", MSG_SLAVE_INIT_OK);
            ASSERT_EQ(1u, master.size());
            EXPECT_EQ(MSG_SLAVE_INIT_OK, master[0].msgId);
            EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), master[0].src);
            EXPECT_EQ(kCpu, master[0].p1);
            EXPECT_EQ(1u, master[0].p2);
        },
        {}, false);
}

TEST_F(SlaveCtrlTest, MissingHalLibraryEndsTheTaskBeforeItsLoop)
{
    Engine::Options options;
    options.halFolder = false;
    WithEngine(
        [](Engine &engine) {
            // Nothing unregisters AUDCTRL here: the entry must return by itself after the failed
            // load, before it ever reaches its message loop.
            ASSERT_TRUE(engine.WaitEnded());
            EXPECT_EQ(1u, engine.Log().Matching("load adapt module failed").size());
            // The playback library is opened before the capture library, so with neither to be
            // found it is the playback name that appears in the trace.
            EXPECT_EQ(1u, engine.Log().Matching("load " AUDS_HAL_AO_LIBRARY " failed").size());
            // The worker tasks wait for this flag in AudWaitForCtrlTskInitOk. It stays 0 after a
            // failed start, so they do not go on without the HAL libraries.
            EXPECT_EQ(0u, AudsCtrlLoad(&AudsGetTaskInfo()->initOk[AUD_TASK_AUDCTRL]));
            AudAdaptLoadInfo hal = {nullptr, nullptr};
            ASSERT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&hal));
            EXPECT_EQ(nullptr, hal.aiLibHandle);
            EXPECT_EQ(nullptr, hal.aoLibHandle);
            EXPECT_TRUE(engine.Taken("AUDMCTRL").empty());
        },
        options, false);
}

TEST(SlaveAdaptModuleTest, RefusesNullAndNonBareNamesAndRelativeFolders)
{
    EXPECT_EQ(0xFFFFFFFFu, AudCtrlLoadAdaptModule(nullptr, AUDS_HAL_AO_LIBRARY));
    EXPECT_EQ(0xFFFFFFFFu, AudCtrlLoadAdaptModule(AUDS_HAL_AI_LIBRARY, nullptr));
    // The name holds a directory part. Only bare file names are taken, because the loader itself
    // puts the HAL folder in front, and a name with a path could lead out of that folder.
    EXPECT_EQ(0xFFFFFFFFu, AudCtrlLoadAdaptModule("../lib/" AUDS_HAL_AI_LIBRARY, AUDS_HAL_AO_LIBRARY));
    EXPECT_EQ(0xFFFFFFFFu, AudCtrlSetLibraryFolder("lib"));
    EXPECT_EQ(0u, AudCtrlSetLibraryFolder(nullptr));
}

// ---- the master's cpu configuration ----

TEST_F(SlaveCtrlTest, CpuConfigOfThisCpuGoesToCaptureAndPlaybackThenCfgOkToMaster)
{
    struct Case {
        const char *name;
        u32 cpuId;
        size_t length;
        bool answered;
    };
    // The record must match in both cpu id and length. A length one byte below or above the record
    // is ignored just like a record for another cpu: nothing is forwarded and the master gets no
    // answer.
    const Case cases[] = {
        {"match", kCpu, sizeof(AudmCpuResRecord), true},
        {"other cpu", 0x2, sizeof(AudmCpuResRecord), false},
        {"short record", kCpu, sizeof(AudmCpuResRecord) - 1, false},
        {"long record", kCpu, sizeof(AudmCpuResRecord) + 1, false},
    };
    WithEngine([&](Engine &engine) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            AudmCpuResRecord record = {c.cpuId, 1, 0, 1, 1, 0};
            std::string data(reinterpret_cast<const char *>(&record), sizeof(record));
            // Cuts or pads behind the intact record. The cpu id at its start stays correct, so in
            // the two length cases the size alone can be the reason for the refusal.
            data.resize(c.length, '\0');
            engine.SendData(MSG_CPU_CONFIG, data);
            auto all = engine.TakeAll();
            if (!c.answered) {
                EXPECT_TRUE(all.empty());
                continue;
            }
            EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAO"}), Names(all, MSG_SLAVE_CPU_INFO));
            for (const char *task : {"AUDAI", "AUDAO"}) {
                ASSERT_EQ(1u, all[task].size());
                const Seen &info = all[task][0];
                ASSERT_TRUE(info.hasData);
                AudmCpuResRecord got;
                ASSERT_EQ(sizeof(got), info.data.size());
                // Copied out rather than cast, because the bytes of a string need not be aligned
                // for the record.
                memcpy(&got, info.data.data(), sizeof(got));
                EXPECT_EQ(kCpu, got.cpuId);
                EXPECT_EQ(1u, got.isMaster);  // the master cpu is this cpu
            }
            ASSERT_EQ(1u, all["AUDMCTRL"].size());
            EXPECT_EQ(MSG_SLAVE_CFG_OK, all["AUDMCTRL"][0].msgId);
            EXPECT_EQ(kCpu, all["AUDMCTRL"][0].p1);
            EXPECT_EQ(1u, all["AUDMCTRL"][0].p2);
            // AUDAI, AUDAO and AUDMCTRL were each found in the map above, so a size of three means
            // that no other task got anything.
            EXPECT_EQ(3u, all.size());
        }
        // Without data the parameters name no record.
        engine.Send(MSG_CPU_CONFIG, 0x1000, sizeof(AudmCpuResRecord));
        EXPECT_TRUE(engine.TakeAll().empty());
        EXPECT_FALSE(engine.Log().Matching("cpuInfoPtr").empty());
    });
}

// ---- routing ----

struct RouteCase {
    u32 src;
    u16 msgId;
    std::vector<std::string> dsts;  // in the order AUDCTRL sends
    bool traced = true;             // a failed send is traced with its task
};

// Two cases share these rows. One registers the workers and counts the deliveries per task, the
// other leaves them out and reads the order of the sends from the failure traces. A new row
// therefore needs its tasks in sending order, although the first case would accept any order.
const std::vector<RouteCase> &RouteCases()
{
    static const std::vector<RouteCase> cases = {
        // routed ahead of the table
        {AUD_TASK_AUDMCTRL, MSG_ENC_HOLD, {"AUDAM"}},
        {AUD_TASK_API, MSG_OUTPUT_GAIN, {"AUDAO"}},
        {AUD_TASK_MSC, MSG_INPUT_GAIN, {"AUDAI"}},
        {AUD_TASK_AUDMCTRL, MSG_DNN_DEREVERB_SET2, {"AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_DEL_DECODER, {"AUDDEC"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_MIC_CHECK, {"AUDSL"}},
        {AUD_TASK_AUDMCTRL, MSG_CONFIG_PARAM, {"AUDSL"}},
        {AUD_TASK_AUDMCTRL, MSG_ENABLE_SDLOCN, {"AUDSL"}},
        // table rows
        {AUD_TASK_AUDMCTRL, OUT_EFFECT_MODE, {"AUDAO"}},
        {AUD_TASK_AUDMCTRL, AUD_MSG_UNNAMED_2049, {"AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_WAVEOUT_MUTE, {"AUDAI"}},
        {AUD_TASK_AUDMCTRL, MSG_HOWL_DECT_SET, {"AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_SDLOCN_ANGLE, {"AUDAM"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_MIC_MUTE, {"AUDDEC"}},
        {AUD_TASK_AUDMCTRL, MSG_ACTIVATE_DEVICE, {"AUDMONIT"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_ULTRASOUND_SEND, {"AUDULTRASOUND"}},
        {AUD_TASK_AUDMCTRL, MSG_SYNC_VIDEO_DELAY, {"AUDDEC", "AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_PLAY_COMPOUND, {"AUDAI", "AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_OPS_INSERT, {"AUDAI", "AUDAO", "AUDMAEC", "AUDAM"}},
        {AUD_TASK_AUDMCTRL, MSG_SCO_SAMPLE_SWITCH, {"AUDAI", "AUDAO", "AUDMONIT"}},
        {AUD_TASK_AUDMCTRL, MSG_ENCODE_STATUS, {"AUDAM", "AUDMAEC", "AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_LOOP, {"AUDAM", "AUDAO", "AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_ENFORCE_INNER_SPK, {"AUDAO", "AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_EFF_SPK, {"AUDMAEC", "AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_OUTPUT_MODE, {"AUDAO", "AUDMAEC", "AUDAI"}},
        {AUD_TASK_AUDMCTRL, MSG_LOCAL_MIC_MUTE, {"AUDAI", "AUDAM", "AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_FEC_SWITCH, {"AUDAM", "AUDDEC"}},
        {AUD_TASK_AUDMCTRL, MSG_OPS_PERM_SWITCH, {"AUDAO", "AUDAM"}},
        {AUD_TASK_AUDMCTRL, MSG_IN_DEVICE_MUTE, {"AUDAI", "AUDMONIT"}},
        {AUD_TASK_AUDMCTRL, MSG_IN_DEVICE_SWITCH, {"AUDAI", "AUDMONIT"}},
        {AUD_TASK_AUDMCTRL, MSG_OUT_DEVICE_SWITCH, {"AUDAO", "AUDMONIT"}},
        {AUD_TASK_AUDMCTRL, MSG_ANDROID_PLAYING, {"AUDMAEC", "AUDAI", "AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_ANDROID_RECORDING, {"AUDMAEC", "AUDAI", "AUDAO", "AUDAM"}},
        {AUD_TASK_AUDMCTRL, MSG_SWITCH_FENCE, {"AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_AEC_SET, {"AUDMAEC"}},
        {AUD_TASK_AUDMCTRL, MSG_SET_EFFECT_MIC, {"AUDMAEC", "AUDAI", "AUDAM", "AUDAO"}},
        {AUD_TASK_AUDMCTRL, MSG_3A_WORK_MODE, {"AUDMAEC"}},  // this cpu runs the echo canceller
        {AUD_TASK_AUDMCTRL, MSG_QUE_SCAN, {}},
        {AUD_TASK_AUDMCTRL, MSG_CONF_BEGIN, {}},  // no row
        // internal messages of the worker tasks
        {AUD_TASK_AUDAI, MSG_SET_WATER_MARK_ENABLE, {"AUDAO"}},
        {AUD_TASK_AUDAI, MSG_ANDROID_OUT_DECODE_SOURCE, {"AUDAI"}, false},
        {AUD_TASK_AUDAM, MSG_ENC_HOLD, {}},  // not an internal message
        {AUD_TASK_AUDSWH, MSG_ENC_HOLD, {}},  // no handler for the source
    };
    return cases;
}

TEST_F(SlaveCtrlTest, MessagesReachTheirTasks)
{
    WithEngine([](Engine &engine) {
        for (const RouteCase &c : RouteCases()) {
            SCOPED_TRACE(AudGetAudsMsgStr(c.msgId));
            SCOPED_TRACE(AudGetTaskName(c.src));
            // Two different parameter values, so a swap or a change on the way through AUDCTRL
            // would show in the checks below.
            engine.Send(c.msgId, 7, 9, c.src);
            auto all = engine.TakeAll();
            // Compared as counts per task, so a task that is missed, one that gets the message
            // twice and one that should not get it all fail. A row without tasks expects an empty
            // map.
            std::map<std::string, int> expected;
            for (const std::string &dst : c.dsts) {
                expected[dst]++;
            }
            std::map<std::string, int> got;
            for (const auto &entry : all) {
                for (const Seen &seen : entry.second) {
                    EXPECT_EQ(c.msgId, seen.msgId);
                    // A routed message carries AUDCTRL as its sender whatever the original source
                    // was, so the receiving task cannot tell a message of the master from one of
                    // the engine interface.
                    EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), seen.src);
                    EXPECT_EQ(7u, seen.p1);
                    EXPECT_EQ(9u, seen.p2);
                    got[entry.first]++;
                }
            }
            EXPECT_EQ(expected, got);
        }
    });
}

// The order of the sends shows in the traces of failed sends: no worker
// task is registered here.
TEST_F(SlaveCtrlTest, MessagesGoToTheirTasksInOrder)
{
    Engine::Options options;
    // Start-up still completes: it waits for the initialised flags, which Ready sets itself, and
    // not for registered tasks.
    options.workers = false;
    WithEngine(
        [](Engine &engine) {
            for (const RouteCase &c : RouteCases()) {
                SCOPED_TRACE(AudGetAudsMsgStr(c.msgId));
                // Removes the traces of the previous row and of its cpu configuration, so the
                // order collected below belongs to this message alone.
                engine.Log().Clear();
                engine.Send(c.msgId, 7, 9, c.src);
                // AUDCTRL answers a cpu configuration to the master last.
                AudmCpuResRecord record = {kCpu, 1, 0, 1, 1, 0};
                // Serves as the fence here, since AUDAM has no recorder. Messages are handled in
                // order, so by the time the answer arrives the sends of the row have failed and
                // been traced. Its own failed sends to AUDAI and AUDAO carry another message id
                // and do not match the text searched for.
                engine.SendData(MSG_CPU_CONFIG, std::string(reinterpret_cast<const char *>(&record), sizeof(record)));
                (void)engine.TakeUntil("AUDMCTRL", MSG_SLAVE_CFG_OK);
                std::vector<std::string> order;
                char fragment[64];
                for (const auto &line : engine.Log().Lines()) {
                    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
                        // The closing bracket after the task id is part of the text, so task 0x1
                        // does not match a trace about task 0x10.
                        snprintf(fragment, sizeof(fragment), "msg[0x%x] to task[0x%x] Failed", c.msgId, id);
                        if (line.text.find(fragment) != std::string::npos) {
                            order.push_back(AudGetTaskName(id));
                        }
                    }
                }
                // A row marked as not traced leaves no such line for its failed send, so its
                // destination is checked only by the case that has the workers registered.
                if (c.traced) {
                    EXPECT_EQ(c.dsts, order);
                }
            }
        },
        options);
}

TEST_F(SlaveCtrlTest, DataTravelsOnlyForDataMessagesThatCarryIt)
{
    WithEngine([](Engine &engine) {
        const std::string record(136, 'd');
        engine.SendData(MSG_ADD_DECODER, record);
        auto all = engine.TakeAll();
        ASSERT_EQ(1u, all["AUDDEC"].size());
        EXPECT_TRUE(all["AUDDEC"][0].hasData);
        EXPECT_EQ(record, all["AUDDEC"][0].data);

        // A data id that came without data names no address to read from.
        engine.Send(MSG_ADD_DECODER, 0x1000, 136);
        all = engine.TakeAll();
        ASSERT_EQ(1u, all["AUDDEC"].size());
        // The message is still forwarded, but as a plain one with its parameters unchanged.
        // Treating them as address and length would make AUDCTRL read 136 bytes at 0x1000.
        EXPECT_FALSE(all["AUDDEC"][0].hasData);
        EXPECT_EQ(0x1000u, all["AUDDEC"][0].p1);

        // An engine-interface data message to the monitor keeps its data.
        engine.SendData(MSG_SET_CONTEXT, "context");
        all = engine.TakeAll();
        ASSERT_EQ(1u, all["AUDMONIT"].size());
        EXPECT_EQ("context", all["AUDMONIT"][0].data);

        // The monitor events go to four tasks of every cpu with their data.
        engine.SendData(MSG_MONIT_EVENT_CTRL, "event");
        all = engine.TakeAll();
        EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAM", "AUDAO", "AUDMONIT"}),
                  Names(all, MSG_MONIT_EVENT_CTRL));
        for (const auto &entry : all) {
            EXPECT_EQ("event", entry.second.at(0).data) << entry.first;
        }
    });
}

// ---- the cpu-wide settings ----

TEST_F(SlaveCtrlTest, TerminalTypeIsCheckedStoredForwardedAndSetsTheRate)
{
    WithEngine([](Engine &engine) {
        // 25 is the value that stands for no type yet and also the first one above the valid
        // range. It is refused as a whole: nothing is forwarded and the stored type does not
        // change. The trace shows it in hex, 0x19.
        engine.Send(MSG_TERMINAL_TYPE, 25);
        EXPECT_TRUE(engine.TakeAll().empty());
        EXPECT_EQ(AUDS_TERMINAL_TYPE_NONE, AudsCtrlLoad(&AudsGetCtrlTaskInfo()->terminalType));
        EXPECT_FALSE(engine.Log().Matching("Invalid Terminal Type <0x19>").empty());

        // Moves away from the defaults first, to 16000 Hz and 10 ms, which is 160 samples.
        // Otherwise the return to 48000 Hz and 8 ms caused by the terminal type could not be told
        // from no change at all.
        engine.Send(MSG_SET_SAMPLERATE_AND_FRAMELEN, 1, 1);
        (void)engine.TakeAll();
        engine.Send(MSG_TERMINAL_TYPE, 24);
        // the rate message AUDCTRL posts to itself follows the type
        engine.Fence();
        // The fence before this call waits until the type has been handled, and by then the rate
        // message is in AUDCTRL's own queue. The fence inside TakeAll goes behind it, so both
        // messages have been dispatched when it returns.
        auto all = engine.TakeAll();
        EXPECT_EQ(24u, AudsCtrlLoad(&AudsGetCtrlTaskInfo()->terminalType));
        EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAM", "AUDAO", "AUDMAEC", "AUDMONIT", "AUDSL"}),
                  Names(all, MSG_TERMINAL_TYPE));
        EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAM", "AUDAO", "AUDDEC", "AUDMAEC"}),
                  Names(all, MSG_SET_SAMPLERATE_AND_FRAMELEN));
        // AUDDEC gets the rate but not the terminal type, so its first message is the rate. The
        // other tasks reached must see the type first.
        const Seen &rate = all["AUDDEC"].at(0);
        EXPECT_EQ(5u, rate.p1);
        EXPECT_EQ(0u, rate.p2);
        EXPECT_EQ(384u, AudsCtrlLoad(&AudsGetCtrlTaskInfo()->samplesPerFrame));
        for (const auto &entry : all) {
            if (entry.first != "AUDDEC") {
                EXPECT_EQ(MSG_TERMINAL_TYPE, entry.second.at(0).msgId) << entry.first << ": the type comes first";
            }
        }
    });
}

TEST_F(SlaveCtrlTest, DriveModeChangesOnlyBeforeTheFirstTerminalType)
{
    WithEngine([](Engine &engine) {
        engine.Send(MSG_TASK_DRIVE_MODE, 1);
        (void)engine.TakeAll();
        EXPECT_EQ(1u, AudGetTaskDriveMode());
        engine.Send(MSG_TASK_DRIVE_MODE, 0);
        (void)engine.TakeAll();
        EXPECT_EQ(0u, AudGetTaskDriveMode());
        // These three go out without a wait between them; AUDCTRL handles them in order. The mode
        // becomes 1, the terminal type locks it, and the 0 that follows is ignored.
        engine.Send(MSG_TASK_DRIVE_MODE, 1);
        engine.Send(MSG_TERMINAL_TYPE, 3);
        engine.Send(MSG_TASK_DRIVE_MODE, 0);
        auto all = engine.TakeAll();
        // The drive mode is kept in the control record and not forwarded; the other tasks read it
        // through its getter.
        EXPECT_TRUE(Names(all, MSG_TASK_DRIVE_MODE).empty());
        EXPECT_EQ(1u, AudGetTaskDriveMode());
    });
}

TEST_F(SlaveCtrlTest, SampleRateAndFrameLength)
{
    struct Case {
        u64 rate;
        u64 frame;
        bool taken;
        u32 samples;
    };
    // Index 3 (32000 Hz) and index 0 (8000 Hz) are in the rate table but are refused as settings.
    // Frame length index 2 means 0 ms and is taken with 0 samples, while 3 lies beyond that table.
    // The rate with bit 32 set would become a valid 5 if it were cut to 32 bits before the check.
    const Case cases[] = {
        {3, 0, false, 384}, {1, 1, true, 160}, {5, 2, true, 0}, {5, 0, true, 384},
        {1, 3, false, 384}, {0, 0, false, 384}, {(1ull << 32) | 5, 0, false, 384},
    };
    WithEngine([&](Engine &engine) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.frame));
            // every case starts from 48 kHz, 8 ms
            engine.Send(MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 0);
            (void)engine.TakeAll();
            engine.Send(MSG_SET_SAMPLERATE_AND_FRAMELEN, c.rate, c.frame);
            auto all = engine.TakeAll();
            const AudsCtrlTaskInfo *info = AudsGetCtrlTaskInfo();
            // For a refused pair the expected 384 is the value set at the start of the round, so
            // the check shows that the record was left alone.
            EXPECT_EQ(c.samples, AudsCtrlLoad(&info->samplesPerFrame));
            if (!c.taken) {
                EXPECT_TRUE(all.empty());
                continue;
            }
            EXPECT_EQ(static_cast<u32>(c.rate), AudsCtrlLoad(&info->sampleRateIndex));
            EXPECT_EQ(static_cast<u32>(c.frame), AudsCtrlLoad(&info->frameLenIndex));
            EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAM", "AUDAO", "AUDDEC", "AUDMAEC"}),
                      Names(all, MSG_SET_SAMPLERATE_AND_FRAMELEN));
        }
    });
}

TEST(SlaveSampleNumTest, SamplesPerFrame)
{
    struct Case {
        u32 rate;
        u32 frame;
        u32 samples;
    };
    // The helper computes for every rate in the table, including those the message refuses: index
    // 0 with 8 ms is 8000 * 8 / 1000 = 64. Fractions are dropped, so 22050 Hz with 8 ms gives 176
    // and not 176.4. Rate index 8 and frame length index 3 are beyond their tables and give 0.
    const Case cases[] = {{5, 0, 384}, {8, 0, 0}, {0, 3, 0}, {1, 1, 160}, {5, 2, 0},
                          {2, 0, 176}, {7, 1, 1920}, {0, 0, 64}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.samples, AudsCalSampleNum(c.rate, c.frame)) << c.rate << "/" << c.frame;
    }
}

TEST_F(SlaveCtrlTest, TerminalSleepTellsTheMicrophoneArrayThenCaptureAndPlaybackOnce)
{
    WithEngine([](Engine &engine) {
        engine.Send(MSG_TERMINAL_SLEEP, 0);  // the state it starts in
        EXPECT_TRUE(engine.TakeAll().empty());
        engine.Send(MSG_TERMINAL_SLEEP, 1);
        auto all = engine.TakeAll();
        // The position in the list is the order of arrival: capture hears about the microphone
        // array before it hears about the sleep itself.
        ASSERT_EQ(2u, all["AUDAI"].size());
        EXPECT_EQ(MSG_MA_SET_SLEEP, all["AUDAI"][0].msgId);
        EXPECT_EQ(1u, all["AUDAI"][0].p1);
        EXPECT_EQ(MSG_TERMINAL_SLEEP, all["AUDAI"][1].msgId);
        ASSERT_EQ(1u, all["AUDAO"].size());
        EXPECT_EQ(MSG_TERMINAL_SLEEP, all["AUDAO"][0].msgId);
        EXPECT_EQ(2u, all.size());
        // The state is already 1, so the repeated message is dropped entirely, just like the 0 at
        // the beginning that matched the initial state.
        engine.Send(MSG_TERMINAL_SLEEP, 1);
        EXPECT_TRUE(engine.TakeAll().empty());
        engine.Send(MSG_TERMINAL_SLEEP, 0);  // waking up: the array is not put to sleep
        all = engine.TakeAll();
        ASSERT_EQ(2u, all["AUDAI"].size());
        EXPECT_EQ(0u, all["AUDAI"][0].p1);
    });
}

TEST_F(SlaveCtrlTest, ResetRefTellsEchoCancellerAndLocalisation)
{
    WithEngine([](Engine &engine) {
        engine.Send(MSG_RESET_REF);
        auto all = engine.TakeAll();
        // The incoming id is not forwarded. AUDCTRL turns it into MSG_RESET_MAEC_BUF for the two
        // tasks, and the size check below shows that no other task was told.
        EXPECT_EQ((std::vector<std::string>{"AUDMAEC", "AUDSL"}), Names(all, MSG_RESET_MAEC_BUF));
        EXPECT_EQ(2u, all.size());
    });
}

TEST_F(SlaveCtrlTest, WorkModeWithoutEchoCancellerGoesToCaptureMixerAndPlayback)
{
    // Must come before WithEngine, since the child reads the file as it starts. With maec 0 the
    // work mode goes to three other tasks; with the default file the routing rows expect it at
    // AUDMAEC alone.
    WriteEngineFile(EngineFile(0));
    WithEngine([](Engine &engine) {
        engine.Send(MSG_3A_WORK_MODE, 2);
        auto all = engine.TakeAll();
        EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAM", "AUDAO"}), Names(all, MSG_3A_WORK_MODE));
        EXPECT_EQ(3u, all.size());
    });
}

// ---- stream port routing ----

TEST_F(SlaveCtrlTest, StreamPortsRouteConnects)
{
    struct Case {
        u16 msgId;
        u32 in;
        u32 out;
        std::vector<std::string> dsts;
        bool loop;
    };
    // For some pairs of ports the message changes its id: connecting 0xBB000003 to 0xAA000004
    // arrives as MSG_STREAM_LOOP with sub message 1, disconnecting them as the same id with sub
    // message 0. The other rows are forwarded under their own id, and the ports always travel
    // unchanged.
    const Case cases[] = {
        {MSG_DEV_STREAM_CONNECT, 0xAA000005, 0xBB000004, {"AUDDEC"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xBB000003, 0xAA000004, {"AUDAM", "AUDDEC"}, true},
        {MSG_DEV_STREAM_DISCONNECT, 0xBB000003, 0xAA000004, {"AUDAM", "AUDDEC"}, true},
        {MSG_DEV_STREAM_CONNECT, 0xBB000003, 0xBB000004, {"AUDAI"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xBB000003, 0xBB000000, {"AUDAI", "AUDAO"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xBB000003, 0xAA00001E, {"AUDAI", "AUDAO"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xBB000003, 0x00000005, {"AUDAI", "AUDAO"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xBB000000, 0xAA000004, {"AUDDEC"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xBB00001E, 0xBB000004, {"AUDAI"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xAA00001E, 0x00000005, {"AUDAI", "AUDAO"}, false},
        {MSG_DEV_STREAM_CONNECT, 0xCC000002, 0x00000001, {"AUDAI"}, false},
        {MSG_DEV_STREAM_CONNECT, 0x00000001, 0xAA000002, {"AUDAM", "AUDDEC"}, true},
    };
    WithEngine([&](Engine &engine) {
        for (const Case &c : cases) {
            char name[64];
            snprintf(name, sizeof(name), "%u in 0x%x out 0x%x", c.msgId, c.in, c.out);
            SCOPED_TRACE(name);
            engine.Send(c.msgId, c.in, c.out);
            auto all = engine.TakeAll();
            const u16 expectedId = c.loop ? static_cast<u16>(MSG_STREAM_LOOP) : c.msgId;
            EXPECT_EQ(c.dsts, Names(all, expectedId));
            for (const auto &entry : all) {
                ASSERT_EQ(1u, entry.second.size()) << entry.first;
                const Seen &seen = entry.second[0];
                EXPECT_EQ(c.in, seen.p1);
                EXPECT_EQ(c.out, seen.p2);
                if (c.loop) {
                    EXPECT_EQ(c.msgId == MSG_DEV_STREAM_CONNECT ? 1u : 0u, seen.sub);
                }
            }
        }
    });
}

TEST_F(SlaveCtrlTest, UacGainStepsBecomeDecibels)
{
    WithEngine([](Engine &engine) {
        struct Case {
            u64 step;
            bool taken;
        };
        // Steps 0 to 24 are shifted by 12, so 0 becomes -12, 12 becomes 0 and 24 becomes 12. Step
        // 25 is out of range, and 1 << 32 would pass as step 0 if only its lower 32 bits were
        // checked.
        for (const Case &c : {Case{0, true}, Case{12, true}, Case{24, true}, Case{25, false}, Case{1ull << 32, false}}) {
            SCOPED_TRACE(c.step);
            // The 99 must not survive: AUDCTRL puts the shifted value into the first parameter and
            // the original step into the second.
            engine.Send(MSG_SET_UAC_GAIN, c.step, 99);
            auto all = engine.TakeAll();
            if (!c.taken) {
                EXPECT_TRUE(all.empty());
                continue;
            }
            EXPECT_EQ((std::vector<std::string>{"AUDAM", "AUDAO"}), Names(all, MSG_SET_UAC_GAIN));
            for (const auto &entry : all) {
                // Parameters are unsigned 64-bit words, so a negative gain arrives as a very large
                // number and has to be converted back before it is compared.
                EXPECT_EQ(static_cast<i64>(c.step) - 12, static_cast<i64>(entry.second.at(0).p1));
                EXPECT_EQ(c.step, entry.second.at(0).p2);
            }
        }
    });
}

TEST_F(SlaveCtrlTest, AuxSharingReportsTheInputDeviceAndStopsOnce)
{
    WithEngine([](Engine &engine) {
        struct Report {
            u32 inputDev;
            u32 portId;
            u32 outputDev;
        };
        // Gathers the reports sent to the master since the last call. The copy is limited to the
        // smaller of the two sizes, so data of a wrong length fails the size check without reading
        // past its end.
        auto report = [&]() -> std::vector<Report> {
            std::vector<Report> reports;
            auto all = engine.TakeAll();
            for (const Seen &seen : all["AUDMCTRL"]) {
                EXPECT_EQ(MSG_CLOUD_CONFERENCE_AUX_SWITCH, seen.msgId);
                Report r = {};
                EXPECT_EQ(sizeof(r), seen.data.size());
                memcpy(&r, seen.data.data(), std::min(sizeof(r), seen.data.size()));
                reports.push_back(r);
            }
            return reports;
        };
        engine.Send(MSG_ANDROD_UPSTREAM_PORT, 8);  // nothing shared yet
        EXPECT_TRUE(report().empty());
        engine.Send(MSG_ANDROD_UPSTREAM_PORT, 1);  // projection
        auto got = report();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(12u, got[0].inputDev);
        EXPECT_EQ(0u, got[0].portId);
        EXPECT_EQ(7u, got[0].outputDev);
        engine.Send(MSG_ANDROD_UPSTREAM_PORT, 8);
        got = report();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(12u, got[0].inputDev);
        EXPECT_EQ(13u, got[0].outputDev);
        // The earlier 8 has already ended the sharing, so a second one has nothing to stop and
        // sends no further report.
        engine.Send(MSG_ANDROD_UPSTREAM_PORT, 8);
        EXPECT_TRUE(report().empty());
    });
}

TEST_F(SlaveCtrlTest, DataMessageOfTwoPiecesReachesTheMaster)
{
    WithEngine([](Engine &engine) {
        AudioMsg head = Plain(MSG_SOFT_UP_DATA);
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudsSendDataMsgToAudmCtrlEx(nullptr, "ab", 2, "cd", 2));
        // The two pieces arrive as one block without a gap, 4 + 5 = 9 bytes. A missing second
        // piece is fine when its length is 0, but a null piece with a length is refused, and so is
        // a message whose two pieces are both empty.
        EXPECT_EQ(0u, AudsSendDataMsgToAudmCtrlEx(&head, "head", 4, "tail!", 5));
        EXPECT_EQ(0u, AudsSendDataMsgToAudmCtrlEx(&head, "only", 4, nullptr, 0));
        EXPECT_EQ(AUD_ENG_ERR_SEND, AudsSendDataMsgToAudmCtrlEx(&head, nullptr, 0, nullptr, 0));
        EXPECT_NE(0u, AudsSendDataMsgToAudmCtrlEx(&head, nullptr, 4, "x", 1));
        // Waits for two messages and then requires exactly two, so none of the refused calls left
        // a message behind ahead of the second good one.
        const std::vector<Seen> got = engine.TakeUntil("AUDMCTRL", MSG_SOFT_UP_DATA, 2);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ("headtail!", got[0].data);
        EXPECT_EQ("only", got[1].data);
    });
}

// ---- quit ----

// The count alone, with the cpu configured and no task running: present
// tasks that initialised must all acknowledge, the control task included.
TEST_F(SlaveCtrlTest, QuitCompletesWhenEveryPresentInitialisedTaskAcknowledged)
{
    InEngineProcess([&] {
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root_.path().c_str(), (u32)root_.path().size()));
        ASSERT_EQ(AUD_XML_OK, AudmReadXml());
        // Only the cpu configuration and the state block are set up. No AUDCTRL thread runs, so
        // the acknowledgements below are counted on this thread and their results can be checked
        // one by one.
        ASSERT_EQ(0u, AudCtrlInit());
        // AUDMAEC, AUDAM and AUDSL are present but never initialised.
        for (u32 id : {AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, AUD_TASK_AUDAO, AUD_TASK_AUDDEC, AUD_TASK_AUDMONIT}) {
            AudsSetTaskInitOk(id, 1);
        }
        const AudsTaskStateInfo *state = AudsGetTaskInfo();
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDAI));
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDAI));  // a second ack changes nothing
        // AUDMAEC is present but never initialised, so its acknowledgement is stored without
        // bringing the quit any nearer.
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDMAEC));
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudCtrlCountQuitAck(AUD_TASK_BUTT));
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDAO));
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDCTRL));
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDCTRL));
        // The quit needs the tasks that are both present and initialised: AUDCTRL, AUDAI, AUDAO
        // and AUDDEC. AUDDEC is the last of these four, so its acknowledgement alone returns 1,
        // and the flags of the four are cleared for the next round.
        EXPECT_EQ(1u, AudCtrlCountQuitAck(AUD_TASK_AUDDEC));  // AUDMONIT is not present
        for (u32 id : {AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, AUD_TASK_AUDAO, AUD_TASK_AUDDEC}) {
            EXPECT_EQ(0u, AudsCtrlLoad(&state->quitAck[id])) << id;
        }
        EXPECT_EQ(1u, AudsCtrlLoad(&state->quitAck[AUD_TASK_AUDMAEC]));  // not initialised: kept
        EXPECT_EQ(0u, AudCtrlCountQuitAck(AUD_TASK_AUDAI));  // a new round
    });
}

// What the entry hands the message layer: here the control task's loop.
u32 QuitControlTask()
{
    // Turns the result of the message layer into the 0 or 1 that the quit hook returns.
    // Unregistering AUDCTRL is what ends its message loop.
    return OsMsgUnregTask(nullptr, 0, "AUDCTRL") == OS_MSG_OK ? 0u : 1u;
}

// The whole quit through the message loops: the six tasks acknowledge, and
// the last acknowledgement ends the engine's tasks.
TEST_F(SlaveCtrlTest, QuitGoesToSixTasksAndTheLastAckEndsTheEngineTasks)
{
    WithEngine([](Engine &engine) {
            // Has to be set before the quit is sent, because AUDCTRL calls it from its own thread
            // as soon as the last acknowledgement has come in.
            AudSetQuitAllTasksFunc(QuitControlTask);
            engine.Send(MSG_QUIT);
            auto all = engine.TakeAll();
            EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAM", "AUDAO", "AUDDEC", "AUDMAEC", "AUDSL"}),
                      Names(all, MSG_QUIT));
            // AUDCTRL acknowledged itself; five of six tasks follow.
            for (u32 id : {AUD_TASK_AUDAI, AUD_TASK_AUDAO, AUD_TASK_AUDMAEC, AUD_TASK_AUDDEC, AUD_TASK_AUDAM}) {
                AudioMsg ack = Plain(MSG_QUIT_ACK, id);
                EXPECT_EQ(0u, AudioAsynTransferMasterMsg(kCpu, id, AUD_TASK_AUDCTRL, &ack, 0));
            }
            // A second acknowledgement from AUDAI brings the number of messages to six while AUDSL
            // is still missing. The quit must count tasks and not messages, so the loop has to be
            // running afterwards.
            AudioMsg again = Plain(MSG_QUIT_ACK, AUD_TASK_AUDAI);
            EXPECT_EQ(0u, AudioAsynTransferMasterMsg(kCpu, AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, &again, 0));
            (void)engine.TakeAll();
            EXPECT_EQ(1u, AudsCtrlLoad(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDCTRL]));
            EXPECT_TRUE(engine.Log().Matching("All Task Quit").empty());

            AudioMsg last = Plain(MSG_QUIT_ACK, AUD_TASK_AUDSL);
            EXPECT_EQ(0u, AudioAsynTransferMasterMsg(kCpu, AUD_TASK_AUDSL, AUD_TASK_AUDCTRL, &last, 0));
            // A fence cannot be used any more, since AUDCTRL stops handling messages with this
            // acknowledgement. The end of its loop is therefore watched through the flag.
            EXPECT_TRUE(WaitUntil([] { return AudsCtrlLoad(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDCTRL]) == 0; }));
            EXPECT_EQ(1u, engine.Log().Matching("All Task Quit").size());
            for (u32 id : {AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, AUD_TASK_AUDSL}) {
                EXPECT_EQ(0u, AudsCtrlLoad(&AudsGetTaskInfo()->quitAck[id])) << id;
            }

            // AUDCTRL's loop ended with the engine's tasks; what the workers
            // share goes at the engine's end.
            ASSERT_TRUE(engine.End());
            // Called only after the entry has returned, because it releases what AUDCTRL and the
            // workers share. Both library handles and the node queues must be gone afterwards.
            AudCtrlTaskEnd();
            AudAdaptLoadInfo hal = {nullptr, nullptr};
            ASSERT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&hal));
            EXPECT_EQ(nullptr, hal.aiLibHandle);
            EXPECT_EQ(nullptr, hal.aoLibHandle);
            EXPECT_EQ(nullptr, AudsQueHandlePtr());
        });
}

// ---- getters and helpers ----

TEST(SlaveHelperTest, ControlRecordIsReplacedOnlyWhole)
{
    AudsCtrlTaskInfo record = {};
    record.terminalType = 7;
    EXPECT_EQ(0xFFFFFFFFu, AudSetCtrlTaskInfo(nullptr, sizeof(record)));
    // One byte short is refused as a whole. A partial copy would leave a record mixed from old and
    // new fields.
    EXPECT_EQ(0xFFFFFFFFu, AudSetCtrlTaskInfo(&record, sizeof(record) - 1));
    EXPECT_EQ(0u, AudSetCtrlTaskInfo(&record, sizeof(record)));
    EXPECT_EQ(7u, AudsGetCtrlTaskInfo()->terminalType);
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudCtrlSetDebugCmd(3, 1));
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudCtrlSetDebugCmd(2, 2));
    EXPECT_EQ(0u, AudCtrlSetDebugCmd(2, 1));
    EXPECT_TRUE(AudsTraceLevelOn(2));
    // This case runs in the test process itself and not in a child, so it turns the level off
    // again for the cases that follow it.
    EXPECT_EQ(0u, AudCtrlSetDebugCmd(2, 0));
    EXPECT_FALSE(AudsTraceLevelOn(2));
}

TEST(SlaveSchedMaskTest, BindsTheCallingThreadToTheConfiguredCores)
{
    nuvi::testing::ExpectChildPasses([] {
        AudSysXmlInfo *xml = AudmGetSysXmlInfo();
        ASSERT_NE(nullptr, xml);
        EXPECT_EQ(1u, AudTaskSetSchedMask(AUD_TASK_BUTT));
        xml->bindCore = 0;
        // With binding off the configured value is not looked at, so 256 passes. The same value is
        // refused as soon as binding is on.
        xml->taskAffinity[AUD_TASK_AUDAI] = 256;
        EXPECT_EQ(0u, AudTaskSetSchedMask(AUD_TASK_AUDAI));  // binding off: nothing done
        xml->bindCore = 1;
        EXPECT_EQ(1u, AudTaskSetSchedMask(AUD_TASK_AUDAI));
        xml->taskAffinity[AUD_TASK_AUDAI] = 1;
        // The binding applies to the calling thread, so a short-lived thread takes it and the
        // thread that runs the case keeps its own cores.
        std::thread([] {
            EXPECT_EQ(0u, AudTaskSetSchedMask(AUD_TASK_AUDAI));
            cpu_set_t set;
            CPU_ZERO(&set);
            // A pid of 0 asks for the calling thread, the one that was just bound. The configured
            // value 1 must leave it core 0 and nothing else.
            ASSERT_EQ(0, sched_getaffinity(0, sizeof(set), &set));
            EXPECT_EQ(1, CPU_COUNT(&set));
            EXPECT_TRUE(CPU_ISSET(0, &set));
        }).join();
    });
}

// ---- heartbeat and timer ticks ----

// A wheel step of an hour: the timers AUDCTRL starts are real but never
// fire during a case; the cases post the ticks themselves.
constexpr u32 kTimerStepSeconds = 3600;

// Timers of the timer manager: one row "<n> -- ..." each.
size_t TimerCount()
{
    std::vector<char> text(64 * 1024, '\0');
    (void)OsNewTimeGetInfo(text.data(), static_cast<u32>(text.size()));
    std::istringstream lines(std::string(text.data()));
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts rows by their separator, so headings in the text do not matter. The cases compare
        // two counts with each other, which makes timers that already existed drop out.
        count += line.find(" -- ") != std::string::npos ? 1 : 0;
    }
    return count;
}

// Refers to the live record that AUDCTRL writes and is no copy. Each field is read through
// AudsCtrlLoad, and only after a fence does it hold the result of what was sent.
const AudsCtrlHeartbeat &Cep()
{
    return AudsGetCtrlTaskInfo()->heartbeat;
}

TEST_F(SlaveCtrlTest, HeartbeatsTimeOutOnceEvery16TicksWithoutTheMaster)
{
    WithEngine([](Engine &engine) {
        // The timer manager must run before the first master heartbeat, because that heartbeat
        // makes AUDCTRL start its timers.
        ASSERT_EQ(0, OsTmrManagerInit(kTimerStepSeconds, 0, 0));
        const size_t timers = TimerCount();
        EXPECT_EQ(AUDS_CEP_MISSED_LIMIT, AudsCtrlLoad(&Cep().missedLimit));

        // Before the master's first heartbeat the ticks count, but nothing
        // goes out and no timer runs.
        for (int i = 0; i < 3; ++i) {
            engine.Send(MSG_SLAVE_HEART_BEAT_TIMER, 0, 0, AUD_TASK_AUDTIMER);
        }
        EXPECT_TRUE(engine.TakeAll().empty());
        EXPECT_EQ(3u, engine.Log().Matching("Failed to connect Audm.").size());
        EXPECT_EQ(3u, AudsCtrlLoad(&Cep().missedTicks));
        EXPECT_EQ(timers, TimerCount());

        // The first master heartbeat starts the three timers, once.
        engine.Send(MSG_HEART_BEAT_TO_SLAVE);
        // The second heartbeat counts as received but must not start the timers again: masterBeats
        // becomes 2 while the number of timers grows by three only once. It also sets the three
        // ticks missed so far back to 0.
        engine.Send(MSG_HEART_BEAT_TO_SLAVE);
        EXPECT_TRUE(engine.TakeAll().empty());
        EXPECT_EQ(1u, AudsCtrlLoad(&Cep().masterSeen));
        EXPECT_EQ(1u, AudsCtrlLoad(&Cep().timersStarted));
        EXPECT_EQ(2u, AudsCtrlLoad(&Cep().masterBeats));
        EXPECT_EQ(0u, AudsCtrlLoad(&Cep().missedTicks));
        EXPECT_EQ(timers + 3, TimerCount());

        struct Step {
            const char *name;
            bool masterBeatFirst;
            u32 ticks;
            size_t timeOuts;  // time-out traces so far
            u32 missed;
        };
        // A time-out needs more ticks than the limit: after 15 the count stands at 15, and the
        // 16th exceeds it, traces and starts again at 0. In the sixth row the heartbeat clears the
        // 10 ticks left from the row before, so 15 further ticks end at 15 and not in a time-out.
        const Step steps[] = {
            {"15 ticks are within the limit", false, 15, 0, 15},
            {"the 16th times out and counts again", false, 1, 1, 0},
            {"15 more", false, 15, 1, 15},
            {"the next 16th", false, 1, 2, 0},
            {"10 ticks", false, 10, 2, 10},
            {"a master heartbeat starts the count again", true, 15, 2, 15},
            {"the 16th since that heartbeat", false, 1, 3, 0},
        };
        // Starts at 0 because the ticks before the first master heartbeat sent nothing. From then
        // on every tick sends one, the tick that times out included.
        u32 sent = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            if (step.masterBeatFirst) {
                engine.Send(MSG_HEART_BEAT_TO_SLAVE);
            }
            for (u32 i = 0; i < step.ticks; ++i) {
                // The first tick of each step comes through the timer's own callback.
                if (i == 0) {
                    // Runs what the timer itself would run. It has to post the same tick message
                    // as the direct sends, so the counts below do not tell the two apart.
                    AudCtrlSetHeartTimerCallback(nullptr);
                } else {
                    engine.Send(MSG_SLAVE_HEART_BEAT_TIMER, 0, 0, AUD_TASK_AUDTIMER);
                }
            }
            auto all = engine.TakeAll();
            sent += step.ticks;
            ASSERT_EQ(step.ticks, all["AUDMCTRL"].size());
            for (const Seen &beat : all["AUDMCTRL"]) {
                EXPECT_EQ(MSG_HEART_BEAT_TO_MASTER, beat.msgId);
                EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), beat.src);
                EXPECT_EQ(kCpu, beat.p1);
                EXPECT_EQ(0u, beat.p2);
            }
            ASSERT_EQ(step.ticks, all["AUDMONIT"].size());
            for (const Seen &tick : all["AUDMONIT"]) {
                EXPECT_EQ(MSG_SLAVE_HEART_BEAT_TIMER, tick.msgId);
                // The tick handed to AUDMONIT keeps the timer as its sender, unlike a routed
                // message, which names AUDCTRL.
                EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDTIMER), tick.src);
            }
            EXPECT_EQ(2u, all.size());
            EXPECT_EQ(step.timeOuts, engine.Log().Matching("Err. Rcv Cep heartbeat timeout ~!").size());
            EXPECT_EQ(step.missed, AudsCtrlLoad(&Cep().missedTicks));
            EXPECT_EQ(sent, AudsCtrlLoad(&Cep().beatsSent));
        }
        EXPECT_EQ(0u, AudsCtrlLoad(&Cep().beatSendFails));
        EXPECT_EQ(timers + 3, TimerCount());
    });
}

// Counted on AUDCTRL's thread and read on the case's, hence atomic. The child of the case starts
// with its own count of 0.
std::atomic<int> g_timeOutActions{0};

void CountTimeOut()
{
    g_timeOutActions.fetch_add(1);
}

TEST_F(SlaveCtrlTest, HeartbeatRecordTakesItsLimitAndRunsItsActionAtEachTimeOut)
{
    WithEngine([](Engine &engine) {
        // A limit of 0 is refused and leaves the running settings as they were, which the next
        // check confirms.
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudCtrlCepInit(0, CountTimeOut));
        EXPECT_EQ(AUDS_CEP_MISSED_LIMIT, AudsCtrlLoad(&Cep().missedLimit));
        ASSERT_EQ(0u, AudCtrlCepInit(2, CountTimeOut));
        // With a limit of 2 every third tick times out. Ticks 3 and 6 run the action and clear the
        // count, and tick 7 leaves it at 1.
        for (int i = 0; i < 7; ++i) {
            engine.Send(MSG_SLAVE_HEART_BEAT_TIMER, 0, 0, AUD_TASK_AUDTIMER);
        }
        EXPECT_TRUE(engine.TakeAll().empty());  // the record was cleared: no timers, no heartbeats
        EXPECT_EQ(2, g_timeOutActions.load());
        EXPECT_EQ(1u, AudsCtrlLoad(&Cep().missedTicks));
        EXPECT_EQ(2u, engine.Log().Matching("Err. Rcv Cep heartbeat timeout ~!").size());

        AudCtrlCepDel();
        EXPECT_EQ(0u, AudsCtrlLoad(&Cep().missedLimit));
        EXPECT_EQ(0u, AudsCtrlLoad(&Cep().missedTicks));
    });
}

// What one task got of a tick: id, sender and parameter 1.
struct TickSeen {
    std::string task;
    u16 msgId;
    u32 src;
    u64 p1;
    bool operator==(const TickSeen &o) const
    {
        return task == o.task && msgId == o.msgId && src == o.src && p1 == o.p1;
    }
};

// Lets the test framework print a mismatch as readable text. It stands in the namespace of the
// type, because that is where the framework's lookup finds it.
std::ostream &operator<<(std::ostream &os, const TickSeen &t)
{
    return os << t.task << ":" << t.msgId << " from " << t.src << " p1 " << t.p1;
}

TEST_F(SlaveCtrlTest, TimerTicksReachTheirTasks)
{
    struct Case {
        const char *name;
        std::function<void(Engine &)> post;
        std::vector<TickSeen> expected;
        bool traced;  // "error msg"
    };
    auto tick = [](u16 msgId) {
        // Sends 5 and 6 as parameters, while the expected messages carry the cpu id as the first
        // one. This shows that AUDCTRL builds the report itself and does not pass on what the
        // timer sent.
        return [msgId](Engine &engine) { engine.Send(msgId, 5, 6, AUD_TASK_AUDTIMER); };
    };
    // The capture report goes to the capture task while level reports are
    // on; the switch stays as the case left it until the next one sets it.
    auto levels = [](u32 on, std::function<void(Engine &)> post) {
        // Captures by value, because the returned function is stored in the table and runs long
        // after the call that made it has ended.
        return [on, post](Engine &engine) {
            __atomic_store_n(&AudAIGetAIProInfoPtr()->bVolInfoSwitch, on, __ATOMIC_RELAXED);
            post(engine);
        };
    };
    // The expected messages of a row stand in alphabetical order of the tasks, as TakeAll delivers
    // them. The capture and playback tick becomes two different messages: AUDAI gets the same id
    // from AUDCTRL, AUDDEC gets MSG_DEC_GET_DATA_TIMER with the timer still named as sender.
    const Case cases[] = {
        {"capture report", levels(1, tick(MSG_SYS_DRIVE_REPORT_AI)),
         {{"AUDAI", MSG_SYS_DRIVE_REPORT_AI, AUD_TASK_AUDCTRL, kCpu}}, false},
        {"capture report by its timer", levels(1, [](Engine &) { AudCtrlReportAIDevInfoTimerCallback(nullptr); }),
         {{"AUDAI", MSG_SYS_DRIVE_REPORT_AI, AUD_TASK_AUDCTRL, kCpu}}, false},
        {"capture report, level reports off", levels(0, tick(MSG_SYS_DRIVE_REPORT_AI)), {}, false},
        {"playback report", tick(MSG_SYS_DRIVE_REPORT_AO),
         {{"AUDAO", MSG_SYS_DRIVE_REPORT_AO, AUD_TASK_AUDCTRL, kCpu}}, false},
        {"playback report by its timer", [](Engine &) { AudCtrlReportAODevInfoTimerCallback(nullptr); },
         {{"AUDAO", MSG_SYS_DRIVE_REPORT_AO, AUD_TASK_AUDCTRL, kCpu}}, false},
        {"capture and playback task tick", tick(MSG_AIO_TASK_TIME),
         {{"AUDAI", MSG_AIO_TASK_TIME, AUD_TASK_AUDCTRL, kCpu},
          {"AUDDEC", MSG_DEC_GET_DATA_TIMER, AUD_TASK_AUDTIMER, kCpu}}, false},
        {"another message from the timer", tick(MSG_ENC_HOLD), {}, true},
    };
    WithEngine([&](Engine &engine) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            engine.Log().Clear();
            c.post(engine);
            std::vector<TickSeen> got;
            for (const auto &entry : engine.TakeAll()) {
                for (const Seen &seen : entry.second) {
                    got.push_back({entry.first, seen.msgId, seen.src, seen.p1});
                }
            }
            EXPECT_EQ(c.expected, got);
            EXPECT_EQ(c.traced ? 1u : 0u, engine.Log().Matching("error msg, Task[11]").size());
        }
        __atomic_store_n(&AudAIGetAIProInfoPtr()->bVolInfoSwitch, 0u, __ATOMIC_RELAXED);
    });
}

// Gets served from a routing queue: each node comes from a pool, goes
// through the queue and back.
void ServeQueue(u32 queId, u32 gets)
{
    // Each round takes a node from the pool, passes it through the queue and returns it. The queue
    // is empty again afterwards and the pool does not shrink, while the number of gets served from
    // the queue has grown by one per round.
    AcmQueHander *handle = AudsQueHandlePtr();
    for (u32 i = 0; i < gets; ++i) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(handle, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node);
        ASSERT_EQ(0u, AcmQuePostEx(handle, node, queId));
        node = AcmQueGetEx(handle, queId, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node);
        ASSERT_EQ(0u, AcmQueReturnEx(handle, node, __FILE__, __LINE__));
    }
}

TEST_F(SlaveCtrlTest, CaptureTickReportsAndroidPlayingWhenItsQueuesAreServed)
{
    struct Step {
        const char *name;
        u32 castGets;
        u32 androidGets;
        int play;  // parameter 1 of MSG_ANDROID_PLAYING, -1 for none
    };
    // What counts is whether a queue was served since the last tick, not how often. A message goes
    // out only when the state of one queue changes, and its value is 1 while at least one of them
    // is still served. So a stop of the android queue reports 1 as long as the cast goes on.
    const Step steps[] = {
        {"nothing served", 0, 0, -1},
        {"cast served", 1, 0, 1},
        {"cast still served", 2, 0, -1},
        {"cast stopped", 0, 0, 0},
        {"android served", 0, 3, 1},
        {"both served: the cast state changed", 1, 1, 1},
        {"android stopped, cast goes on", 1, 0, 1},
        {"both stopped", 0, 0, 0},
    };
    WithEngine([&](Engine &engine) {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            ServeQueue(Q_AI_CAST_F, step.castGets);
            ServeQueue(Q_AI_ANDROID_PLAY_F, step.androidGets);
            engine.Send(MSG_SYS_DRIVE_REPORT_AI, 0, 0, AUD_TASK_AUDTIMER);
            // AUDCTRL posts the state to itself: a second fence passes it.
            auto all = engine.TakeAll();
            // The second call adds the messages AUDCTRL sent after handling its own post. They are
            // appended to the first result, so a step sees everything that its tick caused.
            for (auto &entry : engine.TakeAll()) {
                all[entry.first].insert(all[entry.first].end(), entry.second.begin(), entry.second.end());
            }
            std::vector<std::string> playing = Names(all, MSG_ANDROID_PLAYING);
            EXPECT_TRUE(Names(all, MSG_ANDROID_RECORDING).empty());  // the capture path is never read here
            if (step.play < 0) {
                EXPECT_TRUE(playing.empty());
                continue;
            }
            EXPECT_EQ((std::vector<std::string>{"AUDAI", "AUDAO", "AUDMAEC"}), playing);
            for (const std::string &task : playing) {
                for (const Seen &seen : all[task]) {
                    if (seen.msgId == MSG_ANDROID_PLAYING) {
                        EXPECT_EQ(static_cast<u64>(step.play), seen.p1) << task;
                    }
                }
            }
        }
        const AudsAndroidStatus &status = AudsGetCtrlTaskInfo()->android;
        EXPECT_EQ(0u, AudsCtrlLoad(&status.castPlaying));
        EXPECT_EQ(0u, AudsCtrlLoad(&status.androidPlaying));
        EXPECT_EQ(0u, AudsCtrlLoad(&status.recording));
    });
}

// ---- message record ----

AudsMsgRec ReadRec(u32 taskId, u32 index)
{
    const AudsMsgRec *ring = nullptr;
    u32 count = 0;
    // Asked for again at every read, because the start of the ring moves with each recorded
    // message; a pointer kept from before would no longer begin at the newest one.
    AudsGetTaskMsgRec(taskId, &ring, &count);
    AudsMsgRec rec = {};
    // A task without a ring or an index past its end yields the all-zero record, which Empty
    // treats the same as a slot never written.
    if (ring != nullptr && index < count) {
        AudsReadMsgRec(&ring[index], &rec);
    }
    return rec;
}

bool Empty(const AudsMsgRec &rec)
{
    const AudsMsgRec empty = {};
    return memcmp(&rec, &empty, sizeof(rec)) == 0;
}

void ResetRec(u32 taskId, u32 on)
{
    // Calls the handler directly on this thread, so the reset is complete when it returns and no
    // AUDCTRL has to run. The first parameter names the task, the second switches its recording on
    // or off.
    AudioMsg reset = Plain(MSG_RESET_MSG_REC, taskId, on);
    ASSERT_EQ(0u, AudCtrlResetMsgRec(&reset));
}

TEST(SlaveMsgRecTest, RingKeepsTheNewestMessagesNewestFirst)
{
    nuvi::testing::ExpectChildPasses([] {
        // The counts sit around the size of 3000: one slot still free, exactly full, the oldest
        // message dropped, and more than two full rounds. Writing moves downwards: the first
        // message goes to slot 2999 and to its copy at 5999, the 3000th to slot 0, and the 3001st
        // to slot 2999 again.
        const u32 recorded[] = {0, 1, 2999, 3000, 3001, 6001};
        for (u32 n : recorded) {
            SCOPED_TRACE(n);
            // Each round starts with an empty ring and its head at 0, so nothing recorded in the
            // previous round can fill the slots expected to be empty.
            ResetRec(AUD_TASK_AUDAI, 1);
            for (u32 i = 1; i <= n; ++i) {
                AudioMsg msg = Plain(MSG_INPUT_GAIN, i, 0, 0);
                msg.taskId = AUD_TASK_AUDMCTRL;
                AudsRecMsg(AUD_TASK_AUDAI, &msg);
            }
            const AudsMsgRec *ring = nullptr;
            u32 count = 0;
            AudsGetTaskMsgRec(AUD_TASK_AUDAI, &ring, &count);
            ASSERT_NE(nullptr, ring);
            ASSERT_EQ(AUDS_MSG_REC_NUM, count);
            const u32 kept = std::min(n, AUDS_MSG_REC_NUM);
            i64 newer = INT64_MAX;
            for (u32 k = 0; k < count; ++k) {
                AudsMsgRec rec = {};
                AudsReadMsgRec(&ring[k], &rec);
                if (k >= kept) {
                    ASSERT_TRUE(Empty(rec)) << k;
                    continue;
                }
                ASSERT_EQ(1u, rec.valid) << k;
                ASSERT_EQ(static_cast<u32>(AUD_TASK_AUDAI), rec.taskId) << k;
                ASSERT_EQ(static_cast<u32>(AUD_TASK_AUDMCTRL), rec.head.taskId) << k;
                ASSERT_EQ(MSG_INPUT_GAIN, rec.head.msgId) << k;
                // Message numbers start at 1, so index k must hold n - k. With 3001 messages index
                // 0 holds 3001 and index 2999 holds 2; message 1 has been overwritten.
                ASSERT_EQ(static_cast<u64>(n - k), rec.head.sdwParam1) << k;  // newest first
                const i64 at = rec.seconds * 1000000 + rec.microseconds;
                // Equal times are allowed, since several messages can be recorded within one
                // microsecond. The first comparison passes because the limit starts at the largest
                // value.
                ASSERT_LE(at, newer) << k;
                newer = at;
            }
        }
    });
}

TEST(SlaveMsgRecTest, RecordsOnlySwitchedOnRingsAndSkipsAndroidSourceAndExcludedIds)
{
    nuvi::testing::ExpectChildPasses([] {
        LogRecorder log;
        ResetRec(AUD_TASK_AUDAI, 1);  // AUDAO stays off, AUDCTRL is on from the start
        struct Case {
            u32 task;
            u32 src;
            u16 msgId;
            bool recorded;
        };
        std::vector<Case> cases = {
            {AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, MSG_INPUT_GAIN, true},
            {AUD_TASK_AUDCTRL, AUD_TASK_AIANDROID, MSG_INPUT_GAIN, false},
            {AUD_TASK_AUDAI, AUD_TASK_AIANDROID, MSG_INPUT_GAIN, false},
            {AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, MSG_INPUT_GAIN, true},
            {AUD_TASK_AUDAO, AUD_TASK_AUDCTRL, MSG_INPUT_GAIN, false},  // switched off
        };
        const u16 excluded[] = {MSG_IIS_TICK, MSG_SLAVE_HEART_BEAT_TIMER, MSG_HEART_BEAT_TO_SLAVE, MSG_RTP_DATA,
                                MSG_DSP_LIVE_TIMER, MSG_REMOTE_PKT_LOSS, MSG_MOTOR_STATUS, MSG_SYS_DRIVE_REPORT_AO,
                                MSG_SYS_DRIVE_REPORT_AI, MSG_RTCP_STREAM, MSG_DIAG_GET_STATUS_INFO,
                                MSG_GET_AUDIO_CAP, SAVE_FIR_PARAM};
        for (u16 id : excluded) {
            cases.push_back({AUD_TASK_AUDCTRL, AUD_TASK_AUDTIMER, id, false});
            cases.push_back({AUD_TASK_AUDAI, AUD_TASK_AUDTIMER, id, true});  // only AUDCTRL excludes
        }
        u64 mark = 100;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(AudGetTaskName(c.task)) + " from " + AudGetTaskName(c.src) + " " +
                         AudGetAudsMsgStr(c.msgId));
            // Every message gets a number of its own. A message that was not recorded leaves an
            // older one in front, and the number keeps that from being taken for it.
            AudioMsg msg = Plain(c.msgId, ++mark, 0, 0);
            msg.taskId = c.src;
            AudsRecMsg(c.task, &msg);
            const AudsMsgRec rec = ReadRec(c.task, 0);
            EXPECT_EQ(c.recorded, rec.valid == 1 && rec.head.sdwParam1 == mark);
        }

        // Other tasks have no ring.
        const AudsMsgRec *ring = reinterpret_cast<const AudsMsgRec *>(&mark);
        u32 count = 7;
        AudsGetTaskMsgRec(AUD_TASK_AUDDEC, &ring, &count);
        EXPECT_EQ(nullptr, ring);
        EXPECT_EQ(0u, count);
        AudsGetTaskMsgRec(AUD_TASK_AUDCTRL, nullptr, nullptr);
        AudioMsg msg = Plain(MSG_INPUT_GAIN);
        AudsRecMsg(AUD_TASK_AUDDEC, &msg);
        // AUD_TASK_BUTT is one past the end of the array of switches. The lookup of the ring fails
        // first, so the array is never indexed with it.
        AudsRecMsg(AUD_TASK_BUTT, &msg);
        AudsRecMsg(AUD_TASK_AUDCTRL, nullptr);
        EXPECT_EQ(1u, log.Matching("msgPtr").size());
    });
}

TEST_F(SlaveCtrlTest, ControlTaskRecordsWhatItReceivesAndResetClearsARing)
{
    WithEngine([](Engine &engine) {
        engine.Send(MSG_CONF_BEGIN, 77);
        engine.Send(MSG_IIS_TICK, 78);                            // excluded
        engine.Send(MSG_CONF_BEGIN, 79, 0, AUD_TASK_AIANDROID);  // not recorded
        (void)engine.TakeAll();
        // The fence is itself a recorded message and so the newest one. The tick and the message
        // from AIANDROID were sent in between but left no record, which is why MSG_CONF_BEGIN
        // follows directly at index 1.
        AudsMsgRec fence = ReadRec(AUD_TASK_AUDCTRL, 0);
        AudsMsgRec begin = ReadRec(AUD_TASK_AUDCTRL, 1);
        EXPECT_EQ(MSG_ENC_HOLD, fence.head.msgId);
        EXPECT_EQ(MSG_CONF_BEGIN, begin.head.msgId);
        EXPECT_EQ(77u, begin.head.sdwParam1);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDMCTRL), begin.head.taskId);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), begin.taskId);

        struct Case {
            const char *name;
            u64 task;
            u64 on;
            bool ctrlEmpty;  // AUDCTRL's ring right after the reset and a fence
            bool aiOn;       // AUDAI records afterwards
        };
        // The rows build on each other: each one finds the switches as the row before left them,
        // so their order matters. The task id beyond 32 bits would name AUDAI if its upper half
        // were cut off; it has to be refused, and capture goes on recording.
        const Case cases[] = {
            {"capture ring on", AUD_TASK_AUDAI, 1, false, true},
            {"capture ring off", AUD_TASK_AUDAI, 0, false, false},
            {"capture ring on again", AUD_TASK_AUDAI, 1, false, true},
            {"not a recording task", AUD_TASK_AUDDEC, 1, false, true},
            {"a task id beyond 32 bits", (1ull << 32) | AUD_TASK_AUDAI, 0, false, true},
            {"control ring off", AUD_TASK_AUDCTRL, 0, true, true},
            {"control ring on", AUD_TASK_AUDCTRL, 1, false, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // What the capture ring holds before: one message of its own.
            AudioMsg mine = Plain(MSG_INPUT_GAIN, 42);
            AudsRecMsg(AUD_TASK_AUDAI, &mine);
            // Whether the message was recorded depends on the row before. Remembering it lets the
            // check below require that a reset of another ring leaves this one as it was.
            const bool aiHeld = ReadRec(AUD_TASK_AUDAI, 0).valid == 1;
            engine.Send(MSG_RESET_MSG_REC, c.task, c.on);
            (void)engine.TakeAll();
            if (c.task == AUD_TASK_AUDAI) {
                EXPECT_TRUE(Empty(ReadRec(AUD_TASK_AUDAI, 0)));
            } else {
                EXPECT_EQ(aiHeld, ReadRec(AUD_TASK_AUDAI, 0).valid == 1);
            }
            // While it is on, the fence is the newest record of AUDCTRL.
            const AudsMsgRec newest = ReadRec(AUD_TASK_AUDCTRL, 0);
            EXPECT_EQ(c.ctrlEmpty, Empty(newest));
            if (!c.ctrlEmpty) {
                EXPECT_EQ(MSG_ENC_HOLD, newest.head.msgId);
            }
            AudsRecMsg(AUD_TASK_AUDAI, &mine);
            EXPECT_EQ(c.aiOn, ReadRec(AUD_TASK_AUDAI, 0).valid == 1);
        }
        // Switched on again, AUDCTRL's ring started afresh: the reset itself was not recorded.
        EXPECT_TRUE(Empty(ReadRec(AUD_TASK_AUDCTRL, 1)));
    });
}

// ---- delay test ----

std::atomic<int> g_delayAnswers{0};

// The master's side of the delay test: every test message is answered
// with data of its length.
void AnswerDelayTest(TagMsgBlock *, const Got &got)
{
    // Runs on AUDMCTRL's thread for every message it gets, so the start-up report and others have
    // to be passed over. Only a test message may be answered.
    if (got.msg.msgId != AUDM_MSG_MSC_DELAY_TEST) {
        return;
    }
    AudioMsg answer = WithData(MSG_MSC_DELAY_TEST, got.data);
    EXPECT_EQ(0u, AudioAsynTransferMasterMsg(kCpu, AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &answer, 1));
    // Counted after the send, so a count of 501 means that the last answer is already in AUDCTRL's
    // queue.
    g_delayAnswers.fetch_add(1);
}

TEST_F(SlaveCtrlTest, DelayTestStopsAfter500Answers)
{
    Engine::Options options;
    options.masterReact = AnswerDelayTest;
    WithEngine(
        [](Engine &engine) {
            AudsSetTraceOn(AUD_TRACE_INFO, 1);
            // The parameter is the data size in units of 1024 bytes, so 1 makes every test message
            // carry 1024 bytes.
            engine.Send(MSG_MSC_DELAY_TEST_ENABLE, 1);
            // The 500th answer still sends; the 501st ends the test.
            const std::vector<Seen> sent = engine.TakeUntil("AUDMCTRL", AUDM_MSG_MSC_DELAY_TEST, 501);
            // The last answer has to be queued before the fence of the next call is sent.
            // Otherwise the fence could overtake it, and the checks below would run while the test
            // is still going on.
            ASSERT_TRUE(WaitUntil([] { return g_delayAnswers.load() == 501; }));
            (void)engine.TakeAll();
            // Enabling the test sends the first message and each of the answers 1 to 500 sends
            // another, which makes 501. Answer 501 finds the count at its end and sends none.
            ASSERT_EQ(501u, sent.size());
            for (const Seen &test : sent) {
                EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), test.src);
                EXPECT_EQ(std::string(1024, '\0'), test.data);
            }
            EXPECT_TRUE(engine.Taken("AUDMCTRL").empty());
            EXPECT_EQ(AUDS_DELAY_TEST_NUM, AudsCtrlLoad(&g_msgDelayTest.count));
            EXPECT_EQ(1024u, AudsCtrlLoad(&g_msgDelayTest.dataSize));
            EXPECT_EQ(500u, engine.Log().Matching("MsgDelay[").size());
            EXPECT_EQ(1u, engine.Log().Matching("msgSndCnt[499]!").size());
            EXPECT_EQ(1u, engine.Log().Matching("Delay Test Enable, dataSize=1 * 1024Bits").size());

            // A 502nd answer: nothing stored, nothing sent.
            engine.SendData(MSG_MSC_DELAY_TEST, std::string(1024, '\0'));
            EXPECT_TRUE(engine.TakeAll().empty());
            EXPECT_EQ(AUDS_DELAY_TEST_NUM, AudsCtrlLoad(&g_msgDelayTest.count));

            // Sizes no message carries start nothing, and restart the count.
            const u64 refused[] = {0, OS_MSG_MAX_DATA_LEN / 1024 + 1, (1ull << 22) + 1, ~0ull};
            for (u64 units : refused) {
                SCOPED_TRACE(units);
                engine.Log().Clear();
                engine.Send(MSG_MSC_DELAY_TEST_ENABLE, units);
                EXPECT_TRUE(engine.TakeAll().empty());
                EXPECT_EQ(1u, engine.Log().Matching("Malloc MSC Mem Failed!").size());
                EXPECT_EQ(0u, AudsCtrlLoad(&g_msgDelayTest.dataSize));
                EXPECT_EQ(0u, AudsCtrlLoad(&g_msgDelayTest.count));
            }
        },
        options);
}

}  // namespace

// With no master to take it, the report to the master is sent again every
// 100 ms; the engine's end stops that, so the end can join the task.
TEST(SlaveEndTest, TheEnginesEndStopsTheReportToAMissingMaster)
{
    nuvi::testing::ExpectChildPasses([] {
        LogRecorder log;
        AudsSetTraceOn(AUD_TRACE_ERROR, 1);
        std::promise<void> reported;
        std::future<void> done = reported.get_future();
        std::thread reporter([&reported] {
            AudCtrlReportToMaster(MSG_SLAVE_INIT_OK);
            reported.set_value();
        });
        // The second numbered wait trace shows that the report was really sent again, so the end
        // that follows interrupts a running repetition and not the first attempt.
        const bool retried = WaitUntil([&] { return !log.Matching("Wait For MSC OK[2]").empty(); });
        EXPECT_TRUE(retried) << "the report was not sent again";
        AudsCtrlSetEnding(1);
        const bool ended = done.wait_for(kBound) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the report outlived the engine's end";
        // Lowered only after the wait for the reporter is over. Cleared earlier, the flag could be
        // gone before the reporter looked at it, and the report would go on being repeated.
        AudsCtrlSetEnding(0);
        if (!ended) {
            _exit(1);  // the thread cannot be joined; the child ends here
        }
        reporter.join();
        EXPECT_EQ(0u, AudsCtrlWaitEnding(0)) << "a new start is not ending";
    });
}

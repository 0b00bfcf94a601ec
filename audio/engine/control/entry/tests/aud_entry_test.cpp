// The engine's entry: which tasks a cpu record starts and in what order,
// the rows they start with, the refusals, and the quit request.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aud_entry.h"
#include "aud_msg_test_support.h"
#include "os_timer.h"

#include <mutex>
#include <thread>

#include "os_msg.h"

// Declared by hand with C linkage so that the call in OutputOn links to the message system's own
// function.
extern "C" void MsgOutput(u32 level, const char *function, u32 line, const char *format, ...);

namespace {

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// Takes the record by value, so what the selection writes into it stays out of the caller's table
// row. The names are copied into strings before the array is freed, and a refused allocation
// yields an empty list.
std::vector<std::string> Started(AudCpuXmlInfo cpu)
{
    u32 count = 0;
    OsTaskInfo *tasks = AudEntryMallocTaskNode(&cpu, &count);
    std::vector<std::string> names;
    for (u32 i = 0; tasks != nullptr && i < count; i++) {
        names.emplace_back(tasks[i].name);
    }
    AudEntryFreeTaskNode(tasks);
    return names;
}

TEST(AudEntry, ACpuRecordStartsItsTasksInTaskIdOrder)
{
    using Names = std::vector<std::string>;
    const Names every = {"AUDMCTRL", "AUDCTRL", "AUDAI",   "AUDAO",      "AUDDEC",   "AUDMAEC",      "AUDAM",
                         "AUDSL",    "AUDSWH",  "AUDMONIT", "AUDXPU",    "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX",
                         "AUDULTRASOUND"};
    AudCpuXmlInfo none = {};
    AudCpuXmlInfo master = {};
    master.masterctrl = 1;
    AudCpuXmlInfo all = {};
    all.masterctrl = all.slavectrl = all.ai = all.ao = all.dec = all.maec = all.am = all.sdlocn = all.xpu =
        all.ultraSound = 7;  // any non-zero value counts
    // Differs from the full record only in two flags, which take AUDSL and AUDXPU out of the list:
    // 15 tasks become 13.
    AudCpuXmlInfo shipped = all;
    shipped.sdlocn = 0;
    shipped.xpu = 0;
    AudCpuXmlInfo vqe = {};
    vqe.monitor = 0;  // the monitor runs whatever the record says
    struct Case {
        const char *what;
        AudCpuXmlInfo cpu;
        Names names;
    };
    // With no flag set four tasks remain, the monitor and the three AUDFMQ ones. The masterctrl
    // flag adds two, AUDMCTRL and AUDSWH, and each of the other nine flags adds one: 4 + 2 + 9 =
    // 15.
    const Case cases[] = {
        {"no flag", none, {"AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX"}},
        {"monitor flag off", vqe, {"AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX"}},
        {"master only", master, {"AUDMCTRL", "AUDSWH", "AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX"}},
        {"every flag", all, every},
        {"the shipped cpu",
         shipped,
         {"AUDMCTRL", "AUDCTRL", "AUDAI", "AUDAO", "AUDDEC", "AUDMAEC", "AUDAM", "AUDSWH", "AUDMONIT", "AUDFMQDOWN",
          "AUDFMQUP", "AUDFMQSUBMIX", "AUDULTRASOUND"}},
    };
    for (const Case &c : cases) {
        // The count call writes to the record it is given, and the table row is const, so it works
        // on a copy.
        AudCpuXmlInfo cpu = c.cpu;
        EXPECT_EQ(c.names.size(), AudEntryGetCpuTaskNum(&cpu)) << c.what;
        // Every row leaves monitor at 0, so a 1 here was set by the count call.
        EXPECT_EQ(1u, cpu.monitor) << c.what;
        // Passes the untouched row, not the copy whose monitor flag is already 1, so building the
        // list has to bring in the monitor by itself.
        EXPECT_EQ(c.names, Started(c.cpu)) << c.what;
    }
}

TEST(AudEntry, EveryRowCarriesItsSchedulingQueueAndCode)
{
    // These six are expected at priority 99, all other tasks at 0.
    const std::vector<std::string> realTime = {"AUDAI", "AUDAO", "AUDDEC", "AUDAM", "AUDMAEC", "AUDXPU"};
    AudCpuXmlInfo all = {};
    all.masterctrl = all.slavectrl = all.ai = all.ao = all.dec = all.maec = all.am = all.sdlocn = all.xpu =
        all.ultraSound = 1;
    u32 count = 0;
    OsTaskInfo *tasks = AudEntryMallocTaskNode(&all, &count);
    ASSERT_NE(nullptr, tasks);
    // Stops the test before the loop if the size differs, since the checks below would then cover
    // the wrong set of rows.
    ASSERT_EQ(15u, count);
    for (u32 i = 0; i < count; i++) {
        const std::string name = tasks[i].name;
        const bool rt = std::find(realTime.begin(), realTime.end(), name) != realTime.end();
        EXPECT_EQ(rt ? 99u : 0u, tasks[i].priority) << name;
        EXPECT_EQ(0u, tasks[i].stackSize) << name;
        EXPECT_EQ(1024u, tasks[i].depth) << name;
        EXPECT_NE(nullptr, tasks[i].handler) << name;
        EXPECT_NE(nullptr, tasks[i].entry) << name;
        // The row in the allocated array must agree with the one found by name, so both ways to a
        // task lead to the same entry.
        EXPECT_EQ(AudEntryFindTaskInfo(name.c_str())->entry, tasks[i].entry) << name;
    }
    AudEntryFreeTaskNode(tasks);
    // names match whole: neither a task that is never started nor a prefix
    EXPECT_EQ(nullptr, AudEntryFindTaskInfo("AUDVQE"));
    // AUDMCTRL without its last letter, which a comparison by prefix would accept.
    EXPECT_EQ(nullptr, AudEntryFindTaskInfo("AUDMCTR"));
    EXPECT_EQ(nullptr, AudEntryFindTaskInfo(nullptr));
}

TEST(AudEntry, RefusalsLeaveTheirOutputsAlone)
{
    AudCpuXmlInfo cpu = {};
    cpu.ai = 1;
    AudTaskStartInfo slots[AUD_TASK_START_SLOTS] = {};
    // One slot short, 32 instead of 33: the call must refuse before it writes, so the AUDAI flag
    // stays 0.
    EXPECT_EQ(1u, AudSetTaskStartInfo(&cpu, slots, AUD_TASK_START_SLOTS - 1));
    EXPECT_EQ(0u, slots[AUD_TASK_AUDAI].startFlag);
    EXPECT_EQ(1u, AudSetTaskStartInfo(nullptr, slots, AUD_TASK_START_SLOTS));
    EXPECT_EQ(1u, AudSetTaskStartInfo(&cpu, nullptr, AUD_TASK_START_SLOTS));
    // The same record with the full array succeeds, which ties the refusals above to their
    // arguments. Only ai is set, so AUDAO keeps its zero flag.
    EXPECT_EQ(0u, AudSetTaskStartInfo(&cpu, slots, AUD_TASK_START_SLOTS));
    EXPECT_EQ(1u, slots[AUD_TASK_AUDAI].startFlag);
    EXPECT_STREQ("AUDAI", slots[AUD_TASK_AUDAI].name);
    EXPECT_EQ(0u, slots[AUD_TASK_AUDAO].startFlag);

    // The record is valid here, so it is the missing count pointer alone that causes the refusal.
    EXPECT_EQ(nullptr, AudEntryMallocTaskNode(&cpu, nullptr));
    EXPECT_EQ(nullptr, AudEntryMallocTaskNode(nullptr, nullptr));
    // Set up ahead of the two calls whose log lines are looked for below.
    LogRecorder log;
    // A size of zero counts as a failed allocation: null comes back and one line names the size.
    EXPECT_EQ(nullptr, AudmMallocEx(0, __FILE__, __LINE__));
    EXPECT_EQ(1u, log.Matching("Call Sys Malloc Failed! size[0]").size());
    // Freeing null is reported in the log and has no other effect that a caller must handle.
    AudmFreeEx(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(1u, log.Matching("Check pointer Failed ! bufPtr is NULL ~!").size());
}

// The quit goes to the master of every cpu of its list; a failed send is the
// caller's to know.
TEST(AudEntry, AudioDelAsksTheMasterToQuitAndSaysWhenItCouldNot)
{
    InEngineProcess([] {
        LogRecorder log;
        EXPECT_EQ(1u, AudioDel());  // no master task yet
        EXPECT_EQ(1u, log.Matching("NuviAudioDel Failed").size());
        // Takes the master's place under its task name, so the same call that failed above now
        // finds a receiver.
        EngineTask master("AUDMCTRL");
        EXPECT_EQ(0u, AudioDel());
        // The message is handled on another thread, so the test waits for it; reading element 0 of
        // a list that is still empty would be out of range.
        ASSERT_TRUE(master.WaitCount(1));
        const audmsgtest::Got got = master.All()[0];
        EXPECT_EQ(1001u, got.msg.msgId);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDMCTRL), got.msg.taskId);
        EXPECT_EQ(0, got.msg.sdwParam1);
        EXPECT_EQ(0, got.msg.sdwParam2);
    });
}

// HostSink can run on the short-lived threads of OutputOn while the test reads on its own, hence
// the lock.
std::mutex g_hostLock;
std::vector<std::string> g_hostLines;  // guarded by g_hostLock

void HostSink(u32, const char *text)
{
    std::lock_guard<std::mutex> hold(g_hostLock);
    g_hostLines.emplace_back(text);
}

// The message system's line of a thread of that name (empty: this thread).
void OutputOn(const char *thread, const char *text)
{
    // An empty name keeps the current thread and its name, which covers the main-thread case.
    if (thread[0] == '\0') {
        MsgOutput(3, "Fn", 1, "%s", text);
        return;
    }
    // Capturing by reference holds because join returns before the arguments go out of scope. The
    // join also means the line has been handed over when OutputOn returns.
    std::thread([&] {
        (void)pthread_setname_np(pthread_self(), thread);
        // Written only after the thread is renamed, as the name is what differs between the cases.
        // Linux limits such names to 15 characters; the longest used here has 9.
        MsgOutput(3, "Fn", 1, "%s", text);
    }).join();
}

// The engine's sink drops the lines of its own tasks and hands every
// other service's to the sink that was set before it, also when the
// engine takes the sink a second time.
TEST(AudEntry, TheMessageSystemsLinesOfOtherServicesStillReachTheirSink)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, OsMsgRegLogFunc(HostSink));
        AudEntryTakeMsgLog();
        AudEntryTakeMsgLog();
        const struct {
            const char *thread;
            const char *text;
            bool reaches;
        } cases[] = {
            {"", "from the main thread", true},
            {"omLogTask", "from the log server", true},
            {"AUDVQE", "from the engine's voice-quality task", false},
            {"AUDMCTRL", "from the engine's master", false},
        };
        // Every line is written before the lock below is taken: HostSink locks the same
        // non-recursive mutex, so writing with it held would deadlock.
        for (const auto &c : cases) {
            OutputOn(c.thread, c.text);
        }
        std::lock_guard<std::mutex> hold(g_hostLock);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            // Looks for the text inside the line, so anything the message system puts around it
            // does not matter.
            const bool found = std::any_of(g_hostLines.begin(), g_hostLines.end(), [&](const std::string &line) {
                return line.find(c.text) != std::string::npos;
            });
            EXPECT_EQ(c.reaches, found);
        }
        // Two of the four lines pass, each once. A line forwarded twice after the second take
        // would raise the count.
        EXPECT_EQ(2u, g_hostLines.size());
    });
}

TEST(AudEntry, TheTimerStartsWithSignalsBlocked)
{
    InEngineProcess([] {
        EXPECT_EQ(0u, NuviAudioInitTimer());
        sigset_t now;
        // With a null set pthread_sigmask changes nothing and only reports the calling thread's
        // mask; the SIG_BLOCK argument is then ignored.
        ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, nullptr, &now));
        // Two signals stand for the blocked set. Threads created later by this thread inherit its
        // mask.
        EXPECT_EQ(1, sigismember(&now, SIGCHLD));
        EXPECT_EQ(1, sigismember(&now, SIGUSR1));
    });
}

}  // namespace

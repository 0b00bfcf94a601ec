// Task runner and service control requests against the real message system.
// Every case runs in a forked child: the message system, the runner's name
// field and the debug function are process-wide.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_sched.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// ---- a stand-in controller: the task "sysctrl" that records what it gets ----

struct Seen {
    u32 msgId;
    std::string sendProc;
    std::string sendTask;
    u32 dataLen;
    OsSysctrlMsg payload;
};

enum class Answer { None, Value42, Status9, Empty };

std::mutex g_seenMutex;
std::vector<Seen> g_seen;
std::atomic<Answer> g_answer{ Answer::None };

u32 ControllerHandler(TagMsgBlock *block)
{
    Seen s{};
    s.msgId = block->msgId;
    s.sendProc.assign(block->sendProcName, strnlen(block->sendProcName, 16));
    s.sendTask.assign(block->sendTaskName, strnlen(block->sendTaskName, 16));
    s.dataLen = block->dataLen;
    if (block->data != nullptr && block->dataLen >= sizeof(OsSysctrlMsg)) {
        std::memcpy(&s.payload, block->data, sizeof(OsSysctrlMsg));
    }
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.push_back(s);
    }
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        OsSysctrlMsg answer{};
        switch (g_answer.load()) {
        case Answer::Value42:
            answer.value = 42;
            OsMsgSynSendResp(block, &answer, sizeof(answer));
            break;
        case Answer::Status9:
            answer.value = 42;
            answer.param = 9;
            OsMsgSynSendResp(block, &answer, sizeof(answer));
            break;
        case Answer::Empty:
            OsMsgSynSendResp(block, nullptr, 0);
            break;
        case Answer::None:
            break;
        }
    }
    return 0;
}

void StartController()
{
    ASSERT_EQ(0u, OsMsgRegTask(OS_SYSCTRL_NAME, 256, ControllerHandler));
    std::thread([] { OsMsgTaskRoutineByName(OS_SYSCTRL_NAME); }).detach();
}

// The first recorded message with this id, waiting for it within the bound.
bool FindSeen(u32 msgId, Seen *out)
{
    return WaitFor([&] {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        for (const Seen &s : g_seen) {
            if (s.msgId == msgId) {
                *out = s;
                return true;
            }
        }
        return false;
    });
}

size_t SeenCount(u32 msgId)
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    size_t n = 0;
    for (const Seen &s : g_seen) {
        n += s.msgId == msgId ? 1 : 0;
    }
    return n;
}

// A block from a thread of the test to a task of the same process.
TagMsgBlock LocalBlock(const char *task, u32 msgId)
{
    TagMsgBlock b{};
    std::strcpy(b.recvProcName, OS_SYSCTRL_NAME);
    std::strcpy(b.recvTaskName, task);
    b.msgId = msgId;
    return b;
}

// ---- tasks of the services under test ----

std::atomic<int> g_entryRuns{ 0 };
std::atomic<const void *> g_entryArg{ nullptr };

void *RoutineEntry(void *arg)
{
    const OsTaskInfo *self = static_cast<const OsTaskInfo *>(arg);
    OsMsgTaskRoutineByName(self->name);
    return nullptr;
}

void *CountingEntry(void *arg)
{
    g_entryArg = arg;
    ++g_entryRuns;
    return nullptr;
}

u32 EchoHandler(TagMsgBlock *block)
{
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        OsMsgSynSendResp(block, "pong", 5);
    }
    return 0;
}

class SysctrlInterfaceTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string log = tmp.file("os_log");

    // Runs body in a fresh process whose OS log goes to the temp folder;
    // initMsg brings the message system up first, as the service boot does.
    void InChild(const std::function<void()> &body, bool initMsg = true)
    {
        nuvi::testing::ExpectChildPasses([&] {
            alarm(120);
            setenv("NUVI_DATA_ROOT", tmp.path().c_str(), 1);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            OsSetLogLevel(OS_LOG_LEVEL_DEBUG);
            if (initMsg) {
                ASSERT_EQ(0u, OsMsgInit(OS_SYSCTRL_NAME));
            }
            body();
        });
    }
    bool LogHas(const std::string &text)
    {
        return WaitFor([&] { return ReadFile(log).find(text) != std::string::npos; });
    }
};

// ---- the runner ----

TEST_F(SysctrlInterfaceTest, RunnerStartsItsTasksAndSendsTheCreatedNotice)
{
    InChild([&] {
        StartController();
        static const OsTaskInfo table[] = {
            { "VTASK", 0, 0, 0, 16, EchoHandler, RoutineEntry },
            { "VNOQUEUE", 0, 0, 0, 0, nullptr, CountingEntry },
        };
        std::thread([] { OsTaskRun("VIDEO", table, 2); }).detach();

        Seen created{};
        ASSERT_TRUE(FindSeen(OS_SYSCTRL_MSG_CREATED, &created));
        EXPECT_EQ("VIDEO", created.sendProc);
        EXPECT_EQ("VIDEO", created.sendTask);
        EXPECT_EQ(sizeof(OsSysctrlMsg), created.dataLen);
        EXPECT_EQ(static_cast<u32>(getpid()), created.payload.value);
        EXPECT_STREQ("VIDEO", created.payload.name);
        EXPECT_STREQ("VIDEO", created.payload.nameAgain);
        EXPECT_EQ(1u, created.payload.param);

        // The task with a handler answers; the one without gets a thread but no queue.
        TagMsgBlock ping = LocalBlock("VTASK", 0x1234);
        TagMsgBlock *answer = nullptr;
        ASSERT_EQ(0u, OsMsgSynSend(&ping, &answer, 5000));
        EXPECT_STREQ("pong", static_cast<const char *>(answer->data));
        EXPECT_EQ(0u, OsMsgSynRespFree(answer));
        EXPECT_TRUE(WaitFor([] { return g_entryRuns.load() == 1; }));
        EXPECT_EQ(&table[1], g_entryArg.load()) << "the entry gets its own row";
        TagMsgBlock toNoQueue = LocalBlock("VNOQUEUE", 1);
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&toNoQueue));
        EXPECT_TRUE(LogHas("sysctrl init proc: VIDEO"));
        EXPECT_TRUE(LogHas("sysctrl create task: VTASK"));

        // The exit request to the main task sends the exited notice under the
        // service's name; the message server of "sysctrl" keeps running.
        TagMsgBlock exitReq = LocalBlock("VIDEO", OS_SYSCTRL_MSG_EXIT);
        ASSERT_EQ(0u, OsMsgAsynSend(&exitReq));
        Seen exited{};
        ASSERT_TRUE(FindSeen(OS_SYSCTRL_MSG_EXITED, &exited));
        EXPECT_EQ("VIDEO", exited.sendProc);
        EXPECT_STREQ("VIDEO", exited.payload.name);
        ASSERT_EQ(0u, OsMsgSynSend(&ping, &answer, 5000));
        EXPECT_EQ(0u, OsMsgSynRespFree(answer));
    });
}

TEST_F(SysctrlInterfaceTest, RunnerWithoutTableRunsOnlyItsMainTask)
{
    InChild([&] {
        StartController();
        std::atomic<u32> result{ 1 };
        std::thread runner([&] { result = OsTaskRun("AUDIO", nullptr, 0); });
        Seen created{};
        ASSERT_TRUE(FindSeen(OS_SYSCTRL_MSG_CREATED, &created));
        EXPECT_EQ("AUDIO", created.sendProc);
        TagMsgBlock toMain = LocalBlock("AUDIO", 0x77);
        EXPECT_EQ(0u, OsMsgAsynSend(&toMain));
        // Its end: the main task removed, the runner returns 0.
        ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, "AUDIO"));
        runner.join();
        EXPECT_EQ(0u, result.load());
    });
}

// Runners that start close together each serve their own main task, even
// though the shared name field holds only the latest caller's name.
TEST_F(SysctrlInterfaceTest, RunnersStartedTogetherEachServeTheirOwnMainTask)
{
    InChild([&] {
        StartController();
        const char *names[] = { "RUN1", "RUN2", "RUN3", "RUN4" };
        for (const char *name : names) {
            std::thread([name] { OsTaskRun(name, nullptr, 0); }).detach();
        }
        ASSERT_TRUE(WaitFor([] { return SeenCount(OS_SYSCTRL_MSG_CREATED) == 4; }));
        for (const char *name : names) {
            TagMsgBlock exitReq = LocalBlock(name, OS_SYSCTRL_MSG_EXIT);
            ASSERT_EQ(0u, OsMsgAsynSend(&exitReq)) << name;
        }
        ASSERT_TRUE(WaitFor([] { return SeenCount(OS_SYSCTRL_MSG_EXITED) == 4; }));
        std::lock_guard<std::mutex> lock(g_seenMutex);
        std::vector<std::string> exited;
        for (const Seen &s : g_seen) {
            if (s.msgId == OS_SYSCTRL_MSG_EXITED) {
                exited.push_back(s.sendProc);
            }
        }
        for (const char *name : names) {
            EXPECT_NE(exited.end(), std::find(exited.begin(), exited.end(), name)) << name;
        }
    });
}

// A task entry that counts its start, runs its loop and then counts its end.
// The runner registers a row's queue before it starts the row's thread.
std::atomic<int> g_entriesStarted{ 0 };
std::atomic<int> g_entriesEnded{ 0 };
void *EndCountingEntry(void *arg)
{
    const OsTaskInfo *self = static_cast<const OsTaskInfo *>(arg);
    ++g_entriesStarted;
    OsMsgTaskRoutineByName(self->name);
    ++g_entriesEnded;
    return nullptr;
}

// A service of the program ends when its main task is removed or when the
// message server quits; one named like the message system ends with it.
// Either way the runner returns only after its tasks' loops and threads.
TEST_F(SysctrlInterfaceTest, RunnerEndsItsTasksWhenItsProcessEnds)
{
    static const OsTaskInfo table[] = {
        { "ENDA", 0, 0, 0, 16, EchoHandler, EndCountingEntry },
        { "ENDB", 0, 0, 0, 16, EchoHandler, EndCountingEntry },
    };
    enum class End { MainTaskRemoved, ServerQuits, OwnMessageSystemDestroyed };
    struct Case {
        const char *what;
        End end;
    } cases[] = {
        { "main task removed", End::MainTaskRemoved },
        { "message server quits", End::ServerQuits },
        { "own message system destroyed", End::OwnMessageSystemDestroyed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InChild(
            [&] {
                const bool own = c.end == End::OwnMessageSystemDestroyed;
                ASSERT_EQ(0u, OsMsgInit(own ? "ENDSVC" : OS_SYSCTRL_NAME));
                if (!own) {
                    StartController();
                }
                std::atomic<bool> returned{ false };
                std::atomic<u32> result{ 1 };
                std::thread runner([&] {
                    result = OsTaskRun("ENDSVC", table, 2);
                    returned = true;
                });
                ASSERT_TRUE(WaitFor([] { return nuvi::testing::ThreadNamed("OS_PROCMAIN_MSG") != -1; }));
                // The runner starts its main task's thread before it registers
                // and starts its tasks: once both tasks run, their queues are there.
                ASSERT_TRUE(WaitFor([] { return g_entriesStarted.load() == 2; }));
                TagMsgBlock ping = LocalBlock("ENDA", 0x1234);
                TagMsgBlock *answer = nullptr;
                ASSERT_EQ(0u, OsMsgSynSend(&ping, &answer, 5000));
                EXPECT_EQ(0u, OsMsgSynRespFree(answer));
                switch (c.end) {
                case End::MainTaskRemoved:
                    ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, "ENDSVC"));
                    break;
                case End::ServerQuits:
                    ASSERT_EQ(0u, OsMsgDestroy(OS_SYSCTRL_NAME));
                    break;
                case End::OwnMessageSystemDestroyed:
                    ASSERT_EQ(0u, OsMsgDestroy("ENDSVC"));
                    break;
                }
                ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
                runner.join();
                // A destroy before the runner waits on the server is its "already quit".
                EXPECT_TRUE(result.load() == 0 || (own && result.load() == OS_MSG_ERR_SERVER)) << result.load();
                EXPECT_EQ(2, g_entriesEnded.load()) << "both task threads ended before the runner returned";
                EXPECT_EQ(-1, nuvi::testing::ThreadNamed("OS_PROCMAIN_MSG"));
                TagMsgBlock toTask = LocalBlock("ENDB", 1);
                EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&toTask)) << "the task's queue is gone";
                if (c.end == End::MainTaskRemoved) {
                    Seen exited{};
                    EXPECT_TRUE(FindSeen(OS_SYSCTRL_MSG_EXITED, &exited));
                    EXPECT_EQ("ENDSVC", exited.sendProc);
                    // The service can run again.
                    std::thread([] { OsTaskRun("ENDSVC", table, 2); }).detach();
                    EXPECT_TRUE(WaitFor([] { return SeenCount(OS_SYSCTRL_MSG_CREATED) == 2; }));
                    ASSERT_EQ(0u, OsMsgSynSend(&ping, &answer, 5000));
                    EXPECT_EQ(0u, OsMsgSynRespFree(answer));
                }
            },
            false);
    }
}

TEST_F(SysctrlInterfaceTest, RunnerRefusesBadArgumentsBeforeStarting)
{
    InChild([&] {
        static const OsTaskInfo row[] = { { "T1", 0, 0, 0, 0, nullptr, CountingEntry } };
        struct Case {
            const char *name;
            const OsTaskInfo *tasks;
            int count;
            u32 expected;
        } cases[] = {
            { "VIDEO", nullptr, 3, OS_SYSCTRL_ERR_NO_DATA },
            { nullptr, row, 1, OS_SYSCTRL_ERR_PARAM },
            { "", row, 1, OS_SYSCTRL_ERR_PARAM },
            { "sixteen_chars_xx", row, 1, OS_SYSCTRL_ERR_PARAM },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.expected, OsTaskRun(c.name, c.tasks, c.count)) << (c.name ? c.name : "null");
        }
        EXPECT_EQ(0, g_entryRuns.load());
    });
}

// A failing runner must leave the other services' messaging alone.
TEST_F(SysctrlInterfaceTest, FailingRunnerKeepsTheSharedMessageSystem)
{
    InChild([&] {
        StartController();
        static const OsTaskInfo table[] = {
            { "SVC_T", 0, 0, 0, 0, EchoHandler, RoutineEntry },
            { "SVC", 0, 0, 0, 0, nullptr, CountingEntry },
        };
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsTaskRun("SVC", table, 2));
        EXPECT_TRUE(LogHas("OsCreateTask fail ret = 0x80010001"));
        EXPECT_EQ(0, g_entryRuns.load());
        TagMsgBlock toRow = LocalBlock("SVC_T", 1);
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&toRow)) << "no row of the table was started";
        EXPECT_EQ(0u, SeenCount(OS_SYSCTRL_MSG_CREATED));

        char name[16];
        ASSERT_EQ(0u, OsMsgGetProcName(name, sizeof(name)));
        EXPECT_STREQ(OS_SYSCTRL_NAME, name);
        OsStopService("OTHER", "SVC");
        Seen stop{};
        EXPECT_TRUE(FindSeen(OS_SYSCTRL_MSG_STOP_SERVICE, &stop)) << "the controller still gets messages";
        // The failed runner's main task is gone, so the service can run again.
        static const OsTaskInfo good[] = { { "SVC_T", 0, 0, 0, 0, EchoHandler, RoutineEntry } };
        std::thread([] { OsTaskRun("SVC", good, 1); }).detach();
        Seen created{};
        ASSERT_TRUE(FindSeen(OS_SYSCTRL_MSG_CREATED, &created));
        EXPECT_EQ("SVC", created.sendProc);
    });
}

TEST_F(SysctrlInterfaceTest, FailingRunnerEndsTheMessageSystemItBroughtUp)
{
    InChild(
        [&] {
            static const OsTaskInfo table[] = { { "SOLO", 0, 0, 0, 0, nullptr, CountingEntry } };
            EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsTaskRun("SOLO", table, 1));
            char name[16];
            EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgGetProcName(name, sizeof(name)));
        },
        false);
}

// ---- creating tasks ----

std::atomic<size_t> g_stackSize{ 0 };
std::atomic<int> g_policy{ -1 };
std::atomic<int> g_priority{ -1 };

void *SchedulingProbe(void *)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        g_stackSize = size;
    }
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    g_priority = param.sched_priority;
    g_policy = policy;
    return nullptr;
}

// A real-time row runs at its priority where the process has the right to
// it; without that right, and for a normal row, the task runs with its
// creator's scheduling, the refusal logged once.
TEST_F(SysctrlInterfaceTest, TaskGetsItsStackAndItsRealTimePriorityWhereAllowed)
{
    const struct {
        const char *name;
        u32 priority;
        bool dropRight;
    } cases[] = {
        { "NORMAL", 0, false },
        { "PRIONORIGHT", 35, true },
        { "PRIO", 35, false },
    };
    for (const auto &c : cases) {
        InChild([&] {
            if (c.dropRight) {
                ASSERT_TRUE(nuvi::testing::DropRealTimeRight());
            }
            const bool realTime = c.priority != 0 && nuvi::testing::HasRealTimeRight(static_cast<int>(c.priority));
            static OsTaskInfo row;  // read by the task's thread
            row = { "", 0, c.priority, 2u << 20, 0, nullptr, SchedulingProbe };
            std::memcpy(row.name, c.name, std::strlen(c.name) + 1);
            ASSERT_EQ(0u, OsCreateTask(&row, 1));
            ASSERT_TRUE(WaitFor([] { return g_policy.load() != -1; }));
            EXPECT_EQ(static_cast<size_t>(2u << 20), g_stackSize.load());
            int creatorPolicy = -1;
            sched_param param{};
            pthread_getschedparam(pthread_self(), &creatorPolicy, &param);
            EXPECT_EQ(realTime ? SCHED_FIFO : creatorPolicy, g_policy.load());
            EXPECT_EQ(realTime ? static_cast<int>(c.priority) : param.sched_priority, g_priority.load());
            const std::string refusal = std::string("task ") + c.name + ": no right to real-time priority";
            if (c.priority != 0 && !realTime) {
                ASSERT_TRUE(LogHas(refusal));
                const std::string text = ReadFile(log);
                EXPECT_EQ(text.find(refusal), text.rfind(refusal));
            } else {
                EXPECT_EQ(std::string::npos, ReadFile(log).find(refusal));
            }
        });
    }
}

TEST_F(SysctrlInterfaceTest, CreateTaskChecksItsTable)
{
    InChild([&] {
        static const OsTaskInfo ok[] = { { "OKTASK", 0, 0, 0, 0, nullptr, CountingEntry } };
        static const OsTaskInfo bad[] = {
            { "FIRST", 0, 0, 0, 0, nullptr, CountingEntry },
            { "NOENTRY", 0, 0, 0, 0, nullptr, nullptr },
        };
        OsTaskInfo longName{};
        std::memset(longName.name, 'x', sizeof(longName.name));
        longName.entry = CountingEntry;
        EXPECT_EQ(OS_SYSCTRL_ERR_NO_DATA, OsCreateTask(nullptr, 1));
        EXPECT_EQ(OS_SYSCTRL_ERR_NO_DATA, OsCreateTask(ok, 0));
        EXPECT_EQ(0u, OsCreateTask(ok, -1));
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsCreateTask(bad, 2));
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsCreateTask(&longName, 1));
        EXPECT_EQ(0, g_entryRuns.load()) << "nothing starts from a refused table";
        // A stack below the platform's minimum fails with the thread library's code.
        static const OsTaskInfo tiny[] = { { "TINY", 0, 0, 1, 0, nullptr, CountingEntry } };
        EXPECT_EQ(static_cast<u32>(EINVAL), OsCreateTask(tiny, 1));
        EXPECT_TRUE(LogHas("thread attr set stacksize fail ret = 0x16"));
        // A queue name already taken fails with the message system's code.
        ASSERT_EQ(0u, OsMsgRegTask("TAKEN", 4, EchoHandler));
        static const OsTaskInfo taken[] = { { "TAKEN", 0, 0, 0, 0, EchoHandler, CountingEntry } };
        EXPECT_EQ(OS_MSG_ERR_REG_EXIST, OsCreateTask(taken, 1));
        EXPECT_EQ(0u, OsCreateTask(ok, 1));
        EXPECT_TRUE(WaitFor([] { return g_entryRuns.load() == 1; }));
    });
}

// ---- requests to the controller ----

TEST_F(SysctrlInterfaceTest, NoticesAndRequestsCarryTheControlPayload)
{
    InChild([&] {
        StartController();
        ASSERT_EQ(0u, OsStopService("CLIENT", "VIDEO"));
        ASSERT_EQ(0u, OsSysMonitorEventNotify("VIDEO", 7));
        ASSERT_EQ(0u, OsExitServiceNotify("VIDEO"));
        const u32 pid = static_cast<u32>(getpid());
        struct Case {
            u32 msgId;
            const char *sender;
            u32 value;
            u32 param;
        } cases[] = {
            { OS_SYSCTRL_MSG_STOP_SERVICE, "CLIENT", pid, 0 },
            { OS_SYSCTRL_MSG_MONITOR_EVENT, "VIDEO", 7, 7 },
            { OS_SYSCTRL_MSG_EXITED, "VIDEO", pid, 0 },
        };
        for (const Case &c : cases) {
            Seen s{};
            ASSERT_TRUE(FindSeen(c.msgId, &s)) << std::hex << c.msgId;
            EXPECT_EQ(c.sender, s.sendProc);
            EXPECT_EQ(c.value, s.payload.value);
            EXPECT_STREQ("VIDEO", s.payload.name);
            EXPECT_STREQ("VIDEO", s.payload.nameAgain);
            EXPECT_EQ(c.param, s.payload.param);
        }
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsStopService("CLIENT", ""));
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsCreateServiceNotify("sixteen_chars_xx", 1));
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsExitServiceNotify(nullptr));
    });
}

TEST_F(SysctrlInterfaceTest, StartServiceReadsTheAnswer)
{
    InChild([&] {
        StartController();
        u32 out = 0;
        g_answer = Answer::Value42;
        EXPECT_EQ(0u, OsStartService("CLIENT", "VIDEO", &out, 5000));
        EXPECT_EQ(42u, out);
        Seen start{};
        ASSERT_TRUE(FindSeen(OS_SYSCTRL_MSG_START_SERVICE, &start));
        EXPECT_EQ(5000u, start.payload.param) << "the time-out travels in the request";
        EXPECT_STREQ("VIDEO", start.payload.name);

        g_answer = Answer::Status9;
        out = 0;
        EXPECT_EQ(9u, OsStartService("CLIENT", "VIDEO", &out, 5000));
        EXPECT_EQ(0u, out);

        // An answer without payload is refused and released: the next request works.
        g_answer = Answer::Empty;
        EXPECT_EQ(OS_SYSCTRL_ERR_NO_DATA, OsStartService("CLIENT", "VIDEO", &out, 5000));
        u32 state = 0;
        EXPECT_EQ(OS_SYSCTRL_ERR_NO_DATA, OsGetServiceStat("CLIENT", "VIDEO", &state));
        g_answer = Answer::Value42;
        EXPECT_EQ(0u, OsGetServiceStat("CLIENT", "VIDEO", &state));
        EXPECT_EQ(42u, state);
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsGetServiceStat("CLIENT", "VIDEO", nullptr));

        // Unanswered: the time-out code (of the transport, "CLIENT" being another
        // process name), after a stop request.
        g_answer = Answer::None;
        EXPECT_EQ(OS_MSG_ERR_ADP_TIMEOUT, OsStartService("CLIENT", "VIDEO", &out, 100));
        Seen stop{};
        EXPECT_TRUE(FindSeen(OS_SYSCTRL_MSG_STOP_SERVICE, &stop));
    });
}

TEST_F(SysctrlInterfaceTest, SetMsgBlockFillsTheHeader)
{
    InChild(
        [&] {
            TagMsgBlock block;
            std::memset(&block, 0xab, sizeof(block));
            ASSERT_EQ(0u, OsSetMsgBlock(&block, "VIDEO", OS_SYSCTRL_NAME, 0x200005));
            EXPECT_EQ(0x200005u, block.msgId);
            EXPECT_EQ(static_cast<u32>(getuid()), block.uid);
            EXPECT_EQ(static_cast<u32>(getpid()), block.pid);
            EXPECT_STREQ("VIDEO", block.sendProcName);
            EXPECT_STREQ("VIDEO", block.sendTaskName);
            EXPECT_STREQ(OS_SYSCTRL_NAME, block.recvProcName);
            EXPECT_STREQ(OS_SYSCTRL_NAME, block.recvTaskName);
            EXPECT_EQ(0u, block.dataLen);
            EXPECT_EQ(nullptr, block.data);
            EXPECT_EQ(0u, block.reserved[59]);

            ASSERT_EQ(0u, OsSetMsgBlock(&block, nullptr, nullptr, 1));
            EXPECT_STREQ("", block.sendProcName);
            EXPECT_STREQ("", block.recvTaskName);
            EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsSetMsgBlock(nullptr, "VIDEO", "sysctrl", 1));
            EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsSetMsgBlock(&block, "sixteen_chars_xx", "sysctrl", 1));
        },
        false);
}

// ---- version and debug output ----

TEST(SysctrlVersion, NeedsEightBytes)
{
    char buf[8];
    EXPECT_EQ(0u, OsGetVersion(buf, sizeof(buf)));
    EXPECT_STREQ("3.0.0.0", buf);
    EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsGetVersion(buf, 7));
    EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsGetVersion(nullptr, 8));
}

std::vector<std::pair<u32, std::string>> g_debugA;
int g_debugB;
void DebugA(u32 level, const char *text) { g_debugA.emplace_back(level, text); }
void DebugB(u32, const char *) { ++g_debugB; }

TEST_F(SysctrlInterfaceTest, DebugOutputGoesToTheFirstFunction)
{
    InChild(
        [&] {
            OsDebugLog("x.c", 1, 1, "before any function");
            EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsRegDebugFunc(nullptr));
            EXPECT_EQ(0u, OsRegDebugFunc(DebugA));
            EXPECT_EQ(0u, OsRegDebugFunc(DebugB));
            OsDebugLog("/src/os/video_main.c", 12, 2, "value %d", 5);
            OsDebugLog("plain.c", 12345, 4, "%s", "done");
            OsDebugLog("x.c", 1, 5, "level out of range");
            ASSERT_EQ(2u, g_debugA.size());
            EXPECT_EQ(2u, g_debugA[0].first);
            EXPECT_EQ("<FILE: video_main.c LINE:  12> <WARN> value 5", g_debugA[0].second);
            EXPECT_EQ("<FILE: plain.c LINE:12345> <FATAL> done", g_debugA[1].second);
            EXPECT_EQ(0, g_debugB);

            // A message that does not fit: the failure text, then the prefix.
            g_debugA.clear();
            std::string big(2000, 'm');
            OsDebugLog("x.c", 3, 0, "%s", big.c_str());
            ASSERT_EQ(2u, g_debugA.size());
            EXPECT_EQ("OsDebugLog vsprintf_s func return fail!", g_debugA[0].second);
            EXPECT_EQ("<FILE: x.c LINE:   3> <DEBUG> ", g_debugA[1].second);
        },
        false);
}

}  // namespace

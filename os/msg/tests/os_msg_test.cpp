// Message system: initialisation, task queues and loops, asynchronous and
// synchronous sends, the transport route, subscription and broadcast, the
// payload pool. The message system and the OS logger are process-wide, so
// every case runs in a forked child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a predefined macro, Clang through __has_feature. The feature
// query sits in a nested #if because a preprocessor that lacks __has_feature could not parse the
// call, even behind a defined() test on the same line.
#define NUVI_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUVI_TEST_ASAN 1
#endif
#endif
#ifndef NUVI_TEST_ASAN
// With this fallback the macro has a value in either kind of build, so later code tests it with
// #if rather than #ifdef; 0 there really means off.
#define NUVI_TEST_ASAN 0
#endif
#if NUVI_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

#include "nuvi_testing.h"
#include "os_log.h"
#include "msg_internal.h"
#include "os_msg.h"

extern "C" {
// Repeated here by hand with C linkage: the linker matches such functions by name alone and would
// not notice a parameter list that differs from the definition.
void MsgOutput(u32 level, const char *function, u32 line, const char *format, ...);
u32 MsgAddLocalService(const char *name, void *value);
void MsgDelLocalService(const char *name, void *value);
void *MsgGetLocalService(const char *name);
u32 MsgDumpLocalRefNames(int fd);
u32 MsgAdpTransact(u32 type, const void *head, u32 headLen, void *payload, u32 len, u32 pid, u32 uid);
}

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// Under AddressSanitizer, what the program still allocates is reachable:
// a forked child ends with _exit, so its leaks are looked for here.
void ExpectNoLeaks()
{
#if NUVI_TEST_ASAN
    // The recoverable check returns non-zero when it finds leaks and lets the process go on, so a
    // leak becomes an ordinary failed expectation of the child. Call it after tasks are removed
    // and joined; a payload that leaked earlier in the child is reported here too.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

// The kernel's thread id behind a "T", for example "T4321". The cases compare it with the sender
// name the message system stamps on a thread's messages, so it has to be called on the very thread
// whose name is wanted.
std::string Tid()
{
    return "T" + std::to_string(syscall(SYS_gettid));
}

// A shorter name is padded with zero bytes. A name of OS_MSG_NAME_LEN characters or more is cut
// and fills the field without a terminator, so whoever reads such a field needs a bounded length.
void SetName(char *field, const std::string &name)
{
    memset(field, 0, OS_MSG_NAME_LEN);
    memcpy(field, name.data(), name.size() < OS_MSG_NAME_LEN ? name.size() : OS_MSG_NAME_LEN);
}

// The block borrows data and copies nothing, so the caller's buffer must live until the send has
// returned. The cast is needed because the field is a non-const pointer.
TagMsgBlock Block(const std::string &proc, const std::string &task, u32 msgId, const void *data = nullptr,
                  u32 len = 0)
{
    TagMsgBlock b;
    // Zeroing leaves the sender's names, ids, kind and flag empty. Cases that check the stamped
    // sender rely on that: a field filled in beforehand, such as sendProcName, can reach the
    // receiver as given.
    memset(&b, 0, sizeof(b));
    SetName(b.recvProcName, proc);
    SetName(b.recvTaskName, task);
    b.msgId = msgId;
    b.data = const_cast<void *>(data);
    b.dataLen = len;
    return b;
}

// What a task's handler saw of one message.
struct Seen {
    // A plain struct copy, so head.data still holds the address the handler saw. That buffer
    // belongs to the message system and may be reused once the handler returns: compare the
    // pointer with null, but read the bytes from the data string.
    TagMsgBlock head;
    std::string data;
    // Name of the thread that ran the handler, in the form Tid() gives; it shows whether a request
    // was handled on the loop's own thread.
    std::string thread;
};

// Handlers by task name; a task's handler runs its entry.
std::mutex g_mutex;
// Guarded by g_mutex. Entries are replaced by name and not erased when a task ends, while many of
// them capture a Task or locals of a case by reference. A name registered again with Dispatch
// therefore needs a fresh entry before a loop runs for it.
std::map<std::string, std::function<void(TagMsgBlock *)>> g_handlers;

// The one entry function that the cases register for their tasks. It finds the handler by the
// receiver name in the block, so a single function serves many tasks; a message whose task has no
// handler is dropped and still answered with 0.
u32 Dispatch(TagMsgBlock *block)
{
    // The handler is copied out under the lock and called after the lock is released. Handlers
    // send messages, wait and even trigger a nested Dispatch on the same thread when a task makes
    // a request to itself; with g_mutex still held, that nested call would deadlock.
    std::function<void(TagMsgBlock *)> fn;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The length is bounded because a 16-character name would leave the field without a
        // terminator.
        auto it = g_handlers.find(std::string(block->recvTaskName, strnlen(block->recvTaskName, 16)));
        if (it != g_handlers.end()) {
            fn = it->second;
        }
    }
    if (fn) {
        fn(block);
    }
    return 0;
}

// A registered task whose loop runs on its own thread; it records every
// message unless given a handler of its own.
class Task {
public:
    // The order matters: the handler is stored first, then the task is registered, then the loop
    // starts, so the first message already finds its handler. The depth is passed on as the
    // queue's size; with 0 the queue takes 1024 messages, as the SINK case shows.
    explicit Task(const std::string &name, u32 depth = 0, std::function<void(TagMsgBlock *)> fn = nullptr)
        : name_(name)
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // The message is recorded before fn runs. WaitCount(n) can thus succeed while the
            // handler of message n is still working, and a case that needs the handler's effect
            // must wait for that effect separately. fn is captured by value since the
            // constructor's argument is gone by then.
            g_handlers[name] = [this, fn](TagMsgBlock *b) {
                Record(b);
                if (fn) {
                    fn(b);
                }
            };
        }
        // A constructor cannot use the ASSERT macros, so a failed registration is noted and
        // construction goes on.
        EXPECT_EQ(0u, OsMsgRegTask(name.c_str(), depth, Dispatch));
        // Started in the constructor's body, not in the initialiser list: thread_ is declared
        // before m_ and seen_, and the loop uses both as soon as a message arrives.
        thread_ = std::thread([this] { loopResult_ = OsMsgTaskRoutineByName(name_.c_str()); });
    }
    // Removing the task is what makes its loop return, so it comes before the join; the other way
    // round the join would wait for a loop that has no reason to end. Once joined, the loop's
    // thread can no longer touch this object. The null process name works whether the process was
    // initialised as "sysctrl" or as "VIDEO".
    ~Task()
    {
        OsMsgUnregTask(nullptr, 0, name_.c_str());
        thread_.join();
    }
    // Returns a copy, so a case can walk through the messages while the loop's thread goes on
    // appending.
    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> lock(m_);
        return seen_;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_);
        return seen_.size();
    }
    // Succeeds at n or more messages. A case that must rule out surplus messages compares the
    // exact count afterwards.
    bool WaitCount(size_t n)
    {
        return WaitFor([&] { return count() >= n; });
    }

private:
    // Runs on the thread that handles the message, before the handler given to the Task. The bytes
    // are copied here because the payload need not outlive the handler.
    void Record(TagMsgBlock *b)
    {
        Seen s;
        s.head = *b;
        // A message without payload arrives with a null pointer, and its string stays empty.
        if (b->data != nullptr) {
            s.data.assign(static_cast<const char *>(b->data), b->dataLen);
        }
        s.thread = Tid();
        // Taken just for the append and released before fn is called. A handler that makes a
        // request to its own task comes back into Record on the same thread, which would block on
        // m_ if it were still held.
        std::lock_guard<std::mutex> lock(m_);
        seen_.push_back(s);
    }
    // The loop's thread reads this string through c_str(), so it must not change while the thread
    // runs.
    std::string name_;
    std::thread thread_;
    // Guards seen_, which the loop's thread fills and the case reads.
    std::mutex m_;
    std::vector<Seen> seen_;
    u32 loopResult_ = 0;
};

class OsMsgTest : public ::testing::Test {
protected:
    // Declared ahead of log on purpose: members are initialised in order of declaration, and log
    // is built from it.
    TempDir tmp;
    // The logger is given the folder alone, so this name has to be the one the logger uses for its
    // file inside it.
    std::string log = tmp.file("os_log");

    // Runs body in a fresh process whose OS log goes to the temp folder.
    void InChild(const std::function<void()> &body, const char *procName = "sysctrl", u32 logLevel = 3)
    {
        // The body runs in the forked child, so a failed ASSERT in it leaves the lambda early, and
        // the failure has to travel back through the child's result. Changes to globals such as
        // g_handlers stay in the child as well.
        nuvi::testing::ExpectChildPasses([&] {
            // If the child is still running after 120 seconds, SIGALRM ends it, so a deadlock
            // shows up as a failed case and not as a test run that hangs.
            alarm(120);
            // Set before the message system starts, so that what the initialisation logs is
            // already found in the temp folder.
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            OsSetLogLevel(logLevel);
            // Passing null leaves the message system uninitialised, for the cases that call
            // OsMsgInit themselves or examine what happens before it.
            if (procName != nullptr) {
                ASSERT_EQ(0u, OsMsgInit(procName));
            }
            body();
        });
    }
    // Polls the file because the logger writes on a thread of its own and a line may appear after
    // the call that caused it. The whole file is searched, so a line from earlier in the same case
    // matches too.
    bool LogHas(const std::string &text)
    {
        return WaitFor([&] { return ReadFile(log).find(text) != std::string::npos; });
    }
};

// ---- initialisation ----

TEST_F(OsMsgTest, ProcessNameIsCheckedAndTheFirstOneStays)
{
    InChild(
        [&] {
            // Sixteen bytes: fifteen characters and the terminator. The buffer is reused for the
            // lookups before and after initialisation.
            char name[16];
            EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgGetProcName(name, sizeof(name)));
            EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgMain());
            // The last name has exactly sixteen characters and leaves no room for a terminator.
            // The name "fifteen_chars_x" further down is one shorter and is accepted, which pins
            // the limit from both sides.
            struct Case {
                const char *name;
                u32 result;
            } cases[] = {
                { nullptr, OS_MSG_ERR_PARAM },
                { "", OS_MSG_ERR_PARAM },
                { "sixteen_chars_xx", OS_MSG_ERR_PARAM },
            };
            for (const Case &c : cases) {
                EXPECT_EQ(c.result, OsMsgInit(c.name)) << (c.name == nullptr ? "null" : c.name);
            }
            EXPECT_EQ(0u, OsMsgInit("sysctrl"));
            // A second initialisation reports success but has no effect: the name read back is
            // still the first one, and the log says so.
            EXPECT_EQ(0u, OsMsgInit("VIDEO"));
            ASSERT_EQ(0u, OsMsgGetProcName(name, sizeof(name)));
            EXPECT_STREQ("sysctrl", name);
            // One byte short of the name field. The call is refused although "sysctrl" would fit
            // easily, so the required size is that of the field and not of the current name.
            char small[15];
            EXPECT_EQ(OS_MSG_ERR_COPY, OsMsgGetProcName(small, sizeof(small)));
            EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgGetProcName(nullptr, 16));
            EXPECT_TRUE(LogHas("already inited."));
            // After uninitialisation a new name is taken.
            EXPECT_EQ(0u, OsMsgUninit());
            EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgGetProcName(name, sizeof(name)));
            EXPECT_EQ(0u, OsMsgInit("fifteen_chars_x"));
            ASSERT_EQ(0u, OsMsgGetProcName(name, sizeof(name)));
            EXPECT_STREQ("fifteen_chars_x", name);
            EXPECT_EQ(0u, OsMsgUninit());
        },
        nullptr, OS_LOG_LEVEL_INFO);
}

// The transport delivers only through what the initialisation handed it:
// before that, every kind of message is refused, not pushed anywhere.
TEST_F(OsMsgTest, TransportDeliversOnlyOnceInitialisationHandedItsFunctions)
{
    InChild(
        [&] {
            TagMsgBlock head = Block("sysctrl", "NOBODY", 1);
            // With receiver and sender both named NOBODY, none of the four kinds can find a
            // registered task, whichever of the two names it looks up.
            SetName(head.sendTaskName, "NOBODY");
            const u32 kinds[] = { 1, 2, 3, 4 };
            for (u32 kind : kinds) {
                EXPECT_EQ(OS_MSG_ERR_NOT_INIT, MsgAdpTransact(kind, &head, sizeof(head), nullptr, 0, 0, 0))
                    << kind;
            }
            EXPECT_TRUE(LogHas("no delivery function."));
            ASSERT_EQ(0u, OsMsgInit("sysctrl"));
            for (u32 kind : kinds) {
                // The same calls with the same head as before. The error changes from not
                // initialised to no such task, which shows that the message now gets as far as the
                // lookup.
                EXPECT_EQ(OS_MSG_ERR_NO_TASK, MsgAdpTransact(kind, &head, sizeof(head), nullptr, 0, 0, 0))
                    << kind;
            }
            EXPECT_EQ(0u, OsMsgUninit());
        },
        nullptr);
}

// The kernel keeps one directory per thread under /proc/self/task, and the directory iterator
// skips "." and "..". The calling thread is counted, and so is a thread that has finished its work
// but has not yet left.
size_t ThreadCount()
{
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Every initialisation starts a server thread that reads the transport's
// operations; an uninitialisation ends it, so the next initialisation
// writes them only once it has left, and no thread piles up.
TEST_F(OsMsgTest, UninitialisationEndsItsThreadsBeforeTheNextStart)
{
    InChild(
        [&] {
            // A first round before the baseline is taken, so that threads which outlive an
            // uninitialisation are part of the idle count.
            ASSERT_EQ(0u, OsMsgInit("sysctrl"));
            ASSERT_EQ(0u, OsMsgUninit());
            // The OS logger's thread runs from now on; the threads of the first
            // round may still be on their way out.
            const size_t idle = ThreadCount();
            // Several rounds are needed because the baseline may be read slightly high: a leak of
            // one thread per round adds up and passes it within the five rounds.
            for (int round = 0; round < 5; ++round) {
                // The name changes from round to round, which also shows that a new start takes a
                // new name. In a VIDEO round neither of the two blocks below names the own
                // process.
                ASSERT_EQ(0u, OsMsgInit(round % 2 == 0 ? "sysctrl" : "VIDEO"));
                {
                    // The inner scope ends the task, with its loop joined, before OsMsgUninit
                    // runs; the loop's thread would otherwise still be counted.
                    Task task("RECV");
                    TagMsgBlock local = Block("sysctrl", "RECV", 1, "a", 1);
                    TagMsgBlock remote = Block("OTHER", "RECV", 2, "b", 1);
                    ASSERT_EQ(0u, OsMsgAsynSend(&local));
                    ASSERT_EQ(0u, OsMsgAsynSend(&remote));
                    ASSERT_TRUE(task.WaitCount(2)) << round;
                }
                ASSERT_EQ(0u, OsMsgUninit());
                // Polled, because a thread may still be leaving when OsMsgUninit returns.
                EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= idle; }, std::chrono::seconds(5)))
                    << "round " << round << ": " << ThreadCount() << " threads, " << idle << " when idle";
            }
        },
        nullptr);
}

// A service's task main initialises on its own thread while other threads
// already send: every send reads the process name (and, for another
// process name, the transport) as the initialisation sets them. Under
// ThreadSanitizer an unguarded read shows up as a race.
TEST_F(OsMsgTest, SendsWhileAnotherThreadInitialises)
{
    InChild(
        [&] {
            // Each round starts uninitialised and ends so; the repeats give the short window
            // inside OsMsgInit six chances to overlap with a send.
            for (int round = 0; round < 6; ++round) {
                const char *proc = round % 2 == 0 ? "sysctrl" : "VIDEO";
                std::atomic<bool> stop{ false };
                std::atomic<u64> sends{ 0 };
                std::vector<std::thread> senders;
                for (int t = 0; t < 4; ++t) {
                    // t is captured by value because the loop variable changes while the senders
                    // run; the other locals are shared by reference and outlive the threads
                    // through the join below.
                    senders.emplace_back([&, t] {
                        while (!stop.load()) {
                            // Same process name, then another one (the transport route).
                            TagMsgBlock b = Block(t % 2 == 0 ? "sysctrl" : "OTHER", "NOBODY", 1, "x", 1);
                            u32 ret = OsMsgAsynSend(&b);
                            // The answer depends on how far the initialisation has come: not
                            // initialised before it, no such task after it, as nobody registers
                            // NOBODY. Any other code means that a send saw a half-made state.
                            EXPECT_TRUE(ret == 0 || ret == OS_MSG_ERR_NOT_INIT || ret == OS_MSG_ERR_NO_TASK)
                                << std::hex << ret;
                            sends.fetch_add(1);
                        }
                    });
                }
                u64 before = sends.load();
                // A hundred sends must pass before OsMsgInit is called, which proves that the
                // senders are running; the same wait afterwards makes sure that sends also take
                // place in the initialised state.
                ASSERT_TRUE(WaitFor([&] { return sends.load() > before + 100; }));
                ASSERT_EQ(0u, OsMsgInit(proc));
                u64 inited = sends.load();
                ASSERT_TRUE(WaitFor([&] { return sends.load() > inited + 100; }));
                // Set before the joins, since the senders loop until they see it.
                stop = true;
                for (std::thread &s : senders) {
                    s.join();
                }
                char name[16];
                ASSERT_EQ(0u, OsMsgGetProcName(name, sizeof(name)));
                EXPECT_STREQ(proc, name);
                // The senders are gone by now, so this case overlaps sends with the initialisation
                // alone; the next case does it with the uninitialisation.
                ASSERT_EQ(0u, OsMsgUninit());
            }
        },
        nullptr);
}

// Sends go on while another thread uninitialises: a sender that found the
// system initialised takes the registry lock after the registry is gone, so
// the lock must still be there. Under ThreadSanitizer a lock destroyed under
// a sender shows up as a race.
TEST_F(OsMsgTest, SendsWhileAnotherThreadUninitialises)
{
    InChild(
        [&] {
            for (int round = 0; round < 6; ++round) {
                ASSERT_EQ(0u, OsMsgInit("sysctrl"));
                // Created anew in each round along with the counter, so the senders of one round
                // share nothing with those of the next.
                std::atomic<bool> stop{ false };
                std::atomic<u64> sends{ 0 };
                std::vector<std::thread> senders;
                for (int t = 0; t < 4; ++t) {
                    senders.emplace_back([&] {
                        while (!stop.load()) {
                            // No task takes it; the answer depends on how far the uninitialisation is.
                            TagMsgBlock b = Block("sysctrl", "NOBODY", 1, "x", 1);
                            (void)OsMsgAsynSend(&b);
                            sends.fetch_add(1);
                        }
                    });
                }
                u64 before = sends.load();
                ASSERT_TRUE(WaitFor([&] { return sends.load() > before + 100; }));
                // Called with four senders in full swing. Their results are not checked, since a
                // send may come before, during or after this; what counts is that sends neither
                // crash nor hang.
                ASSERT_EQ(0u, OsMsgUninit());
                u64 after = sends.load();
                // A hundred more sends have to finish after the uninitialisation. A sender stuck
                // on a lock that is gone would show up here or in the joins.
                ASSERT_TRUE(WaitFor([&] { return sends.load() > after + 100; }));
                stop = true;
                for (std::thread &s : senders) {
                    s.join();
                }
            }
        },
        nullptr);
}

TEST_F(OsMsgTest, DestroyOnlyForTheOwnNameAndMainReturnsAfterQuit)
{
    InChild([&] {
        // A name other than the own one is refused and must leave the system running, which the
        // waiter below confirms.
        EXPECT_EQ(OS_MSG_ERR_COPY, OsMsgDestroy("VIDEO"));
        std::atomic<int> done{ 0 };
        // Starts at 1 so that a result which was not written cannot pass for success. It needs no
        // atomic: it is written before the waiter ends and read after the join.
        u32 mainResult = 1;
        std::thread waiter([&] {
            mainResult = OsMsgMain();
            done = 1;
        });
        (void)WaitFor([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(0, done.load()); // still running after a refused destroy
        // The own name ends the wait in OsMsgMain, which then returns 0. A further call finds the
        // server gone and returns an error at once instead of waiting.
        EXPECT_EQ(0u, OsMsgDestroy("sysctrl"));
        ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }));
        waiter.join();
        EXPECT_EQ(0u, mainResult);
        EXPECT_EQ(OS_MSG_ERR_SERVER, OsMsgMain());
    });
}

// ---- queues and asynchronous sending ----

TEST_F(OsMsgTest, TaskWithoutLoopTakes1024MessagesThenReportsFull)
{
    InChild([&] {
        // No thread runs a loop for this task, so what is sent stays in the queue and the count is
        // exact.
        ASSERT_EQ(0u, OsMsgRegTask("SINK", 0, Dispatch));
        const char payload[] = "abc";
        // Depth 0 selects the default size: messages 0 to 1023 are accepted, and the one after
        // them is the first to be refused.
        for (int i = 0; i < 1024; ++i) {
            TagMsgBlock b = Block("sysctrl", "SINK", i, payload, sizeof(payload));
            ASSERT_EQ(0u, OsMsgAsynSend(&b)) << i;
        }
        TagMsgBlock b = Block("sysctrl", "SINK", 1024, payload, sizeof(payload));
        EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&b));
        EXPECT_TRUE(LogHas("simple msg full. recvPro=sysctrl,recvTask=SINK"));
        // Through the transport (another logical process name) a full queue is reported too.
        TagMsgBlock other = Block("VIDEO", "SINK", 1025, payload, sizeof(payload));
        EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&other));
        // The queue still holds its 1024 messages; the removal succeeds nonetheless.
        EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, "SINK"));
    });
}

TEST_F(OsMsgTest, QueuedMessagesAreListedOldestFirst)
{
    InChild([&] {
        ASSERT_EQ(0u, OsMsgRegTask("SINK", 4, Dispatch));
        for (u32 id = 1; id <= 2; ++id) {
            TagMsgBlock b = Block("sysctrl", "SINK", id, "abc", 3);
            ASSERT_EQ(0u, OsMsgAsynSend(&b));
        }
        // Each line is 67 characters long with its line end, so two messages give 134. That is the
        // length the call reports, while the closing "Total" line is in the buffer but not
        // counted.
        const std::string lines = "id:01 sCpuId:00 sPName:sysctrl rCpuId:00 rPName:sysctrl dataLen:3\r\n"
                                  "id:02 sCpuId:00 sPName:sysctrl rCpuId:00 rPName:sysctrl dataLen:3\r\n";
        char buf[512];
        // Goes in as the size of the buffer and comes back as the length of the message lines, so
        // it has to be set again before the next call.
        u32 len = sizeof(buf);
        EXPECT_EQ(0u, SimpleMsgGetAllMsgInfo("SINK", buf, &len));
        EXPECT_EQ(lines.size(), len);
        EXPECT_EQ(lines + "Total:task[SINK] has 2 msg in list.\r\n", std::string(buf));
        // Forty bytes cannot hold even one line of 67. The call then returns 1, and the reported
        // length stays within the buffer.
        char small[40];
        len = sizeof(small);
        EXPECT_EQ(1u, SimpleMsgGetAllMsgInfo("SINK", small, &len));
        EXPECT_LT(len, sizeof(small));
    });
}

TEST_F(OsMsgTest, MissingReceiverIsReportedOnEveryRoute)
{
    InChild([&] {
        // The first name is the own process, the second takes the transport route; both must
        // report the missing task to the sender.
        for (const char *proc : { "sysctrl", "VIDEO" }) {
            TagMsgBlock b = Block(proc, "NOBODY", 1, "x", 1);
            EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&b)) << proc;
        }
        TagMsgBlock req = Block("VIDEO", "NOBODY", 2);
        TagMsgBlock *resp = nullptr;
        // The request fails with the missing task and not with a timeout, so the caller does not
        // sit out the 5000 ms. The response pointer stays null, which means there is nothing to
        // free.
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgSynSend(&req, &resp, 5000));
        EXPECT_EQ(nullptr, resp);
    });
}

TEST_F(OsMsgTest, BadBlocksAreRefused)
{
    InChild([&] {
        // The receiver exists, so a refusal below comes from the block itself and not from a
        // missing task.
        Task task("RECV");
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgAsynSend(nullptr));
        TagMsgBlock empty = Block("sysctrl", "", 1);
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgAsynSend(&empty));
        TagMsgBlock unterminated = Block("sysctrl", "RECV", 1);
        // Fills the whole field and leaves no terminator. The sender's name is checked too,
        // although the receiver's names are in order.
        memset(unterminated.sendProcName, 'A', OS_MSG_NAME_LEN);
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgAsynSend(&unterminated));
        TagMsgBlock longTask = Block("sysctrl", "RECV", 1);
        memset(longTask.recvTaskName, 'B', OS_MSG_NAME_LEN);
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgAsynSend(&longTask));
        TagMsgBlock *resp = nullptr;
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSend(&longTask, &resp, 100));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSend(nullptr, &resp, 100));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSendResp(nullptr, "x", 1));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynRespFree(nullptr));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgRegTask("", 0, Dispatch));
        // A name that is too long gives a different error from an empty one, and also from the one
        // OsMsgInit gives for the same text.
        EXPECT_EQ(OS_MSG_ERR_COPY, OsMsgRegTask("sixteen_chars_xx", 0, Dispatch));
        EXPECT_EQ(0u, task.count());
    });
}

TEST_F(OsMsgTest, PayloadLimitIsTheHeaderLessFourMiB)
{
    InChild([&] {
        Task task("BIG");
        // One byte longer than allowed. The first and the last permitted byte get marks of their
        // own, so a payload that is shifted or cut at either end differs from the 'z' filling.
        std::string big(OS_MSG_MAX_DATA_LEN + 1, 'z');
        big[0] = 'a';
        big[OS_MSG_MAX_DATA_LEN - 1] = 'y';
        TagMsgBlock over = Block("sysctrl", "BIG", 1, big.data(), OS_MSG_MAX_DATA_LEN + 1);
        // Both kinds of send refuse a payload that is one byte too long. The block with exactly
        // the limit goes through whole, so the limit itself is still allowed.
        EXPECT_EQ(OS_MSG_ERR_OVERSIZE, OsMsgAsynSend(&over));
        TagMsgBlock *resp = nullptr;
        EXPECT_EQ(OS_MSG_ERR_OVERSIZE, OsMsgSynSend(&over, &resp, 100));
        TagMsgBlock fits = Block("sysctrl", "BIG", 2, big.data(), OS_MSG_MAX_DATA_LEN);
        ASSERT_EQ(0u, OsMsgAsynSend(&fits));
        ASSERT_TRUE(task.WaitCount(1));
        Seen s = task.seen()[0];
        EXPECT_EQ(2u, s.head.msgId);
        EXPECT_EQ(OS_MSG_MAX_DATA_LEN, s.head.dataLen);
        EXPECT_EQ(big.substr(0, OS_MSG_MAX_DATA_LEN), s.data);
    });
}

TEST_F(OsMsgTest, ReceiverSeesACopyWithTheStampedSender)
{
    InChild([&] {
        Task task("RECV");
        char payload[8] = "hello";
        // Length 6 takes the terminator of "hello" along, which is why the comparison below goes
        // through c_str().
        TagMsgBlock plain = Block("sysctrl", "RECV", 7, payload, 6);
        ASSERT_EQ(0u, OsMsgAsynSend(&plain));
        payload[0] = 'X'; // the sender's buffer is not kept
        TagMsgBlock named = Block("sysctrl", "RECV", 8);
        SetName(named.sendProcName, "VIDEO");
        ASSERT_EQ(0u, OsMsgAsynSend(&named));
        // A length without an address counts as no payload: the receiver sees length 0 and a null
        // pointer, not 10 bytes read from nowhere.
        TagMsgBlock noData = Block("sysctrl", "RECV", 9, nullptr, 10);
        ASSERT_EQ(0u, OsMsgAsynSend(&noData));
        // Another logical process name goes through the in-process transport.
        TagMsgBlock remote = Block("VIDEO", "RECV", 10, "r", 1);
        ASSERT_EQ(0u, OsMsgAsynSend(&remote));
        ASSERT_TRUE(task.WaitCount(4));
        std::vector<Seen> seen = task.seen();
        EXPECT_EQ("hello", std::string(seen[0].data.c_str()));
        // The block was sent with an empty process name, so the system filled in the own one. The
        // second block came with a name, and that one was kept.
        EXPECT_STREQ("sysctrl", seen[0].head.sendProcName);
        // Compared on the thread that did the sending; the task name stamped on its messages is
        // its thread id.
        EXPECT_EQ(Tid(), std::string(seen[0].head.sendTaskName));
        EXPECT_EQ(OS_MSG_KIND_ASYN, seen[0].head.kind);
        EXPECT_STREQ("VIDEO", seen[1].head.sendProcName);
        EXPECT_EQ(0u, seen[2].head.dataLen);
        EXPECT_EQ(nullptr, seen[2].head.data);
        EXPECT_EQ(0u, seen[3].head.uid);
        EXPECT_EQ(static_cast<u32>(getpid()), seen[3].head.pid);
        // On the transport route both CPU ids arrive as 1, and the receiving process name is the
        // real one although the block was addressed to VIDEO. The same-process messages before it
        // take the direct route.
        EXPECT_EQ(1u, seen[3].head.sendCpuId);
        EXPECT_EQ(1u, seen[3].head.recvCpuId);
        EXPECT_STREQ("sysctrl", seen[3].head.recvProcName);
        EXPECT_EQ("r", seen[3].data);
    });
}

// A process of another name than "sysctrl" stamps its user and process ids
// on what it sends; a child forked after the parent sent stamps its own.
TEST_F(OsMsgTest, SenderIdsAreThoseOfTheSendingProcessAlsoAfterAFork)
{
    InChild(
        [&] {
            // The process that InChild forked, which is the parent of the second fork further
            // down.
            const pid_t parent = getpid();
            {
                // Scoped so that this task and its loop are gone before the fork below.
                Task task("RECV");
                TagMsgBlock b = Block("VIDEO", "RECV", 1, "p", 1);
                ASSERT_EQ(0u, OsMsgAsynSend(&b));
                ASSERT_TRUE(task.WaitCount(1));
                Seen m = task.seen()[0];
                EXPECT_EQ(static_cast<u32>(parent), m.head.pid);
                EXPECT_EQ(static_cast<u32>(getuid()), m.head.uid);
                EXPECT_STREQ("VIDEO", m.head.sendProcName);
                EXPECT_EQ(Tid(), std::string(m.head.sendTaskName));
            }
            // The child stamps the block it sends in place, the copy queued
            // is that block. It neither logs nor waits for a task's loop: a
            // lock that another thread of the parent held at the fork stays
            // taken in the child.
            ASSERT_EQ(0u, OsMsgRegTask("HOLD", 16, Dispatch));
            nuvi::testing::ExpectChildPasses([&] {
                // Makes sure that the body really runs in another process; otherwise the
                // comparisons of ids would prove nothing.
                ASSERT_NE(parent, getpid());
                TagMsgBlock b = Block("VIDEO", "HOLD", 2, "c", 1);
                // The fork copied the memory, so this message lands in the child's own copy of the
                // queue and the parent's HOLD stays empty.
                ASSERT_EQ(0u, OsMsgAsynSend(&b));
                // Checked on the sender's block, not through a receiver. An id remembered from
                // before the fork would show up here as the parent's.
                EXPECT_EQ(static_cast<u32>(getpid()), b.pid);
                EXPECT_EQ(static_cast<u32>(getuid()), b.uid);
                EXPECT_STREQ("VIDEO", b.sendProcName);
                EXPECT_EQ(Tid(), std::string(b.sendTaskName));
            });
            // The parent's stamp is unchanged by the child.
            Task task("RECV");
            // Sent after the child has come and gone, by the process that already sent the first
            // message.
            TagMsgBlock b = Block("VIDEO", "RECV", 3, "p", 1);
            ASSERT_EQ(0u, OsMsgAsynSend(&b));
            ASSERT_TRUE(task.WaitCount(1));
            EXPECT_EQ(static_cast<u32>(parent), task.seen()[0].head.pid);
        },
        "VIDEO");
}

// Payload buffers are reused between senders and the receiving loop: every
// size, none at all, both sides of each reuse class's bounds (64 to 2048
// bytes) and beyond them, from threads that come and go, arrives whole and
// only once.
const u32 kPayloadSizes[] = { 0,    1,    15,   16,   63,   64,   65,   127,  128,  129,  255,  256,   257,
                              511,  512,  513,  543,  544,  1023, 1024, 1025, 2047, 2048, 2049, 3000, 70000 };
// There are 26 sizes. Sender and checker both pick the size as msgId modulo this count, so a
// message needs no extra field to tell how long it ought to be.
constexpr size_t kPayloadSizeCount = sizeof(kPayloadSizes) / sizeof(kPayloadSizes[0]);

// A payload whose first byte tells the message and the rest the sender.
std::string Payload(u32 len, u32 msgId, int sender)
{
    // Sender 0 fills with 'a', sender 1 with 'b' and so on. Message 5 of sender 2 has 64 bytes:
    // the value 5 and then 63 times 'c'.
    std::string payload(len, static_cast<char>('a' + sender));
    if (len > 0) {
        // The remainder stays below 251 and fits one byte; message 300 is marked with 49. An empty
        // payload has no first byte, hence the length check.
        payload[0] = static_cast<char>(msgId % 251);
    }
    return payload;
}

void ExpectPayloadIntact(const Seen &m, int senders)
{
    // Recomputed from the message id alone, so a buffer that was swapped with one of another size
    // fails on its length before the content is looked at.
    const u32 len = kPayloadSizes[m.head.msgId % kPayloadSizeCount];
    ASSERT_EQ(len, m.head.dataLen) << "msgId " << m.head.msgId;
    ASSERT_EQ(len, m.data.size()) << "msgId " << m.head.msgId;
    // A payload of no bytes arrives as a null pointer, and there is no mark or filling to compare.
    if (len == 0) {
        EXPECT_EQ(nullptr, m.head.data);
        return;
    }
    EXPECT_EQ(static_cast<char>(m.head.msgId % 251), m.data[0]);
    // A one-byte payload consists of its mark and has no filling to read; 'a' stands in so that
    // the range check passes.
    char fill = len > 1 ? m.data[1] : 'a';
    EXPECT_TRUE(fill >= 'a' && fill < 'a' + senders);
    // The rest must be one letter throughout. A buffer handed to two senders at once would mix two
    // letters or carry leftovers of an earlier message.
    EXPECT_EQ(std::string(len - 1, fill), m.data.substr(1)) << "msgId " << m.head.msgId;
}

TEST_F(OsMsgTest, PayloadCopiesOfEverySizeArriveIntactFromManySenders)
{
    InChild([&] {
        constexpr int kThreads = 8;
        // With 26 sizes, 520 messages use each size 20 times. If the table grows, this number has
        // to remain a multiple of its length for that to hold.
        constexpr u32 kPerThread = 520; // every size 20 times; all of them fit the queue
        // Room for 2 x 8 x 520 = 8320 messages, so no send can find the queue full even if the
        // loop does not get to run at all.
        Task task("RECV", 2 * kThreads * kPerThread);
        // The second round uses new threads, which can be served with buffers that the first
        // round's threads gave back when they ended.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::thread> senders;
            for (int t = 0; t < kThreads; ++t) {
                senders.emplace_back([&, t] {
                    for (u32 i = 0; i < kPerThread; ++i) {
                        u32 len = kPayloadSizes[i % kPayloadSizeCount];
                        std::string payload = Payload(len, i, t);
                        TagMsgBlock b = Block("sysctrl", "RECV", i, payload.data(), len);
                        EXPECT_EQ(0u, OsMsgAsynSend(&b));
                    }
                });
            }
            for (std::thread &s : senders) {
                s.join(); // each sender's kept buffers go back as it ends
            }
        }
        const size_t total = 2u * kThreads * kPerThread;
        ASSERT_TRUE(task.WaitCount(total));
        std::vector<Seen> seen = task.seen();
        // Compared exactly, since WaitCount is also satisfied by more; a message delivered twice
        // would show here.
        ASSERT_EQ(total, seen.size());
        for (const Seen &m : seen) {
            ExpectPayloadIntact(m, kThreads);
        }
    });
}

// A send that fails (no such task, full queue, on the same-process and the
// transport route) gives its payload copy back
// and keeps nothing: under AddressSanitizer the leak check finds nothing,
// and the buffers given back carry the next messages whole.
TEST_F(OsMsgTest, FailedSendsKeepNothingOfTheirPayloads)
{
    InChild([&] {
        // The single place is taken by the message sent next, so later sends to HOLD fail with a
        // full queue while NOBODY fails in the lookup.
        ASSERT_EQ(0u, OsMsgRegTask("HOLD", 1, Dispatch)); // no loop: full after one message
        TagMsgBlock first = Block("sysctrl", "HOLD", 0, "h", 1);
        ASSERT_EQ(0u, OsMsgAsynSend(&first));
        // Repeated so that buffers given back by failed sends are handed out again, and fail
        // again, before the real messages use them.
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (u32 i = 0; i < kPayloadSizeCount; ++i) {
                std::string payload = Payload(kPayloadSizes[i], i, 0);
                TagMsgBlock missing = Block("sysctrl", "NOBODY", i, payload.data(), kPayloadSizes[i]);
                EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&missing)) << kPayloadSizes[i];
                TagMsgBlock full = Block("sysctrl", "HOLD", i, payload.data(), kPayloadSizes[i]);
                EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&full)) << kPayloadSizes[i];
                TagMsgBlock remote = Block("OTHER", "NOBODY", i, payload.data(), kPayloadSizes[i]);
                EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgAsynSend(&remote)) << kPayloadSizes[i];
                TagMsgBlock remoteFull = Block("OTHER", "HOLD", i, payload.data(), kPayloadSizes[i]);
                EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&remoteFull)) << kPayloadSizes[i];
            }
        }
        // Releases the one message still queued, which would otherwise keep its payload until
        // after the leak check.
        ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, "HOLD"));
        {
            Task task("RECV", 4 * kPayloadSizeCount);
            for (int t = 0; t < 2; ++t) {
                for (u32 i = 0; i < kPayloadSizeCount; ++i) {
                    std::string payload = Payload(kPayloadSizes[i], i, t);
                    // The first pass goes by the same-process route, the second by the transport,
                    // which makes 52 messages with the fillings 'a' and 'b'.
                    TagMsgBlock b = Block(t == 0 ? "sysctrl" : "OTHER", "RECV", i, payload.data(), kPayloadSizes[i]);
                    ASSERT_EQ(0u, OsMsgAsynSend(&b));
                }
            }
            ASSERT_TRUE(task.WaitCount(2 * kPayloadSizeCount));
            for (const Seen &m : task.seen()) {
                ExpectPayloadIntact(m, 2);
            }
        }
        // Stands after the inner scope, because the receiving loop has then ended and has nothing
        // of its own in flight.
        ExpectNoLeaks();
    });
}

// An idle loop goes to sleep; every message queued after that wakes it, and
// no wake-up comes without a message ("list empty." is only for removal).
TEST_F(OsMsgTest, IdleLoopWakesForEveryMessageAndOnlyForMessages)
{
    InChild(
        [&] {
            Task task("RECV", 4096);
            u32 sent = 0;
            for (int round = 0; round < 60; ++round) {
                usleep(300); // lets the loop stop spinning and sleep; not for correctness
                // Rounds take turns with 1, 2 and 64 messages: a lone wake-up, a second message
                // close behind the first, and a burst.
                u32 n = round % 3 == 0 ? 1 : (round % 3 == 1 ? 2 : 64);
                for (u32 i = 0; i < n; ++i, ++sent) {
                    TagMsgBlock b = Block("sysctrl", "RECV", sent, "x", 1);
                    ASSERT_EQ(0u, OsMsgAsynSend(&b));
                }
                // sent counts across the rounds, so this waits until the queue is drained; a lost
                // wake-up leaves the last message lying and fails here.
                ASSERT_TRUE(task.WaitCount(sent)) << "round " << round;
            }
            TagMsgBlock missing = Block("sysctrl", "NOBODY", 1);
            EXPECT_NE(0u, OsMsgAsynSend(&missing));
            // The failed send above serves as a marker: once its line is in the file, the search
            // below reads a log that is really being written, and not finding "list empty." means
            // something.
            ASSERT_TRUE(LogHas("SimpleMsgGetQueue NULL[NOBODY]"));
            EXPECT_EQ(std::string::npos, ReadFile(log).find("list empty."));
        },
        "sysctrl", OS_LOG_LEVEL_WARNING);
}

// The ring's read and write positions, read under the registry lock (which
// keeps the record) and its mutex.
std::pair<u32, u32> RingPositions(const char *task)
{
    // The registry lock comes first and is held until the last use of the record, since a removal
    // could otherwise free it; the record's own mutex is taken inside. Keep this order.
    MsgRegistryLock();
    SimpleMsgQueue *record = nullptr;
    // A mere expectation, because leaving the function at this point would keep the registry
    // locked.
    EXPECT_EQ(0u, SimpleMsgGetQueue(task, &record));
    // No ring position that a case waits for equals this pair, so a missing record fails the
    // comparison instead of looking like a ring at its start.
    std::pair<u32, u32> at{~0u, ~0u};
    if (record != nullptr) {
        OsMutexLock(&record->queueMutex);
        at = {record->readIndex, record->writeIndex};
        OsMutexUnLock(&record->queueMutex);
    }
    MsgRegistryUnlock();
    return at;
}

// A backlog drained, the ring starts again at its first slot, so the slots
// (and pages) in use are those of the deepest backlog, not the whole ring
// that one message after another would walk through; the order holds.
TEST_F(OsMsgTest, ADrainedRingStartsAgainAtItsFirstSlot)
{
    InChild([&] {
        // The gate that keeps the handler waiting. While it is closed the loop is stuck in its
        // first message and the rest pile up in the ring.
        std::atomic<bool> open{false};
        Task task("RING", 64, [&](TagMsgBlock *) { WaitFor([&] { return open.load(); }); });
        u32 sent = 0;
        // The backlogs stay below the depth of 64, so no send is refused; 10, 1 and 37 give 48
        // messages in all.
        for (u32 backlog : {10u, 1u, 37u}) {
            SCOPED_TRACE(backlog);
            open = false;
            for (u32 i = 0; i < backlog; ++i, ++sent) {
                TagMsgBlock b = Block("sysctrl", "RING", sent, "x", 1);
                ASSERT_EQ(0u, OsMsgAsynSend(&b));
            }
            open = true;
            ASSERT_TRUE(task.WaitCount(sent));
            // Polled, because the count is reached when the last message is recorded, while its
            // handler is still running. A ring that had merely caught up would stand at 10 and 10
            // after the first backlog, not at 0 and 0.
            EXPECT_TRUE(WaitFor([] { return RingPositions("RING") == std::make_pair(0u, 0u); }));
        }
        const std::vector<Seen> seen = task.seen();
        // The ids run on across the three backlogs, so each message's place in the list equals its
        // id even where the ring started over.
        for (u32 i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(i, seen[i].head.msgId) << "out of order";
        }
    });
}

// Pins the calling thread to the first processor it may use; threads it
// starts afterwards inherit the pin.
void PinToOneProcessor()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    // The permitted set has to be read first, since processor 0 may not be in it, for example
    // inside a container. A process id of 0 means the calling thread.
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(one), &one));
    int cpu = 0;
    // Ends because a successful query returns a set with at least one processor in it.
    while (!CPU_ISSET(cpu, &one)) {
        ++cpu;
    }
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // A failed ASSERT leaves just this helper; the case that called it goes on, with the failure
    // recorded.
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
}

// With the loop and its sender on one processor (the loop waits by
// yielding there, not by spinning), bursts and single messages after idle
// spells all arrive, in order, and no wake-up comes without a message.
TEST_F(OsMsgTest, OnOneProcessorEveryMessageArrivesInOrder)
{
    InChild(
        [&] {
            PinToOneProcessor(); // the loop's thread inherits it
            // Deep enough for a burst of 4000 even if the loop does not run until the sender gives
            // the processor away.
            Task task("RECV", 8192);
            u32 sent = 0;
            for (int round = 0; round < 40; ++round) {
                // Rounds 0, 4, 8 and so on are even, so the pause is followed by a single message
                // that has to wake a sleeping loop.
                if (round % 4 == 0) {
                    usleep(300); // lets the loop stop waiting and sleep; not for correctness
                }
                const u32 n = round % 2 == 0 ? 1 : 4000;
                for (u32 i = 0; i < n; ++i, ++sent) {
                    TagMsgBlock b = Block("sysctrl", "RECV", sent, "x", 1);
                    ASSERT_EQ(0u, OsMsgAsynSend(&b));
                }
                ASSERT_TRUE(task.WaitCount(sent)) << "round " << round;
            }
            const std::vector<Seen> seen = task.seen();
            ASSERT_EQ(sent, seen.size());
            for (u32 i = 0; i < sent; ++i) {
                // Stops at the first message out of place; with about 80000 messages, one shift
                // would otherwise print a failure for each that follows.
                ASSERT_EQ(i, seen[i].head.msgId);
            }
            EXPECT_EQ(std::string::npos, ReadFile(log).find("list empty."));
        },
        "sysctrl", OS_LOG_LEVEL_WARNING);
}

TEST_F(OsMsgTest, MessagesQueuedForAPlaceholderReachTheLaterHandler)
{
    InChild([&] {
        // A null handler registers a placeholder: the queue exists and takes messages, but there
        // is nothing to run for them yet.
        ASSERT_EQ(0u, OsMsgRegTask("LATE", 0, nullptr));
        for (u32 id = 1; id <= 3; ++id) {
            // The payload is the loop variable itself, which changes in the next step; that works
            // because a send copies its payload.
            TagMsgBlock b = Block("sysctrl", "LATE", id, &id, sizeof(id));
            ASSERT_EQ(0u, OsMsgAsynSend(&b));
        }
        std::vector<u32> ids;
        std::mutex m;
        {
            // The handler is in place before Dispatch is registered and before the loop starts, so
            // none of the three waiting messages can miss it.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_handlers["LATE"] = [&](TagMsgBlock *b) {
                std::lock_guard<std::mutex> l(m);
                ids.push_back(b->msgId);
            };
        }
        // The first registration with a handler fills the placeholder and keeps its queue. The
        // next one is refused because the task now has a handler.
        EXPECT_EQ(0u, OsMsgRegTask("LATE", 0, Dispatch));
        EXPECT_EQ(OS_MSG_ERR_REG_EXIST, OsMsgRegTask("LATE", 0, Dispatch));
        std::thread loop([] { OsMsgTaskRoutineByName("LATE"); });
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> l(m);
            return ids.size() == 3;
        }));
        EXPECT_EQ((std::vector<u32>{ 1, 2, 3 }), ids);
        EXPECT_EQ(0u, OsMsgUnregTask("sysctrl", 0, "LATE"));
        // The handler uses ids and m by reference, so the loop must be over before they go out of
        // scope.
        loop.join();
    });
}

TEST_F(OsMsgTest, RemovalRightAfterTheLoopStartsWaitsForIt)
{
    InChild([&] {
        // The loop thread may still be on its way in when the task goes.
        for (int i = 0; i < 200; ++i) {
            // Registering the same name 200 times also proves that each removal has freed it.
            ASSERT_EQ(0u, OsMsgRegTask("RACE", 4, Dispatch));
            // The loop's result is ignored: it depends on whether the thread reached the task
            // before the removal did.
            std::thread loop([] { (void)OsMsgTaskRoutineByName("RACE"); });
            // Yields in every other round, which shifts the timing between the removal and the new
            // thread.
            if (i % 2 == 0) {
                std::this_thread::yield();
            }
            EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, "RACE"));
            loop.join();
        }
    });
}

// The removal comes while the new loop thread is between claiming its task
// and entering its loop, where the remover reads the loop thread's id as the
// loop writes it: both start together, one of them a little later, and the
// offset sweeps each round from the remover first to the loop first.
TEST_F(OsMsgTest, RemovalWhileTheLoopEntersReadsItsThreadSafely)
{
    InChild([&] {
        using Clock = std::chrono::steady_clock;
        // Waits by burning time, because a sleep is far too coarse for steps of 20 ns.
        auto spin = [](int ns) {
            const auto until = Clock::now() + std::chrono::nanoseconds(ns);
            while (Clock::now() < until) {
            }
        };
        for (int sweep = 0; sweep < 4; ++sweep) {
        // From -4000 to 3980 in steps of 20 there are 400 offsets, and four sweeps make 1600
        // removals.
        for (int offset = -4000; offset < 4000; offset += 20) {
            ASSERT_EQ(0u, OsMsgRegTask("ENTER", 4, Dispatch));
            // A handshake that takes thread creation out of the timing: the loop's thread reports
            // that it runs, and then both sides start counting from go.
            std::atomic<int> ready{ 0 };
            std::atomic<int> go{ 0 };
            std::thread loop([&] {
                ready = 1;
                while (go.load() == 0) {
                }
                // A positive offset holds the loop's thread back, a negative one the remover. At
                // -4000 the remover waits 4000 ns while the loop enters at once; at 3980 it is the
                // loop that comes late.
                spin(offset > 0 ? offset : 0);
                (void)OsMsgTaskRoutineByName("ENTER");
            });
            while (ready.load() == 0) {
            }
            go = 1;
            spin(offset < 0 ? -offset : 0);
            EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, "ENTER"));
            loop.join();
        }
        }
    });
}

TEST_F(OsMsgTest, RemovalChecksNameAndPermissionAndAllowsSelfRemoval)
{
    InChild([&] {
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgUnregTask(nullptr, 0, "NONE"));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgUnregTask(nullptr, 0, ""));
        ASSERT_EQ(0u, OsMsgRegTask("SELF", 4, Dispatch));
        // A process name that is not the own one is refused, and the task stays registered: the
        // messages below still reach it.
        EXPECT_EQ(OS_MSG_ERR_COPY, OsMsgUnregTask("VIDEO", 0, "SELF"));
        std::atomic<u32> unregResult{ 1 };
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // The handler removes the task it is running for. The removal is called on the loop's
            // own thread, so it cannot wait for that loop to end and has to return for the loop to
            // finish.
            g_handlers["SELF"] = [&](TagMsgBlock *) { unregResult = OsMsgUnregTask(nullptr, 0, "SELF"); };
        }
        std::atomic<int> loopDone{ 0 };
        std::thread loop([&] {
            // A loop whose task was removed from within ends normally with 0.
            EXPECT_EQ(0u, OsMsgTaskRoutineByName("SELF"));
            loopDone = 1;
        });
        TagMsgBlock b = Block("sysctrl", "SELF", 1, "p", 1);
        TagMsgBlock b2 = Block("sysctrl", "SELF", 2, "q", 1);
        ASSERT_EQ(0u, OsMsgAsynSend(&b));
        (void)OsMsgAsynSend(&b2); // may be queued and released by the removal
        ASSERT_TRUE(WaitFor([&] { return loopDone.load() == 1; }));
        loop.join();
        EXPECT_EQ(0u, unregResult.load());
        // The name is free again.
        EXPECT_EQ(0u, OsMsgRegTask("SELF", 4, Dispatch));
        EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, "SELF"));
    });
}

TEST_F(OsMsgTest, RemovingATaskWhoseHandlerHangsGivesUp)
{
    InChild([&] {
        std::atomic<int> release{ 0 };
        // Set by the handler so that the removal starts when the loop is certainly inside it, not
        // before the message was picked up.
        std::atomic<int> entered{ 0 };
        ASSERT_EQ(0u, OsMsgRegTask("HANG", 0, Dispatch));
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_handlers["HANG"] = [&](TagMsgBlock *) {
                entered = 1;
                while (!release.load()) {
                    usleep(1000);
                }
            };
        }
        std::thread loop([] { OsMsgTaskRoutineByName("HANG"); });
        TagMsgBlock b = Block("sysctrl", "HANG", 1);
        ASSERT_EQ(0u, OsMsgAsynSend(&b));
        ASSERT_TRUE(WaitFor([&] { return entered.load() == 1; }));
        // The removal does not wait for ever: with the handler still stuck it returns an error and
        // logs the task's name.
        EXPECT_EQ(OS_MSG_ERR_QUIT, OsMsgUnregTask(nullptr, 0, "HANG"));
        EXPECT_TRUE(LogHas("[HANG]cannot quit."));
        // The handler has to be let go before the join. It reads release and entered by reference,
        // so both must outlive the loop.
        release = 1;
        loop.join();
    });
}

TEST_F(OsMsgTest, SlowHandlerIsRecordedForTheDump)
{
    InChild([&] {
        Task task("SLOW", 0, [](TagMsgBlock *b) {
            if (b->msgId == 1) {
                // Just over three seconds. The dump below has to list this message and must leave
                // out the quick one.
                usleep(3001 * 1000);
            }
        });
        TagMsgBlock slow = Block("sysctrl", "SLOW", 1);
        TagMsgBlock fast = Block("sysctrl", "SLOW", 2);
        ASSERT_EQ(0u, OsMsgAsynSend(&slow));
        ASSERT_EQ(0u, OsMsgAsynSend(&fast));
        // One loop handles the messages one after another, so when the second is recorded the
        // first handler has returned and its time can have been noted.
        ASSERT_TRUE(task.WaitCount(2));
        std::string path = tmp.file("dump");
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(0u, SimpleMsgDump(fd));
        close(fd);
        std::string dump = ReadFile(path);
        // The entry names the sender, whose task name is the id of the thread that runs this case.
        EXPECT_NE(std::string::npos, dump.find(" acTaskName:SLOW, sendProcName:sysctrl sendTaskName:" + Tid() +
                                               " msgId:1, intervalTime:"))
            << dump;
        EXPECT_EQ(std::string::npos, dump.find("msgId:2,")) << dump;
        // Both messages were taken, so the queue's count in the same dump is back at 0.
        EXPECT_NE(std::string::npos, dump.find("TaskName: SLOW  MsgNum: 0\n")) << dump;
    });
}

// ---- synchronous request and response ----

TEST_F(OsMsgTest, AnswerArrivesAsKindTwoAndIsFreedOnce)
{
    InChild([&] {
        std::string answer(100, 'r');
        Task server("SRV", 0, [&](TagMsgBlock *b) {
            if (b->msgId == 1) {
                EXPECT_EQ(0u, OsMsgSynSendResp(b, answer.data(), 100));
            } else {
                EXPECT_EQ(0u, OsMsgSynSendResp(b, nullptr, 100));
            }
        });
        TagMsgBlock req = Block("sysctrl", "SRV", 1, "ask", 3);
        TagMsgBlock *resp = nullptr;
        // On success resp points at an answer that the message system keeps until
        // OsMsgSynRespFree; the caller must not release it in another way.
        ASSERT_EQ(0u, OsMsgSynSend(&req, &resp, 5000));
        ASSERT_NE(nullptr, resp);
        EXPECT_EQ(OS_MSG_KIND_SYN_RESP, resp->kind);
        EXPECT_EQ(100u, resp->dataLen);
        EXPECT_EQ(answer, std::string(static_cast<const char *>(resp->data), resp->dataLen));
        // The sender's name in the answer is that of the thread that asked, not of the task that
        // answered: the answer's head keeps the names of the request.
        EXPECT_EQ(Tid(), std::string(resp->sendTaskName));
        EXPECT_EQ("ask", server.seen()[0].data);
        EXPECT_EQ(OS_MSG_KIND_SYN_REQ, server.seen()[0].head.kind);
        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
        // A second free of the same answer does no harm and returns 0; the log line is the one
        // sign that there was nothing left to free.
        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
        EXPECT_TRUE(LogHas("no resp buffer."));
        // Null data with a length: an answer without payload.
        TagMsgBlock req2 = Block("sysctrl", "SRV", 2);
        ASSERT_EQ(0u, OsMsgSynSend(&req2, &resp, 5000));
        EXPECT_EQ(0u, resp->dataLen);
        EXPECT_EQ(nullptr, resp->data);
        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
        // Through the transport (another logical process name) the answer comes back the same way.
        TagMsgBlock req3 = Block("VIDEO", "SRV", 1);
        ASSERT_EQ(0u, OsMsgSynSend(&req3, &resp, 5000));
        EXPECT_EQ(100u, resp->dataLen);
        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
    });
}

TEST_F(OsMsgTest, AnswerBelongsToTheCallingThreadUntilItFreesIt)
{
    InChild([&] {
        Task server("SRV", 0, [](TagMsgBlock *b) { OsMsgSynSendResp(b, "answer", 6); });
        TagMsgBlock req = Block("sysctrl", "SRV", 1);
        TagMsgBlock *resp = nullptr;
        // Asks and keeps the answer, which leaves this thread's single place for a response
        // occupied.
        ASSERT_EQ(0u, OsMsgSynSend(&req, &resp, 5000));
        // One outstanding request: a second one before the free is refused.
        TagMsgBlock again = Block("sysctrl", "SRV", 2);
        TagMsgBlock *resp2 = nullptr;
        EXPECT_EQ(OS_MSG_ERR_RESP_STATE, OsMsgSynSend(&again, &resp2, 5000));
        // The refused request must not have touched the answer that is still held.
        EXPECT_EQ("answer", std::string(static_cast<const char *>(resp->data), resp->dataLen));
        // Another thread may not free it.
        u32 otherFree = 0;
        // resp is handed to a second thread, which is recognised as not being the requester. The
        // answer stays valid, and the owner can still free it afterwards.
        std::thread other([&] { otherFree = OsMsgSynRespFree(resp); });
        other.join();
        EXPECT_EQ(OS_MSG_ERR_COPY, otherFree);
        EXPECT_TRUE(LogHas("Spoofing caller."));
        EXPECT_EQ("answer", std::string(static_cast<const char *>(resp->data), resp->dataLen));
        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
        // The very block that was refused before goes through once the earlier answer is freed.
        ASSERT_EQ(0u, OsMsgSynSend(&again, &resp2, 5000));
        EXPECT_EQ(0u, OsMsgSynRespFree(resp2));
    });
}

TEST_F(OsMsgTest, LateAnswersAreRefused)
{
    InChild([&] {
        // Written and read by the handler alone, on the loop's thread, so it needs no lock. It
        // keeps the head of the first request in order to answer it too late.
        TagMsgBlock saved;
        // Starts at 1, meaning no answer tried yet; the case waits for it to change.
        std::atomic<u32> lateToIdle{ 1 };
        std::atomic<u32> lateToOther{ 1 };
        Task server("SRV", 0, [&](TagMsgBlock *b) {
            if (b->msgId == 1) {
                saved = *b; // stays silent
            } else if (b->msgId == 3) {
                lateToIdle = OsMsgSynSendResp(&saved, "late", 4);
            } else if (b->msgId == 2) {
                lateToOther = OsMsgSynSendResp(&saved, "late", 4);
                OsMsgSynSendResp(b, "new", 3);
            }
        });
        TagMsgBlock req = Block("sysctrl", "SRV", 1);
        TagMsgBlock *resp = nullptr;
        // The handler stays silent, so the call gives up after 300 ms and leaves resp null.
        EXPECT_EQ(OS_MSG_ERR_TIMEOUT, OsMsgSynSend(&req, &resp, 300));
        EXPECT_EQ(nullptr, resp);
        TagMsgBlock poke = Block("sysctrl", "SRV", 3);
        ASSERT_EQ(0u, OsMsgAsynSend(&poke));
        ASSERT_TRUE(server.WaitCount(2));
        // The second message is counted before its handler runs, so the result of the late answer
        // needs a wait of its own.
        ASSERT_TRUE(WaitFor([&] { return lateToIdle.load() != 1; }));
        // The requester is idle here, so the late answer is refused as not expected. When it
        // already waits for a newer request, the refusal is a different one, checked further down.
        EXPECT_EQ(OS_MSG_ERR_RESP_STATE, lateToIdle.load());
        TagMsgBlock next = Block("sysctrl", "SRV", 2);
        ASSERT_EQ(0u, OsMsgSynSend(&next, &resp, 5000));
        // No wait is needed: the handler tried the late answer before it sent "new", and the
        // requester already holds "new".
        EXPECT_EQ(OS_MSG_ERR_RESP_RELEASED, lateToOther.load());
        EXPECT_EQ("new", std::string(static_cast<const char *>(resp->data), resp->dataLen));
        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
    });
}

// A responder answers one request after its caller gave up, while the caller
// already waits for its next request of the same id: that late answer is
// refused and each later request gets its own answer, on every route.
TEST_F(OsMsgTest, LateAnswerIsNotTakenByTheNextRequestOfTheSameId)
{
    struct Route {
        const char *name;
        const char *recvProc;
        // Selects the third route: the process name is the own one, but a sender id of 1 marks the
        // request as coming from another CPU.
        u32 sendCpuId;
    };
    const Route routes[] = {
        { "same process", "sysctrl", 0 },
        { "transport", "VIDEO", 0 },
        { "other CPU", "sysctrl", 1 },
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        InChild([&] {
            // The same id for all six requests, so the message id cannot be what keeps an old
            // answer away from a newer request.
            constexpr u32 kId = 0x77;
            // Used by the handler alone, together with holding, on the loop's one thread.
            TagMsgBlock held;
            bool holding = false;
            std::atomic<u32> lateResult{ 1 };
            std::mutex resultLock;
            std::vector<u32> currentResults; // under resultLock
            auto results = [&] {
                std::lock_guard<std::mutex> hold(resultLock);
                return currentResults;
            };
            Task server("SRV", 0, [&](TagMsgBlock *b) {
                std::string asked(static_cast<const char *>(b->data), b->dataLen);
                if (asked == "0") {
                    held = *b; // answered later
                    holding = true;
                    return;
                }
                // Request 1 finds the head of request 0 still held. The old answer goes out first,
                // while the requester waits for answer 1; if it were accepted, the requester would
                // read "answer 0".
                if (holding) {
                    holding = false;
                    std::string late = "answer 0";
                    lateResult = OsMsgSynSendResp(&held, late.data(), (u32)late.size());
                }
                std::string answer = "answer " + asked;
                u32 sent = OsMsgSynSendResp(b, answer.data(), (u32)answer.size());
                std::lock_guard<std::mutex> hold(resultLock);
                currentResults.push_back(sent);
            });
            for (int i = 0; i <= 5; ++i) {
                std::string ask = std::to_string(i);
                TagMsgBlock req = Block(route.recvProc, "SRV", kId, ask.data(), (u32)ask.size());
                req.sendCpuId = route.sendCpuId;
                TagMsgBlock *resp = nullptr;
                // The first request gets 200 ms because it is meant to run out; the others have
                // ample time.
                u32 ret = OsMsgSynSend(&req, &resp, i == 0 ? 200 : 5000);
                if (i == 0) {
                    EXPECT_NE(0u, ret) << "the first request times out";
                    EXPECT_EQ(nullptr, resp);
                    continue;
                }
                ASSERT_EQ(0u, ret) << "request " << i;
                ASSERT_NE(nullptr, resp);
                EXPECT_EQ("answer " + ask, std::string(static_cast<const char *>(resp->data), resp->dataLen))
                    << "request " << i << " got another request's answer";
                EXPECT_EQ(0u, OsMsgSynRespFree(resp));
            }
            // Polled, since the handler notes its result after the answer is sent, and the
            // requester may have gone on by then.
            ASSERT_TRUE(WaitFor([&] { return results().size() == 5; }));
            EXPECT_EQ(OS_MSG_ERR_RESP_RELEASED, lateResult.load());
            EXPECT_EQ(std::vector<u32>(5, 0u), results());
            ExpectNoLeaks();
        });
    }
}

// A task's request to itself whose handler first answers a block it kept
// from an earlier call: that answer is refused, the current one taken.
TEST_F(OsMsgTest, KeptAnswerOfADirectCallIsRefused)
{
    InChild([&] {
        TagMsgBlock kept;
        std::atomic<u32> keptResult{ 1 };
        std::string got;
        std::atomic<int> done{ 0 };
        // Message 10 makes the task send itself two requests with id 11. The first is kept
        // unanswered; during the second the kept one is answered before the current one.
        Task self("ME", 0, [&](TagMsgBlock *b) {
            if (b->msgId == 10) {
                for (int i = 0; i < 2; ++i) {
                    TagMsgBlock req = Block("sysctrl", "ME", 11);
                    // Tells the two requests apart, as they share their id.
                    req.flag = (u32)i;
                    TagMsgBlock *resp = nullptr;
                    // The call returns 0 even for the first request, which gets no answer, so resp
                    // is checked for null before use.
                    EXPECT_EQ(0u, OsMsgSynSend(&req, &resp, 1000));
                    if (i == 1 && resp != nullptr) {
                        got.assign(static_cast<const char *>(resp->data), resp->dataLen);
                    }
                    if (resp != nullptr) {
                        EXPECT_EQ(0u, OsMsgSynRespFree(resp));
                    }
                }
                done = 1;
            } else if (b->msgId == 11 && b->flag == 0) {
                kept = *b; // no answer now
            } else if (b->msgId == 11) {
                // The kept block belongs to a call that has already returned. Its answer must be
                // refused and must not take the place of "second".
                keptResult = OsMsgSynSendResp(&kept, "first", 5);
                EXPECT_EQ(0u, OsMsgSynSendResp(b, "second", 6));
            }
        });
        TagMsgBlock start = Block("sysctrl", "ME", 10);
        ASSERT_EQ(0u, OsMsgAsynSend(&start));
        ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }));
        EXPECT_EQ(OS_MSG_ERR_RESP_RELEASED, keptResult.load());
        EXPECT_EQ("second", got);
        ExpectNoLeaks();
    });
}

// Requesters look for their answers before they sleep; on one processor the
// answering task runs only while they give it away.
TEST_F(OsMsgTest, ConcurrentRequestersEachGetTheirOwnAnswer)
{
    for (bool oneProcessor : { false, true }) {
        SCOPED_TRACE(oneProcessor ? "requesters and answering task on one processor" : "unpinned");
        InChild([&] {
            if (oneProcessor) {
                PinToOneProcessor(); // the task's and the requesters' threads inherit it
            }
            // Sends the request's own bytes back, so a requester can tell whether the answer is
            // its own.
            Task server("ECHO", 0, [](TagMsgBlock *b) { OsMsgSynSendResp(b, b->data, b->dataLen); });
            constexpr int kThreads = 8;
            constexpr int kRequests = 200;
            std::atomic<int> wrong{ 0 };
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kRequests; ++i) {
                        // Thread 3 asks "3:17" in its eighteenth request. The message ids repeat
                        // across the threads, so the text is what makes a request unique.
                        std::string mine = std::to_string(t) + ":" + std::to_string(i);
                        TagMsgBlock req = Block("sysctrl", "ECHO", 0x100 + i, mine.data(), (u32)mine.size());
                        TagMsgBlock *resp = nullptr;
                        if (OsMsgSynSend(&req, &resp, 10000) != 0) {
                            wrong++;
                            // A failed request has no answer to look at or to free.
                            continue;
                        }
                        if (std::string(static_cast<const char *>(resp->data), resp->dataLen) != mine) {
                            wrong++;
                        }
                        if (OsMsgSynRespFree(resp) != 0) {
                            wrong++;
                        }
                    }
                });
            }
            for (std::thread &t : threads) {
                t.join();
            }
            EXPECT_EQ(0, wrong.load());
            // 8 x 200 = 1600 requests were handled; together with no wrong answer this shows that
            // none was lost or repeated.
            EXPECT_EQ(static_cast<size_t>(kThreads * kRequests), server.count());
        });
    }
}

TEST_F(OsMsgTest, RemovingAWaitingRequesterEndsItsWait)
{
    InChild([&] {
        // Has no handler of its own, so it records the request and does not answer.
        Task server("MUTE");
        std::string requester;
        std::atomic<u32> result{ 1 };
        std::thread t([&] {
            // Written before the request is sent and read after the server has seen it, which
            // orders the two accesses.
            requester = Tid();
            TagMsgBlock req = Block("sysctrl", "MUTE", 1);
            TagMsgBlock *resp = nullptr;
            result = OsMsgSynSend(&req, &resp, 20000);
        });
        ASSERT_TRUE(server.WaitCount(1));
        // A waiting requester is registered under its thread's name. Removing that entry ends the
        // wait with an error long before the 20 seconds are over.
        EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, requester.c_str()));
        t.join();
        EXPECT_EQ(OS_MSG_ERR_WAIT, result.load());
    });
}

TEST_F(OsMsgTest, RequestToTheOwnTaskRunsTheHandlerOnTheSameThread)
{
    InChild([&] {
        std::atomic<int> done{ 0 };
        std::string loopThread;
        std::string answerSeen;
        Task self("ME", 0, [&](TagMsgBlock *b) {
            if (b->msgId == 10) {
                loopThread = Tid();
                TagMsgBlock req = Block("sysctrl", "ME", 11);
                TagMsgBlock *resp = nullptr;
                // The loop is busy in this very handler, so a request that was merely queued could
                // not be answered before the timeout. The handler is run directly, nested in this
                // call.
                EXPECT_EQ(0u, OsMsgSynSend(&req, &resp, 1000));
                if (resp != nullptr) {
                    answerSeen.assign(static_cast<const char *>(resp->data), resp->dataLen);
                    EXPECT_EQ(0u, OsMsgSynRespFree(resp));
                }
                done = 1;
            } else if (b->msgId == 11) {
                EXPECT_EQ(OS_MSG_KIND_SYN_REQ, b->kind);
                EXPECT_EQ(0u, OsMsgSynSendResp(b, "self", 4));
            }
        });
        TagMsgBlock start = Block("sysctrl", "ME", 10);
        ASSERT_EQ(0u, OsMsgAsynSend(&start));
        ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }));
        EXPECT_EQ("self", answerSeen);
        std::vector<Seen> seen = self.seen();
        // The start message and the nested request. Both are recorded on the loop's thread, as the
        // next line confirms for the second.
        ASSERT_EQ(2u, seen.size());
        EXPECT_EQ(loopThread, seen[1].thread);
    });
}

TEST_F(OsMsgTest, ThreadEntriesOfAnotherProcessNameAreTemporary)
{
    InChild(
        [&] {
            Task server("SRV", 0, [](TagMsgBlock *b) { OsMsgSynSendResp(b, "a", 1); });
            TagMsgBlock req = Block("VIDEO", "SRV", 1);
            TagMsgBlock *resp = nullptr;
            ASSERT_EQ(0u, OsMsgSynSend(&req, &resp, 5000));
            EXPECT_EQ(Tid(), std::string(resp->sendTaskName));
            EXPECT_EQ(0u, OsMsgSynRespFree(resp));
            // The requesting thread had an entry while it waited. In a process not named "sysctrl"
            // that entry is gone after the answer is freed, so there is nothing to remove.
            EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgUnregTask(nullptr, 0, Tid().c_str()));
        },
        "VIDEO");
}

// ---- subscription and broadcast ----

OsMsgSubscribeEntry Entry(u32 eventId, const char *publisher, const char *receiver)
{
    // An entry ties three things together: the event, the task that publishes it and the task that
    // wants it. The process name is fixed because the subscription cases run as "sysctrl".
    OsMsgSubscribeEntry e;
    memset(&e, 0, sizeof(e));
    e.eventId = eventId;
    SetName(e.procName, "sysctrl");
    SetName(e.taskName, publisher);
    SetName(e.recvTaskName, receiver);
    return e;
}

OsMsgEventRecord Event(u32 eventId, const char *publisher, const void *data, i32 len)
{
    // Borrows data like Block does, and the buffer has to live until the broadcast call returns.
    OsMsgEventRecord r;
    memset(&r, 0, sizeof(r));
    SetName(r.taskName, publisher);
    r.eventId = eventId;
    r.dataLen = len;
    r.data = data;
    return r;
}

// Counts over a snapshot of the task's messages, which lets a case wait for one particular event.
size_t CountId(Task &task, u32 id)
{
    size_t n = 0;
    for (const Seen &s : task.seen()) {
        n += s.head.msgId == id ? 1 : 0;
    }
    return n;
}

TEST_F(OsMsgTest, BroadcastReachesEverySubscriberOnce)
{
    InChild(
        [&] {
            Task a("SUBA");
            Task b("SUBB");
            OsMsgSubscribeEntry entries[] = { Entry(0x501, "PUB", "SUBA"), Entry(0x501, "PUB", "SUBB"),
                                              Entry(0x502, "PUB", "SUBA"), Entry(0x502, "PUB", "SUBB") };
            ASSERT_EQ(0u, OsMsgSubscribeEvent(entries, 4));
            ASSERT_EQ(0u, OsMsgSubscribeEvent(entries, 1)); // again: one node stays
            EXPECT_TRUE(LogHas("repeate subscribe"));
            EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSubscribeEvent(nullptr, 1));
            EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgBroadcastEvent(nullptr, 1));
            // The second record has a subscribed id but a publisher that nobody subscribed to, so
            // it must reach no one: id and publisher have to match together.
            OsMsgEventRecord first[] = { Event(0x501, "PUB", "data", 4), Event(0x501, "OTHER", "x", 1) };
            ASSERT_EQ(0u, OsMsgBroadcastEvent(first, 2));
            OsMsgEventRecord second[] = { Event(0x502, "PUB", nullptr, 10) };
            ASSERT_EQ(0u, OsMsgBroadcastEvent(second, 1));
            // 0x502 is sent last, so once it has arrived the exact counts below also cover 0x501
            // and would show a copy delivered twice through the repeated subscription.
            ASSERT_TRUE(WaitFor([&] { return CountId(a, 0x502) == 1 && CountId(b, 0x502) == 1; }));
            for (Task *t : { &a, &b }) {
                std::vector<Seen> seen = t->seen();
                ASSERT_EQ(2u, seen.size());
                EXPECT_EQ(0x501u, seen[0].head.msgId);
                EXPECT_EQ("data", seen[0].data);
                EXPECT_STREQ("PUB", seen[0].head.sendTaskName);
                EXPECT_EQ(0u, seen[1].head.dataLen); // length without address: no data
            }
            // The last unsubscription removes the event; a later broadcast finds nobody.
            OsMsgSubscribeEntry drop[] = { Entry(0x501, "PUB", "SUBA"), Entry(0x501, "PUB", "SUBB") };
            // Both subscribers of 0x501 leave, which removes the event itself. The next broadcast
            // still returns 0, and the log names the event in decimal: 0x501 is 1281.
            ASSERT_EQ(0u, OsMsgUnsubscribeEvent(drop, 2));
            ASSERT_EQ(0u, OsMsgBroadcastEvent(first, 1));
            EXPECT_TRUE(LogHas("hash not found [1281]."));
        },
        "sysctrl", 2);
}

TEST_F(OsMsgTest, SubscribersOfOneEventAreCappedAt2048)
{
    InChild([&] {
        std::vector<OsMsgSubscribeEntry> entries;
        // Runs to 2048 inclusive, which makes 2049 entries, one more than an event takes.
        for (int i = 0; i <= 2048; ++i) {
            entries.push_back(Entry(0x701, "PUB", ("R" + std::to_string(i)).c_str()));
        }
        // Returns 0 in spite of the surplus entry, which is left out and logged; 1793 in that line
        // is 0x701. The receivers need not be registered as tasks.
        ASSERT_EQ(0u, OsMsgSubscribeEvent(entries.data(), (u32)entries.size()));
        EXPECT_TRUE(LogHas("msg id[1793] sub num is over maxnum[2048], not push to list"));
    });
}

TEST_F(OsMsgTest, MalformedBroadcastPayloadDeliversOnlyWhatFits)
{
    InChild([&] {
        Task a("SUBA");
        OsMsgSubscribeEntry entries[] = { Entry(0x601, "PUB", "SUBA"), Entry(0x602, "PUB", "SUBA") };
        ASSERT_EQ(0u, OsMsgSubscribeEvent(entries, 2));
        // Two records; the second one's data runs past the end.
        std::string payload;
        // Appends the four bytes as they lie in memory, which suits a payload that is read in the
        // same process.
        auto put32 = [&](u32 v) { payload.append(reinterpret_cast<const char *>(&v), 4); };
        put32(2);
        put32(32);
        // The address in a packed record merely has to be non-null. The bytes that get delivered
        // are those that follow the record in the payload, here "abcd".
        OsMsgEventRecord r1 = Event(0x601, "PUB", reinterpret_cast<const void *>(1), 4);
        payload.append(reinterpret_cast<const char *>(&r1), sizeof(r1));
        payload.append("abcd");
        // Claims 100 bytes where five follow. This record must be dropped, while the one before it
        // is still delivered.
        OsMsgEventRecord r2 = Event(0x602, "PUB", reinterpret_cast<const void *>(1), 100);
        payload.append(reinterpret_cast<const char *>(&r2), sizeof(r2));
        payload.append("short");
        // Goes straight to the task that handles broadcasts, because OsMsgBroadcastEvent takes
        // records and would not let a case pack a malformed payload.
        TagMsgBlock b = Block("sysctrl", "pmsgBro", OS_MSG_ID_BROADCAST, payload.data(), (u32)payload.size());
        ASSERT_EQ(0u, OsMsgAsynSend(&b));
        // Too short to hold a record.
        TagMsgBlock tiny = Block("sysctrl", "pmsgBro", OS_MSG_ID_BROADCAST, payload.data(), 20);
        ASSERT_EQ(0u, OsMsgAsynSend(&tiny));
        // A subscription payload shorter than one entry.
        TagMsgBlock sub = Block("sysctrl", "pmsgBro", OS_MSG_ID_SUBSCRIBE, payload.data(), 60);
        ASSERT_EQ(0u, OsMsgAsynSend(&sub));
        EXPECT_TRUE(LogHas("not match dataSize"));
        EXPECT_TRUE(LogHas("wrong dataLen = 20."));
        EXPECT_TRUE(LogHas("wrong dataLen = 60."));
        // The log lines above show that the three payloads have been dealt with, so the count of
        // one that follows is final as far as they are concerned.
        ASSERT_TRUE(a.WaitCount(1));
        std::vector<Seen> seen = a.seen();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(0x601u, seen[0].head.msgId);
        EXPECT_EQ("abcd", seen[0].data);
    });
}

// ---- payload pool ----

TEST_F(OsMsgTest, PoolOnlyForListedProcessesAndItsChunksRunOut)
{
    InChild([&] {
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgMemPoolInit(409600, 128));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgMemPoolInit(409600, 3073));
        // Sets the kernel's name of the calling thread, which holds at most 15 characters; this
        // one has exactly 15. The same arguments are refused again afterwards, so 3073 fails on
        // its size and not on the process.
        ASSERT_EQ(0, prctl(PR_SET_NAME, "nuvi_video_serv"));
        EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgMemPoolInit(409600, 3073));
        // 10240 bytes in chunks of 1024 give ten chunks.
        ASSERT_EQ(0u, OsMsgMemPoolInit(10240, 1024));
        EXPECT_EQ(OS_MSG_ERR_EXIST, OsMsgMemPoolInit(10240, 1024));
        // Without a loop the queued messages keep their chunks, so the pool empties in a
        // predictable way.
        ASSERT_EQ(0u, OsMsgRegTask("HOLD", 0, Dispatch));
        std::string chunk(1024, 'c');
        for (int i = 0; i < 10; ++i) {
            TagMsgBlock b = Block("sysctrl", "HOLD", i, chunk.data(), 1024);
            ASSERT_EQ(0u, OsMsgAsynSend(&b)) << i;
        }
        TagMsgBlock eleventh = Block("sysctrl", "HOLD", 10, chunk.data(), 16);
        // Sixteen bytes also take a whole chunk. With none left the send fails and does not fall
        // back to the heap.
        EXPECT_EQ(OS_MSG_ERR_NOMEM, OsMsgAsynSend(&eleventh));
        std::string larger(1025, 'd');
        TagMsgBlock heap = Block("sysctrl", "HOLD", 11, larger.data(), 1025);
        // One byte more than a chunk holds, so this payload does not come from the pool and goes
        // through although the pool is empty.
        EXPECT_EQ(0u, OsMsgAsynSend(&heap));
        // Chunks still queued go back to the heap once the pool is gone.
        EXPECT_EQ(0u, OsMsgMemPoolUnInit());
        // The block that was refused is accepted now, because without a pool its copy comes from
        // the heap.
        EXPECT_EQ(0u, OsMsgAsynSend(&eleventh));
        // Releases the queued messages of both origins, those from the pool and those from the
        // heap.
        EXPECT_EQ(0u, OsMsgUnregTask(nullptr, 0, "HOLD"));
    });
}

// ---- local service table ----

TEST_F(OsMsgTest, LocalServiceTableHolds128Names)
{
    InChild([&] {
        // The addresses are what counts; the table is given a pointer and the contents are not
        // read.
        static int values[129];
        for (int i = 0; i < 128; ++i) {
            std::string name = "svc" + std::to_string(i);
            ASSERT_EQ(0u, MsgAddLocalService(name.c_str(), &values[i])) << i;
        }
        // The table is full at this point, yet a known name is reported as existing: duplicates
        // are noticed before the lack of room.
        EXPECT_EQ(OS_MSG_ERR_EXIST, MsgAddLocalService("svc5", &values[128]));
        EXPECT_EQ(OS_MSG_ERR_FULL, MsgAddLocalService("svc128", &values[128]));
        EXPECT_EQ(&values[7], MsgGetLocalService("svc7"));
        EXPECT_EQ(nullptr, MsgGetLocalService("svc128"));
        // With a null name the entry is found by its value. That frees a place, which svc128 then
        // takes.
        MsgDelLocalService(nullptr, &values[7]);
        EXPECT_EQ(nullptr, MsgGetLocalService("svc7"));
        EXPECT_EQ(0u, MsgAddLocalService("svc128", &values[128]));
        std::string path = tmp.file("refs");
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(0u, MsgDumpLocalRefNames(fd));
        close(fd);
        std::string dump = ReadFile(path);
        // Found at position 0, so the heading opens the dump and the names follow in the order in
        // which they were added.
        EXPECT_EQ(0u, dump.find(" --------------   localRefBinder   ---------------- \nsvc0\nsvc1\n")) << dump;
        EXPECT_NE(std::string::npos, dump.find("svc128\n")) << dump;
    });
}

// ---- own output ----

std::mutex g_sinkMutex;
// Guarded by g_sinkMutex; holds level and text of each line the sink received.
std::vector<std::pair<u32, std::string>> g_sinkLines;

// Copies the text, so a kept line does not depend on the caller's buffer.
void Sink(u32 level, const char *text)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sinkLines.emplace_back(level, text);
}

TEST_F(OsMsgTest, OwnOutputGoesToTheSinkAboveTheMinimumLevel)
{
    InChild([&] {
        MsgOutput(3, "Fn", 1, "before sink");
        EXPECT_EQ(0u, OsMsgRegLogFunc(Sink));
        // Dropped, since the minimum is still above 2 at this point; lowering it to 1 is what lets
        // the next line through.
        MsgOutput(2, "Fn", 2, "below minimum");
        EXPECT_EQ(0u, OsMsgSetLogLevel(1));
        // Returns 0 but leaves the minimum at 1; the level 1 line that follows would otherwise be
        // lost.
        EXPECT_EQ(0u, OsMsgSetLogLevel(9)); // ignored
        MsgOutput(1, "Fn", 7, "x=%d", 5);
        MsgOutput(5, "Fn", 8, "too high");
        EXPECT_EQ(0u, OsMsgRegLogFunc(nullptr));
        MsgOutput(4, "Fn", 9, "switched off");
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        // Five of the six lines are held back: one came before the sink, one was below the
        // minimum, one too high and one after the sink was removed. That leaves the fourth call's
        // line.
        ASSERT_EQ(1u, g_sinkLines.size());
        EXPECT_EQ(1u, g_sinkLines[0].first);
        // "[YYYY-MM-DD hh:mm:ss.uuu+08:00][INFO ][P:pid/T:tid][Fn:7]x=5\r"
        const std::string &text = g_sinkLines[0].second;
        // Makes sure that the single characters looked at below exist before they are read.
        ASSERT_GT(text.size(), 26u) << text;
        EXPECT_EQ('[', text[0]);
        EXPECT_EQ('-', text[5]);
        EXPECT_EQ(' ', text[11]);
        // Process and thread id are equal here because the body runs on the child's first thread,
        // whose id is the process id on Linux.
        std::string middle = "+08:00][INFO ][P:" + std::to_string(getpid()) + "/T:" + std::to_string(getpid()) + "]";
        EXPECT_NE(std::string::npos, text.find(middle)) << text;
        const std::string tail = "][Fn:7]x=5\r";
        // The last match must start exactly the tail's length before the end, so nothing may
        // follow the carriage return.
        EXPECT_EQ(text.size() - tail.size(), text.rfind(tail)) << text;
    });
}

}  // namespace

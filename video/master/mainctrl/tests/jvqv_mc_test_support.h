// Main-control tests: the engine booted on a thread with VCTL from the
// staged video files, recording fakes behind the seams, test tasks that
// keep what VCTL sends them ("VAPI" as the client, "SWHV" and "VIMG"), and
// requests sent to VCTL as the video client sends them.
#ifndef JVQV_MC_TEST_SUPPORT_H
#define JVQV_MC_TEST_SUPPORT_H

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jvqv_mc_fakes.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"

namespace mctest {

// Inputs 10..15, 90, 91 and outputs 0, 1.
extern const char *const kChipCap;
extern const char *const kCodecCap;


// One message a test task received.
struct Got {
    u32 osMsgId = 0;
    JVQV_S_MESSAGE head{};
    Bytes data;  // after the head
    std::string sendProc, sendTask;
};

// A task of this process that keeps every message it receives.
class TestTask {
public:
    explicit TestTask(const char *name);
    ~TestTask();
    TestTask(const TestTask &) = delete;
    TestTask &operator=(const TestTask &) = delete;
    std::vector<Got> All();
    // Messages whose OS id or engine-head id is id; WaitCount waits (bounded) for n.
    bool WaitCount(u32 osMsgId, size_t n);
    size_t Count(u32 osMsgId);

private:
    static u32 Handler(TagMsgBlock *block);
    std::string name_;
    std::thread loop_;
    std::mutex mutex_;
    std::vector<Got> got_;  // guarded by mutex_
};

// What a test task kept whose OS id or engine-head id is id, in order.
std::vector<Got> Of(TestTask &task, u32 id);

// A synchronous answer: ok when one came, the result at byte 6, the rest.
struct Answer {
    bool ok = false;
    u32 osRet = 0;
    u16 result = 0;
    JVQV_S_MESSAGE head{};
    Bytes data;
};

// A synchronous request that nothing serves (no handler, a body its handler drops) is answered at once with
// result 1 and nothing behind the head.
::testing::AssertionResult AnsweredOne(const Answer &a);

// The engine with VCTL, started from files staged in its own roots.
class Engine {
public:
    // files: more {name, text} staged beside the engine's files before it starts.
    explicit Engine(const char *codecCap = kCodecCap, const std::vector<std::string> &tasks = { "VCTL" },
                    const char *chipCap = kChipCap,
                    const std::vector<std::pair<std::string, std::string>> &files = {});
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // A request as the video client sends it; timeoutMs bounds the wait.
    Answer Sync(u16 id, const Bytes &data = {}, u64 param1 = 0, u32 param2 = 0, u16 sub = 0, u32 timeoutMs = 5000);
    u32 Async(u16 id, u64 param1 = 0, u32 param2 = 0, u16 sub = 0, const Bytes &data = {});
    // A synchronous request whose data is exactly bytes (no head put in front).
    Answer SyncRaw(u32 osMsgId, const Bytes &bytes, u32 timeoutMs = 5000);
    // Init naming this process's task "VAPI" as the client; the answer.
    Answer Init();
    // An engine message to VCTL from another engine task.
    u32 Post(u16 id, u64 param1 = 0, u32 param2 = 0, u16 sub = 0);
    // Waits until VCTL took everything sent before (a request that answers).
    void Drain();
    void Stop();

    nuvi::testing::TempDir tmp;
    std::unique_ptr<TestTask> client;  // "VAPI"
    std::unique_ptr<TestTask> swhv;
    std::unique_ptr<TestTask> vimg;

private:
    std::thread thread_;
    bool stopped_ = false;
};

// Bytes of a record.
template <typename T>
Bytes BytesOf(const T &record)
{
    const u8 *p = reinterpret_cast<const u8 *>(&record);
    return Bytes(p, p + sizeof(T));
}

// The Init data: two 16-byte names.
Bytes InitNames(const char *proc, const char *task);

// A block as the message system hands it to VCTL, for direct calls.
struct DirectMsg {
    TagMsgBlock block{};
    Bytes payload;
};
DirectMsg MakeDirect(u32 kind, u16 id, const Bytes &data, const char *sendProc, u32 uid, u64 param1 = 0,
                     u32 param2 = 0, const char *sendTask = "TEST");

// An engine message to VCTL: its id, sub-message id and first parameter.
struct EngineMsg {
    u16 id;
    u16 sub;
    u64 param1;
};
// Each message handed to VCTL's handler as from another process, from a stranger uid of this one and from a task
// of this one that is no engine task is refused.
void ExpectRefusedFromOutside(const std::vector<EngineMsg> &msgs);

}  // namespace mctest

#endif  // JVQV_MC_TEST_SUPPORT_H

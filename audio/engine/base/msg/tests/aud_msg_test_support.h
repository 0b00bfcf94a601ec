// What the adapter's tests share: a recorder of the trace and log lines the
// adapter writes, engine tasks of "AUDIO_MAIN" that record what reaches
// them, and a cpu route the test sets.
#ifndef AUD_MSG_TEST_SUPPORT_H
#define AUD_MSG_TEST_SUPPORT_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg.h"
#include "aud_msg_trace.h"

namespace audmsgtest {

// One line the logger received.
struct Line {
    std::string kind;
    u32 level;
    std::string text;
};

// The registered logger from its creation to its end (one at a time):
// records every line.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    std::vector<Line> Lines() const;
    // Lines whose text holds fragment.
    std::vector<Line> Matching(const std::string &fragment) const;
    void Clear();
};

// What an engine task's handler saw of one message.
struct Got {
    u32 parseResult;
    AudioMsg msg;
    bool hasData;      // AudioMsgGetData gave the data at its length
    std::string data;  // its bytes
    std::string sendTask;
    std::string recvProc;
    std::string recvTask;
    u32 kind;
    u8 channelByte;
};

// An engine task of the running process: registered with a handler that
// parses every message with the sender check and records it, its loop on a
// thread of its own (started at once, or by Start). React, when given, runs
// on the task's thread after the record is taken.
class EngineTask {
public:
    using React = std::function<void(TagMsgBlock *block, const Got &got)>;
    explicit EngineTask(const char *name, u32 depth = 0, bool startLoop = true, React react = nullptr);
    ~EngineTask();
    EngineTask(const EngineTask &) = delete;
    EngineTask &operator=(const EngineTask &) = delete;

    void Start();
    // Waits (bounded) until count messages have arrived.
    bool WaitCount(size_t count);
    std::vector<Got> All() const;
    // Sends a plain sentinel message from AUDTIMER and waits for it: every
    // message sent before has arrived by then. The messages before it.
    std::vector<Got> Drain();

    void Take(TagMsgBlock *block);

private:
    std::string name_;
    React react_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Got> got_;
    std::thread thread_;
};

// Message id of EngineTask::Drain's sentinel.
constexpr u16 kSentinelId = 3700;

// The cpus the route hands out while set.
struct Cpus {
    u32 local = 0;
    u32 master = 0;
    u32 codec = 0;
    std::vector<u32> lists[AUD_CPU_LIST_BUTT];
};
// Sets the route to these cpus until ClearRoute.
void SetRoute(const Cpus &cpus);
void ClearRoute();

// Initialises the message system of "AUDIO_MAIN" in a forked child and
// runs fn there; the case passes when the child does.
void InEngineProcess(const std::function<void()> &fn);

// Runs the calling thread as the engine runs its real-time tasks (FIFO,
// priority 99), for a thread that stands in for one of them: it then keeps
// the task's pace on a loaded machine. False when the process may not.
bool AsRealTimeTask();

AudioMsg Plain(u16 msgId, u64 p1 = 0, u64 p2 = 0, u16 sub = 0);
AudioMsg WithData(u16 msgId, const std::string &data, u16 sub = 0);

}  // namespace audmsgtest

#endif  // AUD_MSG_TEST_SUPPORT_H

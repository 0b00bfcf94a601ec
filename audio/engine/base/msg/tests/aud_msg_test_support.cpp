// The adapter's test support (aud_msg_test_support.h).
#include "aud_msg_test_support.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>

#include "aud_log.h"
#include "nuvi_testing.h"

namespace audmsgtest {

namespace {

// Captures what the message library does during a test. Logger lines go into one shared list, and
// blocks the library dispatches are matched by receiver name to an EngineTask, which parses and
// stores them under its own lock. Cpu questions are answered from a record that SetRoute replaces.
// Each of these shared states has its own mutex, since library callbacks and the test body may run
// on different threads. A task's loop has to be running before WaitCount or Drain can see anything
// arrive.
std::mutex g_linesMutex;
std::vector<Line> g_lines;  // guarded by g_linesMutex

void RecordLine(const char *kind, i32 level, const char *text, void * /*context*/)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(Line{kind, static_cast<u32>(level), text});
}

std::mutex g_tasksMutex;
std::map<std::string, EngineTask *> g_tasks;  // guarded by g_tasksMutex

// Finds the task under the lock but calls Take after releasing it, because Take may run a React
// that creates or destroys another EngineTask, which locks g_tasksMutex too. A block for an
// unknown name is dropped and still answered with 0.
u32 Dispatch(TagMsgBlock *block)
{
    EngineTask *task = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_tasksMutex);
        // strnlen bounds the read, as a name that fills the whole field has no terminator.
        auto it = g_tasks.find(std::string(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN)));
        if (it != g_tasks.end()) {
            task = it->second;
        }
    }
    if (task != nullptr) {
        task->Take(block);
    }
    return 0;
}

std::string Field(const char *field)
{
    return std::string(field, strnlen(field, OS_MSG_NAME_LEN));
}

std::mutex g_routeMutex;
Cpus g_cpus;  // guarded by g_routeMutex

u32 LocalCpu()
{
    std::lock_guard<std::mutex> lock(g_routeMutex);
    return g_cpus.local;
}

u32 MasterCpu()
{
    std::lock_guard<std::mutex> lock(g_routeMutex);
    return g_cpus.master;
}

u32 CodecCpu()
{
    std::lock_guard<std::mutex> lock(g_routeMutex);
    return g_cpus.codec;
}

u32 CpuList(u32 list, u32 *ids, u32 capacity)
{
    std::lock_guard<std::mutex> lock(g_routeMutex);
    u32 n = 0;
    // The list number indexes the array directly, so it must be below AUD_CPU_LIST_BUTT. Three ids
    // with a capacity of 2 write two and return 2.
    for (u32 id : g_cpus.lists[list]) {
        if (n == capacity) {
            break;
        }
        ids[n++] = id;
    }
    return n;
}

// One constant table serves every SetRoute, since its functions read g_cpus afresh on each call.
const AudMsgCpuRoute kRoute = {LocalCpu, MasterCpu, CodecCpu, CpuList};

}  // namespace

// What waited for a logger before, and the registration's own line, are
// not the case's.
LogRecorder::LogRecorder()
{
    // The error and warning traces the cases read; the library loads them off.
    for (u32 level : {0u, 1u}) {
        AudmSetTraceOn(level, 1);
        AudsSetTraceOn(level, 1);
    }
    EXPECT_EQ(0, NAESetLogger(RecordLine, nullptr));
    Clear();
}

LogRecorder::~LogRecorder()
{
    (void)NAESetLogger(nullptr, nullptr);
}

std::vector<Line> LogRecorder::Lines() const
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return g_lines;
}

std::vector<Line> LogRecorder::Matching(const std::string &fragment) const
{
    std::vector<Line> found;
    for (const Line &line : Lines()) {
        if (line.text.find(fragment) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

void LogRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.clear();
}

EngineTask::EngineTask(const char *name, u32 depth, bool startLoop, React react) : name_(name), react_(std::move(react))
{
    {
        // Entered in the map before the registration, so that Dispatch finds the task from the
        // first block on.
        std::lock_guard<std::mutex> lock(g_tasksMutex);
        g_tasks[name_] = this;
    }
    EXPECT_EQ(0u, OsMsgRegTask(name, depth, Dispatch)) << name;
    if (startLoop) {
        Start();
    }
}

EngineTask::~EngineTask()
{
    (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    // The join relies on the unregistration to end the loop. The map entry goes last, so a block
    // still being dispatched finds its task. A task that was never started has no thread to join.
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(g_tasksMutex);
    g_tasks.erase(name_);
}

void EngineTask::Start()
{
    thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
}

void EngineTask::Take(TagMsgBlock *block)
{
    Got got{};
    got.parseResult = AudioParseOsMsgBlockSafely(block, &got.msg);
    // The second parameter is taken as a data length only from 1 to UINT32_MAX. A larger one would
    // be cut by the cast: 0x100000000 would become 0.
    if (got.parseResult == 0 && got.msg.sdwParam2 != 0 && got.msg.sdwParam2 <= UINT32_MAX) {
        const void *data = AudioMsgGetData(&got.msg, static_cast<u32>(got.msg.sdwParam2));
        if (data != nullptr) {
            got.hasData = true;
            got.data.assign(static_cast<const char *>(data), static_cast<size_t>(got.msg.sdwParam2));
        }
    }
    got.sendTask = Field(block->sendTaskName);
    got.recvProc = Field(block->recvProcName);
    got.recvTask = Field(block->recvTaskName);
    got.kind = block->kind;
    got.channelByte = reinterpret_cast<const u8 *>(block)[AUD_BLOCK_CHANNEL_BYTE];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        got_.push_back(got);
    }
    changed_.notify_all();
    // Runs with mutex_ released, so a React may call All on the same task. Drain's sentinel is
    // recorded but causes no reaction.
    if (react_ && got.msg.msgId != kSentinelId) {
        react_(block, got);
    }
}

bool EngineTask::WaitCount(size_t count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= count; });
}

std::vector<Got> EngineTask::All() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
}

std::vector<Got> EngineTask::Drain()
{
    // The wait below looks only at entries from this index on, so the sentinel of an earlier Drain
    // cannot end it.
    size_t before = All().size();
    AudioMsg sentinel = Plain(kSentinelId);
    u32 id = AudGetTaskIdByName(name_.c_str());
    EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, id, &sentinel, 0)) << name_;
    std::vector<Got> all;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (size_t i = before; i < got_.size(); ++i) {
                if (got_[i].msg.msgId == kSentinelId) {
                    return true;
                }
            }
            return false;
        })) << name_;
        all = got_;
    }
    std::vector<Got> before_sentinel;
    for (const Got &got : all) {
        if (got.msg.msgId == kSentinelId) {
            break;
        }
        before_sentinel.push_back(got);
    }
    return before_sentinel;
}

void SetRoute(const Cpus &cpus)
{
    {
        std::lock_guard<std::mutex> lock(g_routeMutex);
        g_cpus = cpus;
    }
    AudMsgSetCpuRoute(&kRoute);
}

void ClearRoute()
{
    AudMsgSetCpuRoute(nullptr);
}

bool AsRealTimeTask()
{
    sched_param param{};
    param.sched_priority = 99;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void InEngineProcess(const std::function<void()> &fn)
{
    nuvi::testing::ExpectChildPasses([&] {
        // A failed ASSERT leaves the lambda, so fn does not run without an initialised message
        // system.
        ASSERT_EQ(0u, OsMsgInit(AUD_MSG_PROC_NAME));
        fn();
        ClearRoute();
    });
}

AudioMsg Plain(u16 msgId, u64 p1, u64 p2, u16 sub)
{
    AudioMsg msg{};
    msg.msgId = msgId;
    msg.uwSubMsgID = sub;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    return msg;
}

AudioMsg WithData(u16 msgId, const std::string &data, u16 sub)
{
    // The message carries the address of the string's bytes, so the string must stay alive and
    // unchanged while that address is in use.
    return Plain(msgId, static_cast<u64>(reinterpret_cast<uintptr_t>(data.data())), data.size(), sub);
}

}  // namespace audmsgtest

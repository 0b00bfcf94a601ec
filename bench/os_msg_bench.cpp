// Message system throughput and latency, each beside a plain reference: a
// mutex-and-condition-variable queue between threads.
//  - asynchronous messages from 1 and 8 senders to one task, with a small
//    (16-byte) and a 64 KiB payload: plain threads, and sender tasks that
//    send from their own loops as services do;
//  - the synchronous round trip (request, answer, free) against a plain
//    ping-pong of one request and one answer between two threads,
//    interleaved repetition by repetition (bench_pair.h), every answer
//    checked: with the threads where the scheduler puts them, and with the
//    requester and the answering thread of each side pinned to one core,
//    where neither can run while the other holds the processor.
// Senders keep at most kWindow messages in flight, so the receiver's queue
// never fills and no send fails.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "os_log.h"
#include "os_msg.h"

namespace {

constexpr u32 kDepth = 16384;
constexpr u64 kWindow = 8192;
constexpr u32 kSmall = 16;
constexpr u32 kLarge = 64 * 1024;
const char kAnswer[kSmall] = "answer";  // the answering task's, checked by the round trips

std::atomic<u64> g_sent{0};
std::atomic<u64> g_received{0};

u32 CountHandler(TagMsgBlock *)
{
    g_received.fetch_add(1, std::memory_order_release);
    return 0;
}

u32 AnswerHandler(TagMsgBlock *block)
{
    return OsMsgSynSendResp(block, kAnswer, kSmall);
}

void FillName(char *field, const char *name)
{
    memset(field, 0, OS_MSG_NAME_LEN);
    strncpy(field, name, OS_MSG_NAME_LEN - 1);
}

constexpr int kSenderTasks = 8;
constexpr u32 kBurst = 10000;
constexpr u32 kGoId = 99;

// One send as a sender task makes it; false when the send failed.
bool SendOne(const char *payload, u32 len)
{
    while (g_sent.load(std::memory_order_relaxed) - g_received.load(std::memory_order_acquire) > kWindow) {
        sched_yield();
    }
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    FillName(block.recvProcName, "sysctrl");
    FillName(block.recvTaskName, "BENCH_RECV");
    block.msgId = 1;
    block.data = const_cast<char *>(payload);
    block.dataLen = len;
    if (OsMsgAsynSend(&block) != 0) {
        return false;
    }
    g_sent.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// A sender task: on "go" (payload: the length to send) it sends a burst
// from its own loop thread, then counts the burst as done.
// The benchmark thread sleeps on the condition variable while the burst
// runs, so its waiting takes no processor from the sender and the receiver.
std::atomic<u32> g_bursts[kSenderTasks];
std::atomic<u32> g_burstErrors{0};
std::mutex g_burstMutex;
std::condition_variable g_burstDone;

u32 SenderHandler(TagMsgBlock *block)
{
    if (block->msgId != kGoId || block->dataLen != sizeof(u32) || block->data == nullptr) {
        return 0;
    }
    u32 len = 0;
    memcpy(&len, block->data, sizeof(len));
    static thread_local std::vector<char> payload;
    payload.assign(len, 'p');
    int index = block->recvTaskName[3] - '0';
    for (u32 i = 0; i < kBurst; ++i) {
        if (!SendOne(payload.data(), len)) {
            g_burstErrors.fetch_add(1);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_burstMutex);
        g_bursts[index].fetch_add(1, std::memory_order_release);
    }
    g_burstDone.notify_all();
    return 0;
}

// The message system with a counting task, an answering task and eight
// sender tasks, set up once.
struct MsgWorld {
    std::string logDir;
    MsgWorld()
    {
        char tmpl[] = "/tmp/os_msg_bench.XXXXXX";
        const char *dir = mkdtemp(tmpl);
        logDir = dir != nullptr ? dir : "/tmp";
        OsSetLogPath(logDir.c_str(), static_cast<u32>(logDir.size()));
        if (OsMsgInit("sysctrl") != 0 || OsMsgRegTask("BENCH_RECV", kDepth, CountHandler) != 0 ||
            OsMsgRegTask("BENCH_SRV", kDepth, AnswerHandler) != 0) {
            std::fprintf(stderr, "message system set-up failed\n");
            std::abort();
        }
        std::thread([] { OsMsgTaskRoutineByName("BENCH_RECV"); }).detach();
        std::thread([] { OsMsgTaskRoutineByName("BENCH_SRV"); }).detach();
        for (int i = 0; i < kSenderTasks; ++i) {
            std::string name = "SND" + std::to_string(i);
            if (OsMsgRegTask(name.c_str(), 16, SenderHandler) != 0) {
                std::abort();
            }
            std::thread([name] { OsMsgTaskRoutineByName(name.c_str()); }).detach();
        }
    }
    ~MsgWorld()
    {
        std::error_code ec;
        std::filesystem::remove_all(logDir, ec);
    }
};

MsgWorld &World()
{
    static MsgWorld world;
    return world;
}

void WaitDrained(const std::atomic<u64> &sent, const std::atomic<u64> &received)
{
    while (received.load(std::memory_order_acquire) < sent.load(std::memory_order_acquire)) {
        sched_yield();
    }
}

void BM_MsgAsynSend(benchmark::State &state)
{
    World();
    const u32 len = static_cast<u32>(state.range(0));
    std::vector<char> payload(len, 'p');
    TagMsgBlock block;
    for (auto _ : state) {
        while (g_sent.load(std::memory_order_relaxed) - g_received.load(std::memory_order_acquire) > kWindow) {
            sched_yield();
        }
        memset(&block, 0, sizeof(block));
        FillName(block.recvProcName, "sysctrl");
        FillName(block.recvTaskName, "BENCH_RECV");
        block.msgId = 1;
        block.data = payload.data();
        block.dataLen = len;
        if (OsMsgAsynSend(&block) != 0) {
            state.SkipWithError("send failed");
            break;
        }
        g_sent.fetch_add(1, std::memory_order_relaxed);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(len));
    if (state.thread_index() == 0) {
        WaitDrained(g_sent, g_received);
    }
}
BENCHMARK(BM_MsgAsynSend)->Arg(kSmall)->Arg(kLarge)->Threads(1)->Threads(8)->UseRealTime();

// The same from sender tasks: each benchmark thread drives one sender task,
// whose loop thread sends bursts of kBurst messages.
void BM_MsgAsynSendFromTasks(benchmark::State &state)
{
    World();
    const u32 len = static_cast<u32>(state.range(0));
    const int index = state.thread_index();
    const std::string sender = "SND" + std::to_string(index);
    for (auto _ : state) {
        u32 before = g_bursts[index].load(std::memory_order_acquire);
        TagMsgBlock go;
        memset(&go, 0, sizeof(go));
        FillName(go.recvProcName, "sysctrl");
        FillName(go.recvTaskName, sender.c_str());
        go.msgId = kGoId;
        go.data = const_cast<u32 *>(&len);
        go.dataLen = sizeof(len);
        if (OsMsgAsynSend(&go) != 0) {
            state.SkipWithError("go failed");
            break;
        }
        std::unique_lock<std::mutex> lock(g_burstMutex);
        g_burstDone.wait(lock, [&] { return g_bursts[index].load(std::memory_order_acquire) != before; });
    }
    if (g_burstErrors.load() != 0) {
        state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBurst) * len);
    if (state.thread_index() == 0) {
        WaitDrained(g_sent, g_received);
    }
}
BENCHMARK(BM_MsgAsynSendFromTasks)->Arg(kSmall)->Arg(kLarge)->Threads(1)->Threads(8)->UseRealTime();

// The reference: one consumer thread behind a mutex, a condition variable
// and a queue of payload copies.
struct PlainQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<char>> items;
    std::atomic<u64> sent{0};
    std::atomic<u64> received{0};
    PlainQueue()
    {
        std::thread([this] {
            for (;;) {
                std::vector<char> item;
                {
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait(lock, [this] { return !items.empty(); });
                    item = std::move(items.front());
                    items.pop_front();
                }
                received.fetch_add(1, std::memory_order_release);
            }
        }).detach();
    }
};

PlainQueue &Plain()
{
    static PlainQueue *queue = new PlainQueue;
    return *queue;
}

void BM_PlainQueueSend(benchmark::State &state)
{
    PlainQueue &q = Plain();
    const u32 len = static_cast<u32>(state.range(0));
    std::vector<char> payload(len, 'p');
    for (auto _ : state) {
        while (q.sent.load(std::memory_order_relaxed) - q.received.load(std::memory_order_acquire) > kWindow) {
            sched_yield();
        }
        std::vector<char> copy(payload);
        {
            std::lock_guard<std::mutex> lock(q.m);
            q.items.push_back(std::move(copy));
        }
        q.cv.notify_one();
        q.sent.fetch_add(1, std::memory_order_relaxed);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(len));
    if (state.thread_index() == 0) {
        WaitDrained(q.sent, q.received);
    }
}
BENCHMARK(BM_PlainQueueSend)->Arg(kSmall)->Arg(kLarge)->Threads(1)->Threads(8)->UseRealTime();

constexpr int kRoundTripsPerRepetition = 20000;
// Round trips to the answering task server through the message system, each
// answer checked; round trips per second.
bool SynRepetition(const char *server, bench::Figures *figures, std::string *error)
{
    static const char request[kSmall] = "request";
    TagMsgBlock block;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTripsPerRepetition; ++i) {
        memset(&block, 0, sizeof(block));
        FillName(block.recvProcName, "sysctrl");
        FillName(block.recvTaskName, server);
        block.msgId = 2;
        block.data = const_cast<char *>(request);
        block.dataLen = kSmall;
        TagMsgBlock *response = nullptr;
        if (OsMsgSynSend(&block, &response, 5000) != 0) {
            *error = "round trip failed";
            return false;
        }
        const bool right = response->dataLen == kSmall && response->data != nullptr &&
                           memcmp(response->data, kAnswer, kSmall) == 0;
        if (OsMsgSynRespFree(response) != 0 || !right) {
            *error = right ? "answer not freed" : "the answer is not the server's";
            return false;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (*figures)["round_trips_per_s"] = kRoundTripsPerRepetition / seconds;
    return true;
}

// The reference: a request slot and an answer slot under one mutex, each
// with its condition variable, payloads copied both ways.
class PlainPingPong {
public:
    PlainPingPong()
    {
        server_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                requestCv_.wait(lock, [this] { return hasRequest_ || stop_; });
                if (stop_) {
                    return;
                }
                hasRequest_ = false;
                answerSlot_.assign(kAnswer, kAnswer + kSmall);
                hasAnswer_ = true;
                answerCv_.notify_one();
            }
        });
    }
    ~PlainPingPong()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        requestCv_.notify_one();
        server_.join();
    }

    bool Repetition(bench::Figures *figures, std::string *error)
    {
        static const char request[kSmall] = "request";
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRoundTripsPerRepetition; ++i) {
            std::unique_lock<std::mutex> lock(m_);
            requestSlot_.assign(request, request + kSmall);
            hasRequest_ = true;
            requestCv_.notify_one();
            answerCv_.wait(lock, [this] { return hasAnswer_; });
            hasAnswer_ = false;
            std::vector<char> answer(std::move(answerSlot_));
            if (answer.size() != kSmall || memcmp(answer.data(), kAnswer, kSmall) != 0) {
                *error = "the answer is not the server's";
                return false;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (*figures)["round_trips_per_s"] = kRoundTripsPerRepetition / seconds;
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable requestCv_;
    std::condition_variable answerCv_;
    std::vector<char> requestSlot_;
    std::vector<char> answerSlot_;
    bool hasRequest_ = false;
    bool hasAnswer_ = false;
    bool stop_ = false;
    std::thread server_;
};

// The answering task whose loop runs on the first processor the bench may
// use: its thread starts while the calling thread is pinned there, and keeps
// the pin.
const char *PinnedServer()
{
    static const bool started = [] {
        if (OsMsgRegTask("BENCH_SRV1", kDepth, AnswerHandler) != 0) {
            return false;
        }
        std::thread([] { OsMsgTaskRoutineByName("BENCH_SRV1"); }).detach();
        return true;
    }();
    return started ? "BENCH_SRV1" : nullptr;
}

// The synchronous round trip (request, answer, free) beside the plain
// ping-pong, interleaved. Argument 1: on one core; the requester (this
// thread) and the answering thread of each side are pinned to the first
// processor the bench may use, so every hand-over waits for the processor.
// Argument 0: unpinned.
void BM_SynVsPingPong(benchmark::State &state)
{
    World();
    const bool oneCore = state.range(0) == 1;
    const cpu_set_t cpus = oneCore ? bench::PinTo(0) : cpu_set_t{};
    const char *server = oneCore ? PinnedServer() : "BENCH_SRV";
    if (server == nullptr) {
        bench::RestoreCpus(cpus);
        state.SkipWithError("answering task");
        return;
    }
    {
        PlainPingPong plain;  // its thread shares this thread's pin
        bench::Pair pair;
        pair.nameA = "syn";
        pair.a = [server](bench::Figures *figures, std::string *error) {
            return SynRepetition(server, figures, error);
        };
        pair.nameB = "plain";
        pair.b = [&plain](bench::Figures *figures, std::string *error) { return plain.Repetition(figures, error); };
        for (auto _ : state) {
            (void)bench::RunPair(state, pair);
        }
    }
    if (oneCore) {
        bench::RestoreCpus(cpus);
    }
}
BENCHMARK(BM_SynVsPingPong)->ArgName("one_core")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

// The video engine base's hot paths, each beside its peer in one run,
// interleaved A B A B (bench_pair.h): a round trip between two engine
// tasks through JVQV_SendMsg beside an eventfd-plus-mutex queue; the
// memory pool from 8 threads beside glibc malloc; typed buffer get and
// return from 8 threads beside a mutex-guarded free list. Every side checks
// what it got back.
#include <benchmark/benchmark.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "bench_pair.h"
#include "jvqv_base.h"
#include "os_msg.h"
#include "os_timer.h"

namespace {

// Both sides take this many samples per repetition, so their p50 and p99 come from equally large
// sets.
constexpr int kRoundTripsPerRepetition = 10000;  // 9 measured pairs: 90 000 round trips a side

/* ---- round trip between two engine tasks ---- */

std::mutex g_echoLock;
std::condition_variable g_echoCond;
u64 g_echoes = 0;      /* guarded by g_echoLock */
u64 g_echoParam = 0;   /* guarded by g_echoLock: the last echo's parameter */

// Runs on the VIO task's thread and answers with the source and destination swapped, copying the
// id and first parameter so that the sender can match the reply. If the send back fails,
// EngineRoundTrips sees it only as a missing echo.
u32 VioEcho(TagMsgBlock *block)
{
    JVQV_S_MESSAGE msg{};
    (void)ParseSimpleMsg(block, &msg);
    TagJvqvSmsg back{};
    back.routeWord = JVQV_ROUTE_PLAIN;
    back.usMsgID = msg.usMsgID;
    back.ulParam1 = msg.ulParam1;
    return JVQV_SendMsg(1, TASKIDX_VIO, 1, TASKIDX_VCTL, &back);
}

// Runs on the VCTL task's thread. The count and the parameter change under one lock, so the waiter
// cannot see a new count beside an old parameter. One notify is enough, as only the benchmark
// thread waits.
u32 VctlGot(TagMsgBlock *block)
{
    JVQV_S_MESSAGE msg{};
    (void)ParseSimpleMsg(block, &msg);
    std::lock_guard<std::mutex> lock(g_echoLock);
    g_echoes++;
    g_echoParam = msg.ulParam1;
    g_echoCond.notify_one();
    return 0;
}

bool StartEngineTasks()
{
    // The task threads are detached and outlive a benchmark run, so registration and thread start
    // must happen only once per process. The flag is set only after everything succeeded.
    static bool started = false;
    if (started) {
        return true;
    }
    // Both tasks are registered before either thread starts, since each thread finds its task by
    // name.
    if (OsMsgInit(JVQV_PROC_NAME) != 0 || OsMsgRegTask("VIO", 0, VioEcho) != 0 ||
        OsMsgRegTask("VCTL", 0, VctlGot) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("VIO"); }).detach();
    std::thread([] { (void)OsMsgTaskRoutineByName("VCTL"); }).detach();
    started = true;
    return true;
}

void Percentiles(const std::vector<double> &us, bench::Figures *figures)
{
    (*figures)["p50_us"] = bench::Quantile(us, 0.50);
    (*figures)["p99_us"] = bench::Quantile(us, 0.99);
}

// Times one message at a time: VCTL to VIO, VioEcho back to VCTL, then VctlGot wakes this thread.
// A sample therefore covers two engine sends and the final condition variable wake-up, not just
// the queues. Any failure ends the repetition with a text in error and no figures.
bool EngineRoundTrips(bench::Figures *figures, std::string *error)
{
    std::vector<double> us;
    us.reserve(kRoundTripsPerRepetition);
    for (int i = 0; i < kRoundTripsPerRepetition; i++) {
        const auto start = std::chrono::steady_clock::now();
        u64 before = 0;
        {
            std::lock_guard<std::mutex> lock(g_echoLock);
            // The count has to be read before the send. Read afterwards, it could already include
            // this message's echo, and the wait below would then run into its timeout.
            before = g_echoes;
        }
        TagJvqvSmsg msg{};
        msg.routeWord = JVQV_ROUTE_PLAIN;
        msg.usMsgID = 0x4005;
        // Parameters run from 1 to 10000, so none equals the initial 0 of g_echoParam.
        msg.ulParam1 = static_cast<u64>(i) + 1;
        if (JVQV_SendMsg(1, TASKIDX_VCTL, 1, TASKIDX_VIO, &msg) != 0) {
            *error = "send failed";
            return false;
        }
        std::unique_lock<std::mutex> lock(g_echoLock);
        // The predicate also covers an echo that arrived before the wait began, and it ignores
        // spurious wake-ups. The limit of three seconds turns a lost message into an error instead
        // of a hang.
        if (!g_echoCond.wait_for(lock, std::chrono::seconds(3), [&] { return g_echoes > before; })) {
            *error = "no echo";
            return false;
        }
        // Exactly one more echo is allowed: with before at 41 the count must now be 42. A count of
        // 43 means an extra echo, and a different parameter means a reply to some other message.
        if (g_echoes != before + 1 || g_echoParam != msg.ulParam1) {
            *error = "the echo is not the message sent";
            return false;
        }
        lock.unlock();
        us.push_back(bench::MicrosSince(start));
    }
    Percentiles(us, figures);
    return true;
}

// The peer: two threads ping-pong 24-byte records through mutex-guarded
// queues, each woken by an eventfd.
struct EventQueue {
    // A plain eventfd counter that starts at 0: a write adds to it, and a read returns the sum and
    // resets it, blocking while it is 0. Several pushes can thus merge into one wake-up, so the
    // deque, not the counter, says whether there is work.
    int fd = eventfd(0, 0);
    std::mutex lock;
    std::deque<JVQV_S_MESSAGE> items;
    void Push(const JVQV_S_MESSAGE &m)
    {
        {
            // The item goes in before the eventfd is written, so a reader woken by the write finds
            // it. The write comes after the unlock, so the woken reader does not run into a mutex
            // still held here.
            std::lock_guard<std::mutex> g(lock);
            items.push_back(m);
        }
        const u64 one = 1;
        (void)!write(fd, &one, sizeof(one));
    }
    JVQV_S_MESSAGE Pop()
    {
        // The deque is checked before each read, because an earlier read may have used up the
        // wake-up for an item still queued. The reverse also happens: taking an item without
        // reading leaves the counter at 1, so the next Pop on an empty deque reads once, finds
        // nothing, loops and then blocks.
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock);
                if (!items.empty()) {
                    JVQV_S_MESSAGE m = items.front();
                    items.pop_front();
                    return m;
                }
            }
            u64 n = 0;
            (void)!read(fd, &n, sizeof(n));
        }
    }
};

class EventfdPingPong {
public:
    EventfdPingPong()
        : peer_([this] {
              for (;;) {
                  JVQV_S_MESSAGE m = toPeer_.Pop();
                  // 0xFFFF is the stop mark sent by the destructor. Repetition sends only 0x4005,
                  // so the two cannot be confused.
                  if (m.usMsgID == 0xFFFF) {
                      return;
                  }
                  back_.Push(m);
              }
          })
    {
    }
    ~EventfdPingPong()
    {
        JVQV_S_MESSAGE stop{};
        stop.usMsgID = 0xFFFF;
        toPeer_.Push(stop);
        // The join must come before the closes, because the peer may still be blocked reading
        // toPeer_.fd until the stop record reaches it.
        peer_.join();
        close(toPeer_.fd);
        close(back_.fd);
    }
    bool Repetition(bench::Figures *figures, std::string *error)
    {
        std::vector<double> us;
        us.reserve(kRoundTripsPerRepetition);
        for (int i = 0; i < kRoundTripsPerRepetition; i++) {
            const auto start = std::chrono::steady_clock::now();
            JVQV_S_MESSAGE m{};
            m.usMsgID = 0x4005;
            m.ulParam1 = static_cast<u64>(i) + 1;
            toPeer_.Push(m);
            // Only one record is in flight at a time, so the front of back_ must be the answer to
            // the one just pushed.
            if (back_.Pop().ulParam1 != m.ulParam1) {
                *error = "the echo is not the message sent";
                return false;
            }
            us.push_back(bench::MicrosSince(start));
        }
        Percentiles(us, figures);
        return true;
    }

private:
    EventQueue toPeer_;
    EventQueue back_;
    // Declared last on purpose: members are constructed in declaration order, and the thread uses
    // both queues as soon as it starts.
    std::thread peer_;
};

// Ratio p50_us_ratio: the engine round trip over the eventfd one (target 1.5 at most).
void BM_EngineTaskRoundTripVsEventfd(benchmark::State &state)
{
    if (!StartEngineTasks()) {
        state.SkipWithError("message system");
        return;
    }
    EventfdPingPong plain;
    bench::Pair pair;
    pair.nameA = "engine";
    pair.a = EngineRoundTrips;
    pair.nameB = "eventfd";
    pair.b = [&plain](bench::Figures *figures, std::string *error) { return plain.Repetition(figures, error); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
// Real time is used because much of the work happens on threads other than the benchmark's own,
// which its CPU time would miss.
BENCHMARK(BM_EngineTaskRoundTripVsEventfd)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- memory pool from 8 threads ---- */

constexpr int kThreads = 8;
constexpr int kHeld = 16;
constexpr int kRoundsPerThread = 4000;  // kHeld allocations and frees a round

// kThreads threads each allocate kHeld blocks of 1..64 KiB, write and check
// their first and last byte, and free them, kRoundsPerThread times.
template <typename Alloc, typename Free>
bool AllocRepetition(Alloc alloc, Free release, bench::Figures *figures, std::string *error)
{
    std::atomic<int> failures{0};
    const double wall = bench::RunThreads(kThreads, [&](int t) {
        // The seed depends only on the thread number, so both allocators, in every repetition, are
        // asked for the same sequence of sizes.
        u32 seed = static_cast<u32>(t + 1) * 2654435761u;
        void *held[kHeld] = {};
        u32 lens[kHeld] = {};
        for (int r = 0; r < kRoundsPerThread; r++) {
            for (int i = 0; i < kHeld; i++) {
                seed = seed * 1664525u + 1013904223u;
                // The remainder is 0 to 64511, which gives lengths of 1024 to 65535. The shift
                // drops the low bits, which repeat after short periods in a generator of this
                // kind.
                lens[i] = 1024 + (seed >> 8) % (63 * 1024);  // 1..64 KiB
                held[i] = alloc(lens[i]);
                if (held[i] == nullptr) {
                    failures++;
                    return;
                }
                // The first byte names the slot and the last byte the thread. All kHeld blocks are
                // marked before the first is checked, so later allocations have had the chance to
                // overwrite an earlier block's marks.
                static_cast<u8 *>(held[i])[0] = static_cast<u8>(i);
                static_cast<u8 *>(held[i])[lens[i] - 1] = static_cast<u8>(t);
            }
            for (int i = 0; i < kHeld; i++) {
                const u8 *b = static_cast<const u8 *>(held[i]);
                // The release is part of the condition, so a block is handed back only when both
                // marks are intact, and a refused free counts as a failure too.
                if (b[0] != static_cast<u8>(i) || b[lens[i] - 1] != static_cast<u8>(t) || !release(held[i])) {
                    failures++;
                    return;
                }
            }
        }
    });
    // One operation is an allocation together with its free: 8 threads x 4000 rounds x 16 blocks
    // make 512000 a repetition, so a wall time of 0.5 s gives 1024000 per second.
    if (failures.load() != 0) {
        *error = "an allocation failed, was overwritten or its free was refused";
        return false;
    }
    (*figures)["ops_per_s"] = wall > 0 ? static_cast<double>(kThreads) * kRoundsPerThread * kHeld / wall : 0;
    return true;
}

// Ratio ops_per_s_ratio: AllocMem/FreeMem over malloc/free (target 0.8 at least).
void BM_PoolVsMalloc(benchmark::State &state)
{
    bench::Pair pair;
    pair.nameA = "pool";
    pair.a = [](bench::Figures *figures, std::string *error) {
        // FreeMem reports success as 1, while free returns nothing, so each side wraps its release
        // into the bool that AllocRepetition expects.
        return AllocRepetition([](u32 len) { return AllocMem(len); }, [](void *p) { return FreeMem(p) == 1; },
                               figures, error);
    };
    pair.nameB = "malloc";
    pair.b = [](bench::Figures *figures, std::string *error) {
        return AllocRepetition([](u32 len) { return std::malloc(len); },
                               [](void *p) {
                                   std::free(p);
                                   return true;
                               },
                               figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_PoolVsMalloc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- typed buffers from 8 threads ---- */

constexpr u32 kTypedType = 5;
// Each thread holds one buffer at a time, so at most 8 of the 256 are out at once, and a null from
// a get cannot be explained by ordinary exhaustion.
constexpr u32 kTypedCount = 256;
constexpr u32 kTypedSize = 4096;
constexpr int kGetsPerThread = 20000;

bool SetUpTypedQueue()
{
    // A writable array rather than a string literal, because mkdtemp replaces the X characters in
    // place.
    char dir[] = "/tmp/video_engine_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    const std::string base(dir);
    auto write = [](const std::string &path, const std::string &text) {
        FILE *f = std::fopen(path.c_str(), "w");
        if (f == nullptr) {
            return false;
        }
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return true;
    };
    const std::string mq = base + "/nuvi_video_memory_queue.xml";
    // The chain stops at the first step that fails. Both files are written before the calls that
    // load the configuration, and the queue is created last. The length passed with the queue
    // file's path counts its terminating zero.
    const bool ok =
        write(base + "/nuvi_video_terminal_info.xml", "<t terminal=\"10\"><c isMaster=\"true\">1</c></t>") &&
        write(mq, "<video_memmory_queue terminal=\"10\"><platform chip=\"1\"><item name=\"QIDE\"><a>1</a><b>5</b><c>" +
                      std::to_string(kTypedCount) + "</c><d>" + std::to_string(kTypedSize) +
                      "</d><e>0</e></item></platform></video_memmory_queue>") &&
        InitVideoConfigPath(base.c_str()) == 0 && NuviVideoInitTerminalInfo() == 0 &&
        NuviVideoInitMemQueue(mq.c_str(), static_cast<u32>(mq.size() + 1)) == 0 && JVQV_CreateQueue() == 0;
    // The clean-up runs after success and failure alike. The files go first, since rmdir removes
    // only an empty directory.
    std::remove((base + "/nuvi_video_terminal_info.xml").c_str());
    std::remove(mq.c_str());
    rmdir(dir);
    return ok;
}

// kThreads threads each get a buffer, mark it, check the mark and return it,
// kGetsPerThread times; the queue holds all its buffers again at the end.
template <typename Get, typename Put>
bool BufferRepetition(Get get, Put put, bench::Figures *figures, std::string *error)
{
    // Shared by all the threads, hence atomic. A thread stops at its first failure, and any
    // failure voids the repetition's figure.
    std::atomic<int> failures{0};
    const double wall = bench::RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < kGetsPerThread; i++) {
            u8 *b = static_cast<u8 *>(get());
            if (b == nullptr) {
                failures++;
                return;
            }
            b[0] = static_cast<u8>(t);
            b[kTypedSize - 1] = static_cast<u8>(i);
            if (b[0] != static_cast<u8>(t) || b[kTypedSize - 1] != static_cast<u8>(i) || !put(b)) {
                failures++;
                return;
            }
        }
    });
    if (failures.load() != 0) {
        *error = "a get failed, a buffer was shared or a return was refused";
        return false;
    }
    (*figures)["gets_per_s"] = wall > 0 ? static_cast<double>(kThreads) * kGetsPerThread / wall : 0;
    return true;
}

// Owns its buffers: a buffer that is out belongs to the borrower until Put, and the destructor
// frees only what is in the list. The list never grows past its initial 256 entries, so a Put does
// not make the vector reallocate.
struct FreeList {
    std::mutex lock;
    std::vector<void *> items;  /* guarded by lock */
    FreeList()
    {
        for (u32 i = 0; i < kTypedCount; i++) {
            items.push_back(std::malloc(kTypedSize));
        }
    }
    ~FreeList()
    {
        for (void *p : items) {
            std::free(p);
        }
    }
    void *Get()
    {
        std::lock_guard<std::mutex> g(lock);
        if (items.empty()) {
            return nullptr;
        }
        // The buffer returned last is handed out first, so it is the one most likely still in the
        // cache.
        void *b = items.back();
        items.pop_back();
        return b;
    }
    bool Put(void *b)
    {
        std::lock_guard<std::mutex> g(lock);
        items.push_back(b);
        return true;
    }
};

// Ratio gets_per_s_ratio: typed buffers over the free list (target 0.8 at least).
void BM_TypedBufferVsFreeList(benchmark::State &state)
{
    if (!SetUpTypedQueue()) {
        state.SkipWithError("queue set-up");
        return;
    }
    FreeList list;
    bench::Pair pair;
    pair.nameA = "typed";
    pair.a = [](bench::Figures *figures, std::string *error) {
        if (!BufferRepetition([] { return JVQV_GetBuffer(kTypedType, kTypedSize); },
                              [](void *b) { return JVQV_ReturnBuffer(b, kTypedSize, kTypedType) == 1; }, figures,
                              error)) {
            return false;
        }
        // After 160000 gets and returns the queue must again hold 256 buffers. This catches a
        // return that reported success but did not put the buffer back.
        if (JVQV_GetQueueTblPtr()[kTypedType].curCount != kTypedCount) {
            *error = "the queue lost buffers";
            return false;
        }
        return true;
    };
    pair.nameB = "freelist";
    pair.b = [&list](bench::Figures *figures, std::string *error) {
        if (!BufferRepetition([&list] { return list.Get(); }, [&list](void *b) { return list.Put(b); }, figures,
                              error)) {
            return false;
        }
        // Read without the lock, which relies on the worker threads having finished by the time
        // BufferRepetition returns.
        if (list.items.size() != kTypedCount) {
            *error = "the free list lost buffers";
            return false;
        }
        return true;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    // The typed queue serves every repetition and is released only once the whole comparison is
    // over.
    JVQV_FreeAllBuffer();
}
BENCHMARK(BM_TypedBufferVsFreeList)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

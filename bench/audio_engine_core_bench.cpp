// The audio engine core's hot paths, each beside its peer in one run,
// interleaved A B A B (bench_pair.h): the node hand-over between two tasks
// through the engine's queues (get from a pool, post, get, return) beside
// the same hand-over through two std::mutex + std::deque queues. Every side
// checks that each node arrived once and in order, and that the pool holds
// all its nodes again afterwards.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "auds_queue.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

constexpr u32 kCyclesPerRepetition = 500000;  // 9 measured pairs: 4.5 million hand-overs a side
constexpr u32 kPool = Q_DATA_1K_E;            // 50 nodes of 1024 bytes
constexpr u32 kRoute = Q_NAE_RAW_0;           // a routing queue of 20
constexpr u32 kPoolNodes = 50;
constexpr u32 kRouteNodes = 20;
constexpr u32 kNodeBytes = 1024;

const char kFile[] = "audio_engine_core_bench.cpp";

/* ---- node get/post/get/return across two threads ---- */

// One repetition of a hand-over: thread 0 takes a buffer, writes its
// number and hands it on; thread 1 takes it, checks the number and gives
// the buffer back. Get and post simply try again until they succeed, on
// both sides alike. The two threads run on the first two processors.
template <typename Produce, typename Consume>
bool HandOver(Produce produce, Consume consume, bench::Figures *figures, std::string *error)
{
    std::atomic<bool> torn{false};
    const double wall = bench::RunThreads(2, [&](int t) {
        (void)bench::PinTo(t);  // the same two processors for both sides
        for (u32 i = 1; i <= kCyclesPerRepetition; i++) {
            if (t == 0) {
                produce(i);
            } else if (consume() != i) {
                torn.store(true);
            }
        }
    });
    if (torn.load()) {
        *error = "a buffer arrived out of order or with another number";
        return false;
    }
    (*figures)["cycles_per_s"] = wall > 0 ? kCyclesPerRepetition / wall : 0;
    return true;
}

bool EngineQueueRepetition(bench::Figures *figures, std::string *error)
{
    AcmQueHander *handle = AudsQueHandlePtr();
    auto produce = [handle](u32 i) {
        u32 err = 0;
        AcmStQueHeader *node;
        while ((node = AcmQueGetEx(handle, kPool, &err, kFile, __LINE__)) == nullptr) {
            NUVI_CPU_RELAX();
        }
        std::memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, &i, sizeof(i));
        node->samplesPerChannel = i;
        while (AcmQuePostEx(handle, node, kRoute) != ACM_QUE_OK) {
            NUVI_CPU_RELAX();
        }
    };
    auto consume = [handle]() {
        u32 err = 0;
        AcmStQueHeader *node;
        while ((node = AcmQueGetEx(handle, kRoute, &err, kFile, __LINE__)) == nullptr) {
            NUVI_CPU_RELAX();
        }
        u32 i = 0;
        std::memcpy(&i, reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, sizeof(i));
        if (node->samplesPerChannel != i || AcmQueReturnEx(handle, node, kFile, __LINE__) != ACM_QUE_OK) {
            return 0u;
        }
        return i;
    };
    if (!HandOver(produce, consume, figures, error)) {
        return false;
    }
    u32 err = 0;
    if (AcmQueGetQNodeNum(handle, kPool, &err) != kPoolNodes || AcmQueGetQNodeNum(handle, kRoute, &err) != 0) {
        *error = "the pool lost nodes or the routing queue kept some";
        return false;
    }
    return true;
}

// The peer: a free list and a bounded data queue, each a std::deque under
// its std::mutex, with the same buffers and sizes.
struct Frame {
    u32 samplesPerChannel;
    u8 data[kNodeBytes];
};

class DequeQueue {
public:
    explicit DequeQueue(size_t capacity) : capacity_(capacity) {}
    Frame *TryGet()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) {
            return nullptr;
        }
        Frame *frame = items_.front();
        items_.pop_front();
        return frame;
    }
    bool TryPut(Frame *frame)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.size() >= capacity_) {
            return false;
        }
        items_.push_back(frame);
        return true;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::deque<Frame *> items_; /* guarded by mutex_ */
};

class DequeHandOver {
public:
    DequeHandOver() : frames_(kPoolNodes), free_(kPoolNodes), route_(kRouteNodes)
    {
        for (Frame &frame : frames_) {
            (void)free_.TryPut(&frame);
        }
    }
    bool Repetition(bench::Figures *figures, std::string *error)
    {
        auto produce = [this](u32 i) {
            Frame *frame;
            while ((frame = free_.TryGet()) == nullptr) {
                NUVI_CPU_RELAX();
            }
            std::memcpy(frame->data, &i, sizeof(i));
            frame->samplesPerChannel = i;
            while (!route_.TryPut(frame)) {
                NUVI_CPU_RELAX();
            }
        };
        auto consume = [this]() {
            Frame *frame;
            while ((frame = route_.TryGet()) == nullptr) {
                NUVI_CPU_RELAX();
            }
            u32 i = 0;
            std::memcpy(&i, frame->data, sizeof(i));
            if (frame->samplesPerChannel != i || !free_.TryPut(frame)) {
                return 0u;
            }
            return i;
        };
        if (!HandOver(produce, consume, figures, error)) {
            return false;
        }
        if (free_.Size() != kPoolNodes || route_.Size() != 0) {
            *error = "the free list lost buffers or the data queue kept some";
            return false;
        }
        return true;
    }

private:
    std::vector<Frame> frames_;
    DequeQueue free_;
    DequeQueue route_;
};

// Ratio cycles_per_s_ratio: the engine's node queues over the deque queues (target 0.8 at least).
void BM_NodeHandOverVsMutexDeque(benchmark::State &state)
{
    if (AudsInitSysQue() != ACM_QUE_OK || AudsQueHandlePtr() == nullptr) {
        state.SkipWithError("the engine's queues could not be made");
        return;
    }
    DequeHandOver plain;
    bench::Pair pair;
    pair.nameA = "queue";
    pair.a = EngineQueueRepetition;
    pair.nameB = "deque";
    pair.b = [&plain](bench::Figures *figures, std::string *error) { return plain.Repetition(figures, error); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    (void)AudsUnInitSysQue();
}
BENCHMARK(BM_NodeHandOverVsMutexDeque)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- AudsTransferMsg round trip between two engine tasks ----
 * p50 and p99 over 1e5 round trips beside an eventfd-plus-mutex queue
 * (target 1.5 at most), as video_engine_bench.cpp measures the video
 * engine's: it comes here with the engine's message adapter. */

}  // namespace

NUVI_BENCH_MAIN();

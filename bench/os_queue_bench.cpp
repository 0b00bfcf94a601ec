// Buffers per second through one shared-memory queue, producer and consumer
// in two processes on one core pair (or, in the one-core cases, both on one
// core, where neither runs while the other holds it), in bulks of 1 and 32,
// beside the same
// hand-off of 32-bit ids through a pipe and through a lock-free ring in
// shared memory. A pipe is the plain IPC anyone would use between two
// processes, and a lock-free ring in shared memory the fast design one
// would write by hand; the queue is measured between the two, interleaved
// with each repetition by repetition (bench_pair.h). Every item carries its
// sequence number and the consumer checks each one in order; a repetition
// whose consumer saw a wrong or missing item fails the case.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "bench_main.h"
#include "bench_pair.h"
#include "os_log.h"
#include "os_queue.h"

namespace {

constexpr u32 kPoolBuffers = 4096;
constexpr u32 kMaxBulk = 64;
// Items per repetition: the ring moves them some ten times faster, and gets
// ten times more, so that each side runs long enough to measure.
constexpr u64 kItemsPerRepetition = 200000;
constexpr u64 kRingItemsPerRepetition = 10 * kItemsPerRepetition;

// What the consumer process tells the producer, in shared memory.
struct Shared {
    std::atomic<u64> consumed;
    std::atomic<u64> wrong;  // items out of sequence
    std::atomic<int> ready;
    std::atomic<int> stop;
};

void *MapShared(size_t size)
{
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// The consumer's check of one item: the sequence goes on from the last one.
void Check(Shared *shared, u64 *expected, u32 value)
{
    if (value != static_cast<u32>(*expected)) {
        shared->wrong.fetch_add(1, std::memory_order_relaxed);
    }
    ++*expected;
}

// The CPU (0-based among those the bench may use) of the consumer in the
// running case: 1 across two cores, 0 on the producer's core.
int g_consumerCpu = 1;

// One repetition of items: consume runs in a child process pinned to g_consumerCpu
// (it sets ready, then consumes until stop), produce(first, n) hands items
// first .. first+n-1 over from the first CPU, in bulks; wake, when set,
// wakes a consumer blocked in its read after stop. Items per second from the
// first item to the last one consumed; fails when a call failed, the child
// did not end cleanly or saw a wrong item.
bool TwoProcessRepetition(Shared *shared, u64 items, u32 bulk, const std::function<void()> &consume,
                          const std::function<bool(u64, u32)> &produce, bench::Figures *figures, std::string *error,
                          const std::function<void()> &wake = nullptr)
{
    shared->consumed = 0;
    shared->wrong = 0;
    shared->ready = 0;
    shared->stop = 0;
    const pid_t child = fork();
    if (child < 0) {
        *error = "fork";
        return false;
    }
    if (child == 0) {
        bench::PinTo(g_consumerCpu);
        shared->ready.store(1, std::memory_order_release);
        consume();
        _exit(0);
    }
    const cpu_set_t old = bench::PinTo(0);
    while (shared->ready.load(std::memory_order_acquire) == 0) {
        std::this_thread::yield();
    }
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (u64 first = 0; first < items; first += bulk) {
        if (!produce(first, bulk)) {
            *error = "a hand-off failed";
            ok = false;
            break;
        }
    }
    if (ok) {
        while (shared->consumed.load(std::memory_order_acquire) < items) {
            std::this_thread::yield();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shared->stop.store(1, std::memory_order_release);
    if (wake) {
        wake();
    }
    int status = 0;
    const bool ended = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    bench::RestoreCpus(old);
    if (!ok) {
        return false;
    }
    if (!ended) {
        *error = "the consumer did not end cleanly";
        return false;
    }
    if (shared->wrong != 0 || shared->consumed != items) {
        *error = std::to_string(shared->wrong.load()) + " wrong items, " + std::to_string(shared->consumed.load()) +
                 " consumed of " + std::to_string(items);
        return false;
    }
    (*figures)["items_per_s"] = seconds > 0 ? static_cast<double>(items) / seconds : 0;
    return true;
}

// The shared-memory queue, set up once per case.
class QueueSide {
public:
    bool open(std::string *error)
    {
        const std::string base = "qbench" + std::to_string(getpid());
        if (OsShmAdvancedQueueServerInit(base.c_str()) == nullptr) {
            *error = "queue map";
            return false;
        }
        mapped_ = true;
        OsShmQueAttr attr{};
        attr.sizeType = 0;
        attr.buffNum = kPoolBuffers;
        shared_ = static_cast<Shared *>(MapShared(sizeof(Shared)));
        if (shared_ == nullptr || OsShmAdvancedBuffCreateQueue(&attr, &id_) != 0 ||
            OsShmAdvancedInitQueue(id_, "bench") != 0) {
            *error = "queue";
            return false;
        }
        return true;
    }
    ~QueueSide()
    {
        if (mapped_) {
            OsShmAdvancedActivateQueue(id_, 0);
            OsShmAdvancedQueueDeinit(nullptr);
        }
        if (shared_ != nullptr) {
            munmap(shared_, sizeof(Shared));
        }
    }

    bool run(u32 bulk, bench::Figures *figures, std::string *error)
    {
        Shared *shared = shared_;
        const u32 id = id_;
        const auto consume = [shared, id, bulk] {
            OsShmBuffer *got[kMaxBulk];
            u64 expected = 0;
            for (;;) {
                const u32 n = OsShmAdvancedReadBulkQueue(id, 1, got, bulk);
                for (u32 i = 0; i < n; i++) {
                    u32 value = 0;
                    if (got[i]->dataLen == sizeof value) {
                        memcpy(&value, got[i]->pData, sizeof value);
                    } else {
                        value = ~static_cast<u32>(expected);
                    }
                    Check(shared, &expected, value);
                    OsShmAdvancedMemFreeBuffer(got[i]);
                }
                shared->consumed.fetch_add(n, std::memory_order_release);
                if (n == 0 && shared->stop.load(std::memory_order_acquire)) {
                    return;
                }
            }
        };
        const auto produce = [id](u64 first, u32 n) {
            OsShmBuffer *list[kMaxBulk];
            for (u32 i = 0; i < n; i++) {
                while ((list[i] = OsShmAdvancedMemAllocBuffer(id, 1)) == nullptr) {
                }
                const u32 value = static_cast<u32>(first + i);
                memcpy(list[i]->pData, &value, sizeof value);
                list[i]->dataLen = sizeof value;
            }
            return OsShmAdvancedWriteBulkQueue(id, list, n) == 0;
        };
        // The reader blocks until a buffer comes or the queue is switched
        // off: off after the repetition, on again before the next.
        if (OsShmAdvancedActivateQueue(id, 1) != 0) {
            *error = "queue on";
            return false;
        }
        return TwoProcessRepetition(shared, kItemsPerRepetition, bulk, consume, produce, figures, error,
                                    [id] { (void)OsShmAdvancedActivateQueue(id, 0); });
    }

private:
    bool mapped_ = false;
    Shared *shared_ = nullptr;
    u32 id_ = 0;
};

// Reference: the same ids through a pipe, one write per bulk.
bool PipeRepetition(Shared *shared, u32 bulk, bench::Figures *figures, std::string *error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe";
        return false;
    }
    const int readEnd = fds[0];
    const auto consume = [shared, readEnd, fds] {
        close(fds[1]);
        u32 ids[kMaxBulk * 4];
        u64 expected = 0;
        size_t held = 0;  // bytes of a partly read id at the start of ids
        for (;;) {
            const ssize_t n = read(readEnd, reinterpret_cast<char *>(ids) + held, sizeof ids - held);
            if (n <= 0) {
                return;
            }
            held += static_cast<size_t>(n);
            const size_t whole = held / sizeof(u32);
            for (size_t i = 0; i < whole; i++) {
                Check(shared, &expected, ids[i]);
            }
            shared->consumed.fetch_add(whole, std::memory_order_release);
            memmove(ids, ids + whole, held % sizeof(u32));
            held %= sizeof(u32);
        }
    };
    // The child ends at the pipe's end: the write end closes after the last
    // bulk (or a failed one), the read end once the child has it.
    const int writeEnd = fds[1];
    bool closed = false;
    const auto produce = [&closed, writeEnd, readEnd](u64 first, u32 n) {
        if (first == 0) {
            close(readEnd);
        }
        u32 ids[kMaxBulk];
        for (u32 i = 0; i < n; i++) {
            ids[i] = static_cast<u32>(first + i);
        }
        const bool written = write(writeEnd, ids, n * sizeof(u32)) == static_cast<ssize_t>(n * sizeof(u32));
        if (!written || first + n >= kItemsPerRepetition) {
            close(writeEnd);
            closed = true;
        }
        return written;
    };
    const bool ok = TwoProcessRepetition(shared, kItemsPerRepetition, bulk, consume, produce, figures, error);
    if (!closed) {
        close(writeEnd);
        close(readEnd);
    }
    return ok;
}

// Reference: a single-producer single-consumer ring in shared memory that spins instead of sleeping.
struct SpscRing {
    Shared shared;
    alignas(64) std::atomic<u32> head; /* next to write */
    alignas(64) std::atomic<u32> tail; /* next to read */
    u32 entries[65536];
};

bool RingRepetition(SpscRing *ring, u32 bulk, bench::Figures *figures, std::string *error)
{
    ring->head = 0;
    ring->tail = 0;
    const auto consume = [ring, bulk] {
        u64 expected = 0;
        for (;;) {
            const u32 tail = ring->tail.load(std::memory_order_relaxed);
            const u32 head = ring->head.load(std::memory_order_acquire);
            const u32 n = head - tail < bulk ? head - tail : bulk;
            for (u32 i = 0; i < n; i++) {
                Check(&ring->shared, &expected, ring->entries[(tail + i) & 0xffff]);
            }
            ring->tail.store(tail + n, std::memory_order_release);
            ring->shared.consumed.fetch_add(n, std::memory_order_release);
            if (n == 0) {
                if (ring->shared.stop.load(std::memory_order_acquire)) {
                    return;
                }
                std::this_thread::yield();
            }
        }
    };
    const auto produce = [ring](u64 first, u32 n) {
        const u32 head = ring->head.load(std::memory_order_relaxed);
        while (head - ring->tail.load(std::memory_order_acquire) > 65536 - n) {
            std::this_thread::yield();
        }
        for (u32 i = 0; i < n; i++) {
            ring->entries[(head + i) & 0xffff] = static_cast<u32>(first + i);
        }
        ring->head.store(head + n, std::memory_order_release);
        return true;
    };
    return TwoProcessRepetition(&ring->shared, kRingItemsPerRepetition, bulk, consume, produce, figures, error);
}

// The queue (A) against a reference (B), both in bulks of state.range(0),
// on one core when state.range(1) is 1.
void QueueAgainst(benchmark::State &state, const std::string &name, const bench::Side &reference)
{
    const u32 bulk = static_cast<u32>(state.range(0));
    g_consumerCpu = state.range(1) == 1 ? 0 : 1;
    QueueSide queue;
    std::string error;
    if (!queue.open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "queue";
    pair.a = [&](bench::Figures *figures, std::string *why) { return queue.run(bulk, figures, why); };
    pair.nameB = name;
    pair.b = reference;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

void BM_QueueVsLockFreeRing(benchmark::State &state)
{
    const u32 bulk = static_cast<u32>(state.range(0));
    void *p = MapShared(sizeof(SpscRing));
    if (p == nullptr) {
        state.SkipWithError("mmap");
        return;
    }
    SpscRing *ring = new (p) SpscRing;
    QueueAgainst(state, "ring", [ring, bulk](bench::Figures *figures, std::string *why) {
        return RingRepetition(ring, bulk, figures, why);
    });
    munmap(p, sizeof(SpscRing));
}
BENCHMARK(BM_QueueVsLockFreeRing)
    ->ArgNames({"bulk", "one_core"})
    ->ArgsProduct({{1, 32}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_QueueVsPipe(benchmark::State &state)
{
    const u32 bulk = static_cast<u32>(state.range(0));
    Shared *shared = static_cast<Shared *>(MapShared(sizeof(Shared)));
    if (shared == nullptr) {
        state.SkipWithError("mmap");
        return;
    }
    QueueAgainst(state, "pipe", [shared, bulk](bench::Figures *figures, std::string *why) {
        return PipeRepetition(shared, bulk, figures, why);
    });
    munmap(shared, sizeof(Shared));
}
BENCHMARK(BM_QueueVsPipe)
    ->ArgNames({"bulk", "one_core"})
    ->ArgsProduct({{1, 32}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // The logger writes into a folder of the bench's own.
    char dir[] = "/tmp/nuvi-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    OsSetLogPath(dir, static_cast<u32>(std::string(dir).size()));
    const int result = bench::RunBenchmarks(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

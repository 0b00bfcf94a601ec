// Buffers per second through one shared-memory queue, producer and consumer
// in two processes on one core pair, in bulks of 1 and 32, beside the same
// hand-off of 32-bit ids through a pipe and through a lock-free ring in
// shared memory. A pipe is the plain IPC anyone would use between two
// processes, and a lock-free ring in shared memory the fast design one
// would write by hand; the queue is measured between the two.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_main.h"
#include "os_log.h"
#include "os_queue.h"

namespace {

constexpr u32 kPoolBuffers = 4096;
constexpr u32 kMaxBulk = 64;

struct Shared {
    std::atomic<u64> consumed;
    std::atomic<int> stop;
};

Shared *MapShared(size_t size)
{
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<Shared *>(p);
}

// Pins the caller to the first or second CPU it may use; the old mask for restoring.
cpu_set_t PinTo(int which)
{
    cpu_set_t old;
    CPU_ZERO(&old);
    sched_getaffinity(0, sizeof(old), &old);
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &old) && seen++ == which) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof(one), &one);
            break;
        }
    }
    return old;
}

void WaitConsumed(const Shared *shared, u64 produced)
{
    while (shared->consumed.load(std::memory_order_acquire) < produced) {
        std::this_thread::yield();
    }
}

void BM_ShmQueueTwoProcesses(benchmark::State &state)
{
    const u32 bulk = static_cast<u32>(state.range(0));
    std::string base = "qbench" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(base.c_str()) == nullptr) {
        state.SkipWithError("queue map");
        return;
    }
    OsShmQueAttr attr{};
    attr.sizeType = 0;
    attr.buffNum = kPoolBuffers;
    u32 id = 0;
    Shared *shared = MapShared(sizeof(Shared));
    if (shared == nullptr || OsShmAdvancedBuffCreateQueue(&attr, &id) != 0 ||
        OsShmAdvancedInitQueue(id, "bench") != 0 || OsShmAdvancedActivateQueue(id, 1) != 0) {
        state.SkipWithError("queue");
        OsShmAdvancedQueueDeinit(nullptr);
        return;
    }
    new (shared) Shared{{0}, {0}};
    pid_t child = fork();
    if (child == 0) {
        PinTo(1);
        OsShmBuffer *got[kMaxBulk];
        for (;;) {
            u32 n = OsShmAdvancedReadBulkQueue(id, 1, got, bulk);
            for (u32 i = 0; i < n; i++) {
                benchmark::DoNotOptimize(got[i]->pData[0]);
                OsShmAdvancedMemFreeBuffer(got[i]);
            }
            shared->consumed.fetch_add(n, std::memory_order_release);
            if (n == 0 && shared->stop.load(std::memory_order_acquire)) {
                _exit(0);
            }
        }
    }
    cpu_set_t old = PinTo(0);
    OsShmBuffer *list[kMaxBulk];
    u64 produced = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < bulk; i++) {
            while ((list[i] = OsShmAdvancedMemAllocBuffer(id, 1)) == nullptr) {
            }
            list[i]->pData[0] = static_cast<u8>(produced + i);
            list[i]->dataLen = 64;
        }
        if (OsShmAdvancedWriteBulkQueue(id, list, bulk) != 0) {
            state.SkipWithError("write");
            break;
        }
        produced += bulk;
    }
    WaitConsumed(shared, produced);
    shared->stop.store(1, std::memory_order_release);
    OsShmAdvancedActivateQueue(id, 0);
    waitpid(child, nullptr, 0);
    sched_setaffinity(0, sizeof(old), &old);
    state.SetItemsProcessed(static_cast<int64_t>(produced));
    OsShmAdvancedQueueDeinit(nullptr);
    munmap(shared, sizeof(Shared));
}
BENCHMARK(BM_ShmQueueTwoProcesses)->Arg(1)->Arg(32)->UseRealTime()->MinTime(1.0);

// Reference: the same ids through a pipe, one write and one read per bulk.
void BM_PipeTwoProcesses(benchmark::State &state)
{
    const u32 bulk = static_cast<u32>(state.range(0));
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(fds[1]);
        PinTo(1);
        u32 ids[kMaxBulk];
        while (read(fds[0], ids, bulk * sizeof(u32)) > 0) {
            benchmark::DoNotOptimize(ids[0]);
        }
        _exit(0);
    }
    close(fds[0]);
    cpu_set_t old = PinTo(0);
    u32 ids[kMaxBulk];
    u64 produced = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < bulk; i++) {
            ids[i] = static_cast<u32>(produced + i);
        }
        if (write(fds[1], ids, bulk * sizeof(u32)) < 0) {
            state.SkipWithError("write");
            break;
        }
        produced += bulk;
    }
    close(fds[1]);
    waitpid(child, nullptr, 0);
    sched_setaffinity(0, sizeof(old), &old);
    state.SetItemsProcessed(static_cast<int64_t>(produced));
}
BENCHMARK(BM_PipeTwoProcesses)->Arg(1)->Arg(32)->UseRealTime()->MinTime(1.0);

// Reference: a single-producer single-consumer ring in shared memory that spins instead of sleeping.
struct SpscRing {
    Shared shared;
    alignas(64) std::atomic<u32> head; /* next to write */
    alignas(64) std::atomic<u32> tail; /* next to read */
    u32 entries[65536];
};

void BM_LockFreeRingTwoProcesses(benchmark::State &state)
{
    const u32 bulk = static_cast<u32>(state.range(0));
    void *p = mmap(nullptr, sizeof(SpscRing), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        state.SkipWithError("mmap");
        return;
    }
    SpscRing *ring = new (p) SpscRing;
    ring->shared.consumed = 0;
    ring->shared.stop = 0;
    ring->head = 0;
    ring->tail = 0;
    pid_t child = fork();
    if (child == 0) {
        PinTo(1);
        for (;;) {
            u32 tail = ring->tail.load(std::memory_order_relaxed);
            u32 head = ring->head.load(std::memory_order_acquire);
            u32 n = head - tail < bulk ? head - tail : bulk;
            for (u32 i = 0; i < n; i++) {
                benchmark::DoNotOptimize(ring->entries[(tail + i) & 0xffff]);
            }
            ring->tail.store(tail + n, std::memory_order_release);
            ring->shared.consumed.fetch_add(n, std::memory_order_release);
            if (n == 0) {
                if (ring->shared.stop.load(std::memory_order_acquire)) {
                    _exit(0);
                }
                std::this_thread::yield();
            }
        }
    }
    cpu_set_t old = PinTo(0);
    u64 produced = 0;
    for (auto _ : state) {
        u32 head = ring->head.load(std::memory_order_relaxed);
        while (head - ring->tail.load(std::memory_order_acquire) > 65536 - bulk) {
            std::this_thread::yield();
        }
        for (u32 i = 0; i < bulk; i++) {
            ring->entries[(head + i) & 0xffff] = static_cast<u32>(produced + i);
        }
        ring->head.store(head + bulk, std::memory_order_release);
        produced += bulk;
    }
    WaitConsumed(&ring->shared, produced);
    ring->shared.stop.store(1, std::memory_order_release);
    waitpid(child, nullptr, 0);
    sched_setaffinity(0, sizeof(old), &old);
    state.SetItemsProcessed(static_cast<int64_t>(produced));
    munmap(p, sizeof(SpscRing));
}
BENCHMARK(BM_LockFreeRingTwoProcesses)->Arg(1)->Arg(32)->UseRealTime()->MinTime(1.0);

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

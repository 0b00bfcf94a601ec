// Hot paths of the OS layer, each beside its plain-platform reference:
// locks, semaphores across two threads, allocation, OS-logger lines. The
// references are the POSIX calls the OS layer wraps (pthread mutex, POSIX
// semaphore, malloc, snprintf), which a caller would use without the layer.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_main.h"
#include "os_lock.h"
#include "os_log.h"
#include "os_mem.h"
#include "os_sem.h"

namespace {

void BM_PthreadMutexLockUnlock(benchmark::State &state)
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
}
BENCHMARK(BM_PthreadMutexLockUnlock);

void BM_OsMutexLockUnlock(benchmark::State &state)
{
    OsMutex m = OS_MUTEX_INITIALIZER;
    for (auto _ : state) {
        OsMutexLock(&m);
        OsMutexUnLock(&m);
    }
}
BENCHMARK(BM_OsMutexLockUnlock);

// Ping-pong between two threads: one round trip is two posts and two waits.
template <typename Sem, typename Post, typename Wait>
void PingPong(benchmark::State &state, Sem *ping, Sem *pong, Post post, Wait wait)
{
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        while (true) {
            wait(ping);
            if (stop.load(std::memory_order_acquire)) {
                return;
            }
            post(pong);
        }
    });
    for (auto _ : state) {
        post(ping);
        wait(pong);
    }
    stop.store(true, std::memory_order_release);
    post(ping);
    partner.join();
}

void BM_PosixSemPingPong(benchmark::State &state)
{
    sem_t ping, pong;
    sem_init(&ping, 0, 0);
    sem_init(&pong, 0, 0);
    PingPong(state, &ping, &pong, sem_post, sem_wait);
    sem_destroy(&ping);
    sem_destroy(&pong);
}
BENCHMARK(BM_PosixSemPingPong)->UseRealTime();

void BM_OsSemPingPong(benchmark::State &state)
{
    OsSem ping, pong;
    OsSemInit(&ping, 0, 0);
    OsSemInit(&pong, 0, 0);
    PingPong(state, &ping, &pong, OsSemPost, OsSemWait);
    OsSemDestroy(&ping);
    OsSemDestroy(&pong);
}
BENCHMARK(BM_OsSemPingPong)->UseRealTime();

constexpr int kBatch = 256;

void BM_Malloc(benchmark::State &state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void *blocks[kBatch];
    for (auto _ : state) {
        for (auto &b : blocks) {
            b = malloc(size);
            benchmark::DoNotOptimize(b);
        }
        for (auto &b : blocks) {
            free(b);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Malloc)->Arg(64)->Arg(4096);

// Monitoring stays off in this process: the allocator's everyday path.
void BM_OsMemAlloc(benchmark::State &state)
{
    const u32 size = static_cast<u32>(state.range(0));
    void *blocks[kBatch];
    for (auto _ : state) {
        for (auto &b : blocks) {
            b = OsMemMalloc(size);
            benchmark::DoNotOptimize(b);
        }
        for (auto &b : blocks) {
            OsMemFree(b);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_OsMemAlloc)->Arg(64)->Arg(4096);

// Monitoring is a once-per-process switch made before the first allocation,
// so the monitored path runs in a child forked at start-up, before this
// process allocates anything through the allocator. The child times one
// batch of a requested size per request.
struct MonitoredChild {
    pid_t pid = -1;
    int request = -1;
    int reply = -1;
};
MonitoredChild g_monitored;

void MonitoredChildLoop(int request, int reply)
{
    if (OsMemInitMemMange() != 0) {
        _exit(1);
    }
    void *blocks[kBatch];
    u32 size = 0;
    while (read(request, &size, sizeof(size)) == sizeof(size)) {
        timespec a, b;
        clock_gettime(CLOCK_MONOTONIC, &a);
        for (auto &blk : blocks) {
            blk = OsMemMalloc(size);
            benchmark::DoNotOptimize(blk);
        }
        for (auto &blk : blocks) {
            OsMemFree(blk);
        }
        clock_gettime(CLOCK_MONOTONIC, &b);
        double secs = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
        if (write(reply, &secs, sizeof(secs)) != sizeof(secs)) {
            break;
        }
    }
    _exit(0);
}

bool StartMonitoredChild()
{
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        close(request[1]);
        close(reply[0]);
        MonitoredChildLoop(request[0], reply[1]);
    }
    close(request[0]);
    close(reply[1]);
    g_monitored = {pid, request[1], reply[0]};
    return true;
}

void StopMonitoredChild()
{
    if (g_monitored.pid > 0) {
        close(g_monitored.request);
        close(g_monitored.reply);
        waitpid(g_monitored.pid, nullptr, 0);
    }
}

void BM_OsMemAllocMonitored(benchmark::State &state)
{
    const u32 size = static_cast<u32>(state.range(0));
    for (auto _ : state) {
        double secs = 0;
        if (write(g_monitored.request, &size, sizeof(size)) != sizeof(size) ||
            read(g_monitored.reply, &secs, sizeof(secs)) != sizeof(secs)) {
            state.SkipWithError("monitored child failed");
            break;
        }
        state.SetIterationTime(secs);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_OsMemAllocMonitored)->Arg(64)->Arg(4096)->UseManualTime();

// Reference for the logger: formatting the same line into a stack buffer.
void BM_SnprintfLine(benchmark::State &state)
{
    char line[512];
    long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(line, sizeof(line), "[%s][%d]:bench line %ld", __func__, __LINE__, n++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfLine)->Threads(8)->UseRealTime();

void BM_OsLogPrintf(benchmark::State &state)
{
    long n = 0;
    for (auto _ : state) {
        OsLogPrintf(OS_LOG_LEVEL_ERROR, "OS_BENCH", "[%s][%d]:bench line %ld", __func__, __LINE__, n++);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OsLogPrintf)->Threads(8)->UseRealTime()->MinTime(0.5);

}  // namespace

int main(int argc, char **argv)
{
    if (!StartMonitoredChild()) {
        perror("monitored child");
        return 1;
    }
    // The logger writes into a folder of the bench's own.
    char dir[] = "/tmp/nuvi-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    OsSetLogPath(dir, static_cast<u32>(std::string(dir).size()));
    const int result = bench::RunBenchmarks(argc, argv);
    StopMonitoredChild();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

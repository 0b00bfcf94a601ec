// Audio stream tasks: latency of one packet from a receive queue to
// NAEStreamWrite of the engine stand-in with 1 and 30 running channels, and
// of one packet the stand-in hands out for a send channel until it is in the
// client's queue with 1 and 29; context switches per second of the process
// with 30 idle receive channels and 29 idle send channels; beside them the
// same measures for a queue whose consumer a condition variable wakes, the
// floor of a wake-up hand-over.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_stream_task.h"
#include "bench_main.h"
#include "bench_msg_echo.h"
#include "nuvi_audio_engine_standin.h"
#include "os_queue.h"

namespace {

constexpr int kPackets = 1000;
constexpr int kWarmUp = 20;  // first packets, not counted: page faults and first allocations
constexpr u32 kMaxChannels = 30;

u64 NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

// Voluntary and involuntary switches of every thread of this process.
u64 ContextSwitches()
{
    u64 total = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::string path = std::string("/proc/self/task/") + e->d_name + "/status";
        FILE *f = fopen(path.c_str(), "r");
        if (f == nullptr) {
            continue;
        }
        char line[256];
        while (fgets(line, sizeof(line), f) != nullptr) {
            unsigned long long v = 0;
            if (sscanf(line, "voluntary_ctxt_switches: %llu", &v) == 1 ||
                sscanf(line, "nonvoluntary_ctxt_switches: %llu", &v) == 1) {
                total += v;
            }
        }
        fclose(f);
    }
    closedir(dir);
    return total;
}

struct Channel {
    AudStreamTask *task = nullptr;
    void *engineStream = nullptr;
    u32 queue = 0;
    u32 usage = AUD_USAGE_CONF;
    u32 direction = AUD_PORT_DIRECT_IN;
};

// Conference send channels: slots 1 to 29.
constexpr u32 kMaxSendChannels = AUD_CONF_SLOT_MAX;

// Receive or send channels running against a queue map of this process.
struct Server {
    Server()
    {
        std::string base = "abench" + std::to_string(getpid());
        const char *full = OsShmAdvancedQueueServerInit(base.c_str());
        ready = full != nullptr && AudOsStreamServiceClientInit(full, (u32)strlen(full)) == 0;
    }
    bool Start(u32 count, u32 direction = AUD_PORT_DIRECT_IN)
    {
        NaeStandinReset();
        for (u32 i = 0; i < count; i++) {
            Channel c;
            // 29 conference slots; the 30th channel is an assistant one.
            c.usage = i < AUD_CONF_SLOT_MAX ? AUD_USAGE_CONF : AUD_USAGE_ASSIST;
            c.direction = direction;
            u32 port = AudioStreamCreate(c.usage, direction);
            c.task = AudioGetStreamTask(c.usage, direction, port);
            if (c.task == nullptr) {
                return false;
            }
            AudCodecMsgData data{};
            data.port = port;
            data.param.codec = 17;
            data.param.sample = 48000;
            data.param.chnl = 1;
            data.param.rate = 64000;
            AudioMsg msg{};
            msg.sdwParam1 = (u64)(uintptr_t)&data;
            msg.sdwParam2 = sizeof(data);
            c.queue = AudioStreamRequestOsQue();
            u8 on = 1;
            if (AudioStreamTaskCtrl(c.task, AUD_STREAM_CTRL_SET_CODEC, &msg) != 0 || c.queue == 0 ||
                OsShmAdvancedInitQueue(c.queue, "bench") != 0 ||
                AudioStreamTaskCtrl(c.task, AUD_STREAM_CTRL_SET_QUE_ID, &c.queue) != 0 ||
                AudioStreamTaskStart(c.task, 1) != 0 ||
                AudioStreamTaskCtrl(c.task, AUD_STREAM_CTRL_SET_ACTIVE, &on) != 0) {
                return false;
            }
            for (u32 s = NaeStandinStreamCount(); s-- > 0;) {
                void *h = nullptr;
                NAEStreamAttr attr{};
                int open = 0;
                if (NaeStandinStreamAt(s, &h, &attr, &open) && open && attr.userData == c.task) {
                    c.engineStream = h;
                    break;
                }
            }
            channels.push_back(c);
            if (c.engineStream == nullptr) {
                return false;
            }
        }
        return true;
    }
    void Stop()
    {
        for (Channel &c : channels) {
            u32 port = c.task->portId;
            (void)AudioStreamDelete(c.task);
            (void)AudioStreamDelete(AudioGetRtcpStreamTask(c.usage, c.direction, port));
            (void)OsShmAdvancedDestroyQueue(c.queue, "bench");
        }
        channels.clear();
    }
    bool ready = false;
    std::vector<Channel> channels;
};

Server &Env()
{
    static Server server;
    return server;
}

void BM_QueueToEngine(benchmark::State &state)
{
    Server &s = Env();
    if (!s.ready || !s.Start((u32)state.range(0))) {
        s.Stop();
        state.SkipWithError("channels could not start");
        return;
    }
    Channel &c = s.channels[0];
    std::vector<double> us;
    u8 packet[160] = {};
    for (auto _ : state) {
        for (int i = 0; i < kPackets; i++) {
            // Only channel 0 gets packets. The total is read without the
            // stand-in's lock, which the engine write would otherwise wait on.
            u32 before = NaeStandinWriteTotal();
            OsShmBuffer *buffer = nullptr;
            while ((buffer = OsShmAdvancedMemAllocBuffer(c.queue, 0)) == nullptr) {
                std::this_thread::yield();
            }
            memcpy(buffer->pData, packet, sizeof(packet));
            buffer->dataLen = sizeof(packet);
            u64 t0 = NowNs();
            (void)OsShmAdvancedWriteBulkQueue(c.queue, &buffer, 1);
            while (NaeStandinWriteTotal() == before) {
                std::this_thread::yield();
            }
            if (i >= kWarmUp) {
                us.push_back((double)(NowNs() - t0) / 1000.0);
            }
            // Packets of a call arrive spaced; let the task go idle between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bench::ReportPercentiles(state, us);
    s.Stop();
}
BENCHMARK(BM_QueueToEngine)->Arg(1)->Arg(30)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One packet that the engine hands out for a send channel, until the client
// reads it from the channel's queue.
void BM_EngineToQueue(benchmark::State &state)
{
    Server &s = Env();
    if (!s.ready || !s.Start((u32)state.range(0), AUD_PORT_DIRECT_OUT)) {
        s.Stop();
        state.SkipWithError("channels could not start");
        return;
    }
    Channel &c = s.channels[0];
    std::vector<double> us;
    u8 packet[160] = {};
    for (auto _ : state) {
        for (int i = 0; i < kPackets; i++) {
            u64 t0 = NowNs();
            if (NaeStandinPush(c.engineStream, packet, sizeof(packet)) != 0) {
                state.SkipWithError("the stand-in took no packet");
                break;
            }
            OsShmBuffer *buffer = nullptr;
            while (OsShmAdvancedReadBulkQueue(c.queue, 0, &buffer, 1) != 1) {
                std::this_thread::yield();
            }
            u64 t1 = NowNs();
            (void)OsShmAdvancedMemFreeBuffer(buffer);
            if (i >= kWarmUp) {
                us.push_back((double)(t1 - t0) / 1000.0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bench::ReportPercentiles(state, us);
    s.Stop();
}
BENCHMARK(BM_EngineToQueue)->Arg(1)->Arg(kMaxSendChannels)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

// A consumer woken by a condition variable, one per channel.
struct CvQueue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<u64> items;
    std::atomic<u64> taken{0};
    bool stop = false;
    std::thread consumer;
    void Run()
    {
        consumer = std::thread([this] {
            std::unique_lock<std::mutex> g(lock);
            for (;;) {
                cv.wait(g, [this] { return stop || !items.empty(); });
                if (stop) {
                    return;
                }
                items.pop_front();
                taken.fetch_add(1);
            }
        });
    }
    void Push(u64 v)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            items.push_back(v);
        }
        cv.notify_one();
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        cv.notify_one();
        consumer.join();
    }
};

void BM_CvQueueHandOver(benchmark::State &state)
{
    std::vector<CvQueue> queues((size_t)state.range(0));
    for (CvQueue &q : queues) {
        q.Run();
    }
    std::vector<double> us;
    for (auto _ : state) {
        for (int i = 0; i < kPackets; i++) {
            u64 before = queues[0].taken.load();
            u64 t0 = NowNs();
            queues[0].Push(t0);
            while (queues[0].taken.load() == before) {
                std::this_thread::yield();
            }
            if (i >= kWarmUp) {
                us.push_back((double)(NowNs() - t0) / 1000.0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bench::ReportPercentiles(state, us);
    for (CvQueue &q : queues) {
        q.Stop();
    }
}
BENCHMARK(BM_CvQueueHandOver)->Arg(1)->Arg(30)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Arg: the channels' direction (0 receive, 30 channels; 1 send, 29).
void BM_IdleChannelsSwitches(benchmark::State &state)
{
    Server &s = Env();
    const u32 direction = (u32)state.range(0);
    if (!s.ready || !s.Start(direction == AUD_PORT_DIRECT_IN ? kMaxChannels : kMaxSendChannels, direction)) {
        s.Stop();
        state.SkipWithError("channels could not start");
        return;
    }
    double perSecond = 0;
    for (auto _ : state) {
        u64 before = ContextSwitches();
        u64 t0 = NowNs();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        perSecond = (double)(ContextSwitches() - before) * 1e9 / (double)(NowNs() - t0);
    }
    state.counters["ctxsw_per_s"] = perSecond;
    s.Stop();
}
BENCHMARK(BM_IdleChannelsSwitches)->Arg(AUD_PORT_DIRECT_IN)->Arg(AUD_PORT_DIRECT_OUT)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleCvQueuesSwitches(benchmark::State &state)
{
    std::vector<CvQueue> queues(kMaxChannels);
    for (CvQueue &q : queues) {
        q.Run();
    }
    double perSecond = 0;
    for (auto _ : state) {
        u64 before = ContextSwitches();
        u64 t0 = NowNs();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        perSecond = (double)(ContextSwitches() - before) * 1e9 / (double)(NowNs() - t0);
    }
    state.counters["ctxsw_per_s"] = perSecond;
    for (CvQueue &q : queues) {
        q.Stop();
    }
}
BENCHMARK(BM_IdleCvQueuesSwitches)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

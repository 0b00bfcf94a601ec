// The HAL's capture path on a PulseAudio daemon of the run's own, while a
// tone plays into its null sink: 1000 periods of test_spk.monitor through
// the PCM device layer (a device thread that reads periods and records
// their block times as the capture thread does) beside `parecord
// --latency-msec=8 --raw` of the same source, read by this program in 8 ms
// chunks, each chunk timed. Interleaved A B A B (bench_pair.h). Figures: the
// call interval's p50 and p99 in ms (ours from the context's
// intervalHistory, parecord's from the chunks' arrival), and CPU seconds per
// second (ours: this process over the run; parecord's from /proc/<pid>/stat).
// Every side checks that it got its 1000 periods of the tone, not silence.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_pcm.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "bench_proc_cpu.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

extern char **environ;

namespace {

constexpr u32 kPeriods = 1000;
constexpr u32 kRate = 48000;
constexpr u32 kChannels = 2;
constexpr u32 kPeriodSamples = 384;
constexpr u32 kPeriodBytes = kPeriodSamples * kChannels * 2;
constexpr u32 kMaxDropUs = 30000;       /* the capture thread drops reads blocked this long */
constexpr double kToneSeconds = 200;
const char kSource[] = "test_spk.monitor";

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ProcessCpu()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

bool Loud(const u8 *data, u32 bytes)
{
    const int16_t *s = reinterpret_cast<const int16_t *>(data);
    for (u32 i = 0; i < bytes / 2; i++) {
        if (s[i] > 1000 || s[i] < -1000) {
            return true;
        }
    }
    return false;
}

pid_t Spawn(const std::vector<std::string> &args, int stdoutFd)
{
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void EndChild(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

double Ms(u32 us)
{
    return us / 1000.0;
}

void Intervals(const std::vector<double> &ms, bench::Figures *figures)
{
    double sum = 0;
    for (double v : ms) {
        sum += v;
    }
    (*figures)["p50_ms"] = bench::Quantile(ms, 0.5);
    (*figures)["p99_ms"] = bench::Quantile(ms, 0.99);
    (*figures)["mean_ms"] = ms.empty() ? 0 : sum / ms.size();
}

/* ---- ours: a device context and a capture-like thread ---- */

struct Capture {
    AudPcmDevInfo ctx;
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;       /* lock */
    u32 loud = 0;            /* periods of the tone handed on */
    std::atomic<bool> ended{false};
    u8 raw[kPeriodBytes];
};

std::atomic<Capture *> g_capture{nullptr};

void SleepUs(u32 us)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// A capture thread's loop without the engine: read a period; a no-data
// answer pads the period with a sleep and records nothing; any other
// answer is recorded, and a period that did not block 30 ms is handed on.
void *CaptureThread(void *arg)
{
    (void)arg;
    Capture *cap = g_capture.load();
    AudPcmDevInfo *ctx = &cap->ctx;
    while (AudCheckPcmDevStatus(ctx) == AUD_PCM_OK) {
        struct timeval t0, t1;
        gettimeofday(&t0, nullptr);
        u32 ret = AudioRead(ctx->audio.load(), cap->raw, kPeriodBytes);
        gettimeofday(&t1, nullptr);
        u32 blockUs = (u32)((t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_usec - t0.tv_usec));
        if (ret == AUD_PCM_PA_READ_NO_DATA) {
            SleepUs(blockUs < 8000 ? 8000 - blockUs : 8000);
            continue;
        }
        (void)AudRecordPcmBlockTime(ctx, t0.tv_sec, t0.tv_usec, t1.tv_sec, t1.tv_usec);
        if (ret == kPeriodBytes && blockUs < kMaxDropUs && Loud(cap->raw, kPeriodBytes)) {
            cap->loud++;
        }
        if (ctx->historyIndex >= kPeriods) {
            std::lock_guard<std::mutex> hold(cap->lock);
            cap->done = true;
            cap->cv.notify_all();
        }
    }
    cap->ended.store(true);
    return nullptr;
}

bool OursRepetition(bench::Figures *figures, std::string *error)
{
    auto cap = std::make_unique<Capture>();
    g_capture.store(cap.get());
    AudPcmConfig config;
    memset(&config, 0, sizeof(config));
    config.channels = kChannels;
    config.rate = kRate;
    config.periodSize = kPeriodSamples;
    config.periodCount = 4;
    snprintf(config.name, sizeof(config.name), "%s", kSource);
    AudPcmDevRecord record = {0, 0, 0, 0, 0, AUD_PCM_BACKEND_PULSE, 1, 0, 1, &config};
    (void)AudInitPcmDevCfg(&cap->ctx, &record, CaptureThread, AUD_PCM_DIR_IN);

    double wall0 = NowSeconds();
    double cpu0 = ProcessCpu();
    if (AudHalOpenPcmDev(&cap->ctx) != AUD_PCM_OK) {
        *error = "the capture device did not open";
        return false;
    }
    bool done;
    {
        std::unique_lock<std::mutex> hold(cap->lock);
        done = cap->cv.wait_for(hold, std::chrono::seconds(60), [&] { return cap->done; });
    }
    double cpu = ProcessCpu() - cpu0;
    double wall = NowSeconds() - wall0;
    (void)AudHalClosePcmDev(&cap->ctx);
    while (!cap->ended.load()) {
        SleepUs(1000);
    }
    g_capture.store(nullptr);
    if (!done) {
        *error = "1000 periods did not arrive within 60 s";
        return false;
    }
    if (cap->loud < kPeriods * 9 / 10) {
        *error = "only " + std::to_string(cap->loud) + " periods carried the tone";
        return false;
    }
    std::vector<double> intervals;
    for (u32 i = 1; i < kPeriods; i++) {
        intervals.push_back(Ms(cap->ctx.intervalHistory[i]));
    }
    Intervals(intervals, figures);
    (*figures)["cpu_per_s"] = wall > 0 ? cpu / wall : 0;
    return true;
}

/* ---- parecord, read in 8 ms chunks ---- */

bool ReadChunk(int fd, u8 *buf, u32 bytes)
{
    u32 got = 0;
    while (got < bytes) {
        ssize_t n = read(fd, buf + got, bytes - got);
        if (n <= 0) {
            return false;
        }
        got += (u32)n;
    }
    return true;
}

bool ParecordRepetition(bench::Figures *figures, std::string *error)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        *error = "no pipe";
        return false;
    }
    double wall0 = NowSeconds();
    pid_t pid = Spawn({"parecord", "--latency-msec=8", "-d", kSource, "--raw", "--format=s16le", "--rate=48000",
                       "--channels=2"},
                      pipeFds[1]);
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        *error = "parecord did not start";
        return false;
    }
    std::vector<u8> buf(kPeriodBytes);
    std::vector<double> intervals;
    u32 loud = 0;
    double last = 0;
    bool ok = true;
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    double cpu = 0;
    for (u32 i = 0; i < kPeriods && ok; i++) {
        double start = NowSeconds();
        ok = ReadChunk(pipeFds[0], buf.data(), kPeriodBytes);
        if (i > 0) {
            intervals.push_back((start - last) * 1000.0);
        }
        last = start;
        loud += ok && Loud(buf.data(), kPeriodBytes) ? 1 : 0;
        if (i + 1 == kPeriods) {
            cpu = bench::StatCpu(stat);
        }
    }
    double wall = NowSeconds() - wall0;
    EndChild(pid);
    close(pipeFds[0]);
    if (!ok) {
        *error = "parecord's output ended early";
        return false;
    }
    if (loud < kPeriods * 9 / 10) {
        *error = "only " + std::to_string(loud) + " chunks carried the tone";
        return false;
    }
    Intervals(intervals, figures);
    (*figures)["cpu_per_s"] = wall > 0 ? cpu / wall : 0;
    return true;
}

// Ratios p50_ms_ratio, p99_ms_ratio and cpu_per_s_ratio: ours over
// parecord's (targets: intervals within 2 ms of 8 ms, CPU at most 1.5).
void BM_CaptureMonitorVsParecord(benchmark::State &state)
{
    for (const char *peer : {"pulseaudio", "parecord", "paplay", "sox"}) {
        if (!nuvi::testing::PeerInstalled(peer)) {
            state.SkipWithError(nuvi::testing::MissingPeer(peer).c_str());
            return;
        }
    }
    nuvi::testing::TempDir dir;
    nuvi::testing::PulseDaemon pulse(dir.path());
    if (!pulse.up()) {
        state.SkipWithError(("PulseAudio did not come up: " + pulse.error()).c_str());
        return;
    }
    const std::string tone = dir.file("tone.wav");
    if (!nuvi::testing::WriteTone(tone, 1000, kToneSeconds)) {
        state.SkipWithError("sox could not write the tone");
        return;
    }
    pid_t player = Spawn({"paplay", "-d", "test_spk", tone}, -1);
    if (player < 0) {
        state.SkipWithError("paplay did not start");
        return;
    }
    bench::Pair pair;
    pair.nameA = "hal";
    pair.a = OursRepetition;
    pair.nameB = "parecord";
    pair.b = ParecordRepetition;
    pair.repetitions = 3;
    pair.warmups = 1;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    EndChild(player);
}
BENCHMARK(BM_CaptureMonitorVsParecord)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

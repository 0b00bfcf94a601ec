// Reverse-control input, microseconds per record: a mouse-move record from
// the sender (ProjectionClientReverseCtrlNotify) through the real input agent
// into a plain file standing in for /dev/uinput, until the agent has written
// its events; beside the reference, the same three input events per record
// written directly to a file by this program, one write per event as the
// agent does. The sender and its agent run once in this program, with the
// agent's socket folder and device file in a temporary folder.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "pc_reverse_ctrl.h"
#include "pontivar_types.h"

namespace {

constexpr int kBatch = 1000;              // records per iteration
constexpr off_t kEventsPerMove = 3;       // ABS_X, ABS_Y, SYN_REPORT
constexpr auto kDrainBound = std::chrono::seconds(10);
constexpr auto kConnectBound = std::chrono::seconds(10);

struct Setup {
    std::string dir;
    std::string uinput;
    bool connected = false;
};

PontivarReverseCtrlEvent MouseMove()
{
    PontivarReverseCtrlEvent e;
    std::memset(&e, 0, sizeof(e));
    e.type = PONTIVAR_RVRS_TYPE_MOUSE;
    e.action = 2;
    e.x = 100;
    e.y = 200;
    return e;
}

off_t FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Made once: the agent runs for the whole program.
Setup &Agent()
{
    static Setup *setup = [] {
        auto *s = new Setup;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/rvrs-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return s;
        }
        s->dir = pattern;
        s->uinput = s->dir + "/uinput";
        std::FILE *f = std::fopen(s->uinput.c_str(), "w");
        if (f != nullptr) {
            std::fclose(f);
        }
        const std::string run = s->dir + "/run";
        (void)mkdir(run.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("PONTIVAR_UINPUT_PATH", s->uinput.c_str(), 1);
        unsetenv("DISPLAY");
        ProjectionClientReverseCtrlInit(nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kConnectBound;
        while (std::chrono::steady_clock::now() < deadline) {
            PontivarReverseCtrlEvent probe;
            std::memset(&probe, 0, sizeof(probe));  // type 0: the agent ignores it
            if (ProjectionClientRvrsCtlEventSend(probe) == PC_RVRS_SENT) {
                s->connected = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::atexit([] {
            ProjectionClientReverseCtrlUninit();
            std::error_code ec;
            std::filesystem::remove_all(Agent().dir, ec);
        });
        return s;
    }();
    return *setup;
}

// Waits until the file holds size bytes; false when the bound passes.
bool Drained(const std::string &path, off_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
    while (FileSize(path) < size) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

void SetPerRecord(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Seconds per record, printed with its unit (us).
    state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.iterations() * kBatch),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SenderThroughAgent(benchmark::State &state)
{
    Setup &s = Agent();
    if (!s.connected) {
        state.SkipWithError("no agent connected");
        return;
    }
    const PontivarReverseCtrlEvent record = MouseMove();
    const off_t perBatch = kBatch * kEventsPerMove * static_cast<off_t>(sizeof(input_event));
    for (auto _ : state) {
        state.PauseTiming();
        if (truncate(s.uinput.c_str(), 0) != 0) {
            state.SkipWithError("truncate failed");
            break;
        }
        state.ResumeTiming();
        for (int i = 0; i < kBatch; ++i) {
            ProjectionClientReverseCtrlNotify(&record, sizeof(record));
        }
        if (!Drained(s.uinput, perBatch)) {
            state.SkipWithError("agent did not write every event");
            break;
        }
    }
    SetPerRecord(state);
}
BENCHMARK(BM_SenderThroughAgent)->UseRealTime();

// The reference: the events the agent writes for one move, straight to a file.
void BM_DirectEventWrite(benchmark::State &state)
{
    Setup &s = Agent();
    const std::string path = s.dir + "/direct";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("no file");
        return;
    }
    input_event events[kEventsPerMove];
    std::memset(events, 0, sizeof(events));
    events[0].type = EV_ABS;
    events[0].code = ABS_X;
    events[1].type = EV_ABS;
    events[1].code = ABS_Y;
    events[2].type = EV_SYN;
    events[2].code = SYN_REPORT;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        ok = ftruncate(fd, 0) == 0;
        state.ResumeTiming();
        for (int i = 0; i < kBatch && ok; ++i) {
            for (const input_event &e : events) {
                ok = write(fd, &e, sizeof(e)) == static_cast<ssize_t>(sizeof(e)) && ok;
            }
        }
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    close(fd);
    SetPerRecord(state);
}
BENCHMARK(BM_DirectEventWrite)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();

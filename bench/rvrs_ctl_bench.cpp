// Reverse-control input, microseconds per record: a mouse-move record from
// the sender (ProjectionClientReverseCtrlNotify) through the real input agent
// into a plain file standing in for /dev/uinput, until the agent has written
// its events; beside it the plain design a developer would write for the
// same job: the records sent one by one over a socketpair to a forked child
// process, which reads them whole and writes the same three input events per
// record to a file, one write per event as the agent does. Both hop from one
// process to another and write the same bytes, so the ratio is what the
// sender's checks, the agent's socket and its dispatch cost on top. The
// sender and its agent run once in this program, with the agent's socket
// folder and device file in a temporary folder.
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// ---- the peer: a socketpair to a child that writes the events ----

// The child's loop: whole records in, three events per record out.
[[noreturn]] void PeerChild(int conn, int out)
{
    unsigned char buf[sizeof(PontivarReverseCtrlEvent)];
    size_t fill = 0;
    for (;;) {
        const ssize_t n = read(conn, buf + fill, sizeof(buf) - fill);
        if (n <= 0) {
            _exit(n == 0 ? 0 : 1);
        }
        fill += static_cast<size_t>(n);
        if (fill < sizeof(buf)) {
            continue;
        }
        fill = 0;
        PontivarReverseCtrlEvent record;
        std::memcpy(&record, buf, sizeof(record));
        input_event events[kEventsPerMove];
        std::memset(events, 0, sizeof(events));
        events[0].type = EV_ABS;
        events[0].code = ABS_X;
        events[0].value = record.x;
        events[1].type = EV_ABS;
        events[1].code = ABS_Y;
        events[1].value = record.y;
        events[2].type = EV_SYN;
        events[2].code = SYN_REPORT;
        for (const input_event &e : events) {
            if (write(out, &e, sizeof(e)) != static_cast<ssize_t>(sizeof(e))) {
                _exit(1);
            }
        }
    }
}

struct Peer {
    std::string file;
    int conn = -1;  // this side of the socketpair
    pid_t child = -1;
};

// Made once, with the agent's folder; the child ends with this program.
Peer &ThePeer()
{
    static Peer *peer = [] {
        auto *p = new Peer;
        const Setup &s = Agent();
        if (s.dir.empty()) {
            return p;
        }
        p->file = s.dir + "/peer";
        int pair[2];
        const int out = open(p->file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
        if (out < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return p;
        }
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(pair[0]);
            PeerChild(pair[1], out);
        }
        close(pair[1]);
        close(out);
        if (child < 0) {
            close(pair[0]);
            return p;
        }
        p->conn = pair[0];
        p->child = child;
        std::atexit([] {
            close(ThePeer().conn);
            int status = 0;
            (void)waitpid(ThePeer().child, &status, 0);
        });
        return p;
    }();
    return *peer;
}

// The whole record, resumed after a partial write, as the sender writes it.
bool SendRecord(int fd, const PontivarReverseCtrlEvent &record)
{
    const char *p = reinterpret_cast<const char *>(&record);
    size_t left = sizeof(record);
    while (left > 0) {
        const ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void BM_SocketpairChild(benchmark::State &state)
{
    Peer &peer = ThePeer();
    if (peer.child < 0) {
        state.SkipWithError("no peer child");
        return;
    }
    const PontivarReverseCtrlEvent record = MouseMove();
    const off_t perBatch = kBatch * kEventsPerMove * static_cast<off_t>(sizeof(input_event));
    for (auto _ : state) {
        state.PauseTiming();
        if (truncate(peer.file.c_str(), 0) != 0) {
            state.SkipWithError("truncate failed");
            break;
        }
        state.ResumeTiming();
        bool sent = true;
        for (int i = 0; i < kBatch && sent; ++i) {
            sent = SendRecord(peer.conn, record);
        }
        if (!sent) {
            state.SkipWithError("send failed");
            break;
        }
        if (!Drained(peer.file, perBatch)) {
            state.SkipWithError("the child did not write every event");
            break;
        }
    }
    SetPerRecord(state);
}
BENCHMARK(BM_SocketpairChild)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();

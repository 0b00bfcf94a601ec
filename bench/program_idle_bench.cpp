// What the installed program costs while nothing plays: pontivar_client
// from a staged tree (every shipped module, the real audio engine) over a
// PulseAudio daemon of the bench's own that plays music-like sound (two
// sines) into a sink of its own, on an Xvfb of its own, in four stretches:
// started and not connected, connected to the endpoint stand-in before a
// share, after a share with sound, and with the sound server gone. For each
// the program's CPU, the daemon's, and the wake-ups (context switches) a
// second of the audio threads (names beginning "AUD" or "Aud", and the
// PulseAudio client threads "threaded-ml") and of the whole program.
// Nothing is asserted; the figures and the targets (not connected <= 0.3 %
// and <= 20 audio wake-ups a second, connected <= 0.5 %, server gone <= 1 %)
// are printed. NUVI_IDLE_SECONDS sets each stretch's length (20 s).
//
// BM_ShareMemory: the same program sharing the whole 1920x1080 screen with
// the music's sound to the stand-in, beside the pipeline a user would pick
// instead (ffmpeg -f x11grab at 20 pictures a second and -f pulse from the
// music's monitor -> libx264 veryfast zerolatency 4 Mbit/s on four threads,
// as our encoder's four slice threads, and libopus 64 kbit/s -> RTP to
// loopback), in turns, two rounds each, while a window
// of the bench's own moves tiles over the whole screen. Resident memory
// (VmRSS) of the program and of the ffmpeg process is sampled every 250 ms
// over each stretch (NUVI_SHARE_SECONDS, 20 s) after 5 s of settling; the
// medians, the peaks and their ratio (target <= 1.2) are printed.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_program.h"
#include "bench_proc_cpu.h"
#include "endpoint_standin.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_udp.h"
#include "program_test_support.h"

// Xlib's macros come after every other header.
#include "bench_x11_cover.h"

extern char **environ;

namespace {

using namespace program_test;

// Settling after each change before a stretch is measured.
constexpr std::chrono::seconds kSettle{5};
constexpr char kStopResult[] = "Handler Stop Sharing result";

int StretchSeconds()
{
    const char *text = std::getenv("NUVI_IDLE_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 20;
    return seconds > 0 ? seconds : 20;
}

bool AudioThread(const std::string &name)
{
    return name.compare(0, 3, "AUD") == 0 || name.compare(0, 3, "Aud") == 0 || name == "threaded-ml";
}

// The user's music: a player looping two sines into a sink of its own.
class Music {
public:
    explicit Music(const std::string &wav)
    {
        pid_ = fork();
        if (pid_ == 0) {
            for (;;) {
                const pid_t child = fork();
                if (child == 0) {
                    execlp("paplay", "paplay", "-d", "music", wav.c_str(), static_cast<char *>(nullptr));
                    _exit(127);
                }
                int status = 0;
                if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                    WEXITSTATUS(status) != 0) {
                    _exit(1);
                }
            }
        }
    }
    ~Music()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    Music(const Music &) = delete;
    Music &operator=(const Music &) = delete;

private:
    pid_t pid_ = -1;
};

struct Stretch {
    double programPct = 0;
    double serverPct = 0;
    double audioWakes = 0;
    double allWakes = 0;
    std::vector<std::pair<double, std::string>> busiest;  // wake-ups a second, thread name
};

double ProcessCpu(pid_t pid)
{
    return pid > 0 ? bench::StatCpu("/proc/" + std::to_string(pid) + "/stat") : 0.0;
}

Stretch Measure(pid_t program, pid_t server, int seconds)
{
    const std::map<std::string, long> a = nuvi::testing::ThreadSwitchesByName("", program);
    const double p0 = ProcessCpu(program);
    const double s0 = ProcessCpu(server);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::map<std::string, long> b = nuvi::testing::ThreadSwitchesByName("", program);
    Stretch st;
    st.programPct = 100.0 * (ProcessCpu(program) - p0) / seconds;
    st.serverPct = server > 0 ? 100.0 * (ProcessCpu(server) - s0) / seconds : 0.0;
    for (const auto &kv : b) {
        const auto was = a.find(kv.first);
        const double perSecond = static_cast<double>(kv.second - (was != a.end() ? was->second : 0)) / seconds;
        st.allWakes += perSecond;
        if (AudioThread(kv.first)) {
            st.audioWakes += perSecond;
        }
        st.busiest.emplace_back(perSecond, kv.first);
    }
    std::sort(st.busiest.rbegin(), st.busiest.rend());
    return st;
}

void Print(const char *name, const Stretch &st, double targetPct)
{
    std::printf("[ idle    ] %-22s program %.2f %% of a core (target <= %.1f %%: %s), sound server %.2f %%; "
                "wake-ups a second: audio threads %.1f, all %.1f\n",
                name, st.programPct, targetPct, st.programPct <= targetPct ? "met" : "MISSED", st.serverPct,
                st.audioWakes, st.allWakes);
    std::printf("[ threads ] %-22s", name);
    for (size_t i = 0; i < std::min<size_t>(10, st.busiest.size()); ++i) {
        if (st.busiest[i].first >= 0.5) {
            std::printf(" %s %.1f/s;", st.busiest[i].second.c_str(), st.busiest[i].first);
        }
    }
    std::printf("\n");
}

// The desk both cases run on: a sound server of the bench's own playing the
// user's music, the endpoint stand-in, and the installed program started.
struct Desk {
    nuvi::testing::TempDir tmp;
    nuvi::testing::PulseDaemon pulse{tmp.file("pulse")};
    std::unique_ptr<Music> music;
    nuvi::testing::TempDir media;
    Room room;
    std::unique_ptr<Program> program;

    // Empty when all is up, else why not.
    std::string Up(const char *caseName)
    {
        if (!pulse.up()) {
            return pulse.error();
        }
        const std::string wav = tmp.file("music.wav");
        if (!pulse.Pactl({"load-module", "module-null-sink", "sink_name=music", "rate=48000"}) ||
            !nuvi::testing::RunProgram({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "60",
                                        "sine", "440", "sine", "660"})) {
            return "the music could not be set up (pactl, sox)";
        }
        music = std::make_unique<Music>(wav);
        room.SetMediaDir(media.path());
        if (!room.Open([](unsigned salt) { return OwnLoopback(3, salt); }, Trust::kInstalledCa,
                       [](endpoint::Scenario &sc) { sc.answerShareStart = true; })) {
            return "the stand-in did not start";
        }
        ProgramSetup setup;
        setup.installedMedia = true;
        setup.systemKeys["default-pcmute"] = "true";
        setup.systemKeys["hide-window-after-share"] = "false";
        program = std::make_unique<Program>(caseName);
        if (!program->Start(setup)) {
            return "the program did not start: " + program->Tail();
        }
        return {};
    }
};

void BM_ProgramIdle(benchmark::State &state)
{
    const int seconds = StretchSeconds();
    Desk desk;
    const std::string why = desk.Up("program_idle");
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    Program &program = *desk.program;
    Room &room = desk.room;
    nuvi::testing::PulseDaemon &pulse = desk.pulse;
    for (auto _ : state) {
        std::this_thread::sleep_for(kSettle);
        const Stretch idle = Measure(program.pid(), pulse.pid(), seconds);
        ConnectByCode(program, room);
        if (::testing::Test::HasFatalFailure()) {
            state.SkipWithError(("no connection: " + program.Tail()).c_str());
            return;
        }
        std::this_thread::sleep_for(kSettle);
        const Stretch connected = Measure(program.pid(), pulse.pid(), seconds);
        const size_t started = program.Count(kShareStarted);
        const size_t stopped = program.Count(kStopResult);
        if (!ClickShareButton(program, kShareCalled) || !program.WaitLog(kShareStarted, started + 1)) {
            state.SkipWithError(("no share: " + program.Tail()).c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (!ClickShareButton(program, kStopCalled) || !program.WaitLog(kStopResult, stopped + 1)) {
            state.SkipWithError(("the share did not stop: " + program.Tail()).c_str());
            return;
        }
        std::this_thread::sleep_for(kSettle);
        const Stretch afterShare = Measure(program.pid(), pulse.pid(), seconds);
        pulse.Stop();
        std::this_thread::sleep_for(kSettle);
        const Stretch gone = Measure(program.pid(), 0, seconds);

        Print("not connected", idle, 0.3);
        Print("connected", connected, 0.5);
        Print("after a share", afterShare, 0.5);
        Print("sound server gone", gone, 1.0);
        std::printf("[ targets ] not connected, audio threads <= 20 wake-ups a second: %s\n",
                    idle.audioWakes <= 20.0 ? "met" : "MISSED");
        state.counters["idle_pct"] = idle.programPct;
        state.counters["idle_audio_wakes"] = idle.audioWakes;
        state.counters["connected_pct"] = connected.programPct;
        state.counters["connected_audio_wakes"] = connected.audioWakes;
        state.counters["after_share_pct"] = afterShare.programPct;
        state.counters["after_share_audio_wakes"] = afterShare.audioWakes;
        state.counters["server_gone_pct"] = gone.programPct;
    }
}

// ---- sharing memory beside a plain pipeline ----

constexpr int kShareWidth = 1920;
constexpr int kShareHeight = 1080;
constexpr auto kRssPeriod = std::chrono::milliseconds(250);

int ShareSeconds()
{
    const char *text = std::getenv("NUVI_SHARE_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 20;
    return seconds > 0 ? seconds : 20;
}

// VmRSS of a process in KiB, 0 when it is gone.
long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// A window over the whole screen whose grey tiles move 20 times a second,
// so both roads encode a screen that changes.
class Mover {
public:
    ~Mover() { Stop(); }

    bool Start()
    {
        if (!cover_.Open(nullptr, kShareWidth, kShareHeight)) {
            return false;
        }
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        cover_.Close();
    }

private:
    void Run()
    {
        constexpr int kTile = 40;
        Display *const dpy = cover_.dpy();
        auto due = std::chrono::steady_clock::now();
        for (unsigned n = 0; !stop_; ++n) {
            for (int y = 0; y < kShareHeight; y += kTile) {
                for (int x = static_cast<int>((n * 4) % 480); x < kShareWidth; x += 2 * kTile) {
                    const unsigned grey = (static_cast<unsigned>(x * 7 + y * 13) + n * 29u) & 0xFFu;
                    XSetForeground(dpy, cover_.gc(), grey * 0x010101u);
                    XFillRectangle(dpy, cover_.win(), cover_.gc(), x, y, kTile, kTile);
                }
            }
            XSync(dpy, False);
            due += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(due);
        }
    }

    bench::CoverWindow cover_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// The plain pipeline: the screen and the music's monitor into libx264 and
// libopus, each to a loopback port of its own.
class PlainPipeline {
public:
    ~PlainPipeline() { Stop(); }

    bool Start(const std::string &display, uint16_t videoPort, uint16_t audioPort)
    {
        const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab",
            "-framerate", "20", "-video_size", "1920x1080", "-i", display, "-f", "pulse", "-i", "music.monitor",
            "-map", "0:v", "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-threads", "4", "-b:v", "4M", "-f",
            "rtp", "-payload_type", "96", "rtp://127.0.0.1:" + std::to_string(videoPort) + "?pkt_size=1200",
            "-map", "1:a", "-c:a", "libopus", "-b:a", "64k", "-f", "rtp", "-payload_type", "111",
            "rtp://127.0.0.1:" + std::to_string(audioPort)};
        std::vector<char *> argv;
        for (const std::string &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        return posix_spawnp(&pid_, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0;
    }

    pid_t pid() const { return pid_; }

    // Still running (not ended on an error of its own).
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// Samples a process's resident memory over seconds.
std::vector<long> SampleResident(pid_t pid, int seconds)
{
    std::vector<long> kb;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        kb.push_back(ResidentKb(pid));
        std::this_thread::sleep_for(kRssPeriod);
    }
    return kb;
}

double MedianMb(std::vector<long> kb)
{
    if (kb.empty()) {
        return 0;
    }
    std::sort(kb.begin(), kb.end());
    return static_cast<double>(kb[kb.size() / 2]) / 1024.0;
}

double PeakMb(const std::vector<long> &kb)
{
    return kb.empty() ? 0.0 : static_cast<double>(*std::max_element(kb.begin(), kb.end())) / 1024.0;
}

void BM_ShareMemory(benchmark::State &state)
{
    constexpr int kRounds = 2;
    const int seconds = ShareSeconds();
    Desk desk;
    const std::string why = desk.Up("share_memory");
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    Program &program = *desk.program;
    Room &room = desk.room;
    ConnectByCode(program, room);
    if (::testing::Test::HasFatalFailure()) {
        state.SkipWithError(("no connection: " + program.Tail()).c_str());
        return;
    }
    const nuvi::testing::LoopbackUdp videoPort;
    const nuvi::testing::LoopbackUdp audioPort;
    const char *display = std::getenv("DISPLAY");
    for (auto _ : state) {
        std::this_thread::sleep_for(kSettle);
        const double connectedMb = MedianMb(SampleResident(program.pid(), 5));
        std::vector<long> ours;
        std::vector<long> peer;
        for (int round = 0; round < kRounds; ++round) {
            const size_t started = program.Count(kShareStarted);
            const size_t stopped = program.Count(kStopResult);
            if (!ClickShareButton(program, kShareCalled) || !program.WaitLog(kShareStarted, started + 1)) {
                state.SkipWithError(("no share: " + program.Tail()).c_str());
                return;
            }
            Mover mover;
            if (!mover.Start()) {
                state.SkipWithError("no display for the moving window");
                return;
            }
            std::this_thread::sleep_for(kSettle);
            const std::vector<long> o = SampleResident(program.pid(), seconds);
            mover.Stop();
            if (!ClickShareButton(program, kStopCalled) || !program.WaitLog(kStopResult, stopped + 1)) {
                state.SkipWithError(("the share did not stop: " + program.Tail()).c_str());
                return;
            }
            PlainPipeline ffmpeg;
            if (!mover.Start() || display == nullptr ||
                !ffmpeg.Start(display, videoPort.port(), audioPort.port())) {
                state.SkipWithError("ffmpeg did not start");
                return;
            }
            std::this_thread::sleep_for(kSettle);
            const std::vector<long> p = SampleResident(ffmpeg.pid(), seconds);
            if (!ffmpeg.Running()) {
                state.SkipWithError("ffmpeg ended before its stretch did");
                return;
            }
            ffmpeg.Stop();
            mover.Stop();
            std::printf("[ memory  ] round %d: sharing %.1f MB (peak %.1f), ffmpeg %.1f MB (peak %.1f): %.2fx\n",
                        round + 1, MedianMb(o), PeakMb(o), MedianMb(p), PeakMb(p), MedianMb(o) / MedianMb(p));
            ours.insert(ours.end(), o.begin(), o.end());
            peer.insert(peer.end(), p.begin(), p.end());
        }
        const double ratio = MedianMb(ours) / MedianMb(peer);
        std::printf("[ memory  ] connected %.1f MB; sharing %.1f MB, ffmpeg %.1f MB: %.2fx (target <= 1.2: %s)\n",
                    connectedMb, MedianMb(ours), MedianMb(peer), ratio, ratio <= 1.2 ? "met" : "MISSED");
        state.counters["connected_MB"] = connectedMb;
        state.counters["sharing_MB"] = MedianMb(ours);
        state.counters["sharing_peak_MB"] = PeakMb(ours);
        state.counters["peer_MB"] = MedianMb(peer);
        state.counters["ratio"] = ratio;
    }
}

}  // namespace

BENCHMARK(BM_ProgramIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ShareMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return bench::RunProgramBenchmarks(argc, argv);
}

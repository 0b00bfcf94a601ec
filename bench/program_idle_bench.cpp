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
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "program_test_support.h"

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

void BM_ProgramIdle(benchmark::State &state)
{
    const int seconds = StretchSeconds();
    nuvi::testing::TempDir tmp;
    nuvi::testing::PulseDaemon pulse(tmp.file("pulse"));
    if (!pulse.up()) {
        state.SkipWithError(pulse.error().c_str());
        return;
    }
    const std::string wav = tmp.file("music.wav");
    if (!pulse.Pactl({"load-module", "module-null-sink", "sink_name=music", "rate=48000"}) ||
        !nuvi::testing::RunProgram({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "60", "sine",
                                    "440", "sine", "660"})) {
        state.SkipWithError("the music could not be set up (pactl, sox)");
        return;
    }
    Music music(wav);
    nuvi::testing::TempDir media;
    Room room;
    room.SetMediaDir(media.path());
    if (!room.Open([](unsigned salt) { return OwnLoopback(3, salt); }, Trust::kInstalledCa,
                   [](endpoint::Scenario &sc) { sc.answerShareStart = true; })) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    ProgramSetup setup;
    setup.installedMedia = true;
    setup.systemKeys["default-pcmute"] = "true";
    setup.systemKeys["hide-window-after-share"] = "false";
    Program program("program_idle");
    if (!program.Start(setup)) {
        state.SkipWithError(("the program did not start: " + program.Tail()).c_str());
        return;
    }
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

}  // namespace

BENCHMARK(BM_ProgramIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return bench::RunProgramBenchmarks(argc, argv);
}

// Sound latency of a share: from a tone burst played into the engine's
// "NuviLoop.speaker" to its onset in what reached the endpoint's media sink.
//
//  - ours: the installed program (pontivar_client from a staged tree, every
//    shipped module, the real audio engine) sharing to the endpoint
//    stand-in on loopback, over a PulseAudio daemon of the bench's own, on
//    an Xvfb of its own; the sink opens the session's keys and hands each
//    packet to this bench, which takes the Opus block out of the redundant
//    audio and decodes it with libopus;
//  - the peer a user would pick: ffmpeg -f pulse -i NuviLoop.speaker.monitor
//    -c:a libopus -b:a 64k -f rtp into a receiver of the bench's own that
//    decodes with libopus the same way.
// Both listen to the same bursts at the same time, so every burst is
// measured on both roads under the same load. A burst starts when its first
// sample plays in the sink (the player's write time plus the latency
// PulseAudio reports for it); its onset is the arrival time of the packet
// whose decoded sound first rises above -30 dBFS over 5 ms after at least
// 100 ms of quiet. CPU per second of sound, both sides alike with their
// PulseAudio client threads: ours is the program's audio engine threads
// (names beginning "AUD" or "Aud") and its PulseAudio mainloop threads
// ("threaded-ml"), the peer's the whole ffmpeg process. Nothing is asserted; the figures and the targets
// (p95 <= 150 ms, ours <= peer + 40 ms, CPU <= 1.5 x peer) are printed.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opus/opus.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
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

using Clock = std::chrono::steady_clock;
using namespace program_test;

constexpr char kLoopSink[] = "NuviLoop.speaker";
constexpr int kRate = 48000;
constexpr int kBursts = 50;
constexpr int kBurstMs = 100;
constexpr int kChunkFrames = kRate / 100;  // the player writes 10 ms at a time
constexpr double kOnsetDb = -30.0;
constexpr double kQuietDb = -45.0;
constexpr int kWindow = kRate / 200;  // 5 ms
constexpr int kQuietWindows = 20;     // 100 ms
constexpr uint8_t kRedPayloadType = 127;

// ---- packets ----

// The payload of an RTP packet (after CSRCs and extension, less padding).
bool RtpPayload(const uint8_t *p, size_t n, uint8_t *pt, const uint8_t **payload, size_t *size)
{
    if (n < 12 || (p[0] >> 6) != 2) {
        return false;
    }
    size_t at = 12 + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0) {
        if (n < at + 4) {
            return false;
        }
        at += 4 + 4u * static_cast<size_t>(p[at + 2] << 8 | p[at + 3]);
    }
    size_t end = n;
    if ((p[0] & 0x20u) != 0 && n > at) {
        end = n - std::min<size_t>(p[n - 1], n - at);
    }
    if (at >= end) {
        return false;
    }
    *pt = p[1] & 0x7Fu;
    *payload = p + at;
    *size = end - at;
    return true;
}

// The primary block of an RFC 2198 payload.
bool RedPrimary(const uint8_t *p, size_t n, uint8_t *pt, const uint8_t **data, size_t *size)
{
    size_t at = 0;
    size_t redundant = 0;
    while (at < n && (p[at] & 0x80u) != 0) {
        if (at + 4 > n) {
            return false;
        }
        redundant += static_cast<size_t>((p[at + 2] & 0x03u) << 8 | p[at + 3]);
        at += 4;
    }
    if (at >= n) {
        return false;
    }
    *pt = p[at] & 0x7Fu;
    at += 1 + redundant;
    if (at >= n) {
        return false;
    }
    *data = p + at;
    *size = n - at;
    return true;
}

// ---- onsets ----

// Decodes one Opus stream (mono) and notes when a burst begins: the arrival
// time of the packet whose sound first rises above kOnsetDb after quiet.
class Onsets {
public:
    Onsets()
    {
        int err = 0;
        dec_ = opus_decoder_create(kRate, 1, &err);
    }
    ~Onsets() { opus_decoder_destroy(dec_); }
    Onsets(const Onsets &) = delete;
    Onsets &operator=(const Onsets &) = delete;

    void Packet(const uint8_t *opus, size_t n, Clock::time_point at)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (dec_ == nullptr) {
            return;
        }
        const int got = opus_decode(dec_, opus, static_cast<opus_int32>(n), pcm_, 5760, 0);
        if (got < 0) {
            ++errors_;
            return;
        }
        ++packets_;
        for (int i = 0; i < got; ++i) {
            sum_ += static_cast<double>(pcm_[i]) * pcm_[i];
            if (++filled_ < kWindow) {
                continue;
            }
            const double rms = std::sqrt(sum_ / kWindow) / 32768.0;
            const double db = 20.0 * std::log10(std::max(rms * std::sqrt(2.0), 1e-9));
            sum_ = 0;
            filled_ = 0;
            if (armed_ && db > kOnsetDb) {
                onsets_.push_back(at);
                armed_ = false;
                quiet_ = 0;
            } else if (!armed_) {
                quiet_ = db < kQuietDb ? quiet_ + 1 : 0;
                armed_ = quiet_ >= kQuietWindows;
            }
        }
    }
    std::vector<Clock::time_point> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Clock::time_point> out;
        out.swap(onsets_);
        return out;
    }
    uint64_t packets() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return packets_;
    }
    uint64_t errors() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return errors_;
    }

private:
    mutable std::mutex lock_;
    OpusDecoder *dec_ = nullptr;
    opus_int16 pcm_[5760];
    double sum_ = 0;
    int filled_ = 0;
    bool armed_ = false;
    int quiet_ = 0;
    uint64_t packets_ = 0;
    uint64_t errors_ = 0;
    std::vector<Clock::time_point> onsets_;
};

// ---- the player ----

// Silence and bursts of a 997 Hz tone at -12 dBFS (stereo s16) into the loop
// sink, through a playback stream with a short buffer; the write paces it.
class Player {
public:
    ~Player()
    {
        if (s_ != nullptr) {
            pa_simple_free(s_);
        }
    }
    bool Open(std::string *why)
    {
        const pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(4 * kChunkFrames * 3);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        int err = 0;
        s_ = pa_simple_new(nullptr, "nuvi-sound-bench", PA_STREAM_PLAYBACK, kLoopSink, "bursts", &spec, nullptr,
                           &attr, &err);
        if (s_ == nullptr) {
            *why = std::string("no playback stream into the loop sink: ") + pa_strerror(err);
        }
        return s_ != nullptr;
    }
    bool Silence(int ms)
    {
        const std::vector<int16_t> zero(2 * kChunkFrames, 0);
        for (int frames = ms * (kRate / 1000); frames > 0; frames -= kChunkFrames) {
            const size_t n = static_cast<size_t>(std::min(frames, kChunkFrames));
            if (pa_simple_write(s_, zero.data(), n * 4, nullptr) < 0) {
                return false;
            }
        }
        return true;
    }
    // One burst; *start is when its first sample plays.
    bool Burst(Clock::time_point *start)
    {
        int err = 0;
        const pa_usec_t latency = pa_simple_get_latency(s_, &err);
        *start = Clock::now() + std::chrono::microseconds(latency);
        const double amp = 32768.0 * std::pow(10.0, -12.0 / 20.0);
        std::vector<int16_t> chunk(2 * kChunkFrames);
        for (int c = 0; c < kBurstMs / 10; ++c) {
            for (int i = 0; i < kChunkFrames; ++i) {
                const double t = static_cast<double>(c * kChunkFrames + i) / kRate;
                const auto v = static_cast<int16_t>(amp * std::sin(2 * M_PI * 997.0 * t));
                chunk[2 * i] = v;
                chunk[2 * i + 1] = v;
            }
            if (pa_simple_write(s_, chunk.data(), chunk.size() * 2, nullptr) < 0) {
                return false;
            }
        }
        return true;
    }

private:
    pa_simple *s_ = nullptr;
};

// ---- the peer ----

// ffmpeg capturing the loop sink's monitor to Opus RTP on loopback, and the
// receiver it sends to.
class Peer {
public:
    ~Peer() { Stop(); }
    bool Start(std::string *why)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            *why = "no receiver socket";
            return false;
        }
        const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        const std::string monitor = std::string(kLoopSink) + ".monitor";
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-f",  "pulse", "-i",
                                         monitor,  "-c:a",     "libopus",   "-b:a", "64k", "-f",    "rtp",
                                         url};
        std::vector<char *> argv;
        for (std::string &s : args) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            *why = nuvi::testing::MissingPeer("ffmpeg");
            return false;
        }
        reader_ = std::thread([this] { Read(); });
        return true;
    }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    double Cpu() const { return pid_ > 0 ? bench::StatCpu("/proc/" + std::to_string(pid_) + "/stat") : 0; }
    Onsets &onsets() { return onsets_; }

private:
    void Read()
    {
        std::vector<uint8_t> buf(2048);
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
            const Clock::time_point at = Clock::now();
            uint8_t pt = 0;
            const uint8_t *payload = nullptr;
            size_t size = 0;
            if (n > 0 && RtpPayload(buf.data(), static_cast<size_t>(n), &pt, &payload, &size) &&
                (pt < 72 || pt > 79)) {  // not RTCP
                onsets_.Packet(payload, size, at);
            }
        }
    }

    int fd_ = -1;
    pid_t pid_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    Onsets onsets_;
};

// ---- ours ----

// CPU seconds of another process's threads, by thread id, with their names.
std::map<std::string, std::pair<std::string, double>> ThreadCpu(pid_t pid)
{
    std::map<std::string, std::pair<std::string, double>> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string &tid : nuvi::testing::DirEntries(tasks)) {
        std::ifstream comm(tasks + "/" + tid + "/comm");
        std::string name;
        std::getline(comm, name);
        out[tid] = {name, bench::StatCpu(tasks + "/" + tid + "/stat")};
    }
    return out;
}

bool AudioThread(const std::string &name)
{
    return name.compare(0, 3, "AUD") == 0 || name.compare(0, 3, "Aud") == 0;
}

// libpulse's threaded mainloop names its thread so.
bool PulseThread(const std::string &name)
{
    return name == "threaded-ml";
}

// The installed program sharing to the stand-in, with sound.
struct Share {
    nuvi::testing::TempDir tmp;
    std::unique_ptr<nuvi::testing::PulseDaemon> pulse;
    nuvi::testing::TempDir media;
    Onsets ours;  // the sink's reader feeds it until the room goes
    Room room;
    std::unique_ptr<Program> program;
    std::string why;

    bool Up()
    {
        pulse = std::make_unique<nuvi::testing::PulseDaemon>(tmp.file("pulse"));
        if (!pulse->up()) {
            why = pulse->error();
            return false;
        }
        room.SetMediaDir(media.path());
        if (!room.Open([](unsigned salt) { return OwnLoopback(3, salt); }, Trust::kInstalledCa,
                       [](endpoint::Scenario &sc) { sc.answerShareStart = true; })) {
            why = "the stand-in did not start";
            return false;
        }
        ProgramSetup setup;
        setup.installedMedia = true;
        setup.systemKeys["default-pcmute"] = "true";
        setup.systemKeys["hide-window-after-share"] = "false";
        program = std::make_unique<Program>("sound_latency");
        if (!program->Start(setup)) {
            why = "the program did not start: " + program->Tail();
            return false;
        }
        ConnectByCode(*program, room);
        if (::testing::Test::HasFatalFailure()) {
            why = "no connection: " + program->Tail();
            return false;
        }
        room.ep().media().SetPayloadCheck([this](const uint8_t *p, size_t n) {
            const Clock::time_point at = Clock::now();
            uint8_t pt = 0;
            const uint8_t *payload = nullptr;
            size_t size = 0;
            if (RtpPayload(p, n, &pt, &payload, &size) && pt == kRedPayloadType &&
                RedPrimary(payload, size, &pt, &payload, &size) && pt == kShareAudioPayloadType) {
                ours.Packet(payload, size, at);
            }
            return true;
        });
        if (!ClickShareButton(*program, kShareCalled) || !program->WaitLog(kShareStarted)) {
            why = "no share: " + program->Tail();
            return false;
        }
        if (!room.ep().media().WaitCounts(
                [](const endpoint::MediaCounts &c) {
                    for (const auto &s : c.bySsrc) {
                        if (s.second.opusPackets > 50) {
                            return true;
                        }
                    }
                    return false;
                },
                kBound)) {
            why = "no sound reached the sink";
            return false;
        }
        return true;
    }
};

double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Latency of each burst: from its start to the first onset after it (within
// a second); bursts with none count as missed.
std::vector<double> Match(const std::vector<Clock::time_point> &starts, const std::vector<Clock::time_point> &onsets,
                          int *missed)
{
    std::vector<double> ms;
    *missed = 0;
    for (const Clock::time_point &s : starts) {
        auto it = std::find_if(onsets.begin(), onsets.end(), [&](const Clock::time_point &o) { return o >= s; });
        const double d = it != onsets.end() ? std::chrono::duration<double, std::milli>(*it - s).count() : 1e9;
        if (d < 1000.0) {
            ms.push_back(d);
        } else {
            ++*missed;
        }
    }
    return ms;
}

void BM_ShareSoundLatency(benchmark::State &state)
{
    Share share;
    if (!share.Up()) {
        state.SkipWithError(share.why.c_str());
        return;
    }
    Peer peer;
    Player player;
    std::string why;
    if (!player.Open(&why) || !peer.Start(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Both roads settle (the peer's capture and encoder start, the share's
    // jitter buffers fill) before the first burst.
    if (!player.Silence(3000)) {
        state.SkipWithError("the player's stream failed");
        return;
    }
    share.ours.Take();
    peer.onsets().Take();
    std::vector<Clock::time_point> starts;
    const auto before = ThreadCpu(share.program->pid());
    const double peerBefore = peer.Cpu();
    const Clock::time_point began = Clock::now();
    for (auto _ : state) {
        for (int k = 0; k < kBursts; ++k) {
            Clock::time_point start;
            // Gaps of 400 to 419 ms: bursts fall at every place of a 20 ms packet.
            if (!player.Silence(400 + (7 * k) % 20) || !player.Burst(&start)) {
                state.SkipWithError("the player's stream failed");
                return;
            }
            starts.push_back(start);
        }
        (void)player.Silence(1000);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const auto after = ThreadCpu(share.program->pid());
    const double peerCpu = peer.Cpu() - peerBefore;
    double oursCpu = 0;
    double oursPulseCpu = 0;
    std::vector<std::pair<double, std::string>> busiest;
    for (const auto &kv : after) {
        const auto was = before.find(kv.first);
        const double spent = kv.second.second - (was != before.end() ? was->second.second : 0.0);
        if (AudioThread(kv.second.first)) {
            oursCpu += spent;
        } else if (PulseThread(kv.second.first)) {
            oursPulseCpu += spent;
        }
        busiest.emplace_back(spent, kv.second.first);
    }
    std::sort(busiest.rbegin(), busiest.rend());
    int oursMissed = 0;
    int peerMissed = 0;
    const std::vector<double> oursMs = Match(starts, share.ours.Take(), &oursMissed);
    const std::vector<double> peerMs = Match(starts, peer.onsets().Take(), &peerMissed);
    peer.Stop();
    if (oursMs.empty() || peerMs.empty()) {
        state.SkipWithError(oursMs.empty() ? "no burst reached the sink" : "no burst reached the peer's receiver");
        return;
    }
    const double p50 = Percentile(oursMs, 0.50);
    const double p95 = Percentile(oursMs, 0.95);
    const double peerP50 = Percentile(peerMs, 0.50);
    const double peerP95 = Percentile(peerMs, 0.95);
    const double oursPulseCpuMs = 1000.0 * oursPulseCpu / seconds;
    const double oursCpuMs = 1000.0 * (oursCpu + oursPulseCpu) / seconds;
    const double peerCpuMs = 1000.0 * peerCpu / seconds;
    state.counters["ours_p50_ms"] = p50;
    state.counters["ours_p95_ms"] = p95;
    state.counters["peer_p50_ms"] = peerP50;
    state.counters["peer_p95_ms"] = peerP95;
    state.counters["ours_missed"] = oursMissed;
    state.counters["peer_missed"] = peerMissed;
    state.counters["ours_cpu_ms_per_s"] = oursCpuMs;
    state.counters["ours_pulse_cpu_ms_per_s"] = oursPulseCpuMs;
    state.counters["peer_cpu_ms_per_s"] = peerCpuMs;
    std::printf("[ latency ] ours p50 %.1f ms p95 %.1f ms (%zu bursts, %d missed, %llu packets, %llu refused); "
                "peer p50 %.1f ms p95 %.1f ms (%zu bursts, %d missed)\n",
                p50, p95, oursMs.size(), oursMissed, static_cast<unsigned long long>(share.ours.packets()),
                static_cast<unsigned long long>(share.ours.errors()), peerP50, peerP95, peerMs.size(), peerMissed);
    std::printf("[ cpu     ] ours %.1f ms per second of sound (audio engine %.1f, its PulseAudio threads %.1f), "
                "peer %.1f ms (ffmpeg, its PulseAudio thread included); ratio %.2f\n",
                oursCpuMs, oursCpuMs - oursPulseCpuMs, oursPulseCpuMs, peerCpuMs,
                peerCpuMs > 0 ? oursCpuMs / peerCpuMs : 0.0);
    std::printf("[ targets ] p95 <= 150 ms: %s; ours <= peer + 40 ms: p50 %s, p95 %s; cpu <= 1.5 x peer: %s\n",
                p95 <= 150.0 ? "met" : "MISSED", p50 <= peerP50 + 40.0 ? "met" : "MISSED",
                p95 <= peerP95 + 40.0 ? "met" : "MISSED", oursCpuMs <= 1.5 * peerCpuMs ? "met" : "MISSED");
    std::printf("[ threads ] busiest of the program:");
    for (size_t i = 0; i < std::min<size_t>(8, busiest.size()); ++i) {
        std::printf(" %s %.0f ms/s;", busiest[i].second.c_str(), 1000.0 * busiest[i].first / seconds);
    }
    std::printf("\n[ threads ] of the audio engine and its PulseAudio client:");
    for (const auto &b : busiest) {
        if ((AudioThread(b.second) || PulseThread(b.second)) && b.first * 1000.0 / seconds >= 0.5) {
            std::printf(" %s %.1f ms/s;", b.second.c_str(), 1000.0 * b.first / seconds);
        }
    }
    std::printf("\n");
}

}  // namespace

BENCHMARK(BM_ShareSoundLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return bench::RunProgramBenchmarks(argc, argv);
}

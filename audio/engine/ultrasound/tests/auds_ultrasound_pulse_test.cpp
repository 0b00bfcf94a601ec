// The ultrasound scan with real sound: a PulseAudio daemon of the test's own
// with the null sink test_spk at 48 kHz and an internal microphone remapped
// from its monitor, on which the device monitor makes "NuviUltraMic"; the
// real engine library, opened by absolute path and started on a
// configuration root of the test's own with the shipped engine and HAL
// files; nuvi_beacon's WAV played into test_spk with paplay. Switching the
// scan on (MSG_ACTIVATE_DEVICE for the ultrasound microphone, as the audio
// server sends it) must bring engine event 7 with sub type 21 and the code,
// raised by the master control task from the ultrasound task's message 18.
// The server cases run the audio server's tasks as the program does, which
// load the engine themselves; a client of the audio API switches the scan on
// and must get EVENT_PROJECTION_CODE_FIND with the code.
// Every case runs in a child of its own: the engine starts once per process.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_server_boot.h"
#include "aud_server_main.h"
#include "audio_msg.h"
#include "nae_interface.h"
#include "nuvi_audio.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"

extern char **environ;

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

constexpr u32 kEventMaster = 7;
constexpr u32 kSubProjectionCode = 21;
constexpr u32 kNaeActivateDevice = 1543;  // MSG_ACTIVATE_DEVICE towards the engine
constexpr u32 kUltraMicId = 0xAA000403;  // the shipped engine file's ultrasound microphone
constexpr size_t kWavHeader = 44;
constexpr size_t kBeaconSamples = 40940;
constexpr int kRepeats = 15;               // 12.8 s of beacons
constexpr std::chrono::seconds kServerBound{10};  // the server's created notice
const char kCode[] = "QWERTYUI";
const char *const kConfigFiles[] = {"audio/nuviui_audiocfg.xml", "audio/nuvi_audio_hal_ai.xml",
                                    "audio/nuvi_audio_hal_ao.xml"};

struct Seen {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> codes;  // data of every event 7 / 21, or of every server event 21

    static Seen &Get()
    {
        static Seen seen;
        return seen;
    }
    static void OnLog(const char *, i32, const char *text, void *)
    {
        std::lock_guard<std::mutex> hold(Get().mutex);
        Get().lines.emplace_back(text);
    }
    static void OnEvent(const NAEEvent *event, void *)
    {
        if (event->type != kEventMaster || event->subType != kSubProjectionCode) {
            return;
        }
        std::string data;
        if (event->data != nullptr && event->dataLen > 0) {
            data.assign(static_cast<const char *>(event->data), static_cast<size_t>(event->dataLen));
        }
        std::lock_guard<std::mutex> hold(Get().mutex);
        Get().codes.push_back(data);
    }
    static void OnServerEvent(NuviAudEventId id, uintptr_t, const void *data)
    {
        if (id != EVENT_PROJECTION_CODE_FIND) {
            return;
        }
        std::string code;
        if (data != nullptr) {
            code.assign(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), 9));
        }
        std::lock_guard<std::mutex> hold(Get().mutex);
        Get().codes.push_back(code);
    }
    std::vector<std::string> Codes()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return codes;
    }
};

struct Engine {
    void *handle = nullptr;
    u32 (*init)(void) = nullptr;
    i32 (*subscribe)(NAEEventFn, void *) = nullptr;
    i32 (*setLogger)(NAELogFn, void *) = nullptr;
    u32 (*control)(NAEControlInfo *) = nullptr;

    bool Open(const std::string &path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << dlerror();
            return false;
        }
        init = reinterpret_cast<u32 (*)(void)>(dlsym(handle, "NuviAudioInit"));
        subscribe = reinterpret_cast<i32 (*)(NAEEventFn, void *)>(dlsym(handle, "NAESubscribe"));
        setLogger = reinterpret_cast<i32 (*)(NAELogFn, void *)>(dlsym(handle, "NAESetLogger"));
        control = reinterpret_cast<u32 (*)(NAEControlInfo *)>(dlsym(handle, "NAEControl"));
        return init && subscribe && setLogger && control;
    }

    u32 Activate(u32 deviceId, i32 on)
    {
        NAEControlInfo info{};
        info.cmd = kNaeActivateDevice;
        info.arg1 = static_cast<i32>(deviceId);
        info.arg2 = on;
        return control(&info);
    }
};

std::string AbsoluteLib(const std::string &name)
{
    char resolved[PATH_MAX];
    const std::string path = nuvi::testing::BuildLibDir() + "/" + name;
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A peer started with fixed arguments; stopped by its pid.
class Peer {
public:
    explicit Peer(const std::vector<std::string> &args)
    {
        std::vector<char *> argv;
        std::vector<std::string> copy = args;
        for (std::string &a : copy) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~Peer() { Stop(); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    bool Running() const { return pid_ > 0; }
    // True once it ended by itself (polled, bounded).
    bool WaitEnd(std::chrono::milliseconds bound)
    {
        return WaitFor(
            [&] {
                int status = 0;
                if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                }
                return pid_ <= 0;
            },
            bound);
    }
    void Stop()
    {
        if (pid_ > 0) {
            (void)kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

std::string Le32(u32 v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

class UltraSoundScan : public ::testing::TestWithParam<bool> {
protected:
    UltraSoundScan() : viaServer_(GetParam()) {}

    // In the child: the daemon with the internal microphone, the roots, the
    // engine started.
    void Start()
    {
        pulse_ = std::make_unique<nuvi::testing::PulseDaemon>(tmp_.path() + "/pulse");
        ASSERT_TRUE(pulse_->up()) << pulse_->error();
        ASSERT_TRUE(pulse_->Pactl({"load-module", "module-remap-source", "master=test_spk.monitor",
                                   "source_name=test_internal_mic", "source_properties=device.form_factor=internal"}));
        nuvi::testing::StageConfigFiles(tmp_,
                                        nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        nuvi::testing::ServiceRoots roots;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp_, AUD_SERVER_PROC_NAME, &roots, &error)) << error;
        ASSERT_EQ(0, mkdir((roots.cfg + "audio").c_str(), 0700));
        for (const char *file : kConfigFiles) {
            nuvi::testing::WriteFile(roots.cfg + file,
                                     nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(file)));
        }
        if (viaServer_) {
            // The server's tasks, which start the engine beside the library,
            // and a client of the audio API in the same process.
            // The server's runner on a thread of its own as the service boot
            // starts it (it returns only when the process ends); as the boot
            // does, the client starts once the runner's created notice came.
            ASSERT_EQ(0u, OsMsgInit(OS_SYSCTRL_NAME));
            ASSERT_TRUE(aud_test::StartAudioServer(kServerBound)) << "no created notice";
            ASSERT_EQ(0u, NuviAudioClientInit());
            ASSERT_EQ(0u, NuviAudioWaitForClientReady());
            ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_PROJECTION_CODE_FIND, 1, Seen::OnServerEvent, 0));
            ASSERT_TRUE(WaitFor([] {
                u8 on = 0;
                u64 priv = 0;
                return NuviAudioQueryEvent(EVENT_PROJECTION_CODE_FIND, &on, &priv) == 0 && on != 0;
            })) << "not subscribed";
        } else {
            ASSERT_TRUE(engine_.Open(enginePath_));
            ASSERT_EQ(0, engine_.setLogger(Seen::OnLog, nullptr));
            ASSERT_EQ(0, engine_.subscribe(Seen::OnEvent, nullptr));
            ASSERT_EQ(0u, engine_.init());
        }
        // The device monitor puts its ultrasound source on the internal microphone.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string out;
                return pulse_->Pactl({"list", "short", "sources"}, &out) && out.find("NuviUltraMic") != std::string::npos;
            },
            std::chrono::seconds(20)))
            << "no NuviUltraMic";
    }

    // nuvi_beacon's beacon of kCode, looped kRepeats times, as PCM samples.
    std::vector<short> Looped()
    {
        const std::string one = tmp_.path() + "/beacon.wav";
        EXPECT_TRUE(nuvi::testing::RunProgram({NUVI_BEACON_PATH, "gen", kCode, one}));
        const std::string bytes = nuvi::testing::ReadFile(one);
        EXPECT_EQ(kWavHeader + 2 * kBeaconSamples, bytes.size());
        std::vector<short> beacon(kBeaconSamples);
        memcpy(beacon.data(), bytes.data() + kWavHeader, std::min(bytes.size() - kWavHeader, 2 * kBeaconSamples));
        std::vector<short> out;
        for (int r = 0; r < kRepeats; r++) {
            out.insert(out.end(), beacon.begin(), beacon.end());
        }
        return out;
    }

    std::string Wav(const std::string &name, const std::vector<short> &samples)
    {
        const u32 bytes = static_cast<u32>(samples.size() * 2);
        std::string w = "RIFF" + Le32(36 + bytes) + "WAVEfmt " + Le32(16);
        w += std::string{1, 0, 1, 0};
        w += Le32(48000) + Le32(96000);
        w += std::string{2, 0, 16, 0};
        w += "data" + Le32(bytes);
        w.append(reinterpret_cast<const char *>(samples.data()), bytes);
        const std::string path = tmp_.path() + "/" + name;
        nuvi::testing::WriteFile(path, w);
        return path;
    }

    // Plays path into test_spk, switches the scan on and waits (bounded)
    // for a code; the seconds it took, or -1.
    double ScanFor(const std::string &path, const std::string &want)
    {
        Peer play({"paplay", "--device=test_spk", path});
        EXPECT_TRUE(play.Running());
        const size_t before = Seen::Get().Codes().size();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(0u, Activate(1));
        const bool found = WaitFor(
            [&] {
                const std::vector<std::string> codes = Seen::Get().Codes();
                for (size_t i = before; i < codes.size(); i++) {
                    if (codes[i].c_str() == want) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(10));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(0u, Activate(0));
        play.Stop();
        for (const std::string &code : Seen::Get().Codes()) {
            EXPECT_TRUE(code.c_str() == want || code[0] == '\0') << "a wrong code: " << code.c_str();
        }
        return found ? seconds : -1.0;
    }

    // The scan switched on or off: straight to the engine, or by the API
    // client through the server.
    u32 Activate(i32 on)
    {
        if (viaServer_) {
            return NuviAudioActivateInDevice(kUltraMicId, static_cast<u8>(on));
        }
        return engine_.Activate(kUltraMicId, on);
    }

    const bool viaServer_;
    TempDir tmp_;
    const std::string enginePath_ = AbsoluteLib("libnuvi_audio_engine.so");
    std::unique_ptr<nuvi::testing::PulseDaemon> pulse_;
    Engine engine_;
};

TEST_P(UltraSoundScan, PlayedBeaconIsFound)
{
    ExpectChildPasses([this] {
        Start();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const std::string wav = Wav("loop.wav", Looped());
        const double seconds = ScanFor(wav, kCode);
        EXPECT_GE(seconds, 0.0) << "no code";
        RecordProperty("seconds_to_code", std::to_string(seconds));
        std::printf("code after %.2f s (target 3 s)\n", seconds);
    });
}

// 20 dB down, and with white noise 20 dB below the beacon mixed in.
TEST_P(UltraSoundScan, QuietAndNoisyBeaconsAreFound)
{
    ExpectChildPasses([this] {
        Start();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const std::vector<short> loop = Looped();
        const std::string wav = Wav("loop.wav", loop);
        double power = 0.0;
        for (short s : loop) {
            power += static_cast<double>(s) * s;
        }
        const double rms = std::sqrt(power / static_cast<double>(loop.size())) / 32768.0;
        const std::string quiet = tmp_.path() + "/quiet.wav";
        ASSERT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-af", "volume=-20dB", "-c:a", "pcm_s16le", quiet}));
        // Uniform white noise of amplitude A has an RMS of A / sqrt(3).
        const std::string noisy = tmp_.path() + "/noisy.wav";
        const std::string noise = "anoisesrc=color=white:sample_rate=48000:amplitude=" +
                                  std::to_string(std::sqrt(3.0) * rms / 10.0) + ":duration=13";
        ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-f", "lavfi", "-i",
                                               noise, "-filter_complex",
                                               "[0:a][1:a]amix=inputs=2:duration=first:normalize=0", "-ac", "1",
                                               "-ar", "48000", "-c:a", "pcm_s16le", noisy}));
        for (const std::string &f : {quiet, noisy}) {
            const double seconds = ScanFor(f, kCode);
            EXPECT_GE(seconds, 0.0) << f;
            std::printf("%s: code after %.2f s (target 3 s)\n", f.c_str(), seconds);
        }
    });
}

// Two payload slots zeroed in every pass: the whole file plays, and no
// event carries a code other than the one sent (or the empty one).
TEST_P(UltraSoundScan, BeaconWithZeroedSlotsGivesNoWrongCode)
{
    ExpectChildPasses([this] {
        Start();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        std::vector<short> loop = Looped();
        for (int r = 0; r < kRepeats; r++) {
            for (int slot : {3, 8}) {
                const size_t from = r * kBeaconSamples + 7940 + 3000 * slot;
                std::fill(loop.begin() + static_cast<long>(from), loop.begin() + static_cast<long>(from + 3000), 0);
            }
        }
        const std::string wav = Wav("zeroed.wav", loop);
        Peer play({"paplay", "--device=test_spk", wav});
        ASSERT_TRUE(play.Running());
        EXPECT_EQ(0u, Activate(1));
        EXPECT_TRUE(play.WaitEnd(std::chrono::seconds(30)));
        EXPECT_EQ(0u, Activate(0));
        for (const std::string &code : Seen::Get().Codes()) {
            EXPECT_TRUE(code.c_str() == std::string(kCode) || code[0] == '\0') << "a wrong code: " << code.c_str();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EngineAndServer, UltraSoundScan, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("ThroughServer") : std::string("Engine");
                         });

}  // namespace

// The ultrasound scan of the client end to end with real sound: a PulseAudio
// daemon of the test's own with the null sink test_spk at 48 kHz and an
// internal microphone remapped from its monitor; the audio server's tasks
// with the real engine (booted as the service boot runs them, a small
// "sysctrl" task noting the created notice); the media-control service with
// the init module and the microphone module; the client started with
// PontivarInitialize. nuvi_beacon's beacon, looped by ffmpeg, plays into
// test_spk; PontivarStartUltrasoundScan switches the ultrasound microphone
// on through the microphone module, and the code must come back as the
// client's scan-result notification with status 0.
// The case runs in a child of its own: the services start once per process.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "aud_server_boot.h"
#include "nuvi_testing_pulse.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

extern char **environ;

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

constexpr auto kBound = std::chrono::seconds(20);
const char kCode[] = "QWERTYUI";
const char *const kAudioFiles[] = {"audio/nuviui_audiocfg.xml", "audio/nuvi_audio_hal_ai.xml",
                                   "audio/nuvi_audio_hal_ao.xml"};

// paplay of one file into test_spk; stopped by its pid.
class Player {
public:
    explicit Player(const std::string &path)
    {
        std::string device = "--device=test_spk";
        std::string program = "paplay";
        std::string file = path;
        char *argv[] = {&program[0], &device[0], &file[0], nullptr};
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
    }
    ~Player()
    {
        if (pid_ > 0) {
            (void)kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The scan results (status, code) seen after the first skip ones.
std::vector<std::pair<u32, std::string>> ScanResults(pc_test::NotifyCapture *capture, size_t skip)
{
    std::vector<std::pair<u32, std::string>> results;
    size_t seen = 0;
    for (const pc_test::Notify &n : capture->All()) {
        if (n.id != PONTIVAR_ON_ULTRASOUND_SCAN_RESULT || seen++ < skip) {
            continue;
        }
        PontivarUltrasoundScanResult r{};
        if (n.body.size() == sizeof(r)) {
            memcpy(&r, n.body.data(), sizeof(r));
        }
        results.emplace_back(r.status, std::string(r.projectionCode, strnlen(r.projectionCode, sizeof(r.projectionCode))));
    }
    return results;
}

TEST(UltrasoundScan, APlayedBeaconReachesTheClientAsAScanResult)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        nuvi::testing::PulseDaemon pulse(tmp.path() + "/pulse");
        ASSERT_TRUE(pulse.up()) << pulse.error();
        ASSERT_TRUE(pulse.Pactl({"load-module", "module-remap-source", "master=test_spk.monitor",
                                 "source_name=test_internal_mic", "source_properties=device.form_factor=internal"}));

        // The configuration root with the shipped audio and defaults files,
        // then the log server and the media-control service with the two
        // modules the scan goes through.
        const std::string cfg = pc_test::TestRoot() + "/config/";
        for (const std::string &dir : {cfg, cfg + "om", cfg + "audio"}) {
            ASSERT_TRUE(mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) << dir;
        }
        for (const char *file : {"om/config_default.xml", "om/config_capability.xml"}) {
            nuvi::testing::WriteFile(cfg + file, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(file)));
        }
        for (const char *file : kAudioFiles) {
            nuvi::testing::WriteFile(cfg + file, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(file)));
        }
        pc_test::SetMediaService(true, {"libnuvi_mediacontrol_init_module", "libnuvi_mediacontrol_device_mic"});
        ASSERT_TRUE(pc_test::StartLogServer());

        // The audio server's runner on a thread of its own, as the boot starts it.
        ASSERT_TRUE(aud_test::StartAudioServer(kBound)) << "no created notice";

        pc_test::NotifyCapture *capture = pc_test::StartClient();
        ASSERT_NE(nullptr, capture);

        // The device monitor puts its ultrasound source on the internal microphone.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string out;
                return pulse.Pactl({"list", "short", "sources"}, &out) && out.find("NuviUltraMic") != std::string::npos;
            },
            kBound))
            << "no NuviUltraMic";

        // nuvi_beacon's beacon, 15 passes (12.8 s).
        const std::string one = tmp.path() + "/beacon.wav";
        const std::string loop = tmp.path() + "/loop.wav";
        ASSERT_TRUE(nuvi::testing::RunProgram({NUVI_BEACON_PATH, "gen", kCode, one}));
        ASSERT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-loglevel", "error", "-y", "-stream_loop", "14", "-i", one, "-c:a", "pcm_s16le", loop}));
        Player play(loop);
        ASSERT_TRUE(play.Running());

        // The microphone module lists the ultrasound microphone once the
        // audio server reported it; until then the switch fails.
        const size_t before = capture->Count(PONTIVAR_ON_ULTRASOUND_SCAN_RESULT);
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitFor(
            [&] {
                t0 = std::chrono::steady_clock::now();
                return PontivarStartUltrasoundScan() == 0;
            },
            kBound))
            << "the scan did not switch on";
        const bool found = WaitFor(
            [&] {
                for (const auto &r : ScanResults(capture, before)) {
                    if (r.first == 0 && r.second == kCode) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(10));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(found) << "no scan result with the code";
        std::printf("scan result after %.2f s (target 3 s)\n", seconds);
        EXPECT_EQ(0u, PontivarStopUltrasoundScan());
        // Nothing but the code sent, or a failed (empty) result.
        for (const auto &r : ScanResults(capture, before)) {
            EXPECT_TRUE((r.first == 0 && r.second == kCode) || (r.first == 1 && r.second.empty()))
                << r.first << " " << r.second;
        }
    });
}

}  // namespace

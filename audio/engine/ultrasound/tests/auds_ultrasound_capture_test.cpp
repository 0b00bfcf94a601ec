// The ultrasound road with real sound up to the finder: a PulseAudio daemon
// of the test's own with the null sink test_spk at 48 kHz, the real HAL-in
// library of the build's library folder opening test_spk's monitor as the
// ultrasound microphone (input 60) when the device monitor's open event
// arrives, the real capture task queuing its frames on Q_AI_TO_ULTRA_MIC_F
// and driving the real ultrasound task, nuvi_beacon's beacon played into
// test_spk with paplay. The code arrives at AUDMCTRL (a recording task) as
// message 18. The device monitor's own part (its library finding the
// internal microphone and sending the event) is left out: the test sends
// the open event and sets the find flags as the device-monitor task does.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_hal_ai.h"
#include "aud_monitor_event.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_ultrasound.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "os_file.h"
#include "os_msg.h"

extern char **environ;

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kPortTypeUltra = 26;
constexpr size_t kWavHeader = 44;
constexpr size_t kBeaconSamples = 40940;

std::string StageHalConfig(const std::string &dir)
{
    const std::string root = dir + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    nuvi::testing::WriteFile(
        root + "audio/nuvi_audio_hal_ai.xml",
        "<?xml version=\"1.0\"?>\n<audioconfig>\n"
        "<inputCapability driverType=\"1\" driverId=\"AUDIO_E_PCM_DEV_ULTRA_MIC\" arraymic=\"0\">\n"
        "<item pcmid=\"AUDIO_E_PCM_DEV_ULTRA_MIC\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"9\" "
        "defaultopen=\"false\" endianSwap=\"false\">"
        "<config channels=\"1\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\" start=\"0\" "
        "stop=\"0x7FFFFFFF\" silence=\"0\" silence_size=\"0\" avail_min=\"384\" mode=\"0\"/>"
        "<monitor type=\"AUDIO_PORT_ULTRA_MIC\" inport=\"AUDIO_INPORT_ULTRA_MIC\" openpcm=\"true\"/><device>"
        "<item inport=\"AUDIO_INPORT_ULTRA_MIC\" enable=\"true\" toAm=\"false\" toAo=\"false\" channel=\"1\" "
        "equip=\"AUD_INPUT_E_ULTRA_MIC\" bit=\"16\"/>"
        "</device><driver enable=\"true\" driverType=\"1\"/></item>\n"
        "</inputCapability>\n</audioconfig>\n");
    return root;
}

// The device monitor's open event of its ultrasound source.
AudioMonitorDeviceEvent OpenEvent(const char *name)
{
    AudioMonitorDeviceEvent event;
    memset(&event, 0, sizeof(event));
    event.eventType = 0;
    event.portType = kPortTypeUltra;
    event.valid = 1;
    event.direct = 1;
    event.insert = 1;
    event.hasRate = 1;
    event.pcm.direction = 1;
    event.pcm.channels = 1;
    event.pcm.rate = 48000;
    event.pcm.periodSize = 384;
    event.pcm.periodCount = 4;
    snprintf(event.pcm.name, sizeof(event.pcm.name), "%s", name);
    return event;
}

int CaptureThreads()
{
    int count = 0;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        if (nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind("AudCap_", 0) == 0) {
            count++;
        }
    }
    return count;
}

class Player {
public:
    Player(const std::string &sink, const std::string &file)
    {
        const char *argv[] = {"paplay", "-d", sink.c_str(), file.c_str(), nullptr};
        ok_ = posix_spawnp(&pid_, "paplay", nullptr, nullptr, const_cast<char **>(argv), environ) == 0;
    }
    ~Player()
    {
        if (ok_) {
            (void)kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// The HAL-in library loaded; the capture and ultrasound tasks running;
// AUDMCTRL recording.
class UltraRoad {
public:
    explicit UltraRoad(const std::string &dir)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        audmsgtest::Cpus cpus;
        cpus.local = cpus.master = cpus.codec = 0x10;
        cpus.lists[AUD_CPU_LIST_CONFIG] = {0x10};
        audmsgtest::SetRoute(cpus);
        AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
        ctrl.isCodecCpu = 1;
        ctrl.is3ACpu = 1;
        ctrl.localCpuId = 0x10;
        EXPECT_EQ(0u, AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl)));
        char *folder = realpath(nuvi::testing::BuildLibDir().c_str(), nullptr);
        EXPECT_NE(nullptr, folder);
        EXPECT_EQ(0u, AudCtrlSetLibraryFolder(folder));
        free(folder);
        EXPECT_EQ(0u, AudCtrlLoadAdaptModule(AUDS_HAL_AI_LIBRARY, AUDS_HAL_AO_LIBRARY));
        AudAdaptLoadInfo load = {};
        EXPECT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&load));
        cmd_ = reinterpret_cast<decltype(cmd_)>(OsDLibrarySym(load.aiLibHandle, "AIAdaptCMDControl"));
        EXPECT_NE(nullptr, cmd_);
        master_ = std::make_unique<EngineTask>("AUDMCTRL");
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        EXPECT_EQ(0u, OsMsgRegTask("AUDULTRASOUND", 0, AudUltraSoundMsgHandler));
        ultra_ = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
        EXPECT_EQ(0u, OsMsgRegTask("AUDAI", 0, AudAIMsgHandler));
        capture_ = std::thread([] { (void)AudAITaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAI], __ATOMIC_ACQUIRE) != 0; }));
        u32 roles[5] = {1, 1, 1, 0, 0};
        EXPECT_EQ(AUD_AI_HAL_OK, cmd_(AIADAPT_E_CMD_SET_CPU_INFO, roles));
        root_ = StageHalConfig(dir);
        EXPECT_EQ(AUD_AI_HAL_OK, cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(root_.c_str())));
    }
    ~UltraRoad()
    {
        AudsUltraFindSetActive(0);
        (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
        capture_.join();
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return CaptureThreads() == 0; })) << "capture threads still run";
        (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
        ultra_.join();
        master_.reset();
        log_.reset();
        (void)AudCtrlFreeAdaptModule();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    UltraRoad(const UltraRoad &) = delete;
    UltraRoad &operator=(const UltraRoad &) = delete;

    // The scan switched on as the device-monitor task does it, then the
    // source opened as the device monitor's event opens it.
    u32 ScanOn(const char *source)
    {
        AudsUltraFindRestart();
        AudsUltraFindSetActive(1);
        AudioMonitorDeviceEvent event = OpenEvent(source);
        return cmd_(AIADAPT_E_CMD_MONITOR_EVENT, &event);
    }

    LogRecorder &Log() { return *log_; }

    // The codes AUDMCTRL got as message 18.
    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (const Got &g : master_->All()) {
            if (g.msg.msgId == AUD_ULTRA_MSG_CODE_FIND && g.hasData) {
                codes.push_back(std::string(g.data.c_str()));
            }
        }
        return codes;
    }

private:
    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<EngineTask> master_;
    u32 (*cmd_)(u32, void *) = nullptr;
    std::string root_;
    std::thread capture_;
    std::thread ultra_;
};

// nuvi_beacon's beacon of code, 15 passes (12.8 s), as a WAV; each pass
// through edit.
std::string LoopWav(const nuvi::testing::TempDir &dir, const std::string &code,
                    const std::function<void(std::vector<i16> &)> &edit = nullptr)
{
    const std::string one = dir.file(code + ".wav");
    EXPECT_TRUE(nuvi::testing::RunProgram({NUVI_BEACON_PATH, "gen", code, one}));
    const std::string bytes = nuvi::testing::ReadFile(one);
    EXPECT_EQ(kWavHeader + 2 * kBeaconSamples, bytes.size());
    if (bytes.size() != kWavHeader + 2 * kBeaconSamples) {
        return "";
    }
    std::vector<i16> pass(kBeaconSamples);
    memcpy(pass.data(), bytes.data() + kWavHeader, 2 * kBeaconSamples);
    if (edit) {
        edit(pass);
    }
    std::string passes;
    for (int r = 0; r < 15; r++) {
        passes.append(reinterpret_cast<const char *>(pass.data()), 2 * kBeaconSamples);
    }
    const u32 len = static_cast<u32>(passes.size());
    std::string looped = bytes.substr(0, 40);
    looped += std::string{static_cast<char>(len & 0xFF), static_cast<char>((len >> 8) & 0xFF),
                          static_cast<char>((len >> 16) & 0xFF), static_cast<char>(len >> 24)};
    looped += passes;
    const std::string loop = dir.file(code + "_loop.wav");
    nuvi::testing::WriteFile(loop, looped);
    return loop;
}

double Rms16(const std::string &wav)
{
    const std::string bytes = nuvi::testing::ReadFile(wav);
    double sum = 0.0;
    size_t n = 0;
    for (size_t p = kWavHeader; p + 2 <= bytes.size(); p += 2, n++) {
        i16 v = 0;
        memcpy(&v, bytes.data() + p, 2);
        sum += static_cast<double>(v) * v;
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) / 32768.0 : 0.0;
}

// One scan, four beacons played one after the other into test_spk: as
// made, 20 dB down, with white noise 20 dB below the beacon, and with two
// payload slots zeroed. Each code arrives as message 18; no message carries
// a code that was not played.
TEST(UltraSoundRealCapture, PlayedBeaconsAreFound)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("paplay");
    NUVI_ASSERT_PEER("ffmpeg");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path() + "/pulse");
        ASSERT_TRUE(daemon.up()) << daemon.error();
        const std::string plain = LoopWav(dir, "A1B2C3D4");
        const std::string quiet = dir.file("quiet.wav");
        ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                                               LoopWav(dir, "QWERTYUI"), "-af", "volume=-20dB", "-c:a", "pcm_s16le",
                                               quiet}));
        const std::string noisyIn = LoopWav(dir, "ZX12CV34");
        // Uniform white noise of amplitude A has an RMS of A / sqrt(3).
        const std::string noisy = dir.file("noisy.wav");
        const std::string noise = "anoisesrc=color=white:sample_rate=48000:duration=13:amplitude=" +
                                  std::to_string(std::sqrt(3.0) * Rms16(noisyIn) / 10.0);
        ASSERT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", noisyIn, "-f", "lavfi", "-i", noise,
             "-filter_complex", "[0:a][1:a]amix=inputs=2:duration=first:normalize=0", "-ac", "1", "-ar", "48000",
             "-c:a", "pcm_s16le", noisy}));
        const std::string zeroed = LoopWav(dir, "K7M2P9Q4", [](std::vector<i16> &pass) {
            for (size_t slot : {3u, 8u}) {
                const size_t from = 7940 + 3000 * slot;
                std::fill(pass.begin() + static_cast<long>(from), pass.begin() + static_cast<long>(from + 3000), 0);
            }
        });

        UltraRoad road(dir.path());
        std::vector<std::string> played;
        auto wrongCodes = [&] {
            size_t wrong = 0;
            for (const std::string &c : road.Codes()) {
                wrong += c.empty() || std::find(played.begin(), played.end(), c) != played.end() ? 0 : 1;
            }
            return wrong;
        };
        struct Case {
            const char *what;
            std::string file;
            std::string code;
        };
        const Case cases[] = {
            {"as made", plain, "A1B2C3D4"},
            {"20 dB down", quiet, "QWERTYUI"},
            {"noise 20 dB below", noisy, "ZX12CV34"},
        };
        bool on = false;
        for (const Case &c : cases) {
            played.push_back(c.code);
            Player player("test_spk", c.file);
            ASSERT_TRUE(player.ok());
            const auto t0 = std::chrono::steady_clock::now();
            if (!on) {
                ASSERT_EQ(AUD_AI_HAL_OK, road.ScanOn("test_spk.monitor"));
                on = true;
                EXPECT_TRUE(
                    nuvi::testing::WaitFor([&] { return !road.Log().Matching("ultraInfo first decoding").empty(); }));
                std::printf("first window after %.2f s\n",
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
            EXPECT_TRUE(nuvi::testing::WaitFor(
                [&] {
                    const std::vector<std::string> codes = road.Codes();
                    return std::find(codes.begin(), codes.end(), c.code) != codes.end();
                },
                std::chrono::seconds(10)))
                << c.what << ": no code";
            std::printf("%s: code after %.2f s (target 3 s from the scan)\n", c.what,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        played.push_back("K7M2P9Q4");
        {
            const size_t before = road.Codes().size();
            Player player("test_spk", zeroed);
            ASSERT_TRUE(player.ok());
            // Several seconds of decoding: the codes that keep coming while it
            // plays (the window still held the last beacon) stop with the
            // loss report a little later; wait for ten decodes or the loss.
            EXPECT_TRUE(nuvi::testing::WaitFor(
                [&] {
                    const std::vector<std::string> codes = road.Codes();
                    return std::find(codes.begin() + static_cast<long>(before), codes.end(), std::string()) !=
                           codes.end();
                },
                std::chrono::seconds(15)))
                << "no loss report while the damaged beacon plays";
        }
        EXPECT_EQ(0u, wrongCodes()) << "a code that was not played";
    });
}

}  // namespace

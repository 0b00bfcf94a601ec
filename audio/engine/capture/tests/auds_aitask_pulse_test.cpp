// The capture path with real sound: a PulseAudio daemon of the test's own
// with a 44.1 kHz null sink, the real HAL-in library loaded from the build's
// library folder and bound by the real capture task, ffmpeg's sine played
// into the sink with paplay. The task's frames reach the input's mix queue,
// which the test drains as the capture mixer would.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_hal_ai.h"
#include "aud_monitor_event.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "os_file.h"
#include "os_msg.h"

extern char **environ;

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kWork = AUD_AI_WORK_SAMPLES;
constexpr u32 kInput = AUDIO_INPORT_CAST;
constexpr u32 kChannel = 60;       // CAST's first channel index
constexpr u32 kPortTypeShare = 20;  // the device monitor's port type of the staged device
constexpr double kToneSeconds = 10.0;
constexpr i16 kSilence = 40;       // below this a node counts as silent

// The HAL-in configuration: one PulseAudio record device whose frames are
// the CAST input's, driving the capture task with every frame.
std::string StageHalConfig(const std::string &dir)
{
    const std::string root = dir + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    nuvi::testing::WriteFile(
        root + "audio/nuvi_audio_hal_ai.xml",
        "<?xml version=\"1.0\"?>\n<audioconfig>\n"
        "<inputCapability driverType=\"1\" driverId=\"AUDIO_E_PCM_DEV_SHARE\" arraymic=\"0\">\n"
        "<item pcmid=\"AUDIO_E_PCM_DEV_SHARE\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"9\" "
        "defaultopen=\"false\" endianSwap=\"false\">"
        "<config channels=\"2\" rate=\"44100\" period_size=\"441\" period_count=\"4\" format=\"0\" start=\"0\" "
        "stop=\"0\" silence=\"0\" silence_size=\"0\" avail_min=\"0\" mode=\"0\"/>"
        "<monitor type=\"AUDIO_PORT_SHARE\" inport=\"AUDIO_INPORT_CAST\" plug=\"true\" sample=\"true\" "
        "openpcm=\"true\"/><device>"
        "<item inport=\"AUDIO_INPORT_CAST\" enable=\"true\" toAm=\"true\" toAo=\"false\" channel=\"2\" "
        "equip=\"AUD_INPUT_E_CAST_L\" bit=\"16\"/>"
        "</device><driver enable=\"true\" driverType=\"1\"/></item>\n"
        "</inputCapability>\n</audioconfig>\n");
    return root;
}

AudioMonitorDeviceEvent OpenEvent(const char *name, u32 rate)
{
    AudioMonitorDeviceEvent event;
    memset(&event, 0, sizeof(event));
    event.eventType = 0;
    event.portType = kPortTypeShare;
    event.valid = 1;
    event.direct = 1;
    event.insert = 1;
    event.hasRate = 1;
    event.pcm.direction = 1;
    event.pcm.channels = 2;
    event.pcm.rate = rate;
    event.pcm.periodSize = rate / 100;
    event.pcm.periodCount = 4;
    snprintf(event.pcm.name, sizeof(event.pcm.name), "%s", name);
    return event;
}

// The samples of a 16-bit WAV file's first channel.
std::vector<i16> ReadWavLeft(const std::string &path, u32 channels)
{
    const std::string bytes = nuvi::testing::ReadFile(path);
    std::vector<i16> out;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        u32 size = 0;
        memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            for (size_t p = at + 8; p + 2 * channels <= end; p += 2 * channels) {
                i16 v = 0;
                memcpy(&v, bytes.data() + p, 2);
                out.push_back(v);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

double Rms(const std::vector<i16> &s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; i++) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Frequency from the rising zero crossings, interpolated, over [from, to).
double Frequency(const std::vector<i16> &s, size_t from, size_t to, double rate)
{
    double first = -1;
    double last = -1;
    u32 crossings = 0;
    for (size_t i = from + 1; i < to; i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) {
                first = t;
            } else {
                crossings++;
            }
            last = t;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Threads of this process whose names begin "AudCap_" (the HAL-in
// library's capture threads).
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

// Drains the mix queue of the input on a thread of its own, as the capture
// mixer would; keeps plane 0 of every node.
class MixReader {
public:
    MixReader()
        : thread_([this] {
              EXPECT_TRUE(audmsgtest::AsRealTimeTask()) << "the reader runs as the auto-mixer task";
              while (!stop_.load()) {
                  u32 err = 0;
                  AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_CAST_AI_MIX_F, &err, __FILE__, __LINE__);
                  if (node == nullptr) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  const i16 *s = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      bad_ += (node->samplesPerChannel != kWork || node->channelNum != 2 ||
                               node->frameWord[0] != 48000)
                                  ? 1
                                  : 0;
                      samples_.insert(samples_.end(), s, s + kWork);
                      nodes_++;
                  }
                  (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
              }
          })
    {
    }
    ~MixReader()
    {
        stop_.store(true);
        thread_.join();
    }
    MixReader(const MixReader &) = delete;
    MixReader &operator=(const MixReader &) = delete;

    u32 Nodes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return nodes_;
    }
    u32 Bad() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bad_;
    }
    std::vector<i16> Samples() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    // Nodes whose peak is above the silence floor.
    u32 LoudNodes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        u32 loud = 0;
        for (size_t n = 0; n + kWork <= samples_.size(); n += kWork) {
            i16 peak = 0;
            for (size_t i = n; i < n + kWork; i++) {
                peak = std::max<i16>(peak, static_cast<i16>(std::abs(samples_[i])));
            }
            loud += peak > kSilence ? 1 : 0;
        }
        return loud;
    }

private:
    mutable std::mutex mutex_;
    std::vector<i16> samples_;  // guarded by mutex_
    u32 nodes_ = 0;             // guarded by mutex_
    u32 bad_ = 0;               // guarded by mutex_
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Player {
public:
    Player(const std::string &sink, const std::string &file)
    {
        const char *argv[] = {"paplay", "-d", sink.c_str(), file.c_str(), nullptr};
        ok_ = posix_spawnp(&pid_, "paplay", nullptr, nullptr, const_cast<char **>(argv), environ) == 0;
    }
    bool Wait()
    {
        int status = 0;
        return ok_ && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// ffmpeg's 1 kHz sine at 44.1 kHz, stereo, seconds long.
bool WriteSine(const std::string &path, double seconds)
{
    return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "sine=frequency=1000:sample_rate=44100:duration=" + std::to_string(seconds),
                                      "-af", "volume=4", "-ac", "2", "-c:a", "pcm_s16le", path});
}

// The encoding sites in use as the capture task asks for them: one unless
// a case says otherwise.
std::atomic<u32> g_encSites{1};

bool RecordCorked(const nuvi::testing::PulseDaemon &daemon)
{
    std::string out;
    return daemon.Pactl({"list", "source-outputs"}, &out) && out.find("Corked: yes") != std::string::npos;
}

// The HAL-in library loaded, the capture task bound to it and running.
class CaptureEngine {
public:
    explicit CaptureEngine(const std::string &dir)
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
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        AudAiSetEncSitesInUseQuery([] { return g_encSites.load(); });
        EXPECT_EQ(0u, OsMsgRegTask("AUDAI", 0, AudAIMsgHandler));
        thread_ = std::thread([] {
            EXPECT_TRUE(audmsgtest::AsRealTimeTask()) << "AUDAI runs as the engine runs it";
            (void)AudAITaskEntry(nullptr);
        });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAI], __ATOMIC_ACQUIRE) != 0; }));
        // What the control messages hand the HAL-in library: the processor
        // roles and the configuration root.
        u32 roles[5] = {1, 1, 1, 0, 0};
        EXPECT_EQ(AUD_AI_HAL_OK, cmd_(AIADAPT_E_CMD_SET_CPU_INFO, roles));
        root_ = StageHalConfig(dir);
        EXPECT_EQ(AUD_AI_HAL_OK, cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(root_.c_str())));
    }
    ~CaptureEngine()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
        thread_.join();  // sends the HAL-in library its un-init on the way out
        // Its capture threads end on their own after the un-init; the
        // library goes only once they have.
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return CaptureThreads() == 0; })) << "capture threads still run";
        AudAiSetEncSitesInUseQuery(nullptr);
        g_encSites.store(1);
        log_.reset();
        (void)AudCtrlFreeAdaptModule();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    CaptureEngine(const CaptureEngine &) = delete;
    CaptureEngine &operator=(const CaptureEngine &) = delete;

    u32 Open(const char *name, u32 rate)
    {
        AudioMonitorDeviceEvent event = OpenEvent(name, rate);
        return cmd_(AIADAPT_E_CMD_MONITOR_EVENT, &event);
    }
    LogRecorder &Log() { return *log_; }

private:
    std::unique_ptr<LogRecorder> log_;
    u32 (*cmd_)(u32, void *) = nullptr;
    std::string root_;
    std::thread thread_;
};

// Sends the capture task a sentinel along the road of the HAL thread's
// drives and waits until the task has taken it (it logs a message it does
// not know): every drive sent before has made its frame by then.
bool DrivesTaken(LogRecorder &log)
{
    log.Clear();
    AudioMsg sentinel = audmsgtest::Plain(audmsgtest::kSentinelId);
    if (AudsMscBroadcastMsg(AUD_TASK_AUDHALAI, AUD_TASK_AUDAI, &sentinel, 0) != 0) {
        return false;
    }
    char text[64];
    (void)snprintf(text, sizeof(text), "UnSupport Msg, MsgID[0x%x]", static_cast<unsigned>(audmsgtest::kSentinelId));
    return nuvi::testing::WaitFor([&] { return !log.Matching(text).empty(); });
}

// ffmpeg's 1 kHz sine played into a 44.1 kHz sink arrives as 384-sample
// 48 kHz nodes, as many as the played time holds (one per 8 ms), at 1 kHz
// and at the played level; the input's meter reads the level that its
// formula, 10 ln(RMS / 32767), gives for the played RMS.
TEST(AudAiRealCaptureTest, SineAt44kHzArrivesAsWorkFramesAtItsLevel)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("paplay");
    NUVI_ASSERT_PEER("ffmpeg");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        ASSERT_TRUE(daemon.Pactl({"load-module", "module-null-sink", "sink_name=sink441", "rate=44100"}));
        const std::string tone = dir.file("tone.wav");
        const std::string shortTone = dir.file("short.wav");
        ASSERT_TRUE(WriteSine(tone, kToneSeconds));
        ASSERT_TRUE(WriteSine(shortTone, 4.0));
        const std::vector<i16> played = ReadWavLeft(tone, 2);
        ASSERT_EQ(441000u, played.size());
        const double playedRms = Rms(played, 4410, played.size() - 4410);

        CaptureEngine engine(dir.path());
        MixReader reader;
        ASSERT_EQ(AUD_AI_HAL_OK, engine.Open("sink441.monitor", 44100));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return reader.Nodes() > 100; })) << "no frames reach the mix";
        const u32 before = reader.Nodes();
        {
            Player player("sink441", tone);
            ASSERT_TRUE(player.Wait());
        }
        // The tone's end is still on its way through the server and the HAL.
        const u32 afterPlay = reader.Nodes();
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return reader.Nodes() > afterPlay + 60; }));
        EXPECT_EQ(0u, reader.Bad());

        // The tone's extent in the joined nodes: from its first to its last
        // loud sample.
        const std::vector<i16> got = reader.Samples();
        size_t first = static_cast<size_t>(before) * kWork;
        while (first < got.size() && std::abs(got[first]) <= kSilence) {
            first++;
        }
        size_t last = got.size();
        while (last > first && std::abs(got[last - 1]) <= kSilence) {
            last--;
        }
        ASSERT_GT(last, first) << "the tone did not arrive";
        // One node per 8 ms of the played time (the server may cut a few
        // milliseconds off the stream's start), and no node lost, repeated
        // or silent inside the tone past its onset: from sample to sample
        // the sine moves at most 2 pi f A / 48000 (about 1500 here).
        const double nodes = static_cast<double>(last - first) / kWork;
        EXPECT_NEAR(kToneSeconds * 1000.0 / 8.0, nodes, 6.0) << "nodes of the played 10 s";
        u32 jumps = 0;
        for (size_t i = first + 480; i < last - 480; i++) {
            jumps += std::abs(static_cast<int>(got[i]) - got[i - 1]) > 2000 ? 1 : 0;
        }
        EXPECT_EQ(0u, jumps) << "discontinuities inside the tone";

        const size_t from = first + 4800;
        const size_t to = last - 4800;
        EXPECT_NEAR(1000.0, Frequency(got, from, to, 48000.0), 2.0);
        const double gotRms = Rms(got, from, to);
        EXPECT_NEAR(0.0, 20.0 * std::log10(gotRms / playedRms), 1.0) << gotRms << " vs " << playedRms;

        // The meter: capture is switched off while a tone plays, so the
        // meter keeps its last measurement of the tone.
        const u32 loudBefore = reader.LoudNodes();
        Player player("sink441", shortTone);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return reader.LoudNodes() > loudBefore + 150; }));
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(kInput, 0, 0));
        // The input no longer drives the task: the frames after it are driven here.
        const u32 frames = AudAIGetProCnt();
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(0u, AIAdaptDriveAI());
        }
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return AudAIGetProCnt() >= frames + 3; }));
        const AudAIInPortInfo &meter = AudAIGetAIProInfoPtr()->inPort[kChannel];
        EXPECT_NEAR(10.0 * std::log(playedRms / 32767.0), meter.vol.volDb, 0.5);
        EXPECT_TRUE(player.Wait());
    });
}

// With no encoding site nothing takes the capture: after a second the road
// rests, its stream corked, its thread asleep and no frame made. An
// encoding site opened wakes it at once and a tone played then arrives;
// with the site gone it rests again. Three rounds, so that no wake is lost.
TEST(AudAiRealCaptureTest, IdleRoadRestsAndAnEncodingSiteWakesIt)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("paplay");
    NUVI_ASSERT_PEER("ffmpeg");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        ASSERT_TRUE(daemon.Pactl({"load-module", "module-null-sink", "sink_name=sink441", "rate=44100"}));
        const std::string tone = dir.file("tone.wav");
        ASSERT_TRUE(WriteSine(tone, 1.0));
        g_encSites.store(0);
        CaptureEngine engine(dir.path());
        MixReader reader;
        ASSERT_EQ(AUD_AI_HAL_OK, engine.Open("sink441.monitor", 44100));
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudAiCaptureResting() != 0; }, std::chrono::seconds(10)));
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return RecordCorked(daemon); })) << "the stream records on";
            // The HAL thread drove the task for its last period before it
            // paused the stream: that frame is made before the sentinel.
            ASSERT_TRUE(DrivesTaken(engine.Log())) << "the task never took the sentinel";
            const long switches = nuvi::testing::ThreadSwitches("AudCap_");
            const u32 frames = AudAIGetProCnt();
            // A window to look over, not a wait for an event.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_LE(nuvi::testing::ThreadSwitches("AudCap_") - switches, 3) << "the resting capture thread wakes";
            EXPECT_EQ(frames, AudAIGetProCnt()) << "frames are made while resting";

            // What the encode task's hook does when it opens a site.
            g_encSites.store(1);
            AudAiWakeCapture();
            EXPECT_EQ(0u, AudAiCaptureResting());
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !RecordCorked(daemon); })) << "the stream stays corked";
            const u32 loud = reader.LoudNodes();
            Player player("sink441", tone);
            ASSERT_TRUE(player.Wait());
            // The played second, less the server's cut at the stream's start.
            EXPECT_TRUE(nuvi::testing::WaitFor([&] { return reader.LoudNodes() >= loud + 115; }))
                << reader.LoudNodes() - loud << " loud nodes of the played second";
            g_encSites.store(0);
        }
    });
}

}  // namespace

// The device monitor's reports driving both HAL libraries across a sound
// server that goes away: the test plays the engine. One task thread of its
// own runs, in order, the monitor's control requests (AudioMonDevControl)
// and its device events (the output side to libnuvi_audio_halao's
// monitor-event command, the input side to libnuvi_audio_halai's), as the
// engine's monitor task and the slave's forwarding do; both HAL libraries
// are opened by absolute path from the build's library folder and brought
// up in the engine's calling order, the output HAL with its soft speaker
// opened at start and serving a 1 kHz tone, the input HAL with the
// computer's sound capture that the loop sink's report opens. A PulseAudio
// daemon of the test's own is killed while both play (or runs no daemon at
// the start) and a new one comes up on the same socket.
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ai_engine_recorder.h"
#include "ao_engine_recorder.h"
#include "aud_dev_monitor.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

namespace {

using nuvi::testing::PulseDaemon;
using nuvi::testing::WaitFor;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 8000.0;
constexpr u32 kSoftL = 40;
constexpr u32 kSoftR = 41;
constexpr seconds kBound{20};

// The engine's monitor task: what it is handed runs on its thread, in order.
class EngineTask {
public:
    EngineTask() : thread_([this] { Run(); }) {}
    ~EngineTask()
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    EngineTask(const EngineTask &) = delete;
    EngineTask &operator=(const EngineTask &) = delete;

    void Post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            queue_.push_back(std::move(work));
        }
        cv_.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            lk.unlock();
            work();
            lk.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;  // guarded by m_
    bool quit_ = false;                        // guarded by m_
    std::thread thread_;
};

// A HAL library opened as the engine opens it, once per process.
class Library {
public:
    explicit Library(const char *file)
    {
        char real[PATH_MAX];
        if (realpath((nuvi::testing::BuildLibDir() + "/" + file).c_str(), real) == nullptr) {
            error_ = std::string(file) + " not found";
            return;
        }
        handle_ = dlopen(real, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = dlerror();
        }
    }
    ~Library()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }
    template <typename F>
    F Resolve(const char *name) const
    {
        return reinterpret_cast<F>(handle_ != nullptr ? dlsym(handle_, name) : nullptr);
    }

private:
    void *handle_ = nullptr;
    std::string error_;
};

// The monitor's log lines.
class MonitorLog {
public:
    static MonitorLog &Get()
    {
        static MonitorLog log;
        return log;
    }
    void Add(const std::string &line)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            lines_.push_back(line);
        }
        cv_.notify_all();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lk(m_);
        lines_.clear();
    }
    bool Wait(const std::string &text, seconds bound = kBound)
    {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, bound, [&] {
            for (const std::string &l : lines_) {
                if (l.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;  // guarded by m_
};

void MonitorLogSink(const char *, u32, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MonitorLog::Get().Add(text);
}

EngineTask *g_task = nullptr;
u32 (*g_aoCmd)(u32, void *) = nullptr;
u32 (*g_aiCmd)(u32, void *) = nullptr;

void OnDeviceEvent(AudioMonitorDeviceEvent *event)
{
    const AudioMonitorDeviceEvent copy = *event;
    g_task->Post([copy] {
        AudioMonitorDeviceEvent ev = copy;
        if (ev.direct == 2 || ev.direct == 4) {
            (void)g_aoCmd(AOADAPT_E_CMD_MONITOR_EVENT, &ev);
        } else {
            (void)g_aiCmd(AIADAPT_E_CMD_MONITOR_EVENT, &ev);
        }
    });
}

void OnCtrlRequest(AudioMonitorCtrlRequest *request)
{
    const AudioMonitorCtrlRequest copy = *request;
    g_task->Post([copy] { (void)AudioMonDevControl(&copy); });
}

void OnRecord(AudioMonitorDeviceRecord *) {}

Library &Ao()
{
    static Library library("libnuvi_audio_halao.so");
    return library;
}

Library &Ai()
{
    static Library library("libnuvi_audio_halai.so");
    return library;
}

const AudMonitorCallbacks kCallbacks = {OnDeviceEvent, OnCtrlRequest, OnRecord, OnRecord,
                                        OnRecord,      OnRecord,      OnRecord, OnRecord};

// Amplitude of one frequency in a block (Goertzel).
double Amplitude(const std::vector<double> &x, double hz)
{
    const double coeff = 2 * std::cos(2 * M_PI * hz / 48000.0);
    double s1 = 0;
    double s2 = 0;
    for (double v : x) {
        const double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size());
}

// A recording of the null sink's monitor and where the output HAL's tone
// first shows in it: a 10 ms block of the left channel at half the tone's
// level or more.
class SinkTone {
public:
    SinkTone() : recorder_("test_spk.monitor", 48000, 2) {}
    bool ok() const { return recorder_.ok(); }
    // Seconds into the recording, -1 while the tone has not shown; looked
    // for again each time a tenth of a second more has arrived.
    double Onset()
    {
        const long frames = recorder_.Frames();
        if (frames < checked_ + 4800) {
            return -1;
        }
        checked_ = frames;
        const std::vector<double> left = recorder_.Channel(0);
        for (size_t at = 0; at + 480 <= left.size(); at += 480) {
            const std::vector<double> block(left.begin() + static_cast<long>(at),
                                            left.begin() + static_cast<long>(at + 480));
            if (Amplitude(block, kToneHz) > kToneAmplitude / 2) {
                return static_cast<double>(at) / 48000.0;
            }
        }
        return -1;
    }

private:
    nuvi::testing::PulseRecorder recorder_;
    long checked_ = 0;
};

class MonitorHalTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        NUVI_ASSERT_PEER("pulseaudio");
        NUVI_ASSERT_PEER("pactl");
        NUVI_ASSERT_PEER("parecord");
        NUVI_ASSERT_PEER("paplay");
        NUVI_ASSERT_PEER("sox");
        ASSERT_TRUE(Ao().ok()) << Ao().error();
        ASSERT_TRUE(Ai().ok()) << Ai().error();
        g_aoCmd = Ao().Resolve<u32 (*)(u32, void *)>("AoAdaptCmdControl");
        g_aiCmd = Ai().Resolve<u32 (*)(u32, void *)>("AIAdaptCMDControl");
        ASSERT_NE(nullptr, g_aoCmd);
        ASSERT_NE(nullptr, g_aiCmd);
        ao_test::Recorder::Get().Clear();
        ai_test::Recorder::Get().Clear();
        MonitorLog::Get().Clear();
        ASSERT_TRUE(daemon_.up()) << daemon_.error();
        g_task = &task_;
        AudioDeviceMonitorRegLog(MonitorLogSink);
    }
    void TearDown() override
    {
        AudioDeviceMonitorDeInit();
        // What the monitor handed the task before it stopped runs first.
        std::mutex m;
        std::condition_variable cv;
        bool drained = false;
        task_.Post([&] {
            std::lock_guard<std::mutex> lk(m);
            drained = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> lk(m);
            EXPECT_TRUE(cv.wait_for(lk, kBound, [&] { return drained; }));
        }
        AudioDeviceMonitorRegLog(nullptr);
        if (g_aoCmd != nullptr && g_aiCmd != nullptr) {
            EXPECT_EQ(AUD_HAL_OK, g_aoCmd(AOADAPT_E_CMD_UNINIT, nullptr));
            EXPECT_EQ(AUD_HAL_OK, g_aiCmd(AIADAPT_E_CMD_UNINIT, nullptr));
            EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 0 && ai_test::CaptureThreads() == 0; }));
        }
        ao_test::Recorder::Get().Clear();
        ai_test::Recorder::Get().Clear();
    }

    // The engine's start of the monitor, then of the output and the input
    // HAL; the engine asks for the computer's sound (the loop).
    void StartAsEngine()
    {
        const u32 ports[] = {MONIT_PORT_AUDIO_SHARE, MONIT_PORT_AUDIO_SOFT_MIC, MONIT_PORT_AUDIO_SOFT_SPK,
                             MONIT_PORT_AUDIO_ULTRA};
        ASSERT_EQ(AUD_MONIT_OK, AudioDeviceMonitorInit("MONITOR_TASK", &kCallbacks, 0, ports, 4));

        ao_test::Recorder::Get().SetSource([](u32 equip, u64 period, i16 *buffer, u32 samples) {
            if (equip != kSoftL && equip != kSoftR) {
                return false;
            }
            for (u32 n = 0; n < samples; n++) {
                const double t = static_cast<double>(period * samples + n) / 48000.0;
                buffer[n] = static_cast<i16>(std::lround(kToneAmplitude * std::sin(2 * M_PI * kToneHz * t)));
            }
            return true;
        });
        auto aoReg = Ao().Resolve<decltype(&AoAdaptRegCallbackFunc)>("AoAdaptRegCallbackFunc");
        ASSERT_EQ(AUD_HAL_OK, g_aoCmd(AOADAPT_E_CMD_INIT, nullptr));
        AudAoCallbackFuncs aoTable = ao_test::EngineCallbacks();
        ASSERT_EQ(AUD_HAL_OK, aoReg(&aoTable));
        u32 frameLen = 8;
        ASSERT_EQ(AUD_HAL_OK, g_aoCmd(AOADAPT_E_CMD_SET_FRAME_LEN, &frameLen));
        u32 aoCpu[4] = {1, 1, 1, 0};
        ASSERT_EQ(AUD_HAL_OK, g_aoCmd(AOADAPT_E_CMD_SET_CPU_INFO, aoCpu));
        const std::string aoRoot = ao_test::StageConfig(dir_.path(), ao_test::HalAoXml({ao_test::Device()}));
        ASSERT_EQ(AUD_HAL_OK, g_aoCmd(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(aoRoot.c_str())));

        auto aiReg = Ai().Resolve<decltype(&AiAdaptRegCallBackFunc)>("AiAdaptRegCallBackFunc");
        ASSERT_EQ(AUD_HAL_OK, g_aiCmd(AIADAPT_E_CMD_INIT, nullptr));
        AudAiCallbackFuncs aiTable = ai_test::EngineCallbacks();
        ASSERT_EQ(0u, aiReg(&aiTable));
        u32 aiCpu[5] = {1, 1, 1, 0, 0};
        ASSERT_EQ(AUD_HAL_OK, g_aiCmd(AIADAPT_E_CMD_SET_CPU_INFO, aiCpu));
        const std::string aiRoot = ai_test::StageConfig(dir_.path());
        ASSERT_EQ(AUD_HAL_OK, g_aiCmd(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(aiRoot.c_str())));

        task_.Post([] { (void)AudioMonOpenDevice(nullptr, MONIT_PORT_AUDIO_SHARE, AUD_MONIT_DIRECT_SOURCE, 1); });
    }

    // A stream of the named application on the server (sink-inputs or source-outputs).
    bool Listed(const char *what, const char *application)
    {
        std::string out;
        return daemon_.Pactl({"list", what}, &out) &&
               out.find(std::string("application.name = \"") + application + "\"") != std::string::npos;
    }
    // The input HAL captures the loop sink's monitor: a tone played into the
    // loop sink reaches the engine in the share's frames.
    bool ToneInTheShareCapture(const std::string &tone)
    {
        const size_t before = ai_test::Recorder::Get().FrameCount(ai_test::kInShare);
        if (!nuvi::testing::RunProgram({"paplay", "-d", "NuviLoop.speaker", tone})) {
            return false;
        }
        const std::vector<ai_test::Frame> frames = ai_test::Recorder::Get().FramesOf(ai_test::kInShare);
        for (size_t f = before; f < frames.size(); f++) {
            for (i16 s : frames[f].samples) {
                if (std::abs(static_cast<int>(s)) > 4000) {
                    return true;
                }
            }
        }
        return false;
    }

    nuvi::testing::TempDir dir_;
    PulseDaemon daemon_{dir_.path()};
    EngineTask task_;
};

// Playing (or wanting to play, with no server at the start) while the
// server goes away: the playback and the capture are closed, one line says
// that the server is missing, and the server that comes up on the same
// socket gets the output HAL's playback stream back, carrying the tone to
// its sink, and the computer's sound capture on its loop sink.
TEST_P(MonitorHalTest, ThePlaybackAndTheCaptureComeBackWithTheServer)
{
    const bool serverAtStart = GetParam();
    const std::string tone = dir_.file("loop.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(tone, 440, 1.0, 2));
    if (!serverAtStart) {
        daemon_.Stop();
    }
    ASSERT_NO_FATAL_FAILURE(StartAsEngine());
    if (serverAtStart) {
        ASSERT_TRUE(WaitFor([&] { return Listed("sink-inputs", "NuviAudioPlayback"); }, kBound));
        ASSERT_TRUE(WaitFor([&] { return Listed("source-outputs", "NuviAudioRecord"); }, kBound))
            << ai_test::Recorder::Get().Logs();
        SinkTone sink;
        ASSERT_TRUE(sink.ok());
        ASSERT_TRUE(WaitFor([&] { return sink.Onset() >= 0; }, kBound));
        daemon_.Kill();
    } else {
        EXPECT_TRUE(MonitorLog::Get().Wait("sound server not reachable at start"));
        EXPECT_TRUE(ao_test::Recorder::Get().Logged("init create thread for Pcm device[11] failed!"));
    }
    // Nothing plays or records on a server that is not there.
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 0 && ai_test::CaptureThreads() == 0; }, kBound))
        << ao_test::Recorder::Get().Logs();
    EXPECT_EQ(serverAtStart ? 0u : 1u, ao_test::Recorder::Get().LogCount("PulseAudio server not reachable"));

    // The first attempt on the missing server has failed: a new one comes up.
    ASSERT_TRUE(MonitorLog::Get().Wait("Try reinitializing err=1, cnt : 1"));
    ASSERT_TRUE(daemon_.Start()) << daemon_.error();
    SinkTone sink;
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(WaitFor([&] { return Listed("sink-inputs", "NuviAudioPlayback"); }, kBound))
        << ao_test::Recorder::Get().Logs();
    double onset = -1;
    EXPECT_TRUE(WaitFor([&] { return (onset = sink.Onset()) >= 0; }, kBound));
    std::printf("[ back     ] the tone %.0f ms into a recording of the sink started with the new server\n",
                onset * 1000.0);
    EXPECT_EQ(1, ao_test::PlaybackThreads());
    ASSERT_TRUE(WaitFor([&] { return Listed("source-outputs", "NuviAudioRecord"); }, kBound))
        << ai_test::Recorder::Get().Logs();
    EXPECT_TRUE(WaitFor([&] { return ToneInTheShareCapture(tone); }, kBound));
}

INSTANTIATE_TEST_SUITE_P(Server, MonitorHalTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "KilledWhilePlaying" : "MissingAtTheStart";
                         });

}  // namespace

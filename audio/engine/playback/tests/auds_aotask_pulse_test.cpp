// The playback task with real sound: a PulseAudio daemon of the test's own,
// the real HAL-out library loaded from the build's library folder and bound
// by the real task, whose driver thread and device threads run the frames.
// The test posts a 440 Hz tone into the task's source queues as the decode
// task would and records the sink's monitor with parecord.
//
// The device is the HAL-out library's soft loudspeaker (outputs 40 and 41),
// which plays the main pair: the library copies MAINOUT_L and MAINOUT_R into
// its outputs with every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "aud_msg_id.h"
#include "auds_ultra_beacon.h"
#include "auds_ultrasound.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "os_msg.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers slow the frame path down several times: a woken road's
// first block time, its steadiness and level are not the road's there.
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

namespace {

using audmsgtest::InEngineProcess;

constexpr u32 kWork = AUD_AO_WORK_SAMPLES;
constexpr double kHz = 440.0;
constexpr i16 kAmp = 10000;

// The HAL-out configuration: one soft loudspeaker of two channels (outputs
// 40 and 41) at rate, driving playback, and the matrix's ports and map.
std::string StageHalConfig(const std::string &dir, u32 rate, const std::string &map,
                           const char *equip = "AUD_OUTPUT_E_SOFT_SPK_L")
{
    const std::string root = dir + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    const u32 period = rate == 44100 ? 441 : 384;
    std::string xml =
        "<?xml version=\"1.0\"?>\n<audioconfig>\n<device_capacity>\n<device type=\"SOFT_SPK\" holdOut=\"true\"/>\n"
        "</device_capacity>\n<alg_capacity split=\"0\" farrowFilter=\"0\" ve=\"0\" spkAns=\"0\" spkFreqSplit=\"0\"/>\n"
        "<outputCapability terminaltype=\"9\">\n"
        "<item pcmid=\"AUDIO_E_PCM_DEV_SOFT_SPK_OUT\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"9\" "
        "defaultopen=\"true\" activeAoThread=\"true\">\n<config channels=\"2\" rate=\"" +
        std::to_string(rate) + "\" period_size=\"" + std::to_string(period) +
        "\" period_count=\"4\" format=\"0\" start=\"0\" stop=\"0x7FFFFFFF\" silence=\"0\" silence_size=\"0\" "
        "avail_min=\"" +
        std::to_string(period) +
        "\" mode=\"0\"/>\n<monitor type=\"AUDIO_PORT_SOFT_SPK\" outPort=\"AUDIO_OUTPORT_SOFT_SPK\" openpcm=\"true\"/>\n"
        "<device><item outPort=\"AUDIO_OUTPORT_SOFT_SPK\" defaultMap=\"true\" mapUsed=\"true\" mapEnable=\"true\" "
        "channel=\"2\" equip=\"" + std::string(equip) + "\" delayQueNum=\"0\"/></device>\n"
        "<driver enable=\"true\" driverType=\"1\"/>\n</item>\n</outputCapability>\n" +
        map + "</audioconfig>\n";
    nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ao.xml", xml);
    return root;
}

std::string MatrixXml(const std::vector<const char *> &inPorts,
                      const std::vector<std::pair<const char *, std::vector<const char *>>> &outPorts)
{
    std::string xml = "<input_matrix_node>\n";
    for (const char *in : inPorts) {
        xml += std::string("<item portIndex=\"") + in + "\"/>\n";
    }
    xml += "</input_matrix_node>\n<matrix_map>\n";
    for (const auto &out : outPorts) {
        xml += std::string("<outport id=\"") + out.first + "\">";
        for (const char *in : out.second) {
            xml += std::string("<inport id=\"") + in + "\"/>";
        }
        xml += "</outport>\n";
    }
    return xml + "</matrix_map>\n";
}

using nuvi::testing::PulseRecorder;

i16 Tone(u64 n)
{
    return static_cast<i16>(std::lround(kAmp * std::sin(2 * M_PI * kHz * static_cast<double>(n) / 48000.0)));
}

// Posts 48 kHz two-channel nodes into queue as the decode task would (and
// at its real-time priority), one
// whenever the queue holds fewer than depth: silence first, then the tone
// from the node whose post the test marks.
class Feeder {
public:
    Feeder(u32 queue, u32 silentNodes, const PulseRecorder *rec, u32 depth = 2)
        : thread_([this, queue, silentNodes, rec, depth] {
              EXPECT_TRUE(audmsgtest::AsRealTimeTask()) << "the feeder runs as the decode task";
              u64 node = 0;
              while (!stop_.load()) {
                  u32 err = 0;
                  if (AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err) >= depth) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  AcmStQueHeader *n = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
                  if (n == nullptr) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  n->channelNum = 2;
                  n->samplesPerChannel = kWork;
                  n->frameWord[0] = AUD_AO_WORK_RATE_INDEX;
                  n->frameWord[1] = 2;
                  i16 *s = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(n) + ACM_QUE_HEADER_SIZE);
                  const bool tone = node >= silentNodes;
                  for (u32 i = 0; i < kWork; i++) {
                      const i16 v = tone ? Tone((node - silentNodes) * kWork + i) : 0;
                      s[i] = v;
                      s[kWork + i] = v;
                  }
                  if (tone && node == silentNodes) {
                      firstToneAt_.store(rec->Frames());
                  }
                  if (AcmQuePostEx(AudsQueHandlePtr(), n, queue) != 0) {
                      (void)AcmQueReturnEx(AudsQueHandlePtr(), n, __FILE__, __LINE__);
                  } else {
                      node++;
                      tonePosted_.store(tone ? node - silentNodes : 0);
                  }
              }
          })
    {
    }
    ~Feeder() { Stop(); }
    Feeder(const Feeder &) = delete;
    Feeder &operator=(const Feeder &) = delete;
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    u64 TonePosted() const { return tonePosted_.load(); }
    long FirstToneAt() const { return firstToneAt_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<u64> tonePosted_{0};
    std::atomic<long> firstToneAt_{-1};
    std::thread thread_;
};

// The engine's side: queues, the engine XML's cpu, the HAL libraries loaded,
// the playback task's loop running and bound to the HAL-out library, which
// then gets its roles and configuration root as the terminal type gives them.
class PlaybackEngine {
public:
    PlaybackEngine(const std::string &root)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        AudSysXmlInfo xml = {};
        EXPECT_EQ(0u, AudmGetSysXmlCfg(&xml));
        xml.terminal.localCpu = 0x10;
        snprintf(xml.cpuInfo[0].idText, sizeof(xml.cpuInfo[0].idText), "0x10");
        xml.cpuInfo[0].id = 0x10;
        EXPECT_EQ(0u, AudmSetSysXmlCfg(&xml));
        char *folder = realpath(nuvi::testing::BuildLibDir().c_str(), nullptr);
        EXPECT_NE(nullptr, folder);
        EXPECT_EQ(0u, AudCtrlSetLibraryFolder(folder));
        free(folder);
        EXPECT_EQ(0u, AudCtrlLoadAdaptModule(AUDS_HAL_AI_LIBRARY, AUDS_HAL_AO_LIBRARY));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        EXPECT_EQ(0u, OsMsgRegTask("AUDAO", 0, AudAOMsgHandler));
        thread_ = std::thread([] {
            EXPECT_TRUE(audmsgtest::AsRealTimeTask()) << "AUDAO runs as the engine runs it";
            (void)AudAOTaskEntry(nullptr);
        });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAO], __ATOMIC_ACQUIRE) != 0; }));
        cmd_ = g_aoInfo.halAdaptFunc.cmdControlFunc;
        EXPECT_NE(nullptr, cmd_);
        if (cmd_ == nullptr) {
            return;
        }
        __atomic_store_n(&g_aoInfo.aoCountInfo.rcvDigitGain, 8192, __ATOMIC_RELEASE);
        u32 cpu[4] = {1, 1, 1, 0};
        EXPECT_EQ(AUD_AO_HAL_OK, cmd_(2, cpu));
        u32 frameLen = 8;
        EXPECT_EQ(AUD_AO_HAL_OK, cmd_(24, &frameLen));
        EXPECT_EQ(AUD_AO_HAL_OK, cmd_(3, const_cast<char *>(root.c_str())));
    }
    ~PlaybackEngine()
    {
        if (cmd_ != nullptr) {
            (void)cmd_(1, nullptr);
        }
        (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
        thread_.join();
        EXPECT_EQ(0u, AudAoDriverThreadRunning());
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return Threads("AudPlay_") == 0; })) << "playback threads still run";
        (void)AudCtrlFreeAdaptModule();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    PlaybackEngine(const PlaybackEngine &) = delete;
    PlaybackEngine &operator=(const PlaybackEngine &) = delete;

    static int Threads(const std::string &prefix)
    {
        int count = 0;
        for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
            count += nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

private:
    AudAoCmdControlFn cmd_ = nullptr;
    std::thread thread_;
};

double Rms(const std::vector<double> &s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; i++) {
        sum += s[i] * s[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double Frequency(const std::vector<double> &s, size_t from, size_t to, double rate)
{
    double first = -1;
    double last = -1;
    u32 crossings = 0;
    for (size_t i = from + 1; i < to; i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
            crossings += first < 0 ? 0 : 1;
            first = first < 0 ? t : first;
            last = t;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// The pitch over [from, to): the rate over the median distance between
// rising zero crossings, which a dropout in the stretch leaves alone; a
// wrong rate moves every distance.
double Pitch(const std::vector<double> &s, size_t from, size_t to, double rate)
{
    std::vector<double> periods;
    double last = -1;
    for (size_t i = from + 1; i < to; i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
            if (last >= 0) {
                periods.push_back(t - last);
            }
            last = t;
        }
    }
    if (periods.empty()) {
        return 0.0;
    }
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

// Samples from the start of the recording to its first loud one.
size_t Onset(const std::vector<double> &s, size_t from)
{
    while (from < s.size() && std::fabs(s[from]) < kAmp / 4) {
        from++;
    }
    return from;
}

bool StreamCorked(const nuvi::testing::PulseDaemon &daemon)
{
    std::string out;
    return daemon.Pactl({"list", "sink-inputs"}, &out) && out.find("Corked: yes") != std::string::npos;
}

// With nothing to play and no decoding site the road rests: the device's
// stream is corked, its thread sleeps and no frame is made. A node posted
// to a source queue starts it again at once and its tone plays whole from
// its start; after it the road rests again. Three rounds, so that no wake
// is lost.
TEST(AudAoRealPlaybackTest, IdleRoadRestsAndAPostedNodeWakesIt)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("pactl");
    NUVI_ASSERT_PEER("parecord");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        const std::string root = StageHalConfig(
            dir.path(), 48000,
            MatrixXml({"AUD_INPUT_E_RCV_L", "AUD_INPUT_E_RCV_C", "AUD_INPUT_E_RCV_R"},
                      {{"AUD_OUTPUT_E_MAINOUT_L", {"AUD_INPUT_E_RCV_L"}},
                       {"AUD_OUTPUT_E_MAINOUT_R", {"AUD_INPUT_E_RCV_L"}}}));
        PulseRecorder rec("test_spk.monitor", 48000, 2);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > 0; }));
        AudAoSetDecSitesInUseQuery([]() -> u32 { return 0; });
        PlaybackEngine engine(root);
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudAoPlayResting() != 0; }, std::chrono::seconds(10)));
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return StreamCorked(daemon); })) << "the stream plays on";
            const long switches = nuvi::testing::ThreadSwitches("AudPlay_");
            const u32 frames = AudAoGetProTimes();
            // A window to look over, not a wait for an event.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_LE(nuvi::testing::ThreadSwitches("AudPlay_") - switches, 3) << "the resting device thread wakes";
            EXPECT_EQ(frames, AudAoGetProTimes()) << "frames are made while resting";

            // The woken device takes its first periods at once, faster than
            // a feeder thread of the test's keeps two nodes ahead on a
            // loaded machine: the tone's first 200 ms wait in the queue, so
            // a gap after the onset is the engine's. The mark is the first
            // node's post, as before.
            Feeder feeder(Q_LOCAL_OUT_F, 0, &rec, 25);
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return feeder.TonePosted() >= 125; }, std::chrono::seconds(20)));
            EXPECT_EQ(0u, AudAoPlayResting());
            const long until = rec.Frames() + 48000 / 2;
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > until; }, std::chrono::seconds(20)));
            feeder.Stop();
            const std::vector<double> left = rec.Channel(0);
            const long mark = feeder.FirstToneAt();
            ASSERT_GE(mark, 0);
            const size_t onset = Onset(left, static_cast<size_t>(mark));
            ASSERT_LT(onset + 24000, left.size()) << "the tone did not arrive";
            if (!kTimed) {
                continue;
            }
            EXPECT_LT(static_cast<double>(onset - static_cast<size_t>(mark)) * 1000.0 / 48000.0, 200.0)
                << "the tone starts late";
            EXPECT_NEAR(kHz, Frequency(left, onset + 4800, onset + 4800 + 19200, 48000.0), 1.0);
            // No period lost at the start: every 8 ms of the first 200 ms at level.
            for (size_t b = 0; b < 25; b++) {
                EXPECT_NEAR(kAmp / std::sqrt(2.0), Rms(left, onset + b * 384, onset + (b + 1) * 384), kAmp * 0.1)
                    << "8 ms block " << b << " after the onset";
            }
        }
        rec.Stop();
        AudAoSetDecSitesInUseQuery(nullptr);
    });
}

// RCV_L mapped only to the left output: the tone arrives at 440 Hz on the
// left channel, the right stays silent (60 dB down at least), and the delay
// from the post of the tone's first node to its arrival on the monitor,
// found by fitting the posted signal into the recording, is printed.
TEST(AudAoRealPlaybackTest, ToneOnTheLeftOnlyAt440HzWithItsDelay)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("pactl");
    NUVI_ASSERT_PEER("parecord");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        const std::string root = StageHalConfig(
            dir.path(), 48000,
            MatrixXml({"AUD_INPUT_E_RCV_L", "AUD_INPUT_E_RCV_C", "AUD_INPUT_E_RCV_R"},
                      {{"AUD_OUTPUT_E_MAINOUT_L", {"AUD_INPUT_E_RCV_L"}}, {"AUD_OUTPUT_E_MAINOUT_R", {}}}));
        PulseRecorder rec("test_spk.monitor", 48000, 2);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > 0; }));
        PlaybackEngine engine(root);
        // The HAL-out library writes its first periods of a device as
        // silence: the tone starts well after them.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudAoGetProTimes() > 150; })) << "no frames are driven";
        {
            Feeder feeder(Q_LOCAL_OUT_F, 25, &rec);
            // 2 s of tone.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return feeder.TonePosted() >= 250; }, std::chrono::seconds(20)));
            const long until = rec.Frames() + 48000 / 2;
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > until; }, std::chrono::seconds(20)));
            feeder.Stop();
            rec.Stop();
            const std::vector<double> left = rec.Channel(0);
            const std::vector<double> right = rec.Channel(1);
            const long mark = feeder.FirstToneAt();
            ASSERT_GE(mark, 0);
            const size_t onset = Onset(left, static_cast<size_t>(mark));
            ASSERT_LT(onset + 48000, left.size()) << "the tone did not arrive";
            EXPECT_NEAR(kHz, Frequency(left, onset + 4800, onset + 4800 + 48000, 48000.0), 1.0);
            const double l = Rms(left, onset + 4800, onset + 48000);
            const double r = std::max(Rms(right, onset + 4800, onset + 48000), 0.01);
            EXPECT_GE(20 * std::log10(l / r), 60.0) << "left " << l << " right " << r;
            EXPECT_NEAR(kAmp / std::sqrt(2.0), l, kAmp * 0.1);

            // The delay: where the posted signal (a little silence, then the
            // tone) matches the recording after the mark best, by the
            // residue of a least-squares fit of the two.
            constexpr size_t kLead = 480;
            constexpr size_t kTemplate = 4800;
            std::vector<double> posted(kTemplate, 0.0);
            double pp = 0;
            for (size_t i = kLead; i < kTemplate; i++) {
                posted[i] = Tone(i - kLead);
                pp += posted[i] * posted[i];
            }
            const size_t from = static_cast<size_t>(mark);
            size_t bestLag = 0;
            double best = 1e300;
            for (size_t lag = 0; lag < 24000 && from + lag + kTemplate <= left.size(); lag++) {
                double rp = 0;
                double rr = 0;
                for (size_t i = 0; i < kTemplate; i++) {
                    const double v = left[from + lag + i];
                    rp += v * posted[i];
                    rr += v * v;
                }
                const double residue = rr - rp * rp / pp;
                if (rp > 0 && residue < best) {
                    best = residue;
                    bestLag = lag;
                }
            }
            const double delayMs = static_cast<double>(bestLag + kLead) * 1000.0 / 48000.0;
            printf("post to monitor delay: %.1f ms (onset by level at %.1f ms)\n", delayMs,
                   static_cast<double>(onset - from) * 1000.0 / 48000.0);
            EXPECT_LT(delayMs, 200.0);
        }
    });
}

// A 44.1 kHz sink: the device fetch converts each output to 441-sample
// periods; a decoder's tone arrives at 440 Hz on both channels.
TEST(AudAoRealPlaybackTest, DecoderToneOnA44kHzSinkKeepsItsPitch)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("pactl");
    NUVI_ASSERT_PEER("parecord");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        ASSERT_TRUE(daemon.Pactl({"load-module", "module-null-sink", "sink_name=test_spk44", "rate=44100"}));
        ASSERT_TRUE(daemon.Pactl({"set-default-sink", "test_spk44"}));
        const std::string root = StageHalConfig(
            dir.path(), 44100,
            MatrixXml({"AUD_INPUT_E_DEC01_L", "AUD_INPUT_E_DEC01_R"},
                      {{"AUD_OUTPUT_E_MAINOUT_L", {"AUD_INPUT_E_DEC01_L"}},
                       {"AUD_OUTPUT_E_MAINOUT_R", {"AUD_INPUT_E_DEC01_R"}}}));
        PulseRecorder rec("test_spk44.monitor", 44100, 2);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > 0; }));
        PlaybackEngine engine(root);
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudAoGetProTimes() > 150; })) << "no frames are driven";
        // No delay is measured here: the feeder keeps 200 ms queued, so that
        // a gap in the tone is the engine's and not a late feeder thread's.
        Feeder feeder(Q_DEC_OUT01_AO_MATRIX_F, 25, &rec, 25);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return feeder.TonePosted() >= 250; }, std::chrono::seconds(20)));
        const long until = rec.Frames() + 44100 / 2;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > until; }, std::chrono::seconds(20)));
        feeder.Stop();
        rec.Stop();
        for (u32 c = 0; c < 2; c++) {
            const std::vector<double> s = rec.Channel(c);
            const size_t onset = Onset(s, static_cast<size_t>(std::max(0L, feeder.FirstToneAt())));
            ASSERT_LT(onset + 44100, s.size()) << "channel " << c << ": the tone did not arrive";
            EXPECT_NEAR(kHz, Pitch(s, onset + 4410, onset + 4410 + 44100, 44100.0), 1.0) << "channel " << c;
            EXPECT_NEAR(kAmp / std::sqrt(2.0), Rms(s, onset + 4410, onset + 44100), kAmp * 0.1) << "channel " << c;
        }
    });
}

// Amplitude of one frequency over [from, from + n) (Goertzel).
double Goertzel(const std::vector<double> &x, size_t from, size_t n, double hz)
{
    const double coeff = 2 * std::cos(2 * M_PI * hz / 48000.0);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = from; i < from + n && i < x.size(); i++) {
        const double v = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = v;
    }
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / static_cast<double>(n);
}

constexpr size_t kHeadBurst = 2000;
constexpr size_t kHeadLen = 7940;
constexpr size_t kSlot = 3000;
constexpr size_t kSlots = 11;

// The strongest tone of each band in each slot of the beacon starting at at.
std::vector<int> SlotTones(const std::vector<double> &x, size_t at)
{
    std::vector<int> tones;
    for (size_t slot = 0; slot < kSlots; slot++) {
        const size_t from = at + kHeadLen + slot * kSlot + 500;
        for (int band = 0; band < 4; band++) {
            int best = 0;
            double bestAmp = -1;
            for (int t = 0; t < 4; t++) {
                const double a = Goertzel(x, from, kSlot - 1000, 20200.0 + 137.5 * (4 * band + t));
                if (a > bestAmp) {
                    bestAmp = a;
                    best = t;
                }
            }
            tones.push_back(best);
        }
    }
    return tones;
}

// The beacon of a code through the real ultrasound task: the projection
// information, then the send switch, both from AUDCTRL. The built-in
// loudspeaker's band outputs 27 and 28 are the device's channels; the
// recording holds the head burst at 20 kHz and in every slot the tones
// that generateUltra put there.
TEST(AudAoRealPlaybackTest, BeaconOfTheUltrasoundTaskPlaysOnTheBandOutputs)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("pactl");
    NUVI_ASSERT_PEER("parecord");
    InEngineProcess([] {
        nuvi::testing::TempDir dir;
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        const std::string root = StageHalConfig(
            dir.path(), 48000, MatrixXml({"AUD_INPUT_E_RCV_L"}, {{"AUD_OUTPUT_E_SPK_L_LOW", {}}}),
            "AUD_OUTPUT_E_SPK_L_LOW");
        init_UltraSound();
        const char code[AUD_ULTRA_CODE_SIZE] = "ABCD2345";
        std::vector<short> beacon(AUD_ULTRA_BEACON_LEN);
        ASSERT_EQ(0, generateUltra(code, AUD_ULTRA_CODE_SIZE, beacon.data(), AUD_ULTRA_BEACON_LEN));
        std::vector<double> sent(beacon.begin(), beacon.end());

        PlaybackEngine engine(root);
        ASSERT_EQ(0u, OsMsgRegTask("AUDULTRASOUND", 0, AudUltraSoundMsgHandler));
        std::thread ultra([] { (void)AudUltraSoundTaskEntry(nullptr); });
        ASSERT_TRUE(nuvi::testing::WaitFor([] {
            return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDULTRASOUND], __ATOMIC_ACQUIRE) != 0;
        }));
        PulseRecorder rec("test_spk.monitor", 48000, 2);
        ASSERT_TRUE(rec.ok());
        std::string info(AUD_ULTRA_PROJECTION_INFO_LEN, '\0');
        info[0] = 1;
        memcpy(&info[1], code, sizeof(code));
        AudioMsg projection = audmsgtest::WithData(MSG_SET_ULTRA_PROJECTION_INFO, info);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDULTRASOUND, &projection, 1));
        AudioMsg send = audmsgtest::Plain(MSG_SET_ULTRASOUND_SEND, 1);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDULTRASOUND, &send, 0));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudsAoGetUltraSoundEnable() != 0; }));
        const long start = rec.Frames();
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > start + 96000; }, std::chrono::seconds(20)));
        rec.Stop();
        const std::vector<double> got = rec.Channel(0);
        const std::vector<double> high = rec.Channel(1);

        // The head burst: the strongest 20 kHz window of the first pass.
        size_t head = 0;
        double headAmp = 0;
        for (size_t at = static_cast<size_t>(start); at + kHeadBurst < static_cast<size_t>(start) + 44000; at += 10) {
            const double a = Goertzel(got, at, kHeadBurst, 20000.0);
            if (a > headAmp) {
                headAmp = a;
                head = at;
            }
        }
        ASSERT_LT(head + AUD_ULTRA_BEACON_LEN, got.size()) << "no whole pass recorded";
        const double sentAmp = 0.15 * Goertzel(sent, 0, kHeadBurst, 20000.0);
        EXPECT_NEAR(0.0, 20 * std::log10(headAmp / sentAmp), 3.0) << "head burst " << headAmp << " vs " << sentAmp;
        // Its time-reversed copy follows after the silence.
        EXPECT_GT(Goertzel(got, head + 5940, kHeadBurst, 20000.0), headAmp / 2);
        EXPECT_LT(Goertzel(got, head + 2500, 3000, 20000.0), headAmp / 10) << "the silence between";
        const std::vector<int> expected = SlotTones(sent, 0);
        EXPECT_EQ(expected, SlotTones(got, head)) << "output 27";
        EXPECT_EQ(expected, SlotTones(high, head)) << "output 28 carries the same chunk";

        (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
        ultra.join();
    });
}

}  // namespace

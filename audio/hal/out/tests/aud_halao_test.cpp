// libnuvi_audio_halao loaded as the engine loads it: by absolute path from
// the build's library folder, its entry points resolved by name. The test
// plays the engine's playback task in its calling order (command 0, the
// callback table, commands 10, 48 and 47, the SCO sample, commands 2 and 3
// with a staged configuration root) with a data callback that serves a sox
// tone, and sends device reports through the monitor-event command, against
// a PulseAudio daemon of the test's own.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <memory>

#include "ao_engine_recorder.h"
#include "hal_library_test.h"
#include "nuvi_testing_pulse.h"

namespace {

using ao_test::Device;
using ao_test::kPeriod;
using ao_test::Recorder;
using nuvi::testing::WaitFor;

constexpr char kHalAoFile[] = "libnuvi_audio_halao.so";
constexpr u32 kSoftL = 40;
constexpr u32 kSoftR = 41;
constexpr u32 kPortTypeLineOut = 9;
constexpr u32 kPortTypeUsbSpk = 17;
constexpr u32 kPortTypeSoftSpk = 23;

class HalAoTest : public HalLibraryTest<kHalAoFile> {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, handle_);
        cmd_ = Resolve<decltype(&AoAdaptCmdControl)>("AoAdaptCmdControl");
        reg_ = Resolve<decltype(&AoAdaptRegCallbackFunc)>("AoAdaptRegCallbackFunc");
        proc_ = Resolve<decltype(&AoAdaptProcOutputData)>("AoAdaptProcOutputData");
        sco_ = Resolve<decltype(&AoAdaptSetScoSample)>("AoAdaptSetScoSample");
        lineIn_ = Resolve<decltype(&AoAdaptSetLineInToMainOut)>("AoAdaptSetLineInToMainOut");
        Recorder::Get().Clear();
    }
    void TearDown() override
    {
        if (cmd_ != nullptr) {
            EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_UNINIT, nullptr));
            EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 0; })) << "playback threads still run";
        }
        // Orders the threads' last log lines before the recorder's end at exit.
        Recorder::Get().Clear();
    }

    u32 Cmd(u32 command, u32 value) { return cmd_(command, &value); }

    // The engine's start: command 0, the table, its current settings, the SCO sample, the roles.
    void StartAsEngine()
    {
        ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_INIT, nullptr));
        AudAoCallbackFuncs table = ao_test::EngineCallbacks();
        ASSERT_EQ(AUD_HAL_OK, reg_(&table));
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE, 0));
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 0));
        ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_LINEOUT_MODE, 0));
        ASSERT_EQ(AUD_HAL_OK, sco_(1));
        u32 cpu[4] = {1, 1, 1, 0};
        ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_CPU_INFO, cpu));
    }
    u32 SetRoot(const std::string &xml)
    {
        root_ = ao_test::StageConfig(dir_.path(), xml);
        return cmd_(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(root_.c_str()));
    }
    u32 Report(AudioMonitorDeviceEvent event) { return cmd_(AOADAPT_E_CMD_MONITOR_EVENT, &event); }

    nuvi::testing::TempDir dir_;
    std::string root_;
    decltype(&AoAdaptCmdControl) cmd_ = nullptr;
    decltype(&AoAdaptRegCallbackFunc) reg_ = nullptr;
    decltype(&AoAdaptProcOutputData) proc_ = nullptr;
    decltype(&AoAdaptSetScoSample) sco_ = nullptr;
    decltype(&AoAdaptSetLineInToMainOut) lineIn_ = nullptr;
};

TEST_F(HalAoTest, ExportsOnlyItsEntryPoints)
{
    EXPECT_NE(nullptr, dlsym(handle_, "AudFillRefData"));
    for (const char *name : {"g_halAOInfo", "AudGetHalAOInfoPtr", "AoAdaptInit", "AudOutPlay", "AudsAOAdaptInit",
                             "AudsAoProcOutputData", "AudioOpen"}) {
        EXPECT_EQ(nullptr, dlsym(handle_, name)) << name;
    }
}

TEST_F(HalAoTest, CommandsAnswerByTheirTable)
{
    StartAsEngine();
    struct Case {
        u32 command;
        u32 value;
        u32 answer;
        u32 out;  // the word written back, or the value itself when nothing is written
    } cases[] = {
        {AOADAPT_E_CMD_GET_EXIST_INNER_SPK, 7, AUD_HAL_OK, 1},
        {AOADAPT_E_CMD_GET_MAX_MAIN_OUT_NUM, 7, AUD_HAL_OK, 2},
        {AOADAPT_E_CMD_GET_PER_BIT, 7, AUD_HAL_OK, 16},
        {AOADAPT_E_CMD_GET_INNER_SPK_SELECTED, 7, AUD_HAL_OK, 1},
        {AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE, 7, AUD_HAL_OK, 7},
        {AOADAPT_E_CMD_SET_SR_ENABLE, 1, AUD_HAL_OK, 1},
        {AOADAPT_E_CMD_SET_FRAME_LEN, 8, AUD_HAL_OK, 8},
        {AOADAPT_E_CMD_SET_OUTPUT_TYPE, 6, AUD_HAL_ERR_BAD_CMD, 6},
        {27, 7, AUD_HAL_ERR_BAD_CMD, 7},  // speaker volume: in no slot
        {43, 7, AUD_HAL_ERR_BAD_CMD, 7},  // enumerated output device: in no slot
        {21, 7, AUD_HAL_ERR_BAD_CMD, 7},
        {49, 7, AUD_HAL_ERR_BAD_CMD, 7},
        {0xFFFFFFFFu, 7, AUD_HAL_ERR_BAD_CMD, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        u32 word = c.value;
        EXPECT_EQ(c.answer, cmd_(c.command, &word));
        EXPECT_EQ(c.out, word);
    }
    u32 outputSwitch[2] = {78, 0};
    EXPECT_EQ(AUD_HAL_ERR_BAD_CMD, cmd_(AOADAPT_E_CMD_SET_OUTPUT_SWITCH, outputSwitch));
    outputSwitch[0] = 77;
    EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_OUTPUT_SWITCH, outputSwitch));
    EXPECT_TRUE(Recorder::Get().Logged("set ao adapt output[77] switch[0]."));
    EXPECT_TRUE(Recorder::Get().Logged("Invalid mainOutputType <0x6>"));

    // Every command that reads its argument refuses a null one.
    for (u32 command : {2u, 3u, 4u, 6u, 7u, 8u, 9u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 24u, 25u, 26u,
                        28u, 35u, 44u, 45u, 46u, 47u, 48u}) {
        EXPECT_EQ(AUD_HAL_ERR_NULL, cmd_(command, nullptr)) << command;
    }
    EXPECT_TRUE(Recorder::Get().Logged("Check pointer Failed ! data is NULL ~!"));
    for (u32 command : {0u, 1u, 5u, 10u}) {
        EXPECT_NE(AUD_HAL_ERR_NULL, cmd_(command, nullptr)) << command;
    }
}

TEST_F(HalAoTest, OutputTypeSelectsTheAutoModeDevice)
{
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 2));
    EXPECT_EQ(AUD_HAL_ERR_BAD_CMD, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 6));
    // Type 6 changed nothing: the next change starts from type 2.
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 5));
    EXPECT_TRUE(Recorder::Get().Logged("ModeChange[2]->[5]")) << Recorder::Get().Logs();
    // Type 5 makes the SCO device present, the first in the auto order.
    EXPECT_TRUE(Recorder::Get().Logged("Select this device[0] to output in auto mode."));
    ASSERT_FALSE(Recorder::Get().NeedPlay().empty());
    EXPECT_EQ(0u, Recorder::Get().NeedPlay().back());
    u32 selected = 7;
    EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_GET_INNER_SPK_SELECTED, &selected));
    EXPECT_EQ(0u, selected);
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, 0));
    EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_GET_INNER_SPK_SELECTED, &selected));
    EXPECT_EQ(1u, selected);
    // The inner speaker becoming active opens its clear window and tells the engine.
    EXPECT_TRUE(Recorder::Get().Logged("clear spk data within 60 times."));
    EXPECT_EQ((ao_test::Call{1, 1, 0}), Recorder::Get().Info().back());
}

TEST_F(HalAoTest, RegistrationTakesTheWholeTableAndItsLogSink)
{
    EXPECT_EQ(AUD_HAL_ERR_NULL, reg_(nullptr));
    AudAoCallbackFuncs first = ao_test::EngineCallbacks();
    ASSERT_EQ(AUD_HAL_OK, reg_(&first));
    EXPECT_TRUE(Recorder::Get().Logged("RegCallbackFunc success!!!"));
    EXPECT_EQ(AUD_HAL_OK, sco_(1));
    EXPECT_TRUE(Recorder::Get().Logged("Adapt Set ScoSample[1]"));

    // A second registration replaces the table, the log sink with it.
    AudAoCallbackFuncs silent{};
    ASSERT_EQ(AUD_HAL_OK, reg_(&silent));
    const size_t before = Recorder::Get().LogCount("Adapt Set ScoSample");
    EXPECT_EQ(AUD_HAL_OK, sco_(0));
    EXPECT_EQ(before, Recorder::Get().LogCount("Adapt Set ScoSample"));
    // Without a matrix callback the bring-up fails at its map step.
    ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_INIT, nullptr));
    EXPECT_EQ(AUD_HAL_ERR_FAILED, SetRoot(ao_test::HalAoXml({})));
}

TEST_F(HalAoTest, BringUpStopsAtTheFirstFailingStep)
{
    StartAsEngine();
    EXPECT_EQ(AUD_HAL_ERR_FAILED, cmd_(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>("/nonexistent/")));
    EXPECT_TRUE(Recorder::Get().Logged("Aud Init AO config Failed!"));
    Recorder::Get().SetMatrixAnswer(AUD_HAL_ERR_FAILED);
    EXPECT_EQ(AUD_HAL_ERR_FAILED, SetRoot(ao_test::HalAoXml({})));
    EXPECT_TRUE(Recorder::Get().Logged("Config Board AO Matrix Failed!"));
    EXPECT_TRUE(Recorder::Get().Logged("AudInitAOMap Failed! ret<0xf105>"));
    EXPECT_EQ(AUD_HAL_ERR_FAILED, cmd_(AOADAPT_E_CMD_SET_AO_MATRIX, nullptr));
    EXPECT_TRUE(Recorder::Get().Logged("SetAoMatrix to default Failed! ret<0xf105>"));
    Recorder::Get().SetMatrixAnswer(AUD_HAL_OK);
    EXPECT_EQ(AUD_HAL_OK, SetRoot(ao_test::HalAoXml({})));
    EXPECT_TRUE(Recorder::Get().Logged("AO map init success!!!"));
    EXPECT_TRUE(Recorder::Get().Logged("Ao algorithm init success!!!"));
    EXPECT_EQ(1u, Recorder::Get().PortListCalls());
    // The algorithm bytes go to the engine: ve 1, speaker noise suppression 0, frequency split 0.
    std::vector<ao_test::Call> info = Recorder::Get().Info();
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ((ao_test::Call{0, 1, 0}), info[info.size() - 3]);
    EXPECT_EQ((ao_test::Call{2, 0, 0}), info[info.size() - 2]);
    EXPECT_EQ((ao_test::Call{3, 0, 0}), info[info.size() - 1]);
}

// ---- with a sound server ----

struct Wav {
    std::vector<i16> samples;  // interleaved
    u32 channels = 0;
};

Wav ReadWav(const std::string &path)
{
    Wav wav;
    std::string data = nuvi::testing::ReadFile(path);
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0) {
        return wav;
    }
    size_t at = 12;
    while (at + 8 <= data.size()) {
        u32 size;
        std::memcpy(&size, data.data() + at + 4, 4);
        if (data.compare(at, 4, "fmt ") == 0 && at + 12 <= data.size()) {
            u16 channels;
            std::memcpy(&channels, data.data() + at + 10, 2);
            wav.channels = channels;
        } else if (data.compare(at, 4, "data") == 0) {
            size_t n = std::min<size_t>(size, data.size() - at - 8) / 2;
            wav.samples.resize(n);
            std::memcpy(wav.samples.data(), data.data() + at + 8, n * 2);
            return wav;
        }
        at += 8 + size;
    }
    return wav;
}

void Fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(2 * M_PI / len), -std::sin(2 * M_PI / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wn(1);
            for (size_t k = 0; k < len / 2; k++) {
                std::complex<double> u = a[i + k];
                std::complex<double> v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// Amplitude of one frequency in a block (Goertzel).
double Amplitude(const std::vector<double> &x, double hz)
{
    double coeff = 2 * std::cos(2 * M_PI * hz / 48000.0);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / x.size();
}

class HalAoPlaybackTest : public HalAoTest {
protected:
    void SetUp() override
    {
        NUVI_ASSERT_PEER("pulseaudio");
        NUVI_ASSERT_PEER("pactl");
        NUVI_ASSERT_PEER("parecord");
        NUVI_ASSERT_PEER("sox");
        HalAoTest::SetUp();
        daemon_ = std::make_unique<nuvi::testing::PulseDaemon>(dir_.path());
        ASSERT_TRUE(daemon_->up()) << daemon_->error();
    }
    void TearDown() override
    {
        StopRecorder();
        HalAoTest::TearDown();
    }

    void StartRecorder(const std::string &file)
    {
        const char *argv[] = {"parecord", "-d", "test_spk.monitor", "--raw", "--format=s16le", "--rate=48000",
                              "--channels=2", file.c_str(), nullptr};
        ASSERT_EQ(0, posix_spawnp(&recorder_, "parecord", nullptr, nullptr, const_cast<char **>(argv), environ));
    }
    void StopRecorder()
    {
        if (recorder_ > 0) {
            kill(recorder_, SIGINT);
            int status = 0;
            EXPECT_EQ(recorder_, waitpid(recorder_, &status, 0));
            recorder_ = -1;
        }
    }
    // Clients of the server named "NuviAudioPlayback" with a stream.
    bool PlaybackStreamListed()
    {
        std::string out;
        return daemon_->Pactl({"list", "sink-inputs"}, &out) &&
               out.find("application.name = \"NuviAudioPlayback\"") != std::string::npos;
    }

    std::unique_ptr<nuvi::testing::PulseDaemon> daemon_;
    pid_t recorder_ = -1;
};

TEST_F(HalAoPlaybackTest, AToneThroughTheHalArrivesOnTheSinkAfterTheSilentPeriods)
{
    const std::string toneFile = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(toneFile, 1000, 4, 2));
    const Wav tone = ReadWav(toneFile);
    ASSERT_EQ(2u, tone.channels);
    ASSERT_GT(tone.samples.size(), 48000u * 2 * 3);
    // The first 60 periods of each equipment carry a 3 kHz tone that must
    // never be heard; from then on the sox tone, left and right as in the file.
    // The source keeps its own samples: the playback thread calls it until
    // the fixture stops the engine, after this body has ended.
    auto played = std::make_shared<const std::vector<i16>>(tone.samples);
    Recorder::Get().SetSource([played](u32 equip, u64 period, i16 *buffer, u32 samples) {
        const std::vector<i16> &toneSamples = *played;
        const u32 channel = equip == kSoftL ? 0 : 1;
        for (u32 n = 0; n < samples; n++) {
            if (period < 60) {
                buffer[n] = (i16)std::lround(12000 * std::sin(2 * M_PI * 3000.0 * (period * samples + n) / 48000.0));
            } else {
                size_t frame = (size_t)(period - 60) * samples + n;
                buffer[n] = frame * 2 + channel < toneSamples.size() ? toneSamples[frame * 2 + channel] : 0;
            }
        }
        return true;
    });
    const std::string recording = dir_.file("recording.raw");
    StartRecorder(recording);
    ASSERT_TRUE(WaitFor([&] { return nuvi::testing::FileSize(recording) > 0; }));

    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, Cmd(AOADAPT_E_CMD_SET_FRAME_LEN, 8));
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ao_test::HalAoXml({Device()}))) << Recorder::Get().Logs();
    EXPECT_TRUE(WaitFor([this] { return PlaybackStreamListed(); }));
    EXPECT_GT(nuvi::testing::ThreadNamed("AudPlay_SOFT_SP"), 0);
    EXPECT_EQ(1, ao_test::PlaybackThreads());
    // 60 silent periods and 2 s of tone.
    ASSERT_TRUE(WaitFor([] { return Recorder::Get().Served(kSoftL) >= 60 + 250; }, std::chrono::seconds(20)));
    const long toneBytes = (long)48000 * 4 * 2;
    ASSERT_TRUE(WaitFor([&] { return nuvi::testing::FileSize(recording) > toneBytes; }, std::chrono::seconds(20)));
    StopRecorder();
    EXPECT_GT(Recorder::Get().Drives(), 250u);

    std::string raw = nuvi::testing::ReadFile(recording);
    std::vector<double> left;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        i16 s;
        std::memcpy(&s, raw.data() + i, 2);
        left.push_back(s);
    }
    // No 3 kHz anywhere: the first 60 periods were written as silence. Their
    // tone would measure about 12000; a gap in the 1 kHz tone on a loaded
    // machine spreads a few tens over every frequency.
    for (size_t at = 0; at + 4800 <= left.size(); at += 4800) {
        std::vector<double> block(left.begin() + at, left.begin() + at + 4800);
        ASSERT_LT(Amplitude(block, 3000), 1200.0) << "3 kHz heard at sample " << at;
    }
    size_t start = 0;
    while (start < left.size() && std::fabs(left[start]) < 1000) {
        start++;
    }
    constexpr size_t kSegment = 16384;
    ASSERT_GT(left.size(), start + 4800 + kSegment) << "the tone did not arrive";
    std::vector<double> source(kSegment + 48);
    for (size_t n = 0; n < source.size(); n++) {
        source[n] = tone.samples[n * 2];
    }
    // Spectrum peak bin and residue (dB below the tone, aligned with the
    // source by cross-correlation within one period) of one segment.
    auto measure = [&source](const std::vector<double> &seg, size_t *peak, double *gain) {
        std::vector<std::complex<double>> spectrum(kSegment);
        for (size_t n = 0; n < kSegment; n++) {
            spectrum[n] = seg[n] * (0.5 - 0.5 * std::cos(2 * M_PI * n / (kSegment - 1)));
        }
        Fft(spectrum);
        *peak = 1;
        for (size_t k = 1; k < kSegment / 2; k++) {
            if (std::abs(spectrum[k]) > std::abs(spectrum[*peak])) {
                *peak = k;
            }
        }
        size_t bestLag = 0;
        double best = -1e300;
        for (size_t lag = 0; lag < 48; lag++) {
            double corr = 0;
            for (size_t n = 0; n < kSegment; n++) {
                corr += seg[n] * source[n + lag];
            }
            if (corr > best) {
                best = corr;
                bestLag = lag;
            }
        }
        double ss = 0;
        for (size_t n = 0; n < kSegment; n++) {
            ss += source[n + bestLag] * source[n + bestLag];
        }
        *gain = best / ss;
        double signal = 0, noise = 0;
        for (size_t n = 0; n < kSegment; n++) {
            double s = *gain * source[n + bestLag];
            signal += s * s;
            noise += (seg[n] - s) * (seg[n] - s);
        }
        return 10 * std::log10(signal / std::max(noise, 1e-9));
    };
    // The cleanest of the tone's segments: a loaded machine may drop one
    // period of the recording inside any one of them, never in all.
    double snr = -1e300;
    double gain = 0;
    size_t peak = 0;
    for (size_t at = start + 4800; at + kSegment <= left.size(); at += kSegment) {
        const std::vector<double> seg(left.begin() + at, left.begin() + at + kSegment);
        size_t p = 0;
        double g = 0;
        const double r = measure(seg, &p, &g);
        if (r > snr) {
            snr = r;
            peak = p;
            gain = g;
        }
    }
    // The spectrum peaks within one bin of 1 kHz; the residue is 40 dB down.
    const double expectedBin = 1000.0 * kSegment / 48000.0;
    EXPECT_LE(std::fabs((double)peak - expectedBin), 1.0) << peak;
    EXPECT_GE(snr, 40.0) << "gain " << gain;
}

TEST_F(HalAoPlaybackTest, MonitorEventsOpenCloseAndMapOutputDevices)
{
    Device soft;
    soft.defaultOpen = false;
    Device lineOut;
    lineOut.pcm = "AUDIO_E_PCM_DEV_IIS_OUT_2";
    lineOut.backend = 6;
    lineOut.defaultOpen = false;
    lineOut.monitorType = "AUDIO_PORT_AO_LINEOUT";
    lineOut.outPort = "AUDIO_OUTPORT_TRS1";
    lineOut.equip = "AUD_OUTPUT_E_TRS1_L";
    lineOut.driver = false;
    Device usb;
    usb.pcm = "AUDIO_E_PCM_DEV_USB_SPK";
    usb.defaultOpen = false;
    usb.monitorType = "AUDIO_PORT_USB_SPK";
    usb.outPort = "AUDIO_OUTPORT_USB_SPK";
    usb.equip = "AUD_OUTPUT_E_USB_SPK_L";
    usb.driver = false;
    Recorder::Get().SetSource([](u32, u64, i16 *buffer, u32 samples) {
        std::fill(buffer, buffer + samples, (i16)100);
        return true;
    });
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ao_test::HalAoXml({soft, lineOut, usb}))) << Recorder::Get().Logs();
    EXPECT_EQ(0, ao_test::PlaybackThreads());

    // The soft speaker's port: opened on the server, mapped, its plug stored, no port event.
    const size_t portsBefore = Recorder::Get().Ports().size();
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeSoftSpk, true, "")));
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 1; }));
    EXPECT_TRUE(WaitFor([this] { return PlaybackStreamListed(); }));
    EXPECT_EQ(1u, Recorder::Get().Used()[kSoftL]);
    EXPECT_EQ(1u, Recorder::Get().Enabled()[kSoftR]);
    EXPECT_EQ(portsBefore, Recorder::Get().Ports().size());
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeSoftSpk, false, "")));
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 0; }));
    EXPECT_EQ(0u, Recorder::Get().Used()[kSoftL]);

    // An input-side event changes nothing.
    AudioMonitorDeviceEvent input = ao_test::DeviceEvent(0, kPortTypeSoftSpk, true, "");
    input.direct = 1;
    ASSERT_EQ(AUD_HAL_OK, Report(input));
    EXPECT_EQ(0, ao_test::PlaybackThreads());

    // Line out: inserted, auto mode picks it, the engine hears of the plug.
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeLineOut, true)));
    EXPECT_TRUE(Recorder::Get().Logged("Select this device[2] to output in auto mode."));
    EXPECT_EQ((ao_test::Call{6, 0, 1}), Recorder::Get().Ports().back());
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeLineOut, false)));
    EXPECT_EQ((ao_test::Call{6, 0, 0}), Recorder::Get().Ports().back());

    // USB speakers: the newest plays; the saved ones are the fall-back.
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeUsbSpk, true, "", 3)));
    EXPECT_TRUE(Recorder::Get().Logged("USB SPK open success"));
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 1; }));
    EXPECT_EQ((std::vector<u32>{0, 3}), Recorder::Get().Cards());
    EXPECT_EQ(1u, Recorder::Get().Used()[25]);
    EXPECT_EQ(1u, Recorder::Get().Enabled()[26]);
    EXPECT_TRUE(Recorder::Get().Logged("Select this device[1] to output in auto mode."));
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeUsbSpk, true, "", 5)));
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 1; }));
    EXPECT_EQ(5u, Recorder::Get().Cards().back());
    // Removing a speaker that does not play only drops its report.
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeUsbSpk, false, "", 3)));
    EXPECT_TRUE(Recorder::Get().Logged("delete USB SPK device info index = 0"));
    EXPECT_EQ(5u, Recorder::Get().Cards().back());
    EXPECT_EQ(1, ao_test::PlaybackThreads());
    // Removing the playing one with no report left reports the port gone.
    ASSERT_EQ(AUD_HAL_OK, Report(ao_test::DeviceEvent(0, kPortTypeUsbSpk, false, "", 5)));
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 0; }));
    EXPECT_EQ((ao_test::Call{13, 0, 0}), Recorder::Get().Ports().back());
    EXPECT_EQ(0u, Recorder::Get().Used()[25]);
}

TEST_F(HalAoPlaybackTest, CommandOneEndsEveryPlaybackThreadAndCloses)
{
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ao_test::HalAoXml({Device()}))) << Recorder::Get().Logs();
    ASSERT_TRUE(WaitFor([this] { return PlaybackStreamListed(); }));
    ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_UNINIT, nullptr));
    EXPECT_TRUE(WaitFor([] { return ao_test::PlaybackThreads() == 0; }));
    EXPECT_TRUE(WaitFor([this] { return !PlaybackStreamListed(); }));
    EXPECT_TRUE(Recorder::Get().Logged("AudOutPlay[SOFT_SPK] stop device id: 11"));
}

}  // namespace

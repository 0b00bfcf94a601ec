// libnuvi_audio_halai loaded as the engine loads it: by absolute path from
// the build's library folder, its entry points resolved by name. The test
// plays the engine's capture task: command 0, the callback table, the SCO
// sample, commands 2 and 3 with a staged configuration root, and device
// reports through the monitor-event command as the device monitor sends
// them, against a PulseAudio daemon of the test's own.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "ai_engine_recorder.h"
#include "hal_library_test.h"
#include "nuvi_testing_pulse.h"

namespace {

using ai_test::Call;
using ai_test::DeviceEvent;
using ai_test::Frame;
using ai_test::Recorder;
using nuvi::testing::WaitFor;

// A named array is needed here because a string literal cannot be a template argument;
// HalLibraryTest takes the file name as its parameter.
constexpr char kHalAiFile[] = "libnuvi_audio_halai.so";
// Samples per channel in one period: 384 at 48000 Hz last 8 ms. A two-channel frame therefore
// holds 768 samples, the left 384 first and the right 384 after them.
constexpr u32 kPeriod = 384;

class HalAiTest : public HalLibraryTest<kHalAiFile> {
protected:
    // A failed assertion here skips the test body but not TearDown, which is why the entry points
    // start out null. The recorder is shared by the tests of one process, so it is emptied before
    // counts and logs are compared.
    void SetUp() override
    {
        ASSERT_NE(nullptr, handle_);
        cmd_ = Resolve<decltype(&AIAdaptCMDControl)>("AIAdaptCMDControl");
        reg_ = Resolve<decltype(&AiAdaptRegCallBackFunc)>("AiAdaptRegCallBackFunc");
        sco_ = Resolve<decltype(&AiAdaptSetScoSampleFunc)>("AiAdaptSetScoSampleFunc");
        Recorder::Get().Clear();
    }
    void TearDown() override
    {
        // Null when the library did not load or the symbol was not found; there is then nothing to
        // shut down. Otherwise the shutdown is part of what each test checks: the capture threads
        // must end and the open flags must drop, and both are polled for rather than read once.
        if (cmd_ != nullptr) {
            EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_UNINIT, nullptr));
            EXPECT_TRUE(WaitFor([] { return ai_test::CaptureThreads() == 0; })) << "capture threads still run";
            EXPECT_TRUE(WaitFor([this] { return OpenDevices() == 0; })) << OpenDevices() << " devices open";
        }
    }

    // What the engine does at start: command 0, the table, the SCO sample,
    // the processor roles.
    void StartAsEngine()
    {
        // Command 0 has to come before the table: it clears the first ten callback slots, so the
        // other order would leave the library without its map callback and the later bring-up
        // would fail.
        ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_INIT, nullptr));
        AudAiCallbackFuncs table = ai_test::EngineCallbacks();
        ASSERT_EQ(0u, reg_(&table));
        ASSERT_EQ(AUD_HAL_OK, sco_(1));
        u32 cpu[5] = {1, 1, 1, 0, 0};
        ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_CPU_INFO, cpu));
    }
    // The command takes a writable pointer, hence the cast. A temporary passed as root lives until
    // the command has returned.
    u32 SetRoot(const std::string &root) { return cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(root.c_str())); }
    // Taking the event by value gives temporaries from DeviceEvent an address that can be handed
    // to the command.
    u32 Report(AudioMonitorDeviceEvent event) { return cmd_(AIADAPT_E_CMD_MONITOR_EVENT, &event); }

    u32 Opened(u32 pcmId)
    {
        // Word 0 selects the device and word 1 receives the flag. The preset 0xFFFFFFFF makes a
        // handler that writes nothing visible: the result then equals neither 0 nor 1, and
        // OpenDevices counts such a device as open.
        u32 record[2] = {pcmId, 0xFFFFFFFFu};
        EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_GET_PCM_OPEN_FLAG, record));
        return record[1];
    }
    u32 OpenDevices()
    {
        u32 open = 0;
        for (u32 id = 0; id < ai_test::kPcmNum; id++) {
            open += Opened(id) != 0 ? 1 : 0;
        }
        return open;
    }

    // Shared by the staged configuration, the tone files and the daemon. As a base class member it
    // is destroyed after the derived fixture's daemon_, so the folder outlives the server using
    // it.
    nuvi::testing::TempDir dir_;
    decltype(&AIAdaptCMDControl) cmd_ = nullptr;
    decltype(&AiAdaptRegCallBackFunc) reg_ = nullptr;
    decltype(&AiAdaptSetScoSampleFunc) sco_ = nullptr;
};

// The same with a sound server of the test's own.
class HalAiCaptureTest : public HalAiTest {
protected:
    // The peer programs are checked before the library and the daemon are touched. The daemon
    // comes up before the test body, so a body that needs the server absent has to stop it first.
    void SetUp() override
    {
        NUVI_ASSERT_PEER("pulseaudio");
        NUVI_ASSERT_PEER("pactl");
        NUVI_ASSERT_PEER("paplay");
        NUVI_ASSERT_PEER("sox");
        HalAiTest::SetUp();
        daemon_ = std::make_unique<nuvi::testing::PulseDaemon>(dir_.path());
        ASSERT_TRUE(daemon_->up()) << daemon_->error();
    }
    void TearDown() override
    {
        // The library shuts down while the server still runs, since daemon_ is destroyed only with
        // the fixture. The player is reaped afterwards, which may mean waiting for the rest of its
        // file.
        HalAiTest::TearDown();
        WaitPlayed();
    }

    // Plays a file into test_spk. paplay is spawned from this thread while no
    // other peer runs, so it inherits no peer's output pipe.
    void Play(const std::string &file)
    {
        // Playing into test_spk makes the sound appear on the sink's monitor, where the capture
        // reads it. posix_spawnp returns the error number itself, so 0 means started. There is
        // room for one pid: a second Play needs a WaitPlayed before it.
        const char *argv[] = {"paplay", "-d", "test_spk", file.c_str(), nullptr};
        ASSERT_EQ(0, posix_spawnp(&player_, "paplay", nullptr, nullptr, const_cast<char **>(argv), environ));
    }
    void WaitPlayed()
    {
        // Makes repeated calls harmless: a test that has already waited passes through here again
        // in TearDown, where the pid is -1. The wait blocks until paplay exits, so on return the
        // player has finished with its file.
        if (player_ > 0) {
            int status = 0;
            EXPECT_EQ(player_, waitpid(player_, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "paplay failed";
            player_ = -1;
        }
    }

    // Sample rates of the "NuviAudioRecord" streams the server lists.
    std::vector<u32> RecordStreams()
    {
        // Walks the listing line by line, remembering the format of the current stream until its
        // application name decides whether it counts. An empty result means no such stream, or
        // that pactl gave no answer.
        std::string out;
        if (!daemon_->Pactl({"list", "source-outputs"}, &out)) {
            return {};
        }
        std::vector<u32> rates;
        u32 rate = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // The stream's format line, "s16le 2ch 48000Hz".
            const bool format = line.find("s16le ") != std::string::npos && line.find("Hz") != std::string::npos;
            // rfind with position 0 tests for a prefix. Each header resets the rate, so a stream
            // without a recognised format line reports 0 instead of its predecessor's rate.
            if (line.rfind("Source Output #", 0) == 0) {
                rate = 0;
            } else if (format) {
                // The digits lie between "Hz" and the last space before it. In "s16le 2ch 48000Hz"
                // the two are at 15 and 9, so substr(10, 5) gives "48000".
                size_t hz = line.find("Hz");
                size_t space = line.rfind(' ', hz);
                rate = (u32)std::stoul(line.substr(space + 1, hz - space - 1));
            } else if (line.find("application.name = \"NuviAudioRecord\"") != std::string::npos) {
                // Relies on the format line standing above the properties within a stream's entry;
                // the rate is already known when the name is met.
                rates.push_back(rate);
            }
        }
        return rates;
    }

    // Opens the share device on the sink's monitor and waits until its
    // guarded first periods have passed.
    void OpenShareOnMonitor()
    {
        // The order is fixed: callbacks first, then the configuration root, then the device report
        // that opens the stream. A fatal failure in here ends just this helper, so callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        StartAsEngine();
        ASSERT_EQ(AUD_HAL_OK, SetRoot(ai_test::StageConfig(dir_.path())));
        ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, true)));
        // More than 120 frames is twice the sixty silent periods that follow an open, nearly a
        // second at 8 ms a frame.
        ASSERT_TRUE(WaitFor([] { return Recorder::Get().FrameCount(ai_test::kInShare) > 120; }))
            << Recorder::Get().Logs();
    }

    // Both channels of the share frames that arrived while file played.
    void CaptureWhilePlaying(const std::string &file, std::vector<i16> *left, std::vector<i16> *right)
    {
        // The frame count doubles as an index into FramesOf, so the recorder must not be cleared
        // between here and the loop below.
        size_t before = Recorder::Get().FrameCount(ai_test::kInShare);
        Play(file);
        WaitPlayed();
        // Counted from before playback, this demands at least 51 new frames even if the player
        // ended at once.
        ASSERT_TRUE(WaitFor([&] { return Recorder::Get().FrameCount(ai_test::kInShare) > before + 50; }));
        std::vector<Frame> frames = Recorder::Get().FramesOf(ai_test::kInShare);
        for (size_t f = before; f < frames.size(); f++) {
            // The split below relies on this size: samples 0 to 383 go to the left channel, 384 to
            // 767 to the right. A frame of another length would make the iterators overrun or mix
            // the channels.
            ASSERT_EQ(2 * kPeriod, frames[f].samples.size());
            left->insert(left->end(), frames[f].samples.begin(), frames[f].samples.begin() + kPeriod);
            right->insert(right->end(), frames[f].samples.begin() + kPeriod, frames[f].samples.end());
        }
    }

    std::unique_ptr<nuvi::testing::PulseDaemon> daemon_;
    // -1 stands for no child to wait for.
    pid_t player_ = -1;
};

// Interleaved 16-bit samples of a WAV file that sox wrote.
std::vector<i16> ReadWav(const std::string &path)
{
    // Walks the RIFF chunks up to "data" and copies its payload as host-order words, which fits
    // the file on a little-endian machine. A file without that chunk, or one too short for a chunk
    // header, gives an empty vector.
    std::string bytes = nuvi::testing::ReadFile(path);
    std::vector<i16> samples;
    // The first chunk follows the 12-byte RIFF/WAVE header. Each chunk is a 4-byte name, a 4-byte
    // size and the payload.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        u32 size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The size field may claim more than the file holds, so it is cut to the bytes that
            // are there. An odd last byte is dropped by the division below.
            size = std::min<u32>(size, (u32)(bytes.size() - at - 8));
            samples.resize(size / 2);
            if (!samples.empty())
                std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        // Chunks are padded to an even length that the size does not include. A 16-byte "fmt "
        // chunk at 12 leads to 12 + 8 + 16 = 36; one of 17 bytes would lead to 38.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Picks every channels-th sample starting at which: {L0, R0, L1, R1} with 2 and 1 gives {R0, R1}.
// channels must not be 0, or the index would stand still.
std::vector<i16> Channel(const std::vector<i16> &interleaved, u32 channels, u32 which)
{
    std::vector<i16> out;
    for (size_t i = which; i < interleaved.size(); i += channels) {
        out.push_back(interleaved[i]);
    }
    return out;
}

// Mean square over n samples. Samples past the end of x count as zero because the divisor stays n;
// n must not be 0.
double Power(const std::vector<i16> &x, size_t from, size_t n)
{
    double sum = 0;
    for (size_t i = from; i < from + n && i < x.size(); i++) {
        sum += (double)x[i] * x[i];
    }
    return sum / (double)n;
}

// The bin of the largest magnitude of an n-point DFT of x[from, from + n).
size_t PeakBin(const std::vector<i16> &x, size_t from, size_t n)
{
    // Runs the Goertzel recurrence once per bin, which needs no complex arithmetic. The caller
    // must ensure that from + n stays within x. Bin 0 is left out so that a constant offset cannot
    // win.
    size_t best = 0;
    // Below any real power, so the first bin is taken even for silence; with equal powers the
    // lowest bin stays.
    double bestPower = -1;
    for (size_t k = 1; k < n / 2; k++) {
        double coeff = 2 * std::cos(2 * M_PI * (double)k / (double)n);
        double s1 = 0;
        double s2 = 0;
        for (size_t i = 0; i < n; i++) {
            double s = x[from + i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // Squared magnitude of bin k, from the last two states of the recurrence.
        double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = k;
        }
    }
    return best;
}

// SNR of x[from, from + n) against the reference at the lag (within one
// period of the tone) where the two correlate best.
double SnrAgainst(const std::vector<i16> &x, size_t from, size_t n, const std::vector<i16> &ref, size_t refFrom,
                  size_t maxLag)
{
    // Playback and capture start at unrelated moments, so the phase has to be found before
    // subtracting. ref must hold refFrom + maxLag + n samples, since the loops do not check
    // bounds.
    size_t lag = 0;
    double best = -1e300;
    for (size_t l = 0; l < maxLag; l++) {
        double c = 0;
        for (size_t i = 0; i < n; i++) {
            c += (double)x[from + i] * ref[refFrom + l + i];
        }
        if (c > best) {
            best = c;
            lag = l;
        }
    }
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; i++) {
        double r = ref[refFrom + lag + i];
        // No gain is matched, so a level change counts as noise too: a capture at 98 % of the
        // reference leaves an error of 2 %, about 34 dB.
        double e = x[from + i] - r;
        signal += r * r;
        noise += e * e;
    }
    // The floor keeps a bit-exact capture from dividing by zero; it then yields a very large
    // value.
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The first index from which |x| exceeds level.
size_t Onset(const std::vector<i16> &x, int level)
{
    for (size_t i = 0; i < x.size(); i++) {
        if (std::abs((int)x[i]) > level) {
            return i;
        }
    }
    // Past the end when nothing is loud enough, so the callers' check of onset plus a length
    // against size() fails instead of reading outside.
    return x.size();
}

TEST_F(HalAiTest, ExportsOnlyItsEntryPoints)
{
    // dlsym on a handle looks through the library and its dependencies, so a null result means
    // that none of them exports the name.
    for (const char *name : {"g_halAIInfo", "AIAdaptInit", "AudsAIAdaptInit", "AudInCap", "AudAiSetClockFunc"}) {
        EXPECT_EQ(nullptr, dlsym(handle_, name)) << name;
    }
}

TEST_F(HalAiTest, CommandsAnswerByTheTable)
{
    StartAsEngine();
    struct Case {
        u32 command;
        bool withArgument;
        u32 result;
        u32 out;  // the word written back, 0xFFFFFFFF for none
    };
    // Unknown commands come first, then queries that write a word, then setters that must leave
    // the caller's word as it was.
    const Case cases[] = {
        {31, true, AUD_HAL_ERR_BAD_CMD, 0xFFFFFFFFu},
        {35, true, AUD_HAL_ERR_BAD_CMD, 0xFFFFFFFFu},
        {0xFFFFFFFFu, true, AUD_HAL_ERR_BAD_CMD, 0xFFFFFFFFu},
        {AIADAPT_E_CMD_GET_FRAME_LEN, true, AUD_HAL_OK, 8},
        {AIADAPT_E_CMD_GET_SAMPLE_RATE, true, AUD_HAL_OK, 5},
        {AIADAPT_E_CMD_GET_BIT_DEPTH, true, AUD_HAL_OK, 16},
        {AIADAPT_E_CMD_SET_MIC_MUTE, true, AUD_HAL_OK, 0xFFFFFFFFu},
        {AIADAPT_E_CMD_SET_SLEEP_STATE, true, AUD_HAL_OK, 0xFFFFFFFFu},
        {AIADAPT_E_CMD_SET_IIS_RESET_WORD, true, AUD_HAL_OK, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        // The preset shows whether a handler wrote back. The sleep state is an input, so it gets
        // 0, the awake state, instead of the marker.
        u32 word = 0xFFFFFFFFu;
        if (c.command == AIADAPT_E_CMD_SET_SLEEP_STATE) {
            word = 0;
        }
        u32 before = word;
        EXPECT_EQ(c.result, cmd_(c.command, c.withArgument ? &word : nullptr)) << c.command;
        EXPECT_EQ(c.out == 0xFFFFFFFFu ? before : c.out, word) << c.command;
    }
    // Handlers that read or write their argument refuse a null one.
    for (u32 command : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 14u, 25u, 29u, 30u, 33u, 34u}) {
        EXPECT_EQ(AUD_HAL_ERR_NULL, cmd_(command, nullptr)) << command;
    }
    EXPECT_TRUE(Recorder::Get().Logged("Check pointer Failed ! data is NULL ~!"));
    // A device id outside the range answers with the same code as a null argument, and the 7 shows
    // that the flag word was not touched.
    u32 beyond[2] = {23, 7};
    EXPECT_EQ(AUD_HAL_ERR_NULL, cmd_(AIADAPT_E_CMD_GET_PCM_OPEN_FLAG, beyond));
    EXPECT_EQ(7u, beyond[1]);
}

TEST_F(HalAiTest, InitialisationAfterRegistrationClearsTheFirstTenSlotsOnly)
{
    StartAsEngine();
    EXPECT_TRUE(Recorder::Get().Logged("AI adapt set SCO sample[1]"));
    // A second command 0, this time after the table is registered, so the slots it clears hold the
    // engine's functions.
    ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_INIT, nullptr));
    EXPECT_TRUE(Recorder::Get().Logged("AI adapt init success"));

    // Slot 3 is gone: the bring-up cannot push the input map.
    EXPECT_EQ(AUD_HAL_ERR_FAILED, SetRoot(ai_test::StageConfig(dir_.path())));
    EXPECT_TRUE(Recorder::Get().Logged("halAIInfoPtr->callBack.setAIMapFunc is NULL"));
    EXPECT_TRUE(Recorder::Get().Logged("AudInitAIInputDev Failed! ret<0xf103>"));
    EXPECT_TRUE(Recorder::Get().Logged("Auds AI Adapt Init Failed, ret = 0x1"));
    EXPECT_TRUE(Recorder::Get().Maps().empty());

    // Slots 10 (the log) and 11 (port changes) stay: a port event still
    // reaches the engine's port callback.
    EXPECT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUacOps, ai_test::kDirIn, true)));
    // The event gets through although the bring-up has just failed, so this path depends on the
    // registered slot and not on a loaded configuration.
    EXPECT_EQ((std::vector<Call>{{ai_test::kInOps, 0, 1}}), Recorder::Get().Changes());

    // A silent table silences the library.
    AudAiCallbackFuncs silent{};
    // Value-initialised, the table has null in every slot. The recorder is cleared after
    // registering it, and the SCO call is chosen because it did log above; silence now comes from
    // the missing log callback.
    ASSERT_EQ(0u, reg_(&silent));
    Recorder::Get().Clear();
    EXPECT_EQ(AUD_HAL_OK, sco_(0));
    EXPECT_FALSE(Recorder::Get().Logged("SCO"));
    EXPECT_NE(0u, reg_(nullptr));
}

TEST_F(HalAiTest, BringUpFailsWithoutTheConfigurationFile)
{
    StartAsEngine();
    // The folder is not created, so the configuration cannot be read. The command has to report
    // that as a failure and leave no device open.
    EXPECT_EQ(AUD_HAL_ERR_FAILED, SetRoot(dir_.path() + "/none/"));
    EXPECT_TRUE(Recorder::Get().Logged("Aud Init AI config Failed!"));
    EXPECT_EQ(0u, OpenDevices());
}

TEST_F(HalAiTest, PortEventsWithoutPcmUpdatePlugMapAndPortChange)
{
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ai_test::StageConfig(dir_.path())));
    struct Case {
        const char *what;
        AudioMonitorDeviceEvent event;
        std::vector<Call> maps;
        std::vector<Call> changes;
    };
    // The last argument is the sample rate. With 0 Hz, an insertion is passed on as unplugged: the
    // third word of the expected calls is 0.
    auto lowRate = DeviceEvent(0, ai_test::kPortTypeHdmi1, ai_test::kDirIn, true, 0);
    // Calls read port, kind, state. A sample change shows kind 1 in the port change but 0 in the
    // map, so the two lists are kept apart.
    const Case cases[] = {
        {"hdmi insertion",
         DeviceEvent(0, ai_test::kPortTypeHdmi1, ai_test::kDirIn, true),
         {{ai_test::kInHdmi1, 0, 1}},
         {{ai_test::kInHdmi1, 0, 1}}},
        {"hdmi removal",
         DeviceEvent(0, ai_test::kPortTypeHdmi1, ai_test::kDirIn, false),
         {{ai_test::kInHdmi1, 0, 0}},
         {{ai_test::kInHdmi1, 0, 0}}},
        {"insertion below 8000 Hz", lowRate, {{ai_test::kInHdmi1, 0, 0}}, {{ai_test::kInHdmi1, 0, 0}}},
        {"sample change",
         DeviceEvent(1, ai_test::kPortTypeHdmi1, ai_test::kDirIn, true),
         {{ai_test::kInHdmi1, 0, 1}},
         {{ai_test::kInHdmi1, 1, 1}}},
        {"ops port: no map",
         DeviceEvent(0, ai_test::kPortTypeUacOps, ai_test::kDirIn, true),
         {},
         {{ai_test::kInOps, 0, 1}}},
        {"output side", DeviceEvent(0, ai_test::kPortTypeHdmi1, ai_test::kDirOut, true), {}, {}},
        {"port nobody monitors", DeviceEvent(0, ai_test::kPortTypeDovi, ai_test::kDirIn, true), {}, {}},
    };
    for (const Case &c : cases) {
        Recorder::Get().Clear();
        EXPECT_EQ(AUD_HAL_OK, Report(c.event)) << c.what;
        // Whole lists are compared, so an extra call fails as surely as a missing one, and {}
        // demands that nothing was called. Events that are ignored still answer AUD_HAL_OK.
        EXPECT_EQ(c.maps, Recorder::Get().Maps()) << c.what;
        EXPECT_EQ(c.changes, Recorder::Get().Changes()) << c.what;
    }
    EXPECT_EQ(0u, OpenDevices());
}

TEST_F(HalAiCaptureTest, ToneArrivesAsFramesWithItsPeakAndSnr)
{
    const std::string file = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(file, 1000, 2.0));
    ASSERT_NO_FATAL_FAILURE(OpenShareOnMonitor());

    std::vector<Frame> first = Recorder::Get().FramesOf(ai_test::kInShare);
    // These fields are codes, not hertz or bits: the rate is 5 here at 48000 Hz and becomes 1 when
    // a device is reported at 16000 Hz.
    EXPECT_EQ(0u, first[0].info.frameLen);
    EXPECT_EQ(5u, first[0].info.sampleRate);
    EXPECT_EQ(2u, first[0].info.channel);
    EXPECT_EQ(2u, first[0].info.bitPerSample);

    std::vector<i16> left;
    std::vector<i16> right;
    ASSERT_NO_FATAL_FAILURE(CaptureWhilePlaying(file, &left, &right));
    const size_t n = 4800;  // 100 ms: bins of 10 Hz
    size_t onset = Onset(left, 1000);
    // PeakBin and SnrAgainst do not check bounds, so the window must fit. It starts 9600 samples,
    // 200 ms, after the onset to keep the start of playback out of the measurement.
    ASSERT_LT(onset + 9600 + n, left.size()) << "the tone did not arrive";
    size_t from = onset + 9600;
    size_t bin = PeakBin(left, from, n);
    // 1000 Hz / 10 Hz is bin 100; one bin either way accepts 990 to 1010 Hz.
    EXPECT_LE(std::abs((long)bin - 100), 1) << bin * 10 << " Hz";

    std::vector<i16> ref = Channel(ReadWav(file), 2, 0);
    // The reference starts one second into the file, clear of its beginning; 48000 + 96 + 4800
    // samples cover the furthest read.
    ASSERT_GT(ref.size(), 48000u + 96 + n);
    // A 1000 Hz tone repeats after 48 samples, so 96 lags include every phase. 40 dB means an
    // error power of at most 1/10000 of the signal.
    EXPECT_GE(SnrAgainst(left, from, n, ref, 48000, 96), 40.0);
}

TEST_F(HalAiCaptureTest, LeftOnlyToneReachesOnlyTheLeftEquipment)
{
    const std::string file = dir_.file("left.wav");
    // "1 0" gives the left channel the tone and the right one silence.
    ASSERT_TRUE(nuvi::testing::WriteTone(file, 1000, 1.0, 2, "1 0"));
    ASSERT_NO_FATAL_FAILURE(OpenShareOnMonitor());
    std::vector<i16> left;
    std::vector<i16> right;
    ASSERT_NO_FATAL_FAILURE(CaptureWhilePlaying(file, &left, &right));
    size_t onset = Onset(left, 1000);
    const size_t n = 19200;
    ASSERT_LT(onset + n, left.size()) << "the tone did not arrive";
    double leftPower = Power(left, onset, n);
    double rightPower = Power(right, onset, n);
    // The floor covers a right channel that is exactly zero; otherwise the left must carry at
    // least 10000 times its power.
    EXPECT_GE(10 * std::log10(leftPower / std::max(rightPower, 1e-9)), 40.0);

    // The SCO item carries the right equipment on its own port.
    std::vector<Frame> sco = Recorder::Get().FramesOf(ai_test::kInSco);
    ASSERT_FALSE(sco.empty());
    EXPECT_EQ(1u, sco.back().info.channel);
}

TEST_F(HalAiCaptureTest, ItemsGetFramesOfTheirPortsAndTheDriverDrives)
{
    ASSERT_NO_FATAL_FAILURE(OpenShareOnMonitor());
    // The item whose two equipments would pass the last one never reaches
    // the engine.
    EXPECT_EQ(0u, Recorder::Get().FrameCount(ai_test::kInLoop));
    EXPECT_TRUE(Recorder::Get().Logged("Invalid dataAdrrIndex[157]"));
    EXPECT_GT(Recorder::Get().Drives(), 0u);
    // The misconfigured item is said once, however many periods pass.
    const size_t periods = Recorder::Get().FrameCount(ai_test::kInShare);
    // Ten more periods pass over the same misconfigured item before the count is read, so a
    // message repeated per period would show.
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().FrameCount(ai_test::kInShare) > periods + 10; }));
    EXPECT_EQ(1u, Recorder::Get().LogCount("Invalid dataAdrrIndex[157]"));

    // The SCO port reports the SCO sample, not the device rate.
    std::vector<Frame> sco = Recorder::Get().FramesOf(ai_test::kInSco);
    ASSERT_FALSE(sco.empty());
    EXPECT_EQ(1u, sco.back().info.sampleRate);
    ASSERT_EQ(AUD_HAL_OK, sco_(0));
    size_t seen = Recorder::Get().FrameCount(ai_test::kInSco);
    // A frame already under way when the sample changed may still carry the old value, so a few
    // newer ones are awaited before the last is read.
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().FrameCount(ai_test::kInSco) > seen + 2; }));
    EXPECT_EQ(0u, Recorder::Get().FramesOf(ai_test::kInSco).back().info.sampleRate);
    EXPECT_EQ(5u, Recorder::Get().FramesOf(ai_test::kInShare).back().info.sampleRate);

    // While asleep nothing is handed on; the driver still drives (only the
    // sleep with SR disabled stops it).
    u32 sleep = 1;
    ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SLEEP_STATE, &sleep));
    u32 sr = 1;
    ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SR_ENABLE, &sr));
    u32 drives = Recorder::Get().Drives();
    // Drives stand in for a clock while no frames arrive. The first wait lets a period already in
    // progress finish; only then is the frame count taken, and it must hold over the next drives.
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().Drives() > drives + 3; }));
    size_t frames = Recorder::Get().FrameCount(ai_test::kInShare);
    drives = Recorder::Get().Drives();
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().Drives() > drives + 3; }));
    EXPECT_EQ(frames, Recorder::Get().FrameCount(ai_test::kInShare));
    sleep = 0;
    ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SLEEP_STATE, &sleep));
    // Frames must resume after waking, which shows that the standstill above was the sleep and not
    // a dead stream.
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().FrameCount(ai_test::kInShare) > frames; }));
}

TEST_F(HalAiCaptureTest, FirstPeriodsAfterOpenAreSilentExceptOnTheUltrasoundMicrophone)
{
    const std::string file = dir_.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(file, 1000, 4.0));
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ai_test::StageConfig(dir_.path())));
    Play(file);
    // Waits until the server lists the player's stream, so the tone is already sounding when the
    // devices open. Leading zeros then come from the library and not from a late player.
    ASSERT_TRUE(WaitFor([this] {
        std::string out;
        return daemon_->Pactl({"list", "short", "sink-inputs"}, &out) && !out.empty();
    }));
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, true)));
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUltra, ai_test::kDirIn, true, 48000, 1)));
    // Beyond sixty share frames there must be some that can sound, and the ultrasound loop below
    // indexes the first sixty frames directly.
    ASSERT_TRUE(WaitFor([] {
        return Recorder::Get().FrameCount(ai_test::kInShare) > 80 && Recorder::Get().FrameCount(ai_test::kInUltra) > 60;
    })) << Recorder::Get().Logs();

    auto silent = [](const Frame &frame) {
        for (i16 s : frame.samples) {
            if (s != 0) {
                return false;
            }
        }
        return true;
    };
    // Sixty periods after the open are silence; the first reads of a stream
    // may block 30 ms or more and are dropped, so a few of them may never
    // arrive. The tone follows right after.
    std::vector<Frame> share = Recorder::Get().FramesOf(ai_test::kInShare);
    size_t run = 0;
    while (run < share.size() && silent(share[run])) {
        run++;
    }
    EXPECT_LE(run, 60u);
    EXPECT_GE(run, 56u);
    std::vector<Frame> ultra = Recorder::Get().FramesOf(ai_test::kInUltra);
    // More than half of the same sixty periods must sound; with the share device's silencing
    // applied here too, the count would be near 0.
    size_t sounding = 0;
    for (size_t f = 0; f < 60; f++) {
        sounding += silent(ultra[f]) ? 0 : 1;
    }
    EXPECT_GT(sounding, 30u);
}

TEST_F(HalAiCaptureTest, OneRecordStreamPerOpenDeviceFollowingCloseAndRate)
{
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ai_test::StageConfig(dir_.path())));
    EXPECT_TRUE(RecordStreams().empty());
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, true)));
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUltra, ai_test::kDirIn, true, 48000, 1)));
    EXPECT_TRUE(WaitFor([this] { return RecordStreams() == std::vector<u32>{48000, 48000}; }));
    EXPECT_EQ(1u, Opened(ai_test::kPcmShare));
    EXPECT_EQ(1u, Opened(ai_test::kPcmUltra));

    // A removal closes the share stream; a report with a new rate brings it
    // back at that rate.
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, false)));
    EXPECT_TRUE(WaitFor([this] { return RecordStreams() == std::vector<u32>{48000}; }));
    EXPECT_TRUE(WaitFor([this] { return Opened(ai_test::kPcmShare) == 0; }));
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, true, 16000)));
    EXPECT_TRUE(WaitFor([this] {
        // Sorted because the order in which the server lists the streams is not part of the check.
        std::vector<u32> rates = RecordStreams();
        std::sort(rates.begin(), rates.end());
        return rates == std::vector<u32>{16000, 48000};
    }));
    size_t seen = Recorder::Get().FrameCount(ai_test::kInShare);
    // The newest frame is read only after more have arrived since the reopening, so its rate code
    // belongs to the new stream.
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().FrameCount(ai_test::kInShare) > seen + 3; }));
    EXPECT_EQ(1u, Recorder::Get().FramesOf(ai_test::kInShare).back().info.sampleRate);

    // A sample change while open reopens the device at the new rate.
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(1, ai_test::kPortTypeUltra, ai_test::kDirIn, true, 32000, 1)));
    EXPECT_TRUE(WaitFor([this] {
        std::vector<u32> rates = RecordStreams();
        std::sort(rates.begin(), rates.end());
        return rates == std::vector<u32>{16000, 32000};
    }));
    EXPECT_EQ(1, nuvi::testing::ThreadNamed("AudCap_ShareIn") > 0 ? 1 : 0);
    // One thread per open device: closing and reopening must not leave an old one behind.
    EXPECT_EQ(2, ai_test::CaptureThreads());
}

TEST_F(HalAiCaptureTest, NoServerAtBringUpThenADeviceReportOpensTheCapture)
{
    daemon_->Stop();
    StartAsEngine();
    ai_test::XmlOptions options;
    // Asks for the share device to be opened during bring-up. Without a server that open cannot
    // succeed, yet the bring-up itself must still answer AUD_HAL_OK.
    options.shareDefaultOpen = true;
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ai_test::StageConfig(dir_.path(), options)));
    EXPECT_EQ(0u, OpenDevices());
    EXPECT_EQ(0, ai_test::CaptureThreads());
    EXPECT_TRUE(Recorder::Get().Logged("PulseAudio server not reachable")) << Recorder::Get().Logs();

    ASSERT_TRUE(daemon_->Start()) << daemon_->error();
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeShare, ai_test::kDirIn, true)));
    // The same library instance connects now, without a new bring-up. The flag is read without
    // waiting, so the device must be open when the report returns.
    EXPECT_EQ(1u, Opened(ai_test::kPcmShare));
    EXPECT_TRUE(WaitFor([] { return Recorder::Get().FrameCount(ai_test::kInShare) > 5; }));
    EXPECT_TRUE(WaitFor([this] { return RecordStreams().size() == 1; }));
    EXPECT_EQ(1, ai_test::CaptureThreads());
}

TEST_F(HalAiCaptureTest, UsbMicrophonesTakeTheSixSlots)
{
    StartAsEngine();
    ASSERT_EQ(AUD_HAL_OK, SetRoot(ai_test::StageConfig(dir_.path())));
    std::vector<Call> cards;
    for (u32 k = 0; k < 6; k++) {
        ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUsbMic, ai_test::kDirIn, true, 48000, 1,
                                                 "test_spk.monitor", 10 + k)));
        EXPECT_EQ(1u, Opened(ai_test::kPcmUsbMic1 + k));
        // The slot follows the order of insertion and the card number is passed along: k = 2 gives
        // card 12 on kInUsb1 + 2.
        cards.push_back({ai_test::kInUsb1 + k, 0, (i32)(10 + k)});
    }
    EXPECT_EQ(cards, Recorder::Get().Cards());
    EXPECT_TRUE(WaitFor([this] { return RecordStreams().size() == 6; }));

    // A seventh insertion and the removal of a card no slot holds change nothing.
    Recorder::Get().Clear();
    // With six cards held, card 20 finds no slot and card 21 matches none. Both reports still
    // answer AUD_HAL_OK.
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUsbMic, ai_test::kDirIn, true, 48000, 1,
                                             "test_spk.monitor", 20)));
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUsbMic, ai_test::kDirIn, false, 48000, 1,
                                             "test_spk.monitor", 21)));
    EXPECT_TRUE(Recorder::Get().Cards().empty());
    EXPECT_TRUE(Recorder::Get().Maps().empty());
    EXPECT_EQ(6u, RecordStreams().size());

    // Removals free the slots and tell the engine.
    ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUsbMic, ai_test::kDirIn, false, 48000, 1,
                                             "test_spk.monitor", 12)));
    // Card 12 sat in slot 2, so that port alone is reported, with card 0 and state 0.
    EXPECT_EQ((std::vector<Call>{{ai_test::kInUsb1 + 2, 0, 0}}), Recorder::Get().Cards());
    EXPECT_EQ((std::vector<Call>{{ai_test::kInUsb1 + 2, 0, 0}}), Recorder::Get().Maps());
    EXPECT_TRUE(WaitFor([this] { return Opened(ai_test::kPcmUsbMic1 + 2) == 0; }));
    // The remaining five cards, skipping k = 2, which is already gone.
    for (u32 k : {0u, 1u, 3u, 4u, 5u}) {
        ASSERT_EQ(AUD_HAL_OK, Report(DeviceEvent(0, ai_test::kPortTypeUsbMic, ai_test::kDirIn, false, 48000, 1,
                                                 "test_spk.monitor", 10 + k)));
    }
    EXPECT_TRUE(WaitFor([this] { return RecordStreams().empty(); }));
}

}  // namespace

// The 3A stand-in as the engine's binding calls it: a channel on a
// synthetic echo (a noise burst far end through a short room response),
// its commands and argument checks, and the three-band bank on tones.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "audiocore_apa.h"

namespace {

constexpr u32 kN = APA_FRAME_SAMPLES;

double Energy(const i16 *s, u32 n)
{
    double e = 0.0;
    for (u32 i = 0; i < n; i++) {
        e += static_cast<double>(s[i]) * s[i];
    }
    return e;
}

// Far end: band-limited noise, digital silence over frames [silentFrom,
// silentTo); echo: -6 dB after 20 ms plus a decaying tail.
class EchoScene {
public:
    // Both signals are built up front from a fixed seed, so each run sees the same samples. The
    // default silent range, 0 to 0, is empty and leaves the far end sounding throughout.
    explicit EchoScene(u32 frames, u32 silentFrom = 0, u32 silentTo = 0) : far_(frames * kN), mic_(frames * kN)
    {
        std::mt19937 rng(7);
        std::normal_distribution<float> g(0.0f, 3000.0f);
        float lp = 0.0f;
        for (size_t i = 0; i < far_.size(); i++) {
            // A one-pole low-pass; it brings the noise down from a deviation of 3000 to about
            // 1260, well inside the 16-bit scale. It keeps running through the silent frames,
            // where only the stored sample is replaced by an exact zero.
            lp = 0.7f * lp + 0.3f * g(rng);
            far_[i] = i >= silentFrom * kN && i < silentTo * kN ? 0.0f : lp;
        }
        // The direct path and 40 decaying reflections over 300 ms.
        struct Tap {
            size_t delay;
            float gain;
        };
        std::vector<Tap> taps = {{960, 0.5f}};
        std::uniform_int_distribution<size_t> at(961, 14400);
        for (int k = 0; k < 40; k++) {
            const size_t d = at(rng);
            // The gain falls from 0.15 near 20 ms to about 0.00024 at 300 ms, since exp(-6.9) is
            // about -60 dB, and the sign alternates. Delays are drawn from 961 up, so the unsigned
            // d - 960 can't wrap.
            taps.push_back({d, 0.15f * std::exp(-6.9f * (d - 960) / 14400.0f) * (k % 2 == 0 ? 1.0f : -1.0f)});
        }
        for (size_t i = 0; i < mic_.size(); i++) {
            float acc = 0.0f;
            for (const Tap &t : taps) {
                // Before a reflection's delay has passed there is no far-end sample for it, and
                // the unsigned i - t.delay would wrap.
                if (t.delay <= i) {
                    acc += t.gain * far_[i - t.delay];
                }
            }
            mic_[i] = acc;
        }
    }

    // Runs every frame through handle; out receives the processed samples.
    std::vector<i16> Run(void *handle)
    {
        // Each call gets one block: 384 microphone values, then the 384 reference values of the
        // same time. A failed call is reported with EXPECT, because ASSERT can't be used in a
        // function that returns a value.
        std::vector<i16> out(mic_.size());
        std::vector<float> frame(APA_BLOCK_FLOATS);
        for (size_t f = 0; f * kN < mic_.size(); f++) {
            memcpy(frame.data(), &mic_[f * kN], kN * sizeof(float));
            memcpy(frame.data() + kN, &far_[f * kN], kN * sizeof(float));
            EXPECT_EQ(0u, ApaPreProcess(handle, frame.data(), 1, &out[f * kN]));
        }
        return out;
    }

    const std::vector<float> &Mic() const { return mic_; }

private:
    std::vector<float> far_;
    std::vector<float> mic_;
};

u32 g_outputCalls;
// Only calls of the expected shape count, so a wrong length or channel number shows up in the test
// as a missing frame.
void CountOutput(const i16 *data, u32 samples, u32 channels)
{
    if (data != nullptr && samples == kN && channels == 1) {
        g_outputCalls++;
    }
}

// Echo return loss enhancement over the last 3 s of a run, in dB.
double LastErle(const EchoScene &scene, const std::vector<i16> &out, u32 frames)
{
    // 375 frames of 8 ms make 3 s, so frames must be at least 375 or the unsigned difference
    // wraps. For 1000 frames the window starts at sample 240000.
    const u32 from = (frames - 375) * kN;
    // The output is read 960 samples later than the microphone, so the window is shortened by as
    // much: 240000 + 960 + 143040 = 384000, exactly the end of a 1000-frame run.
    const u32 n = 375 * kN - APA_LATENCY_SAMPLES;
    std::vector<i16> mic16(n);
    for (u32 i = 0; i < n; i++) {
        mic16[i] = static_cast<i16>(scene.Mic()[from + i]);
    }
    // The added 1.0 keeps the division defined when the output is all zeros.
    return 10.0 * std::log10(Energy(mic16.data(), n) / (Energy(&out[from + APA_LATENCY_SAMPLES], n) + 1.0));
}

TEST(AudiocoreApaChannelTest, CancelsEchoAndCallsTheOutput)
{
    void *ch = ApaPreCreate(1, 1, CountOutput);
    ASSERT_NE(nullptr, ch);
    g_outputCalls = 0;
    constexpr u32 kFrames = 1000;  // 8 s
    EchoScene scene(kFrames);
    const std::vector<i16> out = scene.Run(ch);
    EXPECT_EQ(kFrames, g_outputCalls);
    // 15 dB means that the output keeps less than about 1/32 of the echo's energy. Taking the last
    // 3 s leaves the canceller the first 5 s to adapt.
    EXPECT_GT(LastErle(scene, out, kFrames), 15.0);
    // The record starts zeroed, so a counter above zero must come from the command.
    ApaStatusInfo st = {};
    ASSERT_EQ(0u, ApaPreControl(ch, APA_CMD_GET_COUNTERS, &st));
    EXPECT_GT(st.echoCounter[0], 0u);
    EXPECT_EQ(0u, ApaPreDel(ch));
}

// The canceller rests while the far end is digital silence; once the far
// end sounds again its echo is cancelled as well as before.
TEST(AudiocoreApaChannelTest, FarEndSilenceRestsTheCancellerAndItsReturnWakesIt)
{
    void *ch = ApaPreCreate(1, 1, CountOutput);
    ASSERT_NE(nullptr, ch);
    constexpr u32 kFrames = 1500;  // 4 s of far end, 2 s of silence, 6 s of far end
    constexpr u32 kQuietFrom = 500;
    constexpr u32 kQuietTo = 750;
    EchoScene scene(kFrames, kQuietFrom, kQuietTo);
    const std::vector<i16> out = scene.Run(ch);
    // The measured window is frames 1125 to 1500. The far end is back from frame 750, so the
    // canceller has 375 frames, 3 s, to settle before its echo is judged.
    EXPECT_GT(LastErle(scene, out, kFrames), 15.0);
    EXPECT_EQ(0u, ApaPreDel(ch));
}

TEST(AudiocoreApaChannelTest, ArgumentsOutOfRangeAreRefused)
{
    EXPECT_EQ(nullptr, ApaPreCreate(0, 1, nullptr));
    EXPECT_EQ(nullptr, ApaPreCreate(15, 1, nullptr));
    EXPECT_EQ(nullptr, ApaPreCreate(1, 0, nullptr));
    void *ch = ApaPreCreate(2, 2, nullptr);
    ASSERT_NE(nullptr, ch);
    // Room for 15 blocks, one more than the limit, so that the refused count of 15 still describes
    // memory the test owns.
    std::vector<float> frame(APA_BLOCK_FLOATS * 15);
    i16 out[kN];
    const struct {
        void *handle;
        const float *frame;
        u32 count;
        i16 *out;
    } cases[] = {
        {nullptr, frame.data(), 1, out}, {ch, nullptr, 1, out},          {ch, frame.data(), 0, out},
        {ch, frame.data(), 15, out},     {ch, frame.data(), 1, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(1u, ApaPreProcess(c.handle, c.frame, c.count, c.out)) << c.count;
    }
    // 14 blocks are accepted by a channel made for 2 microphones and 2 references: the count is
    // held to the general limit, not to the channel's shape.
    EXPECT_EQ(0u, ApaPreProcess(ch, frame.data(), 14, out));
    EXPECT_EQ(1u, ApaPreControl(nullptr, APA_CMD_SET_PARAMS, nullptr));
    EXPECT_EQ(1u, ApaPreControl(ch, APA_CMD_SET_PARAMS, nullptr));
    EXPECT_EQ(1u, ApaPreControl(ch, APA_CMD_MAX, nullptr));
    // Not every command needs a record: this one succeeds with null, while set-parameters above
    // refuses it.
    EXPECT_EQ(0u, ApaPreControl(ch, APA_CMD_MOTOR, nullptr));
    EXPECT_EQ(0u, ApaPreDel(ch));
    EXPECT_EQ(1u, ApaPreDel(nullptr));
}

// The status record's filter arrays over caller buffers for count filters.
struct FirExchange {
    // count may be at most APA_FIR_MAX, the size of the pointer arrays; slots past count stay
    // null. The record points into this object's own arrays, so a copy of it would still refer to
    // the original's buffers.
    explicit FirExchange(u32 count) : a(count, std::vector<u8>(APA_FIR_BYTES)), b(count, std::vector<u8>(APA_FIR_BYTES))
    {
        for (u32 f = 0; f < count; f++) {
            pa[f] = a[f].data();
            pb[f] = b[f].data();
        }
        st.firCount = count;
        st.firSize = APA_FIR_BYTES;
        st.firA = pa;
        st.firB = pb;
    }
    std::vector<std::vector<u8>> a, b;
    u8 *pa[APA_FIR_MAX] = {};
    u8 *pb[APA_FIR_MAX] = {};
    ApaStatusInfo st = {};
};

TEST(AudiocoreApaChannelTest, FilterStateReadsBackAndLoadsOnlyIntoItsShape)
{
    void *a = ApaPreCreate(1, 1, nullptr);
    void *b = ApaPreCreate(1, 1, nullptr);
    void *c = ApaPreCreate(2, 1, nullptr);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EchoScene scene(200);
    (void)scene.Run(a);
    FirExchange fa(1);
    ASSERT_EQ(0u, ApaPreControl(a, APA_CMD_GET_FILTER, &fa.st));
    ApaFilterState head;
    memcpy(&head, fa.a[0].data(), sizeof(head));
    EXPECT_EQ(APA_FILTER_MAGIC, head.magic);
    // One count for each of the scene's 200 frames. The head is copied out with memcpy because the
    // buffer is plain bytes.
    EXPECT_EQ(200u, head.frames);
    // Marks the last byte of filter A, far behind the 32-byte head, and a byte of filter B. The
    // comparison after the reload then shows that whole buffers are carried, not just the head.
    fa.a[0][APA_FIR_BYTES - 1] = 0x5a;
    fa.b[0][7] = 0xa5;
    fa.st.firDelay[0] = 33;
    EXPECT_EQ(0u, ApaPreControl(b, APA_CMD_SET_FILTER, &fa.st));
    FirExchange fb(1);
    ASSERT_EQ(0u, ApaPreControl(b, APA_CMD_GET_FILTER, &fb.st));
    EXPECT_EQ(fa.a[0], fb.a[0]) << "loaded, then read back";
    EXPECT_EQ(fa.b[0], fb.b[0]);
    // The delay goes in through firDelay[0] and comes back in a different field, firReadDelay.
    EXPECT_EQ(33u, fb.st.firReadDelay);
    // This channel has 2 microphones x 1 reference, so 2 filters, while the record announces 1.
    // Reading is refused for the same mismatch as loading.
    EXPECT_EQ(1u, ApaPreControl(c, APA_CMD_SET_FILTER, &fa.st)) << "another channel shape";
    EXPECT_EQ(1u, ApaPreControl(c, APA_CMD_GET_FILTER, &fa.st));
    fa.st.firSize = 1;
    EXPECT_EQ(1u, ApaPreControl(b, APA_CMD_SET_FILTER, &fa.st)) << "another filter size";
    EXPECT_EQ(1u, ApaPreControl(b, APA_CMD_GET_FILTER, nullptr));
    for (void *h : {a, b, c}) {
        EXPECT_EQ(0u, ApaPreDel(h));
    }
}

TEST(AudiocoreApaCommonTest, StatusDefaultsAndInit)
{
    ApaStatusInfo st;
    // Filled with a nonzero pattern so that the zeros checked below must have been written by the
    // reset. Index 13 is the last microphone's gain.
    memset(&st, 0xA5, sizeof(st));
    ApaStatusReset(&st);
    EXPECT_EQ(1u, st.ans);
    EXPECT_EQ(0u, st.aires);
    EXPECT_EQ(1.0f, st.micGain[13]);
    EXPECT_EQ(0u, st.echoCounter[0]);
    ApaStatusReset(nullptr);
    EXPECT_EQ(1u, ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The bank's band of a tone, and the power of each band relative to it.
TEST(AudiocoreApaThreeBandTest, TonesLandInTheirBand)
{
    // Each tone lies at least 3 kHz from the band edges at 8 and 16 kHz. Closer to an edge the
    // filters' slopes overlap and a tone would show in two bands.
    const struct {
        double hz;
        u32 band;
    } cases[] = {{1000.0, 0}, {5000.0, 0}, {11000.0, 1}, {13000.0, 1}, {19000.0, 2}, {22000.0, 2}};
    for (const auto &c : cases) {
        alignas(8) u8 state[APA_THREE_BAND_STATE_BYTES] = {};
        std::vector<float> in(APA_THREE_BAND_IN), out(APA_THREE_BAND_IN);
        double power[3] = {};
        const double amp = 10000.0;
        for (u32 block = 0; block < 20; block++) {
            for (u32 i = 0; i < APA_THREE_BAND_IN; i++) {
                // Time runs on across blocks, so the tone has no phase jump where one block meets
                // the next.
                const double t = (block * APA_THREE_BAND_IN + i) / 48000.0;
                in[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * c.hz * t));
            }
            ThreeBandAnalysis(in.data(), out.data(), state, APA_THREE_BAND_IN);
            // The first blocks are left out because the zeroed history makes the filters start up
            // there; 18 of the 20 blocks remain, which is the 18.0 in the mean below.
            if (block < 2) {
                continue;
            }
            for (u32 b = 0; b < 3; b++) {
                for (u32 m = 0; m < APA_THREE_BAND_OUT; m++) {
                    power[b] += static_cast<double>(out[b * APA_THREE_BAND_OUT + m]) * out[b * APA_THREE_BAND_OUT + m];
                }
            }
        }
        // A sine of amplitude 10000 has an rms of about 7071. The tolerance of 800 thus checks
        // that the bank passes a tone at about its own level, without a gain.
        const double rms = std::sqrt(power[c.band] / (18.0 * APA_THREE_BAND_OUT));
        EXPECT_NEAR(amp / std::sqrt(2.0), rms, amp * 0.08) << c.hz;
        for (u32 b = 0; b < 3; b++) {
            if (b != c.band) {
                EXPECT_LT(10.0 * std::log10(power[b] / power[c.band]), -20.0) << c.hz << " band " << b;
            }
        }
    }
}

TEST(AudiocoreApaThreeBandTest, WrongCountWritesNothing)
{
    alignas(8) u8 state[APA_THREE_BAND_STATE_BYTES] = {};
    // Input and output start from different nonzero values, so any filtering would disturb the
    // sevens.
    std::vector<float> in(APA_THREE_BAND_IN, 1.0f), out(APA_THREE_BAND_IN, 7.0f);
    ThreeBandAnalysis(in.data(), out.data(), state, 479);
    ThreeBandAnalysis(nullptr, out.data(), state, APA_THREE_BAND_IN);
    for (float v : out) {
        ASSERT_EQ(7.0f, v);
    }
}

// What the library's callbacks saw, and on which thread.
struct CallbackSeen {
    std::mutex mutex;
    std::condition_variable changed;
    u32 modelInits = 0;
    std::thread::id modelThread;
    u32 posts = 0;
    std::thread::id postThread;
    u32 channels = 0;
    double bandEnergy[3] = {};
    double fourthEnergy = 0.0;
};
CallbackSeen g_seen;

void SeenLog(u32, const char *, u32, const char *, ...) {}

void SeenModelInit(void)
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.modelInits++;
    g_seen.modelThread = std::this_thread::get_id();
    g_seen.changed.notify_all();
}

// Adds up the energy of the 256 new samples in each plane. Planes lie 1032 floats apart, so the
// reference's band 0 starts at float 3096, after the three output bands. Only the first channel is
// read.
u32 SeenPost(void *frame, u32 channels)
{
    const float *data = reinterpret_cast<const float *>(static_cast<const u8 *>(frame) + APA_POST_DATA_OFFSET);
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    g_seen.posts++;
    g_seen.postThread = std::this_thread::get_id();
    g_seen.channels = channels;
    for (u32 b = 0; b < 3; b++) {
        for (u32 i = 0; i < APA_POST_CALL_SAMPLES; i++) {
            g_seen.bandEnergy[b] +=
                static_cast<double>(data[b * APA_POST_BAND_VALUES + i]) * data[b * APA_POST_BAND_VALUES + i];
        }
    }
    for (u32 i = 0; i < APA_POST_CALL_SAMPLES; i++) {
        g_seen.fourthEnergy +=
            static_cast<double>(data[3 * APA_POST_BAND_VALUES + i]) * data[3 * APA_POST_BAND_VALUES + i];
    }
    return 1;
}

bool WaitModelInits(u32 count)
{
    std::unique_lock<std::mutex> lock(g_seen.mutex);
    // The condition is checked under the lock before waiting, so a callback that came earlier
    // isn't missed. After 10 s without enough calls the result is false and the test fails instead
    // of hanging.
    return g_seen.changed.wait_for(lock, std::chrono::seconds(10), [count] { return g_seen.modelInits >= count; });
}

// The model-init callback after the common init and after each
// set-parameters command, and the post-process callback of the record with
// the band split, all on the library's own thread; none once the record
// hands none.
TEST(AudiocoreApaCallbackTest, ModelInitAndPostProcessOnTheLibrarysThread)
{
    ASSERT_EQ(0u, ApaComInit(SeenLog, nullptr, nullptr, SeenModelInit, nullptr));
    ASSERT_TRUE(WaitModelInits(1));
    void *h = ApaPreCreate(1, 1, nullptr);
    ASSERT_NE(nullptr, h);
    ApaStatusInfo st;
    ApaStatusReset(&st);
    st.postProc = SeenPost;
    st.procCallback = 1;
    ASSERT_EQ(0u, ApaPreControl(h, APA_CMD_SET_PARAMS, &st));
    // One call came from the common init, the second comes from this command.
    ASSERT_TRUE(WaitModelInits(2));

    std::vector<i16> mic(kN), ref(kN, 0), out(kN);
    std::vector<float> frame(APA_MAX_TRACKS * APA_BLOCK_FLOATS, 0.0f);
    // The sample counter lives outside the lambda, so the tone continues smoothly from one run to
    // the next. Blocks 1 to 13 of the frame stay zero.
    u32 t = 0;
    auto run = [&](u32 frames) {
        for (u32 f = 0; f < frames; f++) {
            for (u32 i = 0; i < kN; i++, t++) {
                frame[i] = static_cast<float>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * t / 48000.0));
                frame[kN + i] = ref[i];
            }
            ASSERT_EQ(0u, ApaPreProcess(h, frame.data(), APA_MAX_TRACKS, out.data()));
        }
    };
    const struct {
        const char *name;
        u32 frames;
        // The expected posts are totals. After 4 frames, 1536 samples give 3 splits and 480 band
        // samples, so 1 post; after 12 frames, 4608 samples give 9 splits and 1440 band samples,
        // so 5 posts with 160 left over.
        u32 posts;  // 256 band samples out of 480-sample splits of 384-sample frames
    } steps[] = {{"one frame", 1, 0}, {"two frames", 1, 0}, {"four frames", 2, 1}, {"twelve frames", 8, 5}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        run(s.frames);
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        // Checked without waiting, because posts are handed over before ApaPreProcess returns.
        EXPECT_EQ(s.posts, g_seen.posts);
    }
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        EXPECT_NE(std::this_thread::get_id(), g_seen.modelThread);
        EXPECT_EQ(g_seen.modelThread, g_seen.postThread) << "one library thread";
        EXPECT_EQ(1u, g_seen.channels);
        // The 1.0 also makes the check fail when both bands are empty.
        EXPECT_GT(g_seen.bandEnergy[0], 100.0 * (g_seen.bandEnergy[2] + 1.0)) << "a 1 kHz tone is band 0";
        EXPECT_EQ(0.0, g_seen.fourthEnergy) << "the silent reference";
    }

    // In-use word cleared, then no callback at all: nothing more is called.
    st.procCallback = 0;
    ASSERT_EQ(0u, ApaPreControl(h, APA_CMD_SET_PARAMS, &st));
    run(6);
    st.procCallback = 1;
    st.postProc = nullptr;
    ASSERT_EQ(0u, ApaPreControl(h, APA_CMD_SET_PARAMS, &st));
    run(6);
    // The total is 4: the common init and three set-parameters commands. The model callback is
    // still called when the record carries no post-process callback.
    ASSERT_TRUE(WaitModelInits(4));
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        // The 12 frames run since would have raised the total to 11 had the callback stayed on.
        EXPECT_EQ(5u, g_seen.posts);
    }
    EXPECT_EQ(0u, ApaPreDel(h));
}

}  // namespace

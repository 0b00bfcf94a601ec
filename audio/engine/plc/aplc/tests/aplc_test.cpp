// APLC's interface: refusals of creation and apply, the delay line of good
// frames, the fade of a loss and the control commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "aplc.h"
#include "aplc_internal.h"

namespace {

// Zeroing the whole record first leaves the caller-memory pointer null and its size 0, so a test
// sets only the fields it is about. The result describes an instance that allocates its own
// memory; callers that supply memory override the allocation mode, base and size afterwards.
APLC_PARAMS Params(u32 mode, u32 rate, u16 frame, u16 subFrames = 1)
{
    APLC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.udwSize = sizeof(p);
    p.udwWorkingRate = rate;
    p.uwFrameLen = frame;
    p.uwSubFrames = subFrames;
    p.emCodecPT = mode;
    p.emAllocMemMode = APLC_MEM_BY_APLC;
    return p;
}

// One instance, deleted with the fixture.
struct Instance {
    void *h = nullptr;
    // Backs the instance when the caller supplies the memory, so it has to outlive h. The
    // destructor body deletes h before the members are destroyed, which keeps that order.
    std::vector<u8> work;
    // Creation is checked with EXPECT because gtest's fatal assertions return from the function
    // and cannot be used in a constructor.
    explicit Instance(u32 rate, u16 frame, u32 allocMode = APLC_MEM_BY_APLC)
    {
        APLC_PARAMS p = Params(APLC_MODE_PCM, rate, frame);
        p.emAllocMemMode = allocMode;
        if (allocMode == APLC_MEM_BY_CALLER) {
            u16 size = 0;
            u32 transform = 0;
            EXPECT_EQ(APLC_OK, APLC_GetWorkingMemSize(APLC_MODE_PCM, frame, 1, rate, &size, &transform));
            // The 0xAB fill gives creation a dirty block, so state that creation leaves unset
            // would show up in the output. GoodFramesComeOneCallLate depends on this: its first
            // output must be all zeros for caller memory too.
            work.assign(size, 0xAB);
            p.pWorkingMemBase = work.data();
            p.uwAllocalMemSizeByManual = size;
        }
        u32 status = 1;
        h = APLC_Create(&p, &status);
        EXPECT_EQ(APLC_OK, status);
    }
    ~Instance() { EXPECT_EQ(APLC_OK, APLC_Delete(h)); }
    // The public handle is the address of the internal object, which lets tests read the frame
    // length and the counters directly.
    AplcObj *obj() const { return static_cast<AplcObj *>(h); }
    // Feeds one call: a null pointer reports a lost frame, anything else a good one whose length
    // is the vector's own size. Each call must return OK and fill one whole frame.
    std::vector<i16> Apply(const std::vector<i16> *frame)
    {
        // The 0x5555 prefill makes samples the call leaves unwritten differ from both silence and
        // the expected tone.
        std::vector<i16> out(obj()->uwFrameLen, 0x5555);
        u16 len = 0;
        const u32 ret = frame != nullptr
                            ? APLC_Apply(h, APLC_FRAME_GOOD, frame->data(), static_cast<u16>(frame->size()),
                                         out.data(), &len)
                            : APLC_Apply(h, APLC_FRAME_LOST, nullptr, 0, out.data(), &len);
        EXPECT_EQ(APLC_OK, ret);
        EXPECT_EQ(out.size(), len);
        return out;
    }
};

// The start argument is an absolute sample index, so frames made with start = n * frame join
// without a phase jump. A phase restarted at every frame would put false edges into the history.
std::vector<i16> Tone(double hz, u32 rate, u32 start, u32 n, double amp = 10000.0)
{
    std::vector<i16> x(n);
    for (u32 i = 0; i < n; ++i) {
        x[i] = static_cast<i16>(amp * sin(2.0 * M_PI * hz * (start + i) / rate));
    }
    return x;
}

// Each row must yield a null handle and its own status. The row with 0 sub-frames, 44100 Hz and
// frame length 0 is wrong in three ways and pins the order of the checks: sub-frames are judged
// before rate and length. The PCM limit is 30 ms, which is 240 samples at 8000 Hz, so 241 is the
// first length refused.
TEST(AplcCreate, Refusals)
{
    struct Case {
        const char *what;
        APLC_PARAMS p;
        u32 status;
    } cases[] = {
        {"PCM two sub-frames", Params(APLC_MODE_PCM, 16000, 160, 2), APLC_ERR_SUBFRAMES},
        {"G.722 two sub-frames", Params(APLC_MODE_G722, 16000, 320, 2), APLC_ERR_SUBFRAMES},
        {"AAC-LD two sub-frames", Params(APLC_MODE_AACLD, 48000, 480, 2), APLC_ERR_SUBFRAMES},
        {"G.719 two sub-frames", Params(APLC_MODE_G719, 48000, 960, 2), APLC_ERR_SUBFRAMES},
        {"G.722.1C two sub-frames", Params(APLC_MODE_G7221C, 32000, 640, 2), APLC_ERR_SUBFRAMES},
        {"mode 5 two sub-frames", Params(APLC_MODE_LDT, 48000, 512, 2), APLC_ERR_SUBFRAMES},
        {"sub-frames before a bad rate", Params(APLC_MODE_PCM, 44100, 0, 0), APLC_ERR_SUBFRAMES},
        {"AAC-LD at 32000 Hz", Params(APLC_MODE_AACLD, 32000, 480), APLC_ERR_RATE},
        {"PCM at 44100 Hz", Params(APLC_MODE_PCM, 44100, 441), APLC_ERR_RATE},
        {"G.722 at 48000 Hz", Params(APLC_MODE_G722, 48000, 320), APLC_ERR_RATE},
        {"PCM frame of 0", Params(APLC_MODE_PCM, 16000, 0), APLC_ERR_LENGTH},
        {"PCM frame over 30 ms", Params(APLC_MODE_PCM, 8000, 241), APLC_ERR_LENGTH},
        {"AAC-LD frame 256", Params(APLC_MODE_AACLD, 48000, 256), APLC_ERR_LENGTH},
        {"mode 6", Params(6, 16000, 160), APLC_ERR_MODE},
    };
    for (const Case &c : cases) {
        u32 status = 0;
        EXPECT_EQ(nullptr, APLC_Create(&c.p, &status)) << c.what;
        EXPECT_EQ(c.status, status) << c.what;
    }
    u32 status = 0;
    // A null parameter record still has its reason reported through the status pointer.
    EXPECT_EQ(nullptr, APLC_Create(nullptr, &status));
    EXPECT_EQ(APLC_ERR_NULL, status);
}

// Caller memory must have exactly the size that APLC_GetWorkingMemSize reports; one byte more is
// refused just like one byte less.
TEST(AplcCreate, CallerMemory)
{
    u16 size = 0;
    // Starts at 7 so that the check for 0 below proves the call wrote the value.
    u32 transform = 7;
    ASSERT_EQ(APLC_OK, APLC_GetWorkingMemSize(APLC_MODE_PCM, 480, 1, 48000, &size, &transform));
    EXPECT_EQ(0u, transform);
    // One spare byte keeps the oversized case truthful: the size it declares is really there.
    std::vector<u8> work(size + 1u);
    struct Case {
        const char *what;
        void *mem;
        u32 size;
        u32 allocMode;
        u32 status;
    } cases[] = {
        {"one byte short", work.data(), size - 1u, APLC_MEM_BY_CALLER, APLC_ERR_MEM_SIZE},
        {"one byte over", work.data(), size + 1u, APLC_MEM_BY_CALLER, APLC_ERR_MEM_SIZE},
        {"no memory", nullptr, size, APLC_MEM_BY_CALLER, APLC_ERR_NULL},
        {"allocation mode 2", work.data(), size, 2, APLC_ERR_ALLOC_MODE},
        {"exact size", work.data(), size, APLC_MEM_BY_CALLER, APLC_OK},
    };
    for (const Case &c : cases) {
        APLC_PARAMS p = Params(APLC_MODE_PCM, 48000, 480);
        p.emAllocMemMode = c.allocMode;
        p.pWorkingMemBase = c.mem;
        p.uwAllocalMemSizeByManual = c.size;
        u32 status = 1;
        void *h = APLC_Create(&p, &status);
        EXPECT_EQ(c.status, status) << c.what;
        // A handle comes back exactly when the status is OK, so the refused cases leave nothing to
        // delete.
        EXPECT_EQ(c.status == APLC_OK, h != nullptr) << c.what;
        if (h != nullptr) {
            EXPECT_EQ(APLC_OK, APLC_Delete(h));
        }
    }
}

// The size query applies the same kinds of refusal as creation. The accepted rows include both
// ends of the 30 ms limit: 240 samples at 8000 Hz and 1440 at 48000 Hz.
TEST(AplcCreate, WorkingSizes)
{
    struct Case {
        u32 mode;
        u16 frame;
        i16 subFrames;
        u32 rate;
        u32 status;
    } cases[] = {
        {APLC_MODE_PCM, 80, 1, 8000, APLC_OK},
        {APLC_MODE_PCM, 240, 1, 8000, APLC_OK},
        {APLC_MODE_PCM, 1440, 1, 48000, APLC_OK},
        {APLC_MODE_PCM, 0, 1, 16000, APLC_ERR_LENGTH},
        {APLC_MODE_PCM, 160, 2, 16000, APLC_ERR_SUBFRAMES},
        {APLC_MODE_PCM, 160, 1, 11025, APLC_ERR_RATE},
        {APLC_MODE_G722, 482, 1, 16000, APLC_ERR_LENGTH},
        {7, 160, 1, 16000, APLC_ERR_MODE},
    };
    for (const Case &c : cases) {
        u16 size = 0;
        u32 transform = 0;
        EXPECT_EQ(c.status, APLC_GetWorkingMemSize(c.mode, c.frame, c.subFrames, c.rate, &size, &transform))
            << c.mode << " " << c.frame << " " << c.rate;
        if (c.status == APLC_OK) {
            EXPECT_GT(size, 0u);
        }
    }
    u32 transform = 0;
    EXPECT_EQ(APLC_ERR_NULL, APLC_GetWorkingMemSize(APLC_MODE_PCM, 160, 1, 16000, nullptr, &transform));
}

TEST(AplcApply, Refusals)
{
    Instance inst(16000, 160);
    std::vector<i16> in(160, 100), out(160);
    // The value 99 is a marker: reading 0 after the refusals shows that the length output was
    // cleared, not left alone.
    u16 len = 99;
    EXPECT_EQ(APLC_ERR_NULL, APLC_Apply(nullptr, APLC_FRAME_GOOD, in.data(), 160, out.data(), &len));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Apply(inst.h, APLC_FRAME_GOOD, in.data(), 160, nullptr, &len));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Apply(inst.h, APLC_FRAME_GOOD, in.data(), 160, out.data(), nullptr));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Apply(inst.h, APLC_FRAME_GOOD, nullptr, 160, out.data(), &len));
    EXPECT_EQ(0u, len);
    // Set again so that the wrong-length refusal is tested for clearing the length by itself.
    len = 99;
    EXPECT_EQ(APLC_ERR_LENGTH, APLC_Apply(inst.h, APLC_FRAME_GOOD, in.data(), 159, out.data(), &len));
    EXPECT_EQ(0u, len);
    // An unknown frame flag is refused, yet the call still counts: the counter moves on by one.
    const u32 before = inst.obj()->udwApplyCount;
    EXPECT_EQ(APLC_ERR_FLAG, APLC_Apply(inst.h, 2, in.data(), 160, out.data(), &len));
    EXPECT_EQ(before + 1, inst.obj()->udwApplyCount);
    // A lost frame ignores its input.
    EXPECT_EQ(APLC_OK, APLC_Apply(inst.h, APLC_FRAME_LOST, nullptr, 3, out.data(), &len));
    EXPECT_EQ(160u, len);

    // A handle without the validity tag.
    std::vector<u8> fake(sizeof(AplcObj), 0);
    APLC_CONTROL rec{};
    EXPECT_EQ(APLC_ERR_HANDLE, APLC_Apply(fake.data(), APLC_FRAME_LOST, nullptr, 0, out.data(), &len));
    EXPECT_EQ(APLC_ERR_HANDLE, APLC_Control(fake.data(), APLC_CTRL_GET_PARAMS, &rec));
    EXPECT_EQ(APLC_ERR_HANDLE, APLC_Delete(fake.data()));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Control(nullptr, APLC_CTRL_GET_PARAMS, &rec));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Delete(nullptr));
}

// With no loss, output must equal input bit for bit, one call later. The sizes run from 1 ms (8
// samples at 8000 Hz) to 20 ms, with memory from both sources.
TEST(AplcApply, GoodFramesComeOneCallLate)
{
    struct Case {
        u32 rate;
        u16 frame;
        u32 allocMode;
    } cases[] = {
        {8000, 80, APLC_MEM_BY_APLC},    {16000, 160, APLC_MEM_BY_CALLER}, {32000, 320, APLC_MEM_BY_APLC},
        {48000, 480, APLC_MEM_BY_CALLER}, {48000, 960, APLC_MEM_BY_APLC},  {8000, 8, APLC_MEM_BY_APLC},
    };
    for (const Case &c : cases) {
        Instance inst(c.rate, c.frame, c.allocMode);
        // The delay line starts out silent, so the first call is expected to return zeros.
        std::vector<i16> prev(c.frame, 0);
        for (u32 n = 0; n < 6; ++n) {
            const std::vector<i16> in = Tone(440.0, c.rate, n * c.frame, c.frame);
            EXPECT_EQ(prev, inst.Apply(&in)) << c.rate << "/" << c.frame << " call " << n;
            prev = in;
        }
    }
}

TEST(AplcApply, ContinuousLossFadesToSilence)
{
    struct Case {
        u32 rate;
        u16 frame;
    } cases[] = {{8000, 80}, {16000, 160}, {48000, 480}, {48000, 960}, {16000, 480}};
    for (const Case &c : cases) {
        Instance inst(c.rate, c.frame);
        // Samples per millisecond, for example 48 at 48000 Hz.
        const u32 ms = c.rate / 1000;
        // About 200 ms of history before the loss, rounded down to whole frames: 10 frames of 960
        // at 48000 Hz, but 6 frames of 480 at 16000 Hz, which is 180 ms.
        const u32 frames = 200 * ms / c.frame;
        for (u32 n = 0; n < frames; ++n) {
            const std::vector<i16> in = Tone(200.0, c.rate, n * c.frame, c.frame);
            inst.Apply(&in);
        }
        // The output runs one frame late: the first lost call still plays the
        // last good frame. From 60 ms into the loss every sample is 0.
        std::vector<i16> played;
        for (u32 n = 0; n < 30; ++n) {
            const std::vector<i16> out = inst.Apply(nullptr);
            if (n > 0) {
                played.insert(played.end(), out.begin(), out.end());
            }
        }
        // After 30 lost calls the counter reads 20, so it stops there instead of counting on.
        EXPECT_EQ(20u, inst.obj()->uwLostCount) << c.rate;
        double early = 0;
        // The first 10 ms hold two periods of the 200 Hz tone, so a concealed tone must show its
        // peak here; the bound is half the original amplitude of 10000.
        for (u32 i = 0; i < 10 * ms; ++i) {
            early = std::max(early, std::fabs(static_cast<double>(played[i])));
        }
        EXPECT_GT(early, 5000.0) << c.rate << "/" << c.frame << ": the start of the loss is concealed, not muted";
        for (size_t i = 60 * ms; i < played.size(); ++i) {
            ASSERT_EQ(0, played[i]) << c.rate << "/" << c.frame << " sample " << i;
        }
    }
}

// The fade of each class on a constant signal at the given rate.
std::vector<i16> Faded(u32 signalClass, u32 rate, u32 n)
{
    const APLC_EPP *epp = APlc_EppRow(rate);
    APLC_MUTING mute;
    APlc_ResetMuting(&mute, signalClass, epp->uwDecim);
    std::vector<i16> x(n, 32767);
    APlc_MutingSignal(&mute, x.data(), n, 0);
    return x;
}

TEST(AplcMuting, ClassFades)
{
    for (u32 rate : {8000u, 16000u, 48000u}) {
        const u32 k = rate / 8000;
        // 70 ms of signal: 560 samples at 8000 Hz and 3360 at 48000 Hz. That leaves 10 ms past the
        // 60 ms point, 480 * k, where the gain must have reached 0.
        const u32 n = 70 * k * 8;
        EXPECT_EQ(Faded(2, rate, n), Faded(3, rate, n)) << rate;
        // Noise-like: 72 per 8-kHz sample over the first 10 ms.
        const std::vector<i16> noise = Faded(1, rate, n);
        // The step per sample shrinks as the rate grows, so the fade takes the same time at each
        // rate. At 48000 Hz k is 6, the step 12, and 480 samples take off 5760, leaving 27007; at
        // 8000 Hz 80 steps of 72 give the same.
        const i32 gainAt10ms = 32767 - (72 / static_cast<i32>(k)) * static_cast<i32>(80 * k);
        EXPECT_NEAR(gainAt10ms, noise[80 * k - 1], 1) << rate;
        for (u32 c = 0; c < 4; ++c) {
            const std::vector<i16> f = Faded(c, rate, n);
            for (u32 i = 480 * k; i < n; ++i) {
                ASSERT_EQ(0, f[i]) << "class " << c << " rate " << rate;
            }
            // Up to the 60 ms point the gain may hold or fall but not rise.
            for (u32 i = 1; i < 480 * k; ++i) {
                ASSERT_LE(f[i], f[i - 1]) << "class " << c << " rate " << rate;
            }
        }
    }
}

TEST(AplcCore, CrossFadeAndSynthesis)
{
    const std::vector<i16> a(7, 32000), b(7, 0);
    std::vector<i16> out(7);
    APlc_DoCrossFading(a.data(), b.data(), out.data(), 7);
    // The weight moves in 7 + 1 parts, so neither end of the fade is at full or zero weight. The
    // step is 4095: the first sample is 32000 * 28672 >> 15 = 28000 and the last 32000 * 4102 >>
    // 15 = 4005. With b all zero, only the outgoing weight shows.
    const i32 step = 32767 / 8;
    for (i32 i = 0; i < 7; ++i) {
        EXPECT_EQ((32000 * (32767 - (i + 1) * step)) >> 15, out[i]);
    }
    const i16 pitch[4] = {1, 2, 3, 4};
    std::vector<i16> syn(6);
    // Six samples back in a period of 4 is index 2, so the output starts with 3, 4 and then runs
    // through one whole period. It ends at phase 0, ready to go on with pitch[0].
    i16 phase = -6;  // backwards: ends just before pitch[0]
    APlc_SynLostSig(pitch, 4, &phase, syn.data(), 6);
    EXPECT_EQ((std::vector<i16>{3, 4, 1, 2, 3, 4}), syn);
    EXPECT_EQ(0, phase);
    // The phase carries over between calls, so 3 more samples leave it at 3 and a later call would
    // continue from there.
    APlc_SynLostSig(pitch, 4, &phase, syn.data(), 3);
    EXPECT_EQ(3, phase);
}

// Periods are given in 8 kHz samples and scaled by k, so 25 to 100 means 320 Hz down to 80 Hz at
// each rate.
TEST(AplcCore, PitchOfPeriodicSignals)
{
    for (u32 rate : {8000u, 16000u, 32000u, 48000u}) {
        const APLC_EPP *epp = APlc_EppRow(rate);
        const u32 k = epp->uwDecim;
        for (u32 period8k : {25u, 40u, 57u, 100u}) {
            const u32 p = period8k * k;
            // A pulse-rich periodic wave (three harmonics) of period p.
            std::vector<i16> hist(300 * k);
            for (u32 i = 0; i < hist.size(); ++i) {
                const double ph = 2.0 * M_PI * static_cast<double>(i) / p;
                hist[i] = static_cast<i16>(6000 * sin(ph) + 4000 * sin(2 * ph + 0.3) + 2000 * sin(3 * ph + 1.0));
            }
            std::vector<i16> dec(APLC_DEC_LEN);
            std::vector<i64> corr(APLC_CORR_LEN);
            // The estimator takes a pointer just past the newest sample and looks backwards from
            // it. It also fills dec, which the classification below reads, so this call has to
            // come first.
            const i16 est = APlc_DoEstiPrevPitch(hist.data() + hist.size(), dec.data(), corr.data(), epp);
            // The estimate is in samples at the full rate, and the tolerance grows with the
            // decimation factor. At 48000 Hz a period of 57 becomes 342, and 335 to 349 is
            // accepted.
            EXPECT_NEAR(static_cast<double>(p), est, 1.0 + k) << rate << " period " << p;
            EXPECT_EQ(3u, APlc_GetSignalClass(dec.data(), est, epp->uwDecim)) << rate << " period " << p;
        }
    }
}

TEST(AplcControl, Commands)
{
    Instance inst(32000, 320);
    APLC_CONTROL rec{};
    // Fatal on failure, because the checks that follow read the record this call fills.
    ASSERT_EQ(APLC_OK, APLC_Control(inst.h, APLC_CTRL_GET_PARAMS, &rec));
    EXPECT_EQ(32000u, rec.udwWorkingRate);
    EXPECT_EQ(320u, rec.uwFrameLen);
    EXPECT_EQ(1u, rec.uwSubFrames);
    EXPECT_EQ(APLC_MODE_PCM, rec.emCodecPT);
    // 480 samples are 15 ms at 32000 Hz, within the PCM length limit, so the refusal below comes
    // from the mode and not from the length.
    rec.uwReqFrameLen = 480;
    EXPECT_EQ(APLC_ERR_MODE, APLC_Control(inst.h, APLC_CTRL_SET_FRAMELEN, &rec));
    EXPECT_EQ(APLC_ERR_COMMAND, APLC_Control(inst.h, 2, &rec));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Control(inst.h, APLC_CTRL_GET_PARAMS, nullptr));
}

TEST(AplcVersion, Text)
{
    ASSERT_NE(nullptr, APLC_GetVersion());
    // The comparison is exact: the carriage return and line feed belong to the returned text.
    EXPECT_STREQ("iAudio V200R001C01B019\r\n", APLC_GetVersion());
}

}  // namespace

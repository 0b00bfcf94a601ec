// The resampler wrapper over the real converter: planar multi-channel
// blocks convert channel by channel like mono streams, the handle takes up
// to its own channel count and block length, refused creations free what
// they made, and the trace lines carry the module's tag.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "acm_resample.h"
#include "os_log.h"
#include "acm_test_support.h"

namespace {

using acmtest::Mem;

// The allocator, the trace function and the trace switches belong to the module, not to a handle,
// so they are set once for the suite and a test that changes a switch has to put it back.
class AcmSrcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        acmtest::CaptureEngineLog();
        ASSERT_EQ(ACM_SRC_OK, AcmSrc_RegMemFunc(acmtest::AllocEx, acmtest::ReleaseEx, acmtest::TakeTrace));
        ASSERT_EQ(ACM_SRC_OK, AcmSrc_SetDebugCmd(ACM_TRACE_ERR, 1));
    }
    void SetUp() override
    {
        acmtest::ModuleTrace().Clear();
        // The baseline is taken per test, so a leak is charged to the test that caused it and does
        // not fail the later ones.
        live_ = Mem().live;
    }
    void TearDown() override { EXPECT_EQ(live_, Mem().live.load()) << "blocks left allocated"; }

private:
    long live_ = 0;
};

std::vector<i16> Tone(double hz, double rate, size_t samples, double amplitude, double phase = 0.0)
{
    std::vector<i16> tone(samples);
    for (size_t n = 0; n < samples; ++n) {
        tone[n] = static_cast<i16>(lround(amplitude * sin(2.0 * M_PI * hz * static_cast<double>(n) / rate + phase)));
    }
    return tone;
}

// Channel c of a planar block of channels tones (c + 1) x 500 Hz.
std::vector<i16> PlanarTones(u32 channels, double rate, size_t samples)
{
    std::vector<i16> block;
    for (u32 c = 0; c < channels; ++c) {
        // Tones of 500, 1000, 1500 Hz and so on make every plane different, so a plane read from
        // the wrong offset cannot pass for the right one.
        const std::vector<i16> tone = Tone(500.0 * (c + 1), rate, samples, 8000.0);
        block.insert(block.end(), tone.begin(), tone.end());
    }
    return block;
}

// The same samples through a one-channel handle.
std::vector<i16> Mono(const i16 *in, u32 samples, u32 inRate, u32 outRate, u32 ms)
{
    // The rates are the wrapper's indices, not Hz, and the last argument is the sample size in
    // bytes. A new handle is made for each call so that no filter history from other samples gets
    // in.
    void *mono = AcmSrc_Create(1, inRate, outRate, ms, 2);
    EXPECT_NE(nullptr, mono);
    i16 *out = nullptr;
    u32 count = 0;
    EXPECT_EQ(ACM_SRC_OK, AcmSrc_Process(mono, in, samples, 1, inRate, &out, &count, outRate));
    // The output pointer leads into memory the handle owns, so the samples are copied before the
    // handle is deleted.
    std::vector<i16> result(out, out + count);
    AcmSrc_Del(mono);
    return result;
}

TEST_F(AcmSrcTest, PlanarChannelsConvertLikeMonoStreams)
{
    struct Case {
        const char *name;
        u32 channels;
        u32 inRate;
        u32 outRate;
        u32 samples;
        // Output samples per channel: 441 * 48000 / 44100 = 480, and 384 * 16000 / 48000 = 128.
        u32 expected;
    };
    const Case cases[] = {
        {"441 samples 44.1 -> 48 kHz", 2, 4, 5, 441, 480},
        {"6 channels 48 -> 16 kHz on a 6-channel handle", 6, 5, 1, 384, 128},
        {"4 channels 16 -> 48 kHz on a 4-channel handle", 4, 1, 5, 160, 480},
        {"48 -> 44.1 kHz", 1, 5, 4, 480, 441},
    };
    // Turns a rate index into Hz for the tone generator: index 1 is 16000, 4 is 44100, 5 is 48000.
    const double rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *src = AcmSrc_Create(c.channels, c.inRate, c.outRate, 10, 2);
        ASSERT_NE(nullptr, src);
        const std::vector<i16> in = PlanarTones(c.channels, rates[c.inRate], c.samples);
        i16 *out = nullptr;
        u32 count = 0;
        ASSERT_EQ(ACM_SRC_OK, AcmSrc_Process(src, in.data(), c.samples, c.channels, c.inRate, &out, &count, c.outRate));
        EXPECT_EQ(c.expected, count);
        for (u32 ch = 0; ch < c.channels; ++ch) {
            // Input plane ch starts at ch * c.samples and output plane ch at ch * count. The two
            // strides differ whenever the rate changes the length: for six channels from 48 to 16
            // kHz they are 384 and 128.
            const std::vector<i16> mono = Mono(in.data() + ch * c.samples, c.samples, c.inRate, c.outRate, 10);
            ASSERT_EQ(count, mono.size());
            // The samples must match exactly. Both handles are new and have seen the same input,
            // so even the filter's start has to agree.
            EXPECT_EQ(mono, std::vector<i16>(out + ch * count, out + (ch + 1) * count)) << "channel " << ch;
        }
        AcmSrc_Del(src);
    }
}

TEST_F(AcmSrcTest, FourByteSamplesUseTheirOwnPlanesAndBuffer)
{
    // 32-bit samples, 48 -> 16 kHz (the converter's 32-bit path): each
    // plane is 4-byte samples, and the second channel's output follows the
    // first one's 128 samples.
    void *two = AcmSrc_Create(2, 5, 1, 10, 4);
    ASSERT_NE(nullptr, two);
    std::vector<i32> in(2 * 384);
    for (size_t n = 0; n < 384; ++n) {
        // The amplitudes are far beyond the 16-bit range, and the two planes differ in both level
        // and frequency, so truncated samples or swapped planes would show.
        in[n] = static_cast<i32>(lround(1.0e8 * sin(2.0 * M_PI * 1000.0 * n / 48000.0)));
        in[384 + n] = static_cast<i32>(lround(5.0e7 * sin(2.0 * M_PI * 3000.0 * n / 48000.0)));
    }
    i16 *out = nullptr;
    u32 count = 0;
    ASSERT_EQ(ACM_SRC_OK,
              AcmSrc_Process(two, reinterpret_cast<const i16 *>(in.data()), 384, 2, 5, &out, &count, 1));
    ASSERT_EQ(128u, count);
    // The interface speaks of i16 pointers whatever the sample size. Counts are in samples, so the
    // two planes are 2 * 128 four-byte values and the cast has to come before the offset is added.
    const std::vector<i32> both(reinterpret_cast<i32 *>(out), reinterpret_cast<i32 *>(out) + 256);
    for (int ch = 0; ch < 2; ++ch) {
        i16 *monoOut = nullptr;
        u32 monoCount = 0;
        void *mono = AcmSrc_Create(1, 5, 1, 10, 4);
        // Here the offset is added while the pointer is still i32, then cast. Adding ch * 384
        // after the cast would move only half as far.
        ASSERT_EQ(ACM_SRC_OK, AcmSrc_Process(mono, reinterpret_cast<const i16 *>(in.data() + ch * 384), 384, 1, 5,
                                             &monoOut, &monoCount, 1));
        const i32 *m = reinterpret_cast<i32 *>(monoOut);
        EXPECT_EQ(std::vector<i32>(m, m + 128), std::vector<i32>(both.begin() + ch * 128, both.begin() + (ch + 1) * 128));
        AcmSrc_Del(mono);
    }
    AcmSrc_Del(two);
}

TEST_F(AcmSrcTest, AStreamInBlocksKeepsItsToneAcrossBlocks)
{
    // 1 kHz at 44.1 kHz in 10 ms blocks: the 48 kHz output is the same tone,
    // with no seam at the block edges.
    void *src = AcmSrc_Create(1, 4, 5, 10, 2);
    ASSERT_NE(nullptr, src);
    // 40 blocks of 441 samples are 400 ms, which becomes 40 * 480 = 19200 output samples.
    const std::vector<i16> in = Tone(1000.0, 44100.0, 441 * 40, 10000.0);
    std::vector<i16> joined;
    for (size_t at = 0; at < in.size(); at += 441) {
        i16 *out = nullptr;
        u32 count = 0;
        ASSERT_EQ(ACM_SRC_OK, AcmSrc_Process(src, in.data() + at, 441, 1, 4, &out, &count, 5));
        ASSERT_EQ(480u, count);
        // Each block is copied before the next call, as the output lies in the handle's memory.
        joined.insert(joined.end(), out, out + count);
    }
    AcmSrc_Del(src);
    // Past the filter's start, each sample is the 1 kHz sine at some fixed
    // delay: the best-fitting phase leaves a small residue only.
    const size_t from = 960;
    double best = 1e30;
    // One period of 1 kHz is 48 samples at 48 kHz, so delays 0 to 47 cover every whole-sample
    // phase. A true delay halfway between two of them is off by about 0.065 rad, a relative power
    // of about 0.004, which still fits under the 0.01 limit.
    for (int d = 0; d < 48; ++d) {
        double err = 0.0, power = 0.0;
        for (size_t n = from; n < joined.size(); ++n) {
            const double ref = 10000.0 * sin(2.0 * M_PI * 1000.0 * (static_cast<double>(n) - d) / 48000.0);
            err += (joined[n] - ref) * (joined[n] - ref);
            power += ref * ref;
        }
        best = std::min(best, err / power);
    }
    EXPECT_LT(best, 0.01) << "residue of the best delay, relative power";
}

TEST_F(AcmSrcTest, ProcessingTakesUpToTheCreatedChannelsAndBlockLength)
{
    void *six = AcmSrc_Create(6, 5, 1, 10, 2);
    void *four = AcmSrc_Create(4, 5, 1, 10, 2);
    void *up = AcmSrc_Create(1, 5, 6, 10, 2);  // 48 -> 96 kHz takes any length
    ASSERT_NE(nullptr, six);
    ASSERT_NE(nullptr, four);
    ASSERT_NE(nullptr, up);
    // Sized for the largest channel count times the longest block in the table, so the rows that
    // ask for too much still point at enough input.
    const std::vector<i16> in(7 * 528, 100);
    struct Case {
        const char *name;
        void *handle;
        u32 channels;
        u32 samples;
        u32 outRate;
        u32 result;
    };
    // The block length is compared in whole milliseconds. At 48 kHz, 527 samples are 10.98 ms and
    // count as 10, while 528 are exactly 11 and exceed the 10 ms handle.
    const Case cases[] = {
        {"6 on 6", six, 6, 384, 1, ACM_SRC_OK},
        {"7 on 6", six, 7, 384, 1, ACM_SRC_ERR_PARAM},
        {"4 on 4", four, 4, 384, 1, ACM_SRC_OK},
        {"5 on 4", four, 5, 384, 1, ACM_SRC_ERR_PARAM},
        {"527 samples on a 10 ms handle", up, 1, 527, 6, ACM_SRC_OK},
        {"528 samples on a 10 ms handle", up, 1, 528, 6, ACM_SRC_ERR_PARAM},
        {"no channels", six, 0, 384, 1, ACM_SRC_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        i16 *out = nullptr;
        // 99 is a value no row produces, so the row without channels proves that a successful call
        // with nothing to do still writes a count of 0.
        u32 count = 99;
        EXPECT_EQ(c.result, AcmSrc_Process(c.handle, in.data(), c.samples, c.channels, 5, &out, &count, c.outRate));
        if (c.result == ACM_SRC_OK && c.channels == 0) {
            EXPECT_EQ(0u, count);
        }
    }
    // The channel count is part of the text, so the refusal of 5 channels on the other handle is
    // not counted here.
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Bad ChnNum, Src Proc Failed! enInChnNum[0x7]"));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count(
                      "Pro Time Out Of Range, Src Proc Failed! InDataTimsMs[11] SrcProTimeMs[10]"));
    AcmSrc_Del(six);
    AcmSrc_Del(four);
    AcmSrc_Del(up);
}

TEST_F(AcmSrcTest, BlocksWhoseOutputOverrunsTheHandleBufferAreRefused)
{
    // 32 -> 192 kHz makes six outputs per input: 64 ms of input would be
    // 384 ms of output, four times the handle's buffer.
    void *src = AcmSrc_Create(1, 3, 7, 64, 2);
    ASSERT_NE(nullptr, src);
    const std::vector<i16> in(2048, 1000);
    i16 *out = nullptr;
    u32 count = 0;
    // 2048 samples at 32 kHz are 64 ms, so the length limit lets them pass. It is the output of
    // 2048 * 6 = 12288 samples that does not fit.
    EXPECT_EQ(ACM_SRC_ERR_PARAM, AcmSrc_Process(src, in.data(), 2048, 1, 3, &out, &count, 7));
    // The refusal leaves the handle usable: 512 samples give 512 * 6 = 3072 and are converted.
    EXPECT_EQ(ACM_SRC_OK, AcmSrc_Process(src, in.data(), 512, 1, 3, &out, &count, 7));
    EXPECT_EQ(3072u, count);
    AcmSrc_Del(src);
}

TEST_F(AcmSrcTest, BadArgumentsOfProcessing)
{
    void *src = AcmSrc_Create(1, 5, 1, 10, 2);
    ASSERT_NE(nullptr, src);
    // 384 samples at 48 kHz are 8 ms, within the handle's 10 ms, so the block length is not what
    // gets a row refused.
    i16 in[384] = {};
    i16 *out = nullptr;
    u32 count = 0;
    struct Case {
        const char *name;
        void *handle;
        const i16 *in;
        i16 **out;
        u32 *count;
        u32 inRate;
        u32 outRate;
        u32 result;
        const char *line;
    };
    // Each row spoils one argument and leaves the rest valid. Equal rates are a different kind of
    // failure: both indices are in range, so the error is the processing code and not the
    // parameter code.
    const Case cases[] = {
        {"handle", nullptr, in, &out, &count, 5, 1, ACM_SRC_ERR_NULL, "acmSrcHandle is NULL"},
        {"input", src, nullptr, &out, &count, 5, 1, ACM_SRC_ERR_NULL, "pwInData is NULL"},
        {"output", src, in, nullptr, &count, 5, 1, ACM_SRC_ERR_NULL, "ppwOutData is NULL"},
        {"count", src, in, &out, nullptr, 5, 1, ACM_SRC_ERR_NULL, "pulOutMonoSampleNum is NULL"},
        {"input rate 8", src, in, &out, &count, 8, 1, ACM_SRC_ERR_PARAM,
         "Bad Sample Rate, SRC Proc Failed! InSampleRate[0x8] OutSampleRate[0x1]"},
        {"output rate 8", src, in, &out, &count, 5, 8, ACM_SRC_ERR_PARAM, "Bad Sample Rate"},
        {"equal rates", src, in, &out, &count, 5, 5, ACM_SRC_ERR_PROC, "SRC Process Failed! InSampleNum[384]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the single line counted below comes from this call.
        acmtest::ModuleTrace().Clear();
        EXPECT_EQ(c.result, AcmSrc_Process(c.handle, c.in, 384, 1, c.inRate, c.out, c.count, c.outRate));
        EXPECT_EQ(1u, acmtest::ModuleTrace().Count(c.line));
    }
    AcmSrc_Del(src);
    AcmSrc_Del(nullptr);
}

TEST_F(AcmSrcTest, RefusedCreationsFreeWhatTheyMade)
{
    struct Case {
        const char *name;
        u32 channels;
        u32 inRate;
        u32 outRate;
        u32 ms;
        // The handle is the first allocation and each channel's converter adds one, so with three
        // channels the fourth allocation is the third converter. By then a handle and two
        // converters exist and must be freed, which TearDown checks.
        long failAt;  // allocation to refuse, 0 none
        const char *line;
    };
    const Case cases[] = {
        {"7 channels", 7, 4, 5, 10, 0, "Invalid ChnNum, Create SRC Failed! enInChnNum[0x7]"},
        {"no channels", 0, 4, 5, 10, 0, "Invalid ChnNum"},
        {"rate index 8", 1, 8, 5, 10, 0, "Invalid Sample, In[0x8] Out[0x5]"},
        {"65 ms", 1, 4, 5, 65, 0, "Bad Param, SrcProTimeMs[65] > ACM_SRC_MAX_PRO_TIME_MS"},
        {"equal rates", 2, 5, 5, 10, 0, "SRC Create Failed! in[0x5] out[0x5] ret[0xc00b0009]"},
        {"no memory for the handle", 3, 4, 5, 10, 1, "malloc Error, SRC Create Failed"},
        {"no memory for the third converter", 3, 4, 5, 10, 4, "malloc Error, SRC Create Failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        acmtest::EngineLog().Clear();
        acmtest::FailAllocation(c.failAt);
        EXPECT_EQ(nullptr, AcmSrc_Create(c.channels, c.inRate, c.outRate, c.ms, 2));
        // Failing is switched off before anything else allocates.
        acmtest::FailAllocation(0);
        EXPECT_EQ(1u, acmtest::EngineLog().Count(c.line));
    }
}

std::atomic<u64> g_logMs{0};
// Stands in for the log's clock, so the test moves time by hand and does not wait for the repeat
// period.
u64 LogClock()
{
    return g_logMs.load();
}

// A converter for every pair of rates (the playback task's table) meets
// the pairs the converter refuses all at once: one line, and the next
// refusal a second later carries the count of the rest.
TEST_F(AcmSrcTest, ATableOfRefusedPairsIsOneLineWithItsCount)
{
    OsLogRepeatSetClock(LogClock);
    g_logMs = 500000;
    acmtest::EngineLog().Clear();
    u32 refused = 0;
    // Both loops include the highest index, so every valid pair is tried, each rate with itself
    // among them.
    for (u32 in = 0; in <= ACM_SRC_RATE_INDEX_MAX; in++) {
        for (u32 out = 0; out <= ACM_SRC_RATE_INDEX_MAX; out++) {
            void *src = AcmSrc_Create(1, in, out, 10, 2);
            refused += src == nullptr ? 1u : 0u;
            // Refused pairs come through here with a null handle, which deletion accepts.
            AcmSrc_Del(src);
        }
    }
    ASSERT_GT(refused, 8u) << "the equal pairs at least";
    EXPECT_EQ(1u, acmtest::EngineLog().Count("SRC Create Failed!"));
    // Time stood still during the loop, so all refusals fell into one period. This step ends it,
    // and the next refusal is written out again.
    g_logMs += OS_LOG_REPEAT_PERIOD_MS;
    EXPECT_EQ(nullptr, AcmSrc_Create(1, 5, 5, 10, 2));
    EXPECT_EQ(2u, acmtest::EngineLog().Count("SRC Create Failed!"));
    // The first refusal was printed itself, so the count held back is one less than the total: 20
    // refused pairs would read 19.
    EXPECT_EQ(1u, acmtest::EngineLog().Count("(" + std::to_string(refused - 1) + " more like it held back)"));
    OsLogRepeatSetClock(nullptr);
}

TEST_F(AcmSrcTest, RegistrationAndTraceSwitches)
{
    // Registered once in the suite's set-up: a second one changes nothing.
    EXPECT_EQ(ACM_SRC_ERR_PARAM, AcmSrc_RegMemFunc(acmtest::AllocEx, acmtest::ReleaseEx, acmtest::TakeTrace));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Src Mem Pro Func Has Reg!!!"));
    // The null check comes before the check for an earlier registration, so the code is the null
    // error even though functions are already registered.
    EXPECT_EQ(ACM_SRC_ERR_NULL, AcmSrc_RegMemFunc(nullptr, acmtest::ReleaseEx, acmtest::TakeTrace));
    const long before = Mem().calls;
    void *src = AcmSrc_Create(1, 5, 1, 8, 2);
    EXPECT_NE(nullptr, src);
    // One block for the handle and one for its single converter. That the first allocator counts
    // them shows that the repeated registrations did not replace it.
    EXPECT_EQ(before + 2, Mem().calls.load()) << "the handle and one converter block from the first allocator";
    AcmSrc_Del(src);

    EXPECT_EQ(ACM_SRC_ERR_PARAM, AcmSrc_SetDebugCmd(3, 1));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Invalid Trace CMD, enType[0x3]"));

    // The line: level, file and line, the tag, the text.
    acmtest::ModuleTrace().Clear();
    i16 *out = nullptr;
    u32 count = 0;
    // The handle and the input are both null, but the first failed check ends the call, so exactly
    // one line is expected.
    EXPECT_EQ(ACM_SRC_ERR_NULL, AcmSrc_Process(nullptr, nullptr, 0, 1, 5, &out, &count, 1));
    const std::vector<std::string> lines = acmtest::ModuleTrace().All();
    ASSERT_EQ(1u, lines.size());
    // A find result of 0 means the line begins with this text. The line number after the colon is
    // left out, so edits to the wrapper do not break the test.
    EXPECT_EQ(0u, lines[0].find("[ERR ][acm_resample.cpp:"));
    EXPECT_NE(std::string::npos, lines[0].find("]<ACM_SRC>Check pointer Failed ! acmSrcHandle is NULL ~!"));

    // Information is off until switched on.
    src = AcmSrc_Create(1, 5, 1, 8, 2);
    EXPECT_EQ(0u, acmtest::ModuleTrace().Count("SRC Create OK!"));
    AcmSrc_Del(src);
    ASSERT_EQ(ACM_SRC_OK, AcmSrc_SetDebugCmd(ACM_TRACE_INFO, 1));
    src = AcmSrc_Create(1, 5, 1, 8, 2);
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("[INFO]"));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("SRC Create OK! In[5] Out[1] ProTimeMs[8]"));
    AcmSrc_Del(src);
    // The switch outlives the handle and the test, so it is turned off again for the tests that
    // follow.
    ASSERT_EQ(ACM_SRC_OK, AcmSrc_SetDebugCmd(ACM_TRACE_INFO, 0));

    EXPECT_EQ(ACM_SRC_ERR_NULL, AcmSrc_Free(nullptr, __FILE__, __LINE__));
}

}  // namespace

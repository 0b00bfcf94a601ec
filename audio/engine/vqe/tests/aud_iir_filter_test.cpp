// The IIR filter bank: each filter's gain on tones in its pass and stop
// bands, the pairs that name no filter, a constant and a full-scale step
// through the 150 Hz high-pass, block-by-block filtering, and the refused
// arguments.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "aud_engine_result.h"
#include "aud_iir_filter.h"
#include "aud_msg_test_support.h"

namespace {

using audmsgtest::LogRecorder;
using FilterFn = void (*)(IIRFilterHandle *, const i16 *, i16 *, i32);

// Turns each release into a check that the delete succeeded. unique_ptr does not call its deleter
// for a null pointer, so a handle that was never created is not passed to IIRFilterDelete.
struct HandleDeleter {
    void operator()(IIRFilterHandle *handle) const { EXPECT_EQ(AUD_ENG_OK, IIRFilterDelete(handle)); }
};
using Handle = std::unique_ptr<IIRFilterHandle, HandleDeleter>;

// Creation has to succeed for pairs that name no filter as well: callers pass 9, 9 or 0xFFFFFFFF
// and still need a handle. The null check is non-fatal, so a failure is recorded and the test
// carries on.
Handle Create(u32 type, u32 rateIndex)
{
    Handle handle(IIRFilterCreate(type, rateIndex));
    EXPECT_NE(nullptr, handle);
    return handle;
}

// The phase starts at zero, so the first sample is 0; at 1000 Hz and 16000 Hz one period is 16
// samples and tone[4] is the 10000 peak. Keep the amplitude within 32767 or the cast to i16 loses
// the value.
std::vector<i16> Tone(double frequency, double rate, size_t samples, double amplitude = 10000.0)
{
    std::vector<i16> tone(samples);
    for (size_t n = 0; n < samples; n++) {
        tone[n] = static_cast<i16>(lround(amplitude * sin(2.0 * M_PI * frequency * static_cast<double>(n) / rate)));
    }
    return tone;
}

// The caller must keep from below x.size(), since the sum is divided by the number of samples
// left. Squares are summed in double, so a full second of loud samples cannot overflow.
double Rms(const std::vector<i16> &x, size_t from)
{
    double sum = 0.0;
    for (size_t n = from; n < x.size(); n++) {
        sum += static_cast<double>(x[n]) * x[n];
    }
    return sqrt(sum / static_cast<double>(x.size() - from));
}

// The gain of one second of the tone, measured over its second half.
double Gain(FilterFn fn, u32 type, u32 rateIndex, double frequency, double rate)
{
    const std::vector<i16> in = Tone(frequency, rate, static_cast<size_t>(rate));
    std::vector<i16> out(in.size(), 0);
    // A new handle for each measurement starts from zero state, so no table row depends on the one
    // before it.
    Handle handle = Create(type, rateIndex);
    fn(handle.get(), in.data(), out.data(), static_cast<i32>(in.size()));
    // Skipping the first half leaves out the filter's start-up transient. At 48 kHz the remaining
    // 24000 samples hold whole periods of the tones used here, for example 500 periods of 1 kHz,
    // so the two RMS values compare like with like.
    return Rms(out, in.size() / 2) / Rms(in, in.size() / 2);
}

constexpr double k16K = 16000.0;
constexpr double k48K = 48000.0;
constexpr double kPass = 1.0;
constexpr double kStop = 0.0;
// A pass-band gain may lie between 0.85 and 1.15.
constexpr double kPassTolerance = 0.15;
// A gain cannot be negative, so this is an upper limit: a 10000-amplitude tone has an RMS near
// 7071, and at most about 141 of it may remain.
constexpr double kStopTolerance = 0.02;

TEST(IirFilterTest, EachFilterPassesItsBandAndStopsTheRest)
{
    const struct {
        const char *name;
        FilterFn fn;
        u32 type;
        // This index chooses the handle's filter while rate only shapes the generated tone, so
        // rows that go through IIRFilter need both to describe the same sample rate.
        u32 rateIndex;
        double rate;
        double frequency;
        double gain;
        double tolerance;
    } cases[] = {
        {"150 Hz high-pass, 1 kHz", IIRFilter, IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K, k16K, 1000, kPass,
         kPassTolerance},
        {"150 Hz high-pass, 50 Hz", IIRFilter, IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K, k16K, 50, kStop,
         kStopTolerance},
        {"2500 Hz high-pass, 5 kHz", IIRFilter, IIR_HIGH_PASS_2500HZ_16K, IIR_RATE_INDEX_16K, k16K, 5000, kPass,
         kPassTolerance},
        {"2500 Hz high-pass, 1 kHz", IIRFilter, IIR_HIGH_PASS_2500HZ_16K, IIR_RATE_INDEX_16K, k16K, 1000, kStop,
         kStopTolerance},
        {"8 kHz low-pass, 2 kHz", IIRFilter, IIR_LOW_PASS_8K_48K, IIR_RATE_INDEX_48K, k48K, 2000, kPass,
         kPassTolerance},
        {"8 kHz low-pass, 16 kHz", IIRFilter, IIR_LOW_PASS_8K_48K, IIR_RATE_INDEX_48K, k48K, 16000, kStop,
         kStopTolerance},
        {"1500-5000 Hz band, 3 kHz", IIRFilter, IIR_BAND_1500_5K_16K, IIR_RATE_INDEX_16K, k16K, 3000, kPass,
         kPassTolerance},
        {"1500-5000 Hz band, 300 Hz", IIRFilter, IIR_BAND_1500_5K_16K, IIR_RATE_INDEX_16K, k16K, 300, kStop,
         kStopTolerance},
        {"1500-5000 Hz band, 7.5 kHz", IIRFilter, IIR_BAND_1500_5K_16K, IIR_RATE_INDEX_16K, k16K, 7500, kStop,
         kStopTolerance},
        {"1-8 kHz band, 3 kHz", IIRFilter, IIR_BAND_1K_8K_48K, IIR_RATE_INDEX_48K, k48K, 3000, kPass, kPassTolerance},
        {"1-8 kHz band, 200 Hz", IIRFilter, IIR_BAND_1K_8K_48K, IIR_RATE_INDEX_48K, k48K, 200, kStop, kStopTolerance},
        {"1-8 kHz band, 20 kHz", IIRFilter, IIR_BAND_1K_8K_48K, IIR_RATE_INDEX_48K, k48K, 20000, kStop,
         kStopTolerance},
        // The 3-8 kHz band has only its own entry; the handle's pair does not matter to it.
        {"3-8 kHz band, 7 kHz", IIRFilter_Band_3K_8K_48K, 9, 9, k48K, 7000, kPass, kPassTolerance},
        {"3-8 kHz band, 1 kHz", IIRFilter_Band_3K_8K_48K, 9, 9, k48K, 1000, kStop, kStopTolerance},
        // The named entries run their filter whatever the handle says.
        {"150 Hz entry, 50 Hz", IIRFilter_High_Pass_150HZ_16K, 9, 9, k16K, 50, kStop, kStopTolerance},
        {"2500 Hz entry, 1 kHz", IIRFilter_High_Pass_2500HZ_16K, 9, 9, k16K, 1000, kStop, kStopTolerance},
        {"low-pass entry, 16 kHz", IIRFilter_Low_Pass_8K_48K, 9, 9, k48K, 16000, kStop, kStopTolerance},
        {"1500-5000 Hz entry, 300 Hz", IIRFilter_Band_1500_5K_16K, 9, 9, k16K, 300, kStop, kStopTolerance},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.gain, Gain(c.fn, c.type, c.rateIndex, c.frequency, c.rate), c.tolerance) << c.name;
    }
}

TEST(IirFilterTest, PairsThatNameNoFilterLeaveTheOutputUntouched)
{
    // The first five rows pair a valid type with the other rate's index; the rest step outside the
    // type range, the index range or both.
    const struct {
        u32 type;
        u32 rateIndex;
    } pairs[] = {{IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_48K}, {IIR_HIGH_PASS_2500HZ_16K, IIR_RATE_INDEX_48K},
                 {IIR_LOW_PASS_8K_48K, IIR_RATE_INDEX_16K},     {IIR_BAND_1500_5K_16K, IIR_RATE_INDEX_48K},
                 {IIR_BAND_1K_8K_48K, IIR_RATE_INDEX_16K},      {5, IIR_RATE_INDEX_16K},
                 {IIR_HIGH_PASS_150HZ_16K, 0},                  {0xFFFFFFFFu, 0xFFFFFFFFu}};
    const std::vector<i16> in = Tone(1000, k16K, 320);
    for (const auto &p : pairs) {
        Handle handle = Create(p.type, p.rateIndex);
        // 1234 differs from zero and from the tone's samples, so clearing the output or copying
        // the input through would both show up.
        std::vector<i16> out(in.size(), 1234);
        IIRFilter(handle.get(), in.data(), out.data(), static_cast<i32>(in.size()));
        EXPECT_EQ(std::vector<i16>(in.size(), 1234), out) << p.type << "," << p.rateIndex;
    }
    // The same buffer as input and output stays as it was.
    Handle handle = Create(IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_48K);
    std::vector<i16> buffer(1600, 1000);
    IIRFilter(handle.get(), buffer.data(), buffer.data(), static_cast<i32>(buffer.size()));
    EXPECT_EQ(std::vector<i16>(1600, 1000), buffer);
}

TEST(IirFilterTest, ConstantThroughTheHighPassDecaysToZero)
{
    Handle handle = Create(IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K);
    std::vector<i16> buffer(16000, 1000);
    IIRFilter(handle.get(), buffer.data(), buffer.data(), static_cast<i32>(buffer.size()));
    // With zero state the first output depends on the feed-forward path alone, before any feedback
    // builds up.
    EXPECT_GT(buffer[0], 500) << "the step gets through at first";
    // The envelope shrinks window by window and ends at 0.
    int last = 32768;
    for (size_t from = 0; from < buffer.size(); from += 1000) {
        int peak = 0;
        for (size_t n = from; n < from + 1000; n++) {
            peak = std::max(peak, abs(buffer[n]));
        }
        // Equality is allowed because the later windows all peak at 0.
        EXPECT_LE(peak, last) << from;
        last = peak;
    }
    // Exact zeros are reachable because the output drops its fraction: once the decaying value is
    // below 1 in magnitude it becomes 0.
    EXPECT_EQ(std::vector<i16>(8000, 0), std::vector<i16>(buffer.begin() + 8000, buffer.end()));
}

TEST(IirFilterTest, FullScaleStepIsClampedToSixteenBits)
{
    // After a second at one rail the jump to the other overshoots the range.
    const struct {
        i16 from;
        i16 to;
        i16 clamped;
    } steps[] = {{-32768, 32767, 32767}, {32767, -32768, -32768}};
    for (const auto &s : steps) {
        Handle handle = Create(IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K);
        std::vector<i16> in(16000, s.from);
        // Ten samples of the opposite rail follow, so index 15999 is the last settled sample and
        // 16000 the first after the jump.
        in.resize(16010, s.to);
        std::vector<i16> out(in.size(), 0);
        IIRFilter(handle.get(), in.data(), out.data(), static_cast<i32>(in.size()));
        EXPECT_EQ(0, out[15999]) << s.to;
        // The jump is 65535 high. The constant test shows that more than half of a step gets
        // through at once, and even 0.501 of 65535 is about 32833, beyond either rail.
        EXPECT_EQ(s.clamped, out[16000]) << s.to;
        EXPECT_EQ(s.clamped, out[16001]) << s.to;
        EXPECT_LT(abs(out[16002]), 32767) << "back inside once the overshoot passes";
    }
}

TEST(IirFilterTest, BlockByBlockEqualsOneCall)
{
    const u32 types[][2] = {{IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K}, {IIR_LOW_PASS_8K_48K, IIR_RATE_INDEX_48K},
                            {IIR_BAND_1K_8K_48K, IIR_RATE_INDEX_48K}};
    std::vector<i16> in = Tone(440, k48K, 4800, 9000);
    const std::vector<i16> high = Tone(9000, k48K, 4800, 9000);
    for (size_t n = 0; n < in.size(); n++) {
        // The addition is done in int, so two 9000 peaks may reach 18000 before halving brings the
        // mix back to at most 9000.
        in[n] = static_cast<i16>((in[n] + high[n]) / 2);
    }
    for (const auto &t : types) {
        Handle whole = Create(t[0], t[1]);
        std::vector<i16> once(in.size());
        IIRFilter(whole.get(), in.data(), once.data(), static_cast<i32>(in.size()));
        // Blocks of changing size, in place.
        Handle blocks = Create(t[0], t[1]);
        std::vector<i16> pieces = in;
        const size_t sizes[] = {1, 7, 160, 383, 480};
        size_t at = 0;
        for (size_t i = 0; at < pieces.size(); i++) {
            // One cycle of sizes covers 1031 samples, so 4800 takes four cycles, then 1, 7, 160
            // and 383, and the last 480 is cut to the 125 that remain.
            const size_t len = std::min(sizes[i % 5], pieces.size() - at);
            IIRFilter(blocks.get(), &pieces[at], &pieces[at], static_cast<i32>(len));
            at += len;
        }
        // Equality is exact, so the section states must carry over between calls without rounding
        // or reset.
        EXPECT_EQ(once, pieces) << t[0];
    }
}

TEST(IirFilterTest, CreateStoresThePairWithZeroState)
{
    // Both values of this pair are non-zero, so a handle that was merely cleared would not match.
    Handle handle = Create(IIR_BAND_1500_5K_16K, IIR_RATE_INDEX_16K);
    EXPECT_EQ(static_cast<u32>(IIR_BAND_1500_5K_16K), handle->type);
    EXPECT_EQ(IIR_RATE_INDEX_16K, handle->rateIndex);
    for (const auto &section : handle->state) {
        EXPECT_EQ(0.0f, section[0]);
        EXPECT_EQ(0.0f, section[1]);
    }
}

TEST(IirFilterTest, RefusedArgumentsDoNothing)
{
    LogRecorder log;
    Handle handle = Create(IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K);
    const std::vector<i16> in(64, 1000);
    std::vector<i16> out(64, 7);
    const struct {
        IIRFilterHandle *handle;
        const i16 *input;
        i16 *output;
        i32 samples;
        const char *traced;  // the argument named, or null: nothing traced
    } cases[] = {
        {nullptr, in.data(), out.data(), 64, "pIIRFilterHandle"},
        {handle.get(), nullptr, out.data(), 64, "pswInput"},
        {handle.get(), in.data(), nullptr, 64, "pswOutput"},
        {handle.get(), in.data(), out.data(), 0, nullptr},
        {handle.get(), in.data(), out.data(), -5, nullptr},
    };
    for (const auto &c : cases) {
        // Clearing per row makes the count below cover this call's trace alone.
        log.Clear();
        IIRFilter(c.handle, c.input, c.output, c.samples);
        // The buffer is shared by all rows and never refilled, so a write by any row would also
        // fail the rows after it.
        EXPECT_EQ(std::vector<i16>(64, 7), out) << c.samples;
        if (c.traced != nullptr) {
            EXPECT_EQ(1u, log.Matching(std::string("[IIRFilter]Check pointer Failed ! ") + c.traced + " is NULL ~!")
                              .size())
                << c.traced;
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
    // Nothing ran, so the state is still zero: the first output equals a fresh handle's.
    Handle fresh = Create(IIR_HIGH_PASS_150HZ_16K, IIR_RATE_INDEX_16K);
    i16 a = 0;
    i16 b = 0;
    // One sample is enough: state left behind by a refused call would feed into this first output.
    IIRFilter(handle.get(), in.data(), &a, 1);
    IIRFilter(fresh.get(), in.data(), &b, 1);
    EXPECT_EQ(b, a);

    log.Clear();
    // The null delete is called directly because the Handle type never reaches it.
    EXPECT_EQ(AUD_ENG_ERR_NULL_HANDLE, IIRFilterDelete(nullptr));
    EXPECT_EQ(1u, log.Matching("[IIRFilterDelete]Check pointer Failed ! pIIRFilterHandle is NULL ~!").size());
}

}  // namespace

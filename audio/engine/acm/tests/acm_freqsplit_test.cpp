// The frequency splitter: its registration and trace hooks, frame checks,
// the two bands against a reference convolution across frames, and
// creation that cleans up after a failed allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "acm_freqsplit.h"

namespace {

// The hooks below take this lock themselves and it is not recursive, so a test must let go of it
// before calling into the splitter.
std::mutex g_lock;
std::vector<std::string> g_traces;  // guarded by g_lock
std::map<void *, u32> g_blocks;     // guarded by g_lock: live blocks
// CountedMalloc raises g_calls before comparing, so the count is at least 1 and a value of 0 here
// never matches.
int g_failAt = 0;                   // guarded by g_lock: the allocation (1-based) that fails, 0 none
int g_calls = 0;                    // guarded by g_lock
// Registration lasts for the whole process, since a second one is refused; the tests therefore
// share this flag instead of registering anew.
bool g_registered = false;

void *CountedMalloc(u32 size)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The count advances on every call, whether or not a failure is set, so a test must zero
    // g_calls before choosing which allocation fails.
    if (++g_calls == g_failAt) {
        return nullptr;
    }
    void *p = std::malloc(size);
    g_blocks[p] = size;
    return p;
}

void CountedFree(void *p)
{
    {
        // The entry goes before the memory does. In the other order another thread could be given
        // the same address and record it, and this erase would then remove the new block's entry.
        std::lock_guard<std::mutex> hold(g_lock);
        g_blocks.erase(p);
    }
    std::free(p);
}

// Counts calls to an allocator that is offered only after the first set is registered; it has to
// stay at 0.
int g_otherMallocs = 0;
void *OtherMalloc(u32 size)
{
    g_otherMallocs++;
    return std::malloc(size);
}

void CaptureTrace(const char *format, ...)
{
    // A longer line is cut to 2047 characters. Formatting is done before the lock is taken, which
    // then covers only the append.
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_lock);
    g_traces.emplace_back(line);
}

// Callable from any test, so each can run alone or in any order. If registration fails, the ASSERT
// returns before the flag is set and the next caller tries again.
void EnsureRegistered()
{
    if (!g_registered) {
        ASSERT_EQ(FreqSplitRegMemFunc(CountedMalloc, CountedFree, CaptureTrace), FREQ_SPLIT_OK);
        g_registered = true;
    }
}

size_t LiveBlocks()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_blocks.size();
}

// A low-pass of n taps (windowed sinc at a quarter of the band), as the
// two halves the splitter takes: A = h[0 .. n/2), B = h[n - n/2 .. n).
struct Coefs {
    // n must be at least 2, because the window divides by n - 1. For n = 31 each half has 15 taps:
    // a is h[0] to h[14], b is h[16] to h[30], and h[15] is left out.
    explicit Coefs(u32 n) : h(n), a(n / 2), b(n / 2)
    {
        const double pi = 3.14159265358979323846;
        for (u32 i = 0; i < n; i++) {
            double t = i - (n - 1) / 2.0;
            // At t = 0 the quotient would be 0/0, so its limit of 0.25 is used. Only an odd n gets
            // there; n = 4 gives -1.5, -0.5, 0.5 and 1.5.
            double sinc = t == 0.0 ? 0.25 : std::sin(0.25 * pi * t) / (pi * t);
            double window = 0.54 - 0.46 * std::cos(2.0 * pi * i / (n - 1));
            h[i] = static_cast<float>(sinc * window);
        }
        // The middle tap of an odd filter takes no part.
        if (n % 2 == 1) {
            // Zeroed in h as well, so that a reference sum over all of h uses the same taps as the
            // splitter, which is never given this one.
            h[n / 2] = 0.0f;
        }
        for (u32 j = 0; j < n / 2; j++) {
            a[j] = h[j];
            b[j] = h[n - n / 2 + j];
        }
    }
    std::vector<float> h, a, b;
};

std::vector<i16> Noise(size_t n, int amplitude, unsigned seed)
{
    // The fixed seed repeats the same signal on each run. The amplitude must fit an i16, as the
    // cast below does not clamp.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(-amplitude, amplitude);
    std::vector<i16> v(n);
    for (auto &s : v) {
        s = static_cast<i16>(dist(gen));
    }
    return v;
}

// Owns one splitter state for the length of a scope. Creation may fail, so tests look at get()
// before using it.
class Splitter {
public:
    Splitter(const float *a, const float *b, u32 taps, u32 maxFrameLen = FREQ_SPLIT_MAX_FRAME_LEN)
    {
        // Creation returns null until the hooks are registered, so this has to come first.
        EnsureRegistered();
        FREQ_SPLIT_PARAM_S param = {a, b, maxFrameLen};
        state_ = FreqSplitCreate(&param, taps);
    }
    ~Splitter()
    {
        if (state_ != nullptr) {
            EXPECT_EQ(DeleteFreqSplit(state_), FREQ_SPLIT_OK);
        }
    }
    // A copy would hold the same state, and both destructors would delete it.
    Splitter(const Splitter &) = delete;
    Splitter &operator=(const Splitter &) = delete;

    FREQ_SPLIT_STATE_S *get() const { return state_; }

    // Splits the signal in frames of the given lengths (cycled); the bands.
    void Run(const std::vector<i16> &x, const std::vector<u32> &lengths, std::vector<i16> *low,
             std::vector<i16> *high)
    {
        low->assign(x.size(), 0);
        high->assign(x.size(), 0);
        size_t pos = 0;
        for (size_t f = 0; pos < x.size(); f++) {
            u32 len = lengths[f % lengths.size()];
            // The cycled frames must end exactly at the end of the signal: 480, 384, 480, 384
            // fills 1728 samples. One sample more would fail here before the splitter reads past
            // the input.
            ASSERT_LE(pos + len, x.size());
            // The state carries the filter's history from frame to frame, so the bands match one
            // unbroken convolution only if Run starts on a fresh splitter.
            ASSERT_EQ(FreqSplitApply(state_, x.data() + pos, low->data() + pos, high->data() + pos, len),
                      FREQ_SPLIT_OK);
            pos += len;
        }
    }

private:
    FREQ_SPLIT_STATE_S *state_ = nullptr;
};

TEST(SplitHooks, RegistrationNeedsAllThreeAndHappensOnce)
{
    // Skipped when an earlier test has already registered the hooks, since that cannot be undone.
    if (!g_registered) {
        // Nothing to allocate with yet.
        std::vector<float> a(4, 0.0f), b(4, 0.0f);
        FREQ_SPLIT_PARAM_S param = {a.data(), b.data(), FREQ_SPLIT_MAX_FRAME_LEN};
        EXPECT_EQ(FreqSplitCreate(&param, 8), nullptr);
    }
    // An incomplete set must not use up the single registration, or EnsureRegistered below would
    // fail.
    EXPECT_EQ(FreqSplitRegMemFunc(nullptr, CountedFree, CaptureTrace), FREQ_SPLIT_ERR_REG);
    EXPECT_EQ(FreqSplitRegMemFunc(CountedMalloc, nullptr, CaptureTrace), FREQ_SPLIT_ERR_REG);
    EXPECT_EQ(FreqSplitRegMemFunc(CountedMalloc, CountedFree, nullptr), FREQ_SPLIT_ERR_REG);
    EnsureRegistered();
    // Error traces are switched on first, because the refusal of the second set is also looked for
    // in the captured text.
    ASSERT_EQ(FreqSplitSetDebugCmd(ACM_TRACE_ERR, 1), FREQ_SPLIT_OK);
    EXPECT_EQ(FreqSplitRegMemFunc(OtherMalloc, CountedFree, CaptureTrace), FREQ_SPLIT_ERR_REG);
    EXPECT_EQ(FreqSplitSetDebugCmd(3, 1), FREQ_SPLIT_ERR_REG);
    FreqSplitSetDebugCmd(ACM_TRACE_ERR, 0);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_TRUE(std::any_of(g_traces.begin(), g_traces.end(), [](const std::string &t) {
            return t.find("Split Mem Pro Func Has Reg!!!!!!") != std::string::npos;
        }));
    }
    // The first set stays.
    std::vector<float> a(4, 0.0f), b(4, 0.0f);
    size_t before = LiveBlocks();
    {
        Splitter s(a.data(), b.data(), 8);
        ASSERT_NE(s.get(), nullptr);
        EXPECT_EQ(LiveBlocks(), before + 4);  // filter, delay line, state, delay buffer
    }
    EXPECT_EQ(g_otherMallocs, 0);
    // The inner scope has ended, so the destructor must have given back all four blocks through
    // the registered free hook.
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(SplitHooks, TraceLinesCarryLevelFileLineAndTag)
{
    EnsureRegistered();
    {
        // The lock is confined to this block: the splitters created next write traces, and
        // CaptureTrace would otherwise wait on it forever.
        std::lock_guard<std::mutex> hold(g_lock);
        g_traces.clear();
    }
    FreqSplitSetDebugCmd(ACM_TRACE_INFO, 1);
    std::vector<float> a(2, 0.0f), b(2, 0.0f);
    { Splitter s(a.data(), b.data(), 4); }
    FreqSplitSetDebugCmd(ACM_TRACE_INFO, 0);
    { Splitter s(a.data(), b.data(), 4); }  // switched off: no line
    std::lock_guard<std::mutex> hold(g_lock);
    // regex_match covers the whole line, so any extra text, even a trailing newline, would fail.
    // The line number is left open to let the source move.
    const std::regex create(R"(\[INFO\]\[acm_freqsplit\.cpp:\d+\]<ACM_SPLIT>Create FIR Filter Success!)");
    EXPECT_EQ(std::count_if(g_traces.begin(), g_traces.end(),
                            [&](const std::string &t) { return std::regex_match(t, create); }),
              1);
    EXPECT_EQ(std::count_if(g_traces.begin(), g_traces.end(),
                            [](const std::string &t) { return t.find("Del Freq Split Success!") != std::string::npos; }),
              1);
}

TEST(SplitApply, ChecksPointersAndFrameLengths)
{
    std::vector<float> a(8, 0.0f), b(8, 0.0f);
    Splitter s(a.data(), b.data(), 16);
    ASSERT_NE(s.get(), nullptr);
    std::vector<i16> in(600, 1), low(600), high(600);
    // Only 384 and 480 are accepted. 400 fits the buffers but is not a known frame length, while
    // 481 is above the splitter's maximum and gets the parameter error instead.
    struct Case {
        u32 length;
        u32 expected;
    } cases[] = {{384, FREQ_SPLIT_OK},
                 {480, FREQ_SPLIT_OK},
                 {400, FREQ_SPLIT_ERR_FRAME_LEN},
                 {0, FREQ_SPLIT_ERR_FRAME_LEN},
                 {481, FREQ_SPLIT_ERR_PARAM}};
    for (const Case &c : cases) {
        EXPECT_EQ(FreqSplitApply(s.get(), in.data(), low.data(), high.data(), c.length), c.expected) << c.length;
    }
    EXPECT_EQ(FreqSplitApply(nullptr, in.data(), low.data(), high.data(), 384), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(FreqSplitApply(s.get(), nullptr, low.data(), high.data(), 384), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(FreqSplitApply(s.get(), in.data(), nullptr, high.data(), 384), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(FreqSplitApply(s.get(), in.data(), low.data(), nullptr, 384), FREQ_SPLIT_ERR_PARAM);
    // A splitter made for 384-sample frames has no room for 480.
    Splitter small(a.data(), b.data(), 16, 384);
    ASSERT_NE(small.get(), nullptr);
    EXPECT_EQ(FreqSplitApply(small.get(), in.data(), low.data(), high.data(), 480), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(FreqSplitApply(small.get(), in.data(), low.data(), high.data(), 384), FREQ_SPLIT_OK);
    // Half the taps above 600.
    std::vector<float> wide(601, 0.0f);
    // 1202 taps make halves of 601. Creation accepts them, and the limit shows only when a frame
    // is applied.
    Splitter tooLong(wide.data(), wide.data(), 1202);
    ASSERT_NE(tooLong.get(), nullptr);
    EXPECT_EQ(FreqSplitApply(tooLong.get(), in.data(), low.data(), high.data(), 384), FREQ_SPLIT_ERR_FRAME_LEN);
}

TEST(SplitApply, UnitFirstTapPassesTheInputAsTheLowBand)
{
    for (u32 taps : {32u, 33u}) {
        std::vector<float> a(taps / 2, 0.0f), b(taps / 2, 0.0f);
        // With a single tap of 1 the filter's output is the input itself, so both bands can be
        // checked exactly, without a tolerance.
        a[0] = 1.0f;
        Splitter s(a.data(), b.data(), taps);
        ASSERT_NE(s.get(), nullptr);
        std::vector<i16> x = Noise(480 * 2 + 384 * 2, 20000, taps), low, high;
        s.Run(x, {480, 384}, &low, &high);
        EXPECT_EQ(low, x) << taps;
        // The delay is 16 for both 32 and 33 taps, as the halving drops the remainder.
        const size_t w = taps / 2;
        for (size_t n = 0; n < x.size(); n++) {
            i32 delayed = n >= w ? x[n - w] : 0;
            // The high band is the delayed input less the low band, clamped to 16 bits: with
            // samples of -20000 and 20000 the difference of -40000 becomes -32768. Before the
            // first w samples have passed, the delayed input counts as zero.
            ASSERT_EQ(high[n], std::clamp(delayed - x[n], -32768, 32767)) << taps << " at " << n;
        }
    }
}

TEST(SplitApply, BandsMatchAReferenceFilterAndSumToTheDelayedInput)
{
    for (u32 taps : {64u, 31u}) {
        Coefs c(taps);
        Splitter s(c.a.data(), c.b.data(), taps);
        ASSERT_NE(s.get(), nullptr);
        std::vector<i16> x = Noise(480 * 3 + 384 * 3, 12000, 7 + taps), low, high;
        s.Run(x, {384, 480}, &low, &high);
        const size_t w = taps / 2;
        for (size_t n = 0; n < x.size(); n++) {
            double y = 0.0;
            // Stopping at j = n treats everything before the signal as silence, which matches a
            // splitter that has just been created.
            for (size_t j = 0; j < taps && j <= n; j++) {
                y += static_cast<double>(c.h[j]) * x[n - j];
            }
            // The reference is cut toward zero like an integer conversion. The tolerance of 1
            // covers sums that rounding puts on either side of a whole number: 99.9999 and
            // 100.0001 become 99 and 100.
            ASSERT_LE(std::fabs(low[n] - std::trunc(y)), 1.0) << taps << " at " << n;
            i32 delayed = n >= w ? x[n - w] : 0;
            // The bands add up to the delayed input only where neither is clamped; the noise
            // amplitude of 12000 leaves room for that.
            ASSERT_LE(std::abs(low[n] + high[n] - delayed), 1) << taps << " at " << n;
        }
    }
}

TEST(SplitApply, BandsSaturate)
{
    std::vector<float> a(5, 0.0f), b(5, 0.0f);
    a[0] = 2.0f;
    Splitter s(a.data(), b.data(), 10);
    ASSERT_NE(s.get(), nullptr);
    std::vector<i16> x(384), low, high;
    for (size_t i = 0; i < x.size(); i++) {
        // The sign alternates and the delay of 10 / 2 = 5 is odd, so x[n-5] is always opposite to
        // x[n] and the two terms of the high band add up. At an even n that is -30000 - 60000 =
        // -90000, clamped to -32768; the low band's 60000 becomes 32767.
        x[i] = i % 2 ? -30000 : 30000;
    }
    s.Run(x, {384}, &low, &high);
    // Starts at 5, where the delayed input first comes from the signal.
    for (size_t n = 5; n < x.size(); n++) {
        ASSERT_EQ(low[n], n % 2 ? -32768 : 32767) << n;
        ASSERT_EQ(high[n], n % 2 ? 32767 : -32768) << n;  // x[n-5] - 2 x[n]
    }
}

TEST(SplitCreate, RefusesBadParametersAndFreesWhatItMadeOnFailure)
{
    EnsureRegistered();
    std::vector<float> a(8, 0.0f), b(8, 0.0f);
    EXPECT_EQ(FreqSplitCreate(nullptr, 16), nullptr);
    FREQ_SPLIT_PARAM_S noA = {nullptr, b.data(), 480};
    EXPECT_EQ(FreqSplitCreate(&noA, 16), nullptr);
    FREQ_SPLIT_PARAM_S noTaps = {a.data(), b.data(), 480};
    EXPECT_EQ(FreqSplitCreate(&noTaps, 0), nullptr);
    EXPECT_EQ(CreateFIRFilter(a.data(), nullptr, 16), nullptr);
    EXPECT_EQ(DeleteFIRFilter(nullptr), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(DeleteFreqSplit(nullptr), FREQ_SPLIT_ERR_PARAM);
    // Filter, delay line, state, delay buffer: each allocation failing in turn.
    const size_t before = LiveBlocks();
    for (int failAt = 1; failAt <= 4; failAt++) {
        {
            // Released before the create call, whose allocations take the same lock. Zeroing the
            // count makes failAt refer to this creation alone.
            std::lock_guard<std::mutex> hold(g_lock);
            g_calls = 0;
            g_failAt = failAt;
        }
        FREQ_SPLIT_PARAM_S param = {a.data(), b.data(), 480};
        EXPECT_EQ(FreqSplitCreate(&param, 16), nullptr) << failAt;
        // Whatever was allocated before the failure must be gone: with failAt = 3 the filter and
        // its delay line already exist when the state cannot be had.
        EXPECT_EQ(LiveBlocks(), before) << failAt;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    // Switched off again so that allocations in later tests go through.
    g_failAt = 0;
}

TEST(SplitFir, ZeroLengthKeepsTheIndexAndNullsAreRefused)
{
    EnsureRegistered();
    std::vector<float> a(4, 0.0f), b(4, 0.0f);
    FIR_FILTER_S *f = CreateFIRFilter(a.data(), b.data(), 8);
    ASSERT_NE(f, nullptr);
    // The index starts at the number of taps and counts down by the samples filtered: a call with
    // 0 leaves it at 8, and one with 3 brings it to 5.
    EXPECT_EQ(f->ulDelayIndex, 8u);
    float in[4] = {1, 2, 3, 4}, out[4] = {};
    EXPECT_EQ(FIRFilter(f, in, out, 0), FREQ_SPLIT_OK);
    EXPECT_EQ(f->ulDelayIndex, 8u);
    EXPECT_EQ(FIRFilter(f, in, out, 3), FREQ_SPLIT_OK);
    EXPECT_EQ(f->ulDelayIndex, 5u);
    EXPECT_EQ(FIRFilter(f, nullptr, out, 3), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(FIRFilter(nullptr, in, out, 3), FREQ_SPLIT_ERR_PARAM);
    EXPECT_EQ(DeleteFIRFilter(f), FREQ_SPLIT_OK);
}

}  // namespace

// The real FFT against FFTW, its round trip, the lengths it skips, the
// per-thread cache and the fast math functions.
#include "aud_fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// Prefilled into output arrays so that a float the transform did not write stands out.
constexpr float kSentinel = 12345.0f;

std::vector<float> Chirp(int32_t n)
{
    std::vector<float> x(n);
    for (int32_t i = 0; i < n; i++) {
        double t = static_cast<double>(i) / n;
        // The phase grows with i * i / n, so the frequency climbs linearly from 0 to 0.45 cycles
        // per sample, just below the 0.5 limit.
        x[i] = static_cast<float>(0.8 * std::sin(M_PI * n * 0.45 * t * t));
    }
    return x;
}

std::vector<float> Noise(int32_t n, unsigned seed = 7)
{
    // A fixed seed makes each run see the same samples, so the error limits are repeatable.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto &v : x)
        v = dist(gen);
    return x;
}

// Relative RMS distance of a spectrum of n + 2 floats from a double reference.
double RelRms(const float *got, const std::vector<std::complex<double>> &ref)
{
    double err = 0.0, pow = 0.0;
    // Reads 2 * ref.size() floats from `got`. The reference must have some energy, since the
    // result divides by it.
    for (size_t k = 0; k < ref.size(); k++) {
        std::complex<double> g(got[2 * k], got[2 * k + 1]);
        err += std::norm(g - ref[k]);
        pow += std::norm(ref[k]);
    }
    return std::sqrt(err / pow);
}

std::vector<std::complex<double>> DoubleReference(const std::vector<float> &x)
{
    int n = static_cast<int>(x.size());
    std::vector<double> in(x.begin(), x.end());
    std::vector<std::complex<double>> out(n / 2 + 1);
    // FFTW_ESTIMATE plans without touching the arrays, so `in` can be filled beforehand. The
    // forward transform is unscaled, like AudFFtLen, and the two can be compared directly.
    fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex *>(out.data()), FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    return out;
}

std::vector<float> FftwSingle(const std::vector<float> &x)
{
    int n = static_cast<int>(x.size());
    // FFTW takes a non-const input pointer, hence the copy.
    std::vector<float> in(x);
    std::vector<float> out(n + 2);
    fftwf_plan p = fftwf_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftwf_complex *>(out.data()), FFTW_ESTIMATE);
    fftwf_execute(p);
    fftwf_destroy_plan(p);
    return out;
}

double RelRmsReal(const std::vector<float> &got, const std::vector<float> &ref)
{
    double err = 0.0, pow = 0.0;
    for (size_t i = 0; i < ref.size(); i++) {
        err += (static_cast<double>(got[i]) - ref[i]) * (static_cast<double>(got[i]) - ref[i]);
        pow += static_cast<double>(ref[i]) * ref[i];
    }
    return std::sqrt(err / pow);
}

size_t HeapInUse()
{
    struct mallinfo2 mi = mallinfo2();
    // Large blocks may be mapped separately from the arenas and are counted in hblkhd, so both
    // figures are needed to see every state.
    return mi.uordblks + mi.hblkhd;
}

}  // namespace

TEST(AudFftTest, MatchesFftwOnChirpAndNoise)
{
    for (int32_t n : {64, 2048, 32768}) {
        for (bool chirp : {true, false}) {
            SCOPED_TRACE(testing::Message() << "N " << n << (chirp ? " chirp" : " noise"));
            std::vector<float> x = chirp ? Chirp(n) : Noise(n);
            std::vector<std::complex<double>> ref = DoubleReference(x);
            std::vector<float> out(n + 2, kSentinel);
            AudFFtLen(x.data(), out.data(), n);
            double ours = RelRms(out.data(), ref);
            // The single-precision FFTW error is recorded for comparison; the pass limit below
            // does not depend on it.
            double peer = RelRms(FftwSingle(x).data(), ref);
            char figures[64];
            std::snprintf(figures, sizeof figures, "%.3g fftwf %.3g", ours, peer);
            RecordProperty("rel_rms_N" + std::to_string(n) + (chirp ? "_chirp" : "_noise"), figures);
            EXPECT_LE(ours, 2e-5) << "fftwf " << peer;
            // For real input, bins 0 and n/2 are purely real. Their imaginary parts sit at floats
            // 1 and n + 1 and must be exactly zero, not merely small.
            EXPECT_EQ(out[1], 0.0f);
            EXPECT_EQ(out[n + 1], 0.0f);
        }
    }
}

// Covers the radix-4 and the radix-8 first pass, both pass-count parities and
// the in-place form.
TEST(AudFftTest, InverseReturnsTheSignal)
{
    for (int32_t n : {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 16384, 65536}) {
        SCOPED_TRACE(testing::Message() << "N " << n);
        std::vector<float> x = Noise(n, static_cast<unsigned>(n));
        // The spectrum needs n + 2 floats, but the inverse writes back just n, so `back` has no
        // spare room.
        std::vector<float> spec(n + 2), back(n, kSentinel);
        AudFFtLen(x.data(), spec.data(), n);
        AudIFFtLen(spec.data(), back.data(), n);
        EXPECT_LE(RelRmsReal(back, x), 1e-5);

        std::vector<float> inPlace(x);
        // The signal fills the first n floats; the two extra make room for the last bin, which the
        // forward call writes into the same array.
        inPlace.resize(n + 2, kSentinel);
        AudFFtLen(inPlace.data(), inPlace.data(), n);
        // Exact equality: sharing the array must not change a single bit of the result.
        EXPECT_EQ(std::vector<float>(inPlace.begin(), inPlace.end()), spec);
        AudIFFtLen(inPlace.data(), inPlace.data(), n);
        inPlace.resize(n);
        EXPECT_LE(RelRmsReal(inPlace, x), 1e-5);
    }
}

TEST(AudFftTest, ConstantGivesOnlyTheZeroBin)
{
    for (int32_t n : {8, 32, 1024}) {
        SCOPED_TRACE(testing::Message() << "N " << n);
        std::vector<float> x(n, 0.25f), out(n + 2, kSentinel);
        AudFFtLen(x.data(), out.data(), n);
        // The forward transform is unscaled, so bin 0 is the plain sum: 256 for n = 1024. The
        // tolerances grow with n because the sums do.
        EXPECT_NEAR(out[0], 0.25f * n, 1e-4f * n);
        EXPECT_EQ(out[1], 0.0f);
        for (int32_t i = 2; i < n + 2; i++)
            EXPECT_NEAR(out[i], 0.0f, 1e-5f * n) << "float " << i;
    }
}

TEST(AudFftTest, FixedLengthFormsMatchTheLengthForm)
{
    struct Case {
        int32_t n;
        void (*fwd)(const float *, float *);
        void (*inv)(const float *, float *);
    };
    for (const Case &c :
         {Case{256, AudFFt256, AudIFFt256}, Case{512, AudFFt512, AudIFFt512}, Case{1024, AudFFt1024, AudIFFt1024}}) {
        SCOPED_TRACE(testing::Message() << "N " << c.n);
        std::vector<float> x = Chirp(c.n), a(c.n + 2), b(c.n + 2);
        AudFFtLen(x.data(), a.data(), c.n);
        c.fwd(x.data(), b.data());
        // Both forms end in the same function and cached state, so the results match bit for bit;
        // a wrapper passing the wrong length would show here.
        EXPECT_EQ(a, b);
        std::vector<float> ya(c.n), yb(c.n);
        AudIFFtLen(a.data(), ya.data(), c.n);
        c.inv(a.data(), yb.data());
        EXPECT_EQ(ya, yb);
    }
}

// Lengths without a state (not a power of two, or half not a power of two,
// too short, zero, negative) and null pointers leave the other array as it was.
TEST(AudFftTest, SkippedCallsLeaveOutputUntouched)
{
    // 480 halves to 240, which ArmFftFactor accepts, yet it is still refused for not being a power
    // of two. 2 and 4 are powers of two but below the minimum of 8.
    for (int32_t n : {480, 0, -8, -1024, 1, 2, 4, 6, 12, 7, 9, 20, 1000, 3 * 1024}) {
        SCOPED_TRACE(testing::Message() << "N " << n);
        // 4096 floats exceed the longest length here, 3072 + 2, so a stray write would land inside
        // the array and be caught by the full comparison.
        std::vector<float> in(4096, 1.0f), out(4096, kSentinel);
        AudFFtLen(in.data(), out.data(), n);
        // For positive lengths this second call finds the empty cache entry left by the first;
        // lengths below 1 never reach the map.
        AudIFFtLen(in.data(), out.data(), n);
        EXPECT_EQ(out, std::vector<float>(4096, kSentinel));
        EXPECT_EQ(ArmFFT_Init(nullptr, n), nullptr);
    }
    std::vector<float> buf(1026, kSentinel);
    // 1024 is a valid length, so the null pointer is the sole reason for these calls to do
    // nothing.
    AudFFtLen(nullptr, buf.data(), 1024);
    AudIFFtLen(nullptr, buf.data(), 1024);
    EXPECT_EQ(buf, std::vector<float>(1026, kSentinel));
    AudFFtLen(buf.data(), nullptr, 1024);
    AudIFFtLen(buf.data(), nullptr, 1024);
    EXPECT_EQ(buf, std::vector<float>(1026, kSentinel));
}

TEST(AudFftTest, CallerManagedState)
{
    ArmFftR2cState *st = ArmFFT_Init(nullptr, 512);
    ASSERT_NE(st, nullptr);
    std::vector<float> x = Noise(512), a(514), b(514);
    ArmFFT_NeonFFT(x.data(), a.data(), st);
    AudFFtLen(x.data(), b.data(), 512);
    EXPECT_EQ(a, b);
    ArmFFT_Delete(&st);
    EXPECT_EQ(st, nullptr);
    // ArmFFT_Delete nulls the caller's pointer, and a second call on that null pointer must be
    // harmless.
    ArmFFT_Delete(&st);
}

TEST(AudFftTest, FactorList)
{
    struct Case {
        int32_t n;
        std::vector<int32_t> want;  // stages, stride, (radix, rest)..., flag
    };
    // In these rows the stride is n divided by the last radix. For 240 the rest runs 60, 15, 3, 1
    // through radices 4, 4, 5, 3, the stride is 240 / 3 = 80, and the flag is 1 because of the 5
    // and the 3.
    for (const Case &c : {Case{8, {2, 4, 4, 2, 2, 1, 0}}, Case{16, {2, 4, 4, 4, 4, 1, 0}},
                          Case{240, {4, 80, 4, 60, 4, 15, 5, 3, 3, 1, 1}}, Case{7, {1, 1, 7, 1, 1}}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n);
        int32_t f[64] = {};
        ASSERT_EQ(ArmFftFactor(c.n, f), 0);
        EXPECT_EQ(std::vector<int32_t>(f, f + c.want.size()), c.want);
    }
    int32_t f[64];
    EXPECT_EQ(ArmFftFactor(0, f), -1);
    EXPECT_EQ(ArmFftFactor(-4, f), -1);
}

// Later calls of a length allocate nothing; each thread's states go when it
// ends, and threads running the same length at once do not share a state.
TEST(AudFftThreadTest, CachePerThreadFreedAtThreadEnd)
{
    std::vector<float> x = Noise(16384), want(16386);
    // Creates this thread's state before the baseline is taken; `out` is allocated before it as
    // well, so the loop should leave the heap figure unchanged.
    AudFFtLen(x.data(), want.data(), 16384);
    std::vector<float> out(16386);
    size_t before = HeapInUse();
    for (int i = 0; i < 10; i++)
        AudFFtLen(x.data(), out.data(), 16384);
    EXPECT_EQ(HeapInUse(), before);
    EXPECT_EQ(out, want);

    std::atomic<int> wrong{0};
    auto work = [&] {
        std::vector<float> o(16386);
        // The shorter lengths add more states to the thread's map. 16384 must come last: it
        // overwrites all of `o`, which is then compared with `want`.
        for (int32_t n : {256, 1024, 16384})
            AudFFtLen(x.data(), o.data(), n);
        if (o != want)
            wrong++;
    };
    // Warm up the thread machinery and arenas before measuring.
    std::thread(work).join();
    before = HeapInUse();
    for (int round = 0; round < 125; round++) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; t++)
            threads.emplace_back(work);
        // A thread's cache is destroyed as it ends, and join returns after that, so no live state
        // is left when the heap is measured.
        for (auto &t : threads)
            t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // 1000 threads each held about 0.3 MB of states.
    size_t after = HeapInUse();
    // By the layout formula one thread's three states take 229680 + 14640 + 3888 = 248208 bytes,
    // so the 262144 allowed covers less than the states of two threads.
    EXPECT_LT(after, before + 256 * 1024) << before << " -> " << after;
}

TEST(AudFftMathTest, ApproximationsTrackTheLibrary)
{
    struct Case {
        const char *name;
        float (*ours)(float);
        // The table's lambdas pick the double overload of each library function and convert to
        // this plain pointer type.
        double (*ref)(double);
        float lo, hi, tol;
    };
    const Case cases[] = {
        {"sin", ArmFftSinfC, [](double v) { return std::sin(v); }, -20.0f, 20.0f, 1e-5f},
        {"cos", ArmFftCosfC, [](double v) { return std::cos(v); }, -20.0f, 20.0f, 1e-5f},
        {"asin", ArmFftAsinfC, [](double v) { return std::asin(v); }, -1.0f, 1.0f, 2e-4f},
        {"acos", ArmFftAcosfC, [](double v) { return std::acos(v); }, -1.0f, 1.0f, 2e-4f},
        {"log", ArmFftLogfC, [](double v) { return std::log(v); }, 1e-3f, 1e4f, 1e-4f},
        {"log10", ArmFftLog10fC, [](double v) { return std::log10(v); }, 1e-3f, 1e4f, 1e-4f},
        {"fabs", ArmFftFabsfC, [](double v) { return std::fabs(v); }, -100.0f, 100.0f, 0.0f},
        {"floor", ArmFftFloorfC, [](double v) { return std::floor(v); }, -100.0f, 100.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i <= 1000; i++) {
            // 1001 points including both ends, so asin and acos also meet exactly -1 and 1. The
            // reference gets the same rounded float, which leaves just the approximation error.
            float v = c.lo + (c.hi - c.lo) * static_cast<float>(i) / 1000.0f;
            // A tolerance of 0 demands exact results from fabs and floor. The first miss ends the
            // whole test, including the functions still to come.
            ASSERT_NEAR(c.ours(v), c.ref(v), c.tol) << "at " << v;
        }
    }
}

TEST(AudFftMathTest, Atan2AndFmod)
{
    // No coordinate is zero, so all four quadrants go through the general path, with ratios on
    // both sides of 1.
    for (float y : {-3.0f, -1.0f, -0.2f, 0.3f, 1.0f, 5.0f}) {
        for (float x : {-4.0f, -1.0f, -0.1f, 0.25f, 1.0f, 7.0f}) {
            EXPECT_NEAR(ArmFftAtan2fC(y, x), std::atan2(y, x), 1e-3f) << y << ", " << x;
        }
    }
    struct FmodCase {
        float x, y;
    };
    // Covers negative x, negative y and a quotient of zero: 5.2 and -1.5 truncate to -3 and leave
    // 0.7, while 0.3 and 0.7 return x itself.
    for (const FmodCase &c : {FmodCase{7.5f, 2.0f}, FmodCase{-7.3f, 2.5f}, FmodCase{100.7f, 3.0f},
                              FmodCase{5.2f, -1.5f}, FmodCase{0.3f, 0.7f}, FmodCase{1234.5f, 0.9f}}) {
        EXPECT_NEAR(ArmFftFmodfC(c.x, c.y), std::fmod(c.x, c.y), 2e-4f) << c.x << ", " << c.y;
    }
    struct Case {
        float y, x, want;
    };
    // Expected values are written out because the negative y axis gives 4.712389 where std::atan2
    // gives -pi/2. The last row has x above kTiny but under 1e-6, which takes the separate pi/2
    // branch.
    for (const Case &c : {Case{0.0f, -1.0f, 3.1415927f}, Case{1.0f, 0.0f, 1.5707964f}, Case{-1.0f, 0.0f, 4.712389f},
                          Case{0.0f, 0.0f, 0.0f}, Case{0.0f, 2.0f, 0.0f}, Case{2.0f, 1e-7f, 1.5707964f}}) {
        EXPECT_FLOAT_EQ(ArmFftAtan2fC(c.y, c.x), c.want) << c.y << ", " << c.x;
    }
}

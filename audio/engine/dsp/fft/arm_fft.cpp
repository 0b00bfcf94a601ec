// Transform states and the real transform: a power-of-two complex FFT of half
// length (one radix-8 or radix-4 pass, then radix-4 passes four butterflies at
// a time in 4-float vectors) and the split steps between it and the real
// spectrum.
#include "arm_fft_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Four floats in a compiler vector, so `+`, `-` and `*` act per lane and the passes below need no
// platform intrinsics.
typedef float V4 __attribute__((vector_size(16)));

// Copying through memcpy accepts a pointer of any alignment. The split loops depend on that: they
// start at bin 1, so their addresses are generally off a 16-byte boundary.
inline V4 Load(const float *p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float *p, V4 v)
{
    std::memcpy(p, &v, sizeof v);
}

#if defined(__clang__)
// Indices 0 to 3 pick lanes of a and 4 to 7 lanes of b, under both compilers' built-ins.
#define ARM_FFT_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
typedef int32_t V4i __attribute__((vector_size(16)));
#define ARM_FFT_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, V4i{i0, i1, i2, i3})
#endif

// Rows r0..r3 become columns.
inline void Transpose4(V4 &r0, V4 &r1, V4 &r2, V4 &r3)
{
    // Interleaves pairs first: t0 is r0[0] r1[0] r0[1] r1[1] and t1 the same lanes of r2 and r3,
    // so joining their low halves gives column 0 and their high halves column 1.
    V4 t0 = ARM_FFT_SHUFFLE(r0, r1, 0, 4, 1, 5);
    V4 t1 = ARM_FFT_SHUFFLE(r2, r3, 0, 4, 1, 5);
    V4 t2 = ARM_FFT_SHUFFLE(r0, r1, 2, 6, 3, 7);
    V4 t3 = ARM_FFT_SHUFFLE(r2, r3, 2, 6, 3, 7);
    r0 = ARM_FFT_SHUFFLE(t0, t1, 0, 1, 4, 5);
    r1 = ARM_FFT_SHUFFLE(t0, t1, 2, 3, 6, 7);
    r2 = ARM_FFT_SHUFFLE(t2, t3, 0, 1, 4, 5);
    r3 = ARM_FFT_SHUFFLE(t2, t3, 2, 3, 6, 7);
}

// Forward 4-point DFT of four lanes at once, in place.
inline void Dft4V(V4 &r0, V4 &i0, V4 &r1, V4 &i1, V4 &r2, V4 &i2, V4 &r3, V4 &i3)
{
    V4 t0r = r0 + r2, t0i = i0 + i2, t1r = r0 - r2, t1i = i0 - i2;
    V4 t2r = r1 + r3, t2i = i1 + i3, t3r = r1 - r3, t3i = i1 - i3;
    r0 = t0r + t2r;
    i0 = t0i + t2i;
    r2 = t0r - t2r;
    i2 = t0i - t2i;
    // Output 1 is t1 - i*t3 and output 3 is t1 + i*t3. Multiplying by -i turns (r, i) into (i,
    // -r), hence the crossed parts. Swapping these signs would make the transform an inverse one.
    r1 = t1r + t3i;
    i1 = t1i - t3r;
    r3 = t1r - t3i;
    i3 = t1i + t3r;
}

// Lanes in opposite order, for pairing bins k, k+1, ... with their mirrors m-k, m-k-1, ...
inline V4 Reverse(V4 v)
{
    return ARM_FFT_SHUFFLE(v, v, 3, 2, 1, 0);
}

// Eight interleaved floats (four complex values) to real and imaginary lanes.
inline void LoadCpx(const float *p, V4 &re, V4 &im)
{
    V4 lo = Load(p), hi = Load(p + 4);
    re = ARM_FFT_SHUFFLE(lo, hi, 0, 2, 4, 6);
    im = ARM_FFT_SHUFFLE(lo, hi, 1, 3, 5, 7);
}

inline void StoreCpx(float *p, V4 re, V4 im)
{
    Store(p, ARM_FFT_SHUFFLE(re, im, 0, 4, 1, 5));
    Store(p + 4, ARM_FFT_SHUFFLE(re, im, 2, 6, 3, 7));
}

struct Cpx {
    float r;
    float i;
};

inline Cpx Add(Cpx a, Cpx b)
{
    return {a.r + b.r, a.i + b.i};
}
inline Cpx Sub(Cpx a, Cpx b)
{
    return {a.r - b.r, a.i - b.i};
}
inline Cpx Mul(Cpx a, Cpx b)
{
    return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r};
}
inline Cpx Conj(Cpx a)
{
    return {a.r, -a.i};
}
inline Cpx Half(Cpx a)
{
    return {a.r * 0.5f, a.i * 0.5f};
}

// Forward 4-point DFT in place.
inline void Dft4(Cpx &a0, Cpx &a1, Cpx &a2, Cpx &a3)
{
    Cpx t0 = Add(a0, a2), t1 = Sub(a0, a2), t2 = Add(a1, a3), t3 = Sub(a1, a3);
    a0 = Add(t0, t2);
    a2 = Sub(t0, t2);
    a1 = {t1.r + t3.i, t1.i - t3.r};
    a3 = {t1.r - t3.i, t1.i + t3.r};
}

// Offset in floats of work area 0 or 1. Each area holds ncfft real parts followed by ncfft
// imaginary parts, so area 1 starts 2 * ncfft floats in.
int32_t Area(const ArmFftR2cState *st, int32_t area)
{
    return area * 2 * st->ncfft;
}

// First pass for m / p a multiple of 4: four butterflies per step, their
// outputs transposed into place.
void FirstPassV(const float *ir, const float *ii, float *outR, float *outI, int32_t m, int p)
{
    const V4 c = {0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f};
    // Butterfly j takes its p inputs q apart and writes its p outputs side by side from p * j.
    // This reordering replaces a bit-reversal step, but it means input and output must not
    // overlap.
    int32_t q = m / p;
    for (int32_t j = 0; j < q; j += 4) {
        V4 ar[8], ai[8];
        for (int r = 0; r < p; r++) {
            ar[r] = Load(ir + j + r * q);
            ai[r] = Load(ii + j + r * q);
        }
        if (p == 4) {
            Dft4V(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3]);
            // Before the transpose ar[r] holds output r of butterflies j to j+3; after it ar[l]
            // holds outputs 0 to 3 of butterfly j+l, ready for one contiguous store.
            Transpose4(ar[0], ar[1], ar[2], ar[3]);
            Transpose4(ai[0], ai[1], ai[2], ai[3]);
            for (int l = 0; l < 4; l++) {
                Store(outR + 4 * (j + l), ar[l]);
                Store(outI + 4 * (j + l), ai[l]);
            }
            continue;
        }
        // Radix 8 as two 4-point transforms, over the even and the odd inputs. Afterwards index 2r
        // holds term r of the even half and 2r+1 term r of the odd half.
        Dft4V(ar[0], ai[0], ar[2], ai[2], ar[4], ai[4], ar[6], ai[6]);
        Dft4V(ar[1], ai[1], ar[3], ai[3], ar[5], ai[5], ar[7], ai[7]);
        // Odd half times e^(-i pi r / 4).
        V4 o1r = (ar[3] + ai[3]) * c, o1i = (ai[3] - ar[3]) * c;
        V4 o2r = ai[5], o2i = -ar[5];
        V4 o3r = (ai[7] - ar[7]) * c, o3i = -(ar[7] + ai[7]) * c;
        // Outputs r and r+4 are the sum and difference of the same even and turned odd terms,
        // since the factor for r+4 is the negated factor for r.
        V4 yr[8] = {ar[0] + ar[1], ar[2] + o1r, ar[4] + o2r, ar[6] + o3r,
                    ar[0] - ar[1], ar[2] - o1r, ar[4] - o2r, ar[6] - o3r};
        V4 yi[8] = {ai[0] + ai[1], ai[2] + o1i, ai[4] + o2i, ai[6] + o3i,
                    ai[0] - ai[1], ai[2] - o1i, ai[4] - o2i, ai[6] - o3i};
        // Eight outputs per butterfly need two transposes: outputs 0 to 3 and outputs 4 to 7. Row
        // l of each then belongs to butterfly j+l and goes to the two halves of its eight slots.
        Transpose4(yr[0], yr[1], yr[2], yr[3]);
        Transpose4(yr[4], yr[5], yr[6], yr[7]);
        Transpose4(yi[0], yi[1], yi[2], yi[3]);
        Transpose4(yi[4], yi[5], yi[6], yi[7]);
        for (int l = 0; l < 4; l++) {
            Store(outR + 8 * (j + l), yr[l]);
            Store(outR + 8 * (j + l) + 4, yr[l + 4]);
            Store(outI + 8 * (j + l), yi[l]);
            Store(outI + 8 * (j + l) + 4, yi[l + 4]);
        }
    }
}

// First pass (already transformed length 1): radix p of 4 or 8, natural order out.
void FirstPass(const float *ir, const float *ii, float *outR, float *outI, int32_t m, int p)
{
    // Scalar twin of FirstPassV for when fewer than four butterflies exist. With the lengths the
    // allocator admits that means m of 4 or 8, where q is 1.
    const float c = 0.70710677f;
    int32_t q = m / p;
    for (int32_t j = 0; j < q; j++) {
        Cpx a[8];
        for (int r = 0; r < p; r++)
            a[r] = {ir[j + r * q], ii[j + r * q]};
        if (p == 4) {
            Dft4(a[0], a[1], a[2], a[3]);
        } else {
            Dft4(a[0], a[2], a[4], a[6]);
            Dft4(a[1], a[3], a[5], a[7]);
            Cpx e[4] = {a[0], a[2], a[4], a[6]};
            // The odd terms 1, 2 and 3 are turned by -45, -90 and -135 degrees; term 0 needs no
            // factor.
            Cpx o[4] = {a[1], Mul(a[3], Cpx{c, -c}), Mul(a[5], Cpx{0.0f, -1.0f}), Mul(a[7], Cpx{-c, -c})};
            for (int r = 0; r < 4; r++) {
                a[r] = Add(e[r], o[r]);
                a[r + 4] = Sub(e[r], o[r]);
            }
        }
        for (int r = 0; r < p; r++) {
            outR[j * p + r] = a[r].r;
            outI[j * p + r] = a[r].i;
        }
    }
}

// Radix-4 pass over sub-transforms of length ns (a multiple of 4); tw holds the
// pass's three runs of ns twiddles, in blocks of four real then four imaginary parts.
void Radix4Pass(const float *ir, const float *ii, float *outR, float *outI, int32_t m, int32_t ns, const float *tw)
{
    int32_t q = m / 4;
    for (int32_t j = 0; j < q; j += 4) {
        // k is the position inside the sub-transform. As ns is a multiple of 4, the four lanes j
        // to j+3 never straddle two sub-transforms and share one twiddle block.
        int32_t k = j % ns;
        V4 ar[4], ai[4];
        for (int r = 0; r < 4; r++) {
            ar[r] = Load(ir + j + r * q);
            ai[r] = Load(ii + j + r * q);
        }
        for (int r = 1; r < 4; r++) {
            // Run r-1 starts (r-1) * ns complex values in, and k is a multiple of 4, so w lands on
            // a block of four real parts with their imaginary parts at w + 4.
            const float *w = tw + 2 * ((r - 1) * ns + k);
            V4 wr = Load(w), wi = Load(w + 4);
            V4 xr = ar[r] * wr - ai[r] * wi;
            ai[r] = ar[r] * wi + ai[r] * wr;
            ar[r] = xr;
        }
        V4 t0r = ar[0] + ar[2], t0i = ai[0] + ai[2];
        V4 t1r = ar[0] - ar[2], t1i = ai[0] - ai[2];
        V4 t2r = ar[1] + ar[3], t2i = ai[1] + ai[3];
        V4 t3r = ar[1] - ar[3], t3i = ai[1] - ai[3];
        // Four sub-transforms of ns merge into one of 4 * ns, whose quarters lie ns apart. With m
        // = 64, ns = 4 and j = 12, k is 0 and d is 48, so the outputs start at 48, 52, 56 and 60.
        int32_t d = (j / ns) * ns * 4 + k;
        Store(outR + d, t0r + t2r);
        Store(outI + d, t0i + t2i);
        Store(outR + d + ns, t1r + t3i);
        Store(outI + d + ns, t1i - t3r);
        Store(outR + d + 2 * ns, t0r - t2r);
        Store(outI + d + 2 * ns, t0i - t2i);
        Store(outR + d + 3 * ns, t1r - t3i);
        Store(outI + d + 3 * ns, t1i + t3r);
    }
}

// Number of passes of a power-of-two factor list, and the first pass's radix.
int32_t PassCount(const int32_t *factors, int *firstRadix)
{
    // Expects at least one stage. A trailing radix 2 is merged with one radix 4 into a first pass
    // of 8: m = 32 factors as 4, 4, 2 and runs as 8, 4. For m = 2 this would give no pass at all,
    // which the allocator's minimum length rules out.
    int32_t stages = factors[0];
    bool lastIsTwo = factors[2 + 2 * (stages - 1)] == 2;
    *firstRadix = lastIsTwo ? 8 : 4;
    return lastIsTwo ? stages - 1 : stages;
}

// Runs the passes on split arrays; the inverse swaps real and imaginary parts
// (conj(FFT(conj(z))) up to the swap).
void RunPasses(ArmFftR2cState *st, bool inverse)
{
    int32_t m = st->ncfft;
    int first;
    int32_t passes = PassCount(st->factors, &first);
    int32_t area = st->inputArea;
    // Both reads and writes use the swapped halves for the inverse, so the buffer still holds real
    // parts first and the forward twiddles serve both directions.
    auto re = [&](int32_t a) { return st->buffer + Area(st, a) + (inverse ? m : 0); };
    auto im = [&](int32_t a) { return st->buffer + Area(st, a) + (inverse ? 0 : m); };
    if ((m / first) % 4 == 0)
        FirstPassV(re(area), im(area), re(area ^ 1), im(area ^ 1), m, first);
    else
        FirstPass(re(area), im(area), re(area ^ 1), im(area ^ 1), m, first);
    // Every pass reads one area and writes the other. Starting in inputArea makes the last write
    // land in area 0, where the callers look for the result.
    area ^= 1;
    int32_t ns = first;
    const float *tw = reinterpret_cast<const float *>(st->twiddles);
    for (int32_t p = 1; p < passes; p++) {
        Radix4Pass(re(area), im(area), re(area ^ 1), im(area ^ 1), m, ns, tw);
        // Skips the three runs of ns complex twiddles just used. This must advance exactly as the
        // fill loop in ArmFftAllocR2cFloat32 does.
        tw += 2 * 3 * ns;
        area ^= 1;
        ns *= 4;
    }
}

}  // namespace

// Fills factors with the stage count, n over the last radix, one (radix, remaining length) pair
// per stage, then a flag set if an odd radix was used. For n = 32: 3, 16, then 4 8, 4 2, 2 1, then
// 0. Returns -1 for n below 1 or too many stages; in the latter case the list is partly written.
int ArmFftFactor(int32_t n, int32_t *factors)
{
    if (n <= 0)
        return -1;
    int32_t stages = 0;
    int32_t rest = n;
    int32_t radix = 0;
    int32_t odd = 0;
    while (rest > 1) {
        // Fours are taken first, so a radix 2 occurs at most once and comes last for a power of
        // two. PassCount relies on that order.
        if (rest % 4 == 0) {
            radix = 4;
        } else if (rest % 2 == 0) {
            radix = 2;
        } else if (rest % 5 == 0) {
            radix = 5;
            odd = 1;
        } else if (rest % 3 == 0) {
            radix = 3;
            odd = 1;
        } else {
            // An odd rest without factors 3 or 5 becomes a single stage, even if it is composite,
            // such as 49.
            radix = rest;
            odd = 1;
        }
        if (stages == kArmFftMaxStages)
            return -1;
        rest /= radix;
        factors[2 + 2 * stages] = radix;
        factors[3 + 2 * stages] = rest;
        stages++;
    }
    factors[0] = stages;
    factors[1] = radix > 0 ? n / radix : 0;
    factors[2 + 2 * stages] = odd;
    return 0;
}

ArmFftR2cState *ArmFftAllocR2cFloat32(int32_t len)
{
    // The complex passes handle powers of two only; other lengths get no state
    // rather than a wrong spectrum.
    if (len < 8 || (len & (len - 1)) != 0)
        return nullptr;
    int32_t m = len / 2;
    // One allocation holds everything, in units of 8 bytes: 38 for the state, m twiddles, m/2
    // super twiddles and len for the two work areas of 2m floats. For len = 1024 that is 1830
    // units, 14640 bytes. A change here must match the pointer offsets below.
    size_t bytes = (static_cast<size_t>(len) + 38 + m + m / 2) * 8;
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        return nullptr;
    auto *st = reinterpret_cast<ArmFftR2cState *>(block);
    st->ncfft = m;
    st->factors = st->factorStore;
    st->twiddles = reinterpret_cast<ArmFftCpx *>(block + 38 * 8);
    st->superTwiddles = st->twiddles + m;
    st->buffer = reinterpret_cast<float *>(st->superTwiddles + m / 2);
    if (ArmFftFactor(m, st->factors) != 0 || st->factors[2 + 2 * st->factors[0]] != 0) {
        std::free(block);
        return nullptr;
    }
    int first;
    int32_t passes = PassCount(st->factors, &first);
    // An odd number of passes has to start in area 1 to finish in area 0, an even number in area
    // 0.
    st->inputArea = passes & 1;

    float *tw = reinterpret_cast<float *>(st->twiddles);
    int32_t ns = first;
    for (int32_t p = 1; p < passes; p++) {
        int32_t s = m / (ns * 4);
        for (int32_t r = 1; r < 4; r++) {
            for (int32_t k = 0; k < ns; k++) {
                // The angle is -2 pi r k / (4 ns), written over m because s is m / (4 ns). With m
                // = 64, ns = 4, r = 3 and k = 3, s is 4 and the angle is -2 pi * 36 / 64. The runs
                // of all passes total m - first entries, so they fit in the m reserved.
                float phase = (static_cast<float>(s) * -6.2831855f * static_cast<float>(r * k)) / static_cast<float>(m);
                // Lays the values out as Radix4Pass loads them: k = 6 goes to the second block,
                // real part in slot 2 and imaginary part in slot 6.
                float *blk = tw + 2 * ((r - 1) * ns + (k & ~3));
                blk[k & 3] = ArmFftCosfC(phase);
                blk[4 + (k & 3)] = ArmFftSinfC(phase);
            }
        }
        tw += 2 * 3 * ns;
        ns *= 4;
    }
    // Entry k is -i * e^(-i pi k / m); the added 0.5 supplies the -i. Entry 0 is not filled, and
    // the split loops start at 1 to match.
    for (int32_t k = 1; k < m / 2; k++) {
        float phase = -3.1415927f * (static_cast<float>(k) / static_cast<float>(m) + 0.5f);
        st->superTwiddles[k] = {ArmFftCosfC(phase), ArmFftSinfC(phase)};
    }
    return st;
}

void ArmFftMixedRadixFftForwardFloat32Neon(ArmFftR2cState *state)
{
    RunPasses(state, false);
}

void ArmFftMixedRadixFftBackwardFloat32Neon(ArmFftR2cState *state)
{
    RunPasses(state, true);
    int32_t m = state->ncfft;
    // The forward passes do not scale, so the whole 1/m is applied here, over real and imaginary
    // parts alike. A forward then inverse real transform therefore returns the original level.
    V4 scale = V4{1.0f, 1.0f, 1.0f, 1.0f} / static_cast<float>(m);
    float *p = state->buffer;
    for (int32_t i = 0; i < 2 * m; i += 4)
        Store(p + i, Load(p + i) * scale);
}

// Input in the state's input area, result in area 0.
void ArmFftC2cLdFloat32Neon(ArmFftR2cState *state, int inverse)
{
    if (inverse)
        ArmFftMixedRadixFftBackwardFloat32Neon(state);
    else
        ArmFftMixedRadixFftForwardFloat32Neon(state);
}

// Takes 2m samples and writes m + 1 complex bins, so out needs len + 2 floats. Even samples become
// real parts and odd samples imaginary parts of a length-m signal. The state's buffer is the work
// space, so concurrent calls need separate states.
void ArmFftR2cLdFloat32NeonFFT(const float *in, float *out, ArmFftR2cState *state)
{
    int32_t m = state->ncfft;
    float *zr = state->buffer + Area(state, state->inputArea);
    float *zi = zr + m;
    for (int32_t n = 0; n < m; n += 4) {
        V4 r, i;
        LoadCpx(in + 2 * n, r, i);
        Store(zr + n, r);
        Store(zi + n, i);
    }
    ArmFftC2cLdFloat32Neon(state, 0);
    zr = state->buffer;
    zi = zr + m;
    const ArmFftCpx *sup = state->superTwiddles;
    // Bins 0 and m are purely real and both come from Z[0]: the sum and the difference of the
    // even-sample and odd-sample totals.
    out[0] = zr[0] + zi[0];
    out[1] = 0.0f;
    out[2 * m] = zr[0] - zi[0];
    out[2 * m + 1] = 0.0f;
    const V4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    int32_t k = 1;
    // Handles bins k to k+3 together with mirrors m-k-3 to m-k. For m = 512 this covers k = 1 to
    // 252 and leaves 253 to 255 to the scalar loop; for m = 4 or 8 the scalar loop does all of
    // them.
    for (; k + 3 < m / 2; k += 4) {
        V4 kr = Load(zr + k), ki = Load(zi + k);
        // The mirror is conjugated on loading, so a sum isolates the spectrum of the even samples
        // and a difference that of the odd ones, up to a factor the super twiddle includes.
        V4 mr = Reverse(Load(zr + m - k - 3)), mi = -Reverse(Load(zi + m - k - 3));
        V4 wr, wi;
        LoadCpx(&sup[k].r, wr, wi);
        V4 ar = kr + mr, ai = ki + mi, br = kr - mr, bi = ki - mi;
        V4 tr = br * wr - bi * wi, ti = br * wi + bi * wr;
        StoreCpx(out + 2 * k, (ar + tr) * half, (ai + ti) * half);
        StoreCpx(out + 2 * (m - k - 3), Reverse((ar - tr) * half), Reverse((ti - ai) * half));
    }
    for (; k < m / 2; k++) {
        Cpx zk = {zr[k], zi[k]};
        Cpx zm = {zr[m - k], -zi[m - k]};
        Cpx a = Add(zk, zm);
        Cpx t = Mul(Sub(zk, zm), Cpx{sup[k].r, sup[k].i});
        Cpx x = Half(Add(a, t));
        Cpx y = Half(Conj(Sub(a, t)));
        out[2 * k] = x.r;
        out[2 * k + 1] = x.i;
        out[2 * (m - k)] = y.r;
        out[2 * (m - k) + 1] = y.i;
    }
    // Bin m/2 is its own mirror, and the split reduces to a conjugate there. out[m] is its real
    // part because bins take two floats each.
    out[m] = zr[m / 2];
    out[m + 1] = -zi[m / 2];
}

// Undoes the split, then runs the inverse passes. Reads len + 2 floats and writes len samples; the
// imaginary parts of bins 0 and m are not read.
void ArmFftC2rLdFloat32NeonIFFT(const float *in, float *out, ArmFftR2cState *state)
{
    int32_t m = state->ncfft;
    float *zr = state->buffer + Area(state, state->inputArea);
    float *zi = zr + m;
    const ArmFftCpx *sup = state->superTwiddles;
    zr[0] = (in[0] + in[2 * m]) * 0.5f;
    zi[0] = (in[0] - in[2 * m]) * 0.5f;
    const V4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    int32_t k = 1;
    for (; k + 3 < m / 2; k += 4) {
        V4 kr, ki, mr, mi, wr, wi;
        LoadCpx(in + 2 * k, kr, ki);
        LoadCpx(in + 2 * (m - k - 3), mr, mi);
        mr = Reverse(mr);
        mi = -Reverse(mi);
        LoadCpx(&sup[k].r, wr, wi);
        V4 ar = kr + mr, ai = ki + mi, tr = kr - mr, ti = ki - mi;
        // times the conjugate super twiddle
        V4 br = tr * wr + ti * wi, bi = ti * wr - tr * wi;
        Store(zr + k, (ar + br) * half);
        Store(zi + k, (ai + bi) * half);
        Store(zr + m - k - 3, Reverse((ar - br) * half));
        // The mirror is stored conjugated, which is why the imaginary difference is taken as bi -
        // ai, and reversed back into ascending order.
        Store(zi + m - k - 3, Reverse((bi - ai) * half));
    }
    for (; k < m / 2; k++) {
        Cpx xk = {in[2 * k], in[2 * k + 1]};
        Cpx xm = {in[2 * (m - k)], -in[2 * (m - k) + 1]};
        Cpx a = Add(xk, xm);
        Cpx b = Mul(Sub(xk, xm), Cpx{sup[k].r, -sup[k].i});
        Cpx z = Half(Add(a, b));
        Cpx w = Half(Conj(Sub(a, b)));
        zr[k] = z.r;
        zi[k] = z.i;
        zr[m - k] = w.r;
        zi[m - k] = w.i;
    }
    zr[m / 2] = in[m];
    zi[m / 2] = -in[m + 1];
    ArmFftC2cLdFloat32Neon(state, 1);
    zr = state->buffer;
    zi = zr + m;
    // Real parts return to the even samples and imaginary parts to the odd ones, reversing the
    // packing of the forward transform.
    for (int32_t n = 0; n < m; n += 4)
        StoreCpx(out + 2 * n, Load(zr + n), Load(zi + n));
}

// Gives null unless len is a power of two of at least 8 and the allocation succeeds. The caller
// owns the state and releases it with ArmFFT_Delete.
ArmFftR2cState *ArmFFT_Init(void * /*unused*/, int32_t len)
{
    return ArmFftAllocR2cFloat32(len);
}

void ArmFFT_NeonFFT(const float *in, float *out, ArmFftR2cState *state)
{
    // A null argument makes the call do nothing and leaves out as it was, with no error reported.
    if (in && out && state)
        ArmFftR2cLdFloat32NeonFFT(in, out, state);
}

void ArmFFT_NeonIFFT(const float *in, float *out, ArmFftR2cState *state)
{
    if (in && out && state)
        ArmFftC2rLdFloat32NeonIFFT(in, out, state);
}

void ArmFFT_Delete(ArmFftR2cState **state)
{
    if (!state)
        return;
    // Tables and work areas share the state's block, so one free releases them all. Clearing the
    // caller's pointer turns a repeated call into a free of null, which has no effect.
    std::free(*state);
    *state = nullptr;
}

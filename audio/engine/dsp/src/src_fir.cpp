// Polyphase FIR converters: each keeps a circular delay line (written twice,
// L places apart, so a filter always reads L consecutive values) in the
// converter state. Accumulation in single precision, results truncated toward
// zero and saturated, never wrapped.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "aud_src_fir.h"
#include "src_tables.h"

namespace {

// Converts one channel frame by frame. FIRReSampleInit turns a pair of rate codes into a ratio
// class and a first write index, and FIRResample uses that class and the direction to pick a
// filter. Each filter pushes its input into the delay line, takes dot products with the taps and
// moves the index on, so the state must be kept between frames. The 44.1 and 22.05 kHz pairs with
// 48 kHz need SRC_resampler_private_IIR_FIR, which FIRResample does not call. kScale is about
// 1/32768 and takes Q15 products back to sample range.
constexpr float kScale = 3.052e-5f;
constexpr uint32_t kRateCodes = 8;

int16_t SatFloat16(float v) {
  // The negated comparison is also true for NaN, which then gives 0 instead of reaching the
  // integer cast.
  if (!(v < 32767.0f)) return v != v ? 0 : 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

int32_t SatFloat32(float v) {
  // A float cannot hold 2147483647, so the limit is 2^31; each value below it fits the cast.
  if (!(v < 2147483648.0f)) return v != v ? 0 : 2147483647;
  if (v <= -2147483648.0f) return static_cast<int32_t>(-2147483647 - 1);
  return static_cast<int32_t>(v);
}

uint32_t Index(const SrcFirState* s) { return s->config & 0xFFFFu; }
uint32_t Class(const SrcFirState* s) { return s->config >> 16; }
void SetIndex(SrcFirState* s, uint32_t i) { s->config = (s->config & 0xFFFF0000u) | (i & 0xFFFFu); }

// Writes x at the current index (and its copy) and returns the index.
uint32_t Push(SrcFirState* s, int16_t x, uint32_t len) {
  uint32_t i = Index(s);
  // An index left by a longer filter is pulled back, so that i + len stays inside this filter's
  // doubled line.
  if (i >= len) i = len - 1;
  s->delay[i] = x;
  // Thanks to the copy, len values can be read from i without wrapping, newest first. With len 43
  // and i = 42, the places 43 to 84 repeat 0 to 41.
  s->delay[i + len] = x;
  return i;
}

// The index runs downwards, so that the window starting at the newest sample meets older ones as
// it goes up. From 0 it wraps to len - 1.
void Step(SrcFirState* s, uint32_t i, uint32_t len) { SetIndex(s, i == 0 ? len - 1 : i - 1); }

// Pairs of products are exact in 32 bits (no tap is -32768), summed in four
// single-precision lanes.
float Dot(const int16_t* taps, const int16_t* d, uint32_t len) {
  uint32_t k = 0;
  float sum = 0.0f;
#if defined(__SSE2__)
  __m128 acc = _mm_setzero_ps();
  for (; k + 8 <= len; k += 8) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
    acc = _mm_add_ps(acc, _mm_cvtepi32_ps(_mm_madd_epi16(t, x)));
  }
  // Loads four values and zeroes the upper half, so the two upper lanes add nothing.
  if (k + 4 <= len) {
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps + k));
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + k));
    acc = _mm_add_ps(acc, _mm_cvtepi32_ps(_mm_madd_epi16(t, x)));
    k += 4;
  }
  float lanes[4];
  _mm_storeu_ps(lanes, acc);
  sum = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
#endif
  // Takes the taps the vector steps left over, or all of them without SSE2. A length of 43 leaves
  // 3 after five groups of eight; 132 leaves none.
  for (; k < len; ++k) sum += static_cast<float>(taps[k]) * static_cast<float>(d[k]);
  return sum;
}

// Interpolator by `ratio` with branches of `len` taps laid out one after another.
uint32_t Interpolate(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount,
                     const int16_t* branches, uint32_t ratio, uint32_t len) {
  // out needs room for n * ratio samples and must not overlap in, since the writes run ahead of
  // the reads.
  if (!s || !in || !out || !outCount) return SRC_FIR_NULL;
  for (int32_t j = 0; j < n; ++j) {
    uint32_t i = Push(s, in[j], len);
    for (uint32_t b = 0; b < ratio; ++b)
      out[j * ratio + b] = SatFloat16(static_cast<float>(ratio) * Dot(branches + b * len, s->delay + i, len) * kScale);
    Step(s, i, len);
  }
  *outCount = n * static_cast<int32_t>(ratio);
  return SRC_OK;
}

uint32_t Decimate(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount,
                  const int16_t* taps, uint32_t ratio, uint32_t len) {
  if (!s || !in || !out || !outCount) return SRC_FIR_NULL;
  // The output position is counted from the start of each frame and not kept in the state, so a
  // frame must hold whole groups of ratio samples.
  if (n < 0 || n % static_cast<int32_t>(ratio) != 0) return SRC_ERR_FRAME;
  int32_t o = 0;
  for (int32_t j = 0; j < n; ++j) {
    uint32_t i = Push(s, in[j], len);
    // Every input enters the delay line, but the filter runs only on the last of each group: 384
    // samples at ratio 3 give 128.
    if ((j + 1) % static_cast<int32_t>(ratio) == 0) out[o++] = SatFloat16(Dot(taps, s->delay + i, len) * kScale);
    Step(s, i, len);
  }
  *outCount = o;
  return SRC_OK;
}

}  // namespace

extern "C" {

int32_t mpylir_src(int16_t a, int32_t b) {
  // The product is formed in 64 bits, and 16384 is half a Q15 step, so the result is rounded: a =
  // 16384 and b = 3 make 1.5, which gives 2.
  return static_cast<int32_t>((static_cast<int64_t>(a) * b + 16384) >> 15);
}

uint64_t mpyu4_src(uint32_t a, uint32_t b) {
  uint64_t r = 0;
  for (int k = 0; k < 4; ++k) {
    // A byte product is at most 255 * 255 = 65025, so it stays in its own 16-bit lane and the OR
    // cannot disturb a neighbour.
    uint64_t p = ((a >> (8 * k)) & 0xFFu) * ((b >> (8 * k)) & 0xFFu);
    r |= p << (16 * k);
  }
  return r;
}

int16_t SrcSat16(int32_t x) {
  if (x > 32767) return 32767;
  if (x < -32768) return -32768;
  return static_cast<int16_t>(x);
}

int32_t SrcNorm(int32_t x) {
  uint32_t u = static_cast<uint32_t>(x);
  // Zero has no top bit to find, and the loop below would not end on it.
  if (u == 0) return 32;
  int32_t n = 0;
  while (!(u & 0x80000000u)) {
    u <<= 1;
    ++n;
  }
  return n;
}

// For a positive value this is how far it can be shifted left without reaching the sign bit: 1
// gives 30.
int32_t SrcNormM1(int32_t x) {
  if (x < 0) return -1;
  return SrcNorm(x) - 1;
}

// The two branches are separate tables, so this does not go through Interpolate. The fractional
// converter also calls it as its first stage.
uint32_t FIR_Int_1_2_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  if (!s || !in || !out || !outCount) return SRC_FIR_NULL;
  for (int32_t j = 0; j < n; ++j) {
    uint32_t i = Push(s, in[j], 43);
    out[2 * j] = SatFloat16(2.0f * Dot(s_Coef1_2_SubBand1, s->delay + i, 43) * kScale);
    out[2 * j + 1] = SatFloat16(2.0f * Dot(s_Coef1_2_SubBand2, s->delay + i, 43) * kScale);
    Step(s, i, 43);
  }
  *outCount = 2 * n;
  return SRC_OK;
}

uint32_t FIR_Int_1_3_DevideSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  return Interpolate(s, in, n, out, outCount, s_Coef1_3_SubBand, 3, 44);
}
uint32_t FIR_Int_1_4_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  return Interpolate(s, in, n, out, outCount, s_Coef1_4_SubBand, 4, 32);
}
uint32_t FIR_Int_1_6_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  return Interpolate(s, in, n, out, outCount, s_Coef1_6_SubBand, 6, 24);
}

uint32_t FIR_Int_32k_48k_DivdeSubBand(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  if (!s || !in || !out || !outCount) return SRC_FIR_NULL;
  const int32_t count = 3 * n / 2;
  for (int32_t j = 0; j < n; ++j) {
    uint32_t i = Push(s, in[j], 44);
    for (int32_t k = 0; k < 3; ++k) {
      // The three branches give a 96 kHz stream, and two neighbouring positions share one output
      // place, where the later write stays. Positions 0 and 1 both go to out[0], 2 and 3 to
      // out[1], so the odd positions remain and 320 inputs give 480 outputs.
      const int32_t o = (3 * j + k) / 2;
      // With an odd frame the last value would fall one past the reported count.
      if (o < count)
        out[o] = SatFloat16(3.0f * Dot(s_Coef1_3_SubBand + k * 44, s->delay + i, 44) * kScale);
    }
    Step(s, i, 44);
  }
  *outCount = count;
  return SRC_OK;
}

uint32_t FIR_Sub_2_1(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  return Decimate(s, in, n, out, outCount, s_swCoef2_1_ALL, 2, 86);
}
uint32_t FIR_Sub_4_1(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  return Decimate(s, in, n, out, outCount, s_swCoef4_1_ALL, 4, 128);
}
uint32_t FIR_Sub_6_1(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  return Decimate(s, in, n, out, outCount, s_swCoef6_1_ALL, 6, 144);
}

uint32_t FIR_Sub_3_1(SrcFirState* s, const void* in, int32_t n, void* out, int32_t* outCount) {
  if (!s || !in || !out || !outCount) return SRC_FIR_NULL;
  if (!s->bits32)
    return Decimate(s, static_cast<const int16_t*>(in), n, static_cast<int16_t*>(out), outCount,
                    s_swCoef1_3_ALL, 3, 132);
  if (n < 0 || n % 3 != 0) return SRC_ERR_FRAME;
  const int32_t* x = static_cast<const int32_t*>(in);
  int32_t* y = static_cast<int32_t*>(out);
  int32_t o = 0;
  for (int32_t j = 0; j < n; ++j) {
    // 32-bit samples do not fit the 16-bit line, so they have their own float line, run by the
    // same index and with the same clamp as Push.
    uint32_t i = Index(s);
    if (i >= 132) i = 131;
    s->fdelay[i] = static_cast<float>(x[j]);
    s->fdelay[i + 132] = s->fdelay[i];
    if ((j + 1) % 3 == 0) {
      float acc = 0.0f;
      for (uint32_t k = 0; k < 132; ++k) acc += static_cast<float>(s_swCoef1_3_ALL[k]) * s->fdelay[i + k];
      y[o++] = SatFloat32(acc * kScale);
    }
    Step(s, i, 132);
  }
  *outCount = o;
  return SRC_OK;
}

uint32_t FIR_Sub_48K_32K(SrcFirState* s, const int16_t* in, int32_t n, int16_t* out, int32_t* outCount) {
  if (!s || !in || !out || !outCount) return SRC_FIR_NULL;
  if (n < 0 || n % 3 != 0) return SRC_ERR_FRAME;
  int32_t o = 0;
  for (int32_t j = 0; j < n; ++j) {
    for (int r = 0; r < 2; ++r) {  // each input enters the 96 kHz stream twice
      uint32_t i = Push(s, in[j], 132);
      // Every third entry of the doubled stream gives an output. Three inputs make six entries and
      // two outputs, so a frame that is a multiple of three ends with the phase back where it
      // began.
      if (++s->phase96k == 3) {
        s->phase96k = 0;
        out[o++] = SatFloat16(Dot(s_swCoef1_3_ALL, s->delay + i, 132) * kScale);
      }
      Step(s, i, 132);
    }
  }
  *outCount = o;
  return SRC_OK;
}

uint32_t SRC_resampler_private_IIR_FIR(SrcFirState* s, int16_t* output, const int16_t* input, int32_t n) {
  if (!s || !output || !input) return SRC_FIR_NULL;
  // The work buffer holds six history values and at most 2 * 960 doubled samples.
  if (n < 1 || n > 960) return SRC_ERR_FRAME;
  int16_t work[6 + 2 * 960];
  std::memcpy(work, s->hist, sizeof(s->hist));
  int32_t doubled = 0;
  FIR_Int_1_2_DivdeSubBand(s, input, n, work + 6, &doubled);
  const int32_t m = n < static_cast<int32_t>(s->frameSize) ? n : static_cast<int32_t>(s->frameSize);
  // p is a 16.16 position in the doubled signal, so the end is 2 * m shifted left by 16. The
  // highest index is 2 * m - 1, and its six taps stay within the work buffer.
  const uint64_t end = static_cast<uint64_t>(m) << 17;
  int32_t o = 0;
  for (uint64_t p = 0; p < end; p += s->step) {
    const uint32_t i = static_cast<uint32_t>(p >> 16);
    const uint32_t phi = static_cast<uint32_t>(((p & 0xFFFFu) * 144u) >> 16);
    int64_t acc = 0;
    // The table holds 72 of the 144 phases. The upper ones use the mirrored row with its taps
    // reversed: phase 100 reads row 43 backwards.
    if (phi < 72) {
      const int16_t* row = SRC_resampler_FIR_441kto48k + phi * 6;
      for (int k = 0; k < 6; ++k) acc += static_cast<int64_t>(row[k] - 200) * work[i + k];
    } else {
      const int16_t* row = SRC_resampler_FIR_441kto48k + (143 - phi) * 6;
      for (int k = 0; k < 6; ++k) acc += static_cast<int64_t>(row[5 - k] - 200) * work[i + k];
    }
    const int64_t y = (acc + 16384) >> 15;
    output[o++] = static_cast<int16_t>(y > 32767 ? 32767 : (y < -32768 ? -32768 : y));
  }
  // The last six doubled samples lead the next frame, so that its first filter windows reach back
  // across the border.
  std::memcpy(s->hist, work + 2 * n, sizeof(s->hist));
  return SRC_OK;
}

uint32_t FIRReSampleInit(uint32_t inCode, uint32_t outCode, SrcFirState* s, uint32_t bits32) {
  if (!s) return SRC_ERR_NULL;
  if (inCode >= kRateCodes) return SRC_ERR_RATE_CODE;
  if (outCode >= kRateCodes || inCode == outCode) return SRC_ERR_SAME_RATE;
  std::memset(s, 0, sizeof(*s));
  s->bits32 = bits32;
  const uint32_t in = kSrcRates[inCode], out = kSrcRates[outCode];
  const uint32_t hi = in > out ? in : out, lo = in > out ? out : in;
  if (hi == 48000 && (lo == 44100 || lo == 22050)) {
    s->inRate = in;
    s->outRate = out;
    // These frame lengths give whole output counts: 480 to 441 for 44.1 kHz, 960 to 441 for 22.05
    // kHz, and 441 to 480 or 960 on the way up to 48 kHz.
    s->frameSize = in == 48000 ? (out == 44100 ? 480 : 960) : 441;
    uint32_t step = 4u * static_cast<uint32_t>((static_cast<uint64_t>(in) << 15) / out);
    // Raises the truncated step until it no longer falls short of 2 * in / out. For 44.1 to 48 kHz
    // it goes from 120420 to 120423, and a 441-sample frame gives exactly 480 outputs; 120422
    // would give 481.
    while (static_cast<uint64_t>(step >> 16) * out + (static_cast<uint64_t>(step & 0xFFFFu) * out >> 16) <
           2ull * in)
      ++step;
    s->step = step;
    // Class 2 and index 42 suit the 43-tap doubling stage. FIRResample would read this class as a
    // plain factor of two, so the caller has to pick the fractional routine itself.
    s->config = (2u << 16) | 42u;
    return SRC_OK;
  }
  const uint32_t cls = hi / lo;
  // A pair whose real ratio is not its class ratio would come out pitch-shifted.
  const bool threeHalves = (hi == 48000 && lo == 32000);
  // The state is already zeroed here, so after this error its class is 0, which FIRResample
  // refuses.
  if (!threeHalves && hi % lo != 0) return SRC_ERR_RATIO;
  const bool up = outCode > inCode;
  uint32_t first;
  // Each start index is the filter length minus one and must follow the lengths used in the filter
  // calls, such as 44 taps up and 132 down for class 3. Ratios such as 12 or 24 have no filter.
  switch (cls) {
    case 1: first = up ? 43 : 131; break;
    case 2: first = up ? 42 : 85; break;
    case 3: first = up ? 43 : 131; break;
    case 4: first = up ? 31 : 127; break;
    case 6: first = up ? 23 : 143; break;
    default: return SRC_ERR_RATIO;
  }
  s->config = (cls << 16) | first;
  return SRC_OK;
}

uint32_t FIRResample(SrcFirState* s, uint32_t inCode, uint32_t outCode, const void* input, int32_t n,
                     void* output, int32_t* outCount) {
  if (!s || !input || !output || !outCount) return SRC_ERR_NULL;
  if (inCode >= kRateCodes || outCode >= kRateCodes) return SRC_ERR_RATE_CODE;
  const int16_t* x = static_cast<const int16_t*>(input);
  int16_t* y = static_cast<int16_t*>(output);
  // The class comes from the state but the direction from the arguments, so the codes must be the
  // ones given to FIRReSampleInit.
  const bool up = outCode > inCode;
  switch (Class(s)) {
    case 1: return up ? FIR_Int_32k_48k_DivdeSubBand(s, x, n, y, outCount) : FIR_Sub_48K_32K(s, x, n, y, outCount);
    case 2: return up ? FIR_Int_1_2_DivdeSubBand(s, x, n, y, outCount) : FIR_Sub_2_1(s, x, n, y, outCount);
    case 3: return up ? FIR_Int_1_3_DevideSubBand(s, x, n, y, outCount) : FIR_Sub_3_1(s, input, n, output, outCount);
    case 4: return up ? FIR_Int_1_4_DivdeSubBand(s, x, n, y, outCount) : FIR_Sub_4_1(s, x, n, y, outCount);
    case 6: return up ? FIR_Int_1_6_DivdeSubBand(s, x, n, y, outCount) : FIR_Sub_6_1(s, x, n, y, outCount);
    default: return SRC_ERR_RATE_CODE;
  }
}

}  // extern "C"

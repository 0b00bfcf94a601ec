// The encoder library's own kernels: half-sample filters (ITU-T H.264
// 8.4.2.2.1; eight samples at a time with SSE2 on x86-64, same results),
// fixed-width block copies, plain and weighted pixel averages, the
// three-prediction intra cost wrappers and the aligned copy of
// macroblock state. The table fill (qz264e_dsp.cpp) installs the filters,
// copies and wrappers; the rest are exported only or called directly.
#include <assert.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qz264e_internal.h"

namespace {

// Turns 8-bit sample blocks into other blocks or into costs. Filtered and weighted results are
// clipped back to 0..255 here or by the SSE2 pack, while the plain average cannot leave that
// range. The extern "C" functions are thin: each picks a direction, a size or a constant set of
// function pointers and hands over to one shared worker in the unnamed namespace. Nothing here
// writes static state, so calls depend only on their arguments. Source margins and buffer sizes
// are the caller's duty, as the workers check neither.
inline uint8_t Clip1(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// (1, -5, 20, 20, -5, 1) over s[-2 * step] .. s[3 * step].
inline int32_t Tap6(const uint8_t *s, int32_t step) {
  // The taps add up to 32 and the sum is returned unscaled, so a flat area of 100 gives 3200.
  // Callers round and shift: by 5 after one pass, by 10 after two.
  return s[-2 * step] - 5 * s[-step] + 20 * s[0] + 20 * s[step] - 5 * s[2 * step] + s[3 * step];
}

#if defined(__SSE2__)
// Eight outputs d[0..7] from s[-2 * step] .. s[7 + 3 * step] (8-byte
// loads, no sample beyond what the scalar form reads). Every intermediate
// of 8-bit samples fits 16 bits (-2550 .. 10710), and the unsigned
// saturating pack is the clip.
inline void Tap6x8(const uint8_t *s, int32_t step, uint8_t *d) {
  const __m128i zero = _mm_setzero_si128();
  // Widens eight samples at tap offset k to 16 bits. A step of 1 makes the loads overlap by seven
  // bytes; a step of one stride reads separate rows.
  auto row = [&](int32_t k) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + k * step)), zero);
  };
  // The filter is symmetric, so samples with equal taps are added first and only three sums need
  // weighting.
  const __m128i a = _mm_add_epi16(row(-2), row(3));
  const __m128i b = _mm_add_epi16(row(-1), row(2));
  const __m128i c = _mm_add_epi16(row(0), row(1));
  // a - 5b + 20c = a + 5 (4c - b)
  const __m128i t = _mm_sub_epi16(_mm_slli_epi16(c, 2), b);
  // Computes 5t as 4t + t, avoiding a multiplication.
  __m128i v = _mm_add_epi16(a, _mm_add_epi16(_mm_slli_epi16(t, 2), t));
  // The shift must be arithmetic: a negative sum has to stay negative so that the pack turns it
  // into 0. At the other end, 10200 + 16 shifted by 5 is 318 or more and packs to 255.
  v = _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(16)), 5);
  // Both halves of the pack hold the same eight results; only the low half is stored, so exactly
  // eight bytes of d are written.
  _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(v, v));
}
#endif

// One worker for both directions: step is the distance between taps, 1 along a row or the source
// stride down a column. The source must be readable two steps before and three steps after each
// output position. The destination must not overlay source samples that later outputs still read.
void HalfFilter(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                int32_t height, int32_t step) {
  for (int32_t y = 0; y < height; ++y) {
    // The cast makes the offset a pointer-width product, so y * stride cannot overflow 32 bits.
    const uint8_t *s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t *d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    int32_t x = 0;
#if defined(__SSE2__)
    // Takes whole groups of eight only. A width of 20 is done as 0..7 and 8..15 here, then 16..19
    // in the scalar loop, so nothing is written past the width.
    for (; x + 8 <= width; x += 8) {
      Tap6x8(s + x, step, d + x);
    }
#endif
    for (; x < width; ++x) {
      d[x] = Clip1((Tap6(s + x, step) + 16) >> 5);
    }
  }
}

void CopyRows(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height,
              size_t width) {
  if (dst == nullptr || src == nullptr) {  // a null block copies nothing
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    // memmove allows overlap within one row. Rows still go from top to bottom, so a destination
    // further down the same area can overwrite source rows not yet copied.
    memmove(dst, src, width);
    dst += dstStride;
    src += srcStride;
  }
}

void Average(uint8_t *dst, int64_t dstStride, const uint8_t *a, int64_t aStride, const uint8_t *b, int64_t bStride,
             int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Halves round up: 10 and 11 give 11. The sum is formed in int, so 255 + 255 + 1 does not
      // wrap.
      dst[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
    }
    dst += dstStride;
    a += aStride;
    b += bStride;
  }
}

// The weight applies to a and 64 - weight to b. The size comes from the arguments; the record
// supplies only the strides, and its width and height are not read.
void WeightedAverage(uint8_t *dst, const uint8_t *a, const uint8_t *b, const QZ264E_PIXEL_AVG_PARAM *p,
                     int32_t weight, int32_t width, int32_t height) {
  // Equal weights reduce exactly to the plain average: (32a + 32b + 32) >> 6 equals (a + b + 1) >>
  // 1, so this shortcut does not change the result.
  if (weight == 32) {
    Average(dst, p->iDstStride, a, p->iSrc1Stride, b, p->iSrc2Stride, width, height);
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Arithmetic shift of a signed sum; weights may be negative or above 64.
      const int32_t v = (a[x] * weight + b[x] * (64 - weight) + 32) >> 6;
      // Clipping is needed once a weight leaves 0..64. With weight 80, a = 255 and b = 0 give 319,
      // stored as 255; a = 0 and b = 255 give -64, stored as 0.
      dst[x] = Clip1(v);
    }
    dst += p->iDstStride;
    a += p->iSrc1Stride;
    b += p->iSrc2Stride;
  }
}

// Both pitches are fixed for every block size, 4x4 included, so callers must lay out their source
// and prediction buffers to match.
constexpr int32_t kSrcPitch = 16;
constexpr int32_t kPredPitch = 32;

struct IntraCostSet {
  H264K_ENC_PRED_FXN pred[3];  // in cost order
  H264K_METRIC_FXN metric;
};

// Predicts in place, the costs in the order of pred[].
void IntraCost3(const IntraCostSet &set, const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  // Each prediction overwrites the one before, so pred ends up holding the last of the set: DC for
  // luma, V for chroma. A caller that chooses another mode has to produce it again.
  for (int32_t k = 0; k < 3; ++k) {
    // The predictor gets no edge pointer, so the neighbouring samples it predicts from must
    // already lie around pred at this pitch.
    set.pred[k](pred, kPredPitch);
    cost[k] = static_cast<uint32_t>(set.metric(src, kSrcPitch, pred, kPredPitch));
  }
}

// A separate type because the 8x8 predictors take the edge samples as a third argument.
struct IntraCost8x8Set {
  H264K_ENC_PRED8x8_FXN pred[3];  // V, H, DC
  H264K_METRIC_FXN metric;
};

// 8x8 luma: predictions from the filtered edge into a private block.
void IntraCost3x8(const IntraCost8x8Set &set, const uint8_t *src, const uint8_t *edge, uint32_t *cost) {
  // 256 bytes, eight rows at the prediction pitch. The block is scratch: the caller receives costs
  // only, never the predicted samples.
  alignas(16) uint8_t block[8 * kPredPitch];
  for (int32_t k = 0; k < 3; ++k) {
    set.pred[k](block, kPredPitch, edge);
    cost[k] = static_cast<uint32_t>(set.metric(src, kSrcPitch, block, kPredPitch));
  }
}

const IntraCostSet kSad16x16C = {{WelsI16x16PredV_c_ext, WelsI16x16PredH_c_ext, WelsI16x16PredDc_c_ext},
                                 WelsSampleSad16x16_c};
// Same predictors as the SAD set; only the metric differs.
const IntraCostSet kSatd16x16C = {{WelsI16x16PredV_c_ext, WelsI16x16PredH_c_ext, WelsI16x16PredDc_c_ext},
                                  WelsSampleSatd16x16_c};
const IntraCostSet kSad4x4C = {{WelsI4x4PredV_c_ext, WelsI4x4PredH_c_ext, WelsI4x4PredDc_c_ext},
                               WelsSampleSad4x4_c};
const IntraCostSet kSatd4x4C = {{WelsI4x4PredV_c_ext, WelsI4x4PredH_c_ext, WelsI4x4PredDc_c_ext},
                                WelsSampleSatd4x4_c};
// Chroma starts with DC and ends with V, the reverse of the luma sets. Each cost index thus equals
// the standard's mode number: 0 is DC for chroma but vertical for luma.
const IntraCostSet kSadChromaC = {{WelsIPredChromaDc_c_ext, WelsIPredChromaH_c_ext, WelsIPredChromaV_c_ext},
                                  WelsSampleSad8x8_c};
const IntraCostSet kSatdChromaC = {{WelsIPredChromaDc_c_ext, WelsIPredChromaH_c_ext, WelsIPredChromaV_c_ext},
                                   WelsSampleSatd8x8_c};
const IntraCost8x8Set kSad8x8C = {{WelsI8x8PredV_c_ext, WelsI8x8PredH_c_ext, WelsI8x8PredDc_c_ext},
                                  WelsSampleSad8x8_c};
// The metric is not the one the chroma SATD set uses for its 8x8 blocks.
const IntraCost8x8Set kSatd8x8C = {{WelsI8x8PredV_c_ext, WelsI8x8PredH_c_ext, WelsI8x8PredDc_c_ext},
                                   WelsSampleSat8d_8x8_c};

// The NEON sets repeat the order of the C sets. The orders must stay equal, or a cost index would
// mean another mode depending on which family is installed.
const IntraCostSet kSad16x16V = {
    {WelsI16x16PredV_AArch64_neon, WelsI16x16PredH_AArch64_neon, WelsI16x16PredDc_AArch64_neon},
    WelsSampleSad16x16_AArch64_neon};
const IntraCostSet kSatd16x16V = {
    {WelsI16x16PredV_AArch64_neon, WelsI16x16PredH_AArch64_neon, WelsI16x16PredDc_AArch64_neon},
    WelsSampleSatd16x16_AArch64_neon};
const IntraCostSet kSad4x4V = {{WelsI4x4PredV_AArch64_neon, WelsI4x4PredH_AArch64_neon, WelsI4x4PredDc_AArch64_neon},
                               WelsSampleSad4x4_AArch64_neon};
const IntraCostSet kSatd4x4V = {
    {WelsI4x4PredV_AArch64_neon, WelsI4x4PredH_AArch64_neon, WelsI4x4PredDc_AArch64_neon},
    WelsSampleSatd4x4_AArch64_neon};
const IntraCostSet kSadChromaV = {
    {WelsIPredChromaDc_AArch64_neon, WelsIPredChromaH_AArch64_neon, WelsIPredChromaV_AArch64_neon},
    WelsSampleSad8x8_AArch64_neon};
const IntraCostSet kSatdChromaV = {
    {WelsIPredChromaDc_AArch64_neon, WelsIPredChromaH_AArch64_neon, WelsIPredChromaV_AArch64_neon},
    WelsSampleSatd8x8_AArch64_neon};
const IntraCost8x8Set kSad8x8V = {{WelsI8x8PredV_AArch64_neon, WelsI8x8PredH_AArch64_neon, WelsI8x8PredDc_AArch64_neon},
                                  WelsSampleSad8x8_AArch64_neon};
const IntraCost8x8Set kSatd8x8V = {
    {WelsI8x8PredV_AArch64_neon, WelsI8x8PredH_AArch64_neon, WelsI8x8PredDc_AArch64_neon},
    WelsSampleSatd8_8x8_AArch64_neon};

}  // namespace

extern "C" {

void McHorVer20_c(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                  int32_t height) {
  HalfFilter(src, srcStride, dst, dstStride, width, height, 1);
}

void McHorVer02_c(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                  int32_t height) {
  HalfFilter(src, srcStride, dst, dstStride, width, height, srcStride);
}

// Filters columns first and keeps the sums unrounded, then filters those along the row and rounds
// once. The source needs two samples before and three after the block in both directions.
void McHorVer22_c(const uint8_t *src, int32_t srcStride, uint8_t *dst, int32_t dstStride, int32_t width,
                  int32_t height) {
  // Columns are taken in strips so that any width fits the intermediate row.
  constexpr int32_t kStrip = 32;
  // The five extra entries are the two columns left and three right of a strip that the row pass
  // needs. 16 bits hold any column sum.
  int16_t mid[kStrip + 5];
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t *d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x0 = 0; x0 < width; x0 += kStrip) {
      // A width of 40 is taken as strips of 32 and 8. Each strip computes its own side columns
      // again, so no state passes between strips.
      const int32_t n = width - x0 < kStrip ? width - x0 : kStrip;
      for (int32_t i = 0; i < n + 5; ++i) {
        mid[i] = static_cast<int16_t>(Tap6(s + x0 - 2 + i, srcStride));
      }
      for (int32_t x = 0; x < n; ++x) {
        const int16_t *m = mid + x + 2;
        // Needs 32 bits: a flat area of 255 already gives 8160 per column and 261120 here.
        const int32_t t = m[-2] - 5 * m[-1] + 20 * m[0] + 20 * m[1] - 5 * m[2] + m[3];
        // The two passes scale by 32 * 32 = 1024, hence the shift by 10 with 512 for rounding.
        // Flat 100 gives 102400, which returns to 100.
        d[x0 + x] = Clip1((t + 512) >> 10);
      }
    }
  }
}

void BlockCopyW16(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height) {
  CopyRows(dst, dstStride, src, srcStride, height, 16);
}

void BlockCopyW8(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height) {
  CopyRows(dst, dstStride, src, srcStride, height, 8);
}

void BlockCopyW4(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride, int32_t height) {
  CopyRows(dst, dstStride, src, srcStride, height, 4);
}

// The ten averages are one kernel: the block size comes from the record.
#define QZ264E_DEFINE_AVG(WH)                                                                               \
  void QZ264E_PixelAvg##WH(uint8_t *dst, const uint8_t *a, const uint8_t *b, const QZ264E_PIXEL_AVG_PARAM *p) { \
    Average(dst, p->iDstStride, a, p->iSrc1Stride, b, p->iSrc2Stride, p->iWidth, p->iHeight);             \
  }
// The size in the name does not limit the call: with 16 by 16 in the record, the 8x8 function
// averages 16x16 samples.
QZ264E_DEFINE_AVG(2x2)
QZ264E_DEFINE_AVG(2x4)
QZ264E_DEFINE_AVG(4x2)
QZ264E_DEFINE_AVG(4x4)
QZ264E_DEFINE_AVG(4x8)
QZ264E_DEFINE_AVG(8x4)
QZ264E_DEFINE_AVG(8x8)
QZ264E_DEFINE_AVG(8x16)
QZ264E_DEFINE_AVG(16x8)
QZ264E_DEFINE_AVG(16x16)
#undef QZ264E_DEFINE_AVG

#define QZ264E_DEFINE_WAVG(W, H)                                                                              \
  void PixelWAvg##W##x##H(uint8_t *dst, const uint8_t *a, const uint8_t *b, const QZ264E_PIXEL_AVG_PARAM *p, \
                          int32_t weight) {                                                                 \
    WeightedAverage(dst, a, b, p, weight, W, H);                                                            \
  }
QZ264E_DEFINE_WAVG(16, 16)
QZ264E_DEFINE_WAVG(16, 8)
QZ264E_DEFINE_WAVG(8, 16)
QZ264E_DEFINE_WAVG(8, 8)
QZ264E_DEFINE_WAVG(8, 4)
QZ264E_DEFINE_WAVG(4, 8)
QZ264E_DEFINE_WAVG(4, 4)
QZ264E_DEFINE_WAVG(4, 2)
QZ264E_DEFINE_WAVG(2, 4)
QZ264E_DEFINE_WAVG(2, 2)
#undef QZ264E_DEFINE_WAVG

void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSad16x16C, src, pred, cost);
}
// The pred argument is the filtered edge here. It is only read, unlike in the other sizes, where
// it receives the predictions.
void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3x8(kSad8x8C, src, pred, cost);
}
// The costs come out as DC, H, V, whatever order the function name gives.
void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSadChromaC, src, pred, cost);
}
void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSad4x4C, src, pred, cost);
}
void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSatd16x16C, src, pred, cost);
}
void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3x8(kSatd8x8C, src, pred, cost);
}
void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSatdChromaC, src, pred, cost);
}
void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSatd4x4C, src, pred, cost);
}

void IPredict_V_H_DC_SAD_16x16_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSad16x16V, src, pred, cost);
}
void IPredict_V_H_DC_SAD_8x8_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3x8(kSad8x8V, src, pred, cost);
}
void IPredict_V_H_DC_SAD_Chroma_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSadChromaV, src, pred, cost);
}
void IPredict_V_H_DC_SAD_4x4_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSad4x4V, src, pred, cost);
}
void IPredict_V_H_DC_SATD_16x16_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSatd16x16V, src, pred, cost);
}
void IPredict_V_H_DC_SATD_8x8_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3x8(kSatd8x8V, src, pred, cost);
}
void IPredict_V_H_DC_SATD_Chroma_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSatdChromaV, src, pred, cost);
}
void IPredict_V_H_DC_SATD_4x4_M3_neon_arch64(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  IntraCost3(kSatd4x4V, src, pred, cost);
}

// Peels off 16 and 32 bytes by the bits of the count so that the loop moves whole 64-byte blocks:
// 112 is copied as 16, 32 and 64. The areas must not overlap, since memcpy is used.
void QZ264E_MemCopyAlign(void *dst, const void *src, uint32_t bytes) {
  // Checked only in builds without NDEBUG; otherwise the final copy takes the remainder, such as 4
  // of 20 bytes.
  assert(bytes % 16 == 0);
  uint8_t *d = static_cast<uint8_t *>(dst);
  const uint8_t *s = static_cast<const uint8_t *>(src);
  uint32_t left = bytes;
  if (bytes & 16u) {
    memcpy(d, s, 16);
    d += 16;
    s += 16;
    left -= 16;
  }
  if (bytes & 32u) {
    memcpy(d, s, 32);
    d += 32;
    s += 32;
    left -= 32;
  }
  while (left >= 64) {
    memcpy(d, s, 64);
    d += 64;
    s += 64;
    left -= 64;
  }
  // A count off the 16-byte grid still copies exactly its bytes.
  memcpy(d, s, left);
}

}  // extern "C"

// The encoder library's own kernels: half-sample filters against the kernel
// library's quarter-sample interpolation at the half positions (b, h, j of
// 8.4.2.2.1), block copies, the plain and weighted averages, the intra cost
// wrappers against their predictors and metrics called one by one, and the
// aligned copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qz264e_internal.h"

namespace {

// Takes the low 8 bits of successive mt19937 draws. The standard fixes that sequence, so equal
// seeds give equal bytes on each run, and two buffers made from one seed can be compared after
// separate processing.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t &x : v) {
    x = static_cast<uint8_t>(rng());
  }
  return v;
}

// ---------------------------------------------------------------------------
// Half-sample filters

TEST(HalfSampleFilter, SixTapEdgeSamples) {
  // The taps weigh 1, -5, 20, 20, -5, 1 and the sum v becomes (v + 16) >> 5. The ramp gives -50 +
  // 400 + 600 - 200 + 50 = 800, and 816 >> 5 = 25. The bright pair gives 10200, which is 319
  // before the clip; the bright outer taps give -2550, which clips to 0.
  const struct {
    const char *name;
    uint8_t s[6];  // x - 2 .. x + 3
    uint8_t expect;
  } kCases[] = {
      {"equal samples", {77, 77, 77, 77, 77, 77}, 77},
      {"a bright pair clips to 255", {0, 0, 255, 255, 0, 0}, 255},
      {"bright outer taps clip to 0", {0, 255, 0, 0, 255, 0}, 0},
      {"a ramp", {0, 10, 20, 30, 40, 50}, 25},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    // Horizontal: one row; vertical: one column with stride 7.
    uint8_t row[8] = {};
    // The six taps sit in rows 0 to 5 of column 0. Both calls pass the address of the third tap,
    // because the filters read two samples before it and three after it.
    uint8_t col[8 * 7] = {};
    for (int32_t i = 0; i < 6; ++i) {
      row[i] = c.s[i];
      col[7 * i] = c.s[i];
    }
    // No case expects 1, so a filter that writes nothing fails. The value is set again before the
    // vertical call for the same reason.
    uint8_t out = 1;
    McHorVer20_c(row + 2, 8, &out, 1, 1, 1);
    EXPECT_EQ(out, c.expect);
    out = 1;
    McHorVer02_c(col + 2 * 7, 7, &out, 1, 1, 1);
    EXPECT_EQ(out, c.expect);
  }
}

// The widths the on-demand half samples use (w + 1 of 16 and 8 wide
// partitions) and the 8-sample steps around them, on planes whose samples
// drive the six taps to both clip limits in every position, against the
// formula of 8.4.2.2.1 written out here.
TEST(HalfSampleFilter, OddAndWideBlocksMatchTheSixTapFormula) {
  constexpr int32_t kStride = 64;
  // The blocks start at row 4 and are 16 high, so the vertical taps read rows 2 to 22. Across, the
  // widest block ends at column 27 and its taps at column 30, well inside the stride.
  constexpr int32_t kRows = 24;
  std::vector<uint8_t> noise = Random(kStride * kRows, 22);
  std::vector<uint8_t> bars(kStride * kRows);  // 0 0 255 255 0 0 ... in both directions
  for (int32_t y = 0; y < kRows; ++y) {
    for (int32_t x = 0; x < kStride; ++x) {
      // The pattern repeats after six samples along a row and along a column, so one plane drives
      // the horizontal and the vertical filter alike.
      bars[y * kStride + x] = ((x / 2 + y / 2) % 3 == 1) ? 255 : 0;
    }
  }
  std::vector<uint8_t> spikes(kStride * kRows);  // single bright samples: negative sums clip to 0
  for (int32_t i = 0; i < kStride * kRows; ++i) {
    // The stride 64 leaves remainder 1 on division by 3, so the bright samples move by one column
    // per row and a column also has one in three. Depending on the phase, the bright taps add up
    // to 21 or -10: 21 * 255 gives 167 after rounding, -10 * 255 clips to 0.
    spikes[i] = (i % 3 == 0) ? 255 : 0;
  }
  const struct {
    const char *name;
    const std::vector<uint8_t> *plane;
  } kPlanes[] = {{"noise", &noise}, {"bars", &bars}, {"spikes", &spikes}};
  // The distance between taps is step: 1 along a row, the stride down a column. The clip comes
  // after the shift, so negative sums and sums above 255 are both still visible to it.
  auto model = [](const uint8_t *s, int32_t step) {
    const int32_t v = s[-2 * step] - 5 * s[-step] + 20 * s[0] + 20 * s[step] - 5 * s[2 * step] + s[3 * step];
    return static_cast<uint8_t>(std::min(255, std::max(0, (v + 16) >> 5)));
  };
  for (const auto &p : kPlanes) {
    for (int32_t w : {1, 7, 8, 9, 16, 17, 24}) {
      SCOPED_TRACE(std::string(p.name) + " width " + std::to_string(w));
      const uint8_t *src = p.plane->data() + 4 * kStride + 4;
      for (int32_t vertical = 0; vertical < 2; ++vertical) {
        const int32_t step = vertical ? kStride : 1;
        // Filled with 7 so that the column just right of the block can be checked for stray writes
        // after each row.
        std::vector<uint8_t> out(kStride * 16, 7);
        (vertical ? McHorVer02_c : McHorVer20_c)(src, kStride, out.data(), kStride, w, 16);
        for (int32_t y = 0; y < 16; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(out[y * kStride + x], model(src + y * kStride + x, step))
                << (vertical ? "vertical" : "horizontal") << " x " << x << " y " << y;
          }
          EXPECT_EQ(out[y * kStride + w], 7) << "nothing right of the block, row " << y;
        }
      }
    }
  }
}

// The kernel library's McDec_qpel<W>_mc20 / mc02 / mc22 give the b, h and j
// samples of W x W blocks.
TEST(HalfSampleFilter, MatchesTheQuarterSampleKernelsAtHalfPositions) {
  constexpr int32_t kStride = 96;
  const std::vector<uint8_t> plane = Random(kStride * 64, 20);
  const uint8_t *src = plane.data() + 8 * kStride + 8;
  const struct {
    // Reference kernels for one block size, in the order horizontal, vertical, centre. Their size
    // is fixed by the name, while the encoder's filters take width and height as arguments.
    int32_t w;
    H264K_MC_LUMA_FXN b, h, j;
  } kSizes[] = {{16, McDec_qpel16_mc20_c_ext, McDec_qpel16_mc02_c_ext, McDec_qpel16_mc22_c_ext},
                {8, McDec_qpel8_mc20_c_ext, McDec_qpel8_mc02_c_ext, McDec_qpel8_mc22_c_ext},
                {4, McDec_qpel4_mc20_c_ext, McDec_qpel4_mc02_c_ext, McDec_qpel4_mc22_c_ext}};
  for (const auto &s : kSizes) {
    SCOPED_TRACE("width " + std::to_string(s.w));
    const struct {
      const char *name;
      QZ264E_HALF_FILTER_FXN ours;
      H264K_MC_LUMA_FXN ref;
    } kFilters[] = {{"b", McHorVer20_c, s.b}, {"h", McHorVer02_c, s.h}, {"j", McHorVer22_c, s.j}};
    for (const auto &f : kFilters) {
      SCOPED_TRACE(f.name);
      // Twenty rows hold the largest block and leave rows under it, which must keep their zeros.
      std::vector<uint8_t> ours(kStride * 20, 0), ref(kStride * 20, 0);
      f.ours(src, kStride, ours.data(), kStride, s.w, s.w);
      // The argument order differs from the line above: destination first, then source, then one
      // stride for both. That is why the encoder's filter also gets the same stride twice.
      f.ref(ref.data(), src, kStride);
      for (int32_t y = 0; y < s.w; ++y) {
        for (int32_t x = 0; x < s.w; ++x) {
          ASSERT_EQ(ours[y * kStride + x], ref[y * kStride + x]) << "x " << x << " y " << y;
        }
      }
      // Only the first sample beside row 0 and the first one under column 0 are looked at; they
      // catch a block that is one step too wide or too high.
      EXPECT_EQ(ours[s.w], 0) << "nothing right of the block";
      EXPECT_EQ(ours[s.w * kStride], 0) << "nothing below the block";
    }
  }
}

// A centre block wider than one strip of the intermediate row (48 = three
// 16-wide blocks of the reference kernel), and a constant picture.
TEST(HalfSampleFilter, CentreFilterWideBlocksAndConstants) {
  constexpr int32_t kStride = 96;
  const std::vector<uint8_t> plane = Random(kStride * 40, 21);
  const uint8_t *src = plane.data() + 8 * kStride + 8;
  std::vector<uint8_t> ours(kStride * 16, 0), ref(kStride * 16, 0);
  McHorVer22_c(src, kStride, ours.data(), kStride, 48, 16);
  // Each 16-wide reference block reads its taps across the joins at columns 16 and 32 from the
  // same plane, so the three together equal one 48-wide block. An error where the filter passes
  // from one strip to the next shows up as a difference there.
  for (int32_t x0 = 0; x0 < 48; x0 += 16) {
    McDec_qpel16_mc22_c_ext(ref.data() + x0, src + x0, kStride);
  }
  // Compares the whole buffers. Both began as zeros, so the samples right of column 47 must be
  // untouched as well.
  EXPECT_EQ(ours, ref);

  // The taps add up to 32 in each direction, hence 1024 for the centre sample: (201 * 1024 + 512)
  // >> 10 = 201. A constant picture must come out unchanged, here at a width of 21, which is no
  // multiple of 8.
  std::vector<uint8_t> flat(kStride * 40, 201);
  std::vector<uint8_t> out(kStride * 16, 0);
  McHorVer22_c(flat.data() + 8 * kStride + 8, kStride, out.data(), kStride, 21, 16);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 21; ++x) {
      ASSERT_EQ(out[y * kStride + x], 201);
    }
  }
}

TEST(HalfSampleFilter, EmptySizesWriteNothing) {
  const std::vector<uint8_t> plane = Random(64 * 64, 22);
  for (QZ264E_HALF_FILTER_FXN f : {McHorVer20_c, McHorVer02_c, McHorVer22_c}) {
    // Covers zero and negative values for width and height in turn. The first element spells out
    // the pair type because the bare brace lists after it cannot supply one for deduction.
    for (const auto &size : {std::pair<int32_t, int32_t>{0, 8}, {8, 0}, {-1, 8}, {8, -3}}) {
      std::vector<uint8_t> out(64 * 16, 0xCD);
      f(plane.data() + 8 * 64 + 8, 64, out.data(), 64, size.first, size.second);
      EXPECT_EQ(out, std::vector<uint8_t>(64 * 16, 0xCD));
    }
  }
}

// ---------------------------------------------------------------------------
// Block copies

TEST(BlockCopy, CopiesExactlyItsWidthAndHeight) {
  const struct {
    const char *name;
    QZ264E_COPY_FXN copy;
    int32_t width;
  } kCopies[] = {{"BlockCopyW16", BlockCopyW16, 16}, {"BlockCopyW8", BlockCopyW8, 8}, {"BlockCopyW4", BlockCopyW4, 4}};
  const std::vector<uint8_t> src = Random(40 * 20, 30);
  for (const auto &c : kCopies) {
    for (int32_t height : {0, 1, 7, 16}) {
      SCOPED_TRACE(std::string(c.name) + ", height " + std::to_string(height));
      std::vector<uint8_t> dst(24 * 20, 0xEE);
      // The destination starts at row 1, column 2 and the source at column 3, with different
      // strides. A copy that mixes up the strides or expects aligned addresses therefore gets
      // wrong samples.
      c.copy(dst.data() + 24 + 2, 24, src.data() + 3, 40, height);
      for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
          const bool inside = y >= 1 && y < 1 + height && x >= 2 && x < 2 + c.width;
          // Maps a destination position back to its source: column 5, row 3 expects src[2 * 40 + 3
          // + 3] = src[86]. At height 0 no position is inside, so the whole buffer must keep 0xEE.
          const uint8_t expect = inside ? src[(y - 1) * 40 + 3 + (x - 2)] : 0xEE;
          ASSERT_EQ(dst[y * 24 + x], expect) << "x " << x << " y " << y;
        }
      }
    }
  }
}

// One call has no source, the other no destination. Both have to return without touching dst,
// which is the source in the second call.
TEST(BlockCopy, NullAddressesCopyNothing) {
  std::vector<uint8_t> dst(16 * 4, 0xEE);
  BlockCopyW16(dst.data(), 16, nullptr, 16, 4);
  BlockCopyW8(nullptr, 16, dst.data(), 16, 4);
  EXPECT_EQ(dst, std::vector<uint8_t>(16 * 4, 0xEE));
}

// ---------------------------------------------------------------------------
// Averages

using AvgFxn = void (*)(uint8_t *, const uint8_t *, const uint8_t *, const QZ264E_PIXEL_AVG_PARAM *);
using WAvgFxn = void (*)(uint8_t *, const uint8_t *, const uint8_t *, const QZ264E_PIXEL_AVG_PARAM *, int32_t);

// The sizes in these names do not decide how much is averaged: the test below runs each entry with
// the same set of record sizes.
const AvgFxn kAvgs[] = {QZ264E_PixelAvg2x2, QZ264E_PixelAvg2x4, QZ264E_PixelAvg4x2,  QZ264E_PixelAvg4x4,
                        QZ264E_PixelAvg4x8, QZ264E_PixelAvg8x4, QZ264E_PixelAvg8x8,  QZ264E_PixelAvg8x16,
                        QZ264E_PixelAvg16x8, QZ264E_PixelAvg16x16};

TEST(PixelAverage, EveryNameAveragesTheRecordsSize) {
  const std::vector<uint8_t> a = Random(32 * 20, 40), b = Random(24 * 20, 41);
  for (size_t k = 0; k < sizeof(kAvgs) / sizeof(kAvgs[0]); ++k) {
    // 5x3 is a size that no name carries, and 16x16 exceeds most of them. With a zero width or
    // height the destination must stay as it was.
    for (const auto &size : {std::pair<int32_t, int32_t>{5, 3}, {16, 16}, {0, 9}, {9, 0}}) {
      SCOPED_TRACE("kernel " + std::to_string(k) + ", " + std::to_string(size.first) + "x" +
                   std::to_string(size.second));
      // In order: the strides of destination, first and second source, then width and height. The
      // three strides differ, so using one in place of another changes the result.
      const QZ264E_PIXEL_AVG_PARAM p = {20, 32, 24, size.first, size.second};
      std::vector<uint8_t> dst(20 * 20, 0xEE);
      kAvgs[k](dst.data(), a.data(), b.data(), &p);
      for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
          const bool inside = y < size.second && x < size.first;
          // Halves round up: 10 and 11 give (21 + 1) >> 1 = 11. The sum is formed in int, so 255 +
          // 255 + 1 does not wrap.
          const uint8_t expect =
              inside ? static_cast<uint8_t>((a[y * 32 + x] + b[y * 24 + x] + 1) >> 1) : uint8_t{0xEE};
          ASSERT_EQ(dst[y * 20 + x], expect) << "x " << x << " y " << y;
        }
      }
    }
  }
}

// In contrast to the plain averages, the block size here comes from the function name; the record
// supplies only the strides.
TEST(PixelWeightedAverage, FixedSizesAndWeights) {
  const struct {
    const char *name;
    WAvgFxn f;
    int32_t w, h;
  } kSizes[] = {{"16x16", PixelWAvg16x16, 16, 16}, {"16x8", PixelWAvg16x8, 16, 8}, {"8x16", PixelWAvg8x16, 8, 16},
                {"8x8", PixelWAvg8x8, 8, 8},       {"8x4", PixelWAvg8x4, 8, 4},    {"4x8", PixelWAvg4x8, 4, 8},
                {"4x4", PixelWAvg4x4, 4, 4},       {"4x2", PixelWAvg4x2, 4, 2},    {"2x4", PixelWAvg2x4, 2, 4},
                {"2x2", PixelWAvg2x2, 2, 2}};
  const std::vector<uint8_t> a = Random(32 * 20, 50), b = Random(24 * 20, 51);
  // weight -> expected sample from (a, b)
  const struct {
    // The weight applies to the first source and 64 - weight to the second: (weight * a + (64 -
    // weight) * b + 32) >> 6. Weight 32 reduces to the plain average and 64 or 0 to one source
    // alone. Weights -64 and 100 make one factor negative, so the result needs the clip.
    int32_t weight;
    int32_t (*expect)(int32_t a, int32_t b);
  } kWeights[] = {
      {32, [](int32_t x, int32_t y) { return (x + y + 1) >> 1; }},
      {64, [](int32_t x, int32_t) { return x; }},
      {0, [](int32_t, int32_t y) { return y; }},
      {48, [](int32_t x, int32_t y) { return (48 * x + 16 * y + 32) >> 6; }},
      {-64, [](int32_t x, int32_t y) { return std::max(0, std::min(255, (-64 * x + 128 * y + 32) >> 6)); }},
      {100, [](int32_t x, int32_t y) { return std::max(0, std::min(255, (100 * x - 36 * y + 32) >> 6)); }},
  };
  for (const auto &s : kSizes) {
    for (const auto &wt : kWeights) {
      SCOPED_TRACE(std::string(s.name) + ", weight " + std::to_string(wt.weight));
      const QZ264E_PIXEL_AVG_PARAM p = {20, 32, 24, 1, 1};  // size fields unused
      std::vector<uint8_t> dst(20 * 20, 0xEE);
      s.f(dst.data(), a.data(), b.data(), &p, wt.weight);
      for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
          const bool inside = y < s.h && x < s.w;
          const int32_t expect = inside ? wt.expect(a[y * 32 + x], b[y * 24 + x]) : 0xEE;
          ASSERT_EQ(dst[y * 20 + x], expect) << "x " << x << " y " << y;
        }
      }
    }
  }
  // The clip ends with extreme inputs: -64 on 255 and 0 gives 0, 100 gives 255.
  const uint8_t all255[4] = {255, 255, 255, 255}, all0[4] = {0, 0, 0, 0};
  const QZ264E_PIXEL_AVG_PARAM p = {2, 2, 2, 0, 0};
  uint8_t out[4] = {7, 7, 7, 7};
  PixelWAvg2x2(out, all255, all0, &p, -64);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 0);
  PixelWAvg2x2(out, all255, all0, &p, 100);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[3], 255);
}

// ---------------------------------------------------------------------------
// Intra cost wrappers

constexpr int32_t kPitch = 32;

// A reconstruction buffer with neighbours above and left of the block at
// row 2, column 4.
struct PredBuffer {
  // Two buffers of this type start with identical bytes, since the seed is fixed. The wrapper and
  // the separate predictors therefore see the same neighbours and their final buffers can be
  // compared directly.
  std::vector<uint8_t> buf = Random(kPitch * 27, 60);
  uint8_t *Block() { return buf.data() + 2 * kPitch + 4; }
};

// Pairs a wrapper with the separate calls it must equal. For chroma the cost order is DC, H, V,
// although the wrapper's name lists V first.
struct CostCase {
  const char *name;
  QZ264E_INTRA_COST_M3_FXN wrapper;
  H264K_ENC_PRED_FXN pred[3];  // in cost order
  H264K_METRIC_FXN metric;
  int32_t size;
};

TEST(IntraCostWrapper, CostsOfThreePredictionsInPlace) {
  const CostCase kCases[] = {
      {"SAD 16x16", IPredict_V_H_DC_SAD_16x16_M3,
       {WelsI16x16PredV_c_ext, WelsI16x16PredH_c_ext, WelsI16x16PredDc_c_ext}, WelsSampleSad16x16_c, 16},
      {"SATD 16x16", IPredict_V_H_DC_SATD_16x16_M3,
       {WelsI16x16PredV_c_ext, WelsI16x16PredH_c_ext, WelsI16x16PredDc_c_ext}, WelsSampleSatd16x16_c, 16},
      {"SAD 4x4", IPredict_V_H_DC_SAD_4x4_M3, {WelsI4x4PredV_c_ext, WelsI4x4PredH_c_ext, WelsI4x4PredDc_c_ext},
       WelsSampleSad4x4_c, 4},
      {"SATD 4x4", IPredict_V_H_DC_SATD_4x4_M3, {WelsI4x4PredV_c_ext, WelsI4x4PredH_c_ext, WelsI4x4PredDc_c_ext},
       WelsSampleSatd4x4_c, 4},
      {"SAD chroma (DC, H, V)", IPredict_V_H_DC_SAD_Chroma_M3,
       {WelsIPredChromaDc_c_ext, WelsIPredChromaH_c_ext, WelsIPredChromaV_c_ext}, WelsSampleSad8x8_c, 8},
      {"SATD chroma (DC, H, V)", IPredict_V_H_DC_SATD_Chroma_M3,
       {WelsIPredChromaDc_c_ext, WelsIPredChromaH_c_ext, WelsIPredChromaV_c_ext}, WelsSampleSatd8x8_c, 8},
      {"vector SAD 16x16", IPredict_V_H_DC_SAD_16x16_M3_neon_arch64,
       {WelsI16x16PredV_c_ext, WelsI16x16PredH_c_ext, WelsI16x16PredDc_c_ext}, WelsSampleSad16x16_c, 16},
      {"vector SATD 16x16", IPredict_V_H_DC_SATD_16x16_M3_neon_arch64,
       {WelsI16x16PredV_c_ext, WelsI16x16PredH_c_ext, WelsI16x16PredDc_c_ext}, WelsSampleSatd16x16_c, 16},
      {"vector SAD 4x4", IPredict_V_H_DC_SAD_4x4_M3_neon_arch64,
       {WelsI4x4PredV_c_ext, WelsI4x4PredH_c_ext, WelsI4x4PredDc_c_ext}, WelsSampleSad4x4_c, 4},
      {"vector SATD 4x4", IPredict_V_H_DC_SATD_4x4_M3_neon_arch64,
       {WelsI4x4PredV_c_ext, WelsI4x4PredH_c_ext, WelsI4x4PredDc_c_ext}, WelsSampleSatd4x4_c, 4},
      {"vector SAD chroma", IPredict_V_H_DC_SAD_Chroma_M3_neon_arch64,
       {WelsIPredChromaDc_c_ext, WelsIPredChromaH_c_ext, WelsIPredChromaV_c_ext}, WelsSampleSad8x8_c, 8},
      {"vector SATD chroma", IPredict_V_H_DC_SATD_Chroma_M3_neon_arch64,
       {WelsIPredChromaDc_c_ext, WelsIPredChromaH_c_ext, WelsIPredChromaV_c_ext}, WelsSampleSatd8x8_c, 8},
  };
  const std::vector<uint8_t> src = Random(16 * 24, 61);
  for (const CostCase &c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh buffers for each case, because the wrapper and the predictors overwrite the block.
    PredBuffer ours, ref;
    uint32_t cost[3] = {};
    // The wrapper receives no strides. The comparison below shows what it has to assume: 16 for
    // the source and kPitch for the prediction.
    c.wrapper(src.data(), ours.Block(), cost);
    for (int32_t k = 0; k < 3; ++k) {
      // Predictions read only the samples above and left of the block, so overwriting the block
      // does not disturb the next one. Running them in cost order also leaves the last one in
      // place for the buffer comparison.
      c.pred[k](ref.Block(), kPitch);
      EXPECT_EQ(cost[k], static_cast<uint32_t>(c.metric(src.data(), 16, ref.Block(), kPitch))) << "cost " << k;
    }
    // The buffer is left holding the last prediction (DC for luma, V for
    // chroma) and nothing else changed.
    EXPECT_EQ(ours.buf, ref.buf);
  }
}

TEST(IntraCostWrapper, EightByEightFromTheEdgeLeavesBuffersAlone) {
  const struct {
    const char *name;
    QZ264E_INTRA_COST_M3_FXN wrapper;
    H264K_METRIC_FXN metric;
  } kCases[] = {{"SAD", IPredict_V_H_DC_SAD_8x8_M3, WelsSampleSad8x8_c},
                {"SATD (8x8 Hadamard)", IPredict_V_H_DC_SATD_8x8_M3, WelsSampleSat8d_8x8_c},
                {"vector SAD", IPredict_V_H_DC_SAD_8x8_M3_neon_arch64, WelsSampleSad8x8_c},
                {"vector SATD", IPredict_V_H_DC_SATD_8x8_M3_neon_arch64, WelsSampleSat8d_8x8_c}};
  const H264K_ENC_PRED8x8_FXN preds[3] = {WelsI8x8PredV_c_ext, WelsI8x8PredH_c_ext, WelsI8x8PredDc_c_ext};
  const std::vector<uint8_t> src = Random(16 * 8, 62);
  PredBuffer recon;
  alignas(64) uint8_t edge[64];
  // The 8x8 predictors work from this edge record and not from the picture, so the neighbours are
  // gathered once here and shared by the cases.
  WelsI8x8PredFilter_c_ext(recon.Block(), kPitch, edge, 15, 15);
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    // The wrapper gets a copy, so that a write to its input shows against edge, which also feeds
    // the reference predictors.
    uint8_t edgeCopy[64];
    memcpy(edgeCopy, edge, sizeof(edge));
    uint32_t cost[3] = {};
    c.wrapper(src.data(), edgeCopy, cost);
    EXPECT_EQ(memcmp(edgeCopy, edge, sizeof(edge)), 0);
    for (int32_t k = 0; k < 3; ++k) {
      // The reference prediction goes to a local block; the wrapper is given no picture buffer at
      // all.
      uint8_t block[8 * kPitch];
      preds[k](block, kPitch, edge);
      EXPECT_EQ(cost[k], static_cast<uint32_t>(c.metric(src.data(), 16, block, kPitch))) << "cost " << k;
    }
  }
}

// ---------------------------------------------------------------------------
// Aligned copy

TEST(MemCopyAlign, CopiesExactlyTheCount) {
  const std::vector<uint8_t> src = Random(256, 70);
  // The counts are multiples of 16, and the largest leaves 48 bytes of dst to reveal an overrun.
  for (uint32_t n : {16u, 32u, 48u, 64u, 80u, 112u, 128u, 208u}) {
    SCOPED_TRACE("bytes " + std::to_string(n));
    alignas(16) uint8_t dst[256];
    memset(dst, 0xEE, sizeof(dst));
    // Holds the random bytes at an address that is a multiple of 16, as dst is.
    alignas(16) uint8_t in[256];
    memcpy(in, src.data(), sizeof(in));
    QZ264E_MemCopyAlign(dst, in, n);
    EXPECT_EQ(memcmp(dst, in, n), 0);
    for (uint32_t i = n; i < sizeof(dst); ++i) {
      ASSERT_EQ(dst[i], 0xEE) << "byte " << i;
    }
  }
}

}  // namespace

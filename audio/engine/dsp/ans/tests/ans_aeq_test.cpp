// The suppressor's adaptive spectral equaliser on synthetic spectra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ans.h"

namespace {

constexpr int kWidths[ANS_AEQ_BANDS] = {1, 2, 1, 2, 2, 3, 2, 4, 4, 4, 6, 6, 7, 8, 9, 11, 13, 15, 18, 20, 23, 27, 31, 38};

struct Handle {
  explicit Handle(uint8_t enable = 1)
  {
    int32_t err = -1;
    h = AeqCreateHandle(enable, 0, &err);
    EXPECT_EQ(ANS_AEQ_OK, err);
  }
  ~Handle() { AeqDeleteHandle(h); }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ANS_AEQ_CTRL_S Get()
  {
    ANS_AEQ_CTRL_S r{};
    EXPECT_EQ(ANS_AEQ_OK, AnsAeqControl(h, ANS_AEQ_CMD_GET, &r));
    return r;
  }
  AnsAeqHandle *h = nullptr;
};

// A spectrum whose band b has every bin at magnitude 10^(levelDb[b]/20),
// bins above 256 at 5.
std::vector<float> BandSpectrum(const float *levelDb)
{
  std::vector<float> x(2 * 513, 5.0f);
  for (int b = 0, k = 0; b < ANS_AEQ_BANDS; ++b)
    for (int i = 0; i < kWidths[b]; ++i, ++k) {
      x[2 * k] = std::pow(10.0f, levelDb[b] / 20.0f) * 0.6f;
      x[2 * k + 1] = std::pow(10.0f, levelDb[b] / 20.0f) * 0.8f;
    }
  return x;
}

int FirstBin(int band)
{
  int k = 0;
  for (int b = 0; b < band; ++b) k += kWidths[b];
  return k;
}

// Runs frames of the same spectrum; the last output.
std::vector<float> Steady(AnsAeqHandle *h, const std::vector<float> &x, int frames)
{
  std::vector<float> y;
  for (int f = 0; f < frames; ++f) {
    y = x;
    EXPECT_EQ(ANS_AEQ_OK, AnsAeqProcessByFreq(h, y.data()));
  }
  return y;
}

// Levels relative to their mean can only match the target up to the
// target's own mean (2.98 dB), so every band gets that one correction and
// the renormalisation leaves the shape alone: every bin comes out times
// 1 + 0.1 g, g the common band gain.
TEST(AnsAeq, SpectrumOfTheTargetShapeKeepsItsShape)
{
  Handle h;
  const ANS_AEQ_CTRL_S rec = h.Get();
  float level[ANS_AEQ_BANDS];
  double mean = 0.0;
  for (int b = 0; b < ANS_AEQ_BANDS; ++b) {
    level[b] = rec.target[b] + 60.0f;
    mean += rec.target[b] / ANS_AEQ_BANDS;
  }
  const double g = std::pow(10.0, 0.6004 * std::min(mean, 3.0) / 20.0);
  const std::vector<float> x = BandSpectrum(level);
  const std::vector<float> y = Steady(h.h, x, 400);
  for (int k = 0; k < ANS_AEQ_BINS; ++k) EXPECT_NEAR(1.0 + 0.1 * g, y[2 * k] / x[2 * k], 2e-3) << "bin " << k;
  for (int k = ANS_AEQ_BINS; k < 513; ++k) EXPECT_EQ(x[2 * k], y[2 * k]) << "bins above 256 are untouched";
}

TEST(AnsAeq, CorrectionsAreCutAtTheBandLimits)
{
  Handle h;
  float flat[ANS_AEQ_BANDS];
  for (float &v : flat) v = 50.0f;
  const std::vector<float> x = BandSpectrum(flat);
  const std::vector<float> y = Steady(h.h, x, 400);
  // Band 0 (target -24.4 dB) is cut to -3 dB, band 3 (6.8) to +4, band 12
  // (19.7) to +3 and band 22 (-14.1) to -2; each gain state settles at 0.6 of it.
  struct Case {
    int band;
    double limitDb;
  };
  const Case cases[] = {{0, -3.0}, {3, 4.0}, {12, 3.0}, {22, -2.0}};
  const double ref = y[2 * FirstBin(3)] / x[2 * FirstBin(3)] / std::pow(10.0, 0.6004 * 4.0 / 20.0);
  for (const Case &c : cases) {
    const int k = FirstBin(c.band);
    const double gainDb = 20.0 * std::log10(y[2 * k] / x[2 * k] / ref);
    EXPECT_NEAR(0.6004 * c.limitDb, gainDb, 0.01) << "band " << c.band;
  }
}

TEST(AnsAeq, ZeroSpectrumStaysZero)
{
  Handle h;
  std::vector<float> x(2 * 513, 0.0f);
  const std::vector<float> y = Steady(h.h, x, 5);
  for (float v : y) EXPECT_EQ(0.0f, v);
}

TEST(AnsAeq, DisabledHandlePassesAndDoesNotCount)
{
  Handle h(0);
  float flat[ANS_AEQ_BANDS];
  for (float &v : flat) v = 40.0f;
  const std::vector<float> x = BandSpectrum(flat);
  EXPECT_EQ(x, Steady(h.h, x, 3));
  EXPECT_EQ(0u, h.Get().frameCount);
  ANS_AEQ_CTRL_S on{};
  on.enable = 1;
  ASSERT_EQ(ANS_AEQ_OK, AnsAeqControl(h.h, ANS_AEQ_CMD_SET_ENABLE, &on));
  (void)Steady(h.h, x, 3);
  EXPECT_EQ(3u, h.Get().frameCount);
}

TEST(AnsAeq, ControlAndDefaults)
{
  Handle a, b;
  ANS_AEQ_CTRL_S r = a.Get();
  EXPECT_EQ(1, r.enable);
  EXPECT_EQ(1, r.spare);
  EXPECT_EQ(0u, r.rateCode);
  EXPECT_FLOAT_EQ(0.667f, r.corrScale);
  EXPECT_EQ(4, r.upperLow);
  EXPECT_EQ(-3, r.lowerLow);
  EXPECT_FLOAT_EQ(-24.4f, r.target[0]);
  EXPECT_FLOAT_EQ(-12.7f, r.target[23]);
  // The target curve is one copy for every handle.
  const ANS_AEQ_CTRL_S saved = r;
  r.target[5] = 1.5f;
  ASSERT_EQ(ANS_AEQ_OK, AnsAeqControl(a.h, ANS_AEQ_CMD_SET_TARGET, &r));
  EXPECT_FLOAT_EQ(1.5f, b.Get().target[5]);
  ASSERT_EQ(ANS_AEQ_OK, AnsAeqControl(a.h, ANS_AEQ_CMD_SET_TARGET, const_cast<ANS_AEQ_CTRL_S *>(&saved)));
  // Limits and scale of one handle only.
  r.upperLow = 6;
  r.lowerLow = -5;
  r.corrScale = 0.5f;
  ASSERT_EQ(ANS_AEQ_OK, AnsAeqControl(a.h, ANS_AEQ_CMD_SET_UPPER, &r));
  ASSERT_EQ(ANS_AEQ_OK, AnsAeqControl(a.h, ANS_AEQ_CMD_SET_LOWER, &r));
  ASSERT_EQ(ANS_AEQ_OK, AnsAeqControl(a.h, ANS_AEQ_CMD_SET_SCALE, &r));
  EXPECT_EQ(6, a.Get().upperLow);
  EXPECT_EQ(-5, a.Get().lowerLow);
  EXPECT_FLOAT_EQ(0.5f, a.Get().corrScale);
  EXPECT_EQ(4, b.Get().upperLow);
  const ANS_AEQ_CTRL_S before = a.Get();
  EXPECT_EQ(ANS_AEQ_OK, AnsAeqControl(a.h, 7, &r)) << "unknown commands do nothing";
  const ANS_AEQ_CTRL_S after = a.Get();
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
}

TEST(AnsAeq, ErrorCodes)
{
  int32_t err = -1;
  EXPECT_EQ(nullptr, AeqCreateHandle(1, 3, &err));
  EXPECT_EQ(ANS_AEQ_ERR_RATE, err);
  Handle h;
  std::vector<float> x(2 * 513, 1.0f);
  ANS_AEQ_CTRL_S r{};
  EXPECT_EQ(ANS_AEQ_ERR_NULL, AnsAeqProcessByFreq(nullptr, x.data()));
  EXPECT_EQ(ANS_AEQ_ERR_NULL, AnsAeqProcessByFreq(h.h, nullptr));
  EXPECT_EQ(ANS_AEQ_ERR_NULL, AnsAeqControl(nullptr, ANS_AEQ_CMD_GET, &r));
  EXPECT_EQ(ANS_AEQ_ERR_NULL, AnsAeqControl(h.h, ANS_AEQ_CMD_GET, nullptr));
  const char *text = nullptr;
  EXPECT_EQ(1, AnsAeqGetVersion(nullptr));
  EXPECT_EQ(0, AnsAeqGetVersion(&text));
  EXPECT_STREQ("AEQ 1.0.0", text);
}

}  // namespace

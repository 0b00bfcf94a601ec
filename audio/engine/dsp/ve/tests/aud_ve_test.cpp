// Voice enhancement: sizing, creation, control, frame processing and stages.
#include "ve_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the voice enhancement kernel through its C interface, from the sizing call to the filter
// design helper. The Ve wrapper makes an instance, sends it commands and deletes it; cases about
// bad records, a caller's own block or altered handles call the interface directly. Where one
// stage is studied, the others are switched off. Frames of 384 samples a channel run in sequence
// through one instance, because its state carries over from frame to frame. Random input comes
// from fixed seeds, so a failure can be repeated.
constexpr int kN = 384;

// Owns one kernel instance made in memory mode 0 and deletes it at the end of the scope. It must
// not be copied, or the same handle would be deleted twice.
struct Ve {
  void *h = nullptr;
  uint32_t ch;
  explicit Ve(uint32_t channels = 2, uint32_t rate = VE_RATE_48K) : ch(channels) {
    VE_CREATE_S rec{nullptr, 0, channels, rate, 0};
    // Starts as something other than VE_OK, so the check fails if VE_Create does not write it.
    uint32_t err = 1;
    h = VE_Create(&rec, &err);
    EXPECT_EQ(err, VE_OK);
  }
  ~Ve() {
    if (h) {
      EXPECT_EQ(VE_Delete(h), VE_OK);
    }
  }
  uint32_t Ctl(uint32_t cmd, VE_CTRL_S &r) { return VE_Control(h, cmd, &r); }
  void Switches(uint32_t ts, uint32_t eq, uint32_t vb, uint32_t drc) {
    VE_CTRL_S r{};
    r.tsSwitch = ts; r.eqSwitch = eq; r.vbSwitch = vb; r.drcSwitch = drc;
    // Commands 1 to 4 set the ts, eq, vb and drc switches in that order, and each reads its own
    // field, so one record serves for all four.
    for (uint32_t c = 1; c <= 4; ++c) ASSERT_EQ(Ctl(c, r), VE_OK);
  }
  void Scale(float s) {
    VE_CTRL_S r{};
    r.eqScale = s;
    ASSERT_EQ(Ctl(VE_CMD_SET_ADAPTIVE_EQ_GAIN, r), VE_OK);
  }
  uint32_t Curve(std::vector<float> v) {
    VE_CTRL_S r{};
    r.array = v.data();
    return Ctl(VE_CMD_SET_DIRECT_EQ_CURVE, r);
  }
  std::vector<float> GetCurve() {
    // -99 marks elements the kernel leaves alone, as it does with the last two at 16 kHz.
    std::vector<float> v(9, -99.0f);
    VE_CTRL_S r{};
    r.array = v.data();
    EXPECT_EQ(Ctl(VE_CMD_GET_DIRECT_EQ_CURVE, r), VE_OK);
    return v;
  }
  std::vector<int16_t> Run(const std::vector<int16_t> &in) {
    // VE_Process is given no length, so in must hold 384 samples for each channel or it would be
    // read past its end.
    std::vector<int16_t> out(in.size());
    EXPECT_EQ(VE_Process(h, in.data(), out.data()), VE_OK);
    return out;
  }
};

std::vector<int16_t> Noise(std::mt19937 &rng, uint32_t ch, int lo = -32768, int hi = 32767) {
  std::uniform_int_distribution<int> d(lo, hi);
  std::vector<int16_t> v(ch * kN);
  for (auto &s : v) s = static_cast<int16_t>(d(rng));
  return v;
}

TEST(VeSizing, ChanLenChecksRateAndChannels) {
  struct Case { uint32_t rate, ch, want; } cases[] = {
      {0, 1, VE_OK}, {2, 2, VE_OK}, {1, 2, VE_ERR_RATE}, {3, 1, VE_ERR_RATE},
      {4, 1, VE_ERR_RATE}, {0, 3, VE_ERR_CHANNELS}, {0, 0, VE_ERR_CHANNELS},
  };
  for (const auto &c : cases) {
    uint32_t len = 0;
    EXPECT_EQ(VE_GetChanLen(c.rate, c.ch, &len), c.want) << c.rate << "/" << c.ch;
    if (c.want == VE_OK) {
      EXPECT_EQ(len, 30248u);
    }
  }
  EXPECT_EQ(VE_GetChanLen(0, 1, nullptr), VE_ERR_NULL);
}

TEST(VeCreate, RefusesBadRecords) {
  // The 16 spare bytes keep block + 4 with the full length inside the array.
  alignas(16) static unsigned char block[VE_STATE_LEN + 16];
  // Each row spoils one thing and keeps the rest valid, so the code can come from that check
  // alone: the null address has a full length, the short length an aligned block.
  struct Case { VE_CREATE_S rec; uint32_t want; } cases[] = {
      {{nullptr, 0, 3, 0, 0}, VE_ERR_CHANNELS},
      {{nullptr, 0, 1, 1, 0}, VE_ERR_RATE},
      {{nullptr, 0, 1, 0, 2}, VE_ERR_MEM_MODE},
      {{nullptr, VE_STATE_LEN, 1, 0, 1}, VE_ERR_NULL},
      {{block, VE_STATE_LEN - 1, 1, 0, 1}, VE_ERR_MEM_LEN},
      {{block + 4, VE_STATE_LEN, 1, 0, 1}, VE_ERR_ALIGN},
  };
  for (const auto &c : cases) {
    uint32_t err = 0;
    EXPECT_EQ(VE_Create(&c.rec, &err), nullptr);
    EXPECT_EQ(err, c.want);
  }
  uint32_t err = 0;
  EXPECT_EQ(VE_Create(nullptr, &err), nullptr);
  EXPECT_EQ(err, VE_ERR_NULL);
  VE_CREATE_S ok{nullptr, 0, 1, 0, 0};
  EXPECT_EQ(VE_Create(&ok, nullptr), nullptr);
}

TEST(VeCreate, CallerBlockIsUsedAndKept) {
  // aligned_alloc wants a size that is a multiple of the alignment: 30248 is rounded up to 30256,
  // while the record still states the exact length.
  void *block = std::aligned_alloc(16, (VE_STATE_LEN + 15u) & ~15u);
  VE_CREATE_S rec{block, VE_STATE_LEN, 2, VE_RATE_16K, 1};
  uint32_t err = 1;
  void *h = VE_Create(&rec, &err);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(err, VE_OK);
  VE_CTRL_S r{};
  ASSERT_EQ(VE_Control(h, VE_CMD_GET_STATUS, &r), VE_OK);
  EXPECT_EQ(r.stateAddr, block);
  EXPECT_EQ(r.stateLen, VE_STATE_LEN);
  EXPECT_EQ(r.rateCode, VE_RATE_16K);
  EXPECT_EQ(r.memMode, 1u);
  std::mt19937 rng(5);
  auto in = Noise(rng, 2);
  std::vector<int16_t> out(in.size());
  EXPECT_EQ(VE_Process(h, in.data(), out.data()), VE_OK);
  // In mode 1 this must leave the block allocated; the write and the free below would otherwise
  // touch released memory.
  EXPECT_EQ(VE_Delete(h), VE_OK);
  std::memset(block, 0, VE_STATE_LEN);  // still ours
  std::free(block);
}

TEST(VeHandle, WrongMagicOrNullRefusedEverywhere) {
  Ve ve;
  VE_HANDLE_S fake;
  // fake shares its state pointer with the real handle. VE_Delete has to refuse it, because ve's
  // destructor still deletes the real one.
  std::memcpy(&fake, ve.h, sizeof fake);
  fake.magic = 0x33445567u;
  std::vector<int16_t> buf(2 * kN);
  VE_CTRL_S r{};
  EXPECT_EQ(VE_Process(&fake, buf.data(), buf.data()), VE_ERR_MAGIC);
  EXPECT_EQ(VE_Control(&fake, VE_CMD_GET_STATUS, &r), VE_ERR_MAGIC);
  EXPECT_EQ(VE_Delete(&fake), VE_ERR_MAGIC);

  EXPECT_EQ(VE_Process(nullptr, buf.data(), buf.data()), VE_ERR_NULL);
  EXPECT_EQ(VE_Process(ve.h, nullptr, buf.data()), VE_ERR_NULL);
  EXPECT_EQ(VE_Process(ve.h, buf.data(), nullptr), VE_ERR_NULL);
  EXPECT_EQ(VE_Control(nullptr, 0, &r), VE_ERR_NULL);
  EXPECT_EQ(VE_Control(ve.h, 0, nullptr), VE_ERR_NULL);
  EXPECT_EQ(VE_Delete(nullptr), VE_ERR_NULL);
  EXPECT_EQ(VE_Control(ve.h, 28, &r), VE_ERR_COMMAND);

  // a good magic over a damaged handle
  std::memcpy(&fake, ve.h, sizeof fake);
  fake.rateCode = 1;
  EXPECT_EQ(VE_Process(&fake, buf.data(), buf.data()), VE_ERR_RATE);
  // Puts the rate right again, so the null state is the one thing wrong.
  fake.rateCode = 0;
  fake.state = nullptr;
  EXPECT_EQ(VE_Process(&fake, buf.data(), buf.data()), VE_ERR_NULL);
  EXPECT_EQ(VE_Control(&fake, VE_CMD_GET_STATUS, &r), VE_ERR_NULL);
}

TEST(VeVersion, Banner) {
  EXPECT_EQ(VE_GetVersion(nullptr), VE_ERR_NULL);
  const char *t = nullptr;
  ASSERT_EQ(VE_GetVersion(&t), VE_OK);
  const std::string s(t);
  // Must come before substr: a shorter text would make size() - 17 wrap round. 17 is 15 visible
  // characters and CR LF.
  ASSERT_GE(s.size(), 17u);
  EXPECT_EQ(s.substr(s.size() - 17), "V100R001C00B016\r\n");
}

TEST(VeControl, DefaultsAfterCreation) {
  Ve ve(1);
  VE_CTRL_S r{};
  ASSERT_EQ(ve.Ctl(VE_CMD_GET_STATUS, r), VE_OK);
  EXPECT_EQ(r.tsSwitch + r.eqSwitch + r.vbSwitch + r.drcSwitch, 4u);
  EXPECT_EQ(r.channels, 1u);
  EXPECT_FLOAT_EQ(r.tsSlope, -0.5f);
  EXPECT_FLOAT_EQ(r.vbBoost, 2.0f);
  EXPECT_FLOAT_EQ(r.eqScale, 0.66f);
  EXPECT_FLOAT_EQ(r.drcFluctuation, 6.0f);
  EXPECT_FLOAT_EQ(r.drcTargetLevel, -9.0f);
  ASSERT_EQ(ve.Ctl(VE_CMD_GET_DRC_MAX_GAIN, r), VE_OK);
  EXPECT_FLOAT_EQ(r.drcMaxGain, 10.0f);
  ASSERT_EQ(ve.Ctl(VE_CMD_GET_DRC_AVG_GAIN, r), VE_OK);
  EXPECT_FLOAT_EQ(r.drcAvgGain, 1.0f);
  EXPECT_EQ(ve.GetCurve(), std::vector<float>(9, 0.0f));
}

TEST(VeControl, ValuesCheckedAndKeptOnError) {
  struct Case {
    uint32_t set, get;
    float VE_CTRL_S::*field;
    // NAN has a row of its own: comparisons such as < and > are false for it, so a check for too
    // low or too high alone would take it.
    float good, bad;
  } cases[] = {
      {5, 6, &VE_CTRL_S::tsSlope, 0.25f, 1.5f},
      {5, 6, &VE_CTRL_S::tsSlope, -1.0f, -1.01f},
      {7, 8, &VE_CTRL_S::eqScale, 1.0f, -0.1f},
      {11, 12, &VE_CTRL_S::vbBoost, 4.0f, 4.5f},
      {21, 22, &VE_CTRL_S::drcFluctuation, 12.0f, 12.5f},
      {23, 24, &VE_CTRL_S::drcTargetLevel, -30.0f, 0.5f},
      {25, 26, &VE_CTRL_S::drcMaxGain, 0.0f, 21.0f},
      {25, 26, &VE_CTRL_S::drcMaxGain, 20.0f, NAN},
  };
  for (const auto &c : cases) {
    Ve ve(1);
    VE_CTRL_S r{};
    r.*c.field = c.good;
    EXPECT_EQ(ve.Ctl(c.set, r), VE_OK) << c.set;
    r.*c.field = c.bad;
    EXPECT_EQ(ve.Ctl(c.set, r), VE_ERR_RANGE) << c.set;
    // Overwritten so that the get must supply the value; finding good shows that the refused set
    // did not replace it.
    r.*c.field = -99.0f;
    ASSERT_EQ(ve.Ctl(c.get, r), VE_OK);
    EXPECT_EQ(r.*c.field, c.good) << c.set;
  }
  Ve ve(1);
  VE_CTRL_S r{};
  r.eqSwitch = 2;
  EXPECT_EQ(ve.Ctl(VE_CMD_SET_EQ_SWITCH, r), VE_ERR_SWITCH);
  r.eqSwitch = 0;
  ASSERT_EQ(ve.Ctl(VE_CMD_SET_EQ_SWITCH, r), VE_OK);
  VE_CTRL_S st{};
  ASSERT_EQ(ve.Ctl(VE_CMD_GET_STATUS, st), VE_OK);
  EXPECT_EQ(st.eqSwitch, 0u);
  // The set record held tsSwitch 0, yet ts is still on: the command looked at eqSwitch alone.
  EXPECT_EQ(st.tsSwitch, 1u);
}

TEST(VeControl, CurveCheckedAndSizedByRate) {
  Ve ve(1);
  std::vector<float> good{1, 2, 3, 4, 5, 6, 7, 8, -20};
  ASSERT_EQ(ve.Curve(good), VE_OK);
  auto bad = good;
  // A single band just past the limit of 20 is enough to refuse the curve, and the one set before
  // stays.
  bad[4] = 20.5f;
  EXPECT_EQ(ve.Curve(bad), VE_ERR_RANGE);
  EXPECT_EQ(ve.GetCurve(), good);
  VE_CTRL_S r{};
  EXPECT_EQ(ve.Ctl(VE_CMD_SET_DIRECT_EQ_CURVE, r), VE_ERR_NULL);
  EXPECT_EQ(ve.Ctl(VE_CMD_GET_DIRECT_EQ_CURVE, r), VE_ERR_NULL);

  Ve low(1, VE_RATE_16K);
  std::vector<float> seven{1, 2, 3, 4, 5, 6, 7, 99, 99};  // the last two are not read
  // 99 is out of range, so VE_OK shows that just seven bands were checked.
  EXPECT_EQ(low.Curve(seven), VE_OK);
  auto got = low.GetCurve();
  EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 7),
            std::vector<float>(seven.begin(), seven.begin() + 7));
  EXPECT_EQ(got[7], -99.0f);
}

TEST(VeControl, FilterSections) {
  Ve ve(1);
  std::vector<float> a(19, 0.0f);
  VE_CTRL_S r{};
  r.array = a.data();
  for (float cnt : {0.0f, 4.0f, 1.5f}) {
    a[0] = cnt;
    EXPECT_EQ(ve.Ctl(VE_CMD_SET_VB_LP_FILTER, r), VE_ERR_SECTIONS) << cnt;
  }
  // the set after the generator starts empty at 48 kHz
  a.assign(19, 7.0f);
  ASSERT_EQ(ve.Ctl(VE_CMD_GET_VB_HLP_FILTER, r), VE_OK);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[1], 7.0f);
  ASSERT_EQ(ve.Ctl(VE_CMD_GET_VB_LP_FILTER, r), VE_OK);
  EXPECT_FLOAT_EQ(a[4], -1.935563f);  // first section's a1, written from element 0
  EXPECT_FLOAT_EQ(a[6], 1.0f);        // second section's b0

  for (uint32_t set : {13u, 15u, 17u, 19u}) {
    // Two sections: the count, then 2 * 6 coefficients. The get code is set + 1 and returns no
    // count, so out[0] matches in[1].
    std::vector<float> in{2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    r.array = in.data();
    ASSERT_EQ(ve.Ctl(set, r), VE_OK) << set;
    std::vector<float> out(13, -1.0f);
    r.array = out.data();
    ASSERT_EQ(ve.Ctl(set + 1, r), VE_OK);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 12),
              std::vector<float>(in.begin() + 1, in.end())) << set;
    r.array = nullptr;
    EXPECT_EQ(ve.Ctl(set, r), VE_ERR_NULL);
    EXPECT_EQ(ve.Ctl(set + 1, r), VE_ERR_NULL);
  }
}

TEST(VeProcess, PassThroughCases) {
  // Stage switches (ts, eq, vb, drc) that leave the signal as it was: all
  // off; shaping with slope 0; the equaliser at 0 dB everywhere; the bass
  // with its default (silent) generator.
  struct Case { const char *name; uint32_t ts, eq, vb; } cases[] = {
      {"off", 0, 0, 0}, {"shaping slope 0", 1, 0, 0}, {"eq 0 dB", 0, 1, 0}, {"bass default", 0, 0, 1},
  };
  std::mt19937 rng(1);
  for (const auto &c : cases) {
    Ve ve(2);
    ve.Switches(c.ts, c.eq, c.vb, 0);
    VE_CTRL_S r{};
    r.tsSlope = 0.0f;
    ASSERT_EQ(ve.Ctl(VE_CMD_SET_TS_SLOPE, r), VE_OK);
    // With the scale at 0 the adaptive part adds nothing; the default 0.66 would let the equaliser
    // move the signal although the curve is flat.
    ve.Scale(0.0f);
    for (int f = 0; f < 50; ++f) {
      auto in = Noise(rng, 2, -20000, 20000);
      // Both ends of the int16 range must come back exactly too, so nothing may limit them while
      // drc is off.
      if (f == 0) { in[0] = 32767; in[1] = -32768; }
      ASSERT_EQ(ve.Run(in), in) << c.name << " frame " << f;
    }
  }
}

TEST(VeProcess, InPlaceMatchesSeparateBuffers) {
  Ve a(2), b(2);
  std::mt19937 rng(2);
  for (int f = 0; f < 20; ++f) {
    auto in = Noise(rng, 2, -8000, 8000);
    // Must run before the in-place call, which overwrites in. Both instances have the same
    // settings and history, so their outputs have to agree exactly.
    auto out = a.Run(in);
    ASSERT_EQ(VE_Process(b.h, in.data(), in.data()), VE_OK);
    ASSERT_EQ(in, out) << f;
  }
}

TEST(VeProcess, BassAddsOnlyWithLoadedLowPass) {
  auto run = [](bool load) {
    Ve ve(1);
    ve.Switches(0, 0, 1, 0);
    if (load) {
      float b[3], a[3];
      // Mode 0 is low-pass. The 80 Hz tone below lies under its 150 Hz cut-off, so the bass stage
      // has something to work on.
      LP_HP_IirFilter2(b, a, 150.0f, 0.7071f, 0.0f, 48000.0f);
      std::vector<float> set{1, b[0], b[1], b[2], a[0], a[1], a[2]};
      VE_CTRL_S r{};
      r.array = set.data();
      EXPECT_EQ(ve.Ctl(VE_CMD_SET_VB_LP_FILTER, r), VE_OK);
    }
    long diff = 0;
    for (int f = 0; f < 100; ++f) {
      std::vector<int16_t> in(kN);
      for (int i = 0; i < kN; ++i)
        in[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 80.0 * (f * kN + i) / 48000.0));
      auto out = ve.Run(in);
      for (int i = 0; i < kN; ++i) diff += std::labs(long(out[i]) - in[i]);
    }
    return diff;
  };
  EXPECT_EQ(run(false), 0);
  EXPECT_GT(run(true), 0);
}

// Every stage on, 30 s of full-scale stereo noise: nothing beyond +-0.999.
TEST(VeProcess, FullScaleNoiseStaysInsideLimits) {
  for (bool hot : {false, true}) {
    Ve ve(2);
    if (hot) {
      ASSERT_EQ(ve.Curve(std::vector<float>(9, 20.0f)), VE_OK);
      VE_CTRL_S r{};
      r.vbBoost = 4.0f;
      ASSERT_EQ(ve.Ctl(VE_CMD_SET_VB_BOOST, r), VE_OK);
      r.drcMaxGain = 20.0f;
      ASSERT_EQ(ve.Ctl(VE_CMD_SET_DRC_MAX_GAIN, r), VE_OK);
      r.tsSlope = 1.0f;
      ASSERT_EQ(ve.Ctl(VE_CMD_SET_TS_SLOPE, r), VE_OK);
      float b[3], a[3];
      LP_HP_IirFilter2(b, a, 200.0f, 0.7071f, 0.0f, 48000.0f);
      std::vector<float> set{1, b[0], b[1], b[2], a[0], a[1], a[2]};
      r.array = set.data();
      ASSERT_EQ(ve.Ctl(VE_CMD_SET_VB_LP_FILTER, r), VE_OK);
      ASSERT_EQ(ve.Ctl(VE_CMD_SET_VB_HLP_FILTER, r), VE_OK);
    }
    std::mt19937 rng(hot ? 11 : 10);
    // 0.999 * 32768 = 32735.2, cut to 32735.
    const int limit = static_cast<int>(0.999 * 32768);
    int peak = 0;
    for (int f = 0; f < 3750; ++f) {
      auto out = ve.Run(Noise(rng, 2));
      for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
      VE_CTRL_S r{};
      ASSERT_EQ(ve.Ctl(VE_CMD_GET_DRC_AVG_GAIN, r), VE_OK);
      // An int16 sample cannot show a NaN, so the gain is what reveals one inside the compressor.
      ASSERT_TRUE(std::isfinite(r.drcAvgGain)) << f;
      ASSERT_LE(peak, limit) << "hot " << hot << " frame " << f;
    }
  }
}

// The compressor's gain never goes beyond its maximum makeup gain, whatever
// the level (quiet speech-like bursts, loud noise, silence).
TEST(VeCompressor, GainBoundedByMaximumMakeup) {
  struct Case { float maxGain; int amp; } cases[] = {
      {0, 300}, {1, 300}, {10, 300}, {20, 300}, {20, 32767}, {5, 0}};
  for (const auto &c : cases) {
    Ve ve(1);
    ve.Switches(0, 0, 0, 1);
    VE_CTRL_S r{};
    r.drcMaxGain = c.maxGain;
    ASSERT_EQ(ve.Ctl(VE_CMD_SET_DRC_MAX_GAIN, r), VE_OK);
    std::mt19937 rng(3);
    for (int f = 0; f < 1000; ++f) {
      // Frames 0 to 24 are quiet and 25 to 49 loud: for amp 300 the noise amplitude switches
      // between 10 and 300, so the gain has level changes to follow.
      const int a = (f / 25) % 2 ? c.amp : c.amp / 30;  // 200 ms bursts
      auto in = Noise(rng, 1, -a, a);
      ve.Run(in);
      ASSERT_EQ(ve.Ctl(VE_CMD_GET_DRC_AVG_GAIN, r), VE_OK);
      ASSERT_TRUE(std::isfinite(r.drcAvgGain));
      // The factor leaves room for float rounding. With a maximum of 0 it leaves none: together
      // with the next check the gain has to be exactly 0.
      ASSERT_LE(r.drcAvgGain, c.maxGain * 1.0001f) << c.maxGain << "/" << c.amp << " frame " << f;
      ASSERT_GE(r.drcAvgGain, 0.0f);
    }
  }
}

// The equaliser's response at each band centre equals the commanded gain.
TEST(VeEqualiser, ResponseAtBandCentres) {
  const double fc48[9] = {62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  const double fc16[7] = {48, 96, 192, 384, 768, 1536, 3072};
  struct Case { uint32_t rate; int band; float gain; } cases[] = {
      {VE_RATE_48K, 0, 6}, {VE_RATE_48K, 1, -6}, {VE_RATE_48K, 2, 12}, {VE_RATE_48K, 3, -12},
      {VE_RATE_48K, 4, 3}, {VE_RATE_48K, 5, -20}, {VE_RATE_48K, 6, 9}, {VE_RATE_48K, 7, -3},
      {VE_RATE_48K, 8, 6}, {VE_RATE_16K, 0, 6}, {VE_RATE_16K, 3, -9}, {VE_RATE_16K, 6, 6},
  };
  for (const auto &c : cases) {
    Ve ve(1, c.rate);
    ve.Switches(0, 1, 0, 0);
    ve.Scale(0.0f);
    const bool low = c.rate == VE_RATE_16K;
    std::vector<float> curve(9, 0.0f);
    curve[c.band] = c.gain;
    ASSERT_EQ(ve.Curve(curve), VE_OK);
    const double fs = low ? 16000.0 : 48000.0;
    const double fc = low ? fc16[c.band] : fc48[c.band];
    // Boosts start low to stay clear of the output limit: 0.05 at +12 dB is about 0.2. Cuts start
    // high so that rounding stays small beside the result: 0.5 at -20 dB is 0.05.
    const double amp = c.gain > 0 ? 0.05 : 0.5;
    double inE = 0, outE = 0;
    // The first half, 125 * 384 = 48000 samples, is skipped so that the filters' start-up response
    // has died away.
    const int frames = 250, settle = 125;
    for (int f = 0; f < frames; ++f) {
      std::vector<int16_t> in(kN);
      for (int i = 0; i < kN; ++i)
        in[i] = static_cast<int16_t>(std::lround(32768 * amp * std::sin(2 * M_PI * fc * (f * kN + i) / fs)));
      auto out = ve.Run(in);
      if (f < settle) continue;
      for (int i = 0; i < kN; ++i) {
        inE += double(in[i]) * in[i];
        outE += double(out[i]) * out[i];
      }
    }
    // Energies, not amplitudes, are compared, hence 10 and not 20: -20 dB is an energy ratio of
    // 0.01.
    const double db = 10 * std::log10(outE / inE);
    EXPECT_NEAR(db, c.gain, 0.5) << "rate " << c.rate << " band " << c.band;
  }
}

TEST(VeFilterDesign, LowAndHighPass) {
  float b[3], a[3];
  // At 0 Hz (z = 1) the response is the sum of b over the sum of a; at the Nyquist frequency (z =
  // -1) the middle terms change sign.
  LP_HP_IirFilter2(b, a, 1000.0f, 0.7071f, 0.0f, 48000.0f);
  EXPECT_NEAR((b[0] + b[1] + b[2]) / (a[0] + a[1] + a[2]), 1.0, 1e-4);  // DC gain 1
  LP_HP_IirFilter2(b, a, 1000.0f, 0.7071f, 1.0f, 48000.0f);
  EXPECT_NEAR(b[0] + b[1] + b[2], 0.0, 1e-6);                              // no DC
  EXPECT_NEAR((b[0] - b[1] + b[2]) / (a[0] - a[1] + a[2]), 1.0, 1e-4);   // Nyquist gain 1
}

}  // namespace

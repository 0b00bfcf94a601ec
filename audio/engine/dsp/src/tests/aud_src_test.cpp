// Sample-rate converter: signal quality, frame joins, rate pairs, memory
// modes, the status codes and saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <samplerate.h>

#include "aud_src.h"
#include "aud_src_fir.h"

namespace {

// Exercises the converter mostly through SRC_Create, SRC_Process and SRC_Control, and calls the
// FIR functions directly where a single filter or helper matters. Src owns one object per test,
// Tone makes the input, Convert feeds it frame by frame and ResidualDb measures how clean the
// resulting sine is. Filter history carries over between calls on the same object, so tests that
// compare two runs use separate objects. The rate constants are the codes the converter takes and
// also indices into kSrcRates.
constexpr uint32_t k8k = 0, k16k = 1, k22k = 2, k32k = 3, k44k = 4, k48k = 5, k96k = 6, k192k = 7;
// Output buffers are filled with this value before a call, so a write by a refused call, or one
// past the reported count, shows up as a change.
constexpr int16_t kSentinel = 0x5A5A;

// Creates an object and deletes it at the end of the scope. After a refused creation obj is null
// and error holds the status, so tests can look at both.
struct Src {
  SRC_Obj* obj = nullptr;
  uint32_t error = 0xFFFFFFFFu;
  // In memory mode 1 the object works inside this block, so it has to live as long as obj does.
  // The destructor body deletes obj before the members go away.
  alignas(8) unsigned char block[SRC_STATE_SIZE_CALLER + 8];
  Src(uint32_t in, uint32_t out, uint32_t memMode = 0, uint32_t bits32 = 0) {
    // Mode 0 ignores the state pointer and overwrites the size, so the block can be passed in both
    // modes.
    SRC_Params p{memMode == 1 ? SRC_STATE_SIZE_CALLER : 0u, block, memMode, in, out, bits32};
    obj = SRC_Create(&g_SrcFxns, &p, &error);
  }
  ~Src() {
    if (obj) SRC_Delete(obj);
  }
  // A copy would delete the same object twice, and in mode 1 its obj would still point into the
  // block of the first one.
  Src(const Src&) = delete;
  Src& operator=(const Src&) = delete;
};

// Gives 10 ms of input, such as 480 samples at 48 kHz. At 22.05 kHz that would be 220.5 samples,
// so the 20 ms frame of 441 is used instead.
int32_t FrameOf(uint32_t code) {
  const uint32_t r = kSrcRates[code];
  if (r == 44100) return 441;
  if (r == 22050) return 441;
  return static_cast<int32_t>(r / 100);
}

std::vector<int16_t> Tone(double freq, double rate, double amp, size_t n) {
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * freq * i / rate)));
  return x;
}

// Runs x through the converter in frames of `frame` samples.
std::vector<int16_t> Convert(Src& s, uint32_t in, uint32_t out, const std::vector<int16_t>& x, int32_t frame) {
  std::vector<int16_t> y;
  // The steepest ratio converted through here is 1:6, so eight times the input frame holds the
  // output of any call.
  std::vector<int16_t> buf(8 * static_cast<size_t>(frame) + 8);
  // Samples left over after the last whole frame are not converted, so callers pass a multiple of
  // the frame length.
  for (size_t i = 0; i + frame <= x.size(); i += frame) {
    int32_t n = 0;
    EXPECT_EQ(SRC_OK, SRC_Process(s.obj, x.data() + i, frame, in, buf.data(), &n, out));
    y.insert(y.end(), buf.begin(), buf.begin() + n);
  }
  return y;
}

// Least-squares fit of a sine at `freq` plus DC; returns residual power relative to the fitted tone in dB.
double ResidualDb(const std::vector<int16_t>& y, size_t from, size_t to, double freq, double rate) {
  double a[3][3] = {}, b[3] = {};
  for (size_t i = from; i < to; ++i) {
    // The absolute index i sets the phase, so the fit and the residual loop below use the same
    // time base wherever the range starts.
    const double v[3] = {std::sin(2 * M_PI * freq * i / rate), std::cos(2 * M_PI * freq * i / rate), 1.0};
    for (int r = 0; r < 3; ++r) {
      b[r] += v[r] * y[i];
      for (int c = 0; c < 3; ++c) a[r][c] += v[r] * v[c];
    }
  }
  // Gaussian elimination on the 3x3 normal equations.
  for (int c = 0; c < 3; ++c)
    for (int r = c + 1; r < 3; ++r) {
      // No pivoting is needed: over many periods the diagonal holds about N/2, N/2 and N, while
      // the other entries stay small.
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 3; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  double coef[3];
  // Back substitution starts from the last row, because each coefficient needs those after it.
  for (int r = 2; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < 3; ++k) s -= a[r][k] * coef[k];
    coef[r] = s / a[r][r];
  }
  double res = 0, sig = 0;
  for (size_t i = from; i < to; ++i) {
    // The DC term is left out of the tone, so an offset counts neither as signal nor as residual.
    const double t = coef[0] * std::sin(2 * M_PI * freq * i / rate) + coef[1] * std::cos(2 * M_PI * freq * i / rate);
    res += (y[i] - t - coef[2]) * (y[i] - t - coef[2]);
    sig += t * t;
  }
  // A limit of -55 dB means the residual power is about 3.2 millionths of the tone's, or 0.18
  // percent in amplitude. A perfect fit gives minus infinity, which also passes an upper limit.
  return 10 * std::log10(res / sig);
}

TEST(SrcQuality, SineResidualAfterFitIsFarDown) {
  struct Case { uint32_t in, out; } cases[] = {{k16k, k48k}, {k48k, k8k}, {k32k, k48k}, {k48k, k16k}, {k8k, k16k}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << "->" << c.out);
    Src s(c.in, c.out);
    ASSERT_NE(nullptr, s.obj);
    const double rin = kSrcRates[c.in], rout = kSrcRates[c.out];
    // One second of input, so the output must hold exactly as many samples as the output rate.
    const auto x = Tone(1234.5, rin, 16384.0, static_cast<size_t>(rin));
    const auto y = Convert(s, c.in, c.out, x, FrameOf(c.in));
    ASSERT_EQ(static_cast<size_t>(rout), y.size());
    // The first twentieth of a second is skipped, 2400 samples at 48 kHz, so that the filter's
    // start from silence does not count as distortion.
    const double ours = ResidualDb(y, static_cast<size_t>(rout / 20), y.size(), 1234.5, rout);
    EXPECT_LE(ours, -55.0);
    // The same input through libsamplerate, recorded beside ours for comparison only.
    std::vector<float> fin(x.begin(), x.end()), fout(y.size() + 64);
    SRC_DATA d{};
    d.data_in = fin.data();
    d.input_frames = static_cast<long>(fin.size());
    d.data_out = fout.data();
    d.output_frames = static_cast<long>(fout.size());
    // libsamplerate defines the ratio as output over input, so 16 to 48 kHz is 3.0.
    d.src_ratio = rout / rin;
    ASSERT_EQ(0, src_simple(&d, SRC_SINC_FASTEST, 1));
    std::vector<int16_t> peer(static_cast<size_t>(d.output_frames_gen));
    // The floats went in with 16-bit values rather than scaled to 1.0, so the result needs
    // rounding but no factor.
    for (size_t i = 0; i < peer.size(); ++i) peer[i] = static_cast<int16_t>(std::lround(fout[i]));
    // The last 50 ms are left out as well, since the one-shot conversion runs out of input there.
    const double theirs = ResidualDb(peer, static_cast<size_t>(rout / 20), peer.size() - static_cast<size_t>(rout / 20), 1234.5, rout);
    RecordProperty("residual_" + std::to_string(kSrcRates[c.in]) + "_" + std::to_string(kSrcRates[c.out]),
                   std::to_string(ours) + " dB, libsamplerate " + std::to_string(theirs) + " dB");
  }
}

TEST(SrcQuality, FractionalPathKeepsToneFrequency) {
  Src s(k44k, k48k);
  ASSERT_NE(nullptr, s.obj);
  // Five seconds are 500 frames of 441 samples, which give 500 times 480, or 240000, output
  // samples.
  const auto x = Tone(3000.0, 44100.0, 16384.0, 44100 * 5);
  const auto y = Convert(s, k44k, k48k, x, 441);
  ASSERT_EQ(48000u * 5, y.size());
  // Phase of the tone in 0.1 s segments, unwrapped; its slope is the frequency error.
  std::vector<double> phase;
  // Segment 0 is skipped because it contains the start from silence. Each segment of 4800 samples
  // holds 300 whole periods of 3 kHz, so the sine and cosine sums do not leak into each other.
  for (size_t seg = 1; seg < 50; ++seg) {
    double sn = 0, cs = 0;
    for (size_t i = seg * 4800; i < (seg + 1) * 4800; ++i) {
      sn += y[i] * std::sin(2 * M_PI * 3000.0 * i / 48000.0);
      cs += y[i] * std::cos(2 * M_PI * 3000.0 * i / 48000.0);
    }
    // For an output sin(wt + p) the sine sum is proportional to cos p and the cosine sum to sin p,
    // so this argument order gives p itself.
    double ph = std::atan2(cs, sn);
    while (!phase.empty() && ph - phase.back() > M_PI) ph -= 2 * M_PI;
    while (!phase.empty() && ph - phase.back() < -M_PI) ph += 2 * M_PI;
    phase.push_back(ph);
  }
  // Converts radians into hertz: 49 segments span 48 steps of 0.1 s, so the phase change is
  // divided by 2 pi times 4.8 s.
  const double drift = (phase.back() - phase.front()) / (2 * M_PI * 0.1 * (phase.size() - 1));
  EXPECT_LT(std::fabs(drift), 0.2);
  EXPECT_LE(ResidualDb(y, 4800, y.size(), 3000.0, 48000.0), -30.0);
}

// Frames join without a seam: frame-by-frame output equals one long call.
TEST(SrcFrames, FramesJoinLikeOneCall) {
  // The fractional pairs are absent because they accept one frame length only, so the single long
  // call would be refused. The last row uses frames of 6 samples, giving 2 out per call, so the
  // joins come very often.
  struct Case { uint32_t in, out; int32_t frame; } cases[] = {
      {k16k, k48k, 160}, {k48k, k8k, 480}, {k32k, k48k, 320}, {k48k, k32k, 480},
      {k8k, k32k, 80},   {k192k, k48k, 1920}, {k16k, k96k, 160}, {k48k, k16k, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << "->" << c.out);
    const auto x = Tone(700.0, kSrcRates[c.in], 12000.0, static_cast<size_t>(c.frame) * 10);
    // Two objects are needed, since the history left by the first run would change the start of
    // the second.
    Src a(c.in, c.out), b(c.in, c.out);
    const auto framed = Convert(a, c.in, c.out, x, c.frame);
    const auto whole = Convert(b, c.in, c.out, x, static_cast<int32_t>(x.size()));
    EXPECT_EQ(whole, framed);
  }
}

TEST(SrcFrames, OutputCounts) {
  // The last row feeds a single sample at 2:3, which is 1.5 samples of output, and expects a count
  // of 1.
  struct Case { uint32_t in, out; int32_t n, expect; } cases[] = {
      {k44k, k48k, 441, 480}, {k48k, k44k, 480, 441}, {k22k, k48k, 441, 960}, {k48k, k22k, 960, 441},
      {k8k, k48k, 80, 480},   {k48k, k32k, 480, 320}, {k32k, k48k, 320, 480}, {k96k, k32k, 960, 320},
      {k22k, k44k, 441, 882}, {k32k, k48k, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << "->" << c.out);
    Src s(c.in, c.out);
    ASSERT_NE(nullptr, s.obj);
    std::vector<int16_t> x(c.n, 1000), y(2000, kSentinel);
    // Starts at a value no conversion reports, so a count that was not written cannot match.
    int32_t n = -1;
    ASSERT_EQ(SRC_OK, SRC_Process(s.obj, x.data(), c.n, c.in, y.data(), &n, c.out));
    EXPECT_EQ(c.expect, n);
    EXPECT_EQ(kSentinel, y[c.expect]) << "wrote past the reported count";
  }
}

TEST(SrcPairs, RealRatioMustBeClassRatio) {
  // A whole ratio is not enough: 16 to 192 kHz is exactly 1:12 and is refused, while 32 to 192 kHz
  // at 1:6 is accepted.
  struct Case { uint32_t in, out, expect; } cases[] = {
      {k16k, k22k, SRC_ERR_RATIO}, {k22k, k16k, SRC_ERR_RATIO}, {k8k, k22k, SRC_ERR_RATIO},
      {k22k, k8k, SRC_ERR_RATIO},  {k44k, k192k, SRC_ERR_RATIO}, {k16k, k192k, SRC_ERR_RATIO},
      {k32k, k48k, SRC_OK},        {k48k, k32k, SRC_OK},         {k22k, k44k, SRC_OK},
      {k8k, k48k, SRC_OK},         {k48k, k192k, SRC_OK},        {k32k, k192k, SRC_OK}};
  for (const auto& c : cases) {
    Src s(c.in, c.out);
    EXPECT_EQ(c.expect, s.error) << c.in << "->" << c.out;
    EXPECT_EQ(c.expect == SRC_OK, s.obj != nullptr);
  }
}

// Every status code from the call that gives it, the output untouched.
TEST(SrcErrors, EachCodeFromItsCall) {
  // The alignment makes block + 4 reliably misaligned, and the extra bytes leave room behind that
  // shifted address.
  alignas(8) static unsigned char block[SRC_STATE_SIZE_OWN + 16];
  // A copy of the real table with one field changed, so the magic is the sole reason for the
  // refusal.
  SRC_Fxns wrongMagic = g_SrcFxns;
  wrongMagic.magic = 0x12345678;
  // Each row breaks one thing and keeps the rest valid, so the status shows which check answered.
  struct CreateCase { const char* what; const SRC_Fxns* fxns; SRC_Params params; uint32_t expect; } creates[] = {
      {"null table", nullptr, {0, nullptr, 0, k16k, k48k, 0}, SRC_ERR_NULL},
      {"mode 1 without block", &g_SrcFxns, {SRC_STATE_SIZE_CALLER, nullptr, 1, k16k, k48k, 0}, SRC_ERR_NULL},
      {"mode 1 with mode 0 size", &g_SrcFxns, {SRC_STATE_SIZE_OWN, block, 1, k16k, k48k, 0}, SRC_ERR_SIZE},
      {"mode 1 one byte short", &g_SrcFxns, {SRC_STATE_SIZE_CALLER - 1, block, 1, k16k, k48k, 0}, SRC_ERR_SIZE},
      {"memory mode 2", &g_SrcFxns, {0, nullptr, 2, k16k, k48k, 0}, SRC_ERR_MEMMODE},
      {"rate code 8", &g_SrcFxns, {0, nullptr, 0, 8, k48k, 0}, SRC_ERR_RATE_CODE},
      {"output code 8", &g_SrcFxns, {0, nullptr, 0, k16k, 8, 0}, SRC_ERR_RATE_CODE},
      {"16 -> 22.05 kHz", &g_SrcFxns, {0, nullptr, 0, k16k, k22k, 0}, SRC_ERR_RATIO},
      {"block not 8-aligned", &g_SrcFxns, {SRC_STATE_SIZE_CALLER, block + 4, 1, k16k, k48k, 0}, SRC_ERR_ALIGN},
      {"equal rates", &g_SrcFxns, {0, nullptr, 0, k48k, k48k, 0}, SRC_ERR_SAME_RATE},
      {"table magic", &wrongMagic, {0, nullptr, 0, k16k, k48k, 0}, SRC_ERR_MAGIC}};
  for (auto& c : creates) {
    uint32_t err = 0;
    EXPECT_EQ(nullptr, SRC_Create(c.fxns, &c.params, &err)) << c.what;
    EXPECT_EQ(c.expect, err) << c.what;
  }
  SRC_Params ok{0, nullptr, 0, k16k, k48k, 0};
  // Without an error pointer there is nowhere to put a status, so the null result is the only sign
  // of failure.
  EXPECT_EQ(nullptr, SRC_Create(&g_SrcFxns, &ok, nullptr));

  Src s(k44k, k48k);
  Src dec(k48k, k16k);
  ASSERT_NE(nullptr, s.obj);
  ASSERT_NE(nullptr, dec.obj);
  // All fields are zero, so the magic does not match and the table pointer in the object is not
  // followed.
  SRC_Obj forged{};
  std::vector<int16_t> x(1000, 1000);
  struct ProcCase { const char* what; SRC_Obj* obj; int32_t n; uint32_t in, out; bool nullOut; uint32_t expect; } procs[] = {
      {"null object", nullptr, 441, k44k, k48k, false, SRC_ERR_NULL},
      {"null output", s.obj, 441, k44k, k48k, true, SRC_ERR_NULL},
      {"object magic", &forged, 441, k44k, k48k, false, SRC_ERR_MAGIC},
      {"no samples", s.obj, 0, k44k, k48k, false, SRC_ERR_FRAME},
      {"440 at 44.1 kHz", s.obj, 440, k44k, k48k, false, SRC_ERR_FRAME},
      {"479 into the 3:1 decimator", dec.obj, 479, k48k, k16k, false, SRC_ERR_FRAME},
      {"479 at 48 kHz to 44.1 kHz", s.obj, 479, k48k, k44k, false, SRC_ERR_FRAME},
      {"code above 7", s.obj, 441, 9, k48k, false, SRC_ERR_RATE_CODE},
      {"equal codes", s.obj, 441, k48k, k48k, false, SRC_ERR_SAME_RATE},
      {"new pair not a class ratio", s.obj, 441, k16k, k22k, false, SRC_ERR_RATIO}};
  for (const auto& c : procs) {
    // A fresh buffer for each row and a comparison of its whole length catch a stray write at any
    // position.
    std::vector<int16_t> y(2000, kSentinel);
    int32_t n = 77;
    EXPECT_EQ(c.expect, SRC_Process(c.obj, x.data(), c.n, c.in, c.nullOut ? nullptr : y.data(), &n, c.out)) << c.what;
    EXPECT_EQ(std::vector<int16_t>(2000, kSentinel), y) << c.what;
  }
  SRC_ControlRecord rec{};
  EXPECT_EQ(SRC_ERR_COMMAND, SRC_Control(s.obj, 9, &rec));
  EXPECT_EQ(SRC_ERR_NULL, SRC_Control(s.obj, SRC_CMD_GET_PARAMS, nullptr));
  EXPECT_EQ(SRC_ERR_MAGIC, SRC_Control(&forged, SRC_CMD_GET_PARAMS, &rec));
  // SRC_CMD_SET_STATE is given one wrong field at a time: first the size with a good address, then
  // a shifted address with the right size, then no address.
  rec.word[0] = SRC_STATE_SIZE_OWN;
  rec.addr[0] = block;
  EXPECT_EQ(SRC_ERR_SIZE, SRC_Control(s.obj, SRC_CMD_SET_STATE, &rec));
  rec.word[0] = SRC_STATE_SIZE_CALLER;
  rec.addr[0] = block + 4;
  EXPECT_EQ(SRC_ERR_ALIGN, SRC_Control(s.obj, SRC_CMD_SET_STATE, &rec));
  rec.addr[0] = nullptr;
  EXPECT_EQ(SRC_ERR_NULL, SRC_Control(s.obj, SRC_CMD_SET_STATE, &rec));
  EXPECT_EQ(SRC_ERR_NULL, SRC_Delete(nullptr));
  EXPECT_EQ(SRC_ERR_MAGIC, SRC_Delete(&forged));
  // The refused pair left the object converting 44.1 -> 48 kHz.
  std::vector<int16_t> y(2000);
  int32_t n = 0;
  EXPECT_EQ(SRC_OK, SRC_Process(s.obj, x.data(), 441, k44k, y.data(), &n, k48k));
  EXPECT_EQ(480, n);
}

TEST(SrcMemory, CallerBlockIsExactly3772Bytes) {
  Src own(k16k, k48k, 0);
  ASSERT_NE(nullptr, own.obj);
  Src caller(k16k, k48k, 1);
  ASSERT_NE(nullptr, caller.obj);
  SRC_ControlRecord rec{};
  ASSERT_EQ(SRC_OK, SRC_Control(caller.obj, SRC_CMD_GET_STATE, &rec));
  EXPECT_EQ(SRC_STATE_SIZE_CALLER, rec.word[0]);
  // The address must be the test's own block, which shows that mode 1 works in place instead of in
  // a copy.
  EXPECT_EQ(static_cast<void*>(caller.block), rec.addr[1]);
  ASSERT_EQ(SRC_OK, SRC_Control(caller.obj, SRC_CMD_GET_PARAMS, &rec));
  EXPECT_EQ(k16k, rec.word[1]);
  EXPECT_EQ(k48k, rec.word[2]);
  EXPECT_EQ(1u, rec.word[3]);
  // Calls SRC_Create directly because Src keeps its parameters local, and the size written back
  // for mode 0 is checked here.
  SRC_Params p{0, nullptr, 0, k16k, k48k, 0};
  uint32_t err = 1;
  SRC_Obj* o = SRC_Create(&g_SrcFxns, &p, &err);
  ASSERT_NE(nullptr, o);
  EXPECT_EQ(SRC_STATE_SIZE_OWN, p.size);
  EXPECT_EQ(SRC_OK, SRC_Delete(o));
  // Both modes convert alike.
  const auto x = Tone(440.0, 16000.0, 9000.0, 1600);
  EXPECT_EQ(Convert(own, k16k, k48k, x, 160), Convert(caller, k16k, k48k, x, 160));
}

TEST(SrcHistory, ResetAndNewCodesStartFromSilence) {
  // One loud frame fills the filter history, so any of it that survives would be heard in the
  // silent frame that follows.
  const auto x = Tone(440.0, 16000.0, 20000.0, 160);
  const std::vector<int16_t> zeros(480, 0);
  struct Case { const char* what; bool reset; uint32_t out2; } cases[] = {
      {"control reset", true, k48k}, {"new codes in process", false, k32k}};
  for (const auto& c : cases) {
    Src s(k16k, k48k);
    std::vector<int16_t> y(960, kSentinel);
    int32_t n = 0;
    ASSERT_EQ(SRC_OK, SRC_Process(s.obj, x.data(), 160, k16k, y.data(), &n, k48k));
    SRC_ControlRecord rec{};
    if (c.reset) {
      // The reset makes no use of the record, but SRC_Control refuses a null one.
      ASSERT_EQ(SRC_OK, SRC_Control(s.obj, SRC_CMD_RESET, &rec));
    }
    ASSERT_EQ(SRC_OK, SRC_Process(s.obj, zeros.data(), 160, k16k, y.data(), &n, c.out2)) << c.what;
    // Only the reported count is compared: 480 samples after the reset and 320 for the 32 kHz
    // output.
    EXPECT_EQ(std::vector<int16_t>(y.begin(), y.begin() + n), std::vector<int16_t>(n, 0)) << c.what;
  }
}

// A replacement block serves the next process call only; then the block of
// initialisation is back, its history intact.
TEST(SrcHistory, ReplacementStateServesOneCall) {
  const auto x = Tone(440.0, 16000.0, 20000.0, 160);
  const std::vector<int16_t> zeros(160, 0);
  alignas(8) static unsigned char spare[SRC_STATE_SIZE_CALLER];
  Src s(k16k, k48k);
  std::vector<int16_t> y(480);
  int32_t n = 0;
  // Puts the tone into the history of the first block, which the last call of this test depends
  // on.
  ASSERT_EQ(SRC_OK, SRC_Process(s.obj, x.data(), 160, k16k, y.data(), &n, k48k));
  SRC_ControlRecord rec{};
  rec.word[0] = SRC_STATE_SIZE_CALLER;
  rec.addr[0] = spare;
  ASSERT_EQ(SRC_OK, SRC_Control(s.obj, SRC_CMD_SET_STATE, &rec));
  ASSERT_EQ(SRC_OK, SRC_Process(s.obj, zeros.data(), 160, k16k, y.data(), &n, k48k));
  EXPECT_EQ(std::vector<int16_t>(480, 0), y) << "the fresh block has no history";
  ASSERT_EQ(SRC_OK, SRC_Process(s.obj, zeros.data(), 160, k16k, y.data(), &n, k48k));
  EXPECT_NE(std::vector<int16_t>(480, 0), y) << "the tone's tail is still in the first block";
}

// Full-scale steady input: the gain above 1 saturates, never wraps.
TEST(SrcSaturation, FullScaleNeverWraps) {
  struct Case { uint32_t in, out; } cases[] = {
      {k8k, k16k}, {k16k, k8k}, {k16k, k48k}, {k48k, k16k}, {k8k, k32k}, {k32k, k8k}, {k8k, k48k},
      {k48k, k8k}, {k32k, k48k}, {k48k, k32k}, {k44k, k48k}, {k48k, k44k}, {k22k, k48k}, {k48k, k22k}};
  for (int16_t level : {int16_t(32767), int16_t(-32768)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.in << "->" << c.out << " at " << level);
      Src s(c.in, c.out);
      ASSERT_NE(nullptr, s.obj);
      // 48 to 22.05 kHz needs 960 samples to give 441, twice what FrameOf returns for 48 kHz.
      const int32_t frame = kSrcRates[c.in] == 48000 && kSrcRates[c.out] == 22050 ? 960 : FrameOf(c.in);
      const auto y = Convert(s, c.in, c.out, std::vector<int16_t>(static_cast<size_t>(frame) * 4, level), frame);
      // The product is positive only if the output keeps the sign of the input, so a wrapped
      // sample fails. With an input of 32767 the output must be at least 31251. The first half is
      // skipped while the filter fills.
      for (size_t i = y.size() / 2; i < y.size(); ++i) ASSERT_GE(level * y[i], 32000 * 32000) << i;
    }
  }
  SrcFirState st;
  ASSERT_EQ(SRC_OK, FIRReSampleInit(k48k, k16k, &st, 1));
  std::vector<int32_t> in(480, INT32_MAX), out(160, 0);
  int32_t n = 0;
  // The first frame fills the history and the second gives the settled level that is checked
  // below.
  for (int f = 0; f < 2; ++f) ASSERT_EQ(SRC_OK, FIR_Sub_3_1(&st, in.data(), 480, out.data(), &n));
  EXPECT_EQ(160, n);
  EXPECT_GT(out[159], 2000000000);
  // The object hands 32-bit frames to the 3:1 decimator when asked to.
  Src wide(k48k, k16k, 1, 1);
  ASSERT_NE(nullptr, wide.obj);
  std::vector<int32_t> low(480, INT32_MIN), y32(200, 0);
  // The count is in samples whatever their width: 480 values of 32 bits give 160, and the zero at
  // index 160 shows that nothing was written beyond them.
  for (int f = 0; f < 2; ++f) ASSERT_EQ(SRC_OK, SRC_Process(wide.obj, low.data(), 480, k48k, y32.data(), &n, k16k));
  EXPECT_EQ(160, n);
  EXPECT_LT(y32[159], -2000000000);
  EXPECT_EQ(0, y32[160]);
}

TEST(SrcFir, DecimatorsRefuseOtherFrameLengthsFirst) {
  using Fn = uint32_t (*)(SrcFirState*, const int16_t*, int32_t, int16_t*, int32_t*);
  // Every length leaves a remainder: 161 by 2 leaves 1, 322 by 4 leaves 2, 478 by 6 leaves 4 and
  // 481 by 3 leaves 1. Since 322 and 478 are even, a test for evenness alone would let them
  // through.
  struct Case { const char* what; uint32_t in, out; Fn fn; int32_t n; } cases[] = {
      {"2:1", k32k, k16k, FIR_Sub_2_1, 161},      {"4:1", k32k, k8k, FIR_Sub_4_1, 322},
      {"6:1", k48k, k8k, FIR_Sub_6_1, 478},       {"48k to 32k", k48k, k32k, FIR_Sub_48K_32K, 481}};
  std::vector<int16_t> x(1000, 1234);
  for (const auto& c : cases) {
    SrcFirState st;
    ASSERT_EQ(SRC_OK, FIRReSampleInit(c.in, c.out, &st, 0));
    std::vector<int16_t> y(1000, kSentinel);
    int32_t n = -7;
    EXPECT_EQ(SRC_ERR_FRAME, c.fn(&st, x.data(), c.n, y.data(), &n)) << c.what;
    EXPECT_EQ(-7, n) << c.what;
    EXPECT_EQ(std::vector<int16_t>(1000, kSentinel), y) << c.what;
    // The length is still wrong here, so getting the null status shows that the state pointer is
    // checked before the length.
    EXPECT_EQ(SRC_FIR_NULL, c.fn(nullptr, x.data(), c.n, y.data(), &n)) << c.what;
  }
  SrcFirState st;
  ASSERT_EQ(SRC_OK, FIRReSampleInit(k48k, k16k, &st, 0));
  std::vector<int16_t> y(480, kSentinel);
  int32_t n = 0;
  EXPECT_EQ(SRC_ERR_FRAME, FIR_Sub_3_1(&st, x.data(), 479, y.data(), &n));
  EXPECT_EQ(std::vector<int16_t>(480, kSentinel), y);
  // The same state converts normally after the refusal, and 480 samples at 3:1 give 160.
  EXPECT_EQ(SRC_OK, FIR_Sub_3_1(&st, x.data(), 480, y.data(), &n));
  EXPECT_EQ(160, n);
}

TEST(SrcFir, DcGainOfTheTwoToOnePair) {
  SrcFirState up, down;
  ASSERT_EQ(SRC_OK, FIRReSampleInit(k8k, k16k, &up, 0));
  ASSERT_EQ(SRC_OK, FIRReSampleInit(k16k, k8k, &down, 0));
  std::vector<int16_t> x(200, 10000), y(400);
  int32_t n = 0;
  ASSERT_EQ(SRC_OK, FIR_Int_1_2_DivdeSubBand(&up, x.data(), 200, y.data(), &n));
  // The gain is about 1.0068, so 10000 becomes 10068, while 32767 would become about 32990 and
  // need saturation. The last sample is used because the filter has settled by then.
  EXPECT_NEAR(10068, y[399], 2);
  ASSERT_EQ(SRC_OK, FIR_Sub_2_1(&down, x.data(), 200, y.data(), &n));
  EXPECT_NEAR(10068, y[99], 2);
}

TEST(SrcFir, FixedPointHelpers) {
  // The product is divided by 32768: 16384 times 2 gives 1. The last row is about -0.50003 and
  // must give -1, where cutting toward zero would give 0.
  struct Mpy { int16_t a; int32_t b; int32_t expect; } mpys[] = {
      {16384, 2, 1}, {-32768, 32767, -32767}, {32767, 1 << 30, 1073709056}, {0, INT32_MIN, 0}, {1, -16385, -1}};
  for (const auto& c : mpys) EXPECT_EQ(c.expect, mpylir_src(c.a, c.b)) << c.a << "*" << c.b;
  // Each pair of unsigned bytes gets its own 16-bit lane: FF times FF is FE01, 02 times 01 is 2,
  // 00 times 01 is 0 and 01 times 01 is 1.
  EXPECT_EQ(0xFE01000000000000ull | (0x0002ull << 32) | (0x0001ull), mpyu4_src(0xFF020001u, 0xFF010101u));
  struct Sat { int32_t x; int16_t expect; } sats[] = {{40000, 32767}, {-40000, -32768}, {-5, -5}, {INT32_MIN, -32768}};
  for (const auto& c : sats) EXPECT_EQ(c.expect, SrcSat16(c.x)) << c.x;
  // SrcNorm counts leading zero bits, so 0x8000 gives 16, 0 gives 32 and any negative value gives
  // 0. SrcNormM1 is one less, which makes it -1 for negatives.
  struct Norm { int32_t x, norm, normM1; } norms[] = {
      {0, 32, 31}, {1, 31, 30}, {-1, 0, -1}, {INT32_MAX, 1, 0}, {INT32_MIN, 0, -1}, {0x8000, 16, 15}};
  for (const auto& c : norms) {
    EXPECT_EQ(c.norm, SrcNorm(c.x)) << c.x;
    EXPECT_EQ(c.normM1, SrcNormM1(c.x)) << c.x;
  }
  EXPECT_STREQ("iAudio V200R001C01B019\r\n", SRC_GetVersion());
}

}  // namespace

// The equaliser on generated signals: set-up and its messages, every error
// return, the flat path and the channel split, the band gains of each
// command, a stepped sine sweep at the band centres through each command,
// the presets, the seams between frames and the saturating output.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "eq.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kBinHz = 46.875;
constexpr int32_t kUntouched = 0x5a5a5a5a;

// Everything printf writes to stdout while it lives.
class StdoutCapture {
public:
  StdoutCapture()
  {
    fflush(stdout);
    file_ = tmpfile();
    saved_ = dup(fileno(stdout));
    dup2(fileno(file_), fileno(stdout));
  }
  ~StdoutCapture() { Restore(); }
  std::string Text()
  {
    Restore();
    std::string text;
    rewind(file_);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
    return text;
  }

private:
  void Restore()
  {
    if (saved_ < 0) return;
    fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    saved_ = -1;
  }
  FILE *file_ = nullptr;
  int saved_ = -1;
};

struct FreeDeleter {
  void operator()(EqState *s) const { free(s); }
};
using StatePtr = std::unique_ptr<EqState, FreeDeleter>;

// A zeroed block of the size a caller provides.
StatePtr NewBlock()
{
  return StatePtr(static_cast<EqState *>(calloc(1, EQ_STATE_BYTES)));
}

StatePtr NewEq(uint32_t channels, int32_t frameLen)
{
  StatePtr s = NewBlock();
  StdoutCapture quiet;
  if (EQ_Init(EQ_RATE_CODE_48K, channels, frameLen, s.get()) == nullptr) return nullptr;
  return s;
}

// Runs frames of `in` (interleaved) through the EQ; the output in full.
std::vector<int32_t> RunFrames(EqState *s, const std::vector<int32_t> &in)
{
  const size_t frame = static_cast<size_t>(s->frameLen);
  std::vector<int32_t> out(in.size(), 0);
  for (size_t at = 0; at + frame <= in.size(); at += frame) {
    uint32_t count = 0;
    EXPECT_EQ(EQ_OK, EQ_Process(s, s->frameLen, in.data() + at, out.data() + at, &count));
    EXPECT_EQ(frame, count);
  }
  return out;
}

std::vector<int32_t> Sine(size_t samples, double hz, double amplitude, double phase = 0.0)
{
  std::vector<int32_t> x(samples);
  for (size_t i = 0; i < samples; i++) {
    x[i] = static_cast<int32_t>(lround(amplitude * sin(2.0 * M_PI * hz * i / kRate + phase)));
  }
  return x;
}

// Amplitude of the least-squares sine of frequency hz over x[from, to).
double Amplitude(const std::vector<int32_t> &x, size_t from, size_t to, double hz, size_t stride = 1,
                 size_t offset = 0)
{
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (size_t i = from; i < to; i++) {
    const double w = 2.0 * M_PI * hz * i / kRate;
    const double c = cos(w), s = sin(w), y = x[i * stride + offset];
    cc += c * c;
    ss += s * s;
    cs += c * s;
    yc += y * c;
    ys += y * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (yc * ss - ys * cs) / det;
  const double b = (ys * cc - yc * cs) / det;
  return sqrt(a * a + b * b);
}

double Db(double ratio) { return 20.0 * log10(ratio); }

/* ---- set-up ---- */

// The whole text one message prints: "\r\n<kind>: <EQ><EQ_Init><line>: <text>\r\n".
bool IsMessage(const std::string &printed, const char *kind, const std::string &text)
{
  const std::string head = std::string("\r\n") + kind + ": <EQ><EQ_Init><";
  const std::string tail = ">: " + text + "\r\n";
  if (printed.size() <= head.size() + tail.size()) return false;
  if (printed.compare(0, head.size(), head) != 0) return false;
  if (printed.compare(printed.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string line = printed.substr(head.size(), printed.size() - head.size() - tail.size());
  return line.find_first_not_of("0123456789") == std::string::npos;
}

TEST(EqInit, TakesOneOrTwoChannelsOfFourFrameLengthsAt48k)
{
  struct Case {
    uint32_t rate;
    uint32_t channels;
    int32_t frameLen;
    uint32_t winLen;  // 0: refused
    const char *kind;
    const char *message;
  } cases[] = {
      {5, 1, 384, 768, "Info", "EQ Init Success!"},
      {5, 1, 480, 960, "Info", "EQ Init Success!"},
      {5, 2, 768, 768, "Info", "EQ Init Success!"},
      {5, 2, 960, 960, "Info", "EQ Init Success!"},
      {5, 0, 480, 0, "Error", "Only Support Single And Double Chn! enEqChannelNum[0]"},
      {5, 3, 480, 0, "Error", "Only Support Single And Double Chn! enEqChannelNum[3]"},
      {4, 1, 480, 0, "Error", "Only Support 48k Sample"},
      {1, 2, 960, 0, "Error", "Only Support 48k Sample"},
      {4, 3, 480, 0, "Error", "Only Support Single And Double Chn! enEqChannelNum[3]"},  // channels first
      {5, 1, 768, 0, "Info", "swFrameLen:768! enEqChannelNum:1"},
      {5, 2, 480, 0, "Info", "swFrameLen:480! enEqChannelNum:2"},
      {5, 2, 767, 0, "Info", "swFrameLen:767! enEqChannelNum:2"},
      {5, 1, 0, 0, "Info", "swFrameLen:0! enEqChannelNum:1"},
      {5, 1, -480, 0, "Info", "swFrameLen:-480! enEqChannelNum:1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.frameLen << " rate " << c.rate);
    StatePtr s = NewBlock();
    StdoutCapture out;
    const void *token = EQ_Init(c.rate, c.channels, c.frameLen, s.get());
    const std::string text = out.Text();
    EXPECT_TRUE(IsMessage(text, c.kind, c.message)) << text;
    if (c.winLen == 0) {
      EXPECT_EQ(nullptr, token);
      continue;
    }
    ASSERT_NE(nullptr, token);
    EXPECT_EQ(c.winLen, s->winLen);
    EXPECT_EQ(c.winLen / 2, s->hop);
    EXPECT_EQ(c.channels, s->channels);
    EXPECT_EQ(c.frameLen, s->frameLen);
    EXPECT_EQ(EQ_BAND_NUM, s->bandNum);
    EXPECT_NE(nullptr, s->bands);
    for (int k = 0; k < EQ_GAIN_BINS; k++) ASSERT_EQ(1.0f, s->gains[k]) << k;
    for (uint32_t ch = 0; ch < c.channels; ch++) {
      const EqChannel &chn = s->chn[ch];
      EXPECT_EQ(c.winLen, chn.winLen);
      EXPECT_EQ(EQ_FFT_LEN, chn.fftLen);
      EXPECT_EQ(c.winLen / 2, chn.hopLen);
      // Hann: zero at the start, 32767 x 2^-15 (a hair above) at the middle, zero past the window.
      EXPECT_EQ(0.0f, chn.window[0]);
      EXPECT_NEAR(1.0, chn.window[c.winLen == 960 ? 480 : 383], 1e-4);
      for (uint32_t n = c.winLen; n < EQ_FFT_LEN; n++) ASSERT_EQ(0.0f, chn.window[n]) << n;
    }
    // A second instance gets the same token.
    StatePtr other = NewBlock();
    StdoutCapture quiet;
    EXPECT_EQ(token, EQ_Init(c.rate, c.channels, c.frameLen, other.get()));
  }
}

TEST(EqInit, SwitchesSilenceTheMessagesButNotTheChecks)
{
  StatePtr s = NewBlock();
  struct Case {
    int switchIndex;
    bool nullState;
    uint32_t channels;
    int32_t frameLen;
    bool made;
  } cases[] = {
      {0, true, 1, 480, false}, {0, false, 3, 480, false}, {2, false, 1, 500, false}, {2, false, 1, 480, true},
  };
  for (const Case &c : cases) {
    m_abEQTraceSwitch[c.switchIndex] = 0;
    StdoutCapture out;
    const void *token = EQ_Init(EQ_RATE_CODE_48K, c.channels, c.frameLen, c.nullState ? nullptr : s.get());
    EXPECT_EQ(c.made, token != nullptr) << c.switchIndex << " " << c.frameLen;
    EXPECT_EQ("", out.Text()) << c.switchIndex << " " << c.frameLen;
    m_abEQTraceSwitch[c.switchIndex] = 1;
  }
  StdoutCapture out;
  EXPECT_EQ(nullptr, EQ_Init(EQ_RATE_CODE_48K, 1, 480, nullptr));
  EXPECT_TRUE(IsMessage(out.Text(), "Error", "Invalid Param, EQ Init Failed!")) << "switch back on";
}

/* ---- errors: every failure of every entry point ---- */

TEST(EqErrors, EveryFailureReturnsAllOnesAndChangesNothing)
{
  StatePtr s = NewEq(2, 768);
  ASSERT_NE(nullptr, s);
  // Some history first, so an untouched state is not just the initial one.
  (void)RunFrames(s.get(), Sine(768 * 3, 1000.0, 9000.0));
  std::vector<int32_t> in(960, 1234);
  std::vector<int32_t> out(960, kUntouched);
  uint32_t count = 77;
  struct Case {
    EqState *state;
    int32_t frameLen;
    const int32_t *in;
    int32_t *out;
    uint32_t *count;
    const char *what;
  } cases[] = {
      {nullptr, 768, in.data(), out.data(), &count, "null state"},
      {s.get(), 768, nullptr, out.data(), &count, "null in"},
      {s.get(), 768, in.data(), nullptr, &count, "null out"},
      {s.get(), 768, in.data(), out.data(), nullptr, "null count"},
      {s.get(), 960, in.data(), out.data(), &count, "another valid length"},
      {s.get(), 384, in.data(), out.data(), &count, "one channel's length"},
      {s.get(), 0, in.data(), out.data(), &count, "zero"},
      {s.get(), -768, in.data(), out.data(), &count, "negative"},
  };
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(s.get()),
                                    reinterpret_cast<uint8_t *>(s.get()) + sizeof(EqState));
  for (const Case &c : cases) {
    EXPECT_EQ(EQ_ERR, EQ_Process(c.state, c.frameLen, c.in, c.out, c.count)) << c.what;
    EXPECT_EQ(std::vector<int32_t>(960, kUntouched), out) << c.what;
    EXPECT_EQ(77u, count) << c.what;
  }
  EXPECT_EQ(0, memcmp(before.data(), s.get(), sizeof(EqState)));

  // EQ_GainCtrol: the band gains are cleared even when the command fails.
  const struct {
    EqState *state;
    uint32_t command;
    bool nullData;
  } controls[] = {
      {nullptr, 0, false}, {nullptr, 7, false}, {s.get(), 7, true},     {s.get(), 8, true},
      {s.get(), 12, false}, {s.get(), 100, false}, {s.get(), 0xFFFFFFFFu, false},
  };
  for (const auto &c : controls) {
    ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 0, nullptr));
    int16_t data[EQ_BAND_NUM] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(EQ_ERR, EQ_GainCtrol(c.state, c.command, c.nullData ? nullptr : data)) << c.command;
    if (c.state != nullptr) {
      for (int b = 0; b < EQ_BAND_NUM; b++) EXPECT_EQ(0, s->bandGains[b]) << c.command << " band " << b;
    }
  }

  // EQ_Delete.
  EXPECT_EQ(EQ_ERR, EQ_Delete(nullptr));
  EqState *none = nullptr;
  EXPECT_EQ(EQ_ERR, EQ_Delete(&none));
  EqState *block = static_cast<EqState *>(calloc(1, EQ_STATE_BYTES));
  ASSERT_NE(nullptr, block);
  {
    StdoutCapture quiet;
    ASSERT_NE(nullptr, EQ_Init(EQ_RATE_CODE_48K, 1, 480, block));
  }
  EXPECT_EQ(EQ_OK, EQ_Delete(&block));
  EXPECT_EQ(nullptr, block);

  // EQ_Init: a null token for each refusal (set-up test above has the messages).
  StdoutCapture quiet;
  EXPECT_EQ(nullptr, EQ_Init(EQ_RATE_CODE_48K, 1, 480, nullptr));
  EXPECT_EQ(nullptr, EQ_Init(EQ_RATE_CODE_48K, 2, 480, s.get()));
}

TEST(EqSetEqParam, RefusesBadPointsAndWritesOnlyItsBins)
{
  const float nan = NAN;
  struct Case {
    float f1, f2, dB1, dB2;
    int32_t result;
    int first, last;  // bins written
  } cases[] = {
      {0, 150, 0, 0, 0, 0, 3},
      {22000, 24000, -32, -36, 0, 469, 511},
      {1000, 1000, -3, -3, 0, 21, 21},
      {1000, 1010, -3, -3, 0, 21, 21},
      {1000, 1010, -3, 2, -1, 0, -1},  // one bin, two gains
      {-1, 150, 0, 0, -1, 0, -1},
      {0, 24001, 0, 0, -1, 0, -1},
      {500, 400, 0, 0, -1, 0, -1},
      {nan, 400, 0, 0, -1, 0, -1},
      {0, nan, 0, 0, -1, 0, -1},
      {0, 400, nan, 0, -1, 0, -1},
      {0, 400, 0, INFINITY, -1, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.f1 << ".." << c.f2 << " Hz, " << c.dB1 << ".." << c.dB2 << " dB");
    std::vector<float> gains(EQ_GAIN_BINS + 2, 7.0f);
    EXPECT_EQ(c.result, EQ_SetEqParam(gains.data(), c.f1, c.f2, c.dB1, c.dB2));
    for (int k = 0; k < EQ_GAIN_BINS + 2; k++) {
      if (k >= c.first && k <= c.last) {
        ASSERT_NE(7.0f, gains[k]) << k;
      } else {
        ASSERT_EQ(7.0f, gains[k]) << k;
      }
    }
    if (c.result == 0) {
      EXPECT_NEAR(pow(10.0, c.dB1 / 20.0), gains[c.first], 1e-6);
      EXPECT_NEAR(pow(10.0, c.dB2 / 20.0), gains[c.last], 1e-6);
    }
  }
  EXPECT_EQ(-1, EQ_SetEqParam(nullptr, 0, 150, 0, 0));
}

/* ---- the flat path ---- */

// With every band gain 0 the output is the input one hop late, apart from
// the windows' overlap sum; the first hop is the first window's first half
// (over the zeros before the first frame).
TEST(EqFlat, OutputIsInputOneHopLateForEveryShape)
{
  struct Case {
    uint32_t channels;
    int32_t frameLen;
  } cases[] = {{1, 384}, {1, 480}, {2, 768}, {2, 960}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.frameLen);
    StatePtr s = NewEq(c.channels, c.frameLen);
    ASSERT_NE(nullptr, s);
    const size_t hop = s->hop;
    const size_t frames = 40;
    // Left 440 Hz, right 3 kHz at another level: no mixing across channels.
    std::vector<int32_t> in(frames * c.frameLen);
    for (size_t i = 0; i < frames * hop; i++) {
      if (c.channels == 1) {
        in[i] = static_cast<int32_t>(lround(20000.0 * sin(2.0 * M_PI * 440.0 * i / kRate)));
      } else {
        in[2 * i] = static_cast<int32_t>(lround(20000.0 * sin(2.0 * M_PI * 440.0 * i / kRate)));
        in[2 * i + 1] = static_cast<int32_t>(lround(5000.0 * sin(2.0 * M_PI * 3000.0 * i / kRate)));
      }
    }
    const std::vector<int32_t> out = RunFrames(s.get(), in);
    const size_t lag = hop * c.channels;
    // First hop: the second half of nothing plus the first half of the first window.
    for (size_t i = 0; i < hop; i++) {
      for (uint32_t ch = 0; ch < c.channels; ch++) {
        const size_t at = i * c.channels + ch;
        ASSERT_EQ(0, out[at]) << "first hop, " << i;  // the window's first half meets zeros
      }
    }
    double worst = 0;
    for (size_t i = lag; i < out.size(); i++) {
      worst = std::max(worst, fabs(static_cast<double>(out[i]) - in[i - lag]));
    }
    // The overlap sum of the 767-period window ripples by 0.2 %, of the 960 one by 0.003 %.
    const double ripple = hop == 384 ? 2.1e-3 : 1e-4;
    EXPECT_LE(worst, 20000.0 * ripple + 2.0);
    if (c.channels == 2) {
      EXPECT_NEAR(20000.0, Amplitude(out, hop * 4, hop * frames, 440.0, 2, 0), 20000.0 * ripple);
      EXPECT_NEAR(5000.0, Amplitude(out, hop * 4, hop * frames, 3000.0, 2, 1), 5000.0 * ripple + 1.0);
      // A silent right channel stays exactly silent beside a loud left one.
      StatePtr quiet = NewEq(c.channels, c.frameLen);
      ASSERT_NE(nullptr, quiet);
      std::vector<int32_t> left = in;
      for (size_t i = 0; i < left.size(); i += 2) left[i + 1] = 0;
      const std::vector<int32_t> leftOut = RunFrames(quiet.get(), left);
      for (size_t i = 0; i < leftOut.size(); i += 2) ASSERT_EQ(0, leftOut[i + 1]) << i;
      for (size_t i = 0; i < leftOut.size(); i += 2) ASSERT_EQ(out[i], leftOut[i]) << i;
    }
  }
}

TEST(EqFlat, InPlaceFramesGiveTheSameOutput)
{
  StatePtr a = NewEq(2, 960);
  StatePtr b = NewEq(2, 960);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(a.get(), 0, nullptr));
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(b.get(), 0, nullptr));
  const std::vector<int32_t> in = Sine(960 * 10, 1500.0, 12000.0);
  const std::vector<int32_t> out = RunFrames(a.get(), in);
  std::vector<int32_t> buf = in;
  for (size_t at = 0; at < buf.size(); at += 960) {
    uint32_t count = 0;
    ASSERT_EQ(EQ_OK, EQ_Process(b.get(), 960, buf.data() + at, buf.data() + at, &count));
  }
  EXPECT_EQ(out, buf);
}

/* ---- commands and their band gains ---- */

TEST(EqGainCtrol, EachCommandSetsItsBandGains)
{
  const double h = 0.5;
  struct Case {
    uint32_t command;
    std::vector<int16_t> data;
    std::vector<double> bands;  // dB
    std::vector<int16_t> writtenBack;
  } cases[] = {
      {0, {}, {0, 0, 0, 3, 6, 3, 0, 0}, {}},
      {1, {}, {0, 0, 0, 0, 6 + h, 0, 0, 0}, {}},
      {2, {}, {-3, -2, -2, 0, 0, 0, 0, 0}, {}},
      {3, {}, {4, 3, 3, 0, 0, 0, 0, 0}, {}},
      {4, {}, {0, 1 + h, 3, 6, 3, 1 + h, 0, 0}, {}},
      {5, {}, {0, 0, 0, -2, -2, -3, -3, -3}, {}},
      {6, {}, {0, 0, 0, 0, 2, 2, 3, 4}, {}},
      {7, {20, -20, 15, -15, 0, 1, -1, 32767}, {15, -15, 15, -15, 0, 1, -1, 15}, {15, -15, 15, -15, 0, 1, -1, 15}},
      {8, {9, -9, 1}, {6, 6, 0, -6, -6, -2.5, 0, 1}, {6, -6, 1}},
      {8, {3, 0, -1}, {3, 3, 1.5, 0, 0, -0.5, 0, -1}, {3, 0, -1}},
      {8, {-2, 4, 0}, {-2, -2, 1, 4, 4, 2, 0, 0}, {-2, 4, 0}},
      {8, {0, 0, 5}, {0, 0, 0, 0, 0, 2.5, 4, 5}, {0, 0, 5}},
      {9, {}, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {10, {}, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {11, {}, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
  };
  StatePtr s = NewEq(1, 480);
  ASSERT_NE(nullptr, s);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command);
    int16_t seven[EQ_BAND_NUM] = {5, 5, 5, 5, 5, 5, 5, 5};
    ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 7, seven));
    std::vector<int16_t> data = c.data;
    data.resize(EQ_BAND_NUM, 0);
    ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), c.command, data.data()));
    for (int b = 0; b < EQ_BAND_NUM; b++) {
      EXPECT_EQ(static_cast<int16_t>(c.bands[b] * EQ_Q11_DB), s->bandGains[b]) << "band " << b;
    }
    for (size_t i = 0; i < c.writtenBack.size(); i++) EXPECT_EQ(c.writtenBack[i], data[i]) << "data " << i;
  }
}

// The curve's values where the bands are flat: only the whole dB of a band
// gain counts there, in Q12.
TEST(EqGainCtrol, FlatPartsTakeTheWholeDecibelsInQ12)
{
  StatePtr s = NewEq(1, 480);
  ASSERT_NE(nullptr, s);
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 1, nullptr));  // band 4 at 6.5 dB
  for (int k = 36; k <= 50; k++) EXPECT_EQ(8172.0f / 4096.0f, s->gains[k]) << k;
  EXPECT_EQ(1.0f, s->gains[0]);
  EXPECT_EQ(1.0f, s->gains[511]);
  int16_t down[EQ_BAND_NUM] = {-15, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 7, down));
  for (int k = 0; k <= 3; k++) EXPECT_EQ(728.0f / 4096.0f, s->gains[k]) << k;
  EXPECT_EQ(1.0f, s->gains[4]);
}

// Band 2's upper and band 3's lower slope overlap on bins 15 to 17; at
// +15 dB their factors reach 19 dB, past the Q12 curve's i16 range. The
// curve holds the largest gain there instead of wrapping to a negative one,
// so a tone in those bins comes out loud and in phase.
TEST(EqGainCtrol, OverlappingSlopesSaturateInsteadOfWrapping)
{
  StatePtr s = NewEq(1, 480);
  ASSERT_NE(nullptr, s);
  int16_t all[EQ_BAND_NUM] = {15, 15, 15, 15, 15, 15, 15, 15};
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 7, all));
  for (int k = 0; k < EQ_GAIN_BINS; k++) {
    ASSERT_GT(s->gains[k], 0.0f) << k;
    ASSERT_LE(s->gains[k], 32767.0f / 4096.0f) << k;
  }
  EXPECT_EQ(32767.0f / 4096.0f, s->gains[17]);

  const double hz = 17 * kBinHz;
  const std::vector<int32_t> in = Sine(480 * 40, hz, 1000.0);
  const std::vector<int32_t> out = RunFrames(s.get(), in);
  // Correlation with the input one hop earlier: positive and near 18 dB up.
  double dot = 0, inPower = 0;
  for (size_t i = 480 * 10; i < out.size(); i++) {
    dot += static_cast<double>(out[i]) * in[i - 480];
    inPower += static_cast<double>(in[i - 480]) * in[i - 480];
  }
  EXPECT_GT(dot / inPower, 5.0);
  EXPECT_GT(Db(Amplitude(out, 480 * 10, out.size(), hz) / 1000.0), 15.0);
}

/* ---- stepped sine sweep at the band centres ---- */

// The gain a sine of hz gets through s, measured in steady state (dB).
double MeasuredGainDb(EqState *s, double hz)
{
  const size_t hop = s->hop;
  const size_t frames = 24;
  const std::vector<int32_t> in = Sine(frames * hop, hz, 4000.0);
  const std::vector<int32_t> out = RunFrames(s, in);
  return Db(Amplitude(out, 8 * hop, frames * hop, hz) / Amplitude(in, 8 * hop, frames * hop, hz));
}

double BandCentreHz(int band)
{
  static const int first[EQ_BAND_NUM] = {0, 5, 9, 18, 36, 80, 140, 300};
  static const int last[EQ_BAND_NUM] = {3, 6, 13, 26, 50, 90, 200, 380};
  return (first[band] + last[band]) / 2.0 * kBinHz;
}

// Preset 11's points (Hz, dB) as loaded by command 11: the first 17.
double Preset11Db(double hz)
{
  static const double pts[17][2] = {{0, 0},      {150, 0},     {400, 0},     {500, 0},     {630, 0},
                                    {1250, 0},   {2000, 0},    {2500, 0},    {3200, 0},    {5000, -2},
                                    {6300, -1},  {8000, -3},   {10000, -22}, {12500, -24}, {16000, -24},
                                    {20000, -32}, {22000, -32}};
  const double bin = hz / kBinHz;
  for (int i = 0; i + 1 < 17; i++) {
    const double b1 = trunc(pts[i][0] * 0.021333333), b2 = trunc(pts[i + 1][0] * 0.021333333);
    if (bin >= b1 && bin <= b2) {
      const double g1 = pow(10.0, pts[i][1] / 20.0), g2 = pow(10.0, pts[i + 1][1] / 20.0);
      return Db(g1 + (bin - b1) * (g2 - g1) / (b2 - b1));
    }
  }
  return 0.0;
}

// Each command's band gains come through within 0.5 dB at the band centres.
// A half-dB band gain counts with its whole dB in the flat part, so its
// centre carries the whole dB: that is the gain expected there.
TEST(EqSweep, EveryCommandMatchesItsBandGainsAtTheBandCentres)
{
  struct Case {
    uint32_t command;
    std::vector<int16_t> data;
  } cases[] = {
      {0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}, {6, {}},
      {7, {6, 6, 3, -3, 12, -12, 9, -9}}, {7, {-4, -3, -1, 2, 5, 8, 15, -15}},
      {8, {4, 2, -2}}, {8, {-6, 6, 1}},
      {9, {}}, {10, {}}, {11, {}},
  };
  const struct {
    uint32_t channels;
    int32_t frameLen;
  } shapes[] = {{1, 480}, {1, 384}};
  for (const auto &shape : shapes) {
    for (const Case &c : cases) {
      StatePtr s = NewEq(shape.channels, shape.frameLen);
      ASSERT_NE(nullptr, s);
      std::vector<int16_t> data = c.data;
      data.resize(EQ_BAND_NUM, 0);
      ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), c.command, data.data()));
      for (int band = 0; band < EQ_BAND_NUM; band++) {
        const double hz = BandCentreHz(band);
        double expected = floor(s->bandGains[band] / static_cast<double>(EQ_Q11_DB));
        if (c.command == EQ_CMD_PRESET_11) expected = Preset11Db(hz);
        EXPECT_NEAR(expected, MeasuredGainDb(s.get(), hz), 0.5)
            << "hop " << shape.frameLen << ", command " << c.command << ", band " << band << " at " << hz << " Hz";
      }
    }
  }
}

/* ---- presets ---- */

// Command 11 keeps its preset in the gains, for every later frame, until
// the next command; 9 and 10 load theirs and rebuild from the cleared band
// gains, ending flat.
TEST(EqPresets, ElevenPersistsNineAndTenEndFlat)
{
  StatePtr s = NewEq(2, 768);
  ASSERT_NE(nullptr, s);
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 11, nullptr));
  for (int k = 0; k <= 68; k++) ASSERT_NEAR(1.0f, s->gains[k], 1e-6) << k;
  EXPECT_NEAR(pow(10.0, -24 / 20.0), s->gains[300], 1e-6);
  EXPECT_NEAR(pow(10.0, -32 / 20.0), s->gains[469], 1e-6);
  EXPECT_EQ(1.0f, s->gains[470]);  // the 17 points end at 22 kHz
  const std::vector<float> preset(s->gains, s->gains + EQ_GAIN_BINS);

  // Many frames later: the same gains, the same response at 15 kHz.
  std::vector<int32_t> in(768 * 200);
  for (size_t i = 0; i < in.size() / 2; i++) {
    in[2 * i] = static_cast<int32_t>(lround(8000.0 * sin(2.0 * M_PI * 15000.0 * i / kRate)));
    in[2 * i + 1] = static_cast<int32_t>(lround(8000.0 * sin(2.0 * M_PI * 1000.0 * i / kRate)));
  }
  const std::vector<int32_t> out = RunFrames(s.get(), in);
  EXPECT_EQ(preset, std::vector<float>(s->gains, s->gains + EQ_GAIN_BINS));
  const size_t samples = in.size() / 2;
  EXPECT_NEAR(Preset11Db(15000.0), Db(Amplitude(out, samples - 384 * 20, samples, 15000.0, 2, 0) / 8000.0), 0.5);
  EXPECT_NEAR(0.0, Db(Amplitude(out, samples - 384 * 20, samples, 1000.0, 2, 1) / 8000.0), 0.05);

  for (uint32_t command : {EQ_CMD_PRESET_9, EQ_CMD_PRESET_10}) {
    ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 11, nullptr));
    ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), command, nullptr));
    for (int k = 0; k < EQ_GAIN_BINS; k++) ASSERT_EQ(1.0f, s->gains[k]) << command << " bin " << k;
  }
  // The next command replaces preset 11.
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 11, nullptr));
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 0, nullptr));
  EXPECT_EQ(1.0f, s->gains[300]);
}

TEST(EqPresets, InitParamLoadsEachTable)
{
  StatePtr s = NewEq(1, 480);
  ASSERT_NE(nullptr, s);
  struct Case {
    int32_t preset;
    int bin;
    double dB;
  } cases[] = {
      {9, 0, -12},  {9, 3, -3},   {9, 21, 1},    {9, 85, 3},    {9, 127, -9}, {9, 170, 0}, {9, 447, 0},
      {10, 0, 0},   {10, 170, -23}, {10, 213, -33}, {10, 341, -20}, {10, 447, -16},
      {11, 106, -2}, {11, 213, -22}, {11, 469, -32},
      {12, 469, -32}, {12, 511, -36}, {0, 511, -36},  // any other value: all 18 points
  };
  for (const Case &c : cases) {
    for (float &g : s->gains) g = 1.0f;
    ASSERT_EQ(0, EQ_InitParam(s.get(), c.preset)) << c.preset;
    EXPECT_NEAR(pow(10.0, c.dB / 20.0), s->gains[c.bin], 1e-5) << "preset " << c.preset << " bin " << c.bin;
    if (c.preset >= 9 && c.preset <= 11) {
      EXPECT_EQ(1.0f, s->gains[511]) << "17 points stop short of 24 kHz";
    }
  }
  EXPECT_EQ(-1, EQ_InitParam(nullptr, 11));
}

/* ---- seams ---- */

// A steady sine where the curve is flat around it: its envelope, measured
// over every whole period across many frame joins, stays within 0.1 dB, so
// there is no seam where frames meet. (On a curve's slope the overlap-add of
// shaped windows is not time-invariant, and the envelope moves more.)
TEST(EqSeams, SteadySineEnvelopeVariesLessThanATenthOfADecibel)
{
  struct Case {
    uint32_t channels;
    int32_t frameLen;
    uint32_t command;
    double hz;
  } cases[] = {
      {1, 384, 0, 1000.0}, {1, 480, 0, 1000.0}, {2, 768, 0, 1000.0}, {2, 960, 0, 1000.0},
      {1, 480, 1, 2000.0}, {1, 384, 5, 4000.0}, {2, 768, 6, 8000.0}, {2, 960, 11, 9600.0},
      {1, 480, 9, 1000.0}, {1, 384, 10, 16000.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.frameLen << ", command " << c.command << ", "
                                    << c.hz << " Hz");
    StatePtr s = NewEq(c.channels, c.frameLen);
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), c.command, nullptr));
    const size_t hop = s->hop;
    const size_t samples = hop * 60;
    std::vector<int32_t> in(samples * c.channels);
    const std::vector<int32_t> tone = Sine(samples, c.hz, 10000.0);
    for (size_t i = 0; i < samples; i++) {
      for (uint32_t ch = 0; ch < c.channels; ch++) in[i * c.channels + ch] = tone[i];
    }
    const std::vector<int32_t> out = RunFrames(s.get(), in);
    const size_t period = static_cast<size_t>(kRate / c.hz);  // a whole number of samples here
    for (uint32_t ch = 0; ch < c.channels; ch++) {
      double lo = 1e30, hi = 0;
      for (size_t at = 4 * hop; at + period <= samples; at += std::max<size_t>(1, period / 4)) {
        const double a = Amplitude(out, at, at + period, c.hz, c.channels, ch);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
      }
      EXPECT_LT(Db(hi / lo), 0.1) << "channel " << ch;
    }
  }
}

/* ---- output range ---- */

// Full-scale 32-bit input boosted by 15 dB saturates, never wraps.
TEST(EqOutput, SaturatesToThe32BitRange)
{
  StatePtr s = NewEq(1, 480);
  ASSERT_NE(nullptr, s);
  int16_t up[EQ_BAND_NUM] = {15, 15, 15, 0, 0, 0, 0, 0};
  ASSERT_EQ(EQ_OK, EQ_GainCtrol(s.get(), 7, up));
  const std::vector<int32_t> in = Sine(480 * 20, 100.0, 2147483000.0);
  const std::vector<int32_t> out = RunFrames(s.get(), in);
  size_t top = 0, bottom = 0;
  for (size_t i = 480 * 4; i < out.size(); i++) {
    const int32_t before = in[i - 480];
    if (out[i] == INT32_MAX) top++;
    if (out[i] == INT32_MIN) bottom++;
    // The sign follows the input (one hop earlier) wherever the input is large.
    if (before > 1000000000) {
      ASSERT_GT(out[i], 0) << i;
    }
    if (before < -1000000000) {
      ASSERT_LT(out[i], 0) << i;
    }
  }
  EXPECT_GT(top, 100u);
  EXPECT_GT(bottom, 100u);
}

}  // namespace

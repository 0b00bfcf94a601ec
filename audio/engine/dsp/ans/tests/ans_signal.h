// Signals and measurements of the noise suppressor's tests: generated tones
// and noise, an instance that runs whole planar signals frame by frame, and
// band powers over 1 s FFT windows.
#ifndef NUVI_AUDIO_ANS_TEST_SIGNAL_H
#define NUVI_AUDIO_ANS_TEST_SIGNAL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ans.h"
#include "aud_fft.h"

namespace anstest {

constexpr int kRate = 48000;
constexpr int kFrame = ANS_FRAME_LEN;
constexpr int kDelay = 88 + 768;  // resampler delay plus one frame of the filter bank
constexpr double kFullScale = 32768.0;

using Signal = std::vector<double>;  // one channel, full scale +-32768

inline double DbfsToAmplitude(double dbfs) { return kFullScale * std::pow(10.0, dbfs / 20.0); }

// A sine whose peak is dbfs below full scale.
inline Signal Tone(double hz, double dbfs, int samples, double phase = 0.0)
{
  Signal x(samples);
  const double a = DbfsToAmplitude(dbfs);
  for (int i = 0; i < samples; ++i) x[i] = a * std::sin(2.0 * M_PI * hz * i / kRate + phase);
  return x;
}

// White Gaussian noise whose RMS is dbfs below a full-scale sine's.
inline Signal WhiteNoise(double dbfs, int samples, uint32_t seed)
{
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(0.0, DbfsToAmplitude(dbfs) / std::sqrt(2.0));
  Signal x(samples);
  for (double &v : x) v = d(gen);
  return x;
}

inline Signal Add(Signal a, const Signal &b)
{
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

inline std::vector<int16_t> ToPcm(const Signal &x)
{
  std::vector<int16_t> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(x[i]))));
  return y;
}

// An instance of the instance's own memory, with its channels.
class Ans {
public:
  explicit Ans(uint32_t channels) : channels_(channels)
  {
    ANS_CREATE_PARAM_S p{};
    p.channels = channels;
    p.rateCode = ANS_RATE_32K;
    p.memMode = ANS_MEM_INSTANCE;
    uint32_t err = 1;
    handle_ = ANS_Create(&p, &err);
    EXPECT_EQ(ANS_OK, err);
  }
  ~Ans()
  {
    if (handle_ != nullptr) {
      EXPECT_EQ(ANS_OK, ANS_Delete(handle_));
    }
  }
  Ans(const Ans &) = delete;
  Ans &operator=(const Ans &) = delete;

  void *handle() const { return handle_; }

  uint32_t Set(int32_t command, const ANS_CTRL_PARAM_S &rec)
  {
    ANS_CTRL_PARAM_S r = rec;
    return ANS_Control(handle_, command, &r);
  }
  ANS_CTRL_PARAM_S Status()
  {
    ANS_CTRL_PARAM_S r{};
    EXPECT_EQ(ANS_OK, ANS_Control(handle_, ANS_CMD_GET_STATUS, &r));
    return r;
  }
  // Switches the suppressor's gains and both equalisers.
  void Switches(uint32_t ans, uint32_t eq, uint32_t aeq)
  {
    ANS_CTRL_PARAM_S r{};
    r.iAnsSwitch = ans;
    r.directEqSwitch = eq;
    r.aeqSwitch = aeq;
    EXPECT_EQ(ANS_OK, Set(ANS_CMD_SET_ANS_SWITCH, r));
    EXPECT_EQ(ANS_OK, Set(ANS_CMD_SET_ANS_EQ, r));
    EXPECT_EQ(ANS_OK, Set(ANS_CMD_SET_AEQ_SWITCH, r));
  }

  // Runs whole frames of every channel (equal lengths); onFrame(frame) runs
  // after each frame.
  template <typename OnFrame>
  std::vector<std::vector<int16_t>> Run(const std::vector<std::vector<int16_t>> &in, OnFrame onFrame,
                                        float agcGain = 1.0f)
  {
    const size_t frames = in[0].size() / kFrame;
    std::vector<std::vector<int16_t>> out(channels_, std::vector<int16_t>(frames * kFrame));
    std::vector<int16_t> bufIn(channels_ * kFrame), bufOut(channels_ * kFrame);
    for (size_t f = 0; f < frames; ++f) {
      for (uint32_t c = 0; c < channels_; ++c)
        std::copy_n(in[c].begin() + f * kFrame, kFrame, bufIn.begin() + c * kFrame);
      EXPECT_EQ(ANS_OK, ANS_Process(handle_, bufIn.data(), bufOut.data(), kFrame, agcGain));
      for (uint32_t c = 0; c < channels_; ++c)
        std::copy_n(bufOut.begin() + c * kFrame, kFrame, out[c].begin() + f * kFrame);
      onFrame(f);
    }
    return out;
  }
  std::vector<std::vector<int16_t>> Run(const std::vector<std::vector<int16_t>> &in, float agcGain = 1.0f)
  {
    return Run(in, [](size_t) {}, agcGain);
  }

private:
  uint32_t channels_;
  void *handle_ = nullptr;
};

// Power spectrum of one second from `start` (Hann window, 65536 points);
// bin k is k * 48000 / 65536 Hz.
inline std::vector<double> Spectrum(const std::vector<int16_t> &x, size_t start)
{
  constexpr int kN = 65536;
  std::vector<float> in(kN + 2, 0.0f), out(kN + 2, 0.0f);
  for (int i = 0; i < kRate && start + i < x.size(); ++i)
    in[i] = static_cast<float>(x[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / kRate)));
  AudFFtLen(in.data(), out.data(), kN);
  std::vector<double> p(kN / 2 + 1);
  for (int k = 0; k <= kN / 2; ++k) p[k] = double(out[2 * k]) * out[2 * k] + double(out[2 * k + 1]) * out[2 * k + 1];
  return p;
}

inline double BinHz() { return static_cast<double>(kRate) / 65536.0; }

// Sum of the spectrum between lo and hi Hz, leaving out +-gap Hz around each
// frequency of `skip`.
inline double BandPower(const std::vector<double> &p, double lo, double hi, const std::vector<double> &skip = {},
                        double gap = 0.0)
{
  double sum = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const double f = k * BinHz();
    if (f < lo || f > hi) continue;
    bool near = false;
    for (double s : skip) near = near || std::fabs(f - s) <= gap;
    if (!near) sum += p[k];
  }
  return sum;
}

inline double Db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

inline double Energy(const std::vector<int16_t> &x, size_t from, size_t to)
{
  double e = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i) e += double(x[i]) * x[i];
  return e;
}

}  // namespace anstest

#endif

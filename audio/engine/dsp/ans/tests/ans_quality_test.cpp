// The noise suppressor on recorded and generated signals: tones over white
// noise, espeak-ng speech over sox brown noise, silence, and long stretches of
// digital silence and full-scale square wave before speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ans_internal.h"
#include "ans_signal.h"
#include "nuvi_testing.h"

using namespace anstest;

namespace {

struct ToneFigures {
  double noiseDropDb = 1e9;  // the smallest fall of the noise bands over the windows
  double toneMinDb = 1e9, toneMaxDb = -1e9;  // tone level change, output over input
  double noiseMinDb = 1e9, noiseMaxDb = -1e9;  // noise band change
};

constexpr double kToneHz[2] = {500.0, 3000.0};

// Two channels of the two tones over white noise, 20 s, measured over 1 s
// windows from `from` seconds on (the output taken kDelay samples later).
ToneFigures RunTones(bool suppress, bool tonal, int from)
{
  constexpr int kSamples = 20 * kRate;
  Ans ans(2);
  ans.Switches(suppress ? 1 : 0, 0, 0);
  ANS_CTRL_PARAM_S r{};
  r.tonalSwitch = tonal ? 1 : 0;
  EXPECT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_TONAL_SWITCH, r));
  std::vector<std::vector<int16_t>> in(2);
  for (uint32_t c = 0; c < 2; ++c)
    in[c] = ToPcm(Add(Add(Tone(kToneHz[0], -26, kSamples), Tone(kToneHz[1], -26, kSamples, 1.0 + c)),
                      WhiteNoise(-35, kSamples, 7 + c)));
  const auto out = ans.Run(in);
  ToneFigures fig;
  const std::vector<double> tones(std::begin(kToneHz), std::end(kToneHz));
  for (uint32_t c = 0; c < 2; ++c) {
    for (size_t t = from * kRate; t + kRate + kDelay <= out[c].size(); t += kRate) {
      const auto pi = Spectrum(in[c], t), po = Spectrum(out[c], t + kDelay);
      const double noise = Db(BandPower(po, 100, 15500, tones, 150) / BandPower(pi, 100, 15500, tones, 150));
      fig.noiseDropDb = std::min(fig.noiseDropDb, -noise);
      fig.noiseMinDb = std::min(fig.noiseMinDb, noise);
      fig.noiseMaxDb = std::max(fig.noiseMaxDb, noise);
      for (double f : kToneHz) {
        const double d = Db(BandPower(po, f - 8, f + 8) / BandPower(pi, f - 8, f + 8));
        fig.toneMinDb = std::min(fig.toneMinDb, d);
        fig.toneMaxDb = std::max(fig.toneMaxDb, d);
      }
    }
  }
  std::printf("tones %s, tonal detector %s, from %d s: noise bands %.2f..%.2f dB, tones %.2f..%.2f dB\n",
              suppress ? "suppressed" : "passed", tonal ? "on" : "off", from, fig.noiseMinDb, fig.noiseMaxDb,
              fig.toneMinDb, fig.toneMaxDb);
  return fig;
}

// Steady tones are stationary noise to the core: once its noise estimate has
// taken them in they fall to the floor of their channels like the noise
// around them (0.5 until 300 noise frames have passed, then 0.25 for these
// levels), and the tonal detector takes a further 9 dB off their peak bins.
TEST(AnsQuality, TonesOverWhiteNoiseAreSuppressedAsNoise)
{
  const ToneFigures early = RunTones(true, true, 3);
  EXPECT_GE(early.noiseDropDb, 8.5);
  const ToneFigures settled = RunTones(true, true, 8);
  EXPECT_GE(settled.noiseDropDb, 10.0);
  const ToneFigures plain = RunTones(true, false, 8);
  EXPECT_GE(plain.toneMinDb, -12.04 - 0.5);
  EXPECT_LE(plain.toneMaxDb, -12.04 + 0.5);
  EXPECT_LE(settled.toneMaxDb, plain.toneMinDb - 4.0);
}

TEST(AnsQuality, SwitchedOffPassesTonesAndNoise)
{
  const ToneFigures off = RunTones(false, true, 3);
  EXPECT_GE(off.toneMinDb, -0.5);
  EXPECT_LE(off.toneMaxDb, 0.5);
  EXPECT_GE(off.noiseMinDb, -0.5);
  EXPECT_LE(off.noiseMaxDb, 0.5);
}

// 16-bit mono samples of a raw file.
std::vector<int16_t> ReadRaw(const std::string &path)
{
  const std::string bytes = nuvi::testing::ReadFile(path);
  std::vector<int16_t> x(bytes.size() / 2);
  std::memcpy(x.data(), bytes.data(), x.size() * 2);
  return x;
}

// espeak-ng speech at 48 kHz; empty when a peer failed.
std::vector<int16_t> Speech(const nuvi::testing::TempDir &dir)
{
  const std::string wav = dir.file("speech.wav"), raw = dir.file("speech.raw");
  if (!nuvi::testing::RunProgram({"espeak-ng", "-w", wav,
                                  "The quick brown fox jumps over the lazy dog. Please call Stella and ask her to "
                                  "bring these things with her from the store."}) ||
      !nuvi::testing::RunProgram({"sox", "-D", wav, "-r", "48000", "-b", "16", "-e", "signed-integer", "-t", "raw", raw}))
    return {};
  return ReadRaw(raw);
}

// sox brown noise at 48 kHz (repeatable), seconds long.
std::vector<int16_t> BrownNoise(const nuvi::testing::TempDir &dir, int seconds)
{
  const std::string raw = dir.file("brown.raw");
  if (!nuvi::testing::RunProgram({"sox", "-R", "-n", "-r", "48000", "-b", "16", "-c", "1", "-e", "signed-integer",
                                  "-D", "-t", "raw", raw, "synth", std::to_string(seconds), "brownnoise"}))
    return {};
  return ReadRaw(raw);
}

// Speech over brown noise at 10 dB SNR: 4 s of noise, the phrase, 3 s of
// noise, the phrase, 3 s of noise. Frames of 10 ms are marked speech where
// the clean speech is within 40 dB of its loudest frame, noise where no
// speech lies within 300 ms.
struct SpeechInNoise {
  std::vector<int16_t> mix;
  std::vector<int> mark;  // per 480 samples: 1 speech, 0 noise, -1 neither
};

constexpr int kMarkLen = 480;

SpeechInNoise MakeSpeechInNoise(const nuvi::testing::TempDir &dir)
{
  SpeechInNoise r;
  const std::vector<int16_t> speech = Speech(dir);
  const int seconds = static_cast<int>(speech.size() / kRate) * 2 + 12;
  const std::vector<int16_t> noise = BrownNoise(dir, seconds);
  if (speech.empty() || noise.size() < static_cast<size_t>(seconds) * kRate) return r;
  std::vector<double> clean(noise.size(), 0.0);
  const size_t starts[2] = {4u * kRate, 4u * kRate + speech.size() + 3u * kRate};
  for (size_t s : starts)
    for (size_t i = 0; i < speech.size(); ++i) clean[s + i] = speech[i];
  const size_t marks = clean.size() / kMarkLen;
  std::vector<double> e(marks);
  double loudest = 0.0;
  for (size_t m = 0; m < marks; ++m) {
    for (int i = 0; i < kMarkLen; ++i) e[m] += clean[m * kMarkLen + i] * clean[m * kMarkLen + i];
    loudest = std::max(loudest, e[m]);
  }
  r.mark.assign(marks, -1);
  double speechPower = 0.0, noisePower = 0.0;
  size_t speechMarks = 0;
  for (size_t m = 0; m < marks; ++m) {
    if (e[m] > loudest * 1e-4) {
      r.mark[m] = 1;
      speechPower += e[m];
      ++speechMarks;
    }
  }
  for (size_t m = 0; m < marks; ++m) {
    bool quiet = true;
    for (size_t n = m >= 30 ? m - 30 : 0; n < marks && n <= m + 30; ++n) quiet = quiet && e[n] < loudest * 1e-6;
    if (quiet) r.mark[m] = 0;
  }
  for (int16_t v : noise) noisePower += double(v) * v;
  speechPower /= static_cast<double>(speechMarks * kMarkLen);
  noisePower /= static_cast<double>(noise.size());
  const double g = std::sqrt(speechPower / noisePower / 10.0);  // 10 dB SNR
  Signal mix(clean.size());
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = clean[i] + g * noise[i];
  r.mix = ToPcm(mix);
  return r;
}

TEST(AnsQuality, SpeechOverBrownNoise)
{
  NUVI_ASSERT_PEER("espeak-ng");
  NUVI_ASSERT_PEER("sox");
  nuvi::testing::TempDir dir;
  const SpeechInNoise sig = MakeSpeechInNoise(dir);
  ASSERT_FALSE(sig.mix.empty());
  Ans ans(1);
  ANS_CTRL_PARAM_S off{};
  ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_ANS_EQ, off));  // as the voice fence runs it
  std::vector<uint32_t> flags;
  const auto out = ans.Run({sig.mix}, [&](size_t) { flags.push_back(ans.Status().noiseFlag[0]); });
  // Energies of the marks from 2 s on, the output kDelay samples later.
  double inNoise = 0, outNoise = 0, inSpeech = 0, outSpeech = 0;
  for (size_t m = 2 * kRate / kMarkLen; m < sig.mark.size(); ++m) {
    const size_t a = m * kMarkLen;
    if (a + kMarkLen + kDelay > out[0].size() || sig.mark[m] < 0) continue;
    const double ei = Energy(sig.mix, a, a + kMarkLen), eo = Energy(out[0], a + kDelay, a + kDelay + kMarkLen);
    (sig.mark[m] == 1 ? inSpeech : inNoise) += ei;
    (sig.mark[m] == 1 ? outSpeech : outNoise) += eo;
  }
  // The flag of the frames whose input lies wholly in noise marks.
  size_t noiseFrames = 0, flagged = 0, speechFrames = 0, speechFlagged = 0;
  for (size_t f = 2 * kRate / kFrame; f < flags.size(); ++f) {
    const size_t m0 = f * kFrame / kMarkLen, m1 = ((f + 1) * kFrame - 1) / kMarkLen;
    bool allNoise = true, anySpeech = false;
    for (size_t m = m0; m <= m1 && m < sig.mark.size(); ++m) {
      allNoise = allNoise && sig.mark[m] == 0;
      anySpeech = anySpeech || sig.mark[m] == 1;
    }
    if (allNoise) {
      ++noiseFrames;
      flagged += flags[f];
    }
    if (anySpeech) {
      ++speechFrames;
      speechFlagged += flags[f];
    }
  }
  const double noiseDb = Db(outNoise / inNoise), speechDb = Db(outSpeech / inSpeech);
  const double flagShare = static_cast<double>(flagged) / std::max<size_t>(noiseFrames, 1);
  const double speechFlagShare = static_cast<double>(speechFlagged) / std::max<size_t>(speechFrames, 1);
  std::printf("speech over brown noise: noise stretches %.2f dB, speech stretches %.2f dB, noise flag on %.0f%% of "
              "%zu noise frames and %.0f%% of %zu speech frames\n",
              noiseDb, speechDb, 100 * flagShare, noiseFrames, 100 * speechFlagShare, speechFrames);
  EXPECT_LE(noiseDb, -10.0);
  EXPECT_LE(std::fabs(speechDb), 2.0);
  EXPECT_GE(flagShare, 0.8);
  EXPECT_LE(speechFlagShare, 0.2);
}

// A steady tone over white noise on channel 0, the noise alone on channel 1:
// in bin mode the tone's bin becomes a peak of the noise frames and is
// lowered by 9 dB in both channels (the attenuation is the minimum over
// the channels); in channel mode the noise channel that stands out of its
// neighbours is cut with the channels beside it.
TEST(AnsQuality, TonalNoiseDetector)
{
  constexpr int kSamples = 12 * kRate;
  const std::vector<std::vector<int16_t>> in = {
      ToPcm(Add(Tone(2000, -26, kSamples), WhiteNoise(-35, kSamples, 21))), ToPcm(WhiteNoise(-35, kSamples, 22))};
  double toneDb[2] = {};
  for (uint32_t mode : {0u, 1u}) {
    Ans ans(2);
    ans.Switches(1, 0, 0);
    ANS_CTRL_PARAM_S r{};
    r.tonalMode = mode;
    ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_TONAL_MODE, r));
    const auto out = ans.Run(in);
    const AnsState *st = static_cast<AnsHead *>(ans.handle())->state;
    const auto pi = Spectrum(in[0], 10 * kRate), po = Spectrum(out[0], 10 * kRate + kDelay);
    toneDb[mode] = Db(BandPower(po, 1992, 2008) / BandPower(pi, 1992, 2008));
    const ANS_CTRL_PARAM_S status = ans.Status();
    if (mode == 0) {
      EXPECT_FLOAT_EQ(0.35481f, st->ch[0].core.A[64]) << "2 kHz is bin 64";
      EXPECT_FLOAT_EQ(1.0f, st->ch[1].core.A[64]);
      EXPECT_NEAR(0.35481, st->ch[1].core.binGain[64] / st->ch[1].core.G[62], 1e-5) << "T is the channels' minimum";
      EXPECT_GT(status.binModeCount, 0u);
      EXPECT_EQ(0u, status.channelModeCount);
    } else {
      EXPECT_EQ(62, st->ch[0].core.peakCh) << "bins 63 and 64 form channel 62";
      EXPECT_EQ(0.0f, st->ch[0].core.G[62]);
      EXPECT_EQ(0.0f, st->ch[1].core.G[62]) << "the channel with the largest peak ratio names the channel to cut";
      EXPECT_GT(status.channelModeCount, 0u);
    }
  }
  std::printf("2 kHz tone in noise: bin mode %.1f dB, channel mode %.1f dB\n", toneDb[0], toneDb[1]);
  EXPECT_LT(toneDb[0], -12.04 - 6.0) << "floor and the 9 dB of the peak bin";
  EXPECT_LT(toneDb[1], -30.0);
}

bool Finite(const float *x, size_t n)
{
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}
#define ANS_FINITE(field) Finite(reinterpret_cast<const float *>(&(field)), sizeof(field) / sizeof(float))

// Every float a channel carries from frame to frame.
bool FiniteChannel(const AnsChannel &ch)
{
  const AnsCoreState &s = ch.core;
  const float scalars[] = {s.tceS,        s.tneS,     s.noiseRate, s.minEnergy, s.q,        s.prevVm,
                           s.a,           s.peakProb, s.heldPeak,  s.decayedPeak, s.decayExp, s.ltFactor,
                           s.minGain,     s.peakRatio, ch.dcRe,    ch.dcIm};
  return ANS_FINITE(s.E) && ANS_FINITE(s.N) && ANS_FINITE(s.G) && ANS_FINITE(s.binGain) && ANS_FINITE(s.D) &&
         ANS_FINITE(s.S) && ANS_FINITE(s.H) && ANS_FINITE(s.B) && ANS_FINITE(s.A) && ANS_FINITE(s.w) &&
         ANS_FINITE(scalars) && ANS_FINITE(ch.inBuf) && ANS_FINITE(ch.frame) && ANS_FINITE(ch.analysis) &&
         ANS_FINITE(ch.ola) && ANS_FINITE(ch.hp) && ANS_FINITE(ch.residual) && ANS_FINITE(ch.copyBuf) &&
         ANS_FINITE(ch.upBuf);
}

// 10 s of digital silence on one channel and of full-scale square wave on
// the other, then speech on both: no NaN or infinity ever enters the state,
// and the speech comes out as from an instance that heard only the speech.
TEST(AnsQuality, SilenceAndFullScaleSquareThenSpeech)
{
  NUVI_ASSERT_PEER("espeak-ng");
  NUVI_ASSERT_PEER("sox");
  nuvi::testing::TempDir dir;
  const std::vector<int16_t> speech = Speech(dir);
  ASSERT_GT(speech.size(), static_cast<size_t>(kRate));
  const size_t leadLen = 10 * kRate / kFrame * kFrame;
  std::vector<int16_t> silence(leadLen, 0), square(leadLen);
  for (size_t i = 0; i < leadLen; ++i) square[i] = (i / 96) % 2 ? 32767 : -32768;  // 250 Hz
  const size_t speechLen = speech.size() / kFrame * kFrame;
  std::vector<int16_t> talk(speech.begin(), speech.begin() + speechLen);

  Ans ans(2);
  AnsState *st = static_cast<AnsHead *>(ans.handle())->state;
  bool finite = true;
  size_t firstBad = 0;
  auto check = [&](size_t f) {
    if (finite && !(FiniteChannel(st->ch[0]) && FiniteChannel(st->ch[1]))) {
      finite = false;
      firstBad = f;
    }
  };
  (void)ans.Run({silence, square}, check);
  EXPECT_TRUE(finite) << "first frame with NaN or infinity: " << firstBad;
  const auto after = ans.Run({talk, talk}, check);
  EXPECT_TRUE(finite) << "first frame with NaN or infinity in speech: " << firstBad;

  Ans fresh(2);
  const auto ref = fresh.Run({talk, talk});
  for (uint32_t c = 0; c < 2; ++c) {
    const double d = Db(Energy(after[c], kRate, speechLen) / Energy(ref[c], kRate, speechLen));
    std::printf("speech after %s: %.2f dB from a fresh instance's\n", c == 0 ? "silence" : "square", d);
    EXPECT_LE(std::fabs(d), 1.0) << "channel " << c;
    EXPECT_GT(Energy(after[c], kRate, speechLen), 0.5 * Energy(talk, kRate, speechLen)) << "channel " << c;
  }
}

// Silence gives exact zeros: from the start, and again once the filter bank
// and the filters have let go of a signal.
TEST(AnsQuality, SilenceGivesExactZeros)
{
  Ans ans(2);
  std::vector<int16_t> zeros(4 * kRate / kFrame * kFrame, 0);
  auto out = ans.Run({zeros, zeros});
  for (uint32_t c = 0; c < 2; ++c)
    EXPECT_TRUE(std::all_of(out[c].begin(), out[c].end(), [](int16_t v) { return v == 0; })) << c;
  const auto loud = ToPcm(Add(Tone(300, -10, 2 * kRate), WhiteNoise(-20, 2 * kRate, 4)));
  std::vector<int16_t> signal(loud.begin(), loud.begin() + 2 * kRate / kFrame * kFrame);
  (void)ans.Run({signal, signal});
  out = ans.Run({zeros, zeros});
  for (uint32_t c = 0; c < 2; ++c) {
    const auto firstNonZero = std::find_if(out[c].rbegin(), out[c].rend(), [](int16_t v) { return v != 0; });
    const size_t lastNonZero = out[c].rend() - firstNonZero;
    std::printf("channel %u: zeros from sample %zu of the silence on\n", c, lastNonZero);
    EXPECT_LT(lastNonZero, static_cast<size_t>(kRate)) << c;
  }
}

}  // namespace

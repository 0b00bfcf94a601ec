// The noise suppressor's spectral core: 512 bins grouped into 128 channels
// and 33 blocks, a voice-activity state machine over a voice metric that
// drives the noise estimate, frame and channel speech probabilities, a
// decision-directed a-priori SNR and the gain rule with floors, level-control
// coupling and the tonal-noise detector. Runs once per frame inside
// ANS_Process; temporaries come from the instance's scratch stack.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ans_internal.h"

namespace {

// Turns each channel's spectrum into one gain per bin by weighing speech against noise. AnsProcess
// merges the tonal attenuation left by the previous frame, then runs AnsDeNoise channel by
// channel, which measures energies, decides between speech and noise, updates the noise estimate,
// forms SNRs and probabilities and ends in AnsComputePriorGain. The order matters, because several
// steps read last frame's gains, noise flag or spectral history before later steps overwrite them.
// State between frames sits in AnsCoreState, which AnsInit must fill first; the layout and power
// tables are built once and shared.
constexpr float kEps = 1e-7f;
constexpr float kEnergyFloor = 2048.0f;
constexpr float kInitNoise = 524288.0f;
constexpr float kTonalAtten = 0.35481f;  // -9 dB

struct Layout {
  int chStart[kAnsChans + 1];  // first bin of each channel
  int blkStart[kAnsBlocks + 1];  // first channel of each block
  float floorFactor[kAnsChans];
  float dd[kAnsChans];
  float c17[17], c9[9];
};

// Pairs of channel count and bins per channel. The runs add up to 128 channels and 512 bins;
// channels 0-60 are single bins and the last one spans 33.
constexpr int kChanWidthRuns[][2] = {{61, 1}, {17, 2}, {9, 3}, {8, 4}, {7, 5}, {5, 6}, {4, 7}, {2, 8}, {2, 9},
                                     {2, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 16}, {1, 17}, {1, 19},
                                     {1, 22}, {1, 25}, {1, 29}, {1, 33}};
constexpr int kBlockLast[kAnsBlocks] = {3,  7,  11, 15, 19, 23, 27, 33, 39, 45, 53, 61, 76, 81, 86, 90, 94,
                                        97, 100, 103, 106, 109, 112, 114, 116, 118, 120, 122, 123, 124, 125, 126, 127};

constexpr float kW17[17] = {0.008715f, 0.012098f, 0.021793f, 0.036488f, 0.054200f, 0.072536f,
                            0.089021f, 0.101427f, 0.108079f, 0.108079f, 0.101427f, 0.089021f,
                            0.072536f, 0.054200f, 0.036488f, 0.021793f, 0.012098f};
constexpr float kW9[9] = {0.016461f, 0.038605f, 0.094675f, 0.158436f, 0.200053f,
                          0.200053f, 0.158436f, 0.094675f, 0.038605f};

// Score by block SNR in steps of 0.375 dB. The lowest score is 2, so 32 blocks without speech
// total 64, just under the 65 and 66 that the metric is tested against.
constexpr uint8_t kVmTable[90] = {
    2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  3,  4,  4,  4,  5,  5,  5,  6,  6,  7,  7,
    7,  8,  8,  9,  9,  10, 10, 11, 12, 12, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 23, 24,
    24, 25, 26, 27, 28, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};

constexpr float kRefLevel[kAnsBlocks] = {83.55f, 86.98f, 87.62f, 85.35f, 82.80f, 80.59f, 78.39f, 76.49f, 75.03f,
                                         73.50f, 71.95f, 70.50f, 69.10f, 67.67f, 66.01f, 64.38f, 62.14f, 60.90f,
                                         58.71f, 57.41f, 55.77f, 54.57f, 53.60f, 52.30f, 51.01f, 49.73f, 48.45f,
                                         46.68f, 44.77f, 43.99f, 43.42f, 43.47f, 42.59f};

Layout MakeLayout()
{
  Layout l{};
  int c = 0, bin = 0;
  for (const auto &run : kChanWidthRuns)
    for (int i = 0; i < run[0]; ++i, ++c) {
      l.chStart[c] = bin;
      bin += run[1];
    }
  l.chStart[kAnsChans] = bin;
  l.blkStart[0] = 0;
  for (int b = 0; b < kAnsBlocks; ++b) l.blkStart[b + 1] = kBlockLast[b] + 1;
  for (c = 0; c < kAnsChans; ++c) {
    const int b = l.chStart[c];
    l.floorFactor[c] = c < 2 ? 0.707f
                       : b < 128 ? 1.0f
                       : b < 192 ? 0.85f
                       : b < 256 ? 0.75f
                       : b < 320 ? 0.65f
                       : b < 384 ? 0.5f
                                 : 0.35f;
    l.dd[c] = c <= 5     ? 0.85f
              : c <= 60  ? 0.82f
              : c <= 77  ? 0.81f
              : c <= 94  ? 0.80f
              : c <= 110 ? 0.78f
              : c <= 118 ? 0.76f
              : c <= 123 ? 0.74f
                         : 0.72f;
  }
  float s = 0.0f;
  for (int n = 0; n < 17; ++n) l.c17[n] = (s += kW17[n]);
  s = 0.0f;
  for (int n = 0; n < 9; ++n) l.c9[n] = (s += kW9[n]);
  return l;
}

const Layout &Lay()
{
  static const Layout layout = MakeLayout();
  return layout;
}

struct PowTables {
  float L[100];
  float P[300];
};

PowTables MakePow()
{
  PowTables t{};
  for (int i = 0; i < 100; ++i) t.L[i] = static_cast<float>(std::log10((i + 1) / 100.0));
  for (int j = 0; j < 300; ++j) t.P[j] = static_cast<float>(std::pow(10.0, (j + 1) / 100.0 - 2.0));
  return t;
}

const PowTables &Pow()
{
  static const PowTables tables = MakePow();
  return tables;
}

inline float Log10(float x) { return std::log10(std::max(x, 1e-30f)); }

// Smoothing across channels with a window of 2*half+1 taps centred on tap
// half (w17: half 8, w9: half 4); a channel near either edge is divided by
// the cumulative window sum up to tap half + its distance from the edge.
void SmoothAcross(const float *x, float *y, const float *w, const float *cum, int half)
{
  // x and y must be separate arrays, because y[c] is written while later channels still read x[c].
  // At the right edge, channel 127 can use only taps 0 to 8 and divides by their sum, about 0.504.
  const int taps = 2 * half + 1;
  for (int c = 0; c < kAnsChans; ++c) {
    float sum = 0.0f;
    for (int j = 0; j < taps; ++j) {
      const int i = c - half + j;
      if (i >= 0 && i < kAnsChans) sum += w[j] * x[i];
    }
    if (c < half)
      sum /= cum[half + c];
    else if (c > kAnsChans - 1 - half)
      sum /= cum[kAnsChans - 1 + half - c];
    y[c] = sum;
  }
}

// Sums table scores over blocks 1 to 32; block 0 takes no part. A block 6 dB above its noise gives
// index 6 / 0.375 = 16 and scores 4, and one at or below its noise scores 2.
float VoiceMetric(const float *be, const float *bn, bool probability)
{
  float vm = 0.0f;
  for (int b = 1; b < kAnsBlocks; ++b) {
    const float s = 10.0f * Log10(be[b] / (bn[b] + kEps));
    int idx = 0;
    if (s > 0.0f) idx = std::min(static_cast<int>(s / 0.375f + 0.5f), 89);
    int v = kVmTable[idx];
    if (probability && idx >= 7 && idx <= 10) v = 3;
    vm += static_cast<float>(v);
  }
  return vm;
}

float MinGainOf(uint32_t level)
{
  static constexpr float kMinGain[6] = {0.5f, 0.3535f, 0.25f, 0.2f, 0.16f, 0.125f};
  return level <= 5 ? kMinGain[level] : 0.5f;
}

// Frame temporaries of the core, from the scratch stack.
struct FrameTemp {
  float T[kAnsBins];
  float BE[kAnsBlocks], BN[kAnsBlocks];
  float d[kAnsBlocks];
  float R[kAnsChans];
};

void BlockTotals(const AnsCoreState *cs, FrameTemp *t, float *tce, float *tne, float *peak)
{
  const Layout &l = Lay();
  *tce = 0.0f;
  *tne = 0.0f;
  *peak = 0.0f;
  for (int b = 0; b < kAnsBlocks; ++b) {
    float e = 0.0f, n = 0.0f;
    for (int c = l.blkStart[b]; c < l.blkStart[b + 1]; ++c) {
      e += cs->E[c];
      n += cs->N[c];
    }
    const float cnt = static_cast<float>(l.blkStart[b + 1] - l.blkStart[b]);
    t->BE[b] = e / cnt;
    t->BN[b] = n / cnt;
    *tce += t->BE[b];
    *tne += t->BN[b];
    *peak = std::max(*peak, t->BE[b]);
  }
}

// Bin energies (into P) and the smoothed channel energies of one channel.
uint32_t AnsEstimeteEng(AnsState *st, AnsCoreState *cs, const float *spec, float *P)
{
  (void)st;
  const Layout &l = Lay();
  for (int k = 0; k < kAnsBins; ++k) P[k] = spec[2 * k] * spec[2 * k] + spec[2 * k + 1] * spec[2 * k + 1];
  for (int c = 0; c < kAnsChans; ++c) {
    float e = 0.0f;
    for (int k = l.chStart[c]; k < l.chStart[c + 1]; ++k) e += P[k];
    e /= static_cast<float>(l.chStart[c + 1] - l.chStart[c]);
    // The first frame has no history and takes its energy directly. The floor keeps E positive for
    // the later ratios and logarithms.
    float E = cs->firstFrame ? e : 0.65f * e + 0.35f * cs->E[c];
    cs->E[c] = std::max(E, kEnergyFloor);
  }
  return ANS_OK;
}

// Tracks the long-term noise of each block and derives a factor for the gain floors. noiseFlag
// still holds the previous frame's decision here, as AnsVAD runs later.
void AnsComputeLongTne(AnsState *st, AnsCoreState *cs, const FrameTemp *t)
{
  if (cs->frameCnt <= 99) {
    std::memcpy(cs->B, t->BN, sizeof(cs->B));
  } else if (cs->noiseFlag) {
    for (int b = 0; b < kAnsBlocks; ++b) cs->B[b] = 0.995f * cs->B[b] + 0.005f * t->BN[b];
  }
  float sum = 0.0f;
  for (int b = 8; b <= 15; ++b) sum += cs->B[b];
  const float lb = 10.0f * Log10(sum + kEps);
  float f;
  if (lb < st->ltLow)
    f = 0.1f;
  else if (lb > st->ltHigh)
    f = 0.05f;
  else
    f = 0.1f * (1.0f - 0.5f * (lb - st->ltLow) / (st->ltHigh - st->ltLow));
  // Settles at 10 * f, so the factor tends to 1.0 for quiet noise and 0.5 for loud noise; halfway
  // between the limits f is 0.075 and the factor tends to 0.75.
  cs->ltFactor = 0.9f * cs->ltFactor + f;
  if (cs->frameCnt <= 99) cs->ltFactor = 1.0f;
}

float AnsComputeDev(AnsCoreState *cs, FrameTemp *t, float tce)
{
  for (int b = 1; b < kAnsBlocks; ++b) t->d[b - 1] = 10.0f * Log10(t->BE[b]);
  if (cs->firstFrame) std::memcpy(cs->D, t->d, sizeof(cs->D));
  float dev = 0.0f;
  // Must compare before the history is updated below. On the first frame D was just copied from d,
  // so dev is 0 and AnsVAD takes the frame as noise.
  for (int i = 0; i < kAnsBlocks - 1; ++i) dev += std::fabs(cs->D[i] - t->d[i]);
  float alpha = 0.99f - 0.49f * (106.19f - 10.0f * Log10(tce)) / 22.0f;
  alpha = std::min(std::max(alpha, 0.5f), 0.99f);
  for (int i = 0; i < kAnsBlocks - 1; ++i) cs->D[i] = alpha * cs->D[i] + (1.0f - alpha) * t->d[i];
  return dev;
}

// Rough voice-activity decision, counter hysteresis, state machine,
// minimum tracking during speech and the noise update.
void AnsVAD(AnsCoreState *cs, float vm, float dev, float tce, float peak)
{
  // rough decision
  cs->updFlag = 0;
  const float logTce = Log10(tce);
  float thr = 10.0f * (Log10(cs->tceS + kEps) - 3.9f) + 24.0f;
  thr = std::min(std::max(thr, 36.0f), 41.0f);
  const float ratio = Log10(peak) - logTce + 1.62f;
  if ((vm <= 66.0f && logTce < 11.0f) || dev < 36.0f) {
    cs->updFlag = 1;
    cs->updCnt = 0;
    cs->cntThld = 10;
    cs->updThld = 60;
  } else if (tce > 0.0f && dev < thr && logTce < 11.0f && ratio < 7.0f &&
             (0.25f * cs->tceS >= tce || cs->updThld == 60)) {
    // Counts frames that score as speech yet have a fairly steady spectrum. When the count reaches
    // updThld, a forced noise update starts at rate 1 and the hangover is cancelled.
    if (++cs->updCnt == cs->updThld) {
      cs->forcedFlag = 1;
      cs->hangover = 0;
      cs->noiseRate = 1.0f;
      cs->noiseHold = 100;
    }
  }
  // counter hysteresis
  if (cs->updCnt != 0 && cs->updCnt == cs->lastUpdCnt)
    ++cs->unchangedRun;
  else
    cs->unchangedRun = 0;
  cs->lastUpdCnt = cs->updCnt;
  // A count that stalls for more than cntThld frames is dropped, so steady frames must follow each
  // other closely to add up to a forced update.
  if (cs->unchangedRun > cs->cntThld) {
    cs->updCnt = 0;
    if (cs->forcedFlag) {
      cs->cntThld = 10;
      cs->updThld = 60;
      cs->forcedFlag = 0;
    }
  }
  // state machine
  cs->noiseFlag = 0;
  // State 0 is noise, 1000 the first frames of speech, 3000 sustained speech and 2000 the
  // hangover. A speech frame after state 0 arms the hangover with 8, so the next eight noise-like
  // frames stay in 2000 and the ninth returns to 0.
  if (cs->updFlag) {
    if (cs->vadState == 3000) cs->speechRun = 10;
    cs->vadState = 2000;
    if (cs->hangover == 0) {
      cs->vadState = 0;
      // noiseFlag waits until the hold has run out, 10 noise frames after AnsInit and 100 after a
      // forced update. The long-term noise and the bin-mode tonal detector learn only while it is
      // set.
      if (cs->noiseHold > 0)
        --cs->noiseHold;
      else
        cs->noiseFlag = 1;
    } else {
      --cs->hangover;
    }
  } else {
    if (cs->vadState == 0) cs->hangover = 8;
    cs->vadState = 1000;
    if (cs->speechRun > 0)
      --cs->speechRun;
    else
      cs->vadState = 3000;
  }
  // minimum during speech
  if (cs->vadState == 1000 || cs->vadState == 3000) {
    // S keeps the channel energies of the quietest recent speech frame; restarting every 60 frames
    // stops an old minimum from lasting.
    if (cs->minCnt % 60 == 0 || tce < cs->minEnergy) {
      std::memcpy(cs->S, cs->E, sizeof(cs->S));
      cs->minEnergy = tce;
    }
    if (++cs->minCnt == 501) {
      cs->minCnt = 0;
      // After 501 speech frames in a row the thresholds shrink: updThld goes 60, 15, 8 and cntThld
      // 10, 5, 3.
      cs->updThld = cs->updThld < 32 ? 8 : cs->updThld / 4;
      cs->cntThld = cs->cntThld < 6 ? 3 : cs->cntThld / 2;
    }
  } else {
    cs->minCnt = 0;
  }
  // noise update
  if (cs->vadState == 0 || cs->forcedFlag) {
    if (cs->strong)
      cs->noiseRate = 0.05f;
    else
      cs->noiseRate = std::max(cs->noiseRate - 0.1f, 0.05f);
    const float r = cs->noiseRate;
    // During a forced update the current energy may be speech, so the noise is learned from the
    // tracked minimum S instead.
    const float *X = cs->forcedFlag ? cs->S : cs->E;
    for (int c = 0; c < kAnsChans; ++c) cs->N[c] = std::max(r * X[c] + (1.0f - r) * cs->N[c], kEnergyFloor);
  }
}

// Frame speech probability from the probability voice metric, with the
// smoothing factor of the gains and the held and decaying peak.
void AnsComputeFrameSpeechProb(AnsCoreState *cs, float vmP)
{
  const float aHigh = cs->strong ? 0.6f : 0.56f;
  float q;
  if (cs->firstFrame) {
    q = 0.0f;
    cs->a = 0.25f;
  } else if (vmP >= cs->prevVm) {
    if (cs->strong)
      q = vmP < 65.0f ? 0.01f : vmP > 70.0f ? 0.99f : (vmP - 65.0f) * 0.2f;
    else
      q = vmP < 65.0f ? 0.0f : vmP > 75.0f ? 1.0f : (vmP - 65.0f) * 0.1f;
    if (q < 0.95f) {
      // a is the share of the previous gain that is kept, so the smaller aHigh lets gains move
      // faster once speech is nearly certain.
      cs->a = 0.72f;
    } else {
      cs->a = aHigh;
      if (cs->descFlag) {
        cs->descFlag = 0;
        cs->peakProb = q;
        cs->descCnt = 0;
      } else {
        cs->peakProb = std::max(cs->peakProb, q);
      }
    }
    if (!cs->heldFlag) {
      cs->heldPeak = std::max(cs->heldPeak, q);
    } else if (q >= 0.8f && q > cs->decayedPeak) {
      cs->heldPeak = q;
      cs->decayBase = 0.998f;
      cs->decayGrowth = 1.2f;
      cs->decayExp = 1.2f;
      cs->heldFlag = 0;
    }
  } else {
    if (!cs->heldFlag) {
      cs->heldFlag = 1;
      cs->decayedPeak = cs->heldPeak;
    }
    cs->a = aHigh;
    // A falling score needs more to count as speech: 90 gives 0.5 here, whereas a rising 70
    // already gives 0.5 outside strong mode.
    q = vmP < 80.0f ? 0.0f : vmP > 100.0f ? 1.0f : (vmP - 80.0f) * 0.05f;
    if (cs->peakProb > 0.0f && !cs->descFlag && 0.8f * cs->peakProb > q) cs->descFlag = 1;
  }
  if (cs->heldPeak >= 0.8f && cs->heldFlag) {
    // The exponent grows by a factor of 1.2 per frame, so the held peak sinks slowly and then
    // collapses: from 1.0 to about 0.94 after 10 frames, 0.64 after 20 and 0.06 after 30. This
    // bridges short dips within speech.
    cs->decayedPeak *= std::pow(cs->decayBase, cs->decayExp);
    q = std::max(cs->decayedPeak, q);
    cs->decayExp = std::min(cs->decayExp * cs->decayGrowth, 3000.0f);
  }
  if (cs->peakProb > 0.0f && cs->descFlag) {
    ++cs->descCnt;
    cs->a = cs->descCnt <= 20 ? aHigh : 0.72f;
  }
  cs->prevVm = vmP;
  cs->q = q;
}

// Gain mode from the mean a-priori SNR and the frame speech probability.
void AnsGainMode(AnsCoreState *cs, float meanXi)
{
  // In the gain rule, mode 0 uses the SNR gain alone, 2 the floor alone and 1 blends them by
  // speech presence. Going from 0 to 1 takes 31 low-SNR frames; a mean of 50 or more neither adds
  // to the count nor resets it.
  if (meanXi < 0.2f) {
    if (cs->prevGainMode == 0) {
      if (++cs->lowSnrCnt > 30) {
        cs->gainMode = 1;
        cs->lowSnrCnt = 0;
      } else {
        cs->gainMode = 0;
      }
    }
  } else if (meanXi < 50.0f) {
    cs->gainMode = 0;
    cs->lowSnrCnt = 0;
  } else {
    cs->gainMode = 0;
  }
  if (cs->q <= 0.2f) {
    cs->gainMode = 2;
    cs->prevGainMode = 2;
  } else {
    cs->prevGainMode = cs->gainMode;
  }
}

// Decides slowly whether the signal is in a noise stretch: 300 noise frames turn noiseSeg on and
// 60 speech frames turn it off. A q between 0.2 and 0.8 restarts the speech count but not the
// noise count, so noise frames need not be adjacent.
void AnsJudgeNoiseSeg(AnsCoreState *cs)
{
  if (cs->q > 0.8f) {
    ++cs->segSpeechCnt;
  } else if (cs->q < 0.2f) {
    ++cs->segNoiseCnt;
  } else {
    cs->segSpeechCnt = 0;
  }
  if (cs->segSpeechCnt == 60) {
    cs->noiseSeg = 0;
    cs->segNoiseCnt = 0;
  }
  if (cs->segNoiseCnt == 300) {
    cs->noiseSeg = 1;
    cs->segSpeechCnt = 0;
  }
}

// Floor and threshold of every channel.
void AnsGetGainThrd(const AnsState *st, AnsCoreState *cs, float *floor, float *thr)
{
  const Layout &l = Lay();
  AnsJudgeNoiseSeg(cs);
  if (cs->noiseSeg) {
    for (int b = 0; b < kAnsBlocks; ++b) {
      const float lb = 10.0f * Log10(cs->B[b]);
      const float ref = kRefLevel[b];
      float m, t;
      if (ref - 6.0f > lb) {
        m = 0.5f;
        t = 0.5f;
      } else {
        // Louder noise lowers the floor. At the reference level m = 0.5 - 0.25 * 6 / 12 = 0.375
        // and t = 1.25; from 6 dB above it m stays at 0.25 and t at 2.
        m = 0.5f - 0.25f * (lb - ref + 6.0f) / 12.0f;
        if (m < 0.25f) {
          m = 0.25f;
          t = 2.0f;
        } else {
          t = 0.5f + 6.0f * (0.5f - m);
        }
      }
      for (int c = l.blkStart[b]; c < l.blkStart[b + 1]; ++c) {
        floor[c] = l.floorFactor[c] * m;
        thr[c] = t;
      }
    }
  } else {
    const float m = cs->minGain;
    const float t = m > 0.5f ? 0.5f : m < 0.25f ? 2.0f : 0.5f + 6.0f * (0.5f - m);
    for (int c = 0; c < kAnsChans; ++c) {
      floor[c] = l.floorFactor[c] * m;
      thr[c] = t;
    }
  }
  if (st->ltSwitch && !cs->strong) {
    for (int c = 0; c < kAnsChans; ++c) {
      floor[c] *= cs->ltFactor;
      thr[c] = 2.5f - thr[c];
    }
  }
}

// Tonal noise, bin mode: peaks of the noise frames' bin energies.
void AnsSurFanSingleFreNoiseCTRAncPlus(AnsState *st, AnsCoreState *cs, const float *P)
{
  // Clearing first means that a frame not flagged as noise leaves no attenuation for the next
  // frame.
  for (int k = 0; k < kAnsBins; ++k) cs->A[k] = 1.0f;
  if (!cs->noiseFlag) return;
  ++st->binModeCnt;
  ++cs->winCnt;
  int8_t s[kAnsBins];
  s[0] = 0;
  for (int k = 1; k < kAnsBins; ++k) {
    const float d = P[k] - P[k - 1];
    s[k] = d > 0.0f ? 1 : d < 0.0f ? -1 : 0;
  }
  if (s[kAnsBins - 1] == 0) s[kAnsBins - 1] = 1;
  // Flat runs take the slope of the bin above them, so a plateau yields one peak: energies 1, 3,
  // 3, 2 give slopes up, down, down and a peak at the first 3.
  for (int k = kAnsBins - 2; k >= 1; --k)
    if (s[k] == 0) s[k] = s[k + 1];
  bool peak[kAnsBins] = {};
  for (int k = 2; k < kAnsBins; ++k)
    if (s[k] - s[k - 1] == -2) {
      peak[k - 1] = true;
      ++cs->curPeakCnt[k - 1];
    }
  // A peak counts as a tone when it appeared in more than 20 of 30 noise frames. Within a window
  // the previous window's counts decide, and the peak must also be present now; on the 30th frame
  // the new counts take over.
  if (cs->winCnt < 30) {
    for (int k = 3; k <= 509; ++k)
      if (peak[k] && cs->prevPeakCnt[k] > 20) cs->A[k] = kTonalAtten;
  } else {
    for (int k = 3; k <= 509; ++k)
      if (cs->curPeakCnt[k] > 20) cs->A[k] = kTonalAtten;
    cs->winCnt = 0;
    std::memcpy(cs->prevPeakCnt, cs->curPeakCnt, sizeof(cs->prevPeakCnt));
    std::memset(cs->curPeakCnt, 0, sizeof(cs->curPeakCnt));
  }
}

// Tonal noise, channel mode: the strongest narrow noise channel of 57..79.
void AnsSurFanSingleFreNoise(AnsState *st, uint32_t self)
{
  AnsCoreState *cs = &st->ch[self].core;
  ++st->chanModeCnt;
  float largest = 0.0f;
  for (int c = 57; c <= 79; ++c) {
    const float rho = cs->N[c] / (cs->N[c - 2] + cs->N[c + 2] + kEps);
    if (rho > 2.0f && cs->N[c] > largest) {
      largest = cs->N[c];
      cs->peakCh = c;
      cs->peakRatio = rho;
    }
    if (cs->peakCh == cs->lastPeakCh) {
      if (++cs->stableCnt > 10) cs->stableCnt = 0;
    } else {
      cs->lastPeakCh = cs->peakCh;
      cs->stableCnt = 0;
    }
  }
  if (cs->peakCh <= 125) {
    const int pc = cs->peakCh;
    cs->peakRatio = cs->N[pc] / (cs->N[pc - 2] + cs->N[pc + 2] + kEps);
    uint32_t best = self;
    // Each channel mutes around the peak of the channel with the strongest ratio, which lines the
    // notches up. Channels processed after this one still hold the previous frame's ratio.
    for (uint32_t i = 0; i < st->channels; ++i)
      if (st->ch[i].core.peakRatio > st->ch[best].core.peakRatio) best = i;
    const int p = st->ch[best].core.peakCh;
    if (p >= 1 && p <= kAnsChans - 2) {
      cs->G[p - 1] = 0.0f;
      cs->G[p] = 0.0f;
      cs->G[p + 1] = 0.0f;
    }
  }
}

void AnsComputeBinGain(const AnsState *st, AnsCoreState *cs, const float *T)
{
  const Layout &l = Lay();
  for (int c = 0; c < kAnsChans; ++c) {
    for (int k = l.chStart[c]; k < l.chStart[c + 1]; ++k) {
      if (st->tonalMode == 0)
        cs->binGain[k] = T[k] * cs->G[c];
      else
        cs->binGain[k] = (cs->A[k] < 1.0f && k >= 2) ? cs->binGain[k - 1] : cs->G[c];
    }
  }
}

// Gain rule, tonal noise and bin gains of one channel.
uint32_t AnsComputePriorGain(AnsState *st, uint32_t self, FrameTemp *t, const float *P, float agcGain)
{
  AnsCoreState *cs = &st->ch[self].core;
  float *gain = static_cast<float *>(AnsAllocComArray(st, 3 * kAnsChans * sizeof(float)));
  if (gain == nullptr) return ANS_ERR_STACK_FULL;
  float *floor = gain, *thr = gain + kAnsChans, *k = gain + 2 * kAnsChans;
  AnsGetGainThrd(st, cs, floor, thr);
  // level-control coupling
  const float g0 = std::min(std::max(1.0f - 0.293f * (agcGain - 1.0f), 0.707f), 1.0f);
  // Offsets level-control gain where there is little speech. An agcGain of 2 gives g0 = 0.707; a
  // channel with R = 1 yields 0.675 and is raised to 0.707, while R = 16 yields 1.35 and is capped
  // at 1.
  for (int c = 0; c < kAnsChans; ++c)
    k[c] = std::min(std::max(0.9554f * g0 * std::sqrt(std::sqrt(t->R[c])), g0), 1.0f);
  // smoothing factor
  float a = cs->a;
  if (st->ltSwitch) {
    const float aHigh = cs->strong ? 0.6f : 0.56f;
    if (std::fabs(a - aHigh) <= 1e-6f)
      a += 0.4f * (1.0f - cs->ltFactor);
    else if (std::fabs(a - 0.72f) <= 1e-6f)
      a += 0.14f * (1.0f - cs->ltFactor);
  }
  // channel gains
  const float *xg = cs->strong ? cs->w.xi : cs->w.xiS;
  for (int c = 0; c < kAnsChans; ++c) {
    float gs = std::sqrt(xg[c] / (xg[c] + thr[c] + kEps));
    gs = std::max(gs, floor[c]);
    float u = cs->gainMode == 0 ? 1.0f : cs->gainMode == 2 ? 0.0f : std::min(cs->w.pi[c], 1.0f);
    cs->w.pi[c] = u;
    // AnsPow needs arguments from 0 to 1 and returns -2000 otherwise, which would enter G, so gs,
    // the floor and u must stay in that range. A u of 0.5 gives the geometric mean of gs and
    // floor.
    cs->G[c] = a * cs->G[c] + (1.0f - a) * AnsPow(gs, u) * AnsPow(floor[c], 1.0f - u) * k[c];
  }
  if (st->tonalSwitch && cs->frameCnt > 100) {
    if (st->tonalMode == 0)
      AnsSurFanSingleFreNoiseCTRAncPlus(st, cs, P);
    else
      AnsSurFanSingleFreNoise(st, self);
  }
  AnsComputeBinGain(st, cs, t->T);
  return AnsFreeComArray(st, 3 * kAnsChans * sizeof(float));
}

// One channel's frame of the core.
uint32_t AnsDeNoise(AnsState *st, uint32_t self, FrameTemp *t, const float *spec, float agcGain)
{
  const Layout &l = Lay();
  AnsCoreState *cs = &st->ch[self].core;
  cs->strong = st->strong;
  if (++cs->frameCnt > 429496719u) cs->frameCnt = 10;

  // last a-priori SNR
  for (int c = 0; c < kAnsChans; ++c) cs->w.lambda[c] = cs->G[c] * cs->G[c] * cs->E[c] / (cs->N[c] + kEps);

  // Frees take a size and no pointer, so they must mirror the allocations in reverse order; P is
  // therefore released last, on the error paths too.
  float *P = static_cast<float *>(AnsAllocComArray(st, kAnsBins * sizeof(float)));
  if (P == nullptr) return ANS_ERR_STACK_FULL;
  (void)AnsEstimeteEng(st, cs, spec, P);

  float tce, tne, peak;
  BlockTotals(cs, t, &tce, &tne, &peak);
  // For the first 8 frames the input itself, at least kInitNoise, serves as the noise estimate.
  // The totals are redone because N changed.
  if (cs->frameCnt < 9 && Log10(tce) < 11.0f) {
    for (int c = 0; c < kAnsChans; ++c) cs->N[c] = std::max(cs->E[c], kInitNoise);
    BlockTotals(cs, t, &tce, &tne, &peak);
  }
  cs->tceS = 0.98f * cs->tceS + 0.02f * tce;
  cs->tneS = 0.98f * cs->tneS + 0.02f * tne;
  AnsComputeLongTne(st, cs, t);

  // smoothed SNR
  float *r = static_cast<float *>(AnsAllocComArray(st, kAnsChans * sizeof(float)));
  if (r == nullptr) {
    (void)AnsFreeComArray(st, kAnsBins * sizeof(float));
    return ANS_ERR_STACK_FULL;
  }
  for (int c = 0; c < kAnsChans; ++c) r[c] = cs->E[c] / (cs->N[c] + kEps);
  SmoothAcross(r, t->R, kW17, l.c17, 8);
  uint32_t rc = AnsFreeComArray(st, kAnsChans * sizeof(float));

  const float vm = VoiceMetric(t->BE, t->BN, false);
  const float vmP = VoiceMetric(t->BE, t->BN, true);
  const float dev = AnsComputeDev(cs, t, tce);
  AnsVAD(cs, vm, dev, tce, peak);
  AnsComputeFrameSpeechProb(cs, vmP);
  const float q = cs->q;

  // band speech probability
  static const float kLog3 = std::log10(3.0f);
  // The share of q rises from 0 at R = 0.5 to 1 at R = 1.5; R = 1 gives log 2 / log 3, or 0.63 of
  // q.
  for (int c = 0; c < kAnsChans; ++c) {
    const float R = t->R[c];
    cs->w.p[c] = R <= 0.5f ? 0.0f : R >= 1.5f ? q : q * Log10(2.0f * R) / kLog3;
  }
  // a-priori SNR
  float sum = 0.0f;
  for (int c = 0; c < kAnsChans; ++c) {
    const float post = cs->E[c] / (cs->N[c] + kEps);
    float inst = std::max(post - 1.0f, 0.01f);
    float beta = l.dd[c];
    if (cs->w.p[c] > 0.5f) {
      // Likely speech shortens the memory so that onsets get through: at p = 1 a weight of 0.82
      // drops to 0.57, and its square from 0.67 to 0.32.
      beta = l.dd[c] - 0.5f * (cs->w.p[c] - 0.5f);
      if (cs->strong) inst *= 2.0f;
    }
    const float b2 = beta * beta;
    cs->w.xi[c] = b2 * cs->w.lambda[c] + (1.0f - b2) * inst;
    sum += cs->w.xi[c];
  }
  AnsGainMode(cs, sum / kAnsChans);
  SmoothAcross(cs->w.xi, cs->w.xiS, kW9, l.c9, 4);

  // speech presence
  float *x = static_cast<float *>(AnsAllocComArray(st, kAnsChans * sizeof(float)));
  if (x == nullptr) {
    (void)AnsFreeComArray(st, kAnsBins * sizeof(float));
    return ANS_ERR_STACK_FULL;
  }
  SmoothAcross(cs->w.xi, x, kW17, l.c17, 8);
  static const float kLog75 = std::log10(7.5f);
  for (int c = 0; c < kAnsChans; ++c) {
    const float xc = x[c] + 1.0f;
    float local;
    if (cs->strong) {
      local = xc <= 0.2f ? 0.01f : xc > 1.5f ? 0.99f : Log10(5.0f * xc) / kLog75;
      cs->w.pi[c] = q * local;
    } else {
      local = xc <= 0.2f ? 0.0f : xc > 1.5f ? 1.0f : Log10(5.0f * xc) / kLog75;
      cs->w.pi[c] = (q + local) / 2.0f;
      if (!cs->firstFrame) cs->w.pi[c] = 0.81f * cs->H[c] + 0.19f * cs->w.pi[c];
    }
    cs->H[c] = cs->w.pi[c];
  }
  const uint32_t rx = AnsFreeComArray(st, kAnsChans * sizeof(float));
  if (rc == ANS_OK) rc = rx;

  const uint32_t rg = AnsComputePriorGain(st, self, t, P, agcGain);
  if (rc == ANS_OK) rc = rg;
  // Cleared only at the end, since the energies, deviation, frame probability and presence
  // smoothing all test it.
  cs->firstFrame = 0;
  const uint32_t rp = AnsFreeComArray(st, kAnsBins * sizeof(float));
  return rc != ANS_OK ? rc : rp;
}

}  // namespace

float AnsPow(float x, float y)
{
  if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return -2000.0f;
  const PowTables &t = Pow();
  // Example: 0.5 to the power 1 gives i = 49 and j = 169, and P[169] is 10 to the power -0.30,
  // about 0.501. An x of 0 is treated as 0.01, so the result does not reach 0.
  const int i = std::max(static_cast<int>(100.0f * x - 1.0f + 0.5f), 0);
  const int j = std::min(std::max(static_cast<int>(100.0f * (y * t.L[i] + 2.0f) - 1.0f + 0.5f), 0), 299);
  return t.P[j];
}

// Wipes the whole state, including the minimum gain, so ANS_SetAnsMinGain must be called after it.
// Gains start at 1, from which the first frame's smoothing departs.
void AnsInit(AnsCoreState *cs)
{
  std::memset(cs, 0, sizeof(*cs));
  (void)Lay();
  (void)Pow();
  cs->firstFrame = 1;
  for (float &g : cs->G) g = 1.0f;
  cs->cntThld = 10;
  cs->updThld = 60;
  cs->vadState = 1000;
  cs->hangover = 8;
  cs->speechRun = 10;
  cs->noiseHold = 10;
  cs->noiseFlag = 1;
  cs->noiseRate = 0.05f;
  cs->decayBase = 0.998f;
  cs->decayGrowth = 1.2f;
  cs->decayExp = 1.2f;
  cs->gainMode = 1;
  cs->prevGainMode = 1;
  cs->ltFactor = 1.0f;
  cs->minGain = 0.5f;
  for (float &a : cs->A) a = 1.0f;
  cs->peakCh = 65;
  cs->lastPeakCh = 65;
  cs->peakRatio = 1.0f;
}

void ANS_SetAnsMinGain(AnsState *st, uint32_t level)
{
  for (uint32_t c = 0; c < st->channels; ++c) st->ch[c].core.minGain = MinGainOf(level);
}

// T is taken before any channel runs, because AnsDeNoise rewrites A. In bin mode the strongest
// attenuation found in any channel thus applies to all of them, one frame late.
uint32_t AnsProcess(AnsState *st, float *const *spectra, float agcGain)
{
  FrameTemp *t = static_cast<FrameTemp *>(AnsAllocComArray(st, sizeof(FrameTemp)));
  if (t == nullptr) return ANS_ERR_STACK_FULL;
  for (int k = 0; k < kAnsBins; ++k) {
    float m = 1.0f;
    for (uint32_t c = 0; c < st->channels; ++c) m = std::min(m, st->ch[c].core.A[k]);
    t->T[k] = m;
  }
  uint32_t rc = ANS_OK;
  // The first failing channel stops the loop; the scratch memory is still released, and that error
  // wins over one from the release.
  for (uint32_t c = 0; c < st->channels && rc == ANS_OK; ++c) rc = AnsDeNoise(st, c, t, spectra[c], agcGain);
  const uint32_t rf = AnsFreeComArray(st, sizeof(FrameTemp));
  return rc != ANS_OK ? rc : rf;
}

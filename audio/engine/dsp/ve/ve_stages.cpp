// Voice enhancement stages: adaptive equaliser, virtual bass, compressor.
#include "ve_internal.h"

#include <cmath>
#include <cstring>

namespace ve {
namespace {

// Implements the three stages that follow level detection: an equaliser that pulls the band
// balance towards a target, a generator that adds bass harmonics, and a compressor with make-up
// gain. Each has an init function that fills its parameters and a frame function that rewrites the
// shared sample buffer in place. The activity flag decides whether the equaliser and the long-term
// level adapt or hold. Bass and compressor work on 129 control points per frame and interpolate
// them to 384 samples. The compressor also relies on the noise and peak buffers measured earlier
// in the same frame.
struct BandRow {
  float a1, a2, gain, target, fc;
};

// The target column serves both sample rates; the other columns are read at 48 kHz.
const BandRow kBands48[kMaxBands] = {
    {-1.994129f, 0.994197f, 0.002901f, -12.9045f, 62.5f},
    {-1.988186f, 0.988456f, 0.005772f, 5.2911f, 125.0f},
    {-1.976028f, 0.977097f, 0.011452f, 9.9236f, 250.0f},
    {-1.950605f, 0.954811f, 0.022594f, 11.8691f, 500.0f},
    {-1.895408f, 0.911775f, 0.044112f, 5.4205f, 1000.0f},
    {-1.768771f, 0.831044f, 0.084478f, -0.3277f, 2000.0f},
    {-1.460355f, 0.686796f, 0.156602f, -4.211f, 4000.0f},
    {-0.698927f, 0.445482f, 0.277259f, -6.016f, 8000.0f},
    {0.833045f, 0.054572f, 0.472714f, -9.045f, 16000.0f},
};

// g, a1, a2 of the 16 kHz analysis sections
const float kBands16[8][3] = {
    {0.00662f, -1.986406f, 0.986759f},  {0.013154f, -1.972289f, 0.973692f},
    {0.025971f, -1.942523f, 0.948058f}, {0.050662f, -1.87713f, 0.898677f},
    {0.096686f, -1.725084f, 0.806627f}, {0.178004f, -1.353881f, 0.643992f},
    {0.312437f, -0.490111f, 0.375126f}, {0.533869f, 0.695412f, -0.067739f},
};
// Centre frequencies of the correcting filters at 16 kHz, each double the one before.
const float kFc16[8] = {48, 96, 192, 384, 768, 1536, 3072, 6144};

const float kPi = 3.14159265358979f;

// One section over two channels at once (two independent chains).
void VE_IirFilter2(Section *sec, SectionState *st, float *x0, float *x1) {
  if (sec->a0 != 0.0f && sec->a0 != 1.0f) {
    const float a0 = sec->a0;
    sec->b0 /= a0; sec->b1 /= a0; sec->b2 /= a0;
    sec->a1 /= a0; sec->a2 /= a0; sec->a0 = 1.0f;
  }
  const float b0 = sec->b0, b1 = sec->b1, b2 = sec->b2, a1 = sec->a1, a2 = sec->a2;
  // Both channels share the coefficients but keep separate memories: p for st[0], q for st[1]. The
  // recurrence is that of VE_IirFilter.
  float p1 = st[0].s1, p2 = st[0].s2, q1 = st[1].s1, q2 = st[1].s2;
  for (int i = 0; i < kFrame; ++i) {
    const float u = x0[i], w = x1[i];
    const float y = b0 * u + p1, z = b0 * w + q1;
    p1 = b1 * u - a1 * y + p2;
    q1 = b1 * w - a1 * z + q2;
    p2 = b2 * u - a2 * y;
    q2 = b2 * w - a2 * z;
    x0[i] = y;
    x1[i] = z;
  }
  st[0] = SectionState{p1, p2};
  st[1] = SectionState{q1, q2};
}

void SetSection(Section &s, float b0, float b1, float b2, float a0, float a1, float a2) {
  s = Section{b0, b1, b2, a0, a1, a2};
}

// Runs the sections in series on x in place. st must hold one state per section, and a count of 0
// leaves x untouched.
void RunSet(FilterSet &set, SectionState *st, float *x) {
  for (uint32_t i = 0; i < set.count && i < static_cast<uint32_t>(kMaxSections); ++i)
    VE_IirFilter(&set.sec[i], &st[i], x, kFrame);
}

// Returns a gain reduction in dB for a level d dB above threshold, smoothed through S. Within half
// a knee of the threshold a parabola joins the flat and the sloped part: with knee 3 and d = 0, y
// is 2.25 / 6 = 0.375, and slope -0.6667 makes that 0.25 dB. At d = 1.5 the parabola reaches 1.5,
// meeting the straight line.
float DrcCurve(float d, float knee, float slope, float rise, float fall, float *S) {
  float y;
  if (knee > 0.0f && std::fabs(d) < knee / 2.0f)
    y = (d + knee / 2.0f) * (d + knee / 2.0f) / (2.0f * knee);
  else
    y = std::fmax(d, 0.0f);
  const float raw = -slope * y;
  // S is the reduction carried from point to point. Once it has decayed to 1e-16 it is set to
  // zero, which ends the decay before it reaches denormal numbers.
  if (raw > *S)
    *S = rise * *S + (1.0f - rise) * raw;
  else if (*S > 1e-16f)
    *S = fall * *S + (1.0f - fall) * raw;
  else
    *S = 0.0f;
  return *S;
}

}  // namespace

void VE_AdaptiveEQInit(State *s, uint32_t rateCode) {
  EqParams &p = s->eqP;
  EqState &e = s->eq;
  const bool low = rateCode == VE_RATE_16K;
  p.fs = low ? 16000.0f : 48000.0f;
  p.bands = low ? 8 : 9;
  for (uint32_t b = 0; b < p.bands; ++b) {
    p.target[b] = kBands48[b].target;
    if (low) {
      const float g = kBands16[b][0];
      // The band gain is built into b0 and b2 here, so analysisGain is 1. The 48 kHz sections have
      // unit coefficients and apply their gain after the filter.
      SetSection(p.analysis[b], g, 0.0f, -g, 1.0f, kBands16[b][1], kBands16[b][2]);
      p.analysisGain[b] = 1.0f;
      // The tangent is computed once, so redesigning a peaking section for a new gain needs no
      // further one.
      p.K[b] = std::tan(kPi * kFc16[b] / p.fs);
    } else {
      SetSection(p.analysis[b], 1.0f, 0.0f, -1.0f, 1.0f, kBands48[b].a1, kBands48[b].a2);
      p.analysisGain[b] = kBands48[b].gain;
      p.K[b] = std::tan(kPi * kBands48[b].fc / p.fs);
    }
    // Starting at the target makes the first frames look almost balanced, so the correction builds
    // up slowly with the 2 s smoothing.
    e.relLevel[b] = p.target[b];
    e.analysis[b] = SectionState{0, 0};
    SetSection(e.peak[b], 1, 0, 0, 1, 0, 0);
    for (int c = 0; c < kMaxCh; ++c) e.peakState[b][c] = SectionState{0, 0};
    e.lastAdaptive[b] = e.lastFixed[b] = e.adaptive[b] = 0.0f;
  }
  p.scale = 0.66f;
  p.riseCoef = p.fallCoef = Coef(p.fs, 2.0f);
  p.Q = 1.4142135f;
}

static void VE_ApplyGain(State *s) {
  EqParams &p = s->eqP;
  EqState &e = s->eq;
  for (uint32_t b = 0; b < p.bands; ++b) {
    // A section is redesigned when its adaptive or fixed gain has changed; otherwise the
    // coefficients of the previous frame stay.
    if (e.adaptive[b] != e.lastAdaptive[b] || p.curve[b] != e.lastFixed[b]) {
      float bb[3], aa[3];
      VE_IirPeaking2(bb, aa, p.K[b], e.adaptive[b] + p.curve[b], p.Q);
      SetSection(e.peak[b], bb[0], bb[1], bb[2], aa[0], aa[1], aa[2]);
    }
  }
  for (uint32_t b = 0; b < p.bands; ++b) {
    const float total = e.adaptive[b] + p.curve[b];
    const float last = e.lastAdaptive[b] + e.lastFixed[b];
    // The filter is skipped once the gain is zero now and was zero in the previous frame. In the
    // first frame after a gain returns to zero, the pass-through section still runs, so the delay
    // values left by the old filter drain into the signal instead of being cut off.
    if (total == 0.0f && last == 0.0f) {
      for (int c = 0; c < kMaxCh; ++c) e.peakState[b][c] = SectionState{0, 0};
      continue;
    }
    if (s->channels == 2)
      VE_IirFilter2(&e.peak[b], e.peakState[b], s->x, s->x + kFrame);
    else
      VE_IirFilter(&e.peak[b], &e.peakState[b][0], s->x, kFrame);
  }
  // Must come last, since both loops above compare against the previous frame's gains.
  for (uint32_t b = 0; b < p.bands; ++b) {
    e.lastAdaptive[b] = e.adaptive[b];
    e.lastFixed[b] = p.curve[b];
  }
}

void VE_AdaptiveEQ(State *s, int f) {
  EqParams &p = s->eqP;
  EqState &e = s->eq;
  const uint32_t ch = s->channels;
  // Without voice the last adaptive gains are held and the band levels freeze, so background noise
  // does not shape the correction. VE_ApplyGain still runs, because the held gains and the fixed
  // curve must keep filtering.
  if (!f) {
    for (uint32_t b = 0; b < p.bands; ++b) {
      e.adaptive[b] = e.lastAdaptive[b];
      e.analysis[b] = SectionState{0, 0};
    }
    VE_ApplyGain(s);
    return;
  }
  for (int i = 0; i < kFrame; ++i) {
    float m = 0.0f;
    for (uint32_t c = 0; c < ch; ++c) m += s->x[c * kFrame + i];
    e.mix[i] = m / static_cast<float>(ch);
  }
  // Mean over the frame of each band's smoothed level; the per-sample mean
  // over bands subtracts out as the mean of these means.
  // All bands sample by sample: independent chains side by side.
  float bandMean[kMaxBands];
  float all = 0.0f;
  const uint32_t nb = p.bands;
  float s1[kMaxBands], s2[kMaxBands], sl[kMaxBands];
  double sum[kMaxBands];
  for (uint32_t b = 0; b < nb; ++b) {
    s1[b] = e.analysis[b].s1;
    s2[b] = e.analysis[b].s2;
    sl[b] = e.relLevel[b];
    sum[b] = 0.0;
  }
  for (int i = 0; i < kFrame; ++i) {
    const float in = e.mix[i];
    for (uint32_t b = 0; b < nb; ++b) {
      const Section &sec = p.analysis[b];
      const float y = sec.b0 * in + s1[b];
      s1[b] = sec.b1 * in - sec.a1 * y + s2[b];
      s2[b] = sec.b2 * in - sec.a2 * y;
      // The offset puts silence at about -80 dB and keeps the argument positive, which VE_log10f_c
      // needs because it ignores the sign.
      const float l = 20.0f * VE_log10f_c(std::fabs(y * p.analysisGain[b]) + 0.0001f);
      if (l > sl[b])
        sl[b] = p.riseCoef * sl[b] + (1.0f - p.riseCoef) * l;
      else if (std::fabs(sl[b]) > 1e-10f)
        sl[b] = p.fallCoef * sl[b] + (1.0f - p.fallCoef) * l;
      else
        sl[b] = 0.0f;
      sum[b] += sl[b];
    }
  }
  for (uint32_t b = 0; b < nb; ++b) {
    e.analysis[b] = SectionState{s1[b], s2[b]};
    e.relLevel[b] = sl[b];
    bandMean[b] = static_cast<float>(sum[b] / kFrame);
    all += bandMean[b];
  }
  all /= static_cast<float>(p.bands);
  for (uint32_t b = 0; b < p.bands; ++b) {
    // Subtracting the mean over the bands removes overall loudness, leaving spectral balance. With
    // target 5.2911 and a band 1 dB above the mean, 4.29 rounds to 4 and scale 0.66 gives 2.64 dB.
    // Rounding keeps the gain constant under small level changes, which spares VE_ApplyGain most
    // redesigns in steady passages.
    const float g = round_float(p.target[b] - (bandMean[b] - all)) * p.scale;
    // Limits the correction to 6 dB either way. Adding 0.0f turns the negative zero that rounding
    // can give into plain zero.
    e.adaptive[b] = std::fmin(std::fmax(g, -6.0f), 6.0f) + 0.0f;
  }
  VE_ApplyGain(s);
}

void VE_VirtualbassInit(State *s, uint32_t rateCode) {
  VbParams &p = s->vbP;
  const bool low = rateCode == VE_RATE_16K;
  p.fs = low ? 16000.0f : 48000.0f;
  p.harmonic = 1.9953f;
  p.boost = 2.0f;
  p.compSlope = 0.2f;
  p.compOffset = 12.0f;
  p.outGain = 1.3183f;
  const Section hp1{0.95487f, -1.909739f, 0.95487f, 1, -1.935563f, 0.936773f};
  const Section hp2{1, -2, 1, 1, -1.972084f, 0.973316f};
  // With count 0 these coefficients are stored but not run; RunSet then passes the signal through.
  p.set[kVbInput] = FilterSet{0, {hp1, hp2, {}}};
  p.set[kVbSpk] = FilterSet{0, {hp1, hp2, {}}};
  if (low) {
    p.set[kVbLp] = FilterSet{2, {{0.00363f, 0.007259f, 0.00363f, 1, -1.931139f, 0.945658f},
                                 {0.001621f, 0.003243f, 0.001621f, 1, -1.866866f, 0.873426f}, {}}};
    p.set[kVbDc] = FilterSet{0, {{0.969061f, -1.938123f, 0.969061f, 1, -1.939422f, 0.941288f}, {}, {}}};
    p.set[kVbHlp] = FilterSet{1, {{0.057502f, 0.115004f, 0.057502f, 1, -1.248123f, 0.480795f}, {}, {}}};
  } else {
    p.set[kVbLp] = FilterSet{2, {{0, 0, 0, 1, -1.935563f, 0.936773f},
                                 {1, 2, 1, 1, -1.972084f, 0.973316f}, {}}};
    p.set[kVbDc] = FilterSet{1, {{0.990787f, -1.981573f, 0.990787f, 1, -1.981488f, 0.981658f}, {}, {}}};
    p.set[kVbHlp] = FilterSet{0, {{0.000727f, 0.001454f, 0.000727f, 1, -1.922287f, 0.925195f}, {}, {}}};
  }
  p.fastRise = Coef(p.fs, 3.3333e-6f);
  p.fastFall = Coef(p.fs, 333.33e-6f);
  p.slowRise = p.slowFall = Coef(p.fs, 33.334866e-3f);
  p.gainCoef = Coef(p.fs, 3.3333206e-3f);
  VbState &v = s->vb;
  v.e1 = v.e2 = 0.0f;
  // The compressor gain starts at unity.
  v.g = 1.0f;
  std::memset(v.mono, 0, sizeof v.mono);
  std::memset(v.perCh, 0, sizeof v.perCh);
}

// Derives a bass signal with added harmonics from the mono mix and adds it, scaled by boost, to
// each channel. The work is done even at boost 0, so the filters and envelopes stay current for a
// later fade-in.
void VE_Virtualbass(State *s, float boost) {
  VbParams &p = s->vbP;
  VbState &v = s->vb;
  const uint32_t ch = s->channels;
  for (int i = 0; i < kFrame; ++i) {
    float m = 0.0f;
    for (uint32_t c = 0; c < ch; ++c) m += s->x[c * kFrame + i];
    v.mix[i] = m / static_cast<float>(ch);
  }
  RunSet(p.set[kVbLp], v.mono[kVbLp], v.mix);
  RunSet(p.set[kVbDc], v.mono[kVbDc], v.mix);
  for (int k = 0; k < kGroups; ++k) {
    // Takes every third sample. Point 128 would land on index 384, one past the end, so it takes
    // the last sample instead.
    const float m = v.mix[k < 128 ? 3 * k : kFrame - 1];
    // The squared term creates the second harmonic. For m = 0.1 it adds about 0.02 to give 0.12.
    v.u[k] = m + p.harmonic * m * m;
  }
  for (int k = 0; k < kGroups; ++k) {
    const float a = std::fabs(v.u[k]);
    const float w1 = a > v.e1 ? p.fastRise : p.fastFall;
    v.e1 = w1 * v.e1 + (1.0f - w1) * a;
    const float w2 = a > v.e2 ? p.slowRise : p.slowFall;
    v.e2 = w2 * v.e2 + (1.0f - w2) * a;
    // Compares a fast and a slow envelope, offset by 12 dB. For a steady tone both agree, d is 12
    // and t is 10^(-0.12), about 0.759; outGain 1.3183 brings that back to about 1. Onsets raise d
    // and are turned down more. Once the fast envelope is 12 dB or more below the slow one, t is
    // 1.
    const float d = 20.0f * std::log10(v.e1 + 1e-10f) - 20.0f * std::log10(v.e2 + 1e-10f) +
                    p.compOffset;
    const float t = d > 0.0f ? std::pow(10.0f, -p.compSlope * d / 20.0f) : 1.0f;
    v.g = p.gainCoef * v.g + (1.0f - p.gainCoef) * t;
    v.u[k] *= v.g * p.outGain;
  }
  VE_InterpFac3(v.u, v.v);
  RunSet(p.set[kVbHlp], v.mono[kVbHlp], v.v);
  for (uint32_t c = 0; c < ch; ++c) {
    float *x = s->x + c * kFrame;
    RunSet(p.set[kVbInput], v.perCh[kVbInput][c], x);
    for (int i = 0; i < kFrame; ++i) x[i] += boost * v.v[i];
    RunSet(p.set[kVbSpk], v.perCh[kVbSpk][c], x);
  }
}

void VE_AdaptiveGainInit(State *s) {
  DrcParams &p = s->drcP;
  // Needs VE_AdaptiveEQInit to have run, as that sets eqP.fs.
  p.fs = s->eqP.fs;
  p.maxMakeup = 10.0f;
  p.target = -9.0f;
  p.fluctuation = 6.0f;
  // thr1, and gate further down, are replaced for each frame in the copy that VE_AdaptiveGain
  // makes. The values ending in 1 belong to the first compressor curve, those ending in 2 to the
  // second.
  p.thr1 = -1.7431f; p.knee1 = 3.0f; p.makeup1 = 1.41254f; p.slope1 = -0.6667f;
  p.rise1 = 0.98758f; p.fall1 = 0.99938f;
  p.thr2 = -10.0f; p.knee2 = 0.5f; p.unused2 = 1.0f; p.slope2 = -0.9f;
  p.rise2 = 0.40948f; p.fall2 = 0.93941f;
  p.gate = -60.0f;
  p.expSlope = 1.0f;
  p.envRise = Coef(p.fs, 30.056146e-6f);
  p.envFall = Coef(p.fs, 2.2619504e-6f);
  DrcState &d = s->drc;
  // A high starting level keeps the make-up gain at 1 until active frames have lowered the
  // estimate.
  d.longLevel = -3.0f;
  for (int c = 0; c < kMaxCh; ++c) {
    d.s1[c] = d.s2[c] = 0.0f;
    d.env[c] = -50.0f;
  }
  d.avgGain = 1.0f;
}

// Computes a reduction per channel and control point, merges the channels into one gain curve and
// applies it. M is the linear make-up gain and L0 the same value in dB; the two must agree.
static void VE_DynamicRangeCompression(State *s, const DrcParams &fp, float M, float L0) {
  DrcState &d = s->drc;
  const uint32_t ch = s->channels;
  for (uint32_t c = 0; c < ch; ++c) {
    const float *x = s->x + c * kFrame;
    float e = d.env[c];
    for (int k = 0; k < kGroups; ++k) {
      float mx;
      if (k < 128)
        mx = std::fmax(std::fabs(x[3 * k]), std::fmax(std::fabs(x[3 * k + 1]), std::fabs(x[3 * k + 2])));
      else
        mx = std::fmax(std::fabs(x[382]), std::fabs(x[383]));
      const float v = 20.0f * std::log10(mx + 1e-10f);
      const float w = v > e ? fp.envRise : fp.envFall;
      // Here the coefficient weighs the new value, the reverse of the other envelopes. At 48 kHz
      // envRise is about 0.5 and envFall about 0.0001, so the envelope rises within a few points
      // and falls very slowly.
      e = (1.0f - w) * e + w * v;
      const float r1 = DrcCurve(v - fp.thr1, fp.knee1, fp.slope1, fp.rise1, fp.fall1, &d.s1[c]);
      // The second curve sees the level as it would be after make-up gain and the first reduction,
      // so it catches peaks that the make-up lifts above thr2.
      const float r2 = DrcCurve(L0 + v - r1 - fp.thr2, fp.knee2, fp.slope2, fp.rise2, fp.fall2, &d.s2[c]);
      d.red[c][k] = r1 + r2;
      d.envG[c][k] = e;
    }
    d.env[c] = e;
  }
  const float gate = fp.gate + L0;
  double sum = 0.0;
  for (int k = 0; k < kGroups; ++k) {
    float R = d.red[0][k], e = d.envG[0][k];
    if (ch == 2) {
      // The larger reduction and the louder envelope win, and both channels get the same gain,
      // which preserves the stereo balance.
      R = std::fmax(R, d.red[1][k]);
      e = std::fmax(e, d.envG[1][k]);
    }
    float G = std::pow(10.0f, -R / 20.0f) * M;
    // Below the gate the gain drops by expSlope dB per dB, but by no more than L0. At most this
    // cancels the make-up, so noise is not amplified, and it is not pushed below its level without
    // make-up.
    if (!(e > gate)) G *= std::pow(10.0f, std::fmax(-L0, (e - gate) * fp.expSlope) / 20.0f);
    d.gain[k] = G;
    sum += G;
  }
  d.avgGain = static_cast<float>(sum / kGroups);
  VE_InterpFac3(d.gain, d.gainS);
  for (uint32_t c = 0; c < ch; ++c) {
    float *x = s->x + c * kFrame;
    for (int i = 0; i < kFrame; ++i) {
      const float y = x[i] * d.gainS[i];
      // NaN is the one value unequal to itself. It becomes silence, while other samples are held
      // within 0.999 either way.
      if (y != y)
        x[i] = 0.0f;
      else
        x[i] = y < 0.999f ? (y > -0.999f ? y : -0.999f) : 0.999f;
    }
  }
}

// Sets the compressor for this frame from the mean noise, mean peak and long-term level. It must
// run after VE_SignalLevels, which fills both buffers.
void VE_AdaptiveGain(State *s, int f) {
  const DrcParams &p = s->drcP;
  DrcState &d = s->drc;
  const int n = static_cast<int>(s->channels) * kFrame;
  double ns = 0.0, ps = 0.0;
  for (int i = 0; i < n; ++i) {
    ns += s->level.noiseBuf[i];
    ps += s->level.peakBuf[i];
  }
  const float Nm = static_cast<float>(ns / n), Pm = static_cast<float>(ps / n);
  // The long-term level moves 3 % towards the frame's mean peak, and only in active frames, so
  // pauses do not raise the make-up gain.
  if (f) d.longLevel = 0.97f * d.longLevel + 0.03f * Pm;
  const float L = d.longLevel;
  // Works on a copy, so the per-frame gate and threshold do not alter the stored settings.
  DrcParams fp = p;
  fp.gate = Nm + 6.0f;
  // The threshold follows the speech level: L = -20 with fluctuation 6 gives -26. It does not rise
  // above -1.7431.
  fp.thr1 = std::fmin(-1.7431f, L - p.fluctuation);
  // Aims the compressed level at target, allowing for the reduction expected from the first curve.
  // With L = -20, target -9 and fluctuation 6 the divisor stands for -21.32 dB, so M is 12.32 dB
  // plus the 3 dB of makeup1, about 5.8. For L = -3 the result is below 1 and is raised to 1.
  float M = p.makeup1 * std::pow(10.0f, p.target / 20.0f) /
            std::pow(10.0f, (L + 0.33f * p.fluctuation * p.slope1) / 20.0f);
  M = std::fmin(std::fmax(M, 1.0f), p.maxMakeup);
  const float L0 = 20.0f * std::log10(M);
  VE_DynamicRangeCompression(s, fp, M, L0);
}

}  // namespace ve

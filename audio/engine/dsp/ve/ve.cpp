// Voice enhancement instance, control, level detection, transient shaping
// and the filter helpers.
#include "ve_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ve {

// Runs a voice enhancement chain on frames of 384 samples per channel, and holds the C entry
// points around it. VE_Create builds a handle plus one state block, VE_Process turns 16-bit input
// into floats in that block, passes them to VE_Proc and converts back, and VE_Control reads or
// changes the settings in between. VE_Proc runs the stages over the same sample buffer, so each
// stage hears what the one before it left. VE_SignalLevels sits in the middle: its activity flag
// steers the later stages, and its noise and peak buffers are read by the compressor.
float Coef(float fs, float tau) { return std::exp(-1.0f / (fs * tau)); }

// Splits x into exponent e and mantissa m in [1, 2), then adds 0.30103 * e to a polynomial that
// stands for log10(m). For x = 8, e is 3 and m is 1, the polynomial is close to 0 and the result
// is about 0.90309. The sign bit is dropped and zero gives about -38.2, not minus infinity.
float VE_log10f_c(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int e = static_cast<int>((bits >> 23) & 0xffu) - 127;
  bits = (bits & 0x7fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &bits, sizeof m);
  const float m2 = m * m;
  return 0.30103f * static_cast<float>(e) +
         (m2 * (0.006135635f * m - 0.0717687f) + 0.36654758f * m - 1.0730164f) * m2 * m2 +
         m2 * (1.9910052f * m - 2.4698007f) + 2.2478702f * m - 0.99697286f;
}

float round_float(float x) {
  // From 2^23 upwards a float has no fractional bits, so the value is already whole.
  if (std::fabs(x) >= 8388608.0f) return x;
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  return x >= 0.0f ? std::floor(x + 0.5f) : -std::floor(-x + 0.5f);
}

void VE_IirFilter(Section *sec, SectionState *st, float *x, int n) {
  // Coefficients are divided by a0 in place and a0 becomes 1, so the division happens on the first
  // run after a section is set and is skipped on later ones.
  if (sec->a0 != 0.0f && sec->a0 != 1.0f) {
    const float a0 = sec->a0;
    sec->b0 /= a0; sec->b1 /= a0; sec->b2 /= a0;
    sec->a1 /= a0; sec->a2 /= a0; sec->a0 = 1.0f;
  }
  // The two delay values live in st between calls, so consecutive frames filter as one unbroken
  // signal. Each channel and section therefore needs its own SectionState.
  float s1 = st->s1, s2 = st->s2;
  for (int i = 0; i < n; ++i) {
    const float in = x[i];
    const float y = sec->b0 * in + s1;
    s1 = sec->b1 * in - sec->a1 * y + s2;
    s2 = sec->b2 * in - sec->a2 * y;
    x[i] = y;
  }
  st->s1 = s1;
  st->s2 = s2;
}

// Designs a peaking section for a gain of G dB, with K = tan(pi * fc / fs). At the centre
// frequency the response is num / den, so G = 6 gives about 1.995.
void VE_IirPeaking2(float *b, float *a, float K, float G, float Q) {
  // Zero gain yields an exact pass-through section.
  if (G == 0.0f) {
    b[0] = 1.0f; b[1] = 0.0f; b[2] = 0.0f;
    a[0] = 1.0f; a[1] = 0.0f; a[2] = 0.0f;
    return;
  }
  const float V = std::pow(10.0f, std::fabs(G) / 20.0f);
  const float K2 = K * K;
  float num = K / Q, den = K / Q;
  // A boost widens the numerator and a cut the denominator by the same factor, which makes the
  // filters for +G and -G exact inverses.
  if (G > 0.0f) num *= V; else den *= V;
  const float d = 1.0f + den + K2;
  b[0] = (1.0f + num + K2) / d;
  b[1] = 2.0f * (K2 - 1.0f) / d;
  b[2] = (1.0f - num + K2) / d;
  a[0] = 1.0f;
  a[1] = 2.0f * (K2 - 1.0f) / d;
  a[2] = (1.0f - den + K2) / d;
}

// Expands 129 points to 384 samples by linear interpolation, three per interval. Points 0 and 3
// give 0, 1, 2, and the next interval starts at 3. The last interval reads g[128], so callers must
// fill that extra end point.
void VE_InterpFac3(const float *g, float *out) {
  for (int i = 0; i < 128; ++i) {
    out[3 * i] = g[i];
    out[3 * i + 1] = (2.0f * g[i] + g[i + 1]) / 3.0f;
    out[3 * i + 2] = (g[i] + 2.0f * g[i + 1]) / 3.0f;
  }
}

namespace {

// Masking out bit 1 leaves zero for codes 0 and 2 alone, so 1, 3 and larger codes are refused.
bool RateOk(uint32_t rateCode) { return (rateCode & ~2u) == 0; }
// Any code other than VE_RATE_16K maps to 48 kHz, so the code has to pass RateOk first, as it does
// in VE_Create.
float RateFs(uint32_t rateCode) { return rateCode == VE_RATE_16K ? 16000.0f : 48000.0f; }

// Turns a caller's handle into a typed one, or returns null with the reason in err. The magic word
// tells a handle made by VE_Create from other memory.
VE_HANDLE_S *Checked(void *handle, uint32_t *err) {
  if (!handle) { *err = VE_ERR_NULL; return nullptr; }
  auto *h = static_cast<VE_HANDLE_S *>(handle);
  if (h->magic != VE_MAGIC) { *err = VE_ERR_MAGIC; return nullptr; }
  *err = VE_OK;
  return h;
}

void VE_TransientShapingInit(State *s) {
  for (int c = 0; c < kMaxCh; ++c) s->tsFast[c] = s->tsSlow[c] = -50.0f;
}

void VE_SignalLevelsInit(State *s) {
  LevelState &l = s->level;
  for (int c = 0; c < kMaxCh; ++c) {
    // This envelope is linear, unlike the noise and peak envelopes, which are in dB. The start
    // value is the level VE_SignalLevels computes for a silent frame, about -50 dB.
    l.levelEnv[c] = std::sqrt(1e-5f);
    l.noiseEnv[c] = -25.0f;
    l.peakEnv[c] = -25.0f;
    l.lowCount[c] = 0;
    // The noise estimate follows the minimum of this history, so the -25 dB seeds cap that minimum
    // until real frame peaks have replaced them.
    for (int i = 0; i < kHistory; ++i) l.history[c][i] = -25.0f;
  }
  l.pos = kHistory;
}

void VE_InitParameter(State *s, uint32_t rateCode) {
  const float fs = RateFs(rateCode);
  LevelParams &lp = s->levelP;
  lp.fs = fs;
  lp.peakAttack = Coef(fs, 4.156241e-3f);
  lp.peakRelease = Coef(fs, 2.083323f);
  lp.noiseRise = Coef(fs, 6.944434f);
  lp.noiseFall = Coef(fs, 0.41665626f);
  lp.levelCoef = Coef(fs, 6.9340225e-3f);
  lp.activity = 0.2f;
  TsParams &tp = s->tsP;
  tp.fs = fs;
  tp.maxExcess = 12.0f;
  // A negative slope softens attacks: with the excess at its 12 dB limit, -0.5 gives -6 dB.
  tp.slope = -0.5f;
  tp.fastAttack = Coef(fs, 5e-3f);
  tp.slowAttack = Coef(fs, 10e-3f);
  tp.fastRelease = Coef(fs, 4e-3f);
  tp.slowRelease = Coef(fs, 4e-3f);
}

// The equaliser must be set up before the gain stage, because VE_AdaptiveGainInit copies the
// sample rate from eqP.fs.
void VE_Initialize(State *s, uint32_t rateCode) {
  VE_TransientShapingInit(s);
  VE_SignalLevelsInit(s);
  VE_AdaptiveEQInit(s, rateCode);
  VE_VirtualbassInit(s, rateCode);
  VE_AdaptiveGainInit(s);
}

void VE_Init(State *s, uint32_t channels, uint32_t rateCode) {
  // Clearing comes first, since the calls below fill in a zeroed block. It also leaves
  // vbBoostSmooth at 0, so the bass boost fades in over the first active frames.
  std::memset(static_cast<void *>(s), 0, sizeof(State));
  s->channels = channels;
  s->tsOn = s->eqOn = s->vbOn = s->drcOn = 1;
  VE_InitParameter(s, rateCode);
  VE_Initialize(s, rateCode);
  s->eqP.scale = 0.66f;
  s->tsP.slope = -0.5f;
  s->vbP.boost = 2.0f;
  s->drcP.target = -9.0f;
  s->drcP.fluctuation = 6.0f;
  for (int b = 0; b < kMaxBands; ++b) s->eqP.curve[b] = 0.0f;
}

// Compares a fast and a slow envelope of the frame peak, both in dB, and scales samples by their
// difference. During an onset the fast one leads, so the difference is positive and the sign of
// slope decides between softening and sharpening.
void VE_TransientShaping(State *s) {
  const TsParams &p = s->tsP;
  for (uint32_t c = 0; c < s->channels; ++c) {
    float *x = s->x + c * kFrame;
    float mx = 0.0f;
    for (int i = 0; i < kFrame; ++i) mx = std::fmax(mx, std::fabs(x[i]));
    // The small offset keeps the logarithm finite and puts silence at -80 dB.
    const float pk = 20.0f * std::log10(mx + 0.0001f);
    float fast = s->tsFast[c], slow = s->tsSlow[c];
    for (int i = 0; i < kFrame; ++i) {
      const float cf = fast < pk ? p.fastAttack : p.fastRelease;
      fast = cf * fast + (1.0f - cf) * pk;
      const float cs = slow < pk ? p.slowAttack : p.slowRelease;
      slow = cs * slow + (1.0f - cs) * pk;
      s->tsFastBuf[i] = fast;
      s->tsSlowBuf[i] = slow;
    }
    s->tsFast[c] = fast;
    s->tsSlow[c] = slow;
    // The skip comes after the envelopes are stored, so they stay current when the slope is zero
    // and a later change starts from real levels.
    if (p.slope == 0.0f) continue;
    for (int i = 0; i < kFrame; ++i) {
      // The excess is capped from above at maxExcess; negative differences pass through as they
      // are.
      const float ex = std::fmin(s->tsFastBuf[i] - s->tsSlowBuf[i], p.maxExcess);
      x[i] *= std::exp(p.slope * ex * 0.115129255f);  // 10^(slope * ex / 20)
    }
  }
}

// Averages the per-sample noise values over the channels in use. VE_SignalLevels must have filled
// noiseBuf for this frame.
float VE_GetMeanNoise(const State *s) {
  const int n = static_cast<int>(s->channels) * kFrame;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += s->level.noiseBuf[i];
  return static_cast<float>(sum / n);
}

// A channel whose frame peak lies far below its noise envelope holds that
// envelope for the frame (its per-sample noise values are the held value);
// the history position steps once per frame for all channels alike.
int VE_SignalLevels(State *s) {
  LevelState &l = s->level;
  const LevelParams &p = s->levelP;
  const uint32_t ch = s->channels;
  double levelSum = 0.0, peakSum = 0.0;
  // The position runs from 600 down to 1, so the slot runs from 599 down to 0 and then wraps. A
  // channel that holds its noise envelope keeps the old entry in this slot.
  const int slot = l.pos - 1;
  for (uint32_t c = 0; c < ch; ++c) {
    const float *x = s->x + c * kFrame;
    float sq = 0.0f, mx = 0.0f;
    for (int i = 0; i < kFrame; ++i) {
      sq += x[i] * x[i];
      mx = std::fmax(mx, std::fabs(x[i]));
    }
    // The added 1e-5 keeps r above zero for silence, so the product of envelope values below has a
    // finite logarithm.
    const float r = std::sqrt(sq / kFrame + 1e-5f);
    // The sum of the logs is taken as the log of products of 32 steps each
    // (the envelope stays within about 0.003..1.5, so no product leaves double).
    float env = l.levelEnv[c];
    for (int i = 0; i < kFrame; i += 32) {
      double prod = 1.0;
      for (int j = 0; j < 32; ++j) {
        env = p.levelCoef * env + (1.0f - p.levelCoef) * r;
        prod *= env;
      }
      levelSum += 20.0 * std::log10(prod);
    }
    l.levelEnv[c] = env;

    const float pk = 20.0f * std::log10(mx + 0.0001f);
    float *nb = l.noiseBuf + c * kFrame;
    float ne = l.noiseEnv[c];
    bool enter = true;
    // More than 12 dB below the noise envelope counts as a dropout at first. After 375 such frames
    // in a row, 3 s at 48 kHz or 9 s at 16 kHz, the low peaks are accepted as the new background
    // and enter the history.
    if (pk < ne - 12.0f) {
      ++l.lowCount[c];
      enter = l.lowCount[c] >= 375;
    } else {
      l.lowCount[c] = 0;
    }
    if (enter) {
      l.history[c][slot] = pk;
      float m = l.history[c][0];
      for (int i = 1; i < kHistory; ++i) m = l.history[c][i] < m ? l.history[c][i] : m;
      // The noise envelope climbs with a time constant near 7 s and falls with one near 0.4 s, so
      // speech barely lifts it while a quieter background is followed quickly.
      const float cn = ne < m ? p.noiseRise : p.noiseFall;
      for (int i = 0; i < kFrame; ++i) {
        ne = cn * ne + (1.0f - cn) * m;
        nb[i] = ne;
      }
      l.noiseEnv[c] = ne;
    } else {
      for (int i = 0; i < kFrame; ++i) nb[i] = ne;
    }

    float pe = l.peakEnv[c];
    const float cp = pk > pe ? p.peakAttack : p.peakRelease;
    float *pb = l.peakBuf + c * kFrame;
    for (int i = 0; i < kFrame; ++i) {
      pe = cp * pe + (1.0f - cp) * pk;
      pb[i] = pe;
      peakSum += pe;
    }
    l.peakEnv[c] = pe;
  }
  // Steps after the channel loop, so both channels share one slot per frame.
  l.pos = l.pos > 1 ? l.pos - 1 : kHistory;
  const float n = static_cast<float>(ch * kFrame);
  const float L = static_cast<float>(levelSum) / n;
  const float P = static_cast<float>(peakSum) / n;
  const float N = VE_GetMeanNoise(s);
  // The frame is active when its mean level exceeds the noise by a fifth of the peak-to-noise
  // distance, at most 6 dB. With N = -60 and P = -40 the threshold is -56; with P = -20 the cap
  // applies and it is -54.
  return L > N + std::fmin(p.activity * (P - N), 6.0f) ? 1 : 0;
}

uint32_t VE_Proc(State *s, uint32_t rateCode) {
  if (!RateOk(rateCode)) return VE_ERR_RATE;
  if (s->tsOn) VE_TransientShaping(s);
  // Runs whatever the switches say, because the flag and the level buffers are needed by the later
  // stages. It measures the signal after transient shaping.
  const int f = VE_SignalLevels(s);
  if (s->eqOn) VE_AdaptiveEQ(s, f);
  if (s->vbOn) {
    // Moves a fifth of the way to the goal per frame, so activity changes do not make the bass
    // jump. From 0 with a boost of 2 it goes 0.4, 0.72, 0.976.
    s->vbBoostSmooth = 0.8f * s->vbBoostSmooth + 0.2f * (f ? s->vbP.boost : 0.0f);
    VE_Virtualbass(s, s->vbBoostSmooth);
  }
  if (s->drcOn) VE_AdaptiveGain(s, f);
  return VE_OK;
}

// Scales to 16 bits, cutting the fraction towards zero. The limits are tested before the cast
// because converting an out-of-range float to an integer is undefined; 1.0 becomes 32768 and is
// held at 32767.
int16_t ToPcm(float v) {
  const float y = v * 32768.0f;
  if (!(y == y)) return 0;  // NaN
  if (y >= 32767.0f) return 32767;
  if (y <= -32768.0f) return -32768;
  return static_cast<int16_t>(y);
}

// Maps a set/get command pair to one filter set: 13 and 14 give 0, 15 and 16 give 1, 17 and 18
// give 2, 19 and 20 give 3. No command leads to kVbInput.
FilterSet *SetFor(State *s, uint32_t cmd) {
  switch ((cmd - 13) / 2) {
    case 0: return &s->vbP.set[kVbLp];
    case 1: return &s->vbP.set[kVbDc];
    case 2: return &s->vbP.set[kVbHlp];
    default: return &s->vbP.set[kVbSpk];
  }
}

// NaN fails both comparisons, so setters refuse it along with out-of-range values.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace
}  // namespace ve

using namespace ve;

extern "C" {

// Reports the block size a caller must supply for memMode 1. Rate and channel count are validated,
// but the size is the same for each valid pair.
uint32_t VE_GetChanLen(uint32_t rateCode, uint32_t channels, uint32_t *length) {
  if (!length) return VE_ERR_NULL;
  if (!RateOk(rateCode)) return VE_ERR_RATE;
  if (channels != 1 && channels != 2) return VE_ERR_CHANNELS;
  *length = VE_STATE_LEN;
  return VE_OK;
}

// Builds an instance in a block it allocates (memMode 0) or one supplied by the caller (memMode
// 1). The handle itself comes from malloc in both modes. Failures return null, with a code in
// error unless error itself is null.
void *VE_Create(const VE_CREATE_S *record, uint32_t *error) {
  if (!error) return nullptr;
  if (!record) { *error = VE_ERR_NULL; return nullptr; }
  if (record->channels != 1 && record->channels != 2) { *error = VE_ERR_CHANNELS; return nullptr; }
  if (!RateOk(record->rateCode)) { *error = VE_ERR_RATE; return nullptr; }
  if (record->memMode > 1) { *error = VE_ERR_MEM_MODE; return nullptr; }
  void *block = nullptr;
  if (record->memMode == 1) {
    if (!record->memAddr) { *error = VE_ERR_NULL; return nullptr; }
    // The length must match exactly; a larger block is refused too.
    if (record->memLen != VE_STATE_LEN) { *error = VE_ERR_MEM_LEN; return nullptr; }
    if (reinterpret_cast<uintptr_t>(record->memAddr) % 16 != 0) { *error = VE_ERR_ALIGN; return nullptr; }
    block = record->memAddr;
  } else {
    block = std::aligned_alloc(16, (VE_STATE_LEN + 15u) & ~15u);  // size a multiple of the alignment
    if (!block) { *error = VE_ERR_ALLOC; return nullptr; }
  }
  auto *h = static_cast<VE_HANDLE_S *>(std::malloc(sizeof(VE_HANDLE_S)));
  if (!h) {
    // A caller's block must not be freed here, so the mode is checked first.
    if (record->memMode == 0) std::free(block);
    *error = VE_ERR_ALLOC;
    return nullptr;
  }
  std::memset(block, 0, VE_STATE_LEN);
  auto *s = new (block) State;
  h->magic = VE_MAGIC;
  h->state = s;
  h->stateLen = VE_STATE_LEN;
  h->channels = record->channels;
  h->rateCode = record->rateCode;
  h->memMode = record->memMode;
  VE_Init(s, record->channels, record->rateCode);
  *error = VE_OK;
  return h;
}

// Processes one frame of 384 samples per channel. Stereo is planar, not interleaved: the stages
// address channel c at x + c * kFrame, so input holds the whole first channel, then the whole
// second.
uint32_t VE_Process(void *handle, const int16_t *input, int16_t *output) {
  if (!handle || !input || !output) return VE_ERR_NULL;
  uint32_t err;
  VE_HANDLE_S *h = Checked(handle, &err);
  if (!h) return err;
  auto *s = static_cast<State *>(h->state);
  if (!s) return VE_ERR_NULL;
  const uint32_t n = s->channels * kFrame;
  for (uint32_t i = 0; i < n; ++i) s->x[i] = input[i] * (1.0f / 32768.0f);
  const uint32_t r = VE_Proc(s, h->rateCode);
  if (r != VE_OK) return r;
  // Output is written after the whole frame has been read and processed, so input and output may
  // be the same buffer.
  for (uint32_t i = 0; i < n; ++i) output[i] = ToPcm(s->x[i]);
  return VE_OK;
}

// Reads or writes one setting per command through the fields of rec. A refused value leaves the
// stored setting unchanged.
uint32_t VE_Control(void *handle, uint32_t command, VE_CTRL_S *rec) {
  if (!handle || !rec) return VE_ERR_NULL;
  uint32_t err;
  VE_HANDLE_S *h = Checked(handle, &err);
  if (!h) return err;
  auto *s = static_cast<State *>(h->state);
  if (!s) return VE_ERR_NULL;
  // Larger numbers must stop here, or they would fall into the default case and be answered as the
  // average gain query.
  if (command > VE_CMD_GET_DRC_AVG_GAIN) return VE_ERR_COMMAND;
  switch (command) {
    case VE_CMD_GET_STATUS:
      rec->tsSwitch = s->tsOn; rec->eqSwitch = s->eqOn;
      rec->vbSwitch = s->vbOn; rec->drcSwitch = s->drcOn;
      rec->channels = h->channels; rec->rateCode = h->rateCode; rec->memMode = h->memMode;
      rec->tsSlope = s->tsP.slope; rec->vbBoost = s->vbP.boost; rec->eqScale = s->eqP.scale;
      rec->drcFluctuation = s->drcP.fluctuation; rec->drcTargetLevel = s->drcP.target;
      rec->stateAddr = h->state; rec->stateLen = h->stateLen;
      return VE_OK;
    case VE_CMD_SET_TS_SWITCH:
    case VE_CMD_SET_EQ_SWITCH:
    case VE_CMD_SET_VB_SWITCH:
    case VE_CMD_SET_DRC_SWITCH: {
      // The table is indexed by command - 1, so the four switch commands must keep the values 1 to
      // 4 in this order.
      uint32_t *const fields[4][2] = {{&rec->tsSwitch, &s->tsOn}, {&rec->eqSwitch, &s->eqOn},
                                      {&rec->vbSwitch, &s->vbOn}, {&rec->drcSwitch, &s->drcOn}};
      const uint32_t v = *fields[command - 1][0];
      if (v > 1) return VE_ERR_SWITCH;
      *fields[command - 1][1] = v;
      return VE_OK;
    }
    case VE_CMD_SET_TS_SLOPE:
      if (!InRange(rec->tsSlope, -1.0f, 1.0f)) return VE_ERR_RANGE;
      s->tsP.slope = rec->tsSlope;
      return VE_OK;
    case VE_CMD_GET_TS_SLOPE: rec->tsSlope = s->tsP.slope; return VE_OK;
    case VE_CMD_SET_ADAPTIVE_EQ_GAIN:
      if (!InRange(rec->eqScale, 0.0f, 1.0f)) return VE_ERR_RANGE;
      s->eqP.scale = rec->eqScale;
      return VE_OK;
    case VE_CMD_GET_ADAPTIVE_EQ_GAIN: rec->eqScale = s->eqP.scale; return VE_OK;
    case VE_CMD_SET_DIRECT_EQ_CURVE:
    case VE_CMD_GET_DIRECT_EQ_CURVE: {
      if (!rec->array) return VE_ERR_NULL;
      const int n = h->rateCode == VE_RATE_16K ? 7 : 9;
      if (command == VE_CMD_GET_DIRECT_EQ_CURVE) {
        for (int i = 0; i < n; ++i) rec->array[i] = s->eqP.curve[i];
        return VE_OK;
      }
      // The whole curve is checked before the first write, so one bad entry cannot leave it half
      // updated.
      for (int i = 0; i < n; ++i)
        if (!InRange(rec->array[i], -20.0f, 20.0f)) return VE_ERR_RANGE;
      for (int i = 0; i < n; ++i) s->eqP.curve[i] = rec->array[i];
      return VE_OK;
    }
    case VE_CMD_SET_VB_BOOST:
      if (!InRange(rec->vbBoost, 0.0f, 4.0f)) return VE_ERR_RANGE;
      s->vbP.boost = rec->vbBoost;
      return VE_OK;
    case VE_CMD_GET_VB_BOOST: rec->vbBoost = s->vbP.boost; return VE_OK;
    case 13: case 15: case 17: case 19: {
      if (!rec->array) return VE_ERR_NULL;
      const float cnt = rec->array[0];
      // The exact comparison also refuses fractions and NaN, and keeps the count within the
      // kMaxSections slots of a FilterSet.
      if (cnt != 1.0f && cnt != 2.0f && cnt != 3.0f) return VE_ERR_SECTIONS;
      FilterSet *set = SetFor(s, command);
      const uint32_t k = static_cast<uint32_t>(cnt);
      for (uint32_t i = 0; i < k; ++i) {
        // Six floats per section follow the count, in the order b0, b1, b2, a0, a1, a2, so two
        // sections need an array of 13. a0 need not be 1, as the filter normalises it.
        const float *c = rec->array + 1 + 6 * i;
        set->sec[i] = Section{c[0], c[1], c[2], c[3], c[4], c[5]};
      }
      set->count = k;
      return VE_OK;
    }
    case 14: case 16: case 18: case 20: {
      if (!rec->array) return VE_ERR_NULL;
      const FilterSet *set = SetFor(s, command);
      rec->array[0] = static_cast<float>(set->count);
      for (uint32_t i = 0; i < set->count; ++i) {
        const Section &c = set->sec[i];
        float *o = rec->array + 6 * i;
        o[0] = c.b0; o[1] = c.b1; o[2] = c.b2; o[3] = c.a0; o[4] = c.a1; o[5] = c.a2;
      }
      return VE_OK;
    }
    case VE_CMD_SET_DRC_FLUCTUATION:
      if (!InRange(rec->drcFluctuation, 0.0f, 12.0f)) return VE_ERR_RANGE;
      s->drcP.fluctuation = rec->drcFluctuation;
      return VE_OK;
    case VE_CMD_GET_DRC_FLUCTUATION: rec->drcFluctuation = s->drcP.fluctuation; return VE_OK;
    case VE_CMD_SET_DRC_TARGET_LEVEL:
      if (!InRange(rec->drcTargetLevel, -30.0f, 0.0f)) return VE_ERR_RANGE;
      s->drcP.target = rec->drcTargetLevel;
      return VE_OK;
    case VE_CMD_GET_DRC_TARGET_LEVEL: rec->drcTargetLevel = s->drcP.target; return VE_OK;
    case VE_CMD_SET_DRC_MAX_GAIN:
      if (!InRange(rec->drcMaxGain, 0.0f, 20.0f)) return VE_ERR_RANGE;
      s->drcP.maxMakeup = rec->drcMaxGain;
      return VE_OK;
    case VE_CMD_GET_DRC_MAX_GAIN: rec->drcMaxGain = s->drcP.maxMakeup; return VE_OK;
    default:  // VE_CMD_GET_DRC_AVG_GAIN
      rec->drcAvgGain = s->drc.avgGain;
      return VE_OK;
  }
}

// Frees the state block if VE_Create allocated it; a block supplied by the caller stays with the
// caller. The handle is released in both modes.
uint32_t VE_Delete(void *handle) {
  uint32_t err;
  VE_HANDLE_S *h = Checked(handle, &err);
  if (!h) return err;
  if (h->memMode > 1) return VE_ERR_MEM_MODE;
  if (h->memMode == 0) std::free(h->state);
  h->magic = 0;
  std::free(h);
  return VE_OK;
}

uint32_t VE_GetVersion(const char **text) {
  // The text lives in one static buffer that each successful call rewrites, so the caller must not
  // free it.
  static char banner[100];
  if (!text) return VE_ERR_NULL;
  std::snprintf(banner, sizeof banner, "Voice Enhancement Version: %s\r\n", "V100R001C00B016");
  *text = banner;
  return VE_OK;
}

// Designs a second-order low-pass (mode 0) or high-pass (other modes) section by the bilinear
// transform. fc must lie below fs / 2, where the tangent diverges. At fc = fs / 4, K is 1, and Q =
// 0.7071 gives D of about 3.414 and a low-pass b[0] of about 0.293.
void LP_HP_IirFilter2(float *b, float *a, float fc, float Q, float mode, float fs) {
  const float K = std::tan(3.14159265358979f * fc / fs);
  const float K2 = K * K;
  const float D = 1.0f + K / Q + K2;
  if (std::fabs(mode) <= 1e-7f) {
    b[0] = K2 / D; b[1] = 2.0f * K2 / D; b[2] = K2 / D;
  } else {
    // Both forms share the denominator. This one is zero at DC and has unit gain at half the
    // sample rate, the mirror of the low-pass above.
    b[0] = 1.0f / D; b[1] = -2.0f / D; b[2] = 1.0f / D;
  }
  a[0] = 1.0f;
  a[1] = 2.0f * (K2 - 1.0f) / D;
  a[2] = (1.0f - K / Q + K2) / D;
}

}  // extern "C"

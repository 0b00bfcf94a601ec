// The AGC's per-frame work: DC removal, envelope and voice level per
// channel, one gain curve for all channels from the loudest envelope, and
// the output of the frame stored one call earlier under that curve.
#include "agc_internal.h"

namespace {

constexpr int32_t kUnity = 0x1000000;  // Q24
constexpr int32_t kGainCap = 0x2000000;  // attack target limit, Q24
constexpr uint32_t kMaxFrame = 480;
constexpr int32_t kPeakDecay = 32047;  // Q15
constexpr int32_t kInitialMaxGain = 39762002;  // 2.37, +7.5 dB

// One row per sample rate. Both accepted frame lengths are at most lookAhead, so a new frame fits
// in the upper half of a channel buffer. The coefficients and rates are Q15 factors.
struct RateConsts {
  uint32_t rateIndex;
  uint16_t hz;
  uint32_t frames[2];
  uint32_t lookAhead;
  uint16_t envCoef, dcCoef;
  uint16_t up, down, attack, release;
};

// The gain rates halve when the sample rate doubles (up is 32212 at 8 kHz, 16106 at 16 kHz)
// because they act per sample, which keeps the change per second about equal.
constexpr RateConsts kRates[] = {
    {AGC_RATE_8K, 8000, {64, 80}, 80, 22938, 393, 32212, 24159, 19660, 16777},
    {AGC_RATE_16K, 16000, {128, 160}, 160, 16384, 197, 16106, 12080, 9830, 8389},
    {AGC_RATE_32K, 32000, {256, 320}, 320, 11100, 99, 8053, 6040, 4915, 4194},
    {AGC_RATE_48K, 48000, {384, 480}, 480, 6554, 66, 5369, 4027, 3277, 2796},
};

const RateConsts *findRate(uint32_t rateIndex) {
  for (const RateConsts &r : kRates)
    if (r.rateIndex == rateIndex) return &r;
  return nullptr;
}

int16_t clamp16(int32_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// R(g): the release step before its final shift.
int32_t releaseBase(const AgcStateMemory *s, int16_t a, int32_t g) {
  // x is a / lowThreshold in Q26 and y is (g - 1.0) in Q29. The high product plus both cross
  // products is their product shifted right by 31, so p is the gain above unity, scaled by the
  // level ratio, in Q24.
  int32_t x = static_cast<int32_t>(static_cast<uint32_t>(AGC_division_32_32(a, s->lowThreshold)) << 11);
  int32_t y = static_cast<int32_t>((static_cast<uint32_t>(g) - static_cast<uint32_t>(kUnity)) * 32u);
  int32_t low = static_cast<int32_t>(static_cast<uint32_t>(agc_mpyhslu(y, x) >> 15) +
                                     static_cast<uint32_t>(agc_mpyhslu(x, y) >> 15));
  int32_t p = agc_add(agc_multiHS(x, y), low);
  return agc_mpylir(s->releaseRate, p);
}

int32_t stepTowards(int32_t g, int32_t step, int32_t cap) {
  // The sum is taken in 64 bits so it cannot wrap before the cap is applied. Only the upper side
  // is limited here.
  int64_t t = static_cast<int64_t>(g) + step;
  return t > cap ? cap : static_cast<int32_t>(t);
}

}  // namespace

// Each channel needs two look-ahead blocks of 16-bit samples behind the state head: 48 kHz stereo
// gives 2 * 480 * 2 * 2 + 128 = 3968 bytes.
uint32_t AGC_GetUserChannelLength(uint32_t rateIndex, uint32_t channels, uint32_t *size) {
  if (size == nullptr) return AGC_ERR_NULL;
  if (channels < 1 || channels > AGC_MAX_CHANNELS) return AGC_ERR_CHANNELS;
  const RateConsts *r = findRate(rateIndex);
  if (r == nullptr) return AGC_ERR_RATE;
  *size = channels * r->lookAhead * 2u * sizeof(int16_t) + AGC_STATE_HEAD_BYTES;
  return AGC_OK;
}

// Whether the frame length is one of the two the rate accepts.
bool agcFrameLengthAllowed(uint32_t rateIndex, uint32_t frameLength) {
  const RateConsts *r = findRate(rateIndex);
  return r != nullptr && (frameLength == r->frames[0] || frameLength == r->frames[1]);
}

// Expects memory of the size AGC_GetUserChannelLength reports. It sets the state head but leaves
// the sample buffers untouched, and it stores frameLength unchecked, so callers validate the
// length and clear the buffers first.
uint32_t AGC_Init(AgcStateMemory *s, uint32_t rateIndex, uint32_t frameLength, uint32_t channels) {
  const RateConsts *r = findRate(rateIndex);
  if (r == nullptr) return 0xFFFFFFFFu;
  if (channels < 1 || channels > AGC_MAX_CHANNELS) return AGC_ERR_CHANNELS;
  s->channels = channels;
  s->frameLength = frameLength;
  s->gain = kUnity;
  s->lookAhead = r->lookAhead;
  s->maxGain = kInitialMaxGain;
  s->voiceThreshold = 150;
  s->sampleRate = r->hz;
  s->envCoef = r->envCoef;
  s->dcCoef = r->dcCoef;
  s->peakPrev = 0;
  s->peakPrev2 = 0;
  s->gainState = 0;
  // The buffers follow the head directly. In each, the lower lookAhead samples hold the delayed
  // frame and the upper ones receive the new frame.
  int16_t *bufs = reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(s) + AGC_STATE_HEAD_BYTES);
  for (uint32_t c = 0; c < AGC_MAX_CHANNELS; ++c) {
    s->buf[c] = c < channels ? bufs + c * 2u * r->lookAhead : nullptr;
    s->voiceLevel[c] = 0;
    s->env[c] = 0;
    s->dc[c][0] = 0;
    s->dc[c][1] = 0;
  }
  s->averageGain = 32767;
  s->releaseStep = 0;
  s->peak = 0;
  s->highThreshold = 8000;
  s->lowThreshold = 6000;
  s->targetLevel = 7000;
  s->upRate = r->up;
  s->downRate = r->down;
  s->attackRate = r->attack;
  s->releaseRate = r->release;
  return AGC_OK;
}

// Fills one Q24 gain per sample from the loudest envelope e. gainState carries the phase between
// voiced frames: 0 tracks the level, 1 attacks, 2 holds, 3 releases.
void AGC_Adjust(AgcStateMemory *s, int voice, int16_t e, int32_t *gains) {
  const uint32_t n = s->frameLength;
  const int32_t g0 = s->gain;
  const int32_t gmax = s->maxGain;
  // The level is the mean of the last three frame peaks, which smooths single spikes. The division
  // truncates its reciprocal, so 9000, 6000 and 3000 give 5999, not 6000.
  const int16_t a = static_cast<int16_t>(
      AGC_division_32_32(static_cast<int32_t>(e) + s->peakPrev + s->peakPrev2, 3) >> 15);

  // Without voice the gain is frozen, so pauses are not pumped up. The peak history still
  // advances, while the phase and the decaying peak wait for the next voiced frame.
  if (!voice) {
    for (uint32_t i = 0; i < n; ++i) gains[i] = g0;
    s->averageGain = g0 >> 9;
    s->peakPrev2 = s->peakPrev;
    s->peakPrev = e;
    return;
  }

  // The held peak loses about 2.2% per voiced frame, for example 8000 becomes 7823, unless the
  // current level is higher.
  const int16_t d = static_cast<int16_t>((static_cast<int32_t>(s->peak) * kPeakDecay) >> 15);
  const int16_t newPeak = a > d ? a : d;
  // Adding 1 keeps the divisor above zero in silence. The quotients are Q15, and the shift by 9
  // makes them Q24 gains.
  const int32_t qH = AGC_division_32_32(s->highThreshold, a + 1);
  const int32_t gH = qH > 0x400000 ? INT32_MAX : static_cast<int32_t>(static_cast<uint32_t>(qH) << 9);
  const int32_t qL = AGC_division_32_32(s->lowThreshold, a + 1);
  // Comparing before the shift both caps the gain and prevents overflow. With a low threshold of
  // 6000 and a = 2999, gL is just under 2.0.
  const int32_t gL = qL > (gmax >> 9) ? gmax : qL << 9;

  enum Move { kAttack, kHold, kTrack, kReleaseNew, kReleaseStored } move;
  const int16_t hi = s->highThreshold, lo = s->lowThreshold;
  switch (s->gainState) {
    case 0:
      move = a > hi ? kAttack : (a > lo && a < hi) ? kReleaseNew : kTrack;
      break;
    case 1:
      move = a > hi ? kAttack : kHold;
      break;
    case 2:
      // Hold ends only when the level has caught up with the decaying peak yet is still below the
      // low threshold. Until then a dip is taken as temporary.
      move = a > hi ? kAttack : (a < d || a >= lo) ? kHold : kTrack;
      break;
    default:
      // A release goes on with the stored step until the level reaches the decaying peak again.
      move = a > hi ? kAttack : d <= a ? kTrack : kReleaseStored;
      break;
  }

  int16_t st;
  int32_t gT, step;
  int32_t rel = s->releaseStep;
  switch (move) {
    case kAttack:
      st = 1;
      gT = gH < kGainCap ? gH : kGainCap;
      step = agc_mpylir(s->attackRate, gT - g0) >> 6;
      break;
    case kHold:
      st = 2;
      gT = kUnity;
      step = agc_mpylir(s->attackRate, kUnity - g0) >> 6;
      break;
    case kTrack:
      st = 0;
      // Tracking aims at unity or above, so it only boosts quiet speech. Lowering loud speech is
      // left to the attack.
      gT = gL > kUnity ? gL : kUnity;
      step = g0 < gT ? agc_mpylir(s->upRate, gT - g0) >> 13 : agc_mpylir(s->downRate, gT - g0) >> 12;
      break;
    case kReleaseNew:
      rel = releaseBase(s, a, g0) >> 13;
      st = 3;
      gT = kUnity;
      step = -rel;
      break;
    default:
      st = 3;
      gT = kUnity;
      step = -rel;
      break;
  }

  int32_t g = g0;
  int32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t t = stepTowards(g, step, gmax);
    // The test is true when the step has reached or crossed the target in its own direction, and
    // the gain then lands exactly on it. This prevents swinging around the target.
    g = ((step < 0) == (t < gT)) ? gT : t;
    gains[i] = g;
    sum += g >> 9;
  }
  int32_t avg = AGC_division_32_32(sum, static_cast<int32_t>(n << 15));
  // p estimates the output level as the input level times the mean gain, so a boost that would be
  // too loud shows before the gains are used.
  const int16_t p = static_cast<int16_t>(agc_mpylir(a, avg));

  // The whole frame is recomputed from g0 with the attack rate, replacing gains already written,
  // because the first curve would push the level over the high threshold.
  if ((st == 0 || st == 3) && p > hi) {
    const int32_t fast = agc_mpylir(s->attackRate, gH - g0) >> 6;
    g = g0;
    sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
      g = stepTowards(g, fast, gmax);
      gains[i] = g;
      sum += g >> 9;
    }
    avg = AGC_division_32_32(sum, static_cast<int32_t>(n << 15));
    st = 3;
  } else if (st == 0) {
    // This frame keeps its gains. Only the step for the next frame is prepared, twice as large
    // above the target level as between the low threshold and the target.
    if (p > s->targetLevel) {
      st = 3;
      rel = releaseBase(s, a, g) >> 12;
    } else if (p > lo) {
      st = 3;
      rel = releaseBase(s, a, g) >> 13;
    }
  }

  s->peakPrev2 = s->peakPrev;
  s->peakPrev = e;
  s->gainState = st;
  s->peak = newPeak;
  s->gain = gains[n - 1];
  s->averageGain = avg;
  s->releaseStep = rel;
}

// Channels lie one after another, n samples each. All input is read before any output is written,
// so in and out may be the same buffer.
uint32_t AGC_Run(AgcStateMemory *s, const int16_t *in, int16_t *out) {
  if (s->channels < 1 || s->channels > AGC_MAX_CHANNELS) return AGC_ERR_CHANNELS;
  const uint32_t n = s->frameLength;
  const uint32_t b = s->lookAhead;
  // The limits protect the gains array, which has kMaxFrame entries, and keep writes at b + i
  // inside the buffer of 2 * b samples.
  if (n == 0 || n > kMaxFrame || n > b) return AGC_ERR_LENGTH;
  const int32_t c = s->envCoef;
  int voice = 0;
  int16_t peak = 0;

  for (uint32_t ch = 0; ch < s->channels; ++ch) {
    const int16_t *x = in + ch * n;
    int16_t *buf = s->buf[ch];
    int32_t y = s->dc[ch][0], err = s->dc[ch][1];
    int32_t env = s->env[ch];
    int32_t framePeak = 0;
    uint32_t absSum = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // y follows the DC offset slowly, using the error of the previous sample. That is why both
      // values are carried from frame to frame.
      y = agc_add(y, agc_mpylir(s->dcCoef, err));
      err = agc_ssub(static_cast<int32_t>(x[i]) * 32768, y);
      const int16_t v = clamp16(agc_add(err, 0x4000) >> 15);
      buf[b + i] = v;
      const int32_t mag = v < 0 ? -static_cast<int32_t>(v) : v;
      // The weights add up to 32768, so the sum fits 32 bits and the envelope stays within 16. At
      // 16 kHz the gap halves per sample: magnitude 8000 from 0 gives 4000, then 6000.
      env = static_cast<int16_t>((env * (32768 - c) + mag * c) >> 15);
      if (env > framePeak) framePeak = env;
      absSum += static_cast<uint32_t>(mag);
    }
    s->dc[ch][0] = y;
    s->dc[ch][1] = err;
    s->env[ch] = static_cast<int16_t>(env);
    // The mean magnitude is smoothed with weights 15000 and 17768. From 0, a frame with mean 1000
    // gives 457, which is above 2 * 150 and counts as voice.
    const uint32_t level = ((absSum / n) * 15000u + static_cast<uint32_t>(s->voiceLevel[ch]) * 17768u) >> 15;
    s->voiceLevel[ch] = static_cast<uint16_t>(level);
    if (s->voiceLevel[ch] > 2u * s->voiceThreshold) voice = 1;
    if (framePeak > peak) peak = static_cast<int16_t>(framePeak);
  }

  int32_t gains[kMaxFrame];
  // The curve comes from the new frame but is applied to the stored one, so the gain can start to
  // fall before a loud passage is output.
  AGC_Adjust(s, voice, peak, gains);

  for (uint32_t ch = 0; ch < s->channels; ++ch) {
    int16_t *buf = s->buf[ch];
    int16_t *o = out + ch * n;
    // The product is Q9 after the first shift: 1000 at gain 2.0 gives 1024000, then 2000.
    for (uint32_t i = 0; i < n; ++i) o[i] = clamp16(agc_mpylir(buf[i], gains[i]) >> 9);
    // This must follow the output loop, which still needs the old samples.
    for (uint32_t i = 0; i < n; ++i) buf[i] = buf[b + i];
  }
  return AGC_OK;
}

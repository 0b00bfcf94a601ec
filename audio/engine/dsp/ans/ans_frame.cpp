// The noise suppressor's frame pipeline around its spectral core: 48 kHz to
// 32 kHz and back through a 96 kHz polyphase design (the band above 16 kHz
// kept as a residual), the high-pass cascade, the 1024-point sine-window
// filter bank, the adaptive equaliser hand-over and the two fixed curves.
// Every per-frame temporary comes from the instance's scratch stack or the
// caller's scratch block.
#include <cmath>
#include <cstring>

#include "ans_internal.h"
#include "aud_fft.h"

namespace {

// The resampler's prototype: a Kaiser-windowed sinc at 96 kHz, linear phase,
// each polyphase branch normalised (1/2 per decimator phase, 1/3 per
// interpolator phase). The tables hold each phase reversed, with the phase
// count folded in, so a branch is one forward dot product.
struct SrcTables {
  float dec[2][90];
  float inter[3][60];
  float window[kAnsFftLen];
};

double BesselI0(double x)
{
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

SrcTables MakeTables()
{
  constexpr double kCutoff = 15300.0, kRate = 96000.0, kBeta = 5.5;
  double h[kAnsTaps];
  const double x = 2.0 * kCutoff / kRate;
  for (int n = 0; n < kAnsTaps; ++n) {
    const double m = n - (kAnsTaps - 1) / 2.0;
    const double r = 2.0 * n / (kAnsTaps - 1) - 1.0;
    h[n] = x * std::sin(M_PI * x * m) / (M_PI * x * m) * BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta);
  }
  // Normalise by interpolator phase; phases 0 and 2 mirror each other and
  // phase 1 maps onto itself, so both decimator phases also end at 1/2.
  double sum[3] = {0.0, 0.0, 0.0};
  for (int n = 0; n < kAnsTaps; ++n) sum[n % 3] += h[n];
  for (int n = 0; n < kAnsTaps; ++n) h[n] *= (1.0 / 3.0) / sum[n % 3];

  SrcTables t{};
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 90; ++i) t.dec[p][i] = static_cast<float>(2.0 * h[2 * (89 - i) + p]);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 60; ++i) t.inter[p][i] = static_cast<float>(3.0 * h[3 * (59 - i) + p]);
  for (int n = 0; n < kAnsFftLen; ++n) t.window[n] = static_cast<float>(std::sin(M_PI * (n + 1) / 1025.0));
  return t;
}

const SrcTables &Tables()
{
  static const SrcTables tables = MakeTables();
  return tables;
}

// Four-lane multiply-accumulate; n is a multiple of 2.
inline float Dot(const float *c, const float *x, int n)
{
  float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    a0 += c[i] * x[i];
    a1 += c[i + 1] * x[i + 1];
    a2 += c[i + 2] * x[i + 2];
    a3 += c[i + 3] * x[i + 3];
  }
  for (; i < n; i += 2) {
    a0 += c[i] * x[i];
    a1 += c[i + 1] * x[i + 1];
  }
  return (a0 + a2) + (a1 + a3);
}

// 768 samples at 48 kHz (behind 88 of history in buf) to 512 at 32 kHz.
void Decimate(const float *buf, float *out)
{
  const SrcTables &t = Tables();
  for (int q = 0; q < 256; ++q) {
    out[2 * q] = Dot(t.dec[0], buf + 3 * q, 90);
    out[2 * q + 1] = Dot(t.dec[1], buf + 3 * q + 1, 90);
  }
}

// 512 samples at 32 kHz (behind 59 of history in buf) to 768 at 48 kHz; the
// history moves on by the frame.
void Interpolate(float *buf, float *out)
{
  const SrcTables &t = Tables();
  for (int q = 0; q < 256; ++q) {
    out[3 * q] = Dot(t.inter[1], buf + 2 * q, 60);
    out[3 * q + 1] = Dot(t.inter[0], buf + 2 * q + 1, 60);
    out[3 * q + 2] = Dot(t.inter[2], buf + 2 * q + 1, 60);
  }
  std::memmove(buf, buf + kAnsHop, kAnsIntHist * sizeof(float));
}

// Downsampling of one channel: the 32 kHz frame into ch->frame and this
// frame's residual (input delayed by 88 minus the band-limited copy).
void ANS_SrcDownSample(AnsChannel *ch, float *temp)
{
  Decimate(ch->inBuf, ch->frame);
  std::memcpy(ch->copyBuf + kAnsIntHist, ch->frame, kAnsHop * sizeof(float));
  Interpolate(ch->copyBuf, temp);
  float *res = ch->residual[ch->residualIdx ^ 1u];
  for (uint32_t i = 0; i < ANS_FRAME_LEN; ++i) res[i] = ch->inBuf[i] - temp[i];
  std::memmove(ch->inBuf, ch->inBuf + ANS_FRAME_LEN, kAnsDecHist * sizeof(float));
}

inline int16_t Saturate(float v)
{
  if (v >= 32767.0f) return 32767;
  if (v > -32768.0f) return static_cast<int16_t>(v);  // truncates toward zero
  return -32768;  // also a NaN
}

// Upsampling of one channel with the previous frame's residual added.
void ANS_SrcUpSample(AnsChannel *ch, float *temp, int16_t *out)
{
  std::memcpy(ch->upBuf + kAnsIntHist, ch->frame + 768, kAnsHop * sizeof(float));
  Interpolate(ch->upBuf, temp);
  float g = 0.9f * ch->core.binGain[kAnsBins - 1];
  if (!(g > 0.0f)) g = 0.0f;
  if (g > 1.0f) g = 1.0f;
  const float *res = ch->residual[ch->residualIdx];
  for (uint32_t i = 0; i < ANS_FRAME_LEN; ++i) out[i] = Saturate(temp[i] + g * res[i]);
  ch->residualIdx ^= 1u;
}

struct Biquad {
  float b0, b1, b2, a1, a2;
};
constexpr Biquad kHpBiquads[3] = {
    {0.99692965f, -1.99385929f, 0.99692965f, -1.99376667f, 0.99395198f},
    {0.99152678f, -1.98305357f, 0.99152678f, -1.98296142f, 0.98314565f},
    {0.98782200f, -1.97564399f, 0.98782200f, -1.97555220f, 0.97573572f},
};
constexpr float kHpFirstGain = 0.99323028f, kHpFirstPole = 0.98646063f;

void HpIIRProc(const Biquad &f, float *state, float *x, int n)
{
  float x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
  for (int i = 0; i < n; ++i) {
    const float in = x[i];
    const float y = f.b0 * in + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = y;
    x[i] = y;
  }
  state[0] = x1;
  state[1] = x2;
  state[2] = y1;
  state[3] = y2;
}

void HpProcess(AnsChannel *ch)
{
  for (int s = 0; s < 3; ++s) HpIIRProc(kHpBiquads[s], ch->hp + 4 * s, ch->frame, kAnsHop);
  float x1 = ch->hp[12], y1 = ch->hp[13];
  for (int i = 0; i < kAnsHop; ++i) {
    const float in = ch->frame[i];
    y1 = kHpFirstGain * (in - x1) + kHpFirstPole * y1;
    x1 = in;
    ch->frame[i] = y1;
  }
  ch->hp[12] = x1;
  ch->hp[13] = y1;
}

void AnsAddWin(const float *in, float *out)
{
  const float *w = Tables().window;
  for (int n = 0; n < kAnsFftLen; ++n) out[n] = in[n] * w[n];
}

// Analysis of one channel's 512 new samples into its spectrum (bin 0 held out).
void AnsTimeTransferFreq(AnsChannel *ch, float *fftBuf, float *spec)
{
  std::memmove(ch->analysis, ch->analysis + kAnsHop, kAnsHop * sizeof(float));
  std::memcpy(ch->analysis + kAnsHop, ch->frame, kAnsHop * sizeof(float));
  AnsAddWin(ch->analysis, fftBuf);
  AudFFt1024(fftBuf, spec);
  ch->dcRe = spec[0];
  ch->dcIm = spec[1];
  spec[0] = 0.0f;
  spec[1] = 0.0f;
}

// Synthesis of one channel: gains, curves, inverse transform, overlap-add;
// the 512 samples at 32 kHz land at ch->frame + 768.
void AnsFreqTransferTime(AnsState *st, AnsChannel *ch, float *spec, float *fftBuf)
{
  const float *g = ch->core.binGain;
  if (st->ansSwitch) {
    for (int k = 0; k < kAnsBins; ++k) {
      spec[2 * k] *= g[k];
      spec[2 * k + 1] *= g[k];
    }
    spec[0] = ch->dcRe * g[0];
    spec[1] = ch->dcIm * g[0];
  } else {
    spec[0] = ch->dcRe;
    spec[1] = ch->dcIm;
  }
  if (st->eqSwitch) {
    for (int k = 1; k < kAnsBins; ++k) {
      if (st->lowFreq[k] == 0.0f) st->lowFreq[k] = 1.0f;
      const float c = st->direct[k] * st->lowFreq[k];
      spec[2 * k] *= c;
      spec[2 * k + 1] *= c;
    }
  }
  AudIFFt1024(spec, fftBuf);
  const float *w = Tables().window;
  for (int n = 0; n < kAnsFftLen; ++n) ch->ola[n] += fftBuf[n] * w[n];
  std::memcpy(ch->frame + 768, ch->ola, kAnsHop * sizeof(float));
  std::memmove(ch->ola, ch->ola + kAnsHop, kAnsHop * sizeof(float));
  std::memset(ch->ola + kAnsHop, 0, kAnsHop * sizeof(float));
}

constexpr int32_t kDirectFreqs[kAnsEqPoints] = {0,    32,   88,   125,  176,  250,  350,  500,  700,   1000,
                                                1200, 1400, 1600, 2000, 2800, 4000, 5600, 8000, 11300, 16000};
constexpr float kDirectGains[kAnsEqPoints] = {0, 2, 2, 2, 3, 4, 3, 3, 3, 3, 2, 1, -1, -2, -2, -1, 0, 0, 0, 0};
constexpr int32_t kLowFreqFreqs[kAnsEqPoints] = {0,    32,   88,   125,  200,  250,  350,  500,  700,   1000,
                                                 1200, 1400, 1600, 2000, 2800, 4000, 5600, 8000, 11300, 16000};
constexpr int kLowFreqPoints = 5;  // the points up to 200 Hz

}  // namespace

void AnsComArrayInit(AnsState *st) { st->stackTop = 0; }

void *AnsAllocComArray(AnsState *st, uint32_t bytes)
{
  const uint64_t n = AnsAlign16(bytes);
  if (st->stackTop + n > kAnsStackBytes) return nullptr;
  void *p = st->stack + st->stackTop;
  st->stackTop += static_cast<uint32_t>(n);
  return p;
}

uint32_t AnsFreeComArray(AnsState *st, uint32_t bytes)
{
  const uint64_t n = AnsAlign16(bytes);
  if (st->stackTop < n) return ANS_ERR_STACK_ORDER;
  st->stackTop -= static_cast<uint32_t>(n);
  return ANS_OK;
}

void HpInit(AnsChannel *ch) { std::memset(ch->hp, 0, sizeof(ch->hp)); }

void ANS_SrcInit(AnsChannel *ch)
{
  (void)Tables();
  std::memset(ch->inBuf, 0, sizeof(ch->inBuf));
  std::memset(ch->residual, 0, sizeof(ch->residual));
  std::memset(ch->copyBuf, 0, sizeof(ch->copyBuf));
  std::memset(ch->upBuf, 0, sizeof(ch->upBuf));
  ch->residualIdx = 0;
}

uint32_t ANS_EQ_SetEqParam(float *curve, int32_t count, const int32_t *freqs, const float *gains)
{
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int64_t f0 = freqs[i], f1 = freqs[i + 1];
    const int64_t b0 = f0 * 32 / 1000, b1 = f1 * 32 / 1000;  // trunc(0.032 f)
    if (f0 < 0 || f1 > 24000 || f0 > f1 || b0 < 0 || b0 > b1 || b1 > kAnsBins) return ANS_ERR_FRAME_LENGTH;
    const float g0 = std::pow(10.0f, gains[i] / 20.0f), g1 = std::pow(10.0f, gains[i + 1] / 20.0f);
    if (b0 < b1) {
      for (int64_t k = b0; k <= b1; ++k)
        curve[k] = g0 + (g1 - g0) * static_cast<float>(k - b0) / static_cast<float>(b1 - b0);
    } else {
      if (gains[i] != gains[i + 1]) return ANS_ERR_FRAME_LENGTH;
      curve[b0] = g0;
    }
  }
  return ANS_OK;
}

void ANS_EQ_InitParam(AnsState *st)
{
  std::memcpy(st->directFreqs, kDirectFreqs, sizeof(kDirectFreqs));
  std::memcpy(st->directGains, kDirectGains, sizeof(kDirectGains));
  st->directList = AnsEqList{kAnsEqPoints, st->directGains, st->directFreqs};
  std::memcpy(st->lowFreqFreqs, kLowFreqFreqs, sizeof(kLowFreqFreqs));
  std::memset(st->lowFreqGains, 0, sizeof(st->lowFreqGains));
  st->lowFreqList = AnsEqList{kAnsEqPoints, st->lowFreqGains, st->lowFreqFreqs};
}

uint32_t Ans_Update_EqParam(AnsState *st)
{
  return ANS_EQ_SetEqParam(st->direct, st->directList.count, st->directList.freqs, st->directList.gains);
}

void ANS_SetLowFreqGain(AnsState *st, float gainDb)
{
  for (int i = 0; i < kAnsEqPoints; ++i) st->lowFreqGains[i] = i < kLowFreqPoints ? gainDb : 0.0f;
  (void)ANS_EQ_SetEqParam(st->lowFreq, st->lowFreqList.count, st->lowFreqList.freqs, st->lowFreqList.gains);
}

void ANS_EqInit(AnsState *st)
{
  ANS_EQ_InitParam(st);
  (void)Ans_Update_EqParam(st);
  ANS_SetLowFreqGain(st, 0.0f);
}

uint32_t AnsFrame(AnsState *st, const int16_t *input, int16_t *output, float agcGain)
{
  const uint32_t channels = st->channels;
  const uint32_t specBytes = channels * kAnsSpecFloats * sizeof(float);
  float *specBase = static_cast<float *>(AnsAllocComArray(st, specBytes));
  if (specBase == nullptr) return ANS_ERR_STACK_FULL;
  float *spectra[ANS_MAX_CHANNELS] = {};
  float *temp = reinterpret_cast<float *>(st->scratch);  // 768 floats
  float *fftBuf = reinterpret_cast<float *>(st->scratch + 3072);  // 1026 floats

  for (uint32_t c = 0; c < channels; ++c) {
    AnsChannel *ch = &st->ch[c];
    spectra[c] = specBase + c * kAnsSpecFloats;
    const int16_t *in = input + c * ANS_FRAME_LEN;
    float *dst = ch->inBuf + kAnsDecHist;
    for (uint32_t i = 0; i < ANS_FRAME_LEN; ++i) dst[i] = in[i];
    ANS_SrcDownSample(ch, temp);
    if (st->hpSwitch) HpProcess(ch);
    AnsTimeTransferFreq(ch, fftBuf, spectra[c]);
  }
  (void)AnsProcess(st, spectra, agcGain);  // a failure inside leaves the gains as far as they got
  if (st->aeqSwitch) {
    for (uint32_t c = 0; c < channels && c < 2; ++c)
      if (st->aeq[c] != nullptr) (void)AnsAeqProcessByFreq(st->aeq[c], spectra[c]);
  }
  for (uint32_t c = 0; c < channels; ++c) {
    AnsChannel *ch = &st->ch[c];
    AnsFreqTransferTime(st, ch, spectra[c], fftBuf);
    ANS_SrcUpSample(ch, temp, output + c * ANS_FRAME_LEN);
  }
  if (AnsFreeComArray(st, specBytes) != ANS_OK || st->stackTop != 0) return ANS_ERR_STACK_ORDER;
  return ANS_OK;
}

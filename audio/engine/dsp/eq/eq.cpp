// The equaliser instance and its frames: EQ_Init fills the caller's state,
// EQ_Process runs each channel through window, FFT, gains, inverse FFT and
// overlap-add. The gain curve itself is built in eq_gain.cpp.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aud_fft.h"
#include "eq_internal.h"

// A message prints only while its entry is exactly 1; any other value silences that level.
uint32_t m_abEQTraceSwitch[3] = {1, 1, 1};  // error, warning, information

namespace {

constexpr uint32_t kTraceError = 0;
constexpr uint32_t kTraceInfo = 2;

// The address handed out as EQ_Init's token.
int g_eqToken;

// Window scale: the float whose bits are 0x38000006, just above 2^-15.
float WindowScale()
{
  // 2^-15 x (1 + 6 x 2^-23). The window's peak of 32767 becomes about 0.99997, so windowed samples
  // keep their 16-bit scale. memcpy moves the bits across without breaking the aliasing rules.
  const uint32_t bits = 0x38000006u;
  float scale;
  memcpy(&scale, &bits, sizeof(scale));
  return scale;
}

// Hann window of 2 x hop samples (period 960 for hop 480, 767 for hop 384),
// zero above.
void MakeWindow(uint32_t hop, float *window)
{
  // For hop 480, w(n) and w(n + 480) sum to about 32767, so two overlapped halves add up to a gain
  // of nearly 1.
  const uint32_t len = 2 * hop;
  const double period = hop == EQ_HOP_MAX ? 960.0 : 767.0;
  const float scale = WindowScale();
  for (uint32_t n = 0; n < EQ_FFT_LEN; n++) {
    int16_t w = 0;
    if (n < len) {
      w = static_cast<int16_t>(lround(32767.0 * 0.5 * (1.0 - cos(2.0 * M_PI * n / period))));
    }
    window[n] = static_cast<float>(w) * scale;
  }
}

bool FrameLenOk(uint32_t channels, int32_t frameLen)
{
  // The division truncates, so the product test below catches odd stereo lengths: 961 / 2 = 480,
  // but 2 x 480 is not 961. channels must already be known to be 1 or 2.
  const int32_t perChannel = channels == 2 ? frameLen / 2 : frameLen;
  return frameLen == static_cast<int32_t>(channels) * perChannel && (perChannel == 384 || perChannel == 480);
}

// Above 2147483647 (for a float: from 2^31 on) the largest value, below -2^31
// the smallest, else truncated; clamps and a select, so a hop's loop
// vectorises.
int32_t ToInt32(float x)
{
  // Clamping comes before the cast because converting an out-of-range float to int32_t is
  // undefined.
  const float low = x < -2147483648.0f ? -2147483648.0f : x;
  const float clamped = low > 2147483520.0f ? 2147483520.0f : low;  // the largest float below 2^31
  const int32_t r = static_cast<int32_t>(clamped);
  return x >= 2147483648.0f ? INT32_MAX : r;
}

}  // namespace

// kind must be a string literal, as it is pasted into the format. The do/while makes the macro a
// single statement, so it can stand in an unbraced if.
#define EQ_PRINT(kind, sw, ...)                                                  \
  do {                                                                           \
    if (m_abEQTraceSwitch[(sw)] == 1) {                                          \
      printf("\r\n" kind ": <EQ><%s><%u>: ", __func__, static_cast<unsigned>(__LINE__)); \
      printf(__VA_ARGS__);                                                       \
      printf("\r\n");                                                            \
    }                                                                            \
  } while (0)
#define EQ_ERROR(...) EQ_PRINT("Error", kTraceError, __VA_ARGS__)
#define EQ_INFO(...) EQ_PRINT("Info", kTraceInfo, __VA_ARGS__)

extern "C" {

const void *EQ_Init(uint32_t rateCode, uint32_t channels, int32_t frameLen, EqState *state)
{
  // Every check precedes the first write, so a refused call leaves the state as it was.
  if (state == nullptr) {
    EQ_ERROR("Invalid Param, EQ Init Failed!");
    return nullptr;
  }
  if (channels != 1 && channels != 2) {
    EQ_ERROR("Only Support Single And Double Chn! enEqChannelNum[%u]", channels);
    return nullptr;
  }
  if (rateCode != EQ_RATE_CODE_48K) {
    EQ_ERROR("Only Support 48k Sample");
    return nullptr;
  }
  if (!FrameLenOk(channels, frameLen)) {
    EQ_INFO("swFrameLen:%d! enEqChannelNum:%u", frameLen, channels);
    return nullptr;
  }
  const uint32_t hop = static_cast<uint32_t>(frameLen) / channels;
  state->winLen = 2 * hop;
  state->hop = hop;
  // Unit gains match the zeroed band gains below: the curve is flat until EQ_GainCtrol changes it.
  for (float &g : state->gains) g = 1.0f;
  state->rateCode = rateCode;
  state->channels = channels;
  state->frameLen = static_cast<int16_t>(frameLen);
  state->bandNum = EQ_BAND_NUM;
  memset(state->bandGains, 0, sizeof(state->bandGains));
  state->bands = g_eqBands;
  for (uint32_t c = 0; c < channels; c++) {
    EqChannel *chn = &state->chn[c];
    chn->winLen = static_cast<uint16_t>(2 * hop);
    chn->fftLen = EQ_FFT_LEN;
    chn->hop = static_cast<uint16_t>(hop);
    chn->hopLen = hop;
    memset(chn->history, 0, sizeof(chn->history));
    memset(chn->time, 0, sizeof(chn->time));
    memset(chn->overlap, 0, sizeof(chn->overlap));
    MakeWindow(hop, chn->window);
  }
  EQ_INFO("EQ Init Success!");
  // The same address for every state: it signals success, holds nothing and must not be freed.
  return &g_eqToken;
}

void EQ_AddWin(const int32_t *x, const float *w, int32_t n, float *out)
{
  if (x == nullptr || w == nullptr || out == nullptr || n < 0) return;
  // Only whole groups of four are written: n = 10 fills out[0..7] and leaves the rest alone. out
  // must not overlap x or w, as the restrict pointers promise.
  const int32_t whole = n / 4 * 4;
  const int32_t *__restrict xs = x;
  const float *__restrict ws = w;
  float *__restrict os = out;
  for (int32_t i = 0; i < whole; i++) {
    os[i] = static_cast<float>(xs[i]) * ws[i];
  }
}

void EQ_InputData(EqChannel *chn, const int32_t *in)
{
  if (chn == nullptr || in == nullptr) return;
  const uint32_t hop = chn->hopLen;
  const uint32_t keep = chn->winLen - hop;
  // With hop 480, samples 480..959 move down to 0..479 and the new hop lands at 480..959, so each
  // sample is windowed twice, once in each half.
  memmove(chn->history, chn->history + hop, keep * sizeof(int32_t));
  memcpy(chn->history + keep, in, hop * sizeof(int32_t));
  // Runs over all 1024 points, not just winLen: time still holds the previous inverse transform,
  // and the window's zero tail clears it into the zero padding.
  EQ_AddWin(chn->history, chn->window, EQ_FFT_LEN, chn->time);
}

void EQ_OutputData(EqChannel *chn, int32_t *out)
{
  if (chn == nullptr || out == nullptr) return;
  const uint32_t hop = chn->hopLen;
  const float *__restrict overlap = chn->overlap;
  const float *__restrict time = chn->time;
  int32_t *__restrict o = out;
  for (uint32_t i = 0; i < hop; i++) {
    // The first half of this frame completes the second half saved from the previous one, so
    // output runs one hop behind input: 10 ms at hop 480, 8 ms at 384.
    o[i] = ToInt32(overlap[i] + time[i]);
  }
  // Must follow the loop, which still needs the previous frame's tail.
  memcpy(chn->overlap, chn->time + hop, hop * sizeof(float));
}

// Scales re and im of bin k by the same real gain, which changes its magnitude and, for a positive
// gain, keeps its phase. The second loop takes the up to three bins left over from the groups of
// four.
void MAEC_ComplexAmp(const float *g, float *spectrum, int32_t n)
{
  if (g == nullptr || spectrum == nullptr) return;
  const float *__restrict gs = g;
  float *__restrict sp = spectrum;
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    for (int32_t q = 0; q < 4; q++) {
      sp[2 * (k + q)] *= gs[k + q];
      sp[2 * (k + q) + 1] *= gs[k + q];
    }
  }
  for (; k < n; k++) {
    sp[2 * k] *= gs[k];
    sp[2 * k + 1] *= gs[k];
  }
}

void MAEC_Complex(EqState *state, uint32_t channel)
{
  if (state == nullptr || channel > 1) return;
  // There are 512 gains for 513 bins, so the last bin, at 24 kHz, passes unscaled.
  MAEC_ComplexAmp(state->gains, state->chn[channel].spectrum, EQ_GAIN_BINS);
}

uint32_t EQ_Process(EqState *state, int32_t frameLen, const int32_t *in, int32_t *out, uint32_t *outCount)
{
  if (state == nullptr || in == nullptr || out == nullptr || outCount == nullptr || frameLen != state->frameLen) {
    return EQ_ERR;
  }
  // Channel c's hop at work[c * 480]; in is read whole before out is written.
  int32_t work[2 * EQ_HOP_MAX];
  const uint32_t hop = state->hop;
  const uint32_t channels = state->channels;
  // A zeroed state that never went through EQ_Init passes the test above with frameLen 0 and is
  // stopped here by channels 0. The hop bound keeps the copies inside work. Both run before any
  // history is shifted.
  if ((channels != 1 && channels != 2) || hop > EQ_HOP_MAX) return EQ_ERR;
  if (channels == 1) {
    memcpy(work, in, hop * sizeof(int32_t));
  } else {
    for (uint32_t i = 0; i < hop; i++) {
      work[i] = in[2 * i];
      work[EQ_HOP_MAX + i] = in[2 * i + 1];
    }
  }
  uint32_t count = 0;
  for (uint32_t c = 0; c < channels; c++) {
    EqChannel *chn = &state->chn[c];
    // The channel's slice of work is both source and destination; EQ_InputData has copied it into
    // history before EQ_OutputData overwrites it.
    int32_t *samples = work + c * EQ_HOP_MAX;
    EQ_InputData(chn, samples);
    AudFFtLen(chn->time, chn->spectrum, EQ_FFT_LEN);
    MAEC_Complex(state, c);
    AudIFFtLen(chn->spectrum, chn->time, EQ_FFT_LEN);
    EQ_OutputData(chn, samples);
    // Counts samples over all channels: stereo at hop 480 reports 960.
    count += hop;
  }
  if (channels == 1) {
    memcpy(out, work, hop * sizeof(int32_t));
  } else {
    for (uint32_t i = 0; i < hop; i++) {
      out[2 * i] = work[i];
      out[2 * i + 1] = work[EQ_HOP_MAX + i];
    }
  }
  *outCount = count;
  return EQ_OK;
}

uint32_t EQ_Delete(EqState **handle)
{
  // Clearing *handle makes a second call through the same handle return EQ_ERR instead of freeing
  // twice; other copies of the pointer are left dangling.
  if (handle == nullptr || *handle == nullptr) return EQ_ERR;
  free(*handle);
  *handle = nullptr;
  return EQ_OK;
}

}  // extern "C"

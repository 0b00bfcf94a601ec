// The noise suppressor's adaptive spectral equaliser: pulls the long-term
// shape of bins 0..256 (0-8 kHz at 32 kHz, 1024 points) towards a 24-band
// target and renormalises the processed bins to their input level. One
// handle per channel; the target curve is one copy for the process.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ans_internal.h"

// Measures the levels of 24 bands in one spectrum frame, compares their shape with a shared target
// and multiplies each band by a bounded gain. AeqCreateHandle builds the state with default
// limits, AnsAeqProcessByFreq then updates it and rewrites the spectrum in place frame by frame,
// and AeqDeleteHandle frees it. AnsAeqControl reads or changes settings between frames. The band
// history lives in the handle, while the target curve is a process-wide variable, so setting it
// through one handle also alters what the other handles aim for.
struct AnsAeqHandle {
  uint8_t enable;
  uint8_t spare;
  uint32_t frameCnt;
  uint32_t rateCode;
  float levelSmooth;
  float level[ANS_AEQ_BANDS];  // smoothed band levels, dB
  float gainState[ANS_AEQ_BANDS];  // dB
  float bandGain[ANS_AEQ_BANDS];  // smoothed, linear
  int32_t lowerLow, upperLow;  // limits of bands 0-11, dB
  int32_t lowerHigh, upperHigh;  // limits of bands 12-23, dB
  float corrScale;
  float corrWeight;
  float gainSmooth;
  float levelRatio;
};

namespace {

// Bins per band, low to high. The widths sum to 257, so the band loops cover bins 0 to 256 and X
// needs at least 514 floats.
constexpr int kBandWidth[ANS_AEQ_BANDS] = {1, 2, 1, 2, 2, 3, 2, 4, 4, 4, 6, 6, 7, 8, 9, 11, 13, 15, 18, 20, 23, 27, 31, 38};

float g_aeqTarget[ANS_AEQ_BANDS] = {-24.4f, -20.8f, -9.4f, 6.8f, 13.8f, 8.0f, 3.9f,  1.8f,  8.9f,   6.9f,   10.2f, 17.9f,
                                   19.7f,  18.8f,  17.8f, 5.1f, 5.7f,  6.5f, 8.8f,  8.0f,  -4.6f, -11.0f, -14.1f, -12.7f};

float GainSmoothOf(uint32_t rateCode)
{
  return static_cast<float>(std::exp(-1.0 / (0.1 / ((16000.0 * (rateCode + 1)) * 256.0))));
}

}  // namespace

// The result code goes to a local when error is null. calloc zeroes the counter and the band
// history; the caller owns the handle and releases it with AeqDeleteHandle.
AnsAeqHandle *AeqCreateHandle(uint8_t enable, uint32_t rateCode, int32_t *error)
{
  int32_t dummy = 0;
  int32_t *err = error != nullptr ? error : &dummy;
  if (rateCode > 2) {
    *err = ANS_AEQ_ERR_RATE;
    return nullptr;
  }
  AnsAeqHandle *h = static_cast<AnsAeqHandle *>(std::calloc(1, sizeof(AnsAeqHandle)));
  if (h == nullptr) {
    *err = ANS_AEQ_ERR_ALLOC;
    return nullptr;
  }
  h->enable = enable;
  h->spare = 1;
  h->rateCode = rateCode;
  h->levelSmooth = 0.92f;
  h->lowerLow = -3;
  h->upperLow = 4;
  h->lowerHigh = -2;
  h->upperHigh = 3;
  h->corrScale = 0.667f;
  h->corrWeight = 0.75f;
  h->gainSmooth = GainSmoothOf(rateCode);
  h->levelRatio = 1.0f;
  *err = ANS_AEQ_OK;
  return h;
}

void AeqDeleteHandle(AnsAeqHandle *handle) { std::free(handle); }

int32_t AnsAeqProcessByFreq(AnsAeqHandle *h, float *X)
{
  if (h == nullptr || X == nullptr) return ANS_AEQ_ERR_NULL;
  // A disabled handle leaves spectrum and history untouched, so re-enabling it resumes from the
  // old band levels.
  if (h->enable == 0) return ANS_AEQ_OK;
  float total = 0.0f;
  for (int b = 0, k = 0; b < ANS_AEQ_BANDS; ++b) {
    float sum = 0.0f;
    for (int i = 0; i < kBandWidth[b]; ++i, ++k) sum += X[2 * k] * X[2 * k] + X[2 * k + 1] * X[2 * k + 1];
    // The 1e-10 holds a silent band at -100 dB instead of minus infinity.
    const float lb = 10.0f * std::log10(sum / static_cast<float>(kBandWidth[b]) + 1e-10f);
    h->level[b] = h->levelSmooth * h->level[b] + (1.0f - h->levelSmooth) * lb;
    total += h->level[b];
  }
  const float mean = total / ANS_AEQ_BANDS;
  const float s = h->gainSmooth;
  for (int b = 0; b < ANS_AEQ_BANDS; ++b) {
    // Subtracting the mean compares shape only: a louder input raises all levels alike and leaves
    // d unchanged.
    float d = g_aeqTarget[b] - (h->level[b] - mean);
    const float lo = static_cast<float>(b < 12 ? h->lowerLow : h->lowerHigh);
    const float hi = static_cast<float>(b < 12 ? h->upperLow : h->upperHigh);
    if (d < lo) d = lo;
    if (d > hi) d = hi;
    // Example: band 0 at the mean level has d = -24.4, limited to -3. From a zero state this gives
    // 0.667 * 0.75 * -3 = -1.5 dB, and a constant d settles near 0.6 * d.
    h->gainState[b] = h->corrScale * (h->corrWeight * d + (1.0f - h->corrWeight) * h->gainState[b]);
    const float v = std::pow(10.0f, h->gainState[b] / 20.0f);
    h->bandGain[b] = s * h->bandGain[b] + (1.0f - s) * v;
  }
  float sumIn = 0.0f, sumOut = 1e-6f;
  for (int b = 0, k = 0; b < ANS_AEQ_BANDS; ++b) {
    const float g = h->bandGain[b];
    for (int i = 0; i < kBandWidth[b]; ++i, ++k) {
      const float re = X[2 * k], im = X[2 * k + 1];
      sumIn += std::sqrt(re * re + im * im);
      X[2 * k] = g * re;
      X[2 * k + 1] = g * im;
      sumOut += std::fabs(g) * std::sqrt(re * re + im * im);
    }
  }
  h->levelRatio = s * h->levelRatio + (1.0f - s) * (sumIn / sumOut + 0.1f);
  for (int k = 0; k < ANS_AEQ_BINS; ++k) {
    X[2 * k] *= h->levelRatio;
    X[2 * k + 1] *= h->levelRatio;
  }
  ++h->frameCnt;
  return ANS_AEQ_OK;
}

int32_t AnsAeqControl(AnsAeqHandle *h, int32_t command, ANS_AEQ_CTRL_S *param)
{
  if (h == nullptr || param == nullptr) return ANS_AEQ_ERR_NULL;
  switch (command) {
    case ANS_AEQ_CMD_SET_ENABLE:
      h->enable = param->enable;
      break;
    case ANS_AEQ_CMD_GET:
      param->enable = h->enable;
      param->spare = h->spare;
      param->frameCount = h->frameCnt;
      param->rateCode = h->rateCode;
      param->corrScale = h->corrScale;
      param->upperLow = h->upperLow;
      param->lowerLow = h->lowerLow;
      std::memcpy(param->target, g_aeqTarget, sizeof(g_aeqTarget));
      break;
    case ANS_AEQ_CMD_SET_UPPER:
      // Only bands 0-11 follow this limit; bands 12-23 keep the values set at creation.
      h->upperLow = param->upperLow;
      break;
    case ANS_AEQ_CMD_SET_LOWER:
      h->lowerLow = param->lowerLow;
      break;
    case ANS_AEQ_CMD_SET_SCALE:
      h->corrScale = param->corrScale;
      break;
    case ANS_AEQ_CMD_SET_TARGET:
      std::memcpy(g_aeqTarget, param->target, sizeof(g_aeqTarget));
      break;
    case ANS_AEQ_CMD_SET_RATE:
      h->rateCode = param->rateCode;
      h->gainSmooth = GainSmoothOf(param->rateCode);
      break;
    default:
      break;
  }
  return ANS_AEQ_OK;
}

// The text is a string literal, so the caller must neither free nor write it.
int32_t AnsAeqGetVersion(const char **text)
{
  if (text == nullptr) return 1;
  *text = "AEQ 1.0.0";
  return 0;
}

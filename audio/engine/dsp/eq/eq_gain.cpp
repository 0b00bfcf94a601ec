// The equaliser's gain curve: eight band gains (dB, Q11) turned into 512
// per-bin gains through a Q12 curve, the preset point tables loaded by
// linear interpolation, and the commands of EQ_GainCtrol that choose them.
#include <math.h>
#include <string.h>

#include "eq_internal.h"

// Declared extern in eq_internal.h, so it keeps external linkage.
constexpr EqBand g_eqBands[EQ_BAND_NUM] = {
    {0, 3, 0, 0, 0, 0},
    {5, 6, 1, 1, 32767, 32767},
    {9, 13, 1, 4, 32767, 8192},
    {18, 26, 3, 8, 12255, 4096},
    {36, 50, 8, 23, 4096, 1425},
    {80, 90, 30, 57, 1092, 575},
    {140, 200, 45, 95, 728, 345},
    {300, 380, 110, 131, 298, 248},
};

namespace {

// Every slope stays inside the 512 bins.
constexpr bool BandsInRange()
{
  for (const EqBand &b : g_eqBands) {
    if (b.firstBin - b.lowerWidth < 0 || b.lastBin + b.upperWidth >= EQ_GAIN_BINS) return false;
  }
  return true;
}
static_assert(BandsInRange(), "band slopes stay inside the gain bins");

constexpr int32_t kQ12One = 4096;
constexpr double kBinPerHz = 0.021333333;  // 1 / 46.875
constexpr float kTopHz = 24000.0f;

struct PresetPoint {
  float hz;
  float dB;
};
constexpr int32_t kPresetPoints = 18;
constexpr int32_t kPresetPointsUsed = 17;

// Preset 9 names gains for its first ten points only; the others are 0.
constexpr PresetPoint kPreset9[kPresetPoints] = {
    {0, -12},    {150, -3},   {500, -3},   {1000, 1},   {2000, 2},   {4000, 3},
    {6000, -9},  {8000, 0},   {12000, 0},  {16000, 0},  {16500, 0},  {17000, 0},
    {18000, 0},  {18500, 0},  {19000, 0},  {20000, 0},  {21000, 0},  {24000, 0},
};
constexpr PresetPoint kPreset10[kPresetPoints] = {
    {0, 0},        {150, 0},      {500, 0},      {1000, 0},     {2000, 0},     {4000, 0},
    {6000, 0},     {8000, -23},   {10000, -33},  {16000, -20},  {16500, -20},  {17000, -23},
    {18000, -22},  {18500, -27},  {19000, -24},  {20000, -22},  {21000, -16},  {24000, -16},
};
constexpr PresetPoint kPreset11[kPresetPoints] = {
    {0, 0},       {150, 0},      {400, 0},      {500, 0},      {630, 0},      {1250, 0},
    {2000, 0},    {2500, 0},     {3200, 0},     {5000, -2},    {6300, -1},    {8000, -3},
    {10000, -22}, {12500, -24},  {16000, -24},  {20000, -32},  {22000, -32},  {24000, -36},
};

// Band gains of commands 0 to 6, dB in Q11.
constexpr int16_t Q11(double dB) { return static_cast<int16_t>(dB * EQ_Q11_DB); }
constexpr int16_t kCommandGains[EQ_CMD_PRESET_6 + 1][EQ_BAND_NUM] = {
    {0, 0, 0, Q11(3), Q11(6), Q11(3), 0, 0},
    {0, 0, 0, 0, Q11(6.5), 0, 0, 0},
    {Q11(-3), Q11(-2), Q11(-2), 0, 0, 0, 0, 0},
    {Q11(4), Q11(3), Q11(3), 0, 0, 0, 0, 0},
    {0, Q11(1.5), Q11(3), Q11(6), Q11(3), Q11(1.5), 0, 0},
    {0, 0, 0, Q11(-2), Q11(-2), Q11(-3), Q11(-3), Q11(-3)},
    {0, 0, 0, 0, Q11(2), Q11(2), Q11(3), Q11(4)},
};

// trunc(10^(dB/20) x 4096).
int32_t Q12Gain(int32_t dB)
{
  return static_cast<int32_t>(pow(10.0, dB / 20.0) * kQ12One);
}

// v x f in Q12. The factors of overlapping slopes can pass the i16 range
// (band 2's upper and band 3's lower slope at +15 dB reach 19 dB); such a
// bin stays at the largest gain instead of wrapping to a negative one.
void Scale(int16_t *v, int32_t f)
{
  const int32_t x = (static_cast<int32_t>(*v) * f) >> 12;
  *v = static_cast<int16_t>(x > INT16_MAX ? INT16_MAX : (x < INT16_MIN ? INT16_MIN : x));
}

int16_t Limit(int16_t value, int16_t limit)
{
  return value > limit ? limit : (value < -limit ? static_cast<int16_t>(-limit) : value);
}

int16_t DbToQ11(int32_t dB) { return static_cast<int16_t>(dB * EQ_Q11_DB); }

}  // namespace

extern "C" {

void EQ_PreAdgust(EqState *state)
{
  if (state == nullptr || state->bands == nullptr) return;
  int16_t curve[EQ_GAIN_BINS];
  for (int16_t &v : curve) v = kQ12One;
  const int32_t bandNum = state->bandNum < EQ_BAND_NUM ? state->bandNum : EQ_BAND_NUM;
  for (int32_t b = 0; b < bandNum; b++) {
    const int32_t g = state->bandGains[b];
    if (g == 0) continue;
    const EqBand &band = state->bands[b];
    const int32_t flat = Q12Gain(g >> 11);  // whole dB only
    for (int32_t k = band.firstBin; k <= band.lastBin; k++) Scale(&curve[k], flat);
    const int32_t lowerStep = static_cast<int16_t>((band.lowerFraction * g) >> 15);
    for (int32_t j = 1; j <= band.lowerWidth; j++) {
      const int32_t bin = band.firstBin - band.lowerWidth + j - 1;
      Scale(&curve[bin], Q12Gain((j * lowerStep) >> 11));
    }
    const int32_t upperStep = static_cast<int16_t>((band.upperFraction * g) >> 15);
    for (int32_t j = 1; j <= band.upperWidth; j++) {
      const int32_t bin = band.lastBin + band.upperWidth - (j - 1);
      Scale(&curve[bin], Q12Gain((j * upperStep) >> 11));
    }
  }
  for (int32_t k = 0; k < EQ_GAIN_BINS; k++) {
    state->gains[k] = static_cast<float>(curve[k]) / kQ12One;
  }
}

int32_t EQ_SetEqParam(float *gains, float f1, float f2, float dB1, float dB2)
{
  // Written so that NaN fails every test.
  if (gains == nullptr || !(f1 >= 0.0f) || !(f2 <= kTopHz) || !(f1 <= f2) || !isfinite(dB1) || !isfinite(dB2)) {
    return -1;
  }
  const int32_t b1 = static_cast<int32_t>(f1 * kBinPerHz);
  const int32_t b2 = static_cast<int32_t>(f2 * kBinPerHz);
  // f2 <= 24000 keeps b2 at 511 at most.
  if (b1 < 0 || b1 > b2 || b2 >= EQ_GAIN_BINS) return -1;
  if (b1 == b2) {
    if (dB1 != dB2) return -1;
    gains[b1] = powf(10.0f, dB1 / 20.0f);
    return 0;
  }
  const float g1 = powf(10.0f, dB1 / 20.0f);
  const float g2 = powf(10.0f, dB2 / 20.0f);
  const float step = (g2 - g1) / static_cast<float>(b2 - b1);
  for (int32_t j = 0; j <= b2 - b1; j++) {
    gains[b1 + j] = fmaf(static_cast<float>(j), step, g1);
  }
  return 0;
}

int32_t EQ_InitParam(EqState *state, int32_t preset)
{
  if (state == nullptr) return -1;
  const PresetPoint *points = kPreset11;
  int32_t count = kPresetPointsUsed;
  if (preset == static_cast<int32_t>(EQ_CMD_PRESET_9)) {
    points = kPreset9;
  } else if (preset == static_cast<int32_t>(EQ_CMD_PRESET_10)) {
    points = kPreset10;
  } else if (preset != static_cast<int32_t>(EQ_CMD_PRESET_11)) {
    count = kPresetPoints;
  }
  for (int32_t i = 0; i + 1 < count; i++) {
    if (EQ_SetEqParam(state->gains, points[i].hz, points[i + 1].hz, points[i].dB, points[i + 1].dB) != 0) {
      return -1;
    }
  }
  return 0;
}

uint32_t EQ_GainCtrol(EqState *state, uint32_t command, int16_t *data)
{
  if (state == nullptr) return EQ_ERR;
  memset(state->bandGains, 0, sizeof(state->bandGains));
  int16_t *b = state->bandGains;
  if (command <= EQ_CMD_PRESET_6) {
    memcpy(b, kCommandGains[command], sizeof(kCommandGains[command]));
  } else if (command == EQ_CMD_SET_BAND_GAINS) {
    if (data == nullptr) return EQ_ERR;
    for (int32_t i = 0; i < EQ_BAND_NUM; i++) {
      data[i] = Limit(data[i], EQ_BAND_GAIN_LIMIT);
      b[i] = DbToQ11(data[i]);
    }
  } else if (command == EQ_CMD_SET_BASS_MID_TREBLE) {
    if (data == nullptr) return EQ_ERR;
    for (int32_t i = 0; i < 3; i++) data[i] = Limit(data[i], EQ_BMT_GAIN_LIMIT);
    const int32_t bass = data[0];
    const int32_t mid = data[1];
    const int32_t treble = data[2];
    b[0] = b[1] = DbToQ11(bass);
    b[2] = static_cast<int16_t>((bass + mid) * EQ_Q11_DB / 2);
    b[3] = b[4] = DbToQ11(mid);
    b[5] = static_cast<int16_t>((mid + treble) * EQ_Q11_DB / 2);
    b[6] = DbToQ11(treble > 0 ? treble - 1 : (treble < 0 ? treble + 1 : 0));
    b[7] = DbToQ11(treble);
  } else if (command == EQ_CMD_PRESET_9 || command == EQ_CMD_PRESET_10) {
    // The preset goes into the gains, then the rebuild from the cleared
    // band gains below makes the curve flat again.
    if (EQ_InitParam(state, static_cast<int32_t>(command)) != 0) return EQ_ERR;
  } else if (command == EQ_CMD_PRESET_11) {
    return EQ_InitParam(state, static_cast<int32_t>(command)) == 0 ? EQ_OK : EQ_ERR;
  } else {
    return EQ_ERR;
  }
  EQ_PreAdgust(state);
  return EQ_OK;
}

}  // extern "C"

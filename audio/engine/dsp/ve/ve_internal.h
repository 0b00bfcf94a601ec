// Voice enhancement state block and stage functions.
#ifndef NUVI_AUDIO_VE_INTERNAL_H
#define NUVI_AUDIO_VE_INTERNAL_H

#include "include/ve_api.h"

#include <cstdint>

namespace ve {

// Lays out the memory that the voice enhancement stages share. One State block holds the frame
// being processed, the parameters of each stage and what that stage must remember between frames,
// so stages pass data to each other through it, not through return values. The frame length must
// stay a multiple of 3 and of 32, since the interpolation and the level detector step through it
// in such groups.
constexpr int kFrame = 384;
constexpr int kMaxCh = 2;
constexpr int kMaxBands = 9;
// One point per three samples, 128 in all, plus an end point for the last interpolation interval.
constexpr int kGroups = 129;
// Counted in frames: 4.8 s at 48 kHz, 14.4 s at 16 kHz.
constexpr int kHistory = 600;
constexpr int kMaxSections = 3;

struct Section {
  float b0, b1, b2, a0, a1, a2;
};

// A count of 0 makes the set a pass-through, whatever coefficients it holds.
struct FilterSet {
  uint32_t count;
  Section sec[kMaxSections];
};

struct SectionState {
  float s1, s2;
};

struct LevelParams {
  float fs;
  float peakAttack, peakRelease, noiseRise, noiseFall, levelCoef, activity;
};

struct TsParams {
  float fs;
  float maxExcess, slope, fastAttack, slowAttack, fastRelease, slowRelease;
};

struct EqParams {
  float fs;
  uint32_t bands;
  Section analysis[kMaxBands];
  float analysisGain[kMaxBands];
  float target[kMaxBands];
  float K[kMaxBands];
  float scale;
  float riseCoef, fallCoef;
  float Q;
  float curve[kMaxBands];
};

// kVbSets comes last so that it equals the number of sets and sizes the arrays below.
enum { kVbLp, kVbInput, kVbDc, kVbHlp, kVbSpk, kVbSets };

struct VbParams {
  float fs;
  float harmonic, boost, compSlope, compOffset, outGain;
  FilterSet set[kVbSets];
  float fastRise, fastFall, slowRise, slowFall, gainCoef;
};

// Thresholds, knees and fluctuation are in dB; maxMakeup and makeup1 are linear factors.
struct DrcParams {
  float fs;
  float maxMakeup, target, fluctuation;
  float thr1, knee1, makeup1, slope1, rise1, fall1;
  float thr2, knee2, unused2, slope2, rise2, fall2;
  float gate, expSlope, envRise, envFall;
};

struct LevelState {
  float levelEnv[kMaxCh];
  float noiseEnv[kMaxCh];
  float peakEnv[kMaxCh];
  uint32_t lowCount[kMaxCh];
  int32_t pos;  // next history slot, 600 down to 1
  float history[kMaxCh][kHistory];
  float noiseBuf[kMaxCh * kFrame];
  float peakBuf[kMaxCh * kFrame];
};

struct EqState {
  float relLevel[kMaxBands];
  SectionState analysis[kMaxBands];
  Section peak[kMaxBands];
  SectionState peakState[kMaxBands][kMaxCh];
  // Gains used in the previous frame, kept to detect changes and to hold the adaptive part while
  // no voice is active.
  float lastAdaptive[kMaxBands];
  float lastFixed[kMaxBands];
  float adaptive[kMaxBands];
  float mix[kFrame];
  float work[kFrame];
};

struct VbState {
  float e1, e2, g;
  SectionState mono[kVbSets][kMaxSections];
  SectionState perCh[kVbSets][kMaxCh][kMaxSections];
  float mix[kFrame];
  float u[kGroups];
  float v[kFrame];
};

struct DrcState {
  float longLevel;
  float s1[kMaxCh], s2[kMaxCh];
  float env[kMaxCh];
  float avgGain;
  float red[kMaxCh][kGroups];
  float envG[kMaxCh][kGroups];
  float gain[kGroups];
  float gainS[kFrame];
};

// Must remain plain data, because VE_Init clears it with memset.
struct State {
  uint32_t channels;
  uint32_t tsOn, eqOn, vbOn, drcOn;
  float vbBoostSmooth;
  float tsFast[kMaxCh], tsSlow[kMaxCh];
  float tsFastBuf[kFrame], tsSlowBuf[kFrame];
  LevelState level;
  EqState eq;
  VbState vb;
  DrcState drc;
  EqParams eqP;
  TsParams tsP;
  VbParams vbP;
  DrcParams drcP;
  LevelParams levelP;
  // Planar samples: channel c starts at c * kFrame.
  float x[kMaxCh * kFrame];
};
static_assert(sizeof(State) <= VE_STATE_LEN, "state fits its block");

float Coef(float fs, float tau);
float VE_log10f_c(float x);
float round_float(float x);
void VE_IirFilter(Section *sec, SectionState *st, float *x, int n);
void VE_IirPeaking2(float *b, float *a, float K, float G, float Q);
void VE_InterpFac3(const float *g, float *out);

void VE_AdaptiveEQInit(State *s, uint32_t rateCode);
void VE_VirtualbassInit(State *s, uint32_t rateCode);
void VE_AdaptiveGainInit(State *s);
void VE_AdaptiveEQ(State *s, int f);
void VE_Virtualbass(State *s, float boost);
void VE_AdaptiveGain(State *s, int f);

}  // namespace ve

#endif

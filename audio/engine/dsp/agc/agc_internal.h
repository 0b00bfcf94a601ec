// What the AGC's files share: the state memory, the fixed-point helpers, the
// module's memory protocol and the per-frame processing.
#ifndef NUVI_AUDIO_AGC_INTERNAL_H
#define NUVI_AUDIO_AGC_INTERNAL_H

#include "include/agc.h"

#ifdef __cplusplus
extern "C" {
#endif

// Ties the AGC's layers together: the saturating helpers at the bottom, the per-frame processing
// on AgcStateMemory above them, and the module functions that wrap both behind an AgcInstance. An
// instance points to one state memory, which carries the gain, the envelopes and the look-ahead
// samples from one frame to the next. Gains are fixed point: 0x1000000 is 1.0 in Q24, and shifting
// right by 9 turns it into Q15.
struct AgcStateMemory {
  uint32_t channels;
  uint32_t frameLength;
  int32_t gain;  // Q24
  uint32_t lookAhead;
  int32_t maxGain;  // Q24
  uint16_t voiceThreshold;
  uint16_t sampleRate;  // Hz
  uint16_t envCoef;  // Q15
  uint16_t dcCoef;  // Q15
  int16_t peakPrev;
  int16_t peakPrev2;
  int16_t gainState;  // 0 track, 1 attack, 2 hold, 3 release
  // Entries past the channel count stay null. The used ones lie back to back, so with a look-ahead
  // of 160 samples buf[1] is buf[0] + 320.
  int16_t *buf[AGC_MAX_CHANNELS];  // 2 x look-ahead samples each
  uint16_t voiceLevel[AGC_MAX_CHANNELS];
  int16_t env[AGC_MAX_CHANNELS];
  int32_t dc[AGC_MAX_CHANNELS][2];  // accumulator, last error
  int32_t averageGain;  // Q15
  int32_t releaseStep;
  int16_t peak;  // smoothed
  int16_t highThreshold;
  int16_t lowThreshold;
  int16_t targetLevel;
  uint16_t upRate;
  uint16_t downRate;
  uint16_t attackRate;
  uint16_t releaseRate;
};

/* agc_fixed.cpp */
int32_t agc_add(int32_t a, int32_t b);
int32_t agc_ssub(int32_t a, int32_t b);
int32_t agc_abs(int32_t a);
int32_t agc_mpylir(int32_t a16, int32_t b32);
int32_t agc_mpyhslu(int32_t a, int32_t b);
int32_t agc_multiHS(int32_t a, int32_t b);
int32_t agc_norm_l(int32_t a);
int32_t agc_sshvl(int32_t a, int32_t s);
// One step of a bitwise division: (a - b) * 2 + 1 if a >= b, otherwise a * 2. So 5 and 3 give 5,
// while 2 and 3 give 4.
int32_t agc_subc(int32_t a, int32_t b);
// The quotient is in Q15, so 1 / 2 comes out near 16384; ratios above one are allowed.
int32_t AGC_division_32_32(int32_t num, int32_t den);

/* agc_core.cpp */
bool agcFrameLengthAllowed(uint32_t rateIndex, uint32_t frameLength);
uint32_t AGC_Init(AgcStateMemory *state, uint32_t rateIndex, uint32_t frameLength, uint32_t channels);
uint32_t AGC_Run(AgcStateMemory *state, const int16_t *in, int16_t *out);
void AGC_Adjust(AgcStateMemory *state, int voice, int16_t peak, int32_t *gains);

/* agc_ialg.cpp */
int32_t AGC_IalgNumAlloc(void);
int32_t AGC_IalgAlloc(const AgcParams *params, AgcFxnsTable **parent, AgcMemRec *records);
uint32_t AGC_IalgInit(AgcInstance *instance, const AgcMemRec *records, AgcInstance *parent,
                      const AgcParams *params);
int32_t AGC_IalgFree(AgcInstance *instance, AgcMemRec *records);
uint32_t AGC_IalgControl(AgcInstance *instance, int32_t command, AgcStatus *record);
uint32_t AGC_IalgRun(AgcInstance *instance, const int16_t *in, int16_t *out);
AgcInstance *AGC_AlgCreate(const AgcFxnsTable *table, AgcFxnsTable **parent, const AgcParams *params,
                           uint32_t *status);
uint32_t AGC_AlgAllocMemory(AgcMemRec *records, int32_t count);
void AGC_AlgFreeMemory(AgcMemRec *records, int32_t count);
uint32_t AGC_AlgDelete(AgcInstance *instance);

#ifdef __cplusplus
}
#endif

#endif

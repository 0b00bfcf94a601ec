// What the noise suppressor's files share: the instance layout inside the
// persistent block, the scratch stack and the spectral core's entry.
#ifndef NUVI_AUDIO_ANS_INTERNAL_H
#define NUVI_AUDIO_ANS_INTERNAL_H

#include <cstdint>

#include "include/ans.h"

constexpr int kAnsChans = 128;  // critical-band-like channels of the core
constexpr int kAnsBlocks = 33;
constexpr int kAnsBins = 512;  // bins 0..511 get gains; bin 512 is left alone
constexpr int kAnsFftLen = 1024;
constexpr int kAnsHop = 512;  // 32 kHz samples per frame
constexpr int kAnsSpecFloats = 1032;  // 513 complex bins, padded to 4128 bytes
constexpr uint32_t kAnsStackBytes = 40960;
constexpr int kAnsEqPoints = 20;
constexpr int kAnsCurveLen = 513;
constexpr int kAnsDecHist = 88;  // input history of the decimator
constexpr int kAnsIntHist = 59;  // input history of an interpolator
constexpr int kAnsTaps = 180;

// Per-frame values of one channel's core.
struct AnsCoreWork {
  float lambda[kAnsChans];  // last a-priori SNR
  float p[kAnsChans];  // band speech probability
  float xi[kAnsChans];  // a-priori SNR
  float xiS[kAnsChans];  // the same smoothed across channels
  float pi[kAnsChans];  // speech presence, then the gain exponent
};

// Spectral-core state of one channel.
struct AnsCoreState {
  uint32_t frameCnt;
  uint32_t firstFrame;
  float E[kAnsChans];  // smoothed channel energies
  float N[kAnsChans];  // noise estimate
  float G[kAnsChans];  // channel gains
  float binGain[kAnsBins];
  float tceS, tneS;
  float D[kAnsBlocks - 1];  // reference block spectrum, dB (blocks 1..32)
  // voice-activity fields
  uint32_t updCnt, lastUpdCnt, unchangedRun, cntThld, updThld, updFlag, forcedFlag;
  uint32_t vadState;  // 0 noise, 1000 onset, 2000 hangover, 3000 speech
  int32_t hangover, speechRun, noiseHold;
  uint32_t noiseFlag;
  float noiseRate;
  uint32_t minCnt;
  float minEnergy;
  float S[kAnsChans];  // energy snapshot during speech
  // frame speech probability
  float q, prevVm, a, peakProb;
  uint32_t descFlag, descCnt, heldFlag;
  float heldPeak, decayedPeak, decayBase, decayGrowth, decayExp;
  int32_t gainMode, prevGainMode, lowSnrCnt;
  float H[kAnsChans];  // speech-presence history
  float B[kAnsBlocks];  // long-term block noise
  float ltFactor;
  float minGain;
  uint32_t segSpeechCnt, segNoiseCnt, noiseSeg;
  // tonal noise
  float A[kAnsBins];
  uint16_t curPeakCnt[kAnsBins], prevPeakCnt[kAnsBins];
  uint32_t winCnt;
  int32_t peakCh, lastPeakCh, stableCnt;
  float peakRatio;
  uint32_t strong;
  AnsCoreWork w;
};

// Everything one channel carries from frame to frame.
struct AnsChannel {
  AnsCoreState core;
  float inBuf[kAnsDecHist + ANS_FRAME_LEN];  // input history, then this frame's 768 samples
  float frame[1536];  // the 512 samples at 32 kHz, then the 512 output samples from place 768
  float analysis[kAnsFftLen];
  float ola[kAnsFftLen];
  float hp[14];  // three biquads (x1, x2, y1, y2) and the first-order section (x1, y1)
  float residual[2][ANS_FRAME_LEN];  // band above 16 kHz: the previous frame's and this frame's
  uint32_t residualIdx;  // which of the two is the previous frame's
  float copyBuf[kAnsIntHist + kAnsHop];  // interpolator of the band-limited copy: history, input
  float upBuf[kAnsIntHist + kAnsHop];  // interpolator of the output: history, input
  float dcRe, dcIm;  // bin 0 of this frame, held out of the core
};

struct AnsEqList {
  int32_t count;
  float *gains;  // dB
  int32_t *freqs;  // Hz
};

// Working state: the persistent block after the head.
struct AnsState {
  alignas(16) uint8_t stack[kAnsStackBytes];
  uint32_t stackTop;
  uint32_t channels;
  // settings of the control commands
  uint32_t ansSwitch, hpSwitch, ltSwitch, tonalSwitch, eqSwitch, aeqSwitch;
  uint32_t minGainLevel;
  float ltLow, ltHigh;
  uint32_t tonalMode, chanModeCnt, binModeCnt;
  uint32_t strong, spareSwitch, spareValue;
  // the two fixed equaliser curves
  float direct[kAnsCurveLen];
  float lowFreq[kAnsCurveLen];
  AnsEqList directList;
  AnsEqList lowFreqList;
  float directGains[kAnsEqPoints];
  int32_t directFreqs[kAnsEqPoints];
  float lowFreqGains[kAnsEqPoints];
  int32_t lowFreqFreqs[kAnsEqPoints];
  // the adaptive equaliser
  uint32_t aeqChannels;
  AnsAeqHandle *aeq[2];
  uint8_t aeqEnable[2];
  uint32_t aeqRate[2];
  uint8_t *scratch;  // the caller's scratch block
  AnsChannel *ch;  // channels, behind this record
};

struct AnsHead {
  uint32_t magic;
  void *persistMem;
  uint32_t persistLen;
  void *scratchMem;
  uint32_t scratchLen;
  AnsState *state;
  uint32_t channels;
  uint32_t rateCode;
  uint32_t memMode;
  uint64_t reserved0;
  uint32_t reserved1;
};

constexpr uint32_t AnsAlign16(uint64_t n) { return static_cast<uint32_t>((n + 15u) & ~uint64_t{15u}); }
constexpr uint32_t kAnsHeadBytes = AnsAlign16(sizeof(AnsHead));
constexpr uint32_t kAnsFixedBytes = 53184;  // head and working state of every instance
constexpr uint64_t kAnsChannelBytes = 32760 + 80 + 6144 + 19352;  // one channel's share, before rounding
static_assert(kAnsHeadBytes + AnsAlign16(sizeof(AnsState)) <= kAnsFixedBytes, "fixed part fits its size");
static_assert(AnsAlign16(sizeof(AnsChannel)) <= kAnsChannelBytes, "a channel fits its share");

/* ans_frame.cpp: scratch stack, resampler, high-pass, filter bank, curves */
void AnsComArrayInit(AnsState *st);
void *AnsAllocComArray(AnsState *st, uint32_t bytes);
uint32_t AnsFreeComArray(AnsState *st, uint32_t bytes);
void HpInit(AnsChannel *ch);
void ANS_SrcInit(AnsChannel *ch);
// Builds curve bins from a breakpoint list; 0xFFFFFFFF when a pair is rejected.
uint32_t ANS_EQ_SetEqParam(float *curve, int32_t count, const int32_t *freqs, const float *gains);
void ANS_EQ_InitParam(AnsState *st);
uint32_t Ans_Update_EqParam(AnsState *st);
void ANS_EqInit(AnsState *st);
void ANS_SetLowFreqGain(AnsState *st, float gainDb);
uint32_t AnsFrame(AnsState *st, const int16_t *input, int16_t *output, float agcGain);

/* ans_core.cpp */
void AnsInit(AnsCoreState *core);
void ANS_SetAnsMinGain(AnsState *st, uint32_t level);
uint32_t AnsProcess(AnsState *st, float *const *spectra, float agcGain);
float AnsPow(float x, float y);

#endif

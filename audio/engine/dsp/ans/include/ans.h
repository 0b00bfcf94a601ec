// Noise suppression of 48 kHz speech and music frames: 768 16-bit samples per
// channel (channels planar) processed at 32 kHz in a 1024-point filter bank,
// the band above 16 kHz kept as a residual. One task creates, runs, controls
// and deletes an instance; nothing locks.
#ifndef NUVI_AUDIO_ANS_H
#define NUVI_AUDIO_ANS_H

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>

#define ANS_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
#define ANS_OK 0u
#define ANS_ERR_NULL 0xC2000000u  // a required pointer or block is missing
#define ANS_ERR_RATE 0xC2000001u  // rate code not 1, or more channels than a frame can hold
#define ANS_ERR_NO_MEMORY 0xC2000003u
#define ANS_ERR_LENGTH 0xC2000004u  // a caller's block length differs from the reported size
#define ANS_ERR_ALIGN 0xC2000005u
#define ANS_ERR_MEM_MODE 0xC2000006u
#define ANS_ERR_MAGIC 0xC2000007u
#define ANS_ERR_SWITCH 0xC2000008u
#define ANS_ERR_MIN_GAIN 0xC2000009u
#define ANS_ERR_STACK_FULL 0xC200000Au
#define ANS_ERR_STACK_ORDER 0xC200000Bu
#define ANS_ERR_THRESHOLDS 0xC200000Cu
#define ANS_ERR_EQ_GAIN 0xC200000Du
#define ANS_ERR_FRAME_LENGTH 0xFFFFFFFFu

#define ANS_MAGIC 0x369958u
#define ANS_RATE_32K 1u  // 32 kHz processing of 48 kHz frames
#define ANS_FRAME_LEN 768u  // samples per channel and frame
#define ANS_MAX_CHANNELS 8u  // what one frame's scratch stack holds
#define ANS_FLAG_CHANNELS 6u  // noise flags the control record has room for
#define ANS_SCRATCH_LEN 16512u
#define ANS_EQ_MAX_DB 20.0f

// Memory modes.
#define ANS_MEM_INSTANCE 0u  // the instance allocates both blocks
#define ANS_MEM_CALLER 1u  // the caller supplies both blocks

// Control commands.
#define ANS_CMD_GET_STATUS 0
#define ANS_CMD_SET_ANS_SWITCH 1
#define ANS_CMD_SET_LONG_TERM_SWITCH 2
#define ANS_CMD_SET_TONAL_SWITCH 3
#define ANS_CMD_SET_MIN_GAIN 4
#define ANS_CMD_SET_LONG_TERM_THRESHOLDS 5
#define ANS_CMD_SET_TONAL_MODE 6
#define ANS_CMD_SET_STRONG_MODE 7
#define ANS_CMD_SET_SPARE 8
#define ANS_CMD_SET_HP_SWITCH 9
#define ANS_CMD_SET_ANS_EQ 10
#define ANS_CMD_GET_DIRECT_EQ 11
#define ANS_CMD_SET_DIRECT_EQ 12
#define ANS_CMD_SET_LF_GAIN 13
#define ANS_CMD_SET_AEQ_SWITCH 14

// Creation record.
typedef struct ANS_CREATE_PARAM_S {
  void *persistMem;  // memory mode 1: the instance block
  uint32_t persistLen;
  void *scratchMem;  // memory mode 1: the per-call scratch block
  uint32_t scratchLen;
  uint32_t channels;
  uint32_t rateCode;
  uint32_t memMode;
  uint64_t reserved0;
  uint32_t reserved1;
} ANS_CREATE_PARAM_S;

// One record for all commands; each command reads or writes only its fields.
typedef struct ANS_CTRL_PARAM_S {
  uint32_t iAnsSwitch;
  uint32_t iHPSwitch;
  uint32_t longTermSwitch;
  uint32_t tonalSwitch;
  uint32_t directEqSwitch;
  uint32_t aeqSwitch;
  void *persistMem;
  uint32_t persistLen;
  void *scratchMem;
  uint32_t scratchLen;
  uint32_t channels;
  uint32_t rateCode;
  uint32_t memMode;
  uint32_t minGainLevel;
  float longTermLow;  // dB
  float longTermHigh;  // dB
  uint32_t tonalMode;  // 0 bin mode, else channel mode
  uint32_t channelModeCount;
  uint32_t binModeCount;
  uint32_t strongMode;
  uint32_t spareSwitch;
  uint32_t spareValue;
  float *eqGains;  // dB, the caller's array
  int32_t *eqFreqs;  // Hz, the caller's array
  int32_t eqCount;
  uint32_t noiseFlag[ANS_FLAG_CHANNELS];
  float lfGain;  // dB
} ANS_CTRL_PARAM_S;

#ifdef __cplusplus
static_assert(sizeof(void *) != 8 || sizeof(ANS_CTRL_PARAM_S) == 152, "control record layout");
static_assert(sizeof(void *) != 8 || offsetof(ANS_CTRL_PARAM_S, lfGain) == 37 * 4, "low-frequency gain word");
static_assert(sizeof(void *) != 8 || offsetof(ANS_CTRL_PARAM_S, noiseFlag) == 31 * 4, "noise flags follow the count");
#endif

ANS_EXPORT uint32_t ANS_GetChanLen(uint32_t channels, uint32_t rateCode, uint32_t *persistLen, uint32_t *scratchLen);
ANS_EXPORT void *ANS_Create(const ANS_CREATE_PARAM_S *param, uint32_t *error);
// input and output hold 768 samples per channel, channel after channel; they
// may be the same buffer. agcGain is the gain the caller applies afterwards.
ANS_EXPORT uint32_t ANS_Process(void *handle, const int16_t *input, int16_t *output, uint32_t length,
                                float agcGain);
ANS_EXPORT uint32_t ANS_Control(void *handle, int32_t command, ANS_CTRL_PARAM_S *param);
ANS_EXPORT uint32_t ANS_Delete(void *handle);
ANS_EXPORT int32_t ANS_GetVersion(const char **text);

// Debugging writers: n equal samples, or n interleaved pairs.
ANS_EXPORT void ANS_Write_SamePoint(FILE *file, int32_t n, float value, float scale);
ANS_EXPORT void ANS_Write_SamePointStereo(FILE *file, int32_t n, float left, float leftScale, float right,
                                          float rightScale);

// The suppressor's adaptive spectral equaliser: 24 bands over 0-8 kHz of a
// 1024-point spectrum at 32 kHz (complex bins 0..256 interleaved).
#define ANS_AEQ_BANDS 24
#define ANS_AEQ_BINS 257
#define ANS_AEQ_OK 0
#define ANS_AEQ_ERR_ZERO 1
#define ANS_AEQ_ERR_ALLOC 2
#define ANS_AEQ_ERR_RATE 3
#define ANS_AEQ_ERR_NULL 4

#define ANS_AEQ_CMD_SET_ENABLE 0
#define ANS_AEQ_CMD_GET 1
#define ANS_AEQ_CMD_SET_UPPER 2
#define ANS_AEQ_CMD_SET_LOWER 3
#define ANS_AEQ_CMD_SET_SCALE 4
#define ANS_AEQ_CMD_SET_TARGET 5
#define ANS_AEQ_CMD_SET_RATE 6

typedef struct AnsAeqHandle AnsAeqHandle;

typedef struct ANS_AEQ_CTRL_S {
  uint8_t enable;
  uint8_t spare;
  uint32_t frameCount;
  uint32_t rateCode;
  float corrScale;
  int32_t upperLow;  // upper limit of bands 0-11, dB
  int32_t lowerLow;  // lower limit of bands 0-11, dB
  float target[ANS_AEQ_BANDS];  // dB
} ANS_AEQ_CTRL_S;

ANS_EXPORT AnsAeqHandle *AeqCreateHandle(uint8_t enable, uint32_t rateCode, int32_t *error);
ANS_EXPORT void AeqDeleteHandle(AnsAeqHandle *handle);
ANS_EXPORT int32_t AnsAeqProcessByFreq(AnsAeqHandle *handle, float *spectrum);
ANS_EXPORT int32_t AnsAeqControl(AnsAeqHandle *handle, int32_t command, ANS_AEQ_CTRL_S *param);
ANS_EXPORT int32_t AnsAeqGetVersion(const char **text);

#ifdef __cplusplus
}
#endif

#endif

// Automatic gain control: a fixed-point AGC for 16-bit speech frames of one
// to three channels at 8, 16, 32 or 48 kHz, packaged as an algorithm module
// with a function table and a memory-request protocol. One task creates,
// runs and deletes an instance; nothing locks.
#ifndef NUVI_AUDIO_AGC_H
#define NUVI_AUDIO_AGC_H

#include <stddef.h>
#include <stdint.h>

#define AGC_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
#define AGC_OK 0u
#define AGC_ERR_NULL 0xC0090000u
#define AGC_ERR_BUF_SIZE 0xC0090001u
#define AGC_ERR_MEM_MODE 0xC0090002u
#define AGC_ERR_RATE 0xC0090003u
#define AGC_ERR_NO_MEMORY 0xC0090004u
#define AGC_ERR_INIT 0xC0090005u
#define AGC_ERR_ALIGN 0xC0090006u
#define AGC_ERR_LEVELS 0xC0090007u
#define AGC_ERR_COMMAND 0xC0090008u
#define AGC_ERR_LENGTH 0xC0090009u
#define AGC_ERR_CHANNELS 0xC009000Au
#define AGC_ERR_CHECK 0xC009000Bu
#define AGC_ERR_LEVEL_INDEX 0xC009000Cu
#define AGC_ERR_MAX_GAIN_INDEX 0xC009000Du
#define AGC_ERR_FRAME_LENGTH 0xC009000Eu

#define AGC_TABLE_CHECK 0x3A67690Bu
#define AGC_INSTANCE_CHECK 0x3A67690Au
#define AGC_MAX_CHANNELS 3u
#define AGC_NUM_ALLOC 2
#define AGC_STATE_HEAD_BYTES 128u

// Sample-rate indexes the AGC accepts (2 and 4 are refused).
#define AGC_RATE_8K 0u
#define AGC_RATE_16K 1u
#define AGC_RATE_32K 3u
#define AGC_RATE_48K 5u

// Memory modes.
#define AGC_MEM_MODULE 0u  // the module allocates the state memory
#define AGC_MEM_CALLER 1u  // the caller's buffer is the state memory

// Control commands.
#define AGC_CMD_SET_LEVELS 0
#define AGC_CMD_GET_STATUS 1
#define AGC_CMD_GET_MEMORY 2
#define AGC_CMD_SET_LEVEL_INDEX 3
#define AGC_CMD_SET_MAX_GAIN_INDEX 4
#define AGC_CMD_GET_AVERAGE_GAIN 5
#define AGC_CMD_SET_RATES 6

typedef struct AgcMemRec {
  uint16_t size;  // bytes
  uint32_t alignment;
  uint32_t space;
  uint32_t attrs;
  void *base;
} AgcMemRec;

typedef struct AgcParams {
  uint32_t bufSize;  // size of the caller's state buffer
  uint32_t frameLength;  // samples per channel per call
  uint32_t channels;  // 1 to 3
  void *buf;  // the caller's state buffer (memory mode 1)
  uint32_t rateIndex;
  uint32_t memMode;
} AgcParams;

typedef struct AgcStatus {
  uint32_t memSize;  // command 2 output
  uint32_t memMode;
  uint32_t rateIndex;
  uint32_t channels;
  void *state;  // command 2 output
  int16_t highThreshold;
  int16_t lowThreshold;
  int16_t targetLevel;
  uint16_t upRate;
  uint16_t downRate;
  uint16_t attackRate;
  uint16_t releaseRate;
  uint32_t levelIndex;
  uint32_t maxGainIndex;
  uint32_t averageGain;
} AgcStatus;

typedef struct AgcStateMemory AgcStateMemory;
typedef struct AgcFxnsTable AgcFxnsTable;

typedef struct AgcInstance {
  const AgcFxnsTable *fxns;
  uint32_t frameLength;
  uint32_t memSize;
  uint32_t channels;
  AgcStateMemory *state;
  uint32_t check;
  uint32_t levelIndex;
  uint32_t maxGainIndex;
  uint32_t rateIndex;
  uint32_t memMode;
} AgcInstance;

// The module's function table; slots in their fixed order.
struct AgcFxnsTable {
  const void *implementationId;
  void (*activate)(AgcInstance *);
  int32_t (*alloc)(const AgcParams *, AgcFxnsTable **, AgcMemRec *);
  uint32_t (*control)(AgcInstance *, int32_t, AgcStatus *);
  void (*deactivate)(AgcInstance *);
  int32_t (*free)(AgcInstance *, AgcMemRec *);
  uint32_t (*init)(AgcInstance *, const AgcMemRec *, AgcInstance *, const AgcParams *);
  void (*moved)(AgcInstance *, const AgcMemRec *, AgcInstance *, const AgcParams *);
  int32_t (*numAlloc)(void);
  uint32_t (*run)(AgcInstance *, const int16_t *, int16_t *);
  uint32_t check;
};

AGC_EXPORT extern const AgcFxnsTable g_AgcFxns;

AGC_EXPORT const char *AGC_GetVersion(void);
AGC_EXPORT uint32_t AGC_GetUserChannelLength(uint32_t rateIndex, uint32_t channels, uint32_t *size);
// Returns the instance or null; the status is written only on failure.
AGC_EXPORT AgcInstance *AGC_Create(const AgcParams *params, uint32_t *status);
AGC_EXPORT uint32_t AGC_Control(AgcInstance *instance, int32_t command, AgcStatus *record);
// in and out hold the channels one after another, frameLength samples each;
// length counts all of them.
AGC_EXPORT uint32_t AGC_Process(AgcInstance *instance, const int16_t *in, uint32_t length, int16_t *out);
AGC_EXPORT uint32_t AGC_Delete(AgcInstance *instance);

#ifdef __cplusplus
}
#endif

#endif

// The AGC as an algorithm module: its function table, the memory records it
// asks for, the generic creator that allocates them, and the six exported
// entry points that check their arguments and go through the table.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agc_internal.h"

namespace {

constexpr uint16_t kInstanceBytes = sizeof(AgcInstance);
constexpr uint32_t kAlignment = 8;
constexpr uint32_t kSpace = 17;
constexpr uint32_t kAttrs = 1;
constexpr int32_t kTableRecordsDefault = 4;
constexpr uint32_t kLevelIndexMax = 4;

// Q24 limits selected by index, from 1.0 at index 0 through 2.0 at index 2 to 4.0 at index 6.
constexpr int32_t kMaxGains[] = {0x1000000, 23726567, 0x2000000, 42142461, 47284619, 0x3000000, 0x4000000};
constexpr uint32_t kMaxGainCount = sizeof(kMaxGains) / sizeof(kMaxGains[0]);

int32_t asResult(uint32_t code) { return static_cast<int32_t>(code); }

void fillRecord(AgcMemRec *rec, uint32_t size) {
  // The size field has 16 bits. At 48 kHz a channel takes 1920 bytes, so up to 34 channels would
  // fit.
  rec->size = static_cast<uint16_t>(size);
  rec->alignment = kAlignment;
  rec->space = kSpace;
  rec->attrs = kAttrs;
}

}  // namespace

static_assert(sizeof(void *) != 8 || sizeof(AgcInstance) == 56, "instance record is 56 bytes");
static_assert(sizeof(AgcStateMemory) <= AGC_STATE_HEAD_BYTES, "state head fits its 128 bytes");
// The sample buffers start at this fixed offset, so a state head that outgrew it would overlap the
// first channel.
static_assert(sizeof(void *) != 8 || sizeof(AgcStateMemory) == AGC_STATE_HEAD_BYTES, "state head is 128 bytes");

// The entries are matched by position, so their order must follow the declaration of AgcFxnsTable.
// The first entry points back to the table itself, and the last is the value AGC_Create tests.
extern "C" const AgcFxnsTable g_AgcFxns = {
    &g_AgcFxns, nullptr, AGC_IalgAlloc, AGC_IalgControl, nullptr, AGC_IalgFree,
    AGC_IalgInit, nullptr, AGC_IalgNumAlloc, AGC_IalgRun, AGC_TABLE_CHECK,
};

int32_t AGC_IalgNumAlloc(void) { return AGC_NUM_ALLOC; }

// Describes the instance in record 0 and the state with its buffers in record 1. The result is the
// number of records the creator must allocate, counted from record 0, or an error code.
int32_t AGC_IalgAlloc(const AgcParams *params, AgcFxnsTable ** /*parent*/, AgcMemRec *records) {
  if (params == nullptr || records == nullptr) return asResult(AGC_ERR_NULL);
  fillRecord(&records[0], kInstanceBytes);
  uint32_t size = 0;
  uint32_t rc = AGC_GetUserChannelLength(params->rateIndex, params->channels, &size);
  if (rc != AGC_OK) return asResult(rc);
  fillRecord(&records[1], size);
  switch (params->memMode) {
    case AGC_MEM_MODULE:
      records[1].base = nullptr;
      return 2;
    case AGC_MEM_CALLER:
      if (params->buf == nullptr) return asResult(AGC_ERR_NULL);
      // The size must match exactly, so callers should obtain it from AGC_GetUserChannelLength
      // with the same rate and channel count.
      if (params->bufSize != size) return asResult(AGC_ERR_BUF_SIZE);
      if (reinterpret_cast<uintptr_t>(params->buf) % kAlignment != 0) return asResult(AGC_ERR_ALIGN);
      // The base is filled in although the count is 1: the creator then skips this record, but
      // AGC_IalgInit still finds the caller's buffer in it.
      records[1].base = params->buf;
      return 1;
    default:
      return asResult(AGC_ERR_MEM_MODE);
  }
}

// Binds the instance to the memory in record 1. memMode is stored before AGC_Init can fail,
// because the creator's cleanup reads it through AGC_IalgFree.
uint32_t AGC_IalgInit(AgcInstance *instance, const AgcMemRec *records, AgcInstance * /*parent*/,
                      const AgcParams *params) {
  if (instance == nullptr || records == nullptr || params == nullptr || records[1].base == nullptr)
    return AGC_ERR_NULL;
  instance->frameLength = params->frameLength;
  instance->memSize = records[1].size;
  instance->channels = params->channels;
  instance->state = static_cast<AgcStateMemory *>(records[1].base);
  instance->check = AGC_INSTANCE_CHECK;
  instance->levelIndex = 1;
  instance->maxGainIndex = 2;
  instance->rateIndex = params->rateIndex;
  instance->memMode = params->memMode;
  // Must run before AGC_Init, whose values it would otherwise wipe. It also clears the look-ahead
  // buffers, so the first processed frame comes out as silence.
  memset(records[1].base, 0, records[1].size);
  return AGC_Init(instance->state, params->rateIndex, params->frameLength, params->channels);
}

// Releases nothing itself. It reports how many records the module owns and puts the state's
// address in record 1 when that memory is to be freed too.
int32_t AGC_IalgFree(AgcInstance *instance, AgcMemRec *records) {
  if (instance == nullptr || records == nullptr) return asResult(AGC_ERR_NULL);
  switch (instance->memMode) {
    case AGC_MEM_MODULE:
      records[1].base = instance->state;
      return 2;
    case AGC_MEM_CALLER:
      // Only the instance is released; the state buffer stays with the caller.
      return 1;
    default:
      return asResult(AGC_ERR_MEM_MODE);
  }
}

uint32_t AGC_IalgControl(AgcInstance *instance, int32_t command, AgcStatus *record) {
  if (instance == nullptr || record == nullptr || instance->state == nullptr) return AGC_ERR_NULL;
  AgcStateMemory *s = instance->state;
  switch (command) {
    case AGC_CMD_SET_LEVELS:
      // The levels must satisfy 0 <= low <= target <= high. They are checked together before the
      // first write, so a rejected call leaves the old set in force.
      if (record->highThreshold < 0 || record->lowThreshold < 0 || record->targetLevel < 0 ||
          record->lowThreshold > record->targetLevel || record->targetLevel > record->highThreshold)
        return AGC_ERR_LEVELS;
      s->highThreshold = record->highThreshold;
      s->lowThreshold = record->lowThreshold;
      s->targetLevel = record->targetLevel;
      return AGC_OK;
    case AGC_CMD_GET_STATUS:
      record->memMode = instance->memMode;
      record->rateIndex = instance->rateIndex;
      record->channels = instance->channels;
      record->highThreshold = s->highThreshold;
      record->lowThreshold = s->lowThreshold;
      record->targetLevel = s->targetLevel;
      record->upRate = s->upRate;
      record->downRate = s->downRate;
      record->attackRate = s->attackRate;
      record->releaseRate = s->releaseRate;
      record->levelIndex = instance->levelIndex;
      record->maxGainIndex = instance->maxGainIndex;
      record->averageGain = static_cast<uint32_t>(s->averageGain);
      return AGC_OK;
    case AGC_CMD_GET_MEMORY:
      record->memSize = instance->memSize;
      // This hands out the address of the live state, not a copy, and it is valid only as long as
      // the instance's memory.
      record->state = s;
      return AGC_OK;
    case AGC_CMD_SET_LEVEL_INDEX:
      if (record->levelIndex > kLevelIndexMax) return AGC_ERR_LEVEL_INDEX;
      instance->levelIndex = record->levelIndex;
      return AGC_OK;
    case AGC_CMD_SET_MAX_GAIN_INDEX:
      // The check keeps the table read below in range.
      if (record->maxGainIndex >= kMaxGainCount) return AGC_ERR_MAX_GAIN_INDEX;
      instance->maxGainIndex = record->maxGainIndex;
      s->maxGain = kMaxGains[record->maxGainIndex];
      return AGC_OK;
    case AGC_CMD_GET_AVERAGE_GAIN:
      // Q15, so 32768 means a mean gain of 1.0 over the last frame.
      record->averageGain = static_cast<uint32_t>(s->averageGain);
      return AGC_OK;
    case AGC_CMD_SET_RATES:
      // The gain control reads these on voiced frames. A release already under way keeps its
      // stored step, so a new release rate shows only when the next step is computed.
      s->upRate = record->upRate;
      s->downRate = record->downRate;
      s->attackRate = record->attackRate;
      s->releaseRate = record->releaseRate;
      return AGC_OK;
    default:
      return AGC_ERR_COMMAND;
  }
}

uint32_t AGC_IalgRun(AgcInstance *instance, const int16_t *in, int16_t *out) {
  if (instance == nullptr || in == nullptr || out == nullptr || instance->state == nullptr)
    return AGC_ERR_NULL;
  AGC_Run(instance->state, in, out);
  return AGC_OK;
}

// Allocates zeroed memory for the first count records. If one fails, those before it are freed
// again, so the caller has nothing to clean up.
uint32_t AGC_AlgAllocMemory(AgcMemRec *records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    records[i].base = calloc(1, records[i].size);
    if (records[i].base == nullptr) {
      AGC_AlgFreeMemory(records, i);
      return AGC_ERR_NO_MEMORY;
    }
  }
  return AGC_OK;
}

void AGC_AlgFreeMemory(AgcMemRec *records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    free(records[i].base);
    // Clearing the pointer makes a second call on the same records harmless, since free ignores
    // null.
    records[i].base = nullptr;
  }
}

// Asks the table for the records, allocates them, then initialises the instance in record 0.
// status is written only on failure, so success is told by the non-null result.
AgcInstance *AGC_AlgCreate(const AgcFxnsTable *table, AgcFxnsTable **parent, const AgcParams *params,
                           uint32_t *status) {
  const int32_t slots = table->numAlloc != nullptr ? table->numAlloc() : kTableRecordsDefault;
  AgcMemRec *records = static_cast<AgcMemRec *>(calloc(static_cast<size_t>(slots), sizeof(AgcMemRec)));
  if (records == nullptr) {
    *status = AGC_ERR_NO_MEMORY;
    return nullptr;
  }
  AgcInstance *instance = nullptr;
  // The count may be smaller than the number of slots, and records beyond it are not allocated
  // here.
  const int32_t count = table->alloc(params, parent, records);
  if (count < 1) {
    *status = static_cast<uint32_t>(count);
  } else if (AGC_AlgAllocMemory(records, count) != AGC_OK) {
    *status = AGC_ERR_NO_MEMORY;
  } else {
    instance = static_cast<AgcInstance *>(records[0].base);
    // AGC_IalgInit does not set the table, and every later call, deletion included, reaches the
    // module through it.
    instance->fxns = table;
    if (table->init(instance, records, nullptr, params) != AGC_OK) {
      const int32_t owned = table->free(instance, records);
      // The module says how many records it owns. If it cannot, the number allocated above is
      // used, which leaves out a caller's buffer as well.
      AGC_AlgFreeMemory(records, owned > 0 ? owned : count);
      instance = nullptr;
      *status = AGC_ERR_INIT;
    }
  }
  // The record array is only scratch space. The memory it pointed to now belongs to the instance,
  // or has already been released.
  free(records);
  return instance;
}

// Rebuilds the record list that creation threw away: the instance goes into record 0 and the
// table's free function supplies the rest.
uint32_t AGC_AlgDelete(AgcInstance *instance) {
  AgcMemRec *records = static_cast<AgcMemRec *>(calloc(AGC_NUM_ALLOC, sizeof(AgcMemRec)));
  if (records == nullptr) return AGC_ERR_NO_MEMORY;
  records[0].base = instance;
  const int32_t count = instance->fxns->free(instance, records);
  // On an error neither the instance nor its state has been freed.
  if (count < 1) {
    free(records);
    return static_cast<uint32_t>(count);
  }
  // This comes last because the free function still reads the memory mode and the state pointer
  // from the instance.
  AGC_AlgFreeMemory(records, count);
  free(records);
  return AGC_OK;
}

const char *AGC_GetVersion(void) {
  // The text lives in static storage, so callers must not free it. Each call writes it again.
  static char version[100];
  if (snprintf(version, sizeof(version), "%s", "iAudio V200R001C01B012SP03\r\n") < 0) return nullptr;
  return version;
}

AgcInstance *AGC_Create(const AgcParams *params, uint32_t *status) {
  // Without a status pointer there is nowhere to report an error, so nothing is attempted.
  if (status == nullptr) return nullptr;
  uint32_t rc = AGC_OK;
  uint32_t size = 0;
  if (params == nullptr) {
    rc = AGC_ERR_NULL;
  } else if (g_AgcFxns.check != AGC_TABLE_CHECK) {
    rc = AGC_ERR_CHECK;
  } else if (params->channels < 1 || params->channels > AGC_MAX_CHANNELS) {
    rc = AGC_ERR_CHANNELS;
  } else if (AGC_GetUserChannelLength(params->rateIndex, params->channels, &size) != AGC_OK) {
    // The channel count has passed and size is not null, so an unknown rate is the only failure
    // left.
    rc = AGC_ERR_RATE;
  } else if (!agcFrameLengthAllowed(params->rateIndex, params->frameLength)) {
    rc = AGC_ERR_FRAME_LENGTH;
  }
  if (rc != AGC_OK) {
    *status = rc;
    return nullptr;
  }
  return AGC_AlgCreate(&g_AgcFxns, nullptr, params, status);
}

uint32_t AGC_Control(AgcInstance *instance, int32_t command, AgcStatus *record) {
  if (instance == nullptr || record == nullptr) return AGC_ERR_NULL;
  // The check value is compared before the function table is used, so a record that was not set up
  // by AGC_IalgInit is turned away instead of being called through.
  if (instance->check != AGC_INSTANCE_CHECK) return AGC_ERR_CHECK;
  return instance->fxns->control(instance, command, record);
}

uint32_t AGC_Process(AgcInstance *instance, const int16_t *in, uint32_t length, int16_t *out) {
  if (instance == nullptr || in == nullptr || out == nullptr) return AGC_ERR_NULL;
  if (instance->check != AGC_INSTANCE_CHECK) return AGC_ERR_CHECK;
  // length counts the samples of all channels together: two channels of 480 need 960.
  if (length != instance->channels * instance->frameLength) return AGC_ERR_LENGTH;
  instance->fxns->run(instance, in, out);
  return AGC_OK;
}

// Once this succeeds the handle is dangling and must not be passed in again, because the check
// reads the instance itself.
uint32_t AGC_Delete(AgcInstance *instance) {
  if (instance == nullptr) return AGC_ERR_NULL;
  if (instance->check != AGC_INSTANCE_CHECK) return AGC_ERR_CHECK;
  return AGC_AlgDelete(instance);
}

// Voice enhancement: transient shaping, adaptive nine-band equaliser, virtual
// bass and dynamic range compression on 8 ms frames (384 samples a channel).
#ifndef NUVI_AUDIO_VE_API_H
#define NUVI_AUDIO_VE_API_H

#include <cstddef>
#include <cstdint>

extern "C" {

// Declares the voice enhancement kernel as a C interface. VE_Create turns a filled-in record into
// a handle; VE_Control then reads or changes settings by command, VE_Process runs one frame and
// VE_Delete ends the handle. VE_Create returns the handle and gives its status through error; the
// other VE_ functions return one of these codes, VE_OK being 0.
enum : uint32_t {
  VE_OK = 0,
  VE_ERR_NULL = 0xC2000000u,
  VE_ERR_RATE = 0xC2000001u,
  VE_ERR_CHANNELS = 0xC2000002u,
  VE_ERR_MEM_MODE = 0xC2000003u,
  VE_ERR_ALLOC = 0xC2000004u,
  VE_ERR_MEM_LEN = 0xC2000005u,
  VE_ERR_ALIGN = 0xC2000006u,
  VE_ERR_COMMAND = 0xC2000007u,
  VE_ERR_MAGIC = 0xC2000008u,
  VE_ERR_SWITCH = 0xC2000009u,
  VE_ERR_SECTIONS = 0xC200000Au,
  VE_ERR_RANGE = 0xC200000Bu,
};

constexpr uint32_t VE_MAGIC = 0x33445566u;      // "fUD3"
constexpr uint32_t VE_STATE_LEN = 30248u;
constexpr uint32_t VE_FRAME_LEN = 384u;

// Rate codes: 0 = 48 kHz, 2 = 16 kHz.
constexpr uint32_t VE_RATE_48K = 0u;
constexpr uint32_t VE_RATE_16K = 2u;

// In memory mode 1 memAddr must be aligned and memLen at least VE_STATE_LEN. The block stays the
// caller's and outlives the handle: VE_Delete does not free it.
struct VE_CREATE_S {
  void *memAddr;      // caller's block (memory mode 1)
  uint32_t memLen;
  uint32_t channels;  // 1 or 2
  uint32_t rateCode;
  uint32_t memMode;   // 0 the instance allocates, 1 the caller supplies
};
static_assert(sizeof(VE_CREATE_S) == 24, "creation record");

struct VE_HANDLE_S {
  uint32_t magic;
  void *state;
  uint32_t stateLen;
  uint32_t channels;
  uint32_t rateCode;
  uint32_t memMode;
};
static_assert(sizeof(VE_HANDLE_S) == 32, "handle");

struct VE_CTRL_S {
  uint32_t tsSwitch;
  uint32_t eqSwitch;
  uint32_t vbSwitch;
  uint32_t drcSwitch;
  uint32_t channels;
  uint32_t rateCode;
  uint32_t memMode;
  float tsSlope;
  float vbBoost;
  float eqScale;
  float drcFluctuation;
  float drcTargetLevel;
  float drcMaxGain;
  float drcAvgGain;
  void *stateAddr;
  uint32_t stateLen;
  // Nine gains for the curve at 48 kHz, seven at 16 kHz. To set a filter: a whole section count (0
  // and 4 are refused), then b0, b1, b2, a0, a1, a2 for each section; reading a loaded filter back
  // starts at b0.
  float *array;
};
static_assert(offsetof(VE_CTRL_S, stateAddr) == 56, "control record");
static_assert(sizeof(VE_CTRL_S) == 80, "control record");

// From 5 to 26 each setting has an odd set code and the get code one above it; 28 is refused.
enum : uint32_t {
  VE_CMD_GET_STATUS = 0,
  VE_CMD_SET_TS_SWITCH = 1,
  VE_CMD_SET_EQ_SWITCH = 2,
  VE_CMD_SET_VB_SWITCH = 3,
  VE_CMD_SET_DRC_SWITCH = 4,
  VE_CMD_SET_TS_SLOPE = 5,
  VE_CMD_GET_TS_SLOPE = 6,
  VE_CMD_SET_ADAPTIVE_EQ_GAIN = 7,
  VE_CMD_GET_ADAPTIVE_EQ_GAIN = 8,
  VE_CMD_SET_DIRECT_EQ_CURVE = 9,
  VE_CMD_GET_DIRECT_EQ_CURVE = 10,
  VE_CMD_SET_VB_BOOST = 11,
  VE_CMD_GET_VB_BOOST = 12,
  VE_CMD_SET_VB_LP_FILTER = 13,
  VE_CMD_GET_VB_LP_FILTER = 14,
  VE_CMD_SET_VB_DC_FILTER = 15,
  VE_CMD_GET_VB_DC_FILTER = 16,
  VE_CMD_SET_VB_HLP_FILTER = 17,
  VE_CMD_GET_VB_HLP_FILTER = 18,
  VE_CMD_SET_SPK_HP_FILTER = 19,
  VE_CMD_GET_SPK_HP_FILTER = 20,
  VE_CMD_SET_DRC_FLUCTUATION = 21,
  VE_CMD_GET_DRC_FLUCTUATION = 22,
  VE_CMD_SET_DRC_TARGET_LEVEL = 23,
  VE_CMD_GET_DRC_TARGET_LEVEL = 24,
  VE_CMD_SET_DRC_MAX_GAIN = 25,
  VE_CMD_GET_DRC_MAX_GAIN = 26,
  VE_CMD_GET_DRC_AVG_GAIN = 27,
};

// Exported by the audio engine library.
#pragma GCC visibility push(default)
uint32_t VE_GetChanLen(uint32_t rateCode, uint32_t channels, uint32_t *length);
void *VE_Create(const VE_CREATE_S *record, uint32_t *error);
// No length is passed: both buffers must hold 384 samples for each channel. They may be the same
// buffer.
uint32_t VE_Process(void *handle, const int16_t *input, int16_t *output);
uint32_t VE_Control(void *handle, uint32_t command, VE_CTRL_S *record);
uint32_t VE_Delete(void *handle);
uint32_t VE_GetVersion(const char **text);
#pragma GCC visibility pop

// Second-order low-pass (mode 0) or high-pass section by the bilinear transform.
void LP_HP_IirFilter2(float *b, float *a, float fc, float Q, float mode, float fs);

}  // extern "C"

#endif

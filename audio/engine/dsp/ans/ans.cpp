// The noise suppressor's instance: sizing, creation in either memory mode,
// the control commands, frame entry, deletion and the version text. The
// persistent block starts with the head (the handle), then the working state,
// then one record per channel; the frame work is ans_frame.cpp and the
// spectral core ans_core.cpp.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ans_internal.h"

namespace {

// Builds noise-suppressor instances inside two zeroed memory blocks and routes frames and settings
// to the state kept in them. The handle is the address of the persistent block: ANS_Create fills
// the head there, then ANS_Init places the state and the channel records at fixed offsets from it.
// PersistLen gives the one size that the query reports, the instance mode allocates and the caller
// mode demands. Control commands change the same state that the frame work reads, and nothing here
// locks, so calls on one handle must not overlap.
uint64_t PersistLen(uint32_t c)
{
  return kAnsFixedBytes + AnsAlign16(32760ull * c) + 80ull * c + 6144ull * c + AnsAlign16(19352ull * c);
}

constexpr uint64_t kChannelStride = AnsAlign16(sizeof(AnsChannel));

// n must be a power of two, as n - 1 serves as the mask: for 16 the low four bits have to be zero.
bool Aligned(const void *p, uintptr_t n) { return (reinterpret_cast<uintptr_t>(p) & (n - 1)) == 0; }

AnsHead *HeadOf(void *handle) { return static_cast<AnsHead *>(handle); }

// Goes over all slots and skips the null ones, so it also suits an instance where only some
// handles were created. Clearing each slot makes a second call harmless.
void ReleaseAeq(AnsState *st)
{
  for (auto &h : st->aeq) {
    if (h != nullptr) AeqDeleteHandle(h);
    h = nullptr;
  }
}

// Needs the block zeroed and the head's memory pointers and channel count filled in. On failure it
// releases the handles it created but not the two blocks, which remain with ANS_Create.
uint32_t ANS_Init(AnsHead *head)
{
  uint8_t *base = static_cast<uint8_t *>(head->persistMem);
  AnsState *st = reinterpret_cast<AnsState *>(base + kAnsHeadBytes);
  if (!Aligned(st, 8)) return ANS_ERR_ALIGN;
  head->state = st;
  st->channels = head->channels;
  st->ch = reinterpret_cast<AnsChannel *>(base + kAnsFixedBytes);
  st->scratch = static_cast<uint8_t *>(head->scratchMem);
  AnsComArrayInit(st);
  st->ansSwitch = 1;
  st->hpSwitch = 1;
  st->ltSwitch = 0;
  st->tonalSwitch = 1;
  st->eqSwitch = 1;
  st->aeqSwitch = 1;
  st->minGainLevel = 0;
  st->ltLow = 70.0f;
  st->ltHigh = 84.0f;
  for (uint32_t c = 0; c < st->channels; ++c) {
    AnsChannel *ch = &st->ch[c];
    AnsInit(&ch->core);
    HpInit(ch);
    ANS_SrcInit(ch);
  }
  ANS_EqInit(st);
  st->aeqChannels = st->channels;
  // With any other channel count no handles are created and the slots stay null.
  if (st->channels == 1 || st->channels == 2) {
    for (uint32_t c = 0; c < st->channels; ++c) {
      int32_t err = 0;
      st->aeqEnable[c] = 1;
      st->aeqRate[c] = 0;
      st->aeq[c] = AeqCreateHandle(st->aeqEnable[c], st->aeqRate[c], &err);
      if (st->aeq[c] == nullptr) {
        // If the second channel fails, the first one's handle is released here; ANS_Create drops
        // only the blocks and would leak it.
        ReleaseAeq(st);
        return ANS_ERR_NO_MEMORY;
      }
    }
  }
  return ANS_OK;
}

// Clears the block before freeing it, so len must not exceed the allocated size.
void Release(void *p, uint32_t len)
{
  if (p == nullptr) return;
  std::memset(p, 0, len);
  std::free(p);
}

// Accepts 0 and 1 only; a refused value leaves the field as it was.
uint32_t CheckSwitch(uint32_t value, uint32_t *field)
{
  if (value > 1) return ANS_ERR_SWITCH;
  *field = value;
  return ANS_OK;
}

}  // namespace

// The persistent length grows with the channel count, while the scratch length is constant. On an
// error neither output is written.
uint32_t ANS_GetChanLen(uint32_t channels, uint32_t rateCode, uint32_t *persistLen, uint32_t *scratchLen)
{
  if (persistLen == nullptr || scratchLen == nullptr) return ANS_ERR_NULL;
  if (rateCode != ANS_RATE_32K || channels > ANS_MAX_CHANNELS) return ANS_ERR_RATE;
  *persistLen = static_cast<uint32_t>(PersistLen(channels));
  *scratchLen = ANS_SCRATCH_LEN;
  return ANS_OK;
}

// A null error pointer ends the call at once, because no failure could be reported. Otherwise the
// result is written on success as well.
void *ANS_Create(const ANS_CREATE_PARAM_S *param, uint32_t *error)
{
  if (error == nullptr) return nullptr;
  if (param == nullptr) {
    *error = ANS_ERR_NULL;
    return nullptr;
  }
  uint32_t persistLen = 0, scratchLen = 0;
  uint32_t rc = ANS_GetChanLen(param->channels, param->rateCode, &persistLen, &scratchLen);
  if (rc != ANS_OK) {
    *error = rc;
    return nullptr;
  }
  static_assert(kAnsFixedBytes >= kAnsHeadBytes, "the head lies in the fixed part");
  void *persist = nullptr, *scratch = nullptr;
  if (param->memMode == ANS_MEM_INSTANCE) {
    // aligned_alloc expects a size that is a multiple of the alignment. In PersistLen the 80 and
    // 6144 bytes per channel are multiples of 16, and the other two products go through
    // AnsAlign16.
    persist = std::aligned_alloc(16, persistLen);
    if (persist == nullptr) {
      *error = ANS_ERR_NO_MEMORY;
      return nullptr;
    }
    scratch = std::aligned_alloc(16, scratchLen);
    if (scratch == nullptr) {
      // The first block has no other owner yet and would leak.
      std::free(persist);
      *error = ANS_ERR_NO_MEMORY;
      return nullptr;
    }
  } else if (param->memMode == ANS_MEM_CALLER) {
    if (param->persistMem == nullptr || param->scratchMem == nullptr) {
      *error = ANS_ERR_NULL;
      return nullptr;
    }
    // The lengths must match exactly, so a larger buffer is refused too; pass on the values from
    // ANS_GetChanLen.
    if (param->persistLen != persistLen || param->scratchLen != scratchLen) {
      *error = ANS_ERR_LENGTH;
      return nullptr;
    }
    if (!Aligned(param->persistMem, 16) || !Aligned(param->scratchMem, 16)) {
      *error = ANS_ERR_ALIGN;
      return nullptr;
    }
    persist = param->persistMem;
    scratch = param->scratchMem;
  } else {
    *error = ANS_ERR_MEM_MODE;
    return nullptr;
  }
  // Caller buffers are cleared as well. ReleaseAeq depends on this, since it takes any slot that
  // isn't null for a live handle.
  std::memset(persist, 0, persistLen);
  std::memset(scratch, 0, scratchLen);
  AnsHead *head = static_cast<AnsHead *>(persist);
  head->magic = ANS_MAGIC;
  // The head records its own block, because ANS_Delete gets nothing but the handle.
  head->persistMem = persist;
  head->persistLen = persistLen;
  head->scratchMem = scratch;
  head->scratchLen = scratchLen;
  head->channels = param->channels;
  head->rateCode = param->rateCode;
  head->memMode = param->memMode;
  head->reserved0 = param->reserved0;
  head->reserved1 = param->reserved1;
  rc = ANS_Init(head);
  if (rc != ANS_OK) {
    // Only blocks allocated here are freed. A caller's buffers are wiped and stay with the caller.
    if (param->memMode == ANS_MEM_INSTANCE) {
      Release(scratch, scratchLen);
      Release(persist, persistLen);
    } else {
      std::memset(persist, 0, persistLen);
      std::memset(scratch, 0, scratchLen);
    }
    *error = rc;
    return nullptr;
  }
  *error = ANS_OK;
  return head;
}

uint32_t ANS_Process(void *handle, const int16_t *input, int16_t *output, uint32_t length, float agcGain)
{
  if (length != ANS_FRAME_LEN) return ANS_ERR_FRAME_LENGTH;
  if (handle == nullptr || input == nullptr || output == nullptr) return ANS_ERR_NULL;
  // Gains out of range are clamped and not refused: 0 becomes 0.05 and 10 becomes 4. The negated
  // comparison matters, as a NaN fails every comparison and would slip through a plain test for
  // less than 0.05.
  if (!(agcGain >= 0.05f)) agcGain = 0.05f;  // also a NaN
  if (agcGain > 4.0f) agcGain = 4.0f;
  return AnsFrame(HeadOf(handle)->state, input, output, agcGain);
}

// The record serves as input or output depending on the command, and a setter reads only the
// fields of its own command.
uint32_t ANS_Control(void *handle, int32_t command, ANS_CTRL_PARAM_S *p)
{
  if (handle == nullptr || p == nullptr) return ANS_ERR_NULL;
  AnsHead *head = HeadOf(handle);
  if (head->magic != ANS_MAGIC) return ANS_ERR_MAGIC;
  AnsState *st = head->state;
  switch (command) {
    case ANS_CMD_GET_STATUS:
      p->iAnsSwitch = st->ansSwitch;
      p->iHPSwitch = st->hpSwitch;
      p->longTermSwitch = st->ltSwitch;
      p->tonalSwitch = st->tonalSwitch;
      p->directEqSwitch = st->eqSwitch;
      p->aeqSwitch = st->aeqSwitch;
      p->persistMem = head->persistMem;
      p->persistLen = head->persistLen;
      p->scratchMem = head->scratchMem;
      p->scratchLen = head->scratchLen;
      p->channels = head->channels;
      p->rateCode = head->rateCode;
      p->memMode = head->memMode;
      p->minGainLevel = st->minGainLevel;
      p->longTermLow = st->ltLow;
      p->longTermHigh = st->ltHigh;
      p->tonalMode = st->tonalMode;
      p->channelModeCount = st->chanModeCnt;
      p->binModeCount = st->binModeCnt;
      p->strongMode = st->strong;
      p->spareSwitch = st->spareSwitch;
      p->spareValue = st->spareValue;
      // The record has room for the flags of ANS_FLAG_CHANNELS channels.
      for (uint32_t c = 0; c < st->channels && c < ANS_FLAG_CHANNELS; ++c) p->noiseFlag[c] = st->ch[c].core.noiseFlag;
      return ANS_OK;
    case ANS_CMD_SET_ANS_SWITCH:
      return CheckSwitch(p->iAnsSwitch, &st->ansSwitch);
    case ANS_CMD_SET_LONG_TERM_SWITCH:
      return CheckSwitch(p->longTermSwitch, &st->ltSwitch);
    case ANS_CMD_SET_TONAL_SWITCH:
      return CheckSwitch(p->tonalSwitch, &st->tonalSwitch);
    case ANS_CMD_SET_MIN_GAIN:
      // Checked before anything is stored, so a refused level changes neither the state nor the
      // gains derived from it.
      if (p->minGainLevel > 5) return ANS_ERR_MIN_GAIN;
      st->minGainLevel = p->minGainLevel;
      ANS_SetAnsMinGain(st, p->minGainLevel);
      return ANS_OK;
    case ANS_CMD_SET_LONG_TERM_THRESHOLDS:
      // Also refuses a NaN and equal thresholds: 70 and 70 fail because low must be strictly below
      // high.
      if (!(p->longTermLow >= 0.0f && p->longTermLow < p->longTermHigh))
        return ANS_ERR_THRESHOLDS;
      st->ltLow = p->longTermLow;
      st->ltHigh = p->longTermHigh;
      return ANS_OK;
    case ANS_CMD_SET_TONAL_MODE:
      st->tonalMode = p->tonalMode;
      return ANS_OK;
    case ANS_CMD_SET_STRONG_MODE:
      st->strong = p->strongMode;
      // Leaving strong mode applies the stored level again. A level set while strong mode was on
      // isn't lost, as the field is kept separately.
      if (st->strong == 0) ANS_SetAnsMinGain(st, st->minGainLevel);
      return ANS_OK;
    case ANS_CMD_SET_SPARE:
      if (p->spareSwitch > 1) return ANS_ERR_SWITCH;
      st->spareSwitch = p->spareSwitch;
      // Switching off keeps the previous value, which the status command continues to report.
      if (p->spareSwitch == 1) st->spareValue = p->spareValue;
      return ANS_OK;
    case ANS_CMD_SET_HP_SWITCH:
      return CheckSwitch(p->iHPSwitch, &st->hpSwitch);
    case ANS_CMD_SET_ANS_EQ:
      return CheckSwitch(p->directEqSwitch, &st->eqSwitch);
    case ANS_CMD_GET_DIRECT_EQ:
      if (st->directList.gains == nullptr || st->directList.freqs == nullptr || st->directList.count == 0)
        return ANS_ERR_NULL;
      // Hands out the stored pointers and not copies, so changes through them reach the list in
      // use.
      p->eqGains = st->directList.gains;
      p->eqFreqs = st->directList.freqs;
      p->eqCount = st->directList.count;
      return ANS_OK;
    case ANS_CMD_SET_DIRECT_EQ:
      if (p->eqGains == nullptr || p->eqFreqs == nullptr || p->eqCount == 0) return ANS_ERR_NULL;
      // All gains are checked before the list is replaced, so one bad entry, a NaN included,
      // leaves the old list in place.
      for (int32_t i = 0; i < p->eqCount; ++i)
        if (!(p->eqGains[i] >= -ANS_EQ_MAX_DB && p->eqGains[i] <= ANS_EQ_MAX_DB)) return ANS_ERR_EQ_GAIN;
      // Only the pointers are stored. The caller's arrays have to stay valid while the list is
      // set, because the command above returns them later.
      st->directList = AnsEqList{p->eqCount, p->eqGains, p->eqFreqs};
      (void)Ans_Update_EqParam(st);  // a rejected pair stops the rebuild, not the command
      return ANS_OK;
    case ANS_CMD_SET_LF_GAIN:
      ANS_SetLowFreqGain(st, p->lfGain);
      return ANS_OK;
    case ANS_CMD_SET_AEQ_SWITCH:
      // Any nonzero value turns it on, unlike the switches that go through CheckSwitch, where 2 is
      // an error.
      st->aeqSwitch = p->aeqSwitch != 0 ? 1u : 0u;
      return ANS_OK;
    // An unknown command does nothing and still reports success.
    default:
      return ANS_OK;
  }
}

uint32_t ANS_Delete(void *handle)
{
  if (handle == nullptr) return ANS_ERR_NULL;
  AnsHead *head = HeadOf(handle);
  if (head->magic != ANS_MAGIC) return ANS_ERR_MAGIC;
  if (head->memMode != ANS_MEM_INSTANCE && head->memMode != ANS_MEM_CALLER) return ANS_ERR_MEM_MODE;
  // Must come before the blocks are cleared, since the handles are stored in the persistent one.
  ReleaseAeq(head->state);
  // Copied to locals because the head lies inside the persistent block and is gone once that is
  // cleared.
  void *persist = head->persistMem, *scratch = head->scratchMem;
  const uint32_t persistLen = head->persistLen, scratchLen = head->scratchLen;
  if (head->memMode == ANS_MEM_INSTANCE) {
    Release(scratch, scratchLen);
    Release(persist, persistLen);
  } else {
    std::memset(scratch, 0, scratchLen);
    std::memset(persist, 0, persistLen);
  }
  return ANS_OK;
}

// The text lives in a static buffer that all calls share; the caller must not free it.
int32_t ANS_GetVersion(const char **text)
{
  if (text == nullptr) return static_cast<int32_t>(ANS_ERR_NULL);
  static char version[100];
  if (std::snprintf(version, sizeof(version), "%s", "ANS V200R001C01SPC800B0696\r\n") < 0) return -1;
  *text = version;
  return 0;
}

// Writes the same 16-bit sample n times, for n up to 2047. The product is limited before the cast,
// because converting a float outside the 16-bit range is undefined: 1.5 * 32768 is 49152 and
// becomes 32767.
void ANS_Write_SamePoint(FILE *file, int32_t n, float value, float scale)
{
  if (file == nullptr || n < 0 || n >= 2048) return;
  float v = value * scale;
  const int16_t s = v >= 32767.0f ? 32767 : v > -32768.0f ? static_cast<int16_t>(v) : -32768;
  for (int32_t i = 0; i < n; ++i) (void)std::fwrite(&s, sizeof(s), 1, file);
}

// Writes n interleaved left and right pairs, each side scaled and limited on its own; here n may
// be as large as 256.
void ANS_Write_SamePointStereo(FILE *file, int32_t n, float left, float leftScale, float right, float rightScale)
{
  if (file == nullptr || n < 0 || n > 256) return;
  auto sat = [](float v) -> int16_t { return v >= 32767.0f ? 32767 : v > -32768.0f ? static_cast<int16_t>(v) : -32768; };
  const int16_t pair[2] = {sat(left * leftScale), sat(right * rightScale)};
  for (int32_t i = 0; i < n; ++i) (void)std::fwrite(pair, sizeof(pair), 1, file);
}

/*
 * Stand-in of the noise suppressor and the frequency shifter
 * (auds_ao_ans_seam.h).
 */
#include "auds_ao_ans_seam.h"

#include <stdint.h>
#include <string.h>

namespace {

// State() takes a buffer for a live instance only while its first word holds this value.
constexpr u32 kMagic = 0x414E5321u;
constexpr u32 kAlign = 16;
constexpr float kEqGainLimit = 20.0f;

/* The instance lives at the start of buffer A. */
struct AnsState {
    u32 magic;
    u32 channels;
    u32 enable;
    u32 eqOn;
    float lowFreqGain;
};

AnsState *State(void *handle)
{
    AnsState *s = static_cast<AnsState *>(handle);
    return (s != nullptr && s->magic == kMagic) ? s : nullptr;
}

bool Aligned(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) % kAlign) == 0;
}

}  // namespace

u32 ANS_GetChanLen(u32 channels, u32 mode, u32 *lenA, u32 *lenB)
{
    if (lenA == nullptr || lenB == nullptr) {
        return ANS_ERR_NULL;
    }
    if (mode != ANS_MEM_MODE || channels == 0 || channels > ANS_MAX_CHANNELS) {
        return ANS_ERR_MODE;
    }
    *lenA = static_cast<u32>(sizeof(AnsState));
    *lenB = kAlign;
    return ANS_OK;
}

void *ANS_Create(const AnsCreateParam *param, u32 *errOut)
{
    // The checks run from pointers to sizes to alignment. ANS_GetChanLen is asked only once param
    // is known to be non-null, and the empty branch keeps the error that the condition itself
    // assigned to err.
    u32 err = ANS_OK;
    u32 lenA = 0;
    u32 lenB = 0;
    if (param == nullptr || param->bufA == nullptr || param->bufB == nullptr) {
        err = ANS_ERR_NULL;
    } else if ((err = ANS_GetChanLen(param->channels, param->mode, &lenA, &lenB)) != ANS_OK) {
    } else if (param->lenA < lenA || param->lenB < lenB) {
        err = ANS_ERR_MEM_SIZE;
    } else if (!Aligned(param->bufA) || !Aligned(param->bufB)) {
        err = ANS_ERR_MEM_ALIGN;
    }
    if (errOut != nullptr) {
        *errOut = err;
    }
    if (err != ANS_OK) {
        return nullptr;
    }
    AnsState *s = static_cast<AnsState *>(param->bufA);
    // Zeroing first leaves eqOn at 0, so a new instance starts enabled, with the EQ off and a
    // low-frequency gain of 1.0.
    memset(s, 0, sizeof(*s));
    s->magic = kMagic;
    s->channels = param->channels;
    s->enable = 1;
    s->lowFreqGain = 1.0f;
    return s;
}

u32 ANS_Process(void *handle, const i16 *in, i16 *out, u32 samples, float gain)
{
    (void)gain;
    // The length is checked before the pointers, so a wrong length with a null handle gives
    // ANS_ERR_LENGTH, not ANS_ERR_NULL.
    if (samples != ANS_BLOCK_SAMPLES) {
        return ANS_ERR_LENGTH;
    }
    if (handle == nullptr || in == nullptr || out == nullptr) {
        return ANS_ERR_NULL;
    }
    const AnsState *s = State(handle);
    if (s == nullptr) {
        return ANS_ERR_HANDLE;
    }
    // The channels lie one after another, so a single move covers them: 768 samples in 2 channels
    // are 3072 bytes. memmove keeps the result right when in and out are the same buffer or
    // overlap.
    memmove(out, in, static_cast<size_t>(samples) * s->channels * sizeof(i16));
    return ANS_OK;
}

u32 ANS_Control(void *handle, i32 command, void *record)
{
    if (handle == nullptr || record == nullptr) {
        return ANS_ERR_NULL;
    }
    AnsState *s = State(handle);
    if (s == nullptr) {
        return ANS_ERR_HANDLE;
    }
    switch (command) {
    case ANS_CMD_SET_ENABLE:
    case ANS_CMD_SET_ANS_EQ: {
        u32 v;
        // Copying the word out puts no alignment demand on record. Both switches take 0 or 1 only.
        memcpy(&v, record, sizeof(v));
        if (v > 1) {
            return ANS_ERR_VALUE;
        }
        (command == ANS_CMD_SET_ENABLE ? s->enable : s->eqOn) = v;
        return ANS_OK;
    }
    case ANS_CMD_SET_DIRECT_EQ: {
        const AnsDirectEq *eq = static_cast<const AnsDirectEq *>(record);
        if (eq->gains == nullptr || eq->frequencies == nullptr || eq->count == 0) {
            return ANS_ERR_NULL;
        }
        for (u32 i = 0; i < eq->count; i++) {
            // Written as a negated range test so that a NaN gain, for which both comparisons are
            // false, is rejected too. The bounds -20 and 20 themselves pass.
            if (!(eq->gains[i] >= -kEqGainLimit && eq->gains[i] <= kEqGainLimit)) {
                return ANS_ERR_EQ_GAIN;
            }
        }
        return ANS_OK;
    }
    case ANS_CMD_SET_LOW_FREQ_GAIN:
        memcpy(&s->lowFreqGain, record, sizeof(float));
        return ANS_OK;
    default:
        return ANS_OK;
    }
}

u32 ANS_Delete(void *handle)
{
    if (handle == nullptr) {
        return ANS_ERR_NULL;
    }
    AnsState *s = State(handle);
    if (s == nullptr) {
        return ANS_ERR_HANDLE;
    }
    // Clearing the state also clears the magic, so a second delete through the same handle ends in
    // ANS_ERR_HANDLE as long as the buffer stays untouched. The buffers remain the caller's to
    // release.
    memset(s, 0, sizeof(*s));
    return ANS_OK;
}

void *FsShifCreate(void)
{
    return nullptr;
}

void FsShifProcess(void *shifter, float *buffer, float factor)
{
    (void)shifter;
    (void)buffer;
    (void)factor;
}

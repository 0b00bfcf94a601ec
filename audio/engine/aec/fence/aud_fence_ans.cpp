/*
 * The fence's noise suppressor (aud_fence_internal.h): one 48 kHz channel
 * processed at 32 kHz, in two blocks of the fence's own memory, with the
 * suppressor's equaliser off; it tells which halves of the comfort-noise
 * capture are noise.
 */
#include <stdlib.h>

#include "ans.h"
#include "aud_engine_result.h"
#include "aud_fence_internal.h"

namespace {

// The suppressor's blocks must be 16-byte aligned.
void *Block(u32 bytes)
{
    // On failure posix_memalign sets no usable pointer, so the result is taken from its return
    // code. A block obtained here is released with free().
    void *p = nullptr;
    return posix_memalign(&p, 16, bytes) == 0 ? p : nullptr;
}

// Iterates by reference so that the record's own slots become null. free() ignores null, so this
// also works when only one of the two blocks was obtained.
void FreeBlocks(AudFenceInfo *info)
{
    for (void *&m : info->ansMem) {
        free(m);
        m = nullptr;
    }
}

}  // namespace

extern "C" {

// Works in three steps: ask the library for both sizes, allocate, then create the suppressor on
// those blocks. Each failure after allocation gives the blocks back, so the record keeps either a
// suppressor with both blocks or neither. The slots are overwritten, so they must be empty on
// entry.
u32 FenceAnsInit(AudFenceInfo *info)
{
    uint32_t persist = 0;
    uint32_t scratch = 0;
    if (ANS_GetChanLen(1, ANS_RATE_32K, &persist, &scratch) != ANS_OK) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    info->ansMem[0] = Block(persist);
    info->ansMem[1] = Block(scratch);
    if (info->ansMem[0] == nullptr || info->ansMem[1] == nullptr) {
        FreeBlocks(info);
        return AUD_ENG_ERR_STEP_4;
    }
    ANS_CREATE_PARAM_S param = {};
    param.persistMem = info->ansMem[0];
    param.persistLen = persist;
    param.scratchMem = info->ansMem[1];
    param.scratchLen = scratch;
    param.channels = 1;
    param.rateCode = ANS_RATE_32K;
    param.memMode = ANS_MEM_CALLER;
    uint32_t err = 0;
    info->ans = ANS_Create(&param, &err);
    if (info->ans == nullptr) {
        FreeBlocks(info);
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    info->ansCleared = 0;
    FENCE_TRACE(AUD_TRACE_INFO, "[%s]Create AO Ans Succeed!", "FenceAnsInit");
    return AUD_ENG_OK;
}

u32 FenceAnsClearEq(AudFenceInfo *info)
{
    if (info->ans == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    // The current settings are read first so that the write-back changes the equaliser switch and
    // leaves the other values as the suppressor reported them.
    ANS_CTRL_PARAM_S settings = {};
    if (ANS_Control(info->ans, ANS_CMD_GET_STATUS, &settings) != ANS_OK) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    settings.directEqSwitch = 0;
    return ANS_Control(info->ans, ANS_CMD_SET_ANS_EQ, &settings) == ANS_OK ? AUD_ENG_OK : AUD_ENG_ERR_BAD_VALUE;
}

u32 FenceAnsProcess(AudFenceInfo *info, const i16 *in, i16 *out)
{
    if (info->ans == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    return ANS_Process(info->ans, in, out, ANS_FRAME_LEN, 1.0f) == ANS_OK ? AUD_ENG_OK : AUD_ENG_ERR_BAD_VALUE;
}

// The flag is zeroed before the first check, so a caller that gets an error code also reads "not
// noise".
u32 FenceAnsNoiseFlag(AudFenceInfo *info, u32 *flag)
{
    *flag = 0;
    if (info->ans == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    ANS_CTRL_PARAM_S status = {};
    if (ANS_Control(info->ans, ANS_CMD_GET_STATUS, &status) != ANS_OK) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    *flag = status.noiseFlag[0];
    return AUD_ENG_OK;
}

}  // extern "C"

/*
 * The fence's noise suppressor (aud_fence_internal.h). The noise
 * suppression family is not built into the engine yet: the size query
 * fails, so the fence has no suppressor and its comfort-noise capture ends
 * at the first half. This file is rewritten over ANS_* when they land.
 */
#include "aud_engine_result.h"
#include "aud_fence_internal.h"

extern "C" {

u32 FenceAnsInit(AudFenceInfo *info)
{
    info->ans = nullptr;
    info->ansCleared = 0;
    return AUD_ENG_ERR_BAD_VALUE;
}

u32 FenceAnsClearEq(AudFenceInfo *info)
{
    return info->ans == nullptr ? AUD_ENG_ERR_NULL_PTR : AUD_ENG_OK;
}

u32 FenceAnsProcess(AudFenceInfo *info, const i16 *in, i16 *out)
{
    (void)in;
    (void)out;
    return info->ans == nullptr ? AUD_ENG_ERR_NULL_PTR : AUD_ENG_OK;
}

u32 FenceAnsNoiseFlag(AudFenceInfo *info, u32 *flag)
{
    *flag = 0;
    return info->ans == nullptr ? AUD_ENG_ERR_NULL_PTR : AUD_ENG_OK;
}

}  // extern "C"

/*
 * Pass-through FAGC kernel (kernel_passthrough.h).
 */
#include "kernel_passthrough.h"

#include <stdlib.h>
#include <string.h>

struct FagcInstance *FAGCCreate(const FagcParams *params, u32 *status)
{
    u32 ignored = 0;
    u32 *result = status != nullptr ? status : &ignored;
    if (params == nullptr || (params->channels != 1 && params->channels != 2) ||
        params->targetLevel >= FAGC_TARGET_LIMIT || params->compressGain >= FAGC_COMPRESS_LIMIT ||
        params->mode > FAGC_MODE_ON) {
        *result = FAGC_ERR_PARAM;
        return nullptr;
    }
    auto *instance = static_cast<FagcInstance *>(calloc(1, sizeof(FagcInstance)));
    if (instance == nullptr) {
        *result = FAGC_ERR_MEMORY;
        return nullptr;
    }
    instance->enable = params->enable;
    instance->inited = 1;
    instance->mode = params->mode;
    instance->channels = params->channels;
    instance->targetLevel = params->targetLevel;
    instance->compressGain = params->compressGain;
    instance->limiterEnable = params->limiterEnable;
    *result = FAGC_OK;
    return instance;
}

u32 FAGCProcess(struct FagcInstance *instance, const i16 *in, i16 *out, u32 frameLen)
{
    if (instance == nullptr || in == nullptr || out == nullptr) {
        return FAGC_ERR_NULL;
    }
    if (instance->enable == 0 || instance->mode != FAGC_MODE_ON ||
        (instance->channels != 1 && instance->channels != 2)) {
        return FAGC_OK;
    }
    memmove(out, in, static_cast<size_t>(instance->channels) * frameLen * sizeof(i16));
    return FAGC_OK;
}

void FAGCDel(struct FagcInstance *instance)
{
    free(instance);
}

/*
 * The network-resilience libraries are not built into the engine yet:
 * every call the jitter-buffer and FEC wrappers make of them answers
 * ACM_NR_NOT_BUILT (no memory, no object) with one trace line. This file
 * goes when the libraries land.
 */
#include "acm_nr_lib.h"

#include "aud_log.h"

#define NR_NOT_BUILT() \
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]network resilience library not built", __func__)

i32 JVQ_JB_GetMemorySize(void)
{
    NR_NOT_BUILT();
    return 0;
}

i32 JVQ_JB_Create(JVQ_JB_Obj **handleOut, const JVQ_JB_CreateParams *params)
{
    (void)params;
    NR_NOT_BUILT();
    if (handleOut != nullptr) {
        *handleOut = nullptr;
    }
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_RegDecode(JVQ_JB_Obj *handle, void *context, JVQ_JB_DecodeFn decode)
{
    (void)handle;
    (void)context;
    (void)decode;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_Init(JVQ_JB_Obj *handle, const JVQ_JB_InitParams *params, u32 rateHz, u32 zero, u32 channels)
{
    (void)handle;
    (void)params;
    (void)rateHz;
    (void)zero;
    (void)channels;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_Destroy(JVQ_JB_Obj *handle)
{
    (void)handle;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_AddPacket(JVQ_JB_Obj *handle, JVQ_JB_Packet *packet)
{
    (void)handle;
    (void)packet; // no buffer was ever made, so no packet reaches here
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_CheckBufStatus(JVQ_JB_Obj *handle)
{
    (void)handle;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_GetPcmData(JVQ_JB_Obj *handle, i16 **pcmOut, u32 *samplesOut)
{
    (void)handle;
    (void)pcmOut;
    (void)samplesOut;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_GetPackNuminJB(JVQ_JB_Obj *handle, u32 *countOut)
{
    (void)handle;
    (void)countOut;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 JVQ_JB_GetRunParams(JVQ_JB_Obj *handle, JVQ_JB_RunParams *run)
{
    (void)handle;
    (void)run;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *record)
{
    (void)record;
    NR_NOT_BUILT();
    return 0;
}

FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *record, u32 *errorOut)
{
    (void)record;
    NR_NOT_BUILT();
    if (errorOut != nullptr) {
        *errorOut = static_cast<u32>(ACM_NR_NOT_BUILT);
    }
    return nullptr;
}

i32 FECDEC_Control(FEC_Obj *handle, u32 command, u32 *status)
{
    (void)handle;
    (void)command;
    (void)status;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 FEC_Decode(FEC_Obj *handle, const u8 *data, u32 size, u32 *errorOut)
{
    (void)handle;
    (void)data;
    (void)size;
    (void)errorOut;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 FECDEC_Delete(FEC_Obj *handle)
{
    (void)handle;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *record)
{
    (void)record;
    NR_NOT_BUILT();
    return 0;
}

FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *record, u32 *errorOut)
{
    (void)record;
    NR_NOT_BUILT();
    if (errorOut != nullptr) {
        *errorOut = static_cast<u32>(ACM_NR_NOT_BUILT);
    }
    return nullptr;
}

i32 FECENC_Control(FEC_Obj *handle, u32 command, FECENC_Status *status)
{
    (void)handle;
    (void)command;
    (void)status;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 FEC_Encode(FEC_Obj *handle, const u8 *data, u32 size, u32 *errorOut)
{
    (void)handle;
    (void)data;
    (void)size;
    (void)errorOut;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

i32 FECENC_Delete(FEC_Obj *handle)
{
    (void)handle;
    NR_NOT_BUILT();
    return ACM_NR_NOT_BUILT;
}

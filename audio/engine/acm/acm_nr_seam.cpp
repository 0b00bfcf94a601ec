/*
 * The network-resilience libraries are not built into the engine yet:
 * every call the jitter-buffer and FEC wrappers make of them answers
 * ACM_NR_NOT_BUILT (no memory, no object) with one trace line. This file
 * goes when the libraries land.
 */
#include "acm_nr_lib.h"

#include "aud_log.h"

namespace {

// The one trace line of a call, at the call's place; ACM_NR_NOT_BUILT.
i32 NotBuilt(const char *file, u32 line, const char *func)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, file, line, "[%s]network resilience library not built", func);
    return ACM_NR_NOT_BUILT;
}

// A create's refusal: no object, and ACM_NR_NOT_BUILT in *errorOut.
FEC_Obj *NoObject(u32 *errorOut)
{
    if (errorOut != nullptr) {
        *errorOut = static_cast<u32>(ACM_NR_NOT_BUILT);
    }
    return nullptr;
}

} // namespace

#define NR_NOT_BUILT() NotBuilt(__FILE__, __LINE__, __func__)

i32 JVQ_JB_GetMemorySize(void)
{
    (void)NR_NOT_BUILT();
    return 0;
}

i32 JVQ_JB_Create(JVQ_JB_Obj **handleOut, const JVQ_JB_CreateParams *)
{
    const i32 ret = NR_NOT_BUILT();
    if (handleOut != nullptr) {
        *handleOut = nullptr;
    }
    return ret;
}

i32 JVQ_JB_RegDecode(JVQ_JB_Obj *, void *, JVQ_JB_DecodeFn)
{
    return NR_NOT_BUILT();
}

i32 JVQ_JB_Init(JVQ_JB_Obj *, const JVQ_JB_InitParams *, u32, u32, u32)
{
    return NR_NOT_BUILT();
}

i32 JVQ_JB_Destroy(JVQ_JB_Obj *)
{
    return NR_NOT_BUILT();
}

// No buffer was ever made, so no packet reaches here.
i32 JVQ_JB_AddPacket(JVQ_JB_Obj *, JVQ_JB_Packet *)
{
    return NR_NOT_BUILT();
}

i32 JVQ_JB_CheckBufStatus(JVQ_JB_Obj *)
{
    return NR_NOT_BUILT();
}

i32 JVQ_JB_GetPcmData(JVQ_JB_Obj *, i16 **, u32 *)
{
    return NR_NOT_BUILT();
}

i32 JVQ_JB_GetPackNuminJB(JVQ_JB_Obj *, u32 *)
{
    return NR_NOT_BUILT();
}

i32 JVQ_JB_GetRunParams(JVQ_JB_Obj *, JVQ_JB_RunParams *)
{
    return NR_NOT_BUILT();
}

u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *)
{
    (void)NR_NOT_BUILT();
    return 0;
}

FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *, u32 *errorOut)
{
    (void)NR_NOT_BUILT();
    return NoObject(errorOut);
}

i32 FECDEC_Control(FEC_Obj *, u32, u32 *)
{
    return NR_NOT_BUILT();
}

i32 FEC_Decode(FEC_Obj *, const u8 *, u32, u32 *)
{
    return NR_NOT_BUILT();
}

i32 FECDEC_Delete(FEC_Obj *)
{
    return NR_NOT_BUILT();
}

u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *)
{
    (void)NR_NOT_BUILT();
    return 0;
}

FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *, u32 *errorOut)
{
    (void)NR_NOT_BUILT();
    return NoObject(errorOut);
}

i32 FECENC_Control(FEC_Obj *, u32, FECENC_Status *)
{
    return NR_NOT_BUILT();
}

i32 FEC_Encode(FEC_Obj *, const u8 *, u32, u32 *)
{
    return NR_NOT_BUILT();
}

i32 FECENC_Delete(FEC_Obj *)
{
    return NR_NOT_BUILT();
}

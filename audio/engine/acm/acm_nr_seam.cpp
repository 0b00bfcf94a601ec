/*
 * The XOR FEC library is not built into the engine yet: every call the
 * FEC wrapper makes of it answers ACM_NR_NOT_BUILT (no memory, no object)
 * with one trace line. This file goes when the library lands.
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

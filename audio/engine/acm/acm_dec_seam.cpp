/*
 * Stand-in for the decoder's common concealment and the concealment engine
 * until their issues land: every call fails with ACM_DEC_SEAM_NOT_BUILT.
 */
#include "acm_dec_seam.h"

#include "aud_log.h"

namespace {
u32 NotBuilt(const char *function)
{
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]not built", function);
    return ACM_DEC_SEAM_NOT_BUILT;
}
}  // namespace

u32 AcmCreateCommonPlc(ACM_S_DEC_OBJ *, const ACM_S_DEC_PARA *, ACM_S_DEC_MEM_INFO *)
{
    return NotBuilt(__func__);
}

u32 AcmDelCommonPlc(ACM_S_DEC_OBJ *)
{
    return NotBuilt(__func__);
}

u32 APLC_Apply(void *, i32, const i16 *, u32, i16 *, u16 *outputCount)
{
    if (outputCount != nullptr) {
        *outputCount = 0;
    }
    return NotBuilt(__func__);
}

/*
 * Stand-in for the concealment engine's apply until its issue lands: every
 * call fails with ACM_DEC_SEAM_NOT_BUILT. (Its creation and deletion are
 * the engine's stand-ins.)
 */
#include "acm_dec_seam.h"

#include "aud_log.h"

u32 APLC_Apply(void *, i32, const i16 *, u32, i16 *, u16 *outputCount)
{
    if (outputCount != nullptr) {
        *outputCount = 0;
    }
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]not built", __func__);
    return ACM_DEC_SEAM_NOT_BUILT;
}

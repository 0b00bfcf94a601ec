/*
 * Stand-in for the concealment engine's apply until its issue lands: a
 * received frame passes through, a lost one is silence and traced "not
 * built". (Its creation and deletion are the engine's stand-ins.)
 */
#include "acm_dec_seam.h"

#include <cstring>

#include "aud_log.h"

u32 APLC_Apply(void *instance, i32 goodFrame, const i16 *input, u32 inputCount, i16 *output, u16 *outputCount)
{
    if (instance == nullptr || output == nullptr || outputCount == nullptr) {
        return ACM_DEC_SEAM_NOT_BUILT;
    }
    u32 frame = 0;
    memcpy(&frame, instance, sizeof(frame));
    if (goodFrame != 0) {
        if (input == nullptr || inputCount > 0xFFFFu) {
            *outputCount = 0;
            return ACM_DEC_SEAM_NOT_BUILT;
        }
        memmove(output, input, static_cast<size_t>(inputCount) * sizeof(i16));
        *outputCount = static_cast<u16>(inputCount);
        return 0;
    }
    memset(output, 0, static_cast<size_t>(frame) * sizeof(i16));
    *outputCount = static_cast<u16>(frame);
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]concealment not built: a lost frame is silence",
                        __func__);
    return 0;
}

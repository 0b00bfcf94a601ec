/*
 * Seams for codec work that is not built yet: each traces "not built"; a
 * handler whose message carries an engine buffer gives it back.
 */
#include "jvqv_codec_later_parts.h"

#include "jvqv_trace.h"

namespace {

u32 NotBuilt(const char *what, JVQV_S_MESSAGE *msg, u32 bufferType)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
    if (msg != nullptr && bufferType != 0 && msg->ulParam1 != 0) {
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, bufferType);
    }
    return JVQV_ERR;
}

}  // namespace

extern "C" {
u32 JVQV_CodecDealDecPacketMsg(JVQV_S_MESSAGE *msg) { return NotBuilt(__func__, msg, 5u); }
}  // extern "C"

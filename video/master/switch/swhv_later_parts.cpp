/*
 * Seams of the switch parts that are not built yet: the switch-side FEC
 * channels and the H.263+/H.263 conversion (no handle is made), the FEC,
 * protocol and frame-rate control messages and the forwarding path's
 * I-frame wait (its calls are counted). Each call traces "not built" and
 * fails; nothing is forwarded.
 */
#include "swhv_internal.h"

namespace {

int NotBuilt(const char *what)
{
    SWHV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
    return static_cast<int>(SWHV_ERR);
}

}  // namespace

extern "C" {

/* FEC handles (the switch-side FEC channels) and the conversion objects: none is made, none to delete. */
void *SwhvSecCreateDecHandle(u32, u32, u32, u32, u32) { (void)NotBuilt(__func__); return nullptr; }
u32 SwhvSecDeleteDecHandle(void *) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvSecDeleteEncHandle(void *) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvSecClearDecHandle(void *) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvH263PlusVsH263Delete(void *) { return static_cast<u32>(NotBuilt(__func__)); }
int SWHV_ProModifySecCap(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProModifyDecVidPT(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_UpdateFrameRate(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
/* The forwarding path's I-frame wait: calls are only counted. */
u32 g_swhvIFrameCountCalls[SWHV_CHAN_NUM];
void SWHV_RefreshIFrameCount(u32 chan)
{
    if (chan < SWHV_CHAN_NUM) {
        ++g_swhvIFrameCountCalls[chan];
    }
}

}  // extern "C"

/*
 * Seams of the switch parts that are not built yet: the switch-side FEC
 * channels and the H.263+/H.263 conversion (no handle is made, a decoder's
 * switch and protocol are recorded and refused) and the forwarding path's
 * I-frame wait (its calls are counted). Each call traces "not built" and
 * fails; nothing is forwarded.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "swhv_internal.h"

namespace {

int NotBuilt(const char *what)
{
    SWHV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
    return static_cast<int>(SWHV_ERR);
}

constexpr u32 kDecCallsMax = 16;
SwhvSecDecCall g_decCalls[kDecCallsMax];
u32 g_decCallCount;

u32 RecordDecCall(const char *what, void *handle, u32 decChanId, u32 op, u32 value)
{
    g_decCalls[g_decCallCount % kDecCallsMax] = SwhvSecDecCall{ handle, decChanId, op, value };
    ++g_decCallCount;
    return static_cast<u32>(NotBuilt(what));
}

}  // namespace

extern "C" {

/* FEC handles (the switch-side FEC channels) and the conversion objects: none is made, none to delete. */
void *SwhvSecCreateDecHandle(u32, u32, u32, u32, u32) { (void)NotBuilt(__func__); return nullptr; }
u32 SwhvSecDeleteDecHandle(void *) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvSecDeleteEncHandle(void *) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvSecClearDecHandle(void *) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvSecDecProcess(void *, void *, u32) { return static_cast<u32>(NotBuilt(__func__)); }
u32 SwhvH263PlusVsH263Delete(void *) { return static_cast<u32>(NotBuilt(__func__)); }
void *SWHV_InitH263PlusVsH263Handle(H263PLUSVSH263_PARAMS *, void *current)
{
    if (current == nullptr) {
        (void)NotBuilt(__func__);
    }
    return current;
}
u32 SWHV_TRACEH263PlusVsH263CBB(const char *format, ...)
{
    if (format == nullptr) {
        SWHV_ERR_TRACE("format is invalid.");
        return SWHV_ERR;
    }
    static char text[1024];
    static std::mutex textLock;
    std::lock_guard<std::mutex> hold(textLock);
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 1) {
        n = std::snprintf(text, sizeof(text), "%s", "### SWHV: printf error(H263PlusVsH263): unknown internal error. ###");
        if (n < 1) {
            SWHV_ERR_TRACE("snprintf_s failed!");
            return SWHV_ERR;
        }
    }
    SWHV_TRACE(1, "%s", text);
    return SWHV_OK;
}
/* A decoder's switch and protocol: each call is recorded, none is done. */
u32 SWHV_StmSecSetDecSwitch(void *handle, u32 decChanId, u32 on)
{
    return RecordDecCall(__func__, handle, decChanId, SWHV_SEC_DEC_SWITCH, on);
}
u32 SWHV_SecSetDecVidPtl(void *handle, u32 decChanId, u32 vidPtl)
{
    return RecordDecCall(__func__, handle, decChanId, SWHV_SEC_DEC_VIDPTL, vidPtl);
}
u32 SwhvStandinGetSecDecCalls(SwhvSecDecCall *out, u32 max)
{
    const u32 first = g_decCallCount > kDecCallsMax ? g_decCallCount - kDecCallsMax : 0;
    u32 n = 0;
    for (u32 k = first; k < g_decCallCount && out != nullptr && n < max; ++k) {
        out[n++] = g_decCalls[k % kDecCallsMax];
    }
    return n;
}

void SwhvStandinClearSecDecCalls(void) { g_decCallCount = 0; }

/* The forwarding path's I-frame wait: calls are only counted. */
u32 g_swhvIFrameCountCalls[SWHV_CHAN_NUM];
void SWHV_RefreshIFrameCount(u32 chan)
{
    if (chan < SWHV_CHAN_NUM) {
        ++g_swhvIFrameCountCalls[chan];
    }
}

}  // extern "C"

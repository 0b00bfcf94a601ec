/*
 * The switch side of the H.263+/H.263 conversion channels: a source whose
 * destinations need the other H.263 payload variant passes its packets
 * through a conversion object of the component behind
 * g_h263plusVsH263IntfcFxns, and the converted packets go on through the
 * forwarding path (swhv_forward.cpp) to the destinations of their variant.
 * The switch owns each channel's memory (one buffer of the conversion pool),
 * its creation and deletion through the table, the packet buffers it lends
 * the component (FEC packet pool) and the callbacks the component calls.
 *
 * Nothing fills the table in this system, so no channel is ever made. All
 * calls run on the switch task; the scratch memory table relies on that.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "swhv_internal.h"

namespace {

// Bound on the summed record sizes of one channel. SwhCarveMemory also gets the full buffer
// length, so 81 bytes stay over for alignment gaps: 270080 - 81 = 269999.
constexpr u32 kConvMemLimit = SWHV_H263_POOL_LEN - 81; /* 269999 */
constexpr char kTraceFallback[] = "### SWHV: printf error(H263PlusVsH263): unknown internal error. ###";

// Resets the first n records so that no address of an earlier channel is left when a component
// fills the table. A larger n stops at the table's end.
void ClearScratch(u32 n)
{
    for (u32 i = 0; i < n && i < SWHV_H263CONV_MEM_RECS; ++i) {
        g_h263PlusVsH263MemTabTmp[i] = TagVidEcMemRec{};
    }
}

// Ends the component's loan of a packet buffer, which goes to the FEC packet pool and not to the
// conversion pool. A failure is only traced.
void GiveBackConverted(u32 chan, u8 *rtp)
{
    if (SWHV_ReturnBufForH263PlusVsH263(chan, rtp) != SWHV_OK) {
        SWHV_ERR_TRACE("Return buf fail.");
    }
}

// Gives back the pool buffer described by the scratch table, so the table must still hold the
// records of the channel being undone.
void FreeScratch(u32 n)
{
    if (SWHV_FreeMemH263PlusVsH263(g_h263PlusVsH263MemTabTmp, static_cast<i32>(n)) != SWHV_OK) {
        SWHV_ERR_TRACE("Free mem fail.");
    }
}

}  // namespace

extern "C" {

// Static storage starts with null slots, and creation stops at the first slot it needs while they
// stay null.
H263PLUSVSH263_FXNS g_h263plusVsH263IntfcFxns;
// Shared by creation and deletion; its contents mean something only within one such call.
TagVidEcMemRec g_h263PlusVsH263MemTabTmp[SWHV_H263CONV_MEM_RECS];

// Hands out the live table. Each object keeps a pointer to it rather than a copy, so a changed
// slot also takes effect for channels that exist already.
H263PLUSVSH263_FXNS *SWHV_GetH263plusVsH263IntfcFxns(void) { return &g_h263plusVsH263IntfcFxns; }

// An existing handle comes back unchanged, so a caller can store the result over its old handle
// without losing the channel.
void *SWHV_InitH263PlusVsH263Handle(H263PLUSVSH263_PARAMS *params, void *current)
{
    if (current != nullptr) {
        SWHV_ERR_TRACE("create handle error pH263PlusVsH263Handle is already init!");
        return current;
    }
    if (params == nullptr) {
        SWHV_ERR_TRACE("create handle error pstH263PlusVsH263Params is NULL.");
        return nullptr;
    }
    H263PLUSVSH263_OBJ *obj = SWHV_CreateOneH263PlusVsH263Channl(&g_h263plusVsH263IntfcFxns, params);
    if (obj == nullptr) {
        SWHV_ERR_TRACE("create handle error CreateOneH263PlusVsH263Channl is NULL.");
        return nullptr;
    }
    // The typed locals let the compiler check both callback signatures before the casts to void
    // pointers drop them.
    const SwhvH263GetEmptyFunc get = SWHV_GetEmptyBufForH263PlusVsH263;
    const SwhvH263SendFullFunc send = SWHV_H263PlusVsH263SndFullRtpBuf;
    // A null slot is caught before the call. In both failing cases the object is still returned,
    // and the trace is the only sign.
    if (obj->fxns->fH263PlusVsH263SetRtpBufFunc == nullptr ||
        obj->fxns->fH263PlusVsH263SetRtpBufFunc(obj, reinterpret_cast<void *>(get), reinterpret_cast<void *>(send)) !=
            0) {
        SWHV_ERR_TRACE("set rtp buf fail.");
    }
    return obj;
}

// Asks the component how many records it needs, lets it describe them, carves them out of one pool
// buffer and has the object initialised in the first. Failures after the carving give the buffer
// back before null is returned.
H263PLUSVSH263_OBJ *SWHV_CreateOneH263PlusVsH263Channl(H263PLUSVSH263_FXNS *fxns, H263PLUSVSH263_PARAMS *params)
{
    if (fxns == nullptr) {
        SWHV_ERR_TRACE("pH263PlusVsH263Fxns is NULL!");
        return nullptr;
    }
    if (params == nullptr) {
        SWHV_ERR_TRACE("pH263PlusVsH263Params is NULL!");
        return nullptr;
    }
    if (fxns->fH263PlusVsH263GetAllocNum == nullptr) {
        SWHV_ERR_TRACE("pH263PlusVsH263Fxns->fH263PlusVsH263GetAllocNum is NULL!");
        return nullptr;
    }
    // Deletion asks for this number again instead of storing it, so the component has to answer
    // the same for the channel's whole life.
    const u32 n = fxns->fH263PlusVsH263GetAllocNum();
    SWHV_TRACE(JVQV_TRACE_INFO, "MemBlocks(%u) sdwMemLth(%u).", n, static_cast<u32>(sizeof(TagVidEcMemRec)) * n);
    // Zero is refused as well, because record 0 has to hold the object.
    if (n == 0 || n > SWHV_H263CONV_MEM_RECS || fxns->fH263PlusVsH263Alloc == nullptr ||
        fxns->fH263PlusVsH263Init == nullptr) {
        /* The scratch table holds 5 records; a component asking for more or missing a slot is refused. */
        SWHV_ERR_TRACE("pH263PlusVsH263Fxns->fH263PlusVsH263Alloc's sdwRtnVal=%d err!", -1);
        return nullptr;
    }
    ClearScratch(n);
    const u32 r = fxns->fH263PlusVsH263Alloc(params, g_h263PlusVsH263MemTabTmp);
    if (r != 0) {
        SWHV_ERR_TRACE("pH263PlusVsH263Fxns->fH263PlusVsH263Alloc's sdwRtnVal=%d err!", static_cast<int>(r));
        return nullptr;
    }
    // A failed carving leaves nothing taken, so there is nothing to give back here.
    if (SWHV_MallocMemoryH263PlusVsH263(g_h263PlusVsH263MemTabTmp, static_cast<i32>(n)) != SWHV_OK) {
        return nullptr;
    }
    // The object lives at the aligned start of record 0, so the component must describe its object
    // first.
    H263PLUSVSH263_OBJ *obj = static_cast<H263PLUSVSH263_OBJ *>(g_h263PlusVsH263MemTabTmp[0].pAlignAddr);
    if (obj == nullptr) {
        SWHV_ERR_TRACE("pH263PlusVsH263Handle is NULL");
        FreeScratch(n);
        return nullptr;
    }
    // Set before Init runs: the status query and the deletion both find the table through the
    // object.
    obj->fxns = fxns;
    SWHV_TRACE(JVQV_TRACE_INFO, "CreateOneEcEncChannl go 1!");
    const u32 init = fxns->fH263PlusVsH263Init(obj, params, g_h263PlusVsH263MemTabTmp);
    if (init == 0) {
        SWHV_TRACE(JVQV_TRACE_INFO, "SWHV_CreateOneEcEncChannl go 2.");
        return obj;
    }
    SWHV_ERR_TRACE("Init Chan[%d] fail!,sdwRtnVal = 0x%x.", static_cast<int>(params->udwChanlNO), init);
    // The object lies inside this buffer, so obj is dead from here on.
    FreeScratch(n);
    return nullptr;
}

// Has the component write its records back into the scratch table, then returns the buffer they
// name. Until that call succeeds, an error leaves the channel's memory with the handle.
u32 SWHV_DeleteOneH263PlusVsH263Channl(H263PLUSVSH263_OBJ *handle)
{
    if (handle == nullptr) {
        SWHV_ERR_TRACE("pH263PlusVsH263Handle is null!");
        return SWHV_ERR;
    }
    const H263PLUSVSH263_FXNS *f = handle->fxns;
    if (f == nullptr) {
        SWHV_ERR_TRACE("pFxns is null!");
        return SWHV_ERR;
    }
    if (f->fH263PlusVsH263GetAllocNum == nullptr) {
        SWHV_ERR_TRACE("CBB func Fec2RtpGetAllocNum is invalid!");
        return SWHV_ERR;
    }
    const u32 n = f->fH263PlusVsH263GetAllocNum();
    if (n > SWHV_H263CONV_MEM_RECS) {
        SWHV_ERR_TRACE("CBB func Fec2RtpGetAllocNum is invalid!");
        return SWHV_ERR;
    }
    // Only addresses the component writes now may reach the give-back, not those of the last
    // channel created.
    ClearScratch(n);
    if (f->fH263PlusVsH263Free == nullptr) {
        SWHV_FILE_LOG("swhv_h263plusvsh263.cpp", JVQV_LOG_ERROR, "fH263PlusVsH263Free is NULL");
        SWHV_ERR_TRACE("fH263PlusVsH263Free is NULL");
        SWHV_DEBUG_LOG("ERROR: fH263PlusVsH263Free is NULL");
        return SWHV_ERR;
    }
    if (f->fH263PlusVsH263Free(handle, g_h263PlusVsH263MemTabTmp) != 0) {
        SWHV_ERR_TRACE("Get Chan memory params error!");
        return SWHV_ERR;
    }
    // The handle lies in the returned buffer and must not be used after this.
    FreeScratch(n);
    SWHV_INFO_TRACE("Del Chan successfully!");
    return SWHV_OK;
}

u32 SWHV_MallocMemoryH263PlusVsH263(TagVidEcMemRec *records, i32 count)
{
    return SwhCarveMemory(records, count, kConvMemLimit, SWHV_H263_POOL_LEN, SWHV_GetBufForH263PlusVsH263Chan,
                          "get 263PlusVsH263 buffer fail.");
}

u32 SWHV_FreeMemH263PlusVsH263(TagVidEcMemRec *records, i32 count)
{
    return SwhFreeCarvedMemory(records, count, SWHV_ReturnBufForH263PlusVsH263Chan);
}

// Copies one packet into a borrowed buffer, offers it to the channel's conversion object and
// returns that call's result. Once the buffer is taken, both branches reach the give-back below.
u32 SWHV_SendFullRTPBufToH263PlusVsH263(u32 chanNo, u8 *rtp, i32 length)
{
    if (rtp == nullptr) {
        SWHV_ERR_TRACE("RtpData is NULL!");
        return SWHV_ERR;
    }
    // Only negative lengths stop here; a length of 0 goes on as an empty packet.
    if (length < 0) {
        return SWHV_ERR;
    }
    SWHV_CHAN_INFO_S *src = chanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (src == nullptr) {
        SWHV_ERR_TRACE("1-pstSrcSwhvChan[%u] is NULL.", chanNo);
        return SWHV_ERR;
    }
    int capacity = 0;
    u8 *buf = static_cast<u8 *>(SWHV_SWHGetEmptyBufForH263PlusVsH263(chanNo, &capacity));
    if (buf == nullptr) {
        SWHV_ERR_TRACE("SwhChanNo[%u] get H263plusvsH263 buff err, buf is NULL. ", chanNo);
        return SWHV_ERR;
    }
    u32 r = SWHV_ERR;
    if (length > capacity) {
        /* A cut packet is a corrupt one: dropped and counted, never converted. */
        SWHV_ERR_TRACE("SwhChanNo[%u] packet of %d bytes is longer than the H263plusvsH263 buff of %d.", chanNo,
                       static_cast<int>(length), capacity);
        (void)__atomic_fetch_add(&g_ulSwhvtest[SWHV_CNT_CONV_TOO_LONG], 1u, __ATOMIC_RELAXED);
    } else {
        std::memcpy(buf, rtp, static_cast<size_t>(length));
        r = SWHV_SendToH263PlusVsH263Proc(static_cast<H263PLUSVSH263_OBJ *>(src->pstH263PlusVsH263SndHandle), buf,
                                          length);
        if (r != SWHV_OK) {
            SWHV_ERR_TRACE("SWHV_SendToH263PlusVsH263Proc fail.");
        }
    }
    /* The component copies what it keeps: the buffer goes back at once. */
    if (SWHV_SWHReturnBufForH263PlusVsH263(chanNo, buf) != SWHV_OK) {
        SWHV_ERR_TRACE("Return buf fail.");
    }
    return r;
}

// Called by the component with a converted packet. Except for a null pointer, each path gives the
// buffer back, so the component must not touch it afterwards.
u32 SWHV_H263PlusVsH263SndFullRtpBuf(u32 chanNo, u8 *rtp, i32 length)
{
    if (rtp == nullptr) {
        return SWHV_ERR;
    }
    if (length <= 0) {
        GiveBackConverted(chanNo, rtp);
        return SWHV_ERR;
    }
    SWHV_CHAN_INFO_S *src = chanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (src == nullptr) {
        GiveBackConverted(chanNo, rtp);
        return SWHV_ERR;
    }
    // Zeroed so that the variant reads as 0 when the object has no Control slot to fill it.
    u8 status[SWHV_H263CONV_STATUS_LEN] = {};
    H263PLUSVSH263_OBJ *obj = static_cast<H263PLUSVSH263_OBJ *>(src->pstH263PlusVsH263SndHandle);
    if (obj != nullptr && obj->fxns != nullptr && obj->fxns->fH263PlusVsH263Control != nullptr) {
        (void)obj->fxns->fH263PlusVsH263Control(obj, SWHV_H263CONV_CMD_STATUS, status);
    } else if (obj == nullptr) {
        SWHV_ERR_TRACE("pstH263PlusVsH263SndHandle is NULL!");
    }
    u32 variant = 0;
    // Copied bytewise because a byte array does not promise the alignment of a u32.
    std::memcpy(&variant, status + SWHV_H263CONV_STATUS_VARIANT_AT, sizeof(variant));
    // A forwarding failure is traced but still answered with SWHV_OK. The buffer goes back right
    // after this call.
    if (SWHV_SendRTPPacketToRMSite(chanNo, rtp, length, 0, variant) != SWHV_OK) {
        SWHV_ERR_TRACE("SWHV_SendRTPPacketToRtp for H263+: err!");
    }
    GiveBackConverted(chanNo, rtp);
    return SWHV_OK;
}

u32 SWHV_TRACEH263PlusVsH263CBB(const char *format, ...)
{
    if (format == nullptr) {
        SWHV_ERR_TRACE("format is invalid.");
        return SWHV_ERR;
    }
    // One static buffer serves all callers, hence the lock around formatting and output. Longer
    // text is cut to 1023 characters.
    static char text[1024];
    static std::mutex textLock;
    std::lock_guard<std::mutex> hold(textLock);
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // Both a formatting error and an empty result are replaced by the fallback text.
    if (n < 1 && std::snprintf(text, sizeof(text), "%s", kTraceFallback) < 1) {
        SWHV_ERR_TRACE("snprintf_s failed!");
        return SWHV_ERR;
    }
    // Passed as an argument, so percent signs in the finished text are not read as a format again.
    SWHV_TRACE(JVQV_TRACE_ERROR, "%s", text);
    return SWHV_OK;
}

}  // extern "C"

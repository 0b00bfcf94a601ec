/*
 * Switch-side FEC channels: EC decoders of the EC codec run inside the switch
 * (a restore decoder per switch channel, a send decoder per remote channel's
 * send side). Each decoder's memory records are carved out of one buffer of
 * the switch's FEC decoder pool; its packets come from and go back to the
 * FEC packet pool through the callbacks registered here.
 *
 * Creation, deletion and control run on the switch task; the scratch memory
 * table relies on that single thread. The trace buffer has its own lock,
 * since a decoder traces on the thread that feeds it.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "swhv_internal.h"
#include "vid_ec.h"

namespace {

constexpr u32 kScratchRecs = 5;
constexpr u32 kDecMemLimit = SWHV_SECDEC_POOL_LEN - 81;  /* 204719 */
constexpr u32 kEncMemLimit = SWHV_SECENC_POOL_LEN - 81;  /* 11183 */
constexpr u32 kFecChanBase = 0x10000;
constexpr u32 kSendDecOffset = SWHV_CHAN_NUM;
constexpr u32 kDecTraceLevel = 2;
constexpr u32 kTraceFallbackFail = 205;
constexpr char kTraceFallback[] = "### pqx printf error: unknown internal error. ###";

TagVidEcMemRec g_secMemTab[kScratchRecs];

void Count(u32 index) { (void)__atomic_fetch_add(&g_ulSwhvtest[index], 1u, __ATOMIC_RELAXED); }

/* The pool buffers behind the codec's buffer functions. */
u32 GetFree(u32 chan, u8 **buf, u32 *size)
{
    void *b = nullptr;
    int len = 0;
    if (buf == nullptr || size == nullptr || SWHV_SECGetEmptyBufForSECD(chan, &b, &len) != SWHV_OK) {
        return SWHV_ERR;
    }
    *buf = static_cast<u8 *>(b);
    *size = static_cast<u32>(len);
    return SWHV_OK;
}

u32 ReturnRestore(u32 chan, u8 *buf, u32 len)
{
    int n = static_cast<int>(len);
    return SWHV_ReturnEmptyBufForSECR(chan, buf, &n);
}

u32 ReturnSend(u32 chan, u8 *buf, u32 len) { return SWHV_ReturnBufForSECD(chan, buf, static_cast<int>(len)); }

u32 SendRestore(u32 chan, u8 *rtp, u32 len, u32 flag)
{
    return SWHV_SendFullRtpBuf4SECR(chan, rtp, static_cast<i32>(len), flag);
}

u32 SendSend(u32 chan, u8 *rtp, u32 len, u32) { return SWHV_SendFullRtpBuf4SECD(chan, rtp, static_cast<i32>(len)); }

} // namespace

/* Carves the records out of one buffer of the pool. */
u32 SwhCarveMemory(TagVidEcMemRec *records, i32 n, u32 limit, u32 poolLen, void *(*take)(int *), const char *noBuf)
{
    if (records == nullptr) {
        SWHV_ERR_TRACE("MemTab is null.");
        return SWHV_ERR;
    }
    if (n < 1) {
        /* Nothing to carve: a buffer taken now could never be given back. */
        return SWHV_OK;
    }
    u64 total = 0, room = 0;
    for (i32 i = 0; i < n; ++i) {
        records[i].pBaseAddr = nullptr;
        total += records[i].udwSize;
        room += static_cast<u64>(records[i].udwSize) + records[i].udwAlignment;
    }
    if (total > limit) {
        SWHV_ERR_TRACE("udwTotalLen(%u) is too Large.", static_cast<u32>(total));
        return SWHV_ERR;
    }
    for (i32 i = 0; i < n; ++i) {
        u32 a = records[i].udwAlignment;
        if (a == 0 || (a & (a - 1)) != 0) {
            SWHV_ERR_TRACE("alignment(%u) of record %d is not a power of two.", a, static_cast<int>(i));
            return SWHV_ERR;
        }
    }
    if (room > poolLen) {
        /* The alignment gaps would run past the pool buffer. */
        SWHV_ERR_TRACE("udwTotalLen(%u) is too Large.", static_cast<u32>(room));
        return SWHV_ERR;
    }
    int len = 0;
    u8 *buf = static_cast<u8 *>(take(&len));
    if (buf == nullptr) {
        SWHV_ERR_TRACE("%s", noBuf);
        return SWHV_ERR;
    }
    u64 o = 0;
    for (i32 i = 0; i < n; ++i) {
        u8 *base = buf + o;
        uintptr_t a = records[i].udwAlignment;
        records[i].pBaseAddr = base;
        records[i].pAlignAddr = reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(base) + a) & ~(a - 1));
        o += records[i].udwSize + a;
    }
    return SWHV_OK;
}

u32 SwhFreeCarvedMemory(TagVidEcMemRec *records, i32 n, u32 (*giveBack)(void *))
{
    if (records == nullptr) {
        SWHV_ERR_TRACE("MemTab is null.");
        return SWHV_ERR;
    }
    for (i32 i = 0; i < n; ++i) {
        if (records[i].pBaseAddr == nullptr) {
            continue;
        }
        if (i == 0 && giveBack(records[0].pBaseAddr) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
        records[i].pBaseAddr = nullptr;
        records[i].pAlignAddr = nullptr;
    }
    return SWHV_OK;
}

namespace {

void ClearScratch(u32 n)
{
    for (u32 i = 0; i < n && i < kScratchRecs; ++i) {
        g_secMemTab[i] = TagVidEcMemRec{};
    }
}

/* The decoders' trace text: formatted into the module's buffer, or the
 * fallback text when formatting fails or does not fit. */
i32 TraceV(const char *format, va_list ap)
{
    if (format == nullptr) {
        SWHV_ERR_TRACE("format is null.");
        return -1;
    }
    static char text[1024];
    static std::mutex textLock;
    std::lock_guard<std::mutex> hold(textLock);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    if (n < 1 || n > static_cast<int>(sizeof(text)) - 1) {
        int m = std::snprintf(text, sizeof(text), "%s", kTraceFallback);
        if (m != static_cast<int>(sizeof(kTraceFallback)) - 1) {
            SWHV_ERR_TRACE("strncpy_s Err!");
            Count(kTraceFallbackFail);
            return -1;
        }
    }
    SWHV_TRACE(1, "%s", text);
    return 0;
}

/* The codec's trace function type has no result. */
void TraceForCodec(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    (void)TraceV(format, ap);
    va_end(ap);
}

tagEcDecInitParams DecParams(u32 id, u32 open, u32 vidPtl, u32 h263Plus, u32 outMode, u32 isSvc)
{
    tagEcDecInitParams p{};
    p.udwChanNo = id;
    p.udwOpenFlag = open;
    p.udwVidPtl = vidPtl;
    p.udwH263Plus = h263Plus;
    p.udwEcOutMode = outMode;
    p.udwIsFUAProc = 0;
    p.udwIsSvc = isSvc;
    p.pfnTrace = TraceForCodec;
    p.TraceLevel = kDecTraceLevel;
    return p;
}

/* Creates a decoder and registers its buffer functions; a failed
 * registration deletes the channel again, so its pool buffer comes back. */
void *InitDecoder(const tagEcDecInitParams &p, EcDecRtnFreeRtpBufFn rtn, EcDecSndFullRtpBufFn snd)
{
    void *h = SWHV_CreateOneEcDecChannl(VidEcDecGetIntfcFxnc(), &p);
    if (h == nullptr) {
        SWHV_ERR_TRACE("create handle error.");
        return nullptr;
    }
    const tagEcDecFxns *f = static_cast<tagEcDecHandle *>(h)->pFxns;
    u32 r = f->EcDecSetRtpBufFunc(h, GetFree, rtn, snd);
    if (r != 0) {
        SWHV_ERR_TRACE("init handle error, ret(%d)", static_cast<int>(r));
        (void)SWHV_DeleteOneEcDecChannl(h);
        return nullptr;
    }
    return h;
}

struct DeleteTexts {
    const char *nullHandle, *nullFxns, *nullAllocNum, *refused;
};
const DeleteTexts kDecDeleteTexts = { "pEcDecHandle is null!", "pEcDecHandle->pFxns is null!",
                                      "pEcDecFxns->EcDecGetAllocNum is null!", "Del Chan failed!" };
const DeleteTexts kEncDeleteTexts = { "EcEncHandle is null!", "EcEncHandle->pFxns is null!",
                                      "pEcEncFxns->EcEncGetAllocNum is null!", "Del enc Chan failed!" };

u32 AllocNum(const tagEcDecFxns *f) { return f->EcDecGetAllocNum != nullptr ? f->EcDecGetAllocNum() : 0; }
u32 AllocNum(const tagEcEncFxns *f) { return f->EcEncGetAllocNum != nullptr ? f->EcEncGetAllocNum() : 0; }
bool HasAllocNum(const tagEcDecFxns *f) { return f->EcDecGetAllocNum != nullptr; }
bool HasAllocNum(const tagEcEncFxns *f) { return f->EcEncGetAllocNum != nullptr; }
u32 FreeChannel(const tagEcDecFxns *f, void *h, TagVidEcMemRec *tab) { return f->EcDecFree(h, tab); }
u32 FreeChannel(const tagEcEncFxns *f, void *h, TagVidEcMemRec *tab) { return f->EcEncFree(h, tab); }

/* The codec frees the channel and writes its records back; only then does
 * the memory go back to its pool (a failed give-back still counts). */
template <class Handle, class Fxns>
u32 DeleteChannel(void *handle, const DeleteTexts &texts, u32 (*freeMem)(TagVidEcMemRec *, i32))
{
    if (handle == nullptr) {
        SWHV_ERR_TRACE("%s", texts.nullHandle);
        return SWHV_ERR;
    }
    const Fxns *f = static_cast<Handle *>(handle)->pFxns;
    if (f == nullptr) {
        SWHV_ERR_TRACE("%s", texts.nullFxns);
        return SWHV_ERR;
    }
    if (!HasAllocNum(f)) {
        SWHV_ERR_TRACE("%s", texts.nullAllocNum);
        return SWHV_ERR;
    }
    u32 n = AllocNum(f);
    if (n > kScratchRecs) {
        SWHV_ERR_TRACE("%s", texts.refused);
        return SWHV_ERR;
    }
    ClearScratch(n);
    if (FreeChannel(f, handle, g_secMemTab) != 0) {
        SWHV_ERR_TRACE("%s", texts.refused);
        return SWHV_ERR;
    }
    if (freeMem(g_secMemTab, static_cast<i32>(n)) != SWHV_OK) {
        SWHV_ERR_TRACE("Free mem fail.");
    }
    return SWHV_OK;
}

/* The control record both commands pass: {id, switch, protocol, 0...}. */
u32 DecControl(void *handle, u32 cmd, u32 id, u32 on, u32 vidPtl, const char *fail, u32 value)
{
    if (handle == nullptr) {
        SWHV_ERR_TRACE("pEcDecHandle is null!");
        return SWHV_ERR;
    }
    const tagEcDecFxns *f = static_cast<tagEcDecHandle *>(handle)->pFxns;
    if (f == nullptr) {
        SWHV_ERR_TRACE("pEcDecHandle->pFxns is null!");
        return SWHV_ERR;
    }
    tagEcDecInitParams rec{};
    static_assert(sizeof(rec) == 48, "control record is 48 bytes");
    rec.udwChanNo = id;
    rec.udwOpenFlag = on;
    rec.udwVidPtl = vidPtl;
    if (f->EcDecControl(handle, cmd, &rec) != 0) {
        SWHV_ERR_TRACE(fail, static_cast<int>(id), static_cast<int>(value));
        return SWHV_ERR;
    }
    return SWHV_OK;
}

} // namespace

extern "C" {

u32 SWHV_MallocMemory4SECDec(TagVidEcMemRec *records, i32 count)
{
    return SwhCarveMemory(records, count, kDecMemLimit, SWHV_SECDEC_POOL_LEN, SWHV_GetBufForSECDChan,
                      "get sec dec buffer fail.");
}

u32 SWHV_MallocMemory4SECEnc(TagVidEcMemRec *records, i32 count)
{
    return SwhCarveMemory(records, count, kEncMemLimit, SWHV_SECENC_POOL_LEN, SWHV_GetBufForSECEChan,
                      "get sec enc buffer fail.");
}

u32 SWHV_FreeMem4SECDec(TagVidEcMemRec *records, i32 count)
{
    return SwhFreeCarvedMemory(records, count, SWHV_ReturnBufForSECDChan);
}

u32 SWHV_FreeMem4SECEnc(TagVidEcMemRec *records, i32 count)
{
    return SwhFreeCarvedMemory(records, count, SWHV_ReturnBufForSECEChan);
}

void *SWHV_CreateOneEcDecChannl(const tagEcDecFxns *fxns, const tagEcDecInitParams *params)
{
    if (fxns == nullptr) {
        SWHV_ERR_TRACE("pEcDecFxns is null!");
        return nullptr;
    }
    if (params == nullptr) {
        SWHV_ERR_TRACE("pEcDecParams is null!");
        return nullptr;
    }
    if (fxns->EcDecGetAllocNum == nullptr) {
        SWHV_ERR_TRACE("pEcDecFxns->EcDecGetAllocNum is null!");
        return nullptr;
    }
    u32 n = fxns->EcDecGetAllocNum();
    if (n == 0 || n > kScratchRecs) {
        SWHV_ERR_TRACE("EcDecGetAllocNum(%u) does not fit the memory table.", n);
        return nullptr;
    }
    ClearScratch(n);
    if (fxns->EcDecAlloc(params, g_secMemTab, kScratchRecs) != 0) {
        SWHV_ERR_TRACE("sdwRet err");
        return nullptr;
    }
    if (SWHV_MallocMemory4SECDec(g_secMemTab, static_cast<i32>(n)) != SWHV_OK) {
        SWHV_ERR_TRACE("SWHV_MallocMemory4SECDec err");
        return nullptr;
    }
    void *h = g_secMemTab[0].pAlignAddr;
    static_cast<tagEcDecHandle *>(h)->pFxns = fxns;
    u32 r = fxns->EcDecInit(h, params, g_secMemTab, kScratchRecs);
    if (r == 0) {
        return h;
    }
    SWHV_ERR_TRACE("Init Chan[%d] fail!, Rtn = 0x%x.", static_cast<int>(params->udwChanNo), r);
    if (SWHV_FreeMem4SECDec(g_secMemTab, static_cast<i32>(n)) != SWHV_OK) {
        SWHV_ERR_TRACE("Free mem fail.");
    }
    return nullptr;
}

u32 SWHV_DeleteOneEcDecChannl(void *handle)
{
    return DeleteChannel<tagEcDecHandle, tagEcDecFxns>(handle, kDecDeleteTexts, SWHV_FreeMem4SECDec);
}

u32 SWHV_DeleteOneEcEncChannl(void *handle)
{
    return DeleteChannel<tagEcEncHandle, tagEcEncFxns>(handle, kEncDeleteTexts, SWHV_FreeMem4SECEnc);
}

void *SWHV_InitSecRestorHandle(u32 decChanId, u32 vidPtl, u32 isSvc, u32 h263Plus, u32 openFlag)
{
    tagEcDecInitParams p = DecParams(decChanId, openFlag, vidPtl == 5 ? 4 : vidPtl, h263Plus, 1, isSvc);
    return InitDecoder(p, ReturnRestore, SendRestore);
}

void *SWHV_InitSecDecHandle(u32 decChanId, u32 vidPtl, u32 isSvc)
{
    tagEcDecInitParams p = DecParams(decChanId, 1, vidPtl, 0, 0, isSvc);
    void *h = InitDecoder(p, ReturnSend, SendSend);
    if (h != nullptr) {
        SWHV_INFO_TRACE("init handle ok No(0x%x)", decChanId);
    }
    return h;
}

u32 SWHV_StmSecSetDecSwitch(void *handle, u32 decChanId, u32 on)
{
    u32 v = on != 0 ? 1u : 0u;
    return DecControl(handle, ECDEC_SET_EC_SWITCH, decChanId, v, 0, "fail to set dec chn: %d, udwSwitch: %d!\n", v);
}

u32 SWHV_SecSetDecVidPtl(void *handle, u32 decChanId, u32 vidPtl)
{
    return DecControl(handle, ECDEC_SET_VID_PROT, decChanId, 0, vidPtl, "fail to set dec chn: %d, udwVidPtl: %d!\n",
                      vidPtl);
}

i32 SWHV_TRACE4SecCBB(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    i32 r = TraceV(format, ap);
    va_end(ap);
    return r;
}

/* The route handlers' entry points. */
void *SwhvSecCreateDecHandle(u32 ecChan, u32 protocol, u32 svc, u32 h263Plus, u32 on)
{
    if (ecChan >= kFecChanBase + kSendDecOffset) {
        return SWHV_InitSecDecHandle(ecChan, protocol, svc);
    }
    return SWHV_InitSecRestorHandle(ecChan, protocol, svc, h263Plus, on);
}

u32 SwhvSecDeleteDecHandle(void *handle) { return SWHV_DeleteOneEcDecChannl(handle); }

u32 SwhvSecDeleteEncHandle(void *handle) { return SWHV_DeleteOneEcEncChannl(handle); }

/* Switching the EC off and on again clears the decoder's state. */
u32 SwhvSecClearDecHandle(void *handle)
{
    if (handle == nullptr || static_cast<tagEcDecHandle *>(handle)->pFxns == nullptr) {
        SWHV_ERR_TRACE("pEcDecHandle is null!");
        return SWHV_ERR;
    }
    const tagEcDecFxns *f = static_cast<tagEcDecHandle *>(handle)->pFxns;
    tagEcDecInitParams rec{};
    u32 r = f->EcDecControl(handle, ECDEC_SET_EC_SWITCH, &rec);
    if (r != 0) {
        SWHV_ERR_TRACE("EcDecControl close err sdwRet = 0x%x!", r);
    }
    rec.udwOpenFlag = 1;
    u32 r2 = f->EcDecControl(handle, ECDEC_SET_EC_SWITCH, &rec);
    if (r2 != 0) {
        SWHV_ERR_TRACE("EcDecControl open err sdwRet = 0x%x!", r2);
    }
    return r == 0 && r2 == 0 ? SWHV_OK : SWHV_ERR;
}

u32 SwhvSecDecProcess(void *handle, void *rtp, u32 len)
{
    if (handle == nullptr || static_cast<tagEcDecHandle *>(handle)->pFxns == nullptr) {
        SWHV_ERR_TRACE("pEcDecHandle is null!");
        return VID_ECDEC_ERR_NULL_HANDLE;
    }
    return static_cast<tagEcDecHandle *>(handle)->pFxns->EcDecProcess(handle, static_cast<u8 *>(rtp), len);
}

}  // extern "C"

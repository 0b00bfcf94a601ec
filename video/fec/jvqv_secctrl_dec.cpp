/*
 * jvqv_secctrl_dec: the FEC decoder of each receive channel. Creates,
 * deletes, opens, closes and re-targets the channel's EC decoder (EC modes
 * 1-3) or Sec6 receiver (EC mode 5) on the stream-processing control task.
 *
 * The receive task (jvqv_secctrl_decproc.cpp) calls the same decoder at the
 * same time. Every EC decoder call holds g_stVidSecSem and every Sec6
 * receiver call g_stVidSec6DecSem; the decoder's handle, DecInitFlg and its
 * kind are written only with that semaphore held, so the receive task tests
 * and calls under the same semaphore and never sees a half-deleted decoder.
 */
#include <cstring>

#include "jvqv_secctrl_dec.h"

namespace {

using secctrl::SecSemGuard;

// Highest accepted channel number, not a count: with base 12 and 50 channels it is 12 + 50 - 1 =
// 61, so the range checks compare with > and let 61 itself through.
constexpr u32 kMaxRecvChnNo = JVQV_STMPROC_RECV_CHN_BASE + JVQV_STMPROC_RECV_CHN_NUM - 1;  // 61
// Capacity of the memory record table lent to the EC decoder. Creation and deletion both size
// their local table by it, and creation refuses a decoder that asks for more records.
constexpr u32 kMemRecs = 5;
constexpr u32 kProtoH263 = 1;
constexpr u32 kProtoH264 = 2;
constexpr u32 kProtoH265 = 3;

bool IsSec123(u32 cap)
{
    return cap >= JVQV_SEC_CAP_TND && cap <= JVQV_SEC_CAP_RS;
}

/* The kind of decoder an EC mode needs: 1-3 share the EC decoder. */
u32 KindOf(u32 cap)
{
    if (IsSec123(cap)) {
        return JVQV_SEC_DEC_KIND_EC;
    }
    // Any mode outside 1-3 and 5 maps to NONE, for example 4. Callers read NONE as "this mode has
    // no decoder", not as an error.
    return cap == JVQV_SEC_CAP_SEC6 ? JVQV_SEC_DEC_KIND_SEC6 : JVQV_SEC_DEC_KIND_NONE;
}

/* The decoder's handle, flag and kind change together, with the kind's semaphore held. */
void Publish(JVQV_STMPROC_RECV_CHN_S *chn, void *handle, u32 initFlg, u32 kind)
{
    JVQV_STMPROC_SEC_DEC_MNG_S &m = chn->SecCtrlDecMng;
    // The handle is stored last, with release order. A reader that loads this handle with acquire
    // therefore also sees the flag and kind stored before it. Storing the handle first would let a
    // reader outside the semaphore pair a new handle with the old kind.
    __atomic_store_n(&m.DecInitFlg, initFlg, __ATOMIC_RELAXED);
    __atomic_store_n(&m.udwSecDecKind, kind, __ATOMIC_RELAXED);
    __atomic_store_n(&m.pSecDecHandle, handle, __ATOMIC_RELEASE);
    // Only a new decoder restarts the failure count; withdrawing one by publishing a null handle
    // leaves it alone.
    if (handle != nullptr) {
        JVQVSecResetFailCount(chn);
    }
}

void ClearDecStats(JVQV_STMPROC_SEC_DEC_MNG_S &m)
{
    // Packet count and total time have to be reset together, because the receive task computes the
    // mean as total / count. For example, 300 ms over 100 packets gives 3 ms, and clearing just
    // one of them would distort every later mean.
    m.SecRTPCnt = 0;
    m.SecTotilTime = 0;
    m.SecMaxTime = 0;
    m.SecMinTime = 0;
    m.SecMeanTime = 0;
    m.SecCurTime = 0;
    m.SecOverTimeCnt = 0;
}

/* Checks of the switch and protocol functions: a usable decoder of the right kind. */
bool Usable(const JVQV_STMPROC_RECV_CHN_S *chn, u32 kind)
{
    // The answer holds only while the caller keeps the semaphore of that kind, since deletion
    // changes all three values under it. Callers therefore test and use the decoder within one
    // hold.
    const JVQV_STMPROC_SEC_DEC_MNG_S &m = chn->SecCtrlDecMng;
    const u32 init = JVQVSecDecInitFlg(chn);
    if (JVQVSecDecHandle(chn) == nullptr || init != 1 || JVQVSecDecKind(chn) != kind) {
        JVQV_SECCTRL_LOG("chno. %u, InitFlage %u.\n", chn->stChnPublic.udwChnID, init);
        (void)m;
        return false;
    }
    return true;
}

tagEcDecHandle *EcOf(JVQV_STMPROC_RECV_CHN_S *chn)
{
    // The handle is an untyped pointer, so the kind decides whether this cast is valid. Kind and
    // handle are two separate loads; they are sure to belong together only with the semaphore
    // held. Null means no decoder or one of the other kind.
    return JVQVSecDecKind(chn) == JVQV_SEC_DEC_KIND_EC ? static_cast<tagEcDecHandle *>(JVQVSecDecHandle(chn)) : nullptr;
}

u32 EcDecControl(JVQV_STMPROC_RECV_CHN_S *chn, u32 cmd, void *param)
{
    // A missing decoder or function table gives the same JVQV_ERR as a refused command. Otherwise
    // the decoder's own return value is passed through, and callers test it only for non-zero.
    tagEcDecHandle *h = EcOf(chn);
    if (h == nullptr || h->pFxns == nullptr || h->pFxns->EcDecControl == nullptr) {
        return JVQV_ERR;
    }
    return h->pFxns->EcDecControl(h, cmd, param);
}

JvqvSec6DecAdapt *Sec6Of(JVQV_STMPROC_RECV_CHN_S *chn)
{
    return JVQVSecDecKind(chn) == JVQV_SEC_DEC_KIND_SEC6 ? static_cast<JvqvSec6DecAdapt *>(JVQVSecDecHandle(chn))
                                                          : nullptr;
}

}  // namespace

extern "C" {

void *JVQVSecDecHandle(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    // Acquire pairs with the release store in Publish. A non-null result outside the semaphore is
    // only a snapshot: the decoder may be deleted before the caller uses it.
    return __atomic_load_n(&chn->SecCtrlDecMng.pSecDecHandle, __ATOMIC_ACQUIRE);
}

u32 JVQVSecDecInitFlg(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    // A relaxed load orders nothing else, so a result of 1 does not by itself make the handle
    // usable. The receive path checks flag, kind and handle together under the semaphore.
    return __atomic_load_n(&chn->SecCtrlDecMng.DecInitFlg, __ATOMIC_RELAXED);
}

u32 JVQVSecDecKind(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return __atomic_load_n(&chn->SecCtrlDecMng.udwSecDecKind, __ATOMIC_ACQUIRE);
}

u32 JVQVStmSecCtrlDecChn(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("err! stmProcRecvChn is null!\n");
        return JVQV_ERR;
    }
    if (chn->stChnPublic.udwChnID > kMaxRecvChnNo) {
        JVQV_SECCTRL_LOG("err! ChnId: %d is out of range!\n", static_cast<int>(chn->stChnPublic.udwChnID));
        return JVQV_ERR;
    }
    // Kinds are compared, not modes. Going from mode 3 to mode 5 gives have = EC and want = SEC6,
    // so the EC decoder is deleted and a Sec6 receiver is created below. Going from mode 3 to mode
    // 1 keeps the kind, so the existing decoder stays and only its switch is looked at.
    const u32 have = JVQVSecDecKind(chn);
    const u32 want = KindOf(chn->stDecConfig.udwSecCap);
    // A decoder of the other kind (or one the new mode does not use) goes first:
    // a Sec6 call on an EC decoder's handle, or the reverse, would corrupt it.
    if (JVQVSecDecHandle(chn) != nullptr && have != want) {
        // The existing decoder's kind picks the deletion, as the configured mode already describes
        // the new one. If deletion fails, nothing is created on top of the old decoder.
        const u32 ret = have == JVQV_SEC_DEC_KIND_SEC6 ? JVQVStmSec6DeleteDec(chn) : JVQVStmSec123DeleteDec(chn);
        if (ret != 0) {
            JVQV_SECCTRL_LOG("StmSecDeleteDec fail! chanNo[%d]\n", static_cast<int>(chn->stChnPublic.udwChnID));
            return JVQV_ERR;
        }
        if (want == JVQV_SEC_DEC_KIND_NONE) {
            return JVQV_OK;
        }
    }
    // A handle with the flag at 0 does not count as existing. That state remains after a failed
    // Sec6 deletion, and it goes on to creation, which tries the deletion again.
    if (JVQVSecDecHandle(chn) != nullptr && JVQVSecDecInitFlg(chn) == 1) {
        const u32 ret = JVQVStmSetSecDecChnOpenFlag(chn);
        if (ret != 0) {
            JVQV_SECCTRL_LOG("JVQVStmSetSecDecChnOpenFlag error! ret: %d!\n", static_cast<int>(ret));
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    const u32 ret = JVQVStmSecCreateDec(chn);
    if (ret != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSecCreateDec error! ret: %d!\n", static_cast<int>(ret));
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmSecCreateDec success!\n");
    return JVQV_OK;
}

u32 JVQVStmSecCreateDec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("err! stmProcRecvChn is null!\n");
        return JVQV_ERR;
    }
    const u32 no = chn->stChnPublic.udwChnID;
    if (no > kMaxRecvChnNo) {
        JVQV_SECCTRL_LOG("input err ChanNo: %u!\n", no);
        return JVQV_ERR;
    }
    // Creating over a live decoder would overwrite the only handle to it, so an initialised
    // channel has to be deleted first.
    if (JVQVSecDecInitFlg(chn) == 1) {
        JVQV_SECCTRL_LOG("err! port: %u is already init!\n", no);
        return JVQV_ERR;
    }
    const u32 cap = chn->stDecConfig.udwSecCap;
    // Starting from the error value makes a mode without a decoder fail here, without a branch of
    // its own.
    u32 ret = JVQV_ERR;
    if (IsSec123(cap)) {
        ret = JVQVStmSec123CreateDec(chn);
    } else if (cap == JVQV_SEC_CAP_SEC6) {
        ret = JVQVStmSec6CreateDec(chn);
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("chn %d create sec fail", static_cast<int>(no));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmSec123CreateDec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    const tagEcDecFxns *fx = VidEcDecGetIntfcFxnc();
    if (fx == nullptr) {
        JVQV_SECCTRL_LOG("error! pEcDecFxns is Null!\n");
        return JVQV_ERR;
    }
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("err! stmProcRecvChn is null!\n");
        return JVQV_ERR;
    }
    const u32 no = chn->stChnPublic.udwChnID;
    if (no > kMaxRecvChnNo) {
        JVQV_SECCTRL_LOG("input err ChanNo: %u!\n", no);
        return JVQV_ERR;
    }
    // Value-initialised, so a field not set below is zero. The open flag and protocol are copied
    // from the configuration at this moment; later changes reach the decoder through the switch
    // and protocol functions.
    tagEcDecInitParams p{};
    p.udwChanNo = no;
    p.udwOpenFlag = chn->stDecConfig.udwSecEnable;
    p.udwVidPtl = chn->stDecConfig.udwDecProto;
    // Only packet mode 1 sets this; every other mode value is passed as 0.
    p.udwH263Plus = chn->stDecConfig.udwRTPPacketMode == 1 ? 1u : 0u;
    p.udwEcOutMode = 0;
    p.udwIsFUAProc = 0;
    p.udwIsSvc = chn->stDecConfig.bIsSvc;
    p.pfnTrace = reinterpret_cast<EcTraceFn>(NuviVideoLogSshTracePrintf);
    p.TraceLevel = JVQV_SEC_DEBUG_LEVEL;
    // The decoder states how many records it needs before it is given the table. A count of 6
    // would not fit the 5 entries of rec, so it is refused before EcDecAlloc runs.
    const u32 count = fx->EcDecGetAllocNum();
    if (count > kMemRecs) {
        JVQV_SECCTRL_LOG("error! memBlocks: %d overflow! chid: %d.\n", static_cast<int>(count), static_cast<int>(no));
        return JVQV_ERR;
    }
    TagVidEcMemRec rec[kMemRecs] = {};
    const u32 alloc = fx->EcDecAlloc(&p, rec, kMemRecs);
    if (alloc != 0) {
        JVQV_SECCTRL_LOG("EcDecAlloc error! iRet: %d, chid: %d.\n", static_cast<int>(alloc), static_cast<int>(no));
        return JVQV_ERR;
    }
    const u32 mret = JVQVStmSecMallocSechandle(rec, count, kMemRecs);
    if (mret != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSecMallocSechandle error! sdwRtnVal: %d err! chid: %d.\n", static_cast<int>(mret),
                         static_cast<int>(no));
        return JVQV_ERR;
    }
    // The first record's aligned block is the decoder object itself. Its function table is set at
    // once because later control calls and the receive path reach the decoder through h->pFxns.
    auto *h = static_cast<tagEcDecHandle *>(rec[0].pAlignAddr);
    h->pFxns = fx;
    u32 ret;
    {
        SecSemGuard g;
        ret = fx->EcDecInit(h, &p, rec, kMemRecs);
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("EcDecInit err!\n");
        (void)JVQVStmSecFreeSecHandle(rec, kMemRecs);
        return JVQV_ERR;
    }
    // The buffer callbacks must be in place before Publish: from then on the receive task may call
    // EcDecProcess, whose output packets leave through JVQVStmDecSndFullRtpBuf.
    if (fx->EcDecSetRtpBufFunc(h, JVQVSecDecGetFreeRtpBuf, JVQVStmDecRtnfreeRtpBuf, JVQVStmDecSndFullRtpBuf) != 0) {
        JVQV_SECCTRL_LOG("EcDecSetRtpBufFunc error! port: %u!\n", no);
        (void)JVQVStmSecFreeSecHandle(rec, kMemRecs);
        return JVQV_ERR;
    }
    // Stored before the decoder is published. JVQVStmSetSecDecChnOpenFlag later re-applies this
    // value to the existing decoder.
    chn->SecCtrlDecMng.udwSecOpenFlag = chn->stDecConfig.udwSecEnable;
    {
        SecSemGuard g;
        Publish(chn, h, 1, JVQV_SEC_DEC_KIND_EC);
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "create success! port: %u, udwOpenFlag: %u, udwVidPtl: %u!", no,
                  chn->SecCtrlDecMng.udwSecOpenFlag, p.udwVidPtl);
    return JVQV_OK;
}

u32 JVQVStmSec6CreateDec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("err! stmProcRecvChn is null!\n");
        return JVQV_ERR;
    }
    const u32 no = chn->stChnPublic.udwChnID;
    // The lower bound matters here because the base is subtracted from an unsigned number: channel
    // 11 would wrap to a huge index instead of a negative one.
    if (no > kMaxRecvChnNo || no < JVQV_STMPROC_RECV_CHN_BASE) {
        JVQV_SECCTRL_LOG("input err ChanNo: %u!\n", no);
        return JVQV_ERR;
    }
    // Receivers come from a fixed array, one entry per channel: channel 12 uses entry 0 and
    // channel 61 entry 49. Null is returned for an index beyond the array.
    JvqvSec6DecAdapt *o = JVQVStmProcGetOneSec6DecChn(no - JVQV_STMPROC_RECV_CHN_BASE);
    if (o == nullptr) {
        JVQV_SECCTRL_LOG("sec6DecHandle is Null");
        return JVQV_ERR;
    }
    // Reached with the init flag at 0 but the handle still set, as after a deletion that failed.
    // The old receiver must be gone before the same array entry is initialised again.
    if (JVQVSecDecHandle(chn) != nullptr) {
        JVQV_SECCTRL_LOG(" sec6DecHandle is not null chanNo[%u]", no);
        if (JVQVStmSec6DeleteDec(chn) != 0) {
            JVQV_SECCTRL_LOG("StmProcDeleteSec6DecChannel fail chanNo[%u]", no);
            return JVQV_ERR;
        }
        JVQV_SECCTRL_LOG("StmProcDeleteSec6DecChannel ok chanNo[%u]", no);
    }
    if (JVQVStmSec6InitDec(o, chn) != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSec6cInitDec fail chanNo[%u]", no);
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmSec6cInitDec ok chanNo[%u]", no);
    return JVQV_OK;
}

u32 JVQVStmSec6InitDec(JvqvSec6DecAdapt *o, JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("error! stmProcRecvChn is Null!\n");
        return JVQV_ERR;
    }
    if (o == nullptr) {
        JVQV_SECCTRL_LOG("error! sec6DecAdapter is Null!\n");
        return JVQV_ERR;
    }
    if (JVQVSecDecInitFlg(chn) == 1) {
        JVQV_SECCTRL_LOG("chn %d is already init!\n", static_cast<int>(chn->stChnPublic.udwChnID));
        return JVQV_ERR;
    }
    // The channel number is narrowed to 16 bits below. This function checks no range itself and
    // relies on its caller having limited the number.
    JvqvSec6DecAdaptParams p{};
    p.decParams.WS = 3;
    p.decParams.RS = 8;
    p.decParams.MAXRC = 24;
    p.decParams.MAXOC = 24;
    p.chanNo = static_cast<u16>(chn->stChnPublic.udwChnID);
    p.protocol = chn->stDecConfig.udwDecProto;
    TagSec6DecCallBackFuncs cb{};
    cb.getDecRtpBuf = JVQVSecDecGetFreeRtpBuf;
    cb.retDecRtpBuf = JVQVStmDecRtnfreeRtpBuf;
    cb.sendRtpPkg = JVQVStmDecSndFullRtpBuf;
    cb.traceFunc = reinterpret_cast<Sec6TraceFn>(NuviVideoLogSshTracePrintf);
    u32 ret;
    {
        Sec6DecSemGuard g;
        ret = o->Sec6SetRtpBufFunc(&cb);
    }
    // Initialisation and publishing share one hold, so the receive task finds either no receiver
    // or a fully initialised one. If the callbacks were refused, the receiver is neither
    // initialised nor published.
    if (ret == 0) {
        Sec6DecSemGuard g;
        ret = o->Sec6DecChannelInit(&p);
        if (ret == 0) {
            Publish(chn, o, 1, JVQV_SEC_DEC_KIND_SEC6);
        }
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("sec6 dec channel init fail");
        return JVQV_ERR;
    }
    // The hold has ended by now, which the switch call below needs, as it takes the same semaphore
    // itself. That call also sets udwSecOpenFlag and udwSecEnable to 1, whatever the configuration
    // held.
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "sec6 dec channel init ok");
    (void)JVQVStmSec6SetDecSwitch(chn, 1);
    return JVQV_OK;
}

u32 JVQVStmSecDeleteDec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("stmProcRecvChn is Null!\n");
        return JVQV_ERR;
    }
    // The decoder that exists is deleted by its own kind, whatever the mode says now.
    u32 kind = JVQVSecDecKind(chn);
    // With no decoder present, the configured mode chooses which deletion runs. A mode without a
    // decoder matches neither branch and returns JVQV_OK.
    if (kind == JVQV_SEC_DEC_KIND_NONE) {
        kind = KindOf(chn->stDecConfig.udwSecCap);
    }
    u32 ret = JVQV_OK;
    if (kind == JVQV_SEC_DEC_KIND_EC) {
        ret = JVQVStmSec123DeleteDec(chn);
    } else if (kind == JVQV_SEC_DEC_KIND_SEC6) {
        ret = JVQVStmSec6DeleteDec(chn);
    }
    if (ret == 1) {
        JVQV_SECCTRL_LOG("StmSecDeleteDec fail! chanNo[%d]\n", static_cast<int>(chn->stChnPublic.udwChnID));
    }
    return ret;
}

u32 JVQVStmSec123DeleteDec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEC_DEC_MNG_S &m = chn->SecCtrlDecMng;
    TagVidEcMemRec rec[kMemRecs] = {};
    u32 closeRet = JVQV_OK;
    u32 freeRet = JVQV_OK;
    bool had = false;
    {
        // The receive task tests and calls under this semaphore: once it is
        // released the decoder is gone for it.
        SecSemGuard g;
        // The handle is kept in a local because EcDecFree still needs it and Publish clears the
        // channel's copy at the end of the hold.
        tagEcDecHandle *h = EcOf(chn);
        if (JVQVSecDecKind(chn) == JVQV_SEC_DEC_KIND_SEC6) {
            return JVQV_OK;  // not an EC decoder: the Sec6 deletion owns it
        }
        __atomic_store_n(&m.DecInitFlg, 0u, __ATOMIC_RELAXED);
        ClearDecStats(m);
        if (h != nullptr) {
            had = true;
            u32 sw[2] = {chn->stChnPublic.udwChnID, 0};
            // Switching off must come before Publish, because EcDecControl looks the decoder up
            // again through the channel's kind and handle. A refusal is remembered for the result
            // but does not stop the deletion.
            closeRet = EcDecControl(chn, ECDEC_SET_EC_SWITCH, sw) != 0 ? JVQV_ERR : JVQV_OK;
            if (closeRet != 0) {
                JVQV_SECCTRL_LOG("close dec chn: %d fail!\n", static_cast<int>(chn->stChnPublic.udwChnID));
            }
            if (h->pFxns != nullptr && h->pFxns->EcDecFree != nullptr) {
                // The decoder reports its memory blocks in rec. They are only collected here; the
                // object in the first block is still in use until this call returns.
                freeRet = h->pFxns->EcDecFree(h, rec) != 0 ? JVQV_ERR : JVQV_OK;
            }
            Publish(chn, nullptr, 0, JVQV_SEC_DEC_KIND_NONE);
        }
    }
    if (!had) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "pEcEncHandle is Null!\n");
        return JVQV_OK;
    }
    // Memory is released after the hold, when the channel no longer points to it. The receive task
    // looks the handle up anew under the semaphore, so it cannot reach these blocks, and it does
    // not wait for the release.
    freeRet |= JVQVStmSecFreeSecHandle(rec, kMemRecs);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "delet enc chn %d success!\n", static_cast<int>(chn->stChnPublic.udwChnID));
    // Non-zero if closing or freeing failed. The channel has no decoder afterwards in either case,
    // so the result does not mean that the old one is still there.
    return closeRet | freeRet;
}

u32 JVQVStmSec6DeleteDec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("stmProcRecvChn is Null!\n");
        return JVQV_ERR;
    }
    // Held to the end of the function, across every return, so the receive task sees the receiver
    // either before the deletion or after it.
    Sec6DecSemGuard g;
    __atomic_store_n(&chn->SecCtrlDecMng.DecInitFlg, 0u, __ATOMIC_RELAXED);
    JvqvSec6DecAdapt *o = Sec6Of(chn);
    if (o == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "sec6DecAdapter");
        JVQV_SECCTRL_LOG("%s is NULL!", "sec6DecAdapter");
        return JVQV_ERR;
    }
    // On failure the handle and kind stay set while the flag is already 0. The receive task then
    // unpacks packets without FEC, and the next creation finds the handle and retries the
    // deletion.
    if (o->Sec6DecChannelDelete() != 0) {
        JVQV_SECCTRL_LOG("Sec6DecChannel exist need to reinit, delete fail");
        return JVQV_ERR;
    }
    // Nothing is freed: the receiver is an entry of the fixed array, and the next creation for
    // this channel gets the same entry.
    Publish(chn, nullptr, 0, JVQV_SEC_DEC_KIND_NONE);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Sec6DecChannel exist need to reinit, delete ok");
    return JVQV_OK;
}

u32 JVQVStmSetSecDecChnOpenFlag(JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is null!\n");
        return JVQV_ERR;
    }
    // The switch value comes from udwSecOpenFlag, the state last stored for the decoder, not from
    // the udwSecEnable setting. The switch functions copy it back into udwSecEnable on success.
    const u32 cap = chn->stDecConfig.udwSecCap;
    u32 ret;
    if (cap == JVQV_SEC_CAP_RS) {
        ret = JVQVStmSecSetDecSwitch(chn, chn->SecCtrlDecMng.udwSecOpenFlag);
    } else if (cap == JVQV_SEC_CAP_SEC6) {
        ret = JVQVStmSec6SetDecSwitch(chn, chn->SecCtrlDecMng.udwSecOpenFlag);
    } else {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "invalid sec cap!\n");
        return JVQV_OK;
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("chn %d state set fail", static_cast<int>(chn->stChnPublic.udwChnID));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmSecSetDecSwitch(JVQV_STMPROC_RECV_CHN_S *chn, u32 on)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is null!\n");
        return JVQV_ERR;
    }
    // Any non-zero input becomes 1, so the stored flags and the decoder see only 0 or 1.
    const u32 s = on != 0 ? 1u : 0u;
    u32 ret;
    {
        SecSemGuard g;
        // Checked in the same hold as the control call, so the decoder cannot be deleted in
        // between. The early return releases the semaphore through the guard.
        if (!Usable(chn, JVQV_SEC_DEC_KIND_EC)) {
            return JVQV_ERR;
        }
        chn->SecCtrlDecMng.udwSecOpenFlag = s;
        u32 sw[2] = {chn->stChnPublic.udwChnID, s};
        ret = EcDecControl(chn, ECDEC_SET_EC_SWITCH, sw);
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("fail to set dec chn: %d, switch %d!\n", static_cast<int>(chn->stChnPublic.udwChnID),
                         static_cast<int>(s));
        return JVQV_ERR;
    }
    // The configuration follows only once the decoder has accepted the switch; after a refusal it
    // keeps its earlier value.
    chn->stDecConfig.udwSecEnable = s;
    return JVQV_OK;
}

u32 JVQVStmSec6SetDecSwitch(JVQV_STMPROC_RECV_CHN_S *chn, u32 on)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is null!\n");
        return JVQV_ERR;
    }
    const u32 s = on != 0 ? 1u : 0u;
    {
        Sec6DecSemGuard g;
        if (!Usable(chn, JVQV_SEC_DEC_KIND_SEC6)) {
            return JVQV_ERR;
        }
        chn->SecCtrlDecMng.udwSecOpenFlag = s;
        // Sec6Of cannot return null here, because Usable has just confirmed a non-null handle of
        // the Sec6 kind under the same hold. The same reasoning covers the protocol change further
        // down.
        Sec6Of(chn)->Sec6DecSetOpenFlag(s);
    }
    chn->stDecConfig.udwSecEnable = s;
    return JVQV_OK;
}

u32 JVQVStmSecSetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is null!\n");
        return JVQV_ERR;
    }
    u32 ret;
    {
        SecSemGuard g;
        if (!Usable(chn, JVQV_SEC_DEC_KIND_EC)) {
            return JVQV_ERR;
        }
        // Only the decoder is told. stDecConfig.udwDecProto, by which the receive path chooses the
        // unpacker, is not written here.
        u32 pt[3] = {chn->stChnPublic.udwChnID, 0, protocol};
        ret = EcDecControl(chn, ECDEC_SET_VID_PROT, pt);
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("fail to set dec chn: %d, udwVidPtl: %d!\n", static_cast<int>(chn->stChnPublic.udwChnID),
                         static_cast<int>(protocol));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmSec6SetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is null!\n");
        return JVQV_ERR;
    }
    Sec6DecSemGuard g;
    if (!Usable(chn, JVQV_SEC_DEC_KIND_SEC6)) {
        return JVQV_ERR;
    }
    Sec6Of(chn)->Sec6DecProtoChangeProc(protocol);
    return JVQV_OK;
}

void JVQVStmSec6SetFirstRtpSeqNum(u32 chnNo, u16 seq)
{
    // The channel number is tested before the base is subtracted, so a number below 12 yields null
    // rather than a wrapped index.
    JVQV_STMPROC_RECV_CHN_S *chn =
        chnNo < JVQV_STMPROC_RECV_CHN_BASE ? nullptr : JVQVStmProcGetOneRecvChnMgntByIdx(chnNo - JVQV_STMPROC_RECV_CHN_BASE);
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstRecvChn is null");
        return;
    }
    const u32 proto = chn->stDecConfig.udwDecProto;
    // The Sec6 receive path accepts only these two protocols, so for any other one the call is
    // ignored without an error.
    if (proto != kProtoH264 && proto != kProtoH265) {
        return;
    }
    // The receiver is looked up after the semaphore is taken, so it cannot be deleted between the
    // lookup and the call. The init flag is not tested, only kind and handle.
    Sec6DecSemGuard g;
    JvqvSec6DecAdapt *o = Sec6Of(chn);
    if (o == nullptr) {
        JVQV_SECCTRL_LOG("sec6DecAdapter is nullptr");
        return;
    }
    o->Sec6SetPreSendRealSeq(seq);
}

}  // extern "C"

static_assert(kProtoH263 == JVQV_SEC_PROTO_H263, "H.263 protocol number");

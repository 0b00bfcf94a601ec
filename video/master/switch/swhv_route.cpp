/*
 * The routing messages of main control: add a stream's channel (local
 * encoder side, remote network side, or the screen-share mouse channel),
 * delete one side or everything, and link a source channel to a
 * destination. They fill and clear the switch channels, bind each stream's
 * shared queue (swhv_shareq.cpp) and data channel (swhv_chan.cpp), and ask
 * for the FEC and conversion handles. A channel's pending send buffers are
 * freed before its send side or its queue goes. All run on the SWHV thread.
 */
#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_videomain.cpp";
constexpr u32 kFecDecChanBase = 0x10000;

void Count(u32 index) { (void)__atomic_fetch_add(&g_ulSwhvtest[index], 1u, __ATOMIC_RELAXED); }

u32 StreamOf(const SWHV_ADD_ROUTER &r) { return r.Dir == 1 ? r.SndStrmNo : r.RcvStrmNo; }

void FillAttrib(SWHV_VIDEO_ATTRIB_S &a, const SWHV_ADD_ROUTER &r)
{
    a.udwVidPT = r.ucProtocol;
    a.udwBandWidth = r.usBand;
    a.udwVidType = r.ucType;
    a.udwH263PlusMode = r.ucH263Plus;
    a.udwSvc = r.ucSvc;
}

void ClearAttrib(SWHV_VIDEO_ATTRIB_S &a)
{
    a.udwVidPT = 106;
    a.udwBandWidth = 0;
    a.udwVidType = JVQV_INVALID_U32;
    a.udwH263PlusMode = JVQV_INVALID_U32;
    a.udwSvc = 0;
}

void DotLog(const char *text)
{
    JVQV_SLOT_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "%s", text);
    NuviVideoPrintfDot(g_ulSwhvtest, SWHV_TEST_COUNTERS);
}

/* Grows or shrinks the empty queue of a remote channel's S2V data channel to the new band. */
u32 AdjustBand(SWHV_CHAN_INFO_S &c, u32 band, bool receive)
{
    const u32 old = c.udwBand;
    if (band < old) {
        if (band == 0) {
            SWHV_ERR_TRACE("Change receive channel band, bitrate[%d] is too small", static_cast<int>(band));
            return SWHV_ERR_PARAM;
        }
        SWHV_INFO_TRACE("Remove receive channel buffer");
        const u32 removed = SwhRemoveBuffFromEmptyQueue(c.udwS2VDataChanNo, band / 64);
        if (removed >= SWHV_ERR_PARAM) {
            return SWHV_OK;
        }
        Count(132);
        (void)__atomic_fetch_add(&g_ulSwhvtest[133], removed, __ATOMIC_RELAXED);
        c.udwBand -= 64 * removed;
        SWHV_INFO_TRACE("Change receive channel band, Remove %d Buff", static_cast<int>(removed));
        return SWHV_OK;
    }
    const u32 maxBand = SWHV_GetSwhvParam()->udwMaxBitRate;
    if (receive && band > maxBand) {
        SWHV_ERR_TRACE("Change receive channel band, bitrate[%u] is large than maxVal[%u]", band, maxBand);
        return SWHV_ERR_PARAM;
    }
    if (!receive && band / 2 > maxBand) {
        SWHV_ERR_TRACE("Change receive channel band, bitrate[%d] is too large", static_cast<int>(band));
        return SWHV_ERR_PARAM;
    }
    if (receive) {
        c.udwS2VDataChanNo = SWHV_GetDataChanNoBySwhvNo(c.udwSwhvChanNo);
        SWHV_INFO_TRACE("udwS2VDataChanNo[%u].", c.udwS2VDataChanNo);
        Count(130);
    }
    const u32 added = SwhAddBuffToEmptyQueue(c.udwS2VDataChanNo, (band - old) / 64);
    if (added >= SWHV_ERR_PARAM) {
        SWHV_ERR_TRACE("Change receive channel band, Add buff failure!");
        Count(44);
        return SWHV_OK;
    }
    SWHV_INFO_TRACE("Change receive channel band, Add %d Buff", static_cast<int>(added));
    SWHV_S2V_DATA_CHAN_S *dc = SWHV_GetS2VDataChanInfoByChanNO(c.udwS2VDataChanNo);
    if (dc == nullptr) {
        SWHV_ERR_TRACE("pS2VDataChan[%d] is NULL.", static_cast<int>(c.udwS2VDataChanNo));
        return SWHV_ERR_NULL;
    }
    OsSem *sem = SwhGetSwhSem(dc->udwChanNo);
    if (SwhSemP(sem, "m_audwSwhSemID[chan]")) {
        dc->ucRealLen = static_cast<u8>(dc->ucRealLen + added);
        dc->stEmptyQue.udwInQueue += added;
        SwhSemV(sem, "m_audwSwhSemID[chan]");
    }
    (void)__atomic_fetch_add(&g_ulSwhvtest[131], added, __ATOMIC_RELAXED);
    c.udwBand += 64 * added;
    return SWHV_OK;
}

/* Unlinks every channel fed by chan. */
void UnlinkDestinations(u32 chan)
{
    for (u32 i = 0; i < SWHV_CHAN_NUM; ++i) {
        SWHV_CHAN_INFO_S *d = SWHV_GetSwhvChanInfoByChanNo(i);
        if (d != nullptr && d->stSrcChan.udwSrcSwhvChanNo == chan) {
            d->stSrcChan.udwSrcStmNo = JVQV_INVALID_U32;
            d->stSrcChan.udwSrcSwhvChanNo = JVQV_INVALID_U32;
        }
    }
}

/* Drops a channel's FEC and conversion handles. */
void DeleteHandles(SWHV_CHAN_INFO_S &c)
{
    if (c.pstSecRstRcvHandle != nullptr) {
        SWHV_INFO_TRACE("DELETE ONE VIDEO CHANNEL delete pstSecRstRcvHandle, result(%d)",
                        static_cast<int>(SwhvSecDeleteDecHandle(c.pstSecRstRcvHandle)));
        c.pstSecRstRcvHandle = nullptr;
    }
    if (c.pstSecDecSndHandle != nullptr) {
        SWHV_INFO_TRACE("DELETE ONE VIDEO CHANNEL delete pstSecDecSndHandle, result(%d)",
                        static_cast<int>(SwhvSecDeleteDecHandle(c.pstSecDecSndHandle)));
        c.pstSecDecSndHandle = nullptr;
    }
    if (c.pstSecEncSndHandle != nullptr) {
        SWHV_INFO_TRACE("DELETE ONE VIDEO CHANNEL delete pstSecEncSndHandle, result(%d)",
                        static_cast<int>(SwhvSecDeleteEncHandle(c.pstSecEncSndHandle)));
        c.pstSecEncSndHandle = nullptr;
    }
    if (c.pstH263PlusVsH263SndHandle != nullptr) {
        SWHV_INFO_TRACE("DELETE ONE VIDEO CHANNEL delete pstH263PlusVsH263SndHandle, result(%d)",
                        static_cast<int>(SWHV_DeleteOneH263PlusVsH263Channl(static_cast<H263PLUSVSH263_OBJ *>(c.pstH263PlusVsH263SndHandle))));
        c.pstH263PlusVsH263SndHandle = nullptr;
    }
}

/* The channel of (local/remote, stream) and its record, or null. */
SWHV_CHAN_INFO_S *ChanOf(u32 isLocOrRem, u32 strm, u32 *chan)
{
    *chan = SWHV_GetSwhvChanNoByStrmNo(static_cast<u8>(isLocOrRem), strm);
    return *chan < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(*chan) : nullptr;
}

}  // namespace

extern "C" {

u32 SWHV_GetVidFormat4CBB(u32 format)
{
    static const u32 kTable[][2] = { { 0, 1 },   { 1, 2 },   { 4, 3 },   { 2, 3 },   { 5, 7 },   { 8, 7 },  { 7, 7 },
                                     { 20, 4 },  { 15, 4 },  { 50, 5 },  { 10, 6 },  { 16, 6 },  { 18, 21 }, { 31, 22 },
                                     { 57, 24 }, { 14, 32 }, { 24, 33 }, { 28, 34 }, { 44, 35 } };
    for (const auto &row : kTable) {
        if (row[0] == format) {
            return row[1];
        }
    }
    Count(38);
    return 3;
}

u32 SWHV_GetOneSwhvChanNo(u8 isRemote, u32 strmNo, u32 *chanNo)
{
    const u32 have = SWHV_GetSwhvChanNoByStrmNo(isRemote, strmNo);
    if (have != JVQV_INVALID_U32) {
        SWHV_INFO_TRACE("Add chno already have!!chanNoTemp[%u]", have);
        Count(124);
        *chanNo = have;
        return SWHV_OK;
    }
    *chanNo = SWHV_GetOneUnusedSwhvChanByIsLocOrRem(isRemote, strmNo);
    Count(125);
    return *chanNo == JVQV_INVALID_U32 ? SWHV_ERR : SWHV_OK;
}

u32 SWHV_AddLocVideoChanl(const SWHV_ADD_ROUTER *r)
{
    SWHV_INFO_TRACE("ADD ONE VIDEO CHANNEL([%u, %u, %u, %u], [%u, %u, %u, %u], %u, %u)", r->StmType, r->AdpNO, r->Dir, 0u,
                    r->ucProtocol, r->ucH263Plus, r->ucEcCap, r->ucType, r->usBand, r->ucSvc);
    Count(135);
    if (r->Dir == 1 && r->StmType > 2) {
        SWHV_ERR_TRACE("AddVidChanl, LocalSiteChanNO error!");
        Count(39);
        return SWHV_ERR;
    }
    const u32 strm = StreamOf(*r);
    if (r->AdpNO != 0 && !(r->Dir == 1 && r->StmType != 0)) {
        const u32 have = SWHV_GetLocChanNoByStreamNo(strm);
        if (have != JVQV_INVALID_U32) {
            ++SWHV_GetSwhvChanInfoByChanNo(have)->udwAdpt;
            SWHV_INFO_TRACE("AddVidChanl, strmNo(%u) ucSiteCN(%u) udwChanNoTemp(%u)", strm, r->StmType, have);
        }
    }
    u32 chan = JVQV_INVALID_U32;
    (void)SWHV_GetOneSwhvChanNo(0, strm, &chan);
    if (chan == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("Invalid chanNO(%u).", chan);
        return SWHV_ERR_CHAN_RANGE;
    }
    SWHV_CHAN_INFO_S *c = chan >= SWHV_REM_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chan) : nullptr;
    if (c == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan[%u] is NULL.", chan);
        return SWHV_ERR_NULL;
    }
    c->ucIsLocOrRem = 0;
    c->udwSwhvChanNo = chan;
    c->stmNO = strm;
    c->udwStmType = r->StmType;
    c->udwAdaptNO = r->AdpNO;
    c->udwEcCap = r->ucEcCap;
    c->ucIsMouseChan = r->ucMouse;
    if (r->Dir == 0) {
        c->udwRecvUsed = 1;
        (void)SwhvKickRecvTimer();
        FillAttrib(c->stRecvAttrib, *r);
    } else {
        c->udwSendBandLimit = r->usBand * 5u / 4u;
        c->udwRouteV2SWord = r->ucH263Plus;
        FillAttrib(c->stSendAttrib, *r);
        __atomic_store_n(&c->udwSndChanStatus, 1u, __ATOMIC_RELEASE);
    }
    c->udwV2SDataChanNo = SWHV_GetDataChanNoBySwhvNo(chan);
    SWHV_SetSwhvChanNoToV2SInfo(c->udwV2SDataChanNo, chan);
    SWHV_INFO_TRACE("-----pSwhvChan->udwV2SDataChanNo = %u udwChanNo = %u-----", c->udwV2SDataChanNo, chan);
    const u32 bind = SWHV_BindVidToSwhvDataChan(chan);
    if (bind != SWHV_OK) {
        SWHV_ERR_TRACE("Bind chan fail. Ret[0x%x] ChanNo[%u][%s]", bind, chan, JVQV_ErrPrint(bind));
        Count(40);
    }
    if (c->pstSecRstRcvHandle == nullptr) {
        const SWHV_VIDEO_ATTRIB_S &a = r->Dir == 0 ? c->stRecvAttrib : c->stSendAttrib;
        c->pstSecRstRcvHandle = SwhvSecCreateDecHandle(kFecDecChanBase + chan, a.udwVidPT, a.udwSvc, a.udwH263PlusMode, 0);
    }
    return SWHV_OK;
}

u32 SWHV_AddRemVideoChanl(const SWHV_ADD_ROUTER *r)
{
    Count(136);
    Count(126);
    const u32 strm = StreamOf(*r);
    u32 handle = 0;
    const u32 copy = SwhvCopyShareQHandleByStmNo(strm, r->shareQHandle, &handle);
    if (copy != SWHV_OK) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR, "SwhvCopyShareQHandleByStmNo fail, shareQHandle[0x%x] ret[%d]",
                      r->shareQHandle, static_cast<int>(copy));
        SWHV_ERR_TRACE("SwhvCopyShareQHandleByStmNo fail, shareQHandle[0x%x] ret[%d]", r->shareQHandle,
                       static_cast<int>(copy));
        Count(41);
        handle = 0;
    }
    u32 chan = JVQV_INVALID_U32;
    (void)SWHV_GetOneSwhvChanNo(1, strm, &chan);
    SWHV_INFO_TRACE("ADD ONE VIDEO CHANNEL([%u %u %u %u] [%u %u %u %u] %u %u 0x%x 0x%x %u %u)", r->StmType, r->AdpNO,
                    r->Dir, chan, r->ucProtocol, r->ucH263Plus, r->ucEcCap, r->ucType, r->usBand, r->ucSvc,
                    r->shareQHandle, handle, r->ucMouse, strm);
    SWHV_DEBUG_LOG("INFO: ADD ONE VIDEO CHANNEL([%u %u %u %u] [%u %u %u %u] %u %u 0x%x 0x%x %u %u)", r->StmType,
                   r->AdpNO, r->Dir, chan, r->ucProtocol, r->ucH263Plus, r->ucEcCap, r->ucType, r->usBand, r->ucSvc,
                   r->shareQHandle, handle, r->ucMouse, strm);
    if (chan >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("invalid remote swh chanNo");
        return SWHV_ERR_CHAN_RANGE;
    }
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
    if (c == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan[%d] is NULL.", static_cast<int>(chan));
        return SWHV_ERR_NULL;
    }
    c->ucIsLocOrRem = 1;
    c->udwEcCap = r->ucEcCap;
    c->udwSwhvChanNo = chan;
    c->stmNO = strm;
    c->udwStmType = r->StmType;
    c->udwAdaptNO = r->AdpNO;
    c->ucIsMouseChan = r->ucMouse;
    if (r->Dir == 0) {
        Count(127);
        FillAttrib(c->stRecvAttrib, *r);
        c->stmNO = r->RcvStrmNo;
        if (c->udwRecvUsed == 0) {
            Count(128);
            c->udwRecvUsed = 1;
            (void)SwhvKickRecvTimer();
            c->udwS2VDataChanNo = SWHV_GetDataChanNoBySwhvNo(chan);
            SWHV_INFO_TRACE("udwS2VDataChanNo[%u] udwRcvStmNO[%u].", c->udwS2VDataChanNo, c->stmNO);
            (void)SwhvSetShareQHandleByStmNo(handle, c->stmNO);
            SWHV_INFO_TRACE("shareQHandle=%d, pSwhvChan->stmNO=%d", static_cast<int>(handle), static_cast<int>(c->stmNO));
            SWHV_SetSwhvChanNoToS2VInfo(c->udwS2VDataChanNo, chan);
            const u32 bind = SWHV_BindSwhToVidDataChan(chan);
            if (bind != SWHV_OK) {
                SWHV_ERR_TRACE("Bind chan fail. Ret[0x%x] ChanNo[%u]", bind, chan);
                Count(42);
            }
            if (c->pstSecRstRcvHandle == nullptr) {
                c->pstSecRstRcvHandle = SwhvSecCreateDecHandle(kFecDecChanBase + chan, c->stRecvAttrib.udwVidPT,
                                                                c->stRecvAttrib.udwSvc, c->stRecvAttrib.udwH263PlusMode, 1);
            }
            return SWHV_OK;
        }
        Count(129);
        SWHV_INFO_TRACE("AddVidChanl, Rcv direction udwRcvStmNO old[%u] new[%u]", c->stmNO, r->RcvStrmNo);
        (void)SwhvSetShareQHandleByStmNo(handle, c->stmNO);
        return AdjustBand(*c, r->usBand, true);
    }
    c->stmNO = r->SndStrmNo;
    c->udwSendBandLimit = r->usBand * 5u / 4u;
    c->udwRouteV2SWord = r->ucH263Plus;
    FillAttrib(c->stSendAttrib, *r);
    if (c->udwSndChanStatus == 0) {
        __atomic_store_n(&c->udwSndChanStatus, 1u, __ATOMIC_RELEASE);
        SWHV_INFO_TRACE("SWHV->RTP chanNo[%u].", chan);
        (void)SwhvSetShareQHandleByStmNo(handle, c->stmNO);
        SWHV_INFO_TRACE("shareQHandle=%d, pSwhvChan->stmNO=%d", static_cast<int>(handle), static_cast<int>(c->stmNO));
        if (c->pstSecDecSndHandle == nullptr) {
            c->pstSecDecSndHandle = SwhvSecCreateDecHandle(kFecDecChanBase + SWHV_CHAN_NUM + chan,
                                                            c->stSendAttrib.udwVidPT, c->stSendAttrib.udwSvc, 0, 1);
        }
        return AdjustBand(*c, r->usBand, false);
    }
    SWHV_INFO_TRACE("AddVidChanl, Snd direction udwSndStmNO old[%u] new[%u]", c->stmNO, r->SndStrmNo);
    (void)SwhvSetShareQHandleByStmNo(handle, c->stmNO);
    return SWHV_OK;
}

u32 SWHV_ProcDataAuxScreenShareMouseChannel(SWHV_ADD_ROUTER r)
{
    Count(134);
    const u32 strm = StreamOf(r);
    u32 chan = JVQV_INVALID_U32;
    (void)SWHV_GetOneSwhvChanNo(1, strm, &chan);
    if (chan >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Invalid chanNO(%d).", static_cast<int>(chan));
        return SWHV_ERR_CHAN_RANGE;
    }
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
    if (c == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan[%d] is NULL.", static_cast<int>(chan));
        return SWHV_ERR_NULL;
    }
    c->udwStmType = r.StmType;
    c->udwAdaptNO = r.AdpNO;
    c->ucIsMouseChan = r.ucMouse;
    c->stmNO = strm;
    if (r.Dir == 0) {
        c->udwRecvUsed = 1;
        (void)SwhvKickRecvTimer();
    } else {
        __atomic_store_n(&c->udwSndChanStatus, 1u, __ATOMIC_RELEASE);
    }
    c->ucIsLocOrRem = 1;
    SWHV_INFO_TRACE("ADD ONE MOUSE CHAN!!!udwChanNo[%d] stmNO[%d] udwStmType[%d] udwAdaptNO[%d] shareQHandle[%u]",
                    static_cast<int>(chan), static_cast<int>(c->stmNO), static_cast<int>(c->udwStmType),
                    static_cast<int>(c->udwAdaptNO), r.shareQHandle);
    u32 handle = 0;
    const u32 copy = SwhvCopyShareQHandleByStmNo(c->stmNO, r.shareQHandle, &handle);
    if (copy != SWHV_OK) {
        SWHV_ERR_TRACE("SwhvCopyShareQHandleByStmNo fail, shareQHandle[%u] ret[%d]", r.shareQHandle,
                       static_cast<int>(copy));
        Count(45);
        handle = 0;
    }
    SWHV_INFO_TRACE("SwhvCopyShareQHandleByStmNo oldQueHandle[%u] newQueHandle[%u]", r.shareQHandle, handle);
    const u32 set = SwhvSetShareQHandleByStmNo(handle, c->stmNO);
    if (set != SWHV_OK) {
        SWHV_ERR_TRACE("Failed to set the binding relationship between pSwhvChan->stmNO:[%d] and shareQHandle:[%d].",
                       static_cast<int>(c->stmNO), static_cast<int>(handle));
        Count(46);
    }
    return set;
}

int SWHV_ProcAddVideoChanlMsgFromMain(JVQV_S_MESSAGE *msg)
{
    if (msg->ulParam1 == 0) {
        SWHV_ERR_TRACE("invalid parameter!");
        Count(47);
        return static_cast<int>(SWHV_ERR_PARAM);
    }
    void *buf = reinterpret_cast<void *>(msg->ulParam1);
    SWHV_ADD_ROUTER r;
    const bool whole = msg->ulParam2 >= sizeof(r);
    if (whole) {
        std::memcpy(&r, buf, sizeof(r));
    }
    (void)JVQV_ReturnBuffer(buf, msg->ulParam2, JVQV_BUFFER_MSG);
    if (!whole) {
        /* A record shorter than its 24 bytes is refused, never read past. */
        SWHV_ERR_TRACE("invalid parameter!");
        Count(47);
        return static_cast<int>(SWHV_ERR_PARAM);
    }
    SWHV_INFO_TRACE("isLocOrRem[%u] AdpNO[%u] StmType[%u] RcvStrmNo[%u] SndStrmNo[%u] Dir[%u]", r.isLocOrRem, r.AdpNO,
                    r.StmType, r.RcvStrmNo, r.SndStrmNo, r.Dir);
    u32 ret;
    const char *what;
    if (r.ucMouse == 1) {
        ret = SWHV_ProcDataAuxScreenShareMouseChannel(r);
        what = "SWHV add dataaux screen share failed!";
    } else if (r.isLocOrRem == 0 || r.AdpNO != 0) {
        ret = SWHV_AddLocVideoChanl(&r);
        what = "SWHV_AddLocVideoChanl failed!";
        if (ret != SWHV_OK) {
            Count(48);
        }
    } else {
        if (r.StmType == 2) {
            DotLog("ZIR_AUX create SWHV dot!");
        }
        ret = SWHV_AddRemVideoChanl(&r);
        what = "SWHV_AddRemVideoChanl failed!";
        if (ret != SWHV_OK) {
            Count(49);
        }
    }
    if (ret != SWHV_OK) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR,
                      "%s isLocOrRem[%u] AdaptNO[%u] StmType[%u] RcvStrmNo[%u] SndStrmNo[%u] Dir[%u]", what,
                      r.isLocOrRem, r.AdpNO, r.StmType, r.RcvStrmNo, r.SndStrmNo, r.Dir);
    }
    return static_cast<int>(ret);
}

int SWHV_ProcDelOneVideoChanlMsgFromMain(JVQV_S_MESSAGE *msg)
{
    const u32 strm = msg->usSubMsgID;
    const u32 isLocOrRem = static_cast<u32>(msg->ulParam1 & 0xFF);
    const u32 dir = static_cast<u32>((msg->ulParam1 >> 8) & 0xFF);
    u32 chan = 0;
    SWHV_CHAN_INFO_S *c = ChanOf(isLocOrRem, strm, &chan);
    if (chan == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("Error, DelVidChanl, This site is not existed!");
        return static_cast<int>(SWHV_ERR_CHAN_RANGE);
    }
    if (c == nullptr) {
        SWHV_ERR_TRACE("pSwhvChan is NULL.");
        return static_cast<int>(SWHV_ERR);
    }
    if (c->ucIsMouseChan != 0) {
        SWHV_INFO_TRACE("DELETE ONE MOUSE CHANNEL(%d, %d, %d)", static_cast<int>(strm), static_cast<int>(isLocOrRem),
                        static_cast<int>(dir));
        if (dir == 0) {
            c->udwRecvUsed = 0;
        } else {
            __atomic_store_n(&c->udwSndChanStatus, 0u, __ATOMIC_RELEASE);
        }
        SwhvDropPendingOfChan(chan);
        (void)SwhvSetShareQHandleByStmNo(0, c->stmNO);
        if (SWHV_InitOneSwhvChanlInfo(chan) != SWHV_OK) {
            SWHV_ERR_TRACE("Init chan fail.");
        }
        return 0;
    }
    SWHV_INFO_TRACE("DELETE ONE VIDEO CHANNEL(%d, %d, %d)", static_cast<int>(strm), static_cast<int>(isLocOrRem),
                    static_cast<int>(dir));
    if (dir == 0) {
        if (c->udwStmType == 2) {
            DotLog("ZIR_AUX delete SWHV dot!");
        }
        c->udwRecvUsed = 0;
        ClearAttrib(c->stRecvAttrib);
        c->udwFirstPktFlag = 0;
        c->udwFirstFrameFlag = 0;
        (void)SwhvSetShareQHandleByStmNo(0, c->stmNO);
    } else {
        __atomic_store_n(&c->udwSndChanStatus, 0u, __ATOMIC_RELEASE);
        SwhvDropPendingOfChan(chan);
        ClearAttrib(c->stSendAttrib);
        c->udwFirstPktFlag = 0;
        c->udwFirstFrameFlag = 0;
        if (c->ucIsLocOrRem == 0) {
            (void)SwhvSetShareQHandleByStmNo(0, c->stmNO);
        }
    }
    if (SWHV_DeleteBindingDataChanFromSwhvChan(chan) != SWHV_OK) {
        SWHV_TRACE(JVQV_TRACE_WARNING, "Del chan fail.");
    }
    SWHV_INFO_TRACE("strmNO:%u, isLocOrRem:%u, SwhvChanNo:%u, RcvChanStatus:%u, SndChanStatus:%u", c->stmNO,
                    c->ucIsLocOrRem, chan, c->udwRecvUsed, c->udwSndChanStatus);
    if (c->udwRecvUsed == 0 && c->udwSndChanStatus == 0) {
        DeleteHandles(*c);
        UnlinkDestinations(chan);
        SwhvDropPendingOfChan(chan);
        (void)SwhvSetShareQHandleByStmNo(0, c->stmNO);
        if (SWHV_InitOneSwhvChanlInfo(chan) != SWHV_OK) {
            SWHV_ERR_TRACE("Init chan fail.");
        }
    }
    return 0;
}

int SWHV_ProcDelAllVideoChanlMsgFromMain(JVQV_S_MESSAGE *msg)
{
    (void)msg;
    SWHV_INFO_TRACE("DELETE ALL VIDEO CHANNEL");
    for (u32 chan = 0; chan < SWHV_CHAN_NUM; ++chan) {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
        if (c == nullptr) {
            continue;
        }
        if (c->udwStmType == 2) {
            DotLog("ZIR_AUX delete SWHV dot!");
        }
        DeleteHandles(*c);
        SwhvDropPendingOfChan(chan);
        c->udwRecvUsed = 0;
        __atomic_store_n(&c->udwSndChanStatus, 0u, __ATOMIC_RELEASE);
        const u32 del = SWHV_DeleteBindingDataChanFromSwhvChan(chan);
        if (del != SWHV_OK && del != SWHV_ERR_QUEUE_MISSING) {
            SWHV_ERR_TRACE("Del chan fail.");
        }
        if (SWHV_InitOneSwhvChanlInfo(chan) != SWHV_OK) {
            SWHV_ERR_TRACE("Init chan fail.");
        }
    }
    for (u32 strm = 0; strm < SWHV_STREAM_NUM; ++strm) {
        const u32 ret = SwhvOsDestroyQueue(strm);
        if (ret != SWHV_OK) {
            SWHV_ERR_TRACE("Delete connect Err! udwIndex[%d]", static_cast<int>(strm));
            return static_cast<int>(ret);
        }
    }
    return 0;
}

u32 SWHV_RefreshSiteChanlInfo(u32 srcStrm, u32 srcIsLocOrRem, u32 srcAdapt, u32 dstStrm, u32 dstIsLocOrRem)
{
    SWHV_INFO_TRACE("srcStrmNO[%u] srcIsLocOrRem[%u] srcAdaptNO[%u] dstStrmNO[%u] dstIsLocOrRem[%u] ucDstAdaptNO[%u]",
                    srcStrm, srcIsLocOrRem, srcAdapt, dstStrm, dstIsLocOrRem, 0u);
    u32 srcChan = 0;
    u32 dstChan = 0;
    SWHV_CHAN_INFO_S *src = ChanOf(srcIsLocOrRem, srcStrm, &srcChan);
    if (src == nullptr) {
        SWHV_ERR_TRACE("pstSrcChanInfo is NULL!");
        return SWHV_ERR;
    }
    SWHV_CHAN_INFO_S *dst = ChanOf(dstIsLocOrRem, dstStrm, &dstChan);
    if (dst == nullptr) {
        SWHV_ERR_TRACE("udwDstChanNo[%d] info is NULL.", static_cast<int>(dstChan));
        return SWHV_ERR;
    }
    if (dst->stSrcChan.udwSrcSwhvChanNo != srcChan) {
        dst->udwTime = 0;
        SWHV_CHAN_INFO_S *last = dst->stSrcChan.udwSrcSwhvChanNo < SWHV_CHAN_NUM
                                     ? SWHV_GetSwhvChanInfoByChanNo(dst->stSrcChan.udwSrcSwhvChanNo)
                                     : nullptr;
        if (last != nullptr && last->pstH263PlusVsH263SndHandle != nullptr) {
            SWHV_INFO_TRACE("DELETE ONE VIDEO CHANNEL delete LastSrcChan [%d]",
                            static_cast<int>(dst->stSrcChan.udwSrcSwhvChanNo));
            const u32 r = SWHV_DeleteOneH263PlusVsH263Channl(static_cast<H263PLUSVSH263_OBJ *>(last->pstH263PlusVsH263SndHandle));
            if (r != SWHV_OK) {
                SWHV_ERR_TRACE("Del chan fail,Ret[%d].", static_cast<int>(r));
            }
            last->pstH263PlusVsH263SndHandle = nullptr;
        }
        if (dst->pstSecDecSndHandle != nullptr) {
            SWHV_INFO_TRACE("now enter clear sec Dec handle!");
            (void)SwhvSecClearDecHandle(dst->pstSecDecSndHandle);
        }
    }
    dst->stSrcChan.udwSrcStmNo = srcStrm;
    dst->stSrcChan.udwSrcSwhvChanNo = srcChan;
    return SWHV_CreateH263PlusVsH263Chn(static_cast<u8>(srcIsLocOrRem), static_cast<u8>(srcAdapt), src);
}

void *SWHV_ProcInitH263PlusVsH263Handle(u32 chanNo, u32 protocol, u32 format, u32 ecCap, u32 h263PlusFlag,
                                        void *existing)
{
    // The conversion pool, made on the first use unless start-up made it.
    static bool s_poolMade = false;
    if (!s_poolMade) {
        s_poolMade = SwhGetH263PlusVsH263BufPoolHandle() != 0 || SwhInitH263PlusH263BufPool() == SWHV_OK;
    }
    SWHV_INFO_TRACE("H263PlusVsH263Params.udwChanlNO =%d", static_cast<int>(chanNo));
    H263PLUSVSH263_PARAMS params{};
    params.udwChanlNO = chanNo;
    params.udwOne = 1;
    params.udwProtocol = protocol;
    params.udwFormat = SWHV_GetVidFormat4CBB(format);
    params.udwPayloadType = h263PlusFlag == 1 ? 34 : 101;
    params.udwOneB = 1;
    params.udwPacketLen = 1200;
    params.udwEcCap = ecCap;
    params.udwFromH263Plus = h263PlusFlag == 1 ? 1 : 0;
    params.udwToH263Plus = h263PlusFlag == 1 ? 0 : 1;
    params.pfnTrace = SWHV_TRACEH263PlusVsH263CBB;
    params.udwOneC = 1;
    return SWHV_InitH263PlusVsH263Handle(&params, existing);
}

u32 SWHV_CreateH263PlusVsH263Chn(u8 srcIsLocOrRem, u8 srcAdaptNO, SWHV_CHAN_INFO_S *src)
{
    if (src == nullptr) {
        return SWHV_OK;
    }
    if (src->pstH263PlusVsH263SndHandle != nullptr) {
        SWHV_INFO_TRACE("pstSrcChanInfo [%d] err is exist pstH263PlusVsH263SndHandle", static_cast<int>(src->udwSwhvChanNo));
        return SWHV_OK;
    }
    const bool fromSend = (srcIsLocOrRem == 0 && src->udwSndChanStatus == 1) || srcAdaptNO != 0;
    const SWHV_VIDEO_ATTRIB_S &a = fromSend ? src->stSendAttrib : src->stRecvAttrib;
    if (a.udwVidPT != 1 || src->udwStmType == 0) {
        return SWHV_OK;
    }
    if (!fromSend) {
        SWHV_INFO_TRACE("pstSrcChanInfo->udwEcCap=%d", static_cast<int>(src->udwEcCap));
    }
    src->pstH263PlusVsH263SndHandle = SWHV_ProcInitH263PlusVsH263Handle(
        src->udwSwhvChanNo, a.udwVidPT, a.udwVidFmt, src->udwEcCap, a.udwH263PlusMode, src->pstH263PlusVsH263SndHandle);
    return SWHV_OK;
}

u32 SWHV_SendToH263PlusVsH263Proc(H263PLUSVSH263_OBJ *obj, void *data, int length)
{
    if (obj == nullptr) {
        SWHV_ERR_TRACE("pstH263PlusVsH263SndHandle NULL err !");
        return SWHV_ERR;
    }
    if (data == nullptr) {
        SWHV_ERR_TRACE("pData is null, sdwLength =%d!", length);
        return SWHV_ERR;
    }
    if (length < 1) {
        SWHV_ERR_TRACE("sdwLength =%d!", length);
        return SWHV_ERR;
    }
    const u32 r = obj->fxns->fH263PlusVsH263ProcessRtpData(obj, static_cast<u8 *>(data), length);
    if (r != 0) {
        SWHV_ERR_TRACE("fH263PlusVsH263ProcessRtpData err , sdwRtnValForH263: %u!", r);
        return SWHV_ERR;
    }
    return SWHV_OK;
}

int SWHV_ProcVideoSwitchMsgFromMain(JVQV_S_MESSAGE *msg)
{
    const u64 p = msg->ulParam1;
    const u32 srcStrm = static_cast<u32>(p & 0xFF);
    const u32 srcLr = static_cast<u32>((p >> 8) & 0xFF);
    const u32 srcAdapt = static_cast<u32>((p >> 16) & 0xFF);
    const u32 dstStrm = static_cast<u32>((p >> 24) & 0xFF);
    const u32 dstLr = static_cast<u32>((p >> 32) & 0xFF);
    SWHV_INFO_TRACE("SWITCH VIDEO: Src(%d, %d, %d), Dst(%d, %d, %d)", static_cast<int>(srcStrm),
                    static_cast<int>(srcLr), static_cast<int>(srcAdapt), static_cast<int>(dstStrm),
                    static_cast<int>(dstLr), 0);
    u32 srcChan = 0;
    u32 dstChan = 0;
    SWHV_CHAN_INFO_S *src = ChanOf(srcLr, srcStrm, &srcChan);
    if (src == nullptr) {
        SWHV_ERR_TRACE("pstSrcChanInfo is NULL!");
        return 1;
    }
    SWHV_CHAN_INFO_S *dst = ChanOf(dstLr, dstStrm, &dstChan);
    if (dst == nullptr) {
        return 1;
    }
    if (src->udwStmType != dst->udwStmType) {
        SWHV_ERR_TRACE("VidSwhMsg, ucSrcSiteCN != ucDstSiteCN");
        return 1;
    }
    if (dst->udwStmType == 0 && dst->ucIsLocOrRem == 0 && dst->udwSndChanStatus == 1) {
        SWHV_ERR_TRACE("VidSwhMsg, Error, DstSite is MultiPicSite!");
        Count(53);
        return 1;
    }
    for (u32 i = 0; i < SWHV_REM_CHAN_NUM; ++i) {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(i);
        if (c != nullptr && c->udwStmType == src->udwStmType) {
            c->udwIsLoc = 0;
        }
    }
    src->udwIsLoc = 1;
    if (SWHV_RefreshSiteChanlInfo(srcStrm, srcLr, srcAdapt, dstStrm, dstLr) != SWHV_OK) {
        SWHV_ERR_TRACE("SwhRefreshSiteChanlInfo failed!");
    }
    return 0;
}

u32 SWHV_ProcSrcChanUnavailable(u8 isMainSource, u32 dstChanNo)
{
    SWHV_CHAN_INFO_S *dst = dstChanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(dstChanNo) : nullptr;
    if (isMainSource == 0 || dstChanNo != JVQV_INVALID_U32) {
        if (dst != nullptr) {
            dst->stSrcChan.udwSrcStmNo = JVQV_INVALID_U32;
            dst->stSrcChan.udwSrcSwhvChanNo = JVQV_INVALID_U32;
        }
        SWHV_ERR_TRACE(isMainSource == 0 ? "VidSwhMsg, Source Main Stream is not existed!"
                                         : "VidSwhMsg, Destination Aux Stream is not existed!");
        Count(isMainSource == 0 ? 57 : 52);
        return SWHV_ERR;
    }
    SWHV_ERR_TRACE("VidSwhMsg, Destination channel is not Opened!");
    Count(51);
    return SWHV_ERR;
}

}  // extern "C"

/*
 * The switch's senders towards the network: every packed packet of a local
 * send stream (0x8000, in a video-to-switch buffer from VLCM), mouse
 * information (0x800e), MJPEG frames (0x8011), and the destruction of one
 * shared queue (0x800f), and the 10 ms tick that drives the receive loop. Each takes over the buffer its message names and
 * gives it back to its owner, refused or not. All run on the SWHV thread, where a sleep would hold up every stream's
 * receive loop and sends: none waits on the clock.
 */
#include "swhv_internal.h"

namespace {

constexpr u32 kTrailerLen = 12;
constexpr u32 kMinReportLen = kTrailerLen + sizeof(SWHV_RTP_HEADER);
constexpr u32 kMouseBufType = 13;
constexpr u32 kMjpegBufType = 8;
constexpr u32 kMjpegMaxLen = 345856;
constexpr u32 kDrainPasses = 10;

/* A report's buffer goes back to the data channel that lent it, or to the pool when the channel is unknown. */
void GiveBackReport(u32 dataChan, void *buf)
{
    if (dataChan < SWHV_LOC_CHAN_NUM) {
        SwhGetV2SReturnFullVideoBufFunc(dataChan)(buf, static_cast<i32>(SWHV_BUF_LEN));
        return;
    }
    if (buf != SWHV_GetVidToSwhDirtyBuf() && SwhReturnBufToBufPool(SwhGetVidToSwhBufPoolHandle(), buf) != SWHV_OK) {
        SWHV_ERR_TRACE("Return buf fail.");
    }
}

}  // namespace

extern "C" {

int SWHV_ProcVideo10msTimerMsg(JVQV_S_MESSAGE *msg)
{
    (void)msg;
    (void)__atomic_fetch_add(&g_ulSwhvtest[163], 1u, __ATOMIC_RELAXED);
    if (SWHV_ProcRecvBuffer() != SWHV_OK) {
        (void)__atomic_fetch_add(&g_ulSwhvtest[97], 1u, __ATOMIC_RELAXED);
    }
    (void)__atomic_fetch_add(&g_ulSwhvtest[164], 1u, __ATOMIC_RELAXED);
    SwhvRecvTimerIdle();
    return 0;
}

int SWHV_ProcReportVideoH323Packet(JVQV_S_MESSAGE *msg)
{
    const u32 s = msg->usSubMsgID >> 8;
    void *buf = reinterpret_cast<void *>(msg->ulParam1);
    if (buf == nullptr) {
        SWHV_ERR_TRACE("ChnNo[%d]: Param 1 is null.", static_cast<int>(s));
        return 1;
    }
    if (s < 96 || s > 107) {
        SWHV_ERR_TRACE(s < 96 ? "ChnNo[%d] is too small." : "ChnNo[%d] is too big.", static_cast<int>(s));
        GiveBackReport(JVQV_INVALID_U32, buf);
        return 1;
    }
    const u32 i = s - 96;
    if (msg->ulParam2 >= SWHV_BUF_LEN || msg->ulParam2 < kMinReportLen) {
        /* The packet and its trailer fit one buffer, and hold at least an RTP header. */
        SWHV_ERR_TRACE("ChnNo[%d]: report length[%u] is invalid.", static_cast<int>(s), msg->ulParam2);
        GiveBackReport(i, buf);
        return 1;
    }
    if (i >= JVQV_GetMaxLocChanNum()) {
        SWHV_ERR_TRACE("Fatal error, PrcoMsgFromVid, chanNO[%u] error!", i);
        GiveBackReport(JVQV_INVALID_U32, buf);
        return 1;
    }
    msg->ulParam2 -= kTrailerLen;
    SWHV_V2S_DATA_CHAN_S *dc = SWHV_GetV2SDataChanInfoByChanNO(i);
    if (dc == nullptr) {
        SWHV_ERR_TRACE("pstVidToSwhDataChan is null, ChanNO[%u]!", i);
        return 1;
    }
    if (dc->stEmptyQue.udwQueue == 0) {
        GiveBackReport(i, buf);
        SWHV_ERR_TRACE("PrcoMsgFromVid, vid channel[%d] not create!", static_cast<int>(i));
        return 1;
    }
    const u32 r = SWHV_GetRemChanNoByStreamNo(s);
    if (r == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("Get remote ChanNo from stmNo[%u] Fail!!!", s);
    }
    const u32 ret = SwhvProcSendOnePacket(r, buf, msg->ulParam2);
    if (ret != SWHV_OK) {
        SWHV_ERR_TRACE("SWHV_ProcSendOnePacket failed! chnNo[%u]", r);
    }
    GiveBackReport(i, buf);
    return static_cast<int>(ret);
}

int SwhvSendMouseInfo(JVQV_S_MESSAGE *msg)
{
    const u32 s = msg->usSubMsgID;
    void *buf = reinterpret_cast<void *>(msg->ulParam1);
    if (buf == nullptr) {
        SWHV_ERR_TRACE("ChnNo[%u]: Param 1 is null.", s);
        return 1;
    }
    if (msg->ulParam2 >= SWHV_BUF_LEN) {
        SWHV_ERR_TRACE("ChnNo[%u]:Package length[%d] is too large.", s, static_cast<int>(msg->ulParam2));
        (void)JVQV_ReturnBuffer(buf, msg->ulParam2, kMouseBufType);
        return 1;
    }
    const u32 r = SWHV_GetRemChanNoByStreamNo(s);
    if (r == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("Get ChanNo Fail!!!");
    }
    const u32 ret = SwhvProcSendOnePacket(r, buf, msg->ulParam2);
    (void)JVQV_ReturnBuffer(buf, msg->ulParam2, kMouseBufType);
    if (ret != SWHV_OK) {
        SWHV_ERR_TRACE("Send Mouse packet fail.");
        return static_cast<int>(ret);
    }
    return 0;
}

u32 SwhvSendMjpegStream(u32 strmNo, const char *data, u32 length)
{
    const u32 c = SWHV_GetSwhvChanNoByStrmNo(1, strmNo);
    if (c == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("invalid remote swh chanNo");
        return SWHV_ERR_CHAN_RANGE;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
    if (chan == nullptr) {
        SWHV_ERR_TRACE("swhvChan[%u] is NULL.", c);
        return SWHV_ERR_NULL;
    }
    const u32 q = SwhvGetShareQHandleByStmNo(strmNo);
    SWHV_INFO_TRACE("swhvChan->stmNO=%u stmNo=%u chanNo=%u swhvChan->udwSndChanStatus=%u queId=%#x", chan->stmNO, strmNo,
                    c, chan->udwSndChanStatus, q);
    if (chan->udwSndChanStatus != 1 || q == 0 || chan->stmNO != strmNo) {
        SWHV_ERR_TRACE("udwSndChanStatus is not ON chanNo=%u stmNo=%u", c, strmNo);
        return SWHV_ERR;
    }
    OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(q, 0);
    if (b == nullptr || b->pData == nullptr) {
        SWHV_ERR_TRACE("OsShmAdvancedMemAllocBuffer failed chanNo=%u stmNo=%u queId=%#x", c, strmNo, q);
        if (b != nullptr) {
            (void)OsShmAdvancedMemFreeBuffer(b);
        }
        return SWHV_ERR;
    }
    if (b->dataLen < length) {
        SWHV_ERR_TRACE("queBuf[%#x] error bufDataLen=%u dataLen=%u", b->buffId, b->dataLen, length);
        (void)OsShmAdvancedMemFreeBuffer(b);
        return SWHV_ERR;
    }
    std::memcpy(b->pData, data, length);
    b->dataLen = length;
    OsShmBuffer *one[1] = { b };
    if (OsShmAdvancedWriteBulkQueue(q, one, 1) != 0) {
        SWHV_ERR_TRACE("OsShmAdvancedWriteBulkQueue failed, queBuf[%#x]", b->buffId);
        (void)OsShmAdvancedMemFreeBuffer(b);
        return SWHV_ERR;
    }
    return SWHV_OK;
}

int SwhvProcMjpegStream(JVQV_S_MESSAGE *msg)
{
    const u32 s = 96u + msg->usSubMsgID;
    void *buf = reinterpret_cast<void *>(msg->ulParam1);
    if (buf == nullptr) {
        SWHV_ERR_TRACE("stmNo[%d]: Param 1 is null.", static_cast<int>(s));
        return 1;
    }
    if (msg->usSubMsgID >= SWHV_LOC_CHAN_NUM || msg->ulParam2 >= kMjpegMaxLen) {
        SWHV_ERR_TRACE(msg->usSubMsgID >= SWHV_LOC_CHAN_NUM ? "stmNo[%d] is too big."
                                                           : "stmNo[%d]:Package length[%d] is too big.",
                       static_cast<int>(s), static_cast<int>(msg->ulParam2));
        (void)JVQV_ReturnBuffer(buf, kMjpegMaxLen, kMjpegBufType);
        return 1;
    }
    SWHV_INFO_TRACE("recv mjpet stream, stmNo=%u", s);
    (void)SwhvSendMjpegStream(s, static_cast<const char *>(buf), msg->ulParam2);
    (void)JVQV_ReturnBuffer(buf, kMjpegMaxLen, kMjpegBufType);
    return 0;
}

int Swhv_DestoryOneQueue(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    const u32 h = static_cast<u32>(msg->ulParam1 & 0xFFFFFFFFu);
    /* The stream is retired once every buffer the switch held is back (the
     * retire waits on that), so nothing reads the queue but this drain: it
     * gives back what the writer left there and ends when the queue is
     * empty. With callbacks the switch reads no queue of its own, and there
     * is nothing to drain. */
    FindStrmNoAndDestroyQueue(h);
    SWHV_CALLBACK_S cb;
    SwhvGetCallback(&cb);
    u32 pass = 0;
    for (; cb.allocate == nullptr && pass < kDrainPasses; ++pass) {
        QueueBuffer *got[SWHV_READ_BATCH] = {};
        const u32 n = cb.read != nullptr ? cb.read(h, got, SWHV_READ_BATCH)
                                         : OsShmAdvancedReadBulkQueue(h, 0, got, SWHV_READ_BATCH);
        if (n == 0) {
            break;
        }
        for (u32 i = 0; i < n && i < SWHV_READ_BATCH; ++i) {
            if (cb.free != nullptr) {
                (void)cb.free(got[i]);
            } else {
                (void)OsShmAdvancedMemFreeBuffer(got[i]);
            }
            got[i] = nullptr;
        }
    }
    if (cb.allocate == nullptr && pass == kDrainPasses) {
        SWHV_INFO_TRACE("try too many times to free buffer, queueId[%#x]", h);
        SWHV_DEBUG_LOG("INFO: try too many times to free buffer, queueId[%#x]", h);
    }
    const int r = OsShmAdvancedDestroyQueue(h, "VIDEO");
    if (r != 0) {
        SWHV_INFO_TRACE("OsShmAdvancedDesotryQueue queueId[%u] ret[%d]", h, r);
        SWHV_DEBUG_LOG("INFO: OsShmAdvancedDesotryQueue queueId[%u] ret[%d]", h, r);
    }
    return r;
}

}  // extern "C"

/*
 * The receive side of the switch: every 10 ms one pass over the remote
 * channels reads up to 128 packets from each channel's shared queue
 * (swhv_shareq.cpp) and hands each to the remote-stream task in a 2048-byte
 * engine buffer (message 0x203c), the RTP header extension removed, or, for
 * the screen-share mouse channel, the payload to the mouse task (0x203e).
 * Every queue buffer goes back after its packet was handled. All runs on the
 * SWHV thread.
 */
#include "swhv_internal.h"

namespace {

constexpr u32 kRtpFixedLen = 12;
constexpr u32 kMouseMinWhole = 39;
constexpr u32 kMouseMaxLen = 24576;
constexpr u32 kRtpBufType = 2;
constexpr u32 kMouseBufType = 1;

void Count(u32 index) { (void)__atomic_fetch_add(&g_ulSwhvtest[index], 1u, __ATOMIC_RELAXED); }

/* Length of the fixed header and CSRC list, and with the extension behind them; false when it does not fit. */
bool HeaderLength(const u8 *p, u32 len, bool *ext, u32 *headLen, u32 *extLen)
{
    const u32 csrcEnd = kRtpFixedLen + 4u * (p[0] & 0x0Fu);
    *ext = (p[0] & 0x10u) != 0;
    *extLen = 0;
    if (!*ext) {
        *headLen = csrcEnd;
        return csrcEnd <= len;
    }
    if (csrcEnd + 4 > len) {
        return false;
    }
    const u32 words = (static_cast<u32>(p[csrcEnd + 2]) << 8) | p[csrcEnd + 3];
    *extLen = 4 + 4 * words;
    *headLen = csrcEnd + *extLen;
    return true;
}

bool Send(u32 receiver, u16 id, u16 sub, u32 bufType, void *buf, u32 len)
{
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = bufType;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = len;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_SWHV, cpu, receiver, &m) == JVQV_OK;
}

void GiveBack(void *buf, u32 len, u32 type)
{
    if (JVQV_ReturnBuffer(buf, len, type) != 1) {
        SWHV_ERR_TRACE("return QSDE buff failed.");
    }
}

}  // namespace

extern "C" {

u32 SWHV_SendRtpPackageToDecoder(QueueBuffer *buffer, const SWHV_RTP_HEADER *header, SWHV_CHAN_INFO_S *chan)
{
    if (buffer == nullptr || header == nullptr || chan == nullptr) {
        SWHV_ERR_TRACE(buffer == nullptr ? "rtpFullBuf is null!" : header == nullptr ? "rtpHeader is null!"
                                                                                     : "swhvChan is null!");
        return SWHV_ERR;
    }
    if (SWHV_GetS2VDataChanInfoByChanNO(chan->udwS2VDataChanNo) == nullptr) {
        SWHV_ERR_TRACE("pstS2VDataChan is null.");
        return SWHV_ERR_NULL;
    }
    Count(140);
    u8 *out = static_cast<u8 *>(JVQV_GetBuffer(kRtpBufType, SWHV_BUF_LEN));
    if (out == nullptr) {
        ++chan->stCnt.GetVidEmpyBufFromSWHFail;
        SWHV_ERR_TRACE("JVQV_GET_QSDE_BUFF failed!");
        return SWHV_ERR;
    }
    Count(141);
    std::memset(out, 0, SWHV_BUF_LEN);
    ++chan->stCnt.GetVidEmpyBufFromSWHOk;
    const u8 *p = buffer->pData;
    const u32 len = buffer->dataLen;
    bool ext = false;
    u32 headLen = 0;
    u32 extLen = 0;
    if (len < kRtpFixedLen || !HeaderLength(p, len, &ext, &headLen, &extLen)) {
        Count(71);
        GiveBack(out, SWHV_BUF_LEN, kRtpBufType);
        return SWHV_ERR;
    }
    u32 outLen;
    if (!ext) {
        if (len > SWHV_BUF_LEN) {
            SWHV_ERR_TRACE("memcpy_s Err, srcDataLen[%u]", len);
            Count(74);
            GiveBack(out, SWHV_BUF_LEN, kRtpBufType);
            return SWHV_ERR;
        }
        std::memcpy(out, p, len);
        outLen = len;
        Count(144);
    } else {
        Count(142);
        if (len <= headLen) {
            outLen = 0;  /* nothing behind the extension */
        } else {
            /* The fixed header and the CSRC list stay; the extension behind them goes. */
            const u32 keep = headLen - extLen;
            const u32 payload = len - headLen;
            if (keep + payload > SWHV_BUF_LEN) {
                SWHV_ERR_TRACE("invalid param, destDataLen[%llu], srcDataLen[%u]",
                               static_cast<unsigned long long>(SWHV_BUF_LEN - keep), payload);
                Count(73);
                GiveBack(out, SWHV_BUF_LEN, kRtpBufType);
                return SWHV_ERR;
            }
            std::memcpy(out, p, keep);
            out[0] = static_cast<u8>(out[0] & ~0x10u);
            std::memcpy(out + keep, p + headLen, payload);
            outLen = keep + payload;
            Count(143);
        }
    }
    if (!Send(TASKIDX_VRMS, SWHV_MSG_TO_VRMS, static_cast<u16>(chan->stmNO & 0xFFu), kRtpBufType, out, outLen)) {
        GiveBack(out, SWHV_BUF_LEN, kRtpBufType);
        ++chan->stCnt.SndToVidFullBufFail;
        Count(77);
        return SWHV_ERR;
    }
    ++chan->stCnt.SndToVidFullBufOk;
    Count(145);
    return SWHV_OK;
}

u32 SWHV_ProcRemoteSite(u32 chanNo, QueueBuffer *buffer)
{
    Count(146);
    SWHV_CHAN_INFO_S *chan = chanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (chan == nullptr) {
        return SWHV_ERR_NULL;
    }
    Count(147);
    SWHV_RefreshIFrameCount(chan);
    if (buffer == nullptr || buffer->pData == nullptr || buffer->dataLen < kRtpFixedLen) {
        SWHV_ERR_TRACE("fatal error, rtp buf is nullptr or len[%u] error, chanNO: %d.",
                       buffer != nullptr ? buffer->dataLen : 0u, static_cast<int>(chanNo));
        Count(78);
        return SWHV_ERR;
    }
    Count(148);
    const SWHV_RTP_HEADER *h = reinterpret_cast<const SWHV_RTP_HEADER *>(buffer->pData);
    const u32 seq = (static_cast<u32>(h->aucSeq[0]) << 8) | h->aucSeq[1];
    if (chan->udwFirstPktFlag == 0) {
        SWHV_INFO_TRACE("stmNo[%u] recv 1st page num[%u]", chan->stmNO, seq);
        SWHV_DEBUG_LOG("INFO: stmNo[%u] recv 1st page num[%u]", chan->stmNO, seq);
        chan->udwFirstPktFlag = 1;
        Count(149);
    }
    if (chan->udwFirstFrameFlag == 0 && (h->ucMpt & 0x80u) != 0) {
        SWHV_INFO_TRACE("stmNo[%u] recv 1st fr", chan->stmNO);
        SWHV_DEBUG_LOG("INFO: stmNo[%u] recv 1st fr", chan->stmNO);
        chan->udwFirstFrameFlag = 1;
    }
    u32 &latest = chan->stCnt.udwLatestRtpSeqNum;
    Count(150);
    if (latest != 0 && seq != latest + 1 && !(latest == 0xFFFF && seq == 0)) {
        ++chan->stCnt.udwDisconRtpSeqNum;
        Count(151);
    }
    latest = seq;
    ++chan->udwPkgs;
    if (SWHV_SendRtpPackageToDecoder(buffer, h, chan) != SWHV_OK) {
        Count(79);
    }
    Count(152);
    return SWHV_OK;
}

u32 SWHV_CalculateRtpHeadLen(u32 *payloadLength, u32 *headerLength, const QueueBuffer *buffer)
{
    if (buffer == nullptr || buffer->pData == nullptr) {
        *payloadLength = 0;
        *headerLength = 0;
        SWHV_ERR_TRACE(buffer == nullptr ? "mouseBuff is NULL" : "mouseBuff pData is NULL");
        Count(buffer == nullptr ? 65 : 66);
        return SWHV_OK;
    }
    *payloadLength = buffer->dataLen;
    if (buffer->dataLen <= kMouseMinWhole) {
        return SWHV_OK;
    }
    bool ext = false;
    u32 head = 0;
    u32 extLen = 0;
    if (!HeaderLength(buffer->pData, buffer->dataLen, &ext, &head, &extLen) || head > buffer->dataLen) {
        return SWHV_ERR;
    }
    *headerLength = head;
    *payloadLength = buffer->dataLen - head;
    return SWHV_OK;
}

u32 SWHV_ProcRemoteScreenShareMouseInfo(u32 chanNo, QueueBuffer *buffer)
{
    SWHV_CHAN_INFO_S *chan = chanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (chan == nullptr) {
        return SWHV_ERR_NULL;
    }
    if (SWHV_GetS2VDataChanInfoByChanNO(chan->udwS2VDataChanNo) == nullptr) {
        SWHV_ERR_TRACE("s2VDataChan is null.");
        return SWHV_ERR_NULL;
    }
    if (buffer == nullptr || buffer->pData == nullptr) {
        return SWHV_OK;
    }
    u32 payload = 0;
    u32 head = 0;
    if (SWHV_CalculateRtpHeadLen(&payload, &head, buffer) != SWHV_OK) {
        /* A header whose extension runs past the packet: dropped. */
        SWHV_ERR_TRACE("mouse packet header overruns it, length:%u!", buffer->dataLen);
        Count(67);
        return SWHV_ERR;
    }
    Count(138);
    if (payload == 0 || payload > kMouseMaxLen) {
        SWHV_ERR_TRACE("get mouse buff failed length:%u!", payload);
        Count(67);
        return SWHV_ERR;
    }
    void *out = JVQV_GetBuffer(kMouseBufType, payload);
    if (out == nullptr) {
        SWHV_ERR_TRACE("get mouse buff failed length:%u!", payload);
        Count(67);
        return SWHV_ERR;
    }
    std::memcpy(out, buffer->pData + head, payload);
    Count(139);
    if (!Send(TASKIDX_VMOUSE, SWHV_MSG_AUX_MOUSE_STM, static_cast<u16>(chan->stmNO & 0xFFFFu), kMouseBufType, out,
              payload)) {
        SWHV_ERR_TRACE("send mouse info failed length:%u!", payload);
        Count(69);
        GiveBack(out, payload, kMouseBufType);
        return SWHV_ERR;
    }
    return SWHV_OK;
}

u32 SWHV_ProcOneChnRecvBuffer(u32 n, QueueBuffer **buffers, SWHV_CHAN_INFO_S *chan)
{
    if (buffers == nullptr || chan == nullptr) {
        SWHV_ERR_TRACE("input is null!");
        Count(87);
        return SWHV_ERR;
    }
    u32 result = SWHV_ERR;
    for (u32 i = 0; i < n; ++i) {
        if (buffers[i] == nullptr) {
            Count(88);
            break;
        }
        if (chan->ucIsMouseChan == 1) {
            result = SWHV_ProcRemoteScreenShareMouseInfo(chan->udwSwhvChanNo, buffers[i]);
            if (result != SWHV_OK) {
                SWHV_ERR_TRACE("Process Mouse info failed ");
                Count(90);
            }
        } else {
            result = SWHV_ProcRemoteSite(chan->udwSwhvChanNo, buffers[i]);
            if (result != SWHV_OK) {
                SWHV_ERR_TRACE("Process remote H323 site fail.");
                Count(89);
            }
        }
        (void)SwhvOsFreeQueueBuff(chan->stmNO, buffers[i]);
        buffers[i] = nullptr;
    }
    return result;
}

u32 SWHV_ProcRecvBuffer(void)
{
    QueueBuffer *slots[SWHV_READ_BATCH];
    for (u32 c = 0; c < SWHV_REM_CHAN_NUM; ++c) {
        SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
        if (chan == nullptr) {
            SWHV_ERR_TRACE("GetSwhvChanInfoByChanNo %u fail", c);
            SWHV_DEBUG_LOG("ERROR: GetSwhvChanInfoByChanNo %u fail", c);
            Count(91);
            continue;
        }
        const u32 handle = SwhvGetSwhvShareQHandleByChanNo(chan->stmNO);
        if (handle == 0 || handle == 1 || handle == JVQV_INVALID_U32) {
            Count(92);
            continue;
        }
        if (chan->stmNO == JVQV_INVALID_U32 || chan->udwRecvUsed == 0) {
            Count(93);
            continue;
        }
        SWHV_CALLBACK_S cb;
        SwhvGetCallback(&cb);
        const bool callbackMode = cb.free != nullptr;
        if (callbackMode && CallBackAllocBuff(chan->stmNO, slots) != SWHV_OK) {
            SWHV_ERR_TRACE("Try Alloc Buff Fail.");
            for (QueueBuffer *&b : slots) {
                if (b != nullptr) {
                    (void)SwhvOsFreeQueueBuff(chan->stmNO, b);
                    b = nullptr;
                }
            }
            continue;
        }
        if (!callbackMode) {
            std::memset(slots, 0, sizeof(slots));
        }
        Count(162);
        const u32 n = SwhvOsReadBulkQueue(chan->stmNO, false, slots, SWHV_READ_BATCH);
        if (n == 0) {
            Count(95);
            CallBackFreeBuff(chan->stmNO, slots, 0);
            continue;
        }
        if (SWHV_ProcOneChnRecvBuffer(n, slots, chan) != SWHV_OK) {
            Count(96);
            SWHV_ERR_TRACE("Recv Buffer Fail.");
        }
        CallBackFreeBuff(chan->stmNO, slots, n);
    }
    return SWHV_OK;
}

}  // extern "C"

namespace {

// Where a packet's payload starts: after the CSRC list, and for H.263 (payload type 34 sent) after its payload header.
u32 PayloadOffset(const u8 *pkt, u32 len, bool h263)
{
    u32 off = 12 + 4u * (pkt[0] & 0x0F);
    if (h263 && off < len) {
        const u8 head = pkt[off];
        off += (head & 0x80) == 0 ? 4 : 8;  // mode A, or B/C (F bit)
        off += (head & 0x40) != 0 ? 4 : 0;  // P bit
    }
    return off;
}

}  // namespace

extern "C" {

u32 SWHV_ReceiveRTPPackages(SWHV_CHAN_INFO_S *chan, int budget)
{
    SWHV_V2S_DATA_CHAN_S *dc = chan != nullptr ? SWHV_GetV2SDataChanInfoByChanNO(chan->udwV2SDataChanNo) : nullptr;
    if (dc == nullptr) {
        SWHV_ERR_TRACE("L&M,pstV2SDataChan[%d]is NULL.", chan != nullptr ? static_cast<int>(chan->udwV2SDataChanNo) : -1);
        return SWHV_ERR;
    }
    const bool h263 = chan->stSendAttrib.udwVidPT == 34;
    for (int i = 0; i < 64 && budget >= 800; ++i) {
        JVQV_S_MESSAGE msg;
        if (JVQV_q_receive(dc->udwFullQueId, 0, &msg, sizeof(msg)) != sizeof(msg)) {
            break;
        }
        --dc->FQLh;
        ++dc->FQGtOK;
        ++chan->stCnt.RevFullBufFromVidOk;
        SWHV_INFO_TRACE("recv msg[%d] dataLen[%u]", i, msg.ulParam2);
        u8 *buf = reinterpret_cast<u8 *>(msg.ulParam1);
        if (buf == nullptr) {
            break;
        }
        const u32 len = msg.ulParam2 < 2048 ? msg.ulParam2 : 2048;
        const u32 off = len >= 12 ? PayloadOffset(buf, len, h263) : len;
        budget -= static_cast<int>(len > off ? len - off : 0);
        if (chan->pstSecRstRcvHandle == nullptr) {
            dc->pfnReturn(buf, 2048);
            continue;
        }
        void *fec = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
        if (fec == nullptr) {
            dc->pfnReturn(buf, 2048);
            continue;
        }
        std::memcpy(fec, buf, len);
        dc->pfnReturn(buf, 2048);
        const u32 r = SwhvSecDecProcess(chan->pstSecRstRcvHandle, fec, len);
        if (r != SWHV_OK) {
            SWHV_ERR_TRACE("fatal error, call EcDecProcess restor lc fail ret(%d) Len(%d).", static_cast<int>(r),
                           static_cast<int>(len));
            if (r >= 0x82000000u && r <= 0x8200000Fu &&
                SwhReturnBufToBufPool(SwhGetSecBufPoolHandle(), fec) != SWHV_OK) {
                SWHV_ERR_TRACE("Return empty buf fail.");
            }
        }
    }
    if (budget < 800) {
        chan->udwSendBandLimit = static_cast<u32>(budget < 0 ? 0 : budget);
    }
    return SWHV_OK;
}

}  // extern "C"

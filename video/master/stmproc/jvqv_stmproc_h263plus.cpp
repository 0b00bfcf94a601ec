/*
 * jvqv_stmproc_h263plus: H.263+ packing (RFC 4629). The encoder hands a
 * picture over as groups with their end bits; groups are gathered into
 * packets of at most H263MaxPktLen bytes, every packet realigned to whole
 * bytes behind the 2-byte payload header, an incomplete last byte carried
 * into the next packet.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

// Turns H.263+ pictures, delivered as groups that may end inside a byte, into RTP packets and
// sends each one on. JVQVH263PlusPackRun copies the groups into a staging buffer and sends the
// staged bytes when the next group would pass H263MaxPktLen or the picture ends.
// JVQVStmProcPackH263PlusRtp builds the packet in a second buffer, and JVQVH263PlusCap hands it
// over. What is carried between messages lives in the channel's stRawStmInfo, so the messages of
// one channel have to be processed in order and one at a time.
constexpr u32 kRtpHead = 12;
constexpr u32 kPlusHead = 2;
constexpr u32 kPlusPt = 101;
constexpr u32 kStageLimit = 1500;
constexpr u32 kEndLimit = 1478615;
// Offsets of the staged bytes in the staging buffer, for a picture's first packet and for later
// ones. Copying and sending both choose by the same first flag, so it must not change while bytes
// are staged.
constexpr u32 kFirstLead = 16;
constexpr u32 kLaterLead = 20;
constexpr u32 kLastLimit = 2037;

const u8 *DataOf(const JVQV_STMPROC_H263_RAW_STM_S *stm)
{
    return reinterpret_cast<const u8 *>(stm) + JVQV_STMPROC_H263_DATA_AT;
}

u8 *GetPacketBuf(JVQV_STMPROC_SEND_CHN_S *chn)
{
    u32 want = JVQV_STMPROC_RTP_BUF_LEN;
    return chn->pfnGetBuf == nullptr ? nullptr
                                     : static_cast<u8 *>(chn->pfnGetBuf(&want, JVQV_STMPROC_BUF_SEND_RTP));
}

// Clears the pointer too, so the next JVQVH263PlusPackCopy fetches a new staging buffer. The
// packet buffer in pucH263PlusRtpBuf is not touched.
void DropStaged(JVQV_STMPROC_SEND_CHN_S *chn)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    if (r.pucRawStmBuf != nullptr) {
        chn->pfnRtnBuf(r.pucRawStmBuf, JVQV_STMPROC_RTP_BUF_LEN, JVQV_STMPROC_BUF_SEND_RTP);
        r.pucRawStmBuf = nullptr;
    }
    r.CurDataSize = 0;
}

void PutBe(u8 *p, u32 v, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        p[i] = static_cast<u8>(v >> (8u * (n - 1u - i)));
    }
}

/* Appends the bits of src from bit 'from' to bit 'to' (exclusive) at bit 'at' of dst. */
u32 CopyBits(u8 *dst, u32 at, const u8 *src, u32 from, u32 to)
{
    // Bits run from the most significant down. Only one bits are written, by OR, so the
    // destination has to be zeroed beforehand; a zero bit leaves whatever was there.
    for (u32 b = from; b < to; ++b, ++at) {
        const u32 bit = (src[b / 8u] >> (7u - b % 8u)) & 1u;
        if (bit != 0) {
            dst[at / 8u] = static_cast<u8>(dst[at / 8u] | (0x80u >> (at % 8u)));
        }
    }
    return at;
}

/* The packet on to VLCM behind its trailer, or to the FEC. 0 on success. */
u32 JVQVH263PlusCap(JVQV_STMPROC_SEND_CHN_S *chn, u8 *packet, u32 pktLen)
{
    if (chn == nullptr || packet == nullptr) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    (void)JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_ENC_BEFORE_SEC, chn->stChnPublic.udwChnID, packet, pktLen);
    if (chn->stEncConfig.udwSecCap > 0 && chn->SecCtrlEncMng.pSecEncHandle != nullptr) {
        const bool sec6 = chn->stEncConfig.udwSecCap == 5;
        if (sec6) {
            JVQV_LOG(JVQV_LOG_ERROR, "Chn[%u] SEC6 dose not support H263 or h263+\n", chn->stChnPublic.udwChnID);
        }
        if (sec6 || JVQVStmSecRtpEncProcess(chn, packet, pktLen) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "VidStmProcPackH263RawStm: udwChanlNO %d sec process a 263 rtp packet fail!",
                     chn->stChnPublic.udwChnID);
            DropStaged(chn);
            return JVQV_ERR;
        }
        DropStaged(chn);
        return JVQV_OK;
    }
    u32 trailer[3] = {chn->stEncConfig.udwEncNo, 0, JVQV_STMPROC_TRAILER_END};
    std::memcpy(packet + pktLen, trailer, sizeof(trailer));
    const u32 staged = r.CurDataSize;
    DropStaged(chn);
    r.CurDataSize = staged;  // cleared by the caller once the packet is out
    r.SndSeqNum = (r.SndSeqNum + 1u) % 65536u;
    JVQV_STMPROC_MSG_S msg{};
    msg.udwBufId = JVQV_STMPROC_BUF_SEND_RTP;
    msg.udwHasBuf = 1;
    msg.usMsgID = JVQV_STMPROC_MSG_SEND_RTP;
    msg.ulParam1 = reinterpret_cast<u64>(packet);
    msg.ulParam2 = pktLen + JVQV_STMPROC_TRAILER_LEN;
    if (JVQVStmProcChnSendMsgToAPP(&msg, 1, nullptr, 0) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d send last h263+ rtp packet, but fail to send rtp to app!\n",
                 chn->stEncConfig.udwEncNo);
        // pucH263PlusRtpBuf stays set, so the next packet is built in the same buffer instead of a
        // new one.
        return JVQV_ERR;
    }
    r.pucH263PlusRtpBuf = nullptr;  // the receiver owns it now
    return JVQV_OK;
}

/* Stages group i behind what is staged. 0 also for a group skipped for its size. */
u32 JVQVH263PlusPackCopy(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm, u32 i, bool first,
                         u32 avail)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    const u32 encNo = chn->stEncConfig.udwEncNo;
    if (r.pucRawStmBuf == nullptr) {
        r.pucRawStmBuf = GetPacketBuf(chn);
        if (r.pucRawStmBuf == nullptr) {
            JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, fail to get a free buf, size %d!\n", encNo,
                     JVQV_STMPROC_RTP_BUF_LEN);
            return JVQV_ERR;
        }
        r.CurDataSize = 0;
    }
    u8 *stage = r.pucRawStmBuf + (first ? kFirstLead : kLaterLead);
    // The last packet ended inside a byte. That byte, kept in LastByte, opens the new packet's
    // data, and DataSbit tells how many of its leading bits have already gone out.
    if (r.LastFlag != 0) {
        stage[0] = static_cast<u8>(r.LastByte);
        r.CurDataSize = 1;
    }
    const u32 end = stm->astGroup[i].udwEndBit;
    // A byte shared with the group before is already staged, so copying starts at the next whole
    // byte. With end bits 83 and 200, bytes 11 to 24 are copied, 14 in all.
    const u32 from = i == 0 ? 0u : (stm->astGroup[i - 1].udwEndBit + 7u) / 8u;
    const u32 to = i == 0 ? stm->astGroup[0].udwLen : (end + 7u) / 8u;
    const u32 count = to > from ? to - from : 0u;
    // For group 0 the copy ends at udwLen, not at the end bit, so both are held against avail; the
    // LastByte read below relies on the second. The kEndLimit test also rejects end bits so large
    // that adding 7 would wrap.
    if (r.CurDataSize + count > kStageLimit || end / 8u > kEndLimit || to > avail || (end + 7u) / 8u > avail) {
        JVQV_LOG(JVQV_LOG_ERROR, "(EncNo.%d):i=%d, CpyLth=%d,GrpSz=%d,CurDtSz=%d(%d-%d)!", encNo, i, count,
                 stm->astGroup[i].udwLen, r.CurDataSize, end, i == 0 ? 0u : stm->astGroup[i - 1].udwEndBit);
        r.LastFlag = 0;
        return JVQV_OK;
    }
    std::memcpy(stage + r.CurDataSize, DataOf(stm) + from, count);
    r.CurDataSize += count;
    r.LastFlag = 0;
    r.LastByte = end % 8u != 0 ? DataOf(stm)[end / 8u] : 0u;  // inside the group's bytes
    // Bits of the last staged byte that lie behind the group's end: end bit 83 gives 5, end bit 88
    // gives 0.
    r.DataEbit = (8u - end % 8u) % 8u;
    return JVQV_OK;
}

// Sends what was staged before group i; that group is not in the packet and is copied by the
// caller afterwards.
u32 JVQVH263PlusPackSendOver(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm, u32 i, bool first,
                             u32 ts)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    const u32 encNo = chn->stEncConfig.udwEncNo;
    if (r.pucRawStmBuf == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, i = %d, stRawStmInfo.pucRawStmBuf is NULL, ERROR!\n", encNo, i);
        return JVQV_ERR;
    }
    const u32 marker = r.CurDataSize == 0 && i + 1 == stm->GroupNumber && stm->udwFrameEnd != 0 ? 1u : 0u;
    u32 pktLen = 0;
    const u8 *staged = r.pucRawStmBuf + (first ? kFirstLead : kLaterLead);
    if (JVQVStmProcPackH263PlusRtp(chn, staged, first ? 0u : r.DataSbit, r.DataEbit, r.CurDataSize, marker,
                                   r.SndSeqNum, ts, &pktLen) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, fail to pack a H263+ rtp, size %d, MaxPktLen %d, groupsize %d!\n", encNo,
                 r.CurDataSize, r.H263MaxPktLen, stm->astGroup[i].udwLen);
        return JVQV_ERR;
    }
    if (JVQVH263PlusCap(chn, r.pucH263PlusRtpBuf, pktLen) != 0) {
        return JVQV_ERR;
    }
    r.SeqNum = (r.SeqNum + 1u) % 65536u;
    r.CurDataSize = 0;
    // With DataEbit 5 the shared byte has to be staged again, and DataSbit marks its first 3 bits
    // as sent.
    r.LastFlag = r.DataEbit >= 1 && r.DataEbit <= 7 ? 1u : 0u;
    r.DataSbit = r.DataEbit == 0 ? 0u : 8u - r.DataEbit;
    if (marker != 0) {
        r.udwPreBit = 0;
        r.udwPreByte = 0;
    }
    return JVQV_OK;
}

// Sends the picture's last packet with the marker set. An ebit of 0 sends the last byte whole, and
// the carry state is cleared so that the next picture starts on a byte boundary.
u32 JVQVH263PlusPackSend(JVQV_STMPROC_SEND_CHN_S *chn, bool first, u32 ts)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    const u32 lead = first ? kFirstLead : kLaterLead;
    if (r.pucRawStmBuf == nullptr || lead + r.CurDataSize >= kLastLimit) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, Frame End, but stRawStmInfo.pucRawStmBuf is NULL or Len %d Error",
                 chn->stEncConfig.udwEncNo, r.CurDataSize);
        return JVQV_ERR;
    }
    u32 pktLen = 0;
    if (JVQVStmProcPackH263PlusRtp(chn, r.pucRawStmBuf + lead, first ? 0u : r.DataSbit, 0, r.CurDataSize, 1,
                                   r.SndSeqNum, ts, &pktLen) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "VidStmProcPackH263RawStm: udwEncNO %d, fail to pack last H263+ rtp, size %d!",
                 chn->stEncConfig.udwEncNo, r.CurDataSize);
        return JVQV_ERR;
    }
    if (JVQVH263PlusCap(chn, r.pucH263PlusRtpBuf, pktLen) != 0) {
        return JVQV_ERR;
    }
    r.SeqNum = (r.SeqNum + 1u) % 65536u;
    r.CurDataSize = 0;
    r.FirstPkt = 0;
    r.LastFlag = 0;
    r.DataSbit = 0;
    r.udwPreBit = 0;
    r.udwPreByte = 0;
    return JVQV_OK;
}

u32 JVQVH263PlusPackRun(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm, u32 ts, u32 avail)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    bool first = stm->udwFrameStart != 0 || r.FirstPkt != 0;
    const u32 n = stm->GroupNumber;
    for (u32 i = 0; i < n; ++i) {
        // Nothing staged (the group before did not fit the staging limit): nothing to send first.
        if (i > 0 && r.CurDataSize != 0 && r.CurDataSize + stm->astGroup[i].udwLen > r.H263MaxPktLen) {
            if (JVQVH263PlusPackSendOver(chn, stm, i, first, ts) != 0) {
                return JVQV_ERR;
            }
            first = false;
        }
        if (JVQVH263PlusPackCopy(chn, stm, i, first, avail) != 0) {
            return JVQV_ERR;
        }
        if (stm->udwFrameEnd != 0 && i + 1 == n) {
            if (JVQVH263PlusPackSend(chn, first, ts) != 0) {
                return JVQV_ERR;
            }
            first = false;
        }
    }
    // Staged bytes can wait for the next message, so first is kept: it still decides their offset
    // in the staging buffer and that their sbit is 0.
    r.FirstPkt = first ? 1u : 0u;
    return JVQV_OK;
}

}  // namespace

extern "C" {

// Joins the carried bits and the data into whole bytes and builds one packet from them. sbit and
// ebit count the bits to leave out of the first and last data byte. The packet is left in
// pucH263PlusRtpBuf for the caller to send; after a failure, a buffer already fetched is used by
// the next call.
u32 JVQVStmProcPackH263PlusRtp(JVQV_STMPROC_SEND_CHN_S *chn, const u8 *data, u32 sbit, u32 ebit, u32 len, u32 marker,
                               u32 seq, u32 ts, u32 *pktLen)
{
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstSendChn is null !");
        return JVQV_ERR;
    }
    const u32 encNo = chn->stEncConfig.udwEncNo;
    // The last test keeps the unsigned bit count below from going under zero: one byte with sbit 5
    // and ebit 4 is refused because 8 is less than 9.
    if (len == 0 || data == nullptr || pktLen == nullptr || sbit > 7 || ebit > 7 || 8u * len < sbit + ebit) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, source data lenght %d error!\n", encNo, len);
        return JVQV_ERR;
    }
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    u8 *buf = r.pucH263PlusRtpBuf != nullptr ? r.pucH263PlusRtpBuf : GetPacketBuf(chn);
    if (buf == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, fail to get a free buf for H263+ packet, size %d!", encNo,
                 JVQV_STMPROC_RTP_BUF_LEN);
        return JVQV_ERR;
    }
    r.pucH263PlusRtpBuf = buf;
    buf[0] = 0x80;
    buf[1] = static_cast<u8>((marker != 0 ? 0x80u : 0u) | kPlusPt);
    PutBe(buf + 2, seq, 2);
    PutBe(buf + 4, ts, 4);
    PutBe(buf + 8, chn->udwSsrc, 4);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "H263+: S %d, E %d, Len %d, Mark %d, PreBit %d, PreB 0x%04x.", sbit, ebit, len,
                  marker, r.udwPreBit, r.udwPreByte);
    // The carried bits, then the data's bits from S to the end less E.
    u8 *payload = buf + kRtpHead + kPlusHead;
    // Example: 11 bytes with ebit 5 and nothing carried give 83 bits, n 11 and plusEbit 5. Without
    // the marker, 10 bytes are sent and 3 bits are carried; the next packet then has sbit 3 and
    // udwPreBit 3.
    const u32 total = r.udwPreBit + 8u * len - sbit - ebit;
    u32 n = (total + 7u) / 8u;
    std::memset(payload, 0, n);
    u32 at = 0;
    const u8 pre = static_cast<u8>(r.udwPreByte);
    at = CopyBits(payload, at, &pre, 0, r.udwPreBit);
    at = CopyBits(payload, at, data, sbit, 8u * len - ebit);
    const u32 plusEbit = 8u * n - total;
    u32 p = 0;
    // Under RFC 4629 a set P bit stands for two leading zero bytes, so they are left out of the
    // payload. A payload of just those two bytes would be empty and is refused.
    if (n >= 2 && payload[0] == 0 && payload[1] == 0) {
        std::memmove(payload, payload + 2, n - 2);
        n -= 2;
        p = 1;
        if (n == 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "udwNewRtpLen[%d] is too smaller!\n", n);
            return JVQV_ERR;
        }
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "H263+:NewLen%d, Mark%d, PlusEbit%d, PreB 0x%03x.", n, marker, plusEbit,
                  r.udwPreByte);
    // Behind the marker packet nothing may wait for a later one, so a partly filled byte is sent
    // as it is. Otherwise it is taken off the packet and its upper bits open the next one.
    if (plusEbit == 0 || marker != 0) {
        r.udwPreBit = 0;
        r.udwPreByte = 0;
    } else {
        n -= 1;
        r.udwPreByte = payload[n];
        r.udwPreBit = 8u - plusEbit;
    }
    // P is the 0x04 bit of the first header byte; V, PLEN and PEBIT stay 0.
    buf[12] = static_cast<u8>(p << 2);
    buf[13] = 0;
    *pktLen = n + kRtpHead + kPlusHead;
    return JVQV_OK;
}

u32 JVQVStmProcPackH263PlusRawStm(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm, u32 mode,
                                  u32 ts, u32 avail)
{
    (void)mode;
    if (chn == nullptr || stm == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "input args are invalid! \n");
        return JVQV_ERR;
    }
    if (stm->GroupNumber > JVQV_STMPROC_H263_GROUP_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "GroupNumber %d error! ChnNo %d, CdcNo %d.\n", stm->GroupNumber,
                 chn->stChnPublic.udwChnID, chn->stEncConfig.udwEncNo);
        return JVQV_ERR;
    }
    chn->stRawStmInfo.CurFrmMark = stm->udwFrameEnd;
    chn->stRawStmInfo.CurFrmTimeStamp = ts;
    // A message without groups may still announce the start of a picture; the flag is kept for the
    // message that brings the first group.
    if (stm->GroupNumber == 0) {
        chn->stRawStmInfo.FirstPkt = (stm->udwFrameStart != 0 || chn->stRawStmInfo.FirstPkt != 0) ? 1u : 0u;
        return JVQV_OK;
    }
    return JVQVH263PlusPackRun(chn, stm, ts, avail);
}

}  // extern "C"

/*
 * jvqv_stmproc_legacy_recv: the receive branches of the older payloads.
 * H.263 (RFC 2190 modes A/B/C or the H.263+ payload) is rebuilt bit by bit
 * behind the frame head, because its packets may start and end inside a byte;
 * a picture start code ends the frame. UC264 packets are filtered by temporal
 * layer and loss before the payload module sees them. RTV frames are
 * delimited by the RTP timestamp. Each entry disposes of its packet buffer.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

// Size of the head that JVQVStmProcSendRawStm2Dec copies to the front of a finished frame.
// StartFrame leaves this room free, and the payload is written behind it.
constexpr u32 kHeadLen = sizeof(JVQV_STMPROC_RAW_STM_HEAD_S);
constexpr u32 kHeadBits = 8 * kHeadLen;
constexpr u32 kRtvMaxLen = 2048;
constexpr u32 kPacsiType = 30;
constexpr u32 kStapAType = 24;
constexpr u32 kUc264IgnoredPt = 123;

// The view of one received RTP packet; bytes past its end read as 0.
struct Pkt {
    // at() and Ts() check an index against len. Csrc(), Seq(), Marker(), X() and Pt() read p
    // directly, so they need the fixed RTP header to be there.
    const u8 *p;
    u32 len;
    u32 at(u32 i) const { return i < len ? p[i] : 0u; }
    u32 Csrc() const { return 4u * (p[0] & 0x0Fu); }
    // A first byte of 0x82 names two CSRC entries of four bytes, so the result is 12 + 8 = 20. A
    // header extension is not counted; the H.263 and RTV branches refuse packets that carry one.
    u32 PayloadAt() const { return 12 + Csrc(); }
    u16 Seq() const { return static_cast<u16>((p[2] << 8) | p[3]); }
    u32 Ts() const { return (at(4) << 24) | (at(5) << 16) | (at(6) << 8) | at(7); }
    u32 Marker() const { return p[1] >> 7; }
    bool X() const { return (p[0] & 0x10u) != 0; }
    u32 Pt() const { return p[1] & 0x7Fu; }
};

u32 DecNo(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return chn->stDecConfig.udwDecNo;
}

u32 ChnId(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return chn->stChnPublic.udwChnID;
}

// Gives the packet back to its pool; with no callback set it does nothing. The packet must not be
// read afterwards, and a path may call this just once.
void ReturnPacket(const JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(pkt, len, JVQV_STMPROC_BUF_RECV_RTP);
    }
}

u32 AbsDiff(u32 a, u32 b)
{
    return a > b ? a - b : b - a;
}

// A packet too short for its RTP header, CSRC list and payload header: dropped, counted.
u32 DropShort(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
    JVQV_LOG(JVQV_LOG_ERROR, "rtp packet length %u error. udwDecNo %u.\n", len, DecNo(chn));
    ReturnPacket(chn, pkt, len);
    return JVQV_ERR;
}

// Marks the channel as having no open frame: a null pucRawStmBuf is what the packet functions test
// before they call StartFrame. The buffer is not returned here, so it must have been handed on
// first. Timestamp and marker keep their old values.
void ClearFrameState(JVQV_STMPROC_RECV_RAW_INFO_S &raw)
{
    raw.pucRawStmBuf = nullptr;
    raw.udwCurDataSize = 0;
    raw.udwCurDataBits = 0;
    raw.udwWrBitOff = 0;
}

// The frame in progress to the decoder; the channel lets go of it either way.
void EndFrame(JVQV_STMPROC_RECV_CHN_S *chn, u32 tsDiff)
{
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    // A frame that ends inside a byte is logged but still sent. RTV frames keep the bit count at
    // 0, so this test concerns H.263 alone.
    if (raw.udwCurDataBits % 8 != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "whole frame raw stm len error! RecvChnNO(%d), DecNo(%d), DataSize(%d, %d).\n",
                 ChnId(chn), DecNo(chn), raw.udwCurDataSize, raw.udwCurDataBits % 8);
    }
    // Size, timestamp and marker are read from the raw state during this call, so the state may be
    // cleared only after it.
    if (JVQVStmProcSendRawStm2Dec(chn, tsDiff) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to send raw stm to dec! RecvChnNO(%d), DecNo(%d).\n", ChnId(chn), DecNo(chn));
    }
    ClearFrameState(raw);
}

// A new frame buffer with room for the head; false when the pool has none.
bool StartFrame(JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    u32 want = JVQVStmProcRawFrameCapacity();
    u8 *frame = chn->pfnGetBuf != nullptr ? static_cast<u8 *>(chn->pfnGetBuf(&want, JVQV_STMPROC_BUF_RAW_FRAME))
                                          : nullptr;
    if (frame == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "get frm raw stm buf failed! udwDecNo %d.\n", DecNo(chn));
        return false;
    }
    raw.pucRawStmBuf = frame;
    raw.udwCurDataSize = kHeadLen;
    raw.udwCurDataBits = kHeadBits;
    raw.udwWrBitOff = kHeadBits;
    return true;
}

// Sequence check of the H.263 and RTV branches: true when a gap lies before this packet.
bool SeqGap(JVQV_STMPROC_RECV_CHN_S *chn, u16 seq)
{
    JVQV_STMPROC_RECV_RUN_INFO_S &run = chn->stRunInfo;
    bool gap = false;
    // The first packet has no predecessor, so its number is accepted as it is. In the next test
    // the u16 cast makes 65535 followed by 0 a normal step; without it the sum would be 65536 and
    // look like a gap.
    if (run.udwFirstRtp == 0) {
        run.udwFirstRtp = 1;
    } else if (seq != static_cast<u16>(run.udwPreRtpSeqNum + 1u)) {
        gap = true;
        run.udwLostPktNum++;
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChnNO(%d), DecNo(%d) lost packet, PreSeq(%d), CurSeq(%d).\n", ChnId(chn),
                 DecNo(chn), run.udwPreRtpSeqNum, seq);
    }
    run.udwPreRtpSeqNum = seq;
    return gap;
}

// 0x2017 for the channel's decoder, as the codec sends it.
u32 SendIFrameRequest(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQV_STMPROC_MSG_S msg{};
    msg.udwSenderTaskId = TASKIDX_VCODEC;
    msg.udwReceiverTaskId = TASKIDX_VSPR;
    msg.udwBufId = JVQV_STMPROC_BUF_NONE;
    msg.usMsgID = VID_SUB_DEC_REQ_IFRAME;
    msg.ulParam1 = DecNo(chn);
    const u32 ret = JVQVStmProcAdaptSendMsg(&msg, JVQV_GetLocalCpuId(), nullptr, 0);
    if (ret != 0) {
        JVQV_SP_TRACE(JVQV_TRACE_ERROR, "DecNo %d Requst I Frame fail!", DecNo(chn));
    }
    return ret;
}

}  // namespace

extern "C" {

/* ---------------- H.263 ---------------- */

u32 JVQVStmProcProcessH263CheckParam(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    // The packet pool's buffer size is the limit, and a size of 0 gives nothing to check against.
    // The failure branches here give the packet back themselves, so JVQVStmProcProcessH263Rtp must
    // not do it again.
    const u32 max = JVQVStmProcAdaptGetHeapSize(JVQV_STMPROC_BUF_RECV_RTP);
    if (max == 0) {
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    if (len > max) {
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChnNO(%u), DecNo(%u) Error! RtpLth(%u) > Max(%u).\n", ChnId(chn), DecNo(chn),
                 len, max);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    // The length is tested first because pkt[0] must exist before the CSRC count is read. At least
    // one byte has to follow the list: with two entries the header takes 20 bytes, so length 20 is
    // dropped and 21 passes.
    if (len < 12 || 12 + 4u * (pkt[0] & 0x0Fu) >= len) {
        return DropShort(chn, pkt, len);
    }
    if ((pkt[0] & 0x10u) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChnNO(%d), DecNo(%d) RTP Header use X, discard this packet.\n", ChnId(chn),
                 DecNo(chn));
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmProcProcessH263CheckLoss(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, JvqvH263InParam *in)
{
    in->bLost = SeqGap(chn, Pkt{pkt, 12}.Seq()) ? 1u : 0u;
    return JVQV_OK;
}

u32 JVQVStmProcProcessH263PlusPreUnpack(JVQV_STMPROC_RECV_CHN_S *chn, u8 *hdr, JvqvH263InParam *in, u32 len,
                                        u32 at)
{
    if (at + 2 > len) {
        return JVQV_ERR;
    }
    in->udwSbit = 0;
    // Read before the branch below, which may set hdr[1] to 0 in the packet itself.
    in->udwEbit = hdr[1] & 0x07u;
    if ((hdr[0] & 0x04u) != 0) {
        // P: the header stands for the picture start code's first two bytes.
        hdr[0] = 0;
        hdr[1] = 0;
        in->pucData = hdr;
        in->udwDataLen = len - at;
    } else {
        in->pucData = hdr + 2;
        in->udwDataLen = len - at - 2;
    }
    if (in->udwDataLen == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChnNO(%u), DecNo(%u) h263+ data len(%u, %u) error.\n", ChnId(chn), DecNo(chn),
                 len, at);
    }
    return JVQV_OK;
}

u32 JVQVStmProcProcessH263NormalPreUnpack(JVQV_STMPROC_RECV_CHN_S *chn, u8 *hdr, JvqvH263InParam *in, u32 len,
                                          u32 at)
{
    in->udwF = hdr[0] >> 7;
    in->udwP = (hdr[0] >> 6) & 1u;
    in->udwSbit = (hdr[0] >> 3) & 0x07u;
    in->udwEbit = hdr[0] & 0x07u;
    // F and P choose mode A, B or C with 4, 8 or 12 header bytes. A first byte of 0x93 gives F 1,
    // P 0, SBIT 2 and EBIT 3, hence mode B and 8 bytes.
    const u32 hdrLen = in->udwF == 0 ? 4u : (in->udwP == 0 ? 8u : 12u);
    if (at + hdrLen > len) {
        return JVQV_ERR;
    }
    in->pucData = hdr + hdrLen;
    in->udwDataLen = len - at - hdrLen;
    if (in->udwDataLen == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChnNO(%u), DecNo(%u) h263 MODE A(F=%u)/B(P=%u)/C data len(%u, %u) error.\n",
                 ChnId(chn), DecNo(chn), in->udwF, in->udwP, len, at);
    }
    return JVQV_OK;
}

u32 JVQVStmProcProcessH263PreUnpack(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, JvqvH263InParam *in, u32 len)
{
    const u32 at = 12 + 4u * (pkt[0] & 0x0Fu);
    const u32 ret = chn->stDecConfig.udwRTPPacketMode == 1
                        ? JVQVStmProcProcessH263PlusPreUnpack(chn, pkt + at, in, len, at)
                        : JVQVStmProcProcessH263NormalPreUnpack(chn, pkt + at, in, len, at);
    // Too short for its payload header, or SBIT and EBIT leave no bit of its data.
    if (ret != 0 || (in->udwDataLen != 0 && in->udwSbit + in->udwEbit >= 8 * in->udwDataLen)) {
        (void)DropShort(chn, pkt, len);
        // DropShort has returned the packet. The bit test keeps n in
        // JVQVStmProcUnpackH263Rtp2RawStm above zero: one data byte with SBIT 5 and EBIT 3 is
        // dropped, while with EBIT 2 one bit remains.
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Appends one packet's data at udwWrBitOff. It needs an open frame and data that is not empty,
// which JVQVStmProcProcessH263ProcBuffer arranges. The trailing EBIT bits may be stored but are
// not counted, so the next packet of the frame writes over them.
u32 JVQVStmProcUnpackH263Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, JvqvH263InParam *in)
{
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    const u32 cap = JVQVStmProcRawFrameCapacity();
    const u32 b = raw.udwWrBitOff % 8;
    const u32 n = 8 * in->udwDataLen - in->udwSbit - in->udwEbit;
    u32 pos = raw.udwWrBitOff / 8;
    // Bytes the write touches from pos: the bits kept in the current byte and the data's bits behind them.
    const u32 touched = in->bLost != 0 ? (b != 0 ? 1u : 0u) + in->udwDataLen
                                       : (b + 8 * in->udwDataLen - in->udwSbit + 7) / 8;
    // Counting the valid bits is not enough, since the EBIT bits are stored as well. With b 3,
    // SBIT 2 and ten bytes, touched is (3 + 80 - 2 + 7) / 8 = 11. The test comes before the
    // writes, so a refused packet leaves the frame as it was.
    if (raw.udwCurDataBits + n > 8 * cap || pos + touched > cap) {
        JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
        JVQV_LOG(JVQV_LOG_ERROR,
                 "fail to unpack H263 rtp to raw stm, frame raw stm size[%d] is to big! curSize[%u] DecNo %d.\n",
                 raw.udwCurDataSize, in->udwDataLen, DecNo(chn));
        return JVQV_ERR;
    }
    u8 *dst = raw.pucRawStmBuf;
    const u8 *src = in->pucData;
    if (in->bLost != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "have lost packet %d, sbit = %d, ebit = %d, bitoff = %d.\n",
                 chn->stRunInfo.udwLostPktNum, in->udwSbit, in->udwEbit, raw.udwWrBitOff);
        // After a loss the begun byte cannot be completed from this packet, so the write moves to
        // the next byte: with b 3, five bits are added to both counters.
        if (b != 0) {
            raw.udwCurDataBits += 8 - b;
            raw.udwWrBitOff += 8 - b;
            ++pos;
        }
        std::memcpy(dst + pos, src, in->udwDataLen);
        // The first byte was copied whole, so its SBIT bits count too: four bytes with EBIT 2 add
        // 30 bits whatever SBIT is.
        raw.udwCurDataBits += 8 * in->udwDataLen - in->udwEbit;
        raw.udwWrBitOff += 8 * in->udwDataLen - in->udwEbit;
    } else {
        if (in->udwSbit == b) {
            u32 from = 0;
            if (b != 0) {
                // With b 3 the mask is 0x1F: the top three bits stay from the frame and the low
                // five come from the packet.
                const u32 low = 0xFFu >> b;
                dst[pos] = static_cast<u8>((dst[pos] & ~low) | (src[0] & low));
                ++pos;
                from = 1;
            }
            std::memcpy(dst + pos, src + from, in->udwDataLen - from);
        } else {
            // Shift every byte so that the first valid bit lands on bit b; the trailing EBIT bits ride along.
            u32 acc = b != 0 ? static_cast<u32>(dst[pos] >> (8 - b)) : 0u;
            // acc holds bits not yet written and accBits their number. With b 3 and SBIT 5 the
            // first byte brings 3 bits, which makes 6 and writes nothing; the second makes 14,
            // writes one byte and leaves 6.
            u32 accBits = b;
            for (u32 i = 0; i < in->udwDataLen; ++i) {
                const u32 take = i == 0 ? 8 - in->udwSbit : 8u;
                acc = (acc << take) | (src[i] & (0xFFu >> (8 - take)));
                accBits += take;
                if (accBits >= 8) {
                    accBits -= 8;
                    dst[pos++] = static_cast<u8>(acc >> accBits);
                    acc &= (1u << accBits) - 1u;
                }
            }
            // The rest goes to the top of the byte, padded with zeros; the next packet finds it
            // there through its own b.
            if (accBits != 0) {
                dst[pos] = static_cast<u8>(acc << (8 - accBits));
            }
        }
        raw.udwCurDataBits += n;
        raw.udwWrBitOff += n;
    }
    raw.udwCurDataSize = (raw.udwCurDataBits + 7) / 8;
    return JVQV_OK;
}

u32 JVQVStmProcProcessH263ProcBuffer(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, JvqvH263InParam *in, u8 *rtpHdr, u32 len)
{
    (void)pkt;
    (void)len;
    // A frame ends when the next picture start code arrives, not at the RTP marker, which is
    // merely stored. Without an open frame, a packet that has no start code opens one too.
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    const Pkt h{rtpHdr, 12};
    const u8 *d = in->pucData;
    // A picture start code: 0000 0000 0000 0000 1000 00.
    const bool psc = in->udwDataLen >= 3 && d[0] == 0 && d[1] == 0 && (d[2] & 0xFCu) == 0x80u;
    if (psc && raw.pucRawStmBuf != nullptr) {
        // The old timestamp must still be in raw here, because the difference goes into the
        // finished frame's head; the assignment below replaces it.
        EndFrame(chn, AbsDiff(h.Ts(), raw.udwCurFrmTimeStamp));
    }
    if (raw.pucRawStmBuf == nullptr && !StartFrame(chn)) {
        return JVQV_ERR;
    }
    raw.udwCurFrmTimeStamp = h.Ts();
    raw.udwCurFrmMark = h.Marker();
    return in->udwDataLen != 0 ? JVQVStmProcUnpackH263Rtp2RawStm(chn, in) : JVQV_OK;
}

u32 JVQVStmProcProcessH263Rtp(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn == nullptr || pkt == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    JvqvH263InParam in{};
    if (JVQVStmProcProcessH263CheckParam(chn, pkt, len) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcProcessH263CheckParam fail \n");
        return JVQV_ERR;
    }
    if (JVQVStmProcProcessH263CheckLoss(chn, pkt, &in) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcProcessH263CheckLoss fail \n");
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    if (JVQVStmProcProcessH263PreUnpack(chn, pkt, &in, len) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcProcessH263PreUnpack fail \n");
        // PreUnpack returned the packet through DropShort; another return here would give the pool
        // the same buffer twice.
        return JVQV_ERR;
    }
    const u32 ret = JVQVStmProcProcessH263ProcBuffer(chn, pkt, &in, pkt, len);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcProcessH263ProcBuffer fail \n");
    }
    ReturnPacket(chn, pkt, len);
    return ret;
}

/* ---------------- UC264 ---------------- */

u32 JVQVStmProcIsUC264IFrame(const u8 *pkt, u32 len)
{
    const Pkt v{pkt, len};
    const u32 at = v.PayloadAt();
    auto key = [](u32 t) { return t == 5 || t == 7 || t == 8; };
    const u32 type = v.at(at) & 0x1Fu;
    if (type != kStapAType) {
        return key(type) ? 1u : 0u;
    }
    const u32 first = v.at(at + 3) & 0x1Fu;
    if (key(first)) {
        return 1;
    }
    if (first == kPacsiType) {
        // When the PACSI comes first, the unit behind it decides. With size 5 the PACSI fills at +
        // 3 to at + 7, the next size field takes two bytes, and the next header is at + 10. Beyond
        // the packet at() gives 0, which is no key type.
        const u32 size = (v.at(at + 1) << 8) | v.at(at + 2);
        return key(v.at(at + 5 + size) & 0x1Fu) ? 1u : 0u;
    }
    return 0;
}

u32 JVQVStmProcDecReqIFrame(JVQV_STMPROC_RECV_CHN_S *chn)
{
    const u32 ret = SendIFrameRequest(chn);
    if (ret == 0) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "dec %d request i frame ulRet %d.\n", DecNo(chn), ret);
    }
    return ret;
}

u32 JVQVStmProcUnPackUC264Stm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn == nullptr || pkt == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    const Pkt v{pkt, len};
    const u32 at = v.PayloadAt();
    if (at >= len) {
        return DropShort(chn, pkt, len);
    }
    if (v.Pt() == kUc264IgnoredPt || (pkt[at] & 0x80u) != 0) {
        ReturnPacket(chn, pkt, len);
        return JVQV_OK;
    }
    JVQV_STMPROC_RECV_RUN_INFO_S &run = chn->stRunInfo;
    const u32 type = pkt[at] & 0x1Fu;
    const bool lonePacsi = type == kPacsiType;
    u32 tid = run.udwTID;
    if (lonePacsi) {
        // The TID is in the top three bits of the third byte behind the PACSI header: at + 3 when
        // the PACSI is alone, at + 6 when it leads a STAP-A. Other packets keep the previous
        // packet's TID.
        tid = v.at(at + 3) >> 5;
    } else if (type == kStapAType && (v.at(at + 3) & 0x1Fu) == kPacsiType) {
        tid = v.at(at + 6) >> 5;
    }
    const u32 preTid = run.udwTID;
    run.udwTID = tid;
    const u32 chnId = ChnId(chn);
    const u32 dec = chn->stChnPublic.udwChnCdcNo;
    if (tid >= 2) {
        JVQV_LOG(JVQV_LOG_ERROR, "Chn %d Dec %d TID %d eror!\n", chnId, dec, tid);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    const u16 seq = v.Seq();
    JVQV_SP_TRACE(JVQV_TRACE_WARNING, "Chn %d Dec %d receive RTP: Seq %d, TS %d, SSRC %d, PT %d, M %d, TID %d !\n",
                  chnId, dec, seq, v.Ts(), (v.at(8) << 24) | (v.at(9) << 16) | (v.at(10) << 8) | v.at(11), v.Pt(),
                  v.Marker(), tid);
    // JVQV_INVALID_U32 marks a layer without a packet so far; the two layers are numbered
    // separately. For 10 followed by 13 the gap is (3 + 65535) % 65536 = 2, and for 65535 followed
    // by 0 it is 0.
    if (run.audwUc264PreSeq[tid] != JVQV_INVALID_U32) {
        const u32 gap = (seq - run.audwUc264PreSeq[tid] + 65535u) % 65536u;
        run.audwUc264LostPkt[tid] += gap;
        if (gap != 0) {
            run.audwUc264LostSinceI[tid] += gap;
            JVQV_LOG(JVQV_LOG_ERROR, "Chn %d Dec %d preTID %d curTID %d lost packet: %d!\n", chnId, dec, preTid, tid,
                     gap);
        }
    }
    run.audwUc264PreSeq[tid] = seq;
    bool drop = false;
    if (run.audwUc264LostSinceI[0] != 0 || run.audwUc264LostSinceI[1] != 0) {
        if (JVQVStmProcIsUC264IFrame(pkt, len) != 0) {
            run.audwUc264LostSinceI[0] = 0;
            run.audwUc264LostSinceI[1] = 0;
            run.bUc264NeedIFrame = 0;
        } else if (run.audwUc264LostSinceI[0] != 0) {
            run.bUc264NeedIFrame = 1;
            drop = true;
        } else {
            drop = tid == 1;
        }
    }
    u32 ret = JVQV_OK;
    if (run.bUc264NeedIFrame == 1) {
        ret = JVQVStmProcDecReqIFrame(chn);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Chn %d Dec %d failed to request I frame!\n", chnId, dec);
        }
    }
    if (drop || lonePacsi) {
        ReturnPacket(chn, pkt, len);
        return ret;
    }
    Rfc3984Handle *h = chn->pRfc3984Handle;
    if (h == nullptr || h->pIntfc == nullptr || h->pIntfc->Process == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Chn%d Dec %d pRfc3984Handle is NULL!!\n", chnId, dec);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    // Past the argument check this is the one exit without ReturnPacket: the packet goes on to the
    // handle's Process.
    return h->pIntfc->Process(h, pkt, static_cast<i32>(len), 0, 0, 0);
}

/* ---------------- RTV ---------------- */

u32 JVQVStmProcUnpackRTVRtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *data, u32 len, u32 addStartCode,
                                   u32 hdrLen)
{
    (void)hdrLen;
    static const u8 kCode[4] = {0, 0, 1, 0x0D};
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    const u32 add = addStartCode != 0 ? sizeof(kCode) : 0u;
    // In the test below, the size is compared with cap first, because cap - raw.udwCurDataSize
    // would otherwise wrap and let a large packet through.
    const u32 cap = JVQVStmProcRawFrameCapacity();
    // A frame never passes its buffer: the packet that does not fit is dropped, the frame kept.
    if (raw.udwCurDataSize > cap || add + len > cap - raw.udwCurDataSize) {
        JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcUnpackRTVRtp2RawStm failed! RecvChnNO(%d), DecNo(%d).\n", ChnId(chn),
                 DecNo(chn));
        return JVQV_ERR;
    }
    u8 *dst = raw.pucRawStmBuf + raw.udwCurDataSize;
    std::memcpy(dst, kCode, add);
    std::memcpy(dst + add, data, len);
    raw.udwCurDataSize += add + len;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "add ulRealDataLen=%d!udwCurDataSize=%d!\n", len, raw.udwCurDataSize);
    return JVQV_OK;
}

u32 JVQVStmProcProcessRTVRtp(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn == nullptr || pkt == nullptr) {
        JVQV_ERR_TRACE("input args invalid!.\n");
        return JVQV_ERR;
    }
    if (len > kRtvMaxLen) {
        JVQV_LOG(JVQV_LOG_ERROR, "RecvChnNO(%u), DecNo(%u) Error! RtpLth(%u) > Max(%u).\n", ChnId(chn), DecNo(chn),
                 len, kRtvMaxLen);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    if (len < 12) {
        return DropShort(chn, pkt, len);
    }
    const Pkt v{pkt, len};
    // The RTV header lies behind the CSRC list.
    const u32 at = v.PayloadAt();
    const u32 rtv = v.at(at);
    const u32 hdrLen = (rtv & 0x02u) != 0 ? 6u : 4u;
    const bool iFrame = (rtv & 0x04u) != 0;
    if (at + hdrLen > len) {
        return DropShort(chn, pkt, len);
    }
    const u32 dataAt = at + hdrLen;
    const bool hasCode = v.at(dataAt) == 0 && v.at(dataAt + 1) == 0 && v.at(dataAt + 2) == 1;
    const u32 addCode = (rtv & 0x01u) != 0 && !iFrame && !hasCode ? 1u : 0u;
    JVQV_LOG(JVQV_LOG_ERROR,
             "bNeedAddStartCode=%d [0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],"
             "[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x]\n",
             addCode, v.at(at), v.at(at + 1), v.at(at + 2), v.at(at + 3), v.at(at + 4), v.at(at + 5), v.at(at + 6),
             v.at(at + 7), v.at(at + 8), v.at(at + 9), v.at(at + 10), v.at(at + 11), v.at(at + 12), v.at(at + 13),
             v.at(at + 14), v.at(at + 15), v.at(at + 16), v.at(at + 17), v.at(at + 18), v.at(at + 19), v.at(at + 20),
             v.at(at + 21), v.at(at + 22), v.at(at + 23));
    const u32 ts = v.Ts();
    if (iFrame) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "packet of IIIIIIIIIIIIIIIIIIIII frame ====> timestamp=[%u].\n", ts);
        chn->bRtvIFrameSeen = 1;
        chn->stRawStmInfo.DropStm = 0;
    }
    if (v.X()) {
        JVQV_SP_TRACE(JVQV_TRACE_ERROR, "RecvChnNO(%d), DecNo(%d) RTP Header use X, discard this packet.\n",
                      ChnId(chn), DecNo(chn));
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    // Until a packet with the I-frame bit has been seen, packets are dropped before SeqGap, so
    // they leave the sequence state alone.
    if (chn->bRtvIFrameSeen == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "waiting for I frame ====> =[%d].\n", ts);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    // A gap costs this packet and the open frame. DropWrongFrame runs while the frame pointer is
    // still set, so the state is cleared after it. Even when the request is sent the result is
    // JVQV_ERR, since the packet was not used.
    if (SeqGap(chn, v.Seq())) {
        raw.DropStm = 1;
        ReturnPacket(chn, pkt, len);
        DropWrongFrame(chn);
        ClearFrameState(raw);
        const u32 ret = SendIFrameRequest(chn);
        if (ret == 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcProcessRTVRtp dec %d request i frame ulRet %d.\n", DecNo(chn), ret);
            return JVQV_ERR;
        }
        return ret;
    }
    if (raw.pucRawStmBuf != nullptr && ts != raw.udwCurFrmTimeStamp) {
        EndFrame(chn, 0);
    }
    if (raw.pucRawStmBuf == nullptr) {
        if (!StartFrame(chn)) {
            ReturnPacket(chn, pkt, len);
            return JVQV_ERR;
        }
        // StartFrame set the bit counters for H.263. RTV counts bytes, and 0 keeps the
        // byte-alignment test in EndFrame quiet.
        raw.udwCurDataBits = 0;
        raw.udwWrBitOff = 0;
    }
    raw.udwCurFrmTimeStamp = ts;
    raw.udwCurFrmMark = v.Marker();
    const u32 ret = JVQVStmProcUnpackRTVRtp2RawStm(chn, pkt + dataAt, len - dataAt, addCode, hdrLen);
    ReturnPacket(chn, pkt, len);
    return ret;
}

}  // extern "C"

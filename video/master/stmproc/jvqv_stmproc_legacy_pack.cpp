/*
 * jvqv_stmproc_legacy_pack: the UC264 and RTV packers. Both build whole RTP
 * packets in buffers of the channel's RTP pool and send each at once to the
 * application side (0x6021, behind the usual 12-byte trailer). UC264 frames
 * carry PACSI units and SEI messages for Lync-type peers; RTV frames are cut
 * into 1024-byte chunks behind a 4- or 6-byte header. Send task only.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

// Turns one encoded frame into RTP packets of payload type 122 or 121 and posts each packet as a
// message. JVQVStmProcPackOtherRawStm picks the packer by udwEncProto. Both packers fill the
// buffer held in the channel's pucRawStmBuf and call SendPacket, which appends the trailer, gives
// the buffer away and advances SeqNum. A buffer that was not sent stays in the channel and is used
// for the next packet. The UC264 packer does not split a unit over packets, while the RTV packer
// cuts the frame by length alone.
constexpr u32 kAskLen = 1024;
constexpr u32 kMaxUnits = 600;
constexpr u32 kUc264Pt = 122;
constexpr u32 kRtvPt = 121;
constexpr u32 kRtvChunk = 1024;
constexpr u32 kRtvTail = 99;
// 12 + 1 + 2 + 30 + 2: the unit's size field sits at byte 45 and its data starts at 47.
constexpr u32 kStapAHead = 47;  // RTP header, STAP-A header, size, first-slice PACSI, size

constexpr u8 kPacsiI[7] = {0x7E, 0xD8, 0x80, 0x07, 0x22, 0x00, 0x01};
constexpr u8 kLayoutSei[63] = {
    0x00, 0x3D, 0x06, 0x05, 0x2A, 0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A, 0x4D, 0xEC, 0x8C, 0xBF, 0x65,
    0xB1, 0xE1, 0x2D, 0x2C, 0xFD, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x05,
    0x00, 0x02, 0xD0, 0x05, 0x00, 0x02, 0xD0, 0x00, 0x1E, 0x84, 0x80, 0x10, 0x60, 0x00, 0x00, 0x05,
    0x00, 0x02, 0xD0, 0x05, 0x00, 0x02, 0xD0, 0x00, 0x07, 0xA1, 0x20, 0x21, 0x64, 0x00, 0x00};
constexpr u8 kStreamInfoSei[21] = {0x00, 0x15, 0x06, 0x05, 0x12, 0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A,
                                   0x4D, 0xEC, 0x8C, 0xBF, 0x65, 0xB1, 0xE1, 0x2D, 0x2C, 0xFD};
constexpr u32 kStreamInfoLen = sizeof(kStreamInfoSei) + 2;
constexpr u8 kFirstSlicePacsi[5] = {0x5E, 0x98, 0x80, 0x07, 0x22};
constexpr u32 kFirstSlicePacsiLen = sizeof(kFirstSlicePacsi) + 2 + kStreamInfoLen;

// Every stream-info SEI written advances it; send task only.
u32 g_streamInfoCounter = 0;

void Put16(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

void Put32(u8 *p, u32 v)
{
    Put16(p, v >> 16);
    Put16(p + 2, v);
}

// Bytes a packet may fill: the pool's buffer less the trailer.
u32 PacketRoom()
{
    // A heap size of 0, or one not below JVQV_STMPROC_RTP_BUF_LEN, gives that constant instead.
    // The trailer comes off because SendPacket writes it behind the packet.
    const u32 heap = JVQVStmProcAdaptGetHeapSize(JVQV_STMPROC_BUF_SEND_RTP);
    const u32 buf = heap != 0 && heap < JVQV_STMPROC_RTP_BUF_LEN ? heap : JVQV_STMPROC_RTP_BUF_LEN;
    return buf - JVQV_STMPROC_TRAILER_LEN;
}

// The buffer in hand, or a new one from the pool.
u8 *Buffer(JVQV_STMPROC_SEND_CHN_S *chn)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    if (r.pucRawStmBuf == nullptr && chn->pfnGetBuf != nullptr) {
        u32 want = kAskLen;
        r.pucRawStmBuf = static_cast<u8 *>(chn->pfnGetBuf(&want, JVQV_STMPROC_BUF_SEND_RTP));
    }
    if (r.pucRawStmBuf == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, fail to get a free buf, size %d!\n", chn->stEncConfig.udwEncNo, kAskLen);
    }
    return r.pucRawStmBuf;
}

// Writes the 12-byte header with the current SeqNum but does not advance it; SendPacket does that
// once the packet has gone.
void RtpHeader(const JVQV_STMPROC_SEND_CHN_S *chn, u8 *p, u32 marker, u32 pt, u32 ts, u32 ssrc)
{
    p[0] = 0x80;
    p[1] = static_cast<u8>(marker << 7 | pt);
    Put16(p + 2, chn->stRawStmInfo.SeqNum & 0xFFFFu);
    Put32(p + 4, ts);
    Put32(p + 8, ssrc);
}

// The buffer in hand as packet of len bytes to the application side; 0 when it went.
u32 SendPacket(JVQV_STMPROC_SEND_CHN_S *chn, u32 len)
{
    JVQV_STMPROC_ENC_RAW_INFO_S &r = chn->stRawStmInfo;
    u8 *p = r.pucRawStmBuf;
    const u32 trailer[3] = {chn->stEncConfig.udwEncNo, 0, JVQV_STMPROC_TRAILER_END};
    std::memcpy(p + len, trailer, sizeof(trailer));
    JVQV_STMPROC_MSG_S msg{};
    msg.udwBufId = JVQV_STMPROC_BUF_SEND_RTP;
    msg.udwHasBuf = 1;
    msg.usMsgID = JVQV_STMPROC_MSG_SEND_RTP;
    msg.ulParam1 = reinterpret_cast<u64>(p);
    msg.ulParam2 = len + JVQV_STMPROC_TRAILER_LEN;
    // SeqNum is not advanced on failure, so the next packet takes the same number.
    if (JVQVStmProcChnSendMsgToAPP(&msg, 1, nullptr, 0) != 0) {
        return JVQV_ERR;
    }
    r.pucRawStmBuf = nullptr;  // the receiver owns it now
    r.SeqNum = (r.SeqNum + 1u) % 65536u;
    return JVQV_OK;
}

// A unit that cannot fit its packet buffer: dropped, counted; the frame goes on.
void DropLongUnit(u32 encNo, u32 need)
{
    g_udwStmProcUc264LongUnitDrop++;
    JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, a uc264 packet of %d bytes passes its buffer, nalu dropped!\n", encNo, need);
}

}  // namespace

u32 g_udwStmProcUc264LongUnitDrop = 0;

extern "C" {

u32 JVQVStmProcSetPACSI(u8 *dst)
{
    if (dst == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstPACSI NULL\r\n");
        return JVQV_ERR;
    }
    std::memcpy(dst, kPacsiI, sizeof(kPacsiI));
    return JVQV_OK;
}

u32 JVQVStmProcSetLayoutSEI(u8 *dst)
{
    if (dst == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstLayoutSEI NULL\r\n");
        return JVQV_ERR;
    }
    std::memcpy(dst, kLayoutSei, sizeof(kLayoutSei));
    return JVQV_OK;
}

u32 JVQVStmProcSetStreamInfoSEI(u8 *dst)
{
    if (dst == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstBitStreamInfoSEI NULL\r\n");
        return JVQV_ERR;
    }
    std::memcpy(dst, kStreamInfoSei, sizeof(kStreamInfoSei));
    // One counter serves all channels, and the byte wraps from 255 to 0. A frame with one SPS and
    // a slice writes two of these messages and so takes two values.
    dst[sizeof(kStreamInfoSei)] = static_cast<u8>(g_streamInfoCounter++);
    dst[sizeof(kStreamInfoSei) + 1] = 0x2D;
    return JVQV_OK;
}

// Finds only the four-byte form: a unit behind 00 00 01 stays part of the unit before it. hdr is
// left alone when nothing is found, and set to 0 when the start code ends the data.
u32 CHY_findNalStartCode(const u8 *data, u32 from, u32 len, u8 *hdr)
{
    for (u32 i = from; i + 4 <= len; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            if (hdr != nullptr) {
                *hdr = i + 4 < len ? data[i + 4] : 0;
            }
            return i;
        }
    }
    return len;
}

// Traces the first and last 24 bytes; below 48 bytes the two overlap, and below 24 nothing is
// traced.
void CHY_PRINT_Somebytes(const u8 *data, u32 len)
{
    if (data == nullptr || len < 24) {
        return;
    }
    const u8 *e = data + len - 24;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "len %u head %02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x"
                  "%02x%02x",
                  len, data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7], data[8], data[9],
                  data[10], data[11], data[12], data[13], data[14], data[15], data[16], data[17], data[18], data[19],
                  data[20], data[21], data[22], data[23]);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "len %u tail %02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x"
                  "%02x%02x",
                  len, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14],
                  e[15], e[16], e[17], e[18], e[19], e[20], e[21], e[22], e[23]);
}

// Walks the start codes of the frame. An SPS sends a packet of PACSI and SEI data and opens a
// STAP-A, the following PPS completes and sends it, and other units get a packet each.
u32 JVQVStmProcPackUC264RawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen)
{
    if (chn == nullptr || stm == nullptr || msgLen < JVQV_STMPROC_ENC_HEAD_LEN) {
        JVQV_LOG(JVQV_LOG_ERROR, "enc stm buf is NULL! \n");
        return JVQV_ERR;
    }
    const u8 *data = reinterpret_cast<const u8 *>(stm) + JVQV_STMPROC_ENC_HEAD_LEN;
    const u32 d = msgLen - JVQV_STMPROC_ENC_HEAD_LEN;
    const u32 encNo = chn->stEncConfig.udwEncNo;
    const u32 ts = stm->udwTimeStamp;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "start to pack RTV raw stm! EncNo %d. udwTimeStamp[%d] ulLeftDataLen[%d]ulWholeDataLen[%d]", encNo,
                  ts, d, d);
    const u32 room = PacketRoom();
    // Every UC264 packet carries this constant; the channel's own udwSsrc is not used here.
    const u32 ssrc = 0xF89099AEu;
    u32 stapPos = 0;  // write position of the STAP-A started by an SPS, 0 when none
    bool sliceSeen = false;
    u8 hdr = 0;
    u32 at = CHY_findNalStartCode(data, 0, d, &hdr);
    // A start code needs at least one byte behind it. In a frame without a start code at equals d,
    // so nothing is sent and the call succeeds. At most 600 units are handled.
    for (u32 units = 0; units < kMaxUnits && at + 4 < d; ++units) {
        const u32 start = at + 4;
        const u8 type = hdr & 0x1Fu;
        u8 nextHdr = 0;
        const u32 next = CHY_findNalStartCode(data, start, d, &nextHdr);
        // With start codes at 0 and 14 the first unit starts at 4 and is 10 bytes long; the last
        // unit runs to the end of the data.
        const u32 len = next - start;
        const u32 last = next >= d ? 1u : 0u;
        const u8 *unit = data + start;
        at = next;
        hdr = nextHdr;
        if (type == 7) {
            u8 *p = Buffer(chn);
            if (p == nullptr) {
                return JVQV_ERR;
            }
            // This packet is 12 + 7 + 63 + 23 = 105 bytes long and goes out before the parameter
            // sets.
            RtpHeader(chn, p, 0, kUc264Pt, ts, ssrc);
            (void)JVQVStmProcSetPACSI(p + 12);
            (void)JVQVStmProcSetLayoutSEI(p + 12 + sizeof(kPacsiI));
            (void)JVQVStmProcSetStreamInfoSEI(p + 12 + sizeof(kPacsiI) + sizeof(kLayoutSei));
            if (SendPacket(chn, 12 + sizeof(kPacsiI) + sizeof(kLayoutSei) + kStreamInfoLen) != 0) {
                JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d send a h263 rtp packet, but fail to send rtp to app!\n", encNo);
                return JVQV_ERR;
            }
            if (15 + len > room) {
                DropLongUnit(encNo, 15 + len);
                stapPos = 0;
                continue;
            }
            // The send above gave the buffer away, so the STAP-A needs a new one. Its RTP header
            // waits until the PPS arrives.
            p = Buffer(chn);
            if (p == nullptr) {
                return JVQV_ERR;
            }
            p[12] = 0x18;
            Put16(p + 13, len);
            std::memcpy(p + 15, unit, len);
            // Counted from byte 12: one STAP-A header byte, two size bytes and the SPS. An SPS of
            // 10 bytes gives 13, so the PPS size goes to byte 25 and its data to 27; a 4-byte PPS
            // then makes a 31-byte packet.
            stapPos = len + 3;
            continue;
        }
        if (type == 8) {
            // The buffer is read directly and not through Buffer(), because a new one would not
            // hold the SPS.
            u8 *p = chn->stRawStmInfo.pucRawStmBuf;
            if (stapPos == 0 || p == nullptr) {
                JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d, pRtpData or pRtpHead is NULL!\n", encNo);
                return JVQV_ERR;
            }
            if (12 + stapPos + 2 + len > room) {
                DropLongUnit(encNo, 12 + stapPos + 2 + len);
                stapPos = 0;
                continue;
            }
            Put16(p + 12 + stapPos, len);
            std::memcpy(p + 12 + stapPos + 2, unit, len);
            RtpHeader(chn, p, 0, kUc264Pt, ts, ssrc);
            const u32 pktLen = 12 + stapPos + 2 + len;
            stapPos = 0;
            if (SendPacket(chn, pktLen) != 0) {
                JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d send a uc264 rtp packet, but fail to send rtp to app!\n", encNo);
                return JVQV_ERR;
            }
            continue;
        }
        // The first unit that is neither SPS nor PPS travels in a STAP-A behind a PACSI; later
        // ones follow the RTP header directly. A first unit dropped for its size leaves sliceSeen
        // false, so the next one gets the PACSI.
        const u32 head = sliceSeen ? 12u : kStapAHead;
        if (head + len > room) {
            DropLongUnit(encNo, head + len);
            continue;
        }
        u8 *p = Buffer(chn);
        if (p == nullptr) {
            return JVQV_ERR;
        }
        RtpHeader(chn, p, last, kUc264Pt, ts, ssrc);
        if (!sliceSeen) {
            p[12] = 0x18;
            Put16(p + 13, kFirstSlicePacsiLen);
            std::memcpy(p + 15, kFirstSlicePacsi, sizeof(kFirstSlicePacsi));
            // Twice the packet's own sequence number, cut to 16 bits: 40000 gives 14464.
            Put16(p + 15 + sizeof(kFirstSlicePacsi), (2u * chn->stRawStmInfo.SeqNum) % 65536u);
            (void)JVQVStmProcSetStreamInfoSEI(p + 15 + sizeof(kFirstSlicePacsi) + 2);
            Put16(p + 45, len);
            sliceSeen = true;
        }
        std::memcpy(p + head, unit, len);
        if (SendPacket(chn, head + len) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d send a h263 rtp packet, but fail to send rtp to app!\n", encNo);
            return JVQV_ERR;
        }
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "frame end!!!!\r\n");
    return JVQV_OK;
}

// Cuts the frame without looking at its contents, apart from the sequence header test on the first
// chunk. A failed send ends the call and leaves the rest of the frame unsent.
u32 JVQVStmProcPackRTVRawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen)
{
    if (stm == nullptr || msgLen < JVQV_STMPROC_ENC_HEAD_LEN) {
        JVQV_LOG(JVQV_LOG_ERROR, "enc stm buf is NULL! \n");
        return JVQV_ERR;
    }
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstSendChn is NULL! \n");
        return JVQV_ERR;
    }
    const u8 *data = reinterpret_cast<const u8 *>(stm) + JVQV_STMPROC_ENC_HEAD_LEN;
    const u32 d = msgLen - JVQV_STMPROC_ENC_HEAD_LEN;
    const u32 encNo = chn->stEncConfig.udwEncNo;
    const u32 ts = stm->udwTimeStamp;
    JVQV_LOG(JVQV_LOG_ERROR, "pack RTV raw stm!EncNo %d. udwTimeStamp[%d] ulLeftDataLen[%d] ulWholeDataLen[%d] \n",
             encNo, ts, d, d);
    // A rest of up to 99 bytes joins the last chunk instead of taking a packet of its own: 2100
    // bytes make 1024 + 1076, while 2200 make 1024 + 1024 + 152. An empty frame still yields one
    // packet, with no data.
    const u32 n = d / kRtvChunk + (d % kRtvChunk <= kRtvTail && d >= kRtvChunk ? 0u : 1u);
    u32 off = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 left = d - off;
        // Splits off 1024 bytes only when at least 100 stay behind, which keeps the loop in step
        // with n.
        const u32 chunk = left >= kRtvChunk + kRtvTail + 1 ? kRtvChunk : left;
        const u8 *c = data + off;
        const bool lastPkt = i + 1 == n;
        u8 *p = Buffer(chn);
        if (p == nullptr) {
            return JVQV_ERR;
        }
        RtpHeader(chn, p, lastPkt ? 1u : 0u, kRtvPt, ts, 0);
        // The first packet of several gets 0xCF, a middle one 0xCC, the last 0xDC, and a frame in
        // a single packet 0xDF.
        p[12] = static_cast<u8>(0xCCu | (i == 0 ? 0x03u : 0u) | (lastPkt ? 0x10u : 0u));
        p[13] = p[14] = p[15] = 0;
        u32 pktLen = 0;
        if (i == 0 && chunk >= 4 && c[0] == 0 && c[1] == 0 && c[2] == 1 && c[3] == 0x0F) {
            // Sequence header: six-byte form; the chunk from offset 17 on is written again from byte 45.
            p[16] = 0x1C;
            p[17] = 0x27;
            std::memset(p + 18, 0, 27);
            std::memcpy(p + 18, c, chunk);
            pktLen = 18 + chunk;
            if (chunk > 17) {
                std::memcpy(p + 45, c + 17, chunk - 17);
                // The 45 bytes before the second copy plus chunk - 17: a 1024-byte chunk makes
                // 1052 bytes.
                pktLen = chunk + 28;
            }
        } else {
            std::memcpy(p + 16, c, chunk);
            pktLen = chunk + 16;
        }
        if (SendPacket(chn, pktLen) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "udwEncNO %d send a h263 rtp packet, but fail to send rtp to app!\n", encNo);
            return JVQV_ERR;
        }
        off += chunk;
    }
    return JVQV_OK;
}

// An udwEncProto of 5 goes to the UC264 packer, and any other value, not just 4, to the RTV one.
u32 JVQVStmProcPackOtherRawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen)
{
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstSendChn is NULL! \n");
        return JVQV_ERR;
    }
    return chn->stEncConfig.udwEncProto == 5 ? JVQVStmProcPackUC264RawStm(chn, stm, msgLen)
                                             : JVQVStmProcPackRTVRawStm(chn, stm, msgLen);
}

}  // extern "C"

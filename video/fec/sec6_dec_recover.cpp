/*
 * Sec6 receiver: group recovery. A completed group (and, when the numbers
 * say so, the one before it) is turned into decoder blocks from the held
 * data and check packets, decoded over the data and over the lengths, and
 * every released frame's due blocks go out as rebuilt RTP packets under a
 * cached header; then every held packet goes back to the pool.
 */
#include <cstring>

#include "jvqv_ctrl_records.h"
#include "jvqv_sec6_dec_adapt.h"
#include "sec6_dec_internal.h"

namespace {

// Group numbers run from 0 to 4095 and wrap, so distances are taken modulo this value: from group
// 4095 to group 0 is (0 + 4096 - 4095) % 4096 = 1.
constexpr u32 kGroupNumbers = 4096;
constexpr u32 kRestartDistance = 50;
// Bytes added behind each data block before coding: one byte with block index and marker bit, then
// four bytes of timestamp difference. They let a rebuilt block recover header fields that are not
// coded.
constexpr u32 kTrailer = 5;
constexpr u32 kTableBlocks = 256;
constexpr u32 kCodeBlocks = SEC6_DEC_CODE_K + SEC6_DEC_CODE_R;
// Windows in a row that may pass without output; the third one makes Sec6DecAfter report failure.
constexpr u32 kMaxFailToReset = 2;
constexpr i32 kDecodeTooMany = -2;
constexpr i32 kDecodeNullBlocks = -3;
/* Sec6DecDataAndLen: the window needs no decode, its data has gone out. */
constexpr u32 kWindowAlreadyOut = 2;

/* Where a data packet's block begins: after the header and its CSRCs, as
 * the sender cuts it. */
u32 DataHeadLen(const u8 *rtp) { return 12u + 4u * (rtp[0] & 0x0Fu); }

/* Where a check packet's NAL unit begins (header, CSRCs, extension); 0 when
 * the packet cannot hold it. */
u32 CheckHeadLen(const u8 *rtp, u32 len)
{
    u32 head = SEC6_GetRtpHeadLen(rtp, len);
    if (head == 0) {
        return 0;
    }
    // The CSRC list is added to the helper's length here, four bytes per entry. The strict
    // comparison that follows leaves at least one byte for the NAL unit.
    head += 4u * (rtp[0] & 0x0Fu);
    return head < len ? head : 0;
}

// Positions below SEC6_DEC_CODE_K hold data blocks and those from there on hold parity. Each
// filled lenBlocks entry points at iLen of the same position, so the lengths are decoded as small
// blocks of their own. As the struct points into itself, it must not be copied and must outlive
// both decodes.
struct DecodeTables {
    JvqvSec7Block blocks[kTableBlocks];
    JvqvSec7Block lenBlocks[kTableBlocks];
    i32 iLen[kTableBlocks];
    u32 blockBytes;
};

} // namespace

// Returns how many windows to decode: 2 for the previous group and this one, 1 for this one alone,
// 0 for none, -1 for a null record. The choice rests on the forward distance from the last decoded
// group.
i32 JvqvSec6DecAdapt::caculateNumToDec(const TagJvqvSec6DecPkgItem *record)
{
    if (record == nullptr) {
        SEC6_ERROR_ALWAYS("pkgItem is NULL");
        return -1;
    }
    // A value of -1 means no group has been decoded yet. The distance computed from it has no
    // meaning, so p is tested for -1 before diff is used.
    const i32 p = m_sec6DecMgnt.preDecGroupNo;
    const u32 g = record->groupNo;
    const u32 diff = (g + kGroupNumbers - (u32)p) % kGroupNumbers;
    // With this value the previous group's size cannot be used to locate its window, so a distance
    // of 2 is not accepted and just the direct successor is decoded.
    if (record->preGroupDataNum == 0xFFFFFFFFu) {
        if (p == -1) {
            return 1;
        }
        return diff == 1 ? 1 : 0;
    }
    if (p == -1) {
        return 1;
    }
    if (diff == 1 || diff == 2) {
        return (i32)diff;
    }
    // Group 1 with no data before it is a fresh start of the numbering, so it is decoded whatever
    // the distance. The zero count later triggers the decoder reset.
    if (record->preGroupDataNum == 0 && g == 1) {
        return 1;
    }
    Sec6CheckResetGroup(p, g);
    return 0;
}

void JvqvSec6DecAdapt::Sec6CheckResetGroup(i32 preGroup, u32 groupNo)
{
    if (groupNo != 1) {
        return;
    }
    // Tells a restart from a normal wrap. From group 4090 the distance to group 1 is 7, an
    // ordinary step with some loss; from group 300 it is 3797, which sets the flag.
    if ((1u + kGroupNumbers - (u32)preGroup) % kGroupNumbers > kRestartDistance) {
        SEC6_DEC_LOG(3, "Sec6CheckResetGroup group reset preDecGroupNo:%d, groupNo:%d", preGroup, (int)groupNo);
        m_sec6DecMgnt.groupResetFlag = 1;
    }
}

// Describes one window by sequence numbers, packet counts and slot positions: index 0 is the
// record's own group, -1 the group before it. Other indexes are refused. The data slots form a
// ring in sequence order, so a window is found by stepping back from writeIdx.
u32 JvqvSec6DecAdapt::adaptDecDataAndLenParam(const TagJvqvSec6DecPkgItem *record, TagJvqvSec6WindowInfo *w,
                                              i32 index)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    *w = TagJvqvSec6WindowInfo{};
    w->windowSize = record->windowSize;
    w->chanNum = m.chanNo;
    const u32 writeIdx = (u32)m.writeIdx;
    if (index == 0) {
        w->groupNum = record->groupNo;
        w->windowFirstSN = record->windowFirstSN;
        w->windowLastSN = record->windowLastSN;
        w->sendDataNum = record->sendDataNum;
        w->sendCheckNum = record->sendCheckNum;
        // A zero here drives the start of a stream: Sec6DecDataAndLen resets the decoder and
        // storeRtpHead takes a new timestamp base. The previous-group case stores -1 so that it
        // does neither.
        w->lastPktNum = (i32)record->preGroupDataNum;
        w->checkBeginIdx = 0;
        w->checkEndIdx = (i32)record->sendCheckNum - 1;
        u32 step = Sec6JudgeInsideGroup((u16)w->windowFirstSN, (u16)w->windowLastSN, m.lastSn)
                       ? (u16)(m.lastSn - w->windowFirstSN)
                       : (u16)(w->windowFirstSN - m.lastSn);
        // With lastSn 104 in slot 10 and a window starting at 100, step is 4 and the window begins
        // in slot 6. The ring size is added before subtracting so that a step back past slot 0
        // does not go negative.
        w->dataBeginIdx = (i32)((writeIdx + SEC6_DEC_DATA_SLOTS - step) % SEC6_DEC_DATA_SLOTS);
    } else if (index == -1) {
        // Check packets use sequence numbers too, so the previous window covers both counts. If
        // this window starts at 200 and the previous one had 10 data and 4 check packets, span is
        // 14 and the window runs from 186 to 199.
        const u32 span = record->preGroupDataNum + record->preGroupCheckNum;
        w->groupNum = (record->groupNo + kGroupNumbers - 1) % kGroupNumbers;
        w->windowLastSN = (record->windowFirstSN - 1) & 0xFFFFu;
        w->windowFirstSN = (record->windowFirstSN - span) & 0xFFFFu;
        w->lastPktNum = -1;
        w->sendDataNum = record->preGroupDataNum;
        w->sendCheckNum = record->preGroupCheckNum;
        // A begin index of -1 makes the check loops skip the slots, so the previous group is
        // decoded without parity packets.
        w->checkBeginIdx = -1;
        w->checkEndIdx = -1;
        u32 step = (u16)(m.lastSn - record->windowFirstSN);
        w->dataBeginIdx = (i32)((writeIdx + SEC6_DEC_DATA_SLOTS - step - span) % SEC6_DEC_DATA_SLOTS);
    } else {
        SEC6_ERROR("groupIndex [%d] is illigal! \n", index);
        return 1;
    }
    w->dataEndIdx = (i32)((w->sendDataNum - 1 + (u32)w->dataBeginIdx) % SEC6_DEC_DATA_SLOTS);
    sumOutRecieveDataAndChkNum(w);
    // Marks that the output already stands inside this window. Sec6DecRecoverDo then waits for the
    // successor of the last sent packet instead of sending the window from its start.
    if (m.InThisGroup == 0 && Sec6JudgeInsideGroup((u16)w->windowFirstSN, (u16)w->windowLastSN, m.preSendRealSeq)) {
        m.InThisGroup = 1;
    }
    SEC6_INFO("gNum[%u] wSize[%u] FirstSN[%u] LastSN[%u] recvCNum[%u] recvDNum[%u] lastPktNum[%d] gInd[%d] "
              "inThis[%d] preSendSn[%u] writeIdx[%d] lastSn[%d]",
              w->groupNum, w->windowSize, w->windowFirstSN, w->windowLastSN, w->recvChkPkgNum, w->recvDataPkgNum,
              w->lastPktNum, index, (int)m.InThisGroup, m.preSendSeq, m.writeIdx, (int)m.lastSn);
    SEC6_INFO("preDecGroupNo[%d] groupNum[%u] sendDataNum[%d] sendCheckNum[%u] dataBeginIdx[%d] dataEndIdx[%d] "
              "checkBeginIdx[%d] checkEndIdx[%d] chanNum[%u] dataBeginSeq[%u]",
              m.preDecGroupNo, w->groupNum, (int)w->sendDataNum, w->sendCheckNum, w->dataBeginIdx, w->dataEndIdx,
              w->checkBeginIdx, w->checkEndIdx, w->chanNum, m.dataSlot[w->dataBeginIdx].usSeqNo);
    return 0;
}

void JvqvSec6DecAdapt::sumOutRecieveDataAndChkNum(TagJvqvSec6WindowInfo *w)
{
    const TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    w->recvChkPkgNum = 0;
    if (w->checkBeginIdx >= 0) {
        for (i32 c = w->checkBeginIdx; c <= w->checkEndIdx && c < (i32)SEC6_DEC_CHECK_SLOTS; ++c) {
            w->recvChkPkgNum += m.checkSlot[c].rtpLen != 0 ? 1u : 0u;
        }
    }
    w->recvDataPkgNum = 0;
    for (u32 i = 0; i < w->sendDataNum; ++i) {
        const TagJvqvSec6DecPkgItem &s = m.dataSlot[((u32)w->dataBeginIdx + i) % SEC6_DEC_DATA_SLOTS];
        // The ring can still hold packets from before the window; a negative difference keeps them
        // out of the count.
        if (s.rtpLen != 0 && GetSec6DifSN(s.usSeqNo, (u16)w->windowFirstSN) >= 0) {
            w->recvDataPkgNum++;
        }
    }
}

// Queues one header per window as the template for its rebuilt packets. The first usable packet
// supplies it, and headerStored turns later calls for the same window into no-ops. A null rtp
// takes the spare header instead.
u32 JvqvSec6DecAdapt::storeRtpHead(TagJvqvSec6WindowInfo *w, const u8 *rtp, u32 headLen)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (w->headerStored != 0) {
        return 0;
    }
    // Queue entries end at SEC6_DEC_IFRAME_HEADER - 1. The entry at SEC6_DEC_IFRAME_HEADER itself
    // is the spare one and must not be overwritten by the queue.
    if (m.cacheHeaderIdx < 0 || m.cacheHeaderIdx > (i32)SEC6_DEC_IFRAME_HEADER - 1) {
        SEC6_ERROR_ALWAYS("m_sec6DecMgnt.cacheHeaderIdx is [%d] cross bonder [%u]", m.cacheHeaderIdx,
                          SEC6_DEC_IFRAME_HEADER);
        return 1;
    }
    const i32 e = m.cacheHeaderIdx;
    if (rtp != nullptr) {
        if (headLen > SEC6_DEC_HEADER_BYTES) {
            SEC6_ERROR("memcpy_sp rtp header fail! rtpHeaderLen[%d]", (int)headLen);
            return 1;
        }
        std::memcpy(m.cacheHeader[e], rtp, headLen);
        m.cacheHeaderLen[e] = headLen;
        // At a stream start the first stored packet sets the base for timestamp differences. The
        // data loop calls this method before it computes a difference, so that packet's own
        // difference is taken against the new base.
        if (w->lastPktNum == 0) {
            m.baseTimeStamp = BufferToUWord32(rtp + 4);
            m.nextSendRealSeq = (u16)w->windowFirstSN;
            SEC6_WARNING("baseTimeStamp[%u]", m.baseTimeStamp);
        }
    } else {
        std::memcpy(m.cacheHeader[e], m.cacheHeader[SEC6_DEC_IFRAME_HEADER], SEC6_DEC_HEADER_BYTES);
        m.cacheHeaderLen[e] = m.cacheHeaderLen[SEC6_DEC_IFRAME_HEADER];
    }
    // The counts travel with the header because a frame can leave the decoder in a later call,
    // when the current window has other counts.
    m.cacheDataNum[e] = w->sendDataNum;
    m.cacheCheckNum[e] = w->sendCheckNum;
    m.cacheHeaderIdx++;
    w->headerStored = 1;
    return 0;
}

// Drops the n oldest queue entries and moves the rest to the front, keeping headers, lengths and
// counts aligned. With 3 entries and n = 1, entries 1 and 2 become 0 and 1. A larger n than the
// queue holds empties it.
void JvqvSec6DecAdapt::PopHeaderCache(u32 n)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    const u32 used = m.cacheHeaderIdx < 0 ? 0u : (u32)m.cacheHeaderIdx;
    n = n > used ? used : n;
    const u32 rest = used - n;
    // Source and destination overlap when more entries remain than are dropped, hence memmove.
    std::memmove(m.cacheHeader[0], m.cacheHeader[n], rest * SEC6_DEC_HEADER_BYTES);
    std::memmove(m.cacheHeaderLen, m.cacheHeaderLen + n, rest * sizeof(u32));
    std::memmove(m.cacheDataNum, m.cacheDataNum + n, rest * sizeof(u32));
    std::memmove(m.cacheCheckNum, m.cacheCheckNum + n, rest * sizeof(u32));
    m.cacheHeaderIdx = (i32)rest;
}

// Feeds one window to the decoder and collects what it releases in fb. Returns 0 when fb is
// filled, 1 on failure, or kWindowAlreadyOut. It works in place: trailers are written into the
// packet copies and check packets are unescaped where they lie.
u32 JvqvSec6DecAdapt::Sec6DecDataAndLen(TagJvqvSec6WindowInfo *w, TagJvqvSec6DecFeedBackParams *fb)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    if (w->lastPktNum == 0 || m_isNotFirstInSec6 == 0) {
        SEC6_WARNING("do Reset isIFrameType[%u] m_isNotFirstInSec6[%u] windowSize[%d]", 0u, m_isNotFirstInSec6,
                     (int)w->windowSize);
        if (Sec6DecReset(w->windowSize) != 0) {
            SEC6_ERROR_ALWAYS("chanNum[%u] Sec6DecReset failed", m.chanNo);
            SEC6_ERROR_ALWAYS("Sec6DecProcessIFrame fail \n");
            return 1;
        }
        m_isNotFirstInSec6 = 1;
        /* The sender's window starts again with this group as well. */
        if (w->lastPktNum == 0) {
            // Counts the window as full, since no earlier group exists that parity could cover.
            // Counting from 0 instead, a window size of 4 would refuse the second group on a
            // single loss, as 1 + 1 < 4.
            m_decodedSinceReset = w->windowSize;
        }
    }
    /* A reset in the middle of the sender's window (an I-frame clear, a
     * flush) left the decoder without the groups this window's parity also
     * covers: what it would rebuild from them is wrong, so nothing is. */
    if (w->lastPktNum != 0 && w->recvDataPkgNum < w->sendDataNum && m_decodedSinceReset + 1 < w->windowSize) {
        /* Nothing to rebuild when every data packet of the window has gone
         * out already (the reset only dropped their copies): the window is
         * done, and the output moves past its check packets. */
        const u16 dataEnd = (u16)(w->windowFirstSN + w->sendDataNum);
        // For a window starting at 100 with 10 data and 4 check packets, dataEnd is 110. A next
        // number from 110 to 114 means the data is out, and the output moves on to 114.
        const i32 past = GetSec6DifSN(m.nextSendRealSeq, dataEnd);
        if (past >= 0 && past <= (i32)w->sendCheckNum) {
            SEC6_INFO("group[%u] already out, nextSendRealSeq[%u]", w->groupNum, m.nextSendRealSeq);
            m.nextSendRealSeq = (u16)(dataEnd + w->sendCheckNum);
            return kWindowAlreadyOut;
        }
        SEC6_ERROR("group[%u] decoded [%u] frames since reset, window [%u]: no rebuild", w->groupNum,
                   m_decodedSinceReset, w->windowSize);
        return 1;
    }

    DecodeTables t;
    std::memset(&t, 0, sizeof(t));
    for (u32 i = 0; i < kCodeBlocks; ++i) {
        // Positions start as missing and lose the mark when a packet fills them. This must follow
        // the memset, which would wipe the marks.
        t.iLen[i] = JVQ_SEC7_BLOCK_MISSING;
    }
    /* Data blocks, built in the copy blocks. */
    w->headerStored = 0;
    for (u32 i = 0; i < w->sendDataNum; ++i) {
        TagJvqvSec6DecPkgItem &s = m.dataSlot[((u32)w->dataBeginIdx + i) % SEC6_DEC_DATA_SLOTS];
        if (s.rtpLen == 0 || s.pucRtpCopy == nullptr) {
            continue;
        }
        u8 *copy = s.pucRtpCopy;
        const u32 hl = DataHeadLen(copy);
        // The position comes from the sequence number, not from the slot. A packet older than the
        // window gives a negative difference, which as unsigned is huge and fails the range test
        // below.
        const u32 k = (u32)GetSec6DifSN(s.usSeqNo, (u16)w->windowFirstSN);
        if (k >= kTableBlocks) {
            SEC6_WARNING("data pkg tempIndex[%d] difSN[%d], usSeq[%u] distance with groupNum[%u] windowFirstSN[%u]",
                         (int)i, (int)k, s.usSeqNo, w->groupNum, w->windowFirstSN);
            continue;
        }
        if (hl > s.rtpLen || storeRtpHead(w, copy, hl) != 0) {
            SEC6_ERROR_ALWAYS("storeRtpHead fail");
            SEC6_ERROR_ALWAYS("fill rtp data 2 blocks fail");
            return 1;
        }
        if (s.rtpLen > SEC6_DEC_MAX_RTP - kTrailer) {
            SEC6_ERROR("memcpy_sp or memset_s fail difSN[%d]", (int)k);
            SEC6_ERROR_ALWAYS("fill rtp data 2 blocks fail");
            return 1;
        }
        const u32 diff = Sec6DiffUits(s.timeStamp, m.baseTimeStamp);
        // The low seven bits carry the index and the top bit the RTP marker. Index 5 with the
        // marker set is stored as 133; Sec6DecRecoverDo gets back 133 & 127 = 5 and 133 >> 7 = 1.
        copy[s.rtpLen] = (u8)(k + ((copy[1] & 0x80u) != 0 ? 128u : 0u));
        AssignUWord32ToBuffer(copy + s.rtpLen + 1, diff);
        // Blocks are decoded at one common size, so a short packet is read past its end. Zero
        // padding keeps leftover bytes in the copy out of the calculation.
        std::memset(copy + s.rtpLen + kTrailer, 0, SEC6_DEC_COPY_BLOCK - s.rtpLen - kTrailer);
        t.blocks[k].data = copy + hl;
        t.blocks[k].blockNo = (u8)k;
        // The header is not coded, but the trailer is: a 1000-byte packet with a 12-byte header
        // counts as 993.
        t.iLen[k] = (i32)(s.rtpLen + kTrailer - hl);
        t.lenBlocks[k].data = reinterpret_cast<u8 *>(&t.iLen[k]);
        t.lenBlocks[k].blockNo = (u8)k;
        SEC6_DEBUG("difSN[%d] lenBlocks[%d] udwTimeStamp[%u] bit16Seq[%u] udwSsrc[%u]", (int)k, t.iLen[k],
                   s.timeStamp, s.usSeqNo, BufferToUWord32(copy + 8));
    }
    /* Parity blocks, inside the received check packets. */
    t.blockBytes = 0;
    const u32 nalHead = m.decCtrl.protocol == JVQV_PROTO_H264 ? 1u : m.decCtrl.protocol == JVQV_PROTO_H265 ? 2u : 0u;
    // More check packets may be announced than there are slots, so the end index is cut to the
    // last slot.
    const i32 lastCheck = w->checkEndIdx < (i32)SEC6_DEC_CHECK_SLOTS - 1 ? w->checkEndIdx : (i32)SEC6_DEC_CHECK_SLOTS - 1;
    for (i32 c = w->checkBeginIdx; c >= 0 && c <= lastCheck; ++c) {
        TagJvqvSec6DecPkgItem &s = m.checkSlot[c];
        if (s.pucRtpMount == nullptr || s.rtpLen == 0) {
            continue;
        }
        u8 *pkt = s.pucRtpMount;
        const u32 hl = CheckHeadLen(pkt, s.rtpLen);
        if (hl == 0 || hl > SEC6_DEC_HEADER_BYTES || storeRtpHead(w, pkt, hl) != 0) {
            SEC6_ERROR_ALWAYS("storeRtpHead fail");
            SEC6_ERROR_ALWAYS("fill rtp data 2 blocks fail");
            return 1;
        }
        // Parity follows the data positions, and the slot number gives the parity row. A lost
        // check packet therefore leaves its own position missing instead of shifting the later
        // ones.
        const u32 b = SEC6_DEC_CODE_K + (u32)c;
        if (t.iLen[b] != JVQ_SEC7_BLOCK_MISSING && b < kCodeBlocks) {
            SEC6_ERROR("the lens for index [%d] is [%d] , usFirstSN:[%d], usLastSN:[%d]", (int)b, t.iLen[b],
                       (int)w->windowFirstSN, (int)w->windowLastSN);
            SEC6_ERROR_ALWAYS("fill rtp data 2 blocks fail");
            return 1;
        }
        // Skips the NAL header and one more byte to reach the size field, a run of 0xFF bytes
        // closed by one other byte. FF FF 10 therefore gives a sizeField of 3.
        u32 p = hl + nalHead + 1;
        while (p < s.rtpLen && pkt[p] == 0xFF) {
            ++p;
        }
        const u32 sizeField = p + 1 - (hl + nalHead + 1);
        // Escape bytes are not part of the parity and shift what follows them, so they go before
        // the block is located or measured.
        const u32 r = Sec6UnescapeInPlace(pkt + hl, s.rtpLen - hl);
        SEC6_DEBUG("0X03 num[%d]", (int)r);
        const u32 plain = s.rtpLen - r;
        /* Unescaped once: later reads of this packet see the plain bytes. */
        s.rtpLen = plain;
        // The parity block starts right behind the size field and 12 bytes follow it. With 1000
        // plain bytes, a 12-byte RTP header, a 2-byte NAL header and a 4-byte size field, fixed is
        // 31 and the block has 969 bytes.
        const u32 fixed = hl + nalHead + 1 + sizeField + 12;
        if (plain <= fixed) {
            SEC6_WARNING("check pkg seq[%u] has no parity block", s.usSeqNo);
            continue;
        }
        const u32 bytes = plain - fixed;
        /* Every parity block of a group has one size: a block of another
         * size would be read past its packet, so it counts as missing. */
        if (t.blockBytes != 0 && bytes != t.blockBytes) {
            SEC6_WARNING("check pkg seq[%u] block bytes[%u] differ from [%u]", s.usSeqNo, bytes, t.blockBytes);
            continue;
        }
        if (b < kCodeBlocks) {
            t.blocks[b].data = pkt + hl + nalHead + 1 + sizeField;
            t.blocks[b].blockNo = (u8)b;
            // The parity over the block lengths is a 16-bit big-endian value within those last 12
            // bytes. It goes into iLen, where lenBlocks points.
            t.iLen[b] = (i32)(((u32)pkt[plain - 4] << 8) | pkt[plain - 3]);
            t.lenBlocks[b].data = reinterpret_cast<u8 *>(&t.iLen[b]);
            t.lenBlocks[b].blockNo = (u8)b;
            SEC6_DEBUG("index[%d] lenBlocks[%#x] pucTmp0[%x] pucTmp1[%x]", (int)b, (u32)t.iLen[b], pkt[plain - 4],
                       pkt[plain - 3]);
        }
        t.blockBytes = bytes;
    }
    // No packet supplied a header, so the spare one is queued. The queue must gain an entry for
    // this window too, or later frames would take the wrong header.
    if (w->headerStored == 0 && storeRtpHead(w, nullptr, 0) != 0) {
        SEC6_ERROR_ALWAYS("fill rtp data 2 blocks fail");
        return 1;
    }

    Jvq_v_sec7_decoder_params_t params{};
    params.WS = (u8)w->windowSize;
    params.OC = (u8)w->sendDataNum;
    params.RC = (u8)SEC6_DEC_CODE_R;
    params.BB = (u16)t.blockBytes;
    params.MAXRC = (u8)SEC6_DEC_CODE_R;
    params.MAXOC = (u8)SEC6_DEC_CODE_K;
    params.RcheckNum = (u8)w->recvChkPkgNum;
    params.RecvdataNum = (u8)w->recvDataPkgNum;
    RedSN redData{};
    redData.firstSn = (u16)w->windowFirstSN;
    redData.lastSn = (u16)w->windowLastSN;
    redData.count = w->sendDataNum;
    RedSN redLen = redData;
    // No check packet has set the block size, so the largest length in the window is used, limited
    // to the decoder's cell size.
    if (params.BB == 0) {
        if (w->sendDataNum > kTableBlocks) {
            SEC6_ERROR("Sec6DecAdjustDataBlockSize invalid sendDataNum[%u]", w->sendDataNum);
        } else {
            u32 most = 0;
            for (u32 i = 0; i < w->sendDataNum; ++i) {
                u32 v = (u16)t.iLen[i];
                most = v > most ? v : most;
            }
            params.BB = (u16)(most > JVQ_SEC7_DATA_CELL ? JVQ_SEC7_DATA_CELL : most);
            SEC6_WARNING("Sec6DecAdjustDataBlockSize is[%u] groupNum[%u]", params.BB, w->groupNum);
        }
    }
    SEC6_INFO("BB[%u] WS[%u] MAXOC[%u] MAXRC[%u] OC[%u] RC[%u] RS[%u] RcheckNum[%u] RecvdataNum[%u]", params.BB,
              params.WS, params.MAXOC, params.MAXRC, params.OC, params.RC, params.RS, params.RcheckNum,
              params.RecvdataNum);
    SEC6_INFO("fSN[%u] lSN[%u] dc[%u] recC[%u] recD[%u]", w->windowFirstSN, w->windowLastSN, w->sendDataNum,
              w->recvChkPkgNum, w->recvDataPkgNum);

    // These tables point straight into fb, so released blocks land where Sec6DecRecover reads
    // them, without another copy.
    u8 *dataRows[JVQ_SEC7_OUT_ROWS][JVQ_SEC7_OUT_ROW_BLOCKS];
    u8 *lenRows[JVQ_SEC7_OUT_ROWS][JVQ_SEC7_OUT_ROW_BLOCKS];
    for (u32 f = 0; f < JVQ_SEC7_OUT_ROWS; ++f) {
        for (u32 c = 0; c < JVQ_SEC7_OUT_ROW_BLOCKS; ++c) {
            dataRows[f][c] = fb->shiftedData[f][c];
            lenRows[f][c] = fb->shiftedLen[f][c];
        }
    }
    JvqRersDecoder &dec = *m_integreteRersDecoder;
    const int rcData = dec.Jvq_v_sec7_decode(t.blocks, t.iLen, params, &redData, (int)kTableBlocks);
    u16 popData = 0;
    if (dec.Jvq_v_popDatatoBlock_data(reinterpret_cast<const JvqSec7OutRow *>(dataRows), params, &fb->canRecoverData,
                                      &popData, fb->dataPopSn) != 0) {
        SEC6_ERROR_ALWAYS("popDatatoBlock_data fail \n");
        return 1;
    }
    // The same params now describe the length blocks. The data decode and its pop must come before
    // this, as they need the data block size.
    params.BB = (u16)JVQ_SEC7_LEN_CELL;
    const int rcLen = dec.Jvq_v_sec7_decode_len(t.lenBlocks, t.iLen, params, &redLen, (int)kTableBlocks);
    u16 popLen = 0;
    (void)dec.Jvq_v_popDatatoBlock_len(reinterpret_cast<const JvqSec7OutRow *>(lenRows), params, &fb->canRecoverLen,
                                       &popLen, fb->lenPopSn);
    // These two codes end the window here. Other results are judged by Sec6DecAfter from the
    // recover flags and the pop counts.
    for (int rc : { rcData, rcLen }) {
        if (rc == kDecodeTooMany) {
            SEC6_ERROR("Jvq_v_sec7_decode error: blocks count spil limit");
            return 1;
        }
        if (rc == kDecodeNullBlocks) {
            SEC6_ERROR("Jvq_v_sec7_decode error: blocks is null");
            return 1;
        }
    }
    fb->popDataNum = popData;
    fb->popLenNum = popLen;
    fb->popDataRow = dec.lastDataPopRow();
    fb->popLenRow = dec.lastLenPopRow();
    return 0;
}

// Acts on the decode result. A cleared recover flag is an error; released rows are sent; no rows
// is tolerated for a while. The decoder tick and m_decodedSinceReset advance together, and not on
// the error returns.
u32 JvqvSec6DecAdapt::Sec6DecAfter(TagJvqvSec6DecFeedBackParams *fb, TagJvqvSec6WindowInfo *w)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    SEC6_INFO("canRecoverData[%u] canRecoverLen[%u] popDataNum[%u] popLenNum[%u] InThisGroup[%d] preSendSeq[%u]",
              fb->canRecoverData, fb->canRecoverLen, fb->popDataNum, fb->popLenNum, (int)m.InThisGroup, m.preSendSeq);
    if (fb->canRecoverData != 1 || fb->canRecoverLen != 1) {
        SEC6_ERROR("dec error! canRecoverData[%u] canRecoverLen[%u] popDataNum[%u] popLenNum[%u]", fb->canRecoverData,
                   fb->canRecoverLen, fb->popDataNum, fb->popLenNum);
        m.FailToReset = 0;
        return 1;
    }
    if (fb->popDataNum != 0 && fb->popLenNum != 0) {
        m.FailToReset = 0;
        if (Sec6DecRecover(fb, w) != 0) {
            SEC6_ERROR_ALWAYS("Sec6DecRecover fail");
            return 1;
        }
        (void)m_integreteRersDecoder->Jvq_v_sec7_decoder_tick();
        m_decodedSinceReset++;
        return 0;
    }
    SEC6_INFO("chanNum[%u] dec fail!Pro[%u] RecoData[%u] RecoLen[%u] popData[%u] popLen[%u] FailToReset[%d]", m.chanNo,
              m.decCtrl.protocol, fb->canRecoverData, fb->canRecoverLen, fb->popDataNum, fb->popLenNum,
              (int)m.FailToReset);
    // The first and second window without output return 0, the third returns 1 and restarts the
    // count. A window that releases rows or reports an error also clears it.
    m.FailToReset++;
    if (m.FailToReset > kMaxFailToReset) {
        m.FailToReset = 0;
        return 1;
    }
    (void)m_integreteRersDecoder->Jvq_v_sec7_decoder_tick();
    m_decodedSinceReset++;
    return 0;
}

// Sends the frames that both outputs released. Data rows 0 to 2 with length rows 1 to 2 leave rows
// 1 and 2, sent as 2 then 1 because the oldest frame has the highest row.
u32 JvqvSec6DecAdapt::Sec6DecRecover(TagJvqvSec6DecFeedBackParams *fb, TagJvqvSec6WindowInfo *w)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    SEC6_DEBUG("InThisGroup[%d] preSendSeq[%u]\n", (int)m.InThisGroup, m.preSendSeq);
    /* The rows the decoder filled, oldest frame first; the length output
     * must have released the same frames. */
    i32 low = fb->popDataRow > fb->popLenRow ? fb->popDataRow : fb->popLenRow;
    i32 highData = fb->popDataRow + (i32)fb->popDataNum - 1;
    i32 highLen = fb->popLenRow + (i32)fb->popLenNum - 1;
    i32 high = highData < highLen ? highData : highLen;
    // The row fields start at -1, so this also catches an output that named no row. If the two
    // ranges do not meet, high is below low and the loop does not run.
    if (low < 0 || high >= (i32)JVQ_SEC7_OUT_ROWS) {
        SEC6_ERROR_ALWAYS("Sec6DecRecoverDo fail \n");
        return 1;
    }
    for (i32 f = high; f >= low; --f) {
        for (u32 k = 0; k < SEC6_DEC_CODE_K; ++k) {
            // Header entry 0 fits each frame because the entry is popped once the frame is done,
            // which brings the next frame's header to the front.
            if (Sec6DecRecoverDo(fb, f, k, w, 0) != 0) {
                SEC6_ERROR_ALWAYS("Sec6DecRecoverDo fail \n");
                return 1;
            }
        }
        m.InThisGroup = 0;
        /* Each released frame gives its own window's header back. */
        PopHeaderCache(1);
    }
    return 0;
}

// Handles block k of row f: reads its length and trailer, decides whether it is next in line,
// sends it, then moves nextSendRealSeq. Blocks already sent as received packets are passed over.
u32 JvqvSec6DecAdapt::Sec6DecRecoverDo(TagJvqvSec6DecFeedBackParams *fb, i32 f, u32 k, TagJvqvSec6WindowInfo *w,
                                       u32 h)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    u32 len;
    std::memcpy(&len, fb->shiftedLen[f][k], sizeof(len));
    const u8 *data = fb->shiftedData[f][k];
    // Zero means there is no block at this position and is accepted. Lengths 1 to 5 could hold
    // nothing beyond the trailer and are errors.
    if ((len >= 1 && len <= kTrailer) || len > SEC6_DEC_MAX_RTP) {
        SEC6_ERROR("index[%d] len[%u] is error!", (int)k, len);
        return 1;
    }
    if (len != 0) {
        const u32 diffUits = BufferToUWord32(data + len - 4);
        SEC6_DEBUG("index[%u] diffUits[%#x] Len[%u]  preSRSn[%u]", k, diffUits, len, m.preSendRealSeq);
        const u32 idx = data[len - kTrailer] & 127u;
        if (idx > SEC6_DEC_CODE_K) {
            SEC6_ERROR("idx[%u] is wrong len[%u] diffUits[%u] is error!", idx, len, diffUits);
        }
        // The cast makes the number wrap as RTP does: index 3 in a window starting at 65534 gives
        // 1.
        const u16 seq = (u16)(idx + fb->lenPopSn[f].firstSn);
        bool due;
        // With one released frame, a window not yet begun is sent from its first block. Otherwise
        // the block after the last sent one is awaited: after 104 that is 105, and sending it
        // clears InThisGroup so the rest follows. With several frames, an exact match with
        // nextSendRealSeq is needed.
        if (fb->popDataNum < 2) {
            due = m.InThisGroup == 0 || seq == (u16)(m.preSendRealSeq + 1);
        } else {
            due = seq == m.nextSendRealSeq;
        }
        if (due) {
            TagJvqvSec6InsertJbParam ins{};
            ins.usSeq = seq;
            const u32 ts = Sec6TimeFromDiffUits(m.baseTimeStamp, diffUits);
            // Stored in network byte order, so the sender can copy the four bytes into the header
            // unchanged.
            AssignUWord32ToBuffer(reinterpret_cast<u8 *>(&ins.timeStamp), ts);
            ins.mark = data[len - kTrailer] >> 7;
            ins.dataLen = len - kTrailer;
            ins.pucData = data;
            ins.sendDataNum = w->sendDataNum;
            ins.sendCheckNum = w->sendCheckNum;
            ins.cacheHeaderIdx = h;
            if (Sec6SendRecoverDataAdapt(&ins) != 0) {
                SEC6_ERROR_ALWAYS("Sec6SendRecoverDataAdapt fail");
            }
            if (fb->popDataNum < 2) {
                m.InThisGroup = 0;
            }
        }
    }
    if (h > SEC6_DEC_IFRAME_HEADER - 1) {
        SEC6_ERROR_ALWAYS("useHeadIndex is [%d] cross bonder [%u]", (int)h, SEC6_DEC_IFRAME_HEADER);
        return 1;
    }
    // Behind the last data block the next number also skips the window's check packets: with 10
    // data and 4 check packets and 109 just sent, it becomes 114. Positions beyond the data count
    // leave it alone.
    const u32 dataNum = m.cacheDataNum[h];
    if (k < dataNum - 1) {
        m.nextSendRealSeq = (u16)(m.preSendRealSeq + 1);
    } else if (k == dataNum - 1) {
        m.nextSendRealSeq = (u16)(m.preSendRealSeq + 1 + m.cacheCheckNum[h]);
    }
    return 0;
}

// Builds one RTP packet in a pool buffer from the cached header and the block without its trailer,
// then hands it to the send callback. Until that hand-over, each failure after the buffer is
// obtained gives it back.
u32 JvqvSec6DecAdapt::Sec6SendRecoverDataAdapt(const TagJvqvSec6InsertJbParam *ins)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    const u32 h = ins->cacheHeaderIdx;
    if (h > SEC6_DEC_IFRAME_HEADER - 1) {
        SEC6_ERROR_ALWAYS("cacheHeaderIdx is [%d] cross bonder [%u]", (int)h, SEC6_DEC_IFRAME_HEADER);
        return 1;
    }
    const u32 headLen = m.cacheHeaderLen[h];
    const u32 want = ins->dataLen + headLen;
    if (want < 1 || want > SEC6_DEC_MAX_RTP || headLen < 12) {
        SEC6_ERROR("rtpLen[%d] rtpHeaderLen[%d] getBufLen[%d] usSeq[%u] cacheHeaderIdx[%u]", (int)ins->dataLen,
                   (int)headLen, (int)want, ins->usSeq, h);
        return 1;
    }
    if (m_getRtpBufCallBack == nullptr) {
        SEC6_ERROR_ALWAYS("getRtpBufCallBack is null chn[%u]", m.chanNo);
        return 1;
    }
    u8 *buf = nullptr;
    // Passes the wanted size in and may come back as the buffer's real size, so the copies below
    // are checked against it.
    u32 total = want;
    (void)m_getRtpBufCallBack(m.chanNo, &buf, &total);
    if (buf == nullptr) {
        SEC6_ERROR_ALWAYS("m_getRtpBufCallBack fail! buf is null chn[%u]", m.chanNo);
        return 1;
    }
    JVQV_TestDotAdd(576);
    if (headLen > total) {
        JVQV_TestDotAdd(583);
        SEC6_ERROR("memcpy_sp rtp header fail! Seqnum[%u] rtpHeaderLen[%d]", ins->usSeq, (int)headLen);
        if (ReturnBuf(buf, total) != 0) {
            SEC6_ERROR_ALWAYS("free buffer fail");
        }
        return 1;
    }
    std::memcpy(buf, m.cacheHeader[h], headLen);
    JVQV_TestDotAdd(584);
    // Replaces the marker of the template packet and keeps its payload type bits.
    buf[1] = (u8)((buf[1] & 0x7Fu) | ((ins->mark & 1u) << 7));
    std::memcpy(buf + 4, &ins->timeStamp, 4);
    // Outgoing packets get their own numbering, in which check packets leave no gap but real
    // losses do. With preSendSeq 50, 110 expected and 112 being sent, lost is 2 and the packet
    // goes out as 53.
    const u16 lost = (u16)(ins->usSeq - m.nextSendRealSeq);
    m.preSendSeq = (u16)(m.preSendSeq + 1 + lost);
    buf[2] = (u8)(m.preSendSeq >> 8);
    buf[3] = (u8)m.preSendSeq;
    m.preSendRealSeq = ins->usSeq;
    JVQV_TestDotAdd(585);
    SEC6_DEBUG("sec6dec send. preSendSeq:%u, preRealSeq:%u, nextSendRealSeq:%u, lost:%d, mark[%u], ts[%u]",
               m.preSendSeq, m.preSendRealSeq, m.nextSendRealSeq, (int)lost, ins->mark,
               BufferToUWord32(reinterpret_cast<const u8 *>(&ins->timeStamp)));
    if (ins->dataLen > total - headLen) {
        JVQV_TestDotAdd(586);
        SEC6_ERROR("memcpy_sp rtp data fail! Seqnum[%u] rtpDataLen[%d]", ins->usSeq, (int)ins->dataLen);
        if (ReturnBuf(buf, total) != 0) {
            SEC6_ERROR_ALWAYS("free buffer fail");
        }
        return 1;
    }
    std::memcpy(buf + headLen, ins->pucData, ins->dataLen);
    JVQV_TestDotAdd(578);
    if (m_sendRtpPkgCallBack == nullptr) {
        SEC6_ERROR_ALWAYS("m_sendRtpPkgCallBack is null");
        (void)ReturnBuf(buf, total);
        return 1;
    }
    /* The packet's own length: the pool may answer with its buffer size. */
    if (m_sendRtpPkgCallBack(m.chanNo, buf, want, 0) != 0) {
        // A refused packet is logged and the method still returns 0. The buffer is not given back
        // here, since it was already handed to the callback.
        SEC6_ERROR_ALWAYS("m_sendRtpPkgCallBack fail len[%d] sn[%u]", (int)want, ins->usSeq);
    }
    return 0;
}

// Entry point for a completed group: works out which windows to decode, then runs locating,
// decoding and sending for each in turn. Needs the feedback block and the decoder to exist.
u32 JvqvSec6DecAdapt::Sec6GroupChangeRecover(const TagJvqvSec6DecPkgItem *record)
{
    TagJvqvSec6DecMgnt &m = m_sec6DecMgnt;
    TagJvqvSec6DecFeedBackParams *fb = m_feedback.get();
    if (fb == nullptr || !m_integreteRersDecoder) {
        SEC6_ERROR("new decFeedBackParam fail!\n");
        return 1;
    }
    // The feedback block is reused between calls, so the last result is cleared first.
    fb->canRecoverData = fb->canRecoverLen = 1;
    fb->popDataNum = fb->popLenNum = 0;
    fb->popDataRow = fb->popLenRow = -1;
    const i32 decNum = caculateNumToDec(record);
    if (decNum < 0) {
        SEC6_ERROR_ALWAYS("caculateNumToDec fail");
        return 1;
    }
    if (decNum == 0) {
        SEC6_ERROR("decNum is [%d] preGN[%d] thisGN[%d]", decNum, m.preDecGroupNo, (int)record->groupNo);
        return 1;
    }
    // The previous group goes before the current one, so that the decoder and the output see the
    // windows in order.
    for (i32 index = decNum == 2 ? -1 : 0; index <= 0; ++index) {
        TagJvqvSec6WindowInfo w{};
        if (adaptDecDataAndLenParam(record, &w, index) != 0) {
            SEC6_ERROR_ALWAYS("adaptDecDataAndLenParam fail");
            return 1;
        }
        // Set before decoding, so a window that fails still counts as passed and the next group is
        // measured from it.
        m.preDecGroupNo = (i32)w.groupNum;
        const u32 dec = Sec6DecDataAndLen(&w, fb);
        if (dec == kWindowAlreadyOut) {
            // The decoder was not run for this window, so there is no result for Sec6DecAfter to
            // judge.
            continue;
        }
        if (dec != 0) {
            SEC6_ERROR_ALWAYS("Sec6DecDataAndLen fail");
            return 1;
        }
        if (Sec6DecAfter(fb, &w) != 0) {
            SEC6_ERROR_ALWAYS("Sec6DecAfter fail");
            return 1;
        }
    }
    (void)Sec6FreeHanData(0, SEC6_DEC_DATA_SLOTS);
    (void)Sec6FreeHanCheck(0, SEC6_DEC_CHECK_SLOTS);
    // Reached once the windows have gone through and the slots are emptied; the error returns
    // above leave the slots as they were.
    return 0;
}

/*
 * The Sec6 sender's open path: a packet's flush rules and parameter set,
 * holding it in its group, and at the group's end the FEC blocks (packet
 * bytes behind the header plus a 5-byte trailer, zero-padded in place), the
 * matrix encoder's check rows, the data packets and then the SEI check
 * packets, all on the channel's running sequence.
 */
#include <string.h>

#include <algorithm>

#include "ec_rs_code.h"
#include "jvqv_sec6_enc_internal.h"

using namespace sec6enc;

namespace {

/* Rows of the matrix code and the bytes a block may reach in its buffer. */
constexpr u8 kCodeRows = 24;
constexpr u32 kBlockArea = 1500;
constexpr u8 kH264SeiNal = 0x06;
// 39 << 1, because H.265 keeps the NAL type one bit up in its first header byte; type 39 is the
// prefix SEI.
constexpr u8 kH265SeiNal0 = 0x4E;
constexpr u8 kStopByte = 0x80;

/* True when bytes need emulation prevention (00 00 followed by 0..3). */
bool NeedsEscape(const u8 *p, u32 n)
{
    // Length of the run of zero bytes just before p[i]. 00 00 03 returns true at the third byte;
    // 00 00 04 resets the run and goes on.
    u32 zeros = 0;
    for (u32 i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] <= 3) {
            return true;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return false;
}

} // namespace

// Runs for each packet, after any pending parameters were taken in force. A reference type outside
// the table falls back to the default set.
void JvqvSec6EncAdapt::Sec6RefMode(Sec6FrmRef frmRef)
{
    const u32 t = (u32)frmRef < SEC6_ENC_PARAM_SETS ? (u32)frmRef : (u32)SEC6_FRM_REF_DEFAULT;
    const u32 chk = st_.inForce.chkNum[t];
    st_.multiFrm = st_.inForce.multiFrm;
    st_.dataNum = st_.inForce.dataNum[t];
    // The check count is rounded up to even and isOdd remembers that it was: 3 becomes 4 with
    // isOdd 1, while 4 stays 4 with isOdd 0.
    st_.chkNum = chk + (chk & 1u);
    st_.cutLen = st_.inForce.cutLen[t];
    st_.fixedOne = 1;
    st_.isOdd = chk & 1u;
}

// Decides whether the held group must be flushed before this packet joins, and whether this packet
// closes its group. The flushes come first, so that the marks set further down belong to the group
// the packet really enters.
void JvqvSec6EncAdapt::PreProcessDataPkt(const u8 *rtp, u32 len, Sec6FrmRef frmRef)
{
    const u32 chn = init_.udwChanNo;
    // The counts and lengths depend on the reference type, so packets of two types must not share
    // a group.
    if ((u32)frmRef != st_.preFrmRef) {
        Dot(TP_REF_CHANGE);
        ClearSec6(1);
        st_.preFrmRef = (u32)frmRef;
    }
    const u32 idr = init_.encProto == SEC6_ENC_PROTO_H265 ? Sec6Judge265IdrFrame(rtp, len, CsrcBytes(rtp), chn)
                                                           : Sec6Judge264IdrFrame(rtp, len, CsrcBytes(rtp), chn);
    // True only on the first IDR packet after a non-IDR one; the following packets of the same IDR
    // frame find isPreIdrFrame set and do not flush again.
    const bool shift = idr == 1 && st_.isPreIdrFrame == 0;
    if (shift) {
        SEC6_INFO("chn[%u] meet a P-I shift", chn);
        Dot(TP_FLUSH_PLAIN);
        // PackChkNal builds check packets from this header copy, so it is taken while the last
        // held packet is still in its slot.
        if (st_.rtpBufPktNum > 0 && st_.dataSlots[st_.rtpBufPktNum - 1].buf != nullptr) {
            memcpy(st_.groupRtpHead, st_.dataSlots[st_.rtpBufPktNum - 1].buf, sizeof(st_.groupRtpHead));
        }
        ClearSec6(1);
        // Makes the block below take over the pending parameters for this very packet, so the
        // group that starts at the IDR frame is coded with the new set.
        st_.isUpdateCtrlParm = 1;
    }
    st_.isPreIdrFrame = idr;
    const u32 marker = Marker(rtp);
    const u32 ts = Ts(rtp);
    // The time stamp moved on although the last packet carried no marker, so the end of the
    // previous frame was never seen. Only single-frame groups are flushed for it, and not a second
    // time after a P-I shift.
    if (st_.preMarker == 0 && st_.preTimeStamp != ts) {
        SEC6_WARNING("chn[%u] as no marker in pre-frame packets, TS(0x%08X-0x%08X) sn[%d]", chn, st_.preTimeStamp, ts,
                     (int)Seq(rtp));
        if (!shift && st_.multiFrm == 1) {
            Dot(TP_NO_MARKER);
            ClearSec6(1);
        }
    }
    st_.preMarker = marker;
    st_.preTimeStamp = ts;
    // Counts marker bits, so a frame is counted at its last packet.
    st_.frmCnt += marker;
    if (st_.isNotFirstPktInSec6 == 0) {
        // AddDataToBlock writes each packet's time stamp as a distance from this one.
        st_.baseTimeStamp = ts;
        st_.isNotFirstPktInSec6 = 1;
        SEC6_WARNING("isNotFirstPktInSec6[%u] baseTimeStamp[%u]", st_.isNotFirstPktInSec6, st_.baseTimeStamp);
    }
    // With multiFrm 2 the second marker ends the group, even if fewer than dataNum packets are
    // held. Zero switches this limit off.
    if (st_.multiFrm > 0 && st_.frmCnt >= st_.multiFrm) {
        st_.isGroupEnd = 1;
    }
    // Frames of a non-default reference type close their group at their own marker, whatever
    // multiFrm says.
    if (marker == 1 && frmRef != SEC6_FRM_REF_DEFAULT) {
        st_.isGroupEnd = 1;
    }
    if (st_.isUpdateCtrlParm == 1) {
        st_.inForce = st_.pending;
        st_.isUpdateCtrlParm = 0;
    }
    Sec6RefMode(frmRef);
}

// Takes over the packet's buffer by pointer, without a copy, so the caller must not touch it
// afterwards. Returns 0 when the packet was held or its group went out, 1 on a failure.
u32 JvqvSec6EncAdapt::Sec6Process(u8 *rtp, int len, Sec6FrmRef frmRef)
{
    const u32 chn = init_.udwChanNo;
    PreProcessDataPkt(rtp, (u32)len, frmRef);
    /* Groups end at 24 packets at most; a full table cannot take one more. */
    if (st_.rtpBufPktNum >= SEC6_ENC_SLOTS) {
        SEC6_ERROR_ALWAYS("rtpBufPktNum[%d] invalid", (int)st_.rtpBufPktNum);
        SendRaw(rtp, 0);
        return 1;
    }
    DataSlot &slot = st_.dataSlots[st_.rtpBufPktNum];
    if (slot.buf != nullptr) {
        SEC6_ERROR("chn[%u] [%d]should be null\n", chn, (int)st_.rtpBufPktNum);
        Dot(TP_STALE_SLOT);
        // The old buffer is handed back before the slot is overwritten, since the slot is the
        // place that remembers it. Length 0 means return, not send.
        SendRaw(slot.buf, 0);
    }
    slot = DataSlot{ rtp, (u32)len, 0 };
    st_.rtpBufPktNum++;
    Dot(TP_HELD);
    // With dataNum 10, packets 1 to 9 stop here; a fourth packet that ends its group goes on and
    // closes it with 4.
    if (st_.rtpBufPktNum < st_.dataNum && st_.isGroupEnd != 1) {
        return 0;
    }
    Dot(TP_GROUP_COMPLETE);
    if (st_.rtpBufPktNum != st_.dataNum) {
        Dot(TP_GROUP_EARLY);
        SEC6_ERROR("chn[%u] rtpBufPktNum[%u] dataNum[%u] isGroupEnd[%u] multiFrm[%d] frmCnt[%d]\n", chn,
                   st_.rtpBufPktNum, st_.dataNum, st_.isGroupEnd, (int)st_.multiFrm, (int)st_.frmCnt);
    }
    // Must happen before the data packets are sent, because their buffers leave the sender then.
    // The check packets inherit time stamp and SSRC from it; sequence number and marker are set
    // later.
    memcpy(st_.groupRtpHead, st_.dataSlots[st_.rtpBufPktNum - 1].buf, sizeof(st_.groupRtpHead));
    st_.lastGroupMark = Marker(rtp);
    Dot(TP_GROUP_CLOSING);
    if (GenerateChkPktAndSndDataPkt() != 0) {
        SEC6_ERROR_ALWAYS("chn[%d] GenerateChkPktAndSndDataPkt fail", (int)chn);
        return 1;
    }
    if (Sec6PackChkAndSend() != 0) {
        SEC6_ERROR_ALWAYS("chn[%d] Sec6PackChkAndSend fail", (int)chn);
        return 1;
    }
    InitialParamAfterAGroup();
    return 0;
}

u32 JvqvSec6EncAdapt::GenerateChkPktAndSndDataPkt()
{
    // Holds the number of data packets, despite its name. SendAllDataPacket counts rtpBufPktNum
    // down, so the later steps that write the group's size need this copy.
    st_.realChkPktNum = st_.rtpBufPktNum;
    u32 rc = GetFreeBufferForCheckPkt();
    if (rc != 0) {
        SEC6_ERROR_ALWAYS("chn[%u] GetFreeBufferForCheckPkt is wrong", init_.udwChanNo);
    } else {
        rc = SendRtpToSec6Enc();
    }
    /* The data packets leave even when coding failed. */
    Dot(TP_DATA_AFTER_ENCODE);
    // Comes after the encoder because the blocks point into the packets' own buffers, which are
    // given away here.
    SendAllDataPacket(st_.realChkPktNum);
    return rc;
}

u32 JvqvSec6EncAdapt::GetFreeBufferForCheckPkt()
{
    for (u32 i = 0; i < st_.chkNum && i < SEC6_ENC_SLOTS; ++i) {
        ChkSlot &c = st_.chkSlots[i];
        // A buffer left in the slot is used again rather than replaced.
        if (c.buf != nullptr) {
            continue;
        }
        Dot(TP_CHECK_BUF_ASKED);
        void *buf = nullptr;
        int length = (int)SEC6_ENC_BUF_REQ_LEN;
        (void)m_sec6EncGetFreeRtpBuf(init_.udwChanNo, &buf, &length);
        if (buf == nullptr || length < (int)kBlockArea) {
            SEC6_ERROR("chn[%u] get verifyPack buffer fail: length is [%u]", init_.udwChanNo, (u32)length);
            Dot(TP_CHECK_BUF_MISSING);
            /* A buffer too short to code in goes straight back. */
            SendRaw(static_cast<u8 *>(buf), 0);
            return 1;
        }
        // The length check above keeps the subtraction from wrapping: the smallest accepted
        // buffer, 1500 bytes, gets 1052 bytes cleared.
        memset(buf, 0, (size_t)length - 448u);
        c = ChkSlot{ static_cast<u8 *>(buf), 0, 0, 0, (u32)length };
    }
    return 0;
}

u32 JvqvSec6EncAdapt::AddDataToBlock(JvqvSec7Block *blocks, JvqvSec7Block *lenBlocks, u32 *largest)
{
    const u32 chn = init_.udwChanNo;
    *largest = 0;
    for (u32 i = 0; i < st_.rtpBufPktNum; ++i) {
        DataSlot &s = st_.dataSlots[i];
        if (s.buf == nullptr) {
            SEC6_ERROR("Chn[%u] the loaded data[%u] is NULL!", chn, i);
            return 1;
        }
        const u32 head = kRtpHead + CsrcBytes(s.buf);
        /* The trailer must fit before byte 1500, and the CSRC list inside
         * the packet. */
        if (s.len + SEC6_ENC_BLOCK_TRAILER > kBlockArea || s.len <= head) {
            SEC6_ERROR("Chn[%u] memcpy_sp fail!", chn);
            return 1;
        }
        // The trailer lies behind the packet's length, so the receiver of the data packet never
        // gets it. Its first byte is the index in the group with the marker in the top bit: packet
        // 5 with marker gives 133. The other four bytes hold the time stamp distance.
        u8 *t = s.buf + s.len;
        t[0] = (u8)(i + (Marker(s.buf) != 0 ? 128u : 0u));
        const u32 off = (u32)(((u64)Ts(s.buf) + 0xFFFFFFFFull - st_.baseTimeStamp) % 0xFFFFFFFFull);
        AssignUWord32ToBuffer(t + 1, off);
        // Blocks are coded at the length of the largest one, so the bytes behind a shorter packet
        // must be zero. This needs packet buffers of at least 1500 bytes.
        memset(t + SEC6_ENC_BLOCK_TRAILER, 0, kBlockArea - s.len - SEC6_ENC_BLOCK_TRAILER);
        // A 1000-byte packet without CSRC entries gives 1000 - 12 + 5 = 993.
        s.blockLen = s.len - head + SEC6_ENC_BLOCK_TRAILER;
        blocks[i] = JvqvSec7Block{ s.buf + head, 0, {} };
        // The block length is coded as a small block of its own. It points at the slot's field,
        // which must stay unchanged until the encoder has run.
        lenBlocks[i] = JvqvSec7Block{ reinterpret_cast<u8 *>(&s.blockLen), 0, {} };
        *largest = std::max(*largest, s.blockLen);
    }
    UpdateBrotherQueue(*largest);
    return 0;
}

void JvqvSec6EncAdapt::UpdateBrotherQueue(u32 largest)
{
    // Newest group first; the oldest entry drops out.
    memmove(st_.brotherQueue + 1, st_.brotherQueue, sizeof(u32) * (SEC6_ENC_BROTHERS - 1));
    st_.brotherQueue[0] = largest;
}

// Largest block length among the newest windowSize groups: entries 900, 1200, 700 with a window of
// 2 give 1200. Returns 0 when the window is 0 or larger than the queue.
u32 JvqvSec6EncAdapt::WhoIsBrother() const
{
    const u32 size = init_.windowSize;
    if (size > SEC6_ENC_BROTHERS) {
        SEC6_ERROR("chn[%u] size[%u] is over maxSize [%u]", init_.udwChanNo, size, SEC6_ENC_BROTHERS);
        return 0;
    }
    u32 most = 0;
    for (u32 i = 0; i < size; ++i) {
        most = std::max(most, st_.brotherQueue[i]);
    }
    return most;
}

u32 JvqvSec6EncAdapt::SendRtpToSec6Enc()
{
    JvqvSec7Block blocks[SEC6_ENC_SLOTS] = {};
    JvqvSec7Block lenBlocks[SEC6_ENC_SLOTS] = {};
    u8 *recovers[SEC6_ENC_SLOTS] = {};
    u8 *lenRecovers[SEC6_ENC_SLOTS] = {};
    u32 largest = 0;
    if (AddDataToBlock(blocks, lenBlocks, &largest) != 0) {
        SEC6_ERROR_ALWAYS("chn[%u] AddDataToBlock fail", init_.udwChanNo);
        return 1;
    }
    for (u32 i = 0; i < st_.chkNum && i < SEC6_ENC_SLOTS; ++i) {
        ChkSlot &c = st_.chkSlots[i];
        const u32 brother = WhoIsBrother();
        // AddDataToBlock has already queued this group's largest block, so a non-zero answer is
        // never below it.
        c.parityLen = brother == 0 ? kBlockArea : brother;
        recovers[i] = c.buf;
        lenRecovers[i] = reinterpret_cast<u8 *>(&c.lenParity);
    }
    SEC6_DEBUG("Chn[%u] dataNum[%u] chkNum[%u] \n", init_.udwChanNo, st_.dataNum, st_.chkNum);
    if (m_sec6IntegratePtr == nullptr) {
        return 1;
    }
    Jvq_v_sec7_encoder_params_t p = { (u8)init_.windowSize, 0, (u8)st_.realChkPktNum, (u8)st_.chkNum,
                                      kCodeRows, kCodeRows, (u16)std::min(largest, kBlockArea) };
    u32 rc = (u32)m_sec6IntegratePtr->Jvq_v_sec7_encode_data(p, blocks, recovers, (int)SEC6_ENC_SLOTS,
                                                             (int)SEC6_ENC_SLOTS);
    p.blockLen = JVQ_SEC7_ENC_LEN_CELL;
    // Second pass, over the block lengths instead of the packet bytes. It runs even if the first
    // pass failed, and the two results are added.
    rc += (u32)m_sec6IntegratePtr->Jvq_v_sec7_encode_len(p, lenBlocks, lenRecovers, (int)SEC6_ENC_SLOTS,
                                                         (int)SEC6_ENC_SLOTS);
    return rc;
}

void JvqvSec6EncAdapt::SendAllDataPacket(u32 num)
{
    if (num > SEC6_ENC_SLOTS) {
        SEC6_ERROR("chn[%u] sendNum[%u] is over maxSize [%u]", init_.udwChanNo, num, SEC6_ENC_SLOTS);
        return;
    }
    for (u32 i = 0; i < num; ++i) {
        if (m_sec6EncSendFullRtpBuf == nullptr) {
            SEC6_ERROR_ALWAYS("m_sec6EncSendFullRtpBuf is null \n");
            break;
        }
        DataSlot &s = st_.dataSlots[i];
        if (s.buf == nullptr) {
            continue;
        }
        // The packet's own sequence number is replaced, because check packets take numbers from
        // the same counter. The header is outside the coded bytes, so the parity still fits.
        SetSeq(s.buf, st_.outSeqNo);
        Dot(TP_DATA_SENT);
        // Read before SendRaw, which gives the buffer away.
        const u32 payload = s.len - kRtpHead - CsrcBytes(s.buf);
        SendRaw(s.buf, (int)s.len);
        st_.outSeqNo++;
        st_.preFrmDByts += payload;
        st_.sec6BufSnd++;
        if (st_.rtpBufPktNum > 0) {
            st_.rtpBufPktNum--;
        }
        // Forgets the buffer, so that Sec6Process does not find the slot stale in the next group.
        s = DataSlot{};
    }
}

u32 JvqvSec6EncAdapt::AddExtInfo(u32 i)
{
    ChkSlot &c = st_.chkSlots[i];
    const u32 l = c.parityLen;
    if (l + 8 > kBlockArea || l + SEC6_ENC_CHK_TAIL > c.bufLen) {
        SEC6_ERROR("Chn[%u] memcpy fail!", init_.udwChanNo);
        return 1;
    }
    u8 *e = c.buf + l;
    // Group number in the low bits, window size in the top four: group 5 with window 3 gives
    // 0x3005, stored low byte first as 05 30.
    const u16 info = (u16)((st_.frameCntFor & SEC6_ENC_GROUP_NO_MASK) | ((init_.windowSize & 0xFu) << 12));
    const u8 *lp = reinterpret_cast<const u8 *>(&c.lenParity);
    e[0] = (u8)info;
    e[1] = (u8)(info >> 8);
    e[2] = (u8)st_.chkNum;
    e[3] = (u8)i;
    // These two describe the previous group; Sec6PackChkAndSend updates them only after its loop.
    e[4] = (u8)st_.lastDataNum;
    e[5] = (u8)st_.lastChkNum;
    e[6] = 0x01;
    e[7] = 0x00;
    // The length parity goes out with its second byte in memory first, unlike the group word
    // above.
    e[8] = lp[1];
    e[9] = lp[0];
    e[10] = (u8)st_.realChkPktNum;
    e[11] = kStopByte;
    return 0;
}

/* Builds check packet i in its own buffer: RTP header, SEI NAL header,
 * payload type and size, then the payload, escaped when it needs it. The
 * NAL unit's length, or -1 when it does not fit the buffer. */
int JvqvSec6EncAdapt::PackChkNal(u32 i)
{
    ChkSlot &c = st_.chkSlots[i];
    const u32 p = c.parityLen + SEC6_ENC_CHK_TAIL;
    u32 h = 0;
    u8 *hdr = st_.seiHeadBuf;
    if (init_.encProto == SEC6_ENC_PROTO_H265) {
        hdr[h++] = kH265SeiNal0;
        hdr[h++] = 0x00;
        hdr[h++] = (u8)SEC6_H265_CHECK_SEI_PT;
    } else {
        hdr[h++] = kH264SeiNal;
        hdr[h++] = (u8)SEC6_H264_CHECK_SEI_PT;
    }
    // SEI size coding: 0xFF for each full 255, then the rest. 600 becomes FF FF 5A, and 255
    // becomes FF 00. The coded size is p - 1, as the closing stop byte is not part of the SEI
    // payload.
    for (u32 v = p - 1;; v -= 255) {
        if (v < 255) {
            hdr[h++] = (u8)v;
            break;
        }
        hdr[h++] = 0xFF;
    }
    int nal;
    if (!NeedsEscape(c.buf, p)) {
        if (kRtpHead + h + p > c.bufLen) {
            SEC6_ERROR("Chn[%u] verifyPack[%u] buffer length [%u] is below [%u]", init_.udwChanNo, i, c.bufLen,
                       kRtpHead + h + p);
            return -1;
        }
        // The payload moves up inside its own buffer, so the ranges can overlap. It must move
        // before the headers are written over its old place.
        memmove(c.buf + kRtpHead + h, c.buf, p);
        memcpy(c.buf + kRtpHead, hdr, h);
        nal = (int)(h + p);
    } else {
        // Escaping writes into c.buf, so its input is first gathered behind the SEI header in
        // seiHeadBuf, which must have room for h + p bytes.
        memcpy(hdr + h, c.buf, p);
        const u32 cap = std::min(kBlockArea, c.bufLen - kRtpHead);
        nal = (int)EcRsEscape(c.buf + kRtpHead, cap, hdr, h + p);
        if (nal == 0) {
            SEC6_ERROR("Chn[%u] j[%d] is over sdwLength[%d]!", init_.udwChanNo, (int)cap, (int)cap);
            return -1;
        }
    }
    // Written last, since these 12 bytes held payload until now.
    memcpy(c.buf, st_.groupRtpHead, kRtpHead);
    // Sets the CSRC count to zero, because only the fixed header was copied and no CSRC list
    // follows.
    c.buf[0] &= 0xF0u;
    return nal;
}

u32 JvqvSec6EncAdapt::Sec6PackChkAndSend()
{
    const u32 chn = init_.udwChanNo;
    st_.frameCntFor = (st_.frameCntFor + 1) & SEC6_ENC_GROUP_NO_MASK;
    for (u32 i = 0; i < st_.chkNum && i < SEC6_ENC_SLOTS; ++i) {
        ChkSlot &c = st_.chkSlots[i];
        if (c.buf == nullptr) {
            continue;
        }
        if (c.parityLen == 0) {
            SEC6_ERROR("Chn[%u] verifyPack[%u] dataLen is zero[%u]!", chn, i, c.parityLen);
            GiveBackChk(i);
            continue;
        }
        if (AddExtInfo(i) != 0) {
            // Takes the group number back, so a group given up here does not use one.
            st_.frameCntFor = (st_.frameCntFor - 1) & SEC6_ENC_GROUP_NO_MASK;
            SEC6_ERROR_ALWAYS("chn[%u] AddExtInfo is wrong", chn);
            GiveBackAllChk();
            return 1;
        }
        const int nal = PackChkNal(i);
        if (nal < 0) {
            SEC6_ERROR("chn[%u] chk_pkt[%u] fail to rbsp->ebsp", chn, i);
            // Only this check packet is dropped. No sequence number has been taken for it yet, so
            // the stream shows no gap.
            GiveBackChk(i);
            continue;
        }
        const u32 total = (u32)nal + kRtpHead;
        if (total > SEC6_ENC_BUF_REQ_LEN) {
            SEC6_ERROR("chn[%u] dataLen[%u] is over maxSize [%u]", chn, total, SEC6_ENC_BUF_REQ_LEN);
            GiveBackChk(i);
            continue;
        }
        // The copied header may carry the marker of the frame's last data packet; a check packet
        // must not signal a frame end.
        c.buf[1] &= 0x7Fu;
        SetSeq(c.buf, st_.outSeqNo);
        st_.outSeqNo++;
        Dot(TP_CHECK_SENT);
        SendRaw(c.buf, (int)total);
        // The buffer is gone, so the slot is emptied before GiveBackAllChk runs over what is left.
        c = ChkSlot{};
        st_.sec6BufSnd++;
        // Counts the NAL unit without its RTP header, as the data byte count also leaves the
        // header out.
        st_.preFrmCByts += (u32)nal;
    }
    st_.lastChkNum = st_.chkNum;
    st_.lastDataNum = st_.realChkPktNum;
    GiveBackAllChk();
    return 0;
}

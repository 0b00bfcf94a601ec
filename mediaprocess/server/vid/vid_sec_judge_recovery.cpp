/*
 * Recovery side information and SEC3 judgement of a video receive channel.
 *
 * Every packet sorted into the jitter buffer of an H.264/H.265 channel gets
 * a VidRecvSecInfo in its extra area: its sequence number and, for a
 * redundancy packet, the group that its SEI tail describes. The SEC3
 * judgement counts a group's packets around its redundancy packets and marks
 * every present packet of a group that downstream recovery can rebuild;
 * delivery then reads past a gap the judgement covers. The SEC6 window
 * judgement (vid_sec6_judge.cpp) and the NACK lists (vid_nack_list.cpp) read
 * the same marks.
 *
 * Threads: everything here runs under the stream lock (the receive path's
 * after-sort hook, the stream layer's read path), which guards the jitter
 * buffer list and the side information of its packets. g_stmChanMgntLock is
 * taken only inside VidCopyStreamParam.
 */
#include <string.h>

#include "mp_stream_layer.h"
#include "rtp_layer.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

/* Test counters of this file (VidProcTestAdd). */
enum : u32 {
    kCntRecovNothingPeeked = 7,
    kCntRecovInOrder = 9,
    kCntRecovWalkBegins = 10,
    kCntRecovWalkLimit = 11,
    kCntRecovForcedAfterWalk = 12,
    kCntRecovForcedKeyFrame = 13,
    kCntRecovWalkStep = 16,
    kCntIntersectCall = 17,
    kCntIntersectNoInfo = 18,
    kCntIntersectSame = 19,
    kCntIntersectNext = 20,
    kCntIntersectNeither = 21,
    kCntCanRecoverCall = 22,
    kCntCanRecoverNoInfo = 23,
    kCntCanRecoverRead = 24,
    kCntSecInfoNoChannel = 80,
    kCntSecInfoH264 = 81,
    kCntSecInfoH265 = 82,
    kCntSec3Sei = 89,
    kCntSecInfoCall = 93,
    kCntAfterSortSec = 110,
    kCntAfterSortData = 111,
    kCntGroupIsSec = 112,
    kCntGroupCountError = 113,
    kCntGroupCounted = 114,
    kCntGroupEdgeJudged = 115,
    kCntGroupTooFew = 116,
    kCntGroupRecoverable = 117,
    kCntGroupMarkNoInfo = 118,
    kCntGroupMarked = 119,
    kCntNoSecFound = 120,
    kCntNoSecNoInfo = 121,
    kCntNoSecTooFar = 122,
    kCntNoSecInGroup = 123,
    kCntNoSecJudged = 124,
    kCntNoSecMarked = 125,
};

// Needed because both codecs share one test: an H.265 NAL unit of type 6 is not SEI but equals
// kH264SeiNal, and then this value has to keep it from matching a SEC3 or SEC6 payload type.
constexpr u32 kNotSeiPt = 200; /* "payload type" of a packet that is not SEI */
constexpr u32 kH264SeiNal = 6;
constexpr u32 kH265SeiNal = 39;
constexpr u32 kRsWorkLen = 32;     /* work area of the tail reader */
// Measured in sequence numbers, not in list steps: a packet 100 ahead of the new one is still
// examined, one 101 ahead ends the walk.
constexpr u32 kNoSecWalkMax = 100; /* a data packet looks this far ahead for its group */
// The bound is tested before a packet is read and stops at step 60, so at most 59 older packets
// are examined.
constexpr u32 kRecovWalkMax = 60;  /* the delivery walk's bound, in steps */
constexpr u32 kRtpFixedHead = 12;  /* fixed RTP header */

/* The packet's payload holds at least n bytes: the tail that the reader
 * takes from the end of the packet lies inside the NAL unit. */
bool PayloadHolds(RTP_BUFFER *buf, u32 n)
{
    const u8 *data = RtpApiGetBufferData(buf);
    // The first header byte is read just below, so the fixed header has to be present.
    if (data == nullptr || buf->dataLen < kRtpFixedHead) {
        return false;
    }
    // The low four bits of an RTP packet's first byte count its CSRC entries of four bytes; a
    // count of 2 adds 8 bytes to what VidGetRtpHeadLen gives.
    const u32 head = 4u * (data[0] & 0x0Fu) + VidGetRtpHeadLen(buf);
    // The order matters: with head larger than dataLen the unsigned subtraction would wrap to a
    // huge number and pass the size test.
    return head <= buf->dataLen && buf->dataLen - head >= n;
}

/* The byte at (length - 2) of the packet: the group's data packet count. */
bool PacketPktNum(RTP_BUFFER *buf, u8 *out)
{
    const u8 *data = RtpApiGetBufferData(buf);
    // A length of 0 or 1 would wrap the index below, so it is refused and the output stays
    // untouched.
    if (data == nullptr || buf->dataLen < 2) {
        return false;
    }
    *out = data[buf->dataLen - 2];
    return true;
}

bool IsSec3Sei(u32 nalType, u32 seiPt)
{
    return (nalType == kH264SeiNal && seiPt == VID_SEI_PT_SEC3_H264) ||
           (nalType == kH265SeiNal && seiPt == VID_SEI_PT_SEC3_H265);
}

bool IsSec6Sei(u32 nalType, u32 seiPt)
{
    return (nalType == kH264SeiNal && seiPt == VID_SEI_PT_SEC6_H264) ||
           (nalType == kH265SeiNal && seiPt == VID_SEI_PT_SEC6_H265);
}

/* firstSN and lastSN of the group of redundancy packet seq with its index. */
void FillGroupRange(VidRecvSecInfo *out, u16 seq, u8 index)
{
    // The data packets come first and the redundancy packets directly after them. With seq 110,
    // index 1, pktNum 10 and chkNum 3 the data is 99 to 108 and the redundancy 109 to 111, so the
    // range is 99 to 111. The casts keep this right across the wrap: seq 5 with index 0 and pktNum
    // 10 starts at 65531. pktNum and chkNum must be set before the call.
    out->firstSN = static_cast<u16>(seq - index - out->pktNum);
    out->lastSN = static_cast<u16>(seq - index + out->chkNum - 1);
}

}  // namespace

NUVI_EXTERN_C_BEGIN

/* ---- recovery mode ---- */

u32 VidGetSecType(u32 strmNo)
{
    VidStreamParam param;
    memset(&param, 0, sizeof(param));
    if (VidCopyStreamParam(strmNo, &param) != 0) {
        VID_LOG(VID_LOG_ERR, "cannot find rtpStmNo[%u]", strmNo);
        return VID_SEC_MODE_NO_CHANNEL;
    }
    // The record exists from channel creation on but holds zeros until VidSetStreamParam sets
    // configured, so antiloss says nothing before that.
    if (param.configured == 0) {
        VID_LOG(VID_LOG_INFO, "SWHV_GetSecTypeStmNo[%u] is false\n", strmNo);
        return VID_SEC_MODE_NONE;
    }
    // Without the sign test a negative antiloss would be cast to a huge mode number.
    return param.antiloss < 0 ? VID_SEC_MODE_NONE : static_cast<u32>(param.antiloss);
}

bool VidIsSec3Supported(u32 strmNo)
{
    return VidGetSecType(strmNo) == VID_SEC_MODE_SEC3;
}

bool VidIsSec6Supported(u32 strmNo)
{
    return VidGetSecType(strmNo) == VID_SEC_MODE_SEC6;
}

/* ---- side information of a new packet ---- */

void VidRtpHandleRtpPacketSecInfo(u32 strmNo, RTP_BUFFER *buf)
{
    VidProcTestAdd(kCntSecInfoCall);
    VidStreamParam param;
    memset(&param, 0, sizeof(param));
    // The parameters are copied out, so g_stmChanMgntLock is no longer held while the packet is
    // parsed.
    if (VidCopyStreamParam(strmNo, &param) != 0) {
        VID_LOG(VID_LOG_ERR, "cannot find rtpStmNo[%u]", strmNo);
        VidProcTestAdd(kCntSecInfoNoChannel);
        return;
    }
    if (param.proto == VID_PROTO_H264) {
        VidProcTestAdd(kCntSecInfoH264);
        VidHandleRtpPacketSecInfoForH264(buf);
    } else if (param.proto == VID_PROTO_H265) {
        VidProcTestAdd(kCntSecInfoH265);
        VidHandleRtpPacketSecInfoForH265(buf);
    }
}

void VidHandleRtpPacketSecInfoForH264(RTP_BUFFER *buf)
{
    VidRecvSecInfo info;
    // An ordinary data packet gets nothing but its seq, so these zeros become its state: not
    // redundancy, not judged, and the range 0 to 0 that stands for "no group known" until a
    // judgement fills it in.
    memset(&info, 0, sizeof(info));
    VidGetRtpPacketSecInfoForH264(buf, &info);
    (void)VidWriteSecInfo(buf, &info);
}

void VidHandleRtpPacketSecInfoForH265(RTP_BUFFER *buf)
{
    VidRecvSecInfo info;
    memset(&info, 0, sizeof(info));
    VidGetRtpPacketSecInfoForH265(buf, &info);
    (void)VidWriteSecInfo(buf, &info);
}

void VidGetRtpPacketSecInfoForH264(RTP_BUFFER *buf, VidRecvSecInfo *out)
{
    if (buf == nullptr || out == nullptr) {
        return;
    }
    const u32 type = VidGetH264NalType(buf);
    // The SEI payload type is read only from a unit that is SEI; other units have no such field at
    // that place.
    const u32 pt = type == kH264SeiNal ? VidGetH264SeiPt(buf) : kNotSeiPt;
    VidGetRtpPacketSecInfo(buf, out, type, pt, VidRtpSeqOf(buf));
}

void VidGetRtpPacketSecInfoForH265(RTP_BUFFER *buf, VidRecvSecInfo *out)
{
    if (buf == nullptr || out == nullptr) {
        return;
    }
    const u32 type = VidGetH265NalType(buf);
    const u32 pt = type == kH265SeiNal ? VidGetH265SeiPt(buf) : kNotSeiPt;
    VidGetRtpPacketSecInfo(buf, out, type, pt, VidRtpSeqOf(buf));
}

// Turns the tail of a redundancy packet into its group description. For an ordinary data packet it
// writes seq alone, so the caller has to hand in a zeroed record. isSec becomes 1 only when the
// tail fits and the group range passes the span test; otherwise secPt may tell the payload type
// while isSec stays 0.
void VidGetRtpPacketSecInfo(RTP_BUFFER *buf, VidRecvSecInfo *out, u32 nalType, u32 seiPt, u16 seq)
{
    if (buf == nullptr || out == nullptr) {
        return;
    }
    out->seq = seq;
    u8 ext[VID_SEC6_EXT_LEN];
    u8 work[kRsWorkLen];
    memset(ext, 0, sizeof(ext));
    memset(work, 0, sizeof(work));
    if (IsSec3Sei(nalType, seiPt)) {
        VidProcTestAdd(kCntSec3Sei);
        // A payload too short for the tail describes no group: the reader
        // would take header bytes, or leave a zeroed extension, as one.
        u8 pktNum = 0;
        if (!PayloadHolds(buf, VID_SEC3_TAIL_LEN) || !PacketPktNum(buf, &pktNum)) {
            VID_LOG(VID_LOG_ERR, "ulDataLen[%u] is smaller than pucNaluLen[%u]!", buf->dataLen, VID_SEC3_TAIL_LEN);
            out->secPt = seiPt;
            return;
        }
        VidGetRtpRsExt(buf, ext, VID_SEC3_EXT_LEN, work, VID_SEC3_TAIL_LEN);
        out->pktNum = pktNum;
        // The count takes the low four bits, so a SEC3 group describes at most 15 redundancy
        // packets.
        out->chkNum = static_cast<u8>(ext[1] & 0x0Fu);
        // Has to follow the two counts above, because the range is computed from them.
        FillGroupRange(out, seq, ext[2]);
        // A range that fails the span test is not used as a group, though pktNum, chkNum and the
        // range stay filled in; readers have to go by isSec.
        if (VidIsLessThesholdOfAbsDiff(out->firstSN, out->lastSN, VID_GROUP_SPAN_MAX)) {
            out->isSec = 1;
            // An accepted packet of either codec stores the H.264 constant, while a rejected one
            // keeps its own payload type. secPt therefore does not tell the codec.
            out->secPt = VID_SEI_PT_SEC3_H264;
        } else {
            out->secPt = seiPt;
        }
        return;
    }
    if (IsSec6Sei(nalType, seiPt)) {
        u8 pktNum = 0;
        if (!PacketPktNum(buf, &pktNum)) {
            VID_LOG(VID_LOG_ERR, "ulDataLen[%u] is smaller than 2!", buf->dataLen);
            return;
        }
        if (!PayloadHolds(buf, VID_SEC6_TAIL_LEN)) {
            VID_LOG(VID_LOG_ERR, "ulDataLen[%u] is smaller than pucNaluLen[%u]!", buf->dataLen, VID_SEC6_TAIL_LEN);
            out->secPt = seiPt;
            return;
        }
        VidGetRtpRsExt(buf, ext, VID_SEC6_EXT_LEN, work, VID_SEC6_TAIL_LEN);
        out->pktNum = pktNum;
        // The group number has 12 bits: ext[0] holds the low eight and the low half of ext[1] the
        // high four, while the high half of ext[1] is the window size. Bytes 0x34 and 0x52 give
        // group 0x234, which is 564, and window 5.
        out->groupNum = static_cast<u16>(ext[0] | ((ext[1] & 0x0Fu) << 8));
        out->windowSize = static_cast<u8>(ext[1] >> 4);
        out->chkNum = ext[2];
        out->lastPktNum = ext[4];
        out->lastChkNum = ext[5];
        FillGroupRange(out, seq, ext[3]);
        if (VidIsLessThesholdOfAbsDiff(out->firstSN, out->lastSN, VID_GROUP_SPAN_MAX)) {
            out->isSec = 1;
            out->secPt = VID_SEI_PT_SEC6_H264;
        } else {
            out->secPt = seiPt;
        }
        return;
    }
    // Other SEI units keep their payload type for later readers but are counted as data.
    if (nalType == kH264SeiNal || nalType == kH265SeiNal) {
        out->isSec = 0;
        out->secPt = seiPt;
    }
}

/* ---- group tests ---- */

bool VidJudgeIsSecPkg(RTP_BUFFER *buf)
{
    // A null buffer answers true, while a buffer without side information answers false and is
    // handled as data.
    if (buf == nullptr) {
        return true;
    }
    VidRecvSecInfo info;
    if (!VidReadSecInfo(buf, &info)) {
        VID_LOG(VID_LOG_INFO, "secInfo is nullptr or infoLen == 0, get data pkg");
        return false;
    }
    return info.isSec != 0;
}

bool VidCanSecRecovery(RTP_BUFFER *buf)
{
    VidProcTestAdd(kCntCanRecoverCall);
    VidRecvSecInfo info;
    if (!VidReadSecInfo(buf, &info)) {
        VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or ulBuffLen[%u].", RtpBufferGetExtra(buf, nullptr));
        VidProcTestAdd(kCntCanRecoverNoInfo);
        return false;
    }
    VidProcTestAdd(kCntCanRecoverRead);
    // The SEC3 judgement sets both marks together, so a packet it has not reached, or whose group
    // was still short, answers false.
    return info.judged != 0 && info.canRecover != 0;
}

// Despite the name this is no overlap test. It is true when buf's group is exactly first to last,
// or when it starts right after last. For 99 to 111, a group 99 to 111 or one starting at 112
// matches, while 105 to 117 does not.
bool VidIsArrayIntersect(u16 first, u16 last, RTP_BUFFER *buf)
{
    VidProcTestAdd(kCntIntersectCall);
    VidRecvSecInfo info;
    if (!VidReadSecInfo(buf, &info)) {
        VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or ulBuffLen[%u].", RtpBufferGetExtra(buf, nullptr));
        VidProcTestAdd(kCntIntersectNoInfo);
        return false;
    }
    if (info.firstSN == first && info.lastSN == last) {
        VidProcTestAdd(kCntIntersectSame);
        return true;
    }
    if (VidBaseSystemU16Diff(info.firstSN, last) == 1) {
        VidProcTestAdd(kCntIntersectNext);
        return true;
    }
    VidProcTestAdd(kCntIntersectNeither);
    return false;
}

bool IsSec6FirstGroup(u32 mode, const VidRecvSecInfo *before, RTP_BUFFER *buf)
{
    if (mode != VID_SEC_MODE_SEC6 || before == nullptr) {
        return false;
    }
    VidRecvSecInfo info;
    if (!VidReadSecInfo(buf, &info)) {
        return false;
    }
    // All conditions together describe a stream's start: buf belongs to group 1 with no earlier
    // group, its range begins right behind the packet before it, and that packet has no group
    // range of its own. The cast lets a packet 65535 be followed by a range starting at 0.
    if (info.groupNum != 1 || info.lastPktNum != 0 || info.firstSN != static_cast<u16>(before->seq + 1) ||
        before->firstSN != 0 || before->lastSN != 0) {
        return false;
    }
    VID_LOG(VID_LOG_INFO, "SWHV_IsSec6FirstGroup seq[%u] pPreSeq[%u]", info.seq, before->seq);
    return true;
}

/* ---- SEC3 group judgement ---- */

void VidSumOfPackageInRtpListSide(RTP_BUFFER *sec, u16 first, u16 last, bool newer, u32 *dataNum, u32 *chkNum,
                                  RTP_BUFFER **edge)
{
    // Adds to the counters instead of setting them, so that the two directions can share them; the
    // caller has to initialise both. The edge ends as the farthest group packet found on this
    // side, or as sec itself when there is none.
    if (sec == nullptr || dataNum == nullptr || chkNum == nullptr || edge == nullptr) {
        return;
    }
    *edge = sec;
    for (RTP_BUFFER *cur = newer ? StreamGetNextBuffer(sec) : StreamGetPrevBuffer(sec); cur != nullptr;
         cur = newer ? StreamGetNextBuffer(cur) : StreamGetPrevBuffer(cur)) {
        VidRecvSecInfo info;
        if (!VidReadSecInfo(cur, &info)) {
            // A packet without side information is passed over rather than taken as the end of the
            // group, since group members may lie behind it.
            VID_LOG(VID_LOG_ERR,
                    "ssrc[0x%08x] package[%u] arr[%u, %u] get buffer[secInfo is nullptr or ulBuffLen=(%d)] "
                    "failed.",
                    VidGetRtpSsrc(cur), VidRtpSeqOf(cur), first, last, (int)RtpBufferGetExtra(cur, nullptr));
            continue;
        }
        // The list is in sequence order, so the first packet outside the range ends the side.
        // Missing numbers inside the group do not stop the walk.
        if (!VidIsSeqInsideRsGroup(first, last, info.seq)) {
            break;
        }
        if (info.isSec != 0) {
            ++*chkNum;
        } else {
            ++*dataNum;
        }
        *edge = cur;
    }
}

void VidSumOfPackageInRtpList(RTP_BUFFER *sec, u16 first, u16 last, u32 *dataNum, u32 *chkNum, RTP_BUFFER **olderEdge,
                              RTP_BUFFER **newerEdge)
{
    if (sec == nullptr || dataNum == nullptr || chkNum == nullptr || olderEdge == nullptr || newerEdge == nullptr) {
        return;
    }
    *dataNum = 0;
    *chkNum = 1;  // the redundancy packet itself
    // sec is left out of both walks, which is why the redundancy count starts at 1.
    VidSumOfPackageInRtpListSide(sec, first, last, false, dataNum, chkNum, olderEdge);
    VidSumOfPackageInRtpListSide(sec, first, last, true, dataNum, chkNum, newerEdge);
}

// Judges the group around a redundancy packet: it counts the members present, stores the counts in
// this packet, and for SEC3 marks the members once enough are there. It is called for a new
// redundancy packet and again, through VidRtpHandleGroupPacketNoSec, when a data packet of a group
// not yet judged arrives.
void VidRtpHandleGroupPacketIsSec(RTP_BUFFER *buf)
{
    VidRecvSecInfo info;
    if (!VidReadSecInfo(buf, &info)) {
        VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or bufLen[%d] failed.",
                (int)RtpBufferGetExtra(buf, nullptr));
        return;
    }
    VidProcTestAdd(kCntGroupIsSec);
    const u16 first = info.firstSN;
    const u16 last = info.lastSN;
    u32 dataNum = 0;
    u32 chkNum = 0;
    RTP_BUFFER *older = buf;
    RTP_BUFFER *newer = buf;
    VidSumOfPackageInRtpList(buf, first, last, &dataNum, &chkNum, &older, &newer);
    // The redundancy count is at least 1 here, so it is a group without any data packet that ends
    // the judgement.
    if (dataNum == 0 || chkNum == 0) {
        VID_LOG(VID_LOG_ERR, "SHWV_SumOfPackageInRtpList error groupDataPkgNum[%d] groupChkPkgNum[%d].", (int)dataNum,
                (int)chkNum);
        VidProcTestAdd(kCntGroupCountError);
        return;
    }
    // a group spans at most 60 numbers, so the counts fit their bytes
    info.recvPktNum = static_cast<u8>(dataNum);
    info.recvChkNum = static_cast<u8>(chkNum);
    (void)VidWriteSecInfo(buf, &info);
    VidProcTestAdd(kCntGroupCounted);
    // For a SEC6 packet the stored counts are the whole result here.
    if (info.secPt != VID_SEI_PT_SEC3_H264 && info.secPt != VID_SEI_PT_SEC3_H265) {
        return;
    }
    // An edge that already carries the marks shows that the group was judged earlier, so it is
    // enough to mark this packet. An edge equal to buf means that nothing was found on that side.
    if ((older != buf && VidCanSecRecovery(older)) || (newer != buf && VidCanSecRecovery(newer))) {
        info.judged = 1;
        info.canRecover = 1;
        (void)VidWriteSecInfo(buf, &info);
        VidProcTestAdd(kCntGroupEdgeJudged);
        return;
    }
    // A group can be rebuilt once it has as many packets of either kind as it has data packets.
    // With pktNum 10, 8 data and 2 redundancy packets are enough; 8 and 1 are not, and the group
    // waits for another arrival.
    if (info.pktNum == 0 || info.pktNum > static_cast<u32>(info.recvPktNum) + info.recvChkNum) {
        VidProcTestAdd(kCntGroupTooFew);
        return;
    }
    VidProcTestAdd(kCntGroupRecoverable);
    for (RTP_BUFFER *cur = older; cur != nullptr; cur = StreamGetNextBuffer(cur)) {
        VidRecvSecInfo mark;
        if (!VidReadSecInfo(cur, &mark)) {
            VID_LOG(VID_LOG_ERR, "package[%d] arr[%u, %u] get buffer[secInfo is nullptr or ulBuffLen=(%d)] failed.",
                    (int)VidRtpSeqOf(cur), first, last, (int)RtpBufferGetExtra(cur, nullptr));
            VidProcTestAdd(kCntGroupMarkNoInfo);
            continue;
        }
        if (!VidIsSeqInsideRsGroup(first, last, mark.seq)) {
            VID_LOG(VID_LOG_ERR, "package[%u] is not belong to a group[%u, %u]!", mark.seq, first, last);
            break;
        }
        u8 *data = RtpApiGetBufferData(cur);
        if (data != nullptr) {
            VidSetForbiddenBit(data, cur->dataLen, VidGetRtpHeadLen(cur));
            VidProcTestAdd(kCntGroupMarked);
        }
        mark.judged = 1;
        mark.canRecover = 1;
        // Data packets had no range until now. The delivery walk needs it to see which gap a
        // marked packet covers.
        mark.firstSN = first;
        mark.lastSN = last;
        (void)VidWriteSecInfo(cur, &mark);
        // The newer edge is the last member counted, so the marking ends there without touching
        // the next group.
        if (cur == newer) {
            break;
        }
    }
}

void VidRtpHandleGroupPacketNoSec(RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return;
    }
    // Redundancy packets carry higher numbers than the data they protect, so the search for the
    // new packet's group goes towards newer packets only.
    const u16 seq = VidRtpSeqOf(buf);
    for (RTP_BUFFER *cur = StreamGetNextBuffer(buf); cur != nullptr; cur = StreamGetNextBuffer(cur)) {
        VidRecvSecInfo info;
        if (!VidReadSecInfo(cur, &info)) {
            VidProcTestAdd(kCntNoSecNoInfo);
            continue;
        }
        if (VidBaseSystemU16Diff(info.seq, seq) > static_cast<i32>(kNoSecWalkMax)) {
            VidProcTestAdd(kCntNoSecTooFar);
            return;
        }
        if (info.isSec == 0 || !VidIsSeqInsideRsGroup(info.firstSN, info.lastSN, seq)) {
            continue;
        }
        VidProcTestAdd(kCntNoSecFound);
        VidProcTestAdd(kCntNoSecInGroup);
        // This arrival may be the one that completes the group, so the whole judgement runs again
        // from its redundancy packet.
        if (info.judged == 0) {
            VidRtpHandleGroupPacketIsSec(cur);
            return;
        }
        VidProcTestAdd(kCntNoSecJudged);
        // The group was judged before this packet came in, so the late packet just takes over the
        // marks and the range.
        VidRecvSecInfo mine;
        if (!VidReadSecInfo(buf, &mine)) {
            VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or bufLen[%d] failed.",
                    (int)RtpBufferGetExtra(buf, nullptr));
            return;
        }
        mine.judged = 1;
        mine.canRecover = 1;
        mine.firstSN = info.firstSN;
        mine.lastSN = info.lastSN;
        (void)VidWriteSecInfo(buf, &mine);
        VidProcTestAdd(kCntNoSecMarked);
        return;
    }
}

void VidUpdateSecInfoAfterSortPacket(RTP_BUFFER *buf)
{
    // The packet must already be in the list and have its side information, because both branches
    // walk its neighbours from there.
    VidRecvSecInfo info;
    if (!VidReadSecInfo(buf, &info)) {
        VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or bufLen[%d] failed.",
                (int)RtpBufferGetExtra(buf, nullptr));
        return;
    }
    if (info.isSec != 0) {
        VidProcTestAdd(kCntAfterSortSec);
        VidRtpHandleGroupPacketIsSec(buf);
    } else {
        VidProcTestAdd(kCntAfterSortData);
        VidRtpHandleGroupPacketNoSec(buf);
    }
}

/* ---- delivery past a covered gap ---- */

bool VidGetSec3RecoveryPackage(u32 strmNo, RTP_BUFFER **out)
{
    if (out == nullptr) {
        VID_LOG_NULL("ppBuff");
        return false;
    }
    *out = nullptr;
    VidStreamParam param;
    memset(&param, 0, sizeof(param));
    if (VidCopyStreamParam(strmNo, &param) != 0) {
        VID_LOG(VID_LOG_ERR, "cannot find rtpStmNo[%u]", strmNo);
        return false;
    }
    // Mode 0 stands for a channel that is not configured or has no recovery; the mode is used only
    // for the SEC6 exception in the walk below.
    const u32 mode = param.configured != 0 && param.antiloss > 0 ? static_cast<u32>(param.antiloss) : 0u;
    RTP_BUFFER *peeked = nullptr;
    if (StreamRecvBuffer(strmNo, &peeked, RTP_RECV_PEEK) != 0 || peeked == nullptr) {
        VidProcTestAdd(kCntRecovNothingPeeked);
        return false;
    }
    RTP_BUFFER *got = nullptr;
    if (StreamRecvBuffer(strmNo, &got, RTP_RECV_IN_ORDER) == 0 && got != nullptr) {
        VidProcTestAdd(kCntRecovInOrder);
        *out = got;
        return true;
    }
    // A gap holds the in-order read back; peeked is the first packet past it.
    if (!VidCanSecRecovery(peeked)) {
        // A packet with an SPS or a VPS starts a new decodable sequence, so delivery may go on
        // from it even though the gap before it stays open.
        const bool keyFrame = (param.proto == VID_PROTO_H264 && VidIsSpsPackage(peeked)) ||
                              (param.proto == VID_PROTO_H265 && VidIsH265VpsPackage(peeked));
        if (!keyFrame) {
            return false;
        }
        VidProcTestAdd(kCntRecovForcedKeyFrame);
        if (StreamRecvBuffer(strmNo, &got, RTP_RECV_PEEKED) != 0 || got == nullptr) {
            return false;
        }
        VID_LOG(VID_LOG_WARN, "stmNO[%u] find Iframe, force to get", strmNo);
        *out = got;
        return true;
    }
    VidProcTestAdd(kCntRecovWalkBegins);
    RTP_BUFFER *cur = peeked;
    for (u32 step = 1;; step++) {
        // Looks back from the first packet past the gap for an older packet whose marks show that
        // the gap can be rebuilt.
        cur = StreamGetPrevBuffer(cur);
        if (cur == nullptr) {
            return false;
        }
        if (step >= kRecovWalkMax) {
            VidProcTestAdd(kCntRecovWalkLimit);
            return false;
        }
        VidProcTestAdd(kCntRecovWalkStep);
        VidRecvSecInfo info;
        if (!VidReadSecInfo(cur, &info)) {
            // A skipped packet still uses up one step of the bound.
            continue;
        }
        // The positive width rules out the 0 to 0 range of packets without a group. The gap counts
        // as covered when the older packet's group is also that of peeked or ends right before it:
        // 99 to 111 covers a gap up to a packet whose group starts at 112.
        const bool covers = VidBaseSystemU16Diff(info.lastSN, info.firstSN) > 0 &&
                            VidIsArrayIntersect(info.firstSN, info.lastSN, peeked) && info.judged != 0 &&
                            info.canRecover != 0;
        if (!covers && !IsSec6FirstGroup(mode, &info, peeked)) {
            continue;
        }
        // Should the forced read give nothing, the walk goes on with the next older packet.
        if (StreamRecvBuffer(strmNo, &got, RTP_RECV_PEEKED) == 0 && got != nullptr) {
            VidProcTestAdd(kCntRecovForcedAfterWalk);
            *out = got;
            return true;
        }
    }
}

NUVI_EXTERN_C_END

/*
 * SEC6 window judgement of a video receive channel. A SEC6 sender numbers
 * its groups (12 bits) and the redundancy of a group covers a window of the
 * latest windowSize groups. For a packet just sorted into the jitter buffer
 * this file finds the window of its group (entry 0 the newest group, each
 * further entry one group older, one lost group between two found ones
 * filled in from the sizes the newer group's SEI tail repeats), decides
 * whether the packets received reach the data packets of the window, and
 * marks every packet of a recoverable window in its side information, where
 * the delivery and the NACK list (vid_sec_judge_recovery.cpp,
 * vid_nack_list.cpp) read it.
 *
 * The jitter buffer's data list is ascending by sequence number: towards
 * newer is StreamGetNextBuffer, towards older StreamGetPrevBuffer. Every
 * walk is bounded by 60 sequence numbers, by a group's range, by the window
 * size or by the end of the list; nothing is allocated, the window lives on
 * the stack. Everything here runs under the stream lock that guards the list
 * and the packets' side information, and takes no lock of its own.
 */
#include <string.h>

#include "mp_stream_layer.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

// Group numbers are reduced modulo VID_SEC6_GROUPS and kept in 16 bits, so this 32-bit value
// cannot collide with a real group.
constexpr u32 kNoGroup = 0xFFFFFFFFu;
constexpr u32 kRtpFixedHeader = 12u;
// Being non-zero, the value keeps a filled-in entry from looking like a stream's first group,
// which the judgement recognises by a zero lastPktNum or lastChkNum.
constexpr u8 kLostGroupSizes = 255u; /* lastPktNum/lastChkNum of a filled-in group */

// Group numbers wrap, so one group back is written as adding VID_SEC6_GROUPS - 1. With 12-bit
// numbers GroupAdd(4095, 1) is 0 and GroupAdd(0, 4095) is 4095.
u16 GroupAdd(u32 group, u32 n)
{
    return static_cast<u16>((group + n) % VID_SEC6_GROUPS);
}

// Counts how many groups older lies behind newer, across the wrap: newer 1 and older 4094 give (1
// + 4096 - 4094) % 4096 = 3. A group that is really ahead comes out as a huge distance (5 against
// 6 gives 4095), so a test against the window size rejects it too.
u32 GroupDistance(u32 newer, u32 older)
{
    return (newer + VID_SEC6_GROUPS - (older % VID_SEC6_GROUPS)) % VID_SEC6_GROUPS;
}

/* The RTP sequence number of a packet in the list; false when its data
 * cannot be read. */
bool PacketSeq(RTP_BUFFER *buf, u16 *seq)
{
    // Null is accepted, so callers can pass the result of a list step straight in. On failure *seq
    // keeps its former value.
    if (buf == nullptr) {
        return false;
    }
    const u8 *data = RtpApiGetBufferData(buf);
    if (data == nullptr || buf->dataLen < kRtpFixedHeader) {
        return false;
    }
    *seq = static_cast<u16>((data[2] << 8) | data[3]);
    return true;
}

RTP_BUFFER *Step(RTP_BUFFER *buf, bool newer)
{
    return newer ? StreamGetNextBuffer(buf) : StreamGetPrevBuffer(buf);
}

// Serves the log messages only; a null buffer counts as length 0.
u32 ExtraLen(RTP_BUFFER *buf)
{
    u8 *extra = nullptr;
    return buf == nullptr ? 0 : StreamBufferGetExtra(buf, &extra);
}

bool InGroup(const VidRecvSecInfo &info, u16 seq)
{
    return VidIsSeqInsideRsGroup(info.firstSN, info.lastSN, seq);
}

/* A redundancy packet whose own sequence number lies in the group it
 * describes. */
bool IsGroupSec(const VidRecvSecInfo &info)
{
    return info.isSec != 0 && InGroup(info, info.seq);
}

// Both signs are checked because the walks that use it go towards older packets as well as newer
// ones.
bool WithinGroupSpan(u16 seq, u16 from)
{
    i32 d = VidBaseSystemU16Diff(seq, from);
    return d <= static_cast<i32>(VID_GROUP_SPAN_MAX) && d >= -static_cast<i32>(VID_GROUP_SPAN_MAX);
}

// Selects only the wording of the error line in FindGroupSec; the search is the same for both
// values.
enum class NearestLog {
    kNearest,
    kGroup
};

/* From buf itself towards newer: the first redundancy packet of its own
 * group, within 60 sequence numbers of buf. */
RTP_BUFFER *FindGroupSec(RTP_BUFFER *buf, VidRecvSecInfo *info, NearestLog log)
{
    // Cleared before anything can fail, so a caller that gets nullptr back finds zeros in *info
    // and not an earlier result.
    if (info != nullptr) {
        memset(info, 0, sizeof(*info));
    }
    u16 from = 0;
    if (info == nullptr || !PacketSeq(buf, &from)) {
        return nullptr;
    }
    for (RTP_BUFFER *cur = buf; cur != nullptr; cur = StreamGetNextBuffer(cur)) {
        u16 seq = 0;
        // The list is ordered, so once one packet is out of reach the ones behind it are too, and
        // the walk can end. A packet whose sequence number cannot be read also ends it, while one
        // with unreadable side information is merely skipped.
        if (!PacketSeq(cur, &seq) || !WithinGroupSpan(seq, from)) {
            return nullptr;
        }
        VidRecvSecInfo got;
        if (!VidReadSecInfo(cur, &got)) {
            if (log == NearestLog::kNearest) {
                VID_LOG(VID_LOG_ERR, "ssrc[0x%08x] package[%u] get buffer[secInfo=nullptr or bufLen=(%u)] failed.",
                        VidGetRtpSsrc(cur), seq, ExtraLen(cur));
            } else {
                VID_LOG(VID_LOG_ERR, "ssrc[0x%08x] package[%u] get buffer[secInfo is nullptr, ulBuffLen=(%d)] failed.",
                        VidGetRtpSsrc(cur), seq, ExtraLen(cur));
            }
            continue;
        }
        // The hit describes its own group, which need not be the group of buf: if that group has
        // no redundancy packet from buf onwards, the packet found belongs to a newer group.
        // Callers must therefore compare the range in *info with their own sequence number before
        // they use it.
        if (IsGroupSec(got)) {
            *info = got;
            return cur;
        }
    }
    return nullptr;
}

/* Sizes of the group before the one info describes: [start, firstSN - 1];
 * false when the SEI names none (a first group). */
bool PrevGroupRange(const VidRecvSecInfo &info, u16 *start, u16 *last)
{
    // With firstSN 100 and sizes 8 and 2 the older group is [90, 99]. The u16 casts let the range
    // wrap, so firstSN 3 gives [65529, 2]. When the answer is false, *start and *last are left
    // untouched.
    u32 size = static_cast<u32>(info.lastPktNum) + info.lastChkNum;
    if (size == 0) {
        return false;
    }
    *start = static_cast<u16>(info.firstSN - size);
    *last = static_cast<u16>(info.firstSN - 1u);
    return true;
}

// first is the oldest packet of the group present in the list and last the newest, so a walk with
// StreamGetNextBuffer runs from firstBuf to lastBuf.
void CopyEdges(tagSHWV_RECV_RECOVER_INFO_STRU *entry, RTP_BUFFER *first, RTP_BUFFER *last)
{
    entry->firstBuf = first;
    entry->lastBuf = last;
}

void LogEntry(u32 index, const tagSHWV_RECV_RECOVER_INFO_STRU &e)
{
    VID_LOG(VID_LOG_INFO, "index[%u] windowSize[%u] groupNum[%u] FirstSN[%u] LastSN[%u] recvPktNum[%u] recvChkNum[%u].",
            index, e.windowSize, e.groupNum, e.firstSN, e.lastSN, e.recvPktNum, e.recvChkNum);
}

}  // namespace

NUVI_EXTERN_C_BEGIN

/* ---- list walks ---- */

RTP_BUFFER *VidGetNearestSecPkgInRtpList(RTP_BUFFER *buf, VidRecvSecInfo *info)
{
    return FindGroupSec(buf, info, NearestLog::kNearest);
}

RTP_BUFFER *VidGetGroupSecPkgInRtpList(RTP_BUFFER *buf, VidRecvSecInfo *info)
{
    return FindGroupSec(buf, info, NearestLog::kGroup);
}

// Looks in one direction for the closest redundancy packet whose group does not contain buf's
// sequence number. The walk begins at buf itself, but further redundancy packets of buf's own
// group are passed over by the range test. The reach is measured from buf, not from the edge of
// its group.
RTP_BUFFER *VidFindOtherGroupSecPkgInRtpList(RTP_BUFFER *buf, bool newer, VidRecvSecInfo *info)
{
    if (info != nullptr) {
        memset(info, 0, sizeof(*info));
    }
    u16 from = 0;
    if (info == nullptr || !PacketSeq(buf, &from)) {
        return nullptr;
    }
    for (RTP_BUFFER *cur = buf; cur != nullptr; cur = Step(cur, newer)) {
        u16 seq = 0;
        if (!PacketSeq(cur, &seq) || !WithinGroupSpan(seq, from)) {
            return nullptr;
        }
        VidRecvSecInfo got;
        if (!VidReadSecInfo(cur, &got)) {
            VID_LOG(VID_LOG_ERR, "ssrc[0x%08x] package[%u] get buffer[secInfo=nullptr or bufLen=(%u)] failed.",
                    VidGetRtpSsrc(cur), seq, ExtraLen(cur));
            continue;
        }
        if (IsGroupSec(got) && !InGroup(got, from)) {
            *info = got;
            return cur;
        }
    }
    return nullptr;
}

// Extends from buf as long as the next neighbour lies in [first, last] and returns the last packet
// reached. Only neighbours are tested: buf is taken as given, so with no neighbour in the range
// the result is buf itself. A neighbour whose sequence number cannot be read gives nullptr, which
// the window search treats as a failure of the whole window.
RTP_BUFFER *VidFindGroupEdgeInRtpList(RTP_BUFFER *buf, u16 first, u16 last, bool newer)
{
    if (buf == nullptr) {
        return nullptr;
    }
    RTP_BUFFER *edge = buf;
    for (RTP_BUFFER *next = Step(edge, newer); next != nullptr; next = Step(edge, newer)) {
        u16 seq = 0;
        if (!PacketSeq(next, &seq)) {
            return nullptr;
        }
        if (!VidIsSeqInsideRsGroup(first, last, seq)) {
            break;
        }
        edge = next;
    }
    return edge;
}

void VidCountWindowGroupPkts(RTP_BUFFER *first, RTP_BUFFER *last, u16 groupNum, u8 *recvPktNum, u8 *recvChkNum)
{
    if (recvPktNum == nullptr || recvChkNum == nullptr) {
        return;
    }
    u32 data = 0;
    u32 chk = 0;
    // Both edges are counted. Testing last in the loop condition makes a null edge count nothing
    // instead of running to the end of the list.
    for (RTP_BUFFER *cur = first; cur != nullptr && last != nullptr; cur = StreamGetNextBuffer(cur)) {
        VidRecvSecInfo info;
        if (VidReadSecInfo(cur, &info)) {
            // A data packet counts by its position between the edges alone, whereas a redundancy
            // packet must also carry the group's number.
            if (info.isSec == 0) {
                data++;
            } else if (info.groupNum == groupNum) {
                chk++;
            }
        }
        if (cur == last) {
            break;
        }
    }
    *recvPktNum = static_cast<u8>(data > 255u ? 255u : data);
    *recvChkNum = static_cast<u8>(chk > 255u ? 255u : chk);
}

// Returns the first packet from buf onwards that is outside the range, which is buf itself if it
// is already outside. Nullptr means that the list ended or a sequence number could not be read.
RTP_BUFFER *VidFindFirstPktAfterGroup(RTP_BUFFER *buf, u16 first, u16 last)
{
    for (RTP_BUFFER *cur = buf; cur != nullptr; cur = StreamGetNextBuffer(cur)) {
        u16 seq = 0;
        if (!PacketSeq(cur, &seq)) {
            return nullptr;
        }
        if (!VidIsSeqInsideRsGroup(first, last, seq)) {
            return cur;
        }
    }
    return nullptr;
}

/* ---- the window ---- */

void VidSetSec6RecoverInfo(tagSHWV_RECV_RECOVER_INFO_STRU *entry, const VidRecvSecInfo *info)
{
    if (entry == nullptr || info == nullptr) {
        return;
    }
    // The edges firstBuf and lastBuf are not part of the side information; CopyEdges sets them
    // separately.
    entry->windowSize = info->windowSize;
    entry->groupNum = info->groupNum;
    entry->firstSN = info->firstSN;
    entry->lastSN = info->lastSN;
    entry->pktNum = info->pktNum;
    entry->chkNum = info->chkNum;
    entry->recvPktNum = info->recvPktNum;
    entry->recvChkNum = info->recvChkNum;
    entry->lastPktNum = info->lastPktNum;
    entry->lastChkNum = info->lastChkNum;
}

// Builds the window from the newest group backwards: entry 0 comes from the nearest redundancy
// packet at or after buf, and each pass of the loop adds the group before the last entry. entries
// needs room for VID_SEC6_WINDOW_MAX groups. Success does not mean a full window: *count may be
// below *windowSize, and the judgement decides what that is worth. On failure both stay 0, though
// entries may be partly filled.
u32 VidSec6FindWindowGroups(RTP_BUFFER *buf, u32 *windowSize, tagSHWV_RECV_RECOVER_INFO_STRU *entries, u32 *count)
{
    if (windowSize == nullptr || entries == nullptr || count == nullptr) {
        return 1;
    }
    *windowSize = 0;
    *count = 0;
    VidRecvSecInfo head;
    RTP_BUFFER *r0 = VidGetNearestSecPkgInRtpList(buf, &head);
    if (r0 == nullptr || head.windowSize == 0) {
        return 1;
    }
    u32 w = head.windowSize;
    // The loop below writes entries up to index w - 1, so this limit also keeps it inside the
    // caller's array.
    if (w > VID_SEC6_WINDOW_MAX) {
        // more groups than a window holds: the redundancy cannot be judged
        VID_LOG(VID_LOG_ERR, "windowSize[%u] groupNum[%u] exceeds %u groups.", w, head.groupNum, VID_SEC6_WINDOW_MAX);
        return 1;
    }
    RTP_BUFFER *older = VidFindGroupEdgeInRtpList(r0, head.firstSN, head.lastSN, false);
    RTP_BUFFER *newer = VidFindGroupEdgeInRtpList(r0, head.firstSN, head.lastSN, true);
    if (older == nullptr || newer == nullptr) {
        return 1;
    }
    VidCountWindowGroupPkts(older, newer, head.groupNum, &head.recvPktNum, &head.recvChkNum);
    VidSetSec6RecoverInfo(&entries[0], &head);
    CopyEdges(&entries[0], older, newer);

    u32 n = 1;
    if (w > 1) {
        // start is where the next search towards older begins, and ref describes the newest group
        // not yet followed by an older one, whose tail gives the sizes of a lost predecessor.
        RTP_BUFFER *start = r0;
        VidRecvSecInfo ref = head;
        bool covered = false;
        for (u32 i = 1; i < w; i++) {
            VidRecvSecInfo info;
            RTP_BUFFER *r = VidFindOtherGroupSecPkgInRtpList(start, false, &info);
            // With window size 3 and head group 10, groups 9 and 8 belong to the window; group 7
            // is at distance 3 and ends the search. The entries found so far are kept.
            if (r == nullptr || GroupDistance(head.groupNum, info.groupNum) >= w) {
                break;
            }
            u16 p = entries[i - 1].groupNum;
            tagSHWV_RECV_RECOVER_INFO_STRU *e = &entries[i];
            if (GroupAdd(info.groupNum, 1) == p) {
                older = VidFindGroupEdgeInRtpList(r, info.firstSN, info.lastSN, false);
                newer = VidFindGroupEdgeInRtpList(r, info.firstSN, info.lastSN, true);
                if (older == nullptr || newer == nullptr) {
                    return 1;
                }
                // windowHead marks the newest group of a window already judged recoverable. Once
                // such a group is met, it and the older groups found after it are entered with
                // their full sizes, because that earlier window vouches for them.
                covered = covered || info.windowHead != 0;
                if (covered) {
                    // a group of a window already judged recoverable counts as complete
                    info.recvPktNum = info.pktNum;
                    info.recvChkNum = info.chkNum;
                } else {
                    VidCountWindowGroupPkts(older, newer, info.groupNum, &info.recvPktNum, &info.recvChkNum);
                }
                VidSetSec6RecoverInfo(e, &info);
                CopyEdges(e, older, newer);
                ref = info;
                start = r;
            } else if (GroupAdd(info.groupNum, 2) == p) {
                // one group lost between: its range and sizes come from the newer group's tail
                memset(e, 0, sizeof(*e));
                // If the last entry is group 7 and the next redundancy packet found is of group 5,
                // group 6 is entered here. With group 7 starting at 100 and its tail naming sizes
                // 8 and 2, group 6 becomes [90, 99]. The next pass finds group 5 again, which now
                // directly precedes the last entry and takes the branch above. One lost group thus
                // uses a window slot of its own.
                e->windowSize = ref.windowSize;
                e->groupNum = GroupAdd(p, VID_SEC6_GROUPS - 1u);
                e->firstSN = static_cast<u16>(entries[i - 1].firstSN - (ref.lastPktNum + ref.lastChkNum));
                e->lastSN = static_cast<u16>(entries[i - 1].firstSN - 1u);
                e->pktNum = ref.lastPktNum;
                e->chkNum = ref.lastChkNum;
                VID_LOG(VID_LOG_INFO,
                        "miss sec, recoverInfo.FirstSN[%u] seiSecInfo->firstSN[%u] lastPktNum[%u] lastChkNum[%u] "
                        "tmpFirstSN[%u] tmpLastSN[%u]",
                        entries[i - 1].firstSN, info.firstSN, ref.lastPktNum, ref.lastChkNum, e->firstSN, e->lastSN);
                older = VidFindGroupEdgeInRtpList(start, e->firstSN, e->lastSN, false);
                newer = VidFindGroupEdgeInRtpList(start, e->firstSN, e->lastSN, true);
                if (older == nullptr || newer == nullptr) {
                    return 1;
                }
                VidCountWindowGroupPkts(older, newer, e->groupNum, &e->recvPktNum, &e->recvChkNum);
                CopyEdges(e, older, newer);
                e->lastPktNum = kLostGroupSizes;
                e->lastChkNum = kLostGroupSizes;
                VID_LOG(VID_LOG_INFO,
                        "index[%u] windowSize[%u] groupNum[%u] FirstSN[%u] LastSN[%u]recvPktNum[%u] recvChkNum[%u].", i,
                        e->windowSize, e->groupNum, e->firstSN, e->lastSN, e->recvPktNum, e->recvChkNum);
                // start stays: the next pass meets the same older redundancy packet again
            } else {
                // A larger gap cannot be bridged, since a tail repeats the sizes of one older
                // group only.
                break;
            }
            n = i + 1;
        }
    }
    *windowSize = w;
    *count = n;
    LogEntry(0, entries[0]);
    return 0;
}

// Compares packets received with data packets needed over the whole window. For two groups of 8
// data packets, with 7 data and 2 redundancy packets received in the newest and 7 data packets in
// the older, 7 + 2 + 7 = 16 reaches 8 + 8 = 16 and the window is recoverable. extra raises the
// threshold. *summed is the number of entries, from the newest on, that took part, and stays 0
// when the answer is false.
bool VidSec6IsWindowCanRecoverForFlag(u32 windowSize, u32 count, u32 extra,
                                      const tagSHWV_RECV_RECOVER_INFO_STRU *entries, u32 *summed)
{
    if (summed == nullptr) {
        return false;
    }
    *summed = 0;
    if (entries == nullptr || count == 0 || count > VID_SEC6_WINDOW_MAX) {
        return false;
    }
    if (count != windowSize) {
        // fewer groups than the window: only a stream's first groups may be judged so
        bool first = false;
        for (u32 i = 0; i < count; i++) {
            const tagSHWV_RECV_RECOVER_INFO_STRU &e = entries[i];
            VID_LOG(VID_LOG_INFO,
                    "groupCnt[%u] i[%u] groupNum[%u] pktNum[%u] lastPktNum[%u]lastChkNum[%u] FirstSN[%u] LastSN[%u]",
                    count, i, e.groupNum, e.pktNum, e.lastPktNum, e.lastChkNum, e.firstSN, e.lastSN);
            // A zero size means that no group precedes this one, so the window is short because
            // the stream began here and not because groups are missing.
            first = first || e.lastPktNum == 0 || e.lastChkNum == 0;
        }
        if (!first) {
            return false;
        }
    }
    // the window's redundancy is that of its newest group
    u32 received = static_cast<u32>(entries[0].recvPktNum) + entries[0].recvChkNum;
    u32 needed = extra + entries[0].pktNum;
    u32 n = 1;
    for (u32 i = 0; i < count; i++) {
        const tagSHWV_RECV_RECOVER_INFO_STRU &e = entries[i];
        if (i > 0) {
            received += e.recvPktNum;
            needed += e.pktNum;
        }
        n = i + 1;
        // Nothing older than the stream's first group can belong to the window, so the sums stop
        // here, and *summed may then be smaller than count.
        if (e.lastPktNum == 0 || e.lastChkNum == 0) {
            VID_LOG(VID_LOG_ERR, "rN[%u] sP[%u] rP[%u] rC[%u] i[%u] GC[%u] Gn[%d]", received, needed, e.recvPktNum,
                    e.recvChkNum, i, count, e.groupNum);
            break;
        }
    }
    VID_LOG(VID_LOG_INFO, "windowSize[%u] PkgNum[%u] recvNum[%u] groupCnt[%u]", windowSize, needed, received, count);
    if (received < needed) {
        return false;
    }
    VID_LOG(VID_LOG_INFO, "rc[%u] rcPN[%u] rcCN[%u] sPN[%u] rcCN1[%u] rcCN2[%u]", received, entries[0].recvPktNum,
            entries[0].recvChkNum, needed, count > 1 ? entries[1].recvPktNum : 0u,
            count > 2 ? entries[2].recvPktNum : 0u);
    *summed = n;
    return true;
}

/* ---- marking ---- */

u32 VidSec6CheckCanrecoverInfo(RTP_BUFFER *buf, RTP_BUFFER *sec, const VidRecvSecInfo *info, bool *already)
{
    if (already != nullptr) {
        *already = false;
    }
    if (buf == nullptr || sec == nullptr || info == nullptr || already == nullptr) {
        return 1;
    }
    // A data packet takes the verdict from the mark on its group's redundancy packet.
    if (!VidJudgeIsSecPkg(buf)) {
        *already = VidCanSecRecovery(sec);
        return 0;
    }
    if (VidCanSecRecovery(sec)) {
        *already = true;
        return 0;
    }
    // a redundancy packet: a recoverable neighbour of the same group decides
    RTP_BUFFER *older = StreamGetPrevBuffer(sec);
    u16 seq = 0;
    if (!PacketSeq(older, &seq)) {
        return 1;
    }
    // The range test is needed because the packet next to sec may already belong to another group,
    // whose mark says nothing about this one.
    if (InGroup(*info, seq) && VidJudgeIsSecPkg(older) && VidCanSecRecovery(older)) {
        *already = true;
        return 0;
    }
    RTP_BUFFER *newer = StreamGetNextBuffer(sec);
    if (newer == nullptr) {
        return 0;
    }
    if (!PacketSeq(newer, &seq)) {
        return 1;
    }
    *already = InGroup(*info, seq) && VidJudgeIsSecPkg(newer) && VidCanSecRecovery(newer);
    return 0;
}

// The redundancy packet found for a packet may describe the following group, so the group before
// it is tried as well. For group 0 at [100, 109] with previous sizes 8 and 2, sequence number 95
// falls in [90, 99] and belongs to group 4095. Anything else gives kNoGroup.
u32 VidSec6FinGroupNumOfPkt(const VidRecvSecInfo *info, u16 seq)
{
    if (info == nullptr) {
        return kNoGroup;
    }
    if (InGroup(*info, seq)) {
        return info->groupNum;
    }
    u16 start = 0;
    u16 last = 0;
    if (PrevGroupRange(*info, &start, &last) && VidIsSeqInsideRsGroup(start, last, seq)) {
        return GroupAdd(info->groupNum, VID_SEC6_GROUPS - 1u);
    }
    return kNoGroup;
}

// Walks each entry from its oldest to its newest packet and writes the verdict into the side
// information. The caller passes the number of entries summed by the judgement, so groups that did
// not take part stay unmarked. seq is used for the log line only.
void VidSec6WriteCanRevcoverInfo(const tagSHWV_RECV_RECOVER_INFO_STRU *entries, u32 count, u16 seq)
{
    if (entries == nullptr) {
        return;
    }
    if (count > VID_SEC6_WINDOW_MAX) {
        count = VID_SEC6_WINDOW_MAX;
    }
    u32 marked = 0;
    for (u32 k = 0; k < count; k++) {
        const tagSHWV_RECV_RECOVER_INFO_STRU &e = entries[k];
        if (e.firstBuf == nullptr || e.lastBuf == nullptr) {
            break;
        }
        for (RTP_BUFFER *cur = e.firstBuf; cur != nullptr; cur = StreamGetNextBuffer(cur)) {
            u16 pktSeq = 0;
            if (!PacketSeq(cur, &pktSeq)) {
                return;
            }
            if (!VidIsSeqInsideRsGroup(e.firstSN, e.lastSN, pktSeq)) {
                VID_LOG(VID_LOG_ERR, "package[%u] is not belong to a group[%u, %u]!", pktSeq, e.firstSN, e.lastSN);
                break;
            }
            VidRecvSecInfo info;
            if (!VidReadSecInfo(cur, &info)) {
                VID_LOG(VID_LOG_ERR, "package[%d] arr[%u, %u] get buffer[secInfo is nullptr or ulBuffLen=(%d)] failed.",
                        pktSeq, e.firstSN, e.lastSN, ExtraLen(cur));
            } else {
                if (k == 0) {
                    // Only the newest group gets this mark; VidSec6FindWindowGroups reads it later
                    // to accept this group and older ones without counting them again.
                    info.windowHead = 1;
                }
                info.judged = 1;
                info.canRecover = 1;
                // This compares the sequence number kept in the side information, while the walk
                // above used the one in the RTP header. If they disagree, the group fields stay as
                // they were but the recoverable marks are still written.
                if (VidIsSeqInsideRsGroup(e.firstSN, e.lastSN, info.seq)) {
                    info.groupNum = e.groupNum;
                    info.firstSN = e.firstSN;
                    info.lastSN = e.lastSN;
                    info.lastPktNum = e.lastPktNum;
                } else {
                    VID_LOG(VID_LOG_INFO, "should not be here! firstSN[%u] lastSN[%u] sn[%u].", e.firstSN, e.lastSN,
                            info.seq);
                }
                (void)VidWriteSecInfo(cur, &info);
                marked++;
            }
            if (cur == e.lastBuf) {
                break;
            }
        }
    }
    // Stands in for entries beyond count, so the log line does not read them.
    const tagSHWV_RECV_RECOVER_INFO_STRU zero = {};
    const tagSHWV_RECV_RECOVER_INFO_STRU &e0 = count > 0 ? entries[0] : zero;
    const tagSHWV_RECV_RECOVER_INFO_STRU &e1 = count > 1 ? entries[1] : zero;
    const tagSHWV_RECV_RECOVER_INFO_STRU &e2 = count > 2 ? entries[2] : zero;
    VID_LOG(VID_LOG_INFO,
            "firstSn2[%u] lastSn2[%u] firstSn1[%u] lastSn1[%u] firstSn0[%u] lastSn0[%u]thisSn[%u] gn[%u] setNum[%u]",
            e2.firstSN, e2.lastSN, e1.firstSN, e1.lastSN, e0.firstSN, e0.lastSN, seq, e0.groupNum, marked);
}

// Gives a packet the range of the group it lies in: that of the redundancy packet found from buf
// onwards if it covers the packet, otherwise the range before the packet's own recorded one.
// Without a redundancy packet in reach, *info is unchanged.
void VidSec6SetFirstLastSn(RTP_BUFFER *buf, VidRecvSecInfo *info)
{
    if (info == nullptr) {
        return;
    }
    VidRecvSecInfo group;
    if (VidGetGroupSecPkgInRtpList(buf, &group) == nullptr) {
        return;
    }
    if (InGroup(group, info->seq)) {
        info->firstSN = group.firstSN;
        info->lastSN = group.lastSN;
        return;
    }
    // PrevGroupRange leaves its outputs alone when it answers false, so these values are what the
    // error line prints in that case.
    u16 start = static_cast<u16>(info->firstSN - (info->lastPktNum + info->lastChkNum));
    u16 last = static_cast<u16>(info->firstSN - 1u);
    if (PrevGroupRange(*info, &start, &last) && VidIsSeqInsideRsGroup(start, last, info->seq)) {
        info->lastSN = last;
        info->firstSN = start;
        return;
    }
    VID_LOG(VID_LOG_ERR, "should not be here! tmpFirstSN[%d] tmpLastSN[%d] firstSN[%u] lastSN[%u] sn[%u].", start, last,
            info->firstSN, info->lastSN, info->seq);
}

// Judges the window headed by the group of buf on behalf of target, the packet whose arrival
// raised the question. *groupNum is the group of buf, or kNoGroup if it cannot be told. *ok
// becomes true only when this call itself finds a window recoverable; a group that already carried
// the mark leaves it false.
void VidSec6UpdateCanrecoverInfo(RTP_BUFFER *buf, RTP_BUFFER *target, u32 *groupNum, bool *ok)
{
    if (groupNum == nullptr || ok == nullptr) {
        return;
    }
    *groupNum = kNoGroup;
    *ok = false;
    tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
    VidRecvSecInfo own;
    if (!VidReadSecInfo(buf, &own)) {
        VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or bufLen[%d] failed.", ExtraLen(buf));
        return;
    }
    VidRecvSecInfo info;
    RTP_BUFFER *sec = VidGetGroupSecPkgInRtpList(buf, &info);
    if (sec == nullptr) {
        if (own.isSec != 0) {
            VID_LOG(VID_LOG_INFO, "VidGetGroupSecPkgInRtpList fail. seq[%u]", own.seq);
        }
        return;
    }
    *groupNum = VidSec6FinGroupNumOfPkt(&info, own.seq);
    // The number is handed out before this test on purpose of the caller's walk: a packet whose
    // own group has no redundancy packet yet is not judged here, but its number still lets
    // VidUpdateSec6InfoAfterSortPacket relate it to the next groups.
    if (!InGroup(info, own.seq)) {
        VID_LOG(VID_LOG_ERR, "seq[%u] secSn[%u] fist[%u] last[%u]", own.seq, info.seq, info.firstSN, info.lastSN);
        return;
    }
    bool already = false;
    if (VidSec6CheckCanrecoverInfo(buf, sec, &info, &already) != 0) {
        return;
    }
    VidRecvSecInfo tinfo;
    bool haveTarget = VidReadSecInfo(target, &tinfo);
    // a judged group says nothing of an older group that its window may not cover
    if (already && target != buf && !(haveTarget && InGroup(info, tinfo.seq))) {
        already = false;
    }
    if (!already) {
        u32 w = 0;
        u32 n = 0;
        if (VidSec6FindWindowGroups(sec, &w, entries, &n) == 0 && w != 0 && n != 0) {
            u32 summed = 0;
            *ok = VidSec6IsWindowCanRecoverForFlag(w, n, 0, entries, &summed);
            u16 tseq = 0;
            if (*ok) {
                VID_LOG(VID_LOG_INFO, "windowSize[%d] groupCnt[%d] FirstSN[%u] LastSN[%u].", w, n, entries[0].firstSN,
                        entries[n - 1].lastSN);
                if (PacketSeq(target, &tseq)) {
                    // A fresh verdict marks every summed group, not just target, because the new
                    // packet may have completed groups whose other packets were waiting.
                    VidSec6WriteCanRevcoverInfo(entries, summed, tseq);
                }
            }
        }
        return;
    }
    if (!haveTarget) {
        VID_LOG(VID_LOG_ERR, "get buffer secInfo is nullptr or bufLen[%d] failed.", ExtraLen(target));
        return;
    }
    // The group was judged earlier, so no window search is needed and only the newcomer has to
    // receive the marks.
    tinfo.judged = 1;
    tinfo.canRecover = 1;
    VidSec6SetFirstLastSn(target, &tinfo);
    if (target == buf) {
        tinfo.windowHead = 1;
    }
    (void)VidWriteSecInfo(target, &tinfo);
}

// A new packet can complete the window of its own group and also windows headed by newer groups
// that reach back to it. For a packet of group 10, one pass judges the windows headed by 10, 11
// and 12, then resumes behind group 12. It goes on while the windows checked last prove
// recoverable and ends at a gap, a packet without a group number or the end of the list.
void VidUpdateSec6InfoAfterSortPacket(RTP_BUFFER *buf)
{
    RTP_BUFFER *cur = buf;
    bool stop = false;
    while (cur != nullptr && !stop) {
        u32 g = kNoGroup;
        bool ok = false;
        VidSec6UpdateCanrecoverInfo(cur, cur, &g, &ok);
        if (g == kNoGroup) {
            return;
        }
        VidRecvSecInfo i1;
        RTP_BUFFER *r1 = VidFindOtherGroupSecPkgInRtpList(cur, true, &i1);
        if (r1 == nullptr) {
            return;
        }
        RTP_BUFFER *x = nullptr;
        VidRecvSecInfo ix;
        if (i1.groupNum == GroupAdd(g, 1)) {
            u32 g1 = kNoGroup;
            // cur stays the target although r1 heads the window. As cur lies outside the group of
            // r1, an existing mark on that group is not accepted as an answer and the window is
            // judged anew.
            VidSec6UpdateCanrecoverInfo(r1, cur, &g1, &ok);
            stop = !ok;
            if (g1 == kNoGroup) {
                return;
            }
            VidRecvSecInfo i2;
            RTP_BUFFER *r2 = VidFindOtherGroupSecPkgInRtpList(r1, true, &i2);
            if (r2 == nullptr) {
                return;
            }
            if (i2.groupNum != GroupAdd(g, 2)) {
                // The loop condition is still checked after this continue, so the walk resumes at
                // r2 only if the window of group g + 1 was recoverable.
                cur = r2;
                continue;
            }
            x = r2;
            ix = i2;
        } else if (i1.groupNum == GroupAdd(g, 2)) {
            // Group g + 1 has no redundancy packet in reach, so the window headed by g + 2 is the
            // only one left to try, and the walk ends unless that one is recoverable.
            x = r1;
            ix = i1;
            stop = true;
        } else {
            return;
        }
        u32 gx = kNoGroup;
        VidSec6UpdateCanrecoverInfo(x, cur, &gx, &ok);
        // A recoverable window at g + 2 overrides a failure at g + 1, since its own redundancy may
        // make up for what the earlier window lacked.
        if (ok) {
            stop = false;
        }
        // Resuming behind the newest group examined moves every pass towards newer packets, which
        // is what lets the loop end.
        cur = VidFindFirstPktAfterGroup(x, ix.firstSN, ix.lastSN);
    }
}

NUVI_EXTERN_C_END

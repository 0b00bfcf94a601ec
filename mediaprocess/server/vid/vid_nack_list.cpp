/*
 * The two hooks that tie a video receive channel's recovery judgement to the
 * RTP stack: the after-sort hook (every packet sorted into the jitter
 * buffer: a new SPS/VPS drops what lies in front of it, the packet gets its
 * side information, the SEC3 or SEC6 judgement runs) and the NACK list (the
 * missing sequence numbers between the start packet and the newest one that
 * no recoverable group covers).
 *
 * The list is built with a bitmap over the 2048 numbers from the start
 * packet on: one pass over the present numbers, one over the span, instead
 * of a search of the present numbers for every expected one.
 *
 * Threads: both hooks run on the RTP receive path and the retransmission
 * request, under the stream lock that guards the jitter buffer.
 */
#include <arpa/inet.h>
#include <string.h>

#include "mp_stream_layer.h"
#include "rtp_layer.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

/* Test counters of this file (VidProcTestAdd). */
enum : u32 {
    kCntNackNotSec = 25,
    kCntNackArrayFailed = 26,
    kCntNackBuild = 27,
    kCntNackHighest = 28,
    kCntNackSpanCut = 29,
    kCntNackEnd = 30,
    kCntNackFullSearch = 31,
    kCntNackPresent = 32,
    kCntNackListed = 33,
    kCntNackDone = 34,
    kCntArrayCall = 35,
    kCntArrayStart = 36,
    kCntArrayFull = 38,
    kCntArrayStep = 39,
    kCntArrayNoInfo = 40,
    kCntArraySpan = 41,
    kCntArrayOutside = 42,
    kCntArrayDone = 43,
    kCntArrayPacket = 44,
    kCntArrayGroup = 70,
    kCntClearNoChannel = 90,
    kCntClearKeyFrame = 91,
    kCntClearNone = 92,
    kCntAfterSortCall = 126,
    kCntAfterSortChecked = 127,
    kCntAfterSortCleared = 128,
    kCntAfterSortSec3 = 129,
    kCntAfterSortSec6 = 130,
};

constexpr u32 kSeqSpan = VID_NACK_SEQ_MAX; /* numbers one list covers */

u32 ChannelMode(const VidStreamParam &param)
{
    return param.configured != 0 && param.antiloss > 0 ? static_cast<u32>(param.antiloss) : VID_SEC_MODE_NONE;
}

bool IsSecMode(u32 mode)
{
    return mode == VID_SEC_MODE_SEC3 || mode == VID_SEC_MODE_SEC6;
}

/* A per-packet counter of a walk, added once when the walk ends. */
class Tally {
public:
    explicit Tally(u32 index) : index_(index) {}
    ~Tally() { VidProcTestAddN(index_, n_); }
    Tally(const Tally &) = delete;
    Tally &operator=(const Tally &) = delete;
    void Add() { n_++; }

private:
    const u32 index_;
    u32 n_ = 0;
};

/* The 2048-bit set of offsets from low. */
struct SeqBitmap {
    u64 words[kSeqSpan / 64];

    void Clear() { memset(words, 0, sizeof(words)); }
    void Set(u32 off) { words[off >> 6] |= u64{1} << (off & 63u); }
    bool Has(u32 off) const { return (words[off >> 6] >> (off & 63u)) & 1u; }
};

/* Appends from .. to - 1 (across the wrap) to list: false when the list
 * was full before the range ended. */
bool AppendRange(u16 from, u16 to, u32 *list, u32 capacity, u32 *listed)
{
    for (u16 seq = from; VidBaseSystemU16Diff(to, seq) > 0; seq++) {
        if (*listed >= capacity) {
            VID_LOG(VID_LOG_ERR, "[Nack]***nack pkg cnt out-of-recvryList[%u]***.", capacity);
            return false;
        }
        list[(*listed)++] = seq;
    }
    return true;
}

}  // namespace

NUVI_EXTERN_C_BEGIN

/* ---- after-sort hook ---- */

void VidRtpUpdateSecInfoAfterSortPacket(u32 strmNo, RTP_BUFFER *buf)
{
    VidProcTestAdd(kCntAfterSortCall);
    if (buf == nullptr) {
        VID_LOG_NULL("dataList");
        return;
    }
    if (VidRTPCheck(buf) != 0) {
        VID_LOG(VID_LOG_ERR, "RTP packet check failed!");
        return;
    }
    VidProcTestAdd(kCntAfterSortChecked);
    if (VidRtpClearJbForIframe(strmNo, buf) != 0) {
        return;
    }
    VidProcTestAdd(kCntAfterSortCleared);
    VidRtpHandleRtpPacketSecInfo(strmNo, buf);
    const u32 mode = VidGetSecType(strmNo);
    if (mode == VID_SEC_MODE_SEC3) {
        VidProcTestAdd(kCntAfterSortSec3);
        VidUpdateSecInfoAfterSortPacket(buf);
    } else if (mode == VID_SEC_MODE_SEC6) {
        VidProcTestAdd(kCntAfterSortSec6);
        VidUpdateSec6InfoAfterSortPacket(buf);
    }
}

u32 VidRtpClearJbForIframe(u32 strmNo, RTP_BUFFER *buf)
{
    VidStreamParam param;
    memset(&param, 0, sizeof(param));
    if (VidCopyStreamParam(strmNo, &param) != 0) {
        VidProcTestAdd(kCntClearNoChannel);
        return 1;
    }
    const bool paramSet = (param.proto == VID_PROTO_H264 && VidIsSpsPackage(buf)) ||
                          (param.proto == VID_PROTO_H265 && VidIsH265VpsPackage(buf));
    if (IsSecMode(ChannelMode(param)) && paramSet) {
        VidProcTestAdd(kCntClearKeyFrame);
        if (VidRtpClearJbForIframeDo(strmNo, buf) == 1) {
            VID_LOG(VID_LOG_ERR, "%s is Invalid!", "ret");
            return 1;
        }
        return 0;
    }
    VidProcTestAdd(kCntClearNone);
    return 0;
}

u32 VidRtpClearJbForIframeDo(u32 strmNo, RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return 1;
    }
    RTP_BUFFER *latest = nullptr;
    if (StreamLatestRecvBuffer(strmNo, &latest) != 0 || latest == nullptr) {
        return 0;
    }
    // the last delivered packet goes with the discard: its index first
    const u32 readIdx = StreamBufferSeqNum(latest);
    const u32 spsIdx = StreamBufferSeqNum(buf);
    StreamDiscardRecvBuffer(strmNo, readIdx, spsIdx);
    RTP_BUFFER *peeked = nullptr;
    const u32 peekIdx =
        StreamRecvBuffer(strmNo, &peeked, RTP_RECV_PEEK) == 0 && peeked != nullptr ? StreamBufferSeqNum(peeked) : 0;
    VID_LOG(VID_LOG_INFO,
            "Clear jitter buffer, ssrc[0x%x] readIterSeq[%u] startSeq[%u] spsSeq[%u] arr[%u, %u] "
            "peekSeq[%u]!.",
            ntohl(VidGetRtpSsrc(buf)), readIdx, readIdx & 0xFFFFu, spsIdx, 0u, 0u, peekIdx);
    return 0;
}

/* ---- NACK lists ---- */

u32 VidGetActualSeqArray(RTP_BUFFER *start, u16 *actual, u16 *count, u16 *lowSeq, u32 *packets)
{
    VidProcTestAdd(kCntArrayCall);
    const char *missing = start == nullptr     ? "stmData"
                          : actual == nullptr  ? "actualSeq"
                          : count == nullptr   ? "lastPktIndex"
                          : lowSeq == nullptr  ? "lowSeqNum"
                          : packets == nullptr ? "pkgTotal"
                                               : nullptr;
    if (missing != nullptr) {
        VID_LOG_NULL(missing);
        return 1;
    }
    if (RtpApiGetBufferData(start) == nullptr) {
        VID_LOG_NULL("data");
        return 1;
    }
    const u16 low = VidRtpSeqOf(start);
    u32 n = 0;
    actual[n++] = low;
    *packets = 1;
    VidProcTestAdd(kCntArrayStart);
    Tally walked(kCntArrayPacket);
    Tally stepped(kCntArrayStep);
    Tally outside(kCntArrayOutside);
    bool haveGroup = false;
    u16 groupFirst = 0;
    u16 groupLast = 0;
    for (RTP_BUFFER *cur = StreamGetNextBuffer(start); cur != nullptr; cur = StreamGetNextBuffer(cur)) {
        walked.Add();
        // The walk reads only side information: a packet of the jitter
        // buffer (this process's own receive buffers) needs a data pointer,
        // not the pool's recomputed address.
        if (cur->pData == nullptr) {
            VID_LOG_NULL("rtpData");
            return 1;
        }
        ++*packets;
        if (n >= kSeqSpan) {
            VidProcTestAdd(kCntArrayFull);
            break;
        }
        stepped.Add();
        VidRecvSecInfo info;
        if (!VidReadSecInfo(cur, &info)) {
            VID_LOG(VID_LOG_ERR, "package[%d] arr[%u, %u] secInfo is nullptr or ulBuffLen=[%u].", (int)VidRtpSeqOf(cur),
                    groupFirst, groupLast, RtpBufferGetExtra(cur, nullptr));
            VidProcTestAdd(kCntArrayNoInfo);
            continue;
        }
        if (VidBaseSystemU16Diff(info.seq, low) >= static_cast<i32>(kSeqSpan - 1)) {
            VID_LOG(VID_LOG_ERR, "(seq:%u - usLowSeqNum:%u) + 1 >= RTP_NACK_LOSTSQUE_LENGTH:%d", info.seq, low,
                    (int)kSeqSpan);
            VidProcTestAdd(kCntArraySpan);
            return 1;
        }
        if (haveGroup && VidIsSeqInsideRsGroup(groupFirst, groupLast, info.seq)) {
            continue;
        }
        outside.Add();
        if (info.judged == 0 || info.canRecover == 0) {
            actual[n++] = info.seq;
            continue;
        }
        haveGroup = true;
        groupFirst = info.firstSN;
        groupLast = info.lastSN;
        VidProcTestAdd(kCntArrayGroup);
        // A group across 65535 counts as present too: every number of
        // [first, last] in 16-bit order.
        const i32 span = VidBaseSystemU16Diff(groupLast, groupFirst);
        for (i32 i = 0; i <= span && n < kSeqSpan; i++) {
            actual[n++] = static_cast<u16>(groupFirst + i);
        }
    }
    *count = static_cast<u16>(n);
    *lowSeq = low;
    VidProcTestAdd(kCntArrayDone);
    return 0;
}

u32 VidRtpCreateNackList(u32 strmNo, RTP_BUFFER *start, u32 *list, u32 capacity)
{
    if (!IsSecMode(VidGetSecType(strmNo))) {
        VidProcTestAdd(kCntNackNotSec);
        return VID_NACK_STACK_CHOOSES;
    }
    if (start == nullptr || list == nullptr) {
        VID_LOG_NULL(start == nullptr ? "dataList" : "recoveryList");
        return VID_NACK_STACK_CHOOSES;
    }
    u16 actual[kSeqSpan];
    u16 count = 0;
    u16 low = 0;
    u32 packets = 0;
    const u32 ret = VidGetActualSeqArray(start, actual, &count, &low, &packets);
    if (ret != 0 || count == 0) {
        VID_LOG(VID_LOG_ERR, "VidGetActualSeqArray failed! ret[%d], usLastPktIndex[%d]", (int)ret, (int)count);
        VidProcTestAdd(kCntNackArrayFailed);
        return VID_NACK_STACK_CHOOSES;
    }
    VidProcTestAdd(kCntNackBuild);
    // group members appended last may lie past the span: the last kept entry is the highest
    u32 kept = count;
    while (kept > 1 && VidBaseSystemU16Diff(actual[kept - 1], low) >= static_cast<i32>(kSeqSpan)) {
        kept--;
    }
    VidProcTestAdd(kCntNackHighest);
    i32 span = VidBaseSystemU16Diff(actual[kept - 1], low);
    if (span < 0) {
        span = 0;
    }
    u32 expected = static_cast<u32>(span) + 1;
    if (expected > kSeqSpan) {
        expected = kSeqSpan;
        VidProcTestAdd(kCntNackSpanCut);
    }
    // An expected number low + i is present when some kept entry equals it,
    // i.e. when (entry - low) mod 65536 is i.
    SeqBitmap present;
    present.Clear();
    for (u32 i = 0; i < kept; i++) {
        const u32 off = static_cast<u16>(actual[i] - low);
        if (off < kSeqSpan) {
            present.Set(off);
        }
    }
    u32 listed = 0;
    u32 found = 0;
    for (u32 i = 0; i < expected && listed < capacity; i++) {
        if (present.Has(i)) {
            found++;
            continue;
        }
        list[listed++] = static_cast<u16>(low + i);
    }
    VidProcTestAddN(kCntNackPresent, found);
    VidProcTestAddN(kCntNackListed, listed);
    if (kept == kSeqSpan) {
        VidProcTestAddN(kCntNackFullSearch, listed);
    }
    VidProcTestAdd(kCntNackEnd);
    VidProcTestAdd(kCntNackDone);
    return listed;
}

u32 VidRtpCreateNackListNew(u32 strmNo, RTP_BUFFER *start, u32 *list, u32 capacity)
{
    if (!IsSecMode(VidGetSecType(strmNo))) {
        return VID_NACK_STACK_CHOOSES;
    }
    if (start == nullptr || list == nullptr) {
        VID_LOG_NULL(start == nullptr ? "dataList" : "recoveryList");
        return VID_NACK_STACK_CHOOSES;
    }
    u32 listed = 0;
    for (RTP_BUFFER *a = start, *b = StreamGetNextBuffer(start); b != nullptr; a = b, b = StreamGetNextBuffer(b)) {
        VidRecvSecInfo ai;
        VidRecvSecInfo bi;
        if (!VidReadSecInfo(a, &ai) || !VidReadSecInfo(b, &bi)) {
            VID_LOG(VID_LOG_ERR, "get buffer[secInfo is nullptr or ulBuffLen=(%d)] failed.",
                    (int)RtpBufferGetExtra(VidReadSecInfo(a, &ai) ? b : a, nullptr));
            return 1;
        }
        if (VidBaseSystemU16Diff(bi.seq, ai.seq) <= 1) {
            continue;
        }
        const bool aRec = ai.judged != 0 && ai.canRecover != 0;
        const bool bRec = bi.judged != 0 && bi.canRecover != 0;
        bool hole = false;
        u16 from = 0;
        u16 to = 0;
        if (aRec && bRec) {
            if (!VidIsArrayIntersect(ai.firstSN, ai.lastSN, b)) {
                hole = true;
                from = static_cast<u16>(ai.lastSN + 1);
                to = bi.firstSN;
            }
        } else if (aRec) {
            if (!VidIsSeqInsideRsGroup(ai.firstSN, ai.lastSN, bi.seq)) {
                hole = true;
                from = static_cast<u16>(ai.lastSN + 1);
                to = bi.seq;
            }
        } else if (!bRec) {
            hole = true;
            from = static_cast<u16>(ai.seq + 1);
            to = bi.seq;
        }
        if (hole && !AppendRange(from, to, list, capacity, &listed)) {
            return VID_NACK_STACK_CHOOSES;
        }
    }
    return listed;
}

NUVI_EXTERN_C_END

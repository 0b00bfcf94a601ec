/*
 * The receive path of an RTP instance: every packet a transport hands in is
 * checked, given its 32-bit sequence index, followed for the sender's SSRC
 * and payload type, preceded by a marker packet after a silence, and filed
 * into the receive jitter buffer (whose handler row classifies it) or into
 * the direct list. The stream layer takes the packets out through
 * RtpRecvBuffer and its siblings.
 */
#include "rtp_recv.h"

#include <string.h>

#include <atomic>

#include "media_process_log.h"
#include "mp_log_repeat.h"
#include "nuvi_bytes.h"
#include "os_time.h"
#include "rtp_buffer.h"
#include "rtp_shared.h"
#include "rtp_transport.h"

#define MP_LOG_SOURCE "rtp"

namespace {

const u32 kVerifyLogGapMs = 100000;
const u32 kSeqLogGapMs = 10000;
const u32 kSilenceUsec = 1000000;
const u32 kMockMaxAhead = 4;
const u32 kMockLen = 24;
// RecvLocked gives out nothing from the jitter buffer while at most this many packets were counted
// and less than kHoldUsec has passed since the first one.
const u32 kHoldPackets = 4;
const u32 kHoldUsec = 100000;
// While fewer packets than this were counted, an earlier index may still move firstIdx down in
// UpdateSession.
const u32 kReanchorPackets = 5;
const u32 kMaxExtWords = 3;
const u32 kMaxDropout = 3000; /* RFC 3550 A.1: a jump this far (either way) is not the stream going on */
const u32 kSeqMod = 0x10000u;

/* Times of the last log of each kind, shared by every receive thread. */
std::atomic<u64> g_verifyLogMs{0};
std::atomic<u64> g_extendLogMs{0};
std::atomic<u64> g_seqLogMs{0};

/* True at most once per gap; a time of 0 suppresses the log. */
bool LogDue(std::atomic<u64> &last, u64 gap)
{
    u64 now = OsGetSystemTime();
    if (now == 0) {
        return false;
    }
    u64 prev = last.load(std::memory_order_relaxed);
    // Several threads can find the gap over at once. The exchange succeeds only for the one that
    // still sees the old time, so one of them logs and the others stay quiet.
    return now - prev > gap && last.compare_exchange_strong(prev, now, std::memory_order_relaxed);
}

// Steps back from the embedded list node to the buffer around it. Must not be given a list's head
// node, which lies in no RTP_BUFFER; ListFirst and ListAfter test for it first.
RTP_BUFFER *BufOf(OsShmBuffNode *node)
{
    return reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(node) - offsetof(RTP_BUFFER, node));
}

// The list is a ring through its head, so it is empty when the head points to itself.
RTP_BUFFER *ListFirst(RtpBufferList *list)
{
    return list->node.next == &list->node ? nullptr : BufOf(list->node.next);
}

RTP_BUFFER *ListAfter(RtpBufferList *list, RTP_BUFFER *buf)
{
    return buf->node.next == &list->node ? nullptr : BufOf(buf->node.next);
}

// The flag shares extraLen with other bits, which are kept.
void SetPeeked(RTP_BUFFER *buf, bool on)
{
    buf->extraLen = static_cast<u8>(on ? (buf->extraLen | RTP_BUFFER_PEEKED) : (buf->extraLen & ~RTP_BUFFER_PEEKED));
}

// Tells the stream layer about a packet. On the receive path the callback runs while the instance
// lock is held.
void Notify(RtpInstance *inst, RTP_BUFFER *buf)
{
    RtpBufferSetPeeked(buf, 0);
    if (inst->streamNotify != nullptr) {
        inst->streamNotify(inst->slot->owner, static_cast<u32>(inst->slot->handle.load(std::memory_order_acquire)),
                           RTP_NOTIFY_RECV, buf);
    }
}

// pktSendTime is optional and is not tested here, so callers must have checked that it is set.
u32 SendTime(RtpInstance *inst, RTP_BUFFER *buf)
{
    return inst->pktSendTime(buf);
}

/* Whether a packet's send time is later than a recovery node's stamp: it
 * was sent after the gap became known. */
bool SentAfter(RtpInstance *inst, RTP_BUFFER *buf, RTP_BUFFER *node)
{
    // Reading the difference as signed keeps the order right when the 32-bit time wraps; a
    // difference of more than half the range counts as earlier.
    return static_cast<i32>(RtpUtilU32Dif(SendTime(inst, buf), RtpJbRecoverOf(node)->stamp)) > 0;
}

// Adds a returned packet to the running totals and to those of the current period. A late one is
// included in both and also counted in late.
void CountReturned(RtpInstance *inst, RTP_BUFFER *buf, bool late)
{
    inst->nwReturned++;
    inst->nwReturnedBytes += buf->dataLen;
    inst->nwReturnedBytes2 += buf->dataLen;
    inst->curReturns.returnedBytes += buf->dataLen;
    inst->curReturns.returnedBytes2 += buf->dataLen;
    inst->curReturns.returned++;
    if (late) {
        inst->curReturns.late++;
    }
}

/* ---- the recovery row ---- */

void RtpRecvrySeqLost(RtpInstance *inst, RtpJitterBuffer *jb, u32 first, u32 count)
{
    u32 stamp = 0;
    RTP_BUFFER *revealer = RtpPeekDataSeqBuff(jb, first + count);
    // If that packet is not in the buffer or there is no way to read send times, the stamp stays
    // 0.
    if (revealer != nullptr && inst->pktSendTime != nullptr) {
        stamp = SendTime(inst, revealer);
    }
    for (u32 i = 0; i < count; i++) {
        (void)RtpAddRecover2SeqBuff(jb, first + i, stamp);
    }
}

// A packet filling a gap is passed on first, whatever the checks below decide; they concern only
// the recovery statistics.
void RtpRecvryDisOrder(RtpInstance *inst, RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    Notify(inst, buf);
    RTP_BUFFER *node = RtpPeekRecvrySeqBuff(jb, RtpJbBufSeqIdx(buf));
    if (node == nullptr) {
        return;
    }
    // With send times, the packet counts as returned only if it was sent after the gap was
    // noticed. Without them, it counts if its index was requested at least once.
    if (inst->pktSendTime != nullptr ? !SentAfter(inst, buf, node) : RtpJbRecoverOf(node)->requestCount == 0) {
        return;
    }
    CountReturned(inst, buf, false);
    u32 r = RtpBufferSendCount(node);
    // Rounds beyond the table are not tallied, though the node's count still goes on.
    if (r < RTP_RETRANS_ROUNDS) {
        inst->curReturnedByRound[r]++;
    }
    RtpBufferSetSendCount(node, r + 1);
}

// Another copy of an index that is already filed. If it was sent after the gap was known, it
// counts as a late return, and the return tallied earlier may be moved on by one round. The stream
// layer is not notified again.
void RtpRecvryConflict(RtpInstance *inst, RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    RTP_BUFFER *node = RtpPeekRecvrySeqBuff(jb, RtpJbBufSeqIdx(buf));
    if (node == nullptr || inst->pktSendTime == nullptr || !SentAfter(inst, buf, node)) {
        return;
    }
    CountReturned(inst, buf, true);
    u32 age = RtpUtilU32Dif(RtpUtilMsTime(), node->allocTime);
    u32 rtt = RtcpTtlForRetrans(static_cast<u32>(inst->rtcp));
    u32 r = RtpBufferSendCount(node);
    // Moves on only if the node's age has room for another round. At an age of 250 ms and a round
    // trip of 50 ms, age / rtt is 5, so a count of 1 to 4 may advance. The zero tests must stay in
    // front: rtt is a divisor, and r - 1 is an index below.
    if (rtt == 0 || r == 0 || r >= age / rtt || r >= RtpGetMaxAllowRtt() || r >= RTP_RETRANS_ROUNDS) {
        return;
    }
    // ResetCounters may have cleared the tally since the packet was counted, so it is tested
    // before being lowered.
    if (inst->curReturnedByRound[r - 1] > 0) {
        inst->curReturnedByRound[r - 1]--;
        inst->curReturnedByRound[r]++;
    }
    RtpBufferSetSendCount(node, r + 1);
}

void RtpRecvryNewData(RtpInstance *inst, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    Notify(inst, buf);
}

// Counts the packet as a late return but does not notify the stream layer of it.
void RtpRecvryOutOfOrder(RtpInstance *inst, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    CountReturned(inst, buf, true);
}

/* ---- the network row ---- */

void RtpNetworkSeqLost(RtpInstance *, RtpJitterBuffer *, u32, u32) {}

// Delivery without recovery bookkeeping: this row passes packets on but keeps no nodes and no
// return counts.
void RtpNetworkDisOrder(RtpInstance *inst, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    Notify(inst, buf);
}

void RtpNetworkConflict(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    MP_LOG_REPEATED(MP_LOG_ERROR, "Confilct packet seq=%u", RtpJbBufSeqIdx(buf));
}

void RtpNetworkNewData(RtpInstance *inst, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    Notify(inst, buf);
}

void RtpNetworkOutOfOrder(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *) {}

/* ---- the retransmission row (the send buffer) ---- */

void RtpRetransSeqLost(RtpInstance *, RtpJitterBuffer *, u32 first, u32 count)
{
    MP_LOG_REPEATED(MP_LOG_ERROR, "Internal packet lost seq=%u ulTotal=%u", first, count);
}

// Only counted: a send buffer has no stream layer waiting to be told about its packets.
void RtpRetransDisOrder(RtpInstance *inst, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    CountReturned(inst, buf, false);
}

void RtpRetransConflict(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *buf)
{
    MP_LOG_REPEATED(MP_LOG_ERROR, "Sending confilct packet seq=%u", RtpJbBufSeqIdx(buf));
}

void RtpRetransNewData(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *) {}

void RtpRetransOutOfOrder(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *) {}

/* ---- receiving ---- */

void PrintVerrifyError(u32 len, u32 version)
{
    if (LogDue(g_verifyLogMs, kVerifyLogGapMs)) {
        MP_LOG(MP_LOG_ERROR, "pDataNode stEle datalen = %u, rtp ver = %u!", len, version);
    }
}

void PrintExtendError(u32 ssrc, u32 seq, u32 words)
{
    if (LogDue(g_extendLogMs, kVerifyLogGapMs)) {
        MP_LOG(MP_LOG_ERROR, "bad packet %#x:%u total %u > len %u", ssrc, seq, words, kMaxExtWords);
    }
}

void PrintVerrifyErrorSeq(u32 idx, u32 highest, u32 ssrc, u32 hdrSsrc)
{
    if (LogDue(g_seqLogMs, kSeqLogGapMs)) {
        MP_LOG(MP_LOG_ERROR, "estimatId = %u, seqIdx = %u, rtpSsrc = 0x%x, hdrSsrc = 0x%x", idx, highest, ssrc,
               hdrSsrc);
    }
}

// Extends the 16-bit number to an index near the highest one. Another SSRC has no relation to that
// index, so its numbering starts at the bare sequence number.
u32 EstimateIdx(const RtpInstance *inst, const RtpHdr &hdr)
{
    return hdr.ssrc == inst->ulSsrc ? RtpUtilSeq2Idx(inst->highestIdx, hdr.seq) : hdr.seq;
}

/* Zeroes what RtpResetStatistics zeroes, lists aside. */
void ResetCounters(RtpInstance *inst)
{
    inst->nwPackets = inst->nwOctets = inst->nwBytes = inst->nwLost = 0;
    inst->nwReturned = inst->nwReturnedBytes = inst->nwReturnedBytes2 = inst->nwTimedOut = 0;
    inst->appPackets = inst->appBytes = inst->appBytes2 = inst->appMissing = 0;
    inst->curUsec = 0;
    memset(&inst->cur, 0, sizeof(inst->cur));
    inst->lastSecondBytes = 0;
    memset(&inst->curReturns, 0, sizeof(inst->curReturns));
    memset(inst->curReturnedByRound, 0, sizeof(inst->curReturnedByRound));
    inst->curLongestLossRun = 0;
    memset(inst->history, 0, sizeof(inst->history));
    inst->secondCounter = 0;
    inst->recvCalls = 0;
    inst->verifyErrors = 0;
    inst->ssrcChanges = inst->ssrcChangesSeen = 0;
    inst->ptChanges = 0;
}

/* What a packet of the sender's SSRC does to its numbering (RFC 3550 A.1):
 * within kMaxDropout of the highest number, either way, the stream goes on;
 * farther, the packet is held back until the next one follows it, which
 * then restarts the numbering. Packets of the old numbering that come in
 * between go on being delivered and cancel the held jump. */
enum class SeqJump {
    None,
    Held,
    Confirmed
};

// Works on the distance modulo 65536. With 1000 as the highest, 998 is 65534 away and counts as
// slightly behind, so the stream goes on. 5000 is 4000 away and is held; if 5001 comes next, the
// jump is confirmed. The modulus also makes 2 after 65535 just 3 ahead.
SeqJump CheckSeqJump(RtpInstance *inst, u16 seq)
{
    const u32 delta = (seq - inst->highestIdx) & (kSeqMod - 1);
    if (delta < kMaxDropout || delta > kSeqMod - kMaxDropout) {
        inst->jumpPending = 0;
        return SeqJump::None;
    }
    // The cast on jumpNext matters at the end of the range, where 65535 must be followed by 0.
    if (inst->jumpPending != 0 && seq == static_cast<u16>(inst->jumpNext)) {
        inst->jumpPending = 0;
        return SeqJump::Confirmed;
    }
    // A far packet that does not follow the held one takes its place, so the two packets that
    // confirm a jump must be consecutive.
    inst->jumpPending = 1;
    inst->jumpNext = static_cast<u16>(seq + 1);
    return SeqJump::Held;
}

/* The sender restarted its numbering: the statistics and the receive buffer
 * start again from this packet, as for a new sender, whose unread packets
 * stay in the direct list for delivery. */
void RestartSequence(RtpInstance *inst, u32 idx)
{
    MP_LOG_REPEATED(MP_LOG_WARNING, "ssrc %x sequence restarts: old=%u new=%u", inst->ulSsrc, inst->highestIdx, idx);
    // Kept across the reset because RtpIsStreamCrossed works from their difference; a restart by
    // the same sender is not a change of SSRC.
    u32 changes = inst->ssrcChanges;
    u32 seen = inst->ssrcChangesSeen;
    ResetCounters(inst);
    inst->ssrcChanges = changes;
    inst->ssrcChangesSeen = seen;
    // Must come before RtpRestSession, which takes curBaseIdx from highestIdx.
    inst->highestIdx = inst->firstIdx = idx;
    RtpRestSession(inst);
}

// Adopts a new sender or raises the highest index, then handles first packets and payload type
// changes. Runs before the packet is filed, since a change of sender resets the jitter buffer and
// would take the packet out with the old ones.
void UpdateSession(RtpInstance *inst, const RtpHdr &hdr, u32 idx)
{
    if (hdr.ssrc != inst->ulSsrc) {
        MP_LOG(MP_LOG_WARNING, "ssrc: old=%x new=%x seqidx: old=%u new=%u", inst->ulSsrc, hdr.ssrc, inst->highestIdx,
               idx);
        // The statistics start again for the new sender, but the count of
        // changes goes on (the crossing check reads it) and unread packets
        // of the old sender stay in the direct list for delivery.
        u32 changes = inst->ssrcChanges;
        u32 seen = inst->ssrcChangesSeen;
        // Read before the counters are cleared. The first sender after a start or reset replaces
        // nobody, so it is not counted as a change.
        bool had = inst->nwPackets > 0;
        ResetCounters(inst);
        inst->ssrcChanges = changes + (had ? 1 : 0);
        inst->ssrcChangesSeen = seen;
        inst->ulSsrc = hdr.ssrc;
        inst->highestIdx = inst->firstIdx = idx;
        // A jump held for the old sender says nothing about the new numbering.
        inst->jumpPending = 0;
        RtpRestSession(inst);
    } else if (idx > inst->highestIdx) {
        inst->highestIdx = idx;
    }
    // Also reached after a change of sender or a restart, since both clear the count. The payload
    // type is taken over without counting as a change.
    if (inst->nwPackets == 0) {
        inst->curBaseIdx = inst->firstIdx = idx;
        inst->firstPacketUsec = RtpUtilUsec();
        MP_LOG(MP_LOG_INFO, "stm %#x recv first packet ssrc: %x seq: %u", inst->slot->streamNo, hdr.ssrc, idx);
        inst->payloadType = hdr.pt;
        return;
    }
    // The first packets may arrive out of order: if 102 is followed by 100, the base moves down to
    // 100, so 100 is not left before the start of the stream.
    if (inst->nwPackets < kReanchorPackets && inst->firstIdx > idx) {
        inst->curBaseIdx = inst->firstIdx = idx;
    }
    if (hdr.pt != inst->payloadType) {
        inst->ptChanges++;
        inst->payloadType = hdr.pt;
    }
}

/* After more than a second of silence, a packet a few indexes ahead (not the
 * next one) is preceded by a marker packet at the highest index. */
void MockPkgForFirstRecv(RtpInstance *inst, u32 rtp, const RtpHdr &hdr, const TransRecvRecord *rec)
{
    u32 now = RtpUtilUsec();
    // The gap has to be measured before the time of the last packet is overwritten.
    inst->ulCycleUsec = RtpUtilU32Dif(now, static_cast<u32>(inst->lastPacketUsec));
    inst->lastPacketUsec = now;
    if (now == 0) {
        return;
    }
    u32 seq = hdr.seq;
    // With 100 as the highest, 102 to 104 pass. 101 simply continues the stream, and 105 is too
    // far ahead.
    if (seq < inst->highestIdx || inst->ulCycleUsec <= kSilenceUsec || inst->nwPackets == 0 ||
        seq == inst->highestIdx + 1 || RtpUtilU32Dif(seq, inst->highestIdx) > kMockMaxAhead) {
        return;
    }
    MP_LOG(MP_LOG_WARNING,
           "pstRtp->ulCycleUsec = %ul recv ssrc=0x%x, seq=%u, ulSeqIdx=%u pstRtp.ulSsrc=0x%x strmNo=0x%x",
           inst->ulCycleUsec, hdr.ssrc, seq, inst->highestIdx, inst->ulSsrc, inst->slot->streamNo);
    RTP_BUFFER *mock = RtpAllocBufferType();
    if (mock == nullptr) {
        MP_LOG_REPEATED(MP_LOG_ERROR, "alloc buff fail");
        return;
    }
    // A bare header: the mock carries no CSRC list, extension or padding.
    RtpHdr mh = hdr;
    mh.marker = 1;
    // The marker takes the number of the last packet received, not one from the gap.
    mh.seq = static_cast<u16>(inst->highestIdx);
    mh.cc = 0;
    mh.x = 0;
    mh.p = 0;
    // With no CSRC list and no extension the header is 12 bytes, which leaves 12 zero bytes as
    // payload.
    memset(mock->pData, 0, kMockLen);
    (void)RtpHdrWriteRtphdr(mock->pData, &mh);
    mock->dataLen = kMockLen;
    // Receive drops a packet equal to highestIdx as a repeat, so the index steps back by one to
    // let the marker through; UpdateSession raises it again. The nested call makes no second
    // marker, because lastPacketUsec was just set and the silence is over. It locks the instance
    // again on the same thread, so the lock has to allow that.
    inst->highestIdx--;
    TransRecvRecord copy = *rec;
    copy.buffer = mock;
    (void)RtpRecvData(rtp, &copy);
    // Gives up this function's own reference; what Receive filed is a reference taken separately.
    RtpFreeBuffer(mock);
}

// Handles one packet with the instance lock held. Returns 1 for a packet that is refused, and 0
// both for one that was filed and for one deliberately dropped (skipped, repeated or held).
// Numbering and session state stay untouched until the packet has passed the header, SSRC and skip
// checks.
u32 Receive(RtpInstance *inst, u32 rtp, const TransRecvRecord *rec)
{
    RTP_BUFFER *buf = rec->buffer;
    const u8 *pkt = buf->pData;
    // Without data the length is taken as 0, so the check below sees an empty packet.
    u32 len = pkt != nullptr ? buf->dataLen : 0;
    u32 words = 0;
    u32 check = RtpRecvCheckPacket(pkt, len, inst->slot->extendCheck, &words);
    // Logged with its SSRC and number but not added to verifyErrors, unlike the other failed
    // checks.
    if (check == RTP_RECV_CHECK_EXTENSION) {
        NuviByteReader reader(pkt, len);
        u32 ssrc = 0;
        u16 seq = 0;
        (void)reader.Be32At(8, ssrc);
        (void)reader.Be16At(2, seq);
        PrintExtendError(ssrc, seq, words);
        return 1;
    }
    if (check != RTP_RECV_CHECK_OK) {
        inst->verifyErrors++;
        // The version is the top two bits of the first byte: 0x80 gives 2. An empty packet has no
        // such byte and is logged as 0.
        PrintVerrifyError(len, len > 0 ? pkt[0] >> 6 : 0);
        return 1;
    }
    RtpHdr hdr;
    (void)RtpHdrReadRtphdr(pkt, len, &hdr);
    if (inst->fixedSsrc != 0 && hdr.ssrc != inst->ulSsrc) {
        return 1;
    }
    // Such a packet is checked but goes no further, and it affects neither numbering nor
    // statistics.
    if (rec->skip != 0) {
        return 0;
    }
    u32 idx = EstimateIdx(inst, hdr);
    // Catches only a repeat of the highest packet. Older repeats go on to the jitter buffer, whose
    // handlers sort them out.
    if (inst->nwPackets > 0 && idx == inst->highestIdx && inst->ulSsrc != 0 && hdr.ssrc == inst->ulSsrc) {
        inst->verifyErrors++;
        PrintVerrifyErrorSeq(idx, inst->highestIdx, inst->ulSsrc, hdr.ssrc);
        return 0;
    }
    if (inst->nwPackets > 0 && hdr.ssrc == inst->ulSsrc) {
        const SeqJump jump = CheckSeqJump(inst, hdr.seq);
        // The held packet is not stored, so it is lost to the stream even if the next one confirms
        // the jump.
        if (jump == SeqJump::Held) {
            inst->verifyErrors++;
            MP_LOG_REPEATED(MP_LOG_WARNING, "ssrc %x seq %u jumps from %u: held until the next one follows", hdr.ssrc,
                            hdr.seq, inst->highestIdx);
            return 0;
        }
        // The index was worked out from the old numbering and becomes the new base. The reset
        // leaves nwPackets at 0, so UpdateSession below treats this as a first packet.
        if (jump == SeqJump::Confirmed) {
            RestartSequence(inst, idx);
        }
    }
    // Has to run before UpdateSession, while highestIdx still belongs to the previous packet;
    // otherwise the gap would no longer show.
    if (hdr.ssrc == inst->ulSsrc) {
        MockPkgForFirstRecv(inst, rtp, hdr, rec);
    } else {
        // A new sender's first packet starts the receive clock too, so the
        // next one is not taken for the end of a silence.
        inst->lastPacketUsec = RtpUtilUsec();
    }
    // Filing and the handlers find the packet by this index, so it must be set first.
    RtpJbBufSetSeqIdx(buf, idx);
    UpdateSession(inst, hdr, idx);
    // The caller keeps its own reference; this one is for the list or jitter buffer. If none can
    // be had, the packet is not filed, but it still counts in the statistics.
    RTP_BUFFER *ref = RtpCopyBuffer(buf);
    if (inst->recvJitter != nullptr) {
        // A non-zero result means the buffer did not take the reference, so it is released here.
        // Notifying is left to the handler row in this case.
        if (ref != nullptr && RtpAddData2SeqBuff(inst->recvJitter, ref) != 0) {
            RtpFreeBuffer(ref);
        }
    } else {
        Notify(inst, buf);
        if (ref != nullptr) {
            RtpBufferListAppend(RtpInstList(&inst->directList), ref);
        }
    }
    // Comes last because UpdateSession must still see the packet count from before this packet.
    RtpUpdateNetworkStatistics(inst, len, len);
    return 0;
}

/* The read of step "reading": moves the read position and counts. */
RTP_BUFFER *ReadCounted(RtpInstance *inst, RtpJitterBuffer *jb)
{
    // The read below moves this position, so the old one is saved to measure the gap.
    u32 last = jb->readPos;
    RTP_BUFFER *read = RtpReadNextData(jb, 0);
    if (read == nullptr) {
        return nullptr;
    }
    inst->appPackets++;
    inst->appBytes += read->dataLen;
    inst->appBytes2 += read->dataLen;
    u32 idx = RtpJbBufSeqIdx(read);
    // Reading 104 after 100 adds 3 for the packets skipped between them.
    if (last != RTP_JB_NONE && idx - last > 1) {
        inst->appMissing += idx - last - 1;
    }
    return read;
}

// The marker sits in the upper bits of a status word, in a table reused modulo RTP_JB_STATUS_NUM.
// The value 1 is what RtpSetRecoverNodeStatus sets for a requested index.
bool Requested(const RtpJitterBuffer *jb, u32 idx)
{
    return (jb->status[idx % RTP_JB_STATUS_NUM] >> RTP_JB_MARKER_SHIFT) == 1;
}

// Takes from the direct list first and from the jitter buffer after it. In peek mode the packet
// stays where it is and the pointer is only borrowed. In the other modes the caller gets a
// reference: the list's own for a direct packet, a new one for a packet from the jitter buffer.
u32 RecvLocked(RtpInstance *inst, RTP_BUFFER **out, u32 mode)
{
    inst->recvCalls++;
    RtpBufferList *direct = RtpInstList(&inst->directList);
    RTP_BUFFER *first = ListFirst(direct);
    // After a reset this list holds the unread packets of the earlier numbering, so they have to
    // go out before anything from the jitter buffer.
    if (first != nullptr) {
        if (mode != RTP_RECV_PEEK) {
            RtpBufferListUnlink(direct, first);
        }
        SetPeeked(first, false);
        *out = first;
        return 0;
    }
    RtpJitterBuffer *jb = inst->recvJitter;
    // With 1 the next packet is only looked at; with 0, as further down, the read position moves.
    RTP_BUFFER *next = jb != nullptr ? RtpReadNextData(jb, 1) : nullptr;
    if (next == nullptr || mode > RTP_RECV_PEEK) {
        return 1;
    }
    // Gives early packets time to fall into order: with 3 packets counted 40 ms after the first,
    // the reader is sent away; a fifth packet or 100 ms ends the wait. While hold is set,
    // RtpTickTask neither flushes the receive buffer nor sends recovery requests.
    if (inst->nwPackets <= kHoldPackets &&
        static_cast<i32>(RtpUtilU32Dif(RtpUtilUsec(), static_cast<u32>(inst->firstPacketUsec))) < (i32)kHoldUsec) {
        inst->hold = 1;
        return 1;
    }
    inst->hold = 0;
    if (mode == RTP_RECV_PEEK) {
        *out = next;
        return 0;
    }
    RTP_BUFFER *read = nullptr;
    u32 idx = RtpJbBufSeqIdx(next);
    u32 last = jb->readPos;
    // Nothing was read yet, so there is no position to measure a gap from. The packet is taken in
    // every mode without waiting, and it does not go through ReadCounted.
    if (last == RTP_JB_NONE) {
        read = RtpReadNextData(jb, 0);
    } else if (mode == RTP_RECV_DELAYED) {
        // Delivers only once the packet's index is no longer above the buffer's minimum, even if
        // nothing is missing before it.
        if (idx > RtpMinSeqInJb(jb)) {
            return 1;
        }
        read = ReadCounted(inst, jb);
    } else if (mode == RTP_RECV_IN_ORDER) {
        // The direct successor goes out at once, and RTP_CACHE_ONLY does not wait for gaps at all.
        if (inst->cacheMode != RTP_CACHE_ONLY && idx != last + 1) {
            if (idx > RtpMinSeqInJb(jb)) {
                return 1;  // the missing packets may still come
            }
            // The wait is over. If the first missing index still has its node and was requested,
            // the whole gap counts as timed out: 3 when 104 follows 100.
            if (RtpPeekRecvrySeqBuff(jb, last + 1) != nullptr && Requested(jb, last + 1)) {
                inst->nwTimedOut += idx - last - 1;
                inst->curReturns.timedOut += idx - last - 1;
            }
        }
        read = ReadCounted(inst, jb);
    } else {
        read = ReadCounted(inst, jb);
    }
    // The jitter buffer keeps its own reference, so the caller can free this one on its own.
    RTP_BUFFER *ref = read != nullptr ? RtpCopyBuffer(read) : nullptr;
    if (ref == nullptr) {
        return 1;
    }
    SetPeeked(ref, mode == RTP_RECV_PEEKED);
    *out = ref;
    return 0;
}

}  // namespace

// Each row is filled by position: lost, filling a gap, conflict, new data, out of order. The
// signatures of several handlers are the same, so a swapped pair would still compile.
const RtpJbHandlers g_rtpRecoveryRow = {RtpRecvrySeqLost, RtpRecvryDisOrder, RtpRecvryConflict, RtpRecvryNewData,
                                        RtpRecvryOutOfOrder};
const RtpJbHandlers g_rtpNetworkRow = {RtpNetworkSeqLost, RtpNetworkDisOrder, RtpNetworkConflict, RtpNetworkNewData,
                                       RtpNetworkOutOfOrder};
const RtpJbHandlers g_rtpRetransRow = {RtpRetransSeqLost, RtpRetransDisOrder, RtpRetransConflict, RtpRetransNewData,
                                       RtpRetransOutOfOrder};

// Entry for the transports. The record must be a TransRecvRecord and its buffer stays the
// caller's. MockPkgForFirstRecv also calls it, from inside a running Receive.
u32 RtpRecvData(u32 rtp, void *record)
{
    const TransRecvRecord *rec = static_cast<const TransRecvRecord *>(record);
    if (rec == nullptr || rec->buffer == nullptr) {
        return 1;
    }
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild context", &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 result = Receive(inst, rtp, rec);
    (void)OsMutexUnLock(lock);
    return result;
}

// Starts the buffer again from the current highestIdx, which callers must set beforehand, with the
// instance lock held. Unread received packets go to the direct list; for a send buffer there is no
// list to save them to.
void RtpRestSession(RtpInstance *inst)
{
    inst->curBaseIdx = inst->highestIdx;
    if (inst->recvJitter != nullptr) {
        RtpResetJitterBuffer(inst->recvJitter, RtpInstList(&inst->directList));
    } else if (inst->sendJitter != nullptr) {
        RtpResetJitterBuffer(inst->sendJitter, nullptr);
    }
}

u32 RtpResetStatistics(u32 rtp)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    ResetCounters(inst);
    // Moves unread packets into the direct list, so that list has to be freed after this call, or
    // they would still be delivered.
    RtpRestSession(inst);
    RtpFreeBufferList(&inst->queueList);
    RtpFreeBufferList(&inst->recoveryList);
    RtpFreeBufferList(&inst->retransList);
    RtpFreeBufferList(&inst->directList);
    (void)OsMutexUnLock(lock);
    return 0;
}

// Clears the result before anything can fail, so a caller that gets 1 finds a null pointer unless
// out itself was null. See RecvLocked for the modes and for who owns the packet.
u32 RtpRecvBuffer(u32 rtp, RTP_BUFFER **out, u32 mode)
{
    if (out == nullptr) {
        return 1;
    }
    *out = nullptr;
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild instance", &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 result = RecvLocked(inst, out, mode);
    (void)OsMutexUnLock(lock);
    return result;
}

// Shows the visitor each packet from the next unread one on, without moving the read position. The
// visitor runs under the instance lock.
u32 RtpGetRecvBuffer(u32 rtp, RtpRecvVisitor visit, void *arg)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    RtpJitterBuffer *jb = inst->recvJitter;
    if (jb != nullptr && visit != nullptr) {
        for (RTP_BUFFER *p = RtpReadNextData(jb, 1); p != nullptr; p = ListAfter(jb->dataList, p)) {
            // Only the low byte of the answer counts, so 0x100 does not stop the walk.
            if ((visit(p, arg) & 0xFFu) != 0) {
                break;
            }
        }
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

// Gives the packet at the read position without taking a reference. Unlike RtpRecvBuffer it leaves
// the result untouched when there is none.
u32 RtpGetLatestRecvBuffer(u32 rtp, RTP_BUFFER **out)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    RTP_BUFFER *p = inst->recvJitter != nullptr ? RtpGetReadPointer(inst->recvJitter) : nullptr;
    if (p != nullptr && out != nullptr) {
        *out = p;
    }
    (void)OsMutexUnLock(lock);
    return p != nullptr && out != nullptr ? 0 : 1;
}

void RtpDiscardRecvBuffer(u32 rtp, u32 first, u32 last)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return;
    }
    if (inst->recvJitter != nullptr) {
        RtpDiscardJitterBuffer(inst->recvJitter, first, last);
    }
    (void)OsMutexUnLock(lock);
}

// Files buf itself, without taking a further reference, and bypasses the handler row: nobody is
// notified, nothing is counted and highestIdx does not move.
u32 RtpInsertBuffer(u32 rtp, RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return 1;
    }
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 result = 1;
    RtpHdr hdr;
    if (inst->recvJitter != nullptr) {
        // RtpHdrReadRtphdr returns non-zero on success, the reverse of most calls here.
        if (buf->pData != nullptr && RtpHdrReadRtphdr(buf->pData, buf->dataLen, &hdr) != 0) {
            RtpJbBufSetSeqIdx(buf, RtpUtilSeq2Idx(inst->highestIdx, hdr.seq));
            result = RtpAddData2SeqBuffWithoutCallback(inst->recvJitter, buf);
        }
        if (result != 0) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "Insert buffer error");
        }
    }
    (void)OsMutexUnLock(lock);
    return result;
}

// Looks in the buffer that matches the direction in the handle. No reference is taken for the
// caller.
RTP_BUFFER *RtpPeekDataBySeqNum(u32 rtp, u16 seq)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return nullptr;
    }
    RtpJitterBuffer *jb = RTP_HANDLE_DIR(rtp) == RTP_DIR_SEND ? inst->sendJitter : inst->recvJitter;
    RTP_BUFFER *p = jb != nullptr ? RtpPeekDataSeqBuff(jb, RtpUtilSeq2Idx(inst->highestIdx, seq)) : nullptr;
    (void)OsMutexUnLock(lock);
    return p;
}

// Reports the SSRC changes since the previous call and starts counting anew, so each change is
// seen once. The result 0 only means that the instance exists; a crossing shows in kind, which is
// otherwise left as it was. With 5 changes of which 2 were seen, the count is 3, and a threshold
// of 2 sets kind.
u32 RtpIsStreamCrossed(u32 rtp, u32 threshold, u32 *kind, u32 *count)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 n = inst->ssrcChanges - inst->ssrcChangesSeen;
    inst->ssrcChangesSeen = inst->ssrcChanges;
    if (count != nullptr) {
        *count = n;
    }
    if (n > threshold && kind != nullptr) {
        *kind = RTP_HANDLE_KIND(rtp);
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

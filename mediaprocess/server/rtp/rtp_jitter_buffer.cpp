/*
 * Sequence buffers of an RTP instance: ordering, recovery nodes, rounds,
 * flushing and reading.
 */
#include "rtp_jitter_buffer.h"

#include <stddef.h>
#include <string.h>

#include "rtp_util.h"
#include "rtp_buffer.h"

namespace {

// Keeps packets in sequence-index order and decides when they are too old to hold. The add
// functions link a packet into the data list and record its pool index in status, where lookups by
// index start; a missing index can be held by a recovery node instead, which carries the packet
// once it arrives. Appended packets and ticks close rounds in the ring, and RtpFlushJitterBuffer
// frees what lies below the oldest round still inside the time window. The reader moves along the
// data list by readPos. The buffer has no lock of its own, so calls on one buffer must be
// serialised by the caller.
RTP_BUFFER *BufOf(OsShmBuffNode *node)
{
    return reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(node) - offsetof(RTP_BUFFER, node));
}

RTP_BUFFER *First(RtpBufferList *list)
{
    return list->node.next == &list->node ? nullptr : BufOf(list->node.next);
}

RTP_BUFFER *Last(RtpBufferList *list)
{
    return list->node.prev == &list->node ? nullptr : BufOf(list->node.prev);
}

RTP_BUFFER *After(RtpBufferList *list, RTP_BUFFER *buf)
{
    return buf->node.next == &list->node ? nullptr : BufOf(buf->node.next);
}

// The list is passed beside the position because the membership mark and the count belong to it:
// InList compares n->head, so a node linked without it would be missed by the lookups. When at is
// the list's own node, the packet lands at the end.
void InsertBefore(RtpBufferList *list, OsShmBuffNode *at, RTP_BUFFER *buf)
{
    OsShmBuffNode *n = &buf->node;
    n->next = at;
    n->prev = at->prev;
    at->prev->next = n;
    at->prev = n;
    n->head = &list->node;
    list->count++;
}

void Append(RtpBufferList *list, RTP_BUFFER *buf)
{
    InsertBefore(list, &list->node, buf);
}

// Needs no walk: a linked node's head points to its list's own node, and RtpBufferListUnlink turns
// it back to the node itself.
bool InList(const RtpBufferList *list, const RTP_BUFFER *buf)
{
    return list != nullptr && buf->node.head == &list->node;
}

u32 PoolIndex(const RTP_BUFFER *buf)
{
    return buf->index & RTP_JB_POOL_MASK;
}

// Indexes 4000 apart share an entry (5 and 4005 both give 5), so a reader of the entry must also
// compare the buffer's own index, as RtpGetBufferBySeqNum does.
u32 Slot(u32 idx)
{
    return idx % RTP_JB_STATUS_NUM;
}

// The marker sits in the top four bits of the entry. Call this before the entry is cleared: those
// bits are the only record of which counter was raised.
void LowerMarker(RtpJitterBuffer *jb, u32 entry)
{
    u32 marker = entry >> RTP_JB_MARKER_SHIFT;
    if (marker >= 1 && marker <= 3 && jb->markerCount[marker - 1] > 0) {
        jb->markerCount[marker - 1]--;
    }
}

/* Takes the index for buf: a free index, or a recovery node still waiting
 * for its packet. */
bool Register(RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    u32 idx = RtpJbBufSeqIdx(buf);
    RTP_BUFFER *held = RtpGetBufferBySeqNum(jb, idx);
    if (held == nullptr) {
        u32 &entry = jb->status[Slot(idx)];
        // Only the low 28 bits are replaced; the marker bits stay as they are.
        entry = (entry & ~RTP_JB_POOL_MASK) | PoolIndex(buf);
        return true;
    }
    if (InList(jb->recoverList, held) && RtpJbRecoverOf(held)->data == nullptr) {
        // The entry goes on pointing to the node, and the packet is found through the node's data
        // pointer. The caller still links the packet into the data list, so both lists then hold
        // something for this index.
        RtpJbRecoverOf(held)->data = buf;
        return true;
    }
    return false;
}

/* The next data packet above idx up to limit (idx < limit). */
RTP_BUFFER *NextHeld(RtpJitterBuffer *jb, u32 idx, u32 limit)
{
    // Steps over gaps one index at a time: with 11 and 15 held, idx 12 and limit 15 look at 13, 14
    // and 15 and return 15. The loop ends at limit even if nothing is held there, and then returns
    // null.
    for (u32 i = idx + 1;; i++) {
        RTP_BUFFER *p = RtpPeekDataSeqBuff(jb, i);
        if (p != nullptr || i == limit) {
            return p;
        }
    }
}

// The limit itself is kept. The data list is in index order, so its loop can stop at the first
// packet that is not below limit.
void FreeBelow(RtpJitterBuffer *jb, u32 limit)
{
    for (RTP_BUFFER *p = First(jb->dataList); p != nullptr && RtpJbBufSeqIdx(p) < limit; p = First(jb->dataList)) {
        RtpFreeSpecifcIdx(jb, p);
    }
    for (RTP_BUFFER *p = First(jb->recoverList); p != nullptr;) {
        // Recovery nodes stand in the order they were added, not by index, so the whole list is
        // walked, and the successor is fetched before p may be freed.
        RTP_BUFFER *next = After(jb->recoverList, p);
        if (RtpJbBufSeqIdx(p) < limit) {
            RtpFreeSpecifcIdx(jb, p);
        }
        p = next;
    }
}

RtpJbRound &Newest(RtpJitterBuffer *jb)
{
    // ringTail is the slot written next, so the newest round is one behind it. Adding the ring
    // size first avoids unsigned wrap at tail 0: (0 + 5000 - 1) % 5000 = 4999.
    return jb->ring[(jb->ringTail + RTP_JB_ROUND_NUM - 1) % RTP_JB_ROUND_NUM];
}

// The round leaves the kept window only. Its slot stays filled, because the totals, and possibly
// the application window, count it until RtpUpdateRound overwrites it.
void DropOldestRound(RtpJitterBuffer *jb)
{
    jb->keptDuration -= jb->ring[jb->ringHead].duration;
    jb->ringHead = (jb->ringHead + 1) % RTP_JB_ROUND_NUM;
    jb->roundsKept--;
}

// The application window has its own head but shares ringTail with the kept window. Whole rounds
// leave at the old end: durations 30000, 20000 and 20000 against a limit of 60000 lose the first
// and leave 40000.
void TrimAppWindow(RtpJitterBuffer *jb)
{
    while (jb->appDuration > jb->appLimit && jb->appHead != jb->ringTail) {
        const RtpJbRound &r = jb->ring[jb->appHead];
        jb->appDuration -= r.duration;
        jb->appPackets -= r.packets;
        jb->appHead = (jb->appHead + 1) % RTP_JB_ROUND_NUM;
    }
}

/* Rounds at the tail that packets closed since the last tick. */
u32 FreshRounds(const RtpJitterBuffer *jb)
{
    u32 n = 0;
    while (n < jb->roundsKept) {
        const RtpJbRound &r = jb->ring[(jb->ringTail + RTP_JB_ROUND_NUM - 1 - n) % RTP_JB_ROUND_NUM];
        // A round closed by an appended packet has no duration and at least one packet. With
        // (duration, packets) of (20000, 1), (0, 1), (0, 1), newest last, the result is 2.
        if (r.duration != 0 || r.packets == 0) {
            break;
        }
        n++;
    }
    return n;
}

}  // namespace

void RtpBufferListInit(RtpBufferList *list)
{
    list->node.next = list->node.prev = list->node.head = &list->node;
    list->count = 0;
}

void RtpBufferListAppend(RtpBufferList *list, RTP_BUFFER *buf)
{
    Append(list, buf);
}

// The count goes down on whichever list is passed, so buf must be in that one. Linking the node to
// itself ends its membership for InList.
void RtpBufferListUnlink(RtpBufferList *list, RTP_BUFFER *buf)
{
    OsShmBuffNode *n = &buf->node;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n->head = n;
    if (list->count > 0) {
        list->count--;
    }
}

// Only pointers to the lists are stored, so both must outlive the buffer. The reserve narrows the
// index span the add functions accept, and is also the distance behind the read position that a
// flush leaves in place. On a failed allocation *out is not written.
u32 RtpCreateJitterBuffer(RtpInstance *owner, RtpBufferList *dataList, RtpBufferList *recoverList,
                          const RtpJbHandlers *handlers, u32 reserve, RtpJitterBuffer **out)
{
    auto *jb = static_cast<RtpJitterBuffer *>(RtpUtilMemMalloc(sizeof(RtpJitterBuffer), __FILE__, __func__, __LINE__));
    if (jb == nullptr) {
        return 1;
    }
    jb->interval = 60;
    jb->owner = owner;
    if (handlers != nullptr) {
        jb->handlers = *handlers;
    }
    jb->readPos = RTP_JB_NONE;
    jb->reserve = reserve;
    jb->appLimit = 60000;
    jb->dataList = dataList;
    jb->recoverList = recoverList;
    *out = jb;
    return 0;
}

void RtpFreeJitterBuffer(RtpJitterBuffer **jb)
{
    if (jb == nullptr || *jb == nullptr) {
        return;
    }
    // Without a list to keep them in, the reset frees the unread packets too.
    RtpResetJitterBuffer(*jb, nullptr);
    RtpUtilMemFree(*jb);
    *jb = nullptr;
}

void RtpSetJbInterval(RtpJitterBuffer *jb, u32 interval)
{
    jb->interval = interval;
}

u32 RtpJbLength(const RtpJitterBuffer *jb)
{
    return jb->interval;
}

u32 RtpDataNumInJb(const RtpJitterBuffer *jb)
{
    return static_cast<u32>(jb->dataList->count);
}

// A round carries the index of the last packet in the data list when it closed, so this is the
// lower edge of the time window, not the lowest index held.
u32 RtpMinSeqInJb(const RtpJitterBuffer *jb)
{
    return jb->roundsKept == 0 ? RTP_JB_NONE : jb->ring[jb->ringHead].seqIdx;
}

u32 RtpMaxSeqInJb(const RtpJitterBuffer *jb)
{
    if (jb->roundsKept == 0) {
        return RTP_JB_NONE;
    }
    return jb->ring[(jb->ringTail + RTP_JB_ROUND_NUM - 1) % RTP_JB_ROUND_NUM].seqIdx;
}

// Microseconds per packet over the whole ring, including rounds that left the kept window but are
// not yet overwritten.
u32 RtpPktAvgDelay(const RtpJitterBuffer *jb)
{
    return jb->totalPackets == 0 ? 0 : jb->totalDuration / jb->totalPackets;
}

u32 RtpUserPktAvgDelay(const RtpJitterBuffer *jb)
{
    return jb->appPackets == 0 ? 0 : jb->appDuration / jb->appPackets;
}

void RtpSetUserPktDelayCalcInterval(RtpJitterBuffer *jb, u32 limit)
{
    jb->appLimit = limit;
    TrimAppWindow(jb);
}

// Pool index 0 means a free entry. The result can be a data packet or a recovery node; callers
// tell them apart with InList.
RTP_BUFFER *RtpGetBufferBySeqNum(RtpJitterBuffer *jb, u32 idx)
{
    u32 pool = jb->status[Slot(idx)] & RTP_JB_POOL_MASK;
    if (pool == 0) {
        return nullptr;
    }
    RTP_BUFFER *buf = RtpGetBufferByIndex(pool);
    return buf != nullptr && RtpJbBufSeqIdx(buf) == idx ? buf : nullptr;
}

RTP_BUFFER *RtpPeekDataSeqBuff(RtpJitterBuffer *jb, u32 idx)
{
    RTP_BUFFER *buf = RtpGetBufferBySeqNum(jb, idx);
    if (buf == nullptr) {
        return nullptr;
    }
    if (InList(jb->recoverList, buf)) {
        return RtpJbRecoverOf(buf)->data;
    }
    return InList(jb->dataList, buf) ? buf : nullptr;
}

RTP_BUFFER *RtpPeekRecvrySeqBuff(RtpJitterBuffer *jb, u32 idx)
{
    RTP_BUFFER *buf = RtpGetBufferBySeqNum(jb, idx);
    return buf != nullptr && InList(jb->recoverList, buf) ? buf : nullptr;
}

RTP_BUFFER *RtpGetDataHeader(RtpJitterBuffer *jb)
{
    return First(jb->dataList);
}

u32 RtpUpdateRound(RtpJitterBuffer *jb, u32 duration)
{
    RTP_BUFFER *last = Last(jb->dataList);
    if (last == nullptr && jb->keptDuration == 0) {
        return 0;
    }
    // With an empty data list the new round repeats the index of the one before it, so time passes
    // without the index advancing.
    u32 idx = last != nullptr ? RtpJbBufSeqIdx(last) : Newest(jb).seqIdx;
    u32 changed = 0;
    if (jb->roundsKept >= RTP_JB_ROUND_NUM) {
        while (jb->roundsKept > RTP_JB_ROUND_NUM - 1) {
            DropOldestRound(jb);
        }
        changed = 1;
    }
    RtpJbRound &slot = jb->ring[jb->ringTail];
    if (jb->appHead == jb->ringTail && (jb->appDuration != 0 || jb->appPackets != 0)) {
        // the application window reached around the whole ring: its oldest
        // round is the one overwritten now
        jb->appDuration -= slot.duration;
        jb->appPackets -= slot.packets;
        jb->appHead = (jb->appHead + 1) % RTP_JB_ROUND_NUM;
    }
    // The totals cover every slot of the ring, so the old contents are taken out as the new ones
    // go in. This must come before slot is assigned.
    jb->totalPackets = jb->totalPackets - slot.packets + jb->roundPackets;
    jb->totalDuration = jb->totalDuration - slot.duration + duration;
    slot = RtpJbRound{idx, duration, jb->roundPackets};
    jb->appPackets += jb->roundPackets;
    jb->appDuration += duration;
    jb->ringTail = (jb->ringTail + 1) % RTP_JB_ROUND_NUM;
    jb->keptDuration += duration;
    jb->roundsKept++;

    // The spacing in the limit is the one the packets showed: rounds without
    // packets (an outage) must not stretch the window they are timed against.
    if (slot.packets != 0) {
        jb->windowAvg = RtpPktAvgDelay(jb);
    }
    // The interval is in milliseconds and the rest in microseconds: 60 ms with an average of 20000
    // us gives 60000 + 40000 = 100000 us.
    u32 limit = jb->interval * 1000 + 2 * jb->windowAvg;
    // A round longer than the limit drops itself too. That leaves roundsKept at 0, on which
    // RtpFlushJitterBuffer resets the buffer.
    while (jb->keptDuration > limit && jb->roundsKept > 0) {
        DropOldestRound(jb);
        changed = 1;
    }
    TrimAppWindow(jb);
    jb->roundPackets = 0;
    return changed;
}

// The position decides the case: an index already held is a conflict, one past the end is
// appended, one before the front is accepted only while few packets are held, and one in between
// fills a gap. The handlers run after the packet is linked, except conflict and outOfOrder, which
// get a refused packet.
u32 RtpAddData2SeqBuff(RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    u32 idx = RtpJbBufSeqIdx(buf);
    const RtpJbHandlers &h = jb->handlers;
    if (RtpPeekDataSeqBuff(jb, idx) != nullptr) {
        if (h.conflict != nullptr) {
            h.conflict(jb->owner, jb, buf);
        }
        return 1;
    }
    buf->allocTime = RtpUtilMsTime();
    RTP_BUFFER *first = First(jb->dataList);
    RTP_BUFFER *last = Last(jb->dataList);
    if (first == nullptr) {
        if (!Register(jb, buf)) {
            return 1;
        }
        Append(jb->dataList, buf);
        if (h.newData != nullptr) {
            h.newData(jb->owner, jb, buf);
        }
        jb->roundPackets++;
        return 0;
    }
    u32 firstIdx = RtpJbBufSeqIdx(first);
    u32 prevIdx = RtpJbBufSeqIdx(last);
    if (idx >= prevIdx) {
        // With a reserve of 128 the span may be 3872 indexes. If the first is 1000, then 4871
        // still fits (3872), while 4872 gives 3873 and restarts the buffer, dropping unread
        // packets as well.
        if (idx + 1 - firstIdx > RTP_JB_STATUS_NUM - jb->reserve) {
            // outside the status array's window: start again from this packet
            RtpResetJitterBuffer(jb, nullptr);
            if (!Register(jb, buf)) {
                return 1;
            }
            Append(jb->dataList, buf);
            if (h.newData != nullptr) {
                h.newData(jb->owner, jb, buf);
            }
            jb->roundPackets++;
            return 0;
        }
        if (!Register(jb, buf)) {
            return 1;
        }
        Append(jb->dataList, buf);
        // Counted before the round closes, so that the round holds this packet and FreshRounds can
        // recognise it. The append comes first too, since the round takes its index from the end
        // of the list.
        jb->roundPackets++;
        RtpUpdateRound(jb, 0);
        if (h.newData != nullptr) {
            h.newData(jb->owner, jb, buf);
        }
        // After 10, the arrival of 13 reports first 11 and count 2.
        if (idx != prevIdx + 1 && h.seqLost != nullptr) {
            h.seqLost(jb->owner, jb, prevIdx + 1, idx - prevIdx - 1);
        }
        return 0;
    }
    if (idx < firstIdx) {
        // a packet that would stretch the held span beyond the status
        // array's window is as old as one behind a full buffer
        if (jb->dataList->count > 4 || prevIdx + 1 - idx > RTP_JB_STATUS_NUM - jb->reserve) {
            if (h.outOfOrder != nullptr) {
                h.outOfOrder(jb->owner, jb, buf);
            }
            jb->discardPackets++;
            jb->discardBytes += buf->dataLen;
            return 1;
        }
        if (!Register(jb, buf)) {
            return 1;
        }
        InsertBefore(jb->dataList, &first->node, buf);
        if (h.newData != nullptr) {
            h.newData(jb->owner, jb, buf);
        }
        jb->roundPackets++;
        return 0;
    }
    RTP_BUFFER *next = NextHeld(jb, idx, prevIdx);
    if (next == nullptr || !Register(jb, buf)) {
        return 1;
    }
    InsertBefore(jb->dataList, &next->node, buf);
    // A packet that fills a gap takes over the time of its successor in place of its own arrival
    // time.
    buf->allocTime = next->allocTime;
    jb->roundPackets++;
    if (h.disOrder != nullptr) {
        h.disOrder(jb->owner, jb, buf);
    }
    return 0;
}

// Differs from RtpAddData2SeqBuff in more than the handlers: a packet before the front or outside
// the window is refused without a reset, and roundPackets is not raised, so these packets do not
// enter the average delay.
u32 RtpAddData2SeqBuffWithoutCallback(RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    u32 idx = RtpJbBufSeqIdx(buf);
    if (RtpPeekDataSeqBuff(jb, idx) != nullptr) {
        return 1;
    }
    buf->allocTime = RtpUtilMsTime();
    RTP_BUFFER *first = First(jb->dataList);
    RTP_BUFFER *last = Last(jb->dataList);
    if (first == nullptr) {
        if (!Register(jb, buf)) {
            return 1;
        }
        Append(jb->dataList, buf);
        return 0;
    }
    u32 firstIdx = RtpJbBufSeqIdx(first);
    u32 lastIdx = RtpJbBufSeqIdx(last);
    if (idx < lastIdx) {
        if (idx < firstIdx) {
            return 1;
        }
        RTP_BUFFER *next = NextHeld(jb, idx, lastIdx);
        if (next == nullptr || !Register(jb, buf)) {
            return 1;
        }
        InsertBefore(jb->dataList, &next->node, buf);
        buf->allocTime = next->allocTime;
        return 0;
    }
    if (idx + 1 - firstIdx > RTP_JB_STATUS_NUM - jb->reserve || !Register(jb, buf)) {
        return 1;
    }
    Append(jb->dataList, buf);
    RtpUpdateRound(jb, 0);
    return 0;
}

// Null when the index is already held, by a packet or by a node, or when no buffer can be had.
// Once status points to the node, a packet arriving for the index is attached to it by Register.
RTP_BUFFER *RtpAddRecover2SeqBuff(RtpJitterBuffer *jb, u32 idx, u32 stamp)
{
    if (RtpGetBufferBySeqNum(jb, idx) != nullptr) {
        return nullptr;
    }
    RTP_BUFFER *node = RtpAllocBufferType();
    if (node == nullptr) {
        return nullptr;
    }
    RtpJbRecoverInfo *info = RtpJbRecoverOf(node);
    info->requestCount = 0;
    info->data = nullptr;
    info->stamp = stamp;
    RtpJbBufSetSeqIdx(node, idx);
    Append(jb->recoverList, node);
    u32 &entry = jb->status[Slot(idx)];
    entry = (entry & ~RTP_JB_POOL_MASK) | PoolIndex(node);
    return node;
}

RTP_BUFFER *RtpGetReadPointer(RtpJitterBuffer *jb)
{
    return jb->readPos == RTP_JB_NONE ? nullptr : RtpPeekDataSeqBuff(jb, jb->readPos);
}

// Gaps are skipped, as the next packet in the list is taken whatever its index. If the packet at
// readPos is no longer held, reading starts again at the front. A nonzero peek leaves readPos
// alone.
RTP_BUFFER *RtpReadNextData(RtpJitterBuffer *jb, u32 peek)
{
    RTP_BUFFER *read = RtpGetReadPointer(jb);
    RTP_BUFFER *next = read != nullptr ? After(jb->dataList, read) : First(jb->dataList);
    if (!peek && next != nullptr) {
        jb->readPos = RtpJbBufSeqIdx(next);
    }
    return next;
}

// Looks at the first gap after buf only: with 5, 6 and 9 held it asks for 7, and returns null if 7
// has no node, even if 8 has one.
RTP_BUFFER *RtpPeekNextRecvery(RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    if (buf == nullptr || !InList(jb->dataList, buf)) {
        return nullptr;
    }
    u32 expected = RtpJbBufSeqIdx(buf);
    for (RTP_BUFFER *p = buf; p != nullptr; p = After(jb->dataList, p)) {
        if (RtpJbBufSeqIdx(p) != expected) {
            return RtpPeekRecvrySeqBuff(jb, expected);
        }
        expected++;
    }
    return nullptr;
}

// Hands the packet over without freeing it. A recovery node stays in its list and keeps the index,
// now waiting for a packet again; otherwise the entry and its marker are cleared.
RTP_BUFFER *RtpGetDataSeqBuff(RtpJitterBuffer *jb, u32 idx)
{
    RTP_BUFFER *buf = RtpGetBufferBySeqNum(jb, idx);
    if (buf == nullptr) {
        return nullptr;
    }
    if (InList(jb->recoverList, buf)) {
        RTP_BUFFER *data = RtpJbRecoverOf(buf)->data;
        if (data != nullptr) {
            RtpJbRecoverOf(buf)->data = nullptr;
            RtpBufferListUnlink(jb->dataList, data);
        }
        return data;
    }
    if (!InList(jb->dataList, buf)) {
        return nullptr;
    }
    RtpBufferListUnlink(jb->dataList, buf);
    LowerMarker(jb, jb->status[Slot(idx)]);
    jb->status[Slot(idx)] = 0;
    return buf;
}

// Marker 0 removes a mark. Going from 1 to 2 raises markerCount[1] and lowers markerCount[0].
void RtpSetSeqBuffMarker(RtpJitterBuffer *jb, u32 idx, u32 marker)
{
    if (marker > 2 || RtpGetBufferBySeqNum(jb, idx) == nullptr) {
        return;
    }
    u32 &entry = jb->status[Slot(idx)];
    u32 old = entry >> RTP_JB_MARKER_SHIFT;
    if (old == marker) {
        return;
    }
    entry = (entry & RTP_JB_POOL_MASK) | (marker << RTP_JB_MARKER_SHIFT);
    if (marker != 0) {
        jb->markerCount[marker - 1]++;
    }
    if (old != 0 && jb->markerCount[old - 1] > 0) {
        jb->markerCount[old - 1]--;
    }
}

void RtpFreeSpecifcIdx(RtpJitterBuffer *jb, RTP_BUFFER *buf)
{
    u32 idx = RtpJbBufSeqIdx(buf);
    u32 &entry = jb->status[Slot(idx)];
    // False when the entry names another buffer, such as the recovery node that buf is attached
    // to; the entry must then survive the release of buf.
    bool owns = (entry & RTP_JB_POOL_MASK) == PoolIndex(buf);
    if (InList(jb->recoverList, buf)) {
        RTP_BUFFER *data = RtpJbRecoverOf(buf)->data;
        // The attached packet is also in the data list, so it is unlinked there before it goes
        // with its node.
        if (data != nullptr) {
            RtpBufferListUnlink(jb->dataList, data);
            RtpFreeBuffer(data);
        }
        RtpBufferListUnlink(jb->recoverList, buf);
    } else {
        if (InList(jb->dataList, buf)) {
            RtpBufferListUnlink(jb->dataList, buf);
        }
        RTP_BUFFER *node = owns ? nullptr : RtpPeekRecvrySeqBuff(jb, idx);
        if (node != nullptr && RtpJbRecoverOf(node)->data == buf) {
            // the node stays and keeps the index; it no longer has the packet
            RtpJbRecoverOf(node)->data = nullptr;
        }
    }
    if (owns) {
        LowerMarker(jb, entry);
        entry = 0;
    }
    RtpFreeBuffer(buf);
}

void RtpFreeSpecifcByIdx(RtpJitterBuffer *jb, u32 idx)
{
    RTP_BUFFER *buf = RtpGetBufferBySeqNum(jb, idx);
    if (buf != nullptr) {
        RtpFreeSpecifcIdx(jb, buf);
    }
}

void RtpFlushJitterBuffer(RtpJitterBuffer *jb, u32 elapsed)
{
    // Packets are timed by the tick after them. A tick held up past half the
    // window (its thread got no processor) would judge the packets that came
    // during the wait as old as the wait and free them unread: the rounds
    // before them take the wait (all but the last, whose index is the lower
    // edge), and the tick's own round counts half the window.
    const u32 limit = jb->interval * 1000 + 2 * jb->windowAvg;
    const u32 fresh = FreshRounds(jb);
    bool dropped = false;
    if (fresh != 0 && elapsed > limit / 2) {
        // With limit 100000, elapsed 70000, four rounds of 20000 and two fresh ones, three old
        // rounds go and 20000 stays. The tick then counts (100000 - 20000) / 2 = 40000. The sum is
        // taken in 64 bits so that it cannot wrap.
        while (jb->roundsKept > fresh + 1 && static_cast<u64>(jb->keptDuration) + elapsed > limit) {
            DropOldestRound(jb);
            dropped = true;
        }
        elapsed = jb->keptDuration < limit ? (limit - jb->keptDuration) / 2 : 0;
    }
    if (RtpUpdateRound(jb, elapsed) == 0 && !dropped) {
        return;
    }
    u32 low = RtpMinSeqInJb(jb);
    u32 high = RtpMaxSeqInJb(jb);
    // If the newest kept round shows no higher index than the oldest, nothing was appended during
    // the window, and the whole buffer is reset, unread packets included.
    if (jb->roundsKept != 0 && high > low && jb->keptDuration != 0) {
        if (jb->readPos == RTP_JB_NONE) {
            FreeBelow(jb, low);
        } else if (jb->readPos > jb->reserve) {
            // Once reading has begun, unread packets are spared and some read ones stay behind the
            // reader: readPos 1000 and reserve 128 give 872, so low 950 frees only below 872. A
            // readPos not above the reserve frees nothing.
            u32 limit = jb->readPos - jb->reserve;
            FreeBelow(jb, low < limit ? low : limit);
        }
        return;
    }
    RtpResetJitterBuffer(jb, nullptr);
}

void RtpDiscardJitterBuffer(RtpJitterBuffer *jb, u32 first, u32 last)
{
    (void)first;
    u32 high = RtpMaxSeqInJb(jb);
    // With no round kept, high is RTP_JB_NONE, the largest u32, so last alone sets the limit.
    u32 limit = high < last ? high : last;
    if (limit == RTP_JB_NONE) {
        return;
    }
    FreeBelow(jb, limit);
    // The next read starts at the front of what is left.
    jb->readPos = RTP_JB_NONE;
    if (limit > high) {
        jb->roundsKept = 0;
        jb->keptDuration = 0;
    }
}

// Status entries are not touched, so for a jitter buffer's list the caller has to clear them, as
// the reset does.
void RtpClearBuffList(RtpBufferList *list)
{
    for (RTP_BUFFER *p = First(list); p != nullptr; p = First(list)) {
        RtpBufferListUnlink(list, p);
        RtpFreeBuffer(p);
    }
}

void RtpResetJitterBuffer(RtpJitterBuffer *jb, RtpBufferList *keep)
{
    // Packets attached to nodes are not freed here; they are still in the data list and are
    // handled once, by the loop below.
    RtpClearBuffList(jb->recoverList);
    for (RTP_BUFFER *p = First(jb->dataList); p != nullptr; p = First(jb->dataList)) {
        RtpBufferListUnlink(jb->dataList, p);
        u32 idx = RtpJbBufSeqIdx(p);
        if (keep != nullptr && (jb->readPos == RTP_JB_NONE || idx > jb->readPos)) {
            Append(keep, p);
        } else {
            RtpFreeBuffer(p);
        }
    }
    memset(jb->status, 0, sizeof(jb->status));
    // RtpUpdateRound subtracts a slot's old contents from the totals, so slots left filled beside
    // zeroed totals would wrap them.
    memset(jb->ring, 0, sizeof(jb->ring));
    memset(jb->markerCount, 0, sizeof(jb->markerCount));
    jb->readPos = RTP_JB_NONE;
    jb->discardPackets = jb->discardBytes = 0;
    jb->ringHead = jb->ringTail = jb->roundsKept = jb->keptDuration = 0;
    jb->roundPackets = jb->totalPackets = jb->totalDuration = jb->windowAvg = 0;
    jb->appHead = jb->appPackets = jb->appDuration = 0;
}

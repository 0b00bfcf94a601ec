/*
 * What the redundancy files share: wrap-around sequence arithmetic, the
 * network-order byte helpers and the pool's unlink of one data entry.
 */
#ifndef RED_INTERNAL_H
#define RED_INTERNAL_H

#include "jvq_red.h"

/* a - b for 16-bit sequence numbers, taken into -32768..32768. */
static inline i32 RedSeqDif(u16 a, u16 b)
{
    i32 d = (i32)a - (i32)b;
    if (d > 32768) {
        d -= 65536;
    } else if (d < -32768) {
        d += 65536;
    }
    return d;
}

/* 1 when a is after b. */
static inline bool RedSeqAfter(u16 a, u16 b)
{
    i32 d = (i32)a - (i32)b;
    return (d > 0 && d < 32769) || d < -32768;
}

static inline u16 RedRd16(const u8 *p)
{
    return (u16)((p[0] << 8) | p[1]);
}

static inline u32 RedRd32(const u8 *p)
{
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}

static inline void RedWr16(u8 *p, u16 v)
{
    p[0] = (u8)(v >> 8);
    p[1] = (u8)v;
}

static inline void RedWr32(u8 *p, u32 v)
{
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}

/* List operations of the pool, inline for the packet paths. */
static inline void RedListUnlink(JvqRedPacketList *list, JvqRedPacket *entry)
{
    if (entry->pstPrev != nullptr) {
        entry->pstPrev->pstNext = entry->pstNext;
    } else {
        list->pstHead = entry->pstNext;
    }
    if (entry->pstNext != nullptr) {
        entry->pstNext->pstPrev = entry->pstPrev;
    } else {
        list->pstTail = entry->pstPrev;
    }
    entry->pstPrev = nullptr;
    entry->pstNext = nullptr;
    if (list->ulCount > 0) {
        list->ulCount--;
    }
}

static inline void RedListAppend(JvqRedPacketList *list, JvqRedPacket *entry)
{
    entry->pstNext = nullptr;
    entry->pstPrev = list->pstTail;
    if (list->pstTail != nullptr) {
        list->pstTail->pstNext = entry;
    } else {
        list->pstHead = entry;
    }
    list->pstTail = entry;
    list->ulCount++;
}

static inline void RedListPush(JvqRedPacketList *list, JvqRedPacket *entry)
{
    entry->pstPrev = nullptr;
    entry->pstNext = list->pstHead;
    if (list->pstHead != nullptr) {
        list->pstHead->pstPrev = entry;
    } else {
        list->pstTail = entry;
    }
    list->pstHead = entry;
    list->ulCount++;
}

static inline JvqRedPacket *RedListPopHead(JvqRedPacketList *list)
{
    JvqRedPacket *entry = list->pstHead;
    if (entry == nullptr) {
        return nullptr;
    }
    JvqRedPacket *next = entry->pstNext;
    list->pstHead = next;
    if (next != nullptr) {
        next->pstPrev = nullptr;
    } else {
        list->pstTail = nullptr;
    }
    entry->pstNext = nullptr;
    if (list->ulCount > 0) {
        list->ulCount--;
    }
    return entry;
}

/* Back to the free list of its pool, at the head: the entry used last is
 * the next one handed out, so the few entries in use stay in cache. */
static inline void RedRecycle(JvqRedPacket *entry)
{
    RedListPush(&entry->pstPool->stFree, entry);
}

/* The arrival buffer's clock and delivered set. */
static inline u32 RedArrivalNow(const JvqRedArrival *buffer)
{
    return buffer->pfGetTime != nullptr ? buffer->pfGetTime() : 0;
}

/* One of the last 33 delivered, looked up in their bit set. */
static inline bool RedWasDelivered(const JvqRedArrival *buffer, u16 sequence)
{
    return (buffer->aulDeliveredBits[sequence >> 5] & (1u << (sequence & 31u))) != 0;
}

/* Puts an entry for the packet sequence of length bytes into its place in
 * the arrival buffer and returns it for the caller to fill at once; null
 * when the packet is dropped (delivered, held already, or no entry left). */
static inline JvqRedPacket *RedArrivalPlace(JvqRedArrival *buffer, u16 sequence, i32 length, u32 redIndex)
{
    if (RedWasDelivered(buffer, sequence)) {
        return nullptr;
    }
    /* Find the place first: a sequence number already held is dropped. */
    JvqRedPacket *at = buffer->stList.pstHead;
    while (at != nullptr && RedSeqAfter(at->usSequence, sequence)) {
        at = at->pstNext;
    }
    if (at != nullptr && at->usSequence == sequence) {
        return nullptr;
    }
    JvqRedPacket *entry = RedListPopHead(&buffer->pstPool->stFree);
    if (entry == nullptr) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_WARN, "DA_PutPkt no entry, sn:[%u] dropped\r\n", sequence);
        return nullptr;
    }
    entry->iLength = length;
    entry->usSequence = sequence;
    entry->ulDueTime = RedArrivalNow(buffer) - redIndex * (u32)buffer->iPktDelay;

    JvqRedPacketList *list = &buffer->stList;
    entry->pstNext = at;
    entry->pstPrev = at != nullptr ? at->pstPrev : list->pstTail;
    if (entry->pstPrev != nullptr) {
        entry->pstPrev->pstNext = entry;
    } else {
        list->pstHead = entry;
    }
    if (at != nullptr) {
        at->pstPrev = entry;
    } else {
        list->pstTail = entry;
    }
    list->ulCount++;
    buffer->iPktCount++;
    return entry;
}

#endif

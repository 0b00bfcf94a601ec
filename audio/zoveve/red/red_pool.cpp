/*
 * The packet pool: caller-owned entries on a free list and a data list,
 * linked through the entries; each entry knows its pool, so it can be
 * recycled from wherever it is held.
 */
#include <cstring>

#include "red_internal.h"

// Entries move between two doubly linked lists in first-in, first-out order: from the free list to
// a holder, then to the data list, to a holder again, and back by recycling. Nothing is allocated
// or locked here, and an entry in a holder's hands is on neither list. Bad arguments and an empty
// list give the same error code.
static void ListClear(JvqRedPacketList *list)
{
    list->pstHead = nullptr;
    list->pstTail = nullptr;
    list->ulCount = 0;
}

static void ListAppend(JvqRedPacketList *list, JvqRedPacket *entry)
{
    // A new tail must end the chain, so any link left in the entry is overwritten.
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

static JvqRedPacket *ListPopHead(JvqRedPacketList *list)
{
    JvqRedPacket *entry = list->pstHead;
    if (entry != nullptr) {
        RedListUnlink(list, entry);
    }
    return entry;
}

// The entry must be on this very list. A missing neighbour is taken to mean an end of the list, so
// an entry that is linked nowhere would set head and tail to null and lose the whole list.
void RedListUnlink(JvqRedPacketList *list, JvqRedPacket *entry)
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
    // Keeps the unsigned count from wrapping below zero.
    if (list->ulCount > 0) {
        list->ulCount--;
    }
}

// The lists and entries stay the caller's memory and must outlive the pool. With n 0 the entries
// may be null, which gives a valid pool with nothing to hand out. Entries are handed out from
// index 0 upwards.
i32 JVQ_ZovEVE_PacketPool_Init(JvqRedPool **pool, u32 n, JvqRedPool *lists, JvqRedPacket *entries)
{
    if (pool == nullptr || lists == nullptr || (n > 0 && entries == nullptr)) {
        return JVQ_RED_POOL_EMPTY;
    }
    ListClear(&lists->stFree);
    ListClear(&lists->stData);
    for (u32 i = 0; i < n; i++) {
        memset(&entries[i], 0, sizeof(entries[i]));
        entries[i].pstPool = lists;
        ListAppend(&lists->stFree, &entries[i]);
    }
    *pool = lists;
    return 0;
}

i32 JVQ_ZovEVE_PacketPool_GetEmptyPack(JvqRedPool *pool, JvqRedPacket **entry)
{
    if (pool == nullptr || entry == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    *entry = ListPopHead(&pool->stFree);
    return *entry != nullptr ? 0 : JVQ_RED_POOL_EMPTY;
}

// The entry must be off both lists, since appending overwrites its links; this is not checked.
i32 JVQ_ZovEVE_PacketPool_PutPack(JvqRedPool *pool, JvqRedPacket *entry)
{
    if (pool == nullptr || entry == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    ListAppend(&pool->stData, entry);
    return 0;
}

i32 JVQ_ZovEVE_PacketPool_GetPack(JvqRedPool *pool, JvqRedPacket **entry)
{
    if (pool == nullptr || entry == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    *entry = ListPopHead(&pool->stData);
    return *entry != nullptr ? 0 : JVQ_RED_POOL_EMPTY;
}

i32 JVQ_ZovEVE_PacketPool_GetNum(const JvqRedPool *pool)
{
    return pool != nullptr ? (i32)pool->stData.ulCount : 0;
}

i32 JVQ_ZovEVE_PacketPool_RecyclePack(JvqRedPacket *entry)
{
    if (entry == nullptr || entry->pstPool == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    // The pool comes from the entry itself, so the holder need not know it. The entry must already
    // be unlinked from the data list.
    ListAppend(&entry->pstPool->stFree, entry);
    return 0;
}

i32 JVQ_ZovEVE_PacketPool_Destroy(JvqRedPool *pool)
{
    if (pool == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    JvqRedPacket *entry = nullptr;
    // Data entries go to the free list first, so that one loop below can detach them all. A
    // detached entry has no pool, and recycling it afterwards returns the error.
    while ((entry = ListPopHead(&pool->stData)) != nullptr) {
        ListAppend(&pool->stFree, entry);
    }
    while ((entry = ListPopHead(&pool->stFree)) != nullptr) {
        entry->pstPool = nullptr;
    }
    ListClear(&pool->stFree);
    ListClear(&pool->stData);
    return 0;
}

/*
 * The packet pool: caller-owned entries on a free list and a data list,
 * linked through the entries; each entry knows its pool, so it can be
 * recycled from wherever it is held.
 */
#include <cstring>

#include "red_internal.h"

static void ListClear(JvqRedPacketList *list)
{
    list->pstHead = nullptr;
    list->pstTail = nullptr;
    list->ulCount = 0;
}

// Links the n entries onto the free list in array order; a null array is accepted only when n is
// 0, and *pool is written on success alone.
i32 JVQ_ZovEVE_PacketPool_Init(JvqRedPool **pool, u32 n, JvqRedPool *lists, JvqRedPacket *entries)
{
    if (pool == nullptr || lists == nullptr || (n > 0 && entries == nullptr)) {
        return JVQ_RED_POOL_EMPTY;
    }
    ListClear(&lists->stFree);
    ListClear(&lists->stData);
    for (u32 i = 0; i < n; i++) {
        // Zeroing has to come before the append, since it also wipes the entry's own list links.
        memset(&entries[i], 0, sizeof(entries[i]));
        entries[i].pstPool = lists;
        RedListAppend(&lists->stFree, &entries[i]);
    }
    *pool = lists;
    return 0;
}

// The popped entry is on neither list until the caller puts or recycles it; with none free, *entry
// becomes null.
i32 JVQ_ZovEVE_PacketPool_GetEmptyPack(JvqRedPool *pool, JvqRedPacket **entry)
{
    if (pool == nullptr || entry == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    *entry = RedListPopHead(&pool->stFree);
    return *entry != nullptr ? 0 : JVQ_RED_POOL_EMPTY;
}

i32 JVQ_ZovEVE_PacketPool_PutPack(JvqRedPool *pool, JvqRedPacket *entry)
{
    if (pool == nullptr || entry == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    // Appending at the tail while GetPack pops the head gives first in, first out; the entry must
    // not be on a list already.
    RedListAppend(&pool->stData, entry);
    return 0;
}

i32 JVQ_ZovEVE_PacketPool_GetPack(JvqRedPool *pool, JvqRedPacket **entry)
{
    if (pool == nullptr || entry == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    *entry = RedListPopHead(&pool->stData);
    return *entry != nullptr ? 0 : JVQ_RED_POOL_EMPTY;
}

i32 JVQ_ZovEVE_PacketPool_GetNum(const JvqRedPool *pool)
{
    return pool != nullptr ? (i32)pool->stData.ulCount : 0;
}

// Works from the entry's own pool pointer, so an entry that Destroy has cleared is refused.
i32 JVQ_ZovEVE_PacketPool_RecyclePack(JvqRedPacket *entry)
{
    if (entry == nullptr || entry->pstPool == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    RedRecycle(entry);
    return 0;
}

i32 JVQ_ZovEVE_PacketPool_Destroy(JvqRedPool *pool)
{
    if (pool == nullptr) {
        return JVQ_RED_POOL_EMPTY;
    }
    // Data entries pass through the free list so that one loop can clear the pool pointers.
    JvqRedPacket *entry = nullptr;
    while ((entry = RedListPopHead(&pool->stData)) != nullptr) {
        RedListAppend(&pool->stFree, entry);
    }
    while ((entry = RedListPopHead(&pool->stFree)) != nullptr) {
        entry->pstPool = nullptr;
    }
    ListClear(&pool->stFree);
    ListClear(&pool->stData);
    return 0;
}

// The packet cache: whole packets in L-byte slots, ordered newest first by
// sequence number across the 16-bit wrap. An insertion moves entries (their
// slot addresses go with them), never packet bytes, and the count never
// passes the depth.
#include "afec_internal.h"

void AFec_XorBytes(u8 *dst, const u8 *src, u32 n)
{
    u32 i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 a;
        u64 b;
        memcpy(&a, dst + i, 8);
        memcpy(&b, src + i, 8);
        a ^= b;
        memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i) {
        dst[i] = static_cast<u8>(dst[i] ^ src[i]);
    }
}

void AFec_InitCache(AFecCache *cache, u16 depth, AFecCacheEntry *entries, u8 *data, u16 maxLen)
{
    cache->depth = depth;
    cache->wrap = AFEC_WRAP;
    cache->oldest = 0;
    cache->newest = 0;
    cache->count = 0;
    cache->entries = entries;
    for (u32 i = 0; i < depth; ++i) {
        entries[i].seq = 0;
        entries[i].flag = 0;
        entries[i].data = data + i * maxLen;
        entries[i].length = 0;
    }
}

void AFec_ClearFlags(AFecCache *cache)
{
    for (u32 i = 0; i < cache->count; ++i) {
        cache->entries[i].flag = 0;
    }
}

u16 AFec_SatSeq(u32 x)
{
    return static_cast<u16>(x & 0xFFFFu);
}

u32 AFec_IsInCache(const AFecCache *cache, u16 seq)
{
    for (u32 i = 0; i < cache->count; ++i) {
        if (cache->entries[i].seq == seq) {
            return 1;
        }
    }
    return 0;
}

void AFec_SetNeedFlag(AFecCache *cache, u16 seq, u32 value)
{
    for (u32 i = 0; i < cache->count; ++i) {
        if (cache->entries[i].seq == seq) {
            cache->entries[i].flag = value;
            return;
        }
    }
}

namespace {

// The place of a number inside the cached range: before the first entry
// that is older, counting from the oldest across the wrap.
u16 InRangePos(const AFecCache *cache, u16 seq)
{
    const u16 key = static_cast<u16>(seq - cache->oldest);
    for (u16 i = 0; i < cache->count; ++i) {
        if (static_cast<u16>(cache->entries[i].seq - cache->oldest) < key) {
            return i;
        }
    }
    return cache->count;
}

}  // namespace

// 0: newer than all; count: older than all; else the place in order.
u16 AFec_GetAddPktPosWithoutCrossEdge(const AFecCache *cache, u16 seq)
{
    if (seq >= cache->oldest && seq <= cache->newest) {
        return InRangePos(cache, seq);
    }
    if (seq < cache->oldest) {
        return static_cast<u16>(cache->oldest - seq) < cache->wrap ? cache->count : 0;
    }
    return (seq > 0xFFFFu - cache->wrap && cache->oldest < cache->wrap) ? cache->count : 0;
}

u16 AFec_GetAddPktPosCrossEdge(const AFecCache *cache, u16 seq)
{
    if (seq >= cache->oldest || seq <= cache->newest) {
        return InRangePos(cache, seq);
    }
    return static_cast<u16>(cache->oldest - seq) < cache->wrap ? cache->count : 0;
}

u32 AFec_AddPkt2Cache(AFecCache *cache, const u8 *packet, u16 length, u16 maxLen, u32 *err)
{
    if (err == nullptr) {
        return FEC_FAILED;
    }
    if (cache == nullptr || packet == nullptr) {
        *err = FEC_ERR_NULL;
        return FEC_FAILED;
    }
    if (length <= AFEC_RTP_HEAD || length > maxLen) {
        *err = FEC_ERR_LENGTH;
        return FEC_FAILED;
    }
    if (cache->depth == 0 || cache->entries == nullptr) {
        *err = FEC_ERR_DEPTH;
        return FEC_FAILED;
    }
    const u16 seq = AFec_Seq(packet);
    u16 pos = 0;
    if (cache->count != 0) {
        if (AFec_IsInCache(cache, seq) != 0) {
            return 0;
        }
        pos = cache->oldest > cache->newest ? AFec_GetAddPktPosCrossEdge(cache, seq)
                                            : AFec_GetAddPktPosWithoutCrossEdge(cache, seq);
    }
    const bool full = cache->count >= cache->depth;
    if (full && pos >= cache->count) {
        return FEC_FAILED;  // older than every packet of a full cache
    }
    // The entry at last is free (or falls out); its slot takes the packet.
    const u16 last = full ? static_cast<u16>(cache->depth - 1) : cache->count;
    AFecCacheEntry *e = cache->entries;
    u8 *slot = e[last].data;
    for (u16 i = last; i > pos; --i) {
        e[i] = e[i - 1];
    }
    e[pos].data = slot;
    memcpy(slot, packet, length);
    e[pos].seq = seq;
    e[pos].flag = 0;
    e[pos].length = length;
    if (!full) {
        cache->count++;
    }
    cache->newest = e[0].seq;
    cache->oldest = e[cache->count - 1].seq;
    return 0;
}

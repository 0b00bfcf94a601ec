/*
 * One size class of the engine memory pool: blocks of data size + 260 bytes
 * from the C heap, a cache of freed blocks whose bound follows the swing of
 * the class's use between its last peak and valley.
 */
#include <cstdlib>
#include <cstring>

#include "jvqv_internal.h"
#include "jvqv_mem_pool.h"

// Hands out and takes back the blocks of one class, with lock_ guarding the cache and counters.
// MemAlloc reuses the front of cache_ before turning to malloc, and MemFreeLocked decides whether
// a returned block is cached or really freed. Threads keep some blocks themselves, in room that
// ReserveThreadRoom grants and ReturnThreadBlocks takes back. The byte total here spans the
// classes and includes cached blocks, since only MemAllocReal and MemFreeReal change it.
std::atomic<u32> g_memPoolBytes{0};

namespace {
constexpr u32 kGuard = 0xFFFFFFFFu;
constexpr u32 kEndGuardOffset = 256;  // from the data's start

u8 *BlockOf(void *user)
{
    return static_cast<u8 *>(user) - sizeof(u32);
}
}  // namespace

MemItem::MemItem(u32 itemSize) : itemSize_(itemSize) {}

MemItem::~MemItem()
{
    for (u8 *block : cache_) {
        MemFreeReal(block + sizeof(u32));
    }
}

void MemItem::Counts(u32 *blocks, u32 *cached)
{
    std::lock_guard<std::mutex> lock(lock_);
    *blocks = blocks_;
    *cached = static_cast<u32>(cache_.size()) + MemThreadCachedBlocks(itemSize_ / kClassStep);
}

void *MemItem::MemAllocReal(u32 len)
{
    u8 *block = static_cast<u8 *>(std::malloc(static_cast<size_t>(itemSize_) + kOverhead));
    if (block == nullptr) {
        return nullptr;
    }
    blocks_++;
    std::memcpy(block, &len, sizeof(len));
    g_memPoolBytes.fetch_add(itemSize_ + kOverhead);
    // With 2048 bytes of data the block is 2308 long: the length at 0, data at 4, this guard at
    // 2052 and the last one at 2304.
    std::memcpy(block + sizeof(u32) + itemSize_, &kGuard, sizeof(kGuard));
    std::memcpy(block + itemSize_ + kEndGuardOffset, &kGuard, sizeof(kGuard));
    return block + sizeof(u32);
}

void MemItem::MemFreeReal(void *p)
{
    u8 *block = BlockOf(p);
    blocks_--;
    g_memPoolBytes.fetch_sub(itemSize_ + kOverhead);
    u32 len = 0;
    u32 start = 0;
    u32 end = 0;
    std::memcpy(&len, block, sizeof(len));
    std::memcpy(&start, block + sizeof(u32) + itemSize_, sizeof(start));
    std::memcpy(&end, block + itemSize_ + kEndGuardOffset, sizeof(end));
    // Guards are checked only here, so an overrun goes unreported while the block sits in a cache;
    // the block is freed either way.
    if (end != kGuard) {
        JVQV_LOG(JVQV_LOG_ERROR, "Mem Error Memory Maybe corruption End buff = %p size = %u", static_cast<void *>(block),
                 len);
    }
    if (start != kGuard) {
        JVQV_LOG(JVQV_LOG_ERROR, "Mem Error Memory Maybe corruption Start buff = %p size = %u",
                 static_cast<void *>(block), len);
    }
    std::free(block);
}

void *MemItem::MemAlloc(u32 len)
{
    if (len == 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(lock_);
    if (!cache_.empty()) {
        u8 *block = cache_.front();
        cache_.pop_front();
        std::memcpy(block, &len, sizeof(len));
        return block + sizeof(u32);
    }
    return MemAllocReal(len);
}

void MemItem::MemFree(void *p)
{
    if (p == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(lock_);
    MemFreeLocked(p);
}

bool MemItem::ReserveThreadRoom()
{
    std::lock_guard<std::mutex> lock(lock_);
    // Granted room counts even while unfilled, so the shared cache and the threads' caches
    // together stay within kCacheMax.
    if (cache_.size() + threadRoom_ >= kCacheMax) {
        return false;
    }
    threadRoom_++;
    return true;
}

void MemItem::ReturnThreadBlocks(void *const *blocks, u32 n, u32 room)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Room goes back first; otherwise it would still count against kCacheMax and blocks below
    // could be freed instead of cached.
    threadRoom_ -= room < threadRoom_ ? room : threadRoom_;
    for (u32 i = 0; i < n; i++) {
        MemFreeLocked(blocks[i]);
    }
}

void MemItem::MemFreeLocked(void *p)
{
    // Blocks in the threads' own caches count as cached: they are neither in
    // use nor beyond the class's bound.
    const u32 held = MemThreadCachedBlocks(itemSize_ / kClassStep);
    // The block being freed still counts as in use: 10 blocks with 3 cached here and 2 held by
    // threads give 5.
    const u32 inUse = blocks_ - static_cast<u32>(cache_.size()) - held;
    const bool falling = lastInUse_ > inUse;
    if (falling != falling_) {
        if (falling) {
            peak_ = inUse;
        } else {
            valley_ = lastInUse_;
        }
    }
    // A peak of 5 and a valley of 2 keep up to 4 blocks. With a valley more than one above the
    // peak the unsigned result wraps, and the limit below catches it.
    u32 keep = peak_ + 1 - valley_;
    if (keep > kCacheMax) {
        keep = kCacheMax;
    }
    while (!cache_.empty() && cache_.size() + held > keep) {
        u8 *block = cache_.front();
        cache_.pop_front();
        MemFreeReal(block + sizeof(u32));
    }
    if (cache_.size() + threadRoom_ < kCacheMax && cache_.size() + held < blocks_) {
        cache_.push_back(BlockOf(p));
        // Use and direction are remembered only when the block is cached; a real free leaves the
        // earlier values for the next comparison.
        lastInUse_ = inUse;
        falling_ = falling;
    } else {
        MemFreeReal(p);
    }
}

u32 GetMempoolSize(void)
{
    return g_memPoolBytes.load();
}

/*
 * The engine memory pool: size classes of 2 KiB steps, each with a small
 * cache of freed blocks sized by the recent swing of its use; every block
 * carries its requested length and two guard words checked when it is
 * really freed.
 */
#ifndef JVQV_MEM_POOL_H
#define JVQV_MEM_POOL_H

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "nuvi_base.h"

class NUVI_API MemItem {
public:
    static constexpr u32 kClassStep = 2048;
    static constexpr u32 kOverhead = 260;  // length word, guards and spare room
    static constexpr u32 kCacheMax = 30;

    explicit MemItem(u32 itemSize);
    ~MemItem();
    MemItem(const MemItem &) = delete;
    MemItem &operator=(const MemItem &) = delete;

    // A user pointer with len recorded in its length word; null for 0 or when
    // the C heap has nothing.
    void *MemAlloc(u32 len);
    // Caches or really frees a user pointer of this class; null is ignored.
    void MemFree(void *p);
    u32 ItemSize() const { return itemSize_; }
    // Blocks taken from the C heap and blocks cached now.
    void Counts(u32 *blocks, u32 *cached);

private:
    void *MemAllocReal(u32 len);
    void MemFreeReal(void *p);

    std::mutex lock_;
    const u32 itemSize_;
    u32 blocks_ = 0;          /* guarded by lock_ */
    std::deque<u8 *> cache_;  /* guarded by lock_; block starts */
    u32 lastInUse_ = 0;       /* guarded by lock_ */
    bool falling_ = false;    /* guarded by lock_ */
    u32 peak_ = 0;            /* guarded by lock_ */
    u32 valley_ = 0;          /* guarded by lock_ */
};

class NUVI_API MemPool {
public:
    static MemPool &GetInstance();
    MemPool() = default;
    ~MemPool();
    MemPool(const MemPool &) = delete;
    MemPool &operator=(const MemPool &) = delete;

    void *MemAlloc(u32 len);
    // 1 freed, 0 refused (unknown pointer).
    u32 MemFree(void *p);
    // The class of a length, or null when it was never used.
    MemItem *Item(u32 len);

    static MemPool g_initance;

private:
    struct MemRecord {
        u64 block;
        u32 len;
    };
    std::mutex itemLock_;  // the class map; never held with recordLock_
    std::unordered_map<u32, std::unique_ptr<MemItem>> items_;  /* guarded by itemLock_ */
    std::mutex recordLock_;
    std::unordered_map<void *, MemRecord> records_;  /* guarded by recordLock_ */
};

#endif /* JVQV_MEM_POOL_H */

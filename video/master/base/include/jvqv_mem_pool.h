/*
 * The engine memory pool: size classes of 2 KiB steps, each with a small
 * cache of freed blocks sized by the recent swing of its use; every block
 * carries its requested length and two guard words checked when it is
 * really freed. Each thread keeps a few freed blocks per class of up to
 * 64 KiB for itself; they count as the class's cached blocks and go back to
 * the class when the thread ends.
 */
#ifndef JVQV_MEM_POOL_H
#define JVQV_MEM_POOL_H

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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
    // Room for one more block in a thread's own cache: granted (true) while
    // the class's cache and the room already granted stay below 30.
    bool ReserveThreadRoom();
    // A thread's cache ends: its room goes back and its n blocks are freed
    // to the class as MemFree frees them.
    void ReturnThreadBlocks(void *const *blocks, u32 n, u32 room);
    u32 ItemSize() const { return itemSize_; }
    // Blocks taken from the C heap and blocks cached now (in the class and
    // in the threads' own caches).
    void Counts(u32 *blocks, u32 *cached);

private:
    void *MemAllocReal(u32 len);
    void MemFreeReal(void *p);
    void MemFreeLocked(void *p);

    std::mutex lock_;
    const u32 itemSize_;
    u32 blocks_ = 0;          /* guarded by lock_ */
    std::deque<u8 *> cache_;  /* guarded by lock_; block starts */
    u32 lastInUse_ = 0;       /* guarded by lock_ */
    bool falling_ = false;    /* guarded by lock_ */
    u32 peak_ = 0;            /* guarded by lock_ */
    u32 valley_ = 0;          /* guarded by lock_ */
    // Room granted to the threads' own caches; they hold at most this many
    // blocks, and the class caches at most 30 less it.
    u32 threadRoom_ = 0;      /* guarded by lock_ */
};

// Blocks of class cls now kept in the threads' own caches.
u32 MemThreadCachedBlocks(u32 cls);

class NUVI_API MemPool {
public:
    static MemPool &GetInstance();
    MemPool();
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
    // Classes up to this number are also reached without a lock.
    static constexpr u32 kDirectClasses = 512;
    // The record map in shards by pointer, each with its own lock and cache
    // line: with many more shards than live blocks, a thread mostly finds
    // the shards of its own blocks untouched by others.
    static constexpr u32 kRecordShards = 1024;
    // An open-addressing hash map from user pointer to its record: no
    // allocation per insertion, only when the table grows.
    class RecordMap {
    public:
        // false when p is already recorded or the table cannot grow.
        bool Insert(void *p, const MemRecord &rec);
        // Takes p's record out; false when p is not recorded.
        bool Take(void *p, MemRecord *out);
        void Clear();

    private:
        struct Slot {
            void *key;
            MemRecord rec;
        };
        size_t Home(const void *p) const;
        bool Grow();
        std::vector<Slot> slots_;
        size_t used_ = 0;
    };
    struct alignas(64) RecordShard {
        std::mutex lock;
        RecordMap records;  /* guarded by lock */
    };
    MemItem *FindItem(u32 cls);
    void Record(void *p, u32 len);
    MemItem *Direct(u32 cls) { return cls <= kDirectClasses ? direct_[cls].load(std::memory_order_acquire) : nullptr; }
    RecordShard &ShardOf(const void *p);

    std::mutex itemLock_;  // the class map; never held with a record lock
    std::unordered_map<u32, std::unique_ptr<MemItem>> items_;  /* guarded by itemLock_ */
    std::atomic<MemItem *> direct_[kDirectClasses + 1] = {};   // set once, under itemLock_
    RecordShard shards_[kRecordShards];
};

#endif /* JVQV_MEM_POOL_H */

/*
 * The engine memory pool singleton: the class of a request, the record of
 * every pointer handed out, the checks of a free against that record, and
 * each thread's own cache of freed blocks of the classes up to 64 KiB.
 */
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "jvqv_internal.h"
#include "jvqv_mem_pool.h"

namespace {

// A thread keeps up to kThreadDepth freed blocks of each class up to
// kThreadClasses for itself, so that its next allocation of that class takes
// no shared lock. The room for them is granted by the class, one block at a
// time, so that all caches of a class together stay within its bound.
constexpr u32 kThreadClasses = 32;
constexpr u32 kThreadDepth = 4;
constexpr u32 kAskAgainAfter = 64;

std::atomic<bool> g_poolAlive{false};
thread_local bool t_cacheGone = false;  // frees after the cache's end skip it

struct ThreadCache {
    struct Slot {
        std::atomic<u32> count{0};  // written by the owner only
        u32 room = 0;               // granted by the class; owner only
        u32 waitAsk = 0;            // frees before asking again after a refusal
        void *blocks[kThreadDepth] = {};
    };
    ThreadCache();
    ~ThreadCache();
    Slot slots[kThreadClasses + 1];
    ThreadCache *prev = nullptr;  /* guarded by g_threadCachesLock */
    ThreadCache *next = nullptr;  /* guarded by g_threadCachesLock */
};

std::mutex g_threadCachesLock;
ThreadCache *g_threadCaches = nullptr;  /* guarded by g_threadCachesLock */

ThreadCache::ThreadCache()
{
    std::lock_guard<std::mutex> lock(g_threadCachesLock);
    next = g_threadCaches;
    if (next != nullptr) {
        next->prev = this;
    }
    g_threadCaches = this;
}

ThreadCache::~ThreadCache()
{
    // The blocks leave this cache's count, then go back to their class
    // together with the room the class granted; then the cache leaves the
    // list.
    for (u32 cls = 1; cls <= kThreadClasses; cls++) {
        Slot &slot = slots[cls];
        const u32 n = slot.count.load(std::memory_order_relaxed);
        if (n == 0 && slot.room == 0) {
            continue;
        }
        slot.count.store(0, std::memory_order_relaxed);
        MemItem *item = nullptr;
        if (g_poolAlive.load(std::memory_order_acquire)) {
            item = MemPool::GetInstance().Item((cls - 1) * MemItem::kClassStep);
        }
        if (item != nullptr) {
            item->ReturnThreadBlocks(slot.blocks, n, slot.room);
        } else {
            for (u32 i = 0; i < n; i++) {
                std::free(static_cast<u8 *>(slot.blocks[i]) - sizeof(u32));
            }
        }
        slot.room = 0;
    }
    std::lock_guard<std::mutex> lock(g_threadCachesLock);
    if (prev != nullptr) {
        prev->next = next;
    } else {
        g_threadCaches = next;
    }
    if (next != nullptr) {
        next->prev = prev;
    }
    t_cacheGone = true;
}

thread_local ThreadCache t_cache;

}  // namespace

u32 MemThreadCachedBlocks(u32 cls)
{
    if (cls == 0 || cls > kThreadClasses) {
        return 0;
    }
    u32 held = 0;
    std::lock_guard<std::mutex> lock(g_threadCachesLock);
    for (const ThreadCache *c = g_threadCaches; c != nullptr; c = c->next) {
        held += c->slots[cls].count.load(std::memory_order_relaxed);
    }
    return held;
}

MemPool MemPool::g_initance;

MemPool &MemPool::GetInstance()
{
    return g_initance;
}

MemPool::MemPool()
{
    g_poolAlive.store(true, std::memory_order_release);
}

MemPool::~MemPool()
{
    g_poolAlive.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(itemLock_);
    for (auto &d : direct_) {
        d.store(nullptr, std::memory_order_relaxed);
    }
    items_.clear();
    for (RecordShard &shard : shards_) {
        std::lock_guard<std::mutex> records(shard.lock);
        shard.records.Clear();
    }
}

size_t MemPool::RecordMap::Home(const void *p) const
{
    const u64 a = static_cast<u64>(reinterpret_cast<uintptr_t>(p));
    return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
}

bool MemPool::RecordMap::Grow()
{
    std::vector<Slot> old;
    old.swap(slots_);
    try {
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{ nullptr, {} });
    } catch (const std::bad_alloc &) {
        slots_.swap(old);
        return false;
    }
    used_ = 0;
    for (const Slot &s : old) {
        if (s.key != nullptr) {
            (void)Insert(s.key, s.rec);
        }
    }
    return true;
}

bool MemPool::RecordMap::Insert(void *p, const MemRecord &rec)
{
    if ((used_ + 1) * 2 > slots_.size() && !Grow()) {
        return false;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(p);; i = (i + 1) & mask) {
        if (slots_[i].key == p) {
            return false;
        }
        if (slots_[i].key == nullptr) {
            slots_[i] = Slot{ p, rec };
            used_++;
            return true;
        }
    }
}

bool MemPool::RecordMap::Take(void *p, MemRecord *out)
{
    if (slots_.empty() || p == nullptr) {
        return false;
    }
    const size_t mask = slots_.size() - 1;
    size_t i = Home(p);
    while (slots_[i].key != p) {
        if (slots_[i].key == nullptr) {
            return false;
        }
        i = (i + 1) & mask;
    }
    *out = slots_[i].rec;
    // Close the gap: move back every later entry of the run that may sit in it.
    for (size_t j = (i + 1) & mask; slots_[j].key != nullptr; j = (j + 1) & mask) {
        const size_t home = Home(slots_[j].key);
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!between) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i].key = nullptr;
    used_--;
    return true;
}

void MemPool::RecordMap::Clear()
{
    slots_.clear();
    used_ = 0;
}

MemPool::RecordShard &MemPool::ShardOf(const void *p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return shards_[((a >> 4) ^ (a >> 12) ^ (a >> 20)) % kRecordShards];
}

MemItem *MemPool::FindItem(u32 cls)
{
    if (MemItem *item = Direct(cls)) {
        return item;
    }
    std::lock_guard<std::mutex> lock(itemLock_);
    auto it = items_.find(cls);
    return it == items_.end() ? nullptr : it->second.get();
}

MemItem *MemPool::Item(u32 len)
{
    return FindItem(len / MemItem::kClassStep + 1);
}

void *MemPool::MemAlloc(u32 len)
{
    const u64 cls = len / MemItem::kClassStep + 1;
    const u64 dataSize = cls * MemItem::kClassStep;
    // A class whose block would not fit a 32-bit size gives nothing.
    if (dataSize + MemItem::kOverhead > std::numeric_limits<u32>::max()) {
        return nullptr;
    }
    if (len != 0 && cls <= kThreadClasses && !t_cacheGone) {
        ThreadCache::Slot &slot = t_cache.slots[cls];
        const u32 n = slot.count.load(std::memory_order_relaxed);
        if (n > 0) {
            void *p = slot.blocks[n - 1];
            slot.count.store(n - 1, std::memory_order_relaxed);
            std::memcpy(static_cast<u8 *>(p) - sizeof(u32), &len, sizeof(len));
            Record(p, len);
            return p;
        }
    }
    MemItem *item = FindItem(static_cast<u32>(cls));
    if (item == nullptr) {
        std::lock_guard<std::mutex> lock(itemLock_);
        std::unique_ptr<MemItem> &slot = items_[static_cast<u32>(cls)];
        if (!slot) {
            slot.reset(new MemItem(static_cast<u32>(dataSize)));
        }
        item = slot.get();
        if (cls <= kDirectClasses) {
            direct_[cls].store(item, std::memory_order_release);
        }
    }
    void *p = item->MemAlloc(len);
    if (p == nullptr) {
        return nullptr;
    }
    Record(p, len);
    return p;
}

void MemPool::Record(void *p, u32 len)
{
    RecordShard &shard = ShardOf(p);
    std::lock_guard<std::mutex> lock(shard.lock);
    (void)shard.records.Insert(p, MemRecord{ static_cast<u64>(reinterpret_cast<uintptr_t>(p)) - sizeof(u32), len });
}

u32 MemPool::MemFree(void *p)
{
    u32 len = 0;
    {
        RecordShard &shard = ShardOf(p);
        std::lock_guard<std::mutex> lock(shard.lock);
        MemRecord rec{};
        if (!shard.records.Take(p, &rec)) {
            JVQV_LOG(JVQV_LOG_ERROR, "Not found buf in map, buff = %p", p);
            return 0;
        }
        len = rec.len;
    }
    u32 word = 0;
    std::memcpy(&word, static_cast<u8 *>(p) - sizeof(u32), sizeof(word));
    if (word != len) {
        JVQV_LOG(JVQV_LOG_ERROR, "Memory Maybe corruption, buff = %p, len = %u size = %u", p, len, word);
    }
    const u32 cls = len / MemItem::kClassStep + 1;
    MemItem *item = Direct(cls);
    if (item != nullptr && cls <= kThreadClasses && !t_cacheGone) {
        ThreadCache::Slot &slot = t_cache.slots[cls];
        const u32 n = slot.count.load(std::memory_order_relaxed);
        bool room = n < slot.room;
        if (!room && slot.room < kThreadDepth) {
            if (slot.waitAsk > 0) {
                slot.waitAsk--;
            } else if (item->ReserveThreadRoom()) {
                slot.room++;
                room = true;
            } else {
                slot.waitAsk = kAskAgainAfter;
            }
        }
        if (room) {
            slot.blocks[n] = p;
            slot.count.store(n + 1, std::memory_order_relaxed);
            return 1;
        }
    }
    if (item == nullptr) {
        std::lock_guard<std::mutex> lock(itemLock_);
        auto it = items_.find(cls);
        if (it == items_.end()) {
            return 0;
        }
        if (!it->second) {
            JVQV_LOG(JVQV_LOG_ERROR, "Memory item is empty");
            return 0;
        }
        item = it->second.get();
    }
    item->MemFree(p);
    return 1;
}

extern "C" {

void *AllocMem(u32 len)
{
    return MemPool::GetInstance().MemAlloc(len);
}

u32 FreeMem(void *p)
{
    return MemPool::GetInstance().MemFree(p);
}

}  // extern "C"

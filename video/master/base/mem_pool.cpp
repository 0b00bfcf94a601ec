/*
 * The engine memory pool singleton: the class of a request, the record of
 * every pointer handed out, and the checks of a free against that record.
 */
#include <cstring>
#include <limits>
#include <new>

#include "jvqv_internal.h"
#include "jvqv_mem_pool.h"

MemPool MemPool::g_initance;

MemPool &MemPool::GetInstance()
{
    return g_initance;
}

MemPool::~MemPool()
{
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
    if (cls <= kDirectClasses) {
        if (MemItem *item = direct_[cls].load(std::memory_order_acquire)) {
            return item;
        }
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
    RecordShard &shard = ShardOf(p);
    std::lock_guard<std::mutex> lock(shard.lock);
    (void)shard.records.Insert(p, MemRecord{ static_cast<u64>(reinterpret_cast<uintptr_t>(p)) - sizeof(u32), len });
    return p;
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
    MemItem *item = cls <= kDirectClasses ? direct_[cls].load(std::memory_order_acquire) : nullptr;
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

/*
 * The engine memory pool singleton: the class of a request, the record of
 * every pointer handed out, and the checks of a free against that record.
 */
#include <cstring>
#include <limits>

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
    items_.clear();
    std::lock_guard<std::mutex> records(recordLock_);
    records_.clear();
}

MemItem *MemPool::Item(u32 len)
{
    const u32 cls = len / MemItem::kClassStep + 1;
    std::lock_guard<std::mutex> lock(itemLock_);
    auto it = items_.find(cls);
    return it == items_.end() ? nullptr : it->second.get();
}

void *MemPool::MemAlloc(u32 len)
{
    const u64 cls = len / MemItem::kClassStep + 1;
    const u64 dataSize = cls * MemItem::kClassStep;
    // A class whose block would not fit a 32-bit size gives nothing.
    if (dataSize + MemItem::kOverhead > std::numeric_limits<u32>::max()) {
        return nullptr;
    }
    MemItem *item = nullptr;
    {
        std::lock_guard<std::mutex> lock(itemLock_);
        std::unique_ptr<MemItem> &slot = items_[static_cast<u32>(cls)];
        if (!slot) {
            slot.reset(new MemItem(static_cast<u32>(dataSize)));
        }
        item = slot.get();
    }
    void *p = item->MemAlloc(len);
    if (p == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(recordLock_);
    records_.emplace(p, MemRecord{ static_cast<u64>(reinterpret_cast<uintptr_t>(p)) - sizeof(u32), len });
    return p;
}

u32 MemPool::MemFree(void *p)
{
    u32 len = 0;
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        auto it = records_.find(p);
        if (it == records_.end()) {
            JVQV_LOG(JVQV_LOG_ERROR, "Not found buf in map, buff = %p", p);
            return 0;
        }
        len = it->second.len;
        records_.erase(it);
    }
    u32 word = 0;
    std::memcpy(&word, static_cast<u8 *>(p) - sizeof(u32), sizeof(word));
    if (word != len) {
        JVQV_LOG(JVQV_LOG_ERROR, "Memory Maybe corruption, buff = %p, len = %u size = %u", p, len, word);
    }
    MemItem *item = nullptr;
    {
        const u32 cls = len / MemItem::kClassStep + 1;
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

/*
 * Stream buffer transfer of the media-control client. Network transport
 * streams hand their media buffers over the server's shared-memory queues
 * (os_queue.h) instead of messages: this file attaches the process to the
 * transfer device's queue server, caches each stream's queue and buffer pool
 * (asking the server once per stream), runs the four buffer operations and
 * detaches a stream's queues when it is freed.
 *
 * Lock: MediaCliStreamQueueLock guards the queue table, the freed marks
 * beside it and the server name: every change of them is made under it. The
 * lookup of a stream that is not cached holds it across its one request;
 * the buffer operations run outside it, on the queue layer's own
 * process-shared locks. A cached entry counts the operations running on its
 * queues, so that freeing the stream never detaches a queue under one of
 * them: the last operation to end detaches it instead. The counts are kept
 * per thread (a cache line of counts for each of a few thread groups) and
 * the freed marks apart, so that an operation counts itself in and out on a
 * line of its own thread and ends without the lock unless its stream was
 * freed meanwhile. A cached stream is found without the lock too: each
 * entry has a change count, odd while the entry is being changed, and an
 * operation that counted itself in keeps the ids it read only when the
 * entry's count did not move and its stream was not freed; otherwise it
 * counts itself out and looks up under the lock.
 */
#include <assert.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "media_client_internal.h"
#include "media_client_stream.h"
#include "media_client_tables.h"
#include "media_json.h"
#include "media_utils.h"

#define MEDIA_CLI_SOURCE "media_client_buffer"

std::mutex MediaCliStreamQueueLock;
MediaCliStreamQueueEntry MediaCliStreamQueueTable[MEDIA_CLI_STREAM_QUEUE_ENTRIES];

namespace {

/*
 * Beside each entry of MediaCliStreamQueueTable: the buffer operations
 * running on the entry's queues, counted in the group of the calling thread
 * (an operation ends on the thread it began on), and whether the stream was
 * freed while some ran (the last one detaches). A count goes up under
 * MediaCliStreamQueueLock and down without it; a mark is set and cleared
 * under it. Ending and freeing meet as a store followed by a load on each
 * side (sequentially consistent): either the free sees no operation left or
 * the last operation sees the mark.
 */
const u32 kUseGroups = 8;
struct alignas(64) UseGroup {
    std::atomic<u32> running[MEDIA_CLI_STREAM_QUEUE_ENTRIES];
};
UseGroup EntryUses[kUseGroups];
/* Read after every operation: on a line apart from the table lock, which the
 * other side of a stream takes meanwhile. */
struct alignas(64) FreedMarks {
    std::atomic<bool> freed[MEDIA_CLI_STREAM_QUEUE_ENTRIES];
};
FreedMarks EntryFreedMarks;
/* Changes of each entry of the table, made under MediaCliStreamQueueLock:
 * odd while its words are being written. */
struct alignas(64) EntryChanges {
    std::atomic<u32> count[MEDIA_CLI_STREAM_QUEUE_ENTRIES];
};
EntryChanges EntryVersions;
std::atomic<u32> NextUseGroup{ 0 };

/* The table's words: written under the lock, read without it by a lookup. */
u32 LoadWord(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_SEQ_CST);
}

void StoreWord(u32 &word, u32 value)
{
    __atomic_store_n(&word, value, __ATOMIC_SEQ_CST);
}

/* Writes entry index's words; MediaCliStreamQueueLock held. */
void SetEntry(u32 index, u32 streamId, u32 queueId, u32 poolId)
{
    MediaCliStreamQueueEntry &entry = MediaCliStreamQueueTable[index];
    EntryVersions.count[index].fetch_add(1);
    StoreWord(entry.streamId, streamId);
    StoreWord(entry.queueId, queueId);
    StoreWord(entry.bufferPoolId, poolId);
    EntryVersions.count[index].fetch_add(1);
}

std::atomic<u32> &MyUses(u32 index)
{
    thread_local const u32 group = NextUseGroup.fetch_add(1, std::memory_order_relaxed) % kUseGroups;
    return EntryUses[group].running[index];
}

bool EntryFreed(u32 index)
{
    return EntryFreedMarks.freed[index].load();
}

u32 EntryRunning(u32 index)
{
    u32 running = 0;
    for (const UseGroup &group : EntryUses) {
        running += group.running[index].load();
    }
    return running;
}

const u32 kInfoTextLen = 256;
const u32 kPoolTextLen = 1024;

/* Every transfer takes the table lock for a scan of 16 entries: try for a
 * moment before sleeping on it, since a sleeping waiter costs a system call
 * on each side. */
const int kTableLockSpin = 16;

std::unique_lock<std::mutex> LockTable()
{
    int pauses = 1;
    for (int i = 0; i < kTableLockSpin; ++i) {
        std::unique_lock<std::mutex> lock(MediaCliStreamQueueLock, std::try_to_lock);
        if (lock.owns_lock()) {
            return lock;
        }
        NuviSpinPause(&pauses);
    }
    return std::unique_lock<std::mutex>(MediaCliStreamQueueLock);
}

/* The queue server's name from the transfer device's information. */
bool ReadServerName(std::string &name)
{
    char buffer[kInfoTextLen] = {};
    if (NuvzOrizaGetDevicesInfo(NUVZ_DEVICE_TYPE_TRANSFER, buffer, sizeof(buffer)) != 0) {
        MEDIA_CLI_ERR("get serverNameParam failed!");
        return false;
    }
    std::string text = MediaCliFieldText(buffer, sizeof(buffer));
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_CLI_ERR("GetJsonValue failed, %s", text.c_str());
        return false;
    }
    const MediaJson &root = json;
    name = root["typeName"].IsString() ? root["typeName"].AsString() : std::string();
    if (name.empty()) {
        MEDIA_CLI_ERR("Get server name failed!");
        return false;
    }
    return true;
}

/* The stream's queue and pool ids as the transfer device reports them; 0 when unknown. */
void AskQueueIds(u32 streamId, u32 &queueId, u32 &poolId)
{
    queueId = 0;
    poolId = 0;
    char buffer[kInfoTextLen] = {};
    if (NuvzOrizaStreamGetParam(streamId, NUVZ_DEVICE_TYPE_TRANSFER, buffer, sizeof(buffer)) != 0) {
        MEDIA_CLI_ERR("get transfer info failed");
        return;
    }
    MediaJson json;
    if (GetJsonValue(MediaCliFieldText(buffer, sizeof(buffer)), json) != 0) {
        MEDIA_CLI_ERR("parse json failed!");
        return;
    }
    const MediaJson &root = json;
    if (root.IsMember("queueId")) {
        queueId = root["queueId"].AsUInt();
    }
    if (root.IsMember("bufferPoolId")) {
        poolId = root["bufferPoolId"].AsUInt();
    }
}

/* Detaches an entry's queues and frees it; MediaCliStreamQueueLock held, no
 * operation running (a lookup without the lock may count itself in and out
 * meanwhile: it sees the freed mark or the entry's change and keeps
 * nothing). */
void DetachEntry(u32 index)
{
    const MediaCliStreamQueueEntry entry = MediaCliStreamQueueTable[index];
    (void)OsShmAdvancedDestroyQueue(entry.queueId, MEDIA_CLI_QUEUE_MODULE);
    if (entry.bufferPoolId != 0) {
        u32 users = 0;
        for (const MediaCliStreamQueueEntry &other : MediaCliStreamQueueTable) {
            users += other.bufferPoolId == entry.bufferPoolId ? 1 : 0;
        }
        /* A pool shared with other streams stays until its last stream goes. */
        if (users == 1) {
            (void)OsShmAdvancedDestroyQueue(entry.bufferPoolId, MEDIA_CLI_QUEUE_MODULE);
        }
    }
    SetEntry(index, 0, 0, 0);
    EntryFreedMarks.freed[index].store(false);
}

void EndUse(int index);

/*
 * A cached stream's queue id without the lock, counted in as the lookup
 * below counts it: 0 then, -1 when the lookup must run (not cached, being
 * changed, changed meanwhile or freed).
 */
int FindCached(u32 streamId, u32 &queueId, int &inUse)
{
    for (u32 i = 0; i < MEDIA_CLI_STREAM_QUEUE_ENTRIES; ++i) {
        const MediaCliStreamQueueEntry &entry = MediaCliStreamQueueTable[i];
        if (LoadWord(entry.streamId) != streamId) {
            continue;
        }
        const u32 before = EntryVersions.count[i].load();
        if ((before & 1u) != 0) {
            return -1;
        }
        MyUses(i).fetch_add(1);
        const u32 queue = LoadWord(entry.queueId);
        /* the freed mark before the change count: a detach clears the mark
         * only after it changed the entry */
        if (!EntryFreed(i) && EntryVersions.count[i].load() == before && LoadWord(entry.streamId) == streamId) {
            queueId = queue;
            inUse = static_cast<int>(i);
            return 0;
        }
        EndUse(static_cast<int>(i));
        return -1;
    }
    return -1;
}

/*
 * 0 and the stream's queue id, from the table or from the server; -1 when it
 * has none or was freed. A cached stream's entry index goes to *inUse and
 * counts one more running operation, which the caller ends with EndUse; an
 * uncached stream gives -1 there.
 */
int QueryQueueIdByStreamId(u32 streamId, u32 &queueId, int &inUse)
{
    std::unique_lock<std::mutex> lock = LockTable();
    inUse = -1;
    int freeIndex = -1;
    for (u32 i = 0; i < MEDIA_CLI_STREAM_QUEUE_ENTRIES; ++i) {
        const MediaCliStreamQueueEntry &entry = MediaCliStreamQueueTable[i];
        if (entry.streamId == 0) {
            freeIndex = static_cast<int>(i);
        } else if (entry.streamId == streamId) {
            if (EntryFreed(i)) {
                MEDIA_CLI_ERR("stream %#x was freed", streamId);
                return -1;
            }
            queueId = entry.queueId;
            MyUses(i).fetch_add(1);
            inUse = static_cast<int>(i);
            return 0;
        }
    }
    u32 newQueueId = 0;
    u32 poolId = 0;
    AskQueueIds(streamId, newQueueId, poolId);
    if (newQueueId == 0) {
        MEDIA_CLI_ERR("invalid queueId with stream %#x", streamId);
        return -1;
    }
    /* A full table caches nothing: the stream is asked for again next time. */
    if (freeIndex >= 0) {
        /* attached before the entry shows: a lookup without the lock may use it at once */
        (void)OsShmAdvancedInitQueue(newQueueId, MEDIA_CLI_QUEUE_MODULE);
        if (poolId != 0) {
            (void)OsShmAdvancedInitQueue(poolId, MEDIA_CLI_QUEUE_MODULE);
        }
        SetEntry(static_cast<u32>(freeIndex), streamId, newQueueId, poolId);
        MyUses(static_cast<u32>(freeIndex)).fetch_add(1);
        inUse = freeIndex;
    }
    queueId = newQueueId;
    return 0;
}

/* Ends an operation counted by the lookup; the last one on a freed stream detaches its queues. */
void EndUse(int index)
{
    if (index < 0) {
        return;
    }
    const u32 before = MyUses(static_cast<u32>(index)).fetch_sub(1);
    assert(before > 0);
    (void)before;
    if (!EntryFreed(static_cast<u32>(index))) {
        return;
    }
    std::lock_guard<std::mutex> lock(MediaCliStreamQueueLock);
    /* Detached already by the free or another last operation, or the mark
     * cleared by a server change: nothing left to do. */
    if (EntryFreed(static_cast<u32>(index)) && EntryRunning(static_cast<u32>(index)) == 0) {
        DetachEntry(static_cast<u32>(index));
    }
}

/* Buffer counts of free and write: the record holds 128 addresses. */
bool CountInRange(i32 count)
{
    return count >= 1 && count <= static_cast<i32>(NUVZ_STREAM_BUFFER_MAX);
}

/* The count check of free and write, logged when it fails. */
bool CheckCount(u32 streamId, u32 queueId, const NuvzOrizaStreamBufferOpt &record)
{
    if (!CountInRange(record.count)) {
        MEDIA_CLI_ERR("stream %#x queue %#x buffer count %d out of range", streamId, queueId, record.count);
        return false;
    }
    return true;
}

}  // namespace

int MediaCliBufferAlloc(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record)
{
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(queueId, 1);
    if (buffer == nullptr) {
        char text[kPoolTextLen] = {};
        (void)OsShmAdvancedPrintBufferPool(queueId, text, sizeof(text));
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "buffer state %s", text);
        MEDIA_CLI_ERR("stream %#x queue %#x OsShmAdvancedMemAllocBuffer Failed", streamId, queueId);
        return -1;
    }
    record.count = 1;
    record.buffers[0] = buffer;
    return 0;
}

int MediaCliBufferFree(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record)
{
    /* Frees what the record can hold; a count of 0 or less frees nothing. */
    const i32 max = static_cast<i32>(NUVZ_STREAM_BUFFER_MAX);
    const i32 count = record.count < max ? record.count : max;
    for (i32 i = 0; i < count; ++i) {
        if (OsShmAdvancedMemFreeBuffer(record.buffers[i]) != 0) {
            MEDIA_CLI_ERR("stream %#x queue %#x OsShmAdvancedMemFreeBuffer Failed", streamId, queueId);
            return -1;
        }
    }
    return 0;
}

int MediaCliBufferWrite(u32 streamId, u32 queueId, NuvzOrizaStreamBufferOpt &record)
{
    if (!CheckCount(streamId, queueId, record)) {
        return -1;
    }
    i32 ret = OsShmAdvancedWriteBulkQueue(queueId, record.buffers, static_cast<u32>(record.count));
    if (ret != 0) {
        /* Nothing was queued: the caller still owns every buffer. */
        MEDIA_CLI_ERR("stream %#x queue %#x OsShmAdvancedWriteBulkQueue error %u", streamId,
                      queueId, static_cast<u32>(ret));
        return -1;
    }
    return 0;
}

int MediaCliBufferRead(u32, u32 queueId, NuvzOrizaStreamBufferOpt &record)
{
    u32 max = CountInRange(record.count) ? static_cast<u32>(record.count) : NUVZ_STREAM_BUFFER_MAX;
    u32 got = OsShmAdvancedReadBulkQueue(queueId, record.waitFlag, record.buffers, max);
    record.count = static_cast<i32>(got);
    return 0;
}

int NuvzOrizaStreamTransfer(u32 streamId, u32, NuvzOrizaStreamBufferOpt *record)
{
    MEDIA_CLI_NOTE();
    if (record == nullptr) {
        MEDIA_CLI_ERR("param is NULL");
        return -1;
    }
    u32 queueId = 0;
    int inUse = -1;
    if (FindCached(streamId, queueId, inUse) != 0 && QueryQueueIdByStreamId(streamId, queueId, inUse) != 0) {
        MEDIA_CLI_ERR("QueryQueueIdByStreamId %#x failed", streamId);
        return -1;
    }
    int ret = -1;
    auto handler = MediaCliBufferOptHandlers.find(record->operation);
    if (handler == MediaCliBufferOptHandlers.end()) {
        MEDIA_CLI_ERR("not support");
    } else {
        ret = handler->second(streamId, queueId, *record);
    }
    EndUse(inUse);
    return ret;
}

void MediaCliShmClientCheck(void)
{
    MEDIA_CLI_NOTE();
    std::string name;
    if (!ReadServerName(name)) {
        MEDIA_CLI_ERR("get server name error");
        return;
    }
    std::lock_guard<std::mutex> lock(MediaCliStreamQueueLock);
    if (MediaCliShmServerName.empty()) {
        if (OsShmAdvancedQueueClientInit(name.c_str()) != 0) {
            MEDIA_CLI_ERR("init client error, server name %s", name.c_str());
            return;
        }
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "init client succeed, server name %s", name.c_str());
        MediaCliShmServerName = name;
        return;
    }
    if (MediaCliShmServerName == name) {
        return;
    }
    /* The server changed: no cached queue id is valid any more, and the map
     * teardown below detaches every queue, a freed stream's too. */
    for (u32 i = 0; i < MEDIA_CLI_STREAM_QUEUE_ENTRIES; ++i) {
        const MediaCliStreamQueueEntry &entry = MediaCliStreamQueueTable[i];
        MEDIA_CLI_ERR("Reset streamId[%#x] queueId[%#x].", entry.streamId, entry.queueId);
        SetEntry(i, 0, 0, entry.bufferPoolId);
        EntryFreedMarks.freed[i].store(false);
    }
    if (OsShmAdvancedQueueDeinit(MediaCliShmServerName.c_str()) != 0) {
        MEDIA_CLI_ERR("deinit client error, old server name %s, new server name %s",
                      MediaCliShmServerName.c_str(), name.c_str());
    }
    if (OsShmAdvancedQueueClientInit(name.c_str()) != 0) {
        MEDIA_CLI_ERR("init client error, server name %s", name.c_str());
        return;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "init client succeed, old server name %s, new server name %s",
                  MediaCliShmServerName.c_str(), name.c_str());
    MediaCliShmServerName = name;
}

void MediaCliStreamQueueRelease(u32 streamId)
{
    MEDIA_CLI_NOTE();
    if (streamId == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(MediaCliStreamQueueLock);
    for (u32 i = 0; i < MEDIA_CLI_STREAM_QUEUE_ENTRIES; ++i) {
        if (MediaCliStreamQueueTable[i].streamId != streamId || EntryFreed(i)) {
            continue;
        }
        /* An operation still runs on the queues: the last one to end detaches them. */
        EntryFreedMarks.freed[i].store(true);
        if (EntryRunning(i) == 0) {
            DetachEntry(i);
        }
        return;
    }
}

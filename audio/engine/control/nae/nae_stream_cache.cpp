/*
 * The cache queues in which data the engine produces for a send stream
 * waits for NAEStreamRead, NAEOnData that fills them, and the switch
 * task's stop and start of send streams.
 *
 * A cache is a routing queue of nodes from the 1 KiB and 2 KiB pools; a
 * node carries its byte length in samplesPerChannel. A packet that did not
 * fit a reader's buffer is held first in line for the next read, in a slot
 * of its cache that readers and the clearing switch task swap atomically.
 */
#include <atomic>
#include <cstring>

#include "auds_queue.h"
#include "nae_internal.h"
#include "nae_stream.h"
#include "nae_stream_internal.h"

namespace {

static_assert(Q_NAE_ENCODE_29 - Q_NAE_ENCODE_0 == 29, "one encode cache per rtp channel");
static_assert(Q_NAE_RAW_1 == Q_NAE_RAW_0 + 1 && Q_NAE_VAD_1 == Q_NAE_VAD_0 + 1, "two raw and two vad caches");

const char kFile[] = "nae_stream_cache.cpp";

struct Cache {
    std::atomic<AcmStQueHeader *> held{nullptr};
};

Cache g_caches[AUD_QUE_NUM];

u8 *DataOf(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

// Returns the held node and the nodes waiting in queue queId to their
// pools; how many.
u32 ClearCache(AcmQueHander *handle, u32 queId, Cache *cache)
{
    u32 cleared = 0;
    AcmStQueHeader *held = cache->held.exchange(nullptr, std::memory_order_acq_rel);
    if (held != nullptr) {
        (void)AcmQueReturnEx(handle, held, kFile, __LINE__);
        cleared++;
    }
    u32 err = 0;
    cleared += AcmQueGetQNodeNum(handle, queId, &err);
    (void)AcmClearQueNodeEx(handle, queId, kFile, __LINE__);
    return cleared;
}

// A full cache loses its oldest packet; false when it could not.
bool DropOldest(AcmQueHander *handle, u32 queId)
{
    NAE_TRACE_WARN("[%s]NAECacheData que is full", "NAECacheData");
    u32 err = 0;
    AcmStQueHeader *oldest = AcmQueGetEx(handle, queId, &err, kFile, __LINE__);
    if (oldest == nullptr) {
        NAE_TRACE_ERR("[%s]NAECacheData try get full node of %d failed: %d.", "NAECacheData", static_cast<int>(queId),
                      static_cast<int>(err));
        return false;
    }
    const u32 ret = AcmQueReturnEx(handle, oldest, kFile, __LINE__);
    if (ret != ACM_QUE_OK) {
        NAE_TRACE_ERR("[%s]NAECacheData return full node of %d failed: %d", "NAECacheData", static_cast<int>(queId),
                      static_cast<int>(ret));
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

u32 NAEGetCacheQueId(u32 type, u32 channel)
{
    if (type >= NAE_STREAM_TYPE_NUM || channel >= NAE_STREAM_SLOT_NUM) {
        return AUD_QUE_NUM;
    }
    if (type == NAE_STREAM_RTP) {
        return Q_NAE_ENCODE_0 + channel;
    }
    if (type == NAE_STREAM_RAW && channel < 2) {
        return Q_NAE_RAW_0 + channel;
    }
    if (type == NAE_STREAM_VAD && channel < 2) {
        return Q_NAE_VAD_0 + channel;
    }
    return Q_DEC_OUT00_F;
}

u32 NAEGetCacheSrc(u32 length, u32 *sizeOut)
{
    u32 pool = AUD_QUE_NUM;
    u32 size = 0;
    if (length <= NAE_CACHE_SMALL) {
        pool = Q_DATA_1K_E;
        size = NAE_CACHE_SMALL;
    } else if (length <= NAE_CACHE_LARGE) {
        pool = Q_DATA_2K_E;
        size = NAE_CACHE_LARGE;
    }
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    return pool;
}

u32 NAEGetCacheNum(u32 type, u32 channel)
{
    const u32 queId = NAEGetCacheQueId(type, channel);
    AcmQueHander *handle = AudsQueHandlePtr();
    if (queId >= AUD_QUE_NUM || handle == nullptr) {
        return 0;
    }
    u32 err = 0;
    const u32 held = g_caches[queId].held.load(std::memory_order_acquire) != nullptr ? 1u : 0u;
    return AcmQueGetQNodeNum(handle, queId, &err) + held;
}

void NAECacheData(const void *data, u32 length, u32 type, u32 channel)
{
    const u32 queId = NAEGetCacheQueId(type, channel);
    AcmQueHander *handle = AudsQueHandlePtr();
    if (queId >= AUD_QUE_NUM || handle == nullptr || data == nullptr) {
        return;
    }
    u32 err = 0;
    u32 size = 0;
    const u32 pool = NAEGetCacheSrc(length, &size);
    AcmStQueHeader *node = pool < AUD_QUE_NUM ? AcmQueGetEx(handle, pool, &err, kFile, __LINE__) : nullptr;
    if (node == nullptr) {
        NAE_TRACE_ERR("[%s]get buffer from que node failed, from bufQueId: %d, bufSize: %d, error: %d", __func__,
                      static_cast<int>(pool), static_cast<int>(size), static_cast<int>(err));
        return;
    }
    std::memcpy(DataOf(node), data, length);  // length <= size: the pool was chosen by it
    node->samplesPerChannel = length;
    u32 posted = AcmQuePostEx(handle, node, queId);
    if (posted == ACM_QUE_ERR_FULL && DropOldest(handle, queId)) {
        posted = AcmQuePostEx(handle, node, queId);
    }
    if (posted != ACM_QUE_OK) {
        NAE_TRACE_ERR("[%s]NAECacheData post to que %d failed: %d", __func__, static_cast<int>(queId),
                      static_cast<int>(posted));
        const u32 back = AcmQueReturnEx(handle, node, kFile, __LINE__);
        if (back != ACM_QUE_OK) {
            NAE_TRACE_ERR("[%s]NAECacheData return que node failed: %d", __func__, static_cast<int>(back));
        }
    }
}

i32 NAEReadFromCache(void *buffer, u32 size, u32 type, u32 channel)
{
    const u32 queId = NAEGetCacheQueId(type, channel);
    AcmQueHander *handle = AudsQueHandlePtr();
    if (queId >= AUD_QUE_NUM || handle == nullptr || buffer == nullptr) {
        return NAE_STREAM_FAILED;
    }
    Cache &cache = g_caches[queId];
    AcmStQueHeader *node = nullptr;
    if (cache.held.load(std::memory_order_acquire) != nullptr) {
        node = cache.held.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (node == nullptr) {
        u32 err = 0;
        node = AcmQueGetEx(handle, queId, &err, kFile, __LINE__);
        if (node == nullptr) {
            return NAE_STREAM_FAILED;
        }
    }
    const u32 length = node->samplesPerChannel;
    if (length > size) {
        // Kept for a read with room for it; a second reader's held packet
        // already there wins, and this one is dropped.
        AcmStQueHeader *none = nullptr;
        if (!cache.held.compare_exchange_strong(none, node, std::memory_order_acq_rel)) {
            NAE_TRACE_ERR("[%s]NAEReadFromCache drops a packet of %u bytes of %d", __func__, length,
                          static_cast<int>(queId));
            (void)AcmQueReturnEx(handle, node, kFile, __LINE__);
        }
        return NAE_STREAM_FAILED;
    }
    std::memcpy(buffer, DataOf(node), length);
    const u32 ret = AcmQueReturnEx(handle, node, kFile, __LINE__);
    if (ret != ACM_QUE_OK) {
        NAE_TRACE_ERR("[%s]NAEReadFromCache return full node of %d failed: %d", __func__, static_cast<int>(queId),
                      static_cast<int>(ret));
        return NAE_STREAM_FAILED;
    }
    return static_cast<i32>(length);
}

void NAEOnData(const void *data, u32 length, u32 type, u32 channel)
{
    NAEStream *stream = NAEStreamEntry(NAE_STREAM_SEND, type, channel);
    if (stream == nullptr) {
        NAE_TRACE_ERR("[%s]invalid rtp stream type: %d, channel: %d", __func__, static_cast<int>(type),
                      static_cast<int>(channel));
        return;
    }
    if (stream->inUse.load(std::memory_order_acquire) != 1) {
        NAE_TRACE_ERR("[%s]invalid rtp stream for type: %d, channel: %d", __func__, static_cast<int>(type),
                      static_cast<int>(channel));
        return;
    }
    AudmTraceInfoPeriodPrintf(&stream->traceCounter, AUD_TRACE_INFO, __FILE__, __LINE__,
                              "[%s]rtp stream type: %s:%d, channel: %d, len: %d", __func__, NAEStreamTypeName(type),
                              static_cast<int>(type), static_cast<int>(channel), static_cast<int>(length));
    if (data == nullptr || stream->sendStopped.load(std::memory_order_acquire) != 0) {
        return;
    }
    u32 streamIndex = 0;
    if (NAEStreamReadCallbackSet() != 0) {
        {
            std::lock_guard<std::mutex> guard(stream->lock);
            streamIndex = stream->attr.streamIndex;
        }
        (void)NAEOnStramReadCallback(type, streamIndex, data, length);
        return;
    }
    NAECacheData(data, length, type, channel);
}

u32 AudSwhStopSendStream(const AudioMsg *msg)
{
    const u32 channel = msg != nullptr ? static_cast<u32>(msg->sdwParam1) : 0u;
    const u32 type = msg != nullptr ? static_cast<u32>(msg->sdwParam2) : NAE_STREAM_TYPE_NUM;
    NAEStream *stream = msg != nullptr && msg->sdwParam1 < NAE_STREAM_SLOT_NUM && msg->sdwParam2 < NAE_STREAM_TYPE_NUM
                            ? NAEStreamEntry(NAE_STREAM_SEND, type, channel)
                            : nullptr;
    if (stream == nullptr) {
        NAE_LOG_ERR("Stop Send Stream[type:%s channel:%d] failed", NAEStreamTypeName(type), static_cast<int>(channel));
        return 1;
    }
    stream->sendStopped.store(1, std::memory_order_release);
    NAE_LOG_INFO("Stop Send Stream[type:%s channel:%d] success", NAEStreamTypeName(type), static_cast<int>(channel));
    return 0;
}

u32 AudSetOutStreamStart(const AudioMsg *msg)
{
    if (msg == nullptr || msg->sdwParam1 >= NAE_STREAM_SLOT_NUM) {
        NAE_LOG_ERR("Start Send Stream[type:rtp channel:%d] failed",
                    msg != nullptr ? static_cast<int>(msg->sdwParam1) : -1);
        return 1;
    }
    const auto channel = static_cast<u32>(msg->sdwParam1);
    const u32 stop = msg->sdwParam2 != 0 ? 0u : 1u;
    u32 cleared = 0;
    const u32 queId = NAEGetCacheQueId(NAE_STREAM_RTP, channel);
    AcmQueHander *handle = AudsQueHandlePtr();
    if (handle != nullptr) {
        cleared = ClearCache(handle, queId, &g_caches[queId]);
    }
    NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTP, channel)->sendStopped.store(stop, std::memory_order_release);
    NAE_LOG_INFO("Stop[%u] Send Stream[type:rtp channel:%d] success, clear queCache:%u", stop,
                 static_cast<int>(channel), cleared);
    return 0;
}

}  // extern "C"

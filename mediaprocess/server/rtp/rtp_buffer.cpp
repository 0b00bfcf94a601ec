/*
 * RTP buffers over the OS layer's shared-memory buffer queues: the server's
 * pool "RtpPool", the buffer operations the stack and the stream layer use,
 * the queue wrappers with their counters and the debug texts. Lengths and
 * head offsets that come through shared memory are checked against the
 * block of the buffer's pool before a packet is handed on or copied.
 */
#include "rtp_buffer.h"

#include <string.h>

#include "media_process_log.h"
#include "mp_log_repeat.h"
#include "rtp_util.h"

// Wraps the shared-memory buffer queues for RTP packets: one reference-counted pool supplies the
// buffers, and the queue calls move them and count the results. Adding the pool publishes its id,
// and allocation reads that id on every call, so it fails until a pool exists. Packets read from a
// queue pass a bounds check before the caller sees them, and those that fail are freed and counted
// as read errors. Pool references change on one task only, while the id and the counters are
// atomic because other threads use them. Shutdown destroys the pool first and then detaches from
// the queue server.
#define MP_LOG_SOURCE "rtp_buffer"
#define BUF_LOG(level, fmt, ...) MediaProLog((level), "RtpBuffer", MP_LOG_SOURCE, __LINE__, fmt, ##__VA_ARGS__)
#define BUF_LOG_REPEATED(level, fmt, ...) OS_LOG_REPEATED(BUF_LOG, level, fmt, ##__VA_ARGS__)

// 0 means that there is no pool. Code in this file goes through PoolId and SetPoolId, whose
// acquire and release pair lets a thread that sees the id also see the set-up done before it was
// published.
u32 g_RtpPoolId;

namespace {

u32 g_poolRef; /* changed only on the server's message task */
char g_serverName[RTP_BUFFER_SERVER_NAME_LEN];
RtpBufferPoolTotals g_totals;
RtpBufferQueueRecord g_records[RTP_BUFFER_QUEUE_RECORDS];

void Count(u32 *counter, u32 n = 1)
{
    // Relaxed order is enough for statistics: no increment is lost, but a counter says nothing
    // about the order of other memory accesses. The values wrap at 32 bits.
    __atomic_fetch_add(counter, n, __ATOMIC_RELAXED);
}

u32 Load(const u32 *counter)
{
    return __atomic_load_n(counter, __ATOMIC_RELAXED);
}

u32 PoolId()
{
    return __atomic_load_n(&g_RtpPoolId, __ATOMIC_ACQUIRE);
}

void SetPoolId(u32 id)
{
    __atomic_store_n(&g_RtpPoolId, id, __ATOMIC_RELEASE);
}

RtpBufferQueueRecord &Record(u32 queueId)
{
    // The mask keeps any queue id inside the array, which works only while
    // RTP_BUFFER_QUEUE_RECORDS is a power of two. Ids that are equal in the masked bits share one
    // record and their counts add up.
    return g_records[queueId & (RTP_BUFFER_QUEUE_RECORDS - 1)];
}

u32 BufferIdOf(u32 queueId, u32 index)
{
    // The shift drops the upper 16 bits of the queue id: queue 0x50003 becomes 0x30000 before the
    // index is put into the lower half.
    return ((queueId << 16) & OS_SHM_BUFF_ID_QUEUE_MASK) | (index & OS_SHM_BUFF_INDEX_MASK);
}

/* The pool handle of a buffer that this process reaches under its own id. */
OsShmQueInfo *PoolOf(RTP_BUFFER *buf)
{
    OsShmQueInfo *handle = nullptr;
    // The id lies in the buffer itself, in shared memory, so it is looked up and the result
    // compared with the pointer at hand. An id that leads to another buffer, or to none, yields no
    // pool.
    if (buf == nullptr || OsShmAdvancedBufferPtr(buf->buffId, &handle) != buf) {
        return nullptr;
    }
    return handle;
}

/* The head offset and the length stay inside the block of the buffer's pool. */
bool Fits(const OsShmQueInfo *handle, const RTP_BUFFER *buf)
{
    if (handle == nullptr || handle->pool == nullptr || buf == nullptr) {
        return false;
    }
    // The sum is taken in 64 bits because a 32-bit one could wrap: length 0xFFFFFFF0 with a head
    // of 0x20 would come out as 0x10 and pass.
    return static_cast<u64>(buf->headRoom) + buf->dataLen <= handle->pool->buffSize;
}

/* Keeps the buffers that fit their blocks; the others go back to their pool. */
u32 KeepSound(u32 queueId, RTP_BUFFER **bufs, u32 got)
{
    // Kept pointers move to the front in their old order; kept never passes i, so no unread entry
    // is overwritten. Of three buffers with a bad second one, the first and third end up in slots
    // 0 and 1 and the result is 2. Slots from the result on hold stale pointers.
    u32 kept = 0;
    for (u32 i = 0; i < got; i++) {
        RTP_BUFFER *buf = bufs[i];
        if (Fits(PoolOf(buf), buf)) {
            bufs[kept++] = buf;
            continue;
        }
        BUF_LOG_REPEATED(MP_LOG_ERROR, "queue %#x buffer %#x length %u at %u runs past its block", queueId, buf->buffId,
                         buf->dataLen, static_cast<u32>(buf->headRoom));
        Count(&Record(queueId).readErr);
        // The caller never learns of this buffer, so it would stay allocated if it were not
        // released here.
        RtpFreeBuffer(buf);
    }
    return kept;
}

}  // namespace

/* ---- buffers ---- */

RTP_BUFFER *RtpAllocBufferType(void)
{
    u32 pool = PoolId();
    if (pool == 0) {
        return nullptr;
    }
    RTP_BUFFER *buf = OsShmAdvancedMemAllocBuffer(pool, 0);
    if (buf == nullptr) {
        return nullptr;
    }
    // In a new buffer the length and the head offset together give its whole room. The sum is
    // stored by memcpy because its place is a byte position inside a reserved field.
    u32 size = buf->dataLen + buf->headRoom;
    memcpy(buf->rsv0 + 4, &size, sizeof(size));
    Count(&g_totals.malloc);
    return buf;
}

void RtpFreeBuffer(RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return;
    }
    // Only the release of the last reference counts as a free. The reference count is read before
    // the call because the buffer may no longer be ours afterwards.
    if (__atomic_load_n(&buf->refCnt, __ATOMIC_RELAXED) == 1) {
        Count(&g_totals.free);
    }
    (void)OsShmAdvancedMemFreeBuffer(buf);
}

RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *buf)
{
    return buf == nullptr ? nullptr : OsShmMemCopyBuffer(buf);
}

RTP_BUFFER *RtpNextBuffer(RTP_BUFFER *buf)
{
    return OsShmMemGetNextBuffer(buf);
}

RTP_BUFFER *RtpPrevBuffer(RTP_BUFFER *buf)
{
    return OsShmMemGetPrevBuffer(buf);
}

u32 RtpBufferWriteExtra(RTP_BUFFER *buf, const void *src, u32 n)
{
    // A null source is accepted together with length 0, which clears the stored length and leaves
    // the extra bytes as they are.
    if (buf == nullptr || n > RTP_BUFFER_EXTRA_MAX || (src == nullptr && n != 0)) {
        return 1;
    }
    if (n != 0) {
        memcpy(buf->extra, src, n);
    }
    // Only the length modulo 64 is kept, as it shares one byte with the flags: 20 is stored as 20
    // and 70 as 6. A multiple of 64 would read as no extra data, so it is stored as 1.
    u32 stored = n % 64u;
    if (stored == 0 && n != 0) {
        stored = 1;
    }
    // The encrypted and peeked flags survive the rewrite; only the length part of the byte is
    // replaced.
    buf->extraLen = static_cast<u8>((buf->extraLen & (RTP_BUFFER_ENCRYPTED | RTP_BUFFER_PEEKED)) |
                                    (stored << RTP_BUFFER_EXTRA_SHIFT));
    return 0;
}

// The pointer handed out leads into the buffer itself, so it may be used only while the caller
// holds the buffer. For a null buffer it is not set.
u32 RtpBufferGetExtra(RTP_BUFFER *buf, u8 **out)
{
    if (buf == nullptr) {
        return 0;
    }
    if (out != nullptr) {
        *out = buf->extra;
    }
    return static_cast<u32>(buf->extraLen) >> RTP_BUFFER_EXTRA_SHIFT;
}

u32 RtpBufferSeqNum(const RTP_BUFFER *buf)
{
    // The sequence number is carried in memSize, and RtpBufferTm likewise reads the time from
    // allocTime; code that writes these fields changes what both return.
    return buf == nullptr ? 0 : buf->memSize;
}

u32 RtpBufferTm(const RTP_BUFFER *buf)
{
    return buf == nullptr ? 0 : buf->allocTime;
}

u32 RtpBufferCapacity(const RTP_BUFFER *buf)
{
    // Counts from the current data start to the end of the block, so after a seek of 12 from the
    // block start the capacity is 12 smaller.
    return buf == nullptr ? 0 : RTP_BUFFER_BLOCK_SIZE - buf->headRoom;
}

// Moves the data start by at most what is there and returns the signed distance really moved. With
// 100 bytes and no head, a seek of 12 leaves 88 bytes and a head of 12; a following seek of -20
// goes back only 12, returns -12 and restores the 100 bytes.
i32 RtpBufferSeek(RTP_BUFFER *buf, i32 n)
{
    if (buf == nullptr || n == 0) {
        return 0;
    }
    if (n > 0) {
        u32 step = static_cast<u32>(n) < buf->dataLen ? static_cast<u32>(n) : buf->dataLen;
        buf->pData += step;
        buf->dataLen -= step;
        buf->headRoom = static_cast<u8>(buf->headRoom + step);
        return static_cast<i32>(step);
    }
    // Negating INT32_MIN overflows a signed integer, so its magnitude is written out.
    u32 back = n == INT32_MIN ? 0x80000000u : static_cast<u32>(-n);
    u32 step = back < buf->headRoom ? back : buf->headRoom;
    buf->pData -= step;
    buf->dataLen += step;
    buf->headRoom = static_cast<u8>(buf->headRoom - step);
    return -static_cast<i32>(step);
}

void RtpBufferRewind(RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return;
    }
    // The head offset is used for both the pointer and the length, so it must be cleared last.
    buf->pData -= buf->headRoom;
    buf->dataLen += buf->headRoom;
    buf->headRoom = 0;
}

u32 RtpBufferOfServerPool(const RTP_BUFFER *buf)
{
    const u32 pool = PoolId();
    // The id is rebuilt from the pool and the buffer's index and compared as a whole. Without a
    // pool the answer is 0 for any buffer.
    return buf != nullptr && pool != 0 && buf->buffId == BufferIdOf(pool, buf->index) ? 1u : 0u;
}

u32 RtpDeepCopyBuffer(RTP_BUFFER *src, RTP_BUFFER *dst)
{
    if (src == nullptr || dst == nullptr) {
        return 1;
    }
    OsShmQueInfo *srcPool = PoolOf(src);
    OsShmQueInfo *dstPool = PoolOf(dst);
    // Both buffers are checked before either is touched, since the copy below relies on their
    // offsets and lengths.
    if (!Fits(srcPool, src) || !Fits(dstPool, dst)) {
        BUF_LOG_REPEATED(MP_LOG_ERROR, "copy of buffer %#x to %#x refused: a length runs past its block", src->buffId,
                         dst->buffId);
        return 1;
    }
    // The source is only read: it may be a packet that a jitter buffer
    // still holds and other threads walk under the stream lock, while the
    // client's read copies it without that lock.
    // The room of dst is its block, not the length of what it held last: a
    // reader that reuses its buffers gets a long packet after a short one.
    const u32 head = src->headRoom;
    const u8 *srcBlock = src->pData - head;
    const u32 srcLen = src->dataLen + head;
    RtpBufferRewind(dst);
    // After the rewind the length covers the old head too, so the old packet is wiped from the
    // block start. When 300 bytes replace 1200, no old bytes remain behind the new ones.
    memset(dst->pData, 0, dst->dataLen);
    // The two buffers may come from pools with different block sizes. At this point dst is already
    // rewound and wiped, so on this failure its former packet is gone.
    if (srcLen > dstPool->pool->buffSize) {
        return 1;
    }
    memcpy(dst->pData, srcBlock, srcLen);
    // The full length has to be set before the seek, which moves no further than dataLen. A source
    // with head 12 and 88 bytes copies 100 bytes, and the seek then leaves dst with the same 12
    // and 88. Sequence number, time and extra data are not copied here.
    dst->dataLen = srcLen;
    RtpBufferSetEncrypted(dst, RtpBufferEncrypted(src));
    (void)RtpBufferSeek(dst, static_cast<i32>(head));
    return 0;
}

RTP_BUFFER *RtpGetBufferByIndex(u32 id)
{
    // Index 0 stands for no buffer, whatever queue the id names.
    if ((id & OS_SHM_BUFF_INDEX_MASK) == 0) {
        return nullptr;
    }
    // An id without a queue part is a bare index and is taken to mean the server's own pool.
    if ((id >> 16) == 0) {
        id = BufferIdOf(PoolId(), id);
    }
    return OsShmAdvancedBufferPtr(id, nullptr);
}

u8 *RtpApiGetBufferData(RTP_BUFFER *buf)
{
    OsShmQueInfo *handle = PoolOf(buf);
    // A null buffer ends here too, because PoolOf gives no handle for it.
    if (!Fits(handle, buf)) {
        return nullptr;
    }
    return OSGetBufferDataMapAddr(handle->pool, buf);
}

void *RtpApiAllocBuffer(void)
{
    return RtpAllocBufferType();
}

u32 RtpApiFreeBuffer(void *buffer)
{
    // Null is reported as a failure here, while RtpFreeBuffer ignores it silently.
    if (buffer == nullptr) {
        return 1;
    }
    RtpFreeBuffer(static_cast<RTP_BUFFER *>(buffer));
    return 0;
}

RTP_BUFFER *RtpApiCopyBuffer(RTP_BUFFER *buf)
{
    return RtpCopyBuffer(buf);
}

RTP_BUFFER *RtpApiGetNextBuffer(RTP_BUFFER *buf)
{
    return RtpNextBuffer(buf);
}

RTP_BUFFER *RtpApiGetPrevBuffer(RTP_BUFFER *buf)
{
    return RtpPrevBuffer(buf);
}

u32 RtpApiBufferWriteExtra(RTP_BUFFER *buf, const void *src, u32 n)
{
    return RtpBufferWriteExtra(buf, src, n);
}

u32 RtpApiBufferGetExtra(RTP_BUFFER *buf, u8 **out)
{
    return RtpBufferGetExtra(buf, out);
}

u32 RtpApiGetSeqNum(const RTP_BUFFER *buf)
{
    return RtpBufferSeqNum(buf);
}

i32 RtpApiSeekBuffer(RTP_BUFFER *buf, i32 n)
{
    return RtpBufferSeek(buf, n);
}

u32 RtpApiDeepCopyBuffer(RTP_BUFFER *src, RTP_BUFFER *dst)
{
    return RtpDeepCopyBuffer(src, dst);
}

/* ---- queues ---- */

u32 RtpApiWriteBufferQue(u32 queueId, RTP_BUFFER *buf)
{
    return RtpApiWriteBulkBufferQue(queueId, &buf, 1);
}

u32 RtpApiWriteBulkBufferQue(u32 queueId, RTP_BUFFER **bufs, u32 n)
{
    i32 ret = OsShmAdvancedWriteBulkQueue(queueId, bufs, n);
    // A bulk write is counted as a whole: any nonzero result books all n buffers as write errors.
    // Nothing here frees them in that case.
    if (ret != 0) {
        Count(&Record(queueId).writeErr, n);
        return static_cast<u32>(ret);
    }
    Count(&Record(queueId).writeSuccess, n);
    Count(&g_totals.totalWrite, n);
    return 0;
}

RTP_BUFFER *RtpApiReadBufferQue(u32 queueId, u32 wait)
{
    RTP_BUFFER *buf = nullptr;
    // A read that yields no buffer counts as a read error, even if the queue was merely empty; the
    // bulk read below counts nothing then.
    if (OsShmAdvancedReadBulkQueue(queueId, wait, &buf, 1) != 1) {
        Count(&Record(queueId).readErr);
        return nullptr;
    }
    if (KeepSound(queueId, &buf, 1) != 1) {
        return nullptr;  // counted as a read error there
    }
    Count(&Record(queueId).readSuccess);
    Count(&g_totals.totalRead);
    return buf;
}

u32 RtpApiReadBulkBufferQue(u32 queueId, u32 wait, RTP_BUFFER **bufs, u32 max)
{
    if (bufs == nullptr || max == 0) {
        return 0;
    }
    // The result can be smaller than what was taken from the queue, even 0, since unsound packets
    // are removed. Only the first got entries of bufs may be used.
    u32 got = KeepSound(queueId, bufs, OsShmAdvancedReadBulkQueue(queueId, wait, bufs, max));
    Count(&Record(queueId).readSuccess, got);
    Count(&g_totals.totalRead, got);
    return got;
}

u32 RtpApiActivateBufferQue(u32 queueId, u32 active)
{
    // The record keeps the state last asked for, whatever the queue call returns.
    __atomic_store_n(&Record(queueId).active, static_cast<u8>(active != 0), __ATOMIC_RELAXED);
    return OsShmAdvancedActivateQueue(queueId, active) == 0 ? 0 : 1;
}

void RtpApiRecordWriteBuffer(u32 queueId, u32 ok)
{
    // Books one buffer in the queue's record only; the totals over all queues do not change.
    Count(ok ? &Record(queueId).writeSuccess : &Record(queueId).writeErr);
}

/* ---- pool and attachment ---- */

u32 RtpApiAddBufferPool(u32 bufferNum)
{
    // Only the first reference creates the pool. Later calls just raise the count, and their
    // bufferNum has no effect.
    if (g_poolRef == 0) {
        OsShmQueAttr attr;
        memset(&attr, 0, sizeof(attr));
        memcpy(attr.name, RTP_POOL_NAME, sizeof(RTP_POOL_NAME));
        attr.sizeType = RTP_BUFFER_SIZE_TYPE;
        attr.buffNum = bufferNum;
        u32 id = 0;
        if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0) {
            BUF_LOG(MP_LOG_ERROR, "create pool of %u buffers failed", bufferNum);
            return 1;
        }
        if (OsShmAdvancedInitQueue(id, RTP_POOL_MODULE) != 0) {
            BUF_LOG(MP_LOG_ERROR, "register %s on pool %#x failed", RTP_POOL_MODULE, id);
        }
        // Packets in flight are few beside the pool's count: freed buffers
        // are handed out first, so the pages in use stay those few instead
        // of every buffer's in turn. Holders find their buffers by index and
        // check what they find (the jitter buffer checks the sequence).
        (void)OsShmAdvancedReuseFreedFirst(id);
        // Published only after the set-up calls, because other threads may allocate as soon as
        // they see the id.
        SetPoolId(id);
    }
    // A failed creation returns before this line and leaves no reference, so the call can be
    // repeated.
    g_poolRef++;
    return 0;
}

u32 RtpApiRemoveBufferPool(void)
{
    if (g_poolRef == 0) {
        return 1;
    }
    g_poolRef--;
    if (g_poolRef == 0) {
        u32 id = PoolId();
        // The id is withdrawn before the pool is destroyed, so that allocations starting from now
        // on get null.
        SetPoolId(0);
        (void)OsShmAdvancedDestroyQueue(id, RTP_POOL_MODULE);
    }
    return 0;
}

void RtpApiReInitBufferPool(void)
{
    u32 id = PoolId();
    SetPoolId(0);
    // All references are dropped at once, however many calls added them; a later
    // RtpApiRemoveBufferPool returns 1 until the pool is added again.
    g_poolRef = 0;
    if (id != 0) {
        (void)OsShmAdvancedDestroyQueue(id, RTP_POOL_MODULE);
    }
}

u32 RtpApiGetBufferPool(void)
{
    return PoolId();
}

u32 RtpApiInitBufferQueue(const char *queueServerName)
{
    if (queueServerName == nullptr) {
        BUF_LOG(MP_LOG_ERROR, "serverName is null");
        return 1;
    }
    // The search stops at the array size, and a name that fills the array is refused because its
    // terminator would not fit.
    if (strnlen(queueServerName, sizeof(g_serverName)) >= sizeof(g_serverName)) {
        BUF_LOG(MP_LOG_ERROR, "serverName too long");
        return 1;
    }
    i32 ret = OsShmAdvancedQueueClientInit(queueServerName);
    BUF_LOG(MP_LOG_INFO, "OsShmAdvancedQueueClientInit serverName %s, ret %d", queueServerName, static_cast<int>(ret));
    // The name is remembered only after a successful attach, since RtpApiDeInitBufferQueue uses it
    // to decide whether to detach.
    if (ret == 0) {
        memset(g_serverName, 0, sizeof(g_serverName));
        memcpy(g_serverName, queueServerName, strlen(queueServerName));
        BUF_LOG(MP_LOG_INFO, "g_serverName %s", g_serverName);
    }
    return static_cast<u32>(ret);
}

u32 RtpApiDeInitBufferQueue(void)
{
    // The pool is destroyed while the client is still attached to its queue server.
    RtpApiReInitBufferPool();
    if (g_serverName[0] != '\0') {
        (void)OsShmAdvancedQueueDeinit(g_serverName);
        BUF_LOG(MP_LOG_INFO, "OsShmAdvancedQueueDeinit succeed, serverName %s", g_serverName);
    }
    // With the name cleared, a second call does not detach again.
    memset(g_serverName, 0, sizeof(g_serverName));
    return 0;
}

/* ---- counters and debug texts ---- */

RtpBufferPoolTotals RtpApiGetBufferTotals(void)
{
    RtpBufferPoolTotals t;
    // Each counter is loaded on its own while others may be counting, so the four values need not
    // belong to one moment.
    t.totalRead = Load(&g_totals.totalRead);
    t.totalWrite = Load(&g_totals.totalWrite);
    t.malloc = Load(&g_totals.malloc);
    t.free = Load(&g_totals.free);
    return t;
}

RtpBufferQueueRecord RtpApiGetBufferRecord(u32 queueId)
{
    RtpBufferQueueRecord &r = Record(queueId);
    RtpBufferQueueRecord copy;
    copy.writeSuccess = Load(&r.writeSuccess);
    copy.writeErr = Load(&r.writeErr);
    copy.readSuccess = Load(&r.readSuccess);
    copy.readErr = Load(&r.readErr);
    copy.active = __atomic_load_n(&r.active, __ATOMIC_RELAXED);
    return copy;
}

u32 RtpApiPrintBufferRecordById(u32 queueId, char *out, u32 size)
{
    RtpBufferQueueRecord r = RtpApiGetBufferRecord(queueId);
    RtpBufferPoolTotals t = RtpApiGetBufferTotals();
    return RtpUtilStringCat(out, size,
                            "queue %x, writeSuccess %u, writeErr %u, readSucces %u,readError %u.\r\n total "
                            "read[%u],write[%u],malloc[%u],free[%u]",
                            queueId, r.writeSuccess, r.writeErr, r.readSuccess, r.readErr, t.totalRead, t.totalWrite,
                            t.malloc, t.free);
}

u32 RtpApiStreamLogPrint(u32 queueId, char *out, u32 size)
{
    RtpBufferQueueRecord r = RtpApiGetBufferRecord(queueId);
    return RtpUtilStringCat(out, size, "write queue %u read queue %u", r.writeSuccess, r.readSuccess);
}

u32 RtpApiPrintBufferPool(char *out, u32 size)
{
    return RtpApiPrintBufferPoolById(PoolId(), out, size);
}

u32 RtpApiPrintBufferPoolById(u32 queueId, char *out, u32 size)
{
    // Queue id 0 is what RtpApiPrintBufferPool passes when there is no pool; it ends here with 1
    // and leaves the text untouched.
    if (queueId == 0 || out == nullptr) {
        return 1;
    }
    return OsShmAdvancedPrintBufferPool(queueId, out, size) == 0 ? 0 : 1;
}

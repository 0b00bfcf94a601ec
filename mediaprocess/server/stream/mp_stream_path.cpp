/*
 * The stream layer's data path: the receive thread "RTP_RECV" waits on the
 * sockets of the receive transports and runs the receive passes; the send
 * tick (the thread "RTP_SENDRECV" every 2 ms, or the 10 ms timer on the
 * stream task for product type 0) advances the transports and runs every
 * user's send pass; the client's direct writes and reads go through the
 * same channels, with the payload-type gate and the sequence checks on the
 * receive side. The per-packet procedures and buffer operations are in
 * mp_stream_procs.cpp; pacing and feedback belong to the send-rate
 * strategy.
 *
 * Every pass takes the stream lock (user, then channel) around record
 * access; waits happen only with no lock held.
 */
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "mp_stream_path.h"
#include "nuvi_bytes.h"
#include "os_mem.h"
#include "os_thread.h"
#include "rtp_layer.h"

// Moves packets between the sockets, the RTP channels and the users' queues. On the way in,
// StrmPollTransports lets the transports read their sockets and then moves received packets into
// the server-driven queues through StrmRecvPackets; StrmReadData uses the same step for a client.
// On the way out, StrmUserSendProc first hands queued packets to the channels and then lets the
// pacing code send what the budget allows. Received packets bump an activity counter, by which the
// two threads slow down when idle and StrmNoteActivity wakes the send thread.
#define MP_LOG_SOURCE "mp_stream_path"

namespace {

u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

u64 NowUs()
{
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

/* Microseconds since *last (nominal the first time); *last becomes now. */
u32 ElapsedUs(u64 *last, u32 nominal)
{
    u64 now = NowUs();
    // The exchange is atomic, so callers on two threads get separate intervals and no time is
    // counted twice.
    u64 prev = __atomic_exchange_n(last, now, __ATOMIC_ACQ_REL);
    // A stamp later than now can come from another thread that read the clock in between; the
    // nominal value avoids a wrapped difference.
    if (prev == 0 || now < prev) {
        return nominal;
    }
    u64 d = now - prev;
    return d > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(d);
}

u32 SeqOf(const RTP_BUFFER *buf)
{
    // Bytes 2 and 3 of the RTP header, high byte first; HasRtpHeader must have passed before.
    return NuviLoadBe16(buf->pData + 2);
}

bool HasRtpHeader(const RTP_BUFFER *buf)
{
    return buf != nullptr && buf->pData != nullptr && buf->dataLen >= RTP_HDR_LEN;
}

/* ---- threads ---- */

/* Generation of the send/receive thread: a thread left over from a stop
 * that a new start overtook ends instead of ticking beside the new one. */
u32 g_recvSendGen = 0;

/* Starts a detached thread at the highest FIFO priority; where that is
 * refused it runs at normal priority, said once per thread name. */
int StartRealTimeThread(const char *name, OsThreadEntry entry, void *arg, pthread_t *thread, u8 *refusalLogged)
{
    pthread_attr_t attr;
    if (OsPthreadAttrInit(&attr) != 0) {
        return -1;
    }
    (void)OsPthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    (void)pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);  // the OS wrapper keeps the creator's policy
    (void)OsPthreadAttrSetSchedpolicy(&attr, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = OsSchedGetPriorityMax(SCHED_FIFO);
    (void)OsPthreadAttrSetSchedparam(&attr, &param);
    int rc = OsPthreadCreate(thread, &attr, entry, arg);
    (void)OsPthreadAttrDestroy(&attr);
    // EPERM means that the priority was refused and leads to the second try. Success and other
    // errors go straight back to the caller.
    if (rc != EPERM) {
        return rc;
    }
    if (__atomic_exchange_n(refusalLogged, 1, __ATOMIC_ACQ_REL) == 0) {
        MP_LOG(MP_LOG_WARNING, "thread %s: no right to real-time priority %d, runs at normal priority", name,
               param.sched_priority);
    }
    if (OsPthreadAttrInit(&attr) != 0) {
        return -1;
    }
    (void)OsPthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    rc = OsPthreadCreate(thread, &attr, entry, arg);
    (void)OsPthreadAttrDestroy(&attr);
    return rc;
}

/* Packets moved by the layer; the threads go quiet while it stands still. */
std::atomic<u32> g_activity{0};
// Set by the send thread once it has ticked long enough without activity. StrmNoteActivity reads
// it so that it takes the mutex only when the thread may be waiting.
std::atomic<u8> g_tickQuiet{0};
std::mutex g_quietMutex;
std::condition_variable g_quietCond;

void *StrmRecvThread(void *arg)
{
    StrmRecvThreadManager *mgr = static_cast<StrmRecvThreadManager *>(arg);
    (void)OsPthreadSetName("RTP_RECV");
    u32 seen = g_activity.load(std::memory_order_relaxed);
    u32 still = 0;
    while (__atomic_load_n(&mgr->running, __ATOMIC_ACQUIRE) != 0) {
        // One of three waits is chosen: the screen wait while a screen send is active, the quiet
        // wait after enough rounds without activity, otherwise the normal one.
        u32 timeout = STRM_RECV_POLL_US;
        if (__atomic_load_n(&g_strm.screenSendActive, __ATOMIC_ACQUIRE) != 0) {
            (void)StrmAsyncFunction(StrmScreenSendProc, 0, nullptr, 0);
            timeout = STRM_SCREEN_POLL_US;
        } else if (still >= STRM_QUIET_AFTER_TICKS / 5) {
            timeout = STRM_QUIET_POLL_US;  // a readable socket still ends the wait at once
        }
        __atomic_store_n(&mgr->pollTimeoutUs, timeout, __ATOMIC_RELAXED);
        StrmPollTransports(STRM_TRANS_CLASS_RECV, timeout);
        const u32 now = g_activity.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            still = 0;
        } else if (still < STRM_QUIET_AFTER_TICKS) {
            still++;
        }
    }
    return nullptr;
}

bool RecvSendStopped(u32 gen)
{
    // The flag alone would not do: a quick restart sets it again before the old thread has looked,
    // and only the generation then tells the two apart.
    return __atomic_load_n(&g_strm.recvSendRunning, __ATOMIC_ACQUIRE) == 0 ||
           __atomic_load_n(&g_recvSendGen, __ATOMIC_ACQUIRE) != gen;
}

void *ReceiveSendThread(void *arg)
{
    const u32 gen = static_cast<u32>(reinterpret_cast<uintptr_t>(arg));
    (void)OsPthreadSetName("RTP_SENDRECV");
    u32 seen = g_activity.load(std::memory_order_acquire);
    u32 still = 0;
    for (;;) {
        if (g_tickQuiet.load(std::memory_order_acquire) != 0) {
            std::unique_lock<std::mutex> lock(g_quietMutex);
            (void)g_quietCond.wait_for(lock, std::chrono::microseconds(STRM_QUIET_TICK_US), [&] {
                // Checked before waiting and after each wakeup, so activity noted just before the
                // wait is not missed and a spurious wakeup does not cause a tick.
                return g_activity.load(std::memory_order_acquire) != seen || RecvSendStopped(gen);
            });
        } else {
            (void)CycleDelayWaitTime(STRM_SENDRECV_PERIOD_US);
        }
        // Tested after the wait, so a thread that was stopped or overtaken while it slept does not
        // tick again.
        if (RecvSendStopped(gen)) {
            break;
        }
        StrmTick();
        const u32 now = g_activity.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            still = 0;
            g_tickQuiet.store(0, std::memory_order_release);
        } else if (still < STRM_QUIET_AFTER_TICKS && ++still == STRM_QUIET_AFTER_TICKS) {
            g_tickQuiet.store(1, std::memory_order_release);
        }
    }
    // The flag must not outlive the thread, or a new one would begin with the long wait.
    g_tickQuiet.store(0, std::memory_order_release);
    MP_LOG(MP_LOG_INFO, "end tread");
    return nullptr;
}

/* ---- receive passes ---- */

void ReportToQueueStream(void *ctx, u32 gap)
{
    // The queue pass takes no channel lock of its own, so this goes by stream number through a
    // call that looks the channel up and locks it.
    StreamUpdateContinueLostNum(*static_cast<u32 *>(ctx), gap);
}

void ReportToRtp(void *ctx, u32 gap)
{
    // The client read already holds the channel lock, so the RTP handle is used directly.
    RtpRecvContinueLostNum(*static_cast<u32 *>(ctx), gap);
}

/* Server-driven receive queues. */
void strmRecvCheckSeqContinus(StrmQueueEntry *entry, RTP_BUFFER **bufs, u32 n)
{
    u32 strmNo = entry->strmNo;
    StrmCheckSeqRun(strmNo, &entry->lastSeq, bufs, n, ReportToQueueStream, &strmNo);
}

/* Client reads, under the channel lock. */
void StrmRecvCheckSeqContinus(StrmChannel *channel, RTP_BUFFER **bufs, u32 n)
{
    u32 rtp = Handle(channel->rtp);
    StrmCheckSeqRun(channel->strmNo, &channel->lastReadSeq, bufs, n, ReportToRtp, &rtp);
}

/* Up to max packets of the channel: its receive function, else the RTP
 * instance one at a time. */
u32 StrmRecvPackets(StrmChannel *channel, RTP_BUFFER **bufs, u32 max)
{
    u32 n = 0;
    if (channel->recvFn != nullptr) {
        n = channel->recvFn(channel->strmNo, reinterpret_cast<void **>(bufs), max);
        // A receive function could report more than was asked; the callers index fixed arrays with
        // this count.
        return n < max ? n : max;
    }
    // Stops at the first empty or refused read. StreamRecvBuffer applies the payload-type gate to
    // every packet, so a change of type can end the batch midway.
    while (n < max && StreamRecvBuffer(channel->strmNo, &bufs[n], RTP_RECV_IN_ORDER) == 0) {
        n++;
    }
    return n;
}

// Queues for which this is true get their packets through StrmDeepWriteBulkBufferQue; the others
// are given the buffers themselves.
bool StrmQueueHasOwnPool(const StrmUser *user, u32 strmNo)
{
    u32 type = MP_STRM_TYPE(strmNo);
    if (user->userType == MP_USER_WIREDLESS) {
        return type == MP_SESSION_VIDEO;
    }
    return user->userType == MP_USER_CONF && (type == MP_SESSION_VIDEO || type == MP_SESSION_AUX) &&
           RtpUtilGetProduct() == STRM_PRODUCT_DEFAULT;
}

/* A buffer the queue may own alone. A packet the RTP instance still keeps
 * in its receive buffer is linked there; a reader of the queue re-links
 * what it reads, so such a packet goes in as a private copy. Null when no
 * copy could be made (the packet is dropped). */
RTP_BUFFER *StrmUnsharedBuffer(RTP_BUFFER *buf)
{
    // A single reference means that nobody else holds the buffer, so it is passed on as it is.
    if (__atomic_load_n(&buf->refCnt, __ATOMIC_ACQUIRE) <= 1) {
        return buf;
    }
    RTP_BUFFER *copy = RtpAllocBufferType();
    if (copy == nullptr || RtpDeepCopyBuffer(buf, copy) != 0) {
        MP_LOG_REPEATED(MP_LOG_ERROR, "alloc buffer error");
        RtpFreeBuffer(copy);
        copy = nullptr;
    }
    RtpFreeBuffer(buf);
    return copy;
}

/* One pass of a receive stream into its queue: the packets moved. */
u32 StrmRecvToQueue(StrmUser *user, StrmQueueEntry *entry)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(entry->strmNo);
    if (channel == nullptr) {
        return 0;
    }
    RTP_BUFFER *bufs[STRM_PASS_MAX];
    u32 n = StrmRecvPackets(channel, bufs, STRM_PASS_MAX);
    if (n == 0) {
        return 0;
    }
    // The check reads the headers, so it comes before the buffers are handed to the queue.
    strmRecvCheckSeqContinus(entry, bufs, n);
    if (StrmQueueHasOwnPool(user, entry->strmNo)) {
        (void)StrmDeepWriteBulkBufferQue(entry->queueId, bufs, n);
        return n;
    }
    u32 kept = 0;
    for (u32 i = 0; i < n; i++) {
        RTP_BUFFER *own = StrmUnsharedBuffer(bufs[i]);
        if (own != nullptr) {
            // Closes gaps in place: if the second of 3 packets could not be copied, the first and
            // third end up at 0 and 1.
            bufs[kept++] = own;
        }
    }
    if (RtpApiWriteBulkBufferQue(entry->queueId, bufs, kept) != 0) {
        for (u32 i = 0; i < kept; i++) {
            RtpFreeBuffer(bufs[i]);
        }
    }
    // Counts what was read, dropped packets included, because StrmRecvToQueueLoop takes a full
    // batch as the sign that more may be waiting.
    return n;
}

u32 StrmRecvToQueueLoop(StrmUser *user, StrmQueueEntry *entry)
{
    u32 moved = 0;
    // The pass limit keeps one busy stream from holding the user lock while the others wait.
    for (u32 pass = 0; pass < STRM_RECV_PASSES; pass++) {
        u32 n = StrmRecvToQueue(user, entry);
        moved += n;
        if (n != STRM_PASS_MAX) {
            break;
        }
    }
    return moved;
}

u32 StrmUserRecvQueueProc(StrmUser *user)
{
    u32 moved = 0;
    if (!StrmLockUser(user)) {
        return 0;
    }
    for (u32 q = 0; q < user->queueNum && q < STRM_QUEUE_NUM; q++) {
        StrmQueueEntry *entry = &user->queues[q];
        // Streams that the client reads itself through StrmReadData are left alone, or this pass
        // would take their packets.
        if (MP_STRM_DIR(entry->strmNo) == MP_DIR_RECV && entry->serverTransfer != 0) {
            moved += StrmRecvToQueueLoop(user, entry);
        }
    }
    StrmUnlockUser(user);
    return moved;
}

/* ---- send passes ---- */

struct SendGroup {
    // Reading a queue takes the packets out of it, so streams that share one must be gathered
    // first and served from a single read.
    u32 queueId;
    u32 count; /* may pass 12: such a group sends nothing */
    u32 streams[STRM_GROUP_STREAMS];
};

/* Sends the packets of one queue on every stream it feeds. */
void strmSendData(u32 queueId, const u32 *streams, u32 count)
{
    if (count > STRM_GROUP_STREAMS) {
        MP_LOG_REPEATED(MP_LOG_ERROR, "over max streamNum %u!", count);
        return;
    }
    if (count == 0) {
        return;
    }
    RTP_BUFFER *pkts[STRM_PASS_MAX];
    u32 n = RtpApiReadBulkBufferQue(queueId, 0, pkts, STRM_PASS_MAX);
    if (n > STRM_PASS_MAX) {
        n = STRM_PASS_MAX;
    }
    if (count > 1) {
        // protected once, sent on every stream
        StrmChannel *first = StrmCheckChannelByStrmNo(streams[0]);
        for (u32 i = 0; i < n; i++) {
            RTP_BUFFER *prot = RtpAllocBufferType();
            // Starts as failed, so without a buffer or a channel the packet stays as it was read.
            volatile u32 status = TRANS_CRYPTO_FAILED;
            if (prot != nullptr && first != nullptr) {
                strmEncryptRtpWithChannel(first, TRANS_DIR_ENCRYPT, pkts[i], prot, &status);
            }
            if (status == TRANS_CRYPTO_DONE) {
                RtpBufferSetEncrypted(prot, 1);
                RtpFreeBuffer(pkts[i]);
                pkts[i] = prot;
            } else {
                RtpFreeBuffer(prot);
            }
        }
    }
    // A queue with a pool of its own (the RTP channel's) hands over buffers
    // that the stream's send buffer could not find again by their pool
    // index: they go into buffers of the server's pool, or no NACK is ever
    // answered.
    for (u32 i = 0; i < n; i++) {
        if (RtpBufferOfServerPool(pkts[i]) != 0) {
            continue;
        }
        RTP_BUFFER *own = RtpAllocBufferType();
        if (own == nullptr || RtpDeepCopyBuffer(pkts[i], own) != 0) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "error copy %#x into the pool", queueId);
            RtpFreeBuffer(own);
            continue;
        }
        RtpFreeBuffer(pkts[i]);
        pkts[i] = own;
    }
    for (u32 i = 0; i < n; i++) {
        RTP_BUFFER *per[STRM_GROUP_STREAMS] = {};
        // The first stream takes the packet itself and the others get copies, so 3 streams cost 2
        // copies per packet. A null entry is a failed copy: that stream loses the packet, the
        // others do not.
        per[0] = pkts[i];
        // copies first: a send rewrites the header in place
        for (u32 s = 1; s < count; s++) {
            RTP_BUFFER *copy = RtpAllocBufferType();
            if (copy == nullptr) {
                MP_LOG_REPEATED(MP_LOG_ERROR, "alloc buffer error");
                continue;
            }
            if (RtpDeepCopyBuffer(pkts[i], copy) != 0) {
                MP_LOG_REPEATED(MP_LOG_ERROR, "error copy %#x, stream %#x", queueId, streams[s]);
                RtpFreeBuffer(copy);
                continue;
            }
            per[s] = copy;
        }
        for (u32 s = 0; s < count; s++) {
            if (per[s] != nullptr) {
                (void)StrmSendBufferTaken(streams[s], per[s]);
            }
        }
    }
}

/* Reads the queues of the user's server-driven send streams that may send now. */
void strmUserQueueSendDataProc(StrmUser *user, u32 elapsedUs)
{
    SendGroup groups[STRM_SEND_GROUPS];
    u32 groupNum = 0;
    for (u32 q = 0; q < user->queueNum && q < STRM_QUEUE_NUM; q++) {
        const StrmQueueEntry *entry = &user->queues[q];
        if (entry->serverTransfer == 0 || MP_STRM_DIR(entry->strmNo) != MP_DIR_SEND || entry->dropFlag == 1) {
            continue;
        }
        // The order matters: StrmStreamSendDue adds time to the stream's gate, so it is asked only
        // for a queue that may be read.
        if (StrmStreamQueueReadable(entry->strmNo) == 0 || StrmStreamSendDue(entry->strmNo, elapsedUs) == 0) {
            continue;
        }
        SendGroup *group = nullptr;
        for (u32 g = 0; g < groupNum && group == nullptr; g++) {
            if (groups[g].queueId == entry->queueId) {
                group = &groups[g];
            }
        }
        if (group == nullptr) {
            if (groupNum == STRM_SEND_GROUPS) {
                continue;  // waits for the next pass
            }
            group = &groups[groupNum++];
            group->queueId = entry->queueId;
            group->count = 0;
        }
        if (group->count < STRM_GROUP_STREAMS) {
            group->streams[group->count] = entry->strmNo;
        } else if (group->count == STRM_GROUP_STREAMS) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "over max streamNum %u!", STRM_GROUP_STREAMS);
        }
        // Counts on past the array, which is how strmSendData recognises a group that is too
        // large; the stream numbers beyond the limit are not stored.
        group->count++;
    }
    // Runs only after the whole table is gathered; sending earlier would give the packets of a
    // shared queue to its first stream alone.
    for (u32 g = 0; g < groupNum; g++) {
        strmSendData(groups[g].queueId, groups[g].streams, groups[g].count);
    }
}

/* ---- the receive gate ---- */

/* Whether a client or queue read of the channel may take a packet now;
 * under the channel lock. */
bool StrmChannelIfCanRecvData(StrmChannel *channel)
{
    const StrmSession *session = channel->owner;
    const StrmUser *user = session->owner;
    if (MP_STRM_TYPE(channel->strmNo) == MP_SESSION_AUDIO || (user != nullptr && user->userType == MP_USER_WIREDLESS)) {
        return true;
    }
    const u32 rtp = Handle(channel->rtp);
    const u32 now = RtpUtilMsTime();
    RtpNetworkInfo info{};
    // the result counts the periods read: 0 only without an instance
    if (RtpGetNetworkInfo(rtp, &info, RTP_PERIODS_TOTAL) != 0 && info.payloadType < STRM_PT_NONE &&
        info.payloadType != channel->payload) {
        const u8 pt = static_cast<u8>(info.payloadType);
        MP_LOG(MP_LOG_INFO, "Recv %#x channel pt changed old %d new %d, lastNotifyPt %d", channel->strmNo,
               channel->payload, pt, channel->lastNotifiedPayload);
        // A new type is announced at once, a repeated one only after STRM_PT_NOTIFY_MS. Unsigned
        // subtraction survives the wrap of the millisecond counter: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (now - channel->lastPayloadNotifyMs > STRM_PT_NOTIFY_MS || pt != channel->lastNotifiedPayload) {
            MP_LOG(MP_LOG_INFO, "notify pt change");
            if (session->notify != nullptr) {
                // Runs with the channel lock held, so the callback must not wait for a thread that
                // needs this channel.
                session->notify(STREAM_NOTIFY_PAYLOAD_CHANGED, channel->strmNo, pt);
            }
            channel->lastNotifiedPayload = pt;
            channel->lastPayloadNotifyMs = now;
        }
        // lastRecvCheckMs moves only when a read is let through, so the difference is how long no
        // read has passed. After the limit the channel takes over the new type itself.
        if (now - channel->lastRecvCheckMs > STRM_PT_WAIT_MS) {
            MP_LOG(MP_LOG_WARNING, "waiting for update new pt has timed out(%u ms),rtp update pt by itself,%u to %u",
                   now - channel->lastRecvCheckMs, channel->payload, pt);
            channel->payload = pt;
        } else {
            RTP_BUFFER *next = nullptr;
            // Packets of the old type still queued ahead of the change may pass; an empty queue or
            // a packet already of the new type keeps the gate shut. The mask removes the marker
            // bit, so 0xE0 counts as type 96.
            if (RtpRecvBuffer(rtp, &next, RTP_RECV_PEEK) != 0 || !HasRtpHeader(next) ||
                (next->pData[1] & 0x7Fu) == pt) {
                return false;
            }
        }
    }
    channel->lastRecvCheckMs = now;
    return true;
}

/* "StrmWriteNetToRecv": one received packet into the client's buffer. */
bool StrmWriteNetToRecv(RTP_BUFFER *src, void *dst)
{
    if (dst == nullptr || RtpDeepCopyBuffer(src, static_cast<RTP_BUFFER *>(dst)) != 0) {
        MP_LOG_REPEATED(MP_LOG_ERROR, "error copy");
        return false;
    }
    return true;
}

}  // namespace

// Runs a batch against the last sequence number seen and leaves *lastSeq at the batch's end, so
// the next batch continues from there. Each caller brings its own position: the queue entry's or
// the channel's.
void StrmCheckSeqRun(u32 strmNo, u32 *lastSeq, RTP_BUFFER **bufs, u32 n, void (*report)(void *ctx, u32 gap), void *ctx)
{
    for (u32 i = 0; i < n; i++) {
        const RTP_BUFFER *buf = bufs[i];
        if (!HasRtpHeader(buf)) {
            continue;
        }
        const u32 seq = SeqOf(buf);
        const u32 last = *lastSeq;
        // Number 0 is let through, since after 65535 the counter starts again at 0.
        if (seq != 0 && seq != last + 1) {
            if (RtpBufferPeeked(buf) != 0) {
                StrmTrace(2, "[%-5d][%s]stream %#x write to video seq no continue ,pre %u,cur %u, video peek this\r\n",
                          __LINE__, __func__, strmNo, last, seq);
                // The numbers missing between the two: 105 after 100 gives 4. An older packet
                // wraps to a huge value, 99 after 100 to 4294967294, so the limit decides what
                // counts as loss.
                const u32 gap = seq - 1 - last;
                if (gap < STRM_SEQ_GAP_LOSS_MAX) {
                    report(ctx, gap);
                }
            } else {
                MP_LOG_REPEATED(MP_LOG_ERROR, "stream %#x write to video seq no continue ,pre %u,cur %u", strmNo, last,
                                seq);
            }
        }
        *lastSeq = seq;
    }
}

/* ---- threads and the tick ---- */

u32 StrmStartRecvThread(void)
{
    if (__atomic_load_n(&g_strm.g_receiveThreadManager, __ATOMIC_ACQUIRE) != nullptr) {
        return MP_RESULT_OK;
    }
    auto *mgr = static_cast<StrmRecvThreadManager *>(
        OsMemMallocSetCharMon(sizeof(StrmRecvThreadManager), 0, 0, 0, __LINE__, __FILE__));
    if (mgr == nullptr) {
        MP_LOG(MP_LOG_ERROR, "alloc g_receiveThreadManager error");
        return MP_RESULT_FAIL;
    }
    // Set before the thread exists, because it ends as soon as it reads 0.
    mgr->running = 1;
    mgr->pollTimeoutUs = STRM_RECV_POLL_US;
    static u8 refusalLogged = 0;
    pthread_t thread;
    int rc = StartRealTimeThread("RTP_RECV", StrmRecvThread, mgr, &thread, &refusalLogged);
    if (rc != 0) {
        MP_LOG(MP_LOG_ERROR, "create thread error %d", rc);
        OsMemFree(mgr);
        return MP_RESULT_FAIL;
    }
    mgr->threadId = static_cast<u64>(thread);
    // Published last, with the thread id in place for whoever loads the pointer.
    __atomic_store_n(&g_strm.g_receiveThreadManager, mgr, __ATOMIC_RELEASE);
    return MP_RESULT_OK;
}

u32 StrmStartRecvSendThread(void)
{
    static u8 refusalLogged = 0;
    // The generation changes before the flag is set, or an old thread could see a set flag with
    // its own generation and tick once more.
    u32 gen = __atomic_add_fetch(&g_recvSendGen, 1, __ATOMIC_ACQ_REL);
    __atomic_store_n(&g_strm.recvSendRunning, 1, __ATOMIC_RELEASE);
    pthread_t thread;
    int rc = StartRealTimeThread("RTP_SENDRECV", ReceiveSendThread,
                                 reinterpret_cast<void *>(static_cast<uintptr_t>(gen)), &thread, &refusalLogged);
    if (rc != 0) {
        __atomic_store_n(&g_strm.recvSendRunning, 0, __ATOMIC_RELEASE);
        MP_LOG(MP_LOG_ERROR, "create thread error %d", rc);
        return MP_RESULT_FAIL;
    }
    MP_LOG(MP_LOG_INFO, "create revc send success");
    return MP_RESULT_OK;
}

void StrmStreamTick(u64, void *, u32)
{
    StrmTick();
}

void StrmTick(void)
{
    // Used when there is no earlier tick to measure from, and matched to the tick period of the
    // product.
    const u32 nominal =
        RtpUtilGetProduct() == STRM_PRODUCT_DEFAULT ? STRM_TICK_PERIOD_MS * 1000u : STRM_SENDRECV_PERIOD_US;
    const u32 elapsed = ElapsedUs(&g_strm.lastTickUs, nominal);
    // Transports advance first, then the users send on them by the same elapsed time.
    StrmTransportTicks(elapsed);
    StrmUser *users = __atomic_load_n(&g_strm.pstUserArray, __ATOMIC_ACQUIRE);
    for (u32 i = 0; users != nullptr && i < STRM_USER_NUM; i++) {
        StrmUserSendProc(&users[i], elapsed);
    }
    StrmPollTransports(STRM_TRANS_CLASS_TICK, 0);
}

u32 StrmPollTransports(u32 transClass, u32 timeoutUs)
{
    u32 ready = 0;
    TransportManagerEntry list[STRM_POLL_TRANSPORTS];
    const u32 n = TransportGetTransports(list, STRM_POLL_TRANSPORTS, transClass);
    // Only the receive class may sleep here, so the tick is not held up. Without a socket to wait
    // on, the receive thread sleeps the time instead of spinning.
    const bool waits = transClass == STRM_TRANS_CLASS_RECV;
    if (n == 0) {
        if (waits) {
            (void)CycleDelayWaitTime(timeoutUs);
        }
        return 0;
    }
    // one fresh set per call, by descriptor, so no descriptor is out of reach
    pollfd fds[STRM_POLL_TRANSPORTS];
    // Links a transport to its place in fds, with -1 for one that has no socket: sockets 7, -1, 9
    // give slots 0, -1, 1 and m = 2.
    i32 slot[STRM_POLL_TRANSPORTS];
    nfds_t m = 0;
    for (u32 i = 0; i < n; i++) {
        const i32 sock = static_cast<i32>(list[i].socket);
        slot[i] = -1;
        if (sock > 0) {
            fds[m] = pollfd{sock, POLLIN, 0};
            slot[i] = static_cast<i32>(m++);
        }
    }
    if (m == 0) {
        if (waits) {
            (void)CycleDelayWaitTime(timeoutUs);
        }
    } else {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(timeoutUs / 1000000u);
        // The remainder in nanoseconds: 2500 us becomes 0 s and 2500000 ns.
        ts.tv_nsec = static_cast<long>(timeoutUs % 1000000u) * 1000;
        // A failed wait, such as one cut short by a signal, counts as nothing readable.
        if (ppoll(fds, m, &ts, nullptr) < 0) {
            for (nfds_t i = 0; i < m; i++) {
                fds[i].revents = 0;
            }
        }
        for (u32 i = 0; i < n; i++) {
            const bool readable = slot[i] >= 0 && (fds[slot[i]].revents & (POLLIN | POLLERR)) != 0;
            ready += readable ? 1u : 0u;
            TransportReadDataFromNetwork(Handle(list[i].transport), readable ? 1 : 0);
        }
    }
    (void)StrmAllUserRecvQueueProc();
    return ready;
}

u32 StrmAllUserRecvQueueProc(void)
{
    u32 moved = 0;
    StrmUser *users = __atomic_load_n(&g_strm.pstUserArray, __ATOMIC_ACQUIRE);
    for (u32 i = 0; users != nullptr && i < STRM_USER_NUM; i++) {
        moved += StrmUserRecvQueueProc(&users[i]);
    }
    // Empty passes are not noted; otherwise polling itself would keep the threads from going
    // quiet.
    if (moved != 0) {
        StrmNoteActivity();
    }
    return moved;
}

u32 StrmTickIsQuiet(void)
{
    return g_tickQuiet.load(std::memory_order_acquire);
}

void StrmNoteActivity(void)
{
    // The count goes up before the lock is taken, so the send thread either sees it in its wait
    // condition or is already waiting and gets the notify.
    g_activity.fetch_add(1, std::memory_order_acq_rel);
    if (g_tickQuiet.load(std::memory_order_acquire) != 0) {
        std::lock_guard<std::mutex> lock(g_quietMutex);
        g_quietCond.notify_one();
    }
}

void StrmUserSendProc(StrmUser *user, u32 elapsedUs)
{
    if (!StrmLockUser(user)) {
        return;
    }
    // Queued packets are handed over before the send, so they can leave in this same tick.
    strmUserQueueSendDataProc(user, elapsedUs);
    StrmSendAppCtrlQueues(user);
    if (user->userType == MP_USER_WIREDLESS) {
        __atomic_store_n(&g_RateCtrlMode, 3u, __ATOMIC_RELAXED);
        StrmUserSendWiredless(user, elapsedUs);
    } else {
        __atomic_store_n(&g_RateCtrlMode, 0u, __ATOMIC_RELAXED);
        StrmUserSendPaced(user, elapsedUs);
    }
    StrmUnlockUser(user);
}

void StrmScreenSendProc(u64, void *, u32)
{
    const u32 elapsed = ElapsedUs(&g_strm.lastScreenSendUs, STRM_SCREEN_POLL_US);
    StrmUser *user = StrmCheckUserByStrmId(MP_USER_SCREEN);
    if (user != nullptr) {
        StrmUserSendProc(user, elapsed);
    }
}

/* ---- the client's direct calls ---- */

u32 StrmWriteData(u32 strmNo, void **buffers, u32 count)
{
    // Too many buffers refuse the whole call before anything is sent.
    if (count > STRM_WRITE_MAX) {
        return MP_RESULT_FAIL;
    }
    if (buffers == nullptr) {
        return MP_RESULT_OK;
    }
    // The caller's buffers stay with the caller, since copies are sent. A null or failed entry is
    // skipped and does not change the result.
    for (u32 i = 0; i < count; i++) {
        RTP_BUFFER *src = static_cast<RTP_BUFFER *>(buffers[i]);
        if (src == nullptr) {
            continue;
        }
        RTP_BUFFER *copy = RtpAllocBufferType();
        if (copy == nullptr) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "alloc buffer error");
            continue;
        }
        if (RtpDeepCopyBuffer(src, copy) != 0) {
            // a failed copy holds no packet: it is not sent
            MP_LOG_REPEATED(MP_LOG_ERROR, "error stream %#x", strmNo);
            RtpFreeBuffer(copy);
            continue;
        }
        (void)StrmSendBufferTaken(strmNo, copy);
    }
    return MP_RESULT_OK;
}

u32 StrmReadData(u32 strmNo, void **buffers, u32 count)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    // StrmRecvPackets may reach StreamRecvBuffer, which locks this channel again, so the lock has
    // to allow a second lock by the same thread.
    if (channel == nullptr || buffers == nullptr || count == 0 || !StrmLockChannel(channel)) {
        return 0;
    }
    RTP_BUFFER *got[STRM_READ_MAX];
    const u32 n = StrmRecvPackets(channel, got, count < STRM_READ_MAX ? count : STRM_READ_MAX);
    StrmRecvCheckSeqContinus(channel, got, n);
    const u32 queueId = channel->codecQueueId;
    StrmUnlockChannel(channel);
    // delivered packets fill the caller's buffers from the first on
    u32 delivered = 0;
    for (u32 i = 0; i < n; i++) {
        // The index moves only on success: if the second of 3 packets fails, the first and third
        // fill buffers 0 and 1 and the result is 2.
        const bool ok = StrmWriteNetToRecv(got[i], buffers[delivered]);
        RtpApiRecordWriteBuffer(queueId, ok ? 1 : 0);
        delivered += ok ? 1u : 0u;
        RtpFreeBuffer(got[i]);
    }
    if (n != 0) {
        StrmNoteActivity();
    }
    return delivered;
}

u32 StreamRecvBuffer(u32 strmNo, RTP_BUFFER **out, u32 mode)
{
    if (out == nullptr) {
        return MP_RESULT_FAIL;
    }
    *out = nullptr;
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    const u32 rtp = Handle(channel->rtp);
    if (rtp == 0 || !StrmLockChannel(channel)) {
        return MP_RESULT_FAIL;
    }
    u32 ret = MP_RESULT_FAIL;
    // With the gate shut the result stays a failure and *out stays null, so a caller sees the same
    // as for a failed read.
    if (StrmChannelIfCanRecvData(channel)) {
        ret = RtpRecvBuffer(rtp, out, mode);
    }
    StrmUnlockChannel(channel);
    return ret;
}

void StreamUpdateContinueLostNum(u32 strmNo, u32 run)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return;
    }
    // Tested under the lock, since the channel may have lost its RTP instance by now.
    if (channel->rtp != 0) {
        RtpRecvContinueLostNum(Handle(channel->rtp), run);
    }
    StrmUnlockChannel(channel);
}

void StrmVideoRtpRecvProc(void *owner, u32 rtp, u32, void *buffer)
{
    StrmChannel *channel = static_cast<StrmChannel *>(owner);
    RTP_BUFFER *buf = static_cast<RTP_BUFFER *>(buffer);
    if (channel == nullptr || buf == nullptr || channel->owner == nullptr) {
        return;
    }
    StrmSession *session = channel->owner;
    StrmLatencyRecord *record = channel->ownLatency != 0 ? &channel->latency : &session->latency;
    const i32 sample = StrmCalcLatency(record, channel->clockRate, buf->pData, buf->dataLen);
    StrmUser *user = session->owner;
    if (session->mediaType == MP_SESSION_VIDEO && user != nullptr && user->bandDetect != nullptr) {
        (void)StrmStrgyBdDetectDelayUpdate(user->bandDetect, sample, RtpUtilMsTime());
    }
    // Latency and delay have been recorded by now, so a channel without a callback still counts
    // for them.
    if (channel->recvNotify == nullptr) {
        return;
    }
    RTP_BUFFER *latest = nullptr;
    if (RtpGetLatestRecvBuffer(rtp, &latest) == 0 && latest != nullptr &&
        RtpBufferSeqNum(latest) > RtpBufferSeqNum(buf)) {
        return;  // an older packet arriving late
    }
    channel->recvNotify(channel->strmNo, buf);
}

u32 StrmGenApplicationRecovery(void *owner, u32, void *first, u32 *list, u32 size)
{
    const StrmChannel *channel = static_cast<StrmChannel *>(owner);
    if (channel == nullptr || channel->appRecovery == nullptr) {
        return RTP_RECOVERY_STACK_CHOOSES;
    }
    // Lives on this stack frame, so the callback must not keep its address.
    StrmRecoveryRequest request = {first, list, size};
    return channel->appRecovery(channel->strmNo, &request);
}

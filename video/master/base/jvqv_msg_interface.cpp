/*
 * Engine messages: JVQV_S_MESSAGE put inline into a pre-built OS message
 * block per task pair and sent asynchronously, the parse on the receiving
 * side, and the engine's private 24-byte message queues. Messages to another
 * CPU leave through NuviVideoSendMsgDiffCpu.
 */
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "jvqv_internal.h"
#include "os_msg.h"
#include "os_thread.h"

// Carries engine messages between tasks in two separate ways and starts the threads that handle
// them. A send within one CPU runs from JVQV_SendMsg through JVQV_SendMsgInSameCpu and
// JVQV_SendMessage to NuviVideoSendAsynMsg, which fills a copy of the pair's route block for the
// OS layer; ParseSimpleMsg unpacks it on the other side. The private queues are rings in a fixed
// slot table, named by slot index, and have to be created before use and deleted after their last
// user. The counters declared here are raised atomically along the send path.
JvqvSendMsgErrInfo g_JvqvSendMsgErrInfo = {};

namespace {

// Any flag other than zero, together with a length in option, makes ParseSimpleMsg read the
// message from the block itself.
constexpr u32 kInlineFlag = 16;
constexpr u32 kMsgLen = sizeof(JVQV_S_MESSAGE);
constexpr u32 kCompactLen = sizeof(JVQV_S_MESSAGE_COMPACT);
// Sender 4, two ids of 2 each, ulParam1 8 and ulParam2 4 make 20 of the 24 bytes.
constexpr u32 kCopiedLen = 20;  // the padding is never copied
constexpr size_t kInlineRoom = sizeof(((TagMsgBlock *)nullptr)->reserved);
// A message grown past the reserved area would overrun the block in NuviVideoSendAsynMsg, so the
// build stops instead.
static_assert(kMsgLen <= kInlineRoom, "an engine message fits inline");

// Route blocks: one per ordered pair of engine tasks, built once.
std::unordered_map<u64, TagMsgBlock> *g_routes = nullptr;
// The map is finished before call_once lets anyone through and is not changed afterwards, so
// lookups need no lock.
std::once_flag g_routesOnce;
std::mutex g_sendMutex;  // one send at a time through the shared route blocks

// The sender sits in the high half, so direction counts: 4 to 7 gives 0x0000000400000007 and 7 to
// 4 gives 0x0000000700000004.
u64 RouteKey(u32 sender, u32 receiver)
{
    return (static_cast<u64>(sender) << 32) | receiver;
}

// Makes a block for each ordered pair, a task to itself included: 23 times 23, or 529. The map is
// filled through a local pointer and stored in g_routes at the end. It lives as long as the
// process.
void BuildRoutes()
{
    auto *routes = new std::unordered_map<u64, TagMsgBlock>();
    const u32 *ids = JvqvTaskIds();
    for (u32 i = 0; i < JVQV_TASK_ID_COUNT; i++) {
        for (u32 j = 0; j < JVQV_TASK_ID_COUNT; j++) {
            TagMsgBlock block;
            std::memset(&block, 0, sizeof(block));
            const char *from = JvqvTaskIdName(ids[i]);
            const char *to = JvqvTaskIdName(ids[j]);
            // A name as long as the field would leave no room for its closing zero. Such a pair,
            // or one with an unnamed id, gets no block, and a later send between the two fails at
            // the lookup.
            if (from == nullptr || to == nullptr || std::strlen(from) >= OS_MSG_NAME_LEN ||
                std::strlen(to) >= OS_MSG_NAME_LEN) {
                JVQV_ERR_TRACE("memcpy fail");
                JVQV_LOG(JVQV_LOG_ERROR, "memcpy fail");
                continue;
            }
            std::memcpy(block.sendProcName, JVQV_PROC_NAME, sizeof(JVQV_PROC_NAME));
            std::memcpy(block.recvProcName, JVQV_PROC_NAME, sizeof(JVQV_PROC_NAME));
            std::memcpy(block.sendTaskName, from, std::strlen(from) + 1);
            std::memcpy(block.recvTaskName, to, std::strlen(to) + 1);
            (*routes)[RouteKey(ids[i], ids[j])] = block;
        }
    }
    g_routes = routes;
}

/* ---- private queues ---- */

struct NewMsgBuff {
    std::atomic<bool> used{ false };        /* written by create and delete under g_slotTableMutex */
    u32 count = 0;                          /* guarded by mutex */
    u32 readIdx = 0;                        /* guarded by mutex */
    u32 writeIdx = 0;                       /* guarded by mutex */
    u32 waiters = 0;                        /* guarded by mutex: receivers asleep on cond */
    // Ring size in bytes, not messages. It is set before the slot is marked used and stays the
    // same until release, so NextIdx and PrevIdx can rely on it.
    u32 size = 0;
    // The slot owns this object, the mutex and the buffer: create allocates all three and
    // ReleaseSlot frees them.
    std::condition_variable *cond = nullptr;
    std::mutex *mutex = nullptr;
    u8 *buffer = nullptr;
    char name[JVQV_QUEUE_NAME_LEN] = {};
};

// The position in this table is the queue's handle. After a delete, create may hand the same index
// to a new queue, so an old index must not be kept.
NewMsgBuff g_astNewMsgBuffs[JVQV_QUEUE_SLOTS];
std::mutex g_slotTableMutex;  // taking and giving back slots

// Works in whole messages and ignores leftover bytes: a size of 100 gives 4 slots, so index 3 is
// followed by 0. Create refuses sizes below one message, which keeps the slot count above zero.
u32 NextIdx(const NewMsgBuff &q, u32 idx)
{
    const u32 slots = q.size / kMsgLen;
    return idx + 1 >= slots ? 0 : idx + 1;
}

// The way back round the ring: with 4 slots, index 0 is preceded by 3.
u32 PrevIdx(const NewMsgBuff &q, u32 idx)
{
    const u32 slots = q.size / kMsgLen;
    return idx == 0 ? slots - 1 : idx - 1;
}

// Sends and receives take no table lock: a queue is deleted only when its
// users are done with it.
NewMsgBuff *UsedQueue(u32 index)
{
    if (index >= JVQV_QUEUE_SLOTS) {
        return nullptr;
    }
    // The acquire load pairs with the release store in create: whoever sees the slot as used also
    // sees its mutex, condition variable, buffer and size.
    return g_astNewMsgBuffs[index].used.load(std::memory_order_acquire) ? &g_astNewMsgBuffs[index] : nullptr;
}

// Clears fields without freeing anything, so it suits a free slot or one whose objects ReleaseSlot
// has just deleted. The used mark is left to the caller.
void ResetSlot(NewMsgBuff *q)
{
    q->count = 0;
    q->readIdx = 0;
    q->writeIdx = 0;
    q->waiters = 0;
    q->size = 0;
    q->cond = nullptr;
    q->mutex = nullptr;
    q->buffer = nullptr;
    std::memset(q->name, 0, sizeof(q->name));
}

// Called with g_slotTableMutex held. The slot is marked free first so that new callers are turned
// away. It also serves a half-made slot, since deleting a null pointer does nothing.
void ReleaseSlot(NewMsgBuff *q)
{
    q->used.store(false, std::memory_order_release);
    delete q->cond;
    delete q->mutex;
    delete[] q->buffer;
    ResetSlot(q);
}

}  // namespace

// The pointer stays valid because the map no longer changes. Callers must copy the block before
// filling it in, as it is shared by all sends of that pair.
const TagMsgBlock *JvqvRouteBlock(u32 senderTaskId, u32 receiverTaskId)
{
    std::call_once(g_routesOnce, BuildRoutes);
    auto it = g_routes->find(RouteKey(senderTaskId, receiverTaskId));
    return it == g_routes->end() ? nullptr : &it->second;
}

extern "C" {

u32 JVQV_SendMsg(u32 senderCpuId, u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, TagJvqvSmsg *msg)
{
    // JVQV_INVALID_U32 is the one value refused. Other ids are just compared with each other to
    // choose between the local and the cross-CPU path.
    if (senderCpuId == JVQV_INVALID_U32) {
        JVQV_ERR_TRACE("SenderCpuId(%d) is out of defined", static_cast<int>(senderCpuId));
        JVQV_LOG(JVQV_LOG_ERROR, "SenderCpuId(%d) is out of defined", static_cast<int>(senderCpuId));
        __atomic_add_fetch(&g_JvqvSendMsgErrInfo.invalidSenderCpu, 1, __ATOMIC_RELAXED);
        return JVQV_ERR;
    }
    if (receiverCpuId == JVQV_INVALID_U32) {
        JVQV_ERR_TRACE("ReceiverCpuId(%d) is out of defined", static_cast<int>(receiverCpuId));
        JVQV_LOG(JVQV_LOG_ERROR, "ReceiverCpuId(%d) is out of defined", static_cast<int>(receiverCpuId));
        __atomic_add_fetch(&g_JvqvSendMsgErrInfo.invalidReceiverCpu, 1, __ATOMIC_RELAXED);
        return JVQV_ERR;
    }
    if (senderCpuId == receiverCpuId) {
        const u32 ret = JVQV_SendMsgInSameCpu(senderTaskId, receiverTaskId, msg);
        if (ret != JVQV_OK) {
            JVQV_ERR_TRACE("JVQV_SendMsgInSameCpu ret err. VIDSenderPid(%u),VIDReceiverPid(%u)", senderTaskId,
                           receiverTaskId);
            __atomic_add_fetch(&g_JvqvSendMsgErrInfo.sameCpuFailed, 1, __ATOMIC_RELAXED);
        }
        return ret;
    }
    // Counted before the call, so attempts include the sends that fail.
    __atomic_add_fetch(&g_JvqvSendMsgErrInfo.diffCpuAttempts, 1, __ATOMIC_RELAXED);
    const bool onMaster = JVQV_GetLocalCpuId() == JVQV_GetMasterCpuId();
    // The target comes from where this code runs, not from receiverCpuId: the master sends to 2
    // and any other CPU to 1.
    const u32 chosen = onMaster ? 2 : 1;
    const u32 ret = NuviVideoSendMsgDiffCpu(senderTaskId, chosen, receiverTaskId, 0, msg);
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("JVQV_SendMsgInDiffCpu ret err. SenderCpuIdVID(%u), ReceiverCpuId(%u),SenderPid(%u),"
                       "VIDReceiverPid(%u)",
                       onMaster ? 1u : 2u, chosen, senderTaskId, receiverTaskId);
        __atomic_add_fetch(&g_JvqvSendMsgErrInfo.diffCpuFailed, 1, __ATOMIC_RELAXED);
        // The null test protects this trace only. On this path the message pointer is handed on
        // unchecked.
        JVQV_INFO_TRACE("send NuviVideoSendMsgDiffCpu msgId=%d fail", msg != nullptr ? msg->usMsgID : 0);
    }
    return ret;
}

u32 JVQV_SendMsgInSameCpu(u32 senderTaskId, u32 receiverTaskId, TagJvqvSmsg *msg)
{
    if (msg == nullptr) {
        JVQV_NULL_REPORT("pstMsg");
        return JVQV_ERR;
    }
    // A coarse upper bound. An id in a gap of the task table, such as 500, passes here and is
    // refused later, when no route block is found for it.
    if (senderTaskId > TASKIDX_COMMON || receiverTaskId > TASKIDX_COMMON) {
        // When both ids are too large, the sender is the one reported.
        const bool sender = senderTaskId > TASKIDX_COMMON;
        const char *name = sender ? "ulVIDSenderPid" : "ulVIDReceiverPid";
        const u32 id = sender ? senderTaskId : receiverTaskId;
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", name, id, "TASKIDX_BUTT", TASKIDX_BUTT);
        JVQV_LOG(JVQV_LOG_ERROR, "%s (%u) exceeds the limit (%s)(%u)!", name, id, "TASKIDX_BUTT", TASKIDX_BUTT);
        return JVQV_ERR;
    }
    JvqvSendRec rec{};
    rec.senderTaskId = senderTaskId;
    rec.receiverTaskId = receiverTaskId;
    rec.usMsgID = msg->usMsgID;
    rec.usSubMsgID = msg->usSubMsgID;
    rec.ulParam1 = msg->ulParam1;
    // Keeps the low 32 bits and stores them as signed; JVQV_SendMessage turns a negative result
    // into 0.
    rec.ulParam2 = static_cast<i32>(static_cast<u32>(msg->ulParam2));
    rec.routeWord = msg->routeWord;
    if (JVQV_SendMessage(&rec) != JVQV_OK) {
        JVQV_ERR_TRACE("Send Msg in same cpu failed!\n--------ulVIDSenderPid= %d ulVIDReceiverPid= %d"
                       "pstMsg->usMsgID= %d pstMsg->usSubMsgID= %d pstMsg->ulParam1=%llu pstMsg->ulParam2=%llu",
                       static_cast<int>(senderTaskId), static_cast<int>(receiverTaskId), msg->usMsgID,
                       msg->usSubMsgID, static_cast<unsigned long long>(msg->ulParam1),
                       static_cast<unsigned long long>(msg->ulParam2));
        // Counts refusals by JVQV_SendMessage. The caller JVQV_SendMsg then raises sameCpuFailed
        // too, which also covers a null message and bad task ids, so the two counters overlap.
        __atomic_add_fetch(&g_JvqvSendMsgErrInfo.sameCpuRefused, 1, __ATOMIC_RELAXED);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_SendMessage(JvqvSendRec *rec)
{
    if (rec == nullptr) {
        JVQV_NULL_REPORT("rec");
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.ulSenderPid = rec->senderTaskId;
    msg.usMsgID = rec->usMsgID;
    msg.usSubMsgID = rec->usSubMsgID;
    msg.ulParam1 = rec->ulParam1;
    // A value with the top bit set does not survive: 0x80000000 arrives here as a negative number
    // and is sent as 0, while 144 stays 144.
    msg.ulParam2 = rec->ulParam2 < 0 ? 0u : static_cast<u32>(rec->ulParam2);
    return NuviVideoSendAsynMsg(&msg, rec->receiverTaskId, rec->routeWord);
}

u32 NuviVideoSendAsynMsg(const JVQV_S_MESSAGE *msg, u32 receiverTaskId, u32 routeWord)
{
    if (msg == nullptr) {
        JVQV_NULL_REPORT("msg");
        return JVQV_ERR;
    }
    // The sender is taken from the message itself, so ulSenderPid must be set before the call.
    const TagMsgBlock *route = JvqvRouteBlock(msg->ulSenderPid, receiverTaskId);
    if (route == nullptr) {
        JVQV_ERR_TRACE("NuviVideoSearchTaskName fail. msgId=%u", msg->usMsgID);
        JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoSearchTaskName fail. msgId=%u", msg->usMsgID);
        return JVQV_ERR;
    }
    // Each send fills its own copy of the constant route block, so sends on
    // different threads do not wait for each other; the OS layer copies it.
    TagMsgBlock block = *route;
    block.flag = kInlineFlag;
    // The receiver takes this as the inline length and picks the message layout by it.
    block.option = kMsgLen;
    std::memcpy(block.reserved, msg, kMsgLen);
    block.dataLen = 0;
    block.data = nullptr;
    // Offset 56 in the reserved area, well behind the message in bytes 0 to 23, so the two do not
    // overlap.
    std::memcpy(&block.reserved[152 - 96], &routeWord, sizeof(routeWord));
    return OsMsgAsynSend(&block) == OS_MSG_OK ? JVQV_OK : JVQV_ERR;
}

// JVQV_OK means that the pointers were good, not that a message was found. A length that fits
// neither layout leaves out as it was, so the caller should clear it first.
u32 ParseSimpleMsg(const TagMsgBlock *block, JVQV_S_MESSAGE *out)
{
    if (block == nullptr) {
        JVQV_NULL_REPORT("osMsg");
        return JVQV_ERR;
    }
    if (out == nullptr) {
        JVQV_NULL_REPORT("vMsg");
        return JVQV_ERR;
    }
    const u8 *payload = nullptr;
    u32 len = 0;
    if (block->flag != 0 && block->option != 0) {
        payload = block->reserved;
        len = block->option;
        if (len > kInlineRoom) {
            return JVQV_OK;  // an inline length past the block: nothing to copy
        }
    } else {
        payload = static_cast<const u8 *>(block->data);
        // A null payload counts as length 0, which matches neither layout below, so nothing is
        // read through it.
        len = payload == nullptr ? 0 : block->dataLen;
    }
    if (len == kCompactLen) {
        JVQV_S_MESSAGE_COMPACT compact;
        // Copied to a local first because the payload need not be aligned for the struct. The
        // fields are then moved one by one, since the two layouts differ.
        std::memcpy(&compact, payload, sizeof(compact));
        out->ulSenderPid = compact.ulSenderPid;
        out->usMsgID = compact.usMsgID;
        out->usSubMsgID = compact.usSubMsgID;
        out->ulParam1 = compact.ulParam1;
        out->ulParam2 = compact.ulParam2;
    } else if (len == kMsgLen) {
        std::memcpy(out, payload, kCopiedLen);
    }
    return JVQV_OK;
}

// Reports JVQV_OK even for a null block or null out. Callers that need to know about those must
// use ParseSimpleMsg.
u32 NuviVideoParseSimpleMsg(const TagMsgBlock *block, JVQV_S_MESSAGE *out)
{
    (void)ParseSimpleMsg(block, out);
    return JVQV_OK;
}

// A null message also gives 1, the same answer as a listed id.
u32 JVQV_HasTwoShortParam(const JVQV_S_MESSAGE *msg)
{
    static const u16 kIds[] = { 0x2020, 0x2021, 0x2013, 0x601F, 0x2018, 0x2017, 0x600E, 0x2036, 0x8001,
                                0x4008, 0x4005, 0x400F, 0x4006, 0x4009, 0x400A, 0x400E, 0x205C, 0x202C };
    if (msg == nullptr) {
        JVQV_NULL_REPORT("pMsg");
        return 1;
    }
    for (u16 id : kIds) {
        if (msg->usMsgID == id) {
            return 1;
        }
    }
    return 0;
}

// Null for an unknown id. The text belongs to the load-time map and must not be freed.
const char *NuviVideoGetTaskNameByIdx(u32 taskId)
{
    return JvqvTaskIdName(taskId);
}

// Takes the first free slot and returns its position through index, which is written on success
// only. The size is in bytes, and 24 is the smallest that holds a message.
u32 NuviVideoQueueMsgCreate(const char *name, u32 size, u32 *index)
{
    if (name == nullptr || index == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "ptr is NULL\r\n");
        return JVQV_ERR;
    }
    if (size < kMsgLen) {
        return JVQV_ERR;  // a ring that holds no message
    }
    // Held over the search and the set-up, so two creators cannot take the same slot.
    std::lock_guard<std::mutex> lock(g_slotTableMutex);
    for (u32 i = 0; i < JVQV_QUEUE_SLOTS; i++) {
        NewMsgBuff &q = g_astNewMsgBuffs[i];
        if (q.used) {
            continue;
        }
        ResetSlot(&q);
        q.cond = new (std::nothrow) std::condition_variable();
        q.mutex = new (std::nothrow) std::mutex();
        q.buffer = new (std::nothrow) u8[size]();
        // The nothrow allocations give null instead of throwing, and ReleaseSlot then frees
        // whichever of the three did succeed.
        if (q.cond == nullptr || q.mutex == nullptr || q.buffer == nullptr) {
            JVQV_LOG(JVQV_LOG_ERROR, "SysRegNewMsg malloc fail\r\n");
            ReleaseSlot(&q);
            return JVQV_ERR;
        }
        q.size = size;
        // A longer name is cut. ResetSlot zeroed the whole array and the last byte is not written,
        // so the text stays terminated.
        std::strncpy(q.name, name, JVQV_QUEUE_NAME_LEN - 1);
        // Has to be the last store: from here on senders and receivers may use the slot without
        // the table lock.
        q.used.store(true, std::memory_order_release);
        *index = i;
        JVQV_INFO_TRACE("taskName:%s, size(%u) queueIndex(%u)", q.name, size, i);
        return JVQV_OK;
    }
    // Reached when no slot is free.
    return JVQV_ERR;
}

namespace {

// Queues msg at the back, or at the front where the next receive finds it.
u32 QueueMsgPut(const JVQV_S_MESSAGE *msg, u32 index, bool front)
{
    NewMsgBuff *q = UsedQueue(index);
    if (q == nullptr) {
        JVQV_ERR_TRACE("TaskIdx[%d] error.", static_cast<int>(index));
        JVQV_LOG(JVQV_LOG_ERROR, "TaskIdx[%d] error.", static_cast<int>(index));
        return JVQV_ERR;
    }
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "ptr is NULL\r\n");
        return JVQV_ERR;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(*q->mutex);
        // The second test catches a size that is no multiple of 24. With 100 bytes a fourth
        // message ends at 96 and fits, while a fifth would end at 120 and is refused. The 64-bit
        // products cannot wrap.
        if (static_cast<u64>(q->count) * kMsgLen >= q->size ||
            static_cast<u64>(q->count + 1) * kMsgLen > q->size) {
            JVQV_ERR_TRACE("Msg full(size:%u targetTaskId:%u taskid:%u msgid:%u totle:%u first:%u, last:%u)",
                           q->size, index, msg->ulSenderPid, msg->usMsgID, q->count, q->readIdx, q->writeIdx);
            JVQV_LOG(JVQV_LOG_ERROR, "Msg full(size:%u targetTaskId:%u taskid:%u msgid:%u totle:%u first:%u, last:%u)",
                     q->size, index, msg->ulSenderPid, msg->usMsgID, q->count, q->readIdx, q->writeIdx);
            return JVQV_ERR;
        }
        if (front) {
            // Steps back first and then writes, the opposite order of the back branch, because
            // readIdx names the oldest message while writeIdx names a free place. The full test
            // above makes sure that the place stepped into is free.
            q->readIdx = PrevIdx(*q, q->readIdx);
            std::memcpy(q->buffer + static_cast<size_t>(q->readIdx) * kMsgLen, msg, kMsgLen);
        } else {
            std::memcpy(q->buffer + static_cast<size_t>(q->writeIdx) * kMsgLen, msg, kMsgLen);
            q->writeIdx = NextIdx(*q, q->writeIdx);
        }
        q->count++;
        // Read under the lock, where a receiver also raises the count before it sleeps, so a
        // sleeper is not missed.
        wake = q->waiters != 0;
    }
    // Only a receiver asleep needs the wake-up; most sends find none.
    if (wake) {
        // Done after the lock is dropped, so the woken receiver does not run straight into a held
        // mutex.
        q->cond->notify_one();
    }
    return JVQV_OK;
}

}  // namespace

u32 NuviVideoQueueMsgSend(const JVQV_S_MESSAGE *msg, u32 index)
{
    return QueueMsgPut(msg, index, false);
}

u32 NuviVideoQueueMsgSendFront(const JVQV_S_MESSAGE *msg, u32 index)
{
    return QueueMsgPut(msg, index, true);
}

// Takes the message at readIdx. With NUVI_VIDEO_QUEUE_NO_WAIT an empty queue returns JVQV_ERR at
// once; other modes sleep without a time limit.
u32 NuviVideoQueueMsgRecv(u32 index, NuviVideoQueueMsgBlockMode mode, JVQV_S_MESSAGE *out)
{
    NewMsgBuff *q = UsedQueue(index);
    if (q == nullptr) {
        JVQV_ERR_TRACE("TaskIdx[%d] error.", static_cast<int>(index));
        JVQV_LOG(JVQV_LOG_ERROR, "TaskIdx[%d] error.", static_cast<int>(index));
        return JVQV_ERR;
    }
    if (out == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "ptr is NULL\r\n");
        return JVQV_ERR;
    }
    std::unique_lock<std::mutex> lock(*q->mutex);
    if (q->count == 0) {
        if (mode == NUVI_VIDEO_QUEUE_NO_WAIT) {
            return JVQV_ERR;
        }
        q->waiters++;
        // The wait gives up the mutex while asleep and holds it again on return, so the waiters
        // count is changed under the lock on both sides.
        q->cond->wait(lock);
        q->waiters--;
        // Another receiver may have taken the message first, or the wake-up may have been
        // spurious. A blocking receive can therefore return JVQV_ERR without a message, and the
        // caller has to call again.
        if (q->count == 0) {
            return JVQV_ERR;
        }
    }
    std::memcpy(out, q->buffer + static_cast<size_t>(q->readIdx) * kMsgLen, kMsgLen);
    q->count--;
    q->readIdx = NextIdx(*q, q->readIdx);
    return JVQV_OK;
}

// Does not wake sleeping receivers or wait for them. They must have left the queue before this
// call, because its mutex and condition variable are destroyed here.
u32 NuviVideoQueueMsgDelete(u32 index)
{
    std::lock_guard<std::mutex> lock(g_slotTableMutex);
    if (index >= JVQV_QUEUE_SLOTS || !g_astNewMsgBuffs[index].used) {
        JVQV_ERR_TRACE("ulQueueIdx[%d] error.", static_cast<int>(index));
        return JVQV_ERR;
    }
    // The buffer, condition variable and mutex go with the slot.
    ReleaseSlot(&g_astNewMsgBuffs[index]);
    return JVQV_OK;
}

u32 JvqvQueueMsgSlotInfo(u32 index, JvqvQueueSlotInfo *out)
{
    // Keeps the slot from being deleted while it is read. The order is table lock first, then the
    // queue's own mutex, and new code that needs both must keep it.
    std::lock_guard<std::mutex> table(g_slotTableMutex);
    if (out == nullptr || index >= JVQV_QUEUE_SLOTS || !g_astNewMsgBuffs[index].used) {
        return JVQV_ERR;
    }
    NewMsgBuff &q = g_astNewMsgBuffs[index];
    std::lock_guard<std::mutex> lock(*q.mutex);
    out->first = q.readIdx;
    out->last = q.writeIdx;
    out->count = q.count;
    out->size = q.size;
    std::memcpy(out->name, q.name, sizeof(out->name));
    out->name[sizeof(out->name) - 1] = '\0';
    return JVQV_OK;
}

void NuviVideoMsgTrace(int current, int level, const char *name, const JVQV_S_MESSAGE *msg)
{
    // Prints for level JVQV_TRACE_INFO alone, and then just if the current level is at least as
    // high.
    if (msg == nullptr || current < level || level != static_cast<int>(JVQV_TRACE_INFO)) {
        return;
    }
    char prefix[64];
    JVQV_GetLogTimeAndTid(prefix, sizeof(prefix));
    NuviVideoLogSshTracePrintf("[%s] Info: <JVQV> received %s message: \n\tTskId(%d), MsgId(%d), SubId(%d), "
                               "\tParam1(%llu/0x%08llx), \tParam2(%d/0x%08X)",
                               prefix, name != nullptr ? name : "", static_cast<int>(msg->ulSenderPid), msg->usMsgID,
                               msg->usSubMsgID, static_cast<unsigned long long>(msg->ulParam1),
                               static_cast<unsigned long long>(msg->ulParam1), static_cast<int>(msg->ulParam2),
                               msg->ulParam2);
}

// Registers the task's message handler, then starts its thread detached. The attribute object is
// destroyed on each path after its set-up, so a new early return must do the same.
u32 NuviVideoRegOneMsgTaskInner(const TASK_INFO *task)
{
    if (task == nullptr) {
        JVQV_ERR_TRACE("taskInfo null");
        return JVQV_ERR;
    }
    pthread_attr_t attr;
    if (OsPthreadAttrInit(&attr) != 0) {
        return JVQV_ERR;
    }
    // A stack size of 0 leaves the default in place.
    if (task->stackSize != 0 && OsPthreadAttrSetStackSize(&attr, task->stackSize) != 0) {
        (void)OsPthreadAttrDestroy(&attr);
        return JVQV_ERR;
    }
    struct sched_param param;
    std::memset(&param, 0, sizeof(param));
    param.sched_priority = static_cast<int>(task->priority);
    // Priority 0 selects SCHED_OTHER and any other value SCHED_FIFO, since on Linux the normal
    // policy accepts 0 only. The handler is registered before the thread starts.
    if (OsPthreadAttrSetSchedpolicy(&attr, task->priority != 0 ? SCHED_FIFO : SCHED_OTHER) != 0 ||
        OsPthreadAttrSetSchedparam(&attr, &param) != 0 || OsMsgRegTask(task->taskName, 1024, task->handler) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "create task failed");
        (void)OsPthreadAttrDestroy(&attr);
        return JVQV_ERR;
    }
    if (task->taskMain == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "task fnTaskFunc is null");
        (void)OsPthreadAttrDestroy(&attr);
        return JVQV_ERR;
    }
    pthread_t thread;
    // The task id travels inside the pointer itself, so no memory has to outlive this function for
    // the new thread to read.
    if (OsPthreadCreate(&thread, &attr, task->taskMain, reinterpret_cast<void *>(static_cast<uintptr_t>(task->taskId))) !=
        0) {
        JVQV_LOG(JVQV_LOG_ERROR, "create task failed");
        (void)OsPthreadAttrDestroy(&attr);
        return JVQV_ERR;
    }
    // The thread is already running, so a failure here or in the clean-up below is logged and the
    // result stays JVQV_OK.
    if (OsPthreadDetach(thread) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "detach failed");
    }
    if (OsPthreadAttrDestroy(&attr) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "destory failed");
    }
    return JVQV_OK;
}

u32 SysCtrlTaskSetSchedMask(int pid, u32 mask)
{
    constexpr u32 kAllCores = 63;
    // 63 is binary 111111, all six cores. In that case the process keeps the affinity it has and
    // no call is made.
    if (mask == kAllCores) {
        return JVQV_OK;
    }
    OsCpuSet set;
    std::memset(&set, 0, sizeof(set));
    // Copies the six low bits and ignores higher ones. A mask of 5 sets bits 0 and 2, which
    // selects cores 0 and 2.
    for (int core = 0; core < 6; core++) {
        if ((mask & (1u << core)) != 0) {
            set.bits[0] = static_cast<u8>(set.bits[0] | (1u << core));
        }
    }
    return OsSetProcessAffinity(pid, &set) == -1 ? JVQV_ERR : JVQV_OK;
}

}  // extern "C"

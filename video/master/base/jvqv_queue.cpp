/*
 * Typed engine buffers. Each buffer type 1..23 is served by a buffer queue
 * (fixed buffers whose addresses circulate through an engine message
 * queue, with a record of who took each), a shared-memory heap (one
 * inter-CPU allocation per buffer) or the engine memory pool, as the
 * memory-queue file decides at start-up.
 */
#include <tinyxml2.h>

#include <cerrno>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "jvqv_debug_cmd.h"
#include "jvqv_internal.h"
#include "os_file.h"
#include "om_log_client.h"
#include "os_mem.h"

// Under AddressSanitizer a queued buffer is poisoned: a touch after its
// return is caught at the access, however late the buffer is taken again.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QBUF_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QBUF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QBUF_POISON(p, n) ((void)(p), (void)(n))
#define QBUF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Counts of refused shared-memory calls, indexed by reason. For getting: 0 heap id out of range, 3
// no heap entry, 4 heap not ready, 11 length out of range, 12 allocation failed. For freeing: 3
// and 4 likewise, 9 null buffer, 10 length out of range. SemP counts in the first array and SemV
// in the second, whichever way the buffer is going.
u32 ulIllegal_Heap_ID_To_Malloc[16] = {};
u32 ulIllegal_Heap_ID_To_Free[16] = {};

// ReturnToQueue passes 5 for a queue that is not created, 6 for too long a length, 7 for an
// illegal buffer and 8 for a failed put.
extern "C" void JVQV_TestDotAdd(u32 counter);

namespace {

constexpr u32 kMark = 0x8888;
constexpr u32 kRecordLen = sizeof(JVQV_S_MESSAGE);
constexpr u32 kQueueExtra = 1024;  // added by JVQV_q_create
constexpr u32 kPerBuffer = 72;     // taker name, line, address, state
constexpr u32 kBadNumber = 0x0FFFFFFF;
constexpr u32 kMemTypeInterCpu = 1;

// Indexed by buffer type. Types past the listed rows start zeroed, which sends them to the memory
// pool until ParseItems fills them in. count and size describe the live block, so they must not
// change while created is 1.
JvqvQueueTbl g_queueTbl[JVQV_BUFFER_BUTT] = {
    { "NULL", 0, 0, 24, 100, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QMSG", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QSDE", 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QSEE", 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QSCE", 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QIDE", 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QIEE", 0, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QIHE", 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QWEB", 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QIHEE", 0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QISE", 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QSME", 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QWP", 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QMOUSES", 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
    { "QMOUSER", 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {} },
};

// sem may be touched only while ready is 1, as it is created just before ready is set.
JvqvShareMem g_shareMem[JVQV_BUFFER_BUTT];
// 1 routes a buffer type to g_shareMem; any other value leaves the choice between queue and memory
// pool to needInit in g_queueTbl.
u32 g_heapMark[JVQV_BUFFER_BUTT];

// A decimal unsigned text; missing, malformed or out of range reads as 0x0FFFFFFF.
u32 ReadNumber(const tinyxml2::XMLElement *e)
{
    const char *text = e == nullptr ? nullptr : e->GetText();
    if (text == nullptr || text[0] == '\0') {
        return kBadNumber;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // strtoul accepts a minus sign and wraps the value round, so -1 is refused by its first
    // character. The range test matters where unsigned long is wider than u32.
    if (errno != 0 || *end != '\0' || text[0] == '-' || v > std::numeric_limits<u32>::max()) {
        return kBadNumber;
    }
    return static_cast<u32>(v);
}

// Rounds up to a multiple of 128: 0 stays 0, 1 to 128 give 128 and 129 gives 256. The sum is done
// in 64 bits so that it cannot overflow.
u32 RoundUp128(u32 size)
{
    return static_cast<u32>((static_cast<u64>(size) + 127) / 128 * 128);
}

bool TypeOk(u32 type)
{
    return type >= 1 && type < JVQV_BUFFER_BUTT;
}

// Rejects unreadable numbers, which ReadNumber turns into kBadNumber, and anything above. Queue
// items must also keep both products within 32 bits: 40000 buffers of 200000 bytes round up to
// 200064 each and need 8002560000 bytes, so they are refused. Items with isMsc 1 skip that test
// because they get no queue or block.
u32 NuviVideoCheckBufferParam(u32 needInit, u32 count, u32 size, u32 isMsc)
{
    if (needInit >= kBadNumber || count >= kBadNumber || size >= kBadNumber || isMsc >= kBadNumber) {
        JVQV_LOG(JVQV_LOG_ERROR, "err: needInit[%u] count[%u] bufSize[%u] isMsc[%u]", needInit, count, size, isMsc);
        return JVQV_ERR;
    }
    // The queue's records and its buffer block must have 32-bit sizes.
    const u64 queueBytes = static_cast<u64>(count) * kRecordLen + kQueueExtra;
    const u64 blockBytes = static_cast<u64>(count) * RoundUp128(size);
    if (isMsc != 1 && (queueBytes > std::numeric_limits<u32>::max() || blockBytes > std::numeric_limits<u32>::max())) {
        JVQV_LOG(JVQV_LOG_ERROR, "err: count[%u] bufSize[%u] do not fit a queue", count, size);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Applies the items of one platform element. The five values are taken by position, not by element
// name: needInit, heap id, count, size, isMsc. A bad item is logged and skipped and the rest still
// load. The heap id is the table index, so a later item with the same id replaces an earlier one.
void ParseItems(const tinyxml2::XMLElement *platform)
{
    for (const tinyxml2::XMLElement *item = platform->FirstChildElement(); item != nullptr;
         item = item->NextSiblingElement()) {
        if (std::strcmp(item->Name(), "item") != 0) {
            continue;
        }
        const char *name = item->Attribute("name");
        if (name == nullptr) {
            JVQV_LOG(JVQV_LOG_ERROR, "queName is null");
            continue;
        }
        JVQV_TRACE(JVQV_TRACE_DEBUG, "queName=%s", name);
        const tinyxml2::XMLElement *nodes[5] = {};
        static const char *const kMissing[5] = { "needInitNode is null", "heapIdNode is null", "countNode is null",
                                                 "sizeNode is null", "mscNode is null" };
        bool complete = true;
        for (u32 i = 0; i < 5; i++) {
            nodes[i] = i == 0 ? item->FirstChildElement() : nodes[i - 1]->NextSiblingElement();
            if (nodes[i] == nullptr) {
                JVQV_LOG(JVQV_LOG_ERROR, "%s", kMissing[i]);
                complete = false;
                break;
            }
        }
        if (!complete) {
            continue;
        }
        const u32 needInit = ReadNumber(nodes[0]);
        const u32 heapId = ReadNumber(nodes[1]);
        const u32 count = ReadNumber(nodes[2]);
        const u32 size = ReadNumber(nodes[3]);
        const u32 isMsc = ReadNumber(nodes[4]);
        JVQV_TRACE(JVQV_TRACE_DEBUG, "heapId=%d", static_cast<int>(heapId));
        JVQV_TRACE(JVQV_TRACE_DEBUG, "count=%d", static_cast<int>(count));
        JVQV_TRACE(JVQV_TRACE_DEBUG, "bufSize=%d", static_cast<int>(size));
        JVQV_TRACE(JVQV_TRACE_DEBUG, "isMsc=%d", static_cast<int>(isMsc));
        if (heapId >= JVQV_BUFFER_BUTT) {
            JVQV_LOG(JVQV_LOG_ERROR, "enHeapId[%d] is invalid", static_cast<int>(heapId));
            continue;
        }
        if (NuviVideoCheckBufferParam(needInit, count, size, isMsc) != JVQV_OK) {
            continue;
        }
        const size_t nameLen = std::strlen(name);
        if (nameLen > JVQV_QUEUE_NAME_MAX) {
            JVQV_LOG(JVQV_LOG_ERROR, "memcpy_s fail");
            continue;
        }
        // With the check above, the longest name accepted has JVQV_QUEUE_NAME_MAX - 2 characters.
        if (nameLen >= JVQV_QUEUE_NAME_MAX - 1) {
            JVQV_LOG(JVQV_LOG_ERROR, "name len exceed!");
            continue;
        }
        if (isMsc == 1) {
            JvqvShareMem &heap = g_shareMem[heapId];
            // A heap configured earlier still owns a semaphore, which must be destroyed before the
            // memset wipes it.
            if (heap.ready == 1) {
                (void)OsSemDestroy(&heap.sem);
            }
            std::memset(&heap, 0, sizeof(heap));
            heap.heapId = heapId;
            heap.count = count;
            heap.size = size;
            if (JvqvSemCreate(&heap.sem, 0, 1) != 0) {
                continue;
            }
            // Set only once the semaphore exists. If creating it failed, ready stays 0 and
            // g_heapMark keeps its former value.
            heap.ready = 1;
            g_heapMark[heapId] = 1;
            continue;
        }
        g_heapMark[heapId] = 0;
        JvqvQueueTbl &q = g_queueTbl[heapId];
        std::memset(q.name, 0, sizeof(q.name));
        std::memcpy(q.name, name, nameLen);
        q.needInit = needInit;
        q.heapId = heapId;
        q.count = count;
        q.size = size;
    }
}

// The index of a buffer address in its queue, or false.
bool IdxInQueue(const JvqvQueueTbl &q, const void *buf, u32 *idx)
{
    // These tests also keep the arithmetic below defined: a count of 0 would wrap in count - 1 and
    // a size of 0 would divide by zero.
    if (q.count == 0 || q.block == nullptr || q.size == 0) {
        return false;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(q.block);
    const uintptr_t addr = reinterpret_cast<uintptr_t>(buf);
    const uintptr_t last = first + static_cast<uintptr_t>(q.count - 1) * q.size;
    // The address must be the exact start of a buffer. With the block at 1000, size 100 and count
    // 3, last is 1200: 1100 gives index 1, 1150 is no multiple and 1300 is past the end.
    if (addr < first || addr > last || (addr - first) % q.size != 0) {
        JVQV_ERR_TRACE("JVQV_QUEUE Err, pBuffer is not exit in queue check it!");
        return false;
    }
    *idx = static_cast<u32>((addr - first) / q.size);
    return true;
}

// The other three arrays lie inside the takerNames allocation, so one free releases them all.
void FreeRecordBuffer(JvqvQueueTbl &q)
{
    std::free(q.takerNames);
    q.takerNames = nullptr;
    q.takerLines = nullptr;
    q.addresses = nullptr;
    q.states = nullptr;
}

// Tears down the queues below n. JVQV_CreateQueue passes the index that failed, after cleaning up
// that row itself, and JVQV_FreeAllBuffer passes the full count. Buffers still out with callers go
// with the block and must not be used or returned afterwards. A second call finds null pointers
// and created 0, so nothing is freed twice.
void FreeAllBufferByIdx(u32 n)
{
    for (u32 i = 0; i < n && i < JVQV_BUFFER_BUTT; i++) {
        if (g_queueTbl[i].block != nullptr) {
            QBUF_UNPOISON(g_queueTbl[i].block, static_cast<size_t>(g_queueTbl[i].count) * RoundUp128(g_queueTbl[i].size));
        }
        std::free(g_queueTbl[i].block);
        g_queueTbl[i].block = nullptr;
    }
    for (u32 i = 0; i < n && i < JVQV_BUFFER_BUTT; i++) {
        JvqvQueueTbl &q = g_queueTbl[i];
        // created is set last in JVQV_CreateQueue, so 1 means both the queue and its semaphore
        // exist.
        if (q.created == 1) {
            (void)JVQV_q_Delete(q.queueId);
            JVQV_sm_delete(&q.sem);
        }
        q.created = 0;
        FreeRecordBuffer(q);
        JVQV_INFO_TRACE("Free All Mem of Queue:%s Finish!", q.name);
    }
}

// Makes the record of takers: one zeroed allocation cut into four arrays, names first, then the
// u64 lines, addresses and states. For 4 buffers that is 288 bytes, of which the last three arrays
// take 32 each. kPerBuffer must therefore cover JVQV_TAKER_NAME_LEN plus 24, and the name length
// must be a multiple of 8 to keep the u64 arrays aligned.
u32 InitStatParam(JvqvQueueTbl &q, u32 idx)
{
    if (q.count == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "que[%u] length is 0", idx);
        return JVQV_OK;
    }
    u8 *mem = static_cast<u8 *>(std::calloc(q.count, kPerBuffer));
    if (mem == nullptr) {
        JVQV_ERR_TRACE("JVQV: JVQV_InitStatParam Malloc Mem fail!");
        return JVQV_ERR;
    }
    q.takerNames = reinterpret_cast<char *>(mem);
    q.takerLines = reinterpret_cast<u64 *>(mem + static_cast<size_t>(q.count) * JVQV_TAKER_NAME_LEN);
    q.addresses = q.takerLines + q.count;
    q.states = q.addresses + q.count;
    for (u32 i = 0; i < q.count; i++) {
        std::memcpy(q.takerNames + static_cast<size_t>(i) * JVQV_TAKER_NAME_LEN, "NULL", 5);
    }
    return JVQV_OK;
}

// Carves the block into buffers and sends the address of each through the message queue. The queue
// must exist and InitStatParam must have run, as addresses is written here. On failure the block
// is freed here, while the queue and the taker records are left to the caller.
u32 InitQueue(JvqvQueueTbl &q, u32 idx)
{
    if (q.count == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "que[%u] length is 0", idx);
        return JVQV_OK;
    }
    // Buffers of no bytes would all share one address and could never be
    // told apart when they come back: such a queue gets none.
    if (q.size == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "que[%u] buffer size is 0", idx);
        return JVQV_OK;
    }
    q.block = static_cast<u8 *>(std::malloc(static_cast<size_t>(q.count) * RoundUp128(q.size)));
    if (q.block == nullptr) {
        JVQV_ERR_TRACE("pBuffer is null!");
        return JVQV_ERR;
    }
    for (u32 i = 0; i < q.count; i++) {
        // Buffers lie q.size apart, not the rounded size, and IdxInQueue divides by that same
        // distance. For 3 buffers of 100 bytes the offsets are 0, 100 and 200 in a block of 384,
        // with the spare bytes at the end.
        u8 *buf = q.block + static_cast<size_t>(i) * q.size;
        q.addresses[i] = reinterpret_cast<uintptr_t>(buf);
        JVQV_S_MESSAGE rec{};
        rec.ulSenderPid = kMark << 16 | kMark;
        rec.usMsgID = kMark;
        rec.usSubMsgID = kMark;
        rec.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        rec.ulParam2 = q.size;
        if (JVQV_q_send(q.queueId, &rec, kRecordLen, 0) != JVQV_OK) {
            QBUF_UNPOISON(q.block, static_cast<size_t>(q.count) * RoundUp128(q.size));
            std::free(q.block);
            q.block = nullptr;
            JVQV_ERR_TRACE("JVQV_q_send fail!");
            return JVQV_ERR;
        }
        QBUF_POISON(buf, q.size);
        q.curCount++;
    }
    return JVQV_OK;
}

// Takes one buffer address out of the queue and notes func and line as its taker. Null is returned
// for too long a len, a queue that is not created, or a receive that gives 0, and just the last
// raises getFailed. The buffer has the full q.size, whatever len was.
void *GetFromQueue(u32 len, u32 qid, const char *func, u32 line)
{
    JvqvQueueTbl &q = g_queueTbl[qid];
    if (len > q.size) {
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "ulLength", len, "pVidQueueTblPtr[ulQID].BufferSize + 1",
                       q.size + 1);
        return nullptr;
    }
    if (q.created != 1) {
        JVQV_DEBUG_LOG("VID_QUEUE ulQID[%u] is not created!", qid);
        JVQV_ERR_TRACE("VID_QUEUE ulQID[%u] is not created!", qid);
        JVQV_LOG(JVQV_LOG_ERROR, "VID_QUEUE ulQID[%u] is not created!", qid);
        return nullptr;
    }
    // Held to the end so that the counters, the taker records and the queue change together; each
    // return from here on must release it.
    JVQV_sm_p(&q.sem);
    JVQV_S_MESSAGE rec{};
    const u32 got = JVQV_q_receive(q.queueId, 0, &rec, kRecordLen);
    if (got == 0) {
        JVQV_DEBUG_LOG("JVQV_q_receive ret error[%u]", got);
        JVQV_ERR_TRACE("JVQV_q_receive ret error[%u]", got);
        JVQV_LOG(JVQV_LOG_ERROR, "JVQV_q_receive ret error[%u]", got);
        q.getFailed++;
        JVQV_sm_v(&q.sem);
        return nullptr;
    }
    void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(rec.ulParam1));
    QBUF_UNPOISON(buf, q.size);
    u32 idx = 0;
    if (IdxInQueue(q, buf, &idx)) {
        char *name = q.takerNames + static_cast<size_t>(idx) * JVQV_TAKER_NAME_LEN;
        std::memset(name, 0, JVQV_TAKER_NAME_LEN);
        // One byte less than the field, which the memset has cleared, so a longer function name is
        // cut but still terminated.
        std::strncpy(name, func, JVQV_TAKER_NAME_LEN - 1);
        q.takerLines[idx] = line;
        q.states[idx] = 1;
    } else {
        JVQV_ERR_TRACE("VID_QUEUE Error,pBuffer address is not existed!");
    }
    q.curCount--;
    q.getOk++;
    // getOk - sendOk is the number of buffers out and is unsigned, so the order is tested first.
    // With 12 taken and 9 returned 3 are out, and maxUseNum keeps the highest such figure.
    if (q.getOk < q.sendOk) {
        JVQV_ERR_TRACE("ulSendOk(%u) is larger than ulGetOk(%u) Func:%s Line:%u", q.sendOk, q.getOk, func, line);
    } else if (q.getOk - q.sendOk > q.maxUseNum) {
        q.maxUseNum = q.getOk - q.sendOk;
    }
    JVQV_sm_v(&q.sem);
    return buf;
}

// Puts a buffer back and returns 1, or 0 if it was refused, in which case it does not enter the
// queue. The caller must pass the type the buffer was taken with, since the address is looked up
// in that queue alone.
u32 ReturnToQueue(void *buf, u32 len, u32 qid)
{
    JvqvQueueTbl &q = g_queueTbl[qid];
    if (q.created != 1) {
        JVQV_ERR_TRACE("VID_QUEUE ulQID[%u] is not created!", qid);
        JVQV_LOG(JVQV_LOG_ERROR, "VID_QUEUE ulQID[%u] is not created!", qid);
        JVQV_TestDotAdd(5);
        return 0;
    }
    JVQV_sm_p(&q.sem);
    // Too long a len is only reported and counted; the address decides whether the buffer is taken
    // back.
    if (len > q.size) {
        JVQV_LOG(JVQV_LOG_ERROR, "VID_QUEUE ulQID[%u] input para ulLength[%u] out of range!", qid, len);
        JVQV_TestDotAdd(6);
    }
    u32 idx = 0;
    bool legal = IdxInQueue(q, buf, &idx);
    if (!legal) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQV_QUEUE Err pBuffer is not exit in queue check it!");
    } else if (q.states[idx] != 1) {
        // A state other than 1 means the buffer is not out. Queuing it again would put one address
        // in the queue twice and hand it to two takers.
        JVQV_ERR_TRACE("JVQV_QUEUE Err pBuffer has returned yet, check it!");
        JVQV_LOG(JVQV_LOG_ERROR, "JVQV_QUEUE Err pBuffer has returned yet, check it!");
        legal = false;
    }
    if (!legal) {
        JVQV_ERR_TRACE("VID_QUEUE ulQID[%u] pBuffer is illegal!", qid);
        JVQV_LOG(JVQV_LOG_ERROR, "VID_QUEUE ulQID[%u] pBuffer is illegal!", qid);
        q.sendFailed++;
        JVQV_TestDotAdd(7);
        JVQV_sm_v(&q.sem);
        return 0;
    }
    JVQV_S_MESSAGE rec{};
    rec.ulSenderPid = kMark << 16 | kMark;
    rec.usMsgID = kMark;
    rec.usSubMsgID = kMark;
    rec.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    rec.ulParam2 = q.size;
    QBUF_POISON(buf, q.size);
    // Back to the front: the next take reuses it, so the buffers whose pages
    // are in use stay as few as were ever out at once.
    if (JVQV_q_urgent(q.queueId, &rec, kRecordLen) != JVQV_OK) {
        // The buffer stays with the caller and its state stays 1, so it has to be accessible again
        // and its return can be retried.
        QBUF_UNPOISON(buf, q.size);
        JVQV_ERR_TRACE("VID_QUEUE ulQID[%u] JVQV_q_send failed!", qid);
        q.sendFailed++;
        JVQV_TestDotAdd(8);
        JVQV_sm_v(&q.sem);
        return 0;
    }
    q.sendOk++;
    q.curCount++;
    q.states[idx] = 0;
    JVQV_sm_v(&q.sem);
    return 1;
}

// Takes the heap's semaphore and returns true when it is held; the caller then owes a SemV. An id
// out of range is counted twice, in slot 0 by JVQV_GetShareMemPtr and in slot 3 here.
bool SemP(u32 heapId)
{
    JvqvShareMem *heap = JVQV_GetShareMemPtr(heapId);
    if (heap == nullptr) {
        JVQV_ERR_TRACE("lShareMemId(%d) Get pJvqvShareMemTblPtr Failed!", static_cast<int>(heapId));
        ulIllegal_Heap_ID_To_Malloc[3]++;
        return false;
    }
    if (heap->ready != 1) {
        JVQV_ERR_TRACE("queueId(%d) is not ready!", static_cast<int>(heapId));
        ulIllegal_Heap_ID_To_Malloc[4]++;
        return false;
    }
    JVQV_sm_p(&heap->sem);
    return true;
}

void SemV(u32 heapId)
{
    JvqvShareMem *heap = JVQV_GetShareMemPtrByQueId(heapId);
    if (heap == nullptr) {
        JVQV_ERR_TRACE("lShareMemId(%d) is not ready!", static_cast<int>(heapId));
        ulIllegal_Heap_ID_To_Free[3]++;
        return;
    }
    if (heap->ready != 1) {
        JVQV_ERR_TRACE("lShareMemId(%d) is not ready!", static_cast<int>(heapId));
        ulIllegal_Heap_ID_To_Free[4]++;
        return;
    }
    JVQV_sm_v(&heap->sem);
}

// Allocates one buffer of inter-CPU memory; the caller holds the heap's semaphore, which guards
// the heap's counters. The configured size is allocated even for a shorter len: with a size of
// 4096, a len of 100 gets 4096 bytes while 0 and 5000 are refused. Type JVQV_HEAP_ANY_LEN gets
// just len, with no range check.
void *GetFromShmem(u32 heapId, u32 len, const char *func, u32 line)
{
    JvqvShareMem &heap = g_shareMem[heapId];
    u32 size = heap.size;
    if (heapId == JVQV_HEAP_ANY_LEN) {
        size = len;
    } else if (len < 1 || len > heap.size) {
        JVQV_DEBUG_LOG("queueId(%d), Len(%d) to get is out of range(%d)! %s(%u)", static_cast<int>(heapId),
                       static_cast<int>(len), static_cast<int>(heap.size), func, line);
        JVQV_ERR_TRACE("queueId(%d), Len(%d) to get is out of range(%d)! %s(%u)", static_cast<int>(heapId),
                       static_cast<int>(len), static_cast<int>(heap.size), func, line);
        heap.allocOutOfRange++;
        ulIllegal_Heap_ID_To_Malloc[11]++;
        return nullptr;
    }
    void *p = OSMemTypeMallocMon(size, kMemTypeInterCpu, heapId, line, __FILE__);
    if (p == nullptr) {
        heap.allocFailed++;
        ulIllegal_Heap_ID_To_Malloc[12]++;
        return nullptr;
    }
    heap.allocOk++;
    return p;
}

u32 ReturnToShmem(void *buf, u32 len, u32 heapId, const char *func, u32 line)
{
    JvqvShareMem &heap = g_shareMem[heapId];
    if (buf == nullptr) {
        JVQV_NULL_REPORT("pvAddr");
        heap.freeNull++;
        ulIllegal_Heap_ID_To_Free[9]++;
        return JVQV_ERR;
    }
    // A heap without a configured size takes len as its own limit, so only a len of 0 is out of
    // range there.
    const u32 limit = heap.size == 0 ? len : heap.size;
    if (len < 1 || len > limit) {
        JVQV_ERR_TRACE("queueId(%d), Len(%d) to Ret is out of range(%d)! %s(%u)", static_cast<int>(heapId),
                       static_cast<int>(len), static_cast<int>(limit), func, line);
        JVQV_DEBUG_LOG("queueId(%d), Len(%d) to Ret is out of range(%d)! %s(%u)", static_cast<int>(heapId),
                       static_cast<int>(len), static_cast<int>(limit), func, line);
        // Counted and logged, but the buffer is still freed below and freeOk still rises.
        heap.freeOutOfRange++;
        ulIllegal_Heap_ID_To_Free[10]++;
    }
    (void)OSMemTypeFreeMon(buf, kMemTypeInterCpu, 1, line, __FILE__);
    heap.freeOk++;
    return JVQV_OK;
}

}  // namespace

extern "C" {

JvqvShareMem *JVQV_GetShareMemPtrByQueId(u32 heapId)
{
    if (heapId >= JVQV_BUFFER_BUTT) {
        JVQV_ERR_TRACE("queueId[%u] exceeds the limit JVQV_BUFFER_BUTT!", heapId);
        return nullptr;
    }
    return &g_shareMem[heapId];
}

JvqvShareMem *JVQV_GetShareMemPtr(u32 heapId)
{
    if (heapId >= JVQV_BUFFER_BUTT) {
        ulIllegal_Heap_ID_To_Malloc[0]++;
        JVQV_ERR_TRACE("queueId(%d) Get pJvqvShareMem Failed!", static_cast<int>(heapId));
        return nullptr;
    }
    return &g_shareMem[heapId];
}

JvqvQueueTbl *JVQV_GetQueueTblPtr(void) { return g_queueTbl; }
u32 JVQV_GetQueueBuffCnt(void) { return JVQV_BUFFER_BUTT; }
u32 JVQV_GetBspLocalCpuID(void) { return NuviVideoGetCpuId(); }
u32 JVQV_GetBspTermType(void) { return NuviVideoGetTermType(); }

u32 JVQV_GetQueueSizeByQueueID(u32 queueIdx)
{
    if (queueIdx >= JVQV_BUFFER_BUTT) {
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "ulQueueID", queueIdx, "JVQV_BUFFER_BUTT",
                       JVQV_BUFFER_BUTT);
        return 0;
    }
    return g_queueTbl[queueIdx].size;
}

u32 JVQV_IsShmem(u32 type)
{
    return type < JVQV_BUFFER_BUTT && g_heapMark[type] == 1 ? 1 : 0;
}

u32 JVQV_GetHeapSizeByBuffType(u32 type)
{
    if (!TypeOk(type)) {
        JVQV_ERR_TRACE("eBuffType:%u is not correct !", type);
        return 0;
    }
    if (g_heapMark[type] == 1) {
        return g_shareMem[type].size;
    }
    return g_queueTbl[type].size;
}

// Loads the buffer layout for this terminal and chip. The shared heaps are reset before the path
// is looked at, so any failure leaves none of them ready, while g_queueTbl keeps what it had.
// JVQV_OK means the file was readable and of the right terminal type; it does not mean that a
// platform matched or an item was accepted. Call it before JVQV_CreateQueue and with no
// shared-memory buffers out.
u32 NuviVideoInitMemQueue(const char *path, u32 pathLen)
{
    (void)pathLen;
    for (u32 t : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 23u }) {
        g_heapMark[t] = 0;
    }
    for (JvqvShareMem &heap : g_shareMem) {
        if (heap.ready == 1) {
            (void)OsSemDestroy(&heap.sem);
        }
        std::memset(&heap, 0, sizeof(heap));
    }
    if (path == nullptr) {
        JVQV_NULL_REPORT("memQueueXmlPath");
        return JVQV_ERR;
    }
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Failed to open file: %s", path);
        return JVQV_ERR;
    }
    tinyxml2::XMLDocument doc;
    // LoadFile leaves an open FILE to its caller, so it is closed here before the result is
    // judged.
    const tinyxml2::XMLError err = doc.LoadFile(file);
    (void)OsFclose(file);
    if (err != tinyxml2::XML_SUCCESS) {
        JVQV_LOG(JVQV_LOG_ERROR, "Load xml failed");
        return JVQV_ERR;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "*root");
        return JVQV_ERR;
    }
    if (std::strcmp(root->Name(), "video_memmory_queue") != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "first node is not video_memmory_queue!");
        return JVQV_ERR;
    }
    // A missing or unreadable terminal attribute leaves this 0, and a negative one is turned into
    // 0 below.
    int term = 0;
    (void)root->QueryIntAttribute("terminal", &term);
    if (term < 0) {
        term = 0;
    }
    JVQV_INFO_TRACE("term[%d]!", term);
    if (static_cast<u32>(term) != NuviVideoGetTermType()) {
        JVQV_LOG(JVQV_LOG_ERROR, "terminal type is not the same, [%d][%d]", static_cast<int>(NuviVideoGetTermType()),
                 term);
        return JVQV_ERR;
    }
    for (const tinyxml2::XMLElement *p = root->FirstChildElement("platform"); p != nullptr;
         p = p->NextSiblingElement("platform")) {
        int chip = 0;
        if (p->QueryIntAttribute("chip", &chip) != tinyxml2::XML_SUCCESS) {
            JVQV_LOG(JVQV_LOG_ERROR, "chip attr is null!");
            continue;
        }
        JVQV_INFO_TRACE("chip[%d]", chip);
        // The sign is tested first because the cast would turn -1 into 4294967295.
        if (chip < 0 || static_cast<u32>(chip) != NuviVideoGetCpuId()) {
            JVQV_LOG(JVQV_LOG_INFO, "chip type is not the same, [%d][%d]", static_cast<int>(NuviVideoGetCpuId()), chip);
            continue;
        }
        JVQV_LOG(JVQV_LOG_INFO, "find cur chip[%d]", chip);
        // The loop goes on after a match, so a second platform with the same chip adds to or
        // overrides the first.
        ParseItems(p);
    }
    return JVQV_OK;
}

// Builds a message queue for each table row in turn, then buffers and taker records where needInit
// is 1, then the semaphore. A failure undoes the current row in place and the earlier ones through
// FreeAllBufferByIdx, so the result is all rows or none. Finding a row already created frees
// everything and returns JVQV_ERR, so a second call destroys the queues of the first.
u32 JVQV_CreateQueue(void)
{
    for (u32 i = 0; i < JVQV_BUFFER_BUTT; i++) {
        JvqvQueueTbl &q = g_queueTbl[i];
        if (q.created == 1) {
            JVQV_FreeAllBuffer();
            return JVQV_ERR;
        }
        // Cleared before InitQueue, which counts it up for each buffer sent; the other counters
        // can wait until the row is complete.
        q.curCount = 0;
        if (JVQV_q_create(q.name, 0, &q.queueId, 0, q.count * kRecordLen) != JVQV_OK) {
            FreeAllBufferByIdx(i);
            JVQV_ERR_TRACE("Failed to create Queue:%s, Qhandle(%d)", q.name, static_cast<int>(q.queueId));
            return JVQV_ERR;
        }
        if (q.needInit == 1) {
            if (InitStatParam(q, i) != JVQV_OK) {
                (void)JVQV_q_Delete(q.queueId);
                FreeAllBufferByIdx(i);
                JVQV_ERR_TRACE("Failed to Call VID_InitStatParam() of Queue:%s", q.name);
                return JVQV_ERR;
            }
            if (InitQueue(q, i) != JVQV_OK) {
                (void)JVQV_q_Delete(q.queueId);
                FreeRecordBuffer(q);
                FreeAllBufferByIdx(i);
                JVQV_ERR_TRACE("VID_QUEUE Call VID_InitQueueOfA8() to Init Queue Failed!");
                return JVQV_ERR;
            }
        }
        if (JvqvSemCreate(&q.sem, 0, 1) != 0) {
            JVQV_ERR_TRACE("VID_QUEUE Creat Sem stVIDQueueSem Error!");
            (void)JVQV_q_Delete(q.queueId);
            std::free(q.block);
            q.block = nullptr;
            FreeRecordBuffer(q);
            FreeAllBufferByIdx(i);
            return JVQV_ERR;
        }
        // From here GetFromQueue and ReturnToQueue accept the row, so the queue, buffers and
        // semaphore must be complete.
        q.created = 1;
        q.getFailed = 0;
        q.getOk = 0;
        q.sendFailed = 0;
        q.sendOk = 0;
        q.maxUseNum = 0;
    }
    return JVQV_OK;
}

void JVQV_FreeAllBuffer(void)
{
    FreeAllBufferByIdx(JVQV_BUFFER_BUTT);
}

// Picks the source by type: shared memory if g_heapMark is 1, the buffer queue if needInit is not
// 0, the memory pool otherwise. JVQV_ReturnBuffer_FuncLine repeats the same choice, so the tables
// must not change while a buffer is out.
void *JVQV_GetBuffer_FuncLine(u32 type, u32 len, const char *func, u32 line)
{
    if (func == nullptr) {
        JVQV_NULL_REPORT("pszFunc");
        return nullptr;
    }
    if (!TypeOk(type)) {
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "eBuffType", type, "JVQV_BUFFER_BUTT", JVQV_BUFFER_BUTT);
        return nullptr;
    }
    if (g_heapMark[type] == 1) {
        if (!SemP(type)) {
            JVQV_ERR_TRACE("eBuffType(%d) JVQV_Sem_P_ByShareMemId Failed!", static_cast<int>(type));
            return nullptr;
        }
        void *p = GetFromShmem(type, len, func, line);
        SemV(type);
        return p;
    }
    if (g_queueTbl[type].needInit != 0) {
        return GetFromQueue(len, type, func, line);
    }
    // The pool is asked for at least the configured size of the first row with this heap id: for a
    // size of 2048, a len of 100 asks for 2048 bytes and a len of 3000 for 3000.
    for (const JvqvQueueTbl &q : g_queueTbl) {
        if (q.heapId == type) {
            return AllocMem(len <= q.size ? q.size : len);
        }
    }
    return AllocMem(len);
}

// Returns 1 when the buffer was taken back and 0 otherwise. type must be the one used to get it,
// because it decides which allocator receives the pointer; len is ignored for pool buffers.
u32 JVQV_ReturnBuffer_FuncLine(void *buf, u32 len, u32 type, const char *func, u32 line)
{
    if (buf == nullptr) {
        JVQV_NULL_REPORT("pBuffer");
        return 0;
    }
    if (func == nullptr) {
        JVQV_NULL_REPORT("pszFunc");
        return 0;
    }
    if (!TypeOk(type)) {
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "eBuffType", type, "JVQV_BUFFER_BUTT", JVQV_BUFFER_BUTT);
        return 0;
    }
    if (g_heapMark[type] == 1) {
        if (!SemP(type)) {
            JVQV_ERR_TRACE("eBuffType(%d) JVQV_Sem_P_ByShareMemId Failed!", static_cast<int>(type));
            return 0;
        }
        const u32 ret = ReturnToShmem(buf, len, type, func, line);
        SemV(type);
        if (ret != JVQV_OK) {
            JVQV_ERR_TRACE("queueId(%d) Func(%s), ulLine(%u)! error to return", static_cast<int>(type), func, line);
            return 0;
        }
        return 1;
    }
    if (g_queueTbl[type].needInit == 0) {
        if (FreeMem(buf) != 1) {
            JVQV_ERR_TRACE("\r\nJVQV->[Func:%s(%d)]--Return %d Failed!", "ReturnBufferWithMemPool", __LINE__,
                           static_cast<int>(type));
            return 0;
        }
        return 1;
    }
    return ReturnToQueue(buf, len, type);
}

// "jvqv queue": the buffer queues with their counters, one row per queue
// that has its own buffers.
u32 JVQV_dbgVidGetQueInfo(u32 argc, char **argv, u32 shellId, u32 connId)
{
    if (argv == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszArgv");
        return JVQV_ERR;
    }
    if (argc != 0) {
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv queue");
        return JVQV_ERR;
    }
    JvqvDbgOutLock();
    JvqvDbgOut out{ shellId, connId, 0, 0 };
    const std::string dashes(102, '-');
    (void)JvqvDbgPrintHelp(&out,
                           " QName  IsCreated  QLength  BufSize  CurCount  GetOk    GetFailed  SendOk   SendFailed  "
                           "MsgHandle  MaxUseNum\n %s\n",
                           dashes.c_str());
    for (u32 i = 0; i < JVQV_BUFFER_BUTT; i++) {
        JvqvQueueTbl &q = g_queueTbl[i];
        if (q.needInit != 1) {
            continue;
        }
        const bool created = q.created == 1;
        if (created) {
            JVQV_sm_p(&q.sem);
        }
        // Copied under the semaphore so the figures of a row agree, then printed after its release
        // so that formatting does not hold up takers.
        const u32 v[] = { q.count, q.size, q.curCount, q.getOk, q.getFailed, q.sendOk, q.sendFailed, q.queueId,
                          q.maxUseNum };
        if (created) {
            JVQV_sm_v(&q.sem);
        }
        (void)JvqvDbgPrintHelp(&out, " %-10s %-6s %-8u %-8u %-9u %-8u %-10u %-8u %-11u %-10x %-9u\n", q.name,
                               created ? "YES" : "NO", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, JvqvDbgOutBuffer());
    }
    JvqvDbgOutUnlock();
    JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_INFO, "Command executed successfully: jvqv queue");
    return JVQV_OK;
}

}  // extern "C"

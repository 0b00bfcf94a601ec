/*
 * Subscription and broadcast. Subscriptions and broadcasts are messages to
 * the broadcast task "pmsgBro" of process "pmsg"; that task keeps the
 * subscription table (event id -> list of subscription nodes) and fans each
 * event out as an asynchronous message to every matching subscriber. All
 * table changes run on the broadcast task's thread, under the table mutex.
 */
#include <string.h>

#include "msg_internal.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

/* Packs calls to subscribe, unsubscribe and broadcast into flat byte payloads, sends them as
   ordinary messages, and unpacks them again on the receiving task. There MsgBroadcastHandler picks
   the parser by message id: subscription entries end in MsgAddSubscribe or MsgDelSubscribe, event
   records in MsgBroadcastEvent, which hands one block per matching subscriber to g_broadcastFunc.
   The sending and the parsing half share no state but must agree byte for byte on the layouts
   below. The table and the broadcast function have to be in place before a message is handled,
   otherwise the handlers return OS_MSG_ERR_NOT_INIT. */
#define SUB_HEAD_LEN 5u     /* flag byte and unaligned u32 count */
/* Bytes from one entry to the next in a subscription payload: entry i starts at 5 + 56 * i, so the
   third entry begins at offset 117. */
#define SUB_ENTRY_LEN 56u
#define BRO_HEAD_LEN 8u     /* u32 count, u32 record size */
#define BRO_RECORD_LEN 32u
/* Smallest record size accepted from a sender. The size travels in the header, so a record shorter
   than the receiver's own structure can still be read; its missing tail counts as zero. */
#define BRO_RECORD_MIN 28u
/* The header plus one record of minimum size: 8 + 28 = 36. */
#define BRO_PAYLOAD_MIN 36u

/* All subscribers of one event id. A record in the table has at least one node: it is inserted
   after its first node was pushed, and removed when its last one goes. */
typedef struct {
    u32 eventId;
    PQX_List nodes; /* TagMsgBlock copies */
} SubscribeRecord;

/* The table is created by MsgInit and destroyed by MsgUninit; its records
 * and lists are used under g_subLock (recursive). The broadcast function is
 * set by MsgInit before the broadcast task starts. */
static OsMutex g_subLock;
/* NULL also means "not created": the add, delete, broadcast and destroy functions test it before
   they touch the mutex, which is initialised only while the table is being created or exists. */
static PQX_HashTable *g_subTable = NULL;
/* Called once per matching subscriber, with g_subLock held. */
static u32 (*g_broadcastFunc)(TagMsgBlock *block) = NULL;

/* Replaces the function set before. NULL is refused, so a function once set cannot be cleared this
   way. */
u32 MsgSetBroadcastFunc(u32 (*fn)(TagMsgBlock *block))
{
    if (fn == NULL) {
        MSG_ERR("func null.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    g_broadcastFunc = fn;
    return OS_MSG_OK;
}

/* Shallow copy: the data pointer is taken over as it is, which is why MsgRecvSubData clears data
   and dataLen before it adds a node. Returns NULL when memory runs out. */
void *ListDupSubscribeNode(void *node)
{
    TagMsgBlock *copy = (TagMsgBlock *)OsMemMalloc((u32)sizeof(TagMsgBlock));
    if (copy != NULL) {
        *copy = *(const TagMsgBlock *)node;
    }
    return copy;
}

/* Counterpart of ListDupSubscribeNode; it frees the block alone, not anything its data pointer
   refers to. */
void MsgFreeNode(void *node)
{
    OsMemFree(node);
}

/* The mutex has to exist before the table, and it is destroyed again if the table cannot be
   created, so a failed call leaves nothing behind and may be repeated. A second call while the
   table exists changes nothing and returns OS_MSG_ERR_EXIST. */
u32 MsgCreateSubscribeTable(u32 buckets)
{
    if (g_subTable != NULL) {
        MSG_ERR("already create subscribe.\r\n");
        return OS_MSG_ERR_EXIST;
    }
    (void)OsMutexInitRecursive(&g_subLock);
    OsMutexLock(&g_subLock);
    g_subTable = PQX_IntHashCreate(buckets);
    OsMutexUnLock(&g_subLock);
    if (g_subTable == NULL) {
        (void)OsMutexDestroy(&g_subLock);
        MSG_ERR("subscribe init hash error.\r\n");
        return OS_MSG_ERR_HASH;
    }
    return OS_MSG_OK;
}

void MsgDestroySubscribeTable(void)
{
    if (g_subTable == NULL) {
        MSG_ERR("subscribe not init.\r\n");
        return;
    }
    OsMutexLock(&g_subLock);
    /* The table stores record addresses as plain integers, so the records and their lists are
       freed by hand here, before the table that leads to them is gone. */
    for (PQX_HashIter it = PQX_HashIterBegin(g_subTable); it != PQX_HashIterEnd(g_subTable);
         it = PQX_HashIterNext(g_subTable, it)) {
        SubscribeRecord *record = (SubscribeRecord *)PQX_HashIterValue(it);
        PQX_ListDeinit(&record->nodes);
        OsMemFree(record);
    }
    PQX_HashDestory(g_subTable);
    /* Cleared while the lock is still held, so that later calls see the table as not created. */
    g_subTable = NULL;
    OsMutexUnLock(&g_subLock);
    (void)OsMutexDestroy(&g_subLock);
}

/* Compares at most OS_MSG_NAME_LEN characters and stops at a terminator, so bytes behind the end
   of a name do not matter. */
static int SameName(const char *a, const char *b)
{
    return strncmp(a, b, OS_MSG_NAME_LEN) == 0;
}

/* The caller holds g_subLock and uses the result only while holding it, because MsgDelSubscribe
   frees a record once its list is empty. */
static SubscribeRecord *FindRecord(u32 eventId)
{
    uintptr_t value = 0;
    if (PQX_HashAt(g_subTable, eventId, &value) != 0) {
        return NULL;
    }
    return (SubscribeRecord *)value;
}

/* In a node the send fields name the subscriber and the recv fields name the task whose events it
   wants. The list keeps its own copy, so the caller's node may live on the stack. Returns
   OS_MSG_OK for a new or repeated subscription, OS_MSG_ERR_FULL when the event has no room left. */
u32 MsgAddSubscribe(const TagMsgBlock *node)
{
    if (g_subTable == NULL) {
        MSG_ERR("hash null.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    MSG_DBG("add suber=[%d][%s][%s] subee=[%d][%s][%s] msgid=%d.\r\n", (int)node->sendCpuId, node->sendProcName,
            node->sendTaskName, (int)node->recvCpuId, node->recvProcName, node->recvTaskName, (int)node->msgId);
    /* These two functions make each list the owner of its nodes: pushing duplicates the block, and
       erasing or deinitialising frees it. */
    static const PQX_DupFreeOps ops = { ListDupSubscribeNode, MsgFreeNode };
    u32 ret = OS_MSG_OK;
    OsMutexLock(&g_subLock);
    SubscribeRecord *record = FindRecord(node->msgId);
    if (record == NULL) {
        record = (SubscribeRecord *)OsMemMallocSetNull((u32)sizeof(SubscribeRecord));
        if (record == NULL) {
            OsMutexUnLock(&g_subLock);
            return OS_MSG_ERR_NOMEM;
        }
        record->eventId = node->msgId;
        (void)PQX_ListInit(&record->nodes, &ops);
        /* The node is pushed before the record enters the table. If either step fails, the list
           and the record are undone together, and the table has no entry pointing at freed memory. */
        if (PQX_ListPushBack(&record->nodes, (void *)node) != 0 ||
            PQX_IntHashInsert(g_subTable, node->msgId, (uintptr_t)record) != 0) {
            PQX_ListDeinit(&record->nodes);
            OsMemFree(record);
            OsMutexUnLock(&g_subLock);
            return OS_MSG_ERR_NOMEM;
        }
        MSG_DBG("new list add\r\n");
        OsMutexUnLock(&g_subLock);
        return OS_MSG_OK;
    }
    /* Looks for the same subscription first. A repeat is reported as success without a second
       node, so the subscriber does not get each event twice; because this comes before the size
       check, a repeat also succeeds on a full list. */
    for (PQX_ListNode *it = PQX_ListIterBegin(&record->nodes); it != PQX_ListIterEnd(&record->nodes);
         it = PQX_ListIterNext(&record->nodes, it)) {
        const TagMsgBlock *old = (const TagMsgBlock *)PQX_ListIterData(it);
        if (SameName(old->sendProcName, node->sendProcName) && SameName(old->sendTaskName, node->sendTaskName) &&
            SameName(old->recvProcName, node->recvProcName) && SameName(old->recvTaskName, node->recvTaskName) &&
            old->msgId == node->msgId && old->recvCpuId == node->recvCpuId) {
            OsMutexUnLock(&g_subLock);
            MSG_WARN("repeate subscribe\r\n");
            return OS_MSG_OK;
        }
    }
    /* With a limit of L, a new node is accepted while the list holds L - 1 or fewer, and refused
       once it holds L. */
    if (PQX_ListSize(&record->nodes) > OS_MSG_MAX_SUBSCRIBERS - 1) {
        OsMutexUnLock(&g_subLock);
        MSG_ERR("msg id[%u] sub num is over maxnum[%u], not push to list\r\n", node->msgId, OS_MSG_MAX_SUBSCRIBERS);
        return OS_MSG_ERR_FULL;
    }
    if (PQX_ListPushBack(&record->nodes, (void *)node) != 0) {
        ret = OS_MSG_ERR_NOMEM;
    } else {
        MSG_DBG("push to list, node cnt[%zu]\r\n", (size_t)PQX_ListSize(&record->nodes));
    }
    OsMutexUnLock(&g_subLock);
    return ret;
}

/* Removes at most one node. An event id without a record, or a record without a matching node,
   still gives OS_MSG_OK, so unsubscribing twice does no harm. */
u32 MsgDelSubscribe(const TagMsgBlock *node)
{
    if (g_subTable == NULL) {
        MSG_ERR("hash null.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    OsMutexLock(&g_subLock);
    SubscribeRecord *record = FindRecord(node->msgId);
    if (record == NULL) {
        OsMutexUnLock(&g_subLock);
        MSG_ERR("hash not found [%d].\r\n", (int)node->msgId);
        return OS_MSG_OK;
    }
    MSG_DBG("del suber=[%s][%s] subee=[%s][%s] msgid=%d.\r\n", node->sendProcName, node->sendTaskName,
            node->recvProcName, node->recvTaskName, (int)node->msgId);
    for (PQX_ListNode *it = PQX_ListIterBegin(&record->nodes); it != PQX_ListIterEnd(&record->nodes);
         it = PQX_ListIterNext(&record->nodes, it)) {
        const TagMsgBlock *old = (const TagMsgBlock *)PQX_ListIterData(it);
        if (old->sendCpuId == node->sendCpuId && old->recvCpuId == node->recvCpuId &&
            SameName(old->sendProcName, node->sendProcName) && SameName(old->sendTaskName, node->sendTaskName) &&
            SameName(old->recvTaskName, node->recvTaskName)) {
            /* Logged before the erase, since old points into the node that the erase frees. */
            MSG_DBG("del [%s][%s]\r\n", old->sendProcName, old->sendTaskName);
            (void)PQX_ListIterErase(&record->nodes, it);
            /* The iterator refers to the erased node, so the loop must not advance it. */
            break;
        }
    }
    /* Drops a record that lost its last node. The table entry goes first, because its key is read
       from the record that is freed afterwards. */
    if (PQX_ListEmpty(&record->nodes)) {
        (void)PQX_IntHashErase(g_subTable, record->eventId);
        PQX_ListDeinit(&record->nodes);
        OsMemFree(record);
    }
    OsMutexUnLock(&g_subLock);
    return OS_MSG_OK;
}

/* The names come from a received payload and are later logged as strings, so each needs a
   terminator inside its field. */
static int EntryNamesFit(const OsMsgSubscribeEntry *entry)
{
    return memchr(entry->procName, '\0', OS_MSG_NAME_LEN) != NULL &&
           memchr(entry->taskName, '\0', OS_MSG_NAME_LEN) != NULL &&
           memchr(entry->recvTaskName, '\0', OS_MSG_NAME_LEN) != NULL;
}

/* Turns each entry of a subscription payload into a node and adds or removes it. Entries are
   handled independently: one with a foreign CPU id or an unterminated name is logged and skipped,
   and the result is OS_MSG_OK even if none was applied. An error is returned only for a payload
   too short for one entry (below 5 + 56 = 61 bytes) or a count of zero. */
u32 MsgRecvSubData(const TagMsgBlock *block, const u8 *payload, u32 len, u32 localCpuId)
{
    if (len <= SUB_HEAD_LEN + SUB_ENTRY_LEN - 1) {
        MSG_ERR("wrong dataLen = %u.\r\n", len);
        return OS_MSG_ERR_PARAM;
    }
    u8 subscribe = payload[0];
    u32 num = 0;
    (void)memcpy_s(&num, sizeof(num), payload + 1, sizeof(num));
    if (num == 0) {
        MSG_ERR("wrong dataNum = %u.\r\n", num);
        return OS_MSG_ERR_PARAM;
    }
    MSG_DBG("get subscribe Num = %u.\r\n", num);
    /* The count is the sender's word, so the length limits the loop as well. With len = 117 and
       num = 5, two entries are handled, as 5 + 56 * 2 = 117 while a third would need 173. The
       64-bit arithmetic keeps a large count from wrapping. */
    for (u32 i = 0; i < num && (u64)len >= (u64)SUB_HEAD_LEN + (u64)SUB_ENTRY_LEN * (i + 1); ++i) {
        OsMsgSubscribeEntry entry;
        (void)memcpy_s(&entry, sizeof(entry), payload + SUB_HEAD_LEN + (size_t)SUB_ENTRY_LEN * i, sizeof(entry));
        if (entry.cpuId != localCpuId) {
            MSG_ERR("cpuid[%d]-[%d] not match, cannot support sub-bro cross cpu.\r\n", (int)entry.cpuId,
                    (int)localCpuId);
            continue;
        }
        if (!EntryNamesFit(&entry)) {
            MSG_ERR("wrong dataLen = %u.\r\n", len);
            continue;
        }
        /* Starts from the received message, so the subscriber's process, task and CPU come from
           its sender. */
        TagMsgBlock node = *block;
        node.kind = OS_MSG_KIND_ASYN;
        /* An entry may name another task of the sender's process as the subscriber; an empty name
           leaves the sending task. */
        if (entry.recvTaskName[0] != '\0') {
            (void)memcpy_s(node.sendTaskName, OS_MSG_NAME_LEN, entry.recvTaskName, OS_MSG_NAME_LEN);
        }
        node.msgId = entry.eventId;
        node.recvCpuId = localCpuId;
        (void)memcpy_s(node.recvProcName, OS_MSG_NAME_LEN, entry.procName, OS_MSG_NAME_LEN);
        (void)memcpy_s(node.recvTaskName, OS_MSG_NAME_LEN, entry.taskName, OS_MSG_NAME_LEN);
        /* The stored node must not keep a pointer to the payload of the message being handled. */
        node.data = NULL;
        node.dataLen = 0;
        if (subscribe) {
            (void)MsgAddSubscribe(&node);
        } else {
            (void)MsgDelSubscribe(&node);
        }
    }
    return OS_MSG_OK;
}

/* Delivers one event to each subscriber of its id that asked for this sender. An event nobody
   subscribed to is not an error. Results of the single deliveries are dropped, so one failing
   subscriber does not keep the others from getting the event. */
u32 MsgBroadcastEvent(const TagMsgBlock *event)
{
    if (g_subTable == NULL || g_broadcastFunc == NULL) {
        MSG_ERR("hash or func is null.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    OsMutexLock(&g_subLock);
    SubscribeRecord *record = FindRecord(event->msgId);
    if (record == NULL) {
        OsMutexUnLock(&g_subLock);
        MSG_WARN("hash not found [%d].\r\n", (int)event->msgId);
        return OS_MSG_OK;
    }
    /* One block serves all deliveries: the event's own fields are set once and the receiver's are
       rewritten for each match. The broadcast function must therefore not hold on to the pointer
       it gets. */
    TagMsgBlock delivery;
    (void)memset_s(&delivery, sizeof(delivery), 0, sizeof(delivery));
    if (memcpy_s(delivery.sendProcName, OS_MSG_NAME_LEN, event->sendProcName, OS_MSG_NAME_LEN) != 0 ||
        memcpy_s(delivery.sendTaskName, OS_MSG_NAME_LEN, event->sendTaskName, OS_MSG_NAME_LEN) != 0) {
        OsMutexUnLock(&g_subLock);
        MSG_ERR("memcpy error.\r\n");
        return OS_MSG_ERR_COPY;
    }
    delivery.uid = event->uid;
    delivery.pid = event->pid;
    delivery.sendCpuId = event->sendCpuId;
    delivery.msgId = event->msgId;
    MSG_DBG("find broadcast [%d][%s][%s]\r\n", (int)event->msgId, event->sendProcName, event->sendTaskName);
    for (PQX_ListNode *it = PQX_ListIterBegin(&record->nodes); it != PQX_ListIterEnd(&record->nodes);
         it = PQX_ListIterNext(&record->nodes, it)) {
        const TagMsgBlock *node = (const TagMsgBlock *)PQX_ListIterData(it);
        MSG_DBG("iter broadcast [%d][%s][%s]\r\n", (int)node->msgId, node->sendProcName, node->sendTaskName);
        MSG_DBG("cmp [%x][%s][%s] -- [%x][%s][%s]\r\n", event->sendCpuId, event->sendProcName, event->sendTaskName,
                node->recvCpuId, node->recvProcName, node->recvTaskName);
        /* The node's recv fields are the sender it listens to. If task A subscribed to event 7 of
           task B, the node has send = A and recv = B; an event 7 from B on the same CPU matches
           and goes out with send = B and recv = A. An event without a task name matches no node. */
        if (event->sendCpuId != node->recvCpuId || event->sendTaskName[0] == '\0' ||
            !SameName(event->sendTaskName, node->recvTaskName)) {
            continue;
        }
        (void)memcpy_s(delivery.recvProcName, OS_MSG_NAME_LEN, node->sendProcName, OS_MSG_NAME_LEN);
        (void)memcpy_s(delivery.recvTaskName, OS_MSG_NAME_LEN, node->sendTaskName, OS_MSG_NAME_LEN);
        delivery.recvCpuId = node->sendCpuId;
        delivery.data = event->data;
        delivery.dataLen = event->data == NULL ? 0 : event->dataLen;
        MSG_DBG("broadcast [%d] from [%x][%s][%s] to [%x][%s][%s]\r\n", (int)event->msgId, delivery.sendCpuId,
                delivery.sendProcName, delivery.sendTaskName, delivery.recvCpuId, delivery.recvProcName,
                delivery.recvTaskName);
        (void)g_broadcastFunc(&delivery);
    }
    OsMutexUnLock(&g_subLock);
    return OS_MSG_OK;
}

/* Walks the records, each followed by its data, checking every read. */
u32 MsgRecvBroadcastData(const TagMsgBlock *block, const u8 *payload, u32 len)
{
    /* Ensures that the header can be read; the records are checked one by one in the loop. */
    if (len < BRO_PAYLOAD_MIN) {
        MSG_ERR("wrong dataLen = %u.\r\n", len);
        return OS_MSG_ERR_PARAM;
    }
    u32 num = 0;
    u32 recordSize = 0;
    (void)memcpy_s(&num, sizeof(num), payload, sizeof(num));
    (void)memcpy_s(&recordSize, sizeof(recordSize), payload + sizeof(num), sizeof(recordSize));
    if (num == 0) {
        MSG_ERR("wrong dataNum = %u.\r\n", num);
        return OS_MSG_ERR_PARAM;
    }
    if (recordSize < BRO_RECORD_MIN) {
        MSG_ERR("wrong blocksize = %u.\r\n", recordSize);
        return OS_MSG_ERR_PARAM;
    }
    MSG_DBG("get broadcast Num = %u.\r\n", num);
    if (g_subTable == NULL || g_broadcastFunc == NULL) {
        MSG_ERR("hash or func is null.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    /* Takes the result of the latest record, so an earlier failure shows up in the log but not in
       the return value. */
    u32 ret = OS_MSG_OK;
    /* 64 bits wide, so that adding a 32-bit size taken from the payload cannot wrap past the
       checks. For two records of 32 bytes, the first with 10 bytes of data, it moves 8, 40, 50,
       82. */
    u64 pos = BRO_HEAD_LEN;
    for (u32 i = 0; i < num; ++i) {
        /* Records before a bad one have already been broadcast when this returns; they are not
           taken back. */
        if (pos + recordSize > len) {
            MSG_ERR("dataLen[%d] not match dataSize[%lu].\r\n", (int)len, (unsigned long)(pos + recordSize));
            return OS_MSG_ERR_PARAM;
        }
        OsMsgEventRecord record;
        (void)memset_s(&record, sizeof(record), 0, sizeof(record));
        /* Copies what both sides know: a shorter record leaves the zeroed tail, and the surplus of
           a longer one is passed over because pos moves by recordSize. */
        u32 take = recordSize < sizeof(record) ? recordSize : (u32)sizeof(record);
        (void)memcpy_s(&record, sizeof(record), payload + pos, take);
        pos += recordSize;
        /* The pointer in the record belongs to the sender and is not followed here; being
           non-NULL, it merely tells that data comes after the record. */
        u32 dataLen = (record.dataLen > 0 && record.data != NULL) ? (u32)record.dataLen : 0;
        if (pos + dataLen > len) {
            MSG_ERR("dataLen[%d] not match dataSize[%lu].\r\n", (int)len, (unsigned long)(pos + dataLen));
            return OS_MSG_ERR_PARAM;
        }
        if (memchr(record.taskName, '\0', OS_MSG_NAME_LEN) == NULL) {
            MSG_ERR("wrong blocksize = %u.\r\n", recordSize);
            return OS_MSG_ERR_PARAM;
        }
        TagMsgBlock event = *block;
        (void)memcpy_s(event.sendTaskName, OS_MSG_NAME_LEN, record.taskName, OS_MSG_NAME_LEN);
        event.msgId = record.eventId;
        event.dataLen = dataLen;
        /* Points into the payload instead of copying, so the event's data lives no longer than the
           message being handled. */
        event.data = dataLen == 0 ? NULL : (void *)(uintptr_t)(payload + pos);
        pos += dataLen;
        ret = MsgBroadcastEvent(&event);
        if (ret != OS_MSG_OK) {
            MSG_ERR("MsgBroadcastEvent error ret = %d.\r\n", (int)ret);
        }
    }
    return ret;
}

/* Runs for messages to the broadcast task. A subscription or broadcast without payload gives
   0xffffffff; other message ids are ignored with OS_MSG_OK. */
static u32 MsgBroadcastHandler(TagMsgBlock *block)
{
    int hasPayload = block->data != NULL && block->dataLen != 0;
    if (block->msgId == OS_MSG_ID_SUBSCRIBE) {
        return hasPayload ? MsgRecvSubData(block, (const u8 *)block->data, block->dataLen, MsgGetLocalCpuID())
                          : 0xffffffffu;
    }
    if (block->msgId == OS_MSG_ID_BROADCAST) {
        return hasPayload ? MsgRecvBroadcastData(block, (const u8 *)block->data, block->dataLen) : 0xffffffffu;
    }
    return OS_MSG_OK;
}

/* Thread body of the broadcast task: it registers the handler, retrying every millisecond until
   that succeeds, and then runs the task's message routine. MsgThreadLeft is called on both ways
   out. */
void *MsgBrodcastTaskFunc(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(OS_MSG_BRO_TASK_NAME);
    for (;;) {
        (void)OsSleepMs(1);
        /* Checked in each round, as otherwise the thread would go on retrying after the module was
           shut down. */
        if (!SimpleMsgCheckInit()) {
            MsgThreadLeft(); /* initialisation was undone meanwhile */
            return NULL;
        }
        if (OsMsgRegTask(OS_MSG_BRO_TASK_NAME, 0, MsgBroadcastHandler) == OS_MSG_OK) {
            break;
        }
    }
    (void)OsMsgTaskRoutineByName(OS_MSG_BRO_TASK_NAME);
    MsgThreadLeft();
    return NULL;
}

/* ---- sending side ---- */

static u32 MsgAddressBroTask(TagMsgBlock *block)
{
    (void)MsgForceSetSendName(block);
    /* Both kinds of message go to the same task; a name that does not fit its field makes strcpy_s
       fail, and nothing is sent. */
    if (strcpy_s(block->recvProcName, OS_MSG_NAME_LEN, OS_MSG_BRO_PROC_NAME) != 0 ||
        strcpy_s(block->recvTaskName, OS_MSG_NAME_LEN, OS_MSG_BRO_TASK_NAME) != 0) {
        MSG_ERR("memcpy error.\r\n");
        return OS_MSG_ERR_COPY;
    }
    return OS_MSG_OK;
}

/* Sends all entries in one message; subscribe is 1 to add and 0 to remove. A result of OS_MSG_OK
   means that the message was handed on, not that the table has changed already. */
u32 MsgSendSubMsg(const OsMsgSubscribeEntry *entries, u32 n, u8 subscribe)
{
    /* Multiplied in 64 bits: with n = 76695845 the product is 4294967320, which would shrink to 24
       in 32 bits and pass the test. */
    if ((u64)SUB_ENTRY_LEN * n > OS_MSG_MAX_DATA_LEN - 1) {
        MSG_ERR("msg oversize\r\n");
        return OS_MSG_ERR_OVERSIZE;
    }
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    block.msgId = OS_MSG_ID_SUBSCRIBE;
    block.sendCpuId = MsgGetLocalCpuID();
    block.recvCpuId = MsgGetLocalCpuID();
    u32 ret = MsgAddressBroTask(&block);
    if (ret != OS_MSG_OK) {
        return ret;
    }
    MSG_DBG("subscribe [%s][%s] num=%u.\r\n", block.sendProcName, block.sendTaskName, n);
    u32 len = SUB_HEAD_LEN + SUB_ENTRY_LEN * n;
    u8 *payload = (u8 *)SimpleMsgAllocBuffer(len);
    if (payload == NULL) {
        MSG_ERR("malloc error.\r\n");
        return OS_MSG_ERR_NOMEM;
    }
    (void)memset_s(payload, len, 0, len);
    u32 local = 0;
    for (u32 i = 0; i < n; ++i) {
        OsMsgSubscribeEntry entry = entries[i];
        u32 real = 0;
        (void)MsgCpuGetRealCpuID(entry.cpuId, &real);
        /* The receiver compares this id with its local one, so the caller's id is replaced by the
           real one first. */
        entry.cpuId = real;
        /* Every CPU id is local on this platform. */
        if (memcpy_s(payload + SUB_HEAD_LEN + (size_t)SUB_ENTRY_LEN * local, len - SUB_HEAD_LEN - SUB_ENTRY_LEN * local,
                     &entry, sizeof(entry)) != 0) {
            MSG_ERR("memcpy error.\r\n");
        }
        local++;
    }
    /* Happens for n = 0, which the public functions already refuse through CheckCall. */
    if (local == 0) {
        SimpleMsgReleaseBuffer(payload, len);
        MSG_DBG("not need subscribe.\r\n");
        return 0xffffffffu;
    }
    payload[0] = subscribe;
    (void)memcpy_s(payload + 1, sizeof(local), &local, sizeof(local));
    block.data = payload;
    block.dataLen = len;
    ret = MsgAsynSend(&block, MSG_TYPE_SUB_BRO);
    if (ret != OS_MSG_OK) {
        MSG_ERR("send subscribe fail ret = %d.\r\n", (int)ret);
    }
    /* Released whether or not the send worked, so the payload stays owned by this function
       throughout. */
    SimpleMsgReleaseBuffer(payload, len);
    return ret;
}

/* Used for both the size and the copy pass of MsgSendBroadcastMsg, which have to agree on which
   records carry data; the receiver applies the same test. */
static int RecordHasData(const OsMsgEventRecord *record)
{
    return record->dataLen > 0 && record->data != NULL;
}

/* Works in two passes: the first checks names and adds up the size, the second fills a buffer of
   exactly that size. Each record is directly followed by its own data, the order
   MsgRecvBroadcastData walks. */
u32 MsgSendBroadcastMsg(const OsMsgEventRecord *records, u32 n)
{
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    block.msgId = OS_MSG_ID_BROADCAST;
    block.recvCpuId = MsgGetLocalCpuID();
    u32 ret = MsgAddressBroTask(&block);
    if (ret != OS_MSG_OK) {
        return ret;
    }
    MSG_DBG("broadcast [%s][%s] num=%u.\r\n", block.sendProcName, block.sendTaskName, n);
    u64 size = BRO_HEAD_LEN;
    for (u32 i = 0; i < n; ++i) {
        if (memchr(records[i].taskName, '\0', OS_MSG_NAME_LEN) == NULL) {
            MSG_ERR("invalid param\r\n");
            return OS_MSG_ERR_PARAM;
        }
        size += BRO_RECORD_LEN + (RecordHasData(&records[i]) ? (u64)records[i].dataLen : 0);
        /* Tested after every record, so the sum stays small enough for the cast to u32 below. Two
           records, one with 10 bytes of data, give 8 + 32 + 10 + 32 = 82. */
        if (size > OS_MSG_MAX_DATA_LEN) {
            MSG_ERR("msg oversize\r\n");
            return OS_MSG_ERR_OVERSIZE;
        }
    }
    u32 len = (u32)size;
    u8 *payload = (u8 *)OsMemMalloc(len);
    if (payload == NULL) {
        MSG_ERR("malloc error.\r\n");
        return OS_MSG_ERR_NOMEM;
    }
    u32 head[2] = { n, BRO_RECORD_LEN };
    (void)memcpy_s(payload, len, head, sizeof(head));
    u32 pos = BRO_HEAD_LEN;
    for (u32 i = 0; i < n; ++i) {
        OsMsgEventRecord record = records[i];
        /* An empty name stands for the calling task. It has to be filled in here, since
           MsgBroadcastEvent delivers nothing for an event without a sender task. */
        if (record.taskName[0] == '\0') {
            (void)memcpy_s(record.taskName, OS_MSG_NAME_LEN, block.sendTaskName, OS_MSG_NAME_LEN);
        }
        if (memcpy_s(payload + pos, len - pos, &record, sizeof(record)) != 0) {
            MSG_ERR("memcpy error.\r\n");
            break;
        }
        pos += BRO_RECORD_LEN;
        if (RecordHasData(&record)) {
            if (memcpy_s(payload + pos, len - pos, record.data, (size_t)record.dataLen) != 0) {
                MSG_ERR("memcpy error.\r\n");
                break;
            }
            pos += (u32)record.dataLen;
        }
    }
    block.data = payload;
    block.dataLen = len;
    ret = MsgAsynSend(&block, MSG_TYPE_SUB_BRO);
    if (ret != OS_MSG_OK) {
        MSG_ERR("send broadcast fail ret = %d.\r\n", (int)ret);
    }
    /* The records' data was copied into this buffer, so the caller keeps ownership of its own. */
    OsMemFree(payload);
    return ret;
}

/* Common precondition of the three public calls: a non-empty array and an initialised module. The
   arguments are tested first, so a bad call gives OS_MSG_ERR_PARAM even before initialisation. */
static u32 CheckCall(const void *array, u32 n)
{
    if (array == NULL || n == 0) {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return OS_MSG_OK;
}

u32 OsMsgSubscribeEvent(const OsMsgSubscribeEntry *entries, u32 n)
{
    u32 ret = CheckCall(entries, n);
    return ret != OS_MSG_OK ? ret : MsgSendSubMsg(entries, n, 1);
}

u32 OsMsgUnsubscribeEvent(const OsMsgSubscribeEntry *entries, u32 n)
{
    u32 ret = CheckCall(entries, n);
    return ret != OS_MSG_OK ? ret : MsgSendSubMsg(entries, n, 0);
}

/* Data that the records point to must stay valid until this returns, as it is copied during the
   call. */
u32 OsMsgBroadcastEvent(const OsMsgEventRecord *records, u32 n)
{
    u32 ret = CheckCall(records, n);
    return ret != OS_MSG_OK ? ret : MsgSendBroadcastMsg(records, n);
}

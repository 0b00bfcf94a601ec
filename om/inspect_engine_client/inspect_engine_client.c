/*
 * Inspection engine client. One client task "inspect_client" per process
 * carries the run-item requests of the inspection server to the process's
 * own item handlers; the senders here add the client fields that the server
 * uses to address the task, and send to ominspect/iom_srv_task.
 */
#include "om_inspect_engine_client.h"

#include <string.h>

#include "om_log_client.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

#define ENGINE_LOG_FILE "inspect_engine_client.c"
#define ENGINE_LOG(level, ...)                                                                     \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, ENGINE_LOG_FILE,                      \
                            (u8)(sizeof(ENGINE_LOG_FILE) - 1u), __LINE__, __VA_ARGS__)

/* Senders whose messages the client task accepts besides root. */
#define ENGINE_ALLOWED_UID 1000u

typedef struct ItemNode {
    NuviOmInspectItem *item; /* null once unregistered */
    struct ItemNode *next;
} ItemNode;

/*
 * The table and the handler array are mostly filled at start-up, but a
 * service may register while the client thread runs an item, so both are
 * read and changed under one lock; handlers are called outside it.
 */
static OsMutex g_lock = OS_MUTEX_INITIALIZER;
static u32 g_initialised;
static ItemNode g_firstNode;
static ItemNode *g_tail = &g_firstNode;
static NuviOmInspectCallback g_callbacks[INSPECT_CLIENT_MAX_CALLBACKS];
static u32 g_callbackNum;
static OsMsgSubscribeEntry g_subscriptions[2] = {
    { INSPECT_EVENT_RESULT, 0, INSPECT_SERVER_PROC_NAME, INSPECT_SERVER_TASK_NAME, "" },
    { INSPECT_EVENT_SERVER_STATE, 0, INSPECT_SERVER_PROC_NAME, INSPECT_SERVER_TASK_NAME, "" },
};

u32 InspectClientInit(const char *name)
{
    OsMutexLock(&g_lock);
    if (g_initialised != 0) {
        OsMutexUnLock(&g_lock);
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_DEBUG, "already init return");
        return NUVI_OM_INSPECT_OK;
    }
    if (name == NULL) {
        OsMutexUnLock(&g_lock);
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u32 rc = OsMsgRegTask(INSPECT_CLIENT_TASK_NAME, INSPECT_CLIENT_QUEUE_DEPTH, InspectClientMsgHandler);
    if (rc != OS_MSG_OK) {
        OsMutexUnLock(&g_lock);
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[ Inspect Log ] OsMsgRegTask Err, ret = %u ", rc);
        return NUVI_OM_INSPECT_MSG_ERR;
    }
    pthread_t thread;
    int trc = OsPthreadCreate(&thread, NULL, InspectRoutineThread, (void *)INSPECT_CLIENT_TASK_NAME);
    if (trc != 0) {
        (void)OsMsgUnregTask(NULL, 0, INSPECT_CLIENT_TASK_NAME);
        OsMutexUnLock(&g_lock);
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[ Inspect Log ] OsPthreadCreate failed: %u\n", (u32)trc);
        return NUVI_OM_INSPECT_MSG_ERR;
    }
    (void)OsPthreadDetach(thread);
    g_initialised = 1;
    OsMutexUnLock(&g_lock);
    return NUVI_OM_INSPECT_OK;
}

u32 InspectClientUnInit(void)
{
    return OsMsgUnregTask(NULL, 0, INSPECT_CLIENT_TASK_NAME) == OS_MSG_OK ? NUVI_OM_INSPECT_OK
                                                                          : NUVI_OM_INSPECT_MSG_ERR;
}

u32 InspectClientTaskMain(void)
{
    return OsMsgTaskRoutineByName(INSPECT_CLIENT_BOOT_TASK_NAME) == OS_MSG_OK ? NUVI_OM_INSPECT_OK
                                                                              : NUVI_OM_INSPECT_MSG_ERR;
}

u32 InspectBinderThread(void)
{
    return OsMsgMain() == OS_MSG_OK ? NUVI_OM_INSPECT_OK : NUVI_OM_INSPECT_MSG_ERR;
}

void InspectNotifyCallback(NuviOmInspectCallback callback)
{
    if (callback == NULL) {
        return;
    }
    OsMutexLock(&g_lock);
    if (g_callbackNum < INSPECT_CLIENT_MAX_CALLBACKS) {
        g_callbacks[g_callbackNum++] = callback;
    }
    OsMutexUnLock(&g_lock);
}

/* Client fields of every message to the server: service word, client task
 * name at header bytes 140..155, the server's address, CPU ids 0. */
static u32 FillServerHeader(TagMsgBlock *header)
{
    header->flag = INSPECT_MSG_SERVICE_WORD;
    header->sendCpuId = 0;
    header->recvCpuId = 0;
    char *clientName = (char *)header->reserved + INSPECT_MSG_CLIENT_NAME_RESERVED_OFFSET;
    if (strcpy_s(clientName, INSPECT_MSG_CLIENT_NAME_LEN, INSPECT_CLIENT_TASK_NAME) != 0 ||
        strcpy_s(header->recvProcName, sizeof(header->recvProcName), INSPECT_SERVER_PROC_NAME) != 0 ||
        strcpy_s(header->recvTaskName, sizeof(header->recvTaskName), INSPECT_SERVER_TASK_NAME) != 0) {
        return NUVI_OM_INSPECT_COPY_ERR;
    }
    return NUVI_OM_INSPECT_OK;
}

u32 SendSyncMsgToInspectServer(TagMsgBlock *header, InspectAnswerBuf *answer)
{
    if (header == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u32 rc = FillServerHeader(header);
    if (rc != NUVI_OM_INSPECT_OK) {
        return rc;
    }
    TagMsgBlock *resp = NULL;
    rc = OsMsgSynSend(header, &resp, INSPECT_SYNC_TIMEOUT_MS);
    if (rc != OS_MSG_OK || resp == NULL) {
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "OsMsgSynSend msg %u fail, ret = %#x", header->msgId, rc);
        return NUVI_OM_INSPECT_MSG_ERR;
    }
    if (resp->dataLen == 0 || resp->data == NULL) {
        (void)OsMsgSynRespFree(resp);
        return answer != NULL ? NUVI_OM_INSPECT_NO_DATA : NUVI_OM_INSPECT_OK;
    }
    rc = NUVI_OM_INSPECT_OK;
    if (answer != NULL) {
        if (answer->buf == NULL || memcpy_s(answer->buf, answer->capacity, resp->data, resp->dataLen) != 0) {
            ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "answer of %u bytes does not fit %u", resp->dataLen,
                       answer->capacity);
            rc = NUVI_OM_INSPECT_COPY_ERR;
        } else {
            answer->len = resp->dataLen;
        }
    }
    (void)OsMsgSynRespFree(resp);
    return rc;
}

u32 SendASyncMsgToInspectServer(TagMsgBlock *header)
{
    if (header == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u32 rc = FillServerHeader(header);
    if (rc != NUVI_OM_INSPECT_OK) {
        return rc;
    }
    rc = OsMsgAsynSend(header);
    if (rc != OS_MSG_OK) {
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "OsMsgAsynSend msg %u fail, ret = %#x", header->msgId, rc);
        return NUVI_OM_INSPECT_MSG_ERR;
    }
    return NUVI_OM_INSPECT_OK;
}

/* Sends an item name with its NUL; name is known to fit 32 bytes. */
static u32 SendItemName(u32 msgId, const char *name, u32 param)
{
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = msgId;
    header.option = param;
    header.data = (void *)name;
    header.dataLen = (u32)strnlen(name, INSPECT_NAME_LEN) + 1u;
    return SendASyncMsgToInspectServer(&header);
}

u32 InspectRegHandler(const NuviOmInspectItem *items, u32 count)
{
    if (items == NULL || count == 0) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u32 result = NUVI_OM_INSPECT_OK;
    for (u32 i = 0; i < count; i++) {
        const NuviOmInspectItem *src = &items[i];
        OsMutexLock(&g_lock);
        if (g_tail->item != NULL) {
            ItemNode *node = (ItemNode *)OsMemMallocSetNull(sizeof(ItemNode));
            if (node == NULL) {
                OsMutexUnLock(&g_lock);
                return NUVI_OM_INSPECT_MALLOC_ERR;
            }
            g_tail->next = node;
            g_tail = node;
        }
        NuviOmInspectItem *copy = (NuviOmInspectItem *)OsMemMallocSetNull(sizeof(NuviOmInspectItem));
        if (copy == NULL) {
            OsMutexUnLock(&g_lock);
            return NUVI_OM_INSPECT_MALLOC_ERR;
        }
        copy->handler = src->handler;
        copy->timeout = src->timeout;
        if (strnlen(src->name, sizeof(src->name)) >= sizeof(src->name) ||
            strcpy_s(copy->name, sizeof(copy->name), src->name) != 0) {
            OsMutexUnLock(&g_lock);
            (void)OsMemFree(copy);
            ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "item %u name does not fit", i);
            return NUVI_OM_INSPECT_COPY_ERR;
        }
        g_tail->item = copy;
        OsMutexUnLock(&g_lock);

        /* The item stays in the local table even when the server was not
         * told; the first failed send is what the caller sees. */
        u32 rc = SendItemName(INSPECT_MSG_REG_ITEM, copy->name, copy->timeout);
        if (rc != NUVI_OM_INSPECT_OK && result == NUVI_OM_INSPECT_OK) {
            result = rc;
        }
    }
    return result;
}

u32 InspectUnRegHandler(const char *const *names, u32 count)
{
    if (names == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    for (u32 i = 0; i < count; i++) {
        const char *name = names[i];
        if (name == NULL || strnlen(name, INSPECT_NAME_LEN) >= INSPECT_NAME_LEN) {
            continue;
        }
        NuviOmInspectItem *removed = NULL;
        OsMutexLock(&g_lock);
        for (ItemNode *node = &g_firstNode; node != NULL; node = node->next) {
            if (node->item != NULL && strncmp(node->item->name, name, INSPECT_NAME_LEN) == 0) {
                removed = node->item;
                node->item = NULL;
                break;
            }
        }
        OsMutexUnLock(&g_lock);
        if (removed != NULL) {
            (void)OsMemFree(removed);
            (void)SendItemName(INSPECT_MSG_UNREG_ITEM, name, 0);
        }
    }
    return NUVI_OM_INSPECT_OK;
}

u32 InspectSyncRequest(const tagNuviOmInspectionRequestMsg *request, tagNuviOmInspectionResult *result)
{
    if (request == NULL || result == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_SYNC_SINGLE;
    header.data = (void *)request->data;
    header.dataLen = request->data != NULL ? request->len : 0;
    InspectAnswerBuf answer = { result, 0, sizeof(*result) };
    return SendSyncMsgToInspectServer(&header, &answer);
}

u32 InspectGetGroupItemNum(void)
{
    return 0;
}

u32 InspectGetGroupList(void)
{
    return 0;
}

u32 InspectFreeGroupList(void)
{
    return 0;
}

u32 InspectClientMsgHandler(TagMsgBlock *message)
{
    if (message == NULL) {
        return 1;
    }
    if (message->uid != 0 && message->uid != ENGINE_ALLOWED_UID) {
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "msg %u from uid %u refused", message->msgId, message->uid);
        return 1;
    }
    NuviOmInspectCallback callbacks[INSPECT_CLIENT_MAX_CALLBACKS];
    OsMutexLock(&g_lock);
    u32 num = g_callbackNum;
    memcpy(callbacks, g_callbacks, num * sizeof(callbacks[0]));
    OsMutexUnLock(&g_lock);
    for (u32 i = 0; i < num; i++) {
        callbacks[i](message->msgId, 0, 0, message->data);
    }
    if (message->msgId == INSPECT_MSG_RUN_ITEM) {
        (void)RunInspectHandler(message);
        return 0;
    }
    return 1;
}

/* Checks a run-item request; on success *arg and *argLen describe the
 * argument text, which ends with a NUL inside the payload. */
static int ParseRunRequest(const u8 *data, u32 len, const char **arg, u32 *argLen)
{
    if (len < INSPECT_RUN_REQ_FIXED_LEN || memchr(data, 0, INSPECT_NAME_LEN) == NULL) {
        return -1;
    }
    u32 n;
    memcpy(&n, data + INSPECT_RUN_REQ_LEN_OFFSET, sizeof(n));
    u32 room = len - INSPECT_RUN_REQ_FIXED_LEN;
    if (n > room || memchr(data + INSPECT_RUN_REQ_TEXT_OFFSET, 0, (size_t)n + 1u) == NULL) {
        return -1;
    }
    *arg = (const char *)(data + INSPECT_RUN_REQ_TEXT_OFFSET);
    *argLen = n;
    return 0;
}

u32 RunInspectHandler(TagMsgBlock *message)
{
    if (message == NULL || message->data == NULL || message->dataLen == 0) {
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_DEBUG, "%s null msg data here ", __func__);
        return 1;
    }
    tagNuviOmInspectionResult result;
    memset(&result, 0, sizeof(result));
    const u8 *data = (const u8 *)message->data;
    const char *arg = NULL;
    u32 argLen = 0;
    if (ParseRunRequest(data, message->dataLen, &arg, &argLen) != 0) {
        /* Answered all zero, like an unknown item, so the server does not
         * wait for its time-out. */
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "%s bad run request, len %u", __func__, message->dataLen);
    } else {
        const char *name = (const char *)data;
        NuviOmInspectItem found;
        int matched = 0;
        OsMutexLock(&g_lock);
        for (ItemNode *node = &g_firstNode; node != NULL; node = node->next) {
            if (node->item != NULL && strncmp(node->item->name, name, INSPECT_NAME_LEN) == 0) {
                found = *node->item;
                matched = 1;
                break;
            }
        }
        OsMutexUnLock(&g_lock);
        if (matched) {
            errno_t rc = strcpy_s(result.name, sizeof(result.name), found.name);
            if (rc != 0) {
                ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[ Insepct Client OsMsgSynSendResp ] strcpy_s err, ret = %d ",
                           (int)rc);
            } else if (found.handler != NULL) {
                (void)found.handler(arg, argLen, &result);
            }
        }
    }
    u32 rc = OsMsgSynSendResp(message, &result, sizeof(result));
    if (rc != OS_MSG_OK) {
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "[ Insepct Client OsMsgSynSendResp ] OsMsgSynSendResp err, ret = %d ",
                   (int)rc);
    }
    return 0;
}

void *InspectRoutineThread(void *taskName)
{
    const char *name = (const char *)taskName;
    if (name == NULL) {
        return NULL;
    }
    for (u32 i = 0; i < sizeof(g_subscriptions) / sizeof(g_subscriptions[0]); i++) {
        (void)strcpy_s(g_subscriptions[i].recvTaskName, sizeof(g_subscriptions[i].recvTaskName), name);
    }
    u32 rc = OsMsgSubscribeEvent(g_subscriptions, sizeof(g_subscriptions) / sizeof(g_subscriptions[0]));
    if (rc != OS_MSG_OK) {
        ENGINE_LOG(NUVI_OM_LOG_LEVEL_ERROR, "OsMsgSubscribeEvent fail, ret = %#x", rc);
    }
    (void)OsMsgTaskRoutineByName(name);
    return NULL;
}

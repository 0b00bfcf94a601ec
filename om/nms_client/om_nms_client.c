/*
 * Network-management client. Requests go to the service's task
 * "omRestTask" in process "omnms" (the service's process name); events
 * arrive on "nms_client_task" and go to the result or WebSocket callbacks
 * in registration order, on that task's thread.
 */
#include "om_nms_client.h"

#include <pthread.h>
#include <stddef.h>
#include <string.h>

#include "om_log_client.h"
#include "os_file.h"
#include "os_lock.h"
#include "os_msg.h"
#include "os_thread.h"
#include "secbnd.h"

#define NMS_LOG(level, ...) \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, __FILE__, (u8)sizeof(__FILE__), __LINE__, __VA_ARGS__)
#define LOG_ERR NUVI_OM_LOG_LEVEL_ERROR
#define LOG_INFO NUVI_OM_LOG_LEVEL_INFO

#define NMS_ZIP_SUFFIX ".zip"
#define NMS_WS_STARTUP_RESP_SIZE 8u
#define NMS_TASK_THREAD_ID 0u

static OsMutex s_initMutex = OS_MUTEX_INITIALIZER;
static int s_inited;

typedef struct {
    NuviNmsNotifyCallback entries[NMS_CALLBACK_MAX];
    u32 count;
} CallbackTable;

static CallbackTable s_resultCallbacks;
static CallbackTable s_wsCallbacks;

/* ---- sending ---- */

static u32 FillRequest(TagMsgBlock *block, u32 msgId, const void *data, u32 len)
{
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    block->msgId = msgId;
    block->dataLen = len;
    block->data = (void *)data;
    if (strcpy_s(block->recvProcName, sizeof(block->recvProcName), NMS_SERVER_PROC_NAME) != EOK ||
        strcpy_s(block->recvTaskName, sizeof(block->recvTaskName), NMS_SERVER_TASK_NAME) != EOK) {
        NMS_LOG(LOG_ERR, "secure func failed, err = %d!", -1);
        return NUVI_NMS_ERR;
    }
    return NUVI_NMS_OK;
}

static u32 AsynSend(u32 msgId, const void *data, u32 len)
{
    TagMsgBlock block;
    if (FillRequest(&block, msgId, data, len) != NUVI_NMS_OK) {
        return OS_MSG_ERR_COPY;
    }
    return OsMsgAsynSend(&block);
}

/* Sends and waits; on success *response holds the answer (caller frees). */
static u32 SynSend(u32 msgId, const void *data, u32 len, TagMsgBlock **response)
{
    TagMsgBlock block;
    *response = NULL;
    u32 ret = FillRequest(&block, msgId, data, len);
    if (ret == NUVI_NMS_OK) {
        ret = OsMsgSynSend(&block, response, NMS_SYN_TIMEOUT_MS);
    }
    if (ret != 0 || *response == NULL) {
        NMS_LOG(LOG_ERR, "syn send fail, msgId[%u] ret[0x%x]", msgId, ret);
        *response = NULL;
        return NUVI_NMS_ERR;
    }
    return NUVI_NMS_OK;
}

static u32 SynRequest(u32 msgId, const void *data, u32 len)
{
    TagMsgBlock *response = NULL;
    if (SynSend(msgId, data, len, &response) != NUVI_NMS_OK) {
        return NUVI_NMS_ERR;
    }
    (void)OsMsgSynRespFree(response);
    return NUVI_NMS_OK;
}

/* ---- init and task ---- */

u32 NuviOmNmsRegisterEvent(u32 eventId)
{
    OsMsgSubscribeEntry entry;
    (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    entry.eventId = eventId;
    int err = strcpy_s(entry.procName, sizeof(entry.procName), NMS_SERVER_PROC_NAME);
    if (err == EOK) {
        err = strcpy_s(entry.taskName, sizeof(entry.taskName), NMS_SERVER_TASK_NAME);
    }
    if (err != EOK) {
        NMS_LOG(LOG_ERR, "secure func failed, err = %d!", err);
        return NUVI_NMS_ERR;
    }
    if (OsMsgSubscribeEvent(&entry, 1) != 0) {
        NMS_LOG(LOG_ERR, "[NmsClientMsgHandler]OsMsgSubscribeEvent[%u] failed", eventId);
        return NUVI_NMS_ERR;
    }
    return NUVI_NMS_OK;
}

void *NmsClientTaskMain(void *arg)
{
    static const u32 events[] = {
        NMS_EVT_CERT_VERSION, NMS_EVT_CERT_DOWNLOAD, NMS_EVT_UPGRADE_INFO, NMS_EVT_LOG_UPLOAD,
        NMS_EVT_WS_CONNECTED, NMS_EVT_WS_CLOSED, NMS_EVT_WS_RECV,
    };
    (void)arg;
    for (size_t i = 0; i < sizeof(events) / sizeof(events[0]); i++) {
        (void)NuviOmNmsRegisterEvent(events[i]);
    }
    (void)OsMsgTaskRoutineByName(NMS_CLIENT_TASK_NAME);
    return NULL;
}

u32 NuviOmNmsInit(void)
{
    u32 result = NUVI_NMS_OK;
    (void)OsMutexLock(&s_initMutex);
    if (!s_inited) {
        pthread_t thread;
        if (OsMsgRegTask(NMS_CLIENT_TASK_NAME, NMS_CLIENT_TASK_DEPTH, NmsClientMsgHandler) != 0) {
            NMS_LOG(LOG_ERR, "NuviOmNmsInit OsMsgRegTask failed");
            result = NUVI_NMS_ERR;
        } else if (OsPthreadCreateId(&thread, NMS_TASK_THREAD_ID, NULL, NmsClientTaskMain, NULL) != 0) {
            NMS_LOG(LOG_ERR, "NuviOmNmsInit OsPthreadCreateId failed");
            (void)OsMsgUnregTask(NULL, 0, NMS_CLIENT_TASK_NAME);
            result = NUVI_NMS_ERR;
        } else {
            (void)OsPthreadDetach(thread);
            s_inited = 1;
        }
    }
    (void)OsMutexUnLock(&s_initMutex);
    return result;
}

/* ---- callbacks ---- */

void NuviOmNmsNotifyCallback(NuviNmsNotifyCallback cb)
{
    NMS_LOG(LOG_INFO, "register cert call back");
    if (s_resultCallbacks.count >= NMS_CALLBACK_MAX) {
        NMS_LOG(LOG_ERR, "register cert call back failed");
        return;
    }
    s_resultCallbacks.entries[s_resultCallbacks.count++] = cb;
}

void NuviOmNmsWebsocketNotifyCallback(NuviNmsNotifyCallback cb)
{
    NMS_LOG(LOG_INFO, "register websocket call back");
    if (cb == NULL) {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketNotifyCallback, pfNotify is null");
        return;
    }
    if (s_wsCallbacks.count >= NMS_CALLBACK_MAX) {
        NMS_LOG(LOG_ERR, "register websocket call back failed");
        return;
    }
    s_wsCallbacks.entries[s_wsCallbacks.count++] = cb;
}

static void Dispatch(const CallbackTable *table, const char *emptyText, u32 id, u32 p1, u32 p2, void *data)
{
    if (table->count == 0) {
        NMS_LOG(LOG_ERR, "%s", emptyText);
        return;
    }
    for (u32 i = 0; i < table->count && i < NMS_CALLBACK_MAX; i++) {
        if (table->entries[i] != NULL) {
            table->entries[i](id, p1, p2, data);
        }
    }
}

/* ---- requests ---- */

u32 NuviOmNmsSetHttpsTlsVerifyMode(u32 mode)
{
    NMS_LOG(LOG_INFO, "SetHttpsTlsVerifyMode[%u] start", mode);
    return SynRequest(NMS_MSG_SET_TLS_VERIFY_MODE, &mode, sizeof(mode));
}

static u32 AsynRequest(const char *name, u32 msgId, void *request, u32 len)
{
    NMS_LOG(LOG_INFO, "%s enter", name);
    if (request == NULL) {
        NMS_LOG(LOG_ERR, "[%s]send msg fail %d", name, (int)OS_MSG_ERR_PARAM);
        return NUVI_NMS_ERR;
    }
    u32 ret = AsynSend(msgId, request, len);
    if (ret != 0) {
        NMS_LOG(LOG_ERR, "[%s]send msg fail %d", name, (int)ret);
        return NUVI_NMS_ERR;
    }
    return NUVI_NMS_OK;
}

u32 NuviOmNmsGetCertificateVersion(void *request)
{
    return AsynRequest("GetCertificateVersion", NMS_MSG_GET_CERT_VERSION, request, NMS_CERT_VERSION_REQ_SIZE);
}

u32 NuviOmNmsUpdateCertificate(void *request)
{
    return AsynRequest("UpdateCertificate", NMS_MSG_UPDATE_CERT, request, NMS_UPDATE_CERT_REQ_SIZE);
}

u32 NuviOmNmsGetUpgradeInfo(void *request)
{
    return AsynRequest("GetUpgradeInfo", NMS_MSG_GET_UPGRADE_INFO, request, NMS_UPGRADE_INFO_REQ_SIZE);
}

u32 NuviOmNmsUploadLog(const char *request)
{
    if (request == NULL) {
        NMS_LOG(LOG_ERR, "info is null");
        return NUVI_NMS_ERR_PARAM;
    }
    size_t len = strnlen(request, NMS_LOG_PATH_MAX + 1);
    if (len == 0 || len > NMS_LOG_PATH_MAX) {
        NMS_LOG(LOG_ERR, "log path length err");
        return NUVI_NMS_ERR_PARAM;
    }
    char path[NMS_LOG_PATH_MAX + 1];
    if (strncpy_s(path, sizeof(path), request, len) != EOK) {
        NMS_LOG(LOG_ERR, "secure func failed, err = %d!", -1);
        return NUVI_NMS_ERR_PARAM;
    }
    if (OsAccess(path, 0) != 0) {
        NMS_LOG(LOG_ERR, "log file not exist");
        return NUVI_NMS_ERR_NO_FILE;
    }
    const char *dot = strrchr(path, '.');
    if (dot == NULL || strcmp(dot, NMS_ZIP_SUFFIX) != 0) {
        NMS_LOG(LOG_ERR, "log file is not zip");
        return NUVI_NMS_ERR_NOT_ZIP;
    }
    u32 size = 0;
    if (OsGetFileSize(path, &size) != 0 || size > NMS_LOG_MAX_SIZE) {
        NMS_LOG(LOG_ERR, "log file size err");
        return NUVI_NMS_ERR_SIZE;
    }
    u32 ret = AsynSend(NMS_MSG_UPLOAD_LOG, request, NMS_UPLOAD_LOG_REQ_SIZE);
    if (ret != 0) {
        NMS_LOG(LOG_ERR, "send msg fail %d", (int)ret);
        return NUVI_NMS_ERR;
    }
    return NUVI_NMS_OK;
}

u32 NuviOmNmsWebsocketStartUp(const void *link, u32 *linkId)
{
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketStartUp start");
    if (link == NULL) {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketStartUp, info is null");
        return NUVI_NMS_ERR_PARAM;
    }
    if (((const char *)link)[NMS_WS_LINK_SERVER_ADDR_OFFSET] == '\0') {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketStartUp, serverAddr not exist");
        return NUVI_NMS_ERR_PARAM;
    }
    if (linkId == NULL) {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketStartUp, linkId is null");
        return NUVI_NMS_ERR_PARAM;
    }
    TagMsgBlock *response = NULL;
    if (SynSend(NMS_MSG_WS_STARTUP, link, NMS_WS_LINK_SIZE, &response) != NUVI_NMS_OK) {
        return NUVI_NMS_ERR;
    }
    /* The answer comes from outside: it must carry both words. */
    if (response->data == NULL || response->dataLen < NMS_WS_STARTUP_RESP_SIZE) {
        NMS_LOG(LOG_ERR, "syn send fail, msgId[%u] ret[0x%x]", NMS_MSG_WS_STARTUP, response->dataLen);
        (void)OsMsgSynRespFree(response);
        return NUVI_NMS_ERR;
    }
    u32 words[2];
    (void)memcpy_s(words, sizeof(words), response->data, sizeof(words));
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketStartUp linkId is %u", words[1]);
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketStartUp ret is %u", words[0]);
    *linkId = words[1];
    (void)OsMsgSynRespFree(response);
    return words[0];
}

u32 NuviOmNmsWebsocketDestory(u32 linkId)
{
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketDestory(linkId = %u) start", linkId);
    return SynRequest(NMS_MSG_WS_DESTROY, &linkId, sizeof(linkId));
}

u32 NuviOmNmsWebsocketSubscribe(const u32 *record)
{
    if (record == NULL) {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketSubscribe, info is null");
        return NUVI_NMS_ERR_PARAM;
    }
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketSubscribe start, linkId is %u", record[0]);
    return SynRequest(NMS_MSG_WS_SUBSCRIBE, record, NMS_WS_RECORD_SIZE);
}

u32 NuviOmNmsWebsocketUnsubscribe(const u32 *record)
{
    if (record == NULL) {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketUnsubscribe, info is null");
        return NUVI_NMS_ERR_PARAM;
    }
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketUnsubscribe start, linkId is %u", record[0]);
    return SynRequest(NMS_MSG_WS_UNSUBSCRIBE, record, NMS_WS_RECORD_SIZE);
}

u32 NuviOmNmsWebsocketSendData(const u32 *record)
{
    if (record == NULL) {
        NMS_LOG(LOG_ERR, "NuviOmNmsWebsocketSendData, info is null");
        return NUVI_NMS_ERR_PARAM;
    }
    NMS_LOG(LOG_INFO, "NuviOmNmsWebsocketSendData start, linkId is %u, type is %d", record[0], (i32)record[1]);
    return SynRequest(NMS_MSG_WS_SEND_DATA, record, NMS_WS_RECORD_SIZE);
}

/* ---- events ---- */

static u32 Word(const u8 *data, u32 index)
{
    u32 value = 0;
    (void)memcpy_s(&value, sizeof(value), data + index * sizeof(u32), sizeof(value));
    return value;
}

/* Logs the fields of a result event; texts are bounded by their fields. */
static void LogResultEvent(u32 id, const u8 *p, u32 len)
{
    const char *t = (const char *)p;
    switch (id) {
    case NMS_EVT_CERT_VERSION:
        NMS_LOG(LOG_INFO, "reason:%u ca:%.15s server:%.15s gm:%.15s crl:%.15s", Word(p, 0), t + 4, t + 19, t + 34,
                t + 49);
        break;
    case NMS_EVT_UPGRADE_INFO:
        NMS_LOG(LOG_INFO, "reason:%u, pc: %.32s, ios: %.32s, android: %.32s, akPc: %.*s", Word(p, 0), t + 36, t + 68,
                t + 100, (int)(len - 132), t + 132);
        break;
    case NMS_EVT_ALLOWLIST_UPDATE:
        NMS_LOG(LOG_INFO, "updateType:%u", Word(p, 0));
        break;
    default:
        NMS_LOG(LOG_INFO, "reason:%u", Word(p, 0));
        break;
    }
}

typedef struct {
    u32 id;
    u32 size;
    int passData; /* the callback gets payload + 4 */
    const char *endText;
} ResultEvent;

static const ResultEvent s_resultEvents[] = {
    { NMS_EVT_CERT_VERSION, NMS_EVT_CERT_VERSION_SIZE, 1, "NmsClientDoGetCertVersionResult notify end" },
    { NMS_EVT_CERT_DOWNLOAD, NMS_EVT_CERT_DOWNLOAD_SIZE, 1, "NmsClientDoDownloadCertResult notify end" },
    { NMS_EVT_LOG_UPLOAD, NMS_EVT_LOG_UPLOAD_SIZE, 0, "NmsClientDoLogUploadResult notify end" },
    { NMS_EVT_UPGRADE_INFO, NMS_EVT_UPGRADE_INFO_SIZE, 1, "NmsClientDoGetCertVersionResult notify end" },
    { NMS_EVT_ALLOWLIST_UPDATE, NMS_EVT_ALLOWLIST_UPDATE_SIZE, 1, "NmsClientDoAllolistUpdate notify end" },
};

static u32 HandleResultEvent(const ResultEvent *ev, TagMsgBlock *msg)
{
    if (msg->data == NULL) {
        NMS_LOG(LOG_ERR, "[NmsClientMsgHandler]message is NULL\r\n");
        return NUVI_NMS_ERR;
    }
    if (msg->dataLen != ev->size) {
        NMS_LOG(LOG_ERR, "[NmsClientMsgHandler]dataLen %u not same as %u", msg->dataLen, ev->size);
        return NUVI_NMS_ERR;
    }
    u8 *p = (u8 *)msg->data;
    LogResultEvent(ev->id, p, msg->dataLen);
    Dispatch(&s_resultCallbacks, "[NmsClientMsgHandler]g_callBackPtr is NULL\r\n", ev->id, Word(p, 0), 0,
             ev->passData ? p + sizeof(u32) : NULL);
    NMS_LOG(LOG_INFO, "%s", ev->endText);
    return NUVI_NMS_OK;
}

typedef struct {
    u32 id;
    u32 words;     /* words the payload must carry */
    int passData;  /* the callback gets payload + 8 */
    const char *name;
    const char *endText;
} WsEvent;

static const WsEvent s_wsEvents[] = {
    { NMS_EVT_WS_CONNECTED, 2, 0, "NmsClientWebSocketConnected", "NmsClientWebSocketConnected notify end" },
    { NMS_EVT_WS_CLOSED, 1, 0, "NmsClientWebSocketClose", "NmsClientWebSocketClose notify end" },
    { NMS_EVT_WS_RECV, 2, 1, "NmsClientWebSocketRecvMessage", NULL },
};

static u32 HandleWsEvent(const WsEvent *ev, TagMsgBlock *msg)
{
    NMS_LOG(LOG_INFO, "%s start", ev->name);
    if (msg->data == NULL) {
        NMS_LOG(LOG_ERR, "[%s]message is NULL\r\n", ev->name);
        return NUVI_NMS_ERR;
    }
    /* Outside data: never read words the payload does not carry. */
    if (msg->dataLen < ev->words * sizeof(u32)) {
        NMS_LOG(LOG_ERR, "[NmsClientMsgHandler]dataLen %u not same as %u", msg->dataLen,
                (u32)(ev->words * sizeof(u32)));
        return NUVI_NMS_ERR;
    }
    u8 *p = (u8 *)msg->data;
    u32 second = ev->words > 1 ? Word(p, 1) : 0;
    Dispatch(&s_wsCallbacks, "g_wsNotifyHandlerNum is 0\r\n", ev->id, Word(p, 0), second,
             ev->passData ? p + 2 * sizeof(u32) : NULL);
    if (ev->endText != NULL) {
        NMS_LOG(LOG_INFO, "%s", ev->endText);
    }
    return NUVI_NMS_OK;
}

u32 NmsClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == NULL) {
        NMS_LOG(LOG_ERR, "[NmsClientMsgHandler]pMessage is null");
        return NUVI_NMS_ERR;
    }
    NMS_LOG(LOG_INFO, "[NmsClientMsgHandler]msgid[%d]", (int)msg->msgId);
    for (size_t i = 0; i < sizeof(s_resultEvents) / sizeof(s_resultEvents[0]); i++) {
        if (s_resultEvents[i].id == msg->msgId) {
            return HandleResultEvent(&s_resultEvents[i], msg);
        }
    }
    for (size_t i = 0; i < sizeof(s_wsEvents) / sizeof(s_wsEvents[0]); i++) {
        if (s_wsEvents[i].id == msg->msgId) {
            return HandleWsEvent(&s_wsEvents[i], msg);
        }
    }
    return NUVI_NMS_OK;
}

#define NMS_DEFINE_NOOP(name) u32 name() { return 0; }
NUVI_NMS_NOOP(NMS_DEFINE_NOOP)

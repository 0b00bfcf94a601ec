/*
 * Inspection client API. Builds the request texts, group payloads and event
 * records of the inspection protocol and hands them to the engine client,
 * which owns the client task and the senders.
 */
#include "om_inspect_client.h"

#include <string.h>

#include "om_log_client.h"
#include "os_mem.h"
#include "secbnd.h"

#define CLIENT_LOG_FILE "om_inspect_client.c"
#define CLIENT_LOG(level, ...)                                                                     \
    NuviOmLogStormLogRecord((level), NUVI_OM_LOG_TYPE_DEBUG, CLIENT_LOG_FILE,                      \
                            (u8)(sizeof(CLIENT_LOG_FILE) - 1u), __LINE__, __VA_ARGS__)

u32 NuviOmInspectClientInit(const char *name)
{
    return InspectClientInit(name);
}

u32 NuviOmInspectClientUnInit(void)
{
    return InspectClientUnInit();
}

void NuviOmInspectNotifyCallback(NuviOmInspectCallback callback)
{
    InspectNotifyCallback(callback);
}

u32 NuviOmInspectRegHandler(const NuviOmInspectItem *items, u32 count)
{
    return InspectRegHandler(items, count);
}

u32 NuviOmInspectUnRegHandler(const char *const *names, u32 count)
{
    return InspectUnRegHandler(names, count);
}

static void FillEmptyRequest(tagNuviOmInspectionRequestMsg *request)
{
    if (request->data == NULL) {
        request->data = INSPECT_REQ_EMPTY_TEXT;
        request->len = INSPECT_REQ_EMPTY_TEXT_LEN;
    }
}

u32 NuviOmInspectSyncRequest(tagNuviOmInspectionRequestMsg *request, tagNuviOmInspectionResult *result)
{
    if (request == NULL || result == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    FillEmptyRequest(request);
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_SYNC_SINGLE;
    header.data = (void *)request->data;
    header.dataLen = request->len;
    InspectAnswerBuf answer = { result, 0, sizeof(*result) };
    return SendSyncMsgToInspectServer(&header, &answer);
}

u32 NuviOmInspectASyncRequest(tagNuviOmInspectionRequestMsg *request)
{
    if (request == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    FillEmptyRequest(request);
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_ASYNC_SINGLE;
    header.data = (void *)request->data;
    header.dataLen = request->len;
    return SendASyncMsgToInspectServer(&header);
}

u32 NuviOmInspectSendResult(const tagNuviOmInspectionResult *result)
{
    if (result == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_ASYNC_RESULT;
    header.data = (void *)result;
    header.dataLen = sizeof(*result);
    return SendASyncMsgToInspectServer(&header);
}

/* An absent or empty request travels as "{}": an empty text would end the
 * payload early and lose the requests after it. */
static const char *GroupText(const tagNuviOmInspectionRequestMsg *request)
{
    return (request->data != NULL && request->data[0] != '\0') ? request->data : INSPECT_REQ_EMPTY_TEXT;
}

/* The texts one after another, each with its NUL, then one more NUL.
 * On 0 the caller frees *payload with OsMemFree. */
static u32 BuildGroupPayload(const tagNuviOmInspectionRequestMsg *requests, u32 count, char **payload, u32 *len)
{
    if (requests == NULL || count == 0) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    if (count > INSPECT_GROUP_MAX) {
        return NUVI_OM_INSPECT_TOO_MANY;
    }
    size_t total = 1;
    for (u32 i = 0; i < count; i++) {
        total += strlen(GroupText(&requests[i])) + 1u;
    }
    if (total > OS_MSG_MAX_DATA_LEN) {
        CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "group payload of %zu bytes is too large", total);
        return NUVI_OM_INSPECT_COPY_ERR;
    }
    char *buf = (char *)OsMemMallocSetNull((u32)total);
    if (buf == NULL) {
        return NUVI_OM_INSPECT_MALLOC_ERR;
    }
    size_t offset = 0;
    for (u32 i = 0; i < count; i++) {
        const char *text = GroupText(&requests[i]);
        if (strcpy_s(buf + offset, total - offset, text) != 0) {
            (void)OsMemFree(buf);
            return NUVI_OM_INSPECT_COPY_ERR;
        }
        offset += strlen(text) + 1u;
    }
    *payload = buf;
    *len = (u32)total;
    return NUVI_OM_INSPECT_OK;
}

/* Sends a group of requests synchronously; the answer lands in answer. */
static u32 SendGroupRequest(u32 msgId, const tagNuviOmInspectionRequestMsg *requests, u32 count,
                            InspectAnswerBuf *answer)
{
    char *payload = NULL;
    u32 len = 0;
    u32 rc = BuildGroupPayload(requests, count, &payload, &len);
    if (rc != NUVI_OM_INSPECT_OK) {
        return rc;
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = msgId;
    header.data = payload;
    header.dataLen = len;
    rc = SendSyncMsgToInspectServer(&header, answer);
    (void)OsMemFree(payload);
    return rc;
}

u32 NuviOmInspectSyncGroupRequest(const tagNuviOmInspectionRequestMsg *requests, u32 count,
                                  tagNuviOmInspectionGroupResult *result)
{
    if (result == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    InspectAnswerBuf answer = { result, 0, sizeof(*result) };
    return SendGroupRequest(INSPECT_MSG_SYNC_GROUP, requests, count, &answer);
}

u32 NuviOmInspectASyncGroupRequest(const tagNuviOmInspectionRequestMsg *requests, u32 count, u32 *taskId)
{
    if (taskId == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u32 id = 0;
    InspectAnswerBuf answer = { &id, 0, sizeof(id) };
    u32 rc = SendGroupRequest(INSPECT_MSG_ASYNC_GROUP, requests, count, &answer);
    if (rc != NUVI_OM_INSPECT_OK) {
        return rc;
    }
    if (answer.len != sizeof(id)) {
        /* A short answer carries no task id. */
        *taskId = 0;
        return NUVI_OM_INSPECT_NO_DATA;
    }
    if (id < INSPECT_GROUP_TASK_ID_MIN) {
        *taskId = 0;
        return id;
    }
    *taskId = id;
    return NUVI_OM_INSPECT_OK;
}

u32 NuviOmInspectStop(u32 taskId)
{
    if (taskId == 0) {
        return INSPECT_STOP_NONE;
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_STOP_GROUP;
    header.option = taskId;
    u32 state = INSPECT_STOP_NONE;
    InspectAnswerBuf answer = { &state, 0, sizeof(state) };
    u32 rc = SendSyncMsgToInspectServer(&header, &answer);
    if (rc != NUVI_OM_INSPECT_OK) {
        return rc;
    }
    return answer.len == sizeof(state) ? state : INSPECT_STOP_NONE;
}

u32 NuviOmInspectGetServerState(const char *name, u32 len)
{
    if (name == NULL) {
        return INSPECT_STATE_NO_NAME;
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_GET_STATE;
    header.data = (void *)name;
    header.dataLen = len;
    u32 state = INSPECT_STATE_NO_NAME;
    InspectAnswerBuf answer = { &state, 0, sizeof(state) };
    if (SendSyncMsgToInspectServer(&header, &answer) != NUVI_OM_INSPECT_OK || answer.len != sizeof(state)) {
        return INSPECT_STATE_NO_NAME;
    }
    return state;
}

u32 NuviOmInspectGetVersion(char *buf, u32 size)
{
    if (buf == NULL || size == 0) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    return (u32)strcpy_s(buf, size, NUVI_OM_INSPECT_VERSION);
}

static u32 BuildAndSendEvent(const NuviOmInspectEventInfo *info)
{
    /* Counts large enough to wrap the size, or to exceed what a message
     * carries, can never be sent. */
    u64 size = (u64)INSPECT_EVENT_STRING_LEN * info->stringNum + (u64)INSPECT_EVENT_INT_LEN * info->intNum +
               INSPECT_EVENT_FIXED_LEN;
    if (size > OS_MSG_MAX_DATA_LEN) {
        CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmInspectEventReport input err intNum:%u stringNum:%u",
                   info->intNum, info->stringNum);
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u8 *buf = (u8 *)OsMemMallocSetNull((u32)size);
    if (buf == NULL) {
        CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmInspectEventReport malloc fail");
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    u32 rc = NUVI_OM_INSPECT_OK;
    size_t stringBytes = (size_t)INSPECT_EVENT_STRING_LEN * info->stringNum;
    size_t intBytes = (size_t)INSPECT_EVENT_INT_LEN * info->intNum;
    u8 *p = buf;
    memcpy(p, &info->reserved, sizeof(u32));
    p += sizeof(u32);
    memcpy(p, &info->eventId, sizeof(u32));
    p += sizeof(u32);
    memcpy(p, &info->stringNum, sizeof(u32));
    p += sizeof(u32);
    if (stringBytes != 0) {
        if (info->eventString == NULL) {
            CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmInspectEventReport eventString is null");
            rc = NUVI_OM_INSPECT_PARAM_ERR;
            goto out;
        }
        memcpy(p, info->eventString, stringBytes);
        p += stringBytes;
    }
    memcpy(p, &info->intNum, sizeof(u32));
    p += sizeof(u32);
    if (intBytes != 0) {
        if (info->eventInt == NULL) {
            CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmInspectEventReport eventInt is null");
            rc = NUVI_OM_INSPECT_PARAM_ERR;
            goto out;
        }
        memcpy(p, info->eventInt, intBytes);
    }
    CLIENT_LOG(NUVI_OM_LOG_LEVEL_DEBUG, "NuviOmInspectEventReport eventid:%d intNum:%u stringNum:%u dataLen:%d",
               (int)info->eventId, info->intNum, info->stringNum, (int)size);
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    header.msgId = INSPECT_MSG_EVENT_REPORT;
    header.data = buf;
    header.dataLen = (u32)size;
    rc = SendASyncMsgToInspectServer(&header);
    if (rc != NUVI_OM_INSPECT_OK) {
        CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmInspectEventReport SendResult err, ret = %u ", rc);
    }
out:
    (void)OsMemFree(buf);
    return rc;
}

u32 NuviOmInspectEventReport(const NuviOmInspectEventInfo *info)
{
    if (info == NULL) {
        return NUVI_OM_INSPECT_PARAM_ERR;
    }
    CLIENT_LOG(NUVI_OM_LOG_LEVEL_DEBUG, "gointo NuviOmInspectEventReport ...");
    u32 rc;
    if (info->stringNum == 0 && info->intNum == 0) {
        CLIENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "NuviOmInspectEventReport input err intNum:%u stringNum:%u",
                   info->intNum, info->stringNum);
        rc = NUVI_OM_INSPECT_NOTHING;
    } else {
        rc = BuildAndSendEvent(info);
    }
    CLIENT_LOG(NUVI_OM_LOG_LEVEL_DEBUG, "go out NuviOmInspectEventReport ...");
    return rc;
}

u32 NuviOmInspectGetGroupItemNum(void)
{
    return 0;
}

u32 NuviOmInspectGetGroupList(void)
{
    return 0;
}

u32 NuviOmInspectFreeGroupList(void)
{
    return 0;
}

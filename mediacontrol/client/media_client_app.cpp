/*
 * Application and surface requests of the media-control client (see
 * media_client_app.h). Each call is one request through the common send
 * paths of media_client_msg.cpp. Fixed replies are length-checked exactly;
 * text replies must end with a NUL inside the reply before they are parsed.
 */
#include "media_client_app.h"

#include <string.h>

#include <string>
#include <vector>

#include "media_client_internal.h"
#include "media_json.h"
#include "media_utils.h"
#include "secbnd.h"

#define MEDIA_CLI_SOURCE "media_client_app"

namespace {

const u32 kResultReplyLen = 4;       /* i32 result */
const u32 kQueueReplyLen = 8;        /* i32 result, u32 queue id */
const u32 kTaskPayloadHead = 4;      /* u32 stream id before the text */
const u32 kTaskPayloadTail = 8;      /* zero bytes after the text's NUL */
const u32 kHandlePayloadLen = 16;

/* The i32 of an exactly 4-byte reply; dataLenText picks which of the two
 * length texts a wrong length logs. */
bool ReadResult(const MediaCliReply &reply, bool dataLenText, int &result)
{
    u32 word = 0;
    if (!reply.Word(word)) {
        if (dataLenText) {
            MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Len(), kResultReplyLen);
        } else {
            MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), kResultReplyLen);
        }
        return false;
    }
    result = static_cast<int>(word);
    return true;
}

/* A synchronous request whose reply the caller reads: false (logged) when
 * no reply came ("respMsg is null!") or it has no data. */
bool SendForReply(u32 msgId, const void *payload, u32 len, MediaCliReply &reply)
{
    u32 ret = MediaCliSendSync(msgId, payload, len, reply.Out());
    if (ret == NUVI_MEDIA_ERR_SEND || ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        MEDIA_CLI_ERR("respMsg is null!");
        return false;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("msg data is null!");
        return false;
    }
    return true;
}

/* A synchronous request answered by a 4-byte i32: that value, or -1. */
int SendForResult(u32 msgId, const void *payload, u32 len, bool dataLenText)
{
    MediaCliReply reply;
    int result = -1;
    return SendForReply(msgId, payload, len, reply) && ReadResult(reply, dataLenText, result) ? result : -1;
}

/* Sends a surface text with its NUL. */
int SendSurfaceText(const char *text, size_t len)
{
    /* The server drops longer texts unseen. */
    if (len + 1 > MEDIA_CLI_SERVER_TEXT_MAX) {
        MEDIA_CLI_ERR("json string lenth[%zu] error!", len + 1);
        return -1;
    }
    u32 ret = MediaCliSendAsync(MEDIA_MSG_SET_SURFACE_VIEW_INFO, text, static_cast<u32>(len + 1));
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return -1;
    }
    return 0;
}

/* Synchronous request answered by a 4-byte i32 result: the result, or -1. */
u32 SendHandles(u32 msgId, const u8 *payload)
{
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(msgId, payload, kHandlePayloadLen, reply.Out());
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        return ret;
    }
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return NUVI_MEDIA_FAIL;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("msg data is null!");
        return NUVI_MEDIA_FAIL;
    }
    int result = -1;
    return ReadResult(reply, false, result) ? static_cast<u32>(result) : NUVI_MEDIA_FAIL;
}

}  // namespace

int NuvzOrizaSetSurfaceViewInfo(const std::string &info)
{
    MEDIA_CLI_NOTE();
    /* The send copies the bytes; c_str() supplies the NUL. */
    return SendSurfaceText(info.c_str(), info.size());
}

void NuvzOrizaClearSurfaceViewInfo(const std::string &info)
{
    MEDIA_CLI_NOTE();
    (void)NuvzOrizaSetSurfaceViewInfo(info);
}

int NuvzOrizaSetSurfaceInfo(const char *info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("info is null!");
        return -1;
    }
    return SendSurfaceText(info, strlen(info));
}

void NuvzOrizaClearSurfaceInfo(const char *info)
{
    MEDIA_CLI_NOTE();
    (void)NuvzOrizaSetSurfaceInfo(info);
}

int NuvzOrizaActivityStatus(NuvzOrizaLayoutMode mode, const std::vector<NuvzOrizaApplicationTask> &appTasks,
                            NuvzOrizaDisplayAttr display)
{
    MEDIA_CLI_NOTE();
    MediaJson json;
    json["mode"] = MediaJson(static_cast<int>(mode));
    for (const NuvzOrizaApplicationTask &task : appTasks) {
        MediaJson entry;
        entry["applicationInf"]["packageName"] = MediaJson(MediaCliOrEmpty(task.packageName));
        entry["applicationInf"]["className"] = MediaJson(MediaCliOrEmpty(task.className));
        entry["taskId"] = MediaJson(static_cast<int>(task.taskId));
        json["appTasks"].Append(entry);
    }
    json["display"] = MediaJson(static_cast<int>(display));
    const std::string request = json.ToStyledString();
    MediaCliReply reply;
    const char *text = nullptr;
    if (MediaCliSendForText(MEDIA_MSG_ACTIVITY_STATUS, request.c_str(), static_cast<u32>(request.size() + 1), reply,
                            text) != NUVI_MEDIA_OK) {
        return -1;
    }
    int result = -1;
    return MediaCliReplyResult(text, result) ? result : -1;
}

int NuvzOrizaGetBufferQueueFromDevice(u32 streamId, int deviceId, u32 *queueId)
{
    MEDIA_CLI_NOTE();
    if (queueId == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    u8 payload[2 * sizeof(u32)] = { 0 };
    MediaCliPutU32(payload, streamId);
    MediaCliPutU32(payload + sizeof(u32), static_cast<u32>(deviceId));
    MediaCliReply reply;
    if (!SendForReply(MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, payload, sizeof(payload), reply)) {
        return -1;
    }
    if (reply.Len() != kQueueReplyLen) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), kQueueReplyLen);
        return -1;
    }
    MediaCliReader reader = reply.Reader();
    u32 result = 0;
    u32 queue = 0;
    if (!reader.ReadU32(result) || !reader.ReadU32(queue)) {
        return -1;
    }
    *queueId = queue;
    return static_cast<int>(result);
}

int NuvzOrizaSetBufferQueueToDevice(u32 streamId, int deviceId, u32 queueId)
{
    MEDIA_CLI_NOTE();
    (void)streamId;
    (void)deviceId;
    (void)queueId;
    return -1;
}

int NuvzOrizaSetApplicationTask(u32 streamId, const NuvzOrizaApplicationTask *taskInfo)
{
    MEDIA_CLI_NOTE();
    if (taskInfo == nullptr) {
        MEDIA_CLI_ERR("taskInfo is NULL!");
        return -1;
    }
    MediaJson json;
    json["paramType"] = MediaJson("app");
    MediaJson &info = json["paramInfo"];
    info["taskId"] = MediaJson(static_cast<int>(taskInfo->taskId));
    info["className"] = MediaJson(MediaCliOrEmpty(taskInfo->className));
    info["packageName"] = MediaJson(MediaCliOrEmpty(taskInfo->packageName));
    const std::string text = json.ToStyledString();
    if (text.size() + kTaskPayloadHead + kTaskPayloadTail > NUVZ_ORIZA_APP_TASK_MAX_LEN) {
        MEDIA_CLI_ERR("Get bufLen:%u is error!",
                      static_cast<u32>(text.size() + kTaskPayloadHead + kTaskPayloadTail + 1));
        MEDIA_CLI_ERR("respMsg is null!");
        return -1;
    }
    const u32 textLen = static_cast<u32>(text.size() + 1);
    const u32 len = kTaskPayloadHead + textLen + kTaskPayloadTail;
    MediaCliPayload payload(len, MEDIA_CLI_SOURCE);
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        MEDIA_CLI_ERR("respMsg is null!");
        return -1;
    }
    MediaCliPutU32(payload.Data(), streamId);
    if (memcpy_s(payload.Data() + kTaskPayloadHead, len - kTaskPayloadHead, text.c_str(), textLen) != 0) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", textLen);
        MEDIA_CLI_ERR("respMsg is null!");
        return -1;
    }
    /* A failed send is logged with its id and code by the send path. */
    return SendForResult(MEDIA_MSG_STREAM_SET_PARAMETERS, payload.Data(), len, true);
}

int NuvzOrizaFreezeShareApplication(const NuvzOrizaApplicationTask *applicationTask, bool isFreeze)
{
    MEDIA_CLI_NOTE();
    if (applicationTask == nullptr) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json;
    json["className"] = MediaJson(MediaCliOrEmpty(applicationTask->className));
    json["packageName"] = MediaJson(MediaCliOrEmpty(applicationTask->packageName));
    json["isFreeze"] = MediaJson(isFreeze);
    const std::string text = json.ToStyledString();
    return SendForResult(MEDIA_MSG_FREEZE_SHARE_APP, text.c_str(), static_cast<u32>(text.size() + 1), false);
}

u32 NuvzOrizaSetAndroidContext(u64 firstHandle, u64 secondHandle)
{
    MEDIA_CLI_NOTE();
    if (firstHandle == 0 || secondHandle == 0) {
        MEDIA_CLI_ERR("msg data is null");
        return NUVI_MEDIA_ERR_PARAM;
    }
    u8 payload[kHandlePayloadLen] = { 0 };
    MediaCliPutU64(payload, firstHandle);
    MediaCliPutU64(payload + sizeof(u64), secondHandle);
    return SendHandles(MEDIA_MSG_SET_ANDROID_CONTEXT, payload);
}

u32 NuvzOrizaSetAndroidProjection(int value, u64 handle)
{
    MEDIA_CLI_NOTE();
    u8 payload[kHandlePayloadLen] = { 0 };
    MediaCliPutU32(payload, static_cast<u32>(value));
    MediaCliPutU64(payload + sizeof(u64), handle);
    return SendHandles(MEDIA_MSG_SET_ANDROID_PROJECTION, payload);
}

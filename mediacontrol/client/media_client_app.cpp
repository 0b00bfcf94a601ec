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
#include "os_mem.h"
#include "secbnd.h"

#define APP_NOTE() InvokeNote note(__FILE_NAME__, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS)
#define APP_ERR(fmt, ...) MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, fmt, ##__VA_ARGS__)

namespace {

const char kMemLabel[] = "media_client_app";
const u32 kResultReplyLen = 4;       /* i32 result */
const u32 kQueueReplyLen = 8;        /* i32 result, u32 queue id */
const u32 kTaskPayloadHead = 4;      /* u32 stream id before the text */
const u32 kTaskPayloadTail = 8;      /* zero bytes after the text's NUL */
const u32 kHandlePayloadLen = 16;

/* A synchronous reply, released on every path. */
class Reply {
public:
    Reply() = default;
    ~Reply()
    {
        if (block != nullptr) {
            (void)OsMsgSynRespFree(block);
        }
    }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;

    TagMsgBlock *block = nullptr;
};

/* A zero-filled payload from the monitored allocator, freed on every path. */
class Payload {
public:
    explicit Payload(u32 len) : data_(static_cast<u8 *>(OsMemMallocSetCharMon(len, 0, 0, 0, __LINE__, kMemLabel))) {}
    ~Payload()
    {
        if (data_ != nullptr) {
            (void)OSMemTypeFreeMon(data_, 0, 0, __LINE__, kMemLabel);
        }
    }
    Payload(const Payload &) = delete;
    Payload &operator=(const Payload &) = delete;

    u8 *Data() const { return data_; }

private:
    u8 *const data_;
};

const char *OrEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

void PutU32(u8 *at, u32 value)
{
    memcpy(at, &value, sizeof(value));
}

void PutU64(u8 *at, u64 value)
{
    memcpy(at, &value, sizeof(value));
}

/* The i32 of an exactly 4-byte reply; dataLenText picks which of the two
 * length texts a wrong length logs. */
bool ReadResult(const TagMsgBlock *reply, bool dataLenText, int &result)
{
    if (reply->dataLen != kResultReplyLen) {
        if (dataLenText) {
            APP_ERR("dataLen err, len:%u, need:%u, failed!", reply->dataLen, kResultReplyLen);
        } else {
            APP_ERR("msg datalen:%u, need:%u, failed!", reply->dataLen, kResultReplyLen);
        }
        return false;
    }
    u32 word = 0;
    MediaCliReader reader(reply->data, reply->dataLen);
    if (!reader.ReadU32(word)) {
        return false;
    }
    result = static_cast<int>(word);
    return true;
}

/* Sends a surface text with its NUL. */
int SendSurfaceText(const char *text, size_t len)
{
    u32 ret = MediaCliSendAsync(MEDIA_MSG_SET_SURFACE_VIEW_INFO, text, static_cast<u32>(len + 1));
    if (ret != NUVI_MEDIA_OK) {
        APP_ERR("send msg failed! ret:%#x!", ret);
        return -1;
    }
    return 0;
}

/* Synchronous request answered by a 4-byte i32 result: the result, or -1. */
u32 SendHandles(u32 msgId, const u8 *payload)
{
    Reply reply;
    u32 ret = MediaCliSendSync(msgId, payload, kHandlePayloadLen, &reply.block);
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        return ret;
    }
    if (ret == NUVI_MEDIA_ERR_SEND) {
        APP_ERR("send msg failed! ret:%#x!", ret);
        return NUVI_MEDIA_FAIL;
    }
    if (ret != NUVI_MEDIA_OK) {
        APP_ERR("msg data is null!");
        return NUVI_MEDIA_FAIL;
    }
    int result = -1;
    return ReadResult(reply.block, false, result) ? static_cast<u32>(result) : NUVI_MEDIA_FAIL;
}

}  // namespace

int NuvzOrizaSetSurfaceViewInfo(const std::string &info)
{
    APP_NOTE();
    /* The send copies the bytes; c_str() supplies the NUL. */
    return SendSurfaceText(info.c_str(), info.size());
}

void NuvzOrizaClearSurfaceViewInfo(const std::string &info)
{
    APP_NOTE();
    (void)NuvzOrizaSetSurfaceViewInfo(info);
}

int NuvzOrizaSetSurfaceInfo(const char *info)
{
    APP_NOTE();
    if (info == nullptr) {
        APP_ERR("info is null!");
        return -1;
    }
    return SendSurfaceText(info, strlen(info));
}

void NuvzOrizaClearSurfaceInfo(const char *info)
{
    APP_NOTE();
    (void)NuvzOrizaSetSurfaceInfo(info);
}

int NuvzOrizaActivityStatus(NuvzOrizaLayoutMode mode, const std::vector<NuvzOrizaApplicationTask> &appTasks,
                            NuvzOrizaDisplayAttr display)
{
    APP_NOTE();
    MediaJson json;
    json["mode"] = MediaJson(static_cast<int>(mode));
    for (const NuvzOrizaApplicationTask &task : appTasks) {
        MediaJson entry;
        entry["applicationInf"]["packageName"] = MediaJson(OrEmpty(task.packageName));
        entry["applicationInf"]["className"] = MediaJson(OrEmpty(task.className));
        entry["taskId"] = MediaJson(static_cast<int>(task.taskId));
        json["appTasks"].Append(entry);
    }
    json["display"] = MediaJson(static_cast<int>(display));
    const std::string text = json.ToStyledString();
    Reply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_ACTIVITY_STATUS, text.c_str(), static_cast<u32>(text.size() + 1),
                               &reply.block);
    if (ret == NUVI_MEDIA_ERR_SEND) {
        APP_ERR("send msg failed! ret:%#x!", ret);
        return -1;
    }
    if (ret != NUVI_MEDIA_OK) {
        APP_ERR("msg data is null!");
        return -1;
    }
    if (memchr(reply.block->data, '\0', reply.block->dataLen) == nullptr) {
        APP_ERR("msg data is not terminated, len:%u!", reply.block->dataLen);
        return -1;
    }
    MediaJson answer;
    if (GetJsonValue(static_cast<const char *>(reply.block->data), answer) != 0) {
        APP_ERR("GetJsonValue failed!");
        return -1;
    }
    if (!answer.IsMember("result")) {
        APP_ERR("no member[result]!");
        return -1;
    }
    return answer["result"].AsInt();
}

int NuvzOrizaGetBufferQueueFromDevice(u32 streamId, int deviceId, u32 *queueId)
{
    APP_NOTE();
    if (queueId == nullptr) {
        APP_ERR("param is NULL!");
        return -1;
    }
    u8 payload[2 * sizeof(u32)] = { 0 };
    PutU32(payload, streamId);
    PutU32(payload + sizeof(u32), static_cast<u32>(deviceId));
    Reply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, payload, sizeof(payload), &reply.block);
    if (ret == NUVI_MEDIA_ERR_SEND || ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        APP_ERR("respMsg is null!");
        return -1;
    }
    if (ret != NUVI_MEDIA_OK) {
        APP_ERR("msg data is null!");
        return -1;
    }
    if (reply.block->dataLen != kQueueReplyLen) {
        APP_ERR("msg datalen:%u, need:%u, failed!", reply.block->dataLen, kQueueReplyLen);
        return -1;
    }
    MediaCliReader reader(reply.block->data, reply.block->dataLen);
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
    APP_NOTE();
    (void)streamId;
    (void)deviceId;
    (void)queueId;
    return -1;
}

int NuvzOrizaSetApplicationTask(u32 streamId, const NuvzOrizaApplicationTask *taskInfo)
{
    APP_NOTE();
    if (taskInfo == nullptr) {
        APP_ERR("taskInfo is NULL!");
        return -1;
    }
    MediaJson json;
    json["paramType"] = MediaJson("app");
    MediaJson &info = json["paramInfo"];
    info["taskId"] = MediaJson(static_cast<int>(taskInfo->taskId));
    info["className"] = MediaJson(OrEmpty(taskInfo->className));
    info["packageName"] = MediaJson(OrEmpty(taskInfo->packageName));
    const std::string text = json.ToStyledString();
    if (text.size() + kTaskPayloadHead + kTaskPayloadTail > NUVZ_ORIZA_APP_TASK_MAX_LEN) {
        APP_ERR("Get bufLen:%u is error!", static_cast<u32>(text.size() + kTaskPayloadHead + kTaskPayloadTail + 1));
        APP_ERR("respMsg is null!");
        return -1;
    }
    const u32 textLen = static_cast<u32>(text.size() + 1);
    const u32 len = kTaskPayloadHead + textLen + kTaskPayloadTail;
    Payload payload(len);
    if (payload.Data() == nullptr) {
        APP_ERR("malloc failed!");
        APP_ERR("respMsg is null!");
        return -1;
    }
    PutU32(payload.Data(), streamId);
    if (memcpy_s(payload.Data() + kTaskPayloadHead, len - kTaskPayloadHead, text.c_str(), textLen) != 0) {
        APP_ERR("memcpy param data failed! Buflen [%u]", textLen);
        APP_ERR("respMsg is null!");
        return -1;
    }
    Reply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_STREAM_SET_PARAMETERS, payload.Data(), len, &reply.block);
    if (ret == NUVI_MEDIA_ERR_SEND || ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        APP_ERR("send msgId:%#x failed:%#x!", static_cast<u32>(MEDIA_MSG_STREAM_SET_PARAMETERS), ret);
        APP_ERR("respMsg is null!");
        return -1;
    }
    if (ret != NUVI_MEDIA_OK) {
        APP_ERR("msg data is null!");
        return -1;
    }
    int result = -1;
    return ReadResult(reply.block, true, result) ? result : -1;
}

int NuvzOrizaFreezeShareApplication(const NuvzOrizaApplicationTask *applicationTask, bool isFreeze)
{
    APP_NOTE();
    if (applicationTask == nullptr) {
        APP_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json;
    json["className"] = MediaJson(OrEmpty(applicationTask->className));
    json["packageName"] = MediaJson(OrEmpty(applicationTask->packageName));
    json["isFreeze"] = MediaJson(isFreeze);
    const std::string text = json.ToStyledString();
    Reply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_FREEZE_SHARE_APP, text.c_str(), static_cast<u32>(text.size() + 1),
                               &reply.block);
    if (ret == NUVI_MEDIA_ERR_SEND || ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        APP_ERR("respMsg is null!");
        return -1;
    }
    if (ret != NUVI_MEDIA_OK) {
        APP_ERR("msg data is null!");
        return -1;
    }
    int result = -1;
    return ReadResult(reply.block, false, result) ? result : -1;
}

u32 NuvzOrizaSetAndroidContext(u64 firstHandle, u64 secondHandle)
{
    APP_NOTE();
    if (firstHandle == 0 || secondHandle == 0) {
        APP_ERR("msg data is null");
        return NUVI_MEDIA_ERR_PARAM;
    }
    u8 payload[kHandlePayloadLen] = { 0 };
    PutU64(payload, firstHandle);
    PutU64(payload + sizeof(u64), secondHandle);
    return SendHandles(MEDIA_MSG_SET_ANDROID_CONTEXT, payload);
}

u32 NuvzOrizaSetAndroidProjection(int value, u64 handle)
{
    APP_NOTE();
    u8 payload[kHandlePayloadLen] = { 0 };
    PutU32(payload, static_cast<u32>(value));
    PutU64(payload + sizeof(u64), handle);
    return SendHandles(MEDIA_MSG_SET_ANDROID_PROJECTION, payload);
}

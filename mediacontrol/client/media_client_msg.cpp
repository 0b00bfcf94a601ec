/*
 * Message path of the media-control client: request blocks, the request
 * table, the common synchronous and asynchronous sends of the request
 * families, and the heartbeat of multi-process operation. Every block and
 * payload lives for one call; the send operations copy the payload.
 */
#include <assert.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "media_client_internal.h"
#include "media_json.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

#define MEDIA_CLI_SOURCE "media_client_msg"

namespace {

const u32 kHeartbeatPeriodSec = 1;

/* Indexed by id - MEDIA_MSG_FIRST. */
const MediaCliRequestInfo kRequests[] = {
    { MEDIA_MSG_DEVICES_INFO, "DEVICES_INFO", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICES_INFO_ID, "DEVICES_INFO_ID", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICE_CONTROL, "DEVICE_CONTROL", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICE_AVAILABLE_NUM, "DEVICE_AVAILABLE_NUM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, "DEVICE_GET_AVAILABLE_TYPE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICE_UVC_INFO, "DEVICE_UVC_INFO", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_DEVICE_VIDEOSOURCE_INFO, "DEVICE_VIDEOSOURCE_INFO", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_DEVICE_TYPE_ID, "DEVICE_TYPE_ID", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_AUDIO_BUSINESS_CAP, "AUDIO_BUSINESS_CAP", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DOVI_CAP, "DOVI_CAP", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_OUTPUT_CAP, "OUTPUT_CAP", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICE_INFO_TYPE, "DEVICE_INFO_TYPE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_OUTPUT_POLICY, "OUTPUT_POLICY", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DEVICE_CTRL_TYPE, "DEVICE_CTRL_TYPE", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_SET_VIDEO_CALLBACK, "SET_VIDEO_CALLBACK", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_SET_AUDIO_CALLBACK, "SET_AUDIO_CALLBACK", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_VERIFG_IMAGE, "VERIFG_IMAGE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_VIDEO_CAP, "VIDEO_CAP", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_GET_SPEAKER_MODE, "GET_SPEAKER_MODE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SET_SPEAKER_MODE, "SET_SPEAKER_MODE", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_STREAM_STOP, "STREAM_STOP", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SUSPEND_STREAM, "SUSPEND_STREAM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_FREE_STREAM, "FREE_STREAM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_CREATE_STREAM, "CREATE_STREAM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, "CREATE_STREAM_FROM_DEVICE_ID", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STREAM_SET_PARAM, "STREAM_SET_PARAM", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_STREAM_SET_PARAMETERS, "STREAM_SET_PARAMETERS", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STREAM_GET_PARAM, "STREAM_GET_PARAM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STREAM_GET_PARAMETERS, "STREAM_GET_PARAMETERS", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STREAM_START, "STREAM_START", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_CREATE_FORK_STREAM, "CREATE_FORK_STREAM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_CREATE_STREAM_FROM_SRC, "CREATE_STREAM_FROM_SRC", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STREAM_CONTROL, "STREAM_CONTROL", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, "CREATE_FORK_STREAM_FROM_STREAM_ID", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_UPDATE_SOURCE, "UPDATE_SOURCE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, "UPDATE_SOURCE_BY_STREAM_ID", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_START_STREAM_PREVIEW, "START_STREAM_PREVIEW", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STOP_STREAM_PREVIEW, "STOP_STREAM_PREVIEW", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_START_STREAMS_DISPLAY, "START_STREAMS_DISPLAY", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STOP_STREAMS_DISPLAY, "STOP_STREAMS_DISPLAY", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_NOTIFY_VIEW_CHANGE, "NOTIFY_VIEW_CHANGE", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_STREAM_GET_STATE, "STREAM_GET_STATE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_STREAM_GET_TYPE, "STREAM_GET_TYPE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, "GET_BUFFER_QUEUE_FROM_DEVICE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_GET_STREAM_DEVICE_TYPE, "GET_STREAM_DEVICE_TYPE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_FREEZE_SHARE_APP, "FREEZE_SHARE_APP", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SET_ANDROID_CONTEXT, "SET_ANDROID_CONTEXT", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SET_ANDROID_PROJECTION, "SET_ANDROID_PROJECTION", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_VIDEO_CODEC_INFO, "VIDEO_CODEC_INFO", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_AUDIO_CODEC_INFO, "AUDIO_CODEC_INFO", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_INITIALIZE, "INITIALIZE", MEDIA_SEND_SYNC, MEDIA_CLI_INIT_TIMEOUT_MS },
    { MEDIA_MSG_GET_SCREEN_INFO, "GET_SCREEN_INFO", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SET_VIEW_ATTRIBUTE, "SET_VIEW_ATTRIBUTE", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SET_SURFACE_VIEW_INFO, "SET_SURFACE_VIEW_INFO", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_ACTIVITY_STATUS, "ACTIVITY_STATUS", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_HIDE_VIEW, "HIDE_VIEW", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_RETURN_APPLICATION_VIEW, "RETURN_APPLICATION_VIEW", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_RETURN_HOME_VIEW, "RETURN_HOME_VIEW", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_MAXIMIZE_VIEW, "MAXIMIZE_VIEW", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_REQUEST_LAYOUT, "REQUEST_LAYOUT", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_CANCEL_LAYOUT, "CANCEL_LAYOUT", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_CLEAR_ATTR, "CLEAR_ATTR", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_REPLACE_STRM, "REPLACE_STRM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_UPDATE_LAYOUT, "UPDATE_LAYOUT", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_SWITCH_PIP_VIEW, "SWITCH_PIP_VIEW", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_UPDATE_VIEW, "UPDATE_VIEW", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_CAN_SWITCH, "CAN_SWITCH", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SWITCH, "SWITCH", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_CLONE, "CLONE", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_GET_AVAILABLE_INFO, "GET_AVAILABLE_INFO", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_SET_LAYOUT_POLICY, "SET_LAYOUT_POLICY", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_OPEN_APPLICATION, "OPEN_APPLICATION", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_UNASSIGNED_48, "", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_HEART_BEAT, "HEART_BEAT", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_UNASSIGNED_4A, "", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_SERVICE_STATE_SYNC, "SERVICE_STATE_SYNC", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_CRYPTO_SET_PARAM, "CRYPTO_SET_PARAM", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_CALLBACK, "CALLBACK", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_SET_LINE_PARAM, "SET_LINE_PARAM", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_SET_LOG_PRINT_TH, "SET_LOG_PRINT_TH", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_GET_TRANS_PARAM, "GET_TRANS_PARAM", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_LAYOUT_TIMER_TIME_OUT, "LAYOUT_TIMER_TIME_OUT", MEDIA_SEND_NONE, 0 },
    { MEDIA_MSG_GET_SERVER_VERSION, "GET_SERVER_VERSION", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_GET_PLATFORM_VERSION, "GET_PLATFORM_VERSION", MEDIA_SEND_SYNC, MEDIA_CLI_SYNC_TIMEOUT_MS },
    { MEDIA_MSG_DISPATCH_MSG, "DISPATCH_MSG", MEDIA_SEND_ASYNC, 0 },
    { MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY, "AUX_SOURCE_DELAY_NOTIFY", MEDIA_SEND_NONE, 0 },
};
static_assert(sizeof(kRequests) / sizeof(kRequests[0]) == MEDIA_MSG_COUNT, "one row per request id");

/* Written by MediaClientFmeaInit/DeInit, read by the beat thread. */
std::atomic<bool> g_heartRunning{ false };
/* Beat counter; only the beat thread reads and increments it. */
std::atomic<u32> g_heartCount{ 0 };

void FillBlock(TagMsgBlock *block, u32 kind, u32 msgId, const char *taskName, void *data, u32 len,
               const char *taskFailText)
{
    block->kind = kind;
    block->msgId = msgId;
    block->recvCpuId = 0;
    if (strcpy_s(block->recvProcName, sizeof(block->recvProcName), MEDIA_CLI_SRV_PROC_NAME) != 0) {
        MEDIA_CLI_ERR("mem proc name failed!");
        return;
    }
    if (strcpy_s(block->recvTaskName, sizeof(block->recvTaskName), taskName) != 0) {
        MEDIA_CLI_ERR("%s", taskFailText);
        return;
    }
    block->dataLen = len;
    block->data = data;
}

void SendBeat()
{
    TagMsgBlock *block = nullptr;
    if (MediaClientNewMsgBlock(&block) != 0) {
        MEDIA_CLI_ERR("malloc failed!");
        return;
    }
    u32 count = g_heartCount.fetch_add(1);
    MediaClientSetHeartMsgBlock(block, &count, sizeof(count));
    u32 ret = OsMsgAsynSend(block);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("send heart msg failed! ret:%#x!", ret);
    }
    MediaClientDeleteMsgBlock(&block);
}

void *HeartbeatThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName(MEDIA_CLI_TASK_NAME);
    while (g_heartRunning.load()) {
        SendBeat();
        sleep(kHeartbeatPeriodSec);
    }
    return nullptr;
}

}  // namespace

int MediaClientNewMsgBlock(TagMsgBlock **out)
{
    if (out == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return -1;
    }
    *out = static_cast<TagMsgBlock *>(OsMemMallocSetCharMon(sizeof(TagMsgBlock), 0, 0, 0, __LINE__, MEDIA_CLI_SOURCE));
    if (*out == nullptr) {
        MEDIA_CLI_ERR("malloc failed!\n");
        return -1;
    }
    return 0;
}

void MediaClientDeleteMsgBlock(TagMsgBlock **p)
{
    if (p == nullptr || *p == nullptr) {
        return;
    }
    (void)OSMemTypeFreeMon(*p, 0, 0, __LINE__, MEDIA_CLI_SOURCE);
    *p = nullptr;
}

void MediaClientSetCommomMsgBlock(TagMsgBlock *block, u32 msgId, void *data, u32 len)
{
    if (block == nullptr) {
        MEDIA_CLI_ERR("msg is null");
        return;
    }
    FillBlock(block, OS_MSG_KIND_SYN_REQ, msgId, MEDIA_CLI_SRV_TASK_NAME, data, len, "mem task name failed!");
}

void MediaClientSetASyncMsgBlock(TagMsgBlock *block, u32 msgId, void *data, u32 len)
{
    if (block == nullptr) {
        MEDIA_CLI_ERR("msg is null");
        return;
    }
    FillBlock(block, OS_MSG_KIND_ASYN, msgId, MEDIA_CLI_SRV_TASK_NAME, data, len, "mem task name failed!");
}

void MediaClientSetHeartMsgBlock(TagMsgBlock *block, void *data, u32 len)
{
    if (block == nullptr) {
        MEDIA_CLI_ERR("msg is null");
        return;
    }
    FillBlock(block, OS_MSG_KIND_ASYN, MEDIA_MSG_HEART_BEAT, MEDIA_CLI_HEART_TASK_NAME, data, len,
              "mem keep task name failed!");
}

bool MediaClientCheckErrCodeIsValid(u32 code)
{
    return code <= NUVI_MEDIA_ERR_MAX_VALID;
}

const MediaCliRequestInfo *MediaCliGetRequestInfo(u32 msgId)
{
    if (msgId < MEDIA_MSG_FIRST || msgId > MEDIA_MSG_LAST) {
        return nullptr;
    }
    const MediaCliRequestInfo *row = &kRequests[msgId - MEDIA_MSG_FIRST];
    assert(row->msgId == msgId);
    return row;
}

u32 MediaCliSendSync(u32 msgId, const void *data, u32 len, TagMsgBlock **response, MediaCliSendStatus *status)
{
    const MediaCliRequestInfo *row = MediaCliGetRequestInfo(msgId);
    assert(row != nullptr && row->send == MEDIA_SEND_SYNC);
    MediaCliSendStatus local;
    MediaCliSendStatus &out = status != nullptr ? *status : local;
    out = MediaCliSendStatus();
    *response = nullptr;
    TagMsgBlock *block = nullptr;
    if (MediaClientNewMsgBlock(&block) != 0) {
        MEDIA_CLI_ERR("malloc failed!");
        out.noBlock = true;
        return NUVI_MEDIA_ERR_NO_MEMORY;
    }
    MediaClientSetCommomMsgBlock(block, msgId, const_cast<void *>(data), len);
    TagMsgBlock *reply = nullptr;
    u32 ret = OsMsgSynSend(block, &reply, row->timeoutMs);
    MediaClientDeleteMsgBlock(&block);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", msgId, ret);
        out.osCode = ret;
        return NUVI_MEDIA_ERR_SEND;
    }
    if (reply == nullptr) {
        MEDIA_CLI_ERR("respMsg is nullptr!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    if (reply->data == nullptr || reply->dataLen == 0) {
        MEDIA_CLI_ERR("respMsg->data is nullptr!");
        (void)OsMsgSynRespFree(reply);
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    *response = reply;
    return NUVI_MEDIA_OK;
}

u32 MediaCliSendAsync(u32 msgId, const void *data, u32 len, MediaCliSendStatus *status)
{
    assert(MediaCliGetRequestInfo(msgId) != nullptr && MediaCliGetRequestInfo(msgId)->send == MEDIA_SEND_ASYNC);
    MediaCliSendStatus local;
    MediaCliSendStatus &out = status != nullptr ? *status : local;
    out = MediaCliSendStatus();
    TagMsgBlock *block = nullptr;
    if (MediaClientNewMsgBlock(&block) != 0) {
        MEDIA_CLI_ERR("malloc failed!");
        out.noBlock = true;
        return NUVI_MEDIA_FAIL;
    }
    MediaClientSetCommomMsgBlock(block, msgId, const_cast<void *>(data), len);
    u32 ret = OsMsgAsynSend(block);
    MediaClientDeleteMsgBlock(&block);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("send msgId:%#x failed:%#x!", msgId, ret);
        out.osCode = ret;
        return NUVI_MEDIA_FAIL;
    }
    return NUVI_MEDIA_OK;
}

/* ---- replies and payloads ---- */

MediaCliReply::~MediaCliReply()
{
    if (block_ != nullptr) {
        (void)OsMsgSynRespFree(block_);
    }
}

u32 MediaCliReply::Len() const
{
    assert(block_ != nullptr);
    return block_->dataLen;
}

const void *MediaCliReply::Data() const
{
    assert(block_ != nullptr);
    return block_->data;
}

bool MediaCliReply::Word(u32 &value) const
{
    if (Len() != sizeof(u32)) {
        return false;
    }
    MediaCliReader reader = Reader();
    return reader.ReadU32(value);
}

const char *MediaCliReply::Text() const
{
    if (Data() == nullptr || memchr(Data(), '\0', Len()) == nullptr) {
        MEDIA_CLI_ERR("msg data is not terminated, len:%u!", Len());
        return nullptr;
    }
    return static_cast<const char *>(Data());
}

MediaCliPayload::MediaCliPayload(u32 size, const char *label)
    : label_(label), data_(static_cast<u8 *>(OsMemMallocSetCharMon(size, 0, 0, 0, __LINE__, label))), size_(size)
{
}

MediaCliPayload::~MediaCliPayload()
{
    if (data_ != nullptr) {
        (void)OSMemTypeFreeMon(data_, 0, 0, __LINE__, label_);
    }
}

u32 MediaCliSendForText(u32 msgId, const void *data, u32 len, MediaCliReply &reply, const char *&text)
{
    text = nullptr;
    u32 ret = MediaCliSendSync(msgId, data, len, reply.Out());
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        return ret;
    }
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return ret;
    }
    text = ret == NUVI_MEDIA_OK ? reply.Text() : nullptr;
    if (text == nullptr) {
        MEDIA_CLI_ERR("msg data is null!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    return NUVI_MEDIA_OK;
}

bool MediaCliReplyResult(const char *text, int &result)
{
    MediaJson reply;
    if (GetJsonValue(text, reply) != 0) {
        MEDIA_CLI_ERR("GetJsonValue failed!");
        return false;
    }
    if (!reply.IsMember("result")) {
        MEDIA_CLI_ERR("no member[result]!");
        return false;
    }
    result = reply["result"].AsInt();
    return true;
}

/* ---- heartbeat ---- */

void MediaClientFmeaInit(void)
{
    g_heartRunning.store(true);
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, HeartbeatThread, nullptr);
    if (ret != 0) {
        MEDIA_CLI_ERR("[OsPthreadCreate]server task failed :%#x!", static_cast<u32>(ret));
        return;
    }
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "client fmea init succeed!");
}

void MediaClientFmeaDeInit(void)
{
    g_heartRunning.store(false);
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "client fmea deinit succeed!");
}

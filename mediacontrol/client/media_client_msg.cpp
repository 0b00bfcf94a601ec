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
#define REQUEST_ROW(name, id, send, timeoutMs) { MEDIA_MSG_##name, #name, MEDIA_SEND_##send, timeoutMs },
#define UNASSIGNED_ROW(name, id) { MEDIA_MSG_##name, "", MEDIA_SEND_NONE, 0 },
constexpr MediaCliRequestInfo kRequests[] = { MEDIA_MSG_LIST(REQUEST_ROW, UNASSIGNED_ROW) };
#undef REQUEST_ROW
#undef UNASSIGNED_ROW
static_assert(sizeof(kRequests) / sizeof(kRequests[0]) == MEDIA_MSG_COUNT, "one row per request id");

constexpr bool RowsFollowTheIds()
{
    for (u32 i = 0; i < MEDIA_MSG_COUNT; ++i) {
        if (kRequests[i].msgId != MEDIA_MSG_FIRST + i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsFollowTheIds(), "the list runs without a gap from MEDIA_MSG_FIRST");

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

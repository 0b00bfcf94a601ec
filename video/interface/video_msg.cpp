// Video client messages: the three send modes to the engine's control task
// "VCTL" of process "VIDEO" and the two small name tables. Every send builds
// its own OS message and heap copy of head and data, so the senders share no
// state and take no lock; the OS message system matches each synchronous
// answer to its waiting request. The receive side is in video_notify.cpp.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "jvqv_trace.h"
#include "nuvi_video_msg.h"
#include "nuvi_video_notify.h"
#include "os_msg.h"
#include "secbnd.h"

namespace {

// The bytes behind a reply head.
constexpr u32 kHeadLen = NUVI_VIDEO_MSG_HEAD_LEN;

// Clearing the whole field first leaves zeros after the terminator, so the block holds no leftover
// bytes. name must fit in OS_MSG_NAME_LEN together with its terminator.
void CopyName(char *field, const char *name)
{
    (void)memset_s(field, OS_MSG_NAME_LEN, 0, OS_MSG_NAME_LEN);
    (void)strcpy_s(field, OS_MSG_NAME_LEN, name);
}

// Clears block and fills it as every request to "VCTL" is filled.
void FillBlock(TagMsgBlock *block, u32 kind, const JVQV_S_MESSAGE *head, void *payload, u32 payloadLen)
{
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    block->kind = kind;
    block->msgId = head->usMsgID;
    block->sendCpuId = 0;
    block->recvCpuId = 0;
    const char *proc = NuviVideoGetServiceName();
    CopyName(block->sendProcName, proc != nullptr ? proc : "");
    CopyName(block->sendTaskName, NUVI_VIDEO_API_TASK_NAME);
    CopyName(block->recvProcName, NORTH_RECV_PROC_NAME);
    CopyName(block->recvTaskName, NORTH_RECV_TASK_NAME);
    // The block borrows the payload: the pointer is stored, nothing is copied, and the sender must
    // keep the memory alive until its OS call returns and then free it.
    block->data = payload;
    block->dataLen = payloadLen;
}

// Head followed by data in one heap block of 24 + dataLen bytes.
u8 *BuildPayload(const JVQV_S_MESSAGE *head, const void *data, u32 dataLen)
{
    // A request with 96 bytes of data takes 120 bytes. The caller owns the result and releases it
    // with free.
    size_t total = static_cast<size_t>(kHeadLen) + dataLen;
    auto *payload = static_cast<u8 *>(malloc(total));
    if (payload == nullptr) {
        return nullptr;
    }
    (void)memcpy_s(payload, total, head, kHeadLen);
    // The copy is skipped for a head alone, where data may be null. Otherwise total - kHeadLen
    // equals dataLen, so the target has exactly the room needed.
    if (dataLen != 0) {
        (void)memcpy_s(payload + kHeadLen, total - kHeadLen, data, dataLen);
    }
    return payload;
}

// One synchronous request; on 0 *response holds the answer, which the
// caller frees through the OS layer.
u32 SendSync(const JVQV_S_MESSAGE *head, u8 *payload, u32 payloadLen, TagMsgBlock **response)
{
    TagMsgBlock block;
    FillBlock(&block, OS_MSG_KIND_SYN_REQ, head, payload, payloadLen);
    *response = nullptr;
    // The response pointer was cleared first, so a send that never sets it leaves null for the
    // caller to test and for FreeResponse to ignore.
    return OsMsgSynSend(&block, response, NUVI_VIDEO_SYNC_TIMEOUT_MS);
}

// Accepts null so that the sync senders can run one clean-up for success, failed sends and bad
// answers alike. The answer belongs to the OS layer and must not go to free.
void FreeResponse(TagMsgBlock *response)
{
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
}

struct NameEntry {
    u32 id;
    const char *name;
};

constexpr NameEntry kProcNames[] = {
    {0, NORTH_RECV_PROC_NAME},
    {1, "VIDEO_API"},
};
constexpr NameEntry kTaskNames[] = {
    {1, NUVI_VIDEO_API_TASK_NAME},
};

// Taking the array by reference lets N be deduced, so adding a table row needs no size change. The
// first matching id wins; an unknown id gives null.
template <size_t N>
const char *FindName(const NameEntry (&table)[N], u32 id)
{
    for (const NameEntry &entry : table) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return nullptr;
}

template <size_t N>
u32 SearchName(const NameEntry (&table)[N], char *buf, u32 id, u32 bufLen, const char *nullText,
               const char *failText)
{
    if (buf == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s", nullText);
        return NUVI_VIDEO_ERR;
    }
    (void)memset_s(buf, bufLen, 0, bufLen);
    // buf was cleared before this lookup, so an unknown id leaves an empty string and not old
    // text.
    const char *name = FindName(table, id);
    // A buffer that is too short counts as a failure too: VIDEO_API needs a bufLen of 10 with its
    // terminator, so 9 is refused and the name is not cut short.
    if (name == nullptr || strcpy_s(buf, bufLen, name) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s", failText);
        return NUVI_VIDEO_ERR;
    }
    return NUVI_VIDEO_OK;
}

}  // namespace

extern "C" {

// This mode carries no data, and past the local checks its return value is the OS send status; no
// engine answer is awaited.
u32 NuviVideoSendAsyncMsg(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        return NUVI_VIDEO_ERR_PARAM;
    }
    u8 *payload = BuildPayload(head, nullptr, 0);
    if (payload == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "malloc failed, len=%zu", static_cast<size_t>(kHeadLen));
        return NUVI_VIDEO_ERR;
    }
    TagMsgBlock block;
    FillBlock(&block, OS_MSG_KIND_ASYN, head, payload, kHeadLen);
    JVQV_LOG(JVQV_LOG_INFO,
             "send sync msg: type=%d, msgId=%d, dataLen=%d uwSubMsgID=%d, ulParam1=%llu, ulParam2=%d\n", 0,
             static_cast<int>(head->usMsgID), static_cast<int>(kHeadLen), static_cast<int>(head->usSubMsgID),
             static_cast<unsigned long long>(head->ulParam1), static_cast<int>(head->ulParam2));
    u32 ret = OsMsgAsynSend(&block);
    // Freed as soon as the call returns, on success and on failure, so the OS layer must no longer
    // need the pointer by then.
    free(payload);
    return ret;
}

u32 NuviVideoSendSyncMsgWithoutResponse(const JVQV_S_MESSAGE *head, const void *data, u32 dataLen)
{
    if (head == nullptr) {
        return NUVI_VIDEO_ERR_PARAM;
    }
    // A null data pointer makes dataLen irrelevant and sends a bare head. A non-null pointer with
    // length 0 is refused here, while NuviVideoSendSyncMsg accepts it.
    if (data == nullptr) {
        dataLen = 0;
    } else if (dataLen == 0 || dataLen > NUVI_VIDEO_MAX_SYNC_DATA_LEN) {
        JVQV_LOG(JVQV_LOG_ERROR, "input param error, rspBufLen=%d", static_cast<int>(dataLen));
        return NUVI_VIDEO_ERR_PARAM;
    }
    u32 payloadLen = kHeadLen + dataLen;
    u8 *payload = BuildPayload(head, data, dataLen);
    if (payload == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "malloc failed, len=%d", static_cast<int>(payloadLen));
        return NUVI_VIDEO_ERR;
    }
    JVQV_TRACE(JVQV_TRACE_INFO,
               "send sync msg: type=%d, msgId=%u, dataLen=%u uwSubMsgID=%u, ulParam1=%llu, ulParam2=%u\n", 1,
               static_cast<unsigned>(head->usMsgID), static_cast<unsigned>(payloadLen),
               static_cast<unsigned>(head->usSubMsgID), static_cast<unsigned long long>(head->ulParam1),
               static_cast<unsigned>(head->ulParam2));
    TagMsgBlock *response = nullptr;
    u32 osRet = SendSync(head, payload, payloadLen, &response);
    // NUVI_VIDEO_ERR stands until a well-formed answer replaces it, so failed sends and malformed
    // answers share one code and leave their details in the log.
    u32 ret = NUVI_VIDEO_ERR;
    if (osRet != OS_MSG_OK || response == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "send sync msg Fail[0x%x]", static_cast<unsigned>(osRet));
    } else if (response->dataLen != kHeadLen || response->data == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "response buf error, jvqvMsgLen=%zu rspBufLen=%d", static_cast<size_t>(kHeadLen),
                 static_cast<int>(response->dataLen));
    } else {
        // Copying into a local head avoids relying on the alignment of the answer's buffer. The
        // sub message field of an answer holds the engine's status, which becomes the return
        // value.
        JVQV_S_MESSAGE reply;
        (void)memcpy_s(&reply, sizeof(reply), response->data, kHeadLen);
        ret = reply.usSubMsgID;
        JVQV_TRACE(JVQV_TRACE_INFO, "recv video result success, ret=%d", static_cast<int>(ret));
    }
    FreeResponse(response);
    free(payload);
    return ret;
}

u32 NuviVideoSendSyncMsg(const JVQV_S_MESSAGE *head, const void *data, u32 dataLen, void *reply, u32 replyLen)
{
    if (head == nullptr) {
        return NUVI_VIDEO_ERR_PARAM;
    }
    if (reply == nullptr || replyLen == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "input param error, rspBufLen=%d", static_cast<int>(replyLen));
        JVQV_LOG(JVQV_LOG_ERROR, "input param error, rspBuf rspBufLen=%d", static_cast<int>(replyLen));
        return NUVI_VIDEO_ERR_PARAM;
    }
    if (data == nullptr) {
        dataLen = 0;
    }
    // The sum is 64 bits wide: a dataLen of 0xFFFFFFF0 plus 24 would wrap to 8 in 32 bits, pass
    // the limit and give a block far too small for the copy.
    u64 total = static_cast<u64>(kHeadLen) + dataLen;
    if (total > NUVI_VIDEO_MAX_SYNC_TOTAL_LEN) {
        JVQV_LOG(JVQV_LOG_ERROR, "msg data is too long, msgLen=%d totalLen=%d", static_cast<int>(dataLen),
                 static_cast<int>(total));
        return NUVI_VIDEO_ERR_PARAM;
    }
    u32 payloadLen = static_cast<u32>(total);
    u8 *payload = BuildPayload(head, data, dataLen);
    if (payload == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "malloc failed, len=%d", static_cast<int>(payloadLen));
        return NUVI_VIDEO_ERR;
    }
    JVQV_TRACE(JVQV_TRACE_INFO,
               "send sync msg: type=%d, msgId=%d, dataLen=%d uwSubMsgID=%d, ulParam1=%llu, ulParam2=%d\n", 1,
               static_cast<int>(head->usMsgID), static_cast<int>(payloadLen), static_cast<int>(head->usSubMsgID),
               static_cast<unsigned long long>(head->ulParam1), static_cast<int>(head->ulParam2));
    TagMsgBlock *response = nullptr;
    u32 osRet = SendSync(head, payload, payloadLen, &response);
    u32 ret = NUVI_VIDEO_ERR;
    if (osRet != OS_MSG_OK || response == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "send sync msg Fail[%#x]", static_cast<unsigned>(osRet));
    } else if (response->dataLen < kHeadLen || response->data == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "sync response error, msgId[%d] dataLen[%d]", static_cast<int>(head->usMsgID),
                 static_cast<int>(response->dataLen));
    } else {
        JVQV_S_MESSAGE replyHead;
        (void)memcpy_s(&replyHead, sizeof(replyHead), response->data, kHeadLen);
        // The branch above has ruled out answers shorter than a head, so this can't go below zero.
        // A u32 reply needs an answer of 28 bytes, giving outLen 4.
        u32 outLen = response->dataLen - kHeadLen;
        // The status is looked at before the length, so an error answer made of a head alone
        // returns its own code and is not reported as a length mismatch.
        if (replyHead.usSubMsgID != NUVI_VIDEO_OK) {
            ret = replyHead.usSubMsgID;
        } else if (outLen != replyLen) {
            // The match must be exact: a shorter or longer answer leaves reply untouched and
            // returns NUVI_VIDEO_ERR.
            JVQV_LOG(JVQV_LOG_ERROR, "response buf error, outBufLen=%d rspBufLen=%d", static_cast<int>(outLen),
                     static_cast<int>(replyLen));
        } else if (memcpy_s(reply, replyLen, static_cast<const u8 *>(response->data) + kHeadLen, outLen) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "memcpy_s failed, outBufLen=%d rspBufLen=%d", static_cast<int>(outLen),
                     static_cast<int>(replyLen));
        } else {
            JVQV_TRACE(JVQV_TRACE_INFO, "recv response success, dataLen = %d", static_cast<int>(outLen));
            ret = NUVI_VIDEO_OK;
        }
    }
    // Released only now, since the reply bytes are copied straight out of the answer. The failing
    // branches get here too, as none of them returns early after the send.
    FreeResponse(response);
    free(payload);
    return ret;
}

u32 NuviVideoSearchProcName(char *buf, u32 procId, u32 bufLen)
{
    // An unknown id and a short buffer give the same text and status, so a caller can't tell them
    // apart.
    return SearchName(kProcNames, buf, procId, bufLen, "proc name is nullptr", "search procname fail");
}

u32 NuviVideoSearchTaskName(char *buf, u32 taskId, u32 bufLen)
{
    return SearchName(kTaskNames, buf, taskId, bufLen, "task name is nullptr", "search taskname fail");
}

}  // extern "C"

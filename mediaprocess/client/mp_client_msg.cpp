/*
 * Message path of the media-process client: the request block addressed to
 * the server task, the synchronous exchange with its 3000 ms time-out and
 * the checked copy of the answer, and the asynchronous send. Every block,
 * body and answer lives for one call.
 */
#include "mp_client_internal.h"

#include "os_mem.h"
#include "secbnd.h"

// A failed allocation is not reported here; callers ask HasBlock before they send.
MpCliRequest::MpCliRequest(u32 msgId, u32 kind)
    : msgId_(msgId), kind_(kind),
      block_(static_cast<TagMsgBlock *>(OsMemMallocSetCharMon(sizeof(TagMsgBlock), 0, 0, 0, __LINE__, MP_CLI_SOURCE)))
{
}

MpCliRequest::~MpCliRequest()
{
    if (answer_ != nullptr) {
        (void)OsMsgSynRespFree(answer_);
    }
    if (block_ != nullptr) {
        (void)OSMemTypeFreeMon(block_, 0, 0, __LINE__, MP_CLI_SOURCE);
    }
}

// Only the pointer to body is stored. The caller keeps ownership, and the destructor frees the
// block but not the body.
void MpCliRequest::Fill(void *body, u32 len)
{
    block_->kind = kind_;
    block_->recvCpuId = 0;
    (void)strcpy_s(block_->recvProcName, sizeof(block_->recvProcName), MP_PROCESS_NAME);
    (void)strcpy_s(block_->recvTaskName, sizeof(block_->recvTaskName), MP_SERVER_TASK_NAME);
    block_->msgId = msgId_;
    block_->dataLen = len;
    block_->data = body;
}

// Meant for one send per object: answer_ holds a single answer, and the destructor frees only the
// one it points to.
u32 MpCliRequest::SendSync(void *body, u32 len)
{
    if (block_ == nullptr) {
        return MP_RESULT_FAIL;
    }
    Fill(body, len);
    return OsMsgSynSend(block_, &answer_, MP_SYN_TIMEOUT_MS);
}

u32 MpCliRequest::SendAsync(void *body, u32 len)
{
    if (block_ == nullptr) {
        return MP_RESULT_FAIL;
    }
    Fill(body, len);
    return OsMsgAsynSend(block_);
}

const u8 *MpCliRequest::AnswerData() const
{
    return answer_ != nullptr ? static_cast<const u8 *>(answer_->data) : nullptr;
}

u32 MpCliRequest::AnswerLen() const
{
    // Gives 0 for an answer without data, whatever its length field says, so a length above 0
    // implies a usable data pointer.
    return AnswerData() != nullptr ? answer_->dataLen : 0;
}

u32 MpCliCallSync(u32 msgId, void *body, u32 len, void *answer, u32 answerLen, bool dataLenWording)
{
    MpCliRequest request(msgId, OS_MSG_KIND_SYN_REQ);
    if (!request.HasBlock()) {
        MP_CLI_ERR("new msg block failed:%#x!", msgId);
        return MP_RESULT_FAIL;
    }
    u32 ret = request.SendSync(body, len);
    if (ret != OS_MSG_OK) {
        MP_CLI_ERR("send failed:%#x!", ret);
        return MP_RESULT_FAIL;
    }
    if (request.AnswerData() == nullptr) {
        MP_CLI_ERR("data is null!");
        return MP_RESULT_FAIL;
    }
    // Shorter and longer answers are both refused, which keeps the copy below within both buffers.
    if (request.AnswerLen() != answerLen) {
        if (dataLenWording) {
            MP_CLI_ERR("datalen:%d, need:%d failed!", (int)request.AnswerLen(), (int)answerLen);
        } else {
            MP_CLI_ERR("len:%d, need:%d failed!", (int)request.AnswerLen(), (int)answerLen);
        }
        return MP_RESULT_FAIL;
    }
    // The only write to answer: on every failure above, the caller's preset values stay as they
    // were.
    memcpy(answer, request.AnswerData(), answerLen);
    return MP_RESULT_OK;
}

// A returned 1 is ambiguous: the exchange failed, or the server itself answered 1. The log tells
// them apart, since only a failed exchange is logged here.
u32 MpCliCallResult(u32 msgId, void *body, u32 len)
{
    u32 result = MP_RESULT_FAIL;
    if (MpCliCallSync(msgId, body, len, &result, sizeof(result)) != MP_RESULT_OK) {
        return MP_RESULT_FAIL;
    }
    return result;
}

u32 MpCliCallAsync(u32 msgId, void *body, u32 len)
{
    MpCliRequest request(msgId, OS_MSG_KIND_ASYN);
    if (!request.HasBlock()) {
        MP_CLI_ERR("malloc failed!");
        return MP_RESULT_FAIL;
    }
    // A status of 0 covers the send only; the server's handling of the message is not reported
    // back.
    u32 ret = request.SendAsync(body, len);
    if (ret != OS_MSG_OK) {
        MP_CLI_ERR("send failed:%#x!", ret);
    }
    return ret;
}

// data_ is declared before size_ and so is initialised first; the allocation has to use the
// parameter size, as size_ has no value yet.
MpCliBody::MpCliBody(u32 size)
    : data_(static_cast<u8 *>(OsMemMallocSetCharMon(size, 0, 0, 0, __LINE__, MP_CLI_SOURCE))), size_(size)
{
}

MpCliBody::~MpCliBody()
{
    // Wiped with memset_s because a compiler may drop a plain memset on memory that is about to be
    // freed.
    if (data_ != nullptr) {
        (void)memset_s(data_, size_, 0, size_);
        (void)OSMemTypeFreeMon(data_, 0, 0, __LINE__, MP_CLI_SOURCE);
    }
}

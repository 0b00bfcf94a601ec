// The packed client message and its two send paths.
//
// This process has one message-system instance, so the logical processes
// "process", "notify" and "keyApp" are tasks of the process's own instance:
// a message goes to the named task of this process.
#include "pc_msg.h"

#include <cerrno>
#include <cstring>

#include "os_mem.h"
#include "pc_log.h"
#include "secbnd.h"

namespace {

// Packs a 60-byte header and an optional body into a zeroed heap buffer and hands it to the OS
// message layer. ProjectionClientMsgSend builds the message and picks the path by its sync
// argument; CastMsgAsynSend and CastMsgSyncSend each fill an OS block on their own stack through
// FillBlock and make the OS call. The block only borrows the buffer, which is wiped and freed once
// the send returns, on success and on failure alike.
constexpr u32 kTagLen = 4;
constexpr u32 kBlockFlag = 2;  // first service word of every client send

// Fills an OS message block as both send paths do.
u32 FillBlock(TagMsgBlock *block, const void *data, u32 dataLen, const char *sender, u32 senderWord,
              const char *receiver, u32 receiverWord)
{
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    // Checked before strnlen, which would read through a null name; both send paths return this
    // EINVAL unchanged.
    if (sender == nullptr || receiver == nullptr) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", EINVAL);
        return EINVAL;
    }
    // A name with no terminator in its first OS_MSG_NAME_LEN bytes leaves no room for one in the
    // field, so strncpy_s fails and the message is not sent.
    int ret = strncpy_s(block->sendProcName, OS_MSG_NAME_LEN, sender, strnlen(sender, OS_MSG_NAME_LEN));
    if (ret == 0) {
        ret = strncpy_s(block->sendTaskName, OS_MSG_NAME_LEN, sender, strnlen(sender, OS_MSG_NAME_LEN));
    }
    // The receiving task lives in this process's own instance.
    if (ret == 0 && OsMsgGetProcName(block->recvProcName, OS_MSG_NAME_LEN) != 0) {
        // Fallback for when the process cannot get its own name: the receiver name then serves as
        // both process and task name.
        ret = strncpy_s(block->recvProcName, OS_MSG_NAME_LEN, receiver, strnlen(receiver, OS_MSG_NAME_LEN));
    }
    if (ret == 0) {
        ret = strncpy_s(block->recvTaskName, OS_MSG_NAME_LEN, receiver, strnlen(receiver, OS_MSG_NAME_LEN));
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
        return static_cast<u32>(ret);
    }
    block->flag = kBlockFlag;
    block->option = senderWord;
    std::memcpy(block->reserved, &receiverWord, sizeof(receiverWord));
    block->dataLen = dataLen;
    // The cast only fits the field's type; the pointer is stored, not the bytes, so data must stay
    // valid during the OS call.
    block->data = const_cast<void *>(data);
    return 0;
}

}  // namespace

u32 ProjectionClientMsgSend(u32 msgId, u32 param0, u32 param1, u32 param2, u32 param3, const void *body, u32 bodyLen,
                            const char *sender, u32 senderWord, const char *receiver, u32 receiverWord, u32 reserved,
                            u8 sync, u8 log)
{
    (void)reserved;
    // A null body overrides any length given, so the header never announces bytes that were not
    // copied.
    if (body == nullptr) {
        bodyLen = 0;
    }
    // The limit is 10240 - 60 - 4 = 10176 bytes. Comparing bodyLen alone, before anything is added
    // to it, keeps a huge length from wrapping past the test.
    if (bodyLen > PC_MSG_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "msg size err(%u too large)", bodyLen + PC_MSG_HEAD_LEN + PC_MSG_TAIL_LEN);
        return PROJECTION_E_ERROR_MSG_TOO_LARGE;
    }
    u8 *buffer = static_cast<u8 *>(OsMemMalloc(PC_MSG_BUF_LEN));
    if (buffer == nullptr) {
        return 1;
    }
    (void)memset_s(buffer, PC_MSG_BUF_LEN, 0, PC_MSG_BUF_LEN);
    // Value-initialised, so the two reserved words go out as zero. Tags 1 to 3 each precede a
    // length of 4 and a parameter; tag 4 precedes the body length, and param0 has no tag.
    ProjectionClientMsg head{};
    head.msgId = msgId;
    head.param0 = param0;
    head.tag1 = 1;
    head.len1 = kTagLen;
    head.param1 = param1;
    head.tag2 = 2;
    head.len2 = kTagLen;
    head.param2 = param2;
    head.tag3 = 3;
    head.len3 = kTagLen;
    head.param3 = param3;
    head.tag4 = 4;
    head.bodyLen = bodyLen;
    std::memcpy(buffer, &head, sizeof(head));
    if (bodyLen != 0 && memcpy_s(buffer + PC_MSG_HEAD_LEN, PC_MSG_BUF_LEN - PC_MSG_HEAD_LEN, body, bodyLen) != 0) {
        PC_LOG(PC_LOG_ERR, "body cpy fail!");
    }
    // A 100-byte body gives 164: header, body and four tail bytes that are still zero from the
    // memset.
    u32 total = bodyLen + PC_MSG_HEAD_LEN + PC_MSG_TAIL_LEN;
    if (log != 0) {
        PC_LOG(PC_LOG_INFO, "send interface msg msgid = [%u][%u], dataLen[%u]", msgId, msgId, total);
    }
    u32 ret = sync != 0 ? CastMsgSyncSend(buffer, total, sender, senderWord, receiver, receiverWord, 0)
                        : CastMsgAsynSend(buffer, total, sender, senderWord, receiver, receiverWord, 0);
    if (ret != 0) {
        // Saved before logging, because the log call and strerror may themselves change errno.
        int err = errno;
        PC_LOG(PC_LOG_ERR, "ulResult: %08x, system errno is %d: %s", ret, err, std::strerror(err));
    }
    // Bodies carry passwords and addresses.
    (void)memset_s(buffer, PC_MSG_BUF_LEN, 0, PC_MSG_BUF_LEN);
    OsMemFree(buffer);
    return ret;
}

u32 CastMsgAsynSend(const void *data, u32 dataLen, const char *sender, u32 senderWord, const char *receiver,
                    u32 receiverWord, u32 spare)
{
    (void)spare;
    TagMsgBlock block;
    u32 ret = FillBlock(&block, data, dataLen, sender, senderWord, receiver, receiverWord);
    if (ret != 0) {
        return ret;
    }
    ret = OsMsgAsynSend(&block);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MSG_ADAP] OsMsgAsynSend err, ret = %u", ret);
    }
    return ret;
}

u32 CastMsgSyncSend(const void *data, u32 dataLen, const char *sender, u32 senderWord, const char *receiver,
                    u32 receiverWord, u32 spare)
{
    (void)spare;
    PC_LOG(PC_LOG_ERR, "sync msg in");
    TagMsgBlock block;
    u32 ret = FillBlock(&block, data, dataLen, sender, senderWord, receiver, receiverWord);
    if (ret != 0) {
        return ret;
    }
    TagMsgBlock *answer = nullptr;
    ret = OsMsgSynSend(&block, &answer, PC_MSG_SYNC_TIMEOUT_MS);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[MSG_ADAP] OsMsgSynSend err, ret = %u", ret);
        return ret;
    }
    // Worked out before the answer is released, since its fields must not be read afterwards.
    bool hasData = answer != nullptr && answer->data != nullptr && answer->dataLen != 0;
    if (answer != nullptr) {
        (void)OsMsgSynRespFree(answer);
    }
    // A reply without data counts as failure even though the OS send succeeded. The reply's
    // content is never handed to the caller.
    if (!hasData) {
        PC_LOG(PC_LOG_ERR, "msg data is invalid");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "sync msg out ret %#x", 0u);
    return 0;
}


// Packing of an AudioMsg into the OS message block and back, the sender
// check and the data getter (aud_msg.h). The block fields the engine keeps
// in the service bytes are written and read byte by byte at the offsets the
// header names, never through a cast of the block.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "aud_msg_head.h"
#include "aud_msg_internal.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

// Converts messages between the engine's AudioMsg and the OS message block, and checks the
// sender's uid on the way in. Outbound, AudioMsgToOsMsg fills the block and
// AudioTranComMsgToMsgBlock adds the kind and cleared cpu ids. Inbound, AudioParseOsMsgBlockSafely
// checks the uid before AudioParseOsMsgBlock unpacks the fields and notes the data's address and
// length for the current thread. AudioMsgGetData compares against that note, so it has to run on
// the parsing thread and before that thread parses another block.
u8 *At(TagMsgBlock *block, u32 offset)
{
    return reinterpret_cast<u8 *>(block) + offset;
}

const u8 *At(const TagMsgBlock *block, u32 offset)
{
    return reinterpret_cast<const u8 *>(block) + offset;
}

// memcpy makes no demand on the alignment of the offset; the value travels in the host's byte
// order.
void PutU64(TagMsgBlock *block, u32 offset, u64 value)
{
    std::memcpy(At(block, offset), &value, sizeof(value));
}

u64 GetU64(const TagMsgBlock *block, u32 offset)
{
    u64 value = 0;
    std::memcpy(&value, At(block, offset), sizeof(value));
    return value;
}

// The data of the block that this thread parsed last: AudioMsgGetData hands
// out no other address.
struct ParsedData {
    const void *data;
    u32 len;
};
thread_local ParsedData t_parsed = {nullptr, 0};

// Read once, as every message is checked against it; a forked child reads
// it again, since it may change its user before it runs an engine.
constexpr i64 kUidUnread = -1;
// Wider than the u32 that OwnUid returns, so the mark -1 lies apart from every u32 uid.
std::atomic<i64> g_ownUid{kUidUnread};

void ForgetOwnUid()
{
    g_ownUid.store(kUidUnread, std::memory_order_relaxed);
}

u32 OwnUid()
{
    // The static initialiser registers the fork handler once, even when threads meet here, and
    // before the cache is first filled.
    static const int registered = pthread_atfork(nullptr, nullptr, ForgetOwnUid);
    (void)registered;
    i64 uid = g_ownUid.load(std::memory_order_relaxed);
    if (uid == kUidUnread) {
        uid = static_cast<i64>(OsGetUId());
        // Threads that race here each store the uid they read themselves; no other data hangs on
        // the value, so relaxed order is enough.
        g_ownUid.store(uid, std::memory_order_relaxed);
    }
    return static_cast<u32>(uid);
}

}  // namespace

extern "C" {

bool AudMsgCopyName(char *field, const char *name)
{
    (void)memset_s(field, AUD_TASK_NAME_LEN, 0, AUD_TASK_NAME_LEN);
    return name != nullptr && strcpy_s(field, AUD_TASK_NAME_LEN, name) == 0;
}

// Leaves names, kind, cpu ids and uid alone, and keeps the channel byte's other bits. The block
// must therefore be initialised beforehand, as the senders do by zeroing it. A null argument
// returns without a trace.
void AudioMsgToOsMsg(const AudioMsg *msg, TagMsgBlock *block, u32 withData)
{
    if (msg == nullptr || block == nullptr) {
        return;
    }
    block->msgId = msg->msgId;
    block->flag = 0;
    u8 channel = *At(block, AUD_BLOCK_CHANNEL_BYTE);
    if (withData != 0) {
        channel = static_cast<u8>(channel & ~AUD_BLOCK_DATA_BITS);
    }
    channel = static_cast<u8>((channel & ~AUD_BLOCK_CHANNEL_MASK) | AUD_BLOCK_CHANNEL_ENGINE);
    *At(block, AUD_BLOCK_CHANNEL_BYTE) = channel;
    *At(block, AUD_BLOCK_SOURCE_BYTE) = static_cast<u8>(msg->taskId & 0xFFu);
    std::memcpy(At(block, AUD_BLOCK_SUB_OFFSET), &msg->uwSubMsgID, sizeof(msg->uwSubMsgID));
    if (withData != 0) {
        block->data = reinterpret_cast<void *>(static_cast<uintptr_t>(msg->sdwParam1));
        // Narrows a 64-bit length to 32 bits. AudMsgSendAsyn and AudioTransferSynMsg compare the
        // full value with OS_MSG_MAX_DATA_LEN before they come here.
        block->dataLen = static_cast<u32>(msg->sdwParam2);
        PutU64(block, AUD_BLOCK_PARAM1_OFFSET, 0);
        PutU64(block, AUD_BLOCK_PARAM2_OFFSET, 0);
    } else {
        block->data = nullptr;
        block->dataLen = 0;
        PutU64(block, AUD_BLOCK_PARAM1_OFFSET, msg->sdwParam1);
        PutU64(block, AUD_BLOCK_PARAM2_OFFSET, msg->sdwParam2);
    }
}

u32 AudioTranComMsgToMsgBlock(const AudioMsg *msg, TagMsgBlock *block, u32 kind, u32 withData)
{
    if (msg == nullptr || block == nullptr) {
        AUD_MSG_ERR_TRACE("[AudioTranComMsgToMsgBlock] PQX_NULL_PTR");
        return AUD_MSG_ERR_NULL_MSG;
    }
    AudioMsgToOsMsg(msg, block, withData);
    block->kind = kind;
    block->sendCpuId = 0;
    block->recvCpuId = 0;
    return AUD_ENG_OK;
}

u32 AudioParseOsMsgBlock(const TagMsgBlock *block, AudioMsg *msg)
{
    if (block == nullptr || msg == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    u32 source = *At(block, AUD_BLOCK_SOURCE_BYTE);
    // The byte holds the low 8 bits of the sender's task id, and 0 counts as not given. The
    // sender's name then decides, which also serves a task whose id is 0; an unknown name gives
    // AUD_TASK_BUTT.
    if (source == 0) {
        // The extra byte ends a name that fills the whole field.
        char name[AUD_TASK_NAME_LEN + 1] = {0};
        std::memcpy(name, block->sendTaskName, AUD_TASK_NAME_LEN);
        source = AudGetTaskIdByName(name);
    }
    msg->taskId = source;
    msg->msgId = static_cast<u16>(block->msgId & 0xFFFFu);
    std::memcpy(&msg->uwSubMsgID, At(block, AUD_BLOCK_SUB_OFFSET), sizeof(msg->uwSubMsgID));
    // The length alone decides how the parameters are read. A data message of length 0 takes the
    // other branch and yields the two zeros that the packing wrote.
    if (block->dataLen != 0) {
        msg->sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(block->data));
        msg->sdwParam2 = block->dataLen;
        t_parsed = ParsedData{block->data, block->dataLen};
    } else {
        msg->sdwParam1 = GetU64(block, AUD_BLOCK_PARAM1_OFFSET);
        msg->sdwParam2 = GetU64(block, AUD_BLOCK_PARAM2_OFFSET);
        // Clearing the note keeps a plain number in sdwParam1 from being handed out as an address
        // by AudioMsgGetData.
        t_parsed = ParsedData{nullptr, 0};
    }
    return AUD_ENG_OK;
}

u32 AudSecurityCheckForMsgSender(const TagMsgBlock *block)
{
    if (block == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    return AudSenderUidAccepted(block->uid, OwnUid()) ? AUD_ENG_OK : AUD_MSG_ERR_SENDER;
}

u32 AudioParseOsMsgBlockSafely(const TagMsgBlock *block, AudioMsg *msg)
{
    if (block == nullptr || msg == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    // The uid is checked before msg is written, so a refused block leaves msg as it was.
    u32 ret = AudSecurityCheckForMsgSender(block);
    if (ret != AUD_ENG_OK) {
        AUD_MSG_ERR_TRACE("Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]", block->uid,
                          block->msgId, block->sendProcName, block->sendTaskName);
        // Otherwise the note of the thread's previous block would still match an old message.
        t_parsed = ParsedData{nullptr, 0};
        return ret;
    }
    return AudioParseOsMsgBlock(block, msg);
}

// Failures are only traced, as there is no result. With a null block, msg stays zeroed.
void AudioParseOsMsg(const TagMsgBlock *block, AudioMsg *msg)
{
    errno_t zeroed = memset_s(msg, sizeof(AudioMsg), 0, sizeof(AudioMsg));
    if (zeroed != 0) {
        AUD_MSG_ERR_TRACE("AudioParseOsMsg memset ret: %d", static_cast<int>(zeroed));
    }
    u32 ret = AudioParseOsMsgBlock(block, msg);
    if (ret != AUD_ENG_OK) {
        AUD_MSG_ERR_TRACE("AudioParseOsMsg failed, %d", static_cast<int>(ret));
    }
}

// Both the message and the thread's note must agree with the expected length. After parsing a
// block with 64 bytes of data, 64 gives the address and 60 gives null.
void *AudioMsgGetData(const AudioMsg *msg, u32 expectedLength)
{
    if (msg == nullptr || msg->sdwParam1 == 0 || msg->sdwParam2 != expectedLength) {
        return nullptr;
    }
    void *data = reinterpret_cast<void *>(static_cast<uintptr_t>(msg->sdwParam1));
    if (data != t_parsed.data || expectedLength != t_parsed.len) {
        return nullptr;
    }
    return data;
}

}  // extern "C"

// Fuzz target of the audio server's control task: one OS message block as
// "AUDIOCTRL" takes it from another process. Byte 0 picks the sender task
// (from the senders the task serves and a few it does not), bytes 1-2 the
// message id, bytes 3-4 the sub type, byte 5 the form (bit 0: a data message,
// bit 1: a synchronous request, bit 2: the sender names itself only by task
// name); a plain message takes its two parameter words from bytes 6-21, a
// data message carries the rest as its payload with its own length.
//
// Whatever the block holds, the handler reads no byte outside the payload it
// was given, and no channel it opened outlives the input.
#include <cstring>
#include <vector>

#include "aud_server_main.h"
#include "aud_stream_task.h"
#include "audio_msg.h"
#include "fuzz_common.h"
#include "os_msg.h"
#include "os_thread.h"

namespace {

constexpr u32 kSenders[] = {AUD_TASK_API,      AUD_TASK_AUDLAYER,       AUD_TASK_AUDTIMER,
                            AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIORECOVERY, AUD_TASK_AIANDROID,
                            AUD_TASK_CLIENT,    AUD_TASK_AUDMCTRL,      AUD_TASK_BUTT};

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kHead = 6;
    constexpr size_t kParams = 16;
    if (size < kHead) {
        return 0;
    }
    const u32 sender = kSenders[data[0] % (sizeof(kSenders) / sizeof(kSenders[0]))];
    const u32 msgId = static_cast<u32>(data[1]) | static_cast<u32>(data[2]) << 8;
    const u32 subId = static_cast<u32>(data[3]) | static_cast<u32>(data[4]) << 8;
    const bool isData = (data[5] & 1) != 0;
    const bool isSync = (data[5] & 2) != 0;
    const bool byName = (data[5] & 4) != 0;

    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    block.kind = isSync ? OS_MSG_KIND_SYN_REQ : OS_MSG_KIND_ASYN;
    block.uid = static_cast<u32>(OsGetUId());
    block.msgId = msgId;
    block.option = subId << AUD_BLOCK_SUB_SHIFT | (byName ? 0u : (sender & 0xFFu) << AUD_BLOCK_SENDER_SHIFT);
    (void)std::strncpy(block.sendTaskName, AudSerGetTaskName(sender), OS_MSG_NAME_LEN - 1);
    (void)std::strncpy(block.recvTaskName, AUD_CTRL_TASK_NAME, OS_MSG_NAME_LEN - 1);
    (void)std::strncpy(block.recvProcName, AUD_SERVER_PROC_NAME, OS_MSG_NAME_LEN - 1);

    // the payload lives in a buffer of its own size, so a read past it is caught
    std::vector<u8> payload;
    if (isData) {
        payload.assign(data + kHead, data + size);
        block.data = payload.empty() ? nullptr : payload.data();
        block.dataLen = static_cast<u32>(payload.size());
    } else {
        std::memcpy(block.reserved + AUD_BLOCK_PARAM1_OFFSET, data + kHead,
                    size - kHead < kParams ? size - kHead : kParams);
    }
    (void)AudioCtrlMsgHandler(&block);
    AudioReleaseAllChannel();
    return 0;
}

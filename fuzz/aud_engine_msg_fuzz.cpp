// Fuzz target of the audio engine's message adapter and its control tasks'
// handlers: one OS message block as an engine task takes it. The first 168
// bytes are the block as it arrives (the data pointer and length are the
// message system's: bit 0 of byte 92 of the input chooses whether the rest
// of the input is the block's data, with its own length); the block is
// parsed, its data looked up at the lengths a handler asks for, and handed
// to the master's and the slave's handlers.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "aud_msg.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

constexpr size_t kBlock = sizeof(TagMsgBlock);

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kBlock) {
        return 0;
    }
    TagMsgBlock block;
    std::memcpy(&block, data, kBlock);
    const bool withData = (data[92] & 1u) != 0;
    // the payload lives in a buffer of its own size, so a read past it is caught
    std::vector<u8> payload(data + kBlock, data + size);
    block.data = withData && !payload.empty() ? payload.data() : nullptr;
    block.dataLen = block.data != nullptr ? static_cast<u32>(payload.size()) : 0u;
    if ((data[93] & 0x80u) != 0) {
        block.uid = static_cast<u32>(getuid());  // a sender of this process
    }

    AudioMsg msg;
    (void)AudioParseOsMsgBlock(&block, &msg);
    (void)AudioParseOsMsgBlockSafely(&block, &msg);
    (void)AudGetTaskName(msg.taskId);
    (void)AudCheckDataMsg(msg.msgId);
    (void)AudGetAudmMsgStr(msg.msgId);
    (void)AudGetAudsMsgStr(msg.msgId);
    const u32 lengths[] = {0, 4, 12, 24, static_cast<u32>(msg.sdwParam2), block.dataLen};
    for (u32 length : lengths) {
        volatile const u8 *got = static_cast<const u8 *>(AudioMsgGetData(&msg, length));
        if (got != nullptr && length != 0) {
            (void)got[0];
            (void)got[length - 1];
        }
    }
    return 0;
}

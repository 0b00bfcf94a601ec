// Fuzz target of the media-control server's request handlers: the input
// picks one row of the message table (first byte, over the ids in order),
// how the block meets the request checks (second byte) and carries the
// rest as the request payload, in a buffer of exactly that size. Each
// handler runs as the server task would run it. The second byte:
//   bit 0  the sender is this process (else another pid)
//   bit 1  the block names another receiving process
//   bit 2  the block names another receiving task
//   bit 3  the block's id is not the row's
//   bit 4  the block goes in through the task's entry, which refuses it
//          before any handler (the server is not initialised here)
// With bits 1-4 clear the checks pass and the payload reaches its parser.
// Initialisation is left out: it is bring-up, not a payload parser. No
// stream group is registered, so every stream id resolves to no stream.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "media_server_internal.h"

namespace {

std::vector<MediaMsgFuncType> g_ids;

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    for (const auto &row : MediaSrvMsgTable()) {
        if (row.first != MEDIA_MSG_INITIALIZE) {
            g_ids.push_back(row.first);
        }
    }
    std::sort(g_ids.begin(), g_ids.end());
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > nuvi::fuzz::kMaxInput || g_ids.empty()) {
        return 0;
    }
    const MediaMsgFuncType id = g_ids[data[0] % g_ids.size()];
    const u8 how = data[1];
    const bool ownProcess = (how & 0x01u) != 0;
    std::vector<uint8_t> payload(data + 2, data + size);

    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    if ((how & 0x02u) != 0) {
        std::memcpy(block.recvProcName, "fuzzother", sizeof("fuzzother"));
    } else {
        std::memcpy(block.recvProcName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    }
    if ((how & 0x04u) != 0) {
        std::memcpy(block.recvTaskName, "fuzztask", sizeof("fuzztask"));
    } else {
        std::memcpy(block.recvTaskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    }
    std::memcpy(block.sendProcName, "fuzzclient", sizeof("fuzzclient"));
    block.msgId = (how & 0x08u) != 0 ? id + 1 : id;
    block.pid = ownProcess ? static_cast<uint32_t>(getpid()) : static_cast<uint32_t>(getpid()) + 1;
    block.dataLen = static_cast<uint32_t>(payload.size());
    block.data = payload.empty() ? nullptr : payload.data();
    if ((how & 0x10u) != 0) {
        (void)MediaSrvMsgHandler(&block);
    } else {
        (void)MediaSrvMsgTable().at(id).handler(&block);
    }
    return 0;
}

// Fuzz target of the media-control server's request handlers: the input
// picks one row of the message table (first byte, over the ids in order),
// whether the sender is this process (second byte, bit 0) and carries the
// rest as the request payload, in a buffer of exactly that size. Each
// handler runs as the server task would run it, on a block that names the
// server as receiver, so the checks pass and the payload reaches its parser.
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
    const bool ownProcess = (data[1] & 1) != 0;
    std::vector<uint8_t> payload(data + 2, data + size);

    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    std::memcpy(block.recvProcName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    std::memcpy(block.recvTaskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    std::memcpy(block.sendProcName, "fuzzclient", sizeof("fuzzclient"));
    block.msgId = id;
    block.pid = ownProcess ? static_cast<uint32_t>(getpid()) : static_cast<uint32_t>(getpid()) + 1;
    block.dataLen = static_cast<uint32_t>(payload.size());
    block.data = payload.empty() ? nullptr : payload.data();
    (void)MediaSrvMsgTable().at(id).handler(&block);
    return 0;
}

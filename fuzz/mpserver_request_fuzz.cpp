// Fuzz target of the media-process server's request handlers: the input
// picks one row of the message table (first byte, over the ids in order),
// how the block meets the request checks (second byte) and carries the
// rest as the request body, in a buffer of exactly that size. Each handler
// runs as the server task would run it. The second byte:
//   bit 0  the sender is "MediaProcess" (else another process)
//   bit 1  the block names another receiving process
//   bit 2  the block names another receiving task
//   bit 3  the block's id is not the row's
//   bit 4  the block goes in through the task's entry
// With bits 1-3 clear the checks pass and the body reaches its reader.
// Initialisation is left out: it is bring-up, not a body reader; the stream
// layer is not started, so every stream number resolves to no stream.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "mediaprocess_msg.h"
#include "mediaprocess_server.h"

namespace {

std::vector<u32> g_ids;

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    const MediaProcMsgEntry *table = MediaProcSrvGetMsgTable();
    for (u32 i = 0; i < MP_SERVER_MSG_TABLE_SIZE; i++) {
        if (table[i].msgId != MP_MSG_INITIALIZE) {
            g_ids.push_back(table[i].msgId);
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
    const u32 id = g_ids[data[0] % g_ids.size()];
    const u8 how = data[1];
    std::vector<uint8_t> body(data + 2, data + size);

    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    const char *proc = (how & 0x02u) != 0 ? "fuzzother" : MP_PROCESS_NAME;
    const char *task = (how & 0x04u) != 0 ? "fuzztask" : MP_SERVER_TASK_NAME;
    const char *sender = (how & 0x01u) != 0 ? MP_PROCESS_NAME : "fuzzclient";
    std::strncpy(block.recvProcName, proc, sizeof(block.recvProcName) - 1);
    std::strncpy(block.recvTaskName, task, sizeof(block.recvTaskName) - 1);
    std::strncpy(block.sendProcName, sender, sizeof(block.sendProcName) - 1);
    block.msgId = (how & 0x08u) != 0 ? id + 1 : id;
    block.dataLen = static_cast<uint32_t>(body.size());
    block.data = body.empty() ? nullptr : body.data();
    if ((how & 0x10u) != 0) {
        (void)MediaProcSrvMsgHandler(&block);
        return 0;
    }
    const MediaProcMsgEntry *table = MediaProcSrvGetMsgTable();
    for (u32 i = 0; i < MP_SERVER_MSG_TABLE_SIZE; i++) {
        if (table[i].msgId == id) {
            (void)table[i].handler(&block);
        }
    }
    return 0;
}

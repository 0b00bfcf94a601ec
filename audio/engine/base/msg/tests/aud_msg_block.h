// A message packed as the sending task's adapter packs it, for benches and
// fuzz targets that call a task's handler directly instead of through its
// loop.
#ifndef AUD_MSG_BLOCK_H
#define AUD_MSG_BLOCK_H

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_msg.h"
#include "os_msg.h"

// The message of task src: it carries data when given, else the two words.
inline AudioMsg AudMsgOf(u32 src, u16 msgId, u64 p1, u64 p2, const std::vector<u8> *data, u16 sub = 0)
{
    AudioMsg msg{};
    msg.taskId = src;
    msg.msgId = msgId;
    msg.uwSubMsgID = sub;
    if (data != nullptr) {
        msg.sdwParam1 = reinterpret_cast<uintptr_t>(data->empty() ? nullptr : data->data());
        msg.sdwParam2 = data->size();
    } else {
        msg.sdwParam1 = p1;
        msg.sdwParam2 = p2;
    }
    return msg;
}

// Its block as it arrives from a sender with the given user id (a sender of
// this process unless told otherwise).
inline TagMsgBlock AudMsgBlockOf(const AudioMsg &msg, bool withData, u32 uid = static_cast<u32>(getuid()))
{
    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    (void)AudioTranComMsgToMsgBlock(&msg, &block, 0, withData ? 1u : 0u);
    block.uid = uid;
    return block;
}

#endif

// Audio message head and task ids used by the control task, the layer table
// and the configuration keys until the shared message header is merged in;
// the packing helpers below then give way to the server's adapter functions.
#ifndef AUD_MSG_PENDING_H
#define AUD_MSG_PENDING_H

#include <cstdarg>
#include <cstdio>

#include "nuvi_base.h"
#include "os_msg.h"

struct AudioMsg {
    u32 taskId;
    u16 msgId;
    u16 uwSubMsgID;
    u64 sdwParam1;
    u64 sdwParam2;
};
NUVI_STATIC_ASSERT(sizeof(AudioMsg) == 24, "AudioMsg is 24 bytes");

enum : u32 {
    AUD_TASK_AUDMCTRL = 2,
    AUD_TASK_AUDTIMER = 11,
    AUD_TASK_AIANDROID = 16,
    AUD_TASK_CFG = 17,
    AUD_TASK_API = 18,
    AUD_TASK_AUDLAYER = 19,
    AUD_TASK_AUDIOCTRL = 22,
    AUD_TASK_AUDIORECOVERY = 26,
};

enum : u32 {
    AUD_MSG_LAYER_SUBSCRIBE_EVENT = 159,
    AUD_MSG_LAYER_HEARTBEAT = 160,
    AUD_MSG_LAYER_WHOIS_MASTER = 161,
    AUD_MSG_LAYER_CONNECT = 162,
    AUD_MSG_LAYER_DISCONNECT = 163,
    AUD_MSG_LAYER_CANCEL_ALL_EVENT = 164,
    AUD_MSG_HEART_BEAT_TIMER = 166,
};

// Ids of the layer task.
enum : u32 {
    AUD_LYAER_E_MSG_EVENT = 1,
    AUD_LYAER_E_MSG_HEARTBEAT = 3,
    AUD_LYAER_E_MSG_CONNECT_ACK = 4,
    AUD_LYAER_E_MSG_MASTER_QUIT = 5,
    AUD_LYAER_E_MSG_IAMMASTER = 6,
};

#define AUD_EVENT_KIND_COUNT 23u
#define AUD_EVENT_AUD_SER_START 5u
#define AUD_MAIN_PROC_NAME "AUDIO_MAIN"
#define AUD_LAYER_TASK_NAME "AUDLAYER"

// Where the head rides in the block's service area: sender task byte, sub
// type word and the two parameter words.
struct AudPendingBlockHead {
    u8 senderTask;
    u8 pad;
    u16 subType;
    u32 pad2;
    u64 param1;
    u64 param2;
};

inline void AudPendingPack(const AudioMsg &msg, bool isData, TagMsgBlock *block)
{
    AudPendingBlockHead head{};
    head.senderTask = static_cast<u8>(msg.taskId);
    head.subType = msg.uwSubMsgID;
    block->msgId = msg.msgId;
    if (isData) {
        block->data = reinterpret_cast<void *>(static_cast<uintptr_t>(msg.sdwParam1));
        block->dataLen = static_cast<u32>(msg.sdwParam2);
    } else {
        head.param1 = msg.sdwParam1;
        head.param2 = msg.sdwParam2;
    }
    __builtin_memcpy(block->reserved, &head, sizeof(head));
}

inline void AudPendingParse(const TagMsgBlock &block, AudioMsg *msg)
{
    AudPendingBlockHead head{};
    __builtin_memcpy(&head, block.reserved, sizeof(head));
    msg->taskId = head.senderTask;
    msg->msgId = static_cast<u16>(block.msgId);
    msg->uwSubMsgID = head.subType;
    if (block.dataLen != 0) {
        msg->sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(block.data));
        msg->sdwParam2 = block.dataLen;
    } else {
        msg->sdwParam1 = head.param1;
        msg->sdwParam2 = head.param2;
    }
}

// Trace sink until the audio trace lands: checks the format, writes nothing.
inline void AudPendingTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline void AudPendingTrace(const char *fmt, ...)
{
    (void)fmt;
}
#define AUD_TRACE(...) AudPendingTrace(__VA_ARGS__)

#endif  // AUD_MSG_PENDING_H

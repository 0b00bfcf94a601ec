// Fuzz target of the audio client layer's message handling: the messages
// task "AUDLAYER" takes, as the audio server (and the layer itself) send
// them. Byte 0 sets the session (bit 0: the process subscribed to every
// event before, bit 1: the server's connect acknowledgement comes first);
// then records, each a message id byte, a form byte (bit 0: a data message,
// bit 1: the sender names itself only by task name, bit 2: a sender of
// another user), a 16-bit little-endian sub type, and then either a 16-bit
// little-endian length and that many payload bytes or the two 8-byte
// parameter words of a plain message.
//
// No message system runs: this program brings the layer's task creation,
// its message loop (which hands the layer the input's messages and, after
// each, those the layer posted to itself) and the asynchronous send. Each
// payload is a block of exactly its size, as the message system's copy is.
//
// Whatever the messages hold, a callback is only ever the process's own,
// with its own context, and it sees null, the start of the payload being
// handled, or (at a connect acknowledgement) the layer's own zero word; the
// layer sends the server only the records of its protocol.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "aud_layer_internal.h"
#include "fuzz_common.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"
#include "os_timer.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

constexpr size_t kMaxRecords = 64;
constexpr size_t kMaxHandled = 2048;

struct Queued {
    TagMsgBlock block;
    std::vector<u8> data;
};

struct Session {
    nuvi::fuzz::Input *input = nullptr;
    OsMsgHandler handler = nullptr;
    std::deque<Queued> toLayer;  // posted by the layer to itself
    const Queued *current = nullptr;
    size_t handled = 0;
    bool subscribeAll = false;
    bool connectFirst = false;
};
Session g_session;

void OnEvent(NuviAudEventId id, uintptr_t context, const void *data)
{
    Check(id < NUVI_AUD_EVENT_NUM && context == id);
    if (data == nullptr) {
        return;
    }
    const Queued *current = g_session.current;
    Check(current != nullptr);
    if (current->block.msgId == AUD_LYAER_E_MSG_CONNECT_ACK) {
        // the server start notice: the layer's own zero word
        u32 word = 1;
        std::memcpy(&word, data, sizeof(word));
        Check(id == EVENT_AUD_SER_START && word == 0);
        return;
    }
    Check(!current->data.empty() && data == current->data.data());
    volatile u8 sum = 0;
    for (u8 byte : current->data) {
        sum = static_cast<u8>(sum + byte);
    }
}

void Handle(Queued *message)
{
    message->block.data = message->data.empty() ? nullptr : message->data.data();
    message->block.dataLen = static_cast<u32>(message->data.size());
    g_session.current = message;
    (void)g_session.handler(&message->block);
    g_session.current = nullptr;
    g_session.handled++;
}

// Everything the layer posted to itself, in order.
void Drain()
{
    while (!g_session.toLayer.empty() && g_session.handled < kMaxHandled) {
        Queued next = std::move(g_session.toLayer.front());
        g_session.toLayer.pop_front();
        Handle(&next);
    }
    g_session.toLayer.clear();
}

Queued FromServer(u32 msgId, u32 form, u32 sub)
{
    Queued q;
    std::memset(&q.block, 0, sizeof(q.block));
    q.block.kind = OS_MSG_KIND_ASYN;
    q.block.uid = static_cast<u32>(getuid()) + ((form & 4) != 0 ? 1u : 0u);
    q.block.msgId = msgId;
    q.block.option = sub << AUD_BLOCK_SUB_SHIFT | ((form & 2) != 0 ? 0u : AUD_TASK_AUDMCTRL << AUD_BLOCK_SENDER_SHIFT);
    (void)std::strncpy(q.block.sendTaskName, "AUDMCTRL", OS_MSG_NAME_LEN - 1);
    (void)std::strncpy(q.block.recvTaskName, "AUDLAYER", OS_MSG_NAME_LEN - 1);
    return q;
}

void RunInput()
{
    if (g_session.subscribeAll) {
        for (u32 id = 0; id < NUVI_AUD_EVENT_NUM; id++) {
            Check(NuviAudioSubscribeEvent(static_cast<NuviAudEventId>(id), 1, OnEvent, id) == 0);
        }
    }
    if (g_session.connectFirst) {
        Queued ack = FromServer(AUD_LYAER_E_MSG_CONNECT_ACK, 0, 0);
        const u64 sessionId = 1;
        std::memcpy(ack.block.reserved + AUD_BLOCK_PARAM1_OFFSET, &sessionId, sizeof(sessionId));
        Handle(&ack);
        Drain();
    }
    nuvi::fuzz::Input &in = *g_session.input;
    for (size_t n = 0; n < kMaxRecords && in.Left() >= 4 && g_session.handled < kMaxHandled; n++) {
        const u32 msgId = in.Byte();
        const u32 form = in.Byte();
        u32 sub = in.Byte();
        sub |= static_cast<u32>(in.Byte()) << 8;
        Queued q = FromServer(msgId, form, sub);
        if ((form & 1) != 0) {
            size_t len = in.Byte();
            len |= static_cast<size_t>(in.Byte()) << 8;
            len = len < in.Left() ? len : in.Left();
            q.data.assign(in.Rest(), in.Rest() + len);
            in.Skip(len);
        } else {
            const size_t len = in.Left() < 16 ? in.Left() : 16;
            std::memcpy(q.block.reserved + AUD_BLOCK_PARAM1_OFFSET, in.Rest(), len);
            in.Skip(len);
        }
        Handle(&q);
        Drain();
    }
}

}  // namespace

// ---- the OS layer as the layer uses it ----

extern "C" u32 OsMsgAsynSend(TagMsgBlock *block)
{
    Check(block != nullptr && (block->dataLen == 0 || block->data != nullptr));
    if (std::strncmp(block->recvTaskName, "AUDLAYER", OS_MSG_NAME_LEN) == 0) {
        // the layer's own subscription messages, with the node
        Check(block->msgId == AUD_LYAER_E_MSG_SUBSCRIBE && block->dataLen == 32);
        Queued q;
        q.block = *block;
        q.data.assign(static_cast<const u8 *>(block->data), static_cast<const u8 *>(block->data) + block->dataLen);
        g_session.toLayer.push_back(std::move(q));
        return OS_MSG_OK;
    }
    Check(std::strncmp(block->recvTaskName, "AUDIOCTRL", OS_MSG_NAME_LEN) == 0);
    switch (block->msgId) {
        case MSG_LAYER_SUBSCRIBE_EVENT:
            Check(block->dataLen == sizeof(AudLayerSubscribeData));
            break;
        case MSG_LAYER_WHOIS_MASTER:
            Check(block->dataLen == sizeof(AudLayerWhoisMasterData));
            break;
        case MSG_LAYER_CONNECT:
            Check(block->dataLen == sizeof(AudLayerConnectData));
            break;
        case MSG_LAYER_HEARTBEAT:
        case MSG_LAYER_DISCONNECT:
        case MSG_LAYER_CANCEL_ALL_EVENT:
            Check(block->dataLen == 0);
            break;
        default:
            Check(false);
    }
    return OS_MSG_OK;
}

extern "C" u32 OsMsgGetProcName(char *buf, u32 bufLen)
{
    if (buf == nullptr || bufLen == 0) {
        return 1;
    }
    std::memset(buf, 0, bufLen);
    (void)std::strncpy(buf, "MCServer", bufLen - 1);
    return OS_MSG_OK;
}

// The layer's task runs at once on this thread, its loop over the input.
extern "C" u32 OsCreateTask(const OsTaskInfo *tasks, int count)
{
    Check(tasks != nullptr && count == 1 && tasks->handler != nullptr && tasks->entry != nullptr);
    g_session.handler = tasks->handler;
    (void)tasks->entry(nullptr);
    return 0;
}

extern "C" u32 OsMsgTaskRoutineByName(const char *taskName)
{
    Check(taskName != nullptr && std::strcmp(taskName, "AUDLAYER") == 0);
    RunInput();
    return OS_MSG_OK;
}

extern "C" u32 OsMsgUnregTask(const char *, u32, const char *) { return OS_MSG_OK; }

extern "C" i32 OsTmrCreate(OsTmrInfo *info, void **handleOut)
{
    static int timer;
    Check(info != nullptr && handleOut != nullptr);
    *handleOut = &timer;
    return 0;
}

extern "C" i32 OsTmrDelete(void *) { return 0; }

extern "C" int OsPthreadSetName(const char *) { return 0; }

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    const u8 setting = in.Byte();
    g_session = Session{};
    g_session.input = &in;
    g_session.subscribeAll = (setting & 1) != 0;
    g_session.connectFirst = (setting & 2) != 0;
    // the layer starts, takes the input's messages and ends with the loop
    Check(NuviAudioClientInit() == 0);
    Check(NuviAudioCheckReady() == 0);
    g_session = Session{};
    return 0;
}

// Fuzz target of the media-process client's reading of the server's
// answers and events: the first byte picks one of the client's calls that
// waits for an answer (a row of kCalls), the rest is the answer's payload,
// handed back by this program's OsMsgSynSend in a block of exactly that
// size (an empty rest: an answer without data). The last row hands the rest
// to the client's event handler as an event of the server.
//
// No server runs. Whatever the answer holds, the client never reads past it
// or writes past the caller's records (each is a block of exactly its
// size), every answer block is freed once, and the callback only ever sees
// a known event kind with a whole data area.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_common.h"
#include "mediaprocess_client.h"
#include "mp_client_internal.h"
#include "os_msg.h"

namespace {

const u8 *g_answer = nullptr;
size_t g_answerLen = 0;
u32 g_outstanding = 0;

constexpr u32 kStrm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2);

void Event(StreamNotifyType event, u32, void *data)
{
    if (static_cast<u32>(event) >= STREAM_NOTIFY_BUTT || data == nullptr) {
        __builtin_trap();
    }
    volatile u8 last = static_cast<const u8 *>(data)[MP_EVENT_DATA_LEN - 1];
    (void)last;
}

struct Free {
    void operator()(void *p) const { std::free(p); }
};

using Call = void (*)();

const Call kCalls[] = {
    [] {
        u32 id = 0;
        (void)NuvzOrizaProcessInitUser(MP_USER_CONF, &id);
    },
    [] { (void)NuvzOrizaProcessDelStrm(kStrm); },
    [] {
        std::unique_ptr<StreamParam, Free> p(static_cast<StreamParam *>(std::calloc(1, sizeof(StreamParam))));
        (void)NuvzOrizaProcessConfigParameter(kStrm, p.get());
    },
    [] {
        std::unique_ptr<StreamStatistics, Free> p(
            static_cast<StreamStatistics *>(std::calloc(1, sizeof(StreamStatistics))));
        (void)NuvzOrizaProcessGetStatistics(kStrm, p.get());
    },
    [] {
        constexpr u32 kCount = 3;
        std::unique_ptr<StreamStatisticInfo, Free> p(
            static_cast<StreamStatisticInfo *>(std::calloc(kCount, sizeof(StreamStatisticInfo))));
        (void)NuvzOrizaProcessGetStatisticInfos(kCount, p.get());
    },
    [] {
        u32 queue = 0;
        (void)NuvzOrizaProcessBuffCreateQueue(0, &queue, 100);
    },
    [] { (void)NuvzOrizaProcessEnableSocketBypass(kStrm, 1, 1, 2); },
    [] { (void)NuvzOrizaProcessInitialize(2, "MCServer", nullptr); },
    [] {
        // The event handler, with the answer as the event's body.
        TagMsgBlock block;
        std::memset(&block, 0, sizeof(block));
        block.msgId = MP_EVENT_ID;
        std::unique_ptr<u8, Free> body(static_cast<u8 *>(g_answerLen != 0 ? std::malloc(g_answerLen) : nullptr));
        if (body) {
            std::memcpy(body.get(), g_answer, g_answerLen);
        }
        block.data = body.get();
        block.dataLen = static_cast<u32>(g_answerLen);
        (void)MediaProcessCliMsgHandler(&block);
    },
};
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);

}  // namespace

extern "C" u32 OsMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32)
{
    if (request == nullptr || response == nullptr || (request->dataLen != 0 && request->data == nullptr)) {
        __builtin_trap();  // a request that does not hold what it says
    }
    auto *block = static_cast<TagMsgBlock *>(std::calloc(1, sizeof(TagMsgBlock)));
    if (block == nullptr) {
        return 1;
    }
    block->msgId = request->msgId;
    block->dataLen = static_cast<u32>(g_answerLen);
    if (g_answerLen != 0) {
        block->data = std::malloc(g_answerLen);
        std::memcpy(block->data, g_answer, g_answerLen);
    }
    ++g_outstanding;
    *response = block;
    return OS_MSG_OK;
}

extern "C" u32 OsMsgSynRespFree(TagMsgBlock *response)
{
    if (response == nullptr || g_outstanding == 0) {
        __builtin_trap();  // freed twice, or never handed out
    }
    --g_outstanding;
    std::free(response->data);
    std::free(response);
    return OS_MSG_OK;
}

// The event task is neither registered nor run: the handler is called directly.
extern "C" u32 OsMsgRegTask(const char *, u32, OsMsgHandler)
{
    return OS_MSG_OK;
}

extern "C" u32 OsMsgUnregTask(const char *, u32, const char *)
{
    return OS_MSG_OK;
}

extern "C" u32 OsMsgSubscribeEvent(const OsMsgSubscribeEntry *, u32)
{
    return OS_MSG_OK;
}

extern "C" u32 OsMsgTaskRoutineByName(const char *)
{
    return OS_MSG_OK;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    g_answer = reinterpret_cast<const u8 *>("\0\0\0\0");
    g_answerLen = 4;
    (void)NuvzOrizaProcessInitialize(2, "MCServer", Event);
    g_answer = nullptr;
    g_answerLen = 0;
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    g_answer = data + 1;
    g_answerLen = size - 1;
    kCalls[data[0] % kCallCount]();
    if (g_outstanding != 0) {
        __builtin_trap();  // an answer block never freed
    }
    g_answer = nullptr;
    g_answerLen = 0;
    return 0;
}

// Fuzz target of the app channel's receive side: the bytes the endpoint
// sent on the link, fed to the channel's reassembly in reads of varying size
// (the first byte picks the read size, 1 to 4081 bytes); every frame it
// hands to the channel's task is then run through the task's message handler
// as the task would, against a table of five registered apps (bit i of the
// second byte: app i already holds session i + 1).
//
// The channel's source compiles into this program (its parts are internal
// to it); the task post (CastMsgAsynSend) is this program's, which keeps the
// posted messages instead of queuing them. Each input starts with an empty
// reassembly buffer and a fresh app table: nothing is kept between inputs.
//
// Checked: the buffer never holds more than its size; nothing handed on is
// longer than what was fed; every task message is a frame head and a body
// of at most 4096 bytes whose length the head gives; an app is called only
// for its own session, with the body length the frame gave; a session frame
// gives the named app its session id.
#include <unistd.h>

#include <vector>

#include "fuzz_common.h"
#include "transport/pc_app_channel.cpp"

namespace {

struct Posted {
    std::vector<u8> data;
};

std::vector<Posted> g_posted;
size_t g_fed = 0;
size_t g_handedOn = 0;
u32 g_expectBodyLen = 0;
bool g_expectCall = false;

const char *const kApps[NUVI_CHANNEL_APP_MAX] = {"app0", "app1", "app2", "app3", "app4"};

u32 AppCallback(u32 sessionId, PontivarAppMsg *msg)
{
    if (msg == nullptr || !g_expectCall || msg->bodyLen != g_expectBodyLen || msg->bodyLen > NUVI_CHANNEL_DATA_MAX ||
        msg->sessionId != sessionId) {
        __builtin_trap();
    }
    ChannelCtrl *c = Ctrl();
    bool owner = false;
    for (const AppEntry &e : c->apps) {
        owner = owner || (e.used != 0 && e.sessionId == sessionId);
    }
    if (!owner) {
        __builtin_trap();  // called for a session no app holds
    }
    return 0;
}

void FreshTable(ChannelCtrl *c, u8 sessions)
{
    std::memset(c, 0, sizeof(*c));
    for (u32 i = 0; i < NUVI_CHANNEL_APP_MAX; ++i) {
        AppEntry &e = c->apps[i];
        e.used = 1;
        e.sessionId = (sessions >> i) & 1u ? i + 1 : 0;  // some apps already hold a session
        e.callback = AppCallback;
        std::strncpy(e.appName, kApps[i], sizeof(e.appName) - 1);
    }
    c->appCount = NUVI_CHANNEL_APP_MAX;
    c->networkFlag = 1;
    c->linkOpen = 1;
}

void RunTask(const Posted &p)
{
    const u8 *data = p.data.data();
    u32 type = 0;
    u32 bodyLen = 0;
    std::memcpy(&type, data, sizeof(type));
    std::memcpy(&bodyLen, data + 8, sizeof(bodyLen));
    if (type != NUVI_CHANNEL_TASK_RECV || bodyLen < NUVI_CHANNEL_FRAME_HEAD_LEN ||
        bodyLen > NUVI_CHANNEL_DATA_MAX + NUVI_CHANNEL_FRAME_HEAD_LEN || p.data.size() != bodyLen + kTaskSendExtra) {
        __builtin_trap();
    }
    u32 head[3];
    std::memcpy(head, data + kTaskHeadLen, sizeof(head));
    if (head[1] != bodyLen - NUVI_CHANNEL_FRAME_HEAD_LEN) {
        __builtin_trap();  // the head gives the body's length
    }
    g_handedOn += bodyLen;
    if (g_handedOn > g_fed) {
        __builtin_trap();
    }

    ChannelCtrl *c = Ctrl();
    const u32 dataLen = head[1];
    const u8 *body = data + kTaskHeadLen + NUVI_CHANNEL_FRAME_HEAD_LEN;
    AppEntry *named = nullptr;
    if (head[0] == NUVI_APP_MSG_SESSION) {
        size_t n = strnlen(reinterpret_cast<const char *>(body), dataLen < PONTIVAR_APP_NAME_LEN ? dataLen : PONTIVAR_APP_NAME_LEN);
        if (n != 0 && n < PONTIVAR_APP_NAME_LEN) {
            std::string name(reinterpret_cast<const char *>(body), n);
            named = FindByName(c, name.c_str());
        }
    }
    g_expectBodyLen = dataLen;
    g_expectCall = true;

    // The task's handler, with a block as the message system hands it over.
    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    block.pid = static_cast<u32>(getpid());
    block.dataLen = static_cast<u32>(p.data.size());
    block.data = const_cast<u8 *>(data);
    (void)NuviChannelMsgProc(&block);
    g_expectCall = false;

    if (named != nullptr && named->sessionId != head[2]) {
        __builtin_trap();  // the session frame names its app's session
    }
}

}  // namespace

// The task post of the channel: kept, not queued.
extern "C" u32 CastMsgAsynSend(const void *data, u32 dataLen, const char *, u32, const char *receiver, u32, u32)
{
    if (data == nullptr || dataLen < kTaskHeadLen || dataLen > NUVI_CHANNEL_TASK_MSG_MAX || receiver == nullptr ||
        std::strcmp(receiver, NUVI_CHANNEL_TASK_NAME) != 0) {
        __builtin_trap();
    }
    const u8 *p = static_cast<const u8 *>(data);
    g_posted.push_back({std::vector<u8>(p, p + dataLen)});
    return 0;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    static ChannelCtrl ctrl;
    static LinkBlock *link = new LinkBlock();
    FreshTable(&ctrl, data[1]);
    link->fill = 0;
    link->skip = 0;
    std::memset(link->buffer, 0, sizeof(link->buffer));
    __atomic_store_n(&g_ctrl, &ctrl, __ATOMIC_RELEASE);
    g_link = link;
    g_posted.clear();
    g_fed = 0;
    g_handedOn = 0;

    const size_t step = static_cast<size_t>(data[0]) * 16 + 1;
    data += 2;
    size -= 2;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        // A block of exactly the read's size, as the receive thread's buffer.
        std::vector<u8> read(data + at, data + at + n);
        g_fed += n;
        AddBytes(link, read.data(), static_cast<u32>(n));
        if (link->fill > NUVI_CHANNEL_RECV_BUF_LEN) {
            __builtin_trap();
        }
    }
    std::vector<Posted> posted;
    posted.swap(g_posted);
    for (const Posted &p : posted) {
        RunTask(p);
    }
    g_link = nullptr;
    __atomic_store_n(&g_ctrl, static_cast<ChannelCtrl *>(nullptr), __ATOMIC_RELEASE);
    return 0;
}

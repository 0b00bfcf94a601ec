// Fuzz target of the video client's receive path: one engine notification as
// task "VAPI" takes it. Byte 0 picks the kind (from the handled kinds and a
// few unknown ones), byte 1 sets the session (bit 0: a notification callback
// is registered; bit 1: the four name fields of the OS message are filled
// from the input without a terminator); the rest is the payload, head and
// body, handed over with its own length.
//
// Whatever the payload holds: the callback sees only bytes of the body or of
// the head's own fields, the fixed-size kinds come with exactly their size,
// and without a callback only port notifications with a body are kept for
// resending, each as a copy of its body.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "nuvi_video.h"
#include "os_msg.h"

namespace {

constexpr u32 kKinds[] = {0,   1,   2,   3,   4,   5,   6,   16,  17,  18,  31,  100, 101, 102, 103, 104, 105,
                          106, 107, 108, 109, 200, 201, 202, 203, 204, 205, 206, 207, 208, 7,   99,  209, 65535};

const u8 *g_begin = nullptr;
const u8 *g_end = nullptr;
u32 g_calls = 0;

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void OnEvent(u32 kind, void *data, u32 length)
{
    g_calls++;
    if (kind == 106 || kind == 108) {
        Check(length == 80);
    } else if (kind == 107) {
        Check(length == 12);
    } else if (kind == 2) {
        Check(length >= 8);
    }
    const u8 *p = static_cast<const u8 *>(data);
    bool inBody = p != nullptr && p >= g_begin && p + length <= g_end;
    // kinds 0, 1, 3, 5 and 6 hand over a word of the head or a record built from it
    bool fromHead = kind == 0 || kind == 1 || kind == 3 || kind == 5 || kind == 6;
    // the resend list hands over its own copies (no payload is current then)
    Check(g_begin == nullptr || inBody || fromHead || length == 0);
    if (inBody && length != 0) {
        volatile u8 sum = 0;
        for (u32 i = 0; i < length; i++) {
            sum = static_cast<u8>(sum + p[i]);
        }
    }
}

void SetCallback(bool on)
{
    NuviVideoCallback callbacks;
    std::memset(&callbacks, 0, sizeof(callbacks));
    if (on) {
        callbacks.eventCallback = OnEvent;
        g_begin = g_end = nullptr;
        Check(NuviVideoSetCallback(&callbacks) == 0);
    } else {
        (void)NuviVideoExit();
    }
}

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const u32 kind = kKinds[data[0] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    const bool withCallback = (data[1] & 1) != 0;
    const bool rawNames = (data[1] & 2) != 0;
    std::vector<u8> payload(data + 2, data + size);
    SetCallback(withCallback);

    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    block.msgId = kind;
    if (rawNames) {
        for (size_t i = 0; i < OS_MSG_NAME_LEN; i++) {
            u8 c = payload.empty() ? 'x' : payload[i % payload.size()];
            block.sendProcName[i] = block.sendTaskName[i] = static_cast<char>(c);
            block.recvProcName[i] = block.recvTaskName[i] = static_cast<char>(c);
        }
    }
    block.data = payload.empty() ? nullptr : payload.data();
    block.dataLen = static_cast<u32>(payload.size());
    g_begin = payload.data() + (payload.size() > NUVI_VIDEO_MSG_HEAD_LEN ? NUVI_VIDEO_MSG_HEAD_LEN : payload.size());
    g_end = payload.data() + payload.size();
    g_calls = 0;
    (void)NuviProcDealToNorthInterfaceMsg(&block);
    Check(g_calls <= 1);

    std::vector<NuviVideoResendEntry> queued;
    Check(NuviVideoGetMsgResendQ(&queued) == 0);
    for (const NuviVideoResendEntry &entry : queued) {
        Check(entry.kind >= 100 && entry.kind <= 103 && !entry.data.empty());
    }
    if (!withCallback && !queued.empty()) {
        const NuviVideoResendEntry &last = queued.back();
        if (kind >= 100 && kind <= 103 && payload.size() > NUVI_VIDEO_MSG_HEAD_LEN) {
            Check(last.data.size() == payload.size() - NUVI_VIDEO_MSG_HEAD_LEN);
            Check(std::memcmp(last.data.data(), payload.data() + NUVI_VIDEO_MSG_HEAD_LEN, last.data.size()) == 0);
        }
        // deliver and empty the list so that it does not grow across inputs
        SetCallback(true);
    }
    return 0;
}

// Fuzz target of the Sec6 receiver's packet intake. Input: a settings byte
// (bit 0: H.265 instead of H.264), then records, each a little-endian u16
// word and, for packets, that many bytes: words below 0x8000 are packets
// (the length the receiver is told; the buffer holds at most 2048 of them),
// 0x8000 | n a control step (n & 3: 0 close and open again, 1 protocol
// change, 2 close, 3 open).
//
// Every input runs twice, the bytes behind each packet in its buffer filled
// with 0x00 and then 0xFF, and fresh buffers the same way: what the receiver
// hands on and gives back must not differ, so it never reads outside a
// packet. A packet it refuses stays the caller's; every buffer it takes
// comes back exactly once, nothing it hands on is longer than 1500 bytes
// unless the receiver is closed (then it forwards what it is given), and the pool is full after the channel is
// deleted (seeds: the Sec6 sender's packets with and without losses, and
// hand-made refusals: window size 5, escapes in the last 20 bytes, SEI 174).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ec_dec_fuzz.h"
#include "jvqv_sec6_dec_adapt.h"

namespace {

constexpr u32 kBufLen = ecfuzz::kBufLen;
constexpr u32 kChan = 21;
using ecfuzz::Check;

// The EC decoder target's pool, and what left it.
struct World : ecfuzz::World {
    bool closed = false;
};

World *g_world = nullptr;

u32 Get(u32 chn, u8 **buf, u32 *len)
{
    Check(chn == kChan && *len >= 1 && *len <= 1500);
    *buf = g_world->Take();
    *len = kBufLen;
    return *buf == nullptr ? 1u : 0u;
}

u32 Ret(u32 chn, u8 *buf, u32)
{
    Check(chn == kChan);
    g_world->Back(buf);
    g_world->log.push_back(ecfuzz::Out{ {}, 0, false });
    return 0;
}

u32 Send(u32 chn, u8 *buf, u32 len, u32)
{
    Check(chn == kChan && len >= 12 && len <= (g_world->closed ? kBufLen : 1500u));
    g_world->log.push_back(ecfuzz::Out{ std::vector<u8>(buf, buf + len), 0, true });
    g_world->Back(buf);
    return 0;
}

void Quiet(const char *, ...) {}

std::vector<ecfuzz::Out> Run(const uint8_t *data, size_t size, u8 fill)
{
    World w;
    for (auto &b : w.bufs) {
        b.reset(new u8[kBufLen]);
    }
    w.fill = fill;
    g_world = &w;
    const u32 protocol = size > 0 && (data[0] & 1u) != 0 ? 3u : 2u;
    std::unique_ptr<JvqvSec6DecAdapt> rx(new JvqvSec6DecAdapt);
    TagSec6DecCallBackFuncs cb{ Get, Ret, Send, Quiet };
    Check(rx->Sec6SetRtpBufFunc(&cb) == 0);
    JvqvSec6DecAdaptParams p{};
    p.decParams.WS = 3;
    p.decParams.RS = 8;
    p.decParams.MAXRC = 24;
    p.decParams.MAXOC = 24;
    p.chanNo = kChan;
    p.protocol = protocol;
    Check(rx->Sec6DecChannelInit(&p) == 0);
    rx->Sec6DecSetOpenFlag(1);
    bool first = true;
    size_t pos = 1;
    while (pos + 2 <= size) {
        u32 word = data[pos] | static_cast<u32>(data[pos + 1]) << 8;
        pos += 2;
        if (word & 0x8000u) {
            switch (word & 3u) {
            case 0:
                rx->Sec6DecSetOpenFlag(0);
                rx->Sec6DecSetOpenFlag(1);
                w.closed = false;
                break;
            case 1: rx->Sec6DecProtoChangeProc(protocol); break;
            case 2:
                rx->Sec6DecSetOpenFlag(0);
                w.closed = true;
                break;
            default:
                rx->Sec6DecSetOpenFlag(1);
                w.closed = false;
                break;
            }
            continue;
        }
        size_t n = word < size - pos ? word : size - pos;
        u8 *b = w.Take();
        if (b == nullptr) {
            break;
        }
        const size_t copied = n < kBufLen ? n : kBufLen;
        std::memcpy(b, data + pos, copied);
        pos += n;
        if (first && copied >= 4) {
            rx->Sec6SetPreSendRealSeq(static_cast<u32>(b[2]) << 8 | b[3]);
            first = false;
        }
        if (rx->Sec6RtpPackRecover(b, static_cast<u32>(copied)) != 0) {
            w.Back(b);
        }
    }
    rx->Sec6DecChannelDelete();
    for (bool o : w.out) {
        Check(!o);
    }
    g_world = nullptr;
    return std::move(w.log);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    (void)nuvi::fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<ecfuzz::Out> a = Run(data, size, 0x00);
    std::vector<ecfuzz::Out> b = Run(data, size, 0xFF);
    Check(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        Check(a[i].sent == b[i].sent && a[i].bytes == b[i].bytes);
    }
    return 0;
}

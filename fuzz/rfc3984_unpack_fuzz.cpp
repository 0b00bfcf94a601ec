// Fuzz target of the RTP payload module's unpack handle: the first byte
// picks H.264 or H.265, then packets follow as a 16-bit big-endian length
// and that many bytes, each fed to one unpack channel as a received RTP
// packet. Every buffer the module takes it gives back or hands on exactly
// once, whatever the packets say, and nothing it hands on is longer than
// its buffer.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_common.h"
#include "jvqv_base.h"
#include "rfc3984.h"
#include "video_fuzz_queues.h"

namespace {

const char kQueues[] =
    "<video_memmory_queue terminal=\"10\"><platform chip=\"1\"><item name=\"QIEE\"><needInit>1</needInit>"
    "<heapId>6</heapId><count>1</count><size>65536</size><isMsc>0</isMsc></item></platform></video_memmory_queue>";

std::set<u8 *> g_live;  // buffers out with the module

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

u8 *Take(size_t n)
{
    auto *b = static_cast<u8 *>(std::malloc(n));
    g_live.insert(b);
    return b;
}

void Give(u8 *b)
{
    Check(g_live.erase(b) == 1);
    std::free(b);
}

u32 GetBuf(u32, u8 **buf, i32 *size)
{
    *buf = Take(2048);
    *size = 2048;
    return 0;
}

u32 RtnBuf(u32, u8 *buf, i32)
{
    Give(buf);
    return 0;
}

u32 SndBuf(u32, u8 *buf, i32 len)
{
    if (buf != nullptr) {
        Check(len >= 0 && len <= 2048);
        if (len > 0) {
            volatile u8 last = buf[len - 1];
            (void)last;
        }
        Give(buf);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Check(nuvi::fuzz::CreateVideoQueues("rfc3984", kQueues));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    Rfc3984InitParam p{};
    p.udwChnNo = 12;
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_UNPACK_CHN;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = (data[0] & 1) != 0 ? RFC3984_PROTO_H265 : RFC3984_PROTO_H264;
    p.udwDecNo = 99;  // no decoder: the loss path touches no flag
    Rfc3984Handle *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    Check(h != nullptr);
    Check(Rfc3984SetRtpBufFunc(h, GetBuf, RtnBuf, SndBuf) == 0);
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t n = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (n > size - pos || n > 2048) {
            break;
        }
        u8 *pkt = Take(n == 0 ? 1 : n);
        std::memcpy(pkt, data + pos, n);
        (void)Rfc3984Process(h, pkt, static_cast<i32>(n), 0, 0, 0);
        pos += n;
    }
    Check(Rfc3984FreeHandle(h) == 0);
    Check(g_live.empty());
    return 0;
}

// The NACK list of a video receive channel in SEC3 mode over a jitter
// buffer that spans the whole 2047 numbers a list may cover, beside the
// floor any list build pays: the same walk over the same packets into a
// 2048-bit set, then the clear bits listed. Arg(k): every k-th number is
// present (k = 2: 1024 present, 1023 outstanding; k = 2047: the first and
// the last, 2045 outstanding). The checked floor also looks up each
// packet's data address in the pool, which the list's walk does not need. The quadratic case searches the
// present numbers for every expected one, as a plain build would: the
// contrast.
// Lists hold at most 512 entries, as the RTP stack asks.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_jitter_buffer.h"
#include "tests/vid_sec_list.h"
#include "vid_channel.h"

namespace {

constexpr u32 kPoolBuffers = 4096;
constexpr u32 kCapacity = 512;
constexpr u16 kLow = 64000;   // the span runs across the wrap
constexpr u32 kStrmNo = (1u << 16) | (2u << 8) | 7u;   // a video receive stream number
char g_dir[] = "/tmp/vidnackbenchXXXXXX";
bool g_up = false;

bool Up()
{
    static bool tried = false;
    if (tried) {
        return g_up;
    }
    tried = true;
    if (mkdtemp(g_dir) == nullptr) {
        return false;
    }
    const u32 len = static_cast<u32>(strlen(g_dir));
    if (OsSetLogPath(g_dir, len) != 0 || OsMsgInit("MediaProcess") != 0) {
        return false;
    }
    const std::string base = "vidnack" + std::to_string(getpid());
    const char *map = OsShmAdvancedQueueServerInit(base.c_str());
    g_up = map != nullptr && RtpApiInitBufferQueue(map) == 0 && RtpApiAddBufferPool(kPoolBuffers) == 0;
    if (g_up) {
        VidStreamParam p{};
        p.proto = VID_PROTO_H264;
        p.antiloss = VID_SEC_MODE_SEC3;
        g_up = VidProcCreateChannel(kStrmNo) == 0 && VidSetStreamParam(kStrmNo, &p) == 0;
    }
    return g_up;
}

void Down()
{
    if (g_up) {
        (void)VidProcDeleteChannel(kStrmNo);
        (void)RtpApiRemoveBufferPool();
        (void)RtpApiDeInitBufferQueue();
    }
    if (g_dir[sizeof(g_dir) - 2] != 'X') {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
}

// Packets at every step-th number from kLow to kLow + 2046 with their side
// information, in one list as the jitter buffer keeps them.
class Buffered {
public:
    explicit Buffered(u32 step)
    {
        for (u32 off = 0; off <= VID_NACK_SEQ_MAX - 2; off += step) {
            Add(static_cast<u16>(kLow + off));
        }
        if ((VID_NACK_SEQ_MAX - 2) % step != 0) {
            Add(static_cast<u16>(kLow + VID_NACK_SEQ_MAX - 2));
        }
    }

    bool ok() const { return ok_; }
    RTP_BUFFER *First() const { return list_.First(); }

private:
    void Add(u16 seq)
    {
        std::vector<u8> packet(RTP_HDR_LEN + 100, 0);
        RtpHdr h{};
        h.version = RTP_VERSION;
        h.pt = 96;
        h.seq = seq;
        h.ssrc = 0x0A0B0C0D;
        (void)RtpHdrWriteRtphdr(packet.data(), &h);
        packet[RTP_HDR_LEN] = 0x61;   // a P slice
        VidRecvSecInfo info{};
        info.seq = seq;
        ok_ = list_.Add(packet, &info) != nullptr && ok_;
    }

    vidfix::SecInfoList list_;
    bool ok_ = true;
};

// The floor: the same walk, each packet's number (from its side
// information) into a 2048-bit set, then the clear bits. With checked, each
// packet's data is looked up first, as the list's walk does for every packet.
template <bool checked>
u32 BitmapScan(RTP_BUFFER *start, u32 *list, u32 capacity)
{
    u64 words[VID_NACK_SEQ_MAX / 64] = {};
    VidRecvSecInfo info{};
    if (!VidReadSecInfo(start, &info)) {
        return 0;
    }
    const u16 low = info.seq;
    u32 highest = 0;
    for (RTP_BUFFER *b = start; b != nullptr; b = RtpApiGetNextBuffer(b)) {
        if (checked && RtpApiGetBufferData(b) == nullptr) {
            return 0;
        }
        if (VidReadSecInfo(b, &info)) {
            const u32 off = static_cast<u16>(info.seq - low);
            if (off < VID_NACK_SEQ_MAX) {
                words[off >> 6] |= u64{1} << (off & 63u);
                highest = off > highest ? off : highest;
            }
        }
    }
    u32 n = 0;
    for (u32 off = 0; off <= highest && n < capacity; off++) {
        if (((words[off >> 6] >> (off & 63u)) & 1u) == 0) {
            list[n++] = static_cast<u16>(low + off);
        }
    }
    return n;
}

// The plain build: every expected number searched for in the present ones.
u32 QuadraticSearch(RTP_BUFFER *start, u32 *list, u32 capacity)
{
    u16 actual[VID_NACK_SEQ_MAX];
    u16 count = 0;
    u16 low = 0;
    u32 packets = 0;
    if (VidGetActualSeqArray(start, actual, &count, &low, &packets) != 0 || count == 0) {
        return 0;
    }
    const u32 span = static_cast<u16>(actual[count - 1] - low);
    u32 n = 0;
    for (u32 i = 0; i <= span && i < VID_NACK_SEQ_MAX; i++) {
        const u16 seq = static_cast<u16>(low + i);
        bool found = false;
        for (u32 j = 0; j < count; j++) {
            found = found || actual[j] == seq;
        }
        if (!found && n < capacity) {
            list[n++] = seq;
        }
    }
    return n;
}

template <u32 (*Build)(RTP_BUFFER *, u32 *, u32)>
void Run(benchmark::State &state, bool stack)
{
    if (!Up()) {
        state.SkipWithError("no pool or video channel");
        return;
    }
    Buffered buffered(static_cast<u32>(state.range(0)));
    if (!buffered.ok()) {
        state.SkipWithError("pool exhausted");
        return;
    }
    u32 list[kCapacity];
    u32 listed = 0;
    for (auto _ : state) {
        listed = stack ? VidRtpCreateNackList(kStrmNo, buffered.First(), list, kCapacity)
                       : Build(buffered.First(), list, kCapacity);
        benchmark::DoNotOptimize(list);
    }
    if (listed == 0 || listed == VID_NACK_STACK_CHOOSES) {
        state.SkipWithError("no list");
        return;
    }
    state.counters["listed"] = listed;
}

void BM_NackList(benchmark::State &state)
{
    Run<BitmapScan<false>>(state, true);
}
void BM_BitmapScan(benchmark::State &state)
{
    Run<BitmapScan<false>>(state, false);
}
void BM_BitmapScanChecked(benchmark::State &state)
{
    Run<BitmapScan<true>>(state, false);
}
void BM_QuadraticSearch(benchmark::State &state)
{
    Run<QuadraticSearch>(state, false);
}

BENCHMARK(BM_NackList)->Arg(2)->Arg(2047)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitmapScan)->Arg(2)->Arg(2047)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitmapScanChecked)->Arg(2)->Arg(2047)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadraticSearch)->Arg(2)->Arg(2047)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    const int result = bench::RunBenchmarks(argc, argv);
    Down();
    return result;
}

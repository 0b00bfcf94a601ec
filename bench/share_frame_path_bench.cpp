// Video frames from the encoder's queue to UDP, in frames per second with
// the process's CPU time per frame, for test frames of 1080p-like access
// units (30 to 200 KB, FU-A packets of at most 1200 bytes):
//  - through the stream and the RTP channel: a share of the projection
//    client against the endpoint stand-in, as the share media test runs it
//    (pc_share_media_support), the video-engine stand-in writing the frames
//    through the RTP channel module's buffer callbacks, the media-process
//    server pacing, protecting and sending them, the stand-in's media sink
//    counting what arrives;
//  - the media-process server's own send path alone, in the same program
//    after the share: one send stream made with the media-process client's
//    calls over a buffer pool of its own, the same frames written with its
//    direct buffer calls, a sink of its own counting what arrives.
// Each case runs at the share's 30 frames per second and at 120; what the
// path delivers below that is its limit (the pacing's bandwidth among it);
// the direct writer also counts the buffers the pool could not give.
// Window: --window=S (default 5). Nothing is asserted.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "endpoint_media_sink.h"
#include "mediaprocess_client.h"
#include "mediaprocess_msg.h"
#include "os_queue.h"
#include "pontivar_client.h"
#include "tests/pc_share_media_support.h"
#include "video_engine_standin.h"

namespace {

int g_window = 5;
share_media::Session *g_session = nullptr;
bool g_sharing = false;

double ProcessCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// What the busiest stream of a sink got: whole frames (markers) and bytes.
struct Tally {
    uint64_t frames = 0;
    uint64_t bytes = 0;
};

Tally TallyOf(const endpoint::MediaSink &sink)
{
    const endpoint::MediaCounts c = sink.Counts();
    auto it = c.byMultiplexId.find(share_media::Busiest(c));
    return it == c.byMultiplexId.end() ? Tally{} : Tally{it->second.markers, it->second.bytes};
}

// One window: frames and bytes the sink got over it, with the process's CPU.
void Measure(benchmark::State &state, const endpoint::MediaSink &sink)
{
    double seconds = 0;
    double cpu = 0;
    Tally got;
    for (auto _ : state) {
        const Tally before = TallyOf(sink);
        const double cpu0 = ProcessCpu();
        const auto begin = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(g_window));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        cpu += ProcessCpu() - cpu0;
        const Tally after = TallyOf(sink);
        got.frames += after.frames - before.frames;
        got.bytes += after.bytes - before.bytes;
    }
    // A path that delivers nothing at a rate reports 0 frames per second.
    state.counters["fps"] = static_cast<double>(got.frames) / seconds;
    state.counters["Mbit/s"] = static_cast<double>(got.bytes) * 8.0 / seconds / 1e6;
    state.counters["cpu_ms_per_frame"] = got.frames != 0 ? 1000.0 * cpu / static_cast<double>(got.frames) : 0.0;
    state.counters["cpu%"] = 100.0 * cpu / seconds;
}

// ---- through the stream and the RTP channel ----

bool ShareUp()
{
    static bool tried = false;
    if (tried) {
        return g_sharing;
    }
    tried = true;
    share_media::StartMediaSide();
    if (::testing::Test::HasFailure()) {
        return false;
    }
    g_session = new share_media::Session(1);
    g_sharing = g_session->ConnectForShare() && g_session->PlayToSend();
    return g_sharing;
}

void BM_FramesThroughStreamAndRtpChannel(benchmark::State &state)
{
    if (!ShareUp()) {
        state.SkipWithError("no share");
        return;
    }
    share_media::Engine()->SetTestFrameRate(static_cast<u32>(state.range(0)));
    Measure(state, g_session->ep().media());
    share_media::Engine()->SetTestFrameRate(0);
}
BENCHMARK(BM_FramesThroughStreamAndRtpChannel)->Arg(30)->Arg(120)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kSecond);

// ---- the media-process server's send path alone ----

// A UDP port of 127.0.0.1 that nothing holds now.
u16 FreeUdpPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    u16 port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0) {
        port = ntohs(sa.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// A send stream of a user of its own, pointed at sink, written by the
// feeder thread with the direct buffer calls at fps.
class DirectStream {
public:
    DirectStream(const endpoint::MediaSink &sink, u32 fps) : fps_(fps)
    {
        // The stopped share gives its pool back 3000 ms after its last
        // channel; the pool in use then would go with it. Wait for that,
        // then make a pool of our own.
        if (!SharedPoolGone()) {
            step_ = "the share's pool stays";
            return;
        }
        if (NuvzOrizaProcessBuffCreateQueue(0, &pool_, kPoolBuffers) != 0) {
            step_ = "BuffCreateQueue";
            return;
        }
        if (NuvzOrizaProcessInitUser(MP_USER_CONF, &user_) != 0) {
            step_ = "InitUser";
            return;
        }
        userMade_ = true;
        if (NuvzOrizaProcessAddStrmToUser(user_, kStream) != 0) {
            step_ = "AddStrmToUser";
            return;
        }
        streamMade_ = true;
        StreamParam p;
        memset(&p, 0, sizeof(p));
        p.payload = kPayload;
        p.ulSsrc = 0x5E4D0001u;
        p.bFixed = 1;
        p.bitrate = kKbps;
        p.LineBitrate = kKbps;
        p.sample = 90000;
        p.localRtpAddr.port = FreeUdpPort();
        snprintf(p.localRtpAddr.addr, sizeof(p.localRtpAddr.addr), "%s", "127.0.0.1");
        p.localRtcpAddr = p.localRtpAddr;
        p.remoteRtpAddr.port = sink.port();
        snprintf(p.remoteRtpAddr.addr, sizeof(p.remoteRtpAddr.addr), "%s", sink.address().c_str());
        p.remoteRtcpAddr = p.remoteRtpAddr;
        if (NuvzOrizaProcessBindStrmToQueue(kStream, kQueue, 0) != 0) {
            step_ = "BindStrmToQueue";
            return;
        }
        if (NuvzOrizaProcessConfigParameter(kStream, &p) != 0) {
            step_ = "ConfigParameter";
            return;
        }
        if (NuvzOrizaProcessEnableStrm(kStream) != 0) {
            step_ = "EnableStrm";
            return;
        }
        ok_ = true;
        feeder_ = std::thread([this] { Feed(); });
    }
    ~DirectStream()
    {
        stop_ = true;
        if (feeder_.joinable()) {
            feeder_.join();
        }
        if (streamMade_) {
            (void)NuvzOrizaProcessDisableStrm(kStream);
            (void)NuvzOrizaProcessDelStrm(kStream);
        }
        if (userMade_) {
            (void)NuvzOrizaProcessDeInitStrmUser(user_);
        }
        if (pool_ != 0) {
            (void)NuvzOrizaProcessBuffFreeQueue(pool_);
        }
    }
    bool ok() const { return ok_; }
    const char *step() const { return step_; }
    u64 allocFailures() const { return allocFailures_; }

private:
    static constexpr u32 kStream = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 200);
    static constexpr u32 kQueue = 0x7E570200u;
    static constexpr u8 kPayload = 106;
    // Above what the share's path delivers at 120 fps (~120 Mbit/s; its
    // channel is configured with at most 20480 kbit/s and is not held to
    // it), so the pacing does not cap this path below that one.
    static constexpr u32 kKbps = 204800;
    static constexpr u32 kBatch = 64;
    static constexpr u32 kPoolBuffers = 12000;   // as many as the share's channels make

    // True once no pool gives buffers (bounded at 10 s).
    static bool SharedPoolGone()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            void *b = NuvzOrizaProcessAllocateRtpBuffer();
            if (b == nullptr) {
                return true;
            }
            (void)NuvzOrizaProcessFreeRtpBuffer(b);
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Feed()
    {
        u16 seq = 1;
        auto next = std::chrono::steady_clock::now();
        for (u64 frame = 0; !stop_; ++frame) {
            const auto packets =
                nuvi::video::TestFramePackets(frame, seq, static_cast<u32>(frame * 90000 / fps_), kPayload, 1);
            seq = static_cast<u16>(seq + packets.size());
            for (size_t at = 0; at < packets.size(); at += kBatch) {
                void *batch[kBatch];
                u32 n = 0;
                for (size_t i = at; i < packets.size() && i < at + kBatch; ++i) {
                    auto *buf = static_cast<OsShmBuffer *>(NuvzOrizaProcessAllocateRtpBuffer());
                    if (buf == nullptr) {
                        ++allocFailures_;
                        continue;
                    }
                    memcpy(buf->pData, packets[i].data(), packets[i].size());
                    buf->dataLen = static_cast<u32>(packets[i].size());
                    batch[n++] = buf;
                }
                (void)NuvzOrizaProcessWriteRtpBuffer(kStream, batch, n);
                for (u32 i = 0; i < n; ++i) {
                    (void)NuvzOrizaProcessFreeRtpBuffer(batch[i]);
                }
            }
            next += std::chrono::microseconds(1000000 / fps_);
            std::this_thread::sleep_until(next);
        }
    }

    const u32 fps_;
    u32 pool_ = 0;
    u32 user_ = 0;
    bool userMade_ = false;
    bool streamMade_ = false;
    bool ok_ = false;
    const char *step_ = "";
    std::atomic<u64> allocFailures_{0};
    std::atomic<bool> stop_{false};
    std::thread feeder_;
};

void BM_ServerSendPathAlone(benchmark::State &state)
{
    if (!ShareUp()) {
        state.SkipWithError("no media-process server");
        return;
    }
    // The share's own frames stop first, so that only this stream sends.
    static const bool stopped = PontivarStop() == 0;
    if (!stopped) {
        state.SkipWithError("the share did not stop");
        return;
    }
    endpoint::MediaSinkOptions o;
    o.address = "127.0.0.1";
    endpoint::MediaSink sink(o);
    if (!sink.Start()) {
        state.SkipWithError("sink");
        return;
    }
    DirectStream stream(sink, static_cast<u32>(state.range(0)));
    if (!stream.ok()) {
        state.SkipWithError((std::string("stream: ") + stream.step()).c_str());
        return;
    }
    Measure(state, sink);
    state.counters["alloc_failures"] = static_cast<double>(stream.allocFailures());
}
BENCHMARK(BM_ServerSendPathAlone)->Arg(30)->Arg(120)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "--window=", 9) == 0) {
            g_window = atoi(argv[i] + 9);
            if (g_window <= 0) {
                fprintf(stderr, "bad %s\n", argv[i]);
                return 1;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!share_media::UseModules()) {
        return 1;
    }
    pc_test::Xvfb *x = share_media::StartDisplay();
    if (x == nullptr || setenv("DISPLAY", x->display().c_str(), 1) != 0) {
        return 1;
    }
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int result = bench::RunBenchmarks(n, args.data());
    delete x;
    // The client's threads run to the end of the process.
    std::fflush(nullptr);
    _exit(result);
}

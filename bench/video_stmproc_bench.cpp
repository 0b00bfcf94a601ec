// Stream-processing send path: a 60 s 1080p30 4 Mbit/s x264 clip as encoded
// frame records (the 656-byte head and one access unit each) through the
// encoder stream intake and the RTP payload module (mode 4, 1200-byte
// packets) to a loopback UDP socket, beside ffmpeg sending the same NAL units
// (`-c copy -f rtp`) to another. Figure: CPU microseconds (user + sys) per
// frame; the reference is ffmpeg, the target at most 1.2 times its figure.
#include "bench_main.h"
#include "bench_spawn.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_pair.h"
#include "bench_udp.h"
#include "jvqv_stmproc.h"

extern char **environ;

namespace {

using Bytes = std::vector<u8>;

constexpr u32 kEncNo = 3;

struct Clip {
    std::string dir;
    std::string file;
    std::vector<Bytes> records;  // one 0x6020 record per access unit
};

// Runs args with stdout and stderr on /dev/null; true on exit 0, its CPU in *cpu.
bool Spawn(const std::vector<std::string> &args, double *cpu)
{
    return bench::FinishChild(bench::StartQuiet(args), cpu);
}

// Access units of an Annex B stream: a new one starts at each slice whose first_mb is 0
// (first byte of its payload with the top bit set), and at parameter sets after a slice.
std::vector<Bytes> AccessUnits(const std::string &s)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    starts.push_back(s.size());
    std::vector<Bytes> aus;
    Bytes cur;
    bool haveSlice = false;
    for (size_t n = 0; n + 1 < starts.size(); ++n) {
        const size_t at = starts[n];
        const size_t head = s[at + 2] == 1 ? at + 3 : at + 4;
        const u8 type = static_cast<u8>(s[head]) & 0x1F;
        const bool slice = type == 1 || type == 5;
        const bool first = slice && (static_cast<u8>(s[head + 1]) & 0x80) != 0;
        if ((first || (!slice && type != 6 && haveSlice)) && haveSlice) {
            aus.push_back(cur);
            cur.clear();
            haveSlice = false;
        }
        // Every unit with a 4-byte start code, as the encoder hands them over.
        cur.insert(cur.end(), {0, 0, 0, 1});
        cur.insert(cur.end(), s.begin() + static_cast<long>(head), s.begin() + static_cast<long>(starts[n + 1]));
        haveSlice = haveSlice || slice;
    }
    if (!cur.empty()) {
        aus.push_back(cur);
    }
    return aus;
}

Clip *MakeClip()
{
    static Clip *clip = nullptr;
    if (clip != nullptr) {
        return clip;
    }
    char dir[] = "/tmp/stmproc_benchXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return nullptr;
    }
    auto *c = new Clip();
    c->dir = dir;
    c->file = c->dir + "/s.264";
    if (!Spawn({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "60",
                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-b:v", "4M", "-f", "h264",
                c->file},
               nullptr)) {
        delete c;
        return nullptr;
    }
    std::ifstream in(c->file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    u32 au = 0;
    for (const Bytes &frame : AccessUnits(text.str())) {
        JVQV_STMPROC_ENC_RAW_STM_S head{};
        head.udwEncNo = kEncNo;
        head.udwTimeStamp = au++ * 3000u;
        head.udwStmDataSize = static_cast<u32>(frame.size());
        Bytes rec(sizeof(head));
        std::memcpy(rec.data(), &head, sizeof(head));
        rec.insert(rec.end(), frame.begin(), frame.end());
        c->records.push_back(std::move(rec));
    }
    clip = c;
    return clip;
}

// The engine's buffer queues from the staged configuration files (the payload module
// bounds a unit by the encoded-frame heap).
bool QueuesUp()
{
    static int state = 0;
    if (state != 0) {
        return state == 1;
    }
    char dir[] = "/tmp/stmproc_cfgXXXXXX";
    state = 2;
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    const std::string video = std::string(dir) + "/video";
    (void)mkdir(video.c_str(), 0755);
    for (const char *f : {"nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml"}) {
        std::ifstream in(std::string(NUVI_SOURCE_DIR) + "/config/video/" + f, std::ios::binary);
        std::ofstream out(video + "/" + f, std::ios::binary);
        out << in.rdbuf();
    }
    const std::string path = video + "/nuvi_video_memory_queue.xml";
    if (InitVideoConfigPath(video.c_str()) != 0 || NuviVideoInitTerminalInfo() != 0 ||
        NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)) != 0 || JVQV_CreateQueue() != 0) {
        return false;
    }
    state = 1;
    // The queues have read their files.
    for (const char *f : {"nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml"}) {
        (void)std::remove((video + "/" + f).c_str());
    }
    (void)rmdir(video.c_str());
    (void)rmdir(dir);
    return true;
}

// The packets' owner: a stack of 2048-byte buffers, and the socket they leave on.
struct Sink {
    std::vector<u8 *> free;
    int fd = -1;
    sockaddr_in to{};
    u64 packets = 0;
    u64 bytes = 0;
    bool failed = false;
};
Sink g_sink;

u32 GetBuf(u32, u8 **buf, i32 *size)
{
    if (g_sink.free.empty()) {
        g_sink.free.push_back(static_cast<u8 *>(std::malloc(RFC3984_BUF_SIZE)));
    }
    *buf = g_sink.free.back();
    g_sink.free.pop_back();
    *size = RFC3984_BUF_SIZE;
    return 0;
}

u32 RtnBuf(u32, u8 *buf, i32)
{
    (void)buf;  // the inputs point into the records
    return 0;
}

u32 SendBuf(u32, u8 *buf, i32 len)
{
    if (buf == nullptr) {
        return 0;
    }
    if (len > 0) {
        g_sink.failed = g_sink.failed || sendto(g_sink.fd, buf, static_cast<size_t>(len), 0,
                                                reinterpret_cast<sockaddr *>(&g_sink.to), sizeof(g_sink.to)) != len;
        g_sink.packets++;
        g_sink.bytes += static_cast<u64>(len);
    }
    g_sink.free.push_back(buf);
    return 0;
}

bool OursSide(Clip *clip, bench::Figures *figures, std::string *error)
{
    if (!QueuesUp()) {
        *error = "the buffer queues did not come up";
        return false;
    }
    sockaddr_in rx{}, tx{};
    const int rfd = bench::BoundSocket(&rx), sfd = bench::BoundSocket(&tx);
    JVQVStmProcInitChnTables();
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneIdleSendChnMgnt(nullptr);
    Rfc3984InitParam p{};
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_PACK_CHN;
    p.eInType = RFC3984_IN_RAW;
    p.udwProtocol = RFC3984_PROTO_H264;
    p.udwPackFrmRate = 30;
    p.udwMaxPackSize = 1188 + 12;
    p.udwPayloadType = 96;
    p.udwPacketMode = 4;
    p.bEnableFuANum = 1;
    chn->stChnPublic.udwChnCdcNo = kEncNo;
    chn->stEncConfig.udwEncProto = RFC3984_PROTO_H264;
    chn->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (rfd < 0 || sfd < 0 || chn->pRfc3984Handle == nullptr ||
        Rfc3984SetRtpBufFunc(chn->pRfc3984Handle, GetBuf, RtnBuf, SendBuf) != 0) {
        *error = "no socket or no pack handle";
        return false;
    }
    g_sink.fd = sfd;
    g_sink.to = rx;
    g_sink.packets = 0;
    g_sink.failed = false;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    u32 failures = 0;
    for (Bytes &rec : clip->records) {
        JVQV_STMPROC_MSG_S msg{};
        msg.ulParam1 = reinterpret_cast<u64>(rec.data());
        msg.ulParam2 = static_cast<u32>(rec.size());
        failures += JVQVStmProcReceiveEncRawStm(&msg) != 0 ? 1 : 0;
    }
    (void)Rfc3984Clear(chn->pRfc3984Handle);
    getrusage(RUSAGE_SELF, &after);
    (void)Rfc3984FreeHandle(chn->pRfc3984Handle);
    chn->pRfc3984Handle = nullptr;
    close(rfd);
    close(sfd);
    if (failures != 0 || g_sink.failed || g_sink.packets < clip->records.size()) {
        *error = "frames refused or packets not sent";
        return false;
    }
    (*figures)["cpu_us_per_frame"] = (bench::CpuSeconds(after) - bench::CpuSeconds(before)) * 1e6 / static_cast<double>(clip->records.size());
    (*figures)["packets"] = static_cast<double>(g_sink.packets);
    return true;
}

bool FfmpegSide(Clip *clip, bench::Figures *figures, std::string *error)
{
    sockaddr_in rx{};
    const int rfd = bench::BoundSocket(&rx);
    const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(rx.sin_port)) + "?pkt_size=1200";
    double cpu = 0;
    const bool ok = Spawn({"ffmpeg", "-nostdin", "-f", "h264", "-i", clip->file, "-c", "copy", "-f", "rtp", url}, &cpu);
    close(rfd);
    if (!ok) {
        *error = "ffmpeg failed";
        return false;
    }
    (*figures)["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(clip->records.size());
    return true;
}

void BM_StmProcSendVsFfmpegRtp(benchmark::State &state)
{
    Clip *clip = MakeClip();
    if (clip == nullptr || clip->records.size() < 1700) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    bench::Pair pair;
    pair.nameA = "stmproc";
    pair.a = [&](bench::Figures *f, std::string *why) { return OursSide(clip, f, why); };
    pair.nameB = "ffmpeg";
    pair.b = [&](bench::Figures *f, std::string *why) { return FfmpegSide(clip, f, why); };
    pair.repetitions = 5;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["frames"] = static_cast<double>(clip->records.size());
    (void)std::remove(clip->file.c_str());
    (void)rmdir(clip->dir.c_str());
}
BENCHMARK(BM_StmProcSendVsFfmpegRtp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

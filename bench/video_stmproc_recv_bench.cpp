// Stream-processing receive path: a 60 s 1080p30 4 Mbit/s x264 clip, packed
// once into RTP by ffmpeg (`-c copy -f rtp`), is replayed over loopback UDP
// to a harness and to ffmpeg in turn (bench_pair.h). The harness reads each
// datagram into a received-RTP pool buffer (type 2), puts the trailer behind
// it and hands it to the 0x6014 entry as VSPR's handler does; a counting
// VDECSTM task takes the assembled frames (0x601D) and gives their buffers
// back. ffmpeg reads the same packets with
// `ffmpeg -protocol_whitelist file,udp,rtp -i s.sdp -c copy -f null -`.
// Figure: CPU microseconds (user + sys) per frame, the replayer's own CPU
// left out (stmproc_cpu_us_per_frame against ffmpeg_cpu_us_per_frame, in
// turns A B A B). The reference is ffmpeg's depacketising of the same
// packets (it decodes nothing, as the harness decodes nothing); the target
// is cpu_us_per_frame_ratio at most 1.2, printed, not checked. The harness
// side fails unless VDECSTM counted every frame of the clip.
#include "bench_main.h"
#include "bench_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <condition_variable>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_pair.h"
#include "bench_udp.h"
#include "jvqv_base.h"
#include "jvqv_stmproc.h"
#include "jvqv_trace.h"
#include "os_msg.h"
#include "stmproc_recv_harness.h"

extern char **environ;

namespace {

using Bytes = std::vector<u8>;

constexpr u32 kDecNo = 3;
constexpr u32 kClipFrames = 1800;

double ThreadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return bench::CpuSeconds(u);
}

double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return bench::CpuSeconds(u);
}

// Whether a socket is bound to the UDP port (ffmpeg is ready for the replay).
bool PortBound(u16 port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    char want[8];
    std::snprintf(want, sizeof(want), ":%04X", port);
    while (std::getline(in, line)) {
        if (line.find(want) != std::string::npos && line.find(want) < 20) {
            return true;
        }
    }
    return false;
}

struct Clip {
    std::string dir;
    std::string sdp;               // ffmpeg's session text, port to be set
    std::vector<Bytes> packets;    // as ffmpeg sent them
    u32 frames = 0;                // packets with the marker
};

// The clip packed by ffmpeg into RTP, read off a loopback socket.
Clip *MakeClip()
{
    static Clip *clip = nullptr;
    if (clip != nullptr) {
        return clip;
    }
    char dir[] = "/tmp/stmproc_recv_benchXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return nullptr;
    }
    auto *c = new Clip();
    c->dir = dir;
    const std::string es = c->dir + "/s.264", sdp = c->dir + "/pack.sdp";
    if (!bench::FinishChild(bench::StartQuiet({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "60",
                       "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-b:v", "4M",
                       "-f", "h264", es}),
                nullptr)) {
        delete c;
        return nullptr;
    }
    sockaddr_in rx{};
    const int fd = bench::BoundSocket(&rx);
    const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(rx.sin_port)) + "?pkt_size=1200";
    // Paced by -readrate so that the reader never falls behind.
    const pid_t pid = bench::StartQuiet({"ffmpeg", "-nostdin", "-y", "-readrate", "20", "-f", "h264", "-framerate", "30", "-i",
                             es, "-c", "copy", "-f", "rtp", "-sdp_file", sdp, url});
    bool done = false;
    while (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, done ? 200 : 50) != 1) {
            if (done) {
                break;
            }
            int status = 0;
            done = waitpid(pid, &status, WNOHANG) == pid;
            continue;
        }
        u8 buf[2048];
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n >= 12 && (buf[1] < 200 || buf[1] > 204)) {  // RTCP stays out
            c->packets.emplace_back(buf, buf + n);
            c->frames += (buf[1] & 0x80) != 0 ? 1 : 0;
        }
    }
    if (!done) {
        (void)bench::FinishChild(pid, nullptr);
    }
    if (fd >= 0) {
        close(fd);
    }
    std::ifstream in(sdp);
    std::stringstream text;
    text << in.rdbuf();
    c->sdp = text.str();
    (void)std::remove(es.c_str());
    (void)std::remove(sdp.c_str());
    clip = c;
    return clip;
}

/* ---- the counting VDECSTM ---- */

std::mutex g_lock;
std::condition_variable g_cond;
u32 g_frames = 0;  // guarded by g_lock

u32 CountFrames(TagMsgBlock *block)
{
    JVQV_S_MESSAGE msg{};
    (void)ParseSimpleMsg(block, &msg);
    if (msg.usMsgID != JVQV_STMPROC_MSG_DEC_FRAME || msg.ulParam1 == 0) {
        return 0;
    }
    JVQVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg.ulParam1), msg.ulParam2, JVQV_STMPROC_BUF_RAW_FRAME);
    std::lock_guard<std::mutex> lock(g_lock);
    g_frames++;
    g_cond.notify_all();
    return 0;
}

// The buffer queues from the staged configuration and the VDECSTM task.
bool EngineUp()
{
    static int state = 0;
    if (state != 0) {
        return state == 1;
    }
    state = 2;
    char dir[] = "/tmp/stmproc_recv_cfgXXXXXX";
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
    const bool queues = InitVideoConfigPath(video.c_str()) == 0 && NuviVideoInitTerminalInfo() == 0 &&
                        NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)) == 0 &&
                        JVQV_CreateQueue() == 0;
    for (const char *f : {"nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml"}) {
        (void)std::remove((video + "/" + f).c_str());
    }
    (void)rmdir(video.c_str());
    (void)rmdir(dir);
    if (!queues || OsMsgInit(JVQV_PROC_NAME) != 0 || OsMsgRegTask("VDECSTM", 0, CountFrames) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("VDECSTM"); }).detach();
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    JVQVStmProcInitChnTables();
    JVQVStmProcRegFunx(JVQVStmProcAdaptGetBuf, JVQVStmProcAdaptRtnBuf);
    state = 1;
    return true;
}

// Sends the clip's packets to port, a frame per millisecond at most, each
// frame once ready() allows it; the replayer's CPU in *cpu.
bool Replay(const Clip &clip, u16 port, double *cpu, const std::function<bool()> &ready)
{
    const double start = ThreadCpu();
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0;
    auto next = std::chrono::steady_clock::now();
    for (const Bytes &p : clip.packets) {
        ok = ok && sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
                       static_cast<ssize_t>(p.size());
        if ((p[1] & 0x80) != 0) {
            next += std::chrono::milliseconds(1);  // pacing, as a sender's
            std::this_thread::sleep_until(next);
            ok = ok && ready();
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    *cpu = ThreadCpu() - start;
    return ok;
}

bool OursSide(const Clip &clip, bench::Figures *figures, std::string *error)
{
    if (!EngineUp()) {
        *error = "the buffer queues or the VDECSTM task did not come up";
        return false;
    }
    // H.264, frames out at their marker, display output.
    JVQV_STMPROC_RECV_CHN_S *chn = sptest::CreateRecvChannel(kDecNo, RFC3984_PROTO_H264, 2, 2, JVQV_GetLocalCpuId());
    sockaddr_in rx{};
    const int fd = bench::BoundSocket(&rx);
    if (chn == nullptr || fd < 0) {
        *error = "no channel or no socket";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_frames = 0;
    }
    const u32 rtpFree = JVQV_GetQueueTblPtr()[JVQV_STMPROC_BUF_RECV_RTP].curCount;
    std::atomic<bool> stop{false};
    u32 refused = 0;
    u64 received = 0;
    std::atomic<u32> marked{0};  // frames' last packets handed to the entry
    const double before = ProcessCpu();
    std::thread harness([&] {
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1) {
                continue;
            }
            u32 len = 2048;
            auto *buf = static_cast<u8 *>(JVQVStmProcAdaptGetBuf(&len, JVQV_STMPROC_BUF_RECV_RTP));
            if (buf == nullptr) {
                refused++;
                u8 junk[2048];
                (void)recv(fd, junk, sizeof(junk), 0);
                continue;
            }
            const ssize_t n = recv(fd, buf, 2048 - JVQV_STMPROC_TRAILER_LEN, 0);
            if (n <= 0) {
                JVQVStmProcAdaptRtnBuf(buf, 2048, JVQV_STMPROC_BUF_RECV_RTP);
                continue;
            }
            received++;
            const bool marker = (buf[1] & 0x80) != 0;
            refused += sptest::EnterRecvRtp(buf, static_cast<u32>(n), kDecNo) != 0 ? 1 : 0;
            if (marker) {
                marked++;
            }
        }
    });
    double replayCpu = 0;
    // A frame waits while 8 of the 16 frame buffers are out with VDECSTM, as a decoder keeps up.
    const bool sent = Replay(clip, ntohs(rx.sin_port), &replayCpu, [&] {
        std::unique_lock<std::mutex> lock(g_lock);
        return g_cond.wait_for(lock, std::chrono::seconds(3), [&] { return marked.load() < g_frames + 8; });
    });
    bool all = false;
    {
        std::unique_lock<std::mutex> lock(g_lock);
        all = g_cond.wait_for(lock, std::chrono::seconds(10), [&] { return g_frames >= clip.frames; });
    }
    stop = true;
    harness.join();
    const double after = ProcessCpu();
    close(fd);
    const u32 built = chn->stRunInfo.udwFrameNo;
    (void)sptest::DeleteRecvChannel(chn);
    u32 counted = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        counted = g_frames;
    }
    if (!sent || !all || counted != clip.frames || refused != 0 ||
        JVQV_GetQueueTblPtr()[JVQV_STMPROC_BUF_RECV_RTP].curCount != rtpFree) {
        *error = "VDECSTM counted " + std::to_string(counted) + " of " + std::to_string(clip.frames) +
                 " frames (" + std::to_string(built) + " built), " + std::to_string(received) + " of " +
                 std::to_string(clip.packets.size()) + " packets received, " + std::to_string(refused) + " refused" +
                 (sent ? "" : ", the paced send failed or waited over 3 s for VDECSTM");
        return false;
    }
    (*figures)["cpu_us_per_frame"] = (after - before - replayCpu) * 1e6 / static_cast<double>(clip.frames);
    return true;
}

bool FfmpegSide(const Clip &clip, bench::Figures *figures, std::string *error)
{
    sockaddr_in probe{};
    const int pfd = bench::BoundSocket(&probe);
    const u16 port = ntohs(probe.sin_port);
    close(pfd);
    std::string sdp = clip.sdp;
    const size_t m = sdp.find("m=video ");
    if (m == std::string::npos) {
        *error = "ffmpeg's session text has no video line";
        return false;
    }
    const size_t end = sdp.find(' ', m + 8);
    sdp.replace(m + 8, end - (m + 8), std::to_string(port));
    const std::string file = clip.dir + "/s.sdp";
    std::ofstream(file) << sdp;
    const pid_t pid = bench::StartQuiet({"ffmpeg", "-nostdin", "-protocol_whitelist", "file,udp,rtp", "-rw_timeout", "3000000",
                             "-buffer_size", "16777216", "-i", file, "-c", "copy", "-f", "null", "-"});
    bool bound = false;
    for (int i = 0; i < 500 && !bound; ++i) {  // bounded wait for ffmpeg to open its port
        bound = PortBound(port);
        if (!bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    double replayCpu = 0;
    const bool sent = bound && Replay(clip, port, &replayCpu, [] { return true; });
    const u8 bye[] = {0x80, 0xc9, 0x00, 0x01, 0x4e, 0x55, 0x56, 0x49, 0x81, 0xcb, 0x00, 0x01, 0x4e, 0x55, 0x56, 0x49};
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)sendto(fd, bye, sizeof(bye), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    close(fd);
    double cpu = 0;
    const bool ok = bench::FinishChild(pid, &cpu);
    (void)std::remove(file.c_str());
    if (!bound || !sent || !ok) {
        *error = "ffmpeg did not take the stream";
        return false;
    }
    (*figures)["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(clip.frames);
    return true;
}

void BM_StmProcRecvVsFfmpegRtp(benchmark::State &state)
{
    Clip *clip = MakeClip();
    if (clip == nullptr || clip->frames != kClipFrames) {
        state.SkipWithError(("ffmpeg's packing gave " + std::to_string(clip == nullptr ? 0 : clip->frames) +
                             " frames, not the clip's " + std::to_string(kClipFrames))
                                .c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "stmproc";
    pair.a = [&](bench::Figures *f, std::string *why) { return OursSide(*clip, f, why); };
    pair.nameB = "ffmpeg";
    pair.b = [&](bench::Figures *f, std::string *why) { return FfmpegSide(*clip, f, why); };
    pair.repetitions = 5;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["frames"] = static_cast<double>(clip->frames);
    state.counters["packets"] = static_cast<double>(clip->packets.size());
    (void)rmdir(clip->dir.c_str());
}
BENCHMARK(BM_StmProcRecvVsFfmpegRtp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

// The mirror stream's decode road, from RTP in to the picture in an X window,
// beside ffmpeg receiving the same packets:
//  - ours: the client connected to an endpoint stand-in of this program's
//    own, the media-process server, the RTP channel, stream processing, the
//    switch, the decoder plug-in over our H.264 decoder, the decoder bridge
//    and the preview drawing into a window of this program, as the mirror
//    road test sets them up (the datagrams in the clear behind the mirror's
//    multiplex id);
//  - the peer: ffmpeg -protocol_whitelist file,udp,rtp -i mirror.sdp -f null -
//    on a plain RTP stream.
// One 1080p30 x264 clip of testsrc2 (no B pictures, Annex B) is packed once
// into RTP; both sides get those packets at 30 pictures a second, in turns
// A B A B (bench_pair.h). A figure is CPU per picture: ours is this
// process's CPU over the pictures the X server drew into the window (counted
// by the DAMAGE extension), less the main thread (which only waits), the
// sender's, the counter's and the endpoint stand-in's media threads; the
// peer's is the ffmpeg process's over the pictures it decoded (its -progress
// count), from its first packet to its end. Ours also gives the latency
// from a picture's first packet sent to its drawing, and the X server's CPU
// per picture (the peer draws nothing).
//
// Checks: each side shows at least the pictures sent less kTailBound, the
// window is not blank. --frames=N sets the pictures per repetition (300),
// --repetitions=N the measured pairs (5).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_cpu.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "bench_proc_cpu.h"
#include "bench_spawn.h"
#include "bench_udp.h"
#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_testing_video_engine.h"
#include "nuvi_video.h"
#include "om_cust_util.h"
#include "pc_media_channel.h"
#include "pc_media_rtp.h"
#include "pc_media_stream_ops.h"
#include "pc_media_test_support.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_road_support.h"
#include "pc_mirror_test_support.h"
#include "pc_session.h"
#include "pc_share_media_support.h"

extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace {

using Clock = std::chrono::steady_clock;

const unsigned kWidth = 1920;
const unsigned kHeight = 1080;
const unsigned kFrameRate = 30;
const unsigned kGop = 30;
const uint32_t kRtpClock = 90000;
const size_t kMaxPayload = 1200;
const uint32_t kSsrc = 0x4d495252;
using mirror_road::kRtpMultiplexId;
// Pictures a repetition may show fewer than it sent: the last one or two
// that a decoder still holds when the stream pauses (nothing is lost on
// loopback).
const uint64_t kTailBound = 2;
// How long a side may take to show its last picture after the last send.
const auto kDrainBound = std::chrono::seconds(5);
// A picture's packets leave spread over at most this, as a paced sender sends.
const auto kSpread = std::chrono::milliseconds(10);

unsigned g_frames = 300;
int g_repetitions = 5;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---- CPU of threads and processes ----

using bench::StatCpu;
using bench::ThreadsCpu;

std::string ReadLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The road's CPU: the process less the calling thread (which only waits),
// the bench's own threads and the endpoint stand-in's.
double OursCpu()
{
    return bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - bench::ThreadCpuSeconds() - ThreadsCpu("mdp-") -
           ThreadsCpu("ep-");
}

// The pid of this process's Xvfb child, -1 when there is none.
pid_t XvfbChild()
{
    const std::string me = std::to_string(getpid());
    pid_t found = -1;
    if (DIR *dir = opendir("/proc")) {
        while (dirent *e = readdir(dir)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') {
                continue;
            }
            const std::string proc = std::string("/proc/") + e->d_name;
            if (ReadLine(proc + "/comm") != "Xvfb") {
                continue;
            }
            const std::string stat = ReadLine(proc + "/stat");
            const size_t close = stat.rfind(')');
            // After the name: state, then the parent's pid.
            if (close != std::string::npos && stat.compare(close + 4, me.size() + 1, me + " ") == 0) {
                found = static_cast<pid_t>(std::atoi(e->d_name));
            }
        }
        closedir(dir);
    }
    return found;
}

// ---- the clip, packed once (the packer is the mirror road test's) ----

using Packet = std::vector<uint8_t>;

// The clip's pictures as RTP packets, sequence and time from 0.
bool MakeClip(const std::string &dir, uint8_t payloadType, std::vector<std::vector<Packet>> *out, std::string *why)
{
    const std::string h264 = dir + "/clip.264";
    // The stand-in's moving cast.
    endpoint::ClipOptions clipOptions;
    clipOptions.pattern = endpoint::ClipPattern::kMoving;
    clipOptions.width = kWidth;
    clipOptions.height = kHeight;
    clipOptions.frameRate = kFrameRate;
    clipOptions.frames = g_frames;
    clipOptions.keyInterval = kGop;
    if (!endpoint::MakeTestClip(h264, clipOptions, why)) {
        return false;
    }
    const std::vector<endpoint::AccessUnit> units = mirror_road::Pictures(nuvi::testing::ReadFile(h264));
    if (units.size() != g_frames) {
        *why = "the clip has " + std::to_string(units.size()) + " pictures";
        return false;
    }
    uint16_t seq = 0;
    out->clear();
    for (size_t i = 0; i < units.size(); ++i) {
        out->push_back(mirror_road::RtpPackets(units[i], payloadType, &seq,
                                               static_cast<uint32_t>(i * (kRtpClock / kFrameRate)), kSsrc,
                                               kMaxPayload));
    }
    return true;
}

// Sends the clip once at the frame rate to one address, each packet's
// sequence number moved on by the packets sent before and its time by the
// time since the first send (so a receiver that stays sees one stream with
// pauses), behind a multiplex id or plain.
// The time of each picture's first packet goes to sentAt.
class Sender {
public:
    Sender(const std::vector<std::vector<Packet>> &clip, bool multiplexed) : clip_(clip), mux_(multiplexed)
    {
        fd_ = bench::BoundSocket(&from_);
    }
    ~Sender()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    bool ok() const { return fd_ >= 0; }

    // Runs on a thread of its own and returns when the last picture is out;
    // false when a send failed. The thread's CPU seconds go to *cpu (it is
    // gone from the process's thread list by then).
    bool Send(const sockaddr_in &to, std::vector<Clock::time_point> *sentAt, double *cpu,
              size_t pictures = SIZE_MAX)
    {
        bool ok = true;
        std::thread t([&] {
            pthread_setname_np(pthread_self(), "mdp-send");
            ok = Run(to, sentAt, std::min(pictures, clip_.size()));
            *cpu = bench::ThreadCpuSeconds();
        });
        t.join();
        return ok;
    }

    // An RTCP BYE of the stream's source to a plain RTCP port, behind an
    // empty receiver report (a compound packet starts with a report, and
    // ffmpeg reads none shorter than an RTP header).
    bool Bye(const sockaddr_in &to)
    {
        const uint8_t s0 = static_cast<uint8_t>(kSsrc >> 24);
        const uint8_t s1 = static_cast<uint8_t>(kSsrc >> 16);
        const uint8_t s2 = static_cast<uint8_t>(kSsrc >> 8);
        const uint8_t s3 = static_cast<uint8_t>(kSsrc);
        const uint8_t bye[16] = {0x80, 201, 0, 1, s0, s1, s2, s3, 0x81, 203, 0, 1, s0, s1, s2, s3};
        return sendto(fd_, bye, sizeof(bye), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) ==
               static_cast<ssize_t>(sizeof(bye));
    }

private:
    bool Run(const sockaddr_in &to, std::vector<Clock::time_point> *sentAt, size_t pictures)
    {
        sentAt->assign(pictures, Clock::time_point{});
        const auto period = std::chrono::nanoseconds(1000000000 / kFrameRate);
        const auto start = Clock::now();
        // The stream's clock runs on through the pause between sends.
        tsBase_ = static_cast<uint32_t>(
            static_cast<uint64_t>(std::chrono::duration<double>(start - epoch_).count() * kRtpClock));
        std::vector<uint8_t> datagram;
        for (size_t i = 0; i < pictures; ++i) {
            const auto due = start + period * static_cast<long>(i);
            std::this_thread::sleep_until(due);
            (*sentAt)[i] = Clock::now();
            const std::vector<Packet> &packets = clip_[i];
            const size_t chunks = (packets.size() + 7) / 8;
            const auto step = kSpread / static_cast<long>(std::max<size_t>(chunks, 1));
            for (size_t j = 0; j < packets.size(); ++j) {
                if (j % 8 == 0 && j != 0) {
                    std::this_thread::sleep_until(due + step * static_cast<long>(j / 8));
                }
                datagram.clear();
                if (mux_) {
                    datagram.push_back(static_cast<uint8_t>(kRtpMultiplexId >> 8));
                    datagram.push_back(static_cast<uint8_t>(kRtpMultiplexId & 0xff));
                }
                const size_t at = datagram.size();
                datagram.insert(datagram.end(), packets[j].begin(), packets[j].end());
                const uint16_t seq = static_cast<uint16_t>(((datagram[at + 2] << 8) | datagram[at + 3]) + seqBase_);
                const uint32_t ts = ((uint32_t{datagram[at + 4]} << 24) | (uint32_t{datagram[at + 5]} << 16) |
                                     (uint32_t{datagram[at + 6]} << 8) | datagram[at + 7]) +
                                    tsBase_;
                datagram[at + 2] = static_cast<uint8_t>(seq >> 8);
                datagram[at + 3] = static_cast<uint8_t>(seq);
                for (int b = 0; b < 4; ++b) {
                    datagram[at + 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(ts >> (24 - 8 * b));
                }
                if (sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
                           sizeof(to)) != static_cast<ssize_t>(datagram.size())) {
                    return false;
                }
            }
        }
        size_t count = 0;
        for (size_t i = 0; i < pictures; ++i) {
            count += clip_[i].size();
        }
        seqBase_ = static_cast<uint16_t>(seqBase_ + count);
        return true;
    }

    const std::vector<std::vector<Packet>> &clip_;
    const bool mux_;
    int fd_ = -1;
    sockaddr_in from_{};
    const Clock::time_point epoch_ = Clock::now();
    uint16_t seqBase_ = 0;
    uint32_t tsBase_ = 0;
};

// ---- the window and its drawings ----

// A window the size of the stream on a connection of its own, and the
// DAMAGE extension's report of every drawing into it: one drawing a picture
// (the preview puts each picture whole). Xlib is not used: its macros clash
// with the client's headers. The DAMAGE requests go out raw (no client
// library for it on this machine): QueryVersion and Create.
class DrawCounter {
public:
    DrawCounter() = default;
    ~DrawCounter() { Stop(); }
    DrawCounter(const DrawCounter &) = delete;
    DrawCounter &operator=(const DrawCounter &) = delete;

    bool Start(std::string *why)
    {
        c_ = xcb_connect(nullptr, nullptr);
        if (c_ == nullptr || xcb_connection_has_error(c_) != 0) {
            *why = "no X connection";
            return false;
        }
        const char name[] = "DAMAGE";
        xcb_query_extension_reply_t *ext =
            xcb_query_extension_reply(c_, xcb_query_extension(c_, sizeof(name) - 1, name), nullptr);
        if (ext == nullptr || ext->present == 0) {
            std::free(ext);
            *why = "the X server has no DAMAGE extension";
            return false;
        }
        const uint8_t major = ext->major_opcode;
        damageEvent_ = ext->first_event;  // DamageNotify is the first
        std::free(ext);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = {screen->black_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c_, window_);
        // QueryVersion 1.1, then Create (raw rectangles: an event per drawing).
        uint8_t query[12] = {0, 0, 0, 0};
        Put32(query + 4, 1);
        Put32(query + 8, 1);
        if (!Request(major, query, sizeof(query), false)) {
            *why = "DAMAGE QueryVersion refused";
            return false;
        }
        uint8_t create[16] = {0, 1, 0, 0};
        Put32(create + 4, xcb_generate_id(c_));
        Put32(create + 8, window_);
        create[12] = 0;  // XDamageReportRawRectangles
        if (!Request(major, create, sizeof(create), true)) {
            *why = "DAMAGE Create refused";
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (c_ != nullptr) {
            xcb_disconnect(c_);
            c_ = nullptr;
        }
    }

    uint32_t window() const { return window_; }

    // Drawings since the last call, with when each was reported.
    std::vector<Clock::time_point> Take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Clock::time_point> out;
        out.swap(drawn_);
        return out;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return drawn_.size();
    }

    // Whether the window holds a picture: not one colour everywhere.
    bool ShowsPicture()
    {
        // Read the middle rows only: a whole frame is 8 MB through the socket.
        const uint16_t rows = 64;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, kHeight / 2, kWidth, rows, ~0u), nullptr);
        if (image == nullptr) {
            return false;
        }
        const uint8_t *data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        bool varied = false;
        for (int i = 4; i + 4 <= length && !varied; i += 4) {
            varied = std::memcmp(data + i, data, 3) != 0;
        }
        std::free(image);
        return varied;
    }

private:
    static void Put32(uint8_t *at, uint32_t v) { std::memcpy(at, &v, 4); }  // the server takes our byte order

    bool Request(uint8_t major, uint8_t *bytes, size_t size, bool isVoid)
    {
        // Two slots ahead of the data are xcb's own; without an extension
        // record the opcode given is the major one and the minor is the
        // request's second byte, as the caller wrote it.
        iovec parts[3] = {{nullptr, 0}, {nullptr, 0}, {bytes, size}};
        xcb_protocol_request_t req = {1, nullptr, major, isVoid ? uint8_t{1} : uint8_t{0}};
        const unsigned seq = xcb_send_request(c_, XCB_REQUEST_CHECKED, parts + 2, &req);
        xcb_generic_error_t *err = nullptr;
        if (isVoid) {
            err = xcb_request_check(c_, xcb_void_cookie_t{seq});
        } else {
            std::free(xcb_wait_for_reply(c_, seq, &err));
        }
        std::free(err);
        return err == nullptr;
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "mdp-watch");
        pollfd p = {xcb_get_file_descriptor(c_), POLLIN, 0};
        while (!stop_) {
            xcb_generic_event_t *e = xcb_poll_for_event(c_);
            if (e == nullptr) {
                if (xcb_connection_has_error(c_) != 0) {
                    return;
                }
                (void)poll(&p, 1, 50);
                continue;
            }
            const uint8_t type = e->response_type & 0x7f;
            // DamageNotify's second byte: the level, with 0x80 while more of one drawing follows.
            if (type == damageEvent_ && (reinterpret_cast<const uint8_t *>(e)[1] & 0x80) == 0) {
                std::lock_guard<std::mutex> hold(lock_);
                drawn_.push_back(Clock::now());
            }
            std::free(e);
        }
    }

    xcb_connection_t *c_ = nullptr;
    uint32_t window_ = 0;
    uint8_t damageEvent_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Clock::time_point> drawn_;  // guarded by lock_
};

// ---- our road's set-up (as the mirror road test makes it) ----

class Session : public pc_test::EndpointSession {
public:
    explicit Session(u32 n)
        : EndpointSession(mirror_road::SessionOptions(n, mirror_road::MirrorCaps(kWidth, kHeight, kFrameRate)))
    {
    }
};

// The mirror decode stream opened as the mirror channel's open makes it (in
// the clear), its preview bound to window; the stream id, or
// PC_MEDIA_INVALID_ID.
u32 OpenMirrorStream(u32 window, std::string *why)
{
    const u32 streamId = mirror_road::OpenMirrorStream(why);
    if (streamId != PC_MEDIA_INVALID_ID && mirror_road::BindWindow(streamId, window) != 0) {
        *why = "the preview did not start: " + pc_test::ServerLogText();
        return PC_MEDIA_INVALID_ID;
    }
    return streamId;
}

struct World {
    std::unique_ptr<pc_test::Xvfb> x;
    pid_t xvfb = -1;
    std::unique_ptr<Session> session;
    DrawCounter window;
    u32 streamId = PC_MEDIA_INVALID_ID;
    sockaddr_in road{};   // where the client receives the mirror stream
    uint8_t payloadType = 0;
    std::vector<std::vector<Packet>> clip;
    std::unique_ptr<Sender> toRoad;
    std::unique_ptr<Sender> toPeer;
    std::string dir;
    std::string why;
};

bool Up(World *w)
{
    if (!share_media::StartScratchDisplay("/tmp/nuvi-mirror-bench-XXXXXX", &w->dir, &w->x, &w->why)) {
        return false;
    }
    w->xvfb = XvfbChild();
    if (!share_media::UseModules()) {
        w->why = "no modules";
        return false;
    }
    pc_test::SetMediaService(true, mirror_road::kModules);
    share_media::StartMediaSide(true, [] { return nuvi::testing::BootVideoEngine(); }, false);
    if (::testing::Test::HasFailure() || !mirror_road::StartConfigService()) {
        w->why = "the media side did not start";
        return false;
    }
    u32 expected = 0;
    if (!nuvi::testing::WaitFor(
            [&expected] { return NuviVideoGetReadyCount(&expected) == nuvi::testing::kVideoEngineReadyWhenUp; })) {
        w->why = "the video engine is not ready";
        return false;
    }
    pc_test::RecordServerLog();
    w->session.reset(new Session(1));
    if (!w->session->Connect()) {
        w->why = "the client did not connect";
        return false;
    }
    pc_test::RecordServerLog();
    if (!w->window.Start(&w->why)) {
        return false;
    }
    w->streamId = OpenMirrorStream(w->window.window(), &w->why);
    if (w->streamId == PC_MEDIA_INVALID_ID) {
        return false;
    }
    w->payloadType = static_cast<uint8_t>(PcMirrorReadDesc(PcMirrorBlock()->vidChannelParams).payloadType);
    u32 rtp = 0;
    u32 rtcp = 0;
    if (CastQueryRtpPort2Client(w->streamId, &rtp, &rtcp) != 0 || rtp == 0) {
        w->why = "no receive port";
        return false;
    }
    w->road.sin_family = AF_INET;
    w->road.sin_port = htons(static_cast<uint16_t>(rtp));
    if (inet_pton(AF_INET, ProjectionClientGetHttpsClientGlbMngr()->localAddr, &w->road.sin_addr) != 1) {
        w->why = "no local address";
        return false;
    }
    if (!MakeClip(w->dir, w->payloadType, &w->clip, &w->why)) {
        return false;
    }
    w->toRoad.reset(new Sender(w->clip, true));
    w->toPeer.reset(new Sender(w->clip, false));
    if (!w->toRoad->ok() || !w->toPeer->ok()) {
        w->why = "no sending socket";
        return false;
    }
    // The road is up once it draws: the decoder starts on the first
    // pictures, which the measured sends should not pay for.
    std::vector<Clock::time_point> sentAt;
    double cpu = 0;
    if (!w->toRoad->Send(w->road, &sentAt, &cpu, kGop) ||
        !nuvi::testing::WaitFor([w] { return w->window.Count() > 0; }, share_media::kBound)) {
        w->why = "the road drew no picture of its first GOP\n" + pc_test::ServerLogText();
        return false;
    }
    return true;
}

// Waits until count() reaches want, or until it has stopped growing for the bound.
uint64_t Drain(const std::function<uint64_t()> &count, uint64_t want)
{
    uint64_t last = count();
    auto moved = Clock::now();
    while (last < want && Clock::now() - moved < kDrainBound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t now = count();
        if (now != last) {
            last = now;
            moved = Clock::now();
        }
    }
    return last;
}

bool CheckCount(const char *side, uint64_t shown, uint64_t sent, std::string *error)
{
    if (shown + kTailBound < sent || shown > sent) {
        *error = std::string(side) + " showed " + std::to_string(shown) + " of " + std::to_string(sent) +
                 " pictures sent";
        return false;
    }
    return true;
}

// One repetition of our road.
bool OursSide(World *w, bench::Figures *figures, std::string *error)
{
    (void)w->window.Take();
    const double cpu0 = OursCpu();
    const double x0 = w->xvfb > 0 ? StatCpu("/proc/" + std::to_string(w->xvfb) + "/stat") : 0;
    std::vector<Clock::time_point> sentAt;
    double senderCpu = 0;
    if (!w->toRoad->Send(w->road, &sentAt, &senderCpu)) {
        *error = "a send to the road failed";
        return false;
    }
    const uint64_t sent = sentAt.size();
    (void)Drain([w] { return static_cast<uint64_t>(w->window.Count()); }, sent);
    const double cpu = OursCpu() - cpu0 - senderCpu;
    const double x = w->xvfb > 0 ? StatCpu("/proc/" + std::to_string(w->xvfb) + "/stat") - x0 : 0;
    const std::vector<Clock::time_point> drawn = w->window.Take();
    if (!CheckCount("the road", drawn.size(), sent, error)) {
        *error += std::string(w->window.ShowsPicture() ? " (the window shows a picture)" : " (the window is blank)") +
                  "\n" + pc_test::ServerLogText() + "\n--- Video.log\n" +
                  nuvi::testing::ReadFile(pc_test::TestRoot() + "/logs/nuvilog/logout/Video.log");
        return false;
    }
    if (!w->window.ShowsPicture()) {
        *error = "the window is blank";
        return false;
    }
    const double frames = static_cast<double>(drawn.size());
    (*figures)["cpu_ms_per_frame"] = 1000.0 * cpu / frames;
    (*figures)["frames"] = frames;
    if (w->xvfb > 0) {
        (*figures)["xserver_cpu_ms_per_frame"] = 1000.0 * x / frames;
    }
    // In order and none missing: the k-th drawing is the k-th picture.
    if (drawn.size() == sent) {
        std::vector<double> ms;
        for (size_t i = 0; i < sent; ++i) {
            ms.push_back(Ms(drawn[i] - sentAt[i]));
        }
        (*figures)["p50_latency_ms"] = bench::Quantile(ms, 0.50);
        (*figures)["p99_latency_ms"] = bench::Quantile(ms, 0.99);
    }
    return true;
}

// ---- the peer ----

// Two free neighbouring ports of 127.0.0.1, the first even (RTP, then RTCP); 0 when none was found.
uint16_t FreeRtpPort()
{
    for (int attempt = 0; attempt < 32; ++attempt) {
        sockaddr_in a{};
        const int probe = bench::BoundSocket(&a);
        if (probe < 0) {
            return 0;
        }
        close(probe);
        const uint16_t port = static_cast<uint16_t>(ntohs(a.sin_port) & ~1u);
        bool free = true;
        int fds[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            fds[i] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in b{};
            b.sin_family = AF_INET;
            b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            b.sin_port = htons(static_cast<uint16_t>(port + i));
            free = free && fds[i] >= 0 && bind(fds[i], reinterpret_cast<sockaddr *>(&b), sizeof(b)) == 0;
        }
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (free && port >= 1024) {
            return port;
        }
    }
    return 0;
}

// Whether a UDP socket of this host is bound to port (/proc/net/udp).
bool UdpBound(uint16_t port)
{
    char want[8];
    std::snprintf(want, sizeof(want), ":%04X", port);
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        // "  sl  local_address rem_address ...": the local address is the second column.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const size_t start = line.find_first_not_of(' ', colon + 1);
        const size_t end = line.find(' ', start);
        if (start == std::string::npos || end == std::string::npos || end - start < 5) {
            continue;
        }
        if (line.compare(end - 5, 5, want) == 0) {
            return true;
        }
    }
    return false;
}

// The last frame count of an ffmpeg -progress file.
uint64_t ProgressFrames(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    uint64_t frames = 0;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "frame=") == 0) {
            frames = std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return frames;
}

// One repetition of ffmpeg on the same packets.
bool PeerSide(World *w, bench::Figures *figures, std::string *error)
{
    const uint16_t port = FreeRtpPort();
    if (port == 0) {
        *error = "no free RTP port";
        return false;
    }
    const std::string sdp = w->dir + "/mirror.sdp";
    const std::string progress = w->dir + "/progress.txt";
    nuvi::testing::WriteFile(sdp, "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=mirror\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                  "m=video " + std::to_string(port) + " RTP/AVP " + std::to_string(w->payloadType) +
                                  "\r\na=rtpmap:" + std::to_string(w->payloadType) + " H264/90000\r\na=fmtp:" +
                                  std::to_string(w->payloadType) + " packetization-mode=1\r\n");
    (void)unlink(progress.c_str());
    const pid_t pid = bench::StartQuiet({"ffmpeg", "-nostdin", "-loglevel", "error", "-progress", progress,
                                         "-protocol_whitelist", "file,udp,rtp", "-i", sdp, "-f", "null", "-"});
    if (pid < 0) {
        *error = "ffmpeg did not start";
        return false;
    }
    // Waits, bounded, for ffmpeg's exit (killing it past the bound); true on exit status 0.
    auto finish = [pid](double *cpu) {
        int status = 0;
        rusage usage{};
        bool waited = false;
        (void)nuvi::testing::WaitFor([&] { return (waited = wait4(pid, &status, WNOHANG, &usage) == pid); },
                                     std::chrono::duration_cast<std::chrono::milliseconds>(kDrainBound));
        if (!waited) {
            kill(pid, SIGKILL);
            (void)wait4(pid, &status, 0, &usage);
            return false;
        }
        *cpu = bench::CpuSeconds(usage);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    double cpu = 0;
    if (!nuvi::testing::WaitFor([port] { return UdpBound(port); }, share_media::kBound)) {
        kill(pid, SIGKILL);
        (void)finish(&cpu);
        *error = "ffmpeg never bound its RTP port";
        return false;
    }
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const double cpu0 = StatCpu(stat);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::vector<Clock::time_point> sentAt;
    double senderCpu = 0;
    const bool sentAll = w->toPeer->Send(to, &sentAt, &senderCpu);
    const uint64_t sent = sentAt.size();
    // The stream's end: ffmpeg's RTP reader takes a BYE on every stream as
    // the end of its input, flushes its decoder and exits.
    to.sin_port = htons(static_cast<uint16_t>(port + 1));
    const bool byeSent = w->toPeer->Bye(to);
    const bool ended = byeSent && finish(&cpu);
    const uint64_t frames = ProgressFrames(progress);
    if (!sentAll || !ended) {
        *error = sentAll ? "ffmpeg did not end on the BYE" : "a send to ffmpeg failed";
        return false;
    }
    if (!CheckCount("ffmpeg", frames, sent, error)) {
        return false;
    }
    (*figures)["cpu_ms_per_frame"] = 1000.0 * (cpu - cpu0) / static_cast<double>(frames);
    (*figures)["frames"] = static_cast<double>(frames);
    return true;
}

World *g_world = nullptr;

void BM_MirrorDecodePath(benchmark::State &state)
{
    World *w = g_world;
    for (auto _ : state) {
        bench::Pair pair;
        pair.nameA = "ours";
        pair.a = [w](bench::Figures *f, std::string *e) { return OursSide(w, f, e); };
        pair.nameB = "ffmpeg";
        pair.b = [w](bench::Figures *f, std::string *e) { return PeerSide(w, f, e); };
        pair.repetitions = g_repetitions;
        (void)bench::RunPair(state, pair);
    }
}

BENCHMARK(BM_MirrorDecodePath)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool frames = std::strncmp(argv[i], "--frames=", 9) == 0;
        const bool reps = std::strncmp(argv[i], "--repetitions=", 14) == 0;
        if (!frames && !reps) {
            continue;
        }
        if (frames) {
            g_frames = static_cast<unsigned>(std::max(kGop, static_cast<unsigned>(std::atoi(argv[i] + 9))));
        } else {
            g_repetitions = std::max(1, std::atoi(argv[i] + 14));
        }
        for (int j = i; j + 1 < argc; ++j) {
            argv[j] = argv[j + 1];
        }
        --argc;
        --i;
    }
    g_world = new World;
    int rc = 1;
    if (Up(g_world)) {
        rc = bench::RunBenchmarks(argc, argv);
    } else {
        std::fprintf(stderr, "mirror decode path: %s\n", g_world->why.c_str());
    }
    std::error_code ignored;
    if (!g_world->dir.empty()) {
        std::filesystem::remove_all(g_world->dir, ignored);
    }
    // The client, the engine and the display go with the process.
    _exit(rc);
}

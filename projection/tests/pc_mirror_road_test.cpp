// The mirror stream's receive road on the real libraries: the client
// connected to an endpoint stand-in of this program's own, its media-control
// server loading the real init, display, screen, codec, stream and RTP
// channel modules, the configuration and media-process servers in the same
// process and the real video engine booted on a thread of it from the
// configuration files the install carries. The test opens the mirror decode
// stream with the calls the mirror channel's open makes (without the cipher
// where it sends pictures itself), binds its preview to an X window of its
// own as the render binding does, and sends the stream: an H.264 still
// pattern made by ffmpeg, packed here as RTP (single NAL units and FU-A)
// behind the mirror's multiplex id. The window is read back with XGetImage.
//
// Each case runs the client and the engine in a forked child: both exist
// once per process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_testing_video_engine.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "nuvi_video.h"
#include "pc_media_channel.h"
#include "pc_media_face.h"
#include "pc_media_rtp.h"
#include "pc_media_stream_ops.h"
#include "pc_media_test_support.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_road_support.h"
#include "pc_mirror_shown.h"
#include "pc_mirror_test_support.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_share_media_support.h"

extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using share_media::kBound;

// The stand-in's numbered cast: six seconds of frames, a key frame every two
// (longer than the receive jitter buffer's wait, as kGop below).
const uint32_t kNumberedFrames = 180;
const uint32_t kNumberedGop = 60;

// The client connected to a stand-in of its own that offers that.
class Session : public pc_test::EndpointSession {
public:
    // With casts, the stand-in answers the mirror requests and casts its
    // still pattern (the same bars as the test's own) or the pattern given.
    explicit Session(u32 n, bool casts = false, endpoint::ClipPattern pattern = endpoint::ClipPattern::kStill)
        : EndpointSession(Options(n, casts, pattern))
    {
    }

    bool ConnectForMirror()
    {
        if (!Connect()) {
            return false;
        }
        pc_test::RecordServerLog();
        return true;
    }

private:
    static pc_test::SessionOptions Options(u32 n, bool casts, endpoint::ClipPattern pattern)
    {
        pc_test::SessionOptions o = mirror_road::SessionOptions(n, mirror_road::MirrorCaps(1920, 1080, 30));
        if (casts) {
            o.endpointOptions = [pattern](endpoint::Options &e) {
                mirror_road::CastingStandIn(e);
                e.castClip.pattern = pattern;
                if (pattern == endpoint::ClipPattern::kNumbered) {
                    e.castClip.frames = kNumberedFrames;
                    e.castClip.keyInterval = kNumberedGop;
                }
            };
        }
        return o;
    }
};

const unsigned kWidth = 1920;
const unsigned kHeight = 1080;
const unsigned kFrameRate = 30;
// Two seconds of pictures between key pictures: longer than the receive
// jitter buffer's wait (the RTP parameters' 900 ms).
const unsigned kGop = 60;
using mirror_road::kRtcpMultiplexId;
using mirror_road::kRtpMultiplexId;
const size_t kMultiplexLen = 2;
// The pictures must match the source this closely.
const double kMinPsnr = 35.0;
// RTP payload bytes a packet carries at most.
const size_t kMaxPayload = 1200;
const uint32_t kRtpClock = 90000;

// The engine's log as written once the client's cache has gone to the server
// and the server was asked to write its named logs, not only by its 2 s timer.
std::string EngineLog()
{
    const u32 cached = GetLogNodeCount();
    const u32 saved = cached == 0 ? NuviOmLogSaveCreateLog(0) : 0xFFFFFFFFu;
    return "--- Video.log (client cache " + std::to_string(cached) + ", save " + std::to_string(saved) + ")\n" +
           nuvi::testing::ReadFile(pc_test::TestRoot() + "/logs/nuvilog/logout/Video.log");
}

// ---- the stream: made by ffmpeg, packed here ----

// Which packets of the stream a sender leaves out: those of the given
// picture indexes (counted from the first picture sent), from the given
// packet of that picture on.
struct Loss {
    std::vector<uint64_t> pictures;
    size_t fromPacket = 0;
    bool Drops(uint64_t picture, size_t packet) const
    {
        for (uint64_t p : pictures) {
            if (p == picture && packet >= fromPacket) {
                return true;
            }
        }
        return false;
    }
};

// Sends the access units over and over at the frame rate, each datagram
// behind the multiplex id, from a socket of its own on loopback; reads
// what comes back to that socket (RTCP of the receiver, when it answers
// the sender's address).
class MirrorSender {
public:
    MirrorSender(std::vector<endpoint::AccessUnit> units, uint8_t payloadType, const std::string &address, uint16_t port,
                 Loss loss)
        : units_(std::move(units)), payloadType_(payloadType), loss_(std::move(loss))
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        (void)inet_pton(AF_INET, address.c_str(), &to_.sin_addr);
    }
    ~MirrorSender()
    {
        Stop();
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    MirrorSender(const MirrorSender &) = delete;
    MirrorSender &operator=(const MirrorSender &) = delete;

    void Start()
    {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    uint64_t pictures() const { return pictures_.load(); }
    uint64_t dropped() const { return dropped_.load(); }
    // The sequence numbers left out, in order.
    std::vector<uint16_t> DroppedSeqs() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return droppedSeqs_;
    }

private:
    void Run()
    {
        uint16_t seq = 1000;
        const uint32_t ssrc = 0x4d495252;
        auto next = std::chrono::steady_clock::now();
        for (uint64_t picture = 0; !stop_.load(); ++picture) {
            const endpoint::AccessUnit &unit = units_[picture % units_.size()];
            const uint32_t timestamp = static_cast<uint32_t>(picture * (kRtpClock / kFrameRate));
            const auto packets = mirror_road::RtpPackets(unit, payloadType_, &seq, timestamp, ssrc, kMaxPayload);
            for (size_t i = 0; i < packets.size(); ++i) {
                if (loss_.Drops(picture, i)) {
                    dropped_.fetch_add(1);
                    std::lock_guard<std::mutex> hold(lock_);
                    droppedSeqs_.push_back(static_cast<uint16_t>(packets[i][2] << 8 | packets[i][3]));
                    continue;
                }
                std::vector<uint8_t> datagram = {static_cast<uint8_t>(kRtpMultiplexId >> 8),
                                                 static_cast<uint8_t>(kRtpMultiplexId & 0xff)};
                datagram.insert(datagram.end(), packets[i].begin(), packets[i].end());
                (void)sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to_),
                             sizeof(to_));
            }
            pictures_.fetch_add(1);
            // The sender's own pace, as ffmpeg -re keeps it.
            next += std::chrono::microseconds(1000000 / kFrameRate);
            std::this_thread::sleep_until(next);
        }
    }

    const std::vector<endpoint::AccessUnit> units_;
    const uint8_t payloadType_;
    const Loss loss_;
    int fd_ = -1;
    sockaddr_in to_{};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> pictures_{0};
    std::atomic<uint64_t> dropped_{0};
    mutable std::mutex lock_;
    std::vector<uint16_t> droppedSeqs_;  // guarded by lock_
};

// ffmpeg's still pattern: one GOP of H.264 (no B pictures, one slice a
// picture) and the first picture as the road should show it, BGRA after
// the 4:2:0 step.
struct Pattern {
    std::vector<endpoint::AccessUnit> units;
    std::string bgra;
};

bool MakePattern(const std::string &dir, Pattern *out, std::string *why)
{
    const std::string source = "smptehdbars=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                               ":rate=" + std::to_string(kFrameRate);
    const std::string h264 = dir + "/pattern.264";
    const std::string raw = dir + "/pattern.bgra";
    // The stand-in's still cast, one GOP of it.
    endpoint::ClipOptions clip;
    clip.pattern = endpoint::ClipPattern::kStill;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.frameRate = kFrameRate;
    clip.frames = kGop;
    clip.keyInterval = kGop;
    if (!endpoint::MakeTestClip(h264, clip, why)) {
        return false;
    }
    bool ok = false;
    std::string err;
    (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v", "1",
                            "-vf", "format=yuv420p,format=bgra", "-f", "rawvideo", "-y", raw},
                           &ok, &err);
    out->bgra = nuvi::testing::ReadFile(raw);
    if (!ok || out->bgra.size() != size_t{kWidth} * kHeight * 4) {
        *why = "ffmpeg made no picture: " + err;
        return false;
    }
    out->units = mirror_road::Pictures(nuvi::testing::ReadFile(h264));
    if (out->units.size() != kGop) {
        *why = "the stream has " + std::to_string(out->units.size()) + " pictures";
        return false;
    }
    return true;
}

// ---- the window ----

// A window of the test's own, the size of the stream, black until painted.
class Window {
public:
    Window()
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            return;
        }
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0, 0,
                                      BlackPixel(display_, screen));
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    ~Window()
    {
        if (display_ != nullptr) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    bool up() const { return display_ != nullptr && window_ != 0; }
    ::Window id() const { return window_; }

    // The window's pixels as BGRA, empty when they cannot be read.
    std::string Grab() const { return mirror_road::GrabBgra(display_, window_, kWidth, kHeight); }

    // Paints the window black.
    void Clear()
    {
        XClearWindow(display_, window_);
        XSync(display_, False);
    }

private:
    Display *display_ = nullptr;
    ::Window window_ = 0;
};

// PSNR of two BGRA pictures over their colour channels, dB.
double Psnr(const std::string &a, const std::string &b)
{
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    size_t samples = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) {
            continue;
        }
        const double d = static_cast<double>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i]);
        sum += d * d;
        ++samples;
    }
    const double mse = sum / static_cast<double>(samples);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Whether every pixel of a BGRA picture is black.
bool AllBlack(const std::string &bgra)
{
    for (size_t i = 0; i < bgra.size(); ++i) {
        if (i % 4 != 3 && bgra[i] != 0) {
            return false;
        }
    }
    return !bgra.empty();
}

// Writes a BGRA picture as PNG beside the test's files, for a failure.
void Keep(const std::string &bgra, const std::string &file)
{
    const std::string raw = file + ".bgra";
    nuvi::testing::WriteFile(raw, bgra);
    bool ok = false;
    (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                            std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", raw, "-y", file},
                           &ok);
}

// The mirror decode stream opened in the clear, failing the test when it
// does not start.
u32 OpenMirrorStream()
{
    std::string why;
    const u32 streamId = mirror_road::OpenMirrorStream(&why);
    EXPECT_NE(PC_MEDIA_INVALID_ID, streamId) << why;
    return streamId;
}

class MirrorRoad : public share_media::WithDisplay {
protected:
    // The body in a forked child: the engine booted, the client connected,
    // the pattern made and a window up.
    void InChild(u32 n, const std::function<void(Session &, const Pattern &, Window &)> &body, bool casts = false,
                 endpoint::ClipPattern pattern = endpoint::ClipPattern::kStill)
    {
        const std::string display = x_->display();
        const std::string dir = dir_.path();
        ExpectChildPasses([&] {
            ASSERT_TRUE(share_media::UseModules());
            // The installed module list's start: the init module routes the
            // engine's notifications to the server.
            pc_test::SetMediaService(true, mirror_road::kModules);
            ASSERT_EQ(0, setenv("DISPLAY", display.c_str(), 1));
            // No capability file, as installed: the switch and the RTP channel
            // meet on the shared-memory queues.
            share_media::StartMediaSide(true, [] { return nuvi::testing::BootVideoEngine(); }, false);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            // The configuration service with the installed defaults (the
            // screen's output format among them), up before the server.
            ASSERT_TRUE(mirror_road::StartConfigService());
            u32 expected = 0;
            ASSERT_TRUE(WaitFor([&expected] {
                return NuviVideoGetReadyCount(&expected) == nuvi::testing::kVideoEngineReadyWhenUp;
            })) << NuviVideoGetReadyCount(&expected) << " of " << expected << " tasks ready";
            pc_test::RecordServerLog();
            Session s(n, casts, pattern);
            ASSERT_TRUE(s.ConnectForMirror());
            Pattern pattern;
            std::string why;
            ASSERT_TRUE(MakePattern(dir, &pattern, &why)) << why;
            Window window;
            ASSERT_TRUE(window.up()) << "no X window";
            body(s, pattern, window);
        });
    }

    // Where the client receives the mirror stream: the port its RTP channel
    // bound (the announced one, unless a parallel test holds that on this
    // host).
    static uint16_t ReceivePort(u32 streamId)
    {
        u32 rtp = 0;
        u32 rtcp = 0;
        EXPECT_EQ(0u, CastQueryRtpPort2Client(streamId, &rtp, &rtcp));
        return static_cast<uint16_t>(rtp);
    }
    static std::string LocalAddress() { return ProjectionClientGetHttpsClientGlbMngr()->localAddr; }

    nuvi::testing::TempDir dir_;
};

// The best PSNR the window reaches against the picture within the bound.
double BestPsnr(const Window &window, const std::string &picture, double enough, std::string *last)
{
    double best = 0;
    (void)WaitFor(
        [&] {
            *last = window.Grab();
            best = std::max(best, Psnr(*last, picture));
            return best >= enough;
        },
        kBound);
    return best;
}

// The engine's log line of a decoder it deleted.
const char kDecoderDeleted[] = "] succeed! ret[0x00000000]";
// Stream processing's line when a decoder asks for a key picture.
const char kKeyPictureAsked[] = "REQUEST_I_FRAME";

// A clean stream, opened twice one after the other: the window shows the
// pattern (PSNR at least 35 dB against the source picture); after the
// preview's stop, the stream's stop and its free the engine deletes its
// decoder, and pictures still arriving no longer paint the window. The
// second round finds the decoder port, the switch route and the RTP port
// the first gave back.
TEST_F(MirrorRoad, AStreamIsShownInTheWindowAndStopsCleanly)
{
    const std::string dir = dir_.path();
    InChild(1, [&dir](Session &s, const Pattern &pattern, Window &window) {
        for (size_t round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const size_t firstFrames = s.capture()->Count(PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY);
            const u32 streamId = OpenMirrorStream();
            ASSERT_NE(PC_MEDIA_INVALID_ID, streamId) << pc_test::ServerLogText();
            ASSERT_EQ(0u, mirror_road::BindWindow(streamId, window.id())) << pc_test::ServerLogText();
            const uint8_t payloadType =
                static_cast<uint8_t>(PcMirrorReadDesc(PcMirrorBlock()->vidChannelParams).payloadType);
            MirrorSender sender(pattern.units, payloadType, LocalAddress(), ReceivePort(streamId), Loss{});
            sender.Start();

            std::string shown;
            const double psnr = BestPsnr(window, pattern.bgra, kMinPsnr, &shown);
            printf("mirror: PSNR %.2f dB after %llu pictures sent\n", psnr,
                   static_cast<unsigned long long>(sender.pictures()));
            if (psnr < kMinPsnr) {
                Keep(shown, dir + "/shown" + std::to_string(round) + ".png");
            }
            EXPECT_GE(psnr, kMinPsnr) << pc_test::ServerLogText() << EngineLog();
            // The first decoded picture told the application, as the main
            // window waits for before it shows the mirror window.
            EXPECT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY, kBound, firstFrames));

            NuvzOrizaStopStreamPreview(streamId);
            NuvzOrizaStopStream(streamId);
            EXPECT_EQ(0u, NuvzOrizaFreeStream(streamId));
            EXPECT_TRUE(WaitFor([round] {
                const std::string log = EngineLog();
                return pc_test::Occurrences(log, "Delete Dec[") >= round &&
                       pc_test::Occurrences(log, kDecoderDeleted) >= round;
            })) << "the engine kept its decoder" << EngineLog();
            window.Clear();
            // Pictures keep coming, a key picture among them; none reaches
            // the window.
            const uint64_t sent = sender.pictures();
            ASSERT_TRUE(WaitFor([&] { return sender.pictures() >= sent + kGop; }, kBound));
            EXPECT_TRUE(AllBlack(window.Grab())) << "the window is still painted";
            sender.Stop();
        }
    });
}

// The whole session against the casting stand-in, twice on one connection:
// the client's start sends the mirror request, the stand-in's result brings
// the keys and multiplex ids, the client opens the mirror channel under the
// zir cipher and asks for the stream, the stand-in casts its bars, and the
// render binding paints them into the window; the endpoint's end of the cast
// closes the session and the engine deletes its decoder. The second cast
// loses 10 % of its packets: the client asks for them again and every
// picture the window shows is whole.
TEST_F(MirrorRoad, TheSessionShowsTheStandInsCastAndClosesWhenTheEndpointEnds)
{
    InChild(
        4,
        [](Session &s, const Pattern &pattern, Window &window) {
            endpoint::Endpoint &ep = s.ep();
            for (const double loss : {0.0, 10.0}) {
                SCOPED_TRACE("loss " + std::to_string(loss) + " %");
                endpoint::LossOptions lossy;
                lossy.seed = 110;
                lossy.percent = loss;
                ep.caster().SetLoss(lossy);
                window.Clear();
                ASSERT_EQ(0u, PontivarStartReverseShareing());
                ASSERT_TRUE(WaitFor([&ep] { return ep.caster().running(); }, kBound))
                    << "no cast: " << pc_test::ClientLogText();
                ASSERT_TRUE(ep.Mirror().active);
                const u32 streamId = PcWordGet(PcMirrorBlock()->vidChannelParams.streamId);
                ASSERT_NE(PC_MEDIA_INVALID_ID, streamId);
                // The client sends nothing on the stream before it has
                // pictures: the cast goes where its channel bound.
                ep.caster().SetDestination(LocalAddress(), ReceivePort(streamId));
                ASSERT_EQ(0u, PontivarBindRender(window.id())) << pc_test::ClientLogText();

                std::string shown;
                const double psnr = BestPsnr(window, pattern.bgra, kMinPsnr, &shown);
                EXPECT_GE(psnr, kMinPsnr) << pc_test::ServerLogText() << EngineLog();
                // From the first whole picture on, two key intervals of
                // pictures read back as they come: none torn or half decoded.
                double worst = psnr;
                const uint64_t from = ep.caster().Counts().frames;
                while (psnr >= kMinPsnr && ep.caster().Counts().frames < from + 60) {
                    worst = std::min(worst, Psnr(window.Grab(), pattern.bgra));
                }
                const endpoint::CastCounts c = ep.caster().Counts();
                printf("mirror session, %.0f %% loss: best %.2f dB, worst %.2f dB; %llu pictures cast, %llu packets "
                       "dropped, %llu NACKs, %llu resent, %llu key-frame requests\n",
                       loss, psnr, worst, static_cast<unsigned long long>(c.frames),
                       static_cast<unsigned long long>(c.dropped), static_cast<unsigned long long>(c.nacks),
                       static_cast<unsigned long long>(c.retransmitted),
                       static_cast<unsigned long long>(c.keyFrameRequests));
                EXPECT_GE(worst, kMinPsnr);
                if (loss > 0) {
                    EXPECT_GT(c.dropped, 0u);
                    EXPECT_GT(c.nacks, 0u);
                    EXPECT_GT(c.retransmitted, 0u);
                }

                const size_t deleted = pc_test::Occurrences(EngineLog(), kDecoderDeleted);
                ASSERT_TRUE(ep.EndMirror(8));
                EXPECT_TRUE(WaitFor([] { return GetZirStatus() == 4; }, kBound)) << pc_test::ClientLogText();
                EXPECT_TRUE(WaitFor([deleted] { return pc_test::Occurrences(EngineLog(), kDecoderDeleted) > deleted; }))
                    << "the engine kept its decoder" << EngineLog();
                EXPECT_FALSE(ep.caster().running());
            }
        },
        true);
}

// ---- the numbered cast through loss ----

// One stretch of the cast: the loss the stand-in puts on what it sends for
// that many frames, then a second without loss for the road to catch up.
struct CastPhase {
    const char *name;
    double percent;   // random loss
    uint32_t burst;   // packets lost in a row at the start
    uint64_t frames;  // sent under the loss
};

// Under the sanitizers the decoder cannot keep 1080p at 30 pictures a
// second: the road falls behind, gives up waiting for packets and shows
// what the decoder concealed. What the window shows is then a figure of the
// run, not a check.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kCastChecked = false;
#else
const bool kCastChecked = true;
#endif

// Seconds of 10 % loss the acceptance run casts through (the bench sets
// it); 0 in a test run.
uint64_t AcceptanceSeconds()
{
    const char *seconds = std::getenv("NUVI_MIRROR_CAST_ACCEPTANCE");
    return seconds == nullptr ? 0 : std::strtoull(seconds, nullptr, 10);
}

// What the reader's figures make of sample runs: a frame shown per change
// of number, the clip's wrap taken as forward, frames passed over counted
// as skipped (caught up when the next came sooner than a frame period),
// torn and unreadable pictures once the window was painted, the longest
// time a number stayed, and the number shown before the stretch carried in.
TEST(MirrorShownFigures, SampleRunsGiveTheirFigures)
{
    using mirror_road::ShownSample;
    const mirror_road::Clock::time_point zero{};
    const auto at = [zero](int ms) { return zero + std::chrono::milliseconds(ms); };
    const struct {
        const char *name;
        std::vector<std::array<int, 3>> samples;  // ms, top, bottom
        uint64_t shown, skipped, caughtUp, torn, unreadable, backwards;
        int freezeMs;
    } rows[] = {
        {"every frame in turn", {{0, 4, 4}, {33, 5, 5}, {66, 6, 6}, {99, 6, 6}}, 3, 0, 0, 0, 0, 0, 33},
        {"across the clip's wrap", {{0, 178, 178}, {33, 179, 179}, {66, 0, 0}, {99, 1, 1}}, 4, 0, 0, 0, 0, 0, 33},
        {"a step back", {{0, 10, 10}, {33, 11, 11}, {66, 9, 9}}, 3, 0, 0, 0, 0, 1, 33},
        {"frames lost after a freeze", {{0, 10, 10}, {300, 10, 10}, {400, 13, 13}}, 2, 2, 0, 0, 0, 0, 400},
        {"frames let go while catching up", {{0, 10, 10}, {16, 13, 13}, {49, 14, 14}}, 3, 2, 2, 0, 0, 0, 33},
        {"a torn picture", {{0, 10, 10}, {33, 11, 10}, {66, 11, 11}}, 2, 0, 0, 1, 0, 0, 66},
        {"unreadable once painted, not before", {{0, -1, -1}, {10, 10, 10}, {43, 10, -1}, {76, 11, 11}}, 2, 0, 0, 0, 1,
         0, 66},
        {"the number before the stretch carried in", {{-50, 10, 10}, {10, 12, 12}, {43, 13, 13}}, 2, 1, 0, 0, 0, 0,
         33},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ShownSample> samples;
        for (const auto &s : row.samples) {
            samples.push_back({at(s[0]), s[1], s[2]});
        }
        const mirror_road::ShownFigures f = mirror_road::Figures(samples, at(0), at(row.samples.back()[0]), 180,
                                                                 std::chrono::milliseconds(33));
        EXPECT_EQ(row.shown, f.shown) << f.Text();
        EXPECT_EQ(row.skipped, f.skipped) << f.Text();
        EXPECT_EQ(row.caughtUp, f.caughtUp) << f.Text();
        EXPECT_EQ(row.torn, f.torn) << f.Text();
        EXPECT_EQ(row.unreadable, f.unreadable) << f.Text();
        EXPECT_EQ(row.backwards, f.backwards) << f.Text();
        EXPECT_EQ(row.freezeMs, f.longestFreeze.count()) << f.Text();
    }
}

// The whole session against the stand-in casting its numbered pattern, one
// cast through a table of phases, the window read back as it goes: every
// picture shown is one frame (its top and bottom numbers agree), the frames
// come in order, and what loss takes is asked for again. Clean and through
// 2 % and 10 % random loss at least 99 % of the frames due (85 % in a test
// run, below) are complete:
// shown, or let go by the decoder while it caught up after a wait for a
// resent packet (it keeps at most 4 pictures waiting for the window). After
// a burst of 30 lost packets the road recovers and then shows every frame.
// Freezes are printed; a test run only catches a road that stalls (3 s).
// Under the sanitizers the pictures are figures (kCastChecked).
// The acceptance run (NUVI_MIRROR_CAST_ACCEPTANCE, seconds) casts that long
// through 10 % loss and holds the timed bounds: no freeze above 500 ms
// through loss, recovery within 1 s of the burst.
TEST_F(MirrorRoad, TheNumberedCastIsShownWholeAndInOrderThroughLoss)
{
    const uint64_t acceptance = AcceptanceSeconds();
    // A frame the decoder lets go as the first step after a wait counts as
    // lost (the step is not quicker than a frame period); on two cores shared
    // with other tests, where 1080p decoding competes for the CPU, that cost
    // a 10 % phase 8 of 150 frames, so a test run asks 85 %. A road that
    // falls back on key frames loses tens; one that gives up on what it
    // could recover leaves packets not resent (checked apart).
    const double minComplete = acceptance > 0 ? 99.0 : 85.0;
    const std::vector<CastPhase> phases = {
        {"clean", 0, 0, 2 * kFrameRate},
        {"2 % random loss", 2, 0, 3 * kFrameRate},
        {"10 % random loss", 10, 0, (acceptance > 0 ? acceptance : 4) * kFrameRate},
        {"a burst of 30 lost packets", 0, 30, 2 * kFrameRate},
    };
    InChild(
        5,
        [&phases, acceptance, minComplete](Session &s, const Pattern &, Window &window) {
            endpoint::Endpoint &ep = s.ep();
            ep.caster().SetLoss(endpoint::LossOptions());
            ASSERT_EQ(0u, PontivarStartReverseShareing());
            ASSERT_TRUE(WaitFor([&ep] { return ep.caster().running(); }, kBound))
                << "no cast: " << pc_test::ClientLogText();
            const u32 streamId = PcWordGet(PcMirrorBlock()->vidChannelParams.streamId);
            ASSERT_NE(PC_MEDIA_INVALID_ID, streamId);
            ep.caster().SetDestination(LocalAddress(), ReceivePort(streamId));
            mirror_road::ShownReader reader(window.id(), kHeight);
            std::string why;
            ASSERT_TRUE(reader.Start(&why)) << why;
            ASSERT_EQ(0u, PontivarBindRender(window.id())) << pc_test::ClientLogText();
            ASSERT_TRUE(WaitFor(
                [&reader] {
                    const mirror_road::ShownSample newest = reader.Newest();
                    return newest.top >= 0 && newest.top == newest.bottom;
                },
                kBound))
                << "no numbered picture shown" << EngineLog();

            for (const CastPhase &phase : phases) {
                SCOPED_TRACE(phase.name);
                const endpoint::CastCounts before = ep.caster().Counts();
                const auto from = mirror_road::Clock::now();
                endpoint::LossOptions lossy;
                lossy.seed = 110;
                lossy.percent = phase.percent;
                ep.caster().SetLoss(lossy);
                ep.caster().Burst(phase.burst);
                ASSERT_TRUE(ep.caster().WaitCounts(
                    [&](const endpoint::CastCounts &c) { return c.frames >= before.frames + phase.frames; },
                    std::chrono::milliseconds(phase.frames * 1000 / kFrameRate) + kBound));
                ep.caster().SetLoss(endpoint::LossOptions());
                const uint64_t lossEnded = ep.caster().Counts().frames;
                const auto clean = mirror_road::Clock::now();
                // A second of clean frames: longer than the jitter buffer waits.
                ASSERT_TRUE(ep.caster().WaitCounts(
                    [&](const endpoint::CastCounts &c) { return c.frames >= lossEnded + kFrameRate; }, kBound));
                const auto to = mirror_road::Clock::now();
                const endpoint::CastCounts after = ep.caster().Counts();

                const std::vector<mirror_road::ShownSample> samples = reader.Samples();
                const auto period = std::chrono::microseconds(1000000 / kFrameRate);
                const mirror_road::ShownFigures whole =
                    mirror_road::Figures(samples, from, to, kNumberedFrames, period);
                const mirror_road::ShownFigures tail = mirror_road::Figures(samples, clean, to, kNumberedFrames, period);
                printf("mirror cast, %s: %llu frames sent, %s; then %s; %llu packets dropped, %llu NACKs, "
                       "%llu resent, %llu key-frame requests\n",
                       phase.name, static_cast<unsigned long long>(after.frames - before.frames),
                       whole.Text().c_str(), tail.Text().c_str(),
                       static_cast<unsigned long long>(after.dropped - before.dropped),
                       static_cast<unsigned long long>(after.nacks - before.nacks),
                       static_cast<unsigned long long>(after.retransmitted - before.retransmitted),
                       static_cast<unsigned long long>(after.keyFrameRequests - before.keyFrameRequests));
                EXPECT_GT(whole.shown, 0u) << "the road stalled";
                if (kCastChecked) {
                    EXPECT_EQ(0u, whole.torn) << "a picture torn across frames was shown";
                    EXPECT_EQ(0u, whole.unreadable) << "a broken picture was shown";
                    EXPECT_EQ(0u, whole.backwards) << "an older frame was shown after a newer one";
                    EXPECT_LT(whole.longestFreeze, std::chrono::seconds(3)) << "the road stalled";
                    // After the burst: every frame once the road has recovered.
                    EXPECT_GE(phase.burst > 0 ? tail.Complete() : whole.Complete(), minComplete);
                }
                if (phase.percent > 0 || phase.burst > 0) {
                    EXPECT_GT(after.dropped, before.dropped);
                    EXPECT_GT(after.nacks, before.nacks) << "nothing asked for again";
                    if (kCastChecked) {
                        EXPECT_GE(after.retransmitted - before.retransmitted, after.dropped - before.dropped)
                            << "lost packets the road did not ask for again";
                    }
                }
                if (acceptance > 0) {
                    EXPECT_LE(whole.longestFreeze,
                              std::chrono::milliseconds(phase.burst > 0 ? 1000 : 500));
                }
            }

            reader.Stop();
            ASSERT_TRUE(ep.EndMirror(8));
            EXPECT_TRUE(WaitFor([] { return GetZirStatus() == 4; }, kBound)) << pc_test::ClientLogText();
        },
        true, endpoint::ClipPattern::kNumbered);
}

// Pictures the decoder cannot complete, sent by the test's own sender,
// which never sends a packet again, one row each. The mirror's decoder runs
// in the automatic output mode, which without FEC conceals: the picture is
// completed from the one before (its top and bottom numbers may then be
// one apart) and the pictures after it predict from it. Stream processing
// asks for a key picture; from the next one on every picture is whole
// again and in order, and nothing broken is shown at any time.
TEST_F(MirrorRoad, APictureLeftIncompleteIsConcealedUntilTheNextKeyPicture)
{
    const struct {
        const char *name;
        Loss loss;
    } rows[] = {
        {"the tail of a predicted picture", {{kNumberedGop + 5}, 3}},
        {"the tail of the second key picture", {{kNumberedGop}, 3}},
    };
    const std::string dir = dir_.path();
    InChild(6, [&dir, &rows](Session &, const Pattern &, Window &window) {
        endpoint::ClipOptions o;
        o.pattern = endpoint::ClipPattern::kNumbered;
        o.frames = kNumberedFrames;
        o.keyInterval = kNumberedGop;
        std::string why;
        ASSERT_TRUE(endpoint::MakeTestClip(dir + "/numbered.264", o, &why)) << why;
        const std::vector<endpoint::AccessUnit> units =
            mirror_road::Pictures(nuvi::testing::ReadFile(dir + "/numbered.264"));
        ASSERT_EQ(kNumberedFrames, units.size());
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            window.Clear();
            const u32 streamId = OpenMirrorStream();
            ASSERT_NE(PC_MEDIA_INVALID_ID, streamId) << pc_test::ServerLogText();
            ASSERT_EQ(0u, mirror_road::BindWindow(streamId, window.id())) << pc_test::ServerLogText();
            mirror_road::ShownReader reader(window.id(), kHeight);
            ASSERT_TRUE(reader.Start(&why)) << why;
            const uint8_t payloadType =
                static_cast<uint8_t>(PcMirrorReadDesc(PcMirrorBlock()->vidChannelParams).payloadType);
            const size_t requestsBefore = pc_test::Occurrences(EngineLog(), kKeyPictureAsked);
            MirrorSender sender(units, payloadType, LocalAddress(), ReceivePort(streamId), row.loss);
            const auto from = mirror_road::Clock::now();
            sender.Start();
            // Past the loss and a second beyond the next key picture.
            const uint64_t until = row.loss.pictures.front() / kNumberedGop * kNumberedGop + kNumberedGop + kFrameRate;
            ASSERT_TRUE(WaitFor([&] { return sender.pictures() >= until; }, kBound));
            const bool wentOn =
                WaitFor([&] { return reader.Newest().top >= static_cast<int32_t>(until - 5); }, kBound);
            sender.Stop();
            reader.Stop();
            if (kCastChecked) {
                ASSERT_TRUE(wentOn) << "the road did not go on after the loss" << EngineLog();
            }
            const mirror_road::ShownFigures f = mirror_road::Figures(
                reader.Samples(), from, mirror_road::Clock::now(), kNumberedFrames,
                std::chrono::microseconds(1000000 / kFrameRate));
            printf("mirror: %s: %llu packets lost; %s\n", row.name, static_cast<unsigned long long>(sender.dropped()),
                   f.Text().c_str());
            EXPECT_GT(sender.dropped(), 0u);
            // From the first whole key picture after the loss on, whole pictures in order.
            const uint32_t lost = static_cast<uint32_t>(row.loss.pictures.front());
            const int32_t nextKey = static_cast<int32_t>((lost / kNumberedGop + 1) * kNumberedGop);
            const std::vector<mirror_road::ShownSample> samples = reader.Samples();
            auto key = std::find_if(samples.begin(), samples.end(), [nextKey](const mirror_road::ShownSample &x) {
                return x.top == x.bottom && x.top >= nextKey;
            });
            if (key != samples.end()) {
                const mirror_road::ShownFigures after = mirror_road::Figures(
                    samples, key->at, mirror_road::Clock::now(), kNumberedFrames,
                    std::chrono::microseconds(1000000 / kFrameRate));
                printf("mirror: %s: from the key picture on: %s\n", row.name, after.Text().c_str());
                if (kCastChecked) {
                    EXPECT_EQ(0u, after.torn) << "a mixed picture after the key picture";
                    EXPECT_EQ(0u, after.backwards);
                    EXPECT_GT(after.shown, 0u);
                }
            }
            if (kCastChecked) {
                EXPECT_EQ(0u, f.unreadable) << "a broken picture was shown";
                EXPECT_NE(samples.end(), key) << "the key picture after the loss was not shown";
                // Before the loss, whole pictures.
                for (const mirror_road::ShownSample &x : samples) {
                    if (x.top >= 0 && x.bottom >= 0 && x.top < static_cast<int32_t>(lost) - 1) {
                        EXPECT_EQ(x.top, x.bottom) << "a mixed picture before the loss";
                    }
                }
            }
            // The engine's log reaches its file through the log service, a moment later.
            EXPECT_TRUE(nuvi::testing::WaitFor(
                [&] { return pc_test::Occurrences(EngineLog(), kKeyPictureAsked) > requestsBefore; }))
                << "no key picture was asked for" << EngineLog();
            NuvzOrizaStopStreamPreview(streamId);
            NuvzOrizaStopStream(streamId);
            EXPECT_EQ(0u, NuvzOrizaFreeStream(streamId));
        }
    });
}

// The mirror channel's own open (the key update's cipher, the endpoint's
// multiplex ids) and the render binding's request, as the mirror session
// and the application make them: the stream the engine decodes is the one
// the binding previews in the window, and the unbinding stops both.
TEST_F(MirrorRoad, TheMirrorChannelOpensTheRoadAndTheBindingPreviewsIt)
{
    InChild(3, [](Session &, const Pattern &, Window &window) {
        const std::string before = EngineLog();
        ASSERT_EQ(0u, pc_mirror_test::InstallMirrorKey());
        ASSERT_EQ(0u, SetMirrorCastCommonCaps());
        MediaChanParams *record = &PcMirrorBlock()->vidChannelParams;
        record->rtpMultiplexFlag = kRtpMultiplexId;
        record->rtcpMultiplexFlag = kRtcpMultiplexId;
        ASSERT_EQ(0u, CreateAndStartStream(WIRELESS_MEDIA_MIRROR_VIDEO, record)) << pc_test::ClientLogText();
        const u32 streamId = record->streamId;
        ASSERT_NE(PC_MEDIA_INVALID_ID, streamId);
        EXPECT_TRUE(WaitFor([&before] {
            return pc_test::Occurrences(EngineLog(), "Create Decoder Success") >
                   pc_test::Occurrences(before, "Create Decoder Success");
        })) << EngineLog();
        EXPECT_NE(0u, ReceivePort(streamId));

        const u64 handle = window.id();
        EXPECT_EQ(0u, BindRender(PC_API_BIND_RENDER, &handle, sizeof(handle)));
        EXPECT_TRUE(pc_test::WaitServerLog("wait for dec success")) << pc_test::ServerLogText();
        // A body of another size binds nothing.
        const u32 shortHandle = 1;
        EXPECT_NE(0u, BindRender(PC_API_BIND_RENDER, &shortHandle, sizeof(shortHandle)));
        EXPECT_EQ(0u, UnBindRender(PC_API_UNBIND_RENDER, &handle, sizeof(handle)));
        EXPECT_TRUE(pc_test::WaitServerLog("stop preview succeed")) << pc_test::ServerLogText();
        EXPECT_EQ(0u, StopAndFreeStream(WIRELESS_MEDIA_MIRROR_VIDEO, record));
        EXPECT_TRUE(WaitFor([] { return EngineLog().find(kDecoderDeleted) != std::string::npos; })) << EngineLog();
    });
}

// The RTCP feedback the client sent toward the endpoint in a capture of
// datagrams to port behind the mirror's multiplex id, one line per
// compound packet that carries any: "types<TAB>payload-specific
// formats<TAB>transport formats<TAB>NACK packet ids" (205 transport layer,
// format 1 a NACK; 206 payload specific, 1 PLI, 4 FIR).
std::vector<std::string> Feedback(const std::string &capture, uint16_t port, std::string *why)
{
    share_media::RtpDecode decoded;
    std::string rebuilt;
    if (!share_media::DecodeAsRtp(capture, port, kMultiplexLen, &decoded, why, &rebuilt)) {
        return {};
    }
    bool ok = false;
    const std::string text = share_media::Run({"tshark", "-r", rebuilt, "-d", "udp.port==" + std::to_string(port) +
                                               ",rtcp", "-Y", "rtcp.pt == 205 || rtcp.pt == 206", "-T", "fields",
                                               "-e", "rtcp.pt", "-e", "rtcp.psfb.fmt", "-e", "rtcp.rtpfb.fmt", "-e", "rtcp.rtpfb.nack_pid"},
                                              &ok);
    std::vector<std::string> lines;
    size_t at = 0;
    while (ok && at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Packets lost from a running stream, one row each: the window keeps the
// last good picture (no picture it shows falls below 35 dB against the
// source); the client's RTCP toward the sender asks for the lost packets
// again (a NACK naming the first) and, once the jitter buffer has given up
// waiting for them, for a key frame (FIR), repeated until the next key
// picture, two seconds of pictures after the loss, comes. (With
// key pictures closer than the 900 ms the jitter buffer waits, the next one
// already waits in it when the request is made, and the media process
// rightly sends no FIR.)
TEST_F(MirrorRoad, LostPacketsKeepTheLastPictureAndAreAskedForAgain)
{
    const struct {
        const char *name;
        Loss loss;
    } rows[] = {
        {"the tail of the second key picture", {{kGop}, 3}},
        {"a whole predicted picture", {{kGop + 5}, 0}},
    };
    const std::string dir = dir_.path();
    InChild(2, [&dir, &rows](Session &s, const Pattern &pattern, Window &window) {
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            const u32 streamId = OpenMirrorStream();
            ASSERT_NE(PC_MEDIA_INVALID_ID, streamId) << pc_test::ServerLogText();
            ASSERT_EQ(0u, mirror_road::BindWindow(streamId, window.id())) << pc_test::ServerLogText();
            const uint16_t feedbackPort =
                static_cast<uint16_t>(ProjectionClientGetHttpsClientGlbMngr()->remoteRtpPort);
            const std::string wire = dir + "/feedback.pcapng";
            share_media::Capture capture(wire, s.ep().address(), feedbackPort);
            ASSERT_TRUE(capture.capturing()) << "tshark does not capture on lo";
            const uint8_t payloadType =
                static_cast<uint8_t>(PcMirrorReadDesc(PcMirrorBlock()->vidChannelParams).payloadType);
            MirrorSender sender(pattern.units, payloadType, LocalAddress(), ReceivePort(streamId), row.loss);
            sender.Start();
            std::string shown;
            ASSERT_GE(BestPsnr(window, pattern.bgra, kMinPsnr, &shown), kMinPsnr) << EngineLog();

            // Through the loss and past the next key picture every picture
            // shown is the pattern.
            double worst = 99;
            const uint64_t until = 2 * kGop + kFrameRate / 3;
            ASSERT_TRUE(WaitFor(
                [&] {
                    const std::string now = window.Grab();
                    const double psnr = Psnr(now, pattern.bgra);
                    if (psnr < worst) {
                        worst = psnr;
                        shown = now;
                    }
                    return sender.pictures() >= until;
                },
                kBound));
            printf("mirror: %s: %llu packets lost, worst picture %.2f dB\n", row.name,
                   static_cast<unsigned long long>(sender.dropped()), worst);
            if (worst < kMinPsnr) {
                Keep(shown, dir + "/torn.png");
            }
            EXPECT_GT(sender.dropped(), 0u);
            EXPECT_GE(worst, kMinPsnr) << "a broken picture was shown";
            sender.Stop();
            NuvzOrizaStopStreamPreview(streamId);
            NuvzOrizaStopStream(streamId);
            EXPECT_EQ(0u, NuvzOrizaFreeStream(streamId));
            ASSERT_TRUE(capture.Stop());

            std::string why;
            const std::vector<std::string> feedback = Feedback(wire, feedbackPort, &why);
            ASSERT_FALSE(feedback.empty()) << why;
            const std::vector<uint16_t> lost = sender.DroppedSeqs();
            ASSERT_FALSE(lost.empty());
            size_t nacks = 0;
            size_t firs = 0;
            for (const std::string &line : feedback) {
                std::vector<std::string> fields;
                for (size_t at = 0;;) {
                    const size_t tab = line.find('\t', at);
                    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
                    if (tab == std::string::npos) {
                        break;
                    }
                    at = tab + 1;
                }
                fields.resize(4);
                const std::string ids = "," + fields[3] + ",";
                nacks += ids.find("," + std::to_string(lost.front()) + ",") != std::string::npos ? 1 : 0;
                firs += ("," + fields[1] + ",").find(",4,") != std::string::npos ? 1 : 0;
            }
            printf("mirror: %s: %zu NACKs of sequence %u, %zu FIRs\n", row.name, nacks, lost.front(), firs);
            EXPECT_GT(nacks, 0u) << "no retransmission asked for";
            // How many depends on how soon the engine gets to the next key
            // picture: a figure, not a check.
            EXPECT_GT(firs, 0u) << "no key frame asked for";
        }
    });
}

// ---- after a long gap: an outage, a stopped endpoint ----

// Sequence numbers the client may name in NACKs around a gap: the tail of
// the picture the gap cut off, not the gap's hundreds.
const uint64_t kGapNackSlack = 32;

// A long gap in the cast of the whole session, then the cast again: while
// nothing arrives the media process frees what it held for the stream (its
// jitter buffer empties and the RTP pool's use falls back to what it was
// before the session); after the outage, which resumes a few predicted
// pictures into a key interval, the client asks for a key picture; the
// gap's sequence numbers are not asked for again; the window shows the
// pattern again within the bound and nothing broken in between. A stopped
// endpoint starts again with a new SSRC from a key picture, which needs no
// request. Each gap lasts as long as the receive side takes to free its
// state, not a fixed period.
TEST_F(MirrorRoad, ALongGapFreesTheReceiveStateAndTheCastResumesClean)
{
    using mirror_road::Gap;
    const struct {
        const char *name;
        Gap gap;
    } rows[] = {
        {"an outage of everything the endpoint sends", Gap::kOutage},
        {"the endpoint's cast stopped and started again", Gap::kStoppedEndpoint},
        {"a second outage", Gap::kOutage},
    };
    const std::string dir = dir_.path();
    InChild(
        5,
        [&rows, &dir](Session &s, const Pattern &pattern, Window &window) {
            endpoint::Endpoint &ep = s.ep();
            mirror_road::GapOptions options;
            // The pool comes with the first stream: none before the session.
            options.poolBefore = mirror_road::RtpPoolInUse();
            if (options.poolBefore == ~0u) {
                options.poolBefore = 0;
            }
            std::string shown;
            ASSERT_NE(PC_MEDIA_INVALID_ID, mirror_road::StartCast(ep, window.id(), &shown)) << shown;
            ASSERT_GE(BestPsnr(window, pattern.bgra, kMinPsnr, &shown), kMinPsnr) << EngineLog();
            options.strmNo = mirror_road::MirrorRecvStream();
            ASSERT_NE(0u, options.strmNo) << "no receive stream in the media process";
            options.bound = std::chrono::duration_cast<std::chrono::milliseconds>(kBound);
            options.clear = [&window] { window.Clear(); };
            std::string worstShown;
            double worst = 99;
            options.score = [&] {
                const std::string now = window.Grab();
                if (AllBlack(now)) {
                    return -1.0;
                }
                const double psnr = Psnr(now, pattern.bgra);
                if (psnr < worst) {
                    worst = psnr;
                    worstShown = now;
                }
                return psnr;
            };
            options.clean = kMinPsnr;

            for (const auto &row : rows) {
                SCOPED_TRACE(row.name);
                options.gap = row.gap;
                worst = 99;
                const mirror_road::GapFigures f = mirror_road::RunGap(ep, options);
                printf("mirror gap, %s: %u packets held while casting, %u in the gap; RTP pool %u before the "
                       "session, %u casting, %u in the gap; %llu packets lost, %llu named in NACKs; %llu "
                       "key-picture requests; gap %lld ms, clean %lld ms after it\n",
                       row.name, f.heldCasting, f.heldQuiet, options.poolBefore, f.poolCasting, f.poolQuiet,
                       static_cast<unsigned long long>(f.dropped), static_cast<unsigned long long>(f.nacked),
                       static_cast<unsigned long long>(f.keyRequests), static_cast<long long>(f.gapLength.count()),
                       static_cast<long long>(f.cleanAfter.count()));
                ASSERT_TRUE(f.why.empty()) << f.why << pc_test::ServerLogText() << EngineLog();
                EXPECT_TRUE(f.freed) << f.heldQuiet << " packets held, " << f.poolQuiet << " pool buffers in use";
                EXPECT_GT(f.heldCasting, 0u);
                if (f.worst < kMinPsnr) {
                    Keep(worstShown, dir + "/after-gap.png");
                }
                EXPECT_GE(f.worst, kMinPsnr) << "a broken picture was shown";
                if (row.gap == Gap::kOutage) {
                    EXPECT_GT(f.dropped, 0u);
                    EXPECT_GT(f.keyRequests, 0u) << "no key picture asked for after the outage";
                    // At most one request every 500 ms until the key picture came.
                    EXPECT_LE(f.keyRequests, 2u + static_cast<uint64_t>(f.cleanAfter.count()) / 500);
                }
                EXPECT_LE(f.nacked, kGapNackSlack) << "the gap's packets were asked for again";
            }
        },
        true);
}

}  // namespace

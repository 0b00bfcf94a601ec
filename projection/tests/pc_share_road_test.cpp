// A share on the real libraries end to end: the client against the endpoint
// stand-in on a loopback address of this program's own; its media-control
// server loading the real display, screen, codec, stream and RTP channel
// modules; the media-process server in the same process; and the real video
// engine booted on a thread of it from the configuration files the install
// carries. The engine captures the screen of an Xvfb of the program's own,
// encodes it with our encoder and packs it; the RTP channel module and the
// media process send it, encrypted, to the stand-in's media sink, which opens
// it and writes the video as an Annex B file that ffmpeg decodes.
//
// Each case runs the client and the engine in a forked child: both exist
// once per process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "nuvi_testing.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_video_engine.h"
#include "nuvi_video.h"
#include "pc_channel.h"
#include "pc_media_test_support.h"
#include "pc_share_media_support.h"
#include "pontivar_client.h"

extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using share_media::kBound;
using share_media::Session;

// The share's video payload type, as the codec module gives the encoder.
const uint8_t kVideoPayloadType = 96;
const char kShareFile[] = "share.264";
const size_t kMultiplexIdLen = 2;

// What the sink counted, for a failure's message.
std::string Describe(const endpoint::MediaCounts &c)
{
    std::string text = std::to_string(c.datagrams) + " datagrams: " + std::to_string(c.rtpPackets) + " RTP (" +
                       std::to_string(c.opened) + " opened, " + std::to_string(c.openFailures) + " not), " +
                       std::to_string(c.rtcpPackets) + " RTCP, refused " + std::to_string(c.truncated) +
                       " truncated " + std::to_string(c.oversized) + " oversized " + std::to_string(c.notRtp) +
                       " not RTP\n";
    for (const auto &s : c.bySsrc) {
        char line[256];
        snprintf(line, sizeof(line),
                 "SSRC %#x: %llu packets, %llu opened, pt %u, %llu frames, %llu gaps, %llu access units, "
                 "%llu malformed, file %s\n",
                 s.first, static_cast<unsigned long long>(s.second.packets),
                 static_cast<unsigned long long>(s.second.opened), s.second.payloadType,
                 static_cast<unsigned long long>(s.second.frames), static_cast<unsigned long long>(s.second.gaps),
                 static_cast<unsigned long long>(s.second.accessUnits),
                 static_cast<unsigned long long>(s.second.malformed), s.second.file.c_str());
        text += line;
    }
    return text;
}

// The engine's log as written so far (the engine's log client flushes often
// in tests).
std::string EngineLog()
{
    return "--- Video.log\n" + nuvi::testing::ReadFile(pc_test::TestRoot() + "/logs/nuvilog/logout/Video.log");
}

// The screen's size (share_media::StartDisplay) and the encoder's grant
// (the stand-in's codec information).
const unsigned kWidth = 1920;
const unsigned kHeight = 1080;
const uint32_t kGrantKbps = 4096;

// The root window's picture: a frame of ffmpeg's testsrc2 at the screen's
// size, set as the root window's background by a small X client of the
// test's own, for as long as its connection lives.
class RootPicture {
public:
    RootPicture() = default;
    ~RootPicture()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    RootPicture(const RootPicture &) = delete;
    RootPicture &operator=(const RootPicture &) = delete;

    bool Set(const std::string &dir, std::string *why)
    {
        const std::string raw = dir + "/root.bgra";
        bool ok = false;
        (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight), "-frames:v",
                                "1", "-pix_fmt", "bgra", "-f", "rawvideo", "-y", raw},
                               &ok);
        std::string pixels = nuvi::testing::ReadFile(raw);
        if (!ok || pixels.size() != size_t{kWidth} * kHeight * 4) {
            *why = "ffmpeg made no picture";
            return false;
        }
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            *why = "no X connection";
            return false;
        }
        const int screen = DefaultScreen(display_);
        const Window root = RootWindow(display_, screen);
        XImage *image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0, &pixels[0], kWidth,
                                     kHeight, 32, 0);
        if (image == nullptr) {
            *why = "no X image";
            return false;
        }
        const Pixmap pixmap = XCreatePixmap(display_, root, kWidth, kHeight, 24);
        const GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, kWidth, kHeight);
        image->data = nullptr;  // the string keeps its bytes
        XDestroyImage(image);
        XFreeGC(display_, gc);
        XSetWindowBackgroundPixmap(display_, root, pixmap);
        XClearWindow(display_, root);
        XSync(display_, False);
        return true;
    }

private:
    Display *display_ = nullptr;
};

// A program started in the background, killed and reaped when it goes.
class Background {
public:
    explicit Background(const std::vector<std::string> &args)
    {
        std::vector<char *> argv;
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// The screen as the X server holds it now, without the pointer, as a PNG.
bool TakeScreen(const std::string &file)
{
    bool ok = false;
    (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                            std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", getenv("DISPLAY"),
                            "-frames:v", "1", "-y", file},
                           &ok);
    return ok;
}

// A picture's luma plane, by ffmpeg.
std::string Luma(const std::string &picture, const std::string &file)
{
    bool ok = false;
    (void)share_media::Run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", picture, "-pix_fmt", "gray", "-f", "rawvideo", "-y", file}, &ok);
    return ok ? nuvi::testing::ReadFile(file) : std::string();
}

// The box around the pixels whose luma differs by more than kStrong between
// two pictures, and how many they are.
struct Difference {
    size_t pixels = 0;
    unsigned left = kWidth, top = kHeight, right = 0, bottom = 0;
};
const int kStrong = 96;
Difference StrongDifference(const std::string &a, const std::string &b)
{
    Difference d;
    if (a.size() != size_t{kWidth} * kHeight || b.size() != a.size()) {
        return d;
    }
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            const size_t i = size_t{y} * kWidth + x;
            if (std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i])) > kStrong) {
                ++d.pixels;
                d.left = std::min(d.left, x);
                d.top = std::min(d.top, y);
                d.right = std::max(d.right, x);
                d.bottom = std::max(d.bottom, y);
            }
        }
    }
    return d;
}

// The SPS NAL units tshark reads in the RTP packets of a capture (decoded as
// RTP on port, payload type kVideoPayloadType as H.264), as
// "profile level" lines; the filter narrows them to one profile and level.
std::string ReadableSps(const std::string &capture, uint16_t port, const std::string &narrow, bool *ok)
{
    std::string filter = "h264.nal_unit_hdr == 7 && h264.f == 0 && h264.reserved_zero_2bits == 0";
    if (!narrow.empty()) {
        filter += " && " + narrow;
    }
    return share_media::Run({"tshark", "-r", capture, "-d", "udp.port==" + std::to_string(port) + ",rtp", "-d",
                             "rtp.pt==" + std::to_string(kVideoPayloadType) + ",h264", "-Y", filter, "-T", "fields",
                             "-e", "h264.profile_idc", "-e", "h264.level_id"},
                            ok);
}

// The sink's video stream: the SSRC whose packets went into the share's file.
const endpoint::StreamCounts *Video(const endpoint::MediaCounts &c)
{
    for (const auto &s : c.bySsrc) {
        if (s.second.file == kShareFile) {
            return &s.second;
        }
    }
    return nullptr;
}

uint64_t VideoFrames(const endpoint::MediaCounts &c)
{
    const endpoint::StreamCounts *v = Video(c);
    return v == nullptr ? 0 : v->frames;
}

// The first opened packets of the video, as the endpoint reads them: what a
// clear share would show on the wire.
class ClearPackets {
public:
    void Keep(endpoint::MediaSink &sink)
    {
        sink.SetPayloadCheck([this](const uint8_t *p, size_t n) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (n > 1 && (p[1] & 0x7f) == kVideoPayloadType && packets_.size() < kKept) {
                packets_.emplace_back(p, p + n);
            }
            return true;
        });
    }
    std::vector<std::vector<uint8_t>> Packets() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return packets_;
    }

private:
    static constexpr size_t kKept = 400;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> packets_;  // guarded by mutex_
};

class ShareRoad : public share_media::WithDisplay {
protected:
    // The body in a forked child: the engine booted, the client connected
    // for a share and the root window showing the test picture; before, when
    // given, runs on the session before it connects.
    void InChild(u32 n, const std::function<void(Session &)> &body,
                 const std::function<void(Session &)> &before = nullptr)
    {
        const std::string display = x_->display();
        const std::string media = dir_.path();
        ExpectChildPasses([&] {
            ASSERT_TRUE(share_media::UseModules());
            ASSERT_EQ(0, setenv("DISPLAY", display.c_str(), 1));
            ASSERT_EQ(0, setenv("SDL_RENDER_DRIVER", "software", 1));
            share_media::StartMediaSide(true, [] { return nuvi::testing::BootVideoEngine(); });
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            u32 expected = 0;
            ASSERT_TRUE(WaitFor([&expected] { return NuviVideoGetReadyCount(&expected) == nuvi::testing::kVideoEngineReadyWhenUp; }))
                << NuviVideoGetReadyCount(&expected) << " of " << expected << " tasks ready";
            Session s(n, media, {{kVideoPayloadType, kShareFile}});
            if (before) {
                before(s);
            }
            ASSERT_TRUE(s.ConnectForShare());
            RootPicture picture;
            std::string why;
            ASSERT_TRUE(picture.Set(media, &why)) << why;
            body(s);
        });
    }

    nuvi::testing::TempDir dir_;
};

// Where the pointer is put: off the screen's centre, where Xvfb starts it.
const int kPointerX = 700;
const int kPointerY = 400;
// Frames of the still screen to wait for after the pointer moved, and after
// the screen was taken.
const uint64_t kSettleFrames = 30;

// A still screen shared at the grant's 4 Mbit/s: encrypted RTP reaches the
// announced port; the sink's H.264 file decodes without an error, its last
// picture equals the screen with a PSNR of at least 38 dB and shows the
// pointer where it was put; tshark reads the capture as RTP with nothing
// malformed, and no SPS in it without the keys, while the opened packets
// show it.
TEST_F(ShareRoad, AStillScreenArrivesEncryptedAndDecodesToThePictureWithThePointer)
{
    const std::string dir = dir_.path();
    InChild(1, [&dir](Session &s) {
        std::string why;
        endpoint::MediaSink &sink = s.ep().media();
        ClearPackets clear;
        clear.Keep(sink);
        const std::string wire = dir + "/still.pcapng";
        share_media::Capture capture(wire, s.ep().address(), s.ep().project_port());
        ASSERT_TRUE(capture.capturing()) << "tshark does not capture on lo";

        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(s.PlayToSend());
        const bool flowed = sink.WaitCounts([](const endpoint::MediaCounts &c) { return VideoFrames(c) > 0; }, kBound);
        ASSERT_TRUE(flowed) << Describe(sink.Counts()) << Session::ServerLog() << EngineLog();
        printf("still: first picture %lld ms after the share was asked for\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - asked)
                                          .count()));

        bool ok = false;
        (void)share_media::Run({"xdotool", "mousemove", std::to_string(kPointerX), std::to_string(kPointerY)}, &ok);
        ASSERT_TRUE(ok) << "xdotool";
        uint64_t seen = VideoFrames(sink.Counts());
        ASSERT_TRUE(sink.WaitCounts([seen](const endpoint::MediaCounts &c) { return VideoFrames(c) >= seen + kSettleFrames; },
                                    kBound))
            << Describe(sink.Counts());
        const std::string screen = dir + "/screen.png";
        ASSERT_TRUE(TakeScreen(screen));
        seen = VideoFrames(sink.Counts());
        ASSERT_TRUE(sink.WaitCounts([seen](const endpoint::MediaCounts &c) { return VideoFrames(c) >= seen + kSettleFrames; },
                                    kBound))
            << Describe(sink.Counts());
        ASSERT_EQ(0u, PontivarStop());
        EXPECT_TRUE(sink.WaitQuiet(std::chrono::milliseconds(1000), kBound));
        ASSERT_TRUE(capture.Stop());
        // The stop went through the engine's encoder, not around it.
        EXPECT_TRUE(WaitFor([] { return Session::ServerLog().find("Video encoder stop success") != std::string::npos; }))
            << Session::ServerLog() << EngineLog();

        const endpoint::MediaCounts got = sink.Counts();
        printf("%s", Describe(got).c_str());
        const endpoint::StreamCounts *video = Video(got);
        ASSERT_NE(nullptr, video);
        EXPECT_EQ(video->opened, video->packets) << "every packet opened with the grant's keys";
        EXPECT_EQ(video->gaps, 0u);
        EXPECT_EQ(video->malformed, 0u);
        EXPECT_EQ(got.openFailures, 0u);

        // ffmpeg decodes the whole file with no error.
        const std::string file = dir + "/" + kShareFile;
        std::string err;
        (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"}, &ok,
                               &err);
        EXPECT_TRUE(ok) << err;
        EXPECT_EQ("", err);

        // Its last picture against the screen, the pointer's square blanked in
        // both: PSNR at least 38 dB.
        const std::string last = dir + "/last.png";
        (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-update", "1", "-y", last}, &ok);
        ASSERT_TRUE(ok) << "no last picture";
        const std::string blank = "drawbox=x=" + std::to_string(kPointerX - 32) + ":y=" +
                                  std::to_string(kPointerY - 32) + ":w=64:h=64:color=black:t=fill,format=yuv420p";
        (void)share_media::Run({"ffmpeg", "-nostdin", "-i", last, "-i", screen, "-lavfi",
                                "[0:v]" + blank + "[a];[1:v]" + blank + "[b];[a][b]psnr", "-f", "null", "-"},
                               &ok, &err);
        ASSERT_TRUE(ok) << err;
        const size_t at = err.find("average:");
        ASSERT_NE(std::string::npos, at) << err;
        const double psnr = atof(err.c_str() + at + 8);
        printf("still: PSNR %.2f dB at %u kbit/s\n", psnr, kGrantKbps);
        EXPECT_GE(psnr, 38.0) << err.substr(at);

        // The pointer: what differs strongly from the screen without it lies
        // around where it was put.
        const Difference d = StrongDifference(Luma(last, dir + "/last.gray"), Luma(screen, dir + "/screen.gray"));
        printf("still: pointer drawn over %zu pixels in %u..%u x %u..%u\n", d.pixels, d.left, d.right, d.top,
               d.bottom);
        EXPECT_GT(d.pixels, 0u) << "no pointer drawn";
        EXPECT_LE(std::abs(static_cast<int>(d.left + d.right) / 2 - kPointerX), 16);
        EXPECT_LE(std::abs(static_cast<int>(d.top + d.bottom) / 2 - kPointerY), 16);
        EXPECT_LE(d.right - d.left, 32u);
        EXPECT_LE(d.bottom - d.top, 32u);

        // tshark reads RTP and RTCP only, nothing malformed.
        share_media::RtpDecode decoded;
        std::string rebuilt;
        ASSERT_TRUE(share_media::DecodeAsRtp(wire, s.ep().project_port(), kMultiplexIdLen, &decoded, &why, &rebuilt))
            << why;
        EXPECT_GT(decoded.rtp, 0u);
        EXPECT_EQ(decoded.rtp + decoded.rtcp, decoded.datagrams);
        EXPECT_EQ(decoded.malformed, 0u);
        // The opened packets show the share's SPS; the wire shows none of it.
        const std::string opened = dir + "/opened.pcap";
        ASSERT_TRUE(share_media::RebuildAsUdp(clear.Packets(), s.ep().project_port(), opened, &why)) << why;
        const std::string sps = ReadableSps(opened, s.ep().project_port(), "", &ok);
        ASSERT_TRUE(ok);
        unsigned profile = 0;
        unsigned level = 0;
        ASSERT_EQ(2, sscanf(sps.c_str(), "%u\t%u", &profile, &level)) << "no SPS in the opened packets";
        const std::string onWire = ReadableSps(rebuilt, s.ep().project_port(),
                                               "h264.profile_idc == " + std::to_string(profile) +
                                                   " && h264.level_id == " + std::to_string(level),
                                               &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ("", onWire) << "an SPS readable on the wire";
    });
}

// The capture rate the screen path keeps on this processor, and the share
// of it a run may miss or exceed.
const double kCaptureRate = 20.0;
const double kRateTolerance = 0.1;
// Under the sanitizers the encoder cannot keep the capture rate: the rates
// are then figures of the run, not checks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kRatesChecked = false;
#else
const bool kRatesChecked = true;
#endif
// The changing screen is measured over this long (the acceptance asks for
// 20 s; CI's two cores keep the program short), after this many frames of
// warming up, and the wire over windows of this long.
const auto kMeasured = std::chrono::seconds(10);
const uint64_t kWarmFrames = 20;
const double kWindowSeconds = 2.0;
// The frame rate the endpoint asks for later, and how long the slower
// pictures are measured: as long as the faster ones.
const u32 kAskedRate = 10;
const auto kSlowMeasured = kMeasured;
// The pattern's window on the picture.
const char kPatternSize[] = "640x360";

// The RTP clock of video, and the mean timestamp step of the frames
// between two counts of one stream.
const double kRtpClock = 90000.0;

double TicksPerFrame(const endpoint::StreamCounts &from, const endpoint::StreamCounts &to)
{
    return to.frames > from.frames
               ? static_cast<double>(to.frameTicks - from.frameTicks) / static_cast<double>(to.frames - from.frames)
               : 0;
}

// True once frames have come since the last count seen whose timestamps all
// step by the ticks of one picture at rate; each count seen becomes the last.
bool StepsAt(u32 rate, const endpoint::StreamCounts &now, endpoint::StreamCounts *last)
{
    const uint64_t frames = now.frames - last->frames;
    const uint64_t ticks = now.frameTicks - last->frameTicks;
    *last = now;
    return frames > 0 && ticks == frames * static_cast<uint64_t>(kRtpClock / rate);
}

// A changing screen (a window playing ffmpeg's test pattern on the still
// picture): pictures arrive at the capture rate within 10 % with no
// sequence gap, and at the endpoint's lower frame rate once it asks for it;
// over any two seconds the wire carries at most 1.1 times the grant.
TEST_F(ShareRoad, AChangingScreenArrivesAtTheCaptureRateWithinTheGrant)
{
    const std::string dir = dir_.path();
    InChild(3, [&dir](Session &s) {
        std::string why;
        Background pattern({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                            std::string("testsrc2=size=") + kPatternSize + ":rate=30", "-pix_fmt", "yuv420p", "-f",
                            "sdl2", "-window_borderless", "1", "-window_size", kPatternSize, "pattern"});
        endpoint::MediaSink &sink = s.ep().media();
        const std::string wire = dir + "/changing.pcapng";
        share_media::Capture capture(wire, s.ep().address(), s.ep().project_port());
        ASSERT_TRUE(capture.capturing()) << "tshark does not capture on lo";
        ASSERT_TRUE(s.PlayToSend());
        ASSERT_TRUE(sink.WaitCounts([](const endpoint::MediaCounts &c) { return VideoFrames(c) >= kWarmFrames; },
                                    kBound))
            << Describe(sink.Counts()) << EngineLog();
        ASSERT_TRUE(pattern.Running()) << "the pattern's window did not come up";

        const endpoint::MediaCounts before = sink.Counts();
        const endpoint::StreamCounts from = *Video(before);
        ASSERT_TRUE(sink.WaitCounts(
            [&from](const endpoint::MediaCounts &c) { return Video(c)->lastFrameAt >= from.lastFrameAt + kMeasured; },
            kBound + kMeasured))
            << Describe(sink.Counts());
        const endpoint::StreamCounts to = *Video(sink.Counts());

        // The endpoint asks for fewer pictures (frame and bit rate, 21012): the
        // slower pictures are measured from the first that the encoder stamps
        // at the asked rate.
        ASSERT_TRUE(s.ep().SendPayload(
            pc_test::Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, kAskedRate, kGrantKbps)));
        endpoint::StreamCounts slowFrom = to;
        ASSERT_TRUE(sink.WaitCounts(
            [&slowFrom](const endpoint::MediaCounts &c) { return StepsAt(kAskedRate, *Video(c), &slowFrom); },
            kBound))
            << "no picture stamped at " << kAskedRate << " a second: " << Describe(sink.Counts()) << EngineLog();
        ASSERT_TRUE(sink.WaitCounts(
            [&slowFrom](const endpoint::MediaCounts &c) {
                return Video(c)->lastFrameAt >= slowFrom.lastFrameAt + kSlowMeasured;
            },
            kBound + kSlowMeasured))
            << Describe(sink.Counts());
        const endpoint::StreamCounts slowTo = *Video(sink.Counts());
        ASSERT_EQ(0u, PontivarStop());
        EXPECT_TRUE(sink.WaitQuiet(std::chrono::milliseconds(1000), kBound));
        ASSERT_TRUE(capture.Stop());
        const endpoint::MediaCounts got = sink.Counts();
        printf("%s", Describe(got).c_str());

        const double seconds = std::chrono::duration<double>(to.lastFrameAt - from.lastFrameAt).count();
        const double rate = static_cast<double>(to.frames - from.frames) / seconds;
        printf("changing: %.2f pictures a second over %.1f s\n", rate, seconds);
        if (kRatesChecked) {
            EXPECT_GE(rate, kCaptureRate * (1 - kRateTolerance));
            EXPECT_LE(rate, kCaptureRate * (1 + kRateTolerance));
        }
        // RTP time follows the pictures: each frame's timestamp steps by 90 kHz
        // over the rate they really come at.
        const double step = TicksPerFrame(from, to);
        printf("changing: %.0f ticks a picture, %.0f at the measured rate\n", step, kRtpClock / rate);
        if (kRatesChecked) {
            EXPECT_NEAR(step, kRtpClock / rate, kRateTolerance * kRtpClock / rate);
        }
        const double slowSeconds = std::chrono::duration<double>(slowTo.lastFrameAt - slowFrom.lastFrameAt).count();
        const double slowRate = static_cast<double>(slowTo.frames - slowFrom.frames) / slowSeconds;
        printf("changing: %.2f pictures a second over %.1f s after the endpoint asked for %u\n", slowRate,
               slowSeconds, kAskedRate);
        if (kRatesChecked) {
            EXPECT_GE(slowRate, kAskedRate * (1 - kRateTolerance));
            EXPECT_LE(slowRate, kAskedRate * (1 + kRateTolerance)) << Session::ServerLog() << EngineLog();
        }
        const double slowStep = TicksPerFrame(slowFrom, slowTo);
        printf("changing: %.0f ticks a picture, %.0f at the measured rate, after the endpoint asked for %u\n",
               slowStep, kRtpClock / slowRate, kAskedRate);
        if (kRatesChecked) {
            EXPECT_NEAR(slowStep, kRtpClock / slowRate, kRateTolerance * kRtpClock / slowRate);
        }
        const endpoint::StreamCounts &video = *Video(got);
        EXPECT_EQ(video.gaps, 0u) << "sequence gaps";
        EXPECT_EQ(video.late, 0u);
        EXPECT_EQ(video.opened, video.packets);
        EXPECT_EQ(video.malformed, 0u);

        std::vector<share_media::CapturedDatagram> datagrams;
        ASSERT_TRUE(share_media::ReadCapture(wire, &datagrams, &why)) << why;
        size_t windows = 0;
        const uint64_t most = share_media::MostBytesInWindow(datagrams, kWindowSeconds, &windows);
        ASSERT_GT(windows, 0u) << "the capture spans less than one window";
        // As in the share media test: a window after a stall of the sender
        // also carries the stall's budget.
        const double gap = share_media::LongestGap(datagrams);
        const uint64_t grantBytes = uint64_t{kGrantKbps} * 1000 / 8;
        printf("changing: busiest %.0f s window %.0f kbit/s on a grant of %u kbit/s, longest gap %.3f s\n",
               kWindowSeconds, most * 8 / kWindowSeconds / 1000, kGrantKbps, gap);
        EXPECT_LE(static_cast<double>(most), 1.1 * grantBytes * (kWindowSeconds + gap));
    });
}

}  // namespace

namespace {

// One stretch of a lossy share: random loss of the client's RTP for a
// while, or one burst of lost packets and the time after it.
struct LossPhase {
    const char *name;
    double percent;
    uint32_t burst;
    std::chrono::seconds length;
    bool noFrameLost;                         // every frame must come complete
    std::chrono::milliseconds longestGap;     // most time between two complete frames
};
// CI's two cores keep the stretches short; there the gaps are figures.
const LossPhase kLossPhases[] = {
    {"2 % random loss", 2.0, 0, std::chrono::seconds(8), true, std::chrono::milliseconds(500)},
    {"10 % random loss", 10.0, 0, std::chrono::seconds(12), false, std::chrono::milliseconds(500)},
    {"a burst of 30", 0.0, 30, std::chrono::seconds(3), false, std::chrono::milliseconds(1000)},
};
// The soak (make bench sets the variable): 10 % for 60 s, every figure
// checked.
const char kSoakVariable[] = "NUVI_SHARE_LOSS_SOAK";
const LossPhase kSoakPhases[] = {
    {"2 % random loss", 2.0, 0, std::chrono::seconds(20), true, std::chrono::milliseconds(500)},
    {"10 % random loss", 10.0, 0, std::chrono::seconds(60), false, std::chrono::milliseconds(500)},
    {"a burst of 30", 0.0, 30, std::chrono::seconds(5), false, std::chrono::milliseconds(1000)},
};
// Complete frames at 10 % loss and after the burst: the acceptance's share
// in the soak; a test run, which shares the machine with the other tests,
// asks less (a retransmission that comes after the sender's last round is
// given up, and a key frame then repairs a few frames).
const double kCompleteShare = 0.99;
const double kCompleteShareInTests = 0.85;
// At 2 % the soak loses no frame; a test run on a loaded machine may give up
// a packet or two after the last round. A road that did not recover would
// complete about three quarters (a frame is some fifteen packets here).
const double kNoLossShareInTests = 0.97;
const uint32_t kLossSeed = 110;

// What the sender may spend on one lost packet. Each asked-for sequence
// number is answered with at most one copy. A packet is sent again at most
// the maximum retransmissions times a round, in the first round and at most
// the allowed rounds after it (4 on this product type); on loopback the
// round-trip time is below 7 ms, so the line control sets the maximum to
// 200 / (rtt + 60) = 3.
const uint64_t kCopiesPerRound = 3;
const uint64_t kRounds = 1 + 4;
// FEC on top of the retransmissions covers only the residual loss the line
// control hands it, (loss / 100)^3 x 100 percent with NACK on: 0.1 % at
// 10 %. That takes the SEC 3 judgement to level 2 or 3 and Sec6 to level 3
// unless 4 packets in a row are lost; the redundancy tables of those levels
// give at most half the packets as check packets (RS 50 %, Sec6 30 %).
const double kMostFecShare = 0.5;

bool SoakRun()
{
    const char *v = getenv(kSoakVariable);
    return v != nullptr && v[0] != '\0' && std::string(v) != "0";
}

std::string DescribeFeedback(const endpoint::FeedbackCounts &f)
{
    char text[400];
    snprintf(text, sizeof(text),
             "%llu complete, %llu incomplete frames; %llu NACKs for %llu packets, %llu recovered, %llu given up, "
             "%llu late, %llu duplicates; %llu PLIs, %llu key frames after loss (longest repair %.3f s); %llu reports; "
             "longest gap %.3f s; answers in %.3f s",
             static_cast<unsigned long long>(f.framesComplete), static_cast<unsigned long long>(f.framesIncomplete),
             static_cast<unsigned long long>(f.nacks), static_cast<unsigned long long>(f.nackedPackets),
             static_cast<unsigned long long>(f.recovered), static_cast<unsigned long long>(f.givenUp),
             static_cast<unsigned long long>(f.lateAfterGiveUp), static_cast<unsigned long long>(f.duplicates),
             static_cast<unsigned long long>(f.plis),
             static_cast<unsigned long long>(f.keyFramesAfterLoss), f.longestRepair.count() / 1e6,
             static_cast<unsigned long long>(f.reports), f.longestFrameGap.count() / 1e6, f.answerTime.count() / 1e6);
    return text;
}

// The longest time between two complete frames while a phase runs, read
// from the sink's frame times each time its counts change.
class GapWatch {
public:
    void Look(const endpoint::StreamCounts &v)
    {
        if (v.feedback.framesComplete == complete_) {
            return;
        }
        if (complete_ != 0) {
            longest_ = std::max(longest_, v.lastFrameAt - lastAt_);
        }
        complete_ = v.feedback.framesComplete;
        lastAt_ = v.lastFrameAt;
    }
    std::chrono::milliseconds longest() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
    }

private:
    uint64_t complete_ = 0;
    std::chrono::steady_clock::time_point lastAt_{};
    std::chrono::steady_clock::duration longest_{};
};

// The figures of one phase, from the counts before and after it.
struct PhaseFigures {
    uint64_t lost = 0;      // dropped by the relay
    uint64_t sent = 0;      // offered to the relay
    uint64_t packets = 0;   // reached the sink
    uint64_t good = 0;
    uint64_t bad = 0;
    uint64_t asked = 0;     // sequence numbers asked for
    uint64_t copies = 0;    // retransmitted copies that came
    uint64_t recovered = 0;
    uint64_t keyFrames = 0; // complete key frames after a broken frame
    uint64_t fec = 0;
    double seconds = 0;
    std::chrono::milliseconds gap{0};
};

PhaseFigures Figures(const endpoint::StreamCounts &from, const endpoint::StreamCounts &to,
                     const nuvi::testing::LossRelay::Counts &relayFrom, const nuvi::testing::LossRelay::Counts &relayTo,
                     const GapWatch &gaps)
{
    const endpoint::FeedbackCounts &a = from.feedback;
    const endpoint::FeedbackCounts &b = to.feedback;
    PhaseFigures f;
    f.lost = relayTo.dropped + relayTo.burstDropped - relayFrom.dropped - relayFrom.burstDropped;
    f.sent = relayTo.forwarded - relayFrom.forwarded + f.lost;
    f.packets = to.packets - from.packets;
    f.good = b.framesComplete - a.framesComplete;
    f.bad = b.framesIncomplete - a.framesIncomplete;
    f.asked = b.nackedPackets - a.nackedPackets;
    f.recovered = b.recovered - a.recovered;
    f.copies = f.recovered + b.duplicates - a.duplicates;
    f.keyFrames = b.keyFramesAfterLoss - a.keyFramesAfterLoss;
    f.fec = to.fecChecks - from.fecChecks;
    f.seconds = std::chrono::duration<double>(to.lastFrameAt - from.lastFrameAt).count();
    f.gap = gaps.longest();
    return f;
}

void PrintFigures(const LossPhase &phase, const PhaseFigures &f, const endpoint::FeedbackCounts &b)
{
    const double seconds = f.seconds > 0 ? f.seconds : 1;
    printf("lossy %s: %llu of %llu packets lost on the way; %llu frames complete, %llu incomplete over %.1f s "
           "(%.2f %% complete); longest gap between complete frames %lld ms; %llu recovered; %.1f NACKed packets/s "
           "(%.2f %% of the packets, %.2f asks a lost packet), %.2f copies a lost packet; %llu PLIs, %llu key "
           "frames after loss (longest repair %.3f s); %llu FEC check packets (%.2f %% of the packets)\n",
           phase.name, static_cast<unsigned long long>(f.lost), static_cast<unsigned long long>(f.sent),
           static_cast<unsigned long long>(f.good), static_cast<unsigned long long>(f.bad), f.seconds,
           f.good + f.bad == 0 ? 0.0 : 100.0 * f.good / (f.good + f.bad), static_cast<long long>(f.gap.count()),
           static_cast<unsigned long long>(f.recovered), f.asked / seconds,
           f.packets == 0 ? 0.0 : 100.0 * f.asked / f.packets, f.lost == 0 ? 0.0 : 1.0 * f.asked / f.lost,
           f.lost == 0 ? 0.0 : 1.0 * f.copies / f.lost, static_cast<unsigned long long>(b.plis),
           static_cast<unsigned long long>(f.keyFrames), b.longestRepair.count() / 1e6,
           static_cast<unsigned long long>(f.fec), f.packets == 0 ? 0.0 : 100.0 * f.fec / f.packets);
}

// The acceptance's checks of one phase; timed ones only where asked for.
void CheckFigures(const LossPhase &phase, const PhaseFigures &f, const endpoint::FeedbackCounts &b, bool timed)
{
    EXPECT_GT(f.lost, 0u) << "the relay lost nothing";
    EXPECT_GT(f.good, 0u);
    if (phase.noFrameLost && timed) {
        EXPECT_EQ(f.bad, 0u) << DescribeFeedback(b);
    } else if (phase.noFrameLost) {
        EXPECT_GE(static_cast<double>(f.good), kNoLossShareInTests * static_cast<double>(f.good + f.bad))
            << DescribeFeedback(b);
    } else {
        EXPECT_GE(static_cast<double>(f.good),
                  (timed ? kCompleteShare : kCompleteShareInTests) * static_cast<double>(f.good + f.bad))
            << DescribeFeedback(b);
    }
    // Retransmission: one copy an ask, and no more a lost packet than the
    // rounds allow.
    EXPECT_LE(f.copies, f.asked) << DescribeFeedback(b);
    EXPECT_LE(f.copies, kCopiesPerRound * kRounds * f.lost) << DescribeFeedback(b);
    EXPECT_LE(static_cast<double>(f.fec), kMostFecShare * static_cast<double>(f.packets));
    // A burst's packets came back or a key frame followed. A burst may take
    // FEC check packets too, which are in no frame; the sink rebuilds nothing
    // from them, so whole frames say that every lost packet of a frame came.
    if (phase.burst > 0) {
        EXPECT_TRUE(f.recovered >= phase.burst || f.bad == 0 || f.keyFrames > 0) << DescribeFeedback(b);
    }
    if (timed) {
        EXPECT_LE(f.gap.count(), phase.longestGap.count()) << DescribeFeedback(b);
        if (phase.burst > 0 && f.recovered < phase.burst) {
            EXPECT_LE(b.longestRepair.count(), std::chrono::microseconds(phase.longestGap).count());
        }
    }
}

// A changing screen shared through a relay that loses the client's RTP:
// the sink's NACKs bring the lost packets back and its PLI a key frame.
// At 2 % no frame is lost in the soak (97 % complete in a test run); at 10 %
// at least 99 % of the frames come complete in the soak (85 % in a test
// run); after a burst of 30 lost packets they are recovered or a key frame
// follows, and pictures go on; retransmissions and FEC check packets
// stay within what the sender's rules allow. With NUVI_SHARE_LOSS_SOAK set
// the stretches are the acceptance's (10 % for 60 s) and the longest gap
// between complete frames is checked too (500 ms; 1 s after the burst).
TEST_F(ShareRoad, AShareThroughALossyNetworkIsRecoveredByRetransmission)
{
    const std::string dir = dir_.path();
    const bool soak = SoakRun();
    std::unique_ptr<nuvi::testing::LossRelay> relay;
    InChild(
        5,
        [&dir, &relay, soak](Session &s) {
            endpoint::MediaSink &sink = s.ep().media();
            relay->SetTarget(s.ep().project_port());
            Background pattern({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                std::string("testsrc2=size=") + kPatternSize + ":rate=30", "-pix_fmt", "yuv420p",
                                "-f", "sdl2", "-window_borderless", "1", "-window_size", kPatternSize, "pattern"});
            ASSERT_TRUE(s.PlayToSend());
            auto complete = [](const endpoint::MediaCounts &c) {
                const endpoint::StreamCounts *v = Video(c);
                return v == nullptr ? 0 : v->feedback.framesComplete;
            };
            ASSERT_TRUE(sink.WaitCounts([&](const endpoint::MediaCounts &c) { return complete(c) >= kWarmFrames; },
                                        kBound))
                << Describe(sink.Counts()) << EngineLog();
            ASSERT_TRUE(pattern.Running()) << "the pattern's window did not come up";

            const auto &phases = soak ? kSoakPhases : kLossPhases;
            for (const LossPhase &phase : phases) {
                SCOPED_TRACE(phase.name);
                const endpoint::StreamCounts from = *Video(sink.Counts());
                const nuvi::testing::LossRelay::Counts relayFrom = relay->counts();
                GapWatch gaps;
                gaps.Look(from);
                relay->SetLoss(phase.percent, 0, kLossSeed);
                if (phase.burst > 0) {
                    relay->DropBurst(phase.burst);
                    ASSERT_TRUE(WaitFor(
                        [&] { return relay->counts().burstDropped >= relayFrom.burstDropped + phase.burst; }));
                }
                ASSERT_TRUE(sink.WaitCounts(
                    [&from, &phase, &gaps](const endpoint::MediaCounts &c) {
                        gaps.Look(*Video(c));
                        return Video(c)->lastFrameAt >= from.lastFrameAt + phase.length;
                    },
                    kBound + phase.length))
                    << Describe(sink.Counts());
                relay->SetLoss(0, 0, kLossSeed);
                // What was still asked for is settled before the count.
                ASSERT_TRUE(sink.WaitCounts(
                    [&gaps](const endpoint::MediaCounts &c) {
                        gaps.Look(*Video(c));
                        return Video(c)->feedback.held == 0;
                    },
                    kBound));
                const endpoint::StreamCounts to = *Video(sink.Counts());
                const PhaseFigures f = Figures(from, to, relayFrom, relay->counts(), gaps);
                PrintFigures(phase, f, to.feedback);
                CheckFigures(phase, f, to.feedback, soak);
            }
            ASSERT_EQ(0u, PontivarStop());
            EXPECT_TRUE(sink.WaitQuiet(std::chrono::milliseconds(1000), kBound));
            const endpoint::MediaCounts got = sink.Counts();
            printf("%s", Describe(got).c_str());
            const endpoint::StreamCounts &video = *Video(got);
            printf("lossy: %s\n", DescribeFeedback(video.feedback).c_str());
            EXPECT_EQ(video.feedback.badRtcp, 0u);
            EXPECT_GT(video.feedback.reports, 0u);
            EXPECT_EQ(video.feedback.sendFailures, 0u);
            EXPECT_EQ(video.malformed, 0u);

            // The Annex B file decodes; without a packet given up, with no error.
            bool ok = false;
            std::string err;
            const std::string file = dir + "/" + kShareFile;
            (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, &ok, &err);
            EXPECT_TRUE(ok) << err;
            printf("lossy: ffmpeg reported %zu error lines\n", share_media::Lines(err));
            if (video.feedback.givenUp == 0) {
                EXPECT_EQ("", err);
            }
        },
        [&relay](Session &s) {
            std::string why;
            relay = std::make_unique<nuvi::testing::LossRelay>(s.ep().address(), kMultiplexIdLen);
            ASSERT_TRUE(relay->Start(&why)) << why;
            endpoint::Scenario sc = s.ep().scenario();
            sc.mediaCapsJson = endpoint::DefaultMediaCapsFor(relay->port(), sc);
            s.ep().SetScenario(sc);
            endpoint::FeedbackOptions fb;
            fb.enabled = true;
            s.ep().media().SetFeedback(fb);
        });
}

}  // namespace

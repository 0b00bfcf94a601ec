// The V4L2 capturer against scripted devices, through the capture manager
// as the camera node drives it: discovery, format order, frame-rate
// negotiation, buffers, frames and an unplugged camera. One test opens a
// real camera, where the machine has one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>

#include <cstring>

#include <functional>
#include <mutex>
#include <vector>

#include "nuvi_video_vlink_camera_capturer_linux.h"
#include "nuvi_video_vlink_capture_manager.h"
#include "vlink_fake_v4l2.h"
#include "vlink_test_support.h"

namespace {

/* The converted frames the manager handed on, copied. */
struct Collected {
    std::mutex lock;
    std::vector<std::vector<u8>> frames;  // guarded by lock
    std::vector<u32> widths;              // guarded by lock

    int Take(_JVQ_V_FRAME &frame)
    {
        std::lock_guard<std::mutex> hold(lock);
        frames.emplace_back(frame.data, frame.data + frame.size);
        widths.push_back(frame.width);
        DevCaptureManager::FreeFrame(frame.data);
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size();
    }
};

size_t Traced(const std::string &text)
{
    size_t n = 0;
    for (const std::string &line : VlinkTraceLines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

tagCameraCaptureParams Request(u32 w, u32 h, u32 fps, const char *id)
{
    tagCameraCaptureParams p{};
    p.width = w;
    p.height = h;
    p.frameRate = fps;
    std::snprintf(p.devName, sizeof(p.devName), "%s", id);
    return p;
}

u8 PatY(u32 x, u32 y) { return static_cast<u8>(x + 3 * y); }
u8 PatU(u32 pair, u32 y) { return static_cast<u8>(40 + pair + 2 * y); }
u8 PatV(u32 pair, u32 y) { return static_cast<u8>(200 - pair - y); }

std::vector<u8> YuyvPattern(u32 w, u32 h)
{
    std::vector<u8> out;
    out.reserve(static_cast<size_t>(w) * h * 2);
    for (u32 y = 0; y < h; ++y) {
        for (u32 p = 0; p < w / 2; ++p) {
            out.insert(out.end(), {PatY(2 * p, y), PatU(p, y), PatY(2 * p + 1, y), PatV(p, y)});
        }
    }
    return out;
}

class Capturer : public ::testing::Test {
public:
    void SetUp() override
    {
        VlinkTraceCapture();
        fake = FakeV4l2::Install();
    }
    void TearDown() override { FakeV4l2::Reset(); }

    int Start(DevCaptureManager &manager, tagCameraCaptureParams request)
    {
        if (manager.Init(request.devName) != 0) {
            return -1;
        }
        manager.SetCaptureCallback([this](_JVQ_V_FRAME &f) { return collected.Take(f); });
        return manager.CaptureStart(&request);
    }

    std::shared_ptr<FakeV4l2> fake;
    Collected collected;
};

FakeCamera Camera(const char *bus)
{
    FakeCamera cam;
    cam.busInfo = bus;
    return cam;
}

TEST_F(Capturer, NegotiatesWithTheScriptedDevices)
{
    struct Row {
        const char *name;
        std::function<void(FakeV4l2 &)> script;
        tagCameraCaptureParams request;
        std::function<void(Capturer &)> check;
    } rows[] = {
        {"the matching bus information opens",
         [](FakeV4l2 &f) {
             f.AddCamera(0, Camera("usb-0000:00:14.0-1"));
             f.AddCamera(1, Camera("usb-0000:00:14.0-2"));
         },
         Request(640, 480, 30, "usb-0000:00:14.0-2"),
         [](Capturer &t) {
             EXPECT_EQ(t.fake->Opened(), (std::vector<std::string>{"/dev/video0", "/dev/video1"}));
             EXPECT_EQ(t.fake->OpenFds(), 1);
             EXPECT_TRUE(VlinkTraced("Device: /dev/video0[usb-0000:00:14.0-1] not the device usb-0000:00:14.0-2 we need."));
             EXPECT_TRUE(VlinkTraced("find device success: /dev/video1"));
         }},
        {"a device without video capture is passed over",
         [](FakeV4l2 &f) {
             FakeCamera meta = Camera("usb-3");
             meta.deviceCaps = V4L2_CAP_META_CAPTURE;
             f.AddCamera(0, meta);
             f.AddCamera(2, Camera("usb-3"));
         },
         Request(640, 480, 30, "usb-3"),
         [](Capturer &) {
             EXPECT_TRUE(VlinkTraced("Device: /dev/video0 not support video capture."));
             EXPECT_TRUE(VlinkTraced("find device success: /dev/video2"));
         }},
        {"1280x720 tries MJPEG first", [](FakeV4l2 &f) { f.AddCamera(0, Camera("cam")); },
         Request(1280, 720, 30, "cam"),
         [](Capturer &t) {
             ASSERT_FALSE(t.fake->TriedFormats().empty());
             EXPECT_EQ(t.fake->TriedFormats()[0], static_cast<u32>(V4L2_PIX_FMT_MJPEG));
             EXPECT_TRUE(VlinkTraced("width[1280], height[720], fps[30], format[0]"));
         }},
        {"320x240 tries YU12 first, then YUYV",
         [](FakeV4l2 &f) {
             FakeCamera cam = Camera("cam");
             cam.formats = {V4L2_PIX_FMT_YUYV};
             f.AddCamera(0, cam);
         },
         Request(320, 240, 30, "cam"),
         [](Capturer &t) {
             EXPECT_EQ(t.fake->TriedFormats(),
                       (std::vector<u32>{V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV}));
             EXPECT_TRUE(VlinkTraced("width[320], height[240], fps[30], format[2]"));
         }},
        {"intervals 1/60, 1/30, 1/10 at 24 give 30 fps",
         [](FakeV4l2 &f) {
             FakeCamera cam = Camera("cam");
             cam.discrete = {{1, 60}, {1, 30}, {1, 10}};
             f.AddCamera(0, cam);
         },
         Request(640, 480, 24, "cam"),
         [](Capturer &t) {
             EXPECT_EQ(t.fake->TimePerFrame().numerator, 1u);
             EXPECT_EQ(t.fake->TimePerFrame().denominator, 30u);
             EXPECT_TRUE(VlinkTraced("fps[30], format[1]"));
         }},
        {"step-wise 1/60 to 1/10 by 1/60 at 25 gives 120/3600",
         [](FakeV4l2 &f) {
             FakeCamera cam = Camera("cam");
             cam.stepwise = true;
             cam.stepMin = {1, 60};
             cam.stepMax = {1, 10};
             cam.step = {1, 60};
             f.AddCamera(0, cam);
         },
         Request(640, 480, 25, "cam"),
         [](Capturer &t) {
             EXPECT_EQ(t.fake->TimePerFrame().numerator, 120u);
             EXPECT_EQ(t.fake->TimePerFrame().denominator, 3600u);
             EXPECT_TRUE(VlinkTraced("fps[30], format[1]"));
         }},
        {"no frame-rate control keeps the start going",
         [](FakeV4l2 &f) {
             FakeCamera cam = Camera("cam");
             cam.timePerFrame = false;
             f.AddCamera(0, cam);
         },
         Request(640, 480, 25, "cam"),
         [](Capturer &) {
             EXPECT_TRUE(VlinkTraced("does not support framerate control."));
             EXPECT_TRUE(VlinkTraced("set video framerate failed."));
         }},
        {"a driver granting 8 buffers gets 4 mapped",
         [](FakeV4l2 &f) {
             FakeCamera cam = Camera("cam");
             cam.grant = 8;
             f.AddCamera(0, cam);
         },
         Request(640, 480, 30, "cam"), [](Capturer &t) { EXPECT_EQ(t.fake->Mapped(), 4u); }},
        {"640x480 YUYV gives 460,800 bytes of I420 with the pattern's values",
         [](FakeV4l2 &f) {
             FakeCamera cam = Camera("cam");
             cam.formats = {V4L2_PIX_FMT_YUYV};
             f.AddCamera(0, cam);
         },
         Request(640, 480, 30, "cam"),
         [](Capturer &t) {
             // After the start: frames meeting a start in progress are dropped.
             t.fake->PushFrame(YuyvPattern(640, 480));
             ASSERT_TRUE(WaitUntil([&] { return t.collected.Count() == 1; }));
             std::lock_guard<std::mutex> hold(t.collected.lock);
             const std::vector<u8> &f = t.collected.frames[0];
             ASSERT_EQ(f.size(), 460800u);
             const u8 *u = f.data() + 640 * 480;
             const u8 *v = f.data() + 640 * 480 * 5 / 4;
             for (u32 y = 0; y < 480; ++y) {
                 for (u32 x = 0; x < 640; ++x) {
                     ASSERT_EQ(f[y * 640 + x], PatY(x, y)) << x << "," << y;
                 }
             }
             for (u32 y = 0; y < 240; ++y) {
                 for (u32 p = 0; p < 320; ++p) {
                     ASSERT_EQ(u[y * 320 + p], (PatU(p, 2 * y) + PatU(p, 2 * y + 1) + 1) / 2) << p << "," << y;
                     ASSERT_EQ(v[y * 320 + p], (PatV(p, 2 * y) + PatV(p, 2 * y + 1) + 1) / 2) << p << "," << y;
                 }
             }
         }},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        VlinkTraceCapture();
        fake = FakeV4l2::Install();
        row.script(*fake);
        {
            DevCaptureManager manager;
            ASSERT_EQ(Start(manager, row.request), 0);
            row.check(*this);
            EXPECT_EQ(manager.CaptureStop(), 0);
        }
        EXPECT_EQ(fake->OpenFds(), 0);
        EXPECT_EQ(fake->Mapped(), 0u);
        std::lock_guard<std::mutex> hold(collected.lock);
        collected.frames.clear();
    }
}

TEST_F(Capturer, AnUnpluggedCameraLogsEachRoundUntilStopJoins)
{
    fake->AddCamera(0, Camera("cam"));
    DevCaptureManager manager;
    ASSERT_EQ(Start(manager, Request(640, 480, 30, "cam")), 0);
    fake->Unplug();
    const std::string line = "could not sync on a buffer on device No such device";
    ASSERT_TRUE(WaitUntil([&] { return Traced(line) >= 3; }));
    EXPECT_EQ(manager.CaptureStop(), 0);
    const size_t atStop = Traced(line);
    EXPECT_EQ(fake->OpenFds(), 0) << "the thread was joined and the device closed";
    EXPECT_EQ(manager.CaptureStop(), 0) << "a second stop has nothing to do";
    EXPECT_EQ(Traced(line), atStop);
}

TEST_F(Capturer, ABufferClaimingMoreThanItsMappingIsDroppedAndRequeued)
{
    FakeCamera cam = Camera("cam");
    cam.formats = {V4L2_PIX_FMT_YUYV};
    cam.grant = 1;  // the second frame needs the first buffer back
    fake->AddCamera(0, cam);
    const u32 length = 64 * 48 * 2;
    DevCaptureManager manager;
    ASSERT_EQ(Start(manager, Request(64, 48, 30, "cam")), 0);
    fake->PushFrame(YuyvPattern(64, 48), length + 1);
    fake->PushFrame(YuyvPattern(64, 48));
    ASSERT_TRUE(WaitUntil([&] { return collected.Count() == 1; }));
    EXPECT_EQ(fake->Dequeued(), 2);
    EXPECT_TRUE(VlinkTraced("capture buffer 0 claims 6145 bytes of 6144, dropped"));
    EXPECT_EQ(manager.CaptureStop(), 0);
}

TEST_F(Capturer, FailedStartsLeaveNothingOpen)
{
    struct Row {
        const char *name;
        FakeCamera camera;
        tagCameraCaptureParams request;
        const char *line;
    } rows[] = {
        {"no camera of that id", Camera("other"), Request(640, 480, 30, "cam"), "not found match cam capture"},
        {"no format accepted", [] { FakeCamera c = Camera("cam"); c.formats = {}; return c; }(),
         Request(640, 480, 30, "cam"), "not found suitable video formats"},
        {"MJPEG of a size not a multiple of 8", [] { FakeCamera c = Camera("cam"); c.formats = {V4L2_PIX_FMT_MJPEG}; return c; }(),
         Request(1284, 722, 30, "cam"), "width and height must be a multiple of 8."},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        VlinkTraceCapture();
        fake = FakeV4l2::Install();
        fake->AddCamera(0, row.camera);
        DevCaptureManager manager;
        EXPECT_EQ(Start(manager, row.request), 1);
        EXPECT_TRUE(VlinkTraced(row.line));
        EXPECT_EQ(fake->OpenFds(), 0);
        EXPECT_EQ(fake->Mapped(), 0u);
    }
}

TEST_F(Capturer, ARestartHappensOnlyForANewSize)
{
    fake->AddCamera(0, Camera("cam"));
    DevCaptureManager manager;
    ASSERT_EQ(Start(manager, Request(640, 480, 30, "cam")), 0);
    tagCameraCaptureParams same = Request(640, 480, 30, "cam");
    EXPECT_EQ(manager.CaptureStart(&same), 0);
    EXPECT_EQ(fake->Opened().size(), 1u);
    tagCameraCaptureParams bigger = Request(1280, 720, 30, "cam");
    EXPECT_EQ(manager.CaptureStart(&bigger), 0);
    EXPECT_EQ(fake->Opened().size(), 2u);
    EXPECT_EQ(fake->OpenFds(), 1);
    EXPECT_EQ(manager.CaptureStop(), 0);
}

TEST(CapturerRates, IntervalChoices)
{
    VlinkTraceCapture();
    struct Row {
        const char *name;
        std::vector<V4l2Fraction> discrete;
        bool stepwise;
        V4l2Fraction min, max, step;
        u32 rate;
        int result;
        V4l2Fraction chosen;
    } rows[] = {
        {"1/30 1/25 1/15 at 20: the largest not above 1/20", {{1, 30}, {1, 25}, {1, 15}}, false, {}, {}, {}, 20, 0, {1, 25}},
        {"1/30 1/25 1/15 at 60: the fastest", {{1, 30}, {1, 25}, {1, 15}}, false, {}, {}, {}, 60, 0, {1, 30}},
        {"1/5 1/30 1/15 at 25", {{1, 5}, {1, 30}, {1, 15}}, false, {}, {}, {}, 25, 0, {1, 30}},
        {"a zero denominator is skipped", {{1, 0}, {1, 15}}, false, {}, {}, {}, 30, 0, {1, 15}},
        {"nothing valid", {{1, 0}}, false, {}, {}, {}, 30, 1, {}},
        {"step-wise 1/30 to 1/5 by 1/30 at 12", {}, true, {1, 30}, {1, 5}, {1, 30}, 12, 0, {60, 900}},
        {"step-wise, target above the fastest", {}, true, {1, 30}, {1, 5}, {1, 30}, 60, 0, {1, 30}},
        {"step-wise, target below the slowest", {}, true, {1, 30}, {1, 5}, {1, 30}, 2, 0, {1, 5}},
        {"step-wise zero denominator", {}, true, {1, 0}, {1, 5}, {1, 30}, 12, 1, {}},
        {"step-wise zero interval", {}, true, {0, 30}, {1, 5}, {1, 30}, 12, 1, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        V4l2Fraction chosen{};
        const int ret = row.stepwise
                            ? DevCaptureCameraLinux::ChooseStepwise(row.min, row.max, row.step, row.rate, chosen)
                            : DevCaptureCameraLinux::ChooseDiscrete(row.discrete, row.rate, chosen);
        ASSERT_EQ(ret, row.result);
        if (ret == 0) {
            EXPECT_EQ(chosen.numerator, row.chosen.numerator);
            EXPECT_EQ(chosen.denominator, row.chosen.denominator);
        }
    }
    EXPECT_TRUE(VlinkTraced("Invalid [0/1] fps"));
    EXPECT_TRUE(VlinkTraced("Invalid FrameInterval Fraction Parameters."));
    EXPECT_TRUE(VlinkTraced("Invalid FrameInterval Parameters."));
}

// Skips where the machine has no camera: nothing to open.
TEST(CapturerDevice, ARealCameraDeliversAFrame)
{
    glob_t found{};
    const bool any = glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    if (!any) {
        GTEST_SKIP() << "no /dev/video* on this machine";
    }
    FakeV4l2::Reset();
    std::shared_ptr<VlinkV4l2Io> io = VlinkV4l2Io::System();
    std::string bus;
    for (int n = 0; n < V4L2_CAPTURE_DEVICES && bus.empty(); ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        const int fd = io->Open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        v4l2_capability cap{};
        if (io->Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && (cap.device_caps & V4L2_CAP_VIDEO_CAPTURE) != 0) {
            bus.assign(reinterpret_cast<const char *>(cap.bus_info), strnlen(reinterpret_cast<const char *>(cap.bus_info), sizeof(cap.bus_info)));
        }
        (void)io->Close(fd);
    }
    ASSERT_FALSE(bus.empty()) << "a /dev/video node exists but none captures";
    Collected collected;
    DevCaptureManager manager;
    ASSERT_EQ(manager.Init(bus), 0);
    manager.SetCaptureCallback([&](_JVQ_V_FRAME &f) { return collected.Take(f); });
    tagCameraCaptureParams request = Request(640, 480, 30, bus.c_str());
    ASSERT_EQ(manager.CaptureStart(&request), 0);
    EXPECT_TRUE(WaitUntil([&] { return collected.Count() > 0; }));
    EXPECT_EQ(manager.CaptureStop(), 0);
}

}  // namespace

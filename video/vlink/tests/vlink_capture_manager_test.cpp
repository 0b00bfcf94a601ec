// The capture manager: the sizes of its I420 arrays for real camera
// formats (a JPEG made by ffmpeg), the frames it refuses, a frame that
// meets a stop, caption text, rotation and mirroring.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "nuvi_testing.h"
#include "nuvi_video_vlink_capture_manager.h"
#include "vlink_fake_v4l2.h"
#include "vlink_test_support.h"

namespace {

using nuvi::testing::TempDir;

// Tests poll Count() while frames are still arriving, so both vectors sit behind one lock. Take()
// appends to both under that lock, which means index i in frames and in bytes describes the same
// delivery.
struct Sink {
    std::mutex lock;
    std::vector<_JVQ_V_FRAME> frames;    // guarded by lock
    std::vector<std::vector<u8>> bytes;  // guarded by lock

    // The pixels are copied out before FreeFrame gives the array back to the manager. The record
    // stored in frames keeps its old data pointer, so a test must read pixels from bytes and use
    // frames only for format and dimensions.
    int Take(_JVQ_V_FRAME &frame)
    {
        std::lock_guard<std::mutex> hold(lock);
        frames.push_back(frame);
        bytes.emplace_back(frame.data, frame.data + frame.size);
        DevCaptureManager::FreeFrame(frame.data);
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size();
    }
};

class CaptureManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        fake = FakeV4l2::Install();
        // The counter is static and outlives the fixture, so a test is judged against the value at
        // its start and not against zero.
        baseline = DevCaptureManager::OutstandingFrames();
    }
    void TearDown() override
    {
        FakeV4l2::Reset();
        // Fixture members are destroyed only after TearDown, so the manager is still alive here. A
        // test has to stop its own capture first, or an array still on its way would upset the
        // count.
        EXPECT_EQ(DevCaptureManager::OutstandingFrames(), baseline) << "every array went back";
    }

    // Adds one fake camera whose busInfo matches the name given to Init, then starts it at 30
    // frames per second. A failed Init gives -1, otherwise the result is CaptureStart's own, 0 on
    // success. A nonzero adjustTo makes the driver answer with that pixel format whatever was
    // asked for.
    int Start(std::set<u32> formats, u32 w, u32 h, u32 adjustTo = 0)
    {
        FakeCamera cam;
        cam.busInfo = "cam";
        cam.formats = std::move(formats);
        cam.adjustTo = adjustTo;
        fake->AddCamera(0, cam);
        if (manager.Init("cam") != 0) {
            return -1;
        }
        // The callback holds this, so no frame may be delivered after the fixture is gone.
        manager.SetCaptureCallback([this](_JVQ_V_FRAME &f) { return sink.Take(f); });
        tagCameraCaptureParams p{};
        p.width = w;
        p.height = h;
        p.frameRate = 30;
        std::snprintf(p.devName, sizeof(p.devName), "cam");
        return manager.CaptureStart(&p);
    }

    std::shared_ptr<FakeV4l2> fake;
    // Declared before manager on purpose of order: members are destroyed in reverse, so the
    // manager goes first while the sink its callback writes to still exists.
    Sink sink;
    DevCaptureManager manager;
    int baseline = 0;
};

TEST_F(CaptureManager, AnMjpegFrameBecomesItsPictureInI420)
{
    TempDir dir;
    const std::string jpeg = dir.file("frame.jpg");
    const std::string raw = dir.file("frame.yuv");
    ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "testsrc2=size=1280x720", "-frames:v", "1", "-pix_fmt", "yuvj420p",
                                           "-f", "mjpeg", jpeg}))
        << "ffmpeg makes the JPEG";
    // The reference is decoded from the JPEG, not taken from the test pattern. Loss from the JPEG
    // encoding is then in both pictures, and what remains is the difference between two decoders.
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"ffmpeg", "-loglevel", "error", "-i", jpeg, "-f", "rawvideo", "-pix_fmt", "yuvj420p", raw}));
    const std::string stream = nuvi::testing::ReadFile(jpeg);
    const std::string reference = nuvi::testing::ReadFile(raw);
    // I420 holds one luma byte per pixel and two quarter-size chroma planes: 1280 * 720 = 921600,
    // times 3/2 gives 1382400. This is the size asserted for the delivered frame too, so the
    // comparison loop stays inside both buffers.
    ASSERT_EQ(reference.size(), 1280u * 720 * 3 / 2);

    ASSERT_EQ(Start({V4L2_PIX_FMT_MJPEG}, 1280, 720), 0);
    fake->PushFrame(std::vector<u8>(stream.begin(), stream.end()));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
    EXPECT_EQ(manager.CaptureStop(), 0);
    std::lock_guard<std::mutex> hold(sink.lock);
    EXPECT_EQ(sink.frames[0].format, JVQ_V_FRAME_I420);
    ASSERT_EQ(sink.bytes[0].size(), 1382400u);
    long diff = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        // ReadFile's characters may be signed, so the reference byte goes through u8 first.
        // Without that a value of 200 could read as -56 and add a false difference of 256.
        diff += std::abs(static_cast<int>(sink.bytes[0][i]) - static_cast<u8>(reference[i]));
    }
    // The limit is a mean over all bytes, so rounding differences between decoders pass, while a
    // shifted picture or swapped planes would add far more.
    EXPECT_LT(static_cast<double>(diff) / reference.size(), 2.0) << "the same picture as ffmpeg decodes";
}

TEST_F(CaptureManager, A1080pYuy2FrameGetsAnArrayFor1088Rows)
{
    ASSERT_EQ(Start({V4L2_PIX_FMT_YUYV}, 1920, 1080), 0);
    // YUY2 takes two bytes per pixel, so a full frame is 1920 * 1080 * 2 = 4147200 bytes.
    fake->PushFrame(std::vector<u8>(1920u * 1080 * 2, 0x80));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
    EXPECT_EQ(manager.CaptureStop(), 0);
    std::lock_guard<std::mutex> hold(sink.lock);
    // 1080 is rounded up to 1088, the next multiple of 16, and 1920 * 1088 * 3/2 = 3133440. That
    // is 23040 bytes more than the visible picture needs. The reported height stays 1080, so the
    // array size cannot be worked out from width and height alone.
    EXPECT_EQ(sink.bytes[0].size(), 3133440u);
    EXPECT_EQ(sink.frames[0].width, 1920u);
    EXPECT_EQ(sink.frames[0].height, 1080u);
}

TEST_F(CaptureManager, AFormatNoConverterTakesIsRefused)
{
    // The driver turns every asked format into NV12: raw type 3, frame code 999.
    ASSERT_EQ(Start({V4L2_PIX_FMT_YUV420}, 640, 480, V4L2_PIX_FMT_NV12), 0);
    // 460800 bytes is a whole NV12 picture at this size, so a short buffer cannot be what causes
    // the refusal.
    fake->PushFrame(std::vector<u8>(640u * 480 * 3 / 2, 0x10));
    // A refused frame leaves no mark in the sink, so the trace line is the signal that it has been
    // handled.
    ASSERT_TRUE(WaitUntil([&] { return VlinkTraced("FrameConvert fail"); }));
    EXPECT_EQ(manager.CaptureStop(), 0);
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(CaptureManager, BadFramesAreRefusedWithTheirReason)
{
    ASSERT_EQ(Start({V4L2_PIX_FMT_YUYV}, 64, 48), 0);
    std::vector<u8> bytes(64 * 48 * 2, 0x40);
    // The rows share one buffer of 64 * 48 * 2 = 6144 bytes. The short YUY2 row claims 6143, a
    // single byte too few, and the JPEG row offers the same constant bytes, which are no JPEG
    // stream. Its expected line stops before the number, so the decoder's own error code is left
    // open.
    struct Row {
        const char *name;
        u32 format, width, height;
        bool data;
        u32 size;
        const char *line;
    } rows[] = {
        {"8193 x 10", JVQ_V_FRAME_I420, 8193, 10, true, 64, "fetal! frame size invalid [8193-10]."},
        {"no data", JVQ_V_FRAME_YUY2, 64, 48, false, 0, "frame data is null."},
        {"format 999", JVQ_V_FRAME_UNKNOWN, 64, 48, true, 6144, "FrameConvert fail"},
        {"YUY2 shorter than its size", JVQ_V_FRAME_YUY2, 64, 48, true, 6143, "convert yuy2 to yuv420 fail. ret = -1"},
        {"a broken JPEG", JVQ_V_FRAME_MJPEG, 64, 48, true, 6144, "ConvertToI420 fail. ret = "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Capture is begun again for each row because all rows expect the same "FrameConvert fail"
        // line, and one row's line must not count for the next.
        VlinkTraceCapture();
        _JVQ_V_FRAME frame{};
        frame.format = row.format;
        frame.width = row.width;
        frame.height = row.height;
        frame.data = row.data ? bytes.data() : nullptr;
        frame.size = row.size;
        // Calling the callback directly, without the fake driver, makes its result visible: 1 for
        // a refused frame.
        EXPECT_EQ(manager.OnCaptureCbkFrame(frame), 1);
        EXPECT_TRUE(VlinkTraced(row.line));
        EXPECT_TRUE(VlinkTraced("FrameConvert fail"));
        EXPECT_EQ(frame.data, row.data ? bytes.data() : nullptr) << "the back end's buffer stays its own";
    }
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_EQ(manager.CaptureStop(), 0);
}

TEST_F(CaptureManager, AFrameMeetingAStopIsDropped)
{
    ASSERT_EQ(Start({V4L2_PIX_FMT_YUYV}, 64, 48), 0);
    // The poll is held before the stopper thread starts. In the other order the stop could finish
    // first, and the frame would meet a stopped manager instead of one that is stopping.
    fake->HoldPoll(true);  // the stop waits in its join until released
    std::thread stopper([this] { EXPECT_EQ(manager.CaptureStop(), 0); });
    ASSERT_TRUE(WaitUntil([] { return VlinkTraced("CaptureStop"); }));
    std::vector<u8> bytes(64 * 48 * 2, 0x40);
    _JVQ_V_FRAME frame{};
    frame.format = JVQ_V_FRAME_YUY2;
    frame.width = 64;
    frame.height = 48;
    frame.data = bytes.data();
    frame.size = static_cast<u32>(bytes.size());
    // This call has to return while the stop is still waiting. If it waited for the stop to
    // finish, the test would hang, since the poll is released only after it.
    EXPECT_EQ(manager.OnCaptureCbkFrame(frame), 1);
    EXPECT_TRUE(VlinkTraced("m_captureMutex lock fail or capture is stopped"));
    // Released before the join, because the stopper cannot finish while the poll is held.
    fake->HoldPoll(false);
    stopper.join();
    EXPECT_EQ(manager.OnCaptureCbkFrame(frame), 1) << "stopped: still dropped";
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(CaptureManager, AFrameWithoutACallbackIsFreed)
{
    ASSERT_EQ(Start({V4L2_PIX_FMT_YUYV}, 64, 48), 0);
    manager.SetCaptureCallback(nullptr);
    fake->PushFrame(std::vector<u8>(64 * 48 * 2, 0x40));
    // With no callback the sink stays empty, so the fake driver's dequeue count shows that the
    // frame was picked up.
    ASSERT_TRUE(WaitUntil([&] { return fake->Dequeued() == 1; }));
    EXPECT_EQ(manager.CaptureStop(), 0);
    // TearDown finds no array left.
}

TEST_F(CaptureManager, AKeptNv21FrameIsCopiedAsItIs)
{
    ASSERT_EQ(Start({V4L2_PIX_FMT_YUYV}, 64, 48), 0);
    std::vector<u8> bytes(64 * 48 * 3 / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The product wraps at 256, so i = 37 gives 259 and is stored as 3. Neighbouring bytes
        // differ by 7 modulo 256, so exchanged V and U bytes would show in the comparison.
        bytes[i] = static_cast<u8>(i * 7);
    }
    _JVQ_V_FRAME frame{};
    frame.format = JVQ_V_FRAME_NV21;
    frame.width = 64;
    frame.height = 48;
    frame.data = bytes.data();
    frame.size = static_cast<u32>(bytes.size());
    // With this flag the frame reaches the callback as NV21, not converted to I420. The sink frees
    // what it receives, so it must be handed a copy: the source bytes belong to the vector.
    frame.keepNv21 = 1;
    EXPECT_EQ(manager.OnCaptureCbkFrame(frame), 0);
    EXPECT_EQ(manager.CaptureStop(), 0);
    std::lock_guard<std::mutex> hold(sink.lock);
    ASSERT_EQ(sink.bytes.size(), 1u);
    EXPECT_EQ(sink.bytes[0], bytes);
    EXPECT_EQ(sink.frames[0].format, JVQ_V_FRAME_NV21);
}

TEST_F(CaptureManager, WithoutABackEndOrACaptionProviderCallsFail)
{
    // This manager has had no Init, unlike the fixture's, so it has neither a back end nor a
    // caption provider and all four calls answer 1.
    DevCaptureManager bare;
    tagCameraCaptureParams p{};
    EXPECT_EQ(bare.CaptureStart(&p), 1);
    EXPECT_EQ(bare.CaptureStop(), 1);
    EXPECT_TRUE(VlinkTraced("m_devCaptureProxy is null"));
    const char text[] = "caption";
    EXPECT_EQ(bare.SetIvrParam(0, text), 1);
    EXPECT_EQ(bare.CloseIvr(), 1);
    EXPECT_TRUE(VlinkTraced("m_csnProxy is null"));
}

TEST_F(CaptureManager, RotationAndMirrorReplaceTheFrame)
{
    const u32 w = 640, h = 480;
    std::vector<u8> plain(w * h * 3 / 2);
    for (u32 x = 0; x < w; ++x) {
        // Values wrap at 256, so x = 256 is 0 again; the checks below use x = 5, far from the
        // wrap.
        plain[x] = static_cast<u8>(x);  // the first row counts up
    }
    _JVQ_V_FRAME frame{};
    frame.format = JVQ_V_FRAME_I420;
    frame.width = w;
    frame.height = h;
    frame.size = static_cast<u32>(plain.size());
    // Allocated with new[] because TransRotate replaces frame.data and releases the old array,
    // which a vector's buffer would not survive.
    frame.data = new u8[plain.size()];
    std::copy(plain.begin(), plain.end(), frame.data);
    // The manager's arrays are counted; this one was not made by it.
    const int before = DevCaptureManager::OutstandingFrames();
    frame.rotation = 90;
    ASSERT_EQ(DevCaptureManager::TransRotate(frame), 0u);
    EXPECT_EQ(frame.width, 480u);
    EXPECT_EQ(frame.height, 640u);
    EXPECT_EQ(frame.rotation, 0u);
    EXPECT_EQ(frame.size, 480u * 640 * 3 / 2);
    // A clockwise quarter turn moves pixel (x, 0) to row x in the last column. With the new width
    // of 480, x = 5 lands at index 5 * 480 + 479 = 2879. Mirroring then takes it to column 0 of
    // the same row, index 2400.
    EXPECT_EQ(frame.data[5 * 480 + 479], 5) << "the first row is now the last column";
    frame.mirror = 1;
    ASSERT_EQ(DevCaptureManager::MirrorYuvI420(frame), 0u);
    EXPECT_EQ(frame.mirror, 0);
    EXPECT_EQ(frame.data[5 * 480 + 0], 5);
    // The picture needs 460800 bytes, so both calls must refuse it. They leave frame.data in
    // place, and it can still be freed below.
    frame.size = 10;  // too short for its picture
    EXPECT_EQ(DevCaptureManager::TransRotate(frame), 1u);
    EXPECT_TRUE(VlinkTraced("I420Rotate fail. ret = -1"));
    EXPECT_EQ(DevCaptureManager::MirrorYuvI420(frame), 1u);
    EXPECT_TRUE(VlinkTraced("libyuv::I420Mirror failed [-1]!"));
    DevCaptureManager::FreeFrame(frame.data);
    // Rotation and mirroring each add one array and release one. The first array released was the
    // test's own and had not been counted in, so after the last release the count is one below
    // where it began.
    EXPECT_EQ(DevCaptureManager::OutstandingFrames(), before - 1);
    baseline -= 1;  // the test's own array was counted out once more than in
}

}  // namespace

// The virtual background stage with the computing client and the image
// wrapper beside the program: a key-green square over a blue picture, a
// constant alpha, another frame size, the switch and a failed stop; and
// the blend's rule on its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "nuvi_video_background_virtuality.h"
#include "nuvi_video_vlink_opencv.h"
#include "vlink_source_support.h"
#include "vlink_test_support.h"

namespace {

// The channels are ints so that differences can go negative and blend sums can pass 255. The order
// b, g, r is the byte order of the pixels in memory.
struct Rgb {
    int b, g, r;
};

// A width x height RGB24 picture: grey, with a key-green square [x0, x1) x [y0, y1).
std::unique_ptr<OsvGraphicBuffer> Frame(u32 width, u32 height, u32 x0, u32 y0, u32 x1, u32 y1)
{
    // The picture is drawn in RGB and then converted, because the stage is fed I420. An empty
    // square such as (0, 0, 0, 0) matches no pixel and gives a plain grey frame.
    OsvGraphicBuffer rgb(width, height, OSV_BUFFER_FORMAT_RGB24);
    for (u32 y = 0; y < height; ++y) {
        // Rows are reached through the stride, which may be larger than width * 3.
        u8 *row = rgb.GetPlaneAddr(0) + static_cast<size_t>(y) * rgb.GetStride(0);
        for (u32 x = 0; x < width; ++x) {
            const bool key = x >= x0 && x < x1 && y >= y0 && y < y1;
            row[x * 3] = key ? 0 : 128;
            row[x * 3 + 1] = key ? 255 : 128;
            row[x * 3 + 2] = key ? 0 : 128;
        }
    }
    std::unique_ptr<OsvGraphicBuffer> frame(new OsvGraphicBuffer(width, height, OSV_BUFFER_FORMAT_I420));
    EXPECT_EQ(RGBToYUV420(&rgb, frame.get()), 0);
    return frame;
}

// The colour at (x, y) of an I420 picture in the collector's copy.
Rgb At(const CollectedFrame &f, u32 x, u32 y)
{
    OsvGraphicBuffer i420(const_cast<u8 *>(f.i420.data()), f.i420.size(), f.width, f.height, OSV_BUFFER_FORMAT_I420);
    std::vector<u8> rgb(static_cast<size_t>(f.width) * f.height * 3);
    EXPECT_EQ(ChangeI420ToRGB(&i420, rgb.data(), f.width, f.height), 0);
    // The converted picture has no row padding, so the offset follows from the width alone: (640,
    // 360) in a 1280 wide frame is (360 * 1280 + 640) * 3 = 1384320.
    const u8 *px = &rgb[(static_cast<size_t>(y) * f.width + x) * 3];
    return Rgb{px[0], px[1], px[2]};
}

// A colour after one trip through I420, as the stage's output makes it.
Rgb RoundTrip(Rgb c)
{
    // All 256 pixels get the same colour, so sharing chroma between neighbours changes nothing and
    // the first pixel can speak for the whole picture.
    OsvGraphicBuffer rgb(16, 16, OSV_BUFFER_FORMAT_RGB24);
    for (u32 i = 0; i < 16 * 16; ++i) {
        rgb.GetPlaneAddr(0)[i * 3] = static_cast<u8>(c.b);
        rgb.GetPlaneAddr(0)[i * 3 + 1] = static_cast<u8>(c.g);
        rgb.GetPlaneAddr(0)[i * 3 + 2] = static_cast<u8>(c.r);
    }
    OsvGraphicBuffer i420(16, 16, OSV_BUFFER_FORMAT_I420);
    EXPECT_EQ(RGBToYUV420(&rgb, &i420), 0);
    std::vector<u8> back(16 * 16 * 3);
    EXPECT_EQ(ChangeI420ToRGB(&i420, back.data(), 16, 16), 0);
    return Rgb{back[0], back[1], back[2]};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 4)
{
    // Each channel is compared by itself. The tolerance takes up rounding in the colour
    // conversions and the blend; a wanted 128 accepts 124 to 132.
    if (std::abs(got.b - want.b) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.r - want.r) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.b << "," << got.g << "," << got.r << ") want ("
                                         << want.b << "," << want.g << "," << want.r << ")";
}

// The stand-in's hooks, in the copy the stage loads.
struct Client {
    Client()
    {
        const std::string path = VlinkLibraryPath("libnuvi_computing_client.so");
        // Opening a library that is already loaded from the same path yields the same copy, so
        // switches set through these pointers act on the state the stage sees. A library loaded
        // from another path would have its own state.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        setAlpha = reinterpret_cast<void (*)(int)>(dlsym(handle, "NuviComputingStandinSetAlpha"));
        holdAnswers = reinterpret_cast<void (*)(int)>(dlsym(handle, "NuviComputingStandinHoldAnswers"));
        failStop = reinterpret_cast<void (*)(int)>(dlsym(handle, "NuviComputingStandinFailStop"));
        EXPECT_TRUE(setAlpha != nullptr && holdAnswers != nullptr && failStop != nullptr);
    }
    ~Client()
    {
        // The hooks change state inside the library, which can outlive this test if something else
        // still holds it open. Putting the defaults back keeps one test's alpha, held answers or
        // failing stop out of the next.
        setAlpha(-1);
        holdAnswers(0);
        failStop(0);
        dlclose(handle);
    }
    void *handle = nullptr;
    void (*setAlpha)(int) = nullptr;
    void (*holdAnswers)(int) = nullptr;
    void (*failStop)(int) = nullptr;
};

// Each test gets a running stage, node 500, linked to a collector, node 501, with a blue picture
// set but the switch not yet touched. Frames go in through Send and are inspected in the
// collector; m_back counts the references that come back.
class Background : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        // The picture is 320x180 while most frames are 1280x720, so blue found at (630, 470) shows
        // that the background reaches beyond the picture's own size.
        WriteBytes(m_roots.Picture("blue.bmp"), BmpBytes(320, 180, 255, 0, 0));
        (void)VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(500);
        m_node = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(500);
        (void)VideoVlinkNode::CreateNodeByUnique<CollectNode>(501);
        m_out = VideoVlinkNode::GetNodeByUnique<CollectNode>(501);
        // Without the copied pixels At would have nothing to convert; the buffer pointer alone
        // does not tell what the frame contained.
        m_out->copyPixels.store(true);
        // The collector is started and linked before the stage starts, so the output is ready for
        // the first frame.
        ASSERT_EQ(m_out->StartProcess(), 0);
        ASSERT_EQ(m_node->ConnectToNode(m_out), 0);
        BackgroundVirtualityParams param{};
        std::snprintf(param.picture, sizeof(param.picture), "%s", m_roots.Picture("blue.bmp").c_str());
        param.width = 1280;
        param.height = 720;
        param.frameRate = 30;
        ASSERT_EQ(m_node->SetParam(param), 0);
        ASSERT_EQ(m_node->StartProcess(), 0);
    }
    void TearDown() override
    {
        // The frames go last: the stage's worker may still be letting go of
        // one the collector already has, and the node's last reference may
        // be a pool task's, so dropping it need not stop the node here.
        if (m_node != nullptr) {
            (void)m_node->StopProcess();
        }
        // Every frame passed to Send must come back exactly once, including those the stage
        // dropped. The count is compared for equality, so a frame returned twice fails the check
        // as well.
        EXPECT_TRUE(WaitUntil([&] { return m_back->returned.load() == static_cast<int>(m_frames.size()); }))
            << m_back->returned.load() << " of " << m_frames.size() << " frames came back";
        m_node.reset();
        m_out.reset();
        (void)VideoVlinkNode::DeleteNodeByUnique(500);
        (void)VideoVlinkNode::DeleteNodeByUnique(501);
        m_frames.clear();
    }

    // Sends a frame with the stage's reference; its return is counted.
    OsvGraphicBuffer *Send(std::unique_ptr<OsvGraphicBuffer> frame)
    {
        // The target is set before the extra reference is taken, so that the release of that
        // reference is reported to m_back. The reference belongs to the stage from QueueBuffer on.
        frame->SetReleaseTarget(m_back);
        frame->IncreaseRef();
        OsvGraphicBuffer *raw = frame.get();
        // Ownership moves into the fixture, which keeps the buffer alive until TearDown. Moving
        // the unique_ptr does not move the buffer, so raw stays valid.
        m_frames.push_back(std::move(frame));
        EXPECT_EQ(m_node->QueueBuffer(raw), 0);
        return raw;
    }

    PictureRoots m_roots;
    // Declared before the nodes, so it is destroyed after them: the hooks are reset and the handle
    // is closed only once the fixture's node pointers are gone.
    Client m_client;
    std::shared_ptr<BackgroundVirtualityNode> m_node;
    std::shared_ptr<CollectNode> m_out;
    std::shared_ptr<ReturnCounter> m_back = std::make_shared<ReturnCounter>();
    std::vector<std::unique_ptr<OsvGraphicBuffer>> m_frames;
};

TEST_F(Background, TheKeyedSquareShowsTheBackgroundAndTheRestStays)
{
    ASSERT_EQ(m_node->SetEnable(true), 0);
    EXPECT_TRUE(VlinkTraced("modelName [output_ppsegv2_224_398_mask]"));
    EXPECT_TRUE(VlinkTraced("StartComputing success"));
    Send(Frame(1280, 720, 320, 160, 640, 480));
    ASSERT_TRUE(m_out->WaitFrames(1));
    const CollectedFrame f = m_out->Frames().front();
    ASSERT_EQ(f.width, 1280u);
    ASSERT_EQ(f.height, 720u);
    // The expected colours take the same trip through I420 as the output, so the comparison does
    // not depend on how exactly the conversion keeps blue or grey.
    const Rgb blue = RoundTrip({255, 0, 0});
    const Rgb grey = RoundTrip({128, 128, 128});
    // The square covers 320 to 639 across and 160 to 479 down. The points are its centre and two
    // spots ten pixels inside opposite corners, clear of the edge where the mask may be soft.
    for (auto xy : {std::make_pair(330u, 170u), std::make_pair(480u, 320u), std::make_pair(630u, 470u)}) {
        EXPECT_TRUE(Near(At(f, xy.first, xy.second), blue)) << xy.first << "," << xy.second;
    }
    // Points outside the square, among them the very last pixel of the frame, (1279, 719), which
    // would show a row or column left out.
    for (auto xy : {std::make_pair(10u, 10u), std::make_pair(700u, 320u), std::make_pair(1279u, 719u)}) {
        EXPECT_TRUE(Near(At(f, xy.first, xy.second), grey)) << xy.first << "," << xy.second;
    }
    ASSERT_TRUE(WaitUntil([&] { return m_back->returned.load() == 1; })) << "the frame's reference went back";
}

TEST_F(Background, AConstantAlphaBlendsEveryPixel)
{
    m_client.setAlpha(128);
    ASSERT_EQ(m_node->SetEnable(true), 0);
    // The empty square leaves a uniform grey frame, so any pixel can stand for the result.
    Send(Frame(1280, 720, 0, 0, 0, 0));
    ASSERT_TRUE(m_out->WaitFrames(1));
    // The foreground has been through I420 once before the blend and is round-tripped here too;
    // the background comes from the bitmap directly and is not.
    const Rgb fg = RoundTrip({128, 128, 128});
    const Rgb bg = {255, 0, 0};
    // The weights are 255 - 128 = 127 for the background and 128 for the frame. With a grey of
    // exactly 128, blue becomes (32385 + 16384) >> 8 = 190, and green and red become 16384 >> 8 =
    // 64.
    const Rgb want = RoundTrip({(127 * bg.b + 128 * fg.b) >> 8, (127 * bg.g + 128 * fg.g) >> 8,
                                (127 * bg.r + 128 * fg.r) >> 8});
    EXPECT_TRUE(Near(At(m_out->Frames().front(), 640, 360), want));
}

TEST_F(Background, AnotherFrameSizeFollowsAndStaysInItsPixels)
{
    ASSERT_EQ(m_node->SetEnable(true), 0);
    // SetUp announced 1280x720, yet the stage must take its size from the frame itself.
    Send(Frame(640, 360, 100, 100, 200, 200));
    ASSERT_TRUE(m_out->WaitFrames(1));
    const CollectedFrame f = m_out->Frames().front();
    ASSERT_EQ(f.width, 640u);
    ASSERT_EQ(f.height, 360u);
    // (150, 150) lies inside the square from 100 to 199 and (400, 300) outside it, both in the
    // pixel positions of the smaller frame.
    EXPECT_TRUE(Near(At(f, 150, 150), RoundTrip({255, 0, 0})));
    EXPECT_TRUE(Near(At(f, 400, 300), RoundTrip({128, 128, 128})));
    EXPECT_EQ(m_node->GetParam().width, 640u);
    EXPECT_EQ(m_node->GetParam().frameRate, 30u) << "kept through the size change";
    // A portrait frame takes the other model.
    Send(Frame(360, 640, 0, 0, 0, 0));
    ASSERT_TRUE(m_out->WaitFrames(2));
    // 360x640 is taller than wide, so the two sizes in the model name change places.
    EXPECT_TRUE(VlinkTraced("modelName [output_ppsegv2_398_224_mask]"));
}

TEST_F(Background, SwitchingOffPassesFramesAndAFailedStopStillGivesThemBack)
{
    EXPECT_EQ(m_node->SetEnable(false), 0) << "already off";
    // The whole frame is key green, so a stage that was on would replace it. The pointer
    // comparison shows that the buffer itself went through and not a copy.
    OsvGraphicBuffer *plain = Send(Frame(64, 32, 0, 0, 64, 32));
    ASSERT_TRUE(m_out->WaitFrames(1));
    EXPECT_EQ(m_out->Frames().front().buffer, plain) << "off: the frame itself passes";

    ASSERT_EQ(m_node->SetEnable(true), 0);
    EXPECT_EQ(m_node->SetEnable(true), 0) << "the same value again";
    // With the answers held back, submitted frames stay inside the stage, which is the state the
    // failed stop has to clean up.
    m_client.holdAnswers(1);
    for (int i = 0; i < 3; ++i) {
        Send(Frame(1280, 720, 0, 0, 0, 0));
    }
    m_node->DealTaskHandler(true);  // the three are submitted and wait for their masks
    EXPECT_EQ(m_back->returned.load(), 1) << "only the passed frame is back so far";
    m_client.failStop(1);
    // The failed stop is passed on as 1, but the waiting frames must be released before the call
    // returns: the next checks read the counter without waiting.
    EXPECT_EQ(m_node->SetEnable(false), 1);
    EXPECT_TRUE(VlinkTraced("NuviComputingStopTask error ret :1"));
    // One passed frame plus three waiting ones. A lost frame would give 3, a doubled release 5.
    EXPECT_EQ(m_back->returned.load(), 4) << "each waiting frame back once";
    EXPECT_FALSE(m_node->GetEnable()) << "the switch moved all the same";
    // Still only the first frame: the three waiting ones were given back without being sent on.
    EXPECT_EQ(m_out->Count(), 1u);
    for (const auto &f : m_frames) {
        EXPECT_EQ(f->GetRefCount(), 0);
    }
}

TEST_F(Background, ThePictureMustLieUnderThePictureFoldersAndRead)
{
    // The files refused for their place are valid bitmaps, so a result of 1 comes from where they
    // lie and not from a failure to read them.
    WriteBytes(m_roots.Config("beside.bmp"), BmpBytes(4, 4, 255, 0, 0));
    WriteBytes(m_roots.Outside("outside.bmp"), BmpBytes(4, 4, 255, 0, 0));
    WriteBytes(m_roots.Picture("not-a-picture.bmp"), "text");
    WriteBytes(m_roots.Media("media.bmp"), BmpBytes(4, 4, 255, 0, 0));
    struct Case {
        const char *what;
        std::string path;
        int result;
    } const cases[] = {
        {"the configuration root outside picture/", m_roots.Config("beside.bmp"), 1},
        {"outside every folder", m_roots.Outside("outside.bmp"), 1},
        {"out through ..", m_roots.Picture("../../../outside.bmp"), 1},
        {"missing", m_roots.Picture("none.bmp"), 1},
        {"no picture in it", m_roots.Picture("not-a-picture.bmp"), 1},
        {"the data root's pictures", m_roots.Media("media.bmp"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Apart from the path each case uses the same valid size, so only the picture decides the
        // result.
        BackgroundVirtualityParams param{};
        std::snprintf(param.picture, sizeof(param.picture), "%s", c.path.c_str());
        param.width = 1280;
        param.height = 720;
        EXPECT_EQ(m_node->SetParam(param), c.result);
        EXPECT_EQ(m_node->GetParam().width, 1280u) << "the parameters are kept either way";
    }
}

// Alpha up to 69 gives the pure background and from 250 on the pure foreground. Between them the
// weights are 255 - alpha and alpha, shifted down by 8: 70 gives 44000 >> 8 = 171, 128 gives 38200
// >> 8 = 149 and 249 gives 26100 >> 8 = 101.
TEST(BackgroundBlend, AlphaBoundsAndTheBlendRule)
{
    struct Case {
        u8 alpha;
        u8 out;
    } const cases[] = {
        {0, 200},   {69, 200}, {70, (185 * 200 + 70 * 100) >> 8}, {128, (127 * 200 + 128 * 100) >> 8},
        {249, (6 * 200 + 249 * 100) >> 8}, {250, 100}, {255, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alpha));
        const u8 bg[3] = {200, 200, 200};
        u8 px[3] = {100, 100, 100};
        // The pixel is both foreground and destination, so this also covers blending in place, the
        // foreground being read before it is overwritten.
        ASSERT_EQ(Compose32(px, bg, &c.alpha, px, 1, 0), 0);
        EXPECT_EQ(px[0], c.out);
        EXPECT_EQ(px[2], c.out);
    }
    u8 px[6] = {1, 2, 3, 4, 5, 6};
    const u8 bg[6] = {9, 9, 9, 9, 9, 9};
    // There is alpha for one pixel only, matching the count of 1 passed below; a larger count
    // would read past this array.
    const u8 alpha[1] = {0};
    ASSERT_EQ(Compose32(px, bg, alpha, px, 1, 0), 0) << "one pixel of two";
    EXPECT_EQ(px[0], 9);
    EXPECT_EQ(px[3], 4) << "past the pixels given: untouched";
    // Null for the background, the alpha or the foreground is answered with 1.
    EXPECT_EQ(Compose32(px, nullptr, alpha, px, 1, 0), 1);
    EXPECT_EQ(Compose32(px, bg, nullptr, px, 1, 0), 1);
    EXPECT_EQ(Compose32(nullptr, bg, alpha, px, 1, 0), 1);
}

TEST(BackgroundModel, NamesFollowTheOrientationAndClass)
{
    // The numbers in a name are height, then width. The first argument picks the size class, 1 for
    // 224/398 and 0 for 160/270, and the frame picks the orientation; a square such as 640x640
    // counts as landscape.
    EXPECT_STREQ(BackgroundVirtualityNode::ModelName(1, 1280, 720), "output_ppsegv2_224_398_mask");
    EXPECT_STREQ(BackgroundVirtualityNode::ModelName(1, 720, 1280), "output_ppsegv2_398_224_mask");
    EXPECT_STREQ(BackgroundVirtualityNode::ModelName(1, 640, 640), "output_ppsegv2_224_398_mask");
    EXPECT_STREQ(BackgroundVirtualityNode::ModelName(0, 1280, 720), "output_ppsegv2_160_270_mask");
    EXPECT_STREQ(BackgroundVirtualityNode::ModelName(0, 720, 1280), "output_ppsegv2_270_160_mask");
    // Class 1 is the one in use, which fits the 224/398 names the stage tests look for in the
    // trace.
    EXPECT_EQ(BackgroundVirtualityNode::GetModelSize(), 1u);
}

}  // namespace

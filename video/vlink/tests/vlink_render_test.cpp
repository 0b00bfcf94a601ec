/*
 * The render interface, the render manager and the Linux adapter, with a
 * recording render callback; and the position calculator.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "nuvi_video_render_linux_adapter.h"
#include "nuvi_video_render_manager.h"
#include "vlink_render_support.h"
#include "vlink_test_support.h"

namespace {

// Sends small painted frames through the render manager and checks what reaches the recording
// callback: the header, the pixels, the return code and the trace. The fixture gives each test an
// empty record, a callback answer of 0 and no variant in the environment, and deletes the manager
// afterwards. The last test needs none of this, as it only checks the placement arithmetic against
// a table.
const u8 kRed[3] = {82, 90, 240};
const u8 kBlue[3] = {41, 240, 110};

// Counts matching lines, not occurrences, so a test can tell a message logged once from one
// repeated for each frame.
size_t TraceCount(const std::string &text)
{
    size_t n = 0;
    for (const std::string &line : VlinkTraceLines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// The environment and the recorder outlive a test, so both are reset in SetUp, and the variant is
// unset again in TearDown even when an assertion ended the test early.
class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        g_rendered.Clear();
        unsetenv(RENDER_VARIANT_ENV);
    }
    // A test that never created a manager passes null here, which the delete call accepts with 0.
    void TearDown() override
    {
        (void)NuviVideoRenderDelete(m_manager);
        unsetenv(RENDER_VARIANT_ENV);
    }

    // The new manager goes into m_manager, where TearDown finds it. A test that creates a second
    // one must delete the first beforehand, or its pointer is overwritten and lost.
    DevRenderManager *Create(u64 window, NuviVideoRenderCallback callback)
    {
        tagOS_S_SOFT_VO_CHN_PARAM param{};
        param.renderMode = JVQV_RENDER_MODE_PREVIEW;
        param.window = window;
        param.renderParams.renderCallback = callback;
        EXPECT_EQ(NuviVideoRenderCreate(&param, &m_manager), 0u);
        return m_manager;
    }

    DevRenderManager *m_manager = nullptr;
};

TEST_F(Render, AYuvFrameIsHandedOverInItsOwnMemory)
{
    Create(0x1234, &RecordRender);
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(64, 48, kRed, kBlue));
    ASSERT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u);
    ASSERT_EQ(g_rendered.Count(), 1u);
    const RenderedFrame f = g_rendered.Frames()[0];
    EXPECT_EQ(f.window, 0x1234u);
    EXPECT_EQ(f.header.headerSize, 48u);
    EXPECT_EQ(f.header.width, 64u);
    EXPECT_EQ(f.header.height, 48u);
    EXPECT_EQ(f.header.stride0, 64u);
    EXPECT_EQ(f.header.stride1, 32u);
    EXPECT_EQ(f.header.layout, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    EXPECT_EQ(f.header.word6, 1u);
    EXPECT_EQ(f.header.byte7, 1u);
    // 64 x 48 luma bytes are 3072, and two chroma planes of 32 x 24 add 768 each: 4608.
    EXPECT_EQ(f.header.dataLen, 64u * 48u * 3u / 2u);
    EXPECT_EQ(f.header.data, frame->GetPlaneAddr(0)) << "no copy";
    // The frame still holds its pixels after the call, so an equal checksum shows the callback saw
    // these very bytes.
    EXPECT_EQ(f.checksum, Checksum(frame->GetPlaneAddr(0), 64 * 48 * 3 / 2));
    // 4660 is the window value 0x1234 in decimal.
    EXPECT_TRUE(VlinkTraced("m_window 4660 render first frame"));
}

TEST_F(Render, OnlyTheExactVariantValueConvertsToRgb24)
{
    struct {
        const char *value;  // null: unset
        u32 layout;
    } cases[] = {{nullptr, 4}, {"talpo", 4}, {"Talpo ", 4}, {"", 4}, {"Talpo", 0}};
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(64, 16, kRed, kBlue));
    for (const auto &c : cases) {
        if (c.value != nullptr) {
            setenv(RENDER_VARIANT_ENV, c.value, 1);
        } else {
            unsetenv(RENDER_VARIANT_ENV);
        }
        g_rendered.Clear();
        (void)NuviVideoRenderDelete(m_manager);
        // Each value gets a fresh manager, created after the variable is set, so nothing an
        // earlier manager took from the environment can carry over. On the first round the delete
        // above receives null.
        Create(7, &RecordRender);
        ASSERT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u) << (c.value ? c.value : "unset");
        ASSERT_EQ(g_rendered.Count(), 1u);
        EXPECT_EQ(g_rendered.Frames()[0].header.layout, c.layout) << (c.value ? c.value : "unset");
    }
    EXPECT_TRUE(VlinkTraced("getenv QZSARNOVEL_TALPO eq \"Talpo\"."));
    EXPECT_TRUE(VlinkTraced("getenv QZSARNOVEL_TALPO failed or it ne \"Talpo\"."));
}

TEST_F(Render, TheRgb24VariantGivesPackedPixelsInAKeptBuffer)
{
    setenv(RENDER_VARIANT_ENV, RENDER_VARIANT_VALUE, 1);
    Create(9, &RecordRender);
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(64, 16, kRed, kBlue));
    ASSERT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u);
    // The second frame has the same size, so it must reuse the buffer that the first one caused to
    // be allocated.
    ASSERT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u);
    std::vector<RenderedFrame> frames = g_rendered.Frames();
    ASSERT_EQ(frames.size(), 2u);
    const NuviVideoRenderOutImgHeader &h = frames[0].header;
    EXPECT_EQ(h.layout, NUVI_VIDEO_RENDER_LAYOUT_RGB24);
    EXPECT_EQ(h.width, 64u);
    EXPECT_EQ(h.height, 16u);
    EXPECT_EQ(h.dataLen, 64u * 16u * 3u);
    EXPECT_NE(h.data, frame->GetPlaneAddr(0));
    EXPECT_EQ(frames[1].header.data, h.data) << "the buffer is kept at a steady size";
    // First pixel red, last pixel blue; bytes B, G, R.
    const std::vector<u8> &px = frames[0].head;
    // The head is 12 bytes from the start and 12 from the end, so indexes 0 to 2 are the first
    // pixel and 21 to 23 the last. The margin of 8 leaves room for rounding in the colour
    // conversion.
    EXPECT_LE(px[0], 8);
    EXPECT_LE(px[1], 8);
    EXPECT_GE(px[2], 247);
    EXPECT_GE(px[21], 247);
    EXPECT_LE(px[22], 8);
    EXPECT_LE(px[23], 8);
    // 64 x 16 x 3 is 3072. One line after two frames shows that the second made no allocation.
    EXPECT_EQ(TraceCount("malloc new imgBuf size:3072."), 1u);

    // Narrower but larger in total: 32 x 48 x 3 is 4608 bytes against 3072, so the old buffer is
    // replaced. Data pointers recorded earlier must not be read from here on; the copied end bytes
    // stay valid.
    std::unique_ptr<OsvGraphicBuffer> bigger(MakeFrame(32, 48, kBlue, kBlue));
    ASSERT_EQ(NuviVideoRenderFrame(m_manager, bigger.get()), 0u);
    EXPECT_EQ(g_rendered.Frames()[2].header.dataLen, 32u * 48u * 3u);
    EXPECT_TRUE(VlinkTraced("[9]delete m_imgBuff"));
    EXPECT_TRUE(VlinkTraced("[9]malloc new imgBuf size:4608."));
}

TEST_F(Render, AFailedConversionStillHandsTheFrameOver)
{
    setenv(RENDER_VARIANT_ENV, RENDER_VARIANT_VALUE, 1);
    Create(10, &RecordRender);
    OsvGraphicBuffer argb(16, 16, OSV_BUFFER_FORMAT_ARGB);  // not I420: the conversion refuses it
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, &argb), 0u);
    ASSERT_EQ(g_rendered.Count(), 1u);
    // The length follows from the picture size, 768 bytes for 16 x 16, even though no pixels were
    // converted. A callback can't tell from it that the conversion failed.
    EXPECT_EQ(g_rendered.Frames()[0].header.dataLen, 16u * 16u * 3u);
    // Zero width and height ask for a buffer of 0 bytes, which is refused. The callback still
    // runs, with length 0, and the recorder then skips its checksum.
    OsvGraphicBuffer empty(static_cast<u8 *>(nullptr), 0, 0, 0, OSV_BUFFER_FORMAT_I420);
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, &empty), 0u) << "a picture of zero size";
    EXPECT_TRUE(VlinkTraced("RenderBufMalloc: invalid len:0"));
    EXPECT_TRUE(VlinkTraced("RenderRgbHdlPadding failed[-1]."));
    EXPECT_EQ(g_rendered.Frames()[1].header.dataLen, 0u);
}

TEST_F(Render, WithoutACallbackEveryFrameFailsUntilOneIsSet)
{
    Create(11, nullptr);
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(16, 16, kRed, kRed));
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 1u);
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 1u);
    // This message appears for every frame, unlike a failing callback's, which is limited.
    EXPECT_EQ(TraceCount("m_renderCallback is null"), 2u);
    JvqvRenderParams params{};
    params.kind = JVQV_RENDER_KIND_PREVIEW;
    params.renderCallback = &RecordRender;
    // The callback is supplied to the existing manager, so drawing begins without creating it
    // again.
    EXPECT_EQ(NuviVideoRenderSetParams(m_manager, params), 0u);
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u);
    EXPECT_EQ(g_rendered.Count(), 1u);
}

TEST_F(Render, AStoppedRenderTakesFramesWithoutDrawing)
{
    Create(12, &RecordRender);
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(16, 16, kRed, kRed));
    EXPECT_EQ(NuviVideoRenderStop(m_manager), 0u);
    // A dropped frame returns 0 just like a drawn one; only the recorder's count and the trace
    // show the difference.
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u);
    EXPECT_EQ(g_rendered.Count(), 0u);
    EXPECT_TRUE(VlinkTraced("render has stopped."));
}

TEST_F(Render, ACallbackFailureIsReturnedAndLoggedOncePerThousand)
{
    Create(13, &RecordRender);
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(16, 16, kRed, kRed));
    g_rendered.answer.store(-5);
    for (int i = 0; i < 1000; i++) {
        // The callback's signed answer comes back through an unsigned return type, so -5 reads as
        // 4294967291.
        ASSERT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), static_cast<u32>(-5));
    }
    EXPECT_EQ(TraceCount("callback failed, ret[-5]"), 1u);
    g_rendered.answer.store(0);
    // A failure is not remembered: the next frame succeeds as soon as the callback answers 0.
    EXPECT_EQ(NuviVideoRenderFrame(m_manager, frame.get()), 0u);
}

TEST_F(Render, NullAndDeletedManagersFailWithoutDrawing)
{
    std::unique_ptr<OsvGraphicBuffer> frame(MakeFrame(16, 16, kRed, kRed));
    JvqvRenderParams params{};
    // A null manager yields 0, the same as success, so the caller learns of it only from the
    // trace. Creating from null parameters does return an error, and leaves m_manager null for
    // TearDown.
    EXPECT_EQ(NuviVideoRenderFrame(nullptr, frame.get()), 0u);
    EXPECT_TRUE(VlinkTraced("DevRenderManager is null"));
    EXPECT_EQ(NuviVideoRenderStop(nullptr), 0u);
    EXPECT_EQ(NuviVideoRenderSetParams(nullptr, params), 0u);
    EXPECT_EQ(NuviVideoRenderDelete(nullptr), 0u);
    EXPECT_EQ(NuviVideoRenderCreate(nullptr, &m_manager), NUVI_VIDEO_RENDER_ERR);
    EXPECT_EQ(m_manager, nullptr);

    // Uses the class directly, because the object has to outlive its own RenderDelete for the
    // calls that follow. After it, drawing and setting parameters return the error, while stopping
    // still returns 0.
    DevRenderManager manager;
    tagOS_S_SOFT_VO_CHN_PARAM param{};
    param.renderParams.renderCallback = &RecordRender;
    ASSERT_EQ(manager.Init(&param), 0u);
    EXPECT_EQ(manager.RenderDelete(), 0u);
    EXPECT_EQ(manager.RenderFrame(frame.get()), NUVI_VIDEO_RENDER_ERR);
    EXPECT_TRUE(VlinkTraced("m_renderProxy is null"));
    EXPECT_EQ(manager.RenderStop(), 0u);
    EXPECT_TRUE(VlinkTraced("m_renderProxy is nullptr"));
    EXPECT_EQ(manager.RenderSetParams(params), NUVI_VIDEO_RENDER_ERR);
    EXPECT_EQ(g_rendered.Count(), 0u);
}

// Fit takes the smaller scale and centres the picture: 1920 x 1080 in 1000 x 1000 is 562.5 high,
// so the top is (1000 - 562.5) / 2 = 218.75. Mode 2 takes the larger scale and overflows the
// window: the width is 1777.78, so the left edge is -388.89. Mode 0 stretches to the window and
// mode 3 keeps the picture's own size at the top left corner. In the rows here, modes 4 and 9 give
// the same result as fit.
TEST(RenderPosition, EachModePlacesThePicture)
{
    struct {
        RenderSize size;
        u32 mode;
        float left, top, right, bottom;
        i32 width, height;
    } cases[] = {
        {{1920, 1080, 1280, 720}, 1, 0, 0, 1280, 720, 1280, 720},             // same shape: fill
        {{1920, 1080, 1000, 1000}, 1, 0, 218.75f, 1000, 781.25f, 1000, 562},  // fit, bands above and below
        {{1080, 1920, 1000, 1000}, 1, 218.75f, 0, 781.25f, 1000, 562, 1000},  // fit, bands left and right
        {{1920, 0, 1280, 720}, 1, 0, 360, 1280, 360, 1280, 0},                // no picture height: fit
        {{1920, 1080, 1000, 1000}, 2, -388.89f, 0, 1388.89f, 1000, 1777, 1000},
        {{1920, 1080, 1000, 1000}, 5, -388.89f, 0, 1388.89f, 1000, 1777, 1000},
        {{1000, 1000, 1920, 1080}, 2, 0, -420, 1920, 1500, 1920, 1920},
        {{1920, 1080, 1000, 1000}, 0, 0, 0, 1000, 1000, 1000, 1000},
        {{640, 360, 1000, 1000}, 3, 0, 0, 640, 360, 640, 360},
        {{1920, 1080, 1280, 720}, 4, 0, 0, 1280, 720, 1280, 720},
        {{1920, 1080, 1000, 1000}, 4, 0, 218.75f, 1000, 781.25f, 1000, 562},
        {{1920, 1080, 1000, 1000}, 9, 0, 218.75f, 1000, 781.25f, 1000, 562},
    };
    // No sizes at all: no number to place, and no garbage width.
    RenderRect none{};
    EXPECT_EQ(RenderGetRenderPos(RenderSize{0, 0, 0, 0}, none, JVQV_ASPECT_FIT), 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    for (const auto &c : cases) {
        RenderRect rect{};
        EXPECT_EQ(RenderGetRenderPos(c.size, rect, static_cast<JvqvAspectRatioMode>(c.mode)), 0);
        const std::string what = "mode " + std::to_string(c.mode) + " " + std::to_string(c.size.picWidth) + "x" +
                                 std::to_string(c.size.picHeight) + " in " + std::to_string(c.size.winWidth) + "x" +
                                 std::to_string(c.size.winHeight);
        // The table rounds edges to two decimals, hence the tolerance.
        EXPECT_NEAR(rect.left, c.left, 0.01) << what;
        EXPECT_NEAR(rect.top, c.top, 0.01) << what;
        EXPECT_NEAR(rect.right, c.right, 0.01) << what;
        EXPECT_NEAR(rect.bottom, c.bottom, 0.01) << what;
        // Width and height are whole numbers with the fraction cut off, not rounded: 562.5 gives
        // 562 and 1777.78 gives 1777. They can therefore be up to a pixel less than the distance
        // between the edges.
        EXPECT_EQ(rect.width, c.width) << what;
        EXPECT_EQ(rect.height, c.height) << what;
    }
}

}  // namespace

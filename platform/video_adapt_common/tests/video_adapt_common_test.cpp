// The graphic buffer's planes and references, scaling, stream counters and
// the codec library handles (opened from this build's library folder).
#include <gtest/gtest.h>

#include <cstring>

#include "osv_graphic_buffer.h"
#include "video_adapt_common.h"

TEST(OsvGraphicBuffer, PlanesFollowEachOtherAtTheAllocationHeight)
{
    // The picture is 36 rows high but memory is laid out for 48, so U starts at 64 * 48 = 3072 and
    // not at 64 * 36 = 2304.
    OsvGraphicBuffer *b = new OsvGraphicBuffer(64, 36, 48, NUVI_VIDEO_VLINK_FORMAT_I420);
    ASSERT_TRUE(b->IsValid());
    u8 *p[3];
    ASSERT_EQ(b->GetImageAddr(p), 0);
    EXPECT_EQ(p[1] - p[0], 64 * 48);
    EXPECT_EQ(p[2] - p[1], 64 * 48 / 4);
    OsvImageInfo info;
    ASSERT_EQ(b->GetImageInfo(&info), 0);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 36u);
    EXPECT_EQ(info.stride, 64u);
    // The size covers the allocated 48 rows, 4608 bytes, while the height reported above stays at
    // the picture's 36.
    EXPECT_EQ(info.size, 64u * 48u * 3u / 2u);
    delete b;
}

TEST(OsvGraphicBuffer, BuffersWithoutPlanesAreInvalid)
{
    struct Case {
        u32 width, height, format;
    };
    const Case cases[] = { { 0, 16, NUVI_VIDEO_VLINK_FORMAT_I420 }, { 16, 0, NUVI_VIDEO_VLINK_FORMAT_I420 },
                           { 16, 16, 1u } };
    // Both getters must refuse as well, so a caller that skips IsValid still learns from the
    // result that there are no planes.
    for (const Case &c : cases) {
        OsvGraphicBuffer b(c.width, c.height, c.format, false, true);
        u8 *p[3];
        OsvImageInfo info;
        EXPECT_FALSE(b.IsValid()) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(b.GetImageAddr(p), -1);
        EXPECT_EQ(b.GetImageInfo(&info), -1);
    }
    // Memory of the caller too small for the picture it is said to hold.
    u8 memory[16 * 16];
    // The memory has 256 bytes, enough for the luma alone; with chroma the picture needs 384.
    OsvGraphicBuffer wrapped(memory, sizeof(memory), 16, 16, NUVI_VIDEO_VLINK_FORMAT_I420);
    EXPECT_FALSE(wrapped.IsValid());
}

TEST(OsvGraphicBuffer, OddSizesRoundTheirChromaUp)
{
    OsvGraphicBuffer b(15, 9, NUVI_VIDEO_VLINK_FORMAT_I420);
    ASSERT_TRUE(b.IsValid());
    u8 *p[3];
    ASSERT_EQ(b.GetImageAddr(p), 0);
    EXPECT_EQ(p[1] - p[0], 15 * 9);
    // Half of 15x9 rounded up is 8x5, so each chroma plane has 40 bytes and the whole picture 135
    // + 80 = 215.
    EXPECT_EQ(p[2] - p[1], 8 * 5);
    EXPECT_EQ(b.GetStride(1), 8u);
    EXPECT_EQ(b.GetSize(), 15u * 9u + 2u * 8u * 5u);
}

TEST(OsvGraphicBuffer, ScalingAFlatPictureKeepsItsValues)
{
    OsvGraphicBuffer *src = new OsvGraphicBuffer(64, 32, 32, 0);
    OsvGraphicBuffer *dst = new OsvGraphicBuffer(32, 16, 16, 0);
    u8 *s[3];
    u8 *d[3];
    ASSERT_EQ(src->GetImageAddr(s), 0);
    // Each plane gets one value of its own: no filter can alter it, and mixed-up planes would
    // show.
    std::memset(s[0], 100, 64 * 32);
    std::memset(s[1], 50, 32 * 16);
    std::memset(s[2], 200, 32 * 16);
    ASSERT_EQ(I420Scale(src, dst), 0);
    ASSERT_EQ(dst->GetImageAddr(d), 0);
    EXPECT_EQ(d[0][0], 100);
    // The last luma sample shows that the scaler reached the end of the plane.
    EXPECT_EQ(d[0][32 * 16 - 1], 100);
    EXPECT_EQ(d[1][5], 50);
    EXPECT_EQ(d[2][5], 200);
    EXPECT_EQ(I420Scale(nullptr, dst), -1);
    delete src;
    delete dst;
}

namespace {
// The print function receives no context pointer, so Record leaves what it was given here for the
// test to read.
u64 g_printedIn;
u64 g_printedOut;
void Record(const char *, u32, u64 in, u64 out)
{
    g_printedIn = in;
    g_printedOut = out;
}
}  // namespace

TEST(StreamQi, CountsAndPrintsOnDelete)
{
    void *qi = StreamQiCreate(Record, 3, "Enc_H264", 2);
    ASSERT_NE(qi, nullptr);
    StreamQiIn(qi);
    StreamQiIn(qi);
    StreamQiOut(qi);
    u64 in = 0, out = 0;
    ASSERT_EQ(StreamQiGet(qi, &in, &out), 0);
    EXPECT_EQ(in, 2u);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(StreamQiDelete(qi), 0);
    // The values can only come from Record, called during the delete with the final counts.
    EXPECT_EQ(g_printedIn, 2u);
    EXPECT_EQ(g_printedOut, 1u);
    EXPECT_EQ(StreamQiDelete(nullptr), -1);
}

TEST(CodecHandles, OpenOnceFromTheLibraryFolder)
{
    void *enc = GetH264SwEncHandle();
    ASSERT_NE(enc, nullptr);
    // A second request must return the same handle instead of opening the library again.
    EXPECT_EQ(GetH264SwEncHandle(), enc);
    EXPECT_NE(GetH264SwDecHandle(), nullptr);
    EXPECT_NE(GetH265SwDecHandle(), nullptr);
}

TEST(Timestamp, IsMonotonic)
{
    const u64 a = OsVLinkGetTimestampNs();
    const u64 b = OsVLinkGetTimestampNs();
    // Equality is allowed, since two quick readings may fall on the same clock tick.
    EXPECT_LE(a, b);
}

// This processor is not one that paces the screen capture: a lower asked
// rate is kept, a higher one gets the fixed 20.
TEST(ScreenCapture, DeliversTheAskedRateUpToTwentyOnThisProcessor)
{
    EXPECT_FALSE(ScreenCapturePaced());
    const struct {
        u32 asked;
        u32 delivered;
    } cases[] = { { 0, 0 }, { 10, 10 }, { 20, 20 }, { 30, 20 }, { 60, 20 } };
    for (const auto &c : cases) {
        EXPECT_EQ(ScreenCaptureFps(c.asked), c.delivered) << c.asked;
    }
}

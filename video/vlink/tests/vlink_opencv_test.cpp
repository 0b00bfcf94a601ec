// The image wrapper beside the program: loaded once by the first calls,
// however many entries and threads make them, and its entries work on a
// picture ffmpeg made.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nuvi_video_vlink_opencv.h"
#include "vlink_test_support.h"

using namespace vlinkcv;

// Drives the loaded wrapper through its C-style entries. The first test races two different
// entries from two threads and expects one handle with no failure traced; the second reads,
// resizes and scales matrices. Each object an entry creates is released by the matching destroy
// call.
TEST(VlinkOpencv, FirstCallsLoadTheWrapperOnce)
{
    VlinkTraceCapture();
    // Starts at -1, which is neither the expected 1 nor the 0 given on failure.
    int colour = -1;
    CSize *size = nullptr;
    std::thread a([&] { colour = C_IMREAD_COLOR(); });
    std::thread b([&] { size = CSizeCreate(8, 4); });
    // Each thread writes its own variable, and the joins make both writes visible before they are
    // read.
    a.join();
    b.join();
    EXPECT_EQ(colour, 1) << "OpenCV's IMREAD_COLOR";
    ASSERT_NE(size, nullptr);
    void *handle = GetOpencvHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetOpencvHandle(), handle);
    EXPECT_EQ(C_IMREAD_COLOR(), 1) << "the same value on every call";
    EXPECT_EQ(C_CV_8UC3(), 16);
    EXPECT_FALSE(VlinkTraced("failed")) << "no failed load or lookup";
    CSizeDestroy(size);
}

TEST(VlinkOpencv, BackgroundPictureIsReadAndScaledInPlace)
{
    const std::string path = std::string(NUVI_SOURCE_DIR) + "/fuzz/corpus/image_verify_fuzz/seed-small.png";
    CMat *pic = CImread(path.c_str(), C_IMREAD_COLOR());
    ASSERT_NE(pic, nullptr);
    ASSERT_FALSE(CMatEmpty(pic));
    EXPECT_EQ(CMatRows(pic), 8);
    EXPECT_EQ(CMatCols(pic), 16);
    EXPECT_EQ(CMatChannels(pic), 3);
    CSize *size = CSizeCreate(64, 32);
    // Source and destination are the same matrix, so the new size shows through the same pointer.
    // The size is given width first: 64 columns, 32 rows.
    CResize(pic, pic, size);
    EXPECT_EQ(CMatRows(pic), 32);
    EXPECT_EQ(CMatCols(pic), 64);
    // Three bytes for each of 64 pixels gives 192, so rows carry no padding.
    EXPECT_EQ(CMatStep(pic), 64u * 3);
    EXPECT_NE(CMatData(pic), nullptr);
    CSizeDestroy(size);
    CMatDestroy(pic);

    CMat *missing = CImread("/nonexistent/none.png", C_IMREAD_COLOR());
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(CMatEmpty(missing)) << "a failed read is an empty matrix";
    CMatDestroy(missing);
    CMat *empty = CMatCreateEmpty();
    EXPECT_TRUE(CMatEmpty(empty));
    CMatDestroy(empty);

    // Data in, scaled, data out.
    std::vector<unsigned char> px(4 * 2 * 3, 200);
    // Rows come first here: 2 rows of 4 pixels, 24 bytes in all. Each 200 becomes 100 after the
    // scaling by 0.5.
    CMat *made = CMatCreateFromData(2, 4, C_CV_8UC3(), px.data());
    ASSERT_NE(made, nullptr);
    CMat *twice = CMatMultiplyScalar(made, 0.5);
    ASSERT_NE(twice, nullptr);
    std::vector<unsigned char> out(px.size(), 0);
    CMatCopyData(twice, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out.back(), 100);
    CMatDestroy(twice);
    CMatDestroy(made);
}

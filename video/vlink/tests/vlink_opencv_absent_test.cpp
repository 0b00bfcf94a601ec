// The image wrapper missing from the program's folder: one failed load,
// remembered, and every callable answers its failure value.
#include <gtest/gtest.h>

#include <algorithm>

#include "nuvi_video_vlink_opencv.h"
#include "vlink_test_support.h"

// Calls the image wrapper's entries with no library to load, checks the value each one falls back
// to, then searches the trace for the load. Capture has to start before the first call, because
// the single attempt happens there and later calls add no line.
TEST(VlinkOpencvAbsent, EveryCallableAnswersItsFailureValue)
{
    VlinkTraceCapture();
    using namespace vlinkcv;
    EXPECT_EQ(GetOpencvHandle(), nullptr);
    EXPECT_EQ(C_IMREAD_COLOR(), 0);
    EXPECT_EQ(C_CV_8UC3(), 0);
    EXPECT_EQ(CImread("/nonexistent.png", 1), nullptr);
    EXPECT_EQ(CMatCreateEmpty(), nullptr);
    EXPECT_EQ(CSizeCreate(2, 2), nullptr);
    EXPECT_EQ(CMatRows(nullptr), 0);
    EXPECT_EQ(CMatStep(nullptr), 0u);
    EXPECT_EQ(CMatData(nullptr), nullptr);
    // False is only the failure value here, so it doesn't mean the matrix holds pixels.
    EXPECT_FALSE(CMatEmpty(nullptr));
    EXPECT_EQ(CImwrite("/tmp/x.png", nullptr), 0);
    CResize(nullptr, nullptr, nullptr);  // nothing to call: returns
    CMatDestroy(nullptr);
    EXPECT_EQ(GetOpencvHandle(), nullptr);
    const std::vector<std::string> lines = VlinkTraceLines();
    // A line holding both texts counts once; a second line about the load would fail the check.
    const auto loads = std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.find("load " VLINK_OPENCV_LIBRARY) != std::string::npos ||
               l.find(VLINK_OPENCV_LIBRARY " failed") != std::string::npos;
    });
    EXPECT_EQ(loads, 1) << "tried once, remembered";
}

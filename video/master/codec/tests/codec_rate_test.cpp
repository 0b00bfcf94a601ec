/* The encoder's rate look-ups, each in one table of cases. */
#include <gtest/gtest.h>

#include "jvqv_codec_rate.h"

namespace {

TEST(CodecRate, RealBitrateByFlowModeAndTotal)
{
    const struct {
        u32 mode, total, requested, expected;
    } cases[] = {
        {0, 768000, 5000, 10000},       /* 4900 raised to the minimum */
        {0, 0, 5000, 5000},             /* no total: unchanged, no minimum */
        {0, 768000, 1000000, 980000},   {0, 2880000, 1000000, 970000}, {0, 8000000, 1000000, 930000},
        {1, 768000, 1000000, 900000},   {1, 8000000, 1000000, 900000}, {2, 768000, 1000000, 1000000},
        {7, 768001, 1000000, 970000},
        {0, 8000001, 20000, 20000},     {1, 9000000, 1000000, 1000000}, {2, 8000001, 20000, 20000},
        {1, 768000, 11000, 10000},  /* 9900 raised */
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JVQV_CodecGetRealBitrateByTotalBitrate(c.mode, c.total, c.requested), c.expected)
            << c.mode << " " << c.total << " " << c.requested;
    }
}

TEST(CodecRate, OvershootClassIFrameDistanceAndOutRatio)
{
    const struct {
        u32 call;
        float ratio;
        u32 type;
    } over[] = {
        {768000, 0.1f, 0}, {768000, 0.15f, 1}, {768000, 0.4f, 3}, {768000, 5.0f, 4}, {2880000, 0.09f, 1},
        {8000000, 0.2f, 3}, {8000000, 10.5f, 0}, {8000001, 0.01f, 0},
    };
    for (const auto &c : over) {
        EXPECT_EQ(JVQV_CodecGetOverBitsTypeByCallBitRate(c.call, c.ratio), c.type) << c.call << " " << c.ratio;
    }
    const u32 distance[][3] = {
        {0, 4, 20000}, {1, 4, 20000}, {3, 3, 11000}, {15, 2, 6000}, {30, 1, 3000}, {60, 0, 1500},
        {61, 4, 500}, {25, 9, 1500},
    };
    for (const auto &c : distance) {
        EXPECT_EQ(JVQV_CodecEncIFrameDistanceByFrameRate(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    }
    const u32 out[][2] = {{0, 6}, {192000, 6}, {192001, 4}, {384000, 4}, {768000, 3}, {8000000, 2}, {9000000, 2}};
    for (const auto &c : out) {
        EXPECT_EQ(JVQV_CodecGetOutRatioByEncBitRate(c[0]), c[1]) << c[0];
    }
}

}  // namespace

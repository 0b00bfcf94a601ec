/* The encoder's rate look-ups, each in one table of cases. */
#include <gtest/gtest.h>

#include "jvqv_codec_rate.h"
#include "jvqv_ctrl_records.h"

namespace {

TEST(CodecRate, RealBitrateByFlowModeAndTotal)
{
    // The totals sit on the upper edges of the bands, which belong to the band below: in mode 0 a
    // total of 768000 keeps 98 percent (1000000 gives 980000), and 768001 already drops to 97.
    // Mode 7 gets the same 97 percent as mode 0 would, so an unknown mode counts as mode 0. Above
    // 8000000 the request comes back unchanged, in mode 1 too.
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
    // The ratio classes depend on the call rate: 0.1 is class 0 at 768000, while the smaller 0.09
    // is already class 1 at 2880000. A ratio past the last range (10.5) and a call rate past the
    // last band (8000001) both fall back to class 0, so 0 does not by itself mean a small
    // overshoot.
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
    // Columns are frame rate, second argument and expected distance. The last two rows leave the
    // ordinary ranges: 61 frames per second and a second argument of 9 still get an answer and not
    // an error.
    const u32 distance[][3] = {
        {0, 4, 20000}, {1, 4, 20000}, {3, 3, 11000}, {15, 2, 6000}, {30, 1, 3000}, {60, 0, 1500},
        {61, 4, 500}, {25, 9, 1500},
    };
    for (const auto &c : distance) {
        EXPECT_EQ(JVQV_CodecEncIFrameDistanceByFrameRate(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    }
    // Upper edges are inclusive here as well: 192000 still gives 6 and 192001 gives 4. Rates
    // beyond 8000000 keep the last ratio, 2.
    const u32 out[][2] = {{0, 6}, {192000, 6}, {192001, 4}, {384000, 4}, {768000, 3}, {8000000, 2}, {9000000, 2}};
    for (const auto &c : out) {
        EXPECT_EQ(JVQV_CodecGetOutRatioByEncBitRate(c[0]), c[1]) << c[0];
    }
}

// One table row as a value, so that a test compares four limits at once. The fields are signed
// because Lookup starts them at -1. The stream operator below lets a failed comparison print the
// row as minI/maxI/minP/maxP.
struct Qp {
    i32 minI, maxI, minP, maxP;
    bool operator==(const Qp &o) const { return minI == o.minI && maxI == o.maxI && minP == o.minP && maxP == o.maxP; }
    bool operator!=(const Qp &o) const { return !(*this == o); }
};

std::ostream &operator<<(std::ostream &os, const Qp &q)
{
    return os << q.minI << "/" << q.maxI << "/" << q.minP << "/" << q.maxP;
}

/* codec 264 or 265; the outputs start at -1 so a missing write shows. */
Qp Lookup(u32 codec, u32 tableSet, u32 profile, u32 w, u32 h, u32 fps, u32 bps, u32 stmType)
{
    Qp q{-1, -1, -1, -1};
    // The parameter block carries pointers into q, so the look-up writes its limits straight into
    // the value returned here. For codec 265 the table set and profile are dropped, as that call
    // has no such arguments.
    encQpParam p{w, h, fps, bps, stmType, &q.minI, &q.maxI, &q.minP, &q.maxP};
    const u32 ret = codec == 264 ? JVQV_CodecGetH264EncQpParam(tableSet, profile, &p) : JVQV_CodecGetH265EncQpParam(&p);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. On a failure the caller still gets q, with -1 wherever nothing was written.
    EXPECT_EQ(ret, 0u);
    return q;
}

TEST(CodecQp, FirstMatchingRowGivesTheLimits)
{
    // The keys derive from the inputs: 1024 x 1024 / 256 is 4096 macroblocks, 2560 x 1000 / 256 is
    // 10000 blocks, and 4096000 bps / 1000 is 4096 kbps. stmType 0 picks the "main" table and 1
    // the "other" one.
    const struct {
        const char *name;
        u32 codec, tableSet, profile, w, h, fps, bps, stmType;
        Qp want;
    } cases[] = {
        /* 4096 macroblocks, 50 fps, 4.096 Mbps: the first row of each table */
        {"264 set 0 other, top row", 264, 0, 66, 1024, 1024, 50, 4096000, 1, {36, 39, 15, 37}},
        {"264 set 1 other, top row", 264, 1, 66, 1024, 1024, 50, 4096000, 1, {36, 39, 23, 37}},
        {"264 set 0 main, top row", 264, 0, 66, 1024, 1024, 50, 4096000, 0, {33, 37, 16, 43}},
        {"264 set 7 counts as set 0", 264, 7, 66, 1024, 1024, 50, 4096000, 0, {33, 37, 16, 43}},
        {"264 set 0 other, last row of 66", 264, 0, 66, 16, 16, 1, 0, 1, {43, 45, 18, 41}},
        {"264 set 0 other, 100 at 3000 MB 50 fps 1 Mbps", 264, 0, 100, 1280, 720, 50, 1024000, 1,
         {40, 42, 16, 39}},
        {"264 set 1 main, last row of 100", 264, 1, 100, 0, 0, 0, 0, 0, {41, 45, 24, 43}},
        {"264 set 0 main, 20480 kbps row of 100", 264, 0, 100, 1920, 2176, 30, 20480000, 0, {20, 30, 10, 30}},
        {"265 main, 10000 blocks 25 fps 20 Mbps", 265, 0, 0, 2560, 1000, 25, 20480000, 0, {25, 35, 10, 40}},
        {"265 main, all keys 0", 265, 0, 0, 0, 0, 0, 0, 0, {41, 45, 18, 43}},
        {"265 other, 10000 blocks 25 fps 5 Mbps", 265, 0, 0, 2560, 1000, 25, 5120000, 1, {39, 48, 23, 46}},
        /* no rows for profile 77: the defaults */
        {"264 profile 77", 264, 0, 77, 1920, 1080, 30, 2000000, 0, {10, 41, 10, 41}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Lookup(c.codec, c.tableSet, c.profile, c.w, c.h, c.fps, c.bps, c.stmType), c.want) << c.name;
    }
}

/* 1280x720 is 3600 macroblocks and 2,000,000 bps is 2000 kbps: below the
 * 2048 row, the (3000, 25, 1024) row answers, in every H.264 table. */
TEST(CodecQp, KeysAreLowerBoundsOfTheRequest)
{
    for (u32 set : {0u, 1u}) {
        for (u32 stm : {0u, 1u}) {
            const Qp at720p30 = Lookup(264, set, 66, 1280, 720, 30, 2000000, stm);
            // This request meets the row's three keys exactly (1200 x 640 / 256 is 3000), so
            // equality shows that the keys are inclusive. The three lines after it move one key
            // each, bit rate, frame rate or size, across a row boundary and must get another
            // answer.
            EXPECT_EQ(Lookup(264, set, 66, 1200, 640, 25, 1024000, stm), at720p30) << set << stm;  /* 3000 MB */
            EXPECT_NE(Lookup(264, set, 66, 1280, 720, 30, 2048000, stm), at720p30) << set << stm;
            EXPECT_NE(Lookup(264, set, 66, 1280, 720, 50, 2000000, stm), at720p30) << set << stm;
            EXPECT_NE(Lookup(264, set, 66, 1200, 639, 25, 1024000, stm), at720p30) << set << stm;  /* 2996 MB */
        }
    }
    /* The width x height product is taken in 32 bits. */
    EXPECT_EQ(Lookup(264, 0, 66, 65536, 65536, 60, 9000000, 1), Lookup(264, 0, 66, 0, 0, 60, 9000000, 1));
}

TEST(CodecQp, MissingOutputIsRefusedAndDebugOverridesApply)
{
    i32 minI = -1, maxI = -1, minP = -1, maxP = -1;
    // Three outputs are valid and maxP is null. The -1 checks below show that the refusal comes
    // before the first write, so a caller never sees half a row.
    encQpParam p{1920, 1080, 30, 2000000, 0, &minI, &maxI, &minP, nullptr};
    EXPECT_EQ(JVQV_CodecGetH264EncQpParam(0, 66, &p), 1u);
    EXPECT_EQ(JVQV_CodecGetH265EncQpParam(&p), 1u);
    EXPECT_EQ(JVQV_CodecGetH265EncQpParam(nullptr), 1u);
    EXPECT_EQ(minI, -1);
    EXPECT_EQ(maxI, -1);
    EXPECT_EQ(minP, -1);
    EXPECT_EQ(maxP, -1);

    // Taken before the overrides are set, as the base for the two limits that must not change.
    const Qp plain = Lookup(264, 0, 66, 1920, 1080, 30, 2000000, 0);
    // The overrides are process-wide variables that later look-ups read too. The three look-ups
    // are therefore stored first and the variables reset before the checks, and the last line of
    // the test proves that the table values are back.
    m_udwJvqvTestQPMinI = 20;
    m_udwJvqvTestQPMaxP = 51;
    const Qp q264 = Lookup(264, 0, 66, 1920, 1080, 30, 2000000, 0);
    const Qp q265 = Lookup(265, 0, 0, 1920, 1080, 30, 2000000, 0);
    // Profile 77 has no rows, so this shows that overrides also replace the fallback limits:
    // 10/41/10/41 becomes 20/41/10/51.
    const Qp defaults = Lookup(264, 0, 77, 1920, 1080, 30, 2000000, 0);
    m_udwJvqvTestQPMinI = JVQV_CODEC_QP_NOT_SET;
    m_udwJvqvTestQPMaxP = JVQV_CODEC_QP_NOT_SET;
    EXPECT_EQ(q264, (Qp{20, plain.maxI, plain.minP, 51}));
    EXPECT_EQ(q265.minI, 20);
    EXPECT_EQ(q265.maxP, 51);
    EXPECT_EQ(defaults, (Qp{20, 41, 10, 51}));
    EXPECT_EQ(Lookup(264, 0, 66, 1920, 1080, 30, 2000000, 0), plain);
}

}  // namespace

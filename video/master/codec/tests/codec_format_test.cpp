/* The resolution-format table, the display size of padded decoder sizes and
 * the decode timing rings. */
#include <gtest/gtest.h>

#include <cstring>

#include "jvqv_base.h"
#include "jvqv_codec_format.h"

namespace {

TEST(CodecFormat, TableRowsAndFirstMatchWins)
{
    /* Rows 132..148 are zero; every used row has a format of its own. */
    for (u32 r = 132; r < JVQV_FORMAT_TAB_ROWS; r++) {
        const JVQV_FORMAT_ROW_S &row = g_JvqvFormatTab[r];
        EXPECT_EQ(row.width | row.height | row.level | row.format, 0u) << r;
    }
    const struct {
        u32 w, h, format;
    } byWh[] = {
        {1920, 1080, 57}, {640, 360, 9}, {0, 0, 145}, {1000, 1000, 145}, {360, 640, 117}, {720, 480, 17},
        {848, 480, 21},   {1280, 720, 31}, {1280, 960, 41}, {1600, 900, 46}, {1920, 1200, 60}, {5472, 3078, 94},
        {98, 176, 138},   {128, 96, 0},
    };
    for (const auto &c : byWh) {
        EXPECT_EQ(JVQV_CodecGetFormatByWH(c.w, c.h), c.format) << c.w << "x" << c.h;
    }
    const struct {
        u32 format, w, h;
    } byFormat[] = {
        {0, 128, 96},   {57, 1920, 1080}, {148, 0, 0},  {145, 0, 0}, {85, 0, 0}, {81, 0, 0},
        {147, 0, 0},    {149, 0, 0},      {0xFFFFFFFF, 0, 0}, {127, 1920, 1080}, {113, 360, 640}, {138, 98, 176},
    };
    for (const auto &c : byFormat) {
        EXPECT_EQ(JVQV_CodecGetWidthByFormatTable(c.format), c.w) << c.format;
        EXPECT_EQ(JVQV_CodecGetHeightByFormatTable(c.format), c.h) << c.format;
    }
}

TEST(CodecFormat, PaddedDecoderSizesBecomeDisplaySizes)
{
    const struct {
        u32 w, h, wantW, wantH;
    } cases[] = {
        {1920, 1088, 1920, 1080}, {1920, 1072, 1920, 1080}, {1392, 1040, 1400, 1050}, {1392, 1056, 1392, 1050},
        {1344, 752, 1344, 756},   {1280, 720, 1280, 720},   {1376, 768, 1366, 768},   {1840, 1344, 1828, 1332},
        {1600, 1088, 1600, 1200}, {800, 592, 800, 600},     {1408, 1088, 1440, 1080}, {0, 0, 0, 0},
        {1344, 751, 1344, 751},
    };
    for (const auto &c : cases) {
        u32 w = c.w;
        u32 h = c.h;
        EXPECT_EQ(JVQV_CodecAdjustSpecialDecFormat(&w, &h), 0u);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
    u32 w = 1920;
    EXPECT_EQ(JVQV_CodecAdjustSpecialDecFormat(&w, nullptr), 1u);
    EXPECT_EQ(JVQV_CodecAdjustSpecialDecFormat(nullptr, &w), 1u);
    EXPECT_EQ(w, 1920u);
}

/* Interval events: the test sets the other slot's time from the clock it
 * reads, so the stored interval is the distance to the event's own stamp. */
TEST(CodecFormat, OutputAndPacketIntervalsFillRingBucketsAndSum)
{
    using Calc = void (*)(JVQV_DEC_TIMING_S *);
    struct Fields {
        Calc calc;
        u32 JVQV_DEC_TIMING_S::*pos;
        u32 JVQV_DEC_TIMING_S::*even;
        u32 JVQV_DEC_TIMING_S::*odd;
        u32 (JVQV_DEC_TIMING_S::*ring)[JVQV_DEC_TIMING_RING];
        u32 (JVQV_DEC_TIMING_S::*buckets)[JVQV_DEC_TIMING_BUCKETS];
        u32 JVQV_DEC_TIMING_S::*sum;
    };
    const Fields kinds[] = {
        {JVQV_CodecCalcDecImgTimeDiff, &JVQV_DEC_TIMING_S::udwImgPos, &JVQV_DEC_TIMING_S::udwImgEvenTime,
         &JVQV_DEC_TIMING_S::udwImgOddTime, &JVQV_DEC_TIMING_S::audwImgTimeDiff, &JVQV_DEC_TIMING_S::audwImgBucket,
         &JVQV_DEC_TIMING_S::udwImgTimeDiffSum},
        {JVQV_CodecCalcDecStmTimeDiff, &JVQV_DEC_TIMING_S::udwStmPos, &JVQV_DEC_TIMING_S::udwStmEvenTime,
         &JVQV_DEC_TIMING_S::udwStmOddTime, &JVQV_DEC_TIMING_S::audwStmTimeDiff, &JVQV_DEC_TIMING_S::audwStmBucket,
         &JVQV_DEC_TIMING_S::udwStmTimeDiffSum},
    };
    /* The other stamp lies this far ahead of the clock; the event comes
     * within the margin, so the interval stays in the expected bucket. */
    const struct {
        u32 ahead;
        int bucket; /* -1: none */
    } cases[] = {{40, -1}, {3000 + 1000, 0}, {1000 + 400, 1}, {50 + 40, 6}};
    for (const Fields &k : kinds) {
        for (const auto &c : cases) {
            JVQV_DEC_TIMING_S t;
            std::memset(&t, 0, sizeof(t));
            t.*k.pos = 30; /* taken mod 30: the even slot */
            t.*k.odd = JVQV_CLK_getltime() + c.ahead;
            k.calc(&t);
            const u32 interval = t.*k.odd - t.*k.even;
            ASSERT_GT(interval, 0u);
            EXPECT_LE(interval, c.ahead);
            EXPECT_EQ((t.*k.ring)[0], interval);
            EXPECT_EQ(t.*k.sum, interval);
            EXPECT_EQ(t.*k.pos, 1u);
            for (int b = 0; b < static_cast<int>(JVQV_DEC_TIMING_BUCKETS); b++) {
                EXPECT_EQ((t.*k.buckets)[b], b == c.bucket ? 1u : 0u) << c.ahead << " bucket " << b;
            }
        }
        /* Equal stamps only move the position on (retried until the clock
         * does not tick between the read and the event). */
        bool sawZero = false;
        for (int attempt = 0; attempt < 1000 && !sawZero; attempt++) {
            JVQV_DEC_TIMING_S t;
            std::memset(&t, 0, sizeof(t));
            (t.*k.ring)[0] = 99;
            t.*k.odd = JVQV_CLK_getltime();
            k.calc(&t);
            if ((t.*k.ring)[0] == 0) {
                sawZero = true;
                EXPECT_EQ(t.*k.pos, 1u);
                EXPECT_EQ(t.*k.sum, 0u);
            }
        }
        EXPECT_TRUE(sawZero);
        k.calc(nullptr);
    }
}

TEST(CodecFormat, HandOverDurationsWrapAtThirty)
{
    JVQV_DEC_TIMING_S t;
    std::memset(&t, 0, sizeof(t));
    for (u32 i = 0; i < 31; i++) {
        JVQV_CodecCalcDecImgSendTime(&t, 100 + i);
    }
    EXPECT_EQ(t.udwSendTimePos, 1u);
    EXPECT_EQ(t.audwSendTime[0], 130u);
    EXPECT_EQ(t.audwSendTime[29], 129u);
    JVQV_CodecCalcDecImgSendTime(nullptr, 5);
}

}  // namespace

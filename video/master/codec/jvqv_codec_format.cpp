/*
 * Resolution formats: the engine's one format table and its look-ups, the
 * display size of a decoder's padded size, and the decode timing rings and
 * interval buckets that the decoder paths fill.
 */
#include "jvqv_codec_format.h"

#include "jvqv_base.h"
#include "jvqv_trace.h"

extern "C" {

/* Rows 0..131 are used, the rest are zero; where a size repeats, the first
 * row wins. */
const JVQV_FORMAT_ROW_S g_JvqvFormatTab[JVQV_FORMAT_TAB_ROWS] = {
    {128, 96, 32, 0}, {176, 144, 32, 1}, {352, 240, 32, 2}, {400, 240, 32, 3},  /* 0.. */
    {352, 288, 32, 4}, {512, 288, 32, 5}, {480, 320, 32, 6}, {352, 480, 32, 7},  /* 4.. */
    {352, 576, 32, 8}, {360, 640, 32, 117}, {368, 640, 32, 118}, {640, 360, 32, 9},  /* 8.. */
    {640, 368, 32, 128}, {672, 384, 32, 10}, {576, 448, 32, 11}, {512, 512, 32, 12},  /* 12.. */
    {720, 400, 32, 13}, {640, 480, 32, 14}, {704, 480, 32, 15}, {768, 448, 32, 16},  /* 16.. */
    {720, 480, 32, 17}, {720, 480, 32, 18}, {800, 480, 32, 19}, {704, 576, 32, 20},  /* 20.. */
    {848, 480, 32, 21}, {720, 576, 32, 22}, {720, 576, 32, 23}, {800, 600, 32, 24},  /* 24.. */
    {1024, 576, 32, 25}, {1024, 576, 32, 26}, {1280, 600, 32, 27}, {1024, 768, 32, 28},  /* 28.. */
    {1152, 720, 32, 29}, {1152, 768, 32, 30}, {1280, 720, 32, 31}, {1120, 832, 32, 32},  /* 32.. */
    {1280, 768, 32, 33}, {1152, 864, 32, 34}, {1280, 800, 32, 35}, {1152, 900, 32, 36},  /* 36.. */
    {1360, 768, 32, 37}, {1024, 1024, 32, 38}, {1366, 768, 32, 39}, {1280, 854, 32, 40},  /* 40.. */
    {1280, 960, 32, 41}, {1600, 768, 32, 42}, {1440, 900, 32, 43}, {1280, 1024, 32, 44},  /* 44.. */
    {1440, 960, 41, 45}, {1600, 900, 41, 46}, {1392, 1050, 41, 47}, {1400, 1050, 41, 48},  /* 48.. */
    {1440, 1080, 41, 49}, {1408, 1152, 41, 50}, {1600, 1024, 41, 51}, {2048, 858, 41, 52},  /* 52.. */
    {1680, 1050, 41, 53}, {1920, 960, 41, 54}, {1200, 1600, 41, 55}, {1600, 1200, 41, 56},  /* 56.. */
    {1920, 1080, 41, 57}, {1920, 1080, 41, 58}, {1998, 1080, 42, 59}, {1920, 1200, 50, 60},  /* 60.. */
    {2048, 1152, 50, 61}, {1792, 1344, 50, 62}, {1828, 1332, 50, 63}, {2048, 1236, 50, 64},  /* 64.. */
    {1856, 1392, 50, 65}, {1920, 1400, 50, 66}, {1920, 1440, 50, 67}, {2048, 1484, 50, 68},  /* 68.. */
    {2048, 1536, 50, 69}, {2048, 1556, 50, 70}, {2560, 1600, 50, 71}, {2560, 2048, 50, 72},  /* 72.. */
    {2800, 2100, 51, 73}, {3200, 2048, 51, 74}, {4096, 1714, 51, 75}, {3200, 2400, 51, 76},  /* 76.. */
    {3840, 2160, 51, 77}, {3996, 2160, 51, 78}, {4096, 2160, 51, 79}, {3840, 2400, 51, 80},  /* 80.. */
    {1280, 544, 32, 90}, {960, 720, 32, 91}, {424, 240, 32, 92}, {848, 480, 32, 93},  /* 84.. */
    {5472, 3078, 51, 94}, {1280, 960, 32, 95}, {1600, 900, 41, 96}, {1920, 1200, 50, 97},  /* 88.. */
    {3840, 1080, 50, 98}, {2880, 1620, 50, 99}, {2880, 1800, 50, 100}, {3200, 1800, 50, 101},  /* 92.. */
    {160, 90, 32, 102}, {320, 180, 32, 103}, {480, 270, 32, 104}, {800, 450, 32, 105},  /* 96.. */
    {960, 540, 32, 106}, {1120, 630, 32, 107}, {1440, 810, 32, 108}, {1760, 990, 41, 109},  /* 100.. */
    {90, 160, 32, 110}, {180, 320, 32, 111}, {270, 480, 32, 112}, {360, 640, 32, 113},  /* 104.. */
    {450, 800, 32, 114}, {540, 960, 32, 115}, {630, 1120, 32, 116}, {720, 1280, 32, 119},  /* 108.. */
    {810, 1440, 32, 120}, {900, 1600, 32, 121}, {990, 1760, 41, 122}, {1080, 1920, 41, 123},  /* 112.. */
    {2560, 1440, 50, 124}, {704, 400, 32, 125}, {1280, 720, 32, 126}, {1920, 1080, 41, 127},  /* 116.. */
    {960, 544, 32, 129}, {544, 960, 32, 130}, {768, 432, 32, 131}, {432, 768, 32, 132},  /* 120.. */
    {480, 272, 32, 133}, {272, 480, 32, 134}, {320, 176, 32, 135}, {176, 320, 32, 136},  /* 124.. */
    {176, 98, 32, 137}, {98, 176, 32, 138}, {0, 0, 32, 145}, {0, 0, 32, 148},  /* 128.. */
};

}  // extern "C"

namespace {

/* Decoded (padded) size and the format whose size is shown instead. */
const JVQV_FORMAT_ROW_S kSpecialDecSizes[23] = {
    {800, 592, 0, 24}, {800, 608, 0, 24}, {1280, 592, 0, 27}, {1280, 608, 0, 27},
    {1280, 864, 0, 40}, {2048, 864, 0, 52}, {1152, 912, 0, 36}, {1440, 896, 0, 43},
    {1440, 912, 0, 43}, {1600, 896, 0, 46}, {1600, 912, 0, 46}, {1600, 1088, 0, 56},
    {1392, 1056, 0, 47}, {1392, 1040, 0, 48}, {1408, 1056, 0, 48}, {1680, 1040, 0, 53},
    {1680, 1056, 0, 53}, {1440, 1088, 0, 49}, {1920, 1072, 0, 57}, {1920, 1088, 0, 57},
    {1408, 1088, 0, 49}, {1376, 768, 0, 39}, {1840, 1344, 0, 63},
};

/* Lower bounds of the interval buckets, largest first (ms). */
const u32 kIntervalBuckets[JVQV_DEC_TIMING_BUCKETS] = {3000, 1000, 500, 300, 200, 100, 50};

const JVQV_FORMAT_ROW_S *RowOfFormat(u32 format)
{
    if (format > VIDEO_RESOLFOR_BUTT) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s (%u) exceeds the limit (%s)(%u)!", "format", format,
                   "(VIDEO_RESOLFOR_BUTT + 1)", JVQV_FORMAT_TAB_ROWS);
        return nullptr;
    }
    for (const JVQV_FORMAT_ROW_S &row : g_JvqvFormatTab) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

/* One output or packet event: the clock into the even or odd slot, their
 * distance into the ring, its bucket and the sum. */
void RecordInterval(u32 *pos, u32 *evenTime, u32 *oddTime, u32 *ring, u32 *buckets, u32 *sum)
{
    *pos %= JVQV_DEC_TIMING_RING;
    const u32 now = JVQV_CLK_getltime();
    if (*pos % 2 == 0) {
        *evenTime = now;
    } else {
        *oddTime = now;
    }
    const u32 interval = *evenTime >= *oddTime ? *evenTime - *oddTime : *oddTime - *evenTime;
    ring[*pos] = interval;
    if (interval != 0) {
        for (u32 i = 0; i < JVQV_DEC_TIMING_BUCKETS; i++) {
            if (interval >= kIntervalBuckets[i]) {
                buckets[i]++;
                break;
            }
        }
        *sum += interval;
    }
    (*pos)++;
}

}  // namespace

extern "C" {

u32 JVQV_CodecGetWidthByFormatTable(u32 format)
{
    const JVQV_FORMAT_ROW_S *row = RowOfFormat(format);
    return row != nullptr ? row->width : 0;
}

u32 JVQV_CodecGetHeightByFormatTable(u32 format)
{
    const JVQV_FORMAT_ROW_S *row = RowOfFormat(format);
    return row != nullptr ? row->height : 0;
}

u32 JVQV_CodecGetFormatByWH(u32 width, u32 height)
{
    for (const JVQV_FORMAT_ROW_S &row : g_JvqvFormatTab) {
        if (row.width == width && row.height == height) {
            return row.format;
        }
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "Get format failed from g_JvqvFormatTab, w=%u, h=%u", width, height);
    return JVQV_FORMAT_NOT_FOUND;
}

u32 JVQV_CodecAdjustSpecialDecFormat(u32 *pulRealWidth, u32 *pulRealHeight)
{
    if (pulRealWidth == nullptr || pulRealHeight == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "pulRealWidth or pulRealHeight is null!");
        return JVQV_ERR;
    }
    u32 width = *pulRealWidth;
    u32 height = *pulRealHeight;
    for (const JVQV_FORMAT_ROW_S &row : kSpecialDecSizes) {
        if (row.width == width && row.height == height) {
            const u32 w = JVQV_CodecGetWidthByFormatTable(row.format);
            const u32 h = JVQV_CodecGetHeightByFormatTable(row.format);
            if (w != 0 && h != 0) {
                width = w;
                height = h;
            }
        }
    }
    *pulRealWidth = width;
    if (width == 1344 && height == 752) {
        height = 756;
    }
    *pulRealHeight = height;
    return JVQV_OK;
}

void JVQV_CodecCalcDecImgSendTime(JVQV_DEC_TIMING_S *timing, u32 durationMs)
{
    if (timing == nullptr) {
        return;
    }
    timing->udwSendTimePos %= JVQV_DEC_TIMING_RING;
    timing->audwSendTime[timing->udwSendTimePos] = durationMs;
    timing->udwSendTimePos++;
}

void JVQV_CodecCalcDecImgTimeDiff(JVQV_DEC_TIMING_S *timing)
{
    if (timing != nullptr) {
        RecordInterval(&timing->udwImgPos, &timing->udwImgEvenTime, &timing->udwImgOddTime, timing->audwImgTimeDiff,
                       timing->audwImgBucket, &timing->udwImgTimeDiffSum);
    }
}

void JVQV_CodecCalcDecStmTimeDiff(JVQV_DEC_TIMING_S *timing)
{
    if (timing != nullptr) {
        RecordInterval(&timing->udwStmPos, &timing->udwStmEvenTime, &timing->udwStmOddTime, timing->audwStmTimeDiff,
                       timing->audwStmBucket, &timing->udwStmTimeDiffSum);
    }
}

}  // extern "C"

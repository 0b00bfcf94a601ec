/* The encoder's rate look-ups. */
#include "jvqv_codec_rate.h"

#include "jvqv_trace.h"

namespace {

// Looks up encoder figures in fixed tables: the share of a bitrate that may be used, a class for
// bitrate overshoot, the minimum I-frame distance and an output ratio. The functions share no
// state and do not call one another; the overshoot classes 0 to 4 match the rows of the distance
// table. Table rows are scanned from the top and the first one that fits wins, so they must stay
// in ascending order of their limits.
struct RatioRow {
    u32 upTo;
    float ratio;
};

const RatioRow kRealRatio[3][3] = {
    {{768000, 0.98f}, {2880000, 0.97f}, {8000000, 0.93f}}, /* any other mode */
    {{768000, 0.9f}, {2880000, 0.9f}, {8000000, 0.9f}},    /* mode 1 */
    {{768000, 1.0f}, {2880000, 1.0f}, {8000000, 1.0f}},    /* mode 2 */
};

struct OverRow {
    u32 callUpTo;
    float ratioUpTo;
    u32 type;
};

const OverRow kOverBits[15] = {
    {768000, 0.1f, 0},  {768000, 0.2f, 1},   {768000, 0.3f, 2},   {768000, 0.4f, 3},   {768000, 10.0f, 4},
    {2880000, 0.08f, 0}, {2880000, 0.15f, 1}, {2880000, 0.22f, 2}, {2880000, 0.3f, 3},  {2880000, 10.0f, 4},
    {8000000, 0.05f, 0}, {8000000, 0.1f, 1},  {8000000, 0.15f, 2}, {8000000, 0.2f, 3},  {8000000, 10.0f, 4},
};

/* Minimum I-frame distance (ms) by class 0..4 and frame-rate column. */
const u32 kIFrameDistance[5][5] = {
    {4000, 3000, 2000, 1500, 500},
    {7000, 5000, 4000, 3000, 500},
    {10000, 8000, 6000, 5000, 500},
    {14000, 11000, 9000, 7000, 500},
    {20000, 15000, 12000, 9000, 500},
};

}  // namespace

extern "C" {

u32 JVQV_CodecGetRealBitrateByTotalBitrate(u32 flowCtrl, u32 totalBitrate, u32 realBitrate)
{
    JVQV_TRACE(JVQV_TRACE_INFO, "FlowCtrl=%u, TotalBitrate=%u RealBitrate=%u fRatio=%f", flowCtrl, totalBitrate,
               realBitrate, 1.0);
    u32 out = static_cast<u32>(static_cast<float>(realBitrate));
    // A zero total returns realBitrate unscaled and before the minimum below is applied.
    if (totalBitrate == 0) {
        JVQV_TRACE(JVQV_TRACE_INFO, "Get Total Bitrate is 0");
        return out;
    }
    const RatioRow *rows = kRealRatio[flowCtrl == 1 ? 1 : flowCtrl == 2 ? 2 : 0];
    float ratio = 1.0f;
    for (u32 i = 0; i < 3; i++) {
        // In mode 0 a total of 2000000 passes over the 768000 row and takes 0.97, so a realBitrate
        // of 1000000 becomes about 970000. A total above 8000000 fits no row and leaves the rate
        // unscaled.
        if (totalBitrate <= rows[i].upTo) {
            ratio = rows[i].ratio;
            out = static_cast<u32>(static_cast<float>(realBitrate) * ratio);
            break;
        }
    }
    if (out < JVQV_CODEC_MIN_ENC_BITRATE) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "Encoder udwBitRate %d can not be less then 10000.", static_cast<int>(out));
        out = JVQV_CODEC_MIN_ENC_BITRATE;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "FlowCtrl=%u, TotalBitrate=%u RealBitrate=%u fRatio=%f OutBitrate=%u", flowCtrl,
               totalBitrate, realBitrate, static_cast<double>(ratio), out);
    return out;
}

u32 JVQV_CodecGetOverBitsTypeByCallBitRate(u32 callBitRate, float overRatio)
{
    // A rate of 1000000 with ratio 0.2 skips the five 768000 rows, finds 0.08 and 0.15 too small
    // and stops at 0.22, type 2.
    for (const OverRow &row : kOverBits) {
        if (callBitRate <= row.callUpTo && overRatio <= row.ratioUpTo) {
            return row.type;
        }
    }
    return 0;
}

u32 JVQV_CodecEncIFrameDistanceByFrameRate(u32 frameRate, u32 overBitsType)
{
    // 25 frames per second give column 3, so class 2 answers 5000 ms. A class above 4 is read as
    // class 0.
    const u32 column = frameRate <= 1 ? 0 : frameRate <= 3 ? 1 : frameRate <= 15 ? 2 : frameRate <= 60 ? 3 : 4;
    return kIFrameDistance[overBitsType <= 4 ? overBitsType : 0][column];
}

u32 JVQV_CodecGetOutRatioByEncBitRate(u32 encBitRate)
{
    if (encBitRate <= 192000) {
        return 6;
    }
    if (encBitRate <= 384000) {
        return 4;
    }
    if (encBitRate <= 768000) {
        return 3;
    }
    return 2;
}

}  // extern "C"

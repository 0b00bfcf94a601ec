/*
 * FEC3 rate control of the sending side: keeps the receiver's last eight
 * reports, picks the FR map row from the loss bursts and smoothed loss,
 * and the Opus rate that fits it; when trailing FR packets of blocks are
 * lost (a low block rate) it lowers rate or row and holds for a while.
 */
#include <cstring>

#include "fec3_internal.h"

// A report from the receiver enters through FEC3_PutRTCP, which stores it in a ring and has
// JVQ_ZovEVE_NetCtrl_SetCodecAndRed_FEC3 choose row and codec rate. That step turns burst and loss
// into a target row and the flagged and unflagged counts into a block rate, then waits out a hold,
// steps down or moves towards the target. The row goes to ulDesiredRow for the encoder to adopt,
// and the rate is written into the caller's codec info. The rate tables rise from left to right,
// and the code moves through them by index.
static const u32 kRates16k[FEC3_RATES] = {10000, 12000, 15000, 16000, 18000, 20000, 22000, 25000, 28000, 30000};
static const u32 kRates24k[FEC3_RATES] = {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000};
static const u32 kRates48k[FEC3_RATES] = {12000, 16000, 20000, 23000, 25000, 28000, 31000, 36000, 44000, 64000};
// Indexed by the longest burst in the ring: a burst of 3 asks for row 2, one of 14 for row 6.
static const u32 kRowForBurst[FEC3_BURST_CAP + 1] = {0, 0, 1, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 6};
// The highest rate index allowed for each row: more redundancy leaves less room for the codec. Row
// 3 at 16 kHz gives index 5, which is 20000.
static const u32 kTopIndex16k[FEC3_ROWS] = {9, 7, 7, 5, 5, 4, 2, 1, 1, 1};
static const u32 kTopIndex48k[FEC3_ROWS] = {8, 7, 6, 4, 3, 2, 2, 0, 0, 0};

static const double kFastKeep = 0.8;
static const double kSlowKeep = 0.95;
// Holds are counted in calls of the rate step, not in time.
static const i32 kBlockHoldLong = 90;
static const i32 kHold = 9;
static const double kRow0BlockRate = 1.98;

/* Loss (per mille) above which each row is at least needed. */
struct LossStep {
    double upTo;
    u32 row;
};
static const LossStep kLossSteps[] = {{50, 0}, {100, 1}, {200, 2}, {300, 3}, {400, 4}, {470, 5}, {530, 6}, {630, 7},
                                      {700, 8}};

u32 JVQ_ZOVEVE_FEC3_Calculate_Redundancy(Fec3RateCtrl *rate, u32 burst, u32 loss)
{
    u32 i = rate->ulSampleIndex;
    rate->aulBurstRing[i] = burst < FEC3_BURST_CAP ? burst : FEC3_BURST_CAP;
    rate->aulLossRing[i] = loss;
    rate->dFastLoss = rate->dFastLoss * kFastKeep + loss * (1.0 - kFastKeep);
    rate->dSlowLoss = rate->dSlowLoss * kSlowKeep + loss * (1.0 - kSlowKeep);
    // Keeping the larger of a fast and a slow average lets the value rise quickly and fall slowly:
    // from 0, a loss of 400 gives 80 and 20, so 80 is stored.
    rate->adMaxRing[i] = rate->dFastLoss > rate->dSlowLoss ? rate->dFastLoss : rate->dSlowLoss;
    rate->ulSampleIndex = (i + 1) % FEC3_SAMPLE_RING;
    u32 maxBurst = 0;
    double m = 0.0;
    for (u32 k = 0; k < FEC3_SAMPLE_RING; k++) {
        maxBurst = rate->aulBurstRing[k] > maxBurst ? rate->aulBurstRing[k] : maxBurst;
        m = rate->adMaxRing[k] > m ? rate->adMaxRing[k] : m;
    }
    u32 b = kRowForBurst[maxBurst];
    // The first step not exceeded decides, and row 9 is left for more than 700 per mille; 120
    // gives row 2.
    u32 atLeast = 9;
    for (const LossStep &s : kLossSteps) {
        if (m <= s.upTo) {
            atLeast = s.row;
            break;
        }
    }
    return b > atLeast ? b : atLeast;
}

/* Unflagged over flagged FR packets of the stored reports; a report with
 * at most one flagged packet carries no ratio and is left out. */
double JVQ_ZOVEVE_FEC3_Calculate_BlockRate(const Fec3RateCtrl *rate)
{
    u64 flagged = 0;
    u64 unflagged = 0;
    for (u32 k = 0; k < FEC3_REPORT_RING; k++) {
        if (rate->astReports[k].ulFlagged > 1) {
            flagged += rate->astReports[k].ulFlagged;
            // Counts are summed before dividing, so larger reports weigh more: 20 over 10 and 45
            // over 30 give 65 / 40 = 1.625.
            unflagged += rate->astReports[k].ulUnflagged;
        }
    }
    return flagged != 0 ? (double)unflagged / (double)flagged : 0.0;
}

void JVQ_ZovEVE_NetCtrl_CalSendBWAndRecord(Fec3RateCtrl *rate, u32 bitRate)
{
    const Fec3FrMapRow &row = g_FRMap[rate->ulCurRow];
    rate->aulSendBw[rate->ulSendBwIndex] = (u32)(bitRate * row.dBwFactor) + row.ulOverhead;
    rate->ulSendBwIndex = (rate->ulSendBwIndex + 1) % FEC3_REPORT_RING;
}

static void HandleBlock(Fec3RateCtrl *rate, const u32 *table, u32 i, JvqZovEveCodecInfo *codec)
{
    // From index 2 up only the rate drops, by one step. At the two lowest rates the row gives way
    // instead: below 5 it goes to 0 with the lowest rate, 5 to 7 go down by one, 8 and 9 go to 7.
    if (i >= 2) {
        codec->ulBitRate = table[i - 1];
        rate->iBlockHold = kHold;
    } else if (rate->ulCurRow < 5) {
        rate->ulCurRow = 0;
        codec->ulBitRate = table[0];
        rate->iBlockHold = kBlockHoldLong;
    } else {
        rate->ulCurRow = rate->ulCurRow <= 7 ? rate->ulCurRow - 1 : 7;
        rate->iBlockHold = kHold;
    }
    rate->ulPrevRow = rate->ulCurRow;
    JVQ_ZovEVE_NetCtrl_CalSendBWAndRecord(rate, codec->ulBitRate);
}

static void SetRateByRedundancy(Fec3RateCtrl *rate, const u32 *table, const u32 *top, u32 i, u32 target,
                                JvqZovEveCodecInfo *codec)
{
    if (top == nullptr) {
        return; /* 24 kHz keeps row and rate */
    }
    u32 h = top[target];
    if (target != rate->ulCurRow) {
        rate->ulCurRow = target;
        codec->ulBitRate = table[h];
    } else {
        // In the same row the rate climbs one index per call up to the row's top, or is cut to it
        // when above; a changed row takes its top rate at once.
        codec->ulBitRate = i < h ? table[i + 1] : table[h];
    }
    if (rate->ulCurRow > rate->ulPrevRow) {
        rate->iIncreaseHold = kHold;
    }
    rate->ulPrevRow = rate->ulCurRow;
}

u32 JVQ_ZovEVE_NetCtrl_SetCodecAndRed_FEC3(Fec3Encoder *encoder, JvqZovEveCodecInfo *codec)
{
    if (encoder == nullptr || codec == nullptr || encoder->pstRate == nullptr) {
        return FEC3_ERR_NULL;
    }
    Fec3RateCtrl *rate = encoder->pstRate;
    const u32 *table = nullptr;
    const u32 *top = nullptr;
    if (codec->ulSampleFreq == 16000) {
        table = kRates16k;
        top = kTopIndex16k;
    } else if (codec->ulSampleFreq == 24000) {
        table = kRates24k;
    } else if (codec->ulSampleFreq == 48000) {
        table = kRates48k;
        top = kTopIndex48k;
    } else {
        return FEC3_ERR_CODEC;
    }
    char name[JVQ_ZOVEVE_CODEC_NAME_LEN + 1];
    memcpy(name, codec->acName, JVQ_ZOVEVE_CODEC_NAME_LEN);
    name[JVQ_ZOVEVE_CODEC_NAME_LEN] = '\0';
    if (strcmp(name, "opus") != 0 && strcmp(name, "opus-ec") != 0) {
        return FEC3_ERR_CODEC;
    }
    u32 i = FEC3_RATES;
    for (u32 k = 0; k < FEC3_RATES; k++) {
        if (table[k] == codec->ulBitRate) {
            i = k;
        }
    }
    // A rate that is not in the table is refused here, before any history or hold is changed.
    if (i == FEC3_RATES) {
        return FEC3_ERR_CODEC;
    }
    const Fec3Report &last = rate->astReports[rate->ulReportIndex];
    rate->ulTargetRow = JVQ_ZOVEVE_FEC3_Calculate_Redundancy(rate, last.ulBurst, last.ulLossRate);
    rate->dBlockRate = JVQ_ZOVEVE_FEC3_Calculate_BlockRate(rate);
    i32 increaseHoldBefore = rate->iIncreaseHold;
    if (rate->iIncreaseHold > 0) {
        rate->iIncreaseHold--;
    }
    if (rate->iBlockHold > 0) {
        rate->iBlockHold--;
        JVQ_ZovEVE_NetCtrl_CalSendBWAndRecord(rate, codec->ulBitRate);
        return FEC3_OK;
    }
    // For eight calls after a row increase the block rate is not acted on, since the ring can
    // still hold counts from the old row.
    if (increaseHoldBefore <= 1 && rate->dBlockRate < g_FRMap[rate->ulCurRow].dBlockThreshold) {
        HandleBlock(rate, table, i, codec);
        return FEC3_OK;
    }
    if (rate->ulCurRow == 0 && i == 0 && rate->dBlockRate < kRow0BlockRate) {
        JVQ_ZovEVE_NetCtrl_CalSendBWAndRecord(rate, codec->ulBitRate);
        return FEC3_OK;
    }
    SetRateByRedundancy(rate, table, top, i, rate->ulTargetRow, codec);
    JVQ_ZovEVE_NetCtrl_CalSendBWAndRecord(rate, codec->ulBitRate);
    return FEC3_OK;
}

u32 FEC3_PutRTCP(Fec3Encoder *encoder, const u8 *data, i32 length, JvqZovEveCodecInfo *codec)
{
    if (encoder == nullptr || data == nullptr || codec == nullptr || encoder->pstRate == nullptr ||
        length != (i32)FEC3_REPORT_LEN) {
        return 0;
    }
    Fec3RateCtrl *rate = encoder->pstRate;
    // Advanced before the write, so ulReportIndex points at the newest report, which the rate step
    // reads.
    rate->ulReportIndex = (rate->ulReportIndex + 1) % FEC3_REPORT_RING;
    Fec3Report &r = rate->astReports[rate->ulReportIndex];
    r.ulFlagged = Fec3Le32(data);
    r.ulUnflagged = Fec3Le32(data + 4);
    r.ulBurst = Fec3Le32(data + 8);
    r.ulLossRate = Fec3Le32(data + 12);
    rate->ulLastFlagged = r.ulFlagged;
    rate->dLastRatio = r.ulFlagged > 1 ? (double)r.ulUnflagged / r.ulFlagged : 0.0;
    (void)JVQ_ZovEVE_NetCtrl_SetCodecAndRed_FEC3(encoder, codec);
    // The report stays stored and the current row is passed on even when the rate step refused the
    // codec.
    encoder->ulDesiredRow = rate->ulCurRow;
    return 1;
}

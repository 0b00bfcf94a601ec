/*
 * jvqv_stmproc_framerate: the frame rate an encoder really uses. Low bit
 * rates on large pictures get fewer frames per second, by the tables of the
 * protocol, profile and stream role, the H.263 rule and the 25-frame rule.
 */
#include "jvqv_stmproc_internal.h"

// Turns a send channel's picture size, bit rate, configured frame rate and input frame rate into
// the rate to encode at, or 0 when the channel is null or no rule fits. JVQVStmProcAdjustFrameRate
// branches on the protocol and, for H.264, on the profile. The H.264 and H.265 paths choose a
// table by stream type and the two mode globals, take its first fitting row and let
// JVQVStmPorcCalcAdjustFrmRate bound that row's rate by the configured and input rates. H.263 has
// its own bit-rate steps and uses neither. The channel record is only read; the mode globals are
// the only state that outlives a call.
u32 g_JvqvStmFrAdaptMode = 0;
// Only the value 1 picks the "Default" auxiliary tables of H.264; the starting 0, like any other
// value, picks the "HighFR" ones. H.265 has a single auxiliary table and ignores this.
u32 g_bAuxStmFrTabMode = 0;

namespace {

// Rows with the same minMbs form a group. Groups run from large pictures to small, and limits
// never fall within a group. Lookup stops at the first fit, so a row placed out of this order can
// hide the rows after it.
struct JvqvStmFrRow {
    u32 minMbs;    /* minimum picture size in macroblocks */
    u32 bitLimit;  /* the row applies below it */
    u32 frameRate;
    u32 ordinal;
};

// 1920x1080 gives 8100 macroblocks and uses the 4000 group, 1280x720 gives 3600 (3000 group),
// 704x576 gives 1584 (1100 group) and 352x288 gives 396 (0 group).
const JvqvStmFrRow g_VidBpMainStmFrTab[20] = {
    {4000, 215000, 5, 0},
    {4000, 960000, 15, 1},
    {4000, 1300000, 30, 2},
    {4000, 8000000, 60, 3},
    {3000, 215000, 5, 0},
    {3000, 590000, 15, 1},
    {3000, 768000, 30, 2},
    {3000, 8000000, 60, 3},
    {1800, 150000, 5, 0},
    {1800, 423000, 15, 1},
    {1800, 730000, 30, 2},
    {1800, 8000000, 60, 3},
    {1100, 120000, 5, 0},
    {1100, 180000, 10, 1},
    {1100, 215000, 15, 2},
    {1100, 8000000, 30, 3},
    {0, 50000, 5, 0},
    {0, 50000, 10, 1},
    {0, 50000, 15, 2},
    {0, 8000000, 30, 3},
};

const JvqvStmFrRow g_VidBpAuxStmFrTabDefault[23] = {
    {4000, 428000, 5, 0},
    {4000, 653000, 10, 1},
    {4000, 989000, 15, 2},
    {4000, 1326000, 30, 3},
    {4000, 8000000, 60, 4},
    {3000, 340000, 5, 0},
    {3000, 400000, 10, 1},
    {3000, 653000, 15, 2},
    {3000, 989000, 30, 3},
    {3000, 8000000, 60, 4},
    {1800, 340000, 5, 0},
    {1800, 400000, 10, 1},
    {1800, 653000, 15, 2},
    {1800, 989000, 30, 3},
    {1800, 8000000, 60, 4},
    {1100, 112000, 5, 0},
    {1100, 163000, 10, 1},
    {1100, 331000, 20, 2},
    {1100, 8000000, 30, 3},
    {0, 65000, 5, 0},
    {0, 65000, 10, 1},
    {0, 130000, 15, 2},
    {0, 8000000, 30, 3},
};

// Differs from the Default table only in the first two limits of the 3000 and 1800 groups. At 3600
// macroblocks and 300000 bit/s this one gives 10 frames where the Default one gives 5.
const JvqvStmFrRow g_VidBpAuxStmFrTabHighFR[23] = {
    {4000, 428000, 5, 0},
    {4000, 653000, 10, 1},
    {4000, 989000, 15, 2},
    {4000, 1326000, 30, 3},
    {4000, 8000000, 60, 4},
    {3000, 219000, 5, 0},
    {3000, 331000, 10, 1},
    {3000, 653000, 15, 2},
    {3000, 989000, 30, 3},
    {3000, 8000000, 60, 4},
    {1800, 219000, 5, 0},
    {1800, 331000, 10, 1},
    {1800, 653000, 15, 2},
    {1800, 989000, 30, 3},
    {1800, 8000000, 60, 4},
    {1100, 112000, 5, 0},
    {1100, 163000, 10, 1},
    {1100, 331000, 20, 2},
    {1100, 8000000, 30, 3},
    {0, 65000, 5, 0},
    {0, 65000, 10, 1},
    {0, 130000, 15, 2},
    {0, 8000000, 30, 3},
};

const JvqvStmFrRow g_VidHpMainStmFrTab[20] = {
    {4000, 215000, 5, 0},
    {4000, 423000, 15, 1},
    {4000, 912000, 30, 2},
    {4000, 8000000, 60, 3},
    {3000, 150000, 5, 0},
    {3000, 302000, 15, 1},
    {3000, 666000, 30, 2},
    {3000, 8000000, 60, 3},
    {1800, 128000, 5, 0},
    {1800, 302000, 15, 1},
    {1800, 666000, 30, 2},
    {1800, 8000000, 60, 3},
    {1100, 120000, 5, 0},
    {1100, 180000, 10, 1},
    {1100, 210000, 15, 2},
    {1100, 8000000, 30, 3},
    {0, 64000, 5, 0},
    {0, 64000, 10, 1},
    {0, 64000, 15, 2},
    {0, 8000000, 30, 3},
};

// Only the 4000 group differs from the normal High profile table, with lower limits: 8100
// macroblocks at 700000 bit/s get 60 here and 30 there.
const JvqvStmFrRow g_VidHpMainStmFrTabDebug[20] = {
    {4000, 160000, 5, 0},
    {4000, 315000, 15, 1},
    {4000, 679000, 30, 2},
    {4000, 8000000, 60, 3},
    {3000, 150000, 5, 0},
    {3000, 302000, 15, 1},
    {3000, 666000, 30, 2},
    {3000, 8000000, 60, 3},
    {1800, 128000, 5, 0},
    {1800, 302000, 15, 1},
    {1800, 666000, 30, 2},
    {1800, 8000000, 60, 3},
    {1100, 120000, 5, 0},
    {1100, 180000, 10, 1},
    {1100, 210000, 15, 2},
    {1100, 8000000, 30, 3},
    {0, 64000, 5, 0},
    {0, 64000, 10, 1},
    {0, 64000, 15, 2},
    {0, 8000000, 30, 3},
};

const JvqvStmFrRow g_VidHpAuxStmFrTabDefault[23] = {
    {4000, 300000, 5, 0},
    {4000, 457000, 10, 1},
    {4000, 663000, 15, 2},
    {4000, 1061000, 30, 3},
    {4000, 8000000, 60, 4},
    {3000, 340000, 5, 0},
    {3000, 400000, 10, 1},
    {3000, 480000, 15, 2},
    {3000, 692000, 30, 3},
    {3000, 8000000, 60, 4},
    {1800, 340000, 5, 0},
    {1800, 400000, 10, 1},
    {1800, 480000, 15, 2},
    {1800, 692000, 30, 3},
    {1800, 8000000, 60, 4},
    {1100, 78000, 5, 0},
    {1100, 114000, 10, 1},
    {1100, 232000, 20, 2},
    {1100, 8000000, 30, 3},
    {0, 65000, 5, 0},
    {0, 65000, 10, 1},
    {0, 91000, 15, 2},
    {0, 8000000, 30, 3},
};

// Lowers the first three limits of the 3000 and 1800 groups against the Default table: 3600
// macroblocks at 300000 bit/s get 15 here and 5 there.
const JvqvStmFrRow g_VidHpAuxStmFrTabHighFR[23] = {
    {4000, 300000, 5, 0},
    {4000, 457000, 10, 1},
    {4000, 663000, 15, 2},
    {4000, 1061000, 30, 3},
    {4000, 8000000, 60, 4},
    {3000, 153000, 5, 0},
    {3000, 232000, 10, 1},
    {3000, 428000, 15, 2},
    {3000, 692000, 30, 3},
    {3000, 8000000, 60, 4},
    {1800, 153000, 5, 0},
    {1800, 232000, 10, 1},
    {1800, 428000, 15, 2},
    {1800, 692000, 30, 3},
    {1800, 8000000, 60, 4},
    {1100, 78000, 5, 0},
    {1100, 114000, 10, 1},
    {1100, 232000, 20, 2},
    {1100, 8000000, 30, 3},
    {0, 65000, 5, 0},
    {0, 65000, 10, 1},
    {0, 91000, 15, 2},
    {0, 8000000, 30, 3},
};

// The H.265 tables add a group from 10000 macroblocks up, so 3840x2160 (32400) can drop as low as
// 1 frame per second. The H.264 tables treat that size like 1920x1080.
const JvqvStmFrRow g_VidH265MainStmFrTab[27] = {
    {10000, 301000, 1, 0},
    {10000, 427000, 2, 1},
    {10000, 677000, 5, 2},
    {10000, 928000, 10, 3},
    {10000, 1406000, 15, 4},
    {10000, 1826000, 20, 5},
    {10000, 8000000, 30, 6},
    {4000, 128000, 5, 0},
    {4000, 310000, 15, 1},
    {4000, 679000, 30, 2},
    {4000, 8000000, 60, 3},
    {3000, 96000, 5, 0},
    {3000, 180000, 15, 1},
    {3000, 400000, 30, 2},
    {3000, 8000000, 60, 3},
    {1800, 76000, 5, 0},
    {1800, 150000, 15, 1},
    {1800, 400000, 30, 2},
    {1800, 8000000, 60, 3},
    {1100, 76000, 5, 0},
    {1100, 110000, 10, 1},
    {1100, 134000, 15, 2},
    {1100, 8000000, 30, 3},
    {0, 64000, 5, 0},
    {0, 64000, 10, 1},
    {0, 64000, 15, 2},
    {0, 8000000, 30, 3},
};

// Has two rows fewer than the normal table and changes only the 10000 and 4000 groups: 8100
// macroblocks at 200000 bit/s get 30 here and 15 there.
const JvqvStmFrRow g_VidH265MainStmFrTabDebug[25] = {
    {10000, 301000, 1, 0},
    {10000, 427000, 5, 1},
    {10000, 677000, 15, 2},
    {10000, 928000, 20, 3},
    {10000, 8000000, 30, 4},
    {4000, 128000, 5, 0},
    {4000, 310000, 30, 1},
    {4000, 679000, 60, 2},
    {4000, 8000000, 60, 3},
    {3000, 96000, 5, 0},
    {3000, 180000, 15, 1},
    {3000, 400000, 30, 2},
    {3000, 8000000, 60, 3},
    {1800, 76000, 5, 0},
    {1800, 150000, 15, 1},
    {1800, 400000, 30, 2},
    {1800, 8000000, 60, 3},
    {1100, 76000, 5, 0},
    {1100, 110000, 10, 1},
    {1100, 134000, 15, 2},
    {1100, 8000000, 30, 3},
    {0, 64000, 5, 0},
    {0, 64000, 10, 1},
    {0, 64000, 15, 2},
    {0, 8000000, 30, 3},
};

const JvqvStmFrRow g_VidH265AuxStmFrTab[30] = {
    {10000, 301000, 1, 0},
    {10000, 427000, 2, 1},
    {10000, 677000, 5, 2},
    {10000, 928000, 10, 3},
    {10000, 1430000, 15, 4},
    {10000, 1806000, 20, 5},
    {10000, 8000000, 30, 6},
    {4000, 235200, 5, 0},
    {4000, 358400, 10, 1},
    {4000, 520000, 15, 2},
    {4000, 832000, 30, 3},
    {4000, 8000000, 60, 4},
    {3000, 120400, 5, 0},
    {3000, 182000, 10, 1},
    {3000, 336000, 15, 2},
    {3000, 543200, 30, 3},
    {3000, 8000000, 60, 4},
    {1800, 120400, 5, 0},
    {1800, 182000, 10, 1},
    {1800, 336000, 15, 2},
    {1800, 543200, 30, 3},
    {1800, 8000000, 60, 4},
    {1100, 61600, 5, 0},
    {1100, 89600, 10, 1},
    {1100, 182000, 20, 2},
    {1100, 8000000, 30, 3},
    {0, 64000, 5, 0},
    {0, 64000, 10, 1},
    {0, 89600, 15, 2},
    {0, 8000000, 30, 3},
};

// A view of one of the constant arrays above, which live as long as the program, so nothing is
// freed. The count travels along because the tables differ in length.
struct Table {
    const JvqvStmFrRow *rows;
    u32 count;
};

// N is deduced from the array, so the count always matches its declared size. If a size were
// declared larger than its list of rows, the zero-filled rest would never match, as no bit rate is
// below a limit of 0.
template <u32 N>
Table Of(const JvqvStmFrRow (&rows)[N])
{
    return Table{rows, N};
}

constexpr u32 kProfileBaseline = 66;
constexpr u32 kProfileHigh = 100;
constexpr u32 kNoRowRate = 8000000;

// With SecOpenFlag set, the tables are searched by EncRealBitRate instead of the configured bit
// rate, which can select a different row.
u32 BitRateOf(const JVQV_STMPROC_SEND_CHN_S *c)
{
    return c->SecCtrlEncMng.SecOpenFlag != 0 ? c->EncRealBitRate : c->stEncConfig.udwEncBitRate;
}

u32 PicMbs(const JVQV_STMPROC_SEND_CHN_S *c)
{
    // The product is formed in 64 bits so that large dimensions cannot wrap. The whole area is
    // divided and rounded down, so 1920x1080 counts as 8100, not the 8160 that rounding each side
    // up to 16 would give.
    return static_cast<u32>((static_cast<u64>(c->stEncConfig.udwImgWidth) * c->stEncConfig.udwImgHeight) / 256u);
}

/* The table rate T for the record, or the configured rate when no row applies; the row in *row. */
u32 Lookup(const JVQV_STMPROC_SEND_CHN_S *c, Table t, i32 *row)
{
    const u32 mbs = PicMbs(c);
    const u32 bits = BitRateOf(c);
    for (u32 i = 0; i < t.count; ++i) {
        // The limit is exclusive: a bit rate equal to it moves on to the next row. For 1280x720 at
        // 300000 bit/s in the Baseline main table, rows 0 to 3 fail on size, row 4 on its 215000
        // limit, and row 5 (590000) returns 15.
        if (t.rows[i].minMbs <= mbs && t.rows[i].bitLimit > bits) {
            *row = static_cast<i32>(i);
            return t.rows[i].frameRate;
        }
    }
    *row = -1;
    // Reached only at 8000000 bit/s or more, since every group ends with that limit and every
    // table ends with a group for size 0. The -1 serves the trace alone.
    return c->EncFrmRateInit;
}

u32 Min(u32 a, u32 b)
{
    return a < b ? a : b;
}

u32 TableRule(const JVQV_STMPROC_SEND_CHN_S *c, Table t, const char *what)
{
    i32 row = 0;
    const u32 tableRate = Lookup(c, t, &row);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "%s ch %u, find udwAdjFrmRate %u in table[%d]. [udwPicMBs %u][udwBt %u].\n", what,
                  c->stChnPublic.udwChnID, tableRate, row, PicMbs(c), BitRateOf(c));
    // The row's rate is not final: it selects the case, and the configured and input rates still
    // bound the result.
    return JVQVStmPorcCalcAdjustFrmRate(tableRate, c->EncFrmRateInit, c->stEncConfig.udwViFramRate);
}

void TraceResult(const JVQV_STMPROC_SEND_CHN_S *c, u32 rate)
{
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "chno %u, udwAdjFrmRate %u, udwEncProto %u, udwEncFrmRate %u, udwViFramRate %u, udwEncBitrate %u, udwEncFormat %u.\n",
                  c->stChnPublic.udwChnID, rate, c->stEncConfig.udwEncProto, c->EncFrmRateInit,
                  c->stEncConfig.udwViFramRate, BitRateOf(c), c->stEncConfig.udwEncFormat);
}

}  // namespace

extern "C" {

// Whatever the table rate, the result never exceeds cfgRate, inRate or 60, and a zero in either
// cfgRate or inRate gives 0.
u32 JVQVStmPorcCalcAdjustFrmRate(u32 tableRate, u32 cfgRate, u32 inRate)
{
    const u32 v = Min(inRate, 60);
    switch (tableRate) {
    case 60: return Min(cfgRate, v);
    // From 50 input frames up, half the input is the bound: 50 gives at most 25 and 60 at most 30.
    // Below 50 the input rate itself is the bound, so 25 stays 25.
    case 30: return inRate >= 50 ? Min(cfgRate, v / 2) : Min(cfgRate, v);
    // Inputs of exactly 25 or 50 get 12, a whole-number half or quarter of them; other inputs get
    // up to 15. With 30 configured, an input of 60 gives 15 and one of 25 gives 12.
    case 15: return Min(Min(cfgRate, v), (inRate == 50 || inRate == 25) ? 12u : 15u);
    // Takes the 1, 2, 5, 10 and 20 rows as plain caps, and also a configured rate that Lookup
    // handed back for want of a row.
    default: return Min(Min(cfgRate, v), tableRate);
    }
}

u32 JVQVStmProcIsLimitTo25Fps(u32 protocol, u32 frameRate, u32 format)
{
    // The test for 26 and above means that setting 25 afterwards can only lower a rate, never
    // raise it.
    const bool format25 = format == 0 || format == 1 || format == 4 || format == 8 || format == 20;
    return (protocol == 2 && frameRate >= 26 && format25) ? 1u : 0u;
}

u32 JVQVStmProcAdjustH264BpFrmRate(const JVQV_STMPROC_SEND_CHN_S *c)
{
    if (c == nullptr) {
        JVQV_ERR_TRACE("error! pstStmProcSendChn is null!\n");
        return 0;
    }
    // Stream type 0 is the main stream and any other value counts as auxiliary.
    // g_JvqvStmFrAdaptMode plays no part for Baseline.
    const Table t = c->stEncConfig.udwStmType == 0 ? Of(g_VidBpMainStmFrTab)
                    : g_bAuxStmFrTabMode == 1      ? Of(g_VidBpAuxStmFrTabDefault)
                                                   : Of(g_VidBpAuxStmFrTabHighFR);
    u32 rate = TableRule(c, t, "BP");
    // Runs after the table rule because it judges the adjusted rate: a configured 30 already cut
    // to 15 stays 15, while a remaining 30 becomes 25. Protocol 5 also arrives here but is not
    // limited.
    if (JVQVStmProcIsLimitTo25Fps(c->stEncConfig.udwEncProto, rate, c->stEncConfig.udwEncFormat) == 1) {
        rate = 25;
    }
    TraceResult(c, rate);
    return rate;
}

u32 JVQVStmProcAdjustH264HpFrmRate(const JVQV_STMPROC_SEND_CHN_S *c)
{
    if (c == nullptr) {
        JVQV_ERR_TRACE("error! pstStmProcSendChn is null!\n");
        return 0;
    }
    // Each mode global acts on one role only: the adapt mode on the main stream, the auxiliary
    // mode on the others. The 25-frame limit is not applied on this path.
    const Table t = c->stEncConfig.udwStmType == 0
                        ? (g_JvqvStmFrAdaptMode == 1 ? Of(g_VidHpMainStmFrTabDebug) : Of(g_VidHpMainStmFrTab))
                        : (g_bAuxStmFrTabMode == 1 ? Of(g_VidHpAuxStmFrTabDefault) : Of(g_VidHpAuxStmFrTabHighFR));
    const u32 rate = TableRule(c, t, "HP");
    TraceResult(c, rate);
    return rate;
}

u32 JVQVStmProcAdjustH265FrmRate(const JVQV_STMPROC_SEND_CHN_S *c)
{
    if (c == nullptr) {
        JVQV_ERR_TRACE("error! pstStmProcSendChn is null!\n");
        return 0;
    }
    const Table t = c->stEncConfig.udwStmType == 0
                        ? (g_JvqvStmFrAdaptMode == 1 ? Of(g_VidH265MainStmFrTabDebug) : Of(g_VidH265MainStmFrTab))
                        : Of(g_VidH265AuxStmFrTab);
    const u32 rate = TableRule(c, t, "H265");
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "H265 chno %u, udwAdjFrmRate %u, udwEncFrmRate %u, udwViFramRate %u, udwEncBitrate %u, udwEncFormat %u.",
                  c->stChnPublic.udwChnID, rate, c->EncFrmRateInit, c->stEncConfig.udwViFramRate, BitRateOf(c),
                  c->stEncConfig.udwEncFormat);
    return rate;
}

u32 JVQVStmProcAdjustH263FrmRate(const JVQV_STMPROC_SEND_CHN_S *c)
{
    if (c == nullptr) {
        JVQV_ERR_TRACE("error! pstStmProcSendChn is null!\n");
        return 0;
    }
    static const u32 kSmall[][2] = {{64000, 5}, {128000, 10}, {192000, 15}, {256000, 20}};
    static const u32 kLarge[][2] = {{192000, 5}, {256000, 10}, {320000, 13}, {512000, 15}, {680000, 20}};
    // Uses the configured bit rate even when SecOpenFlag is set, unlike the table paths.
    const u32 bits = c->stEncConfig.udwEncBitRate;
    // Stands when no step matches, that is from 256000 bit/s in the small list or 680000 in the
    // large one, so only the configured and input rates then count.
    u32 limit = c->stEncConfig.udwViFramRate;
    // The format code is compared as a number, and 20 itself belongs to the large list. At 100000
    // bit/s a format below 20 is limited to 10 frames, the others to 5.
    if (c->stEncConfig.udwEncFormat < 20) {
        for (const auto &r : kSmall) {
            if (bits < r[0]) {
                limit = r[1];
                break;
            }
        }
    } else {
        for (const auto &r : kLarge) {
            if (bits < r[0]) {
                limit = r[1];
                break;
            }
        }
    }
    // No halving of 50 or 60 and no 12-frame case here: format 20 at 400000 bit/s, with 30
    // configured and 25 coming in, gives 15.
    const u32 rate = Min(Min(c->EncFrmRateInit, c->stEncConfig.udwViFramRate), limit);
    JVQV_ERR_TRACE("chno %u, udwAdjFrmRate %u, udwEncProto %u, udwEncFrmRate %u, udwViFramRate %u, udwEncBitrate %u, udwEncFormat %u.\n",
                   c->stChnPublic.udwChnID, rate, c->stEncConfig.udwEncProto, c->EncFrmRateInit,
                   c->stEncConfig.udwViFramRate, bits, c->stEncConfig.udwEncFormat);
    return rate;
}

// A result of 0 covers a null channel, protocol 4 and an unknown protocol or profile, and cannot
// be told from a rate that came out as 0 because the configured or input rate was 0.
u32 JVQVStmProcAdjustFrameRate(const JVQV_STMPROC_SEND_CHN_S *c)
{
    if (c == nullptr) {
        JVQV_ERR_TRACE("error! pstStmProcSendChn is null!\n");
        return 0;
    }
    const u32 proto = c->stEncConfig.udwEncProto;
    if (proto == 2 || proto == 5) {
        // The profile matters only for protocols 2 and 5. Any value other than 66 or 100, such as
        // 77, ends in the warning and 0, not in a default table.
        if (c->stEncConfig.udwH264EncProfile == kProfileBaseline) {
            return JVQVStmProcAdjustH264BpFrmRate(c);
        }
        if (c->stEncConfig.udwH264EncProfile == kProfileHigh) {
            return JVQVStmProcAdjustH264HpFrmRate(c);
        }
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "Abnormal profile\n");
        return 0;
    }
    if (proto == 3) {
        return JVQVStmProcAdjustH265FrmRate(c);
    }
    if (proto == 1) {
        return JVQVStmProcAdjustH263FrmRate(c);
    }
    if (proto == 4) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "RTV , don't need to do anything! udwAdjFrmRate=%d\n", 0);
        return 0;
    }
    JVQV_SP_TRACE(JVQV_TRACE_WARNING, "Abnormal proto\n");
    return 0;
}

// The new mode is carried in the message's usSubMsgID. It is stored as it comes, and anything but
// 1 acts like 0. No rate is recomputed here; the mode shows at the next table choice for a High
// profile or H.265 main stream.
u32 JVQVStmProcSetFrAdaptMode(JVQV_STMPROC_MSG_S *msg)
{
    if (msg == nullptr) {
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmProcSetFrAdaptMode:set g_JvqvStmFrAdaptMode from %u to %u\n",
                  g_JvqvStmFrAdaptMode, msg->usSubMsgID);
    g_JvqvStmFrAdaptMode = msg->usSubMsgID;
    return JVQV_OK;
}

}  // extern "C"

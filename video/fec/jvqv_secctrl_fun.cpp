/*
 * jvqv_secctrl_fun: the lookups of the send side's FEC parameters over the
 * tables of jvqv_secctrl_tab.cpp. Pure: they read the tables, a send
 * channel and the three debug override words, and write only the caller's
 * result records. jvqv_secctrl_encpar.cpp applies what they select.
 */
#include "jvqv_secctrl_internal.h"

namespace {

using secctrl::ReadDebugWord;

constexpr u32 kMaxPktBitRate = 8388608;
constexpr u32 kPacketsPerFrame = 9;
constexpr u32 kMinPktLen = 360;
// Lengths up to this use the minimum of 360. The next one, 352, also rounds to 360, so the result
// has no jump at the border.
constexpr u32 kAbnormalLen = 351;
constexpr u32 kTndDefaultPktNum = 3;
constexpr u32 kLevelDefault = 3;
constexpr u32 kLevelLow = 2;
constexpr u32 kLevelSec6R50 = 4;
constexpr u32 kLevelSec6R60 = 5;
constexpr u32 kLevelSec6R70 = 6;
constexpr u32 kLevelSuper = 7;
// For whole numbers this is the same border as kDynSuperBelow, one tested with <= and the other
// with <. Change them together, and likewise kLowMinRate with kDynLowBelow.
constexpr u32 kSuperMinRate = 59999;  /* static: at most this falls from level 7 */
constexpr u32 kLowMinRate = 29999;    /* static: at most this falls from level 3 */
constexpr u32 kDynSuperBelow = 60000; /* dynamic: below this falls from level 7 */
constexpr u32 kDynLowBelow = 30000;
constexpr u32 kHighLossNpfData = 16;
constexpr u32 kHighLossNpfChk = 14;
constexpr u32 kMaxFuAFragments = 300;

u32 MaxNalu()
{
    return GetMaxNaluLenFromXml();
}

// Goes to the next multiple of 8 strictly above len: 353 gives 360, and 360 gives 368. The result
// can therefore be up to 8 above the length passed in.
u32 RoundPktLen(u32 len)
{
    return (len + 8u) & ~7u;
}

// Spreads a frame's bits over nine packets and clamps the size. 1000000 bit/s at 30 frames/s gives
// 1000000 / 270 = 3703 bits, 462 bytes, rounded to 464. Small results become 360, and results
// above the NALU limit use that limit, rounded.
u32 PktLen(bool h263, u32 bitRate, u32 frameRate)
{
    const u32 maxNalu = MaxNalu();
    if (bitRate > kMaxPktBitRate) {
        JVQV_SECFUN_LOG("input err BitRate(%u)\r\n", bitRate);
        // A rate out of range returns the limit unrounded, without looking at the frame rate.
        return maxNalu;
    }
    if (frameRate == 0) {
        if (h263) {
            JVQV_SECFUN_LOG("SetFrameRate(%u) is error\r\n", frameRate);
        } else {
            JVQV_SECFUN_LOG("input err SetFrameRate(%u)\r\n", frameRate);
        }
        // Avoids the division by zero below by treating the whole second as one frame.
        frameRate = 1;
    }
    const u32 bitsPerPacket = static_cast<u32>(bitRate / (static_cast<u64>(frameRate) * kPacketsPerFrame));
    const u32 len = bitsPerPacket / 8u;
    u32 pktLen = kMinPktLen;
    if (len > maxNalu) {
        pktLen = RoundPktLen(maxNalu);
    } else if (len > kAbnormalLen) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "Abnormal len %d\n", static_cast<int>(len));
        pktLen = RoundPktLen(len);
    }
    if (h263) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwBitRate %u, udwBitPerFr %u, udwPktLen %u.\r\n", bitRate, bitsPerPacket,
                      pktLen);
    } else {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwBitRate %u, ucSetFrameRate %u, udwBitPerFr %u, udwPktLen %u.\r\n", bitRate,
                      frameRate, bitsPerPacket, pktLen);
    }
    return pktLen;
}

/* Row pktNum (the last for more packets) into the three outputs. */
const JvqvSecTndRow &TndRow(const JvqvSecTndRow *tab, u32 pktNum, u32 *tndMatNo1, u32 *tndMatNo2, u32 *avaRate)
{
    // The packet count is the row index itself, so the table's order must not change.
    const JvqvSecTndRow &row = tab[pktNum < JVQV_SEC_TND_ROWS ? pktNum : JVQV_SEC_TND_ROWS - 1];
    *tndMatNo1 = row.TndMatNo1;
    *tndMatNo2 = row.TndMatNo2;
    *avaRate = row.AvaRage;
    return row;
}

// Levels 7, 3 and 2 have their own tables; any other level, 4 to 6 included, gets the last pair.
// Level 7 has no strategy variant, so strategy is ignored there.
const JvqvSecRsParamRow *StaticTable(u32 level, u32 strategy)
{
    if (level == kLevelSuper) {
        return m_H264RsSuperLstRateTab;
    }
    if (level == kLevelDefault) {
        return strategy != 0 ? m_H264RsHihLstRateTab_Stg : m_H264RsHihLstRateTab;
    }
    if (level == kLevelLow) {
        return strategy != 0 ? m_H264HpRsRedn30Tab_Stg : m_H264HpRsRedn30Tab;
    }
    return strategy != 0 ? m_H264HpRsRedn10Tab_Stg : m_H264HpRsRedn10Tab;
}

/* (100 - rate) percent of bitRate in 64 bits; false when the rate leaves nothing sound. */
bool AdjustedRate(u32 bitRate, u32 rate, u32 *adj)
{
    // Returns before writing *adj, so callers must initialize it. The test also keeps 100 - rate
    // from wrapping.
    if (rate > 100u) {
        return false;
    }
    const u64 v = static_cast<u64>(100u - rate) * bitRate / 100u;
    *adj = static_cast<u32>(v);
    // The result must be smaller than the input: 1000000 at 35 percent gives 650000 and passes. A
    // redundancy of 0 or a bit rate of 0 leaves nothing smaller and counts as failure.
    return v < bitRate;
}

// Leaves out the normal class on purpose of its callers: the dynamic path may replace that class's
// counts.
void CopyClassWords(JvqvSecChnMngInfo *info, const JvqvSecRsParamRow &row)
{
    info->LpfDataNum = row.LpfDataNum;
    info->LpfChkNum = row.LpfChkNum;
    info->LpfCutLen = row.LpfCutLen;
    info->MpfDataNum = row.MpfDataNum;
    info->MpfChkNum = row.MpfChkNum;
    info->MpfCutLen = row.MpfCutLen;
    info->SpfDataNum = row.SpfDataNum;
    info->SpfChkNum = row.SpfChkNum;
    info->SpfCutLen = row.SpfCutLen;
}

}  // namespace

extern "C" {

u32 JVQVSecH263GetPktLen(u32 bitRate, u32 frameRate)
{
    return PktLen(true, bitRate, frameRate);
}

u32 JVQVSecH264GetPktLen(u32 bitRate, u32 frameRate)
{
    return PktLen(false, bitRate, frameRate);
}

u32 JVQVSecGetTndPktNum(u32 bitRate, u32 pktLen, u32 frameRate)
{
    // Both values are divisors below, so a zero in either gives a fixed count instead.
    if (frameRate == 0 || pktLen == 0) {
        JVQV_SECFUN_LOG("error! udwFrmRate: %u udwPktLen: %u!\n", frameRate, pktLen);
        return kTndDefaultPktNum;
    }
    // Whole packets per frame plus one for the remainder: 1000000 / (464 * 30 * 8) = 8, giving 9.
    // The result is at least 1, and an exact multiple also gets the extra packet.
    return static_cast<u32>(bitRate / (static_cast<u64>(pktLen) * frameRate * 8u) + 1u);
}

u32 JVQVSecH263GetTNDPar(u32 pktNum, u32 *tndMatNo1, u32 *tndMatNo2, u32 *avaRate)
{
    // Checked before the table is read because TndRow writes through all three pointers without
    // testing them.
    if (tndMatNo1 == nullptr || tndMatNo2 == nullptr || avaRate == nullptr) {
        JVQV_SECFUN_LOG("error! params is null!\n");
        return JVQV_ERR;
    }
    const JvqvSecTndRow &row = TndRow(g_h263TndMatTab, pktNum, tndMatNo1, tndMatNo2, avaRate);
    if (pktNum >= JVQV_SEC_TND_ROWS) {
        JVQV_LOG(JVQV_LOG_INFO, "PktNum(%u) not find set TndMatNo1(%u) TndMatNo2(%u) TndAvaRage(%u)\r\n", pktNum,
                 row.TndMatNo1, row.TndMatNo2, row.AvaRage);
    } else {
        JVQV_LOG(JVQV_LOG_INFO, "PktNum(%u) set TndMat1(%u) TndMat2(%u) AvaRage(%u)\r\n", pktNum, row.TndMatNo1,
                 row.TndMatNo2, row.AvaRage);
    }
    return JVQV_OK;
}

u32 JVQVSecH264GetTNDPar(u32 pktNum, u32 *tndMatNo1, u32 *tndMatNo2, u32 *avaRate)
{
    if (tndMatNo1 == nullptr || tndMatNo2 == nullptr || avaRate == nullptr) {
        JVQV_SECFUN_LOG("error! ptr is null!\n");
        return JVQV_ERR;
    }
    const JvqvSecTndRow &row = TndRow(g_h264TndMatTab, pktNum, tndMatNo1, tndMatNo2, avaRate);
    if (pktNum >= JVQV_SEC_TND_ROWS) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING,
                      "warning! pkt too many: %u, use: udwTndMatNo1: %u, udwTndMatNo2: %u, avaRate: %u!\n", pktNum,
                      row.TndMatNo1, row.TndMatNo2, row.AvaRage);
    } else {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "PktNum %u, set TndMat1 %u, TndMat2 %u, AvaRage %u.\r\n", pktNum,
                      row.TndMatNo1, row.TndMatNo2, row.AvaRage);
    }
    return JVQV_OK;
}

// Rows cover sdwFrom up to but not including sdwBelow, and the first match wins. The comparison is
// done in 64 bits since the bounds are signed. The pointer refers to the shared table and must not
// be freed.
const JvqvSecStndRow *JVQVSecGetStndRow(u32 bitRate)
{
    const i64 br = bitRate;
    for (const JvqvSecStndRow &row : g_vidMatQueueStnd) {
        if (row.sdwFrom <= br && br < row.sdwBelow) {
            return &row;
        }
    }
    return nullptr;
}

// Lowers the loss level if the rate is too small for it, finds the row for the bit rate, and fills
// info. The lowered level is written back to info, which is why callers pass a copy of the
// channel's value.
u32 JVQVSecH264GetRsEncPar(JvqvSecChnMngInfo *info, u32 frameRate, u32 strategy)
{
    if (info == nullptr) {
        JVQV_SECFUN_LOG("error! pSecChnMngHandle is NULL!\n");
        return JVQV_ERR;
    }
    const u32 bitRate = info->udwBitRate;
    // The two tests must stay in this order, so that a level can fall twice: level 7 at 20000
    // bit/s becomes 3 here and 2 in the next test.
    if (info->udwLostLevel == kLevelSuper && bitRate <= kSuperMinRate) {
        info->udwLostLevel = kLevelDefault;
        JVQV_SP_TRACE(JVQV_TRACE_INFO, "JVQVSecH264GetRsEncPar: udwBitRate %d less then 80K!!!\n",
                      static_cast<int>(bitRate));
    }
    if (info->udwLostLevel == kLevelDefault && bitRate <= kLowMinRate) {
        info->udwLostLevel = kLevelLow;
        JVQV_SP_TRACE(JVQV_TRACE_INFO, "JVQVSecH264GetRsEncPar: udwBitRate %d less then 40K!!!\n",
                      static_cast<int>(bitRate));
    }
    const JvqvSecRsParamRow *tab = StaticTable(info->udwLostLevel, strategy);
    // Rates that no row covers use the last row, so this search cannot fail. Each row covers rates
    // above udwKeyA up to and including udwKeyB.
    const JvqvSecRsParamRow *row = &tab[JVQV_SEC_STATIC_RS_ROWS - 1];
    for (u32 i = 0; i < JVQV_SEC_STATIC_RS_ROWS; ++i) {
        if (tab[i].udwKeyA < bitRate && bitRate <= tab[i].udwKeyB) {
            row = &tab[i];
            break;
        }
    }
    u32 adj = 0;
    const bool sound = AdjustedRate(bitRate, row->RednRate, &adj);
    // Stored before the check, so after an error info holds the rejected rate while its class
    // words are still unset.
    info->udwAdjBitRate = adj;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwBand:%u, udwAdjBitRate:%u, udwRednRate:%u\n", bitRate, adj, row->RednRate);
    if (!sound) {
        JVQV_SECFUN_LOG("error! AdjBitrate %d is out of range\n", static_cast<int>(adj));
        return JVQV_ERR;
    }
    // Frames within the row's time span plus one, but no fewer than the row's minimum: 25 frames/s
    // over 100 ms gives 2 + 1 = 3.
    const u32 multi = static_cast<u32>(static_cast<u64>(frameRate) * row->udwMultiFrmMs / 1000u + 1u);
    info->MultiFrm = multi > row->udwMinMultiFrm ? multi : row->udwMinMultiFrm;
    CopyClassWords(info, *row);
    info->NpfDataNum = row->NpfDataNum;
    info->NpfChkNum = row->NpfChkNum;
    info->NpfCutLen = row->NpfCutLen;
    info->RefStrategy = row->RefStrategy;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "MultiFrm(%d), LpfDataNum(%d), LpfChkNum(%d), LpfCutLen(%d), MpfDataNum(%d), MpfChkNum(%d), "
                  "MpfCutLen(%d), SpfDataNum(%d), SpfChkNum(%d), SpfCutLen(%d), NpfDataNum(%d), NpfChkNum(%d), "
                  "NpfCutLen(%d), RefStrategy(%d)\n",
                  (int)info->MultiFrm, (int)info->LpfDataNum, (int)info->LpfChkNum, (int)info->LpfCutLen,
                  (int)info->MpfDataNum, (int)info->MpfChkNum, (int)info->MpfCutLen, (int)info->SpfDataNum,
                  (int)info->SpfChkNum, (int)info->SpfCutLen, (int)info->NpfDataNum, (int)info->NpfChkNum,
                  (int)info->NpfCutLen, (int)info->RefStrategy);
    return JVQV_OK;
}

// Returns a table and its row count; the caller's loop relies on the count, so it must match the
// table. Levels 3 and 7 share one table, and level 3 below 30000 bit/s is lowered to 2.
const JvqvSecRsParamRow *JVQVSecGet3DynamicEncPar(JvqvSecChnMngInfo *info, u32 bitRate, u32 *rowCount)
{
    const u32 level = info->udwLostLevel;
    if (level == kLevelDefault && bitRate < kDynLowBelow) {
        info->udwLostLevel = kLevelLow;
        *rowCount = 22;
        return g_h264HpRsRedn35TabDynamic;
    }
    if (level == kLevelDefault || level == kLevelSuper) {
        *rowCount = 22;
        return g_h264HpRsRedn50TabDynamic;
    }
    if (level == kLevelLow) {
        *rowCount = 22;
        return g_h264HpRsRedn35TabDynamic;
    }
    *rowCount = 23;
    return g_h264HpRsRedn20TabDynamic;
}

const JvqvSecRsParamRow *JVQVSecGet6DynamicEncPar(JvqvSecChnMngInfo *info, u32 bitRate, u32 *rowCount)
{
    const u32 level = info->udwLostLevel;
    // Only levels 0 to 3 are lowered for a low rate. Levels 4 to 6 keep their tables at any bit
    // rate, and level 7 may already have been lowered to 3 by the caller.
    if (level < kLevelSec6R50 && bitRate < kDynLowBelow) {
        info->udwLostLevel = kLevelLow;
        *rowCount = 29;
        return g_h264Sec6R20Dynamic;
    }
    *rowCount = 22;
    if (level >= kLevelSec6R70) {
        return g_h264Sec6R70Dynamic;
    }
    if (level == kLevelSec6R60) {
        return g_h264Sec6R60Dynamic;
    }
    if (level == kLevelSec6R50) {
        return g_h264Sec6R50Dynamic;
    }
    if (level == kLevelDefault) {
        return g_h264Sec6R30Dynamic;
    }
    *rowCount = 29;
    return g_h264Sec6R20Dynamic;
}

u32 JVQVSecSetSec6HighLossNpf(JvqvSecChnMngInfo *info)
{
    if (info == nullptr) {
        JVQV_SECFUN_LOG("error! pSecChnMngHandle is NULL!\n");
        return JVQV_ERR;
    }
    // Replaces the row's counts with 16 data and 14 check packets at level 7; other levels keep
    // what the row gave.
    if (info->udwLostLevel == kLevelSuper) {
        info->NpfDataNum = kHighLossNpfData;
        info->NpfChkNum = kHighLossNpfChk;
    }
    return JVQV_OK;
}

// Copies one chosen row into info. rowIndex is not checked against the table's size, so the caller
// must pass the index of an existing row.
u32 JVQVSecSetSecChnMngInfo(JvqvSecChnMngInfo *info, const JvqvSecDynKey *key, const JvqvSecRsParamRow *table,
                            u32 rowIndex)
{
    if (info == nullptr) {
        JVQV_SECFUN_LOG("error! pSecChnMngHandle is NULL!\n");
        return JVQV_ERR;
    }
    if (key == nullptr) {
        JVQV_SECFUN_LOG("error! getMatrixParm is NULL!\n");
        return JVQV_ERR;
    }
    if (table == nullptr) {
        JVQV_SECFUN_LOG("error! pSvcRsEnctab is NULL!\n");
        return JVQV_ERR;
    }
    const JvqvSecRsParamRow &row = table[rowIndex];
    // An I-frame is protected on its own, so its group is one frame long whatever the row says.
    info->MultiFrm = key->bIsIFrame == 1 ? 1u : row.udwMinMultiFrm;
    CopyClassWords(info, row);
    const u32 dataNum = ReadDebugWord(&g_sec36DataNum);
    const u32 checkNum = ReadDebugWord(&g_sec36CheckNum);
    // Both debug words must be set to take effect, and they then also win over the level 7 counts.
    // If one is 0, the table's values apply.
    if (dataNum != 0 && checkNum != 0) {
        info->NpfDataNum = dataNum;
        info->NpfChkNum = checkNum;
    } else {
        info->NpfDataNum = row.NpfDataNum;
        info->NpfChkNum = row.NpfChkNum;
        if (key->udwSecCap == JVQV_SEC_CAP_SEC6) {
            (void)JVQVSecSetSec6HighLossNpf(info);
        }
    }
    info->NpfCutLen = row.NpfCutLen;
    info->RefStrategy = row.RefStrategy;
    return JVQV_OK;
}

u32 JVQVSecGetDynamicEncPar(JvqvSecChnMngInfo *info, const JvqvSecDynKey *key)
{
    if (info == nullptr) {
        JVQV_SECFUN_LOG("error! pSecChnMngHandle is NULL!\n");
        return JVQV_ERR;
    }
    if (key == nullptr) {
        JVQV_SECFUN_LOG("error! getMatrixParm is NULL!\n");
        return JVQV_ERR;
    }
    const u32 bitRate = info->udwBitRate;
    // Done before the table is chosen, since both choosers read the level from info and may lower
    // it once more.
    if (info->udwLostLevel == kLevelSuper && bitRate < kDynSuperBelow) {
        info->udwLostLevel = kLevelDefault;
    }
    u32 count = 0;
    const JvqvSecRsParamRow *tab = key->udwSecCap == JVQV_SEC_CAP_SEC6 ? JVQVSecGet6DynamicEncPar(info, bitRate, &count)
                                                                      : JVQVSecGet3DynamicEncPar(info, bitRate, &count);
    // The count doubles as the "not found" value. Unlike the static lookup there is no fallback
    // row.
    u32 idx = count;
    for (u32 i = 0; i < count; ++i) {
        // In the dynamic tables the two keys are not a range: udwKeyA must exceed the average
        // frame size, and udwKeyB must not exceed the current frame's size. The first match wins,
        // so row order matters.
        if (tab[i].udwKeyA > key->udwAveBytes && tab[i].udwKeyB <= key->curBytes) {
            idx = i;
            break;
        }
    }
    if (idx == count) {
        JVQV_SECFUN_LOG("BR %d out of range\n", static_cast<int>(bitRate));
        return JVQV_ERR;
    }
    const u32 override = ReadDebugWord(&g_sec36RntRate);
    u32 rate = override != 0 ? override : tab[idx].RednRate;
    // Added in signed 64-bit arithmetic because the offset may be negative. 30 with -5 gives 25;
    // 10 with -12 would give -2 and is ignored, so 10 stays. A sum above 100 is rejected by
    // AdjustedRate.
    const i64 withOffset = static_cast<i64>(rate) + key->sdwRednOffset;
    if (withOffset >= 1) {
        rate = static_cast<u32>(withOffset);
    }
    info->udwRednRate = rate;
    u32 adj = 0;
    const bool sound = AdjustedRate(bitRate, rate, &adj);
    info->udwAdjBitRate = adj;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "secEncChnNum[%u] g_sec36RntRate[%u] RednRate[%u] AdjBitRate[%u]", info->udwChnNo,
                  override, rate, adj);
    if (!sound) {
        JVQV_SECFUN_LOG("error! AdjBitrate %u is out of range\n", adj);
        return JVQV_ERR;
    }
    (void)JVQVSecSetSecChnMngInfo(info, key, tab, idx);
    return JVQV_OK;
}

u32 JVQVSecGetFuACutLen(u32 chnNo, u32 bitRate, u32 curBytes)
{
    const u32 maxNalu = MaxNalu();
    i64 cut = maxNalu;
    const i64 br = bitRate;
    for (const JvqvSecFuACutRow &row : g_JvqvSecFuACutLenTab) {
        if (row.sdwLower < br && br <= row.sdwUpper) {
            cut = row.sdwCutLen;
            break;
        }
    }
    // A row without a usable length falls back to the NALU limit, which also keeps zero out of the
    // division below.
    if (cut <= 0) {
        JVQV_SECFUN_LOG("fuACutLen[%d]", static_cast<int>(cut));
        return maxNalu;
    }
    u32 len = static_cast<u32>(cut);
    const u32 count = curBytes / len;
    // Large frames get longer fragments to hold their number near 300: 360000 bytes at 1000 would
    // need 360, so the length grows to 1200, or to the NALU limit if that is smaller. The trace
    // shows the count from before this step.
    if (count > kMaxFuAFragments && len < maxNalu) {
        len = curBytes / kMaxFuAFragments;
        len = len < maxNalu ? len : maxNalu;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "No[%u] curBytes[%u] fuACutLen[%u] fuACount[%u]", chnNo, curBytes, len, count);
    return len;
}

// All five conditions must hold. A null channel answers 0, so callers get the ordinary,
// table-driven slice length.
u32 JVQV_IsH264BPMultiSliceModle(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        return 0;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const bool multi = c.udwMultiSliceMode == 1 || c.udwMultiSliceMode == 2;
    return (c.udwEncProto == JVQV_SEC_PROTO_H264 && c.udwH264EncProfile == JVQV_SEC_H264_BASELINE && multi &&
            c.udwStmType != JVQV_SEC_STM_ZIR_AUX && c.bIsSvc != 1)
               ? 1u
               : 0u;
}

u32 JVQV_GetValidMTU(u32 ignored, const JVQV_STMPROC_SEND_CHN_S *chn)
{
    (void)ignored;
    const u32 limit = JVQV_IsH264BPMultiSliceModle(chn) == 1 ? JVQV_SEC_BP_MULTI_SLICE_MTU : MaxNalu();
    // A relaxed read gives one whole value of this shared word but no ordering with other data.
    // Two calls in a row may return different limits.
    const u32 mtu = __atomic_load_n(&g_stmProcSendChnMgnt.udwMaxNaluLen, __ATOMIC_RELAXED);
    // The upper limit is tested first; the minimum slice size applies just to values below that
    // limit.
    if (mtu >= limit) {
        return limit;
    }
    return mtu > JVQV_SEC_MIN_SLICE ? mtu : JVQV_SEC_MIN_SLICE;
}

}  // extern "C"

/*
 * Decrease, increase and split of a detection record's current bandwidth.
 * A period that asks for a drop lowers udwCurBandWidth towards what was
 * received; enough good periods raise it by a gear of the rise table, held
 * back near the band at which a rise failed before. After every change the
 * bandwidth less the audio is divided between main and aux video and both
 * are requested from the remote sender. Rates are bit/s; products are taken
 * in 64 bits so that high rates do not wrap.
 */
#include "mp_stream_split.h"

#include "mp_hid_layer.h"

#define MP_LOG_SOURCE "mp_stream_split"

u32 g_rtpZovEveRiseTable[3][2] = {{4, 6}, {5, 9}, {6, 12}};

namespace {

const u64 kLowDropFloor = 768000; /* a ceiling above this is trusted for a drop to it */
const u64 kMidBand = 1024000;
const u64 kTopLimitBand = 512000; /* the top receive band holds a drop above this */
const u64 kStgLowBandMin = 128001;
const u64 kStgLowBandMax = 767999;
const u64 kStgFloorFirst = 512000;
const u64 kStgFloor = 256000;
const u64 kStgFloorAux = 384000;
const u32 kAccurateRiseMin = 192000;
const u32 kRiseLowBand = 192000;
const u32 kRiseMidBand = 256000;
const u32 kRiseHighBand = 512000;
const u32 kRiseLowRatio = 20;
const u32 kAccurateUpMax = 10;
const u32 kTopNearBand = 512000;
const u32 kTopCheckMinBand = 128000;
const u32 kTopHoldBand = 1152000;
const u32 kMinVideo = 32000;
const u32 kMinTwoVideo = 64000;
const u32 kSplitStgKbps = 512;
const u32 kSplitKbps = 384;
const u32 kSplitMarginKbps = 32;
const u32 kDropRatioMax = 50;
const u32 kDropRatioToCeiling = 10;

bool StgMode()
{
    return g_strm.sockCfg.localSockMode == STRM_SOCK_MODE_STG || g_strm.sockCfg.remoteSockMode == STRM_SOCK_MODE_STG;
}

bool HasChannel(const StrmStrgyMediaBand *entry)
{
    return entry != nullptr && entry->channel != nullptr;
}

StrmStrgyMediaBand *Main(StrmStrgyBdDetect *bd)
{
    return bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
}

StrmStrgyMediaBand *Aux(StrmStrgyBdDetect *bd)
{
    return bd->apstVideoSess[STRM_BD_MEDIA_AUX];
}

u32 AudioBand(StrmStrgyBdDetect *bd)
{
    return HasChannel(bd->audio) ? bd->audio->configured : 0u;
}

u32 Clamp32(i64 v)
{
    return v < 0 ? 0u : (v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<u32>(v));
}

void ClearTmmbr(StrmStrgyMediaBand *entry)
{
    if (entry != nullptr) {
        entry->ulTMMBRResendNum = 0;
        entry->bIsRecvWaitingTMMBN = 0;
    }
}

void DiscardTopBand(StrmStrgyBdDetect *bd)
{
    bd->ZeroLostRateNum = 0;
    bd->udwTopBandWidth = 0;
    bd->NetGoodCnt = 0;
    bd->maxRecvBytes = 0;
    StrmTrace(2, "[%-5d][%s]Call[%d] olding top bandwidth, TimerCount=%u\r\n", __LINE__, __func__, bd->ulUserId,
              bd->TimerCount);
}

}  // namespace

void RTP_UpdateCeilingState(StrmStrgyBdDetect *bd)
{
    const u64 c = bd->ulCeilingBand;
    const u64 b = bd->udwCurBandWidth;
    const u64 t = bd->udwTopBandWidth;
    bd->ceilingState = b < c * 85 / 100 ? -1 : (b > c * 120 / 100 ? 1 : 0);
    if (t != 0 && t * 90 / 100 < b && b < t * 115 / 100) {
        bd->ceilingState = 0;
    }
}

void RTP_UpdateDropRatio(StrmStrgyBdDetect *bd)
{
    bd->DropRatio = bd->NetStatus == STRM_NET_DROP_CEILING ? kDropRatioToCeiling : bd->NetStatus;
}

void RTP_ReduceBandWitdhByDropRatio(StrmStrgyBdDetect *bd)
{
    if (!HasChannel(Main(bd))) {
        return;
    }
    const u64 c = bd->ulCeilingBand;
    const u64 top = bd->ulCurrentTopBand;
    u64 b = bd->udwCurBandWidth != 0 ? bd->udwCurBandWidth : c;
    if (bd->DropRatio > kDropRatioMax) {
        bd->DropRatio = kDropRatioMax;
    }
    u64 d = 0;
    if (bd->NetStatus != STRM_NET_DROP_CEILING) {
        d = (100u - bd->DropRatio) * (b / 100);
        if (c <= b && c / 100 * 90 > d) {
            d = c / 100 * 90;
        }
    } else if (c > b) {
        d = b / 100 * 90;
    } else if (c > kLowDropFloor) {
        d = c / 100 * 90;
    } else if (c == 0) {
        d = b / 100 * 90;
    } else if (b >= kMidBand) {
        d = kTopLimitBand;
    } else if (b >= kLowDropFloor) {
        d = b / 2;
    } else {
        d = b / 100 * 70;
    }
    if (!StgMode()) {
        if (d > top) {
            StrmTrace(2, "[%-5d][%s]Top receive band is too low, CurrentTopBand[%u] DecBand[%u]\r\n", __LINE__,
                      __func__, static_cast<u32>(top), Clamp32(static_cast<i64>(d)));
            const u64 held = d < kTopLimitBand ? d : kTopLimitBand;
            d = held > top ? held : top;
        }
    } else {
        if (d >= kStgLowBandMin && d <= kStgLowBandMax) {
            d -= d * 15 / 100;
            StrmTrace(2, "[%-5d][%s]Low band, need to oldly drop to DecBand[%u]\r\n", __LINE__, __func__,
                      static_cast<u32>(d));
        }
        u64 floor = bd->HaveFlowCtrl == 0 ? kStgFloorFirst : kStgFloor;
        if (HasChannel(Aux(bd))) {
            floor = kStgFloorAux;
        }
        floor = top > floor ? top : floor;
        const u64 byFloor = floor / 100 * 80;
        const u64 byBand = b / 100 * 80;
        const u64 cap = byFloor < byBand ? byFloor : byBand;
        if (cap < d) {
            d = cap;
            StrmTrace(2, "[%-5d][%s]stg net drop, DecBandWidth[%u] cannot bigger than [%u]\r\n", __LINE__, __func__,
                      static_cast<u32>(d), static_cast<u32>(cap));
        }
    }
    bd->udwDecBandWidth = Clamp32(static_cast<i64>(d));
    StrmTrace(2,
              "[%-5d][%s]Call[%d] NetStatus[%d] CeiBand[%u] CurTopBand[%u] DecBand[%u] CurBand[%u] DropRatio[%u]\r\n",
              __LINE__, __func__, bd->ulUserId, bd->NetStatus, bd->ulCeilingBand, bd->ulCurrentTopBand,
              bd->udwDecBandWidth, bd->udwCurBandWidth, bd->DropRatio);
}

void RTP_AjustBandWidthNetBad(StrmStrgyBdDetect *bd)
{
    bd->ulCeilingBand = Clamp32(8 * static_cast<i64>(bd->RecvBytes[0]));
    StrmTrace(2, "[%-5d][%s]Call[%d] CeilingBand[%u]\r\n", __LINE__, __func__, bd->ulUserId, bd->ulCeilingBand);
    RTP_UpdateDropRatio(bd);
    RTP_ReduceBandWitdhByDropRatio(bd);
    if (bd->HaveFlowCtrl == 0) {
        StrmTrace(2, "[%-5d][%s]zovEVE: first drop!\r\n", __LINE__, __func__);
        bd->HaveFlowCtrl = 1;
    }
    if (bd->lastChangeWasRise != 0) {
        bd->bIsAccurateUp = 1;
        bd->AccurateUpCnt = 0;
        bd->lastDropDueToRise = 1;
        bd->udwTopBandWidth = bd->udwIncBandWidth;
        StrmTrace(2, "[%-5d][%s]Drop due to rise, DecBandWidth[%d], BandBeforeRise[%d] TopBandWidth[%d]\r\n", __LINE__,
                  __func__, bd->udwDecBandWidth, bd->ulLastBandBeforeRise, bd->udwTopBandWidth);
    } else {
        bd->lastDropDueToRise = 0;
    }
    bd->udwCurBandWidth = bd->udwDecBandWidth;
    StrmTrace(2, "[%-5d][%s]Call[%d] drop to CurBand[%u]\r\n", __LINE__, __func__, bd->ulUserId, bd->udwCurBandWidth);
    RTP_GetChannelToAdjust(bd);
    bd->NetGoodCnt = 0;
    bd->ContinuousRiseCnt = 0;
    bd->RisePeriodCnt = 1;
    bd->ZeroLostRateNum = 0;
    bd->TimerCount = 0;
    bd->lastChangeWasRise = 0;
    bd->maxRecvBytes = 0;
    bd->BandState = -1;
}

void RTP_GetRiseRatioAccordingToPast(StrmStrgyBdDetect *bd)
{
    const u32 column = bd->ceilingState == 0 ? 0u : 1u;
    u32 g = bd->LastRiseGear;
    bd->bInCeiling = bd->ceilingState == 0 ? 1u : 0u;
    if (g >= 2) {
        if (bd->lastDropDueToRise != 0) {
            bd->LastRiseGear = 1;
            bd->ulRiseRatio = g_rtpZovEveRiseTable[1][column];
            return;
        }
        g = bd->ContinuousRiseCnt < 2 && bd->lastChangeWasRise == 0 ? 1u : 2u;
    } else if (bd->lastDropDueToRise != 0) {
        bd->LastRiseGear = 0;
        bd->ulRiseRatio = g_rtpZovEveRiseTable[0][column];
        return;
    } else if (bd->ContinuousRiseCnt >= 2) {
        g = g + 1;
    } else if (bd->lastChangeWasRise == 0) {
        g = 1;
    }
    bd->RisePeriodCnt = 1;
    bd->LastRiseGear = g;
    bd->ulRiseRatio = g_rtpZovEveRiseTable[g][column];
    StrmTrace(2, "[%-5d][%s]ATE: RiseRatio[%u] ContinuousRiseCnt[%u] LastRiseGear[%u] bInCeiling[%u] Mid[%u]\r\n",
              __LINE__, __func__, bd->ulRiseRatio, bd->ContinuousRiseCnt, bd->LastRiseGear, bd->bInCeiling, column);
}

void RTP_caculateRiseRatioByCurBandWidth(StrmStrgyBdDetect *bd)
{
    const u32 b = bd->udwCurBandWidth;
    bool low = true;
    if (b < kRiseLowBand) {
        bd->ulRiseRatio = kRiseLowRatio;
    } else if (b < kRiseMidBand) {
        bd->ulRiseRatio = bd->ulRiseRatio * 3 / 2;
    } else if (b < kRiseHighBand) {
        bd->ulRiseRatio = bd->ulRiseRatio * 5 / 4;
    } else {
        low = false;
    }
    if (low) {
        StrmTrace(2, "[%-5d][%s]ATE: Low CurBandWidth[%u], accelerate speed ulRiseRatio[%u]\r\n", __LINE__, __func__, b,
                  bd->ulRiseRatio);
    }
    if (StgMode()) {
        bd->ulRiseRatio = bd->ulRiseRatio * 4 / 5;
    }
}

void RTP_CaculateMaxRiseBandWidth(StrmStrgyBdDetect *bd)
{
    RTP_GetRiseRatioAccordingToPast(bd);
    RTP_caculateRiseRatioByCurBandWidth(bd);
    bd->lastDropDueToRise = 0;
    const u64 b = bd->udwCurBandWidth;
    const u64 rise = b * bd->ulRiseRatio / 100;
    u64 inc = b + rise;
    if (bd->bIsAccurateUp != 0 && b > kAccurateRiseMin) {
        const u64 k = bd->ATELostRate >= 200 ? 35u : bd->ATELostRate / 10 + 15;
        const u64 s = StgMode() ? 10u : 0u;
        const u64 used = (k + s) * b / 100 + rise + bd->ulCurrentTopBand;
        bd->AccurateUpCnt += 1;
        const u64 atLeast = used > b ? used : b;
        inc = atLeast < b + rise ? atLeast : b + rise;
    }
    if (bd->AccurateUpCnt > kAccurateUpMax) {
        bd->bIsAccurateUp = 0;
        bd->AccurateUpCnt = 0;
    }
    const u64 call = static_cast<u64>(bd->ulCallBandWidth) * 1000;
    if (inc > call) {
        inc = call;
        StrmTrace(2, "[%-5d][%s]set the bandwidth as the original: %d\r\n", __LINE__, __func__,
                  static_cast<i32>(Clamp32(static_cast<i64>(inc))));
    }
    bd->udwIncBandWidth = Clamp32(static_cast<i64>(inc));
}

bool RTP_ProcessBandwitdhChange(StrmStrgyBdDetect *bd, u32 h)
{
    const u64 t = bd->udwTopBandWidth;
    const u64 i = bd->udwIncBandWidth;
    if (t == 0) {
        return true;
    }
    const bool near = t < kTopNearBand ? t <= i * 120 / 100 : t <= i * 110 / 100;
    if (!near || bd->udwCurBandWidth <= kTopCheckMinBand) {
        bd->ZeroLostRateNum = 0;
        return true;
    }
    StrmTrace(2, "[%-5d][%s]Call[%d] IncBand %d ZeroLostNum %d, forbiden by TopBand %d\r\n", __LINE__, __func__,
              bd->ulUserId, bd->udwIncBandWidth, bd->ZeroLostRateNum, bd->udwTopBandWidth);
    bd->ZeroLostRateNum += 1;
    if (bd->ZeroLostRateNum >= h) {
        DiscardTopBand(bd);
        return false;
    }
    if (bd->ZeroLostRateNum < h / 2) {
        bd->NetGoodCnt = 0;
        bd->maxRecvBytes = 0;
        return false;
    }
    const u64 largest = bd->maxRecvBytes;
    if (largest * 88 / 10 < i && static_cast<u64>(bd->ulCeilingBand) * 125 / 100 > 8 * largest &&
        bd->udwCurBandWidth > kTopHoldBand) {
        bd->NetGoodCnt = 0;
        bd->maxRecvBytes = 0;
        return false;
    }
    DiscardTopBand(bd);
    return false;
}

void RTP_AjustBandWidthNetGood(StrmStrgyBdDetect *bd)
{
    const u32 h = StgMode() ? g_ulTopBandWidthDiscardedTime / 3 : g_ulTopBandWidthDiscardedTime;
    const u32 b = bd->udwCurBandWidth;
    if (bd->HaveFlowCtrl == 0 || static_cast<u64>(b) >= static_cast<u64>(bd->ulCallBandWidth) * 1000) {
        StrmTrace(2, "[%-5d][%s]Call[%d] HaveFlowCtrl[%u] Haven't drop yet, or CurBand[%u] reach CallBand[%u].\r\n",
                  __LINE__, __func__, bd->ulUserId, bd->HaveFlowCtrl, b, bd->ulCallBandWidth);
        return;
    }
    RTP_CaculateMaxRiseBandWidth(bd);
    if (RTP_ProcessBandwitdhChange(bd, h) && bd->udwIncBandWidth != b) {
        bd->ulLastBandBeforeRise = b;
        bd->udwCurBandWidth = bd->udwIncBandWidth;
        StrmTrace(2, "[%-5d][%s]Call[%d] ulLastBandBeforeRise %d, rise to %d\r\n", __LINE__, __func__, bd->ulUserId,
                  bd->ulLastBandBeforeRise, bd->udwCurBandWidth);
        RTP_GetChannelToAdjust(bd);
        bd->NetGoodCnt = 0;
        bd->ContinuousRiseCnt += 1;
        bd->lastChangeWasRise = 1;
        bd->BandState = 1;
    }
}

void RTP_GetChannelToAdjust(StrmStrgyBdDetect *bd)
{
    const u64 a = AudioBand(bd);
    if (HasChannel(Aux(bd))) {
        if (bd->udwCurBandWidth < a + kMinTwoVideo) {
            bd->udwCurBandWidth = Clamp32(static_cast<i64>(a + kMinTwoVideo));
            StrmTrace(2, "[%-5d][%s]RTP->The bandwidth calculated is too small, so set current band width as %d\r\n",
                      __LINE__, __func__, bd->udwCurBandWidth);
        }
        RTP_CalcBiBandWidth(bd);
        return;
    }
    if (bd->udwCurBandWidth < a + kMinVideo) {
        bd->udwCurBandWidth = Clamp32(static_cast<i64>(a + kMinVideo));
        StrmTrace(2,
                  "[%-5d][%s]RTP-> The bandwidth calculated for main video is too small, so set current band width "
                  "as %d\r\n",
                  __LINE__, __func__, bd->udwCurBandWidth);
    }
    RTP_CalcMonoBandWidth(bd);
}

void RTP_CalcMonoBandWidth(StrmStrgyBdDetect *bd)
{
    StrmStrgyMediaBand *main = Main(bd);
    if (main == nullptr) {
        return;
    }
    main->current = bd->udwCurBandWidth - AudioBand(bd);
    ClearTmmbr(main);
    RTP_SendFQZAutoBandWidth(bd, main->current / 1000, STRM_BD_MEDIA_MAIN);
    StrmTrace(2, "[%-5d][%s]zovEVE:Call[%d] adjust Main bandWidth = %d\r\n", __LINE__, __func__, bd->ulUserId,
              main->current);
}

void RTP_CalcBiBandWidth(StrmStrgyBdDetect *bd)
{
    StrmStrgyMediaBand *aux = Aux(bd);
    const i64 v = static_cast<i64>(bd->udwCurBandWidth) - AudioBand(bd);
    const i64 vk = v / 1000;
    const i64 x = aux != nullptr ? aux->configured : 0;
    const i64 tk = StgMode() ? kSplitStgKbps : kSplitKbps;
    const i64 tb = tk * 1000;
    i64 mainTarget = 0;
    i64 auxTarget = 0;
    if (x <= tb) {
        if (vk <= tk + kSplitMarginKbps) {
            mainTarget = kMinVideo;
            auxTarget = v - kMinVideo;
        } else {
            mainTarget = v - x;
            auxTarget = x;
        }
    } else if (vk <= 2 * (x / 1000)) {
        if (vk > 2 * tk) {
            mainTarget = v / 2;
            auxTarget = v / 2;
        } else if (vk > tk + kSplitMarginKbps) {
            mainTarget = v - tb;
            auxTarget = tb;
        } else {
            mainTarget = kMinVideo;
            auxTarget = v - kMinVideo;
        }
    } else {
        mainTarget = v - x;
        auxTarget = x;
    }
    RTP_ReCalcBandWidth(bd, Clamp32(mainTarget), Clamp32(auxTarget));
}

void RTP_ReCalcBandWidth(StrmStrgyBdDetect *bd, u32 mainTarget, u32 auxTarget)
{
    StrmStrgyMediaBand *main = Main(bd);
    StrmStrgyMediaBand *aux = Aux(bd);
    if (main == nullptr || aux == nullptr) {
        return;
    }
    const i64 a = AudioBand(bd);
    const i64 b = bd->udwCurBandWidth;
    const i64 m = main->configured;
    const i64 x = aux->configured;
    const i64 byCall = static_cast<i64>(bd->ulCallBandWidth) * 1000 - a - x;
    const i64 top = byCall > 0 ? byCall : m;
    if (top >= mainTarget && x >= auxTarget) {
        main->current = mainTarget;
        aux->current = auxTarget;
    } else if (top >= mainTarget) {
        const i64 auxCur = x > kMinVideo ? x : kMinVideo;
        aux->current = Clamp32(auxCur);
        main->current = Clamp32(b - auxCur - a);
    } else {
        const i64 mainCur = top > kMinVideo ? top : kMinVideo;
        main->current = Clamp32(mainCur);
        aux->current = Clamp32(b - a - mainCur);
    }
    StrmTrace(2, "[%-5d][%s]zovEVE:Call[%d] Main = %d\r\n", __LINE__, __func__, bd->ulUserId, main->current);
    StrmTrace(2, "[%-5d][%s]zovEVE:Call[%d] Aux = %d\r\n", __LINE__, __func__, bd->ulUserId, aux->current);
    ClearTmmbr(main);
    ClearTmmbr(aux);
    RTP_SendFQZAutoBandWidth(bd, main->current / 1000, STRM_BD_MEDIA_MAIN);
    RTP_SendFQZAutoBandWidth(bd, aux->current / 1000, STRM_BD_MEDIA_AUX);
}

// Network control: bandwidth steps from the peer's short reports, the Opus
// rate and packet duration, and the RED depth they leave room for.
#include "zoveve_netctrl.h"

#include <stdlib.h>
#include <string.h>

#include "zoveve_log.h"

// Steers an Opus sender by its peer's reports: bit rate, packet duration and the number of
// redundant copies per packet. PutNetModelInfo stores a report's losses and SetSendInfo the
// bandwidth measured per block; Apply then pairs the two by the block's end sequence number before
// SetCodecAndRed divides the allowed IP rate among the copies. BlockProc and SendErrProcess act
// between reports, on stalls and send errors. All state sits in one ZovEVENetCtrl, which Init must
// fill first, and automatic control stays off until SetParams turns it on.
const u32 OPUS16KBitRate[ZOVEVE_NC_RATES] = {7000, 10000, 12000, 15000, 18000, 20000, 23000, 25000, 28000, 30000};
// Entries ascend within each table, so a higher index means a higher rate and IndexNotAbove can
// keep the last match.
const u32 OPUS24KBitRate[ZOVEVE_NC_RATES] = {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000};
const u32 OPUS48KBitRate[ZOVEVE_NC_RATES] = {7000, 10000, 12000, 15000, 18000, 24000, 28000, 32000, 44000, 64000};
// Five rows of five, read as row * 5 + column. FuzzyStep takes the row from the loss change and
// the column from the rate change; column 4 serves a rate that hardly moved.
const u8 NetCtrl_Table[25] = {255, 255, 2, 2, 1, 255, 255, 2, 2, 2, 2, 2, 255, 255, 2,
                              2,   2,   255, 255, 2, 2, 1, 1, 2, 0};

namespace {

const i32 kDefaults[JVQ_ZOVEVE_PARAM_WORDS] = {0, 30000, 7000, 150000, 640, 320, 0, 10, 950, 50};

const u32 *RateTable(u32 freq)
{
    switch (freq) {
    case 16000:
        return OPUS16KBitRate;
    case 24000:
        return OPUS24KBitRate;
    case 48000:
        return OPUS48KBitRate;
    default:
        return nullptr;
    }
}

// The index of the largest rate not above v; -1 when even the first is.
i32 IndexNotAbove(const u32 *t, i64 v)
{
    i32 idx = -1;
    for (i32 i = 0; i < ZOVEVE_NC_RATES; i++) {
        // On the 16 kHz table 14000 ends at index 2 (12000), while 6000 leaves -1. Comparing in
        // i64 keeps a negative v from turning into a large unsigned number.
        if (static_cast<i64>(t[i]) <= v) {
            idx = i;
        }
    }
    return idx;
}

// Durations are in samples: 20, 40 or 60 ms, which is 320, 640 or 960 at 16 kHz.
bool IsDuration(i32 ps, u32 freq)
{
    const i32 f = static_cast<i32>(freq);
    return ps == f / 50 || ps == f / 25 || ps == 3 * f / 50;
}

// Zero, Small and Big grade how strongly a size belongs to each class, up to 150. Through 20 it is
// fully Zero and from 150 fully Big; in between Small fades while Big grows, so 100 gives Small 50
// and Big 80.
i32 Zero(i32 v)
{
    return v <= 20 ? 150 : 0;
}

i32 Small(i32 v)
{
    return (v >= 21 && v <= 149) ? 150 - v : 0;
}

i32 Big(i32 v)
{
    if (v <= 20) {
        return 0;
    }
    return v <= 149 ? v - 20 : 150;
}

// Last number of the block of 50 that holds sn: 120 gives 120 + 49 - 20 = 149, and 149 stays 149.
u16 BlockEnd(u16 sn)
{
    return static_cast<u16>(sn + 49 - (sn + 50) % 50);
}

// Records an increase and restarts the baseline from this report. The step is 1 even when iCtrlCnt
// already sits at its ceiling of 6.
void StepUp(ZovEVENetCtrl *c, i32 sendBw, i32 *step, bool keepLoss)
{
    *step = 1;
    c->iCtrlCnt = c->iCtrlCnt + 1 > 6 ? 6 : c->iCtrlCnt + 1;
    c->llAccBw = sendBw;
    c->llAccLoss = keepLoss ? c->iLastLoss : 0;
    c->iLastOut = 1;
    c->iAccReports = 0;
}

void Accumulate(ZovEVENetCtrl *c, i32 sendBw)
{
    c->llAccBw += sendBw;
    c->llAccLoss += c->iLastLoss;
    c->iAccReports++;
}

// Nine rules pair a class of the rate change with a class of the loss change. Each is weighted by
// the weaker of its two memberships, and the result is the weighted mean of the outputs. A rate
// change of 100 with a loss change of -100 fires four rules with weights 80, 50, 50 and 50, all
// with output 2, so 460 / 230 = 2.
i32 FuzzyStep(i32 difRate, i32 difLoss)
{
    const i32 x = abs(difRate);
    const i32 y = abs(difLoss);
    // R and C address the row and column for Big changes, r and cc those for Small ones. Falling
    // loss selects rows 3 and 2, otherwise 1 and 0; the sign of the rate change does the same for
    // the columns.
    i32 R = difLoss < 0 ? 3 : 1;
    i32 r = difLoss < 0 ? 2 : 0;
    i32 C = difRate < 0 ? 3 : 1;
    i32 cc = difRate < 0 ? 2 : 0;
    if (difLoss < 0 && difRate < 0) {
        R = 3;
        r = 2;
        C = 3;
        cc = 2;
    }
    auto T = [](i32 row, i32 col) { return static_cast<i64>(NetCtrl_Table[row * 5 + col]); };
    // 1 when the product is zero or negative, that is when rate and loss moved in opposite
    // directions or one of them stood still. The i64 product cannot overflow.
    const i64 sameSign = static_cast<i64>(difRate) * difLoss < 1 ? 1 : 0;
    struct Rule {
        i32 strength;
        i64 out;
    };
    const Rule rules[9] = {
        {Big(x) < Big(y) ? Big(x) : Big(y), T(R, C)},
        {Big(x) < Small(y) ? Big(x) : Small(y), T(r, C)},
        {Small(x) < Big(y) ? Small(x) : Big(y), T(R, cc)},
        {Small(x) < Small(y) ? Small(x) : Small(y), T(r, cc)},
        {Zero(x) < Big(y) ? Zero(x) : Big(y), T(R, 4)},
        {Zero(x) < Small(y) ? Zero(x) : Small(y), T(r, 4)},
        {Big(x) < Zero(y) ? Big(x) : Zero(y), sameSign != 0 ? 2 : 0},
        {Small(x) < Zero(y) ? Small(x) : Zero(y), sameSign != 0 ? 1 : 0},
        {Zero(x) < Zero(y) ? Zero(x) : Zero(y), difRate == 0 ? 0 : (sameSign != 0 ? 1 : 255)},
    };
    i64 num = 0;
    i64 den = 0;
    for (const Rule &rule : rules) {
        num += rule.strength * rule.out;
        den += rule.strength;
    }
    return den == 0 ? 0 : static_cast<i16>(num / den);
}

}  // namespace

u32 JVQ_ZovEVE_NetCtrl_Init(ZovEVENetCtrl *c, u32 channel, ZovEVEGetCodecFn getCodec, ZovEVESetCodecFn setCodec)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    memset(c, 0, sizeof(*c));
    c->uiChannel = channel;
    c->pfGetCodec = getCodec;
    c->pfSetCodec = setCodec;
    memcpy(c->aiParams, kDefaults, sizeof(kDefaults));
    c->iMaxRateIdx = ZOVEVE_NC_RATES - 1;
    c->iCtrlCnt = 5;
    // Starts high so that the first five-report average below 1000 becomes the lowest.
    c->iLowestAvg = 1000;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NetCtrl_GetCodecInfo(ZovEVENetCtrl *c, ZovEVECodecInfo *info)
{
    if (c == nullptr || info == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    memset(info, 0, sizeof(*info));
    const u32 ret = c->pfGetCodec != nullptr ? c->pfGetCodec(c->uiChannel, info) : JVQ_ZOVEVE_NC_GET_CODEC;
    if (ret != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_GetCodecInfo,Get Codec err %d", static_cast<i32>(ret));
        return JVQ_ZOVEVE_NC_GET_CODEC;
    }
    // The name was filled in by a callback, so its end is forced before it is used as a string.
    info->acName[sizeof(info->acName) - 1] = '\0';
    return JVQ_ZOVEVE_OK;
}

static u32 SetCodec(ZovEVENetCtrl *c, ZovEVECodecInfo *info)
{
    return c->pfSetCodec != nullptr ? c->pfSetCodec(c->uiChannel, info) : JVQ_ZOVEVE_NC_SET_CODEC;
}

// Turning automatic control off changes that one word and skips the other checks. Otherwise the
// set is checked, fitted to the current codec and copied to aiParams near the end. A depth,
// coverage or threshold out of range is replaced instead of refused, and the replacement is
// written into the caller's array.
u32 JVQ_ZovEVE_NetCtrl_SetParams(ZovEVENetCtrl *c, i32 *p)
{
    if (c == nullptr || p == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    if (p[ZOVEVE_PARAM_AUTO] != 1) {
        c->aiParams[ZOVEVE_PARAM_AUTO] = 0;
        return JVQ_ZOVEVE_OK;
    }
    if (p[1] < 1 || p[1] < p[2] || p[2] < 1 || p[3] < 1 || p[3] < p[1] || p[4] == 0 || p[4] < p[5] || p[5] == 0) {
        return JVQ_ZOVEVE_NC_BAD_PARAM;
    }
    if (p[ZOVEVE_PARAM_MAX_RED_DEPTH] < 3 || p[ZOVEVE_PARAM_MAX_RED_DEPTH] > 10) {
        p[ZOVEVE_PARAM_MAX_RED_DEPTH] = 10;
    }
    if (p[ZOVEVE_PARAM_COVERAGE] < 800 || p[ZOVEVE_PARAM_COVERAGE] > 1000) {
        p[ZOVEVE_PARAM_COVERAGE] = 950;
    }
    if (p[ZOVEVE_PARAM_LOSS_THRESHOLD] < 10 || p[ZOVEVE_PARAM_LOSS_THRESHOLD] > 500) {
        p[ZOVEVE_PARAM_LOSS_THRESHOLD] = 50;
    }
    ZovEVECodecInfo info;
    u32 ret = c->pfGetCodec != nullptr ? c->pfGetCodec(c->uiChannel, &info) : JVQ_ZOVEVE_NC_GET_CODEC;
    if (ret != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_SetParams,Get Codec err %d", static_cast<i32>(ret));
        return JVQ_ZOVEVE_NC_GET_CODEC;
    }
    info.acName[sizeof(info.acName) - 1] = '\0';
    if (strcmp(info.acName, "opus") != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_SetParams,cCodecName: %s", info.acName);
        return JVQ_ZOVEVE_NC_CODEC;
    }
    const u32 *t = RateTable(info.ulSampleFreq);
    if (t == nullptr) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_SetParams,iSampleFreq %d", static_cast<i32>(info.ulSampleFreq));
        return JVQ_ZOVEVE_NC_CODEC;
    }
    if (!IsDuration(p[ZOVEVE_PARAM_MAX_PS], info.ulSampleFreq) || !IsDuration(p[ZOVEVE_PARAM_MIN_PS], info.ulSampleFreq)) {
        return JVQ_ZOVEVE_NC_BAD_PARAM;
    }
    const i32 minIdx = IndexNotAbove(t, p[ZOVEVE_PARAM_MIN_RATE]);
    const i32 maxIdx = IndexNotAbove(t, p[ZOVEVE_PARAM_MAX_RATE]);
    c->iMinRateIdx = minIdx < 0 ? 0 : minIdx;
    c->iMaxRateIdx = maxIdx < 0 ? 0 : maxIdx;
    // A minimum at or above the top entry leaves one usable rate, so both indexes are pinned there
    // and the codec is not touched.
    if (t[ZOVEVE_NC_RATES - 1] <= static_cast<u32>(p[ZOVEVE_PARAM_MIN_RATE])) {
        c->iMinRateIdx = ZOVEVE_NC_RATES - 1;
        c->iMaxRateIdx = ZOVEVE_NC_RATES - 1;
    } else if (info.ulBitRate > t[c->iMaxRateIdx] || info.ulBitRate < t[c->iMinRateIdx] ||
               static_cast<i32>(info.ulPacketDuration) < p[ZOVEVE_PARAM_MIN_PS] ||
               static_cast<i32>(info.ulPacketDuration) > p[ZOVEVE_PARAM_MAX_PS]) {
        info.ulBitRate = t[c->iMaxRateIdx];
        info.ulPacketDuration = static_cast<u32>(p[ZOVEVE_PARAM_MIN_PS]);
        ret = SetCodec(c, &info);
        if (ret != 0) {
            LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_SetParams,Set Codec err %d", static_cast<i32>(ret));
            return JVQ_ZOVEVE_NC_SET_CODEC;
        }
    }
    memcpy(c->aiParams, p, sizeof(c->aiParams));
    // At 16 kHz a maximum of 60 ms is cut back to 40 ms, although 960 passed the duration check.
    if (info.ulSampleFreq == 16000 && c->aiParams[ZOVEVE_PARAM_MAX_PS] == 960) {
        c->aiParams[ZOVEVE_PARAM_MAX_PS] = 640;
    }
    // Repeated from SetRemoteZovEVE because the memcpy above has just replaced the depth limit.
    if (c->uiRemoteVersion > 26) {
        c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH] = 3;
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NetCtrl_GetParams(const ZovEVENetCtrl *c, i32 *params)
{
    if (c == nullptr || params == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    memcpy(params, c->aiParams, sizeof(c->aiParams));
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NetCtrl_GetRedInfo(const ZovEVENetCtrl *c, i32 *depth, i32 *offset)
{
    if (c == nullptr || depth == nullptr || offset == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    *depth = c->iRedDepth;
    *offset = c->iRedOffset;
    return JVQ_ZOVEVE_OK;
}

// The index moves first, so iSendIdx names the newest slot and the oldest of the ten is
// overwritten. A bandwidth of 0 makes a slot look empty to BandWidthCtrl.
u32 JVQ_ZovEVE_NetCtrl_SetSendInfo(ZovEVENetCtrl *c, u32 bytesPerSec, u16 endSn)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    c->iSendIdx = (c->iSendIdx + 1) % ZOVEVE_NC_SEND_RING;
    c->astSend[c->iSendIdx].uiBytesPerSec = bytesPerSec;
    c->astSend[c->iSendIdx].usEndSn = endSn;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NetCtrl_SetRemoteZovEVE(ZovEVENetCtrl *c, u32 version)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    c->uiRemoteVersion = version;
    // A later call with a lower version does not bring the old depth limit back.
    if (version > 26) {
        c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH] = 3;
    }
    return JVQ_ZOVEVE_OK;
}

// Feeds one report into several histories: the latest table for short-term redundancy, running
// burst counts and a loss sum for the long-term choice, and loss windows of 5 and 20 reports. It
// just stores; Apply acts on the result.
u32 JVQ_ZovEVE_NetCtrl_PutNetModelInfo(ZovEVENetCtrl *c, const ZovEVELossTable *table, i32 lossRate)
{
    if (c == nullptr || table == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    c->stTable = *table;
    c->uiReports++;
    c->llLossSum += lossRate;
    c->iLastLoss = lossRate;
    for (u32 i = 0; i < 10; i++) {
        c->auiBurstCnt[i] += table->astLoss[i].uiCnt;
        c->uiBurstTotal += table->astLoss[i].uiCnt;
    }
    const u32 *b = c->auiBurstCnt;
    LOG_TRACE(1, ZOVEVE_LOG_INFO, ".PacketLoss  %d,%d,%d,%d,%d,%d,%d,%d,%d,%d", b[0], b[1], b[2], b[3], b[4], b[5],
              b[6], b[7], b[8], b[9]);
    c->aiLoss20[c->iLoss20Idx] = lossRate;
    c->iLoss20Idx = (c->iLoss20Idx + 1) % 20;
    // Unlike the ring of 20, this window starts over once full, so iAvgLoss changes once per five
    // reports.
    c->aiLoss5[c->iLoss5Idx++] = c->iLastLoss;
    if (c->iLoss5Idx >= 5) {
        i32 sum = 0;
        for (i32 v : c->aiLoss5) {
            sum += v;
        }
        c->iAvgLoss = sum / 5;
        c->iLoss5Idx = 0;
        if (c->iAvgLoss < c->iLowestAvg) {
            c->iLowestAvg = c->iAvgLoss;
        }
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NetCtrl_Apply(ZovEVENetCtrl *c, u32 peerVersion, u16 endSn, u16 lastSentSn)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    if (c->aiParams[ZOVEVE_PARAM_AUTO] != 1 || c->iErrMode != 0) {
        return JVQ_ZOVEVE_OK;
    }
    // Newer peers get a quality mode picked by the IP rate limit: high from 140000, mid from
    // 56000, low beneath that. The mode's result code is dropped.
    if (peerVersion > 29) {
        const i32 maxIp = c->aiParams[ZOVEVE_PARAM_MAX_IP_RATE];
        if (maxIp > 139999) {
            (void)JVQ_ZovEVE_NetCtrl_HIGHMode(c);
        } else if (maxIp > 55999) {
            (void)(peerVersion == 30 ? JVQ_ZovEVE_NetCtrl_MIDMode2(c) : JVQ_ZovEVE_NetCtrl_MIDMode(c));
        } else {
            (void)JVQ_ZovEVE_NetCtrl_LOWMode(c);
        }
        return JVQ_ZOVEVE_OK;
    }
    // The first report sets the grid: one that ends at 149 makes 149 the awaited end and passes
    // the distance test at once.
    if (c->uiNextKnown == 0) {
        c->uiNextKnown = 1;
        c->llAccLoss = c->iLastLoss;
        c->usLastAppEndSn = endSn;
        c->usNextAppEndSn = BlockEnd(endSn);
    }
    const i32 lDif = JVQ_ZovEVE_Base_SeqNumberDif(c->usNextAppEndSn, endSn);
    LOG_TRACE(1, ZOVEVE_LOG_INFO, ". ctrl,iChannel %d usAppEndSN %d usLastAppEndSN %d usNextAppEndSN %d  lDif %d \r\n",
              static_cast<i32>(c->uiChannel), endSn, c->usLastAppEndSn, c->usNextAppEndSn, lDif);
    // The report ends 1 to 500 numbers before the awaited block, so it is too early to judge. A
    // larger distance does not count as early and is processed.
    if (lDif >= 1 && lDif <= 500) {
        return JVQ_ZOVEVE_OK;
    }
    const u16 oldLast = c->usLastAppEndSn;
    const u16 oldNext = c->usNextAppEndSn;
    // BandWidthCtrl finds the send bandwidth through usNextAppEndSn and then overwrites it with
    // the next end to wait for, so this has to be set before the call.
    c->usNextAppEndSn = endSn;
    c->usLastAppEndSn = static_cast<u16>(endSn / 50 * 50 - 1);
    i32 step = 0;
    const u32 ret = JVQ_NetAT_NetCtrl_BandWidthCtrl(c, lastSentSn, &step);
    if (c->iIncSuppress > 0) {
        if (step > 0) {
            step = 0;
        }
        c->iIncSuppress--;
    }
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_WARN,
                  ". ctrl,RET %d iChannel %d usAppEndSN %d usSendSN %d oldLastAppEndSN %d oldNextAppEndSN %d "
                  "usLastAppEndSN %d usNextAppEndSN %d cOutBandWidth %d",
                  static_cast<i32>(ret), static_cast<i32>(c->uiChannel), endSn, lastSentSn, oldLast, oldNext,
                  c->usLastAppEndSn, c->usNextAppEndSn, step);
        return ret;
    }
    return JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed(c, 2);
}

// Compares the send bandwidth and loss of this report with a baseline from earlier ones and
// settles iLastOut and iCtrlCnt. The caller must first put the report's end number into
// usNextAppEndSn.
u32 JVQ_NetAT_NetCtrl_BandWidthCtrl(ZovEVENetCtrl *c, u16 lastSentSn, i32 *step)
{
    if (c == nullptr || step == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    *step = 0;
    i32 found = -1;
    for (i32 i = 0; i < ZOVEVE_NC_SEND_RING; i++) {
        if (c->astSend[i].uiBytesPerSec != 0 && c->astSend[i].usEndSn == c->usNextAppEndSn) {
            found = i;
        }
    }
    const u16 expected = c->usNextAppEndSn;
    const u16 s = lastSentSn;
    // Up to 15 numbers into a block its own end is awaited, later the end of the following one, so
    // at least 34 numbers of the awaited block lie after lastSentSn. 160 gives 199, and 170 gives
    // 170 + 99 - 20 = 249.
    c->usNextAppEndSn = s % 50 > 15 ? static_cast<u16>(s + 99 - (s + 100) % 50) : BlockEnd(s);
    if (found < 0) {
        LOG_TRACE(1, ZOVEVE_LOG_WARN, ". ctrl,No Send Info,LastAPPSN %d,CurrentAPPSN %d", c->usLastAppEndSn, expected);
        return JVQ_ZOVEVE_NC_CODEC;
    }
    const i32 sendBw = static_cast<i32>(c->astSend[found].uiBytesPerSec);
    // The first usable report becomes the baseline, since there is nothing yet to compare it with.
    if (c->llAccBw == 0) {
        c->llAccBw = sendBw;
        c->llAccLoss = c->iLastLoss;
        c->iLastOut = 0;
        c->iAccReports = 0;
        return JVQ_ZOVEVE_OK;
    }
    i64 avgBw = c->llAccBw;
    i64 avgLoss = c->llAccLoss;
    if (c->iAccReports > 1) {
        avgBw /= c->iAccReports;
        avgLoss /= c->iAccReports;
    }
    if (avgBw == 0) {
        return JVQ_ZOVEVE_NC_BANDWIDTH;
    }
    // Relative change in thousandths: 5500 against 5000 gives 100. The loss change is a plain
    // difference.
    const i32 difRate = static_cast<i32>((sendBw - avgBw) * 1000 / avgBw);
    const i32 difLoss = static_cast<i32>(c->iLastLoss - avgLoss);
    LOG_TRACE(1, ZOVEVE_LOG_DETAIL,
              ". zovEVE ctrl,iChannel %d iCtrlCnt %2d,difRate %5d,difLoss %5d, sendBW %7d,lastBW %7d,hopeBW %7d,"
              "lossR %5d,lastout %2d",
              static_cast<i32>(c->uiChannel), c->iCtrlCnt, difRate, difLoss, sendBw, static_cast<i32>(avgBw),
              c->iHopeBw, c->iLastLoss, c->iLastOut);
    const i64 hope85 = static_cast<i64>(c->iHopeBw) * 85 / 100;
    // Loss-free reports step up without the fuzzy rules, after a neutral result or after an
    // increase that showed in the send rate. With iHopeBw at 5600 the send rate must reach 85
    // percent, 4760.
    if ((c->iLastOut < 1 && c->iLastLoss == 0 && c->iLastOut == 0) ||
        (c->iLastOut >= 1 && c->iLastLoss == 0 && sendBw >= hope85)) {
        StepUp(c, sendBw, step, false);
        return JVQ_ZOVEVE_OK;
    }
    // An increase that has not shown up in the send rate cannot be judged yet, so the report just
    // feeds the baseline. Clearing iLastOut keeps the next report out of this branch.
    if (c->iLastOut >= 1 && sendBw < hope85) {
        Accumulate(c, sendBw);
        c->iLastOut = 0;
        return JVQ_ZOVEVE_OK;
    }
    // Both fell, but the rate by over 200 more than the loss: -300 and -50 give 250. The current
    // loss becomes the new baseline.
    if (difRate < 0 && difLoss < 0 && difLoss - difRate > 200) {
        StepUp(c, sendBw, step, true);
        return JVQ_ZOVEVE_OK;
    }
    i32 out = FuzzyStep(difRate, difLoss);
    const i32 cnt = c->iCtrlCnt + out;
    if ((out > 0 && cnt < 0) || (out < 0 && cnt > 0)) {
        out = 0;
    }
    c->iCtrlCnt = cnt < 0 ? 0 : (cnt > 6 ? 6 : cnt);
    c->iLastOut = out;
    *step = out;
    // Without a step the report is added to the baseline. When the count reaches 60001 the code
    // falls through and restarts from the current report, which bounds the sums.
    if (out == 0) {
        Accumulate(c, sendBw);
        if (c->iAccReports < 60001) {
            LOG_TRACE(1, ZOVEVE_LOG_INFO, ". ctrl,iChannel %d OutBandWidth %d,iCtrlCnt %d",
                      static_cast<i32>(c->uiChannel), out, c->iCtrlCnt);
            return JVQ_ZOVEVE_OK;
        }
    }
    c->llAccBw = sendBw;
    c->llAccLoss = c->iLastLoss;
    c->iAccReports = 0;
    LOG_TRACE(1, ZOVEVE_LOG_INFO, ". ctrl,iChannel %d OutBandWidth %d,iCtrlCnt %d", static_cast<i32>(c->uiChannel),
              out, c->iCtrlCnt);
    return JVQ_ZOVEVE_OK;
}

// Finds the greatest length j for which at least two bursts of j or more packets were lost, times
// 100. Slot i counts bursts of i + 1, the last slot those of 10 or more. Bursts of 2, 3 and 3 give
// 300; a single burst of any length gives 0.
u32 JVQ_ZovEVE_NetCtrl_CalcRedNeed(const ZovEVELossTable *table, i32 *need)
{
    if (table == nullptr || need == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    *need = 0;
    for (i32 j = 1; j <= 10; j++) {
        u32 n = 0;
        for (i32 i = j - 1; i < 10; i++) {
            n += table->astLoss[i].uiCnt;
        }
        if (n >= 2) {
            *need = 100 * j;
        }
    }
    return JVQ_ZOVEVE_OK;
}

// Smooths the need of the latest table into iNeedRedDepth, by at most one copy per call.
// SetCodecAndRed writes the capped result back to the same field, so the long-term need also
// shapes the next call.
u32 JVQ_ZOVEVE_Redundancy_Control(ZovEVENetCtrl *c)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    i32 need = 0;
    (void)JVQ_ZovEVE_NetCtrl_CalcRedNeed(&c->stTable, &need);
    if (c->iNeedRedDepth == 0) {
        c->iNeedSmooth = need;
        c->iNeedRedDepth = need > 99 ? 1 : 0;
    } else {
        // Up to 100 above the need, the value moves a fifth of the way: from 100 towards 300 it
        // becomes 140, then 172. Further above, it drops by a flat 20, so protection fades slowly
        // once losses end.
        if (c->iNeedSmooth <= need + 100) {
            c->iNeedSmooth -= (c->iNeedSmooth - need) / 5;
        } else {
            c->iNeedSmooth -= 20;
        }
        // The two limits leave a gap against flapping: depth 1 rises to 2 at 170, and 2 falls back
        // to 1 at 110.
        if (c->iNeedRedDepth * 100 - c->iNeedSmooth > 89) {
            c->iNeedRedDepth--;
        }
        if (c->iNeedSmooth - c->iNeedRedDepth * 100 > 69) {
            c->iNeedRedDepth++;
        }
    }
    LOG_TRACE(1, ZOVEVE_LOG_INFO, ". zovEVE SetCodecAndRed,iNeedNum %d, iRedDepthTmp:%d iNeedRedDepth:%d", need,
              c->iNeedSmooth, c->iNeedRedDepth);
    return JVQ_ZOVEVE_OK;
}

// Picks a depth from the collected history instead of the latest table, and gives 0 unless the
// loss was persistent. The evidence asked for depends on the number of reports so far.
u32 JVQ_ZovEVE_NetCtrl_CalcLongRedNeed(ZovEVENetCtrl *c, i32 *depth)
{
    if (c == nullptr || depth == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    *depth = 0;
    const i32 thr = c->aiParams[ZOVEVE_PARAM_LOSS_THRESHOLD];
    const i32 coverage = c->aiParams[ZOVEVE_PARAM_COVERAGE];
    const i64 avg = c->uiReports != 0 ? c->llLossSum / c->uiReports : 0;
    // From 20 reports on, either five of the last 20 reach the threshold and together exceed 20
    // times it, or the overall average reaches it. With a threshold of 50, five reports of 250 sum
    // to 1250 and pass 1000.
    if (c->uiReports > 19) {
        i32 high = 0;
        i64 highSum = 0;
        for (i32 v : c->aiLoss20) {
            if (v >= thr) {
                high++;
                highSum += v;
            }
        }
        if (!((high > 4 && highSum > 20ll * thr) || avg >= thr)) {
            return JVQ_ZOVEVE_OK;
        }
    } else if (c->uiReports >= 10) {
        if (avg < thr) {
            return JVQ_ZOVEVE_OK;
        }
    } else if (thr >= 1) {
        return JVQ_ZOVEVE_OK;
    }
    i32 k = 10;
    u64 covered = 0;
    for (i32 i = 0; i < 10; i++) {
        covered += c->auiBurstCnt[i];
        // Takes the shortest burst length that covers the wanted share, in thousandths. For 950
        // with 90 single losses, 8 doubles and 2 triples, 90000 misses 95000 and 98000 passes, so
        // k is 2. Without any bursts 0 >= 0 holds and k is 1.
        if (covered * 1000 >= static_cast<u64>(coverage) * c->uiBurstTotal) {
            k = i + 1;
            break;
        }
    }
    c->iLongTerm = 1;
    *depth = k;
    return JVQ_ZOVEVE_OK;
}

// Turns a direction k into a codec setting and RED depth: positive asks for more bandwidth,
// negative for less. It adds up the current IP rate, moves it by k steps, takes off the packet
// overhead and splits the rest between the primary and its copies. A new depth is stored after the
// codec accepted the setting; a codec other than Opus sets it to 0.
u32 JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed(ZovEVENetCtrl *c, i32 k)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    c->iRedOffset = 0;
    ZovEVECodecInfo info;
    u32 ret = c->pfGetCodec != nullptr ? c->pfGetCodec(c->uiChannel, &info) : JVQ_ZOVEVE_NC_GET_CODEC;
    if (ret != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed,Get Codec err %d", static_cast<i32>(ret));
        return JVQ_ZOVEVE_NC_GET_CODEC;
    }
    info.acName[sizeof(info.acName) - 1] = '\0';
    if (strcmp(info.acName, "opus") != 0) {
        c->iRedDepth = 0;
        return JVQ_ZOVEVE_NC_CODEC;
    }
    const i32 freq = static_cast<i32>(info.ulSampleFreq);
    i32 ps = static_cast<i32>(info.ulPacketDuration);
    i32 depth = c->iRedDepth;
    LOG_TRACE(1, ZOVEVE_LOG_INFO, ". zovEVE SetCodecAndRed,iChannel %d ctrl %d,get rate %d pks %d,ls %d ired %d,idelay %d",
              static_cast<i32>(c->uiChannel), k, static_cast<i32>(info.ulBitRate), ps, c->iLastLoss, depth,
              c->iNetDelay);
    const u32 *t = RateTable(info.ulSampleFreq);
    // ps is a divisor further down, so a duration of zero or less has to stop here.
    if (t == nullptr || ps <= 0) {
        return JVQ_ZOVEVE_NC_CODEC;
    }
    (void)JVQ_ZOVEVE_Redundancy_Control(c);
    i32 longRed = 0;
    (void)JVQ_ZovEVE_NetCtrl_CalcLongRedNeed(c, &longRed);
    const i32 tmpNeed = c->iNeedRedDepth;
    i32 needed = tmpNeed > longRed ? tmpNeed : longRed;
    if (needed > c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH]) {
        needed = c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH];
    }
    c->iNeedRedDepth = needed;
    LOG_TRACE(1, ZOVEVE_LOG_INFO,
              ". zovEVE SetCodecAndRed,iChannel %d ctrl %4d,get rate %6d pks %5d,lossR %4d ired %3d,needRed %3d,"
              "tmpRed %5d,longRed %3d,iMaxRedDepth %3d,lastOut %3d",
              static_cast<i32>(c->uiChannel), k, static_cast<i32>(info.ulBitRate), ps, c->iLastLoss, depth, needed,
              c->iNeedSmooth, longRed, c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH], c->iLastOut);
    i32 idx = -1;
    for (i32 i = 0; i < ZOVEVE_NC_RATES; i++) {
        if (t[i] == info.ulBitRate) {
            idx = i;
        }
    }
    // The steps work on table indexes, so a codec rate that matches no entry exactly ends in an
    // error.
    if (idx < 0) {
        return JVQ_ZOVEVE_NC_CODEC;
    }
    const i32 maxIp = c->aiParams[ZOVEVE_PARAM_MAX_IP_RATE];
    const i32 maxPs = c->aiParams[ZOVEVE_PARAM_MAX_PS];
    const i32 minPs = c->aiParams[ZOVEVE_PARAM_MIN_PS];
    // Present IP rate in bits per second: the bit rate for the primary and each copy, plus 320
    // bits per packet. At 16 kHz, 15000 with one copy and 320-sample packets makes 30000 + 16000 =
    // 46000.
    const i64 curTotal = static_cast<i64>(info.ulBitRate) * (depth + 1) + 320ll * freq / ps;
    const i64 s = freq == 16000 ? (k >= 1 ? 3000 : 2000) : (freq == 24000 ? 1000 : 4000);
    // Each copy takes part in the step: k = 2 with one copy at 16 kHz adds 2 * 2 * 3000, so 46000
    // becomes 58000.
    const i64 target = curTotal + static_cast<i64>(k) * (depth + 1) * s;
    if (k >= 1) {
        // On the way up, packets get 20 ms shorter once the rate index has reached 6 or its
        // maximum.
        if (!(idx < 6 && idx < c->iMaxRateIdx) && ps > minPs) {
            ps -= freq / 50;
        }
        // Possible when the sampling rate changed after SetParams: a minimum of 320 samples from
        // 16 kHz meets a 960-sample packet at 48 kHz, and 960 - 960 is 0. It must return before ps
        // divides again.
        if (ps == 0) {
            LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed Sampling rate switching");
            return JVQ_ZOVEVE_NC_SWITCH_RATE;
        }
    } else if (k < 0) {
        // At the lowest rate with the longest packets, what is left to give up is a redundant
        // copy.
        if (idx == c->iMinRateIdx && ps == maxPs) {
            c->iLongPackets = 1;
            depth = depth > 0 ? depth - 1 : 0;
        } else if ((idx == c->iMinRateIdx || idx <= (c->iMinRateIdx > 4 ? c->iMinRateIdx : 4)) && ps < maxPs) {
            // Low rates save by longer packets, since fewer packets per second carry less
            // overhead.
            ps += freq / 50;
        }
    }
    if (depth > 6 && ps > minPs) {
        ps = minPs;
    }
    // Increases add up across calls that were held back: with 2 per call, the sums 2, 4 and 6 let
    // the third one pass the gate.
    c->iIncCnt += k;
    // Each of these overrides the reasons to stay put: enough summed increases, a total already at
    // the limit, or a stall flagged by BlockProc.
    const bool counterRule = (k > 0 && c->iIncCnt > 4) || curTotal >= maxIp || c->iBlockFlag != 0;
    const bool noChange = (info.ulBitRate == t[c->iMaxRateIdx] && depth == needed) || c->iLastLoss == 0;
    const bool crosses = curTotal < maxIp && target > maxIp;
    if ((noChange || crosses) && !counterRule) {
        c->iLastOut = 0;
        return JVQ_ZOVEVE_OK;
    }
    c->iBlockFlag = 0;
    c->iIncCnt = 0;
    if (c->iMinRateIdx > 9) {
        c->iMinRateIdx = 9;
    }
    const i64 minRate = t[c->iMinRateIdx];
    // What remains for audio once the target is capped at the IP limit and the overhead of the new
    // duration is taken off.
    const i64 budget = (target < maxIp ? target : maxIp) - 320ll * freq / ps;
    i64 possible;
    if (freq == 24000) {
        possible = maxIp / minRate - 1;
        possible = possible > 10 ? 10 : possible;
    } else {
        // Copies that fit at the minimum rate, less one for the primary: 42000 with a minimum of
        // 7000 gives 6 - 1 = 5.
        possible = budget / minRate - 1;
    }
    possible = possible < 0 ? 0 : possible;
    if (possible > c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH]) {
        possible = c->aiParams[ZOVEVE_PARAM_MAX_RED_DEPTH];
    }
    // A decrease keeps the depth and lowers the rate; otherwise the needed depth is tried first.
    i64 perCopy = k < 0 ? budget / (depth + 1) : budget / (needed + 1);
    if (k >= 0) {
        if (c->iMaxRateIdx == 9 && maxIp > 142000 && perCopy < t[3] && c->iLongPackets == 0 && needed <= 3 &&
            freq == 16000) {
            // Copies are given up here so that each one left can have about t[3], 15000. A budget
            // of 40000 gives 40000 / 15000 - 1 = 1 copy, and 20000 for each of the two.
            depth = static_cast<i32>(budget / t[3] - 1);
            depth = depth < 0 ? 0 : depth;
            perCopy = budget / (depth + 1);
        } else if (minRate <= perCopy) {
            depth = needed;
        } else if (freq == 24000) {
            if (idx == c->iMaxRateIdx && needed > depth) {
                depth++;
            }
            perCopy = budget / (depth + 1);
        } else {
            // perCopy stays below the minimum rate here; the clamp on newIdx lifts the rate to the
            // minimum that possible was computed with.
            depth = static_cast<i32>(possible);
        }
    }
    if (possible < depth) {
        depth = static_cast<i32>(possible);
        perCopy = budget / (depth + 1);
    }
    i32 newIdx = IndexNotAbove(t, perCopy);
    newIdx = newIdx > c->iMaxRateIdx ? c->iMaxRateIdx : newIdx;
    // Applied last so that the minimum wins; it also lifts an index of -1 into the table.
    newIdx = newIdx < c->iMinRateIdx ? c->iMinRateIdx : newIdx;
    // Send bandwidth that BandWidthCtrl will look for: 12 bytes for each of 50 packets is 600,
    // plus 20000 * 2 / 8 = 5000, makes 5600.
    c->iHopeBw = 12 * freq / ps + static_cast<i32>(t[newIdx]) * (depth + 1) / 8;
    info.ulBitRate = t[newIdx];
    info.ulPacketDuration = static_cast<u32>(ps);
    ret = SetCodec(c, &info);
    if (ret != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed,Set Codec err %d,rate %d ps %d",
                  static_cast<i32>(ret), static_cast<i32>(t[newIdx]), ps);
        return JVQ_ZOVEVE_NC_SET_CODEC;
    }
    c->iRedDepth = depth;
    LOG_TRACE(1, ZOVEVE_LOG_INFO,
              ". JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed,iChannel %d set rate %d pks %d,ls %d ired %d,idelay %d "
              "maxipBitrate %d",
              static_cast<i32>(c->uiChannel), static_cast<i32>(t[newIdx]), ps, c->iLastLoss, depth, c->iNetDelay,
              maxIp);
    return JVQ_ZOVEVE_OK;
}

// Answers a stall without waiting for the next loss report: the longer blockMs is against the
// packet duration, the stronger the decrease handed to SetCodecAndRed. Versions outside 26 to 29
// hand over 0.
u32 JVQ_ZovEVE_NetCtrl_BlockProc(ZovEVENetCtrl *c, i32 blockMs, u32 now)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    u32 ret = JVQ_ZOVEVE_OK;
    i32 value = 0;
    if (c->aiParams[ZOVEVE_PARAM_AUTO] == 1) {
        ZovEVECodecInfo info;
        ret = c->pfGetCodec != nullptr ? c->pfGetCodec(c->uiChannel, &info) : JVQ_ZOVEVE_NC_GET_CODEC;
        if (ret != 0) {
            LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_BlockProc,Get Codec err %d", static_cast<i32>(ret));
            return JVQ_ZOVEVE_NC_GET_CODEC;
        }
        const i32 ps = info.ulSampleFreq != 0 ? static_cast<i32>(info.ulPacketDuration * 1000 / info.ulSampleFreq) : 0;
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NetCtrl_BlockProc,ps %d time %d", ps, blockMs);
        const u32 v = c->uiRemoteVersion;
        if (v == 29) {
            // With 20 ms packets, 140 to 151 gives -2 and 152 or more gives -3.
            const i32 d = blockMs - 7 * ps;
            value = d > 11 ? -3 : (d >= 0 ? -2 : 0);
            c->iBlockFlag = value < 0 ? 1 : 0;
        } else if (v >= 26 && v <= 28) {
            // With 20 ms packets, above 60 gives -3, 40 to 60 gives -2 and 24 to 39 gives -1.
            if (blockMs > 3 * ps) {
                value = -3;
            } else if (blockMs >= 2 * ps) {
                value = -2;
            } else {
                value = blockMs > 23 ? -1 : 0;
            }
            c->iBlockFlag = value < 0 ? 1 : 0;
        }
        ret = JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed(c, value);
    }
    if (value < 0) {
        // A stall 500 or more after the previous one starts a new series; five more at closer
        // spacing raise iIncSuppress, which Apply counts down. The unsigned subtraction survives a
        // wrap of the clock.
        if (now - c->uiBlockTime >= 500) {
            c->iBlockCnt = 0;
            c->uiBlockTime = now;
            return ret;
        }
        c->uiBlockTime = now;
        c->iBlockCnt++;
        if (c->iBlockCnt > 4) {
            c->iBlockCnt = 0;
            c->uiBlockTime = 0;
            c->iIncSuppress += 2;
        }
    }
    return ret;
}

// Errors 11 and 61451 switch to 60 ms packets, a requested bit rate of 0 and no redundancy; other
// nonzero codes are ignored. Apply stays idle in this mode, which ends after 160 good sends
// counted from the last such error.
void JVQ_ZovEVECrl_SendErrProcess(ZovEVENetCtrl *c, i32 error)
{
    if (c == nullptr || c->aiParams[ZOVEVE_PARAM_AUTO] != 1) {
        return;
    }
    if (error == 0) {
        if (c->iErrMode != 0 && ++c->iGoodSends >= 160) {
            c->iErrMode = 0;
        }
        return;
    }
    if (error != 11 && error != 61451) {
        return;
    }
    c->iGoodSends = 0;
    if (c->iErrMode != 0) {
        return;
    }
    ZovEVECodecInfo info;
    u32 ret = c->pfGetCodec != nullptr ? c->pfGetCodec(c->uiChannel, &info) : JVQ_ZOVEVE_NC_GET_CODEC;
    LOG_TRACE(1, ZOVEVE_LOG_WARN, ". GetCurrentCodec, iRet %d", static_cast<i32>(ret));
    if (ret == 0) {
        info.ulBitRate = 0;
        info.ulPacketDuration = 6 * info.ulSampleFreq / 100;
        ret = SetCodec(c, &info);
        LOG_TRACE(1, ZOVEVE_LOG_WARN, ". JVQ_ZovEVECrl_SendErrProcess, iRet %d", static_cast<i32>(ret));
    }
    c->iRedDepth = 0;
    c->iRedOffset = 0;
    // Set even if the codec calls failed, so further errors do not repeat the request.
    c->iErrMode = 1;
}

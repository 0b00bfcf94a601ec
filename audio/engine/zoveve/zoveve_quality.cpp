// Quality modes for peers above version 29: every fifth short report the
// average loss picks a class, and the mode steps the Opus rate index and
// packet duration and sets the RED depth; network delay can step it down.
#include <string.h>

#include "zoveve_log.h"
#include "zoveve_netctrl.h"

namespace {

// Lowest loss percentage given to the encoder at rate index 4, at 5, and at 6 or above; the lower
// rates get the larger value.
const u8 kFecLoss[3] = {25, 15, 5};

// True when the current send slot carried under 80 percent of iHopeBw, the bytes per second last
// worked out by JVQ_ZOVEVE_CODEC_Control. With iHopeBw at 8600 the limit is 6880. In class 0 the
// modes then leave the codec alone, because low loss on little traffic does not show that a higher
// rate would fit.
bool Silent(const ZovEVENetCtrl *c)
{
    return static_cast<double>(c->astSend[c->iSendIdx].uiBytesPerSec) < 0.8 * c->iHopeBw;
}

// A step of 255 is not a distance but an order to go straight to the lowest rate index. The zero
// iMinDuration makes codec control take 20 ms as the shortest packet.
ZovEVECodecRequest Request(bool down, u8 step, i32 quality, u8 loss = 0)
{
    ZovEVECodecRequest r{};
    r.ucDown = down ? 1 : 0;
    r.ucStep = step;
    r.ucLossPercent = loss;
    r.uiQuality = static_cast<u32>(quality);
    r.ucFloor = 0;
    r.iMinDuration = 0;
    return r;
}

}  // namespace

// The limits are in tenths of a percent, as the modes divide the same average by 10 to get a
// percentage. So 20 is class 0, 21 (2.1 percent) is class 1 and 601 is class 5.
i32 JVQ_ZovEVE_NetCtrl_GetNetQulity(i32 avgLoss)
{
    if (avgLoss < 21) {
        return 0;
    }
    if (avgLoss <= 100) {
        return 1;
    }
    if (avgLoss <= 200) {
        return 2;
    }
    if (avgLoss <= 350) {
        return 3;
    }
    return avgLoss <= 600 ? 4 : 5;
}

// Turns a loss class into a RED depth. Each unit of depth costs the primary rate its share, since
// codec control divides the allowance by depth plus one.
i32 JVQ_ZOVEVE_3GRedundancy_Control(i32 quality)
{
    switch (quality) {
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
    case 5:
        return 3;
    default:
        return 0;
    }
}

// Redundancy is refreshed on each report, but the codec moves only when iLoss5Idx is back at 0.
// While iNetStatus is not 1, loss is answered with a lower rate and no RED. Once the codec has no
// room left to go down at class 3 or worse, the status becomes 1, and classes 1 to 4 then keep
// their RED depth and ask for an upward step.
u32 JVQ_ZovEVE_NetCtrl_HIGHMode(ZovEVENetCtrl *c)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    c->iRedOffset = 0;
    (void)JVQ_ZOVEVE_Redundancy_Control(c);
    c->iRedDepth = c->iNeedRedDepth;
    const i32 q = JVQ_ZovEVE_NetCtrl_GetNetQulity(c->iAvgLoss);
    ZovEVECodecRequest req = Request(false, 1, q);
    // Loss of 70 percent or more in this slot drops RED at once, without waiting for the fifth
    // report.
    if (c->aiLoss5[c->iLoss5Idx] > 699) {
        req = Request(true, 255, q);
        c->iNetStatus = 0;
        c->iRedDepth = 0;
    }
    if (c->iLoss5Idx != 0) {
        return JVQ_ZOVEVE_OK;
    }
    LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_HIGHMode,last quilty%d,qulity%d,netstatus%d,TESTFLAG%d",
              c->iLastQuality, q, c->iNetStatus, c->iTestFlag);
    if (q == 0) {
        if (Silent(c)) {
            LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NetCtrl_HIGHMode,silence,%d",
                      static_cast<i32>(c->astSend[c->iSendIdx].uiBytesPerSec));
            return JVQ_ZOVEVE_OK;
        }
        // With status 0 the rate goes up only on an average of exactly 0; an average of 1 to 20 is
        // still class 0 but just holds. With status 1 any class 0 average may go up.
        if ((c->iNetStatus == 0 && c->iAvgLoss != 0) || (c->iNetStatus != 0 && c->iNetStatus != 1)) {
            c->iLastQuality = 0;
            return JVQ_ZOVEVE_OK;
        }
        req = Request(false, 1, q);
    } else if (q == 5) {
        req = Request(true, 255, q);
        c->iNetStatus = 0;
        c->iRedDepth = 0;
    } else if (c->iNetStatus != 1) {
        req = Request(true, 2, q);
        c->iRedDepth = 0;
    } else {
        req = Request(false, 1, q);
    }
    // iRedDepth must be settled before this call, which uses it both for the affordable rate and
    // for iHopeBw.
    const u32 ret = JVQ_ZOVEVE_CODEC_Control(c, 3, &req);
    if (ret == JVQ_ZOVEVE_NC_LOWER_LIMIT && q >= 3) {
        c->iNetStatus = 1;
    }
    c->iLastQuality = q;
    return JVQ_ZOVEVE_OK;
}

// Finds out by trial whether a lower rate cures the loss. A new or unchanged loss class sets
// iTestFlag and steps down, and the next decision compares the averages. If the loss hardly fell,
// iNetStatus becomes 1 and RED is used with an upward request instead. Class 0 with normal traffic
// ends the trial and clears both flags and the depth.
u32 JVQ_ZovEVE_NetCtrl_MIDMode(ZovEVENetCtrl *c)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    if (c->iLoss5Idx != 0) {
        return JVQ_ZOVEVE_OK;
    }
    c->iRedOffset = 0;
    const i32 q = JVQ_ZovEVE_NetCtrl_GetNetQulity(c->iAvgLoss);
    LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_MIDMode,last qulity%d,qulity%d,netstatus%d,TESTFLAG%d",
              c->iLastQuality, q, c->iNetStatus, c->iTestFlag);
    ZovEVECodecRequest down = Request(true, 2, q);
    ZovEVECodecRequest up = Request(false, 1, q);
    if (q > 0 && c->iTestFlag != 1) {
        if (q > c->iLastQuality) {
            c->iTestFlag = 1;
            if (JVQ_ZOVEVE_CODEC_Control(c, 3, &down) == JVQ_ZOVEVE_NC_LOWER_LIMIT) {
                c->iNetStatus = 0;
                c->iRedDepth = 0;
            }
        } else if (c->iNetStatus == 1) {
            c->iRedDepth = JVQ_ZOVEVE_3GRedundancy_Control(q);
            (void)JVQ_ZOVEVE_CODEC_Control(c, 3, &up);
        } else if (q == c->iLastQuality) {
            c->iTestFlag = 1;
            const u32 ret = JVQ_ZOVEVE_CODEC_Control(c, 3, &down);
            if (ret != JVQ_ZOVEVE_OK) {
                LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_MIDMode, JVQ_ZOVEVE_CODEC_Control failed, err = 0x%x",
                          ret);
            }
        } else {
            (void)JVQ_ZOVEVE_CODEC_Control(c, 3, &down);
        }
    } else if (q > 0) {
        // The step down counts as a help only if loss fell by more than 4 points. From 180 to 120
        // the drop is 60, so it steps down again; from 180 to 150 it is 30, so class 2 gets RED
        // depth 1.
        if (c->iLastLoss - c->iAvgLoss > 40) {
            if (c->iNetStatus == 0) {
                c->iNetStatus = 0;
                c->iTestFlag = 0;
            }
            const i32 status = c->iNetStatus;
            if (JVQ_ZOVEVE_CODEC_Control(c, 3, &down) == JVQ_ZOVEVE_NC_LOWER_LIMIT && status == 1) {
                c->iNetStatus = 0;
                c->iRedDepth = 0;
            }
        } else {
            c->iNetStatus = 1;
            c->iTestFlag = 0;
            c->iRedDepth = JVQ_ZOVEVE_3GRedundancy_Control(q);
            (void)JVQ_ZOVEVE_CODEC_Control(c, 3, &up);
        }
    } else if (Silent(c)) {
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NetCtrl_MIDMode,silence,%d",
                  static_cast<i32>(c->astSend[c->iSendIdx].uiBytesPerSec));
    } else {
        c->iNetStatus = 0;
        c->iRedDepth = 0;
        c->iTestFlag = 0;
        (void)JVQ_ZOVEVE_CODEC_Control(c, 3, &up);
    }
    // Saved even in silence, because the next trial is judged against this average.
    c->iLastLoss = c->iAvgLoss;
    c->iLastQuality = q;
    return JVQ_ZOVEVE_OK;
}

// Uses one RED copy and a loss hint together with the rate steps. iTestFlag goes from 0 to 1 after
// an emergency cut at class 5, to 2 after one decision of waiting, and back to 0 here only on
// class 0, so a lasting class 5 gets one cut and then the RED branch.
u32 JVQ_ZovEVE_NetCtrl_MIDMode2(ZovEVENetCtrl *c)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    if (c->iLoss5Idx != 0) {
        return JVQ_ZOVEVE_OK;
    }
    c->iRedOffset = 0;
    const i32 q = JVQ_ZovEVE_NetCtrl_GetNetQulity(c->iAvgLoss);
    LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_MIDMode2,last qulity%d,qulity%d,netstatus%d,TESTFLAG%d",
              c->iLastQuality, q, c->iNetStatus, c->iTestFlag);
    bool classZero = false;
    ZovEVECodecRequest req = Request(false, 1, q);
    if (c->iTestFlag == 1) {
        if (q > 0) {
            // The decision after the cut makes no codec call, which gives the average time to
            // reflect the new rate.
            c->iTestFlag = 2;
            c->iLastQuality = q;
            return JVQ_ZOVEVE_OK;
        }
        c->iRedDepth = 0;
        c->iNetStatus = 0;
        c->iTestFlag = 0;
        classZero = true;
    } else if (q >= 2) {
        // With iNetStatus set, the rate goes down again only if loss rises well above the level
        // noted when the lower limit was hit. From a mark of 180, an average of 330 asks for up
        // and 331 for down.
        const bool down = c->iNetStatus == 0 || c->iAvgLoss - c->iLowestAvg >= 151;
        const u8 step = c->iNetStatus == 0 ? 3 : 2;
        if (q == 5 && c->iTestFlag == 0) {
            req = Request(true, 255, q, 25);
            c->iRedDepth = 0;
            c->iTestFlag = 1;
        } else {
            const u8 loss = q == 5 ? 25 : (q == 4 ? 20 : (q == 3 ? 12 : 5));
            req = Request(down, step, q, loss);
            c->iRedDepth = 1;
            c->iRedOffset = q >= 3 ? 2 : 0;
        }
    } else if (q == 1) {
        c->iRedDepth = 0;
        req = c->iNetStatus == 1 ? Request(false, 2, q) : Request(true, 3, q);
        // Tenths of a percent become whole percent, so class 1 averages of 21 to 100 give 2 to 10.
        req.ucLossPercent = static_cast<u8>(c->iAvgLoss / 10);
    } else {
        c->iRedDepth = 0;
        if (c->iTestFlag != 0) {
            c->iNetStatus = 0;
            c->iTestFlag = 0;
        }
        classZero = true;
    }
    i32 mode = 3;
    if (classZero) {
        if (Silent(c)) {
            LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NetCtrl_MIDMode2,silence,%d",
                      static_cast<i32>(c->astSend[c->iSendIdx].uiBytesPerSec));
            // Mode 0 makes codec control return before it reads or sets anything.
            mode = 0;
        } else {
            req = Request(false, 1, q, 0);
            c->iLastQuality = 0;
        }
    }
    const u32 ret = JVQ_ZOVEVE_CODEC_Control(c, mode, &req);
    // Marks the path as not helped by lower rates: the codec is at its limit and loss has not
    // fallen by at least half a point since the last mark.
    if (ret == JVQ_ZOVEVE_NC_LOWER_LIMIT && q > 0 && c->iLossMark - c->iAvgLoss < 5) {
        c->iNetStatus = 1;
        c->iLossMark = c->iAvgLoss;
        c->iLowestAvg = c->iAvgLoss;
        c->iLastQuality = q;
        return JVQ_ZOVEVE_OK;
    }
    c->iLossMark = c->iAvgLoss;
    c->iLastQuality = q;
    return JVQ_ZOVEVE_OK;
}

// Never uses RED: depth and offset are cleared on each report, ahead of the fifth-report check.
u32 JVQ_ZovEVE_NetCtrl_LOWMode(ZovEVENetCtrl *c)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    c->iRedDepth = 0;
    c->iRedOffset = 0;
    if (c->iLoss5Idx != 0) {
        return JVQ_ZOVEVE_OK;
    }
    c->iTestFlag = 0;
    const i32 q = JVQ_ZovEVE_NetCtrl_GetNetQulity(c->iAvgLoss);
    LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZovEVE_NetCtrl_LOWMode,last qulity%d,qulity%d,netstatus%d,TESTFLAG%d",
              c->iLastQuality, q, c->iNetStatus, c->iTestFlag);
    if (q > 0) {
        // Only a class worse than the last one steps down; a steady or improving class asks for
        // up, even with loss present.
        const ZovEVECodecRequest req = Request(q > c->iLastQuality, 1, q, static_cast<u8>(c->iAvgLoss / 10));
        (void)JVQ_ZOVEVE_CODEC_Control(c, 3, &req);
    } else if (Silent(c)) {
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NetCtrl_LOWMode,silence,%d",
                  static_cast<i32>(c->astSend[c->iSendIdx].uiBytesPerSec));
    } else {
        const ZovEVECodecRequest req = Request(false, 1, q, static_cast<u8>(c->iAvgLoss / 10));
        (void)JVQ_ZOVEVE_CODEC_Control(c, 3, &req);
    }
    c->iLastQuality = q;
    return JVQ_ZOVEVE_OK;
}

// Turns a mode's request into an Opus bit rate and packet duration. The rate is picked from what
// the IP limit affords at the current duration and RED depth, not from the codec's present bit
// rate. The lower-limit answer comes back after the settings have been applied, so callers can
// treat it as success with no room left.
u32 JVQ_ZOVEVE_CODEC_Control(ZovEVENetCtrl *c, i32 mode, const ZovEVECodecRequest *req)
{
    if (c == nullptr || req == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    if (mode == 0) {
        return JVQ_ZOVEVE_OK;
    }
    c->iCodecStatus = 1;
    ZovEVECodecInfo info;
    memset(&info, 0, sizeof(info));
    u32 ret = c->pfGetCodec != nullptr ? c->pfGetCodec(c->uiChannel, &info) : JVQ_ZOVEVE_NC_GET_CODEC;
    if (ret != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZOVEVE_CODEC_Control,Get Codec err %d", static_cast<i32>(ret));
        return JVQ_ZOVEVE_NC_GET_CODEC;
    }
    // Ends the name by force, so strcmp cannot run past the array if the callback filled it
    // completely.
    info.acName[sizeof(info.acName) - 1] = '\0';
    info.ucInbandFec = 1;
    if (strcmp(info.acName, "opus") != 0) {
        return JVQ_ZOVEVE_NC_SWITCH_RATE;
    }
    const u32 *t;
    u32 lowest;
    switch (info.ulSampleFreq) {
    case 16000:
        t = OPUS16KBitRate;
        lowest = 7000;
        break;
    case 24000:
        t = OPUS24KBitRate;
        lowest = 22000;
        break;
    case 48000:
        t = OPUS48KBitRate;
        lowest = 7000;
        break;
    default:
        return JVQ_ZOVEVE_NC_FREQ;
    }
    const i32 freq = static_cast<i32>(info.ulSampleFreq);
    i32 ps = static_cast<i32>(info.ulPacketDuration);
    if (ps <= 0) {
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed Sampling rate switching");
        return JVQ_ZOVEVE_NC_SWITCH_RATE;
    }
    // Takes off 320 bits of overhead per packet, then shares the rest among the primary and its
    // RED copies. At 48000 Hz with 960 samples there are 50 packets a second, so a limit of 64000
    // and depth 1 leave (64000 - 16000) / 2 = 24000.
    const i64 afford = (static_cast<i64>(c->aiParams[ZOVEVE_PARAM_MAX_IP_RATE]) - 320ll * freq / ps) /
                       (c->iRedDepth + 1);
    i32 L = 9;
    i32 cand = mode == 3 ? 10 : 9;
    for (i32 i = 0; i < ZOVEVE_NC_RATES; i++) {
        const i64 thr = i == 0 ? lowest : t[i];
        // The first rate over the allowance becomes cand and the one before it L, the highest
        // usable index. If even the first is too high, both are 0.
        if (thr > afford) {
            L = (i > 1 ? i : 1) - 1;
            cand = i;
            break;
        }
    }
    const i32 p20 = req->iMinDuration != 0 ? req->iMinDuration : freq / 50;
    const i32 p60 = 3 * freq / 50;
    bool lowerLimit = false;
    // While iDelayFlag is set, requests change neither cand nor the duration, and the index below
    // comes out as L.
    if (mode == 3 && c->iDelayFlag == 0) {
        if (req->ucDown == 0) {
            if (ps == p60) {
                ps -= freq / 50;
            } else if (cand >= L) {
                if (ps > p20) {
                    ps -= freq / 50;
                }
                cand = L;
            } else {
                cand = cand + req->ucStep < L ? cand + req->ucStep : L;
            }
        } else if (req->ucStep == 255) {
            cand = 0;
            // These are samples, so the duration depends on the rate: 60 ms at 16000 Hz, 40 ms at
            // 24000 and 20 ms at 48000.
            ps = 960;
        } else if (cand > req->ucFloor) {
            cand = cand - req->ucStep > req->ucFloor ? cand - req->ucStep : req->ucFloor;
        } else {
            // With no lower index left, the packet grows by 20 ms at a time to save overhead. The
            // limit is reported only when it is already 60 ms or longer.
            if (ps < p60) {
                ps += freq / 50;
            } else {
                lowerLimit = true;
            }
            cand = req->ucFloor;
        }
    }
    const i32 index = cand < L ? cand : L;
    if (ps < p20) {
        ps = p20;
    }
    if (ps == 0) {
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed Sampling rate switching");
        return JVQ_ZOVEVE_NC_SWITCH_RATE;
    }
    info.ulBitRate = t[index];
    info.ulPacketDuration = static_cast<u32>(ps);
    u8 fecLoss = 0;
    // The encoder gets a loss figure only from index 4 up and with 20 ms packets. A request of 12
    // becomes 15 at index 5 but stays 12 at index 7.
    if (req->ucLossPercent != 0 && index > 3 && ps == freq / 50) {
        const u8 base = kFecLoss[(index < 6 ? index : 6) - 4];
        fecLoss = base > req->ucLossPercent ? base : req->ucLossPercent;
    }
    info.ucInbandFecLoss = fecLoss;
    ret = c->pfSetCodec != nullptr ? c->pfSetCodec(c->uiChannel, &info) : JVQ_ZOVEVE_NC_SET_CODEC;
    if (ret != 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, ". JVQ_ZOVEVE_CODEC_Control,Set Codec err %d Set iRate %d stEncInst.iSampleFreq %d",
                  static_cast<i32>(ret), static_cast<i32>(info.ulBitRate), freq);
        return JVQ_ZOVEVE_NC_SET_CODEC;
    }
    // Expected bytes per second: 12 per packet plus the primary and RED payloads. At 50 packets,
    // 32000 bit/s and depth 1 this is 600 + 8000 = 8600.
    c->iHopeBw = 12 * freq / ps + static_cast<i32>(info.ulBitRate) * (c->iRedDepth + 1) / 8;
    if (ps == freq / 50) {
        c->iCodecStatus = 3;
    } else {
        c->iCodecStatus = 1;
        // A RED offset is kept only with 20 ms packets.
        c->iRedOffset = 0;
    }
    return lowerLimit ? JVQ_ZOVEVE_NC_LOWER_LIMIT : JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVECrl_SetNetDelay(ZovEVENetCtrl *c, i32 delayMs, u32 peerVersion)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    if (delayMs > 100000) {
        return JVQ_ZOVEVE_OK;
    }
    c->iNetDelay = delayMs;
    // The new sample is already half of the average when the excess is taken, so only about half
    // of a jump counts. From an average of 100, a delay of 600 gives 350 and an excess of 250.
    c->iSmoothDelay = (c->iSmoothDelay + delayMs) / 2;
    if (peerVersion >= 30 && c->aiParams[ZOVEVE_PARAM_AUTO] == 1) {
        return JVQ_ZovEVECrl_TimeDelay_Process(c);
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVECrl_TimeDelay_Process(ZovEVENetCtrl *c)
{
    if (c == nullptr) {
        return JVQ_ZOVEVE_NC_NULL;
    }
    const i32 excess = c->iNetDelay - c->iSmoothDelay;
    if (excess < 201) {
        c->iDelayFlag = 0;
        return JVQ_ZOVEVE_OK;
    }
    const u8 step = excess < 400 ? 1 : (excess < 700 ? 2 : (excess < 1500 ? 3 : 5));
    // Must be cleared before the call, or codec control would ignore this step; setting it
    // afterwards holds back the quality modes until the excess is below 201.
    c->iDelayFlag = 0;
    const ZovEVECodecRequest req = Request(true, step, JVQ_ZovEVE_NetCtrl_GetNetQulity(c->iAvgLoss));
    const u32 ret = JVQ_ZOVEVE_CODEC_Control(c, 3, &req);
    c->iDelayFlag = 1;
    // The count moves only on the lower-limit answer. The sixteenth one accepts the present delay
    // as normal by making it the average, which brings the excess to 0.
    if (ret == JVQ_ZOVEVE_NC_LOWER_LIMIT && ++c->iDelayStepCnt > 15) {
        c->iSmoothDelay = c->iNetDelay;
        c->iDelayStepCnt = 0;
    }
    return JVQ_ZOVEVE_OK;
}

/*
 * Bandwidth detection record and its one-second cycle: each period takes
 * what the user's video sessions received, keeps the receive history, has
 * the loss and delay estimations grade the period, decides the network
 * status from both and hands a good or bad period to the rise and drop
 * rules. Also the bit-rate request those rules send and the detection
 * report of the debug commands.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#define MP_LOG_SOURCE "mp_stream_bd_detect"

#include "media_process_log.h"
#include "mp_server_calls.h"
#include "mp_stream_addr.h"
#include "mp_stream_bd.h"
#include "mp_stream_strgy.h"
#include "os_mem.h"

namespace {

constexpr u32 kTraceInfo = 2u;
constexpr u32 kTraceError = 0u;
// Lower bound that keeps old / 6 from becoming a zero divisor.
constexpr u32 kRatioMinOld = 5u;
constexpr u32 kProductConf = STRM_PRODUCT_CONF;

// A session slot without an owner is not in use and is reported as null, which the callers store
// in the band as "no session".
StrmSession *SessionOf(StrmUser *user, u32 type)
{
    StrmSession *s = &user->sessions[type];
    return s->owner != nullptr ? s : nullptr;
}

// Passes a null session on as a null channel, so callers need no check of their own.
StrmChannel *FirstRecvChannel(StrmSession *session)
{
    return session != nullptr ? StrmGetChannel(session, MP_DIR_RECV) : nullptr;
}

// Appends to out[*used, size); the count appended.
u32 Append(char *out, u32 size, u32 *used, const char *format, ...) __attribute__((format(printf, 4, 5)));
// Builds the report piece by piece. Once there is no room left beyond the terminator it writes
// nothing and returns 0, so later calls need no check.
u32 Append(char *out, u32 size, u32 *used, const char *format, ...)
{
    if (out == nullptr || *used + 1 >= size) {
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(out + *used, size - *used, format, ap);
    va_end(ap);
    if (n < 0) {
        return 0;
    }
    // vsnprintf returns the length the text would have had. With size 100, 90 used and a text of
    // 20, only 9 characters fit before the terminator, so 9 is counted and *used stays inside the
    // buffer.
    u32 added = (u32)n < size - *used ? (u32)n : size - *used - 1;
    *used += added;
    return added;
}

// The aux session closed every channel after an aux rate was asked for:
// the whole video rate goes to the main video.
void StreamStrategy(StrmStrgyBdDetect *bd, StrmSession *aux)
{
    // A null aux session counts as having no enabled channel.
    bool anyEnabled = false;
    for (u32 i = 0; aux != nullptr && i < STRM_CHANNEL_NUM; ++i) {
        anyEnabled = anyEnabled || (aux->channels[i].owner != nullptr && aux->channels[i].enabled != 0);
    }
    // notifiedAux is cleared below, so the rate is handed over once and not in each period.
    if (anyEnabled || bd->notifiedAux == 0) {
        return;
    }
    // Taken before the request, because RTP_SendFQZAutoBandWidth overwrites notifiedMain.
    u32 sum = bd->notifiedMain + bd->notifiedAux;
    RTP_SendFQZAutoBandWidth(bd, sum / 1000, STRM_BD_MEDIA_MAIN);
    // Restores the part below 1 kbit/s that the request rounds away: 1000500 plus 300000 is
    // requested as 1300 kbit/s but kept as 1300500. It also records the sum when the request
    // returned early.
    bd->notifiedMain = sum;
    bd->notifiedAux = 0;
    MP_LOG(MP_LOG_INFO, "aux is closed, sending BandWidth notify for main video");
}

}  // namespace

bool StrmStrgyStgMode(void)
{
    return g_strm.sockCfg.localSockMode == STRM_SOCK_MODE_STG || g_strm.sockCfg.remoteSockMode == STRM_SOCK_MODE_STG;
}

// The band pointers lead into the record itself, so a record must not be copied or moved by plain
// assignment: the copy would still point at the old bands.
void StrmStrgyAllocBdDetect(StrmUser *user, StrmStrgyBdDetect **place)
{
    if (place == nullptr) {
        return;
    }
    auto *bd =
        static_cast<StrmStrgyBdDetect *>(OsMemMallocSetCharMon(sizeof(StrmStrgyBdDetect), 0, 0, 0, __LINE__, __FILE__));
    if (bd == nullptr) {
        StrmTrace(kTraceError, "[%-5d][%s]malloc\r\n", __LINE__, __func__);
        return;
    }
    // Clears the record before the pointers are set. Entry 0 of apstVideoSess stays null, and the
    // code that takes a media number relies on that.
    memset(bd, 0, sizeof(*bd));
    bd->audio = &bd->bands[0];
    bd->apstVideoSess[STRM_BD_MEDIA_MAIN] = &bd->bands[1];
    bd->apstVideoSess[STRM_BD_MEDIA_AUX] = &bd->bands[2];
    bd->owner = user;
    bd->ulUserId = user != nullptr ? user->id : 0;
    *place = bd;
}

// Sets the owner's pointer to null, so a second call does nothing. The sessions and channels that
// the bands refer to are not touched.
void StrmStrgyFreeBdDetect(StrmStrgyBdDetect **place)
{
    if (place == nullptr || *place == nullptr) {
        return;
    }
    OsMemFree(*place);
    *place = nullptr;
}

// Bit/s; 0 without a record.
u32 StrmStrgyEffectiveRate(const StrmStrgyBdDetect *bd)
{
    return bd != nullptr ? bd->udwCurBandWidth : 0;
}

// Entry of each detection period. It looks up sessions and channels anew each time, so the bands
// do not keep pointers to channels closed since the last period, then copies the counters and runs
// the cycle. Without a record, an input or an owner nothing changes.
void StrmStrgyBdDetectAdjust(StrmStrgyBdDetect *bd, const StrmStrgyBdInput *input)
{
    if (bd == nullptr || input == nullptr || bd->owner == nullptr) {
        return;
    }
    StrmUser *user = bd->owner;
    StrmStrgyMediaBand *audio = bd->audio;
    audio->session = SessionOf(user, MP_SESSION_AUDIO);
    audio->channel = FirstRecvChannel(audio->session);
    audio->configured = input->audioKbps * 1000;

    StrmStrgyMediaBand *mainBand = bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
    mainBand->session = SessionOf(user, MP_SESSION_VIDEO);
    // The main video uses the active receive channel, while audio and aux take the first one.
    mainBand->channel = mainBand->session != nullptr ? StrmGetActiveChannel(mainBand->session, MP_DIR_RECV) : nullptr;
    mainBand->configured = input->mainKbps * 1000;
    mainBand->avgRtt = input->mainRtt;
    mainBand->useExtDelay = input->mainRecvExt;

    StrmStrgyMediaBand *aux = bd->apstVideoSess[STRM_BD_MEDIA_AUX];
    aux->session = SessionOf(user, MP_SESSION_AUX);
    aux->channel = FirstRecvChannel(aux->session);
    // An aux channel that has no RTP session or is disabled counts as absent. This matters beyond
    // the report, as an aux channel widens the STG jitter limit and is needed to send an aux
    // request.
    if (aux->channel != nullptr && (aux->channel->rtp == 0 || aux->channel->enabled == 0)) {
        aux->channel = nullptr;
    }
    aux->configured = input->auxKbps * 1000;
    // The input has no aux values for these two, so the main ones serve both videos.
    aux->avgRtt = input->mainRtt;
    aux->useExtDelay = input->mainRecvExt;

    bd->mainPackets = input->mainPackets;
    bd->auxPackets = input->auxPackets;
    bd->mainBytes = input->mainBytes;
    bd->auxBytes = input->auxBytes;
    bd->mainLost = input->mainLost;
    bd->auxLost = input->auxLost;
    bd->ulCallBandWidth = input->callKbps;

    // Needs the bands filled above, since the request goes out through the main band's session and
    // channel. It runs before the cycle, so the rules there start from the rates after the aux
    // share has moved.
    StreamStrategy(bd, &user->sessions[MP_SESSION_AUX]);
    RTP_AdjustBandWidthDueToLostAndDelay(bd);
}

// One cycle of the detection. The steps depend on each other: the receive analysis may switch loss
// or delay grading off, both grades feed RTP_EstimateNetStatus, and the ceiling state is updated
// before the rise or drop rules run. Without a main video channel nothing moves, not even
// TimerCount.
void RTP_AdjustBandWidthDueToLostAndDelay(StrmStrgyBdDetect *bd)
{
    StrmStrgyMediaBand *mainBand = bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
    if (mainBand == nullptr || mainBand->channel == nullptr) {
        return;
    }
    if (bd->ulCallBandWidth == 0) {
        StrmTrace(kTraceInfo, "[%-5d][%s]ulCallBandWidth=%u, no need to adjust bandwith!\r\n", __LINE__, __func__,
                  bd->ulCallBandWidth);
        return;
    }
    // Saved before NetStatus is reset, because the delay grading asks for the status of the
    // previous period.
    bd->LastStatus = bd->NetStatus;
    bd->NetStatus = STRM_NET_GOOD;
    bd->TimerCount += 1;
    bd->BandState = STRM_BAND_HOLD;
    // Both switches are set before RTP_AnalyzeNetStatus, which clears them in a period without
    // packets.
    bd->useDelay = RtpUtilGetProduct() != kProductConf ? 1 : 0;
    bd->useLoss = 1;
    // As long as no flow control is in force, the working rate follows the call bandwidth: 1920
    // kbit/s becomes 1920000 bit/s.
    if (bd->HaveFlowCtrl == 0) {
        bd->udwCurBandWidth = bd->ulCallBandWidth * 1000;
    }
    RTP_AnalyzeNetStatus(bd);
    // A period without packets outside STG mode holds: the loss status it
    // leaves (good) must not make it a good period.
    bool noPacketHold = bd->NetStatus == STRM_NET_HOLD;
    // With the extension the windows have set DelayStatus already, and grading here would
    // overwrite it.
    if (mainBand->useExtDelay == 0) {
        if (bd->useDelay != 0) {
            RTP_EstimateNetAccordingToDelay(bd);
        } else {
            bd->DelayStatus = STRM_NET_GOOD;
        }
    }
    if (bd->useLoss != 0) {
        RTP_EstimateNetAccordingToLost(bd);
    } else {
        bd->LostStatus = STRM_NET_GOOD;
    }
    RTP_EstimateNetStatus(bd);
    if (noPacketHold && bd->NetStatus == STRM_NET_GOOD) {
        bd->NetStatus = STRM_NET_HOLD;
    }
    RTP_UpdateCeilingState(bd);
    if (bd->NetStatus == STRM_NET_GOOD) {
        bd->NetGoodCnt += 1;
        u32 factor = StrmStrgyStgMode() ? STRM_BD_RISE_PERIODS_STG : STRM_BD_RISE_PERIODS;
        // With RisePeriodCnt at 2 the rise rules run from the tenth good period on, in STG mode
        // from the fourteenth. A count of 0 lets the first good period through.
        if (bd->NetGoodCnt >= bd->RisePeriodCnt * factor) {
            StrmTrace(kTraceInfo, "[%-5d][%s]zovEVE:Call[%d] Rise, NetGoodCnt[%u] RisePeriodCnt[%u]!\r\n", __LINE__,
                      __func__, (int)bd->ulUserId, bd->NetGoodCnt, bd->RisePeriodCnt);
            RTP_AjustBandWidthNetGood(bd);
        }
    } else if (bd->NetStatus == STRM_NET_HOLD) {
        // A held period breaks the run of good periods, and the largest byte count starts anew.
        bd->NetGoodCnt = 0;
        bd->maxRecvBytes = 0;
    } else {
        RTP_AjustBandWidthNetBad(bd);
    }
}

// Condenses the counters of the period into history, loss rate and switches. The loss analysis at
// the end also runs for a period without packets, with a rate of 0.
void RTP_AnalyzeNetStatus(StrmStrgyBdDetect *bd)
{
    // Audio is not counted but estimated from its configured rate: 64000 bit/s adds 8000 bytes for
    // the one-second period.
    u32 bytes = bd->mainBytes + bd->auxBytes + bd->audio->configured / 8;
    u32 packets = bd->mainPackets + bd->auxPackets;
    u32 lost = bd->mainLost + bd->auxLost;
    if (bytes > bd->maxRecvBytes) {
        bd->maxRecvBytes = bytes;
    }
    if (packets > 0) {
        bd->noPacketPeriods = 0;
        RTP_UpdateRecvBytesHistory(bd, bytes);
        // Lost packets as a share of those expected, per mille: 5 lost and 95 received give 50.
        // The branch guarantees a divisor above 0.
        bd->ATELostRate = (i32)((double)lost / ((double)lost + (double)packets) * 1000.0);
    } else {
        bd->noPacketPeriods += 1;
        // In STG mode the period is not held and delay can still be graded. Loss is left out in
        // both modes, as a rate without packets says nothing.
        if (!StrmStrgyStgMode()) {
            bd->NetStatus = STRM_NET_HOLD;
            bd->netType = STRM_NET_TYPE_ABNORMAL;
            bd->useDelay = 0;
        }
        bd->useLoss = 0;
        StrmTrace(kTraceInfo, "[%-5d][%s]Didn't recv package!\r\n", __LINE__, __func__);
        bd->ATELostRate = 0;
    }
    RTP_AnalyzeVideoLostRateInfo(bd);
    StrmTrace(kTraceInfo, "[%-5d][%s]Call[%d] bytes[%u] packets[%u] lost[%u] max recv bits persec[%u] top[%u]\r\n",
              __LINE__, __func__, (int)bd->ulUserId, bytes, packets, lost, bd->maxRecvBytes * 8, bd->ulCurrentTopBand);
}

// Keeps twelve periods of bytes and derives the trend and the peak from them. The caller skips
// periods without packets, so neighbouring entries need not be neighbouring seconds.
void RTP_UpdateRecvBytesHistory(StrmStrgyBdDetect *bd, u32 bytes)
{
    u32 *h = bd->RecvBytes;
    // The ranges overlap, which memmove allows and memcpy does not.
    memmove(&h[1], &h[0], sizeof(u32) * (STRM_BD_HISTORY_NUM - 1));
    h[0] = bytes;
    u32 fresh = 0;
    u32 old = 0;
    for (u32 i = 0; i < STRM_BD_HISTORY_NUM / 2; ++i) {
        fresh += h[i];
        old += h[i + STRM_BD_HISTORY_NUM / 2];
    }
    if (old > kRatioMinOld) {
        // Change of the newer six periods against the older six in percent. Sums of 7200 and 6000
        // give 1200 * 100 / 1000 - 100 = 20. For a fall the unsigned result wraps, and the cast
        // turns it into a negative number such as -20.
        bd->RecvChRatio = (i32)((fresh / 6) * 100 / (old / 6) - 100);
    }
    if (h[1] == 0) {
        // A period without bytes is held twice.
        memmove(&h[2], &h[1], sizeof(u32) * (STRM_BD_HISTORY_NUM - 2));
    }
    u32 top = 0;
    for (u32 v : bd->RecvBytes) {
        top = v > top ? v : top;
    }
    // Peak of the history in bit/s, as an entry holds the bytes of one second.
    bd->ulCurrentTopBand = 8 * top;
}

// The stronger of the two grades wins, and a tie goes to loss. Loss 15 with an unused delay of 20
// gives NetStatus 20 and the delay type; with DelayUsed at 1 the result would be 15 and the loss
// type.
void RTP_EstimateNetStatus(StrmStrgyBdDetect *bd)
{
    u32 lost = bd->LostStatus;
    u32 delay = bd->DelayStatus;
    bd->NetStatus = lost;
    if (delay >= STRM_NET_DROP_MIN && lost < delay && bd->DelayUsed != 1) {
        bd->NetStatus = delay;
        bd->netType = STRM_NET_TYPE_DELAY;
    } else if (lost >= STRM_NET_DROP_MIN) {
        bd->netType = STRM_NET_TYPE_LOST;
    }
    // The delay grade is spent after one cycle. It counts again once a new grading has set
    // DelayUsed back to 0.
    bd->DelayUsed = 1;
    StrmTrace(kTraceInfo,
              "[%-5d][%s]Call[%d] LastStatus[%d] LostStatus[%d] DelayStatus[%d] NetStatus[%d] Time[%d]!\r\n", __LINE__,
              __func__, (int)bd->ulUserId, (int)bd->LastStatus, (int)lost, (int)delay, (int)bd->NetStatus,
              (int)bd->TimerCount);
}

void RTP_SendFQZAutoBandWidth(StrmStrgyBdDetect *bd, u32 rateKbps, u32 media)
{
    // With automatic bandwidth off, the notified rates stay as they were too.
    if (bd == nullptr || StreamAutoBandwith() == 0) {
        return;
    }
    // Recorded before the checks below, so the rate is kept even when there is no session, channel
    // or callback to send it through.
    if (media == STRM_BD_MEDIA_MAIN) {
        bd->notifiedMain = rateKbps * 1000;
    } else if (media == STRM_BD_MEDIA_AUX) {
        bd->notifiedAux = rateKbps * 1000;
    }
    // The range test protects the array of three entries, and media 0 ends in the null branch
    // because its entry is never set.
    StrmStrgyMediaBand *band = media < 3 ? bd->apstVideoSess[media] : nullptr;
    if (band == nullptr) {
        StrmTrace(kTraceError, "[%-5d][%s]apstVideoSess[%u] is null!\r\n", __LINE__, __func__, media);
        return;
    }
    if (band->session == nullptr || band->channel == nullptr || band->session->notify == nullptr) {
        StrmTrace(kTraceError, "[%-5d][%s]Call[%d] media[%u] notify callback is null!\r\n", __LINE__, __func__,
                  (int)bd->ulUserId, media);
        return;
    }
    // The callback runs while the caller still holds the stream lock.
    band->session->notify(STREAM_NOTIFY_BITRATE_REQUEST, band->channel->strmNo, rateKbps);
    StrmTrace(kTraceInfo,
              "[%-5d][%s]Call[%d] media[%u] request %ukbps LostStatus[%u] DelayStatus[%u] NetStatus[%u] "
              "waiting[%u]\r\n",
              __LINE__, __func__, (int)bd->ulUserId, media, rateKbps, bd->LostStatus, bd->DelayStatus, bd->NetStatus,
              band->bIsRecvWaitingTMMBN);
    // The loss and delay history behind the request is traced only while no answer is awaited,
    // which keeps repeated requests from filling the trace.
    if (band->bIsRecvWaitingTMMBN == 0) {
        StrmTrace(kTraceInfo, "[%-5d][%s]LostRate[%d %d %d %d] long[%d %d %d %d]\r\n", __LINE__, __func__,
                  bd->LostRate[0], bd->LostRate[1], bd->LostRate[2], bd->LostRate[3], bd->vidLostRateLongtermArray[0],
                  bd->vidLostRateLongtermArray[1], bd->vidLostRateLongtermArray[2], bd->vidLostRateLongtermArray[3]);
        StrmTrace(kTraceInfo, "[%-5d][%s]Delay[%d %d %d %d] fixed[%d] jitter[%d]\r\n", __LINE__, __func__, bd->Delay[0],
                  bd->Delay[1], bd->Delay[2], bd->Delay[3], bd->FixedDelay, bd->FixedJitter);
    }
}

// Writes the detection state of one user as text and returns the number of characters without the
// terminator. An unknown or out-of-range user gives a short message, while a failed lock gives 0.
// A report longer than the buffer is cut off at its end.
u32 StreamPrintAutoInfo(u32 userType, char *out, u32 size)
{
    u32 used = 0;
    if (out == nullptr || size == 0) {
        return 0;
    }
    if (userType > STRM_USER_NUM - 1) {
        return Append(out, size, &used, "\r\nmax user Id %u, but input %u", STRM_USER_NUM - 1, userType);
    }
    StrmUser *user = StrmCheckUserByStrmId(userType);
    if (user == nullptr) {
        return Append(out, size, &used, "\r\nuser %u is not running", userType);
    }
    // The record is read only under the lock, as the detection cycle changes it and the user may
    // free it.
    if (!StrmLockUser(user)) {
        return 0;
    }
    const StrmStrgyBdDetect *bd = user->bandDetect;
    if (bd != nullptr) {
        const StrmStrgyMediaBand *m = bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
        const StrmStrgyMediaBand *a = bd->apstVideoSess[STRM_BD_MEDIA_AUX];
        // The two helpers differ in sign only: U prints counters and rates, D prints values that
        // may be negative, such as loss differences and delays.
        auto U = [&](const char *label, u32 v) { (void)Append(out, size, &used, "%-28s:%8u\n\r", label, v); };
        auto D = [&](const char *label, i32 v) { (void)Append(out, size, &used, "%-28s:%8d\n\r", label, v); };
        (void)Append(out, size, &used, "call strmUserId %u:\n\r", bd->ulUserId);
        U("original conf call bandwidth", bd->ulCallBandWidth * 1000);
        // Without a channel the rates are shown as 0, although the band may still hold older
        // numbers.
        U("ulVidBandWidth", m->channel != nullptr ? m->configured : 0);
        U("flowctrl main video bandwidth", m->channel != nullptr ? m->current : 0);
        U("ulAuxVidBandWidth", a->channel != nullptr ? a->configured : 0);
        U("flowctrl aux video bandwidth", a->channel != nullptr ? a->current : 0);
        // Bytes of one period of one second, so the factor 8 gives bit/s.
        U("max recv bits persec", bd->maxRecvBytes * 8);
        U("AntiPktLoss", bd->AntiPktLoss);
        U("AutoBandwidth", StreamAutoBandwith());
        U("HaveFlowCtrl", bd->HaveFlowCtrl);
        // Only the four newest entries are shown, although the arrays are longer.
        for (u32 i = 0; i < 4; ++i) {
            char label[40];
            (void)snprintf(label, sizeof(label), "LostRate[%u]", i);
            D(label, bd->LostRate[i]);
        }
        for (u32 i = 0; i < 4; ++i) {
            char label[40];
            (void)snprintf(label, sizeof(label), "vidLostRateLongtermArray[%u]", i);
            D(label, bd->vidLostRateLongtermArray[i]);
        }
        for (u32 i = 0; i < 4; ++i) {
            char label[40];
            (void)snprintf(label, sizeof(label), "Delay[%u]", i);
            D(label, bd->Delay[i]);
        }
        U("FormerAvg", bd->FormerAvg);
        U("LongTermLostNet", bd->longTermLossy);
        D("band state 0(hold) 1(up) -1(down)", bd->BandState);
        U("net type 0(delay) 1(lost) 2(abnormal) 3(butt)", bd->netType);
        U("bIsNetDelayUpdate", bd->bIsNetDelayUpdate);
        U("bIsNetDelayAbnormal", bd->bIsNetDelayAbnormal);
        D("LostRateExceedFormer", bd->LostRateExceedFormer);
        D("LongtermExceedFormer", bd->LongtermExceedFormer);
        D("VidFixedRecvDelay", bd->FixedDelay);
        D("VidFixedRecvJitter", bd->FixedJitter);
        U("NetStatus", bd->NetStatus);
        U("LostStatus", bd->LostStatus);
        U("DelayStatus", bd->DelayStatus);
        U("udwTopBandWidth", bd->udwTopBandWidth);
        U("ulCeilingBand", bd->ulCeilingBand);
        U("ulCurrentTopBand", bd->ulCurrentTopBand);
        U("udwIncBandWidth", bd->udwIncBandWidth);
        U("udwDecBandWidth", bd->udwDecBandWidth);
        U("udwCurBandWidth", bd->udwCurBandWidth);
        U("ZeroLostRateNum", bd->ZeroLostRateNum);
        U("TimerCount", bd->TimerCount);
        U("NetGoodCnt", bd->NetGoodCnt);
        U("bIsAccurateUp", bd->bIsAccurateUp);
        U("AccurateUpCnt", bd->AccurateUpCnt);
        U("main bIsRecvWaitingTMMBN", m->bIsRecvWaitingTMMBN);
        U("main ulTMMBRResendNum", m->ulTMMBRResendNum);
        U("aux bIsRecvWaitingTMMBN", a->bIsRecvWaitingTMMBN);
        U("aux ulTMMBRResendNum", a->ulTMMBRResendNum);
        U("bRTPFlowCtrl", __atomic_load_n(&g_RateCtrlMode, __ATOMIC_RELAXED));
        U("bg_ucFireWallMode", g_strm.sockCfg.localSockMode);
        U("g_bRemoteStgMode", g_strm.sockCfg.remoteSockMode);
    }
    // Also reached when detection is off; used is then still 0 and nothing has been written to the
    // buffer.
    StrmUnlockUser(user);
    return used;
}

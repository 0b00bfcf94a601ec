/*
 * Line retransmission control: once a second, for the video a user sends,
 * how many times a lost packet may be sent again on each send channel and
 * what residual loss the encoder's FEC has to cover. The decision reads the
 * send loss of the video and aux sessions (the worst of the last 15
 * seconds) and the channels' round-trip times, sets each RTP instance's
 * maximum retransmission number and raises a FEC request (event 6) per send
 * channel. In SVC mode the copies and rounds also have to fit the user's
 * rate budget. The latest decision of any user is kept for the debug print.
 * The anti-loss levels and the SVC switch that steer this and the bandwidth
 * detection are set here too.
 *
 * Everything but the print runs under the stream lock, taken through the
 * user or the channel.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "mp_stream_strgy.h"

#include "mp_server_calls.h"
#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "os_log.h"
#include "rtp_layer.h"

StrgyFecLostRecord g_strgyFecLostRecord;

namespace {

const u32 kTraceInfo = 2u;
const u32 kRttBudgetMs = 200u; /* n = 200 / (rtt + 60) */
const u32 kRttBase = 60u;
const u32 kLongRttMs = 99u; /* above: fewer copies and a single round */
const float kMaxCopies = 5.0f;
const float kMaxCopiesLongRtt = 2.0f;
const u32 kMinRounds = 2u;
const float kAntiLossKeepLoss = 20.0f; /* level 3 leaves a loss of at least this to FEC */
const u32 kAntiLossLevelMax = 3u;
const float kBudgetSlack = 0.02f;
const double kSvcZeroBelow = 0.002;
const double kSvcFloor = 0.01;
const float kCostMax = 4294967040.0f; /* the largest float below 2^32 */

u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

/* The largest value of the filled part of a window. */
float WindowMax(const float *window, u32 count)
{
    const u32 n = count < STRM_RETRANS_WINDOW_NUM ? count : STRM_RETRANS_WINDOW_NUM;
    float m = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        m = window[i] > m ? window[i] : m;
    }
    return m;
}

/* Stores this second's send loss of the video and aux sessions; gives the
 * window maxima V and X, with X at least V. */
void StrgyUpdateLossWindow(StrmStrgyLineRetransCtrl *ctrl, float *video, float *aux)
{
    StrmUser *user = ctrl->owner;
    const u32 at = ctrl->count % STRM_RETRANS_WINDOW_NUM;
    ctrl->videoLoss[at] = StrmSessionLoss(&user->sessions[MP_SESSION_VIDEO], MP_DIR_SEND);
    ctrl->auxLoss[at] = StrmSessionLoss(&user->sessions[MP_SESSION_AUX], MP_DIR_SEND);
    ctrl->count++;
    *video = WindowMax(ctrl->videoLoss, ctrl->count);
    const float x = WindowMax(ctrl->auxLoss, ctrl->count);
    *aux = x > *video ? x : *video;
}

void ClearRecord(float video, float aux, u32 count)
{
    memset(&g_strgyFecLostRecord, 0, sizeof(g_strgyFecLostRecord));
    g_strgyFecLostRecord.vidLost = video;
    g_strgyFecLostRecord.auxLost = aux;
    g_strgyFecLostRecord.txnum = count;
}

u32 ConstLostNum(u64 rtp)
{
    u32 run = 0;
    if (RtpGetRecoverInfo(Handle(rtp), &run, 1) == 0) {
        return 0;
    }
    return run;
}

void NotifyFec(StrmSession *session, u32 strmNo, float lossRate, u32 constLostNum)
{
    if (session == nullptr || session->notify == nullptr) {
        return;
    }
    StreamFecAdjust fec{};
    fec.lossRate = lossRate;
    fec.constLostNum = constLostNum;
    session->notify(STREAM_NOTIFY_FEC_REQUEST, strmNo, static_cast<u64>(reinterpret_cast<uintptr_t>(&fec)));
}

/* A send channel as an entry of a decision. */
StrgyRetransChannel BaseEntry(const StrmSession *session, const StrmChannel *channel, float loss)
{
    StrgyRetransChannel e{};
    e.rtp = channel->rtp;
    e.arq = session->nack == 0 ? session->arq : 0;
    e.loss = loss;
    e.strmNo = channel->strmNo;
    e.bandwidth = channel->bandwidth;
    return e;
}

/* The same with the starting copies and rounds of an SVC decision for the
 * channel's round-trip time. */
StrgyRetransChannel MakeEntry(const StrmSession *session, const StrmChannel *channel, float loss)
{
    StrgyRetransChannel e = BaseEntry(session, channel, loss);
    const u32 rtt = RtcpTtl(Handle(channel->rtcp));
    e.retransNum = 1;
    e.retransRtt = 1;
    if (rtt > kLongRttMs) {
        e.maxRetransNum = kMaxCopiesLongRtt;
        e.maxRetranRtt = 1;
    } else {
        u32 rounds = kRttBudgetMs / (rtt + 1);
        rounds = rounds > kMinRounds ? rounds : kMinRounds;
        const u32 allowed = RtpGetMaxAllowRtt();
        e.maxRetransNum = kMaxCopies;
        e.maxRetranRtt = rounds < allowed ? rounds : allowed;
    }
    return e;
}

/* The send channels of a session with an RTP instance and a bandwidth,
 * appended to list (at most STRGY_RETRANS_CHANNEL_MAX in all), the new ones
 * sorted by bandwidth ascending. Gives the number appended. */
u32 strgyRetransGetChannels(StrmSession *session, float loss, StrgyRetransChannel *list, u32 have)
{
    const u32 first = have;
    for (StrmChannel *c = StrmGetChannel(session, MP_DIR_SEND); c != nullptr && have < STRGY_RETRANS_CHANNEL_MAX;
         c = StrmChannelIterator(session, MP_DIR_SEND, c)) {
        if (c->rtp != 0 && c->bandwidth != 0) {
            list[have++] = MakeEntry(session, c, loss);
        }
    }
    qsort(list + first, have - first, sizeof(StrgyRetransChannel), [](const void *a, const void *b) {
        return StrgyCmpChannelRate(static_cast<const StrgyRetransChannel *>(a),
                                   static_cast<const StrgyRetransChannel *>(b));
    });
    return have - first;
}

void AppendRecord(const StrgyRetransChannel &entry, float lostRate, u32 constLostNum)
{
    StrgyFecLostRecord &r = g_strgyFecLostRecord;
    if (r.txnum < STRGY_RETRANS_CHANNEL_MAX) {
        r.entries[r.txnum].channel = entry;
        r.entries[r.txnum].lostRate = lostRate;
        r.entries[r.txnum].constLostNum = constLostNum;
        r.txnum++;
    }
}

void strgyRetransAvcAdjust(StrmStrgyLineRetransCtrl *ctrl, float video, float aux)
{
    StrmUser *user = ctrl->owner;
    ClearRecord(video, aux, 0);
    const u32 types[] = {MP_SESSION_VIDEO, MP_SESSION_AUX};
    for (u32 type : types) {
        StrmSession *session = &user->sessions[type];
        const float loss = type == MP_SESSION_VIDEO ? video : aux;
        for (StrmChannel *c = StrmGetChannel(session, MP_DIR_SEND); c != nullptr;
             c = StrmChannelIterator(session, MP_DIR_SEND, c)) {
            if (c->rtp == 0) {
                continue;
            }
            const u32 rtt = RtcpTtl(Handle(c->rtcp));
            u32 n = kRttBudgetMs / (rtt + kRttBase);
            n = n > 0 ? n : 1;
            (void)RtpSetMaxRetransNum(Handle(c->rtp), n);
            double residual;
            if (session->nack == 0 || (loss >= kAntiLossKeepLoss && ctrl->sendAntiLoss == kAntiLossLevelMax)) {
                residual = loss;
            } else {
                residual = pow(static_cast<double>(loss) / 100.0, static_cast<double>(n)) * 100.0;
            }
            const u32 constLost = ConstLostNum(c->rtp);
            StrgyRetransChannel entry = BaseEntry(session, c, loss);
            entry.maxRetransNum = static_cast<float>(n);
            AppendRecord(entry, static_cast<float>(residual), constLost);
            // Every adjustment of a running stream notifies: traced once a
            // minute with the count of the others.
            static OsLogRepeat notified;
            u32 held = 0;
            if (OsLogRepeatPassEvery(&notified, OS_LOG_STEADY_PERIOD_MS, &held) != 0 && held == 0) {
                StrmTrace(kTraceInfo,
                          "[%-5d][%s]notify stm %#x fec constLostNum %u lossRate %f orginLossRate %f retransNum %f "
                          "ttl %u\r\n",
                          __LINE__, __func__, c->strmNo, constLost, residual, static_cast<double>(loss),
                          static_cast<double>(entry.maxRetransNum), rtt);
            } else if (held != 0) {
                StrmTrace(kTraceInfo,
                          "[%-5d][%s]notify stm %#x fec constLostNum %u lossRate %f orginLossRate %f retransNum %f "
                          "ttl %u" OS_LOG_REPEAT_SUFFIX "\r\n",
                          __LINE__, __func__, c->strmNo, constLost, residual, static_cast<double>(loss),
                          static_cast<double>(entry.maxRetransNum), rtt, held);
            }
            NotifyFec(session, c->strmNo, static_cast<float>(residual), constLost);
        }
    }
}

/* Fits the entries' copies and rounds into the budget: grows every entry a
 * step at a time while the total fits, takes back from the last one while it
 * does not. */
void FitBudget(StrgyRetransChannel *list, u32 n, u32 audio, u32 budget)
{
    u32 saturated = 0;
    do {
        u64 total = audio;
        for (u32 i = 0; i < n; ++i) {
            total += StrgyRetransCost(&list[i]);
        }
        if (total <= budget) {
            for (u32 i = 0; i < n; ++i) {
                StrgyRetransChannel &e = list[i];
                if (e.retransRtt < e.maxRetranRtt) {
                    e.retransRtt++;
                } else if (static_cast<float>(e.retransNum) < e.maxRetransNum) {
                    e.retransNum++;
                } else {
                    saturated++;
                }
            }
            continue;
        }
        if (static_cast<float>(total - budget) < kBudgetSlack * static_cast<float>(total)) {
            return;
        }
        StrgyRetransChannel &last = list[n - 1];
        if (last.retransNum < last.retransRtt) {
            last.retransRtt--;
            last.maxRetranRtt = last.retransRtt;
        } else if (last.retransNum <= (last.retransRtt != 0 ? 1u : 0u)) {
            return;
        } else {
            last.retransNum--;
            last.maxRetransNum = static_cast<float>(last.retransNum);
        }
    } while (saturated < n);
}

void strgyRetransSvcAdjust(StrmStrgyLineRetransCtrl *ctrl, float video, float aux)
{
    StrmUser *user = ctrl->owner;
    StrgyRetransChannel list[STRGY_RETRANS_CHANNEL_MAX];
    u32 audio = 0;
    if (strgyRetransGetChannels(&user->sessions[MP_SESSION_AUDIO], 0.0f, list, 0) != 0) {
        audio = list[0].bandwidth;
    }
    u32 n = strgyRetransGetChannels(&user->sessions[MP_SESSION_AUX], aux, list, 0);
    n += strgyRetransGetChannels(&user->sessions[MP_SESSION_VIDEO], video, list, n);
    if (n == 0) {
        ClearRecord(video, aux, 0);
        return;
    }
    FitBudget(list, n, audio, user->maxBandwidthPerSec);
    ClearRecord(video, aux, n);
    StrmSession *videoSession = &user->sessions[MP_SESSION_VIDEO];
    for (u32 i = 0; i < n; ++i) {
        StrgyFecLostEntry &out = g_strgyFecLostRecord.entries[i];
        const StrgyRetransChannel &e = list[i];
        (void)RtpSetMaxRetransNum(Handle(e.rtp), e.retransNum);
        double residual;
        if (e.loss >= kAntiLossKeepLoss && ctrl->sendAntiLoss == kAntiLossLevelMax) {
            residual = e.loss;
        } else {
            residual =
                pow(static_cast<double>(e.loss) / 100.0, 1.0 + static_cast<double>(e.retransNum) * e.retransRtt) *
                100.0;
        }
        if (residual < kSvcZeroBelow) {
            residual = 0.0;
        } else if (residual < kSvcFloor) {
            residual = kSvcFloor;
        }
        out.channel = e;
        out.lostRate = static_cast<float>(residual);
        out.constLostNum = ConstLostNum(e.rtp);
        StrmTrace(kTraceInfo,
                  "[%-5d][%s]notify svc stm %#x fec constLostNum %u lossRate %f orginLossRate %f retransNum %f "
                  "ttl %u\r\n",
                  __LINE__, __func__, e.strmNo, out.constLostNum, residual, static_cast<double>(e.loss),
                  static_cast<double>(e.retransNum), e.retransRtt);
        NotifyFec(videoSession, e.strmNo, out.lostRate, out.constLostNum);
    }
}

void StrgyRetransTimer(u64 arg, void *, u32)
{
    StrgyRetransAdjust(reinterpret_cast<StrmStrgyLineRetransCtrl *>(static_cast<uintptr_t>(arg)));
}

/* The channel of a stream number, locked; null when there is none. */
StrmChannel *LockedChannel(u32 strmNo)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return nullptr;
    }
    return channel;
}

}  // namespace

u32 StrgyRetransCost(const StrgyRetransChannel *entry)
{
    const float p = entry->loss / 100.0f;
    float sum = 0.0f;
    float power = 1.0f;
    for (u32 k = 0; k < entry->retransRtt; ++k) {
        power *= p;
        sum += power;
    }
    const float cost = static_cast<float>(entry->bandwidth) * (1.0f + static_cast<float>(entry->retransNum) * sum);
    // A bandwidth near the top of u32 must not overflow the conversion.
    return cost <= kCostMax ? static_cast<u32>(cost) : 0xFFFFFFFFu;
}

int StrgyCmpChannelRate(const StrgyRetransChannel *a, const StrgyRetransChannel *b)
{
    return a->bandwidth < b->bandwidth ? -1 : (a->bandwidth > b->bandwidth ? 1 : 0);
}

void StrmStrgyInitLineRetransCtrl(StrmStrgyLineRetransCtrl *ctrl, StrmUser *user)
{
    if (ctrl == nullptr) {
        return;
    }
    memset(ctrl, 0, sizeof(*ctrl));
    ctrl->owner = user;
    ctrl->timer = StrmStartTimer(StrgyRetransTimer, STRGY_RETRANS_PERIOD_MS,
                                 static_cast<u64>(reinterpret_cast<uintptr_t>(ctrl)), nullptr, 0);
}

void StrmStrgyDeinitLineRetransCtrl(StrmStrgyLineRetransCtrl *ctrl)
{
    if (ctrl == nullptr) {
        return;
    }
    StrmStopTimer(&ctrl->timer);
    memset(ctrl, 0, sizeof(*ctrl));
}

void StrgyRetransAdjust(StrmStrgyLineRetransCtrl *ctrl)
{
    StrmUser *user = ctrl != nullptr ? ctrl->owner : nullptr;
    if (user == nullptr || !StrmLockUser(user)) {
        return;
    }
    if (ctrl->owner != user) {
        StrmUnlockUser(user);  // cleaned while the timer waited for the lock
        return;
    }
    float video = 0.0f;
    float aux = 0.0f;
    StrgyUpdateLossWindow(ctrl, &video, &aux);
    if (StrmStrgyIsSvcMode(user->bandDetect) != 0) {
        strgyRetransSvcAdjust(ctrl, video, aux);
    } else {
        strgyRetransAvcAdjust(ctrl, video, aux);
    }
    StrmUnlockUser(user);
}

u32 StrgyAntiLossLevel(u32 level)
{
    return level < kAntiLossLevelMax ? level + 1 : 0;
}

u8 StrmStrgyIsSvcMode(const StrmStrgyBdDetect *bd)
{
    return bd != nullptr ? bd->svcMode : 0;
}

u32 StreamStrgySetAutoDownAntiLossAlg(u32 strmNo, u32 antiLoss)
{
    StrmChannel *channel = LockedChannel(strmNo);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    StrmSession *session = channel->owner;
    StrmUser *user = session != nullptr ? session->owner : nullptr;
    const u32 level = StrgyAntiLossLevel(antiLoss);
    if (user != nullptr && MP_STRM_TYPE(strmNo) != MP_SESSION_AUDIO) {
        if (MP_STRM_DIR(strmNo) == MP_DIR_RECV && user->userType == MP_USER_CONF && user->bandDetect != nullptr) {
            user->bandDetect->AntiPktLoss = level;
        } else if (MP_STRM_DIR(strmNo) == MP_DIR_SEND) {
            user->lineRetrans.sendAntiLoss = level;
        }
    }
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamStrgyEnableSvcMode(u32 strmNo, u8 on)
{
    StrmChannel *channel = LockedChannel(strmNo);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    StrmUser *user = channel->owner != nullptr ? channel->owner->owner : nullptr;
    if (user != nullptr && user->bandDetect != nullptr) {
        user->bandDetect->svcMode = on;
    }
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StrgyPrintFecLostRecord(char *out, u32 size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    // A copy taken under the stream lock, so that a decision running now
    // cannot tear what is printed.
    StrgyFecLostRecord r;
    (void)OsMutexLock(&g_strm.lock);
    r = g_strgyFecLostRecord;
    (void)OsMutexUnLock(&g_strm.lock);
    u32 n = RtpUtilStringCat(out, size, "FecLostRecord\nvidLost=%f,auxLost=%f txnum:%d\n\r",
                             static_cast<double>(r.vidLost), static_cast<double>(r.auxLost), static_cast<int>(r.txnum));
    const u32 count = r.txnum < STRGY_RETRANS_CHANNEL_MAX ? r.txnum : STRGY_RETRANS_CHANNEL_MAX;
    for (u32 i = 0; i < count; ++i) {
        const StrgyFecLostEntry &e = r.entries[i];
        n +=
            RtpUtilStringCat(out, size,
                             "hdl=%#x, lostRate=%f, constLostNum=%u\n\rmaxLoss=%f, maxRetranRtt=%u,maxRetransNum=%f\n\r"
                             "retransRtt=%u,retransNum=%u\n\r",
                             Handle(e.channel.rtp), static_cast<double>(e.lostRate), e.constLostNum,
                             static_cast<double>(e.channel.loss), e.channel.maxRetranRtt,
                             static_cast<double>(e.channel.maxRetransNum), e.channel.retransRtt, e.channel.retransNum);
    }
    return n;
}

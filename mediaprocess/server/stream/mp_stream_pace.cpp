/*
 * Send-rate modes, the user rate limit and the paced send tick. The send
 * loop advances every transport, then runs one tick per user: RTCP and
 * audio go out without limit, video and aux only within a budget that grows
 * with the elapsed time at the user's per-10 ms rate, while a burst second
 * caps what one second may carry at the user's rate limit. A wiredless
 * user has no user budget: its video and aux ports hold the bit rate their
 * channels set through the transport's own limiter. Amounts are millibits,
 * as the transports count them (TRANS_COST_UNIT per byte).
 */
#include "mp_stream_strgy.h"

#include "media_process_log.h"
#include "rtp_layer.h"

// Decides how much each user may send in a tick and carries it out. A limit set for a user is
// turned into a per-second and a per-10 ms rate through the factor table, and StrmUserSendPaced
// multiplies the latter by the elapsed time to get its budget. What a tick sends beyond the budget
// stays in the user's pacing array and is taken off later ticks. The mode that selects the factors
// is one global for all users, written again by each user's tick. StrmStreamSendDue and
// StrmStreamQueueReadable decide earlier, per stream, whether a send queue is read at all.
#define MP_LOG_SOURCE "mp_stream_pace"

u32 g_RateCtrlMode = STRM_RATE_MODE_LOOSE;

namespace {

const u32 kNoBound = 0xFFFFFFFFu;

struct RateRow {
    u32 mode;
    u32 bound;     /* kbit/s */
    u32 perSecond; /* percent */
    u32 per10Ms;   /* percent */
};

// Within a mode the bounds must rise, because the first that holds the rate wins. In loose mode
// 800 passes over 768 and takes the 1024 row: 120 and 400 percent, so 960 and 3200. The nolimit
// mode has no rows.
const RateRow kRateRows[] = {
    {STRM_RATE_MODE_LOOSE, 256, 150, 1200},      {STRM_RATE_MODE_LOOSE, 384, 150, 1000},
    {STRM_RATE_MODE_LOOSE, 512, 150, 700},       {STRM_RATE_MODE_LOOSE, 768, 150, 600},
    {STRM_RATE_MODE_LOOSE, 1024, 120, 400},      {STRM_RATE_MODE_LOOSE, 1920, 120, 400},
    {STRM_RATE_MODE_LOOSE, 2880, 120, 300},      {STRM_RATE_MODE_LOOSE, 3840, 110, 300},
    {STRM_RATE_MODE_LOOSE, 6000, 110, 250},      {STRM_RATE_MODE_LOOSE, kNoBound, 110, 250},
    {STRM_RATE_MODE_PRECISE, 256, 120, 1200},    {STRM_RATE_MODE_PRECISE, 384, 120, 1000},
    {STRM_RATE_MODE_PRECISE, 512, 120, 700},     {STRM_RATE_MODE_PRECISE, 768, 120, 600},
    {STRM_RATE_MODE_PRECISE, 1024, 110, 400},    {STRM_RATE_MODE_PRECISE, 1920, 110, 400},
    {STRM_RATE_MODE_PRECISE, 2880, 110, 300},    {STRM_RATE_MODE_PRECISE, 3840, 100, 350},
    {STRM_RATE_MODE_PRECISE, 6000, 100, 250},    {STRM_RATE_MODE_PRECISE, kNoBound, 100, 250},
    {STRM_RATE_MODE_STRICT, kNoBound, 100, 100},
};
static_assert(sizeof(kRateRows) / sizeof(kRateRows[0]) == 21, "21 rows of rate factors");

const char *const kModeNames[STRM_RATE_MODE_NUM] = {"loose", "precise", "strict", "nolimit"};

/* The first row of the current mode whose bound holds rate; none for a
 * mode without rows. */
const RateRow *FindRow(u32 rate)
{
    // Read once, so a mode change by another thread cannot mix two modes' rows in one search.
    const u32 mode = __atomic_load_n(&g_RateCtrlMode, __ATOMIC_RELAXED);
    for (const RateRow &row : kRateRows) {
        if (row.mode == mode && row.bound >= rate) {
            return &row;
        }
    }
    return nullptr;
}

u32 Scale(u32 rate, u32 percent)
{
    // The product needs 64 bits: 20000000 at 250 percent is 5000000000 before the division.
    // Fractions are cut, so 333 at 150 percent gives 499.
    return static_cast<u32>(static_cast<u64>(rate) * percent / 100u);
}

// The three fields change together, and both derived rates come from the plain limit. They keep
// the factors of the mode in force at this moment: 1000 in loose mode gives 1200 and 4000.
void DeriveRates(StrmUser *user, u32 bandwidth)
{
    user->maxBandwidth = bandwidth;
    user->maxBandwidthPerSec = StrmStrgyMultiplierRate(bandwidth);
    user->maxBandwidthPer10Ms = StrmStrgyMultiplierRatePer10Ms(bandwidth);
}

u32 TransHandle(const StrmTransRef &ref)
{
    // 0 stands for no transport, also when a slot without references still has an old handle.
    return ref.refs != 0 ? static_cast<u32>(ref.handle) : 0u;
}

/* Sends everything the referenced RTCP transports of the sessions hold,
 * slot by slot. */
void FlushRtcp(StrmSession *const *sessions, u32 n)
{
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        for (u32 s = 0; s < n; ++s) {
            const u32 h = TransHandle(sessions[s]->rtcpTrans[i]);
            if (h != 0) {
                (void)TransportSendData2Network(h, 0, TRANS_PORT_TYPE_OTHER);
            }
        }
    }
}

/* Sends everything the referenced RTP transports of the session hold; what
 * was sent. */
i64 FlushRtp(StrmSession *session)
{
    i64 sent = 0;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        const u32 h = TransHandle(session->rtpTrans[i]);
        if (h != 0) {
            sent += TransportSendData2Network(h, 0, session->mediaType);
        }
    }
    return sent;
}

}  // namespace

u32 StrmSetStrgyRateMode(u32 mode)
{
    if (mode >= STRM_RATE_MODE_NUM) {
        return MP_RESULT_FAIL;
    }
    // the send thread stores the mode too, at every tick
    const u32 now = __atomic_load_n(&g_RateCtrlMode, __ATOMIC_RELAXED);
    const u32 old = now < STRM_RATE_MODE_NUM ? now : STRM_RATE_MODE_LOOSE;
    StrmTrace(3, "[%-5d][%s]Modify rate mode from %s to %s\r\n", __LINE__, __func__, kModeNames[old], kModeNames[mode]);
    __atomic_store_n(&g_RateCtrlMode, mode, __ATOMIC_RELAXED);
    return MP_RESULT_OK;
}

u32 StrmStrgyMultiplierRate(u32 rate)
{
    const RateRow *row = FindRow(rate);
    // Without a row, as in nolimit mode, the rate comes back unchanged.
    return row != nullptr ? Scale(rate, row->perSecond) : rate;
}

u32 StrmStrgyMultiplierRatePer10Ms(u32 rate)
{
    const RateRow *row = FindRow(rate);
    return row != nullptr ? Scale(rate, row->per10Ms) : rate;
}

u32 StreamSetMaxUserBandwidth(u32 userId, u32 bandwidth)
{
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found userid %u", userId);
        return MP_RESULT_FAIL;
    }
    // A 0 does not clear a limit that is already set; a non-zero value replaces it, whether higher
    // or lower.
    if (user->maxBandwidth == 0 || bandwidth != 0) {
        DeriveRates(user, bandwidth);
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

void StrmUpdateMaxUserBandwidth(StrmUser *user, u32 bandwidth)
{
    // Raises the limit and never lowers it. No lock is taken here, unlike in
    // StreamSetMaxUserBandwidth.
    if (user != nullptr && bandwidth > user->maxBandwidth) {
        DeriveRates(user, bandwidth);
    }
}

void StrmTransportTicks(u32 elapsedUs)
{
    TransportManagerEntry entries[TRANS_MANAGER_MAX];
    const u32 n = TransportGetTransports(entries, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL);
    for (u32 i = 0; i < n; ++i) {
        TransportTicks(static_cast<u32>(entries[i].transport), elapsedUs);
    }
}

void StrmUserSendNoLimit(StrmUser *user)
{
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        StrmSession *session = &user->sessions[s];
        for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
            const u32 rtcp = TransHandle(session->rtcpTrans[i]);
            if (rtcp != 0) {
                (void)TransportSendData2Network(rtcp, 0, TRANS_PORT_TYPE_OTHER);
            }
            const u32 rtp = TransHandle(session->rtpTrans[i]);
            if (rtp != 0) {
                (void)TransportSendData2Network(rtp, 0, session->mediaType);
            }
        }
    }
}

void StrmUserSendWiredless(StrmUser *user, u32 elapsedUs)
{
    // The round's elapsed time is signed; a longer stall gets the longest.
    const i32 elapsed = elapsedUs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(elapsedUs);
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        StrmSession *session = &user->sessions[s];
        // Held ports are given the elapsed time as their allowance and skip a round in which none
        // passed; RTCP and the other sessions pass -1 and go out even then.
        const bool held = session->mediaType == MP_SESSION_VIDEO || session->mediaType == MP_SESSION_AUX;
        for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
            const u32 rtcp = TransHandle(session->rtcpTrans[i]);
            if (rtcp != 0) {
                (void)TransportSendData2Network(rtcp, -1, TRANS_PORT_TYPE_OTHER);
            }
            const u32 rtp = TransHandle(session->rtpTrans[i]);
            // No time, no budget: a round of 0 would send without limit.
            if (rtp != 0 && !(held && elapsed == 0)) {
                (void)TransportSendData2Network(rtp, held ? elapsed : -1, session->mediaType);
            }
        }
    }
}

u32 StrmSetChannelRtpBandwidth(u32 rtp, const StrmUser *user, u32 strmNo, u32 bitrate)
{
    const u32 ret = RtpSetBandwidth(rtp, bitrate);
    const u32 type = MP_STRM_TYPE(strmNo);
    // Only the streams that StrmUserSendWiredless holds to their own bit rate get a burst rate as
    // well. A failed or zero rate sets none.
    if (ret == MP_RESULT_OK && bitrate != 0 && user != nullptr && user->userType == MP_USER_WIREDLESS &&
        MP_STRM_DIR(strmNo) == MP_DIR_SEND && (type == MP_SESSION_VIDEO || type == MP_SESSION_AUX)) {
        const u64 burst = static_cast<u64>(bitrate) * STRM_WIREDLESS_BURST_FACTOR;
        (void)RtpSetBurstyBandwidth(rtp, burst < STRM_WIREDLESS_BURST_MAX_KBPS ? static_cast<u32>(burst)
                                                                                : STRM_WIREDLESS_BURST_MAX_KBPS);
    }
    return ret;
}

void StrmUserSendPaced(StrmUser *user, u32 elapsedUs)
{
    // References into the user's record, so the state lives on to the next tick: carry is the
    // amount sent beyond earlier budgets, burstTime the microseconds since a burst began, with 0
    // for no burst.
    i64 &carry = user->pacing[STRM_PACE_CARRY];
    i64 &burstTime = user->pacing[STRM_PACE_BURST_TIME];
    i64 &burstAmount = user->pacing[STRM_PACE_BURST_AMOUNT];
    i64 &burstCount = user->pacing[STRM_PACE_BURST_COUNT];
    StrmSession *audio = &user->sessions[MP_SESSION_AUDIO];
    StrmSession *video = &user->sessions[MP_SESSION_VIDEO];
    StrmSession *aux = &user->sessions[MP_SESSION_AUX];

    user->lastSendPassUs = elapsedUs;
    // The end of a burst second also forgives the carry, so sending restarts with a full budget.
    // This tick's time is not added, since 0 has to mean that no burst runs.
    if (burstTime > STRM_PACE_BURST_SECOND_US) {
        burstTime = 0;
        burstAmount = 0;
        carry = 0;
    } else if (burstTime > 0) {
        burstTime += elapsedUs;
    }
    StrmSession *const rtcpOrder[] = {audio, aux, video};
    FlushRtcp(rtcpOrder, 3);
    // Audio is sent without asking the budget but is charged to it, so heavy audio leaves less for
    // aux and video.
    const i64 audioSent = FlushRtp(audio);
    carry += audioSent;
    if (burstTime > 0) {
        burstAmount += audioSent;
    }
    // 64 bits: a long stall at a high rate would wrap a 32-bit budget.
    const i64 budget = static_cast<i64>(elapsedUs) * user->maxBandwidthPer10Ms;
    const i64 secondCap = static_cast<i64>(user->maxBandwidthPerSec) * STRM_PACE_MILLIBITS_PER_KBIT_SEC;
    i64 allowance = 0;
    if (carry < budget) {
        allowance = budget - carry;
        if (burstTime > 0) {
            // In a burst the rest of the second's cap is a further bound and the smaller one
            // holds: with 5000000 left in the tick and 2000000 in the second, 2000000 may go.
            allowance = burstAmount > secondCap
                            ? 0
                            : (allowance < secondCap - burstAmount ? allowance : secondCap - burstAmount);
        }
    }
    if (allowance > 0) {
        i64 sent = 0;
        // Both sessions draw on the one allowance, which is passed by address; in each slot aux is
        // served before video.
        for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
            const u32 auxTrans = TransHandle(aux->rtpTrans[i]);
            if (auxTrans != 0) {
                sent += TransportWriteExtraBits(auxTrans, &allowance, MP_SESSION_AUX);
            }
            const u32 videoTrans = TransHandle(video->rtpTrans[i]);
            if (videoTrans != 0) {
                sent += TransportWriteExtraBits(videoTrans, &allowance, MP_SESSION_VIDEO);
            }
        }
        carry += sent;
        if (burstTime > 0) {
            burstAmount += sent;
        }
    }
    // An overdraft is carried on: 10000000 sent on a budget of 8000000 takes 2000000 from the next
    // tick. The first one opens a burst second charged with this tick's budget. An underspent tick
    // resets carry to 0, so unused budget is not saved up.
    if (carry > budget) {
        if (burstTime == 0) {
            burstTime = elapsedUs;
            burstAmount += budget;
            burstCount += 1;
        }
        carry -= budget;
    } else {
        carry = 0;
    }
}

void StrmUserSendTick(StrmUser *user, u32 elapsedUs)
{
    if (user->userType == MP_USER_WIREDLESS) {
        __atomic_store_n(&g_RateCtrlMode, static_cast<u32>(STRM_RATE_MODE_NOLIMIT), __ATOMIC_RELAXED);
        StrmUserSendWiredless(user, elapsedUs);
    } else {
        __atomic_store_n(&g_RateCtrlMode, static_cast<u32>(STRM_RATE_MODE_LOOSE), __ATOMIC_RELAXED);
        StrmUserSendPaced(user, elapsedUs);
    }
}

u32 StrmStreamQueueReadable(u32 strmNo)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr) {
        return 0;
    }
    if (channel->enabled != 0) {
        return 1;
    }
    const StrmSession *session = channel->owner;
    const StrmUser *user = session != nullptr ? session->owner : nullptr;
    // A disabled stream still has its queue read, except for the screen user's, whose packets stay
    // queued.
    return user != nullptr && user->userType == MP_USER_SCREEN ? 0u : 1u;
}

u32 StrmStreamSendDue(u32 strmNo, u32 elapsedUs)
{
    if (elapsedUs >= STRM_SEND_GATE_TICK_US || RtpUtilGetProduct() == STRM_PRODUCT_DEFAULT) {
        return 1;
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || MP_STRM_TYPE(strmNo) == MP_SESSION_AUDIO) {
        return 1;
    }
    // Each call adds time, so a stream may ask only once per tick. With the gate 500 us short of
    // the period, a 2000 us tick opens it and leaves 1500 us for the next period, which keeps the
    // average rate.
    channel->sendGateUs += elapsedUs;
    if (channel->sendGateUs > STRM_SEND_GATE_PERIOD_US) {
        channel->sendGateUs -= STRM_SEND_GATE_PERIOD_US;
        return 1;
    }
    return 0;
}

/*
 * Transmit-queue control: once a period every enabled video or aux send
 * channel looks at its RTP send queue. A queue whose smallest length keeps
 * rising moves the reduction level up, one that empties moves it down; the
 * search halves the distance to levels tried recently. Each period the
 * channel's session is asked (event 5) for the channel's bandwidth less the
 * level, so a request never drops below 21 % of the bandwidth.
 */
#include <cstddef>
#include <string.h>

#include "mp_stream_strgy.h"

#include "media_process_log.h"
#include "os_mem.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_txq"

namespace {

const u32 kMaxLevel = STRM_TXQ_LEVEL_NUM - 1;

bool Marked(const StrmStrgyTxQCtrl *ctrl, u32 level)
{
    return ctrl->marks[level] == level;
}

void Mark(StrmStrgyTxQCtrl *ctrl, u32 level)
{
    ctrl->marks[level] = level;
}

/* The nearest marked level above c (below STRM_TXQ_LEVEL_NUM), or below c
 * down to 1; 0 for none. */
u32 NearestMarked(const StrmStrgyTxQCtrl *ctrl, u32 c, bool up)
{
    if (up) {
        for (u32 m = c + 1; m < STRM_TXQ_LEVEL_NUM; ++m) {
            if (Marked(ctrl, m)) {
                return m;
            }
        }
        return 0;
    }
    if (c < 2) {
        return 0;
    }
    for (u32 m = c - 1; m >= 1; --m) {
        if (Marked(ctrl, m)) {
            return m;
        }
    }
    return 0;
}

}  // namespace

i32 StrgyTxQTrend(StrmStrgyTxQCtrl *ctrl, u32 sample)
{
    if (ctrl->sampleCount < STRM_TXQ_SAMPLE_NUM) {
        ctrl->samples[ctrl->sampleCount++] = sample;
    }
    if (ctrl->sampleCount < STRM_TXQ_SAMPLE_NUM) {
        return -1;
    }
    const u32 *s = ctrl->samples;
    const i32 rising = s[0] < s[1] && s[1] < s[2] ? 1 : 0;
    ctrl->samples[0] = s[1];
    ctrl->samples[1] = s[2];
    ctrl->sampleCount = STRM_TXQ_SAMPLE_NUM - 1;
    return rising;
}

void StrgyTxQStepLevel(StrmStrgyTxQCtrl *ctrl, i32 step)
{
    if (ctrl->marks == nullptr) {
        return;
    }
    const bool up = step > 0;
    const u32 c = ctrl->level;
    const u32 m = NearestMarked(ctrl, c, up);
    i64 next = 0;
    if (m != 0) {
        next = (static_cast<i64>(c) + m) / 2;
        if (next == c) {
            next = up ? c + 1 : (c == 0 ? 0 : c - 1);
        }
    } else {
        next = static_cast<i64>(c) + step;
    }
    if (next < 0) {
        next = 0;
    }
    if (next > kMaxLevel) {
        next = kMaxLevel;
    }
    const u32 level = static_cast<u32>(next);
    ctrl->level = level;
    Mark(ctrl, level);
    if (level == c) {
        return;
    }
    ctrl->history[ctrl->historyCount++] = level;
    if (ctrl->historyCount == STRM_TXQ_HISTORY_NUM) {
        memset(ctrl->marks, 0, sizeof(u32) * STRM_TXQ_LEVEL_NUM);
        for (u32 h : ctrl->history) {
            Mark(ctrl, h);
        }
        ctrl->historyCount = 0;
    }
}

void StrgyTxQCtrlTimer(u64 arg, void *, u32)
{
    StrmStrgyTxQCtrl *ctrl = reinterpret_cast<StrmStrgyTxQCtrl *>(static_cast<uintptr_t>(arg));
    // The channel word is read before its lock is known: a release on another
    // task may be clearing it meanwhile, so it is read and written atomically.
    StrmChannel *channel = ctrl != nullptr ? __atomic_load_n(&ctrl->channel, __ATOMIC_ACQUIRE) : nullptr;
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return;
    }
    if (__atomic_load_n(&ctrl->channel, __ATOMIC_ACQUIRE) != channel) {
        StrmUnlockChannel(channel);  // released while the tick waited for the lock
        return;
    }
    RtpQPktInfo info{};
    if (RtpGetQPktInfo(static_cast<u32>(channel->rtp), &info) == 0) {
        const i32 trend = StrgyTxQTrend(ctrl, info.min);
        if (trend == 1) {
            StrgyTxQStepLevel(ctrl, STRM_TXQ_STEP);
        } else if (trend == 0 && info.min == 0) {
            StrgyTxQStepLevel(ctrl, -STRM_TXQ_STEP);
        }
    }
    u32 rate = static_cast<u32>(static_cast<u64>(100u - ctrl->level) * channel->bandwidth / 100u);
    StrmSession *session = channel->owner;
    if (session != nullptr && session->notify != nullptr) {
        session->notify(STREAM_NOTIFY_REDUCE_BITRATE, channel->strmNo,
                        static_cast<u64>(reinterpret_cast<uintptr_t>(&rate)));
    }
    StrmUnlockChannel(channel);
}

void StrmStrgyDeinitTxQCtrl(StrmStrgyTxQCtrl *ctrl)
{
    if (ctrl == nullptr) {
        return;
    }
    __atomic_store_n(&ctrl->channel, nullptr, __ATOMIC_RELEASE);
    StrmStopTimer(&ctrl->timer);
    if (ctrl->marks != nullptr) {
        OsMemFree(ctrl->marks);
    }
    // Everything after the channel word, which stays null.
    const size_t rest = offsetof(StrmStrgyTxQCtrl, timer);
    memset(reinterpret_cast<char *>(ctrl) + rest, 0, sizeof(*ctrl) - rest);
}

void StrmStrgyInitTxQCtrl(StrmStrgyTxQCtrl *ctrl, StrmChannel *channel, u32 periodSec)
{
    StrmStrgyDeinitTxQCtrl(ctrl);
    ctrl->levelCount = STRM_TXQ_LEVEL_NUM;
    ctrl->marks =
        static_cast<u32 *>(OsMemMallocSetCharMon(sizeof(u32) * STRM_TXQ_LEVEL_NUM, 0, 0, 0, __LINE__, __FILE__));
    if (ctrl->marks == nullptr) {
        MP_LOG(MP_LOG_ERROR, "alloc tx queue marks error");
        return;
    }
    memset(ctrl->marks, 0, sizeof(u32) * STRM_TXQ_LEVEL_NUM);
    __atomic_store_n(&ctrl->channel, channel, __ATOMIC_RELEASE);
    ctrl->timer = StrmStartTimer(StrgyTxQCtrlTimer, periodSec * 1000u,
                                 static_cast<u64>(reinterpret_cast<uintptr_t>(ctrl)), nullptr, 0);
    StrgyTxQCtrlTimer(static_cast<u64>(reinterpret_cast<uintptr_t>(ctrl)), nullptr, 0);
}

void StrmStrgyInitTxQueueCtrl(StrmChannel *channel)
{
    StrmStrgyInitTxQCtrl(&channel->txQueue, channel, STRM_TXQ_PERIOD_SEC);
}

void StrmStrgyReleaseTxQueueCtrl(StrmChannel *channel)
{
    StrmStrgyDeinitTxQCtrl(&channel->txQueue);
}

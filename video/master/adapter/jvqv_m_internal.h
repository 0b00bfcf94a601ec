/*
 * What the files of the codec control adapter share and nobody else uses:
 * trace shorthands with the fixed refusal texts.
 */
#ifndef JVQV_M_INTERNAL_H
#define JVQV_M_INTERNAL_H

#include "jvqv_debug_cmd.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"

#define ADP_ERR(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define ADP_WARN(...) JVQV_TRACE(JVQV_TRACE_WARNING, __VA_ARGS__)
#define ADP_INFO(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define ADP_NULL(name) ADP_ERR("%s is NULL!", (name))
#define ADP_LIMIT(name, value, bound, boundValue) \
    ADP_ERR("%s (%u) exceeds the limit (%s)(%u)!", (name), (unsigned)(value), (bound), (unsigned)(boundValue))
#define ADP_LIMIT_SET(name, value, bound) ADP_ERR("%s (%u) exceeds the limit (%s)!", (name), (unsigned)(value), (bound))

inline bool AdpIsEncStm(u32 stmNo) { return stmNo >= VIDEO_ENC_STREAM_BEGIN && stmNo <= VIDEO_ENC_STREAM_END; }

/* ---- jvqv_ctrl_adp_ops.cpp ---- */
/* Sends a message without a buffer (head words 0 and 24) from one task to another on the local CPU; the send's
 * result. AdpPostLocal answers any failure as 1. */
u32 AdpSendLocal(u32 fromTask, u32 toTask, u16 msgId, u16 subId, u64 param1, u64 param2);
u32 AdpPostLocal(u32 fromTask, u32 toTask, u16 msgId, u16 subId, u64 param1, u64 param2);
/* ---- jvqv_ctrl_adp_enc.cpp ---- */
/* Main control's conference semaphore for one scope; Release ends it early. */
class AdpConfLock {
public:
    AdpConfLock() { JVQV_sm_p(&m_stJvqvMcConfSem); }
    ~AdpConfLock() { Release(); }
    AdpConfLock(const AdpConfLock &) = delete;
    AdpConfLock &operator=(const AdpConfLock &) = delete;
    void Release()
    {
        if (held_) {
            held_ = false;
            JVQV_sm_v(&m_stJvqvMcConfSem);
        }
    }

private:
    bool held_ = true;
};

/* ---- jvqv_m_main_stream.cpp ---- */
/* The wallpaper records of streams 29 and 30, by position 0 or 1 (no trace). */
VIDEO_S_STM_DEC_INFO *AdpWallpaperRecord(u32 index);

/* An inner message from VCTL to VCTL on the local CPU; the send's result. */
inline u32 AdpPostToVctl(u16 msgId, u16 subId, u64 param1, u32 param2)
{
    return AdpSendLocal(TASKIDX_VCTL, TASKIDX_VCTL, msgId, subId, param1, param2);
}

#endif /* JVQV_M_INTERNAL_H */

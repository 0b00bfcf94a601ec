/*
 * What the files of the codec control adapter share and nobody else uses:
 * trace shorthands with the fixed refusal texts.
 */
#ifndef JVQV_M_INTERNAL_H
#define JVQV_M_INTERNAL_H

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

/* Posts a plain message (head words 0 and 24) between two tasks of the local CPU; the send result. */
u32 AdpSendInner(u32 sender, u32 receiver, u16 id, u16 sub, u64 p1, u64 p2);

/* ---- jvqv_m_main_stream.cpp ---- */
/* The wallpaper records of streams 29 and 30, by position 0 or 1 (no trace). */
VIDEO_S_STM_DEC_INFO *AdpWallpaperRecord(u32 index);

#endif /* JVQV_M_INTERNAL_H */

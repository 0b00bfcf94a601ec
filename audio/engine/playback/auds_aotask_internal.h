/*
 * What the playback task's files share and nobody else uses: the trace
 * macros, the rate-limited trace, the node helpers and the shared-word
 * accessors.
 */
#ifndef AUDS_AOTASK_INTERNAL_H
#define AUDS_AOTASK_INTERNAL_H

#include <atomic>

#include "acm_queue.h"
#include "aud_log.h"
#include "auds_aotask_info.h"
#include "auds_queue.h"

#define AO_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define AO_ERR(...) AO_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define AO_WARN(...) AO_TRACE(AUD_TRACE_WARNING, __VA_ARGS__)
#define AO_INFO(...) AO_TRACE(AUD_TRACE_INFO, __VA_ARGS__)
#define AO_CHECK_PTR(name) AO_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, name)

/* One call site's rate limit: a line at most once per AO_PERIOD_MS. */
#define AO_PERIOD_MS 5000u
struct AoPeriodState {
    std::atomic<u64> lastMs{0};
    std::atomic<u32> printed{0};
};
void AoPeriodTrace(AoPeriodState *state, u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
#define AO_PERIOD(level, ...)                                                                                         \
    do {                                                                                                              \
        static AoPeriodState aoPeriodState_;                                                                          \
        AoPeriodTrace(&aoPeriodState_, level, __FILE__, __LINE__, __VA_ARGS__);                                       \
    } while (0)

/* auds_aotask_rest.cpp: the road's rest. The frame notes each source queue
 * it reads and each node it takes, and after the frame whether anything
 * else keeps it playing (busy, also asked when it is about to rest). */
void AoRestNoteSource(u32 queue);
void AoRestNoteTaken(void);
bool AoRestSourcesWaiting(void);
void AoRestAfterFrame(bool (*busy)(void));
/* Binds the HAL-out's rest (null: none), wakes the road and hooks the
 * source queues' posts. */
void AoRestBind(AudAoSetPlayRestFn hal);
/* auds_aotask.cpp: a decoding site is in use (true without the query). */
bool AudAoDecSitesBusy(void);
/* auds_aotask_chain.cpp: the test sound replaces the main outputs. */
extern "C" u32 g_bTestSendNumberSound;

/* Node header words and payload. */
#define AO_NODE_RATE_WORD 0u   /* frameWord[0]: sample-rate index */
#define AO_NODE_BPS_WORD 1u    /* frameWord[1]: bytes per sample */
inline i16 *AoNodeSamples(AcmStQueHeader *node)
{
    return reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
}
inline u8 *AoNodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}
/* Bytes the node's payload holds. */
inline u32 AoNodeCapacity(const AcmStQueHeader *node)
{
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}
inline AcmStQueHeader *AoGetNode(u32 queue, u32 *err)
{
    return AcmQueGetEx(AudsQueHandlePtr(), queue, err, __FILE__, __LINE__);
}
inline void AoReturnNode(AcmStQueHeader *node)
{
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
}
/* Nodes waiting; 0 with *err set for a bad queue. */
inline u32 AoQueNodeNum(u32 queue, u32 *err)
{
    u32 e = 0;
    const u32 n = AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &e);
    if (err != nullptr) {
        *err = e;
    }
    return e == 0 ? n : 0;
}

template <typename T>
inline T AoLoad(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
template <typename T>
inline void AoStore(T &word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

/* Saturating 16-bit sum. */
inline i16 AoSat16(i32 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

/* ---- auds_aotask.cpp ---- */
/* The watermark's calls (AudInitWaterMark, AudWaterMarkDel,
 * AudAoWaterMarkProcess): aud_absent_algo.h. */
/* The driver thread's exit notice: posted once when it leaves its loop. */
u32 AoWaitDriverExit(u32 timeoutMs);

/* ---- auds_aotask_fetch.cpp ---- */
/* The gate of the HAL-out callbacks that use the queues and the device
 * resamplers: a callback enters (false: the task is gone, do nothing) and
 * leaves; AoCallbacksClose makes later callbacks do nothing and waits,
 * bounded, for those inside to leave (0, or 1 when one is still inside). */
bool AoCallbackEnter(void);
void AoCallbackLeave(void);
void AoCallbacksOpen(void);
u32 AoCallbacksClose(u32 timeoutMs);

/* ---- auds_aotask_frame.cpp ---- */
/* Clears the long-delay counters and the beacon's play state. */
void AoFrameReset(void);

/* ---- auds_aotask_ref.cpp ---- */
/* Clears the reference-full watch. */
void AoRefReset(void);

#endif /* AUDS_AOTASK_INTERNAL_H */

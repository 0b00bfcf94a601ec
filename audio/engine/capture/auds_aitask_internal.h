/*
 * What the capture task's files share: the map's atomic words, the
 * rate-limited trace, the node helpers and the calls between the files.
 */
#ifndef AUDS_AITASK_INTERNAL_H
#define AUDS_AITASK_INTERNAL_H

#include <atomic>

#include "acm_queue.h"
#include "aud_log.h"
#include "auds_aitask_info.h"

/* The map's and the record's words that two threads touch. */
inline u32 AiLoad(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
inline void AiStore(u32 &word, u32 value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
inline u8 AiLoad8(const u8 &byte)
{
    return __atomic_load_n(&byte, __ATOMIC_RELAXED);
}

#define AI_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define AI_ERR(...) AI_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define AI_WARN(...) AI_TRACE(AUD_TRACE_WARNING, __VA_ARGS__)
#define AI_INFO(...) AI_TRACE(AUD_TRACE_INFO, __VA_ARGS__)
#define AI_CHECK_PTR(ptr, name)                                                                  \
    AI_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, name)

/* One call site's rate limit: a line at most once per AI_PERIOD_MS. */
#define AI_PERIOD_MS 5000u
struct AiPeriodState {
    std::atomic<u64> lastMs{0};
    std::atomic<u32> printed{0};
};
void AiPeriodTrace(AiPeriodState *state, u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
#define AI_PERIOD(state, level, ...) AiPeriodTrace(&(state), level, __FILE__, __LINE__, __VA_ARGS__)

/* Node payload and header words. */
inline u8 *AiNodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}
/* Bytes the node's payload holds. */
inline u32 AiNodeCapacity(const AcmStQueHeader *node)
{
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}
#define AI_NODE_RATE_WORD 0u     /* frameWord[0]: sample rate in Hz */
#define AI_NODE_BPS_WORD 1u      /* frameWord[1]: bytes per sample */
#define AI_NODE_IDS_MAX 7u       /* input ids from offset 4 */

/* Takes a node of pool; null when there is none (errOut set). */
AcmStQueHeader *AiGetNode(u32 pool, u32 *errOut, const char *file, u32 line);
void AiReturnNode(AcmStQueHeader *node);
void AiClearQue(u32 queue);
/* Sends a plain message from src to dst on this cpu; the transfer's result. */
u32 AiSend(u32 src, u32 dst, u16 msgId, u64 p1, u64 p2);

/* ---- auds_aitask_frame.cpp ---- */
/* Drives the capture task for the frame's input after one node (ultrasound
 * microphone: its own rule). */
void AiAdaptDataPackageDriveAi(u32 inputId, u32 drive);

/* ---- auds_aitask_send.cpp ---- */
void AudAISendDataToAO(void);
void AudAISendDataToAM(void);
void AudAISendDataToAPA(void);
void AudAiSendLineInToAm(void);
void AudAISendMicDataToSdlocn(void);
void AudAISendDataToUlTraSound(void);
void AudAIReadFmqData(void);
/* Whether a host stream takes the FMQ down or up task's work. */
bool AiFmqDownTaken(void);
bool AiFmqUpTaken(void);
void AudAiReadDataToAndroidFmq(void);

/* ---- auds_aitask_gain.cpp ---- */
void AudAIMuteLineInWithMic(void);
void AudAICreatePlcHandler(void);
void AudAIUpdateVolStat(void);

/* ---- auds_aitask_rest.cpp ---- */
/* After each capture frame: counts the frames in which needed() said that
 * nothing takes the capture and lets the road rest after a second of them;
 * needed() is asked again once the resting word is set. */
void AiRestAfterFrame(bool (*needed)(void));
/* Whether an encoding site is in use (AudAiSetEncSitesInUseQuery). */
bool AiRestEncSitesInUse(void);
/* The HAL-in's rest call (null for none); the road runs. */
void AiRestBind(AudAiSetCapRestFn hal);

/* ---- auds_aitask_ajb.cpp ---- */
/* The instance of a jitter-buffered input, or null. */
AudAiAjbInfo *AudAiAjbOfInput(u32 inputId);

/* ---- what the capture task reads of parts built elsewhere ---- */
/* The ultrasound task's three flags in the record. */
inline bool AiUltraAnyFlag()
{
    const AudAIUltraFlags &u = g_stAIProInfo.ultra;
    return AiLoad8(u.detectEnable) != 0 || AiLoad8(u.highFreqCheck) != 0 || AiLoad8(u.projectionDetect) != 0;
}

#endif /* AUDS_AITASK_INTERNAL_H */

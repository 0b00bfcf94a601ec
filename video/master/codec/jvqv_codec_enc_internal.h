/*
 * What the encoder files of the codec control share and nobody else uses:
 * the trace forms, the relaxed atomic accesses of the fields the plug-in's
 * output thread and the codec timers share, and the wrap-safe clock
 * difference.
 */
#ifndef JVQV_CODEC_ENC_INTERNAL_H
#define JVQV_CODEC_ENC_INTERNAL_H

#include "jvqv_codec_enc.h"
#include "jvqv_trace.h"

#define ENC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define ENC_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define ENC_DEBUG_TRACE(...) JVQV_TRACE(JVQV_TRACE_DEBUG, __VA_ARGS__)
/* An error trace and the same line in the error log. */
#define ENC_ERR_REPORT(...)                         \
    do {                                            \
        ENC_ERR_TRACE(__VA_ARGS__);                 \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__);      \
    } while (0)
#define ENC_INFO_REPORT(...)                        \
    do {                                            \
        ENC_INFO_TRACE(__VA_ARGS__);                \
        JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__);       \
    } while (0)
#define ENC_NULL_REPORT(name) ENC_ERR_REPORT("%s is NULL!", (name))
#define ENC_LIMIT_REPORT(name, value) \
    ENC_ERR_REPORT("%s (%u) exceeds the limit (%s)(%u)!", (name), (value), "(12)", JVQV_CODEC_ENC_NUM)

extern "C" void JVQV_TestDotAdd(u32 dot);

namespace jvqvenc {

template <typename T>
inline T Ld(const T &v)
{
    T out;
    __atomic_load(&v, &out, __ATOMIC_RELAXED);
    return out;
}

template <typename T>
inline void St(T &v, T value)
{
    __atomic_store(&v, &value, __ATOMIC_RELAXED);
}

template <typename T>
inline T Add(T &v, T n)
{
    return __atomic_add_fetch(&v, n, __ATOMIC_RELAXED);
}

/* now - then on the wrapping clock; an earlier now (a wrap) gives now - then - 1. */
inline u32 Elapsed(u32 now, u32 then) { return now >= then ? now - then : now - then - 1u; }

/* The maximum bit rate (bit/s) of a bit rate: 3/2 of it, capped. */
inline u32 MaxBitRate(u32 bitRate)
{
    return bitRate * 3u >= 2u * JVQV_CODEC_MAX_BIT_RATE_CAP ? JVQV_CODEC_MAX_BIT_RATE_CAP : bitRate * 3u / 2u;
}

/* The start code before the first NAL unit of a type, searched from a
 * position: offset of the start code and its zero count (2 or 3). */
struct NalStart {
    bool found = false;
    u32 offset = 0;
    u32 zeros = 0;
};
NalStart FindNalTypeFirstStart(const u8 *buf, u32 len, u32 from, bool h265, u32 type);

/* A raw-stream dump file of the private dump folder, opened for appending
 * (mode 0600, no link followed); -1 when it cannot be. */
int OpenDumpFile(const char *name);

/* A message's payload of at least size bytes, or null (traced). */
void *PayloadOf(const JVQV_S_MESSAGE *msg, size_t size);

/* Keeps the SPS and PPS of a parameter-set buffer in a cache: the SPS is
 * what lies before the PPS start code, at most spsMax bytes; the PPS the
 * rest, at most 31. False (cache unchanged) when they do not fit. */
bool KeepH264ParamSets(JVQV_CODEC_H264_PS_CACHE_S *cache, const u8 *buf, u32 len, u32 spsMax);

/* Gives a message's payload buffer (type 1) back when it has one. */
void ReturnPayload(const JVQV_S_MESSAGE *msg);

/* jvqv_codec_enc_param.cpp: an I frame of encoder encIdx went to stream
 * processing now; the I-frame limiter counts its distance from here. */
void NoteIFrameSent(u32 encIdx);

/* Tells main control how encoder port encNo started (a status of
 * JVQV_MSG_ENC_STATUS_REPORT); a report that cannot be sent is traced. */
void ReportEncStart(u32 encNo, u32 status);

}  // namespace jvqvenc

#endif /* JVQV_CODEC_ENC_INTERNAL_H */

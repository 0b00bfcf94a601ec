/*
 * What the decoder files of the codec control share and nobody else uses:
 * the trace forms, the relaxed atomic accesses of the words the plug-in's
 * threads, VDECSTM and VCODEC share (those of the encoder side), and a
 * message sender from VCODEC on the local CPU.
 */
#ifndef JVQV_CODEC_DEC_INTERNAL_H
#define JVQV_CODEC_DEC_INTERNAL_H

#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc_internal.h"

#define DEC_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define DEC_WARN_TRACE(...) JVQV_TRACE(JVQV_TRACE_WARNING, __VA_ARGS__)
#define DEC_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define DEC_DEBUG_TRACE(...) JVQV_TRACE(JVQV_TRACE_DEBUG, __VA_ARGS__)
#define DEC_ERR_REPORT(...)                    \
    do {                                       \
        DEC_ERR_TRACE(__VA_ARGS__);            \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__); \
    } while (0)
#define DEC_INFO_REPORT(...)                   \
    do {                                       \
        DEC_INFO_TRACE(__VA_ARGS__);           \
        JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__);  \
    } while (0)
#define DEC_NULL_REPORT(name) DEC_ERR_REPORT("%s is NULL!", (name))
/* The limit trace with the bound's value, and the form without it. */
#define DEC_LIMIT_REPORT(name, value) \
    DEC_ERR_REPORT("%s (%u) exceeds the limit (%s)(%u)!", (name), (u32)(value), "(28)", JVQV_CODEC_DEC_NUM)
#define DEC_LIMIT_TRACE(name, value) DEC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", (name), (u32)(value), "(28)")

namespace jvqvdec {

using jvqvenc::Add;
using jvqvenc::Elapsed;
using jvqvenc::Ld;
using jvqvenc::St;

/* A message from VCODEC to a task on the local CPU; the send's result. With a
 * buffer (bufType 1..23) the head words are 1 and the type, else 0 and
 * routeWord. */
u32 SendFromCodec(u32 receiverTask, u16 msgId, u16 subId, u64 param1, u64 param2, u32 kind, u32 routeWord);

/* The record of a decoder number below 28, whatever its state; null otherwise. */
JVQV_CODEC_DEC_INFO_S *RecordAt(u32 decIdx);

}  // namespace jvqvdec

#endif /* JVQV_CODEC_DEC_INTERNAL_H */

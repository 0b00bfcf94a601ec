/*
 * The frame reader of stored H.265 streams: a whole Annex B stream in
 * memory (4-byte start codes) cut into one access unit per call, or handed
 * frame by frame to the H.265 encoder output path as if an encoder had
 * produced it.
 */
#ifndef JVQV_CODEC_H265_STM_H
#define JVQV_CODEC_H265_STM_H

#include "nuvi_base.h"

#define JVQV_RAW_STM_MODE_SEND 0u /* cut and hand each frame to the H.265 encoder output path */
#define JVQV_RAW_STM_MODE_CUT 1u  /* cut only */
#define JVQV_RAW_STM_PROTO_H265 3u

/* The reader's state, the caller's, updated in place: the new frame is the
 * bytes between the old and the new usedBytes. */
typedef struct {
    u32 udwReserved;
    u32 mode;
    u32 encIdx; /* the encoder of the send mode, and the traces' */
    u32 proto;  /* JVQV_RAW_STM_PROTO_H265 */
    u8 *stmBuf;
    u32 stmLength;
    u32 usedBytes;
} JVQV_CODEC_RAW_STM_INFO_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_CODEC_RAW_STM_INFO_S) == 32, "reader state is 32 bytes");

NUVI_EXTERN_C_BEGIN
/* Advances usedBytes past the next frame; a stream read to its end starts again. */
NUVI_API void JVQV_CodecReadH265Stm(JVQV_CODEC_RAW_STM_INFO_S *rawStmInfo);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_H265_STM_H */

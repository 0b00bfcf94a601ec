/*
 * The calls the control tasks make of the codec path's decoder, through
 * one table so the codec path fills it when it lands. The functions below
 * keep their own names and call through the table; until the codec path
 * sets it, the stand-in rows answer as a codec path without decoders
 * (every creation fails).
 */
#ifndef AUD_CODEC_SEAM_H
#define AUD_CODEC_SEAM_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- the codec path's decoder ---- */
/* The decoder's configuration record (allocation functions, codec id),
 * defined by the codec path. */
typedef struct AcmDecPara AcmDecPara;
/* AcmDec_Create's error code when no decoder can be made. */
#define ACM_DEC_ERR_CREATE 1u
/* AcmDec_Process's result when it cannot decode. */
#define ACM_DEC_ERR_PROC 1u

typedef struct {
    /* A decoder for the codec of para; null with *errCode set on failure. */
    void *(*acmDecCreate)(const AcmDecPara *para, u32 *errCode);
    /* Decodes one packet into out (*outSamples set); lossFlag points to the
     * packet's loss indicator (0 received). 0 on success. */
    u32 (*acmDecProcess)(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag);
} AudCodecSeam;

/* The table in use: the codec path's once set, else the stand-in rows. */
const AudCodecSeam *AudGetCodecSeam(void);
/* Sets the table (null: back to the stand-in rows); every row must be set. */
void AudSetCodecSeam(const AudCodecSeam *seam);

void *AcmDec_Create(const AcmDecPara *para, u32 *errCode);
u32 AcmDec_Process(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag);

NUVI_EXTERN_C_END

#endif /* AUD_CODEC_SEAM_H */

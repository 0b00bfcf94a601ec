/*
 * The output HAL's mono down-converter for the SCO output: 48 kHz to
 * 16 kHz or 8 kHz by a whole ratio, a windowed-sinc low-pass ahead of the
 * decimation, its history kept across periods. Used from the engine's
 * playback task only.
 */
#ifndef AUD_AO_SRC_H
#define AUD_AO_SRC_H

#include "nuvi_base.h"

/* Rate indices: 1 16000, 0 8000, 5 48000. */
#define AUD_AO_SRC_RATE_8K 0u
#define AUD_AO_SRC_RATE_16K 1u
#define AUD_AO_SRC_RATE_48K 5u

#define AUD_AO_SRC_OK 0u
#define AUD_AO_SRC_ERR_NULL 0xEE000000u
#define AUD_AO_SRC_ERR_PARAM 0xEE000001u

typedef struct AudAoSrc AudAoSrc;

/* A converter from 48 kHz (index 5) to outRateIndex (0 or 1) for blocks of
 * at most proTimeMs; null on a bad argument or out of memory. */
AudAoSrc *AudAoSrcCreate(u32 inRateIndex, u32 outRateIndex, u32 proTimeMs);
void AudAoSrcDelete(AudAoSrc *src);
/* Converts samples input samples; *out points into the converter's own
 * buffer until the next call, *outCount is its length. */
u32 AudAoSrcProcess(AudAoSrc *src, const i16 *in, u32 samples, u32 inRateIndex, i16 **out, u32 *outCount);

#endif /* AUD_AO_SRC_H */

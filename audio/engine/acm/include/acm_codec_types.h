/*
 * What the codec manager's encoder and decoder share: the protocol ids, the
 * memory functions their creation parameters carry, and the codec
 * libraries' operation table they reach every codec through.
 */
#ifndef ACM_CODEC_TYPES_H
#define ACM_CODEC_TYPES_H

#include "acm_codec_op.h"
#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* AUD_E_PROTOCOL: the codec protocol ids. */
typedef enum {
    AUD_E_PROTOCOL_G711U = 0,
    AUD_E_PROTOCOL_G711A = 1,
    AUD_E_PROTOCOL_G722_48K = 2,
    AUD_E_PROTOCOL_G722_56K = 3,
    AUD_E_PROTOCOL_G722_64K = 4,
    AUD_E_PROTOCOL_G7231 = 5,
    AUD_E_PROTOCOL_G728 = 6,
    AUD_E_PROTOCOL_G729 = 7,
    AUD_E_PROTOCOL_G729A = 8,
    AUD_E_PROTOCOL_AAC_LD = 9,
    AUD_E_PROTOCOL_AAC_LC = 10,
    AUD_E_PROTOCOL_QZA_LD = 11,
    AUD_E_PROTOCOL_AMR = 12,
    AUD_E_PROTOCOL_G7221_C = 13,
    AUD_E_PROTOCOL_G7221_B24 = 14,
    AUD_E_PROTOCOL_G7221_B32 = 15,
    AUD_E_PROTOCOL_G719 = 16,
    AUD_E_PROTOCOL_OPUS = 17,
    AUD_E_PROTOCOL_PCM = 18,
    AUD_E_PROTOCOL_BUTT = 19
} AUD_E_PROTOCOL;

/* Sample-rate indices the codec rows name. */
#define ACM_RATE_IDX_8K 0u
#define ACM_RATE_IDX_16K 1u
#define ACM_RATE_IDX_32K 3u
#define ACM_RATE_IDX_44K1 4u
#define ACM_RATE_IDX_48K 5u
#define ACM_RATE_IDX_MAX 7u
#define ACM_RATE_IDX_NONE 8u

/* Channel counts 1..6. */
#define ACM_CHANNELS_MIN 1u
#define ACM_CHANNELS_MAX 6u

/* enAllocMemMode: the manager allocates the channel object with pfMalloc;
 * any other value: the caller hands it in stMemInfo. */
#define ACM_ALLOC_MEM_BY_MANAGER 0u

/* Number of codec families (rows of the combination tables). */
#define ACM_CODEC_ROWS 9u

/* The manager's memory functions: (size, source file, line), (address,
 * source file, line); the engine hands AudMallocEx and AudFreeEx. */
typedef AcmMallocFunc AcmMemMallocFn;
typedef AcmFreeFunc AcmMemFreeFn;

NUVI_EXTERN_C_END

#endif /* ACM_CODEC_TYPES_H */

/*
 * Pass-through FAGC kernel: the calls the AGC adapter makes, with their
 * argument checks and result codes, copying the samples unchanged. It holds
 * the place of the DSP library's FAGC* until it is built into the engine;
 * that day this file and kernel_passthrough.cpp go.
 */
#ifndef KERNEL_PASSTHROUGH_H
#define KERNEL_PASSTHROUGH_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define FAGC_OK 0u
#define FAGC_ERR_MEMORY 2u
#define FAGC_ERR_PARAM 3u
#define FAGC_ERR_NULL 4u
#define FAGC_MODE_ON 2u
#define FAGC_TARGET_LIMIT 16u
#define FAGC_COMPRESS_LIMIT 26u

typedef struct FagcParams {
    u8 enable;
    u32 mode;
    u32 channels;      /* 1 or 2 */
    u16 targetLevel;   /* dBFS, 0..15 */
    u16 compressGain;  /* dB, 0..25 */
    u8 limiterEnable;
} FagcParams;

struct FagcInstance {
    u8 enable;
    u8 inited;
    u32 mode;
    u32 channels;
    u16 targetLevel;
    u16 compressGain;
    u8 limiterEnable;
};

/* The instance, or null; *status is always set (3 bad parameter, 2 no
 * memory). */
struct FagcInstance *FAGCCreate(const FagcParams *params, u32 *status);
/* channels x frameLen samples, the channels one after the other; 4 for a
 * null argument; 0 without touching out when disabled or not in mode 2. */
u32 FAGCProcess(struct FagcInstance *instance, const i16 *in, i16 *out, u32 frameLen);
void FAGCDel(struct FagcInstance *instance);

NUVI_EXTERN_C_END

#endif /* KERNEL_PASSTHROUGH_H */

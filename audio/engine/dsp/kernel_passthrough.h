/*
 * Pass-through EQ kernel: the calls the adapter makes, with their argument
 * checks and result codes, copying the samples unchanged. It holds the
 * place of the DSP library's EQ_* until it is built into the engine; that
 * day this file and kernel_passthrough.cpp go.
 */
#ifndef KERNEL_PASSTHROUGH_H
#define KERNEL_PASSTHROUGH_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define EQ_BAND_NUM 8
#define EQ_RATE_CODE_48K 5u
#define EQ_CMD_SET_BAND_GAINS 7u
#define EQ_CMD_SET_BASS_MID_TREBLE 8u
#define EQ_CMD_LAST 11u
#define EQ_BAND_GAIN_LIMIT 15
#define EQ_ERR 0xFFFFFFFFu

typedef struct EqState {
    u32 rateCode;
    u32 channels;
    u32 frameLen;   /* all channels together */
    u32 inited;
    i16 bandGains[EQ_BAND_NUM];
} EqState;

/* A non-null token on success, null for a null state, channels not 1 or 2,
 * a rate other than 48 kHz or a frame length the rate does not take. */
const void *EQ_Init(u32 rateCode, u32 channels, u32 frameLen, EqState *state);
/* One block of frameLen samples; 0 with *outCount = frameLen, EQ_ERR for a
 * null argument or another frame length. */
u32 EQ_Process(EqState *state, u32 frameLen, const i32 *in, i32 *out, u32 *outCount);
/* Command 7: eight band gains in dB, each limited to -15..15 and written
 * back. 0, EQ_ERR for a null state, a null data of commands 7 and 8, or an
 * unknown command. */
u32 EQ_GainCtrol(EqState *state, u32 command, i16 *data);

NUVI_EXTERN_C_END

#endif /* KERNEL_PASSTHROUGH_H */

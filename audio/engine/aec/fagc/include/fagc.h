/*
 * The fast AGC: a fixed-point compressor and limiter with its own voice
 * activity detector, for 48 kHz speech in one or two channels. Each call
 * takes 384 samples (8 ms) a channel; inside it works on 480-sample blocks
 * split into three 16 kHz bands by the 3A library's ThreeBandAnalysis, the
 * low band driving the detector and the level, the gain applied to the
 * full band. The output lags the input by one call.
 */
#ifndef FAGC_H
#define FAGC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define FAGC_OK 0u
#define FAGC_ERR_VERSION 1u
#define FAGC_ERR_MEMORY 2u
#define FAGC_ERR_PARAM 3u
#define FAGC_ERR_NULL 4u

#define FAGC_MODE_ON 2u
#define FAGC_MODE_MAX 2u
#define FAGC_TARGET_LIMIT 16u   /* target levels 0..15 dBFS */
#define FAGC_COMPRESS_LIMIT 26u /* compression gains 0..25 dB */
#define FAGC_CHANNELS_MAX 2u
#define FAGC_CALL_SAMPLES 384u /* consumed and produced a channel per call */

#define FAGC_CMD_ENABLE 0u
#define FAGC_CMD_SET_CONFIG 1u
#define FAGC_CMD_GET_STATUS 2u

#define FAGC_VERSION "FAGC 1.0.0"

typedef struct FagcParams {
    u8 enable;
    u32 mode;         /* 0..2; only 2 processes */
    u32 channels;     /* 1 or 2 */
    u16 targetLevel;  /* dBFS, 0..15 */
    u16 compressGain; /* dB, 0..25 */
    u8 limiterEnable;
} FagcParams;

/* The status part of an instance: what FAGCControl reads and writes. */
typedef struct FagcStatus {
    u8 enable;
    u8 inited;
    u32 counter;
    u32 mode;
    u32 channels;
    u16 targetLevel;
    u16 compressGain;
    u8 limiterEnable;
} FagcStatus;

struct FagcChannel;

struct FagcInstance {
    u8 enable;
    u8 inited;
    u32 counter; /* calls, 1..0x7FFFFFFE */
    u32 mode;
    u32 channels;
    u16 targetLevel;
    u16 compressGain;
    u8 limiterEnable;
    struct FagcChannel *chn1;
    struct FagcChannel *chn2; /* null with one channel */
};

/* *version = FAGC_VERSION; FAGC_ERR_VERSION for a null pointer. */
NUVI_API u32 FAGCGetVersion(const char **version);
/* The instance, or null; *status (when non-null) is always set:
 * FAGC_ERR_PARAM out of range, FAGC_ERR_MEMORY, else FAGC_OK. */
NUVI_API struct FagcInstance *FAGCCreate(const FagcParams *params, u32 *status);
NUVI_API void FAGCDel(struct FagcInstance *instance);
/* FAGC_CMD_ENABLE: enable from record->enable; FAGC_CMD_SET_CONFIG: target,
 * compression and limiter from the record, the gain tables rebuilt (levels,
 * gain and FIFOs kept); FAGC_CMD_GET_STATUS: the status part into the
 * record. FAGC_ERR_PARAM for a null argument or another command. */
NUVI_API u32 FAGCControl(struct FagcInstance *instance, u32 command, FagcStatus *record);
/* 384 samples a channel from in to out, the channels' blocks frameLen
 * samples apart; the first call after creation writes nothing.
 * FAGC_ERR_NULL for a null pointer; FAGC_OK, out untouched, while disabled,
 * in a mode other than 2 or with a bad channel count; FAGC_ERR_PARAM, out
 * untouched, for frameLen below 384. */
NUVI_API u32 FAGCProcess(struct FagcInstance *instance, const i16 *in, i16 *out, u32 frameLen);

NUVI_EXTERN_C_END

#endif /* FAGC_H */

/*
 * AcmSrc: the DSP library's mono converter (SRC_*) as a converter of planar
 * multi-channel 16-bit (or 32-bit) blocks: one converter per channel, the
 * output buffer inside the handle, blocks of at most SrcProTimeMs.
 * Register the memory and trace functions once (AcmSrc_RegMemFunc), create
 * a handle per stream, process its blocks, delete it. One task uses a handle.
 */
#ifndef ACM_RESAMPLE_H
#define ACM_RESAMPLE_H

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* Results. */
#define ACM_SRC_OK 0u
#define ACM_SRC_ERR_NULL 0xEE000000u  /* null pointer or function */
#define ACM_SRC_ERR_PARAM 0xEE000001u /* bad rate, channel count, block length; registered twice */
#define ACM_SRC_ERR_PROC 0xEE000002u  /* the converter failed */

#define ACM_SRC_MAX_CHANNELS 6u
#define ACM_SRC_MAX_PRO_TIME_MS 64u
/* Rate indices 0..7 (8000 .. 192000 Hz). */
#define ACM_SRC_RATE_INDEX_MAX 7u
/* The converter's memory: 3772 16-bit words per channel. */
#define ACM_SRC_MEM_WORDS 3772u
#define ACM_SRC_MEM_BYTES 7544u
/* Output samples per channel the handle's buffer holds. */
#define ACM_SRC_OUT_SAMPLES 3072u
/* The handle's head before the output buffer. */
#define ACM_SRC_HEAD_BYTES 128u

/* The handle: one allocation, ACM_SRC_HEAD_BYTES then the output buffer. */
typedef struct {
    u32 reserved;
    void *apstSrcHandle[ACM_SRC_MAX_CHANNELS]; /* channel 1..6's converter, null when not created */
    void *apvSrcMem[ACM_SRC_MAX_CHANNELS];     /* its ACM_SRC_MEM_BYTES block */
    u32 SrcProTimeMs;                          /* longest block accepted */
    void *pvOutBuf;                            /* planar output, after the head */
    u32 ulChnNum;                              /* channels created */
    u32 ulSampleBytes;                         /* bytes per sample */
} ACM_S_SRC;

/* Exported by the audio engine library. */
#pragma GCC visibility push(default)
u32 AcmSrc_RegMemFunc(AcmMallocExFn pfnMalloc, AcmFreeExFn pfnFree, AcmTraceFn pfDebugFunc);
/* Switches trace level 0..2 on (on != 0) or off. */
u32 AcmSrc_SetDebugCmd(u32 level, u32 on);
/* A converter of enInChnNum (1..6) planar channels from one rate index to
 * another (they must differ), blocks of at most SrcProTimeMs (<= 64) ms,
 * samples of sampleBytes (2, or 4 for 32-bit). Null on failure (logged). */
void *AcmSrc_Create(u32 enInChnNum, u32 enInSampleRate, u32 enOutSampleRate, u32 SrcProTimeMs, u32 sampleBytes);
/* Converts one planar block of ulInSampleNum samples per channel (channel
 * c at c * ulInSampleNum). *ppwOutData points into the handle's buffer until
 * the next call; *pulOutMonoSampleNum is the count per channel. At most the
 * created channel count. ACM_SRC_OK or an ACM_SRC_ERR code. */
u32 AcmSrc_Process(void *acmSrcHandle, const i16 *pwInData, u32 ulInSampleNum, u32 enInChnNum, u32 enInSampleRate,
                   i16 **ppwOutData, u32 *pulOutMonoSampleNum, u32 enOutSampleRate);
void AcmSrc_Del(void *acmSrcHandle);
/* Through the registered functions; null / nothing without them. */
void *AcmSrc_Malloc(u32 size, const char *file, u32 line);
u32 AcmSrc_Free(void *address, const char *file, u32 line);
/* One trace line "[level][file:line]<ACM_SRC>text" when the level is on. */
void AcmSrcTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#pragma GCC visibility pop

NUVI_EXTERN_C_END

#endif /* ACM_RESAMPLE_H */

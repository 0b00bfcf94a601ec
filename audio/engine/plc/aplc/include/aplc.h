/*
 * APLC: frame concealment for decoders without their own. One instance per
 * channel; every frame period the decoder hands it the decoded frame (good)
 * or nothing (lost) and gets back the frame to play, one frame late. A lost
 * frame is made by repeating the last pitch period with a class-dependent
 * fade; the first good frame after a loss is blended back in.
 */
#ifndef APLC_H
#define APLC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define APLC_VERSION_TEXT "iAudio V200R001C01B019\r\n"

/* Status codes. */
#define APLC_OK 0u
#define APLC_ERR_NULL 0xc00a0000u          /* null pointer, memory or codec reference */
#define APLC_ERR_RATE 0xc00a0001u          /* sample rate not allowed for the mode */
#define APLC_ERR_LENGTH 0xc00a0002u        /* frame or input length */
#define APLC_ERR_SUBFRAMES 0xc00a0003u     /* sub-frame count */
#define APLC_ERR_MODE 0xc00a0004u          /* mode, or a control the mode lacks */
#define APLC_ERR_MEM_SIZE 0xc00a0005u      /* caller's memory size */
#define APLC_ERR_NO_MEMORY 0xc00a0006u
#define APLC_ERR_COMMAND 0xc00a0007u       /* control command */
#define APLC_ERR_ALLOC_MODE 0xc00a0008u
#define APLC_ERR_HANDLE 0xc00a0009u        /* no validity tag */
#define APLC_ERR_CODEC_TABLE 0xc00a000au
#define APLC_ERR_FLAG 0xc00a000cu          /* frame flag other than 0 and 1 */

/* Modes. */
#define APLC_MODE_PCM 0u
#define APLC_MODE_G722 1u
#define APLC_MODE_AACLD 2u
#define APLC_MODE_G719 3u
#define APLC_MODE_G7221C 4u
#define APLC_MODE_LDT 5u

/* Allocation modes. */
#define APLC_MEM_BY_CALLER 0u
#define APLC_MEM_BY_APLC 1u

#define APLC_FRAME_LOST 0u
#define APLC_FRAME_GOOD 1u

#define APLC_VALID_TAG 16021554u
#define APLC_PARAMS_BYTES 88u

typedef struct {
    u32 udwSize;                   /* bytes of the record; not read */
    u32 udwWorkingRate;            /* Hz */
    u16 uwFrameLen;                /* samples per frame */
    u16 uwSubFrames;               /* 1 */
    u32 emCodecPT;                 /* APLC_MODE_* */
    u32 emAllocMemMode;            /* APLC_MEM_* */
    void *pWorkingMemBase;         /* caller's working memory (APLC_MEM_BY_CALLER) */
    u32 uwAllocalMemSizeByManual;  /* its size: the working size */
    void *pIMDCTMemBase;           /* caller's transform memory (transform modes) */
    i32 sdwIMDCTMemBaseLen;        /* its size: the transform size */
    void *apvCodecRef[4];          /* G.722: state, band synthesis, lost-frame update; G.719/G.722.1C: table */
} APLC_PARAMS;
NUVI_STATIC_ASSERT(sizeof(APLC_PARAMS) == APLC_PARAMS_BYTES, "APLC_PARAMS is 88 bytes");

/* The control record: command 0 writes rate, frame length, sub-frames and
 * mode; command 1 reads uwReqFrameLen. */
typedef struct {
    u32 udwReserved;
    u16 uwReqFrameLen;
    u32 udwWorkingRate;
    u16 uwFrameLen;
    u16 uwSubFrames;
    u32 emCodecPT;
} APLC_CONTROL;

#define APLC_CTRL_GET_PARAMS 0u
#define APLC_CTRL_SET_FRAMELEN 1u

/* G.722 decoder functions (mode 1). Their results are not looked at. */
typedef i32 (*APLC_G722_SYNTH_FN)(const i16 *lowBand, const i16 *highBand, u16 frame, i16 *output,
                                  u16 *outputLen, void *decoderState);
typedef i32 (*APLC_G722_LOST_FN)(const i16 *newestLowBand, i16 *highBandArea, u32 concealedSamples,
                                 void *decoderState);

NUVI_API u32 APLC_GetWorkingMemSize(u32 mode, u16 frameLen, i16 subFrames, u32 rate, u16 *workingSize,
                                    u32 *transformSize);
NUVI_API void *APLC_Create(const APLC_PARAMS *params, u32 *status);
/* flag 1 good (input of the mode's input length), 0 lost (input ignored). */
NUVI_API u32 APLC_Apply(void *handle, u32 frameFlag, const void *input, u16 inputLen, i16 *output, u16 *outputLen);
NUVI_API u32 APLC_Control(void *handle, u32 command, APLC_CONTROL *record);
NUVI_API u32 APLC_Delete(void *handle);
NUVI_API const char *APLC_GetVersion(void);

NUVI_EXTERN_C_END

#endif /* APLC_H */

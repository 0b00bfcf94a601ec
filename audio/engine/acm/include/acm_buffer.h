/*
 * AcmBuf: a byte FIFO over caller memory, either a ring or a linear buffer
 * that keeps its data in one piece from the read position (so records can
 * be filled and parsed in place). The record and the memory belong to the
 * caller; the module allocates nothing. One task uses a buffer at a time.
 */
#ifndef ACM_BUFFER_H
#define ACM_BUFFER_H

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

#define ACM_BUF_TYPE_LINEAR 0u
#define ACM_BUF_TYPE_RING 1u
#define ACM_BUF_TYPE_NONE 2u /* after AcmBuf_Uninit */
#define ACM_BUF_CHECK_CODE 0xA6B4B8A9u
/* Bytes always kept free, so that equal indices mean empty. */
#define ACM_BUF_RESERVED 8u

/* Results. */
#define ACM_BUF_OK 0u
#define ACM_BUF_ERR 1u
#define ACM_BUF_ERR_INDEX 0xFFFFFFFFu /* AcmBuf_Write: indices out of range */
#define ACM_BUF_ERR_NO_TRACE 257u
#define ACM_BUF_ERR_TRACE_LEVEL 258u
#define ACM_BUF_ERR_TRACE_ON 259u

typedef struct {
    u8 *pucBuf;     /* the memory, at least dstSize + 8 bytes */
    u32 dstSize;    /* usable capacity */
    u32 enType;     /* ACM_BUF_TYPE_* */
    u32 checkCode;  /* ACM_BUF_CHECK_CODE while initialised */
    u32 headIndex;  /* read position, below dstSize + 8 */
    u32 tailIndex;  /* write position, below dstSize + 8 */
} ACM_S_BUF;

/* Exported by the audio engine library. */
#pragma GCC visibility push(default)
u32 AcmBuf_Init(ACM_S_BUF *buf, u32 dstSize, u32 enType, u8 *bufAddrPtr, u32 bufSize);
u32 AcmBuf_Uninit(ACM_S_BUF *buf);
/* Free and stored bytes; 0 on error. */
u32 AcmBuf_GetEmptyLen(ACM_S_BUF *buf);
u32 AcmBuf_GetDataLen(ACM_S_BUF *buf);
/* Copies all of length bytes in, or nothing (ACM_BUF_ERR). */
u32 AcmBuf_Write(ACM_S_BUF *buf, const u8 *pucSrc, u32 length);
/* Copies ulDstBytes out into pucDst of ulDstBufSize bytes, or nothing. */
u32 AcmBuf_Read(ACM_S_BUF *buf, u8 *pucDst, u32 ulDstBytes, u32 ulDstBufSize);
/* Linear only: where to write in place (the data is moved to the start
 * first); the caller checks the room with AcmBuf_GetEmptyLen. */
u8 *AcmBuf_GetWriteAddr(ACM_S_BUF *buf, u32 length);
u32 AcmBuf_WriteNoCopy(ACM_S_BUF *buf, u32 length);
/* Linear only: the oldest byte, and consuming length bytes in place. */
u8 *AcmBuf_GetReadAddr(ACM_S_BUF *buf);
u32 AcmBuf_ReadNoCopy(ACM_S_BUF *buf, u32 length);
u32 AcmBuf_Clear(ACM_S_BUF *buf);
const char *AcmBuf_GetVersion(void);
/* The trace output; ACM_BUF_ERR_NO_TRACE for null. */
u32 AcmBuf_RegDebugFunc(AcmTraceFn trace);
/* Switches trace level 0..2: 257 without a trace output, 258 level > 2, 259 on > 1. */
u32 AcmBuf_SetDebugCmd(u32 level, u32 on);
/* One trace line "[level][file:line]<AcmBuff>text" when the level is on. */
void AcmBuffTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#pragma GCC visibility pop

NUVI_EXTERN_C_END

#endif /* ACM_BUFFER_H */

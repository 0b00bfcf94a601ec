/*
 * The platform's H.265 software decoder (libIQZ265D), as the decoder plug-in
 * reaches it by symbol name: one instance per stream, one call per NAL unit
 * (with its start code); a finished picture comes back as 4:2:0 8-bit planes
 * that stay valid until the next call on the instance.
 */
#ifndef IQZ265D_API_H
#define IQZ265D_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IQZ265D_API __attribute__((visibility("default")))

/* Status codes; 0xF0404001 and above (as signed values) are stream errors. */
#define IQZ265D_OK 0u
#define IQZ265D_ERR_NULL_ARG 0xF0402000u
#define IQZ265D_ERR_MEMORY 0xF0402001u
#define IQZ265D_ERR_INIT 0xF0402002u
#define IQZ265D_ERR_STREAM 0xF0404001u
#define IQZ265D_ERR_PIC_SIZE 0xF0404002u
#define IQZ265D_ERR_FORMAT 0xF0404003u

/* Picture types of the output record. */
#define IQZ265D_PIC_I 0u
#define IQZ265D_PIC_P 1u
#define IQZ265D_PIC_B 2u
#define IQZ265D_PIC_NONE 0xFFFFFFFFu

typedef void *(*IQZ265D_MALLOC_FXN)(uint32_t uiChannelID, uint32_t uiSize);
typedef void (*IQZ265D_FREE_FXN)(uint32_t uiChannelID, void *pBuf);
typedef void (*IQZ265D_LOG_FXN)(uint32_t uiChannelID, int32_t iLevel, const char *pszFormat, ...);

typedef void *IH265DEC_HANDLE;

/* Create parameters: channel, largest picture, nine fixed words, zeros, callbacks. */
typedef struct {
    uint32_t uiChannelID;
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t auiConfig[8]; /* 1, 1, 1, 1, 8 (bit depth), 0, 0, 1 */
    uint32_t auiReserved[5];
    IQZ265D_MALLOC_FXN mallocFxn;
    IQZ265D_FREE_FXN freeFxn;
    IQZ265D_LOG_FXN logFxn;
} IH265DEC_INIT_PARAM;

typedef struct {
    uint8_t *pStream;
    uint32_t uiStreamLen;
    uint32_t uiNalMode; /* 1: one NAL unit with its start code */
} IH265DEC_INARGS;

/* 256 bytes; uiWidth 0 means no picture. */
typedef struct {
    uint32_t uiPicType;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiStrideY;
    uint32_t uiStrideUV;
    uint32_t uiBitDepth;
    uint8_t *pY;
    uint8_t *pU;
    uint8_t *pV;
    uint64_t ullPicCount;
    uint8_t aucReserved[200];
} IH265DEC_OUTARGS;

IQZ265D_API uint32_t IQZ265D_Create(IH265DEC_HANDLE *phDecoder, const IH265DEC_INIT_PARAM *pstInit);
IQZ265D_API uint32_t IQZ265D_DecodeAU(IH265DEC_HANDLE hDecoder, IH265DEC_INARGS *pstIn, IH265DEC_OUTARGS *pstOut);
IQZ265D_API uint32_t IQZ265D_Delete(IH265DEC_HANDLE hDecoder);

#ifdef __cplusplus
}
#endif

#endif /* IQZ265D_API_H */

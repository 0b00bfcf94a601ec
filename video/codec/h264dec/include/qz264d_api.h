/*
 * H.264 decoder library (libJVQ_Video_H264D): Baseline, Main and High
 * profile I and P slices, 4:2:0, 8-bit, frame pictures. One stream per
 * instance, one NAL unit per decode call; a picture is returned in the call
 * that decodes its last macroblock. The library allocates through the
 * caller's callbacks only and logs through the caller's log callback.
 */
#ifndef QZ264D_API_H
#define QZ264D_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZ264D_API __attribute__((visibility("default")))

/* Status codes (0 is success). A call may return a picture (bFrameOut 1)
 * with any status: the status is that of the NAL unit handled, and the
 * picture one finished before it. */
#define QZ264D_OK 0u
#define QZ264D_ERR_NULL_HANDLE 0xF0201000u
#define QZ264D_ERR_BAD_HANDLE 0xF0201001u
#define QZ264D_ERR_MEMORY 0xF0201002u
#define QZ264D_ERR_NULL_ARG 0xF0202000u
#define QZ264D_ERR_NULL_MALLOC 0xF0202001u
#define QZ264D_ERR_NULL_FREE 0xF0202002u
#define QZ264D_ERR_NULL_LOG 0xF0202003u
#define QZ264D_ERR_INTERVAL 0xF0202004u
#define QZ264D_ERR_NULL_STREAM 0xF0202005u
#define QZ264D_ERR_STREAM_SHORT 0xF0202006u
#define QZ264D_ERR_FREEZE_FLAG 0xF0202007u
#define QZ264D_ERR_PROFILE 0xF0204001u
#define QZ264D_ERR_LEVEL 0xF0204002u
#define QZ264D_ERR_PIC_SIZE 0xF0204003u
#define QZ264D_ERR_REF_FRAMES 0xF0204005u
#define QZ264D_ERR_FIELD 0xF0204006u
#define QZ264D_ERR_WEIGHTED_PRED 0xF0204007u
#define QZ264D_ERR_SPS_VALUE 0xF0204008u
#define QZ264D_ERR_PPS_VALUE 0xF0204009u
#define QZ264D_ERR_NAL_SKIPPED 0xF020400Au
#define QZ264D_ERR_STREAM 0xF020400Bu
#define QZ264D_ERR_NO_SPS 0xF020400Cu
#define QZ264D_ERR_NO_PPS 0xF020400Du
#define QZ264D_ERR_NOT_SLICE 0xF020400Eu
#define QZ264D_WARN_CONCEALED 0xE0204000u

typedef void *(*QZ264D_MALLOC_FXN)(uint32_t uiChannelID, uint32_t uiSize);
typedef void (*QZ264D_FREE_FXN)(uint32_t uiChannelID, void *pBuf);
typedef void (*QZ264D_LOG_FXN)(uint32_t uiChannelID, int32_t iLevel, const char *pszFormat, ...);

typedef void *IQZ264D_HANDLE;

typedef struct {
  uint32_t uiChannelID;
  int32_t iRsolutionInterval; /* at least 15 */
  uint32_t ifFreeze;          /* 0 conceal, 1 freeze until the next IDR picture */
  QZ264D_MALLOC_FXN mallocFxn;
  QZ264D_FREE_FXN freeFxn;
  QZ264D_LOG_FXN logFxn;
} IQZ264D_INIT_PARAM;

/* A call with iStreamSize 0 (pStream may be null) ends the stream: it
 * returns the last picture, whose missing macroblocks are concealed when
 * slices of it were lost, or no picture. */
typedef struct {
  uint8_t *pStream;
  int32_t iStreamSize;
  uint32_t iSingleNal; /* 1: exactly one NAL unit with its start code */
} IQZ264D_INARGS;

typedef enum {
  IQZ264D_FRAME_TYPE_P = 0,
  IQZ264D_FRAME_TYPE_IDR = 3,
} IQZ264D_FRAME_TYPE;

typedef struct {
  uint32_t uiBytesConsumed;
  uint32_t uiNalType; /* 0xFFFFFFFF when no NAL header was reached */
  uint32_t uiChannelID;
  uint32_t uiProfile;
  uint32_t uiLevel;
  uint32_t uiRefFrames;
  uint32_t uiWidth;  /* cropped */
  uint32_t uiHeight; /* cropped */
  uint32_t uiStride; /* luma; chroma is half */
  uint32_t bFrameOut;
  uint8_t *pY;
  uint8_t *pU;
  uint8_t *pV;
  uint64_t pFrameBuffer;
  int32_t iPoc;
  IQZ264D_FRAME_TYPE eFrameType;
  uint32_t uiMbWidth;
  uint32_t uiMbHeight;
  uint8_t *pMbInfo; /* 6 bytes per macroblock */
  uint32_t uiReserved;
} IQZ264D_OUTARGS;

typedef struct {
  uint32_t uiProfileIdc;
  uint32_t uiLevelIdc;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiNumRefFrames;
  uint32_t uiEntropyCodingModeFlag;
  uint32_t uiTransform8x8ModeFlag;
  uint32_t uiScalingMatrixFlag;
  uint32_t uiPicWidthInMbs;
  uint32_t uiPicHeightInMapUnits;
  uint32_t uiLog2MaxFrameNumMinus4;
} IQZ264D_SPSPPS_INFO;

typedef struct {
  uint32_t uiFirstMbInSlice;
  uint32_t uiFrameNum;
} IQZ264D_SLICE_INFO;

QZ264D_API uint32_t IQZ264D_Create(IQZ264D_HANDLE *phDecoder, const IQZ264D_INIT_PARAM *pstInitParam);
QZ264D_API uint32_t IQZ264D_Decode(IQZ264D_HANDLE hDecoder, IQZ264D_INARGS *pstInArgs,
                                   IQZ264D_OUTARGS *pstOutArgs);
QZ264D_API uint32_t IQZ264D_Delete(IQZ264D_HANDLE hDecoder);

/* Stand-alone parsers: no instance, caller stack buffers only. */
QZ264D_API uint32_t IQZ264D_DecodeSpsPps(const uint8_t *pSps, int32_t iSpsLen, const uint8_t *pPps, int32_t iPpsLen,
                                         IQZ264D_SPSPPS_INFO *pstInfo, QZ264D_LOG_FXN logFxn);
QZ264D_API uint32_t IQZ264D_DecodeSliceHeader(const uint8_t *pNal, int32_t iNalLen, uint32_t uiLog2MaxFrameNumMinus4,
                                              IQZ264D_SLICE_INFO *pstInfo, QZ264D_LOG_FXN logFxn);

#ifdef __cplusplus
}
#endif

#endif

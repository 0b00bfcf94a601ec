/*
 * H.264 encoder library (libJVQ_Video_H264E): IDR and P pictures, 4:2:0,
 * 8-bit, CAVLC or CABAC, one to four slice threads. The library allocates
 * through the caller's callbacks only, logs through the caller's log
 * callback and delivers every finished NAL unit through the stream
 * callback. Every function returns 0 or a 0xF010xxxx status.
 */
#ifndef QZ264E_API_H
#define QZ264E_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZ264E_API __attribute__((visibility("default")))

/* Status codes. */
#define QZ264E_OK 0u
#define QZ264E_ERR_ARG 0xF0101000u          /* null argument, bad command or flag, level, buffer */
#define QZ264E_ERR_NULL_HANDLE 0xF0101001u
#define QZ264E_ERR_BAD_HANDLE 0xF0101002u
#define QZ264E_ERR_NOT_CONFIGURED 0xF0101003u
#define QZ264E_ERR_MEMORY 0xF0102000u        /* also a reference-list failure */
#define QZ264E_ERR_MAX_WIDTH 0xF0102003u
#define QZ264E_ERR_MAX_HEIGHT 0xF0102004u
#define QZ264E_ERR_KEY_INTERVAL 0xF0102005u
#define QZ264E_ERR_SLICE_BYTES 0xF0102006u
#define QZ264E_ERR_PROFILE 0xF0102007u
#define QZ264E_ERR_REF_NUM 0xF0102008u
#define QZ264E_ERR_CABAC 0xF0102009u
#define QZ264E_ERR_DCT8X8 0xF010200Au
#define QZ264E_ERR_PEAK_RATIO 0xF010200Cu
#define QZ264E_ERR_NULL_MALLOC 0xF010200Eu
#define QZ264E_ERR_NULL_FREE 0xF010200Fu
#define QZ264E_ERR_NULL_STREAM 0xF0102010u
#define QZ264E_ERR_NULL_LOG 0xF0102011u
#define QZ264E_ERR_RC_TYPE 0xF0102012u
#define QZ264E_ERR_MIR 0xF0102013u
#define QZ264E_ERR_HIERARCHY 0xF0102014u
#define QZ264E_ERR_SVC 0xF0102015u
#define QZ264E_ERR_LAYER_NUM 0xF0102016u
#define QZ264E_ERR_DESKTOP_SHARE 0xF0102017u
#define QZ264E_ERR_QP_RANGE 0xF0102019u
#define QZ264E_ERR_FME_THRESH 0xF010201Au
#define QZ264E_ERR_SLICE_THREADS 0xF010201Bu
#define QZ264E_ERR_NULL_CPU_LIST 0xF010201Cu
#define QZ264E_ERR_CPU_NUM 0xF010201Du
#define QZ264E_ERR_SHARE_BOARD 0xF010201Eu
#define QZ264E_ERR_QUALITY 0xF0103000u
#define QZ264E_ERR_WIDTH 0xF0103001u
#define QZ264E_ERR_HEIGHT 0xF0103002u      /* also a picture larger than the create-time maximum */
#define QZ264E_ERR_STRIDE 0xF0103003u
#define QZ264E_ERR_BIT_RATE 0xF0103004u
#define QZ264E_ERR_MAX_BIT_RATE 0xF0103005u
#define QZ264E_ERR_FRAME_RATE 0xF0103006u
#define QZ264E_ERR_CHROMA_QP_OFFSET 0xF0103007u
#define QZ264E_ERR_SLICE_BALANCE 0xF0103008u
#define QZ264E_ERR_NULL_PLANE 0xF0104000u
#define QZ264E_ERR_ROI_NUM 0xF0104001u
#define QZ264E_ERR_ROI 0xF0104002u
#define QZ264E_ERR_PREPROC_SIZE 0xF0105002u
#define QZ264E_ERR_PREPROC 0xF0105003u
#define QZ264E_ERR_PREPROC_DECINFO 0xF0105004u
#define QZ264E_ERR_PAD_NULL 0xF0106000u
#define QZ264E_ERR_PAD_SIZE 0xF0106001u

typedef void *(*QZ264E_MALLOC_FXN)(uint32_t uiChannelID, uint32_t uiSize);
typedef void (*QZ264E_FREE_FXN)(uint32_t uiChannelID, void *pBuf);
typedef void (*QZ264E_LOG_FXN)(uint32_t uiChannelID, int32_t iLevel, const char *pszFormat, ...);

typedef struct {
  uint8_t *pucNalData; /* start code included */
  uint32_t NalSize;    /* start code and emulation-prevention bytes included */
  uint32_t Type;       /* nal_unit_type */
  uint32_t Pri;        /* nal_ref_idc */
  uint64_t uiFrameNum; /* encoded-frame counter of the picture */
  uint32_t bFirst;
  uint32_t bLast;
} IQZ264E_NAL;

typedef void (*QZ264E_STREAM_FXN)(uint32_t uiChannelID, uint32_t uiSliceContext, IQZ264E_NAL *pstNal);

typedef void *IQZ264E_HANDLE;

typedef struct {
  uint32_t uiChannelID;
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  int32_t iRefNum;
  int32_t iSliceThreads;
  int32_t iSliceBytes;
  QZ264E_MALLOC_FXN mallocFxn;
  QZ264E_FREE_FXN freeFxn;
  QZ264E_LOG_FXN logFxn;
  QZ264E_STREAM_FXN streamFxn;
  uint32_t bPreprocFlag;
  int32_t *pCpuList;
  uint32_t uiCpuNum;
  uint32_t bFrameCtrlInit;
  int32_t iShortTermRefFrmCnt;
} IQZ264E_INIT_PARAM;

typedef enum {
  IQZ264E_RC_TYPE_0 = 0,
  IQZ264E_RC_TYPE_1 = 1,
  IQZ264E_RC_TYPE_2 = 2,
} IQZ264E_RC_TYPE;

typedef struct {
  int32_t iQuality;
  int32_t iImgWidth;
  int32_t iImgHeight;
  int32_t iImgStride;
  int32_t iBitRate;    /* kbit/s */
  int32_t iMaxBitRate; /* kbit/s */
  float fFrameRate;
  int32_t iKeyInterval;
  int32_t iSliceBytes;
  int32_t eProfile;
  IQZ264E_RC_TYPE eRcType;
  int32_t bCabac;
  int32_t bDct8x8;
  int32_t iFmo;
  int32_t iMIR;
  float fPeakRatio;
  float fSkipThresh;
  int32_t iHierarchicalFlag;
  int32_t svcExtensionFlag;
  int32_t temporalLayerNum;
  int32_t SmallPFrame_num;
  int32_t i3PpDiffRatioMode;
  int32_t iDesktopShare;
  int32_t iSkipMode;
  int32_t bCompleteRec;
  int32_t iChromaQpOffset;
  int32_t iMinQP;
  int32_t iMaxQP;
  int32_t iFMEThresh;
  int32_t bSliceBalance;
  int32_t bSkipFmeSmallP;
  int32_t bBlackBorderFast;
  int32_t bPreProcSkipFast;
  int32_t bIsShareBoard;
  int32_t iRefDecisionMode;
  int32_t iRefRatioMode;
  int32_t bFrameCtrl;
} IQZ264E_CTRL_PARAM;

typedef enum {
  IQZVIDEO_ALG_CMD_SET = 0,
  IQZVIDEO_ALG_CMD_GET = 1,
} IQZVIDEO_ALG_CMD;

typedef struct {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} QZ264E_RECT;

typedef struct {
  int32_t x;
  int32_t y;
  int32_t iWidth;
  int32_t iHeigth;
} QZ264E_COORDINATE;

typedef struct {
  uint8_t *pucY;
  uint8_t *pucU;
  uint8_t *pucV;
  uint32_t bForceIdr;
  uint32_t uiROINum;
  QZ264E_RECT stROI[10];
  uint32_t uiPureBgdROINum;
  QZ264E_RECT stPureBgdROI[4];
  uint32_t bUsePreproc;
  QZ264E_COORDINATE stCoordinate;
  uint32_t uiSeqNum;
  void *pstPreProcMBInfo;
  double dPredictRatio;
  double dQpCapRatio;
  uint32_t bPredictNextBit;
} IQZ264E_INARGS;

typedef struct {
  uint32_t uiChannelID;
  uint32_t eFrameType; /* 3 IDR, 0 P */
  uint32_t uiFrameBytes;
  double dQpCapRatio;
  uint8_t *pucRecY;
  uint8_t *pucRecUV; /* interleaved Cb/Cr */
  int32_t iRecStrideY;
  int32_t iRecStrideUV;
  int32_t iNextBitPredict;
  int32_t iFrameQp;
  float fMaxQp;
} IQZ264E_OUTARGS;

typedef struct {
  uint32_t uiSeqNum;
  uint8_t *pucY;
  uint8_t *pucU;
  uint8_t *pucV;
  uint32_t bForceIdr;
  uint32_t bUseDecInfo;
  int32_t iMBWidth;
  int32_t iMBHeight;
  const uint8_t *pDecInfo; /* QZ264_MB_INFO records, 6 bytes per macroblock */
  int32_t eDecFrameType;
} QZ264E_PREPROC_INARGS;

typedef struct {
  uint32_t uiSeqNum;
  uint32_t uiMbWidth;
  uint32_t uiMbHeight;
  void *pstPreProcMBInfo;
} QZ264E_PREPROC_OUTARGS;

typedef struct {
  int32_t eProfile;
  int32_t level_idc;
  int32_t width;
  int32_t height;
  int32_t iRefNum;
  int32_t bCabac;
  QZ264E_MALLOC_FXN mallocFxn;
  QZ264E_FREE_FXN freeFxn;
  QZ264E_LOG_FXN logFxn;
} QZ264E_SPSPPS_PARAM;

/* Frame-control state of one encoder, kept and zeroed by the caller. */
typedef struct {
  uint8_t bDropping;         /* a run of drops is in progress */
  uint8_t ucDropCount;       /* pictures dropped in the current run */
  float fSizeRatio;          /* last picture size / per-picture budget */
  float fFrameRate;          /* frame rate of the last decision */
  float fPrevRatio;          /* size ratio of the decision before */
  uint64_t ullLastDropTime;  /* microseconds */
} IQZ264E_FC_INFO;

QZ264E_API uint32_t IQZ264E_Create(IQZ264E_HANDLE *phEnc, const IQZ264E_INIT_PARAM *pstInit);
QZ264E_API uint32_t IQZ264E_Control(IQZ264E_HANDLE hEnc, uint32_t uiCmd, IQZ264E_CTRL_PARAM *pstCtrl);
QZ264E_API uint32_t IQZ264E_Encode(IQZ264E_HANDLE hEnc, IQZ264E_INARGS *pstIn, IQZ264E_OUTARGS *pstOut);
QZ264E_API uint32_t IQZ264E_PreProcEncode(IQZ264E_HANDLE hEnc, QZ264E_PREPROC_INARGS *pstIn,
                                          QZ264E_PREPROC_OUTARGS *pstOut);
QZ264E_API uint32_t IQZ264E_GetSpsPps(const QZ264E_SPSPPS_PARAM *pstParam, uint8_t *pucBuf, uint32_t *puiLen);
QZ264E_API uint32_t IQZ264E_Delete(IQZ264E_HANDLE hEnc);
/* 1: drop the coming picture, 0: encode it; pstOut is the summary of the
   previous picture. */
QZ264E_API uint32_t IQZ264E_FrameControl(IQZ264E_HANDLE hEnc, const IQZ264E_OUTARGS *pstOut,
                                         IQZ264E_FC_INFO *pstFcInfo);
/* Moves macroblock rows between the slice threads by their last times. */
QZ264E_API void IQZ264E_SliceBalance(IQZ264E_HANDLE hEnc);
QZ264E_API uint32_t IQZ264E_YUV_Padding(uint8_t *apucPlane[3], int32_t iWidth, int32_t iPadWidth, int32_t iHeight,
                                        int32_t iPadHeight);

#ifdef __cplusplus
}
#endif

#endif

/*
 * The SEC 1-3 EC codec: an encoder per send channel and a decoder per receive
 * channel, each reached only through its table of eight functions. The codec
 * owns no memory: the caller asks for the memory records, allocates the
 * blocks and hands them in at init; packets come from and go back to the
 * caller through the buffer functions installed in slot 6.
 */
#ifndef VID_EC_H
#define VID_EC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Results (0 success). */
#define VID_EC_OK 0u
#define VID_ECDEC_ERR_NULL_HANDLE 0x82000000u
#define VID_ECDEC_ERR_CHECK_DATA 0x82000001u
#define VID_ECDEC_ERR_NO_MGNT 0x82000002u
#define VID_ECDEC_ERR_RTP_FUNC 0x82000003u
#define VID_ECDEC_ERR_NULL_PARAMS 0x82000010u
#define VID_ECDEC_ERR_CACHE_FUNC 0x82000011u
#define VID_ECDEC_ERR_MEM_OVERLAP 0x82000012u
#define VID_ECDEC_ERR_NULL_MEMTAB 0x82000013u
#define VID_ECDEC_ERR_NULL_MEMADDR 0x82000014u
#define VID_ECDEC_ERR_MEM_ALIGN 0x82000015u
#define VID_ECDEC_ERR_RTP_LEN 0x82000021u
#define VID_ECDEC_ERR_NULL_RTP 0x82000022u
#define VID_ECDEC_ERR_MODE_MISMATCH 0x82000023u
#define VID_ECDEC_ERR_H263_TND_POS 0x82000030u
#define VID_ECDEC_ERR_H263_TND_MAT 0x82000031u
#define VID_ECDEC_ERR_TND_DATA_CNT 0x82000032u
#define VID_ECDEC_ERR_H263_TND_TRAILER 0x82000033u
#define VID_ECDEC_ERR_PROTOCOL 0x82000040u
#define VID_ECDEC_ERR_CMD 0x82000041u
#define VID_ECDEC_ERR_NULL_STRUCT 0x82000042u
#define VID_ECDEC_ERR_HD_CHECK 0x82000043u

#define VID_ECENC_ERR_NULL_HANDLE 0x81000000u
#define VID_ECENC_ERR_CHECK_DATA 0x81000001u
#define VID_ECENC_ERR_NO_MGNT 0x81000002u
#define VID_ECENC_ERR_RTP_FUNC 0x81000003u
#define VID_ECENC_ERR_NULL_PARAMS 0x81000010u
#define VID_ECENC_ERR_CACHE_FUNC 0x81000011u
#define VID_ECENC_ERR_MEM_OVERLAP 0x81000012u
#define VID_ECENC_ERR_NULL_MEMTAB 0x81000013u
#define VID_ECENC_ERR_NULL_MEMADDR 0x81000014u
#define VID_ECENC_ERR_MEM_ALIGN 0x81000015u
#define VID_ECENC_ERR_TND_NODE 0x81000014u
#define VID_ECENC_ERR_RTP_LEN 0x81000021u
#define VID_ECENC_ERR_NULL_RTP 0x81000022u
#define VID_ECENC_ERR_TND_MAT_NO 0x81000030u
#define VID_ECENC_ERR_PROTOCOL 0x81000031u
#define VID_ECENC_ERR_CMD 0x81000032u
#define VID_ECENC_ERR_NULL_STRUCT 0x81000033u

#define VID_ECENC_ERR_MODE 0x83000000u
#define VID_ECENC_ERR_BAND 0x83000001u
#define VID_ECENC_ERR_SLICE_CUT 0x83000002u
#define VID_ECENC_ERR_SLICE_LEN 0x83000003u
#define VID_ECENC_ERR_STND_MAT 0x83000004u
#define VID_ECENC_ERR_TND_MAT 0x83000005u
#define VID_ECENC_ERR_MAT_SAT 0x83000006u
#define VID_ECENC_ERR_RS_DATA_NUM 0x83000007u
#define VID_ECENC_ERR_RS_CHECK_NUM 0x83000008u
#define VID_ECENC_ERR_RS_SETS 0x83000009u

#define VID_EC_ERR_CHECK_PKT 0x84000000u
#define VID_EC_ERR_STND_MAT 0x84000001u
#define VID_EC_ERR_STND_CHECK 0x84000002u
#define VID_EC_ERR_STND_NEW_MAT 0x84000004u
#define VID_EC_ERR_RING_FULL 0x84000007u
#define VID_EC_ERR_STND_NO_NEW_MAT 0x84000008u
#define VID_EC_ERR_STND_GROUP 0x84000009u
#define VID_EC_ERR_CHECK_BUF 0x84000020u
#define VID_EC_ERR_CHECK_BUF2 0x84000021u
#define VID_EC_ERR_STND_STAT 0x84000023u
#define VID_EC_ERR_RS_PACKET 0x85000000u
#define VID_EC_ERR_STND_AFTER_FRAG 0x88fffff0u

/* Check words of an initialised handle. */
#define VID_ECDEC_CHECK_DATA 0x666666
#define VID_ECENC_CHECK_DATA 0x888888

/* Version word in the low 18 bits: R 1, B 3, D 2, SP 1. */
#define VID_EC_VERSION 0x2231u
#define VID_EC_VERSION_MASK 0x3FFFFu

#define VID_EC_DEC_MEM_RECS 3u
#define VID_EC_ENC_MEM_RECS 2u
#define VID_EC_MEM_ALIGN 16u
#define VID_EC_RTP_BUF_LEN 2048u
#define VID_EC_RTP_MIN_LEN 13u

/* Video protocols (udwVidPtl). */
#define VID_EC_PTL_H263 1u
#define VID_EC_PTL_H264 2u
#define VID_EC_PTL_H265 3u

/* Decoder control commands. */
#define ECDEC_GET_STATUS 100u
#define ECDEC_GET_CONFIGINFO 101u
#define ECDEC_GET_VERSION 102u
#define ECDEC_SET_DEBUG_LEVEL 103u
#define ECDEC_SET_EC_SWITCH 104u
#define ECDEC_SET_RESET 105u
#define ECDEC_SET_OUT_MODE 106u
#define ECDEC_SET_LOST_INFO_CLR 107u
#define ECDEC_SET_PRE_RECV_LOST_SWITCH 108u
#define ECDEC_SET_VID_PROT 109u

/* Encoder control command bits. The two status bits are the encoder's
 * ECENC_GET_STATUS and ECENC_GET_CONFIGINFO; the RTP payload module's header
 * already gives those names to its commands 100 and 101. */
#define VID_ECENC_GET_STATUS 0x1u
#define VID_ECENC_GET_CONFIGINFO 0x2u
#define ECENC_GET_VERSION 0x4u
#define ECENC_SET_DEBUG_LEVEL 0x8u
#define ECENC_SET_SWITCH 0x10u
#define ECENC_SET_MODE 0x20u
#define ECENC_SET_TND_MAT 0x40u
#define ECENC_SET_VID_BAND 0x80u
#define ECENC_SET_SLICE_CUT 0x100u
#define ECENC_SET_SLICE_LEN 0x200u
#define ECENC_SET_MULTI_FRM 0x400u
#define ECENC_SET_STND_MAT 0x800u
#define ECENC_SET_MAT_SAT 0x1000u
#define ECENC_SET_TND_SKIP_GRP 0x2000u
#define ECENC_SET_RS_DATA_NUM 0x4000u
#define ECENC_SET_RS_CHECK_NUM 0x8000u
#define ECENC_SET_RS_FRM_REF 0x10000u
#define ECENC_SET_APPLY 0x20000u
#define ECENC_CMD_MAX 0x0FFFFFFFu

/* Decoder's EC type of an H.264/H.265 channel (uwEcType). */
typedef enum {
    H264_EC_TYPE_NONE = 0,
    H264_EC_TYPE_HD = 1,
    H264_EC_TYPE_TND = 2,
    H264_EC_TYPE_STND = 3,
    H264_EC_TYPE_RS = 4,
} H264_EC_TYPE_ENUM;

/* Encoder EC modes (eEcMode) and EC types (ucEcType). */
#define VID_EC_MODE_TND 3u
#define VID_EC_MODE_STND 4u
#define VID_EC_MODE_RS 5u
#define VID_EC_ENC_TYPE_TND 2u
#define VID_EC_ENC_TYPE_STND 3u
#define VID_EC_ENC_TYPE_RS 4u

/* Memory record: the component fills size and alignment, the caller both
 * addresses. */
typedef struct {
    u32 udwSize;
    u32 udwAlignment;
    void *pBaseAddr;
    void *pAlignAddr;
} TagVidEcMemRec;
NUVI_STATIC_ASSERT(sizeof(TagVidEcMemRec) == 24, "TagVidEcMemRec");

/* Decoder buffer functions (the codec passes the channel's udwChanNo). */
typedef u32 (*EcDecGetFreeRtpBufFn)(u32 chnNo, u8 **ppBuf, u32 *pSize);
typedef u32 (*EcDecRtnFreeRtpBufFn)(u32 chnNo, u8 *buf, u32 len);
typedef u32 (*EcDecSndFullRtpBufFn)(u32 chnNo, u8 *rtp, u32 len, u32 flag);
/* Encoder buffer functions; a length below 13 gives the buffer back. */
typedef u32 (*EcEncGetFreeRtpBufFn)(u32 chnNo, u8 **ppBuf, u32 *pSize);
typedef u32 (*EcEncSndFullRtpBufFn)(u32 chnNo, u8 *rtp, u32 len);
/* Cache functions: stored, never called. */
typedef void (*EcCacheFn)(void *addr, u32 len);
typedef void (*EcTraceFn)(const char *format, ...);

typedef struct {
    u32 udwChanNo;
    u32 udwOpenFlag;
    u32 udwVidPtl;
    u32 udwH263Plus;
    u32 udwEcOutMode;
    u32 udwIsFUAProc;
    u32 udwIsSvc;
    EcTraceFn pfnTrace;
    u32 TraceLevel;
} tagEcDecInitParams;

typedef struct {
    u32 udwChanNo;
    u32 udwOpenFlag;
    u32 udwVidPtl;
    u32 udwH263Plus;
    u32 eEcMode;
    u32 udwTndSkipGroup;
    i32 eTndMatIdx;
    u32 udwVidBand;
    u32 uwSliceCutFlag;
    u32 uwSliceLen;
    u32 uwMultiFrm;
    i32 ucStndMatIdx;
    u32 ucStndMatSat;
    u16 uwRSDataNum;
    u16 uwRSChkNum;
    u32 udwLpfDataNum, udwLpfChkNum, udwLpfCutLen;
    u32 udwMpfDataNum, udwMpfChkNum, udwMpfCutLen;
    u32 udwSpfDataNum, udwSpfChkNum, udwSpfCutLen;
    u32 udwNpfDataNum, udwNpfChkNum, udwNpfCutLen;
    EcTraceFn pfnTrace;
    u32 TraceLevel;
    u32 udwEncOutType;
    u32 udwIsSvc;
} tagEcEncInitParams;

#define VID_ECDEC_EVENT_CNT 140
#define VID_ECDEC_LOST_STAT_CNT 81

typedef struct {
    u32 udwChanNo;
    u32 udwOpenFlag;
    u32 udwVidPtl;
    u32 udwH263Plus;
    u32 udwEcOutMode;
    u32 udwIsFUAProc;
    u32 udwIsSvc;
    u32 TraceLevel;
    u16 uwEcType;
    u16 uwEcHdPktCnt;
    u32 udwLstPktNum;
    u32 udwTndDataPktCnt;
    u32 udwTndRtpPktCnt;
    i32 sdwCurTotalPkts;
    u32 udwRsBufGet;
    u32 udwRsBufSnd;
    u32 udwRsBufRtn;
    u32 udwStndBufGet;
    u32 udwStndBufSnd;
    u32 udwH264TndBufGet;
    u32 udwH264TndBufSnd;
    u32 udwH264HdBufGet;
    u32 udwH264HdBufSnd;
    u32 udwH263TndBufGet;
    u32 udwH263TndBufSnd;
    u32 udwH263HdBufGet;
    u32 udwH263HdBufSnd;
    u32 udwTotalBufGet;
    u32 udwOtherBufSnd;
    u32 udwH263RecFail;
    u32 udwH264RecFail;
    u32 udwStndRecFail;
    i32 sdwRecPreLostFlag;
    u32 udwRSRecoverFail;
    u32 udwRsGroupErr;
    /* Error and event counters of the modes, indexed by VID_ECDEC_EVT_*. */
    u32 audwEventCnt[VID_ECDEC_EVENT_CNT];
    u32 audwLostStat[VID_ECDEC_LOST_STAT_CNT];
    u32 audwPreRecvLostStat[VID_ECDEC_LOST_STAT_CNT];
} tagEcDecStatus;

/* Indexes of tagEcDecStatus.audwEventCnt. */
enum {
    VID_ECDEC_EVT_RTP_LEN_ERR = 0,  /* packets refused for their length */
    VID_ECDEC_EVT_BUF_RTN,          /* packets given back unused */
    VID_ECDEC_EVT_HD_CHECK_ERR,     /* HD check packets unusable */
    VID_ECDEC_EVT_HD_RECOVER,       /* packets rebuilt from HD parity */
    VID_ECDEC_EVT_HD_STORE_FULL,    /* HD packets beyond the store */
    VID_ECDEC_EVT_EBSP_TOO_LONG,    /* escaping would not fit */
    VID_ECDEC_EVT_UNDEF_SEI,        /* SEI units of no mode, taken as data */
    VID_ECDEC_EVT_STND_LIMIT,       /* STND group limits breached */
    VID_ECDEC_EVT_RS_LIMIT,         /* RS group limits breached */
    VID_ECDEC_EVT_RING_FULL,        /* data ring full */
    VID_ECDEC_EVT_RING_SLOT_BUSY,   /* ring slot still held a packet */
    VID_ECDEC_EVT_RING_RTN,         /* packets given back at ring re-init */
    VID_ECDEC_EVT_CHECK_PKT_ERR,    /* malformed check packets given back */
    VID_ECDEC_EVT_MODE_NOT_BUILT,   /* packets of a mode this codec lacks */
    VID_ECDEC_EVT_STALE,            /* duplicates and late packets given back */
    VID_ECDEC_EVT_SEQ_RESTART,      /* sequences begun again far behind */
    VID_ECDEC_EVT_CHECK_MISFIT,     /* RS check packets that fit no data of theirs */
    VID_ECDEC_EVT_USED
};

typedef struct {
    u32 udwChanNo;
    u32 udwOpenFlag;
    u32 udwVidPtl;
    u32 udwH263Plus;
    u32 TraceLevel;
    u32 udwTndSkipGroup;
    u8 ucEcType;
    u8 eTndMatIdx;
    u16 uwStrmPktIdx;
    u32 udwRsBufGet;
    u32 udwRsBufSnd;
    u32 udwStndBufGet;
    u32 udwStndBufSnd;
    u32 udwH264TndBufGet;
    u32 udwH264TndBufSnd;
    u32 udwH263TndBufGet;
    u32 udwH263TndBufSnd;
    i32 sdwPrePktsDByts;
    i32 sdwPrePktsCByts;
    u32 udwLstPktNum;
    u32 udwEncOutType;
    u32 udwIsSvc;
    u32 udwVidBand;
    u16 uwSliceCutFlag;
    u16 uwSliceLen;
    u16 uwMultiFrm;
    u8 ucStndMatIdx;
    u8 ucStndMatSat;
    u16 uwRSDataNum;
    u16 uwRSChkNum;
    u32 udwLpfDataNum, udwLpfChkNum, udwLpfCutLen;
    u32 udwMpfDataNum, udwMpfChkNum, udwMpfCutLen;
    u32 udwSpfDataNum, udwSpfChkNum, udwSpfCutLen;
    u32 udwNpfDataNum, udwNpfChkNum, udwNpfCutLen;
    u32 udwPreRefType;
    u32 udwIsOdd;
} tagEcEncStatus;

/* One received, recovered or awaited packet of the decoder. */
typedef struct {
    u8 *pucNalu;
    u32 udwNaluLth;
    u32 udwRtpLth;
    u8 *pucRtpBuf;
    u8 bValid;
    u8 bRecv;
    u8 ucMark;
    u8 ucNalType;
    u32 udwSeqNum;
    u32 dataLength;
    i32 sdwIdx;
    u32 udwTimeStamp;
    u32 udwLstNum;
    u8 ucFlag;
    u8 ucSizeBytes;
    u16 uwPldSize;
} tagEcDecTndPktItem;

typedef struct tagEcDecFxns tagEcDecFxns;
typedef struct tagEcEncFxns tagEcEncFxns;

/* Record 0 of a decoder: the handle every slot takes. */
typedef struct {
    const tagEcDecFxns *pFxns;
    void *pEcDecMgnt;
    void *apBaseAddr[VID_EC_DEC_MEM_RECS];
    void *apAlignAddr[VID_EC_DEC_MEM_RECS];
    u32 audwMemSize[VID_EC_DEC_MEM_RECS];
    i32 sdwCheckData;
} tagEcDecHandle;

typedef struct {
    const tagEcEncFxns *pFxns;
    void *pEcEncMgnt;
    void *apBaseAddr[VID_EC_ENC_MEM_RECS];
    void *apAlignAddr[VID_EC_ENC_MEM_RECS];
    u32 audwMemSize[VID_EC_ENC_MEM_RECS];
    i32 sdwCheckData;
} tagEcEncHandle;

struct tagEcDecFxns {
    u32 (*EcDecGetAllocNum)(void);
    u32 (*EcDecAlloc)(const tagEcDecInitParams *params, TagVidEcMemRec *memTab, u32 capacity);
    u32 (*EcDecInit)(void *handle, const tagEcDecInitParams *params, const TagVidEcMemRec *memTab, u32 count);
    u32 (*EcDecFree)(void *handle, TagVidEcMemRec *memTab);
    u32 (*EcDecControl)(void *handle, u32 cmd, void *pStructAddr);
    u32 (*EcDecProcess)(void *handle, u8 *rtp, u32 len);
    u32 (*EcDecSetRtpBufFunc)(void *handle, EcDecGetFreeRtpBufFn get, EcDecRtnFreeRtpBufFn rtn,
                              EcDecSndFullRtpBufFn snd);
    u32 (*EcDecSetCacheFunc)(void *handle, EcCacheFn copyback, EcCacheFn invalidate);
};

struct tagEcEncFxns {
    u32 (*EcEncGetAllocNum)(void);
    u32 (*EcEncAlloc)(const tagEcEncInitParams *params, TagVidEcMemRec *memTab, u32 capacity);
    u32 (*EcEncInit)(void *handle, const tagEcEncInitParams *params, const TagVidEcMemRec *memTab, u32 count);
    u32 (*EcEncFree)(void *handle, TagVidEcMemRec *memTab);
    u32 (*EcEncControl)(void *handle, u32 cmd, void *pStructAddr);
    u32 (*EcEncProcess)(void *handle, u8 *rtp, i32 len, u32 refType);
    u32 (*EcEncSetRtpBufFunc)(void *handle, EcEncGetFreeRtpBufFn get, EcEncSndFullRtpBufFn snd);
    u32 (*EcEncSetCacheFunc)(void *handle, EcCacheFn copyback, EcCacheFn invalidate);
};

NUVI_API extern const tagEcDecFxns g_ecDecIntfcFxns;
NUVI_API extern const tagEcEncFxns g_ecEncIntfcFxns;
NUVI_API const tagEcDecFxns *VidEcDecGetIntfcFxnc(void);
NUVI_API const tagEcEncFxns *VidEcEncGetIntfcFxnc(void);

/* Trace level of the codec. */
NUVI_API u32 EcGetSecTracLevel(void);
NUVI_API void EcSetSecTracLevel(u32 level);

NUVI_EXTERN_C_END

#endif

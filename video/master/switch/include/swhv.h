/*
 * The video switch (task SWHV, id 17): the contract the other engine parts
 * and the tests use. It moves RTP packets between the RTP channel module's
 * buffers and the stream-processing channels. Start-up, message routing and
 * the message record live in swhv_videomain.cpp; the buffer pools, the
 * bidirectional ring and the empty queues in swhv_queue.cpp; the channel
 * tables, the data channels and their binding in swhv_chan.cpp; the
 * per-channel buffer callbacks in swhv_datachan.cpp; the debug-log ring in
 * swhv_debug_log.cpp; the switch-side FEC channels in swhv_secprocess.cpp;
 * the forwarding path between sites in swhv_forward.cpp and the H.263+/H.263
 * conversion channels in swhv_h263plusvsh263.cpp.
 *
 * Lock order: a data channel's lock (m_audwSwhSemID[0..56]) before a pool's
 * lock, and a pending send list's lock (m_SwhSendPakgSemID) before a
 * stream's queue record lock; no path takes them the other way round.
 */
#ifndef SWHV_H
#define SWHV_H

#include <stddef.h>

#include "jvqv_base.h"
#include "os_lock.h"
#include "os_queue.h"
#include "vid_ec.h"

NUVI_EXTERN_C_BEGIN

/* ---- result codes of the switch ---- */
#define SWHV_OK 0u
#define SWHV_ERR 1u
#define SWHV_ERR_PARAM 0x8000000u
#define SWHV_ERR_NULL_QUEUE 0x8000001u
#define SWHV_ERR_CHAN_RANGE 0x8000002u
#define SWHV_ERR_CHAN_IN_USE 0x8000003u
#define SWHV_ERR_CHAN_NOT_USED 0x8000004u
#define SWHV_ERR_QUEUE_EXISTS 0x8000005u
#define SWHV_ERR_NO_CHAN_RECORD 0x8000006u
#define SWHV_ERR_NULL 0x8000007u
#define SWHV_ERR_QUEUE_MISSING 0x8000008u
#define SWHV_ERR_EMPTY_QUEUE_FAIL 0x8000009u
#define SWHV_ERR_OS_QUEUE 0x800000au
#define SWHV_ERR_SYNC 0x800000bu

/* ---- message ids the switch takes ---- */
#define SWHV_MSG_H323_PACKET 0x8000u
#define SWITCH_MSG_ADD_VIDEO_CHAN 0x8001u
#define SWITCH_MSG_DEL_VIDEO_CHAN 0x8002u
#define SWITCH_MSG_DEL_ALL_VIDEO 0x8003u
#define SWITCH_MSG_VIDEO_SWITCH 0x8004u
#define SWITCH_MSG_MODIFY_ENC_SEC_CAP 0x8009u
#define SWITCH_MSG_MODIFY_DEC_SEC_CAP 0x800au
#define SWITCH_MSG_MODIFY_DEC_VID_PT 0x800cu
#define SWITCH_MSG_UPDATE_FRAME_RATE 0x800du
#define SWHV_MSG_MOUSE_INFO 0x800eu
#define SWHV_MSG_DESTROY_QUEUE 0x800fu
#define SWHV_MSG_10MS_TIMER 0x8010u
#define SWITCH_MSG_MJPEG_STREAM 0x8011u

/* ---- channel limits and numbering ---- */
#define SWHV_REM_CHAN_NUM 45u    /* remote channels 0..44 */
#define SWHV_LOC_CHAN_NUM 12u    /* local channels 45..56 = send stream - 51 */
#define SWHV_CHAN_NUM 57u
#define SWHV_LOC_STREAM_OFFSET 51u
#define SWHV_SEM_NUM 59u         /* 0..56 data channels, 57 S2V pool, 58 V2S pool */
#define SWHV_BUF_LEN 2048u
#define SWHV_QUEUE_WRAP 2000     /* index wrap of every empty queue */
#define SWHV_QUEUE_SLOTS 2002u   /* static ring storage of one empty queue */
#define SWHV_PEND_BUF_NUM 128u

/* ---- pools ---- */
#define SWHV_S2V_POOL_NUM 2000u
#define SWHV_V2S_POOL_NUM 2000u
#define SWHV_SEC_POOL_NUM 600u
#define SWHV_SEC_POOL_LEN 2048u
#define SWHV_SECENC_POOL_NUM 45u
#define SWHV_SECENC_POOL_LEN 11264u
#define SWHV_SECDEC_POOL_NUM 102u
#define SWHV_SECDEC_POOL_LEN 204800u
#define SWHV_H263_POOL_NUM 2u
#define SWHV_H263_POOL_LEN 270080u

/* The switch configuration record: fixed values, see SWHV_GetConfigParam. */
typedef struct {
    u32 udwRemChanNum;
    u32 udwLocMainChanNum;
    u32 udwLocMidChanNum;
    u32 udwLocAuxChanNum;
    u32 udwMaxBitRate;
} SWHV_CFG_PARAM;

/* ---- message record ---- */
#define SWHV_MSG_RECORD_NUM 2000u
#define SWHV_MSG_CONTENT_NUM 200u
#define SWHV_MSG_CONTENT_LEN 256u
typedef struct {
    u32 udwContentIdx;     /* payload slot, 0xFFFFFFFF = none */
    JVQV_S_SYSTIME stTime;
} SWHV_MSG_STORE_S;
typedef struct {
    u16 usMsgID;
    u8 aucContent[SWHV_MSG_CONTENT_LEN];
} SWHV_MSG_CONTENT_S;

NUVI_API extern u32 g_ulSwhvMsgRecordCount;
NUVI_API extern SWHV_MSG_STORE_S *g_stSwhvMsgStore;
NUVI_API extern JVQV_S_MESSAGE *g_stSwhvMsgRecord;
NUVI_API extern SWHV_MSG_CONTENT_S *g_stSwhvMsgContent;

/* ---- switch task (swhv_videomain.cpp) ---- */
NUVI_API u32 SwhvInitTask(void);
/* The switch's exit step: its data channels' queues and its buffer pools freed. */
NUVI_API void SwhvExitTask(void);
NUVI_API int SWHV_MsgDealHandle(JVQV_S_MESSAGE *msg);
NUVI_API int SWHV_ProcVideoMsgFromMainModule(JVQV_S_MESSAGE *msg);
NUVI_API int SWHV_ProcMsgFromSwitchModule(JVQV_S_MESSAGE *msg);
NUVI_API void SWHV_ModuleInit(void);
NUVI_API u32 SWHV_GetConfigParam(SWHV_CFG_PARAM *cfg);
NUVI_API SWHV_CFG_PARAM *SWHV_GetSwhvParam(void);
NUVI_API u32 Swhv_InitTimer(void);
/* The receive tick runs while a receive channel is in use: a route that
 * opens one kicks it, and the tick stops it once none is left. */
NUVI_API u32 SwhvKickRecvTimer(void);
NUVI_API void SwhvRecvTimerIdle(void);
/* Its timer's id, 0 while stopped (for inspection). */
NUVI_API u64 SwhvRecvTimerId(void);
NUVI_API void SwhvInitMsgRecord(void);
NUVI_API void SwhvRecordMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_GetMaxSwhvChanNum(void);
NUVI_API u32 JVQV_GetMaxRemChanNum(void);
NUVI_API u32 JVQV_GetMaxLocChanNum(void);
/* Main-module ids outside the routing table, dropped (for inspection). */
NUVI_API u32 SwhvGetUnknownMsgCount(void);

/* ---- bidirectional ring and pools (swhv_queue.cpp) ---- */
typedef struct {
    i32 head;      /* next item to take */
    i32 tail;      /* next free slot */
    i32 count;     /* items in the ring */
    i32 capacity;  /* most items the ring may hold */
    u64 *slots;    /* directly behind the header, or the channel's static storage */
} BiDirQueue;

/* A pool handle points at this record; its first word is the pool's ring. */
typedef struct {
    BiDirQueue *pQue;
} SWHV_BUF_POOL_S;

NUVI_API BiDirQueue *CreateBiDirQueue(int n);
NUVI_API u32 DeleteBiDirQueue(BiDirQueue *queue);
NUVI_API u32 BqSendToTail(BiDirQueue *queue, u64 item, int wrap);
NUVI_API u32 BqRecvFromHead(BiDirQueue *queue, u64 *out, int wrap);
/* Puts item before the head: the next take returns it. */
NUVI_API u32 BqSendToHead(BiDirQueue *queue, u64 item, int wrap);

NUVI_API SWHV_BUF_POOL_S *SWHV_CreateQueue(int count, u32 size, void **block);
NUVI_API u32 SwhInitSwhToVidBufPool(void);
NUVI_API void SwhFreeAllBufPools(void);
NUVI_API u32 SwhInitVidToSwhBufPool(void);
NUVI_API u32 SwhInitSECBufPool(void);
NUVI_API u32 SwhInitSECEncBufPool(void);
NUVI_API u32 SwhInitSECDecBufPool(void);
NUVI_API u32 SwhInitH263PlusH263BufPool(void);
NUVI_API u64 SwhGetSwhToVidBufPoolHandle(void);
NUVI_API u64 SwhGetVidToSwhBufPoolHandle(void);
NUVI_API u64 SwhGetSecBufPoolHandle(void);
NUVI_API u64 SwhGetSecEncBufPoolHandle(void);
NUVI_API u64 SwhGetSecDecBufPoolHandle(void);
NUVI_API u64 SwhGetH263PlusVsH263BufPoolHandle(void);
NUVI_API void *SWHV_GetVidToSwhDirtyBuf(void);
NUVI_API OsSem *SwhGetBufPoolSemIdByHandle(u64 handle);
NUVI_API void *SwhGetEmptyBufFromBufPool(u64 handle);
NUVI_API u32 SwhReturnBufToBufPool(u64 handle, void *buf);
/* Buffers now in a pool (for inspection); 0 for a foreign handle. */
NUVI_API u32 SwhGetBufPoolFreeCount(u64 handle);

/* Hand-out and give-back for the FEC and conversion objects. */
NUVI_API void *SWHV_GetBufForH263PlusVsH263Chan(int *len);
NUVI_API u32 SWHV_ReturnBufForH263PlusVsH263Chan(void *buf);
NUVI_API u32 SWHV_GetEmptyBufForH263PlusVsH263(u32 chan, void **buf, int *len);
NUVI_API u32 SWHV_SECGetEmptyBufForSECD(u32 chan, void **buf, int *len);
NUVI_API void *SWHV_SWHGetEmptyBufForH263PlusVsH263(u32 chan, int *len);
NUVI_API void *SWHV_SWHGetEmptyBufForSECD(u32 chan, int *len);
NUVI_API u32 SWHV_SWHReturnBufForH263PlusVsH263(u32 chan, void *buf);
NUVI_API u32 SWHV_ReturnBufForH263PlusVsH263(u32 chan, void *buf);
NUVI_API u32 SWHV_ReturnBufForSECD(u32 chan, void *buf, int len);
NUVI_API u32 SWHV_ReturnEmptyBufForSECR(u32 chan, void *buf, int *len);
NUVI_API void *SWHV_GetBufForSECEChan(int *len);
NUVI_API u32 SWHV_ReturnBufForSECEChan(void *buf);
NUVI_API void *SWHV_GetBufForSECDChan(int *len);
NUVI_API u32 SWHV_ReturnBufForSECDChan(void *buf);

/* The empty-queue record of a data channel. */
typedef struct {
    u64 udwQueue;          /* BiDirQueue address; 0 = not created or deleted */
    u32 udwInQueue;        /* "EQLh" */
    u32 udwQueueBalance;   /* lent-out buffers that still belong to the queue */
    u32 udwTakes;          /* "EQGtOK" */
    u32 udwRefused;
    u32 udwEmpty;          /* "EQGtFd" */
    u32 udwReturns;        /* "EQRnOK" */
    u32 udwLateReturns;
    u32 udwFull;           /* "EQRnFd" */
} SWHV_EMPTY_QUE_S;
NUVI_STATIC_ASSERT(sizeof(SWHV_EMPTY_QUE_S) == 40, "empty-queue record is 40 bytes");

NUVI_API SWHV_EMPTY_QUE_S *SWHV_GetSwhvToVidEmptyQueueByNo(u32 n);
NUVI_API SWHV_EMPTY_QUE_S *SWHV_GetVidToSwhvEmptyQueueByNo(u32 n);
NUVI_API u32 SwhInitSwh2VidEmptyQueue(u64 *queue, u32 len, u32 chan);
NUVI_API u32 SwhInitVid2SwhEmptyQueue(u64 *queue, u32 len, u32 chan);
NUVI_API void *SwhGetEmptyBufFromSwhToVidEmptyQueue(u32 chan, u32 *len);
NUVI_API void *SwhGetEmptyBufFromVidToSwhEmptyQueue(u32 chan, u32 *len);
NUVI_API u32 SwhReturnBufToSwhtoVidEmptyQueue(u32 chan, void *buf);
NUVI_API u32 SwhReturnBufToVidtoSwhEmptyQueue(u32 chan, void *buf);
NUVI_API u32 SwhAddBuffToEmptyQueue(u32 chan, u32 n);
NUVI_API u32 SwhRemoveBuffFromEmptyQueue(u32 chan, u32 keep);
NUVI_API u32 SwhFlowCtrlReduceQueBlc(u32 chan, u32 want, u32 removed);
NUVI_API void SWHV_AddVidToSwhBalance(u32 n);
NUVI_API void SWHV_ReduceVidToSwhBalance(u32 n);
NUVI_API void SWHV_ReduceSwhToVidBalance(u32 n);
/* The lock of data channel n (0..56) or of the two pools (57, 58), or null. */
NUVI_API OsSem *SwhGetSwhSem(u32 n);

/* ---- channel tables and data channels (swhv_chan.cpp) ---- */
typedef struct {
    u32 udwVidPT;
    u32 udwVidFmt;
    u32 udwBandWidth;
    u32 udwVidType;
    u32 udwH263PlusMode;
    u32 udwSvc;
} SWHV_VIDEO_ATTRIB_S;
NUVI_STATIC_ASSERT(sizeof(SWHV_VIDEO_ATTRIB_S) == 24, "video attributes are six words");

typedef struct {
    u32 udwSrcIsLocOrRem;
    u32 udwSrcStmNo;
    u32 udwSrcAdaptNo;
    u32 udwSrcReserved;
    u32 udwSrcSwhvChanNo;
} SWHV_SRC_CHAN_S;
NUVI_STATIC_ASSERT(sizeof(SWHV_SRC_CHAN_S) == 20, "source channel is five words");

/* The packet counters, in the order the VidInfo command prints them. */
typedef struct {
    u32 RevFromRtpFullBufOk;
    u32 RtnToRtpClearBufOk;
    u32 RtnToRtpClearBufFail;
    u32 udwLatestRtpSeqNum;
    u32 GetEmpyBufForRevVidOk;
    u32 GetEmpyBufForRevVidFail;
    u32 RevFullBufFromVidOk;
    u32 RtnClearBufOk;
    u32 RtnClearBufFail;
    u32 GetVidEmpyBufFromSWHOk;
    u32 GetVidEmpyBufFromSWHFail;
    u32 SndToVidFullBufOk;
    u32 SndToVidFullBufFail;
    u32 GetFromRtpEmpyBufOk;
    u32 GetFromRtpEmpyBufFail;
    u32 SndToRtpFullBufOk;
    u32 SndToRtpFullBufFail;
    u32 GetFromRtpEmpyBufFatalErr;
    u32 udwDisconRtpSeqNum;
} SWHV_PKT_COUNT_S;
NUVI_STATIC_ASSERT(sizeof(SWHV_PKT_COUNT_S) == 19 * 4, "19 packet counters");

typedef struct {
    u32 udwSwhvChanNo;
    u32 stmNO;                 /* 0xFFFFFFFF = no route */
    u8 ucIsLocOrRem;           /* 1 remote, 0 local */
    u32 udwQueId;
    u32 udwStmType;
    u32 udwAdaptNO;
    u32 udwBand;               /* empty-queue length x 64 */
    u32 udwEcCap;
    u32 udwRouteEcCap;         /* route-only, starts 0xFFFFFFFF */
    u8 ucIsMouseChan;
    u32 udwRecvUsed;
    u32 udwIsMP;
    u32 udwAdpt;
    u32 udwIsLoc;
    u32 udwS2VDataChanNo;
    u32 udwRouteS2VWord;       /* route-only, starts 0xFFFFFFFF */
    u32 udwRouteS2VFlag;       /* route-only, starts 0 */
    SWHV_VIDEO_ATTRIB_S stRecvAttrib;
    void *pstSecRstRcvHandle;
    u32 udwFrameRate;
    u32 udwSndChanStatus;      /* 1 = ON */
    u32 udwV2SDataChanNo;
    u32 udwSendBandLimit;      /* route-only: 5/4 of the local send band */
    u32 udwRouteV2SWord;       /* route-only, starts 0 */
    u32 udwTime;
    SWHV_VIDEO_ATTRIB_S stSendAttrib;
    SWHV_SRC_CHAN_S stSrcChan;
    void *pstSecDecSndHandle;
    void *pstSecEncSndHandle;
    void *pstH263PlusVsH263SndHandle;
    u32 udwRouteHandleWord;    /* route-only, starts 0 */
    u8 aucSvcLayer[3];         /* protocol, PACSI flag, temporal id */
    SWHV_PKT_COUNT_S stCnt;
    u32 udwPacketsPolled;      /* first word of the receive path's state */
    u32 udwPkgs;
    u32 udwLastSeqNum;         /* 0xFFFFFFFF until the first packet is sent */
    u32 udwFirstPktFlag;
    u32 udwFirstFrameFlag;
} SWHV_CHAN_INFO_S;

/* A switch channel's pending queue buffers, written out in one go. */
typedef struct {
    u32 udwChanNo;
    u32 udwPendCnt;
    void *apstPendBuf[SWHV_PEND_BUF_NUM];
    OsSem *pstSemMutex;        /* m_SwhSendPakgSemID[chan] */
} SWHV_BUFFER_INFO_S;

typedef void (*SwhvS2VFreeFunc)(void *buf, i32 len);
typedef void *(*SwhvV2SAllocFunc)(i32 len);
typedef void (*SwhvV2SReturnFunc)(void *buf, i32 len);

typedef struct {
    u32 udwChanNo;
    u32 udwSwhvChanNo;
    OsSem *pstSem;
    u8 ucRealLen;              /* buffers the empty queue got at binding */
    u32 udwChanBalance;        /* buffers lent out; guarded by pstSem */
    SWHV_EMPTY_QUE_S stEmptyQue;  /* guarded by pstSem */
} SWHV_S2V_DATA_CHAN_S;

typedef struct {
    u32 udwChanNo;
    u32 udwSwhvChanNo;
    OsSem *pstSem;
    SwhvV2SAllocFunc pfnAlloc;
    SwhvV2SReturnFunc pfnReturn;
    u8 ucRealLen;
    u32 udwChanBalance;        /* guarded by pstSem */
    SWHV_EMPTY_QUE_S stEmptyQue;  /* guarded by pstSem */
    u32 udwFullQueId;          /* engine queue "SRP0".."SRPB" */
    u32 FQLh;
    u32 FQGtOK;
    u32 FQGtFd;
    u32 FQSdOK;
    u32 FQSdFd;
} SWHV_V2S_DATA_CHAN_S;

NUVI_API void SWHV_InitChanMgnt(void);
NUVI_API u32 SWHV_InitOneSwhvChanlInfo(u32 chan);
NUVI_API u32 NuviInitSwhvChanInfo(SWHV_CHAN_INFO_S *rec, u32 chan);
NUVI_API u32 SWHV_InitVideoAttrib(SWHV_VIDEO_ATTRIB_S *attr);
NUVI_API u32 SWHV_InitSrcChanInfo(SWHV_SRC_CHAN_S *src);
NUVI_API u32 SwhvInitOneSwhvbufferInfo(u32 chan);
NUVI_API SWHV_CHAN_INFO_S *SWHV_GetSwhvChanInfoByChanNo(u32 chan);
NUVI_API SWHV_BUFFER_INFO_S *SwhvGetSwhvBufferInfoByChanNo(u32 chan);
NUVI_API SWHV_S2V_DATA_CHAN_S *SWHV_GetS2VDataChanInfoByChanNO(u32 n);
NUVI_API SWHV_V2S_DATA_CHAN_S *SWHV_GetV2SDataChanInfoByChanNO(u32 n);
NUVI_API u32 SWHV_GetDataChanNoBySwhvNo(u32 chan);
NUVI_API u32 SWHV_GetRemChanNoByStreamNo(u32 strm);
NUVI_API u32 SWHV_GetLocChanNoByStreamNo(u32 strm);
NUVI_API u32 SWHV_GetSwhvChanNoByStrmNo(u8 isLocOrRem, u32 strm);
NUVI_API u32 SWHV_GetUnusedSwhvChanInRange(u32 limit);
NUVI_API u32 SWHV_GetOneUnusedSwhvChanByIsLocOrRem(u8 isLocOrRem, u32 sndStrm);
NUVI_API u32 SWHV_CreateAllVidToSwhvDataChan(void);
NUVI_API void SWHV_ClearAllDataChans(void);
NUVI_API u32 SWHV_CreateAllSwhvToVidDataChan(void);
NUVI_API u32 SWHV_BindSwhToVidDataChan(u32 chan);
NUVI_API u32 SWHV_BindVidToSwhvDataChan(u32 chan);
NUVI_API u32 SWHV_DeleteRemBindingDataChanFromSwhvChan(u32 chan);
NUVI_API u32 SWHV_DeleteLocBindingDataChanFromSwhvChan(u32 chan);
NUVI_API u32 SWHV_DeleteBindingDataChanFromSwhvChan(u32 chan);

/* ---- data-channel buffer functions (swhv_datachan.cpp) ---- */
NUVI_API SwhvS2VFreeFunc SwhGetS2VFreeClearVideoBufFunc(u32 chan);
NUVI_API SwhvV2SAllocFunc SwhGetV2SAllocEmptyVideoBufFunc(u32 chan);
NUVI_API SwhvV2SReturnFunc SwhGetV2SReturnFullVideoBufFunc(u32 chan);
NUVI_API void SwhFreeClearBufToSwhtoVidEmptyQueue(u32 chan, void *buf, i32 len);
NUVI_API void *SwhAllocEmptyBufFromVidtoSwhEmptyQueue(u32 chan, i32 len);
NUVI_API void SwhFreeFullBufToVidtoSwhEmptyQueue(u32 chan, void *buf, i32 len);
NUVI_API void SWHV_SetSwhvChanNoToS2VInfo(u32 s2vChan, u32 swhvChanNo);
NUVI_API void SWHV_SetSwhvChanNoToV2SInfo(u32 v2sChan, u32 swhvChanNo);

/* ---- callbacks and shared queues (swhv_shareq.cpp) ---- */
/* The OS layer's shared-memory buffer: data pointer first, then its 32-bit length. */
typedef OsShmBuffer QueueBuffer;
typedef u32 (*SwhvQueueBulkFunc)(u32 queueHandle, QueueBuffer **buffers, u32 count);
typedef QueueBuffer *(*SwhvQueueAllocFunc)(u32 queueHandle);
typedef u32 (*SwhvQueueFreeFunc)(QueueBuffer *buffer);
/* The client's callback set, copied whole: a null slot is not registered. */
typedef struct {
    void *notification;
    SwhvQueueBulkFunc read;
    SwhvQueueBulkFunc write;
    SwhvQueueAllocFunc allocate;
    SwhvQueueFreeFunc free;
} SWHV_CALLBACK_S;
NUVI_STATIC_ASSERT(sizeof(SWHV_CALLBACK_S) == 40, "the callback set is 40 bytes");

#define SWHV_STREAM_NUM 255u
#define SWHV_READ_BATCH 128u
#define SWHV_MOUSE_SEND_STREAM 200u
#define SWHV_QUE_IN_USE 0u
#define SWHV_QUE_RETIRING 1u
#define SWHV_QUE_RETIRED 2u
#define SWHV_TEST_COUNTERS 300u

typedef struct {
    u32 strmNo;
    OsMutex lock;
    pthread_cond_t cond;
    u32 queFreeBuffCnt;   /* guarded by lock */
    u32 queState;         /* guarded by lock */
    u32 shareQHandle;     /* guarded by lock */
    u32 allocCnt;         /* guarded by lock */
    u32 freeCnt;          /* guarded by lock */
    u32 writeCnt;         /* guarded by lock */
    u32 readCnt;          /* guarded by lock */
} NuviVideoSwhvQue;

/* The RTP header as the sequence check reads it (bytes, network order). */
typedef struct {
    u8 ucVpxcc;
    u8 ucMpt;
    u8 aucSeq[2];
    u8 aucTs[4];
    u8 aucSsrc[4];
} SWHV_RTP_HEADER;
NUVI_STATIC_ASSERT(sizeof(SWHV_RTP_HEADER) == 12, "RTP header is 12 bytes");

NUVI_API extern u32 g_ulSwhvtest[SWHV_TEST_COUNTERS];
NUVI_API extern u32 g_swhvWriteRetFailCnt[256];
NUVI_API extern u32 g_swhvWriteFreeCntZeroCnt[256];

NUVI_API u32 SwhvSetCallback(const SWHV_CALLBACK_S *callback);
/* A copy of the registered set (all null before any). */
NUVI_API void SwhvGetCallback(SWHV_CALLBACK_S *out);
NUVI_API u32 SwhvInitStmNoToShareQHandle(void);
NUVI_API QueueBuffer *SwhvOsAllocQueueBuff(u32 strmNo, bool flag);
NUVI_API u32 SwhvOsFreeQueueBuff(u32 strmNo, QueueBuffer *buffer);
NUVI_API u32 SwhvOsReadBulkQueue(u32 strmNo, bool wait, QueueBuffer **buffers, u32 count);
NUVI_API u32 SwhvOsWriteBulkQueue(u32 strmNo, QueueBuffer **buffers, u32 count);
NUVI_API u32 CallBackAllocBuff(u32 strmNo, QueueBuffer **slots);
NUVI_API void CallBackFreeBuff(u32 strmNo, QueueBuffer **slots, u32 first);
NUVI_API u32 SwhvSetShareQHandleByStmNo(u32 handle, u32 strmNo);
NUVI_API u32 SwhvGetShareQHandleByStmNo(u32 strmNo);
NUVI_API u32 SwhvGetSwhvShareQHandleByChanNo(u32 strmNo);
NUVI_API u32 SwhvCopyShareQHandleByStmNo(u32 strmNo, u32 newHandle, u32 *handleToUse);
NUVI_API u32 SwhvOsDestroyQueue(u32 strmNo);
NUVI_API void FindStrmNoAndDestroyQueue(u32 handle);
NUVI_API u32 SwhvGetNuviVideoSwhvQue(u32 strmNo, NuviVideoSwhvQue *out);
NUVI_API u32 SwhvProcSendOnePacket(u32 chanNo, void *rtpData, u32 length);
NUVI_API u32 SwhvProcCheckIsPktLoss(SWHV_CHAN_INFO_S *chan, const SWHV_RTP_HEADER *header);
NUVI_API void SWHV_CalcSvcLayerAndAppendToRtp(SWHV_CHAN_INFO_S *chan, QueueBuffer *buffer);
NUVI_API void StreamBufferWriteExtra(QueueBuffer *buffer, const void *data, u32 length);
NUVI_API void SwhvOsWriteFailureStatistic(u32 ret, u32 strmNo);

/* ---- routing messages (swhv_route.cpp) ---- */
typedef struct {
    u8 isLocOrRem;     /* 0 local, 1 remote */
    u8 StmType;
    u8 AdpNO;
    u8 RcvStrmNo;
    u8 SndStrmNo;
    u8 Dir;            /* 0 receive, 1 send */
    u8 ucProtocol;
    u8 ucH263Plus;
    u8 ucEcCap;
    u8 ucAttrib;
    u8 ucType;
    u8 ucRsv0;
    u16 usBand;
    u8 ucSvc;
    u8 ucRsv1;
    u8 ucMouse;
    u8 aucRsv2[3];
    u32 shareQHandle;
} SWHV_ADD_ROUTER;
NUVI_STATIC_ASSERT(sizeof(SWHV_ADD_ROUTER) == 24, "SWHV_ADD_ROUTER is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(SWHV_ADD_ROUTER, usBand) == 12, "band at 12");
NUVI_STATIC_ASSERT(offsetof(SWHV_ADD_ROUTER, ucMouse) == 16, "mouse flag at 16");
NUVI_STATIC_ASSERT(offsetof(SWHV_ADD_ROUTER, shareQHandle) == 20, "queue handle at 20");

NUVI_API u32 SWHV_AddLocVideoChanl(const SWHV_ADD_ROUTER *r);
NUVI_API u32 SWHV_AddRemVideoChanl(const SWHV_ADD_ROUTER *r);
NUVI_API u32 SWHV_ProcDataAuxScreenShareMouseChannel(SWHV_ADD_ROUTER r);
NUVI_API u32 SWHV_GetOneSwhvChanNo(u8 isRemote, u32 strmNo, u32 *chanNo);
NUVI_API u32 SWHV_RefreshSiteChanlInfo(u32 srcStrm, u32 srcIsLocOrRem, u32 srcAdapt, u32 dstStrm, u32 dstIsLocOrRem);
NUVI_API u32 SWHV_GetVidFormat4CBB(u32 format);
/* The local drain of a channel's video-to-switch full buffers (at most 64 while
 * budget is 800 or more), through the FEC restore when the channel has one. */
NUVI_API u32 SWHV_ReceiveRTPPackages(SWHV_CHAN_INFO_S *chan, int budget);
/* The H.263+/H.263 conversion component's interface table (8 operations)
 * and object, whose first field points at the table. */
typedef struct H263PLUSVSH263_OBJ H263PLUSVSH263_OBJ;
typedef struct {
    u32 (*fH263PlusVsH263GetAllocNum)(void);
    u32 (*fH263PlusVsH263Alloc)(void *params, void *records);
    u32 (*fH263PlusVsH263Init)(H263PLUSVSH263_OBJ *handle, void *params, void *records);
    u32 (*fH263PlusVsH263Free)(H263PLUSVSH263_OBJ *handle, void *records);
    u32 (*fH263PlusVsH263Control)(H263PLUSVSH263_OBJ *handle, u32 command, void *record);
    u32 (*fH263PlusVsH263ProcessRtpData)(H263PLUSVSH263_OBJ *handle, u8 *rtp, i32 length);
    u32 (*fH263PlusVsH263SetRtpBufFunc)(H263PLUSVSH263_OBJ *handle, void *getEmpty, void *sendFull);
    void *reserved;
} H263PLUSVSH263_FXNS;
struct H263PLUSVSH263_OBJ {
    const H263PLUSVSH263_FXNS *fxns;
};
/* Its init parameters as the switch fills them; the component reads the
 * fields after the channel number. */
typedef struct {
    u32 udwChanlNO;
    u32 udwOne;
    u32 udwProtocol;
    u32 udwFormat;
    u32 udwPayloadType;
    u32 udwOneB;
    u32 udwPacketLen;
    u32 udwEcCap;
    u32 udwFromH263Plus;
    u32 udwToH263Plus;
    u32 (*pfnTrace)(const char *format, ...);
    u32 udwOneC;
} H263PLUSVSH263_PARAMS;
/* The conversion channel of a route's source (0 always) and its handle: an existing one comes back as it is. */
NUVI_API u32 SWHV_CreateH263PlusVsH263Chn(u8 srcIsLocOrRem, u8 srcAdaptNO, SWHV_CHAN_INFO_S *src);
NUVI_API void *SWHV_ProcInitH263PlusVsH263Handle(u32 chanNo, u32 protocol, u32 format, u32 ecCap, u32 h263PlusFlag,
                                                 void *existing);
NUVI_API u32 SWHV_SendToH263PlusVsH263Proc(H263PLUSVSH263_OBJ *obj, void *data, int length);
/* A conversion channel through g_h263plusVsH263IntfcFxns, or null; a current handle comes back unchanged. */
NUVI_API void *SWHV_InitH263PlusVsH263Handle(H263PLUSVSH263_PARAMS *params, void *current);
NUVI_API u32 SWHV_TRACEH263PlusVsH263CBB(const char *format, ...) __attribute__((format(printf, 1, 2)));
NUVI_API u32 SWHV_ProcSrcChanUnavailable(u8 isMainSource, u32 dstChanNo);

/* ---- receive loop and path to the decoders (swhv_recv.cpp) ---- */
#define SWHV_MSG_TO_VRMS 0x203cu
#define SWHV_MSG_AUX_MOUSE_STM 0x203eu
NUVI_API u32 SWHV_ProcRecvBuffer(void);
NUVI_API u32 SWHV_ProcOneChnRecvBuffer(u32 n, QueueBuffer **buffers, SWHV_CHAN_INFO_S *chan);
NUVI_API u32 SWHV_ProcRemoteSite(u32 chanNo, QueueBuffer *buffer);
NUVI_API u32 SWHV_SendRtpPackageToDecoder(QueueBuffer *buffer, const SWHV_RTP_HEADER *header, SWHV_CHAN_INFO_S *chan);
NUVI_API u32 SWHV_ProcRemoteScreenShareMouseInfo(u32 chanNo, QueueBuffer *buffer);
/* 0, or 1 when the header (fixed part, CSRC list, extension) does not fit the packet. */
NUVI_API u32 SWHV_CalculateRtpHeadLen(u32 *payloadLength, u32 *headerLength, const QueueBuffer *buffer);

/* ---- debug commands (swhv_debug.cpp) ---- */
NUVI_API void SwhvDebugRegister(void);
NUVI_API u32 SwhDbGetVideoInfo(int argc, char **argv, int link, int client);
NUVI_API u32 SwhDbGetAllVideoInfo(int link, int client);
NUVI_API u32 SwhDbGetVideoQueueInfo(int argc, char **argv, int link, int client);
NUVI_API u32 JvqvDbgShowSwhvTestInfo(int argc, char **argv, int link, int client);
NUVI_API u32 SwhvDbgShowOsQueInfo(int argc, char **argv, int link, int client);

/* ---- debug-log ring (swhv_debug_log.cpp) ---- */
#define SWHV_LOG_LINES 4000u
typedef struct {
    JVQV_S_SYSTIME stTime;
    u32 udwLine;
    char szFunction[64];
    char szText[256];
} SWHV_LOG_RECORD_S;

NUVI_API extern u32 g_ulSWHVLogInitFlag;
NUVI_API void SWHV_InitialLogRecord(void);
NUVI_API void SWHV_DebugLog(const char *function, int line, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
NUVI_API u32 SWHV_GetVidLogCount(void);
NUVI_API u32 SWHV_IsVidLogFull(void);
NUVI_API const SWHV_LOG_RECORD_S *SWHV_GetVidLogPTR(void);
/* A copy of the ring's record in slot; 0, or 1 without the ring or past its end. */
NUVI_API u32 SWHV_GetVidLogLine(u32 slot, SWHV_LOG_RECORD_S *out);
NUVI_API u32 SWHV_DbgVidLogPrint(int argc, char **argv, int link, int client);
NUVI_API u32 SWHV_DbgVidDoLogPrint(int link, int client, u32 count, char *buf, int len);

/* ---- swhv_secprocess.cpp: the switch-side FEC channels ---- */
NUVI_API u32 SWHV_MallocMemory4SECDec(TagVidEcMemRec *records, i32 count);
NUVI_API u32 SWHV_FreeMem4SECDec(TagVidEcMemRec *records, i32 count);
NUVI_API u32 SWHV_MallocMemory4SECEnc(TagVidEcMemRec *records, i32 count);
NUVI_API u32 SWHV_FreeMem4SECEnc(TagVidEcMemRec *records, i32 count);
NUVI_API void *SWHV_CreateOneEcDecChannl(const tagEcDecFxns *fxns, const tagEcDecInitParams *params);
/* 0 when the codec freed the channel, 1 otherwise. */
NUVI_API u32 SWHV_DeleteOneEcDecChannl(void *handle);
NUVI_API u32 SWHV_DeleteOneEcEncChannl(void *handle);
NUVI_API void *SWHV_InitSecRestorHandle(u32 decChanId, u32 vidPtl, u32 isSvc, u32 h263Plus, u32 openFlag);
NUVI_API void *SWHV_InitSecDecHandle(u32 decChanId, u32 vidPtl, u32 isSvc);
/* A decoder's switch (on 0/1) and protocol: 0, or 1 on any failure. */
NUVI_API u32 SWHV_StmSecSetDecSwitch(void *handle, u32 decChanId, u32 on);
NUVI_API u32 SWHV_SecSetDecVidPtl(void *handle, u32 decChanId, u32 vidPtl);
NUVI_API i32 SWHV_TRACE4SecCBB(const char *format, ...);

/* ---- swhv_forward.cpp: the forwarding path between sites ---- */
/* The H.263 payload variant of a packet from a source without a conversion. */
#define SWHV_H263_VARIANT_NONE 0xFFFFFFFFu
/* A destination's I-frame wait count at which it takes every packet. */
#define SWHV_IFRAME_WAIT_DONE 200u
/* Counters of g_ulSwhvtest beyond the forwarding steps': a packet dropped
 * because its destination's pending list was full, a source packet longer
 * than the conversion's buffer, and one longer than a FEC buffer. */
#define SWHV_CNT_PEND_FULL 220u
#define SWHV_CNT_CONV_TOO_LONG 221u
#define SWHV_CNT_FEC_TOO_LONG 222u
/* Send-full callback of a restore decoder (chanId 0x10000 + channel): the
 * packet is forwarded, then the decoder's buffer goes back to the FEC pool. */
NUVI_API u32 SWHV_SendFullRtpBuf4SECR(u32 chanId, u8 *rtp, i32 length, u32 flag);
/* The same for a source without FEC handling (whole channel number). */
NUVI_API u32 SWHV_SendFullRtpBufNoSECCap(u32 chanNo, u8 *rtp, i32 length, u32 flag);
/* Forwards one packet to every remote channel bound to the source; flag unused. */
NUVI_API u32 SWHV_SendRTPPacketToRMSite(u32 srcChanNo, u8 *rtp, i32 length, u32 flag, u32 h263Variant);
/* 1 when dst needs the other H.263 variant (or a record is null), else 0. */
NUVI_API u32 SWHV_IsH263vsH263Plus(SWHV_CHAN_INFO_S *src, SWHV_CHAN_INFO_S *dst, u32 h263Variant);
/* 1 when the packet starts or belongs to an I-frame for a destination of
 * that protocol; every test reads only inside the packet. */
NUVI_API u32 SWHV_IsPacketIFrame(const u8 *rtp, u32 length, u32 vidPT, u32 h263Plus);
NUVI_API u32 SWHV_IsH263PacketIFrame(const u8 *payload, u32 payloadLen, u32 h263Plus);
NUVI_API u32 SWHV_IsH264PacketIFrame(const u8 *rtp, const u8 *payload, u32 length, u32 csrcCount);
NUVI_API u32 SWHV_IsH265PacketIFrame(const u8 *rtp, u32 length, u32 csrcCount);
/* Sends one packet to one destination, through its send decoder when the
 * FEC of the source must be removed. */
NUVI_API void SWHV_SendRTPPacket(SWHV_CHAN_INFO_S *src, u32 dstChanNo, const void *rtp, i32 length, u32 h263Variant);
/* Send-full callback of a send decoder (chanId 0x10000 + 57 + channel). */
NUVI_API u32 SWHV_SendFullRtpBuf4SECD(u32 chanId, u8 *rtp, i32 length);
/* Copies the packet into a buffer of the destination's shared queue, appends
 * it to the destination's pending list (at most 128: the next is dropped and
 * counted) and writes the list out in order; what the queue refuses stays
 * pending for the next packet. */
NUVI_API u32 SWHV_SendRTPPacketToRtp(u32 dstChanNo, u8 *rtp, i32 length);
/* Frees whatever the list still holds. */
NUVI_API void NuviVideoSwhvDoubleCheckBuffer(u32 strmNo, SWHV_BUFFER_INFO_S *list);
/* One packet arrived on src: the I-frame wait of every destination bound to it grows. */
NUVI_API void SWHV_RefreshIFrameCount(SWHV_CHAN_INFO_S *src);

/* ---- swhv_h263plusvsh263.cpp: the H.263+/H.263 conversion channels ---- */
/* The component's status command and the byte offset of the output variant in its 48-byte record. */
#define SWHV_H263CONV_CMD_STATUS 101u
#define SWHV_H263CONV_STATUS_LEN 48u
#define SWHV_H263CONV_STATUS_VARIANT_AT 36u
#define SWHV_H263CONV_MEM_RECS 5u
typedef u32 (*SwhvH263GetEmptyFunc)(u32 chan, void **buf, int *len);
typedef u32 (*SwhvH263SendFullFunc)(u32 chan, u8 *rtp, i32 length);
/* The component's table: all zero in this system, so no channel is made. */
NUVI_API extern H263PLUSVSH263_FXNS g_h263plusVsH263IntfcFxns;
NUVI_API extern TagVidEcMemRec g_h263PlusVsH263MemTabTmp[SWHV_H263CONV_MEM_RECS];
NUVI_API H263PLUSVSH263_FXNS *SWHV_GetH263plusVsH263IntfcFxns(void);
NUVI_API H263PLUSVSH263_OBJ *SWHV_CreateOneH263PlusVsH263Channl(H263PLUSVSH263_FXNS *fxns, H263PLUSVSH263_PARAMS *params);
/* 0 deleted, 1 refused. */
NUVI_API u32 SWHV_DeleteOneH263PlusVsH263Channl(H263PLUSVSH263_OBJ *handle);
NUVI_API u32 SWHV_MallocMemoryH263PlusVsH263(TagVidEcMemRec *records, i32 count);
NUVI_API u32 SWHV_FreeMemH263PlusVsH263(TagVidEcMemRec *records, i32 count);
/* Hands a copy of one source packet to the channel's conversion. */
NUVI_API u32 SWHV_SendFullRTPBufToH263PlusVsH263(u32 chanNo, u8 *rtp, i32 length);
/* The send-full callback the component calls for each converted packet. */
NUVI_API u32 SWHV_H263PlusVsH263SndFullRtpBuf(u32 chanNo, u8 *rtp, i32 length);

NUVI_EXTERN_C_END

#define SWHV_DEBUG_LOG(...) SWHV_DebugLog(__func__, __LINE__, __VA_ARGS__)

#endif /* SWHV_H */

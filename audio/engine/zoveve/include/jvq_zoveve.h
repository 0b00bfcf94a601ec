/*
 * ZovEVE (JVQ_ZovEVE_*): network adaptive transmission of one audio RTP
 * stream. A send-role instance wraps the encoder's packets in redundant
 * audio or FEC3, measures the sending bandwidth and steers the encoder from
 * the peer's RTCP APP reports; a receive-role instance measures loss and
 * delay, unpacks redundancy into its arrival buffer and builds the APP
 * reports that go back.
 *
 * The caller gives each instance one block of JVQ_ZOVEVE_MEM_BYTES and keeps
 * it until the site is closed; one task drives an instance and nothing here
 * locks. The print hook, the log level and the log text buffer are
 * process-wide.
 */
#ifndef JVQ_ZOVEVE_H
#define JVQ_ZOVEVE_H

#include "jvq_fec3.h"
#include "jvq_zoveve_base.h"

NUVI_EXTERN_C_BEGIN

/* Results. */
#define JVQ_ZOVEVE_OK 0u
#define JVQ_ZOVEVE_ERR_FAIL 1u       /* allocation, report building */
#define JVQ_ZOVEVE_ERR_RTP 2u        /* the RTP header is not valid */
#define JVQ_ZOVEVE_ERR_NO_DATA 3u    /* nothing available, list full */
#define JVQ_ZOVEVE_ERR_VALUE 4u
#define JVQ_ZOVEVE_ERR_NULL 5u
#define JVQ_ZOVEVE_ERR_RED 6u        /* redundancy not applied or not allowed */
#define JVQ_ZOVEVE_ERR_NO_REPORT 7u
#define JVQ_ZOVEVE_ERR_NOT_INIT 8u
#define JVQ_ZOVEVE_ERR_COPY 12u
/* Network control. */
#define JVQ_ZOVEVE_NC_SWITCH_RATE 201u
#define JVQ_ZOVEVE_NC_BAD_PARAM 204u
#define JVQ_ZOVEVE_NC_NULL 205u
#define JVQ_ZOVEVE_NC_CODEC 206u
#define JVQ_ZOVEVE_NC_FREQ 207u
#define JVQ_ZOVEVE_NC_BANDWIDTH 208u
#define JVQ_ZOVEVE_NC_SET_CODEC 209u
#define JVQ_ZOVEVE_NC_GET_CODEC 210u
#define JVQ_ZOVEVE_NC_LOWER_LIMIT 31u

#define JVQ_ZOVEVE_MAX_PKT 2000
/* The block the caller gives an instance. */
#define JVQ_ZOVEVE_MEM_BYTES 520000u
#define JVQ_ZOVEVE_VERSION 26u
#define JVQ_ZOVEVE_RTCP_APP 204u
#define JVQ_ZOVEVE_APP_MAX_DATA 1988
#define JVQ_ZOVEVE_ENC_STATUS_WORDS 11u
#define JVQ_ZOVEVE_DEC_STATUS_WORDS 52u
#define JVQ_ZOVEVE_PARAM_WORDS 10u

typedef struct ZovEVEInstance ZovEVEInstance;

/* The codec callbacks' record and the hooks (shared with the redundancy
 * and FEC3 code). */
typedef JvqZovEveCodecInfo ZovEVECodecInfo;
typedef u32 (*ZovEVEGetCodecFn)(u32 channel, ZovEVECodecInfo *info);
typedef u32 (*ZovEVESetCodecFn)(u32 channel, ZovEVECodecInfo *info);
typedef JvqZovEveTimeFn ZovEVEGetTimeFn;  /* milliseconds */
typedef JvqZovEvePrintFn ZovEVEPrintFn;

typedef struct {
    u32 uiChannel;
    u32 uiLogLevel;               /* taken with the print hook */
    ZovEVEGetCodecFn pfGetCodec;
    ZovEVESetCodecFn pfSetCodec;
    ZovEVEGetTimeFn pfGetTime;
    ZovEVEPrintFn pfPrintf;
    void *pvMem;                  /* JVQ_ZOVEVE_MEM_BYTES */
    u8 ucFec3;                    /* FEC3 instead of redundant audio */
} ZovEVEInitParam;

/* Parameter record words. */
enum {
    ZOVEVE_PARAM_AUTO = 0,
    ZOVEVE_PARAM_MAX_RATE,
    ZOVEVE_PARAM_MIN_RATE,
    ZOVEVE_PARAM_MAX_IP_RATE,
    ZOVEVE_PARAM_MAX_PS,
    ZOVEVE_PARAM_MIN_PS,
    ZOVEVE_PARAM_RED_DEPTH,
    ZOVEVE_PARAM_MAX_RED_DEPTH,
    ZOVEVE_PARAM_COVERAGE,
    ZOVEVE_PARAM_LOSS_THRESHOLD
};

/* One entry of the loss table: a count and its value in per mille. */
typedef struct {
    u32 uiCnt;
    u32 uiValue;
} ZovEVELossEntry;

/* The 160-byte loss table of a 50-packet block: loss bursts and runs of
 * received packets of length i + 1 (entry 9: longer). */
typedef struct {
    ZovEVELossEntry astLoss[10];
    ZovEVELossEntry astRun[10];
} ZovEVELossTable;

/* Encoder status words. */
typedef struct {
    u32 uiSendBw;        /* bits per second */
    u32 uiLastSn;
    u32 uiPackedCnt;     /* packets sent */
    u32 uiLastPt;
    u32 uiRedDepth;
    u32 uiRedOffset;
    u32 uiRtcpCnt;       /* RTCP packets received */
    u32 uiRtcpErrCnt;    /* of them, not taken as a report */
    u32 uiLossRate;      /* per mille, of the last short report */
    u32 uiReserved;
    u32 uiVersion;
} ZovEVEEncStatus;

/* Decoder status words. */
typedef struct {
    u32 uiRecvBw;        /* bits per second */
    i32 iLastSn;         /* -1 before the first packet */
    u32 uiRecvCnt;
    u32 uiGapLoss;
    u32 uiReserved;
    u32 uiRedBlocks;     /* redundant blocks of the last RED packet */
    u32 uiRedZero;
    u32 uiRedToBuffer;   /* redundant blocks handed to the arrival buffer */
    u32 uiValidRedNum;
    u32 uiBufPktCnt;
    u32 uiVersion;
    u32 uiLossRate;      /* of the last measurement block */
    ZovEVELossTable stTable;
} ZovEVEDecStatus;

/* Debug snapshot. */
typedef struct {
    u32 uiPktDelay;
    u32 uiDelayTime;
    u32 uiSentSsrc;
    u16 usLastSentSn;
    u16 usZero;
    u32 uiVersion;
    u32 uiNcLossRate;
    u32 uiTotalDelay;
    u32 uiRecvBlockSn;
    u32 uiSendBlockSn;
    u32 uiRecvSsrc;
    double adReserved[2];
    u32 uiBlockLossRate;
    u32 uiFec3LossRate;
    u32 uiBufPktDelay;
    u32 uiBufPktCnt;
} ZovEVERunParams;

/* An APP report in memory. */
typedef struct {
    u8 ucSubtype;
    u8 aucName[4];
    i32 iDataLen;
    u8 *pucData;
} ZovEVEAppRecord;

/* A packet with its length behind it. */
typedef struct {
    u8 aucData[JVQ_ZOVEVE_MAX_PKT];
    i32 iLen;
} ZovEVEPktBuf;

/* The entry points are the library's exports. */
#pragma GCC visibility push(default)

/* Initialisation. */
u32 JVQ_ZovEVE_Send_Init(ZovEVEInstance **instance, const ZovEVEInitParam *param);
u32 JVQ_ZovEVE_Recv_Init(ZovEVEInstance **instance, const ZovEVEInitParam *param);
u32 JVQ_ZovEVE_Init(ZovEVEInstance **instance, const ZovEVEInitParam *param);

/* Parameters and switches. */
u32 JVQ_ZovEVE_SetParams(ZovEVEInstance *z, i32 *params);
u32 JVQ_ZovEVE_GetParams(ZovEVEInstance *z, i32 *params);
u32 JVQ_ZovEVE_SetRedDepth(ZovEVEInstance *z, u32 depth, u32 offset);
u32 JVQ_ZovEVE_SetRedMax(ZovEVEInstance *z, i32 n);
u32 JVQ_ZovEVE_SetRedMode(ZovEVEInstance *z, u32 mode);
u32 JVQ_ZovEVE_SetRedPt(ZovEVEInstance *z, u8 pt);
u32 JVQ_ZovEVE_GetRedPt(ZovEVEInstance *z, u8 *pt);
u32 JVQ_ZovEVE_GetRedParams(ZovEVEInstance *z, u32 *max, u32 *depth);
u32 JVQ_ZovEVE_SetLogOn(i32 n);
u32 JVQ_ZovEVE_SetTotalDelay(ZovEVEInstance *z, u32 ms);
u32 JVQ_ZovEVE_SetTotalDelayEnable(ZovEVEInstance *z, i32 n);
u32 JVQ_ZovEVE_GetTotalDelay(ZovEVEInstance *z, u32 *ms);
u32 JVQ_ZovEVE_SetNetDelay(ZovEVEInstance *z, i32 ms);
void JVQ_ZovEVE_SendErrProcess(ZovEVEInstance *z, i32 error);
u32 JVQ_ZovEVE_Send_PutDelay(ZovEVEInstance *z, i32 ms);
u32 JVQ_ZovEVE_InitDAPool(ZovEVEInstance *z);

/* FEC3 handles (the process allocator) and paths. */
u32 JVQ_ZovEVE_CreateFec3EncodeHandle(ZovEVEInstance *z);
u32 JVQ_ZovEVE_DeleteFec3EncodeHandle(ZovEVEInstance *z);
u32 JVQ_ZovEVE_CreateFec3DecodeHandle(ZovEVEInstance *z);
u32 JVQ_ZovEVE_DeleteFec3DecodeHandle(ZovEVEInstance *z);
u32 JVQ_ZovEVE_ResetFec3DecodeHandle(ZovEVEInstance *z);
u32 JVQ_FEC3_Send_PackRTP(ZovEVEInstance *z, const u8 *packet, i32 len);
/* Up to capacity (<= 32) FR packets, stamped with the RED payload type. */
i32 JVQ_ZovEVE_GetFec3EncodeOutToSend(ZovEVEInstance *z, Fec3FrPacket *out, i32 capacity);
u32 JVQ_ZovEVE_GetFec3EncodeIsUsed(const ZovEVEInstance *z);
u32 JVQ_ZovEVE_GetFec3DecParams(ZovEVEInstance *z, Fec3DecParams *out);
u32 JVQ_ZovEVE_GetFec3EncParams(ZovEVEInstance *z, Fec3EncParams *out);

/* Send path. */
u32 JVQ_ZovEVE_Send_PackRTP(ZovEVEInstance *z, u8 *packet, i32 *len, u32 redundancyOn);
u32 JVQ_ZovEVE_Recv_PutRTCP(ZovEVEInstance *z, const u8 *report, i32 len, u32 *consumed);
u32 JVQ_ZovEVE_GetEncStatus(ZovEVEInstance *z, u32 *status);

/* Receive path. */
u32 JVQ_ZovEVE_Recv_PutRTP(ZovEVEInstance *z, const u8 *packet, i32 len, u32 arrival, u32 parseOn, u32 *consumed);
u32 JVQ_ZovEVE_Recv_GetRTP(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 *got);
u32 JVQ_ZovEVE_Send_GetRTCP(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 *subtype26);
u32 JVQ_ZovEVE_GetDecStatus(ZovEVEInstance *z, u32 *status);
u32 JVQ_ZovEVE_GetRunParams(ZovEVEInstance *z, ZovEVERunParams *out);

/* APP report. */
u32 JVQ_ZovEVE_Base_PackAPP(ZovEVEPktBuf *out, const ZovEVEAppRecord *app, u32 ssrc);
u32 JVQ_ZovEVE_BASE_ParseAPP(const ZovEVEPktBuf *in, ZovEVEAppRecord *app);
u32 JVQ_ZovEVE_CheckAppTypeValid(const ZovEVEPktBuf *in, ZovEVEAppRecord *app, u32 *valid);
u32 JVQ_ZovEVE_PackAppItems(const ZovEVELossTable *table, u32 delay, u8 *data, i32 *dataLen, u16 endSn, u32 version);
u32 JVQ_ZovEVE_ParseAppItems(ZovEVELossTable *table, u32 *delay, u16 *endSn, const u8 *data, i32 dataLen,
                             u32 subtype);
u32 CalculateLossRate(const ZovEVELossTable *table, u32 *lossRate);

/* Utilities. */
u32 JVQ_ZOVEVE_OS_Socket_Ntohl(u32 v);
u32 JVQ_ZOVEVE_OS_Socket_Htonl(u32 v);
u16 JVQ_ZOVEVE_Swap16(u16 v);
u32 JVQ_ZOVEVE_Swap32(u32 v);
i32 JVQ_ZOVEVE_Min(i32 a, i32 b);
i32 JVQ_ZOVEVE_Max(i32 a, i32 b);
i32 JVQ_ZOVEVE_strcmp(const char *a, const char *b);
i32 JVQ_ZovEVE_Base_SeqNumberDif(u16 a, u16 b);
u32 JVQ_ZovEVE_Base_SeqNumberCMP(u16 a, u16 b);
i32 JVQ_ZovEVE_Base_SystemTimeDif(u32 a, u32 b);

#pragma GCC visibility pop

NUVI_EXTERN_C_END

#endif  /* JVQ_ZOVEVE_H */

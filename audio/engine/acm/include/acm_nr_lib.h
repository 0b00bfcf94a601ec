/*
 * The network-resilience libraries as the jitter-buffer and FEC wrappers
 * call them: the adaptive jitter buffer (JVQ_JB_*) and the XOR FEC encoder
 * and decoder. Until those libraries are built into the engine, the engine
 * links acm_nr_seam.cpp, whose every call answers ACM_NR_NOT_BUILT.
 */
#ifndef ACM_NR_LIB_H
#define ACM_NR_LIB_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* What every call of the not-built seam returns (a library failure). */
#define ACM_NR_NOT_BUILT (-1)
/* JVQ_JB_AddPacket / JVQ_JB_CheckBufStatus: the buffer must be re-initialised. */
#define JVQ_JB_ERR_REINIT (-8)

/* ---- adaptive jitter buffer ---- */
typedef struct JVQ_JB_Obj JVQ_JB_Obj;

/* The parameters of one decode the buffer asks its decode callback for. */
typedef struct {
    u32 lost;      /* conceal instead of decoding */
    u8 *packet;    /* the packet's payload */
    u32 size;      /* its bytes */
    i16 *out;      /* where the PCM goes */
    u32 outCount;  /* samples produced */
    u32 outCount2; /* the same, second copy */
    u32 done;      /* set by the callback */
    u32 extra;
} JVQ_JB_DecParams;
/* params: the JVQ_JB_DecParams of one decode. */
typedef u32 (*JVQ_JB_DecodeFn)(void *context, void *params);

typedef struct {
    u32 channelId;
    u32 logFlag;
    u32 (*getTimeMs)(void);
    void (*print)(u32 level, const char *format, ...);
    void (*freePacket)(void *packet);
    void *(*identity)(void *arg);
    void (*nothing)(void *arg);
    void *memory; /* JVQ_JB_GetMemorySize bytes */
} JVQ_JB_CreateParams;

typedef struct {
    u32 one;          /* 1 */
    u32 minDelayMs;   /* 100 */
    u32 maxDelayMs;   /* 4000 */
    u32 plcType;
    u32 reserved;     /* 0 */
} JVQ_JB_InitParams;

/* The packet handed to JVQ_JB_AddPacket: this header, then the RTP copy,
 * in one allocation. */
#define JVQ_JB_PKT_HEAD_BYTES 160u
typedef struct {
    u32 payloadType;
    u32 seqNum;
    u32 csrcCount;
    u8 *data;        /* the RTP copy behind the header */
    u32 dataLen;
    u8 pt;
    u16 seq;
    u32 timeStamp;
    u32 ssrc;
    u32 arrivalMs;
    u8 reserved[JVQ_JB_PKT_HEAD_BYTES - 48];
} JVQ_JB_Packet;

/* Run parameters (192 bytes). */
typedef struct {
    u16 decOutLen[2];
    u16 plcOutLen[2];
    u16 playOutLen[2];
    u16 initDepth;
    u16 AJBMode;
    u32 PackeTimeLen;
    u64 PlcCount;
    u64 TsmCount;
    u32 TSMDataSample[2];
    u32 MaxJBDelay;
    u32 JBTotalLostPacketNum;
    u32 PacketsReceivedNum_sum;
    u32 PacketsLostNum_sum;
    u32 PacketsReceivedNum;
    u32 PacketsLostNum;
    u32 PacketsJBLostNum;
    u32 DataLenBlocked;
    double AveNetDelay;
    double AveJitter;
    u32 EstTotalDelay;
    u32 EstTotalDelayPeriod;
    u32 CurrentBuffingDelay;
    u32 Block_flog;
    u32 CurrentJitter;
    u32 NetOutOfOrder;
    u32 MaxOutOfOrderInterval;
    u32 OutOfOrderThreshOld;
    u8 reserved[64];
} JVQ_JB_RunParams;

i32 JVQ_JB_GetMemorySize(void);
i32 JVQ_JB_Create(JVQ_JB_Obj **handleOut, const JVQ_JB_CreateParams *params);
i32 JVQ_JB_RegDecode(JVQ_JB_Obj *handle, void *context, JVQ_JB_DecodeFn decode);
i32 JVQ_JB_Init(JVQ_JB_Obj *handle, const JVQ_JB_InitParams *params, u32 rateHz, u32 zero, u32 channels);
i32 JVQ_JB_Destroy(JVQ_JB_Obj *handle);
i32 JVQ_JB_AddPacket(JVQ_JB_Obj *handle, JVQ_JB_Packet *packet);
i32 JVQ_JB_CheckBufStatus(JVQ_JB_Obj *handle);
i32 JVQ_JB_GetPcmData(JVQ_JB_Obj *handle, i16 **pcmOut, u32 *samplesOut);
i32 JVQ_JB_GetPackNuminJB(JVQ_JB_Obj *handle, u32 *countOut);
i32 JVQ_JB_GetRunParams(JVQ_JB_Obj *handle, JVQ_JB_RunParams *run);

/* ---- XOR FEC ---- */
typedef struct FEC_Obj FEC_Obj;
/* Receives each packet the library releases: (packet, size, channel, recovered). */
typedef u32 (*FEC_OutFn)(const u8 *packet, u32 size, u32 channel, u32 recovered);

typedef struct {
    u32 size;          /* 56 */
    u16 maxPktLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u16 mediaSlots;    /* 4 */
    u16 fecSlots;      /* 3 */
    FEC_OutFn output;
    u32 enable;
    u32 memMode;       /* 1: the caller's memory */
    void *memory;
    u32 memLen;
} FECDEC_ChannelRecord;

typedef struct {
    u32 size;          /* 64 */
    u16 maxPktLen;
    u16 channel;
    u32 fecPt;
    u32 mediaPt;
    u32 groupSize;     /* 4 */
    u32 mode;
    u32 makeMode;
    FEC_OutFn output;
    u32 memMode;       /* 1: the caller's memory */
    void *memory;
    u32 memLen;
} FECENC_ChannelRecord;

/* FECENC_Control's status: the mode and the make mode. */
typedef struct {
    u32 mode;
    u32 makeMode;
} FECENC_Status;

u32 FEC_GetDecChannelLength(const FECDEC_ChannelRecord *record);
FEC_Obj *FECDEC_Create(const FECDEC_ChannelRecord *record, u32 *errorOut);
i32 FECDEC_Control(FEC_Obj *handle, u32 command, u32 *status);
i32 FEC_Decode(FEC_Obj *handle, const u8 *data, u32 size, u32 *errorOut);
i32 FECDEC_Delete(FEC_Obj *handle);
u32 FEC_GetEncChannelLength(const FECENC_ChannelRecord *record);
FEC_Obj *FECENC_Create(const FECENC_ChannelRecord *record, u32 *errorOut);
i32 FECENC_Control(FEC_Obj *handle, u32 command, FECENC_Status *status);
i32 FEC_Encode(FEC_Obj *handle, const u8 *data, u32 size, u32 *errorOut);
i32 FECENC_Delete(FEC_Obj *handle);

NUVI_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(JVQ_JB_Packet) == JVQ_JB_PKT_HEAD_BYTES, "packet header layout");
static_assert(sizeof(JVQ_JB_RunParams) == 192, "run parameter layout");
static_assert(sizeof(FECDEC_ChannelRecord) == 56, "decoder channel record layout");
static_assert(sizeof(FECENC_ChannelRecord) == 64, "encoder channel record layout");
#endif

#endif /* ACM_NR_LIB_H */

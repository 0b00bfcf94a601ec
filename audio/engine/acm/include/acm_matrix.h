/*
 * AcmMatrix: the engine's N-by-M router of 16-bit 48 kHz frames. Up to 180
 * input ports feed up to 96 output ports through a routing table; every port
 * has a gain, a mute and an enable switch. Each frame the owner fills the
 * inputs (copied into a per-port FIFO of 50 ms, or handed over by pointer
 * with a release function), then AcmMatrix_Process asks the owner for one
 * buffer per output, mixes the routed inputs into it and hands it back.
 *
 * Register the memory and trace functions once (AcmMatrixRegCallback),
 * create a matrix, configure its ports and set its routing table, then fill
 * and process once per frame. No locking inside: one task owns a matrix.
 */
#ifndef ACM_MATRIX_H
#define ACM_MATRIX_H

#include <stddef.h>

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* Limits. */
#define ACM_MATRIX_MAX_INPORT 180u
#define ACM_MATRIX_MAX_OUTPORT 96u
#define ACM_MATRIX_FIFO_SAMPLES 2400u /* 50 ms at 48 kHz per input */
#define ACM_MATRIX_FRAME_LEN 384u     /* the only frame length */
#define ACM_MATRIX_SAMPLE_RATE 5u     /* the only rate index: 48 kHz */
#define ACM_MATRIX_NAME_LEN 64u
#define ACM_MATRIX_FREE_INDEX 0xFFFFFFFFu /* port index of a free record */
#define ACM_MATRIX_UNITY_GAIN 8192        /* Q13 */
#define ACM_MATRIX_MAP_ON 1u              /* the routing value that mixes */
/* Delivery word of an input: 0 copies into the FIFO, anything else is zero copy. */
#define ACM_MATRIX_DELIVERY_COPY 0u
#define ACM_MATRIX_DELIVERY_DEFAULT 3u
/* In SF mode these outputs take only the SF input. */
#define ACM_MATRIX_SF_OUTPORT_A 0u
#define ACM_MATRIX_SF_OUTPORT_B 2u
#define ACM_MATRIX_SF_INPORT 97u

/* Port types. */
#define ACM_MATRIX_PORT_IN 0u
#define ACM_MATRIX_PORT_OUT 1u

/* Results. */
#define ACM_MATRIX_OK 0u
#define ACM_MATRIX_ERR_NULL 0xEE000000u      /* missing argument */
#define ACM_MATRIX_ERR_PARAM 0xEE000001u     /* bad index, range or state */
#define ACM_MATRIX_ERR_MALLOC 0xEE000002u    /* allocation failed */
#define ACM_MATRIX_ERR_NO_MAP 0xEE000003u    /* routing table not set */
#define ACM_MATRIX_ERR_FORMAT 0xEE000004u    /* unsupported rate or frame length */

/* Commands of AcmMatrixControl. */
typedef enum {
    ACM_MATRIX_CMD_SET_MAP_TABLE = 0,      /* ACM_S_MATRIX_OUTMAP */
    ACM_MATRIX_CMD_SET_INPORT_GAIN = 1,    /* ACM_S_MATRIX_INPORT_STATUS: index, lGainLevel */
    ACM_MATRIX_CMD_SET_OUTPORT_GAIN = 2,   /* ACM_S_MATRIX_OUTPORT_STATUS: index, lGainLevel */
    ACM_MATRIX_CMD_SET_INPORT_MUTE = 3,    /* index, mute */
    ACM_MATRIX_CMD_SET_OUTPORT_MUTE = 4,   /* index, mute */
    ACM_MATRIX_CMD_SET_INPORT_ENABLE = 5,  /* index, enable */
    ACM_MATRIX_CMD_SET_OUTPORT_ENABLE = 6, /* index, enable */
    ACM_MATRIX_CMD_GET_INPORT_STATUS = 7,  /* index in, the rest out */
    ACM_MATRIX_CMD_GET_OUTPORT_STATUS = 8,
    ACM_MATRIX_CMD_GET_MATRIX_STATUS = 9,  /* no argument */
    ACM_MATRIX_CMD_GET_OUTPORT_MAP = 10,   /* ACM_S_MATRIX_OUTMAP: output indices in, pairs out */
    ACM_MATRIX_CMD_CLEAR_ALL_MAP = 11,     /* no argument */
    ACM_MATRIX_CMD_CONFIG_PORT = 12,       /* ACM_S_MATRIX_CFG */
    ACM_MATRIX_CMD_BUTT = 13
} ACM_E_MATRIX_CMD;

/* The owner's functions of an output: a buffer of at least samples samples
 * (0 on success), and the mixed frame back (0 on success). */
typedef u32 (*AcmMatrixGetOutPortBufFn)(u32 ulOutPortIndex, i16 **buffer, u32 samples);
typedef u32 (*AcmMatrixSendDataFn)(u32 ulOutPortIndex, i16 *buffer, u32 samples);
/* Gives a zero-copy frame back after the frame it was filled for:
 * (ulInPortIndex, delivery word, data pointer, samples, release context). */
typedef void (*AcmMatrixReleaseFn)(u32 ulInPortIndex, u32 delivery, void *data, u32 samples, void *context);

typedef struct {
    u32 ulInPortIndex;   /* ACM_MATRIX_FREE_INDEX for a free record */
    u32 ulInUse;
    u32 ulConfigured;
    u32 ulEnable;
    u32 ulMute;
    u32 ulMuteOverride;  /* 1: mixed even into a muted output */
    u32 ulFillCnt;
    u32 ulOverflowCnt;
    u32 ulUnderflowCnt;
    u32 ulMixCnt;
    i32 lGainVal;        /* Q13 */
    float lGainLevel;    /* dB */
    i32 lBaseLevel;      /* dB, 0 */
    i16 *pwCurData;      /* this frame's samples, null when none */
    i16 *pwFifo;         /* ACM_MATRIX_FIFO_SAMPLES samples inside the matrix */
    u32 ulWritePos;      /* samples in the FIFO */
    u32 ulReadableNum;
    char acName[ACM_MATRIX_NAME_LEN];
    u32 ulDelivery;      /* ACM_MATRIX_DELIVERY_* */
    AcmMatrixReleaseFn pfnRelease;
    void *pvReleaseCtx;
    i16 *pwZeroCopyData;
} ACM_S_MATRIX_INPORT;

typedef struct {
    u32 ulOutPortIndex;  /* ACM_MATRIX_FREE_INDEX for a free record */
    u32 ulInUse;
    u32 ulConfigured;
    u32 ulEnable;
    u32 ulSendCnt;
    i32 lPrevGainVal;    /* the gain the next frame ramps from */
    float lPrevGainLevel;
    i32 lGainVal;        /* Q13 */
    float lGainLevel;    /* dB */
    i32 lBaseLevel;      /* dB, 0 */
    u32 ulMute;
    char acName[ACM_MATRIX_NAME_LEN];
    AcmMatrixGetOutPortBufFn pfnPortGetOutPortBuf;
    AcmMatrixSendDataFn pfnPortSendData;
} ACM_S_MATRIX_OUTPORT;

typedef u32 (*AcmMatrixCmdFn)(void *matrix, void *pvCmdStatus);

/* The matrix head; the mix scratch buffer of ulFrameLen samples and the 180
 * input FIFOs follow it in the same allocation. */
typedef struct {
    u32 enSampleRate;
    u32 ulFrameLen;
    u32 ulInPortNum;
    ACM_S_MATRIX_INPORT astInPort[ACM_MATRIX_MAX_INPORT];
    u32 ulOutPortNum;
    ACM_S_MATRIX_OUTPORT astOutPort[ACM_MATRIX_MAX_OUTPORT];
    u32 aulMap[ACM_MATRIX_MAX_OUTPORT][ACM_MATRIX_MAX_INPORT]; /* [output record][input record] */
    u32 ulMapSet;
    i16 *MixInBuf;
    u32 ulProcCnt;
    char acName[ACM_MATRIX_NAME_LEN];
    AcmMatrixCmdFn apfnCmd[ACM_MATRIX_CMD_BUTT];
} ACM_S_MATRIX;

/* Bytes of one matrix: the head, the scratch buffer and the FIFOs. */
#define ACM_MATRIX_MEM_SIZE \
    (sizeof(ACM_S_MATRIX) + ACM_MATRIX_FRAME_LEN * sizeof(i16) + \
     ACM_MATRIX_MAX_INPORT * ACM_MATRIX_FIFO_SAMPLES * sizeof(i16))

/* One port of the creation parameters. Inputs take their mute from the
 * fourth word, outputs from the fifth. */
typedef struct {
    u32 ulPortIndex;
    u32 enPortType;     /* ACM_MATRIX_PORT_* */
    u32 ulEnable;
    u32 ulInMute;
    u32 ulOutMute;
    float lGainLevel;   /* dB */
    u32 aulReserved[2];
    AcmMatrixGetOutPortBufFn pfnPortGetOutPortBuf; /* outputs */
    AcmMatrixSendDataFn pfnPortSendData;           /* outputs */
    char acName[ACM_MATRIX_NAME_LEN];
} ACM_S_MATRIX_PORT;

typedef struct {
    u32 enSampleRate;   /* ACM_MATRIX_SAMPLE_RATE */
    u32 ulFrameLen;     /* ACM_MATRIX_FRAME_LEN */
    u32 ulInPortNum;
    ACM_S_MATRIX_PORT astInPort[ACM_MATRIX_MAX_INPORT];
    u32 ulOutPortNum;
    ACM_S_MATRIX_PORT astOutPort[ACM_MATRIX_MAX_OUTPORT];
    char acName[ACM_MATRIX_NAME_LEN];
} ACM_S_MATRIX_PARAM;

/* One port's configuration: inputs take mute and mute-override from words
 * four and six, outputs their mute from word five. */
typedef struct {
    u32 enPortType;
    u32 ulPortIndex;
    u32 ulEnable;
    u32 ulInMute;
    u32 ulOutMute;
    u32 ulMuteOverride;
} ACM_S_MATRIX_PORT_CFG;

typedef struct {
    u32 ulInPortNum;
    u32 ulOutPortNum;
    ACM_S_MATRIX_PORT_CFG *pstInPortConfig;
    ACM_S_MATRIX_PORT_CFG *pstOutPortConfig;
} ACM_S_MATRIX_CFG;

/* Status records, also the arguments of the setters. */
typedef struct {
    u32 ulInPortIndex;
    u32 ulInUse;
    u32 ulConfigured;
    u32 ulEnable;
    u32 ulMute;
    u32 ulFillCnt;
    u32 ulOverflowCnt;
    u32 ulUnderflowCnt;
    u32 ulMixCnt;
    i32 lGainVal;
    float lGainLevel;
    u32 ulWritePos;
    u32 ulReadableNum;
    char acName[ACM_MATRIX_NAME_LEN];
} ACM_S_MATRIX_INPORT_STATUS;

typedef struct {
    u32 ulOutPortIndex;
    u32 ulInUse;
    u32 ulConfigured;
    u32 ulEnable;
    u32 ulSendCnt;
    i32 lGainVal;
    float lGainLevel;
    u32 ulMute;
    char acName[ACM_MATRIX_NAME_LEN];
    AcmMatrixGetOutPortBufFn pfnPortGetOutPortBuf;
    AcmMatrixSendDataFn pfnPortSendData;
} ACM_S_MATRIX_OUTPORT_STATUS;

/* The routing of one output: ulInPortNum pairs {input index, value}. */
typedef struct {
    u32 ulInPortIndex;
    u32 ulValue;
} ACM_S_MATRIX_MAP_PAIR;

typedef struct {
    u32 ulOutPortIndex;
    u32 ulInPortNum;
    ACM_S_MATRIX_MAP_PAIR astPair[ACM_MATRIX_MAX_INPORT];
} ACM_S_MATRIX_OUTMAP_ENTRY;

typedef struct {
    u32 ulOutPortNum;
    ACM_S_MATRIX_OUTMAP_ENTRY *pstOutMap;
} ACM_S_MATRIX_OUTMAP;

/* One frame of input. */
typedef struct {
    u32 ulInPortIndex;
    i16 *pwData;
    u32 ulSampleNum;
    u32 ulDelivery;     /* ACM_MATRIX_DELIVERY_COPY, or zero copy */
    AcmMatrixReleaseFn pfnRelease;
    void *pvReleaseCtx;
} ACM_S_MATRIX_INDATA_ENTRY;

typedef struct {
    u32 ulInportNum;
    ACM_S_MATRIX_INDATA_ENTRY astInData[ACM_MATRIX_MAX_INPORT];
} ACM_S_MATRIX_INDATA;

#if defined(__x86_64__) || defined(__aarch64__)
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_INPORT) == 176, "input port record");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_OUTPORT) == 128, "output port record");
NUVI_STATIC_ASSERT(offsetof(ACM_S_MATRIX, aulMap) == 43992, "routing table");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX) == 113304, "matrix head");
NUVI_STATIC_ASSERT(ACM_MATRIX_MEM_SIZE == 978072, "matrix allocation");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_PORT) == 112, "port description");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_PARAM) == 31000, "creation parameters");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_INDATA) == 7208, "frame input");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_OUTMAP_ENTRY) == 1448, "routing entry");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_OUTPORT_STATUS) == 112, "output status");
#endif
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_INPORT_STATUS) == 116, "input status");
NUVI_STATIC_ASSERT(sizeof(ACM_S_MATRIX_PORT_CFG) == 24, "port configuration");

/* Registers the allocation, free and trace functions, all three required
 * (ACM_MATRIX_ERR_NULL); only once (ACM_MATRIX_ERR_PARAM after). */
NUVI_API u32 AcmMatrixRegCallback(AcmMallocFn pfnMalloc, AcmFreeFn pfnFree, AcmTraceFn pfnTrace);
/* A matrix with the ports of the parameters set up and no routing table. */
NUVI_API u32 AcmMatrixCreate(void **matrixPtrPtr, const ACM_S_MATRIX_PARAM *matrixParamPtr);
NUVI_API u32 AcmMatrixDelete(void *matrixPtr);
/* One frame of input; zero-copy frames stay the owner's until released. */
NUVI_API u32 AcmMatrixFillData(void *pMatrixPtr, const ACM_S_MATRIX_INDATA *inParamPtr);
/* Mixes and delivers one frame, then releases or consumes the inputs. */
NUVI_API u32 AcmMatrix_Process(void *pMatrixHandle);
/* Runs one command (ACM_E_MATRIX_CMD); ACM_MATRIX_ERR_PARAM above 12. */
NUVI_API u32 AcmMatrixControl(void *matrixPtr, u32 enMatrixCmd, void *pvCmdStatus);
/* Switches trace level 0..2 on (non-zero) or off; ACM_MATRIX_ERR_PARAM above 2. */
NUVI_API u32 AcmMatrixSetDebugCmd(u32 level, u32 on);

/* dst = a + b, clamped to 16 bits. */
void AcmMatrix_Sum(i16 *dst, const i16 *a, const i16 *b, u32 n);
/* buf = buf * gain / 8192, truncated toward zero and clamped to 16 bits. */
void AcmMatrix_DigitGain(i16 *buf, u32 n, i32 gain);
/* The output's gain, ramped across the frame from its previous value. */
void AcmMatrixOutportDigitGain(i16 *buf, u32 n, ACM_S_MATRIX_OUTPORT *output);
/* One trace line "[level][file:line]<AcmMatrix>text" when the level is on. */
void AcmMatrixTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* ACM_MATRIX_H */

/*
 * The audio output HAL library, libnuvi_audio_halao, as the engine's
 * playback task sees it: five entry points it resolves by name, the command
 * ids of AoAdaptCmdControl and the 25-slot callback table through which the
 * library calls the engine. Results are those of aud_hal_common.h.
 */
#ifndef AUD_HAL_AO_H
#define AUD_HAL_AO_H

#include <stddef.h>

#include "aud_hal_common.h"

NUVI_EXTERN_C_BEGIN

/* Commands of AoAdaptCmdControl; 27 (speaker volume) and 43 (enumerated
 * output device) are in no slot. */
typedef enum {
    AOADAPT_E_CMD_INIT = 0,
    AOADAPT_E_CMD_UNINIT = 1,
    AOADAPT_E_CMD_SET_CPU_INFO = 2,
    AOADAPT_E_CMD_TERMINAL_TYPE = 3,
    AOADAPT_E_CMD_GET_EXIST_INNER_SPK = 4,
    AOADAPT_E_CMD_SET_AO_MATRIX = 5,
    AOADAPT_E_CMD_GET_MAX_MAIN_OUT_NUM = 6,
    AOADAPT_E_CMD_SET_SPK_FREQSPLIT_ENABLE = 7,
    AOADAPT_E_CMD_SET_FARROW_ENABLE = 8,
    AOADAPT_E_CMD_SET_TERM_SHUT_DOWN = 9,
    AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE = 10,
    AOADAPT_E_CMD_SET_SLEEP_STATE = 11,
    AOADAPT_E_CMD_SET_SR_ENABLE = 12,
    AOADAPT_E_CMD_SET_ENABLE_INNERSPK = 13,
    AOADAPT_E_CMD_SET_LINEOUT_INSERT = 14,
    AOADAPT_E_CMD_SET_PLAY_COMPOUND = 15,
    AOADAPT_E_CMD_SET_AO_MAP_TEST = 16,
    AOADAPT_E_CMD_SET_WA_ON = 17,
    AOADAPT_E_CMD_SET_WA_LOCAL_PLAY = 18,
    AOADAPT_E_CMD_SET_ESHARE_ON = 19,
    AOADAPT_E_CMD_SET_ESHARE_LOCAL_PLAY = 20,
    AOADAPT_E_CMD_SET_FRAME_LEN = 24,
    AOADAPT_E_CMD_SET_SAMPLE_RATE = 25,
    AOADAPT_E_CMD_GET_PER_BIT = 26,
    AOADAPT_E_CMD_SET_SYS_SPEAK_MUTE = 28,
    AOADAPT_E_CMD_SET_OUTPUT_SWITCH = 35,
    AOADAPT_E_CMD_GET_INNER_SPK_SELECTED = 44,
    AOADAPT_E_CMD_MONITOR_EVENT = 45,
    AOADAPT_E_CMD_RESET_IIS = 46,
    AOADAPT_E_CMD_SET_LINEOUT_MODE = 47,
    AOADAPT_E_CMD_SET_OUTPUT_TYPE = 48,
} AoAdaptCmd;

/* Output equipments of one engine period, 384 16-bit samples each. */
#define AUD_AO_OUTPUT_EQUIP_NUM 78
#define AUD_AO_PERIOD_SAMPLES 384

/* The engine's output data of one period (AoAdaptProcOutputData). */
typedef struct {
    i16 *outDataPtr[AUD_AO_OUTPUT_EQUIP_NUM];
    u32 dataLen; /* bytes per equipment; 768 is the only accepted value */
} AudAoOutData;
NUVI_STATIC_ASSERT(sizeof(AudAoOutData) == AUD_AO_OUTPUT_EQUIP_NUM * sizeof(void *) + 8, "AudAoOutData layout");

/* A data request of getDataFunc: one period of one output equipment. */
typedef struct AudAoDataReq {
    i16 *buffer;
    u32 bytes;     /* bytes per channel */
    u32 rateIndex; /* sample-rate index */
    u32 format;    /* bytes per sample, 2 */
} AudAoDataReq;

/* The engine's output matrix as the configuration describes it, handed to
 * setMatrixMapFunc once at start. The engine's mixing matrix takes the node
 * and map records as they are: their layouts are fixed here. */
#define AUD_AO_MATRIX_PORT_IN 0u
#define AUD_AO_MATRIX_PORT_OUT 1u
#define AUD_AO_MATRIX_INPORT_MAX 180u

/* One port's configuration (24 bytes). */
typedef struct {
    u32 portType;   /* AUD_AO_MATRIX_PORT_IN or _OUT */
    u32 portIndex;  /* input or output equipment */
    u32 enable;
    u32 inMute;
    u32 outMute;
    u32 holdingMix; /* an input's mute override */
} AcmStMatrixCfgNode;
NUVI_STATIC_ASSERT(sizeof(AcmStMatrixCfgNode) == 24, "a port configuration is 24 bytes");

typedef struct {
    u32 equip; /* input equipment */
    u32 enable;
} AcmStMatrixInport;

/* The input equipments mixed into one output equipment (1448 bytes). */
typedef struct {
    u32 outPortIndex;
    u32 inPortNum; /* at most AUD_AO_MATRIX_INPORT_MAX */
    AcmStMatrixInport inports[AUD_AO_MATRIX_INPORT_MAX];
} AcmStMatrixOutportMap;
NUVI_STATIC_ASSERT(sizeof(AcmStMatrixOutportMap) == 8 + 8 * AUD_AO_MATRIX_INPORT_MAX, "two words and 180 pairs");
NUVI_STATIC_ASSERT(offsetof(AcmStMatrixOutportMap, inports) == 8, "the pairs follow the two words");

/* outPortMapCount follows the tables because an "outport" with an unknown
 * equipment adds an output node but no map: the two lists can differ in
 * length. */
typedef struct AudAoMatrixCfg {
    u32 inNodeCount;
    u32 outNodeCount;
    AcmStMatrixCfgNode *inNodes;
    AcmStMatrixCfgNode *outNodes;
    AcmStMatrixOutportMap *outPortMaps;
    u32 outPortMapCount;
} AudAoMatrixCfg;

/* One HDMI period through the drift-compensation filter; the engine writes
 * pointers to its filtered buffers into leftOut and rightOut. */
typedef struct AudAoFarrowReq {
    const i16 *leftIn;
    i16 **leftOut;
    u32 leftCount;
    const i16 *rightIn;
    i16 **rightOut;
    u32 rightCount;
} AudAoFarrowReq;

/* What initSplitFunc builds a frequency splitter from. */
typedef struct AudAoSplitInit {
    const float *forward;
    const float *reverse;
    u32 samples; /* 384 */
} AudAoSplitInit;

/* The engine's callbacks, in slot order (25 pointers). */
typedef struct {
    u32 (*getDataFunc)(u32 outputEquip, AudAoDataReq *request, u32 itemParam);           /* 0 */
    u32 (*setMatrixMapFunc)(const AudAoMatrixCfg *config);                               /* 1 */
    AudHalUnusedFunc setDirectEqCurveFunc;                                               /* 2 */
    u32 (*setAOInfoFunc)(u32 infoType, const u32 *value);                                /* 3 */
    u32 (*setOutputMapUsedFunc)(u32 outputEquip, u32 value);                             /* 4 */
    u32 (*setOutputMapEnableFunc)(u32 outputEquip, u32 value);                           /* 5 */
    u32 (*setNeedPlayDevFunc)(u32 autoModeDevice);                                       /* 6 */
    u32 (*setUsbSpkCardIdFunc)(u32 cardNumber);                                          /* 7 */
    u32 (*procRefDataFunc)(void);                                                        /* 8 */
    u32 (*initFarrowFilterFunc)(void);                                                   /* 9 */
    u32 (*farrowFilterFunc)(AudAoFarrowReq *request, u32 hdmiIndex, u32 *countOut);      /* 10 */
    void *(*initSplitFunc)(const AudAoSplitInit *tables, u32 order);                     /* 11 */
    u32 (*freqSplitApplyFunc)(void *splitter, const i16 *in, i16 *low, i16 *high, u32 n); /* 12 */
    void (*deleteFreqSplitFunc)(void *splitter);                                         /* 13 */
    u32 (*sendToMasterCpuFunc)(const AudAoOutData *outData);                             /* 14 */
    u32 (*getProcTimesFunc)(void);                                                       /* 15 */
    void (*driveAoFunc)(void);                                                           /* 16 */
    AudHalUnusedFunc micSendDataFunc;                                                    /* 17 */
    AudHalLogFunc logFunc;                                                               /* 18 */
    void (*outputPortEventFunc)(u32 outputPort, u32 kind, u32 value);                    /* 19 */
    AudHalUnusedFunc naeOnDebugFunc;                                                     /* 20 */
    AudHalDebugSendFunc debugSendFunc;                                                   /* 21 */
    void (*setPortSupportListFunc)(void);                                                /* 22 */
    void (*virtualIOStreamFunc)(u32 monitorPort, const void *data, u32 channels, u32 samples); /* 23 */
    u32 (*getUltraSoundEnableFunc)(void);                                                /* 24 */
} AudAoCallbackFuncs;
NUVI_STATIC_ASSERT(sizeof(AudAoCallbackFuncs) == 25 * sizeof(void *), "AudAoCallbackFuncs has 25 slots");

/* Runs one command with its argument (a record, a text or nothing). */
NUVI_API u32 AoAdaptCmdControl(u32 command, void *argument);
/* Copies the engine's callback table; AUD_HAL_OK, AUD_HAL_ERR_NULL for null. */
NUVI_API u32 AoAdaptRegCallbackFunc(const AudAoCallbackFuncs *table);
/* Fills the physical outputs from one engine period: 0, or 1 when nothing was filled. */
NUVI_API u32 AoAdaptProcOutputData(const AudAoOutData *outData);
/* The SCO output rate: non-zero 16 kHz, zero 8 kHz. AUD_HAL_OK. */
NUVI_API u32 AoAdaptSetScoSample(u32 value);
/* Switches the line inputs onto the main outputs in the engine's out-port
 * map lists (mainOutCount lists, flag non-zero: on). */
NUVI_API void AoAdaptSetLineInToMainOut(void *maps, u32 mainOutCount, u32 flag);
/* With rest non-zero the playback threads stop writing once their current
 * period is done (their streams paused) and wait; 0 starts them again at
 * once. AUD_HAL_OK. */
NUVI_API u32 AoAdaptSetPlayRest(u32 rest);
/* Copies one period of the main left, centre and right outputs (768 bytes
 * each) into buffer: 0, or -1 for a null buffer or a capacity below 2304. */
NUVI_API i32 AudFillRefData(void *buffer, u32 capacity);

NUVI_EXTERN_C_END

#endif /* AUD_HAL_AO_H */

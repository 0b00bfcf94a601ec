/*
 * The audio input HAL library, libnuvi_audio_halai, as the engine's capture
 * task sees it: three entry points it resolves by name, the command ids of
 * AIAdaptCMDControl and the 17-slot callback table through which the
 * library calls the engine. Results are those of aud_hal_common.h.
 */
#ifndef AUD_HAL_AI_H
#define AUD_HAL_AI_H

#include <stddef.h>

#include "aud_hal_common.h"

NUVI_EXTERN_C_BEGIN

/* Commands of AIAdaptCMDControl. */
typedef enum {
    AIADAPT_E_CMD_INIT = 0,
    AIADAPT_E_CMD_UNINIT = 1,
    AIADAPT_E_CMD_SET_CPU_INFO = 2,
    AIADAPT_E_CMD_SET_TERM_TYPE = 3,
    AIADAPT_E_CMD_SET_MIC_MUTE = 4,
    AIADAPT_E_CMD_SET_SLEEP_STATE = 5,
    AIADAPT_E_CMD_SET_SR_ENABLE = 6,
    AIADAPT_E_CMD_GET_FRAME_LEN = 7,
    AIADAPT_E_CMD_GET_SAMPLE_RATE = 8,
    AIADAPT_E_CMD_GET_BIT_DEPTH = 9,
    AIADAPT_E_CMD_INIT_MIC_CTRL = 10,
    AIADAPT_E_CMD_REFRESH_MIC_STATUS = 11,
    AIADAPT_E_CMD_SYNC_MIC_STATUS = 12,
    AIADAPT_E_CMD_MIC_ACK = 13,
    AIADAPT_E_CMD_SET_MIC_ARRAY_LINK = 14,
    AIADAPT_E_CMD_MIC_IS_CMD_VALID = 15,
    AIADAPT_E_CMD_MIC_IS_LINK = 16,
    AIADAPT_E_CMD_MIC_IS_INIT = 17,
    AIADAPT_E_CMD_GET_CMD_DATA_LEN = 18,
    AIADAPT_E_CMD_MIC_INIT = 19,
    AIADAPT_E_CMD_GET_AP_ID = 20,
    AIADAPT_E_CMD_MIC_CTRL = 21,
    AIADAPT_E_CMD_MIC_STATUS_CTRL = 22,
    AIADAPT_E_CMD_GET_LINKED_MIC_NUM = 23,
    AIADAPT_E_CMD_GET_MIC_GAIN = 24,
    AIADAPT_E_CMD_GET_IIS_PRO_CNT = 25,
    AIADAPT_E_CMD_GET_MIC_ALL_STATUS = 26,
    AIADAPT_E_CMD_GET_MIC_API_CMD_SUM = 27,
    AIADAPT_E_CMD_GET_MIC_API_CMD_LOG = 28,
    AIADAPT_E_CMD_MONITOR_EVENT = 29,
    AIADAPT_E_CMD_GET_PCM_OPEN_FLAG = 30,
    AIADAPT_E_CMD_SET_IIS_RESET_WORD = 33,
    AIADAPT_E_CMD_SET_IIS_NEED_RESET = 34,
} AIAdaptCmd;

/* One captured frame handed to putFrameFunc, valid only during the call. */
typedef struct {
    u32 inputType;    /* input port */
    u32 frameLen;     /* 1: 10 ms frames at 44.1 kHz, 0: 8 ms frames */
    u32 sampleRate;   /* sample-rate index 0..7 */
    u32 channel;      /* channel count */
    u32 bitPerSample; /* bytes per sample, 2 or 4 */
    const void *data; /* the item's first slot buffer */
    u32 drive;        /* 1: this frame completes a capture period that drives the engine */
} AudAiPutFrameInfo;
NUVI_STATIC_ASSERT(sizeof(AudAiPutFrameInfo) == 40, "AudAiPutFrameInfo layout");
NUVI_STATIC_ASSERT(offsetof(AudAiPutFrameInfo, bitPerSample) == 16, "AudAiPutFrameInfo layout");
NUVI_STATIC_ASSERT(offsetof(AudAiPutFrameInfo, data) == 24, "AudAiPutFrameInfo layout");
NUVI_STATIC_ASSERT(offsetof(AudAiPutFrameInfo, drive) == 32, "AudAiPutFrameInfo layout");

/* The message record of transDataFunc; the data is valid only during the call. */
#define AUD_AI_TRANS_MSG_TYPE 4u
#define AUD_AI_TRANS_MSG_ID 0x300u
#define AUD_AI_TRANS_DST_TASK 4u /* the capture task of the destination processor */
typedef struct AudAiTransMsg {
    u32 msgType; /* AUD_AI_TRANS_MSG_TYPE */
    u32 msgId;   /* AUD_AI_TRANS_MSG_ID */
    const void *data;
    u64 length;
} AudAiTransMsg;
NUVI_STATIC_ASSERT(sizeof(AudAiTransMsg) == 24, "AudAiTransMsg layout");

/* The engine's callbacks, in slot order (17 pointers). */
typedef struct {
    u32 (*putFrameFunc)(const AudAiPutFrameInfo *frame);                         /* 0 */
    u32 (*driveAiFunc)(void);                                                   /* 1 */
    AudHalUnusedFunc reserved;                                                  /* 2 (empty) */
    u32 (*setAIMapFunc)(u32 inputPort, u32 kind, i32 value);                     /* 3 */
    u32 (*rcvCmdFromAllMicFunc)(void *micData, void *micRecord);                 /* 4 */
    u32 (*micTestShowFunc)(void *micData);                                       /* 5 */
    u32 (*transDataFunc)(const AudAiTransMsg *message, u32 dstCpuId, u32 dstTask); /* 6 */
    u32 (*getMasterCpuIDFunc)(void);                                            /* 7 */
    AudHalUnusedFunc micAckDriverFunc;                                          /* 8 */
    u32 (*postMicCmdFunc)(const void *command, u32 length);                      /* 9 */
    AudHalLogFunc logFunc;                                                      /* 10 */
    void (*inputPortChangeFunc)(u32 inputPort, u32 kind, u32 value);             /* 11 */
    void (*setUsbMicCardIdFunc)(u32 inputPort, u32 cardNumber);                  /* 12 */
    AudHalUnusedFunc naeOnDebugFunc;                                            /* 13 */
    AudHalUnusedFunc resetIisEventFunc;                                         /* 14 */
    AudHalDebugSendFunc debugSendFunc;                                          /* 15 */
    AudHalUnusedFunc micNeedGainFunc;                                           /* 16 */
} AudAiCallbackFuncs;
NUVI_STATIC_ASSERT(sizeof(AudAiCallbackFuncs) == 17 * sizeof(void *), "AudAiCallbackFuncs has 17 slots");

/* Runs one command with its argument (a record, a text or nothing). */
NUVI_API u32 AIAdaptCMDControl(u32 command, void *argument);
/* Copies the engine's callback table: 0 on success, AUD_HAL_ERR_NULL for null. */
NUVI_API u32 AiAdaptRegCallBackFunc(const AudAiCallbackFuncs *table);
/* The SCO input rate: non-zero 16 kHz, zero 8 kHz. AUD_HAL_OK. */
NUVI_API u32 AiAdaptSetScoSampleFunc(u32 value);
/* With rest non-zero the capture threads stop reading once their current
 * period is done (their streams paused) and wait, so no frame and no drive
 * reaches the engine; 0 starts them again at once. AUD_HAL_OK. */
NUVI_API u32 AiAdaptSetCapRest(u32 rest);

NUVI_EXTERN_C_END

#endif /* AUD_HAL_AI_H */

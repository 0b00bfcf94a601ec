/*
 * The whole state of the input HAL: one static record reached through
 * AudGetHalAIInfoPtr, nothing allocated at run time. The engine's tasks set
 * the flags through the commands while the capture threads read them once
 * per period.
 */
#ifndef AUD_HAL_AI_STATE_H
#define AUD_HAL_AI_STATE_H

#include <atomic>

#include "aud_hal_ai.h"
#include "aud_hal_pcm.h"
#include "auds_ai_config.h"

#define AUD_AI_RAW_BUFFER_BYTES 36864u /* 8 ms at 192 kHz, 8 channels of 3 bytes */
#define AUD_AI_EQUIP_NUM 158u          /* input equipments 0..157 */
#define AUD_AI_SLOT_SAMPLES 1536u
#define AUD_AI_INPORT_NUM 97u
#define AUD_AI_IIS_NUM 3u
#define AUD_AI_SLOT_ROWS 384u
#define AUD_AI_BAD_SLOT_TYPES 6u
#define AUD_AI_EVENT_TYPES 9u
#define AUD_AI_EVENT_RING 500u
#define AUD_AI_HEADER_BUFFER_BYTES (2u * 48u + 768u * 48u) /* one carried row and one period of 48 slots */
#define AUD_AI_MIC_BUFFER_BYTES 46080u

typedef struct {
    u32 badSlotDataCnt;
    u32 frameConnectCnt;
    u32 lastValues[AUD_AI_SLOT_ROWS];
    u32 curValues[AUD_AI_SLOT_ROWS];
    u32 continuityBadSlotCnt;
    u32 d0d1NotSyncCnt;
    i32 d0d1Gap[3]; /* gap, d1, d0 of the last row */
    i32 d0d1MaxGap;
    u32 d0d1MaxGapCnt; /* ulSlotDataCnt when the maximum was seen */
} AudIisCheckInfo;

typedef struct {
    u32 values[2 * AUD_AI_SLOT_ROWS]; /* previous and current period */
    u32 row;
} AudAiBadSlotSnapshot;

typedef struct {
    u32 valid;
    u32 value;
    u32 iis1InProCnt;
} AudAiEventTimeEntry;

typedef struct {
    AudAiEventTimeEntry first[AUD_AI_EVENT_RING];  /* the first 500 after a reset */
    AudAiEventTimeEntry latest[AUD_AI_EVENT_RING]; /* the newest 500 */
} AudAiEventTimeRecord;

struct AudHalAIInfo {
    u32 terminalType = AUD_AI_DEFAULT_TERMINAL_TYPE;
    std::atomic<u32> audMicRcvEnable{0};
    AudPcmDevInfo pcmDevs[AUD_AI_PCM_NUM];

    std::atomic<u32> aiThreadRunFlag{0};
    std::atomic<u32> bAIOActiveAiThread{0};
    std::atomic<u32> bPcmReopenScheme{0};
    std::atomic<u32> audSleepState{0};
    std::atomic<u32> srEnable{0};
    std::atomic<u32> bLineInInsert{0};
    std::atomic<u32> bIIS1InResetFlag{0};
    std::atomic<u32> iisNeedReset{0};
    std::atomic<u32> iisReopenTest{0};
    std::atomic<u32> isCodecCpu{0};
    std::atomic<u32> is3ACpu{0};
    std::atomic<u32> isMasterCpu{0};
    std::atomic<u32> isOpsOnCpu{0};
    std::atomic<u32> opsUacWord{0};

    std::atomic<u32> inPortPlug[AUD_AI_INPORT_NUM] = {};

    std::atomic<u32> iis1InProCnt{0};
    std::atomic<u32> hdmi1InProCnt{0};
    std::atomic<u32> uacInProCnt{0};
    std::atomic<u32> iisResetCnt{0};
    std::atomic<u32> driveAICnt{0};

    /* Written by registration and command 0 before the threads start. */
    AudAiCallbackFuncs callBack = {};

    u8 rawBuffers[AUD_AI_PCM_NUM][AUD_AI_RAW_BUFFER_BYTES] = {};
    i16 slotData16[AUD_AI_EQUIP_NUM][AUD_AI_SLOT_SAMPLES] = {};
    i32 slotData32[AUD_AI_EQUIP_NUM][AUD_AI_SLOT_SAMPLES] = {};

    /* The frame-header check. */
    u32 ulSlotDataCnt = 0;
    i32 lSlotHeadIndex = 0;
    u32 lLostMach = 0;
    u8 headerBuffer[AUD_AI_HEADER_BUFFER_BYTES] = {};

    AudIisCheckInfo iisCheck[AUD_AI_IIS_NUM] = {};
    AudAiBadSlotSnapshot badSlots[AUD_AI_BAD_SLOT_TYPES] = {};
    AudAiEventTimeRecord eventTimes[AUD_AI_EVENT_TYPES] = {};

    std::atomic<i32> scoSample{0};
    /* Items of a device's list that name no equipment, one bit each, set
     * once the item was reported: a misconfigured item is said once. */
    std::atomic<u32> badItemSaid[AUD_AI_PCM_NUM][(AUD_AI_SUB_DEV_MAX + 31) / 32] = {};
    /* The device that drives the engine by its frames, AUD_AI_PCM_NUM for none. */
    std::atomic<u32> drivingPcm{AUD_AI_PCM_NUM};

    /* Stored by their commands; nothing here reads them. */
    std::atomic<u32> micArrayLink[3] = {};
    std::atomic<u32> iisResetWord{0};
};

/* The microphone-array data of the first I2S input. */
struct AudHalMicInfo {
    i32 headIndex = 0;
    u32 lostMatch = 0;
    u8 data[AUD_AI_MIC_BUFFER_BYTES] = {};
};

AudHalAIInfo *AudGetHalAIInfoPtr(void);
AudHalMicInfo *AudGetHalMICInfoPtr(void);
/* The context of a PCM input device; null above 22. */
AudPcmDevInfo *AudGetInPcmDevInfoById(u32 pcmId);
/* The same, logging "AudInCap error device id: %d" for an id above 22. */
AudPcmDevInfo *AudHalAiGetPcmDev(u32 pcmId);

#endif /* AUD_HAL_AI_STATE_H */

/*
 * The whole state of the output HAL: one static record reached through
 * AudGetHalAOInfoPtr. The engine's tasks set the words through the commands
 * while the playback threads read them once per period, so every word
 * shared across threads is atomic. Per-device contexts are those of the PCM
 * device layer; what this library keeps per device beyond them lives in
 * devExtra.
 */
#ifndef AUD_HAL_AO_STATE_H
#define AUD_HAL_AO_STATE_H

#include <atomic>

#include "aud_hal_ao.h"
#include "aud_hal_pcm.h"
#include "auds_ao_config.h"

#define AUD_AO_OUT_PORT_NUM 55u       /* output ports 0..54 */
#define AUD_AO_AUTO_DEV_NUM 4u        /* auto-mode devices: 0 SCO, 1 USB speaker, 2 line out, 3 inner speaker */
#define AUD_AO_AUTO_DEV_SCO 0u
#define AUD_AO_AUTO_DEV_USB_SPK 1u
#define AUD_AO_AUTO_DEV_LINE_OUT 2u
#define AUD_AO_AUTO_DEV_INNER_SPK 3u
#define AUD_AO_DEV_BUFFER_BYTES 30720u /* output buffer per device */
#define AUD_AO_USB_SPK_SLOTS 10u
#define AUD_AO_PCM_NAME_ROWS 14u      /* 13 devices and "Unknown" */

/* Output ports the library acts on. */
#define AUD_AO_OUTPORT_TRS1 6u
#define AUD_AO_OUTPORT_HDMI1 9u
#define AUD_AO_OUTPORT_HDMI2 10u
#define AUD_AO_OUTPORT_HDMI3 11u
#define AUD_AO_OUTPORT_USB_SPK 13u

/* PCM output devices the library treats specially. */
#define AUD_AO_PCM_IIS_OUT_1 0u
#define AUD_AO_PCM_IIS_OUT_2 1u
#define AUD_AO_PCM_HDMI1 2u
#define AUD_AO_PCM_UAC 5u
#define AUD_AO_PCM_USB_SPK 6u
#define AUD_AO_PCM_UVAC 8u
#define AUD_AO_PCM_OPS 9u
#define AUD_AO_PCM_DOVI 10u
#define AUD_AO_PCM_SOFT_SPK 11u

/* Silence windows, in device periods. */
#define AUD_AO_START_MUTE_PERIODS 60u
#define AUD_AO_SLEEP_MUTE_PERIODS 50u

typedef struct {
    std::atomic<u32> inserted{0};
    std::atomic<u32> selected{0};
} AudAoAutoModeDev;

/* What the library keeps per output device beside its device context. */
typedef struct {
    std::atomic<u32> sleepMuteCnt{0};
    std::atomic<u32> streamMaxErrCnt{0};
    std::atomic<u32> fillZeroTimes{0};
    std::atomic<u32> getEmptyCnt{0};
    std::atomic<u32> contEmptyCnt{0};
    u32 driveAccMs = 0; /* the device thread's own: milliseconds not yet driven */
} AudAoDevExtra;

/* The speaker clear window after the inner speaker becomes active. */
typedef struct {
    std::atomic<u32> active{0};
    std::atomic<u32> start{0};
    u32 length = 60;
} AudAoSpkClearWindow;

struct AudHalAOInfo {
    u32 terminalType = AUD_AO_DEFAULT_TERMINAL_TYPE;
    AudPcmDevInfo pcmDevs[AUD_AO_PCM_NUM];
    AudAoDevExtra devExtra[AUD_AO_PCM_NUM];

    std::atomic<u32> aoThreadRunFlag{0};
    std::atomic<u32> activeAoThread[AUD_AO_PCM_NUM] = {};
    u32 hdmi1ActiveCfg = 0; /* device 2's configured active flag */

    std::atomic<u32> PcmReopenScheme{0};
    std::atomic<u32> iisNeedReset{0};
    std::atomic<u32> iisReopenTest{0};
    std::atomic<u32> audSleepState{0};
    std::atomic<u32> sysSpeakMute{0};
    std::atomic<u32> srEnable{0};
    std::atomic<u32> isCodecCpu{0};
    std::atomic<u32> is3ACpu{0};
    std::atomic<u32> isMasterCpu{0};
    std::atomic<u32> isOpsOnCpu{0};
    std::atomic<u32> enableFarrow{0};
    std::atomic<u32> spkFreqSplitEnable{0};
    std::atomic<u32> farrowFilterReady{0};
    std::atomic<u32> freqSplitReady{0};
    std::atomic<u32> lowFreqSpkSplitEnable{0};
    std::atomic<u32> mainOutPutType{0};
    std::atomic<u32> mainLineOutMode{0};
    std::atomic<u32> waOn{0};
    std::atomic<u32> waLocalPlay{0};
    std::atomic<u32> eshareOn{0};
    std::atomic<u32> eshareLocalPlay{0};

    /* Plug state per output port; lineOutInsert is port 6, usbSpkInsert port 13. */
    std::atomic<u32> outPortPlug[AUD_AO_OUT_PORT_NUM] = {};
    /* Switch per output equipment, 1 after initialisation. */
    std::atomic<u32> outputSwitch[AUD_AO_OUTPUT_EQUIP_NUM] = {};

    std::atomic<u32> outFrameLenMs{0};
    std::atomic<u32> outSampleRate{0};

    AudAoAutoModeDev autoModeDev[AUD_AO_AUTO_DEV_NUM];

    std::atomic<u32> termShutDown{0};
    std::atomic<u32> shutDownMuteCnt{0};
    std::atomic<u32> playCompound{0};
    std::atomic<u32> aioMapTest{0};
    std::atomic<u32> innerSpkEnable{0};
    std::atomic<u32> innerSpkActive{0};
    AudAoSpkClearWindow spkClear;

    /* Counters. */
    std::atomic<u32> iis1OutProCnt{0};
    std::atomic<i32> iisOut1RunTime{0};
    std::atomic<u32> iisResetCnt{0};
    std::atomic<u32> pcmDeviceReopenTimes{0};
    std::atomic<u32> pcmReOpenSecTime{0};
    std::atomic<u32> driveAOCnt{0};
    std::atomic<u32> procOutputDataCnt{0};
    std::atomic<u32> wrongPorcDataLenCnt{0};
    std::atomic<u32> spkFreqSplitCnt{0};
    std::atomic<u32> spkFreqSplitFailCnt{0};
    std::atomic<u32> farrowFilterCnt{0};
    std::atomic<u32> farrowFilterFailCnt{0};

    /* Output buffer of each device, into outArea; one period of silence. */
    u8 *outBuffer[AUD_AO_PCM_NUM] = {};
    u8 outArea[AUD_AO_PCM_NUM][AUD_AO_DEV_BUFFER_BYTES] = {};
    u8 silence[AUD_AO_DEV_BUFFER_BYTES] = {};

    /* Saved USB speaker reports (monitor path only): null or a copy. */
    AudioMonitorDeviceEvent *usbSpkReports[AUD_AO_USB_SPK_SLOTS] = {};

    /* Frequency splitters of the engine. */
    void *spkBaseL = nullptr; /* 3 kHz */
    void *spkBaseR = nullptr;
    void *spkL = nullptr; /* 5 kHz */
    void *spkR = nullptr;
    void *lineOutBassL = nullptr; /* 200 Hz */
    void *lineOutBassR = nullptr;

    /* Written by registration before the playback threads start. */
    AudAoCallbackFuncs callback = {};

    std::atomic<u32> scoSample{0};
};

AudHalAOInfo *AudGetHalAOInfoPtr(void);
/* The registered callback table. */
const AudAoCallbackFuncs *AudAoCallback(void);
/* The context of a PCM output device; null above 12. */
AudPcmDevInfo *AudGetOutPcmDevInfoById(u32 pcmId);
/* The same, logging "error device id: %d" for an id above 12. */
AudPcmDevInfo *AudHalAoGetPcmDev(u32 pcmId);
/* The library's extra record of a device; null above 12. */
AudAoDevExtra *AudGetOutPcmDevExtraById(u32 pcmId);
/* "I2S1" .. "MAIN_FAKE", "Unknown" above 12. */
const char *AudGetAoPcmName(u32 pcmId);

#endif /* AUD_HAL_AO_STATE_H */

/*
 * The input HAL's configuration, read once from
 * "audio/nuvi_audio_hal_ai.xml" below the configuration root: the capture
 * PCM devices with their input items, the slot check of a microphone-array
 * stream and the placement of the microphone control words.
 */
#ifndef AUDS_AI_CONFIG_H
#define AUDS_AI_CONFIG_H

#include "aud_hal_pcm.h"

#define AUD_AI_PCM_NUM 23u          /* PCM input devices 0..22 */
#define AUD_AI_SUB_DEV_MAX 97u      /* input items per device */
#define AUD_AI_MUTEX_PCM_MAX 5u
#define AUD_AI_MIC_CTRL_ITEMS 3u
#define AUD_AI_PORT_TYPE_NONE 27u   /* AUDIO_PORT_BUTT: not monitored */
#define AUD_AI_INPORT_NONE 97u      /* AUDIO_INPORT_BUTT */
#define AUD_AI_DEFAULT_BIT 16u
#define AUD_AI_DEFAULT_BACKEND 13u  /* no backend */
#define AUD_AI_DEFAULT_MASK 255u
#define AUD_AI_DEFAULT_TERMINAL_TYPE 9u

typedef struct {
    u32 type;   /* port-type value */
    u32 inPort; /* input port value */
    u8 plug;
    u8 sample;
    u8 openpcm;
} AudInPcmMonitor;

/* One input item: `channel` channels from input equipment `equip` onward. */
typedef struct {
    u32 inPort;
    u8 enable;
    u8 toAm;
    u8 toAo;
    u32 channel;
    u32 equip;
    u32 bit;
} AudInPcmSubDev;

typedef struct {
    u32 pcmId;
    u32 mask;
    u32 cardId;
    u32 deviceId;
    u32 subDevId;
    u32 audioType;
    u32 defaultOpen;
    u32 endianSwap;
    AudPcmConfig config;
    u32 used;
    AudInPcmMonitor monitor;
    u32 devCount;
    AudInPcmSubDev devices[AUD_AI_SUB_DEV_MAX];
    u32 mutexCount;
    u32 mutexPcms[AUD_AI_MUTEX_PCM_MAX];
    u8 driverEnable;
    u8 driverType;
} AudInPcmCap;

/* The capability header followed by the 23 records. */
typedef struct {
    u8 valid;      /* the element names both a driver type and a driver PCM */
    u8 driverType;
    u32 driverId;  /* PCM input device value */
    u8 arrayMic;
    u32 itemCount;
    AudInPcmCap caps[AUD_AI_PCM_NUM];
} AudHaiDevCapability;

typedef struct {
    u32 checkData;
    u32 slotByteNum;
    u32 frameOffset;
    u32 slotNum;
} AudAiSlotCheckConfig;

typedef struct {
    u8 byteOffset;
    u8 bitOffset;
    u8 mask;
} AudAiCtrlBit;

typedef struct {
    u32 ctrlFir;
    u32 ctrlSec;
} AudAiCtrlItem;

typedef struct {
    u32 usedMicNum;
    u32 aiSlotNum;
    u32 aoSlotNum;
    u32 ctrlSlotOffset;
    AudAiCtrlItem ctrlItems[AUD_AI_MIC_CTRL_ITEMS];
    AudAiCtrlBit micKeyBit;
    AudAiCtrlBit ctrlBits[AUD_AI_MIC_CTRL_ITEMS];
} AudAiMicCtrlConfig;

/* Reads the file below root: 0, or 1 (logged) for no root, no file or a
 * root element other than "audioconfig". */
u32 AudioInitAiDevicesConfig(const char *root);
/* The "terminaltype" of "inputCapability", default 9. */
u32 AudHaiGetTerminalType(void);
AudHaiDevCapability *AudHaiGetDevCapability(void);
/* The record of a device read from the file; null above 22 or not read. */
AudInPcmCap *AudGetInPcmCapById(u32 pcmId);
/* The first record read (in pcm id order) that monitors portType. */
AudInPcmCap *AudGetInPcmCapByPortType(u32 portType);
AudAiSlotCheckConfig *AudsGetCheckSlotConfig(void);
AudAiMicCtrlConfig *AudsGetMicCtrlAdaptConfig(void);
/* What the PCM device layer takes of a record. */
AudPcmDevRecord AudInPcmCapRecord(const AudInPcmCap *cap);

#endif /* AUDS_AI_CONFIG_H */

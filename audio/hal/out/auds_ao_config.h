/*
 * The output HAL's configuration, read once from "audio/nuvi_audio_hal_ao.xml"
 * below the configuration root: the output kinds and algorithms the terminal
 * has, the playback PCM devices with their output equipments, the default
 * output map and the engine's output matrix. Also the output equipments'
 * sample buffers and the six built-in frequency-split filters.
 *
 * Filled on the initialising thread before any playback thread starts and
 * read-only afterwards.
 */
#ifndef AUDS_AO_CONFIG_H
#define AUDS_AO_CONFIG_H

#include <vector>

#include "aud_hal_ao.h"
#include "aud_hal_pcm.h"

#define AUD_AO_KIND_NUM 11u          /* output kinds "INNER_SPK" .. "SCO_OUT" */
#define AUD_AO_PCM_NUM 13u           /* PCM output devices 0..12 */
#define AUD_AO_SUB_DEV_MAX 97u       /* sub-devices per device */
#define AUD_AO_PORT_TYPE_NONE 27u    /* AUDIO_PORT_BUTT: not monitored */
#define AUD_AO_OUTPORT_NONE 55u      /* AUDIO_OUTPORT_BUTT */
#define AUD_AO_DEFAULT_BACKEND 13u   /* no backend */
#define AUD_AO_DEFAULT_MASK 255u
#define AUD_AO_DEFAULT_TERMINAL_TYPE 9u
#define AUD_AO_PORT_BUFFER_SAMPLES 3072u
#define AUD_AO_FREQ_SPLIT_TAPS 64u   /* half of a 128-tap filter */

/* One output kind of the terminal. */
typedef struct {
    u8 present;
    u8 holdOut; /* plays whatever the output type */
} AudAoDevCapacity;

typedef struct {
    u8 split;
    u8 hdmiFarrow;
    u8 farrowFilter;
    u8 ve;
    u8 spkAns;
    u8 agc;
    u8 spkFreqSplit;
} AudAoAlgCapacity;

typedef struct {
    u32 type;    /* port-type value */
    u32 outPort; /* output port value */
    u8 plug;
    u8 sample;
    u8 openpcm;
} AudOutPcmMonitor;

/* `channel` output equipments from `equip` onward, on output port `outPort`. */
typedef struct {
    u32 outPort;
    u32 equip;
    u32 channel;
    u8 mapUsed;
    u8 mapEnable;
    u8 defaultMap;
    u32 delayQueNum;
} AudOutPcmSubDev;

typedef struct {
    u32 pcmId;
    u32 mask;
    u32 cardId;
    u32 deviceId;
    u32 subDevId;
    u32 audioType;
    u32 defaultOpen;
    u32 reserved; /* not read from the file */
    u32 activeAoThread;
    AudPcmConfig config;
    u32 used;
    AudOutPcmMonitor monitor;
    u32 subDevCount;
    AudOutPcmSubDev subDevs[AUD_AO_SUB_DEV_MAX];
    u8 driverEnable;
    u8 driverType;
} AudOutPcmCap;

/* The capability header followed by the 13 records. */
typedef struct {
    u8 valid;      /* the element names both a driver type and a driver PCM */
    u8 driverType;
    u32 driverId;  /* PCM output device value */
    u32 itemCount;
    AudOutPcmCap caps[AUD_AO_PCM_NUM];
} AudHaoDevCapability;

/* Everything read from the file. */
struct AudHaoCfgContext {
    AudAoDevCapacity devCapacity[AUD_AO_KIND_NUM];
    AudAoAlgCapacity algCapacity;
    AudHaoDevCapability capability;
    u32 terminalType;
    std::vector<u32> defaultOutMap;                 /* output equipments */
    std::vector<AcmStMatrixCfgNode> inNodes;
    std::vector<AcmStMatrixCfgNode> outNodes;
    std::vector<AcmStMatrixOutportMap> outPortMaps;
    AudAoMatrixCfg matrix;                          /* points into the lists */
    char path[320];
};

/* Reads the file below root (the root text, then "audio/nuvi_audio_hal_ao.xml"):
 * 0, or 1 (logged) for no root, no file or a root element other than
 * "audioconfig". Each read starts the lists afresh. */
u32 AudioInitAoDevicesConfig(const char *root);
/* The "terminaltype" of "outputCapability", default 9. */
u32 AudHaoGetTerminalType(void);
/* The entry of an output kind; null above 10. */
AudAoDevCapacity *AudsGetAodevCapacity(u32 kind);
AudAoAlgCapacity *AudsGetAoAlgCapacity(void);
AudHaoDevCapability *AudHaoGetDevCapability(void);
/* The record of a device read from the file; null above 12 or not read. */
AudOutPcmCap *AudGetOutPcmCapById(u32 pcmId);
/* The first record read (in pcm id order) that monitors portType. */
AudOutPcmCap *AudGetOutPcmCapByPortType(u32 portType);
/* In that record, the first sub-device on the record's monitor output port. */
AudOutPcmSubDev *AudGetAoPcmSubDevByPortType(u32 portType);
/* The default output map; its length goes to countOut when given. */
const u32 *AudsGetDefaultOutMap(u32 *countOut);
AudAoMatrixCfg *AudGetMaxtrixInfoPtr(void);
/* Points the matrix information at the lists read. */
void AudioInitMaxtrixInfo(void);
/* The 3072-sample buffer of an output equipment 0..77; one spare buffer
 * for every equipment above. */
i16 *AudGetOutputPortData(u32 equip);
/* What the PCM device layer takes of a record. */
AudPcmDevRecord AudOutPcmCapRecord(const AudOutPcmCap *cap);

/* 128-tap linear-phase low-pass filters for 48 kHz (Hamming window, DC gain
 * 1): taps 0..63, and taps 64..127 (the first half reversed); 64 each. */
const float *AudGetFreqSplit48KOrder128To200HzHamming(void);
const float *AudGetFreqSplit48KRevOrder128To200HzHamming(void);
const float *AudGetFreqSplit48KOrder128To5KHzHamming(void);
const float *AudGetFreqSplit48KRevOrder128To5KHzHamming(void);
const float *AudGetFreqSplit48K3KHzHamming(void);
const float *AudGetFreqSplit48KRev3KHzHamming(void);

#endif /* AUDS_AO_CONFIG_H */

/*
 * The device monitor library (libnuvi_audio_dev_monitor): what the engine's
 * device-monitor task calls. The monitor follows the sound server's sinks,
 * sources and playback streams and reports them through the engine's table
 * of eight callbacks; every sound-server operation an event calls for comes
 * back to the engine as a control request, which the engine's task hands to
 * AudioMonDevControl. The records below cross into the engine: their
 * layouts are fixed.
 */
#ifndef AUD_DEV_MONITOR_H
#define AUD_DEV_MONITOR_H

#include <stddef.h>
#include <wchar.h>

#include "aud_monitor_event.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Port types (MonitPortType). */
enum {
    MONIT_PORT_AI_HDAI = 0,
    MONIT_PORT_AI_UAC = 8,
    MONIT_PORT_USB_MIC = 16,
    MONIT_PORT_USB_SPK = 17,
    MONIT_PORT_UAC_PCM = 18,
    MONIT_PORT_AUDIO_SHARE = 20,
    MONIT_PORT_AUDIO_SOFT_MIC = 22,
    MONIT_PORT_AUDIO_SOFT_SPK = 23,
    MONIT_PORT_SHARE_KEY = 24,
    MONIT_PORT_SOFT_VIRTURE = 25,
    MONIT_PORT_AUDIO_ULTRA = 26,
    MONIT_PORT_BUTT = 27
};

/* Device directions. */
#define AUD_MONIT_DIRECT_SOURCE 1u
#define AUD_MONIT_DIRECT_SINK 2u

/* Control request ids. */
enum {
    AUD_MONIT_EVENT_CONNECT = 0,
    AUD_MONIT_EVENT_SERVER_CHANGE = 1,
    AUD_MONIT_CTL_SET_DEFAULT_SINK0 = 2,
    AUD_MONIT_CTL_SET_DEFAULT_SINK = 3,
    AUD_MONIT_CTL_MOVE_SINK_INPUTS_TO_SINK = 4,
    AUD_MONIT_CTL_MOVE_SINK_INPUT_TO_SINK = 5,
    AUD_MONIT_CTL_GET_SINK_INPUTS = 6,
    AUD_MONIT_CTL_OPEN_DEVICE = 7,
    AUD_MONIT_CTL_ACTIVE_DEVICE = 8,
    AUD_MONIT_CTL_ACTIVATE_SHARE = 9,
    AUD_MONIT_CTL_UN_ACTIVATE_SHARE = 10,
    AUD_MONIT_CTL_UN_MUTE_SHARE = 11,
    AUD_MONIT_CTL_BUTT = 12
};

/* AudioDeviceMonitorInit results. */
#define AUD_MONIT_OK 0u
#define AUD_MONIT_ERR_PARAM 2u
#define AUD_MONIT_ERR_PORT 3u

#define AUD_MONIT_NAME_LEN 512u
#define AUD_MONIT_DEVICE_ID_LEN 64u

/* A control request (784 bytes): queued by the engine to its monitor task. */
typedef struct {
    u32 portType;                   /* 0 */
    u32 ctrlId;                     /* 4 */
    u32 value;                      /* 8: context state, sink-input index or direction */
    u32 flag;                       /* 12 */
    char name[AUD_MONIT_NAME_LEN];  /* 16: a sink name */
    u8 reserved[256];               /* 528: zero */
} AudioMonitorCtrlRequest;

NUVI_STATIC_ASSERT(offsetof(AudioMonitorCtrlRequest, ctrlId) == 4, "ctrlId at 4");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorCtrlRequest, value) == 8, "value at 8");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorCtrlRequest, flag) == 12, "flag at 12");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorCtrlRequest, name) == 16, "name at 16");
NUVI_STATIC_ASSERT(sizeof(AudioMonitorCtrlRequest) == 784, "AudioMonitorCtrlRequest is 784 bytes");

/* A device as the engine's device tables see it (1824 bytes). */
typedef struct {
    u32 valid;                                /* 0: 1 */
    u32 portType;                             /* 4: 22 source, 23 sink */
    u32 direction;                            /* 8: 1 source, 2 sink */
    u32 active;                               /* 12: 1 */
    wchar_t deviceId[AUD_MONIT_DEVICE_ID_LEN];/* 16 */
    u8 reserved0[512];                        /* 272 */
    char friendlyName[AUD_MONIT_NAME_LEN];    /* 784 */
    u8 reserved1[512];                        /* 1296 */
    float volume;                             /* 1808: 1.0 = 100 % */
    u8 mute;                                  /* 1812 */
    u8 isDefault;                             /* 1813 */
    u8 reserved2[6];                          /* 1814 */
    u32 rate;                                 /* 1820 */
} AudioMonitorDeviceRecord;

NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceRecord, deviceId) == 16, "deviceId at 16");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceRecord, friendlyName) == 784, "friendlyName at 784");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceRecord, volume) == 1808, "volume at 1808");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceRecord, mute) == 1812, "mute at 1812");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceRecord, isDefault) == 1813, "isDefault at 1813");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceRecord, rate) == 1820, "rate at 1820");
NUVI_STATIC_ASSERT(sizeof(AudioMonitorDeviceRecord) == 1824, "AudioMonitorDeviceRecord is 1824 bytes");

typedef void (*AudMonitorEventFunc)(AudioMonitorDeviceEvent *event);
typedef void (*AudMonitorCtrlFunc)(AudioMonitorCtrlRequest *request);
typedef void (*AudMonitorDeviceFunc)(AudioMonitorDeviceRecord *record);

/* The engine's callbacks, in slot order; copied at init. */
typedef struct {
    AudMonitorEventFunc deviceEvent;          /* 0 */
    AudMonitorCtrlFunc ctrlRequest;           /* 1: queue to the monitor task */
    AudMonitorDeviceFunc deviceAdded;         /* 2 */
    AudMonitorDeviceFunc deviceRemoved;       /* 3 */
    AudMonitorDeviceFunc defaultChanged;      /* 4 */
    AudMonitorDeviceFunc volumeChanged;       /* 5 */
    AudMonitorDeviceFunc stateChanged;        /* 6: not called by this library */
    AudMonitorDeviceFunc infoChanged;         /* 7 */
} AudMonitorCallbacks;

NUVI_STATIC_ASSERT(sizeof(AudMonitorCallbacks) == 64, "AudMonitorCallbacks is 64 bytes");

typedef void (*AudMonitorLogFunc)(const char *file, u32 line, const char *format, ...);

/* Adapter. */
NUVI_API u32 AudioDeviceMonitorInit(const char *taskName, const AudMonitorCallbacks *callbacks, u32 softType,
                                    const u32 *ports, u32 count);
NUVI_API u32 AudioDeviceMonitorDeInit(void);
NUVI_API void AudioDeviceMonitorRegLog(AudMonitorLogFunc function);
NUVI_API void AudMonitorLog(const char *file, u32 line, const char *format, ...) __attribute__((format(printf, 3, 4)));
NUVI_API const char *MonitPortTypeName(u32 type);
NUVI_API const char *MonitEventTypeName(u32 type);
NUVI_API u32 AudioGetDeviceSoftType(void);
NUVI_API u32 AudioFormatSampleBit(u32 bits);
NUVI_API u32 AudioGetPeriodSizeByRate(u32 rate);

typedef struct {
    u64 words[2];
} AudioMonHostRecord;
typedef struct {
    u32 words[3];
    void *pointer;
} AudioMonAioCallback;
NUVI_API void AudioMonSetAuxResult(const AudioMonHostRecord *record);
NUVI_API void AudioMonSetContext(const AudioMonHostRecord *record);
NUVI_API void AudioMonSetAioCallback(const AudioMonAioCallback *record);
NUVI_API const AudioMonHostRecord *AudioMonGetAuxResult(void);
NUVI_API const AudioMonHostRecord *AudioMonGetContext(void);
NUVI_API const AudioMonAioCallback *AudioMonGetIoCallbackParam(void);

/* Board support: nothing on this system. */
NUVI_API u32 AudioBspClientInit(void);
NUVI_API u32 AudioBspClientDeInit(void);
NUVI_API u32 BspCamSetCallback(void *callback);
NUVI_API u32 BspCamInit(void);
NUVI_API u32 AudioSetCanonPower(u32 on);
NUVI_API u32 AudioBspResetChipCpld(void);
NUVI_API u32 AudioBspResetChipZelt(void);
NUVI_API u32 AudioBspSetHdmiForceOutput(u32 on);
NUVI_API u32 AudioBspSetScoSample(u32 sample);
NUVI_API u32 AudioBspCheckBassSupport(void);
NUVI_API u32 AudioBspCheckSideTypecSupport(void);
NUVI_API u32 AudioUsbManagerInit(void);
NUVI_API u32 AudioUsbManagerDeInit(void);
NUVI_API u32 AudioUacManagerInit(void);
NUVI_API u32 AudioUacManagerDeInit(void);
NUVI_API u32 AudioUacMixerRun(void);
NUVI_API u32 AudioUacMixerStop(void);
NUVI_API u32 AudioBspNeedMicGain(u32 *out);
NUVI_API float AudioGetChipTemp(void);

/* Device manager. */
NUVI_API u32 AudioDevManagerInit(const char *taskName, const AudMonitorCallbacks *callbacks);
NUVI_API u32 AudioDevManagerDeInit(void);
NUVI_API u32 AudioMonOpenDevice(const wchar_t *deviceId, u32 portType, u32 direction, u32 open);
NUVI_API u32 AudioMonActivateDevice(const wchar_t *deviceId, u32 portType, u32 direction, u32 activate);
NUVI_API u32 AudioMonSetDeviceMute(const wchar_t *deviceId, u32 portType, u32 direction, u32 mute);
NUVI_API u32 AudioMonSetDeviceGain(const wchar_t *deviceId, u32 portType, u32 direction, u32 gain);
NUVI_API u32 AudioMonDevControl(const AudioMonitorCtrlRequest *request);
/* The engine's capture road pauses (1) or runs again (0): the loop monitor
 * going idle meanwhile, and for a moment after, is no lost capture. */
NUVI_API void AudioMonNoteCaptureRest(u32 resting);
NUVI_API void AudioPaCreateUltraSource(void);
/* The internal source's device id (valid until the next call), or null. */
NUVI_API const wchar_t *AudioGeUltraDeviceId(void);
NUVI_API u32 AudioGetDeviceSampleRate(void);
NUVI_API u32 AudioGetDeviceMute(void);

NUVI_EXTERN_C_END

#endif /* AUD_DEV_MONITOR_H */

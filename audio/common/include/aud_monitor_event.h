/*
 * The device event of the device monitor (2640 bytes): sent to the engine
 * to open or close a capture or playback device, and passed on by the
 * engine to the HAL libraries (their monitor-event command). The layout is
 * fixed; the fields sit at the byte offsets given.
 */
#ifndef AUD_MONITOR_EVENT_H
#define AUD_MONITOR_EVENT_H

#include <stddef.h>
#include <wchar.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Event types. */
#define AUD_MONIT_EVENT_CONNECT_CHANGE 0u
#define AUD_MONIT_EVENT_SAMPLE_CHANGE 1u
#define AUD_MONIT_EVENT_UAC_STREAM_STATE 2u
#define AUD_MONIT_EVENT_SET_MUTE 3u

#define AUD_MONIT_PCM_NAME_LEN 512u

/* The PCM configuration of the device to open (from byte 28 of the event). */
typedef struct {
    u32 cardId;      /* 28 */
    u32 deviceId;    /* 32 */
    u32 subDevice;   /* 36 */
    u32 mode;        /* 40: backend mode, 0 a PulseAudio stream */
    u32 startMode;   /* 44 */
    u32 direction;   /* 48: 1 source, 2 sink */
    u32 channels;    /* 52 */
    u32 rate;        /* 56 */
    u32 periodSize;  /* 60 */
    u32 periodCount; /* 64 */
    u32 format;      /* 68 */
    u32 extra[2];    /* 72: one 64-bit word, low word first */
    char name[AUD_MONIT_PCM_NAME_LEN]; /* 80: server name of the device (mode 0) */
    wchar_t address[AUD_MONIT_PCM_NAME_LEN]; /* 592 */
} AudioMonitorPcmConfig;

typedef struct {
    u32 eventType;   /* 0 */
    u32 portType;    /* 4 */
    u8 valid;        /* 8: 1 */
    u8 pad0[3];
    u32 cardId;      /* 12 */
    u32 deviceId;    /* 16: the server index */
    u32 direct;      /* 20: 1 source, 2 sink */
    u8 insert;       /* 24: 1 open, 0 close */
    u8 hasRate;      /* 25: the PCM configuration carries a sample spec */
    u8 streamState;  /* 26 */
    u8 pad1;
    AudioMonitorPcmConfig pcm; /* 28 */
} AudioMonitorDeviceEvent;

NUVI_STATIC_ASSERT(sizeof(wchar_t) == 4, "wide characters are 4 bytes");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceEvent, pcm) == 28, "AudioMonitorDeviceEvent pcm at 28");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceEvent, pcm.name) == 80, "AudioMonitorDeviceEvent name at 80");
NUVI_STATIC_ASSERT(offsetof(AudioMonitorDeviceEvent, pcm.address) == 592, "AudioMonitorDeviceEvent address at 592");
NUVI_STATIC_ASSERT(sizeof(AudioMonitorDeviceEvent) == 2640, "AudioMonitorDeviceEvent is 2640 bytes");

NUVI_EXTERN_C_END

#endif /* AUD_MONITOR_EVENT_H */

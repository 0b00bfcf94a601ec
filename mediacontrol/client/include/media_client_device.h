/*
 * Media-control client: device requests (device information, availability,
 * control text, frame callbacks, speaker mode, image verification, video
 * capability).
 */
#ifndef MEDIA_CLIENT_DEVICE_H
#define MEDIA_CLIENT_DEVICE_H

#include <stdbool.h>
#include <stddef.h>

#include "media_client.h"

/* A device type is a device id with the low 16 bits clear. */
typedef u32 NuvzOrizaDeviceType;
#define NUVZ_DEVICE_TYPE_SCREEN 0x1050000u
#define NUVZ_DEVICE_TYPE_MIC 0x10E0000u
#define NUVZ_DEVICE_TYPE_SPEAKER 0x10F0000u
#define NUVZ_DEVICE_TYPE_TRANSFER 0x1140000u
#define NUVZ_DEVICE_TYPE_EXTERNAL_CAPTURE 0x1190000u

/* Most device types one NuvzOrizaGetDevicesInfoByType call takes. */
#define NUVZ_DEVICE_TYPE_LIST_MAX 32u
/* Largest payload of the control text and image path requests. */
#define NUVZ_DEVICE_PAYLOAD_MAX 0xA00000u

typedef struct {
    u32 count; /* at most NUVZ_DEVICE_TYPE_LIST_MAX */
    NuvzOrizaDeviceType types[NUVZ_DEVICE_TYPE_LIST_MAX];
} NuvzOrizaDeviceTypeList;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaDeviceTypeList) == 132, "NuvzOrizaDeviceTypeList is 132 bytes");

/* Index of a value in NuvzOrizaVideoCapability; the meanings are the server's. */
typedef u32 NuvzOrizaVideoCapabilityType;
#define NUVZ_VIDEO_CAPABILITY_COUNT 8u
/* Value the client sets itself: 0 when the codec capability list is readable, else 1. */
#define NUVZ_VIDEO_CAPABILITY_CODEC_PROBE 6u

typedef struct {
    u32 values[NUVZ_VIDEO_CAPABILITY_COUNT];
} NuvzOrizaVideoCapability;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoCapability) == 32, "NuvzOrizaVideoCapability is 32 bytes");

/* One speaker output mode; its layout is the server's. */
#define NUVZ_SPEAKER_MODE_MAX 32u
typedef struct {
    u8 bytes[536];
} NuvzOrizaSpeakerModeInfo;

typedef struct {
    u32 count;
    NuvzOrizaSpeakerModeInfo modes[NUVZ_SPEAKER_MODE_MAX];
} NuvzOrizaSpeakerModeInfoList;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaSpeakerModeInfo) == 536, "NuvzOrizaSpeakerModeInfo is 536 bytes");
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaSpeakerModeInfoList) == 17156, "NuvzOrizaSpeakerModeInfoList is 17156 bytes");

/* What a placeholder image must meet; forwarded unchanged to the placeholder-image device. */
typedef struct {
    u8 bytes[28];
} NuvzOrizaImageRequirement;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaImageRequirement) == 28, "NuvzOrizaImageRequirement is 28 bytes");

/* Audio callback registration; all but the device id is forwarded unchanged to the microphone. */
typedef struct {
    u32 deviceId; /* the microphone device */
    u8 reserved[12];
} NuvzOrizaAudioCallbackParam;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaAudioCallbackParam) == 16, "NuvzOrizaAudioCallbackParam is 16 bytes");

/* Frame callbacks; the devices call them on their own threads. */
typedef u32 NuvzOrizaVideoCallbackType;
typedef void (*NuvzOrizaVideoCallback)(NuvzOrizaVideoCallbackType kind, u32 value, void *data);
typedef void (*NuvzOrizaAudioCallback)(void *data);

NUVI_EXTERN_C_BEGIN

/* ---- information: 0 or the server's result, -1 on any failure ---- */
/* Copies the server's information text of every device of deviceType into
 * buffer. The text, NUL included, must fit bufLen; nothing is written past it. */
NUVI_API u32 NuvzOrizaGetDevicesInfo(u32 deviceType, char *buffer, u32 bufLen);
/* The same for one device. */
NUVI_API u32 NuvzOrizaGetDeviceInfoById(u32 deviceId, void *buffer, u32 bufLen);
/* The same for the devices of several types (at most 32). */
NUVI_API u32 NuvzOrizaGetDevicesInfoByType(const NuvzOrizaDeviceTypeList *types, char *buffer, u32 bufLen);

/* ---- queries: 0 or false on every failure ---- */
NUVI_API u32 NuvzOrizaGetAvailableDeviceNum(void);
/* Copies at most maxCount available device types into types; the number copied. */
NUVI_API u32 NuvzOrizaGetAvailableDeviceType(u32 maxCount, u32 *types);
NUVI_API NuvzOrizaDeviceType NuvzOrizaDeviceIdType(u32 deviceId);
NUVI_API bool NuvzOrizaGetAudioBusinessIsSupported(u32 business);
NUVI_API bool NuvzOrizaGetDoviIsSupported(void);

/* ---- control ---- */
/* Sends control text to a device: the server's result, or NUVI_MEDIA_ERR_*. */
NUVI_API u32 NuvzOrizaDeviceControl(u32 deviceId, const char *control);
/* Not available: NUVI_MEDIA_ERR_NOT_SUPPORTED; reads no argument. */
NUVI_API u32 NuvzOrizaDeviceControlByType(u32 deviceType, const char *control);
/* Not available: -1. */
NUVI_API u32 NuvzOrizaGetFilterWindowMaxNum(void);

/* ---- callbacks and speaker mode: 0 once queued ---- */
/* The callback address is sent only to a server task of this process; in
 * any other setting the call sends nothing and gives NUVI_MEDIA_ERR_NOT_SUPPORTED. */
NUVI_API u32 NuvzOrizaSetVideoCallback(u32 deviceId, NuvzOrizaVideoCallback callback);
NUVI_API u32 NuvzOrizaSetAudioCallback(NuvzOrizaAudioCallbackParam param, NuvzOrizaAudioCallback callback);
/* outputType and modeId travel in the header words at offsets 92 and 96, with no payload. */
NUVI_API u32 NuvzOrizaSetSpeakerMode(u32 outputType, u32 modeId);

/* ---- speaker modes, image verification, video capability ---- */
/* Copies the server's whole list into list: 0, or non-zero with list untouched. */
NUVI_API u32 NuvzOrizaGetSpeakerModeList(NuvzOrizaSpeakerModeInfoList *list);
/* The placeholder-image device's verification result, or -1. */
NUVI_API u32 NuvzOrizaVerifyImage(const char *filePath, const NuvzOrizaImageRequirement *req);
/* The server's eight values with value 6 set by the codec probe; 0 or -1. */
NUVI_API u32 NuvzOrizaGetVideoCapability(NuvzOrizaVideoCapability *cap);

NUVI_EXTERN_C_END

#endif /* MEDIA_CLIENT_DEVICE_H */

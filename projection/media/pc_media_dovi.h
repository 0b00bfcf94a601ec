/*
 * The DOVI (bring your own meeting) media: the DOVI block's stream records
 * filled from the endpoint's device capabilities, the received DOVI video
 * and audio streams, the virtual-camera stream (forked from the DOVI video
 * or showing the default picture), and the exported cast operations for
 * DOVI codec, feature and device descriptions.
 */
#ifndef PC_MEDIA_DOVI_H
#define PC_MEDIA_DOVI_H

#include "media_client_codec.h"
#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

/* Media-control types of the virtual camera. */
#define PC_MEDIA_DEVICE_VIRTUAL_IN 0x1130000u
#define PC_MEDIA_STREAM_VCAM_TRANS 0x4250000u

/* The default picture of the virtual camera, below the install folder. */
#define PC_DOVI_DEFAULT_PIC "./config/video/vcamera_invalid.dat"
/* The same below the configuration root ("<install>/config/"). */
#define PC_DOVI_DEFAULT_PIC_IN_CFG "video/vcamera_invalid.dat"

/* WriteDoviCapsParam types. */
#define PC_DOVI_CAPS_CAMERA 1u
#define PC_DOVI_CAPS_MIC 2u

/* Result of the DOVI channel operations without the DOVI block. */
#define PC_DOVI_NO_BLOCK 8u

#define PC_DOVI_AUDIO_BITRATE 64000u
#define PC_DOVI_AUDIO_PAYLOAD 116u
#define PC_DOVI_COMMON_PAYLOAD 106u
#define PC_DOVI_PCM_FORMAT 9u  /* NUVZ_AUDIO_FORMAT_RAW */
#define PC_DOVI_PCM_PAYLOAD 20u
#define PC_DOVI_CAST_AUDIO_BITRATE 64u
/* CastSetAudioCodecParam device types. */
#define PC_DOVI_AUDIO_DEV_DECODER 2u
#define PC_DOVI_AUDIO_DEV_ENCODER 4u
#define PC_DOVI_VIDEO_FEATURE_MAX 8u

/* A DOVI audio stream as the cast operations see it. */
typedef struct {
    u32 streamId;
    u32 isPCM;
    u32 format; /* NuvzOrizaAudioFormat */
    u32 sampleRate;
    u32 channels;
} CastAudioStreamInfo;

/* A video stream with the features to send (featureSize of them, at most
 * PC_DOVI_VIDEO_FEATURE_MAX are held). */
typedef struct {
    u32 streamId;
    u32 featureSize;
    NuvzOrizaVideoFeature features[PC_DOVI_VIDEO_FEATURE_MAX];
} CastVideoStreamInfo;

/* Clears the DOVI session id when it equals id; 0, or 1 without DOVI block. */
NUVI_API u32 ProjectionClientDeleteDoviSession(u32 id);
/* Stops and frees the DOVI video stream; the free's result, 1 when none. */
NUVI_API u32 StopAndFreeVideoDecStream(void);
/* Exported, not called here: received video (types 0, 1) and audio (0, 2)
 * streams into the DOVI records; 0 or 1. */
NUVI_API u32 CastCreatDOVIStream(u32 type);

NUVI_API u32 CastConvertAudioCodecParam(const CastAudioStreamInfo *info, NuvzOrizaAudioCodecParam *out);
/* Type 4 sets encoder, type 2 decoder parameters; 0 or 1. */
NUVI_API u32 CastSetAudioCodecParam(u32 type, const CastAudioStreamInfo *info);
/* Sends up to 8 features; 0, or 1 for a null info. */
NUVI_API u32 CastSetVideoFeatureParam(const CastVideoStreamInfo *info);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <json/json.h>

#include <vector>

/* Reads the media-control devices information: true when the text parses,
 * "deviceType" equals deviceType, "deviceNum" is a number (into *count)
 * and "deviceInfo" an array (copied into *array, the caller's). */
NUVI_API bool CastDecodeDeviceJson(u32 deviceType, const char *text, Json::Value *array, u32 *count);
/* The numeric "deviceId" members of the first count items of array. */
NUVI_API std::vector<u32> GetDeviceIds(u32 deviceType, const Json::Value *array, u32 count);
#endif

#endif /* PC_MEDIA_DOVI_H */

/*
 * Codec parameters of the projection streams: the screen video encoder
 * description with its extended settings, the cursor encoder features and
 * shape mode, the audio codec description, the decoder description of
 * received video, and the codec capability queries that choose between
 * hardware and software H.264.
 */
#ifndef PC_MEDIA_CODEC_H
#define PC_MEDIA_CODEC_H

#include <stddef.h>

#include "media_client_caps.h"
#include "media_client_codec.h"
#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

#define PC_MEDIA_TYPE_AUDIO_ENC 0x2000000u
#define PC_MEDIA_TYPE_AUDIO_DEC 0x2010000u
#define PC_MEDIA_TYPE_VIDEO_ENC 0x2020000u
#define PC_VIDEO_PAYLOAD 96u
#define PC_AUDIO_PAYLOAD_OPUS 116u
#define PC_AUDIO_PAYLOAD_DEFAULT 20u
#define PC_AUDIO_CODEC_OPUS 4u
#define PC_AUDIO_BITRATE 64u
#define PC_AUDIO_OPUS_MIN_RATE 24u
#define PC_CODEC_DEVICE_HW 1u
#define PC_CODEC_DEVICE_SW 2u
#define PC_VIDEO_FORMAT_H265 2u
#define PC_CODEC_CAPS_MAX 8u
#define PC_CURSOR_FRAME_RATE_DEFAULT 60u
/* The cursor stream's RTP payload type: the one the client's capabilities
 * announce for the cursor. */
#define PC_CURSOR_PAYLOAD 127u


/* Parameter operations of the stream kinds; 0 or 1 (audio: the send's code). */
NUVI_API u32 SetVideoEncParam(MediaChanParams *record);
NUVI_API u32 SetMouseEncParam(MediaChanParams *record);
NUVI_API u32 SetAudioEncParam(MediaChanParams *record);
NUVI_API u32 SetAudioDecParam(MediaChanParams *record);
NUVI_API u32 CastSetVideoDecParam(MediaChanParams *record);

NUVI_API u32 ProjectionClientSetEncoderProtocol(u32 protocol);

/* The codec capability list (1 to 8 records), freed with FreeMediaVideoCodecCapability; 0 or 1. */
NUVI_API u32 GetMediaVideoCodecCapability(NuvzOrizaVideoCodecCapability **list, u32 *count);
NUVI_API void FreeMediaVideoCodecCapability(NuvzOrizaVideoCodecCapability *list);
NUVI_API bool CheckCodecTypeIsSupport(u32 codecType, i32 format, u32 deviceType);
NUVI_API void ProjectionClientSetHdAccelerate(u32 on);
NUVI_API u32 ProjectionClientSetLastTouchTime(u32 time);
NUVI_API u32 ProjectionClientSetPPTMode(u32 mode);

/* Received-video helpers. */
NUVI_API u32 CastGetVideoCodecPT(const CastVideoCodecParam *desc, u32 *payload);
NUVI_API u32 CastGetVideoCodecParam(CastVideoCodecParam *desc, NuvzOrizaVideoCodecParam *param);
NUVI_API u32 CastSetVideoDecParamBasic(void);
NUVI_API u32 TransMediaCodcType(u32 protocol, u32 profile);
NUVI_API u32 CastGetVideoAntiLossMode(u32 mode);
/* Sample-rate code of a rate in Hz (6 for any rate not in the table). */
NUVI_API u32 GetAudioSampleRateCode(u32 rate);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <string>

/* The video encoder description of the record (sets its payload type to 96);
 * the chosen codec device type in *deviceType when given. "{}" without the
 * configuration. */
NUVI_API std::string GetVideoCodecParam(MediaChanParams *record, u32 *deviceType);
/* The audio codec description (sets the record's payload type); empty
 * without the configuration. */
NUVI_API std::string GetAudioCodecParam(MediaChanParams *record);
/* The decoder description of received video as JSON, with the record's
 * stream protocol mapped by TransMediaCodcType (logged only). */
NUVI_API std::string CastMediaAdaptSetVidCodcInfo(const MediaChanParams *record);
#endif

#endif /* PC_MEDIA_CODEC_H */

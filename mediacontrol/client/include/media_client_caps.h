/*
 * Media-control client: codec capability queries. The server answers
 * VIDEO_CODEC_INFO and AUDIO_CODEC_INFO with JSON text describing every
 * codec control; these calls count the codecs, fill the fixed-size records
 * that the callers allocate, and find the largest resolution and frame rate
 * of one video codec type.
 */
#ifndef MEDIA_CLIENT_CAPS_H
#define MEDIA_CLIENT_CAPS_H

#include <stddef.h>

#include "media_client.h"
#include "media_client_tables.h"

#define NUVZ_VIDEO_PROTOCOL_COUNT 4u
#define NUVZ_AUDIO_FORMAT_ENTRY_COUNT 10u /* NuvzOrizaAudioFormat 0..9; "NULL" has no entry */
#define NUVZ_AUDIO_SAMPLE_RATE_MAX 16u

/* Defaults of the protocol-specific members when the reply leaves them out. */
#define NUVZ_VIDEO_P0_AUX_FMT_DEFAULT 3
#define NUVZ_VIDEO_P1_PROFILE_DEFAULT 101
#define NUVZ_VIDEO_P1_MAX_LEVEL_DEFAULT 302
#define NUVZ_VIDEO_P2_PROFILE_DEFAULT 4
#define NUVZ_VIDEO_P2_MAX_LEVEL_DEFAULT 157

/* What one video codec control offers for one protocol. */
typedef struct {
    u8 present; /* 1 when the reply described this protocol */
    u8 reserved0[3];
    u32 blocksPerSecond; /* blocks of 256 pixels */
    u32 blocksPerFrame;
    u32 maxWidth;
    u32 maxHeight;
    u8 reserved1[8];
    u32 bandwidth;
    u32 codecDeviceType; /* bits, ORed over the reply's elements */
    u8 isTile;
    u8 reserved2[3];
    union {
        i32 profile;     /* protocols 1 and 2 */
        u8 multiGobMode; /* protocol 0 */
    };
    union {
        i32 maxLevel; /* protocols 1 and 2 */
        i32 auxFmt;   /* protocol 0 */
    };
    u8 reserved3[24];
    u32 fecPresent; /* 1 when the element listed its FEC kinds */
    u32 fecBits;    /* MediaCliVideoFecBits of each kind, ORed */
    u8 reserved4[104];
} NuvzOrizaVideoProtocolCapability;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoProtocolCapability) == 184, "video protocol entry is 184 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, blocksPerSecond) == 4, "blocksPerSecond at 4");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, maxHeight) == 16, "maxHeight at 16");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, bandwidth) == 28, "bandwidth at 28");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, codecDeviceType) == 32, "codecDeviceType at 32");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, isTile) == 36, "isTile at 36");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, profile) == 40, "profile at 40");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, maxLevel) == 44, "maxLevel at 44");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, fecPresent) == 72, "fecPresent at 72");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoProtocolCapability, fecBits) == 76, "fecBits at 76");

typedef struct {
    i32 codecType; /* codec media type, for example NUVZ_CODEC_VIDEO_ENC */
    NuvzOrizaVideoProtocolCapability protocols[NUVZ_VIDEO_PROTOCOL_COUNT];
} NuvzOrizaVideoCodecCapability;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoCodecCapability) == 740, "NuvzOrizaVideoCodecCapability is 740 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecCapability, protocols) == 4, "protocols at 4");

/* What one audio codec control offers for one NuvzOrizaAudioFormat. */
typedef struct {
    u8 present;
    u8 reserved0[3];
    u32 channels;
    u8 reserved1[4];
    u32 sampleRateCount; /* at most NUVZ_AUDIO_SAMPLE_RATE_MAX */
    u32 sampleRates[NUVZ_AUDIO_SAMPLE_RATE_MAX]; /* Hz */
    u8 networkAdaptation;
    u8 reserved2[7];
    u32 reservedZero; /* always written as 0 */
    u8 reserved3[4];
    u32 fecVersion;
    u8 reserved4[668];
} NuvzOrizaAudioFormatCapability;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaAudioFormatCapability) == 768, "audio format entry is 768 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFormatCapability, channels) == 4, "channels at 4");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFormatCapability, sampleRateCount) == 12, "sampleRateCount at 12");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFormatCapability, sampleRates) == 16, "sampleRates at 16");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFormatCapability, networkAdaptation) == 80, "networkAdaptation at 80");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFormatCapability, reservedZero) == 88, "reservedZero at 88");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaAudioFormatCapability, fecVersion) == 96, "fecVersion at 96");

typedef struct {
    i32 codecType; /* codec media type, for example NUVZ_CODEC_AUDIO_ENC */
    NuvzOrizaAudioFormatCapability formats[NUVZ_AUDIO_FORMAT_ENTRY_COUNT];
} NuvzOrizaAudioCodecCapability;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaAudioCodecCapability) == 7684, "NuvzOrizaAudioCodecCapability is 7684 bytes");

/* Largest resolution and frame rate of one video codec type. */
typedef struct {
    u8 present;
    u8 reserved[3];
    u32 maxWidth;
    u32 maxHeight;
    u32 maxFrameRate;
} NuvzOrizaVideoCodecInfo;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaVideoCodecInfo) == 16, "NuvzOrizaVideoCodecInfo is 16 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaVideoCodecInfo, maxWidth) == 4, "maxWidth at 4");

NUVI_EXTERN_C_BEGIN

/* Number of codec controls the server describes; 0 on any failure. */
NUVI_API u32 NuvzOrizaGetVideoCodecCapabilityNumber(void);
NUVI_API u32 NuvzOrizaGetAudioCodecCapabilityNumber(void);

/* Fill at most maxCount records; the number filled, 0 on any failure (records
 * written before a failure keep what was written). */
NUVI_API u32 NuvzOrizaGetVideoCodecCapabilities(NuvzOrizaVideoCodecCapability *caps, u32 maxCount);
NUVI_API u32 NuvzOrizaGetAudioCodecCapabilities(NuvzOrizaAudioCodecCapability *caps, u32 maxCount);

/* Parsers of a VIDEO_CODEC_INFO / AUDIO_CODEC_INFO reply block; results as above. */
NUVI_API u32 MediaCliDeserializeVideoInfoResp(const TagMsgBlock *reply, NuvzOrizaVideoCodecCapability *caps,
                                              u32 maxCount);
NUVI_API u32 MediaCliDeserializeAudioInfoResp(const TagMsgBlock *reply, NuvzOrizaAudioCodecCapability *caps,
                                              u32 maxCount);

/* Fills info for one NuvzOrizaVideoCodecType. 0 when info is missing or the
 * request fails (info untouched) and on success; NUVI_MEDIA_ERR_PARAM when the
 * reply has no entry for the type. Callers judge by info->present. */
NUVI_API u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32 videoCodecType, NuvzOrizaVideoCodecInfo *info);

/* Do nothing; 0. */
NUVI_API u32 NuvzOrizaGetVideoCodecCapability(NuvzOrizaCodecType type, char *buffer, u32 length);
NUVI_API u32 NuvzOrizaGetAudioCodecCapability(NuvzOrizaCodecType type, char *buffer, u32 length);

NUVI_EXTERN_C_END

#endif /* MEDIA_CLIENT_CAPS_H */

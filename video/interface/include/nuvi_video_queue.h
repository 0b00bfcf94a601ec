/*
 * Video frame queues, codec capabilities, the client's version and the
 * hand-over of mobile-host objects.
 */
#ifndef NUVI_VIDEO_QUEUE_H
#define NUVI_VIDEO_QUEUE_H

#include <stddef.h>

#include "nuvi_video_msg.h"

NUVI_EXTERN_C_BEGIN

/* Frame queues the client creates: "vid_2k_2000_" and the counter. */
#define NUVI_VIDEO_QUEUE_NAME_PREFIX "vid_2k_2000_"
#define NUVI_VIDEO_QUEUE_NAME_LEN 32u
#define NUVI_VIDEO_QUEUE_SIZE_CLASS 1u
#define NUVI_VIDEO_QUEUE_BUFFER_COUNT 2000u
#define NUVI_VIDEO_QUEUE_MODULE "VIDEO"
/* Room for a queue server name, terminator included. */
#define NUVI_VIDEO_SERVER_NAME_LEN 64u
/* How far a text is searched for line breaks. */
#define NUVI_VIDEO_CHECK_CHAR_MAX 1024u

#define NUVI_VIDEO_VERSION "2.1.2.6.SP00"
#define NUVI_VIDEO_VERSION_SIZE 13u

#define NUVI_VIDEO_CODEC_TYPE_NUM 14u
#define NUVI_VIDEO_PROFILE_NUM 6u
#define NUVI_VIDEO_FEC_NUM 3u

/* Encoder capability of one codec type, 52 bytes. */
typedef struct {
    u8 support; /* 0: codec type not supported */
    u8 rsv1[3];
    u32 blocksPs;
    u32 blockspf;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u32 maxBandWidth;
    u32 h264MaxLevel;
    u32 h265MaxLevel;
    u8 isSvc;
    u8 profiles[NUVI_VIDEO_PROFILE_NUM];
    u8 fecs[NUVI_VIDEO_FEC_NUM];
    u8 rsv2[2];
} NuviVideoEncodeCapabilityItem;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncodeCapabilityItem) == 52, "NuviVideoEncodeCapabilityItem is 52 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncodeCapabilityItem, blocksPs) == 4, "blocksPs at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncodeCapabilityItem, h265MaxLevel) == 36, "h265MaxLevel at 36");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncodeCapabilityItem, isSvc) == 40, "isSvc at 40");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncodeCapabilityItem, profiles) == 41, "profiles at 41");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncodeCapabilityItem, fecs) == 47, "fecs at 47");

typedef struct {
    u32 maxChannel;
    NuviVideoEncodeCapabilityItem codec[NUVI_VIDEO_CODEC_TYPE_NUM];
} NuviVideoEncodeCapability;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncodeCapability) == 732, "NuviVideoEncodeCapability is 732 bytes");

/* Decoder capability of one codec type, 36 bytes. */
typedef struct {
    u8 support; /* 0: codec type not supported */
    u8 rsv1[3];
    u32 blocksPs;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u8 isSvc;
    u8 isTile;
    u8 profiles[NUVI_VIDEO_PROFILE_NUM];
    u8 fecs[NUVI_VIDEO_FEC_NUM];
    u8 rsv2;
} NuviVideoDecodeCapabilityItem;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecodeCapabilityItem) == 36, "NuviVideoDecodeCapabilityItem is 36 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecodeCapabilityItem, isSvc) == 24, "isSvc at 24");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecodeCapabilityItem, profiles) == 26, "profiles at 26");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecodeCapabilityItem, fecs) == 32, "fecs at 32");

typedef struct {
    u32 maxChannel;
    NuviVideoDecodeCapabilityItem codec[NUVI_VIDEO_CODEC_TYPE_NUM];
} NuviVideoDecodeCapability;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecodeCapability) == 508, "NuviVideoDecodeCapability is 508 bytes");

NUVI_API u32 NuviVideoBuffCreateQueue(u32 *memQueId);
NUVI_API u32 NuviVideoBuffDestroyQueue(u32 memQueId);
NUVI_API u32 NuviVideoActivateQueue(u32 queueId, u32 enable);
NUVI_API u32 NuviVideoAdvancedQueueClientInit(const char *serverName);
NUVI_API u32 NuviVideoGetEncodeCapability(NuviVideoEncodeCapability *cap);
NUVI_API u32 NuviVideoGetDecodeCapability(NuviVideoDecodeCapability *cap);
NUVI_API u32 NuviVideoGetVersion(char *buf, u32 len);
/* Handles of a mobile host, passed on to the engine. */
NUVI_API u32 NuviVideoSetAndroidContext(u64 vm, u64 context);
NUVI_API u32 NuviVideoSetAndroidProjection(i32 resultCode, u64 projection);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_QUEUE_H */

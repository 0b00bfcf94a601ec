/*
 * The encoder and decoder status records of the video client's status
 * requests, which the engine fills: one definition for both, little-endian.
 */
#ifndef NUVI_VIDEO_STATUS_H
#define NUVI_VIDEO_STATUS_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct {
    u32 status;   /* first word of the engine's encoder statistics */
    u32 width;
    u32 height;
    u32 frameRate;
    u32 bitRate;
    u32 protocol; /* 1 H.264, 2 H.265 */
    u32 profile;  /* the profile of the current encoder parameters */
} NuviVideoEncStatus;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncStatus) == 28, "NuviVideoEncStatus is 28 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncStatus, width) == 4, "width at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncStatus, profile) == 24, "profile at 24");

typedef struct {
    u32 width;
    u32 height;
    float frameRate;
    u32 bitRate;
    u32 frameRateInt; /* frameRate truncated */
    u32 payloadType;
    u32 profile;      /* an H.264 profile number: 66 baseline, 100 high */
} NuviVideoDecStatus;
NUVI_STATIC_ASSERT(sizeof(float) == 4, "f32 is 4 bytes");
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecStatus) == 28, "NuviVideoDecStatus is 28 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecStatus, frameRate) == 8, "frameRate at 8");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecStatus, profile) == 24, "profile at 24");

/* One entry of a status list: the caller writes the stream number, the engine the status. */
typedef struct {
    u32 encStmNo;
    NuviVideoEncStatus status;
} NuviVideoSpecEncStatus;
NUVI_STATIC_ASSERT(sizeof(NuviVideoSpecEncStatus) == 32, "NuviVideoSpecEncStatus is 32 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSpecEncStatus, status) == 4, "status at 4");

typedef struct {
    u32 decStmNo;
    NuviVideoDecStatus status;
} NuviVideoSpecDecStatus;
NUVI_STATIC_ASSERT(sizeof(NuviVideoSpecDecStatus) == 32, "NuviVideoSpecDecStatus is 32 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSpecDecStatus, status) == 4, "status at 4");

NUVI_EXTERN_C_END

#endif

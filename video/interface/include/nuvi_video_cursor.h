/*
 * Video cursor and UVC operations: the engine's remote cursor streams (drawn
 * over a decoded picture), local cursor streams (the computer's own cursor
 * beside an input) and its USB video class output streams. Each operation is
 * one request to the engine; the open operations answer the stream number
 * that every later call of the family names.
 */
#ifndef NUVI_VIDEO_CURSOR_H
#define NUVI_VIDEO_CURSOR_H

#include <stdbool.h>
#include <stddef.h>

#include "nuvi_video_msg.h"

NUVI_EXTERN_C_BEGIN

/* Highest UVC stream number that NuviVideoUvcForceKeyFrame accepts. */
#define NUVI_VIDEO_UVC_MAX_STM_NO 7u
/* Status of NuviVideoUvcForceKeyFrame for a stream number above that. */
#define NUVI_VIDEO_ERR_UVC_STM_NO 11u

/* Data of NuviVideoLocalMouseSetParam. */
typedef struct {
    u32 frameRate; /* frame rate of the cursor stream */
    u32 shapeMode; /* cursor shape mode */
} NuviVideoMouseParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoMouseParam) == 8, "NuviVideoMouseParam is 8 bytes");

/* A picture area: the remote cursor's background, a sub-picture's rectangles. */
typedef struct {
    u32 x;
    u32 y;
    u32 width;
    u32 height;
} NuviVideoPicBaseParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoPicBaseParam) == 16, "NuviVideoPicBaseParam is 16 bytes");

/* Data of NuviVideoUvcSetStmParam. */
typedef struct {
    u32 uvcPortType;
    u32 uvcMediaType;
    u32 inEngNo; /* video input engine number */
    u32 channelNo;
    u32 framerate;
    u32 width;
    u32 height;
    u32 bitrate;
    u32 keyFramerate;
    u32 minPQP;
    u32 maxPQP;
    u8 isReverse;
    u8 isSvc;
    u8 reserved[18]; /* the engine's; carried unchanged */
} NuviVideoUvcParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoUvcParam) == 64, "NuviVideoUvcParam is 64 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoUvcParam, maxPQP) == 40, "maxPQP at 40");
NUVI_STATIC_ASSERT(offsetof(NuviVideoUvcParam, isReverse) == 44, "isReverse at 44");
NUVI_STATIC_ASSERT(offsetof(NuviVideoUvcParam, isSvc) == 45, "isSvc at 45");

/* The 24-byte extended encoder record of the encoder operations; its fields
 * are declared with them. */
#define NUVI_VIDEO_ENC_PARAM_EX_LEN 24u
typedef struct NuviVideoEncParamEx NuviVideoEncParamEx;

/* Remote cursor streams. */
NUVI_API u32 NuviVideoRemoteMouseOpen(bool flag, u32 *mouseStmNo);
NUVI_API u32 NuviVideoRemoteMouseConnect(u32 mouseStmNo, u32 decStmNo);
NUVI_API u32 NuviVideoRemoteMouseSetQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API u32 NuviVideoRemoteMouseStart(u32 mouseStmNo);
NUVI_API u32 NuviVideoRemoteMouseStop(u32 mouseStmNo);
NUVI_API u32 NuviVideoRemoteMouseClose(u32 mouseStmNo);
NUVI_API u32 NuviVideoRemoteMouseSetBackgroundArea(u32 mouseStmNo, const NuviVideoPicBaseParam *area);
/* Not needed on this platform: no request, 0. */
NUVI_API u32 NuviVideoRemoteMouseSetIndependent(u32 mouseStmNo, bool independent);
NUVI_API u32 NuviVideoRemoteMouseAttach(u32 mouseStmNo, u32 viPort);
NUVI_API u32 NuviVideoRemoteMouseForwardEnable(u32 mouseStmNo, bool enable);

/* Local cursor streams. */
NUVI_API u32 NuviVideoLocalMouseOpen(u32 *localMouseStmNo);
NUVI_API u32 NuviVideoLocalMouseShowEnable(u32 stmNo, bool enable);
NUVI_API u32 NuviVideoLocalMouseSetQueHandle(u32 stmNo, u32 queHandle);
NUVI_API u32 NuviVideoLocalMouseSetIndependent(u32 stmNo, bool independent);
/* An absent record sends the head alone. */
NUVI_API u32 NuviVideoLocalMouseSetParam(u32 stmNo, const NuviVideoMouseParam *param);
NUVI_API u32 NuviVideoLocalMouseStart(u32 stmNo);
NUVI_API u32 NuviVideoLocalMouseStop(u32 stmNo);
NUVI_API u32 NuviVideoLocalMouseClose(u32 stmNo);
NUVI_API u32 NuviVideoLocalMouseAttach(u32 stmNo, u32 viPort);
/* Not needed on this platform: no request, 0. */
NUVI_API u32 NuviVideoLocalMouseSetShowArea(u32 stmNo, const NuviVideoPicBaseParam *area);

/* UVC output streams. Init, Deinit, Open and ForceKeyFrame answer 1 for any
 * failed send; the others the send's status. */
NUVI_API u32 NuviVideoUvcInit(void);
NUVI_API u32 NuviVideoUvcDeinit(void);
NUVI_API u32 NuviVideoUvcOpen(u32 *uvcStmNo);
NUVI_API u32 NuviVideoUvcSetStmParam(u32 uvcStmNo, const NuviVideoUvcParam *uvcParam);
NUVI_API u32 NuviVideoUvcSetStmParamEx(u32 uvcStmNo, const NuviVideoEncParamEx *uvcParam);
NUVI_API u32 NuviVideoUvcStartStream(u32 uvcStmNo);
NUVI_API u32 NuviVideoUvcStopStream(u32 uvcStmNo);
NUVI_API u32 NuviVideoUvcClose(u32 uvcStmNo);
/* Stream numbers 0 to 7; above that NUVI_VIDEO_ERR_UVC_STM_NO, nothing sent. */
NUVI_API u32 NuviVideoUvcForceKeyFrame(u32 uvcStmNo);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_CURSOR_H */

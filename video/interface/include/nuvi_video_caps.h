/*
 * Video capability, pan-tilt-zoom, overlay and snapshot operations: the
 * capability query, EPTZ and PTZF parameters of an input, the face queue,
 * overlay channels, snapshots, stream loops, the wallpaper stream, the
 * annotation state, image verification, the per-port capture callback and
 * the process name the client registered under.
 */
#ifndef NUVI_VIDEO_CAPS_H
#define NUVI_VIDEO_CAPS_H

#include <stdbool.h>
#include <stddef.h>

#include "nuvi_video_msg.h"

NUVI_EXTERN_C_BEGIN

/* Input engine numbers run 0 to this; a larger one gets NUVI_VIDEO_ERR_ENG_NO. */
#define NUVI_VIDEO_MAX_IN_ENG_NO 91u
#define NUVI_VIDEO_ERR_ENG_NO 3u

/* The capability asked for; the engine answers 0, 5 and 6. */
typedef enum {
    NUVI_VIDEO_CAP_TYPE_0 = 0,
    NUVI_VIDEO_CAP_TYPE_1 = 1,
    NUVI_VIDEO_CAP_TYPE_2 = 2,
    NUVI_VIDEO_CAP_TYPE_3 = 3,
    NUVI_VIDEO_CAP_TYPE_4 = 4,
    NUVI_VIDEO_CAP_TYPE_5 = 5,
    NUVI_VIDEO_CAP_TYPE_6 = 6,
    NUVI_VIDEO_CAP_TYPE_NUM = 7,
} NuviVideoQueryCapabilityType;
NUVI_STATIC_ASSERT(sizeof(NuviVideoQueryCapabilityType) == 4, "NuviVideoQueryCapabilityType is a u32");

/* Byte 0 is the answer (0 or 1); the rest is not written. */
typedef struct {
    u8 value[8];
} NuviVideoCapability;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCapability) == 8, "NuviVideoCapability is 8 bytes");

#define NUVI_VIDEO_EPTZ_ROI_MAX 15u

/* One region: the rectangle's four words, then the details the engine keeps
 * for face tracking; the order of the words is the engine's. */
typedef struct {
    u32 rect[4];
    u32 detail[9];
} NuviVideoEptzRoi;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEptzRoi) == 52, "NuviVideoEptzRoi is 52 bytes");

typedef struct {
    u32 roiNum; /* regions in use; the engine takes 1 to 15 */
    NuviVideoEptzRoi roi[NUVI_VIDEO_EPTZ_ROI_MAX];
    u8 trackFlag; /* 1 = the regions also feed face tracking */
    u8 padding[3];
} NuviVideoEptzCtrlParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEptzCtrlParam) == 788, "NuviVideoEptzCtrlParam is 788 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEptzCtrlParam, roi) == 4, "roi at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEptzCtrlParam, trackFlag) == 784, "trackFlag at 784");

typedef struct {
    i32 panPos;
    i32 tiltPos;
    i32 zoomPos;
    i32 zoomDistance;
    i32 speed;
    u8 engine[308]; /* the engine's, carried unchanged */
} NuviVideoPtzfCtrlParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoPtzfCtrlParam) == 328, "NuviVideoPtzfCtrlParam is 328 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoPtzfCtrlParam, speed) == 16, "speed at 16");

/* Kind of an overlay channel (0 site name, 3 virtual background, 4 watermark
 * from the capture control); the engine checks the bound. */
typedef u32 NuviVideoOverlayType;

#define NUVI_VIDEO_OVERLAY_TEXT_LEN 256u
#define NUVI_VIDEO_OVERLAY_FILE_LEN 1024u
#define NUVI_VIDEO_OVERLAY_BODY_LEN 1044u

typedef struct {
    u8 valid; /* 1 = the record carries parameters */
    u8 flag1;
    u8 flag2;
    u8 padding;
    u32 word4;
    NuviVideoOverlayType overlayType;
    u32 words[6];
    union {
        struct { /* site name and watermark */
            u32 word0;
            char text[NUVI_VIDEO_OVERLAY_TEXT_LEN];
            u32 textWords[4]; /* site name: 2, 0xFFFFFFFF, a colour, 100; watermark: 0 */
            u8 displayFlag;
            u8 padding[767];
        } text;
        struct { /* virtual background */
            u32 words[4];
            char fileName[NUVI_VIDEO_OVERLAY_FILE_LEN];
            u32 padding;
        } image;
        u8 raw[NUVI_VIDEO_OVERLAY_BODY_LEN];
    } body;
} NuviVideoOverlayHeader;
NUVI_STATIC_ASSERT(sizeof(NuviVideoOverlayHeader) == 1080, "NuviVideoOverlayHeader is 1080 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOverlayHeader, overlayType) == 8, "overlayType at 8");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOverlayHeader, body) == 36, "body at 36");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOverlayHeader, body.text.text) == 36 + 4, "text at body 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOverlayHeader, body.text.textWords) == 36 + 260, "words at body 260");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOverlayHeader, body.text.displayFlag) == 36 + 276, "flag at body 276");
NUVI_STATIC_ASSERT(offsetof(NuviVideoOverlayHeader, body.image.fileName) == 36 + 16, "fileName at body 16");

#define NUVI_VIDEO_APP_NAME_LEN 256u

typedef struct {
    u32 inputId;
    i32 captureType; /* the engine takes 0 to 3; 2 is an application capture */
    char appName[NUVI_VIDEO_APP_NAME_LEN];
    u32 taskId;
    i32 format;
    u32 width;
    u32 height;
} NuviVideoSnapshotParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoSnapshotParam) == 280, "NuviVideoSnapshotParam is 280 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSnapshotParam, taskId) == 264, "taskId at 264");
NUVI_STATIC_ASSERT(offsetof(NuviVideoSnapshotParam, height) == 276, "height at 276");

/* Values of these are the engine's and the callers'. */
typedef u32 NuviVideoShmMemType;
typedef u32 NuviVideoLoopMode; /* encoder control 0, decoder control 1 */
typedef u32 NuviVideoAnnotationStatus;

#define NUVI_VIDEO_WALLPAPER_FILE_LEN 1024u

typedef struct {
    char leftFileName[NUVI_VIDEO_WALLPAPER_FILE_LEN];
    char rightFileName[NUVI_VIDEO_WALLPAPER_FILE_LEN];
} NuviVideoWallPaperParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoWallPaperParam) == 2048, "NuviVideoWallPaperParam is 2048 bytes");

typedef struct {
    u32 minWidth;
    u32 maxWidth;
    u32 minHeight;
    u32 maxHeight;
    u32 minDepth;
    u32 maxDepth;
    u32 formatMask;
} NuviVideoImageRequirement;
NUVI_STATIC_ASSERT(sizeof(NuviVideoImageRequirement) == 28, "NuviVideoImageRequirement is 28 bytes");

/* Called by the engine for the port with a u32 and a u64 value. */
typedef u32 (*NuviVideoVioCallback)(u32 value, u64 value64);

typedef struct {
    u32 callbackType; /* screen device 1, external capture device 0 */
    u32 padding;
    NuviVideoVioCallback callback;
} NuviVideoVioCallbackParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoVioCallbackParam) == 16, "NuviVideoVioCallbackParam is 16 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoVioCallbackParam, callback) == 8, "callback at 8");

NUVI_API u32 NuviVideoGetCapability(NuviVideoQueryCapabilityType type, NuviVideoCapability *capability);

/* Pan-tilt-zoom of an input. */
NUVI_API u32 NuviVideoSetViPortEptzParam(u32 inEngNo, NuviVideoEptzCtrlParam *eptzParams);
NUVI_API u32 NuviVideoSetViPortPtzfParam(u32 inEngNo, NuviVideoPtzfCtrlParam *ptzfParams);
NUVI_API u32 NuviVideoGetViPortEptzParam(u32 inEngNo, NuviVideoEptzCtrlParam *eptzParams);
NUVI_API u32 NuviVideoGetViPortPtzfParam(u32 inEngNo, NuviVideoPtzfCtrlParam *ptzfParams);
NUVI_API u32 NuviVideoExecutViPortTrackingParam(u32 inEngNo);
/* The caller's bool is written only on success. */
NUVI_API u32 NuviVideoGetViPortPtStatus(u32 inEngNo, bool *ptStatus);
NUVI_API u32 NuviVideoGetViPortAFStatus(u32 inEngNo, bool *afStatus);
/* Only whether the message could be queued. */
NUVI_API u32 NuviVideoSetViFaceQueHandle(u32 inEngNo, u32 queId);

NUVI_API u32 NuviVideoSetVioCallback(u32 engNo, NuviVideoVioCallbackParam *param);
NUVI_API u32 NuviVideoGetSnapshot(NuviVideoSnapshotParam *param, NuviVideoShmMemType memType, u32 memId);
NUVI_API u32 NuviVideoSetAnnotationStatus(u32 inEngNo, NuviVideoAnnotationStatus status, bool enable);
NUVI_API u32 NuviVideoSetDynamicWallpapersStm(NuviVideoWallPaperParam *wallpaperParam);

/* Encoder-to-decoder stream loops. */
NUVI_API u32 NuviVideoSetStreamLoop(u32 encNo, u32 decNo, NuviVideoLoopMode mode, u32 *loopHandle);
NUVI_API u32 NuviVideoSetStreamLoopEnable(u32 loopHandle, bool enable);

/* The engine reads the picture's path during the call. Only a picture whose
 * real path lies under the configuration root or an image folder is
 * handed on; anything else is refused with 2. */
NUVI_API u32 NuviVideoVerifyImage(const char *filePath, NuviVideoImageRequirement *requirement);

/* Overlay channels drawn over an input. */
NUVI_API u32 NuviVideoCreateOverlayChannel(u32 inEngNo, NuviVideoOverlayType overlayType, u32 *channelId);
NUVI_API u32 NuviVideoGetOverlayQueHandle(u32 channelId, u32 *queHandle);
NUVI_API u32 NuviVideoSetOverlayParam(u32 channelId, NuviVideoOverlayHeader *overlayParam);
NUVI_API u32 NuviVideoDestroyOverlayChannel(u32 channelId);
NUVI_API u32 NuviVideoEnableOverlay(u32 channelId, bool enable);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_CAPS_H */

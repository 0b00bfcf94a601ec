/*
 * Requests the logic control passes on after a check: dynamic wallpapers to
 * main control, the display mode to the OS adaptation, AI output links to
 * the VIMG task (vio_logic_ctrl_relay.cpp); overlay channels, watermarks and
 * user callbacks (vio_logic_ctrl_overlay.cpp); and the pan-tilt-zoom,
 * cut-out, camera, cursor, display-mode, encoder-error and node requests to
 * the OS video layer (vio_os_request.cpp).
 */
#ifndef VIO_LOGIC_REQUEST_H
#define VIO_LOGIC_REQUEST_H

#include "vio_internal.h"
#include "vio_logic_ctrl.h"

/* ---- vio_logic_ctrl_relay.cpp ---- */
#define VIO_AI_OUT_ENG_FIRST 12u
#define VIO_AI_OUT_ENG_LAST 16u
/* The link of an input to an AI output, handed to the VIMG task in an engine
 * buffer of type 1. */
typedef struct {
    u8 connect;  /* 1 connect, 0 disconnect */
    u8 pad[3];
    u32 imgType;
    u32 inEngNo;
    u32 unwritten;
    u32 outEngNo;
    u32 value;
} VIO_S_AI_CONNECT;
NUVI_STATIC_ASSERT(sizeof(VIO_S_AI_CONNECT) == 24, "the AI connection record is 24 bytes");

extern "C" {
NUVI_API u32 VIO_LogicCtrlSetDynamicWallpaper(const VIO_S_DYNAMIC_WP_STM *param);
/* Always 0: a failure is only logged. */
NUVI_API u32 VIO_LogicCtrlSetOutputDisplayMode(i32 displayMode, u32 frame);
NUVI_API u32 VioLogicctrlSetAiPortConnectState(u8 connect, u32 inEngNo, u32 outEngNo, u32 value);
NUVI_API void VioSetAiPortConnectState(u32 inEngNo, u32 outEngNo, u32 flag, u32 value);
/* A disconnection for every enabled AI output (12..16). */
NUVI_API void VioLogicCtrlSetAllAiPortDisconnect(void);
}

/* ---- vio_logic_ctrl_overlay.cpp ---- */
#define VIO_OVERLAY_TYPE_WATERMARK 4u
#define VIO_OVERLAY_HEADER_LEN 1080u
#define VIO_OVERLAY_TEXT_AT 40u
/* The callback record of VIO_SetCallback: the target kind and its word. */
typedef struct {
    u32 kind;  /* 0 input, 1 output */
    u32 pad;
    u64 callback;
} NuviVideoVioCallbackParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoVioCallbackParam) == 16, "the callback record is 16 bytes");
extern "C" {
/* overlayHeader: the 1080-byte overlay record of the caller. */
NUVI_API u32 VIO_SetWaterMark(u32 inEngNo, const void *overlayHeader);
NUVI_API u32 VIO_ClearWaterMark(u32 inEngNo);
/* The engine of a watermark channel, or 92 when the channel is none. */
NUVI_API u32 VioWaterMarkChannelEngine(u32 channelId);
}
/* The callback word, the watermark and the adapt mode of an input's image
 * into its configuration. */
u32 NuviLogicCtrlCopyUserParam(VIO_S_VI_CFG *cfg, const VioImage *image);

/* ---- vio_os_request.cpp ---- */
/* The VIO's rectangle: width, height, left, top. */
typedef struct {
    u32 width;
    u32 height;
    u32 left;
    u32 top;
} VIO_S_RECT;
#define VIO_CUTOUT_REGION_MAX 15u
typedef struct {
    u32 id;
    VIO_S_RECT rect[3];
    u8 flag[2];
    u8 pad[2];
} VIO_S_CUTOUT_REGION;
typedef struct {
    u32 roiNum;
    VIO_S_CUTOUT_REGION region[VIO_CUTOUT_REGION_MAX];
} VIO_S_CUTOUT_PARAM;
NUVI_STATIC_ASSERT(sizeof(VIO_S_CUTOUT_REGION) == 56, "a VIO cut-out region is 56 bytes");
NUVI_STATIC_ASSERT(sizeof(VIO_S_CUTOUT_PARAM) == 844, "VIO_S_CUTOUT_PARAM is 844 bytes");
/* The OS layer's move rectangle: left, top, right, bottom and a zero word. */
typedef struct {
    u32 left;
    u32 top;
    u32 right;
    u32 bottom;
    u32 zero;
} TagOsSMoveEptz;
NUVI_STATIC_ASSERT(sizeof(TagOsSMoveEptz) == 20, "the OS move rectangle is 20 bytes");
#define VIO_EPTZ_STATE_LEN 24u
#define VIO_EPTZ_ABS_PARAM_LEN 12u
#define VIO_MOUSE_RECT_WORDS 19u
#define VIO_OS_MOUSE_RECT_WORDS 21u
#define VIO_EPTZ_MOVE_BUTT 9
#define VIO_EPTZ_MOVE_SPEED_BUTT 3
#define OS_E_VI_BUTT 101u

extern "C" {
NUVI_API u32 VIO_SetOsMouseRect(u32 mouseImgId, const u32 *vioRect19);
NUVI_API u32 VIO_SetOsOutputDisplayMode(u32 displayMode, u32 frame);
/* encImgInfo: the encoder's image record, whose first word is its image type. */
NUVI_API u32 VIO_ReportEncError(const void *encImgInfo, i32 error);
NUVI_API u32 VioGetInnerCameraOpenState(void);
NUVI_API u32 VIO_OverlayParamCreate(u32 node, u32 channel, u32 *channelWord, u32 overlayType);
NUVI_API u32 VIO_OverlayParamDestroy(u32 channel);
NUVI_API u32 VIO_OverlayParamEnable(u32 channel, u8 enable);
NUVI_API u32 VIO_OverlayParamSet(u32 channel, const void *overlayHeader);
}

#endif /* VIO_LOGIC_REQUEST_H */

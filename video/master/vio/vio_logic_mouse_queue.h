/*
 * The remote cursor's position queue, the mouse detail recorder and the
 * inner-camera snapshot request of the logic control, and the labelled
 * capture of an input's picture.
 */
#ifndef VIO_LOGIC_MOUSE_QUEUE_H
#define VIO_LOGIC_MOUSE_QUEUE_H

#include "vio_interface.h"

/* The first 28 bytes of a remote cursor update (message 0x401f); the pixels follow. */
typedef struct {
    u32 CursorID;
    u8 reserved[8];
    i16 hotSpotXinVideo;
    i16 hotSpotYinVideo;
    u16 hotSpotXinCursor;
    u16 hotSpotYinCursor;
    u16 wCursorWidth;
    u16 wCursorHeight;
    u16 bitCount;
    u16 stride;
} VioRemoteCursorHead;
NUVI_STATIC_ASSERT(sizeof(VioRemoteCursorHead) == 28, "the cursor update header is 28 bytes");

#define VIO_MOUSE_DETAIL_NUM 60u
#define VIO_LOCAL_MOUSE_STM 200u
#define VIO_REMOTE_MOUSE_FIRST 201u
#define VIO_REMOTE_MOUSE_LAST 204u

/* The labelled capture request of the caller (main control's snapshot record). */
typedef struct {
    u32 udwCapHandle;
    i32 captureType;
    char data[256];
    u32 a;
    i32 b;
    u64 c;
} VioLabelCaptureReq;
NUVI_STATIC_ASSERT(sizeof(VioLabelCaptureReq) == 280, "the labelled capture request is 280 bytes");

NUVI_EXTERN_C_BEGIN
/* Remote mouse queue: streams 201..204 share one registered queue. */
NUVI_API u32 VioSetRemoteMouseQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API u32 VioDeleteMouseQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API void VioCloseCopyRemoteMousePosition(void);
/* update: a cursor update of at least 28 bytes. */
NUVI_API void CopyRemoteMousePositionParam(const void *update);
NUVI_API u32 VioIsCopyRemoteMouse(void);
NUVI_API u32 VioGetRemoteMouseQue(void);

/* Mouse detail recorder. */
NUVI_API u32 VioLogicCtrlDebugSaveMouseDetailInfo(u32 shellId, u32 connId);
NUVI_API void VioLogicCtrlSaveMouse(const void *update);
NUVI_API void VioLogicCtrlPrintMousePosition(u32 shellId, u32 connId);
NUVI_API void VioLogicCtrlPrintMouseTime(u32 shellId, u32 connId);
NUVI_API void VioLogicCtrlPrintMouseTimeDiff(u32 shellId, u32 connId);
NUVI_API float VioGetMouseFrameRate(void);

/* Asks the slave's configuration agent for a snapshot of the built-in camera. */
NUVI_API u32 VioSnapShotInnerCameraImg(const VioLabelCaptureReq *request);

/* Labelled capture. */
NUVI_API u32 VIO_LogicCtrlGetInputCpuIdSelectMode(u32 decFlag, u32 capHandle, u32 engNo);
NUVI_API u32 VIO_GetOsLabelCaptureImg(u32 viPort, u32 osCpuId, const VioLabelCaptureReq *request, u32 value,
                                      u32 queId);
NUVI_EXTERN_C_END

#endif /* VIO_LOGIC_MOUSE_QUEUE_H */

/*
 * Stand-in for the projection media side (streams, capture, mirror cast,
 * reverse control, monitors) until it is built. Set-up calls have nothing
 * to set up and return 0; queries answer "not available"; actions fail.
 */
#ifndef STANDIN_PROJECTION_MEDIA_H
#define STANDIN_PROJECTION_MEDIA_H

#include "nuvi_base.h"
#include "pontivar_types.h"
#include "pc_caps.h"
#include "pc_media.h"
#include "pc_media_dovi.h"
#include "pc_media_rate.h"
#include "pc_media_events.h"
#include "pc_media_channel.h"
#include "pc_media_caps.h"
#include "pc_media_policy.h"
#include "pc_media_codec.h"
#include "pc_media_rtp.h"
#include "pc_media_terminal.h"
#include "pc_media_vdev.h"

NUVI_EXTERN_C_BEGIN

#define PC_MEDIA_NOT_AVAILABLE 1u
#define PC_LOCAL_DEVICE_TYPE 6u

typedef void (*ProjectionSlideShowCallback)(i32 state);

NUVI_API void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback callback);
NUVI_API void ProjectionClientReverseCtrlUninit(void);
NUVI_API void FlowCtrlInit(void);

/* The mirror-cast block: none exists here. */
NUVI_API void ProjectionClientInitMirrorBasic(void);
/* Registers the diagnosis items (DiagnosisManager); 0. */
NUVI_API u32 ProjectionClientRegisterDiagnosisItems(void);

NUVI_API bool IsSupportDovi(void);
/* Cursor-shape support of a local screen (ProjectionClientMonitor::GetMntInfo). */
NUVI_API u8 ProjectionClientMonitorCursorShapeSupport(u32 screenType);

/* pending: syncMirrorRequest (no mirror-cast block here: logged only). */
NUVI_API void syncMirrorRequest(u32 code);
NUVI_API void ProjectionMirrorRequestIFrame(void);
NUVI_API void ProjectionMirrorRequestResetMilticast(void);
NUVI_API void ProjectionMirrorRequestSyncServerAbility(void);

/* Handlers of API messages 19 to 29. */
NUVI_API u32 StartMirrorControl(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 StopMirrorControl(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 BindRender(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 UnBindRender(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorControl(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorSwitchScreen(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorRollback(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorBackHomePage(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 SetRemoteBrightness(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorAnnotation(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 BeginSyncDoviStatus(u32 msgId, const void *body, u32 bodyLen);

/* Session teardown: no mirror session, media channel or reverse control
 * exists yet, so there is nothing to close. */
NUVI_API void CloseMirrorSession(void);
NUVI_API void DeleteMirrorSession(void);
NUVI_API void ProjectionClientReverseCtrlStop(void);

/* The endpoint's media capabilities (31005) towards the mirror cast; no
 * mirror session exists here, so nothing changes. */
NUVI_API void InitMirrorCastCapabilities(void);
NUVI_API void MirrorCastCapabilities(const JsonPontivarMediaCapabilitys *record);
NUVI_API void SyncMirrorCaps31005(void);

/* Control channel: the media side's state it reads. No mirror session, media
 * stream or encoder exists here. */
typedef struct {
    u32 mirrorFlag; /* a mirror session was active */
    u16 rtpMultiplexFlag;  /* the mirror stream's stored multiplex flags */
    u16 rtcpMultiplexFlag;
} ZirMirrorCastBlock;
/* Null: no mirror-cast block. */
NUVI_API const ZirMirrorCastBlock *GetZirMirrorCastBlock(void);
/* 1: no mirror cast to request. */
NUVI_API u32 MirrorCastRequest(u32 flag);


/* The X server's active monitors (XRandR, default display), for the screen
 * list while the media-control server has no screen source that lists
 * them: one record per monitor, at most capacity, the rest zeroed; link
 * state 1, screen type 0 for the primary monitor (the first when none is
 * marked) and 1 for the others, choice 2. Reports the monitor count to the
 * configuration. PC_MEDIA_NOT_AVAILABLE without a display or RandR 1.5. */
NUVI_API u32 StandinXrandrScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity);
NUVI_EXTERN_C_END

/* ---- The endpoint's devices and DOVI (pc_devices.cpp, pc_dovi.cpp) ---- */
#include "pc_devices.h"

NUVI_EXTERN_C_BEGIN

/* No reverse-control input agent here: the input is dropped and logged. */
NUVI_API void ProjectionClientReverseCtrlNotify(const u8 *body, u32 length);
/* Handlers of 21017, 42000, 42001 and 41006: no diagnosis or mirror side
 * here to take them; logged only. */
NUVI_API void ProjectionClientMulticastInspectResult(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void RemoteDeviceStatusNotice(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void BoardNoticeDevicesStatus(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void ProjectionClientAnnotationStates(const u8 *body, u32 length, u32 param1, u32 param2);

/* Writes 0 (no change) into *bandwidth; 1. */
NUVI_API u32 FlowCtrlBandWidthCalc(u32 lossLevel, u32 *bandwidth);
NUVI_API u32 FlowCtrlStart(u32 bandwidth);
NUVI_API u32 FlowCtrlStop(void);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* The image-control section of a 40004 "controlCap" object into record
 * (offsets 60, 64, 68, 76 of the device record): no mirror side here to
 * read it, so record is left as it was; 1. */
NUVI_API u32 ParseDeviceInfoImageControl(const Json::Value &controlCap, PontivarRemoteDevCapParse *record);
#endif

/* ---- what the key app uses of the media side ---- */
NUVI_EXTERN_C_BEGIN
typedef void (*ProjectionRequestIframeCallback)(i32 kind);
NUVI_API void ProjectionClientReverseCtrlStart(void);
/* Null unregisters; 0. */
NUVI_API u32 RegisterRequestIframeCallBack(ProjectionRequestIframeCallback callback);
/* Mirror cast: nothing to take or open here. */
NUVI_API void MirrorCaps31005(const u8 *body, u32 length, u32 value1, u32 value2);
NUVI_API void MirrorCaps40004(const u8 *body, u32 length, u32 value1, u32 value2);
NUVI_API void MirrorStartChannel(void);
NUVI_API void AppSyncDoviStatus(u32 status);
NUVI_EXTERN_C_END

/* ---- Share and encoder control (pc_share.cpp, pc_encoder_ctrl.cpp) ---- */
#include "pc_share.h"

NUVI_EXTERN_C_BEGIN


NUVI_EXTERN_C_END

/* ---- Trust (pc_trust.cpp) ---- */
NUVI_EXTERN_C_BEGIN

/* Reports a mirror-cast error reason to the application; no mirror cast
 * exists here, so the reason is only logged. */
NUVI_API void ProjectionStartMirrorCastErrorReason(u32 reason);
/* Handler of 62000, the board asking for a trust click: no mirror side
 * here to ask the user; logged only. */
NUVI_API void ProjectionBoardNoticeImageCtlNeedClickTrust(const u8 *body, u32 length, u32 param1, u32 param2);

NUVI_EXTERN_C_END

#endif /* STANDIN_PROJECTION_MEDIA_H */

/*
 * Mirror cast: the endpoint's screen shown on the computer. The mirror
 * block, the session (capabilities, request, result, channel), the board
 * controls and notices, and the stream supervision and rendering.
 */
#ifndef PC_MIRROR_H
#define PC_MIRROR_H

#include "nuvi_base.h"
#include "pc_caps.h"
#include "pc_devices.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

/* ---- the mirror block (pc_mirror_block.cpp) ---- */

/* Allocates and initialises the mirror block once. */
NUVI_API void ProjectionClientInitMirrorBasic(void);
/* Stores the block's request callback; null unregisters. 0, or 1 without block. */
NUVI_API u32 RegisterRequestIframeCallBack(ProjectionRequestIframeCallback callback);
/* Calls the block's request callback with code when one is registered. */
NUVI_API void syncMirrorRequest(u32 code);

/* ---- the mirror session (pc_mirror_session.cpp) ---- */

NUVI_API void InitMirrorCastCapabilities(void);
NUVI_API void MirrorCastCapabilities(const JsonPontivarMediaCapabilitys *record);
NUVI_API void SyncMirrorCaps31005(void);
NUVI_API u32 SetMirrorCastCommonCaps(void);
NUVI_API void SyncMirrorCaps40004(void);
NUVI_API u32 ProjectionMirrorCreateSession(void);
/* Sends 50003 with cmdID (1 start, 0 stop); 0 or 1. */
NUVI_API u32 MirrorCastRequest(u32 cmdId);
/* 0, 1, or 8 without mirror block or when the stream cannot be opened. */
NUVI_API u32 OpenMirrorChannel(void);
NUVI_API u32 CloseMirrorSession(void);
NUVI_API u32 DeleteMirrorSession(void);
NUVI_API u32 MirrorCastMultiplexStop(void);
NUVI_API bool IsSupportMirror(void);
/* Application event 203 for reason; 1 for an unknown reason. */
NUVI_API u32 ProjectionNotifyMirrorCastErrorReason(u32 reason);
/* Application event 0 for an endpoint result; 1 for an unknown result. */
NUVI_API u32 ProjectionStartMirrorCastErrorReason(u32 result);

/* Public-API requests 19 and 20. */
NUVI_API u32 StartMirrorControl(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 StopMirrorControl(u32 msgId, const void *body, u32 bodyLen);

/* Control-channel handlers: 51003, 52001, 62000. */
NUVI_API void MirrorCastResultNotify(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void MirrorCastReleaseNotify(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void ProjectionBoardNoticeImageCtlNeedClickTrust(const u8 *body, u32 length, u32 param1, u32 param2);

/* Key-app requests. */
NUVI_API void MirrorCaps31005(const u8 *body, u32 length, u32 value1, u32 value2);
NUVI_API void MirrorCaps40004(const u8 *body, u32 length, u32 value1, u32 value2);
NUVI_API void MirrorStartChannel(void);

/* ---- mirror control and board notices (pc_mirror_control.cpp) ---- */

/* Body of public-API request 23. */
typedef struct {
    u32 width;
    u32 height;
    i32 action;
    float x;
    float y;
    u32 reserved0;
    u64 eventTime; /* low 32 bits are sent */
    u64 downTime;  /* low 32 bits are sent */
    u8 reserved1[8];
} MirrorTouchEvent;
NUVI_STATIC_ASSERT(sizeof(MirrorTouchEvent) == 48, "touch event is 48 bytes");

/* Public-API requests 23 to 29: 0, or 1 for a refused body or a failed
 * send (nothing is sent then). The touch body is one whole MirrorTouchEvent
 * (PontivarMirrorControl converts the application's record); screen index
 * and brightness are 4 bytes. */
NUVI_API u32 MirrorControl(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorSwitchScreen(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorRollback(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorBackHomePage(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 SetRemoteBrightness(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 MirrorAnnotation(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 BeginSyncDoviStatus(u32 msgId, const void *body, u32 bodyLen);

/* Control-channel handlers: 42000, 42001, 43000, 41006. */
NUVI_API void RemoteDeviceStatusNotice(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void BoardNoticeDevicesStatus(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void MirrorCastKeyUpdateNotify(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void ProjectionClientAnnotationStates(const u8 *body, u32 length, u32 param1, u32 param2);

/* Sends 44000 with the result of a key update; 0, or 1 when nothing was
 * sent. The answer carries the result only: key is never echoed. */
NUVI_API u32 MirrorKeyUpdateRsp(i32 result, const char *key, u32 keyLength);
/* Application event 21 with the endpoint's conference and auxiliary state. */
NUVI_API void SyncConferenceStatus(void);
/* Nothing to do on this platform. */
NUVI_API void AppSyncDoviStatus(u32 status);
void PenTypeCheckTimerProc(void); /* not exported */
NUVI_API void ProjectionClientAnnotationChangeStatus(u32 flag);

/* ---- supervision and rendering (pc_mirror_render.cpp) ---- */

/* Public-API requests 21 and 22: body is the render window handle (64 bits). */
NUVI_API u32 BindRender(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 UnBindRender(u32 msgId, const void *body, u32 bodyLen);
NUVI_API void ProjectionMirrorRegitsterStatus(void (*callback)(u32 status));
NUVI_API void NotifyMirrorStatus(u32 status);
NUVI_API void ProjectionClientUninitMirrorRecvThread(void);
NUVI_API void ProjectionMirrorRequestIFrame(void);
NUVI_API void ProjectionMirrorRequestResetMilticast(void);
NUVI_API void ProjectionMirrorRequestSyncServerAbility(void);
NUVI_API void MirrorCastResetMulticat(void);
/* The supervision timer: 0, or 1 when it cannot be created or started. */
NUVI_API u32 StartTimerforRealTimeDecFrame(void);
NUVI_API void StopTimerforRealTimeDecFrame(void);
NUVI_API void RealDecFrameTimerProc(void);

/* ---- what the session calls of the mirror (pc_mirror_hooks.cpp) ---- */

/* Hands the session the mirror's control-message handlers and the mirror's
 * steps it runs; once, when the library loads. 0, or 1 when the dispatch
 * refused one of the handlers. */
u32 PcMirrorRegister(void); /* not exported */

NUVI_EXTERN_C_END

#ifdef __cplusplus
namespace Json {
class Value;
}
/* The "mirrorProjection" section of a 31005 text into record's mirror entries. */
NUVI_API void ParseMediaCapabilitiesMirrorCastInfo(const Json::Value &root, JsonPontivarMediaCapabilitys *record);
/* The image-control section of a 40004 "controlCap" object into record. */
NUVI_API u32 ParseDeviceInfoImageControl(const Json::Value &controlCap, PontivarRemoteDevCapParse *record);
/* Step K: Base64 key, IV and aad texts into the mirror key set. 0, or 1 when
 * a text does not decode to exactly 32, 16 and 16 bytes (nothing installed). */
NUVI_API u32 MirrorCastInstallKeyTexts(const char *key, const char *iv, const char *aad);
#endif

#endif /* PC_MIRROR_H */

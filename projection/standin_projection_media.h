/*
 * Stand-in for the projection media side (streams, capture, mirror cast,
 * reverse control, monitors) until it is built. Set-up calls have nothing
 * to set up and return 0; queries answer "not available", but the monitor
 * list, which the X server gives; actions fail.
 */
#ifndef STANDIN_PROJECTION_MEDIA_H
#define STANDIN_PROJECTION_MEDIA_H

#include "nuvi_base.h"
#include "pontivar_types.h"
#include "pc_caps.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

#define PC_MEDIA_NOT_AVAILABLE 1u
#define PC_LOCAL_DEVICE_TYPE 6u
#define PC_LOCAL_IP_LEN 128u

typedef void (*ProjectionRealTimeReportCallback)(const void *report, u32 length);
typedef void (*ProjectionScreenSizeChangeCallback)(u32 screenType, u32 width, u32 height);
typedef void (*ProjectionSlideShowCallback)(i32 state);

NUVI_API u32 ProjectionClientInitMediaService(void);
NUVI_API void ProjectionClientUninitMediaService(void);
NUVI_API u32 RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback callback);
NUVI_API u32 RegisterScreenSizeChangeNotifyCallBack(ProjectionScreenSizeChangeCallback callback);
NUVI_API u32 ProjectionClientStartScreenSizeTimer(void);
NUVI_API void StopScreenSizeCheckTimer(void);
NUVI_API void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback callback);
NUVI_API void ProjectionClientReverseCtrlUninit(void);
NUVI_API void FlowCtrlInit(void);
/* Registers the diagnosis items (DiagnosisManager); 0. */
NUVI_API u32 ProjectionClientRegisterDiagnosisItems(void);

/* IPv4 addresses of the interfaces, loopback ("127...") skipped; the count written. */
NUVI_API u32 GetLocalIpList(char (*list)[PC_LOCAL_IP_LEN], u32 capacity);
/* 6 on this desktop platform. */
NUVI_API u32 ProjectionClientGetDeviceType(void);
NUVI_API bool CheckIsSupportH264Hw(void);
NUVI_API u32 ProjectionClientSupportHwH264(u32 *out);
NUVI_API bool IsSupportDovi(void);
/* Cursor-shape support of a local screen (ProjectionClientMonitor::GetMntInfo). */
NUVI_API u8 ProjectionClientMonitorCursorShapeSupport(u32 screenType);

NUVI_API u32 UpdateDisplayScreen(void);
NUVI_API u32 StartMediaStream(u32 kind);
NUVI_API u32 StopMediaStream(u32 kind);
/* The X server's active monitors (XRandR, default display): one record per
 * monitor, at most capacity, the rest of the list zeroed; link state 1,
 * screen type 0 for the primary monitor (the first when none is marked) and
 * 1 for the others, choice 2 (default picture: no snapshots here). Reports
 * the monitor count to the configuration (ProjectionClientSetScreenNum).
 * PC_MEDIA_NOT_AVAILABLE without a display or RandR 1.5. */
NUVI_API u32 ProjectionClientCapGetScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity);
NUVI_API u32 ProjectionClientCapSnapshotScreen(i32 screenType, i32 format, i32 width, u32 height);
NUVI_API u32 SwitchUltrasoundScan(u32 on);
/* 1 switches the client's virtual audio device (the DOVI speaker) on, 0 off. */
NUVI_API u32 ProjectionClientCapSwitchAudioDev(u32 on);
NUVI_API void ProjectionMirrorRequestIFrame(void);
NUVI_API void ProjectionMirrorRequestResetMilticast(void);
NUVI_API void ProjectionMirrorRequestSyncServerAbility(void);
NUVI_API void ProjectionClientSetScrnSizeCallBack(void *callback);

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
/* 0 when the media channel is closed (none is ever open here). */
NUVI_API u32 ProjectionClientCloseMediaChannel(void);
/* Cursor-shape mode of the desktop capture (0, 252, 253, 255); no capture here. */
NUVI_API u32 ProjectionClientSetMouseShape(u32 mode);
/* True when the endpoint's terminal type (HTTPS session record) is an OPS type. */
NUVI_API bool IsOPS(void);

/* The endpoint's media capabilities (31005) towards the streams and the
 * mirror cast; no stream or mirror session exists here, so nothing changes. */
NUVI_API void UpdateCustomFormat(void);
NUVI_API void ProjectionClientSetUINTEncyptMode(u32 mode);
NUVI_API void ProjectionClientResetRemotePort(u32 port);
NUVI_API void ProjectionClientResetDisplayMode(u32 mode);
NUVI_API void SetCryptoMode(u32 mode);
NUVI_API void InitMirrorCastCapabilities(void);
NUVI_API void MirrorCastCapabilities(const JsonPontivarMediaCapabilitys *record);
NUVI_API void SyncMirrorCaps31005(void);

/* Control channel: the media side's state it reads. No mirror session, media
 * stream or encoder exists here. */
typedef struct {
    u32 mirrorFlag; /* a mirror session was active */
} ZirMirrorCastBlock;
#define PC_ENC_PARAM_LEN 40u
typedef struct {
    u32 currentWidth;
    u32 currentHeight;
    u32 mainWidth;
    u32 mainHeight;
    u32 screenId;
} ProjectionClientEncScreenInfo;
/* Null: no mirror-cast block. */
NUVI_API const ZirMirrorCastBlock *GetZirMirrorCastBlock(void);
/* 1: no mirror cast to request. */
NUVI_API u32 MirrorCastRequest(u32 flag);
NUVI_API void ProjectionClientFreeFrameRateTimer(void);
/* 1: no encoder, nothing filled. */
NUVI_API u32 GetActualEncodeParams(u32 kind, u8 *encode, u8 *network, ProjectionClientEncScreenInfo *screen);
/* -1: no stream of that kind. */
NUVI_API i32 GetStreamId(u32 kind);
NUVI_API void ProjectionUpdateLocalRTPAddress(void);
/* Leaves count unchanged: no statistics text is ever produced here. */
NUVI_API void ParseRTCPRecvJson(const char *text, u32 length, u32 *count);

/* Applies the endpoint's terminal type to the client capabilities; no media
 * capabilities exist here, so nothing changes; 0. */
NUVI_API u32 DealCapabilityByTerminalType(u32 terminalType);

NUVI_EXTERN_C_END

/* ---- The endpoint's devices and DOVI (pc_devices.cpp, pc_dovi.cpp) ---- */
#include "pc_devices.h"

NUVI_EXTERN_C_BEGIN

/* Reports the endpoint's device record to the application (notify 24). */
NUVI_API void DealCapabilityByTcpMsg(const PontivarRemoteDeviceCapabilitys *record);
/* No media channel to update here; 1. */
NUVI_API u32 ProjectionClientUpdateMediaChannel(u32 mediaSessionId, u32 confState);
/* No reverse-control input agent here: the input is dropped and logged. */
NUVI_API void ProjectionClientReverseCtrlNotify(const u8 *body, u32 length);
/* Handlers of 21017, 42000, 42001 and 41006: no diagnosis or mirror side
 * here to take them; logged only. */
NUVI_API void ProjectionClientMulticastInspectResult(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void RemoteDeviceStatusNotice(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void BoardNoticeDevicesStatus(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void ProjectionClientAnnotationStates(const u8 *body, u32 length, u32 param1, u32 param2);

/* DOVI block and virtual streams: none exist here. Stopping or closing what
 * does not exist gives 0; starting, opening and setting give 1. */
NUVI_API u32 WriteDoviCapsParam(u32 device, const ProjectionDoviReqInfo *record);
NUVI_API u32 ProjectionClientSetDoviCommonCaps(void);
NUVI_API u32 StopAndFreeVirtualDisplayStream(void);
NUVI_API u32 CreatAndStartVirtualDisplayStream(void);
NUVI_API u32 CreateAndStartVirtualPicStream(u32 cameraStatus);
NUVI_API u32 ProjectionClientOpenDoviChannel(u32 kind);
NUVI_API u32 ProjectionClientCloseDoviChannel(u32 kind);
NUVI_API void SetVirtualCamDefaultImage(void);
/* Writes 0 (no change) into *bandwidth; 1. */
NUVI_API u32 FlowCtrlBandWidthCalc(u32 lossLevel, u32 *bandwidth);
NUVI_API u32 FlowCtrlStart(u32 bandwidth);
NUVI_API u32 FlowCtrlStop(void);
/* Leave *out unchanged; 1. */
NUVI_API u32 ParseFramerateJson(const char *text, u32 size, u32 *out);
NUVI_API u32 ParseNetLossJson(const char *text, u32 size, u32 *out);
/* Nothing to keep the function for; does nothing. */
NUVI_API void SetSwitchPicFunc(u32 (*switchPic)(void));
/* Empty on this platform; 0. */
NUVI_API u32 ProjectionClientCreateDoviSession(void);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* The image-control section of a 40004 "controlCap" object into record
 * (offsets 60, 64, 68, 76 of the device record): no mirror side here to
 * read it, so record is left as it was; 1. */
NUVI_API u32 ParseDeviceInfoImageControl(const Json::Value &controlCap, PontivarRemoteDevCapParse *record);

/* A virtual device of the DOVI session. There are no virtual devices here:
 * the status word is kept, Enable and Disable fail with 1. */
class IProjectionVDevice {
public:
    u32 Enable();
    u32 Disable();
    u32 GetStatus() const;
    void SetStatus(u32 status);

private:
    u32 status_ = 0; /* atomic accesses */
};

class ProjectionVDevManager {
public:
    static ProjectionVDevManager *GetInst();
    u32 Init();     /* 0 */
    void Uninit();
    void Update();
    IProjectionVDevice *GetCamera();
    IProjectionVDevice *GetMic();

private:
    IProjectionVDevice camera_;
    IProjectionVDevice mic_;
};
#endif

/* ---- what the key app uses of the media side ---- */
NUVI_EXTERN_C_BEGIN
typedef void (*ProjectionRequestIframeCallback)(i32 kind);
/* Records that the HID key is in use. */
NUVI_API void ProjectionSetIsSupportHid(u32 flag);
NUVI_API void ProjectionClientReverseCtrlStart(void);
/* Null unregisters; 0. */
NUVI_API u32 RegisterRequestIframeCallBack(ProjectionRequestIframeCallback callback);
/* No capture to ask: 1, nothing gathered. */
NUVI_API u32 ProjectionClientSetLocalVideoCaps(void);
/* Fills the 676-byte local video capability record; 1 here, nothing filled. */
NUVI_API u32 GetLocalVideoCaps(void *record, u32 size);
/* No media session can be made here: 1. */
NUVI_API u32 ProjectionClientCreateSession(const void *httpSession, void *connSession);
/* No encoder: 1. */
NUVI_API u32 ProjectionClientForceSendIFrame(u32 mediaSessionId);
/* codecInfo: the 92-byte codec information record. Not a flow-control request here. */
NUVI_API bool IsFlowCtrl(const void *codecInfo);
/* Takes the codec information (no encoder to apply it to); *flags 0; 0. */
NUVI_API u32 ProjectionClientMediaSetCommonCaps(u32 mediaSessionId, const void *codecInfo, u32 *flags, u32 confState);
/* 1: no independent cursor stream here, *shape unchanged. */
NUVI_API u32 IsMouseIndependent(const void *codecInfo, u32 *shape);
/* Marks the channel open (ProjectionClientMediaChannelIsOpen); no stream is
 * made, so nothing is sent; 0. */
NUVI_API u32 ProjectionClientOpenMediaChannel(u32 mediaSessionId, u32 meetingStatus);
NUVI_API u32 ProjectionClientStartRealtimeFrameTimer(void);
NUVI_API void ProjectionClientCapUpdateVidCodecParam(void);
/* Mirror cast: nothing to take or open here. */
NUVI_API void MirrorCaps31005(const u8 *body, u32 length, u32 value1, u32 value2);
NUVI_API void MirrorCaps40004(const u8 *body, u32 length, u32 value1, u32 value2);
NUVI_API void MirrorStartChannel(void);
NUVI_API void AppSyncDoviStatus(u32 status);
NUVI_EXTERN_C_END

/* ---- Share and encoder control (pc_share.cpp, pc_encoder_ctrl.cpp) ---- */
#include "pc_share.h"

NUVI_EXTERN_C_BEGIN

/* No local capability block here: nothing filled; 1. */
NUVI_API u32 ProjectionClientGetLocalCapsForTrans(ZirInLocalVideoCapS *block);
/* 1 between ProjectionClientOpenMediaChannel and ProjectionClientCloseMediaChannel. */
NUVI_API u32 ProjectionClientMediaChannelIsOpen(void);
/* No encoder or video stream here: each is logged and gives 1. */
NUVI_API u32 ProjectionClientFlowControl(u32 mediaSessionId, u32 bitRate, u32 confState);
NUVI_API u32 ProjectionClientFrameControl(u32 mediaSessionId, u32 frameRate, u32 confState);
/* Empty on this platform; 0. */
NUVI_API u32 ProjectionClientMtuControl(u32 mtu);
/* Only checks the media block on this platform; logged. */
NUVI_API void ProjectionSetMouseHiddenState(u32 state);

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

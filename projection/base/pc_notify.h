/* Notifications to the application: each becomes one client message to "notify". */
#ifndef PC_NOTIFY_H
#define PC_NOTIFY_H

#include "nuvi_base.h"
#include "os_msg.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

/* Error status of a share token request the endpoint refused or left unanswered. */
#define PC_ERROR_TOKEN_FAILED 26u

/* Handler of task "notify", on thread "CLIENT_NOTIFY". */
NUVI_API u32 ProjectionClientNotifyMsgProc(TagMsgBlock *block);
/* The application's callback, handed over by the start-up once the client's
 * global manager exists (null: messages are dropped) and taken back before
 * the manager goes; until then and after, the handler refuses messages. */
void ProjectionClientSetNotifyCallback(PontivarNotifyCallback callback);
void ProjectionClientClearNotifyCallback(void);
/* Reports a failed API handler by the error table (440: nothing). */
NUVI_API u32 ProjectionClientNotifyError(u32 msgId);

NUVI_API u32 ProjectionClientNotifySearchCodeRst(u32 status, const PontivarDiscoverResult *result, u32 eventId);
NUVI_API u32 ProjectionClientNotifyConferenceUpdate(const void *record, u32 length);
NUVI_API u32 ProjectionClientNotifyConferenceSetResult(const void *record, u32 length);
NUVI_API u32 ProjectionClientNotifyConferenceQueryResult(const void *record, u32 length);
NUVI_API u32 ProjectionClientNotifyConferenceState(u32 confState, u32 auxState);
NUVI_API u32 ProjectionClientNotifyDisconnect(u32 reason, u32 value);
NUVI_API u32 ProjectionClientNotifyStartPlay(void);
NUVI_API u32 ProjectionClientNotifyStopPlay(void);
/* Share status 2: the share stopped; 3: the connection ended; 4: the
 * control channel broke and a reconnection runs; 5: the reconnection
 * brought the session back. */
#define PC_SHARE_STATUS_RECONNECTING 4u
#define PC_SHARE_STATUS_RECONNECTED 5u
NUVI_API u32 ProjectionClientNotifyShareStatus(u32 srvStatus, u32 reason);
NUVI_API u32 ProjectionClientNotifyAuxResult(u32 result, u32 reason);
NUVI_API u32 ProjectionClientNotifyEncoder(u32 protocol);
NUVI_API u32 ProjectionClientNotifyReqTokenResult(u32 result);
NUVI_API u32 ProjectionClientNotifyUpgradeInfo(u32 result, const char *text, u32 length);
NUVI_API u32 ProjectionClientNotifyErrorStatus(u32 status);
NUVI_API u32 ProjectionClientNotifyMouseFeature(u32 feature);
NUVI_API u32 ProjectionClientNotifyMouseStyle(u32 style);
NUVI_API u32 ProjectionNotifyMediaDisplayModeResult(u32 result);
NUVI_API u32 ProjectionNotifyDoviOpenStatus(u32 status);
NUVI_API u32 ProjectionNotifyRemoteDeviceCapabilitiesResult(const PontivarRemoteDeviceCapabilitys *record, u32 length);
NUVI_API u32 ProjectionNotifyDoviErrorReason(u32 reason);
NUVI_API u32 ProjectionClientNotifyVerifyCertfileIssuerInfo(const ProjectionClientCertfileIssuerInfo *info);
NUVI_API u32 NotifyStartPlayWhenReconnect(void);
NUVI_API u32 NotifyStartPlayNetworkBad(void);
/* Error 26 with the error record: the endpoint left the token request unanswered. */
NUVI_API u32 NotifyStartPlayTokenUnanswered(void);
NUVI_API u32 NotifyNotSupportScreenSize(void);
NUVI_API u32 NotifyStartMirrorWhenReconnect(void);
NUVI_API u32 NotifyStartPlayMirroring(void);
NUVI_API u32 NotifyOpenDOVIMirroring(u32 device);
NUVI_API u32 NotifyTerminalStatusChanged(u32 reason);
NUVI_API u32 NotifySnapshotResult(u32 screenType, const PontivarSnapshotData *data, u32 length);
NUVI_API u32 ProjectionClientNotifyScreenStateChange(const PontivarScreenCaptureInfo *screen);
NUVI_API u32 NotifyKeyVersionInfo(const char *text, u32 flag);
NUVI_API u32 NotifyUltrasoundScanResult(const PontivarUltrasoundScanResult *result);
NUVI_API u32 NotifyProjectionClientAuthIndication(const PontivarCastAuthInfo *record);
NUVI_API u32 ProjectionClientNotifyStartMirrorControl(const void *data, u32 length, u32 reason);
NUVI_API u32 NotifyStopMirrorControl(u32 reason, u32 value);
NUVI_API u32 ProjectionClientNotifyAuthorizeMirrorControl(u32 result, u32 value);
NUVI_API u32 NotifyMirrorCastStatusChanged(u32 reason, u32 value);
NUVI_API u32 ProjectionClientNotifyMirrorDeviceStatus(const void *data, u32 length);
/* Board notices of the mirrored endpoint (205 to 208: the value as value 1). */
NUVI_API u32 ProjectionClientNotifyMirrorScreenSwitched(u32 screenIndex);
NUVI_API u32 ProjectionClientNotifyMirrorBrightness(u32 brightness);
NUVI_API u32 ProjectionClientNotifyMirrorAnnotationState(u32 state);
NUVI_API u32 ProjectionClientNotifyMirrorScreenshotState(u32 state);
/* 209: text is a JSON text of length bytes, its zero byte included. */
NUVI_API u32 ProjectionClientNotifyMirrorToolBarState(const char *text, u32 length);
/* 21 with value 2 = 8 and both words as data, sent as they are. */
NUVI_API u32 ProjectionClientNotifySyncConferenceStatus(u32 confState, u32 auxState);
NUVI_API u32 NotifyDecodeFirstFrame(void);
NUVI_API u32 NotifyQuitAPP(void);
NUVI_API u32 NotifyVideoCaptureReady(u32 ready);
NUVI_API u32 NotifyAudioDeviceStatus(u32 available, const char *devName);
NUVI_API u32 NotifyPontivarKeyAppUnpaired(void);
NUVI_API u32 NotifyPontivarKeyAppIsSupportUploadLog(u32 flag);
NUVI_API u32 NotifyPontivarKeyAppConnectSuccess(void);
NUVI_API u32 NotifyPontivarKeyAppBeginStartPlay(void);
NUVI_API u32 NotifyPontivarKeyAppConnecting(void);
NUVI_API u32 NotifyPontivarKeyDiagnoseFinish(void);
NUVI_API u32 NotifyPontivarInitFinish(void);
NUVI_API u32 NotifyPontivarKeyOriginReverseControlData(const void *data, u32 length);
/* Mirror channel and capability events: 300 opened, 303 closed, 304
 * deleted (no values); 301 the key-app capability buffer with the mirror
 * session id as value 1; 302 the mirror capability record (value 2 its
 * length, 0 without record); 24 the endpoint's device capabilities with
 * value 2 = 92, as the mirror side reports them. */
NUVI_API u32 NotifyMirrorChannelOpened(void);
NUVI_API u32 NotifyMirrorChannelClosed(void);
NUVI_API u32 NotifyMirrorChannelDeleted(void);
NUVI_API u32 NotifyMirrorCaps40004(u32 sessionId, const void *buffer, u32 length);
NUVI_API u32 NotifyMirrorCaps31005(const void *caps, u32 length);
NUVI_API u32 NotifyMirrorRemoteDeviceCapabilities(const PontivarRemoteDeviceCapabilitys *record);

NUVI_EXTERN_C_END

#endif /* PC_NOTIFY_H */

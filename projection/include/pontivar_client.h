/*
 * The projection client's function interface, as the application calls it.
 *
 * Each function either checks its arguments and posts a request to the
 * client's main task "process", returning as soon as the request is queued
 * (the outcome comes back later as a notification through the callback given
 * to PontivarInitialize), or does a small piece of work on the caller's
 * thread (a setting of the client configuration, a query of the session or
 * the media side). Records are owned by the caller; the library copies what
 * it keeps and never holds on to a caller's buffer.
 *
 * Result codes: 0 success; 1 general failure (missing state, refused value);
 * 18 (PROJECTION_E_ERROR_PARAM_ERROR) a refused argument, nothing posted;
 * 22 no client configuration; 0xFFFFFFFF a request too large; a message
 * system code (0x8002xxxx) when queuing fails.
 */
#ifndef PONTIVAR_CLIENT_H
#define PONTIVAR_CLIENT_H

#include "nuvi_base.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PONTIVAR_SDK_VERSION "PontivarSDK 1.0.0"
#define PONTIVAR_MAX_PORT 65535u
#define PONTIVAR_MAX_SPEAKER_VOLUME 21u
#define PONTIVAR_MAX_SHARE_QUALITY 2u
#define PONTIVAR_MAX_TLS_VERIFY_MODE 3u
#define PONTIVAR_MAX_DISPLAY_SCREEN 1u
#define PONTIVAR_TRANSMIT_ID_LEN 65u /* buffer size PontivarGetACTransmitID fills */

/* ---- start-up and shut-down ---- */

/* Opens the client log and starts the client once per process; 0, or 1 for a
 * null record, a log that cannot be opened or a failed (or second) start. */
NUVI_API u32 PontivarInitialize(const NuviAppInfo *appInfo, PontivarNotifyCallback callback);
/* A synchronous round trip to the main task; tears nothing down. */
NUVI_API u32 PontivarUninitialize(void);
/* Log level, folder and file sizes of the next log creation; 18 for null or a
 * level above 4. Normally called before PontivarInitialize. */
NUVI_API u32 PontivarSetLog(const NuviLogInfo *logInfo);

/* ---- settings, applied on the caller's thread ---- */

NUVI_API u32 PontivarSetPolicy(const PontivarPolicy *policy);
/* Fills nothing; 0, or 18 for null. */
NUVI_API u32 PontivarGetpolicy(PontivarPolicy *policy);
NUVI_API u32 PontivarSetAudioCapability(const PontivarAudioCapability *capability);
NUVI_API u32 PontivarSetVideoCapability(const PontivarVideoCapability *capability);
NUVI_API u32 PontivarSetTransparentWindow(i32 value, u64 window);
NUVI_API u32 PontivarSetTls(const PontivarTlsInfo *tls);
/* Pins an endpoint's certificate: a TLS connection to address (the numeric
 * address the client connects to) whose leaf certificate has this SHA-256
 * fingerprint (64 hex digits, either case) is accepted although its chain
 * does not verify; verification stays on for every other certificate and
 * address. A null or empty fingerprint removes the address's pin. 18 for a
 * bad address or fingerprint, 1 when PONTIVAR_MAX_PINS addresses are pinned. */
#define PONTIVAR_MAX_PINS 16u
NUVI_API u32 PontivarSetTrustedCertificate(const char *address, const char *fingerprint);
/* Only type 0 is accepted (and stores nothing). */
NUVI_API u32 PontivarSetDeviceType(i32 type);
NUVI_API u32 PontivarSetDisplayScreen(u32 screen);
NUVI_API u32 PontivarSetStartSharingInfo(const PontivarStartSharingInfo *info);
NUVI_API u32 PontivarSetScreenInfo(const PontivarScreenInfo *screen, const PontivarScreenInfo *realScreen);
NUVI_API u32 PontivarSetDeviceOSType(u32 osType);
/* Modes 0, 252, 253 and 255 are queued; any other gives 1. */
NUVI_API u32 PontivarSetMouseShape(i32 mode);
/* Applied only on device types 0, 1 and 8; always 0. */
NUVI_API u32 PontivarSetHardEncoder(u32 mode);
NUVI_API u32 PontivarSetVideoCallback(PontivarVideoCallback callback);
NUVI_API u32 PontivarSetAudioCallback(PontivarAudioCallback callback);
NUVI_API u32 PontivarRegScreenDpiCallBack(PontivarScreenSizeCallback callback);
/* Queues the token text (with its NUL); 18 for null, else the queuing result. */
NUVI_API u32 PontivarSetToken(const char *token);
/* Copies PONTIVAR_SDK_VERSION into buffer; 18 for null or a buffer too small. */
NUVI_API u32 PontivarGetSdkVersion(char *buffer, u32 size);

/* ---- requests queued to the main task ---- */

/* code: 1 to 63 characters; address: the lookup server (null or empty: decode
 * locally), at most 256 characters; port at most 65535. Answer: notify 2, or
 * notify 0 with the error status. */
NUVI_API u32 PontivarDiscover(const char *code, const char *address, u32 port);
/* count (1 to 8) texts of 128 bytes, each at most 127 characters; password
 * may be null. The caller's password text is overwritten with zero bytes once
 * it has been copied. Answer: notify 1, or notify 0. */
NUVI_API u32 PontivarConnect(u32 port, u32 count, const char addresses[][PONTIVAR_ADDR_LEN], char *password);
NUVI_API u32 PontivarDisconnect(void);
NUVI_API u32 PontivarPlay(void);
NUVI_API u32 PontivarStop(void);
NUVI_API u32 PontivarGetSdkLastestVersion(void);
NUVI_API u32 PontivarSetRemoteMicMute(i32 mute);
NUVI_API u32 PontivarSetRemoteCameraMute(i32 mute);
/* 0 to 21. */
NUVI_API u32 PontivarSetRemoteSpeakerVolume(u32 volume);
NUVI_API u32 PontivarLeaveConference(void);
NUVI_API u32 PontivarSetRemoteSpeakerMute(i32 mute);
NUVI_API u32 PontivarEndConference(void);
NUVI_API u32 PontivarGetRemoteServiceStatus(void);
NUVI_API u32 PontivarStartReverseShareing(void);
NUVI_API u32 PontivarStopReverseShareing(void);
NUVI_API u32 PontivarBindRender(u64 renderIndex);
NUVI_API u32 PontivarUnBindRender(u64 renderHandle);
NUVI_API u32 PontivarMirrorControl(const PontivarTouchEvent *event);
NUVI_API u32 PontivarMirrorSwitchScreen(i32 screen);
NUVI_API u32 PontivarMirrorRollback(void);
NUVI_API u32 PontivarMirrorBackHomePage(void);
NUVI_API u32 PontivarSetRemoteBrightness(i32 brightness);
NUVI_API u32 PontivarMirrorAnnotation(void);
/* 0, or 1 when the request cannot be queued. */
NUVI_API u32 PontivarSetCastAuth(i32 first, i32 second, i32 third);
/* The reverse-control callback the client start-up registers (slide-show
 * state); not called by the application. */
NUVI_API void ProjectionClientOnSharingPpt(i32 state);

/* ---- queries and actions on the caller's thread ---- */

/* The checks of PontivarDiscover, then decodes (or looks up) at once; the
 * answer is also sent as notify 307. Returns the decoding result. */
NUVI_API u32 PontivarResolveIP(const char *code, const char *address, u32 port);
/* Writes 3 when free, 1 while sharing, 0 otherwise; 1 for null. */
NUVI_API u32 PontivarGetShareStatus(i32 *status);
NUVI_API u32 PontivarGetDoviStatus(u32 *status);
NUVI_API u32 PontivarGetIsSupportH264HW(u32 *support);
NUVI_API u32 PontivarGetIsSupportHardEncoder(void);
NUVI_API u32 PontivarGetIsSupportMouseShape(void);
/* Entries of the list that PontivarGetScreenCaptureInfo fills: one per local
 * screen, at most this many; entries past the screens are zeroed. */
#define PONTIVAR_SCREEN_LIST_LEN 8u
NUVI_API u32 PontivarGetScreenCaptureInfo(PontivarScreenCaptureInfo *list);
NUVI_API u32 PontivarSnapshotScreen(i32 screenType, i32 format, i32 width, u32 height);
NUVI_API u32 PontivarStartUltrasoundScan(void);
NUVI_API u32 PontivarStopUltrasoundScan(void);
/* 1 unless this computer is a desktop; 0 also when the question fails. */
NUVI_API u32 PontivarIsSupportUltrasoundScan(void);
/* Copies the control connection's transmit id into buffer (size bytes, at
 * least PONTIVAR_TRANSMIT_ID_LEN for a full id); 1 without a connection
 * record, 18 for a null or too small buffer. */
NUVI_API u32 PontivarGetACTransmitID(char *buffer, u32 size);
/* The list arrives as notify 308; 1 when the request cannot be sent. */
NUVI_API u32 PontivarGetCastClientAuthList(void);
NUVI_API u32 PontivarMirrorRegitsterDataToKey(void *data);
NUVI_API u32 PontivarMirrorRequestIFrame(void);
NUVI_API u32 PontivarMirrorRequestResetMilticast(void);
NUVI_API u32 PontivarMirrorRequestSyncServerAbility(void);

/* ---- kept for callers; they do nothing and return 0 ---- */
NUVI_API u32 PontivarSendVideoData(const void *data, u32 length);
NUVI_API u32 PontivarSendAudioData(const void *data, u32 length);
NUVI_API u32 PontivarSetRegisterServices(u32 services);
NUVI_API u32 PontivarGetNetworkMode(void);
NUVI_API u32 PontivarSetNearbySearch(const i32 *values, u32 count);
NUVI_API u32 PontivarSetNetWorkMode(i32 mode);
NUVI_API u32 PontivarReportPptStatus(i32 status);
NUVI_API u32 PontivarSend4KSupport(u32 support);
NUVI_API u32 PontivarCancelHandleCheckTlsFailed(void);

/* ---- app channel: applications' own messages with the endpoint ---- */

#define PONTIVAR_APP_NAME_LEN 128u

/* Names one application of the app channel. */
typedef struct {
    char appName[PONTIVAR_APP_NAME_LEN];
} PontivarAppTableKey;

/* What an app's callback receives: a frame of the endpoint (header in host
 * order, body right behind it) or an error notice of the channel (type 1,
 * length 4, the u32 error code as body). Valid only during the call. */
typedef struct {
    u32 msgType;
    u32 bodyLen;
    u32 sessionId;
    u8 body[];
} PontivarAppMsg;

/* Runs on the channel's control thread. */
typedef u32 (*PontivarAppMsgCallback)(u32 sessionId, PontivarAppMsg *msg);

/* 1 for an empty name or a null callback; else the result of queuing. The
 * endpoint's session id for the app arrives as a type-4 frame. */
NUVI_API u32 NuviChannelRegisterApp(const PontivarAppTableKey *key, PontivarAppMsgCallback callback);
/* data: 1 to 4096 bytes; 1 for bad arguments, else the result of queuing. */
NUVI_API u32 NuviChannelSendMsg(i32 sessionId, const void *data, u32 length);
NUVI_API u32 NuviChannelUnRegisterApp(const PontivarAppTableKey *key);

/* ---- the key app: the client driven by a USB projection key ----
 * Each function reaches the one key-app object (made on first use, released
 * by PontivarKeyUnInitialize); 1 when it cannot be made. Commands to the key
 * return 0 once handed to the key's link; their outcome comes back from the
 * key as notifications. */

/* Opens the client log and starts the client in its key-app form; 0 or 1. */
NUVI_API u32 PontivarKeyInitialize(const NuviAppInfo *appInfo, PontivarNotifyCallback callback);
/* Stops the key app (tells the key it quits) and releases the object; 0. */
NUVI_API u32 PontivarKeyUnInitialize(void);
/* Writes 3 when free, 1 while sharing, 0 otherwise; 1 for null. */
NUVI_API u32 PontivarKeyGetShareStatus(i32 *status);
NUVI_API u32 PontivarKeySetLog(const NuviLogInfo *logInfo);
NUVI_API u32 PontivarKeySetPolicy(const PontivarPolicy *policy);
NUVI_API u32 PontivarKeySetDisplayScreen(u32 screen);
NUVI_API u32 PontivarKeySetMouseShape(u32 shape);
/* Asks the key for its log. */
NUVI_API u32 PontivarKeyGetKeyLog(void);
NUVI_API u32 PontivarKeyGetIsSupportHardEncoder(void);
/* Stores the encode mode; 1 while not sharing, else the re-negotiation's result. */
NUVI_API u32 PontivarKeySetHardEncoder(u32 mode);
/* Do nothing; 0. */
NUVI_API u32 PontivarKeyRegisterHidEvent(void);
NUVI_API u32 PontivarKeyPauseSharing(void);
NUVI_API u32 PontivarKeyResumeSharing(void);
NUVI_API u32 PontivarKeyPlay(void);
NUVI_API u32 PontivarKeyStopPlay(void);
NUVI_API u32 PontivarKeyGetIsSupportMouseShape(void);
/* *count: the room of list on entry, the screens written on return. */
NUVI_API u32 PontivarKeyGetScreenCaptureInfo(PontivarScreenCaptureInfo *list, u32 *count);
NUVI_API u32 PontivarKeySnapshotScreen(u32 screenType, i32 format, u32 width, u32 height);
NUVI_API u32 PontivarKeyGetSdkLastestVersion(void);
NUVI_API u32 PontivarKeyStartReverseShareing(void);
NUVI_API u32 PontivarKeyStopReverseShareing(void);
/* The key gets the low 32 bits of the handle. */
NUVI_API u32 PontivarKeyBindRender(u64 renderIndex);
NUVI_API u32 PontivarKeyUnBindRender(u64 renderIndex);
/* 1 for null. */
NUVI_API u32 PontivarKeyMirrorControl(const PontivarTouchEvent *event);
NUVI_API u32 PontivarKeyMirrorSwitchScreen(u32 screen);
NUVI_API u32 PontivarKeyMirrorRollback(void);
NUVI_API u32 PontivarKeyMirrorBackHomePage(void);
NUVI_API u32 PontivarKeySetRemoteBrightness(u32 brightness);
NUVI_API u32 PontivarKeyMirrorAnnotation(void);
/* Writes 0; 1 for null. */
NUVI_API u32 PontivarKeyGetDoviStatus(u32 *status);
NUVI_API u32 PontivarKeySetRemoteMicMute(u32 mute);
NUVI_API u32 PontivarKeySetRemoteSpeakerVolume(u32 volume);
NUVI_API u32 PontivarKeyGetRemoteServiceStatus(void);
NUVI_API u32 PontivarKeySetRemoteSpeakerMute(u32 mute);
NUVI_API u32 PontivarKeySetRemoteCameraMute(u32 mute);
NUVI_API u32 PontivarKeyLeaveConference(void);
NUVI_API u32 PontivarKeyEndConference(void);
NUVI_API u32 PontivarKeySetCastAuth(u32 first, i32 second, i32 third);
NUVI_API u32 PontivarKeyGetCastClientAuthList(void);
/* Copies the endpoint's device record the key reported; 1 for null. */
NUVI_API u32 PontivarKeyGetRemoteDeviceCapabilities(PontivarRemoteDeviceCapabilitys *capabilities);
/* True when the key's speakerphone is present and muted. */
NUVI_API bool PontivarKeyGetIsSpeakerMuted(void);
/* Only logs; 0. */
NUVI_API u32 PontivarKeySendMoveState2Hid(u32 state);

NUVI_EXTERN_C_END

#endif /* PONTIVAR_CLIENT_H */

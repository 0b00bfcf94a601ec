/*
 * Records that cross the projection client's public interface: what the
 * application passes in, and the bodies of the notifications it receives.
 * Every record is a fixed-size, little-endian C record; texts are
 * NUL-terminated inside their fields.
 */
#ifndef PONTIVAR_TYPES_H
#define PONTIVAR_TYPES_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- result codes of the interface ---- */
#define PROJECTION_E_OK 0u
#define PROJECTION_E_ERROR 1u
#define PROJECTION_E_ERROR_PARAM_ERROR 18u
#define PROJECTION_E_ERROR_NO_MEMORY 19u
#define PROJECTION_E_ERROR_NO_CONFIG 22u
#define PROJECTION_E_ERROR_MSG_TOO_LARGE 0xFFFFFFFFu

/* ---- the notify callback ---- */
/* (notify id, param1, param2, body or null); data is valid during the call only. */
typedef void (*PontivarNotifyCallback)(u32 msgid, u32 param1, u32 param2, const void *data);
/* Callbacks the application may register. */
typedef void (*PontivarVideoCallback)(const void *frame);
typedef void (*PontivarAudioCallback)(u64 length, const void *data, u64 timestamp);
typedef void (*PontivarScreenSizeCallback)(u32 screenType, u32 width, u32 height);

/* Notify ids (PontivarClientCallBackEvent) named by the library. */
typedef enum {
    PONTIVAR_ON_ERROR_NOTIFY = 0,
    PONTIVAR_ON_CONNECT_RESULT = 1,
    PONTIVAR_ON_DISCOVER_RESULT = 2,
    PONTIVAR_ON_DISCONNECT_RESULT = 3,
    PONTIVAR_ON_PLAY_RESULT = 4,
    PONTIVAR_ON_STOP_RESULT = 5,
    PONTIVAR_ON_REMOTE_SERVICE_STATUS = 6,
    PONTIVAR_ON_REMOTE_MIC_MUTE_RESULT = 7,
    PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_RESULT = 8,
    PONTIVAR_ON_REMOTE_SPEAKER_MUTE_RESULT = 9,
    PONTIVAR_ON_REMOTE_CAMERA_MUTE_RESULT = 10,
    PONTIVAR_ON_LEAVE_CONFERENCE_RESULT = 11,
    PONTIVAR_ON_END_CONFERENCE_RESULT = 12,
    PONTIVAR_ON_REMOTE_MIC_MUTE_UPDATE = 13,
    PONTIVAR_ON_REMOTE_CAMERA_MUTE_UPDATE = 14,
    PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE = 15,
    PONTIVAR_ON_REMOTE_SPEAKER_MUTE_UPDATE = 16,
    PONTIVAR_ON_CHAIRMAN_UPDATE = 17,
    PONTIVAR_ON_LATEST_VERSION_RESULT = 19,
    PONTIVAR_ON_SHARE_STATUS_CHANGED = 20,
    PONTIVAR_ON_CONFERENCE_STATE = 21,
    PONTIVAR_ON_ENCODER_INFO_NOTIFY = 22,
    PONTIVAR_ON_SERVER_MOUSE_FEATURE_NOTIFY = 23,
    PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY = 24,
    PONTIVAR_ON_MEDIA_DISPLAY_MODE_RESULT = 25,
    PONTIVAR_ON_DEVICE_OPEN_DOVI_STATUS = 26,
    PONTIVAR_ON_INIT_FINISH = 29,
    PONTIVAR_ON_SCREEN_STATE_CHANGED = 32,
    PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED = 33,
    PONTIVAR_ON_SERVER_MOUSE_SUPPORT_NOTIFY = 34,
    PONTIVAR_ON_ULTRASOUND_SCAN_RESULT = 35,
    PONTIVAR_ON_AUDIO_DEVICE_CHANGED = 36,
    PONTIVAR_ON_KEY_REVERSE_CONTROL_DATA = 42,
    PONTIVAR_ON_REQUEST_IFRAME = 50,
    PONTIVAR_ON_CODEC_INFO = 51,
    PONTIVAR_ON_KEY_UPLOAD_LOG_SUPPORTED = 100,
    PONTIVAR_ON_KEY_BEGIN_START_PLAY = 101,
    PONTIVAR_ON_KEY_CONNECTING = 102,
    PONTIVAR_ON_KEY_DIAGNOSE_FINISH = 103,
    PONTIVAR_ON_START_MIRROR_CONTROL = 200,
    PONTIVAR_ON_STOP_MIRROR_CONTROL = 201,
    PONTIVAR_ON_AUTHORIZE_NOTIFY = 202,
    PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED = 203,
    PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY = 204,
    PONTIVAR_ON_MIRROR_SCREEN_SWITCHED = 205,
    PONTIVAR_ON_MIRROR_BRIGHTNESS = 206,
    PONTIVAR_ON_MIRROR_ANNOTATION_STATE = 207,
    PONTIVAR_ON_MIRROR_SCREENSHOT_STATE = 208,
    PONTIVAR_ON_MIRROR_TOOLBAR_STATE = 209,
    PONTIVAR_ON_MIRROR_CHANNEL_OPEN = 300,
    PONTIVAR_ON_MIRROR_CAPS_40004 = 301,
    PONTIVAR_ON_MIRROR_CAPS_31005 = 302,
    PONTIVAR_ON_MIRROR_CHANNEL_CLOSE = 303,
    PONTIVAR_ON_MIRROR_CHANNEL_DELETE = 304,
    PONTIVAR_ON_CONNECT_UPDATE_REFUSED = 306,
    PONTIVAR_ON_RESOLVE_IP_RESULT = 307,
    PONTIVAR_ON_CAST_AUTH_LIST = 308,
    PONTIVAR_ON_CAST_AUTH_INDICATION = 309,
    PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY = 310,
    PONTIVAR_ON_VIDEO_CAPTURE_READY = 311,
    PONTIVAR_ON_QUIT_APP_NOTIFY = 312
} PontivarClientCallBackEvent;

/* Error statuses (PontivarErrorStatus, param1 of notify 0) named by the library. */
typedef enum {
    PONTIVAR_PLAY_WHEN_RECONNECT = 3,
    PONTIVAR_CODE_NOT_FOUND = 15,
    PONTIVAR_VERIFY_CERTFILE_ISSUER = 17,
    PONTIVAR_CONNECT_UPDATING_ERROR = 20,
    PONTIVAR_PLAY_BAD_NETWORK = 31,
    PONTIVAR_NOT_SUPPORT_SCREEN_SIZE = 32,
    PONTIVAR_GET_SNAPSHOT_ERROR = 33,
    PONTIVAR_START_PLAY_BUT_MIRRORING = 34,
    PONTIVAR_REVERSE_CTRL_UNAVAILABLE = 42, /* no input agent comes up: the endpoint cannot drive this computer */
    PONTIVAR_KEY_UNPAIRED = 300,
    PONTIVAR_MIRROR_WHEN_RECONNECT = 425,
    PONTIVAR_ERROR_NONE = 440 /* error-table value: nothing is reported */
} PontivarErrorStatus;

/* ---- records passed in by the application ---- */

#define PONTIVAR_APP_TEXT_LEN 129u

typedef struct {
    char appName[PONTIVAR_APP_TEXT_LEN];
    char appSecond[PONTIVAR_APP_TEXT_LEN];
} NuviAppInfo;
NUVI_STATIC_ASSERT(sizeof(NuviAppInfo) == 258, "NuviAppInfo is 258 bytes");

#define PONTIVAR_LOG_PATH_LEN 228u

typedef struct {
    char logPath[PONTIVAR_LOG_PATH_LEN]; /* at most 225 characters used */
    u32 logLevel;                        /* 0 critical .. 4 debug */
    u32 enable;                          /* 0: leave the log settings unchanged */
} NuviLogInfo;
NUVI_STATIC_ASSERT(sizeof(NuviLogInfo) == 236, "NuviLogInfo is 236 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviLogInfo, logLevel) == 228, "logLevel at 228");

typedef struct {
    u32 shareQuality;    /* 0, 1 or 2 */
    u32 shareAudio;      /* 0: the computer's sound is not shared */
    u32 isCompatibility;
} PontivarPolicy;
NUVI_STATIC_ASSERT(sizeof(PontivarPolicy) == 12, "PontivarPolicy is 12 bytes");

typedef struct {
    u32 value[4];
} PontivarAudioCapability;
NUVI_STATIC_ASSERT(sizeof(PontivarAudioCapability) == 16, "PontivarAudioCapability is 16 bytes");

typedef struct {
    u32 value[4]; /* [0] at most 3; [1], [2] not negative as i32; [3] 0 or 1 */
} PontivarVideoCapability;
NUVI_STATIC_ASSERT(sizeof(PontivarVideoCapability) == 16, "PontivarVideoCapability is 16 bytes");

#define PONTIVAR_TLS_PATH_LEN 512u

typedef struct {
    char caPath[PONTIVAR_TLS_PATH_LEN];         /* folder whose ".pem" files are trusted */
    char clientCertPath[PONTIVAR_TLS_PATH_LEN];
    char thirdPath[PONTIVAR_TLS_PATH_LEN];
    char extraText[16];
    u32 verifyMode;                             /* 0..3; 0 does not verify the endpoint, 1 to 3 do */
    u32 secondSetting;
} PontivarTlsInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarTlsInfo) == 1560, "PontivarTlsInfo is 1560 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarTlsInfo, verifyMode) == 1552, "verifyMode at 1552");

typedef struct {
    u32 shareType;   /* 0 a whole screen, else one application window */
    u64 appWindow;   /* used when shareType is not 0 */
    u32 monitorType; /* the screen to share when shareType is 0 */
} PontivarStartSharingInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarStartSharingInfo) == 24, "PontivarStartSharingInfo is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarStartSharingInfo, appWindow) == 8, "appWindow at 8");
NUVI_STATIC_ASSERT(offsetof(PontivarStartSharingInfo, monitorType) == 16, "monitorType at 16");

/* Three u32 each: the screen record and the real screen record. */
typedef struct {
    u32 value[3];
} PontivarScreenInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarScreenInfo) == 12, "PontivarScreenInfo is 12 bytes");

#define PONTIVAR_ADDR_LEN 128u
#define PONTIVAR_ADDR_MAX 8u
#define PONTIVAR_CONN_PWD_LEN 128u

/* Body of API message 1. */
typedef struct {
    char password[PONTIVAR_CONN_PWD_LEN];
    u32 addrNum; /* 1 to 8 */
    u32 port;    /* 0 to 65535 */
    char addrs[PONTIVAR_ADDR_MAX][PONTIVAR_ADDR_LEN];
} PontivarConnectDevInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarConnectDevInfo) == 1160, "PontivarConnectDevInfo is 1160 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarConnectDevInfo, addrs) == 136, "addrs at 136");

#define PONTIVAR_CODE_LEN 64u
#define PONTIVAR_SERVER_ADDR_LEN 257u

/* Body of API message 0 and the request of PontivarResolveIP. */
typedef struct {
    char code[PONTIVAR_CODE_LEN];
    u32 port;                             /* lookup-server port */
    char addr[PONTIVAR_SERVER_ADDR_LEN];  /* lookup-server address; empty: decode locally */
} PontivarDiscoverInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarDiscoverInfo) == 328, "PontivarDiscoverInfo is 328 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarDiscoverInfo, addr) == 68, "addr at 68");

/* u32 width, u32 height of the local view, i32 action, u32 x, u32 y, u64 times. */
typedef struct {
    u32 width;
    u32 height;
    i32 action;
    u32 x;
    u32 y;
    u64 eventTime;
    u64 downTime;
} PontivarTouchEvent;
NUVI_STATIC_ASSERT(sizeof(PontivarTouchEvent) == 40, "PontivarTouchEvent is 40 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarTouchEvent, eventTime) == 24, "eventTime at 24");

/* ---- notification bodies ---- */

#define PONTIVAR_DISCOVER_PWD_LEN 32u

/* Body of notify 2 and 307. */
typedef struct {
    char addrs[PONTIVAR_ADDR_MAX][PONTIVAR_ADDR_LEN];
    char password[PONTIVAR_DISCOVER_PWD_LEN];
    u32 addrNum; /* 0..8 */
    u32 status;  /* lookup result code; 0 after a local decode */
} PontivarDiscoverResult;
NUVI_STATIC_ASSERT(sizeof(PontivarDiscoverResult) == 1064, "PontivarDiscoverResult is 1064 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarDiscoverResult, password) == 1024, "password at 1024");
NUVI_STATIC_ASSERT(offsetof(PontivarDiscoverResult, addrNum) == 1056, "addrNum at 1056");
NUVI_STATIC_ASSERT(offsetof(PontivarDiscoverResult, status) == 1060, "status at 1060");

/* Body of notify 1. */
typedef struct {
    char addr[PONTIVAR_ADDR_LEN];
    char siteName[512];
    u32 remoteSupport;
    u32 terminalType;
} PontivarConnectInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarConnectInfo) == 648, "PontivarConnectInfo is 648 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarConnectInfo, siteName) == 128, "siteName at 128");
NUVI_STATIC_ASSERT(offsetof(PontivarConnectInfo, remoteSupport) == 640, "remoteSupport at 640");

/* Body of notify 6. */
typedef struct {
    u32 isMute;
    u32 isCameraMute;
    u32 volume;
    u32 isSpeakerMute;
    u32 isChairman;
    u32 isBase;
} PontivarRemoteServiceStatus;
NUVI_STATIC_ASSERT(sizeof(PontivarRemoteServiceStatus) == 24, "PontivarRemoteServiceStatus is 24 bytes");

/* Body of notify 24. */
typedef struct {
    u32 hasCam;
    u32 hasMic;
    u32 isSupportDOVI;
    u32 maxVolume;
    u32 isSupportTranscode;
    u32 DOVISwitchStatus;
    u32 DOVIDriverStatus;  /* DOVI usable by this client */
    char serialNumber[32];
    u32 isSupportMirrorControl;   /* image control supported */
    u32 isSupportMultiDetection;
    u32 mirrorControlStatus;      /* image control switched on */
    u32 maxBrightness;
    u32 mirrorSupportAnnotate;
    u32 supportRTPPriority;
    u32 isDOVIDriverError;        /* cleared on every update */
    u32 unused;
} PontivarRemoteDeviceCapabilitys;
NUVI_STATIC_ASSERT(sizeof(PontivarRemoteDeviceCapabilitys) == 92, "PontivarRemoteDeviceCapabilitys is 92 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarRemoteDeviceCapabilitys, serialNumber) == 28, "serialNumber at 28");
NUVI_STATIC_ASSERT(offsetof(PontivarRemoteDeviceCapabilitys, isSupportMirrorControl) == 60, "image control at 60");
NUVI_STATIC_ASSERT(offsetof(PontivarRemoteDeviceCapabilitys, maxBrightness) == 72, "maxBrightness at 72");
NUVI_STATIC_ASSERT(offsetof(PontivarRemoteDeviceCapabilitys, supportRTPPriority) == 80, "RTP priority at 80");
NUVI_STATIC_ASSERT(offsetof(PontivarRemoteDeviceCapabilitys, isDOVIDriverError) == 84, "driver error at 84");

#define PONTIVAR_MIRROR_SCREEN_PAIRS 32u

/* Body of notify 204: 74 u32. */
typedef struct {
    u32 cameraMute;
    u32 micMute;
    u32 volume;
    u32 brightness;
    u32 screenCount;
    u32 projectedScreen;
    u32 annotationState;
    u32 screenshotState;
    u32 screenProperty[PONTIVAR_MIRROR_SCREEN_PAIRS][2];
    u32 homePageState;
    u32 rollBackState;
} PontivarMirrorDeviceStatus;
NUVI_STATIC_ASSERT(sizeof(PontivarMirrorDeviceStatus) == 296, "PontivarMirrorDeviceStatus is 296 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarMirrorDeviceStatus, homePageState) == 288, "homePageState at 288");

/* One local screen: 28 bytes. */
typedef struct {
    u32 linkState;
    u32 x;
    u32 y;
    u32 width;
    u32 height;
    u32 screenType;       /* 0 primary, 1 other */
    u32 screenTypeChoice;
} PontivarScreenCaptureInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarScreenCaptureInfo) == 28, "PontivarScreenCaptureInfo is 28 bytes");

/* Body of notify 33. */
typedef struct {
    u32 format;
    u32 width;
    u32 height;
    u32 dataLen;
    const void *data;
} PontivarSnapshotData;
NUVI_STATIC_ASSERT(sizeof(PontivarSnapshotData) == 24, "PontivarSnapshotData is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarSnapshotData, data) == 16, "data at 16");

/* Body of notify 35. */
typedef struct {
    u32 status; /* 0 success, 1 failure */
    char projectionCode[64];
} PontivarUltrasoundScanResult;
NUVI_STATIC_ASSERT(sizeof(PontivarUltrasoundScanResult) == 68, "PontivarUltrasoundScanResult is 68 bytes");

/* Body of notify 309. */
typedef struct {
    u32 mirrorCtrlType;
    u32 projCtrlType;
    u32 castAuthBits;
    u32 castAuthBitsAgain;
} PontivarCastAuthInfo;
NUVI_STATIC_ASSERT(sizeof(PontivarCastAuthInfo) == 16, "PontivarCastAuthInfo is 16 bytes");

#define PONTIVAR_CERT_FINGERPRINT_LEN 65u /* 64 hex digits and the NUL */

/* Body of error 17: the certificate whose issuer the user must confirm. */
typedef struct {
    u32 verifyResult;     /* 1 when the library's own verification passed */
    char fingerprint[PONTIVAR_CERT_FINGERPRINT_LEN]; /* SHA-256 of the DER leaf, lower-case hex */
    u8 zero1[576 - PONTIVAR_CERT_FINGERPRINT_LEN];
    char issuerCommonName[128];
    char peerAddress[PONTIVAR_ADDR_LEN];             /* the endpoint that presented it */
    u8 zero2[320 - PONTIVAR_ADDR_LEN];
    char subjectCommonName[128];
    char signatureDigest[128];
    char notBefore[128];
    char notAfter[128];
    u32 startYear;
    u32 startMonth;
    u32 startDay;
    u32 endYear;
    u32 endMonth;
    u32 endDay;
} ProjectionClientCertfileIssuerInfo;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientCertfileIssuerInfo) == 1564, "issuer record is 1564 bytes");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, issuerCommonName) == 580, "issuer CN at 580");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, peerAddress) == 708, "peer address at 708");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, subjectCommonName) == 1028, "subject CN at 1028");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, signatureDigest) == 1156, "digest at 1156");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, notBefore) == 1284, "not-before at 1284");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, notAfter) == 1412, "not-after at 1412");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, startYear) == 1540, "start date at 1540");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientCertfileIssuerInfo, endYear) == 1552, "end date at 1552");

/* The record handed to the certificate callback: the issuer record and 20 zero bytes. */
typedef struct {
    ProjectionClientCertfileIssuerInfo issuer;
    u8 zero3[20];
} ProjectionClientCertfileInfo;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientCertfileInfo) == 1584, "certificate record is 1584 bytes");

/* Body of some error notifications (conference refusals, aux refusals, token). */
typedef struct {
    u32 firstWord; /* 0 */
    char text[256]; /* empty */
    u32 status;    /* repeats the error status */
} PontivarErrorRecord;
NUVI_STATIC_ASSERT(sizeof(PontivarErrorRecord) == 264, "PontivarErrorRecord is 264 bytes");

/* ---- reverse control: one input record from the endpoint to the input agent ---- */
#define PONTIVAR_RVRS_TYPE_MOUSE 1
#define PONTIVAR_RVRS_TYPE_KEYBOARD 2
#define PONTIVAR_RVRS_TYPE_TOUCH 3
#define PONTIVAR_RVRS_EVENT_LEN 204u
#define PONTIVAR_RVRS_COORD_MAX 65536 /* rescaled coordinates run from 0 to this */
#define PONTIVAR_RVRS_ACT_WHEEL_UP 21
#define PONTIVAR_RVRS_ACT_WHEEL_DOWN 22
/* Most wheel steps one record may ask for; a larger count is refused whole. */
#define PONTIVAR_RVRS_WHEEL_COUNT_MAX 200
/* 32-bit host-order (little-endian) words; bytes not named are carried unread. */
typedef struct {
    i32 type;        /* 1 mouse, 2 keyboard, 3 touch */
    i32 action;
    i32 reserved0;
    i32 wheelCount;  /* mouse actions 21 and 22: 0..PONTIVAR_RVRS_WHEEL_COUNT_MAX */
    u8 reserved1[24];
    i32 x;           /* mouse: 0..65536 over the desktop; keyboard: printed only */
    i32 y;           /* mouse: 0..65536 over the desktop; keyboard: Linux key code */
    i32 button;      /* 1 left, 2 right, 4 middle */
    u8 reserved2[28];
    i32 touchX;      /* 0..65536 over the primary monitor */
    u8 reserved3[36];
    i32 touchY;      /* 0..65536 over the primary monitor */
    u8 reserved4[76];
    i32 touchKind;   /* 1 single contact; 2, 3 moves only */
} PontivarReverseCtrlEvent;
NUVI_STATIC_ASSERT(sizeof(PontivarReverseCtrlEvent) == PONTIVAR_RVRS_EVENT_LEN, "input record is 204 bytes");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, wheelCount) == 12, "wheel count at 12");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, x) == 40, "x at 40");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, y) == 44, "y at 44");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, button) == 48, "button at 48");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, touchX) == 80, "touch x at 80");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, touchY) == 120, "touch y at 120");
NUVI_STATIC_ASSERT(offsetof(PontivarReverseCtrlEvent, touchKind) == 200, "touch kind at 200");

NUVI_EXTERN_C_END

#endif /* PONTIVAR_TYPES_H */

/*
 * Records and enumerations of the share-service facade: what a caller hands
 * to the controller's requests and what the event handler receives. Records
 * handed to the handler by pointer are valid only during the call; copy what
 * is kept. By-value records are the callee's own copies.
 */
#ifndef SHARE_APP_TYPES_H
#define SHARE_APP_TYPES_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "pontivar_client.h"
#include "pontivar_types.h"

namespace device {
namespace nuvi {

/* Result codes of the facade's int operations. */
enum ShareResultCode : int {
    SHARE_RESULT_OK = 0,
    SHARE_RESULT_LENGTH = 1,       /* a text or buffer length out of range */
    SHARE_RESULT_RANGE = 2,        /* a numeric argument out of range */
    SHARE_RESULT_NO_DATA = 3,      /* a required data pointer is missing */
    SHARE_RESULT_INVALID = 4,      /* invalid call or argument, failed copy or check */
    SHARE_RESULT_REFUSED = 7,      /* refused by the projection client or a platform service */
};

/* Error codes of the share service (param1 of the error notification);
 * the numbers are the projection client's error statuses. */
enum ShareAppErr : int32_t {
    SHARE_ERR_DISCOVER = 0,
    SHARE_ERR_CONNECT = 1,
    SHARE_ERR_DISCONNECT = 2,
    SHARE_ERR_PLAY = 3,
    SHARE_ERR_STOP = 4,
    SHARE_ERR_VERIFY_CERTIFICATE = 17,
    SHARE_ERR_SNAPSHOT = 33,
    SHARE_ERR_REVERSE_CTRL_UNAVAILABLE = 42, /* no input agent: the endpoint cannot drive this computer */
    SHARE_ERR_MEDIA_CAPTURE = 439,
};

/* Share status of the projection client (notification 20): 2 the endpoint
 * stopped the share, 3 the connection ended, 4 the control channel broke
 * and a reconnection runs, 5 the reconnection brought the session back;
 * others are passed on. */
enum ShareAppServerStatus : int32_t {
    SHARE_STATUS_STOP_SHARE = 2,
    SHARE_STATUS_DISCONNECT = 3,
    SHARE_STATUS_RECONNECTING = 4,
    SHARE_STATUS_RECONNECTED = 5,
};

/* The endpoint's conference state (0 no meeting, 1 in a meeting) and its
 * auxiliary state; further values come from the projection client. */
enum ConfSate : int32_t {};
enum AuxState : int32_t {};

/* A local screen: 0 the primary screen, 1 the second screen. */
enum ShareAppScreenType : int32_t {
    SHARE_SCREEN_PRIMARY = 0,
    SHARE_SCREEN_SECOND = 1,
};

/* Pixel format of a snapshot, 0 to 9, as the projection client defines it. */
enum ShareAppRawFormat : int32_t {};
/* Cursor-shape mode; the projection client accepts 0, 252, 253 and 255. */
enum ShareMouseShape : int32_t {};
/* Local device type; the projection client accepts only 0. */
enum ShareDeviceType : int32_t {};
/* Hardware or software encoding. */
enum ShareEncodeMode : int32_t {};

/* ---- records passed by the caller ---- */

struct SharePolicy {
    int32_t shareQuality = 0; /* 0 to 2 */
    bool shareAudio = false;  /* share the computer's sound */
    bool isCompatibility = false;
};

struct LogInfo {
    std::string logPath;      /* log folder, at most 225 characters */
    int32_t logLevel = 0;     /* 0 to 4 */
    bool enable = false;
};

struct ShareTlsInfo {
    std::string caCertPath;     /* at most 511 characters */
    std::string clientCertPath; /* at most 511 characters */
    int32_t verifyMode = 1;     /* 0 to 3; 1 verifies the endpoint */
};

struct PontivarInfo {
    int32_t shareType = 0;   /* 0 or 1 */
    int32_t monitorType = 0; /* 0 or 1 */
};

/* One local screen. */
struct ShareAppScreenInfo {
    int32_t linkState;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t screenType;
    int32_t screenTypeChoice;
};
static_assert(sizeof(ShareAppScreenInfo) == 28, "ShareAppScreenInfo is 28 bytes");

/* The name of an application channel: at most 127 characters. */
using PontivarAppTableKey = ::PontivarAppTableKey;
using PontivarAppMsg = ::PontivarAppMsg;
using PontivarAppMsgCallback = ::PontivarAppMsgCallback;

/* A native window; carried, never read. */
struct HwndInfo {
    uint64_t hwnd = 0;
};

/* ---- records handed to the event handler ---- */

/* The endpoint a connection reached. */
struct DeviceInfo {
    std::string address;
    std::string siteName;
    int32_t isSupportRemote = 0;
    int32_t terminalType = 0;
};

/* A discovery or address-resolution result. */
struct DiscoverResult {
    int status = 0;
    std::string connPwd;
    std::list<std::string> addressList;
};

struct RemoteScreenProperty {
    int32_t index;
    int32_t screenProperty;
};

enum { REMOTE_SCREEN_PROPERTY_MAX = 128 };

/* The endpoint's device, meeting and mirror state. */
struct RemoteServiceStatus {
    int32_t isMute;
    int32_t isCameraMute;
    int32_t volume;
    int32_t isSpeakerMute;
    int32_t isChairman;
    int32_t isBase;
    int32_t brightness;
    int32_t screenNum;
    int32_t mirrorProjectScreen;
    int32_t homePageState;
    int32_t rollBackState;
    int32_t annotationState;
    int32_t screenshotState;
    RemoteScreenProperty screenProperty[REMOTE_SCREEN_PROPERTY_MAX];
};
static_assert(sizeof(RemoteServiceStatus) == 1076, "RemoteServiceStatus is 1076 bytes");

/* Masks of OnRemoteServiceStatusChangedNotify: the one field that carries a value. */
enum RemoteStatusMask : int {
    REMOTE_STATUS_MIC_MUTE = 1,
    REMOTE_STATUS_CAMERA_MUTE = 2,
    REMOTE_STATUS_VOLUME = 4,
    REMOTE_STATUS_SPEAKER_MUTE = 8,
    REMOTE_STATUS_CHAIRMAN = 16,
};

/* The projection client's capability record, handed over as it is. */
using RemoteDeviceCapabilitys = ::PontivarRemoteDeviceCapabilitys;

/* A finished screen snapshot; data is owned by the projection client. */
struct ShareAppSnapshot {
    int32_t screenType;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t dataLen;
    const void *data;
};

struct ViewSize {
    int32_t width;
    int32_t height;
};
static_assert(sizeof(ViewSize) == 8, "ViewSize is 8 bytes");

/* One entry of the nearby search; only deviceName is filled. */
struct RemoteDeviceInfo {
    std::string deviceId;
    std::string deviceName;
    std::string address;
    std::string deviceType;
    std::string extra;
};

struct CertTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

/* The certificate whose check failed. fingerprint (SHA-256 of the DER
 * certificate, 64 lower-case hex digits) and address (the endpoint that
 * presented it) are what a caller pins with SetTrustedCertificate. */
struct CertInfo {
    std::string subject;
    std::string issuer;
    CertTime validFrom{};
    CertTime validTo{};
    std::string fingerprint;
    std::string address;
};

/* One cast client of the authorisation list. */
struct ShareAppCastClientInfo {
    uint32_t clientID = 0;
    std::string clientName;
    uint32_t clientType = 0;
    uint32_t mirrorAuthValue = 0;
    uint32_t projectionAuthValue = 0;
    uint32_t serviceStatus = 0;
};

/* A cast authorisation change: word 0 the request type, word 2 the
 * mirror authorisation bits; words 1 and 3 are carried unread. */
struct ShareAppCastAuthInfo {
    uint32_t requestType;
    uint32_t word1;
    uint32_t mirrorAuthValue;
    uint32_t word3;
};
static_assert(sizeof(ShareAppCastAuthInfo) == 16, "ShareAppCastAuthInfo is 16 bytes");

}  // namespace nuvi
}  // namespace device

#endif /* SHARE_APP_TYPES_H */

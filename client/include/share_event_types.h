/*
 * Records and enumerations of the share-service facade's events, as far as
 * the graphical program's notification interface passes them on. They
 * belong to the facade (libpontivar_wrapper); they live here until the
 * facade's event header carries them, and then this file only includes it.
 * Pointer arguments refer to records the caller owns for the duration of
 * one call; by-value records are the callee's own copies.
 */
#ifndef SHARE_EVENT_TYPES_H
#define SHARE_EVENT_TYPES_H

#include <cstdint>
#include <list>
#include <string>

#include "pontivar_types.h"

namespace device {
namespace nuvi {

/* Error codes of the share service; the facade names its codes, the
 * numbers are the facade's error numbers. */
enum ShareAppErr : int32_t {};

/* The endpoint's conference state (0 no meeting, 1 in a meeting) and its
 * auxiliary state; further values come from the projection client. */
enum ConfSate : int32_t {};
enum AuxState : int32_t {};

/* A local screen: 0 the primary screen, 1 the second screen. */
enum ShareAppScreenType : int32_t {};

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

/* The projection client's capability record, handed over as it is. */
using RemoteDeviceCapabilitys = ::PontivarRemoteDeviceCapabilitys;

struct CertTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

/* The certificate whose issuer check failed. */
struct CertInfo {
    std::string subject;
    std::string issuer;
    CertTime validFrom{};
    CertTime validTo{};
};

struct ViewSize {
    int32_t width;
    int32_t height;
};
static_assert(sizeof(ViewSize) == 8, "ViewSize is 8 bytes");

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

/* A finished screen snapshot; data is owned by the projection client. */
struct ShareAppSnapshot {
    int32_t screenType;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t dataLen;
    const uint8_t *data;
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

#endif /* SHARE_EVENT_TYPES_H */

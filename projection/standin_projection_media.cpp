// Stand-in for the projection media side until it is built.
#include "standin_projection_media.h"

#include <cstring>

#include "media_client.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "secbnd.h"

// Xlib's macros (Bool, Status, None, ...) come after every other header.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback) {}

void ProjectionClientReverseCtrlUninit(void) {}

void FlowCtrlInit(void) {}

u32 ProjectionClientRegisterDiagnosisItems(void)
{
    return 0;
}

bool IsSupportDovi(void)
{
    return false;
}

u8 ProjectionClientMonitorCursorShapeSupport(u32)
{
    return 0;
}


/* pending: syncMirrorRequest */
void syncMirrorRequest(u32 code)
{
    PC_LOG(PC_LOG_ERR, "zirBasic is null.");
    (void)code;
}

void ProjectionMirrorRequestIFrame(void) {}

void ProjectionMirrorRequestResetMilticast(void) {}

void ProjectionMirrorRequestSyncServerAbility(void) {}

#define PC_MEDIA_HANDLER(name)                                          \
    u32 name(u32 msgId, const void *, u32)                              \
    {                                                                   \
        PC_LOG(PC_LOG_WARN, "%s not available (msg %u)", #name, msgId); \
        return PC_MEDIA_NOT_AVAILABLE;                                  \
    }

PC_MEDIA_HANDLER(StartMirrorControl)
PC_MEDIA_HANDLER(StopMirrorControl)
PC_MEDIA_HANDLER(BindRender)
PC_MEDIA_HANDLER(UnBindRender)
PC_MEDIA_HANDLER(MirrorControl)
PC_MEDIA_HANDLER(MirrorSwitchScreen)
PC_MEDIA_HANDLER(MirrorRollback)
PC_MEDIA_HANDLER(MirrorBackHomePage)
PC_MEDIA_HANDLER(SetRemoteBrightness)
PC_MEDIA_HANDLER(MirrorAnnotation)
PC_MEDIA_HANDLER(BeginSyncDoviStatus)

void CloseMirrorSession(void) {}

void DeleteMirrorSession(void) {}

void ProjectionClientReverseCtrlStop(void) {}


void InitMirrorCastCapabilities(void) {}

void MirrorCastCapabilities(const JsonPontivarMediaCapabilitys *) {}

void SyncMirrorCaps31005(void) {}

const ZirMirrorCastBlock *GetZirMirrorCastBlock(void)
{
    return nullptr;
}

u32 MirrorCastRequest(u32)
{
    return 1;
}




void ProjectionClientReverseCtrlNotify(const u8 *, u32 length)
{
    PC_LOG(PC_LOG_WARN, "reverse control input not available, len %u", length);
}

void ProjectionClientMulticastInspectResult(const u8 *, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "multicast inspect result not taken, len %u", length);
}

void RemoteDeviceStatusNotice(const u8 *, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "remote device status notice not taken, len %u", length);
}

void BoardNoticeDevicesStatus(const u8 *, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "board devices status not taken, len %u", length);
}

void ProjectionClientAnnotationStates(const u8 *, u32, u32, u32) {}

u32 FlowCtrlBandWidthCalc(u32, u32 *bandwidth)
{
    if (bandwidth != nullptr) {
        *bandwidth = 0;
    }
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 FlowCtrlStart(u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 FlowCtrlStop(void)
{
    return 0;
}

u32 ParseDeviceInfoImageControl(const Json::Value &, PontivarRemoteDevCapParse *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

// What the key app uses: nothing of it exists here yet.
void ProjectionClientReverseCtrlStart(void) {}

/* pending: the mirror-cast block */
void ProjectionClientInitMirrorBasic(void) {}

u32 RegisterRequestIframeCallBack(ProjectionRequestIframeCallback)
{
    return 0;
}



void MirrorCaps31005(const u8 *, u32, u32, u32) {}

void MirrorCaps40004(const u8 *, u32, u32, u32) {}

void MirrorStartChannel(void) {}

void AppSyncDoviStatus(u32) {}

// ---- Share and encoder control ----


void ProjectionStartMirrorCastErrorReason(u32 reason)
{
    PC_LOG(PC_LOG_WARN, "media: mirror cast error reason %u, no mirror cast here", reason);
}

void ProjectionBoardNoticeImageCtlNeedClickTrust(const u8 *, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "board trust click notice not taken, len %u", length);
}

/* The X server's monitors, while no screen source of the media-control
 * server lists them. */
namespace {

constexpr u32 kScreenLinked = 1;
constexpr u32 kScreenPrimary = 0;
constexpr u32 kScreenExtended = 1;
constexpr u32 kScreenChoiceDefaultPicture = 2;  // no snapshots here, so no live thumbnail
constexpr int kRandrMonitorsMajor = 1;
constexpr int kRandrMonitorsMinor = 5;

bool HasRandrMonitors(Display *display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) {
        return false;
    }
    return major > kRandrMonitorsMajor || (major == kRandrMonitorsMajor && minor >= kRandrMonitorsMinor);
}

}  // namespace

u32 StandinXrandrScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity)
{
    if (list == nullptr) {
        return PC_MEDIA_NOT_AVAILABLE;
    }
    for (u32 i = 0; i < capacity; ++i) {
        list[i] = PontivarScreenCaptureInfo{};
    }
    // A connection of its own for each question: the answer is the X
    // server's current one, and no other thread shares the connection.
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        PC_LOG(PC_LOG_WARN, "screen list: no display");
        return PC_MEDIA_NOT_AVAILABLE;
    }
    if (!HasRandrMonitors(display)) {
        PC_LOG(PC_LOG_WARN, "screen list: no RandR monitors");
        XCloseDisplay(display);
        return PC_MEDIA_NOT_AVAILABLE;
    }
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr) {
        count = 0;
    }
    int primary = 0;  // the first monitor when none is marked primary
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            primary = i;
            break;
        }
    }
    u32 n = 0;
    for (int i = 0; i < count && n < capacity; ++i) {
        PontivarScreenCaptureInfo &entry = list[n++];
        entry.linkState = kScreenLinked;
        entry.x = static_cast<u32>(monitors[i].x);
        entry.y = static_cast<u32>(monitors[i].y);
        entry.width = static_cast<u32>(monitors[i].width);
        entry.height = static_cast<u32>(monitors[i].height);
        entry.screenType = i == primary ? kScreenPrimary : kScreenExtended;
        entry.screenTypeChoice = kScreenChoiceDefaultPicture;
        PC_LOG(PC_LOG_INFO, "X screen info %d %d %d %d %d %d %d",
               static_cast<i32>(entry.linkState), static_cast<i32>(entry.x), static_cast<i32>(entry.y),
               static_cast<i32>(entry.width), static_cast<i32>(entry.height), static_cast<i32>(entry.screenType),
               static_cast<i32>(entry.screenTypeChoice));
    }
    if (monitors != nullptr) {
        XRRFreeMonitors(monitors);
    }
    XCloseDisplay(display);
    // Every active monitor is linked; the configuration keeps the display
    // screen only while there are two or more.
    ProjectionClientSetScreenNum(static_cast<u32>(count));
    return 0;
}


// Stand-in for the projection media side until it is built.
#include "standin_projection_media.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "secbnd.h"

// Xlib's macros (Bool, Status, None, ...) come after every other header.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

u32 ProjectionClientInitMediaService(void)
{
    return 0;
}

void ProjectionClientUninitMediaService(void) {}

u32 RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback)
{
    return 0;
}

u32 RegisterScreenSizeChangeNotifyCallBack(ProjectionScreenSizeChangeCallback)
{
    return 0;
}

u32 ProjectionClientStartScreenSizeTimer(void)
{
    return 0;
}

void StopScreenSizeCheckTimer(void) {}

void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback) {}

void ProjectionClientReverseCtrlUninit(void) {}

void FlowCtrlInit(void) {}

u32 ProjectionClientRegisterDiagnosisItems(void)
{
    return 0;
}

u32 GetLocalIpList(char (*list)[PC_LOCAL_IP_LEN], u32 capacity)
{
    if (list == nullptr || capacity == 0) {
        return 0;
    }
    struct ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) {
        return 0;
    }
    u32 n = 0;
    for (struct ifaddrs *it = all; it != nullptr && n < capacity; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {0};
        const auto *in = reinterpret_cast<const struct sockaddr_in *>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr || std::strncmp(text, "127", 3) == 0) {
            continue;
        }
        if (strcpy_s(list[n], PC_LOCAL_IP_LEN, text) == 0) {
            ++n;
        }
    }
    freeifaddrs(all);
    return n;
}

u32 ProjectionClientGetDeviceType(void)
{
    return PC_LOCAL_DEVICE_TYPE;
}

bool CheckIsSupportH264Hw(void)
{
    return false;
}

u32 ProjectionClientSupportHwH264(u32 *out)
{
    if (out == nullptr) {
        return PC_MEDIA_NOT_AVAILABLE;
    }
    *out = 0;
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

// No video stream exists yet, so there is nothing to recreate.
u32 UpdateDisplayScreen(void)
{
    return 0;
}

u32 StartMediaStream(u32 kind)
{
    PC_LOG(PC_LOG_WARN, "media stream %u not available", kind);
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 StopMediaStream(u32)
{
    return 0;
}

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

u32 ProjectionClientCapGetScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity)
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
        PC_LOG(PC_LOG_WARN, "ProjectionClientCapGetScreenInfo: no display");
        return PC_MEDIA_NOT_AVAILABLE;
    }
    if (!HasRandrMonitors(display)) {
        PC_LOG(PC_LOG_WARN, "ProjectionClientCapGetScreenInfo: no RandR monitors");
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
        PC_LOG(PC_LOG_INFO, "ProjectionClientCapGetScreenInfo info %d %d %d %d %d %d %d",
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

u32 ProjectionClientCapSnapshotScreen(i32, i32, i32, u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 SwitchUltrasoundScan(u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientCapSwitchAudioDev(u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

void ProjectionMirrorRequestIFrame(void) {}

void ProjectionMirrorRequestResetMilticast(void) {}

void ProjectionMirrorRequestSyncServerAbility(void) {}

void ProjectionClientSetScrnSizeCallBack(void *) {}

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

namespace {
u32 g_mediaChannelOpen = 0;  // set by ProjectionClientOpenMediaChannel; atomic accesses
}  // namespace

u32 ProjectionClientCloseMediaChannel(void)
{
    __atomic_store_n(&g_mediaChannelOpen, 0u, __ATOMIC_RELEASE);
    return 0;
}

u32 ProjectionClientSetMouseShape(u32 mode)
{
    PC_LOG(PC_LOG_WARN, "cursor shape %u not available", mode);
    return PC_MEDIA_NOT_AVAILABLE;
}

bool IsOPS(void)
{
    constexpr u32 kOpsFirst = 0xEEEEECu;
    constexpr u32 kOpsLast = 0xEEEEEEu;
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpManager is null.");
        return false;
    }
    return http->terminalType >= kOpsFirst && http->terminalType <= kOpsLast;
}

void UpdateCustomFormat(void) {}

void ProjectionClientSetUINTEncyptMode(u32) {}

void ProjectionClientResetRemotePort(u32) {}

void ProjectionClientResetDisplayMode(u32) {}

void SetCryptoMode(u32) {}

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

void ProjectionClientFreeFrameRateTimer(void) {}

u32 GetActualEncodeParams(u32, u8 *, u8 *, ProjectionClientEncScreenInfo *)
{
    return 1;
}

i32 GetStreamId(u32)
{
    return -1;
}

void ProjectionUpdateLocalRTPAddress(void) {}

void ParseRTCPRecvJson(const char *, u32, u32 *) {}

u32 DealCapabilityByTerminalType(u32)
{
    return 0;
}

void DealCapabilityByTcpMsg(const PontivarRemoteDeviceCapabilitys *record)
{
    if (record != nullptr) {
        (void)ProjectionNotifyRemoteDeviceCapabilitiesResult(record, sizeof(*record));
    }
}

u32 ProjectionClientUpdateMediaChannel(u32, u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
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

u32 WriteDoviCapsParam(u32, const ProjectionDoviReqInfo *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientSetDoviCommonCaps(void)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 StopAndFreeVirtualDisplayStream(void)
{
    return 0;
}

u32 CreatAndStartVirtualDisplayStream(void)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 CreateAndStartVirtualPicStream(u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientOpenDoviChannel(u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientCloseDoviChannel(u32)
{
    return 0;
}

void SetVirtualCamDefaultImage(void) {}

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

u32 ParseFramerateJson(const char *, u32, u32 *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ParseNetLossJson(const char *, u32, u32 *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

void SetSwitchPicFunc(u32 (*)(void)) {}

u32 ProjectionClientCreateDoviSession(void)
{
    return 0;
}

u32 IProjectionVDevice::Enable()
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 IProjectionVDevice::Disable()
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 IProjectionVDevice::GetStatus() const
{
    return __atomic_load_n(&status_, __ATOMIC_ACQUIRE);
}

void IProjectionVDevice::SetStatus(u32 status)
{
    __atomic_store_n(&status_, status, __ATOMIC_RELEASE);
}

ProjectionVDevManager *ProjectionVDevManager::GetInst()
{
    static ProjectionVDevManager inst;
    return &inst;
}

u32 ProjectionVDevManager::Init()
{
    return 0;
}

void ProjectionVDevManager::Uninit() {}

void ProjectionVDevManager::Update() {}

IProjectionVDevice *ProjectionVDevManager::GetCamera()
{
    return &camera_;
}

IProjectionVDevice *ProjectionVDevManager::GetMic()
{
    return &mic_;
}

u32 ParseDeviceInfoImageControl(const Json::Value &, PontivarRemoteDevCapParse *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

// What the key app uses: nothing of it exists here yet.
void ProjectionSetIsSupportHid(u32 flag)
{
    PC_LOG(PC_LOG_INFO, "set isSupportHid %d", static_cast<int>(flag));
}

void ProjectionClientReverseCtrlStart(void) {}

u32 RegisterRequestIframeCallBack(ProjectionRequestIframeCallback)
{
    return 0;
}

u32 ProjectionClientSetLocalVideoCaps(void)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 GetLocalVideoCaps(void *, u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientCreateSession(const void *, void *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientForceSendIFrame(u32)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

bool IsFlowCtrl(const void *)
{
    return false;
}

u32 ProjectionClientMediaSetCommonCaps(u32 mediaSessionId, const void *codecInfo, u32 *flags, u32 confState)
{
    if (codecInfo == nullptr || flags == nullptr) {
        return PC_MEDIA_NOT_AVAILABLE;
    }
    *flags = 0;  // no encoder whose parameters could be reported
    PC_LOG(PC_LOG_INFO, "media: common caps taken, media %u conf %u", mediaSessionId, confState);
    return 0;
}

u32 IsMouseIndependent(const void *, u32 *)
{
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientOpenMediaChannel(u32 mediaSessionId, u32 meetingStatus)
{
    // Only the channel's state: its streams would come from the media-control
    // client, which makes none here, so nothing is captured or sent.
    __atomic_store_n(&g_mediaChannelOpen, 1u, __ATOMIC_RELEASE);
    PC_LOG(PC_LOG_INFO, "media: channel marked open, media %u meeting %u, no streams", mediaSessionId, meetingStatus);
    return 0;
}

u32 ProjectionClientStartRealtimeFrameTimer(void)
{
    return 0;  // nothing to time without an encoder
}

void ProjectionClientCapUpdateVidCodecParam(void) {}

void MirrorCaps31005(const u8 *, u32, u32, u32) {}

void MirrorCaps40004(const u8 *, u32, u32, u32) {}

void MirrorStartChannel(void) {}

void AppSyncDoviStatus(u32) {}

// ---- Share and encoder control ----

u32 ProjectionClientGetLocalCapsForTrans(ZirInLocalVideoCapS *)
{
    PC_LOG(PC_LOG_WARN, "media: local caps for trans not available");
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientMediaChannelIsOpen(void)
{
    return __atomic_load_n(&g_mediaChannelOpen, __ATOMIC_ACQUIRE);
}

u32 ProjectionClientFlowControl(u32 mediaSessionId, u32 bitRate, u32 confState)
{
    PC_LOG(PC_LOG_WARN, "media: flow control media %u rate %u conf %u not available", mediaSessionId, bitRate,
           confState);
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientFrameControl(u32 mediaSessionId, u32 frameRate, u32 confState)
{
    PC_LOG(PC_LOG_WARN, "media: frame control media %u rate %u conf %u not available", mediaSessionId, frameRate,
           confState);
    return PC_MEDIA_NOT_AVAILABLE;
}

u32 ProjectionClientMtuControl(u32 mtu)
{
    PC_LOG(PC_LOG_INFO, "media: mtu %u", mtu);
    return 0;
}

void ProjectionSetMouseHiddenState(u32 state)
{
    PC_LOG(PC_LOG_INFO, "media: mouse hidden state %u", state);
}

void ProjectionStartMirrorCastErrorReason(u32 reason)
{
    PC_LOG(PC_LOG_WARN, "media: mirror cast error reason %u, no mirror cast here", reason);
}

void ProjectionBoardNoticeImageCtlNeedClickTrust(const u8 *, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "board trust click notice not taken, len %u", length);
}

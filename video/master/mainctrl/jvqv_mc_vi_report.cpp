/*
 * Input reports of the device manager: an input plugged in or out (a copy
 * of the device manager's port record in an engine buffer) and an input's
 * picture format. Each brings the port table up to date and goes north as
 * a notification; one that cannot be sent waits for the next Init. VCTL
 * thread only; the tables are not locked.
 */
#include <cstring>

#include "mc_internal.h"
#include "nuvi_video_vdm.h"
#include "secbnd.h"

namespace {

constexpr u32 kEvViPlugState = 0x66;
constexpr u32 kEvViPixelInfo = 0x67;
constexpr u32 kPortTypeCamera = 6;
constexpr u32 kPortTypeRestore11 = 11;
constexpr u32 kPortTypeRestore16 = 16;
constexpr u32 kPortTypePtzf22 = 22;
constexpr i32 kCamCtrlTypeControllable = 1;
constexpr size_t kDeviceNameMax = 64;
constexpr u32 kColorSpaceNum = 4;
constexpr u32 kColorDepthNum = 6;

// The device manager's input format record, 56 bytes.
struct VideoVdmInPortInfo {
    u32 port;
    u32 stmNo;
    u32 portType;
    u32 deviceId;
    u32 status;
    u32 colorSpace;  // index 0..3
    u32 colorDepth;  // index 0..5
    u32 camCtrlPtzfCap;
    u32 width;
    u32 height;
    u32 fps;
    i32 posX;
    i32 posY;
    u8 isProgressive;
    u8 pad[3];
};
static_assert(sizeof(VideoVdmInPortInfo) == 56, "VideoVdmInPortInfo is 56 bytes");
static_assert(sizeof(VideoVdmInPortInfo) == sizeof(VdmViFormatRecord), "the device manager's record");
static_assert(offsetof(VideoVdmInPortInfo, status) == offsetof(VdmViFormatRecord, plugStatus), "status at 16");
static_assert(offsetof(VideoVdmInPortInfo, width) == offsetof(VdmViFormatRecord, width), "width at 32");
static_assert(offsetof(VideoVdmInPortInfo, posY) == offsetof(VdmViFormatRecord, posY), "posY at 48");

void *BufferOf(const JVQV_S_MESSAGE *msg)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(msg->ulParam1));
}

void GiveBack(const JVQV_S_MESSAGE *msg)
{
    (void)JVQV_ReturnBuffer(BufferOf(msg), msg->ulParam2, JVQV_BUFFER_MSG);
}

void PortNameFailed(const char *name)
{
    JVQV_DEBUG_LOG("strcpy_s portName fail! portName %s", name);
    MC_ERR_TRACE("strcpy_s portName fail! portName %s", name);
    MC_LOG_ERR("strcpy_s portName fail! portName %s", name);
}

void CopyPortName(char (&to)[kDeviceNameMax], const char *from)
{
    if (strcpy_s(to, sizeof(to), from) != 0) {
        PortNameFailed(from);
    }
}

void NotifyIn(u32 event, const NuviVideoInPortInfo &record)
{
    if (VideoSendNotifyMsg(event, 0, 0, &record, sizeof(record)) != VIDEO_OK) {
        (void)VideoAddPendingNotify(event, &record, sizeof(record));
    }
}

// Index of the first set flag, n when none is.
u32 FirstSet(const u8 *flags, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        if (flags[i] != 0) {
            return i;
        }
    }
    return n;
}

bool KnownAngle(u32 angle)
{
    return angle == 0 || angle == 90 || angle == 180 || angle == 270;
}

// The checks of both reports: 0 when the port may be handled.
bool PortUsable(u32 port, const char *func, bool warnUnsupported)
{
    if (port >= VIDEO_IN_PORT_NUM) {
        MC_LOG_ERR("%s error ViPortID[%d] ", func, static_cast<int>(port));
        return false;
    }
    if (g_inPortManager[port].inUse == 0) {
        if (warnUnsupported) {
            MC_WARN_TRACE("ViPortID[%d] is not supported!", static_cast<int>(port));
        } else {
            MC_LOG_ERR("ViPortID[%d] is not supported!", static_cast<int>(port));
        }
        return false;
    }
    return true;
}

void PlugHook(u32 port, u32 state, const NuviVideoInPortInfo &info, const char *deviceName)
{
    const bool camera = info.videoPortType == static_cast<i32>(kPortTypeCamera);
    if (state == 1) {
        if (camera) {
            (void)VideoNotifyVdmViPlugInfo(port, 1, deviceName);
        }
    } else if (info.camCtrlPortType == kCamCtrlTypeControllable && info.linkState == 0) {
        (void)VideoNotifyVdmViPlugInfo(port, 0, deviceName);
    } else if (camera) {
        (void)VideoNotifyVdmViPlugInfo(port, static_cast<u32>(info.linkState), deviceName);
    }
}

// The device manager's 193-byte name, bounded and cut to what a port name holds.
void TakeDeviceName(u32 port, const VideoVdmViInfo &vi, char (&name)[VDM_PORT_NAME_LEN])
{
    const size_t len = strnlen(vi.portName, sizeof(vi.portName) - 1);
    std::memcpy(name, vi.portName, len);
    name[len] = '\0';
    if (len > kDeviceNameMax) {
        MC_LOG_ERR("ViPortID[%d] deviceName is invalid len %d, deviceName %s", static_cast<int>(port),
                   static_cast<int>(len), name);
        name[kDeviceNameMax - 1] = '\0';
    }
}

}  // namespace

void JVQV_DeviceViPlugStatus(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        MC_NULL_TRACE(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return;
    }
    if (msg->ulParam2 != sizeof(VideoVdmViInfo)) {
        MC_LOG_ERR("Invaild len[%u] VideoVdmViInfo size[%zu]", msg->ulParam2, sizeof(VideoVdmViInfo));
        GiveBack(msg);
        return;
    }
    VideoVdmViInfo vi;
    std::memcpy(&vi, BufferOf(msg), sizeof(vi));
    GiveBack(msg);
    const u32 port = msg->usSubMsgID;
    if (!PortUsable(port, "JVQV_DeviceViPlugStatus", false)) {
        return;
    }
    VideoInPortEntry &entry = g_inPortManager[port];
    NuviVideoInPortInfo &info = entry.info;
    const u32 state = vi.plugStatus;
    if (state == 1) {
        info.linkState = 1;
    } else {
        info.linkState = 0;
        if (info.videoPortType == static_cast<i32>(kPortTypeRestore11) ||
            info.videoPortType == static_cast<i32>(kPortTypeRestore16)) {
            info = g_inPortCfgInfo[port];
        }
    }
    char deviceName[VDM_PORT_NAME_LEN];
    TakeDeviceName(port, vi, deviceName);
    PlugHook(port, state, info, deviceName);
    bool nameTaken = false;
    if (state == 1 && deviceName[0] != '\0') {
        nameTaken = strcpy_s(info.deviceName, sizeof(info.deviceName), deviceName) == 0;
        if (!nameTaken) {
            PortNameFailed(deviceName);
        }
    } else if (state == 0) {
        CopyPortName(info.deviceName, g_inPortCfgInfo[port].deviceName);
    }
    char uniqueName[VDM_UNIQUE_NAME_LEN + 1] = {};
    std::memcpy(uniqueName, vi.uniqueName, sizeof(vi.uniqueName));
    if (state == 1 && uniqueName[0] != '\0') {
        if (strcpy_s(entry.uniqueName, sizeof(entry.uniqueName), uniqueName) != 0) {
            JVQV_DEBUG_LOG("strcpy_s uniqueName fail! uniqueName %s", uniqueName);
            MC_ERR_TRACE("strcpy_s uniqueName fail! uniqueName %s", uniqueName);
            MC_LOG_ERR("strcpy_s uniqueName fail! uniqueName %s", uniqueName);
        }
    } else if (state == 0) {
        std::memset(entry.uniqueName, 0, sizeof(entry.uniqueName));
    }
    NuviVideoInPortInfo record;
    std::memset(&record, 0, sizeof(record));
    record.videoPort = port;
    CopyPortName(record.deviceName, nameTaken ? deviceName : info.deviceName);
    record.stmNo = vi.id;
    record.linkState = static_cast<i32>(state);
    record.videoPortType = info.videoPortType;
    record.isSupportPrivacyCover = info.isSupportPrivacyCover;
    record.isSupportOpenness = info.isSupportOpenness;
    record.ptzfCap = info.ptzfCap;
    MC_LOG_INFO("viPortPlusInfo state[%d] port[%u] portType[%d] ptzf[0x%x]", static_cast<int>(state), port,
                static_cast<int>(record.videoPortType), record.ptzfCap);
    NotifyIn(kEvViPlugState, record);
    JVQV_DEBUG_LOG("ViPlugReport, msgid[%u] port[%u] val[%u] name[%s], isSupportCamCover[%d]",
                   static_cast<u32>(msg->usMsgID), port, state, record.deviceName,
                   static_cast<int>(record.isSupportPrivacyCover));
    MC_INFO_TRACE("ViPlugReport, msgid[%u] port[%u] val[%u] name[%s], isSupportCamCover[%d]",
                  static_cast<u32>(msg->usMsgID), port, state, record.deviceName,
                  static_cast<int>(record.isSupportPrivacyCover));
    MC_LOG_INFO("ViPlugReport, msgid[%u] port[%u] val[%u] name[%s], isSupportCamCover[%d]",
                static_cast<u32>(msg->usMsgID), port, state, record.deviceName,
                static_cast<int>(record.isSupportPrivacyCover));
}

void JVQV_DeviceViPortInfo(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        MC_NULL_TRACE(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return;
    }
    if (msg->ulParam2 != sizeof(VideoVdmInPortInfo)) {
        MC_LOG_ERR("Invaild len[%u] VideoVdmInPortInfo size[%zu]", msg->ulParam2, sizeof(VideoVdmInPortInfo));
        MC_ERR_TRACE("memcpy_sp fail!");
        GiveBack(msg);
        return;
    }
    VideoVdmInPortInfo vdm;
    std::memcpy(&vdm, BufferOf(msg), sizeof(vdm));
    GiveBack(msg);
    NuviVideoInPortInfo record;
    std::memset(&record, 0, sizeof(record));
    record.videoPort = vdm.port;
    record.stmNo = vdm.stmNo;
    record.videoPortType = static_cast<i32>(vdm.portType);
    record.cameraDeviceType = vdm.deviceId;
    record.linkState = static_cast<i32>(vdm.status);
    record.ptzfCap = vdm.camCtrlPtzfCap;
    record.width = vdm.width;
    record.height = vdm.height;
    record.fps = vdm.fps;
    record.x = vdm.posX;
    record.y = vdm.posY;
    record.isProgressive = vdm.isProgressive;
    if (vdm.colorSpace < kColorSpaceNum) {
        record.colorSpaceFlag[vdm.colorSpace] = 1;
    }
    if (vdm.colorDepth < kColorDepthNum) {
        record.colorDepthFlag[vdm.colorDepth] = 1;
    }
    const u32 port = msg->usSubMsgID;
    if (!PortUsable(port, "JVQV_DeviceViPortInfo", true)) {
        return;
    }
    VideoInPortEntry &entry = g_inPortManager[port];
    NuviVideoInPortInfo &info = entry.info;
    entry.param.width = record.width;
    entry.param.height = record.height;
    info.stmNo = record.stmNo;
    info.width = record.width;
    info.height = record.height;
    info.fps = record.fps;
    info.x = record.x;
    info.y = record.y;
    info.isProgressive = record.isProgressive;
    info.linkState = record.linkState;
    if (KnownAngle(record.angle)) {
        info.angle = record.angle;
    } else {
        MC_LOG_ERR("Invaild NuviVideoRotationAngle[%d] ", static_cast<int>(record.angle));
        info.angle = 0;
    }
    std::memcpy(info.colorSpaceFlag, record.colorSpaceFlag, sizeof(info.colorSpaceFlag));
    std::memcpy(info.colorDepthFlag, record.colorDepthFlag, sizeof(info.colorDepthFlag));
    info.cameraDeviceType = record.cameraDeviceType;
    const bool controllable = info.camCtrlPortType == kCamCtrlTypeControllable && record.width != 0 &&
                              record.height != 0;
    if (controllable) {
        (void)VideoNotifyVdmViPlugInfo(port, static_cast<u32>(info.linkState), "");
    }
    record.videoPortType = info.videoPortType;
    CopyPortName(record.deviceName, info.deviceName);
    record.physicType = info.physicType;
    record.streamType = info.streamType;
    record.camCtrlPortType = info.camCtrlPortType;
    record.mutexGroup = info.mutexGroup;
    record.camModuleType = info.camModuleType;
    record.supportRotation = info.supportRotation;
    record.supportMirror = info.supportMirror;
    record.supportLowDelay = info.supportLowDelay;
    record.isSupportOpenness = info.isSupportOpenness;
    if (info.videoPortType == static_cast<i32>(kPortTypeCamera) ||
        info.videoPortType == static_cast<i32>(kPortTypePtzf22)) {
        info.ptzfCap = record.ptzfCap;
    } else {
        record.ptzfCap = info.ptzfCap;
    }
    const u32 space = FirstSet(record.colorSpaceFlag, kColorSpaceNum);
    const u32 depth = FirstSet(record.colorDepthFlag, kColorDepthNum);
    MC_LOG_INFO("JVQV_DeviceViPortInfo, port[%u] W[%u] H[%u] ColorSpace[%u] ColorDepth[%u]Fps[%u] StmNo[%u] "
                "Status[%u] Angle[%u] deviceId[0x%x] type[%d] camCtrlPtzfCap[0x%x]",
                port, record.width, record.height, space, depth, record.fps, record.stmNo,
                static_cast<u32>(record.linkState), info.angle, record.cameraDeviceType,
                static_cast<int>(record.videoPortType), record.ptzfCap);
    JVQV_DEBUG_LOG("port[%u] W[%u] H[%u] isProssive[%u] Space[%u] Depth[%u] Fps[%u] StmNo[%u] Status[%u] Angle[%u]",
                   port, record.width, record.height, static_cast<u32>(record.isProgressive), space, depth,
                   record.fps, record.stmNo, static_cast<u32>(record.linkState), info.angle);
    NotifyIn(kEvViPixelInfo, record);
    if (controllable) {
        (void)VideoNotifyVdmPixelInfo(&record.width);
    }
}

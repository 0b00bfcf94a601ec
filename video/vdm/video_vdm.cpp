// Video device manager: the engine's callbacks, the port tables, the report
// operations and the exports the engine calls.
#include "nuvi_video_vdm.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "jvqv_trace.h"
#include "nuvi_video_msg.h"
#include "secbnd.h"
#include "vdm_camera_monitor.h"
#include "vdm_internal.h"
#include "vdm_screen_monitor.h"
#include "video_adapt_common.h"

namespace {

constexpr u32 kConfigKeyLen = 64;
constexpr u32 kViPortModeMax = 8;
constexpr u32 kVoPortModeMax = 4;
constexpr u32 kColorSpaceMax = 4;
constexpr u32 kColorDepthMax = 6;

struct ViEntry {
    std::mutex lock;
    VideoVdmViInfo info{};
};
struct VoEntry {
    std::mutex lock;
    VideoVdmVoInfo info{};
};

ViEntry g_viTable[VDM_VI_PORT_NUM];
VoEntry g_voTable[VDM_VO_PORT_NUM];

// Written only by VideoDeviceInit and VideoDeviceDeinit, read by the monitors.
std::mutex g_initLock;
std::atomic<bool> g_inited{false};
std::atomic<VdmConfigSetCallback> g_configSet{nullptr};
std::atomic<VdmMsgSendCallback> g_msgSend{nullptr};
std::atomic<VdmMsgMallocCallback> g_msgMalloc{nullptr};
std::atomic<VdmMsgFreeCallback> g_msgFree{nullptr};

bool CheckInited()
{
    if (!g_inited.load(std::memory_order_acquire)) {
        JVQV_LOG(JVQV_LOG_ERROR, "DeviceInit Error");
        return false;
    }
    return true;
}

// Sets one configuration key formatted with the port; 0 on success.
int SetPortKey(const char *format, u32 port, u32 value)
{
    char key[kConfigKeyLen] = {};
    if (sprintf_s(key, sizeof key, format, port) < 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is %d.", "key", -1);
        return -1;
    }
    VdmConfigSetCallback set = g_configSet.load(std::memory_order_acquire);
    return set != nullptr ? set(key, value) : -1;
}

// One report message; 0 on success.
int SendReport(u32 mode, u32 msgId, u32 port, u64 param, u32 length)
{
    JVQV_S_MESSAGE head = {};
    head.ulSenderPid = mode;
    head.usMsgID = static_cast<u16>(msgId);
    head.usSubMsgID = static_cast<u16>(port);
    head.ulParam1 = param;
    head.ulParam2 = length;
    VdmMsgSendCallback send = g_msgSend.load(std::memory_order_acquire);
    return send != nullptr ? send(&head) : -1;
}

void *TakeBuffer(u32 size)
{
    VdmMsgMallocCallback take = g_msgMalloc.load(std::memory_order_acquire);
    return take != nullptr ? take(size) : nullptr;
}

void ReturnBuffer(void *buffer, u32 size)
{
    VdmMsgFreeCallback give = g_msgFree.load(std::memory_order_acquire);
    if (give != nullptr) {
        give(buffer, size);
    }
}

// An input plug report carries a copy of the port's record in an engine
// buffer: the record itself changes under the monitors while the engine reads.
int SendViPlug(u32 port, const VideoVdmViInfo &info)
{
    auto *copy = static_cast<VideoVdmViInfo *>(TakeBuffer(sizeof(VideoVdmViInfo)));
    if (copy == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "msg buffer");
        return -1;
    }
    memcpy(copy, &info, sizeof info);
    if (SendReport(VDM_SEND_MODE_BUFFER, VDM_MSG_VI_PLUG, port, reinterpret_cast<uintptr_t>(copy),
                   sizeof(VideoVdmViInfo)) != 0) {
        ReturnBuffer(copy, sizeof(VideoVdmViInfo));
        return -1;
    }
    return 0;
}

}  // namespace

namespace VideoVdm {

u32 VideoViPortPlugCallBack(u32 port, u32 portMode, const char *portName, const char *uniqueName)
{
    if (!CheckInited()) {
        return 1;
    }
    JVQV_LOG(JVQV_LOG_DEBUG, "viPortId in, pMode is: %u id:%u", portMode, port);
    if (portMode > kViPortModeMax) {
        JVQV_LOG(JVQV_LOG_ERROR, "pMode is error: %u", portMode);
        return 1;
    }
    if (port >= VDM_VI_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid viPortId[%u]", port);
        return 1;
    }
    ViEntry &entry = g_viTable[port];
    std::lock_guard<std::mutex> guard(entry.lock);
    if (SetPortKey("Video.ViPortStatus.%u", port, 1) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "set config Video.ViPortStatus fail");
    }
    JVQV_LOG(JVQV_LOG_INFO, "recv vi in callback, portid[%u] eStatus[%d]", port, 1);
    entry.info.port = port;
    entry.info.plugStatus = 1;
    entry.info.portMode = portMode;
    if (strcpy_s(entry.info.portName, sizeof entry.info.portName, portName != nullptr ? portName : "") != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "strcpy_s portName fail! portName %s", portName);
        return 1;
    }
    if (strcpy_s(entry.info.uniqueName, sizeof entry.info.uniqueName, uniqueName != nullptr ? uniqueName : "") !=
        0) {
        JVQV_LOG(JVQV_LOG_ERROR, "strcpy_s uniqueName fail! uniqueName %s", uniqueName);
        return 1;
    }
    if (SendViPlug(port, entry.info) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Send Msg fail!");
        return 1;
    }
    return 0;
}

u32 VideoViPortOutCallBack(u32 port)
{
    if (!CheckInited()) {
        return 1;
    }
    JVQV_LOG(JVQV_LOG_DEBUG, "viPortId out[%u]", port);
    if (port >= VDM_VI_PORT_NUM) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "Invalid input param.");
        return 1;
    }
    ViEntry &entry = g_viTable[port];
    std::lock_guard<std::mutex> guard(entry.lock);
    if (SetPortKey("Video.ViPortStatus.%u", port, 0) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "set config Video.ViPortStatus fail");
    }
    JVQV_LOG(JVQV_LOG_INFO, "recv vi out callback, portid= %u eStatus = %d", port, 0);
    entry.info.plugStatus = 0;
    if (SendViPlug(port, entry.info) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Send Msg fail!");
        return 1;
    }
    return 0;
}

u32 VideoViPixelInfoCallBack(u32 port, VideoVdmViInfo &info)
{
    if (!CheckInited()) {
        return 1;
    }
    JVQV_LOG(JVQV_LOG_DEBUG, "ViPort fmt change:%u", port);
    if (port >= VDM_VI_PORT_NUM) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s (%u) exceeds the limit (%s)(%u)!", "viPortId", port,
                   "VIO_E_INPUT_INDEX_BUTT", VDM_VI_PORT_NUM);
        return 1;
    }
    ViEntry &entry = g_viTable[port];
    std::lock_guard<std::mutex> guard(entry.lock);
    VideoVdmViInfo &stored = entry.info;
    if (stored.plugStatus == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "ViPort:%u is close", port);
        return 1;
    }
    stored.fps = info.fps;
    stored.width = info.width;
    stored.height = info.height;
    stored.posX = info.posX;
    stored.posY = info.posY;
    stored.id = info.id;
    stored.colorSpace = info.colorSpace > kColorSpaceMax ? kColorSpaceMax : info.colorSpace;
    stored.colorDepth = info.colorDepth > kColorDepthMax ? kColorDepthMax : info.colorDepth;
    JVQV_LOG(JVQV_LOG_INFO,
             "viFmtInfo, port=%u plug=%d Width=%d Height=%d Fps=%d colorSpace=%u colorDepth=%u id %u", port,
             static_cast<int>(stored.plugStatus), static_cast<int>(stored.width), static_cast<int>(stored.height),
             static_cast<int>(stored.fps), stored.colorSpace, stored.colorDepth, VDM_MSG_VI_FORMAT);
    auto *record = static_cast<VdmViFormatRecord *>(TakeBuffer(sizeof(VdmViFormatRecord)));
    if (record == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "msg buffer");
        return 1;
    }
    memset(record, 0, sizeof *record);
    const bool virtualPort = port >= 52 && port <= 60;
    record->port = port;
    record->id = stored.id;
    record->portKind = virtualPort ? 16 : 0;
    record->plugStatus = virtualPort ? stored.plugStatus : info.plugStatus;
    record->colorSpace = stored.colorSpace;
    record->colorDepth = stored.colorDepth;
    record->width = stored.width;
    record->height = stored.height;
    record->fps = stored.fps;
    record->posX = stored.posX;
    record->posY = stored.posY;
    JVQV_LOG(JVQV_LOG_INFO, "vdmInPortInfo, port=%u plug=%u W=%u H=%u Fps=%u posX=%d posY=%d", port,
             record->plugStatus, record->width, record->height, record->fps, record->posX, record->posY);
    if (SetPortKey("Video.ViWidth.%u", port, stored.width) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "set Width config  fail viPortId %u", port);
    }
    if (SetPortKey("Video.ViHeight.%u", port, stored.height) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "set Height config fail viPortId %u", port);
    }
    if (SendReport(VDM_SEND_MODE_BUFFER, VDM_MSG_VI_FORMAT, port, reinterpret_cast<uintptr_t>(record),
                   sizeof(VdmViFormatRecord)) != 0) {
        ReturnBuffer(record, sizeof(VdmViFormatRecord));
        JVQV_LOG(JVQV_LOG_ERROR, "JVQV_SendMsg %d report fail!", static_cast<int>(VDM_MSG_VI_FORMAT));
        return 1;
    }
    return 0;
}

u32 VideoVoPortPlugCallBack(u32 port, u32 portMode)
{
    if (!CheckInited()) {
        return 1;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "recv vo plug callback, voPortId[%u] pMode[%u]", port, portMode);
    if (port >= VDM_VO_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid voPortId[%u]", port);
        return 1;
    }
    if (portMode > kVoPortModeMax) {
        JVQV_LOG(JVQV_LOG_ERROR, "invalid pMode[%u]", portMode);
        return 1;
    }
    VoEntry &entry = g_voTable[port];
    std::lock_guard<std::mutex> guard(entry.lock);
    if (SetPortKey("Video.VoPortStatus.%u", port, 1) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "set config Video.VoPortStatus fail");
    }
    JVQV_LOG(JVQV_LOG_INFO, "VoPort PlugIn CallBack, PortId[%u], portMode[%u]", port, portMode);
    entry.info.plugStatus = 1;
    entry.info.portMode = portMode;
    if (SendReport(VDM_SEND_MODE_VALUE, VDM_MSG_VO_PLUG, port, 1, 0) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Send Msg fail!");
        return 1;
    }
    return 0;
}

u32 VideoVoPortOutCallBack(u32 port)
{
    if (!CheckInited()) {
        return 1;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "recv vo out callback, voPortId[%u]", port);
    if (port >= VDM_VO_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid VoPort[%u]", port);
        return 1;
    }
    VoEntry &entry = g_voTable[port];
    std::lock_guard<std::mutex> guard(entry.lock);
    if (SetPortKey("Video.VoPortStatus.%u", port, 0) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "set config Video VoPortStatus fail");
    }
    JVQV_LOG(JVQV_LOG_INFO, "VoPort PullOut CallBack, PortId[%u]", port);
    entry.info.plugStatus = 0;
    if (SendReport(VDM_SEND_MODE_VALUE, VDM_MSG_VO_PLUG, port, 0, 0) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Send Msg fail!");
        return 1;
    }
    return 0;
}

u32 VideoDdcInfoCallBack(u32 port, std::vector<NuviVideoVdmInfo> &formats)
{
    if (!CheckInited()) {
        return 1;
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "recv vo info callback, voPortId[%u]", port);
    if (port >= VDM_VO_PORT_NUM || formats.empty()) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid input VoPortId[%u] voFmtSize[%zu]", port, formats.size());
        return 1;
    }
    VoEntry &entry = g_voTable[port];
    std::lock_guard<std::mutex> guard(entry.lock);
    if (formats.size() > VDM_VO_CAP_MAX) {
        JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoVioInfo size too large id[%u] size[%zu]", port, formats.size());
        JVQV_LOG(JVQV_LOG_ERROR, "Ddc info give val failed portId[%u]", port);
        return 1;
    }
    VideoVdmVoInfo &stored = entry.info;
    stored.capNum = static_cast<u32>(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        const NuviVideoVdmInfo &f = formats[i];
        stored.caps[i] = VideoVdmVoCap{ f.width, f.height, f.frameRate, f.mode,
                                        f.colorDepth, f.colorSpace, f.colorGamut, f.dynamicRange };
        JVQV_LOG(JVQV_LOG_INFO, "recv vo info callback, voPortId[%u] mode[%u] cSpace[%u] w[%u] h[%u] fps[%u]", port,
                 f.mode, f.colorSpace, static_cast<u32>(f.width), static_cast<u32>(f.height),
                 static_cast<u32>(f.frameRate));
    }
    JVQV_LOG(JVQV_LOG_INFO, "VoPort Info CallBack, PortId[%u]", port);
    auto *record = static_cast<VdmVoCapabilityRecord *>(TakeBuffer(sizeof(VdmVoCapabilityRecord)));
    if (record == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "msg buffer");
        return 1;
    }
    memset(record, 0, sizeof *record);
    record->port = port;
    record->plugStatus = stored.plugStatus;
    record->capNum = stored.capNum;
    JVQV_LOG(JVQV_LOG_INFO, "voPort[%u] capability size[%zu]", port, formats.size());
    for (u32 i = 0; i < stored.capNum; ++i) {
        const VideoVdmVoCap &cap = stored.caps[i];
        record->caps[i] = VdmVoCapabilityEntry{ cap.width, cap.height, cap.frameRate, 0 };
        // Indexes out of the known range mark nothing.
        if (cap.colorGamut < sizeof record->colorGamut) {
            record->colorGamut[cap.colorGamut] = 1;
        }
        if (cap.dynamicRange < sizeof record->dynamicRange) {
            record->dynamicRange[cap.dynamicRange] = 1;
        }
        if (cap.colorSpace < sizeof record->colorSpace) {
            record->colorSpace[cap.colorSpace] = 1;
        }
        if (cap.colorDepth < sizeof record->colorDepth) {
            record->colorDepth[cap.colorDepth] = 1;
        }
        JVQV_LOG(JVQV_LOG_INFO, "capability framerate[%u] width[%u] height[%u]", cap.frameRate, cap.width,
                 cap.height);
    }
    if (SendReport(VDM_SEND_MODE_BUFFER, VDM_MSG_VO_CAPABILITY, port, reinterpret_cast<uintptr_t>(record),
                   sizeof(VdmVoCapabilityRecord)) != 0) {
        ReturnBuffer(record, sizeof(VdmVoCapabilityRecord));
        JVQV_LOG(JVQV_LOG_ERROR, "Send Msg fail!");
        return 1;
    }
    return 0;
}

void VideoViConfigSetOne(u32 port)
{
    if (port >= VDM_VI_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "err viPortId %u", port);
        return;
    }
    u32 width = 0;
    u32 height = 0;
    {
        std::lock_guard<std::mutex> guard(g_viTable[port].lock);
        width = g_viTable[port].info.width;
        height = g_viTable[port].info.height;
    }
    if (SetPortKey("Video.ViWidth.%u", port, width) != 0) {
        return;
    }
    SetPortKey("Video.ViHeight.%u", port, height);
}

u32 VideoRegVdmCallBack(bool camera)
{
    VdmRegisterFunctionParam param = {};
    param.voPortPlug = VideoVoPortPlugCallBack;
    param.voPortOut = VideoVoPortOutCallBack;
    param.viPixelInfo = VideoViPixelInfoCallBack;
    param.ddcInfo = VideoDdcInfoCallBack;
    param.viPortPlug = VideoViPortPlugCallBack;
    param.viPortOut = VideoViPortOutCallBack;
    if (camera) {
        if (CameraDeviceManager::GetInstance().RegisterVdmCallback(param) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "CameraDeviceManager RegisterAndInitVdmFunction fail");
            return 0xFFFFFFFFu;
        }
        return 0;
    }
    if (ScreenManager::GetInstance().RegisterVdmCallback(param) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "ScreenManager RegisterAndInitVdmFunction fail");
        return 0xFFFFFFFFu;
    }
    return 0;
}

}  // namespace VideoVdm

extern "C" {

u32 VideoDeviceInit(VdmConfigSetCallback configSet, VdmMsgSendCallback msgSend, VdmMsgMallocCallback msgMalloc,
                    VdmMsgFreeCallback msgFree)
{
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        if (g_inited.load(std::memory_order_acquire)) {
            JVQV_LOG(JVQV_LOG_ERROR, "Device have been inited");
            return 1;
        }
        const struct {
            bool missing;
            const char *text;
        } checks[] = {
            { configSet == nullptr, "omcallBack is NULL" },
            { msgSend == nullptr, "msgcallBack is NULL" },
            { msgMalloc == nullptr, "msgMallocCallback is NULL" },
            { msgFree == nullptr, "msgFreeCallback is NULL" },
        };
        for (const auto &check : checks) {
            if (check.missing) {
                JVQV_LOG(JVQV_LOG_ERROR, "%s", check.text);
                return 1;
            }
        }
        g_configSet.store(configSet, std::memory_order_release);
        g_msgSend.store(msgSend, std::memory_order_release);
        g_msgMalloc.store(msgMalloc, std::memory_order_release);
        g_msgFree.store(msgFree, std::memory_order_release);
        g_inited.store(true, std::memory_order_release);
    }
    VideoVdm::VideoVoPortPlugCallBack(0, 0);
    std::vector<NuviVideoVdmInfo> formats(1);
    formats[0].width = 3840;
    formats[0].height = 2160;
    formats[0].frameRate = 60;
    VideoVdm::VideoDdcInfoCallBack(0, formats);
    if (VideoVdm::VideoRegVdmCallBack(false) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "VideoClientRegVdmCallBack Error");
        return 1;
    }
    return 0;
}

u32 VideoDeviceFeatureInit(void)
{
    const u32 ret = VideoVdm::VideoRegVdmCallBack(true);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "VideoClientRegVdmCallBack Error");
    }
    return ret;
}

u32 NuviVideoVdmInitCallBack(void)
{
    JVQV_LOG(JVQV_LOG_DEBUG, "VDM NuviVideoVdmInitCallBack enter");
    if (VideoVdm::VideoRegVdmCallBack(false) != 0 || VideoVdm::VideoRegVdmCallBack(true) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "VideoClientRegVdmCallBack Error");
        return 1;
    }
    return 0;
}

void VideoDeviceDeinit(void)
{
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        g_inited.store(false, std::memory_order_release);
        g_configSet.store(nullptr, std::memory_order_release);
        g_msgSend.store(nullptr, std::memory_order_release);
        g_msgMalloc.store(nullptr, std::memory_order_release);
        g_msgFree.store(nullptr, std::memory_order_release);
    }
    // The monitors report to the engine that registered them: they end with it.
    CameraDeviceManager::GetInstance().Stop();
    VideoVdm::ScreenManager::GetInstance().Stop();
}

u32 VdmGetViPortStatus(u32 port)
{
    if (port >= VDM_VI_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid viPortId[%u]", port);
        return 0xFFFFFFFFu;
    }
    std::lock_guard<std::mutex> guard(g_viTable[port].lock);
    return g_viTable[port].info.plugStatus;
}

u32 NuviVideoVdmIsTargetCpu(const char *cpu) { return IsTargetCpu(cpu) ? 1 : 0; }
u32 NuviVideoVdmIsTargetOs(const char *os) { return IsTargetOs(os) ? 1 : 0; }
u32 NuviVideoVdmScreenCaptureFps(u32 asked) { return ScreenCaptureFps(asked); }

u32 VideoOpenVoPort(u32 port, u32)
{
    if (port != VDM_VIRTUAL_CAMERA_VO_PORT) {
        return 0;
    }
    VdmRegisterFunctionParam param = {};
    param.voPortPlug = VideoVdm::VideoVoPortPlugCallBack;
    param.voPortOut = VideoVdm::VideoVoPortOutCallBack;
    param.viPixelInfo = VideoVdm::VideoViPixelInfoCallBack;
    param.ddcInfo = VideoVdm::VideoDdcInfoCallBack;
    param.viPortPlug = VideoVdm::VideoViPortPlugCallBack;
    param.viPortOut = VideoVdm::VideoViPortOutCallBack;
    return VirtualCameraOpen(VDM_VIRTUAL_CAMERA_VO_PORT, param);
}

u32 VideoCloseVoPort(u32 port)
{
    return port == VDM_VIRTUAL_CAMERA_VO_PORT ? VirtualCameraClose(VDM_VIRTUAL_CAMERA_VO_PORT) : 0;
}

u32 VideoVdmReceiveFrame(u32 port, const void *data, u32 length)
{
    if (data == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "data");
        return 1;
    }
    if (port == VDM_VIRTUAL_CAMERA_VO_PORT) {
        return VirtualCameraProcessFrame(VDM_VIRTUAL_CAMERA_VO_PORT, data, length);
    }
    return 0;
}

u32 VirtualCameraOpen(u32, VdmRegisterFunctionParam) { return 0; }
u32 VirtualCameraClose(u32) { return 0; }
u32 VirtualCameraProcessFrame(u32, const void *, u32) { return 0; }

u32 VideoEptzCtrlCallbackInit(void *) { return 0; }
u32 VideoEptzCallbackInit(void *) { return 0; }
void VideoInitUVC(void) {}
void NuviVideoSetTermTypeToVdm(u32) {}
u32 VideoInitUvcDevice(void) { return 0; }
u32 VideoDeInitUvcDevice(void) { return 0; }
u32 NuviVideoVdmGetTerminalType(void) { return 0; }
u32 NuviVideoVdmGetCamParam(int, VideoVdmCamParam *) { return 0; }
u32 NuviVideoVdmSetCamParam(int, VideoVdmCamParam) { return 0; }
u32 NuviVideoVdmSetCamParamOne(int, VdmCamParamType, int) { return 0; }
u32 NuviVideoVdmSetThirdPartyAppPtzSwitch(u32) { return 0; }
u32 VdmGetPtzfCtrlParam(int, void *) { return 0; }
u32 VdmGetPtzfLimitParam(int, void *) { return 0; }
u32 VdmSetPtzfCtrlParam(int, const void *) { return 0; }
u32 VdmSetPtzfRunSpeed(int, int) { return 0; }
u32 VdmPtzfRun(int, VdmCamMoveType, u32) { return 0; }
u32 VideoSetVoParam(u32, const VideoVdmVoParam *) { return 0; }
u32 VideoGetVoPortMode(u32, const VideoVdmVoParam &, u32 &) { return 0; }
u32 VideoGetVoVdmInfo(u32, VideoVdmVoInfo *) { return 1; }
u32 NuviVideoVdmGetDebugCmd(void *, u32 *) { return 0; }
u32 NuviVideoVdmGetExeCommand(const std::string &, const std::vector<std::string> &, std::string &, std::string &)
{
    return 0;
}
u32 VideoOpenViPort(u32) { return 0; }
u32 VideoCloseViPort(u32) { return 0; }
u32 VideoEnableViPort(u32, u32) { return 0; }
u32 VideoEnableVoPort(u32, u32) { return 0; }
u32 VdmGetCamType(u32, u32 *) { return 0; }
u32 VdmSetCamType(u32, u32) { return 0; }
u32 VideoGetCameraVersion(u32, char *, u32) { return 0; }
u32 VideoGetCameraCOMConnectStatus(u32, u32 *) { return 0; }
u32 VideoVdmSetViMaxCapability(u32, u32, u32, u32) { return 0; }
u32 VideoVdmSetPower(u32, u32) { return 0; }
u32 VideoVdmSetVoLedParam(u32, u32) { return 0; }
u32 VideoSetScreenOffset(u32, i32, i32) { return 0; }
u32 VideoSetTestImgParam(u32, u32) { return 0; }
u32 VideoVdmSetViMainStreamSrc(u32, u32) { return 0; }
u32 VdmJudgePtRunning(u32) { return 0; }
u32 VdmSetViFaceQueHandle(u32, u32) { return 0; }
u32 VdmSetFocusInfo(u32, const void *) { return 0; }
u32 VdmJudgeAfRunning(u32) { return 0; }
u32 VideoVdmSetDOVISrcDevice(u32) { return 0; }
u32 VideoVdmSetDOVIChannel(u32) { return 0; }
u32 VideoVdmSetAnnotationStatus(u32) { return 0; }
u32 VideoVdmQueryIsExistSideTypeC(void) { return 0; }

}  // extern "C"

/*
 * Video engine notifications: VideoCallBack moves each one onto the server
 * task, OnVideoCallBack looks its handler up in a table built at load, and
 * the handler routes it to the media object that takes it (a codec manager,
 * a device, the layout, the screen-in source, ...).
 *
 * Records from the engine are outside input: each is length-checked and
 * copied before a member is read, and names inside them are read only up to
 * their field's end.
 */
#include <string.h>

#include <string>

#include "init_module_internal.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_stream.h"
#include "nuvi_video.h"
#include "secbnd.h"

namespace {

typedef int (*VideoEventHandler)(void* data, uint32_t length);

/* Port types with a handling of their own. */
const uint32_t kInPortTypeCamera = 0;
const uint32_t kInPortType3rdApp = 11;
const uint32_t kInPortTypeWireless = 16;

/* Signal states of a pixel report. */
const uint32_t kSignalPixelUnsupported = 2;
const uint32_t kSignalNone = 3;

const uint32_t kFullHdHeight = 1080;

/* Screen-in source states the vi events map to. */
const unsigned kSourceStateCapture = 2;
const unsigned kSourceStateMotion = 4;

struct PortTypeEntry {
    uint32_t portType;
    uint32_t deviceType;
};

const PortTypeEntry kInPortDevices[] = {
    {0, DEVICE_CAMERA},  {1, DEVICE_CAMERA},     {2, DEVICE_CAMERA},           {22, DEVICE_CAMERA},
    {3, DEVICE_HDMI_IN}, {5, DEVICE_HDMI_IN},    {4, DEVICE_TYPE_C},           {6, DEVICE_USB_IN},
    {7, DEVICE_OPS_IN},  {10, DEVICE_EXTERNAL_CAPTURE}, {16, DEVICE_WIRLESS_IN}, {20, DEVICE_CAST_IN},
};

const PortTypeEntry kOutPortDevices[] = {
    {0, DEVICE_SCREEN},
    {1, DEVICE_HDMI_OUT},
    {13, DEVICE_VIRTUAL_CAMERA_OUT},
};

template <size_t N> uint32_t DeviceOfPortType(const PortTypeEntry (&table)[N], uint32_t portType)
{
    for (const PortTypeEntry& entry : table) {
        if (entry.portType == portType) {
            return entry.deviceType;
        }
    }
    return DEVICE_NONE;
}

/* DEVICE_NONE shares class and type with the cast-in source, so it is never looked up. */
ZOrizaDevice* PortDevice(uint32_t deviceType)
{
    return deviceType == DEVICE_NONE ? nullptr : InitFindDevice(deviceType);
}

/* Copies a record of exactly (or, when !exact, at least) its size. */
template <class Record> bool ReadRecord(const void* data, uint32_t length, bool exact, Record* out)
{
    if (data == nullptr || (exact ? length != sizeof(Record) : length < sizeof(Record))) {
        return false;
    }
    return memcpy_s(out, sizeof(Record), data, sizeof(Record)) == EOK;
}

/* The u32 the client hands by address (a field of its message head). */
uint32_t ReadWord(const void* data)
{
    uint32_t value = 0;
    (void)memcpy_s(&value, sizeof(value), data, sizeof(value));
    return value;
}

template <size_t N> std::string FieldText(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }

unsigned long RecordEvent(const void* record) { return reinterpret_cast<unsigned long>(record); }

const char* InOut(uint32_t state) { return state != 0 ? "in" : "out"; }

const char* PlugText(uint32_t state) { return state != 0 ? "plug in" : "plug out"; }

const char* ScanText(uint8_t progressive) { return progressive != 0 ? "p" : "i"; }

/* ---- codec events ---- */

int OnVideoEncodeResourceInsufficientNotify(void* data, uint32_t)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    auto* encoder = InitFindInterface<VideoCodecManagerInterface>(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MEDIA_VIDEO_ENC is not exist!");
        return -1;
    }
    encoder->CodecResrcInsufficientNotify(data);
    return 0;
}

int OnEncoderStatusChangeNotify(void* data, uint32_t)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    auto* encoder = InitFindInterface<VideoCodecManagerInterface>(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MEDIA_VIDEO_ENC is not exist!");
        return -1;
    }
    encoder->RecvEncoderStatus(data);
    return 0;
}

int OnVideoDecodeRecreateNotify(void* data, uint32_t)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    auto* decoder = InitFindInterface<VideoCodecManagerInterface>(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MEDIA_VIDEO_DEC is not exist!");
        return -1;
    }
    decoder->RecvDecoderRecreateReq(ReadWord(data));
    return 0;
}

int OnVideoDecodeStatusNotify(void* data, uint32_t length)
{
    auto* decoder = InitFindInterface<VideoCodecManagerInterface>(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MEDIA_VIDEO_DEC is not exist!");
        return -1;
    }
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "decInfo is nullptr!");
        return -1;
    }
    NuviVideoDecodeStatusInfo info;
    if (!ReadRecord(data, length, false, &info)) {
        INIT_LOG(LEVEL_ERROR, "decInfo wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "decoder id: %u, w:%u, h:%u.", info.decId, info.width, info.height);
    MediaResolution resolution;
    resolution.width = info.width;
    resolution.height = info.height;
    decoder->RecvDecoderStatus(info.decId, resolution, info.frameRate);
    return 0;
}

int OnIframeRequestNotify(void* data, uint32_t)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    auto* decoder = InitFindInterface<VideoCodecManagerInterface>(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MEDIA_VIDEO_DEC is not exist!");
        return -1;
    }
    decoder->RecvDecoderIframeReq(ReadWord(data));
    return 0;
}

int OnWallpaperDecodeOkNotify(void* data, uint32_t)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    auto* wallpaper = InitFindInterface<WallpaperInterface>(DEVICE_WALLPAPER);
    if (wallpaper == nullptr) {
        INIT_LOG(LEVEL_ERROR, "wallpaperMeida is nullptr!");
        return -1;
    }
    wallpaper->OnDecodeOk(ReadWord(data));
    return 0;
}

/* ---- output ports ---- */

int OnVoPlugStateNotify(void* data, uint32_t length)
{
    NuviVideoOutPortInfo info;
    if (!ReadRecord(data, length, true, &info)) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoOutPortInfo is null! or wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    PortInfo* port = ZOrizaDevice::GetPortOut(info.videoPort);
    if (port != nullptr && static_cast<uint32_t>(port->GetLinkState()) == static_cast<uint32_t>(info.linkState)) {
        INIT_LOG(LEVEL_WARNING, "Vo %u already %s", info.videoPort, InOut(info.linkState));
        return 0;
    }
    const std::string name = FieldText(info.deviceName);
    INIT_LOG(LEVEL_INFO, "Vo[%s][%u] plug %s, portType:%d", name.c_str(), info.videoPort, InOut(info.linkState),
             static_cast<int>(info.portType));
    INIT_SYSLOG(LEVEL_INFO, "VideoOut[%s] %s.", name.c_str(), PlugText(info.linkState));
    const uint32_t deviceType = DeviceOfPortType(kOutPortDevices, info.portType);
    ZOrizaDevice* device = PortDevice(deviceType);
    if (device == nullptr) {
        INIT_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(deviceType));
        return -1;
    }
    device->RecvPluginEvent(RecordEvent(&info));
    return 0;
}

int OnVoDdcInfoNotify(void* data, uint32_t length)
{
    NuviVideoOutPortInfo info;
    if (!ReadRecord(data, length, true, &info)) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoOutPortInfo is null! or wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "Vo[%s][%u] ddc info, portType:%d, portState:%d, [%dx%d]%s", FieldText(info.deviceName).c_str(),
             info.videoPort, static_cast<int>(info.portType), static_cast<int>(info.linkState),
             static_cast<int>(info.width), static_cast<int>(info.height), ScanText(info.isProgressive));
    const uint32_t deviceType = DeviceOfPortType(kOutPortDevices, info.portType);
    ZOrizaDevice* device = PortDevice(deviceType);
    if (device == nullptr) {
        INIT_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(deviceType));
        return -1;
    }
    device->RecvResolutionEvent(RecordEvent(&info));
    return 0;
}

/* ---- input ports ---- */

int OnViPlugStateNotify(void* data, uint32_t length)
{
    NuviVideoInPortInfo info;
    if (!ReadRecord(data, length, true, &info)) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoInPortInfo is null! or wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    if (info.videoPortType == kInPortType3rdApp) {
        INIT_TRACE(LEVEL_INFO, "ignore vi plug[%u]  %s", info.videoPort, InOut(info.linkState));
        return 0;
    }
    if (info.videoPortType == kInPortTypeCamera) {
        PortInfo* port = ZOrizaDevice::GetPortIn(info.videoPort);
        if (port != nullptr) {
            port->SetIsSupportPrivacyCover(info.isSupportPrivacyCover != 0);
        }
    }
    INIT_LOG(LEVEL_INFO, "Vi plug[%u] %s [x:%u y:%u] cover[%d]", info.videoPort, InOut(info.linkState), info.x, info.y,
             static_cast<int>(info.isSupportPrivacyCover));
    INIT_SYSLOG(LEVEL_INFO, "VideoIn[%s] %s.", FieldText(info.deviceName).c_str(), PlugText(info.linkState));
    ZOrizaDevice* mutex = InitFindDevice(DEVICE_MUTEXC);
    if (mutex != nullptr) {
        mutex->RecvPluginEvent(RecordEvent(&info));
    }
    const uint32_t deviceType = DeviceOfPortType(kInPortDevices, info.videoPortType);
    ZOrizaDevice* device = PortDevice(deviceType);
    if (device == nullptr) {
        INIT_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(deviceType));
        return -1;
    }
    device->RecvPluginEvent(RecordEvent(&info));
    return 0;
}

void WritePixelSystemLog(const NuviVideoInPortInfo& info)
{
    const std::string name = FieldText(info.deviceName);
    if (info.linkState == kSignalPixelUnsupported) {
        INIT_SYSLOG(LEVEL_INFO, "VideoIn[%s]'s pixel is not supported.", name.c_str());
        return;
    }
    if (info.linkState == kSignalNone) {
        INIT_SYSLOG(LEVEL_INFO, "VideoIn[%s] is no signal.", name.c_str());
        return;
    }
    const std::string rate = info.videoPortType == kInPortTypeWireless ? std::string() : std::to_string(info.fps) + "Hz";
    if (info.height == kFullHdHeight) {
        INIT_SYSLOG(LEVEL_INFO, "VideoIn[%s] format [%u%s %s].", name.c_str(), kFullHdHeight,
                    ScanText(info.isProgressive), rate.c_str());
    } else {
        INIT_SYSLOG(LEVEL_INFO, "VideoIn[%s] format [%ux%u %s].", name.c_str(), info.width, info.height, rate.c_str());
    }
}

/* A wireless input's format is its decoder's status. */
bool NotifyWirelessDecoder(const NuviVideoInPortInfo& info)
{
    if (info.width == 0 || info.height == 0 || info.fps == 0) {
        INIT_LOG(LEVEL_ERROR, "invaid resolution or fps");
        return false;
    }
    auto* decoder = InitFindInterface<VideoCodecManagerInterface>(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MEDIA_VIDEO_DEC is not exist!");
        return false;
    }
    MediaResolution resolution;
    resolution.width = info.width;
    resolution.height = info.height;
    decoder->RecvDecoderStatus(info.stmNo, resolution, info.fps);
    return true;
}

int OnViPixelInfoNotify(void* data, uint32_t length)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoInPortInfo is null!");
        return -1;
    }
    NuviVideoInPortInfo info;
    if (!ReadRecord(data, length, true, &info)) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoInPortInfo is null! or wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "Vi pixel[%u][%d][x:%u y:%u][%ux%u %s %uHz]", info.videoPort, static_cast<int>(info.linkState),
             info.x, info.y, info.width, info.height, ScanText(info.isProgressive), info.fps);
    if (info.videoPortType == kInPortType3rdApp) {
        auto* apps = InitFindInterface<AppManagerInterface>(DEVICE_3RD_IN);
        if (apps != nullptr) {
            apps->OnPixelChange(info.videoPort);
        }
        return 0;
    }
    WritePixelSystemLog(info);
    if (info.videoPortType == kInPortTypeWireless && !NotifyWirelessDecoder(info)) {
        INIT_LOG(LEVEL_ERROR, "decode status notify failed!");
    }
    ZOrizaDevice* mutex = InitFindDevice(DEVICE_MUTEXC);
    if (mutex != nullptr) {
        mutex->RecvResolutionEvent(RecordEvent(&info));
    }
    const uint32_t deviceType = DeviceOfPortType(kInPortDevices, info.videoPortType);
    ZOrizaDevice* device = PortDevice(deviceType);
    if (device == nullptr) {
        INIT_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(deviceType));
        return -1;
    }
    device->RecvResolutionEvent(RecordEvent(&info));
    return 0;
}

int OnReceiveFrashFrameRequestNotify(void* data, uint32_t)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "recv frash frame request!");
    auto* apps = InitFindInterface<AppManagerInterface>(DEVICE_3RD_IN);
    if (apps != nullptr) {
        apps->OnFreshFrameRequest(ReadWord(data));
    }
    return 0;
}

int OnViEventNotify(void* data, uint32_t length)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoViEventInfo is null!");
        return -1;
    }
    NuviVideoViEventInfo info;
    if (!ReadRecord(data, length, true, &info)) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoViEventInfo wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "port %u recv vi event %d", info.portId, static_cast<int>(info.event));
    auto* screenIn = InitFindInterface<ScreenInManagerInterface>(DEVICE_SCREEN_IN);
    if (screenIn == nullptr) {
        INIT_LOG(LEVEL_ERROR, "no screen in source.");
        return -1;
    }
    if (info.event == NUVI_VIDEO_VI_EVENT_CAPTURE_STATE) {
        INIT_LOG(LEVEL_INFO, "CAPTURE_STATE info %d", static_cast<int>(info.value));
        screenIn->RecvSourceState(kSourceStateCapture, info.value);
    } else if (info.event == NUVI_VIDEO_VI_EVENT_MOTION_STATE) {
        INIT_LOG(LEVEL_INFO, "MOTION_STATE info %d", static_cast<int>(info.value));
        screenIn->RecvSourceState(kSourceStateMotion, info.value);
    }
    return 0;
}

/* ---- displays and layout ---- */

int OnDisplayFirstFrameNotify(void* data, uint32_t length)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    NuviVideoDisplayInfo display;
    if (!ReadRecord(data, length, true, &display)) {
        INIT_LOG(LEVEL_ERROR, "error len of notify %u", length);
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "display ready: surfaceId: %u %s:%u ready", display.surfaceId,
             display.isDecoder != 0 ? "dec" : "vi", display.portId);
    DisplayWinInfo info;
    info.isDecoder = display.isDecoder != 0;
    info.portId = display.portId;
    info.surfaceId = display.surfaceId;
    info.portName = FieldText(display.portName);
    auto* layout = InitFindInterface<LayoutInterface>(DEVICE_DISPLAY);
    if (layout != nullptr) {
        layout->DisplayFirstFrame(info);
    }
    return 0;
}

int OnReceiveDisplayDestroyLinkNotify(void* data, uint32_t length)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr!");
        return -1;
    }
    NuviVideoDisplayInfo display;
    if (!ReadRecord(data, length, true, &display)) {
        INIT_LOG(LEVEL_ERROR, "error len of notify %u", length);
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "recv clean ready notify! surfaceId %u port %u", display.surfaceId, display.portId);
    auto* layout = InitFindInterface<LayoutInterface>(DEVICE_DISPLAY);
    if (layout == nullptr) {
        INIT_LOG(LEVEL_ERROR, "Get layout interface error!");
        return -1;
    }
    layout->DisplayDestroyLink(display.surfaceId, display.portId);
    return 0;
}

/* ---- cameras ---- */

int OnCameraControlResultNotify(void* data, uint32_t length)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoCamCtrlStatus is null!");
        return -1;
    }
    NuviVideoCamCtrlStatus status;
    if (!ReadRecord(data, length, true, &status)) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoCamCtrlStatus wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(status)));
        return -1;
    }
    INIT_LOG(LEVEL_INFO, "recv Camera Control Result [%#x]! port=[%u] errCode[%u] camCtrlCmd[%u]",
             NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY, status.phyPort, status.errCode, status.camCtrlCmd);
    const uint32_t devices[] = {DEVICE_HDMI_IN, DEVICE_CAMERA};
    for (uint32_t deviceType : devices) {
        ZOrizaDevice* device = InitFindDevice(deviceType);
        if (device == nullptr) {
            INIT_LOG(LEVEL_ERROR, "[%#x] is null!", deviceType);
            return -1;
        }
        for (PortInfo* port : device->GetDevicePort()) {
            if (port == nullptr || port->GetVideoPort() != status.phyPort) {
                continue;
            }
            unsigned code;
            if (status.errCode == MEDIA_CAM_CTRL_ERR_CODE_13) {
                code = MEDIA_CAM_CTRL_RESULT_13;
            } else if (status.errCode == MEDIA_CAM_CTRL_ERR_CODE_14) {
                code = MEDIA_CAM_CTRL_RESULT_14;
            } else {
                INIT_LOG(LEVEL_ERROR, "Invalid errCode [%u] for phyport[%u].", status.errCode, status.phyPort);
                return -1;
            }
            device->OnRecvErrorEvent(port->GetDeviceId(), code);
            return 0;
        }
    }
    INIT_LOG(LEVEL_ERROR, "get phyport[%u] failed", status.phyPort);
    return -1;
}

/* ---- streams ---- */

int OnDataAuxAnnoCapReadyNotify(void*, uint32_t)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStream(MEDIA_STREAM_AUX_ANNO_ENCODE);
    ZOrizaControl* control = nullptr;
    if (stream != nullptr) {
        control = stream->GetController(MEDIA_VIDEO_ENCODER);
    } else {
        stream = ZOrizaStream::QueryStream(MEDIA_STREAM_AUX_ANNO_DECODE);
        if (stream != nullptr) {
            control = stream->GetController(MEDIA_VIDEO_DECODER);
        }
    }
    if (stream == nullptr) {
        INIT_LOG(LEVEL_ERROR, "stream is nullptr!");
        return -1;
    }
    auto* codec = MediaInterface::InterfaceCast<VideoCodecInterface, ZOrizaControl>(control);
    if (codec == nullptr) {
        INIT_LOG(LEVEL_ERROR, "get vidInterface failed");
        return -1;
    }
    codec->RecvAuxAnnoCapReady();
    return 0;
}

/* ---- UVC output ---- */

UvcOutInterface* UvcOut()
{
    auto* uvc = InitFindInterface<UvcOutInterface>(DEVICE_UVC_OUT);
    if (uvc == nullptr) {
        INIT_LOG(LEVEL_ERROR, "DEVICE_UVC_OUT is not exist!");
    }
    return uvc;
}

/* Hands one engine event to the UVC output device; -1 when there is none. */
int UvcForward(void (UvcOutInterface::*operation)(void*, unsigned), void* data, uint32_t length)
{
    UvcOutInterface* uvc = UvcOut();
    if (uvc == nullptr) {
        return -1;
    }
    (uvc->*operation)(data, length);
    return 0;
}

int OnUvcConnectNotify(void* data, uint32_t length)
{
    INIT_LOG(LEVEL_INFO, "[UvcOut]Video callback, recv connect event!");
    return UvcForward(&UvcOutInterface::OnConnect, data, length);
}

int OnUvcDisConnectNotify(void* data, uint32_t length)
{
    INIT_LOG(LEVEL_INFO, "[UvcOut]Video callback, recv Disconnect event!");
    return UvcForward(&UvcOutInterface::OnDisconnect, data, length);
}

int OnUvcSetupNotify(void* data, uint32_t length)
{
    INIT_LOG(LEVEL_INFO, "[UvcOut]Video callback, recv set up event!");
    return UvcForward(&UvcOutInterface::OnSetup, data, length);
}

int OnUvcDataNotify(void* data, uint32_t length) { return UvcForward(&UvcOutInterface::OnData, data, length); }

int OnUvcStreamOnNotify(void*, uint32_t)
{
    INIT_LOG(LEVEL_INFO, "[UvcOut]Video callback, recv stream on event!");
    return UvcForward(&UvcOutInterface::OnStreamOn, nullptr, 0);
}

int OnUvcStreamOffNotify(void*, uint32_t)
{
    INIT_LOG(LEVEL_INFO, "[UvcOut]Video callback, recv stream off event!");
    return UvcForward(&UvcOutInterface::OnStreamOff, nullptr, 0);
}

/* ---- the engine itself ---- */

int OnVideoProxyDieNotify(void*, uint32_t)
{
    MediaVideoExitCallback callback = InitVideoExitCallback();
    if (callback == nullptr) {
        INIT_LOG(LEVEL_ERROR, "no video exit callback");
        return -1;
    }
    callback();
    return 0;
}

int OnVideoCapbilityUpdateNotify(void*, uint32_t)
{
    INIT_LOG(LEVEL_INFO, "recv video capbility change");
    MediaDeviceNotify* notify = InitDeviceNotify();
    if (notify == nullptr) {
        INIT_LOG(LEVEL_ERROR, "no device notify!");
        return -1;
    }
    notify->OnVideoCapbilityUpdateEvent();
    return 0;
}

/* A share request the engine accepted and then failed: logged, so that no
 * failure of the engine's input/output control goes unseen. */
int OnVioRequestFailedNotify(void* data, uint32_t length)
{
    NuviVideoVioRequestFailedInfo info;
    if (!ReadRecord(data, length, true, &info)) {
        INIT_LOG(LEVEL_ERROR, "vio request failure wrong len[%u], target len[%u]", length,
                 static_cast<unsigned>(sizeof(info)));
        return -1;
    }
    INIT_LOG(LEVEL_ERROR, "vio request[%#x] port or stream[%u] failed, code[%#x]", info.requestId, info.portOrStream,
             info.code);
    return 0;
}

struct VideoEventEntry {
    uint32_t event;
    VideoEventHandler handler;
};

const VideoEventEntry kVideoEvents[] = {
    {NUVI_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT, OnVideoEncodeResourceInsufficientNotify},
    {NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY, OnEncoderStatusChangeNotify},
    {NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY, OnVideoDecodeRecreateNotify},
    {NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY, OnVideoDecodeStatusNotify},
    {NUVI_VIDEO_ON_IFREAME_REQUEST, OnIframeRequestNotify},
    {NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY, OnWallpaperDecodeOkNotify},
    {NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, OnVoPlugStateNotify},
    {NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, OnVoDdcInfoNotify},
    {NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, OnViPlugStateNotify},
    {NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY, OnViPixelInfoNotify},
    {NUVI_VIDEO_ON_FRESH_FRAME_REQUEST, OnReceiveFrashFrameRequestNotify},
    {NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY, OnViEventNotify},
    {NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, OnDisplayFirstFrameNotify},
    {NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY, OnCameraControlResultNotify},
    {NUVI_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY, OnReceiveDisplayDestroyLinkNotify},
    {NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY, OnDataAuxAnnoCapReadyNotify},
    {NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY, OnVioRequestFailedNotify},
    {NUVI_VIDEO_ON_UVC_CONNECT, OnUvcConnectNotify},
    {NUVI_VIDEO_ON_UVC_DISCONNECT, OnUvcDisConnectNotify},
    {NUVI_VIDEO_ON_UVC_SETUP, OnUvcSetupNotify},
    {NUVI_VIDEO_ON_UVC_DATA, OnUvcDataNotify},
    {NUVI_VIDEO_ON_UVC_STREAM_ON, OnUvcStreamOnNotify},
    {NUVI_VIDEO_ON_UVC_STREAM_OFF, OnUvcStreamOffNotify},
    {NUVI_VIDEO_ON_VIDEO_DIE_NOTIFY, OnVideoProxyDieNotify},
    {NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE, OnVideoCapbilityUpdateNotify},
};

VideoEventHandler FindVideoHandler(uint32_t event)
{
    for (const VideoEventEntry& entry : kVideoEvents) {
        if (entry.event == event) {
            return entry.handler;
        }
    }
    return nullptr;
}

} // namespace

void VideoCallBack(uint32_t event, void* data, uint32_t length)
{
    SyncCallback callback;
    callback.SetCallback(OnVideoCallBack, event, data, length);
    const SyncCallbackStatus status = callback.Run();
    if (status != SYNC_CALLBACK_RAN) {
        INIT_LOG(LEVEL_ERROR, "video event:%#x not handled, %s!", event, InitSyncStatusText(status));
    }
}

void OnVideoCallBack(uint32_t event, void* data, uint32_t length)
{
    VideoEventHandler handler = FindVideoHandler(event);
    if (handler == nullptr) {
        return;
    }
    const int ret = handler(data, length);
    if (ret != 0) {
        INIT_LOG(LEVEL_ERROR, "Handle event:%#x failed:%#x!", event, static_cast<unsigned>(ret));
    }
}

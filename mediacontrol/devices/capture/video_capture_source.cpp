/*
 * VideoCapture, the input side: the pixel format of the input (from the
 * registered port or from the engine's VI list), source updates to the
 * observers, and the count of controls sharing one VI handle.
 */
#include "video_capture.h"

#include <string.h>

#include <list>
#include <vector>

#include "media_device.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "port_info.h"
#include "video_control_notify.h"

#define CAP_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "VideoCapture", __LINE__, __VA_ARGS__)
#define CAP_TRACE(level, ...) MediaLogger::TracePrint(MediaLogger::level, __func__, "VideoCapture", __LINE__, __VA_ARGS__)

namespace {

const unsigned kViPortMax = 82;
const int kLinkUp = 1;
const int kLinkPending = 3;
const int kPortType4K = 4;
const int kPortTypeAlwaysA = 7;
const int kPortTypeAlwaysB = 8;
const unsigned kWidth4K = 3840;
const unsigned kHeight4K = 2160;
const unsigned kColorSpaceFlags = 4;

/* The owner's device type, or 0 when the owner is missing or no device. */
unsigned OwnerDeviceType(const MediaControl& control)
{
    ZOriza* owner = control.ControlledMedia();
    if (owner == nullptr) {
        CAP_LOG(LEVEL_ERROR, "get mannger failed.");
        return 0;
    }
    unsigned type = static_cast<unsigned>(owner->Type());
    if (MediaClassIndex(type) != MEDIA_CLASS_DEVICE) {
        CAP_LOG(LEVEL_ERROR, "get mannger type err.");
        return 0;
    }
    return MediaGetDeviceTypeById(type);
}

/* The engine's VI list; false (logged) on failure. */
bool ReadViPorts(std::vector<NuviVideoInPortInfo>& ports)
{
    u32 count = 0;
    if (NuviVideoGetViCount(&count) != 0 || count > kViPortMax) {
        CAP_LOG(LEVEL_ERROR, "get vi count failed.");
        return false;
    }
    ports.assign(kViPortMax, NuviVideoInPortInfo());
    memset(ports.data(), 0, sizeof(NuviVideoInPortInfo) * kViPortMax);
    if (NuviVideoGetViPort(ports.data(), count) != 0) {
        CAP_LOG(LEVEL_ERROR, "get viprotInfo failed.");
        return false;
    }
    ports.resize(count);
    return true;
}

} // namespace

void VideoCapture::InitPixelWidthAndHeight()
{
    viWidth_ = 0;
    viHeight_ = 0;
    unsigned type = OwnerDeviceType(*this);
    if (type == 0) {
        return;
    }
    if (type == DEVICE_WIRLESS_IN) {
        InitPixelByMediaDevice();
    } else {
        InitPixelByVideoDevice();
    }
}

void VideoCapture::InitPixelByMediaDevice()
{
    PortInfo* port = ZOrizaDevice::GetPortIn(capturePort_);
    if (port == nullptr) {
        CAP_LOG(LEVEL_ERROR, "get port info error, port %u", capturePort_);
        return;
    }
    PortInfo::Format format = port->GetFormat();
    viWidth_ = format.first.width;
    viHeight_ = format.first.height;
}

void VideoCapture::InitPixelByVideoDevice()
{
    std::vector<NuviVideoInPortInfo> ports;
    if (!ReadViPorts(ports)) {
        return;
    }
    for (const NuviVideoInPortInfo& port : ports) {
        if (port.videoPort != capturePort_) {
            continue;
        }
        if (port.linkState == kLinkUp) {
            viWidth_ = port.width;
            viHeight_ = port.height;
            if (port.videoPortType == kPortType4K && (viWidth_ == 0 || viHeight_ == 0)) {
                viWidth_ = kWidth4K;
                viHeight_ = kHeight4K;
            }
        } else if (port.videoPortType == kPortTypeAlwaysA || port.videoPortType == kPortTypeAlwaysB) {
            viWidth_ = port.width;
            viHeight_ = port.height;
        }
    }
}

unsigned VideoCapture::QueryPixelInfo(PixelInfoMsg& info)
{
    unsigned type = OwnerDeviceType(*this);
    if (type == 0) {
        return VIDEO_CAPTURE_FAILED;
    }
    if (type == DEVICE_WALLPAPER) {
        return QueryPixelByVideoDevice(info, type);
    }
    return QueryPixelByMediaDevice(info);
}

unsigned VideoCapture::QueryPixelByMediaDevice(PixelInfoMsg& info)
{
    PortInfo* port = ZOrizaDevice::GetPortIn(capturePort_);
    if (port == nullptr) {
        CAP_LOG(LEVEL_ERROR, "get port info error, port %u", capturePort_);
        return VIDEO_CAPTURE_FAILED;
    }
    int link = static_cast<int>(port->GetLinkState());
    if (link != kLinkUp && link != kLinkPending) {
        CAP_TRACE(LEVEL_INFO, "bad connect state %d", link);
        return VIDEO_CAPTURE_FAILED;
    }
    PortInfo::Format format = port->GetFormat();
    info.width = format.first.width;
    info.height = format.first.height;
    info.frameRate = format.second;
    info.colorSpace = static_cast<uint32_t>(port->GetColorSpace());
    info.plug = static_cast<uint32_t>(link);
    return 0;
}

unsigned VideoCapture::GetColorSpaceFromVideo(const NuviVideoInPortInfo& port)
{
    for (unsigned i = 0; i < kColorSpaceFlags; ++i) {
        if (port.colorSpaceFlag[i] != 0) {
            return i;
        }
    }
    return DisplayViewParam::COLOR_SPACE_DEFAULT;
}

unsigned VideoCapture::QueryPixelByVideoDevice(PixelInfoMsg& info, unsigned deviceType)
{
    std::vector<NuviVideoInPortInfo> ports;
    if (!ReadViPorts(ports)) {
        return VIDEO_CAPTURE_FAILED;
    }
    for (const NuviVideoInPortInfo& port : ports) {
        if (port.videoPort != capturePort_) {
            continue;
        }
        if (port.linkState == kLinkUp) {
            info.width = port.width;
            info.height = port.height;
            info.frameRate = port.fps;
            info.colorSpace = GetColorSpaceFromVideo(port);
            info.plug = kLinkUp;
            return 0;
        }
        if (port.linkState == kLinkPending && deviceType == DEVICE_OPS_IN) {
            info.plug = kLinkPending;
            return VIDEO_CAPTURE_FAILED;
        }
    }
    return VIDEO_CAPTURE_FAILED;
}

DisplayViewParam::ColorSpace VideoCapture::GetColorSpace()
{
    PixelInfoMsg info;
    if (QueryPixelInfo(info) == 0) {
        colorSpace_ = static_cast<DisplayViewParam::ColorSpace>(info.colorSpace);
    }
    return colorSpace_;
}

unsigned VideoCapture::CheckAndSavePixelInfo(const PixelInfoMsg& info)
{
    unsigned updateType = 0;
    if (info.width != viWidth_ || info.height != viHeight_) {
        updateType |= VIDEO_SOURCE_UPDATE_SIZE;
    }
    if (info.frameRate != frameRate_) {
        updateType |= VIDEO_SOURCE_UPDATE_FRAME_RATE;
    }
    if (info.colorSpace != static_cast<uint32_t>(colorSpace_)) {
        updateType |= VIDEO_SOURCE_UPDATE_COLOR_SPACE;
    }
    viWidth_ = info.width;
    viHeight_ = info.height;
    frameRate_ = info.frameRate;
    colorSpace_ = static_cast<DisplayViewParam::ColorSpace>(info.colorSpace);
    CAP_LOG(LEVEL_INFO, "recv PixelInfo: W[%u] H[%u] FR[%u] ColorSpace[%u], updateType:%u", info.width, info.height,
            info.frameRate, info.colorSpace, updateType);
    return updateType;
}

unsigned VideoCapture::CheckAndSavePlugInfo(const PixelInfoMsg& info, unsigned updateType)
{
    CAP_LOG(LEVEL_INFO, "viPlug:%u, info.plug:%u.", plugState_, info.plug);
    if (info.plug != plugState_) {
        if ((plugState_ == 0 || plugState_ == static_cast<uint32_t>(kLinkPending)) && info.plug == static_cast<uint32_t>(kLinkUp)) {
            updateType |= VIDEO_SOURCE_UPDATE_PLUGGED;
        }
        plugState_ = info.plug;
    }
    CAP_LOG(LEVEL_INFO, "updateType:%u.", updateType);
    return updateType;
}

void VideoCapture::OnUpdateSource()
{
    PixelInfoMsg info;
    unsigned deviceType = OwnerDeviceType(*this);
    if (QueryPixelInfo(info) != 0) {
        if (deviceType == DEVICE_OPS_IN) {
            CheckAndSavePlugInfo(info, 0);
        }
        return;
    }
    unsigned updateType = CheckAndSavePixelInfo(info);
    if (deviceType == DEVICE_OPS_IN) {
        updateType = CheckAndSavePlugInfo(info, updateType);
    }
    if (info.width == 0 || info.height == 0 || info.frameRate == 0) {
        CAP_LOG(LEVEL_INFO, "recv PixelInfo is invalid.");
        return;
    }
    if (updateType == 0) {
        CAP_LOG(LEVEL_INFO, "recv PixelInfo is not changed.");
        return;
    }
    if ((updateType & (VIDEO_SOURCE_UPDATE_SIZE | VIDEO_SOURCE_UPDATE_FRAME_RATE)) != 0) {
        if (NuviVideoViGetParam(captureId_, &viParam_) == 0 && NuviVideoViSetParam(captureId_, &viParam_) == 0) {
            CAP_LOG(LEVEL_INFO, "SetViParam success updateType:%d.", static_cast<int>(updateType));
        }
    }
    NotifySourceUpdate(updateType);
}

/* Without the media lock: a stream takes its own lock before it. */
void VideoCapture::NotifySourceUpdate(unsigned updateType)
{
    ForEachObserver<VideoControlNotify>(
        [this, updateType](VideoControlNotify& notify) { notify.SourceUpdate(*this, updateType); });
}

void VideoCapture::DecoderStatus(int)
{
    NotifySourceUpdate(VIDEO_SOURCE_UPDATE_SIZE);
}

namespace {

/* Other capture controls of the owner with this capture id, started ones
 * only when asked. The owner drops a control from its list before it
 * destroys it, so the control itself is never counted. */
unsigned CountOtherCaptures(const VideoCapture& self, unsigned captureId, bool startedOnly)
{
    ZOriza* owner = self.ControlledMedia();
    if (owner == nullptr) {
        return 0;
    }
    unsigned count = 0;
    for (ZOrizaControl* control : owner->GetController()) {
        if (control == nullptr) {
            continue;
        }
        VideoCapture* capture = dynamic_cast<VideoCapture*>(control);
        if (capture == nullptr || capture == &self || capture->GetCaptureId() != captureId) {
            continue;
        }
        if (startedOnly && capture->ControlStatus() != ZOrizaControl::RUNNING) {
            continue;
        }
        ++count;
    }
    return count;
}

} // namespace

bool VideoCapture::CheckOnlyRunningCapture(unsigned captureId) { return CountOtherCaptures(*this, captureId, true) == 0; }

bool VideoCapture::checkOnlyCapture(unsigned captureId) { return CountOtherCaptures(*this, captureId, false) == 0; }

/*
 * VideoCapture: one VI port of the video engine as a media control. Every
 * engine call goes through the video client; failures are logged and leave
 * the control's state as it was.
 */
#include "video_capture.h"

#include <stdio.h>
#include <string.h>

#include <map>

#include "media_device.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "port_info.h"
#include "video_control_notify.h"

#define CAP_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "VideoCapture", __LINE__, __VA_ARGS__)
#define CAP_TRACE(level, ...) MediaLogger::TracePrint(MediaLogger::level, __func__, "VideoCapture", __LINE__, __VA_ARGS__)

namespace {

const int kConfigAdaptMode = 1; /* ADAPTMODE */
const int kConfigMirror = 3;    /* ISMIRROR */
const unsigned kFullCaptureType = 3;

/* Overlay type values the engine expects in the record. */
const unsigned kOverlaySiteName = 0;
const unsigned kOverlayVirtualBackground = 3;
const unsigned kOverlayWatermark = 4;

struct PortOverlayState {
    bool frozen = false;
    uint32_t channel = 0;
    bool siteNameEnable = false;
};

/* Keyed by capture port; entries are made on first use and never removed. */
std::map<unsigned, PortOverlayState>& OverlayTable()
{
    static std::map<unsigned, PortOverlayState>* table = new std::map<unsigned, PortOverlayState>();
    return *table;
}

PortOverlayState& OverlayState(unsigned port) { return OverlayTable()[port]; }

/* Copies text into a fixed field; false when it does not fit with its end. */
bool CopyText(char* field, size_t size, const char* text)
{
    if (text == nullptr) {
        return false;
    }
    size_t length = strnlen(text, size);
    if (length >= size) {
        return false;
    }
    memcpy(field, text, length + 1);
    return true;
}

} // namespace


VideoCapture::VideoCapture(Media& owner, unsigned capturePort)
    : MediaControl(owner, VIDEO_CAPTURE_STREAM_SLOTS), capturePort_(capturePort)
{
    memset(&viParam_, 0, sizeof(viParam_));
    InitPixelWidthAndHeight();
    OverlayState(capturePort_).frozen = false;
}

VideoCapture::~VideoCapture() = default;

unsigned VideoCapture::GetCaptureId() { return captureId_; }
unsigned VideoCapture::GetCapturePort() { return capturePort_; }
unsigned VideoCapture::GetViWidth() { return viWidth_; }
unsigned VideoCapture::GetViHeight() { return viHeight_; }
void VideoCapture::SetViWidth(unsigned width) { viWidth_ = width; }
void VideoCapture::SetViHeight(unsigned height) { viHeight_ = height; }
void VideoCapture::SetColorSpace(DisplayViewParam::ColorSpace colorSpace) { colorSpace_ = colorSpace; }
MediaInterface::AsInterface* VideoCapture::Interfaces() { return this; }
void VideoCapture::SetParam(Parameters&) {}
void VideoCapture::DestoryQueue(unsigned) {}
void VideoCapture::ActivateQueue(unsigned, bool) {}

int VideoCapture::OnCreate()
{
    u32 ret = NuviVideoViOpen(capturePort_, &captureId_);
    if (ret != 0) {
        /* No control without its input: the framework then opens none. */
        CAP_LOG(LEVEL_ERROR, "NuviVideoViOpen[%u][%u] failed. ret:0x%x.", capturePort_, captureId_, ret);
        return -1;
    }
    CAP_LOG(LEVEL_INFO, "open vi %u", captureId_);
    SetStatus(CREATED);
    return 0;
}

unsigned VideoCapture::SelectViPort()
{
    CAP_LOG(LEVEL_INFO, "[Video]NuviVideoViOpen begin.");
    u32 ret = NuviVideoViOpen(capturePort_, &captureId_);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoViOpen failed. ret:0x%x.", ret);
        return VIDEO_CAPTURE_FAILED;
    }
    CAP_LOG(LEVEL_INFO, "[Video]NuviVideoViOpen end.");
    return 0;
}

void VideoCapture::OnStart(MediaStream*)
{
    if (NuviVideoViGetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "vi[%u] get param error", captureId_);
        return;
    }
    UpdateInitParam();
    if (NuviVideoViSetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "vi[%u] NuviVideoViSetParam error", captureId_);
        return;
    }
    if (NuviVideoViStart(captureId_) != 0) {
        CAP_LOG(LEVEL_ERROR, "vi[%u] NuviVideoViStart error", captureId_);
        return;
    }
    InitPixelWidthAndHeight();
    SetStatus(RUNNING);
}

void VideoCapture::OnStop(MediaStream*)
{
    if (ControlStatus() != RUNNING) {
        CAP_LOG(LEVEL_INFO, "NuviVideoViStop has been stop");
        return;
    }
    if (CheckOnlyRunningCapture(captureId_)) {
        if (overlayChannel_ != 0) {
            EnableOverlayQueue(overlayChannel_, false);
        }
        if (NuviVideoViStop(captureId_) != 0) {
            CAP_LOG(LEVEL_ERROR, "NuviVideoViStop error");
            return;
        }
    }
    SetStatus(STOPPED);
}

void VideoCapture::OnDestroy()
{
    if (checkOnlyCapture(captureId_)) {
        if (overlayChannel_ != 0) {
            DestoryOverlayQueue(overlayChannel_);
        }
        if (NuviVideoViClose(captureId_) != 0) {
            CAP_LOG(LEVEL_ERROR, "close vi err.");
            return;
        }
        CAP_LOG(LEVEL_INFO, "close vi[%u]", captureId_);
        OverlayState(capturePort_).frozen = false;
        captureId_ = VIDEO_CAPTURE_ID_NONE;
    }
    SetStatus(IDLE);
}

int VideoCapture::CreateQueue(unsigned& queueId)
{
    CAP_LOG(LEVEL_INFO, "[Video]NuviVideoViGetQueHandle begin.");
    u32 queue = 0;
    if (NuviVideoViGetQueHandle(captureId_, &queue) != 0) {
        CAP_LOG(LEVEL_ERROR, "vi create Q failed.");
        return -1;
    }
    queueId = queue;
    CAP_LOG(LEVEL_INFO, "vi create Q %u success.", queueId);
    return 0;
}

void VideoCapture::ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer)
{
    if (static_cast<unsigned>(peer.MediaType()) == DEVICE_WB && !queues.empty()) {
        snapshotQueueId_ = queues[0];
    }
}

void VideoCapture::UpdateInitParam()
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        return;
    }
    viParam_.adaptMode = static_cast<u32>(port->GetConfigValueKey(PortInfo::ConfigType(kConfigAdaptMode)).second);
    viParam_.mirror = port->GetConfigValueKey(PortInfo::ConfigType(kConfigMirror)).second != 0 ? 1 : 0;
}

void VideoCapture::UpdateParamWithConfig()
{
    if (ZOrizaDevice::GetDeviceInfo(GetDeviceId()) == nullptr) {
        return;
    }
    if (NuviVideoViGetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "ViGetParam fail! inEngNo [%u]", captureId_);
        return;
    }
    UpdateInitParam();
    if (NuviVideoViSetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "ViSetParam fail! inEngNo [%u]", captureId_);
        return;
    }
    CAP_LOG(LEVEL_INFO, "ViSetParam success! inEngNo [%u]", captureId_);
}

unsigned VideoCapture::SetAdaptMode(unsigned mode)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        CAP_LOG(LEVEL_ERROR, "no such device %#x", GetDeviceId());
        return VIDEO_CAPTURE_FAILED;
    }
    port->SetConfigValue(PortInfo::ConfigType(kConfigAdaptMode), static_cast<int>(mode));
    if (NuviVideoViGetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "setadapt mode vi[%u] get param error", captureId_);
        return VIDEO_CAPTURE_FAILED;
    }
    viParam_.adaptMode = mode;
    if (NuviVideoViSetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "setadapt mode[%u] failed", mode);
        return VIDEO_CAPTURE_FAILED;
    }
    return 0;
}

unsigned VideoCapture::SetCaptureResolution(unsigned width, unsigned height)
{
    if (NuviVideoViGetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "vi[%u] get param error", captureId_);
        return VIDEO_CAPTURE_FAILED;
    }
    viParam_.width = width;
    viParam_.height = height;
    if (NuviVideoViSetParam(captureId_, &viParam_) != 0) {
        CAP_LOG(LEVEL_ERROR, "vi[%u] NuviVideoViSetParam error", captureId_);
        return VIDEO_CAPTURE_FAILED;
    }
    CAP_LOG(LEVEL_INFO, "SetCaptureResolution succ, width[%d] height[%d]", static_cast<int>(width), static_cast<int>(height));
    return 0;
}

unsigned VideoCapture::SetCameraQueueid(unsigned queue)
{
    u32 ret = NuviVideoSetViFaceQueHandle(captureId_, queue);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoSetViFaceQueHandle fail ret %d.", static_cast<int>(ret));
        return VIDEO_CAPTURE_FAILED;
    }
    return 0;
}

unsigned VideoCapture::SetAnnotStatus(int direction, bool enable)
{
    CAP_LOG(LEVEL_INFO, "SetAnnotStatus captureId %d, dir %d, enable %d", static_cast<int>(captureId_), direction, enable);
    if (!enable && annotationQueueId_ != VIDEO_CAPTURE_QUEUE_NONE) {
        NuviVideoBuffDestroyQueue(annotationQueueId_);
        annotationQueueId_ = VIDEO_CAPTURE_QUEUE_NONE;
    }
    u32 ret = NuviVideoSetAnnotationStatus(captureId_, static_cast<NuviVideoAnnotationStatus>(direction), enable);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoSetAnnotationStatus failed, [%d]", static_cast<int>(ret));
        return VIDEO_CAPTURE_FAILED;
    }
    return 0;
}

unsigned VideoCapture::TakeSnapshot(unsigned queueId, MediaMemoryType memory, bool full)
{
    unsigned queue = queueId == VIDEO_CAPTURE_QUEUE_NONE ? snapshotQueueId_ : queueId;
    if (queue == VIDEO_CAPTURE_QUEUE_NONE) {
        CAP_LOG(LEVEL_ERROR, "Not found queueId");
        return VIDEO_CAPTURE_FAILED;
    }
    NuviVideoSnapshotParam record;
    memset(&record, 0, sizeof(record));
    record.inputId = captureId_;
    if (full) {
        record.captureType = kFullCaptureType;
    }
    CAP_LOG(LEVEL_INFO, "[Video]NuviVideoGetSnapshot begin.");
    if (NuviVideoGetSnapshot(&record, static_cast<NuviVideoShmMemType>(memory), queue) != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoGetSnapshot error");
        return VIDEO_CAPTURE_FAILED;
    }
    CAP_LOG(LEVEL_INFO, "[Video]NuviVideoGetSnapshot[%d].", static_cast<int>(queue));
    if (!full) {
        annotationQueueId_ = queueId;
    }
    return 0;
}

unsigned VideoCapture::Snapshot(unsigned queueId, MediaMemoryType memory) { return TakeSnapshot(queueId, memory, false); }

unsigned VideoCapture::FullSnapshot(unsigned queueId, MediaMemoryType memory) { return TakeSnapshot(queueId, memory, true); }

unsigned VideoCapture::Snapshot(unsigned queueId, SnapshotParam& param)
{
    if (queueId == VIDEO_CAPTURE_QUEUE_NONE) {
        CAP_LOG(LEVEL_ERROR, "Not found  queueId");
        return VIDEO_CAPTURE_FAILED;
    }
    NuviVideoSnapshotParam record;
    memset(&record, 0, sizeof(record));
    record.inputId = captureId_;
    record.format = param.format;
    record.width = param.width;
    record.height = param.height;
    u32 ret = NuviVideoGetSnapshot(&record, MEDIA_MEMORY_TYPE_SIZED_SNAPSHOT, queueId);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoGetSnapshot error ret:%d", static_cast<int>(ret));
        return VIDEO_CAPTURE_FAILED;
    }
    CAP_LOG(LEVEL_INFO, "NuviVideoGetSnapshot[%u]", queueId);
    return 0;
}

unsigned VideoCapture::CreateOverlayQueue(unsigned& queue, unsigned& channel, unsigned type)
{
    u32 ret = NuviVideoCreateOverlayChannel(captureId_, type, &channel);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoCreateOverlayChannel fail ret [%d]", static_cast<int>(ret));
    }
    ret = NuviVideoGetOverlayQueHandle(channel, &queue);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoGetOverlayQueHandle fail ret [%d]", static_cast<int>(ret));
    }
    overlayChannel_ = channel;
    OverlayState(capturePort_).channel = channel;
    return ret;
}

unsigned VideoCapture::DestoryOverlayQueue(unsigned channel)
{
    u32 ret = NuviVideoDestroyOverlayChannel(channel);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoDestroyOverlayChannel fail ret %d.", static_cast<int>(ret));
    }
    overlayChannel_ = 0;
    OverlayState(capturePort_).channel = 0;
    return ret;
}

unsigned VideoCapture::EnableOverlayQueue(unsigned channel, bool enable)
{
    CAP_TRACE(LEVEL_INFO, "channelId %u, enable %d.", channel, enable);
    PortOverlayState& state = OverlayState(capturePort_);
    state.siteNameEnable = enable;
    if (enable && state.frozen) {
        CAP_LOG(LEVEL_INFO, "freezing time, can't enable sitename, port: %u.", capturePort_);
        return 0;
    }
    u32 ret = NuviVideoEnableOverlay(channel, enable);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, "NuviVideoEnableOverlay fail ret %d.", static_cast<int>(ret));
    }
    return ret;
}

void VideoCapture::FreezeOverlayQueue(bool freeze)
{
    CAP_LOG(LEVEL_INFO, "freeze overlay queue[%u] enable[%d].", capturePort_, freeze);
    PortOverlayState& state = OverlayState(capturePort_);
    if (freeze) {
        state.frozen = true;
    } else if (state.frozen) {
        state.frozen = false;
        EnableOverlayQueue(state.channel, state.siteNameEnable);
    }
}

unsigned VideoCapture::SetOverlayParam(unsigned channel, const NuviVideoOverlayHeader& record, const char* failureFormat)
{
    NuviVideoOverlayHeader copy = record;
    u32 ret = NuviVideoSetOverlayParam(channel, &copy);
    if (ret != 0) {
        CAP_LOG(LEVEL_ERROR, failureFormat, static_cast<int>(ret));
        return VIDEO_CAPTURE_FAILED;
    }
    return 0;
}

unsigned VideoCapture::SetOverlayVirtualBackgroundParam(unsigned channel, const char* path)
{
    NuviVideoOverlayHeader record;
    memset(&record, 0, sizeof(record));
    record.valid = 1;
    record.overlayType = kOverlayVirtualBackground;
    if (!CopyText(record.body.image.fileName, sizeof(record.body.image.fileName), path)) {
        CAP_LOG(LEVEL_ERROR, "strcpy_s error!");
        return VIDEO_CAPTURE_FAILED;
    }
    return SetOverlayParam(channel, record, "NuviVideoSetOverlayParam fail ret [%d]");
}

unsigned VideoCapture::SetOverlayWatermarkParam(unsigned channel, const char* text)
{
    NuviVideoOverlayHeader record;
    memset(&record, 0, sizeof(record));
    record.valid = 1;
    record.overlayType = kOverlayWatermark;
    if (!CopyText(record.body.text.text, sizeof(record.body.text.text), text)) {
        CAP_LOG(LEVEL_ERROR, "strcpy_s error!");
        return VIDEO_CAPTURE_FAILED;
    }
    return SetOverlayParam(channel, record, "NuviVideoSetOverlayParam fail ret %d.");
}

unsigned VideoCapture::SetOverlaySiteNameParam(unsigned channel, const char* text, bool display)
{
    NuviVideoOverlayHeader record;
    memset(&record, 0, sizeof(record));
    record.valid = 1;
    record.overlayType = kOverlaySiteName;
    if (!CopyText(record.body.text.text, sizeof(record.body.text.text), text)) {
        CAP_LOG(LEVEL_ERROR, "strcpy_s error!");
        return VIDEO_CAPTURE_FAILED;
    }
    record.body.text.textWords[0] = 2;
    record.body.text.textWords[1] = 0xFFFFFFFFu;
    record.body.text.textWords[2] = 0xFF404040u;
    record.body.text.textWords[3] = 100;
    record.body.text.displayFlag = display ? 1 : 0;
    return SetOverlayParam(channel, record, "NuviVideoSetOverlayParam fail ret %d.");
}

std::string VideoCapture::Print()
{
    char line[128];
    int n = snprintf(line, sizeof(line), "type: %#-13x capturePort: %#-13x captureId: %#-13x runStatus: %s\r\n",
                     static_cast<unsigned>(MediaType()), capturePort_, captureId_,
                     ControlStatus() == RUNNING ? "Start" : "Stop");
    if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
        return "get Video Capture Param failed!";
    }
    return std::string("Video Capture :\r\n") + line;
}
